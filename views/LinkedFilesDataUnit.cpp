/*
 * Maps disk files to records in the main database: an attachment links to a file record, which
 * links to its folder record, and dated entries hang on a record through one group per date. The
 * find functions only look up; the ensure functions look up first and create on a miss, so a known
 * path keeps its record. Folder paths are stored in placeholder form and turned back when a full
 * path is built. Without a store, lookups and creations give 0, false or an empty text.
 */
#include "views/LinkedFilesDataUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/ItemListUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "views/ViewsFiles.h"

#include <QFileInfo>

namespace LinkedFilesDataUnit {

using ViewsFiles::linksOf;

namespace {

// May be null, so the result is tested before it is used.
TMiniDB* store()
{
    return UnitMorvek100::openMainDB();
}

// A record that exists but was deactivated is wanted again.
void reactivate(TMiniDB& db, int64_t id)
{
    // Deleting "v" makes the record active again. Id 0 is accepted, since folderOfFile gives 0 for
    // a file without a folder.
    if (id != 0 && !db.isActive(id))
        db.deleteValue(id, "v");
}

} // namespace

TRealFileNameRec realFileOf(const QString& path)
{
    const QFileInfo info(path);
    TRealFileNameRec rec;
    rec.folder = FileCtrl2::withTrailingDelimiter(info.absolutePath());
    rec.fileName = info.fileName();
    // A missing file gets size -1 and no date, so ensureFileRecord stores neither for it.
    rec.size = info.exists() ? info.size() : -1;
    if (info.exists())
        rec.dateTime = info.lastModified();
    return rec;
}

QString storedFolderForm(const QString& folder)
{
    return PgmSetUnit::dataPathToPlaceholder(folder);
}

int64_t findFolderRecord(const QString& folder)
{
    TMiniDB* db = store();
    if (!db || folder.isEmpty())
        return 0;
    // Both sides are compared in placeholder form and upper case, so a path differing only in case
    // finds the same record.
    const QString wanted = storedFolderForm(folder).toUpper();
    TItemList folders;
    db->getIdsOfClass(FolderClass, &folders);
    for (int64_t id : folders.ids())
        if (db->getValueW(id, "path").toUpper() == wanted)
            return id;
    return 0;
}

int64_t ensureFolderRecord(const QString& folder)
{
    TMiniDB* db = store();
    if (!db || folder.isEmpty())
        return 0;
    if (const int64_t id = findFolderRecord(folder)) {
        // moveFileRecord deactivates a folder that has lost its last link; using the folder again
        // must undo that.
        reactivate(*db, id);
        return id;
    }
    const int64_t id = db->newRecord(FolderClass);
    if (id != 0)
        db->setValueW(id, "path", storedFolderForm(folder));
    return id;
}

bool isInDataFolder(int64_t folderId)
{
    TMiniDB* db = store();
    return db && folderId > 0 && PgmSetUnit::hasDataPathPlaceholder(db->getValueW(folderId, "path"));
}

int64_t findFileRecord(const TRealFileNameRec& file)
{
    TMiniDB* db = store();
    const int64_t folder = findFolderRecord(file.folder);
    if (!db || folder == 0)
        return 0;
    const QString wanted = file.fileName.toUpper();
    // Only files linked to this folder are searched, so the same name in two folders means two
    // records.
    for (int64_t id : linksOf(*db, folder, FileClass))
        if (db->getValueW(id, "fnp").toUpper() == wanted)
            return id;
    return 0;
}

int64_t ensureFileRecord(const TRealFileNameRec& file)
{
    TMiniDB* db = store();
    if (!db || file.folder.isEmpty() || file.fileName.isEmpty())
        return 0;
    if (const int64_t id = findFileRecord(file)) {
        reactivate(*db, id);
        reactivate(*db, folderOfFile(id));
        return id;
    }
    const int64_t folder = ensureFolderRecord(file.folder);
    const int64_t id = folder != 0 ? db->newRecord(FileClass) : 0;
    if (id == 0)
        return 0;
    db->setValueW(id, "fnp", file.fileName);
    if (file.dateTime.isValid())
        db->setValueW(id, "fdt", file.dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Sizes 0 (empty file) and -1 (missing file) both leave "fsz" unset.
    if (file.size > 0)
        db->setValue(id, "fsz", QByteArray::number(file.size));
    // findFileRecord searches through this link; without it the next call would create a second
    // record.
    db->link(id, folder, FileClass, FolderClass);
    return id;
}

int64_t fileOfAttachment(int64_t attachmentId)
{
    TMiniDB* db = store();
    return db && attachmentId > 0 ? db->getFirstLink(attachmentId, FileClass) : 0;
}

int64_t folderOfFile(int64_t fileId)
{
    TMiniDB* db = store();
    return db && fileId > 0 ? db->getFirstLink(fileId, FolderClass) : 0;
}

QString fullPathOfFile(int64_t fileId)
{
    TMiniDB* db = store();
    if (!db || fileId <= 0)
        return {};
    const QString name = db->getValueW(fileId, "fnp");
    const QString path = db->getValueW(folderOfFile(fileId), "path");
    // A missing name or folder gives an empty text, not half a path.
    if (name.isEmpty() || path.isEmpty())
        return {};
    const QString folder = PgmSetUnit::placeholderToDataPath(path);
    if (folder.isEmpty())
        return {};
    return FileCtrl2::withTrailingDelimiter(folder) + name;
}

// Changes only the records, not the file on disk. An empty folder or name leaves that part as it
// is, and the name is set even when the folder stays.
void moveFileRecord(int64_t fileId, const QString& newFolder, const QString& newName)
{
    TMiniDB* db = store();
    if (!db || fileId <= 0)
        return;
    if (!newFolder.isEmpty()) {
        const int64_t target = ensureFolderRecord(newFolder);
        const int64_t old = folderOfFile(fileId);
        if (target != 0 && target != old) {
            // The new link is made before the old one goes, so the file is not left without a
            // folder in between.
            db->link(fileId, target, FileClass, FolderClass);
            if (old != 0) {
                db->unlink(fileId, old, FileClass, FolderClass);
                // Other files may still use the old folder; it is deactivated only once nothing
                // links to it.
                if (!db->hasAnyLink(old))
                    db->deactivateRecord(old);
            }
        }
    }
    if (!newName.isEmpty())
        db->setValueW(fileId, "fnp", newName);
}

// Does not look for an existing attachment: two calls for one file give two records linked to it.
int64_t newAttachment(int64_t fileId)
{
    TMiniDB* db = store();
    if (!db || fileId <= 0)
        return 0;
    const int64_t id = db->newRecord(AttachmentClass);
    if (id != 0)
        db->link(id, fileId, AttachmentClass, FileClass);
    return id;
}

namespace {
int64_t dateGroup(TMiniDB& db, int64_t recordId, const QString& date)
{
    // Dates are compared as exact text, so the same day written in two formats would get two
    // groups.
    for (int64_t group : linksOf(db, recordId, DateGroupClass))
        if (db.getValueW(group, "d") == date)
            return group;
    const int64_t group = db.newRecord(DateGroupClass);
    if (group == 0)
        return 0;
    db.setValueW(group, "d", date);
    // The owner can be of various classes, so its class is read from the record for the link.
    db.link(group, recordId, DateGroupClass, db.getClass(recordId));
    return group;
}

int64_t newEntry(TMiniDB& db, int64_t group, const QString& remark, const QString& tag)
{
    const int64_t entry = db.newNamedRecord(EntryClass, remark.toUtf8(), {});
    if (entry == 0)
        return 0;
    if (!tag.isEmpty())
        db.setValueW(entry, "holg", tag);
    db.link(entry, group, EntryClass, DateGroupClass);
    return entry;
}
} // namespace

// Adds a new entry on each call, even for a repeated remark; entries with the same date share a
// group.
int64_t addEntry(int64_t recordId, const QString& date, const QString& remark)
{
    TMiniDB* db = store();
    if (!db || recordId <= 0 || date.isEmpty())
        return 0;
    const int64_t group = dateGroup(*db, recordId, date);
    return group != 0 ? newEntry(*db, group, remark, QString()) : 0;
}

int64_t addEntryOnce(int64_t recordId, const QString& date, const QString& tag, const QString& remark)
{
    TMiniDB* db = store();
    if (!db || recordId <= 0 || date.isEmpty() || tag.isEmpty())
        return 0;
    // The tag is searched in all date groups of the record, not just the one for this date. If tag
    // "A" was entered on day 1, a call with "A" for day 2 returns the day 1 entry, its date and
    // remark unchanged.
    for (int64_t group : linksOf(*db, recordId, DateGroupClass))
        for (int64_t entry : linksOf(*db, group, EntryClass))
            if (db->getValueW(entry, "holg") == tag)
                return entry;
    // Fetched only after the search, so a tag already present does not leave a new empty group
    // behind.
    const int64_t group = dateGroup(*db, recordId, date);
    return group != 0 ? newEntry(*db, group, remark, tag) : 0;
}

} // namespace LinkedFilesDataUnit
