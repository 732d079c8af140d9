// The report views on data of an organisation's size: the extended search over the store benchmark's
// 100,000-record file; keys and holders, the inventory check and the relations listing over a campus of
// 120,000 records (20,000 keys, 60,000 holder entries); a change-log month of 20,000 changes.

#include "bench/CampusData.h"
#include "bench/StoreBenchData.h"
#include "bench/ViewBenchStore.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "platform/Dialogs.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/ItemLockUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"
#include "views/ChangeLogUnit.h"
#include "views/FindWindowUnit.h"
#include "views/InventoryUnit.h"
#include "views/KeysHoldersUnit.h"
#include "views/RelationsUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int KeyClass = 4, PersonClass = 5, DoorClass = 3;

using ViewStore = ViewBenchStore;

// The campus of 120,000 records, made once and freed before the application object goes.
ViewStore& campus()
{
    static std::unique_ptr<ViewStore> store;
    // A store that failed to open is kept as well and not tried again; the benchmarks see it by
    // ok() and skip.
    if (!store) {
        store = std::make_unique<ViewStore>(CampusData::makeDataFile(CampusData::shapeOf(120000)));
        UnitMorvek100Win::fillKeySystemLists();
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
        LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng"));
        // Runs while the application object is being destroyed; a plain static would be freed only
        // after main has ended. The lambda needs no capture because store is static, so it
        // converts to the function pointer Qt expects.
        qAddPostRoutine([] { store.reset(); });
    }
    return *store;
}

void BM_Search(benchmark::State& state)
{
    ViewStore store(StoreBenchData::makeDataFile(100000));
    if (!store.ok()) {
        state.SkipWithError("no store");
        return;
    }
    size_t hits = 0;
    // Preparing the term is timed together with the search; building the store is not.
    for (auto _ : state)
        hits = SeekUnit::search(SeekUnit::prepareTerm(QStringLiteral("Müller 12"), {})).size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window's rows, in the key order (0) or sorted by holder (1), laid out with their repeats marked as the print
// lays them out.
void BM_KeysAndHolders(benchmark::State& state)
{
    if (!campus().ok()) {
        state.SkipWithError("no store");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        // A new row list each round, so collecting, sorting and layout are all measured and no
        // round starts with rows already sorted.
        KeysAndHoldersTableUnit::TKeysAndHoldersRows listed;
        listed.collect(KeysAndHoldersTableUnit::AllSystems, true, false, {});
        if (state.range(0))
            listed.sortByHolders();
        TTable table;
        listed.fillTable(&table, true);
        // The first table row is not counted as a holding.
        rows = table.count() - 1;
    }
    state.counters["holdings"] = rows;
}
BENCHMARK(BM_KeysAndHolders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every key counted once: the check of a full template.
void BM_InventoryParse(benchmark::State& state)
{
    if (!campus().ok()) {
        state.SkipWithError("no store");
        return;
    }
    const std::unique_ptr<TTable> table = InventoryTakingUnit::buildInventoryTable();
    // Starts at 1: row 0 stays as it was built, and every row below it gets the count "1" in
    // column 3. This happens once, before the timing.
    for (int r = 1; r < table->count(); ++r)
        table->setCellText(3, r, QStringLiteral("1"));
    int accepted = 0;
    for (auto _ : state) {
        InventoryTakingUnit::TInvLinesList lines;
        QString error;
        if (!lines.parse(*table, error)) {
            // Line breaks in the error become blanks so that the report keeps the message on one
            // line.
            state.SkipWithError(error.replace(QLatin1Char(0x0a), QLatin1Char(0x20)).toUtf8().constData());
            return;
        }
        accepted = lines.acceptedRows;
    }
    state.counters["keys"] = accepted;
}
BENCHMARK(BM_InventoryParse)->Unit(benchmark::kMillisecond)->Iterations(3);

// 200,000 relations of campus keys, persons and doors, led by persons.
void BM_RelationsListing(benchmark::State& state)
{
    if (!campus().ok()) {
        state.SkipWithError("no store");
        return;
    }
    TMiniDB& db = campus().db();
    // The field list must be loaded before name() below looks up its columns in it.
    LoadFieldsCsv(Fields(), true);
    TItemList keys, persons, doors;
    db.getActiveIdsOfClass(KeyClass, &keys);
    db.getActiveIdsOfClass(PersonClass, &persons);
    db.getActiveIdsOfClass(DoorClass, &doors);
    std::vector<RelationsUnit::TRelationRec> relations;
    relations.reserve(200000);
    // Spreads the relations by index. Relation 11 takes key 11, door 77 and person 3, each modulo
    // the length of its list; relation 10 takes key 10 and door 70 but the person id 0, as does
    // every fifth one, 40,000 in all. The lists must not be empty, since their counts are the
    // divisors.
    for (int i = 0; i < 200000; ++i)
        relations.push_back({keys.get(i % keys.count()), 0, doors.get((i * 7) % doors.count()),
                             i % 5 == 0 ? 0 : persons.get((i / 3) % persons.count())});
    // Makes a column from the field "n" of the given record class.
    const auto name = [](int recordClass) {
        return RelationsUnit::TRelationColumn{Fields().findByDbField(recordClass, QStringLiteral("n")), recordClass};
    };
    size_t rows = 0;
    for (auto _ : state)
        rows = RelationsUnit::listRelations(relations, PersonClass, {name(PersonClass), name(KeyClass)}, 1).rowCount();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RelationsListing)->Unit(benchmark::kMillisecond)->Iterations(3);

// A month's change table of 20,000 changes replayed and listed.
void BM_ChangeLogMonth(benchmark::State& state)
{
    // This opens a store of its own and so replaces the campus as the main store. The benchmark
    // therefore has to stay registered after those that use campus().
    ViewStore store(StoreBenchData::makeDataFile(2000));
    if (!store.ok()) {
        state.SkipWithError("no store");
        return;
    }
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
    // The length is given explicitly: the table starts with the byte 1 and a line break.
    QByteArray table("\x01\r\n", 3);
    // One change a minute: the last, number 19,999, falls on 15 March at 05:19, well before the
    // end time of the replay.
    for (int i = 0; i < 20000; ++i) {
        // Ids run from 10 to 1909 and then start again, so changes 0 and 1900 both concern record
        // 10, and each record is changed 10 or 11 times.
        const int64_t id = 10 + i % 1900;
        const double time = ParamsUnit::utcToDateTimeDouble(start.addSecs(i * 60));
        // A line is the time in base 32, the id and a 1, separated by semicolons, then a tab and
        // the record. Names and remarks are encoded because the items of a record are separated by
        // commas.
        table += MsgDlgUnit::floatToBase32(time) + ';' + QByteArray::number(id) + ";1\ti=" + QByteArray::number(id) +
                 ",c=4,n=" + MiniDBUnit::encodeStoredValue(QStringLiteral("Schlüssel %1").arg(i)) +
                 ",r=" + MiniDBUnit::encodeStoredValue(QStringLiteral("Änderung %1").arg(i)) + "\r\n";
    }
    const QString path = store.folder() + QStringLiteral("/Month.tbl");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(table) < 0) {
        state.SkipWithError("no table");
        return;
    }
    file.close();
    const double end = ParamsUnit::utcToDateTimeDouble(QDateTime(QDate(2024, 3, 31), QTime(23, 59), Qt::UTC));
    size_t rows = 0;
    for (auto _ : state) {
        // The replay changes the snapshot, so each round opens a new one; otherwise the second
        // would start from the result of the first. Opening the file is therefore part of the
        // measured time.
        TMiniDB snapshot;
        snapshot.openPath(store.folder() + QStringLiteral("/Data.vdb"), QStringLiteral("Morvek"));
        // Switched off before the replay, so that the next round opens the same Data.vdb again.
        snapshot.setAutosave(false);
        snapshot.setState(TMiniDB::StateTimeTravel);
        TQStringList lines;
        snapshot.replayChangeTableFile(path, end, true, nullptr, &lines);
        rows = ChangeLogUnit::listEntries(lines, 0, 0, true).rows.size();
        // The objects attached to the lines are freed by hand, and only after listEntries has read
        // them.
        MiniDBUnit::freeListObjects(lines);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ChangeLogMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
