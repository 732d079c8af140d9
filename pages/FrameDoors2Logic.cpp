#include "foundation/BasicsUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameKeysUnit.h"
#include "platform/Dialogs.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <algorithm>

namespace DoorsLogic {

namespace {

QString shown(QString text)
{
    return LngUnit::withLineBreaks(text, LngUnit::LineBreak::Lf);
}

QByteArray trimmedField(const QString& text)
{
    return text.trimmed().toUtf8();
}

bool holdsLock(TMiniDB& db, int64_t id)
{
    const TItemsLock* locks = db.itemLocks();
    if (!locks)
        return false;
    const QList<QByteArray> own = BasicsUnit::parseCommaTextBytes(locks->ownItems());
    return own.contains(QByteArray::number(id));
}

// Record locks this save takes beside the door's, taken and given back in one write of the lock file each;
// those held before stay.
class TExtraLocks
{
public:
    explicit TExtraLocks(TMiniDB& db) : m_db(db) {}
    ~TExtraLocks() { release(0); }
    // False when another workstation holds one of the records; the write access then ended and the refusal was
    // shown, as a refused record lock does.
    bool lock(const QList<int64_t>& ids, int32_t ticket)
    {
        TItemsLock* locks = m_db.itemLocks();
        QList<QByteArray> items;
        for (int64_t id : ids)
            if (id != 0 && !holdsLock(m_db, id))
                items << QByteArray::number(id);
        if (!locks || items.isEmpty())
            return true;
        QByteArray holder = QByteArrayLiteral("*");
        locks->setDBAccess(holder, TItemsLock::Lock, &items);
        if (!holder.isEmpty()) {
            m_db.endWriteAccess(ticket);
            MiniDBUnit::showLockRefusal(holder, false);
            return false;
        }
        m_taken += items;
        return true;
    }
    // Gives the taken locks back, with the door's when it is not 0.
    void release(int64_t door)
    {
        QList<QByteArray> items = m_taken;
        if (door != 0)
            items << QByteArray::number(door);
        m_taken.clear();
        if (items.isEmpty() || !m_db.itemLocks())
            return;
        QByteArray result;
        m_db.itemLocks()->setDBAccess(result, TItemsLock::Unlock, &items);
    }

private:
    TMiniDB& m_db;
    QList<QByteArray> m_taken;
};

// What the save settled before the door's fields are written.
struct TDoorFields
{
    QString name;
    int64_t system = 0;
    int64_t cylinder = 0; // the existing cylinder to link; 0: one named so is made, or none
    int32_t ticket = 0;
};

// The door's links and fields; false when a link was refused.
bool writeDoor(TMiniDB& db, int64_t id, const TDoorFields& fields, const TDoorInput& input, bool& keyLinked)
{
    const int64_t building = input.cylinder.building;
    const int64_t system = fields.system;
    if (!db.setSingleLink(id, building, DoorClass, BuildingClass, fields.ticket))
        return false;
    {
        TUpdateBracket bracket(db);
        db.setValue(id, "n", fields.name.toUtf8());
        db.setValue(id, "flr", trimmedField(input.floor));
        db.setValue(id, "romn", trimmedField(input.roomNumber));
        db.setValue(id, "rom", trimmedField(input.room));
        db.setValue(id, "pos", trimmedField(input.position));
        if (system != 0)
            db.setValue(id, "ks", QByteArray::number(system));
        else
            db.deleteValue(id, "ks");
        db.setValue(id, "r", KeysLogic::remarkToField(input.remark));
    }
    if (!input.severalCylinders) {
        int64_t linked = fields.cylinder;
        if (linked == 0 && !input.cylinder.cylinderName.isEmpty()) {
            TUpdateBracket bracket(db);
            linked = db.newNamedRecord(CylinderClass, input.cylinder.cylinderName.toUtf8(), {});
            if (linked != 0) {
                if (system != 0)
                    db.setValue(linked, "ks", QByteArray::number(system));
                else
                    MsgDlgUnit::showInfo(FrameDoors2Unit::getText(11));
            }
        }
        if (!db.setSingleLink(id, linked, DoorClass, CylinderClass, fields.ticket))
            return false;
        TUpdateBracket bracket(db);
        if (linked != 0) {
            if (input.lengthWritable)
                db.setValue(linked, "len", trimmedField(input.length));
            if (input.positionWritable)
                db.setValue(linked, "pos", trimmedField(input.cylinderPosition));
            db.deleteValue(id, "ks");
            db.deleteValue(id, "cyl");
            db.deleteValue(id, "len");
        } else {
            db.setValue(id, "cyl", input.cylinder.cylinderName.toUtf8());
            db.setValue(id, "len", trimmedField(input.length));
        }
    }
    if (input.pendingKey != 0 && db.lockRecord(input.pendingKey, true, 0, false)) {
        {
            TUpdateBracket bracket(db);
            db.link(id, input.pendingKey, DoorClass, KeyClass);
        }
        db.unlockRecord(input.pendingKey);
        keyLinked = true;
    }
    return true;
}

DoorSaveOutcome doorOutcome(FrameMotherUnit::RecordSaveOutcome outcome)
{
    using FrameMotherUnit::RecordSaveOutcome;
    switch (outcome) {
    case RecordSaveOutcome::Saved:
        return DoorSaveOutcome::Saved;
    case RecordSaveOutcome::NameClash:
        return DoorSaveOutcome::NameClash;
    case RecordSaveOutcome::LockRefused:
        return DoorSaveOutcome::LockRefused;
    case RecordSaveOutcome::NotCreated:
        return DoorSaveOutcome::NotCreated;
    case RecordSaveOutcome::LinksRefused:
        return DoorSaveOutcome::LinkRefused;
    case RecordSaveOutcome::AccessRefused:
        break;
    }
    return DoorSaveOutcome::AccessRefused;
}

} // namespace

bool isOwnSystemBuilding(TMiniDB& db, int64_t building)
{
    return building != 0 && db.peekValue(building, "ks") == "1001";
}

TCylinderInput readCylinderInput(TMiniDB& db, int64_t door, int64_t building, int64_t system,
                                 const QString& cylinderText, const QString& lockNumber, const QString& length)
{
    TCylinderInput in;
    in.building = building;
    in.system = system;
    in.cylinderName = cylinderText.trimmed();
    if (in.cylinderName == QLatin1String("-"))
        in.cylinderName.clear();
    in.lockNumber = lockNumber.trimmed();
    if (in.cylinderName.isEmpty())
        return in;
    int64_t searched = system;
    if (searched == 0 && isOwnSystemBuilding(db, building))
        searched = building + OwnSystemEntry;
    // The door's own cylinder stays the door's while it keeps its name: the length typed here is written into it,
    // and its lock number, keys and links stay with the door. That holds whatever system the search below would use,
    // for a cylinder kept out of its building's own system has none.
    const int64_t linked = door != 0 ? db.getFirstLink(door, CylinderClass) : 0;
    if (linked != 0 && UnitMorvek100::normalizeName(QString::fromUtf8(db.getCachedName(linked))) ==
                           UnitMorvek100::normalizeName(in.cylinderName)) {
        in.cylinderId = linked;
        return in;
    }
    in.cylinderId =
        UnitMorvek100::findCylinderByNameAndLength(in.cylinderName, static_cast<int32_t>(searched), length.trimmed());
    return in;
}

TDoorSaveResult saveDoor(TMiniDB& db, int64_t id, const TDoorInput& input)
{
    TDoorSaveResult result;
    result.id = id;
    const bool isNew = id == 0;
    const QString name = input.name.trimmed();
    const int64_t building = input.cylinder.building;
    int64_t system = input.cylinder.system;
    const auto nameClash = [&] {
        const bool unchanged =
            !isNew && QString::fromUtf8(db.getName(id)) == name && db.getFirstLink(id, BuildingClass) == building;
        return !unchanged && UnitMorvek100::findDoorByName(name, building, id) != 0;
    };
    const QString nameClashText = FrameDoors2Unit::getText(6) + QLatin1Char('\n') + UnitMorvek100::getText(119);
    const auto refuseName = [&] {
        MsgDlgUnit::showError(nameClashText);
        result.outcome = DoorSaveOutcome::NameClash;
        return result;
    };

    // A door made for a key links it: a change of that key as well.
    if (input.pendingKey != 0) {
        TItemList key;
        key.add(input.pendingKey);
        if (UserAuthUnit::CurrentUserAuth().isDeniedToChangeEach(key))
            return result;
    }
    // Checks and questions on the freshly read store, before the data file is locked.
    db.reloadDB();
    if (nameClash())
        return refuseName();
    if (system == OwnSystemEntry) {
        MsgDlgUnit::showError(UnitMorvek100::getText(37));
        result.outcome = DoorSaveOutcome::OwnSystemAlone;
        return result;
    }
    const bool own = isOwnSystemBuilding(db, building);
    if (building != 0 && own && system == 0 &&
        MsgDlgUnit::askYesNo(shown(UnitMorvek100::getText(38))) == platform::drYes)
        system = building + OwnSystemEntry;
    if (system >= OwnSystemEntry && !own) {
        system = db.peekValue(building, "ks").toLongLong();
        QString text = UnitMorvek100::getText(41) + QLatin1Char('\n');
        text += system != 0 ? UnitMorvek100::getTextWithParam(40, UnitMorvek100::getLockingSystemName(system)).text
                            : UnitMorvek100::getText(39);
        MsgDlgUnit::showInfo(text);
    }
    result.system = system;

    FrameMotherUnit::TRecordSaveSteps steps;
    steps.recordClass = DoorClass;
    // Another workstation may have saved a door of that name while the question was open.
    steps.nameTaken = [&](TMiniDB&, int64_t) { return nameClash(); };
    steps.nameClashText = nameClashText;
    // The door's partners are locked before a new door exists, so a refusal leaves no record behind.
    TExtraLocks partners(db);
    const int64_t cylinder = input.severalCylinders ? 0 : input.cylinder.cylinderId;
    int32_t ticket = 0;
    steps.lockOthers = [&](TMiniDB&, int64_t door, int32_t writeTicket) {
        ticket = writeTicket;
        return partners.lock({building, cylinder, door}, writeTicket);
    };
    steps.releaseOthers = [&](TMiniDB&, int64_t door) { partners.release(door); };
    // From a refused link on, the door keeps its lock and id (the page stays editing that record) and what was
    // written stands.
    steps.writeFields = [&](TMiniDB&, int64_t door) {
        const TDoorFields fields{name, system, cylinder, ticket};
        return writeDoor(db, door, fields, input, result.keyLinked);
    };
    const FrameMotherUnit::TRecordSaveResult saved = FrameMotherUnit::saveRecordSteps(db, id, steps, UserCanEditDoors);
    result.id = saved.id;
    result.outcome = doorOutcome(saved.outcome);
    if (result.outcome == DoorSaveOutcome::Saved) {
        db.refreshCachedText(result.id);
        UnitMorvek100::rebuildLockingSystemList();
    }
    return result;
}

// ---------------------------------------------------------------- matching keys

QString personsText(TMiniDB& db, int64_t key)
{
    TItemList persons;
    db.getLinks(key, PersonClass, persons);
    QString text;
    for (int64_t p : persons.ids()) {
        const QString name = UnitMorvek100::linkedNameInList(p, QString::fromUtf8(db.getCachedName(p)));
        if (name.isEmpty())
            continue;
        if (text.size() > 100) {
            text += QStringLiteral(" ...; ");
            break;
        }
        text += name + QStringLiteral("; ");
    }
    text.chop(2);
    return text.isEmpty() ? text : QLatin1Char(' ') + text;
}

TKeyRow keyRow(TMiniDB& db, int64_t key, const QString& name)
{
    TKeyRow row;
    row.id = key;
    row.name = QLatin1Char(' ') + (name.isEmpty() ? QString::fromUtf8(db.getCachedDisplayText(key, false)) : name);
    QString total = QString::fromUtf8(db.peekValue(key, "total"));
    if (total.size() < 2)
        total.prepend(QLatin1Char(' '));
    row.stock = QString::fromUtf8(db.peekValue(key, "cnt")) + QStringLiteral(" / ") + total;
    row.persons = personsText(db, key);
    return row;
}

std::vector<TKeyRow> keysOfDoor(TMiniDB& db, int64_t door)
{
    const std::unique_ptr<TItemList> keys = UnitMorvek100::collectKeysForDoor(door, true, true);
    // A stable sort of (sort key, position) pairs: the order a sorted insert of each key would give.
    struct Entry
    {
        QByteArray sortKey;
        int64_t id;
        QByteArray text;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(keys->count()));
    for (int64_t id : keys->ids()) {
        // A key of a locking system hidden from the user opens the door all the same; the list does not name it.
        if (!UnitMorvek100::isNamedIn(UnitMorvek100::TNaming::List, id))
            continue;
        QByteArray text = db.getCachedDisplayText(id, false);
        QByteArray sortKey = UnitMorvek100::getSortKey(KeyClass, text).toLower();
        entries.push_back({std::move(sortKey), id, std::move(text)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.sortKey < b.sortKey; });
    std::vector<TKeyRow> rows;
    rows.reserve(entries.size());
    for (const Entry& e : entries)
        rows.push_back(keyRow(db, e.id, QString::fromUtf8(e.text)));
    return rows;
}

} // namespace DoorsLogic
