// The record lists while the user types: building the filtered, sorted list of all keys (every fifth a copy
// below its mother), with and without a search, and filling a list view from it.

#include "foundation/BasicsUnit.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// Benchmarks the building of the record list over a generated data file. The helpers write one
// line per key into a temporary folder, and the main store is opened on it and reused while the
// size stays the same. The id list is fetched ahead of each timed loop, so only the filtering or
// the filling of the box is measured. At the end main frees the store before the static folders
// are removed.
QByteArray field(const char* key, const QString& value)
{
    return key + QByteArray("=") + MiniDBUnit::encodeStoredValue(value);
}

// n keys; keys 5k+1 .. 5k+4 are copies of key 5k.
QByteArray makeDataFile(int n)
{
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n), "FileTitle=", "AppName=Morvek",
                            "AppOptions="};
    for (int id = 1; id <= n; ++id) {
        // Rounds down to a multiple of five: 7 gives 5, while 5 gives itself. Keys 1 to 4 get 0,
        // so they have neither l10 nor l11.
        const int mother = id - id % 5;
        QList<QByteArray> f{"i=" + QByteArray::number(id), "c=4",
                            field("n", QStringLiteral("Schlüssel %1 Haus %2").arg(id * 7919 % n).arg(id % 40)),
                            field("ks", QStringLiteral("3"))};
        if (id % 5 == 0) {
            QByteArray daughters;
            // Key 5 lists 6;7;8;9. The bound on n keeps out keys that do not exist, so with n =
            // 10000 the last key gets no l11 at all.
            for (int d = id + 1; d < id + 5 && d <= n; ++d)
                daughters += (daughters.isEmpty() ? "" : ";") + QByteArray::number(d);
            if (!daughters.isEmpty())
                f << "l11=" + daughters;
        } else if (mother > 0) {
            f << "l10=" + QByteArray::number(mother);
        }
        lines.append(BasicsUnit::toCommaTextBytes(f));
    }
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// The main store opened on n keys, kept for every benchmark of that size.
TMiniDB& storeWith(int n)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    // The size now open, 0 before the first call, so n has to be above 0 for the store to be
    // opened.
    static int open = 0;
    auto& dir = folders[n];
    if (!dir) {
        // The folder stays in the static map, so going back to an earlier size reopens the file
        // without writing it again.
        dir = std::make_unique<QTemporaryDir>();
        QFile out(dir->path() + QStringLiteral("/Data.vdb"));
        out.open(QIODevice::WriteOnly);
        out.write(makeDataFile(n));
    }
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (open != n) {
        db.close();
        db.open(dir->path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
        open = n;
    }
    return db;
}

void build(benchmark::State& state, const QString& search)
{
    TMiniDB& db = storeWith(static_cast<int>(state.range(0)));
    TItemList ids;
    db.getIdsOfClass(4, &ids);
    size_t listed = 0;
    for (auto _ : state) {
        QStringList suggestions;
        auto list = UnitMorvek100Win::buildFilteredList(4, &ids, search, false, false, true,
                                                        UnitMorvek100Win::AllObject, nullptr, &suggestions);
        // A null list counts as 0; the counter shows the size from the last iteration.
        listed = list ? static_cast<size_t>(list->size()) : 0;
        benchmark::DoNotOptimize(list);
    }
    state.counters["listed"] = static_cast<double>(listed);
    // Counts the keys in the store, not the rows listed, so the rates with and without a search
    // share one base.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildFilteredList(benchmark::State& state)
{
    build(state, QString());
}

void BM_BuildFilteredListSearching(benchmark::State& state)
{
    build(state, QStringLiteral("haus 1"));
}

void BM_FillRecordListBox(benchmark::State& state)
{
    TMiniDB& db = storeWith(static_cast<int>(state.range(0)));
    TItemList ids;
    db.getIdsOfClass(4, &ids);
    UnitMorvek100Win::TRecordListBox box;
    box.resize(300, 600);
    box.show();
    for (auto _ : state) {
        UnitMorvek100Win::fillRecordListBox(&box, 4, &ids, nullptr, false, true, UnitMorvek100Win::AllObject, nullptr);
        // Handles the events the filling has posted, so that their work falls within the timed
        // iteration.
        QApplication::processEvents();
    }
    state.counters["rows"] = box.count();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_BuildFilteredList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFilteredListSearching)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRecordListBox)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    UnitMorvek100::freeMainDB();
    return 0;
}
