// The stock window's refill, the basket's bulk handover and the table grid's steps on data of an
// organisation's size: 10,000 and 100,000 records (three keys per ten records), grids of 200,000 rows.

#include "bench/BenchMainStore.h"
#include "bench/StoreBenchData.h"
#include "foundation/TableUnit.h"
#include "platform/Dialogs.h"
#include "store/AccessProtectUnit.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinLogic.h"
#include "tools/KeyBoxUnit.h"
#include "tools/TableGridUnit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int PersonClass = 5;

// range(0): records. A search over the names, the issued-keys view with one row per holder.
void BM_StockRefill(benchmark::State& state)
{
    BenchMainStore store(static_cast<int>(state.range(0)));
    if (!store.ok()) {
        state.SkipWithError("no store");
        return;
    }
    // Every third key held by a person, so that the issued-keys view has rows.
    TItemList keys;
    store.db().getActiveIdsOfClass(4, &keys);
    // The second holder entry uses the id right after the first person's, without looking it up.
    // With holder 7, a key's "own" value becomes "E7=1|2025-01-02;E8=1|2025-01-03".
    const int64_t holder = store.db().firstOfClass(PersonClass);
    {
        // One bracket: one save for all the changes, not one per key.
        const TUpdateBracket bracket(store.db());
        // The bracket ends with the enclosing braces, before the query is built, so saving these
        // changes does not count towards the measured loop.
        for (int i = 0; i < keys.count(); i += 3)
            store.db().setValue(keys.get(i), "own",
                                "E" + QByteArray::number(holder) + "=1|2025-01-02;E" + QByteArray::number(holder + 1) +
                                    "=1|2025-01-03");
    }
    KeyBoxUnit::TStockQuery query;
    query.view = static_cast<int>(state.range(1));
    query.name = state.range(2) ? QStringLiteral("Schlüssel 1") : QString();
    // Exactly one of the two multi-line flags is on: holders for view 4, cabinets for the other
    // view measured here.
    query.holdersMultiLine = query.view == 4;
    query.cabsMultiLine = query.view != 4;
    size_t rows = 0;
    // The list is built and destroyed inside the loop, so the figure includes freeing its rows.
    for (auto _ : state) {
        const KeyBoxUnit::TStockList list = KeyBoxUnit::buildStockList(query);
        rows = list.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
// Twelve cases: range(1) is the view and range(2) says whether a name is searched for (1) or the
// name stays empty (0).
BENCHMARK(BM_StockRefill)->ArgsProduct({{10000, 34000, 100000}, {1, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

// range(0): records; range(1): basket rows. One bulk issue to a person: checks, one write access with one
// reload and one save, rows removed. The stock is refilled between rounds, untimed.
void BM_BasketIssue(benchmark::State& state)
{
    BenchMainStore store(static_cast<int>(state.range(0)));
    if (!store.ok()) {
        state.SkipWithError("no store");
        return;
    }
    const int rows = static_cast<int>(state.range(1));
    TItemList keys;
    store.db().getActiveIdsOfClass(4, &keys);
    const int64_t person = store.db().firstOfClass(PersonClass);
    TBasketTable* basket = BasketTableUnit::BasketTable();
    TTableGridMarks marks;
    double batchMs = 0;
    double executeMs = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        // Everything up to ResumeTiming stays out of the benchmark's own time: the basket made
        // anew, the stock set, and a trial booking with its own timer.
        state.PauseTiming();
        basket->clear(true);
        basket->buildHeader();
        basket->getRow(1);
        {
            const TUpdateBracket bracket(store.db());
            for (int i = 0; i < rows && i < keys.count(); ++i) {
                // An absolute count, not an increment, so every round starts from the same stock
                // whatever the round before has drawn.
                store.db().setValue(keys.get(i), "cnt", "100");
                basket->addRecord(keys.get(i), QString(), 0, false, 0);
            }
        }
        // Row 0 is the header, so the marks run from 1 to count() - 1: in a table of 51 rows, rows
        // 1 to 50.
        marks.markAll(1, basket->count() - 1);
        // The same batch's bookings alone: how long write access is held.
        TTransferOrderList orders;
        int failed = 0;
        BasketTableUnit::fillTransferOrders(basket, &orders, marks.markedRows(), failed);
        // The date is a number with the year first: 20250601 is the same day as the "01.06.2025"
        // of the handover below, so both bookings differ only in the path they take.
        orders.setAll(tmIssue, {UnitMorvek100::owAPerson, person}, 20250601);
        QElapsedTimer exec;
        exec.start();
        int32_t failedIndex = -1;
        TDoneTransfersList done;
        const bool executed = orders.executeAll(failedIndex, &done);
        executeMs += static_cast<double>(exec.nsecsElapsed()) / 1e6;
        {
            // The trial bookings drew on the same keys, so their counts are set back before the
            // timed handover issues them again.
            const TUpdateBracket bracket(store.db());
            for (int i = 0; i < rows && i < keys.count(); ++i)
                store.db().setValue(keys.get(i), "cnt", "100");
        }
        state.ResumeTiming();
        // Looked at only after ResumeTiming, so that the pause is ended before the loop can be
        // left.
        if (!executed) {
            state.SkipWithError("the bookings failed");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        BasketWinUnit::THandoverRequest request;
        request.mode = BasketWinUnit::bmToPerson;
        request.targetId = person;
        request.dateText = QStringLiteral("01.06.2025");
        // The handover works on the shared basket itself, and its booked rows are removed. That is
        // why each round begins by clearing and filling the table.
        BasketWinUnit::TBasketHandover handover(*basket, marks, 1);
        const BasketWinUnit::THandoverResult result = handover.apply(request);
        batchMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        ++rounds;
        // This also stops a run whose data holds fewer keys than rows, because the loops above end
        // at keys.count(). At three keys per ten records, 10,000 records give 3,000 keys, enough
        // for 500 rows.
        if (result.executedCount != rows) {
            state.SkipWithError("the batch was not booked whole");
            break;
        }
    }
    // No averages when the first round already failed in its trial booking, as rounds is then
    // still 0 and would be the divisor.
    if (rounds > 0) {
        state.counters["ms_batch"] = batchMs / static_cast<double>(rounds);
        state.counters["ms_write_access"] = executeMs / static_cast<double>(rounds);
    }
}
// The fixed count matters: left alone, the library would choose the rounds from the timed part and
// repeat the longer untimed preparation just as often.
BENCHMARK(BM_BasketIssue)->ArgsProduct({{10000, 100000}, {50, 500}})->Unit(benchmark::kMillisecond)->Iterations(3);

// Builds a table whose row count includes the header: 200,000 gives row 0 and 199,999 data rows.
// Columns 4 to 6 have a caption but no cell text. The caller owns the result.
std::unique_ptr<TTable> bigTable(int rows)
{
    auto table = std::make_unique<TTable>();
    table->fixedRows = 1;
    for (int c = 0; c < 8; ++c)
        table->setCellText(c, 0, QStringLiteral("Spalte %1").arg(c));
    for (int r = 1; r < rows; ++r) {
        TTableRow* row = table->getRow(r);
        row->setCellText(0, QStringLiteral(" Schlüssel"));
        // Values repeat at different periods, and this cell holds a tab between its two parts: row
        // 8 reads "Schlüssel 8", tab, "1", and row 998 has "K-1" again in the next column.
        row->setCellText(1, QStringLiteral("Schlüssel %1\t%2").arg(r).arg(r % 7));
        row->setCellText(2, QStringLiteral("K-%1").arg(r % 997));
        row->setCellInteger(3, r % 5);
        // Only every 13th row has the long remark, so the widest text of this column is found in
        // few of the rows.
        row->setCellText(7, r % 13 == 0 ? QStringLiteral("eine längere Bemerkung zur Übergabe") : QString());
    }
    return table;
}

void BM_GridRefreshFit(benchmark::State& state)
{
    QWidget parent;
    parent.resize(1280, 800);
    // The parent on the stack deletes the grid, so there is no delete here.
    auto* grid = new TTableGrid(&parent);
    grid->resize(1200, 700);
    // release() ends the unique_ptr's ownership; from here on the table is no longer freed by this
    // function.
    grid->setTable(bigTable(static_cast<int>(state.range(0))).release(), true, true);
    for (auto _ : state)
        grid->refresh(true);
}
BENCHMARK(BM_GridRefreshFit)->Arg(200000)->Unit(benchmark::kMillisecond);

// Each round marks all rows and then asks for every row's mark, so the figure covers both the
// marking and the lookups.
void BM_GridMarkAll(benchmark::State& state)
{
    TTableGrid grid;
    grid.setTable(bigTable(static_cast<int>(state.range(0))).release(), true, true);
    for (auto _ : state) {
        grid.markAll();
        int marked = 0;
        for (int r = 0; r < grid.rowCount(); ++r)
            marked += grid.isRowMarked(r) ? 1 : 0;
        benchmark::DoNotOptimize(marked);
    }
}
BENCHMARK(BM_GridMarkAll)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_BasketStatistics(benchmark::State& state)
{
    BenchMainStore store(10000);
    if (!store.ok()) {
        state.SkipWithError("no store");
        return;
    }
    TItemList keys;
    store.db().getActiveIdsOfClass(4, &keys);
    TBasketTable basket;
    basket.buildHeader();
    const int rows = static_cast<int>(state.range(0));
    // Unlike in bigTable, the bound is inclusive: the header is row 0 and range(0) counts data
    // rows only, matching markAll(1, rows) below.
    for (int r = 1; r <= rows; ++r) {
        auto* row = dynamic_cast<TBasketRow*>(basket.getRow(r));
        row->kind = 4;
        // The keys are used in turns: with 3,000 of them, row 3,000 takes index 0 and row 3,001
        // index 1. The list must not be empty, as its count is the divisor.
        row->itemId = keys.get(r % keys.count());
    }
    TTableGridMarks marks;
    marks.markAll(1, rows);
    for (auto _ : state) {
        TBasketStatisticsRec marked, unmarked;
        basket.makeStatistics(marks.markedRows(), marked, unmarked);
        benchmark::DoNotOptimize(marked.rows);
    }
}
BENCHMARK(BM_BasketStatistics)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
