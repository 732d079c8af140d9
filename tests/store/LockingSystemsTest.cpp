#include "store/UnitMorvek100/LockingSystems.h"

#include "foundation/BasicsUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/store/LockingFixture.h"
#include "tests/support/Administrator.h"

#include <QFile>
#include <QTemporaryDir>

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

class LockingSystemsTest : public LockingFixture
{
protected:
    void SetUp() override
    {
        LockingFixture::SetUp();
        for (QString& name : LockingSystemNames)
            name.clear();
        refreshVocabulary(); // defaults for systems 1 to 3
        UserAuthUnit::CurrentUserAuth() = TUserAuth();
    }
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth() = TUserAuth();
        LockingFixture::TearDown();
    }
    // The header line as another workstation reads it from the file.
    QByteArray headerOnDisk()
    {
        TMiniDB other;
        EXPECT_TRUE(other.open(folder(), "Data", "Morvek"));
        return other.getHeaderValue("KeysystemNames");
    }
    QStringList texts(const TNamedItems& items)
    {
        QStringList out;
        for (const TNamedItem& i : items)
            out << i.text;
        return out;
    }
};

TEST_F(LockingSystemsTest, NamesRoundTripThroughTheHeader)
{
    ASSERT_TRUE(headerOnDisk().isEmpty());
    loadLockingSystemNames();
    EXPECT_EQ(headerOnDisk(), "-"); // written and saved at once
    EXPECT_EQ(LockingSystemNames[1], "Anlage1");
    EXPECT_EQ(LockingSystemNames[3], "Anlage3");

    ASSERT_TRUE(db().setHeaderValue("KeysystemNames", "A,,C"));
    LockingSystemNames[7] = "stale";
    loadLockingSystemNames();
    EXPECT_EQ(LockingSystemNames[1], "A");
    EXPECT_EQ(LockingSystemNames[2], "");
    EXPECT_EQ(LockingSystemNames[3], "C");
    EXPECT_EQ(LockingSystemNames[7], "");
    ASSERT_TRUE(saveLockingSystemNames());
    EXPECT_EQ(headerOnDisk(), "A,,C");
    LockingSystemNames[3].clear();
    ASSERT_TRUE(saveLockingSystemNames());
    EXPECT_EQ(headerOnDisk(), "A");

    // Blanks, commas and quotes survive, and so do letters outside ASCII.
    LockingSystemNames[2] = "Nordflügel, \"Ost\"";
    ASSERT_TRUE(saveLockingSystemNames());
    LockingSystemNames[2].clear();
    db().reloadDB();
    loadLockingSystemNames();
    EXPECT_EQ(LockingSystemNames[2], "Nordflügel, \"Ost\"");
}

// Names read back exactly as they were stored: a line an older version wrote holds every blank its names hold,
// and the blank the writer now puts between "i" and "=" is all that reading takes off again.
TEST_F(LockingSystemsTest, NamesReadBackExactlyAsStored)
{
    // The names line of an older data file, stored as it was written: blanks before "=" are the names' own.
    QByteArray file = readFile(dataPath());
    ASSERT_FALSE(file.contains("KeysystemNames="));
    file.append("KeysystemNames=\"Taxi =Nord\",\"i =8\",Kai,\"Hofi  = 2\"\r\n");
    writeFile(dataPath(), file);
    ASSERT_LT(db().reloadDB(), 3);
    loadLockingSystemNames();
    const QStringList older{"Taxi =Nord", "i =8", "Kai", "Hofi  = 2"};
    for (int k = 1; k <= older.size(); ++k)
        EXPECT_EQ(LockingSystemNames[k], older.at(k - 1)) << k;

    // Whatever this version writes reads back the same, beside names of the older kind.
    const struct
    {
        const char* name;
        const char* older; // the name as an older reader sees it, which never forms a field "i=" of its own
    } cases[] = {{"Taxi =Nord", "Taxi  =Nord"}, {"Taxi=Nord", "Taxi =Nord"},  {"i=5", "i =5"}, {"I =5", "I  =5"},
                 {"x,i=5", "x,i =5"},           {"Nordflügel", "Nordflügel"}, {"", ""},        {" i=", " i ="}};
    for (int k = 0; k < int(std::size(cases)); ++k)
        LockingSystemNames[k + 1] = QString::fromUtf8(cases[k].name);
    ASSERT_TRUE(saveLockingSystemNames());
    const QStringList seenByOlder = BasicsUnit::parseCommaText(QString::fromUtf8(headerOnDisk()));
    for (QString& name : LockingSystemNames)
        name.clear();
    db().reloadDB();
    loadLockingSystemNames();
    for (int k = 0; k < int(std::size(cases)); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(LockingSystemNames[k + 1], QString::fromUtf8(cases[k].name));
        EXPECT_EQ(seenByOlder.value(k), QString::fromUtf8(cases[k].older));
    }

    // A line without such a name is written as plain comma text, as before.
    for (QString& name : LockingSystemNames)
        name.clear();
    LockingSystemNames[1] = QStringLiteral("Taxi Nord");
    LockingSystemNames[2] = QStringLiteral("Kai");
    ASSERT_TRUE(saveLockingSystemNames());
    EXPECT_EQ(headerOnDisk(), "\"Taxi Nord\",Kai");
}

// Names read from one data file say nothing about the next one the program opens: that one is only read
// when asked, and stays as it is on disk until then.
TEST_F(LockingSystemsTest, NamesReadFromAnEarlierStoreAreNotTakenForTheNextOne)
{
    QTemporaryDir next;
    ASSERT_TRUE(next.isValid());
    ASSERT_TRUE(QFile::copy(dataPath(), next.path() + QStringLiteral("/Data.vdb")));
    ASSERT_TRUE(db().setHeaderValue("KeysystemNames", "A"));
    loadLockingSystemNames();
    ASSERT_EQ(LockingSystemNames[1], "A");

    freeMainDB();
    m_db = &createMainDB();
    ASSERT_TRUE(m_db->open(next.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    const QByteArray before = readFile(next.path() + QStringLiteral("/Data.vdb"));
    EXPECT_FALSE(reloadLockingSystemNamesIfChanged());
    EXPECT_FALSE(db().modified());
    EXPECT_EQ(readFile(next.path() + QStringLiteral("/Data.vdb")), before);
}

TEST_F(LockingSystemsTest, NumbersAboveThousandAreBuildingSystems)
{
    setValue(nord, "ks", "1001");
    EXPECT_EQ(getLockingSystemName(1001), "");
    EXPECT_EQ(getLockingSystemName(1001 + nord), "Nord");
    EXPECT_EQ(getLockingSystemName(750), "");
    EXPECT_EQ(getLockingSystemName(0), "");
    EXPECT_EQ(getLockingSystemName(2), "Anlage2");
    EXPECT_EQ(getRecordLockingSystemName(d1), "Anlage3");

    TNamedItems own;
    addOwnLockingSystems(own, false);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].text, "Nord");
    EXPECT_EQ(own[0].object, nord + 1001);
    EXPECT_EQ(getOrAddLockingSystem("NORD"), nord + 1001);
    EXPECT_EQ(getOrAddLockingSystem("anlage1"), 1); // letter case ignored
    EXPECT_EQ(getOrAddLockingSystem(""), 0);
}

TEST_F(LockingSystemsTest, PickerHonoursHiddenSystems)
{
    LockingSystemNames[2] = "Beta";
    LockingSystemNames[3] = "alpha";
    setValue(sued, "ks", "1001");
    UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.add(2);
    TNamedItems picker;
    fillLockingSystemPicker(picker, false);
    EXPECT_EQ(texts(picker), (QStringList{"-", "alpha", "Anlage1", "Süd"}));
    EXPECT_EQ(picker[0].object, 0);
    EXPECT_EQ(picker[3].object, sued + 1001);
    fillLockingSystemPicker(picker, true);
    ASSERT_EQ(picker.size(), 5);
    EXPECT_EQ(picker[0].object, 2147483647);
    EXPECT_EQ(picker[1].object, 0);
    EXPECT_NE(picker[1].text, "-");
}

TEST_F(LockingSystemsTest, AddingWaitsForWriteAccessAndFailsWhenRefused)
{
    const morvek::test::ScopedAdministrator administrator;
    loadLockingSystemNames();
    EXPECT_EQ(getOrAddLockingSystem("Neu"), 4); // names 1 to 3 keep their defaults
    EXPECT_EQ(headerOnDisk(), "Anlage1,Anlage2,Anlage3,Neu");

    StoreWorker holder;
    ASSERT_EQ(holder.start(folder(), {"hold-wpf"}), "ready");
    EXPECT_EQ(getOrAddLockingSystem("Refused"), 0);
    EXPECT_EQ(LockingSystemNames[5], "");
    EXPECT_EQ(renameLockingSystem(4, "Other"), false);
    EXPECT_EQ(LockingSystemNames[4], "Neu");
    EXPECT_EQ(findOrCreateLockingSystemRecord("Import"), 0);
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_EQ(headerOnDisk(), "Anlage1,Anlage2,Anlage3,Neu");

    for (int n = 5; n <= MaxNamedLockingSystem; ++n)
        LockingSystemNames[static_cast<size_t>(n)] = "S" + QString::number(n);
    ASSERT_TRUE(saveLockingSystemNames());
    EXPECT_EQ(getOrAddLockingSystem("Full"), 0);
}

TEST_F(LockingSystemsTest, TwoWorkstationsAddingBothKeepTheirNames)
{
    const morvek::test::ScopedAdministrator administrator;
    for (QString& name : LockingSystemNames)
        name.clear();
    EXPECT_EQ(getOrAddLockingSystem("A"), 1);
    // The other workstation adds its name while this one still holds only "A" in memory.
    StoreWorker other;
    EXPECT_EQ(other.start(folder(), {"add-system", "W"}), "done 2");
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(LockingSystemNames[2], "");
    EXPECT_EQ(getOrAddLockingSystem("T"), 3);
    EXPECT_EQ(headerOnDisk(), "A,W,T");
    EXPECT_EQ(LockingSystemNames[2], "W");
    EXPECT_TRUE(renameLockingSystem(1, "A2"));
    EXPECT_EQ(headerOnDisk(), "A2,W,T");
}

TEST_F(LockingSystemsTest, UsedNumbersAndMasterKeysFollowEdits)
{
    EXPECT_TRUE(isLockingSystemUsed(4, nullptr));
    EXPECT_FALSE(isLockingSystemUsed(5, nullptr));
    TItemList justK1;
    justK1.add(k1);
    EXPECT_TRUE(isLockingSystemUsed(3, &justK1));
    EXPECT_FALSE(isLockingSystemUsed(4, &justK1));
    EXPECT_EQ(findFreeLockingSystemNumber(), 1);
    EXPECT_EQ(findMasterKeyOfSystem(3), m);
    EXPECT_EQ(findMasterKeyOfSystem(4), 0);
    EXPECT_EQ(findMasterKeyOfSystem(0), 0);
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setKeySystemId(q, 1);
        EXPECT_EQ(findFreeLockingSystemNumber(), 2);
        db().setValue(k1, "kt", "5");
        db().setKeySystemId(k1, 4);
        EXPECT_EQ(findMasterKeyOfSystem(4), k1);
        db().deactivateRecord(q);
        EXPECT_EQ(findFreeLockingSystemNumber(), 1);
    }

    TItemList doors;
    getRecordsOfSystem(3, 3, doors);
    EXPECT_EQ(doors.ids(), (std::vector<int64_t>{d1, d2, d3}));
    getRecordsOfSystemLive(5, 1, doors);
    EXPECT_EQ(doors.ids(), (std::vector<int64_t>{q}));
    getRecordsOfSystem(5, 1, doors);
    EXPECT_TRUE(doors.isEmpty());
}

TEST_F(LockingSystemsTest, MembershipThroughCylindersOrKeys)
{
    EXPECT_TRUE(isRecordInLockingSystem(d1, 3));
    EXPECT_FALSE(isRecordInLockingSystem(d1, 4));
    EXPECT_TRUE(isRecordInLockingSystem(d4, 3)); // its cylinder's system
    const int64_t d7 = add(3, "D7");
    link(d7, k1);
    EXPECT_TRUE(isRecordInLockingSystem(d7, 3)); // no cylinder, no own system: its key's
    EXPECT_FALSE(isRecordInLockingSystem(d7, 4));
}

TEST_F(LockingSystemsTest, ImportRecordsGetAFreeNumber)
{
    const morvek::test::ScopedAdministrator administrator;
    for (QString& name : LockingSystemNames)
        name.clear();
    LockingSystemNames[1] = "unused name";
    const int64_t id = findOrCreateLockingSystemRecord("Import X");
    ASSERT_NE(id, 0);
    EXPECT_EQ(db().getValue(id, "ks"), "1"); // number 1 carries no record, so its name is taken over
    EXPECT_EQ(db().getValue(id, "k103"), "Import X");
    EXPECT_EQ(db().getValue(id, "n"), "Import X");
    EXPECT_EQ(LockingSystemNames[1], "Import X");
    EXPECT_EQ(headerOnDisk(), "\"Import X\""); // quoted for its blank
    EXPECT_FALSE(db().modified());
    EXPECT_EQ(findOrCreateLockingSystemRecord("Import X"), id);
    EXPECT_EQ(findLockingSystemRecord(1), id);
    EXPECT_EQ(ensureLockingSystemRecord(1, "other"), id);
    const int64_t second = ensureLockingSystemRecord(4, "");
    EXPECT_EQ(db().getValue(second, "n"), "");
    EXPECT_EQ(findOrCreateLockingSystemRecord("Import Y"), second + 1);
    EXPECT_EQ(db().getValue(second + 1, "ks"), "2");
}

} // namespace
