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

void BM_HistoryEverything(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    QTemporaryDir dir;
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        file.open(QIODevice::WriteOnly);
        file.write(dataFile());
    }
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    HistoryUnit::historyLogs().setProtection(db.accessProtection());
    HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
    HistoryUnit::setHistoryFolder(dir.path());
    writeHistory(db);
    TFrameHistory page;
    page.resize(1280, 800);
    page.setupGrid();
    page.showHistory(0, 0, QString());
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            HistoryUnit::setHistoryFolder({});
            HistoryUnit::setHistoryFolder(dir.path());
            state.ResumeTiming();
        }
        page.showHistory(0, 0, QString());
    }
    state.counters["rows"] = page.HistoryGrid->rowCount() - 1;
    HistoryUnit::historyLogs().setProtection(nullptr);
    HistoryUnit::setHistoryFolder({});
    UnitMorvek100::freeMainDB();
}
BENCHMARK(BM_HistoryEverything)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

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
