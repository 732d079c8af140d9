/*
 * Passes a payload between processes through a short-lived file named by a random token. Writing
 * first clears out expired files, then stores the expiry time, a newline and the payload; taking
 * checks the token's form, reads and unlinks the file, and only then compares the expiry with the
 * clock. Both sides must resolve the same runtime folder, or the token finds nothing.
 */
#include "platform/HandoverToken.h"

#include "platform/Clock.h"
#include "platform/Descriptor.h"
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::HandoverToken {

namespace {

const QString Extension = QStringLiteral(".tok");

bool validToken(const QString& token)
{
    // The token becomes part of a path, so this keeps slashes and dots out of it; 32 digits are
    // the 16 random bytes in hex.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(token).hasMatch();
}

qint64 nowMs()
{
    return platform::now().toMSecsSinceEpoch();
}

// Reads a private file of this user and removes it; false when it is not one.
bool takeFile(const QString& path, QByteArray& contents)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::unlink(native.constData());
    // The name is removed before these checks, so a file that fails them is used up too; the open
    // descriptor keeps its content readable.
    struct stat st
    {
    };
    // Asked of the descriptor, not the path, so it describes the very file being read. Mode 0600
    // passes; 0640 leaves 040 and is refused.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
    contents.clear();
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        contents.append(buffer, n);
    }
    ::close(fd);
    return ok;
}

// The expiry in the first line; the payload after it.
bool splitContents(const QByteArray& contents, qint64& expiry, QByteArray& payload)
{
    const qsizetype nl = contents.indexOf('\n');
    if (nl < 0)
        return false;
    bool ok = false;
    expiry = contents.left(nl).toLongLong(&ok);
    payload = contents.mid(nl + 1);
    return ok;
}

void removeExpired(const QString& dir)
{
    const QStringList names = QDir(dir).entryList({QStringLiteral("*") + Extension}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        QFile f(dir + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        qint64 expiry = 0;
        QByteArray payload;
        // The expiry line fits well within 32 bytes, so the payload, cut short here, is ignored.
        const bool parsed = splitContents(f.read(32), expiry, payload);
        f.close();
        if (!parsed || expiry < nowMs())
            QFile::remove(dir + name);
    }
}

} // namespace

QString folder()
{
    const QString root = privateRuntimeFolder();
    if (root.isEmpty() || !makePrivateFolder(root + QStringLiteral("/Morvek-handover")))
        return {};
    return root + QStringLiteral("/Morvek-handover/");
}

QString write(const QByteArray& payload, int lifetimeMs)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return {};
    removeExpired(dir);
    // Written at 1000 with a lifetime of 500, the file starts with "1500"; it is still accepted at
    // 1500 and refused from 1501.
    const QByteArray contents = QByteArray::number(nowMs() + lifetimeMs) + '\n' + payload;
    for (int attempt = 0; attempt < 4; ++attempt) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        const QString token =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
        const QByteArray native = QFile::encodeName(dir + token + Extension);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a name already taken is worth another token; other errors would repeat.
            if (errno == EEXIST)
                continue;
            return {};
        }
        const bool written = writeFully(fd, contents.constData(), contents.size());
        // close comes first so that it runs even after a failed write, and its own error counts as
        // failure.
        const bool ok = ::close(fd) == 0 && written;
        if (ok)
            return token;
        ::unlink(native.constData());
        return {};
    }
    return {};
}

bool take(const QString& token, QByteArray& payload)
{
    payload.clear();
    if (!validToken(token))
        return false;
    const QString dir = folder();
    QByteArray contents;
    if (dir.isEmpty() || !takeFile(dir + token + Extension, contents))
        return false;
    qint64 expiry = 0;
    QByteArray data;
    if (!splitContents(contents, expiry, data) || expiry < nowMs())
        return false;
    // Set only after every check, so the caller's payload stays empty on failure.
    payload = data;
    return true;
}

} // namespace platform::HandoverToken
