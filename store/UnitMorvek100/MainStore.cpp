/*
 * Holds the program's main record store and takes it from an empty, closed object to an opened
 * data file. initializeUnit resets the shared tables and makes the store; ensureDatabaseOpen later
 * settles the data folder and opens the file through openWithLogs, which sets the log folders
 * beforehand and undoes that on failure. The functions that need data ask openMainDB, which gives
 * null for a closed store as well as for a missing one, and they fall back to false, an empty text
 * or the login name.
 */
#include "store/UnitMorvek100/MainStore.h"

#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/HistoryUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/TimeTravelErase.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <memory>

namespace UnitMorvek100 {

namespace {

std::unique_ptr<TMiniDB>& mainStore()
{
    static std::unique_ptr<TMiniDB> store;
    return store;
}

// Creates a record of the class named by the text when the store holds no active one; true when it did.
bool createWhenMissing(TMiniDB& db, int recordClass, int textNumber)
{
    // An existing record is reported as false, the same as a failed creation, so the result only
    // tells whether there is something new to save.
    if (db.firstOfClass(recordClass) != 0)
        return false;
    return db.newNamedRecord(recordClass, getText(textNumber).toUtf8(), {}) != 0;
}

} // namespace

void initializeUnit()
{
    HolderTerm = TLngStrRec();
    DepartmentTerm = TLngStrRec();
    LockingSystemNames.fill(QString());
    NaturalSortFlags.fill(0);
    CompareModes.fill(0);
    SortKeyBuilder = defaultSortKey;
    QString value;
    RemindMode = ParamsUnit::pgmParams().findParam(QStringLiteral("remind"), value) > 0;
    // Random numbers come from the system generator, which needs no seed.
    TPgmSet& set = PgmSet();
    set.productName = ProgramName;
    set.version = ProgramVersion;
    set.registryKey = ProgramRegistryKey;
    createMainDB();
}

TMiniDB* mainDB()
{
    return mainStore().get();
}

TMiniDB* openMainDB()
{
    TMiniDB* db = mainDB();
    return db && db->isOpen() ? db : nullptr;
}

namespace {

// The computed list columns (remark, stock, total, held keys) read the main store through this unit.
void installListValueSources()
{
    using ListFieldsUnit::ComputedValue;
    ListFieldsUnit::setComputedValueSource(ComputedValue::Remark,
                                           [](TMiniDB&, int64_t id, TNaming) { return getRemarkText(id); });
    ListFieldsUnit::setComputedValueSource(ComputedValue::StockText,
                                           [](TMiniDB&, int64_t id, TNaming) { return getStockText(id, 0); });
    ListFieldsUnit::setComputedValueSource(ComputedValue::TotalText,
                                           [](TMiniDB&, int64_t id, TNaming) { return getTotalTextOfRecord(id); });
    ListFieldsUnit::setComputedValueSource(ComputedValue::KeyNames, [](TMiniDB&, int64_t id, TNaming naming) {
        return getKeyNamesText(id, false, true, naming);
    });
}

} // namespace

namespace {
// Still 0 before the first store is made, then 1 for the first one; freeing a store does not
// change it.
uint64_t g_mainSerial = 0;
}

uint64_t mainDBSerial()
{
    return g_mainSerial;
}

TMiniDB& createMainDB()
{
    // Formatters and history logs belong to one store object and are set once, when it is made.
    // The list sources below are set on every call, also when the store already exists.
    if (!mainStore()) {
        mainStore() = std::make_unique<TMiniDB>();
        ++g_mainSerial;
        registerDefaultFormatters(*mainStore());
        mainStore()->setHistoryLogs(&HistoryUnit::historyLogs());
    }
    installListValueSources();
    return *mainStore();
}

void freeMainDB()
{
    mainStore().reset();
}

bool ensureDatabaseOpen()
{
    if (openMainDB())
        return true;
    TPgmSet& set = PgmSet();
    if (set.dataFolder.isEmpty()) {
        // The root is created only when none is known yet, and it is read again afterwards because
        // creating it is what settles it.
        if (MandantUnit::dataRoot().isEmpty() && !MandantUnit::createAppDataRoot())
            return false;
        set.dataFolder = MandantUnit::dataRoot();
    }
    const std::optional<TMandantInfoRec>& client = MandantUnit::currentClient();
    QString name;
    // The client is optional: without one a null pointer is passed and the name is built for no
    // client.
    MandantUnit::dataFolderName(name, client ? &*client : nullptr);
    // Before the start-up made it (a tool run on its own) the store is made here.
    TMiniDB& db = createMainDB();
    if (!openWithLogs(db, set.dataFolder, [&] { return db.open(set.dataFolder, name, ProgramName); }))
        return false;
    afterDatabaseOpened();
    return true;
}

void afterDatabaseOpened()
{
    const QString& folder = PgmSet().dataFolder;
    if (folder.isEmpty())
        return;
    HistoryUnit::setHistoryFolder(folder);
    HistoryUnit::setHistoryPrefix(HistoryUnit::currentClientPrefix());
}

bool openWithLogs(TMiniDB& db, const QString& dataFileFolder, const std::function<bool()>& open)
{
    const TRunState& run = RunStateUnit::runState();
    // Remembered before anything is changed, so that a failed open can put both back.
    const QString folderBefore = HistoryUnit::historyFolder();
    const QString prefixBefore = HistoryUnit::historyPrefix();
    if (!run.TimeTravelMode) {
        afterDatabaseOpened();
        // Blocked changes or sandbox mode leave the change log folder unset, while the history
        // folder has already been set above.
        if (!run.ChangesBlocked && !run.SandboxMode)
            db.setChangeLogFolder(timeTravelFolderFor(dataFileFolder));
    }
    if (open())
        return true;
    // The change log folder is emptied rather than put back, because its earlier value is not read
    // anywhere here.
    db.setChangeLogFolder(QString());
    HistoryUnit::setHistoryFolder(folderBefore);
    HistoryUnit::setHistoryPrefix(prefixBefore);
    return false;
}

bool ensureMainRecords(bool save)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return false;
    // The usual case ends here without asking for write access or reading the file again.
    if (db->firstOfClass(RecordClass::Building) != 0 && db->firstOfClass(RecordClass::Cabinet) != 0)
        return true;
    // Another workstation may have made them since this store read the file: judge on the file as it is now.
    TWriteAccess access(*db, ProgramOwnWrite);
    // Results of 3 and above from the reload count as failure; creating records on top of a state
    // that could not be read again might double them.
    if (!access.granted() || db->reloadDB() >= 3)
        return false;
    // Without save the records wait for the caller's save: the store must not save them on its own meanwhile.
    const bool autosave = db->autosave();
    // This can only switch autosave off, never on: with save true the store keeps the setting it
    // had.
    db->setAutosave(save && autosave);
    bool created = createWhenMissing(*db, RecordClass::Building, 116);
    // The call stands before the || on purpose. Were created tested first, a building just made
    // would end the expression early and the cabinet would not be created.
    created = createWhenMissing(*db, RecordClass::Cabinet, 117) || created;
    db->setAutosave(autosave);
    if (!save || !created)
        return true;
    db->flushCacheAndSaveDB();
    // A store still modified after the save counts as a failed save, except inside an open update,
    // where that state is accepted.
    return !db->modified() || db->updateDepth() > 0;
}

QString getClientName()
{
    TMiniDB* db = openMainDB();
    if (!db)
        return {};
    const int64_t settings = db->getSettingsRecordId(false);
    return settings == 0 ? QString() : QString::fromUtf8(db->peekValue(settings, QByteArrayLiteral("MandantName")));
}

QString getNiceSetting()
{
    const TRunState& run = RunStateUnit::runState();
    // The logged-in id is checked against its class first, so an id that is no user record in this
    // store falls through to the login name.
    if (TMiniDB* db = openMainDB();
        db && run.LoggedUserId != 0 && db->classOfId(run.LoggedUserId) == RecordClass::User) {
        const QByteArray nice = db->peekValue(run.LoggedUserId, QByteArrayLiteral("nice"));
        if (!nice.isEmpty())
            return QString::fromUtf8(nice);
    }
    return run.LoggedInUserName;
}

} // namespace UnitMorvek100
