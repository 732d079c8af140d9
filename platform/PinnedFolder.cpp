#include "platform/PinnedFolder.h"

#include "platform/Descriptor.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
struct Registry
{
    std::mutex mutex;
    QHash<QString, std::weak_ptr<PinnedFolder>> pins;
    int subtrees = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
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

// The pin of the folder itself, or of a subtree holding it; levels gets the folders between them, top first.
std::shared_ptr<PinnedFolder> findPinHolding(const QString& key, QStringList& levels)
{
    levels.clear();
    if (auto pin = findPin(key))
        return pin;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        if (r.subtrees == 0)
            return nullptr;
    }
    for (QString above = parentKey(key), below = key; !above.isEmpty(); below = above, above = parentKey(above)) {
        levels.prepend(below.mid(below.lastIndexOf(QLatin1Char('/')) + 1));
        auto pin = findPin(above);
        if (pin && pin->subtree())
            return pin;
        if (above == QLatin1String("/"))
            break;
    }
    levels.clear();
    return nullptr;
}

// The folder below pin that levels lead to, each level opened without following a link. A level that cannot be
// opened so leaves the rest to be named relative to the last one reached: never through a name above the pin.
AtName descend(std::shared_ptr<PinnedFolder> pin, const QStringList& levels, const QString& leaf)
{
    AtName at;
    at.dir = pin->fd();
    at.hold = pin;
    QStringList rest = levels;
    while (!rest.isEmpty()) {
        const int fd = ::openat(at.dir, QFile::encodeName(rest.first()).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            break;
        at.hold = std::make_shared<Descriptor>(fd);
        at.dir = fd;
        rest.removeFirst();
    }
    rest.append(leaf);
    at.name = QFile::encodeName(rest.join(QLatin1Char('/')));
    return at;
}
} // namespace

PinnedFolder::PinnedFolder(int fd, const QString& folder, quint64 device, quint64 inode, bool subtree)
    : m_fd(fd), m_folder(folder), m_device(device), m_inode(inode), m_subtree(subtree)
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
        if (m_subtree)
            --r.subtrees;
    }
    ::close(m_fd);
}

std::shared_ptr<PinnedFolder> PinnedFolder::pin(const QString& folder, bool subtree)
{
    const QString key = folderKey(folder);
    if (key.isEmpty() || !key.startsWith(QLatin1Char('/')))
        return nullptr;
    if (auto existing = findPin(key))
        return existing;
    // A folder below a pinned one is opened through that pin, so that it is the one the program works in; a link
    // in its own place is followed, as the user chose it.
    const AtName at = atName(key);
    const int fd = ::openat(at.dir, at.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    std::shared_ptr<PinnedFolder> made(new PinnedFolder(fd, key, st.st_dev, st.st_ino, subtree));
    r.pins.insert(key, made);
    if (subtree)
        ++r.subtrees;
    return made;
}

AtName atName(const QString& path)
{
    const QString native = toNativePath(path);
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

int openAt(const QString& path, int flags, unsigned mode)
{
    const AtName at = atName(path);
    return ::openat(at.dir, at.c(), flags | at.noFollow(), mode);
}

int openFolder(const QString& folder)
{
    // A fresh open of the pinned folder, not a duplicate: two readers of its entries must not share a position.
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
    // mkdir never follows a link at the name it makes; each level is then entered without following one.
    std::shared_ptr<const void> hold = pin;
    int dir = pin->fd();
    for (const QString& level : std::as_const(levels)) {
        const QByteArray name = QFile::encodeName(level);
        if (::mkdirat(dir, name.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        const int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        hold = std::make_shared<Descriptor>(fd);
        dir = fd;
    }
    return true;
}

} // namespace platform
