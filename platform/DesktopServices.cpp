#include "platform/DesktopServices.h"

#include "platform/Descriptor.h"
#include "platform/PinnedFolder.h"
#include "platform/PrivateFolder.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// What is read of a file's start to tell it by its magic and as text.
constexpr qint64 HeadBytes = 64 * 1024;
// How far a text's leading blank lines and comments are followed to the first group of a desktop entry.
constexpr qint64 LeadScanBytes = 1024 * 1024;
// A zip's central directory larger than this is not an archive a desktop runs.
constexpr qint64 MaxCentralDirectory = 16 * 1024 * 1024;

// Types a desktop starts something with, and what they are; a type counts with every type derived from it and
// under each of its aliases, as the media database files them. Most scripts derive from application/x-executable
// there, and so are told by that alone.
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
    {"application/x-ms-installer", TProgramKind::Installer},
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
    {"application/x-shellscript", TProgramKind::Script},
    // Scripts and compiled scripts the database files as plain text or as data of their own, though their
    // interpreter runs them; and compiled help, whose pages run scripts of their own in the help viewer.
    {"text/tcl", TProgramKind::Script},
    {"application/x-php", TProgramKind::Script},
    {"text/vbscript", TProgramKind::Script},
    {"application/x-python-bytecode", TProgramKind::Script},
    {"application/vnd.ms-htmlhelp", TProgramKind::Script},
    // Extensions a program installs into itself as soon as it is handed one.
    {"application/x-xpinstall", TProgramKind::Installer},
    {"application/vnd.openofficeorg.extension", TProgramKind::Installer},
    // Images the desktop mounts or boots in a virtual machine; a CD image derives from the raw one.
    {"application/x-raw-disk-image", TProgramKind::DiskImage},
    {"application/x-raw-disk-image-xz-compressed", TProgramKind::DiskImage},
    {"application/x-apple-diskimage", TProgramKind::DiskImage},
    {"application/x-vhd-disk", TProgramKind::DiskImage},
    {"application/x-vhdx-disk", TProgramKind::DiskImage},
    {"application/x-vmdk-disk", TProgramKind::DiskImage},
    {"application/x-qemu-disk", TProgramKind::DiskImage},
    {"application/x-qed-disk", TProgramKind::DiskImage},
    {"application/x-vdi-disk", TProgramKind::DiskImage},
    {"application/x-ms-wim", TProgramKind::DiskImage},
};

TProgramKind kindOfType(const QMimeType& type)
{
    if (!type.isValid())
        return TProgramKind::None;
    // Data written in a script's syntax: the database derives it from the script's type, but no desktop runs it.
    if (type.inherits(QStringLiteral("application/json")))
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

// Names a desktop starts programs from where the media database here knows no type for them, or one of another
// kind (".ws" and ".wsc" as game images, ".xll" as a workbook): Windows programs, scripts, shortcuts and installer
// transforms, which a desktop with a Windows emulator runs, and programs of other interpreters.
struct RunnableSuffix
{
    const char* suffix;
    TProgramKind kind;
};
constexpr RunnableSuffix RunnableSuffixes[] = {
    {"bat", TProgramKind::Script},
    {"cmd", TProgramKind::Script},
    {"reg", TProgramKind::Script},
    {"vbs", TProgramKind::Script},
    {"vbe", TProgramKind::Script},
    {"js", TProgramKind::Script},
    {"jse", TProgramKind::Script},
    {"wsf", TProgramKind::Script},
    {"wsh", TProgramKind::Script},
    {"wsc", TProgramKind::Script},
    {"sct", TProgramKind::Script},
    {"ws", TProgramKind::Script},
    {"hta", TProgramKind::Script},
    {"ps1", TProgramKind::Script},
    {"psm1", TProgramKind::Script},
    {"psd1", TProgramKind::Script},
    {"ps1xml", TProgramKind::Script},
    {"vb", TProgramKind::Script},
    {"command", TProgramKind::Script},
    {"bash", TProgramKind::Script},
    {"zsh", TProgramKind::Script},
    {"ksh", TProgramKind::Script},
    {"fish", TProgramKind::Script},
    {"pyw", TProgramKind::Script},
    {"com", TProgramKind::Executable},
    {"scr", TProgramKind::Executable},
    {"cpl", TProgramKind::Executable},
    {"bin", TProgramKind::Executable},
    {"xll", TProgramKind::Executable},
    {"dll", TProgramKind::Executable},
    {"ocx", TProgramKind::Executable},
    {"sys", TProgramKind::Executable},
    {"lnk", TProgramKind::Launcher},
    {"pif", TProgramKind::Launcher},
    {"scf", TProgramKind::Launcher},
    {"msc", TProgramKind::Launcher},
    {"appref-ms", TProgramKind::Launcher},
    {"settingcontent-ms", TProgramKind::Launcher},
    {"library-ms", TProgramKind::Launcher},
    {"website", TProgramKind::Launcher},
    {"xbap", TProgramKind::Launcher},
    // Desktop entries under the names KDE gives them besides ".desktop".
    {"kdesktop", TProgramKind::Launcher},
    {"directory", TProgramKind::Launcher},
    {"application", TProgramKind::Installer},
    {"msp", TProgramKind::Installer},
    {"mst", TProgramKind::Installer},
    {"inf", TProgramKind::Installer},
    {"msix", TProgramKind::Installer},
    {"msixbundle", TProgramKind::Installer},
    {"appx", TProgramKind::Installer},
    {"appxbundle", TProgramKind::Installer},
    {"gadget", TProgramKind::Installer},
    {"run", TProgramKind::Installer},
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

// How a desktop entry begins: blank lines and comments, then its first group ("[Desktop Entry]", "[Desktop Action
// ...]", KDE's older "[KDE Desktop Entry]"); any other line before it makes the text no entry. A line holding a NUL is
// taken both ways a reader may take it, cut at the NUL and with the NUL left out, so that neither reading hides a
// group; byte-order marks count as nothing, and a lone CR ends a line as LF does, as readers of old Mac texts take it.
// Fed piece by piece, it keeps no more of a line than a group's heading needs.
class DesktopLead
{
public:
    enum class Verdict
    {
        Undecided,
        Group,
        Other
    };
    Verdict feed(QStringView text)
    {
        for (const QChar c : text) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                if (const Verdict v = endLine(); v != Verdict::Undecided)
                    return v;
                continue;
            }
            if (c == QChar(0xFEFF))
                continue;
            if (c.isNull()) {
                m_cutEnded = true;
                continue;
            }
            m_whole.add(c);
            if (!m_cutEnded)
                m_cut.add(c);
            if (m_whole.state == State::Other && m_cut.state == State::Other)
                return Verdict::Other;
        }
        return Verdict::Undecided;
    }
    // The text ended here.
    Verdict finish()
    {
        const Verdict v = endLine();
        return v == Verdict::Undecided ? Verdict::Other : v;
    }

private:
    enum class State
    {
        Blank,
        Comment,
        MaybeGroup,
        Other
    };
    static constexpr QStringView GroupStarts[] = {u"[Desktop ", u"[KDE Desktop "};
    struct View
    {
        State state = State::Blank;
        QString line; // from its "[" on, while it may be a group
        void add(QChar c)
        {
            switch (state) {
            case State::Blank:
                if (c.isSpace())
                    return;
                state = c == QLatin1Char('#') ? State::Comment : State::MaybeGroup;
                [[fallthrough]];
            case State::MaybeGroup:
                if (state != State::MaybeGroup)
                    return;
                line.append(c);
                if (std::none_of(std::begin(GroupStarts), std::end(GroupStarts), [&](QStringView start) {
                        return line.size() <= start.size() ? start.startsWith(line) : line.startsWith(start);
                    }))
                    state = State::Other;
                return;
            case State::Comment:
            case State::Other:
                return;
            }
        }
        bool isGroup() const
        {
            return state == State::MaybeGroup &&
                   std::any_of(
                       std::begin(GroupStarts), std::end(GroupStarts),
                       [&](QStringView start) { return line.size() > start.size() && line.startsWith(start); }) &&
                   QStringView(line).trimmed().endsWith(QLatin1Char(']'));
        }
        bool isLead() const { return state == State::Blank || state == State::Comment; }
    };
    Verdict endLine()
    {
        Verdict v = Verdict::Other;
        if (m_whole.isGroup() || m_cut.isGroup())
            v = Verdict::Group;
        else if (m_whole.isLead() || m_cut.isLead())
            v = Verdict::Undecided;
        m_whole = {};
        m_cut = {};
        m_cutEnded = false;
        return v;
    }
    View m_whole;
    View m_cut;
    bool m_cutEnded = false;
};

// Whether the file, read from its start, begins as a desktop entry. Only its start is read: blanks and comments
// up to the first other line. A start of more than LeadScanBytes that is all blanks and comments cannot be told
// from an entry's without reading on, and no document begins so; it counts as one.
bool beginsAsDesktopEntry(QFile& file, const QByteArray& head)
{
    const TextCoding coding = textCodingOf(head);
    // Bytes that are no text still reach a reader that skips or stops at NULs.
    QStringDecoder decoder = decoderFor(coding == TextCoding::None ? TextCoding::Utf8 : coding);
    DesktopLead lead;
    DesktopLead::Verdict verdict = lead.feed(QString(decoder.decode(head)));
    for (qint64 read = head.size(); verdict == DesktopLead::Verdict::Undecided;) {
        if (file.atEnd())
            return lead.finish() == DesktopLead::Verdict::Group;
        if (read >= LeadScanBytes)
            return true;
        const QByteArray piece = file.read(std::min(HeadBytes, LeadScanBytes - read));
        if (piece.isEmpty())
            return lead.finish() == DesktopLead::Verdict::Group;
        read += piece.size();
        verdict = lead.feed(QString(decoder.decode(piece)));
    }
    return verdict == DesktopLead::Verdict::Group;
}

// A "#!" line behind a byte-order mark, in UTF-8 or UTF-16: an interpreter that skips the mark, or an editor that
// saves the text again without it, runs it.
bool startsAsScriptText(const QByteArray& head)
{
    const TextCoding coding = textCodingOf(head);
    if (coding == TextCoding::None)
        return false;
    QStringDecoder decoder = decoderFor(coding);
    QString start = decoder.decode(head.left(64));
    while (start.startsWith(QChar(0xFEFF)))
        start.remove(0, 1);
    return start.startsWith(QLatin1String("#!"));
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

// Where a CD or DVD image's volume descriptors stand, from sector 16 on: in 2 KB sectors (4 KB ones hold them at
// every other place), and in raw 2352-byte sectors (a ".bin" or Nero image) at each sector's start or behind the sync
// and header of mode 1 or mode 2.
struct SectorLayout
{
    qsizetype size;
    qsizetype data;
};
constexpr SectorLayout SectorLayouts[] = {{2048, 0}, {2352, 0}, {2352, 16}, {2352, 24}};

// An image a desktop mounts or installs, told by its content where the media database here knows no magic for it, so
// that a generic opener asking what the bytes are mounts it whatever its name: a CD or DVD image (ISO 9660, High
// Sierra, UDF; the volume descriptors within the head read), an encrypted volume (LUKS), a Nero image, an Apple disk
// image or a fixed virtual hard disk (their trailers), and a squashfs image, as a snap is.
TProgramKind imageKindOf(QFile& file, const QByteArray& head)
{
    if (head.startsWith("hsqs") || head.startsWith("sqsh"))
        return TProgramKind::Installer;
    if (head.startsWith("LUKS\xBA\xBE"))
        return TProgramKind::DiskImage;
    for (const SectorLayout& layout : SectorLayouts) {
        for (qsizetype at = 16 * layout.size + layout.data; at + 16 <= head.size(); at += layout.size) {
            const QByteArrayView descriptor = QByteArrayView(head).sliced(at, 16);
            const QByteArrayView id = descriptor.sliced(1, 5);
            if (id == "CD001" || id == "BEA01" || id == "NSR02" || id == "NSR03" || descriptor.sliced(9, 5) == "CDROM")
                return TProgramKind::DiskImage;
        }
    }
    const qint64 size = file.size();
    const qint64 tailSize = std::min<qint64>(size, 512);
    if (tailSize < 8 || !file.seek(size - tailSize))
        return TProgramKind::None;
    const QByteArray tail = file.read(tailSize);
    if (tail.size() < tailSize)
        return TProgramKind::None;
    // A Nero image ends with where its table of tracks starts: a 64-bit offset behind "NER5", a 32-bit one behind
    // "NERO".
    const char* end = tail.constData() + tail.size();
    if ((tail.size() >= 12 && std::memcmp(end - 12, "NER5", 4) == 0 &&
         qFromBigEndian<quint64>(end - 8) < quint64(size)) ||
        (std::memcmp(end - 8, "NERO", 4) == 0 && qFromBigEndian<quint32>(end - 4) < quint64(size)))
        return TProgramKind::DiskImage;
    if (tail.size() < 512)
        return TProgramKind::None;
    // Some tools wrote the disk's footer one byte short.
    if (tail.startsWith("koly") && qFromBigEndian<quint32>(tail.constData() + 8) == 512)
        return TProgramKind::DiskImage;
    if (tail.startsWith("conectix") || tail.mid(1).startsWith("conectix"))
        return TProgramKind::DiskImage;
    return TProgramKind::None;
}

// The name as Windows reads it: trailing blanks and dots dropped, and a stream suffix (":name:$DATA", "::$DATA" for the
// file's own content). A desktop with a Windows emulator opens "tool.exe " and "tool.exe::$DATA" as "tool.exe".
QString windowsName(QString name)
{
    static const QRegularExpression stream(QStringLiteral(":[^:/\\\\]*:\\$DATA$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (qsizetype before = -1; before != name.size();) {
        before = name.size();
        while (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
            name.chop(1);
        name.remove(stream);
    }
    return name;
}

// The names the file is judged by: the one the desktop here picks the program by, and the one Windows reads.
QStringList judgedNames(const QString& name)
{
    const QString windows = windowsName(name);
    return windows == name || windows.isEmpty() ? QStringList{name} : QStringList{name, windows};
}

// What the name alone makes of a file: the desktop picks the program by the type of its name.
TProgramFile programFileOfName(const QString& given)
{
    static const QMimeDatabase types;
    for (const QString& name : judgedNames(given)) {
        const QMimeType byName = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (const TProgramKind kind = kindOfType(byName); kind != TProgramKind::None)
            return {kind, byName.name()};
        const QString suffix = QFileInfo(name).suffix().toLower();
        for (const RunnableSuffix& r : RunnableSuffixes)
            if (suffix == QLatin1String(r.suffix))
                return {r.kind, QStringLiteral("*.") + suffix};
    }
    return {};
}

QByteArray nativeName(const QString& path)
{
    return QFile::encodeName(path);
}

// Opens a plain file for reading as it stands under the name, never through a link in its last part and never
// waiting on a pipe or device.
THandOver openPlain(const QString& path, Descriptor& fd, struct stat& st)
{
    fd.reset(::open(nativeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? THandOver::Missing
               : errno == ELOOP                    ? THandOver::NotPlainFile
                                                   : THandOver::Unreadable;
    if (::fstat(fd.get(), &st) != 0)
        return THandOver::Unreadable;
    return S_ISREG(st.st_mode) ? THandOver::Opened : THandOver::NotPlainFile;
}

// The path an open file stands at now, every link on the way resolved; '' where that cannot be told, or the file
// has no name any more.
QString openedPath(int fd)
{
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer || buffer[0] != '/')
        return {};
    const QString path = QFile::decodeName(QByteArray(buffer, n));
    struct stat atPath
    {
    }, opened{};
    // A removed file's entry reads as its old name with a mark after it; the check of the identity tells it.
    if (::lstat(QByteArray(buffer, n).constData(), &atPath) != 0 || ::fstat(fd, &opened) != 0 ||
        atPath.st_dev != opened.st_dev || atPath.st_ino != opened.st_ino)
        return {};
    return path;
}

// The same file with the same content as far as the system tells: identity, size, and the times of its last
// change of content and of its entry, which no other user can set back.
bool sameStamp(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool copyAll(int from, int to)
{
    // The kernel copies without a trip through this process where the file systems allow it.
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeFully(to, buffer.data(), n))
            return false;
    }
}

// The private read-only copy of what the descriptor reads, named like the file, in a folder of its own in
// copyFolder named after the file's identity and stamp: showing the same unchanged file again hands over the copy
// made before instead of copying it anew. '' when it could not be made.
QString privateCopy(int source, const struct stat& st, const QString& name, const QString& copyFolder)
{
    const QString folder = copyFolder + QStringLiteral("/%1-%2-%3-%4.%5-%6.%7")
                                            .arg(quint64(st.st_dev), 0, 16)
                                            .arg(quint64(st.st_ino), 0, 16)
                                            .arg(quint64(st.st_size), 0, 16)
                                            .arg(quint64(st.st_mtim.tv_sec), 0, 16)
                                            .arg(quint64(st.st_mtim.tv_nsec), 0, 16)
                                            .arg(quint64(st.st_ctim.tv_sec), 0, 16)
                                            .arg(quint64(st.st_ctim.tv_nsec), 0, 16);
    const QString copy = folder + QLatin1Char('/') + name;
    struct stat made
    {
    };
    if (::lstat(nativeName(copy).constData(), &made) == 0 && S_ISREG(made.st_mode) && made.st_uid == ::getuid() &&
        made.st_size == st.st_size && (made.st_mode & 0777) == 0400)
        return copy;
    if (!makePrivateFolder(folder))
        return {};
    const QString part = folder + QStringLiteral("/.part");
    ::unlink(nativeName(part).constData());
    Descriptor to(::open(nativeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (to.get() < 0)
        return {};
    const bool copied = copyAll(source, to.get()) && ::fchmod(to.get(), 0400) == 0 && ::close(to.release()) == 0 &&
                        ::rename(nativeName(part).constData(), nativeName(copy).constData()) == 0;
    if (!copied) {
        ::unlink(nativeName(part).constData());
        return {};
    }
    return copy;
}

// What the file's content makes of it, and the type the desktop gives it by its name and content together (by
// content where the name tells nothing). The file is read from its start.
TProgramFile programFileOfContent(QFile& file, const QString& name)
{
    const QByteArray head = file.read(HeadBytes);
    // First what the desktop's own media database makes of the bytes, whatever the name, given as much of the start
    // as its deepest magic reaches. A text is judged below by what a desktop reads in it; the magic of text types (a
    // word near the start) would also catch documents that only mention a launcher's heading.
    static const QMimeDatabase types;
    const QMimeType byContent = types.mimeTypeForData(head);
    if (!byContent.inherits(QStringLiteral("text/plain")))
        if (const TProgramKind kind = kindOfType(byContent); kind != TProgramKind::None)
            return {kind, byContent.name()};
    // Then what the database knows no magic for, or less than a runtime or a desktop reads.
    if (head.startsWith("#!") || startsAsScriptText(head))
        return {TProgramKind::Script, {}};
    if (head.startsWith("\177ELF"))
        return {TProgramKind::Executable, {}};
    if (isShortcut(head))
        return {TProgramKind::Launcher, {}};
    if (const TextCoding coding = textCodingOf(head); coding != TextCoding::None && isRegistryText(head, coding))
        return {TProgramKind::Script, {}};
    if (beginsAsDesktopEntry(file, head))
        return {TProgramKind::Launcher, {}};
    if (isRunnableZip(file))
        return {TProgramKind::RunnableArchive, {}};
    if (isInstallerDocument(file, head))
        return {TProgramKind::Installer, {}};
    if (const TProgramKind kind = imageKindOf(file, head); kind != TProgramKind::None)
        return {kind, {}};
    // What the desktop itself will make of it: a name it has no pattern for leaves the content to tell.
    for (const QString& judged : judgedNames(name)) {
        const QMimeType given = types.mimeTypeForFileNameAndData(judged, head);
        if (const TProgramKind kind = kindOfType(given); kind != TProgramKind::None)
            return {kind, given.name()};
    }
    return {};
}

} // namespace

TProgramFile programFileOf(QFile& file, const QString& name)
{
    if (const TProgramFile byName = programFileOfName(name); byName.kind != TProgramKind::None)
        return byName;
    return programFileOfContent(file, name);
}

TProgramFile programFileOf(const QString& path)
{
    const int fd = ::open(nativeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QFile file;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return programFileOf(file, QFileInfo(path).fileName());
}

bool isProgramFile(const QString& path)
{
    return programFileOf(path).kind != TProgramKind::None;
}

TDocumentHandOver handOverDocument(const QString& path, const QString& copyFolder, TDocumentOrigin origin)
{
    TDocumentHandOver out;
    // The file the name leads to, through any link: a link to a document is that document.
    Descriptor source(::open(nativeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened
    {
    };
    if (source.get() < 0) {
        out.result = errno == ENOENT || errno == ENOTDIR ? THandOver::Missing
                     : errno == ELOOP                    ? THandOver::NotPlainFile
                                                         : THandOver::Unreadable;
        return out;
    }
    if (::fstat(source.get(), &opened) != 0) {
        out.result = THandOver::Unreadable;
        return out;
    }
    if (!S_ISREG(opened.st_mode)) {
        out.result = THandOver::NotPlainFile;
        return out;
    }
    // Where the opened file stands, with every link on the way resolved: that is the name the desktop gets, and
    // the desktop picks its program by it.
    const QString target = openedPath(source.get());
    const QString name = QFileInfo(target.isEmpty() ? path : target).fileName();
    out.program = programFileOfName(name);
    if (out.program.kind != TProgramKind::None) {
        out.result = THandOver::Program;
        return out;
    }
    QFile file;
    if (!file.open(source.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        out.result = THandOver::Unreadable;
        return out;
    }
    out.program = programFileOfContent(file, name);
    file.close();
    if (out.program.kind != TProgramKind::None) {
        out.result = THandOver::Program;
        return out;
    }
    struct stat now
    {
    }, atName{};
    if (origin == TDocumentOrigin::Linked) {
        // Through the descriptor judged where the desktop takes one: no name is looked up again. Opened anew through
        // the descriptor for writing, it is the same file, never one put under the name meanwhile.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(source.get());
        Descriptor writable(::open(self.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        struct stat reopened
        {
        };
        if (writable.get() >= 0 && (::fstat(writable.get(), &reopened) != 0 || reopened.st_dev != opened.st_dev ||
                                    reopened.st_ino != opened.st_ino))
            writable.reset(-1);
        const int handedFd = writable.get() >= 0 ? writable.get() : source.get();
        if (::lseek(handedFd, 0, SEEK_SET) == 0) {
            const DesktopServices::TFileAnswer answer =
                desktopServices().openDocumentFile(handedFd, target.isEmpty() ? path : target, writable.get() >= 0);
            if (answer != DesktopServices::TFileAnswer::CannotTakeFile) {
                out.handed = target.isEmpty() ? path : target;
                out.result = answer == DesktopServices::TFileAnswer::Opened ? THandOver::Opened : THandOver::NotOpened;
                return out;
            }
        }
    }
    // The file itself, so that what the user changes in it is kept, while it is still the file judged: the same
    // file under that name and unchanged since it was opened.
    if (origin == TDocumentOrigin::Linked && !target.isEmpty() && ::fstat(source.get(), &now) == 0 &&
        sameStamp(opened, now) &&
        ::lstat(nativeName(target).constData(), &atName) == 0 && S_ISREG(atName.st_mode) && sameStamp(opened, atName)) {
        out.handed = target;
        out.result = desktopServices().openDocument(target) ? THandOver::Opened : THandOver::NotOpened;
        return out;
    }
    // It changed or moved meanwhile: what the desktop gets is a copy nobody else can change, judged as copied.
    QString copy;
    if (::lseek(source.get(), 0, SEEK_SET) == 0 && ::fstat(source.get(), &now) == 0 && makePrivateFolder(copyFolder))
        copy = privateCopy(source.get(), now, name, copyFolder);
    struct stat made
    {
    };
    Descriptor judged;
    if (copy.isEmpty() || openPlain(copy, judged, made) != THandOver::Opened ||
        !file.open(judged.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        out.result = THandOver::CopyFailed;
        return out;
    }
    out.program = programFileOfContent(file, name);
    if (out.program.kind != TProgramKind::None) {
        ::unlink(nativeName(copy).constData());
        ::rmdir(nativeName(QFileInfo(copy).path()).constData());
        out.result = THandOver::Program;
        return out;
    }
    out.handed = copy;
    out.copy = origin == TDocumentOrigin::Linked;
    out.result = desktopServices().openDocument(copy) ? THandOver::Opened : THandOver::NotOpened;
    return out;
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

bool DesktopServices::renameFile(const QString& from, const QString& to)
{
    const AtName source = atName(from);
    const AtName target = atName(to);
    return ::renameat2(source.dir, source.c(), target.dir, target.c(), RENAME_NOREPLACE) == 0;
}

} // namespace platform
