#include "store/HolderUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/GuidUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WorkerPool.h"
#include "platform/Descriptor.h"
#include "platform/MessagePump.h"
#include "platform/PinnedFolder.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Namesakes.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_map>

using namespace UnitMorvek100;

namespace {
const QByteArray OwnField = QByteArrayLiteral("own");
const QChar NoBreakSpace(0x00A0);
const QChar ReplaceMark(0x00FF);

bool isPersonOrBunch(int32_t kind)
{
    return kind == owAPerson || kind == owBunch;
}

int64_t positiveNumber(QStringView text)
{
    bool ok = false;
    const int64_t n = text.toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

QString isoDate(YmdDate ymd)
{
    QString text;
    ParamsUnit::ymdToIsoText(text, ymd);
    return text;
}

// ";" and "|" separate entries and items: inside a value they become "," and "/".
QString withoutSeparators(QString text)
{
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    text.replace(QLatin1Char('|'), QLatin1Char('/'));
    return text;
}

// An empty date item is no date at all; any other text that is no date reads as 0 (and so counts as due).
bool dateIsSet(const QString& text, YmdDate& ymd)
{
    if (BasicsUnit::trimBlanks(text).isEmpty())
        return false;
    ymd = ParamsUnit::parseDateText(text, true, false);
    return true;
}

// Each unreadable part is told once per run: the list keeps it (it is the user's data, written back as it
// stood), so every later reading of the item, each booking among them, would tell it again. A fault of the error
// file of a data folder is told once, not with each key.
struct TToldUnreadable
{
    QSet<QString> told;
    QHash<QString, FileCtrl2::TToldFaults> fileFaults; // by data folder
};

TToldUnreadable& toldUnreadable()
{
    static TToldUnreadable told;
    return told;
}

// A part is the user's data: the file and the box get it on one line.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return text;
}

// The holder a part names, where it can be read: the kind's letter and a number naming a record.
QString readableHolder(TMiniDB& db, const QString& part)
{
    if (part.isEmpty())
        return {};
    const int32_t kind = part.at(0).unicode() - 'A';
    qsizetype end = 1;
    while (end < part.size() && part.at(end).isDigit())
        ++end;
    bool ok = false;
    const int64_t id = part.mid(1, end - 1).toLongLong(&ok);
    if (kind < 0 || kind >= OwnerTypeCount || !ok || id <= 0 || db.classOfId(id) == 0)
        return {};
    QString text;
    HolderUnit::holderText(text, {kind, id}, true);
    return text;
}

// The error file is the user's to read beside the data: what other runs and workstations told stays, and the parts
// of this report are added to it in one write. It is reached beneath the data folder and taken only as a plain
// file, so a pipe planted under its name never holds the program up; a refusal is told once. True when written.
bool appendErrorLines(const QString& path, const QByteArray& lines, FileCtrl2::TToldFaults& told)
{
    static const QString Place = QStringLiteral("HolderUnit.parseText()");
    const int fd = platform::openAt(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        if (FileCtrl2::refuseLink(path, Place, &told))
            return false;
        TStatusMsgList::addEntry(StatusLog(), 3, rFileWriteErr, Place, QStringLiteral("(cannot write the error file)"),
                                 path);
        // A folder under the name is as foreign to the file as a link.
        const bool foreign = error == EISDIR || error == ELOOP;
        if (told.firstTime(foreign ? FileCtrl2::TToldFaults::Link : FileCtrl2::TToldFaults::Unwritable))
            MsgDlgUnit::showError(foreign ? FileCtrl2::placeRefusalText(path, false, true)
                                          : LngUnit::translateGerman("Die Datei kann nicht geschrieben werden.") +
                                                QLatin1Char('\r') + path);
        return false;
    }
    const bool written = platform::writeFully(fd, lines.constData(), lines.size());
    if (::close(fd) == 0 && written) {
        told.sound();
        return true;
    }
    TStatusMsgList::addEntry(StatusLog(), 3, rFileWriteErr, Place, QStringLiteral("(cannot write the error file)"), path);
    if (told.firstTime(FileCtrl2::TToldFaults::Unwritable))
        MsgDlgUnit::showError(LngUnit::translateGerman("Die Datei kann nicht geschrieben werden.") + QLatin1Char('\r') +
                              path);
    return false;
}

void reportUnreadable(int64_t item, const QStringList& parts)
{
    static const QString FileName = QStringLiteral("Error OwnerList.txt");
    TToldUnreadable& told = toldUnreadable();
    const QString& dataFolder = PgmSet().dataFolder;
    TMiniDB* db = openMainDB();
    const QString itemName = db ? oneLine(QString::fromUtf8(db->getCachedName(item))) : QString();
    const QString itemCaption =
        getClassCaption(db, db ? db->classOfId(item) : RecordClass::Key, false).text + QLatin1Char(' ') + itemName;
    QStringList newLines;
    for (const QString& part : parts) {
        const QString key = dataFolder + QLatin1Char('\n') + QString::number(item) + QLatin1Char('\n') + part;
        if (!told.told.contains(key)) {
            told.told.insert(key);
            newLines << itemCaption + QStringLiteral(": ") + oneLine(part);
        }
    }
    if (newLines.isEmpty())
        return;
    QString lines;
    QStringList holders;
    for (const QString& part : parts) {
        lines += part + QLatin1Char('\r');
        const QString holder = db ? oneLine(readableHolder(*db, part)) : QString();
        if (!holder.isEmpty() && !holders.contains(holder))
            holders << holder;
    }
    // The box names the file only where the parts now stand in it.
    QString path;
    if (!dataFolder.isEmpty()) {
        const QString name = QDir(dataFolder).filePath(FileName);
        if (appendErrorLines(name, (newLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                             told.fileFaults[dataFolder]))
            path = name;
    }
    QString prompt = QStringLiteral("Error in data line.") + QLatin1Char('\r') + itemCaption;
    for (const QString& holder : std::as_const(holders))
        prompt += QLatin1Char('\r') + getHolderCaption().text + QStringLiteral(": ") + holder;
    MsgDlgUnit::showTextToCopy(path.isEmpty() ? prompt : prompt + QLatin1Char('\r') + path, lines);
}

// Whether this workstation already holds the record's lock (then it stays held when a save is done).
bool holdsRecordLock(const TMiniDB& db, int64_t id)
{
    const TItemsLock* locks = db.itemLocks();
    if (!locks)
        return false;
    const QByteArray name = QByteArray::number(id);
    const QList<QByteArray> items = BasicsUnit::parseCommaTextBytes(locks->ownItems());
    return items.contains(name) || items.contains(QByteArrayLiteral("all"));
}

// Write access, the data file read afresh and the item's record lock for a scope. The lock is given back
// at the end unless this workstation held it before.
class TItemEdit
{
public:
    TItemEdit(TMiniDB& db, int64_t item, TUserAuthIndex right) : m_db(db), m_access(db, right), m_item(item)
    {
        if (!m_access.granted()) {
            UnitMorvek100Win::showFileBlockedMessage();
            return;
        }
        db.reloadDB();
        m_heldBefore = holdsRecordLock(db, item);
        if (!db.lockRecord(item, true, m_access.ticket(), false)) {
            m_access.forget(); // a refused lock ends the write access itself
            return;
        }
        m_locked = true;
    }
    ~TItemEdit() { finish(); }
    // Saves the edit and gives the lock back; false when the save failed (the change then does not stand).
    bool finish()
    {
        if (!m_locked)
            return false;
        m_locked = false;
        const bool saved = m_db.flushCacheAndSaveDB();
        if (!m_heldBefore)
            m_db.unlockRecord(m_item);
        return saved;
    }
    TItemEdit(const TItemEdit&) = delete;
    TItemEdit& operator=(const TItemEdit&) = delete;
    bool ok() const { return m_locked; }

private:
    TMiniDB& m_db;
    TWriteAccess m_access;
    int64_t m_item;
    bool m_heldBefore = false;
    bool m_locked = false;
};

void linkItemAndHolder(TMiniDB& db, int64_t item, int64_t holder)
{
    const int itemClass = db.classOfId(item);
    const int holderClass = db.classOfId(holder);
    if (itemClass == 0 || holderClass == 0)
        return;
    if (!db.isLinkedTo(item, holderClass, holder) || !db.isLinkedTo(holder, itemClass, item))
        db.link(item, holder, itemClass, holderClass);
}

} // namespace

// ---------------------------------------------------------------- TOwnerInfo

TOwnerInfo::~TOwnerInfo()
{
    if (ownerList)
        ownerList->extract(this);
}

int32_t TOwnerInfo::parseText(const QString& text, int64_t item, int64_t holderFilter, bool withLostAndDamaged)
{
    const qsizetype p = text.indexOf(QLatin1Char('='));
    if (p < 2)
        return 19;
    const QChar first = text.at(0);
    if (!withLostAndDamaged && (first == QLatin1Char('F') || first == QLatin1Char('G')))
        return 0;
    const int64_t holder = positiveNumber(text.mid(1, p - 1));
    if (holderFilter != 0 && holder != holderFilter)
        return 0;
    ownerType = first.unicode() - 'A';
    holderId = holder;
    entryKey = text.left(p);
    entryText = text;
    itemId = item;
    // The items are taken from the text as they stand, without a list of copies: holder lists of a large
    // organisation hold tens of thousands of entries.
    QStringView rest = QStringView(text).mid(p + 1);
    bool more = true;
    const auto nextView = [&]() -> QStringView {
        if (!more)
            return {};
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        const QStringView item = bar < 0 ? rest : rest.left(bar);
        more = bar >= 0;
        rest = more ? rest.mid(bar + 1) : QStringView();
        return item;
    };
    const auto next = [&]() -> QString {
        const QStringView item = nextView();
        return item.isEmpty() ? QString() : item.toString();
    };
    quantity = next();
    date = next();
    deadline = next();
    remark = next();
    documentNumber = next();
    copyId = next();
    protocolId = next();
    // The time from two places before its colon; the number and the time are read without a copy first, as
    // lists of thousands of entries are read at once.
    const QStringView timeItem = nextView();
    const qsizetype colon = timeItem.indexOf(QLatin1Char(':'));
    time = colon < 0 ? QString() : timeItem.mid(std::max<qsizetype>(0, colon - 2)).toString();
    cabinetId = positiveNumber(nextView());
    guid = next();
    pdfDate = next();
    // The last item runs to the end of the entry.
    pdfGuid = more ? rest.toString() : QString();
    action = 0;
    return 9;
}

void TOwnerInfo::getText(QString& text, bool createGuid, bool storeText)
{
    if (createGuid && guid.isEmpty()) {
        QUuid id;
        GuidUnit::newGuid(id);
        guid = GuidUnit::guidToText(id);
    }
    if (entryKey.isEmpty())
        entryKey = HolderUnit::entryKeyOf({ownerType, holderId});
    text = entryKey + QLatin1Char('=') +
           QStringList{quantity,   date,           deadline,
                       remark,     documentNumber, copyId,
                       protocolId, time,           QString::number(cabinetId),
                       guid,       pdfDate,        pdfGuid}
               .join(QLatin1Char('|'));
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('|'))
        --end;
    text.truncate(end);
    if (storeText)
        entryText = text;
}

std::unique_ptr<TOwnerInfo> TOwnerInfo::clone() const
{
    auto copy = std::make_unique<TOwnerInfo>();
    copy->itemId = itemId;
    copy->entryText = entryText;
    copy->entryKey = entryKey;
    copy->action = action;
    copy->ownerType = ownerType;
    copy->holderId = holderId;
    copy->cabinetId = cabinetId;
    copy->quantity = quantity;
    copy->date = date;
    copy->time = time;
    copy->deadline = deadline;
    copy->remark = remark;
    copy->documentNumber = documentNumber;
    copy->copyId = copyId;
    copy->protocolId = protocolId;
    copy->guid = guid;
    copy->pdfDate = pdfDate;
    copy->pdfGuid = pdfGuid;
    return copy;
}

int32_t TOwnerInfo::quantityCount() const
{
    bool ok = false;
    const int32_t n = quantity.trimmed().toInt(&ok);
    return ok ? n : 0;
}

namespace {

// The clerk a receipt names: who booked the handover, as its history line records him, so that a copy printed
// later by someone else still names him; the logged-in user where no line names one, as right after a booking
// that he made.
QString receiptUser(TMiniDB* db, const TObjectTextInfo& booked)
{
    if (booked.id == 0)
        return getNiceSetting();
    if (db && db->classOfId(booked.id) == RecordClass::User) {
        for (const QByteArray& field : {QByteArrayLiteral("nice"), QByteArrayLiteral("n")}) {
            const QString name = db->getValueW(booked.id, field);
            if (!name.isEmpty())
                return name;
        }
    }
    return QString::fromUtf8(booked.name);
}

} // namespace

namespace {

// The number of the receipt its handover printed. A later partial return or an overview prints under the same holder
// entry and gives the entry its own number: that number names another document and is never printed again on this
// one, which then gets a number of its own. An entry whose documents the history does not name keeps its number.
QString receiptNumberOf(const TOwnerInfo& entry, int kind, const QByteArray& bookedUtc)
{
    if (entry.guid.isEmpty())
        return entry.documentNumber;
    const TFoundPdfGuidsList documents = HistoryUnit::findPdfsOfLine(entry.guid);
    if (const TPdfGuidAndLineGuid* own = HistoryUnit::findPdfByKind(documents, kind, bookedUtc, false))
        if (!own->documentNumber.isEmpty())
            return QString::fromUtf8(own->documentNumber);
    const QByteArray held = entry.documentNumber.toUtf8();
    for (const TPdfGuidAndLineGuid* other : documents)
        if (!held.isEmpty() && other->documentNumber == held)
            return {};
    return entry.documentNumber;
}

} // namespace

bool TOwnerInfo::fillPlaceholders(const TOwnerInfo& entry, bool defaultDeadline, QStringList& values,
                                  TLargeRelatedItemsArray& idsByClass)
{
    TypesUnit::clearRelatedItems(idsByClass);
    TMiniDB* db = openMainDB();
    for (int64_t id : {entry.itemId, entry.holderId, entry.cabinetId}) {
        const int c = db && id > 0 ? db->classOfId(id) : 0;
        if (c > 0)
            idsByClass[static_cast<size_t>(c)] = id;
    }
    auto set = [&](const char* name, const QString& value) {
        BasicsUnit::setNameValue(values, QString::fromLatin1(name), value);
    };
    const int kind = entry.action != 0 ? entry.action : mapTransferKindCode(entry.ownerType);
    // A receipt printed again is the same document as the first: a later partial return has lowered the holding's
    // quantity, a rename changed a name, but the paper shows what the handover booked.
    const THistoryBooking booked =
        entry.guid.isEmpty() ? THistoryBooking{} : HistoryUnit::bookedHandoverOf(entry.guid, kind, entry.date);
    QString date = entry.date;
    QString time = entry.time;
    QString quantity = entry.quantity;
    QString copyId = entry.copyId;
    QString remark = entry.remark;
    if (booked.found) {
        const QString bookedDate = QString::fromUtf8(booked.date);
        const qsizetype space = bookedDate.indexOf(NoBreakSpace);
        date = bookedDate.left(10);
        time = space >= 0 ? bookedDate.mid(space + 1) : QString();
        quantity = QString::number(booked.count);
        copyId = QString::fromUtf8(booked.marking);
        remark = QString::fromUtf8(booked.remark);
        const auto setName = [&](const char* name, const TObjectTextInfo& reference, int64_t id) {
            if (reference.id == id && id != 0 && !reference.name.isEmpty())
                set(name, QString::fromUtf8(reference.name));
        };
        setName("item.name", booked.object, entry.itemId);
        setName("key.name", booked.object, entry.itemId);
        if (entry.ownerType == owAPerson)
            setName("person.name", kind == tmIssue ? booked.target : booked.source, entry.holderId);
    }
    const YmdDate today = ParamsUnit::todayYmd();
    QString text;
    set("item.copyid", copyId);
    ParamsUnit::isoToDisplayDate(text, date.isEmpty() ? isoDate(today) : date);
    set("handover.date", text);
    set("handover.time", time);
    text.clear();
    if (!entry.deadline.isEmpty())
        ParamsUnit::isoToDisplayDate(text, entry.deadline);
    else if (defaultDeadline)
        ParamsUnit::isoToDisplayDate(text, isoDate(ParamsUnit::addYearYmd(ParamsUnit::nextDayYmd(today))));
    set("handover.returndeadline", text);
    set("handover.user", receiptUser(db, booked.user));
    set("handover.remark", remark);
    set("handover.documentnumber", receiptNumberOf(entry, kind, booked.utc));
    set("handover.guid", entry.guid);
    set("handover.quantity", quantity.isEmpty() ? QStringLiteral("1") : quantity);
    const QString hook = getCabinetPosition(entry.itemId, entry.cabinetId);
    set("handover.hook", hook);
    set("item.hook", hook);
    set("handover.actionverb", getTransferKindVerb(kind));
    return booked.found || entry.guid.isEmpty() || entry.documentNumber.isEmpty();
}

// ---------------------------------------------------------------- TOwnersInfoList

TOwnersInfoList::~TOwnersInfoList()
{
    TOwnersInfoList::clear();
}

void TOwnersInfoList::clear()
{
    for (int32_t i = 0; i < count(); ++i)
        if (TOwnerInfo* e = at(i))
            e->ownerList = nullptr;
    TObjectList::clear();
    m_unreadable.clear();
}

void TOwnersInfoList::addEntry(TOwnerInfo* entry)
{
    if (!entry)
        return;
    // An entry is in this list exactly when it names this list as its owner, so only that case needs a look.
    const bool mine = entry->ownerList == this;
    if (entry->ownerList && !mine)
        entry->ownerList->extract(entry);
    entry->ownerList = this;
    if (!mine || indexOf(entry) < 0)
        add(entry);
}

void TOwnersInfoList::removeEntry(TOwnerInfo* entry)
{
    extractEntry(entry);
    delete entry;
}

void TOwnersInfoList::extractEntry(TOwnerInfo* entry)
{
    if (!entry || entry->ownerList != this)
        return;
    entry->ownerList = nullptr;
    extract(entry);
}

bool TOwnersInfoList::parseText(const QString& text, int64_t item, int64_t filter, bool withLost)
{
    clear();
    itemId = item;
    holderFilter = filter;
    withLostAndDamaged = withLost;
    status = 9;
    m_baseText = text;
    m_hasBase = true;
    QStringList errors;
    if (!text.isEmpty()) {
        for (const QString& part : text.split(QLatin1Char(';'))) {
            auto entry = std::make_unique<TOwnerInfo>();
            const int32_t r = entry->parseText(part, item, filter, withLost);
            if (r == 9) {
                entry->ownerList = this;
                add(entry.release());
            } else if (r == 19) {
                status = 19;
                errors.append(part);
                m_unreadable.emplace_back(count(), part);
            } else {
                status = 21;
            }
        }
    }
    if (!errors.isEmpty())
        reportUnreadable(item, errors);
    setCapacity(count());
    sortByDate();
    return true;
}

bool TOwnersInfoList::loadFromItem(int64_t item, int64_t filter, bool withLost)
{
    TMiniDB* db = openMainDB();
    if (!db || item == 0)
        return false;
    // Read without unpacking the item: lists over every key's holders parse no whole line.
    return parseText(ListFieldsUnit::storedValueW(*db, item, OwnField), item, filter, withLost);
}

void TOwnersInfoList::getText(QString& text)
{
    QStringList parts;
    parts.reserve(count() + static_cast<qsizetype>(m_unreadable.size()));
    size_t next = 0;
    auto putUnreadableBefore = [&](int32_t position) {
        while (next < m_unreadable.size() && m_unreadable[next].first <= position)
            parts.append(m_unreadable[next++].second);
    };
    for (int32_t i = 0; i < count(); ++i) {
        putUnreadableBefore(i);
        if (TOwnerInfo* e = at(i))
            parts.append(e->getText(true, true));
    }
    putUnreadableBefore(INT32_MAX);
    text = parts.join(QLatin1Char(';'));
}

bool TOwnersInfoList::save(TUserAuthIndex right)
{
    static const QString Place = QStringLiteral("HolderUnit.TOwnersInfoList.save()");
    TMiniDB* db = openMainDB();
    if (!db || itemId == 0)
        return false;
    if (status == 21) {
        MsgDlgUnit::showError(QStringLiteral("Cannot save incomplete Owner List."));
        return false;
    }
    const QString text = getText();
    if (text == db->getValueW(itemId, OwnField))
        return true;
    TItemEdit edit(*db, itemId, right);
    if (!edit.ok())
        return false;
    const QString stored = db->getValueW(itemId, OwnField);
    if (m_hasBase && stored != m_baseText && stored != text) {
        // Another workstation booked onto this item since the list was read: writing would undo its booking.
        TStatusMsgList::addEntry(StatusLog(), 3, rErr, Place, QStringLiteral("(holder list changed meanwhile)"),
                                 QString::number(itemId));
        MiniDBUnit::showStoreError(MiniDBUnit::getStoreText(2) + QLatin1Char('\r') + MiniDBUnit::getStoreText(6));
        return false;
    }
    db->setValueW(itemId, OwnField, text);
    if (!edit.finish())
        return false;
    m_baseText = text;
    m_hasBase = true;
    return true;
}

bool TOwnersInfoList::assignMissingGuids()
{
    bool added = false;
    for (int32_t i = 0; i < count(); ++i) {
        TOwnerInfo* e = at(i);
        if (e && e->guid.isEmpty()) {
            QUuid id;
            GuidUnit::newGuid(id);
            e->guid = GuidUnit::guidToText(id);
            added = true;
        }
    }
    return added;
}

bool TOwnersInfoList::hasEntryWithoutGuid() const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i) && at(i)->guid.isEmpty())
            return true;
    return false;
}

TOwnerInfo* TOwnersInfoList::findByGuid(const QString& guid) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i) && at(i)->guid == guid)
            return at(i);
    return nullptr;
}

TOwnerInfo* TOwnersInfoList::findByText(const QString& text) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i) && at(i)->entryText == text)
            return at(i);
    return nullptr;
}

bool TOwnersInfoList::hasKey(const QString& key) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i) && at(i)->entryKey == key)
            return true;
    return false;
}

TOwnerInfo* TOwnersInfoList::findByKey(const QString& key, const QString& date, const QString& documentNumber) const
{
    TOwnerInfo* last = nullptr;
    TOwnerInfo* byDocument = nullptr;
    TOwnerInfo* byDate = nullptr;
    for (int32_t i = 0; i < count(); ++i) {
        TOwnerInfo* e = at(i);
        if (!e || e->entryKey != key)
            continue;
        last = e;
        if (!documentNumber.isEmpty() && e->documentNumber == documentNumber)
            byDocument = e;
        else if (!date.isEmpty() && e->date == date)
            byDate = e;
    }
    return byDocument ? byDocument : byDate ? byDate : last;
}

void TOwnersInfoList::sortBy(QString TOwnerInfo::*field)
{
    // Stable, ascending by the text; an empty slot stays where it is and the entries on either side of it are
    // sorted apart, as exchanging neighbours never moves an entry across it.
    // Each text is compared through a view kept beside its entry: a list of thousands of entries is sorted
    // without going to every entry for each comparison.
    std::vector<std::pair<QStringView, TOwnerInfo*>> run;
    const auto sortRun = [&](int32_t end) {
        std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto start = end - static_cast<int32_t>(run.size());
        for (int32_t k = 0; k < static_cast<int32_t>(run.size()); ++k)
            put(start + k, run[static_cast<size_t>(k)].second);
        run.clear();
    };
    for (int32_t i = 0; i < count(); ++i) {
        if (TOwnerInfo* e = at(i))
            run.emplace_back(e->*field, e);
        else
            sortRun(i);
    }
    sortRun(count());
}

void TOwnersInfoList::sortByDate()
{
    sortBy(&TOwnerInfo::date);
}
void TOwnersInfoList::sortByDeadline()
{
    sortBy(&TOwnerInfo::deadline);
}

// ---------------------------------------------------------------- HolderUnit

namespace HolderUnit {

void forgetToldUnreadable()
{
    toldUnreadable() = {};
}

QChar kindLetter(int32_t kind)
{
    return QChar(static_cast<char16_t>('A' + kind));
}

QString entryKeyOf(const THolder& holder)
{
    return kindLetter(holder.kind) + QString::number(holder.id);
}

std::unique_ptr<TOwnersInfoList> loadOwnerList(int64_t item, int64_t holderFilter, bool withLostAndDamaged)
{
    auto list = std::make_unique<TOwnersInfoList>();
    list->loadFromItem(item, holderFilter, withLostAndDamaged);
    return list;
}

namespace {

void mergeRemark(TOwnerInfo& entry, const QString& remark)
{
    if (remark.isEmpty())
        return;
    if (remark.startsWith(ReplaceMark))
        entry.remark = remark.mid(1);
    else if (entry.remark.isEmpty())
        entry.remark = remark;
    else if (!BasicsUnit::withBlanksAround(entry.remark).contains(BasicsUnit::withBlanksAround(remark)))
        entry.remark += QStringLiteral(" / ") + remark;
    entry.remark = withoutSeparators(entry.remark);
}

} // namespace

bool bookHolding(TUserAuthIndex right, QString& guidOut, int64_t item, bool findExisting, const THolder& holder, int32_t delta, YmdDate date,
                 YmdDate deadline, const QString& remark, const QString& documentNumber, const QString& copyId,
                 const QString& protocolId, const QString& dateTimeText, int64_t cabinetId, const QString& guid,
                 THoldingChange* change)
{
    guidOut.clear();
    if (change)
        *change = THoldingChange{};
    TMiniDB* db = openMainDB();
    if (item == 0 || !db)
        return false;
    TItemEdit edit(*db, item, right);
    if (!edit.ok())
        return false;
    TOwnersInfoList list;
    list.loadAll(item);
    const QString key = entryKeyOf(holder);
    const bool takesPieces = findExisting && delta < 0;
    TOwnerInfo* entry = nullptr;
    if (findExisting) {
        entry = guid.isEmpty() ? nullptr : list.findByGuid(guid);
        // A GUID names its entry for good: when the holding pieces are taken from is gone, another holding of
        // the same holder does not stand in for it.
        if (!entry && !(takesPieces && !guid.isEmpty()))
            entry = list.findByKey(key, date > 0 ? isoDate(date) : QString(), documentNumber);
    }
    // What the caller read is out of date (another workstation booked from the holding since): taking the
    // pieces anyway would book them twice and leave a negative holding.
    if (takesPieces && (!entry || entry->quantityCount() < -delta)) {
        if (change)
            *change = THoldingChange{true, item, holder, entry ? entry->quantityCount() : 0, -delta};
        return false;
    }
    std::unique_ptr<TOwnerInfo> fresh;
    if (!entry) {
        fresh = std::make_unique<TOwnerInfo>();
        entry = fresh.get();
        entry->itemId = item;
        entry->ownerType = holder.kind;
        entry->holderId = holder.id;
        entry->entryKey = key;
    }
    if (entry->time.isEmpty()) {
        const qsizetype space = dateTimeText.indexOf(NoBreakSpace);
        entry->time = space >= 0 ? dateTimeText.mid(space + 1) : dateTimeText;
    }
    const int32_t n = entry->quantityCount() + delta;
    entry->quantity = QString::number(n);
    const bool linkedHolder = isPersonOrBunch(holder.kind) && holder.id > 0;
    bool keep = true;
    if (n == 0) {
        keep = false;
        if (fresh)
            fresh.reset();
        else
            list.removeEntry(entry);
        entry = nullptr;
        if (linkedHolder && !list.hasKey(key))
            db->unlink(item, holder.id, db->classOfId(item), db->classOfId(holder.id));
    } else {
        if (linkedHolder)
            linkItemAndHolder(*db, item, holder.id);
        const YmdDate given = date != 0 ? date : (entry->date.isEmpty() ? ParamsUnit::todayYmd() : 0);
        if (given > 0) {
            const QString text = isoDate(given);
            if (entry->date.isEmpty() || entry->date > text)
                entry->date = text;
        }
        if (deadline < 0)
            entry->deadline.clear();
        else if (deadline > 0)
            entry->deadline = isoDate(deadline);
        mergeRemark(*entry, remark);
        if (!documentNumber.isEmpty())
            entry->documentNumber = documentNumber;
        if (!copyId.isEmpty())
            entry->copyId = copyId.startsWith(ReplaceMark) ? QString() : withoutSeparators(copyId);
        if (!protocolId.isEmpty())
            entry->protocolId = protocolId;
        if (cabinetId != 0)
            entry->cabinetId = cabinetId;
    }
    if (keep && fresh)
        list.addEntry(fresh.release());
    if (!list.save(right))
        return false;
    if (entry)
        guidOut = entry->guid;
    return true;
}

void showHoldingChange(const THoldingChange& change)
{
    if (!change.changed)
        return;
    TMiniDB* db = openMainDB();
    QString holderName;
    holderText(holderName, change.holder, true);
    UnitMorvek100Win::showHoldingChangedMessage(db ? QString::fromUtf8(db->getCachedName(change.item)) : QString(),
                                                holderName, change.held, change.wanted);
}

bool getEntryGuid(int64_t item, const QString& entryText, QString& guid)
{
    guid.clear();
    TMiniDB* db = openMainDB();
    if (!db)
        return false;
    // A guid given to an entry that lacked one.
    TItemEdit edit(*db, item, ProgramOwnWrite);
    if (!edit.ok())
        return false;
    TOwnersInfoList list;
    list.loadAll(item);
    TOwnerInfo* entry = entryText.isEmpty() ? nullptr : list.findByText(entryText);
    if (list.assignMissingGuids() && !list.save(ProgramOwnWrite))
        return false;
    if (entry)
        guid = entry->guid;
    return true;
}

QString cutHolderText(QString text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype kept = length - 1;
    // Never half of a character written as a surrogate pair.
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    text.truncate(kept);
    text += QChar(0x2026);
    return text;
}

void holderText(QString& text, const THolder& holder, bool whole)
{
    text.clear();
    TMiniDB* db = openMainDB();
    if (isPersonOrBunch(holder.kind)) {
        // One of several of a name is named as the pickers list him, by what tells him apart, and whole: a grid
        // shortens the name before that part to its column's width, not to a fixed length.
        if (const QString mark = db ? namesakeMark(holder.id) : QString(); !mark.isEmpty()) {
            text = QString::fromUtf8(db->getCachedName(holder.id)) + QStringLiteral(" (") + mark + QLatin1Char(')');
            return;
        }
        if (db)
            text = QString::fromUtf8(db->getDisplayText(holder.id, false, '('));
        if (!whole)
            text = cutHolderText(std::move(text));
        return;
    }
    if (holder.kind == owLost) {
        if (!db || holder.id <= 0 || db->classOfId(holder.id) == 0)
            text = getText(50);
        else
            text = getText(51) + QLatin1Char(' ') + db->getValueW(holder.id, QByteArrayLiteral("n"));
        // A whereabouts of its own, as "Defekt" beside it is, not a word inside a sentence.
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        return;
    }
    if (holder.kind >= 0 && holder.kind < OwnerTypeCount)
        text = OwnerTypeNames[static_cast<size_t>(holder.kind)];
    else
        text = QStringLiteral("Type Error");
}

std::unique_ptr<TItemList> holdersOfKind(int64_t item, int32_t kind)
{
    auto ids = std::make_unique<TItemList>();
    TOwnersInfoList list;
    list.loadAll(item);
    for (int32_t i = 0; i < list.count(); ++i)
        if (list.at(i)->ownerType == kind)
            ids->add(list.at(i)->holderId);
    return ids;
}

int32_t countOfKind(int64_t item, int32_t kind, bool sumQuantities)
{
    TOwnersInfoList list;
    list.loadAll(item);
    int32_t n = 0;
    for (int32_t i = 0; i < list.count(); ++i)
        if (list.at(i)->ownerType == kind)
            n += sumQuantities ? list.at(i)->quantityCount() : 1;
    return n;
}

int32_t countOutsideStorage(int64_t item)
{
    TOwnersInfoList list;
    list.loadAll(item);
    int32_t n = 0;
    for (int32_t i = 0; i < list.count(); ++i) {
        const int32_t kind = list.at(i)->ownerType;
        if (kind >= owAPerson && kind <= owBunch)
            n += list.at(i)->quantityCount();
    }
    return n;
}

bool hasCopyId(int64_t item, const QString& copyId)
{
    const QByteArray wanted = BasicsUnit::upperCaseFast(copyId.toUtf8());
    TOwnersInfoList list;
    list.loadAll(item);
    for (int32_t i = 0; i < list.count(); ++i)
        if (BasicsUnit::upperCaseFast(list.at(i)->copyId.toUtf8()) == wanted)
            return true;
    return false;
}

void collectCopyIds(int64_t item, QStringList& ids)
{
    TOwnersInfoList list;
    list.loadAll(item);
    for (int32_t i = 0; i < list.count(); ++i) {
        const QString& id = list.at(i)->copyId;
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
}

void holdingSuffix(QString& text, int64_t item, int64_t holderId)
{
    text.clear();
    TOwnersInfoList list;
    list.loadAll(item);
    int entries = 0;
    QStringList copies;
    for (int32_t i = 0; i < list.count(); ++i) {
        const TOwnerInfo* e = list.at(i);
        if (e->holderId != holderId)
            continue;
        ++entries;
        if (!e->copyId.isEmpty())
            copies.append(e->copyId);
    }
    if (entries <= 1)
        return;
    text = QStringLiteral(" (") + LngUnit::lngTextByIdInt(13, entries) + QLatin1Char(')');
    if (!copies.isEmpty())
        text += QStringLiteral(" (") + copies.join(QStringLiteral(", ")) + QLatin1Char(')');
}

int repairHolderLinks(int64_t item)
{
    TMiniDB* db = openMainDB();
    if (!db || item == 0)
        return 0;
    TOwnersInfoList list;
    list.loadAll(item);
    std::vector<int64_t> holders;
    for (int32_t i = 0; i < list.count(); ++i) {
        const TOwnerInfo* e = list.at(i);
        if (isPersonOrBunch(e->ownerType) && e->holderId > 0 &&
            std::find(holders.begin(), holders.end(), e->holderId) == holders.end())
            holders.push_back(e->holderId);
    }
    const int itemClass = db->classOfId(item);
    int changes = 0;
    for (int64_t h : holders) {
        const int holderClass = db->classOfId(h);
        if (holderClass == 0)
            continue;
        if (!db->isLinkedTo(item, holderClass, h) || !db->isLinkedTo(h, itemClass, item)) {
            db->link(item, h, itemClass, holderClass);
            ++changes;
        }
    }
    TItemList persons;
    db->getLinks(item, RecordClass::Person, persons);
    for (int64_t person : persons.ids())
        if (std::find(holders.begin(), holders.end(), person) == holders.end()) {
            db->unlink(item, person, itemClass, RecordClass::Person);
            ++changes;
        }
    return changes;
}

namespace {
// The classes' repairs under one write access after a reload, saved once: every link made or removed would
// otherwise write the whole file.
int repairClassesWithOneSave(std::initializer_list<int> classes)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    TWriteAccess access(*db, ProgramOwnWrite);
    if (!access.granted() || db->reloadDB() >= 3)
        return 0;
    TUpdateBracket bracket(*db);
    int changes = 0;
    for (int recordClass : classes) {
        TItemList ids;
        db->getActiveIdsOfClass(recordClass, &ids);
        for (int32_t i = 0; i < ids.count(); ++i) {
            if (i % 8 == 7)
                platform::processMessagesGuarded();
            changes += repairHolderLinks(ids.get(i));
        }
    }
    return changes;
}
} // namespace

int repairHolderLinksOfClass(int recordClass)
{
    return repairClassesWithOneSave({recordClass});
}

int repairAllHolderLinks()
{
    return repairClassesWithOneSave({RecordClass::Key, RecordClass::Bunch});
}

namespace {

// The due holdings of every key and bunch, kept between queries: the holder lists and the persons' exit
// dates parsed once per record line, and every entry that can become due kept in the order of the walk over
// all entries (keys first, then bunches, each in the store's order), which is the due list's order. A query
// with nothing changed in the store since the one before only picks the entries due by its day; after a change
// (a booking, or a reload after another workstation's save) each record's line is compared with the one its
// part was read from, and only the records whose line changed are parsed again. A record unpacked with a
// pending change is read as it stands now at every check. The records are read in pieces on the worker threads.
// Records are found through tables indexed by record id: the first walk after an open looks up every key and
// every holding person, where the lookups of a hash map took a tenth of the walk.
struct TDuePerson
{
    QByteArray line;
    bool takeLine = false; // the current line is to be kept (see sameLine)
    bool pending = false;
    bool seen = false;
    std::optional<YmdDate> out;
    // Read when a query first asks for a department: the login's query asks for none.
    bool departmentRead = false;
    QByteArray department; // upper case
    uint64_t walk = 0;     // the last walk that asked for the person
};

// What decides whether an entry is due, read from the holder list without making the entry.
struct TDueFacts
{
    int32_t kind = owUnknown;
    int64_t holder = 0;
    std::optional<YmdDate> deadline;
    // Where the entry stands in the field's text, so listing it reads only that entry; size 0 when the facts
    // came from the holder list itself.
    qsizetype at = 0;
    qsizetype size = 0;
    // The entry read alone, kept from its second listing on: the first query after an open is most often the
    // login's, which only counts the list, and a copy of every entry kept for it would only cost it time.
    bool listedBefore = false;
    std::unique_ptr<TOwnerInfo> listed;
};

struct TDueItem
{
    int64_t id = 0;
    QByteArray line;
    bool takeLine = false; // the current line is to be kept (see sameLine)
    bool pending = false;
    // The field's text (UTF-8) of a record with a pending change. Otherwise it is read again from the line when
    // an entry is listed: a copy of every holder field took a third of the first walk after an open.
    QByteArray own;
    // In the order of the holder list read from the field.
    std::vector<TDueFacts> facts;
    // The holder list itself, read when one of its entries is first listed and the facts came from it.
    std::unique_ptr<TOwnersInfoList> list;
    uint64_t walk = 0; // the last walk that found the item in use
};

// An entry that becomes due on a day.
struct TDueEntry
{
    YmdDate due = 0;
    int32_t item = 0;    // place among the index's items
    int32_t index = 0;   // in the item's holder list
    bool person = false; // held by a person
};

// Makes room for n elements, the pages of the new room taken from the system in one step: the tables of the
// first walk after an open take megabytes, and their pages taken one by one at first use cost more than the
// walk itself.
template <typename T> void reserveAtOnce(std::vector<T>& v, size_t n)
{
    const size_t before = v.capacity();
    v.reserve(n);
#if defined(MADV_POPULATE_WRITE)
    if (v.capacity() == before)
        return;
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<uintptr_t>(v.data() + v.size()) + page - 1) & ~(page - 1);
    const auto to = reinterpret_cast<uintptr_t>(v.data() + v.capacity()) & ~(page - 1);
    // Refused by an older system: the pages then come at first use, as before.
    if (to > from + 16 * page)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

// Places of records in a vector, by record id; ids beyond the store's range (a holder field may name any
// number) go to a map.
class TSlots
{
public:
    int32_t& operator[](int64_t id)
    {
        if (id >= 0 && id < static_cast<int64_t>(m_near.size()))
            return m_near[static_cast<size_t>(id)];
        return m_far.try_emplace(id, -1).first->second;
    }
    // The entry of entries kept for id, made at their end when id has none yet.
    template <typename Entry> Entry& entryOf(int64_t id, std::vector<Entry>& entries)
    {
        int32_t& slot = (*this)[id];
        if (slot < 0) {
            slot = static_cast<int32_t>(entries.size());
            entries.emplace_back();
        }
        return entries[static_cast<size_t>(slot)];
    }
    void cover(int64_t capacity)
    {
        if (capacity > static_cast<int64_t>(m_near.size())) {
            reserveAtOnce(m_near, static_cast<size_t>(capacity));
            m_near.resize(static_cast<size_t>(capacity), -1);
        }
    }
    void clear()
    {
        m_near.clear();
        m_far.clear();
    }

private:
    std::vector<int32_t> m_near;
    std::unordered_map<int64_t, int32_t> m_far;
};

// Each date text read once: deadlines of a semester and exit dates repeat across thousands of entries. The
// pieces of a walk on the worker threads each keep their own.
using TDays = QHash<QByteArray, std::optional<YmdDate>>;

struct TDueIndex
{
    const TMiniDB* db = nullptr;
    uint64_t edits = 0;
    uint64_t walk = 0;
    YmdDate today = 0;
    QString dateOrder;
    TSlots itemSlots, personSlots;
    std::vector<TDueItem> items;
    std::vector<TDuePerson> persons;
    std::vector<int64_t> walked; // the active keys and bunches of the last check, in walk order
    std::vector<TDueEntry> due;  // in walk order
    // A bit for each record id: holds an entry as a person, has an exit date as a person (few do: the due
    // list looks up no person without one).
    std::vector<uint64_t> holding, leaving;
    TDays days;
};

TDueIndex& dueIndex()
{
    static TDueIndex index;
    return index;
}

bool hasBit(const std::vector<uint64_t>& bits, int64_t id)
{
    return bits[static_cast<size_t>(id >> 6)] >> (id & 63) & 1;
}

void setBit(std::vector<uint64_t>& bits, int64_t id, bool on)
{
    const uint64_t bit = uint64_t{1} << (id & 63);
    uint64_t& word = bits[static_cast<size_t>(id >> 6)];
    word = on ? word | bit : word & ~bit;
}

// Whether the kept line has the text of the current one. A line shares the block of its load's whole file:
// the current one is kept in its place, so that no block of an earlier load stays behind for it. With take
// (a worker thread) the current one is only noted to be taken after the walk: every copy of a line changes the
// count of the block all lines share, which threads side by side would fight over.
bool sameLine(QByteArray& kept, const QByteArray& current, bool* take)
{
    if (kept.constData() == current.constData() && kept.size() == current.size())
        return true;
    if (kept != current)
        return false;
    if (take)
        *take = true;
    else
        kept = current;
    return true;
}

// text: UTF-8.
std::optional<YmdDate> dayOf(QByteArrayView text, TDays& days)
{
    // Looked up through the caller's bytes: a copy is made only for a text not read before.
    auto it = days.constFind(QByteArray::fromRawData(text.data(), text.size()));
    if (it == days.cend()) {
        YmdDate ymd = 0;
        const bool set = dateIsSet(QString::fromUtf8(text), ymd);
        it = days.insert(text.toByteArray(), set ? std::optional<YmdDate>(ymd) : std::nullopt);
    }
    return *it;
}

// The holder number of an entry's key as positiveNumber reads it; plain digits without a text.
int64_t holderNumber(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 18)
        return positiveNumber(QString::fromUtf8(digits));
    int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return positiveNumber(QString::fromUtf8(digits));
        n = n * 10 + (c - '0');
    }
    return n;
}

// The record's line when it stands for the record: not while the record is unpacked with a pending change.
// Looked at in place, as most lines are found unchanged; a copy is kept only of a line that is read.
const QByteArray* currentLine(const TMiniDB& db, int64_t id)
{
    if (db.cachedId() == id && db.cacheChanged())
        return nullptr;
    return db.storedLine(id);
}

// The facts of each entry as the holder list orders them (see TOwnersInfoList::parseText: entries without
// "=" from the third character on are left out, the rest ordered by their date text, keeping their order
// among equal dates), read from the field's bytes. False when an entry cannot be read, or when a text that
// decides the kind or the order is beyond ASCII, where bytes and characters may compare apart: the list
// itself is read then, as it reports and orders it.
bool readDueFacts(TDueItem& entry, QByteArrayView own, TDays& days)
{
    struct TRead
    {
        QByteArrayView date;
        TDueFacts facts;
    };
    // Kept between items: the first walk after an open reads tens of thousands of holder lists.
    thread_local std::vector<TRead> read;
    read.clear();
    for (qsizetype start = 0; !own.isEmpty();) {
        const qsizetype semicolon = own.indexOf(';', start);
        const qsizetype end = semicolon < 0 ? own.size() : semicolon;
        const QByteArrayView part = own.sliced(start, end - start);
        const qsizetype p = part.indexOf('=');
        if (p < 2 || static_cast<unsigned char>(part.at(0)) >= 0x80)
            return false;
        TRead r;
        r.facts.kind = part.at(0) - 'A';
        r.facts.holder = holderNumber(part.sliced(1, p - 1));
        r.facts.at = start;
        r.facts.size = part.size();
        QByteArrayView rest = part.sliced(p + 1);
        for (int i = 0; i < 3; ++i) {
            const qsizetype bar = rest.indexOf('|');
            const QByteArrayView item = bar < 0 ? rest : rest.first(bar);
            if (i == 1) {
                if (!BasicsUnit::isAscii(QByteArray::fromRawData(item.data(), item.size())))
                    return false;
                r.date = item;
            } else if (i == 2 && !item.isEmpty()) {
                r.facts.deadline = dayOf(item, days);
            }
            if (bar < 0)
                break;
            rest = rest.sliced(bar + 1);
        }
        read.push_back(std::move(r));
        if (semicolon < 0)
            break;
        start = semicolon + 1;
        // A field that ends in ";" holds an empty last entry, which cannot be read.
        if (start == own.size())
            return false;
    }
    const auto byDate = [](const TRead& a, const TRead& b) { return a.date < b.date; };
    // Most lists are booked in date order; a stable sort would take a buffer for each of them.
    if (!std::is_sorted(read.begin(), read.end(), byDate))
        std::stable_sort(read.begin(), read.end(), byDate);
    entry.facts.clear();
    entry.facts.reserve(read.size());
    for (TRead& r : read)
        entry.facts.push_back(std::move(r.facts));
    return true;
}

// The item's holder field as its last check read it.
QByteArray ownText(const TDueItem& entry)
{
    if (entry.pending || !dueIndex().db)
        return entry.own;
    MiniDBUnit::TDecodedValue value;
    MiniDBUnit::readLineValue(*dueIndex().db, entry.id, &entry.line, QByteArrayView(OwnField), value);
    return QByteArray(value.constData(), value.size());
}

const TOwnersInfoList& holderListOf(TDueItem& entry)
{
    if (!entry.list) {
        entry.list = std::make_unique<TOwnersInfoList>();
        entry.list->parseText(QString::fromUtf8(ownText(entry)), entry.id, 0, true);
    }
    return *entry.list;
}

// How the check of a record went: its line unchanged, read again, or left for the calling thread (on a worker
// thread, a record unpacked with a pending change is read through the store, and a holder list that cannot be
// read from its bytes is read whole, which may report its faults to the user).
enum class TChecked
{
    Same,
    Read,
    Left
};

// days: the caller's own when it is a worker thread.
TChecked checkItem(const TMiniDB& db, int64_t item, TDueItem& entry, TDays& days, bool worker)
{
    const QByteArray* line = currentLine(db, item);
    if (line && !entry.pending && !entry.line.isEmpty() &&
        sameLine(entry.line, *line, worker ? &entry.takeLine : nullptr))
        return TChecked::Same;
    if (worker && !line)
        return TChecked::Left;
    // Kept between items, as the holder fields of the first walk are often longer than its stack space.
    thread_local MiniDBUnit::TDecodedValue own;
    MiniDBUnit::readLineValue(db, item, line, QByteArrayView(OwnField), own);
    // The facts change only when read; otherwise the entry stays as it was, to be checked again.
    const bool read = readDueFacts(entry, QByteArrayView(own.constData(), own.size()), days);
    if (!read && worker)
        return TChecked::Left;
    entry.id = item;
    entry.own = line ? QByteArray() : QByteArray(own.constData(), own.size());
    if (worker)
        entry.takeLine = true;
    else
        entry.line = line ? *line : QByteArray();
    entry.pending = !line;
    entry.list.reset();
    if (!read) {
        const TOwnersInfoList& list = holderListOf(entry);
        entry.facts.clear();
        for (int32_t i = 0; i < list.count(); ++i) {
            TDueFacts& f = entry.facts.emplace_back();
            f.kind = list.at(i)->ownerType;
            f.holder = list.at(i)->holderId;
            f.deadline = dayOf(list.at(i)->deadline.toUtf8(), days);
        }
    }
    return TChecked::Read;
}

// Read: the person's exit date changed. A worker thread checks only persons whose bits of the leaving set no
// other thread sets.
TChecked checkPerson(const TMiniDB& db, int64_t person, TDuePerson& facts, TDays& days, bool worker)
{
    const QByteArray* line = currentLine(db, person);
    if (facts.seen && line && !facts.pending && sameLine(facts.line, *line, worker ? &facts.takeLine : nullptr))
        return TChecked::Same;
    if (worker && !line)
        return TChecked::Left;
    MiniDBUnit::TDecodedValue out;
    MiniDBUnit::readLineValue(db, person, line, QByteArrayView("Out"), out);
    // Most persons have no exit date: an empty one is no date without a text to look up.
    const std::optional<YmdDate> day =
        out.isEmpty() ? std::nullopt : dayOf(QByteArrayView(out.constData(), out.size()), days);
    const bool changed = !facts.seen || day != facts.out;
    if (worker)
        facts.takeLine = true;
    else
        facts.line = line ? *line : QByteArray();
    facts.pending = !line;
    facts.seen = true;
    facts.out = day;
    facts.departmentRead = false;
    facts.department.clear();
    if (person < static_cast<int64_t>(dueIndex().leaving.size()) * 64)
        setBit(dueIndex().leaving, person, day.has_value());
    return changed ? TChecked::Read : TChecked::Same;
}

// Checks the records of the list (their entries made beforehand) in pieces on the worker threads, those a
// worker leaves afterwards on this thread, in the order of the list; true when any changed. A piece ends only
// where the next record's bits of the leaving set begin a word of their own.
template <typename Entry>
bool checkInPieces(const TMiniDB& db, const std::vector<int64_t>& ids, TSlots& places, std::vector<Entry>& entries,
                   TChecked (*check)(const TMiniDB&, int64_t, Entry&, TDays&, bool))
{
    std::vector<std::pair<int64_t, Entry*>> records;
    records.reserve(ids.size());
    for (int64_t id : ids)
        records.emplace_back(id, &entries[static_cast<size_t>(places[id])]);
    constexpr size_t PieceRecords = 1024;
    std::vector<size_t> starts{0};
    for (size_t at = PieceRecords; at < records.size(); at += PieceRecords) {
        while (at < records.size() && records[at].first >> 6 == records[at - 1].first >> 6)
            ++at;
        if (at < records.size())
            starts.push_back(at);
    }
    starts.push_back(records.size());
    const int pieces = static_cast<int>(starts.size() - 1);
    std::vector<uint8_t> changed(static_cast<size_t>(pieces), 0);
    std::vector<std::vector<size_t>> left(static_cast<size_t>(pieces));
    WorkerPool::runPieces(pieces, [&](int piece) {
        const auto p = static_cast<size_t>(piece);
        TDays days;
        for (size_t i = starts[p]; i < starts[p + 1]; ++i) {
            const TChecked checked = check(db, records[i].first, *records[i].second, days, true);
            if (checked == TChecked::Left)
                left[p].push_back(i);
            else if (checked == TChecked::Read)
                changed[p] = 1;
        }
    });
    for (const auto& [id, entry] : records)
        if (entry->takeLine) {
            entry->line = *currentLine(db, id);
            entry->takeLine = false;
        }
    bool any = std::find(changed.begin(), changed.end(), 1) != changed.end();
    for (const std::vector<size_t>& piece : left)
        for (size_t i : piece)
            any = check(db, records[i].first, *records[i].second, dueIndex().days, false) == TChecked::Read || any;
    return any;
}

const QByteArray& departmentOf(const TMiniDB& db, int64_t id, TDuePerson& facts)
{
    if (!facts.departmentRead) {
        MiniDBUnit::TDecodedValue value;
        MiniDBUnit::readLineValue(db, id, facts.pending ? nullptr : &facts.line, QByteArrayView("Abt"), value);
        facts.department = BasicsUnit::upperCaseFast(QByteArray(value.constData(), value.size()));
        facts.departmentRead = true;
    }
    return facts.department;
}

// Brings the index up to the store as it is now.
void updateDueIndex(const TMiniDB& db)
{
    TDueIndex& index = dueIndex();
    const YmdDate today = ParamsUnit::todayYmd();
    const QString dateOrder = ParamsUnit::dateOrderPattern();
    // Dates are read in the date order and relative to today: either changing reads every date again.
    if (index.db != &db || index.today != today || index.dateOrder != dateOrder) {
        forgetDueHoldingsIndex();
        index.db = &db;
        index.today = today;
        index.dateOrder = dateOrder;
    } else if (index.edits == db.editCounter()) {
        return;
    }
    const uint64_t walk = ++index.walk;
    bool changed = index.due.empty() && index.walked.empty();
    const int64_t capacity = db.idCapacity();
    index.itemSlots.cover(capacity);
    index.personSlots.cover(capacity);
    // The persons who hold entries are checked after the items, in the order of their ids, which is the order
    // of their lines in the data file: in the order of the keys, a large organisation's first walk spends more
    // time waiting for memory than reading it.
    const auto words = static_cast<size_t>((capacity + 63) / 64);
    index.holding.assign(words, 0);
    if (index.leaving.size() < words)
        index.leaving.resize(words, 0);
    std::vector<int64_t> beyond; // holder numbers no record has
    size_t entries = 0;
    std::vector<int64_t> walked;
    walked.reserve(index.walked.size());
    // Every record's entry is made first, on this thread; the records are then read on the worker threads.
    for (int recordClass : {RecordClass::Key, RecordClass::Bunch}) {
        TItemList ids;
        const_cast<TMiniDB&>(db).getActiveIdsOfClass(recordClass, &ids);
        // The first walk after an open fills the tables: grown in one step, not piece by piece as they fill.
        reserveAtOnce(index.items, index.items.size() + static_cast<size_t>(ids.count()));
        for (int64_t item : ids.ids()) {
            walked.push_back(item);
            index.itemSlots.entryOf(item, index.items).walk = walk;
        }
    }
    changed = checkInPieces(db, walked, index.itemSlots, index.items, checkItem) || changed;
    for (int64_t item : walked) {
        const TDueItem& entry = index.items[static_cast<size_t>(index.itemSlots[item])];
        entries += entry.facts.size();
        for (const TDueFacts& f : entry.facts)
            if (f.kind == owAPerson) {
                if (f.holder < capacity)
                    setBit(index.holding, f.holder, true);
                else
                    beyond.push_back(f.holder);
            }
    }
    size_t holders = beyond.size();
    for (uint64_t bits : index.holding)
        holders += static_cast<size_t>(std::popcount(bits));
    reserveAtOnce(index.persons, std::max(index.persons.size(), holders));
    std::vector<int64_t> holderIds;
    holderIds.reserve(holders);
    for (size_t w = 0; w < index.holding.size(); ++w)
        for (uint64_t bits = index.holding[w]; bits != 0; bits &= bits - 1)
            holderIds.push_back(static_cast<int64_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
    std::sort(beyond.begin(), beyond.end());
    beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
    holderIds.insert(holderIds.end(), beyond.begin(), beyond.end());
    for (int64_t id : holderIds)
        index.personSlots.entryOf(id, index.persons).walk = walk;
    changed = checkInPieces(db, holderIds, index.personSlots, index.persons, checkPerson) || changed;
    // Keys out of use and persons who hold nothing now are read afresh should they come back: their lines
    // would keep the blocks of earlier loads.
    for (TDueItem& entry : index.items)
        if (entry.walk != walk)
            entry.line.clear();
    for (TDuePerson& person : index.persons)
        if (person.walk != walk) {
            person.seen = false;
            person.line.clear();
        }
    changed = changed || walked != index.walked;
    index.walked = std::move(walked);
    index.edits = db.editCounter();
    if (!changed)
        return;
    index.due.clear();
    reserveAtOnce(index.due, entries);
    for (int64_t item : index.walked) {
        const int32_t slot = index.itemSlots[item];
        const TDueItem& entry = index.items[static_cast<size_t>(slot)];
        for (int32_t i = 0; i < static_cast<int32_t>(entry.facts.size()); ++i) {
            const TDueFacts& f = entry.facts[static_cast<size_t>(i)];
            const bool person = f.kind == owAPerson;
            // A person who leaves makes all the keys he holds due (the lost ones are no longer with him).
            std::optional<YmdDate> due = f.deadline;
            if (person && (f.holder >= capacity || hasBit(index.leaving, f.holder))) {
                const std::optional<YmdDate>& out = index.persons[static_cast<size_t>(index.personSlots[f.holder])].out;
                if (out && (!due || *out < *due))
                    due = out;
            }
            if (due)
                index.due.push_back({*due, slot, i, person});
        }
    }
}

} // namespace

void forgetDueHoldingsIndex()
{
    TDueIndex& index = dueIndex();
    index.db = nullptr;
    index.edits = 0;
    index.itemSlots.clear();
    index.personSlots.clear();
    index.items.clear();
    index.persons.clear();
    index.walked.clear();
    index.due.clear();
    index.holding.clear();
    index.leaving.clear();
    index.days.clear();
}

namespace {

// The entries of the index due by the limit (days from today without one), only those held by the department's
// persons when one is given, in the order they are listed.
std::vector<const TDueEntry*> dueEntries(TMiniDB& db, int days, YmdDate limitDate, const QString& department)
{
    YmdDate limit = limitDate;
    if (limit <= 0) {
        limit = ParamsUnit::todayYmd();
        for (int d = 0; d < days; ++d)
            limit = ParamsUnit::nextDayYmd(limit);
    }
    updateDueIndex(db);
    TDueIndex& index = dueIndex();
    const QByteArray wantedDepartment = BasicsUnit::upperCaseFast(department.toUtf8());
    std::vector<const TDueEntry*> due;
    for (const TDueEntry& e : index.due) {
        if (e.due > limit)
            continue;
        if (!department.isEmpty() && e.person) {
            const int64_t holder = index.items[static_cast<size_t>(e.item)].facts[static_cast<size_t>(e.index)].holder;
            if (departmentOf(db, holder, index.persons[static_cast<size_t>(index.personSlots[holder])]) !=
                wantedDepartment)
                continue;
        }
        due.push_back(&e);
    }
    return due;
}

} // namespace

std::unique_ptr<TOwnersInfoList> collectDueHoldings(int days, YmdDate limitDate, const QString& department)
{
    auto result = std::make_unique<TOwnersInfoList>();
    TMiniDB* db = openMainDB();
    if (!db || !db->isOpen())
        return result;
    const std::vector<const TDueEntry*> due = dueEntries(*db, days, limitDate, department);
    TDueIndex& index = dueIndex();
    // The entries read alone are made in pieces on the worker threads (each entry's facts belong to it alone);
    // those of a list read whole on this thread, as reading a list may report its faults to the user.
    std::vector<std::unique_ptr<TOwnerInfo>> made(due.size());
    constexpr size_t PieceEntries = 512;
    WorkerPool::runPieces(static_cast<int>((due.size() + PieceEntries - 1) / PieceEntries), [&](int piece) {
        // The entries of one item follow each other: its field is read once for them.
        const TDueItem* textOf = nullptr;
        QByteArray own;
        const size_t first = static_cast<size_t>(piece) * PieceEntries;
        for (size_t k = first, last = std::min(due.size(), first + PieceEntries); k < last; ++k) {
            TDueItem& item = index.items[static_cast<size_t>(due[k]->item)];
            // An entry read alone is the one the whole list holds at that place: every entry of the text is
            // read there (none filtered), in the order of the facts.
            TDueFacts& f = item.facts[static_cast<size_t>(due[k]->index)];
            if (f.size == 0)
                continue;
            if (f.listed) {
                made[k] = f.listed->clone();
                continue;
            }
            if (textOf != &item) {
                own = ownText(item);
                textOf = &item;
            }
            made[k] = std::make_unique<TOwnerInfo>();
            made[k]->parseText(QString::fromUtf8(own.constData() + f.at, f.size), item.id, 0, true);
            if (f.listedBefore)
                f.listed = made[k]->clone();
            f.listedBefore = true;
        }
    });
    result->setCapacity(static_cast<int32_t>(due.size()));
    for (size_t k = 0; k < due.size(); ++k) {
        if (made[k]) {
            result->addEntry(made[k].release());
            continue;
        }
        TDueItem& item = index.items[static_cast<size_t>(due[k]->item)];
        const TOwnersInfoList& list = holderListOf(item);
        if (due[k]->index < list.count())
            result->addEntry(list.at(due[k]->index)->clone().release());
    }
    return result;
}

int32_t countDueHoldings(int days, YmdDate limitDate, const QString& department)
{
    TMiniDB* db = openMainDB();
    if (!db || !db->isOpen())
        return 0;
    TDueIndex& index = dueIndex();
    int32_t count = 0;
    // As collectDueHoldings lists them: an entry read alone is always listed, one of a list read whole only
    // when the list holds it.
    for (const TDueEntry* e : dueEntries(*db, days, limitDate, department)) {
        TDueItem& item = index.items[static_cast<size_t>(e->item)];
        if (item.facts[static_cast<size_t>(e->index)].size > 0 || e->index < holderListOf(item).count())
            ++count;
    }
    return count;
}

} // namespace HolderUnit
