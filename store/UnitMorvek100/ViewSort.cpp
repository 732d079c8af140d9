/*
 * Builds the byte strings by which record lists are ordered. The settings text fills two tables
 * indexed by record class, selectSortCompare() reads them to choose a builder for one class, and
 * the list code then calls that builder through SortKeyBuilder for its records. Both builders
 * share startKeys(), which fills in what the caller left open, and both end a key with the id, so
 * records with equal texts still get different keys. Settings therefore have to be loaded before
 * the builder is selected. The optional-view letters at the end are separate state, written to the
 * registry settings on a change.
 */
#include "store/UnitMorvek100/ViewSort.h"

#include "foundation/BasicsUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"

#include <cstring>

namespace UnitMorvek100 {

namespace {

// Sorts single keys and the types I and M after group and master keys of the same name.
const QByteArray LastChar = QByteArrayLiteral("\xC3\xBF");
// Limit in bytes for what may stand before the display text in a default key.
constexpr qsizetype MaxPrefix = 31;

QByteArray hexId(int64_t id)
{
    return QByteArray::number(static_cast<qlonglong>(id), 16).toUpper();
}

// prefix, text, a blank and the id in upper-case hex, in one array exactly as long: a list sorts tens of
// thousands of records, and joining the parts one by one allocates for each of them again.
QByteArray joinedKey(const QByteArray& prefix, const QByteArray& text, int64_t id)
{
    // The digit loop below serves ids from 0 up; negative ones take the plain conversion.
    if (id < 0)
        return prefix + text + ' ' + hexId(id);
    // Sixteen digits are enough for 64 bits at four bits each.
    char hex[16];
    qsizetype digits = 0;
    uint64_t rest = static_cast<uint64_t>(id);
    // Digits fill the buffer from its end, lowest first: 26 gives 'A', then '1', which reads "1A".
    // The loop runs at least once, so id 0 becomes "0".
    do {
        hex[sizeof(hex) - 1 - static_cast<size_t>(digits++)] = "0123456789ABCDEF"[rest & 15];
        rest >>= 4;
    } while (rest != 0);
    // The array starts uninitialized, so its size must equal what is copied below: an empty
    // prefix, "Main" and id 26 need 0 + 4 + 1 + 2 = 7 bytes for "Main 1A".
    QByteArray key(prefix.size() + text.size() + 1 + digits, Qt::Uninitialized);
    char* to = key.data();
    std::memcpy(to, prefix.constData(), static_cast<size_t>(prefix.size()));
    to += prefix.size();
    std::memcpy(to, text.constData(), static_cast<size_t>(text.size()));
    to += text.size();
    *to++ = ' ';
    std::memcpy(to, hex + sizeof(hex) - digits, static_cast<size_t>(digits));
    return key;
}

QByteArray padded(const QByteArray& text)
{
    return BasicsUnit::padNumbersForSort(QString::fromUtf8(text)).toUtf8();
}

int modeOf(int recordClass)
{
    // A class outside the table counts as mode 0; the check also guards the array access.
    return recordClass >= 0 && recordClass <= 255 ? CompareModes[static_cast<size_t>(recordClass)] : 0;
}

// Empties both keys and fills in class, display text and mother where the caller left them open; the main
// store, or null without one.
TMiniDB* startKeys(int64_t id, int& recordClass, QByteArray& displayText, bool withCopies, int64_t& motherId,
                   QByteArray& motherText, QByteArray& key, QByteArray& motherKey)
{
    key.clear();
    motherKey.clear();
    TMiniDB* found = openMainDB();
    if (!found)
        return nullptr;
    TMiniDB& db = *found;
    // The class, text and mother arguments are references, so values looked up here go back to the
    // caller and can be passed in again without a second lookup.
    if (recordClass == 0)
        recordClass = db.classOfId(id);
    if (displayText.isEmpty())
        displayText = db.getCachedDisplayText(id, false);
    // Read from the record's line: unpacking every record of a list to find its mother costs more than the key.
    if (withCopies && motherId == 0)
        motherId = LockingSystemIndex::firstLink(db, id, 10);
    if (motherText.isEmpty() && motherId != 0)
        motherText = db.getCachedDisplayText(motherId, false);
    return found;
}

bool sortsAsSingleKey(const QByteArray& keyType)
{
    bool ok = false;
    const int kt = keyType.toInt(&ok);
    // A missing or non-numeric type counts as a single key too, because toInt() then reports
    // failure.
    return !ok || kt == 0 || kt == 1 || kt == 8 || kt == 9;
}

} // namespace

void applyViewSortText(const QByteArray& text)
{
    // Clearing first means classes without an entry fall back to mode 0 without natural sorting,
    // also when the text is empty.
    NaturalSortFlags.fill(0);
    CompareModes.fill(0);
    for (const QByteArray& entry : text.split('\t')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq < 0)
            continue;
        bool ok = false;
        // An entry "0A=12" sets class 10 to natural sorting and mode 2. Class 0 and numbers above
        // 255 are skipped, as is the empty piece after the last TAB.
        const int c = entry.left(eq).toInt(&ok, 16);
        if (!ok || c < 1 || c > 255)
            continue;
        const QByteArray v = entry.mid(eq + 1);
        if (v.startsWith('1'))
            NaturalSortFlags[static_cast<size_t>(c)] = 1;
        // The mode digit may be absent: "0A=1" switches natural sorting on and leaves mode 0.
        if (v.size() > 1 && v[1] > '0')
            CompareModes[static_cast<size_t>(c)] = static_cast<uint8_t>(v[1] - '0');
    }
}

void loadViewSortSettings()
{
    TMiniDB* db = openMainDB();
    const int64_t user = RunStateUnit::runState().LoggedUserId;
    // Without a store or a logged-in user the empty text resets both tables, so settings of an
    // earlier user do not linger.
    applyViewSortText(db && user != 0 ? db->getIniValue(user, QByteArrayLiteral("ViewSort")) : QByteArray());
}

QByteArray getSortKey(int recordClass, const QByteArray& text)
{
    const bool natural = recordClass >= 0 && recordClass <= 255 && NaturalSortFlags[static_cast<size_t>(recordClass)];
    return natural ? padded(text) : text;
}

void applySortKeyInPlace(int recordClass, QByteArray& text)
{
    text = getSortKey(recordClass, text);
}

void defaultSortKey(int64_t id, int& recordClass, QByteArray& displayText, bool withCopies, int64_t& motherId,
                    QByteArray& motherText, QByteArray& key, QByteArray& motherKey)
{
    TMiniDB* db = startKeys(id, recordClass, displayText, withCopies, motherId, motherText, key, motherKey);
    if (!db)
        return;
    QByteArray prefix;
    // In mode 2 the code and a blank lead the key, so the display text only decides among equal
    // codes.
    if (modeOf(recordClass) == 2)
        prefix = getSortKey(recordClass, db->peekValue(id, QByteArrayLiteral("k603"))) + ' ';
    if (recordClass == RecordClass::Key && sortsAsSingleKey(db->peekValue(id, QByteArrayLiteral("kt"))))
        prefix += LastChar;
    prefix.truncate(MaxPrefix);
    key = joinedKey(prefix, getSortKey(recordClass, displayText), id);
    // The mother gets the prefix of this record, not one of her own, so a copy and its mother key
    // stay in the same part of the list.
    if (motherId != 0 || !motherText.isEmpty())
        motherKey = joinedKey(prefix, getSortKey(recordClass, motherText), motherId);
}

void positionSortKey(int64_t id, int& recordClass, QByteArray& displayText, bool withCopies, int64_t& motherId,
                     QByteArray& motherText, QByteArray& key, QByteArray& motherKey)
{
    TMiniDB* db = startKeys(id, recordClass, displayText, withCopies, motherId, motherText, key, motherKey);
    if (!db)
        return;
    const QByteArray Pos = QByteArrayLiteral("pos");
    const bool isCylinder = recordClass == RecordClass::Cylinder;
    int64_t cylinder = 0, door = 0;
    // A door brings in its first linked cylinder. A cylinder looks up no door, so its door
    // position and door text stay empty.
    if (recordClass == RecordClass::Door) {
        door = id;
        cylinder = db->getFirstLink(id, RecordClass::Cylinder);
    } else if (isCylinder) {
        cylinder = id;
    }
    // Positions are padded whatever the class's natural-sort flag says; the texts below follow the
    // flag.
    QByteArray cylinderPos = cylinder ? padded(db->peekValue(cylinder, Pos)) : QByteArray();
    QByteArray cylinderText = isCylinder ? displayText : db->getCachedDisplayText(cylinder, false);
    applySortKeyInPlace(RecordClass::Cylinder, cylinderText);
    const QByteArray doorPos = door ? padded(db->peekValue(door, Pos)) : QByteArray();
    QByteArray doorText = door ? displayText : QByteArray();
    applySortKeyInPlace(RecordClass::Door, doorText);
    // A door whose cylinder has no position uses its own twice: "3" padded to "0000003" gives
    // "00000030000003".
    if (cylinderPos.isEmpty())
        cylinderPos = doorPos;
    key = isCylinder ? cylinderPos + doorPos : doorPos + cylinderPos;
    // Records without any position sort behind those whose position starts with a digit or a plain
    // letter.
    if (key.isEmpty())
        key = LastChar;
    key += (isCylinder ? cylinderText + doorText : doorText + cylinderText) + ' ' + hexId(id);
    // Only cylinders get a mother key in this order; for doors it stays empty.
    if (isCylinder && motherId != 0) {
        QByteArray motherPos = padded(db->peekValue(motherId, Pos));
        if (motherPos.isEmpty())
            motherPos = LastChar;
        motherKey = motherPos + getSortKey(RecordClass::Cylinder, motherText) + ' ' + hexId(motherId);
    }
}

void selectSortCompare(int recordClass)
{
    // The mode is read at this moment, so new settings need another call before they can change
    // the builder.
    SortKeyBuilder =
        (recordClass == RecordClass::Door || recordClass == RecordClass::Cylinder) && modeOf(recordClass) == 1
            ? positionSortKey
            : defaultSortKey;
}

bool setSomeView(QChar letter, int state)
{
    const bool present = SomeViews.contains(letter);
    // Asking, or setting what is already so, returns before the registry write. States other than
    // 1 that are not negative count as off.
    if (state < 0 || (state == 1) == present)
        return present;
    if (state == 1)
        SomeViews += letter;
    else
        SomeViews.remove(letter);
    PgmIniUnit::writeRegistryIniValue(QStringLiteral("SomeViews"), SomeViews);
    return state == 1;
}

bool toggleSomeView(QChar letter)
{
    return setSomeView(letter, SomeViews.contains(letter) ? 0 : 1);
}

} // namespace UnitMorvek100
