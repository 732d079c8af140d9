// The record store on generated data files, the bare store beside the program's own (list-name and display
// formatters attached, as the program opens it): reading, loading, first access to the names, a field scan,
// saving, reloading and a whole change cycle after another workstation saved, and the operations whose cost
// grows with many links, many holdings or many imports. Every figure also reads as a multiple of merely
// reading the same file from the page cache into memory already mapped ("x_read"). Items per second count
// records unless a case names what else it counts (changes, links, due entries, imports); the plain read
// counts bytes.
//
// Sizes 10,000 and 100,000 records; 1,000,000 only with MORVEK_BENCH_LARGE=1 in the environment.

#include "bench/StoreBenchData.h"
#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ItemListUnit.h"
#include "foundation/SLUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/RecordLookups.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

struct DataFolder
{
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    double plainRead = 0; // seconds, median
    std::vector<char> readBuffer;
};

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeFile(const QString& path, const QByteArray& bytes, bool stampLine = false)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    if (stampLine)
        out.write("X=1\r\n");
}

// The file's bytes read from the page cache into memory that is already mapped: what merely reading them
// costs, without the first touch of fresh pages that a new buffer of this size pays once.
void warmRead(DataFolder& f)
{
    QFile in(f.path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const auto size = static_cast<size_t>(in.size());
    if (f.readBuffer.size() < size)
        f.readBuffer.assign(size, 0);
    qint64 got = 0;
    while (got < static_cast<qint64>(size)) {
        const qint64 n = in.read(f.readBuffer.data() + got, static_cast<qint64>(size) - got);
        if (n <= 0)
            break;
        got += n;
    }
    benchmark::DoNotOptimize(f.readBuffer.data());
}

DataFolder& folderFor(int n, bool emptyLines = false)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<DataFolder>> folders;
    auto& f = folders[{n, emptyLines}];
    if (!f) {
        f = std::make_unique<DataFolder>();
        f->path = f->dir.path() + QStringLiteral("/Data.vdb");
        f->bytes = StoreBenchData::makeDataFile(n, emptyLines);
        writeFile(f->path, f->bytes);
        std::vector<double> t;
        for (int i = 0; i < 9; ++i) {
            const auto start = std::chrono::steady_clock::now();
            warmRead(*f);
            t.push_back(seconds(start));
        }
        std::nth_element(t.begin(), t.begin() + 4, t.end());
        f->plainRead = t[4];
    }
    return *f;
}

// The store as the benchmark case wants it: bare, or with the program's formatters.
void prepare(TMiniDB& db, bool program)
{
    if (program)
        UnitMorvek100::registerDefaultFormatters(db);
}

bool openStore(TMiniDB& db, const DataFolder& f)
{
    return db.open(f.dir.path(), QStringLiteral("Data"), UnitMorvek100::ProgramName);
}

// The program's main store on the folder, opened afresh from the original file.
TMiniDB* openMain(DataFolder& f)
{
    TMiniDB& db = UnitMorvek100::createMainDB();
    db.close();
    writeFile(f.path, f.bytes);
    return openStore(db, f) ? &db : nullptr;
}

// items: what one iteration handles (records unless the case says otherwise), counted per second of the
// measured part only.
void finish(benchmark::State& state, const DataFolder& f, double total, int64_t items)
{
    const double perIteration = state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["x_read"] = f.plainRead > 0 ? perIteration / f.plainRead : 0;
    state.SetItemsProcessed(state.iterations() * items);
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Manual timing around the measured part only; items as for finish, -1 for the records of the file. The
// processor time of the measured part goes beside it ("cpu_ms" per iteration): on a shared machine the wall
// time also holds the waits for other programs.
template <typename Setup, typename Work>
void measure(benchmark::State& state, DataFolder& f, Setup&& setup, Work&& work, const int64_t& items = -1)
{
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        setup();
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double t = seconds(start);
        cpu += processCpuSeconds() - cpuStart;
        state.SetIterationTime(t);
        total += t;
    }
    finish(state, f, total, items < 0 ? state.range(0) : items);
    state.counters["cpu_ms"] = state.iterations() ? cpu * 1000 / static_cast<double>(state.iterations()) : 0;
}

int sizeOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}
bool programOf(const benchmark::State& state)
{
    return state.range(1) != 0;
}

// ---------------------------------------------------------------- loading and the change cycle

void BM_ReadFileIntoMemory(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    measure(
        state, f, [] {}, [&] { warmRead(f); });
    state.counters.erase("items_per_second");
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}

void BM_OpenAndLoad(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    std::unique_ptr<TMiniDB> db;
    measure(
        state, f,
        [&] {
            db = std::make_unique<TMiniDB>();
            prepare(*db, programOf(state));
        },
        [&] {
            if (!openStore(*db, f))
                state.SkipWithError("open failed");
        });
}

void BM_FirstAccessToNames(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    std::unique_ptr<TMiniDB> db;
    measure(
        state, f,
        [&] {
            db = std::make_unique<TMiniDB>();
            prepare(*db, programOf(state));
            openStore(*db, f);
        },
        [&] {
            qsizetype total = 0;
            for (int64_t id = 1; id <= db->lastId(); ++id)
                total += db->getCachedName(id).size() + db->getCachedDisplayText(id, false).size();
            benchmark::DoNotOptimize(total);
        });
}

void BM_ThreeFieldScan(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    TMiniDB db;
    prepare(db, programOf(state));
    openStore(db, f);
    measure(
        state, f, [] {},
        [&] {
            qsizetype total = 0;
            for (int64_t id = 1; id <= db.lastId(); ++id)
                total += db.peekValue(id, QByteArrayLiteral("n")).size() +
                         db.peekValue(id, QByteArrayLiteral("ks")).size() +
                         db.peekValue(id, QByteArrayLiteral("Abt")).size();
            benchmark::DoNotOptimize(total);
        });
}

void BM_Save(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    TMiniDB db;
    prepare(db, programOf(state));
    openStore(db, f);
    const QString copy = f.dir.path() + QStringLiteral("/Copy.vdb");
    measure(
        state, f, [] {},
        [&] {
            if (!db.saveToVDB(copy))
                state.SkipWithError("save failed");
        });
}

void BM_ReloadAfterOtherSave(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    TMiniDB db;
    prepare(db, programOf(state));
    openStore(db, f);
    bool flip = false;
    // Another workstation's save: same records, a new stamp (one more line at the end every other time).
    measure(
        state, f, [&] { writeFile(f.path, f.bytes, (flip = !flip)); },
        [&] {
            if (db.reloadDB() != 1)
                state.SkipWithError("no reload");
        });
    writeFile(f.path, f.bytes);
}

void BM_ChangeCycleAfterOtherSave(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    TMiniDB db;
    prepare(db, programOf(state));
    openStore(db, f);
    int round = 0;
    // Another workstation saved; this one takes write access, reloads, changes a remark and saves.
    measure(
        state, f, [&] { writeFile(f.path, f.bytes, round % 2 == 0); },
        [&] {
            TWriteAccess access(db, ProgramOwnWrite);
            if (!access.granted() || db.reloadDB() != 1)
                state.SkipWithError("no write access or no reload");
            {
                TUpdateBracket bracket(db);
                db.setValue(14, "r", QByteArray::number(++round));
            }
            if (db.modified())
                state.SkipWithError("not saved");
        },
        int64_t(1));
    writeFile(f.path, f.bytes);
}

// ---------------------------------------------------------------- paths that grow with the data

// Doors of the first buildings, about one in twelve records.
std::vector<int64_t> manyDoors(const TMiniDB& db, int n)
{
    std::vector<int64_t> doors;
    for (int64_t id = 1; id <= db.lastId() && static_cast<int>(doors.size()) < n / 12; ++id)
        if (db.classOfId(id) == 3)
            doors.push_back(id);
    return doors;
}

// The main store opened on the folder, with a new record linked to the doors manyDoors picks; answers the record.
int64_t openWithHub(DataFolder& f, int size, TMiniDB*& db, std::vector<int64_t>& doors)
{
    db = openMain(f);
    doors = manyDoors(*db, size);
    TWriteAccess access(*db, ProgramOwnWrite);
    TUpdateBracket bracket(*db);
    const int64_t hub = db->newNamedRecord(2, "Campus", {});
    for (int64_t d : doors)
        db->link(hub, d, 2, 3);
    return hub;
}

void BM_LinkManyToOne(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    TMiniDB* db = nullptr;
    std::vector<int64_t> doors;
    int64_t hub = 0;
    int64_t links = 0; // links made per iteration
    measure(
        state, f,
        [&] {
            db = openMain(f);
            doors = manyDoors(*db, sizeOf(state));
            links = static_cast<int64_t>(doors.size());
            TWriteAccess access(*db, ProgramOwnWrite);
            hub = db->newNamedRecord(2, "Campus", {});
            db->flushCacheAndSaveDB();
        },
        [&] {
            TWriteAccess access(*db, ProgramOwnWrite);
            db->reloadDB();
            TUpdateBracket bracket(*db);
            for (int64_t d : doors)
                db->link(hub, d, 2, 3);
        },
        links);
    if (db && db->countLinks(hub, 3) != static_cast<int>(doors.size()))
        state.SkipWithError("links missing");
}

void BM_SetLinksRemoveAll(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    TMiniDB* db = nullptr;
    int64_t hub = 0;
    std::vector<int64_t> doors;
    int64_t links = 0; // links removed per iteration
    measure(
        state, f,
        [&] {
            hub = openWithHub(f, sizeOf(state), db, doors);
            links = static_cast<int64_t>(doors.size());
        },
        [&] {
            QByteArray refusal;
            TWriteAccess access(*db, ProgramOwnWrite);
            db->reloadDB();
            const TItemList none;
            db->setLinks(refusal, hub, 2, 3, &none, false);
        },
        links);
    if (db && db->countLinks(hub, 3) != 0)
        state.SkipWithError("links left");
}

// Records deleted one by one whose partner holds thousands of links, as an export drops the doors of a large
// building: each deletion takes one id out of the partner's long line.
void BM_DeleteLinkedToOneHub(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    TMiniDB* db = nullptr;
    int64_t hub = 0;
    std::vector<int64_t> doors;
    int64_t deleted = 0; // records deleted per iteration
    measure(
        state, f,
        [&] {
            hub = openWithHub(f, sizeOf(state), db, doors);
            deleted = static_cast<int64_t>(doors.size());
        },
        [&] {
            TWriteAccess access(*db, ProgramOwnWrite);
            db->reloadDB();
            // As the export: all records held at once instead of a lock-file round per deletion.
            QByteArray holder;
            db->itemLocks()->lockDatabase(holder);
            {
                TUpdateBracket bracket(*db);
                for (int64_t d : doors)
                    db->deleteRecord(d);
            }
            db->itemLocks()->unlockDatabase();
        },
        deleted);
    if (db && db->countLinks(hub, 3) != 0)
        state.SkipWithError("links left");
}

void BM_RepairAllHolderLinks(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    int changes = 0;
    measure(
        state, f, [&] { openMain(f); }, [&] { changes = HolderUnit::repairAllHolderLinks(); });
    state.counters["changes"] = changes;
}

// Every holding with a return deadline is due by then (a packed date: year, month, day).
constexpr YmdDate FarFuture = 9999 * 65536 + 12 * 256 + 31;

void BM_CollectDueHoldings(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    openMain(f);
    int32_t due = 0;
    measure(
        state, f, [] {}, [&] { due = HolderUnit::collectDueHoldings(0, FarFuture, QString())->count(); });
    state.counters["due"] = due;
}

void BM_SortDueList(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    openMain(f);
    std::unique_ptr<TOwnersInfoList> list;
    int64_t entries = 0; // due entries sorted per iteration
    measure(
        state, f,
        [&] {
            list = HolderUnit::collectDueHoldings(0, FarFuture, QString());
            entries = list->count();
        },
        [&] { list->sortByDeadline(); }, entries);
    state.counters["due"] = list ? list->count() : 0;
}

void BM_ImportBatchByGuid(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    TMiniDB* db = nullptr;
    // Each import takes and gives back its record's lock, two writes of the lock file; a few suffice.
    const int imports = sizeOf(state) / 100;
    measure(
        state, f, [&] { db = openMain(f); },
        [&] {
            // Half of them update the persons that carry these GUIDs, half are new.
            TWriteAccess access(*db, ProgramOwnWrite);
            db->reloadDB();
            TUpdateBracket bracket(*db);
            for (int k = 1; k <= imports; ++k) {
                const int number = k % 2 ? k * 20 : sizeOf(state) + k;
                const QByteArray guid =
                    QStringLiteral("{3F2504E0-4F89-11D3-9A0C-%1}").arg(number, 12, 10, QLatin1Char('0')).toLatin1();
                TQStringList fields;
                fields.add("n=" + MiniDBUnit::encodeStoredValue(QStringLiteral("Import %1").arg(k)));
                if (db->importRecordByGuid(5, guid, fields, ProgramOwnWrite) == 0)
                    state.SkipWithError("import failed");
            }
        },
        int64_t(imports));
}

void BM_ReloadWithEmptyLines(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state), true);
    TMiniDB db;
    prepare(db, true);
    openStore(db, f);
    bool flip = false;
    measure(
        state, f, [&] { writeFile(f.path, f.bytes, (flip = !flip)); },
        [&] {
            if (db.reloadDB() != 1)
                state.SkipWithError("no reload");
        });
}

void BM_CollectValues(benchmark::State& state)
{
    DataFolder& f = folderFor(sizeOf(state));
    openMain(f);
    QStringList list;
    measure(
        state, f, [] {},
        [&] {
            UnitMorvek100::getDepartmentList(list);
            UnitMorvek100::getAreaList(list);
        });
}

void sizes(benchmark::internal::Benchmark* b, bool withKind)
{
    std::vector<int64_t> n{10000, 100000};
    if (qEnvironmentVariableIntValue("MORVEK_BENCH_LARGE") == 1)
        n.push_back(1000000);
    for (int64_t size : n) {
        if (withKind) {
            b->Args({size, 0});
            b->Args({size, 1});
        } else {
            b->Args({size});
        }
    }
    b->ArgNames(withKind ? std::vector<std::string>{"records", "program"} : std::vector<std::string>{"records"});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void perKind(benchmark::internal::Benchmark* b)
{
    sizes(b, true);
}
void perSize(benchmark::internal::Benchmark* b)
{
    sizes(b, false);
}
// The slow paths run a few times only: before they were mended some took minutes.
void slowPath(benchmark::internal::Benchmark* b)
{
    sizes(b, false);
    b->Iterations(3);
}
// Once per process, as a user meets it: bench/run-fresh.sh gives each size a process of its own.
void oncePerProcess(benchmark::internal::Benchmark* b)
{
    sizes(b, false);
    b->Iterations(1);
}

} // namespace

BENCHMARK(BM_ReadFileIntoMemory)->Apply(perSize);
BENCHMARK(BM_OpenAndLoad)->Apply(perKind);
BENCHMARK(BM_FirstAccessToNames)->Apply(perKind);
BENCHMARK(BM_ThreeFieldScan)->Apply(perKind);
BENCHMARK(BM_Save)->Apply(perKind);
BENCHMARK(BM_ReloadAfterOtherSave)->Apply(perKind);
BENCHMARK(BM_ChangeCycleAfterOtherSave)->Apply(perKind);
BENCHMARK(BM_LinkManyToOne)->Apply(slowPath);
BENCHMARK(BM_SetLinksRemoveAll)->Apply(slowPath);
BENCHMARK(BM_DeleteLinkedToOneHub)->Apply(oncePerProcess);
BENCHMARK(BM_RepairAllHolderLinks)->Apply(slowPath);
BENCHMARK(BM_CollectDueHoldings)->Apply(slowPath);
BENCHMARK(BM_SortDueList)->Apply(slowPath);
BENCHMARK(BM_ImportBatchByGuid)->Apply(slowPath);
BENCHMARK(BM_ReloadWithEmptyLines)->Apply(perSize);
BENCHMARK(BM_CollectValues)->Apply(perSize);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
