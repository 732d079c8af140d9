// The bulk functions of the special-functions window and the filtered database export on generated stores of
// 10,000 and 100,000 records (bench/StoreBenchData), each with the records its function works on added in
// proportion: per 100,000 records 10,000 keys of one system with 20,000 holdings to book back, 5,000 single
// keys and their cylinders, 5,000 doors with cylinder text, 5,000 duplicate keys and 5,000 duplicate cylinders.
// Every iteration starts from a freshly opened store; the time covers the run alone (with its one save).

#include "bench/BenchMainStore.h"
#include "bench/StoreBenchData.h"
#include "store/MarkedBuildingsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tools/DatabaseExport.h"
#include "tools/SpecialFunctions.h"

#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using StoreBenchData::field;

// The fields come in by value, so the two prepends leave the caller's list alone. c goes in before
// i, which puts i at the head: i=10001,c=4,... Items are joined unquoted, so they must already
// come from field.
QByteArray recordLine(int id, int recordClass, QList<QByteArray> fields)
{
    fields.prepend("c=" + QByteArray::number(recordClass));
    fields.prepend("i=" + QByteArray::number(id));
    return fields.join(',');
}

// A person of the generated file: ids ending in 0 or 2 are persons, but for the buildings at 1, 1001, ...
int personOf(int k, int records)
{
    // The + 1 skips the ids below 10 and the remainder keeps the result at or below records - 8.
    // With 10,000 records k = 0 gives 10, k = 1 gives 22 and k = 999 wraps round to 12. Ten
    // records would make the divisor zero, so at least 20 are needed.
    return 10 * (k % (records / 10 - 1) + 1) + (k % 2 == 0 ? 0 : 2);
}

QString holding(int person)
{
    // Same layout as the own value in makeDataFile, but with the deadline slot empty and a new
    // GUID per call, so two holdings of one person still differ.
    return QStringLiteral("E%1=1|2024-05-06|||||||0|").arg(person) +
           QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

using Extras = std::function<QList<QByteArray>(int records, int firstId)>;

// Runs the function on a fresh store per iteration; range(0) records.
void runOnFreshStore(benchmark::State& state, const Extras& extras, const std::function<int()>& run)
{
    const int records = static_cast<int>(state.range(0));
    int done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<BenchMainStore>(records, extras(records, records + 1));
        if (!store->ok()) {
            state.SkipWithError("no store");
            return;
        }
        state.ResumeTiming();
        done = run();
        state.PauseTiming();
        if (qEnvironmentVariableIsSet("MORVEK_BENCH_VERBOSE"))
            std::fprintf(stderr, "%s\n", qPrintable(store->lastMessage()));
        // Destroyed by hand while the timer is paused; left to the end of the loop body, the store
        // would be torn down after ResumeTiming and its cleanup counted.
        store.reset();
        state.ResumeTiming();
    }
    state.counters["changed"] = done;
}

// Key k is held by personOf(k) and personOf(k + 1), two different persons: 10 and 22 for k = 0.
// They are named in own alone; no l5 link to them is written.
QList<QByteArray> systemKeysWithHoldings(int records, int id)
{
    QList<QByteArray> lines;
    for (int k = 0; k < records / 10; ++k)
        lines << recordLine(
            id++, 4,
            {field("n", QStringLiteral("Anlage 7 / %1").arg(k)), field("ks", QStringLiteral("7")),
             field("total", QStringLiteral("4")), field("cnt", QStringLiteral("2")),
             field("own", holding(personOf(k, records)) + QLatin1Char(';') + holding(personOf(k + 1, records)))});
    return lines;
}

// Cylinder and key of a pair share ks and the k603 number but have no link to one another, and
// their names differ by prefix. For 10,000 records the first pair is cylinder 10001 "Z N0" and key
// 10002 "S N0".
QList<QByteArray> singleKeysAndCylinders(int records, int id)
{
    QList<QByteArray> lines;
    for (int k = 0; k < records / 20; ++k) {
        const QString number = QStringLiteral("N%1").arg(k);
        lines << recordLine(
            id++, 6,
            {field("n", QStringLiteral("Z ") + number), field("ks", QStringLiteral("8")), field("k603", number)});
        lines << recordLine(
            id++, 4,
            {field("n", QStringLiteral("S ") + number), field("ks", QStringLiteral("8")), field("k603", number)});
    }
    return lines;
}

// k / 2 gives two neighbouring doors the same text: doors 0 and 1 both read HZ 0, so 500 doors
// name 250 cylinders. No l6 link is written.
QList<QByteArray> doorsWithCylinderText(int records, int id)
{
    QList<QByteArray> lines;
    for (int k = 0; k < records / 20; ++k)
        lines << recordLine(id++, 3,
                            {field("n", QStringLiteral("Altbau %1").arg(k)), field("ks", QStringLiteral("8")),
                             field("cyl", QStringLiteral("HZ %1").arg(k / 2)), field("len", QStringLiteral("30/30"))});
    return lines;
}

// The twins differ in id alone, as twin never enters a field. 10,000 records give 500 pairs, so
// 1,000 lines. The ks value 9 sets them apart from the generated records, which use 3, and must
// match the number the meld cases pass.
QList<QByteArray> duplicates(int records, int id, int recordClass)
{
    QList<QByteArray> lines;
    for (int k = 0; k < records / 20; ++k)
        for (int twin = 0; twin < 2; ++twin)
            lines << recordLine(id++, recordClass,
                                {field("n", QStringLiteral("Doppelt %1").arg(k)), field("ks", QStringLiteral("9")),
                                 field("k603", QStringLiteral("D%1").arg(k)), field("len", QStringLiteral("30/35")),
                                 field("total", QStringLiteral("2")), field("cnt", QStringLiteral("2"))});
    return lines;
}

void BM_DeleteSystemKeys(benchmark::State& state)
{
    runOnFreshStore(state, systemKeysWithHoldings, [] {
        // 4 and 7 are the class and the ks value that systemKeysWithHoldings writes; the generated
        // keys have ks 3.
        const TBulkResult r =
            SpecialDeleteUnit::deleteAllOfClass({4, 7, QStringLiteral("Anlage aufgelöst"), {}, 0}, nullptr);
        // This runs inside the timed part, so the lookup and the output wait for the variable; the
        // isEmpty test also guards the first() calls below.
        if (qEnvironmentVariableIsSet("MORVEK_BENCH_VERBOSE") && !r.notDone.isEmpty()) {
            TMiniDB* db = UnitMorvek100::mainDB();
            const int64_t id = db->findByName(r.notDone.first().toUtf8(), 4, 0);
            std::fprintf(stderr, "left: %d, e.g. %s own=%s\n", int(r.notDone.size()), qPrintable(r.notDone.first()),
                         db->peekValue(id, "own").constData());
        }
        return r.count;
    });
}
// Without a fixed count the library would repeat until its minimum time is reached, and each
// repeat builds a whole store outside the clock.
BENCHMARK(BM_DeleteSystemKeys)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SingleKeysToCylinders(benchmark::State& state)
{
    runOnFreshStore(state, singleKeysAndCylinders,
                    [] { return SpecialDeleteUnit::linkSingleKeysToCylinders(nullptr).count; });
}
BENCHMARK(BM_SingleKeysToCylinders)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CylindersFromDoors(benchmark::State& state)
{
    runOnFreshStore(state, doorsWithCylinderText,
                    [] { return SpecialDeleteUnit::extractCylindersFromDoors(true, nullptr).count; });
}
BENCHMARK(BM_CylindersFromDoors)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeysFromCylinders(benchmark::State& state)
{
    // No extras are needed: the generated cylinders, ids ending in 8, already have the ks value 3
    // passed here, 1,000 of them per 10,000 records.
    runOnFreshStore(
        state, [](int, int) { return QList<QByteArray>(); },
        [] { return SpecialDeleteUnit::createKeysFromCylinders(3, true, nullptr).count; });
}
BENCHMARK(BM_KeysFromCylinders)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MeldKeys(benchmark::State& state)
{
    runOnFreshStore(
        state, [](int records, int id) { return duplicates(records, id, 4); },
        [] { return SpecialDeleteUnit::meldKeys(9, nullptr).count; });
}
BENCHMARK(BM_MeldKeys)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MeldCylinders(benchmark::State& state)
{
    runOnFreshStore(
        state, [](int records, int id) { return duplicates(records, id, 6); },
        [] { return SpecialDeleteUnit::meldCylinders(9, nullptr).count; });
}
BENCHMARK(BM_MeldCylinders)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MeldSimilarKeys(benchmark::State& state)
{
    runOnFreshStore(
        state,
        [](int records, int id) {
            // Unlike the twins of duplicates, these pairs differ in name by a suffix, and the
            // first has the holding but no total, the second a total but no holding.
            QList<QByteArray> lines;
            for (int k = 0; k < records / 20; ++k) {
                lines << recordLine(id++, 4,
                                    {field("n", QStringLiteral("Raum %1").arg(k)), field("ks", QStringLiteral("9")),
                                     field("own", holding(personOf(k, records)))});
                lines << recordLine(id++, 4,
                                    {field("n", QStringLiteral("Raum %1 (alt)").arg(k)),
                                     field("ks", QStringLiteral("9")), field("total", QStringLiteral("3"))});
            }
            return lines;
        },
        [] { return SpecialDeleteUnit::meldSimilarKeys(9, nullptr).count; });
}
BENCHMARK(BM_MeldSimilarKeys)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A tenth of the buildings marked; persons of other buildings left out, everything outside deleted.
void BM_ExportMarkedBuildings(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    runOnFreshStore(
        state, [](int, int) { return QList<QByteArray>(); },
        [records] {
            // Marks are toggled, so leftovers are cleared first; otherwise a building already
            // marked would lose its mark.
            MarkedBuildingsUnit::clearMarkedForExport();
            // Buildings stand at 1, 1001, 2001 and so on, so a step of 10,000 hits one in ten: id
            // 1 alone for 10,000 records, ten buildings for 100,000.
            for (int b = 1; b <= records; b += 10000)
                MarkedBuildingsUnit::toggleMarkedForExport(b);
            const QString target = UnitMorvek100::mainDB()->folder() + QStringLiteral("/Kopie.vdbX");
            const auto result =
                DBExportUnit::exportDatabase(target,
                                             DBExportUnit::eoWithoutPersons | DBExportUnit::eoOnlyHousePersons |
                                                 DBExportUnit::eoOnlyMarkedBuildings | DBExportUnit::eoAnonymousUsers,
                                             {}, {});
            MarkedBuildingsUnit::clearMarkedForExport();
            // 1 or 0 for written or not, so "changed" is no count of records in this case.
            return result == DBExportUnit::TExportResult::Written ? 1 : 0;
        });
}
BENCHMARK(BM_ExportMarkedBuildings)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
