/*
 * Checks that installing the page services makes the shell's shared factory hand out the real
 * pages and text matcher. Pages are created under one window and identified by dynamic_cast,
 * against the concrete class or the interface the shell works with. The services are global, so
 * they are installed first and removed at the end.
 */
#include "pages/PagesUnit.h"

#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameGroupsUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameLoginUnit.h"
#include "pages/SearchLikeGoogleUnit.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(PageServices, InstalledPagesReplaceThePlaceholders)
{
    pages::installPageServices();
    QWidget window;
    shell::RecordPage* login = shell::pageServices().createPage(shell::pgLogin, &window);
    EXPECT_NE(dynamic_cast<TFrameLogin*>(login), nullptr);
    EXPECT_NE(dynamic_cast<shell::LoginPage*>(login), nullptr);
    EXPECT_EQ(login->widget()->parent(), &window);
    EXPECT_NE(dynamic_cast<shell::KeysPage*>(shell::pageServices().createPage(shell::pgKeys, &window)), nullptr);
    EXPECT_NE(dynamic_cast<shell::PersonsPage*>(shell::pageServices().createPage(shell::pgPersons, &window)), nullptr);
    EXPECT_NE(dynamic_cast<shell::HelpPage*>(shell::pageServices().createPage(shell::pgHelp, &window)), nullptr);
    EXPECT_NE(dynamic_cast<TFrameBuildings2*>(shell::pageServices().createPage(shell::pgBuildings, &window)), nullptr);
    EXPECT_NE(dynamic_cast<TFrameGroups*>(shell::pageServices().createPage(shell::pgGroups, &window)), nullptr);
    EXPECT_NE(dynamic_cast<TFrameCabinet*>(shell::pageServices().createPage(shell::pgCabinet, &window)), nullptr);
    // For this page the test merely asks that something is created and that it is not the login
    // page.
    shell::RecordPage* other = shell::pageServices().createPage(shell::pgCyls, &window);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<TFrameLogin*>(other), nullptr);

    const std::unique_ptr<shell::TextMatcher> matcher = shell::pageServices().newTextMatcher();
    ASSERT_NE(dynamic_cast<TSearchLikeGoogle*>(matcher.get()), nullptr);
    // Quotes ask for a whole word, so the 12 inside "A120" must not count.
    matcher->setSearchText(QStringLiteral("\"12\""), false);
    EXPECT_FALSE(matcher->isMatch(QStringLiteral("A120")));
    shell::setPageServices(nullptr);
}
