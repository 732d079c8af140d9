/*
 * Checks how the locksmith catalogue, a second store beside the main one, is created, found again,
 * refused and linked to main records. The tests steer openLocksmithDatabase through two values in
 * the main store's settings record, LmDbUse as the switch and LmDbFn as the file name, and through
 * its argument, which says whether a catalogue may be created. Refusals are judged by their
 * effects on disk as well as by the result: the main file keeps its bytes and no new file appears.
 * The last tests follow the link between a main record and its catalogue record, which needs both
 * stores open.
 */
#include "store/UnitMorvek100/Locksmith.h"

#include "foundation/FileCtrl2Internal.h"
#include "foundation/PgmSetUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/store/StoreTestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace UnitMorvek100;
using morvek::test::StoreFixture;

class LocksmithTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // PgmSet() outlives the test, so the old folder is kept before anything can fail; TearDown
        // then restores the right value even if opening the store below aborts SetUp.
        m_savedDataFolder = PgmSet().dataFolder;
        PgmSet().dataFolder = folder() + QLatin1Char('/');
        ASSERT_TRUE(createMainDB().open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        m_main = mainDB();
    }
    // Undoes SetUp in reverse: both stores are freed before the data folder setting and the
    // fixture go.
    void TearDown() override
    {
        freeLocksmithDB();
        freeMainDB();
        PgmSet().dataFolder = m_savedDataFolder;
        StoreFixture::TearDown();
    }
    QString catalogueFile() const { return folder() + QStringLiteral("/Locksmith.vdb"); }
    // Writes the two values and flushes them, so a snapshot of the main file taken afterwards
    // already contains them and a later difference comes from the call under test.
    void setSettings(const QByteArray& use, const QString& fileName)
    {
        const int64_t settings = m_main->getSettingsRecordId(true);
        m_main->setValue(settings, "LmDbUse", use);
        m_main->setValueW(settings, "LmDbFn", fileName);
        m_main->flushCache();
    }
    QByteArray mainFile() const { return morvek::test::readFile(dataPath()); }

    // Borrowed from mainDB() and not deleted here; it must not be used after freeMainDB().
    TMiniDB* m_main = nullptr;
    QString m_savedDataFolder;
};

TEST_F(LocksmithTest, CreateSwitchesTheCatalogueOnInTheDataFolder)
{
    EXPECT_FALSE(openLocksmithDatabase(false));
    EXPECT_EQ(locksmithDB(), nullptr);

    ASSERT_TRUE(openLocksmithDatabase(true));
    ASSERT_NE(locksmithDB(), nullptr);
    EXPECT_TRUE(locksmithDB()->isOpen());
    EXPECT_EQ(QFileInfo(locksmithDB()->path()), QFileInfo(catalogueFile()));
    // A separately opened store shows what was saved, not just what m_main holds in memory.
    auto other = openStore();
    const int64_t settings = other->firstOfClass(12);
    EXPECT_EQ(other->getValue(settings, "LmDbUse"), QByteArray("1"));
    // The name is stored without its folder, so it is resolved against the data folder at the next
    // opening.
    EXPECT_EQ(other->getValueW(settings, "LmDbFn"), QStringLiteral("Locksmith.vdb"));
    EXPECT_TRUE(openLocksmithDatabase(false)) << "an open catalogue stays open";

    // The next run finds it through the settings without creating anything.
    freeLocksmithDB();
    ASSERT_TRUE(QFileInfo::exists(catalogueFile()));
    EXPECT_TRUE(openLocksmithDatabase(false));
}

TEST_F(LocksmithTest, ACatalogueThatCannotBeWrittenStaysClosed)
{
    setSettings("1", QStringLiteral("Locksmith.vdb"));
    // Every rename now fails, so a save that ends in renaming a finished file into place cannot
    // complete.
    const auto previous = FileCtrl2::internal::setRenameFunction([](const char*, const char*) { return -1; });
    EXPECT_FALSE(openLocksmithDatabase(true));
    FileCtrl2::internal::setRenameFunction(previous);
    m_ui->dialogs.clear();
    EXPECT_EQ(locksmithDB(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(catalogueFile()));
    // The failed attempt leaves nothing behind that blocks a second one once renaming works again.
    EXPECT_TRUE(openLocksmithDatabase(true));
}

TEST_F(LocksmithTest, OpeningWithoutCreateWritesNothing)
{
    const struct
    {
        const char* use;
        // In turn: switched on without a name, named but switched off, and switched on with a name
        // whose file does not exist.
        const char* fileName;
    } cases[] = {{"1", ""}, {"0", "Locksmith.vdb"}, {"1", "Missing.vdb"}};
    for (const auto& c : cases) {
        setSettings(c.use, QString::fromUtf8(c.fileName));
        const QByteArray before = mainFile();
        EXPECT_FALSE(openLocksmithDatabase(false)) << c.use << c.fileName;
        EXPECT_EQ(mainFile(), before);
        EXPECT_FALSE(QFileInfo::exists(catalogueFile()));
        EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/Missing.vdb")));
    }
}

TEST_F(LocksmithTest, OpeningAnExistingCatalogueLeavesTheMainFileAlone)
{
    ASSERT_TRUE(openLocksmithDatabase(true));
    freeLocksmithDB();
    const QByteArray before = mainFile();
    // The time is compared too, because rewriting the file with identical bytes would pass the
    // comparison of contents.
    const QDateTime stamp = QFileInfo(dataPath()).lastModified();
    ASSERT_TRUE(openLocksmithDatabase(false));
    EXPECT_EQ(mainFile(), before);
    EXPECT_EQ(QFileInfo(dataPath()).lastModified(), stamp);
}

TEST_F(LocksmithTest, NeverOpensTheMainStoresOwnFile)
{
    // The same file, or another extension beside it (which would share the main store's lock files).
    for (const QString& name : {QStringLiteral("Data.vdb"), QStringLiteral("Data.cat"), dataPath()}) {
        setSettings("1", name);
        const QByteArray before = mainFile();
        // Creation is allowed here, so the refusal comes from the name and not from a missing
        // file.
        EXPECT_FALSE(openLocksmithDatabase(true)) << name.toStdString();
        EXPECT_EQ(locksmithDB(), nullptr);
        EXPECT_EQ(mainFile(), before);
        EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/Data.cat")));
    }
}

TEST_F(LocksmithTest, RelativeNamesNeedADataFolder)
{
    // With no folder to resolve a relative name against, even a call that may create must fail.
    // TearDown puts the folder back.
    PgmSet().dataFolder.clear();
    EXPECT_FALSE(openLocksmithDatabase(true));
    EXPECT_FALSE(QFileInfo::exists(catalogueFile()));

    // A full path still opens an existing file.
    TMiniDB seed;
    ASSERT_TRUE(seed.openPath(folder() + QStringLiteral("/Cat.vdb"), QStringLiteral("MorvekLocksmith")));
    seed.newRecord(16);
    seed.flushCacheAndSaveDB();
    // Closed before the catalogue is opened, so the seed store no longer has the file in use.
    seed.close();
    setSettings("1", folder() + QStringLiteral("/Cat.vdb"));
    EXPECT_TRUE(openLocksmithDatabase(false));
}

TEST_F(LocksmithTest, CatalogueRecordsAreLinkedBothWays)
{
    const int64_t key = m_main->newNamedRecord(4, "Key 17", {});
    m_main->flushCache();
    EXPECT_FALSE(linkLocksmithRecord(key, "maker", "Acme")) << "the catalogue is not open";
    EXPECT_TRUE(getLocksmithValue(key, "maker").isEmpty());
    ASSERT_TRUE(openLocksmithDatabase(true));
    TMiniDB* catalogue = locksmithDB();

    // An empty value counts as success although nothing is stored.
    EXPECT_TRUE(linkLocksmithRecord(key, "maker", ""));
    EXPECT_EQ(catalogue->countOfClass(16), 0) << "an empty value creates no record";
    EXPECT_TRUE(m_main->getValue(key, "lmi").isEmpty());

    ASSERT_TRUE(linkLocksmithRecord(key, "maker", "Acme"));
    ASSERT_TRUE(linkLocksmithRecord(key, "blank", "B-7"));
    EXPECT_EQ(catalogue->countOfClass(16), 1) << "later values go into the same record";
    EXPECT_EQ(getLocksmithValue(key, "maker"), QByteArray("Acme"));
    EXPECT_EQ(getLocksmithValue(key, "blank"), QByteArray("B-7"));

    // Both stores are saved: the main record points to the catalogue record, which points back.
    auto main = openStore();
    // The link is the catalogue record's id as decimal text. An absent or unreadable value
    // converts to 0, which the next check rejects before the id is used.
    const int64_t c = main->getValue(key, "lmi").toLongLong();
    ASSERT_GT(c, 0);
    TMiniDB saved;
    ASSERT_TRUE(saved.openPath(catalogueFile(), QStringLiteral("MorvekLocksmith")));
    EXPECT_EQ(saved.getClass(c), 16);
    EXPECT_EQ(saved.getName(c), QByteArray("Key 17"));
    // The way back: id1 in the catalogue record holds the main record's id.
    EXPECT_EQ(saved.getValue(c, "id1"), QByteArray::number(key));
    EXPECT_EQ(saved.getValue(c, "maker"), QByteArray("Acme"));
    EXPECT_EQ(saved.getValue(c, "blank"), QByteArray("B-7"));
}

TEST_F(LocksmithTest, BrokenLinksReadEmptyAndRefuseWrites)
{
    ASSERT_TRUE(openLocksmithDatabase(true));
    // A record with a maker of its own, so a lookup that wrongly fell back to some existing record
    // would return "Other" instead of nothing.
    const int64_t other = locksmithDB()->newRecord(16);
    locksmithDB()->setValue(other, "maker", "Other");
    locksmithDB()->flushCache();
    const int64_t key = m_main->newNamedRecord(4, "Key", {});
    // None of these is a usable id: zero, text that is no number, a negative number and no link at
    // all.
    for (const char* lmi : {"0", "abc", "-1", ""}) {
        m_main->setValue(key, "lmi", lmi);
        m_main->flushCache();
        EXPECT_TRUE(getLocksmithValue(key, "maker").isEmpty()) << lmi;
    }
    // A link into a catalogue that no longer holds the record: the value would be lost.
    m_main->setValue(key, "lmi", "4711");
    m_main->flushCache();
    // The write is refused although the catalogue is open: a link that is set but leads nowhere is
    // not treated like a missing one, for which a record would be created.
    EXPECT_FALSE(linkLocksmithRecord(key, "maker", "Acme"));
    EXPECT_TRUE(getLocksmithValue(key, "maker").isEmpty());
}
