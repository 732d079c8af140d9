#pragma once

#include "shell/PageServices.h"

#include <QFrame>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TCabInFrame;
class TLinkingFrame;
class TListingFrame;
class TMiniDB;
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

constexpr int KeyClass = 4;
constexpr int BunchClass = 14;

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
    int editState() const override { return FrameKeysUnit::KeysEditMode; }
    void initLayout() override;
    void translateTexts() override { setupHoldersGrid(); }
    void showRecord(int64_t id) override;
    bool trySelectRecord(int64_t id) override;
    void refreshPage() override;
    void clearRecord() override;
    void setBrowseState(int kind = 0) override;
    bool runCommand(char letter) override;
    void cancelEdit() override { KeyCancelBtnClick(); }
    // Duplicating waits for the key save.
    bool canDuplicate() override { return false; }
    bool newRecord(int recordClass) override { return newRecordWith(recordClass, {}, 0, 0); }
    QWidget* cancelButton() override;
    QWidget* listingFrame() override;
    QComboBox* keySystemCombo() override { return KeyKeysystemCombo; }

    // ---- holders (filled in with the holders grid)
    void setupHoldersGrid() override;
    int selectPossession(int64_t keyId, int64_t holderId, const QString& text1, const QString& text2,
                         int action) override;
    bool selectPossessionByGuid(int64_t keyId, const QString& guid, int action) override;
    bool selectedPossession(TOwnerInfo& possession) const override;

    // ---- the page's own operations
    void setEditState(int kind, int editMode);
    bool newRecordWith(int recordClass, const QString& name, int64_t keySystemId, int64_t doorId);
    bool canEditCurrent();
    bool startEdit();
    void reshowRecord();
    void KeyCancelBtnClick();
    int recordKind() const;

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
    // The print button's menu: key lists, the holders list, the receipt of the selected possession.
    void makePrintPopup();
    void PrintPopupPopup();
    QMenu* PrintPopup = nullptr;
    QAction* PrintKeyListsMenu = nullptr;
    QAction* PrintHoldersList = nullptr;
    QAction* PrintEinzelquittungsMenu = nullptr;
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

private:
    void arrangeButtons();
    void fillKeyTypeCombo();
    void fillSystemCombo();
    void selectSystem(int64_t system);
    void showBunchKeys(int64_t id);
    void applyStockLabels();
};
