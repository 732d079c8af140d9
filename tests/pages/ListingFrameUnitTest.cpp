/*
 * Tests the record list from its filters up to its drawn cells. TListingLogic collects the ids
 * that pass the filters, TListingFrame turns them into sorted rows, and its search text chooses
 * among those rows. The frame takes its filters from visible combos and refills on typing, while
 * changes to combos or records are followed here by fillList or a new search. Several tests hold
 * the frame's rows against an answer worked out separately by the list builder or the matcher. The
 * last test lays out a cell's two-part text without a frame.
 */
#include "pages/ListingFrameUnit.h"

#include "foundation/LngUnit.h"
#include "pages/PagesUnit.h"
#include "pages/SearchLikeGoogleUnit.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "tests/pages/PagesTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

using morvek::test::PagesFixture;

namespace {
constexpr int Door = 3;
constexpr int Person = 5;
constexpr int Building = 2;
} // namespace

class ListingFrameTest : public PagesFixture
{
protected:
    // The lists search through the pages' matcher, as in the program.
    void SetUp() override
    {
        PagesFixture::SetUp();
        pages::installPageServices();
    }
    void TearDown() override
    {
        // The services are program-wide, so they are taken back here and do not reach tests that
        // did not ask for them.
        shell::setPageServices(nullptr);
        PagesFixture::TearDown();
    }
    // Gives the record names, sorted, so comparisons with it say which records are listed but not
    // in what order. Tests about the order read the model or getListedIds.
    QStringList listed(const TListingFrame& frame)
    {
        QStringList names;
        for (const TListEntry& e : frame.model()->entries())
            names << QString::fromUtf8(db().getName(e.id));
        names.sort();
        return names;
    }
    // Runs the logic with filters set by hand, so no combo or its visibility plays a part. The
    // names are sorted, and expected lists must be written in that order.
    QStringList collected(const TListingLogic& logic, const TListingFilters& filters)
    {
        TItemList ids;
        logic.collectIds(db(), filters, ids);
        QStringList names;
        for (int64_t id : ids.ids())
            names << QString::fromUtf8(db().getName(id));
        names.sort();
        return names;
    }
    // The id travels as the item's data, with 0 for an entry that stands for no single record.
    void fillCombo(QComboBox* combo, const QList<std::pair<QString, int64_t>>& items)
    {
        combo->clear();
        for (const auto& [text, id] : items)
            combo->addItem(text, QVariant::fromValue<qlonglong>(id));
    }
};

TEST_F(ListingFrameTest, BuildingFilterTakesInSubBuildings)
{
    TListingLogic logic;
    logic.recordClass = Door;
    TListingFilters f;
    // The filter goes down the family and not up: the main building brings door 1 and the annex's
    // door 2, while the annex alone brings door 2.
    f.building = idOf(Building, QString::fromUtf8("Hauptgebäude"));
    EXPECT_EQ(collected(logic, f), QStringList({QString::fromUtf8("Tür 1 Eingang"), QString::fromUtf8("Tür 2 Anbau")}));
    f.building = idOf(Building, QStringLiteral("Anbau"));
    EXPECT_EQ(collected(logic, f), QStringList({QString::fromUtf8("Tür 2 Anbau")}));

    // The same logic object now collects persons; only the class and the filter decide what it
    // returns.
    logic.recordClass = Person;
    f.building = idOf(Building, QString::fromUtf8("Hauptgebäude"));
    EXPECT_EQ(collected(logic, f), QStringList({QStringLiteral("Meier, Hans"), QStringLiteral("Schulz, Eva")}));
}

TEST_F(ListingFrameTest, DepartmentCompanyAndExternFilters)
{
    TListingLogic logic;
    logic.recordClass = Person;
    // The expected result without a department filter. The inactive Alt, Otto is missing because
    // showInactive is still off.
    const QStringList active{QStringLiteral("Huber, Max"), QStringLiteral("Meier, Hans"),
                             QStringLiteral("Schulz, Eva")};
    struct Case
    {
        QString department;
        QStringList expected;
    };
    // Upper and lower case do not matter, and the text for all departments filters as little as an
    // empty one. A department that nobody belongs to gives an empty list, not everyone.
    const Case cases[] = {
        {QStringLiteral("TECHNIK"), {QStringLiteral("Huber, Max"), QStringLiteral("Meier, Hans")}},
        {QStringLiteral("verwaltung"), {QStringLiteral("Schulz, Eva")}},
        {QStringLiteral("ALLE ABTEILUNGEN"), active},
        {QStringLiteral("alle abteilungen"), active},
        {QString(), active},
        {QStringLiteral("Einkauf"), {}},
    };
    for (const Case& c : cases) {
        TListingFilters f;
        f.departmentOn = true;
        f.department = c.department;
        EXPECT_EQ(collected(logic, f), c.expected) << c.department.toStdString();
        f.departmentOn = false; // a hidden combo never filters
        EXPECT_EQ(collected(logic, f), active) << c.department.toStdString();
    }
    TListingFilters f;
    // Index 2 leaves Schulz, index 1 leaves the other two, and 0 lets everyone through.
    f.externIndex = 2;
    EXPECT_EQ(collected(logic, f), QStringList({QStringLiteral("Schulz, Eva")}));
    f.externIndex = 1;
    EXPECT_EQ(collected(logic, f), QStringList({QStringLiteral("Huber, Max"), QStringLiteral("Meier, Hans")}));
    // Back to 0, so that the hook alone decides. It is asked for an id and keeps the record when
    // it returns true.
    f.externIndex = 0;
    f.hook1 = [&](int64_t id) { return db().getName(id).startsWith("M"); };
    EXPECT_EQ(collected(logic, f), QStringList({QStringLiteral("Meier, Hans")}));

    logic.showInactive = true;
    // Otto sorts before the others, so he goes in front of the active names.
    EXPECT_EQ(collected(logic, {}), QStringList({QStringLiteral("Alt, Otto")}) + active);
}

TEST_F(ListingFrameTest, FrameFiltersOnlyThroughVisibleCombosAndSearches)
{
    TListingFrame frame;
    frame.setRecordClasses(Person, 0, 300, 400);
    // Both department entries carry id 0, so it is the text that must choose the department.
    fillCombo(frame.deptCombo(), {{ListingFrameUnit::allDepartmentsText(), 0}, {QStringLiteral("Technik"), 0}});
    frame.deptCombo()->setCurrentIndex(1);
    fillCombo(frame.houseCombo(), {{QStringLiteral("alle"), 0},
                                   {QStringLiteral("Neben"), idOf(Building, QString::fromUtf8("Nebengebäude"))}});
    frame.houseCombo()->setCurrentIndex(1);
    // The frame itself is not shown in this test, so a combo has to count as visible by its own
    // setting and not by being on the screen.
    frame.houseCombo()->setVisible(false);
    frame.fillList();
    EXPECT_EQ(listed(frame).size(), 3) << "hidden combos do not filter";

    frame.deptCombo()->setVisible(true);
    frame.fillList();
    EXPECT_EQ(listed(frame), QStringList({QStringLiteral("Huber, Max"), QStringLiteral("Meier, Hans")}));
    frame.houseCombo()->setVisible(true);
    frame.fillList();
    // The filters work together: Technik leaves Huber and Meier, and of these only Huber belongs
    // to the chosen building.
    EXPECT_EQ(listed(frame), QStringList({QStringLiteral("Huber, Max")}));

    frame.houseCombo()->setCurrentIndex(0);
    frame.seekCombo()->setEditText(QStringLiteral("^mei"));
    EXPECT_EQ(listed(frame), QStringList({QStringLiteral("Meier, Hans")})) << "typing refills";
    // This text lifts the search like an empty one. Two remain and not three, because the
    // department is still Technik.
    frame.seekCombo()->setEditText(QStringLiteral("alle anzeigen"));
    EXPECT_EQ(listed(frame).size(), 2);

    const std::unique_ptr<TItemList> ids = frame.getListedIds();
    ASSERT_EQ(ids->count(), 2);
    EXPECT_EQ(QString::fromUtf8(db().getName(ids->get(0))), QStringLiteral("Huber, Max")) << "display order";
}

TEST_F(ListingFrameTest, AFillOvertakenByANewerOneDropsItsResult)
{
    TListingFrame frame;
    frame.setRecordClasses(Person, 0, 300, 400);
    // With signals blocked, setting the text starts no fill of its own, so exactly the two
    // explicit fills are counted.
    frame.seekCombo()->blockSignals(true);
    frame.seekCombo()->setEditText(QStringLiteral("huber"));
    bool innerRan = false;
    // The first fill lets pending events through; a fill started there is the later one and wins.
    QTimer::singleShot(0, &frame, [&] {
        frame.seekCombo()->setEditText(QStringLiteral("schulz"));
        frame.fillList();
        innerRan = true;
    });
    frame.fillList();
    // The timer can fire only if fillList handles events while it works; without that the test
    // would prove nothing.
    ASSERT_TRUE(innerRan);
    // The outer fill began with "huber" and ended last, but the inner one had raised the counter
    // to 2, so the outer result is dropped and Schulz stays.
    EXPECT_EQ(frame.fillCounter(), 2u);
    EXPECT_EQ(listed(frame), QStringList({QStringLiteral("Schulz, Eva")}));
}

TEST_F(ListingFrameTest, KeepsTheSelectionAcrossRefills)
{
    TListingFrame frame;
    frame.setRecordClasses(Door, 0, 300, 400);
    frame.fillList();
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    ASSERT_TRUE(frame.selectId(door));
    frame.fillList();
    EXPECT_EQ(frame.selectedId(), door);
    frame.clearSelection();
    int64_t clicked = 0;
    QObject::connect(&frame, &TListingFrame::recordClicked, [&](int64_t id) { clicked = id; });
    frame.selectFirstIfNone();
    // Choosing the first row reports it as a click, so whoever listens opens that record.
    EXPECT_EQ(clicked, frame.model()->idAt(0));
    // Rules out that both sides were 0 because the list was empty.
    EXPECT_NE(clicked, 0);
}

// A row chosen by the keyboard is picked as a clicked one is, once per key; a selection made by the program is not.
TEST_F(ListingFrameTest, KeysThatMoveTheSelectionPickTheRecord)
{
    TListingFrame frame;
    frame.setRecordClasses(Door, 0, 300, 400);
    frame.show();
    // Key events and the size of a page step need a window that is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.fillList();
    const int last = frame.count() - 1;
    ASSERT_GE(last, 2);
    QList<int64_t> picked;
    QObject::connect(&frame, &TListingFrame::recordClicked, [&](int64_t id) { picked << id; });
    ASSERT_TRUE(frame.selectId(frame.model()->idAt(0)));
    EXPECT_TRUE(picked.isEmpty()) << "selected by the program";
    QListView* list = frame.listBox();
    list->setFocus();
    // With three doors the steps go from row 0 to 1, to the last row 2, stay there on a further
    // Down, return to 0, and move on by a page.
    const struct
    {
        Qt::Key key;
        // -2 stands for a target that depends on the view's height: the test takes the row reached
        // as the expected one and asks only that it differs from the one before.
        int row; // -1: as before, nothing picked
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_End, last}, {Qt::Key_Down, -1}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        picked.clear();
        const int64_t before = frame.selectedId();
        QTest::keyClick(list, step.key);
        if (step.row == -1) {
            EXPECT_TRUE(picked.isEmpty());
            EXPECT_EQ(frame.selectedId(), before);
            continue;
        }
        const int64_t expected = step.row >= 0 ? frame.model()->idAt(step.row) : frame.selectedId();
        EXPECT_NE(expected, before);
        EXPECT_EQ(frame.selectedId(), expected);
        // Comparing the whole list, not just its last id, also catches a key that picks the record
        // twice.
        EXPECT_EQ(picked, QList<int64_t>{expected});
    }
}

TEST_F(ListingFrameTest, RefillsFollowRenamedRecordsInTextAndOrder)
{
    TListingFrame frame;
    frame.setRecordClasses(Person, 0, 300, 400);
    frame.fillList();
    ASSERT_EQ(frame.count(), 3);
    // startsWith, because the row's text may go on after the name.
    EXPECT_TRUE(frame.model()->entries().front().text.startsWith(QStringLiteral("Huber, Max")));
    const int64_t huber = idOf(Person, QStringLiteral("Huber, Max"));
    db().setValueW(huber, "n", QStringLiteral("Zander, Max"));
    db().flushCache();
    frame.fillList();
    EXPECT_TRUE(frame.model()->entries().back().text.startsWith(QStringLiteral("Zander, Max")));
    // The new name moves the record from the front to the back, while its id stays the same.
    EXPECT_EQ(frame.model()->entries().back().id, huber);
    // The old name must find nothing, so the search has to run over the new texts.
    frame.seekCombo()->setEditText(QStringLiteral("huber"));
    EXPECT_EQ(frame.count(), 0);
}

TEST_F(ListingFrameTest, RefillsFollowTheSortSettingAndFieldsBehindTheOrder)
{
    // Sorting by lock number puts a field in front of the text: changing it, or the setting, reorders the list
    // although no display text changed.
    TListingFrame frame;
    frame.setRecordClasses(Person, 0, 300, 400);
    const int64_t huber = idOf(Person, QStringLiteral("Huber, Max"));
    const int64_t schulz = idOf(Person, QStringLiteral("Schulz, Eva"));
    // By name Huber comes first. By lock number the order is Schulz 1, Huber 2, Meier 3, and after
    // Huber gets 0 he leads again.
    db().setValue(huber, "k603", "2");
    db().setValue(schulz, "k603", "1");
    db().setValue(idOf(Person, QStringLiteral("Meier, Hans")), "k603", "3");
    frame.fillList();
    EXPECT_EQ(frame.model()->idAt(0), huber);
    UnitMorvek100::CompareModes[Person] = 2;
    frame.fillList();
    EXPECT_EQ(frame.model()->idAt(0), schulz);
    db().setValue(huber, "k603", "0");
    frame.fillList();
    EXPECT_EQ(frame.model()->idAt(0), huber);
    // The setting is shared by the whole program, so it is put back. The checks above use EXPECT,
    // which does not leave the test, so this line is reached after a failed one too.
    UnitMorvek100::CompareModes[Person] = 0;
}

// A keystroke chooses among the rows the fill without a search made, without making them again; it shows exactly
// the rows the list builder lists for that search from scratch, in the same order, in both search modes and after
// a record changed.
TEST_F(ListingFrameTest, AKeystrokeShowsTheRowsABuildForThatSearchMakesWithoutMakingRows)
{
    TListingFrame frame;
    frame.setRecordClasses(Person, 0, 300, 400);
    using Rows = QList<std::pair<QString, int64_t>>;
    const auto shown = [&] {
        Rows out;
        for (const TListEntry& e : frame.model()->entries())
            out.append({e.text, e.id});
        return out;
    };
    // Builds the answer anew from the frame's current filters and listOption, so both sides differ
    // only in how they search.
    const auto fromScratch = [&](const QString& search) {
        TItemList ids;
        frame.logic().collectIds(db(), frame.currentFilters(), ids);
        // Asked for suggestions, the builder searches every record instead of a list it kept.
        QStringList suggestions;
        const auto built = UnitMorvek100Win::buildFilteredList(Person, &ids, search, true, frame.listOption, true,
                                                               UnitMorvek100Win::AllObject, nullptr, &suggestions);
        Rows out;
        for (const UnitMorvek100Win::TListEntry& e : *built)
            out.append({e.text, e.object});
        return out;
    };
    // Typing and deleting again, an emptied field, a start-of-text search, two words, capitals, an
    // umlaut, a search without a hit and one with blanks around it.
    const QStringList typed =
        QStringLiteral("m|me|mei|me|m||e|eva|^sch|hans max|MAX|Ä|alle anzeigen|zzz| x ").split(QLatin1Char('|'));
    const auto typeAll = [&](const char* when) {
        frame.seekCombo()->setEditText(QString());
        const Rows all = shown();
        ASSERT_EQ(all.size(), 3) << when;
        for (const QString& text : typed) {
            frame.seekCombo()->setEditText(text);
            // madeCount stays at the three rows of the fill without a search, even for "zzz",
            // where no row is shown.
            EXPECT_EQ(frame.model()->madeCount(), all.size()) << when << " rows made anew for " << text.toStdString();
            // A text that comes to nothing once prepared counts as no search, so all rows are
            // expected.
            const bool noSearch = UnitMorvek100Win::prepareSearchText(text).isEmpty();
            EXPECT_EQ(shown(), noSearch ? all : fromScratch(text)) << when << " " << text.toStdString();
        }
    };
    // Needed for the first round: clearing a search field that is already empty sends no change
    // and would fill nothing.
    frame.fillList();
    for (const bool wholeText : {false, true}) {
        frame.listOption = wholeText;
        typeAll(wholeText ? "whole text" : "before the tab");
    }
    const int64_t huber = idOf(Person, QStringLiteral("Huber, Max"));
    db().setValueW(huber, "n", QStringLiteral("Mahler, Max"));
    db().flushCache();
    // No fillList comes after the rename, so the list must notice it from the search changes
    // alone.
    typeAll("renamed");
    // Shows that the rename did arrive: if both sides had missed it, they would still have agreed.
    EXPECT_EQ(fromScratch(QStringLiteral("mah")).size(), 1);
}

// Keystrokes narrow the list kept from the last fill without a search, searching its texts lowered once: each
// answer must be the matcher's over the texts themselves, also after the texts changed without their records
// (another way of writing them) and after another program saved a rename.
TEST_F(ListingFrameTest, KeystrokesOverTheKeptListMatchAsOverTheTextsThemselves)
{
    {
        // A capital whose lower-case form is longer than it is moves every later row's lowered text.
        TWriteAccess access(db(), ProgramOwnWrite);
        // The access is taken before the bracket and, by the order of destruction, given up after
        // it. The block ends both before the list is filled.
        TUpdateBracket bracket(db());
        // The Kelvin sign U+212A lower-cases to a plain k, and the search "kelvin" spells it that
        // way.
        for (const QString& name :
             {QStringLiteral("\u0130nce, Ay\u015Fe"), QStringLiteral("\u00D6ZT\u00DCRK, Eren"),
              QStringLiteral("Stra\u00DFe, Jan"), QStringLiteral("\u212AELVIN, Ida"), QStringLiteral("van Ince, Ulf")})
            db().newNamedRecord(Person, name.toUtf8(), {});
        ASSERT_TRUE(bracket.close());
    }
    TListingFrame frame;
    frame.setRecordClasses(Person, 0, 300, 400);
    // "nr 1" is meant for the round in which the texts read "Nr" and the id; the others aim at
    // names.
    const QStringList searches =
        QStringLiteral("i|\u0130n|ince|\u00F6zt|kelvin|r|\"ince\"|^s|e, j|hans max|nr 1").split(QLatin1Char('|'));
    const auto entries = [&] {
        QList<std::pair<QString, int64_t>> out;
        for (const TListEntry& e : frame.model()->entries())
            out.append({e.text, e.id});
        return out;
    };
    // The searches are typed before the full list is read. Had clearing the field come first, it
    // would have renewed the kept list and hidden one that had gone stale.
    const auto check = [&](const char* when) {
        QList<QList<std::pair<QString, int64_t>>> typed;
        for (const QString& search : searches) {
            frame.seekCombo()->setEditText(search);
            typed.append(entries());
        }
        frame.seekCombo()->setEditText(QString());
        const auto all = entries();
        for (qsizetype i = 0; i < searches.size(); ++i) {
            TSearchLikeGoogle matcher;
            matcher.setSearchText(searches[i]);
            QList<std::pair<QString, int64_t>> expected;
            // The matcher sees the text before the tab only, which is what the frame searches
            // while listOption is left as it is.
            for (const auto& e : all)
                if (matcher.isMatch(e.first.section(QLatin1Char('\t'), 0, 0)))
                    expected.append(e);
            EXPECT_EQ(typed[i], expected) << when << " " << searches[i].toStdString();
        }
    };
    frame.fillList();
    check("first");

    // Keeps the formatter it replaces, so the third round can put the first texts back. No record
    // changes, so the list has to notice the new texts by other means.
    const TMiniDB::DisplayFormatter previous = db().setDisplayTextFunc(
        Person, [](QByteArray& text, int64_t id, const TQStringList&, char) { text = "Nr " + QByteArray::number(id); });
    check("other texts");
    db().setDisplayTextFunc(Person, previous);
    check("texts back");

    const int64_t ince = idOf(Person, QStringLiteral("van Ince, Ulf"));
    {
        // A second store object on the same folder plays the other program.
        TMiniDB second;
        ASSERT_TRUE(second.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        TWriteAccess access(second, ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        // Reads the stored state after write access is granted, so the rename is made on current
        // data.
        second.reloadDB();
        TUpdateBracket bracket(second);
        second.setValueW(ince, "n", QStringLiteral("\u00C4rmel, Hans"));
        ASSERT_TRUE(bracket.close());
    }
    // The rename was saved through the other store object, so db() takes it in here before the
    // list is searched again.
    ASSERT_EQ(db().reloadDB(), 1);
    check("renamed elsewhere");
    // Once more with nothing changed, so a list that is kept and reused has to give the same
    // answers.
    check("unchanged");
}

// A key's name and its locking system share one line of a grid cell; neither may be drawn over the other, and
// what fits stays whole.
TEST(TabbedTextTest, TheTwoPartsOfACellNeverOverlap)
{
    // Widths depend on the font of the machine, so the test asks for relations between the parts
    // and not for pixel positions.
    const QFontMetrics fm(QApplication::font());
    // At 200 pixels the long name is shortened and "System A" stays whole; at 220 both parts are
    // too long and both are shortened. The last text has no tab, so its right part is empty and
    // counts as whole.
    const struct
    {
        const char* text;
        int width;
        bool leftWhole;
        bool rightWhole;
    } cases[] = {
        {"Haupteingang\tSystem A", 400, true, true},
        {"Haupteingang Nord, Treppenhaus West und Tiefgarage\tSystem A", 200, false, true},
        {"Tor\tZentralschließanlage Campus Süd, Bauteil C", 200, true, false},
        {"Haupteingang Nord, Treppenhaus West\tZentralschließanlage Campus Süd, Bauteil C", 220, false, false},
        {"Ohne Schließanlage, aber sehr lang im Namen", 120, false, true},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The cell starts at 10 and not at 0, so a layout that forgot the offset would fail the
        // check of the left edge.
        const QRect cell(10, 0, c.width, 20);
        const ListingFrameUnit::TTabbedLine line = ListingFrameUnit::layoutTabbedText(fm, text, cell);
        const QString left = text.section(QLatin1Char('\t'), 0, 0);
        const QString right = text.section(QLatin1Char('\t'), 1);
        // Compared with the flag in both directions: a part that should have been shortened but
        // stayed whole fails as well.
        EXPECT_EQ(line.left == left, c.leftWhole) << c.text;
        EXPECT_EQ(line.right == right, c.rightWhole) << c.text;
        EXPECT_LE(fm.horizontalAdvance(line.left), line.leftRect.width()) << c.text;
        EXPECT_LE(fm.horizontalAdvance(line.right), line.rightRect.width()) << c.text;
        EXPECT_GE(line.leftRect.left(), cell.left());
        EXPECT_LE(line.rightRect.right(), cell.right());
        // Without a second part there is nothing to overlap, so its rectangle is not compared.
        if (!right.isEmpty()) {
            // QRect::right() is the last column inside the rectangle, so a strict "less than"
            // means that the parts share no pixel column.
            EXPECT_LT(line.leftRect.right(), line.rightRect.left()) << c.text;
            EXPECT_FALSE(line.right.isEmpty()) << "the locking system keeps a place: " << c.text;
        }
    }
}
