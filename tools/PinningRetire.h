#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Books broken, destroyed or lost cylinders out of stock: a holding of the cylinder by the pseudo-holder
// "damaged" or "lost".
namespace DefectCylUnit {

enum TRetireResult
{
    rrBooked,
    rrNoAction,  // no action chosen (text 232)
    rrBadCount,  // not a whole number of 1 or more (text 233)
    rrBadDate,   // not a full date (text 230)
    rrNoNumber,  // the running form number could not be taken
    rrCancelled, // the stock would fall below zero and the user did not go on (text 111)
    rrNotBooked,
};
// action 0 defect or destruction, 1 loss, -1 none. On success guid receives the booked entry's GUID.
TRetireResult retire(int64_t cylinderId, int action, const QString& countText, const QString& dateText,
                     const QString& remark, QString& guid);
// The date one day after (up) or before the date part of text (up to its first blank), today when none.
QString stepDate(const QString& text, bool up);

// True when the retirement was booked.
bool retireCylinder(int64_t cylinderId);

} // namespace DefectCylUnit

class TDefectCylForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDefectCylForm(QWidget* parent = nullptr);
    void retranslate();
    void loadCylinder(int64_t cylinderId);
    void OkBtnClick();
    void DateUpDownClick(bool up);
    DefectCylUnit::TRetireResult lastResult() const { return m_lastResult; }

    QLabel* CylLabel = nullptr;
    QLabel* CylNameLabel = nullptr;
    QLabel* ActionLabel = nullptr;
    QComboBox* ActionCombo = nullptr;
    QLabel* CntLabel = nullptr;
    QLineEdit* CntEd = nullptr;
    QLabel* DateLabel = nullptr;
    QLineEdit* DateEd = nullptr;
    QPushButton* DateUpBtn = nullptr;
    QPushButton* DateDownBtn = nullptr;
    QLabel* RemLabel = nullptr;
    QLineEdit* RemEd = nullptr;
    QCheckBox* PrintCheck = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    int64_t m_cylinderId = 0;
    DefectCylUnit::TRetireResult m_lastResult = DefectCylUnit::rrNoAction;
};
