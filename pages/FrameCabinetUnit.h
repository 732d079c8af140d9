#pragma once

#include "pages/FrameMotherUnit.h"
#include "store/RecordClasses.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TListingGridFrame;
class TMiniDB;
class TPrintOrder;
class TStringGrid;
namespace UnitMorvek100Win {
class TRecordListBox;
}

// What the key cabinets page decides apart from its widgets.
namespace CabinetLogic {

constexpr int UserClass = RecordClass::User;
constexpr int KeyClass = RecordClass::Key;
constexpr int CabinetClass = RecordClass::Cabinet;
constexpr int BunchClass = RecordClass::Bunch;

// The count column of a key or bunch in the cabinet: a tab, "count / total" and a blank (drawn right-aligned),
// from the link's "ct"/"tl" or, for a record in this cabinet only, its own "cnt"/"total"; a missing half is "?",
// a one-character total gets two leading blanks; '' when neither is set.
QString stockCell(TMiniDB& db, int64_t item, int64_t cabinet);
// Whether the user sees the cabinet's keys: one of its users, or without the "only assigned cabinets" setting.
bool keysShownTo(TMiniDB& db, int64_t cabinet, int64_t user);
// The keys linked to the cabinet, then its key bunches.
void collectItems(TMiniDB& db, int64_t cabinet, TItemList& ids);
// No active key and no active bunch is linked to the cabinet.
bool isEmptyCabinet(TMiniDB& db, int64_t cabinet);

// The cabinet's editor fields as entered.
struct TCabinetInput
{
    QString name;
    QString panels;
    QString columns;
    QString rows;
    QStringList remark;
    // The users with access; none leaves the links as they are.
    std::unique_ptr<TItemList> users;
};

using CabinetSaveOutcome = FrameMotherUnit::RecordSaveOutcome;
using TCabinetSaveResult = FrameMotherUnit::TRecordSaveResult;

// The whole save under write access: a name unique among active cabinets, a new record, the lock, the fields;
// the user links only when the logged-in user may change users for all (else they stay as stored).
TCabinetSaveResult saveCabinet(TMiniDB& db, int64_t id, const TCabinetInput& input);

} // namespace CabinetLogic

// Page 6: key cabinets with their users and the keys kept in them.
class TFrameCabinet : public TFrameMother
{
    Q_OBJECT
public:
    explicit TFrameCabinet(QWidget* parent = nullptr);
    ~TFrameCabinet() override;

    // ---- the shell's view of the page
    QComboBox* systemFilterCombo() override;

    // ---- page operations
    void initLayout() override;
    void translateTexts() override;
    void setBrowseState(int kind = 0) override;
    void setEditState() override;
    void clearRecord() override;
    void showRecord(int64_t id) override;
    bool startEdit() override;
    bool canDelete() override;
    bool printList(bool exportFirst) override { return printCabinetList(exportFirst); }
    int handleKey(int key, Qt::KeyboardModifiers shift) override
    {
        Q_UNUSED(key);
        Q_UNUSED(shift);
        return 0;
    }
    void NewBtnClick() override;
    void SaveBtnClick() override;

    void collectCabinetItems(TItemList& ids);
    void writeCabinetRows(TStringGrid* grid, int64_t cabinet, int recordClass, const TItemList& ids,
                          QComboBox* searchCombo, bool option, int64_t system, const int* fillCounter);
    bool printCabinetList(bool exportFirst);
    int printToTable(TPrintOrder* order);
    bool outputGrid(TPrintOrder& order);
    void KeysListingGridFrameGridDblClick(int64_t id);

    // Published controls.
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* NameEd = nullptr;
    QLineEdit* PanelEd = nullptr;
    QLineEdit* ColEd = nullptr;
    QLineEdit* RowEd = nullptr;
    QPlainTextEdit* RemMemo = nullptr;
    QFrame* UsersPanel = nullptr;
    QLabel* Label1 = nullptr;
    UnitMorvek100Win::TRecordListBox* UsersBox = nullptr;
    QTabWidget* PageControl1 = nullptr;
    TListingGridFrame* KeysListingGridFrame = nullptr;

private:
    void fillUsersBox(bool checkLinked);

    std::shared_ptr<TPrintOrder> m_printOrder;
    int64_t m_lastTemplate = 0;
};

namespace FrameCabinetUnit {
// The section "FrameCabinet".
QString getText(int number);
} // namespace FrameCabinetUnit
