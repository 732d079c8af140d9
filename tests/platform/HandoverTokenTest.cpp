/*
 * Checks the one-time handover of a payload through a token file: write returns a name, take
 * trades that name for the content and removes the file. Each test builds a ScopedUi first, whose
 * clock decides when a token has expired. The refusals covered are a second take, an expired
 * token, a malformed name and a file with loosened permissions.
 */
#include "platform/HandoverToken.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ht = platform::HandoverToken;

TEST(HandoverToken, PayloadIsTakenOnceFromAPrivateFile)
{
    morvek::test::ScopedUi ui;
    const QByteArray payload("12;;secret line\r\nwith a second line", 35);
    const QString token = ht::write(payload);
    ASSERT_EQ(token.size(), 32);
    EXPECT_FALSE(QString::fromLatin1(payload).contains(token));

    const QString dir = ht::folder();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(dir + token + ".tok").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    QByteArray got;
    ASSERT_TRUE(ht::take(token, got));
    EXPECT_EQ(got, payload);
    EXPECT_FALSE(QFileInfo::exists(dir + token + ".tok"));
    // The buffer still holds the payload from the first take, so the empty check below shows that
    // a failed take clears it.
    EXPECT_FALSE(ht::take(token, got));
    EXPECT_TRUE(got.isEmpty());
}

TEST(HandoverToken, ExpiredOrForeignTokensGiveNothing)
{
    morvek::test::ScopedUi ui;
    const QString token = ht::write("payload", 1000);
    ASSERT_FALSE(token.isEmpty());
    // Moving the test clock by 5 s outlasts the life of 1000 given to write, without any waiting.
    ui.clock.setNow(ui.clock.now().addSecs(5));
    QByteArray got;
    EXPECT_FALSE(ht::take(token, got));
    EXPECT_FALSE(QFileInfo::exists(ht::folder() + token + ".tok")) << "an expired token is removed too";

    // Names that are not tokens never reach the file system.
    morvek::test::writeFile(ht::folder() + "../outside.tok", "0\nx");
    // The last name has the right length of 32, so only its characters can rule it out.
    for (const QString& bad :
         {QStringLiteral("../outside"), QStringLiteral(""), QStringLiteral("ABCDEF"), QString(32, QLatin1Char('g'))})
        EXPECT_FALSE(ht::take(bad, got)) << bad.toStdString();

    // A token file that others could read is not trusted.
    const QString open = ht::write("payload");
    ASSERT_TRUE(
        QFile::setPermissions(ht::folder() + open + ".tok", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_FALSE(ht::take(open, got));
}

TEST(HandoverToken, WritingClearsExpiredLeftovers)
{
    morvek::test::ScopedUi ui;
    const QString old = ht::write("old", 1000);
    ui.clock.setNow(ui.clock.now().addSecs(60));
    const QString fresh = ht::write("fresh");
    // Checked before any take, so the removal must come from the second write.
    EXPECT_FALSE(QFileInfo::exists(ht::folder() + old + ".tok"));
    QByteArray got;
    EXPECT_TRUE(ht::take(fresh, got));
    EXPECT_EQ(got, "fresh");
}
