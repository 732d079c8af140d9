// Done transfers: what a receipt or handover protocol prints, and the PDF links stored afterwards.

#include "foundation/GuidUnit.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PrintedDocument.h"
#include "store/TransferInternal.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

using UnitMorvek100::openMainDB;
using namespace TransferInternal;

// ---------------------------------------------------------------- TDoneTransfer

std::unique_ptr<TOwnerInfo> TDoneTransfer::takeOwnerEntry(int64_t holderFilter) const
{
    // Works on a freshly loaded private list, so taking an entry out of it does not change the
    // stored record. Null is returned when the load fails, when the GUID is not found, or when the
    // transfer has no line GUID.
    TOwnersInfoList list;
    if (!list.loadFromItem(itemId, holderFilter, true))
        return nullptr;
    TOwnerInfo* entry = list.findByGuid(GuidUnit::guidToText(lineGuid));
    if (!entry || lineGuid.isNull())
        return nullptr;
    // The entry has to leave the list before the unique_ptr adopts it; otherwise the list,
    // destroyed on return, and the caller would both lay claim to the same object.
    list.extractEntry(entry);
    return std::unique_ptr<TOwnerInfo>(entry);
}

// ---------------------------------------------------------------- TDoneTransfersList

TDoneTransfer* TDoneTransfersList::addTransfer(int64_t itemId, const QUuid& lineGuid, const QString& previousLineGuid)
{
    // One of the two references is enough. Bookings without either get in only through addBooking,
    // which checks nothing but the item id.
    if (lineGuid.isNull() && previousLineGuid.isEmpty())
        return nullptr;
    return addBooking(itemId, lineGuid, previousLineGuid);
}

TDoneTransfer* TDoneTransfersList::addBooking(int64_t itemId, const QUuid& lineGuid, const QString& previousLineGuid)
{
    if (itemId == 0)
        return nullptr;
    auto* transfer = new TDoneTransfer;
    transfer->itemId = itemId;
    transfer->lineGuid = lineGuid;
    transfer->previousLineGuid = previousLineGuid;
    add(transfer);
    return transfer;
}

TDoneTransfer* TDoneTransfersList::addFromOrder(const TTransferOrder& order)
{
    // Kept also when it names no holder entry (a holding without GUID taken back whole): callers read the list as
    // what was booked, and such a booking dropped would stay in the basket and out of the run's returns.
    TDoneTransfer* t = addBooking(order.itemId, GuidUnit::textToGuid(order.lineGuid), order.previousLineGuid);
    // Null here means the order had item id 0 and nothing was added to the list.
    if (!t)
        return nullptr;
    t->referenceNumber = order.referenceNumber;
    t->copyId = order.copyId;
    t->cabinetId = order.cabinetId;
    t->count = order.count;
    t->deadline = order.deadline;
    t->documentNumber = order.documentNumber;
    t->remark = order.remark;
    // For a return the order's own date is the day of return, and the start of the holding comes
    // from entryDate. A holding begun on 3 March and given back on 10 March gets date 3 March and
    // returnDate 10 March; for the other kinds the order's date is itself the start.
    if (order.kind == tmReturn) {
        t->date = ParamsUnit::parseDateText(order.entryDate, true, false);
        t->returnDate = order.date;
    } else {
        t->date = order.date;
    }
    return t;
}

void TDoneTransfersList::addCopiesOf(const TDoneTransfersList& other)
{
    for (int32_t i = 0; i < other.count(); ++i) {
        const TDoneTransfer* source = other.at(i);
        // Only item, copy, cabinet and count are carried over. The copies name no holder entry, so
        // linkPdf passes over them.
        if (!source || source->itemId == 0)
            continue;
        auto* t = new TDoneTransfer;
        t->itemId = source->itemId;
        t->copyId = source->copyId;
        t->cabinetId = source->cabinetId;
        t->count = source->count;
        add(t);
    }
}

void TDoneTransfersList::collectItemIds(TItemList& ids) const
{
    // Ids already in the list are kept and not added again: transfers of items 5, 5 and 8 add 5
    // and 8 once each.
    for (int32_t i = 0; i < count(); ++i)
        if (at(i) && !ids.contains(at(i)->itemId))
            ids.add(at(i)->itemId);
}

void TDoneTransfersList::collectReferenceNumbers(TIntegerList& numbers) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i))
            numbers.add(at(i)->referenceNumber);
}

void TDoneTransfersList::linkPdf(const QString& documentNumber, YmdDate pdfDate, const QUuid& pdfGuid, int32_t kind)
{
    // A document number or a PDF GUID alone is enough to go on; each is applied separately further
    // down.
    if (documentNumber.isEmpty() && pdfGuid.isNull())
        return;
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    const QByteArray dateText = isoDate(pdfDate).toUtf8();
    const QString pdfGuidText = GuidUnit::guidToText(pdfGuid);
    const QByteArray number = documentNumber.toUtf8();
    // The receipt of bookings judged when they were made.
    TWriteAccess access(*db, ProgramOwnWrite);
    if (!access.granted()) {
        UnitMorvek100Win::showFileBlockedMessage();
        return;
    }
    const TItemsLock* locks = db->itemLocks();
    // With no store lock outstanding, the records in memory may be older than the file, so they
    // are read anew before entries are changed. Inside an outer store lock the reload is left out.
    if (!locks || locks->storeLockDepth() == 0)
        db->reloadDB();
    {
        // The inner block ends the update bracket before the write access is released below. The
        // history logs are held once around the whole loop instead of separately for each entry.
        TUpdateBracket bracket(*db);
        TLogFilesList& logs = HistoryUnit::historyLogs();
        logs.hold();
        for (int32_t i = 0; i < count(); ++i) {
            const TDoneTransfer* t = at(i);
            // A booking that names no holder entry has none to carry the document.
            if (!t || (t->lineGuid.isNull() && t->previousLineGuid.isEmpty()))
                continue;
            TOwnersInfoList list;
            if (!list.loadAll(t->itemId))
                continue;
            const QString lineGuidText = GuidUnit::guidToText(t->lineGuid);
            // A booking with only a previous line GUID has nothing to look up and goes straight to
            // the history branch below.
            TOwnerInfo* entry = lineGuidText.isEmpty() ? nullptr : list.findByGuid(lineGuidText);
            if (!entry) {
                // Returned or booked away meanwhile: the entry it started from still gets its document.
                HistoryUnit::logPdf(t->previousLineGuid.toUtf8(), pdfGuidText.toUtf8(), dateText, number, kind);
                continue;
            }
            HistoryUnit::logPdf(lineGuidText.toUtf8(), pdfGuidText.toUtf8(), dateText, number, kind);
            TRecordLocks itemLock;
            QByteArray holder;
            TItemList one;
            one.add(t->itemId);
            if (!itemLock.lock(*db, one, holder))
                continue;
            // An empty number leaves the stored one as it is, and the PDF date changes only
            // together with the PDF GUID. A call with number "12" and no PDF text therefore
            // touches documentNumber alone.
            if (!documentNumber.isEmpty())
                entry->documentNumber = documentNumber;
            if (!pdfGuidText.isEmpty()) {
                entry->pdfGuid = pdfGuidText;
                entry->pdfDate = QString::fromUtf8(dateText);
            }
            list.save(ProgramOwnWrite);
        }
        logs.release();
    }
    // Released explicitly so that the refresh runs without this write access still being held.
    access.release();
    TransferUnit::refreshAfterTransfer();
}

bool TDoneTransfersList::handleAction(int flag, TObject* object)
{
    const auto* order = dynamic_cast<const TPrintedDocument*>(object);
    // The cast also yields null for a null object or one of another type. True means the document
    // was recognised, not that a link was stored, since linkPdf reports no result.
    if (flag == 0 || !order)
        return false;
    linkPdf(order->printedDocumentNumber(), ParamsUnit::dateTimeToYmd(order->printedTime()), order->printedGuid(),
            order->printedKind());
    return true;
}

// ---------------------------------------------------------------- TransferUnit

namespace TransferUnit {

std::unique_ptr<TDoneTransfersList> doneTransfersOfPerson(int64_t personId, bool onlyWithoutPdf)
{
    // Person 0 gives null, while a database that cannot be opened gives an empty list carrying the
    // person id; callers have to allow for both.
    if (personId == 0)
        return nullptr;
    auto list = std::make_unique<TDoneTransfersList>();
    list->personId = personId;
    TMiniDB* db = openMainDB();
    if (!db)
        return list;
    // Both stay empty unless an entry without GUID turns up, so a plain listing takes no write
    // access.
    std::unique_ptr<TWriteAccess> access;
    std::unique_ptr<TUpdateBracket> bracket;
    const std::unique_ptr<TItemList> items = UnitMorvek100::getKeysAndBunches(personId);
    // The conditional yields a vector of its own, so the reload inside the loop cannot disturb the
    // iteration, and a null result simply means no items.
    for (int64_t item : items ? items->ids() : std::vector<int64_t>{}) {
        TOwnersInfoList owners;
        if (!owners.loadAll(item))
            continue;
        if (owners.hasEntryWithoutGuid()) {
            if (!access) {
                auto taken = std::make_unique<TWriteAccess>(*db, ProgramOwnWrite);
                // Without write access no GUID can be given, so the item is left out of the list.
                // Only a granted access is moved into the outer variable, so a non-null access
                // means later items can go on under it without another reload.
                if (!taken->granted()) {
                    UnitMorvek100Win::showFileBlockedMessage();
                    continue;
                }
                access = std::move(taken);
                db->reloadDB();
                bracket = std::make_unique<TUpdateBracket>(*db);
            }
            QString unused;
            HolderUnit::getEntryGuid(item, {}, unused);
            // The list was read before the reload and the GUID call, so it is loaded again to pick
            // up what they changed.
            owners.loadAll(item);
        }
        for (int32_t i = 0; i < owners.count(); ++i) {
            const TOwnerInfo* entry = owners.at(i);
            if (!entry || entry->holderId != personId || (onlyWithoutPdf && !entry->pdfGuid.isEmpty()))
                continue;
            // Null when the entry's text gives no valid GUID, as no previous line GUID is passed;
            // such an entry is skipped.
            TDoneTransfer* t = list->addTransfer(item, GuidUnit::textToGuid(entry->guid), {});
            if (!t)
                continue;
            // The holding as it stands, so the overview printed from this list shows its count and dates.
            t->copyId = entry->copyId;
            t->cabinetId = entry->cabinetId;
            t->count = entry->quantityCount();
            t->date = ParamsUnit::parseDateText(entry->date, true, false);
            t->deadline = ParamsUnit::parseDateText(entry->deadline, true, false);
            t->documentNumber = entry->documentNumber;
            t->remark = entry->remark;
        }
    }
    // The bracket has to end while the write access it works under is still held, hence this
    // order.
    bracket.reset();
    access.reset();
    return list;
}

} // namespace TransferUnit
