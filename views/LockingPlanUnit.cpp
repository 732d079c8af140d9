/*
 * Builds the matrix of one locking system from the main store and answers questions about its
 * cells, rows and keys. buildPlan numbers the information columns, gathers door and cylinder rows,
 * sorts them, fills their texts, lines up the key columns and only then sets the marks, because a
 * mark refers to its key column by index. The finished matrix answers lookups from its own data,
 * except for the search for the central cylinder, which reads the store again. The column choice
 * and the text of its setting are held in function-local statics, so every caller works on the
 * same objects.
 */
#include "views/LockingPlanUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QCollator>
#include <QSet>
#include <algorithm>
#include <string_view>

namespace PlanUnit {

namespace {

// Letters in the column order, and in the order they are written.
constexpr char Letters[PlanColumnCount + 1] = "ABMLCDEFGHIJ";
// Must hold the same letters as Letters, since planViewLetters looks each one up there and uses
// the position as an array index unchecked. "K" is absent because it stands for the door sort, not
// for a column.
constexpr char WrittenOrder[] = "ABCDEFGHIJLM";

// Id 0 stands for "no record" and gives an empty text, so callers can pass a missing door or
// cylinder without testing it first.
QString text(TMiniDB& db, int64_t id, const char* key)
{
    return id == 0 ? QString() : QString::fromUtf8(db.peekValue(id, QByteArray(key)));
}

QString name(const TMiniDB& db, int64_t id)
{
    return id == 0 ? QString() : QString::fromUtf8(db.getCachedName(id));
}

QString sortName(const TMiniDB& db, int recordClass, int64_t id)
{
    return id == 0 ? QString() : QString::fromUtf8(UnitMorvek100::getSortKey(recordClass, db.getCachedName(id)));
}

// A record's locking system ("ks", 0 for none), read without unpacking the record.
int32_t systemOf(const TMiniDB& db, int64_t id)
{
    // A missing or non-numeric value converts to 0 and a negative one is folded to 0, so such a
    // record can never match a system, which buildPlan requires to be above 0.
    const int32_t ks = db.peekValue(id, QByteArrayLiteral("ks")).toInt();
    return ks < 1 ? 0 : ks;
}

int keyType(TMiniDB& db, int64_t key)
{
    // A value that is not a number counts as 0, which buildPlan then sorts among the other keys
    // because it lies outside the group range 2 to 6.
    bool ok = false;
    const int kt = db.peekValue(key, QByteArrayLiteral("kt")).toInt(&ok);
    return ok ? kt : 0;
}

// Returns exactly one entry per shown column, empty values included, because TPlanMatrix::cell
// picks the text by column position. The columns must have been through layout() before.
QStringList infoTexts(TMiniDB& db, const TPlanRowRec& rec, const TPlanColumns& columns, bool severalBuildings)
{
    QStringList info;
    info.reserve(columns.count);
    const int64_t c = rec.cylinderId, d = rec.doorId;
    for (int column : columns.order()) {
        QString value;
        switch (column) {
        case pcPosition:
            // The door's position counts only while the door column is shown; otherwise the
            // cylinder's comes first and the door's stands in when there is no cylinder. With door
            // position 12 and cylinder position 7 the cell reads 12 with the door column and 7
            // without it.
            value = (d != 0 && columns.shown(pcDoor)) ? text(db, d, "pos") : text(db, c != 0 ? c : d, "pos");
            break;
        case pcDoor:
            // The plain name is enough within one building; across several the longer display text
            // is used, cut to 40 characters.
            if (d != 0)
                value = severalBuildings ? QString::fromUtf8(db.getCachedDisplayText(d, false)).left(40) : name(db, d);
            break;
        case pcRoomNumber:
            value = text(db, d, "romn");
            break;
        case pcRoom:
            if (d != 0)
                value = UnitMorvek100::getRoomText(d);
            break;
        case pcCylinder:
            // A door row without a cylinder record falls back on the door's own "cyl" value.
            value = c != 0 ? name(db, c) : text(db, d, "cyl");
            break;
        case pcLocking:
            value = text(db, c, "k603");
            break;
        case pcCylinderCount:
            if (c != 0)
                value = UnitMorvek100::getTotalText(c);
            break;
        case pcType:
            value = text(db, c, "ctyp");
            break;
        case pcColouring:
            value = text(db, c, "ofl");
            break;
        case pcLength:
            value = text(db, c != 0 ? c : d, "len");
            break;
        case pcSingleKey:
        case pcKeyCount: {
            // Both key columns use the same lookup: it returns one key and reports through found
            // how many there are. The break for a missing key leaves only the switch, so the empty
            // text is still appended below.
            int found = 0;
            const int64_t single = c != 0 ? UnitMorvek100::findSingleKey(c, found) : 0;
            if (single == 0)
                break;
            if (column == pcSingleKey) {
                if (db.isActive(single))
                    value = name(db, single);
                // Further keys are only hinted at. The hint does not depend on the first key being
                // active, so an inactive one leaves just ", ...".
                if (found > 1)
                    value += QStringLiteral(", ...");
            } else if (found == 1) {
                // The count is given only when the key is the sole one; with two or more the cell
                // stays empty, as one key's total would not speak for the others.
                value = text(db, single, "total");
            }
            break;
        }
        default:
            break;
        }
        info << BasicsUnit::withLeadingBlank(value);
    }
    return info;
}

// Two text tables are mixed here: unqualified getText is this unit's own, UnitMorvek100::getText
// another one, so equal numbers mean different texts. Number 3 is "Pos" in the first and serves as
// the door caption in the second.
QString columnCaption(int column)
{
    switch (column) {
    case pcPosition:
        return getText(3);
    case pcDoor:
        return UnitMorvek100::getText(3);
    case pcRoomNumber:
        return UnitMorvek100::getText(121);
    case pcRoom:
        return UnitMorvek100::getText(87);
    case pcCylinder:
        return UnitMorvek100::getCylinderCaption().text;
    case pcLocking:
        return getText(5);
    case pcCylinderCount:
        return getText(6);
    case pcType:
        return getText(8);
    case pcColouring:
        return getText(9);
    case pcLength:
        return getText(1);
    case pcSingleKey:
        return UnitMorvek100::getKeyCaption().text;
    case pcKeyCount:
        return getText(7);
    default:
        return {};
    }
}

} // namespace

QString getText(int number)
{
    // The null entry at index 0 makes the text numbers equal to the indices. Whoever adds a text
    // must raise the upper bound in the check below as well, or the new number returns an empty
    // string.
    static const char* const Texts[] = {nullptr,
                                        "Länge",
                                        "Stk",
                                        "Pos",
                                        "keine Zuordnungen zu dieser Schließanlage gefunden",
                                        "Schließung",
                                        "ZYA",
                                        "SLA",
                                        "Typ",
                                        "Färbung",
                                        "In dieser Ansicht wurde kein Zentralzylinder gefunden.",
                                        "Der Schlüssel ist in dieser Ansicht nicht vorhanden.",
                                        "Der Zylinder ist in dieser Ansicht nicht vorhanden.",
                                        "In dieser Ansicht wurde keine Mitschließung gefunden."};
    if (number < 1 || number > 13)
        return {};
    return LngUnit::translateGerman(Texts[number]);
}

QChar columnLetter(int column)
{
    return column >= 0 && column < PlanColumnCount ? QLatin1Char(Letters[column]) : QChar();
}

QString columnMenuCaption(int column)
{
    // Indexed by TPlanColumn, so the captions must follow the order of the enum. The array has a
    // fixed size, and leaving one out would still compile but put a null pointer at the end.
    static const char* const Captions[PlanColumnCount] = {"Position",
                                                          "Tür",
                                                          "Raum-Nr.",
                                                          "Raum",
                                                          "Zylinder",
                                                          "Schließung",
                                                          "Zylinderanzahl (ZYA)",
                                                          "Typ",
                                                          "Färbung",
                                                          "Zylinderlänge",
                                                          "Einzelschlüssel",
                                                          "Schlüsselanzahl (SLA)"};
    return column >= 0 && column < PlanColumnCount ? LngUnit::translateGerman(Captions[column]) : QString();
}

// ---------------------------------------------------------------- columns and the setting

TPlanColumns::TPlanColumns()
{
    // Sets only the wish for three columns; the indices stay at -1, so shown() is false and
    // order() empty until layout() has run.
    visible[pcPosition] = visible[pcCylinder] = visible[pcSingleKey] = true;
    index.fill(-1);
}

void TPlanColumns::layout()
{
    // Must come before the test for "nothing visible": if only the key count was switched on, it
    // is cleared here and the cylinder column then steps in. The flag itself is changed, so
    // showing the single key again does not bring the count back.
    if (!visible[pcSingleKey])
        visible[pcKeyCount] = false;
    if (std::none_of(visible.begin(), visible.end(), [](bool v) { return v; }))
        visible[pcCylinder] = true;
    // Hidden columns take no number. With the default choice position gets 0, cylinder 1 and
    // single key 2, and count ends at 3.
    count = 0;
    for (size_t c = 0; c < visible.size(); ++c)
        index[c] = visible[c] ? count++ : -1;
}

std::vector<int> TPlanColumns::order() const
{
    // Ascending enum order is also display order, because layout() hands out the numbers in the
    // same direction.
    std::vector<int> result;
    for (int c = 0; c < PlanColumnCount; ++c)
        if (index[static_cast<size_t>(c)] >= 0)
            result.push_back(c);
    return result;
}

TPlanColumns& planColumns()
{
    static TPlanColumns columns;
    return columns;
}

QString& planViewText()
{
    static QString text;
    return text;
}

QString planViewLetters(const TPlanColumns& columns, TPlanSort sort)
{
    QString letters;
    // Walks the letters in written order and maps each back to its column. The default choice
    // gives "ACI", and "ACIK" with the door sort; the room-number sort leaves no letter and so
    // reads back as the position sort.
    for (const char letter : std::string_view(WrittenOrder)) {
        const int column = static_cast<int>(std::string_view(Letters).find(letter));
        if (columns.visible[static_cast<size_t>(column)])
            letters += QLatin1Char(letter);
    }
    if (sort == psDoor)
        letters += QLatin1Char('K');
    return letters;
}

void applyPlanView(const QString& text, TPlanColumns& columns, TPlanSort& sort)
{
    // An empty setting keeps the current choice. A text that merely starts with ";" is not empty:
    // it hides every column, and the next layout() then shows the cylinder.
    if (text.isEmpty())
        return;
    const QString letters = text.section(QLatin1Char(';'), 0, 0);
    // The comparison is case-sensitive, so lower-case letters switch nothing on. Only the visible
    // flags change here; index and count keep their old values until layout() runs.
    for (int c = 0; c < PlanColumnCount; ++c)
        columns.visible[static_cast<size_t>(c)] = letters.contains(QLatin1Char(Letters[c]));
    sort = letters.contains(QLatin1Char('K')) ? psDoor : psPosition;
}

// ---------------------------------------------------------------- sort keys

QString rowSortKey(const TPlanRowRec& rec, TPlanSort sort, bool doorColumnShown)
{
    // Without an open store each row gets the same empty key.
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return {};
    static const QString Placeholder(QChar(0x00FF));
    // Guards the leading part only. Without it a row lacking a door would start with the blank and
    // its cylinder name instead of the placeholder.
    const auto orPlaceholder = [](const QString& s) { return s.isEmpty() ? Placeholder : s; };
    const QString cName = sortName(*db, RecordClass::Cylinder, rec.cylinderId);
    const QString dName = sortName(*db, RecordClass::Door, rec.doorId);
    switch (sort) {
    case psDoor:
        return orPlaceholder(dName) + QLatin1Char(' ') + cName;
    case psRoomNumber:
        return orPlaceholder(BasicsUnit::padNumbersForSort(text(*db, rec.doorId, "romn"))) + QLatin1Char(' ') + dName +
               QLatin1Char(' ') + cName;
    case psPosition:
    default: {
        // The two positions are joined before the placeholder test, so it appears only when both
        // are empty. The part that leads matches what infoTexts prefers to show: the door's with
        // the door column, the cylinder's without it. The names follow to separate rows with equal
        // positions.
        const QString cPos = BasicsUnit::padNumbersForSort(text(*db, rec.cylinderId, "pos"));
        const QString dPos = BasicsUnit::padNumbersForSort(text(*db, rec.doorId, "pos"));
        return doorColumnShown ? orPlaceholder(dPos + cPos) + dName + cName
                               : orPlaceholder(cPos + dPos) + cName + dName;
    }
    }
}

// ---------------------------------------------------------------- the matrix

QString TPlanMatrix::cell(int col, int row) const
{
    // With three information columns, columns 0 to 2 hold texts, column 3 the labels and column 4
    // the first key; grid row 3 is data row 0.
    const int n = m_columns.count;
    if (row < 0 || col < 0)
        return {};
    if (row < FixedRows) {
        if (col < n)
            return row == 2 ? m_captions.value(col) : QString();
        if (col == n)
            return row == 0 ? m_countLabel : (row == 1 ? m_keyLabel : QString());
        // Column n was handled above, so col is larger than n here and the difference cannot
        // become negative before the cast.
        const size_t k = static_cast<size_t>(col - n - 1);
        if (k >= m_keys.size() || row == 2)
            return {};
        return row == 0 ? m_keys[k].total : m_keys[k].name;
    }
    const size_t r = static_cast<size_t>(row - FixedRows);
    // This is reached in normal use: gridRowCount reports one data row even for a plan without
    // rows, and that row must read as blank.
    if (r >= m_rows.size())
        return {};
    if (col < n)
        return m_rows[r].info.value(col);
    if (col == n)
        return {};
    const char mark = markAt(static_cast<int>(r), col - n - 1);
    return mark ? QString(QLatin1Char(mark)) : QString();
}

char TPlanMatrix::markAt(int dataRow, int keyColumn) const
{
    if (dataRow < 0 || keyColumn < 0 || static_cast<size_t>(dataRow) >= m_rows.size() ||
        static_cast<size_t>(keyColumn) >= m_keys.size())
        return 0;
    // The binary search depends on the marks being sorted by column, which buildPlan ensures and
    // removeEmptyKeyColumns preserves.
    const std::vector<TPlanMark>& marks = m_rows[static_cast<size_t>(dataRow)].marks;
    const auto it = std::lower_bound(marks.begin(), marks.end(), keyColumn,
                                     [](const TPlanMark& m, int column) { return m.column < column; });
    if (it != marks.end() && it->column == keyColumn)
        return it->mark;
    // Reached only without a stored mark, so a stored one wins: in an allRows column a row marked
    // "Z" reads "Z" and an unmarked row "X".
    return m_keys[static_cast<size_t>(keyColumn)].allRows ? 'X' : 0;
}

int TPlanMatrix::columnOfKey(int64_t keyId) const
{
    return keyId == 0 ? -1 : m_keyColumn.value(keyId, -1);
}

int TPlanMatrix::rowOfCylinder(int64_t cylinderId) const
{
    if (cylinderId == 0)
        return -1;
    // Several doors can link to the same cylinder and give several rows; the topmost in display
    // order is returned.
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].rec.cylinderId == cylinderId)
            return static_cast<int>(r);
    return -1;
}

int TPlanMatrix::rowOfRecord(int64_t doorId, int64_t cylinderId) const
{
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const TPlanRowRec& rec = m_rows[r].rec;
        // The origin of the row decides which id is compared. A door row holding cylinder 5 is not
        // found by cylinder 5 alone, only by its door.
        if (rec.fromDoor ? (doorId != 0 && rec.doorId == doorId) : (cylinderId != 0 && rec.cylinderId == cylinderId))
            return static_cast<int>(r);
    }
    return -1;
}

bool TPlanMatrix::findCoLocking(int& dataRow, int& keyColumn) const
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (const TPlanMark& m : m_rows[r].marks)
            if (m.mark == 'I') {
                // Marks are sorted within a row, so the first hit is also the leftmost. Both
                // output values stay untouched when the result is false.
                dataRow = static_cast<int>(r);
                keyColumn = m.column;
                return true;
            }
    return false;
}

int TPlanMatrix::findCentralCylinder() const
{
    // Reads the cylinder's value from the store and not the row's marks, so a central cylinder is
    // found even when no key marks its row.
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return -1;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const int64_t c = m_rows[r].rec.cylinderId;
        if (c != 0 && db->peekValue(c, QByteArrayLiteral("k605")) == "Z")
            return static_cast<int>(r);
    }
    return -1;
}

void TPlanMatrix::indexKeys()
{
    // Cleared first because the index is built again after key columns have been dropped.
    m_keyColumn.clear();
    m_keyColumn.reserve(static_cast<qsizetype>(m_keys.size()));
    for (size_t k = 0; k < m_keys.size(); ++k)
        m_keyColumn.insert(m_keys[k].keyId, static_cast<int>(k));
}

void TPlanMatrix::removeEmptyKeyColumns()
{
    std::vector<char> used(m_keys.size(), 0);
    // Columns that apply to all rows count as used from the start, since their "X" is produced by
    // markAt and need not be stored as a mark.
    for (size_t k = 0; k < m_keys.size(); ++k)
        used[k] = m_keys[k].allRows;
    for (const TPlanRow& row : m_rows)
        for (const TPlanMark& m : row.marks)
            used[static_cast<size_t>(m.column)] = 1;
    // Maps old to new column numbers, -1 for a dropped one. If column 1 of four is unused, the map
    // is 0, -1, 1, 2 and a mark in column 3 moves to 2. The order is kept, so the marks stay
    // sorted.
    std::vector<int32_t> newIndex(m_keys.size(), -1);
    std::vector<TPlanKeyColumn> kept;
    kept.reserve(m_keys.size());
    for (size_t k = 0; k < m_keys.size(); ++k)
        if (used[k]) {
            newIndex[k] = static_cast<int32_t>(kept.size());
            kept.push_back(std::move(m_keys[k]));
        }
    if (kept.size() == m_keys.size())
        return;
    m_keys = std::move(kept);
    for (TPlanRow& row : m_rows)
        for (TPlanMark& m : row.marks)
            m.column = newIndex[static_cast<size_t>(m.column)];
    // The key positions have shifted, so columnOfKey needs a fresh index.
    indexKeys();
}

TPlanMatrix buildPlan(TPlanColumns& columns, const TPlanOptions& options)
{
    TPlanMatrix plan;
    // Changes the caller's object, and has to come first: the copy in the plan, the captions, the
    // texts and the sort all rely on the numbering.
    columns.layout();
    plan.m_columns = columns;
    for (int column : columns.order())
        plan.m_captions << BasicsUnit::withLeadingBlank(columnCaption(column));
    plan.m_countLabel = BasicsUnit::withLeadingBlank(getText(2));
    plan.m_keyLabel = BasicsUnit::withLeadingBlank(UnitMorvek100::getKeyCaption().text);

    TMiniDB* db = UnitMorvek100::openMainDB();
    // Leaves m_noResults false, which lets a caller tell this case from a system that was searched
    // without finding a row or key.
    if (!db || options.system <= 0)
        return plan;
    const int64_t system = options.system;

    // The building filter: the building with its daughters.
    QSet<int64_t> buildings;
    // Stays true without a building filter, so door texts then take the longer form; with a filter
    // it depends on whether more than one building is in the set.
    bool severalBuildings = true;
    if (options.building != 0) {
        const auto family = MandantUnit::getDaughterRecords(options.building, true);
        for (int64_t b : family->ids())
            buildings.insert(b);
        severalBuildings = buildings.size() > 1;
    }

    // Rows: the doors of the system (by their cylinder or their own system), then, without a building, the
    // cylinders of the system that no door row took.
    std::vector<TPlanRowRec> recs;
    QSet<int64_t> cylindersInRows;
    TItemList doors;
    UnitMorvek100Win::getListedIdsOfClass(*db, RecordClass::Door, doors);
    TItemList links;
    for (int64_t door : doors.ids()) {
        if (options.building != 0 && !buildings.contains(UnitMorvek100::getBuildingOf(door)))
            continue;
        int64_t cylinder = 0;
        links.clear();
        db->getLinks(door, RecordClass::Cylinder, links);
        // The first linked cylinder of this system wins. A second one on the same door gets no row
        // from this door, but can still get its own in the cylinder pass below.
        for (int64_t c : links.ids())
            if (systemOf(*db, c) == system) {
                cylinder = c;
                break;
            }
        // A door can belong to the system by its own number alone; its row then has cylinder 0.
        // Cylinders placed here are remembered so that the second pass does not list them twice.
        if (cylinder != 0 || systemOf(*db, door) == system) {
            recs.push_back({cylinder, door, true});
            if (cylinder != 0)
                cylindersInRows.insert(cylinder);
        }
    }
    if (options.building == 0) {
        // The linked door only supplies texts and sort parts; fromDoor is false, so keys and
        // rowOfRecord go by the cylinder.
        TItemList cylinders;
        UnitMorvek100Win::getListedIdsOfClass(*db, RecordClass::Cylinder, cylinders);
        for (int64_t c : cylinders.ids())
            if (systemOf(*db, c) == system && !cylindersInRows.contains(c))
                recs.push_back({c, db->getFirstLink(c, RecordClass::Door), false});
    }

    // One stable sort over precomputed collation keys.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    {
        const bool doorShown = columns.shown(pcDoor);
        // Sorts pairs of key and index, so each collation key is computed once. On equal keys the
        // stable sort keeps the gathering order, with door rows before cylinder-only rows.
        std::vector<std::pair<QCollatorSortKey, size_t>> keyed;
        keyed.reserve(recs.size());
        for (size_t i = 0; i < recs.size(); ++i)
            keyed.emplace_back(collator.sortKey(rowSortKey(recs[i], options.sort, doorShown)), i);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        plan.m_rows.resize(recs.size());
        for (size_t i = 0; i < keyed.size(); ++i) {
            TPlanRow& row = plan.m_rows[i];
            row.rec = recs[keyed[i].second];
            row.info = infoTexts(*db, row.rec, columns, severalBuildings);
        }
    }

    // Key columns: group and master keys, then (when asked) single and other keys, each by name.
    TItemList keys;
    UnitMorvek100Win::getListedIdsOfClass(*db, RecordClass::Key, keys);
    std::vector<std::pair<QCollatorSortKey, int64_t>> groupKeys, otherKeys;
    for (int64_t k : keys.ids()) {
        if (systemOf(*db, k) != system)
            continue;
        const int kt = keyType(*db, k);
        // Key types 2 to 6 always get a column; any other type, including an unreadable one read
        // as 0, needs options.singleKeys.
        const bool group = kt >= 2 && kt <= 6;
        if (!group && !options.singleKeys)
            continue;
        // Works on a local copy because the sort form is written into it; the column heading
        // fetches the name anew.
        QByteArray keyName = db->getCachedName(k);
        UnitMorvek100::applySortKeyInPlace(RecordClass::Key, keyName);
        (group ? groupKeys : otherKeys).emplace_back(collator.sortKey(QString::fromUtf8(keyName)), k);
    }
    const auto byName = [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; };
    std::stable_sort(groupKeys.begin(), groupKeys.end(), byName);
    std::stable_sort(otherKeys.begin(), otherKeys.end(), byName);
    plan.m_keys.reserve(groupKeys.size() + otherKeys.size());
    // The lists are joined one after the other, so a group key precedes every other key whatever
    // their names.
    for (const auto* list : {&groupKeys, &otherKeys})
        for (const auto& entry : *list) {
            const int64_t k = entry.second;
            plan.m_keys.push_back({k, BasicsUnit::withLeadingBlank(text(*db, k, "total")),
                                   BasicsUnit::withLeadingBlank(name(*db, k)),
                                   db->peekValue(k, QByteArrayLiteral("kt")) == "5"});
        }
    // Needed before the marks, which find their column through this index.
    plan.indexKeys();

    // Rows without keys, or keys without rows, still make a plan; the notice is meant for neither
    // being there.
    if (plan.m_rows.empty() && plan.m_keys.empty()) {
        plan.m_noResults = true;
        return plan;
    }

    // Marks.
    for (TPlanRow& row : plan.m_rows) {
        const TPlanRowRec& rec = row.rec;
        // A door row collects its keys through the door, a cylinder-only row through the cylinder,
        // so a door without a cylinder record can have marks too.
        const auto rowKeys = rec.fromDoor ? UnitMorvek100::collectKeysForDoor(rec.doorId, false, false)
                                          : UnitMorvek100::getKeysOfRecordWithGroups(rec.cylinderId);
        char mark = 'X';
        if (rec.cylinderId != 0) {
            const QByteArray k605 = db->peekValue(rec.cylinderId, QByteArrayLiteral("k605"));
            if (k605 == "I" || k605 == "M" || k605 == "Z")
                mark = k605.at(0);
        }
        for (int64_t k : rowKeys->ids()) {
            // Keys of another system, or single keys that were not asked for, have no column and
            // are passed over.
            const int column = plan.columnOfKey(k);
            if (column < 0)
                continue;
            char cellMark = mark;
            // "M" and "I" are kept only for keys that carry "I" themselves, while "Z" holds for
            // each key. A cylinder with "M" gives "M" with such a key and "X" with another.
            if ((mark == 'M' || mark == 'I') && db->peekValue(k, QByteArrayLiteral("k605")) != "I")
                cellMark = 'X';
            row.marks.push_back({column, cellMark});
        }
        // One mark per column, the last written one winning.
        std::stable_sort(row.marks.begin(), row.marks.end(),
                         [](const TPlanMark& a, const TPlanMark& b) { return a.column < b.column; });
        // Collected columns 4, 1, 4 are sorted to 1, 4, 4 and reduced to 1, 4 with the later mark
        // for 4; the stable sort is what keeps "later" meaningful.
        std::vector<TPlanMark> unique;
        unique.reserve(row.marks.size());
        for (const TPlanMark& m : row.marks) {
            if (!unique.empty() && unique.back().column == m.column)
                unique.back() = m;
            else
                unique.push_back(m);
        }
        row.marks = std::move(unique);
        row.marks.shrink_to_fit();
    }
    // Has to follow the marks, because they decide which columns are in use.
    if (!options.unusedKeys)
        plan.removeEmptyKeyColumns();
    return plan;
}

} // namespace PlanUnit
