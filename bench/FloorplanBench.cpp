// Floor plans of a large site: a 40-megapixel scanned plan with 300 door symbols. Loading, the first rendering
// at each zoom, one editing step (a symbol grows and is drawn anew) at 100 % and 200 %, a quarter turn, 1,000
// hit tests, and the view cache's memory after each zoom. Then the person photo store with 1,000 and 5,000
// photos: one photo stored and flushed, with the bytes written.
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "views/FloorplanDoorsUnit.h"
#include "views/PhotoStoreUnit.h"
#include "views/VisualFloorplanUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace FloorplanDoorsUnit;
using VisualFloorplanUnit::TVisualFloorplan;

namespace {

constexpr int PlanWidth = 7300, PlanHeight = 5480; // 40 megapixels
constexpr int Symbols = 300;

struct Site
{
    QTemporaryDir dir;
    QString picture;
    int64_t building = 0;
    int64_t plan = 0;
    std::vector<int64_t> symbols;

    Site()
    {
        MandantUnit::dataRoot() = dir.path() + QLatin1Char('/');
        UnitMorvek100::freeMainDB();
        TMiniDB& db = UnitMorvek100::createMainDB();
        db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
        {
            TWriteAccess access(db);
            TUpdateBracket bracket(db);
            building = db.newNamedRecord(BuildingClass, "Verwaltung", {});
        }
        // A drawing of walls on paper, as a scan looks.
        QImage scan(PlanWidth, PlanHeight, QImage::Format_RGB32);
        scan.fill(QColor(250, 248, 240));
        {
            QPainter p(&scan);
            p.setPen(QPen(Qt::black, 6));
            for (int x = 0; x < PlanWidth; x += 400)
                p.drawLine(x, 0, x, PlanHeight);
            for (int y = 0; y < PlanHeight; y += 300)
                p.drawLine(0, y, PlanWidth, y);
        }
        picture = floorplanPictureFile(building, QStringLiteral("EG"));
        QDir().mkpath(QFileInfo(picture).absolutePath());
        scan.save(picture, "JPG", 90);
        plan = newFloorplanRecord(building, QStringLiteral("EG"), picture);
        QRandomGenerator random(7);
        for (int i = 0; i < Symbols; ++i) {
            TDoorCoord c;
            c.x = random.bounded(PlanWidth);
            c.y = random.bounded(PlanHeight);
            c.dim = 30 + 10 * random.bounded(8);
            c.rot = uint8_t(random.bounded(8));
            symbols.push_back(newDoorSymbol(plan, c, 3));
        }
    }
    ~Site() { UnitMorvek100::freeMainDB(); }
};

Site& site()
{
    static Site s;
    return s;
}

void BM_LoadPlan(benchmark::State& state)
{
    Site& s = site();
    for (auto _ : state) {
        VisualFloorplanUnit::TPictureViews views;
        benchmark::DoNotOptimize(views.loadFromFile(s.picture));
    }
}
BENCHMARK(BM_LoadPlan)->Unit(benchmark::kMillisecond)->Iterations(2);

void prepared(TVisualFloorplan& visual, int zoom)
{
    Site& s = site();
    visual.views.loadFromFile(s.picture);
    visual.planId = s.plan;
    visual.current.zoom = uint16_t(zoom);
}

void BM_FirstRender(benchmark::State& state)
{
    const int zoom = int(state.range(0));
    qint64 memory = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TVisualFloorplan visual;
        prepared(visual, zoom);
        state.ResumeTiming();
        benchmark::DoNotOptimize(visual.render());
        memory = visual.views.memoryBytes();
    }
    state.counters["cacheMB"] = double(memory) / (1 << 20);
}
BENCHMARK(BM_FirstRender)
    ->Arg(12)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_EditStep(benchmark::State& state)
{
    TVisualFloorplan visual;
    prepared(visual, int(state.range(0)));
    visual.selectedSymbolId = site().symbols[10];
    readDoorCoord(visual.selectedSymbolId, visual.selectedCoord);
    visual.render();
    for (auto _ : state) {
        visual.selectedCoord.dim = visual.selectedCoord.dim == 40 ? 50 : 40;
        benchmark::DoNotOptimize(visual.render());
    }
    state.counters["cacheMB"] = double(visual.views.memoryBytes()) / (1 << 20);
}
BENCHMARK(BM_EditStep)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_QuarterTurn(benchmark::State& state)
{
    TVisualFloorplan visual;
    prepared(visual, 100);
    visual.render();
    int turn = 0;
    for (auto _ : state) {
        turn = turn == 90 ? 270 : 90;
        visual.current.rotation = uint16_t(turn);
        benchmark::DoNotOptimize(visual.render());
    }
}
BENCHMARK(BM_QuarterTurn)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_HitTests(benchmark::State& state)
{
    Site& s = site();
    QRandomGenerator random(11);
    std::vector<QPoint> points;
    for (int i = 0; i < 1000; ++i)
        points.emplace_back(random.bounded(PlanWidth), random.bounded(PlanHeight));
    for (auto _ : state)
        for (const QPoint& p : points)
            benchmark::DoNotOptimize(findDoorSymbolAt(s.plan, p));
}
BENCHMARK(BM_HitTests)->Unit(benchmark::kMillisecond);

void BM_PhotoStoreFlush(benchmark::State& state)
{
    Site& s = site();
    Q_UNUSED(s);
    const int photos = int(state.range(0));
    const QString file = PhotoStoreUnit::photoStoreFile();
    QFile::remove(file);
    PhotoStoreUnit::openPhotoStore(true);
    TBinDatabase& store = PhotoStoreUnit::store();
    const QByteArray photo(40 * 1024, 'p'); // a passport photo of 600 x 500 at the size limit's usual share
    for (int32_t id = 1; id <= photos; ++id) {
        int32_t i = id;
        store.writeEntry(i, 0, 0, photo);
    }
    store.flush();
    int64_t person = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PhotoStoreUnit::writePhoto(person, photo));
        person = person % photos + 1;
    }
    state.counters["MBwritten"] = double(QFileInfo(file).size()) / (1 << 20);
    PhotoStoreUnit::closePhotoStore();
}
BENCHMARK(BM_PhotoStoreFlush)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
