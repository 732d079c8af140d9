// The record generator and the locking-system names on data of an organisation's size: 20,000 keys made in one
// batch into a store of 100,000 records, and 500 names taken at once.

#include "bench/BenchMainStore.h"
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

// range(0): records in the store, range(1): keys made. Half the names exist already, so every skip is judged.
void BM_GenerateKeys(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchMainStore store(static_cast<int>(state.range(0)));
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
    BenchMainStore store(static_cast<int>(state.range(0)));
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
