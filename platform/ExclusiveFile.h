#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// A file held open with an advisory exclusive lock for as long as the object lives. This stands in for a file
// opened without sharing: another process, or another open in this process, cannot take it until it is closed.
// The lock is a write lock on the open file (not flock), which only an open for writing can take: a user who
// may only read the folder cannot hold everyone else off. Symbolic links are not followed.
class ExclusiveFile
{
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    enum class OpenResult
    {
        Ok,
        NotFound,
        Locked,
        Failed,
        // A link or something else than a plain file (a named pipe, a socket) stands at the path.
        Refused
    };

    // create: make the file when it is missing. A lock file made here, or one of this user, gets read and write
    // for exactly those who may write its folder (owner, group, others), whatever the umask: every user who
    // may change the folder can take the lock, and nobody else can open the file at all.
    OpenResult open(const QString& path, bool create);
    // The lock of a lock file whose content nobody reads, made when missing. A peer only ever takes the write
    // lock, so a file that only read locks keep (taken through a descriptor that cannot write) is replaced by a
    // fresh one under its name, and so is a file of another user that more users could open than may write the
    // folder. The lock counts only while its file stands under the path and no replacement is under way.
    OpenResult openLock(const QString& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

    qint64 size() const;
    bool readAll(QByteArray& data) const;
    // Replaces the whole content.
    bool writeAll(const QByteArray& data);
    bool sync();
    // False when the locked file no longer stands under its path (another process removed or replaced it
    // before the lock was taken), so the lock guards nothing.
    bool isStillAtPath() const;

private:
    int m_fd = -1;
    QString m_path;
};

// True when some open file (in any process) holds the lock of that path; false also when it does not exist.
bool isLockedElsewhere(const QString& path);

// Takes the advisory lock on an fd the caller opened, without waiting: exclusive for an open for writing that
// shares nothing, shared for one that lets others read but not write (and for a read that would share nothing:
// a lock only writers can take cannot be had on it). False when another open holds a conflicting lock.
bool tryLockFd(int fd, bool exclusive);

// True when another open holds the write lock of the file fd is open on; read locks do not count.
bool writeLockedElsewhere(int fd);
// True when another open holds a lock of any kind on the file fd is open on, and when that cannot be asked.
bool lockedElsewhere(int fd);

// True when fd is open on the file that stands under name now, not on one removed or replaced since.
bool standsAt(int fd, const QString& name);

// Creates a new file that did not exist before (O_EXCL, no link followed) and closes it again.
// Answers false when the name was taken or the file could not be made; errnoOut gets the reason.
bool createNewFile(const QString& path, int* errnoOut = nullptr);

// Opens a new file for writing with O_EXCL and no link followed; -1 on failure. The caller closes the fd.
int createNewFileFd(const QString& path, unsigned mode = 0644);

} // namespace platform
