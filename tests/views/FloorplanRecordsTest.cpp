/*
 * Exercises floor plan records, their door symbols and the view that draws them. The record tests
 * build a building, a plan and symbols in the fixture's store, then read them back through the
 * views' functions, so parsing, links and hit testing run against real records. The drawing tests
 * work on small images where single pixels can be worked out by hand. The view tests load a
 * picture from the fixture's folder and compare an incremental or partial drawing with a complete
 * one of the same state. Symbol bars and symbol colours are shared by the whole process, so a test
 * must not rely on an empty cache or leave its colours set.
 */
#include "tests/views/ViewsFixture.h"
#include "views/FloorplanDoorsUnit.h"

#include <QFileInfo>
#include <QPainter>

using namespace FloorplanDoorsUnit;
using morvek::test::ViewsFixture;

namespace {

// Adds a way to store symbols with raw field text, so that a test can also store values a reader
// must reject.
class FloorplanRecordsTest : public ViewsFixture
{
protected:
    // Stores the fields exactly as given, without parsing them, and links the symbol to the plan.
    // The order of calls matters to the tests: symbols linked earlier are found first where two
    // overlap.
    int64_t symbol(int64_t plan, const QByteArray& xy, const QByteArray& dim, const QByteArray& rot = "0")
    {
        // Write access is taken before the bracket opens. Locals are destroyed in reverse order,
        // so the bracket closes while access is still held.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        const int64_t id = db().newNamedRecord(SymbolClass, "Component", {});
        db().setValue(id, "xy", xy);
        db().setValue(id, "dim", dim);
        db().setValue(id, "rot", rot);
        db().link(plan, id, PlanClass, SymbolClass);
        return id;
    }
};

// The key is the hex form of the trimmed, upper-cased UTF-8 bytes: "eg" becomes E and G, bytes 45
// and 47, hence "4547". All four spellings must therefore lead to one picture file and one link
// field.
TEST(FloorKeys, BlanksAndAsciiCaseGiveOneKeyAndFile)
{
    for (const char* floor : {" eg", "EG", "Eg ", "eg\t"})
        EXPECT_EQ(floorKey(QString::fromLatin1(floor)), QStringLiteral("4547")) << floor;
    // Only ASCII letters are upper-cased: ö stays as its UTF-8 bytes.
    EXPECT_EQ(floorKey(QString::fromUtf8("ö")), QStringLiteral("C3B6"));
    EXPECT_EQ(FloorplanFrameUnit::floorLinkKey(QStringLiteral("eg ")), QByteArrayLiteral("FpLnk4547"));
}

TEST_F(FloorplanRecordsTest, PictureFileNamesTheBuildingInHex)
{
    // The building number is written in hex with at least four digits: 5 gives 0005 and 26 gives
    // 001A. It is padded but not cut, so 74565 keeps its five digits, 12345.
    const QString five = floorplanPictureFile(5, QStringLiteral("eg"));
    EXPECT_TRUE(five.endsWith(QStringLiteral("/Images/Floorplan/0005-4547.jpg"))) << five.toStdString();
    EXPECT_TRUE(five.startsWith(folder()));
    EXPECT_EQ(QFileInfo(floorplanPictureFile(74565, QStringLiteral("EG"))).fileName(),
              QStringLiteral("12345-4547.jpg"));
    EXPECT_EQ(QFileInfo(floorplanPictureFile(26, QStringLiteral("eg "))).fileName(), QStringLiteral("001A-4547.jpg"));
    // 200 letters would need 400 hex digits, so the name is cut to 255 bytes. "001A-" and ".jpg"
    // take 9 of them, which leaves 246 digits, or 123 whole letters. The cut must fall in the
    // floor part, as the extension has to survive.
    const QString longFloor = QFileInfo(floorplanPictureFile(26, QString(200, QLatin1Char('E')))).fileName();
    EXPECT_EQ(longFloor.toUtf8().size(), 255);
    EXPECT_TRUE(longFloor.startsWith(QStringLiteral("001A-4545")) && longFloor.endsWith(QStringLiteral(".jpg")));
}

// Only the part after the semicolon decides whether a position is valid. An empty or unreadable x
// counts as 0, while a missing or unreadable y rejects the whole text.
TEST(SymbolFields, XyAndDimRules)
{
    struct Case
    {
        const char* xy;
        bool valid;
        int x, y;
    } cases[] = {
        {";10", true, 0, 10}, {"10", false, 10, 0}, {"a;7", true, 0, 7}, {"3;b", false, 3, 0}, {"12;34", true, 12, 34}};
    for (const Case& c : cases) {
        // x starts at -1 so that an expected 0 proves the parser wrote it. x is set even when the
        // text is rejected: "10" fails but leaves x at 10. That is why y alone is checked only for
        // valid texts.
        int32_t x = -1, y = 0;
        EXPECT_EQ(parseXy(c.xy, x, y), c.valid) << c.xy;
        EXPECT_EQ(x, c.x) << c.xy;
        if (c.valid) {
            EXPECT_EQ(y, c.y) << c.xy;
        }
    }
    // A step is 22.5 degrees and eight steps make a half turn, after which a bar looks the same. 9
    // counts as 1, and 22.5 is cut to 22; 7 gives 157.5, cut to 157.
    EXPECT_EQ(barAngle(9), 22);
    EXPECT_EQ(barAngle(7), 157);
}

TEST_F(FloorplanRecordsTest, ReadingSkipsInvalidSymbolsAndTakesTheFirstDoor)
{
    const int64_t building = add(BuildingClass, "Haus A");
    const int64_t plan = newFloorplanRecord(building, QStringLiteral("EG"), QStringLiteral("/x/plan.jpg"));
    ASSERT_NE(plan, 0);
    EXPECT_EQ(floorplanOf(building, QStringLiteral("EG")), plan);
    // Unlike the file and link keys, the lookup of a plan record does not fold case.
    EXPECT_EQ(floorplanOf(building, QStringLiteral("eg")), 0) << "the floor name compares exactly";
    TDoorCoord coord;
    // A negative dim rejects the symbol although its position is valid; the next one has a valid
    // dim but no y.
    EXPECT_FALSE(readDoorCoord(symbol(plan, ";10", "-1"), coord));
    EXPECT_FALSE(readDoorCoord(symbol(plan, "10", "30"), coord));
    const int64_t nine = symbol(plan, ";10", "30", "9");
    ASSERT_TRUE(readDoorCoord(nine, coord));
    EXPECT_EQ(coord.x, 0);
    EXPECT_EQ(coord.y, 10);
    // The stored step is returned unreduced, though 9 draws the same bar as 1.
    EXPECT_EQ(coord.rot, 9);

    const int64_t door = add(DoorClass, "Tür 1");
    coord.doorId = door;
    coord.remark = QString::fromUtf8("Süd");
    saveDoorCoord(nine, coord);
    TDoorCoord back;
    ASSERT_TRUE(readDoorCoord(nine, back));
    EXPECT_EQ(back.doorId, door);
    EXPECT_EQ(back.remark, QString::fromUtf8("Süd"));
    // The plan is reached from the door by way of the symbol's link, so this also shows that
    // saving linked the door and did not merely store its id.
    EXPECT_EQ(floorplanOfRecord(door), plan);
    // Another door replaces the link both ways.
    const int64_t other = add(DoorClass, "Tür 2");
    back.doorId = other;
    saveDoorCoord(nine, back);
    // A link left behind on the first door would still lead it to the plan.
    EXPECT_EQ(floorplanOfRecord(door), 0);
    EXPECT_EQ(floorplanOfRecord(other), plan);
}

// A symbol is hit anywhere inside its square, not just on the bar. With centre 100 and dim 40 the
// square runs from 80 to 120, and both edges are excluded.
TEST_F(FloorplanRecordsTest, HitTestIsStrictAndTheFirstLinkedWins)
{
    const int64_t building = add(BuildingClass, "Haus A");
    const int64_t plan = newFloorplanRecord(building, QStringLiteral("EG"), {});
    const int64_t first = symbol(plan, "100;100", "40");
    const int64_t second = symbol(plan, "110;100", "40");
    // x 115 lies in both squares, 80 to 120 and 90 to 130, so the symbol linked first is returned.
    // x 125 lies in the second square only.
    EXPECT_EQ(findDoorSymbolAt(plan, QPoint(115, 100)), first);
    EXPECT_EQ(findDoorSymbolAt(plan, QPoint(125, 100)), second);
    EXPECT_EQ(findDoorSymbolAt(plan, QPoint(80, 100)), 0) << "the left edge is no hit";
    EXPECT_EQ(findDoorSymbolAt(plan, QPoint(100, 120)), 0) << "the lower edge is no hit";
    // One pixel inside the corner of the first square, and left of the second square, which begins
    // at 90.
    EXPECT_EQ(findDoorSymbolAt(plan, QPoint(81, 81)), first);
}

TEST(DoorBars, StepZeroIsVerticalAndStepsTurnClockwise)
{
    const QImage& vertical = TDoorBars::instance().getBar(40, 0);
    ASSERT_EQ(vertical.size(), QSize(40, 40));
    // A pixel counts as bar up to 127 in the blue channel, so the bar need not be pure black.
    const auto black = [](const QImage& bar, int x, int y) { return qBlue(bar.pixel(x, y)) <= 127; };
    EXPECT_TRUE(black(vertical, 20, 3));
    EXPECT_TRUE(black(vertical, 20, 36));
    EXPECT_FALSE(black(vertical, 3, 20));
    EXPECT_FALSE(black(vertical, 36, 20));
    // Step 2 is 45 degrees. The end that stood about 17 pixels above the centre (20, 20) moves to
    // about 12 right and 12 up, which is (32, 8).
    const QImage& turned = TDoorBars::instance().getBar(40, 2);
    EXPECT_TRUE(black(turned, 32, 8)) << "the upper end moved right";
    EXPECT_FALSE(black(turned, 8, 8));
    EXPECT_TRUE(black(turned, 8, 32));
    // Cached: the same picture again, and one entry per size.
    const int entries = TDoorBars::instance().entryCount();
    // Step 10 is step 2 after a half turn. Comparing addresses rather than pixels proves that no
    // second picture was made. The count is compared with its earlier value because other tests
    // may have filled the cache.
    EXPECT_EQ(&TDoorBars::instance().getBar(40, 10), &turned);
    EXPECT_EQ(TDoorBars::instance().entryCount(), entries);
}

// Under a black bar pixel the sum of the target's three channels selects the result: up to 255 the
// target stays, from 256 to 512 it is averaged with the colour, and from 513 the colour replaces
// it. The cases sit on both sides of each limit: 255, 256, 512 and 513.
TEST(BlendDoorSymbol, ChannelSumDecides)
{
    QImage bar(1, 1, QImage::Format_ARGB32);
    bar.fill(Qt::black);
    // The low byte of this colour is red, while qRgb takes red first.
    const TColorValue colour = 0x0000FF; // red
    struct Case
    {
        // The order here is blue, green, red, so the 86 of the second case is blue and comes out
        // as 86 / 2 = 43 in the last argument of qRgb.
        int b, g, r;
        QRgb expected;
    } cases[] = {{85, 85, 85, qRgb(85, 85, 85)},
                 {86, 85, 85, qRgb((85 + 255) / 2, 85 / 2, 86 / 2)},
                 {170, 171, 171, qRgb((171 + 255) / 2, 171 / 2, 170 / 2)},
                 {171, 171, 171, qRgb(255, 0, 0)}};
    for (const Case& c : cases) {
        QImage target(1, 1, QImage::Format_ARGB32);
        target.fill(qRgb(c.r, c.g, c.b));
        blendDoorSymbol(bar, target, 0, 0, colour);
        EXPECT_EQ(target.pixel(0, 0), c.expected) << c.b + c.g + c.r;
    }
    // White bar pixels are background.
    QImage white(1, 1, QImage::Format_ARGB32);
    white.fill(Qt::white);
    QImage target(1, 1, QImage::Format_ARGB32);
    // A white target sums to 765 and would turn fully red under a black bar pixel, so staying
    // white can only come from the bar.
    target.fill(Qt::white);
    blendDoorSymbol(white, target, 0, 0, colour);
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(FloorplanRecordsTest, ZoomedSymbolsRoundHalvesToEven)
{
    // 41 at 50 % is 20.5 and becomes 20, and 2.5 becomes 2, while 1.5 and 3.5 go up to 2 and 4.
    // Rounding halves up would give 21 and 3 and shift symbols by a pixel.
    EXPECT_EQ(zoomed(41, 50), 20);
    EXPECT_EQ(zoomed(3, 50), 2);
    EXPECT_EQ(zoomed(5, 50), 2);
    EXPECT_EQ(zoomed(7, 50), 4);
    const int64_t building = add(BuildingClass, "Haus A");
    const int64_t plan = newFloorplanRecord(building, QStringLiteral("EG"), {});
    symbol(plan, "30;40", "41");
    QImage picture(60, 60, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    setSymbolColours(0x0000FF, DefaultSelectedColour);
    drawDoorSymbols(plan, picture, 50, 0, nullptr);
    // The colours outlive this test, so the defaults are put back for whatever draws next.
    setSymbolColours(DefaultNormalColour, DefaultSelectedColour);
    // Drawn with dim 20 centred at (15, 20): the vertical bar spans rows 10 to 29 at column 15.
    EXPECT_EQ(picture.pixel(15, 12), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(15, 28), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(15, 32), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(15, 8), qRgb(255, 255, 255));
}

TEST_F(FloorplanRecordsTest, PropertiesRoundTripAndEmptyReadsDefault)
{
    const int64_t building = add(BuildingClass, "Haus A");
    const int64_t plan = newFloorplanRecord(building, QStringLiteral("EG"), {});
    TFloorplanPropsRec props;
    // Record 0 is no plan and fails, whereas a plan with no stored properties succeeds and yields
    // the defaults.
    EXPECT_FALSE(readFloorplanProps(0, props));
    ASSERT_TRUE(readFloorplanProps(plan, props));
    EXPECT_EQ(props.zoom, 0);
    EXPECT_EQ(props.color1, 57599u);
    EXPECT_EQ(props.color2, 0xFFE600u);
    props = {2, true, 0x123456, 0x654321};
    ASSERT_TRUE(saveFloorplanProps(plan, props));
    TFloorplanPropsRec back;
    ASSERT_TRUE(readFloorplanProps(plan, back));
    EXPECT_EQ(back.zoom, 2);
    EXPECT_TRUE(back.gray);
    EXPECT_EQ(back.color1, 0x123456u);
    // The record holds a percentage as text, not the number the properties carry: zoom 2 is stored
    // as "25" and turned back into 2 on reading.
    EXPECT_EQ(db().getValue(plan, "zoom"), QByteArrayLiteral("25"));
    // Going back to 0 must also undo the stored "25", or the next read would return 2 again.
    props.zoom = 0;
    ASSERT_TRUE(saveFloorplanProps(plan, props));
    ASSERT_TRUE(readFloorplanProps(plan, back));
    EXPECT_EQ(back.zoom, 0);
}

TEST_F(FloorplanRecordsTest, FloorLinkReadsUpToTheSemicolonAndMayNeedTheFile)
{
    const int64_t building = add(BuildingClass, "Haus A");
    const QString file = folder() + QStringLiteral("/plan.dwg");
    EXPECT_FALSE(FloorplanFrameUnit::hasFloorplan(building, QStringLiteral("EG")));
    // Written under "eg" and read under "EG ", the link is found because both give the same key.
    // The text from the semicolon on is not part of the path.
    ASSERT_TRUE(FloorplanFrameUnit::setFloorLinkFile(building, QStringLiteral("eg"), file + QStringLiteral(";x")));
    EXPECT_EQ(FloorplanFrameUnit::floorLinkFile(building, QStringLiteral("EG "), false), file);
    // With the last argument true, the path is returned only if the file exists, so the same link
    // reads as empty until the drawing is written below.
    EXPECT_EQ(FloorplanFrameUnit::floorLinkFile(building, QStringLiteral("EG"), true), QString());
    morvek::test::writeFile(file, "drawing");
    EXPECT_TRUE(FloorplanFrameUnit::hasFloorplan(building, QStringLiteral("EG")));
    // An empty path removes the link, even though the file itself is still there.
    ASSERT_TRUE(FloorplanFrameUnit::setFloorLinkFile(building, QStringLiteral("EG"), QString()));
    EXPECT_EQ(FloorplanFrameUnit::floorLinkFile(building, QStringLiteral("EG"), false), QString());
}

} // namespace

#include "views/VisualFloorplanUnit.h"

namespace {

// The squares of the three symbols overlap, so redrawing one rectangle must also restore the paper
// and the neighbours inside it, in the right order. The result is compared with a view that has
// drawn nothing before and so has to draw everything.
TEST_F(FloorplanRecordsTest, AnEditingStepRedrawsOnlyItsRectangleWithTheSamePixels)
{
    const int64_t building = add(BuildingClass, "Haus A");
    const int64_t plan = newFloorplanRecord(building, QStringLiteral("EG"), {});
    const int64_t first = symbol(plan, "100;100", "60", "1");
    const int64_t moving = symbol(plan, "120;110", "50", "3");
    symbol(plan, "140;100", "40", "6");
    QImage paper(300, 200, QImage::Format_RGB32);
    paper.fill(QColor(200, 190, 180));
    const QString file = folder() + QStringLiteral("/plan.png");
    ASSERT_TRUE(paper.save(file));
    for (int zoom : {100, 50, 150}) {
        VisualFloorplanUnit::TVisualFloorplan visual;
        ASSERT_TRUE(visual.views.loadFromFile(file));
        visual.planId = plan;
        visual.current.zoom = uint16_t(zoom);
        visual.selectedSymbolId = moving;
        ASSERT_TRUE(readDoorCoord(moving, visual.selectedCoord));
        visual.render();
        // A null rectangle means that the whole picture was drawn, as on any first rendering.
        EXPECT_TRUE(visual.changedRect().isNull());
        // The edit stays in selectedCoord and is not saved. The view must draw the selected symbol
        // from there and not from its record.
        visual.selectedCoord.x += 25;
        visual.selectedCoord.dim = 70;
        visual.selectedCoord.rot = 5;
        // Kept as a copy of its own: QImage shares its pixels until one side changes, so later
        // renderings do not alter it.
        const QImage stepped = visual.render()->bitmap;
        EXPECT_FALSE(visual.changedRect().isNull()) << zoom;

        // Returns a value, so it can only use EXPECT here; the ASSERT macros need a function
        // returning void.
        const auto wholeRendering = [&](int64_t selected, const TDoorCoord& coord) {
            VisualFloorplanUnit::TVisualFloorplan whole;
            EXPECT_TRUE(whole.views.loadFromFile(file));
            whole.planId = plan;
            whole.current.zoom = uint16_t(zoom);
            whole.selectedSymbolId = selected;
            whole.selectedCoord = coord;
            return whole.render()->bitmap;
        };
        EXPECT_EQ(wholeRendering(moving, visual.selectedCoord), stepped) << zoom;
        // Another symbol selected, then none: again only the squares concerned.
        visual.selectedSymbolId = first;
        // Id and coordinates have to change together. The symbol selected before goes back to its
        // stored place, since its edit was never saved, so both its edited and its stored square
        // change.
        ASSERT_TRUE(readDoorCoord(first, visual.selectedCoord));
        const QImage other = visual.render()->bitmap;
        EXPECT_FALSE(visual.changedRect().isNull());
        EXPECT_EQ(wholeRendering(first, visual.selectedCoord), other) << zoom;
        // selectedCoord still holds the first symbol's values, while the fresh view gets an empty
        // one. Equal pictures show that the coordinates count for nothing without a selected
        // symbol.
        visual.selectedSymbolId = 0;
        const QImage none = visual.render()->bitmap;
        EXPECT_FALSE(visual.changedRect().isNull());
        EXPECT_EQ(wholeRendering(0, TDoorCoord()), none) << zoom;
    }
}

} // namespace

namespace {

// The mean and the largest difference of any channel between two pictures of one size.
std::pair<double, int> difference(const QImage& a, const QImage& b)
{
    // Both pictures must have the same size, and it must not be empty, because the sum is divided
    // by the number of channel values. One pixel differing by 3 in one channel gives a mean of 3 /
    // 3 = 1 and a largest difference of 3.
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    return {sum / (3.0 * a.width() * a.height()), largest};
}

TEST_F(FloorplanRecordsTest, APartOfTheViewShowsTheWholeRenderingsPixels)
{
    const int64_t building = add(BuildingClass, "Haus A");
    const int64_t plan = newFloorplanRecord(building, QStringLiteral("EG"), {});
    const int64_t selected = symbol(plan, "333;217", "60", "1");
    symbol(plan, "41;29", "50", "3");
    symbol(plan, "598;411", "80", "6");
    symbol(plan, "250;300", "40", "2");
    // Plain paper: resampling keeps its colour exactly, so every symbol pixel must match, also on an odd size.
    // The drawing has walls and a gradient, where the part's resampling may round differently from the whole's
    // (on a size whose zoomed size is rounded, also up to a pixel's phase towards the far edge).
    QImage paper(601, 413, QImage::Format_RGB32);
    paper.fill(QColor(240, 236, 226));
    QImage drawing(600, 400, QImage::Format_RGB32);
    // The gradient stays within a byte: x / 6 adds at most 99 to 150, and y / 5 takes at most 79
    // from 200.
    for (int y = 0; y < drawing.height(); ++y)
        for (int x = 0; x < drawing.width(); ++x)
            drawing.setPixel(x, y, qRgb(150 + x / 6, 200 - y / 5, 180));
    {
        // The enclosing block destroys the painter, which ends the painting before the picture is
        // copied and saved.
        QPainter walls(&drawing);
        walls.setPen(QPen(Qt::black, 3));
        for (int x = 7; x < drawing.width(); x += 53)
            walls.drawLine(x, 0, x, drawing.height());
        for (int y = 5; y < drawing.height(); y += 47)
            walls.drawLine(0, y, drawing.width(), y);
    }
    // The last part reaches far beyond the view and must be clipped. At 12 % the view is only
    // about 72 pixels wide, so that part lies wholly outside and must come back empty.
    const QList<QRect> parts = {QRect(0, 0, 120, 90), QRect(37, 23, 211, 97), QRect(150, 140, 5000, 5000)};
    for (const QImage& picture : {paper, drawing}) {
        const bool plain = &picture == &paper;
        const QString file = folder() + (plain ? QStringLiteral("/paper.png") : QStringLiteral("/drawing.png"));
        ASSERT_TRUE(picture.save(file));
        for (int gray : {0, 1})
            for (int zoom : {12, 25, 50, 100, 150, 200})
                for (int rotation : {0, 90, 180, 270}) {
                    VisualFloorplanUnit::TVisualFloorplan visual;
                    ASSERT_TRUE(visual.views.loadFromFile(file));
                    visual.planId = plan;
                    visual.current.zoom = uint16_t(zoom);
                    visual.current.rotation = uint16_t(rotation);
                    visual.current.spare = uint8_t(gray);
                    visual.selectedSymbolId = selected;
                    ASSERT_TRUE(readDoorCoord(selected, visual.selectedCoord));
                    // An unsaved move, so that the whole and the part both have to take the
                    // selected symbol from selectedCoord.
                    visual.selectedCoord.x += 5;
                    const QImage whole = visual.render()->bitmap;
                    EXPECT_EQ(visual.viewSize(), whole.size());
                    const QString at = QStringLiteral("zoom %1 turn %2 gray %3 %4")
                                           .arg(zoom)
                                           .arg(rotation)
                                           .arg(gray)
                                           .arg(plain ? "paper" : "drawing");
                    for (const QRect& asked : parts) {
                        // Parts are given in pixels of the zoomed and turned view. The expected
                        // size is what remains of the request inside it.
                        const QRect r = asked.intersected(whole.rect());
                        const QImage part = visual.renderPart(asked);
                        ASSERT_EQ(part.size(), r.size()) << qPrintable(at);
                        if (r.isEmpty())
                            continue;
                        const auto [mean, largest] = difference(part, whole.copy(r));
                        // At 12 % from a quarter of the picture: each pixel is the mean of 2 x 2 means of
                        // 4 x 4, where the whole view takes the mean of about 8 x 8 at once.
                        if (plain || zoom == 100)
                            EXPECT_EQ(largest, 0) << qPrintable(at);
                        else
                            EXPECT_LT(mean, zoom == 12 ? 6.0 : 3.0) << qPrintable(at);
                    }
                }
    }
    // Without a loaded picture each call must return its empty result rather than fail.
    VisualFloorplanUnit::TVisualFloorplan empty;
    EXPECT_FALSE(empty.takeChangedPart().has_value());
    EXPECT_TRUE(empty.renderPart(QRect(0, 0, 10, 10)).isNull());
    EXPECT_TRUE(empty.viewSize().isEmpty());
}

// takeChangedPart has three answers: no value when the whole view must be drawn anew, an empty
// rectangle when nothing changed, and otherwise the pixels to redraw.
TEST_F(FloorplanRecordsTest, AnEditingStepNamesTheViewPixelsItChanges)
{
    const int64_t building = add(BuildingClass, "Haus A");
    const int64_t plan = newFloorplanRecord(building, QStringLiteral("EG"), {});
    const int64_t first = symbol(plan, "100;100", "60", "1");
    const int64_t moving = symbol(plan, "120;110", "50", "3");
    // Odd sizes make 50 % fall on halves, 150.5 by 101.5, so a rectangle rounded the wrong way in
    // one of the turns would miss a row or column.
    QImage paper(301, 203, QImage::Format_RGB32);
    paper.fill(QColor(200, 190, 180));
    const QString file = folder() + QStringLiteral("/plan.png");
    ASSERT_TRUE(paper.save(file));
    for (int zoom : {50, 100, 150})
        for (int rotation : {0, 90, 180, 270}) {
            const QString at = QStringLiteral("zoom %1 turn %2").arg(zoom).arg(rotation);
            VisualFloorplanUnit::TVisualFloorplan visual;
            ASSERT_TRUE(visual.views.loadFromFile(file));
            visual.planId = plan;
            visual.current.zoom = uint16_t(zoom);
            visual.current.rotation = uint16_t(rotation);
            visual.selectedSymbolId = moving;
            ASSERT_TRUE(readDoorCoord(moving, visual.selectedCoord));
            const QRect all(QPoint(0, 0), visual.viewSize());
            EXPECT_FALSE(visual.takeChangedPart().has_value()) << qPrintable(at);
            QImage shown = visual.renderPart(all);
            // Comparing with a rectangle also proves that a value is present; an optional without
            // one would not be equal.
            EXPECT_EQ(visual.takeChangedPart(), QRect(0, 0, 0, 0)) << qPrintable(at);
            // Edited, then another symbol selected: what is drawn anew within the named pixels is the new view.
            const auto stepped = [&](const char* what) {
                // A failing ASSERT leaves only this lambda, and the test goes on with its next
                // step.
                const std::optional<QRect> changed = visual.takeChangedPart();
                ASSERT_TRUE(changed.has_value()) << qPrintable(at) << what;
                ASSERT_FALSE(changed->isEmpty()) << qPrintable(at) << what;
                QPainter patch(&shown);
                // Source mode replaces the old pixels instead of blending with them, so nothing of
                // the previous state shows through.
                patch.setCompositionMode(QPainter::CompositionMode_Source);
                patch.drawImage(changed->topLeft(), visual.renderPart(*changed));
                patch.end();
                // The patched picture equals a complete drawing only if the rectangle covered
                // every changed pixel; one that was too small would leave stale pixels outside it.
                EXPECT_EQ(shown, visual.renderPart(all)) << qPrintable(at) << what;
            };
            visual.selectedCoord.x += 25;
            visual.selectedCoord.dim = 70;
            visual.selectedCoord.rot = 5;
            stepped(" edited");
            visual.selectedSymbolId = first;
            ASSERT_TRUE(readDoorCoord(first, visual.selectedCoord));
            stepped(" another selected");
            // Picks a zoom that differs from the current one in each round. A new zoom moves every
            // pixel, so no rectangle can describe the change.
            visual.current.zoom = uint16_t(zoom == 100 ? 150 : 100);
            EXPECT_FALSE(visual.takeChangedPart().has_value()) << qPrintable(at) << " zoomed";
        }
}

} // namespace
