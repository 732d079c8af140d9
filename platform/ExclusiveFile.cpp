#include "platform/ExclusiveFile.h"

#include "platform/Descriptor.h"
#include "platform/PinnedFolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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
    const AtName at = atName(path);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QByteArray folder = slash > 0 ? QFile::encodeName(path.left(slash)) : QByteArray(slash == 0 ? "/" : ".");
    struct stat st
    {
    };
    mode_t mode = 0600;
    if ((at.pinned() ? ::fstatat(at.dir, ".", &st, 0) : ::stat(folder.constData(), &st)) == 0) {
        if (st.st_mode & S_IWGRP)
            mode |= 0060;
        if (st.st_mode & S_IWOTH)
            mode |= 0006;
    }
    return mode;
}

// A replacement of a lock file is made under this name; while its lock is held, a replacement is under way.
QString replacementName(const QString& name)
{
    return name + QLatin1Char('~');
}

} // namespace

bool standsAt(int fd, const QString& name)
{
    const AtName at = atName(name);
    struct stat held
    {
    };
    struct stat named
    {
    };
    if (fd < 0 || ::fstat(fd, &held) != 0 || ::fstatat(at.dir, at.c(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino && held.st_nlink > 0;
}

namespace {

// Whether some open holds a lock of the given kind on the file: a probe for a read lock meets write locks only.
bool lockHeld(int fd, short probe)
{
    struct flock range
    {
    };
    range.l_type = probe;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &range) != 0 || range.l_type != F_UNLCK;
}

bool replacementUnderWay(const QString& name)
{
    const int fd = openAt(replacementName(name), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = lockHeld(fd, F_WRLCK);
    ::close(fd);
    return held;
}

// Puts a fresh lock file, locked through the answered descriptor, in place of the one under name; with onlyIfFree
// only while nobody holds the write lock of that one. -1 when another process is at it or holds the lock.
// A peer takes the lock, then looks for a replacement under way, then whether its file still stands under the
// name; a replacement is announced (its lock taken) before the lock there is looked at: of two that meet, at
// least one sees the other and gives way.
int replaceLockFile(const QString& name, mode_t mode, bool onlyIfFree)
{
    const AtName fresh = atName(replacementName(name));
    const AtName target = atName(name);
    const int fd = openAt(fresh, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return -1;
    if (!lockWholeFile(fd, F_WRLCK) || !standsAt(fd, replacementName(name))) {
        ::close(fd);
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || (st.st_uid == ::getuid() && (st.st_mode & 0777) != mode && ::fchmod(fd, mode) != 0)) {
        ::unlinkat(fresh.dir, fresh.c(), 0);
        ::close(fd);
        return -1;
    }
    bool taken = false;
    if (onlyIfFree) {
        const int current = openAt(target, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        taken = current >= 0 ? lockHeld(current, F_RDLCK) : errno != ENOENT;
        if (current >= 0)
            ::close(current);
    }
    if (taken || ::renameat(fresh.dir, fresh.c(), target.dir, target.c()) != 0) {
        ::unlinkat(fresh.dir, fresh.c(), 0);
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

ExclusiveFile::~ExclusiveFile()
{
    close();
}

ExclusiveFile::OpenResult ExclusiveFile::open(const QString& path, bool create)
{
    close();
    const AtName name = atName(path);
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    int fd = create ? openAt(name, flags | O_CREAT | O_EXCL, 0600) : -1;
    if (fd < 0 && (!create || errno == EEXIST))
        fd = openAt(name, flags);
    if (fd < 0)
        return errno == ENOENT ? OpenResult::NotFound : errno == ELOOP ? OpenResult::Refused : OpenResult::Failed;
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

ExclusiveFile::OpenResult ExclusiveFile::openLock(const QString& path)
{
    const OpenResult opened = open(path, true);
    if (opened == OpenResult::Ok) {
        if (replacementUnderWay(path) || !isStillAtPath()) {
            close();
            return OpenResult::Locked;
        }
        struct stat st
        {
        };
        const mode_t mode = lockFileMode(path);
        if (::fstat(m_fd, &st) == 0 && st.st_uid != ::getuid() && (st.st_mode & 0777 & ~mode) != 0) {
            // Once free, such a file could be kept by someone who may only read; replaced while it is held.
            const int fd = replaceLockFile(path, mode, false);
            if (fd >= 0) {
                ::close(m_fd);
                m_fd = fd;
            }
        }
        return OpenResult::Ok;
    }
    if (opened != OpenResult::Locked)
        return opened;
    const int probe = openAt(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (probe < 0)
        return OpenResult::Locked;
    const bool peerHoldsIt = lockHeld(probe, F_RDLCK);
    ::close(probe);
    if (peerHoldsIt)
        return OpenResult::Locked;
    const int fd = replaceLockFile(path, lockFileMode(path), true);
    if (fd < 0)
        return OpenResult::Locked;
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
    return standsAt(m_fd, m_path);
}

bool isLockedElsewhere(const QString& path)
{
    const int fd = openAt(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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

bool writeLockedElsewhere(int fd)
{
    return fd >= 0 && lockHeld(fd, F_RDLCK);
}

bool lockedElsewhere(int fd)
{
    return fd < 0 || lockHeld(fd, F_WRLCK);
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
    return openAt(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
