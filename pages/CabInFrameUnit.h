#pragma once

#include "foundation/ItemListUnit.h"

#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QMenu;
class TMiniDB;

// One cabinet row of a key: the cabinet (0 none) and the texts of its count, total and hook numbers.
struct TCabRow
{
    int64_t cabinet = 0;
    QString count;
    QString total;
    QString hooks;
};

// Reading and writing a key's cabinet rows: its links to cabinets with the attributes "ct" (count), "tl"
// (total) and "po" (hooks) on the key's side.
namespace CabInLogic {

// The key's rows by cabinet name; one empty row when it has no cabinet. A key with one cabinet and only the
// older "cabpos" shows that as the hooks.
std::vector<TCabRow> readRows(int64_t keyId);
// The number of the CabInFrame text that refuses the rows (2 contents without a cabinet, 3 a count that is no
// number, 7 a cabinet twice); 0 when they are fine. seen receives the cabinets in row order.
int checkRows(const std::vector<TCabRow>& rows, TItemList& seen);
// Checks and writes the rows; message is empty on success, else the refusal, and nothing is written after a
// failed check or a refused link. The older "cabpos" goes.
bool saveRows(TMiniDB& db, int64_t keyId, const std::vector<TCabRow>& rows, QString& message);

} // namespace CabInLogic

// The rows on the keys page that say in which cabinets a key is kept, on which hooks and how many.
class TCabInFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TCabInFrame(QWidget* parent = nullptr);
    ~TCabInFrame() override;

    void translateTexts();
    void clearRows(bool notify);
    // The change of the frame's height.
    int showKey(int64_t keyId);
    void setEditState();
    void setBrowseState();
    std::unique_ptr<TItemList> getCabinetIds() const;
    void preselectCabinet(int64_t cabinetId);
    int64_t getCurrentCabinet() const;
    void refillCabinetCombos();
    // The rows as entered.
    std::vector<TCabRow> rows() const;
    bool saveRows(QString& message, bool checkOnly);

    int64_t key() const { return m_key; }
    void setKey(int64_t keyId) { m_key = keyId; }
    int editMode() const { return m_editMode; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int focusedRow() const { return m_focusedRow; }
    // Called when rows were added or removed.
    std::function<void()> onHeightChange;
    // Called when another row takes the focus: the current cabinet changed.
    std::function<void()> onCurrentCabinetChange;

    // Handlers.
    void MoreLines1Click();
    void PopupMenu1Popup();

    // Row 0, as published; later rows are found by the same names with their row number.
    QComboBox* CabinetCombo = nullptr;
    QLineEdit* PosEd = nullptr;
    QLineEdit* CntEd = nullptr;
    QLineEdit* TotalEd = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MoreLines1 = nullptr;

    struct Row
    {
        QComboBox* combo;
        QLineEdit* hooks;
        QLineEdit* count;
        QLineEdit* total;
    };
    const Row& row(int n) const { return m_rows.at(static_cast<size_t>(n)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Row& addRow();
    void captionRow(const Row& r);
    void showRow(int n, int64_t cabinetId);
    void fillCombo(QComboBox* combo, int64_t selected);
    void fitRowHeight();
    void notifyHeight();

    QGridLayout* m_grid = nullptr;
    std::vector<Row> m_rows;
    int m_editMode = 0;
    int m_focusedRow = -1;
    int64_t m_key = 0;
};

namespace CabInFrameUnit {
// The section "CabInFrame".
QString getText(int number);
} // namespace CabInFrameUnit
