// The locking plan on a large system: 5,000 doors with their cylinders, 3,000 keys (a master key, 300 group
// keys on 30 locking groups, 2,699 single keys on one or two cylinders each), built in each sort order, with
// and without single keys, with unused columns dropped, measured and painted at 1920 x 1080.

#include "bench/StoreBenchData.h"
#include "bench/ViewBenchStore.h"
#include "platform/Dialogs.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"
#include "views/LockingPlanForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Record classes as the store numbers them. They are used both to create records and to name the
// two ends of a link, so the order in each link call has to match the order of its ids.
constexpr int DoorClass = 3, KeyClass = 4, CylinderClass = 6, GroupClass = 7;
constexpr int Doors = 5000, GroupKeys = 300, Groups = 30, SingleKeys = 2699;

// The main store over a small generated file, the locking system added through the store's own calls.
class PlanStore
{
public:
    // Fills the store once for all plan benchmarks. On failure it returns early with m_ok still
    // false, and the benchmarks test ok() before they use the system.
    PlanStore() : m_store(StoreBenchData::makeDataFile(100))
    {
        if (!m_store.ok())
            return;
        TMiniDB& db = m_store.db();
        system = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Campus"));
        // Switched off before the thousands of inserts that follow, and not switched on again
        // here.
        db.setAutosave(false);
        // Every record made below goes through this helper, which puts it in the new system. The
        // plan is built by system, so a record made without it would lack that tie.
        const auto named = [&](int recordClass, const QString& name) {
            const int64_t id = db.newNamedRecord(recordClass, name.toUtf8(), {});
            db.setKeySystemId(id, system);
            return id;
        };
        std::vector<int64_t> groups, cylinders;
        for (int g = 0; g < Groups; ++g)
            groups.push_back(named(GroupClass, QStringLiteral("Bereich %1").arg(g + 1)));
        // Each door gets one cylinder with the same position, and the cylinders go round the 30
        // groups. d = 1,234 gives door "Raum 12.34", cylinder "Z 1235", position 1235 and group
        // "Bereich 5". The first 20 groups end up with 167 cylinders, the other ten with 166.
        for (int d = 0; d < Doors; ++d) {
            const int64_t door =
                named(DoorClass, QStringLiteral("Raum %1.%2").arg(d / 100).arg(d % 100, 2, 10, QChar('0')));
            const int64_t cylinder = named(CylinderClass, QStringLiteral("Z %1").arg(d + 1));
            db.setValue(door, "pos", QByteArray::number(d + 1));
            db.setValue(cylinder, "pos", QByteArray::number(d + 1));
            db.setValue(cylinder, "k603", "A" + QByteArray::number(d % 97));
            db.link(door, cylinder, DoorClass, CylinderClass);
            db.link(cylinder, groups[static_cast<size_t>(d % Groups)], CylinderClass, GroupClass);
            cylinders.push_back(cylinder);
        }
        // The master key is marked by its type alone; it gets no link to a group or cylinder here.
        const int64_t master = named(KeyClass, QStringLiteral("GHS Campus"));
        db.setValue(master, "kt", "5");
        // Ten keys fall on each group, and their types run through 2, 3 and 4. They reach
        // cylinders through the group and have no direct cylinder link.
        for (int k = 0; k < GroupKeys; ++k) {
            const int64_t key = named(KeyClass, QStringLiteral("GS %1").arg(k + 1));
            db.setValue(key, "kt", QByteArray::number(2 + k % 3));
            db.setValue(key, "total", "4");
            db.link(key, groups[static_cast<size_t>(k % Groups)], KeyClass, GroupClass);
        }
        // Key k opens cylinder k, and every third key a second one: k = 3 also opens index 32. The
        // second index cannot equal k, since 6k + 11 is odd and so no multiple of 5,000. That
        // makes 2,699 + 900 = 3,599 links.
        for (int k = 0; k < SingleKeys; ++k) {
            const int64_t key = named(KeyClass, QStringLiteral("E %1").arg(k + 1));
            db.setValue(key, "kt", "1");
            db.setValue(key, "total", "2");
            db.link(key, cylinders[static_cast<size_t>(k)], KeyClass, CylinderClass);
            if (k % 3 == 0)
                db.link(key, cylinders[static_cast<size_t>((k * 7 + 11) % Doors)], KeyClass, CylinderClass);
        }
        db.flushCache();
        // Comes after the system was added, so that the refilled lists can include it.
        UnitMorvek100Win::fillKeySystemLists();
        m_ok = true;
    }
    // The body of a destructor runs before the members are destroyed, so the plan window goes
    // while m_store still exists.
    ~PlanStore() { PlanUnit::destroyPlanForm(); }
    bool ok() const { return m_ok; }
    int32_t system = 0;

private:
    ViewBenchStore m_store;
    bool m_ok = false;
};

// Made on first use and freed while the application object still exists (the plan window needs it).
PlanStore& store()
{
    static std::unique_ptr<PlanStore> instance;
    if (!instance) {
        instance = std::make_unique<PlanStore>();
        // Qt runs this routine from the destructor of the application object; the static pointer
        // alone would be released only after main has returned. The lambda needs no capture
        // because instance is static, and so it converts to the plain function pointer Qt expects.
        qAddPostRoutine([] { instance.reset(); });
    }
    return *instance;
}

// range(0): sort order (0 position, 1 door, 2 room number); range(1): single keys.
void BM_PlanBuild(benchmark::State& state)
{
    if (!store().ok()) {
        state.SkipWithError("no store");
        return;
    }
    PlanUnit::TPlanOptions options;
    options.system = store().system;
    options.sort = static_cast<PlanUnit::TPlanSort>(state.range(0));
    options.singleKeys = state.range(1) != 0;
    PlanUnit::TPlanColumns columns;
    // The door column is shown in the door and room sorts and hidden in the position sort.
    columns.visible[PlanUnit::pcDoor] = options.sort != PlanUnit::psPosition;
    size_t rows = 0, keys = 0, marks = 0, bytes = 0;
    for (auto _ : state) {
        const PlanUnit::TPlanMatrix plan = PlanUnit::buildPlan(columns, options);
        rows = plan.rows().size();
        keys = plan.keys().size();
        // Reset in each round, so the counters describe one plan and not the sum of all rounds.
        // This counting runs inside the timed loop and is part of the measured time.
        marks = 0;
        bytes = 0;
        for (const PlanUnit::TPlanRow& row : plan.rows()) {
            marks += row.marks.size();
            // An estimate of the memory held: the row itself, the reserved marks and, for each
            // text, its reserved UTF-16 units at two bytes plus the string object.
            bytes += sizeof(row) + row.marks.capacity() * sizeof(PlanUnit::TPlanMark);
            for (const QString& text : row.info)
                bytes += static_cast<size_t>(text.capacity()) * 2 + sizeof(QString);
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["marks"] = static_cast<double>(marks);
    state.counters["bytesPerRow"] = rows ? static_cast<double>(bytes) / static_cast<double>(rows) : 0;
}
// Three sort orders with and without single keys make six runs.
BENCHMARK(BM_PlanBuild)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

// Dropping the key columns that mark no row (single keys on, so many columns).
void BM_PlanDropColumns(benchmark::State& state)
{
    if (!store().ok()) {
        state.SkipWithError("no store");
        return;
    }
    PlanUnit::TPlanOptions options;
    options.system = store().system;
    options.singleKeys = true;
    PlanUnit::TPlanColumns columns;
    // Built once outside the loop. Dropping columns changes the plan, so each round works on a
    // fresh copy, made while the clock is stopped; a second pass over the same plan would find the
    // empty columns already gone. The copy is destroyed at the end of the round with the clock
    // running.
    const PlanUnit::TPlanMatrix built = PlanUnit::buildPlan(columns, options);
    for (auto _ : state) {
        state.PauseTiming();
        PlanUnit::TPlanMatrix plan = built;
        state.ResumeTiming();
        plan.removeEmptyKeyColumns();
        benchmark::DoNotOptimize(plan.keys().size());
    }
}
BENCHMARK(BM_PlanDropColumns)->Unit(benchmark::kMillisecond)->Iterations(5);

// Expects a store that is ok, which both callers test first. The single keys and the system are
// chosen before buildPlan, which works from these settings. The callers do not free the window;
// the destructor of PlanStore does that.
TPlanForm* openPlan()
{
    TPlanForm* form = PlanUnit::planForm(true);
    form->SingleKeysCheck->setChecked(true);
    form->prepare();
    UnitMorvek100Win::selectComboId(form->KSCombo, store().system);
    form->buildPlan();
    form->resize(1920, 1080);
    return form;
}

// Opening the window and building the plan stay outside the loop, so the time is that of measuring
// the columns of a filled grid again and again.
void BM_PlanAutoSize(benchmark::State& state)
{
    if (!store().ok()) {
        state.SkipWithError("no store");
        return;
    }
    TPlanForm* form = openPlan();
    for (auto _ : state)
        form->Grid->autoSizePlan();
}
BENCHMARK(BM_PlanAutoSize)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole window painted offscreen at 1920 x 1080.
void BM_PlanPaint(benchmark::State& state)
{
    if (!store().ok()) {
        state.SkipWithError("no store");
        return;
    }
    TPlanForm* form = openPlan();
    form->show();
    // Takes its size from the form after openPlan has resized it, so the whole window fits. One
    // pixmap serves all rounds, which keeps its allocation out of the time.
    QPixmap target(form->size());
    for (auto _ : state)
        form->render(&target);
    form->hide();
}
BENCHMARK(BM_PlanPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
