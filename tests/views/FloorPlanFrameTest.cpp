/*
 * Exercises the floor plan frame from its zoom arithmetic up to its place in the doors page and
 * the full-screen window. A test stores a picture or plan record, calls showPlan, and reads the
 * outcome from the frame's widgets, its visual state and the database. Modal windows, file
 * choices, questions, opened documents and the wait panel go through replaceable program-wide
 * hooks, so a replacement must be installed, or an answer queued, before the call that needs it. A
 * picture file and a plan record are separate things: a floor can have the first without the
 * second.
 */
#include "foundation/LngUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "platform/DesktopServices.h"
#include "platform/WaitPanel.h"
#include "shell/ObjectSelUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WaitPanelUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/support/AnswerObjectSel.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/views/ViewsFixture.h"
#include "tools/TableGridUnit.h"
#include "views/FloorPlanFrameUnit.h"
#include "views/FloorplanFormUnit.h"
#include "views/ViewsUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace FloorplanDoorsUnit;
using morvek::test::ViewsFixture;

namespace {

// Plays the page around the frame: a test sets whether it is editing, and the counter shows how
// often the frame asked it to let go of its record.
class FakeHost : public TFloorPlanHost
{
public:
    bool isEditing() const override { return editing; }
    int64_t currentRecord() const override { return current; }
    void clearRecord() override { ++cleared; }
    bool editing = false;
    int64_t current = 0;
    int cleared = 0;
};

// The doors page showing a door, as the main window's doors page with the views' services.
struct DoorsPageOfDoor
{
    explicit DoorsPageOfDoor(int64_t door)
    {
        // The page takes its plan frame from the services when it is made.
        shell::setViewServices(&views);
        made = std::make_unique<TFrameDoors2>();
        UnitMorvek100Win::registerPageFrame(shell::pgDoors, made.get());
        made->resize(1280, 800);
        made->initPage();
        made->refreshPage();
        made->showRecord(door);
        made->show();
    }
    ~DoorsPageOfDoor()
    {
        // The reverse of the set-up: the registered pointer is dropped before the page it points
        // to is destroyed, and the services go last because the page took its plan frame from
        // them.
        UnitMorvek100Win::clearPageFrames();
        made.reset();
        shell::setViewServices(nullptr);
    }
    // Declared before the page, so that the services also outlive it when the members are
    // destroyed.
    ViewsUnit::TViewServices views;
    std::unique_ptr<TFrameDoors2> made;
    TFrameDoors2& page() { return *made; }
};

// Gives each test a building with one door on the floor "EG", a blank picture for that floor but
// no plan record, and a frame that has shown nothing yet. Tests that need a record make it
// themselves, through symbolAt or newFloorplanRecord.
class FloorPlanFrameTest : public ViewsFixture
{
protected:
    void SetUp() override
    {
        ViewsFixture::SetUp();
        // Documents the frame opens are recorded as requests instead of being started on the
        // machine running the tests.
        platform::setDesktopServices(&m_desktop);
        m_building = add(BuildingClass, "Haus A");
        m_door = add(DoorClass, "Tür 101");
        {
            // The inner block ends the bracket and then the write access, in reverse order of
            // their making, before the set-up goes on.
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            db().setValueW(m_door, "flr", QStringLiteral("EG"));
            db().link(m_door, m_building, DoorClass, BuildingClass);
        }
        // Later sizes are worked out from these 400 by 300 pixels: 600 across at 150 %, and 150 by
        // 200 at 50 % after a quarter turn.
        QImage plan(400, 300, QImage::Format_RGB32);
        plan.fill(Qt::white);
        const QString file = floorplanPictureFile(m_building, QStringLiteral("EG"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        ASSERT_TRUE(plan.save(file, "JPG", 95));
        m_frame = std::make_unique<TFloorPlanFrame>();
        m_frame->resize(800, 600);
        m_frame->setHost(&m_host);
    }
    // A plan of the floor "EG" of several pieces of the file: noise does not compress.
    void storeNoisyPlan()
    {
        // The fixed seed gives the same noise on each run, so the size checked below does not vary
        // from run to run. The upper byte is set to make the pixels opaque.
        QImage noisy(400, 300, QImage::Format_RGB32);
        QRandomGenerator random(5);
        for (int y = 0; y < noisy.height(); ++y)
            for (int x = 0; x < noisy.width(); ++x)
                noisy.setPixel(x, y, random.generate() | 0xFF000000u);
        const QString file = floorplanPictureFile(m_building, QStringLiteral("EG"));
        ASSERT_TRUE(noisy.save(file, "JPG", 95));
        // More than 131072 bytes, so that the file cannot be taken in by two pieces of 64 KB and
        // the reading has steps to report.
        ASSERT_GT(QFileInfo(file).size(), 2 * 64 * 1024);
    }
    void TearDown() override
    {
        // The frame goes first, while the database and the hooks it may use still stand.
        m_frame.reset();
        platform::setDesktopServices(nullptr);
        // Runners set by the tests capture local variables by reference. One left installed would
        // refer to variables that ended with its test.
        FloorplanFormUnit::setModalRunner(nullptr);
        ViewsFixture::TearDown();
    }
    // A symbol at (100, 100) with size 40, linked to a door when one is given.
    int64_t symbolAt(int64_t door)
    {
        // An existing plan record is used again, so several symbols can be put on one plan and a
        // test may make the record beforehand.
        int64_t plan = floorplanOf(m_building, QStringLiteral("EG"));
        if (plan == 0)
            plan = newFloorplanRecord(m_building, QStringLiteral("EG"), QString());
        TDoorCoord c;
        c.x = 100;
        c.y = 100;
        c.dim = 40;
        c.doorId = door;
        return newDoorSymbol(plan, c, 3);
    }

    platform::RecordingDesktopServices m_desktop;
    FakeHost m_host;
    int64_t m_building = 0;
    int64_t m_door = 0;
    // Declared last and therefore destroyed first, before the host whose address it was given.
    std::unique_ptr<TFloorPlanFrame> m_frame;
};

// A step that returns its own input marks the end of the range, which is what ends both loops.
// Values off the list still move by 50: 75 goes up to 125 and down to 25. Turning from 45 degrees
// lands on the next quarter, 90, and turning left from 0 wraps to 270. Symbol sizes stop at 30 and
// 200.
TEST(FloorPlanFrameLogic, ZoomRotationAndSizeSteps)
{
    using namespace FloorPlanFrameLogic;
    QList<int> up{12};
    while (zoomIn(up.last()) != up.last())
        up << zoomIn(up.last());
    EXPECT_EQ(up, (QList<int>{12, 25, 50, 100, 150, 200}));
    QList<int> down{200};
    while (zoomOut(down.last()) != down.last())
        down << zoomOut(down.last());
    EXPECT_EQ(down, (QList<int>{200, 150, 100, 50, 25, 12}));
    EXPECT_EQ(zoomIn(75), 125);
    EXPECT_EQ(zoomOut(75), 25);
    EXPECT_EQ(rotateLeft(0), 270);
    EXPECT_EQ(rotateRight(270), 0);
    EXPECT_EQ(rotateRight(45), 90);
    EXPECT_EQ(sizeDown(40), 30);
    EXPECT_EQ(sizeDown(30), 30);
    EXPECT_EQ(sizeUp(200), 200);
}

TEST_F(FloorPlanFrameTest, ShowingTheSamePlanAgainKeepsZoomAndRotation)
{
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    EXPECT_FALSE(m_frame->NoPlanPanel->isVisibleTo(m_frame.get()));
    EXPECT_EQ(m_frame->Image->size(), QSize(400, 300));
    m_frame->zoomOut();
    m_frame->rotateLeft();
    // Holds the address of the loaded view. The same address after the second showPlan proves that
    // the view was kept, where equal sizes alone would not.
    const auto* base = m_frame->visual().views.firstView();
    // Half of 400 by 300 is 200 by 150, and the turn to 270 degrees swaps the sides.
    EXPECT_EQ(m_frame->Image->size(), QSize(150, 200));
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    EXPECT_EQ(m_frame->visual().views.firstView(), base) << "not loaded again";
    EXPECT_EQ(m_frame->visual().current.zoom, 50);
    EXPECT_EQ(m_frame->visual().current.rotation, 270);
    EXPECT_EQ(m_frame->ZoomLabel->text(), QStringLiteral("50%"));
}

// A picture smaller than the window stands centred with a margin; zooming in from there keeps the plan's
// middle in the middle of the window instead of moving by the margin.
TEST_F(FloorPlanFrameTest, ZoomingInFromACentredPictureKeepsItsMiddleInTheMiddle)
{
    m_frame->resize(520, 420);
    m_frame->show();
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    QApplication::processEvents();
    // The case needs a viewport between 400 and 600 pixels: the picture has a margin at 100 % and
    // has to scroll at 150 %. Styles with other frame widths would otherwise test something else
    // unnoticed.
    const int width = m_frame->ScrollBox->viewport()->width();
    ASSERT_GT(width, 400) << "the picture at 100 % must fit across";
    ASSERT_LT(width, 600) << "the picture at 150 % must not";
    EXPECT_GT(m_frame->Image->x(), 0);
    // As the user's clicks come, each after the window has laid out the last step.
    for (int round = 0; round < 2; ++round) {
        // The second round starts from a picture that was zoomed out again, so an offset left by
        // the first round would show.
        m_frame->zoomIn();
        QApplication::processEvents();
        ASSERT_EQ(m_frame->visual().current.zoom, 150);
        // The upright scroll bar comes with the larger picture, after the step: half its width is allowed.
        const int shown = m_frame->ScrollBox->viewport()->width();
        // At 150 % the picture is 450 high in a frame of 420, so an upright bar can appear and
        // narrow the viewport. The middle then moves by half the bar's width, and one pixel is
        // allowed for rounding.
        const int bar = m_frame->ScrollBox->verticalScrollBar()->isVisible()
                            ? m_frame->ScrollBox->verticalScrollBar()->width() / 2 + 1
                            : 1;
        // The scroll value that centres the plan is half of what does not fit: with 500 pixels
        // shown it is (600 - 500) / 2 = 50.
        EXPECT_NEAR(m_frame->ScrollBox->horizontalScrollBar()->value(), (600 - shown) / 2, bar) << round;
        m_frame->zoomOut();
        QApplication::processEvents();
    }
}

TEST_F(FloorPlanFrameTest, AFloorWithALinkAndNoPictureOpensTheLinkUnlessItIsAProgram)
{
    const QString drawing = folder() + QStringLiteral("/OG.pdf");
    morvek::test::writeFile(drawing, "%PDF");
    ASSERT_TRUE(FloorplanFrameUnit::setFloorLinkFile(m_building, QStringLiteral("OG"), drawing));
    // False means that no picture is shown. It is returned although the link was opened, so
    // callers cannot read it as "nothing happened".
    EXPECT_FALSE(m_frame->showPlan(m_building, QStringLiteral("OG"), 0, nullptr));
    EXPECT_TRUE(m_frame->NoPlanPanel->isVisibleTo(m_frame.get()));
    EXPECT_EQ(m_frame->InfoLabel3->text(), FloorPlanFrameLogic::getText(2));
    // The desktop gets the file that was checked, itself; showing the floor again hands over the same.
    const QString opened = QFileInfo(drawing).canonicalFilePath();
    EXPECT_EQ(m_desktop.requests(), QStringList{QStringLiteral("document:") + opened});
    EXPECT_FALSE(m_frame->showPlan(m_building, QStringLiteral("OG"), 0, nullptr));
    EXPECT_EQ(m_desktop.requests(), QStringList(2, QStringLiteral("document:") + opened));

    const QString script = folder() + QStringLiteral("/UG.sh");
    morvek::test::writeFile(script, "#!/bin/sh\n");
    ASSERT_TRUE(FloorplanFrameUnit::setFloorLinkFile(m_building, QStringLiteral("UG"), script));
    EXPECT_FALSE(m_frame->showPlan(m_building, QStringLiteral("UG"), 0, nullptr));
    // The count stays at the two requests for the drawing. The frame names the file in its text
    // instead, which the next check reads from the end of the label.
    EXPECT_EQ(m_desktop.requests().size(), 2) << "a script is never started by looking at a floor";
    EXPECT_TRUE(m_frame->InfoLabel3->text().endsWith(QStringLiteral("UG.sh")));

    // The floor asks the same rule as every opener: a registry file is merged as soon as it is opened.
    const QString registry = folder() + QStringLiteral("/DG.reg");
    morvek::test::writeFile(registry, "REGEDIT4\r\n");
    ASSERT_TRUE(FloorplanFrameUnit::setFloorLinkFile(m_building, QStringLiteral("DG"), registry));
    EXPECT_FALSE(m_frame->showPlan(m_building, QStringLiteral("DG"), 0, nullptr));
    EXPECT_EQ(m_desktop.requests().size(), 2);
    EXPECT_TRUE(m_frame->InfoLabel3->text().endsWith(QStringLiteral("DG.reg")));
}

TEST_F(FloorPlanFrameTest, AddingAPlanStoresItAsJpegAndShowsIt)
{
    const QString picked = folder() + QStringLiteral("/picked.png");
    QImage drawing(200, 100, QImage::Format_RGB32);
    drawing.fill(Qt::gray);
    ASSERT_TRUE(drawing.save(picked, "PNG"));
    // The failed showPlan still matters: it makes "OG" the floor that addPlan stores the picture
    // for.
    EXPECT_FALSE(m_frame->showPlan(m_building, QStringLiteral("OG"), 0, nullptr));
    // The file dialog takes its answer from this queue, so the name has to be there before addPlan
    // opens it.
    m_ui->dialogs.queueFileName(picked);
    m_frame->addPlan();
    const QString stored = floorplanPictureFile(m_building, QStringLiteral("OG"));
    QImageReader reader(stored);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(200, 100));
    EXPECT_FALSE(m_frame->NoPlanPanel->isVisibleTo(m_frame.get()));
    EXPECT_EQ(m_frame->Image->size(), QSize(200, 100));
}

// Another local user swaps the floor plans' folder, or the "Images" folder above it, with a link to a folder of
// theirs as fast as they can while plans are added and shown: whichever moment a swap hits, no picture of theirs
// is overwritten nor anything made there.
TEST_F(FloorPlanFrameTest, APlanFolderSwappedWhileAddingAPlanLeadsNowhereElse)
{
    const QString picked = folder() + QStringLiteral("/picked.png");
    QImage drawing(60, 40, QImage::Format_RGB32);
    drawing.fill(Qt::gray);
    ASSERT_TRUE(drawing.save(picked, "PNG"));
    const QString stored = floorplanPictureFile(m_building, QStringLiteral("EG"));
    const QString plans = QFileInfo(stored).path();
    const QString name = QFileInfo(stored).fileName();
    // The swapped folder is first the one holding the pictures, then its parent. The same test
    // picture therefore lies at two depths in the other folder, directly and below "Floorplan", so
    // that either swap leads to an existing file.
    for (const QString& swapped : {plans, QFileInfo(plans).path()}) {
        QTemporaryDir theirDir;
        const QString theirs = theirDir.path();
        morvek::test::writeFile(theirs + QLatin1Char('/') + name, "their picture");
        morvek::test::writeFile(theirs + QStringLiteral("/Floorplan/") + name, "their picture");
        // Taken after both files are written, so the later comparison covers changed bytes as well
        // as added files.
        const std::string theirsBefore = morvek::test::treeContents(theirs);
        // On the first pass this is the picture from SetUp, on the second the one stored at the
        // end of the first pass. That is why its removal can be asserted.
        ASSERT_TRUE(QFile::remove(stored));
        morvek::test::FolderSwapper swapper;
        ASSERT_TRUE(swapper.begin(swapped, theirs));
        for (int round = 0; round < 15; ++round) {
            // A new frame each round has nothing loaded, so showPlan has to go to the folder again
            // instead of keeping the view it has.
            m_frame = std::make_unique<TFloorPlanFrame>();
            m_frame->setHost(&m_host);
            swapper.start();
            m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr);
            m_ui->dialogs.queueFileName(picked);
            m_frame->addPlan();
            ASSERT_TRUE(swapper.stop()) << round;
        }
        EXPECT_EQ(swapper.finish(), 0);
        EXPECT_EQ(morvek::test::treeContents(theirs), theirsBefore) << swapped.toStdString();
        // Once the swapping stops, a plan is stored in the program's own folder again.
        QFile::remove(stored);
        m_ui->dialogs.queueFileName(picked);
        m_frame->addPlan();
        EXPECT_EQ(QImageReader(stored).size(), QSize(60, 40)) << swapped.toStdString();
        m_ui->dialogs.clear();
    }
}

TEST_F(FloorPlanFrameTest, ADoorlessSymbolIsNotSelectedWhileThePageEdits)
{
    const int64_t doorless = symbolAt(0);
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    m_host.editing = true;
    // The point is the centre of the symbol, so the refusal comes from the editing state and not
    // from a miss.
    m_frame->clickAt(QPoint(100, 100));
    EXPECT_EQ(m_frame->visual().selectedSymbolId, 0);
    m_host.editing = false;
    m_frame->clickAt(QPoint(100, 100));
    EXPECT_EQ(m_frame->visual().selectedSymbolId, doorless);
    // Exactly one over both clicks: the refused click must not have cleared the page's record
    // either.
    EXPECT_EQ(m_host.cleared, 1);
}

TEST_F(FloorPlanFrameTest, TheHintIsBuiltOncePerSymbolAndStaysOverEmptyPicture)
{
    symbolAt(m_door);
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(db().getFirstLink(m_door, SymbolClass), "r", QStringLiteral("Haupteingang"));
    }
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    m_frame->hoverAt(QPoint(100, 100));
    // Still inside the symbol, which is 40 wide around (100, 100), so the hint built by the first
    // move is used again.
    m_frame->hoverAt(QPoint(105, 95));
    EXPECT_EQ(m_frame->hintBuilds(), 1);
    EXPECT_TRUE(m_frame->HintPanel->isVisibleTo(m_frame.get()));
    EXPECT_EQ(m_frame->HintLabels[0]->text(), QStringLiteral("Haupteingang"));
    EXPECT_EQ(m_frame->HintLabels[1]->text(), QString::fromUtf8("Tür 101"));
    m_frame->hoverAt(QPoint(300, 250));
    EXPECT_TRUE(m_frame->HintPanel->isVisibleTo(m_frame.get())) << "empty picture keeps the last hint";
}

// A long room name wraps within the hint; no line is cut.
TEST_F(FloorPlanFrameTest, ALongHintWrapsInsteadOfBeingCut)
{
    symbolAt(m_door);
    const QString room = QStringLiteral("Seminarraum im Erdgeschoss neben dem Haupteingang, gegenüber der Bibliothek");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(db().getFirstLink(m_door, SymbolClass), "r", room);
    }
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    m_frame->hoverAt(QPoint(100, 100));
    QLabel* label = m_frame->HintLabels[0];
    ASSERT_EQ(label->text(), room);
    EXPECT_LE(m_frame->HintPanel->width(), 320);
    EXPECT_TRUE(label->wordWrap());
    // The height the label's font needs for its text at the present width is compared with the
    // height it was given. A label that wraps but keeps the height of one line would fail here.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every wrapped line has its room";
    EXPECT_GE(m_frame->HintPanel->height(), label->geometry().bottom());
}

// In a plan area narrower than the text (the doors page's half at 1280 pixels, in German) the "no plan" lines wrap
// within the area; none is cut.
TEST_F(FloorPlanFrameTest, TheNoPlanTextWrapsWithinANarrowPlanArea)
{
    m_frame->resize(320, 600);
    m_frame->show();
    EXPECT_FALSE(m_frame->showPlan(m_building, QStringLiteral("DG"), 0, nullptr));
    ASSERT_TRUE(m_frame->InfoLabel1->text().startsWith(QString::fromUtf8("Für dieses Stockwerk")))
        << m_frame->InfoLabel1->text().toStdString();
    // The panel is placed inside the scroll area, so a negative left edge would mean that it was
    // centred at its full text width and cut on both sides.
    const QRect panel = m_frame->NoPlanPanel->geometry();
    EXPECT_GE(panel.left(), 0);
    EXPECT_LE(panel.right(), m_frame->ScrollBox->viewport()->width());
    for (QLabel* label : {m_frame->InfoLabel1, m_frame->InfoLabel2}) {
        EXPECT_TRUE(label->wordWrap());
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        EXPECT_LE(label->geometry().right(), panel.width());
    }
    // Wide enough again: one line each.
    m_frame->resize(1200, 600);
    EXPECT_FALSE(m_frame->InfoLabel1->wordWrap());
}

TEST_F(FloorPlanFrameTest, SelectingADoorsSymbolAndEditingIt)
{
    const int64_t symbol = symbolAt(m_door);
    // Handing over the door's id selects its symbol without a click.
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), m_door, nullptr));
    EXPECT_EQ(m_frame->visual().selectedSymbolId, symbol);
    m_frame->openEditor();
    EXPECT_TRUE(m_frame->EdPanel->isVisibleTo(m_frame.get()));
    EXPECT_EQ(m_frame->DoorEd->text(), QString::fromUtf8("Tür 101"));
    // From 40 the first step leads to 30, and the second stays there because 30 is the smallest
    // size.
    m_frame->changeSize(false);
    m_frame->changeSize(false);
    EXPECT_EQ(m_frame->visual().selectedCoord.dim, 30);
    m_frame->turnSymbol(false);
    EXPECT_EQ(m_frame->visual().selectedCoord.rot, 7);
    m_frame->moveHorizontally(true);
    // The blanks around the text are there to be trimmed on saving.
    m_frame->HintEd->setText(QStringLiteral("  Eingang  "));
    m_frame->saveEdit();
    TDoorCoord stored;
    ASSERT_TRUE(readDoorCoord(symbol, stored));
    EXPECT_EQ(stored.dim, 30);
    EXPECT_EQ(stored.rot, 7);
    // One move to the right adds 5 to the 100 the symbol was placed at.
    EXPECT_EQ(stored.x, 105);
    EXPECT_EQ(stored.remark, QStringLiteral("Eingang"));
    EXPECT_EQ(m_frame->newSymbolCoord().dim, 30) << "the next symbol takes the last one's size";

    m_frame->openEditor();
    // Cancelling has to undo the change twice over: the frame's own copy goes back to 30, and the
    // stored symbol was never touched.
    m_frame->changeSize(true);
    m_frame->cancelEdit();
    EXPECT_EQ(m_frame->visual().selectedCoord.dim, 30);
    ASSERT_TRUE(readDoorCoord(symbol, stored));
    EXPECT_EQ(stored.dim, 30);
}

TEST_F(FloorPlanFrameTest, InsertingMakesThePlanRecordAndTheMenuFollowsTheCursor)
{
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    // Showing a picture makes no plan record. The record appears only with the first symbol
    // inserted below.
    EXPECT_EQ(m_frame->visual().planId, 0);
    // The menu remembers the point it was opened at, and insertSymbol, which takes no argument,
    // puts the symbol there.
    m_frame->openPictureMenuAt(QPoint(200, 150), false);
    EXPECT_TRUE(m_frame->InsertSymbol1->isEnabled());
    EXPECT_FALSE(m_frame->EditSymbol1->isEnabled());
    m_frame->insertSymbol();
    ASSERT_NE(m_frame->visual().planId, 0);
    EXPECT_EQ(floorplanOf(m_building, QStringLiteral("EG")), m_frame->visual().planId);
    const int64_t symbol = m_frame->visual().selectedSymbolId;
    TDoorCoord stored;
    ASSERT_TRUE(readDoorCoord(symbol, stored));
    EXPECT_EQ(QPoint(stored.x, stored.y), QPoint(200, 150));
    EXPECT_EQ(stored.dim, 40);
    EXPECT_EQ(stored.rot, 2);
    // Cancelling closes the editor but keeps the symbol, which was stored when it was inserted.
    // The menu opened next at the same point therefore offers deleting and no second insertion.
    m_frame->cancelEdit();
    m_frame->openPictureMenuAt(QPoint(200, 150), false);
    EXPECT_FALSE(m_frame->InsertSymbol1->isEnabled());
    EXPECT_TRUE(m_frame->DeleteSymbol1->isEnabled());
    // Deleting asks first; Yes deactivates the symbol.
    m_ui->dialogs.queueAnswer(platform::drYes);
    m_frame->deleteSymbol();
    // The record stays in the database as inactive, and the lookup by position no longer finds it.
    EXPECT_FALSE(db().isActive(symbol));
    EXPECT_EQ(findDoorSymbolAt(m_frame->visual().planId, QPoint(200, 150)), 0);
}

TEST_F(FloorPlanFrameTest, EditingSymbolsNeedsTheRightToEditDoors)
{
    const int64_t symbol = symbolAt(m_door);
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), m_door, nullptr));
    m_frame->openEditor();
    m_frame->changeSize(true);
    // The right is taken away while the editor is open with an unsaved change, so saving has to
    // check it anew and cannot rely on the check made on opening.
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
    m_frame->saveEdit();
    TDoorCoord stored;
    ASSERT_TRUE(readDoorCoord(symbol, stored));
    EXPECT_EQ(stored.dim, 40) << "not saved";
    m_frame->openPictureMenuAt(QPoint(300, 250), false);
    // Counted before the attempt, so the comparison holds whatever symbols the plan already has.
    const int symbols = db().countLinks(m_frame->visual().planId, SymbolClass);
    m_frame->insertSymbol();
    EXPECT_EQ(db().countLinks(m_frame->visual().planId, SymbolClass), symbols);
    bool asked = false;
    // The runner accepts at once. If the right check let the properties window open, the flag
    // would show it.
    FloorplanFormUnit::setModalRunner([&](QDialog*) {
        asked = true;
        return int(QDialog::Accepted);
    });
    m_frame->openPictureMenuAt(QPoint(300, 250), false);
    m_frame->editProperties();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(m_ui->dialogs.shown().isEmpty()) << "the right check says why";
}

TEST_F(FloorPlanFrameTest, FullScreenHostsTheFrameAndPutsAHiddenOneBack)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    // The frame is owned by the page and deliberately hidden, as in a page that shows its list.
    // Full screen has to show it and later restore exactly this state.
    auto* frame = new TFloorPlanFrame(&page);
    layout->addWidget(frame);
    frame->setVisible(false);
    bool hosted = false;
    FloorplanFormUnit::setModalRunner([&](QDialog* window) {
        // Evaluated while the window is running, since parent, visibility and buttons have all
        // been put back by the time showFullScreen returns.
        hosted = frame->parentWidget() == window && frame->isVisibleTo(window) &&
                 frame->TopPanel2->isVisibleTo(frame) && !frame->FullScreenBtn->isEnabled();
        return int(QDialog::Accepted);
    });
    FloorplanFormUnit::showFullScreen(frame);
    EXPECT_TRUE(hosted);
    EXPECT_EQ(frame->parentWidget(), &page);
    EXPECT_FALSE(frame->isVisibleTo(&page));
    EXPECT_FALSE(frame->TopPanel2->isVisibleTo(frame));
    EXPECT_TRUE(frame->FullScreenBtn->isEnabled());
    // A frame put back at the end of the layout instead of its old place would get another index.
    EXPECT_EQ(layout->indexOf(frame), 0);
}

// The mouse moved over a widget without a button held, as the window system reports it.
void hover(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// A hint of a door with a remark, its name and its cylinder, first shown in the full-screen window (the program's
// font, a wide plan) and then, the frame back in a narrow page of a larger font, over the same symbol: every line has
// the room its font needs, none stands over another, and the hint stands inside the plan area's visible part.
TEST_F(FloorPlanFrameTest, AfterTheFullScreenPlanAHintFitsItsFontAndTheNarrowPlanArea)
{
    const int64_t cylinder = add(RecordClass::Cylinder, "Z 4711");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().link(m_door, cylinder, DoorClass, RecordClass::Cylinder);
    }
    symbolAt(m_door);
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(db().getFirstLink(m_door, SymbolClass), "r",
                       QStringLiteral("Haupteingang Nord, Zugang zur Bibliothek und zum Lesesaal"));
    }
    QWidget page;
    // Five points more than the program's font. A hint that keeps the line heights measured in the
    // full-screen window would be too low once the frame is back in this page.
    QFont larger = QApplication::font();
    larger.setPointSize(larger.pointSize() + 5);
    page.setFont(larger);
    auto* layout = new QVBoxLayout(&page);
    auto* frame = new TFloorPlanFrame(&page);
    layout->addWidget(frame);
    page.resize(300, 500);
    page.show();
    ASSERT_TRUE(frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    bool shownFullScreen = false;
    FloorplanFormUnit::setModalRunner([&](QDialog* window) {
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
        // Builds the hint in the wide window first. The later move over the same symbol then meets
        // a hint that already exists and has to be laid out again for the page.
        hover(frame->Image, QPoint(100, 100));
        shownFullScreen = frame->HintPanel->isVisibleTo(frame->Image);
        window->hide();
        return int(QDialog::Accepted);
    });
    FloorplanFormUnit::showFullScreen(frame);
    ASSERT_TRUE(shownFullScreen);
    QApplication::processEvents();
    hover(frame->Image, QPoint(100, 100));
    ASSERT_TRUE(frame->HintPanel->isVisibleTo(frame->Image));
    QApplication::processEvents();
    // Starting at -1 lets the first line begin at 0, while each further line has to begin below
    // the bottom of the one before it.
    int lines = 0, lastBottom = -1;
    for (QLabel* label : frame->HintLabels) {
        if (!label->isVisibleTo(frame->HintPanel))
            continue;
        ++lines;
        // Wrapping lines are measured at the width they have, single lines by their size hint.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << label->text().toStdString();
        EXPECT_GT(label->geometry().top(), lastBottom) << label->text().toStdString();
        lastBottom = label->geometry().bottom();
        EXPECT_LE(label->geometry().right(), frame->HintPanel->width()) << label->text().toStdString();
    }
    // The remark, the door's name and the cylinder. Labels without content are hidden and were
    // skipped by the loop.
    EXPECT_EQ(lines, 3);
    EXPECT_LE(lastBottom, frame->HintPanel->height());
    QWidget* viewport = frame->ScrollBox->viewport();
    // Mapped into the viewport, because the hint lies on the picture, which may be scrolled. The
    // right edge of a QRect is left + width - 1, hence the limit of one less than the viewport's
    // width.
    const QRect shown(frame->HintPanel->mapTo(viewport, QPoint(0, 0)), frame->HintPanel->size());
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), viewport->width() - 1) << "cut at the plan area's right edge";
}

// "Grundriss Eigenschaften ..." on a picture that has no plan record yet (no symbol placed, or the picture added
// again after its removal), chosen from the picture's menu: the properties start from the defaults; cancelled,
// nothing is made; confirmed, the plan record is made with them and the frame shows that plan.
TEST_F(FloorPlanFrameTest, PropertiesOfAPictureWithoutAPlanRecordMakeTheRecordWhenConfirmed)
{
    m_frame->show();
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    ASSERT_EQ(m_frame->visual().planId, 0);
    // Opening the menu holds up the sendEvent call until the menu closes, so the choice has to
    // come from a timer started before it. The timer looks every 10 ms for the open menu, clicks
    // the item in it, and only then does the call return.
    const auto chooseProperties = [this] {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            timer->stop();
            // Deleted later and not at once, as the timer is still delivering the signal this code
            // runs in.
            timer->deleteLater();
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String("Properties1")) {
                    EXPECT_TRUE(a->isEnabled());
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
            // Without the item the menu would stay open and the test would hang, so it is closed
            // before the failure is noted.
            menu->close();
            ADD_FAILURE() << "no properties item";
        });
        timer->start();
        const QPoint at(300, 250);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_frame->Image->mapToGlobal(at));
        QApplication::sendEvent(m_frame->Image, &event);
    };
    int asked = 0;
    FloorplanFormUnit::setModalRunner([&](QDialog* dialog) {
        ++asked;
        auto* props = dynamic_cast<TFloorplanPropsForm*>(dialog);
        EXPECT_NE(props, nullptr);
        // EXPECT does not leave the runner, so a window of another type is turned away before it
        // is used.
        if (!props)
            return int(QDialog::Rejected);
        EXPECT_EQ(props->ZoomCombo->currentIndex(), 0);
        EXPECT_FALSE(props->GrauCheck->isChecked());
        EXPECT_EQ(props->colour1(), DefaultNormalColour);
        EXPECT_EQ(props->colour2(), DefaultSelectedColour);
        return int(QDialog::Rejected);
    });
    chooseProperties();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(floorplanOf(m_building, QStringLiteral("EG")), 0) << "cancelled, nothing made";

    FloorplanFormUnit::setModalRunner([&](QDialog* dialog) {
        ++asked;
        auto* props = dynamic_cast<TFloorplanPropsForm*>(dialog);
        // Index 1 in the list is what gets stored as zoom 1, checked further down.
        props->ZoomCombo->setCurrentIndex(1);
        props->GrauCheck->setChecked(true);
        return int(QDialog::Accepted);
    });
    chooseProperties();
    EXPECT_EQ(asked, 2);
    const int64_t plan = floorplanOf(m_building, QStringLiteral("EG"));
    ASSERT_NE(plan, 0);
    EXPECT_EQ(m_frame->visual().planId, plan);
    TFloorplanPropsRec stored;
    ASSERT_TRUE(readFloorplanProps(plan, stored));
    EXPECT_EQ(stored.zoom, 1);
    EXPECT_TRUE(stored.gray);
    // The stored record alone is not enough: the frame showing the plan has to take over the new
    // properties as well.
    EXPECT_TRUE(m_frame->visual().props.gray);
}

// The doors page shows the views' frame in place of its list: "Grundriss" opens the door's plan with its
// symbol selected, the keys reach the frame, F8 takes it full screen on the door's building and back into
// the page, and its close button gives the list back.
TEST_F(FloorPlanFrameTest, TheDoorsPageShowsThePlanOfItsDoorInTheViewsFrame)
{
    // Stored before the page is made, so the door has its symbol when the page first shows it.
    const int64_t symbol = symbolAt(m_door);
    DoorsPageOfDoor shown(m_door);
    TFrameDoors2& page = shown.page();
    auto* frame = dynamic_cast<TFloorPlanFrame*>(page.FloorPlanFrame);
    ASSERT_NE(frame, nullptr);
    auto* splitter = qobject_cast<QSplitter*>(frame->parentWidget());
    ASSERT_NE(splitter, nullptr);
    // The place in the splitter is kept so that the return from full screen can be compared with
    // it.
    const int place = splitter->indexOf(frame);

    page.FloorPlanBtn->click();
    ASSERT_TRUE(page.floorPlanShown());
    EXPECT_FALSE(page.ListingFrame->isVisible());
    EXPECT_EQ(frame->buildingId(), m_building);
    EXPECT_EQ(frame->floor(), QStringLiteral("EG"));
    EXPECT_TRUE(frame->Image->isVisibleTo(frame));
    EXPECT_EQ(frame->visual().selectedSymbolId, symbol);
    // Pictures to look at, when asked for.
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            page.resize(size);
            QApplication::processEvents();
            page.grab().save(shots + QStringLiteral("/Doors-floorplan-%1.png").arg(size.width()));
        }
    const int zoom = frame->visual().current.zoom;
    QTest::keyClick(frame, Qt::Key_Minus);
    EXPECT_LT(frame->visual().current.zoom, zoom) << "the frame takes the zoom keys";

    // -1 is no building's id, so it tells a runner that never ran, or ran without the frame in its
    // window, from the right result.
    int64_t hostedBuilding = -1;
    FloorplanFormUnit::setModalRunner([&](QDialog* window) {
        hostedBuilding = frame->parentWidget() == window ? frame->buildingId() : -1;
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(page.handleKey(Qt::Key_F8, Qt::NoModifier), 0);
    // Gives the event loop time to run, so that a full screen opened from a queued event has come
    // and gone before the checks.
    QTest::qWait(20);
    EXPECT_EQ(hostedBuilding, m_building);
    EXPECT_EQ(frame->parentWidget(), splitter);
    EXPECT_EQ(splitter->indexOf(frame), place);
    EXPECT_TRUE(page.floorPlanShown());

    frame->CloseBtn->click();
    EXPECT_FALSE(page.floorPlanShown());
    EXPECT_TRUE(page.ListingFrame->isVisible());
}

// The doors page's "Grundriss" button marks a plan of the door's floor and a second time the door's symbol on it:
// each change made in the plan shows on the button at once, not only when the door is chosen again.
TEST_F(FloorPlanFrameTest, TheFloorPlanButtonsMarksFollowTheChangesInThePlan)
{
    DoorsPageOfDoor shown(m_door);
    TFrameDoors2& page = shown.page();
    auto* frame = dynamic_cast<TFloorPlanFrame*>(page.FloorPlanFrame);
    ASSERT_NE(frame, nullptr);
    const QString caption = UnitMorvek100::getText(96);
    // At the start the floor has a picture and the door no symbol, hence one mark.
    ASSERT_EQ(page.FloorPlanBtn->text(), caption + QString::fromUtf8(" •"));
    page.FloorPlanBtn->click();
    ASSERT_TRUE(page.floorPlanShown());

    const QPoint spot(60, 60);
    const QString picked = folder() + QStringLiteral("/picked.png");
    QImage drawing(200, 100, QImage::Format_RGB32);
    drawing.fill(Qt::gray);
    ASSERT_TRUE(drawing.save(picked, "PNG"));
    struct Step
    {
        const char* change;
        std::function<void()> make;
        const char* marks;
    };
    // The steps build on one another and must keep this order: two marks with the symbol, one
    // after its deletion, none once the plan is removed, and one again with the new picture. The
    // symbol does not come back with it.
    const Step steps[] = {
        {"a symbol of the door saved",
         [&] {
             frame->openPictureMenuAt(spot, false);
             frame->InsertSymbol1->trigger();
             // Has to exist before the click, because the selection window runs until it is
             // answered. Row 0 is the heading, so row 1 is the first door.
             morvek::test::AnswerObjectSel answer([](TObjectSelWin& window) {
                 window.Grid->setRow(1);
                 window.GridClick();
                 window.OkBtn->click();
             });
             QTest::mouseClick(frame->SelectDoorBtn, Qt::LeftButton);
             EXPECT_EQ(answer.shown(), 1);
             QTest::mouseClick(frame->EdSaveBtn, Qt::LeftButton);
         },
         " ••"},
        {"the symbol deleted",
         [&] {
             frame->openPictureMenuAt(spot, false);
             // The question is asked while the menu item is being triggered, so its answer is
             // queued beforehand.
             m_ui->dialogs.queueAnswer(platform::drYes);
             frame->DeleteSymbol1->trigger();
         },
         " •"},
        {"the plan removed",
         [&] {
             m_ui->dialogs.queueAnswer(platform::drYes);
             frame->DelPlan1->trigger();
         },
         ""},
        {"a plan added",
         [&] {
             m_ui->dialogs.queueFileName(picked);
             frame->AddPlan1->trigger();
         },
         " •"},
    };
    for (const Step& step : steps) {
        step.make();
        EXPECT_EQ(page.FloorPlanBtn->text(), caption + QString::fromUtf8(step.marks)) << step.change;
    }
}

// F8 before the doors page was ever shown (from the keys page, say): the page's plan frame goes full screen and
// back, and when the page then shows, its list and editor stand in their usual places, none collapsed.
TEST_F(FloorPlanFrameTest, AFullScreenPlanBeforeTheDoorsPageWasShownLeavesItsLayoutWhole)
{
    ViewsUnit::TViewServices views;
    shell::setViewServices(&views);
    TFrameDoors2 page;
    page.initPage();
    page.refreshPage();
    auto* frame = dynamic_cast<TFloorPlanFrame*>(page.FloorPlanFrame);
    ASSERT_NE(frame, nullptr);
    auto* splitter = qobject_cast<QSplitter*>(frame->parentWidget());
    ASSERT_NE(splitter, nullptr);
    FloorplanFormUnit::setModalRunner([](QDialog*) { return int(QDialog::Accepted); });
    // The page has had no size or layout pass yet, so the splitter has no real sizes that could be
    // restored afterwards.
    FloorplanFormUnit::showFullScreen(frame);
    EXPECT_EQ(frame->parentWidget(), splitter);
    EXPECT_FALSE(page.floorPlanShown());
    page.resize(1280, 800);
    page.show();
    QApplication::processEvents();
    const QList<int> sizes = splitter->sizes();
    for (int i = 0; i < splitter->count(); ++i) {
        // The plan frame is hidden at this point and may have no width. The parts around it have
        // to share the space.
        if (splitter->widget(i) != frame) {
            EXPECT_GT(sizes.value(i), 200) << "splitter part " << i;
        }
    }
    EXPECT_GT(page.ListingFrame->width(), 200);
    // The hook is cleared while the services still exist. The page, declared after them, is
    // destroyed before them.
    shell::setViewServices(nullptr);
}

TEST_F(FloorPlanFrameTest, ResetInThePropertiesSavesNothing)
{
    const int64_t plan = newFloorplanRecord(m_building, QStringLiteral("EG"), QString());
    // Both colours differ from the ones the reset button sets, so a reset that reached the
    // database would show in the comparison.
    TFloorplanPropsRec props{1, false, 0x112233, 0x445566};
    ASSERT_TRUE(saveFloorplanProps(plan, props));
    FloorplanFormUnit::setModalRunner([](QDialog* dialog) {
        auto* form = dynamic_cast<TFloorplanPropsForm*>(dialog);
        EXPECT_EQ(form->ZoomCombo->currentIndex(), 1);
        // The button changes only what the window holds. Leaving through ESCBtn drops it, and the
        // stored colour is still 0x112233 afterwards.
        form->ColorResetBtn->click();
        EXPECT_EQ(form->colour1(), 57599u);
        EXPECT_EQ(form->colour2(), 0xFFE600u);
        form->ESCBtn->click();
        // The clicked button has set the window's result. Returning it lets the caller take the
        // same path as after a real run.
        return dialog->result();
    });
    EXPECT_FALSE(FloorplanPropsFormUnit::editFloorplanProps(plan));
    TFloorplanPropsRec stored;
    ASSERT_TRUE(readFloorplanProps(plan, stored));
    EXPECT_EQ(stored.color1, 0x112233u);

    // The counterpart: the same reset followed by saving does reach the record, together with the
    // newly chosen zoom.
    FloorplanFormUnit::setModalRunner([](QDialog* dialog) {
        auto* form = dynamic_cast<TFloorplanPropsForm*>(dialog);
        form->ColorResetBtn->click();
        form->ZoomCombo->setCurrentIndex(2);
        form->SaveBtn->click();
        return dialog->result();
    });
    EXPECT_TRUE(FloorplanPropsFormUnit::editFloorplanProps(plan));
    ASSERT_TRUE(readFloorplanProps(plan, stored));
    EXPECT_EQ(stored.color1, 57599u);
    EXPECT_EQ(stored.zoom, 2);
}

TEST_F(FloorPlanFrameTest, TheDoorPickerListsTheFloorsDoorsByName)
{
    const int64_t other = add(DoorClass, "Archiv");
    // On another floor of the same building, so it must be missing from the list. A picker going
    // by the building alone would show it first.
    const int64_t upstairs = add(DoorClass, "Abstellraum");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(other, "flr", QStringLiteral("EG"));
        // Only this door gets a room number. The other one shows that an empty room still gives a
        // row.
        db().setValueW(other, "romn", QStringLiteral("007"));
        db().link(other, m_building, DoorClass, BuildingClass);
        db().setValueW(upstairs, "flr", QStringLiteral("OG"));
        db().link(upstairs, m_building, DoorClass, BuildingClass);
    }
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    m_frame->openPictureMenuAt(QPoint(50, 50), false);
    // The picker belongs to the symbol editor, so a symbol is inserted first to have one that a
    // door can be given to.
    m_frame->insertSymbol();
    QStringList shown;
    morvek::test::AnswerObjectSel answer([&](TObjectSelWin& window) {
        for (int row = 0; row < window.Grid->rowCount(); ++row)
            shown << window.Grid->cell(0, row) + QLatin1Char('|') + window.Grid->cell(1, row);
        window.Grid->setRow(1);
        window.GridClick();
        window.OkBtn->click();
    });
    m_frame->chooseDoor();
    // Without this a picker that never opened would only show up as an empty list below.
    ASSERT_EQ(answer.shown(), 1);
    // The door's display name and its room, under the door caption and "Raum".
    EXPECT_EQ(shown, QStringList({QLatin1Char(' ') + UnitMorvek100::getDoorCaption().text + QStringLiteral("| ") +
                                      UnitMorvek100::getText(87),
                                  QStringLiteral(" Archiv| 007"), QString::fromUtf8(" Tür 101| ")}));
    // Row 1 was chosen, which is "Archiv": it sorts before "Tür 101" although it was added later.
    EXPECT_EQ(m_frame->visual().selectedCoord.doorId, other);
    EXPECT_EQ(m_frame->DoorEd->text(), QStringLiteral("Archiv"));
}

TEST_F(FloorPlanFrameTest, MinimisingTheFullScreenWindowKeepsItOpen)
{
    TFloorplanForm* form = FloorplanFormUnit::floorplanForm();
    form->show();
    form->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    // Only the minimised bit is tested, so the window may come back in whatever other state it
    // has.
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    form->hide();
    delete form;
}

TEST_F(FloorPlanFrameTest, ShowingTheFloorOfADoorWithoutSymbol)
{
    bool shown = false;
    FloorplanFormUnit::setModalRunner([&](QDialog*) {
        shown = true;
        return int(QDialog::Accepted);
    });
    // With false a door without a symbol opens nothing. With true its floor is shown all the same,
    // with no symbol selected.
    EXPECT_FALSE(FloorplanFormUnit::showFloorPlanOfRecord(m_door, false));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(FloorplanFormUnit::showFloorPlanOfRecord(m_door, true));
    EXPECT_TRUE(shown);
    EXPECT_EQ(FloorplanFormUnit::ownFrame()->visual().selectedSymbolId, 0);
    // The frame goes first, which is right whether or not the window is its parent: Qt takes a
    // deleted child out of its parent, while a deleted parent would take the frame with it.
    delete FloorplanFormUnit::ownFrame();
    delete FloorplanFormUnit::floorplanForm();
}

} // namespace

namespace {

// Lays the frame into a shown window for a scope and takes it back, so the fixture still owns it.
class ShownFrame
{
public:
    ShownFrame(TFloorPlanFrame* frame, QSize size) : m_frame(frame)
    {
        auto* layout = new QVBoxLayout(&m_window);
        // Adding the frame to the layout makes the window its parent.
        layout->addWidget(frame);
        m_window.resize(size);
        m_window.show();
    }
    // Runs before the window member is destroyed. Otherwise the window would delete its child, and
    // the fixture's unique_ptr would delete it a second time.
    ~ShownFrame() { m_frame->setParent(nullptr); }
    QWidget* window() { return &m_window; }

private:
    QWidget m_window;
    TFloorPlanFrame* m_frame;
};

// A drawn plan: walls of the given width on paper at the spacing, with room names when asked for.
QImage wallsOnPaper(QSize size, QSize spacing, int wall, bool names)
{
    QImage plan(size, QImage::Format_RGB32);
    plan.fill(QColor(250, 248, 240));
    QPainter walls(&plan);
    walls.setPen(QPen(Qt::black, wall));
    // The first line stands 10 pixels in: a spacing of 120 gives lines at 10, 130, 250 and so on.
    for (int x = 10; x < size.width(); x += spacing.width())
        walls.drawLine(x, 0, x, size.height());
    for (int y = 10; y < size.height(); y += spacing.height())
        walls.drawLine(0, y, size.width(), y);
    walls.setFont(QFont(QStringLiteral("DejaVu Sans"), spacing.height() / 8));
    // Without names the condition fails at once and nothing is written. With a spacing of 120 by
    // 90 the first name stands at (30, 45) as "R 0.0" and the next one across at (150, 45) as "R
    // 1.0".
    for (int x = spacing.width() / 4; names && x < size.width(); x += spacing.width())
        for (int y = spacing.height() / 2; y < size.height(); y += spacing.height())
            walls.drawText(x, y, QStringLiteral("R %1.%2").arg(x / spacing.width()).arg(y / spacing.height()));
    // The painter has to let go of the image before the image is returned.
    walls.end();
    return plan;
}

// Saves a picture at each step it is shown: what a window painting a picture meanwhile does.
class SavingPanel : public morvek::test::CancelAtPanel
{
public:
    explicit SavingPanel(QString file) : m_file(std::move(file)) {}
    void setProgress(int position, int maximum) override
    {
        // The base class keeps the counts and the cancelling that the tests read, so it is called
        // first.
        CancelAtPanel::setProgress(position, maximum);
        QImage small(4, 4, QImage::Format_RGB32);
        small.fill(Qt::red);
        // Only successful writes are counted, so a count above zero proves that a picture could be
        // written in the middle of the reading.
        saved = saved + (small.save(m_file) ? 1 : 0);
    }
    int saved = 0;

private:
    QString m_file;
};

// Installs a wait panel for a scope without owning it. At the end the hook is emptied, not set
// back to an earlier panel, so two of these must not be nested.
class InstalledPanel
{
public:
    explicit InstalledPanel(platform::WaitPanel* panel) { platform::setWaitPanel(panel); }
    ~InstalledPanel() { platform::setWaitPanel(nullptr); }
};

TEST_F(FloorPlanFrameTest, ReadingAPlanShowsProgressWithTextAndCanBeCancelled)
{
    storeNoisyPlan();
    ShownFrame shown(m_frame.get(), QSize(800, 600));
    QWidget* window = shown.window();
    // Cancels the first time it is asked.
    morvek::test::CancelAtPanel cancelling(1);
    InstalledPanel installed(&cancelling);
    EXPECT_FALSE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, window));
    EXPECT_EQ(cancelling.shown, 1);
    EXPECT_FALSE(cancelling.shownText.trimmed().isEmpty()) << "never a box without text";
    EXPECT_TRUE(cancelling.offeredCancel);
    EXPECT_EQ(cancelling.hidden, 1);
    EXPECT_GT(cancelling.lastMaximum, 0);
    // A cancelled reading leaves no half-read view behind, and the frame falls back to its text as
    // on a floor without a plan.
    EXPECT_EQ(m_frame->visual().views.firstView(), nullptr);
    EXPECT_TRUE(m_frame->NoPlanPanel->isVisibleTo(m_frame.get()));
    EXPECT_FALSE(m_frame->InfoLabel1->text().isEmpty());

    // Shown again, the floor is read anew and shows; zooming and turning need no wait panel.
    // Pictures read and written while the windows paint during the reading: none waits for the plan's reader.
    SavingPanel watching(folder() + QStringLiteral("/painted.png"));
    // Replaces the cancelling panel directly. The guard above empties the hook at the end of the
    // scope, whichever panel stands in it.
    platform::setWaitPanel(&watching);
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, window));
    EXPECT_EQ(watching.shown, 1);
    EXPECT_GT(watching.saved, 0);
    EXPECT_EQ(m_frame->Image->size(), QSize(400, 300));
    m_frame->zoomIn();
    m_frame->rotateRight();
    m_frame->zoomOut();
    // Still the one showing from the reading: zooming and turning work on the view already loaded.
    EXPECT_EQ(watching.shown, 1);
}

// Every file below a folder with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included, so a temporary file with a leading dot left by a cancelled
    // conversion would be found as well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.insert(file, morvek::test::readFile(file));
    }
    return files;
}

TEST_F(FloorPlanFrameTest, ConvertingAChosenPictureShowsProgressAndCancelLeavesThePlanAsItWas)
{
    const QString picked = folder() + QStringLiteral("/picked.png");
    ASSERT_TRUE(wallsOnPaper(QSize(1500, 1000), QSize(120, 90), 4, true).save(picked, "PNG"));
    int total = 0;
    {
        // A trial run that is never cancelled counts how often a full conversion asks. The block
        // ends the guard, so later steps do not report to this panel.
        morvek::test::CancelAtPanel counting;
        InstalledPanel installed(&counting);
        platform::ProgressSteps steps(0);
        ASSERT_FALSE(PictureHelpersUnit::pictureToJpegFile(picked, &steps).isEmpty());
        total = counting.asked;
    }
    ShownFrame shown(m_frame.get(), QSize(800, 600));
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, shown.window()));
    // Taken after the plan was first shown, so that files made by showing it are not mistaken for
    // traces of the cancelled conversion.
    const auto before = filesBelow(folder());
    const qsizetype messages = m_ui->dialogs.shown().size();
    // Cancelled while the picture is read, and while its JPEG is written.
    for (int ask : {1, total - 3}) {
        morvek::test::CancelAtPanel cancelling(ask);
        InstalledPanel installed(&cancelling);
        m_ui->dialogs.queueFileName(picked);
        m_frame->addPlan();
        EXPECT_EQ(cancelling.shown, 1) << ask;
        EXPECT_FALSE(cancelling.shownText.trimmed().isEmpty()) << "never a box without text";
        EXPECT_TRUE(cancelling.offeredCancel);
        EXPECT_GT(cancelling.lastMaximum, 0) << "a bar";
        EXPECT_EQ(cancelling.hidden, 1);
        EXPECT_EQ(m_ui->dialogs.shown().size(), messages) << "Cancel is no failure to report";
        // Compared inside EXPECT_TRUE, so a difference does not print the bytes of all the files.
        EXPECT_TRUE(filesBelow(folder()) == before) << ask;
        EXPECT_TRUE(m_frame->Image->isVisible()) << "the old plan stays shown";
        EXPECT_EQ(m_frame->Image->size(), QSize(400, 300));
    }
    // Finished, the plan is the JPEG the conversion wrote while it went in one go.
    morvek::test::CancelAtPanel watching;
    InstalledPanel installed(&watching);
    m_ui->dialogs.queueFileName(picked);
    m_frame->addPlan();
    // Each long action shows the panel once, so two showings mean that the stored file was really
    // read back and not taken from memory.
    EXPECT_EQ(watching.shown, 2) << "converting, then reading the new plan";
    EXPECT_GT(watching.lastPosition, 0);
    EXPECT_TRUE(morvek::test::readFile(floorplanPictureFile(m_building, QStringLiteral("EG"))) ==
                morvek::test::jpegAsConvertedInOneGo(picked));
    EXPECT_EQ(m_frame->Image->size(), QSize(1500, 1000));
}

// Remembers at each step of a long action whether the frame's no-plan text stands behind the wait panel.
class NoPlanWatchingPanel : public morvek::test::CancelAtPanel
{
public:
    explicit NoPlanWatchingPanel(const TFloorPlanFrame* frame) : m_frame(frame) {}
    void setProgress(int position, int maximum) override
    {
        CancelAtPanel::setProgress(position, maximum);
        // Once seen it stays set, so a text that stands there for a single step is enough to fail
        // the test.
        noPlanTextSeen = noPlanTextSeen || m_frame->NoPlanPanel->isVisible();
        ++steps;
    }
    bool noPlanTextSeen = false;
    int steps = 0;

private:
    const TFloorPlanFrame* m_frame;
};

TEST_F(FloorPlanFrameTest, NoNoPlanTextStandsBehindTheWaitPanelWhileAPlanIsRead)
{
    storeNoisyPlan();
    ShownFrame shown(m_frame.get(), QSize(800, 600));
    ASSERT_TRUE(m_frame->NoPlanPanel->isVisible()) << "a new frame asks for a building";
    NoPlanWatchingPanel watching(m_frame.get());
    InstalledPanel installed(&watching);
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, shown.window()));
    // Without any step the panel would have watched nothing, and the check after it would pass
    // without meaning.
    ASSERT_GT(watching.steps, 0);
    EXPECT_FALSE(watching.noPlanTextSeen);
}

TEST_F(FloorPlanFrameTest, WithoutAPictureNeitherTheLastZoomNorItsScrollBarsStay)
{
    const QString file = floorplanPictureFile(m_building, QStringLiteral("EG"));
    // At 50 % this plan is 1000 by 700, still larger than the 700 by 500 window, so the scroll
    // bars are needed at both zooms used here.
    ASSERT_TRUE(wallsOnPaper(QSize(2000, 1400), QSize(120, 90), 4, false).save(file, "JPG", 95));
    const int64_t plan = newFloorplanRecord(m_building, QStringLiteral("EG"), QString());
    // The stored zoom is a position in the list of choices, not a percentage: 1 stands for 50 %.
    ASSERT_TRUE(saveFloorplanProps(plan, TFloorplanPropsRec{1, false, 57599, 0xFFE600}));
    ShownFrame shown(m_frame.get(), QSize(700, 500));
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    EXPECT_EQ(m_frame->ZoomLabel->text(), QStringLiteral("50%")) << "the plan's own zoom from the start";
    m_frame->zoomIn();
    QApplication::processEvents();
    EXPECT_EQ(m_frame->ZoomLabel->text(), QStringLiteral("100%"));
    ASSERT_TRUE(m_frame->ScrollBox->horizontalScrollBar()->isVisible());

    EXPECT_FALSE(m_frame->showPlan(m_building, QStringLiteral("DG"), 0, nullptr));
    QApplication::processEvents();
    EXPECT_TRUE(m_frame->NoPlanPanel->isVisible());
    // With no picture there is no zoom or rotation to name, so both labels are empty instead of
    // keeping the last values.
    EXPECT_EQ(m_frame->ZoomLabel->text(), QString());
    EXPECT_EQ(m_frame->RotationLabel->text(), QString());
    EXPECT_FALSE(m_frame->ScrollBox->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(m_frame->ScrollBox->verticalScrollBar()->isVisible());

    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    QApplication::processEvents();
    // Another floor was shown in between, so the plan starts from its stored zoom again and not
    // from the 100 % it was left at.
    EXPECT_EQ(m_frame->ZoomLabel->text(), QStringLiteral("50%"));
    EXPECT_TRUE(m_frame->ScrollBox->horizontalScrollBar()->isVisible());
}

TEST_F(FloorPlanFrameTest, ThePictureShowsTheWholeViewsPixelsWhereverItIsScrolled)
{
    // A plan larger than the window, with walls, and a symbol of the door.
    const QImage plan = wallsOnPaper(QSize(1300, 900), QSize(120, 90), 4, false);
    ASSERT_TRUE(plan.save(floorplanPictureFile(m_building, QStringLiteral("EG")), "JPG", 95));
    const int64_t symbol = symbolAt(m_door);
    ShownFrame shown(m_frame.get(), QSize(700, 500));
    ASSERT_TRUE(m_frame->showPlan(m_building, QStringLiteral("EG"), 0, nullptr));
    QScrollArea* box = m_frame->ScrollBox;
    for (int step : {1, 2, 3, 4}) {
        // Two steps in, a quarter turn, then one step out. Starting from 100 % that makes 150 %,
        // 200 %, 200 % turned and 150 % turned.
        step == 3 ? m_frame->rotateRight() : step == 4 ? m_frame->zoomOut() : m_frame->zoomIn();
        // Unequal fractions put the visible part off the middle, where a swapped axis or a wrong
        // offset would show.
        box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum() / 3);
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
        // The visible part in the picture's own coordinates, so the same rectangle can be cut from
        // the whole rendered view.
        const QRect seen = m_frame->Image->visibleRegion().boundingRect();
        ASSERT_FALSE(seen.isEmpty());
        const QImage shown = m_frame->Image->grab(seen).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = m_frame->visual().render()->bitmap.copy(seen).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size());
        double sum = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                sum += std::abs(qGray(shown.pixel(x, y)) - qGray(whole.pixel(x, y)));
        // The mean difference in grey over all the pixels, on a scale of 0 to 255. Rounding in the
        // drawing is let through, while walls moved to another place would exceed it.
        EXPECT_LT(sum / (shown.width() * shown.height()), 2.0) << "step " << step;
        // The symbol under the mouse is the same as on the whole view.
        QPoint centre(100, 100);
        // Changes the point in place from plan to view coordinates. Turning it back with toPlan
        // has to hit the symbol again at each zoom and rotation.
        m_frame->visual().planToView(0, centre);
        EXPECT_EQ(findDoorSymbolAt(m_frame->visual().planId, m_frame->toPlan(centre)), symbol) << "step " << step;
    }
}

} // namespace

namespace {

// Pictures of the plan in the doors page and its full-screen window, German and English, at both screen sizes:
// each zoom step, and the wait panel while a large plan is read, then cancelled. Only with MORVEK_SCREENSHOT_DIR.
TEST_F(FloorPlanFrameTest, PicturesOfThePlanWindowsWhenAskedFor)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    const QImage plan = wallsOnPaper(QSize(6000, 4000), QSize(400, 300), 6, true);
    ASSERT_TRUE(plan.save(floorplanPictureFile(m_building, QStringLiteral("EG")), "JPG", 90));
    symbolAt(m_door);
    for (const auto& [language, other, name] :
         {std::tuple{langGerman, langEnglish, "de"}, std::tuple{langEnglish, langGerman, "en"}}) {
        // Set before the page is made, so that its texts are built in this language.
        LngEnv()->setLanguage(language, other);
        DoorsPageOfDoor shown(m_door);
        TFrameDoors2& page = shown.page();
        page.FloorPlanBtn->click();
        auto* frame = dynamic_cast<TFloorPlanFrame*>(page.FloorPlanFrame);
        ASSERT_NE(frame, nullptr);
        // Pending layout and painting are worked off first, or the picture would show the state
        // before the last change.
        const auto save = [&](QWidget* window, const QString& what) {
            QApplication::processEvents();
            window->grab().save(shots + QStringLiteral("/Plan-%1-%2.png").arg(what, QLatin1String(name)));
        };
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            page.resize(size);
            save(&page, QStringLiteral("doors-%1").arg(size.width()));
        }
        TWaitPanelPresenter presenter;
        FloorplanFormUnit::setModalRunner([&](QDialog* window) {
            window->show();
            for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                window->resize(size);
                save(window, QStringLiteral("full-%1-z%2").arg(size.width()).arg(frame->visual().current.zoom));
                for (int step = 0; step < 2; ++step) {
                    frame->zoomIn();
                    save(window, QStringLiteral("full-%1-z%2").arg(size.width()).arg(frame->visual().current.zoom));
                }
                // 12 % is the smallest step, so the loop ends there. The three steps after it lead
                // over 25 and 50 back to 100 %.
                while (frame->visual().current.zoom > 12) {
                    frame->zoomOut();
                    save(window, QStringLiteral("full-%1-z%2").arg(size.width()).arg(frame->visual().current.zoom));
                }
                frame->zoomIn();
                frame->zoomIn();
                frame->zoomIn();
                // Read anew with the program's wait panel: a picture of it at the first steps, then Cancel.
                presenter.setHost(window);
                platform::setWaitPanel(&presenter);
                // Drops the loaded view. Without it showPlan would keep the plan it already shows
                // and no wait panel would come up.
                frame->newVisual();
                // Queued before showPlan, which does not return until the reading ends. It runs
                // when the reading lets events through. The second shot is queued from the first,
                // so it gives a later picture before cancelling. Window and size are copied,
                // because the outer closure may be gone when the inner one runs.
                QTimer::singleShot(0, window, [&, window, size] {
                    save(window, QStringLiteral("loading-%1").arg(size.width()));
                    QTimer::singleShot(0, window, [&, window, size] {
                        save(window, QStringLiteral("loading-%1-later").arg(size.width()));
                        if (presenter.panel() && presenter.panel()->cancelButton())
                            presenter.panel()->cancelButton()->click();
                    });
                });
                // False because of the Cancel above. The call after it is left to finish and has
                // to show the plan again.
                EXPECT_FALSE(frame->showPlan(m_building, QStringLiteral("EG"), 0, window));
                save(window, QStringLiteral("cancelled-%1").arg(size.width()));
                EXPECT_TRUE(frame->showPlan(m_building, QStringLiteral("EG"), 0, window));
                platform::setWaitPanel(nullptr);
            }
            return int(QDialog::Accepted);
        });
        page.handleKey(Qt::Key_F8, Qt::NoModifier);
        QTest::qWait(20);
    }
    // The language is program-wide and would otherwise stay English for the tests that follow.
    LngEnv()->setLanguage(langGerman, langEnglish);
}

} // namespace
