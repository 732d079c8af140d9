/*
 * Keeps the names of locking systems in step with one header line of the data file, and finds,
 * adds and lists systems and their records. Names live in the shared array LockingSystemNames,
 * where the position is the system number; loading fills it from the header line and saving writes
 * the whole array back. Code that adds or renames therefore takes write access, reloads the data
 * file and the names, and only then changes a slot. The sorted list of systems in use is cached
 * separately and tied to the store and path it was built for.
 */
#include "store/UnitMorvek100/LockingSystems.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QRegularExpression>
#include <algorithm>

using namespace LockingSystemIndex;

namespace UnitMorvek100 {

namespace {

const QByteArray NamesHeader = QByteArrayLiteral("KeysystemNames");
// Added to a building's record id to number its own system: building 7 has system 1008.
constexpr int32_t OwnSystemBase = 1001;
constexpr int64_t AllEntries = 2147483647;

QString languageText(int32_t id, const char* german, const char* english)
{
    const QString text = LngUnit::lngTextById(id);
    return text.isEmpty() ? LngUnit::pickGermanOrEnglish(QString::fromUtf8(german), QString::fromUtf8(english)).text
                          : text;
}

bool hidden(int64_t n)
{
    return UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.contains(n);
}

// Hidden systems are searched too, so a user who cannot see a system still gets its number instead
// of adding the name twice. Named systems come first and win over a building of the same name.
int32_t numberOfName(const QString& name)
{
    TNamedItems all;
    addLockingSystemNames(all, false);
    addOwnLockingSystems(all, false);
    for (const TNamedItem& item : all)
        if (item.text.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int32_t>(item.object);
    return 0;
}

// Write access held for the scope, with the records and names read afresh; false when either failed.
bool freshUnderWriteAccess(TMiniDB& db, TWriteAccess& access)
{
    // Nothing is reloaded without write access, and a reload result of 3 or more counts as
    // failure. The names are read after the reload, because the header line may have changed with
    // it.
    if (!access.granted() || db.reloadDB() >= 3)
        return false;
    loadLockingSystemNames();
    return true;
}

// Names system n and saves the names; on failure the name it had stays.
bool storeName(int32_t n, const QString& name)
{
    QString& slot = LockingSystemNames[static_cast<size_t>(n)];
    const QString previous = slot;
    // The slot is set before saving because saveLockingSystemNames writes out the array, not a
    // single name.
    slot = name;
    if (!saveLockingSystemNames()) {
        slot = previous;
        return false;
    }
    // Reading back notes the new header line as the last one read; otherwise
    // reloadLockingSystemNamesIfChanged would take this save for a change from elsewhere.
    loadLockingSystemNames();
    return true;
}

// The outermost bracket has saved, or an enclosing one will.
bool saved(const TMiniDB& db)
{
    return !db.modified() || db.updateDepth() > 0;
}

void recordsOfSystem(int recordClass, int32_t n, TItemList& list, bool onlyActive)
{
    TMiniDB* db = openMainDB();
    recordsOfClassWhere(db, recordClass, onlyActive, list, [&](int64_t id) { return systemOf(*db, id) == n; });
}

} // namespace

QString getLockingSystemName(int64_t n)
{
    // Numbers 1 to 500 come from the array, and 1008 gives the cached name of building 7. 0, 1001
    // itself and the numbers between 500 and 1001 give an empty text.
    if (n >= 1 && n <= MaxNamedLockingSystem)
        return LockingSystemNames[static_cast<size_t>(n)];
    if (n > OwnSystemBase)
        if (const TMiniDB* db = openMainDB())
            return QString::fromUtf8(db->getCachedName(n - OwnSystemBase));
    return {};
}

QString getRecordLockingSystemName(int64_t id)
{
    const TMiniDB* db = openMainDB();
    return db ? getLockingSystemName(systemOf(*db, id)) : QString();
}

namespace {

// The header line the names were last read from, and the main store it was read from: a store opened since
// has had nothing read from it yet.
struct TNamesRead
{
    uint64_t store = 0;
    QByteArray line;
};

TNamesRead& namesRead()
{
    static TNamesRead read;
    return read;
}

QByteArray namesLineRead()
{
    // For a store not read yet the answer is empty, which differs from any filled header line and
    // so makes reloadLockingSystemNamesIfChanged load the names.
    const TNamesRead& read = namesRead();
    return read.store == mainDBSerial() ? read.line : QByteArray();
}

// The names are the comma text of one header line of the data file. Older versions of the program take a line
// for a record as soon as any of its fields is "i" with a number, so a name such as "i=5" would lock them out of
// the file. A blank between "i" and "=" keeps every name from forming such a field; one blank more in each such
// run keeps the blanks a name holds itself. A line so written begins with a blank, which comma text skips and
// which no writer of plain comma text puts there: only such a line has blanks to take off, and a name an older
// version wrote ("Taxi =Nord") reads back as it was stored.
const QRegularExpression& idField()
{
    static const QRegularExpression field(QStringLiteral("([iI])( *)="));
    return field;
}

QByteArray namesLine(const QStringList& names)
{
    QStringList stored;
    bool escaped = false;
    for (const QString& name : names) {
        // The added blank goes in front of those already there: "i=5" becomes "i =5", and "i =5"
        // becomes "i  =5" with two blanks.
        stored.append(QString(name).replace(idField(), QStringLiteral("\\1 \\2=")));
        escaped = escaped || stored.last() != name;
    }
    const QByteArray line = BasicsUnit::toCommaText(stored).toUtf8();
    return escaped ? ' ' + line : line;
}

QStringList namesOfLine(const QByteArray& line)
{
    QStringList names = BasicsUnit::parseCommaText(QString::fromUtf8(line));
    // Takes exactly one blank out of each run, so "i =5" is "i=5" again. Without the leading blank
    // the names are left as they are.
    if (line.startsWith(' ')) {
        static const QRegularExpression escaped(QStringLiteral("([iI]) ( *)="));
        for (QString& name : names)
            name.replace(escaped, QStringLiteral("\\1\\2="));
    }
    return names;
}

} // namespace

void loadLockingSystemNames()
{
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    QByteArray value = db->getHeaderValue(NamesHeader);
    if (value.isEmpty())
        db->setHeaderValue(NamesHeader, QByteArrayLiteral("-"));
    // Remembers "-" for a missing line, matching what was just written, so the next comparison
    // sees no change. This must come before value is cleared below.
    namesRead() = {mainDBSerial(), value.isEmpty() ? QByteArrayLiteral("-") : value};
    if (value == "-")
        value.clear();
    // Slots 1 to 3 are not emptied here: they keep their text unless the line reaches their
    // position.
    for (int n = 4; n <= MaxNamedLockingSystem; ++n)
        LockingSystemNames[static_cast<size_t>(n)].clear();
    if (!value.isEmpty()) {
        const QStringList names = namesOfLine(value);
        // The first name in the line belongs to slot 1, and names beyond the last slot are
        // ignored.
        for (int k = 1; k <= names.size() && k <= MaxNamedLockingSystem; ++k)
            LockingSystemNames[static_cast<size_t>(k)] = names.at(k - 1);
    }
    db->refreshAllCachedTexts();
}

bool reloadLockingSystemNamesIfChanged()
{
    TMiniDB* db = openMainDB();
    if (!db || db->getHeaderValue(NamesHeader) == namesLineRead())
        return false;
    loadLockingSystemNames();
    return true;
}

bool saveLockingSystemNames()
{
    TMiniDB* db = openMainDB();
    if (!db)
        return false;
    QStringList names;
    for (int n = 1; n <= MaxNamedLockingSystem; ++n)
        names.append(LockingSystemNames[static_cast<size_t>(n)]);
    // Only empty slots at the end are dropped. A gap in the middle must stay, since the position
    // is the number: "A" in slot 1 and "C" in slot 3 are saved as three entries, the second one
    // empty.
    while (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    return db->setHeaderValue(NamesHeader, namesLine(names));
}

void addLockingSystemNames(TNamedItems& list, bool onlyVisible)
{
    for (int n = 1; n <= MaxNamedLockingSystem; ++n) {
        const QString& name = LockingSystemNames[static_cast<size_t>(n)];
        if (!name.isEmpty() && !(onlyVisible && hidden(n)))
            list.append({name, n});
    }
}

void addOwnLockingSystems(TNamedItems& list, bool onlyVisible)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    TItemList buildings;
    db->getActiveIdsOfClass(RecordClass::Building, &buildings);
    for (int64_t b : buildings.ids()) {
        // 1001 marks a building that has its own system; other buildings are passed over. The
        // entry carries the building's id plus 1001, not the 1001 stored in the record.
        if (db->peekValue(b, QByteArrayLiteral("ks")) != "1001")
            continue;
        const int64_t n = b + OwnSystemBase;
        if (!(onlyVisible && hidden(n)))
            list.append({QString::fromUtf8(db->getCachedName(b)), n});
    }
}

namespace {
// The list and the data file it was built for: the main store and its file (none yet: store 0).
struct UsedSystems
{
    TNamedItems list;
    uint64_t store = 0;
    QString path;
};
QString mainDBPath()
{
    const TMiniDB* db = openMainDB();
    return db ? db->path() : QString();
}
UsedSystems& usedSystems()
{
    static UsedSystems used;
    return used;
}
} // namespace

const TNamedItems& lockingSystemList()
{
    return usedSystems().list;
}

void ensureLockingSystemList()
{
    // The path is compared as well as the serial, so a different file under the same serial also
    // causes a rebuild.
    if (usedSystems().store != mainDBSerial() || usedSystems().path != mainDBPath())
        rebuildLockingSystemList();
}

void rebuildLockingSystemList()
{
    TNamedItems& list = usedSystems().list;
    list.clear();
    // Noted before the early return below, so the empty list also counts as built when no store is
    // open.
    usedSystems().store = mainDBSerial();
    usedSystems().path = mainDBPath();
    addOwnLockingSystems(list, false);
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    // One element more than there are named systems, so that a system number can be the index
    // directly; element 0 stays unused.
    std::vector<bool> used(MaxNamedLockingSystem + 1, false);
    for (const int recordClass : {3, 4}) {
        TItemList ids;
        db->getActiveIdsOfClass(recordClass, &ids);
        for (int64_t id : ids.ids()) {
            // Text that is not a number becomes 0 and is skipped. Numbers above the named range
            // are skipped too, as buildings' own systems were added above.
            const int n = db->peekValue(id, QByteArrayLiteral("ks")).toInt();
            if (n > 0 && n <= MaxNamedLockingSystem)
                used[static_cast<size_t>(n)] = true;
        }
    }
    // A number that records use but that has no name is left out, since there would be no caption
    // to show.
    for (int n = 1; n <= MaxNamedLockingSystem; ++n)
        if (used[static_cast<size_t>(n)] && !LockingSystemNames[static_cast<size_t>(n)].isEmpty())
            list.append({LockingSystemNames[static_cast<size_t>(n)], n});
    // Stable, so captions that differ only in letter case keep their order: buildings first, then
    // named systems by number.
    std::stable_sort(list.begin(), list.end(), [](const TNamedItem& a, const TNamedItem& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
}

void fillLockingSystemPicker(TNamedItems& list, bool withAllEntries)
{
    // The systems are collected and sorted apart from list, so the fixed entries added below stay
    // on top whatever the names are.
    TNamedItems systems;
    addLockingSystemNames(systems, true);
    addOwnLockingSystems(systems, true);
    std::stable_sort(systems.begin(), systems.end(), [](const TNamedItem& a, const TNamedItem& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    list.clear();
    if (withAllEntries) {
        list.append({languageText(186, "(alle Schließanlagen)", "(all locking systems)"), AllEntries});
        list.append({languageText(185, "(ohne Schließanlage)", "(no locking system)"), 0});
    } else {
        list.append({QStringLiteral("-"), 0});
    }
    list.append(systems);
}

int32_t getOrAddLockingSystem(const QString& name, TUserAuthIndex right)
{
    if (name.isEmpty())
        return 0;
    // A known name is answered without asking for write access. The result can be a building's own
    // system, hence a number above 1001.
    if (const int32_t known = numberOfName(name))
        return known;
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    TWriteAccess access(*db, right);
    if (!freshUnderWriteAccess(*db, access))
        return 0;
    if (const int32_t added = numberOfName(name))
        return added; // another workstation added it meanwhile
    // Takes the lowest slot without a name: with 1, 2 and 4 named, the new system gets 3. Free
    // means unnamed here, whereas findFreeLockingSystemNumber goes by the numbers in use.
    int32_t n = 1;
    while (n <= MaxNamedLockingSystem && !LockingSystemNames[static_cast<size_t>(n)].isEmpty())
        ++n;
    return n <= MaxNamedLockingSystem && storeName(n, name) ? n : 0;
}

bool renameLockingSystem(int32_t n, const QString& name)
{
    TMiniDB* db = openMainDB();
    // n indexes the name array in storeName, so the range is checked before anything else happens.
    if (!db || n < 1 || n > MaxNamedLockingSystem)
        return false;
    TWriteAccess access(*db, UserCanEditSystems);
    return freshUnderWriteAccess(*db, access) && storeName(n, name);
}

bool isLockingSystemUsed(int32_t n, const TItemList* ids)
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return false;
    // Without a list the index answers; an empty list is not the same and gives false.
    if (!ids)
        return indexOf(*db).isUsed(n);
    return std::any_of(ids->ids().begin(), ids->ids().end(), [&](int64_t id) { return systemOf(*db, id) == n; });
}

int32_t findFreeLockingSystemNumber()
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    const TIndex& index = indexOf(*db);
    for (int32_t n = 1; n <= MaxNamedLockingSystem; ++n)
        if (!index.isUsed(n))
            return n;
    return 0;
}

int64_t findLockingSystemRecord(int32_t n)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    TItemList records;
    db->getIdsOfClass(RecordClass::LockingSystem, &records);
    for (int64_t id : records.ids())
        if (systemOf(*db, id) == n)
            return id;
    return 0;
}

int64_t ensureLockingSystemRecord(int32_t n, const QString& name)
{
    if (const int64_t id = findLockingSystemRecord(n))
        return id;
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    TWriteAccess access(*db, UserCanEditSystems);
    if (!access.granted() || db->reloadDB() >= 3)
        return 0;
    // Looked up again after the reload, because another workstation may have made the record
    // between the first look and the write access.
    if (const int64_t id = findLockingSystemRecord(n))
        return id;
    int64_t id = 0;
    {
        // The bracket has its own scope because closing it triggers the save; saved() is only
        // meaningful after that.
        TUpdateBracket bracket(*db);
        id = db->newRecord(RecordClass::LockingSystem);
        if (id == 0)
            return 0;
        db->setValueW(id, QByteArrayLiteral("n"), name.isEmpty() ? getLockingSystemName(n) : name);
        db->setKeySystemId(id, n);
    }
    return saved(*db) ? id : 0;
}

int64_t findLockingSystemRecordByName(const QString& name)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    // Compared byte for byte, so letter case counts here, unlike in numberOfName.
    const QByteArray wanted = name.toUtf8();
    TItemList records;
    db->getIdsOfClass(RecordClass::LockingSystem, &records);
    for (int64_t id : records.ids())
        if (db->peekValue(id, QByteArrayLiteral("k103")) == wanted)
            return id;
    return 0;
}

int64_t findOrCreateLockingSystemRecord(const QString& name)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    TWriteAccess access(*db, UserCanEditSystems);
    if (!freshUnderWriteAccess(*db, access))
        return 0;
    if (const int64_t found = findLockingSystemRecordByName(name))
        return found;
    // The number is chosen by use in records, then named, then given its record. Write access is
    // held across all of it, so the number found free is still free when it is taken.
    const int32_t n = findFreeLockingSystemNumber();
    if (n == 0 || !storeName(n, name))
        return 0;
    const int64_t id = ensureLockingSystemRecord(n, name);
    if (id == 0)
        return 0;
    {
        TUpdateBracket bracket(*db);
        // This field is what findLockingSystemRecordByName compares, so a later call with the same
        // name finds this record instead of making another system.
        db->setValueW(id, QByteArrayLiteral("k103"), name);
    }
    return saved(*db) ? id : 0;
}

bool isRecordInLockingSystem(int64_t id, int32_t n)
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return false;
    // Linked cylinders decide alone when there are any: the record's own system is then not looked
    // at. Without cylinders its own system counts first, and after that the systems of its linked
    // keys.
    TItemList taken = linkIds(*db, id, RecordClass::Cylinder);
    if (taken.isEmpty()) {
        if (systemOf(*db, id) == n)
            return true;
        taken = linkIds(*db, id, RecordClass::Key);
    }
    return std::any_of(taken.ids().begin(), taken.ids().end(), [&](int64_t x) { return systemOf(*db, x) == n; });
}

void getRecordsOfSystem(int recordClass, int32_t n, TItemList& list)
{
    // Restricted to active records; getRecordsOfSystemLive passes false and lifts that
    // restriction.
    recordsOfSystem(recordClass, n, list, true);
}

void getRecordsOfSystemLive(int recordClass, int32_t n, TItemList& list)
{
    recordsOfSystem(recordClass, n, list, false);
}

int64_t findMasterKeyOfSystem(int32_t n)
{
    const TMiniDB* db = openMainDB();
    // 0 means no system, so it has no master key and the index is not asked.
    return db && n != 0 ? indexOf(*db).masterKeyOf(n) : 0;
}

} // namespace UnitMorvek100
