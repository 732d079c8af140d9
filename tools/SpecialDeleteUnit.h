#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

// The special-functions window: the bulk maintenance functions on three pages. Each button asks what its
// function needs and then calls the function's routine (SpecialFunctions.h); the window holds no data.
class TSpecialDeleteForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSpecialDeleteForm(QWidget* parent = nullptr);
    void retranslate();

    void DeletePersonsWithoutKeysBtnClick();
    void DeleteAllPersonsBtnClick();
    void DeleteAllKeysBtnClick();
    void DeleteAllKeyIssuancesBtnClick();
    void DeleteAllDoorsBtnClick();
    void DeleteAllCylsBtnClick();
    void DeleteAllIrrevocable1Click();
    void ChangeKsBtnClick();
    void ChangeCabBtnClick();
    void AssignDoorsBtnClick();
    void NewKeysBtnClick();
    void NewCylsBtnClick();
    void ESCylBtnClick();
    void GSBtnClick();
    void MeldKeysBtnClick();
    void MeldCylsBtnClick();
    void MeldKeysBtn2Click();
    void DoorsToCylsBtnClick();
    void ConvertCylsBtnClick();
    void ConvertKeysBtnClick();
    void DelRedundantLinksBtnClick();

    QLabel* NoticeLabel = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* DelSheet = nullptr;
    QWidget* AutoSheet = nullptr;
    QWidget* OldSheet = nullptr;
    QPushButton* DeletePersonsWithoutKeysBtn = nullptr;
    QPushButton* DeleteAllPersonsBtn = nullptr;
    QPushButton* DeleteAllKeysBtn = nullptr;
    QPushButton* DeleteAllKeyIssuancesBtn = nullptr;
    QPushButton* DeleteAllDoorsBtn = nullptr;
    QPushButton* DeleteAllCylsBtn = nullptr;
    QPushButton* DeleteAllIrrevocable1 = nullptr;
    QPushButton* ChangeKsBtn = nullptr;
    QPushButton* ChangeCabBtn = nullptr;
    QPushButton* AssignDoorsBtn = nullptr;
    QPushButton* NewKeysBtn = nullptr;
    QPushButton* NewCylsBtn = nullptr;
    QPushButton* ESCylBtn = nullptr;
    QPushButton* GSBtn = nullptr;
    QPushButton* MeldKeysBtn = nullptr;
    QPushButton* MeldCylsBtn = nullptr;
    QPushButton* MeldKeysBtn2 = nullptr;
    QLabel* OldLabel = nullptr;
    QPushButton* DoorsToCylsBtn = nullptr;
    QPushButton* ConvertCylsBtn = nullptr;
    QPushButton* ConvertKeysBtn = nullptr;
    QPushButton* DelRedundantLinksBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The shared deletion: asks text 3, then deletes and reports.
    void deleteAllOfClass(const QString& caption, int recordClass, int page, int32_t system, const QString& remark,
                          const QString& department, int64_t building);
    // The pages after a run, with the page of the changed records in front when given (-1 none).
    void afterRun(int page);
    QPushButton* addButton(QWidget* panel, const char* name);

public:
    // A button of the window, named as a member: its run's rights decide whether it is offered and refuse its
    // click alike.
    using TButton = QPushButton* TSpecialDeleteForm::*;
    // The click refused by the button's rights, its refusal told; nothing else is asked before.
    bool refusesRun(TButton button);
    // Each button enabled only where its run would not be refused.
    void offerButtons();
};

namespace SpecialDeleteUnit {

// The unit's texts in the current language; %1 replaced by param.
QString getText(int number);
QString getTextWithParam(int number, const QString& param);
// The report of a mass deletion: what was deleted, then how many.
QString deletedText(const QString& caption, int64_t count);

// Opens the window modally: on the deletion page when asked, else on "Automatisierung" unless another page
// than the deletion page was shown last.
void showSpecialFunctions(bool startOnDeletionPage);
// The window, made on first use and kept for the run.
TSpecialDeleteForm* specialDeleteForm();
// Whether the logged-in user may start any of the window's runs: the window is offered only then.
bool offersSpecialFunctions();
// Whether the button's run is offered to the logged-in user.
bool offersRun(TSpecialDeleteForm::TButton button);

// Books back every holder entry of the system's keys after asking; the count is reported, 0 when it did not
// run. Returns the count, -1 when the final save failed.
int askReturnAllKeyIssues(int32_t system, const QString& remark);

} // namespace SpecialDeleteUnit
