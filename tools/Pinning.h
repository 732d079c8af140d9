#pragma once

#include <QDialog>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A cylinder's pinning: per chamber a rotor pin and build-up pins stacked on it. Stored as one text of three
// TAB-separated fields: a leading field carried along unchanged, the sum row (one character per chamber), and
// the pin rows, each followed by ";" (rotor row first, then the build-up rows from the lowest up).
namespace PinningFormUnit {

constexpr int Chambers = 7;
constexpr int Rows = 9;
// [row][chamber]: one character or empty.
using TPinGrid = std::array<std::array<QChar, Chambers>, Rows>;

struct TPinningParts
{
    QString lead;
    QString sums;
    QString rows;
};
// Splits at TAB; a text without TAB has no rows.
TPinningParts splitPinning(const QString& text);
// Fills the grid from the ";"-separated rows, skipping empty items; characters above a blank count.
TPinGrid loadRows(const QString& rows);
// The character a cell keeps of what was typed: capitals for small letters, 0 for a character not allowed.
QChar acceptedCell(QChar typed);
// A chamber's sum as shown: '' when no digit counted, "?" when invalid or above 10, else its last digit.
QString chamberSum(const TPinGrid& grid, int chamber);
// The row is shown for the chamber: row 0 always, others when the row below or the row itself holds a pin.
bool cellVisible(const TPinGrid& grid, int row, int chamber);
QString sumRow(const TPinGrid& grid);
QString rowsText(const TPinGrid& grid);
QString buildPinningText(const QString& lead, const TPinGrid& grid);
// The key cuts the rows admit, one line each; false when the list was cut short at its limit.
bool keyCuts(const QString& rows, QStringList& cuts);

// The new pinning text after the editor closed with OK, '' when cancelled.
QString editPinning(int64_t recordId, const QString& text);

} // namespace PinningFormUnit

class TPinningForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPinningForm(QWidget* parent = nullptr);
    void retranslate();
    void loadPinning(int64_t recordId, const QString& text);
    QString resultText() const;
    PinningFormUnit::TPinGrid grid() const;
    void updateView();
    void RefreshBtnClick();
    void SaveBtnClick() { accept(); }

    std::array<QLabel*, PinningFormUnit::Chambers> SumLabels{};
    std::array<std::array<QLineEdit*, PinningFormUnit::Chambers>, PinningFormUnit::Rows> Cells{};
    QLabel* SumCaption = nullptr;
    QLabel* RotorCaption = nullptr;
    QLabel* BuildUpCaption = nullptr;
    QLabel* CutsLabel = nullptr;
    QPlainTextEdit* CutsMemo = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void cellEdited(int row, int chamber);

    bool m_editing = false;
    int64_t m_recordId = 0;
    QString m_lead;
};

// The pinning shown compactly on the cylinder page.
class TPinningFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TPinningFrame(QWidget* parent = nullptr);
    void showPinning(int64_t recordId, const QString& text);
    // Caption and value of each row shown.
    QList<std::pair<QString, QString>> rows() const;

private:
    QList<QLabel*> m_captions;
    QList<QLabel*> m_values;
    QString m_lead;
};
