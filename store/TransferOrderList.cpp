// Batches of transfer orders: tests before a batch and its execution.

#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferInternal.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

using UnitMorvek100::openMainDB;
using namespace TransferInternal;

namespace {

constexpr int JoinedNamesMax = 5;

// Callers test the pointer alone for "nothing found". The list methods that need the store also
// answer null when it is not open, so null does not prove that the orders were checked.
std::unique_ptr<TItemList> noneWhenEmpty(std::unique_ptr<TItemList> list)
{
    if (list->isEmpty())
        return nullptr;
    return list;
}

// Null ids, the answer for an empty list, leave the text empty, so an empty text means there is
// nothing to tell.
void joinedNames(QString& text, const TItemList* ids)
{
    text.clear();
    TMiniDB* db = openMainDB();
    if (!db || !ids)
        return;
    QByteArray names;
    db->joinNames(names, *ids, JoinedNamesMax);
    text = QString::fromUtf8(names);
}

} // namespace

void TTransferOrderList::setAll(TransferModeType kind, const THolder& destination, YmdDate date,
                                const QString& dateTimeText)
{
    const bool toStorage =
        destination.kind == UnitMorvek100::owStandardStorage || destination.kind == UnitMorvek100::owAStorage;
    for (int32_t i = 0; i < count(); ++i) {
        TTransferOrder* order = at(i);
        if (!order)
            continue;
        order->kind = kind;
        order->destination = destination;
        // A storage destination is a different cabinet for each row: the id passed in is replaced
        // by the order's own cabinet. For other kinds all orders share the given destination.
        if (toStorage)
            order->destination.id = order->cabinetId;
        order->date = date;
        order->dateTimeText = dateTimeText;
    }
}

bool TTransferOrderList::validateTexts() const
{
    for (int32_t i = 0; i < count(); ++i) {
        const TTransferOrder* order = at(i);
        if (!order)
            continue;
        if (!UnitMorvek100Win::isValidRecordName(order->copyId, QStringLiteral("Kennung")) ||
            !UnitMorvek100Win::isValidRecordName(order->remark, QStringLiteral("Bemerkung")))
            return false;
    }
    return true;
}

// Books the orders in sequence inside one outer scope, whose bracket keeps the single bookings
// from being saved one by one. A failure stops the batch but keeps what came before: with orders 0
// and 1 booked and 2 failing, failedIndex is 2, bookedCount is 2 and the answer is false, although
// two bookings stand. True means that every order was booked and saved.
bool TTransferOrderList::executeAll(int32_t& failedIndex, TDoneTransfersList* done, TTransferBatchResult* result)
{
    failedIndex = -1;
    TTransferBatchResult local;
    TTransferBatchResult& r = result ? *result : local;
    r = TTransferBatchResult();
    TMiniDB* db = openMainDB();
    if (count() == 0 || !db)
        return false;
    // Every order's right first: a refusal must leave the whole batch unbooked.
    for (int32_t i = 0; i < count(); ++i) {
        // The check shows its own message for a cabinet the key does not hang in. Empty places are
        // passed over here and fail the batch in the booking loop instead.
        if (at(i) && TransferUnit::isTransferDenied(*at(i))) {
            failedIndex = r.failedIndex = i;
            return false;
        }
    }
    // All records are locked at once before the first booking. The scopes inside execute then find
    // them held by this workstation and leave them locked when they finish.
    TItemList lockIds;
    for (int32_t i = 0; i < count(); ++i)
        if (at(i))
            addLockIds(*at(i), lockIds);
    // One batch books one kind of handover (the basket's issue, return, loss ...), asked of each order above.
    TBookingScope scope(*db, lockIds, TransferUnit::rightForTransfer(at(0) ? at(0)->kind : 0));
    if (!scope.granted())
        return false;
    bool ok = true;
    // The caller's list may already hold entries of earlier batches; this mark limits the removal
    // after a failed save to those added here.
    const int32_t doneBefore = done ? done->count() : 0;
    for (int32_t i = 0; i < count(); ++i) {
        TTransferOrder* order = at(i);
        if (!order || !order->execute()) {
            failedIndex = r.failedIndex = i;
            ok = false;
            break;
        }
        ++r.bookedCount;
        if (done)
            done->addFromOrder(*order);
    }
    const bool saved = scope.finish();
    // Must follow finish: execute keeps silent about a changed holding while write access is held,
    // and the scope has just given it back. If a caller further out still holds access, the
    // telling is left to that caller.
    if (failedIndex >= 0 && at(failedIndex) && !db->hasWriteAccess())
        at(failedIndex)->tellHoldingChange();
    // When all orders were booked and only the save failed, failedIndex stays -1; the count of 0
    // is then what marks the failure in the result.
    if (!saved) {
        // The batch's save failed: none of its bookings stands.
        r.bookedCount = 0;
        // Each execute set its flag when its inner bracket closed, before the outer save was
        // known.
        for (int32_t i = 0; i < count(); ++i)
            if (at(i))
                at(i)->executed = false;
        while (done && done->count() > doneBefore)
            done->deleteAt(done->count() - 1);
        return false;
    }
    return ok;
}

// Each item is added once, in the order of first appearance, and existing entries of ids are kept.
void TTransferOrderList::collectItemIds(TItemList& ids) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i) && !ids.contains(at(i)->itemId))
            ids.add(at(i)->itemId);
}

// Adds up all rows of the item: rows of 2 and 3 pieces give 5.
int32_t TTransferOrderList::countForItem(int64_t itemId) const
{
    int32_t sum = 0;
    for (int32_t i = 0; i < count(); ++i)
        if (at(i) && at(i)->itemId == itemId)
            sum += at(i)->count;
    return sum;
}

std::unique_ptr<TItemList> TTransferOrderList::itemsShortOfStock() const
{
    auto list = std::make_unique<TItemList>();
    TMiniDB* db = openMainDB();
    if (!db)
        return nullptr;
    TItemList items;
    collectItemIds(items);
    for (int64_t item : items.ids()) {
        const QString cnt = db->getValueW(item, QByteArrayLiteral("cnt"));
        const QString total = db->getValueW(item, QByteArrayLiteral("total"));
        // With neither field stored the stock is not counted and cannot run short. Otherwise the
        // sum of all rows is compared: a stock of 4 covers rows of 2 and 3 one by one but not
        // their 5 together. An item that is not active is listed whatever its stock.
        const bool counted = !cnt.isEmpty() || !total.isEmpty();
        if (!db->isActive(item) || (counted && numberOf(cnt) < countForItem(item)))
            list->add(item);
    }
    return noneWhenEmpty(std::move(list));
}

std::unique_ptr<TItemList> TTransferOrderList::itemsWithoutCabinet() const
{
    auto list = std::make_unique<TItemList>();
    TMiniDB* db = openMainDB();
    if (!db)
        return nullptr;
    for (int32_t i = 0; i < count(); ++i) {
        const TTransferOrder* order = at(i);
        // A missing cabinet matters only where the key is linked to one; a key without any cabinet
        // link has none to choose and is not listed.
        if (order && order->cabinetId == 0 && !list->contains(order->itemId) &&
            db->countLinks(order->itemId, RecordClass::Cabinet) > 0)
            list->add(order->itemId);
    }
    return noneWhenEmpty(std::move(list));
}

// Judges the cabinet named in each row against the right of the given kind, not the order's own
// kind. Rows without a cabinet are skipped; execute tests more, such as the source and
// destination.
std::unique_ptr<TItemList> TTransferOrderList::cabinetsDenied(TransferModeType kind) const
{
    auto list = std::make_unique<TItemList>();
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    const TUserAuthIndex right = TransferUnit::rightForTransfer(kind);
    for (int32_t i = 0; i < count(); ++i) {
        const int64_t cabinet = at(i) ? at(i)->cabinetId : 0;
        if (cabinet != 0 && !list->contains(cabinet) && !auth.isAllowedFor(right, cabinet))
            list->add(cabinet);
    }
    return noneWhenEmpty(std::move(list));
}

void TTransferOrderList::itemsShortOfStockText(QString& text) const
{
    // The temporary list lives until the call ends, so the bare pointer stays valid inside
    // joinedNames.
    joinedNames(text, itemsShortOfStock().get());
}

void TTransferOrderList::itemsWithoutCabinetText(QString& text) const
{
    joinedNames(text, itemsWithoutCabinet().get());
}

void TTransferOrderList::cabinetsDeniedText(QString& text, TransferModeType kind) const
{
    text.clear();
    const std::unique_ptr<TItemList> cabinets = cabinetsDenied(kind);
    TMiniDB* db = openMainDB();
    if (!db || !cabinets)
        return;
    // Each cabinet with the keys that would be handed over from or into it: the user sees which rows to change.
    for (int32_t c = 0; c < cabinets->count(); ++c) {
        if (c > JoinedNamesMax) {
            text += QStringLiteral("\r...");
            return;
        }
        const int64_t cabinet = cabinets->get(c);
        // Gathers the keys of this cabinet's rows, each once even when several rows name it; the
        // line then reads "cabinet: key, key".
        TItemList keys;
        for (int32_t i = 0; i < count(); ++i)
            if (at(i) && at(i)->cabinetId == cabinet && !keys.contains(at(i)->itemId))
                keys.add(at(i)->itemId);
        QStringList names;
        for (int32_t k = 0; k < keys.count(); ++k)
            names << QString::fromUtf8(db->getCachedName(keys.get(k)));
        text += QLatin1Char('\r') + QString::fromUtf8(db->getCachedName(cabinet)) + QStringLiteral(": ") +
                names.join(QStringLiteral(", "));
    }
}

void TTransferOrderList::duplicateCopiesText(QString& text) const
{
    text.clear();
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    int lines = 0;
    for (int32_t i = 0; i < count(); ++i) {
        const TTransferOrder* order = at(i);
        // Rows without a copy id cannot clash, and only ids already known for the item are
        // reported; two rows of this batch sharing a new id are not compared with each other.
        if (!order || order->copyId.isEmpty() || !HolderUnit::hasCopyId(order->itemId, order->copyId))
            continue;
        // Tested before a line is added, so the dots appear only when a seventh match exists;
        // exactly six are shown without them.
        if (lines == 6) {
            text += QStringLiteral("\r...");
            return;
        }
        text += QLatin1Char('\r') + QString::fromUtf8(db->getCachedName(order->itemId)) + QStringLiteral("   ") +
                order->copyId;
        ++lines;
    }
}

int64_t TTransferOrderList::commonLinkedRecord(int64_t id) const
{
    TItemList items;
    collectItemIds(items);
    const int64_t common = UnitMorvek100::findCommonLinkedRecord(items, id);
    if (common != 0)
        return common;
    // Asked only when the first lookup answers 0, so a record found there takes precedence.
    return UnitMorvek100::findCommonLinkedRecordOfKeys(id, items);
}

// Compares ids alone, not the kinds of holder. 0 stands for no orders, an empty place, differing
// sources or a shared source without a record.
int64_t TTransferOrderList::commonSource() const
{
    if (count() == 0 || !at(0))
        return 0;
    const int64_t source = at(0)->source.id;
    for (int32_t i = 1; i < count(); ++i)
        if (!at(i) || at(i)->source.id != source)
            return 0;
    return source;
}
