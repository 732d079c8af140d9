#include "store/SettingsStoreUnit.h"

#include "foundation/BasicsUnit.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

namespace {
class SettingsStoreTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
};
} // namespace

TEST_F(SettingsStoreTest, LoadStatesFollowTheReadResult)
{
    TIniFileStore store;
    EXPECT_EQ(store.loadFromFile(), rParametersErr);
    EXPECT_EQ(store.state, TSettingsStore::NeverLoaded);

    EXPECT_EQ(store.loadFromFile(path(QStringLiteral("missing.ini"))), rFileNotFound);
    EXPECT_EQ(store.state, TSettingsStore::FileMissing);

    morvek::test::writeFile(path(QStringLiteral("Morvek.ini")), "Lng=7\r\nDATAPATH=/srv/data\r\n");
    EXPECT_EQ(store.loadFromFile(path(QStringLiteral("Morvek.ini"))), rOk);
    EXPECT_EQ(store.state, TSettingsStore::Loaded);
    EXPECT_EQ(store.value(QStringLiteral("DataPath")), QStringLiteral("/srv/data"));
    EXPECT_EQ(store.value(QStringLiteral("lng")), QStringLiteral("7"));

    // A file that cannot be read keeps the values of the last good load; the remembered name is used.
    morvek::test::writeFile(path(QStringLiteral("Morvek.ini")), QByteArray("\xFE\xFF\x00L\x00=", 6));
    EXPECT_EQ(store.loadFromFile(), rInvalidEncoding);
    EXPECT_EQ(store.state, TSettingsStore::LoadFailed);
    EXPECT_EQ(store.value(QStringLiteral("Lng")), QStringLiteral("7"));

    // Another file that does not exist holds none of the values read before.
    EXPECT_EQ(store.loadFromFile(path(QStringLiteral("other.ini"))), rFileNotFound);
    EXPECT_TRUE(store.value(QStringLiteral("Lng")).isEmpty());
}

TEST_F(SettingsStoreTest, ValuesDecodeFromTheFilesEncodingAndNeverLoseCharacters)
{
    TIniFileStore store;
    morvek::test::writeFile(path(QStringLiteral("a.ini")), "PersonsTerm=Mitarbeiter \xE4\r\n"); // ANSI
    ASSERT_EQ(store.loadFromFile(path(QStringLiteral("a.ini"))), rOk);
    EXPECT_EQ(store.value(QStringLiteral("PersonsTerm")), QStringLiteral("Mitarbeiter ä"));

    // A character the ANSI code page lacks moves the list to UTF-8 with the older lines intact.
    EXPECT_TRUE(store.setValue(QStringLiteral("SigPad"), QStringLiteral("Łódź")));
    EXPECT_EQ(store.value(QStringLiteral("SigPad")), QStringLiteral("Łódź"));
    EXPECT_EQ(store.value(QStringLiteral("PersonsTerm")), QStringLiteral("Mitarbeiter ä"));
    EXPECT_FALSE(store.setValue(QStringLiteral("sigpad"), QStringLiteral("Łódź")));
}

TEST_F(SettingsStoreTest, TextSplitsAtEveryLineEnd)
{
    TRegistryIniStore store;
    store.setText(QStringLiteral("A=1\r\nB=2\nC=3\rD=4\r\n"));
    EXPECT_EQ(store.values.count(), 4);
    EXPECT_EQ(store.value(QStringLiteral("d")), QStringLiteral("4"));
    EXPECT_EQ(store.text(), QStringLiteral("A=1\r\nB=2\r\nC=3\r\nD=4\r\n"));
    store.setText({});
    EXPECT_EQ(store.values.count(), 0);
}
