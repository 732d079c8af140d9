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

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <fcntl.h>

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
} // namespace

TItemsLock::TItemsLock(const QString& path, TAccessProtection* protection)
    : m_identity(ItemLockUnit::userIdentity()), m_path(path)
{
    if (protection)
        AccessProtectUnit::acquire(protection->path(), m_protection);
    // Looked at before this run marks itself: its own mark would answer for it.
    const QString mark = runMarkPath(m_path, m_identity);
    m_earlierRunLive = platform::isLockedElsewhere(mark);
    // A read lock: every live run of the identity holds one at once, and the system drops it with the process,
    // however the process ends.
    m_runMark.reset(platform::openAt(mark, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (m_runMark.get() < 0 && errno == ELOOP)
        FileCtrl2::refuseLink(mark, QStringLiteral("TItemsLock()"));
    if (!platform::tryLockFd(m_runMark.get(), false))
        m_runMark.reset(-1);
    readOwnEntry();
}

QString TItemsLock::runMarkPath(const QString& path, const QByteArray& identity)
{
    // Named by a digest: an identity may hold characters no file name can, and lines compare without case.
    const QByteArray digest =
        QCryptographicHash::hash(identity.toLower(), QCryptographicHash::Sha1).toHex().left(16);
    const QString base = path.endsWith(QLatin1String(".wpi")) ? path.chopped(4) : path;
    return base + QLatin1Char('.') + QString::fromLatin1(digest) + QStringLiteral(".wpr");
}

TItemsLock::~TItemsLock()
{
    releaseAll();
    AccessProtectUnit::release(m_protection);
}

bool TItemsLock::readFile(QByteArray& bytes) const
{
    bytes.clear();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1)
            platform::sleepMs(300);
        // The lock file is shared: a link planted in its place, or at its folder, is refused, neither read nor
        // written through.
        if ((m_protection && m_protection->refusesPlace()) ||
            FileCtrl2::refuseLink(m_path, QStringLiteral("TItemsLock.readFile()")))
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

void TItemsLock::readOwnEntry()
{
    int32_t ticket = 0;
    if (!TAccessProtection::Start(m_protection, false, ticket))
        return;
    QByteArray bytes;
    // The line of a live run of the same identity holds that run's locks, not any this one may release.
    if (!m_earlierRunLive && readFile(bytes))
        for (const LockLine& l : parseLockLines(bytes))
            if (sameItem(l.name, m_identity)) {
                m_ownItems = l.value;
                break;
            }
    m_hadItems = !m_ownItems.isEmpty();
    if (m_protection)
        m_protection->Stop(ticket);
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
    if (!readFile(bytes)) {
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
        // An item already on the line is held by another live run of this identity: granted as the identity's,
        // it stays that run's to release.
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
        QByteArray out;
        for (const LockLine& l : lines)
            out += l.name + '=' + l.value + "\r\n";
        // Replaced whole, so that a reader without the lock never sees a half-written file.
        if ((m_protection && m_protection->refusesPlace()) || FileCtrl2::writeFileAtomic(m_path, out) != rOk) {
            stop();
            if (action == Lock)
                items->clear();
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
