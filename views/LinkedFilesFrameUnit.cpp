/*
 * Shows the files linked to one record in a grid and makes, opens, moves and removes those links.
 * The free functions let the user choose a file and store the chain of date group, entry,
 * attachment and file record under write access; the table builder walks the same chain back into
 * rows. The frame keeps only the record id: a row yields its attachment id, and file, folder and
 * path are looked up from that when needed. The record has to be set before the grid is filled,
 * and the grid filled before a row is searched by tag.
 */
#include "views/LinkedFilesFrameUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WindowFrameUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tools/TableGridUnit.h"
#include "views/LinkedFilesDataUnit.h"
#include "views/ViewsFiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>

using namespace LinkedFilesDataUnit;

using ViewsFiles::linksOf;

namespace {

// Can be null, so each caller tests the result. The frame keeps no pointer to the store and asks
// again when it needs one.
TMiniDB* store()
{
    return UnitMorvek100::openMainDB();
}

QString german(const char* text)
{
    return LngUnit::translateGerman(text);
}

// The text in the code is English here, unlike in german(), and is translated from there into the
// language now set.
QString english(const char* text)
{
    return LngUnit::TranslateTextTo(LngEnv(), QString::fromUtf8(text), langEnglish, LngUnit::getCurrentLangId(),
                                    langEnglish)
        .text;
}

// A deactivated attachment does not count, even where it is still linked to the file. deleteEntry
// uses the number to decide whether the file record can go, openFolder to tell the user how many
// links share the file.
int activeAttachmentsOf(TMiniDB& db, int64_t fileId)
{
    int n = 0;
    for (int64_t a : linksOf(db, fileId, AttachmentClass))
        if (db.isActive(a))
            ++n;
    return n;
}

} // namespace

namespace LinkedFilesFrameUnit {

QString displayFolder(const QString& storedPath)
{
    // The placeholder has ten characters, and so has the documents part with its separator.
    // "*DATAPATH*\Documents\2024\" loses the placeholder, the leading separator and "Documents\",
    // and is shown as the label followed by "2024\". Letter case and the kind of slash do not
    // matter; a path without the placeholder comes back unchanged.
    if (!storedPath.left(10).toUpper().startsWith(QLatin1String("*DATAPATH*")))
        return storedPath;
    QString rest = storedPath.mid(10);
    if (rest.startsWith(QLatin1Char('/')) || rest.startsWith(QLatin1Char('\\')))
        rest.remove(0, 1);
    if (rest.left(10).toUpper() == QLatin1String("DOCUMENTS\\") ||
        rest.left(10).toUpper() == QLatin1String("DOCUMENTS/"))
        rest.remove(0, 10);
    return LngUnit::translateGerman("intern Morvek") + QLatin1Char(' ') + rest;
}

TTable* makeLinksTable(int64_t recordId)
{
    auto* table = new TTable;
    TTableRow* header = table->getRow(0);
    header->kind = rkHeader;
    header->setCellText(0, german("Datum"));
    header->setCellText(1, LngUnit::lngTextById(199));
    header->setCellText(2, LngUnit::lngTextById(200));
    header->setCellText(3, german("Pfad"));
    table->fixedRows = 1;
    TMiniDB* db = store();
    // Without a store or a record the table keeps its header alone, so fillGrid has a table to
    // show either way.
    if (!db || recordId <= 0)
        return table;
    // An entry with three attachments gives three rows, which share the entry id in sortId2 but
    // differ in sortId1.
    for (int64_t group : linksOf(*db, recordId, DateGroupClass))
        for (int64_t entry : linksOf(*db, group, EntryClass))
            for (int64_t attachment : linksOf(*db, entry, AttachmentClass)) {
                if (!db->isActive(attachment))
                    continue;
                const int64_t file = fileOfAttachment(attachment);
                // Asking for the row at count() adds one at the end: with the header alone count()
                // is 1, so the first attachment gets row 1.
                TTableRow* row = table->getRow(table->count());
                row->sortId1 = attachment;
                row->sortId2 = entry;
                QString date;
                // This is the date of the file record, not that of the date group. Ten characters
                // are the length of an ISO date such as 2024-05-31; a time behind it is cut off.
                ParamsUnit::isoToDisplayDate(date, db->getValueW(file, "fdt").left(10));
                row->setCellText(0, date);
                // The entry's remark goes first; the attachment's own text is used when it is
                // empty.
                QString remark = db->getValueW(entry, "n");
                if (remark.isEmpty())
                    remark = db->getValueW(attachment, "n");
                row->setCellText(1, remark);
                row->setCellText(2, db->getValueW(file, "fnp"));
                row->setCellText(3, displayFolder(db->getValueW(folderOfFile(file), "path")));
            }
    return table;
}

// An empty result means that no free name was found, and the caller has to stop. The name is only
// tested, not reserved, so the copy itself must still refuse to overwrite.
QString copyName(const QString& name, const QString& targetFolder, const QString& sourceFolder,
                 const std::function<int()>& random)
{
    const QDir source(sourceFolder);
    // The data folder's side is looked at beneath the kept folder, as the copy is written there.
    const auto taken = [&](const QString& candidate) {
        // A size of zero counts as well, so an empty file blocks its name.
        return FileCtrl2::getFileSize(FileCtrl2::withTrailingDelimiter(targetFolder) + candidate) >= 0;
    };
    if (!taken(name))
        return name;
    const QFileInfo info(name);
    // The number goes before the last dot: "a.tar.gz" becomes "a.tar [137].gz". A name without a
    // dot has no extension, and ".cfg" has an empty base, which gives "[137].cfg" without a space
    // in front.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    // With random() below 100 each round has its own hundred: 100 to 199 first, then 200 to 299,
    // up to 999999 at most. No number comes twice, and the loop ends after 9999 rounds.
    for (int n = 100; n < 1000000; n += 100) {
        const QString number = QLatin1Char('[') + QString::number(random() + n) + QLatin1Char(']');
        const QString candidate = base.isEmpty() ? number + ext : base + QLatin1Char(' ') + number + ext;
        // A numbered name has to be free in the source folder too. The first test leaves that
        // folder out, because the file's own name exists there.
        if (!taken(candidate) && !source.exists(candidate))
            return candidate;
    }
    return {};
}

namespace {

// Sets path only when it returns true. Login and write mode are tested after the dialog and the
// message handling, so they hold for the time of linking and not for the time the dialog was
// opened.
bool chooseFile(int64_t recordId, QString& path)
{
    TMiniDB* db = store();
    platform::FileDialogRequest request;
    request.title = LngUnit::lngTextById(188) + QLatin1Char(' ') +
                    (db ? QString::fromUtf8(db->getCachedName(recordId)) : QString());
    if (!platform::dialogs().runFileDialog(request) || request.fileName.isEmpty())
        return false;
    platform::processMessagesGuarded();
    if (RunStateUnit::runState().LoggedUserId == 0) {
        UnitMorvek100Win::requireLogin();
        return false;
    }
    if (!store() || !UnitMorvek100Win::isWritableMode()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return false;
    }
    path = request.fileName;
    return true;
}

} // namespace

namespace {

// Tagged and untagged links both end here, under the right the caller passes. The order matters:
// write access, reload, record lock, then the changes inside one update bracket, which closes
// before the lock is released. The result is the id of the new attachment, or 0 when access, lock
// or saving failed.
int64_t linkPathUnder(TUserAuthIndex right, const QString& path, int64_t recordId, const QString& date,
                      const QString& tag, const QString& remark, bool linkDirect)
{
    TMiniDB* db = store();
    if (!db || recordId <= 0)
        return 0;
    TWriteAccess access(*db, right);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return 0;
    // A refused lock comes before the first change, so leaving here keeps the record as it was.
    if (!db->lockRecord(recordId, true, access.ticket(), false)) {
        access.forget();
        return 0;
    }
    int64_t attachment = 0;
    bool saved = true;
    {
        TUpdateBracket bracket(*db);
        const int64_t file = ensureFileRecord(realFileOf(path));
        attachment = file != 0 ? newAttachment(file) : 0;
        if (attachment != 0) {
            // An empty date stands for today, written as yyyy-MM-dd.
            const QString day = date.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : date;
            const int64_t entry =
                tag.isEmpty() ? addEntry(recordId, day, remark) : addEntryOnce(recordId, day, tag, remark);
            if (entry != 0)
                db->link(entry, attachment, EntryClass, AttachmentClass);
            // The direct link runs from the record straight to the attachment, past date group and
            // entry, and directAttachmentPath reads it back. A tagged link never gets one,
            // whatever linkDirect says.
            if (linkDirect && tag.isEmpty())
                db->setSingleLink(recordId, attachment, db->getClass(recordId), AttachmentClass, access.ticket());
        }
        // Closed by hand to learn whether it succeeded; the result is needed for the return value
        // after the unlock.
        saved = bracket.close();
    }
    db->unlockRecord(recordId);
    return saved && !db->savingFailed() ? attachment : 0;
}

} // namespace

int64_t linkPathToRecord(const QString& path, int64_t recordId, const QString& date, const QString& tag,
                         const QString& remark, bool linkDirect)
{
    TMiniDB* db = store();
    if (!db || recordId <= 0)
        return 0;
    return linkPathUnder(UserAuthUnit::editRightOfClass(db->getClass(recordId)), path, recordId, date, tag, remark,
                         linkDirect);
}

int64_t linkFileToRecord(int64_t recordId, const QString& date, const QString& remark, bool linkDirect)
{
    QString path;
    // A file joins the record: the right to change the record is asked before a file is chosen.
    if (recordId <= 0 || UserAuthUnit::CurrentUserAuth().isDeniedToChange(recordId) || !chooseFile(recordId, path))
        return 0;
    return linkPathToRecord(path, recordId, date, QString(), remark, linkDirect);
}

// Date and tag are both required, unlike in linkFileToRecord, where an empty date becomes today
// and no tag is passed.
int64_t linkFileToRecordOnce(int64_t recordId, const QString& date, const QString& tag, const QString& remark)
{
    QString path;
    if (recordId <= 0 || date.isEmpty() || tag.isEmpty() || !chooseFile(recordId, path))
        return 0;
    // A possession's file belongs to the handover: it is linked under the right that offers it, that of issuing keys.
    return linkPathUnder(UserCanKeyIssue, path, recordId, date, tag, remark, false);
}

// Follows only the direct link. A record with linked files but without a direct link gives an
// empty path.
QString directAttachmentPath(int64_t recordId)
{
    TMiniDB* db = store();
    if (!db || recordId <= 0)
        return {};
    const int64_t attachment = db->getFirstLink(recordId, AttachmentClass);
    return attachment != 0 ? fullPathOfFile(fileOfAttachment(attachment)) : QString();
}

void showLinkedFiles(QWidget* parentForm, int64_t recordId, const QString& tag)
{
    // Without a parent the main form serves. A parent of another type casts to null, and nothing
    // is shown.
    auto* form = qobject_cast<TContentForm*>(parentForm ? parentForm : UnitMorvek100Win::mainForm());
    TWindowFrame* window = form ? form->newWindowFrame(true) : nullptr;
    if (!window)
        return;
    auto* frame = new TLinkedFilesFrame(window);
    window->footPanel()->hide();
    window->setContent(frame, true);
    frame->setRecord(recordId);
    frame->fillGrid();
    window->fitToContent();
    TMiniDB* db = store();
    window->setTitle(db ? QString::fromUtf8(db->getCachedName(recordId)) : QString(), langFinal);
    window->setAutoCenter();
    if (!tag.isEmpty())
        frame->selectRow(frame->rowOfTag(tag));
    // The window can be destroyed while it runs modally, and this pointer then turns null. If it
    // still exists afterwards, the unique_ptr deletes it at the end of the function.
    QPointer<TWindowFrame> alive(window);
    window->showModal(frame->Grid);
    std::unique_ptr<TWindowFrame> owned(alive.data());
}

} // namespace LinkedFilesFrameUnit

TLinkedFilesFrame::TLinkedFilesFrame(QWidget* parent) : TGridContentFrame(parent)
{
    setObjectName(QStringLiteral("LinkedFilesFrame"));
    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    OpenFolder1 = GridPopup->addAction(german("Ordner öffnen"));
    OpenFolder1->setObjectName(QStringLiteral("OpenFolder1"));
    CopyToDatafolder1 = GridPopup->addAction(german("Datei in den Datenordner kopieren"));
    CopyToDatafolder1->setObjectName(QStringLiteral("CopyToDatafolder1"));
    DeleteEntry1 = GridPopup->addAction(german("Eintrag löschen ..."));
    DeleteEntry1->setObjectName(QStringLiteral("DeleteEntry1"));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu items act on the current row; the click position only places the menu. updateMenu
    // has to run before exec, so that the items are enabled for that row when the menu appears.
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = currentRow();
        updateMenu(row);
        GridPopup->exec(Grid->viewport()->mapToGlobal(at));
    });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { openRow(currentRow()); });
    connect(OpenFolder1, &QAction::triggered, this, [this] { openFolder(currentRow()); });
    connect(CopyToDatafolder1, &QAction::triggered, this, [this] { copyToDataFolder(currentRow()); });
    connect(DeleteEntry1, &QAction::triggered, this, [this] { deleteEntry(currentRow()); });
}

void TLinkedFilesFrame::setRecord(int64_t recordId)
{
    m_recordId = recordId;
}

void TLinkedFilesFrame::fillGrid()
{
    Grid->setTable(LinkedFilesFrameUnit::makeLinksTable(m_recordId), true, true);
    Grid->fitColumnWidths(true, 500);
}

// The tag is read from the entry, so an entry with several attachments matches in several rows and
// the first one is returned. The search starts at 1 because row 0 is the header.
int TLinkedFilesFrame::rowOfTag(const QString& tag) const
{
    TMiniDB* db = store();
    TTable* table = Grid->table();
    if (!db || !table || tag.isEmpty())
        return -1;
    for (int row = 1; row < table->count(); ++row)
        if (db->getValueW(table->getRow(row)->sortId2, "holg") == tag)
            return row;
    return -1;
}

// The header row, -1 for no row and a row past the end all give 0.
int64_t TLinkedFilesFrame::attachmentOfRow(int row) const
{
    TTable* table = Grid->table();
    return table && row >= 1 && row < table->count() ? table->getRow(row)->sortId1 : 0;
}

int64_t TLinkedFilesFrame::entryOfRow(int row) const
{
    TTable* table = Grid->table();
    return table && row >= 1 && row < table->count() ? table->getRow(row)->sortId2 : 0;
}

int TLinkedFilesFrame::currentRow() const
{
    return Grid->currentGridRow();
}

void TLinkedFilesFrame::selectRow(int row)
{
    // rowOfTag gives -1 for an unknown tag; the current row then stays.
    if (row >= 1)
        Grid->setCurrentGridRow(row);
}

void TLinkedFilesFrame::openRow(int row)
{
    const QString path = fullPathOfFile(fileOfAttachment(attachmentOfRow(row)));
    if (path.isEmpty())
        return;
    // The folders on the way are judged beneath the kept data folder; a link the user made at the file's own
    // name leads to the document it names, as the opener judges it.
    if (!FileCtrl2::fileExists(path, true))
        MsgDlgUnit::showFileNotFound(path);
    else
        OpenDocumentUnit::openDocument(path, platform::TDocumentOrigin::Linked);
}

void TLinkedFilesFrame::updateMenu(int row)
{
    const int64_t file = fileOfAttachment(attachmentOfRow(row));
    OpenFolder1->setEnabled(file != 0);
    // Removing an entry changes the record: offered only to who may change it.
    DeleteEntry1->setEnabled(file != 0 && UserAuthUnit::CurrentUserAuth().offersToChange(m_recordId));
    // Copying is offered only while the file lies outside the data folder; copyToDataFolder tests
    // this again for calls that do not come from the menu.
    const int64_t folder = folderOfFile(file);
    CopyToDatafolder1->setEnabled(folder != 0 && !isInDataFolder(folder));
}

void TLinkedFilesFrame::openFolder(int row)
{
    TMiniDB* db = store();
    const int64_t file = fileOfAttachment(attachmentOfRow(row));
    const QString path = fullPathOfFile(file);
    if (!db || path.isEmpty())
        return;
    if (FileCtrl2::fileExists(path, true)) {
        QString text;
        // With one use and with several there are separate texts, the second with the number in
        // place of %1. Without an active use only the place of the file is told.
        const int uses = activeAttachmentsOf(*db, file);
        if (uses == 1)
            text = LngUnit::lngTextById(192) + QLatin1Char('\n');
        else if (uses > 1)
            text = LngUnit::lngTextById(193).replace(QStringLiteral("%1"), QString::number(uses)) + QLatin1Char('\n');
        text += LngUnit::lngTextById(isInDataFolder(folderOfFile(file)) ? 194 : 195);
        MsgDlgUnit::showInfo(text);
        BasicsWinUnit::showFileInExplorer(path);
        return;
    }
    MsgDlgUnit::showFileNotFound(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (FileCtrl2::folderExists(folder))
        BasicsWinUnit::openFolderInExplorer(folder);
}

// The row's attachment is deactivated first and the file's active links are counted afterwards. A
// file with two links keeps one and stays in the store. A file with one link drops to zero: its
// record is deactivated too, and only then is the user asked about the file on disk.
void TLinkedFilesFrame::deleteEntry(int row)
{
    TMiniDB* db = store();
    const int64_t attachment = attachmentOfRow(row);
    const int64_t file = fileOfAttachment(attachment);
    if (!db || attachment == 0 || UserAuthUnit::CurrentUserAuth().isDeniedToChange(m_recordId) ||
        !db->deactivateRecordLocked(attachment, UserAuthUnit::editRightOfClass(db->getClass(m_recordId))))
        return;
    // Deactivating the file record removes its folder link: its path is taken first.
    const QString path = fullPathOfFile(file);
    // A file still used by another link is never offered for deletion.
    if (file != 0 && activeAttachmentsOf(*db, file) == 0 && db->deactivateRecordLocked(file, UserAuthUnit::editRightOfClass(db->getClass(m_recordId)))) {
        // Filled before the question, so the removed row is already gone behind the dialog.
        fillGrid();
        const QFileInfo info(path);
        const QString text = LngUnit::lngTextById(271) + QStringLiteral("\n\n") + LngUnit::lngTextById(196) +
                             QStringLiteral("\n\n") + info.fileName() + QLatin1Char('\n') + QStringLiteral("in ") +
                             info.absolutePath() + QStringLiteral("\n\n") + LngUnit::lngTextById(197);
        const int answer = MsgDlgUnit::askTaskDialog(window(), text, english("Keep file"),
                                                     english("Delete file from disk"), QString(), false);
        if (answer == 2 && !path.isEmpty() && !FileCtrl2::deleteFileRetry(path))
            MsgDlgUnit::showInfo(LngUnit::lngTextById(189) + QLatin1Char('\n') + path + QLatin1Char('\n') +
                                 LngUnit::lngTextById(190) + QLatin1Char('\n') + LngUnit::lngTextById(191));
    }
    fillGrid();
}

// The file is copied first, then the record is changed, and the source is offered for deletion
// last, so the record never names a copy that was not written. The file record moves, not the
// attachment: other records linked to the same file follow to the copy.
void TLinkedFilesFrame::copyToDataFolder(int row)
{
    TMiniDB* db = store();
    const int64_t file = fileOfAttachment(attachmentOfRow(row));
    if (!db || file == 0 || isInDataFolder(folderOfFile(file)) || !UnitMorvek100Win::isWritableMode() ||
        UserAuthUnit::CurrentUserAuth().isDeniedToChange(m_recordId))
        return;
    const QString source = fullPathOfFile(file);
    if (!FileCtrl2::fileExists(source, true)) {
        MsgDlgUnit::showFileNotFound(source);
        return;
    }
    const QString target = UnitMorvek100::getYearDocumentsFolder(true, true);
    if (target.isEmpty() || !FileCtrl2::folderExists(target)) {
        MsgDlgUnit::showError(LngUnit::lngTextById(169) + QLatin1Char('\n') +
                              UnitMorvek100::getYearDocumentsFolder(true, false));
        return;
    }
    const QFileInfo sourceInfo(source);
    const QString name = LinkedFilesFrameUnit::copyName(sourceInfo.fileName(), target, sourceInfo.absolutePath(),
                                                        [] { return int(QRandomGenerator::global()->bounded(100)); });
    // Written beneath the kept data folder through a temporary file; an existing file is never overwritten.
    if (name.isEmpty() ||
        !FileCtrl2::copyFileChecked(source, FileCtrl2::withTrailingDelimiter(target) + name, false, false, false))
        return;
    platform::processMessagesGuarded();
    {
        // Taken only after the copy is done, so write access is not held while a large file is
        // being copied.
        TWriteAccess access(*db, UserAuthUnit::editRightOfClass(db->getClass(m_recordId)));
        if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
            return;
        if (!db->lockRecord(file, true, access.ticket(), false)) {
            access.forget();
            return;
        }
        {
            TUpdateBracket bracket(*db);
            moveFileRecord(file, target, name);
            // The old full path is kept with the record, since folder and name now describe the
            // copy.
            db->setValueW(file, "origFn", source);
        }
        db->unlockRecord(file);
    }
    // The source is offered for deletion only when saving did not fail. Otherwise the stored
    // record may still name the source, which has to stay.
    if (!db->savingFailed() &&
        MsgDlgUnit::askYesNo(LngUnit::lngTextById(206) + QLatin1Char('\n') + LngUnit::lngTextById(207)) ==
            platform::drYes &&
        !QFile::remove(source))
        MsgDlgUnit::showInfo(LngUnit::lngTextById(189) + QLatin1Char('\n') + source + QLatin1Char('\n') +
                             LngUnit::lngTextById(190) + QLatin1Char('\n') + LngUnit::lngTextById(191));
    fillGrid();
}
