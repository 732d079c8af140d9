#include "platform/PinnedFolder.h"

#include "platform/Descriptor.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <linux/openat2.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {
struct Registry
{
    std::mutex mutex;
    QHash<QString, std::weak_ptr<PinnedFolder>> pins;
};

// Made once and never destroyed: a pin can be let go by an object destroyed at the program's exit (a store left
// to its end, in any order of the static objects' ends), and must find the registry standing then.
Registry& registry()
{
    static Registry* const r = new Registry;
    return *r;
}

// The folder as the registry knows it: native separators, no "." or "..", no trailing separator.
QString folderKey(const QString& folder)
{
    QString f = QDir::cleanPath(toNativePath(folder));
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

QString parentKey(const QString& key)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : key.left(slash);
}

std::shared_ptr<PinnedFolder> findPin(const QString& key)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.pins.constFind(key);
    return it == r.pins.cend() ? nullptr : it->lock();
}

// The pin of the folder itself, or of the nearest pinned folder above it; levels gets the folders between them,
// top first.
std::shared_ptr<PinnedFolder> findPinHolding(const QString& key, QStringList& levels)
{
    levels.clear();
    if (auto pin = findPin(key))
        return pin;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        if (r.pins.isEmpty())
            return nullptr;
    }
    for (QString above = parentKey(key), below = key; !above.isEmpty(); below = above, above = parentKey(above)) {
        levels.prepend(below.mid(below.lastIndexOf(QLatin1Char('/')) + 1));
        if (auto pin = findPin(above))
            return pin;
        if (above == QLatin1String("/"))
            break;
    }
    levels.clear();
    return nullptr;
}

// A folder that is gone: every name looked up in it is missing, and nothing can be made in it. A level below a
// pin that is not there is answered through it, so that a caller sees "no such file" (and may make the level)
// without the rest of the path ever being named through a folder that is not kept.
int goneFolder()
{
    static const int fd = [] {
        QByteArray name = QFile::encodeName(QDir::tempPath()) + "/morvek-gone-XXXXXX";
        if (!::mkdtemp(name.data()))
            return -1;
        const int made = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::rmdir(name.constData());
        return made;
    }();
    return fd;
}

// The levels below pin that lead to leaf's folder, opened beneath it; leaf itself is named relative to that
// folder. A level that cannot be opened so (missing, a link, not a folder) is never passed by name.
AtName descend(std::shared_ptr<PinnedFolder> pin, const QStringList& levels, const QString& leaf)
{
    AtName at;
    at.dir = pin->fd();
    at.hold = pin;
    at.name = QFile::encodeName(leaf);
    if (levels.isEmpty())
        return at;
    const int fd = openBeneath(pin->fd(), QFile::encodeName(levels.join(QLatin1Char('/'))),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        at.hold = std::make_shared<Descriptor>(fd);
        at.dir = fd;
    } else {
        // Missing: every use answers "no such file". Anything else (a link, a file): every use fails.
        at.error = errno;
        at.dir = errno == ENOENT ? goneFolder() : -1;
    }
    return at;
}

// A name that climbs with ".." (or names "." on its way) from a level at or below a kept folder: cleaned, it could
// name anything, inside the folder or out of it, and is never looked up. Another user writes the names the program
// reads there.
bool climbsFromPin(const QString& native)
{
    if (!native.contains(QLatin1String("/.")) && !native.startsWith(QLatin1Char('.')))
        return false;
    const QStringList parts = native.split(QLatin1Char('/'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts.at(i) != QLatin1String(".") && parts.at(i) != QLatin1String(".."))
            continue;
        QStringList levels;
        const QString above = parts.mid(0, i).join(QLatin1Char('/'));
        if (!above.isEmpty() && findPinHolding(folderKey(above), levels))
            return true;
    }
    return false;
}

// -1, with errno ELOOP where a link stands at name (a folder open that does not follow it says ENOTDIR), as
// openat2 answers.
int linkAsLoop(int dir, const char* name)
{
    const int error = errno;
    struct stat st
    {
    };
    errno = error == ENOTDIR && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP
                                                                                                          : error;
    return -1;
}

// One level after another, each opened relative to the last and never through a link, for systems without
// openat2.
int walkBeneath(int dir, const QByteArray& path, int flags, unsigned mode)
{
    const QList<QByteArray> levels = path.split('/');
    Descriptor last;
    int at = dir;
    for (qsizetype i = 0; i + 1 < levels.size(); ++i) {
        const QByteArray& level = levels.at(i);
        if (level.isEmpty() || level == ".")
            continue;
        if (level == "..") {
            errno = EXDEV;
            return -1;
        }
        const int fd = ::openat(at, level.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return linkAsLoop(at, level);
        last.reset(fd);
        at = fd;
    }
    const QByteArray& leaf = levels.last();
    if (leaf == "..") {
        errno = EXDEV;
        return -1;
    }
    const char* name = leaf.isEmpty() ? "." : leaf.constData();
    const int fd = ::openat(at, name, flags | O_NOFOLLOW, mode);
    return fd >= 0 ? fd : linkAsLoop(at, name);
}
} // namespace

namespace {
std::atomic<bool> g_levelWalk = false;
}

void useLevelWalk(bool on)
{
    g_levelWalk = on;
}

int openBeneath(int dir, const QByteArray& path, int flags, unsigned mode)
{
    if (path.startsWith('/')) {
        errno = EXDEV;
        return -1;
    }
#ifdef SYS_openat2
    static std::atomic<bool> missing = false;
    if (!missing.load(std::memory_order_relaxed) && !g_levelWalk.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<quint64>(flags | O_CLOEXEC);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd = ::syscall(SYS_openat2, dir, path.constData(), &how, sizeof how);
            if (fd >= 0)
                return static_cast<int>(fd);
            // EAGAIN: a rename raced the lookup, which is then refused rather than guessed; asked again.
            if (errno != EAGAIN)
                break;
        }
        if (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EAGAIN)
            return -1;
        if (errno == ENOSYS || errno == E2BIG)
            missing = true;
    }
#endif
    return walkBeneath(dir, path, flags | O_CLOEXEC, mode);
}

PinnedFolder::PinnedFolder(int fd, const QString& folder, quint64 device, quint64 inode)
    : m_fd(fd), m_folder(folder), m_device(device), m_inode(inode)
{
}

PinnedFolder::~PinnedFolder()
{
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        const auto it = r.pins.find(m_folder);
        if (it != r.pins.end() && it->expired())
            r.pins.erase(it);
    }
    ::close(m_fd);
}

std::shared_ptr<PinnedFolder> PinnedFolder::pin(const QString& folder, Place place)
{
    const QString key = folderKey(folder);
    if (key.isEmpty() || !key.startsWith(QLatin1Char('/')) || climbsFromPin(toNativePath(folder)))
        return nullptr;
    if (auto existing = findPin(key))
        return existing;
    // A folder below a pinned one is opened beneath that pin, so that it is the one the program works in. One of
    // the program's own refuses a link in its place like any file there; the folder the user chose follows one,
    // and is opened by the name the user gave when the way to it is not a plain one.
    const AtName at = atName(key);
    int fd = -1;
    if (!at.pinned())
        fd = ::openat(at.dir, at.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else if (place == Place::Own)
        fd = openBeneath(at.dir, at.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else if (at.dir >= 0 && at.error == 0)
        fd = ::openat(at.dir, at.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && at.pinned() && place == Place::Chosen)
        fd = ::open(QFile::encodeName(key).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (auto existing = r.pins.value(key).lock()) {
        ::close(fd);
        return existing;
    }
    std::shared_ptr<PinnedFolder> made(new PinnedFolder(fd, key, st.st_dev, st.st_ino));
    r.pins.insert(key, made);
    return made;
}

AtName atName(const QString& path)
{
    const QString native = toNativePath(path);
    if (climbsFromPin(native)) {
        // Every use fails, as at a level that is no folder.
        AtName refused;
        refused.dir = -1;
        refused.error = EXDEV;
        refused.name = QFile::encodeName(native.mid(native.lastIndexOf(QLatin1Char('/')) + 1));
        refused.hold = std::make_shared<int>(0);
        return refused;
    }
    const qsizetype slash = native.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && slash + 1 < native.size()) {
        const QString leaf = native.mid(slash + 1);
        if (leaf != QLatin1String(".") && leaf != QLatin1String("..")) {
            QStringList levels;
            if (auto pin = findPinHolding(folderKey(slash == 0 ? QStringLiteral("/") : native.left(slash)), levels))
                return descend(std::move(pin), levels, leaf);
        }
    }
    AtName at;
    at.name = QFile::encodeName(native);
    return at;
}

int openAt(const AtName& at, int flags, unsigned mode)
{
    if (flags & (O_DIRECTORY | O_PATH))
        return ::openat(at.dir, at.c(), flags | at.noFollow(), mode);
    const int fd = ::openat(at.dir, at.c(), flags | at.noFollow() | O_NONBLOCK, mode);
    if (fd < 0) {
        // Without waiting, a pipe nobody reads refuses a writer, and a socket refuses every open.
        if (errno == ENXIO)
            errno = ELOOP;
        return -1;
    }
    struct stat st
    {
    };
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const int flagsNow = plain ? ::fcntl(fd, F_GETFL) : -1;
    if (!plain || flagsNow < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flagsNow & ~O_NONBLOCK) != 0)) {
        const int error = plain ? errno : ELOOP;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int openAt(const QString& path, int flags, unsigned mode)
{
    return openAt(atName(path), flags, mode);
}

int openFolder(const QString& folder)
{
    // A fresh open of the pinned folder, not a duplicate: two readers of its entries must not share a position.
    if (climbsFromPin(toNativePath(folder))) {
        errno = EXDEV;
        return -1;
    }
    const QString key = folderKey(folder);
    QStringList levels;
    if (auto pin = findPinHolding(key, levels)) {
        const AtName at = descend(std::move(pin), levels, QStringLiteral("."));
        return ::openat(at.dir, at.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return ::open(QFile::encodeName(key).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool makeFolders(const QString& folder)
{
    if (climbsFromPin(toNativePath(folder))) {
        errno = EXDEV;
        return false;
    }
    const QString key = folderKey(folder);
    QString above = key;
    QStringList levels;
    std::shared_ptr<PinnedFolder> pin;
    while (!above.isEmpty() && !(pin = findPin(above))) {
        if (above == QLatin1String("/"))
            break;
        levels.prepend(above.mid(above.lastIndexOf(QLatin1Char('/')) + 1));
        above = parentKey(above);
    }
    if (!pin)
        return QDir().mkpath(key);
    // mkdir never follows a link at the name it makes; each level is then entered beneath the last.
    std::shared_ptr<const void> hold = pin;
    int dir = pin->fd();
    for (const QString& level : std::as_const(levels)) {
        const QByteArray name = QFile::encodeName(level);
        if (::mkdirat(dir, name.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        const int fd = openBeneath(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        hold = std::make_shared<Descriptor>(fd);
        dir = fd;
    }
    return true;
}

} // namespace platform
