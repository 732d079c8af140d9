#include "store/ItemLockUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/SLUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/ExclusiveFile.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"
#include "store/AccessProtectUnit.h"
#include "store/AccessRefusal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ItemLockUnit {

namespace {
QByteArray makeInstanceTag()
{
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime c = t.time();
    const qint64 units =
        (qint64(d.day()) * 86400 + c.hour() * 3600 + c.minute() * 60 + c.second()) * 500 + c.msec() / 2;
    return QByteArray::number(units, 16).toUpper();
}

QByteArray encodedName(const QString& name, int minLength, int maxLength)
{
    if (name.size() < minLength || name.size() > maxLength)
        return QByteArrayLiteral("NoName");
    QByteArray out;
    WideSLUnit::encodeAmpRefs(out, name);
    return out;
}

QByteArray makeIdentity(bool withTag)
{
    const QString user = platform::userName();
    const QString computer = platform::computerName();
    QByteArray id = encodedName(user, 1, 255);
    if (user.compare(computer, Qt::CaseInsensitive) != 0)
        id += '@' + encodedName(computer, 2, 256);
    if (withTag)
        id += "@@" + instanceTag();
    return id;
}

QByteArray& identityStore()
{
    static QByteArray identity = makeIdentity(false);
    return identity;
}
} // namespace

const QByteArray& instanceTag()
{
    static const QByteArray tag = makeInstanceTag();
    return tag;
}

const QByteArray& userIdentity()
{
    return identityStore();
}
void getUserIdentity(QByteArray& identity)
{
    identity = identityStore();
}
void setInstanceIdentity(bool withInstanceTag)
{
    identityStore() = makeIdentity(withInstanceTag);
}
void setUserIdentity(const QByteArray& identity)
{
    identityStore() = identity;
}

QByteArray displayIdentity(const QByteArray& holder)
{
    const qsizetype at = holder.indexOf("@@");
    return at < 0 ? holder : holder.left(at);
}

bool isOwnOtherRun(const QByteArray& holder)
{
    return holder != "*" && !holder.isEmpty() &&
           displayIdentity(holder).compare(displayIdentity(userIdentity()), Qt::CaseInsensitive) == 0;
}

QString workstationOf(const QByteArray& holder)
{
    const QByteArray shown = displayIdentity(holder);
    const qsizetype at = shown.lastIndexOf('@');
    const QByteArray computer = at < 0 ? shown : shown.mid(at + 1);
    QString name;
    if (!WideSLUnit::decodeCharRefs(computer, name))
        name = QString::fromUtf8(computer);
    return name;
}

} // namespace ItemLockUnit

namespace {
const QByteArray AllItem = QByteArrayLiteral("all");

struct LockLine
{
    QByteArray name;
    QByteArray value;
};

QList<LockLine> parseLockLines(const QByteArray& bytes)
{
    QList<LockLine> out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype j = i;
        while (j < bytes.size() && bytes[j] != '\r' && bytes[j] != '\n')
            ++j;
        const QByteArray line = bytes.mid(i, j - i);
        if (!line.isEmpty()) {
            const qsizetype eq = line.indexOf('=');
            out.append(eq < 0 ? LockLine{line, {}} : LockLine{line.left(eq), line.mid(eq + 1)});
        }
        i = j < bytes.size() && bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n' ? j + 2 : j + 1;
    }
    return out;
}

bool sameItem(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool listHas(const QList<QByteArray>& list, const QByteArray& item)
{
    for (const QByteArray& x : list)
        if (sameItem(x, item))
            return true;
    return false;
}

QByteArray joinLockLines(const QList<LockLine>& lines)
{
    QByteArray out;
    for (const LockLine& l : lines)
        out += l.name + '=' + l.value + "\r\n";
    return out;
}

bool holdsLocks(const QByteArray& value)
{
    return !value.isEmpty() && value != "attend";
}

// The line name a run locks under: the user's identity with the run's tag; a later attempt, after the name was
// found taken, a tag nobody can foresee.
QByteArray runIdentity(const QByteArray& identity, int attempt)
{
    const qsizetype at = identity.indexOf("@@");
    if (attempt == 0)
        return at < 0 ? identity + "@@" + ItemLockUnit::instanceTag() : identity;
    const QByteArray tag = QByteArray::number(QRandomGenerator::system()->generate(), 16).toUpper();
    return (at < 0 ? identity : identity.left(at)) + "@@" + tag;
}

const QLatin1String MarkExtension(".wpr");
constexpr qsizetype MarkDigestLength = 16;

QString markBase(const QString& path)
{
    return path.endsWith(QLatin1String(".wpi")) ? path.chopped(4) : path;
}

enum class MarkState
{
    Live,
    Ended,
    Doubtful
};

// Only a plain file of this user, that nobody else could have opened, tells by its lock whether its run lives.
std::optional<TItemsLock::MarkDoubt> doubtOf(const struct stat& st)
{
    using Doubt = TItemsLock::MarkDoubt;
    if (S_ISLNK(st.st_mode))
        return Doubt::Link;
    if (!S_ISREG(st.st_mode))
        return Doubt::NotPlainFile;
    if (st.st_uid != ::geteuid())
        return Doubt::OtherOwner;
    if ((st.st_mode & 07777) != 0600)
        return Doubt::Permissions;
    return std::nullopt;
}

// The mark names its run inside: a file under the name that holds another name (a mark another run left, renamed
// in from elsewhere) tells nothing of this run, whatever lock it carries.
bool namesRun(int fd, const QByteArray& lineName)
{
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    return n > 0 && n < static_cast<ssize_t>(sizeof buffer) && sameItem(QByteArray(buffer, n), lineName);
}

MarkState judgeMark(const QString& mark, const QByteArray& lineName, TItemsLock::MarkDoubt& doubt)
{
    using Doubt = TItemsLock::MarkDoubt;
    const platform::Descriptor fd(platform::openAt(mark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    {
    };
    if (fd.get() < 0) {
        // Told as what stands under the name; the open alone decided.
        const int error = errno;
        const platform::AtName at = platform::atName(mark);
        if (::fstatat(at.dir, at.c(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            doubt = error == ENOENT ? Doubt::Missing : Doubt::Unreadable;
        else
            doubt = doubtOf(st).value_or(Doubt::Unreadable);
        return MarkState::Doubtful;
    }
    const std::optional<Doubt> found = ::fstat(fd.get(), &st) == 0 ? doubtOf(st) : Doubt::Unreadable;
    if (found) {
        doubt = *found;
        return MarkState::Doubtful;
    }
    if (!namesRun(fd.get(), lineName)) {
        doubt = Doubt::OtherRun;
        return MarkState::Doubtful;
    }
    // Only the run itself could have written its name into a file of this user that nobody else may open: the
    // lock on it is that run's own.
    return platform::lockedElsewhere(fd.get()) ? MarkState::Live : MarkState::Ended;
}

void removeBeneath(const QString& path)
{
    const platform::AtName at = platform::atName(path);
    ::unlinkat(at.dir, at.c(), 0);
}
} // namespace

TItemsLock::TItemsLock(const QString& path, TAccessProtection* protection)
    : m_identity(ItemLockUnit::userIdentity()), m_path(path)
{
    if (protection)
        AccessProtectUnit::acquire(protection->path(), m_protection);
    markRunAndReleaseEnded();
}

QString TItemsLock::runMarkPath(const QString& path, const QByteArray& identity)
{
    // Named by a digest: an identity may hold characters no file name can, and lines compare without case.
    const QByteArray digest =
        QCryptographicHash::hash(identity.toLower(), QCryptographicHash::Sha1).toHex().left(MarkDigestLength);
    return markBase(path) + QLatin1Char('.') + QString::fromLatin1(digest) + MarkExtension;
}

void TItemsLock::markRunAndReleaseEnded()
{
    int32_t ticket = 0;
    const bool held = TAccessProtection::Start(m_protection, false, ticket);
    QByteArray bytes;
    const bool read = held && readFile(bytes);
    QList<LockLine> lines = parseLockLines(bytes);
    const QByteArray user = ItemLockUnit::displayIdentity(ItemLockUnit::userIdentity());
    bool released = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!sameItem(ItemLockUnit::displayIdentity(lines[i].name), user))
            continue;
        // A line without a run's tag is written by earlier versions, which lock under the workstation's name
        // alone and release it at their next start: no run of this version has it, and none ever had a mark.
        if (lines[i].name.contains("@@")) {
            const QString mark = runMarkPath(m_path, lines[i].name);
            MarkDoubt doubt = MarkDoubt::Missing;
            const MarkState state = judgeMark(mark, lines[i].name, doubt);
            if (state == MarkState::Doubtful)
                m_keptRuns.append({lines[i].name, mark, doubt});
            if (state != MarkState::Ended)
                continue;
        }
        m_hadItems = m_hadItems || holdsLocks(lines[i].value);
        lines.removeAt(i--);
        released = true;
    }
    QList<QByteArray> names;
    for (const LockLine& l : lines)
        names.append(l.name);
    // A line that could not be released keeps its mark, by which the next start finds it ended again.
    const bool written = !released || (!(m_protection && m_protection->refusesPlace()) &&
                                       FileCtrl2::writeFileAtomic(m_path, joinLockLines(lines)) == rOk);
    if (read && written)
        tidyEndedMarks(names);
    markRun(names);
    if (held && m_protection)
        m_protection->Stop(ticket);
}

bool TItemsLock::markRun(const QList<QByteArray>& taken)
{
    const QByteArray identity = m_identity;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray candidate = runIdentity(identity, attempt);
        if (listHas(taken, candidate))
            continue;
        const QString mark = runMarkPath(m_path, candidate);
        platform::Descriptor fd(
            platform::openAt(mark, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (fd.get() < 0 && errno != EEXIST)
            break;
        if (fd.get() < 0) {
            // What another user put under the name is told; the run marks itself under another name.
            FileCtrl2::refuseForeignEntry(mark, QStringLiteral("TItemsLock()"));
            continue;
        }
        // The lock lives as long as the run: the system drops it with the process, however the process ends. The
        // mode is the one the next start trusts, whatever the umask made of it.
        if (::fchmod(fd.get(), 0600) == 0 && platform::tryLockFd(fd.get(), false) &&
            ::pwrite(fd.get(), candidate.constData(), candidate.size(), 0) == candidate.size() &&
            platform::standsAt(fd.get(), mark)) {
            m_identity = candidate;
            m_runMarkPath = mark;
            m_runMark.reset(fd.release());
            return true;
        }
        if (platform::standsAt(fd.get(), mark))
            removeBeneath(mark);
    }
    // Unmarked, the run's lines are taken for a live run's by every later start, and kept.
    m_identity = runIdentity(identity, 0);
    return false;
}

void TItemsLock::tidyEndedMarks(const QList<QByteArray>& lineNames)
{
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    const QString folder = m_path.left(slash + 1);
    const QString prefix = markBase(m_path).mid(slash + 1) + QLatin1Char('.');
    QSet<QString> lined;
    for (const QByteArray& name : lineNames)
        lined.insert(runMarkPath(m_path, name).mid(slash + 1));
    for (const QString& entry : FileCtrl2::listEntries(folder, FileCtrl2::TEntryKind::files)) {
        if (entry.size() != prefix.size() + MarkDigestLength + MarkExtension.size() || !entry.startsWith(prefix) ||
            !entry.endsWith(MarkExtension) || lined.contains(entry))
            continue;
        const QString mark = folder + entry;
        const platform::Descriptor fd(platform::openAt(mark, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st
        {
        };
        // Only a mark of this user that no run holds is an ended run's: the write lock keeps a starting run from
        // taking it meanwhile, and one that took it before finds it gone and makes another.
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            platform::tryLockFd(fd.get(), true) && platform::standsAt(fd.get(), mark))
            removeBeneath(mark);
    }
}

void TItemsLock::removeOwnMark()
{
    // While the line still holds locks (the lock file could not be written), the mark stays for the next start
    // to find the run ended by it; the write lock is had only when no other open holds the mark.
    if (m_runMark.get() >= 0 && m_ownItems.isEmpty() && platform::tryLockFd(m_runMark.get(), true) &&
        platform::standsAt(m_runMark.get(), m_runMarkPath))
        removeBeneath(m_runMarkPath);
    m_runMark.reset(-1);
}

TItemsLock::~TItemsLock()
{
    releaseAll();
    removeOwnMark();
    AccessProtectUnit::release(m_protection);
}

bool TItemsLock::readFile(QByteArray& bytes, bool tell) const
{
    bytes.clear();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1)
            platform::sleepMs(300);
        // The lock file is shared: a link planted in its place, or at its folder, is refused, neither read nor
        // written through. Untold, it is what the caller's refusal names.
        if (m_protection && m_protection->refusesPlace())
            return false;
        if (!tell && FileCtrl2::isLink(m_path)) {
            TStatusMsgList::addEntry(StatusLog(), 4, rInvalidPath, QStringLiteral("TItemsLock.readFile()"),
                                     QStringLiteral("(not a file)"), m_path);
            AccessProtectUnit::noteForeignEntry(m_path);
            return false;
        }
        if (FileCtrl2::refuseLink(m_path, QStringLiteral("TItemsLock.readFile()")))
            return false;
        // Looked at where it is written: by its name alone another folder's state could empty this one's locks.
        FileCtrl2::TFindData info;
        if (!FileCtrl2::getFindData(m_path, info)) {
            if (FileCtrl2::writeFileAtomic(m_path, QByteArray()) == rOk)
                return true;
            continue;
        }
        if (!info.isFolder && FileCtrl2::readFileBytes(m_path, bytes) == rOk)
            return true;
    }
    return false;
}

void TItemsLock::setDBAccess(QByteArray& result, int action, QList<QByteArray>* items)
{
    result.clear();
    if (!items)
        return;
    const QList<QByteArray> own = BasicsUnit::parseCommaTextBytes(m_ownItems);
    if (action == Lock) {
        if (m_storeLockDepth >= 1)
            return;
        items->removeIf([&](const QByteArray& x) { return listHas(own, x); });
        if (items->isEmpty())
            return;
    } else if (action == Unlock) {
        bool any = false;
        for (const QByteArray& x : *items)
            any = any || listHas(own, x);
        if (!any) {
            items->clear();
            return;
        }
    } else {
        items->clear();
        result = QByteArrayLiteral("[invalid action for setDBAccess]");
        return;
    }
    int32_t ticket = 0;
    if (!TAccessProtection::Start(m_protection, false, ticket)) {
        if (action == Lock)
            items->clear();
        result = QByteArrayLiteral("*");
        return;
    }
    auto stop = [&] {
        if (m_protection)
            m_protection->Stop(ticket);
    };
    QByteArray bytes;
    // A refused lock is told by the caller, naming the command; a release no command asked for is told here.
    if (!readFile(bytes, action != Lock)) {
        stop();
        if (action == Lock)
            items->clear();
        result = QByteArrayLiteral("*");
        return;
    }
    QList<LockLine> lines = parseLockLines(bytes);
    qsizetype mineIndex = -1;
    for (qsizetype i = 0; i < lines.size() && mineIndex < 0; ++i)
        if (sameItem(lines[i].name, m_identity))
            mineIndex = i;
    QList<QByteArray> mine =
        mineIndex >= 0 ? BasicsUnit::parseCommaTextBytes(lines[mineIndex].value) : QList<QByteArray>();
    QList<QByteArray> ownAfter = own;
    const QList<QByteArray> before = mine;
    if (action == Lock) {
        for (const LockLine& l : lines) {
            if (sameItem(l.name, m_identity))
                continue;
            const QList<QByteArray> theirs = BasicsUnit::parseCommaTextBytes(l.value);
            bool taken = listHas(theirs, AllItem);
            for (const QByteArray& x : *items)
                taken = taken || listHas(theirs, x);
            if (taken) {
                result = l.name;
                stop();
                return;
            }
        }
        // An item the line holds without this object knowing it stays as it stands, not this object's to release.
        for (const QByteArray& x : *items)
            if (!listHas(mine, x)) {
                mine.append(x);
                ownAfter.append(x);
            }
    } else {
        ownAfter.removeIf([&](const QByteArray& x) { return listHas(*items, x); });
        mine.removeIf([&](const QByteArray& x) { return listHas(*items, x) && listHas(own, x); });
    }
    if (mine != before) {
        const QByteArray mineText = mine.isEmpty() ? QByteArray() : BasicsUnit::toCommaTextBytes(mine);
        if (mineIndex >= 0 && mine.isEmpty())
            lines.removeAt(mineIndex);
        else if (mineIndex >= 0)
            lines[mineIndex].value = mineText;
        else
            lines.append({m_identity, mineText});
        const QByteArray out = joinLockLines(lines);
        // Replaced whole, so that a reader without the lock never sees a half-written file.
        if ((m_protection && m_protection->refusesPlace()) || FileCtrl2::writeFileAtomic(m_path, out) != rOk) {
            stop();
            if (action == Lock)
                items->clear();
            // A folder that cannot take the record locks is told as such, not as a lock another one holds.
            if (!m_protection || !m_protection->placeRefused())
                AccessProtectUnit::noteFolderRefused(QFileInfo(m_path).absolutePath());
            result = QByteArrayLiteral("*");
            return;
        }
    }
    // An item released that the line no longer held is held by nobody: it is no longer this object's either.
    m_ownItems = ownAfter.isEmpty() ? QByteArray() : BasicsUnit::toCommaTextBytes(ownAfter);
    stop();
}

void TItemsLock::getOtherLockHolder(QByteArray& holder) const
{
    holder.clear();
    // A link planted in place of the lock file, or of its folder, would show its target's lines as holders.
    if ((m_protection && m_protection->refusesPlace()) || FileCtrl2::isLink(m_path))
        return;
    TQStringList lines;
    if (SLUnit::loadFileToStringlist(m_path, &lines, true, false, CP_ACP) != rOk)
        return;
    for (const QByteArray& line : lines.lines()) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = BasicsUnit::trimBlanks(line.left(eq));
        if (name == m_identity)
            continue;
        const QByteArray value = BasicsUnit::trimBlanks(line.mid(eq + 1));
        if (!value.isEmpty() && value != "attend") {
            holder = name;
            return;
        }
    }
}

void TItemsLock::lockDatabase(QByteArray& holder)
{
    holder.clear();
    if (m_storeLockDepth >= 1) {
        ++m_storeLockDepth;
        return;
    }
    getOtherLockHolder(holder);
    if (!holder.isEmpty())
        return;
    QList<QByteArray> items{AllItem};
    setDBAccess(holder, Lock, &items);
    if (holder.isEmpty())
        m_storeLockDepth = 1;
}

void TItemsLock::unlockDatabase()
{
    if (m_storeLockDepth >= 2) {
        --m_storeLockDepth;
        return;
    }
    m_storeLockDepth = 0;
    QList<QByteArray> items{AllItem};
    QByteArray result;
    setDBAccess(result, Unlock, &items);
    if (!result.isEmpty())
        m_storeLockDepth = 1;
}

bool TItemsLock::releaseAll()
{
    if (m_ownItems.isEmpty())
        return true;
    QList<QByteArray> items = BasicsUnit::parseCommaTextBytes(m_ownItems);
    QByteArray result;
    setDBAccess(result, Unlock, &items);
    return result != "*";
}
