/*
 * Fills a table with the keys and key bunches one person holds, either from the holder entries in
 * the store or from finished transfers. fillForPerson and fillFromTransfers clear the table, set
 * person and naming, add the header row when asked and leave the cells to addPossessionRow. That
 * method reads the naming from the table, so it has to be set first. When filled from the store, a
 * holder entry is moved out of its owner list and stays with its row as the linked object.
 */
#include "printing/ItemTableOfAPersonUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

namespace {

using namespace ItemTableOfAPersonUnit;

QString displayDate(const QString& iso)
{
    QString text;
    if (!iso.isEmpty())
        ParamsUnit::isoToDisplayDate(text, iso);
    return text;
}

// Day 0 stands for no date and gives an empty text, which displayDate passes on as empty.
QString isoDate(YmdDate ymd)
{
    QString text;
    if (ymd != 0)
        ParamsUnit::ymdToIsoText(text, ymd);
    return text;
}

// The cabinets the logged-in user may list when the user's cabinet restriction applies; null when it does not.
std::unique_ptr<TItemList> restrictedCabinets(TMiniDB& db, bool allCabinets)
{
    const int64_t user = RunStateUnit::runState().LoggedUserId;
    // The restriction is lifted when the caller lists all cabinets, when there is no logged-in
    // user (id 0) or when the user's record has no saco value.
    if (allCabinets || user == 0 || db.peekValue(user, "saco").isEmpty())
        return nullptr;
    // A user linked to no cabinet gets an empty list here, not null. The callers test the pointer
    // first, so an empty list rejects all cabinets while null lets them pass.
    auto cabinets = std::make_unique<TItemList>();
    db.getLinks(user, RecordClass::Cabinet, *cabinets);
    return cabinets;
}

bool lockingSystemHidden(TMiniDB& db, int64_t item)
{
    const TItemList& hidden = UserAuthUnit::CurrentUserAuth().hiddenLockingSystems;
    return !hidden.isEmpty() && hidden.contains(db.getIntValue(item, QByteArrayLiteral("ks")));
}

} // namespace

namespace ItemTableOfAPersonUnit {

// The list "1000001;1000004" gives 0x40000001 and 0x40000004; taking the bit off leaves 1 and 4,
// the key and quantity columns. Duplicates stay, and a number with the bit but no known column
// passes too: it gets an empty caption and an empty cell.
QList<int32_t> parseColumnCodes(const QString& text)
{
    QList<int32_t> codes;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int32_t value = MsgDlgUnit::base32ToInt(item.trimmed().toLatin1());
        if (value > 0 && (value & CodeBit) != 0)
            codes.append(value & ~CodeBit);
    }
    return codes;
}

QString columnCodeText(int32_t code)
{
    return QString::fromLatin1(MsgDlgUnit::intToBase32(code | CodeBit, false));
}

QString columnHeader(int32_t code)
{
    using namespace UnitMorvek100;
    switch (code) {
    case icKey:
        return getKeyCaption().text;
    case icCopyId:
        return getText(94);
    case icLockingSystem:
        return getText(1);
    case icQuantity:
        return getText(6);
    case icIssuedOn:
        return getIssuedOnCaption().text;
    case icDeadline:
        return getText(109);
    case icCabinet:
        return getCabinetCaption().text;
    case icHook:
        return getText(99);
    case icLocking:
        return getText(120);
    case icDocument:
        return LngUnit::translateGerman("Beleg");
    case icRemark:
        return getText(10);
    case icDoor:
        return getDoorCaption().text;
    case icArea:
        return LngUnit::translateGerman("Bereich");
    case icBuilding:
        return getBuildingCaption().text;
    case icRoomNumber:
        return LngUnit::translateGerman("Raum-Nr.");
    case icRoom:
        return LngUnit::translateGerman("Raum");
    case icConfirmed:
        return LngUnit::translateGerman("bestätigt");
    case icReturnDate:
        return LngUnit::translateGerman("Rückgabe");
    default:
        return {};
    }
}

} // namespace ItemTableOfAPersonUnit

// No filter by cabinet, locking system or naming applies here, unlike in fillForPerson.
void TItemTableOfAPerson::loadPossessions(int64_t person)
{
    clear(false);
    firstDataRow = 0;
    personId = person;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || person == 0)
        return;
    const std::unique_ptr<TItemList> items = UnitMorvek100::getKeysAndBunches(person);
    for (int32_t i = 0; items && i < items->count(); ++i) {
        std::unique_ptr<TOwnersInfoList> owners = HolderUnit::loadOwnerList(items->get(i), person, true);
        // extractEntry takes the entry out of the list, so the next one moves up to position 0 and
        // the falling count ends the loop. The row keeps the entry after owners is gone.
        while (owners && owners->count() > 0) {
            TOwnerInfo* entry = owners->at(0);
            owners->extractEntry(entry);
            getRow(count())->setLinkedObject(entry);
        }
    }
}

void TItemTableOfAPerson::addHeaderRow(const QList<int32_t>& columns)
{
    TTableRow* row = getRow(count());
    row->kind = rkHeader;
    for (int32_t code : columns)
        row->addCell()->text = ItemTableOfAPersonUnit::columnHeader(code);
    // Taken after the row was added, so it is 1 for a table that was empty before, as both fills
    // leave it by clearing first.
    firstDataRow = count();
}

// Picks each column's text from the possession, the key's record or the place found for the key.
// For a key under its bunch, keyId is the key while the possession is the bunch's, so the issue
// date repeats on the keys' rows.
void TItemTableOfAPerson::addPossessionRow(TTableRow* row, const QList<int32_t>& columns, int64_t keyId, int64_t person,
                                           const TOwnerInfo& possession, bool bunchContent, const QString& returnDate)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!row || !db)
        return;
    // The door and building standing for the key are looked up once per row, and only when asked for.
    bool placeKnown = false;
    int64_t door = 0;
    int64_t building = 0;
    auto findPlace = [&]() {
        if (placeKnown)
            return;
        // Set before the lookup, so a key without a door or building is not searched for again by
        // the next of the four place columns. The person's first linked building is the context of
        // the search; without a person it is 0.
        placeKnown = true;
        const int64_t context = person != 0 ? db->getFirstLink(person, RecordClass::Building) : 0;
        UnitMorvek100::findRelatedInBuilding(keyId, context, door, building, naming);
    };
    auto nameOf = [this, db](int64_t id) {
        return id != 0 && UnitMorvek100::isNamedIn(naming, id) ? db->getValueW(id, QByteArrayLiteral("n")) : QString();
    };
    for (int32_t code : columns) {
        QString text;
        switch (code) {
        case icKey:
            if (bunchContent)
                row->addCell()->text = QStringLiteral(" > ");
            text = QString::fromUtf8(db->getCachedName(keyId));
            break;
        case icCopyId:
            text = possession.copyId;
            break;
        case icLockingSystem:
            text = UnitMorvek100::getRecordLockingSystemName(keyId);
            break;
        case icQuantity:
            text = possession.quantity;
            break;
        case icIssuedOn:
            text = displayDate(possession.date);
            break;
        case icDeadline:
            text = displayDate(possession.deadline);
            break;
        case icCabinet:
            text = nameOf(possession.cabinetId);
            break;
        case icHook:
            // The hook belongs to the pair of key and cabinet, so without a cabinet there is
            // nothing to look up.
            if (possession.cabinetId != 0)
                text = UnitMorvek100::getCabinetPosition(keyId, possession.cabinetId);
            break;
        case icLocking:
            text = db->getValueW(keyId, QByteArrayLiteral("k603"));
            break;
        case icDocument:
            text = possession.documentNumber;
            break;
        case icRemark:
            text = possession.remark;
            break;
        case icDoor:
            findPlace();
            text = nameOf(door);
            break;
        case icArea:
            text = db->getValueW(keyId, QByteArrayLiteral("area"));
            break;
        case icBuilding:
            findPlace();
            text = nameOf(building);
            break;
        case icRoomNumber:
            findPlace();
            if (door != 0)
                text = db->getValueW(door, QByteArrayLiteral("romn"));
            break;
        case icRoom:
            findPlace();
            if (door != 0)
                text = db->getValueW(door, QByteArrayLiteral("rom"));
            break;
        // Handed in ready for display; fillForPerson passes an empty text, which leaves this
        // column blank.
        case icReturnDate:
            text = returnDate;
            break;
        default:
            break;
        }
        row->addCell()->text = text;
    }
}

// Works on three levels: the person's items, the holder entries of each item, and the keys of a
// bunch under each entry. Person 0 with a header gives the header row alone; without one the table
// stays empty.
void TItemTableOfAPerson::fillForPerson(int64_t person, const QString& columnsText, bool withHeader,
                                        bool listBunchContent, bool includeLost, bool allCabinets, TNaming naming)
{
    clear(false);
    firstDataRow = 0;
    personId = person;
    this->naming = naming;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || (person == 0 && !withHeader))
        return;
    const QList<int32_t> columns = ItemTableOfAPersonUnit::parseColumnCodes(columnsText);
    if (withHeader)
        addHeaderRow(columns);
    if (person == 0)
        return;
    const std::unique_ptr<TItemList> cabinets = restrictedCabinets(*db, allCabinets);
    const std::unique_ptr<TItemList> items = UnitMorvek100::getKeysAndBunches(person);
    for (int32_t i = 0; items && i < items->count(); ++i) {
        const int64_t item = items->get(i);
        if (lockingSystemHidden(*db, item) || !UnitMorvek100::isNamedIn(naming, item))
            continue;
        std::unique_ptr<TOwnersInfoList> owners = HolderUnit::loadOwnerList(item, person, true);
        if (!owners || owners->count() == 0)
            continue;
        TItemList itemCabinets;
        db->getLinks(item, RecordClass::Cabinet, itemCabinets);
        TItemList bunchKeys;
        if (listBunchContent && db->getClass(item) == RecordClass::Bunch) {
            db->getLinks(item, RecordClass::Key, bunchKeys);
            // Keys the naming leaves out are removed once here, before the entries below repeat
            // the list.
            bunchKeys.removeIf([naming](int64_t k) { return !UnitMorvek100::isNamedIn(naming, k); });
        }
        // The index moves on only for skipped entries, since an extracted one lets the next slip
        // into its place. With a lost entry A before B and C, and lost ones not wanted, e goes
        // from 0 to 1, B and then C are taken at position 1, and the loop ends with A left in the
        // list.
        for (int32_t e = 0; e < owners->count();) {
            TOwnerInfo* entry = owners->at(e);
            if (entry->ownerType == UnitMorvek100::owLost && !includeLost) {
                ++e;
                continue;
            }
            // An entry without a cabinet takes the item's when there is exactly one. This has to
            // come before the restriction below, which would otherwise judge the entry by cabinet
            // id 0.
            if (entry->cabinetId == 0 && itemCabinets.count() == 1)
                entry->cabinetId = itemCabinets.get(0);
            if (cabinets && !cabinets->contains(entry->cabinetId)) {
                ++e;
                continue;
            }
            owners->extractEntry(entry);
            TTableRow* row = getRow(count());
            row->setLinkedObject(entry);
            addPossessionRow(row, columns, item, person, *entry, false, QString());
            // The keys' rows get no linked object here; the entry hangs on the bunch's row.
            for (int32_t k = 0; k < bunchKeys.count(); ++k)
                addPossessionRow(getRow(count()), columns, bunchKeys.get(k), person, *entry, true, QString());
        }
    }
}

// Uses a fixed set of columns and turns each transfer into a temporary possession, so the rows get
// no linked object. Unlike fillForPerson it goes on when the person is 0 and a header is wanted:
// the transfers are listed below it.
void TItemTableOfAPerson::fillFromTransfers(const TDoneTransfersList* transfers, bool withHeader, bool listBunchContent,
                                            bool allCabinets)
{
    clear(false);
    firstDataRow = 0;
    personId = 0;
    naming = TNaming::Document;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!transfers || !db)
        return;
    personId = transfers->personId;
    if (personId == 0 && !withHeader)
        return;
    using namespace ItemTableOfAPersonUnit;
    const QList<int32_t> columns{icKey, icCopyId, icLockingSystem, icQuantity, icIssuedOn, icReturnDate};
    if (withHeader)
        addHeaderRow(columns);
    const std::unique_ptr<TItemList> cabinets = restrictedCabinets(*db, allCabinets);
    for (int32_t i = 0; i < transfers->count(); ++i) {
        const TDoneTransfer* t = transfers->at(i);
        if (!t || t->itemId == 0 || (cabinets && !cabinets->contains(t->cabinetId)))
            continue;
        TOwnerInfo possession;
        possession.itemId = t->itemId;
        possession.copyId = t->copyId;
        possession.quantity = QString::number(t->count);
        possession.date = isoDate(t->date);
        possession.cabinetId = t->cabinetId;
        // addPossessionRow converts the possession's date for display but takes the return date as
        // it is, so that one is converted here.
        const QString returnDate = displayDate(isoDate(t->returnDate));
        addPossessionRow(getRow(count()), columns, t->itemId, personId, possession, false, returnDate);
        if (!listBunchContent || db->getClass(t->itemId) != RecordClass::Bunch)
            continue;
        TItemList bunchKeys;
        db->getLinks(t->itemId, RecordClass::Key, bunchKeys);
        // Copy id and count describe the bunch as a whole, so its keys' rows leave them blank;
        // issue and return dates still repeat.
        possession.copyId.clear();
        possession.quantity.clear();
        for (int32_t k = 0; k < bunchKeys.count(); ++k)
            addPossessionRow(getRow(count()), columns, bunchKeys.get(k), personId, possession, true, returnDate);
    }
}
