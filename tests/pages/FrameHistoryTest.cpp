/*
 * Checks how bookings written to the yearly history logs come back as rows of the history page.
 * The first tests call the plain logic for matching issues with returns, count texts, filters and
 * the choice of lines to delete. The others run over a keys fixture: a transfer is logged through
 * the store's writers and flushed, showHistory lists it, and the grid is read back from row 1 on,
 * as row 0 is the heading. The listing of everything is compared with a second, slower calculation
 * of the same rows. Global state such as language, user rights, picker or desktop services is
 * changed by several tests and has to be put back, since it outlives them.
 */
#include "foundation/BasicsUnit.h"
#include "foundation/GuidUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FrameHistoryLogic.h"
#include "pages/FrameHistoryUnit.h"
#include "pages/LoginLogic.h"
#include "platform/DesktopServices.h"
#include "shell/ContentFormUnit.h"
#include "shell/GridPrinting.h"
#include "shell/ObjectSelUnit.h"
#include "shell/PersonServices.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/DeskUser.h"
#include "tests/support/GridMouse.h"
#include "tests/support/IssuePiece.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StoreWorker.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <tuple>

using morvek::test::KeysFixture;

namespace {

using HistoryLogic::ColAction;
using HistoryLogic::ColMatch;
using HistoryLogic::ColRemark;

// A handover of a key (class 4) to or from a person (class 5). Kind 2 is an issue and kind 3 a
// return; other kinds take no part in the matching.
THistoryTransferKey transfer(int kind, int64_t key, int64_t person, int64_t count = 1, const QByteArray& mark = {})
{
    return {kind, 4, key, 5, person, count, mark, {}};
}

TEST(HistoryMatching, AReturnAnswersNoMoreOfTheHeldIssuesThanItTookBack)
{
    const struct
    {
        const char* what;
        QList<THistoryTransferKey> lines;
        // For each line the index of its counterpart, or -1 if it has none.
        QList<int> expected;
    } cases[] = {
        {"issue then return", {transfer(2, 1, 7), transfer(3, 1, 7)}, {1, 0}},
        {"two issues, one return: the older is answered",
         {transfer(2, 1, 7), transfer(2, 1, 7), transfer(3, 1, 7)},
         {2, -1, 0}},
        {"a return of two pieces answers both single issues",
         {transfer(2, 1, 7), transfer(2, 1, 7), transfer(3, 1, 7, 2)},
         {2, 2, 0}},
        {"a second return finds nothing held",
         {transfer(2, 1, 7), transfer(3, 1, 7), transfer(3, 1, 7), transfer(2, 1, 7)},
         {1, 0, -1, -1}},
        {"more pieces back than were issued", {transfer(2, 1, 7, 2), transfer(3, 1, 7, 5)}, {1, 0}},
        {"another holder or key does not match",
         {transfer(2, 1, 7), transfer(3, 1, 8), transfer(3, 2, 7), transfer(1, 1, 7)},
         {-1, -1, -1, -1}},
        {"a return before any issue", {transfer(3, 1, 7), transfer(2, 1, 7)}, {-1, -1}},
        {"interleaved holders",
         {transfer(2, 1, 7), transfer(2, 1, 8), transfer(3, 1, 8), transfer(3, 1, 7)},
         {3, 2, 1, 0}},
        {"a marked copy comes back from its own issue, the mark's case and blanks aside",
         {transfer(2, 1, 7, 1, "k-1"), transfer(2, 1, 7, 1, "K-2"), transfer(3, 1, 7, 1, " k-2 ")},
         {-1, 2, 1}},
        {"a copy never issued under its mark comes back from an issue without a mark",
         {transfer(2, 1, 7, 1, "K-1"), transfer(2, 1, 7), transfer(3, 1, 7, 1, "K-9")},
         {-1, 2, 1}},
        {"nor from another copy's issue", {transfer(2, 1, 7, 1, "K-1"), transfer(3, 1, 7, 1, "K-9")}, {-1, -1}},
        {"a return without a mark takes the oldest, marked or not",
         {transfer(2, 1, 7, 1, "K-1"), transfer(2, 1, 7), transfer(3, 1, 7)},
         {2, -1, 0}},
        {"a count of 0 hands over one piece",
         {transfer(2, 1, 7, 0), transfer(2, 1, 7, 0), transfer(3, 1, 7, 0)},
         {2, -1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryUnit::matchIssuesAndReturns(c.lines), c.expected) << c.what;
}

// An empty count and a count of 1 add nothing. Only a total carries a sign, because there the
// number is a change: "2" becomes +2, while "-2" keeps its own minus.
TEST(HistoryTexts, CountsAreAppendedUnlessOneAndTotalsAreSigned)
{
    const struct
    {
        const char* action;
        const char* count;
        const char* expected;
    } cases[] = {
        {"Trans2", "3", " (3 Stück)"},  {"Trans2", "1", ""},        {"Trans3", "", ""}, {"Total", "2", " (+2 Stück)"},
        {"Total", "-2", " (-2 Stück)"}, {"New", "5", " (5 Stück)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryLogic::quantitySuffix(c.action, c.count), QString::fromUtf8(c.expected))
            << c.action << " " << c.count;
    // Only the tight form is spread out; a text that already has a blank before the slash stays as
    // it was stored.
    EXPECT_EQ(HistoryLogic::stockText("2/3"), QStringLiteral("2 / 3"));
    EXPECT_EQ(HistoryLogic::stockText("2 /3"), QStringLiteral("2 /3"));
}

// Handover hides actions 2, 3, 5 and 6; the count box hides 1, 4, 7, totals and "Inv". New
// records, "Trans0" and logins depend on neither of the two.
TEST(HistoryFilters, OrdersAndDefectsFollowTheCountBoxNotTheHandoverBox)
{
    // Both filter sets start from the defaults and switch off a single box, so a hidden action can
    // only be due to that box.
    HistoryLogic::TFilters noHandover;
    noHandover.handover = false;
    HistoryLogic::TFilters noCount;
    noCount.quantity = false;
    const struct
    {
        const char* action;
        bool withoutHandover;
        bool withoutCount;
    } cases[] = {
        {"Trans1", true, false}, {"Trans2", false, true}, {"Trans3", false, true}, {"Trans4", true, false},
        {"Trans5", false, true}, {"Trans6", false, true}, {"Trans7", true, false}, {"Total", true, false},
        {"Inv", true, false},    {"New", true, true},     {"Trans0", true, true},  {"Login", true, true},
    };
    for (const auto& c : cases) {
        QString text;
        EXPECT_EQ(HistoryLogic::decideAction(c.action, noHandover, text), c.withoutHandover) << c.action;
        EXPECT_EQ(HistoryLogic::decideAction(c.action, noCount, text), c.withoutCount) << c.action;
    }
}

TEST(HistoryDeletion, OnlyTheYearOfTheFirstRowFromTheBottomIsTaken)
{
    // A reference joins the year of the log file with a number inside it, which is how the
    // deletion can tell the years apart.
    const int32_t y24a = HistoryUnit::makeLineReference(2024, 3), y24b = HistoryUnit::makeLineReference(2024, 1);
    const int32_t y23 = HistoryUnit::makeLineReference(2023, 9);
    // The rows come from the bottom up. Row 5 has reference 0, meaning no stored line, and is
    // passed over; row 4 sets the year to 2024; row 3 belongs to 2023 and is left out; row 2 is
    // taken again.
    const HistoryLogic::TDeletion d = HistoryLogic::pickDeletion({{5, 0}, {4, y24a}, {3, y23}, {2, y24b}});
    EXPECT_EQ(d.year, "2024");
    EXPECT_EQ(d.rows, (QList<int>{4, 2}));
    EXPECT_EQ(d.references, (QList<int32_t>{y24a, y24b}));
    // With no reference among the rows there is nothing to delete.
    EXPECT_TRUE(HistoryLogic::pickDeletion({{1, 0}}).rows.isEmpty());
}

TEST(RecordPicker, ShortIdsLineUpAndAnEmptyListPicksNothing)
{
    // Short ids are padded with two blanks for each missing digit, not one: 7 gets four blanks, 42
    // gets two and 1234 none.
    EXPECT_EQ(ObjectSelUnit::idCellText(7), QStringLiteral("    7"));
    EXPECT_EQ(ObjectSelUnit::idCellText(42), QStringLiteral("  42"));
    EXPECT_EQ(ObjectSelUnit::idCellText(1234), QStringLiteral("1234"));
    // With no entries the answer is 0 even though "all" was allowed.
    EXPECT_EQ(ObjectSelUnit::pickFromList({}, true), 0);
}

// The history page over the keys fixture, with a small history written through the store's writers.
class FrameHistoryTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        TItemList persons;
        db().getIdsOfClass(5, &persons);
        // Both persons are read by position below, so a store with fewer than two must stop here.
        ASSERT_GE(persons.count(), 2);
        anna = persons.ids().at(0);
        otto = persons.ids().at(1);
        page = std::make_unique<TFrameHistory>();
        page->resize(1280, 800);
        page->setupGrid();
    }
    void TearDown() override
    {
        // The page is destroyed before the fixture beneath it. The picker is global and may still
        // hold a function that refers to a finished test's locals.
        page.reset();
        ObjectSelUnit::setPicker(nullptr);
        KeysFixture::TearDown();
    }

    // Books on the fixture's own key; tests that need a separate key use bookOf.
    void book(int kind, const char* date, int64_t person, int count, const QByteArray& mark = {})
    {
        bookOf(key, kind, date, person, count, mark);
    }
    void bookOf(int64_t ofKey, int kind, const char* date, int64_t person, int count, const QByteArray& mark = {})
    {
        THistoryTransfer t;
        t.kind = kind;
        t.date = date;
        // The person stands on the side the key moves from or to: a return has him as source, the
        // other kinds as target.
        t.object = HistoryUnit::objectTextOf(ofKey);
        (kind == 3 ? t.source : t.target) = HistoryUnit::objectTextOf(person);
        t.count = count;
        t.stock = "3/4";
        t.marking = mark;
        HistoryUnit::logTransfer(t);
        // Flushed after each booking, so the line is in its log file before a test lists the
        // history or reads the file.
        HistoryUnit::historyLogs().flushAll(true, false);
    }
    // Leaves out the heading. An emptied grid keeps one blank row, so it gives a list with one
    // empty text, not an empty list.
    QStringList column(int col) const
    {
        QStringList texts;
        for (int r = 1; r < page->HistoryGrid->rowCount(); ++r)
            texts.append(page->HistoryGrid->cell(col, r));
        return texts;
    }
    // Uses the page's own date format, so the expected texts don't fix that format a second time.
    QString dateOf(const char* date) const { return HistoryLogic::dateText(date); }

    int64_t anna = 0, otto = 0;
    std::unique_ptr<TFrameHistory> page;
};

// A return of part of an issue says how many pieces came back, a single one too, as its issue says how many went
// out; a whole return of one piece says none. The page's return button is named as every other page names it.
TEST_F(FrameHistoryTest, APartialReturnSaysItsPiecesAndTheReturnButtonIsNamedAsElsewhere)
{
    // The first person gives back 1 of 3 pieces, which is a part and so names its count. The
    // second gives back the single piece he got, which is the whole and names none.
    book(2, "2024-03-01 08:00:00", anna, 3);
    book(3, "2024-03-02 09:00:00", anna, 1);
    book(2, "2024-03-03 08:00:00", otto, 1);
    book(3, "2024-03-04 09:00:00", otto, 1);

    page->showHistory(4, key, QStringLiteral("K 17"));

    // Text 47 lists the kinds separated by semicolons, starting with kind 1, so an issue (2) is at
    // index 1 and a return (3) at index 2.
    const QStringList kinds = UnitMorvek100::getText(47).split(';');
    EXPECT_EQ(column(ColAction),
              (QStringList{kinds.at(1) + " (3 Stück)", kinds.at(2) + " (1 Stück)", kinds.at(1), kinds.at(2)}));
    EXPECT_EQ(page->ReturnBtn->text(), kinds.at(2));

    // The count reads right in the other language too: one piece, three pieces.
    const morvek::test::ScopedLanguage english(langEnglish, langGerman);
    ASSERT_TRUE(english.loaded());
    // Listed again because the rows hold finished texts, written in the language of the moment
    // they were listed.
    page->showHistory(4, key, QStringLiteral("K 17"));
    const QStringList englishKinds = UnitMorvek100::getText(47).split(';');
    EXPECT_EQ(column(ColAction), (QStringList{englishKinds.at(1) + " (3 pieces)", englishKinds.at(2) + " (1 piece)",
                                              englishKinds.at(1), englishKinds.at(2)}));
}

TEST_F(FrameHistoryTest, AKeysHistoryShowsCountsTheMatchingIssueOrReturnAndOldNames)
{
    // The first person's 3 pieces go out and come back in full, so those two lines point to each
    // other. The second person's piece stays out, so its line has no match. The total and the
    // rename are no handovers and never get one.
    book(2, "2024-01-10 09:15:00", anna, 3);
    book(2, "2024-01-11 10:00:00", otto, 1);
    book(3, "2024-02-01 16:45:00", anna, 3);
    HistoryUnit::logTotal(4, key, "K 17", -2, "1/2");
    HistoryUnit::logRename(4, key, "K 17", "K 17 alt");

    page->showHistory(4, key, QStringLiteral("K 17"));

    const QString issue = UnitMorvek100::getText(47).split(';').at(1);
    const QString giveBack = UnitMorvek100::getText(47).split(';').at(2);
    EXPECT_EQ(column(ColAction),
              (QStringList{issue + " (3 Stück)", issue, giveBack + " (3 Stück)", "Anzahl (-2 Stück)", "Umbenannt"}));
    EXPECT_EQ(column(ColMatch), (QStringList{"Rück. " + dateOf("2024-02-01 16:45:00"), QString(),
                                             "Ausg. " + dateOf("2024-01-10 09:15:00"), QString(), QString()}));
    EXPECT_EQ(column(ColRemark).last(), QStringLiteral("alter Name: K 17 alt"));
    EXPECT_EQ(column(HistoryLogic::ColStock).first(), QStringLiteral("3 / 4"));
    EXPECT_TRUE(dateOf("2024-02-01 16:45:00").endsWith(QStringLiteral(" 16:45")));
    EXPECT_TRUE(page->HistoryPrintBtn->isEnabled());
    // The last row is selected: a rename of a key offers the key, but no return.
    EXPECT_TRUE(page->GotoKeyBtn->isEnabled());
    EXPECT_FALSE(page->ReturnBtn->isEnabled());

    // A handover of the shown key empties the list; one of another record does not.
    page->forgetIfShown(anna, key);
    // Two rows are the heading and the blank row of an emptied grid; six are the heading and the
    // five lines booked above.
    EXPECT_EQ(page->HistoryGrid->rowCount(), 2);
    page->showHistory(4, key, QStringLiteral("K 17"));
    page->forgetIfShown(otto, anna);
    EXPECT_EQ(page->HistoryGrid->rowCount(), 6);
}

// A person who holds more than one piece or copy of a key: a return answers only the issues it took back, and an
// issue still held shows no return, on the page and in its print alike (the print copies the grid).
TEST_F(FrameHistoryTest, AReturnAnswersOnlyTheCopiesAndPiecesItTookBack)
{
    struct Booking
    {
        int kind;
        const char* date;
        int count;
        const char* mark;
    };
    // In rising order of time, since the matching goes by the order of the lines.
    const char* const d1 = "2024-06-01 09:00:00";
    const char* const d2 = "2024-06-01 09:05:00";
    const char* const d3 = "2024-06-02 10:23:00";
    const char* const d4 = "2024-06-03 08:00:00";
    // Two pieces out and one back is the case to watch: the return already names its issue, but
    // the issue shows nothing until the second piece is back, and then it shows the date of that
    // last return, d4. Marks are compared without regard to case, so "hgs-975-01" answers
    // "HGS-975-01".
    const struct
    {
        const char* what;
        QList<Booking> bookings;
        // Per row: 'R' and the date of the row's return, 'A' and the date of its issue, or nothing.
        QList<std::pair<char, const char*>> shown;
    } cases[] = {
        {"two copies, one returned",
         {{2, d1, 1, "HGS-975-01"}, {2, d2, 1, "HGS-975-06"}, {3, d3, 1, "HGS-975-06"}},
         {{0, nullptr}, {'R', d3}, {'A', d2}}},
        {"two copies, both returned, the later first",
         {{2, d1, 1, "HGS-975-01"}, {2, d2, 1, "HGS-975-06"}, {3, d3, 1, "HGS-975-06"}, {3, d4, 1, "hgs-975-01"}},
         {{'R', d4}, {'R', d3}, {'A', d2}, {'A', d1}}},
        {"2 pieces issued, 1 returned", {{2, d1, 2, ""}, {3, d3, 1, ""}}, {{0, nullptr}, {'A', d1}}},
        {"2 pieces issued, 1 returned, then the other",
         {{2, d1, 2, ""}, {3, d3, 1, ""}, {3, d4, 1, ""}},
         {{'R', d4}, {'A', d1}, {'A', d1}}},
        {"issue, return, issue again",
         {{2, d1, 1, ""}, {3, d3, 1, ""}, {2, d4, 1, ""}},
         {{'R', d3}, {'A', d1}, {0, nullptr}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new key for each case, so that pieces still held from an earlier case can't be matched
        // by a later return.
        const QByteArray name = "HGS/K0" + QByteArray::number(++n);
        const int64_t ofKey = db().newNamedRecord(4, name, {});
        for (const Booking& b : c.bookings)
            bookOf(ofKey, b.kind, b.date, anna, b.count, b.mark);
        page->showHistory(4, ofKey, QString::fromUtf8(name));
        QStringList expected;
        // The side picks the prefix: an issue line shows the date of its return, a return line the
        // date of its issue.
        for (const auto& [side, date] : c.shown)
            expected << (side == 'R'   ? QStringLiteral("Rück. ") + dateOf(date)
                         : side == 'A' ? QStringLiteral("Ausg. ") + dateOf(date)
                                       : QString());
        EXPECT_EQ(column(ColMatch), expected);
    }
}

// The grid's menu ("Show receipt", details) takes the right-clicked line, not the one above it.
TEST_F(FrameHistoryTest, ARightClickedLineIsTheOneItsMenuActsOn)
{
    book(2, "2024-01-10 09:15:00", anna, 3);
    book(2, "2024-01-11 10:00:00", otto, 1);
    book(3, "2024-02-01 16:45:00", anna, 3);
    page->showHistory(4, key, QStringLiteral("K 17"));
    ASSERT_EQ(page->HistoryGrid->rowCount(), 4);
    // The order makes each click move the selection: after listing the last row is selected, so
    // starting with 3 would prove nothing.
    for (int row : {2, 3, 1}) {
        ASSERT_TRUE(morvek::test::rightClickGridRow(page->HistoryGrid, row));
        EXPECT_EQ(page->HistoryGrid->row(), row);
    }
}

// "Show receipt" opens the document of the right-clicked line's own handover. After a partial return the holder
// entry names the return receipt, yet the issue line opens the issue receipt and the return line the return's; a line
// whose handover has no document says so.
TEST_F(FrameHistoryTest, ShowReceiptOpensTheDocumentOfTheLinesOwnHandover)
{
    // Records the requests to open a document instead of passing them to the desktop.
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    UnitMorvek100::DocPathSetting = folder() + QStringLiteral("/Documents/");
    // The guard also runs when an ASSERT leaves the test early. It is declared after the recorder
    // and so runs before that is destroyed, which keeps the global pointer from dangling.
    const auto restore = qScopeGuard([] {
        platform::setDesktopServices(nullptr);
        UnitMorvek100::DocPathSetting.clear();
    });
    // The issue and its partial return share this guid, so the guid alone can't tell their
    // receipts apart; the kind of the handover has to decide.
    const QString guid = GuidUnit::guidToText(QUuid::createUuid());
    const QString today = QStringLiteral("2024-03-05");
    // Like bookOf, but with a line guid and without flushing; the lines are flushed together once
    // the receipts are logged.
    const auto line = [&](int kind, const char* time, int64_t person, int count, const QString& lineGuid) {
        THistoryTransfer t;
        t.kind = kind;
        t.date = (today + QLatin1Char(' ') + QLatin1String(time)).toUtf8();
        t.object = HistoryUnit::objectTextOf(key);
        (kind == 3 ? t.source : t.target) = HistoryUnit::objectTextOf(person);
        t.count = count;
        t.stock = "3/4";
        t.lineGuid = lineGuid.toLatin1();
        HistoryUnit::logTransfer(t);
    };
    struct Printed
    {
        QString path, pdfGuid;
    };
    const auto receipt = [&](const char* number, int kind) {
        QDateTime when;
        QUuid pdf;
        // The file name call also fills the time and the document's guid. Braces evaluate their
        // parts from left to right, so the guid is set before it is turned into text here.
        Printed printed{UnitMorvek100::makeDocumentFileName(QString::fromLatin1(number), {}, when, pdf, false),
                        GuidUnit::guidToText(pdf)};
        QFile file(printed.path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The number goes into the contents, so the two receipts differ in more than their names.
        file.write("%PDF-1.4 receipt No. " + QByteArray(number));
        // This entry is what ties the document to the handover, by the shared guid and the kind.
        HistoryUnit::logPdf(guid.toLatin1(), printed.pdfGuid.toLatin1(), when.date().toString(Qt::ISODate).toLatin1(),
                            number, kind);
        return printed;
    };
    line(2, "08:00", anna, 3, guid);
    const Printed issued = receipt("9044", 2);
    line(3, "09:00", anna, 1, guid);
    const Printed returned = receipt("9046", 3);
    // Gets a guid of its own and no receipt, which makes it the line without a document.
    line(2, "10:00", otto, 1, GuidUnit::guidToText(QUuid::createUuid()));
    HistoryUnit::historyLogs().flushAll(true, false);
    // What the return's print left in the holder entry: its number and its document.
    db().setValue(key, "own",
                  (QStringLiteral("E%1=").arg(anna) + QStringList{QStringLiteral("2"), today, {}, {},
                                                                  QStringLiteral("9046"), {}, {}, {}, {}, guid, today,
                                                                  returned.pdfGuid}
                                                          .join(u'|'))
                      .toUtf8());

    page->showHistory(4, key, QStringLiteral("K 17"));
    ASSERT_EQ(page->HistoryGrid->rowCount(), 4) << column(ColAction).join(u'|').toStdString();
    const struct
    {
        int row;
        QString opened; // '' none: the line says there is no document
    } cases[] = {{1, issued.path}, {2, returned.path}, {3, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The recorder keeps its requests through the loop, so a case is judged by what it adds:
        // one request, or none for the line without a document.
        const qsizetype before = desktop.requests().size();
        // Cleared so that the text read below can't be left over from the row before.
        m_ui->dialogs.clear();
        QMenu* menu = morvek::test::openGridRowMenu(page->HistoryGrid, c.row);
        ASSERT_NE(menu, nullptr);
        QAction* show = menu->findChild<QAction*>(QStringLiteral("ShowBeleg1"));
        ASSERT_NE(show, nullptr);
        menu->close();
        // The menu is opened for its row first and closed again; the action is then triggered
        // directly, with no click into an open popup.
        show->trigger();
        if (c.opened.isEmpty()) {
            EXPECT_EQ(desktop.requests().size(), before) << desktop.requests().join(u'|').toStdString();
            EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(97));
        } else {
            ASSERT_EQ(desktop.requests().size(), before + 1) << desktop.requests().join(u'|').toStdString();
            // What is opened is a copy of the stored receipt, so the request can't simply be
            // compared with the receipt's path.
            EXPECT_TRUE(morvek::test::isCopyRequestOf(desktop.requests().last(), c.opened))
                << desktop.requests().last().toStdString();
        }
    }
}

// The print of a record's history names the record in its title, in the user's language; the history of
// everything is titled as the log.
TEST_F(FrameHistoryTest, APrintedHistoryIsTitledWithItsRecord)
{
    // Stands in for the printing service: the overrides do nothing except the last, which keeps
    // the title of the table it is handed.
    struct Recording : TGridPrinting
    {
        std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget*, TPrintOrder&, bool) override { return {}; }
        bool runHtmlOrder(const QByteArray&, TPrintOrder&) override { return false; }
        void signOrOpenOutput(TPrintOrder&) override {}
        void showAfterOutput(TPrintOrder&, QWidget*) override {}
        void printTableAsList(TTable& table, QWidget*) override { titles.append(table.tableText); }
        QStringList titles;
    } printing;
    TGridPrinting* const installed = GridPrinting::gridPrinting();
    GridPrinting::setGridPrinting(&printing);
    book(2, "2024-01-10 09:15:00", anna, 1);
    TContentForm form;
    // The page is given a content form as parent for the print clicks.
    page->setParent(&form);
    for (const uint8_t lang : {langGerman, langEnglish}) {
        // Bound to one pass of the loop, so the former language is back before the next pass sets
        // its own.
        morvek::test::ScopedLanguage language(lang, lang == langGerman ? langEnglish : langGerman);
        page->showHistory(4, key, QStringLiteral("K 17"));
        QTest::mouseClick(page->HistoryPrintBtn, Qt::LeftButton);
        // Class 0 and id 0 stand for the history of everything, whose title names no record.
        page->showHistory(0, 0, QString());
        QTest::mouseClick(page->HistoryPrintBtn, Qt::LeftButton);
    }
    // The form would delete its children, while the page also belongs to the fixture's pointer;
    // taking it out first avoids a double delete.
    page->setParent(nullptr);
    GridPrinting::setGridPrinting(installed);
    EXPECT_EQ(printing.titles, (QStringList{QString::fromUtf8("Protokoll für K 17"), QStringLiteral("Protokoll"),
                                            QStringLiteral("Log of K 17"), QStringLiteral("Log")}));
}

TEST_F(FrameHistoryTest, AListingOnShowIsWrittenAgainInTheNewLanguage)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    // The vocabulary has to be refreshed after the switch; setting the language alone leaves its
    // texts as they were.
    const auto language = [](uint8_t lang) {
        LngEnv()->setLanguage(lang, lang == langGerman ? langEnglish : langGerman);
        UnitMorvek100::refreshVocabulary();
    };
    language(langGerman);
    book(2, "2024-01-10 09:15:00", anna, 1);
    book(3, "2024-02-01 16:45:00", anna, 1);
    page->showHistory(4, key, QStringLiteral("K 17"));
    const QStringList german = column(ColAction);
    ASSERT_EQ(german.size(), 2);

    language(langEnglish);
    // No new showHistory here: the page itself has to know what it lists and write those rows
    // again.
    page->translateTexts();
    const QStringList kinds = UnitMorvek100::getText(47).split(';');
    EXPECT_EQ(column(ColAction), (QStringList{kinds.at(1), kinds.at(2)}));
    // Guards against a language file whose texts are the same in both languages, which would let
    // the check above pass without any change.
    EXPECT_NE(column(ColAction), german);
    EXPECT_FALSE(column(ColMatch).first().startsWith(QStringLiteral("Rück.")));
    // Nothing listed: nothing is listed by the change either.
    page->clearGrid();
    page->translateTexts();
    EXPECT_EQ(page->HistoryGrid->rowCount(), 2);
    EXPECT_TRUE(column(ColAction).join(QString()).isEmpty());

    // Language, files and vocabulary are global; the vocabulary comes last so that it is built
    // from the state left behind.
    language(langGerman);
    LngEnv()->unloadFiles();
    UnitMorvek100::refreshVocabulary();
}

TEST_F(FrameHistoryTest, FilterBoxesAndTheCopyMarkChooseTheRows)
{
    // One order, one issue, one defect, one loss and a new key: with the handover box off the
    // order, the defect and the new key remain, with the count and new boxes off the issue and the
    // loss.
    book(1, "2024-01-05 08:00:00", anna, 2);
    book(2, "2024-01-06 08:00:00", anna, 1, "a-1");
    book(4, "2024-01-07 08:00:00", anna, 1);
    book(5, "2024-01-08 08:00:00", anna, 1, "A-2");
    HistoryUnit::logNew(4, key, "K 17", "4/4");
    const QStringList kinds = UnitMorvek100::getText(47).split(';');

    // The boxes are set before the listing, and after each change the test lists again.
    page->ShowHandoverCheck->setChecked(false);
    page->showHistory(4, key, QStringLiteral("K 17"));
    EXPECT_EQ(column(ColAction), (QStringList{kinds.at(0) + " (2 Stück)", kinds.at(3), "Neu"}));

    page->ShowHandoverCheck->setChecked(true);
    page->ShowQtyCheck->setChecked(false);
    page->ShowNewCheck->setChecked(false);
    page->showHistory(4, key, QStringLiteral("K 17"));
    // A loss says its pieces, one too.
    EXPECT_EQ(column(ColAction), (QStringList{kinds.at(1), kinds.at(4) + " (1 Stück)"}));

    page->ShowQtyCheck->setChecked(true);
    // The mark is compared without blanks at its ends and without regard to case, so " a-2 " finds
    // "A-2", the loss.
    page->showEntriesOf(4, key, QStringLiteral("K 17"), QStringLiteral(" a-2 "));
    EXPECT_EQ(column(ColAction), (QStringList{kinds.at(4) + " (1 Stück)"}));

    // Nothing left: one empty row, no printing, and the banner says so.
    page->ShowHandoverCheck->setChecked(false);
    // The count box is on, yet the order and the defect don't appear: the mark from the call
    // before still narrows the list, and its only line, the loss, goes with the handover box.
    page->showHistory(4, key, QStringLiteral("K 17"));
    EXPECT_EQ(column(ColAction), QStringList{QString()});
    EXPECT_FALSE(page->HistoryPrintBtn->isEnabled());
    // The page itself is never shown in this test, so isVisible would be false in either case;
    // isHidden tells whether the panel was hidden on purpose.
    EXPECT_FALSE(page->HistoryNoResultsPanel->isHidden());
}

// The rows the listing of everything must show, worked out line by line the long way: each line read whole, its
// issue or return searched for among all lines, every name asked of the store.
QList<QStringList> rowsTheLongWay(TMiniDB& db)
{
    using namespace HistoryLogic;
    // Class 0 and id 0 collect the lines of every record. Those that can't be parsed are dropped
    // here, so the indexes used below count parsed lines only.
    QList<THistoryFoundLine> found;
    HistoryUnit::collectRecordLines(0, 0, found);
    QList<TParsedLine> lines;
    for (const THistoryFoundLine& f : found) {
        TParsedLine p;
        if (parseLine(f.line, p))
            lines.append(p);
    }
    // Class and id of both the key and the holder have to agree; names don't count, as they may
    // have changed since the line was written.
    const auto sameHandover = [](const TParsedLine& a, const TParsedLine& b) {
        return a.object().recordClass == b.object().recordClass && a.object().id == b.object().id &&
               a.party().recordClass == b.party().recordClass && a.party().id == b.party().id;
    };
    // The present name in the store wins over the name kept in the line, so a renamed record shows
    // its new name. The kept name serves for records that are gone, and "-" stands where neither
    // exists. The blank flag leaves the cell empty instead when the line names no record at all,
    // as with a missing user.
    const auto nameOf = [&](const TObjectTextInfo& o, bool blank) -> QString {
        const QByteArray present = o.id == 0                   ? QByteArray()
                                   : o.recordClass == KeyClass ? db.getCachedName(o.id)
                                                               : db.getName(o.id);
        if (!present.isEmpty())
            return QString::fromUtf8(present);
        if (blank && o.id == 0 && o.name.isEmpty())
            return {};
        if (o.name.isEmpty())
            return QStringLiteral("-");
        return o.name == "(deleted)" ? LngUnit::lngTextById(167) : QString::fromUtf8(o.name);
    };
    // Each return, line by line, takes its pieces back from the earlier issues of the same key and holder that
    // are still held, oldest first: from its own copy's issue, else from issues naming no copy; without a mark
    // from any.
    const auto piecesOf = [](const TParsedLine& p) { return std::max(p.count.toLongLong(), 1LL); };
    // An empty result means the line names no copy.
    const auto markOf = [](const TParsedLine& p) { return p.mark.trimmed().toUpper(); };
    // Pieces still out, by the index of their issue. The map runs in key order, which is what
    // makes the loops below go from the oldest issue on.
    QMap<int, qlonglong> held;
    // Holds both directions: a return's index leads to its issue, and an issue's index to its
    // return.
    QMap<int, int> answer;
    for (int j = 0; j < lines.size(); ++j) {
        const int kind = HistoryUnit::transKindOfText(lines.at(j).info.action);
        if (kind == 2)
            held[j] = piecesOf(lines.at(j));
        if (kind != 3)
            continue;
        const QByteArray mark = markOf(lines.at(j));
        // Found out before anything is taken, because it decides for the whole return which issues
        // are open to it.
        bool ownCopyHeld = false;
        for (auto h = held.cbegin(); h != held.cend(); ++h)
            ownCopyHeld = ownCopyHeld || (h.value() > 0 && sameHandover(lines.at(h.key()), lines.at(j)) &&
                                          !mark.isEmpty() && markOf(lines.at(h.key())) == mark);
        qlonglong back = piecesOf(lines.at(j));
        // Goes on until the returned pieces are used up, so one return can close several issues;
        // what is left after the last fitting issue is dropped.
        for (auto h = held.begin(); h != held.end() && back > 0; ++h) {
            if (h.value() == 0 || !sameHandover(lines.at(h.key()), lines.at(j)))
                continue;
            // A return with a mark takes from its own copy's issues if one is still held,
            // otherwise only from issues without a mark. A return without a mark skips this test
            // and takes from any.
            if (!mark.isEmpty() && markOf(lines.at(h.key())) != (ownCopyHeld ? mark : QByteArray()))
                continue;
            const qlonglong taken = std::min(h.value(), back);
            h.value() -= taken;
            back -= taken;
            // A return over several issues names the first one it took from, the oldest.
            if (!answer.contains(j))
                answer[j] = h.key();
            // Only the return that empties an issue answers it. With 2 pieces out, a first return
            // of 1 leaves 1 held and no entry; a second return of 1 brings it to 0 and is entered.
            if (h.value() == 0)
                answer[h.key()] = j;
        }
    }
    QList<QStringList> rows;
    for (int i = 0; i < lines.size(); ++i) {
        const TParsedLine& p = lines.at(i);
        QString action;
        // Default filters, matching a page whose boxes haven't been touched. A line hidden here
        // has still taken part in the matching above.
        if (!decideAction(p.info.action, TFilters(), action))
            continue;
        const int kind = HistoryUnit::transKindOfText(p.info.action);
        QString match;
        if (kind == 2 && answer.contains(i))
            match = getText(24) + QLatin1Char(' ') + dateText(lines.at(answer.value(i)).info.date);
        if (kind == 3 && answer.contains(i))
            match = getText(23) + QLatin1Char(' ') + dateText(lines.at(answer.value(i)).info.date);
        // The order has to be that of the grid's columns, since the rows are compared cell by
        // cell.
        rows.append({dateText(p.info.date), action + quantitySuffix(p.info.action, p.count), nameOf(p.object(), false),
                     QString::fromUtf8(p.mark), nameOf(p.party(), true), stockText(p.stock), match,
                     nameOf(p.user(), true),
                     p.info.action == "Ren" ? getText(6) + QStringLiteral(": ") + QString::fromUtf8(p.oldName)
                                            : QString::fromUtf8(p.remark)});
    }
    return rows;
}

TEST_F(FrameHistoryTest, EverythingListsTheSameRowsAsTheLongWayAlsoAfterAnotherWorkstationsLines)
{
    HistoryUnit::setHistoryUserText(HistoryUnit::makeObjectText(1, user, "Admin").mid(4));
    // These four carry the user text set just above; it is emptied again before the total and the
    // rename, so the user column is checked both with a name and without.
    book(2, "2024-01-10 09:15:00", anna, 3, "A1");
    book(2, "2024-01-11 10:00:00", otto, 1);
    book(2, "2024-03-02 08:00:00", anna, 1);
    book(3, "2024-03-05 16:45:00", anna, 3);
    HistoryUnit::setHistoryUserText({});
    HistoryUnit::logTotal(4, key, "K 17", -2, "1/2");
    HistoryUnit::logRename(4, key, "K 17", "K 17 alt");
    // A person no longer in the store, with a comma and quotes in the name the line keeps.
    const QByteArray gone = HistoryUnit::makeObjectText(5, 987654, "Gone, \"Q\"");
    THistoryTransfer t;
    t.kind = 2;
    // Logged last but dated earliest, so it has to be listed first, and it opens a second year.
    t.date = "2023-05-05 12:00:00";
    t.object = HistoryUnit::objectTextOf(key);
    t.target = gone;
    t.remark = "said \"yes\", twice";
    HistoryUnit::logTransfer(t);
    HistoryUnit::historyLogs().flushAll(true, false);
    // Makes the history look for its year files again, now that there is one for 2023.
    HistoryUnit::rescanYears();

    page->showHistory(0, 0, QString());
    // Reads the whole grid without its heading, in the same shape as the slow calculation.
    const auto gridRows = [&] {
        QList<QStringList> rows;
        for (int r = 1; r < page->HistoryGrid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < HistoryLogic::ColCount; ++c)
                cells.append(page->HistoryGrid->cell(c, r));
            rows.append(cells);
        }
        return rows;
    };
    const QList<QStringList> before = rowsTheLongWay(db());
    // Four handovers, the total, the rename and the handover of 2023. The fixed number keeps two
    // empty lists from passing as equal.
    ASSERT_EQ(before.size(), 7);
    EXPECT_EQ(gridRows(), before);
    // The comma and the quotes must come through the stored line unchanged, in the name as well as
    // in the remark.
    EXPECT_EQ(before.at(0).at(HistoryLogic::ColParty), QStringLiteral("Gone, \"Q\""));
    EXPECT_EQ(before.at(0).at(ColRemark), QStringLiteral("said \"yes\", twice"));

    // Another workstation returns the key from the gone person and writes a line of its own form.
    const QList<QByteArray> back{"d=2023-06-01 07:30:00", "a=Trans3", "o=" + HistoryUnit::objectTextOf(key),
                                 "src=" + gone,           "cnt=1",    "r=back \"at last\""};
    // Runs as a process of its own, so this process's log objects don't learn of the new line
    // through any call.
    morvek::test::StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("log-append"), QStringLiteral("2023"),
                                     QString::fromUtf8(BasicsUnit::toCommaTextBytes(back))}),
              QByteArray("done"));
    ASSERT_EQ(other.finish(), 0);

    // No rescan and no flush in between: listing again has to be enough to pick up the foreign
    // line.
    page->showHistory(0, 0, QString());
    const QList<QStringList> after = rowsTheLongWay(db());
    ASSERT_EQ(after.size(), 8);
    EXPECT_EQ(gridRows(), after);
    // The new return and the issue it answers, rows 1 and 0, must now name each other.
    EXPECT_EQ(after.at(0).at(ColMatch), QStringLiteral("Rück. ") + dateOf("2023-06-01 07:30:00"));
    EXPECT_EQ(after.at(1).at(ColMatch), QStringLiteral("Ausg. ") + dateOf("2023-05-05 12:00:00"));
    EXPECT_EQ(after.at(1).at(ColRemark), QStringLiteral("back \"at last\""));
    // The two lines of 2023 come first, so the issue of three pieces from January is row 2 and its
    // return row 5.
    EXPECT_EQ(after.at(2).at(ColMatch), QStringLiteral("Rück. ") + dateOf("2024-03-05 16:45:00"));
    // The three pieces back are those of the issue of three; the single piece issued later is still held.
    EXPECT_EQ(after.at(4).at(ColMatch), QString());
    EXPECT_EQ(after.at(5).at(ColMatch), QStringLiteral("Ausg. ") + dateOf("2024-01-10 09:15:00"));
}

TEST_F(FrameHistoryTest, SearchingEverythingNeedsNoClassAndSeveralNamesOfferAll)
{
    book(2, "2023-12-20 12:00:00", anna, 1);
    book(2, "2024-01-06 08:00:00", otto, 1);
    // Written with the time of the test run, so it comes after the two dated lines.
    HistoryUnit::logNew(5, anna, db().getName(anna), {});
    HistoryUnit::rescanYears();

    // No class is chosen, which the search for everything has to accept; the ordinary name further
    // down is refused for the same reason.
    page->ClassCombo->setCurrentIndex(-1);
    page->HistNameCombo->setEditText(QStringLiteral("*alles"));
    page->SeekBtnClick();
    EXPECT_EQ(page->shownClass(), 0);
    // The heading and the three lines written above.
    EXPECT_EQ(page->HistoryGrid->rowCount(), 4) << "every line of both years";

    page->HistNameCombo->setEditText(QStringLiteral("K 1"));
    m_ui->dialogs.clear();
    page->SeekBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Bitte wählen Sie einen Typ aus."));

    // No name part matches both persons: the picker is asked, and "all" lists every person line.
    int offered = 0;
    // Answers in place of the dialog and notes how many records it was offered.
    ObjectSelUnit::setPicker([&](const QList<ObjectSelUnit::TPickEntry>& entries, bool allowAll) {
        offered = static_cast<int>(entries.size());
        EXPECT_TRUE(allowAll);
        return ObjectSelUnit::AllChosen;
    });
    // The class is found by its stored number, not by its position in the combo.
    page->ClassCombo->setCurrentIndex(page->ClassCombo->findData(5));
    page->HistNameCombo->setEditText(QString());
    page->SeekBtnClick();
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(page->shownClass(), 5);
    // Class 5 with id 0 means the lines of all persons.
    EXPECT_EQ(page->shownId(), 0);
    // Again three lines and the heading, as each of the three has to do with a person.
    EXPECT_EQ(page->HistoryGrid->rowCount(), 4);

    page->HistNameCombo->setEditText(QStringLiteral("nobody of that name"));
    page->SeekBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Es wurde kein Eintrag unter diesem Namen gefunden."));
}

// The name picker offers the records the lists show the user: a person in a building hidden from him is not there.
TEST_F(FrameHistoryTest, TheNamePickerOffersNoRecordHiddenFromTheUser)
{
    const int64_t hall = db().newNamedRecord(2, "Halle Nord", {});
    const int64_t vera = db().newNamedRecord(5, "Vera Verborgen", {});
    db().link(vera, hall, 5, 2);
    // The person is linked to this building, so hiding it has to hide the person as well. The
    // rights are global, hence the guard.
    UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(hall);
    const auto restore = qScopeGuard([] { UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear(); });
    page->show();
    // The key press and the popup need a real window on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->ClassCombo->setCurrentIndex(page->ClassCombo->findData(5));
    // Alt+Down opens the list as a user would; the names are read only after that.
    QTest::keyClick(page->HistNameCombo, Qt::Key_Down, Qt::AltModifier);
    QStringList offered;
    for (int i = 0; i < page->HistNameCombo->count(); ++i)
        offered << page->HistNameCombo->itemText(i);
    page->HistNameCombo->hidePopup();
    // The visible person has to be there, or an empty list would pass the check for the hidden
    // one.
    EXPECT_TRUE(offered.contains(QString::fromUtf8(db().getName(anna)))) << offered.join(u'|').toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("Vera Verborgen"))) << offered.join(u'|').toStdString();
}

// A user's history lists the handovers he booked, as the key's history lists them under his name: a desk user's
// issue is in his history, not in the administrator's, whose own booking is in his.
TEST_F(FrameHistoryTest, AUsersHistoryListsTheHandoversHeBooked)
{
    TItemList users;
    db().getActiveIdsOfClass(RecordClass::User, &users);
    ASSERT_GE(users.count(), 2);
    // The active user who isn't the fixture's own, whichever order the store gives them in.
    const int64_t desk = users.ids().at(0) == user ? users.ids().at(1) : users.ids().at(0);
    const int64_t hall = db().newNamedRecord(RecordClass::Building, "Halle Nord", {});
    // Gives the key enough pieces for both issues and saves the store before the first one is
    // booked.
    db().setValue(key, "cnt", "4");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Three things are put back: full rights, no history user text, and the fixture's user as the
    // one logged in.
    const auto restore = qScopeGuard([&] {
        UserAuthUnit::CurrentUserAuth() = TUserAuth();
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        HistoryUnit::setHistoryUserText({});
        RunStateUnit::runState().LoggedUserId = user;
    });
    // Does what the program does at login, so the bookings that follow run under this user.
    const auto logIn = [&](int64_t id) {
        const QString name = QString::fromUtf8(db().getName(id));
        LoginLogic::recordLogin(id, name, name);
    };
    logIn(desk);
    morvek::test::becomeDeskUserWithBuildingHidden(hall);
    ASSERT_TRUE(morvek::test::issueOnePiece(key, anna));
    logIn(user);
    // Logging in alone doesn't undo the desk user's narrowed rights, so they are replaced by a
    // fresh set with everything allowed.
    UserAuthUnit::CurrentUserAuth() = TUserAuth();
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    ASSERT_TRUE(morvek::test::issueOnePiece(key, otto));
    HistoryUnit::historyLogs().flushAll(true, false);

    const QString issue = UnitMorvek100::getText(47).split(';').at(1);
    const QString annaName = QString::fromUtf8(db().getName(anna));
    const QString ottoName = QString::fromUtf8(db().getName(otto));
    const struct
    {
        // The user whose history is listed, the person he issued to, and the person the other user
        // issued to.
        int64_t id;
        QString booked, notBooked;
    } cases[] = {{desk, annaName, ottoName}, {user, ottoName, annaName}};
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(db().getName(c.id));
        SCOPED_TRACE(name.toStdString());
        page->showHistory(RecordClass::User, c.id, name);
        QStringList issued;
        // Looks at issues only; other lines of the user, such as his logins, are passed over.
        for (int r = 1; r < page->HistoryGrid->rowCount(); ++r)
            if (page->HistoryGrid->cell(ColAction, r) == issue) {
                issued << page->HistoryGrid->cell(HistoryLogic::ColParty, r);
                EXPECT_EQ(page->HistoryGrid->cell(HistoryLogic::ColUser, r), name);
            }
        // An exact list, so the other user's booking would show up here as a surplus entry.
        EXPECT_EQ(issued, QStringList{c.booked});
    }
}

// The listing is made once and its selection of three rows serves the later attempts too: without
// the right, with the question cancelled, with a file that refuses, and finally with success.
TEST_F(FrameHistoryTest, DeletingNeedsTheRightBlanksOnlyOneYearAndKeepsRowsTheFileRefused)
{
    book(2, "2023-12-20 12:00:00", anna, 1);
    book(3, "2024-01-06 08:00:00", anna, 1);
    book(2, "2024-01-07 08:00:00", otto, 1);
    HistoryUnit::rescanYears();
    const auto listAndSelectAll = [&] {
        page->showHistory(4, key, QStringLiteral("K 17"));
        // The corners of the selection: first to last column, rows 1 to 3, so one line of 2023 and
        // two of 2024.
        page->HistoryGrid->setGridSelection({0, 1, HistoryLogic::ColCount - 1, 3});
    };
    // Flushes first, so the count is that of the file. A stored line starts with its action, "a=",
    // which keeps other content out of the count.
    const auto fileLines = [](const char* year) {
        HistoryUnit::historyLogs().flushAll(true, false);
        int n = 0;
        for (const QByteArray& l : HistoryUnit::historyLogs().getLines(year)->lines())
            n += l.startsWith("a=") ? 1 : 0;
        return n;
    };

    // No answer is queued for this attempt.
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
    listAndSelectAll();
    page->Delete1Click();
    EXPECT_EQ(fileLines("2024"), 2);
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);

    m_ui->dialogs.queueAnswer(platform::drCancel);
    page->Delete1Click();
    EXPECT_EQ(fileLines("2024"), 2);

    // A read-only file stands in for one that can't be written; the user agrees, but nothing may
    // be lost.
    HistoryUnit::historyLogs().findFile("2024", true)->setReadOnly(true);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->Delete1Click();
    EXPECT_EQ(fileLines("2024"), 2);
    EXPECT_NE(page->referenceOfRow(3), 0) << "a deletion the file did not keep leaves its rows";
    HistoryUnit::historyLogs().findFile("2024", true)->setReadOnly(false);

    m_ui->dialogs.queueAnswer(platform::drYes);
    page->Delete1Click();
    // The lowest row is of 2024, so that year's two lines go, while the line of 2023 stays though
    // it was selected as well.
    EXPECT_EQ(fileLines("2024"), 0);
    EXPECT_EQ(fileLines("2023"), 1);
    EXPECT_EQ(column(ColAction).at(0), UnitMorvek100::getText(47).split(';').at(1));
    // Deleted rows are blanked and stay in the grid, so the rows keep their positions.
    EXPECT_EQ(column(ColAction).mid(1), (QStringList{QString(), QString()}));
}

TEST_F(FrameHistoryTest, TimeTravelWithoutSnapshotsSaysSoAndStartsNothing)
{
    book(2, "2024-01-06 08:00:00", anna, 1);
    int started = 0;
    // Counts the starts and reports success, so no second program is run.
    TimeBackUnit::setProgramStarter([&](const QStringList&) { return ++started > 0; });
    page->showHistory(4, key, QStringLiteral("K 17"));
    // The button is offered although there are no snapshots; their absence is found out only on
    // the click.
    ASSERT_TRUE(page->TimebackBtn->isEnabled());
    EXPECT_TRUE(page->ReturnBtn->isEnabled());
    page->TimebackBtnClick();
    // The starter counts in a local variable, so it is taken out before the test ends.
    TimeBackUnit::setProgramStarter(nullptr);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(106));

    RunStateUnit::runState().TimeTravelMode = true;
    // A click on the grid works out the buttons anew; while already travelling in time another
    // journey isn't offered.
    page->HistoryGridClick();
    EXPECT_FALSE(page->TimebackBtn->isEnabled());
}

// A label draws a carriage return as a space: the tip's stored break must reach it as a line feed.
TEST_F(FrameHistoryTest, TheTipBreaksItsLineWhereItsTextDoes)
{
    const QString tip = page->TipPanel->text();
    EXPECT_FALSE(tip.contains(QLatin1Char('\r'))) << tip.toStdString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Tipp:\n"))) << tip.toStdString();
}

// The keys page as the history page reaches it: answers a number of matching holding rows and shows the key
// unless it is busy with another one.
class FakeKeysPage : public shell::KeysPage
{
public:
    QWidget* widget() override { return &frame; }
    int64_t currentId() const override { return shown; }
    void setupHoldersGrid() override {}
    // Notes the request and shows the key unless busy. The number of matches is returned either
    // way, so the caller has to look at currentId to learn whether the key was reached.
    int selectPossession(int64_t keyId, int64_t holderId, const QString&, const QString&, int action) override
    {
        asked.append({keyId, holderId, action});
        if (!busy)
            shown = keyId;
        return matches;
    }
    bool selectPossessionByGuid(int64_t, const QString&, int) override { return false; }
    bool selectedPossession(TOwnerInfo&) const override { return false; }

    QWidget frame;
    bool busy = false;
    int matches = 1;
    int64_t shown = 0;
    // Key, holder and action of the calls, in order.
    QList<std::tuple<int64_t, int64_t, int>> asked;
};

TEST_F(FrameHistoryTest, KeyAndReturnButtonsSayWhyTheKeysPageCannotDoIt)
{
    book(2, "2024-01-06 08:00:00", anna, 1);
    FakeKeysPage keys;
    UnitMorvek100Win::registerPageFrame(shell::pgKeys, &keys);
    page->showHistory(4, key, QStringLiteral("K 17"));
    const QString notShown = HistoryLogic::getText(25), chooseOne = HistoryLogic::getText(26);
    const struct
    {
        bool returning;
        bool busy;
        int matches;
        QString message;
    } cases[] = {
        {false, false, 1, QString()}, {false, true, 1, notShown}, {true, false, 1, QString()},
        {true, false, 2, chooseOne},  {true, true, 0, notShown},
    };
    // The message depends on two answers. If the page doesn't end on the wanted key, that is
    // reported, even with no match at all; if it does, a return also needs exactly one match, so 2
    // matches ask the user to choose. Merely going to the key needs no single match.
    for (const auto& c : cases) {
        m_ui->dialogs.clear();
        // Reset so that the key shown by the case before can't count as reached in this one.
        keys.shown = 0;
        keys.busy = c.busy;
        keys.matches = c.matches;
        c.returning ? page->ReturnBtnClick() : page->GotoKeyBtnClick();
        EXPECT_EQ(m_ui->dialogs.lastText(), c.message) << c.returning << c.busy << c.matches;
        // A return asks for rows fit for action 3, going to the key for action 0.
        EXPECT_EQ(keys.asked.last(), std::make_tuple(key, anna, c.returning ? 3 : 0));
    }
    UnitMorvek100Win::clearPageFrames();
}

TEST_F(FrameHistoryTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    // Taken before anything is listed, while the page still shows its tip.
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        page->show();
        // Lets the new size and the layout take effect before the picture is taken.
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/HistoryPage-tip-%1.png").arg(size.width()));
    }
    book(2, "2024-01-10 09:15:00", anna, 3, "A-1");
    book(2, "2024-01-11 10:00:00", otto, 1);
    book(3, "2024-02-01 16:45:00", anna, 3, "A-1");
    HistoryUnit::logTotal(4, key, "K 17", -2, "1/2");
    HistoryUnit::logRename(4, key, "K 17", "K 17 alt");
    page->showHistory(4, key, QStringLiteral("K 17"));
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/HistoryPage-%1.png").arg(size.width()));
    }
    page->showHistory(0, 0, QString());
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/HistoryPage-everything-%1.png").arg(size.width()));
    }
    // The bookings are handovers, a total and a rename, so these three boxes together hide every
    // line and give the empty view.
    page->ShowHandoverCheck->setChecked(false);
    page->ShowQtyCheck->setChecked(false);
    page->ShowRenamedCheck->setChecked(false);
    page->showHistory(4, key, QStringLiteral("K 17"));
    QApplication::processEvents();
    page->grab().save(shots + QStringLiteral("/HistoryPage-empty.png"));
}

} // namespace

// The persons page's final delete empties the history list through the services the program has installed.
TEST_F(FrameHistoryTest, TheInstalledServicesEmptyTheListForAPersonsFinalDelete)
{
    book(2, "2024-01-10 09:15:00", anna, 1);
    // The person's own history this time, class 5, with no copy mark to narrow it.
    page->showEntriesOf(5, anna, QString::fromUtf8(db().getName(anna)), {});
    // Makes sure there is something to empty; otherwise the last check would prove nothing.
    ASSERT_FALSE(column(0).join(QString()).isEmpty());
    // The services reach the history page through this registration, not through the fixture's
    // pointer.
    UnitMorvek100Win::registerPageFrame(shell::pgHistory, page.get());
    shell::personServices().clearHistoryList();
    // Taken out again before TearDown destroys the page.
    UnitMorvek100Win::clearPageFrames();
    EXPECT_TRUE(column(0).join(QString()).isEmpty());
}
