#include "store/ItemLockUnit.h"

#include "store/AccessProtectUnit.h"
#include "store/MiniDBUnit.h"
#include "tests/store/StoreTestSupport.h"

#include <QFileInfo>

using namespace morvek::test;

class ItemLockTest : public StoreFixture
{
protected:
    QString wpi() const { return folder() + QStringLiteral("/Data.wpi"); }
    TItemsLock& locks() { return *m_db->itemLocks(); }
};

TEST_F(ItemLockTest, LockingTwiceWritesOnceAndUnlockRemovesTheLine)
{
    QByteArray result;
    QList<QByteArray> items{"12"};
    locks().setDBAccess(result, TItemsLock::Lock, &items);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(readFile(wpi()), QByteArray("tester@pc1=12\r\n"));
    const QDateTime written = QFileInfo(wpi()).lastModified();
    items = {"12"};
    locks().setDBAccess(result, TItemsLock::Lock, &items);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(QFileInfo(wpi()).lastModified(), written);
    items = {"12"};
    locks().setDBAccess(result, TItemsLock::Unlock, &items);
    EXPECT_EQ(readFile(wpi()), QByteArray());
    items = {"1"};
    locks().setDBAccess(result, 3, &items);
    EXPECT_EQ(result, QByteArray("[invalid action for setDBAccess]"));
}

TEST_F(ItemLockTest, OtherIdentitiesLines)
{
    writeFile(wpi(), "a@pc2=attend\r\nb@pc3=\r\n");
    QByteArray holder;
    locks().getOtherLockHolder(holder);
    EXPECT_TRUE(holder.isEmpty());
    QList<QByteArray> items{"4"};
    locks().setDBAccess(holder, TItemsLock::Lock, &items);
    EXPECT_TRUE(holder.isEmpty());
    writeFile(wpi(), "c@pc4=all\r\n");
    items = {"5"};
    locks().setDBAccess(holder, TItemsLock::Lock, &items);
    EXPECT_EQ(holder, QByteArray("c@pc4"));
    locks().getOtherLockHolder(holder);
    EXPECT_EQ(holder, QByteArray("c@pc4"));
    EXPECT_FALSE(m_db->lockRecord(5, true, 0, false));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc4")));
    // The refusal is titled as every other error box.
    ASSERT_FALSE(m_ui->dialogs.shown().isEmpty());
    EXPECT_EQ(m_ui->dialogs.shown().last().caption, QStringLiteral("Error"));
    EXPECT_EQ(m_ui->dialogs.shown().last().kind, platform::MessageKind::Error);
}

TEST_F(ItemLockTest, WholeStoreLockNests)
{
    QByteArray holder;
    locks().lockDatabase(holder);
    locks().lockDatabase(holder);
    EXPECT_TRUE(holder.isEmpty());
    locks().unlockDatabase();
    EXPECT_EQ(readFile(wpi()), QByteArray("tester@pc1=all\r\n"));
    locks().unlockDatabase();
    EXPECT_EQ(readFile(wpi()), QByteArray());
}

TEST_F(ItemLockTest, LockFileThatCannotBeReadAnswersStar)
{
    QFile::remove(wpi());
    QDir().mkpath(wpi()); // a folder where the file should be
    QByteArray holder;
    QList<QByteArray> items{"7"};
    locks().setDBAccess(holder, TItemsLock::Lock, &items);
    EXPECT_EQ(holder, QByteArray("*"));
    EXPECT_EQ(m_ui->clock.sleptMs(), 600);
    EXPECT_FALSE(m_db->lockRecord(7, true, 0, false));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(MiniDBUnit::getStoreText(4)));
    QDir().rmdir(wpi());
}

// A link planted where the lock file stands is refused: its target is neither read into the lock file nor
// written.
TEST_F(ItemLockTest, LinkInPlaceOfTheLockFileIsRefused)
{
    const QString outside = folder() + QStringLiteral("/private.txt");
    writeFile(outside, "secret=1\r\n");
    QFile::remove(wpi());
    ASSERT_TRUE(QFile::link(outside, wpi()));
    QByteArray holder;
    QList<QByteArray> items{"7"};
    locks().setDBAccess(holder, TItemsLock::Lock, &items);
    EXPECT_EQ(holder, QByteArray("*"));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(wpi()));
    EXPECT_EQ(readFile(outside), "secret=1\r\n");
    EXPECT_TRUE(QFileInfo(wpi()).isSymLink());
}

TEST_F(ItemLockTest, RecordLockedByAnotherProcessIsRefused)
{
    StoreWorker editor;
    ASSERT_EQ(
        editor.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("12"), QStringLiteral("anna@pc2@@1F")}),
        QByteArray("ready"));
    int32_t ticket = 0;
    ASSERT_TRUE(m_db->beginWriteAccess(false, ticket));
    m_db->beginUpdate();
    EXPECT_FALSE(m_db->lockRecord(12, true, ticket, true));
    EXPECT_FALSE(m_db->hasWriteAccess());
    EXPECT_EQ(m_db->updateDepth(), 0);
    const QString text = m_ui->dialogs.lastText();
    EXPECT_TRUE(text.contains(QStringLiteral(" pc2"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('@')));
    EXPECT_EQ(editor.finish(), 0);
    ASSERT_TRUE(m_db->beginWriteAccess(false, ticket));
    EXPECT_TRUE(m_db->lockRecord(12, false, ticket, false));
    m_db->endWriteAccess(ticket);
    m_db->unlockRecord(12);
    EXPECT_EQ(readFile(wpi()), QByteArray());
}

TEST_F(ItemLockTest, LocksLeftByThisIdentityAreReleasedAtOpen)
{
    m_db.reset();
    writeFile(wpi(), "tester@pc1=3,4\r\nother@x=9\r\n");
    m_db = openStore();
    EXPECT_EQ(readFile(wpi()), QByteArray("other@x=9\r\n"));
}

// A second start of the same identity while the first still edits (the same user on the same computer) finds the
// first's locks on the identity's line: they are neither released nor taken for a crash's, the locked record stays
// refused to another workstation, and the second start's own locks come and go without touching them. Once the
// first has ended without releasing them (killed), the next start releases them as a crash's.
TEST_F(ItemLockTest, LocksOfALiveRunOfThisIdentityStayUntilThatRunHasEnded)
{
    m_db.reset();
    StoreWorker first;
    ASSERT_EQ(first.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("12"), QStringLiteral("tester@pc1")}),
              QByteArray("ready"));
    ASSERT_EQ(readFile(wpi()), QByteArray("tester@pc1=12\r\n"));

    m_db = openStore();
    EXPECT_FALSE(locks().hadItems());
    EXPECT_TRUE(locks().earlierRunLive());
    EXPECT_EQ(readFile(wpi()), QByteArray("tester@pc1=12\r\n"));
    int32_t ticket = 0;
    ASSERT_TRUE(m_db->beginWriteAccess(false, ticket));
    EXPECT_TRUE(m_db->lockRecord(15, false, ticket, false));
    m_db->endWriteAccess(ticket);
    EXPECT_EQ(readFile(wpi()), QByteArray("tester@pc1=12,15\r\n"));
    m_db->unlockRecord(15);
    EXPECT_EQ(readFile(wpi()), QByteArray("tester@pc1=12\r\n"));

    StoreWorker other;
    EXPECT_TRUE(other.launch(folder(), {QStringLiteral("set-value"), QStringLiteral("12"), QStringLiteral("Name"),
                                        QStringLiteral("taken"), QStringLiteral("bob@pc3")}));
    EXPECT_EQ(other.finish(), 6); // refused: the record is locked
    m_db.reset();
    EXPECT_EQ(readFile(wpi()), QByteArray("tester@pc1=12\r\n"));

    ASSERT_TRUE(first.kill());
    m_db = openStore();
    EXPECT_TRUE(locks().hadItems());
    EXPECT_FALSE(locks().earlierRunLive());
    EXPECT_EQ(readFile(wpi()), QByteArray());
}

TEST(ItemLockUnitTest, MessagesNameTheWorkstationNotItsLoginAccount)
{
    const struct
    {
        QByteArray holder;
        QString workstation;
    } cases[] = {
        {"root@pcA", QStringLiteral("pcA")},
        {"u1@PC7@@1A2B", QStringLiteral("PC7")},
        {"PC9", QStringLiteral("PC9")}, // the user's name equals the computer's: written once
        {"M&#252;ller@B&#252;ro", QStringLiteral("Büro")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemLockUnit::workstationOf(c.holder), c.workstation) << c.holder.constData();
}

TEST(ItemLockUnitTest, DisplayIdentityCutsTheInstanceTag)
{
    EXPECT_EQ(ItemLockUnit::displayIdentity("u1@PC7@@1A2B"), QByteArray("u1@PC7"));
    EXPECT_EQ(ItemLockUnit::displayIdentity("u1@PC7"), QByteArray("u1@PC7"));
    ItemLockUnit::setInstanceIdentity(true);
    EXPECT_TRUE(ItemLockUnit::userIdentity().endsWith("@@" + ItemLockUnit::instanceTag()));
    ItemLockUnit::setInstanceIdentity(false);
}
