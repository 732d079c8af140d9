/*
 * Tests the help page over a temporary program folder: first the way through local pages, missing
 * pages and web links, then the Back button. The fixture points the global program settings at
 * that folder and writes the help pages there, and puts the settings back afterwards. The link
 * test emits the browser's signal itself instead of clicking, and the Back test replaces the
 * program's tab control and switch handler with local ones.
 */
#include "foundation/FileCtrl2.h"
#include "foundation/PgmSetUnit.h"
#include "pages/FrameHelpUnit.h"
#include "platform/Dialogs.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WebBrowserUnit.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A program folder whose help folders hold two linked pages in both languages.
class FrameHelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are one global object, so a whole copy is kept for TearDown.
        m_saved = PgmSet();
        PgmSet().programFolder = dir.path() + QStringLiteral("/");
        for (const char* language : {"de", "en"}) {
            const QString help = PgmSet().programFolder + QStringLiteral("System/Languages/%1/Help/").arg(language);
            ASSERT_TRUE(QDir().mkpath(help));
            write(help + "index.html", "<html><body><p>Start</p><a href=\"key.html\">k</a>"
                                       "<a href=\"https://morvek.example/x\">w</a></body></html>");
            write(help + "key.html", "<html><body><p>Keys here</p></body></html>");
        }
    }
    void TearDown() override
    {
        PgmSet() = m_saved;
        // Also global; the link test turns it off.
        UnitMorvek100Win::WebLinksAllowed = true;
    }
    static void write(const QString& path, const QByteArray& text)
    {
        // An ASSERT in here leaves only this helper, though the test is still marked as failed.
        ASSERT_EQ(FileCtrl2::writeFileAtomic(path, text), rOk);
    }

    QTemporaryDir dir;
    TFrameHelp page;

private:
    TPgmSet m_saved;
};

TEST_F(FrameHelpTest, StartsAtTheIndexAndFollowsOnlyItsOwnPages)
{
    // The browser comes into being with the first initPage, and a second call has to keep that
    // same one.
    EXPECT_EQ(page.browser(), nullptr);
    page.initPage();
    TAWebBrowser* browser = page.browser();
    ASSERT_NE(browser, nullptr);
    page.initPage();
    EXPECT_EQ(page.browser(), browser);
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Start")));

    emit browser->anchorClicked(QUrl(QStringLiteral("key.html")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Keys here")));
    // A link to a missing page must leave the text of the last page standing.
    emit browser->anchorClicked(QUrl(QStringLiteral("missing.html")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Keys here")));

    // A web address leaves the page as it is and goes through the program's link rules (here: links off).
    UnitMorvek100Win::WebLinksAllowed = false;
    emit browser->anchorClicked(QUrl(QStringLiteral("https://morvek.example/x")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Keys here")));
    // The cast is unchecked and holds only while scripted dialogs are the installed ones.
    const auto& dialogs = static_cast<platform::ScriptedDialogs&>(platform::dialogs());
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("https://morvek.example/x")));

    EXPECT_FALSE(page.loadHelpFile(dir.path() + QStringLiteral("/none.html")));
    EXPECT_TRUE(page.loadHelpFile(UnitMorvek100Win::getHelpFilePath(QStringLiteral("index.html"), true)));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Start")));
}

TEST_F(FrameHelpTest, BackGoesToThePageBeforeWhenItsTabIsShown)
{
    QTabWidget tabs;
    for (int i = 0; i < shell::PageCount; ++i)
        tabs.addTab(new QWidget, QString::number(i));
    UnitMorvek100Win::setPageControl(&tabs);
    QList<int> switched;
    UnitMorvek100Win::OnSwitchToPage = [&switched](int p, bool) { switched << p; };
    UnitMorvek100Win::PreviousPage = shell::pgKeys;
    page.HelpBackBtn->click();
    // With its tab hidden the previous page can't be gone back to, so of the two clicks only the
    // first is recorded.
    tabs.setTabVisible(shell::pgKeys, false);
    page.HelpBackBtn->click();
    EXPECT_EQ(switched, QList<int>{shell::pgKeys});
    // The handler refers to a local list and the tab control is local too, so both are taken out
    // before they die.
    UnitMorvek100Win::OnSwitchToPage = nullptr;
    UnitMorvek100Win::setPageControl(nullptr);
}

} // namespace
