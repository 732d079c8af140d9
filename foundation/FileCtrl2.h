#pragma once

#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// File utilities: deleting and renaming that survive read-only files and short-lived locks, whole-file reads
// and writes with result codes, stamps for change detection, temporary files, copying, file-name checks,
// byte-order marks, and files whose deletion is retried at program end.
//
// Names may use "\" between folders (stored paths from Windows workstations); they are converted at each
// file-system call. Routines ending in A take UTF-8 bytes.
namespace FileCtrl2 {

enum BOMType : int
{
    bomNotTested = 0,
    bomFileErr = 1,
    bomNoBOM = 2,
    bomNoBOM_useCodepage = 3,
    bomNoBOM_useUtf8 = 4,
    bomUTF8 = 5,
    bomUTF16LE = 6,
    bomUTF16BE = 7,
    bomUTF32LE = 8,
    bomUTF32BE = 9,
};
extern const char* const BOMTypeNames[10];

// Size and modification time of a file; equal stamps mean the file was not changed in between.
struct TFileStamp
{
    qint64 size = -1; // -1 when the file is missing
    qint64 time = 0;  // modification time in nanoseconds since the epoch; 0 when missing
    bool operator==(const TFileStamp&) const = default;
};

struct TFindData
{
    QString name; // the file name without folder
    qint64 size = -1;
    qint64 time = 0; // as in TFileStamp
    bool isFolder = false;
    bool readOnly = false;
};

// Access and sharing of openFileRetry, combined with |. Sharing is kept between the program's own opens
// through advisory locks.
namespace OpenMode {
constexpr int Read = 0;
constexpr int Write = 1;
constexpr int ReadWrite = 2;
constexpr int ShareExclusive = 0x10; // nobody else may have it open with a lock
constexpr int ShareDenyWrite = 0x20; // others may read
constexpr int ShareDenyNone = 0x40;
} // namespace OpenMode

// --- deleting, renaming, copying ---

// "Read-only" is a file without the owner's write permission.
// 9 cleared, 8 was not read-only, 37 not found, 10 could not be changed.
TStandardResult clearReadOnly(const QString& name);
// Up to 4 attempts, 300 ms apart, keeping the window alive; true also for an empty name or a file that has
// disappeared meanwhile.
bool deleteFileRetry(const QString& name);
// True when the file is gone afterwards; failures show a message box.
bool deleteFileEvenIfReadOnly(const QString& name);
// Moves without replacing an existing target; up to 4 attempts, 300 ms apart.
bool moveFileRetry(const QString& source, const QString& target);

// Puts the complete file source in place of target in one atomic rename, so the target is at every moment
// either the old or the new file. With keepBackup the old target is first kept as target + ".bak" (an older
// .bak is replaced atomically too). On failure the target is untouched, a status entry and a message box
// report it, and the source stays where it is or, with dropSourceOnFailure, is deleted (deferred to program
// end when that fails). True when the source now stands under the target name.
bool forcedRenameFile(const QString& source, const QString& target, bool keepBackup, bool dropSourceOnFailure = false);

// How much of a safe save reaches the disk before it counts as done. always: the new file, then its folder.
// whenReplacing: the same when a file stands under the target name, so that a crash can never leave a half
// written file in place of a good one; a new file is only renamed into place, for files that are cheap to
// make again and whose loss on a crash costs a repeat (a printed PDF), not a booking.
enum class TSaveSync
{
    always,
    whenReplacing,
};

// The one way a user's file is replaced. The new content goes into a new temporary file beside the target
// (created exclusively, never through a link) that takes the old file's permissions; commit flushes it to disk
// once, puts it in place in one rename and then flushes the folder once. A link standing under the target's
// name is refused, never followed. Leaving the scope without a commit removes the temporary file.
class TSafeSave
{
public:
    explicit TSafeSave(const QString& target);
    ~TSafeSave();
    TSafeSave(const TSafeSave&) = delete;
    TSafeSave& operator=(const TSafeSave&) = delete;
    // 9 ready to write, 34 not a valid full file name, 36 a link stands under the target name (reported in
    // the status log and a message box), 39 no temporary file could be made.
    TStandardResult open();
    QFile& file() { return *m_file; }
    const QString& tempName() const { return m_tempName; }
    // The new file gets this modification time (nanoseconds since the epoch) instead of the time of writing.
    void setModificationTime(qint64 time) { m_mtime = time; }
    void setSync(TSaveSync sync) { m_sync = sync; }
    // 9 in place, 44 the content could not be written or flushed, 49 (or 36 for a link) not replaced; the
    // target is then as it was. stamp receives the new file's stamp. With messages a failed replacement is
    // reported as forcedRenameFile reports it.
    TStandardResult commit(bool keepBackup, TFileStamp* stamp = nullptr, bool messages = false);
    void cancel();

private:
    QString m_target;
    QString m_tempName;
    std::unique_ptr<QFile> m_file;
    qint64 m_mtime = -1;
    TSaveSync m_sync = TSaveSync::always;
};

// Puts finished, a complete file another writer made beside target (a library that writes its own temporary
// file), in place of target as TSafeSave::commit does without messages: it takes the old file's permissions, is
// flushed to disk, put in place in one rename and the folder flushed; a link under the target name is refused.
// On failure finished is removed and target is as it was. 9 in place, 34 not a valid full file name, 36 a link
// stands under the target name, 49 not replaced.
TStandardResult replaceWithFinishedFile(const QString& finished, const QString& target);

// Starts writing a stretch of an open file to disk and returns without waiting: a flush that follows then waits
// only for what is left. Only a hint; it makes nothing durable.
void startWriteBack(int fd, qint64 offset, qint64 length);

// Writes bytes as the whole new content of name through TSafeSave (without message box). The old file stays
// intact on every failure. 9 ok, 33 no name, 39 invalid name or the temporary file could not be made, 36 a
// link under the name, 44 write failed, 49 the replacement (or the backup) failed.
TStandardResult writeFileAtomic(const QString& name, const QByteArray& bytes, bool keepBackup = false,
                                TSaveSync sync = TSaveSync::always);

// A copy of the file (never through a link) in a new temporary file beside it, flushed to disk, with its
// permissions and modification time; empty when it could not be made whole.
QString copyBeside(const QString& name);

// Which faults of one place (a family of files the program keeps writing, such as a log) the user was told of.
// A write no button asked for (a change-table line, a background log) tells each kind once, until the place has
// stayed sound for a while (SoundSeconds from the first success after the last refusal) or is forgotten (a new
// login): a place that flips between sound and refused under a run of writes is told once, not at every flip, and
// a fault that comes back after the place had stayed sound is told again. A command the user pressed (set with
// setRefusing while it runs) is answered at every press, or a second press would look as if it had been done.
class TToldFaults
{
public:
    enum Kind : quint8
    {
        Link = 1,       // a link or something foreign in the place
        Swapped = 2,    // the folder swapped for another one
        Unreadable = 4, // a file there could not be read
        Unwritable = 8, // a file there could not be opened for writing
    };
    static constexpr qint64 SoundSeconds = 60;
    // True when the kind is to be told now: the first time it is met since the place last stayed sound, and every
    // time while a command refuses for the place; never while quiet.
    bool firstTime(Kind kind);
    // The place worked now.
    void sound();
    // Every kind is told again when it comes.
    void forget()
    {
        m_told = 0;
        m_soundSinceMs = -1;
    }
    // What the caller refuses while the place is refused (a booking), told with a refusal in place of the words
    // that the program tries again; empty: the program tries again at every change.
    const QString& refusing() const { return m_refusing; }
    void setRefusing(const QString& text) { m_refusing = text; }
    // While quiet, a fault is met without being told, so that whoever refuses for it later tells it.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool quiet() const { return m_quiet; }

private:
    // Forgets what was told once the place has been sound long enough.
    void settle(qint64 nowMs);

    quint8 m_told = 0;
    qint64 m_soundSinceMs = -1; // the first success after the last refusal; -1 while none
    QString m_refusing;
    bool m_quiet = false;
};

// True when name is a symbolic link, or anything else than a plain file or a folder (a named pipe, a socket, a
// device); the refusal is then reported (status entry under place and a message box naming it; with told, the box
// only when that kind was not told yet). Files the program writes in a shared folder are never written through a
// link someone planted there, nor waited for at a pipe.
bool refuseLink(const QString& name, const QString& place, TToldFaults* told = nullptr);
// True when name is what refuseLink refuses (not reported).
bool isLink(const QString& name);
// What a refusal of such a place tells the user, in the user's language: a link or something foreign at name, or
// with folderSwapped another folder put in the place of the one the program worked in; with triedAgain, that the
// program tries the place again at every change.
// With consequence, that is said in place of the program trying again.
QString placeRefusalText(const QString& name, bool folderSwapped, bool triedAgain = false,
                         const QString& consequence = {});
// True when something other than a plain file of this user stands under name (a link, a folder, another
// user's file); the refusal is then reported as refuseLink reports it. A finished document is never put in
// place of what someone else placed in a folder others may write.
bool refuseForeignEntry(const QString& name, const QString& place);
// Makes the folder where it is missing; false when a link or something other than a folder stands under its
// name (reported as refuseLink reports it). The program's own folders in a shared data folder are never
// reached through a link someone planted there.
bool makeFolderRefusingLinks(const QString& folder, const QString& place);
// True (reported as refuseLink reports it) when a link stands at name or at any level between base (excluded)
// and name, or, below a kept folder, anywhere on the way to name beneath it: no level below the folder the user
// chose is reached through a link.
// A name read from a shared folder is never a path: a link, a level above base or a part that is no plain name
// (see isPlainName) on the way below base is refused as well.
bool refuseLinkBelow(const QString& base, const QString& name, const QString& place, TToldFaults* told = nullptr);
// One level of a path as the program itself names it: not empty, not "." or "..", no "/" or "\\", no control
// character. Every name taken from a file others may write is checked so before it becomes part of a path.
bool isPlainName(QStringView name);

// Which folder a path named when it was marked (links on the way followed, as the user chose them). A folder the
// program works in is never swapped under it: another folder put in its place, or a link to one, is refused.
struct TFolderMark
{
    quint64 device = 0;
    quint64 inode = 0;
    bool isSet() const { return inode != 0; }
};
// Unset when the folder does not exist.
TFolderMark markFolder(const QString& folder);
// True (reported as refuseLink reports it) when a folder was marked and the path names another one now.
bool refuseSwappedFolder(const QString& folder, const TFolderMark& mark, const QString& place,
                         TToldFaults* told = nullptr);

// Removes the temporary files the program's safe saves leave when killed mid-write ("Tmp" + digits + ".tmp"
// directly in folder, plain files only): at once when no writer holds the file's lock (a few seconds after it
// was made), else once it is older than minAgeSeconds, so that none another process may still be writing is
// touched. The caller holds the folder's write lock. Answers how many were removed.
constexpr qint64 UnlockedLeftoverAgeSeconds = 2;
int removeLeftoverTempFiles(const QString& folder, qint64 minAgeSeconds);

// Both must be full paths; the target is written through a temporary file in its folder, so a failed copy
// leaves an existing target as it was. keepTime gives the copy the source's modification time.
bool copyFileChecked(const QString& source, const QString& target, bool createFolder, bool overwrite, bool keepTime);

// Files that cannot be deleted now (a viewer still holds a printed PDF) are tried again at program end.
void deleteOrDefer(const QString& name);
void addPendingDelete(const QString& name);
void dropPendingDelete(const QString& name);
void retryPendingDeletes();

// --- reading and writing whole files ---

// Opens an existing file, trying every 200 ms: 9 opened (size set, positioned at the start), 33 empty name,
// 37 not found (no further attempts), 38 still not opened after the attempts. The QFile is opened on the
// descriptor and carries no file name.
TStandardResult openFileRetry(const QString& name, int openMode, int attempts, QFile& file, qint64& size);
// For reading others may read; for writing (read and write) nobody else may hold it.
TStandardResult openExistingFile(const QString& name, bool forWriting, int attempts, QFile& file, qint64& size);
// maxLength <= 0 reads the whole file. 9 ok (an empty file gives no data), 33 no name, 37/38 from the open,
// 18 file of 2 GiB or more, 17 no memory, 43 fewer bytes read (data then empty).
TStandardResult readFileBytes(const QString& name, QByteArray& data, qint64 maxLength = 0);
// The same from the 0-based offset to the end; an offset at or past the end gives no data (9).
TStandardResult readFileFrom(const QString& name, qint64 offset, QByteArray& data);
TStandardResult readWholeFile(QByteArray& data, const QString& name);
// readWholeFile in parts of partSize bytes with a word to goOn between them; a stop ends it as a short read
// does (43, no data).
TStandardResult readWholeFileInParts(QByteArray& data, const QString& name, qint64 partSize,
                                     const std::function<bool()>& goOn);
// readFileBytes, then textToUtf8ByBom; returns the mark found (bomFileErr and an empty text when unreadable).
BOMType readTextFileUtf8(AnsiString& text, const QString& name, TStandardResult& result, qint64 maxLength = 0);
// Created or emptied, open for reading and writing, locked against other opens; nullptr when the name is not
// a valid full file name or the file cannot be made. Writes the file in place: for user data prefer
// writeFileAtomic or makeTempFile with forcedRenameFile.
std::unique_ptr<QFile> createFileForWrite(const QString& name);
// 33 no name, 12 negative length or missing data, otherwise writeFileAtomic.
TStandardResult writeFileBytes(const QString& name, const char* data, qint64 length);
TStandardResult writeWholeFile(const QString& name, const QByteArray& text);
// Probes with a new file of its own: 9 writable, 12 no folder, 52 missing, 53 cannot be created,
// 14 no free probe name, 39 probe not created, 44 probe not written, 48 probe not deleted.
TStandardResult checkFolderWritable(const QString& folder, bool create);

// --- sizes, stamps and times ---

qint64 getFileSize(const QString& name);
bool getFindData(const QString& name, TFindData& data);
bool getFileStamp(const QString& name, TFileStamp& stamp);
// 37 not found, 47 size and time as in oldStamp, 46 changed.
TStandardResult checkFileStamp(const QString& name, const TFileStamp& oldStamp, TFileStamp& newStamp);
bool fileTimeToLocalDateTime(qint64 fileTime, QDateTime& dateTime);

// --- names and folders ---

// A free name (not created) in folder; an empty folder means the system's temporary folder. Empty when the
// folder is not a full path.
QString makeTempFileName(const QString& folder, const QString& prefix = {}, const QString& extension = {});
// Like makeTempFileName, but creates the file exclusively (never an existing file or a link) and hands it
// over open for writing, its path in name; nullptr (and an empty name) on failure. Writers use this one.
std::unique_ptr<QFile> makeTempFile(const QString& folder, QString& name, const QString& prefix = {},
                                    const QString& extension = {});

bool hasRootPrefix(const QString& path);
bool isFullPath(const QString& path);
bool isFullPathA(const QByteArray& path);
bool isValidFileName(const QString& name);
bool isValidFolderPart(const QString& part);
bool isValidFullFileName(const QString& path);
bool isValidFullFileNameA(const QByteArray& path);
bool containsAnyOf(const QString& text, const QString& characters);
bool containsCharNotIn(const QString& text, const QString& characters);
// The folder with one trailing delimiter: "\\" when it is written with backslashes only, else "/".
QString withTrailingDelimiter(const QString& folder);
void makeAbsolutePath(const QString& baseFolder, QString& path);
void makeAbsolutePathA(const QByteArray& baseFolder, QByteArray& path);
// Look-alike characters in place of those a file name cannot hold.
QString toSafeFileName(const QString& text, int maxLength);
// replacement 0 removes; true when anything changed.
bool cleanFileNameW(QString& text, char32_t replacement, int maxLength);
// File systems count a name's length in bytes: the name (without folder) is cut to maxBytes of UTF-8 at a
// character boundary, before its ending, which is kept: the extension, or with keptTail >= 0 that many
// characters at the end (0: a name without extension, which may hold dots). True when it was cut. Every name
// the program makes from record texts passes here.
bool limitFileNameBytes(QString& fileName, int maxBytes = 255, qsizetype keptTail = -1);
// The one way from a text to a file name: every character a name cannot hold (controls, \ / : * ? " < > |)
// becomes replacement (0 removes it), so that a date's slashes never make folders, then the name is cut as
// limitFileNameBytes cuts it, keeping its ending.
QString fileNameFromText(const QString& text, char32_t replacement = U'-', qsizetype keptTail = -1,
                         int maxBytes = 255);
AnsiString cleanFileName(const AnsiString& text, char32_t replacement, int maxLength);
// The name offered for a file the program puts out (a printed list or receipt, an export), every kind in one form:
// its words as they are written, one blank apart (empty ones left out), today's date as "yyyy-mm-dd", then the
// extension. A character a name cannot hold becomes its look-alike, so that a key "HGS/K01" reads as it is
// called; the name is cut to what a file system holds, keeping the extension.
QString proposedOutputName(const QStringList& words, const QString& extension = QString());
// The entries of folder that are plain folders (and match mask, "*" when empty) added to list, sorted by name.
void listSubfolders(const QString& folder, const QString& mask, QStringList& list);
// The names of the plain files (folders: the plain folders) standing directly in folder, sorted. Below a kept
// folder the folder is reached beneath it, through no link, and a link among its entries is neither a file nor a
// folder: a link another user plants there never lists a file of theirs as one of the program's. Empty when the
// folder cannot be read.
enum class TEntryKind
{
    files,
    folders,
};
QStringList listEntries(const QString& folder, TEntryKind kind);
// A plain file (a folder) stands under name: below a kept folder reached beneath it and not through a link, as
// every use of it is; elsewhere by its name, links followed as the user chose them. With followLinkAtName a link
// at the name itself (a document the user linked to another) counts as the file it leads to; the folders on the
// way are still judged beneath the kept folder.
bool fileExists(const QString& name, bool followLinkAtName = false);
bool folderExists(const QString& name);
// Removes the entry name of folder with everything below it, following no link on the way: a link met is
// removed itself, never what it points to, and folder must not be a link either. name is one entry, never a
// path. With onlyFilesAndFolders nothing at all is removed unless name is a real folder holding nothing but
// plain files and folders. A missing entry counts as removed.
bool removeTreeInFolder(const QString& folder, const QString& name, bool onlyFilesAndFolders = false);

// There are no drive letters here: no path is of any drive type.
bool isDriveType(const QString& path, int driveType);
void clearDriveTypeCache();

// The folder of a Windows special-folder number (CSIDL), without trailing delimiter; empty when there is
// no counterpart.
QString getSpecialFolder(int folderId);
QString getDesktopFolder(bool allUsers);
QString getDocumentsFolder();

// --- encodings ---

BOMType detectBomBytes(const char* bytes, qint64 length, int& markLength);
BOMType detectBom(const QByteArray& text, bool guess, int& markLength);
BOMType guessEncoding(const QByteArray& text);
bool looksLikeUtf16LE(const QByteArray& text);
// Reads the mark of an open file and leaves the position just after it.
BOMType detectBomOfOpenFile(QFile& file, qint64 size, int& markLength);
// Removes the mark and converts the text to UTF-8 (tag 65001).
BOMType textToUtf8ByBom(AnsiString& text);

} // namespace FileCtrl2
