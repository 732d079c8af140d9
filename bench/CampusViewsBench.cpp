// The report views and the export on a university's data (see CampusData) of 30,000 and 150,000 records: the
// relations listed led by keys (and the window filled with them, and exported as a spreadsheet), keys and holders,
// and the export of a tenth of the buildings. range(1) 1: cold, the store opened anew before each run (nothing cached
// from an earlier one); 0: warm. Run each case in a process of its own (bench/run-fresh.sh) for the cold figures of the
// table.

#include "bench/CampusData.h"
#include "bench/ViewBenchStore.h"
#include "exchange/ExcelUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/ListFieldsUnit.h"
#include "store/MarkedBuildingsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tools/DatabaseExport.h"
#include "views/KeysHoldersUnit.h"
#include "views/LockingPlanUnit.h"
#include "views/RelationsUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int KeyClass = 4;

// The campus of one size as the main store; one size at a time, freed before the application object goes.
struct TCampusStore
{
    int records = 0;
    CampusData::TShape shape;
    std::unique_ptr<ViewBenchStore> store;
};

TCampusStore* campusOf(int records)
{
    static TCampusStore campus;
    static const bool once = (qAddPostRoutine([] { campus.store.reset(); }), true);
    Q_UNUSED(once);
    if (campus.records != records || !campus.store) {
        campus.store.reset();
        campus.shape = CampusData::shapeOf(records);
        campus.store = std::make_unique<ViewBenchStore>(CampusData::makeDataFile(campus.shape));
        campus.records = records;
        UnitMorvek100Win::fillKeySystemLists();
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
        LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng"));
        LoadFieldsCsv(Fields(), true);
    }
    return campus.store->ok() ? &campus : nullptr;
}

// The store read from its file again, as after a start: no record unpacked, no text made.
bool reopen(TCampusStore& campus)
{
    TMiniDB& db = campus.store->db();
    db.close();
    return db.open(campus.store->folder(), QStringLiteral("Data"), QStringLiteral("Morvek"));
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

#define OPEN_CAMPUS(state)                                                                                             \
    TCampusStore* campus = campusOf(static_cast<int>((state).range(0)));                                               \
    if (!campus) {                                                                                                     \
        (state).SkipWithError("cannot make the data folder");                                                          \
        return;                                                                                                        \
    }                                                                                                                  \
    const bool cold = (state).range(1) != 0

#define COLD_START(state)                                                                                              \
    if (cold) {                                                                                                        \
        (state).PauseTiming();                                                                                         \
        if (!reopen(*campus)) {                                                                                        \
            (state).SkipWithError("cannot open the data file");                                                        \
            break;                                                                                                     \
        }                                                                                                              \
        (state).ResumeTiming();                                                                                        \
    }

// Cold: the first run after the store was read from its file, once per process (bench/run-fresh.sh gives each
// case a process of its own), as a user meets it. Warm: three repeats on the store the setup left loaded.
void coldOnce(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{30000, 150000}, {1}})->Unit(benchmark::kMillisecond)->Iterations(1);
}
void warmRepeats(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{30000, 150000}, {0}})->Unit(benchmark::kMillisecond)->Iterations(3);
}
#define CAMPUS_BENCHMARK(function)                                                                                     \
    BENCHMARK(function)->Apply(coldOnce);                                                                              \
    BENCHMARK(function)->Apply(warmRepeats)

// The first field of each class, as the window offers them: led by keys.
std::vector<RelationsUnit::TRelationColumn> nameColumns(int& leadingColumns)
{
    std::vector<RelationsUnit::TRelationColumn> columns;
    for (int recordClass : RelationsUnit::classOrder(KeyClass)) {
        TWStringList fields;
        Fields().listFieldsOfClass(recordClass, false, false, true, true, fields);
        if (fields.count() > 0)
            columns.push_back({static_cast<const TField*>(fields.getObject(0)), recordClass});
        if (recordClass == KeyClass)
            leadingColumns = static_cast<int>(columns.size());
    }
    return columns;
}

void BM_CampusRelations(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    int leadingColumns = 0;
    const auto columns = nameColumns(leadingColumns);
    size_t rows = 0;
    for (auto _ : state) {
        COLD_START(state);
        std::vector<RelationsUnit::TRelationRec> relations = RelationsUnit::collectRelations();
        rows = RelationsUnit::listRelations(relations, KeyClass, columns, leadingColumns).rowCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_mb"] = peakMegabytes();
}
CAMPUS_BENCHMARK(BM_CampusRelations);

// The window's "Auflisten": the relations collected, listed and shown in its grid.
void BM_CampusRelationsWindow(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    int rows = 0;
    for (auto _ : state) {
        COLD_START(state);
        TRelationsForm form;
        form.resize(1280, 800);
        form.initialise();
        form.ListBtnClick();
        rows = form.Grid->rowCount() - 1;
    }
    state.counters["rows"] = rows;
    state.counters["peak_mb"] = peakMegabytes();
}
CAMPUS_BENCHMARK(BM_CampusRelationsWindow);

// The window's rows in the key order, laid out with their repeats marked as the print lays them out.
void BM_CampusKeysAndHolders(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    int rows = 0;
    for (auto _ : state) {
        COLD_START(state);
        KeysAndHoldersTableUnit::TKeysAndHoldersRows listed;
        listed.collect(KeysAndHoldersTableUnit::AllSystems, true, false, {});
        TTable table;
        listed.fillTable(&table, true);
        rows = table.count() - 1;
    }
    state.counters["holdings"] = rows;
}
CAMPUS_BENCHMARK(BM_CampusKeysAndHolders);

// The locking plan of the first system with single keys: every row asks which keys open its door, through the
// groups above its cylinder.
void BM_CampusLockingPlan(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    PlanUnit::TPlanOptions options;
    options.system = 1;
    options.singleKeys = true;
    options.unusedKeys = true;
    size_t rows = 0, marks = 0;
    for (auto _ : state) {
        COLD_START(state);
        const PlanUnit::TPlanMatrix plan = PlanUnit::buildPlan(PlanUnit::planColumns(), options);
        rows = plan.rows().size();
        marks = 0;
        for (const PlanUnit::TPlanRow& row : plan.rows())
            marks += row.marks.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["marks"] = static_cast<double>(marks);
}
CAMPUS_BENCHMARK(BM_CampusLockingPlan);

// A tenth of the buildings marked; persons of other buildings left out, everything outside deleted. The copy
// is made and filtered from the main store as it stands.
void BM_CampusExportMarked(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    const QString target = campus->store->folder() + QStringLiteral("/Kopie.vdbX");
    int written = 0;
    for (auto _ : state) {
        COLD_START(state);
        MarkedBuildingsUnit::clearMarkedForExport();
        for (int b = 0; b < campus->shape.buildings; b += 10)
            MarkedBuildingsUnit::toggleMarkedForExport(campus->shape.firstBuilding + b);
        const auto result =
            DBExportUnit::exportDatabase(target,
                                         DBExportUnit::eoWithoutPersons | DBExportUnit::eoOnlyHousePersons |
                                             DBExportUnit::eoOnlyMarkedBuildings | DBExportUnit::eoAnonymousUsers,
                                         {}, {});
        state.PauseTiming();
        MarkedBuildingsUnit::clearMarkedForExport();
        written += result == DBExportUnit::TExportResult::Written ? 1 : 0;
        QFile::remove(target);
        state.ResumeTiming();
    }
    if (written != state.iterations())
        state.SkipWithError("the copy was not written");
}
CAMPUS_BENCHMARK(BM_CampusExportMarked);

// The relations window's list exported as an open document spreadsheet: the time, the file's size, and the most
// that stood beside the file in its folder while it was written (looked at every few milliseconds), which a share
// with a quota must hold on top of the file.
void BM_CampusRelationsOdsExport(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    TRelationsForm form;
    form.resize(1280, 800);
    form.initialise();
    form.ListBtnClick();
    const QString folder = campus->store->folder() + QStringLiteral("/export");
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/Relations.ods");
    qint64 besidePeak = 0, fileSize = 0;
    for (auto _ : state) {
        COLD_START(state);
        std::atomic<bool> writing{true};
        std::thread watcher([&] {
            while (writing) {
                qint64 beside = 0;
                for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                    if (f.fileName() != QLatin1String("Relations.ods"))
                        beside += f.size();
                besidePeak = std::max(besidePeak, beside);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const bool written = ExcelUnit::saveGridToSpreadsheet(*form.Grid->model(), 0, 0, target, ExcelUnit::FormatOds);
        writing = false;
        watcher.join();
        if (!written) {
            state.SkipWithError("the file was not written");
            break;
        }
        state.PauseTiming();
        fileSize = QFileInfo(target).size();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["rows"] = form.Grid->rowCount() - 1;
    state.counters["file_mb"] = static_cast<double>(fileSize) / 1e6;
    state.counters["beside_peak_mb"] = static_cast<double>(besidePeak) / 1e6;
}
BENCHMARK(BM_CampusRelationsOdsExport)->ArgsProduct({{150000}, {0}})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
