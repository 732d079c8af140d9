#include "platform/DesktopServices.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Beyond this much a text is not a desktop entry a desktop would still read as one.
constexpr qint64 TextScanBytes = 1024 * 1024;
// A zip's central directory larger than this is not an archive a desktop runs.
constexpr qint64 MaxCentralDirectory = 16 * 1024 * 1024;

// Types a desktop starts something with, and what they are; a type counts with every type derived from it.
struct RunnableType
{
    const char* name;
    TProgramKind kind;
};
constexpr RunnableType RunnableTypes[] = {
    {"application/x-desktop", TProgramKind::Launcher},
    {"application/x-mswinurl", TProgramKind::Launcher},
    {"application/x-ms-shortcut", TProgramKind::Launcher},
    {"application/x-java-jnlp-file", TProgramKind::Launcher},
    {"application/vnd.flatpak.ref", TProgramKind::Launcher},
    {"application/vnd.flatpak.repo", TProgramKind::Launcher},
    {"application/x-java-archive", TProgramKind::RunnableArchive},
    {"application/x-msi", TProgramKind::Installer},
    {"application/vnd.debian.binary-package", TProgramKind::Installer},
    {"application/x-rpm", TProgramKind::Installer},
    {"application/vnd.flatpak", TProgramKind::Installer},
    {"application/vnd.snap", TProgramKind::Installer},
    {"application/x-sharedlib", TProgramKind::Executable},
    {"application/x-pie-executable", TProgramKind::Executable},
    {"application/x-ms-dos-executable", TProgramKind::Executable},
    {"application/x-msdownload", TProgramKind::Executable},
    {"application/vnd.microsoft.portable-executable", TProgramKind::Executable},
    // Interpreted languages derive from it too: as text they are scripts.
    {"application/x-executable", TProgramKind::Executable},
};

TProgramKind kindOfType(const QMimeType& type)
{
    if (!type.isValid())
        return TProgramKind::None;
    for (const RunnableType& r : RunnableTypes) {
        if (!type.inherits(QLatin1String(r.name)))
            continue;
        if (r.kind == TProgramKind::Executable && type.inherits(QStringLiteral("text/plain")))
            return TProgramKind::Script;
        return r.kind;
    }
    return TProgramKind::None;
}

// The text of a file that may be UTF-8 or UTF-16 (with or without byte-order mark); empty for other bytes.
QString textOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16).decode(bytes);
    // UTF-16 without a mark: every other byte of plain text is zero.
    const qsizetype n = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 4096);
    qsizetype evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        evenZeros += bytes[i] == '\0';
        oddZeros += bytes[i + 1] == '\0';
    }
    if (n >= 4 && oddZeros * 2 > n / 2 && evenZeros < oddZeros / 4)
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    if (n >= 4 && evenZeros * 2 > n / 2 && oddZeros < evenZeros / 4)
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    if (bytes.contains('\0'))
        return {};
    return QString::fromUtf8(bytes);
}

// A desktop entry has its groups in lines of their own: "[Desktop Entry]", "[Desktop Action ...]".
bool hasDesktopGroup(const QString& text)
{
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.startsWith(QLatin1String("[Desktop ")) && line.endsWith(QLatin1Char(']')))
            return true;
    }
    return false;
}

// A Java archive: a zip whose central directory (found from its end, as the runtime finds it, so a stub before
// it changes nothing) lists the manifest.
bool hasJavaManifest(QFile& file)
{
    const qint64 size = file.size();
    const qint64 tail = std::min<qint64>(size, 22 + 65535);
    if (tail < 22 || !file.seek(size - tail))
        return false;
    const QByteArray end = file.read(tail);
    const qsizetype at = end.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (at < 0 || end.size() - at < 22)
        return false;
    const qint64 dirSize = qFromLittleEndian<quint32>(end.constData() + at + 12);
    const qint64 dirStart = size - tail + at - dirSize;
    if (dirSize <= 0 || dirSize > MaxCentralDirectory || dirStart < 0 || !file.seek(dirStart))
        return false;
    const QByteArray dir = file.read(dirSize);
    for (qsizetype p = 0; p + 46 <= dir.size() && std::memcmp(dir.constData() + p, "PK\x01\x02", 4) == 0;) {
        const qsizetype nameLength = qFromLittleEndian<quint16>(dir.constData() + p + 28);
        const qsizetype extra = qFromLittleEndian<quint16>(dir.constData() + p + 30);
        const qsizetype comment = qFromLittleEndian<quint16>(dir.constData() + p + 32);
        if (p + 46 + nameLength > dir.size())
            return false;
        if (QByteArrayView(dir.constData() + p + 46, nameLength).compare("META-INF/MANIFEST.MF", Qt::CaseInsensitive) ==
            0)
            return true;
        p += 46 + nameLength + extra + comment;
    }
    return false;
}

// A Windows installer, patch or transform: a compound document whose root carries the installer's class.
bool isInstallerDocument(QFile& file, const QByteArray& head)
{
    if (!head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")) || head.size() < 512)
        return false;
    const int shift = qFromLittleEndian<quint16>(head.constData() + 30);
    const quint32 dirSector = qFromLittleEndian<quint32>(head.constData() + 48);
    if (shift < 9 || shift > 12 || dirSector >= 0xFFFFFFFA)
        return false;
    if (!file.seek((qint64(dirSector) + 1) << shift))
        return false;
    const QByteArray root = file.read(128);
    if (root.size() < 96)
        return false;
    const quint32 first = qFromLittleEndian<quint32>(root.constData() + 80);
    return (first == 0x000C1082 || first == 0x000C1084 || first == 0x000C1086) &&
           root.mid(84, 12) == QByteArray::fromHex("00000000C000000000000046");
}

} // namespace

TProgramFile programFileOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    if (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        return {TProgramKind::RunBit, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(TextScanBytes);
    if (head.startsWith("#!"))
        return {TProgramKind::Script, {}};
    if (head.startsWith("\177ELF") || head.startsWith("MZ"))
        return {TProgramKind::Executable, {}};
    if (hasDesktopGroup(textOf(head)))
        return {TProgramKind::Launcher, {}};
    if (hasJavaManifest(file))
        return {TProgramKind::RunnableArchive, {}};
    if (isInstallerDocument(file, head))
        return {TProgramKind::Installer, {}};
    // A text is judged above by what a desktop reads in it; the magic of text types (a word near the start) would
    // also catch documents that only mention a launcher's heading.
    static const QMimeDatabase types;
    const QMimeType byContent = types.mimeTypeForData(head);
    if (!byContent.inherits(QStringLiteral("text/plain")))
        if (const TProgramKind kind = kindOfType(byContent); kind != TProgramKind::None)
            return {kind, byContent.name()};
    const QMimeType byName = types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (const TProgramKind kind = kindOfType(byName); kind != TProgramKind::None)
        return {kind, byName.name()};
    return {};
}

bool isProgramFile(const QString& path)
{
    return programFileOf(path).kind != TProgramKind::None;
}

namespace {
DesktopServices g_none;
DesktopServices* g_services = nullptr;
} // namespace

DesktopServices& desktopServices()
{
    return g_services ? *g_services : g_none;
}
void setDesktopServices(DesktopServices* services)
{
    g_services = services;
}

} // namespace platform
