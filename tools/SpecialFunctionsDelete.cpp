// Mass deletions and the locking-system and cabinet tools.

#include "foundation/BasicsUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/TransferUnit.h"
#include "tools/SpecialDeleteUnit.h"
#include "tools/SpecialFunctions.h"
#include "tools/SpecialFunctionsInternal.h"

using namespace SpecialFunctionsInternal;

namespace SpecialDeleteUnit {

namespace {

// Deactivates the record and writes its deletion line; false (nothing logged) when the store refused.
bool deactivateLogged(TMiniDB& db, int64_t id, const QByteArray& name)
{
    // The class is read while the record is still active, because the deletion line needs it after
    // deactivateRecord has run.
    const int recordClass = db.classOfId(id);
    if (!db.deactivateRecord(id))
        return false;
    HistoryUnit::logDelete(static_cast<uint8_t>(recordClass), id, name);
    return true;
}

} // namespace

// Deactivates active persons who hold neither a key nor a bunch. Persons the store refuses to
// deactivate are listed by name in notDone, while those who still hold something are passed over
// silently.
TBulkResult deletePersonsWithoutKeys(QWidget* host)
{
    return runBulk(UserAuthUnit::editRightOfClass(RecordClass::Person), host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        const std::vector<int64_t> persons = activeOfClass(db, RecordClass::Person);
        run.setProgressMax(static_cast<int>(persons.size()));
        // The progress call stands in the loop condition, so a Cancel ends the run before the next
        // person is looked at; deletions made so far are still saved.
        for (size_t i = 0; i < persons.size() && run.progress(); ++i) {
            const int64_t id = persons[i];
            // A bunch is keys too: its holder keeps the person.
            if (hasLinksOf(db, id, RecordClass::Key) || hasLinksOf(db, id, RecordClass::Bunch))
                continue;
            // The name is fetched before the deactivation, since both the history line and the
            // notDone list use it afterwards.
            const QByteArray name = db.getCachedName(id);
            if (deactivateLogged(db, id, name))
                ++result.count;
            else
                result.notDone.append(text(name));
        }
    });
}

// Narrows the records of one class by system, building and department, books back what they hold
// and then deactivates them. Records the filters exclude appear neither in the count nor in
// notDone; notDone names only those whose return or deactivation failed.
TBulkResult deleteAllOfClass(const TDeleteRequest& request, QWidget* host)
{
    return runBulk(UserAuthUnit::editRightOfClass(request.recordClass), host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        // A department of blanks trims to empty and then filters nothing, so the run covers all
        // departments.
        const QByteArray department = BasicsUnit::upperCaseFast(request.department.trimmed().toUtf8());
        QString remark = request.remark;
        // Only keys and persons get a default remark, because only for them does the loop below
        // book returns that carry one.
        if (remark.isEmpty() && request.recordClass == RecordClass::Key)
            remark = getText(20);
        else if (remark.isEmpty() && request.recordClass == RecordClass::Person)
            remark = getText(21);
        // System 0 means no restriction by system. The list is fixed before the first
        // deactivation, so the loop does not depend on how the store changes meanwhile.
        const std::vector<int64_t> candidates = request.system != 0
                                                    ? activeOfSystem(request.recordClass, request.system)
                                                    : activeOfClass(db, request.recordClass);
        run.setProgressMax(static_cast<int>(candidates.size()));
        const YmdDate today = ParamsUnit::todayYmd();
        for (size_t i = 0; i < candidates.size() && run.progress(); ++i) {
            const int64_t id = candidates[i];
            // Only the first building link is compared; a record whose second link names the
            // requested building is skipped.
            if (request.building != 0 &&
                LockingSystemIndex::firstLink(db, id, RecordClass::Building) != request.building)
                continue;
            // A substring test with both sides upper-cased: "ver" matches "Verwaltung", and it
            // also matches a department that has those letters in the middle.
            if (!department.isEmpty() &&
                !BasicsUnit::upperCaseFast(db.peekValue(id, QByteArrayLiteral("Abt"))).contains(department))
                continue;
            const QByteArray name = db.getCachedName(id);
            // What is held must be booked back first, or the holder lists and the history would keep keys nobody
            // can return any more.
            bool returned = true;
            // A key with an empty "own" field has nothing to book back and keeps returned at true,
            // as do records of classes other than key and person.
            if (request.recordClass == RecordClass::Key && !db.peekValue(id, QByteArrayLiteral("own")).isEmpty())
                returned = TransferUnit::returnItemFromHolder(id, 0, remark, today);
            else if (request.recordClass == RecordClass::Person)
                returned = TransferUnit::returnAllFromHolder(id, remark, today);
            // The order matters: when the return failed, deactivateLogged is not called at all, so
            // the record stays active with its holder and is reported by name.
            if (returned && deactivateLogged(db, id, name))
                ++result.count;
            else
                result.notDone.append(text(name));
        }
    });
}

// Books back the owner entries of the keys in one system, or of all active keys when system is 0.
// The count is of entries returned, not keys: a key with three entries that all go back adds 3.
// Entries that could not be returned are not listed.
TBulkResult returnAllKeyIssues(int32_t system, const QString& remark, QWidget* host)
{
    return runBulk(ReturnAllKeyIssuesRight, host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        const std::vector<int64_t> keys =
            system != 0 ? activeOfSystem(RecordClass::Key, system) : activeOfClass(db, RecordClass::Key);
        run.setProgressMax(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size() && run.progress(); ++i) {
            const int64_t key = keys[i];
            // Skips keys without a holder before their owner list is loaded.
            if (db.peekValue(key, QByteArrayLiteral("own")).isEmpty())
                continue;
            // The list may come back null; the loop condition tests this before asking for its
            // count.
            const std::unique_ptr<TOwnersInfoList> entries = HolderUnit::loadOwnerList(key, 0, true);
            for (int32_t i = 0; entries && i < entries->count(); ++i)
                if (const TOwnerInfo* entry = entries->at(i); entry && TransferUnit::returnEntry(*entry, remark, 0))
                    ++result.count;
        }
    });
}

// Moves buildings, doors, keys, cylinders and groups from one system to another. With equal
// systems no run is started and the result has ran false, so reportResult shows nothing.
TBulkResult changeLockingSystem(int32_t oldSystem, int32_t newSystem, QWidget* host)
{
    if (oldSystem == newSystem)
        return {};
    return runBulk(UserCanEditSystems, host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        TItemList ids;
        // The ids are gathered once up front, so changing a record's system inside the loop cannot
        // make it turn up again or drop others out.
        db.getAllIds(&ids, true);
        for (int64_t id : ids.ids()) {
            const int c = db.classOfId(id);
            // Records of other classes keep their system value, even if it equals oldSystem.
            if (c != RecordClass::Building && c != RecordClass::Door && c != RecordClass::Key &&
                c != RecordClass::Cylinder && c != RecordClass::Group)
                continue;
            if (LockingSystemIndex::systemOf(db, id) != oldSystem)
                continue;
            db.setKeySystemId(id, newSystem);
            ++result.count;
        }
    });
}

// Links the keys of one system to a cabinet. With onlyOrphans, keys that already have a cabinet
// link keep it; without it, keys that are in another cabinet are handed to setSingleLink as well.
TBulkResult assignKeysToCabinet(int32_t system, int64_t cabinet, bool onlyOrphans, QWidget* host)
{
    return runBulk(UserAuthUnit::editRightOfClass(RecordClass::Key), host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        for (int64_t key : allOfClass(db, RecordClass::Key)) {
            if (onlyOrphans && hasLinksOf(db, key, RecordClass::Cabinet))
                continue;
            if (LockingSystemIndex::systemOf(db, key) != system)
                continue;
            // The run's ticket goes along with the link change. A refused key is named in notDone
            // and the loop carries on with the next one.
            if (db.setSingleLink(key, cabinet, RecordClass::Key, RecordClass::Cabinet, run.ticket()))
                ++result.count;
            else
                result.notDone.append(text(db.getCachedName(key)));
        }
    });
}

} // namespace SpecialDeleteUnit
