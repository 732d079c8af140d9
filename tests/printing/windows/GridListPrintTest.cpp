// A grid's table printed as a list: the steps of printing in their order, stopped by a cancel, a failed output or
// a missing window.

#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "platform/WaitPanel.h"
#include "printing/PrintOrderUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/GridPrinting.h"
#include "shell/WaitPanelUnit.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Writes into the log of the FakePrinting that made it, so the steps of the window and of the
// printing stand in one list, in the order they happened. It holds a reference, so that log has to
// outlive the selection.
struct FakeSelection : TListPrintSelection
{
    explicit FakeSelection(QStringList& log, int result) : log(log), result(result) {}
    void clearChoices() override { log << "clearChoices"; }
    void setListChoices() override { log << "listChoices"; }
    void setFieldList(const TTableCols* columns) override
    {
        QStringList captions;
        for (int i = 0; i < columns->count(); ++i)
            captions << columns->at(i)->caption;
        // Joined by commas, the fixture's table gives "fields Key,Holder", so one entry checks
        // both the captions and their order.
        log << "fields " + captions.join(',');
    }
    int showModal() override
    {
        log << "modal";
        return result;
    }
    QStringList& log;
    int result;
};

// Stands in for the window, the output and the steps after it. Each override logs its name first
// and then answers from the fields below, so a test steers a run by setting fields before it
// prints.
struct FakePrinting : TGridPrinting
{
    std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget*, TPrintOrder& order, bool allowSignature) override
    {
        log << QStringLiteral("open signature=%1").arg(allowSignature);
        orderSeen = &order;
        // Tested after the log entry, so a window that can't be opened still leaves its "open"
        // line as the last one.
        if (!canOpen)
            return nullptr;
        return std::make_unique<FakeSelection>(log, result);
    }
    bool runHtmlOrder(const QByteArray& html, TPrintOrder& order) override
    {
        log << QStringLiteral("run mode=%1").arg(order.transferMode);
        htmlSeen = html;
        // A routine set by a test decides the result in place of outputMade, and may work on the
        // order while it runs.
        return onRun ? onRun(order) : outputMade;
    }
    void signOrOpenOutput(TPrintOrder&) override { log << "sign"; }
    void showAfterOutput(TPrintOrder& order, QWidget*) override
    {
        log << "after";
        // Copied here because the tests read the name after printTableAsList has returned.
        documentName = order.documentName;
    }

    QStringList log;
    bool canOpen = true;
    int result = 1;
    bool outputMade = true;
    TPrintOrder* orderSeen = nullptr;
    QByteArray htmlSeen;
    QString documentName;
    std::function<bool(TPrintOrder&)> onRun;
};

// Gives the tests a table of two columns with one header row and one data row. Cells are addressed
// by column first, then row: (1, 0) is the caption "Holder" and (0, 1) the value "K-1".
class PrintGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GridPrinting::setGridPrinting(&printing);
        table.setCellText(0, 0, QStringLiteral("Key"));
        table.setCellText(1, 0, QStringLiteral("Holder"));
        // Row 0 has to be marked as the header, since the tests expect its texts back as the
        // column captions.
        table.getRow(0)->kind = rkHeader;
        table.setCellText(0, 1, QStringLiteral("K-1"));
        // The ampersand shows whether cell texts are escaped on their way into the HTML.
        table.setCellText(1, 1, QStringLiteral("Berg & Sohn"));
    }
    // The registered pointer leads to a member of this fixture and has to be taken back before
    // that member is destroyed.
    void TearDown() override { GridPrinting::setGridPrinting(nullptr); }

    morvek::test::ScopedUi ui;
    FakePrinting printing;
    TTable table;
};

} // namespace

// Compares the whole log, so a step that is missing, doubled or out of order fails the test.
TEST_F(PrintGridTest, OkPrintsTheTableAsListAndRunsTheFollowUp)
{
    PrintWindowsUnit::printTableAsList(printing, table, nullptr);
    EXPECT_EQ(printing.log, QStringList({"open signature=0", "clearChoices", "listChoices", "fields Key,Holder",
                                         "modal", "run mode=10", "sign", "after"}));
    EXPECT_TRUE(printing.htmlSeen.contains("Berg &amp; Sohn"));
}

// The list names what it is and the day it was made above the table.
TEST_F(PrintGridTest, TheListCarriesItsTitleAndTheDate)
{
    table.tableText = QStringLiteral("Fristen & Termine");
    PrintWindowsUnit::printTableAsList(printing, table, nullptr);
    QString today;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    const QString html = QString::fromUtf8(printing.htmlSeen);
    const qsizetype title = html.indexOf(QStringLiteral("<h2>Fristen &amp; Termine</h2>"));
    // indexOf gives -1 for a text it doesn't find, and the chain of comparisons then fails by
    // itself: the positions have to rise from the body over the title and the date to the table.
    EXPECT_GT(title, html.indexOf(QStringLiteral("<body>"))) << html.toStdString();
    EXPECT_GT(html.indexOf(today), title);
    EXPECT_LT(html.indexOf(today), html.indexOf(QStringLiteral("<table")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Fristen &amp; Termine</title>")));
    // Saved elsewhere, the list is offered under its title and the day, not under its temporary number.
    ui.clock.setNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    // The slash can't stand in a file name, so the expected name has the fraction slash U+2044 in
    // its place. The day comes from the clock set just above.
    table.tableText = QStringLiteral("Log of HGS/K01");
    PrintWindowsUnit::printTableAsList(printing, table, nullptr);
    EXPECT_EQ(printing.documentName, QStringLiteral("Log of HGS\u2044K01 2026-12-15"));
}

// Three runs on one table, with the log emptied in between, so that the last entry shows how far
// the run in question got.
TEST_F(PrintGridTest, CancelFailureAndMissingWindowStopEarly)
{
    // The default 1 lets the print go on. With 2 the log ends at "modal", so no output was
    // started.
    printing.result = 2;
    PrintWindowsUnit::printTableAsList(printing, table, nullptr);
    EXPECT_EQ(printing.log.last(), QStringLiteral("modal"));

    printing.log.clear();
    printing.result = 1;
    // The output is tried and fails: "run mode=10" stays last, so neither "sign" nor "after"
    // followed.
    printing.outputMade = false;
    PrintWindowsUnit::printTableAsList(printing, table, nullptr);
    EXPECT_EQ(printing.log.last(), QStringLiteral("run mode=10"));

    printing.log.clear();
    printing.canOpen = false;
    PrintWindowsUnit::printTableAsList(printing, table, nullptr);
    EXPECT_EQ(printing.log, QStringList({"open signature=0"}));
}

// A list of many pages shows on the wait panel how many are done of all, with Cancel; Cancel stops it before
// anything is signed or shown, and the user is told that no PDF was written.
TEST_F(PrintGridTest, CancelOnTheWaitPanelStopsALongPrint)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    TWaitPanelPresenter presenter;
    presenter.setHost(&window);
    platform::setWaitPanel(&presenter);
    constexpr int Pages = 100000;
    int shownMaximum = 0;
    int shownPosition = 0;
    // Plays a slow output. 100000 pages with at least 100 microseconds each take ten seconds or
    // more, so the click after 200 ms falls well before the end.
    printing.onRun = [&](TPrintOrder& order) {
        // The loop below doesn't return to the event loop, so this timer can fire during the print
        // only if order.progress handles events. Without a panel or its button the maximum stays 0
        // and the checks below fail.
        QTimer::singleShot(200, &window, [&] {
            TWaitPanel* panel = presenter.panel();
            if (!panel || !panel->cancelButton())
                return;
            shownMaximum = panel->progressMax();
            shownPosition = panel->progressPos();
            panel->cancelButton()->click();
        });
        for (int page = 1; page <= Pages; ++page) {
            if (!order.progress(page, Pages)) {
                order.cancelled = true;
                return false;
            }
            QThread::usleep(100);
        }
        return true;
    };
    PrintWindowsUnit::printTableAsList(printing, table, nullptr);
    // Taken back before the presenter, a local of this test, is destroyed.
    platform::setWaitPanel(nullptr);
    EXPECT_EQ(printing.log.last(), QStringLiteral("run mode=10"));
    EXPECT_EQ(shownMaximum, Pages);
    // A position strictly between 0 and the page count proves that the panel was caught while the
    // print was under way.
    EXPECT_GT(shownPosition, 0);
    EXPECT_LT(shownPosition, Pages);
    EXPECT_EQ(presenter.panel(), nullptr);
    EXPECT_EQ(ui.dialogs.lastText(),
              LngUnit::translateGerman("Der Druck wurde abgebrochen. Es wurde kein PDF geschrieben."));
}

// The panel of a long list print with its pages and Cancel, on both screens and in both languages, taken
// halfway; only with MORVEK_SCREENSHOT_DIR set.
TEST_F(PrintGridTest, TheProgressPanelOfALongPrintOnBothScreensAndInBothLanguages)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    // Two languages on two screen sizes give four pictures, such as ListPrintProgress-de-1280.png.
    for (const auto& [lang, suffix] : {std::pair{langGerman, "de"}, std::pair{langEnglish, "en"}}) {
        LngEnv()->setLanguage(lang, langEnglish);
        for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
            QWidget window;
            window.resize(screen);
            window.show();
            TWaitPanelPresenter presenter;
            presenter.setHost(&window);
            platform::setWaitPanel(&presenter);
            printing.onRun = [&](TPrintOrder& order) {
                for (int page = 1; page <= 2699; ++page) {
                    if (!order.progress(page, 2699))
                        return false;
                    // Page 1300 of 2699 is about the middle. By then the pauses alone have taken
                    // some 0.26 seconds.
                    if (page == 1300) {
                        // Lets pending layout and painting happen first, so that the picture shows
                        // the panel in its present state.
                        QApplication::processEvents();
                        window.grab().save(shots + QStringLiteral("/ListPrintProgress-%1-%2.png")
                                                       .arg(QLatin1String(suffix))
                                                       .arg(screen.width()));
                    }
                    QThread::usleep(200);
                }
                return true;
            };
            PrintWindowsUnit::printTableAsList(printing, table, nullptr);
            platform::setWaitPanel(nullptr);
        }
    }
    // The last pass leaves English set, so German is put back for the tests that follow.
    LngEnv()->setLanguage(langGerman, langEnglish);
    LngEnv()->unloadFiles();
}
