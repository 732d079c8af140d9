#pragma once

#include "shell/ContentFrameUnit.h"
#include "tools/RecordEdit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class TStringGrid;
class TWindowFrame;
class TUniquePieces_LineInfo;
class TUniquePiecesList;

namespace StampedKeysFrameUnit {

inline constexpr int GridColumns = 6;
// Marking, cabinet, hook, date, document number and holder of one marked copy, each with a blank in front;
// the last three stay empty for a copy nobody holds.
QStringList pieceRowTexts(const TUniquePieces_LineInfo& line);
// The sum line: the number of copies and the key's total quantity.
QString sumText(int pieces, int64_t keyId);
// The window title and the marking label (the short form when the long one is too long for it).
QString titleText();
QString markingLabelText();

// A typed "first-last" of digits: first at least 1, below last, at most 100 apart. The numbers padded with
// zeros to the first part's digit count.
bool parseRange(const QString& text, int& first, int& last, int& digits);
QString rangeNumber(int number, int digits);

} // namespace StampedKeysFrameUnit

// The marked copies of one key in a grid.
class TStampedKeysFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TStampedKeysFrame(QWidget* parent = nullptr);
    ~TStampedKeysFrame() override;

    // Shows the key's copies; 0 shows the key shown before again.
    void loadKey(int64_t keyId);
    void fillGrid();
    void addPieceRow(int row, TUniquePieces_LineInfo* line);
    // The copies of the key in a read-only window on the form, run modally.
    static void showForKey(QWidget* parentForm, int64_t keyId);
    // The copies with their actions, run modally; the action chosen (0 none) and its copy.
    static int showStampedKeys(QWidget* parentForm, int64_t keyId, std::unique_ptr<TUniquePieces_LineInfo>& line,
                               const std::function<bool(int, const TUniquePieces_LineInfo&, bool)>& refused = {});
    // The window of showStampedKeys, made and loaded but not yet run.
    static TWindowFrame* openStampedKeys(QWidget* parentForm, int64_t keyId);

    // The popup's items enabled for the current row's copy.
    void GridPopupMenuPopup();
    // Takes the current row's copy with the action when the action fits its holder and is not refused;
    // closes with OK then. A refused action leaves the window open as it was.
    bool chooseAction(int action);
    std::function<bool(int action, const TUniquePieces_LineInfo& line, bool quiet)> ActionRefused;
    void NewMenuClick();
    void EditDepotMenuClick();
    void EdCancelBtnClick();
    void EdSaveBtnClick();
    TUniquePieces_LineInfo* currentLine() const;

    int ChosenAction = 0;
    std::unique_ptr<TUniquePieces_LineInfo> ChosenLine;
    // That window, made and loaded but not yet run; null without a content form.
    static TWindowFrame* openForKey(QWidget* parentForm, int64_t keyId);

    int64_t shownKey() const { return KeyId; }

    QWidget* TopPanel = nullptr;
    QLabel* KeyNameLabel = nullptr;
    QLabel* Label1 = nullptr;
    TStringGrid* Grid = nullptr;
    QWidget* EdPanel = nullptr;
    QLabel* KennungLabel = nullptr;
    QLineEdit* StampEd = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* CabinetCombo = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* HookEd = nullptr;
    QPushButton* EdSaveBtn = nullptr;
    QPushButton* EdCancelBtn = nullptr;
    QWidget* SumPanel = nullptr;
    QLabel* SumLabel = nullptr;
    QMenu* GridPopupMenu = nullptr;
    QAction* IssueMenu = nullptr;
    QAction* ReturnMenu = nullptr;
    QAction* LostMenu = nullptr;
    QAction* FoundMenu = nullptr;
    QAction* DefectMenu = nullptr;
    QAction* NotDefectMenu = nullptr;
    QAction* NewMenu = nullptr;
    QAction* EditDepotMenu = nullptr;
    QAction* ShowPersonMenu = nullptr;

protected:
    // Finds or makes the key-piece record of a marking; 0 when the store refused it.
    virtual int64_t createPiece(int64_t keyId, const QString& marking);
    void resizeEvent(QResizeEvent* event) override;

private:
    void showDepot(const TUniquePieces_LineInfo& line);
    // The key's name whole where the frame has room, else cut at the frame's width with an ellipsis.
    void showKeyName();

    QString KeyName;

    TUniquePieces_LineInfo* EditedLine = nullptr;
    ToolsUi::TRecordEdit m_depotEdit;
    int64_t KeyId = 0;
    std::unique_ptr<TUniquePiecesList> Lines;
};
