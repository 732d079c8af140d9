// A locking plan of 5,000 rows and 200 group-key columns: loading the xlsx into the window's grid, the analysis
// of its areas, and the import with the quantity step on the store benchmark's data files of 10,000 and 100,000
// records. Half the plan's doors and single keys are records of the file, so the finders meet both cases. The
// import figures are per plan row, so the two store sizes compare.

#include "bench/ImportBenchStore.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportJournalUnit.h"
#include "exchange/ImportPlanForm.h"
#include "exchange/ImportPlanUnit.h"
#include "shell/StringGrid.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int PlanRows = 5000;
constexpr int KeyColumns = 200;
constexpr int ListColumns = 8;

QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Group-key rows above the cylinder list; each row carries marks in about one column of twenty.
SheetUnit::TOutRows makePlan()
{
    SheetUnit::TOutRows rows;
    const auto text = [](const QString& t) { return SheetUnit::TOutCell{t, false}; };
    const auto number = [](int n) { return SheetUnit::TOutCell{QString::number(n), true}; };
    const QStringList labels = {QStringLiteral("Gruppenschlüssel"), QStringLiteral("Schlüssel-Typ"),
                                QStringLiteral("Anzahl Gruppenschlüssel")};
    for (int r = 0; r < 3; ++r) {
        std::vector<SheetUnit::TOutCell> row(ListColumns - 1, text({}));
        row.push_back(text(labels[r]));
        for (int c = 0; c < KeyColumns; ++c)
            row.push_back(r == 0   ? text(QStringLiteral("GS %1").arg(c))
                          : r == 1 ? text(QStringLiteral("GS"))
                                   : number(1 + c % 5));
        rows.push_back(std::move(row));
    }
    std::vector<SheetUnit::TOutCell> header;
    for (const char* t : {"Position", "Tür", "Schließung", "Zylinder-Länge A", "Zylinder-Länge B", "Einzelschlüssel",
                          "Schlüssel-Anzahl", "Bemerkung zur Tür"})
        header.push_back(text(QString::fromUtf8(t)));
    header.resize(ListColumns + KeyColumns, text({}));
    rows.push_back(std::move(header));
    for (int r = 0; r < PlanRows; ++r) {
        // Doors and keys of the data file (ids ending in 6 and 3) in every second row.
        const int stored = 10 * (1 + r / 2);
        std::vector<SheetUnit::TOutCell> row{
            number(r + 1),
            text(r % 2 == 0 ? QStringLiteral("Tür %1").arg(stored + 6) : QStringLiteral("Raum %1").arg(r)),
            number(100 + r % 700),
            number(30 + 5 * (r % 4)),
            number(35),
            text(r % 2 == 0 ? QStringLiteral("Schlüssel %1").arg(stored + 3) : QStringLiteral("E %1").arg(r % 900)),
            number(1 + r % 3),
            text(QStringLiteral("Prüfung %1").arg(r % 11))};
        for (int c = 0; c < KeyColumns; ++c)
            row.push_back(text((r + c) % 20 == 0 ? QStringLiteral("X") : QString()));
        rows.push_back(std::move(row));
    }
    return rows;
}

QString planFile()
{
    static QString path;
    if (path.isEmpty()) {
        const QString p = benchDir().path() + QStringLiteral("/plan.xlsx");
        QString error;
        if (SheetUnit::writeSheetFile(p, ExcelUnit::FormatXlsx, QStringLiteral("Plan"), makePlan(), error))
            path = p;
    }
    return path;
}

// The window's grid with the plan as loading a sheet leaves it.
bool loadPlan(TStringGrid& grid)
{
    TReadExcel reader;
    grid.setFixedCols(1);
    grid.setFixedRows(1);
    grid.setColCount(2);
    grid.setRowCount(2);
    return !planFile().isEmpty() && reader.open(planFile()) && reader.toGrid(&grid, 1, 1, true);
}

bool loadWords()
{
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
    return ImportPlanUnit::loadLockingPlanLanguage();
}

void BM_PlanLoad(benchmark::State& state)
{
    for (auto _ : state) {
        TStringGrid grid;
        if (!loadPlan(grid))
            state.SkipWithError("no plan");
    }
    state.SetItemsProcessed(state.iterations() * PlanRows);
}

void BM_PlanAnalysis(benchmark::State& state)
{
    platform::ScriptedDialogs dialogs;
    platform::setDialogs(&dialogs);
    TStringGrid grid;
    if (!loadWords() || !loadPlan(grid)) {
        state.SkipWithError("no plan or words");
        return;
    }
    for (auto _ : state) {
        TGridPlanCells cells(&grid);
        TPlanAnalysis analysis;
        if (!analysis.analyse(cells, nullptr) || analysis.firstMatrixCol != ListColumns + 1)
            state.SkipWithError("plan not recognised");
    }
    state.SetItemsProcessed(state.iterations() * PlanRows);
    platform::setDialogs(nullptr);
}

// One import per iteration on a fresh data file of range(0) records.
void BM_PlanImport(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    TStringGrid grid;
    if (!loadPlan(grid)) {
        state.SkipWithError("no plan");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        TImportBench bench;
        if (!bench.open(records) || !loadWords()) {
            state.SkipWithError("cannot open the data file");
            return;
        }
        TGridPlanCells cells(&grid);
        TPlanAnalysis analysis;
        analysis.analyse(cells, nullptr);
        TPlanImportOptions o;
        o.lockingSystem = 3;
        TPlanImport import(cells, analysis, o);
        state.ResumeTiming();
        if (import.run() != TPlanImport::Result::Done)
            state.SkipWithError("the import failed");
    }
    state.SetItemsProcessed(state.iterations() * PlanRows);
}

// The quantity step alone, with every key and cylinder of the file carrying an imported count.
void BM_QuantityStep(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TImportBench bench;
        if (!bench.open(records)) {
            state.SkipWithError("cannot open the data file");
            return;
        }
        TMiniDB& db = *UnitMorvek100::openMainDB();
        TWriteAccess access(db, ProgramOwnWrite);
        TUpdateBracket bracket(db);
        for (int cls : {4, 6}) {
            TItemList ids;
            db.getIdsOfClass(cls, &ids);
            for (int64_t id : ids.ids())
                db.setValue(id, "imptotal", "7");
        }
        state.ResumeTiming();
        ImportJournalUnit::applyImportedKeyTotals(true);
        ImportJournalUnit::applyImportedCylinderTotals(true);
        state.PauseTiming();
        bracket.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records * 4 / 10);
}

} // namespace

BENCHMARK(BM_PlanLoad)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanAnalysis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlanImport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QuantityStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
