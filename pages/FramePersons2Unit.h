#pragma once

#include "pages/FrameMotherUnit.h"
#include "pages/FramePersonsLogic.h"
#include "store/RecordClasses.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TItemTableOfAPerson;
class TMiniDB;
class TOwnerInfo;
class TStringGrid;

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

constexpr int PersonClass = RecordClass::Person;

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
    void IssueBtnClick();
    void ListingFrameListBoxDblClick();
    void EditBarcode1Click();
    void NewBtnClick() override;
    void SaveBtnClick() override;
    // The page base's delete, then the next person of the list.
    void deletePerson();
    void showLinkedFilesInfo() override;
    void linkToExtraDatabase() override;
    // Destroys the shown, already deleted person after a confirmation.
    void FinallyDeletePerson1Click();

    TPersonFields fields() const;
    void fillBuildingCombo(int64_t selected);

    // ---- list views, terms and input aids
    void readUserSettings() override { applyStoredListView(); }
    void updatePersonsTerm() override { applyTerms(); }
    void applyStoredListView();
    // view 1 to 4; store writes it as the user's "PersonName" and refreshes all pages.
    void setListView(int view, bool store);
    static int listView();
    void applyTerms();
    void NrPopupPopup();
    void InsertNrLowClick();
    void InsertNrHighClick();
    void DateUpDownClick(bool up);
    void InspectionUpDownClick(bool up);
    void DateEdChange();
    void InspectionEdChange();
    void MaAbtEdDropDown();
    void FirmaEdDropDown();
    void RenameDept1Click();
    void eMailPopupPopup();
    void SendEMail1Click();

    // ---- keys held, doors and rooms
    void fillKeysGrid();
    void fillAccessLists();
    // The possession of the current grid row; with withGuid it gets a stored GUID first (none when that fails).
    TOwnerInfo* getSelectedPossession(bool withGuid);
    bool ensurePossessionGuid(TOwnerInfo*& possession);
    TOwnerInfo* findPossessionByGuid(const QString& guid) const;
    QWidget* possessionGrid() override;
    bool selectedPossession(TOwnerInfo& possession) const override;
    const TItemTableOfAPerson* keysTable() const { return m_keysTable.get(); }
    void gotoSelectedKey();
    void gotoSelectedDoor();
    void KeyGridClick();
    void KeyGridDblClick();
    void ReturnBtnClick() { startReturnOrLoss(false); }
    void LostBtnClick() { startReturnOrLoss(true); }
    void EdKeyDetails1Click();
    void ShowReceipt1Click();
    void PrintReceipt1Click();
    void LendControl1Click();
    void TakeBackAllMenu1Click();
    void AddLinkedFile1Click();
    void ShowLinkedFiles1Click();
    void MaMatchingKeysPopupPopup();
    void KeysView1Click();
    void IssuePopupPopup();
    void IssueKey1Click();
    void SelectOtherKey1Click();
    // Whether the user may issue a key to the person at all: the Issue button and its item for another key.
    static bool offersIssueOfAnyKey();
    void ShowAllDoorsCheckClick();
    void MaMatchingDoorsPopupPopup();
    // Program-wide: the keys on held bunches are listed too.
    static inline bool listBunchContent = false;

    // ---- photo, linked file, person list
    bool showPhoto(bool large);
    void hidePhoto(bool resetThumbnail);
    void centerPhoto();
    void closePhotoStore();
    void releaseOnLogout() override
    {
        TFrameMother::releaseOnLogout();
        closePhotoStore();
    }
    void AddPhoto1Click();
    void PhotoThumbClick();
    void PhotoClick();
    void CopyPhoto1Click();
    void DelPhoto1Click();
    void PhotoPopupPopup();
    void FilePopupPopup();
    void CallLinkedFile1Click();
    void ShowLinkedFileFolder1Click();
    void LinkFileToPerson1Click();
    void ShowLinkedFiles2Click();
    void copyRawRecord();
    bool printList(bool exportFirst) override { return printPersons(exportFirst); }
    bool printPersons(bool asExport);
    int64_t lastPersonsTemplate = 0;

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

    QAction* MaView_AbtNameNr = nullptr;
    QAction* MaView_NrNameAbt = nullptr;
    QAction* MaView_NameAbtNr = nullptr;
    QAction* MaView_NameFirma = nullptr;
    QMenu* NrPopup = nullptr;
    QAction* InsertNrLow = nullptr;
    QAction* InsertNrHigh = nullptr;
    QMenu* DeptPopup = nullptr;
    QAction* RenameDept1 = nullptr;
    QMenu* eMailPopup = nullptr;
    QAction* SendEMail1 = nullptr;
    QToolButton* DateUp = nullptr;
    QToolButton* DateDown = nullptr;
    QToolButton* InspectionUp = nullptr;
    QToolButton* InspectionDown = nullptr;

    QWidget* KeysTitelPanel = nullptr;
    QLabel* KeysTitelLabel = nullptr;
    QCheckBox* ShowAllDoorsCheck = nullptr;
    TStringGrid* KeyGrid = nullptr;
    QWidget* KeysFootPanel = nullptr;
    QToolButton* GotoKeyBtn = nullptr;
    QToolButton* ReturnBtn = nullptr;
    QToolButton* LostBtn = nullptr;
    QMenu* MaMatchingKeysPopup = nullptr;
    QAction* MaGotoKey1 = nullptr;
    QAction* EdKeyDetails1 = nullptr;
    QAction* ShowReceipt1 = nullptr;
    QAction* PrintReceipt1 = nullptr;
    QAction* LendControl1 = nullptr;
    QAction* TakeBackAllMenu1 = nullptr;
    QAction* AddLinkedFile1 = nullptr;
    QAction* ShowLinkedFiles1 = nullptr;
    QAction* ListBunchContent1 = nullptr;
    QAction* ListLostKeys1 = nullptr;
    QAction* KeysView1 = nullptr;
    QAction* SignForAll1 = nullptr;
    QAction* ShowSig1 = nullptr;
    QMenu* IssuePopup = nullptr;
    QAction* IssueKey1 = nullptr;
    QAction* SelectOtherKey1 = nullptr;
    QTabWidget* ZugangPageControl = nullptr;
    QWidget* DoorsTitlePanel = nullptr;
    QCheckBox* GhsDoorsDetailedCheck = nullptr;
    QListWidget* MaMatchingDoorsListBox = nullptr;
    QListWidget* RoomsListBox = nullptr;
    QMenu* MaMatchingDoorsPopup = nullptr;
    QAction* MaGotoDoor1 = nullptr;

    QLabel* PhotoThumb = nullptr;
    QWidget* PhotoPanel = nullptr;
    QLabel* Photo = nullptr;
    QMenu* PhotoPopup = nullptr;
    QAction* AddPhoto1 = nullptr;
    QAction* CopyPhoto1 = nullptr;
    QAction* DelPhoto1 = nullptr;
    QLineEdit* FileEd = nullptr;
    QToolButton* FileBtn = nullptr;
    QMenu* FilePopup = nullptr;
    QAction* CallLinkedFile1 = nullptr;
    QAction* ShowLinkedFileFolder1 = nullptr;
    QAction* ShowLinkedFiles2 = nullptr;
    QAction* LinkFileToPerson1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupInputAids();
    void setupKeysPanels();
    // The editor above the keys gets the height its fields need, as far as the keys below keep their least height.
    void fitEditorAboveKeys();
    void setupPhoto();
    // The keys grid, doors and rooms, photo and linked file of the current person (or none).
    void showPersonExtras();
    void startReturnOrLoss(bool loss);
    void openLinkedFile(bool inFolder);
    std::unique_ptr<TItemTableOfAPerson> m_keysTable;
    QImage m_photo;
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
