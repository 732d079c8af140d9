#include "platform/ExclusiveFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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
