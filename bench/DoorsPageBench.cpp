// The doors and cylinders pages on a large data file: showing a door that 2,000 keys reach (directly, through its
// cylinder, through nested locking groups, plus the system's master key and the keys' bunches), saving a door
// and a cylinder (the time the exclusive write lock is held, which every other workstation waits), and
// switching how doors are named in lists.

#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "store/HistoryUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int ReachingKeys = 2000;
constexpr int64_t Building = 1, Door = 2, Cylinder = 3, GroupA = 4, GroupB = 5, Master = 6, Bunch = 7;
constexpr int64_t FirstKey = 10;

// The door and its partners first, then the 2,000 keys (a third on the door, a third on the cylinder, a third
// in the inner group), then doors, cylinders and keys in turn up to n records.
QByteArray makeDataFile(int n)
{
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n), "FileTitle=", "AppName=Morvek",
                            "AppOptions="};
    QList<QByteArray> onDoor, onCyl, inGroup;
    for (int k = 0; k < ReachingKeys; ++k) {
        const QByteArray id = QByteArray::number(FirstKey + k);
        (k % 3 == 0 ? onDoor : k % 3 == 1 ? onCyl : inGroup) << id;
    }
    const auto ids = [](const QList<QByteArray>& list) { return list.join(';'); };
    lines << "i=1,c=2,n=Haus,l3=2";
    lines << "i=2,c=3,n=Haupteingang,flr=EG,l2=1,l6=3,l4=" + ids(onDoor);
    lines << "i=3,c=6,n=Z-Haupt,ks=1,len=30/35,l3=2,l7=4,l4=" + ids(onCyl);
    lines << "i=4,c=7,n=Gruppe A,ks=1,l6=3,l7=5";
    lines << "i=5,c=7,n=Gruppe B,ks=1,l7=4,l4=" + ids(inGroup);
    lines << "i=6,c=4,n=GHS,kt=5,ks=1,cnt=1,total=1";
    lines << "i=7,c=14,n=Bund,l4=10;11;12";
    lines << "i=8,c=5,n=Anna Alt";
    lines << "i=9,c=5,n=Bert Bau";
    for (int k = 0; k < ReachingKeys; ++k) {
        const int64_t id = FirstKey + k;
        QByteArray line =
            "i=" + QByteArray::number(id) + ",c=4,n=K" + QByteArray::number(k) + ",kt=1,ks=1,cnt=2,total=3,l5=8;9";
        line += k % 3 == 0 ? ",l3=2" : k % 3 == 1 ? ",l6=3" : ",l7=5";
        if (id <= 12)
            line += ",l14=7";
        lines << line;
    }
    for (int64_t id = FirstKey + ReachingKeys; id <= n; ++id) {
        const QByteArray i = QByteArray::number(id);
        switch (id % 3) {
        case 0:
            lines << "i=" + i + ",c=3,n=T" + i + ",flr=OG,l2=1";
            break;
        case 1:
            lines << "i=" + i + ",c=6,n=Z" + i + ",ks=2";
            break;
        default:
            lines << "i=" + i + ",c=4,n=S" + i + ",kt=1,ks=2,cnt=1,total=1";
        }
    }
    // Values are kept in their stored form; ids, classes and links as they are.
    for (qsizetype i = 5; i < lines.size(); ++i) {
        QList<QByteArray> items = lines[i].split(',');
        for (QByteArray& item : items) {
            const qsizetype eq = item.indexOf('=');
            const QByteArray key = item.left(eq);
            if (!MiniDBUnit::isRawFieldKey(key))
                item = key + '=' + MiniDBUnit::encodeStoredValue(QString::fromUtf8(item.mid(eq + 1)));
        }
        lines[i] = items.join(',');
    }
    return lines.join("\r\n") + "\r\n";
}

struct Store
{
    explicit Store(int n)
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        file.open(QIODevice::WriteOnly);
        file.write(makeDataFile(n));
        file.close();
        HistoryUnit::setHistoryFolder(dir.path());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        UnitMorvek100::freeMainDB();
        db = &UnitMorvek100::createMainDB();
        ok = db->open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
    }
    ~Store() { UnitMorvek100::freeMainDB(); }
    QTemporaryDir dir;
    TMiniDB* db = nullptr;
    bool ok = false;
};

void BM_ShowDoor(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    TFrameDoors2 page;
    page.resize(1280, 800);
    page.initPage();
    for (auto _ : state) {
        page.showRecord(Door);
        benchmark::DoNotOptimize(page.KeysGrid);
    }
    const std::vector<DoorsLogic::TKeyRow> rows = DoorsLogic::keysOfDoor(*s.db, Door);
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["master"] = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == Master; });
    state.counters["bunch"] = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == Bunch; });
}

void BM_DoorSave(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    DoorsLogic::TDoorInput input;
    input.cylinder =
        DoorsLogic::readCylinderInput(*s.db, 0, Building, 1, QStringLiteral("Z-Haupt"), {}, QStringLiteral("30/35"));
    input.length = QStringLiteral("30/35");
    int round = 0;
    for (auto _ : state) {
        input.name = QStringLiteral("Haupteingang %1").arg(++round);
        const auto result = DoorsLogic::saveDoor(*s.db, Door, input);
        if (result.outcome != DoorsLogic::DoorSaveOutcome::Saved)
            state.SkipWithError("the door was not saved");
    }
}

void BM_CylinderSave(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    CylsLogic::TCylInput input;
    input.system = 1;
    input.lockKind = QStringLiteral("E");
    int round = 0;
    for (auto _ : state) {
        input.name = QStringLiteral("Z-Haupt %1").arg(++round);
        const auto result = CylsLogic::saveCylinder(*s.db, Cylinder, input, {});
        if (result.outcome != CylsLogic::CylSaveOutcome::Saved)
            state.SkipWithError("the cylinder was not saved");
    }
}

// range(1): the view switched to, from the plain names (0: from floor and building to the plain names), 1 with
// floor and building, 2 with cylinder and system; each switch recomputes every door's list text.
void BM_DoorNameView(benchmark::State& state)
{
    Store s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    const UnitMorvek100::DisplayFormatterFn views[] = {nullptr, UnitMorvek100::doorWithPlace,
                                                       UnitMorvek100::doorTextWithCylinder};
    const auto view = views[state.range(1)];
    const auto from = view ? nullptr : UnitMorvek100::doorWithPlace;
    const auto formatter = [&](UnitMorvek100::DisplayFormatterFn fn) {
        return fn ? UnitMorvek100::bindFormatter(*s.db, fn) : TMiniDB::DisplayFormatter{};
    };
    bool there = false;
    for (auto _ : state) {
        there = !there;
        s.db->registerDisplayTextFunc(3, formatter(there ? view : from));
        benchmark::DoNotOptimize(s.db->getCachedDisplayText(Door, false));
    }
}

} // namespace

BENCHMARK(BM_ShowDoor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoorSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoorNameView)->ArgsProduct({{10000, 100000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
