/*
 * Checks how floor plan pictures are scaled, turned into JPEG files and shown as turned, zoomed or
 * gray views. The pure size helpers are tested by plain calls, while the fixtures put sample
 * pictures into a temporary folder of their own and pass the paths on. Stepped conversions share
 * one global, the current wait panel: a test sets the panel first, then makes the ProgressSteps
 * and hands it to the conversion, which asks the panel for Cancel as it works. The view tests load
 * a file into a TVisualFloorplan or its views, change the current rotation, zoom or spare, and
 * compare the rendered pixels and sizes.
 */
#include "foundation/WideSLUnit.h"
#include "platform/WaitPanel.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/views/ViewsFixture.h"
#include "views/PictureHelpersUnit.h"
#include "views/VisualFloorplanUnit.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

using namespace PictureHelpersUnit;
using namespace VisualFloorplanUnit;

namespace {

// A picture with a distinct colour in each quarter, so turns and zooms can be told apart.
QImage quarters(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // The halves come from integer division, so with an odd width the right side is the wider one:
    // for 7 pixels, columns 0 to 2 are left and 3 to 6 right.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                     : (y < h / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return image;
}

// Runs ImageMagick's identify and returns what it prints. If the program cannot start, the result
// is empty and the caller's comparison fails.
QString identify(const QString& format, const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, file});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(PictureHelpers, FitScaleNeverEnlarges)
{
    EXPECT_DOUBLE_EQ(fitScale(1200, 1000, 600, 500), 0.5);
    // The picture would fit at 2.0 times its size, but the scale stops at 1.
    EXPECT_DOUBLE_EQ(fitScale(300, 200, 600, 500), 1.0);
    // A zero width gives 1 instead of a division by zero.
    EXPECT_DOUBLE_EQ(fitScale(0, 100, 600, 500), 1.0);
    // The tighter side decides: the width allows 600/600 = 1, the height 500/1000 = 0.5.
    EXPECT_DOUBLE_EQ(fitScale(600, 1000, 600, 500), 0.5);
}

TEST(PictureHelpers, ResizedCopyKeepsFourPixelsAndBoundsThePercent)
{
    const QImage source = quarters(100, 100);
    // Two percent of 100 would be 2 pixels, which is raised to 4 on each side.
    EXPECT_EQ(resizedCopy(source, 2).size(), QSize(4, 4));
    EXPECT_EQ(resizedCopy(source, 0).size(), QSize(4, 4));
    EXPECT_EQ(resizedCopy(source, 50).size(), QSize(50, 50));
    // 5000 percent is cut to 1000, so 20x10 grows to 200x100 and not to 1000x500.
    EXPECT_EQ(resizedCopy(QImage(20, 10, QImage::Format_ARGB32), 5000).size(), QSize(200, 100));
    EXPECT_TRUE(resizedCopy(QImage(), 50).isNull());
}

TEST(PictureHelpers, MetafileSizeRule)
{
    // A small size is doubled and a large one halved, keeping the proportions: 10 doubled ten
    // times is 10240, and 20000x100 halved once is 10000x50. A side of 9 already gives an invalid
    // size.
    EXPECT_EQ(metafileDrawSize(10, 10), QSize(10240, 10240));
    EXPECT_EQ(metafileDrawSize(10, 10).width() / 2, 5120);
    EXPECT_EQ(metafileDrawSize(20000, 100), QSize(10000, 50));
    EXPECT_FALSE(metafileDrawSize(9, 100).isValid());
}

class PictureConversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests can rely on made().
        if (morvek::test::magick().isEmpty())
            GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(m_dir.isValid());
    }
    // Writes a 400x300 gradient, in the format ImageMagick takes from the extension of the name,
    // and returns its path.
    QString made(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        // EXPECT and not ASSERT, as ASSERT returns without a value and so does not compile in a
        // function that returns a QString.
        EXPECT_TRUE(morvek::test::runMagick(
            {QStringLiteral("-size"), QStringLiteral("400x300"), QStringLiteral("gradient:red-blue"), path}));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(PictureConversion, OtherTypesBecomeJpegsOfQuality95)
{
    for (const char* name : {"a.png", "b.gif", "c.tif", "d.bmp", "e.tiff"}) {
        const QString source = made(QString::fromLatin1(name));
        const QString jpeg = pictureToJpegFile(source);
        ASSERT_FALSE(jpeg.isEmpty()) << name;
        EXPECT_NE(jpeg, source);
        // The three parts are format, quality and size, so the conversion must not scale the
        // picture either.
        EXPECT_EQ(identify(QStringLiteral("%m %Q %wx%h"), jpeg), QStringLiteral("JPEG 95 400x300")) << name;
    }
}

TEST_F(PictureConversion, JpegsAreUsedAsTheyAreAndMetafilesFail)
{
    const QString jpeg = made(QStringLiteral("plan.jpg"));
    // The same path comes back, so callers must not take the result for a temporary file they may
    // delete.
    EXPECT_EQ(pictureToJpegFile(jpeg), jpeg);
    // An Exif JPEG passes the framework's JPEG check as well.
    const QString exif = m_dir.filePath(QStringLiteral("exif.jpeg"));
    ASSERT_TRUE(morvek::test::runMagick({jpeg, QStringLiteral("-strip"), QStringLiteral("-set"),
                                         QStringLiteral("comment"), QStringLiteral("x"), exif}));
    EXPECT_EQ(pictureToJpegFile(exif), exif);
    // A PNG named .jpeg is converted like any other file.
    const QString disguised = m_dir.filePath(QStringLiteral("png.jpeg"));
    QFile::copy(made(QStringLiteral("x.png")), disguised);
    const QString converted = pictureToJpegFile(disguised);
    EXPECT_FALSE(converted.isEmpty());
    EXPECT_NE(converted, disguised);
    const QString metafile = m_dir.filePath(QStringLiteral("plan.wmf"));
    // These bytes are no real metafile, and the conversion answers with an empty name.
    morvek::test::writeFile(metafile, QByteArray(200, '\1'));
    EXPECT_EQ(pictureToJpegFile(metafile), QString());
    morvek::test::writeFile(m_dir.filePath(QStringLiteral("text.png")), "no picture");
    EXPECT_EQ(pictureToJpegFile(m_dir.filePath(QStringLiteral("text.png"))), QString());
}

// The pictures a user picks, as the conversion meets them: lines and colours with the file's colour space and a
// text (which the JPEG must not take over), one with transparent and half-transparent parts, a bitmap.
class SteppedConversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QImage drawing(900, 700, QImage::Format_RGB32);
        drawing.fill(QColor(250, 248, 240));
        QPainter walls(&drawing);
        walls.setPen(QPen(Qt::black, 5));
        for (int x = 10; x < drawing.width(); x += 90)
            walls.drawLine(x, 0, x + 40, drawing.height());
        walls.fillRect(200, 150, 300, 200, QColor(30, 120, 200));
        // The painter has to let go of the image before it is copied and saved.
        walls.end();
        // The colour space and the text go into a copy, so the bitmap and the JPEG are saved from
        // the plain drawing.
        QImage described = drawing;
        described.setColorSpace(QColorSpace::SRgb);
        described.setText(QStringLiteral("Comment"), QStringLiteral("Grundriss EG"));
        ASSERT_TRUE(described.save(path("opaque.png")));
        ASSERT_TRUE(drawing.save(path("plan.bmp")));
        ASSERT_TRUE(drawing.save(path("scan.jpg"), "JPG", 95));
        QImage glass = drawing.convertToFormat(QImage::Format_ARGB32);
        // The upper half gets an alpha that climbs with x and starts again every 256 columns: 0 at
        // x = 0, 128 at x = 128, 255 at x = 255, 0 at x = 256. The lower half stays opaque.
        for (int y = 0; y < glass.height() / 2; ++y)
            for (int x = 0; x < glass.width(); ++x)
                glass.setPixel(x, y, (glass.pixel(x, y) & 0x00FFFFFFu) | (uint(x % 256) << 24));
        ASSERT_TRUE(glass.save(path("glass.png")));
    }
    // Also runs after an ASSERT has left the test early, so that no pointer to a panel on the
    // test's stack stays set for the next test.
    void TearDown() override { platform::setWaitPanel(nullptr); }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // The names come sorted, so two listings can be compared directly to see whether a file was
    // left behind.
    static QStringList tempFiles()
    {
        QString folder;
        WideSLUnit::getInstanceTempFolder(folder, true);
        return QDir(folder).entryList(QDir::Files);
    }
    QTemporaryDir m_dir;
};

TEST_F(SteppedConversion, InStepsTheJpegIsTheSameAsInOneGoAndTheBarRunsThroughTheWork)
{
    for (const char* name : {"opaque.png", "glass.png", "plan.bmp"}) {
        const QString picked = path(name);
        const QByteArray reference = morvek::test::jpegAsConvertedInOneGo(picked);
        ASSERT_FALSE(reference.isEmpty()) << name;
        // Comparing inside EXPECT_TRUE keeps the bytes of both JPEGs out of a failure message.
        EXPECT_TRUE(morvek::test::readFile(pictureToJpegFile(picked)) == reference) << name;
        morvek::test::CancelAtPanel panel;
        platform::setWaitPanel(&panel);
        platform::ProgressSteps steps(0);
        const QString jpeg = pictureToJpegFile(picked, &steps);
        platform::setWaitPanel(nullptr);
        EXPECT_TRUE(morvek::test::readFile(jpeg) == reference) << name;
        // Every step asks for Cancel: the steps taken fill the bar about as planned.
        ASSERT_GT(panel.lastMaximum, 0) << name;
        // Leaves room for the plan being an estimate: with a maximum of 300, between 200 and 450
        // questions pass.
        EXPECT_GE(panel.asked, panel.lastMaximum * 2 / 3) << name;
        EXPECT_LE(panel.asked, panel.lastMaximum * 3 / 2) << name;
    }
}

TEST_F(SteppedConversion, CancelledWhileReadingLayingOnWhiteOrWritingItLeavesNoFile)
{
    const QString picked = path("glass.png");
    // A first run that is not cancelled counts the questions, so the cancel points below follow
    // the real length of the work.
    morvek::test::CancelAtPanel counting;
    platform::setWaitPanel(&counting);
    platform::ProgressSteps all(0);
    ASSERT_FALSE(pictureToJpegFile(picked, &all).isEmpty());
    const int total = counting.asked;
    // Keeps the three cancel points well apart: with 200 questions they are 1, 150 and 197.
    ASSERT_GT(total, 100);
    // Listed after the counting run, so that a file from that run does not count as a leftover.
    const QStringList before = tempFiles();
    // The first step reads, the last ones write; in between the picture is laid on white.
    for (int ask : {1, total * 3 / 4, total - 3}) {
        morvek::test::CancelAtPanel cancelling(ask);
        platform::setWaitPanel(&cancelling);
        platform::ProgressSteps steps(0);
        EXPECT_EQ(pictureToJpegFile(picked, &steps), QString()) << ask;
        EXPECT_TRUE(steps.cancelled()) << ask;
        EXPECT_EQ(cancelling.asked, ask) << "nothing goes on after Cancel";
        EXPECT_EQ(tempFiles(), before) << ask;
    }
}

// A JPEG is only checked, but a large one takes a while to decode: that goes in steps too.
TEST_F(SteppedConversion, AJpegIsCheckedInStepsAndUsedAsItIs)
{
    const QString picked = path("scan.jpg");
    morvek::test::CancelAtPanel counting;
    platform::setWaitPanel(&counting);
    platform::ProgressSteps all(0);
    EXPECT_EQ(pictureToJpegFile(picked, &all), picked);
    EXPECT_GT(counting.lastMaximum, 0);
    EXPECT_GE(counting.asked, counting.lastMaximum / 2);
    morvek::test::CancelAtPanel cancelling(1);
    platform::setWaitPanel(&cancelling);
    platform::ProgressSteps steps(0);
    // Cancel gives an empty name even here, where the picked file itself would have been the
    // result.
    EXPECT_EQ(pictureToJpegFile(picked, &steps), QString());
    EXPECT_TRUE(steps.cancelled());
    EXPECT_EQ(cancelling.asked, 1) << "nothing goes on after Cancel";
}

class VisualTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("plan.png"));
        ASSERT_TRUE(quarters(200, 100).save(m_file));
    }
    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(VisualTest, ViewKeysAndTheCache)
{
    TPictureViews views;
    ASSERT_TRUE(views.loadFromFile(m_file));
    EXPECT_EQ(views.findView(TViewKey{0, 0, false, 0}), views.firstView()) << "zoom 0 finds 100";
    // Turning 200x100 by 90 gives 100x200, and half of that is 50x100.
    TPictureView* half = views.findOrMakeView(TViewKey{90, 50, true, 0});
    ASSERT_NE(half, nullptr);
    // The wish for symbols is dropped from the stored key, so asking with and without them leads
    // to the same view.
    EXPECT_FALSE(half->key.withSymbols);
    EXPECT_EQ(half->bitmap.size(), QSize(50, 100));
    EXPECT_EQ(views.findOrMakeView(TViewKey{90, 50, false, 0}), half);
    // A file that is no picture keeps everything.
    const QString text = m_dir.filePath(QStringLiteral("x.png"));
    morvek::test::writeFile(text, "text");
    EXPECT_FALSE(views.loadFromFile(text));
    // The base view and the half-size one.
    EXPECT_EQ(views.count(), 2);
    EXPECT_EQ(views.fileName(), m_file);
}

TEST_F(VisualTest, RenderTurnsOnlyByQuarters)
{
    TVisualFloorplan visual;
    EXPECT_EQ(visual.render(), nullptr);
    ASSERT_TRUE(visual.views.loadFromFile(m_file));
    // 45 is no quarter turn, so the picture is shown unturned at its full 200x100.
    visual.current.rotation = 45;
    TPictureView* view = visual.render();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bitmap.size(), QSize(200, 100));
    visual.current.rotation = 90;
    view = visual.render();
    ASSERT_EQ(view->bitmap.size(), QSize(100, 200));
    // Clockwise: the upper left (red) quarter now stands upper right.
    EXPECT_EQ(view->bitmap.pixel(90, 10), qRgb(255, 0, 0));
    const int views = visual.views.count();
    visual.render();
    EXPECT_EQ(visual.views.count(), views) << "a second rendering replaces the first";
}

TEST(VisualTurns, TurningIntoAPictureGivesTheTurnedPixels)
{
    // Odd and unequal sides and two single marked pixels show up a mirrored or shifted turn that
    // even quarters could hide. At 90 degrees (0, 0) goes to (3, 0) and (6, 1) to (2, 6).
    QImage source = quarters(7, 4);
    source.setPixel(0, 0, qRgb(1, 2, 3));
    source.setPixel(6, 1, qRgb(4, 5, 6));
    for (int rotation : {90, 180, 270}) {
        const QImage expected = rotated(source, rotation);
        QImage target(expected.size(), QImage::Format_ARGB32);
        ASSERT_TRUE(rotateInto(source, rotation, target)) << rotation;
        EXPECT_EQ(target, expected) << rotation;
    }
    // A quarter turn of 7x4 needs a 4x7 target; one of another size is refused.
    QImage wrong(7, 4, QImage::Format_ARGB32);
    EXPECT_FALSE(rotateInto(source, 90, wrong));
}

TEST_F(VisualTest, TurningBackAndForthKeepsThePixels)
{
    TVisualFloorplan visual;
    ASSERT_TRUE(visual.views.loadFromFile(m_file));
    const QImage flat = visual.render()->bitmap;
    // Each rendering has to start from the flat picture: if turns added up, 270 after 90 would
    // show it upright.
    for (int rotation : {90, 270, 90, 180, 0}) {
        visual.current.rotation = uint16_t(rotation);
        const QImage shown = visual.render()->bitmap;
        EXPECT_EQ(shown, rotation == 0 ? flat : rotated(flat, rotation)) << rotation;
    }
}

TEST_F(VisualTest, TheGrayViewIsAViewOfItsOwn)
{
    TVisualFloorplan visual;
    ASSERT_TRUE(visual.views.loadFromFile(m_file));
    visual.current.spare = GraySpare;
    TPictureView* view = visual.render();
    ASSERT_NE(view, nullptr);
    const QRgb p = view->bitmap.pixel(10, 10);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
    EXPECT_EQ(visual.views.firstView()->bitmap.pixel(10, 10), qRgb(255, 0, 0)) << "the base stays in colour";
}

TEST_F(VisualTest, PointsConvertBothWays)
{
    TVisualFloorplan visual;
    ASSERT_TRUE(visual.views.loadFromFile(m_file));
    visual.current.rotation = 90;
    visual.current.zoom = 50;
    QPoint p(10, 20);
    visual.planToView(0, p);
    // At half size (10, 20) becomes (5, 10). The clockwise turn makes x = 50 - 10 = 40 in the view
    // 50 wide, and y = 5.
    EXPECT_EQ(p, QPoint(40, 5));
    visual.viewToPlan(50, 100, 90, p);
    EXPECT_EQ(p, QPoint(10, 20));
    for (int rotation : {0, 180, 270}) {
        visual.current.rotation = uint16_t(rotation);
        // Even coordinates halve without a remainder at zoom 50, so the way back gives exactly the
        // same point.
        QPoint q(34, 18);
        visual.planToView(0, q);
        const bool turned = rotation == 90 || rotation == 270;
        // The view's size is given as shown, with the sides swapped at 270. With -1 in place of a
        // rotation, the visual's current one applies.
        visual.viewToPlan(turned ? 50 : 100, turned ? 100 : 50, -1, q);
        EXPECT_EQ(q, QPoint(34, 18)) << rotation;
    }
}

} // namespace
