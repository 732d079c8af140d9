#pragma once
#include "store/RecordClasses.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

// Documents linked to records: record -> date group (50) -> entry (51) -> attachment (54) -> file (53) ->
// folder (52), each link stored both ways. The routines run inside the caller's write access and update bracket.
namespace LinkedFilesDataUnit {

constexpr int DateGroupClass = RecordClass::AttachmentDateGroup;
constexpr int EntryClass = RecordClass::AttachmentEntry;
constexpr int FolderClass = RecordClass::AttachmentFolder;
constexpr int FileClass = RecordClass::AttachmentFile;
constexpr int AttachmentClass = RecordClass::Attachment;

// A file as the user chose it.
struct TRealFileNameRec
{
    QString folder; // with a trailing separator
    QString fileName;
    qint64 size = -1;
    QDateTime dateTime; // local last-write time; invalid when not known
};
TRealFileNameRec realFileOf(const QString& path);

// The folder as stored: the data folder replaced by the placeholder.
QString storedFolderForm(const QString& folder);
int64_t findFolderRecord(const QString& folder);
int64_t ensureFolderRecord(const QString& folder);
bool isInDataFolder(int64_t folderId);
int64_t findFileRecord(const TRealFileNameRec& file);
int64_t ensureFileRecord(const TRealFileNameRec& file);
int64_t fileOfAttachment(int64_t attachmentId);
int64_t folderOfFile(int64_t fileId);
QString fullPathOfFile(int64_t fileId);
void moveFileRecord(int64_t fileId, const QString& newFolder, const QString& newName);
int64_t newAttachment(int64_t fileId);
int64_t addEntry(int64_t recordId, const QString& date, const QString& remark);
int64_t addEntryOnce(int64_t recordId, const QString& date, const QString& tag, const QString& remark);

} // namespace LinkedFilesDataUnit
