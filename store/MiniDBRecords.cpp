// Creating, deactivating, deleting, copying, merging and replacing records; GUIDs.

#include "foundation/BasicsUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Clock.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"

#include <QHash>
#include <utility>
#include <QTimeZone>
#include <bit>

using namespace MiniDBInternal;

namespace {
// "l" or "L" and a class number 0 to 255; the class, or -1.
int linkFieldClass(QByteArrayView key)
{
    if (key.size() < 2 || (key[0] != 'l' && key[0] != 'L'))
        return -1;
    int v = 0;
    // At most four digits are taken, so v cannot pass 9999 and cannot overflow before the range
    // check. "l17" gives 17, "l0017" gives 17 as well, "l256" fails the final check and "link"
    // stops at its 'i'.
    for (qsizetype i = 1; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9' || i > 4)
            return -1;
        v = v * 10 + (key[i] - '0');
    }
    return v <= 255 ? v : -1;
}

// A field without '=' counts as all key, so a bare "l5" is still recognised as a link field.
QByteArray fieldKey(const QByteArray& field)
{
    const qsizetype eq = field.indexOf('=');
    return eq < 0 ? field : field.left(eq);
}

} // namespace

namespace MiniDBInternal {
// Class 0 is a valid answer of linkFieldClass, hence the test against -1 by ">= 0" and not by ">
// 0".
bool isLinkFieldKey(QByteArrayView key)
{
    return linkFieldClass(key) >= 0;
}
int linkClassOfKey(QByteArrayView key)
{
    return linkFieldClass(key);
}
} // namespace MiniDBInternal

// Takes the next id, adds a line holding only id and class, then brings the arrays indexed by id
// in step with it. The answer 0 means that nothing was created, and callers have to test for it
// before they set fields.
int64_t TMiniDB::newRecord(int recordClass)
{
    // An id beyond the bound would make the file unreadable at its next load.
    if (m_lines.isEmpty() || recordClass <= 0 || recordClass > 255 || m_lastId >= MaxRecordId)
        return 0;
    ++m_lastId;
    const int64_t id = m_lastId;
    // The arrays are indexed by the id itself and must reach it before the writes below.
    growArrays(id + 1);
    const int line = m_lines.add("i=" + QByteArray::number(id) + ",c=" + QByteArray::number(recordClass));
    const auto k = static_cast<size_t>(id);
    m_idToLine[k] = line;
    m_writeJudgement->note(id, {});
    m_modified = true;
    noteEdit();
    m_idToClass[k] = static_cast<uint8_t>(recordClass);
    m_idToActive[k] = 1;
    // A negative count is left alone: raising -1 would give 0, which would pass for a real count.
    if (m_classCounts[static_cast<size_t>(recordClass)] >= 0)
        ++m_classCounts[static_cast<size_t>(recordClass)];
    // The creation stamp is UTC text from year down to second, so stamps of different workstations
    // compare directly and sort by time.
    setValue(id, QByteArrayLiteral("cd"),
             platform::nowUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1());
    setValue(id, QByteArrayLiteral("cu"), QByteArray::number(RunStateUnit::runState().LoggedUserId));
    return id;
}

int64_t TMiniDB::newNamedRecord(int recordClass, const QByteArray& name, const QByteArray& secondName)
{
    const int64_t id = newRecord(recordClass);
    if (id == 0)
        return 0;
    setValue(id, QByteArrayLiteral("n"), name);
    // An empty second name leaves the record without an "n2" field instead of storing an empty
    // one.
    if (!secondName.isEmpty())
        setValue(id, QByteArrayLiteral("n2"), secondName);
    return id;
}

// The counterpart of newRecord for an id the caller already knows. A line that exists keeps its
// text; only a missing one is added, holding just id and class.
bool TMiniDB::ensureRecordLine(int64_t id, int recordClass)
{
    if (m_lines.isEmpty() || id <= 0 || id > MaxRecordId || recordClass <= 0 || recordClass > 255)
        return false;
    // The highest id has to follow, or newRecord would hand this one out again. With m_lastId at
    // 10 and id 15, the next new record gets 16, and this call creates nothing for 11 to 14.
    if (id > m_lastId) {
        m_lastId = static_cast<int32_t>(id);
        growArrays(id + 1);
    }
    const auto k = static_cast<size_t>(id);
    if (!hasLine(id)) {
        m_idToLine[k] = m_lines.add("i=" + QByteArray::number(id) + ",c=" + QByteArray::number(recordClass));
        m_modified = true;
        m_writeJudgement->note(id, {});
    }
    noteEdit();
    settleTexts(id);
    m_idToClass[k] = static_cast<uint8_t>(recordClass);
    m_idToActive[k] = 1;
    if (m_classCounts[static_cast<size_t>(recordClass)] >= 0)
        ++m_classCounts[static_cast<size_t>(recordClass)];
    return true;
}

// Marks the record inactive but keeps its other plain fields, unlike deleteRecord. An id below 1
// counts as done, while a positive id without a line is a failure.
bool TMiniDB::deactivateRecord(int64_t id)
{
    if (id < 1)
        return true;
    if (!hasLine(id))
        return false;
    TUpdateBracket bracket(*this);
    // The links go first: if they cannot be removed, the record has not yet been marked inactive.
    if (!removeAllLinks(id, false))
        return false;
    if (!ensureCached(id))
        return false;
    // This writes into whichever record is unpacked, so ensureCached(id) has to come directly
    // before it. The entry in m_idToActive below mirrors v=0, and the two must change together.
    setCacheValueRaw(QByteArrayLiteral("v"), QByteArrayLiteral("0"));
    m_cacheChanged = true;
    noteEdit();
    m_idToActive[static_cast<size_t>(id)] = 0;
    return bracket.close();
}

bool TMiniDB::deactivateRecordLocked(int64_t id, TUserAuthIndex right)
{
    if (id < 1)
        return true;
    TWriteAccess access(*this, right);
    if (!access.granted())
        return false;
    // The reload comes after write access is held and before the change, so that the change builds
    // on what other workstations have saved.
    reloadDB();
    if (!lockRecord(id, true, access.ticket(), false)) {
        access.forget(); // the refusal gave the ticket back
        return false;
    }
    // The result is kept in a variable because the record lock must be given back whether or not
    // the deactivation worked.
    const bool ok = deactivateRecord(id);
    unlockRecord(id);
    return ok;
}

// Turns the record into a tombstone. Its line and id stay, so the id is not given to another
// record, but its former fields are replaced by a deletion stamp with time and user.
bool TMiniDB::deleteRecord(int64_t id)
{
    if (id <= 0)
        return true;
    if (!hasLine(id))
        return false;
    TUpdateBracket bracket(*this);
    if (!removeAllLinks(id, true))
        return false;
    if (!ensureCached(id))
        return false;
    const auto k = static_cast<size_t>(id);
    // Read before the array entry is overwritten below; afterwards the former class survives only
    // in the "co" field. A record of class 3 ends with "co=3" beside the class for deleted
    // records.
    const int formerClass = m_idToClass[k];
    m_cache.clear();
    m_cache.add("i=" + QByteArray::number(id));
    m_cache.add("c=" + QByteArray::number(RecordClass::Deleted));
    m_cache.add(QByteArrayLiteral("v=0"));
    m_cache.add("co=" + QByteArray::number(formerClass));
    m_cache.add("utc=" + MsgDlgUnit::floatToBase32(ParamsUnit::utcToDateTimeDouble(platform::nowUtc())));
    m_cache.add("ui=" + QByteArray::number(RunStateUnit::runState().LoggedUserId));
    m_cacheChanged = true;
    noteEdit();
    m_idToClass[k] = RecordClass::Deleted;
    m_idToActive[k] = 0;
    settleDependentsOf(id);
    // Pending work on name and display text is cancelled together with the stored texts, so that
    // the tombstone neither shows its old name nor has it worked out again.
    clearPending(id, NamePending | DisplayPending);
    // The text arrays are checked separately because they may be shorter than the arrays of
    // classes and active marks.
    if (k < m_names.size())
        m_names[k].clear();
    if (k < m_displayTexts.size())
        m_displayTexts[k].clear();
    return bracket.close();
}

// Works in three stages: collect and lock the records linked to the source, copy its plain fields
// into a new record, then link the copy through setLinks. Of the failures that answer 0, only
// refused write access and a failed closing save set "told"; for the others the caller still has
// to inform the user.
int64_t TMiniDB::duplicateRecord(int64_t id, bool markName, bool withCylinderDoors, TUserAuthIndex right,
                                 bool* told)
{
    if (told)
        *told = false;
    if (id == 0)
        return 0;
    TWriteAccess access(*this, right);
    if (!access.granted()) {
        if (told)
            *told = true;
        return 0;
    }
    reloadDB();
    TUpdateBracket bracket(*this);
    const int recordClass = classOfId(id);
    if (recordClass == 0 || !ensureCached(id))
        return 0;
    std::vector<std::pair<int, TItemList>> remembered;
    QList<QByteArray> lockList;
    for (int k = 0; k <= 255; ++k) {
        // Links of these classes stay with the source alone. The doors of a cylinder are left out
        // as well unless the caller asks for them.
        if (k == RecordClass::Person || k == LinkSlot::Mother || k == LinkSlot::Daughters ||
            (k == RecordClass::Door && recordClass == RecordClass::Cylinder && !withCylinderDoors))
            continue;
        TItemList ids;
        getLinks(id, k, ids);
        if (ids.isEmpty())
            continue;
        for (int64_t x : ids.ids())
            lockList.append(QByteArray::number(x));
        remembered.emplace_back(k, std::move(ids));
    }
    // A source without links names nothing to lock, so the grant is looked at only when the list
    // holds something.
    ScopedRecordLocks locks(m_itemLocks.get(), lockList);
    if (!lockList.isEmpty() && !locks.granted())
        return 0;
    // m_cache holds one record at a time and the lines below read it directly, so the source has
    // to be the unpacked one at this point.
    ensureCached(id);
    QList<QByteArray> copied;
    const QByteArray total = m_cache.getValue(QByteArrayLiteral("total"));
    const bool hasCnt = m_cache.indexOfName(QByteArrayLiteral("cnt")) >= 0;
    for (const QByteArray& field : m_cache.lines()) {
        const QByteArray key = fieldKey(field);
        static const char* const Dropped[] = {"i", "c", "bc", "GUID", "extID", "own"};
        // Link fields are not copied as text, since setLinks creates them below. "i" and "c" come
        // from newRecord, and a copied GUID would make two records answer to the same identity.
        bool drop = isLinkFieldKey(key);
        for (const char* d : Dropped)
            drop = drop || key.compare(d, Qt::CaseInsensitive) == 0;
        // The copy starts with its full number: a source with total=10 and cnt=3 gives a copy with
        // cnt=10. Without a total the copy gets no "cnt" at all.
        if (hasCnt && key.compare("cnt", Qt::CaseInsensitive) == 0) {
            if (!total.isEmpty())
                copied.append("cnt=" + total);
            continue;
        }
        if (!drop)
            copied.append(field);
    }
    const QByteArray sourceName = getName(id);
    const int64_t copy = newRecord(recordClass);
    if (copy == 0)
        return 0;
    // From here m_cache is the new record. The source's fields were gathered in "copied"
    // beforehand because they can no longer be read from it.
    ensureCached(copy);
    for (const QByteArray& f : copied)
        m_cache.add(f);
    m_cacheChanged = true;
    noteEdit();
    // In German a source named "A1" gives "A1 *Kopie*"; in other languages the word between the
    // asterisks is translated.
    if (markName)
        setValue(copy, QByteArrayLiteral("n"),
                 sourceName + " *" + MiniDBInternal::translateGerman("Kopie").toUtf8() + '*');
    // The fields were added to m_cache directly and not through setValue, so the texts derived
    // from them have to be refreshed here.
    refreshCachedRecordTexts();
    for (const auto& [k, ids] : remembered) {
        QByteArray refusal;
        setLinks(refusal, copy, recordClass, k, &ids, false);
    }
    // The copy exists once it is saved: a refused or failed save leaves none behind, and answers none.
    if (bracket.close())
        return copy;
    if (told)
        *told = true;
    return 0;
}

// Gives the target the key system, the total and some of the links of the source. False stands for
// a refusal as well as for a failed save.
bool TMiniDB::mergeKeyInto(int64_t source, int64_t target, TUserAuthIndex right)
{
    if (source == 0 || target == 0 || source == target)
        return false;
    const int32_t sourceKs = getKeySystemId(source);
    const int32_t targetKs = getKeySystemId(target);
    // A target without a key system accepts any source; otherwise both must agree. Target 7 with
    // source 7 passes, target 7 with source 0 does not.
    if (targetKs != 0 && targetKs != sourceKs)
        return false;
    TWriteAccess access(*this, right);
    if (!access.granted())
        return false;
    reloadDB();
    // The key is changed as its edit changes it: under its lock, which another workstation's edit holds.
    ScopedRecordLocks locks(m_itemLocks.get(), {QByteArray::number(target)});
    if (!locks.granted()) {
        MiniDBUnit::showLockRefusal(locks.holder(), false);
        return false;
    }
    TUpdateBracket bracket(*this);
    if (sourceKs != 0)
        setKeySystemId(target, sourceKs);
    const int32_t sourceTotal = getIntValue(source, QByteArrayLiteral("total"));
    // The total is taken over only where the target has none, and the target's own count is added
    // to it: a source total of 20 and a target count of 3 give total 20 and count 23. The sum is
    // formed in 64 bits, so that two large 32-bit values cannot overflow.
    if (sourceTotal > 0 && getIntValue(target, QByteArrayLiteral("total")) == 0) {
        const int32_t targetCnt = getIntValue(target, QByteArrayLiteral("cnt"));
        setIntValue(target, QByteArrayLiteral("total"), sourceTotal);
        setIntValue(target, QByteArrayLiteral("cnt"), int64_t(sourceTotal) + targetCnt);
    }
    const int targetClass = classOfId(target);
    // Only links to doors, cylinders and groups are handed over; the source's links to other
    // classes are not considered.
    for (int k : {RecordClass::Door, RecordClass::Cylinder, RecordClass::Group}) {
        TItemList ids;
        getLinks(source, k, ids);
        QByteArray refusal;
        setLinks(refusal, target, targetClass, k, &ids, false);
        // A record at the other end edited elsewhere: none of the links go, rather than some.
        if (!refusal.isEmpty()) {
            // The bracket has to let go before the update is abandoned, as it would otherwise
            // still answer for it. Key system and totals set above belong to the same update.
            bracket.forget();
            abandonUpdate();
            MiniDBUnit::showLockRefusal(refusal, false);
            return false;
        }
    }
    return bracket.close();
}

// Exchanges the plain fields of a record while it keeps its own id, class, GUID and links. Such
// fields in the incoming list are ignored: from "n=X,l5=9" only the name is taken. There is no
// result, so a refusal is not reported to the caller.
void TMiniDB::replaceRecordFields(const TQStringList& fields, int64_t id, TUserAuthIndex right)
{
    if (id == 0 || fields.isEmpty())
        return;
    TWriteAccess access(*this, right);
    if (!access.granted())
        return;
    reloadDB();
    if (!hasLine(id))
        return;
    ScopedRecordLocks locks(m_itemLocks.get(), {QByteArray::number(id)});
    if (!locks.granted())
        return;
    ensureCached(id);
    auto keptKey = [](const QByteArray& key) {
        return key.compare("i", Qt::CaseInsensitive) == 0 || key.compare("c", Qt::CaseInsensitive) == 0 ||
               key.compare("GUID", Qt::CaseInsensitive) == 0 || isLinkFieldKey(key);
    };
    // These values are copied out now because the clear below empties the record they come from.
    const QByteArray ownI = m_cache.getValue('i');
    const QByteArray ownC = m_cache.getValue('c');
    const bool hadGuid = m_cache.indexOfName(QByteArrayLiteral("GUID")) >= 0;
    const QByteArray guid = m_cache.getValue(QByteArrayLiteral("GUID"));
    std::array<QByteArray, 256> links;
    for (const QByteArray& f : m_cache.lines()) {
        const int k = linkClassOfKey(fieldKey(f));
        // The first link field of a class wins and later ones of the same class are dropped. As
        // the array is indexed by class, the links are also written back in class order.
        if (k >= 0 && links[static_cast<size_t>(k)].isEmpty())
            links[static_cast<size_t>(k)] = f;
    }
    m_cache.clear();
    m_cache.add("i=" + ownI);
    m_cache.add("c=" + ownC);
    // The presence of the field is remembered apart from its value, so a record without a GUID
    // does not gain an empty one.
    if (hadGuid)
        m_cache.add("GUID=" + guid);
    for (const QByteArray& f : fields.lines())
        if (!keptKey(fieldKey(f)))
            m_cache.add(f);
    // A link field with nothing after '=' is dropped: in "l5=" the value would start at position
    // 3, which is already the size.
    for (const QByteArray& f : links)
        if (!f.isEmpty() && f.indexOf('=') + 1 < f.size())
            m_cache.add(f);
    m_cacheChanged = true;
    noteEdit();
    flushCacheAndSaveDB();
}

// Finds the record by its GUID or creates it, then gives it the imported fields. "adjust" runs
// before the bracket is closed, so its changes belong to the same update.
int64_t TMiniDB::importRecordByGuid(int recordClass, const QByteArray& guid, const TQStringList& fields,
                                    TUserAuthIndex right, const std::function<void(int64_t id)>& adjust)
{
    TWriteAccess access(*this, right);
    if (!access.granted())
        return 0;
    reloadDB();
    TUpdateBracket bracket(*this);
    int64_t id = findByGuid(guid, recordClass);
    if (id == 0) {
        id = newRecord(recordClass);
        // Set before the fields are replaced, because replaceRecordFields keeps the record's own
        // GUID and ignores one in the incoming list.
        if (id != 0)
            setValue(id, QByteArrayLiteral("GUID"), guid);
    }
    if (id != 0) {
        replaceRecordFields(fields, id, right);
        if (adjust)
            adjust(id);
    }
    // A copy that did not reach the file did not happen.
    return bracket.close() ? id : 0;
}

// The number of records replaced by tombstones; -1 when the purge could not be saved.
int TMiniDB::purgeInactiveRecords(bool quiet, TUserAuthIndex right)
{
    TWriteAccess access(*this, right);
    if (!access.granted()) {
        if (!quiet)
            MiniDBUnit::showExclusiveAccessRefused(QByteArray());
        return 0;
    }
    // Without a record-lock file no other workstation can hold a record.
    QByteArray holder;
    if (m_itemLocks)
        m_itemLocks->lockDatabase(holder);
    // An empty holder means that the database lock was obtained or that there is no lock file.
    // Only a filled one is a refusal.
    if (!holder.isEmpty()) {
        if (!quiet)
            MiniDBUnit::showExclusiveAccessRefused(holder);
        return 0;
    }
    reloadDB();
    // The purge saves once at its end; autosave goes back to what the caller had, on or off.
    const bool autosave = std::exchange(m_autosave, false);
    int count = 0;
    bool saved = true;
    {
        // One save for the whole purge instead of one per record.
        TUpdateBracket bracket(*this);
        // deleteRecord leaves the line and the id in place, so neither the loop's bound nor the
        // ids still to come shift while it runs.
        for (int64_t id = 1; id <= m_lastId; ++id) {
            // Records that are tombstones already keep their deletion stamp.
            if (!hasLine(id) || isActive(id) || classOfId(id) == RecordClass::Deleted)
                continue;
            if (deleteRecord(id))
                ++count;
        }
        // Closed by hand because its result is needed; the destructor could not return one.
        saved = bracket.close();
    }
    m_autosave = autosave;
    // The flush stands on the left of "&&" so that it runs even when the bracket's save has
    // failed. The database lock is released only after it.
    saved = flushCacheAndSaveDB() && saved;
    if (m_itemLocks)
        m_itemLocks->unlockDatabase();
    return saved ? count : -1;
}

// Compares without regard to case and pairs each later holder with the first one. If ids 3, 7 and
// 9 hold "A1", "a1" and "A1", the text gets two lines, 7 with 3 and 9 with 3. Without duplicates
// it ends up empty.
void TMiniDB::reportDuplicateExtIds(QByteArray& text)
{
    text.clear();
    QHash<QByteArray, int64_t> first;
    for (int64_t id = 1; id < idCapacity(); ++id) {
        if (classOfId(id) == 0)
            continue;
        const QByteArray ext = getValue(id, QByteArrayLiteral("extID"));
        if (ext.isEmpty())
            continue;
        const QByteArray upper = BasicsUnit::upperCaseFast(ext);
        const auto it = first.constFind(upper);
        if (it == first.cend()) {
            first.insert(upper, id);
            continue;
        }
        text += "Ext.ID. " + ext + " :   " + getName(id) + "  <=>  " + getName(it.value()) + '\r';
    }
}

// Not a pure read: a record without a GUID gets one stored, and a given newGuid replaces the
// present one.
void TMiniDB::getGuid(QByteArray& guid, int64_t id, const QByteArray& newGuid)
{
    guid = getValue(id, QByteArrayLiteral("GUID"));
    if (!guid.isEmpty() && newGuid.isEmpty())
        return;
    if (!newGuid.isEmpty()) {
        guid = newGuid;
    } else {
        // The id comes first in hex, padded to four digits: 255 becomes "00FF", while 74565 stays
        // "12345". findByGuid uses this part to go straight to the record.
        QByteArray hexId = QByteArray::number(id, 16).toUpper();
        if (hexId.size() < 4)
            hexId = QByteArray(4 - hexId.size(), '0') + hexId;
        // The bits of the floating-point time are taken as they are, so no precision is lost to
        // rounding. They are padded to 16 hex digits, which gives this part a fixed length.
        const auto bits = std::bit_cast<uint64_t>(ParamsUnit::utcToDateTimeDouble(platform::now()));
        guid = hexId + '.' + QByteArray::number(static_cast<qulonglong>(bits), 16).toUpper().rightJustified(16, '0');
    }
    setValue(id, QByteArrayLiteral("GUID"), guid);
}

int64_t TMiniDB::findByGuid(const QByteArray& guid, int recordClass)
{
    if (guid.isEmpty())
        return 0;
    // Tries the id in front of the dot first: "00FF." leads to record 255. The prefix is only a
    // hint, since an imported GUID may carry an id from elsewhere, so the record must hold exactly
    // this GUID. The search starts at position 1 because an empty prefix names no id.
    const qsizetype dot = guid.indexOf('.', 1);
    if (dot > 0) {
        bool ok = false;
        const int64_t n = guid.left(dot).toLongLong(&ok, 16);
        if (ok && n > 0 && hasLine(n) && getValue(n, QByteArrayLiteral("GUID")) == guid)
            return n;
    }
    // The index is built at the first search that needs it, from one pass over the lines.
    if (!m_guidIndexBuilt) {
        m_guidIndex.clear();
        for (int64_t id = 1; id < idCapacity(); ++id)
            if (classOfId(id) != 0 && hasLine(id))
                indexGuidOfLine(id, m_lines.at(m_idToLine[static_cast<size_t>(id)]));
        m_guidIndexBuilt = true;
    }
    // The lowest id of the class holding the GUID now: the index names every line that held it since it was
    // built, and the unpacked record may hold it before its line does.
    int64_t found = 0;
    const auto consider = [&](int64_t id) {
        // Class 0 in the call admits records of every class. Once 12 is found, 15 is passed over
        // without being read, while 8 takes its place if it holds the GUID.
        const int c = classOfId(id);
        if (c == 0 || (recordClass != 0 && c != recordClass) || (found != 0 && id >= found))
            return;
        if (storedDecoded(id, QByteArrayLiteral("GUID")) == guid)
            found = id;
    };
    if (const auto it = m_guidIndex.constFind(guid); it != m_guidIndex.cend())
        for (int64_t id : *it)
            consider(id);
    if (m_cachedId > 0)
        consider(m_cachedId);
    return found;
}

void TMiniDB::indexGuidOfLine(int64_t id, const QByteArray& line)
{
    QByteArray stored;
    if (!findLineValue(line, QByteArrayLiteral("GUID"), stored) || stored.isEmpty())
        return;
    // The key is the decoded value, as callers search with the plain GUID. Entries are only added
    // here, which is why findByGuid checks each candidate again.
    std::vector<int64_t>& ids = m_guidIndex[MiniDBUnit::decodeStoredValue(stored)];
    // Only a repeat directly after the same id is suppressed: 5, 5, 8, 5 is kept as 5, 8, 5. Such
    // repeats do not disturb findByGuid.
    if (ids.empty() || ids.back() != id)
        ids.push_back(id);
}
