#include "platform/ExclusiveFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool lockWholeFile(int fd, short type)
{
    struct flock range
    {
    };
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// Read and write for each class of user that may write the folder holding the file.
mode_t lockFileMode(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QByteArray folder = slash > 0 ? encoded(path.left(slash)) : QByteArray(slash == 0 ? "/" : ".");
    struct stat st
    {
    };
    mode_t mode = 0600;
    if (::stat(folder.constData(), &st) == 0) {
        if (st.st_mode & S_IWGRP)
            mode |= 0060;
        if (st.st_mode & S_IWOTH)
            mode |= 0006;
    }
    return mode;
}

bool writeFully(int fd, const char* data, qint64 len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        len -= n;
    }
    return true;
}
} // namespace

ExclusiveFile::~ExclusiveFile()
{
    close();
}

ExclusiveFile::OpenResult ExclusiveFile::open(const QString& path, bool create)
{
    close();
    const QByteArray name = encoded(path);
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    int fd = create ? ::open(name.constData(), flags | O_CREAT | O_EXCL, 0600) : -1;
    if (fd < 0 && (!create || errno == EEXIST))
        fd = ::open(name.constData(), flags);
    if (fd < 0)
        return errno == ENOENT ? OpenResult::NotFound : OpenResult::Failed;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid()) {
        const mode_t mode = lockFileMode(path);
        if ((st.st_mode & 0777) != mode)
            ::fchmod(fd, mode);
    }
    if (!lockWholeFile(fd, F_WRLCK)) {
        const int err = errno;
        ::close(fd);
        return err == EAGAIN || err == EACCES ? OpenResult::Locked : OpenResult::Failed;
    }
    m_fd = fd;
    m_path = path;
    return OpenResult::Ok;
}

void ExclusiveFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

qint64 ExclusiveFile::size() const
{
    struct stat st
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool ExclusiveFile::readAll(QByteArray& data) const
{
    data.clear();
    const qint64 n = size();
    if (n < 0)
        return false;
    data.resize(n);
    qint64 done = 0;
    while (done < n) {
        const ssize_t r = ::pread(m_fd, data.data() + done, static_cast<size_t>(n - done), done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += r;
    }
    data.truncate(done);
    return done == n;
}

bool ExclusiveFile::writeAll(const QByteArray& data)
{
    if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return false;
    return writeFully(m_fd, data.constData(), data.size());
}

bool ExclusiveFile::sync()
{
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}

bool ExclusiveFile::isStillAtPath() const
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &held) != 0 || ::lstat(encoded(m_path).constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino && held.st_nlink > 0;
}

bool isLockedElsewhere(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock range
    {
    };
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

bool tryLockFd(int fd, bool exclusive)
{
    if (fd < 0)
        return false;
    // Only an open for writing can take the write lock; one that only reads keeps the writers off all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    const bool writing = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    return lockWholeFile(fd, exclusive && writing ? F_WRLCK : F_RDLCK);
}

int createNewFileFd(const QString& path, unsigned mode)
{
    return ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool createNewFile(const QString& path, int* errnoOut)
{
    const int fd = createNewFileFd(path);
    if (fd < 0) {
        if (errnoOut)
            *errnoOut = errno;
        return false;
    }
    ::close(fd);
    if (errnoOut)
        *errnoOut = 0;
    return true;
}

} // namespace platform
