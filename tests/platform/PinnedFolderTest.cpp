#include "platform/PinnedFolder.h"

#include "platform/DesktopServices.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
// The test seam of the kept folders: openBeneath walks level by level as on a system without openat2.
void useLevelWalk(bool on);
} // namespace platform

using morvek::test::writeFile;

namespace {

// Both ways into a kept folder answer alike: openat2 where the system has it, the walk level by level where not.
class PinnedFolderTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        platform::useLevelWalk(GetParam());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_theirs.isValid());
        m_data = m_dir.filePath(QStringLiteral("data"));
        writeFile(m_data + QStringLiteral("/Own/2024/file.txt"), "ours");
        writeFile(m_theirs.filePath(QStringLiteral("2024/file.txt")), "theirs");
        writeFile(m_theirs.filePath(QStringLiteral("file.txt")), "theirs");
        ASSERT_TRUE(QFile::link(m_theirs.path(), m_data + QStringLiteral("/Linked")));
        ASSERT_TRUE(QFile::link(m_theirs.path(), m_data + QStringLiteral("/Own/Linked")));
        ASSERT_TRUE(QFile::link(m_theirs.filePath(QStringLiteral("file.txt")), m_data + QStringLiteral("/Own/file.lnk")));
        m_pin = platform::PinnedFolder::pin(m_data);
        ASSERT_TRUE(m_pin);
    }
    void TearDown() override { platform::useLevelWalk(false); }
    QByteArray read(const QString& path)
    {
        const int fd = platform::openAt(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return "errno " + QByteArray::number(errno);
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        return QByteArray(buffer, n < 0 ? 0 : int(n));
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_theirs;
    QString m_data;
    std::shared_ptr<platform::PinnedFolder> m_pin;
};

TEST_P(PinnedFolderTest, OpenBeneathFollowsNoLinkAndNeverLeaves)
{
    const struct
    {
        const char* path;
        int error; // 0: opens
    } cases[] = {
        {"Own/2024/file.txt", 0},   {"Own/2024", 0},      {"Own/Linked/file.txt", ELOOP},
        {"Linked/2024/file.txt", ELOOP}, {"Own/file.lnk", ELOOP}, {"Own/../../x", EXDEV},
        {"/etc/passwd", EXDEV},     {"Own/none/file.txt", ENOENT},
    };
    for (const auto& c : cases) {
        errno = 0;
        const int fd = platform::openBeneath(m_pin->fd(), c.path, O_RDONLY);
        EXPECT_EQ(fd < 0 ? errno : 0, c.error) << c.path;
        if (fd >= 0)
            ::close(fd);
    }
}

// Every routine reaching a name below the kept folder gets its folder opened beneath it: a link on the way is
// never passed, a missing level answers "no such file" (so that it may be made), and nothing is made where a
// link leads.
TEST_P(PinnedFolderTest, NamesBelowTheKeptFolderAreReachedBeneathIt)
{
    EXPECT_EQ(read(m_data + QStringLiteral("/Own/2024/file.txt")), "ours");
    EXPECT_EQ(read(m_data + QStringLiteral("/Own/Linked/file.txt")), "errno " + QByteArray::number(EBADF));
    EXPECT_EQ(platform::atName(m_data + QStringLiteral("/Own/Linked/file.txt")).error, ELOOP);
    EXPECT_EQ(read(m_data + QStringLiteral("/Linked/2024/file.txt")), "errno " + QByteArray::number(EBADF));
    EXPECT_EQ(read(m_data + QStringLiteral("/Own/file.lnk")), "errno " + QByteArray::number(ELOOP));

    const QString missing = m_data + QStringLiteral("/Own/2025/new.txt");
    const platform::AtName at = platform::atName(missing);
    EXPECT_EQ(at.error, ENOENT);
    EXPECT_LT(platform::openAt(missing, O_WRONLY | O_CREAT | O_CLOEXEC, 0644), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(platform::makeFolders(m_data + QStringLiteral("/Own/2025")));
    const int fd = platform::openAt(missing, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
    EXPECT_TRUE(QFileInfo::exists(missing));

    EXPECT_FALSE(platform::makeFolders(m_data + QStringLiteral("/Linked/2026")));
    EXPECT_FALSE(platform::makeFolders(m_data + QStringLiteral("/Own/Linked/2026")));
    EXPECT_FALSE(QFileInfo::exists(m_theirs.filePath(QStringLiteral("2026"))));
}

// A kept receipt renamed by the after-print window is renamed beneath the kept folder: a link on the way leads the
// rename nowhere, and an existing name is never replaced.
TEST_P(PinnedFolderTest, ARenameBelowTheKeptFolderFollowsNoLink)
{
    platform::DesktopServices desktop;
    EXPECT_FALSE(
        desktop.renameFile(m_data + QStringLiteral("/Linked/file.txt"), m_data + QStringLiteral("/Linked/b.txt")));
    EXPECT_FALSE(desktop.renameFile(m_data + QStringLiteral("/Own/Linked/2024/file.txt"),
                                    m_data + QStringLiteral("/Own/Linked/2024/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(m_theirs.filePath(QStringLiteral("file.txt"))));
    EXPECT_TRUE(QFileInfo::exists(m_theirs.filePath(QStringLiteral("2024/file.txt"))));

    writeFile(m_data + QStringLiteral("/Own/2024/other.txt"), "other");
    EXPECT_FALSE(desktop.renameFile(m_data + QStringLiteral("/Own/2024/file.txt"),
                                    m_data + QStringLiteral("/Own/2024/other.txt")));
    EXPECT_TRUE(desktop.renameFile(m_data + QStringLiteral("/Own/2024/file.txt"),
                                   m_data + QStringLiteral("/Own/2024/renamed.txt")));
    EXPECT_EQ(read(m_data + QStringLiteral("/Own/2024/renamed.txt")), "ours");
    EXPECT_EQ(read(m_data + QStringLiteral("/Own/2024/other.txt")), "other");
}

// The program's own folder in place of which a link stands is not kept; the folder the user chose is, where the
// user's link leads.
TEST_P(PinnedFolderTest, AnOwnFolderIsNeverKeptThroughALink)
{
    EXPECT_FALSE(platform::PinnedFolder::pin(m_data + QStringLiteral("/Own/Linked"), platform::PinnedFolder::Place::Own));
    const auto own = platform::PinnedFolder::pin(m_data + QStringLiteral("/Own/2024"), platform::PinnedFolder::Place::Own);
    ASSERT_TRUE(own);
    const auto chosen = platform::PinnedFolder::pin(m_data + QStringLiteral("/Linked"));
    ASSERT_TRUE(chosen);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_theirs.path()).constData(), &st), 0);
    EXPECT_EQ(chosen->inode(), quint64(st.st_ino));
}

// Another user's named pipe or socket in the place of a file stops no open, below the kept folder or elsewhere,
// whichever way the file is opened; a plain file is taken and then waits on its reads and writes as usual.
TEST_P(PinnedFolderTest, OnlyAPlainFileIsTakenAndNoOpenWaits)
{
    const QString pipes[] = {m_data + QStringLiteral("/Own/2024/pipe.vlg"), m_theirs.filePath(QStringLiteral("pipe"))};
    const QString socketName = m_data + QStringLiteral("/Own/2024/socket.wpi");
    const QByteArray socketPath = QFile::encodeName(socketName);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const QString& pipePath : pipes) {
        morvek::test::PlantedPipe pipe(pipePath);
        ASSERT_TRUE(pipe.planted());
        for (const QString& path : {pipePath, socketName})
            for (const int flags : {O_RDONLY, O_WRONLY | O_APPEND, O_RDWR, O_RDWR | O_CREAT, O_WRONLY | O_TRUNC}) {
                QElapsedTimer taken;
                taken.start();
                errno = 0;
                const int fd = platform::openAt(path, flags | O_CLOEXEC, 0600);
                EXPECT_EQ(fd, -1) << path.toStdString() << " " << flags;
                EXPECT_EQ(errno, ELOOP) << path.toStdString() << " " << flags;
                EXPECT_LT(taken.elapsed(), morvek::test::HangMs)
                    << "waited for the other end: " << path.toStdString() << " " << flags;
                if (fd >= 0)
                    ::close(fd);
            }
    }
    ::close(listening);

    const int fd = platform::openAt(m_data + QStringLiteral("/Own/2024/file.txt"), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    const int folder = platform::openAt(m_data + QStringLiteral("/Own/2024"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(folder, 0);
    if (folder >= 0)
        ::close(folder);
}

// A name that climbs with ".." from below the kept folder (as one read from a file there may) is never cleaned into
// some other place: nothing is read, made or opened through it, in the folder or out of it.
TEST_P(PinnedFolderTest, ANameClimbingFromBelowTheKeptFolderIsNeverLookedUp)
{
    const QString out = m_data + QStringLiteral("/Own/../../../") + QDir(m_theirs.path()).dirName();
    const QString in = m_data + QStringLiteral("/Own/2024/../2024");
    for (const QString& file : {out + QStringLiteral("/file.txt"), in + QStringLiteral("/file.txt"),
                                m_data + QStringLiteral("/Own/./2024/file.txt")}) {
        EXPECT_NE(read(file), "theirs") << file.toStdString();
        EXPECT_NE(read(file), "ours") << file.toStdString();
        EXPECT_LT(platform::openAt(file + QStringLiteral(".new"), O_WRONLY | O_CREAT | O_CLOEXEC, 0644), 0);
    }
    EXPECT_FALSE(platform::makeFolders(out + QStringLiteral("/made")));
    EXPECT_LT(platform::openFolder(out), 0);
    EXPECT_FALSE(platform::PinnedFolder::pin(out));
    EXPECT_FALSE(QFileInfo::exists(m_theirs.filePath(QStringLiteral("made"))));
    EXPECT_FALSE(QFileInfo::exists(m_theirs.filePath(QStringLiteral("file.txt.new"))));
    EXPECT_FALSE(QFileInfo::exists(m_data + QStringLiteral("/Own/2024/file.txt.new")));
}

INSTANTIATE_TEST_SUITE_P(BothWays, PinnedFolderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LevelWalk" : "Openat2"; });

} // namespace
