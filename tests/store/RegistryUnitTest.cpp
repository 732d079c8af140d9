/*
 * Checks how RegistryUnit writes, reads and deletes string and binary values below the key path
 * held in the global program settings. The fixture points that path at a test key inside a scoped
 * home and puts the old path back after each test. The calls look the path up in the global each
 * time, so clearing it in the middle of a test makes the ones after it fail.
 */
#include "store/RegistryUnit.h"

#include "foundation/PgmSetUnit.h"
#include "tests/support/TestSupport.h"

namespace {
class RegistryUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedKey = PgmSet().registryKey;
        PgmSet().registryKey = QStringLiteral("\\Software\\Velmo\\Morvek");
    }
    void TearDown() override { PgmSet().registryKey = savedKey; }
    morvek::test::ScopedHome home;
    QString savedKey;
};
} // namespace

TEST_F(RegistryUnitTest, StringsAndBinaryValuesUnderTheProgramsKey)
{
    QString value;
    // The return value tells the kind of data found: 0 for nothing, 1 for a string, 3 for binary.
    EXPECT_EQ(RegistryUnit::readRegValue(false, QStringLiteral("Ver"), value), 0); // no key yet
    ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("Ver"), QStringLiteral("3.1")));
    EXPECT_EQ(RegistryUnit::readRegValue(false, QStringLiteral("ver"), value), 1);
    EXPECT_EQ(value, QStringLiteral("3.1"));
    ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("LastUser"), QString()));
    EXPECT_EQ(RegistryUnit::readRegValue(false, QStringLiteral("LastUser"), value), 1);
    EXPECT_EQ(value, QString());

    TRegistry2 reg(platform::RegistryRoot::CurrentUser);
    ASSERT_TRUE(reg.openKey(PgmSet().registryKey, false));
    ASSERT_TRUE(reg.writeBinaryData(QStringLiteral("Blob"), QByteArray("AB\x01", 3)));
    EXPECT_EQ(RegistryUnit::readRegValue(false, QStringLiteral("Blob"), value), 3);
    // Binary data comes back as one Latin-1 character per byte, so the control byte 0x01 is the
    // third character.
    EXPECT_EQ(value, QString::fromLatin1("AB\x01", 3));
    // Only strings are accepted here: for binary data the earlier content of value is replaced by
    // an empty string.
    RegistryUnit::readRegString(value, false, QStringLiteral("Blob"));
    EXPECT_EQ(value, QString());
    RegistryUnit::readRegString(value, false, QStringLiteral("Ver"));
    EXPECT_EQ(value, QStringLiteral("3.1"));

    // A value removed is gone under any spelling; the others stay.
    EXPECT_TRUE(RegistryUnit::deleteRegValue(false, QStringLiteral("VER")));
    EXPECT_EQ(RegistryUnit::readRegValue(false, QStringLiteral("Ver"), value), 0);
    EXPECT_EQ(RegistryUnit::readRegValue(false, QStringLiteral("Blob"), value), 3);
    // Deleting a value that is already gone counts as success.
    EXPECT_TRUE(RegistryUnit::deleteRegValue(false, QStringLiteral("Ver")));
}

TEST_F(RegistryUnitTest, EverythingFailsWithoutTheKeyOrTheMachineStore)
{
    // The non-empty start value proves that a failed read empties the output.
    QString value = QStringLiteral("old");
    EXPECT_FALSE(RegistryUnit::writeRegString(true, QStringLiteral("Exec"), QStringLiteral("/x"))); // no folder
    EXPECT_EQ(RegistryUnit::readRegValue(true, QStringLiteral("Exec"), value), 0);
    EXPECT_EQ(value, QString());

    PgmSet().registryKey.clear();
    EXPECT_FALSE(RegistryUnit::writeRegString(false, QStringLiteral("Ver"), QStringLiteral("1")));
    EXPECT_FALSE(RegistryUnit::deleteRegValue(false, QStringLiteral("Ver")));
    RegistryUnit::readRegString(value, false, QStringLiteral("Ver"));
    EXPECT_EQ(value, QString());
}
