/*
 * Carries out an installation and its removal for a desktop that follows the XDG folder
 * conventions. An order, decoded from a command-line value or filled in by a caller, goes to a
 * TInstall, whose prepare() checks and creates the destination and whose execute() then unpacks,
 * adds the entries and writes System/install.log. On the way the object gathers the files and
 * folders it made in FileList and DirList, so both calls must go to the same object. uninstall()
 * works from that log: it deletes the listed files, then the emptied folders, and reports what
 * stayed. A stamped .ini file per install serves as the uninstall entry and is found again by the
 * program folder it names.
 */
#include "shell/InstallUnit.h"

#include "foundation/CommandStrUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/DesktopServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/RegistryUnit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace {

// The base of the menu, icon and uninstall folders, with a trailing slash that callers rely on
// when they append to it. A relative XDG_DATA_HOME is ignored, as the XDG convention demands, and
// ~/.local/share/ is used instead.
QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return FileCtrl2::withTrailingDelimiter(xdg);
    return FileCtrl2::withTrailingDelimiter(QDir::homePath()) + QStringLiteral(".local/share/");
}

// The folder that holds path when it lies inside root, neither through ".." nor through a link; root itself
// counts as inside.
bool liesInside(const QString& path, const QString& root)
{
    // A root that does not exist has an empty canonical path. Without the early return, the prefix
    // compared below would shrink to "/", which any absolute path matches.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(path);
    // The parent is resolved, not the entry itself, so a link is judged by the folder it stands in
    // and not by its target. With root /opt/m, /opt/m/System/a passes by its parent /opt/m/System,
    // while /opt/m2/a fails because the slash is part of the compared prefix. A parent that no
    // longer exists resolves to an empty text and gives false.
    const QString parent = QFileInfo(QFileInfo(clean).absolutePath()).canonicalFilePath();
    // The folder the entry stands in must be the root or below it, after every link of the way was resolved.
    if (parent != canonicalRoot && !parent.startsWith(canonicalRoot + QLatin1Char('/')))
        return false;
    return QFileInfo(clean).fileName() != QLatin1String("..");
}

// A text file as UTF-8, its byte-order mark dropped.
bool readText(const QString& path, QString& text)
{
    QByteArray bytes;
    if (FileCtrl2::readFileBytes(path, bytes) != rOk)
        return false;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    text = QString::fromUtf8(bytes);
    return true;
}

// The common form for comparing folders as text: no trailing slash, no doubled slashes.
// ensureFolder() needs it too, since the absolutePath() of "/a/b/" would be "/a/b" and not the
// parent "/a".
QString folderText(const QString& folder)
{
    return QDir::cleanPath(folder);
}

// True (and reported) when a link stands at path or at a folder between it and base. Only the chosen folder
// is written: a link inside it, planted by whoever else may write there, would carry the files elsewhere.
bool linkBelow(const QString& base, const QString& path)
{
    const QString root = folderText(base);
    QString p = folderText(path);
    // Climbs from path towards base and stops before base itself: for base /opt/m and path
    // /opt/m/System/x, the second and then /opt/m/System are tested. A path outside base, such as
    // the menu folder, ends the loop at once and gives false.
    while (p.size() > root.size() && p.startsWith(root + QLatin1Char('/'))) {
        if (FileCtrl2::refuseLink(p, QStringLiteral("TInstall.ensureFolder()")))
            return true;
        p = QFileInfo(p).path();
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- TInstall

QString TInstall::destination() const
{
    return FileCtrl2::withTrailingDelimiter(QString::fromUtf8(m_order.DestPath8));
}

// Checks that run before anything is unpacked. Each failure sets ErrorText along with the returned
// code, "\r" separating the message from the folder. Folders made here go into DirList, which
// execute() later writes to the log.
TStandardResult TInstall::prepare(bool withHook)
{
    if (m_order.DestPath8.isEmpty()) {
        m_options.ErrorText = ErrorUnit::getResultText(rNoPath);
        return rNoPath;
    }
    if (withHook) {
        if (!InstallUnit::installFilesHook()) {
            m_options.ErrorText = QStringLiteral("Error #46");
            return rParametersErr;
        }
        // The last argument is false here and true in execute(), so the same hook is called once
        // ahead of the writing and once for it. It runs before the destination is created, so a
        // refusal leaves no folder behind.
        if (!InstallUnit::installFilesHook()(*this, true, false)) {
            m_options.ErrorText = QStringLiteral("Error #290 b");
            return rErr;
        }
    }
    const QString dest = destination();
    // A relative destination would depend on the current folder of the process, and the log and
    // the entries store this path for later runs.
    if (!QDir::isAbsolutePath(dest) || !ensureFolder(dest)) {
        m_options.ErrorText = ErrorUnit::getResultText(53) + QLatin1Char('\r') + dest;
        return static_cast<TStandardResult>(53);
    }
    const TStandardResult writable = FileCtrl2::checkFolderWritable(dest, false);
    if (writable != rOk) {
        m_options.ErrorText = ErrorUnit::getResultText(writable) + QLatin1Char('\r') + dest;
        return writable;
    }
    return rOk;
}

// The order of the steps matters. The files come first because the entries use the icon in
// System/, the log comes after whatever adds lines to it, and the program is started once the log
// stands.
TStandardResult TInstall::execute(bool withHook)
{
    if (withHook) {
        if (!InstallUnit::installFilesHook()) {
            m_options.ErrorText = QStringLiteral("Error #48");
            return rParametersErr;
        }
        if (!InstallUnit::installFilesHook()(*this, true, true)) {
            m_options.ErrorText = QStringLiteral("Error #49");
            // What was unpacked by then is listed, so an uninstall can still remove it.
            writeInstallLog();
            return rErr;
        }
    }
    // Has to precede the log, since it adds the UninstallKey line to ExtraLines. When it fails,
    // the log is still written so that the unpacked files stay removable.
    if (m_order.UninstallEntry && !writeUninstallEntry()) {
        m_options.ErrorText = QStringLiteral("Error #50");
        writeInstallLog();
        return static_cast<TStandardResult>(54);
    }
    // The results of both calls are dropped on purpose of the flow: a missing icon or menu entry
    // does not turn a complete set of files into a failed install.
    if (m_order.DesktopIcon)
        createDesktopShortcut();
    if (m_order.StartMenu)
        createStartMenuEntry();
    // Without its log an installation could not be removed again: that is a failed install.
    if (!writeInstallLog()) {
        m_options.ErrorText =
            ErrorUnit::getResultText(rErr) + QLatin1Char('\r') + destination() + QStringLiteral("System/install.log");
        return rErr;
    }
    // From here on the installation counts as done. A program that does not start shows up in
    // Started and leaves the result at rOk.
    m_options.Installed = true;
    m_options.Started = false;
    if (m_order.StartProgram)
        m_options.Started = InstallUnit::startInstalledProgram(installedExePath());
    return rOk;
}

// Creates a folder with its missing parents and records each one it made, parents first. For
// /home/u/a/b with /home/u present, DirList gains /home/u/a and then /home/u/a/b.
bool TInstall::ensureFolder(const QString& folder)
{
    const QString path = folderText(folder);
    // Must come before the isDir() test, which follows links and would accept a linked folder as
    // an existing one.
    if (!m_order.DestPath8.isEmpty() && linkBelow(destination(), path))
        return false;
    // A folder that was there already is not recorded, so the log lists as Dir= just what this
    // install created.
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    // Ends the recursion at the top, where the parent of "/" is "/" again.
    if (path.isEmpty() || parent.isEmpty() || parent == path)
        return false;
    if (!ensureFolder(parent))
        return false;
    if (!QDir().mkdir(path))
        return false;
    DirList << path;
    return true;
}

// The way to write a file that the uninstaller shall find: the folder is made when missing, and
// the name is logged after the bytes were written, so a failed write adds no File= line.
bool TInstall::writeFile(const QString& fileName, const QByteArray& data)
{
    if (fileName.isEmpty() || !ensureFolder(QFileInfo(fileName).absolutePath()))
        return false;
    if (FileCtrl2::writeFileBytes(fileName, data.constData(), data.size()) != rOk)
        return false;
    logFile(fileName);
    return true;
}

// Adds a name once, ignoring case and keeping the first spelling, so a file written twice in a run
// gives one line in the log. Files created by other means than writeFile(), such as the shortcuts,
// have to be passed here by the caller.
void TInstall::logFile(const QString& fileName)
{
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return;
    const bool listed = std::any_of(FileList.cbegin(), FileList.cend(),
                                    [&name](const QString& f) { return f.compare(name, Qt::CaseInsensitive) == 0; });
    if (!listed)
        FileList << name;
}

// Empty when the destination or the program name is not set, which keeps a bare folder from being
// taken for a program path.
QString TInstall::installedExePath() const
{
    if (m_order.DestPath8.isEmpty() || m_options.ExeName.isEmpty())
        return {};
    return destination() + m_options.ExeName;
}

// Copies the icon out of the installed System folder, so the files must have been unpacked before.
// Going through writeFile() creates the icon folder and logs the copy, which lets the uninstaller
// remove it.
bool TInstall::writeIcon(const QString& folder)
{
    QByteArray icon;
    if (FileCtrl2::readFileBytes(destination() + QStringLiteral("System/") + QLatin1String(InstallUnit::IconFileName),
                                 icon) != rOk)
        return false;
    return writeFile(FileCtrl2::withTrailingDelimiter(folder) + QLatin1String(InstallUnit::IconFileName), icon);
}

bool TInstall::createDesktopShortcut()
{
    // Nothing is installed for all users without administrator rights: the icon goes on this user's desktop.
    const QString folder = InstallUnit::desktopFolder();
    // The desktop entry refers to the icon inside the installation; no copy is made, unlike for
    // the menu entry.
    const QString icon = destination() + QStringLiteral("System/") + QLatin1String(InstallUnit::IconFileName);
    if (!UnitMorvek100Win::createShortcut(installedExePath(), {}, folder, m_options.DisplayName, icon))
        return false;
    const QString entry =
        FileCtrl2::withTrailingDelimiter(folder) + UnitMorvek100Win::shortcutFileName(m_options.DisplayName);
    // Logged before the permissions are changed, so the entry can be uninstalled even when that
    // later step fails.
    logFile(entry);
    // Desktops start a launcher on the desktop only when it may run, some only once it is marked trusted.
    QFileDevice::Permissions mode = QFile::permissions(entry) | QFileDevice::ExeOwner;
    // Whoever may read the entry may also run it: 0644 becomes 0755, and 0600 becomes 0700.
    if (mode & QFileDevice::ReadGroup)
        mode |= QFileDevice::ExeGroup;
    if (mode & QFileDevice::ReadOther)
        mode |= QFileDevice::ExeOther;
    if (!QFile::setPermissions(entry, mode))
        return false;
    platform::desktopServices().trustLauncher(entry);
    return true;
}

bool TInstall::createStartMenuEntry()
{
    // Where this user's desktop reads its menu, also for "all users": a system-wide menu needs administrator
    // rights, which the program never asks for.
    const QString share = dataHome();
    // These two paths must stay the same as menuFolder() and iconFolder(). The uninstaller accepts
    // logged files outside the installation by comparing with those, and an entry written
    // elsewhere would be left in place.
    const QString menu = share + QStringLiteral("applications/");
    const QString icons = share + QStringLiteral("icons/hicolor/256x256/apps/");
    if (!ensureFolder(menu))
        return false;
    // A failed icon copy is tolerated: the entry is then created with an empty icon path.
    const QString icon = writeIcon(icons) ? icons + QLatin1String(InstallUnit::IconFileName) : QString();
    if (!UnitMorvek100Win::createShortcut(installedExePath(), {}, menu, m_options.DisplayName, icon))
        return false;
    logFile(menu + UnitMorvek100Win::shortcutFileName(m_options.DisplayName));
    return true;
}

bool TInstall::writeUninstallEntry()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The stamp, precise to the second, gives a reinstall its own entry beside the older one. The
    // leading space is part of the format because findUninstallKey() looks for KeyBase followed by
    // a space.
    const QString key = m_options.KeyBase + now.toString(QStringLiteral(" yyyy-MM-dd hh.mm.ss"));
    const QString folder = InstallUnit::uninstallFolder();
    // Made without ensureFolder(), so it does not appear in DirList; uninstall() removes this
    // folder and its parents by itself.
    if (!QDir().mkpath(folder))
        return false;
    const QString exe = installedExePath();
    QString text = QStringLiteral("[Uninstall]\n");
    // DisplayIcon does more than name a picture: findUninstallKey() cuts the folder off its value
    // to tell which installation an entry belongs to, so it has to stay the full program path.
    const std::pair<const char*, QString> values[] = {
        {"DisplayName", m_options.DisplayName},
        {"UninstallString", QLatin1Char('"') + exe + QStringLiteral("\" /action=uninstall")},
        {"DisplayIcon", exe},
        {"Publisher", m_options.Publisher},
        {"URLInfoAbout", m_options.URLInfoAbout},
        {"DisplayVersion", m_options.DisplayVersion},
        {"EstimatedSize", QString::number(m_options.EstimatedSize)},
        {"InstallDate", now.toString(QStringLiteral("yyyyMMdd"))},
        {"NoModify", QStringLiteral("1")},
        {"NoRepair", QStringLiteral("1")},
    };
    for (const auto& [name, value] : values)
        text += QLatin1String(name) + QLatin1Char('=') + value + QLatin1Char('\n');
    if (FileCtrl2::writeFileAtomic(folder + key + QStringLiteral(".ini"), text.toUtf8()) != rOk)
        return false;
    // Replaces an earlier line, so the log names one key even if this method runs twice on the
    // same object.
    ExtraLines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("UninstallKey=")); });
    ExtraLines << QStringLiteral("UninstallKey=") + key;
    return true;
}

// Writes the list that uninstall() works from. The log does not list itself; the uninstaller
// deletes it by its fixed place under System/.
bool TInstall::writeInstallLog()
{
    const QString dest = destination();
    if (dest.isEmpty() || !ensureFolder(dest + QStringLiteral("System")))
        return false;
    // The byte-order mark is followed by a line break, so the first line is empty and the mark
    // never sticks to a key. readText() drops it on the way back.
    QByteArray text("\xEF\xBB\xBF\r\n");
    text += "LogFileType=Velmo\tinstaller logfile\t3.0\r\n";
    text += "PgmPath=" + dest.toUtf8() + "\r\n";
    text += "PgmVersion=" + m_options.DisplayVersion.toUtf8() + "\r\n";
    for (const QString& line : ExtraLines)
        text += line.toUtf8() + "\r\n";
    for (const QString& file : FileList)
        text += "File=" + file.toUtf8() + "\r\n";
    // DirList holds parents before their children; written backwards, the deepest folder comes
    // first. uninstall() relies on this order when it climbs from emptied folders to their
    // parents.
    for (auto it = DirList.crbegin(); it != DirList.crend(); ++it)
        text += "Dir=" + it->toUtf8() + "\r\n";
    return FileCtrl2::writeFileAtomic(dest + QStringLiteral("System/install.log"), text) == rOk;
}

// ---------------------------------------------------------------- InstallUnit

namespace InstallUnit {

// Returned by reference so that it can be assigned. Being a local static, it exists from the first
// call on, whatever the order in which other units are initialized. Until it is set, prepare(true)
// and execute(true) fail with rParametersErr.
TInstallFilesHook& installFilesHook()
{
    static TInstallFilesHook hook;
    return hook;
}

QString desktopFolder()
{
    return FileCtrl2::withTrailingDelimiter(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString menuFolder()
{
    return dataHome() + QStringLiteral("applications/");
}

QString iconFolder()
{
    return dataHome() + QStringLiteral("icons/hicolor/256x256/apps/");
}

// The places searched for .desktop files that start the program. Autostart is among them although
// no install step here writes there, because an entry in it would go on calling a removed program.
QStringList entryFolders()
{
    return {desktopFolder(), menuFolder(),
            FileCtrl2::withTrailingDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
                QStringLiteral("autostart/")};
}

QString uninstallFolder()
{
    return dataHome() + QStringLiteral("Velmo/Morvek/uninstall/");
}

// The text shown after an install, with "\r" as line break. The %1 of the last part is replaced by
// the quoted file name of the running program, which is the installer and not the installed copy.
QString installedMessage(bool withStart)
{
    QString text = LngUnit::lngTextById(74) + QLatin1Char('\r');
    if (withStart)
        text += LngUnit::lngTextById(140) + QLatin1Char('\r');
    text += QLatin1Char('\r') +
            LngUnit::lngTextById(141).replace(
                QStringLiteral("%1"), QLatin1Char('"') + QFileInfo(PgmSet().exeFile).fileName() + QLatin1Char('"'));
    return text;
}

// The message travels as Base64 of its UTF-8 bytes, so its line breaks, quotes and non-ASCII
// letters pass as one plain argument.
bool startInstalledProgram(const QString& programPath)
{
    const QByteArray message = installedMessage(true).toUtf8().toBase64();
    return PgmSetUnit::runProgram(
        programPath, {QStringLiteral("/multistart"), QStringLiteral("/ShowMsg=") + QString::fromLatin1(message)});
}

namespace {

// Decides by the last suffix, ignoring case: "a.VDB" is kept data, "a.vdb.bak" is not. uninstall()
// uses it both to spare such files, even when the log lists them, and to sort the folders that
// remain.
bool isKeptData(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("vdb") || suffix == QLatin1String("vlg") || suffix == QLatin1String("filg") ||
           suffix == QLatin1String("bdb");
}

// A desktop or menu entry, or an icon, that an install of this product writes outside its folder.
bool isOwnXdgEntry(const QString& path, const TInstallOptions& options)
{
    // Both the exact name and the resolved folder must match. The entry's name is derived from
    // DisplayName, so the options given to uninstall() need the same DisplayName as at install
    // time.
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString name = info.fileName();
    const auto same = [&folder](const QString& f) { return folder == QFileInfo(f).canonicalFilePath(); };
    if (name == UnitMorvek100Win::shortcutFileName(options.DisplayName))
        return same(desktopFolder()) || same(menuFolder());
    return name == QLatin1String(IconFileName) && same(iconFolder());
}

// The menu and icon folders an install may make below the user's data folder, each with its parents up to
// that folder: the uninstaller removes those of them that it emptied.
QStringList ownXdgFolderChain()
{
    // With /home/u/.local/share as data folder this gives applications, then apps, 256x256,
    // hicolor and icons, each chain deepest first. The data folder itself is not included, since
    // the loop asks for a slash after it.
    QStringList folders;
    const QString home = QDir::cleanPath(dataHome());
    for (const QString& start : {menuFolder(), iconFolder()})
        for (QString f = QDir::cleanPath(start); f.startsWith(home + QLatin1Char('/')); f = QFileInfo(f).absolutePath())
            folders << f;
    return folders;
}

// Whether two paths name the same existing file.
bool sameFile(const QString& a, const QString& b)
{
    // A missing file has an empty canonical path, so two missing files do not count as the same.
    // Links are resolved, and a path that reaches the program through one still matches.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Searches all levels, hidden files included, and stops at the first hit. Linked folders are not
// entered, which is how QDirIterator behaves unless told to follow them.
bool holdsKeptData(const QString& folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (isKeptData(it.next()))
            return true;
    return false;
}

// The first line that starts with the name and "=" wins, compared with case. A missing name and an
// empty value both give an empty text.
QString valueOf(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines)
        if (line.startsWith(name + QLatin1Char('=')))
            return line.mid(name.size() + 1);
    return {};
}

} // namespace

// Removes an installation by its log. The stages depend on each other: find what starts the
// program, delete files, delete the log, delete emptied folders, list what remains, then remove
// the entries that pointed to the program.
TUninstallResult uninstall(const TInstallOptions& options, const QString& programFolder,
                           const QStringList& userDataFolders)
{
    TUninstallResult out;
    const QString root = FileCtrl2::withTrailingDelimiter(programFolder);
    const QString logPath = root + QStringLiteral("System/install.log");
    QString text;
    // With no readable log nothing is touched, as there is no record of what the installation
    // made.
    if (!readText(logPath, text) || text.isEmpty()) {
        out.result = rFileNotFound;
        return out;
    }
    // What starts the program from outside the installation is told while the program is still there to compare.
    const QString program = root + options.ExeName;
    QString exec;
    RegistryUnit::readRegString(exec, false, QStringLiteral("Exec"));
    const bool execNamesProgram = sameFile(exec, program);
    // Entries are matched by the program they start, not by name, so one that the user renamed or
    // copied is found as well.
    QStringList entries;
    for (const QString& folder : entryFolders())
        for (const QFileInfo& entry : QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files))
            if (sameFile(UnitMorvek100Win::shortcutTarget(entry.filePath()), program))
                entries << entry.filePath();
    // "\r\n" stands first in the pattern; otherwise each such pair would count as two breaks.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    QStringList dirs;
    QStringList emptiedFolders;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString& line = lines.at(i);
        // The lines are read from the end, so prepending restores the order of the log, deepest
        // folder first.
        if (line.left(4).compare(QLatin1String("dir="), Qt::CaseInsensitive) == 0)
            dirs.prepend(QDir::cleanPath(line.mid(4)));
        if (line.left(5).compare(QLatin1String("file="), Qt::CaseInsensitive) != 0)
            continue;
        const QString path = line.mid(5);
        if (isKeptData(path))
            continue;
        if (!liesInside(path, root) && !isOwnXdgEntry(path, options)) {
            // A log may have been edited: a line naming anything else is not followed.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                out.outside << path;
            continue;
        }
        // exists() follows links and is false for one whose target is gone, hence the second test.
        // A file that is already missing is no failure, and its folder is still noted for
        // clearing.
        const QFileInfo info(path);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
            out.failed << path;
        else
            emptiedFolders << QFileInfo(QDir::cleanPath(path)).absolutePath();
    }
    // Goes before the folders, because System could not become empty while the log stands in it.
    QFile::remove(logPath);
    const QString cleanRoot = QDir::cleanPath(root);
    const QStringList ownXdgFolders = ownXdgFolderChain();
    // rmdir() refuses a folder with content, and that refusal is the test for emptiness. The other
    // conditions limit it to real folders inside the installation or in the menu and icon chains.
    const auto removeIfEmpty = [&](const QString& folder) {
        const QFileInfo info(folder);
        if (info.isDir() && !info.isSymLink() &&
            (liesInside(folder, root) || ownXdgFolders.contains(QDir::cleanPath(folder))))
            QDir().rmdir(folder);
    };
    // This pass runs from the topmost folder down, so it clears folders that are empty already;
    // the next one climbs to their parents. For System/x and System, System is still filled when
    // tried here, x goes, and System goes as the parent of x below.
    for (qsizetype i = dirs.size() - 1; i >= 0; --i)
        removeIfEmpty(dirs.at(i));
    for (const QString& folder : dirs) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (dirs.contains(parent) || parent == cleanRoot)
            removeIfEmpty(parent);
    }
    // A reinstall logs no folder that was there already: the folders its files stood in go when emptied, up to
    // the installation folder, and so do the menu and icon folders of its entries.
    for (QString folder : emptiedFolders) {
        // Climbs one level per round. The slash after cleanRoot ends the climb below the
        // installation folder, which is removed separately afterwards.
        while (folder.startsWith(cleanRoot + QLatin1Char('/')) || ownXdgFolders.contains(folder)) {
            removeIfEmpty(folder);
            folder = QFileInfo(folder).absolutePath();
        }
    }
    if (QFileInfo(cleanRoot).isDir())
        QDir().rmdir(cleanRoot);
    // The folders the install made to reach its destination go too, once empty, the deepest first.
    for (const QString& folder : dirs) {
        // Applies once the installation folder is gone. If the install made /home/u/apps to reach
        // /home/u/apps/m, the log lists both, and apps is removed here provided nothing else
        // stands in it.
        const QFileInfo info(folder);
        if (!QFileInfo(cleanRoot).exists() && cleanRoot.startsWith(folder + QLatin1Char('/')) && info.isDir() &&
            !info.isSymLink())
            QDir().rmdir(folder);
    }
    // What is left is named once, by its topmost folder, with the reason it stays.
    QStringList remaining;
    for (const QString& folder : dirs + QStringList{cleanRoot})
        if (QFileInfo(folder).isDir() && !remaining.contains(folder) &&
            (folder == cleanRoot || liesInside(folder, root)))
            remaining << folder;
    for (const QString& folder : remaining) {
        // A folder below another remaining one is covered by that one's line: with /opt/m and
        // /opt/m/System left, /opt/m alone is reported.
        const bool nested = std::any_of(remaining.cbegin(), remaining.cend(), [&folder](const QString& other) {
            return folder.startsWith(other + QLatin1Char('/'));
        });
        if (nested)
            continue;
        (holdsKeptData(folder) ? out.dataFolders : out.otherFiles) << folder;
    }
    // Data kept outside the installation are named too, where the program would find them.
    for (const QString& folder : userDataFolders) {
        // Skipped when it equals or lies below a folder already reported. A folder without kept
        // data is not mentioned, and none of these folders is changed.
        const QString clean = QDir::cleanPath(folder);
        const bool named = std::any_of(out.dataFolders.cbegin(), out.dataFolders.cend(), [&clean](const QString& f) {
            return clean == f || clean.startsWith(f + QLatin1Char('/'));
        });
        if (!named && QFileInfo(clean).isDir() && holdsKeptData(clean))
            out.dataFolders << clean;
    }
    // Once the program is gone, nothing may go on starting it.
    if (!QFileInfo::exists(program)) {
        // The value is deleted if it named this program when the removal began; one that starts
        // another copy stays.
        if (execNamesProgram && !RegistryUnit::deleteRegValue(false, QStringLiteral("Exec")))
            out.failed << QStringLiteral("Exec");
        // Some of these were already deleted through their File= line, so a missing entry is not
        // counted as a failure.
        for (const QString& entry : entries)
            if (QFileInfo::exists(entry) && !QFile::remove(entry))
                out.failed << entry;
    }
    removeUninstallKeys(options.KeyBase, root);
    // The entries' folder, made by the first install, goes with the last entry.
    for (QString folder = QDir::cleanPath(uninstallFolder()); folder.startsWith(dataHome());
         folder = QFileInfo(folder).absolutePath()) {
        // Stops at the first folder that still holds something, such as the entry of a second
        // installation. The loop ends at the data folder as well, because dataHome() carries a
        // trailing slash that the cleaned path lacks.
        if (!QFileInfo(folder).isDir() || !QDir().rmdir(folder))
            break;
    }
    return out;
}

// Builds the text from the four lists, each with its heading and one path per line. An empty list
// leaves out its heading too, so a complete removal yields the first sentence alone.
QString uninstallReport(const TUninstallResult& result)
{
    const auto english = [](const char* text) {
        return LngEnv()->translateText(QLatin1String(text), langEnglish).text;
    };
    QString text = english("Morvek has been uninstalled.");
    const std::pair<const char*, const QStringList*> parts[] = {
        {"Your data were kept; they stay in:", &result.dataFolders},
        {"Kept, because they still hold files that the installation did not make:", &result.otherFiles},
        {"Could not be removed:", &result.failed},
        {"Left in place, because the installation log names them outside the installation:", &result.outside},
    };
    for (const auto& [heading, paths] : parts)
        if (!paths->isEmpty())
            text += QStringLiteral("\r\r") + english(heading) + QLatin1Char('\r') + paths->join(QLatin1Char('\r'));
    return text;
}

// Finds the entry of one installation. The space in the prefix keeps a KeyBase of "App" from
// matching a key that begins with "App2". Unreadable entries are passed over, and an empty text
// means that none matched.
QString findUninstallKey(const QString& keyBase, const QString& folder)
{
    const QString prefix = keyBase.toUpper() + QLatin1Char(' ');
    const QString wanted = FileCtrl2::withTrailingDelimiter(QDir::cleanPath(folder));
    const QStringList files = QDir(uninstallFolder()).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString key = file.left(file.size() - 4);
        if (!key.toUpper().startsWith(prefix))
            continue;
        QString text;
        if (!readText(uninstallFolder() + file, text))
            continue;
        const QString icon = valueOf(text.split(QLatin1Char('\n')), QStringLiteral("DisplayIcon"));
        // For "/opt/m/prog" the last slash is at 6, so the first 7 characters, "/opt/m/", are
        // compared with the wanted folder, which ends in a slash too.
        const qsizetype slash = icon.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0 && icon.left(slash + 1).compare(wanted, Qt::CaseInsensitive) == 0)
            return key;
    }
    return {};
}

// Reinstalls into one folder leave several stamped entries, so the search is repeated, for at most
// three removals per call. A file that cannot be deleted ends the loop, since the next search
// would return the same key. Returns how many were removed.
int removeUninstallKeys(const QString& keyBase, const QString& folder)
{
    int removed = 0;
    while (removed < 3) {
        const QString key = findUninstallKey(keyBase, folder);
        if (key.isEmpty() || !QFile::remove(uninstallFolder() + key + QStringLiteral(".ini")))
            break;
        ++removed;
    }
    return removed;
}

// Packs an order as two size bytes, low byte first, five flag bytes and the path between tabs. For
// /opt/m with DesktopIcon and StartProgram set, the bytes are 7 0 1 0 0 0 1, a tab, the path, a
// tab. SizeOfRec is also set in the caller's order, and the result is empty when the record cannot
// be added.
QByteArray installOrderToCommandStr(TInstallOrderRec& order)
{
    order.SizeOfRec = 7;
    QByteArray payload;
    payload.append(char(7)).append(char(0));
    // The order of the flags is the format: commandStrToInstallOrder() assigns them by position.
    for (bool flag : {order.DesktopIcon, order.StartMenu, order.AllUsers, order.UninstallEntry, order.StartProgram})
        payload.append(flag ? char(1) : char(0));
    payload += '\t' + order.DestPath8 + '\t';
    TCommandStr command;
    command.reset(1);
    if (!command.addCommand(1, '(', 0, payload))
        return {};
    return command.text();
}

bool commandStrToInstallOrder(const QByteArray& text, TInstallOrderRec& order)
{
    TCommandStr command;
    command.loadText(text);
    TCommandRec rec;
    // Records with another tag or group are skipped. The first matching one decides, whether it
    // proves valid or not.
    while (command.readNext(rec) == TCommandStr::ReadRecord) {
        if (rec.tag != '(' || rec.group != 1)
            continue;
        const QByteArray data(rec.data, rec.length);
        if (data.size() < 2)
            return false;
        const int size = uint8_t(data.at(0)) | (uint8_t(data.at(1)) << 8);
        // The size must cover its own two bytes and must not reach past the data, or the flags and
        // the path would be read from the wrong place.
        if (size < 2 || size > data.size())
            return false;
        order = TInstallOrderRec();
        order.SizeOfRec = static_cast<uint16_t>(size);
        bool* flags[] = {&order.DesktopIcon, &order.StartMenu, &order.AllUsers, &order.UninstallEntry,
                         &order.StartProgram};
        // A shorter record fills just the flags it has: with size 4 the first two are read and the
        // others keep their defaults. In a longer one the bytes after the fifth flag are passed
        // over, because the path is looked for from size on.
        for (int i = 0; i < 5 && 2 + i < std::min(7, size); ++i)
            *flags[i] = data.at(2 + i) != 0;
        // What follows the record starts with a tab, so the piece before it is empty and the path
        // is piece 1.
        const QList<QByteArray> parts = data.mid(size).split('\t');
        if (parts.size() < 2 || parts.at(1).isEmpty())
            return false;
        order.DestPath8 = parts.at(1);
        return true;
    }
    return false;
}

// Decodes the text again and compares it with the order before it is handed on. A path that
// contains a tab is caught here: "/a\tb" comes back as "/a", and the order is refused.
bool checkInstallOrderText(const QByteArray& base64, const TInstallOrderRec& order)
{
    TInstallOrderRec back;
    return commandStrToInstallOrder(QByteArray::fromBase64(base64), back) && back.SizeOfRec == order.SizeOfRec &&
           back.DestPath8 == order.DestPath8;
}

// Hands the order to a second, elevated run of this same program, as the Base64 value of
// /install.cs. installFromCommandLine() takes a value of this form. The packing comes first
// because it sets the SizeOfRec that the check compares.
bool runInstallOrderElevated(TInstallOrderRec& order)
{
    const QByteArray text = installOrderToCommandStr(order);
    if (text.isEmpty())
        return false;
    const QByteArray base64 = text.toBase64();
    if (base64.isEmpty() || !checkInstallOrderText(base64, order))
        return false;
    return PgmSetUnit::runProgramElevated(PgmSet().exeFile,
                                          {QStringLiteral("/elevated=runas"), QStringLiteral("/multistart"),
                                           QStringLiteral("/action=install.cs"),
                                           QStringLiteral("/install.cs=") + QString::fromLatin1(base64)});
}

bool installFromCommandLine(const QString& value, TInstallOptions& options)
{
    QByteArray text = value.trimmed().toLatin1();
    if (text.isEmpty()) {
        options.ErrorText = QStringLiteral("Parameter missing");
        return false;
    }
    // Restores "=" padding that may be absent from the value: 10 characters become 12.
    while (text.size() % 4 != 0)
        text += '=';
    // Decoding is strict, so a stray character gives an error; by default Qt would skip it and
    // return altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        options.ErrorText = QStringLiteral("Decode error #1");
        return false;
    }
    TInstallOrderRec order;
    if (!commandStrToInstallOrder(decoded.decoded, order)) {
        options.ErrorText = QStringLiteral("Decode error #2");
        return false;
    }
    // One object serves both calls, so the folders that prepare() creates are still in DirList
    // when execute() writes the log.
    TInstall install(options, order);
    if (install.prepare(true) != rOk)
        return false;
    return install.execute(true) == rOk;
}

} // namespace InstallUnit
