// The restrictions dialog's split of 500 named locking systems and 5,000 buildings into visible and hidden
// entries, 2,000 buildings and 100 systems hidden, and the filled lists of the dialog.

#include "pages/DisallowFormUnit.h"
#include "pages/FrameUsersLogic.h"

#include <QListWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int Systems = 500;
constexpr int Buildings = 5000;

UnitMorvek100::TNamedItems items(int count, int64_t firstId)
{
    UnitMorvek100::TNamedItems list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("Eintrag %1").arg(i), firstId + i});
    return list;
}

// Builds a semicolon-separated id list in which step sets the gap between neighbours:
// hiddenIds(100, 1, 5) gives "1;6;11" and so on up to 496, so it stays inside the ids 1 to 500 of
// the systems.
QByteArray hiddenIds(int count, int64_t firstId, int step)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += QByteArray::number(static_cast<qlonglong>(firstId + static_cast<int64_t>(i) * step)) + ';';
    // Each id brings its own semicolon; the last one goes.
    text.chop(1);
    return text;
}

void BM_RestrictionsSplit(benchmark::State& state)
{
    const UnitMorvek100::TNamedItems systems = items(Systems, 1);
    const UnitMorvek100::TNamedItems buildings = items(Buildings, 10000);
    const QByteArray hiddenSystems = hiddenIds(100, 1, 5);
    // Every second building: 10000, 10002, up to 13998, all below the last building id 14999.
    const QByteArray hiddenBuildings = hiddenIds(2000, 10000, 2);
    TDisallowForm form;
    for (auto _ : state) {
        const UsersLogic::TSplitEntries s = UsersLogic::splitByHidden(systems, hiddenSystems);
        const UsersLogic::TSplitEntries b = UsersLogic::splitByHidden(buildings, hiddenBuildings);
        // The pairs hold pointers into s and b, so both splits must outlive the filling.
        for (const auto& [list, entries] : {std::pair{form.AllBox1, &s.visible}, std::pair{form.DisBox1, &s.hidden},
                                            std::pair{form.AllBox2, &b.visible}, std::pair{form.DisBox2, &b.hidden}}) {
            // The form is built once outside the loop, so the rows of the previous round must go
            // first; removing them is part of the measured time.
            list->clear();
            for (const UnitMorvek100::TNamedItem& item : *entries)
                list->addItem(item.text);
        }
        benchmark::DoNotOptimize(form.DisBox2->count());
    }
}
BENCHMARK(BM_RestrictionsSplit)->Unit(benchmark::kMillisecond);

} // namespace
