/*
 * Writes a generated data file into a temporary folder, opens it as the process-wide main store
 * and logs a user in. The constructor returns early when writing or opening fails, which leaves
 * ok() false, so callers ask ok() before they use db(). Store, history, dialogs and login state
 * are global, so two of these objects must not live at once.
 */
#include "bench/BenchMainStore.h"

#include "bench/StoreBenchData.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"

#include <QFile>

BenchMainStore::BenchMainStore(int records, const QList<QByteArray>& extraRecords)
{
    QFile file(m_dir.path() + QStringLiteral("/Data.vdb"));
    if (!file.open(QIODevice::WriteOnly) || file.write(StoreBenchData::makeDataFile(records, false, extraRecords)) < 0)
        return;
    // Closed before the store opens it, so that buffered bytes have reached the file.
    file.close();
    platform::setDialogs(&m_dialogs);
    ItemLockUnit::setUserIdentity(QByteArrayLiteral("bench@pc1"));
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(m_dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")))
        return;
    HistoryUnit::historyLogs().setProtection(db.accessProtection());
    HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
    HistoryUnit::setHistoryFolder(m_dir.path());
    RunStateUnit::runState().LoggedIn = true;
    RunStateUnit::runState().LoggedUserId = db.firstOfClass(1);
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    m_ok = true;
}

BenchMainStore::~BenchMainStore()
{
    // Flushed while folder and protection are still set; the protection belongs to the store and
    // is detached before that is freed.
    HistoryUnit::historyLogs().flushAll(true, false);
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::historyLogs().setProtection(nullptr);
    UnitMorvek100::freeMainDB();
    platform::setDialogs(nullptr);
}

TMiniDB& BenchMainStore::db()
{
    return *UnitMorvek100::mainDB();
}
