/*
 * Saves, deletes, reactivates and duplicates keys and bunches, and starts a stock count or a new
 * door from a key. The KeysSaveLogic functions work on the store without touching widgets and
 * mostly answer with outcomes; the TFrameKeys methods read the fields, react to the outcomes and
 * change CurrentKeyId and KeysEditMode. A save goes from KeySaveBtnClick through enteredKey to
 * saveKey, whose steps saveRecordSteps runs, with writeRecord storing the fields. KeysEditMode is
 * 0 while browsing, 1 while editing a record and 2 for a new one.
 */
#include "pages/FrameKeysSave.h"

#include "foundation/BasicsUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/CabInFrameUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "platform/Dialogs.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HistoryUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/Locksmith.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>
#include <climits>

using FrameKeysUnit::CurrentKeyId;
using FrameKeysUnit::KeysEditMode;

namespace KeysSaveLogic {

namespace {

using KeysLogic::BunchClass;
using KeysLogic::KeyClass;
constexpr int GeneralMasterKey = 5;

// Gives the stock as the history lines show it: a count of 3 and a total of 10 become "3 / 10".
QByteArray stockText(const TStockChange& stock)
{
    return stock.count + " / " + stock.total;
}

} // namespace

// Works out count and total from the entered total. The count moves by the same difference as the
// total, so the number of keys given out stays the same: with 3 of 10 in stock and 12 entered,
// delta is 2 and the count becomes 5.
TStockChange stockAfterSave(bool isNew, const QByteArray& storedCount, const QByteArray& storedTotal,
                            const QString& enteredTotal)
{
    TStockChange s;
    int32_t entered = 0;
    // An entry that is negative or not a number is not stored: a new record then gets an empty
    // total, an existing one keeps its stored total, which makes delta 0.
    s.total = UnitMorvek100::toNumber(enteredTotal, entered) && entered >= 0 ? enteredTotal.trimmed().toUtf8()
                                                                             : (isNew ? QByteArray() : storedTotal);
    // None of a new key's copies can have been given out yet, so its count equals its total.
    if (isNew) {
        s.count = s.total;
        return s;
    }
    s.delta =
        UnitMorvek100::numberOr0(QString::fromUtf8(s.total)) - UnitMorvek100::numberOr0(QString::fromUtf8(storedTotal));
    // With no difference the stored bytes are kept as they are, so an empty count is not turned
    // into a written 0.
    s.count = s.delta == 0 ? storedCount
                           : QByteArray::number(UnitMorvek100::numberOr0(QString::fromUtf8(storedCount)) + s.delta);
    return s;
}

// Builds the name that is compared for clashes: "Main" and "B" give "Main [B]", "Main" alone stays
// "Main". Without a first name the result is empty, even if a second one is given.
QString displayName(const QString& name, const QString& name2)
{
    const QString n = name.trimmed();
    const QString n2 = name2.trimmed();
    return n.isEmpty() || n2.isEmpty() ? n : n + QStringLiteral(" [") + n2 + QLatin1Char(']');
}

// Returns the id of another record with this name, or 0. Bunches are compared with all bunches,
// keys only within their system, so two systems may use the same key name. exceptId keeps a record
// from clashing with itself.
int64_t findNameClash(int recordClass, const QString& name, int64_t system, int64_t exceptId)
{
    if (recordClass == BunchClass)
        return UnitMorvek100::findRecordByName(name, BunchClass, exceptId);
    return UnitMorvek100::findRecordByDisplayNameInSystem(name, KeyClass, static_cast<int32_t>(system), exceptId);
}

// Writes all fields of one record and its history lines. It counts on its caller for write access
// and the record lock, and hands the computed stock back through the stock parameter.
void writeRecord(TMiniDB& db, int64_t id, bool isNew, const TKeyInput& in, TStockChange& stock)
{
    // Must come before "cnt" and "total" are written below, because the difference is taken from
    // the stored values.
    stock = stockAfterSave(isNew, isNew ? QByteArray() : db.getValue(id, "cnt"),
                           isNew ? QByteArray() : db.getValue(id, "total"), in.totalText);
    // Read before "n" is overwritten; afterwards a rename could no longer be told from an
    // unchanged name.
    const QByteArray oldName = isNew ? QByteArray() : db.getName(id);
    const QByteArray name = in.name.trimmed().toUtf8();
    db.setValue(id, "n", name);
    if (in.system != 0)
        db.setValue(id, "ks", QByteArray::number(in.system));
    else
        db.deleteValue(id, "ks");
    db.setValue(id, "n2", in.name2.trimmed().toUtf8());
    db.setValue(id, "area", in.area.trimmed().toUtf8());
    db.setIntValue(id, "kt", in.keyType);
    db.setValue(id, "k603", in.lockNumber.trimmed().toUtf8());
    db.setValue(id, "cnt", stock.count);
    db.setValue(id, "total", stock.total);
    db.setValue(id, "r", BasicsUnit::toCommaText(in.remark).toUtf8());
    // A general master key opens every door of its system: single door links would only go stale.
    if (in.keyType == GeneralMasterKey) {
        QByteArray refusal;
        TItemList none;
        db.setLinks(refusal, id, in.recordClass, RecordClass::Door, &none, false);
    }
    // Comes after the name fields are written, because nameTaken in saveKey compares the entered
    // name with the cached one at the next save.
    db.refreshCachedText(id);
    const auto recordClass = static_cast<uint8_t>(in.recordClass);
    // A new record gets one line with its first stock, an existing one a line only if "n" changed;
    // a change of the second name alone logs no rename.
    if (isNew)
        HistoryUnit::logNew(recordClass, id, name, stockText(stock));
    else if (oldName != name)
        HistoryUnit::logRename(recordClass, id, name, oldName);
    // With the cuts field hidden its text is not taken as an entry, so the link to the locksmith
    // record is left alone.
    if (in.cutsShown)
        UnitMorvek100::linkLocksmithRecord(id, "kc", in.cuts.trimmed().toUtf8());
    db.setValue(id, "min", in.minStock.trimmed().toUtf8());
    QString message;
    CabInLogic::saveRows(db, id, in.cabinetRows, message);
    // Logged when the total changed, with the signed difference and the resulting stock, such as 2
    // and "5 / 12".
    if (stock.delta != 0)
        HistoryUnit::logTotal(recordClass, id, name, stock.delta, stockText(stock));
}

// Saves a key or bunch and returns its id, the outcome and the new stock. An id of 0 means a new
// record. The lambdas refer to local variables of this call, so they must not be kept beyond
// saveRecordSteps.
TSaveResult saveKey(TMiniDB& db, int64_t id, const TKeyInput& input,
                    const std::function<bool(TMiniDB&, int64_t)>& saveLinks, const std::function<void()>& askFirst)
{
    TSaveResult result;
    const QString name = displayName(input.name, input.name2);
    const bool isNew = id == 0;
    FrameMotherUnit::TRecordSaveSteps steps;
    steps.recordClass = static_cast<uint8_t>(input.recordClass);
    steps.nameTaken = [&](TMiniDB& store, int64_t self) {
        const bool systemChanged = self != 0 && store.getValue(self, "ks").toLongLong() != input.system;
        // A clash is looked for only if the record is new, has moved to another system or has a
        // changed display name. A record that already shares its name with another can thus still
        // be saved when something else is edited.
        return (self == 0 || systemChanged || QString::fromUtf8(store.getCachedName(self)) != name) &&
               findNameClash(input.recordClass, name, input.system, self) != 0;
    };
    steps.nameClashText = FrameKeysUnit::getText(2) + QLatin1Char('\n') + UnitMorvek100::getText(119);
    steps.oneSave = true;
    steps.askFirst = askFirst;
    steps.writeFields = [&](TMiniDB& store, int64_t self) {
        // Fills result.stock along the way, which the page needs after the save for its cabinet
        // notice.
        writeRecord(store, self, isNew, input, result.stock);
        // An empty saveLinks counts as success. Links come after the fields and use the id of the
        // record being saved, which for a new one is not the 0 that saveKey was given.
        return !saveLinks || saveLinks(store, self);
    };
    const FrameMotherUnit::TRecordSaveResult saved = FrameMotherUnit::saveRecordSteps(db, id, steps, UserCanEditKeys);
    result.id = saved.id;
    result.outcome = saved.outcome;
    return result;
}

// Returns the number of the text that explains the refusal, or 0 if nothing stands against the
// deletion; the first reason found wins. KeyKillBtnClick needs a case for each number, because 76
// is looked up in UnitMorvek100's texts but 5 and 17 in those of FrameKeysUnit.
int deleteRefusal(TMiniDB& db, int64_t id)
{
    if (db.hasLinks(id, LinkSlot::Daughters))
        return 76;
    if (db.hasLinks(id, RecordClass::Person))
        return 5;
    if (db.getClass(id) == BunchClass && db.hasLinks(id, KeyClass))
        return 17;
    return 0;
}

// Deletes without asking anyone: the caller must have gone through deleteRefusal and the user's
// confirmation first.
DeleteOutcome deleteKey(TMiniDB& db, int64_t id)
{
    TWriteAccess access(db, UserCanEditKeys);
    if (!access.granted())
        return DeleteOutcome::AccessRefused;
    // Reloaded once write access is held and before the lock, so that the steps below work on the
    // current data.
    db.reloadDB();
    if (!db.lockRecord(id, true, access.ticket(), false)) {
        access.forget();
        return DeleteOutcome::LockRefused;
    }
    const int64_t mother = db.getMotherId(id);
    // The stock goes back only now that the deletion is decided and the data file is ours.
    if (mother != 0 && UnitMorvek100::takeFromStock(id, INT_MAX) != 0) {
        db.unlockRecord(id);
        return DeleteOutcome::StockKept;
    }
    // Class and name are read while the record is still active, because the history line needs
    // both after the deactivation.
    const int recordClass = db.getClass(id);
    const QByteArray name = db.getCachedName(id);
    bool deleted = false;
    {
        // The deletion stands, with its history line, only once its save does.
        TUpdateBracket bracket(db);
        if (mother != 0)
            db.removeMotherLink(mother, id);
        deleted = db.deactivateRecord(id);
        if (deleted)
            HistoryUnit::logDelete(static_cast<uint8_t>(recordClass), id, name);
        // close() has to stand first: with the operands swapped, && would skip it whenever the
        // deactivation had failed. Deleted is reported only if both succeeded.
        deleted = bracket.close() && deleted;
    }
    // Follows the inner block, so the changes are saved while the record is still locked.
    db.unlockRecord(id);
    return deleted ? DeleteOutcome::Deleted : DeleteOutcome::NotDeleted;
}

// Takes access, reload and lock in the same order as deleteKey, then removes the single value "v".
// A mother link that deleteKey cut is not joined again here.
bool reactivateKey(TMiniDB& db, int64_t id)
{
    TWriteAccess access(db, UserCanEditKeys);
    if (!access.granted())
        return false;
    db.reloadDB();
    if (!db.lockRecord(id, true, access.ticket(), false)) {
        access.forget();
        return false;
    }
    bool saved = true;
    {
        TUpdateBracket bracket(db);
        db.deleteValue(id, "v");
        saved = bracket.close();
    }
    db.unlockRecord(id);
    return saved;
}

// Turns the flags of checkCabinetCounts into text: bit 1 adds a line with the cabinets' count, bit
// 2 one with their total, so 3 gives both. The final trim removes the last line break, and without
// flags the result is empty, which the caller takes as nothing to show.
QString cabinetCountNotice(int64_t id, const QString& countText, const QString& totalText)
{
    int32_t sumCount = 0;
    int32_t sumTotal = 0;
    const int flags = UnitMorvek100::checkCabinetCounts(id, countText, totalText, sumCount, sumTotal);
    QString notice;
    if (flags & 1)
        notice +=
            FrameKeysUnit::getText(18).replace(QStringLiteral("%1"), QString::number(sumCount)) + QLatin1Char('\n');
    if (flags & 2)
        notice +=
            FrameKeysUnit::getText(21).replace(QStringLiteral("%1"), QString::number(sumTotal)) + QLatin1Char('\n');
    return notice.trimmed();
}

} // namespace KeysSaveLogic

// ---------------------------------------------------------------- page

KeysSaveLogic::TKeyInput TFrameKeys::enteredKey() const
{
    KeysSaveLogic::TKeyInput in;
    in.recordClass = recordKind();
    in.name = KeyNameEd->text();
    in.name2 = KeyName2Ed->text();
    in.area = AreaCombo->currentText();
    in.system = ListingFrameUnit::comboId(KeyKeysystemCombo);
    // A combo without a selection has the index -1, which is stored as type 0.
    in.keyType = std::max(0, KeyTypeCombo->currentIndex());
    in.lockNumber = LockNrEd->text();
    in.totalText = KeyTotalEd->text();
    in.minStock = MinStockEd->text();
    in.remark = PageWidgets::memoLines(KeyRemMemo);
    // isHidden asks whether the field itself was hidden, so its cuts still count when merely the
    // page around it is not on screen.
    in.cutsShown = !KeyCutEd->isHidden();
    in.cuts = KeyCutEd->text();
    in.cabinetRows = CabInFrame->rows();
    return in;
}

// Returns true only once the record is saved. Each false leaves the page in an edit with the
// entries still in the fields.
bool TFrameKeys::KeySaveBtnClick()
{
    if (FrameMotherUnit::checkOpenEdits())
        return false;
    if (KeyNameEd->text().trimmed().isEmpty()) {
        UnitMorvek100Win::showNameMissingMessage();
        KeyNameEd->setFocus();
        return false;
    }
    StatusLog()->addEntry(0, static_cast<TStandardResult>(1), QStringLiteral("TFrameKeys.KeySaveBtnClick"),
                          QStringLiteral("User clicked SAVE Key"), {});
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || !UnitMorvek100::ensureDatabaseOpen()) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return false;
    }
    QString message;
    // Runs before getCabinetIds and enteredKey, which read the same frame, and a refusal here ends
    // the save before saveKey is reached.
    if (!CabInFrame->saveRows(message, true)) {
        MsgDlgUnit::showError(message);
        return false;
    }
    const std::unique_ptr<TItemList> cabinets = CabInFrame->getCabinetIds();
    // Stays 0 unless exactly one cabinet is entered; with two there would be no telling which to
    // remember for the next key.
    const int64_t singleCabinet = cabinets && cabinets->count() == 1 ? cabinets->get(0) : 0;
    // A user whose right covers assigned cabinets needs one of them among the key's cabinets, so a
    // key without any cabinet is refused as well.
    if (UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] == UaAssignedCabinet &&
        !(cabinets && UserAuthUnit::CurrentUserAuth().hasAssignedCabinet(*cabinets))) {
        MsgDlgUnit::showError(UnitMorvek100::getText(122));
        return false;
    }
    const KeysSaveLogic::TKeyInput input = enteredKey();
    // CurrentKeyId may still hold a record while a new one is entered, so the mode decides: 2
    // gives the id 0 that makes saveKey create one.
    const int64_t id = KeysEditMode == 2 ? 0 : CurrentKeyId;
    const KeysSaveLogic::TSaveResult result = KeysSaveLogic::saveKey(
        *db, id, input, [this](TMiniDB&, int64_t savedId) { return saveLinks(savedId); },
        [this, id] { m_links.askCarryOver(id); });
    switch (result.outcome) {
    case KeysSaveLogic::SaveOutcome::NameClash:
        KeyNameEd->setFocus();
        return false;
    case KeysSaveLogic::SaveOutcome::AccessRefused:
    case KeysSaveLogic::SaveOutcome::LockRefused:
    case KeysSaveLogic::SaveOutcome::NotCreated:
        return false;
    case KeysSaveLogic::SaveOutcome::LinksRefused:
        // The fields are written and the record stays locked by us: the edit goes on as an edit of that record,
        // so a second Save neither makes another record nor writes without the lock.
        CurrentKeyId = result.id;
        KeysEditMode = 1;
        return false;
    case KeysSaveLogic::SaveOutcome::Saved:
        break;
    }
    // Remembered after a new key, not after an edit or a new bunch. If the key has no cabinet or
    // several, the cabinet remembered before stays.
    if (id == 0 && input.recordClass == KeysLogic::KeyClass) {
        LastNewKeySystemId = input.system;
        if (singleCabinet != 0)
            LastNewKeyCabinetId = singleCabinet;
    }
    CurrentKeyId = result.id;
    // The page leaves the edit with its new id already set before all pages refresh, so that the
    // refresh meets a browsing page on the saved record.
    setBrowseState(input.recordClass);
    FrameMotherUnit::refreshAllPages(this);
    // Checks the stock as it was written, not the text in the fields, since a rejected total entry
    // was replaced by the stored one.
    const QString notice = KeysSaveLogic::cabinetCountNotice(result.id, QString::fromUtf8(result.stock.count),
                                                             QString::fromUtf8(result.stock.total));
    if (!notice.isEmpty())
        MsgDlgUnit::showInfo(notice);
    if (UnitMorvek100Win::isStoreReadOnly())
        return true;
    ListingFrame->listBox()->setFocus();
    return true;
}

void TFrameKeys::KeyKillBtnClick()
{
    if (FrameMotherUnit::checkOpenEdits())
        return;
    const int64_t id = CurrentKeyId;
    if (id == 0) {
        clearRecord();
        return;
    }
    // Done before the checks below, so that a deletion or a new link made elsewhere in the
    // meantime is noticed.
    FrameMotherUnit::reloadDBIfChanged();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return;
    if (!db->isActive(id)) {
        MsgDlgUnit::showInfo(FrameKeysUnit::getText(4));
        clearRecord();
        return;
    }
    if (UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanEditKeys, id, false))
        return;
    // Asked before the confirmation, so the user is not made to confirm a deletion that cannot go
    // ahead.
    switch (KeysSaveLogic::deleteRefusal(*db, id)) {
    case 76:
        MsgDlgUnit::showError(UnitMorvek100::getText(76));
        return;
    case 5:
        MsgDlgUnit::showError(FrameKeysUnit::getText(5));
        FrameMotherUnit::refreshAllPages(this);
        return;
    case 17:
        MsgDlgUnit::showError(FrameKeysUnit::getText(17));
        return;
    default:
        break;
    }
    const QString name = QString::fromUtf8(db->getCachedName(id));
    if (MsgDlgUnit::askYesNo(FrameKeysUnit::getText(6).replace(QStringLiteral("%1"), name)) != platform::drYes)
        return;
    switch (KeysSaveLogic::deleteKey(*db, id)) {
    case KeysSaveLogic::DeleteOutcome::AccessRefused:
        UnitMorvek100Win::showFileBlockedMessage();
        return;
    case KeysSaveLogic::DeleteOutcome::StockKept:
        MsgDlgUnit::showError(UnitMorvek100::getText(77));
        return;
    case KeysSaveLogic::DeleteOutcome::Deleted:
        clearRecord();
        break;
    // LockRefused and NotDeleted end up here: the record stays on the page and the refresh below
    // shows its current state.
    default:
        break;
    }
    FrameMotherUnit::refreshAllPages(this);
}

void TFrameKeys::ReactivateEntry1Click()
{
    const int64_t id = CurrentKeyId;
    if (id == 0) {
        clearRecord();
        return;
    }
    TMiniDB* db = UnitMorvek100::openMainDB();
    // Goes on only for a record that is not active, so a call on an active key changes nothing.
    if (!db || db->isActive(id) || UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanEditKeys, id, false))
        return;
    if (KeysSaveLogic::reactivateKey(*db, id))
        FrameMotherUnit::refreshAllPages(this);
}

bool TFrameKeys::canDuplicate()
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    return CurrentKeyId != 0 && db && db->getClass(CurrentKeyId) != KeysLogic::BunchClass;
}

// Copies the shown record and opens the copy for editing. Returns the copy's id, or 0 if the page
// is not browsing, the right is missing, the record is a bunch or the store made no copy.
int64_t TFrameKeys::duplicateRecord()
{
    if (KeysEditMode != 0 || !canEditCurrent() || !canDuplicate())
        return 0;
    TMiniDB* db = UnitMorvek100::openMainDB();
    bool told = false;
    const int64_t copy = db ? db->duplicateRecord(CurrentKeyId, true, false, UserCanEditKeys, &told) : 0;
    if (copy == 0) {
        // The store said why where it knew (the right, the lock, the save); the page stays on the record.
        if (!told)
            MsgDlgUnit::showError(UnitMorvek100::getText(113));
        return 0;
    }
    // The page moves to the copy first, because the refresh and startEdit both work on the current
    // record.
    CurrentKeyId = copy;
    FrameMotherUnit::refreshAllPages(this);
    startEdit();
    return copy;
}

void TFrameKeys::InventurPopupMenuPopup()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    // The count is taken inside an edit of the key.
    Inventur1->setEnabled(CurrentKeyId != 0 && db && db->getClass(CurrentKeyId) == KeysLogic::KeyClass &&
                          (KeysEditMode == 1 || FrameMotherUnit::offersRight(UserCanEditKeys, CurrentKeyId)));
}

void TFrameKeys::Inventur1Click()
{
    if (CurrentKeyId == 0)
        return;
    // The count is taken under the key's record lock: a browsing page takes it for the count and gives it back.
    const bool startedHere = KeysEditMode == 0;
    if (startedHere && !startEdit())
        return;
    // Mode 1 is asked for again because a page entering a new record is in mode 2, starts no edit
    // here and must not count. After a count the field takes the figure from the store.
    if (KeysEditMode == 1 && shell::toolServices().showStocktaking(window(), CurrentKeyId))
        if (TMiniDB* db = UnitMorvek100::mainDB())
            KeyInventoryEd->setText(QString::fromUtf8(db->peekValue(CurrentKeyId, "cnt")));
    // Ends only an edit that was begun for the count; one the user had already opened goes on with
    // its entries.
    if (startedHere)
        KeyCancelBtnClick();
}

void TFrameKeys::createAsDoor1Click()
{
    if (CurrentKeyId == 0)
        return;
    // The new door links the key: the right to make a door, and to change that key.
    TItemList linkedKey;
    linkedKey.add(CurrentKeyId);
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    if (auth.isDeniedFor(UserCanEditDoors, 0, false) || auth.isDeniedToChangeEach(linkedKey))
        return;
    // The trim removes the joining space when the second name is empty. Unlike displayName, this
    // sets no brackets: "Main" and "B" give "Main B".
    const QString name = (KeyNameEd->text() + QLatin1Char(' ') + KeyName2Ed->text()).trimmed();
    int64_t system = ListingFrameUnit::comboId(KeyKeysystemCombo);
    // A key without a system hands the door OwnSystemObject, so the door is not started with 0.
    if (system == 0)
        system = UnitMorvek100Win::OwnSystemObject;
    // The order matters: the doors page is ensured, then shown, and only then fetched. If it
    // cannot be had as a DoorsPage, the cast gives null and no door is started.
    if (UnitMorvek100Win::OnEnsurePage)
        UnitMorvek100Win::OnEnsurePage(shell::pgDoors);
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgDoors, true);
    if (auto* doors = dynamic_cast<shell::DoorsPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgDoors)))
        doors->newDoorForKey(name, system, CurrentKeyId);
}
