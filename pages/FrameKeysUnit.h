#pragma once

#include "pages/LinkingFrameUnit.h"
#include "shell/PageServices.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100Win/EditStart.h"

#include <QFrame>
#include <QString>
#include <QStringList>
#include <climits>
#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QPushButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QVBoxLayout;
class QToolButton;
class TCabInFrame;
class TListingFrame;
class TItemList;
class TMiniDB;
namespace KeysSaveLogic {
struct TKeyInput;
}
class TOwnerInfo;
class TOwnersInfoList;
class TStringGrid;
class TPrintOrder;
namespace shell {
class PrintSelection;
}

// The key or bunch the keys page shows (0 none) and its edit mode (0 browse, 1 editing, 2 new); the transfer,
// doors and persons pages read them.
namespace FrameKeysUnit {
inline int64_t CurrentKeyId = 0;
inline int KeysEditMode = 0;
// The section "FrameKeys".
QString getText(int number);
} // namespace FrameKeysUnit

// What the keys page decides apart from its widgets.
namespace KeysLogic {

constexpr int KeyClass = RecordClass::Key;
constexpr int BunchClass = RecordClass::Bunch;

// The key-type combo index of a stored "kt": 1 .. itemCount - 1, anything else 0.
int keyTypeIndex(const QByteArray& storedType, int itemCount);
// Remarks are kept as the comma text of their lines.
QByteArray remarkToField(const QStringList& lines);
QStringList remarkFromField(const QByteArray& field);

// The defaults of a record being entered.
struct TNewKeyPresets
{
    int64_t system = 0;
    int64_t cabinet = 0;
    QString name;
};
// A key takes the given system, else the last new key's; the cabinet is the last new key's single cabinet,
// else the user's only cabinet; a bunch takes no system and is named "Schlüsselbund" without a name.
TNewKeyPresets newRecordPresets(TMiniDB& db, int recordClass, const QString& name, int64_t keySystemId,
                                int64_t lastSystemId, int64_t lastCabinetId, int64_t userId);

} // namespace KeysLogic

// Page 5: keys and key bunches with their links, cabinet rows and holders.
class TFrameKeys : public QFrame, public shell::KeysPage
{
    Q_OBJECT
public:
    explicit TFrameKeys(QWidget* parent = nullptr);
    ~TFrameKeys() override;

    // ---- the shell's view of the page
    QWidget* widget() override { return this; }
    int64_t currentId() const override { return FrameKeysUnit::CurrentKeyId; }
    std::unique_ptr<TItemList> listedIds() const override;
    int editState() const override { return FrameKeysUnit::KeysEditMode; }
    // The main window sets a page it made up through initPage only.
    void initPage() override { initLayout(); }
    void initLayout() override;
    void translateTexts() override;
    void showRecord(int64_t id) override;
    bool trySelectRecord(int64_t id) override;
    void refreshPage() override;
    void clearRecord() override;
    void setBrowseState(int kind = 0) override;
    bool runCommand(char letter) override;
    bool offersCommand(char letter) override;
    void cancelEdit() override { KeyCancelBtnClick(); }
    // Not for bunches.
    bool canDuplicate() override;
    bool newRecord(int recordClass) override { return newRecordWith(recordClass, {}, 0, 0); }
    QWidget* cancelButton() override;
    QWidget* listingFrame() override;
    void releaseOnLogout() override;
    QComboBox* keySystemCombo() override { return KeyKeysystemCombo; }
    QComboBox* buildingFilterCombo() override;
    // After a login: the user's list view.
    void readUserSettings() override { applyStoredListView(); }
    // Sorting by locking sorts by the locking number, so the list names the keys with it (view 1, stored).
    void prepareLockingSortKeys() override { setListView(1, true, false); }

    // ---- holders (filled in with the holders grid)
    void setupHoldersGrid() override;
    int selectPossession(int64_t keyId, int64_t holderId, const QString& text1, const QString& text2,
                         int action) override;
    bool selectPossessionByGuid(int64_t keyId, const QString& guid, int action) override;
    bool selectedPossession(TOwnerInfo& possession) const override;
    QWidget* possessionGrid() override;

    // ---- the page's own operations
    void setEditState(int kind, int editMode);
    bool newRecordWith(int recordClass, const QString& name, int64_t keySystemId, int64_t doorId);
    // The right a new key or bunch is made under, asked where newRecordWith asks it: offered (quietly), or refused
    // with the reason told. Another page starting a new key asks before it brings this page up.
    static bool offersNewRecord();
    static bool refusesNewRecord();
    bool canEditCurrent();
    bool startEdit();
    void reshowRecord();
    void KeyCancelBtnClick();
    int recordKind() const;

    // ---- saving, deleting, duplicating (FrameKeysSave.cpp); true when saved
    bool KeySaveBtnClick();
    void KeyKillBtnClick();
    void ReactivateEntry1Click();
    // Stocktaking of the shown key's available count (through the tools).
    void Inventur1Click();
    // A new door named as the shown key, on the doors page, linked to the key.
    void createAsDoor1Click();
    void InventurPopupMenuPopup();
    int64_t duplicateRecord();

    // ---- link sheets and bunches (KeyLinksPage.cpp)
    void showLinkSheets(int64_t id, int64_t system);
    void fillLinkedDoors();
    void fillKeyGroups();
    void fillBunchGroups();
    void fillBunchCylinders();
    void fillBunchKeys();
    bool saveLinks(int64_t id);
    void linkEdBtnClick(TLinkingFrame* frame);
    void CopyLinksMenuClick();
    void PasteLinksMenuClick();
    void LinkKeysListBoxDblClick();
    void RemoveKeyFromBunch1Click();
    void LinkKeysPopupPopup();
    int64_t CopiedLinksKeyId = 0;
    QCheckBox* GhsDoorsDetailedCheck = nullptr;
    QAction* CopyLinksMenu = nullptr;
    QAction* PasteLinksMenu = nullptr;
    QAction* ReactivateEntry1 = nullptr;
    QMenu* LinkKeysPopup = nullptr;
    QAction* ShowLinkedKey1 = nullptr;
    QAction* RemoveKeyFromBunch1 = nullptr;
    // ---- key and holder lists
    // The print window for key lists (with asExport the spreadsheet output preselected); true when output.
    bool printKeyLists(bool asExport);
    bool printHoldersList();
    // The print routine of both orders: 9 done, 10 not.
    int gatherListData(TPrintOrder& printOrder);
    bool outputKeyList(int choice, int64_t bunchId, TPrintOrder* printOrder);
    // False when nothing was output.
    bool outputHoldersList(TPrintOrder* printOrder);
    std::shared_ptr<TPrintOrder> KeyListOrder;
    std::shared_ptr<TPrintOrder> HolderListOrder;
    int64_t KeyListTemplate = 0;
    int64_t HolderListTemplate = 0;
    // The main window's print command prints, its export command exports the key lists.
    bool printList(bool exportFirst) override { return printKeyLists(exportFirst); }
    // Connects the print button's menu (made with the list menus): key lists, the holders list.
    void makePrintPopup();
    void PrintPopupPopup();
    // Whether the Print button is offered: some item of its menu is.
    static bool offersPrintMenu();
    // Shows the print window; after OK gathers and outputs the list, then the after-output window. errorText
    // tells a failed output apart.
    bool runWindow(shell::PrintSelection& selection, TPrintOrder& order, const QString& errorText);

    int NewRecordClass = KeysLogic::KeyClass;
    int64_t LastNewKeySystemId = 0;
    int64_t LastNewKeyCabinetId = 0;
    uint32_t SeenChangeCount = 0;

    // Published controls.
    QFrame* KeyBtnPanel = nullptr;
    QToolButton* KeyNewBtn = nullptr;
    QToolButton* KeyEdBtn = nullptr;
    QToolButton* KeyCancelBtn = nullptr;
    QToolButton* KeyKillBtn = nullptr;
    QToolButton* KeyPrintBtn = nullptr;
    QToolButton* KeySaveBtn = nullptr;
    QToolButton* KeyHistoryBtn = nullptr;
    QToolButton* KeyTransferBtn = nullptr;
    QToolButton* KeyStampBtn = nullptr;
    TListingFrame* ListingFrame = nullptr;
    QTabWidget* LinkPageControl = nullptr;
    QWidget* LinkDoorsSheet = nullptr;
    QWidget* LinkGroupsSheet = nullptr;
    QWidget* LinkCylsSheet = nullptr;
    QWidget* LinkKeysSheet = nullptr;
    TLinkingFrame* LinkDoorsFrame = nullptr;
    TLinkingFrame* LinkGroupsFrame = nullptr;
    TLinkingFrame* LinkCylsFrame = nullptr;
    QListWidget* LinkKeysListBox = nullptr;
    QLabel* NameLabel = nullptr;
    QLabel* KeySystemLabel = nullptr;
    QLabel* LockLabel = nullptr;
    QLabel* OfTotalLabel = nullptr;
    QLabel* PcsLabel = nullptr;
    QLabel* MinStockLabel = nullptr;
    QLineEdit* KeyNameEd = nullptr;
    QLineEdit* KeyName2Ed = nullptr;
    QComboBox* AreaCombo = nullptr;
    QComboBox* KeyKeysystemCombo = nullptr;
    QComboBox* KeyTypeCombo = nullptr;
    QLineEdit* LockNrEd = nullptr;
    QLineEdit* KeyCutEd = nullptr;
    QLineEdit* KeyInventoryEd = nullptr;
    QLineEdit* KeyTotalEd = nullptr;
    QLineEdit* MinStockEd = nullptr;
    QPlainTextEdit* KeyRemMemo = nullptr;
    TCabInFrame* CabInFrame = nullptr;

    // ---- holders grid and possession actions
    void fillHoldersGrid();
    void resetHolderSearch(bool refill);
    void updatePossessionActions();
    // The selected row's possession (owned by HolderList), none without one; withGuid gives it a GUID first.
    TOwnerInfo* getSelectedPossession(bool withGuid);
    // Grid rows point into HolderList, which a refresh replaces: the entry is looked up again by its GUID.
    bool ensurePossessionGuid(TOwnerInfo*& possession);
    void gotoHolder();
    void returnPossession();
    void lostPossession();
    void foundPossession();
    void NotDamaged1Click();
    void Frist1Click();
    void ShowReceipt1Click();
    void PrintReceipt1Click();
    void PrintEinzelquittungsMenuClick();
    void PrintLendControl1Click();
    void KeyTransferBtnClick();
    // Issuing the key shown from the cabinet in focus: refused (told unless quiet), and offered exactly where it
    // is not.
    bool isIssueDenied(bool quiet) const;
    bool offersIssue() const;
    void KeyStampBtnClick();
    void KeyOwnersPopupPopup();
    void ShowClock1Click();

    std::unique_ptr<TOwnersInfoList> HolderList;
    int LastHintRow = INT_MAX;
    TStringGrid* OwnersGrid = nullptr;
    QLineEdit* OwnerSeekEd = nullptr;
    QFrame* FootPanel = nullptr;
    QPushButton* KeyGotoMaBtn = nullptr;
    QPushButton* KeyReturnBtn = nullptr;
    QPushButton* KeyLostBtn = nullptr;
    QPushButton* KeyFoundBtn = nullptr;
    QMenu* KeyOwnersPopup = nullptr;
    QAction* KeyGotoMa1 = nullptr;
    QAction* ShowAllEntries = nullptr;
    QAction* ShowDefectAndLostKeys = nullptr;
    QAction* ShowClock1 = nullptr;
    QAction* KeyPrintOwners1 = nullptr;
    QAction* Frist1 = nullptr;
    QAction* KeyRetraction1 = nullptr;
    QAction* KeyLost1 = nullptr;
    QAction* KeyFound1 = nullptr;
    QAction* NotDamaged1 = nullptr;
    QAction* ShowReceipt1 = nullptr;
    QAction* PrintReceipt1 = nullptr;
    QAction* PrintLendControl1 = nullptr;
    QAction* ShowSig1 = nullptr;

    // ---- list views, menus and small handlers
    // view 0 key with locking system, 1 with locking number, 2 with area.
    void setListView(int view, bool store, bool refresh);
    void applyStoredListView();
    // The keys listed, in list order.
    std::unique_ptr<TItemList> getListedKeys() const;
    void KeysPopupPopup();
    void KeyNameEdExit();
    void KeyHistoryBtnClick();
    void KeyPrintBtnClick();
    void CabLabelClick();
    void LockLabelClick();
    void AreaComboDropDown();
    int ListView = 0;

    QMenu* KeysPopup = nullptr;
    QAction* KeyEd1 = nullptr;
    QAction* createAsDoor1 = nullptr;
    QAction* DoubleLock1 = nullptr;
    QAction* ShowDeletedEntries1 = nullptr;
    QAction* Split1 = nullptr;
    QAction* SplitRebook1 = nullptr;
    QAction* NNewBunch1 = nullptr;
    QAction* ShowOnlyBunches1 = nullptr;
    QAction* KeysPrint1 = nullptr;
    QAction* ViewKeyKS1 = nullptr;
    QAction* ViewKeyLock1 = nullptr;
    QAction* ViewKeyArea1 = nullptr;
    QAction* EditBarcode1 = nullptr;
    QAction* Count1 = nullptr;
    QMenu* PrintPopup = nullptr;
    QAction* PrintKeyListsMenu = nullptr;
    QAction* PrintHoldersList = nullptr;
    QAction* PrintEinzelquittungsMenu = nullptr;
    QMenu* InventurPopupMenu = nullptr;
    QAction* Inventur1 = nullptr;
    QAction* PrintKeysInBunch1 = nullptr;
    QLabel* CabLabel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeysSaveLogic::TKeyInput enteredKey() const;
    void setupKeyLinks();
    void showKeyOfBunch(int action);
    void buildHoldersPanel(QWidget* parent, QVBoxLayout* layout);
    void setupHoldersColumns();
    void fitHolderColumn();
    void fitShortHolderColumns();
    void placeHolderSearch();
    void prepareIssue(int kind, int64_t cabinet, const QString& copyId, int quantity);
    void buildViewMenus();
    void arrangeButtons();
    void fillKeyTypeCombo();
    void fillSystemCombo();
    void selectSystem(int64_t system);
    void applyStockLabels();
    QString availableHint() const;

    UnitMorvek100Win::TShownRecord m_shown;
    TLinkingFrames m_links; // in the order their links are saved
};
