#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QEvent;
class QPushButton;

// The dialogs below are made once and kept for the run: each sets its texts again when the language changes.
class TKeptToolDialog : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    virtual void retranslate() = 0;
    void changeEvent(QEvent* event) override;
};

// The small dialogs around the bulk functions: choosing a locking system or a building, moving records from
// one locking system to another, and putting the keys of a system into one key cabinet.
class TKsSelForm : public TKeptToolDialog
{
    Q_OBJECT
public:
    explicit TKsSelForm(QWidget* parent = nullptr);
    // Closes with OK only when an entry other than "-" is chosen.
    void OkBtnClick();
    void retranslate() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* Combo = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

class TKsToolForm : public TKeptToolDialog
{
    Q_OBJECT
public:
    explicit TKsToolForm(QWidget* parent = nullptr);
    void fill();
    void ChangeBtnClick();
    void retranslate() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* KsOldCombo = nullptr;
    QComboBox* KsNewCombo = nullptr;
    QPushButton* ChangeBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

class TCabinetToolForm : public TKeptToolDialog
{
    Q_OBJECT
public:
    explicit TCabinetToolForm(QWidget* parent = nullptr);
    void fill();
    void ChangeBtnClick();
    void retranslate() override;

    QLabel* InfoLabel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* KsCombo = nullptr;
    QComboBox* CabCombo = nullptr;
    QCheckBox* OnlyOrphansCheck = nullptr;
    QPushButton* ChangeBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

namespace KsSelFormUnit {

// The chosen locking system's number / building's id; 0 only when cancelled.
int64_t chooseKeySystem(const QString& explanation);
int64_t chooseBuilding(const QString& explanation);

// Answers the two choices in place of the dialog (tests): kind 9 systems, 2 buildings; nullptr restores it.
using TChooser = std::function<int64_t(int kind, const QString& explanation)>;
void setChooser(TChooser chooser);

// The dialogs themselves, made on first use and kept (tests look at them).
TKsSelForm* ksSelForm();
TKsToolForm* ksToolForm();
TCabinetToolForm* cabinetToolForm();

} // namespace KsSelFormUnit

namespace KsToolFormUnit {
// False when the right is denied or nothing was changed.
bool showKsTool();
QString getText(int number);
} // namespace KsToolFormUnit

namespace CabinetToolFormUnit {
bool showCabinetTool();
QString getText(int number);
} // namespace CabinetToolFormUnit
