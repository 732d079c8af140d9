/*
 * Packs the program and its files into one setup file, and unpacks such a file again for an
 * install or into a temporary folder. makeSetup writes the bare program file followed by named
 * sections; each file group is a list of name and data records made by packFileList. installFiles
 * reads the same sections back and walks the lists with forEachPackedFile, writing through
 * TInstall. Both directions share the section names and the record tags, so these have to change
 * together. installInstallServices connects all this to the rest of the program and has to run
 * before the install services are used.
 */
#include "shell/InstallSetUnit.h"

#include "foundation/CommandStrUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/WaitPanel.h"
#include "shell/InstallFormUnit.h"
#include "store/MandantUnit.h"
#include "store/UnitMorvek100/ProgramInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>
#include <algorithm>
#include <limits>

namespace InstallSetUnit {

namespace {

// Section names used by the writer and the reader alike. A setup made under one name cannot be
// read under another.
const QByteArray PgmFiles = QByteArrayLiteral("PgmFiles");
const QByteArray MiscSysFiles = QByteArrayLiteral("MiscSysFiles");
const QByteArray LngFilesDe = QByteArrayLiteral("LngFiles:DE");
const QByteArray LngFilesEn = QByteArrayLiteral("LngFiles:EN");
// The user guides travel when the program folder has them; an installation does without.
const std::pair<const char*, const char*> Guides[] = {{"UserGuideDE.pdf", "Anleitung_MORVEK.pdf"},
                                                      {"UserGuideEN.pdf", "UserGuide.pdf"}};

// A packed name as a path below the folder; '' for one that is absolute or climbs out.
QString safeRelativePath(const QByteArray& name)
{
    // Names are packed with backslashes, so "System\Languages\a.txt" becomes
    // "System/Languages/a.txt". The test for ".." comes after cleanPath, which moves any climbing
    // to the front: "a/../../b" turns into "../b" and is refused.
    const QString path = QString::fromUtf8(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return {};
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return {};
    return clean;
}

// Calls onFile for each (name, data) pair of a packed list; false for a broken list.
template <typename F> bool forEachPackedFile(const QByteArray& packed, F onFile)
{
    // Tag '3' holds a name and tag '4' the data that belongs to it. The name waits in pending
    // until its data arrives, and onFile sees only complete pairs.
    TCommandStr command;
    command.loadText(packed);
    TCommandRec rec;
    QByteArray pending;
    bool hasPending = false;
    for (;;) {
        const int read = command.readNext(rec);
        if (read == TCommandStr::ReadEnd)
            return true;
        // No record and no regular end means a broken list, with one exception: an entirely empty
        // text is a list without files.
        if (read != TCommandStr::ReadRecord)
            return packed.isEmpty() && read == TCommandStr::ReadNoCommandStr;
        if (rec.tag == '3') {
            // Two names in a row would leave the first without data, so the list counts as broken.
            if (hasPending)
                return false;
            pending = QByteArray(rec.data, rec.length);
            hasPending = true;
        } else if (rec.tag == '4') {
            if (!hasPending)
                return false;
            hasPending = false;
            // A false from onFile stops the walk and becomes the result, so callers cannot tell it
            // from a broken list.
            if (!onFile(pending, QByteArray(rec.data, rec.length)))
                return false;
        } else {
            // A record with another tag is skipped but also drops a waiting name; data that
            // follows it then has no owner and fails.
            hasPending = false;
        }
    }
}

// A null pointer stands for the sections of the running program.
TFileSections& sectionsOr(TFileSections* sections)
{
    return sections ? *sections : SelfLoadSectionsUnit::getExeSections();
}

// Adds the execute bits to the permissions already set and keeps the rest. A missing file is
// passed over, which matters for Start, because a setup may be made without it.
void makeExecutable(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                        QFileDevice::ExeOther);
}

// The files of an earlier version that an update removes; only where an installation stood before, so a
// folder of the user's own that happens to be chosen keeps what it holds.
void removeObsoleteFiles(const QString& dest)
{
    QFile::remove(dest + QStringLiteral("uninstall.exe"));
    const QFileInfo help(dest + QStringLiteral("Help"));
    // removeRecursively on a link would empty the folder it points to, so a linked Help is left
    // alone.
    if (help.isDir() && !help.isSymLink())
        QDir(help.filePath()).removeRecursively();
    // Only these names are removed from System; anything else found there stays.
    for (const char* name : {"Morvek.lng", "DemoTour.lng", "DemoData-DE-PL.csv", "LockingPlan.lng", "SoCert.xml"}) {
        const QString path = dest + QStringLiteral("System/") + QLatin1String(name);
        if (!QFileInfo(path).isSymLink())
            QFile::remove(path);
    }
}

// Collects what goes into a group. Empty files, paths of 260 characters or more and folders whose
// own path is longer than 256 are left out without notice. Sorting makes the order in the setup
// independent of the order in which the disk lists the files.
QStringList filesOf(const QString& folder, bool recursive)
{
    QStringList files;
    if (folder.size() > 256)
        return files;
    QDirIterator it(folder, {QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).size() == 0 || path.size() >= 260)
            continue;
        files << path;
    }
    files.sort();
    return files;
}

} // namespace

void setDefaultInstallOptions(TInstallOptions& options)
{
    // Starts from fresh options, so nothing from an earlier use, such as ErrorText or Started,
    // survives.
    options = TInstallOptions();
    options.DisplayName = QStringLiteral("Morvek");
    options.DisplayVersion = UnitMorvek100::ProgramVersion;
    options.KeyBase = QStringLiteral("Morvek");
    // Fixed, not the running file's name: a setup file runs under a name of its own, and the program it carries
    // is packed under this one.
    options.ExeName = QLatin1String(InstallUnit::ProgramFileName);
    options.Publisher = QStringLiteral("Velmo");
    options.URLInfoAbout = QStringLiteral("https://www.velmo.example/morvek");
    options.EstimatedSize = 43008;
}

// Stops at the first refused name or failed write and returns false. Files written before that
// point are not taken back here.
bool unpackGroup(const QByteArray& packed, const QString& folder, TInstall& install)
{
    const QString base = FileCtrl2::withTrailingDelimiter(folder);
    return forEachPackedFile(packed, [&](const QByteArray& name, const QByteArray& data) {
        const QString relative = safeRelativePath(name);
        return !relative.isEmpty() && install.writeFile(base + relative, data);
    });
}

// The result says whether the list could be read, not whether the file was in it; a file that is
// not found gives true and empty data. Both names are compared with backslashes and without regard
// to case.
bool unpackFileFromSection(const QByteArray& packed, const QString& fileName, QByteArray& data)
{
    data.clear();
    QString wanted = fileName;
    wanted.replace(QLatin1Char('/'), QLatin1Char('\\'));
    bool found = false;
    const bool ok = forEachPackedFile(packed, [&](const QByteArray& name, const QByteArray& bytes) {
        // The first match wins. The walk goes on to the end all the same, so a list broken further
        // down still gives false.
        if (!found &&
            QString::fromUtf8(name).replace(QLatin1Char('/'), QLatin1Char('\\')).compare(wanted, Qt::CaseInsensitive) ==
                0) {
            data = bytes;
            found = true;
        }
        return true;
    });
    return ok;
}

QByteArray readEmbeddedFile(const QString& group, const QString& fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // A full path is cut down to its packed form: "/opt/Morvek/System/a.txt" has its "\System\"
    // found after the slashes are turned, and what remains is "System\a.txt". A name without that
    // part is looked up as it is.
    const qsizetype system = name.indexOf(QStringLiteral("\\System\\"), 0, Qt::CaseInsensitive);
    if (system >= 0)
        name = name.mid(system + 1);
    QByteArray packed;
    QByteArray data;
    if (!SelfLoadSectionsUnit::getExeSections().readSection(group.toUtf8(), true, packed) ||
        !unpackFileFromSection(packed, name, data))
        return {};
    return data;
}

// Each call creates a new Folder.GUID, so installing over an existing folder replaces the old one.
bool writeFolderIdIni(TInstall& install, const QString& folder)
{
    const QByteArray text = "Folder.Id=Velmo.Morvek.System\r\nApp.Id=Velmo.Morvek\r\nApp.Version=" +
                            UnitMorvek100::ProgramVersion.toUtf8() +
                            "\r\nFolder.GUID=" + QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toUtf8() +
                            "\r\n";
    return install.writeFile(FileCtrl2::withTrailingDelimiter(folder) + QStringLiteral("FolderId.ini"), text);
}

// With write false this is a trial run: the required sections and the guides present are read,
// nothing is written, and the result tells whether an install could read them all.
bool installFiles(TInstall& install, bool withProgramFiles, bool write, TFileSections* sections)
{
    if (write && install.order().DestPath8.isEmpty()) {
        MsgDlgUnit::showError(QStringLiteral("Err #294"));
        return false;
    }
    TFileSections& own = sectionsOr(sections);
    if (!own.isLoaded()) {
        MsgDlgUnit::showError(QStringLiteral("Err #295"));
        return false;
    }
    const QString dest = install.destination();
    // Determined before the first file is unpacked, so the answer describes what the folder held
    // earlier and not what this run puts there. Without write it stays false.
    const bool heldInstallation = write && QFileInfo(dest + QStringLiteral("System/install.log")).isFile() &&
                                  !QFileInfo(dest + QStringLiteral("System")).isSymLink();
    QList<QByteArray> groups{MiscSysFiles, LngFilesDe, LngFilesEn};
    if (withProgramFiles)
        groups.prepend(PgmFiles);
    for (const QByteArray& group : groups) {
        QByteArray packed;
        // The second read, with false, counts only when it gives an empty group. A group that has
        // content but cannot be read the first way ends the install.
        if (!own.readSection(group, true, packed) && !(own.readSection(group, false, packed) && packed.isEmpty()))
            return false;
        if (write && !unpackGroup(packed, dest, install))
            return false;
    }
    if (withProgramFiles) {
        for (const auto& [section, target] : Guides) {
            QByteArray data;
            // A guide that was not packed is no failure, but one that is there and cannot be read
            // is.
            if (!own.hasSection(section))
                continue;
            if (!own.readSection(section, true, data))
                return false;
            if (write && !install.writeFile(dest + QLatin1String(target), data))
                return false;
        }
    }
    if (!write)
        return true;
    if (withProgramFiles) {
        // The packed lists hold names and bytes only, not permissions, so the execute bits have to
        // be set again after unpacking.
        makeExecutable(install.installedExePath());
        makeExecutable(dest + QStringLiteral("Start"));
    }
    bool ok = writeFolderIdIni(install, dest + QStringLiteral("System"));
    // An existing Morvek.ini is kept as it is; only a missing one is created, with no content.
    if (ok && !QFileInfo::exists(dest + QStringLiteral("Morvek.ini")))
        ok = install.writeFile(dest + QStringLiteral("Morvek.ini"), QByteArray());
    if (withProgramFiles && heldInstallation)
        removeObsoleteFiles(dest);
    return ok;
}

// Unpacks the system and language groups but not the program itself. The base folder is switched
// only after everything has been written, so a failure leaves the program with the folder it had.
bool unpackProgramFilesToTemp()
{
    QString temp;
    WideSLUnit::getInstanceTempFolder(temp, true);
    if (temp.isEmpty())
        return false;
    TInstallOptions options;
    setDefaultInstallOptions(options);
    TInstallOrderRec order;
    order.DestPath8 = (FileCtrl2::withTrailingDelimiter(temp) + QStringLiteral("Program/")).toUtf8();
    TInstall install(options, order);
    if (!installFiles(install, false, true))
        return false;
    PgmSet().baseFolder = install.destination();
    return true;
}

// ---------------------------------------------------------------- setup maker

QList<QByteArray> packFileList(const QStringList& files, const QString& baseFolder, QString& failed,
                               const std::pair<QString, QByteArray>& last)
{
    // Writes each file as a '3' record with its name and a '4' record with its bytes, the form
    // forEachPackedFile reads. An unreadable file or one that cannot be added is named in failed,
    // and the result is empty.
    const QString base = FileCtrl2::withTrailingDelimiter(baseFolder);
    TCommandStr command;
    command.reset(1);
    for (const QString& file : files) {
        QByteArray bytes;
        if (FileCtrl2::readFileBytes(file, bytes) != rOk) {
            failed = file;
            return {};
        }
        // With base "/opt/m/" the file "/opt/m/System/a.txt" is packed as "System\a.txt". A file
        // outside the base keeps only its bare name.
        QString relative = file.startsWith(base) ? file.mid(base.size()) : QFileInfo(file).fileName();
        relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (!command.addCommand(1, '3', 0, relative.toUtf8()) || !command.addCommand(1, '4', 0, bytes)) {
            failed = file;
            return {};
        }
    }
    const auto& [lastName, lastBytes] = last;
    // Without a last file the list is a single piece of text.
    if (lastName.isEmpty())
        return {command.text()};
    // The last file gets only a record header with its length; its bytes follow as a piece of
    // their own, so a large program is not copied into the text. The header stores the length as a
    // 32-bit number, hence the limit. This failure leaves failed empty, and makeSetup notices it
    // by the empty result.
    if (lastBytes.size() > std::numeric_limits<int32_t>::max() || !command.addCommand(1, '3', 0, lastName.toUtf8()) ||
        !command.addRecordHeader(1, '4', 0, static_cast<int32_t>(lastBytes.size())))
        return {};
    return {command.text(), lastBytes};
}

namespace {

using SelfLoadSectionsUnit::CompressPartSize;
using SelfLoadSectionsUnit::TGoOn;
using SelfLoadSectionsUnit::TPieces;

// A compressed part takes far longer than a part read or written; weighed a few times more, the bar keeps some
// pace with the time and still moves visibly while the program file is read and the setup written.
constexpr int CompressWeight = 4;

// Rounds up: no bytes make 0 parts, one byte or exactly one part size makes 1, and a single byte
// more makes 2.
int partsOf(qint64 bytes)
{
    return static_cast<int>((bytes + CompressPartSize - 1) / CompressPartSize);
}

// The pieces as the target's new content through the safe save, in parts with a word to goOn after each; every
// part is handed to the disk at once, so the closing flush has little left to wait for. False when stopped or
// failed: the temporary file is gone then and the target as it was.
bool writeInParts(const QString& target, const TPieces& pieces, const TGoOn& goOn)
{
    FileCtrl2::TSafeSave save(target);
    if (save.open() != rOk)
        return false;
    QFile& file = save.file();
    qint64 written = 0;
    for (const QByteArray& piece : pieces) {
        for (qsizetype at = 0; at < piece.size(); at += CompressPartSize) {
            const qint64 part = std::min<qint64>(CompressPartSize, piece.size() - at);
            if (file.write(piece.constData() + at, part) != part)
                return false;
            // The offset counts across all pieces, since they follow each other in one file; at
            // only counts within the current piece.
            FileCtrl2::startWriteBack(file.handle(), written, part);
            written += part;
            if (!goOn())
                return false;
        }
    }
    return save.commit(false) == rOk;
}

} // namespace

// Reads the bare program, collects all sections as pieces in memory and writes the target last, so
// a stop or failure before that leaves no trace on the disk.
bool makeSetup(const QString& programFile, const QString& programFolder, const QString& targetFolder)
{
    platform::WaitPanel& wait = platform::waitPanel();
    // The panel comes first: reading the program file already takes a while.
    wait.show(LngUnit::translateGerman("Bitte warten"), true);
    // Covers every early return. fail and the success path hide the panel themselves before this
    // runs, so that their message does not appear while the panel is up.
    const auto hideWait = qScopeGuard([&] { wait.hide(); });
    const auto fail = [&wait](const QString& reason) {
        wait.hide();
        MsgDlgUnit::showError(reason.isEmpty() ? QStringLiteral("Err") : reason + QStringLiteral("\rErr"));
        return false;
    };
    // Each part of the program file read, compressed and written, the start, each group and each guide: the
    // bar moves, the window paints and Cancel is heard meanwhile; a cancelled run writes no file and says nothing.
    // The setup written is about half as long again as the program file; the bar is set right before writing.
    const int programParts = partsOf(QFileInfo(programFile).size());
    // For a program of 10 parts this gives 1 + 2 + 4 + 2 = 9 single steps, 10 * 5 = 50 for reading
    // and compressing, and 15 estimated for writing: 74 in total.
    platform::ProgressSteps steps(1 + 2 + 4 + static_cast<int>(std::size(Guides)) +
                                  programParts * (1 + CompressWeight) + programParts * 3 / 2);
    int done = 0;
    // Takes the weight in single steps, so a cancel is noticed within a heavy part too. done
    // counts the steps taken and is needed later to set the real maximum.
    const auto advance = [&](int weight) {
        for (int i = 0; i < weight; ++i) {
            ++done;
            if (!steps.step())
                return false;
        }
        return true;
    };
    const TGoOn readOrWrite = [&] { return advance(1); };
    const TGoOn compressing = [&] { return advance(CompressWeight); };
    if (!advance(1))
        return false;
    TFileSections self(programFile);
    QByteArray own;
    if (!self.readFileWithoutSections(own, readOrWrite) || own.isEmpty() || !self.SectionsArea.isEmpty())
        return false; // a setup file does not make setups
    const QString p = FileCtrl2::withTrailingDelimiter(programFolder);
    // The program file goes out as it is, followed by the sections; neither is copied into one buffer.
    TPieces setup{own};
    SelfLoadSectionsUnit::sectionPieces(SelfLoadSectionsUnit::MarkerName, {}, false, setup);
    SelfLoadSectionsUnit::sectionPieces("PgmVersion", {UnitMorvek100::ProgramVersion.toUtf8()}, false, setup);
    if (!advance(1))
        return false;

    // ReadMe.txt is required and ends the run when it is missing; Start is packed only if it
    // exists.
    const QString readMe = p + QStringLiteral("ReadMe.txt");
    if (!QFileInfo::exists(readMe))
        return fail(ErrorUnit::getResultText(rFileNotFound) + QLatin1Char('\r') + readMe);
    QStringList programFiles{readMe};
    if (QFileInfo::exists(p + QStringLiteral("Start")))
        programFiles << p + QStringLiteral("Start");
    QString failed;
    // The program goes in as it is without sections, under the name an installation starts it by.
    const TPieces packed = packFileList(programFiles, p, failed, {QLatin1String(InstallUnit::ProgramFileName), own});
    // A named file means that one could not be packed. An empty result without a name comes from
    // the program itself, which packFileList adds last.
    if (!failed.isEmpty())
        return fail(ErrorUnit::getResultText(rFileNotFound) + QLatin1Char('\r') + failed);
    if (packed.isEmpty())
        return fail(QString());
    if (!advance(1))
        return false;
    // The program group has no file list here because its pieces are already in packed. The system
    // group takes only the top level of its two folders, while the language groups go down into
    // subfolders.
    const struct
    {
        QByteArray name;
        QStringList files;
    } groups[] = {
        {PgmFiles, {}},
        {MiscSysFiles,
         filesOf(p + QStringLiteral("System/Languages/"), false) + filesOf(p + QStringLiteral("System/"), false)},
        {LngFilesDe, filesOf(p + QStringLiteral("System/Languages/de/"), true)},
        {LngFilesEn, filesOf(p + QStringLiteral("System/Languages/en/"), true)},
    };
    for (const auto& group : groups) {
        TPieces data = packed;
        if (group.name != PgmFiles) {
            // An empty group stops the run: installFiles asks for each of these groups, so a setup
            // should not leave with one that found no files.
            if (group.files.isEmpty())
                return fail(ErrorUnit::getResultText(rFileNotFound) + QLatin1Char('\r') +
                            QString::fromUtf8(group.name));
            data = packFileList(group.files, p, failed);
            if (!failed.isEmpty())
                return fail(ErrorUnit::getResultText(rFileNotFound) + QLatin1Char('\r') + failed);
        }
        // False can mean a cancel or a real failure. A cancel ends without a message, so the two
        // have to be told apart here.
        if (!SelfLoadSectionsUnit::sectionPieces(group.name, data, true, setup, compressing))
            return steps.cancelled() ? false : fail(QString());
        if (!advance(1))
            return false;
    }
    for (const auto& [section, source] : Guides) {
        const QString path = p + QLatin1String(source);
        if (QFileInfo::exists(path) &&
            !SelfLoadSectionsUnit::fileSectionPieces(section, path, true, setup, compressing))
            return steps.cancelled() ? false : fail(QString());
        // Counted even when the guide is missing, because the total above includes a step for each
        // guide.
        if (!advance(1))
            return false;
    }
    const QString target =
        FileCtrl2::withTrailingDelimiter(targetFolder) + QStringLiteral("Morvek_v") + UnitMorvek100::ProgramVersion;
    // Each piece is rounded up on its own, since writeInParts also starts a new part with every
    // piece: one byte over a part size and then a single byte make 2 + 1 = 3.
    int writeParts = 0;
    for (const QByteArray& piece : setup)
        writeParts += partsOf(piece.size());
    steps.setMaximum(done + writeParts);
    const bool written = QDir().mkpath(targetFolder) && writeInParts(target, setup, readOrWrite);
    // Asked before written, because a cancel also makes writeInParts return false and would
    // otherwise be reported as a write error.
    if (steps.cancelled())
        return false;
    if (!written)
        return fail(QStringLiteral("Err #04\r") + target);
    wait.hide();
    // The setup is itself a program to be started, and a newly written file does not have the
    // execute bits by itself.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                      QFileDevice::ExeOther);
    MsgDlgUnit::showInfo(LngUnit::translateGerman("Setup erzeugt!") + QLatin1Char('\r') + target);
    return true;
}

// ---------------------------------------------------------------- services

bool TInstallServices::makeSetup()
{
    const TPgmSet& pgm = PgmSet();
    return InstallSetUnit::makeSetup(pgm.exeFile, pgm.programFolder, InstallUnit::desktopFolder());
}

void TInstallServices::uninstall()
{
    TInstallOptions options;
    setDefaultInstallOptions(options);
    // Where the program finds the user's data, taken before the uninstall removes the settings that may name it.
    QStringList dataFolders;
    if (MandantUnit::findDataRoot(true, false)) {
        dataFolders << MandantUnit::dataRoot();
        MandantUnit::loadClientsRegister();
        const TMandantInfosArray& clients = MandantUnit::clientsRegister();
        // Starts at 1, so entry 0 of the register adds no folder. Clients without a base folder
        // are skipped.
        for (size_t i = 1; i < clients.size(); ++i) {
            QString folder;
            MandantUnit::clientBaseFolder(folder, &clients.at(i));
            if (!folder.isEmpty())
                dataFolders << folder;
        }
    }
    const InstallUnit::TUninstallResult result = InstallUnit::uninstall(options, PgmSet().baseFolder, dataFolders);
    // Only this result is shown as an error. Any other, failures included, goes into the report.
    if (result.result == rFileNotFound) {
        MsgDlgUnit::showError(ErrorUnit::getResultText(rFileNotFound));
        return;
    }
    MsgDlgUnit::showInfo(InstallUnit::uninstallReport(result));
}

bool TInstallServices::installFromOrder(const QString& order, QString& errorText, bool& startedProgram)
{
    TInstallOptions options;
    setDefaultInstallOptions(options);
    const bool ok = InstallUnit::installFromCommandLine(order, options);
    // Both values are copied out on success and failure alike, since options ends with this call.
    errorText = options.ErrorText;
    startedProgram = options.Started;
    return ok;
}

bool TInstallServices::runInstallWindow(const QString& proposedFolder)
{
    // Has to come before the window is opened, because the form reads the preset in its
    // constructor.
    InstallFormUnit::presetFolder() = proposedFolder;
    TInstallOptions options;
    setDefaultInstallOptions(options);
    return InstallFormUnit::showInstallWindow(options);
}

bool TInstallServices::carriesProgramFiles()
{
    // Looks only for the section's presence; whether it can be read shows when it is unpacked.
    return SelfLoadSectionsUnit::getExeSections().hasSection(MiscSysFiles);
}

bool TInstallServices::unpackProgramFiles()
{
    return unpackProgramFilesToTemp();
}

QByteArray TInstallServices::readEmbeddedFile(const QString& name)
{
    return InstallSetUnit::readEmbeddedFile(QString::fromUtf8(MiscSysFiles), name);
}

// The services object is static because setInstallServices does not take ownership and keeps using
// it. The hook gives InstallUnit access to installFiles, so a TInstall can unpack files without
// InstallUnit knowing the section format.
void installInstallServices()
{
    static TInstallServices services;
    InstallUnit::installFilesHook() = [](TInstall& install, bool withProgramFiles, bool write) {
        return installFiles(install, withProgramFiles, write);
    };
    shell::setInstallServices(&services);
}

} // namespace InstallSetUnit
