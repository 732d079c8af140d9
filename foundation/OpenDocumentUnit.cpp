/*
 * Hands a document to the desktop and tells the user, in their language, when it was not opened or
 * was opened only as a copy. openDocument calls handOverDocument, which supplies the folder for
 * copies, and then turns the result into a message and a yes or no. Nothing is kept between calls.
 */
#include "foundation/OpenDocumentUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/WideSLUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <utility>

namespace OpenDocumentUnit {

platform::TDocumentHandOver handOverDocument(const QString& path, platform::TDocumentOrigin origin)
{
    // The instance's own temporary folder: private, and gone with the instance.
    QString folder;
    WideSLUnit::getInstanceTempFolder(folder, true);
    // An empty folder is passed on as empty. Appending the name regardless would give the relative
    // path "Opened", which depends on the current directory.
    return platform::handOverDocument(path, folder.isEmpty() ? QString() : folder + QStringLiteral("Opened"), origin);
}

QString nothingOpensText(const QString& path)
{
    // Folders are tested first because their names can carry a suffix too: a folder called
    // "2024.pdf" must not be reported as a PDF file.
    if (QFileInfo(path).isDir())
        return LngUnit::translateGerman("Auf diesem Rechner zeigt kein Programm Ordner an.");
    // Only the part after the last dot counts, in lower case: "Brief.DOCX" gets the Word text,
    // while "a.tar.gz" is judged as "gz" and gets the general one.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return LngUnit::translateGerman("Auf diesem Rechner öffnet kein Programm PDF-Dateien.");
    if (suffix == QLatin1String("docx") || suffix == QLatin1String("doc") || suffix == QLatin1String("rtf"))
        return LngUnit::translateGerman("Auf diesem Rechner öffnet kein Programm Word-Dokumente.");
    return LngUnit::translateGerman("Auf diesem Rechner öffnet kein Programm Dateien dieser Art.");
}

void tellNothingOpens(const QString& path)
{
    MsgDlgUnit::showInfo(nothingOpensText(path) + QLatin1Char('\n') + QDir::toNativeSeparators(path));
}

bool openDocument(const QString& path, platform::TDocumentOrigin origin, bool* nothingOpensIt)
{
    using platform::THandOver;
    using platform::TProgramKind;
    const platform::TDocumentHandOver handed = handOverDocument(path, origin);
    // When the caller passes the flag it is set for every outcome, true only for NotOpened, and
    // that one message is left to the caller. The other refusals below still show theirs.
    if (nothingOpensIt)
        *nothingOpensIt = handed.result == THandOver::NotOpened;
    else if (handed.result == THandOver::NotOpened)
        tellNothingOpens(path);
    switch (handed.result) {
    case THandOver::Opened:
        // This still counts as success. The notice is needed because changes made in the copy
        // never reach the file the user picked.
        if (handed.copy)
            MsgDlgUnit::showInfo(
                LngUnit::translateGerman("Die Datei wurde geändert, während sie geprüft wurde. Geöffnet ist darum "
                                         "eine schreibgeschützte Kopie; Änderungen darin werden nicht in der Datei "
                                         "gespeichert. Öffnen Sie die Datei noch einmal, um sie zu bearbeiten:") +
                QLatin1Char('\n') + path);
        return true;
    // No message here: it was shown before the switch, or the caller took it over through the
    // flag.
    case THandOver::NotOpened:
        return false;
    case THandOver::Missing:
        MsgDlgUnit::showFileNotFound(path);
        return false;
    case THandOver::NotPlainFile:
        MsgDlgUnit::showError(
            LngUnit::translateGerman("Die Datei ist ein Ordner, eine Pipe oder ein Gerät und wird nicht geöffnet:") +
            QLatin1Char('\n') + path);
        return false;
    case THandOver::Unreadable:
        MsgDlgUnit::showError(
            LngUnit::translateGerman("Die Datei konnte nicht gelesen und darum nicht geöffnet werden:") +
            QLatin1Char('\n') + path);
        return false;
    case THandOver::CopyFailed:
        // A document the program made is opened as a copy in any case, so a failed copy says
        // nothing about a change. A linked file is copied only after it changed during the check,
        // which is why the text further down mentions that.
        if (origin == platform::TDocumentOrigin::Made) {
            MsgDlgUnit::showError(LngUnit::translateGerman("Im temporären Ordner ließ sich keine Kopie der Datei "
                                                           "anlegen (ist er voll?). Sie wird nicht geöffnet:") +
                                  QLatin1Char('\n') + path);
            return false;
        }
        MsgDlgUnit::showError(
            LngUnit::translateGerman("Die Datei wurde geändert, während sie geprüft wurde, und im temporären Ordner "
                                     "ließ sich keine Kopie davon anlegen (ist er voll?). Sie wird nicht geöffnet:") +
            QLatin1Char('\n') + path);
        return false;
    // The one case that leaves the switch; the refusal is put together below from kind and type.
    case THandOver::Program:
        break;
    }
    // The heading names what the file is: a disk image holds no program itself, the desktop would mount it.
    static const std::pair<TProgramKind, const char*> reasons[] = {
        {TProgramKind::Executable, "Sie ist ein ausführbares Programm."},
        {TProgramKind::Script, "Sie ist ein Skript."},
        {TProgramKind::Launcher, "Sie ist ein Starter, der ein Programm aufruft."},
        {TProgramKind::RunnableArchive, "Sie ist ein Archiv, das als Programm läuft."},
        {TProgramKind::Installer, "Sie ist ein Installationspaket."},
    };
    // Holds at most one sentence for the kind, then the type in brackets. A disk image has no row
    // in the table, so it adds no sentence and is explained by its heading alone.
    QStringList reason;
    for (const auto& [kind, text] : reasons)
        if (kind == handed.program.kind)
            reason << LngUnit::translateGerman(text);
    if (!handed.program.type.isEmpty())
        reason << QLatin1Char('(') + handed.program.type + QLatin1Char(')');
    const QString heading =
        handed.program.kind == TProgramKind::DiskImage
            ? LngUnit::translateGerman("Die Datei ist das Abbild eines Datenträgers, den der Desktop einbinden würde, "
                                       "und wird nicht geöffnet:")
            : LngUnit::translateGerman(
                  "Die Datei ist ein Programm, ein Skript oder ein Starter und wird nicht geöffnet:");
    // The reason gets a line of its own only when there is one, so the message never ends in an
    // empty line.
    MsgDlgUnit::showError(heading + QLatin1Char('\n') + path +
                          (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason.join(QLatin1Char(' '))));
    return false;
}

} // namespace OpenDocumentUnit
