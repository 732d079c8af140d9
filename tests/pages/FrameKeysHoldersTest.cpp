/*
 * Checks how the keys page lists the holders of a key and turns the chosen row into an action such
 * as return, loss, issue, printing or revoking a defect. The fixture stores holder entries as text
 * under the key, the page fills its grid from them, and an action runs from the row's TOwnerInfo
 * through the page to a fake transfer page, printer or tool window, whose records the tests then
 * read. The row objects belong to the current filling of the grid, so tests look them up again
 * after a step that may rebuild it. Answers to dialogs have to be queued before the click that
 * asks.
 */
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "pages/FrameKeysHoldersLogic.h"
#include "pages/FrameKeysUnit.h"
#include "pages/PossessionActions.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/KeysPageFixture.h"
#include "tests/support/GridMouse.h"
#include "tests/support/PaintedTexts.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StoreWorker.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QToolButton>

using morvek::test::KeysPageFixture;
using morvek::test::StoreWorker;
using UnitMorvek100::OwnerType;

namespace {

// Record class under which the tests create their persons; the holder ids in the seeded entries
// come from records of this class.
constexpr int PersonClass = 5;

// The transfer page as the keys page reaches it: remembers what it was asked to prepare.
class FakeTransferPage : public QWidget, public shell::TransferPage
{
public:
    // The arguments the tests compare. The two names, the item list and the other texts handed to
    // prepareTransfer are not kept.
    struct Call
    {
        int kind;
        int64_t holder;
        int64_t storage;
        QString copyId;
        int quantity;
        QString guid;
    };
    QWidget* widget() override { return this; }
    void createHelpBrowser() override {}
    void highlightModePanel(QWidget*) override {}
    // Answers true without touching the store, so after a prepared return or loss the seeded
    // entries still stand and the next action can start from the same grid.
    bool prepareTransfer(int kind, int64_t holderId, int64_t storageId, const QString&, const QString&,
                         const QString& copyMark, int quantity, const TItemList*, const QString&,
                         const QString& guid) override
    {
        calls.push_back({kind, holderId, storageId, copyMark, quantity, guid});
        return true;
    }
    // Grows over the whole test in the order of the requests. Tests that loop over cases clear it
    // first, so that calls[0] is the request of the current case.
    std::vector<Call> calls;
};

// Takes over the objects the page hands to printing, so a test can still look into them after the
// click has returned and the page's own entries have changed.
class PrintRecorder : public shell::PrintServices
{
public:
    void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                            std::unique_ptr<TDoneTransfersList> transfers) override
    {
        receipts.push_back({std::move(possession), std::move(transfers)});
    }
    // Keeps the person alone; the list of transfers is destroyed when the call returns.
    void printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList>, bool) override
    {
        protocols.push_back(personId);
    }
    std::vector<std::pair<std::unique_ptr<TOwnerInfo>, std::unique_ptr<TDoneTransfersList>>> receipts;
    std::vector<int64_t> protocols;
};

// Plays the windows opened from the page. A test sets copiesAction and entryForCopies beforehand,
// and the fake behaves as if the user had chosen that action on a copy marked "17" held by that
// entry.
class FakeTools : public shell::ToolServices
{
public:
    bool editPossession(const TOwnerInfo& possession) override
    {
        edited << possession.guid;
        return true;
    }
    // As the window does: a refused action leaves nothing chosen.
    int showMarkedCopies(int64_t keyId, std::unique_ptr<TUniquePieces_LineInfo>& line,
                         const TCopyActionRefusal& refused) override
    {
        line = std::make_unique<TUniquePieces_LineInfo>();
        line->keyId = keyId;
        line->marking = QStringLiteral("17");
        line->entry = entryForCopies;
        if (refused && refused(copiesAction, *line, false)) {
            line.reset();
            return 0;
        }
        return copiesAction;
    }
    QStringList edited;
    int copiesAction = 0;
    // Borrowed from the grid, not owned. It has to be set again before each click that may follow
    // a rebuild of the grid, or it would point to an entry of the former filling.
    TOwnerInfo* entryForCopies = nullptr;
};

// The keys page over the keys fixture, with holders of key "K 17" and stand-ins for the transfer page,
// printing and the tools.
class FrameKeysHoldersTest : public KeysPageFixture
{
protected:
    void SetUp() override
    {
        KeysPageFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // lines below would go on with a store that was not set up.
        if (HasFatalFailure())
            return;
        mueller = db().newNamedRecord(PersonClass, "Müller", {});
        bauer = db().newNamedRecord(PersonClass, "Bauer", {});
        // The fakes are members of the fixture and are registered by address. They are in place
        // before the page is made, and TearDown withdraws the addresses before the members
        // themselves are destroyed.
        UnitMorvek100Win::registerPageFrame(shell::pgTransfer, &transfer);
        shell::setPrintServices(&printer);
        shell::setToolServices(&tools);
        page = makePage();
    }
    void TearDown() override
    {
        // The page goes first, so the transfer page, printing and tools it works with are still
        // registered while it is being destroyed.
        page.reset();
        UnitMorvek100Win::clearPageFrames();
        shell::setPrintServices(nullptr);
        shell::setToolServices(nullptr);
        KeysPageFixture::TearDown();
    }
    // Holder entries of the key: kind letter (A + kind), holder id, then quantity|date|deadline|remark|
    // document|copy id|protocol|time|cabinet|GUID|PDF date|PDF GUID.
    void seedHolders(const QStringList& entries)
    {
        db().setValue(key, "own", entries.join(QLatin1Char(';')).toUtf8());
        page->showRecord(key);
    }
    // Five entries, dated in rising order: Müller holds D-1 and D-3, Bauer holds D-2 and has lost
    // one piece, and one piece is damaged with holder 0. Sorted by date they fill rows 1 to 5
    // under the header row 0. Only the first has a GUID, so an action on another one shows how a
    // missing GUID is supplied.
    void seedStandard()
    {
        seedHolders(
            {QStringLiteral("E%1=1|2026-01-10|2026-06-30|Schrank oben|D-1|AB-3||08:15|0|%2").arg(mueller).arg(GuidA),
             QStringLiteral("E%1=2|2026-02-01|||D-2").arg(bauer), QStringLiteral("E%1=1|2026-03-05|||D-3").arg(mueller),
             QStringLiteral("F%1=1|2026-03-07").arg(bauer), QStringLiteral("G0=1|2026-03-08")});
    }
    // Grid coordinates are column first, then row, with the header as row 0. The entry hangs on
    // column 0; a row without one, such as the empty row of a key without holders, gives nullptr.
    TOwnerInfo* rowPossession(int row) { return dynamic_cast<TOwnerInfo*>(page->OwnersGrid->object(0, row)); }
    // First match in the order the grid shows at the moment, or -1 if the kind is not shown. With
    // the standard entries sorted by date, owAPerson gives row 1, Müller's entry with the GUID.
    int rowOfKind(int kind)
    {
        for (int r = 1; r < page->OwnersGrid->rowCount(); ++r)
            if (rowPossession(r) && rowPossession(r)->ownerType == kind)
                return r;
        return -1;
    }
    // Selecting from code is followed by an explicit update of the actions, so the buttons fit the
    // new row before they are checked. The assertion ends only this helper: a row of -1 is
    // reported as a failure here, but the calling test runs on.
    void selectRow(int row)
    {
        ASSERT_TRUE(WordWrapUnit::selectGridRow(page->OwnersGrid, row));
        page->updatePossessionActions();
    }

    // Carried by Müller's first holding (D-1) alone, so a request with this GUID proves that his
    // other holding (D-3) was not taken in its place.
    static constexpr const char* GuidA = "{11111111-2222-3333-4444-555555555555}";
    int64_t mueller = 0, bauer = 0;
    FakeTransferPage transfer;
    PrintRecorder printer;
    FakeTools tools;
};

} // namespace

// Tests the pure decision without a page: the kind of the entry and the editing state go in, the
// set of allowed actions comes out.
TEST(KeysHolders, ActionsFollowTheHolderKindAndStopWhileEditing)
{
    using A = KeysHolders::TPossessionActions;
    // The arguments fill the fields of TPossessionActions in their declared order, so a new or
    // moved field there shifts the meaning of this table. The last two are true for every kind
    // listed and are therefore fixed here.
    const auto actions = [](bool g, bool r, bool l, bool f, bool pr, bool lc) {
        return A{g, r, l, f, pr, lc, true, true};
    };
    const struct
    {
        int kind;
        A expected;
    } cases[] = {{UnitMorvek100::owAPerson, actions(true, true, true, false, true, true)},
                 {UnitMorvek100::owBunch, actions(false, true, true, false, true, true)},
                 {UnitMorvek100::owLost, actions(true, false, false, true, true, true)},
                 {UnitMorvek100::owDamaged, actions(false, false, false, false, true, false)},
                 {UnitMorvek100::owStandardStorage, actions(false, false, false, false, false, false)}};
    // Each kind is asked twice. While editing, the answer must equal a default-made set whatever
    // the kind is, the same as for no entry at all.
    for (const auto& c : cases) {
        TOwnerInfo p;
        p.ownerType = c.kind;
        EXPECT_EQ(KeysHolders::possessionActions(&p, false), c.expected) << c.kind;
        EXPECT_EQ(KeysHolders::possessionActions(&p, true), A{}) << c.kind;
    }
    EXPECT_EQ(KeysHolders::possessionActions(nullptr, false), A{});
}

// The typed text is lowered by lowerAscii before matchesSearch sees it. "MÜL" becomes "mÜl",
// because Ü is left alone, and so does not occur in "Müller", while "mül" does. The match may lie
// anywhere ("er" in "Bauer") and may come from the copy id instead of the holder: "ab" finds Bauer
// through AB-3. An empty search shows everything.
TEST(KeysHolders, SearchLowersOnlyPlainLetters)
{
    const struct
    {
        const char* typed;
        const char* holder;
        const char* copy;
        bool shown;
    } cases[] = {{"", "Bauer", "", true},       {"mül", "Müller", "", true}, {"MÜL", "Müller", "", false},
                 {"ab", "Bauer", "AB-3", true}, {"ab", "Müller", "", false}, {"er", "Bauer", "", true},
                 {"x-1", "Lager", "X-1", true}};
    for (const auto& c : cases)
        EXPECT_EQ(KeysHolders::matchesSearch(KeysHolders::lowerAscii(QString::fromUtf8(c.typed)),
                                             QString::fromUtf8(c.holder), QString::fromUtf8(c.copy)),
                  c.shown)
            << c.typed << " / " << c.holder;
}

// Three small functions the page builds on, tested without a grid.
TEST(KeysHolders, SmallDecisions)
{
    const struct
    {
        const char* available;
        // A blank field asks nothing, nor does a positive number with spaces around it (" 2 ").
        // Zero, a negative number and text that is no number all ask.
        bool asks;
    } stock[] = {{"", false}, {"  ", false}, {"3", false}, {" 2 ", false}, {"0", true}, {"-1", true}, {"abc", true}};
    for (const auto& c : stock)
        EXPECT_EQ(KeysHolders::asksNegativeStock(QString::fromLatin1(c.available)), c.asks) << c.available;

    // No match gives 0, one gives 1, three are cut down to 2, meaning more than one. A single
    // match with 0 as the second argument also gives 2, so a caller that waits for 1 does not take
    // it for a unique hit.
    EXPECT_EQ(KeysHolders::selectionResult(0, 7), 0);
    EXPECT_EQ(KeysHolders::selectionResult(1, 7), 1);
    EXPECT_EQ(KeysHolders::selectionResult(3, 7), 2);
    EXPECT_EQ(KeysHolders::selectionResult(1, 0), 2);

    TOwnerInfo p;
    p.holderId = 7;
    p.date = QStringLiteral("2026-01-10");
    p.documentNumber = QStringLiteral("D-1");
    // An empty date or document number is not compared, so the holder alone is enough here.
    // Whatever is given must agree, and a different holder fails even with both left empty.
    EXPECT_TRUE(KeysHolders::matchesHolding(p, 7, {}, {}));
    EXPECT_TRUE(KeysHolders::matchesHolding(p, 7, QStringLiteral("2026-01-10"), QStringLiteral("D-1")));
    EXPECT_FALSE(KeysHolders::matchesHolding(p, 7, QStringLiteral("2026-01-11"), {}));
    EXPECT_FALSE(KeysHolders::matchesHolding(p, 7, {}, QStringLiteral("D-2")));
    EXPECT_FALSE(KeysHolders::matchesHolding(p, 8, {}, {}));
}

// The grid keeps one empty row under the header, so the row count is 2 and not 1. That row can be
// selected like any other but carries no entry, and the actions have to cope with that.
TEST_F(FrameKeysHoldersTest, AKeyWithoutHoldersShowsOneEmptyRowAndNoActions)
{
    page->showRecord(key);
    EXPECT_EQ(page->OwnersGrid->rowCount(), 2);
    EXPECT_EQ(rowPossession(1), nullptr);
    selectRow(1);
    for (QPushButton* b : {page->KeyGotoMaBtn, page->KeyReturnBtn, page->KeyLostBtn, page->KeyFoundBtn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(page->Frist1->isEnabled());
    // selectedPossession fills the object it is given and reports through its result whether there
    // was an entry; the temporary lives until the end of this line, which is long enough.
    EXPECT_FALSE(page->selectedPossession(*std::make_unique<TOwnerInfo>()));
}

// Row counts include the header: five entries make 6. Searching "mül" leaves Müller's two holdings
// (3), "ab" leaves the one with copy AB-3 (2), and hiding lost and damaged entries leaves the
// three held by persons (4).
TEST_F(FrameKeysHoldersTest, GridListsTheHoldersAndTheSearchFiltersThem)
{
    seedStandard();
    ASSERT_EQ(page->OwnersGrid->rowCount(), 6);
    const int first = 1; // sorted by date: Müller's first holding
    EXPECT_TRUE(page->OwnersGrid->cell(0, first).startsWith(QString::fromUtf8("Müller")));
    EXPECT_EQ(page->OwnersGrid->cell(1, first), QStringLiteral("1"));
    EXPECT_EQ(page->OwnersGrid->cell(2, first), QStringLiteral("AB-3"));
    // The expected dates come from the same conversion the application has, so the test does not
    // depend on how dates are written for display.
    QString issued, deadline;
    ParamsUnit::isoToDisplayDate(issued, QStringLiteral("2026-01-10"));
    ParamsUnit::isoToDisplayDate(deadline, QStringLiteral("2026-06-30"));
    EXPECT_EQ(page->OwnersGrid->cell(3, first), issued);
    EXPECT_EQ(page->OwnersGrid->cell(4, first), deadline);
    EXPECT_EQ(page->OwnersGrid->cell(5, first), QStringLiteral("Schrank oben"));

    selectRow(2);
    shoot(QStringLiteral("holders"));
    page->OwnerSeekEd->setText(QString::fromUtf8("mül"));
    EXPECT_EQ(page->OwnersGrid->rowCount(), 3);
    shoot(QStringLiteral("holders-search"));
    // The field's yellow ground tells the user that the grid is filtered; it has to vanish
    // together with the filter, as checked after the reset below.
    EXPECT_EQ(page->OwnerSeekEd->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x00));
    page->OwnerSeekEd->setText(QStringLiteral("ab"));
    EXPECT_EQ(page->OwnersGrid->rowCount(), 2);
    EXPECT_EQ(rowPossession(1)->copyId, QStringLiteral("AB-3"));
    page->resetHolderSearch(false);
    EXPECT_EQ(page->OwnersGrid->rowCount(), 6);
    EXPECT_NE(page->OwnerSeekEd->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x00));

    page->ShowDefectAndLostKeys->trigger(); // unchecks: lost and damaged entries leave the grid
    EXPECT_EQ(page->OwnersGrid->rowCount(), 4);
}

// A holder's text longer than the grid's column length is cut there with an ellipsis as its last character, so the
// reader sees that the name goes on; one that fits shows whole, and the whole one is the row's hint.
TEST_F(FrameKeysHoldersTest, AHolderCutToTheColumnLengthEndsInAnEllipsis)
{
    const struct
    {
        const char* name;
        const char* department;
        const char* shown;
    } cases[] = {
        {"Schäfer-Großkopf, Anneliese Henriette M.", "", "Schäfer-Großkopf, Anneliese Henriette M."},
        {"Müller-Lüdenscheidt, Hans-Joachim", "Gebäudemanagement", "Müller-Lüdenscheidt, Hans-Joachim (Gebä…"},
        // A character beyond the 16-bit range is never halved by the cut.
        {"Schäfer-Großkopf, Anneliese Henriette \xF0\xA0\x80\x8B\xF0\xA0\x80\x8B", "",
         "Schäfer-Großkopf, Anneliese Henriette …"},
    };
    QStringList entries;
    for (const auto& c : cases) {
        const int64_t person = db().newNamedRecord(PersonClass, QByteArray(c.name), {});
        // The department is part of the holder's text and is what pushes the second case over the
        // limit. It has to be stored before the grid is filled.
        db().setValueW(person, "Abt", QString::fromUtf8(c.department));
        entries << QStringLiteral("E%1=1|2026-01-10").arg(person);
    }
    seedHolders(entries);
    TStringGrid* grid = page->OwnersGrid;
    ASSERT_EQ(grid->rowCount(), 4);
    QStringList shown, hints;
    for (int r = 1; r < grid->rowCount(); ++r) {
        // The model leaves the header out, so grid row r is model row r - 1. Display text and hint
        // are read from the same cell, since one is cut and the other whole.
        const QModelIndex cell = grid->model()->index(r - 1, 0);
        shown << cell.data(Qt::DisplayRole).toString();
        hints << cell.data(Qt::ToolTipRole).toString();
    }
    // The entries share one date, so their order in the grid is not fixed; each expected text is
    // looked for among all rows instead of in a certain one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = QString::fromUtf8(c.shown);
        EXPECT_TRUE(shown.contains(expected)) << shown.join(QLatin1Char('|')).toStdString();
        // Guards the table itself: an expected text longer than the limit could not be a correctly
        // cut one.
        EXPECT_LE(expected.size(), HolderUnit::HolderTextLength);
    }
    EXPECT_TRUE(hints.contains(QString::fromUtf8("Müller-Lüdenscheidt, Hans-Joachim (Gebäudemanagement)")))
        << hints.join(QLatin1Char('|')).toStdString();
}

// Two persons of one name in the holder grid read as much of their name as the column's width lets, in either
// language: whole where the column has room, shortened before what tells them apart where it has not, that part kept
// whole, and the texts follow the column's edge as the user drags it (the rows take both ways of drawing, plain and
// tinted).
TEST_F(FrameKeysHoldersTest, NamesakesShowAsMuchOfTheirNameAsTheColumnLets)
{
    // Name and department are the same for both persons, so the number stored below is the one
    // thing that separates them, "44974" against "44975". A shortened text that lost it would show
    // two equal rows.
    const QByteArray name = "Abendroth, Heinrich-Wilhelm";
    int64_t first = 0, second = 0;
    for (int64_t* id : {&first, &second}) {
        *id = db().newNamedRecord(PersonClass, name, {});
        db().setValueW(*id, "Abt", QString::fromUtf8("Institut für Botanik"));
    }
    db().setValue(first, "Nr", "44974");
    db().setValue(second, "Nr", "44975");
    const struct
    {
        uint8_t language;
        const char* number;
    } languages[] = {{langGerman, "Nr."}, {langEnglish, "No."}};
    for (const auto& l : languages) {
        morvek::test::ScopedLanguage language(l.language, l.language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        SCOPED_TRACE(l.number);
        // Seeded again in each round, inside the language scope: the holder texts contain "Nr." or
        // "No." and have to be built while that language is loaded.
        seedHolders({QStringLiteral("E%1=1|2026-01-10").arg(first), QStringLiteral("E%1=1|2026-01-11").arg(second)});
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        TStringGrid* grid = page->OwnersGrid;
        ASSERT_EQ(grid->rowCount(), 3);
        QStringList marks;
        for (int64_t id : {first, second})
            marks << QStringLiteral(" (Institut für Botanik, %1 %2)")
                         .arg(QString::fromLatin1(l.number))
                         .arg(QString::fromLatin1(db().getValue(id, "Nr")));
        const QStringList whole = {QString::fromUtf8(name) + marks[0], QString::fromUtf8(name) + marks[1]};
        // Compared as sets, because the test is about the texts and not about which of the two
        // persons stands first.
        ASSERT_EQ(QSet<QString>({grid->cell(0, 1), grid->cell(0, 2)}), QSet<QString>(whole.begin(), whole.end()));
        // cell() gives the full text however narrow the column is, so shortening can be seen only
        // in what is drawn. The viewport is painted into a recorder, and the text that falls into
        // each row's first cell is picked out.
        const auto painted = [grid] {
            morvek::test::TextRecorder recorder(grid->viewport()->size());
            morvek::test::recordPainting(grid->viewport(), recorder);
            QStringList texts;
            for (int r = 1; r < 3; ++r)
                texts << recorder.textIn(grid->visualRect(grid->model()->index(r - 1, 0)));
            return texts;
        };
        // Twenty pixels more than the text needs, to leave room for the margins of the cell. The
        // drag helper takes a distance, hence the target width minus the present one.
        const int wholeWidth = grid->fontMetrics().horizontalAdvance(whole[0]) + 20;
        morvek::test::dragGridColumnEdge(grid, 0, wholeWidth - grid->horizontalHeader()->sectionSize(0));
        ASSERT_GE(grid->horizontalHeader()->sectionSize(0), wholeWidth);
        EXPECT_EQ(painted(), QStringList({grid->cell(0, 1), grid->cell(0, 2)}));

        // Room for the mark and a few letters of the name.
        const int narrow = grid->fontMetrics().horizontalAdvance(marks[0] + QStringLiteral("Abendroth")) + 12;
        morvek::test::dragGridColumnEdge(grid, 0, narrow - grid->horizontalHeader()->sectionSize(0));
        ASSERT_EQ(grid->horizontalHeader()->sectionSize(0), narrow);
        const QStringList shortened = painted();
        ASSERT_EQ(shortened.size(), 2);
        for (int r = 1; r < 3; ++r) {
            const QString cell = grid->cell(0, r), shown = shortened[r - 1];
            // The name is plain ASCII, so its length in bytes is also its length in characters,
            // and the rest of the cell is the mark in brackets. The drawn text must be the start
            // of the name, an ellipsis and this mark in full, for example "Abend… (Institut für
            // Botanik, Nr. 44974)".
            const QString mark = cell.mid(name.size());
            SCOPED_TRACE(shown.toStdString());
            EXPECT_TRUE(shown.endsWith(QChar(0x2026) + mark));
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Abend")));
            EXPECT_LT(shown.size(), cell.size());
        }
        EXPECT_NE(shortened[0], shortened[1]);
        // The page is hidden so that the next language starts with showing it afresh and waiting
        // for its window again.
        page->hide();
    }
}

// A copy's marking is often longer than the caption "Kenn" above it: the short columns are as wide as their
// caption and their longest text, drawn whole (a marking cut to "GS…" names no copy).
TEST_F(FrameKeysHoldersTest, ShortColumnsHoldTheirCaptionAndLongestTextWhole)
{
    // The copy id is the sixth field, so four bars follow the date: deadline, remark and document
    // number stay empty.
    seedHolders({QStringLiteral("E%1=1|2026-01-10||||GS-A1-0017-Süd").arg(mueller),
                 QStringLiteral("E%1=12|2026-02-01||||K-3").arg(bauer)});
    page->show();
    // Lets the events that follow show() run first, so the widths measured below are those of the
    // laid out page.
    QApplication::processEvents();
    TStringGrid* grid = page->OwnersGrid;
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->cell(2, 1), QString::fromUtf8("GS-A1-0017-Süd"));
    // The delegate counts the text in its size hint only if the option says there is text to
    // display, and it measures in the option's font. Both are set by hand since no view is drawing
    // here.
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    option.font = grid->font();
    option.features = QStyleOptionViewItem::HasDisplay;
    for (int c = 1; c < 5; ++c)
        for (int r = 0; r < grid->rowCount(); ++r) {
            const int needed = grid->itemDelegate()->sizeHint(option, grid->model()->index(r, c)).width() + 1;
            EXPECT_GE(grid->colWidth(c), needed) << grid->cell(c, r).toStdString();
        }
}

// Mouse clicks as the window system delivers them: on the header's viewport a click sorts by that column (a
// second one reverses), a right click on a row makes it the row the menu acts on.
TEST_F(FrameKeysHoldersTest, HeaderClicksSortAndARightClickChoosesTheRow)
{
    seedStandard();
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // Before any click the rows stand by date, with Müller's holding of 2026-01-10 first. Sorting
    // by holder has to bring Bauer to the top, which makes the effect of the first click visible.
    const QStringList before = morvek::test::gridColumn(page->OwnersGrid, 0);
    ASSERT_TRUE(before.first().startsWith(QString::fromUtf8("Müller")));
    const auto [once, twice] = morvek::test::clickGridHeaderTwice(page->OwnersGrid, 0);
    EXPECT_TRUE(once.first().startsWith(QStringLiteral("Bauer"))) << once.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(twice, morvek::test::reversed(once));

    // Two different rows in turn, so the second click has to move the selection away from the
    // first. The entry is read before the click to compare it with the selected object afterwards.
    for (int row : {3, 2}) {
        const TOwnerInfo* entry = rowPossession(row);
        ASSERT_TRUE(morvek::test::rightClickGridRow(page->OwnersGrid, row));
        EXPECT_EQ(page->OwnersGrid->row(), row);
        EXPECT_EQ(WordWrapUnit::getGridRowObject(page->OwnersGrid), entry);
    }
}

// A header click keeps the clicked holding selected: Return then acts on it, not on the holding the sort put
// in its row.
TEST_F(FrameKeysHoldersTest, AfterASortReturnActsOnTheClickedHolding)
{
    seedStandard();
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    morvek::test::clickGridRow(page->OwnersGrid, 1);
    // The pointer is compared across the sort, which works because sorting moves the entries to
    // other rows and does not read them anew. Bauer comes to the top, so row 1 now holds another
    // entry while the chosen one stays selected.
    const TOwnerInfo* chosen = rowPossession(1);
    ASSERT_EQ(chosen->holderId, mueller);
    morvek::test::clickGridHeader(page->OwnersGrid, 0);
    ASSERT_NE(rowPossession(1), chosen) << "the sort moved the holding";
    EXPECT_EQ(WordWrapUnit::getGridRowObject(page->OwnersGrid), chosen);
    QTest::mouseClick(page->KeyReturnBtn, Qt::LeftButton);
    ASSERT_EQ(transfer.calls.size(), 1u);
    EXPECT_EQ(transfer.calls[0].holder, mueller);
    // Müller has two holdings, so his holder id alone would not show which one was returned; the
    // GUID does.
    EXPECT_EQ(transfer.calls[0].guid, QString::fromLatin1(GuidA));
}

// ShowClock1Click switches the view back and forth. Row 1 is the standard entry with a time,
// 08:15, so the second click must bring back the bare date.
TEST_F(FrameKeysHoldersTest, TheTimeViewShowsTheIssueTimeInAWiderColumn)
{
    seedStandard();
    const int narrow = page->OwnersGrid->colWidth(3);
    const QString date = page->OwnersGrid->cell(3, 1);
    page->ShowClock1Click();
    EXPECT_EQ(page->OwnersGrid->cell(3, 1), date + QStringLiteral(" 08:15"));
    EXPECT_GT(page->OwnersGrid->colWidth(3), narrow);
    page->ShowClock1Click();
    EXPECT_EQ(page->OwnersGrid->cell(3, 1), date);
}

// Walks through damaged, lost and held rows and checks buttons and menu entries against the kind
// of the row. The menu entries are set when the menu opens, so KeyOwnersPopupPopup is called
// before they are looked at.
TEST_F(FrameKeysHoldersTest, ActionsOfTheSelectedRowAndNoneWhileEditing)
{
    seedStandard();
    selectRow(rowOfKind(UnitMorvek100::owDamaged));
    EXPECT_TRUE(page->PrintReceipt1->isEnabled());
    EXPECT_FALSE(page->KeyReturnBtn->isEnabled());
    EXPECT_FALSE(page->KeyGotoMaBtn->isEnabled());
    page->KeyOwnersPopupPopup();
    EXPECT_TRUE(page->NotDamaged1->isEnabled());
    EXPECT_FALSE(page->ShowReceipt1->isEnabled());

    selectRow(rowOfKind(UnitMorvek100::owLost));
    EXPECT_TRUE(page->KeyFoundBtn->isEnabled());
    EXPECT_TRUE(page->KeyGotoMaBtn->isEnabled());
    EXPECT_FALSE(page->KeyLostBtn->isEnabled());
    page->KeyOwnersPopupPopup();
    EXPECT_FALSE(page->NotDamaged1->isEnabled());

    selectRow(rowOfKind(UnitMorvek100::owAPerson));
    EXPECT_TRUE(page->KeyReturnBtn->isEnabled());
    // The row stays the same and only the editing state changes: the return button that was
    // enabled a moment ago has to go off.
    ASSERT_TRUE(page->startEdit());
    EXPECT_FALSE(page->KeyReturnBtn->isEnabled());
    EXPECT_FALSE(page->Frist1->isEnabled());
    page->cancelEdit();
}

// The result follows selectionResult: 0 for no match, 1 for exactly one, 2 for more. The page is
// cleared first, so the call itself has to load the key and make it the current one.
TEST_F(FrameKeysHoldersTest, SelectPossessionCountsTheHoldersEntries)
{
    seedStandard();
    page->clearRecord();
    EXPECT_EQ(page->selectPossession(key, bauer, QStringLiteral("2026-02-01"), {}, 0), 1);
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, key);
    TOwnerInfo selected;
    ASSERT_TRUE(page->selectedPossession(selected));
    EXPECT_EQ(selected.holderId, bauer);
    EXPECT_EQ(selected.documentNumber, QStringLiteral("D-2"));

    // Two holdings of Müller: the first is selected and the grid shows only his.
    EXPECT_EQ(page->selectPossession(key, mueller, {}, {}, 0), 2);
    EXPECT_FALSE(page->OwnerSeekEd->text().isEmpty());
    ASSERT_TRUE(page->selectedPossession(selected));
    EXPECT_EQ(selected.documentNumber, QStringLiteral("D-1"));

    EXPECT_EQ(page->selectPossession(key, mueller, {}, QStringLiteral("D-9"), 0), 0);
    // The answer is 2 here, never a unique hit: selectionResult gives 2 even for a single match
    // when its second argument is 0.
    EXPECT_EQ(page->selectPossession(key, 0, {}, {}, 0), 2);

    ASSERT_TRUE(page->startEdit());
    // Going to another key would drop the entry being edited, so the call refuses with 0 although
    // the key exists.
    EXPECT_EQ(page->selectPossession(bunch, bauer, {}, {}, 0), 0); // another key while editing
    page->cancelEdit();

    // One match with action 3 starts its return.
    EXPECT_EQ(page->selectPossession(key, bauer, {}, QStringLiteral("D-2"), 3), 1);
    ASSERT_EQ(transfer.calls.size(), 1u);
    EXPECT_EQ(transfer.calls[0].kind, tmReturn);
    EXPECT_EQ(transfer.calls[0].holder, bauer);
}

// The argument of getSelectedPossession decides whether a missing GUID is supplied. With false the
// entry comes back as it is; with true a GUID is written to the store, the grid is filled again
// and the new row's entry is returned.
TEST_F(FrameKeysHoldersTest, AnEntryWithoutGuidGetsOneAndIsFoundAgainAfterTheRefresh)
{
    seedStandard();
    ASSERT_EQ(page->selectPossession(key, bauer, {}, QStringLiteral("D-2"), 0), 1);
    TOwnerInfo* before = page->getSelectedPossession(false);
    ASSERT_TRUE(before && before->guid.isEmpty());

    // The entry returned here is to be used from now on. The pointer taken before belongs to the
    // filling that storing the GUID has replaced.
    TOwnerInfo* p = page->getSelectedPossession(true);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->guid.isEmpty());
    EXPECT_EQ(p->holderId, bauer);
    EXPECT_EQ(p->documentNumber, QStringLiteral("D-2"));
    EXPECT_EQ(page->getSelectedPossession(false), p); // its row is the selected one
    EXPECT_TRUE(db().peekValue(key, "own").contains(p->guid.toUtf8()));
    // Copied, because the searches and selections below refill the grid and the entry behind p may
    // be gone by then.
    const QString guid = p->guid;

    page->OwnerSeekEd->setText(QString::fromUtf8("mül")); // a search left in the grid does not hide it
    EXPECT_TRUE(page->selectPossessionByGuid(key, guid, 0));
    EXPECT_EQ(page->getSelectedPossession(false)->documentNumber, QStringLiteral("D-2"));
    page->clearRecord();
    EXPECT_TRUE(page->selectPossessionByGuid(key, guid, 0));
    EXPECT_EQ(page->getSelectedPossession(false)->documentNumber, QStringLiteral("D-2"));
    EXPECT_FALSE(page->selectPossessionByGuid(key, QStringLiteral("{00000000-0000-0000-0000-000000000001}"), 0));
}

// The GUID step the keys and persons grids share, at each of its ends: an entry that has one is taken as it is; one
// without is given one, and the grid's rebuilt entry is taken only when the grid finds and selects it again; a lost
// entry leaves nothing and is reported as the page asks.
TEST_F(FrameKeysHoldersTest, TheSharedGuidStepEndsWithTheRebuiltEntryOrNone)
{
    // The flags found and selected are the answers of the fake grid. They play no part in the
    // first case, where an entry with a GUID is accepted with no rebuild at all. In the last case
    // the entry is found but cannot be selected, which counts as lost just as not finding it does.
    struct Case
    {
        const char* what;
        bool withGuid;
        bool found;
        bool selected;
        bool lostAsError;
        bool answer;
        int rebuilds;
        platform::MessageKind report; // Plain: none
    };
    const Case cases[] = {
        {"has one", true, true, true, false, true, 0, platform::MessageKind::Plain},
        {"found again", false, true, true, false, true, 1, platform::MessageKind::Plain},
        {"gone after the rebuild", false, false, true, false, false, 1, platform::MessageKind::Information},
        {"row not shown", false, true, false, true, false, 1, platform::MessageKind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier round may have stored a GUID for D-2. Seeding anew brings back an entry
        // without one, which the assertion on the GUID below relies on.
        seedStandard();
        ASSERT_EQ(page->selectPossession(key, bauer, {}, QStringLiteral("D-2"), 0), 1);
        TOwnerInfo* possession =
            c.withGuid ? rowPossession(rowOfKind(UnitMorvek100::owAPerson)) : page->getSelectedPossession(false);
        ASSERT_NE(possession, nullptr);
        ASSERT_EQ(possession->guid.isEmpty(), !c.withGuid);
        // ensureGuid changes the pointer it is given, to the rebuilt entry or to nullptr, so the
        // original address is kept aside for the comparison.
        TOwnerInfo* const given = possession;
        TOwnerInfo rebuilt;
        int rebuilds = 0;
        QString askedFor;
        m_ui->dialogs.clear();
        // The lookup is the caller's side of the step. Here rebuild only counts, find notes the
        // GUID it is asked for, and select accepts nothing but the object that find gave out.
        PossessionActions::TGuidLookup grid;
        grid.rebuild = [&] { ++rebuilds; };
        grid.find = [&](const QString& guid) {
            askedFor = guid;
            return c.found ? &rebuilt : nullptr;
        };
        grid.select = [&](TOwnerInfo* found) { return found == &rebuilt && c.selected; };
        grid.lostAsError = c.lostAsError;
        EXPECT_EQ(PossessionActions::ensureGuid(possession, grid), c.answer);
        EXPECT_EQ(rebuilds, c.rebuilds);
        EXPECT_EQ(possession, c.withGuid ? given : c.answer ? &rebuilt : nullptr);
        // Holds for the lost cases too: the GUID is written before the grid is rebuilt, so it
        // stays in the store even if the entry cannot be shown again.
        if (c.rebuilds > 0) {
            EXPECT_FALSE(askedFor.isEmpty());
            EXPECT_TRUE(db().peekValue(key, "own").contains(askedFor.toUtf8())) << "the GUID is stored";
        }
        if (c.report == platform::MessageKind::Plain) {
            EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
        } else {
            ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
            EXPECT_EQ(m_ui->dialogs.shown().first().kind, c.report);
        }
    }
    TOwnerInfo* none = nullptr;
    // No entry means false, whatever the lookup holds; it is empty here, so this path must not
    // depend on any of its callbacks.
    EXPECT_FALSE(PossessionActions::ensureGuid(none, {}));
}

// D-2 has no GUID, and printing and returning both need one. As the store refuses the write, each
// of them has to stop before it reaches the printer or the transfer page, and the stored holder
// text must stay the same byte for byte.
TEST_F(FrameKeysHoldersTest, AReadOnlyStoreGivesNoGuidAndPrintsNothing)
{
    seedStandard();
    ASSERT_EQ(page->selectPossession(key, bauer, {}, QStringLiteral("D-2"), 0), 1);
    const QByteArray own = db().peekValue(key, "own");
    db().setState(TMiniDB::StateDemo);
    m_ui->dialogs.clear();
    EXPECT_EQ(page->getSelectedPossession(true), nullptr);
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
    page->PrintReceipt1Click();
    EXPECT_TRUE(printer.receipts.empty());
    page->returnPossession();
    EXPECT_TRUE(transfer.calls.empty());
    db().setState(TMiniDB::StateNormal);
    EXPECT_EQ(db().peekValue(key, "own"), own);
}

TEST_F(FrameKeysHoldersTest, ReturnLossAndFoundArePreparedOnTheTransferPage)
{
    seedStandard();
    selectRow(1); // Müller's entry with a GUID
    page->KeyReturnBtn->click();
    // Selected again before the next click, so the test does not depend on where the selection
    // stands after a transfer was prepared.
    selectRow(1);
    page->KeyLostBtn->click();
    selectRow(rowOfKind(UnitMorvek100::owLost));
    page->KeyFoundBtn->click();
    ASSERT_EQ(transfer.calls.size(), 3u);
    EXPECT_EQ(transfer.calls[0].kind, tmReturn);
    EXPECT_EQ(transfer.calls[0].holder, mueller);
    EXPECT_EQ(transfer.calls[0].guid, QString::fromLatin1(GuidA));
    EXPECT_EQ(transfer.calls[0].quantity, 1);
    EXPECT_EQ(transfer.calls[1].kind, tmLost);
    EXPECT_EQ(transfer.calls[2].kind, tmFound);
    EXPECT_EQ(transfer.calls[2].holder, bauer);

    // Without the right nothing is prepared.
    UserAuthUnit::CurrentUserAuth().rights[UserCanKeyReturn] = UaNo;
    UserAuthUnit::CurrentUserAuth().rights[UserCanKeyLost] = UaNo;
    selectRow(1);
    // The methods are called directly and not through their buttons. That way the check of the
    // rights inside them is tested, even if a button were disabled already. The number of requests
    // stays at the three from above.
    page->returnPossession();
    page->lostPossession();
    EXPECT_EQ(transfer.calls.size(), 3u);
}

TEST_F(FrameKeysHoldersTest, NotDefectBooksOnlyAfterYes)
{
    seedStandard();
    const int damagedBefore = HolderUnit::countOfKind(key, UnitMorvek100::owDamaged, true);
    ASSERT_EQ(damagedBefore, 1);
    // Looks the damaged row up on every call, because the grid may have been filled again since
    // the last one.
    const auto notDefect = [this] {
        const int row = rowOfKind(UnitMorvek100::owDamaged);
        return morvek::test::clickMenuItem(morvek::test::openGridRowMenu(page->OwnersGrid, row), "NotDamaged1");
    };
    // The answer is queued before the click, since the question is asked while the click is still
    // being handled.
    m_ui->dialogs.queueAnswer(platform::drCancel);
    ASSERT_TRUE(notDefect());
    EXPECT_EQ(HolderUnit::countOfKind(key, UnitMorvek100::owDamaged, true), 1);

    m_ui->dialogs.queueAnswer(platform::drYes);
    ASSERT_TRUE(notDefect());
    EXPECT_EQ(HolderUnit::countOfKind(key, UnitMorvek100::owDamaged, true), 0);
    EXPECT_EQ(rowOfKind(UnitMorvek100::owDamaged), -1); // the grid shows the key again
}

// The page holds a state that another process has changed meanwhile. Booking must go by the stored
// entry with the same GUID and, when that is gone, must not fall back to the twin that looks
// alike.
TEST_F(FrameKeysHoldersTest, NotDefectOfADefectTakenBackAtAnotherWorkstationBooksNothingAndTellsIt)
{
    // Two defect entries alike but for their GUIDs: only the GUID tells them apart.
    const QString taken = QStringLiteral("{BBBBBBBB-2222-3333-4444-555555555555}");
    const QString kept = QStringLiteral("{CCCCCCCC-2222-3333-4444-555555555555}");
    // Eight bars follow the date, so the fields from the deadline to the cabinet stay empty and
    // the GUID lands in the tenth.
    seedHolders({QStringLiteral("G0=1|2026-03-08||||||||") + taken, QStringLiteral("G0=1|2026-03-08||||||||") + kept});
    // The other process reads the store from disk and would not see entries that are still in this
    // one's cache.
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {"take-back", QString::number(key), taken, "1", "other@pc3"}), "done 1");
    ASSERT_EQ(other.finish(), 0);

    int row = -1;
    for (int r = 1; r < page->OwnersGrid->rowCount(); ++r)
        if (rowPossession(r) && rowPossession(r)->guid == taken)
            row = r;
    ASSERT_GT(row, 0) << "the page still shows what it read before";
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    morvek::test::clickGridRow(page->OwnersGrid, row);
    m_ui->dialogs.clear();
    m_ui->dialogs.queueAnswer(platform::drYes);
    ASSERT_TRUE(morvek::test::clickMenuItem(morvek::test::openGridRowMenu(page->OwnersGrid, row), "NotDamaged1"));

    // Reads the store again, so the checks below see what is saved and not what this process had
    // in memory.
    db().reloadDB();
    const std::unique_ptr<TOwnersInfoList> now = HolderUnit::loadOwnerList(key, 0, true);
    ASSERT_EQ(now->count(), 1);
    EXPECT_EQ(now->at(0)->guid, kept) << "the other defect entry is not taken instead";
    EXPECT_EQ(now->at(0)->quantityCount(), 1);
    QString holder;
    // The expected text is put together from the same message and holder text the application has,
    // with the line breaks converted in the same way, so it does not depend on the wording of the
    // language loaded.
    HolderUnit::holderText(holder, {UnitMorvek100::owDamaged, 0}, true);
    EXPECT_EQ(
        m_ui->dialogs.lastText(),
        LngUnit::withLineBreaks(UnitMorvek100Win::getText(16), LngUnit::LineBreak::Cr).arg("K 17", holder, "0", "1"));
    EXPECT_EQ(rowOfKind(UnitMorvek100::owDamaged), 1) << "the grid shows the stored state";
    EXPECT_EQ(page->OwnersGrid->rowCount(), 2);
}

TEST_F(FrameKeysHoldersTest, IssuingWarnsWhenNoCopyIsAvailable)
{
    // Ties the key to this cabinet, which the prepared issue must then name as its storage.
    db().link(key, cabA, 4, 8);
    const struct
    {
        const char* available;
        bool asks;
        int answer;
        bool prepared;
    } cases[] = {{"", false, 0, true},
                 {"2", false, 0, true},
                 {"0", true, platform::drCancel, false},
                 {"abc", true, platform::drYes, true}};
    for (const auto& c : cases) {
        db().setValue(key, "cnt", c.available);
        page->showRecord(key);
        transfer.calls.clear();
        m_ui->dialogs.clear();
        // Queued only where a question is expected. An answer nobody asks for would be left over
        // for the next case.
        if (c.asks)
            m_ui->dialogs.queueAnswer(c.answer);
        page->KeyTransferBtn->click();
        EXPECT_EQ(m_ui->dialogs.shown().size(), c.asks ? 1 : 0) << c.available;
        ASSERT_EQ(transfer.calls.size(), c.prepared ? 1u : 0u) << c.available;
        if (c.prepared) {
            EXPECT_EQ(transfer.calls[0].kind, tmIssue);
            // An issue from this button starts without a person; the holder is still to be chosen,
            // hence 0.
            EXPECT_EQ(transfer.calls[0].holder, 0);
            EXPECT_EQ(transfer.calls[0].storage, cabA);
        }
    }
}

// D-2 is chosen because it has no GUID: the receipt must carry one all the same, so it was stored
// on the way to printing.
TEST_F(FrameKeysHoldersTest, ReceiptsAndOverviewsGoToPrinting)
{
    seedStandard();
    ASSERT_EQ(page->selectPossession(key, bauer, {}, QStringLiteral("D-2"), 0), 1);
    page->PrintReceipt1Click();
    ASSERT_EQ(printer.receipts.size(), 1u);
    const auto& [possession, transfers] = printer.receipts[0];
    ASSERT_TRUE(possession && transfers);
    EXPECT_EQ(possession->holderId, bauer);
    EXPECT_FALSE(possession->guid.isEmpty()); // stored before printing
    ASSERT_EQ(transfers->count(), 1);
    EXPECT_EQ(transfers->at(0)->itemId, key);
    // The transfer line keeps the GUID as a QUuid and the holding as text, so the text is parsed
    // before comparing. Equal values tie the printed line to its holding.
    EXPECT_EQ(transfers->at(0)->lineGuid, QUuid::fromString(possession->guid));

    page->PrintLendControl1Click();
    EXPECT_EQ(printer.protocols, (std::vector<int64_t>{bauer}));

    // The print menu's single receipt without a selected row says so.
    WordWrapUnit::clearGrid(page->OwnersGrid);
    m_ui->dialogs.clear();
    page->PrintEinzelquittungsMenuClick();
    EXPECT_EQ(printer.receipts.size(), 1u);
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
}

// The tool window reports an action and the page turns it into a transfer. An issue is prepared
// with quantity 0, damage and return with 1, and an action the page does not know (99) prepares
// nothing.
TEST_F(FrameKeysHoldersTest, DetailsAndMarkedCopiesGoThroughTheTools)
{
    seedStandard();
    selectRow(1);
    page->Frist1->trigger();
    EXPECT_EQ(tools.edited, QStringList{QString::fromLatin1(GuidA)});

    const struct
    {
        int action;
        int kind;
        int quantity;
    } cases[] = {{tmIssue, tmIssue, 0}, {tmDamaged, tmDamaged, 1}, {tmReturn, tmReturn, 1}, {99, 0, 0}};
    for (const auto& c : cases) {
        transfer.calls.clear();
        selectRow(1);
        tools.copiesAction = c.action;
        // Taken from the grid in every round, since the action before may have replaced the
        // entries.
        tools.entryForCopies = rowPossession(1);
        page->KeyStampBtn->click();
        ASSERT_EQ(transfer.calls.size(), c.kind ? 1u : 0u) << c.action;
        if (c.kind) {
            EXPECT_EQ(transfer.calls[0].kind, c.kind);
            EXPECT_EQ(transfer.calls[0].quantity, c.quantity);
        }
        if (c.kind == tmIssue || c.kind == tmDamaged) {
            // The text comes from the marking of the chosen line ("17") and not from the holding's
            // own copy id, which is AB-3 in this row.
            EXPECT_EQ(transfer.calls[0].copyId, QStringLiteral("17"));
        }
    }
}

// The tool window may offer an action that does not fit the holder. A kind of 0 in the table means
// that nothing may be prepared: a lost piece cannot be lost again, one held by a person cannot be
// found, and its defect cannot be revoked. The buttons of the grid follow the same rules.
TEST_F(FrameKeysHoldersTest, MarkedCopiesLossFoundAndNotDefectActAsTheHoldersGrid)
{
    seedStandard();
    const struct
    {
        int action;
        int holderKind;
        int kind;
    } cases[] = {{tmLost, UnitMorvek100::owAPerson, tmLost},
                 {tmLost, UnitMorvek100::owLost, 0},
                 {tmFound, UnitMorvek100::owLost, tmFound},
                 {tmFound, UnitMorvek100::owAPerson, 0},
                 {tmNotDamaged, UnitMorvek100::owAPerson, 0}};
    for (const auto& c : cases) {
        transfer.calls.clear();
        tools.copiesAction = c.action;
        tools.entryForCopies = rowPossession(rowOfKind(c.holderKind));
        ASSERT_NE(tools.entryForCopies, nullptr);
        page->KeyStampBtn->click();
        ASSERT_EQ(transfer.calls.size(), c.kind ? 1u : 0u) << c.action << " " << c.holderKind;
        if (c.kind) {
            EXPECT_EQ(transfer.calls[0].kind, c.kind);
        }
    }

    // Defect revoked: booked after Yes, the copy's damaged entry is gone.
    tools.copiesAction = tmNotDamaged;
    tools.entryForCopies = rowPossession(rowOfKind(UnitMorvek100::owDamaged));
    m_ui->dialogs.queueAnswer(platform::drCancel);
    page->KeyStampBtn->click();
    EXPECT_EQ(HolderUnit::countOfKind(key, UnitMorvek100::owDamaged, true), 1);
    // Looked up again after the cancelled question, in case the page has filled the grid anew in
    // between.
    tools.entryForCopies = rowPossession(rowOfKind(UnitMorvek100::owDamaged));
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KeyStampBtn->click();
    EXPECT_EQ(HolderUnit::countOfKind(key, UnitMorvek100::owDamaged, true), 0);
}

// Two ways in which the GUID cannot be stored. In both the caller gets nullptr; under the lock the
// stored text must also stay as it was.
TEST_F(FrameKeysHoldersTest, NoGuidWhenTheEntryIsLockedOrChangedElsewhere)
{
    seedStandard();
    ASSERT_EQ(page->selectPossession(key, bauer, {}, QStringLiteral("D-2"), 0), 1);
    const QByteArray own = db().peekValue(key, "own");

    lockByOtherProcess(key);
    m_ui->dialogs.clear();
    EXPECT_EQ(page->getSelectedPossession(true), nullptr);
    EXPECT_EQ(db().peekValue(key, "own"), own);
    // Taken away before the second half, so that the failure there comes from the changed entry
    // and not from the lock.
    QFile::remove(folder() + QStringLiteral("/Data.wpi"));

    // Another workstation changed the entry after the grid was filled: it is not found again.
    db().setValue(key, "own", QByteArray(own).replace("D-2", "D-7"));
    m_ui->dialogs.clear();
    EXPECT_EQ(page->getSelectedPossession(true), nullptr);
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(91));
}

// No receipt is stored for this holding, so the page asks whether to make one. Cancel must print
// nothing; Yes goes the normal way through printing, with the GUID the entry already had.
TEST_F(FrameKeysHoldersTest, AMissingReceiptIsOfferedAnew)
{
    seedStandard();
    selectRow(1);
    m_ui->dialogs.queueAnswer(platform::drCancel);
    page->ShowReceipt1Click();
    EXPECT_TRUE(printer.receipts.empty());
    selectRow(1);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->ShowReceipt1Click();
    ASSERT_EQ(printer.receipts.size(), 1u);
    EXPECT_EQ(printer.receipts[0].first->guid, QString::fromLatin1(GuidA));
}

TEST_F(FrameKeysHoldersTest, TheRemarkOfTheRowUnderTheMouseIsTheHint)
{
    seedStandard();
    page->show();
    QApplication::processEvents();
    // The event is built by hand and sent straight to the viewport, so the result does not hang on
    // where the real pointer is. Column 2 is not the remark's column: the hint belongs to the
    // whole row.
    const auto moveOver = [this](int row) {
        const QRect cell = page->OwnersGrid->visualRect(page->OwnersGrid->model()->index(row - 1, 2));
        QMouseEvent move(QEvent::MouseMove, QPointF(cell.center()),
                         page->OwnersGrid->viewport()->mapToGlobal(cell.center()), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(page->OwnersGrid->viewport(), &move);
    };
    moveOver(1);
    EXPECT_EQ(page->OwnersGrid->toolTip(), QStringLiteral("Schrank oben"));
    // Bauer's entry has no remark, so moving there must clear the former hint and not leave
    // "Schrank oben" standing. LastHintRow then holds the row the pointer was over last.
    moveOver(2);
    EXPECT_EQ(page->OwnersGrid->toolTip(), QString());
    EXPECT_EQ(page->LastHintRow, 2);
}
