// Floor plans of a large site: a 40-megapixel scanned plan with 300 door symbols. Loading, the first rendering
// at each zoom, one editing step (a symbol grows and is drawn anew) at 100 % and 200 %, a quarter turn, 1,000
// hit tests, and the view cache's memory after each zoom. Then the plan as the window shows it: the first
// picture (the file read in steps, the part in sight drawn) at 6,000 x 4,000 and 40 megapixels, and at
// 6,000 x 4,000 each zoom step of the buttons and an editing step, drawing the part in sight, beside the
// whole view drawn as before, and a chosen picture of that size turned into the plan's JPEG. Run each case cold in a
// process of its own (bench/run-fresh.sh); the warm cases repeat a step done once already. Then the person photo store
// with 1,000 and 5,000 photos: one photo stored and flushed, with the bytes written.
#include "platform/WaitPanel.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "views/FloorplanDoorsUnit.h"
#include "views/PhotoStoreUnit.h"
#include "views/PictureHelpersUnit.h"
#include "views/VisualFloorplanUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace FloorplanDoorsUnit;
using VisualFloorplanUnit::TVisualFloorplan;

namespace {

constexpr int Symbols = 300;
const QSize Scan40(7300, 5480); // 40 megapixels
const QSize Scan24(6000, 4000);
// The part of the plan a full-screen window shows.
const QSize Window(1920, 1000);

// A drawing of walls on paper, as a scan looks.
QImage wallsOnPaper(QSize size)
{
    QImage scan(size, QImage::Format_RGB32);
    scan.fill(QColor(250, 248, 240));
    QPainter p(&scan);
    p.setPen(QPen(Qt::black, 6));
    for (int x = 0; x < size.width(); x += 400)
        p.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 300)
        p.drawLine(0, y, size.width(), y);
    return scan;
}

struct Site
{
    QTemporaryDir dir;
    QSize size;
    QString picture;
    int64_t building = 0;
    int64_t plan = 0;
    std::vector<int64_t> symbols;

    explicit Site(QSize planSize) : size(planSize)
    {
        MandantUnit::dataRoot() = dir.path() + QLatin1Char('/');
        UnitMorvek100::freeMainDB();
        TMiniDB& db = UnitMorvek100::createMainDB();
        db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
        {
            TWriteAccess access(db, ProgramOwnWrite);
            TUpdateBracket bracket(db);
            building = db.newNamedRecord(BuildingClass, "Verwaltung", {});
        }
        const QImage scan = wallsOnPaper(size);
        picture = floorplanPictureFile(building, QStringLiteral("EG"));
        QDir().mkpath(QFileInfo(picture).absolutePath());
        scan.save(picture, "JPG", 90);
        plan = newFloorplanRecord(building, QStringLiteral("EG"), picture);
        QRandomGenerator random(7);
        for (int i = 0; i < Symbols; ++i) {
            TDoorCoord c;
            c.x = random.bounded(size.width());
            c.y = random.bounded(size.height());
            c.dim = 30 + 10 * random.bounded(8);
            c.rot = uint8_t(random.bounded(8));
            symbols.push_back(newDoorSymbol(plan, c, 3));
        }
    }
    ~Site() { UnitMorvek100::freeMainDB(); }
};

// One site at a time: the store is the program's one open data file.
Site& site(QSize size = Scan40)
{
    static std::unique_ptr<Site> s;
    if (!s)
        // Gone with the application, while the store it closes still exists.
        qAddPostRoutine([] { s.reset(); });
    if (!s || s->size != size) {
        s.reset();
        s = std::make_unique<Site>(size);
    }
    return *s;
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

void prepared(TVisualFloorplan& visual, int zoom, QSize size = Scan40)
{
    Site& s = site(size);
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
        points.emplace_back(random.bounded(s.size.width()), random.bounded(s.size.height()));
    for (auto _ : state)
        for (const QPoint& p : points)
            benchmark::DoNotOptimize(findDoorSymbolAt(s.plan, p));
}
BENCHMARK(BM_HitTests)->Unit(benchmark::kMillisecond);

// The part of the view in sight around a plan point, as the window shows it after a zoom step.
QRect partInSight(const TVisualFloorplan& visual, QPoint planCentre)
{
    QPoint centre = planCentre;
    visual.planToView(0, centre);
    QRect part(QPoint(0, 0), Window);
    part.moveCenter(centre);
    const QSize view = visual.viewSize();
    part.moveLeft(qBound(0, part.left(), qMax(0, view.width() - part.width())));
    part.moveTop(qBound(0, part.top(), qMax(0, view.height() - part.height())));
    return part.intersected(QRect(QPoint(0, 0), view));
}

void BM_FirstPicture(benchmark::State& state)
{
    Site& s = site(state.range(0) == 24 ? Scan24 : Scan40);
    for (auto _ : state) {
        TVisualFloorplan visual;
        platform::ProgressSteps steps(0);
        visual.views.loadFromFile(s.picture, &steps);
        visual.planId = s.plan;
        benchmark::DoNotOptimize(visual.renderPart(QRect(QPoint(0, 0), Window)));
    }
}
BENCHMARK(BM_FirstPicture)->Arg(24)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

// One editing step of the window: the symbol grows, and only the pixels it changed are drawn anew.
void BM_EditStepInSight(benchmark::State& state)
{
    TVisualFloorplan visual;
    prepared(visual, int(state.range(0)), Scan24);
    visual.selectedSymbolId = site(Scan24).symbols[10];
    readDoorCoord(visual.selectedSymbolId, visual.selectedCoord);
    QPoint centre(visual.selectedCoord.x, visual.selectedCoord.y);
    visual.renderPart(partInSight(visual, centre));
    visual.takeChangedPart();
    for (auto _ : state) {
        visual.selectedCoord.dim = visual.selectedCoord.dim == 40 ? 50 : 40;
        benchmark::DoNotOptimize(visual.renderPart(visual.takeChangedPart().value_or(QRect())));
    }
}
BENCHMARK(BM_EditStepInSight)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

// The zoom steps of the buttons, down and up again.
constexpr std::pair<int, int> ZoomSteps[] = {{100, 150}, {150, 200}, {200, 150}, {150, 100}, {100, 50},
                                             {50, 25},   {25, 12},   {12, 25},   {25, 50},   {50, 100}};

// The zoom steps of the buttons, from and to. Way 0 draws the part in sight, cold; 1 repeats the step warm;
// 2 draws the whole view as before.
void BM_ZoomStep(benchmark::State& state)
{
    const int from = int(state.range(0)), to = int(state.range(1)), way = int(state.range(2));
    TVisualFloorplan visual;
    prepared(visual, from, Scan24);
    const QPoint centre(Scan24.width() / 3, Scan24.height() / 2);
    if (way == 2)
        visual.render();
    else
        visual.renderPart(partInSight(visual, centre));
    if (way == 1) {
        visual.current.zoom = uint16_t(to);
        visual.renderPart(partInSight(visual, centre));
    }
    for (auto _ : state) {
        visual.current.zoom = uint16_t(to);
        if (way == 2)
            benchmark::DoNotOptimize(visual.render());
        else
            benchmark::DoNotOptimize(visual.renderPart(partInSight(visual, centre)));
    }
    state.counters["cacheMB"] = double(visual.views.memoryBytes()) / (1 << 20);
}
BENCHMARK(BM_ZoomStep)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int way : {0, 1, 2}) {
            b->ArgNames({"from", "to", "way"});
            for (const auto& [from, to] : ZoomSteps)
                b->Args({from, to, way});
        }
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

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

namespace {
// The first halving of the plan, which zooming out below 100 % makes once.
void BM_Halving(benchmark::State& state)
{
    TVisualFloorplan visual;
    prepared(visual, 100, Scan24);
    const QImage& base = visual.views.firstView()->bitmap;
    for (auto _ : state)
        benchmark::DoNotOptimize(PictureHelpersUnit::halved(base));
}
BENCHMARK(BM_Halving)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
} // namespace

namespace {
// A chosen 6,000 x 4,000 picture turned into the plan's JPEG: as the conversion went in one go (read, laid on
// white, made a 24-bit bitmap, written), and as it goes now in steps of the wait panel.
void BM_PictureToJpeg(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chosen.png"));
    if (!QFileInfo::exists(png))
        wallsOnPaper(Scan24).save(png, "PNG");
    for (auto _ : state) {
        if (state.range(0) == 0) {
            QImage plain;
            PictureHelpersUnit::bgraToBitmap(PictureHelpersUnit::loadBGRABitmap(png), plain);
            const QString temp = dir.filePath(QStringLiteral("one-go.jpg"));
            benchmark::DoNotOptimize(ContentFrameUnit::saveBitmapAsJpeg(plain, 0, temp));
        } else {
            platform::ProgressSteps steps(0);
            benchmark::DoNotOptimize(PictureHelpersUnit::pictureToJpegFile(png, &steps));
        }
    }
}
BENCHMARK(BM_PictureToJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();
} // namespace
