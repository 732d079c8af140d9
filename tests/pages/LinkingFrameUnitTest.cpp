/*
 * Exercises the link frame on its own: browsing a record's links, marking candidates in a check
 * list, and writing the links on both sides. An edit runs in a fixed order: setRecord,
 * setBrowseState, showLinks, setEditState and startEdit, then marks, askCarryOver and finally
 * saveLinks. Asking and writing are separate steps, and some tests change the store in between or
 * before them. Answers to dialogs are queued before the call that asks, and the recorded dialogs
 * are read afterwards.
 */
#include "pages/LinkingFrameUnit.h"

#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/pages/PagesTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using morvek::test::PagesFixture;

namespace {

constexpr int BuildingClass = 2;
constexpr int DoorClass = 3;
constexpr int CylinderClass = 6;

class LinkingFrameTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        frame = std::make_unique<TLinkingFrame>();
        frame->resize(400, 500);
        frame->show(); // the search applies while its field is shown
        // Doors are the default here; a test that wants another class sets it before edit(), which
        // builds the check list.
        frame->setLinkClass(DoorClass);
    }
    void TearDown() override
    {
        // Taken down in reverse order of SetUp, so the frame is gone before the base fixture
        // dismantles what it works on.
        frame.reset();
        PagesFixture::TearDown();
    }

    // The page's "bearbeiten": the check list of the record's candidates.
    void edit(int64_t record)
    {
        frame->setRecord(record, 0);
        frame->setBrowseState(true);
        frame->showLinks();
        frame->setEditState();
        frame->startEdit(0);
    }
    // The check list's row of the record, -1 when it is not listed.
    int rowOf(int64_t id) { return frame->CheckListBox->recordModel()->rowOfId(id); }
    void check(int64_t id, bool on = true)
    {
        const int row = rowOf(id);
        // A record that is not listed has row -1, which gives no valid index. The assertion leaves
        // this helper only; the calling test runs on with a failure recorded.
        ASSERT_GE(row, 0) << id;
        auto* model = frame->CheckListBox->recordModel();
        model->setData(model->index(row), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // Meaningful for a listed record only, since a missing one passes row -1 on. After a search,
    // clear the search text before asking.
    bool isChecked(int64_t id) { return frame->CheckListBox->recordModel()->isChecked(rowOf(id)); }
    int64_t newCylinder(const char* name, const char* lockNumber)
    {
        const int64_t id = db().newNamedRecord(CylinderClass, name, {});
        // Stored as text, because a lock number such as 4711a is not a plain number.
        db().setValue(id, "k603", lockNumber);
        return id;
    }

    std::unique_ptr<TLinkingFrame> frame;
    // The fixture's building 8 has the sub-building 10; building 9 stands alone; 11 to 13 are doors.
    const int64_t mother = 8, daughter = 10, single = 9;
    const int64_t door1 = 11, door2 = 12, door3 = 13;
};

} // namespace

TEST_F(LinkingFrameTest, CarryOverQuestionOnlyForFamiliesAndNoWritesTheRecordAlone)
{
    edit(single);
    EXPECT_TRUE(frame->isEditing());
    check(door1);
    frame->askCarryOver(single);
    EXPECT_TRUE(frame->saveLinks(single, BuildingClass));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()); // no family: no question
    EXPECT_TRUE(db().isLinkedTo(single, DoorClass, door1));
    EXPECT_TRUE(db().isLinkedTo(door1, BuildingClass, single)); // both sides

    // No comes first: a Yes links the daughter for good, and a later No pass would find door 3
    // there already. In the Yes pass the mother holds door 3 from the pass before, and it must
    // still reach the daughter.
    for (const int answer : {platform::drNo, platform::drYes}) {
        SCOPED_TRACE(answer);
        m_ui->dialogs.clear();
        // Queued before askCarryOver, which shows the question and takes the answer at once;
        // saveLinks later acts on that answer.
        m_ui->dialogs.queueAnswer(answer);
        edit(mother);
        check(door3);
        frame->askCarryOver(mother);
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(QString::fromUtf8("Mutter-/Tochter-Datensätze")));
        EXPECT_TRUE(frame->saveLinks(mother, BuildingClass));
        EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "the save itself asks nothing";
        EXPECT_TRUE(db().isLinkedTo(mother, DoorClass, door3));
        EXPECT_EQ(db().isLinkedTo(daughter, DoorClass, door3), answer == platform::drYes);
    }
}

// The family is read again when the links are written: one that came about after the question carries nothing
// over that the user was not asked about.
TEST_F(LinkingFrameTest, AFamilyThatCameAboutAfterTheQuestionTakesNoLinks)
{
    edit(single);
    check(door1);
    frame->askCarryOver(single);
    // Building 9 becomes a mother only now, after askCarryOver found no family to ask about.
    db().setMother(daughter, single);
    EXPECT_TRUE(frame->saveLinks(single, BuildingClass));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
    EXPECT_TRUE(db().isLinkedTo(single, DoorClass, door1));
    EXPECT_FALSE(db().isLinkedTo(daughter, DoorClass, door1));
}

TEST_F(LinkingFrameTest, AMemberLockedElsewhereFailsTheSaveButTheOthersAreWritten)
{
    edit(mother);
    check(door3);
    // The lock is in place before the save, and the answer Yes brings the daughter into it; with
    // No her lock would not matter.
    lockByOtherProcess(daughter);
    m_ui->dialogs.queueAnswer(platform::drYes);
    frame->askCarryOver(mother);
    // False means that some member could not be written, not that nothing was: the mother's link
    // stands.
    EXPECT_FALSE(frame->saveLinks(mother, BuildingClass));
    EXPECT_TRUE(db().isLinkedTo(mother, DoorClass, door3));
    EXPECT_FALSE(db().isLinkedTo(daughter, DoorClass, door3));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc9"))) << m_ui->dialogs.lastText().toStdString();
}

TEST_F(LinkingFrameTest, NotEditingSavesNothingAndIdZeroFails)
{
    frame->setRecord(single, 0);
    frame->setBrowseState(false);
    frame->showLinks();
    EXPECT_TRUE(frame->saveLinks(single, BuildingClass));
    // Id 0 is refused even though there is no edit to save, while a real id without an edit counts
    // as success.
    EXPECT_FALSE(frame->saveLinks(0, BuildingClass));
    // isVisibleTo asks whether the panel would show along with the frame, whatever the state of
    // the window on the screen.
    EXPECT_FALSE(frame->EdPanel->isVisibleTo(frame.get()));
    frame->setBrowseState(true);
    EXPECT_TRUE(frame->EdPanel->isVisibleTo(frame.get()));
}

// The right end of the darkest ink in the first row: where a list's second column ends.
int inkEnd(UnitMorvek100Win::TRecordListBox* list)
{
    // Looks at the first row only and counts pixels darker than grey 100 as ink, which leaves out
    // the light background and pale edges of letters. The row may reach below the picture, so y
    // also stops at the picture's height. Without any ink the result is -1.
    const QImage shot = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    int end = -1;
    for (int y = row.top(); y <= row.bottom() && y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100)
                end = std::max(end, x);
    return end;
}

TEST_F(LinkingFrameTest, TheCheckListKeepsTheSecondColumnWhereTheListHasIt)
{
    // The tab parts the two columns. Both lists get this same entry in place of their own rows, so
    // their ink can be compared.
    const UnitMorvek100Win::TListEntries entries{{QStringLiteral("Tor\tHaus A"), door1}};
    frame->setRecord(single, 0);
    frame->setBrowseState(true);
    frame->showLinks();
    frame->Listbox->recordModel()->setEntries(entries);
    QApplication::processEvents();
    const int browse = inkEnd(frame->Listbox);
    edit(single);
    frame->CheckListBox->recordModel()->setEntries(entries, {true});
    QApplication::processEvents();
    const int editing = inkEnd(frame->CheckListBox);
    // Guards the comparison below: two lists that both drew the second column right behind the
    // first would agree as well.
    ASSERT_GT(browse, frame->Listbox->viewport()->width() / 2) << "the second column stands on the right";
    EXPECT_NEAR(editing, browse, 4);
}

TEST_F(LinkingFrameTest, CheckMarksSurviveASearchAndSelectNoneTouchesOnlyTheListed)
{
    edit(single);
    const int all = frame->CheckListBox->count();
    ASSERT_GE(all, 3);
    check(door1);
    const QString name2 = QString::fromUtf8(db().getName(door2));
    // Setting the edit text sends the change signal, so the list narrows at once and needs no
    // further call.
    frame->SeekCombo->setEditText(name2);
    ASSERT_EQ(frame->CheckListBox->count(), 1);
    check(door2);
    frame->SeekCombo->setEditText(QString());
    EXPECT_EQ(frame->CheckListBox->count(), all);
    // Door 1 was not listed during the search, so its mark has to be kept apart from the visible
    // rows.
    EXPECT_TRUE(isChecked(door1));
    EXPECT_TRUE(isChecked(door2));

    frame->SeekCombo->setEditText(name2);
    // Only door 2 is listed at this moment, so its mark is cleared and that of door 1 stays. The
    // save then writes door 1 alone.
    QTest::mouseClick(frame->SelectNoneBtn, Qt::LeftButton);
    frame->SeekCombo->setEditText(QString());
    EXPECT_TRUE(isChecked(door1));
    EXPECT_FALSE(isChecked(door2));
    EXPECT_TRUE(frame->saveLinks(single, BuildingClass));
    EXPECT_TRUE(db().isLinkedTo(single, DoorClass, door1));
    EXPECT_FALSE(db().isLinkedTo(single, DoorClass, door2));
}

TEST_F(LinkingFrameTest, BuildingFilterListsOnlyThatBuildingAndRestoresTheFormatter)
{
    int calls = 0;
    // Stands for the page's own formatter and counts its calls, so the test can tell whether it is
    // in use.
    db().registerDisplayTextFunc(DoorClass, [&calls](QByteArray& text, int64_t, const TQStringList&, char) {
        ++calls;
        text = "formatted";
    });
    frame->buildingFilterOffered = true;
    edit(single);
    ASSERT_TRUE(frame->HouseCombo->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->HouseCombo->itemText(0), UnitMorvek100::getText(71));
    // Finds the building by the record id in the item's data, which does not depend on how the
    // name is written.
    frame->HouseCombo->setCurrentIndex(frame->HouseCombo->findData(QVariant::fromValue<qlonglong>(single)));
    // setCurrentIndex does not send the activated signal that a user's choice sends, so the
    // handler is called by hand.
    frame->HouseComboSelect();
    ASSERT_EQ(frame->CheckListBox->count(), 1); // the fixture's door 13 stands in building 9
    EXPECT_GE(rowOf(door3), 0);
    // The filtered fill writes its rows through another formatter, which must not stay registered
    // afterwards.
    EXPECT_NE(frame->CheckListBox->textAt(0), QStringLiteral("formatted"));
    // Set back to zero, so that the calls counted next come from refreshDisplayTexts and not from
    // the fill.
    calls = 0;
    db().refreshDisplayTexts(DoorClass);
    EXPECT_GT(calls, 0); // the page's formatter is in place again
}

TEST_F(LinkingFrameTest, ClipboardLockNumbersCheckExactMatchesOnly)
{
    const int64_t plain = newCylinder("Zylinder A", "4711");
    const int64_t suffixed = newCylinder("Zylinder B", "4711a");
    const int64_t other = newCylinder("Zylinder C", "815");
    frame->setLinkClass(CylinderClass);
    edit(single);
    // Marked beforehand, to show that the clipboard adds marks and clears none.
    check(other);
    // Blanks around the number and the empty line must be dropped: " 4711 " checks the cylinder
    // with 4711, but not 4711a, which merely starts with it.
    QGuiApplication::clipboard()->setText(QStringLiteral(" 4711 \r\n\r\n"));
    frame->SelectByClipboardLockNr1Click();
    EXPECT_TRUE(isChecked(plain));
    EXPECT_FALSE(isChecked(suffixed));
    EXPECT_TRUE(isChecked(other)); // unmatched items keep their marks

    QGuiApplication::clipboard()->setText(QStringLiteral("  "));
    frame->SelectByClipboardLockNr1Click();
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(150));
}

TEST_F(LinkingFrameTest, AWholeSystemKeyShowsItsSystemAndNoCheckList)
{
    const int64_t key = db().newNamedRecord(4, "General", {});
    db().setValue(key, "kt", "5");
    db().setValue(key, "ks", "1");
    // The key does have a door of its own, yet the list shows the one line for its system.
    db().link(key, door1, 4, DoorClass);
    frame->setRecord(key, 1);
    frame->setBrowseState(false);
    frame->showLinks();
    const QString line = UnitMorvek100::getText(19) + QLatin1Char(' ') + UnitMorvek100::getLockingSystemName(1);
    ASSERT_EQ(frame->Listbox->model()->rowCount(), 1);
    EXPECT_EQ(frame->Listbox->model()->index(0, 0).data().toString(), line);
    EXPECT_TRUE(line.startsWith(QStringLiteral("alle von")));
    frame->setEditState();
    // Even with a door handed over, editing does not start, and the working set stays empty, so
    // there is nothing to save.
    frame->startEdit(door2);
    EXPECT_FALSE(frame->isEditing());
    EXPECT_EQ(frame->Listbox->model()->rowCount(), 1);
    EXPECT_TRUE(frame->logic().working().isEmpty());
}

TEST_F(LinkingFrameTest, TheTabCaptionIsMarkedWhileTheRecordHasLinks)
{
    QTabWidget tabs;
    auto* sheet = new QWidget;
    tabs.addTab(sheet, QString::fromUtf8("Türen"));
    // A child of the tab's sheet, so the frame can find the caption through its parents. The tab
    // widget owns the sheet and with it the frame.
    auto* onSheet = new TLinkingFrame(sheet);
    onSheet->setLinkClass(DoorClass);
    onSheet->setRecord(single, 0);
    onSheet->showLinks(); // building 9 holds door 13
    EXPECT_EQ(tabs.tabText(0), QString::fromUtf8("Türen \u2022"));
    onSheet->showLinks(); // marked once only
    EXPECT_EQ(tabs.tabText(0), QString::fromUtf8("Türen \u2022"));
    // A building without links: the mark from building 9 must be taken off again.
    const int64_t bare = db().newNamedRecord(BuildingClass, "Leer", {});
    onSheet->setRecord(bare, 0);
    onSheet->showLinks();
    EXPECT_EQ(tabs.tabText(0), QString::fromUtf8("Türen"));
}

namespace {

// The doors page as far as going to a record reaches it.
class DoorsRecorder : public shell::RecordPage
{
public:
    QWidget* widget() override { return &frame; }
    bool trySelectRecord(int64_t id) override
    {
        // Records the id and answers true, as a page that could show the record would.
        selected.append(id);
        return true;
    }
    QWidget frame;
    QList<int64_t> selected;
};

} // namespace

TEST_F(LinkingFrameTest, GoingToALinkedRecordSwitchesToItsPage)
{
    DoorsRecorder doors;
    UnitMorvek100Win::registerPageFrame(shell::pgDoors, &doors);
    QList<int> switched;
    UnitMorvek100Win::OnSwitchToPage = [&](int p, bool) { switched.append(p); };
    frame->setRecord(single, 0);
    frame->setBrowseState(false);
    frame->showLinks(); // building 9 holds door 13
    ASSERT_EQ(frame->Listbox->count(), 1);
    frame->Listbox->selectId(door3);
    frame->Goto1->trigger();
    // The switch hook and the registered page refer to locals of this test, so both are taken back
    // before the function ends.
    UnitMorvek100Win::OnSwitchToPage = nullptr;
    UnitMorvek100Win::clearPageFrames();
    EXPECT_EQ(doors.selected, QList<int64_t>{door3});
    EXPECT_EQ(switched, QList<int>{shell::pgDoors});
}
