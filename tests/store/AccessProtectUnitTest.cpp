/*
 * Checks that one path yields one shared TAccessProtection, which stays open until the last ticket
 * given out by Start is returned, and how a null object and an empty path are answered.
 */
#include "store/AccessProtectUnit.h"

#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AccessProtectUnitTest, SharedObjectsAndTickets)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/X.wpf");
    TAccessProtection* a = nullptr;
    TAccessProtection* b = nullptr;
    AccessProtectUnit::acquire(path, a);
    AccessProtectUnit::acquire(path.toLower() == path ? path : path, b);
    ASSERT_EQ(a, b);
    int32_t t1 = 0, t2 = 0;
    ASSERT_TRUE(a->Start(false, t1));
    ASSERT_TRUE(a->Start(false, t2));
    EXPECT_NE(t1, t2);
    // Neither number is an outstanding ticket. If they counted as returns, the object would be
    // closed before t2 is given back.
    a->Stop(-1);
    a->Stop(999999);
    a->Stop(t1);
    EXPECT_TRUE(a->isOpen());
    a->Stop(t2);
    EXPECT_FALSE(a->isOpen());
    a->Stop(0);
    // Clears b alone; the object lives on through a and can be started again.
    AccessProtectUnit::release(b);
    EXPECT_EQ(b, nullptr);
    ASSERT_TRUE(a->Start(false, t1));
    a->Stop(t1);
    AccessProtectUnit::release(a);
    EXPECT_EQ(a, nullptr);
}

TEST(AccessProtectUnitTest, MissingObjectAndPathlessProtection)
{
    morvek::test::ScopedUi ui;
    int32_t t = 5;
    EXPECT_FALSE(TAccessProtection::Start(nullptr, false, t));
    // t went in as 5, so the 0 was written by the failing call.
    EXPECT_EQ(t, 0);
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("TAccessProtection=nil"));
    TAccessProtection pathless{QString()};
    EXPECT_TRUE(pathless.Start(false, t));
    EXPECT_EQ(t, 0);
}
