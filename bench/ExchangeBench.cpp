// Spreadsheets of 100,000 rows by 10 cells read and written as xlsx, ods and csv; and the table import
// checking and importing 10,000 person rows and 2,000 handover rows, on the store benchmark's data files of
// 10,000 and 100,000 records and on a university's data (see CampusData) of 30,000 and 150,000 records. The
// figures of the import are per row, so the store sizes compare.
//
// Cold cases are the first of their kind in the process: run each in a process of its own
// (bench/run-fresh.sh) for the figures a user meets after a start; the warm case beside each runs after one
// untimed run of the same work.

#include "bench/CampusData.h"
#include "bench/ImportBenchStore.h"
#include "bench/StoreBenchData.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportRules.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

constexpr int SheetRows = 100000;
constexpr int SheetCols = 10;

SheetUnit::TOutRows makeRows()
{
    SheetUnit::TOutRows rows;
    rows.reserve(SheetRows);
    for (int r = 0; r < SheetRows; ++r) {
        std::vector<SheetUnit::TOutCell> row;
        for (int c = 0; c < SheetCols; ++c) {
            if (c % 3 == 1)
                row.push_back({QString::number(r * 10 + c), true});
            else
                row.push_back({QStringLiteral("Zelle %1 Größe %2").arg(r).arg(c), false});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* extensionOf(int format)
{
    return format == ExcelUnit::FormatXlsx ? "xlsx" : format == ExcelUnit::FormatOds ? "ods" : "csv";
}

QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The sheet file of a format, in a folder that outlasts the process, so a cold read in a fresh process finds
// it made by an earlier one (the first run of the writer makes them all).
QString sheetFile(int format)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/morvek-bench-sheets-%1").arg(getuid());
    const QString path =
        folder + QStringLiteral("/sheet-%1x%2.").arg(SheetRows).arg(SheetCols) + QLatin1String(extensionOf(format));
    if (QFileInfo(path).size() > 0)
        return path;
    QString error;
    if (!QDir().mkpath(folder) || !SheetUnit::writeSheetFile(path, format, QStringLiteral("Table1"), makeRows(), error))
        return {};
    return path;
}

void BM_WriteSheet(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    sheetFile(format);
    const SheetUnit::TOutRows rows = makeRows();
    const QString path = benchDir().path() + QStringLiteral("/written.") + QLatin1String(extensionOf(format));
    for (auto _ : state) {
        QString error;
        if (!SheetUnit::writeSheetFile(path, format, QStringLiteral("Table1"), rows, error))
            state.SkipWithError("write failed");
    }
    state.SetLabel(extensionOf(format));
    state.SetItemsProcessed(state.iterations() * SheetRows);
}

bool readSheetOnce(const QString& path)
{
    TReadExcel reader;
    return reader.open(path) && reader.sheet()->lastRow() == SheetRows - 1;
}

// range(0) the format; range(1) 1: cold, the first read of the process; 0: warm, after one untimed read.
void BM_ReadSheet(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const bool cold = state.range(1) != 0;
    const QString path = sheetFile(format);
    if (path.isEmpty() || (!cold && !readSheetOnce(path))) {
        state.SkipWithError("no sheet");
        return;
    }
    for (auto _ : state) {
        if (!readSheetOnce(path))
            state.SkipWithError("read failed");
    }
    state.SetLabel(std::string(extensionOf(format)) + (cold ? " cold" : " warm"));
    state.SetItemsProcessed(state.iterations() * SheetRows);
}

// ---------------------------------------------------------------- the import

ImportUnit::TImportTable tableOf(const QList<QStringList>& rows)
{
    ImportUnit::TImportTable t;
    const int cols = rows.isEmpty() ? 0 : static_cast<int>(rows.first().size());
    t.resize(cols, static_cast<int>(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            t.setCell(c, r + 1, QLatin1Char(' ') + rows[r][c]);
    return t;
}

std::vector<ImportUnit::TAssignedColumn> assign(std::initializer_list<int> ids)
{
    std::vector<ImportUnit::TAssignedColumn> out;
    for (int id : ids)
        out.push_back(ImportUnit::assignedColumnOfId(id));
    return out;
}

// One run per iteration on a fresh data file of range(0) records; range(1): 1 check, 0 import.
void runImportBench(benchmark::State& state, int rowCount, const std::function<QList<QStringList>(int)>& makeRows,
                    std::initializer_list<int> ids, ImportUnit::TImportOptions o)
{
    const int records = static_cast<int>(state.range(0));
    o.checkOnly = state.range(1) != 0;
    o.quiet = true;
    for (auto _ : state) {
        state.PauseTiming();
        TImportBench bench;
        if (!bench.open(records)) {
            state.SkipWithError("cannot open the data file");
            return;
        }
        auto table = tableOf(makeRows(records));
        const auto a = assign(ids);
        table.refreshAssignment(a);
        state.ResumeTiming();
        ImportUnit::TImportReport report;
        if (!ImportUnit::runTable(table, a, o, &report)) {
            state.SkipWithError(("the run failed: " + bench.lastError()).c_str());
            return;
        }
        state.counters["rows"] = report.rowsDone;
    }
    state.SetLabel(o.checkOnly ? "check" : "import");
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// Handovers of keys of locking system 3 to persons, none made by the run.
ImportUnit::TImportOptions transferOptions()
{
    ImportUnit::TImportOptions o;
    o.kind = 15;
    o.systemId = 3;
    o.createKeys = false;
    o.createPersons = false;
    o.dateFormat = QStringLiteral("DD.MM.YYYY");
    return o;
}

// Half the rows name stored persons, half new ones.
void BM_ImportPersons(benchmark::State& state)
{
    constexpr int Rows = 10000;
    const auto rows = [](int records) {
        QList<QStringList> out;
        for (int i = 0; i < Rows; ++i) {
            const int id = 10 * (i % (records / 10)) + 1;
            const QString stored = (id % 7 == 0 ? QStringLiteral("Müller %1") : QStringLiteral("Schmidt %1")).arg(id);
            out << QStringList{i % 2 == 0 ? stored : QStringLiteral("Neu, Person %1").arg(i),
                               QStringLiteral("Abteilung %1").arg(i % 13), QString::number(i)};
        }
        return out;
    };
    ImportUnit::TImportOptions o;
    o.kind = 5;
    runImportBench(state, Rows, rows, {166, 169, 170}, o);
}

// Each row issues a stored key to a stored person; the rows are spread over the whole file. Each key has two
// pieces in stock, and the check refuses a third issue: no key is named twice.
void BM_ImportTransfers(benchmark::State& state)
{
    constexpr int Rows = 2000;
    const auto rows = [](int records) {
        QList<QStringList> out;
        const int groups = records / 10 - 1;
        for (int i = 0; i < Rows; ++i) {
            // Keys are the ids ending in 3, 4 and 5 of a group of ten, their holder the id ending in 1. A prime
            // stride, which no group count shares a factor with, meets every group before one comes again;
            // then the next of the group's keys is taken.
            const int base = 10 * (1 + static_cast<int>((int64_t(i) * 7919) % groups));
            const int key = base + 3 + (i / groups) % 3;
            const int person = base + 1;
            if (person % 1000 == 1)
                continue;
            out << QStringList{
                QStringLiteral("Schlüssel %1").arg(key),
                (person % 7 == 0 ? QStringLiteral("Müller %1") : QStringLiteral("Schmidt %1")).arg(person),
                QStringLiteral("0%1.03.2024").arg(1 + i % 9)};
        }
        return out;
    };
    runImportBench(state, Rows, rows, {191, 195, 181}, transferOptions());
}

// ---------------------------------------------------------------- the import at campus size

// range(0) records of the campus; range(1) 1: check, 0: import; range(2) 1: cold, the first run of the process;
// 0: warm, after one untimed run. Each run has its own copy of the data file, opened anew.
void runCampusImportBench(benchmark::State& state,
                          const std::function<QList<QStringList>(const CampusData::TShape&)>& makeRows,
                          std::initializer_list<int> ids, ImportUnit::TImportOptions o)
{
    const CampusData::TShape shape = CampusData::shapeOf(static_cast<int>(state.range(0)));
    o.checkOnly = state.range(1) != 0;
    o.quiet = true;
    const bool cold = state.range(2) != 0;
    const QByteArray data = CampusData::makeDataFile(shape);
    const QList<QStringList> rows = makeRows(shape);
    // False with the reason in why when the run failed.
    const auto runOnce = [&](ImportUnit::TImportReport& report, benchmark::State* timed, std::string& why) {
        TImportBench bench;
        if (!bench.open(data)) {
            why = "cannot open the data file";
            return false;
        }
        // The columns name fields of the dictionary the store's opening loaded.
        const auto a = assign(ids);
        auto table = tableOf(rows);
        table.refreshAssignment(a);
        if (timed)
            timed->ResumeTiming();
        const bool ok = ImportUnit::runTable(table, a, o, &report);
        if (timed)
            timed->PauseTiming();
        if (!ok)
            why = bench.lastError();
        return ok;
    };
    std::string why;
    if (!cold) {
        ImportUnit::TImportReport report;
        if (!runOnce(report, nullptr, why)) {
            state.SkipWithError(("the run before failed: " + why).c_str());
            return;
        }
    }
    int64_t done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ImportUnit::TImportReport report;
        if (!runOnce(report, &state, why))
            state.SkipWithError(("the run failed: " + why).c_str());
        done += report.rowsDone;
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(done) / static_cast<double>(state.iterations());
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(o.checkOnly ? "check" : "import") + (cold ? " cold" : " warm"));
}

// Half the rows name stored persons by their name (the first of that name is found), half new ones.
void BM_CampusImportPersons(benchmark::State& state)
{
    constexpr int Rows = 10000;
    const auto rows = [](const CampusData::TShape& s) {
        QList<QStringList> out;
        for (int i = 0; i < Rows; ++i) {
            const int64_t p = (int64_t(i) * 7919) % s.activePersons;
            out << QStringList{i % 2 == 0 ? CampusData::personNameOf(p) : QStringLiteral("Neu, Person %1").arg(i),
                               QStringLiteral("Abteilung %1").arg(i % 13), QString::number(100000 + p)};
        }
        return out;
    };
    ImportUnit::TImportOptions o;
    o.kind = 5;
    runCampusImportBench(state, rows, {166, 169, 170}, o);
}

// Each row issues a stored key of the campus's locking system to a stored person; keys spread over all.
void BM_CampusImportTransfers(benchmark::State& state)
{
    constexpr int Rows = 2000;
    const auto rows = [](const CampusData::TShape& s) {
        QList<QStringList> out;
        for (int i = 0; i < Rows; ++i) {
            const int64_t k = (int64_t(i) * 37) % s.keys;
            const int64_t p = (int64_t(i) * 7919) % s.activePersons;
            out << QStringList{CampusData::keyNameOf(k), CampusData::personNameOf(p),
                               QStringLiteral("0%1.03.2024").arg(1 + i % 9)};
        }
        return out;
    };
    runCampusImportBench(state, rows, {191, 195, 181}, transferOptions());
}

void perCampusSize(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{30000, 150000}, {1, 0}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_WriteSheet)
    ->Arg(ExcelUnit::FormatXlsx)
    ->Arg(ExcelUnit::FormatOds)
    ->Arg(ExcelUnit::FormatCsv)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ReadSheet)
    ->ArgsProduct({{ExcelUnit::FormatXlsx, ExcelUnit::FormatOds, ExcelUnit::FormatCsv}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ImportPersons)
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ImportTransfers)
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CampusImportPersons)->Apply(perCampusSize);
BENCHMARK(BM_CampusImportTransfers)->Apply(perCampusSize);
