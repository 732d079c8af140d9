#include "platform/ExclusiveFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ExclusiveFile, SecondOpenIsRefusedUntilTheFirstCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Data.wpf");
    platform::ExclusiveFile a;
    EXPECT_EQ(a.open(path, false), platform::ExclusiveFile::OpenResult::NotFound);
    ASSERT_EQ(a.open(path, true), platform::ExclusiveFile::OpenResult::Ok);
    ASSERT_TRUE(a.writeAll("one"));
    EXPECT_TRUE(platform::isLockedElsewhere(path));

    platform::ExclusiveFile b;
    EXPECT_EQ(b.open(path, true), platform::ExclusiveFile::OpenResult::Locked);
    a.close();
    EXPECT_FALSE(platform::isLockedElsewhere(path));
    ASSERT_EQ(b.open(path, false), platform::ExclusiveFile::OpenResult::Ok);
    QByteArray data;
    ASSERT_TRUE(b.readAll(data));
    EXPECT_EQ(data, "one");
}

TEST(ExclusiveFile, LockHoldsAcrossProcesses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Data.wpf");
    platform::ExclusiveFile a;
    ASSERT_EQ(a.open(path, true), platform::ExclusiveFile::OpenResult::Ok);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        platform::ExclusiveFile child;
        _exit(child.open(path, false) == platform::ExclusiveFile::OpenResult::Locked ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ExclusiveFile, NewFilesAreCreatedExclusivelyWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("probe.tmp");
    int err = 0;
    EXPECT_TRUE(platform::createNewFile(path, &err));
    EXPECT_FALSE(platform::createNewFile(path, &err));
    EXPECT_EQ(err, EEXIST);
    const QString link = dir.filePath("link.tmp");
    ASSERT_EQ(symlink(dir.filePath("target").toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    EXPECT_FALSE(platform::createNewFile(link, &err));
    EXPECT_FALSE(QFile::exists(dir.filePath("target")));
}

TEST(ExclusiveFile, KnowsWhenItsFileWasRemovedOrReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("FolderId.ini");
    platform::ExclusiveFile a;
    ASSERT_EQ(a.open(path, true), platform::ExclusiveFile::OpenResult::Ok);
    EXPECT_TRUE(a.isStillAtPath());
    ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
    EXPECT_FALSE(a.isStillAtPath());
    platform::ExclusiveFile b;
    ASSERT_EQ(b.open(path, true), platform::ExclusiveFile::OpenResult::Ok);
    EXPECT_FALSE(a.isStillAtPath());
    EXPECT_TRUE(b.isStillAtPath());
    EXPECT_FALSE(platform::ExclusiveFile().isStillAtPath());
}

// Runs what in a process of another local user and answers its exit code; holds it until release() has run,
// so that what it took (a lock) stays taken meanwhile.
static int asOtherUser(const std::function<int()>& what, const std::function<void()>& meanwhile)
{
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(90);
        const int code = what();
        char c = 'r';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        _exit(code);
    }
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    meanwhile();
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another local user on the shared folder: one who may only read it can neither open the lock file nor hold a
// lock on it, and one who may write it can always take the lock, whatever umask its maker had.
TEST(ExclusiveFile, OnlyThoseWhoMayWriteTheFolderTakeTheLock)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a second local user needs the superuser";
    const mode_t oldMask = ::umask(022);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString path = dir.filePath("Data.wpf");

    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    {
        platform::ExclusiveFile made;
        ASSERT_EQ(made.open(path, true), platform::ExclusiveFile::OpenResult::Ok);
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    platform::ExclusiveFile mine;
    const int reader = asOtherUser(
        [&] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            if (fd < 0)
                return 0;
            // Whatever a reader can take must not keep the writers out.
            ::flock(fd, LOCK_EX | LOCK_NB);
            platform::tryLockFd(fd, false);
            return 1;
        },
        [&] { EXPECT_EQ(mine.open(path, false), platform::ExclusiveFile::OpenResult::Ok); });
    EXPECT_EQ(reader, 0) << "the reader could open the lock file";
    mine.close();

    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    {
        platform::ExclusiveFile made;
        ASSERT_EQ(made.open(path, true), platform::ExclusiveFile::OpenResult::Ok);
    }
    const int writer = asOtherUser(
        [&] {
            platform::ExclusiveFile theirs;
            return theirs.open(path, false) == platform::ExclusiveFile::OpenResult::Ok ? 0 : 1;
        },
        [] {});
    EXPECT_EQ(writer, 0) << "another user who may write the folder could not take the lock";
    ::umask(oldMask);
}

// A lock file of another user that more users could open than may write the folder (as an older program made it)
// is replaced by one of the lock's taker while the lock is held; peers still meet the lock under the same name.
TEST(ExclusiveFile, ALockFileOthersCouldReadIsReplacedWhileHeld)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a lock file of another user needs the superuser";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString path = dir.filePath("Data.wpf");
    const QByteArray name = QFile::encodeName(path);
    {
        QFile made(path);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);

    platform::ExclusiveFile held;
    ASSERT_EQ(held.openLock(path), platform::ExclusiveFile::OpenResult::Ok);
    EXPECT_TRUE(held.isStillAtPath());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFile::exists(path + QLatin1Char('~')));
    platform::ExclusiveFile peer;
    EXPECT_EQ(peer.openLock(path), platform::ExclusiveFile::OpenResult::Locked);
    held.close();
    EXPECT_EQ(peer.openLock(path), platform::ExclusiveFile::OpenResult::Ok);
}
