// Transfer orders: booking one handover or a batch of them, and the helpers that return holdings.

#include "store/TransferUnit.h"

#include "foundation/BasicsUnit.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TransferInternal.h"
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <algorithm>

using UnitMorvek100::openMainDB;

namespace TransferInternal {

int32_t numberOf(const QString& text)
{
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString isoDate(YmdDate date)
{
    QString text;
    ParamsUnit::ymdToIsoText(text, date);
    return text;
}

YmdDate readIsoDate(const QString& text)
{
    return text.isEmpty() ? 0 : ParamsUnit::parseDateText(text.left(10), true, false);
}

TRecordLocks::~TRecordLocks()
{
    release();
}

bool TRecordLocks::lock(TMiniDB& db, const TItemList& ids, QByteArray& holder)
{
    m_db = &db;
    holder = QByteArrayLiteral("*");
    TItemsLock* locks = db.itemLocks();
    if (!locks)
        return false;
    // The lock file answers which of these were not held yet; only those are given back later, so an outer
    // batch keeps the locks it took.
    QList<QByteArray> items;
    for (int64_t id : ids.ids())
        if (id > 0)
            items.append(QByteArray::number(id));
    holder.clear();
    if (items.isEmpty())
        return true;
    locks->setDBAccess(holder, TItemsLock::Lock, &items);
    if (!holder.isEmpty())
        return false;
    m_taken = items;
    return true;
}

void TRecordLocks::release()
{
    if (!m_db || m_taken.isEmpty())
        return;
    if (TItemsLock* locks = m_db->itemLocks()) {
        QByteArray result;
        locks->setDBAccess(result, TItemsLock::Unlock, &m_taken);
    }
    m_taken.clear();
}

TBookingScope::TBookingScope(TMiniDB& db, const TItemList& lockIds, TUserAuthIndex right) : m_db(db)
{
    if (!db.beginWriteAccess(right, false, m_ticket)) {
        UnitMorvek100Win::showFileBlockedMessage();
        return;
    }
    db.reloadDB();
    QByteArray holder;
    if (!m_locks.lock(db, lockIds, holder)) {
        db.endWriteAccess(m_ticket);
        MiniDBUnit::showLockRefusal(holder, false);
        return;
    }
    m_granted = true;
    db.beginUpdate();
    HistoryUnit::historyLogs().hold();
}

TBookingScope::~TBookingScope()
{
    finish();
}

bool TBookingScope::finish()
{
    if (!m_granted)
        return false;
    m_granted = false;
    const bool saved = TransferUnit::closeBookingBracket(m_db);
    m_locks.release();
    m_db.endWriteAccess(m_ticket);
    return saved;
}

THeldBookings::THeldBookings(TMiniDB& db, TUserAuthIndex right) : m_db(db)
{
    if (!db.beginWriteAccess(right, false, m_ticket)) {
        UnitMorvek100Win::showFileBlockedMessage();
        return;
    }
    m_granted = true;
    db.reloadDB();
    db.beginUpdate();
    HistoryUnit::historyLogs().hold();
}

THeldBookings::~THeldBookings()
{
    finish();
}

bool THeldBookings::finish()
{
    if (!m_granted)
        return false;
    m_granted = false;
    const bool saved = TransferUnit::closeBookingBracket(m_db);
    m_db.endWriteAccess(m_ticket);
    return saved;
}

void addLockIds(const TTransferOrder& order, TItemList& ids)
{
    const auto add = [&](int64_t id) {
        if (id > 0 && !ids.contains(id))
            ids.add(id);
    };
    const auto isRecordHolder = [](int32_t kind) {
        return kind == UnitMorvek100::owStandardStorage || kind == UnitMorvek100::owAStorage ||
               kind == UnitMorvek100::owAPerson || kind == UnitMorvek100::owBunch;
    };
    add(order.itemId);
    if (isRecordHolder(order.destination.kind))
        add(order.destination.id);
    if (isRecordHolder(order.source.kind))
        add(order.source.id);
}

} // namespace TransferInternal

using namespace TransferInternal;

namespace {

bool isStorage(int32_t kind)
{
    return kind == UnitMorvek100::owStandardStorage || kind == UnitMorvek100::owAStorage;
}

bool isPersonOrBunch(int32_t kind)
{
    return kind == UnitMorvek100::owAPerson || kind == UnitMorvek100::owBunch;
}

} // namespace

// ---------------------------------------------------------------- TTransferOrder

bool TTransferOrder::execute()
{
    TMiniDB* db = openMainDB();
    if (!db || itemId <= 0)
        return false;
    if (kind == tmNone || kind < 0 || kind > tmNotDamaged) {
        UnitMorvek100Win::showInternalErrorMessage(kind == tmNone ? 2 : 3);
        return false;
    }
    if (TransferUnit::isTransferDenied(*this))
        return false;
    // Every write of the booking is made under the right it was judged by.
    const TUserAuthIndex right = TransferUnit::rightForTransfer(kind);
    TItemList lockIds;
    addLockIds(*this, lockIds);
    TBookingScope scope(*db, lockIds, right);
    if (!scope.granted())
        return false;
    // A booking is saved only together with its history line: a log that cannot take it refuses the booking
    // before anything is changed.
    const QString lineDate = dateTimeText.isEmpty() ? isoDate(date) : dateTimeText;
    if (!HistoryUnit::canWriteYear(lineDate.toUtf8().left(4)))
        return false;

    int32_t cnt = numberOf(db->getValueW(itemId, QByteArrayLiteral("cnt")));
    int32_t total = numberOf(db->getValueW(itemId, QByteArrayLiteral("total")));
    // A key whose stock is not counted (neither field stored) stays uncounted: writing its numbers would turn
    // an issue into a stock of -1 out of 0. Only an order brings counted pieces.
    const bool counted = kind == tmOrder || !db->getValue(itemId, QByteArrayLiteral("cnt")).isEmpty() ||
                         !db->getValue(itemId, QByteArrayLiteral("total")).isEmpty();
    const int32_t n = count * factor;
    const YmdDate startDate = readIsoDate(entryDate);
    int64_t countCabinet = 0; // the cabinet whose "ct" moves by n
    int64_t totalCabinet = 0; // the cabinet whose "tl" moves by n
    bool booked = true;
    switch (kind) {
    case tmOrder:
        cnt += n;
        total += n;
        countCabinet = totalCabinet = destination.id;
        break;
    case tmIssue:
        cnt += n;
        countCabinet = source.id;
        booked = HolderUnit::bookHolding(right, lineGuid, itemId, false, destination, -n, date, deadline, remark,
                                         documentNumber, copyId, protocolId, dateTimeText, cabinetId, {});
        break;
    case tmReturn:
        cnt += n;
        countCabinet = destination.id;
        booked =
            HolderUnit::bookHolding(right, lineGuid, itemId, true, source, -n, startDate, 0, {}, entryDocumentNumber,
                                    {}, protocolId, dateTimeText, 0, entryGuid, &holdingChange);
        break;
    case tmDamaged:
        cnt += n;
        countCabinet = totalCabinet = source.id;
        booked = HolderUnit::bookHolding(right, lineGuid, itemId, false, destination, -n, date, deadline, remark,
                                         documentNumber, copyId, protocolId, dateTimeText, cabinetId, {});
        break;
    case tmLost: {
        QString sourceGuid;
        booked = HolderUnit::bookHolding(right, sourceGuid, itemId, true, source, n, startDate, 0, {},
                                         entryDocumentNumber, {}, {}, {}, 0, entryGuid, &holdingChange) &&
                 HolderUnit::bookHolding(right, lineGuid, itemId, false, destination, -n, date, deadline, remark,
                                         documentNumber, copyId, protocolId, dateTimeText, 0, {});
        break;
    }
    case tmFound:
        cnt += n;
        countCabinet = destination.id;
        booked =
            HolderUnit::bookHolding(right, lineGuid, itemId, true, source, -n, startDate, 0, {}, entryDocumentNumber,
                                    {}, protocolId, dateTimeText, cabinetId, entryGuid, &holdingChange);
        break;
    case tmNotDamaged:
        cnt += n;
        countCabinet = totalCabinet = destination.id;
        booked =
            HolderUnit::bookHolding(right, lineGuid, itemId, true, source, -n, startDate, 0, {}, entryDocumentNumber,
                                    {}, protocolId, dateTimeText, 0, entryGuid, &holdingChange);
        break;
    default:
        break;
    }
    if (!booked) {
        scope.finish();
        // Inside a caller's write access the caller tells it once that access is given back.
        if (!db->hasWriteAccess())
            tellHoldingChange();
        return false;
    }
    if (counted) {
        db->setValue(itemId, QByteArrayLiteral("cnt"), QByteArray::number(cnt));
        db->setValue(itemId, QByteArrayLiteral("total"), QByteArray::number(total));
    }
    if (kind == tmIssue && !copyId.trimmed().isEmpty()) {
        UnitMorvek100::setEmbsEntry(itemId, copyId.trimmed(), {});
        UniquePiecesUnit::findOrCreatePiece(itemId, copyId, right);
    }
    if (countCabinet != 0)
        UnitMorvek100::addToCabinetCount(itemId, countCabinet, n);
    if (totalCabinet != 0)
        UnitMorvek100::addToCabinetTotal(itemId, totalCabinet, n);
    writeHistory();
    // Booked only once saved: a failed save answers failure and its history line is dropped.
    executed = scope.finish();
    return executed;
}

void TTransferOrder::tellHoldingChange()
{
    HolderUnit::showHoldingChange(holdingChange);
    holdingChange = HolderUnit::THoldingChange{};
}

void TTransferOrder::writeHistory()
{
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    const QString d = dateTimeText.isEmpty() ? isoDate(date) : dateTimeText;
    THistoryTransfer t;
    t.kind = kind;
    t.date = d.toUtf8();
    t.object = HistoryUnit::makeObjectText(RecordClass::Key, itemId, db->getName(itemId));
    // A key found again comes from the holder who lost it: the line names him as a return names its holder.
    if (isPersonOrBunch(source.kind) || (kind == tmFound && source.kind == UnitMorvek100::owLost && source.id != 0))
        t.source = HistoryUnit::objectTextOf(source.id);
    if (isPersonOrBunch(destination.kind))
        t.target = HistoryUnit::objectTextOf(destination.id);
    if (secondUserId != 0)
        t.user2 = HistoryUnit::makeObjectText(RecordClass::User, secondUserId, db->getName(secondUserId));
    t.count = count;
    t.stock = db->getValue(itemId, QByteArrayLiteral("cnt")) + '/' + db->getValue(itemId, QByteArrayLiteral("total"));
    t.marking = copyId.toUtf8();
    t.protocolId = protocolId.toUtf8();
    t.documentNumber = documentNumber.toUtf8();
    t.lineGuid = lineGuid.toUtf8();
    t.previousLineGuid = previousLineGuid.toUtf8();
    t.remark = remark.toUtf8();
    HistoryUnit::logTransfer(t);

    const YmdDate booked = ParamsUnit::parseDateText(d.left(10), true, false);
    if (booked == 0 || booked >= ParamsUnit::todayYmd())
        return;
    YmdDate& earliest = TransferUnit::backdatedEarliest();
    uint8_t& notice = TransferUnit::backdatedNotice();
    if (earliest != 0 && booked < earliest && notice == 0)
        notice = 1;
    if (earliest == 0 || booked < earliest)
        earliest = booked;
}

// ---------------------------------------------------------------- TTransferBatchResult

QString TTransferBatchResult::text(int32_t orderCount) const
{
    if (failedIndex < 0)
        return bookedCount == orderCount ? QStringLiteral("All %1 handovers were booked.").arg(orderCount)
                                         : QStringLiteral("No handover was booked.");
    QString text = QStringLiteral("Handover %1 of %2 could not be booked.").arg(failedIndex + 1).arg(orderCount);
    if (bookedCount > 0)
        text += QStringLiteral(" The %1 handovers before it stay booked; there is no undo.").arg(bookedCount);
    else
        text += QStringLiteral(" Nothing was booked.");
    return text;
}

// ---------------------------------------------------------------- TransferUnit

namespace TransferUnit {

namespace {
std::function<void()>& refreshHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

bool closeBookingBracket(TMiniDB& db)
{
    TLogFilesList& history = HistoryUnit::historyLogs();
    // Reserved before the save, the file takes the lines after it whatever is put in its place meanwhile; a place
    // refused now refuses the booking, as a history that cannot be read refuses it before anything changes.
    const bool outermost = db.updateDepth() == 1;
    bool saved = false;
    if (outermost && !HistoryUnit::isHistoryReadOnly() && !history.reserveHeld(HistoryUnit::bookingRefusal()))
        db.abandonUpdate();
    else
        saved = db.endUpdate();
    if (!saved)
        history.dropHeld();
    history.release();
    return saved;
}

YmdDate& backdatedEarliest()
{
    static YmdDate value = 0;
    return value;
}

uint8_t& backdatedNotice()
{
    static uint8_t value = 0;
    return value;
}

void setRefreshAfterTransfer(std::function<void()> refresh)
{
    refreshHook() = std::move(refresh);
}

void refreshAfterTransfer()
{
    if (refreshHook())
        refreshHook()();
}

TUserAuthIndex rightForTransfer(int kind)
{
    return kind == tmNotDamaged ? UserAuthUnit::rightOfTransferKind(tmReturn) : UserAuthUnit::rightOfTransferKind(kind);
}

int64_t proposedReturnCabinet(int64_t keyId, int64_t issuedFrom)
{
    TMiniDB* db = openMainDB();
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    const TUserAuthIndex right = UserAuthUnit::rightOfTransferKind(tmReturn);
    if (!db || keyId == 0 || issuedFrom == 0 || !auth.isDeniedForHandover(right, keyId, issuedFrom, true))
        return issuedFrom;
    // Proposed where the booking would then refuse it, the return sent a user limited to his own cabinet away.
    TItemList cabinets;
    db->getLinks(keyId, RecordClass::Cabinet, cabinets);
    std::vector<std::pair<QString, int64_t>> named;
    for (int64_t cabinet : cabinets.ids())
        if (cabinet != issuedFrom && db->isActive(cabinet) && !auth.isDeniedForHandover(right, keyId, cabinet, true))
            named.emplace_back(QString::fromUtf8(db->getCachedName(cabinet)), cabinet);
    if (named.empty())
        return issuedFrom;
    return std::min_element(named.begin(), named.end(), [](const auto& a, const auto& b) {
               return QString::localeAwareCompare(a.first, b.first) < 0;
           })->second;
}

namespace {
// The first cabinet an issue or a return names that its key does not hang in; 0 when there is none. The
// pieces are counted in the cabinet named and the cabinet rights judge it: another cabinet would part the
// key's stock from its cabinets' counts and let a user limited to one cabinet hand over the keys of any.
// A key that hangs in no active cabinet has no cabinet counts to part: its holdings may still name the cabinet
// they came from, and the handover page offers no other, so refusing would leave them with no way back.
int64_t foreignCabinet(const TTransferOrder& order)
{
    TMiniDB* db = openMainDB();
    if (!db || (order.kind != tmIssue && order.kind != tmReturn))
        return 0;
    TItemList linked;
    db->getLinks(order.itemId, RecordClass::Cabinet, linked);
    const std::vector<int64_t>& ids = linked.ids();
    if (std::none_of(ids.begin(), ids.end(), [db](int64_t id) { return db->isActive(id); }))
        return 0;
    for (const int64_t id : {order.cabinetId, isStorage(order.source.kind) ? order.source.id : int64_t(0),
                             isStorage(order.destination.kind) ? order.destination.id : int64_t(0)})
        if (id > 0 && db->classOfId(id) == RecordClass::Cabinet &&
            !db->isLinkedTo(order.itemId, RecordClass::Cabinet, id))
            return id;
    return 0;
}
} // namespace

bool isTransferDenied(const TTransferOrder& order)
{
    // Kinds that cannot be executed are reported by execute itself.
    if (order.kind <= tmNone || order.kind > tmNotDamaged)
        return false;
    if (const int64_t cabinet = foreignCabinet(order); cabinet != 0) {
        TMiniDB* db = openMainDB();
        UnitMorvek100Win::showNotInCabinetMessage(QString::fromUtf8(db->getCachedName(order.itemId)),
                                                  QString::fromUtf8(db->getCachedName(cabinet)));
        return true;
    }
    TItemList cabinets;
    const auto add = [&](int64_t id) {
        if (id > 0 && !cabinets.contains(id))
            cabinets.add(id);
    };
    add(order.cabinetId);
    if (isStorage(order.source.kind))
        add(order.source.id);
    if (isStorage(order.destination.kind))
        add(order.destination.id);
    return UserAuthUnit::CurrentUserAuth().isDeniedForItem(rightForTransfer(order.kind), order.itemId, cabinets, false);
}

namespace {

bool bookFromEntry(const TOwnerInfo& entry, const QString& remark, YmdDate date, TransferModeType kind)
{
    const int32_t quantity = numberOf(entry.quantity);
    if (entry.itemId == 0 || quantity == 0)
        return false;
    TMiniDB* db = openMainDB();
    TTransferOrder order;
    order.kind = kind;
    order.itemId = entry.itemId;
    order.count = quantity;
    order.maximumCount = quantity;
    order.entryDate = entry.date;
    order.entryDocumentNumber = entry.documentNumber;
    order.secondUserId = RunStateUnit::runState().LoggedUserId;
    order.source = THolder{entry.ownerType, entry.holderId};
    order.cabinetId = entry.cabinetId;
    order.factor = 1;
    order.deadline = 0;
    order.remark = remark;
    order.copyId = entry.copyId;
    order.destination = THolder{UnitMorvek100::owStandardStorage, entry.cabinetId};
    // A not-defect booking continues no history line of the entry, but takes its pieces from that entry alone.
    order.entryGuid = entry.guid;
    if (kind == tmReturn) {
        order.previousLineGuid = entry.guid;
        if (order.source.kind == UnitMorvek100::owUnknown)
            order.source.kind = db && db->classOfId(entry.holderId) == RecordClass::Bunch ? UnitMorvek100::owBunch
                                                                                          : UnitMorvek100::owAPerson;
    }
    if (date != 0) {
        order.date = date;
        order.dateTimeText = isoDate(date);
    } else {
        order.date = ParamsUnit::todayYmd();
        order.dateTimeText = BasicsUnit::toUnicode(LogFilesUnit::nowText());
    }
    return order.execute();
}

} // namespace

bool returnEntry(const TOwnerInfo& entry, const QString& remark, YmdDate date)
{
    return bookFromEntry(entry, remark, date, tmReturn);
}

bool bookNotDamaged(const TOwnerInfo& entry, const QString& remark)
{
    return bookFromEntry(entry, remark, 0, tmNotDamaged);
}

namespace {
// Runs the returns of one holder inside one held booking frame; nothing to do for id 0.
template <typename Returns> bool runHeldReturns(int64_t id, Returns returns)
{
    if (id == 0)
        return true;
    TMiniDB* db = openMainDB();
    if (!db)
        return false;
    THeldBookings held(*db, UserCanKeyReturn);
    if (!held.granted())
        return false;
    const bool all = returns();
    return held.finish() && all;
}
} // namespace

bool returnItemFromHolder(int64_t itemId, int64_t holderId, const QString& remark, YmdDate date)
{
    return runHeldReturns(itemId, [&] {
        bool all = true;
        const std::unique_ptr<TOwnersInfoList> entries = HolderUnit::loadOwnerList(itemId, holderId, true);
        for (int32_t i = 0; entries && i < entries->count(); ++i)
            if (const TOwnerInfo* entry = entries->at(i))
                all = returnEntry(*entry, remark, date) && all;
        return all;
    });
}

bool returnAllFromHolder(int64_t holderId, const QString& remark, YmdDate date)
{
    return runHeldReturns(holderId, [&] {
        bool all = true;
        const std::unique_ptr<TItemList> items = UnitMorvek100::getKeysAndBunches(holderId);
        for (int64_t item : items ? items->ids() : std::vector<int64_t>{})
            all = returnItemFromHolder(item, holderId, remark, date) && all;
        return all;
    });
}

bool parseDateTimeText(const QString& text, YmdDate& date, QString& dateTimeText)
{
    dateTimeText.clear();
    QString datePart = text;
    QString timePart;
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        datePart = text.left(blank);
        timePart = text.mid(blank + 1).trimmed();
    }
    date = ParamsUnit::parseDateText(datePart, true, false);
    if (date == 0)
        return false;
    if (timePart.isEmpty())
        return true;
    int hour = 0;
    int minute = 0;
    if (!ParamsUnit::parseTimeText(timePart, hour, minute))
        return false;
    dateTimeText =
        isoDate(date) + QChar(0x00A0) + ParamsUnit::twoDigits(hour) + QLatin1Char(':') + ParamsUnit::twoDigits(minute);
    return true;
}

} // namespace TransferUnit
