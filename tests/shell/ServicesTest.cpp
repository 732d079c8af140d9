/*
 * Checks the service accessors of the shell in two states: with their placeholders, which mostly
 * answer with zero, false or a bare page, and with fakes that scoped objects install and take out
 * again. The last test runs a table of searches through the text matcher that the page services
 * supply when no fake is installed.
 */
#include "foundation/MsgDlgUnit.h"
#include "tests/shell/fakes/ServiceFakes.h"
#include "tests/support/TestSupport.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace morvek::test;
using ::testing::Return;

TEST(ServicesTest, PlaceholdersAnswerAsEmptyServicesUntilInstalled)
{
    ScopedUi ui;
    QWidget window;
    shell::RecordPage* page = shell::pageServices().createPage(shell::pgKeys, &window);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->widget()->parent(), &window);
    EXPECT_EQ(page->currentId(), 0);
    EXPECT_FALSE(page->isEditing());
    EXPECT_FALSE(page->runCommand('N'));
    EXPECT_FALSE(page->trySelectRecord(12));
    EXPECT_EQ(shell::pageServices().countDueHoldings(), 0);
    EXPECT_FALSE(shell::importServices().runImport(4));
    EXPECT_EQ(shell::viewServices().showPlan(), 0);
    EXPECT_EQ(shell::printServices().listPrintTemplates(1, 2).size(), 1);

    // The placeholder installer says it is unavailable rather than pretending to work.
    QString error;
    bool started = true;
    EXPECT_FALSE(shell::installServices().installFromOrder(QStringLiteral("x"), error, started));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(started);
    EXPECT_FALSE(shell::installServices().makeSetup());
    // The dialogs are counted over the whole test, so exactly one call up to here has shown one.
    EXPECT_EQ(ui.dialogs.shown().size(), 1);
}

TEST(ServicesTest, InstalledServicesAreReachedAndRemovedAgain)
{
    FakePageServices pages;
    MockToolServices tools;
    {
        ScopedPageServices p(pages);
        ScopedToolServices t(tools);
        // Declared after the scoped services, so the window is destroyed first and its page goes
        // while the fake is still installed.
        QWidget window;
        shell::RecordPage* page = shell::pageServices().createPage(shell::pgPersons, &window);
        EXPECT_EQ(pages.page(shell::pgPersons), page);
        EXPECT_TRUE(page->trySelectRecord(7));
        EXPECT_EQ(pages.page(shell::pgPersons)->calls, QStringList{QStringLiteral("trySelectRecord:7")});
        EXPECT_CALL(tools, showBarcodeWindow(5)).WillOnce(Return(9));
        EXPECT_EQ(shell::toolServices().showBarcodeWindow(5), 9);
    }
    // The fake outlives the page and must not keep a pointer to it.
    EXPECT_EQ(pages.page(shell::pgPersons), nullptr);
    EXPECT_EQ(shell::toolServices().showBarcodeWindow(5), 0);
}

TEST(ServicesTest, SimpleMatcherNeedsEveryTerm)
{
    const auto matcher = shell::pageServices().newTextMatcher();
    // An empty search matches any text. Terms are split at the blank and compared without regard
    // to case: "haupt süd" fails on "Haupteingang Nord" because only its first term is found.
    struct Case
    {
        const char* search;
        const char* text;
        bool match;
    } cases[] = {
        {"", "anything", true},
        {"haupt", "Haupteingang", true},
        {"haupt nord", "Haupteingang Nord", true},
        {"haupt süd", "Haupteingang Nord", false},
    };
    for (const Case& c : cases) {
        matcher->setSearchText(QString::fromUtf8(c.search), false);
        EXPECT_EQ(matcher->isMatch(QString::fromUtf8(c.text)), c.match) << c.search << " / " << c.text;
    }
}
