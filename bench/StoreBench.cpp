// The record store on realistic data files: loading, saving, reloading after another workstation saved,
// and one whole change cycle, beside merely reading the file into memory.

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/SLUnit.h"
#include "store/MiniDBUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

QByteArray field(const char* key, const QString& value)
{
    return key + QByteArray("=") + MiniDBUnit::encodeStoredValue(value);
}

// A data file of n records: per 10 records 3 persons, 3 keys (holder list and links), 2 doors, 1 cylinder,
// 1 group; names with umlauts now and then, so that character references occur.
QByteArray makeDataFile(int n)
{
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n), "FileTitle=", "AppName=Morvek",
                            "AppOptions="};
    static const int classes[10] = {5, 5, 5, 4, 4, 4, 3, 3, 6, 7};
    for (int id = 1; id <= n; ++id) {
        const int c = classes[id % 10];
        const int base = id - id % 10;
        QList<QByteArray> f{"i=" + QByteArray::number(id), "c=" + QByteArray::number(c),
                            field("cd", QStringLiteral("2024-05-06 10:11:12")), field("cu", QStringLiteral("1"))};
        const QString suffix = QString::number(id);
        switch (c) {
        case 5:
            f << field("n", (id % 7 == 0 ? QStringLiteral("Müller ") : QStringLiteral("Schmidt ")) + suffix)
              << field("n2", QStringLiteral("Hans")) << field("dep", QStringLiteral("Verwaltung"))
              << "l4=" + QByteArray::number(base + 3);
            break;
        case 4:
            f << field("n", QStringLiteral("Schlüssel ") + suffix) << field("ks", QStringLiteral("3"))
              << field("total", QStringLiteral("4")) << field("cnt", QStringLiteral("2"))
              << field("own", QStringLiteral("A;") + QString::number(base + 1) +
                                  QStringLiteral(";{3F2504E0-4F89-11D3-9A0C-0305E82C3301};2024-05-06"))
              << "l6=" + QByteArray::number(base + 8) << "l7=" + QByteArray::number(base + 9)
              << "l5=" + QByteArray::number(base + 1);
            break;
        case 3:
            f << field("n", QStringLiteral("Tür ") + suffix) << field("r", QStringLiteral("Erdgeschoss, Nordflügel"))
              << "l6=" + QByteArray::number(base + 8);
            break;
        case 6:
            f << field("n", QStringLiteral("Zylinder ") + suffix) << field("ks", QStringLiteral("3"))
              << "l3=" + QByteArray::number(base + 6) + ';' + QByteArray::number(base + 7)
              << "l4=" + QByteArray::number(base + 3) + ';' + QByteArray::number(base + 4);
            break;
        default:
            f << field("n", QStringLiteral("Gruppe ") + suffix) << "l4=" + QByteArray::number(base + 5);
            break;
        }
        lines.append(BasicsUnit::toCommaTextBytes(f));
    }
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

struct DataFolder
{
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
};

DataFolder& folderFor(int n)
{
    static std::map<int, std::unique_ptr<DataFolder>> folders;
    auto& f = folders[n];
    if (!f) {
        f = std::make_unique<DataFolder>();
        f->path = f->dir.path() + QStringLiteral("/Data.vdb");
        const QByteArray data = makeDataFile(n);
        QFile out(f->path);
        out.open(QIODevice::WriteOnly);
        out.write(data);
        f->bytes = data.size();
    }
    return *f;
}

void report(benchmark::State& state, const DataFolder& f)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_ReadFileIntoMemory(benchmark::State& state)
{
    DataFolder& f = folderFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QByteArray data;
        FileCtrl2::readFileBytes(f.path, data);
        benchmark::DoNotOptimize(data.data());
    }
    report(state, f);
}

void BM_OpenAndLoad(benchmark::State& state)
{
    DataFolder& f = folderFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TMiniDB db;
        if (!db.open(f.dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.lastId());
        state.PauseTiming();
        db.close();
        state.ResumeTiming();
    }
    report(state, f);
}

void BM_Save(benchmark::State& state)
{
    DataFolder& f = folderFor(static_cast<int>(state.range(0)));
    TMiniDB db;
    db.open(f.dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
    const QString copy = f.dir.path() + QStringLiteral("/Copy.vdb");
    for (auto _ : state)
        if (!db.saveToVDB(copy))
            state.SkipWithError("save failed");
    report(state, f);
}

void BM_ReloadAfterOtherSave(benchmark::State& state)
{
    DataFolder& f = folderFor(static_cast<int>(state.range(0)));
    TMiniDB db;
    db.open(f.dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
    const QByteArray bytes = [&] {
        QFile in(f.path);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }();
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Another workstation's save: same records, a new stamp (one more line at the end).
        QFile out(f.path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
        if ((flip = !flip))
            out.write("X=1\r\n");
        out.close();
        state.ResumeTiming();
        if (db.reloadDB() != 1)
            state.SkipWithError("no reload");
    }
    QFile out(f.path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    report(state, f);
}

void BM_ChangeCycle(benchmark::State& state)
{
    DataFolder& f = folderFor(static_cast<int>(state.range(0)));
    TMiniDB db;
    db.open(f.dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
    int round = 0;
    for (auto _ : state) {
        TWriteAccess access(db);
        if (!access.granted())
            state.SkipWithError("no write access");
        db.reloadDB();
        {
            TUpdateBracket bracket(db);
            db.setValue(14, "r", QByteArray::number(++round));
        }
        if (db.modified())
            state.SkipWithError("not saved");
    }
    report(state, f);
}

} // namespace

BENCHMARK(BM_ReadFileIntoMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAfterOtherSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeCycle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
