#pragma once

#include "store/RecordClasses.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// One field of every record of a class edited at once: copied or moved into another field, removed, or set to a
// value, optionally only where a field has (or has not) a given value.
namespace DBAdminUnit {

enum class TFieldOperation
{
    Copy,
    Move,
    Remove,
    Assign
};
enum class TCondition
{
    None,
    Equal,
    NotEqual
};

struct TFieldEdit
{
    int recordClass = RecordClass::Person;
    TFieldOperation operation = TFieldOperation::Move;
    QByteArray source;
    QByteArray target;
    QString value;
    TCondition condition = TCondition::None;
    QByteArray conditionField;
    QString conditionValue;
};

enum class TFieldEditCheck
{
    Ok,
    FieldMissing, // "Please enter a field"
    BadFieldName, // not letters and digits, too long, or a field the store keeps for itself
};
// Only letters and digits, at most 31 of them; written fields never "i", "c" or a link list "l<n>".
bool isValidFieldName(const QByteArray& name, bool written);
TFieldEditCheck checkFieldEdit(const TFieldEdit& edit);
// The number of records changed; -1 when refused (check, right, access, locks) or the save failed.
int runFieldEdit(const TFieldEdit& edit);

int showDBAdmin();

} // namespace DBAdminUnit

class TDBAdminForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDBAdminForm(QWidget* parent = nullptr);
    void RadioClick();
    void IfCheckClick();
    void IfNotCheckClick();
    void OkBtnClick();
    DBAdminUnit::TFieldEdit currentEdit() const;

    QComboBox* ClassCombo = nullptr;
    QComboBox* SrcCombo = nullptr;
    QComboBox* DstCombo = nullptr;
    QRadioButton* CopyRadio = nullptr;
    QRadioButton* MoveRadio = nullptr;
    QRadioButton* DelRadio = nullptr;
    QRadioButton* SetRadio = nullptr;
    QLineEdit* SetValueEd = nullptr;
    QCheckBox* IfCheck = nullptr;
    QCheckBox* IfNotCheck = nullptr;
    QComboBox* IfCombo = nullptr;
    QLineEdit* IfValueEd = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
