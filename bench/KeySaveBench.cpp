// Saving one key on the keys page of a large data file: the whole save runs under the exclusive write lock, so
// its time is what every other workstation waits. Measured with the data file unchanged since the last load
// and with a change of another workstation to reload first.

#include "bench/StoreBenchData.h"
#include "pages/FrameKeysSave.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Cabinets = 20;
constexpr int64_t SavedKey = Cabinets + 1;

// range(0) records; range(1) 1: another workstation saved meanwhile, so the save reloads first.
void BM_KeySave(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        file.open(QIODevice::WriteOnly);
        file.write(StoreBenchData::makeCabinetKeysFile(static_cast<int>(state.range(0)), Cabinets));
    }
    const bool reload = state.range(1) != 0;
    HistoryUnit::setHistoryFolder(dir.path());
    HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    HistoryUnit::historyLogs().setProtection(db.accessProtection());
    TMiniDB other;
    other.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
    KeysSaveLogic::TKeyInput input;
    input.name = QStringLiteral("K 1");
    input.system = 1;
    input.keyType = 2;
    input.cabinetRows = {TCabRow{1, QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("12")}};
    int total = 4;
    bool saved = true;
    double heldMs = 0;
    for (auto _ : state) {
        if (reload) {
            state.PauseTiming();
            TWriteAccess access(other, ProgramOwnWrite);
            other.reloadDB();
            other.setValue(SavedKey + 3, "r", QByteArray::number(total));
            other.flushCacheAndSaveDB();
            access.release();
            state.ResumeTiming();
        }
        input.totalText = QString::number(++total);
        QElapsedTimer held;
        held.start();
        saved = KeysSaveLogic::saveKey(db, SavedKey, input, {}).outcome == KeysSaveLogic::SaveOutcome::Saved && saved;
        heldMs = std::max(heldMs, static_cast<double>(held.nsecsElapsed()) / 1e6);
    }
    state.counters["saved"] = saved ? 1 : 0;
    state.counters["max_write_access_ms"] = heldMs;
    HistoryUnit::historyLogs().flushAll(true, false);
    HistoryUnit::historyLogs().setProtection(nullptr);
    UnitMorvek100::freeMainDB();
    HistoryUnit::setHistoryFolder({});
}
BENCHMARK(BM_KeySave)->ArgsProduct({{100000}, {0, 1}})->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
