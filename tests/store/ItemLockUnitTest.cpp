#include "store/ItemLockUnit.h"

#include "store/AccessProtectUnit.h"
#include "store/MiniDBUnit.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvek::test;

class ItemLockTest : public StoreFixture
{
protected:
    QString wpi() const { return folder() + QStringLiteral("/Data.wpi"); }
    TItemsLock& locks() { return *m_db->itemLocks(); }
    // The run marks beside the data file, by name, sorted.
    QStringList marks() const
    {
        return QDir(folder()).entryList({QStringLiteral("Data.*.wpr")}, QDir::Files | QDir::System | QDir::Hidden,
                                        QDir::Name);
    }
    QString markName(const QByteArray& identity) const
    {
        return QFileInfo(TItemsLock::runMarkPath(wpi(), identity)).fileName();
    }
    // A mark as a killed run leaves it: its line's name inside.
    void writeMark(const QByteArray& identity) const
    {
        const QString mark = TItemsLock::runMarkPath(wpi(), identity);
        writeFile(mark, identity);
        QFile::setPermissions(mark, QFile::ReadOwner | QFile::WriteOwner);
    }
};

TEST_F(ItemLockTest, LockingTwiceWritesOnceAndUnlockRemovesTheLine)
{
    QByteArray result;
    QList<QByteArray> items{"12"};
    locks().setDBAccess(result, TItemsLock::Lock, &items);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(readFile(wpi()), locks().identity() + "=12\r\n");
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
    EXPECT_EQ(readFile(wpi()), locks().identity() + "=all\r\n");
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

// A link or a named pipe planted where the lock file stands is refused: a link's target is neither read into the
// lock file nor written, and the edit refused is told in one box that names the place, not as a write access that
// could not be had.
TEST_F(ItemLockTest, WhatStandsInPlaceOfTheLockFileIsRefusedAndToldOnce)
{
    const QString outside = folder() + QStringLiteral("/private.txt");
    writeFile(outside, "secret=1\r\n");
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "named pipe" : "link");
        QFile::remove(wpi());
        std::optional<PlantedPipe> planted;
        if (pipe)
            planted.emplace(wpi());
        else
            ASSERT_TRUE(QFile::link(outside, wpi()));
        QByteArray holder;
        QList<QByteArray> items{"7"};
        locks().setDBAccess(holder, TItemsLock::Lock, &items);
        EXPECT_EQ(holder, QByteArray("*"));
        m_ui->dialogs.clear();
        EXPECT_FALSE(m_db->lockRecord(7, true, 0, false));
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(wpi()));
        EXPECT_FALSE(m_ui->dialogs.lastText().contains(MiniDBUnit::getStoreText(4)));
        EXPECT_EQ(readFile(outside), "secret=1\r\n");
        EXPECT_TRUE(pipe || QFileInfo(wpi()).isSymLink());
    }
}

// A record another process holds is refused, named by where it is edited: another workstation by its computer's name,
// the user's own other run on this computer as such, not as a workstation of the computer's name.
TEST_F(ItemLockTest, RecordLockedByAnotherProcessIsRefused)
{
    const struct
    {
        QString holder;
        QString told;
    } cases[] = {
        {QStringLiteral("anna@pc2@@1F"), QStringLiteral(" pc2")},
        {QStringLiteral("tester@pc1@@1F"), MiniDBUnit::getStoreText(12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder.toStdString());
        StoreWorker editor;
        ASSERT_EQ(editor.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("12"), c.holder}),
                  QByteArray("ready"));
        int32_t ticket = 0;
        ASSERT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, ticket));
        m_db->beginUpdate();
        EXPECT_FALSE(m_db->lockRecord(12, true, ticket, true));
        EXPECT_FALSE(m_db->hasWriteAccess());
        EXPECT_EQ(m_db->updateDepth(), 0);
        const QString text = m_ui->dialogs.lastText();
        EXPECT_TRUE(text.contains(c.told)) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('@')));
        EXPECT_FALSE(text.contains(QStringLiteral("pc1")));
        EXPECT_EQ(editor.finish(), 0);
        ASSERT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, ticket));
        EXPECT_TRUE(m_db->lockRecord(12, false, ticket, false));
        m_db->endWriteAccess(ticket);
        m_db->unlockRecord(12);
        EXPECT_EQ(readFile(wpi()), QByteArray());
    }
}

// A run killed leaves its line and its mark, unlocked; a run killed while it edited nothing leaves its mark alone.
// The next start of the user on this computer releases the lines of such runs (also one written before runs had
// lines of their own) and tidies their marks; the lines and marks of other workstations stay. A run that ends
// cleanly leaves no mark.
TEST_F(ItemLockTest, EndedRunsLinesAreReleasedAndTheirMarksTidiedAtTheNextStart)
{
    m_db.reset();
    ASSERT_TRUE(marks().isEmpty());
    for (const QByteArray& ended :
         {QByteArray("tester@pc1@@5A"), QByteArray("tester@pc1"), QByteArray("tester@pc1@@7")})
        writeMark(ended);
    writeFile(wpi(), "tester@pc1@@5A=3,4\r\nother@x=9\r\nTESTER@pc1=8\r\n");
    writeMark("other@x");

    m_db = openStore();
    EXPECT_TRUE(locks().hadItems());
    EXPECT_TRUE(locks().keptRuns().isEmpty());
    EXPECT_TRUE(locks().identity().startsWith("tester@pc1@@"));
    EXPECT_EQ(readFile(wpi()), QByteArray("other@x=9\r\n"));
    QStringList expected{markName("other@x"), markName(locks().identity())};
    expected.sort();
    EXPECT_EQ(marks(), expected);

    m_db.reset();
    EXPECT_EQ(marks(), QStringList{markName("other@x")});
}

// Earlier versions lock under the workstation's name alone and never leave a mark: such a line of this workstation
// is released at the start, as those versions release it themselves, and no mark is asked for; the untagged line
// of another workstation stays.
TEST_F(ItemLockTest, AnUntaggedLineOfThisWorkstationIsReleasedAtTheStart)
{
    m_db.reset();
    writeFile(wpi(), "tester@pc1=777\r\nother@x=9\r\n");
    m_db = openStore();
    EXPECT_TRUE(locks().hadItems());
    EXPECT_TRUE(locks().keptRuns().isEmpty());
    EXPECT_EQ(readFile(wpi()), QByteArray("other@x=9\r\n"));
    QList<QByteArray> record{"777"};
    QByteArray holder;
    locks().setDBAccess(holder, TItemsLock::Lock, &record);
    EXPECT_EQ(holder, QByteArray());
}

// Two runs of one user on one computer are refused each other's records as two workstations are. One of them
// killed while a third lives: the next start releases the killed run's locks alone, and another workstation may
// edit that record while the third's stays refused.
TEST_F(ItemLockTest, RunsOfOneUserLockApartAndAKilledRunsLocksGoAtTheNextStart)
{
    const QString identity = QStringLiteral("tester@pc1");
    StoreWorker first;
    ASSERT_EQ(first.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("12"), identity}), "ready");
    int32_t ticket = 0;
    ASSERT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, ticket));
    EXPECT_FALSE(m_db->lockRecord(12, false, ticket, false));
    ASSERT_TRUE(m_db->beginWriteAccess(ProgramOwnWrite, false, ticket));
    EXPECT_TRUE(m_db->lockRecord(14, false, ticket, false));
    m_db->endWriteAccess(ticket);

    StoreWorker third;
    ASSERT_EQ(third.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("15"), identity}), "ready");
    StoreWorker refused;
    EXPECT_TRUE(refused.launch(folder(), {QStringLiteral("lock-record"), QStringLiteral("14"), identity}));
    EXPECT_EQ(refused.finish(), 6);

    ASSERT_TRUE(first.kill());
    m_db.reset();
    m_db = openStore();
    EXPECT_TRUE(locks().hadItems());
    EXPECT_TRUE(locks().keptRuns().isEmpty());
    const QByteArray left = readFile(wpi());
    EXPECT_FALSE(left.contains("=12\r\n")) << left.constData();
    EXPECT_TRUE(left.contains("=15\r\n")) << left.constData();

    for (const auto& [record, exitCode] : {std::pair{12, 0}, std::pair{15, 6}}) {
        StoreWorker other;
        EXPECT_TRUE(
            other.launch(folder(), {QStringLiteral("set-value"), QString::number(record), QStringLiteral("Name"),
                                    QStringLiteral("taken"), QStringLiteral("bob@pc3")}));
        EXPECT_EQ(other.finish(), exitCode) << record;
    }
    EXPECT_EQ(third.finish(), 0);
    m_db.reset();
    EXPECT_TRUE(marks().isEmpty()) << marks().join(u' ').toStdString();
    EXPECT_EQ(readFile(wpi()), QByteArray());
}

// What stands in place of a live run's mark may have been put there by anyone: a file of another user, a link, a
// folder, a named pipe, the mark with its permissions changed or renamed away. Such a mark tells nothing of its
// run, so the start keeps the run's locks, says which mark and why, and waits for nothing.
TEST_F(ItemLockTest, AMarkThatCannotBeJudgedKeepsTheRunsLocks)
{
    using Doubt = TItemsLock::MarkDoubt;
    const auto moved = [](const QString& mark) { return mark + QStringLiteral(".moved"); };
    const struct
    {
        const char* name;
        Doubt doubt;
        std::function<bool(const QString& mark)> tamper;
    } cases[] = {
        {"renamed", Doubt::Missing, [&](const QString& mark) { return QFile::rename(mark, moved(mark)); }},
        {"link to it", Doubt::Link,
         [&](const QString& mark) { return QFile::rename(mark, moved(mark)) && QFile::link(moved(mark), mark); }},
        {"folder", Doubt::NotPlainFile, [](const QString& mark) { return QFile::remove(mark) && QDir().mkdir(mark); }},
        {"named pipe", Doubt::NotPlainFile,
         [](const QString& mark) {
             return QFile::remove(mark) && ::mkfifo(QFile::encodeName(mark).constData(), 0600) == 0;
         }},
        {"mode 000", Doubt::Permissions, [](const QString& mark) { return QFile::setPermissions(mark, {}); }},
        {"open to others", Doubt::Permissions,
         [](const QString& mark) {
             return QFile::setPermissions(mark,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
         }},
        // A file of this user in the mark's place, with the lock of nobody: as if the run had ended.
        {"an empty file put there", Doubt::OtherRun,
         [](const QString& mark) {
             if (!QFile::remove(mark))
                 return false;
             writeFile(mark, {});
             return ::chmod(QFile::encodeName(mark).constData(), 0600) == 0;
         }},
        // The mark of another run of the user, renamed aside while that run lived and left so at its end, moved in.
        {"another run's mark", Doubt::OtherRun,
         [this](const QString& mark) {
             StoreWorker other;
             if (other.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("13"),
                                        QStringLiteral("tester@pc1")}) != "ready")
                 return false;
             QString theirs;
             for (const QString& name : marks())
                 if (folder() + QLatin1Char('/') + name != mark)
                     theirs = folder() + QLatin1Char('/') + name;
             const QString aside = folder() + QStringLiteral("/aside");
             return !theirs.isEmpty() && QFile::rename(theirs, aside) && other.finish() == 0 &&
                    ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(mark).constData()) == 0;
         }},
        {"another user's", Doubt::OtherOwner,
         [](const QString& mark) {
             if (!QFile::remove(mark))
                 return false;
             writeFile(mark, {});
             return ::chmod(QFile::encodeName(mark).constData(), 0600) == 0 &&
                    ::chown(QFile::encodeName(mark).constData(), 65534, 65534) == 0;
         }},
    };
    m_db.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.doubt == Doubt::OtherOwner && ::geteuid() != 0) {
            std::puts("[   NOTE   ] a mark of another user can only be made as root; that case is left out");
            continue;
        }
        StoreWorker live;
        ASSERT_EQ(
            live.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("12"), QStringLiteral("tester@pc1")}),
            "ready");
        const QByteArray line = readFile(wpi());
        ASSERT_EQ(marks().size(), 1);
        const QString mark = folder() + QLatin1Char('/') + marks().constFirst();
        ASSERT_TRUE(c.tamper(mark));

        m_db = openStore();
        EXPECT_FALSE(locks().hadItems());
        ASSERT_EQ(locks().keptRuns().size(), 1);
        EXPECT_EQ(locks().keptRuns().constFirst().mark, mark);
        EXPECT_EQ(locks().keptRuns().constFirst().doubt, c.doubt);
        EXPECT_EQ(readFile(wpi()), line);
        StoreWorker other;
        EXPECT_TRUE(other.launch(folder(), {QStringLiteral("set-value"), QStringLiteral("12"), QStringLiteral("Name"),
                                            QStringLiteral("taken"), QStringLiteral("bob@pc3")}));
        EXPECT_EQ(other.finish(), 6);

        EXPECT_EQ(live.finish(), 0);
        m_db.reset();
        const QDir dir(folder());
        for (const QString& left : dir.entryList({QStringLiteral("Data.*.wpr*")}, QDir::AllEntries | QDir::System))
            if (!QFile::remove(dir.filePath(left)))
                QDir(dir.filePath(left)).removeRecursively();
    }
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
