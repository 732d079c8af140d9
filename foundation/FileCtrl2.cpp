#include "foundation/FileCtrl2.h"

#include "foundation/FileCtrl2Internal.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/Descriptor.h"
#include "platform/Dialogs.h"
#include "platform/ExclusiveFile.h"
#include "platform/MessagePump.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace FileCtrl2 {

const char* const BOMTypeNames[10] = {"not tested", "file error", "no BOM found", "Codepage", "UTF-8",
                                      "UTF-8",      "UTF-16LE",   "UTF-16BE",     "UTF-32LE", "UTF-32BE"};

namespace {

constexpr int RetryAttempts = 4;
constexpr int RetryPauseMs = 300;
constexpr qint64 CopyBlockSize = 0xFC00;
constexpr qint64 MaxWholeFileSize = qint64(1) << 31;

const QString& fileNameForbidden()
{
    static const QString chars = QStringLiteral("/\\*?\"<>|:");
    return chars;
}

// Windows folder parts may hold "\" and ":"; "/" separates folders here.
const QString& folderForbidden()
{
    static const QString chars = QStringLiteral("*?\"<>|");
    return chars;
}

QString nativePath(const QString& name)
{
    return platform::toNativePath(name);
}
using platform::AtName;
using platform::openAt;
using platform::writeFully;

// Every name reaches the system through here: a file of a pinned folder relative to its kept descriptor.
AtName fsName(const QString& name)
{
    return platform::atName(name);
}

int lstatAt(const AtName& n, struct stat& st)
{
    return ::fstatat(n.dir, n.c(), &st, AT_SYMLINK_NOFOLLOW);
}

int statAt(const AtName& n, struct stat& st)
{
    return ::fstatat(n.dir, n.c(), &st, n.statFlags());
}

int unlinkAt(const AtName& n)
{
    return ::unlinkat(n.dir, n.c(), 0);
}

bool isSlash(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

QString folderOf(const QString& name)
{
    return QFileInfo(nativePath(name)).absolutePath();
}

bool entryExists(const AtName& name)
{
    struct stat st
    {
    };
    return lstatAt(name, st) == 0;
}

qint64 mtimeNs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void addStatus(TStandardResult code, const QString& place, const QString& detail)
{
    TStatusMsgList::addEntry(StatusLog(), 3, code, place, QString(), detail);
}

void showFailure(const QString& place, TStandardResult code, const QString& detail)
{
    platform::plainMessage(place + QLatin1Char('\r') + ErrorUnit::getResultTextDetail(code, detail));
}

enum class Attempt
{
    Done,
    Retry,
    GiveUp
};

// The retry loops keep the window alive while other processes let go of a file.
template <typename F> bool withRetries(F attempt)
{
    for (int i = 1;; ++i) {
        const Attempt a = attempt();
        if (a != Attempt::Retry)
            return a == Attempt::Done;
        if (i >= RetryAttempts)
            return false;
        platform::processMessagesGuarded();
        platform::sleepMs(RetryPauseMs);
        platform::processMessagesGuarded();
    }
}

// A test's rename in place of the system's; null for the system's.
internal::RenameFunction g_rename = nullptr;

int systemSync(int fd)
{
    return ::fsync(fd);
}
internal::SyncFunction g_sync = &systemSync;

// Below this size an older backup is simply replaced: freeing its blocks costs next to nothing.
constexpr qint64 DefaultAsideMinSize = qint64(8) << 20;
qint64 g_asideMinSize = DefaultAsideMinSize;

// Removes files on a thread of its own. The last name of a large file takes the file system tens of milliseconds
// to free (more on a disk that is told of every freed block), and nobody needs to wait for it. The thread ends
// with the program, after the files handed to it are gone; a file left by a killed program is named like the
// safe saves' temporary files and goes with them at a later open.
class BackgroundRemover
{
public:
    ~BackgroundRemover()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_worker.joinable())
            m_worker.join();
        s_gone = true;
    }

    // Set once the remover has ended with the program: a save from a later destructor removes in place.
    static inline bool s_gone = false;

    // False when no thread could be started.
    bool add(const AtName& name)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_worker.joinable()) {
                try {
                    m_worker = std::thread([this] { run(); });
                } catch (const std::system_error&) {
                    return false;
                }
            }
            m_queue.push_back(name);
        }
        m_wake.notify_all();
        return true;
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const AtName name = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            unlinkAt(name);
            lock.lock();
            m_busy = false;
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<AtName> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};

BackgroundRemover& backgroundRemover()
{
    static BackgroundRemover remover;
    return remover;
}

void removeInBackground(const AtName& name)
{
    if (BackgroundRemover::s_gone || !backgroundRemover().add(name))
        unlinkAt(name);
}

// One atomic rename(2), replacing what stands under the target name; err gets the last failure's errno.
// A move to another file system cannot be atomic and is left to the caller.
bool renameReplacing(const QString& from, const QString& to, int* err = nullptr)
{
    const AtName source = fsName(from);
    const AtName target = fsName(to);
    const auto rename = [&] {
        if (g_rename)
            return g_rename(QFile::encodeName(nativePath(from)).constData(),
                            QFile::encodeName(nativePath(to)).constData());
        return ::renameat(source.dir, source.c(), target.dir, target.c());
    };
    int last = 0;
    const bool ok = withRetries([&] {
        if (rename() == 0)
            return Attempt::Done;
        last = errno;
        return last == EXDEV ? Attempt::GiveUp : Attempt::Retry;
    });
    if (err)
        *err = ok ? 0 : last;
    return ok;
}

void syncFile(const QString& name)
{
    const int fd = openAt(fsName(name), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        g_sync(fd);
        ::close(fd);
    }
}

// Makes a finished rename survive a crash of the machine.
void syncFolder(const QString& folder)
{
    const int fd = platform::openFolder(folder);
    if (fd >= 0) {
        g_sync(fd);
        ::close(fd);
    }
}

qint32 g_tempCounter = 0;

qint32 nextTempNumber()
{
    if (g_tempCounter < 1)
        g_tempCounter = platform::now().time().msecsSinceStartOfDay();
    g_tempCounter = static_cast<qint32>(static_cast<quint32>(g_tempCounter) + 1);
    return g_tempCounter;
}

// The folder a temporary name goes into, with a trailing "/"; empty when there is none to use.
QString tempFolder(const QString& folder)
{
    QString f;
    if (folder.isEmpty())
        f = QDir::tempPath();
    else if (isFullPath(folder))
        f = nativePath(folder);
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

QString tempName(const QString& folder, const QString& prefix, const QString& extension)
{
    QString ext = extension.isEmpty() ? QStringLiteral(".tmp") : extension;
    if (!ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    return folder + (prefix.isEmpty() ? QStringLiteral("Tmp") : prefix) + QString::number(nextTempNumber()) + ext;
}

// Creates a new temporary file exclusively; -1 on failure. name gets its path; madeIn, when given, the name as it
// was made, in the folder it was made in, kept open.
int createTempFd(const QString& folder, const QString& prefix, const QString& extension, QString& name,
                 unsigned mode = 0644, AtName* madeIn = nullptr)
{
    name.clear();
    const QString f = tempFolder(folder);
    if (f.isEmpty())
        return -1;
    for (;;) {
        const QString candidate = tempName(f, prefix, extension);
        AtName at = fsName(candidate);
        const int fd = openAt(at, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Held for as long as the file is being written: a cleaner of leftovers tells a live temporary file
            // from one whose writer was killed by this lock, not by its age.
            ::flock(fd, LOCK_EX | LOCK_NB);
            name = candidate;
            if (madeIn)
                *madeIn = std::move(at);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
}

// The temporary files of the safe saves under way, each as it was made, in its folder kept open, by its name.
class TempsMadeIn
{
public:
    void remember(const QString& name, AtName at)
    {
        const std::lock_guard<std::mutex> locker(m_lock);
        m_byName[name] = std::move(at);
    }
    // The file as it was made and forgets it; a name without folder when it is not known.
    AtName take(const QString& name)
    {
        const std::lock_guard<std::mutex> locker(m_lock);
        const auto it = m_byName.find(name);
        if (it == m_byName.end())
            return {};
        AtName at = std::move(it->second);
        m_byName.erase(it);
        return at;
    }

private:
    std::mutex m_lock;
    std::map<QString, AtName> m_byName;
};

TempsMadeIn& tempsMadeIn()
{
    static TempsMadeIn temps;
    return temps;
}

// Removes a temporary file of a save through the folder it was made in: another user who swaps that folder's name
// for a link meanwhile refuses the save but cannot keep its file there. Without that folder, by its name.
void dropTemp(const QString& name, const AtName* madeIn)
{
    if (madeIn && !madeIn->name.isEmpty() && (unlinkAt(*madeIn) == 0 || errno == ENOENT)) {
        dropPendingDelete(name);
        return;
    }
    deleteOrDefer(name);
}

// Copies what srcFd holds into a new temporary file in folder and flushes it to disk. expectedSize is the
// number of bytes a complete copy has; mode (when not -1) and modification time (when given) are set on it.
// Empty on failure, with nothing left behind.
QString copyIntoTemp(int srcFd, qint64 expectedSize, const QString& folder, int mode, const struct timespec* mtime)
{
    std::vector<char> buffer;
    try {
        buffer.resize(CopyBlockSize);
    } catch (const std::bad_alloc&) {
        return {};
    }
    QString name;
    const int fd = createTempFd(folder, {}, {}, name);
    if (fd < 0)
        return {};
    qint64 written = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(srcFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeFully(fd, buffer.data(), n)) {
            ok = false;
            break;
        }
        written += n;
    }
    ok = ok && written == expectedSize;
    if (ok && mode >= 0)
        ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    if (ok && mtime) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        ok = ::futimens(fd, times) == 0;
    }
    ok = ok && g_sync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        unlinkAt(fsName(name));
        return {};
    }
    return name;
}

// Keeps the file now under target as target + ".bak": a second link to it where the file system allows,
// else a copy; then renamed over an older .bak in one step. A large older backup is first given a temporary
// second name, so that the rename only drops a name and freeing its blocks is left for later: setAside gets
// that name (empty when there is none), for the caller to remove once the save is done. Whatever moment a
// crash hits, the target and the .bak are whole files.
bool keepBackupOf(const QString& target, QString& setAside)
{
    setAside.clear();
    const AtName tgt = fsName(target);
    const QString folder = folderOf(target);
    struct stat tgtStat
    {
    };
    struct stat bakStat
    {
    };
    const QString bakName = target + QStringLiteral(".bak");
    const AtName bak = fsName(bakName);
    const bool bakExists = lstatAt(bak, bakStat) == 0;
    // A save killed between its two renames can leave the backup as a second name of the file itself; a
    // rename between two names of one file does nothing, so the backup name is freed first (the file stays).
    if (bakExists && lstatAt(tgt, tgtStat) == 0 && tgtStat.st_dev == bakStat.st_dev &&
        tgtStat.st_ino == bakStat.st_ino) {
        if (unlinkAt(bak) != 0)
            return false;
    } else if (bakExists && S_ISREG(bakStat.st_mode) && bakStat.st_size >= g_asideMinSize) {
        // Without a second name the older backup is simply replaced, as any small one is.
        for (;;) {
            const QString aside = makeTempFileName(folder);
            if (aside.isEmpty())
                break;
            setAside = aside;
            const AtName asideName = fsName(aside);
            if (::linkat(bak.dir, bak.c(), asideName.dir, asideName.c(), 0) == 0)
                break;
            setAside.clear();
            if (errno != EEXIST)
                break;
        }
    }
    auto dropAside = [&] {
        if (!setAside.isEmpty())
            unlinkAt(fsName(setAside));
        setAside.clear();
    };
    QString tmp;
    for (;;) {
        tmp = makeTempFileName(folder);
        if (tmp.isEmpty()) {
            dropAside();
            return false;
        }
        const AtName tmpName = fsName(tmp);
        if (::linkat(tgt.dir, tgt.c(), tmpName.dir, tmpName.c(), 0) == 0)
            break;
        if (errno == EEXIST)
            continue;
        tmp.clear();
        break;
    }
    if (tmp.isEmpty()) {
        const int src = openAt(tgt, O_RDONLY | O_CLOEXEC);
        if (src >= 0) {
            struct stat st
            {
            };
            if (::fstat(src, &st) == 0)
                tmp = copyIntoTemp(src, st.st_size, folder, st.st_mode & 0777, &st.st_mtim);
            ::close(src);
        }
        if (tmp.isEmpty()) {
            dropAside();
            return false;
        }
    }
    if (!renameReplacing(tmp, bakName)) {
        unlinkAt(fsName(tmp));
        dropAside();
        return false;
    }
    return true;
}

// A link, or what is neither a plain file nor a folder: a named pipe, a socket or a device someone put in the place
// of a file stops whoever opens it, and is no file of the program's.
bool isForeignEntry(const AtName& name)
{
    struct stat st
    {
    };
    return lstatAt(name, st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Puts the complete file source in place of target. On failure the target is as it was; detail names what
// could not be renamed. A link under the target name is refused (36): replacing it would hide that someone
// planted it, and its target must never be written.
TStandardResult replaceFile(const QString& source, const QString& target, bool keepBackup, QString& detail,
                            bool sourceSynced = false, bool syncFolderAfter = true)
{
    const AtName src = fsName(source);
    const AtName tgt = fsName(target);
    const QString bak = target + QStringLiteral(".bak");
    if (isForeignEntry(tgt)) {
        detail = target;
        return rInvalidPath;
    }
    // Flushed first, so that a crash cannot leave an empty file under the target name.
    if (!sourceSynced)
        syncFile(source);
    const bool backup = keepBackup && entryExists(tgt);
    QString olderBackup;
    if (backup && !keepBackupOf(target, olderBackup)) {
        detail = target + QLatin1Char('\r') + bak;
        return rCannotRenameFile;
    }
    // Removed once the save is done, its folder's flush included, so that freeing it holds up nothing.
    struct DropLater
    {
        QString name;
        ~DropLater()
        {
            if (!name.isEmpty())
                removeInBackground(fsName(name));
        }
    } dropLater{olderBackup};
    int err = 0;
    if (!renameReplacing(source, target, &err)) {
        detail = source + QLatin1Char('\r') + target;
        if (err != EXDEV)
            return rCannotRenameFile;
        // Another file system: copy beside the target first, so that the replacement itself stays atomic.
        // The copy keeps size and time, as a move would, so stamps taken of the source stay true.
        const int fd = openAt(src, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return rCannotRenameFile;
        struct stat st
        {
        };
        QString tmp;
        if (::fstat(fd, &st) == 0)
            tmp = copyIntoTemp(fd, st.st_size, folderOf(target), st.st_mode & 0777, &st.st_mtim);
        ::close(fd);
        if (tmp.isEmpty())
            return rCannotRenameFile;
        if (!renameReplacing(tmp, target)) {
            unlinkAt(fsName(tmp));
            return rCannotRenameFile;
        }
        if (unlinkAt(src) != 0)
            addPendingDelete(source);
    }
    if (syncFolderAfter)
        syncFolder(folderOf(target));
    // The backup is the old file itself; it no longer needs to be protected against writing.
    if (backup)
        clearReadOnly(bak);
    return rOk;
}

bool removeFile(const QString& name)
{
    return unlinkAt(fsName(name)) == 0 || errno == ENOENT;
}

void retryDeletes(QStringList& names)
{
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if (removeFile(names.at(i)))
            names.removeAt(i);
}

struct PendingDeletes
{
    QStringList names;
    // Runs at program end: the last chance for files that a viewer or scanner held during the run.
    ~PendingDeletes() { retryDeletes(names); }
};

QStringList& pendingNames()
{
    static PendingDeletes pending;
    return pending.names;
}

TStandardResult openWithRetry(const QString& name, int openMode, int attempts, int pauseMs, QFile& file, qint64& size)
{
    size = -1;
    file.close();
    if (name.isEmpty())
        return rNoFilename;
    const AtName n = fsName(name);
    const int access = openMode & 3;
    const int flags = O_CLOEXEC | (access == OpenMode::Write       ? O_WRONLY
                                   : access == OpenMode::ReadWrite ? O_RDWR
                                                                   : O_RDONLY);
    const QIODevice::OpenMode qtMode = access == OpenMode::Write       ? QIODevice::WriteOnly
                                       : access == OpenMode::ReadWrite ? QIODevice::ReadWrite
                                                                       : QIODevice::ReadOnly;
    const int share = openMode & 0x70;
    for (int i = 1;; ++i) {
        const int fd = openAt(n, flags);
        if (fd < 0 && errno == ENOENT)
            return rFileNotFound;
        // A link or a pipe in the file's place stays what it is however long the program waits.
        if (fd < 0 && errno == ELOOP)
            return rCannotOpenFile;
        if (fd >= 0) {
            const bool locked = share == OpenMode::ShareExclusive   ? platform::tryLockFd(fd, true)
                                : share == OpenMode::ShareDenyWrite ? platform::tryLockFd(fd, false)
                                                                    : true;
            struct stat st
            {
            };
            if (locked && ::fstat(fd, &st) == 0) {
                if (file.open(fd, qtMode, QFileDevice::AutoCloseHandle)) {
                    size = st.st_size;
                    return rOk;
                }
            }
            ::close(fd);
        }
        if (i >= attempts)
            return rCannotOpenFile;
        platform::sleepMs(pauseMs);
    }
}

} // namespace

namespace internal {

RenameFunction setRenameFunction(RenameFunction function)
{
    return std::exchange(g_rename, function);
}

SyncFunction setSyncFunction(SyncFunction function)
{
    const SyncFunction previous = g_sync;
    g_sync = function ? function : &systemSync;
    return previous;
}

QStringList pendingDeletes()
{
    return pendingNames();
}

qint64 setBackupAsideMinSize(qint64 size)
{
    const qint64 previous = g_asideMinSize;
    g_asideMinSize = size >= 0 ? size : DefaultAsideMinSize;
    return previous;
}

void waitForBackgroundRemovals()
{
    backgroundRemover().waitUntilIdle();
}

} // namespace internal

// ---------------------------------------------------------------- deleting, renaming, copying

TStandardResult clearReadOnly(const QString& name)
{
    const AtName n = fsName(name);
    struct stat st
    {
    };
    if (name.isEmpty() || statAt(n, st) != 0)
        return rFileNotFound;
    if (st.st_mode & S_IWUSR)
        return rOk_NotChanged;
    return ::fchmodat(n.dir, n.c(), (st.st_mode & 07777) | S_IWUSR, 0) == 0 ? rOk : rErr;
}

bool deleteFileRetry(const QString& name)
{
    if (name.isEmpty())
        return true;
    const AtName n = fsName(name);
    return withRetries([&] {
        if (unlinkAt(n) == 0 || !entryExists(n))
            return Attempt::Done;
        return Attempt::Retry;
    });
}

bool deleteFileEvenIfReadOnly(const QString& name)
{
    static const QString place = QStringLiteral("FileCtrl2.deleteFileEvenIfReadOnly()");
    if (name.isEmpty())
        return false;
    TStandardResult code = rOk;
    struct stat st
    {
    };
    if (!isValidFullFileName(name)) {
        code = rInvalidFilename;
    } else {
        if (lstatAt(fsName(name), st) != 0)
            return true;
        if (S_ISDIR(st.st_mode))
            return false;
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR) && clearReadOnly(name) != rOk)
            code = rCannotSetFileAttributes;
        else if (!deleteFileRetry(name))
            code = rCannotDeleteFile;
        else
            return true;
        addStatus(code, place, name);
    }
    showFailure(place, code, name);
    return false;
}

bool moveFileRetry(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    const QString from = nativePath(source);
    const QString to = nativePath(target);
    const AtName f = fsName(from);
    const AtName t = fsName(to);
    return withRetries([&] {
        if (::renameat2(f.dir, f.c(), t.dir, t.c(), RENAME_NOREPLACE) == 0)
            return Attempt::Done;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
            return Attempt::Retry;
        // A file system that cannot refuse to replace in a rename still refuses a second name that stands.
        if (errno != EXDEV && ::linkat(f.dir, f.c(), t.dir, t.c(), 0) == 0)
            return ::unlinkat(f.dir, f.c(), 0) == 0 || errno == ENOENT ? Attempt::Done : Attempt::Retry;
        // Another file system: copied and the source removed, both through the same names as the rename, so
        // that neither end is reached through a link on the way or at its name.
        if (!copyFileChecked(from, to, false, false, true))
            return entryExists(t) ? Attempt::GiveUp : Attempt::Retry;
        if (::unlinkat(f.dir, f.c(), 0) == 0 || errno == ENOENT)
            return Attempt::Done;
        // The source stays: the file must not stand twice.
        unlinkAt(t);
        return Attempt::Retry;
    });
}

namespace {
// The permissions a replacement of target takes: the old file's, writable by the owner so that it can be replaced
// again; -1 when no plain file stands under the name.
int replacementMode(const QString& target)
{
    struct stat old
    {
    };
    if (lstatAt(fsName(target), old) != 0 || !S_ISREG(old.st_mode))
        return -1;
    return static_cast<int>((old.st_mode & 0777) | S_IWUSR);
}

// replaceFile without messages; a source that could not be put in place is removed.
TStandardResult replaceOrDrop(const QString& source, const QString& target, bool keepBackup, bool sourceSynced,
                              bool syncFolderAfter, const QString& place, const AtName* sourceMadeIn = nullptr)
{
    QString detail;
    const TStandardResult r = replaceFile(source, target, keepBackup, detail, sourceSynced, syncFolderAfter);
    if (r != rOk) {
        dropTemp(source, sourceMadeIn);
        addStatus(r, place, detail);
    }
    return r;
}

bool forcedRename(const QString& source, const QString& target, bool keepBackup, bool dropSourceOnFailure,
                  bool sourceSynced, const AtName* sourceMadeIn = nullptr)
{
    static const QString place = QStringLiteral("FileCtrl2.forcedRenameFile()");
    TStandardResult code;
    QString detail;
    if (!isValidFullFileName(source)) {
        code = rInvalidFilename;
        detail = source;
    } else if (!isValidFullFileName(target)) {
        code = rInvalidFilename;
        detail = target;
    } else if (!entryExists(fsName(source))) {
        code = rFileNotFound;
        detail = source;
    } else {
        code = replaceFile(source, target, keepBackup, detail, sourceSynced);
        if (code == rOk)
            return true;
        addStatus(code, place, detail.section(QLatin1Char('\r'), 0, 0));
    }
    // A refused rename must not leave the caller's temporary file behind either.
    if (dropSourceOnFailure && code != rFileNotFound)
        dropTemp(source, sourceMadeIn);
    showFailure(place, code, detail);
    return false;
}
} // namespace

bool forcedRenameFile(const QString& source, const QString& target, bool keepBackup, bool dropSourceOnFailure)
{
    return forcedRename(source, target, keepBackup, dropSourceOnFailure, false);
}

// ---------------------------------------------------------------- TSafeSave

TSafeSave::TSafeSave(const QString& target) : m_target(target) {}

TSafeSave::~TSafeSave()
{
    cancel();
}

TStandardResult TSafeSave::open()
{
    static const QString place = QStringLiteral("FileCtrl2.TSafeSave.open()");
    cancel();
    if (!isValidFullFileName(m_target))
        return rInvalidFilename;
    if (refuseLink(m_target, place))
        return rInvalidPath;
    const int mode = replacementMode(m_target);
    // A replacement stays private until it has the old file's permissions, so nobody opens it in between.
    AtName madeIn;
    const int fd = createTempFd(folderOf(m_target), {}, {}, m_tempName, mode >= 0 ? 0600 : 0644, &madeIn);
    if (fd < 0)
        return rCannotCreateFile;
    tempsMadeIn().remember(m_tempName, std::move(madeIn));
    if (mode >= 0)
        ::fchmod(fd, static_cast<mode_t>(mode));
    m_file = std::make_unique<QFile>();
    if (!m_file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        cancel();
        return rCannotCreateFile;
    }
    return rOk;
}

void TSafeSave::cancel()
{
    if (m_file)
        m_file->close();
    m_file.reset();
    if (!m_tempName.isEmpty()) {
        const AtName madeIn = tempsMadeIn().take(m_tempName);
        dropTemp(m_tempName, &madeIn);
    }
    m_tempName.clear();
}

TStandardResult TSafeSave::commit(bool keepBackup, TFileStamp* stamp, bool messages)
{
    static const QString place = QStringLiteral("FileCtrl2.TSafeSave.commit()");
    if (!m_file)
        return rFileNotOpen;
    const int fd = m_file->handle();
    bool ok = m_file->flush() && m_file->error() == QFileDevice::NoError;
    if (ok && m_mtime >= 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {m_mtime / 1000000000, m_mtime % 1000000000}};
        ok = ::futimens(fd, times) == 0;
    }
    // The one flush of the file: without it a crash after the rename could leave an empty file in place.
    const bool durable = m_sync == TSaveSync::always || entryExists(fsName(m_target));
    ok = ok && (!durable || g_sync(fd) == 0);
    m_file->close();
    m_file.reset();
    if (!ok) {
        addStatus(rFileWriteErr, place, m_target);
        cancel();
        return rFileWriteErr;
    }
    if (stamp && !getFileStamp(m_tempName, *stamp)) {
        cancel();
        return rFileReadErr;
    }
    const QString tmp = m_tempName;
    const AtName madeIn = tempsMadeIn().take(tmp);
    m_tempName.clear();
    if (messages)
        return forcedRename(tmp, m_target, keepBackup, true, true, &madeIn) ? rOk : rCannotRenameFile;
    return replaceOrDrop(tmp, m_target, keepBackup, true, durable, place, &madeIn);
}

TStandardResult replaceWithFinishedFile(const QString& finished, const QString& target)
{
    static const QString place = QStringLiteral("FileCtrl2.replaceWithFinishedFile()");
    if (!isValidFullFileName(target)) {
        deleteOrDefer(finished);
        addStatus(rInvalidFilename, place, target);
        return rInvalidFilename;
    }
    if (const int mode = replacementMode(target); mode >= 0) {
        const int fd = openAt(fsName(finished), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, static_cast<mode_t>(mode));
            ::close(fd);
        }
    }
    return replaceOrDrop(finished, target, false, false, true, place);
}

void startWriteBack(int fd, qint64 offset, qint64 length)
{
#if defined(__linux__)
    if (fd >= 0 && length > 0)
        ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

TStandardResult writeFileAtomic(const QString& name, const QByteArray& bytes, bool keepBackup, TSaveSync sync)
{
    static const QString place = QStringLiteral("FileCtrl2.writeFileAtomic()");
    if (name.isEmpty())
        return rNoFilename;
    TSafeSave save(name);
    save.setSync(sync);
    TStandardResult r = save.open();
    if (r == rInvalidFilename)
        r = rCannotCreateFile;
    if (r == rOk && save.file().write(bytes) != bytes.size())
        r = rFileWriteErr;
    if (r == rOk)
        return save.commit(keepBackup);
    addStatus(r, place, name);
    return r;
}

QString copyBeside(const QString& name)
{
    const int fd = openAt(fsName(name), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st
    {
    };
    QString copy;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        copy = copyIntoTemp(fd, st.st_size, folderOf(name), st.st_mode & 0777, &st.st_mtim);
    ::close(fd);
    return copy;
}

QString placeRefusalText(const QString& name, bool folderSwapped, bool triedAgain, const QString& consequence)
{
    const char* text =
        folderSwapped
            ? "Der Ordner wurde während der Arbeit gegen einen anderen ausgetauscht. Darin wird nichts gelesen "
              "oder gespeichert."
            : "An dieser Stelle steht eine Verknüpfung oder etwas anderes, als das Programm dort ablegt. Sie "
              "wird weder gelesen noch beschrieben.";
    QString told = LngUnit::translateGerman(text);
    if (folderSwapped)
        told += QLatin1Char(' ') + LngUnit::translateGerman("Beenden Sie das Programm und starten Sie es neu, sobald "
                                                            "der Ordner wieder der richtige ist.");
    if (!consequence.isEmpty())
        told += QLatin1Char(' ') + consequence;
    else if (triedAgain && !folderSwapped)
        told += QLatin1Char(' ') + LngUnit::translateGerman("Das Programm versucht es bei jeder Änderung wieder.");
    return told + QLatin1Char('\r') + name;
}

namespace {
qint64 clockMs()
{
    return platform::nowUtc().toMSecsSinceEpoch();
}
} // namespace

void TToldFaults::settle(qint64 nowMs)
{
    if (m_soundSinceMs >= 0 && nowMs - m_soundSinceMs >= SoundSeconds * 1000)
        forget();
}

bool TToldFaults::firstTime(Kind kind)
{
    settle(clockMs());
    m_soundSinceMs = -1;
    if (m_quiet)
        return false;
    const bool first = (m_told & kind) == 0;
    m_told |= kind;
    // A command refused for the place is the user's own: answered at every press, or a second press looks as if
    // it had been done.
    return first || !m_refusing.isEmpty();
}

void TToldFaults::sound()
{
    if (m_told == 0)
        return;
    const qint64 now = clockMs();
    settle(now);
    if (m_told != 0 && m_soundSinceMs < 0)
        m_soundSinceMs = now;
}

namespace {
// The refusal of a place the program will not work through, in the user's language, with what stands there;
// with told only when that kind was not told since the place was last sound.
void refusePlace(const QString& name, const QString& place, const QString& what, TToldFaults* told = nullptr)
{
    TStatusMsgList::addEntry(StatusLog(), 4, rInvalidPath, place, what, name);
    const bool swapped = what == QLatin1String("(folder swapped)");
    // A place told once is one the program keeps writing to: the user learns that it works on once it is right.
    if (!told || told->firstTime(swapped ? TToldFaults::Swapped : TToldFaults::Link))
        MsgDlgUnit::showError(placeRefusalText(name, swapped, told != nullptr, told ? told->refusing() : QString()));
}
} // namespace

bool isLink(const QString& name)
{
    return !name.isEmpty() && isForeignEntry(fsName(name));
}

bool refuseLink(const QString& name, const QString& place, TToldFaults* told)
{
    struct stat st
    {
    };
    if (name.isEmpty() || lstatAt(fsName(name), st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return false;
    refusePlace(name, place, S_ISLNK(st.st_mode) ? QStringLiteral("(link refused)") : QStringLiteral("(not a file)"),
                told);
    return true;
}

bool refuseForeignEntry(const QString& name, const QString& place)
{
    struct stat st
    {
    };
    if (name.isEmpty() || lstatAt(fsName(name), st) != 0)
        return false;
    if (S_ISREG(st.st_mode) && st.st_uid == ::getuid())
        return false;
    refusePlace(name, place,
                S_ISLNK(st.st_mode)   ? QStringLiteral("(link refused)")
                : S_ISREG(st.st_mode) ? QStringLiteral("(file of another user refused)")
                                      : QStringLiteral("(not a file)"));
    return true;
}

bool makeFolderRefusingLinks(const QString& folder, const QString& place)
{
    QString name = platform::toNativePath(folder);
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (name.isEmpty())
        return false;
    // mkdir never follows a link at the last name; one standing there is found by the look that follows.
    if (!isForeignEntry(fsName(name)))
        platform::makeFolders(name);
    struct stat st
    {
    };
    if (lstatAt(fsName(name), st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return true;
    refusePlace(name, place, S_ISLNK(st.st_mode) ? QStringLiteral("(link refused)") : QStringLiteral("(not a folder)"));
    return false;
}

namespace {
// The path of name below base (both without trailing separators); null when name does not lie below base.
QString partBelow(const QString& base, const QString& name, QString* path = nullptr)
{
    QString top = platform::toNativePath(base);
    while (top.size() > 1 && top.endsWith(QLatin1Char('/')))
        top.chop(1);
    QString full = platform::toNativePath(name);
    while (full.size() > 1 && full.endsWith(QLatin1Char('/')))
        full.chop(1);
    if (path)
        *path = full;
    if (top.isEmpty() || !full.startsWith(top + QLatin1Char('/')))
        return {};
    return full.mid(top.size() + 1);
}

// The levels from below base down to name, the highest first; empty when name does not lie below base.
QStringList levelsBelow(const QString& base, const QString& name)
{
    QString path;
    const QString below = partBelow(base, name, &path);
    QStringList levels;
    if (below.isNull())
        return levels;
    for (qsizetype at = path.size() - below.size(); at <= path.size(); ++at)
        if (at == path.size() || path.at(at) == QLatin1Char('/'))
            levels.append(path.left(at));
    return levels;
}
} // namespace

bool isPlainName(QStringView name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
}

bool refuseLinkBelow(const QString& base, const QString& name, const QString& place, TToldFaults* told)
{
    // A level that climbs or names nothing leads wherever a cleaned path makes of it: never looked up.
    const QString below = partBelow(base, name);
    const QStringList parts = below.split(QLatin1Char('/'));
    if (!below.isNull() && !std::all_of(parts.cbegin(), parts.cend(), [](const QString& p) { return isPlainName(p); })) {
        refusePlace(name, place, QStringLiteral("(not a plain name)"), told);
        return true;
    }
    // Below a kept folder the way is judged as it is used: beneath that folder, whatever base names.
    const AtName at = fsName(name);
    if (at.pinned() && at.error == ELOOP) {
        refusePlace(folderOf(name), place, QStringLiteral("(link refused)"), told);
        return true;
    }
    const QStringList levels = levelsBelow(base, name);
    for (const QString& level : levels)
        if (refuseLink(level, place, told))
            return true;
    return levels.isEmpty() && refuseLink(name, place, told);
}

TFolderMark markFolder(const QString& folder)
{
    struct stat st
    {
    };
    TFolderMark mark;
    // By name on purpose: the mark is of the folder the name stands for now.
    if (::stat(QFile::encodeName(nativePath(folder)).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        mark.device = st.st_dev;
        mark.inode = st.st_ino;
    }
    return mark;
}

bool refuseSwappedFolder(const QString& folder, const TFolderMark& mark, const QString& place, TToldFaults* told)
{
    if (!mark.isSet())
        return false;
    const TFolderMark now = markFolder(folder);
    if (now.device == mark.device && now.inode == mark.inode)
        return false;
    refusePlace(folder, place, QStringLiteral("(folder swapped)"), told);
    return true;
}

int removeLeftoverTempFiles(const QString& folder, qint64 minAgeSeconds)
{
    const int dirFd = platform::openFolder(folder);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const qint64 now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() < 8 || !name.startsWith("Tmp") || !name.endsWith(".tmp"))
            continue;
        const QByteArray digits = name.mid(3, name.size() - 7);
        if (!std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        struct stat st
        {
        };
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        bool leftover = now - st.st_mtim.tv_sec >= minAgeSeconds;
        if (!leftover && now - st.st_ctim.tv_sec >= UnlockedLeftoverAgeSeconds) {
            // A writer holds its file's lock until it is renamed into place; one nobody holds was left by a
            // killed writer. The change time (which no writer can set back) keeps a file just made out of it.
            const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                struct stat held
                {
                };
                leftover = ::fstat(fd, &held) == 0 && held.st_ino == st.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                ::close(fd);
            }
        }
        if (leftover && ::unlinkat(dirFd, name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool copyFileChecked(const QString& source, const QString& target, bool createFolder, bool overwrite, bool keepTime)
{
    if (!isFullPath(source) || !isFullPath(target))
        return false;
    const AtName tgt = fsName(target);
    if (!overwrite && entryExists(tgt))
        return false;
    const qint64 size = getFileSize(source);
    if (size < 0)
        return false;
    const QString folder = folderOf(target);
    if (!folderExists(folder) && !(createFolder && platform::makeFolders(folder)))
        return false;
    QFile src;
    qint64 openedSize = 0;
    if (openWithRetry(source, OpenMode::Read | OpenMode::ShareDenyWrite, 4, 10, src, openedSize) != rOk)
        return false;
    struct stat st
    {
    };
    if (::fstat(src.handle(), &st) != 0)
        return false;
    TSafeSave save(target);
    if (save.open() != rOk)
        return false;
    std::vector<char> buffer;
    try {
        buffer.resize(CopyBlockSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    qint64 copied = 0;
    for (;;) {
        const qint64 n = src.read(buffer.data(), CopyBlockSize);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (save.file().write(buffer.data(), n) != n)
            return false;
        copied += n;
    }
    if (copied != size)
        return false;
    if (keepTime)
        save.setModificationTime(mtimeNs(st));
    return save.commit(false) == rOk;
}

void deleteOrDefer(const QString& name)
{
    if (name.isEmpty())
        return;
    if (removeFile(name))
        dropPendingDelete(name);
    else
        addPendingDelete(name);
}

void addPendingDelete(const QString& name)
{
    QStringList& names = pendingNames();
    if (!name.isEmpty() && !names.contains(name))
        names.append(name);
}

void dropPendingDelete(const QString& name)
{
    pendingNames().removeIf([&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

void retryPendingDeletes()
{
    retryDeletes(pendingNames());
}

// ---------------------------------------------------------------- reading and writing whole files

TStandardResult openFileRetry(const QString& name, int openMode, int attempts, QFile& file, qint64& size)
{
    return openWithRetry(name, openMode, attempts, 200, file, size);
}

TStandardResult openExistingFile(const QString& name, bool forWriting, int attempts, QFile& file, qint64& size)
{
    const int mode =
        forWriting ? OpenMode::ReadWrite | OpenMode::ShareExclusive : OpenMode::Read | OpenMode::ShareDenyWrite;
    return openFileRetry(name, mode, attempts, file, size);
}

namespace {

TStandardResult readFileRange(const QString& name, qint64 offset, qint64 maxLength, QByteArray& data,
                              qint64 partSize = 0, const std::function<bool()>& goOn = {})
{
    data.clear();
    if (name.isEmpty())
        return rNoFilename;
    QFile file;
    qint64 size = 0;
    const TStandardResult opened = openExistingFile(name, false, 3, file, size);
    if (opened != rOk)
        return opened;
    offset = std::max<qint64>(offset, 0);
    if (offset >= size)
        return rOk;
    if (size - offset >= MaxWholeFileSize)
        return rInvalidLength;
    const qint64 rest = size - offset;
    const qint64 wanted = maxLength > 0 && maxLength < rest ? maxLength : rest;
    if (offset > 0 && !file.seek(offset))
        return rFileReadErr;
    try {
        data.resize(wanted);
    } catch (const std::bad_alloc&) {
        data = QByteArray();
        return rOutOfMemoryErr;
    }
    qint64 got = 0;
    const qint64 part = partSize > 0 ? partSize : wanted;
    while (got < wanted) {
        const qint64 n = file.read(data.data() + got, std::min(part, wanted - got));
        if (n <= 0)
            break;
        got += n;
        if (got < wanted && goOn && !goOn())
            break;
    }
    if (got != wanted) {
        data.clear();
        return rFileReadErr;
    }
    return rOk;
}

} // namespace

TStandardResult readFileBytes(const QString& name, QByteArray& data, qint64 maxLength)
{
    return readFileRange(name, 0, maxLength, data);
}

TStandardResult readFileFrom(const QString& name, qint64 offset, QByteArray& data)
{
    return readFileRange(name, offset, 0, data);
}

TStandardResult readWholeFile(QByteArray& data, const QString& name)
{
    return readFileBytes(name, data, 0);
}

TStandardResult readWholeFileInParts(QByteArray& data, const QString& name, qint64 partSize,
                                     const std::function<bool()>& goOn)
{
    return readFileRange(name, 0, 0, data, partSize, goOn);
}

BOMType readTextFileUtf8(AnsiString& text, const QString& name, TStandardResult& result, qint64 maxLength)
{
    text = AnsiString{};
    result = readFileBytes(name, text.bytes, maxLength);
    if (result != rOk) {
        text.bytes.clear();
        return bomFileErr;
    }
    // Without a mark the bytes themselves decide, as everywhere else text of unknown encoding is read.
    int mark = 0;
    if (detectBom(text.bytes, false, mark) == bomNoBOM && WideSLUnit::looksLikeUtf8(text.bytes)) {
        text.codePage = CP_UTF8;
        return bomNoBOM_useUtf8;
    }
    return textToUtf8ByBom(text);
}

std::unique_ptr<QFile> createFileForWrite(const QString& name)
{
    if (!isValidFullFileName(name))
        return nullptr;
    const AtName n = fsName(name);
    // Writers are kept apart by the write lock; a read lock, which anyone who may read the file can take and
    // keep, holds no writer off (those who write agree on their own lock file).
    auto attempt = [&] {
        const int fd = openAt(n, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 &&
            ((!platform::tryLockFd(fd, true) && platform::writeLockedElsewhere(fd)) || ::ftruncate(fd, 0) != 0)) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    int fd = attempt();
    if (fd < 0 && clearReadOnly(name) == rOk) {
        platform::sleepMs(50);
        fd = attempt();
    }
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

TStandardResult writeFileBytes(const QString& name, const char* data, qint64 length)
{
    if (name.isEmpty())
        return rNoFilename;
    if (length < 0 || (length > 0 && !data))
        return rParametersErr;
    return writeFileAtomic(name, QByteArray(data, length), false);
}

TStandardResult writeWholeFile(const QString& name, const QByteArray& text)
{
    return writeFileBytes(name, text.constData(), text.size());
}

TStandardResult checkFolderWritable(const QString& folder, bool create)
{
    if (folder.isEmpty())
        return rParametersErr;
    QString dir = nativePath(folder);
    if (create) {
        if (!platform::makeFolders(dir))
            return rCannotCreateFolder;
    } else if (!folderExists(dir)) {
        return rFolderNotFound;
    }
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QString probe;
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        probe = dir + QStringLiteral("Temp") + QString::number(QRandomGenerator::global()->bounded(10000)) +
                QStringLiteral(".tmp");
        fd = platform::createNewFileFd(probe);
        if (fd < 0 && errno != EEXIST)
            return rCannotCreateFile;
    }
    if (fd < 0)
        return rInternalErr;
    TStandardResult result = writeFully(fd, "    ", 4) ? rOk : rFileWriteErr;
    ::close(fd);
    if (unlinkAt(fsName(probe)) != 0 && result == rOk)
        result = rCannotDeleteFile;
    return result;
}

// ---------------------------------------------------------------- sizes, stamps and times

bool getFindData(const QString& name, TFindData& data)
{
    data = TFindData{};
    struct stat st
    {
    };
    if (name.isEmpty() || statAt(fsName(name), st) != 0)
        return false;
    data.name = QFileInfo(nativePath(name)).fileName();
    data.isFolder = S_ISDIR(st.st_mode);
    // A folder has no size of its own, as the find data of a folder reports.
    data.size = data.isFolder ? 0 : st.st_size;
    data.time = mtimeNs(st);
    data.readOnly = !(st.st_mode & S_IWUSR);
    return true;
}

bool fileExists(const QString& name, bool followLinkAtName)
{
    if (name.isEmpty())
        return false;
    const AtName n = fsName(name);
    struct stat st
    {
    };
    return ::fstatat(n.dir, n.c(), &st, followLinkAtName ? 0 : n.statFlags()) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const QString& name)
{
    struct stat st
    {
    };
    return !name.isEmpty() && statAt(fsName(name), st) == 0 && S_ISDIR(st.st_mode);
}

qint64 getFileSize(const QString& name)
{
    TFindData d;
    return getFindData(name, d) ? d.size : -1;
}

bool getFileStamp(const QString& name, TFileStamp& stamp)
{
    // The stamp as getFindData gives it, without the name it looks up: the store asks before every line it
    // writes back.
    struct stat st
    {
    };
    if (name.isEmpty() || statAt(fsName(name), st) != 0) {
        stamp = TFileStamp{};
        return false;
    }
    stamp = TFileStamp{S_ISDIR(st.st_mode) ? 0 : static_cast<qint64>(st.st_size), mtimeNs(st)};
    return true;
}

TStandardResult checkFileStamp(const QString& name, const TFileStamp& oldStamp, TFileStamp& newStamp)
{
    if (!getFileStamp(name, newStamp))
        return rFileNotFound;
    return newStamp == oldStamp ? rFileTimeUnchanged : rFileTimeChanged;
}

bool fileTimeToLocalDateTime(qint64 fileTime, QDateTime& dateTime)
{
    dateTime = QDateTime();
    if (fileTime == 0)
        return false;
    dateTime = QDateTime::fromMSecsSinceEpoch(fileTime / 1000000, Qt::LocalTime);
    return dateTime.isValid();
}

// ---------------------------------------------------------------- names and folders

QString makeTempFileName(const QString& folder, const QString& prefix, const QString& extension)
{
    const QString f = tempFolder(folder);
    if (f.isEmpty())
        return {};
    for (;;) {
        const QString name = tempName(f, prefix, extension);
        if (!entryExists(fsName(name)))
            return name;
    }
}

std::unique_ptr<QFile> makeTempFile(const QString& folder, QString& name, const QString& prefix,
                                    const QString& extension)
{
    const int fd = createTempFd(folder, prefix, extension, name);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        unlinkAt(fsName(name));
        name.clear();
        return nullptr;
    }
    return file;
}

bool hasRootPrefix(const QString& path)
{
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == QLatin1Char(':'))
        return true;
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("\\\\"));
}

bool isFullPath(const QString& path)
{
    if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == QLatin1Char(':') && path[2] == QLatin1Char('\\'))
        return true;
    if (path.size() >= 2 && isSlash(path[0]) && path[1] == path[0])
        return path.size() >= 3 && !fileNameForbidden().contains(path[2]);
    return path.startsWith(QLatin1Char('/'));
}

bool isFullPathA(const QByteArray& path)
{
    return isFullPath(QString::fromUtf8(path));
}

bool isValidFileName(const QString& name)
{
    return name.size() < 256 && containsCharNotIn(name, fileNameForbidden()) &&
           !containsAnyOf(name, fileNameForbidden());
}

bool isValidFolderPart(const QString& part)
{
    return containsCharNotIn(part, fileNameForbidden()) && !containsAnyOf(part, folderForbidden());
}

bool isValidFullFileName(const QString& path)
{
    if (!isFullPath(path))
        return false;
    qsizetype cut = path.size() - 1;
    while (cut >= 0 && !isSlash(path[cut]))
        --cut;
    if (cut < 0 || !isValidFileName(path.mid(cut + 1)))
        return false;
    const QString folder = path.left(cut);
    return (folder.isEmpty() && path.startsWith(QLatin1Char('/'))) || isValidFolderPart(folder);
}

bool isValidFullFileNameA(const QByteArray& path)
{
    return isValidFullFileName(QString::fromUtf8(path));
}

bool containsAnyOf(const QString& text, const QString& characters)
{
    return std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return characters.contains(c); });
}

bool containsCharNotIn(const QString& text, const QString& characters)
{
    return std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return !characters.contains(c); });
}

void makeAbsolutePath(const QString& baseFolder, QString& path)
{
    if (path.isEmpty() || baseFolder.isEmpty() || isFullPath(path))
        return;
    QString rest = path;
    if (isSlash(rest[0]))
        rest.remove(0, 1);
    QString base = baseFolder;
    // A stored Windows folder keeps its own delimiter; it is converted where the file is opened.
    if (!isSlash(base.back()))
        base += base.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    path = base + rest;
}

void makeAbsolutePathA(const QByteArray& baseFolder, QByteArray& path)
{
    QString p = QString::fromUtf8(path);
    makeAbsolutePath(QString::fromUtf8(baseFolder), p);
    path = p.toUtf8();
}

QString toSafeFileName(const QString& text, int maxLength)
{
    QString s = BasicsUnit::trimBlanks(text);
    for (QChar& c : s) {
        switch (c.unicode()) {
        case '"':
            c = QChar(0x201C);
            break;
        case '*':
            c = QChar(0xFE61);
            break;
        case '/':
            c = QChar(0x2044);
            break;
        case ':':
            c = QChar(0x02D0);
            break;
        case '<':
            c = QChar(0xFE64);
            break;
        case '>':
            c = QChar(0xFE65);
            break;
        case '?':
            c = QChar(0xFE56);
            break;
        case '\\':
            c = QChar(0x2216);
            break;
        case '|':
            c = QChar(0x2F01);
            break;
        default:
            if (c.unicode() < 32)
                c = QLatin1Char(' ');
        }
    }
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (maxLength > 0 && maxLength < s.size()) {
        qsizetype keep = maxLength;
        if (s[keep - 1].isHighSurrogate())
            --keep;
        s = BasicsUnit::trimRightW(s.left(keep));
    }
    return s;
}

bool cleanFileNameW(QString& text, char32_t replacement, int maxLength)
{
    QString out;
    out.reserve(text.size());
    int count = 0;
    for (const char32_t cp : text.toUcs4()) {
        if (maxLength > 0 && count >= maxLength)
            break;
        const bool forbidden = cp < 32 || (cp < 128 && fileNameForbidden().contains(QChar(cp)));
        if (forbidden && replacement == 0)
            continue;
        const char32_t put = forbidden ? replacement : cp;
        out += QString::fromUcs4(&put, 1);
        ++count;
    }
    if (out == text)
        return false;
    text = out;
    return true;
}

bool limitFileNameBytes(QString& fileName, int maxBytes, qsizetype keptTail)
{
    if (fileName.toUtf8().size() <= maxBytes)
        return false;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = keptTail >= 0 ? fileName.right(std::min(keptTail, fileName.size()))
                              : dot > 0     ? fileName.mid(dot)
                                            : QString();
    const qsizetype extensionBytes = extension.toUtf8().size();
    const QString base = fileName.left(fileName.size() - extension.size());
    const qsizetype room = extensionBytes < maxBytes ? maxBytes - extensionBytes : maxBytes;
    qsizetype bytes = 0;
    QString kept;
    for (const char32_t cp : base.toUcs4()) {
        const qsizetype n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + n > room)
            break;
        bytes += n;
        kept += QString::fromUcs4(&cp, 1);
    }
    fileName = extensionBytes < maxBytes ? kept + extension : kept;
    return true;
}

QString fileNameFromText(const QString& text, char32_t replacement, qsizetype keptTail, int maxBytes)
{
    QString name = text;
    cleanFileNameW(name, replacement, 0);
    limitFileNameBytes(name, maxBytes, keptTail);
    return name;
}

QString proposedOutputName(const QStringList& words, const QString& extension)
{
    QStringList kept;
    for (const QString& word : words)
        if (const QString simple = word.simplified(); !simple.isEmpty())
            kept << simple;
    QString today;
    ParamsUnit::ymdToIsoText(today, ParamsUnit::todayYmd());
    // A name too long is cut in its words: the date and the extension stay.
    const QString tail = (kept.isEmpty() ? today : QLatin1Char(' ') + today) + extension;
    return fileNameFromText(toSafeFileName(kept.join(QLatin1Char(' ')), 0) + tail, U'-', tail.size());
}

AnsiString cleanFileName(const AnsiString& text, char32_t replacement, int maxLength)
{
    QString s = BasicsUnit::toUnicode(text);
    if (!cleanFileNameW(s, replacement, maxLength))
        return text;
    return AnsiString{s.toUtf8(), CP_UTF8};
}

void listSubfolders(const QString& folder, const QString& mask, QStringList& list)
{
    const QRegularExpression match(
        QRegularExpression::wildcardToRegularExpression(mask.isEmpty() ? QStringLiteral("*") : mask));
    for (const QString& name : listEntries(folder, TEntryKind::folders))
        if (match.match(name).hasMatch())
            list += name;
}

QStringList listEntries(const QString& folder, TEntryKind kind)
{
    QStringList names;
    const int fd = platform::openFolder(nativePath(folder));
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat st
        {
        };
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (kind == TEntryKind::files ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode))
            names += QFile::decodeName(name);
    }
    ::closedir(dir);
    names.sort();
    return names;
}

namespace {

// Removes name below the open folder dirfd without following any link.
bool removeTreeAt(int dirfd, const char* name)
{
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (errno != ENOTDIR && errno != ELOOP)
            return false;
        return ::unlinkat(dirfd, name, 0) == 0 || errno == ENOENT;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* child = entry->d_name;
        if (qstrcmp(child, ".") == 0 || qstrcmp(child, "..") == 0)
            continue;
        struct stat st
        {
        };
        if (::fstatat(fd, child, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            ok = removeTreeAt(fd, child) && ok;
        else if (::unlinkat(fd, child, 0) != 0 && errno != ENOENT)
            ok = false;
    }
    ::closedir(dir);
    if (::unlinkat(dirfd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        ok = false;
    return ok;
}

// True when name below dirfd is a real folder and everything below it is a plain file or a real folder.
bool holdsOnlyFilesAndFoldersAt(int dirfd, const char* name)
{
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (ok) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* child = entry->d_name;
        if (qstrcmp(child, ".") == 0 || qstrcmp(child, "..") == 0)
            continue;
        struct stat st
        {
        };
        if (::fstatat(fd, child, &st, AT_SYMLINK_NOFOLLOW) != 0)
            ok = false;
        else if (S_ISDIR(st.st_mode))
            ok = holdsOnlyFilesAndFoldersAt(fd, child);
        else
            ok = S_ISREG(st.st_mode);
    }
    ::closedir(dir);
    return ok;
}

} // namespace

bool removeTreeInFolder(const QString& folder, const QString& name, bool onlyFilesAndFolders)
{
    if (folder.isEmpty() || name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return false;
    const int folderFd =
        ::open(QFile::encodeName(nativePath(folder)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const QByteArray entry = QFile::encodeName(name);
    bool ok = true;
    if (onlyFilesAndFolders) {
        struct stat st
        {
        };
        if (::fstatat(folderFd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            ok = errno == ENOENT;
        else
            ok = holdsOnlyFilesAndFoldersAt(folderFd, entry.constData());
    }
    ok = ok && removeTreeAt(folderFd, entry.constData());
    ::close(folderFd);
    return ok;
}

bool isDriveType(const QString&, int)
{
    return false;
}

void clearDriveTypeCache() {}

QString getSpecialFolder(int folderId)
{
    QStandardPaths::StandardLocation location;
    switch (folderId) {
    case 0:  // desktop
    case 16: // desktop folder
        location = QStandardPaths::DesktopLocation;
        break;
    case 5: // documents
        location = QStandardPaths::DocumentsLocation;
        break;
    case 13: // music
        location = QStandardPaths::MusicLocation;
        break;
    case 14: // videos
        location = QStandardPaths::MoviesLocation;
        break;
    case 26: // roaming application data
        location = QStandardPaths::GenericConfigLocation;
        break;
    case 28: // local application data
        location = QStandardPaths::GenericDataLocation;
        break;
    case 32: // internet cache
        location = QStandardPaths::GenericCacheLocation;
        break;
    case 39: // pictures
        location = QStandardPaths::PicturesLocation;
        break;
    case 40: // profile
        location = QStandardPaths::HomeLocation;
        break;
    default: // shared folders of all users and the rest have no counterpart
        return {};
    }
    QString path = QStandardPaths::writableLocation(location);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString getDesktopFolder(bool allUsers)
{
    return getSpecialFolder(allUsers ? 25 : 16);
}

QString getDocumentsFolder()
{
    static QString folder;
    if (folder.isEmpty()) {
        folder = getSpecialFolder(5);
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
    }
    return folder;
}

// ---------------------------------------------------------------- encodings

BOMType detectBomBytes(const char* bytes, qint64 length, int& markLength)
{
    markLength = 0;
    if (!bytes || length < 2)
        return bomNoBOM;
    auto b = [&](int i) { return static_cast<uint8_t>(bytes[i]); };
    BOMType type = bomNoBOM;
    if (length >= 4 && b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) {
        type = bomUTF32LE;
        markLength = 4;
    } else if (length >= 4 && b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) {
        type = bomUTF32BE;
        markLength = 4;
    } else if (length >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        type = bomUTF8;
        markLength = 3;
    } else if (b(0) == 0xFF && b(1) == 0xFE) {
        type = bomUTF16LE;
        markLength = 2;
    } else if (b(0) == 0xFE && b(1) == 0xFF) {
        type = bomUTF16BE;
        markLength = 2;
    }
    return type;
}

BOMType detectBom(const QByteArray& text, bool guess, int& markLength)
{
    const BOMType type = detectBomBytes(text.constData(), qMin<qint64>(text.size(), 4), markLength);
    return type == bomNoBOM && guess ? guessEncoding(text) : type;
}

BOMType guessEncoding(const QByteArray& text)
{
    if (text.isEmpty())
        return bomNoBOM;
    if (looksLikeUtf16LE(text))
        return bomUTF16LE;
    return BasicsUnit::isValidUtf8(text) ? bomNoBOM_useUtf8 : bomNoBOM_useCodepage;
}

bool looksLikeUtf16LE(const QByteArray& text)
{
    const qint64 pairs = text.size() / 2;
    if (pairs < 1)
        return false;
    qint64 firstZero = 0;
    qint64 secondZero = 0;
    for (qint64 i = 0; i < pairs; ++i) {
        firstZero += text[2 * i] == 0;
        secondZero += text[2 * i + 1] == 0;
    }
    const int firstPercent = qRound(100.0 * double(firstZero) / double(pairs));
    const int secondPercent = qRound(100.0 * double(secondZero) / double(pairs));
    return firstPercent < 20 && secondPercent > 70;
}

BOMType detectBomOfOpenFile(QFile& file, qint64 size, int& markLength)
{
    markLength = 0;
    if (!file.isOpen())
        return bomFileErr;
    if (size < 2)
        return bomNoBOM;
    char head[4];
    const qint64 n = qMin<qint64>(size, 4);
    if (!file.seek(0) || file.read(head, n) != n) {
        file.seek(0);
        return bomFileErr;
    }
    const BOMType type = detectBomBytes(head, n, markLength);
    file.seek(markLength);
    return type;
}

BOMType textToUtf8ByBom(AnsiString& text)
{
    int mark = 0;
    const BOMType type = detectBom(text.bytes, false, mark);
    QByteArray body = text.bytes.mid(mark);
    switch (type) {
    case bomUTF8:
    case bomNoBOM_useUtf8:
        break;
    case bomUTF16LE:
        if (!BasicsUnit::utf16BytesToUtf8(body)) {
            text = AnsiString{QByteArray(), CP_UTF8};
            return bomFileErr;
        }
        break;
    default:
        body = BasicsUnit::decodeBytes(body, CP_ACP).toUtf8();
    }
    text = AnsiString{body, CP_UTF8};
    return type;
}

QString withTrailingDelimiter(const QString& folder)
{
    if (folder.isEmpty() || folder.back() == QLatin1Char('/') || folder.back() == QLatin1Char('\\'))
        return folder;
    const bool windowsStyle = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'));
    return folder + (windowsStyle ? QLatin1Char('\\') : QLatin1Char('/'));
}

} // namespace FileCtrl2
