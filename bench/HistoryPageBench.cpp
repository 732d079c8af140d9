// The history page listing everything: five yearly files of 200,000 lines each (issues and returns of 300 keys
// among 1,000 holders, with count changes between), filled into the page's grid with the matching issue or
// return of every handover. range(0) 1: the files are read and deciphered first (the first search of a run);
// 0: they are already in memory.

#include "pages/FrameHistoryUnit.h"
#include "shell/StringGrid.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Years = 5;
constexpr int LinesPerYear = 200000;
constexpr int Keys = 300;
constexpr int Holders = 1000;

QByteArray dataFile()
{
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(Keys + Holders),
                            "FileTitle=", "AppName=Morvek", "AppOptions="};
    for (int i = 1; i <= Keys + Holders; ++i)
        lines << "i=" + QByteArray::number(i) + (i <= Keys ? ",c=4,n=Key" : ",c=5,n=Holder") + QByteArray::number(i);
    return lines.join("\r\n") + "\r\n";
}

void writeHistory(TMiniDB& db)
{
    const int current = QDate::currentDate().year();
    HistoryUnit::historyLogs().hold();
    for (int y = current - Years + 1; y <= current; ++y)
        for (int i = 0; i < LinesPerYear; ++i) {
            const int64_t key = 1 + i % Keys;
            // Each block of Keys lines issues every key to one holder, the next block takes them back.
            const int64_t holder = Keys + 1 + (i / (2 * Keys)) % Holders;
            if (i % 10 == 9) {
                HistoryUnit::logTotal(4, key, db.getName(key), 2, "5/7");
                continue;
            }
            THistoryTransfer t;
            t.kind = (i / Keys) % 2 == 0 ? 2 : 3;
            t.date = QByteArray::number(y) + "-" + QByteArray::number(10 + i % 3) + "-" +
                     QByteArray::number(10 + i % 18) + " 10:15:00";
            t.object = HistoryUnit::objectTextOf(key);
            (t.kind == 3 ? t.source : t.target) = HistoryUnit::objectTextOf(holder);
            t.count = 1 + i % 3;
            t.stock = "3/5";
            t.remark = "Bemerkung";
            HistoryUnit::logTransfer(t);
        }
    HistoryUnit::historyLogs().release();
    HistoryUnit::historyLogs().flushAll(true, false);
}

// The store and its five years of history, made once for every benchmark of the run.
struct THistoryStore
{
    QTemporaryDir dir;
    bool ok = false;

    THistoryStore()
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        file.open(QIODevice::WriteOnly);
        file.write(dataFile());
        file.close();
        UnitMorvek100::freeMainDB();
        TMiniDB& db = UnitMorvek100::createMainDB();
        ok = db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
        if (!ok)
            return;
        HistoryUnit::historyLogs().setProtection(db.accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(dir.path());
        writeHistory(db);
    }
    // Empties the log-file family, so the next search reads and deciphers the files again.
    void forgetLoadedFiles() const
    {
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::setHistoryFolder(dir.path());
    }
};

const THistoryStore& historyStore()
{
    static const THistoryStore store;
    return store;
}

void BM_HistoryEverything(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    const THistoryStore& store = historyStore();
    if (!store.ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    TFrameHistory page;
    page.resize(1280, 800);
    page.setupGrid();
    page.showHistory(0, 0, QString());
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            store.forgetLoadedFiles();
            state.ResumeTiming();
        }
        page.showHistory(0, 0, QString());
    }
    state.counters["rows"] = page.HistoryGrid->rowCount() - 1;
}
BENCHMARK(BM_HistoryEverything)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

// Where the time goes: collecting the lines, and turning them into row texts without a grid.
class TCountingSink : public HistoryLogic::TRowSink
{
public:
    void addRow(int, const QStringList& cells, int32_t) override
    {
        ++rows;
        matches += cells.at(HistoryLogic::ColMatch).isEmpty() ? 0 : 1;
    }
    int rows = 0;
    int matches = 0;
};

void BM_HistoryLinesAndTexts(benchmark::State& state)
{
    if (!historyStore().ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    QList<THistoryFoundLine> lines;
    const bool textsToo = state.range(0) != 0;
    TCountingSink sink;
    for (auto _ : state) {
        lines.clear();
        HistoryUnit::collectRecordLines(0, 0, lines);
        if (textsToo)
            HistoryLogic::listLines(lines, 0, HistoryLogic::TFilters(), sink);
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["matches"] = sink.matches / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HistoryLinesAndTexts)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
