// The string grid on history lists of one and of several years (9 columns): filling it from a table,
// a header-click sort, sizing the columns, reading it back, and the memory one row takes.

#include "foundation/TableUnit.h"
#include "shell/WordWrapUnit.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {

const char* const Holders[] = {"Berg, Anna",  "Özdemir, Kerem", "Lindqvist, Jörg", "Maier, Sabine",
                               "Novak, Petr", "Schulze, Ute",   "Dubois, Élise",   "Kowalski, Marek"};
const char* const Actions[] = {"Ausgabe", "Rückgabe", "Verlust", "Fund", "Beschädigt"};
const char* const Departments[] = {"Verwaltung", "Technik", "Lager", "Hausmeisterei", "Labor 2"};

// n history lines with a header row, as a history view shows them.
std::unique_ptr<TTable> historyTable(int n)
{
    auto table = std::make_unique<TTable>();
    const char* captions[] = {"Datum",  "Schlüssel",     "Inhaber", "Abteilung", "Vorgang",
                              "Anzahl", "Schließanlage", "Tür",     "Bemerkung"};
    for (int c = 0; c < 9; ++c)
        table->setCellText(c, 0, QString::fromUtf8(captions[c]));
    table->getRow(0)->kind = rkHeader;
    quint32 seed = 17;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 1; i <= n; ++i) {
        TTableRow* row = table->getRow(i);
        row->setCellText(0, QStringLiteral("2024-%1-%2 %3:%4")
                                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                .arg(7 + i % 11, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')));
        row->setCellText(1, QStringLiteral("K-%1").arg(next() % 5000));
        row->setCellText(2, QString::fromUtf8(Holders[next() % 8]));
        row->setCellText(3, QString::fromUtf8(Departments[next() % 5]));
        row->setCellText(4, QString::fromUtf8(Actions[next() % 5]));
        row->setCellInteger(5, static_cast<int32_t>(1 + next() % 3));
        row->setCellText(6, QStringLiteral("Anlage %1").arg(1 + next() % 4));
        row->setCellText(7, QStringLiteral("Raum %1.%2").arg(next() % 5).arg(next() % 40, 2, 10, QLatin1Char('0')));
        row->setCellText(8, next() % 4 == 0 ? QStringLiteral("Quittung unterschrieben") : QString());
    }
    return table;
}

// Bytes the heap has handed out and not yet taken back.
long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

struct Fixture
{
    explicit Fixture(int n) : table(historyTable(n))
    {
        window.resize(1200, 800);
        grid = new TStringGrid(&window);
        grid->setGeometry(0, 0, 1180, 780);
        grid->setFixedCols(0);
    }
    QWidget window;
    TStringGrid* grid;
    std::unique_ptr<TTable> table;
};

void BM_TableToGrid(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state)
        WordWrapUnit::tableToGrid(f.table.get(), f.grid, 0, 0, false, true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortByHeaderClick(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    WordWrapUnit::tableToGrid(f.table.get(), f.grid, 0, 0, false, true);
    int column = 0;
    for (auto _ : state) {
        // Holder, then key number (padded digits), then date: each a new column, so every click sorts.
        static const int columns[] = {2, 1, 0};
        WordWrapUnit::sortGridByColumn(f.grid, columns[column++ % 3], true);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AutoSizeColumns(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    WordWrapUnit::tableToGrid(f.table.get(), f.grid, 0, 0, false, true);
    for (auto _ : state)
        WordWrapUnit::autoSizeGridColumns(f.grid, true, 2000);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GridToTable(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    WordWrapUnit::tableToGrid(f.table.get(), f.grid, 0, 0, false, true);
    for (auto _ : state) {
        TTable copy;
        WordWrapUnit::gridToTable(f.grid, &copy, 0, 0, false);
        benchmark::DoNotOptimize(copy.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GridMemoryPerRow(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Fixture f(n);
        const long before = heapInUse();
        WordWrapUnit::tableToGrid(f.table.get(), f.grid, 0, 0, false, true);
        const long after = heapInUse();
        state.counters["bytes_per_row"] = static_cast<double>(after - before) / n;
    }
}

} // namespace

BENCHMARK(BM_TableToGrid)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByHeaderClick)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoSizeColumns)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
// As many runs at both sizes: the first copy after the fixture is built meets a heap full of its leftovers, and
// letting the small size average a hundred later runs against one first run of the large size compared unlike.
BENCHMARK(BM_GridToTable)->Arg(20000)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMemoryPerRow)->Arg(20000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);
