/*
 * Writes the doors, cylinders, keys and groups of an analysed locking plan into the store.
 * TPlanImport::run takes write access and starts two passes: rowPass makes or finds the records of
 * each data row and notes their ids by row, then columnPass makes the group keys and groups of the
 * matrix columns and links them to the ids noted for the marked rows. The order of the passes is
 * therefore fixed. Existing records are found through TPlanFinders, which must be told of records
 * made and of changed door and cylinder positions. Counts gather in imptotal and are applied just
 * before the save.
 */
#include "exchange/ImportJournalUnit.h"
#include "exchange/ImportPlanUnit.h"
#include "exchange/ImportRules.h"
#include "foundation/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QHash>
#include <algorithm>

namespace {

QString de(const char* german)
{
    return LngUnit::translateGerman(german);
}

QString peek(const TMiniDB& db, int64_t id, const char* key)
{
    return QString::fromUtf8(db.peekValue(id, QByteArray(key)));
}

using IdLists = QHash<QString, std::vector<int64_t>>;

// Keeps the list in ascending order, which the finders rely on when they take its front as the
// first match.
void insertSorted(std::vector<int64_t>& ids, int64_t id)
{
    ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
}

void removeId(IdLists& lists, const QString& key, int64_t id)
{
    auto it = lists.find(key);
    if (it == lists.end())
        return;
    std::erase(*it, id);
    // A list that runs empty is taken out, so the index holds no keys without ids.
    if (it->empty())
        lists.erase(it);
}

// Looks up without inserting; operator[] would add an empty list for each unknown name asked for.
// The reference points into the index, so it must not be used after the index has changed.
const std::vector<int64_t>& idsOf(const IdLists& lists, const QString& key)
{
    static const std::vector<int64_t> none;
    const auto it = lists.constFind(key);
    return it == lists.constEnd() ? none : *it;
}

} // namespace

// The records a plan import looks in, indexed once per import and kept current as the import makes records
// or changes their positions. Each finder answers what a walk over the class in id order would answer: the
// candidates of one name or position are kept in id order and checked in the same way.
class TPlanFinders
{
public:
    TPlanFinders(TMiniDB& db, int64_t system) : m_db(db), m_system(system)
    {
        TItemList ids;
        for (int cls : {RecordClass::Door, RecordClass::Cylinder, RecordClass::Key, RecordClass::Group}) {
            ids.clear();
            db.getIdsOfClass(cls, &ids);
            // The ids are appended as they come, so the order of the lists rests on getIdsOfClass
            // giving them in id order.
            for (int64_t id : ids.ids()) {
                const bool active = db.isActive(id);
                // Inactive doors, cylinders and keys cannot be found by the import, but groups are
                // taken in whether active or not.
                if (cls != RecordClass::Group && !active)
                    continue;
                // Doors are not tied to one locking system here, so a door can be found again by
                // imports into different systems.
                if (cls != RecordClass::Door && db.peekValue(id, QByteArrayLiteral("ks")).toLongLong() != system)
                    continue;
                const QString upper = peek(db, id, "n").toUpper();
                switch (cls) {
                case RecordClass::Door:
                    m_doorsByName[upper].push_back(id);
                    // Doors without a position are left out of this index, whereas cylinders
                    // without one are filed under the empty string, where addCylinder puts new
                    // ones too.
                    if (const QString pos = peek(db, id, "pos"); !pos.isEmpty())
                        m_doorsByPos[pos].push_back(id);
                    break;
                case RecordClass::Cylinder:
                    m_cylindersByName[upper].push_back(id);
                    m_cylindersByPos[peek(db, id, "pos")].push_back(id);
                    break;
                case RecordClass::Key:
                    m_keysByName[upper].push_back(id);
                    break;
                default:
                    // A group is filed twice, by its k702 value as written and by its name in
                    // upper case; findOrCreateGroup looks in both.
                    m_groupsByK702[peek(db, id, "k702")].push_back(id);
                    m_groupsByName[QString::fromUtf8(db.getCachedName(id)).toUpper()].push_back(id);
                    break;
                }
            }
        }
    }

    // Searches by position if one is given, otherwise by name. A door of the wanted building wins;
    // a door without a building is the fallback. For building 7, a door linked to 7 is taken
    // before one linked to none, and a door linked to 8 is passed over. For building 0 only doors
    // without a building match.
    int64_t findDoor(const QString& name, const QString& position, int64_t building, bool& duplicate)
    {
        int64_t result = 0, fallback = 0;
        if (!position.isEmpty()) {
            for (int64_t id : idsOf(m_doorsByPos, position)) {
                // A further door filed under the position after a match leaves the choice open.
                // Both names are shown, and the flag makes rowPass stop.
                if (result != 0) {
                    MsgDlgUnit::showError(ImportPlanUnit::getTextWithParam(2, position) + QLatin1Char('\r') +
                                          QString::fromUtf8(m_db.getCachedName(result)) + QLatin1Char('\r') +
                                          QString::fromUtf8(m_db.getCachedName(id)));
                    duplicate = true;
                    return 0;
                }
                const int64_t b = UnitMorvek100::getBuildingOf(id);
                if (b == 0 && building != 0)
                    fallback = id;
                else if (b == building)
                    result = id;
            }
        } else if (!name.isEmpty()) {
            for (int64_t id : idsOf(m_doorsByName, name.toUpper())) {
                const int64_t b = UnitMorvek100::getBuildingOf(id);
                if (b == 0 && building != 0) {
                    fallback = id;
                } else if (b == building) {
                    // The first match in id order ends the search, so doors of the same name are
                    // not reported as duplicates.
                    result = id;
                    break;
                }
            }
        }
        return result ? result : fallback;
    }

    int64_t findCylinderByPos(const QString& position, bool& duplicate)
    {
        const auto& ids = idsOf(m_cylindersByPos, position);
        // Two cylinders at one position cannot be told apart, so neither is taken; the flag makes
        // rowPass stop.
        if (ids.size() > 1) {
            MsgDlgUnit::showError(ImportPlanUnit::getTextWithParam(1, position) + QLatin1Char('\r') +
                                  QString::fromUtf8(m_db.getCachedName(ids[0])) + QLatin1Char('\r') +
                                  QString::fromUtf8(m_db.getCachedName(ids[1])));
            duplicate = true;
            return 0;
        }
        return ids.empty() ? 0 : ids[0];
    }

    // Name, length and type must all agree. A cylinder of the same name with length "30 / 40" is
    // not the one for a row that says "30 / 35", and such a row gets a new cylinder.
    int64_t findCylinderByName(const QString& name, const QString& length, const QString& type)
    {
        // Both lengths go through makeSafeIdentifier before they are compared, and both types are
        // put in upper case, so differences in case do not split a cylinder in two.
        const QString safeLength = UnitMorvek100::makeSafeIdentifier(length);
        const QString upperType = type.toUpper();
        for (int64_t id : idsOf(m_cylindersByName, name.toUpper()))
            if (UnitMorvek100::makeSafeIdentifier(peek(m_db, id, "len")) == safeLength &&
                peek(m_db, id, "ctyp").toUpper() == upperType)
                return id;
        return 0;
    }

    int64_t findKeyByName(const QString& name)
    {
        if (name.isEmpty())
            return 0;
        const auto& ids = idsOf(m_keysByName, name.toUpper());
        // Of several keys with this name, the one first in id order is taken.
        return ids.empty() ? 0 : ids[0];
    }

    int64_t findOrCreateGroup(const QString& name)
    {
        const auto& byK702 = idsOf(m_groupsByK702, name);
        const auto& byName = idsOf(m_groupsByName, name.toUpper());
        int64_t id = 0;
        if (!byK702.empty())
            id = byK702[0];
        // Of the two candidates the lower id wins: with 40 found by k702 and 25 found by name, 25
        // is taken.
        if (!byName.empty() && (id == 0 || byName[0] < id))
            id = byName[0];
        if (id != 0) {
            m_db.deleteValue(id, QByteArrayLiteral("v"));
            return id;
        }
        id = m_db.newNamedRecord(RecordClass::Group, name.toUtf8(), {});
        if (id == 0)
            return 0;
        m_db.setIntValue(id, QByteArrayLiteral("ks"), m_system);
        m_db.setValueW(id, QByteArrayLiteral("k702"), name);
        // The new group is filed at once, so the next column with this name finds it instead of
        // making another.
        m_groupsByK702[name].push_back(id);
        m_groupsByName[name.toUpper()].push_back(id);
        return id;
    }

    // Among the doors of that name (as findDoor by name takes them), the first with that position.
    int64_t findDoorAtPosition(const QString& name, const QString& position, int64_t building)
    {
        // The building has to match exactly; unlike findDoor, this search does not fall back to a
        // door without one.
        for (int64_t id : idsOf(m_doorsByName, name.toUpper()))
            if (peek(m_db, id, "pos") == position && UnitMorvek100::getBuildingOf(id) == building)
                return id;
        return 0;
    }

    // Filed by name only, as the new door has no position yet; doorPositionChanged files it there
    // later. Appending keeps the id order as long as new records get higher ids than old ones.
    void addDoor(int64_t id, const QString& name) { m_doorsByName[name.toUpper()].push_back(id); }
    void doorPositionChanged(int64_t id, const QString& oldPos, const QString& newPos)
    {
        // Without this check an unchanged position would be taken out and put back for nothing at
        // each row.
        if (oldPos == newPos)
            return;
        if (!oldPos.isEmpty())
            removeId(m_doorsByPos, oldPos, id);
        if (!newPos.isEmpty())
            insertSorted(m_doorsByPos[newPos], id);
    }
    void addCylinder(int64_t id, const QString& name)
    {
        m_cylindersByName[name.toUpper()].push_back(id);
        // Filed under the empty position, which is where cylinderPositionChanged looks for it when
        // the first position is written.
        m_cylindersByPos[QString()].push_back(id);
    }
    void cylinderPositionChanged(int64_t id, const QString& oldPos, const QString& newPos)
    {
        if (oldPos == newPos)
            return;
        removeId(m_cylindersByPos, oldPos, id);
        // The cylinder may be older than others at this position, so it is put in by id and not
        // appended.
        insertSorted(m_cylindersByPos[newPos], id);
    }
    void addKey(int64_t id, const QString& name) { m_keysByName[name.toUpper()].push_back(id); }

private:
    TMiniDB& m_db;
    int64_t m_system;
    IdLists m_doorsByName, m_doorsByPos, m_cylindersByName, m_cylindersByPos, m_keysByName, m_groupsByK702,
        m_groupsByName;
};

TPlanImport::TPlanImport(const TPlanCells& cells, const TPlanAnalysis& analysis, const TPlanImportOptions& options)
    : m_cells(cells), m_analysis(analysis), m_options(options)
{
    // A 0 means that no locking system was chosen; the records then go to system 1.
    m_system = options.lockingSystem == 0 ? 1 : options.lockingSystem;
}

TPlanImport::~TPlanImport() = default;

QString TPlanImport::value(int kind, int row) const
{
    // A missing column reads like an empty cell, so callers can ask for any kind. Where the
    // difference matters they test has() themselves.
    return has(kind) ? ImportPlanUnit::cleanCellText(m_cells.cell(col(kind), row)) : QString();
}

int TPlanImport::countOf(int kind, int row) const
{
    // An empty cell or a text such as "zwei" counts as 0. A negative number is passed on as it is,
    // and the callers deal with it.
    bool ok = false;
    const int n = value(kind, row).toInt(&ok);
    return ok ? n : 0;
}

// Checks that the chosen way of naming cylinders has its columns; the numbers are the places in
// the form's naming list. One of the two length columns is enough. Way 5 falls to the default and
// needs none, because it makes no cylinders.
bool TPlanImport::hasNamingColumns() const
{
    using namespace PlanKinds;
    const bool length = has(LengthA) || has(LengthB);
    switch (m_options.cylinderNaming) {
    case 0:
        return has(LockingNumber) && length;
    case 1:
        return has(Door) || has(Room) || has(RoomNumber);
    case 2:
        return has(LockingNumber) && has(Door);
    case 3:
        return has(Cylinder);
    case 4:
        return has(Cylinder) && length;
    default:
        return true;
    }
}

// Joins the two lengths: 30 and 35 give "30 / 35", and a missing first one gives "- / 35". If both
// are missing, or both are 0, the result is empty. A plan with only one length column gives the
// bare value, such as "35".
QString TPlanImport::getLengthText(int row) const
{
    using namespace PlanKinds;
    QString a, b;
    if (has(LengthA)) {
        a = value(LengthA, row);
        if (a.isEmpty() && has(LengthB))
            a = QStringLiteral("-");
    }
    if (has(LengthB)) {
        b = value(LengthB, row);
        if (b.isEmpty() && has(LengthA))
            b = QStringLiteral("-");
    }
    // Only the second length is there, which happens when the first has no column; it moves to the
    // front so that no separator is written.
    if (a.isEmpty() && !b.isEmpty()) {
        a = b;
        b.clear();
    }
    if (!b.isEmpty()) {
        a = a.isEmpty() ? b : a + QStringLiteral(" / ") + b;
        if (a == QLatin1String("- / -") || a == QLatin1String("0 / 0"))
            a.clear();
    }
    return a;
}

QString TPlanImport::getDoorName(int row) const
{
    using namespace PlanKinds;
    const QString door = value(Door, row);
    if (!door.isEmpty())
        return door;
    // Room number and room stand in for a missing door name, as in "101 Lager"; the trimming
    // removes the blank when either is missing.
    return (value(RoomNumber, row) + QLatin1Char(' ') + value(Room, row)).trimmed();
}

// Gives the building of a row and carries it downwards. The cells "Haus A", empty, "-" and empty
// give in turn Haus A, Haus A, none, and the building chosen in the window, because "-" also ends
// the carrying.
int64_t TPlanImport::getRowBuilding(int row)
{
    if (!has(PlanKinds::Building))
        return m_options.defaultBuilding;
    const QString name = value(PlanKinds::Building, row);
    if (name == QLatin1String("-")) {
        m_rememberedBuilding = 0;
        return 0;
    }
    if (name.isEmpty())
        return m_rememberedBuilding ? m_rememberedBuilding : m_options.defaultBuilding;
    int64_t b = UnitMorvek100::findBuildingByName(name);
    // A building the store does not know is made on the spot. If that fails, 0 is returned and the
    // building remembered so far stays.
    if (b == 0) {
        TMiniDB* db = UnitMorvek100::openMainDB();
        b = db ? db->newNamedRecord(RecordClass::Building, name.toUtf8(), {}) : 0;
    }
    if (b != 0)
        m_rememberedBuilding = b;
    return b;
}

bool TPlanImport::cylinderTakesNoKeys(int64_t cylinder)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    // The value dnl is a list separated by semicolons. The 4 has to be an entry of its own: "1;4"
    // matches and "14" does not.
    return db && QString::fromUtf8(db->peekValue(cylinder, QByteArrayLiteral("dnl")))
                     .split(QLatin1Char(';'))
                     .contains(QStringLiteral("4"));
}

// Notes an imported count on the record, where run's last step picks it up. With add set it goes
// on top of what is there: 3 onto a stored 2 gives 5, without it 3 is left. A missing or
// unreadable old value counts as nothing.
void TPlanImport::addImportedCount(int64_t id, int count, bool add)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    int total = count;
    if (add) {
        bool ok = false;
        const int old = QString::fromUtf8(db->peekValue(id, QByteArrayLiteral("imptotal"))).toInt(&ok);
        if (ok)
            total += old;
    }
    db->setIntValue(id, QByteArrayLiteral("imptotal"), total);
}

int64_t TPlanImport::importDoorOfRow(int row, bool& duplicate, bool create)
{
    using namespace PlanKinds;
    TMiniDB* db = UnitMorvek100::openMainDB();
    const QString name = getDoorName(row);
    if (name.isEmpty() || !db)
        return 0;
    const int count = has(CylinderCount) ? countOf(CylinderCount, row) : 0;
    const QString countText = count > 0 ? QString::number(count) : QString();
    const int64_t building = getRowBuilding(row);
    // A row that has just the building's name where the door should be, and no cylinder count,
    // makes no door. So a line heading the block of a building is not taken for one.
    if (countText.isEmpty() && building != 0 && name.toUpper() == QString::fromUtf8(db->getName(building)).toUpper())
        return 0;
    const QString position = value(Position, row);
    // Searching by position ignores the name and the other way round, since findDoor goes by name
    // only when it gets no position.
    int64_t door = m_options.seekByPosition ? m_finders->findDoor({}, position, building, duplicate)
                                            : m_finders->findDoor(name, {}, building, duplicate);
    if (duplicate)
        return 0;
    // The name was already met in this import, but at another position. With "Keller" at position
    // 1 in one row and at 2 in a later one, the search by name finds the first door again; this
    // step swaps it for the door at position 2 or, if there is none, for a new one.
    if (door != 0 && !m_options.seekByPosition && m_options.wantDoubleDoors &&
        std::find(m_doorsMet.begin(), m_doorsMet.end(), door) != m_doorsMet.end() &&
        peek(*db, door, "pos") != position) {
        // A door of this name made for this position earlier in the import is that row's door again, not a
        // third one.
        door = m_finders->findDoorAtPosition(name, position, building);
        // The note about doors of the same name comes once per import and not for each further
        // case.
        if (door == 0 && !m_doubleDoorShown) {
            m_doubleDoorShown = true;
            MsgDlgUnit::showInfo(LngUnit::lngTextByIdParam(26, name));
        }
    }
    if (!create)
        return door;
    if (door == 0) {
        door = db->newNamedRecord(RecordClass::Door, name.toUtf8(), {});
        if (door == 0)
            return 0;
        m_finders->addDoor(door, name);
        if (m_options.informAboutNewItems)
            MsgDlgUnit::showInfo(de("Neue Tür angelegt:") + QLatin1Char('\r') + name + QLatin1Char('\r') +
                                 de("Position: ") + position);
    }
    m_doorsMet.push_back(door);
    db->deleteValue(door, QByteArrayLiteral("v"));
    if (has(Position)) {
        // The old position is read from the store to correct the index, so this has to come before
        // the new one is written.
        m_finders->doorPositionChanged(door, peek(*db, door, "pos"), position);
        db->setValueW(door, QByteArrayLiteral("pos"), position);
    }
    // Room and room number only fill gaps in the record, while position and floor replace what was
    // there.
    if (has(Room))
        db->setValueIfEmpty(door, QByteArrayLiteral("rom"), value(Room, row).toUtf8());
    if (has(RoomNumber))
        db->setValueIfEmpty(door, QByteArrayLiteral("romn"), value(RoomNumber, row).toUtf8());
    if (has(Floor))
        db->setValueW(door, QByteArrayLiteral("flr"), value(Floor, row));
    if (has(DoorRemark))
        UnitMorvek100::addToRemarkList(door, value(DoorRemark, row));
    // This way of naming makes no cylinder that could hold the length, so the door keeps it.
    if (m_options.cylinderNaming == 5)
        db->setValueIfGiven(door, QByteArrayLiteral("len"), getLengthText(row).toUtf8());
    // A door that already has a building keeps it; the plan never moves it to another.
    if (building != 0 && UnitMorvek100::getBuildingOf(door) == 0)
        db->link(door, building, RecordClass::Door, RecordClass::Building);
    return door;
}

int64_t TPlanImport::importCylinderOfRow(int row, bool& duplicate, bool create)
{
    using namespace PlanKinds;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || m_options.cylinderNaming == 5)
        return 0;
    const QString length = getLengthText(row);
    const QString number = value(LockingNumber, row);
    const QString doorName = getDoorName(row);
    // Two blanks join the parts, as in "12  30 / 35"; trimming removes them when a part is
    // missing.
    const auto joined = [](const QString& a, const QString& b) { return (a + QStringLiteral("  ") + b).trimmed(); };
    QString base, name;
    // Says what an empty name means. Ways 1 and 3 take it as "no cylinder in this row"; the others
    // put the word for unknown in its place, so that a row with, say, just a length can still give
    // a cylinder.
    bool baseEmptyMeansNone = false;
    switch (m_options.cylinderNaming) {
    case 0:
        base = number;
        break;
    case 1:
        base = doorName;
        baseEmptyMeansNone = true;
        break;
    case 2:
        base = number;
        break;
    case 3:
        base = value(Cylinder, row);
        baseEmptyMeansNone = true;
        break;
    default:
        base = value(Cylinder, row);
        break;
    }
    if (base.isEmpty() && baseEmptyMeansNone)
        return 0;
    const bool unnamed = base.isEmpty();
    if (unnamed)
        base = LngEnv()->translateText(QStringLiteral("unbekannt"), langGerman).text;
    switch (m_options.cylinderNaming) {
    case 0:
    case 4:
        name = joined(base, length);
        break;
    case 2:
        name = joined(base, doorName);
        break;
    default:
        name = base;
        break;
    }
    if (name.isEmpty())
        return 0;
    int count = 0;
    if (has(CylinderCount)) {
        count = countOf(CylinderCount, row);
        // With a count column present, a row that has neither a name nor a count describes no
        // cylinder.
        if (unnamed && count == 0)
            return 0;
        count = std::max(0, count);
    }
    const QString position = value(Position, row);
    const QString type = value(CylinderType, row);
    const int64_t found = m_options.seekByPosition ? m_finders->findCylinderByPos(position, duplicate)
                                                   : m_finders->findCylinderByName(name, length, type);
    if (duplicate)
        return 0;
    // A count of 0 only keeps a new cylinder from being made. One that exists is still returned,
    // updated and linked.
    if (found == 0 && has(CylinderCount) && count == 0 && m_options.ignoreZeroCount)
        return 0;
    if (!create)
        return found;
    int64_t cylinder = found;
    if (cylinder == 0) {
        cylinder = db->newNamedRecord(RecordClass::Cylinder, name.toUtf8(), {});
        if (cylinder == 0)
            return 0;
        db->setIntValue(cylinder, QByteArrayLiteral("ks"), m_system);
        m_finders->addCylinder(cylinder, name);
        if (m_options.informAboutNewItems)
            MsgDlgUnit::showInfo(de("Neuer Zylinder angelegt:") + QLatin1Char('\r') + name + QLatin1Char('\r') +
                                 de("Position: ") + position);
    }
    db->deleteValue(cylinder, QByteArrayLiteral("v"));
    // Unlike a door, a cylinder keeps the position it has; the plan's position is written only
    // where none is stored. The index is told, so later rows find the cylinder there.
    if (!position.isEmpty() && peek(*db, cylinder, "pos").isEmpty()) {
        db->setValueW(cylinder, QByteArrayLiteral("pos"), position);
        m_finders->cylinderPositionChanged(cylinder, QString(), position);
    }
    if (has(CylinderType))
        db->setValueIfGiven(cylinder, QByteArrayLiteral("ctyp"), type.toUtf8());
    if (has(Surface))
        db->setValueIfGiven(cylinder, QByteArrayLiteral("ofl"), value(Surface, row).toUtf8());
    if (has(LockingNumber))
        db->setValueIfGiven(cylinder, QByteArrayLiteral("k603"), number.toUtf8());
    if (has(CylinderRemark))
        UnitMorvek100::addToRemarkList(cylinder, value(CylinderRemark, row));
    db->setValueIfGiven(cylinder, QByteArrayLiteral("len"), length.toUtf8());
    // A count of 0 writes nothing and so leaves an earlier imptotal alone.
    if (count >= 1)
        addImportedCount(cylinder, count, m_options.addKeyCounts);
    return cylinder;
}

int64_t TPlanImport::importSingleKeyOfRow(int row, bool create)
{
    using namespace PlanKinds;
    TMiniDB* db = UnitMorvek100::openMainDB();
    const QString name = value(SingleKey, row);
    if (!db || !has(SingleKey) || name.isEmpty())
        return 0;
    const int count = has(KeyCount) ? countOf(KeyCount, row) : 0;
    int64_t key = m_finders->findKeyByName(name);
    // As with cylinders, a zero count stops only the making of a new key.
    if (key == 0 && has(KeyCount) && count == 0 && m_options.ignoreZeroCount)
        return 0;
    if (!create)
        return key;
    if (key == 0) {
        key = db->newNamedRecord(RecordClass::Key, name.toUtf8(), {});
        if (key == 0)
            return 0;
        db->setIntValue(key, QByteArrayLiteral("ks"), m_system);
        // Set only when the key is made, so a key already in the store keeps its type.
        db->setValue(key, QByteArrayLiteral("kt"), QByteArrayLiteral("1"));
        m_finders->addKey(key, name);
    }
    db->deleteValue(key, QByteArrayLiteral("v"));
    if (has(Position))
        db->setValueW(key, QByteArrayLiteral("pos"), value(Position, row));
    if (has(LockingNumber))
        db->setValueIfGiven(key, QByteArrayLiteral("k603"), value(LockingNumber, row).toUtf8());
    if (has(KeyRemark))
        UnitMorvek100::addToRemarkList(key, value(KeyRemark, row));
    if (count > 0)
        addImportedCount(key, count, m_options.addKeyCounts);
    return key;
}

int64_t TPlanImport::importGroupKeyOfColumn(int column)
{
    using namespace PlanKinds;
    TMiniDB* db = UnitMorvek100::openMainDB();
    // The kinds that describe matrix columns stand in rows of the sheet, so for them col() gives a
    // row number. Hence cellOf below passes it as the second index.
    const int keyRow = col(GroupKey);
    if (!db || keyRow <= 0)
        return 0;
    const auto cellOf = [&](int kind) {
        return has(kind) ? ImportPlanUnit::cleanCellText(m_cells.cell(column, col(kind))) : QString();
    };
    QString name = cellOf(GroupKey);
    if (name.isEmpty())
        return 0;
    // Adds the group in front when it stands in a row of its own: group "Nord" and key "3" give
    // "Nord - 3". If both kinds point at the same row, the name would only be doubled.
    if (has(Group) && col(Group) != keyRow) {
        const QString group = cellOf(Group);
        if (!group.isEmpty())
            name = group + QStringLiteral(" - ") + name;
    }
    // Stays empty unless the cell holds a number above 0, so an empty text means "no usable count"
    // in the tests that follow.
    QString countText;
    if (has(GroupKeyCount)) {
        bool ok = false;
        const int n = cellOf(GroupKeyCount).toInt(&ok);
        if (ok && n > 0)
            countText = QString::number(n);
    }
    int64_t key = m_finders->findKeyByName(name);
    // A key that exists always passes. A new one is not made when there is a count row without a
    // usable count and zero counts are to be ignored, nor when its name is just "." and no count
    // is given; 0 is then returned.
    if ((key != 0 || !has(GroupKeyCount) || !countText.isEmpty() || !m_options.ignoreZeroCount) &&
        (key != 0 || name != QLatin1String(".") || !countText.isEmpty())) {
        if (key == 0) {
            key = db->newNamedRecord(RecordClass::Key, name.toUtf8(), {});
            if (key == 0)
                return 0;
            db->setIntValue(key, QByteArrayLiteral("ks"), m_system);
            m_finders->addKey(key, name);
        }
        db->deleteValue(key, QByteArrayLiteral("v"));
        // Written outright instead of through addImportedCount, so of two columns naming the same
        // key the later count stands.
        if (!countText.isEmpty())
            db->setValueW(key, QByteArrayLiteral("imptotal"), countText);
        // The type is taken from the type row, failing that from the wording of the key's name,
        // and failing that it is 2. It is written only if the key has no type yet.
        int type = has(KeyType) ? ImportPlanUnit::keyTypeFromText(cellOf(KeyType)) : 0;
        if (type < 1)
            type = ImportPlanUnit::keyTypeFromText(name.toUpper());
        db->setValueIfEmpty(key, QByteArrayLiteral("kt"), QByteArray::number(type < 1 ? 2 : type));
    }
    return key;
}

// Deals with columns that tie single keys to cylinders by the marks I, M and Z instead of
// describing a group key. Returns true when the column is settled and columnPass should skip it.
// Any other mark, or no M or Z at all, makes it an ordinary column.
bool TPlanImport::linkSpecialColumn(int column)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || !has(PlanKinds::GroupKey))
        return false;
    std::vector<int> iRows, mzRows;
    for (int row = m_analysis.firstDataRow; row < m_cells.rowCount(); ++row) {
        QString text = m_cells.cell(column, row);
        qsizetype b = 0;
        // Blanks, tabs and line breaks in front of a mark are skipped, since they all lie below
        // code 33.
        while (b < text.size() && text[b].unicode() < 33)
            ++b;
        const uint8_t cls = ImportPlanUnit::classifyMarkCell(text.mid(b));
        if (cls == TPlanAnalysis::Empty)
            continue;
        if (cls == TPlanAnalysis::MarkI)
            iRows.push_back(row);
        else if (cls == TPlanAnalysis::MarkM || cls == TPlanAnalysis::MarkZ)
            mzRows.push_back(row);
        else
            return false;
    }
    if (mzRows.empty())
        return false;
    if (iRows.empty())
        return true;
    TItemList keys, cylinders;
    // The ids come from rowPass, so this works only after it; rows that gave no key are passed
    // over.
    for (int row : iRows)
        if (int64_t key = m_rowKeys[static_cast<size_t>(row)])
            keys.add(key);
    for (int row : mzRows)
        if (int64_t cylinder = m_rowCylinders[static_cast<size_t>(row)]) {
            const QString text = m_cells.cell(column, row).trimmed();
            db->setValue(cylinder, QByteArrayLiteral("k605"),
                         ImportPlanUnit::classifyMarkCell(text) == TPlanAnalysis::MarkM ? QByteArrayLiteral("M")
                                                                                        : QByteArrayLiteral("Z"));
            cylinders.add(cylinder);
        }
    // Several rows can have led to the same record. Each key is then linked with each cylinder:
    // two keys and three cylinders make six links.
    keys.removeDuplicates();
    cylinders.removeDuplicates();
    for (int64_t key : keys.ids())
        for (int64_t cylinder : cylinders.ids())
            db->link(key, cylinder, RecordClass::Key, RecordClass::Cylinder);
    return true;
}

void TPlanImport::rowPass(platform::ProgressSteps& steps)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    for (int row = m_analysis.firstDataRow; row < m_cells.rowCount(); ++row) {
        steps.step();
        bool duplicate = false;
        const int64_t door = importDoorOfRow(row, duplicate, true);
        // The flag in the object outlasts this pass and makes columnPass return at once.
        if (duplicate) {
            m_duplicate = true;
            return;
        }
        const int64_t cylinder = importCylinderOfRow(row, duplicate, true);
        if (duplicate) {
            m_duplicate = true;
            return;
        }
        const int64_t key = importSingleKeyOfRow(row, true);
        // The ids are kept by grid row, 0 meaning none, so that columnPass can go from a mark
        // straight to its records.
        m_rowDoors[static_cast<size_t>(row)] = door;
        m_rowCylinders[static_cast<size_t>(row)] = cylinder;
        m_rowKeys[static_cast<size_t>(row)] = key;
        if (door && cylinder) {
            // The import holds write access and has made sure no one else locks records, so the door's
            // cylinder is replaced directly rather than under a record lock per row.
            if (!m_options.multiCylsPerDoor) {
                TItemList old;
                db->getLinks(door, RecordClass::Cylinder, old);
                for (int64_t other : old.ids())
                    if (other != cylinder)
                        db->unlink(door, other, RecordClass::Door, RecordClass::Cylinder);
            }
            if (!db->isLinkedTo(door, RecordClass::Cylinder, cylinder))
                db->link(door, cylinder, RecordClass::Door, RecordClass::Cylinder);
        }
        // The row's key goes to the cylinder if there is one that takes keys. Otherwise it is
        // linked to the door itself.
        const int64_t keyCylinder = cylinder && !cylinderTakesNoKeys(cylinder) ? cylinder : 0;
        if (keyCylinder && key)
            db->link(keyCylinder, key, RecordClass::Cylinder, RecordClass::Key);
        else if (!keyCylinder && door && key)
            db->link(door, key, RecordClass::Door, RecordClass::Key);
    }
}

void TPlanImport::columnPass(platform::ProgressSteps& steps)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    const int firstCol = m_analysis.firstMatrixCol;
    // A first column of 0 or less means that the sheet has no matrix.
    if (firstCol <= 0 || m_duplicate)
        return;
    for (int column = firstCol; column < m_cells.colCount(); ++column) {
        steps.step();
        if (linkSpecialColumn(column))
            continue;
        const int64_t key = importGroupKeyOfColumn(column);
        // Read from the store and not from the sheet, because a key that had a type has kept it.
        const int type = key ? db->getIntValue(key, QByteArrayLiteral("kt")) : 0;
        int64_t group = 0;
        if (m_options.cylinderNaming != 5) {
            QString groupName = has(PlanKinds::Group)
                                    ? ImportPlanUnit::cleanCellText(m_cells.cell(column, col(PlanKinds::Group)))
                                    : QString();
            // A key of type 2 without a group of its own in the plan gets one that bears the key's
            // name.
            if (groupName.isEmpty() && type == 2 && key)
                groupName = QString::fromUtf8(db->getName(key));
            if (!groupName.isEmpty())
                group = m_finders->findOrCreateGroup(groupName);
        }
        if (!group && !key)
            continue;
        if (group && key)
            db->link(group, key, RecordClass::Group, RecordClass::Key);
        // A key of type 5 without a group is made, but its marks are not turned into links.
        if (!group && type == 5)
            continue;
        for (int row = m_analysis.firstDataRow; row < m_cells.rowCount(); ++row) {
            QString text = m_cells.cell(column, row);
            qsizetype b = 0;
            while (b < text.size() && text[b].unicode() < 33)
                ++b;
            if (!ImportPlanUnit::isMarked(ImportPlanUnit::classifyMarkCell(text.mid(b))))
                continue;
            int64_t cylinder = m_rowCylinders[static_cast<size_t>(row)];
            if (cylinder && cylinderTakesNoKeys(cylinder))
                cylinder = 0;
            if (cylinder) {
                // The group already carries the key through the link made above, so the cylinder
                // is linked to the group alone. Only without a group is it linked to the key
                // directly.
                if (group)
                    db->link(cylinder, group, RecordClass::Cylinder, RecordClass::Group);
                else
                    db->link(cylinder, key, RecordClass::Cylinder, RecordClass::Key);
            } else if (const int64_t door = m_rowDoors[static_cast<size_t>(row)]; door && key) {
                db->link(door, key, RecordClass::Door, RecordClass::Key);
            }
        }
    }
}

TPlanImport::Result TPlanImport::run()
{
    m_rememberedBuilding = 0;
    // Tested before the store is touched, so a plan that cannot name its cylinders changes
    // nothing.
    if (!hasNamingColumns()) {
        MsgDlgUnit::showError(ImportPlanUnit::getText(17));
        return Result::MissingColumn;
    }
    if (!UnitMorvek100::ensureDatabaseOpen()) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return Result::NoStore;
    }
    TMiniDB& db = *UnitMorvek100::openMainDB();
    TWriteAccess access(db, UserCanEditSystems, true);
    if (!access.granted()) {
        UnitMorvek100Win::showFileBlockedMessage();
        return Result::Refused;
    }
    QByteArray holder;
    if (TItemsLock* locks = db.itemLocks())
        locks->getOtherLockHolder(holder);
    if (!holder.isEmpty()) {
        // Given back before the message, so that write access is not held while the box waits for
        // the user.
        access.release();
        MiniDBUnit::showExclusiveAccessRefused(holder);
        return Result::Refused;
    }
    // Must come before the finders are built, as their index would otherwise miss what others have
    // saved meanwhile.
    db.reloadDB();
    TUpdateBracket bracket(db);
    platform::processMessagesGuarded();

    m_finders = std::make_unique<TPlanFinders>(db, m_system);
    // One entry for each grid row, headings included, so the row number serves as the index
    // without any shift.
    const size_t rows = static_cast<size_t>(std::max(0, m_cells.rowCount()));
    m_rowDoors.assign(rows, 0);
    m_rowCylinders.assign(rows, 0);
    m_rowKeys.assign(rows, 0);
    m_doorsMet.clear();
    m_doubleDoorShown = false;
    m_duplicate = false;

    // The bar only: a plan imported in part would be worse than one not imported, and there is no going back.
    platform::ProgressSteps steps(std::max(0, m_cells.rowCount() - m_analysis.firstDataRow) +
                                  std::max(0, m_cells.colCount() - m_analysis.firstMatrixCol));
    rowPass(steps);
    m_doorsMet.clear();
    columnPass(steps);
    m_rowDoors.clear();
    m_rowCylinders.clear();
    m_rowKeys.clear();
    // The index matches the store only while the import keeps it up, so it goes with the passes
    // that used it.
    m_finders.reset();
    platform::processMessagesGuarded();

    // The totals are complete only after both passes. They are applied before the bracket closes,
    // so that they are saved together with the records.
    ImportJournalUnit::applyImportedKeyTotals(m_options.addToOldCount);
    ImportJournalUnit::applyImportedCylinderTotals(m_options.addToOldCount);
    const bool saved = bracket.close();
    access.release();
    platform::processMessagesGuarded();
    // Done even when the save failed, because the records in memory have changed in either case.
    db.refreshAllCachedTexts();
    // The store has told why the save failed, naming the button pressed and what to press then; a box of our own
    // would be a second answer to the one press.
    if (!saved)
        return Result::SaveFailed;
    return Result::Done;
}
