#include "platform/DesktopServices.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// A text is read in pieces of this size; its whole length is searched, as a desktop reads a whole entry.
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

// Names a desktop starts programs from where the media database here knows no type for them: Windows programs,
// scripts and shortcuts, which a desktop with a Windows emulator runs, and programs of other interpreters.
struct RunnableSuffix
{
    const char* suffix;
    TProgramKind kind;
};
constexpr RunnableSuffix RunnableSuffixes[] = {
    {"bat", TProgramKind::Script},        {"cmd", TProgramKind::Script},
    {"reg", TProgramKind::Script},        {"vbs", TProgramKind::Script},
    {"js", TProgramKind::Script},         {"ps1", TProgramKind::Script},
    {"bash", TProgramKind::Script},       {"zsh", TProgramKind::Script},
    {"com", TProgramKind::Executable},    {"scr", TProgramKind::Executable},
    {"cpl", TProgramKind::Executable},    {"bin", TProgramKind::Executable},
    {"lnk", TProgramKind::Launcher},      {"run", TProgramKind::Installer},
    {"pyz", TProgramKind::RunnableArchive},
};

enum class TextCoding
{
    None,
    Utf8,
    Utf16,
    Utf16LE,
    Utf16BE
};

// How the file's first bytes are text: UTF-8, or UTF-16 with or without byte-order mark; None for other bytes.
TextCoding textCodingOf(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return TextCoding::Utf16;
    // UTF-16 without a mark: every other byte of plain text is zero.
    const qsizetype n = std::min<qsizetype>(head.size() & ~qsizetype(1), 4096);
    qsizetype evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        evenZeros += head[i] == '\0';
        oddZeros += head[i + 1] == '\0';
    }
    if (n >= 4 && oddZeros * 2 > n / 2 && evenZeros < oddZeros / 4)
        return TextCoding::Utf16LE;
    if (n >= 4 && evenZeros * 2 > n / 2 && oddZeros < evenZeros / 4)
        return TextCoding::Utf16BE;
    return head.contains('\0') ? TextCoding::None : TextCoding::Utf8;
}

QStringDecoder decoderFor(TextCoding coding)
{
    switch (coding) {
    case TextCoding::Utf16:
        return QStringDecoder(QStringDecoder::Utf16);
    case TextCoding::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE);
    case TextCoding::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE);
    default:
        return QStringDecoder(QStringDecoder::Utf8);
    }
}

// A desktop entry has its groups in lines of their own: "[Desktop Entry]", "[Desktop Action ...]", blanks and a
// byte-order mark around them allowed. Fed piece by piece, so a line as long as the file costs no memory.
class DesktopGroupFinder
{
public:
    void feed(QStringView text)
    {
        static constexpr QStringView Group = u"[Desktop ";
        for (const QChar c : text) {
            if (c == QLatin1Char('\n')) {
                endLine();
                continue;
            }
            switch (m_state) {
            case State::Leading:
                if (c.isSpace())
                    break;
                if (c == QChar(0xFEFF) && !m_markSeen) {
                    m_markSeen = true;
                    break;
                }
                m_state = State::Group;
                m_matched = 0;
                [[fallthrough]];
            case State::Group:
                if (c != Group[m_matched]) {
                    m_state = State::Other;
                } else if (++m_matched == Group.size()) {
                    m_state = State::Name;
                    m_last = QLatin1Char('p');
                }
                break;
            case State::Name:
                if (!c.isSpace())
                    m_last = c;
                break;
            case State::Other:
                break;
            }
        }
    }
    bool found() const { return m_found; }
    bool finish()
    {
        endLine();
        return m_found;
    }

private:
    enum class State
    {
        Leading,
        Group,
        Name,
        Other
    };
    void endLine()
    {
        m_found = m_found || (m_state == State::Name && m_last == QLatin1Char(']'));
        m_state = State::Leading;
        m_markSeen = false;
    }
    State m_state = State::Leading;
    qsizetype m_matched = 0;
    QChar m_last;
    bool m_markSeen = false;
    bool m_found = false;
};

// The file read on from its head to its end as the text the head begins.
bool hasDesktopGroup(QFile& file, const QByteArray& head, TextCoding coding)
{
    QStringDecoder decoder = decoderFor(coding);
    DesktopGroupFinder finder;
    finder.feed(QString(decoder.decode(head)));
    while (!finder.found() && !file.atEnd()) {
        const QByteArray piece = file.read(TextScanBytes);
        if (piece.isEmpty())
            break;
        finder.feed(QString(decoder.decode(piece)));
    }
    return finder.finish();
}

// A registry file, which the registry editor merges as soon as it is opened.
bool isRegistryText(const QByteArray& head, TextCoding coding)
{
    QStringDecoder decoder = decoderFor(coding);
    const QString start = QString(decoder.decode(head.left(256))).trimmed();
    return start.startsWith(QLatin1String("REGEDIT4")) ||
           start.startsWith(QLatin1String("Windows Registry Editor Version 5.00"));
}

// A Windows shortcut: its header size and class come first.
bool isShortcut(const QByteArray& head)
{
    return head.startsWith(QByteArray::fromHex("4C0000000114020000000000C000000000000046"));
}

// An archive run as a program: a zip whose central directory (found from its end, as the runtimes find it, so a
// stub before it changes nothing) lists a Java manifest or a Python main module.
bool isRunnableZip(QFile& file)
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
        const QByteArrayView name(dir.constData() + p + 46, nameLength);
        if (name.compare("META-INF/MANIFEST.MF", Qt::CaseInsensitive) == 0 || name == "__main__.py" ||
            name == "__main__.pyc")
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
    if (isShortcut(head))
        return {TProgramKind::Launcher, {}};
    if (const TextCoding coding = textCodingOf(head); coding != TextCoding::None) {
        if (isRegistryText(head, coding))
            return {TProgramKind::Script, {}};
        if (hasDesktopGroup(file, head, coding))
            return {TProgramKind::Launcher, {}};
    }
    if (isRunnableZip(file))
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
    const QString suffix = info.suffix().toLower();
    for (const RunnableSuffix& r : RunnableSuffixes)
        if (suffix == QLatin1String(r.suffix))
            return {r.kind, QStringLiteral("*.") + suffix};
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
