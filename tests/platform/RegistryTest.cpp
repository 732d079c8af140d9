/*
 * Exercises a registry kept in files, with one store for the user and one for the machine. Values
 * are written through one Registry object and read back through another, which covers kinds, key
 * spelling and read-only opening. The machine store depends on a process-wide common folder that a
 * test sets and the fixture clears.
 */
#include "platform/Registry.h"

#include "tests/support/TestSupport.h"

#include <QFile>

using platform::Registry;
using platform::RegistryRoot;

namespace {
const QString Key = QStringLiteral("\\Software\\Velmo\\Morvek");

class RegistryTest : public ::testing::Test
{
protected:
    // The folder setting outlives a test, so it is reset here to keep the next one from inheriting
    // a path below a home that is gone.
    void TearDown() override { platform::setCommonRegistryFolder({}); }
    morvek::test::ScopedHome home;
};
} // namespace

TEST_F(RegistryTest, UserStoreLivesBelowTheRedirectedHomeAndKeepsValuesAndKinds)
{
    ASSERT_TRUE(platform::registryFile(RegistryRoot::CurrentUser).startsWith(home.path()));
    {
        Registry reg(RegistryRoot::CurrentUser);
        EXPECT_FALSE(reg.openKeyReadOnly(Key)); // nothing stored yet
        ASSERT_TRUE(reg.openKey(Key, true));
        EXPECT_TRUE(reg.writeString(QStringLiteral("ini"), QStringLiteral("A=1\r\nWindowState=x,y\r\n")));
        // The explicit length is needed because the first byte is zero, where a plain C string
        // would end.
        EXPECT_TRUE(reg.writeBinaryData(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3)));
    }
    Registry reg(RegistryRoot::CurrentUser);
    // Forward slashes and no leading separator must name the same key as the backslash form used
    // for writing.
    ASSERT_TRUE(reg.openKeyReadOnly(QStringLiteral("Software/Velmo/Morvek")));
    EXPECT_EQ(reg.valueKind(QStringLiteral("INI")), platform::rvkString); // names ignore case
    EXPECT_EQ(reg.readString(QStringLiteral("ini")), QStringLiteral("A=1\r\nWindowState=x,y\r\n"));
    EXPECT_EQ(reg.valueKind(QStringLiteral("blob")), platform::rvkBinary);
    EXPECT_EQ(reg.readBinaryData(QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reg.readString(QStringLiteral("Blob")), QString());
    EXPECT_EQ(reg.valueKind(QStringLiteral("Missing")), platform::rvkNone);
    EXPECT_FALSE(reg.writeString(QStringLiteral("ini"), QStringLiteral("read-only"))); // opened read-only
}

TEST_F(RegistryTest, MachineRootNeedsItsFolderAndReportsFailedWrites)
{
    Registry reg(RegistryRoot::LocalMachine);
    // With no common folder set, even an open that may create the key fails.
    EXPECT_FALSE(reg.openKey(Key, true));

    // A folder that cannot exist because a file holds its name.
    const QString blocker = home.path() + QStringLiteral("/blocker");
    morvek::test::writeFile(blocker, "x");
    platform::setCommonRegistryFolder(blocker + QStringLiteral("/Common"));
    EXPECT_FALSE(reg.openKey(Key, true));

    platform::setCommonRegistryFolder(home.path() + QStringLiteral("/Common"));
    // The same object is used again after two failed opens, which must not leave it unusable.
    ASSERT_TRUE(reg.openKey(Key, true));
    EXPECT_TRUE(reg.writeString(QStringLiteral("Exec"), QStringLiteral("/opt/morvek/Morvek")));
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/Common/Registry.ini")));
    Registry user(RegistryRoot::CurrentUser);
    EXPECT_FALSE(user.openKeyReadOnly(Key)); // the roots are separate
}
