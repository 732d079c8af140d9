// The buildings and key cabinets pages and the restrictions dialog on the generated data file of n records, with a
// building of 8,000 doors, a cabinet holding 5,000 keys, 500 named locking systems and 5,000 further buildings of
// which a user hides 2,000: showing the building (its doors and persons lists), showing the cabinet (its keys grid
// with hook numbers and counts), and opening the restrictions dialog on that user.

#include "bench/StoreBenchData.h"
#include "pages/DisallowFormUnit.h"
#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameUsersLogic.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingGridFrameUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HistoryUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Doors = 8000;
constexpr int CabinetKeys = 5000;
constexpr int Systems = 500;
constexpr int Buildings = 5000;
// Every second further building is hidden, so twice this number must not exceed Buildings: 4,000
// of 5,000 here.
constexpr int HiddenBuildings = 2000;

using StoreBenchData::field;

// The ids of the extra records after the n generated ones.
struct TExtras
{
    // The ids follow the generated ones without a gap. For n = 10,000: building 10001, doors from
    // 10002, cabinet 18002, keys from 18003, further buildings from 23003, user 28003. Members are
    // initialised in the order of their declaration, and later ones are computed from earlier
    // ones, so that order must stay.
    explicit TExtras(int n)
        : building(n + 1), firstDoor(n + 2), cabinet(firstDoor + Doors), firstKey(cabinet + 1),
          firstBuilding(firstKey + CabinetKeys), user(firstBuilding + Buildings)
    {
    }
    int64_t building, firstDoor, cabinet, firstKey, firstBuilding, user;
};

// Ids joined by semicolons, without one at the end: idList(7, 3, 2) gives "7;9;11", and a count of
// 0 gives an empty text.
QByteArray idList(int64_t first, int count, int step = 1)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += (i ? ";" : "") + QByteArray::number(static_cast<qlonglong>(first + static_cast<int64_t>(i) * step));
    return text;
}

// One line per record, in the order of the ids in TExtras. Links are written on both sides: the
// building lists its doors in l3 and each door names the building in l2; the cabinet lists its
// keys in l4 and each key names it in l8. A change to one side needs the other changed too.
QList<QByteArray> extraRecords(const TExtras& x)
{
    // The head ends with a comma, so the first field follows directly: "i=10001,c=2,".
    const auto head = [](int64_t id, int c) {
        return "i=" + QByteArray::number(static_cast<qlonglong>(id)) + ",c=" + QByteArray::number(c) + ',';
    };
    QList<QByteArray> lines;
    lines << head(x.building, 2) + field("n", QStringLiteral("Campus Nord")) + ",l3=" + idList(x.firstDoor, Doors);
    for (int d = 0; d < Doors; ++d)
        lines << head(x.firstDoor + d, 3) + field("n", QStringLiteral("Raum %1").arg(d)) + ',' +
                     field("flr", QStringLiteral("%1. OG").arg(d % 7)) + ",l2=" + QByteArray::number(x.building);
    lines << head(x.cabinet, 8) + field("n", QStringLiteral("Schrank Zentral")) +
                 ",l4=" + idList(x.firstKey, CabinetKeys);
    // For k = 500 the system is 1 again, the count 2 of a total of 3, and the hook number 501.
    for (int k = 0; k < CabinetKeys; ++k)
        lines << head(x.firstKey + k, 4) + field("n", QStringLiteral("Haken-Schlüssel %1").arg(k)) + ',' +
                     field("ks", QString::number(k % Systems + 1)) + ',' + field("cnt", QString::number(k % 3)) + ',' +
                     field("total", QStringLiteral("3")) + ',' + field("cabpos", QString::number(k + 1)) +
                     ",l8=" + QByteArray::number(x.cabinet);
    for (int b = 0; b < Buildings; ++b)
        lines << head(x.firstBuilding + b, 2) + field("n", QStringLiteral("Außenstelle %1").arg(b));
    // The first list holds the systems 1, 6, 11 up to 496; the second every other further
    // building, from firstBuilding to firstBuilding + 3998.
    lines << head(x.user, 1) + field("n", QStringLiteral("Bench")) + ',' +
                 field("cnvks", QString::fromLatin1(idList(1, 100, 5))) + ',' +
                 field("cnvb", QString::fromLatin1(idList(x.firstBuilding, HiddenBuildings, 2)));
    return lines;
}

// Opens the file as the global main store with the extra user logged in. ok reports only whether
// the store opened; the cases check it before they use a page.
struct Store
{
    explicit Store(int n) : extras(n)
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        file.open(QIODevice::WriteOnly);
        file.write(StoreBenchData::makeDataFile(n, false, extraRecords(extras)));
        file.close();
        HistoryUnit::setHistoryFolder(dir.path());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        UnitMorvek100::freeMainDB();
        db = &UnitMorvek100::createMainDB();
        ok = db->open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
        // Starts at 1 because the keys' "ks" values run from 1 to 500.
        for (int s = 1; s <= Systems; ++s)
            UnitMorvek100::LockingSystemNames[static_cast<size_t>(s)] = QStringLiteral("Anlage %1").arg(s);
        RunStateUnit::runState().LoggedIn = true;
        RunStateUnit::runState().LoggedUserId = extras.user;
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    }
    ~Store()
    {
        // The names are global and outlive this object, so they are cleared for the next case.
        for (int s = 1; s <= Systems; ++s)
            UnitMorvek100::LockingSystemNames[static_cast<size_t>(s)].clear();
        // Runs before the members are destroyed, so the store is freed while its temporary folder
        // still exists.
        UnitMorvek100::freeMainDB();
    }
    QTemporaryDir dir;
    TExtras extras;
    TMiniDB* db = nullptr;
    bool ok = false;
};

// The page is built once and shows the same building each round, so the figure is that of showing
// it again. The store is declared before the page and thus outlives it.
void BM_ShowBuilding(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    TFrameBuildings2 page;
    page.resize(1280, 800);
    page.setupPage();
    for (auto _ : state) {
        page.showRecord(s.extras.building);
        benchmark::DoNotOptimize(page.DoorsLinkingFrame->Listbox->count());
    }
    state.counters["doors"] = page.DoorsLinkingFrame->Listbox->count();
}

void BM_ShowCabinet(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    TFrameCabinet page;
    page.resize(1280, 800);
    // The locking-system filter as the main window fills it: all systems.
    UnitMorvek100Win::fillKeySystemLists();
    // Comes after fillKeySystemLists(), which prepares the lists the combo's entries are taken
    // from.
    UnitMorvek100Win::setComboEntries(page.KeysListingGridFrame->SysCombo, UnitMorvek100Win::keySystemFilterList());
    page.KeysListingGridFrame->SysCombo->setCurrentIndex(0);
    for (auto _ : state) {
        page.showRecord(s.extras.cabinet);
        benchmark::DoNotOptimize(page.KeysListingGridFrame->Grid->rowCount());
    }
    // Without the header row.
    state.counters["rows"] = page.KeysListingGridFrame->Grid->rowCount() - 1;
}

void BM_RestrictionsDialog(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    // One form serves all rounds: loadFor() runs repeatedly on lists that are already filled.
    TDisallowForm form;
    for (auto _ : state) {
        form.loadFor(s.extras.user);
        benchmark::DoNotOptimize(form.DisBox2->count());
    }
    // The two boxes of a pair add up to all entries, hidden or not; DisBox2 alone gives the hidden
    // buildings.
    state.counters["systems"] = form.AllBox1->count() + form.DisBox1->count();
    state.counters["buildings"] = form.AllBox2->count() + form.DisBox2->count();
    state.counters["hidden"] = form.DisBox2->count();
}

} // namespace

// The library may call a case several times while it looks for a fitting number of rounds, and
// each call writes and opens a new data file outside the measured loop.
BENCHMARK(BM_ShowBuilding)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowCabinet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestrictionsDialog)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
