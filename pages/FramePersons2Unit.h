#pragma once

#include "pages/FrameMotherUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TMiniDB;

// A person's fields as the page edits them.
struct TPersonFields
{
    QString name;
    QString department;
    QString number;
    QString company;
    bool external = false;
    QString room;
    QString address;
    QString phone;
    QString email;
    QString exitDate;       // as typed
    QString inspectionDate; // as typed
    QStringList remark;
    int64_t building = 0;
};

// What the persons page decides apart from its widgets.
namespace PersonsLogic {

constexpr int PersonClass = 5;

// A typed date as "yyyy-mm-dd"; empty when it is no full, valid date.
QByteArray dateField(const QString& typed);
// Writes exactly the page's fields ("ext" removed when not external).
void writeFields(TMiniDB& db, int64_t id, const TPersonFields& fields);
TPersonFields readFields(TMiniDB& db, int64_t id);
// The store still knows the person as a holder or through a key or bunch link, whatever the user may see.
bool isStillHolder(TMiniDB& db, int64_t person);
// Erases an inactive person for good, under write access: its name from the history files, then its lines from
// the monthly snapshots, then (after its receipt files) the record itself, which leaves a tombstone, and last
// its photo. The first step that fails stops the rest; false then.
bool erasePersonForGood(TMiniDB& db, int64_t person);

} // namespace PersonsLogic

// Page 7: the key holders.
class TFramePersons : public TFrameMother, public shell::PersonsPage
{
    Q_OBJECT
public:
    explicit TFramePersons(QWidget* parent = nullptr);
    ~TFramePersons() override;

    void initPage() override;
    void translateTexts() override;
    void showRecord(int64_t id) override;
    void clearRecord() override;
    void setBrowseState(int kind = 0) override;
    void setEditState() override;
    bool startEdit() override;
    bool canDelete() override;
    void refreshPage() override;
    bool trySelectRecord(int64_t id) override;
    // Shows the current person again unless the page is editing (after a handover).
    void reshowRecord();
    // Opened from the transfer page to pick the holder: the transfer button hands the person over.
    QComboBox* buildingFilterCombo() override;
    bool pickMode() const override { return m_pickMode; }
    void setPickMode(bool on) override;
    void TransferBtnClick();
    void JournalBtnClick();
    // Issuing a key to the shown person comes with the person's keys grid.
    void IssueBtnClick() {}
    void ListingFrameListBoxDblClick();
    void EditBarcode1Click();
    void NewBtnClick() override;
    void SaveBtnClick() override;
    // The page base's delete, then the next person of the list.
    void deletePerson();
    // The linked-file field and the link to a further database come with the person's attachments.
    void showLinkedFilesInfo() override {}
    void linkToExtraDatabase() override {}
    // Destroys the shown, already deleted person after a confirmation.
    void FinallyDeletePerson1Click();

    TPersonFields fields() const;
    void fillBuildingCombo(int64_t selected);

    QString oldDepartment;
    QString newDepartment;

    QLineEdit* MaNameEd = nullptr;
    QComboBox* MaAbtEd = nullptr;
    QLineEdit* MaNrEd = nullptr;
    QComboBox* FirmaEd = nullptr;
    QCheckBox* ExternCheck = nullptr;
    QComboBox* HouseCombo = nullptr;
    QLineEdit* RoomEd = nullptr;
    QLineEdit* AdrEd = nullptr;
    QLineEdit* TelEd = nullptr;
    QLineEdit* EMailEd = nullptr;
    QLineEdit* DateEd = nullptr;
    QLineEdit* InspectionEd = nullptr;
    QPlainTextEdit* MaRemMemo = nullptr;
    QToolButton* IssueBtn = nullptr;
    QAction* FinallyDeletePerson1 = nullptr;
    QAction* EditBarcode1 = nullptr;
    QAction* Count1 = nullptr;

private:
    void showPageButtons();
    void refillFilters();
    bool m_pickMode = false;
    int64_t nextListedId() const;
    void warnAfterSave(int64_t id, const QString& oldNumber);
};

namespace FramePersons2Unit {
// The section "FramePersons".
QString getText(int number);
// Switches the duplicate-number warning off for the rest of the run.
inline bool NumberWarningOff = false;
} // namespace FramePersons2Unit
