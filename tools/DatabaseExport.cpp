#include "tools/DatabaseExport.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ItemListUnit.h"
#include "platform/WaitPanel.h"
#include "store/ItemLockUnit.h"
#include "store/MandantUnitRelations.h"
#include "store/MarkedBuildingsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <vector>

namespace DBExportUnit {

namespace {

bool isLinkKey(const QByteArray& key)
{
    if (key.size() < 2 || key.at(0) != 'l')
        return false;
    for (qsizetype i = 1; i < key.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(key.at(i))))
            return false;
    return true;
}

// The fields of a person that a copy without personal data may keep besides its links to keys: the store's own
// id, class and activity, the running name it was given and the external flag. Department, number and remark
// stay only where the user chose to keep them.
bool isKeptPersonField(const QByteArray& key, int options)
{
    if (key == "i" || key == "c" || key == "v" || key == "n" || key == "ext" || isLinkKey(key))
        return true;
    if (key == "Abt")
        return !(options & eoRemoveDepartment);
    if (key == "Nr")
        return !(options & eoRemoveNumber);
    if (key == "r")
        return !(options & eoRemoveRemark);
    return false;
}

// The linked-file chain below a record, top down: each class with the class it links further down. A record of
// the chain is held by any other link it has: its owner record, or the chain record above it.
struct TChainStep
{
    int recordClass;
    int below;
};
constexpr TChainStep LinkedFileChain[] = {
    {RecordClass::AttachmentDateGroup, RecordClass::AttachmentEntry},
    {RecordClass::AttachmentEntry, RecordClass::Attachment},
    {RecordClass::Attachment, RecordClass::AttachmentFile},
    {RecordClass::AttachmentFile, RecordClass::AttachmentFolder},
    {RecordClass::AttachmentFolder, 0},
};

// The linked-file records reached from records stripped of what names them, to be removed once nothing else holds
// them: a file's name ("Vertrag Anton.csv") and folder name the person as well as the person's own name did.
class TLinkedFileLeftovers
{
public:
    // Cuts the record's links to its date groups and its direct attachment, remembering the chain below them.
    void cutFrom(TMiniDB& db, int64_t id)
    {
        const int recordClass = db.getClass(id);
        for (int top : {RecordClass::AttachmentDateGroup, RecordClass::Attachment}) {
            TItemList linked;
            db.getLinks(id, top, linked);
            for (int64_t l : linked.ids()) {
                collect(db, l, top);
                db.unlink(id, l, recordClass, top);
            }
            db.deleteValue(id, "l" + QByteArray::number(top));
        }
    }
    // Removes every remembered record nobody but the chain below it links any more, top down, so that each removal
    // frees the next step.
    void removeUnheld(TMiniDB& db)
    {
        for (const TChainStep& step : LinkedFileChain)
            for (int64_t id : m_found)
                if (db.getClass(id) == step.recordClass && !isHeld(db, id, step.below))
                    db.deleteRecord(id);
    }

private:
    void collect(TMiniDB& db, int64_t id, int recordClass)
    {
        if (m_seen.contains(id))
            return;
        m_seen.insert(id);
        m_found.push_back(id);
        for (const TChainStep& step : LinkedFileChain) {
            if (step.recordClass != recordClass || step.below == 0)
                continue;
            TItemList below;
            db.getLinks(id, step.below, below);
            for (int64_t b : below.ids())
                collect(db, b, step.below);
        }
    }
    static bool isHeld(TMiniDB& db, int64_t id, int below)
    {
        TQStringList fields;
        if (!db.copyRecordInto(id, fields))
            return true;
        for (const QByteArray& f : fields.lines()) {
            const qsizetype eq = f.indexOf('=');
            const QByteArray key = f.left(eq);
            if (isLinkKey(key) && key != "l" + QByteArray::number(below) && eq + 1 < f.size())
                return true;
        }
        return false;
    }
    QSet<int64_t> m_seen;
    std::vector<int64_t> m_found;
};

// A person given a running name keeps nothing else that names or reaches it (e-mail, phone, address, room, its
// building, exit date, external id, linked files ...): the copy is made to be handed on without personal data.
void stripPerson(TMiniDB& db, int64_t id, int options, TLinkedFileLeftovers& leftovers)
{
    TQStringList fields;
    if (!db.copyRecordInto(id, fields))
        return;
    for (const QByteArray& f : fields.lines()) {
        const QByteArray key = f.left(f.indexOf('='));
        if (!isKeptPersonField(key, options))
            db.deleteValue(id, key);
    }
    TItemList buildings;
    db.getLinks(id, RecordClass::Building, buildings);
    for (int64_t b : buildings.ids())
        db.unlink(id, b, RecordClass::Person, RecordClass::Building);
    db.deleteValue(id, "l" + QByteArray::number(RecordClass::Building));
    leftovers.cutFrom(db, id);
}

// The marked buildings with their daughter records.
TItemList markedSet()
{
    TItemList set;
    for (int64_t b : MarkedBuildingsUnit::markedBuildingsForExport()) {
        const auto family = MandantUnit::getDaughterRecords(b, true);
        for (int64_t id : family ? family->ids() : std::vector<int64_t>{})
            if (!set.contains(id))
                set.add(id);
    }
    return set;
}

bool filterPersons(TMiniDB& db, int options, const TItemList& marked, platform::ProgressSteps& steps,
                   TLinkedFileLeftovers& leftovers)
{
    TItemList persons;
    db.getIdsOfClass(RecordClass::Person, &persons);
    int running = 0;
    for (int64_t p : persons.ids()) {
        if (!steps.step())
            return false;
        int mine = options;
        // Where every person loses all anyway, whether this one belongs to a marked building changes nothing:
        // looking it up walks the buildings each of the person's keys reaches.
        if ((options & eoOnlyHousePersons) && (options & eoWithoutPersons) != eoWithoutPersons &&
            !MandantUnit::isBuildingInList(p, &marked) && !MandantUnit::reachesAnyBuilding(p, &marked))
            mine |= eoWithoutPersons;
        if (mine & eoReplaceNames)
            db.setValue(p, QByteArrayLiteral("n"), "Person" + QByteArray::number(++running));
        if (mine & (eoReplaceNames | eoDeactivatePersons))
            stripPerson(db, p, mine, leftovers);
        if (mine & eoRemoveDepartment)
            db.deleteValue(p, QByteArrayLiteral("Abt"));
        if (mine & eoRemoveNumber)
            db.deleteValue(p, QByteArrayLiteral("Nr"));
        if (mine & eoRemoveRemark)
            db.deleteValue(p, QByteArrayLiteral("r"));
        if (mine & eoDeactivatePersons)
            db.deactivateRecord(p);
    }
    return true;
}

bool deleteOutsideMarked(TMiniDB& db, const TItemList& marked, platform::ProgressSteps& steps)
{
    for (int recordClass : {RecordClass::Key, RecordClass::Cylinder, RecordClass::Door}) {
        TItemList ids;
        db.getActiveIdsOfClass(recordClass, &ids);
        for (int64_t id : ids.ids()) {
            if (!steps.step())
                return false;
            if (MandantUnit::isInBuilding(id, 0, &marked))
                continue;
            if (recordClass == RecordClass::Key)
                db.deleteValue(id, QByteArrayLiteral("own"));
            db.deleteRecord(id);
        }
    }
    TItemList buildings;
    db.getActiveIdsOfClass(RecordClass::Building, &buildings);
    for (int64_t b : buildings.ids())
        if (!marked.contains(b))
            db.deleteRecord(b);
    return true;
}

// What a user stripped of its name keeps: the store's own fields, the name "User", its rights and restrictions, and
// its links. The printable name, remark, passwords and personal settings (which hold the user's folders) go.
bool isKeptUserField(const QByteArray& key)
{
    static const QList<QByteArray> kept = {"i", "c", "v", "n", "rg", "saco", "cnvks", "cnvb"};
    return kept.contains(key) || isLinkKey(key);
}

void filterUsers(TMiniDB& db, TLinkedFileLeftovers& leftovers)
{
    TItemList users;
    db.getIdsOfClass(RecordClass::User, &users);
    for (int64_t u : users.ids()) {
        TQStringList fields;
        if (db.copyRecordInto(u, fields))
            for (const QByteArray& f : fields.lines())
                if (const QByteArray key = f.left(f.indexOf('=')); !isKeptUserField(key))
                    db.deleteValue(u, key);
        db.setValue(u, QByteArrayLiteral("n"), QByteArrayLiteral("User"));
        leftovers.cutFrom(db, u);
        db.deactivateRecord(u);
    }
}

// The files a second store leaves beside the copy; its run mark goes with the store itself.
void removeLeftovers(const QString& target)
{
    const QFileInfo info(target);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    QFile::remove(target + QStringLiteral(".bak"));
    for (const char* extension : {".wpf", ".wpi"})
        QFile::remove(base + QLatin1String(extension));
}

} // namespace

int exportOptions(const TExportChoices& c)
{
    int options = 0;
    if (c.anonymise) {
        options = (c.names ? eoReplaceNames : 0) | (c.department ? eoRemoveDepartment : 0) |
                  (c.number ? eoRemoveNumber : 0) | (c.remark ? eoRemoveRemark : 0);
        if (options == 0)
            return -1;
    }
    if (c.persons == TExportChoices::NoPersons)
        options = eoWithoutPersons;
    else if (c.persons == TExportChoices::HousePersons)
        options |= eoOnlyHousePersons;
    if (c.onlyMarkedBuildings)
        options |= eoOnlyMarkedBuildings;
    if (c.removeUsers)
        options |= eoAnonymousUsers;
    if (c.addUser)
        options |= eoAddUser;
    return options;
}

QString targetFileName(const QString& chosen, int options)
{
    const QFileInfo info(chosen);
    const QString base = info.suffix().isEmpty() ? chosen : info.path() + QLatin1Char('/') + info.completeBaseName();
    return base + (options == 0 ? QStringLiteral(".vdb") : QStringLiteral(".vdbX"));
}

namespace {

// The filter of filterExportedCopy, stopping without a save when the user cancels on the wait panel.
TExportResult filterCopy(const QString& path, int options, const QString& userName, const QString& password)
{
    TMiniDB copy;
    if (!copy.openPath(path, QStringLiteral("Morvek")))
        return TExportResult::Failed;
    bool saved = false;
    bool cancelled = false;
    {
        // The export's own copy, filtered before it is handed out.
        TWriteAccess access(copy, ProgramOwnWrite);
        if (!access.granted())
            return TExportResult::Failed;
        // Nobody else knows the copy yet; holding all its records at once spares a lock-file round per change.
        TItemsLock* locks = copy.itemLocks();
        QByteArray holder;
        if (locks)
            locks->lockDatabase(holder);
        int steps = copy.countOfClass(RecordClass::Person);
        if (options & eoOnlyMarkedBuildings)
            for (int recordClass : {RecordClass::Key, RecordClass::Cylinder, RecordClass::Door})
                steps += copy.countOfClass(recordClass);
        platform::ProgressSteps progress(steps);
        const bool autosave = copy.autosave();
        copy.setAutosave(false);
        copy.beginUpdate();
        const TItemList marked = markedSet();
        TLinkedFileLeftovers leftovers;
        cancelled = !filterPersons(copy, options, marked, progress, leftovers) ||
                    ((options & eoOnlyMarkedBuildings) && !deleteOutsideMarked(copy, marked, progress));
        if (!cancelled && (options & eoAnonymousUsers))
            filterUsers(copy, leftovers);
        if (!cancelled)
            leftovers.removeUnheld(copy);
        bool userMade = true;
        if (!cancelled && (options & eoAddUser)) {
            const int64_t user = copy.newNamedRecord(RecordClass::User, userName.toUtf8(), {});
            userMade = user != 0 && UnitMorvek100::setUserPassword(copy, user, password);
        }
        copy.setAutosave(autosave);
        saved = copy.endUpdate() && userMade;
        if (locks && holder.isEmpty())
            locks->unlockDatabase();
    }
    copy.close();
    return cancelled ? TExportResult::Cancelled : saved ? TExportResult::Written : TExportResult::Failed;
}

} // namespace

bool filterExportedCopy(const QString& path, int options, const QString& userName, const QString& password)
{
    return filterCopy(path, options, userName, password) == TExportResult::Written;
}

TExportResult exportDatabase(const QString& target, int options, const QString& userName, const QString& password)
{
    // A user nobody can log in as would lock the receiver out of the copy.
    if ((options & eoAddUser) && !BasicsUnit::isNotBlank(password))
        return TExportResult::PasswordMissing;
    if (QFileInfo::exists(target))
        return TExportResult::TargetExists;
    TMiniDB* db = UnitMorvek100::openMainDB();
    TExportResult result = db && db->saveCopyAs(target) ? TExportResult::Written : TExportResult::Failed;
    if (result == TExportResult::Written && options != 0) {
        result = filterCopy(target, options, userName.trimmed(), password.trimmed());
        removeLeftovers(target);
    }
    if (result != TExportResult::Written)
        QFile::remove(target);
    return result;
}

} // namespace DBExportUnit
