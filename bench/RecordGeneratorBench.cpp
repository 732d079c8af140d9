// The record generator and the locking-system names on data of an organisation's size: 20,000 keys made in one
// batch into a store of 100,000 records, and 500 names taken at once.

#include "bench/StoreBenchData.h"
#include "platform/Dialogs.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tools/RecordGenerator.h"
#include "tools/SystemNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The main store over a generated data file in a temporary folder, a user logged in with every right.
class BenchStore
{
public:
    explicit BenchStore(int records)
    {
        QFile file(m_dir.path() + QStringLiteral("/Data.vdb"));
        if (!file.open(QIODevice::WriteOnly) || file.write(StoreBenchData::makeDataFile(records)) < 0)
            return;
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
    ~BenchStore()
    {
        HistoryUnit::historyLogs().flushAll(true, false);
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::historyLogs().setProtection(nullptr);
        UnitMorvek100::freeMainDB();
        platform::setDialogs(nullptr);
    }
    bool ok() const { return m_ok; }
    TMiniDB& db() { return *UnitMorvek100::mainDB(); }

private:
    QTemporaryDir m_dir;
    platform::ScriptedDialogs m_dialogs;
    bool m_ok = false;
};

// range(0): records in the store, range(1): keys made. Half the names exist already, so every skip is judged.
void BM_GenerateKeys(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchStore store(static_cast<int>(state.range(0)));
        if (!store.ok()) {
            state.SkipWithError("no store");
            return;
        }
        DemoDataGeneratorUnit::TGenerateRequest request;
        request.recordClass = 4;
        request.count = static_cast<int>(state.range(1)) / 2;
        request.prefix = QStringLiteral("Gen ");
        request.system = 7;
        if (DemoDataGeneratorUnit::generateRecords(request, 1, {}) != request.count) {
            state.SkipWithError("first half not made");
            return;
        }
        request.count = static_cast<int>(state.range(1));
        state.ResumeTiming();
        const int made = DemoDataGeneratorUnit::generateRecords(request, 2, {});
        state.PauseTiming();
        if (made != request.count / 2)
            state.SkipWithError("wrong count");
        state.counters["made"] = made;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GenerateKeys)->Args({100000, 20000})->Unit(benchmark::kMillisecond)->Iterations(1);

// 500 names taken at once on a store of range(0) records: the emptied ones in use are found in one pass.
void BM_TakeNames(benchmark::State& state)
{
    BenchStore store(static_cast<int>(state.range(0)));
    if (!store.ok()) {
        state.SkipWithError("no store");
        return;
    }
    KeySystemsFormUnit::TNameTable shown;
    for (int n = 1; n <= KeySystemsFormUnit::SystemCount; ++n)
        shown[static_cast<size_t>(n)] = QStringLiteral("Anlage %1").arg(n);
    for (auto _ : state) {
        KeySystemsFormUnit::TNameTable names;
        const KeySystemsFormUnit::TNamesCheck check = KeySystemsFormUnit::checkNames(names, shown);
        benchmark::DoNotOptimize(check.restored.size());
    }
}
BENCHMARK(BM_TakeNames)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
