#pragma once

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ListUnit.h"
#include "foundation/SLUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TAccessProtection;
namespace platform {
class PinnedFolder;
}
class TCustomerCry;
struct TLineReferences;
class TGrowingString;
class TLogFilesList;

// One append-only log file of a family: its decoded lines in memory and the encoded lines not yet written.
class TLogFile : public TObject
{
public:
    TLogFile(TLogFilesList* owner, const QString& fileName, const QByteArray& key, bool readOnly);
    ~TLogFile() override;

    // Empty lines are ignored (true). False when the file could not be loaded: the line then waits, in order, with
    // the lines before it. A file that could not be loaded (unreadable, or refused in its place) is tried again at
    // every append and flush, and the waiting lines are written as soon as it loads: what failed is told once per
    // kind of fault until the family's place has stayed sound.
    bool appendLine(const AnsiString& line, bool encipher);
    // Writes the pending lines to the end of the file under the write lock; on failure they stay pending, and a
    // file that could not be loaded is tried again first. A reserved file is written through its reservation.
    bool flush(bool quiet);
    // Opens the file for the pending lines now, its place judged, so that the next flush writes them into this
    // very file, whatever is put under its name meanwhile: a change whose lines must not be missing is saved only
    // once its lines have a file. False (told once per kind of fault, with refusal) when the file cannot take
    // them; refusal says what the caller refuses then.
    bool reserve(const QString& refusal);
    bool reserved() const { return m_reservedFd >= 0; }
    // The waiting lines as a data file saved with them carries them (stored form, without line ends), and from:
    // where the file ended when they were first carried. From then on every write of them looks at the file from
    // there and leaves out what stands there already: another run that found the data file saved without their
    // write (a kill, a power cut) may have written them first. False when no line waits.
    bool takeOwed(QList<QByteArray>& lines, qint64& from);
    // Writes those of the lines a data file carried that the file does not hold yet, and syncs them; false (the
    // lines still owed) when the file cannot take them now. A line is found by its text anywhere in the file (a
    // line holds its own stamp): from, where the file ended when the lines were carried, is only where it is looked
    // for first, since a rewrite moves lines and another user may write any offset. Under the family's write lock.
    bool settleOwed(qint64 from, const QList<QByteArray>& lines);
    // Whether a line appended now can reach the file: it loads (no link in its place) and opens for appending,
    // or is still to be made. When not, one message says why, and with it refusal: what the caller refuses
    // while the file cannot be written; told once per kind of fault, as every fault of the family's place.
    bool checkWritable(const QString& refusal = {});
    // Remembers the pending lines that precede a hold, and drops every line added after them; the lines in
    // memory are then read afresh from the file.
    void markHeld() { m_heldMark = pendingBytes(); }
    void dropHeld();
    // The decoded lines in file order, in UTF-8, so that no character of the file is lost when it is rewritten
    // from them; reloaded when another workstation changed the file. nullptr only before a first load of a file
    // without name.
    TQStringList* getLines();
    // The decoded line at index (UTF-8), empty beyond the lines; reloaded as getLines reloads. While the lines
    // are not deciphered yet, only this one is.
    QByteArray lineAt(int index);
    // The decoded lines that contain the text (ASCII, not empty), with their indices, in file order; reloaded
    // as getLines reloads. Lines not deciphered yet stay so: a line that cannot hold the text is not read whole,
    // and the first search notes where the lines name records, so that a later search for a record reference
    // reads only the lines that name it.
    QList<std::pair<int, QByteArray>> findLines(QByteArrayView text);
    // Reads the file's lines (deciphered on the first getLines); an unreadable file is told once (see appendLine).
    bool load();
    bool isUpToDate() const;
    // Replaces the whole file by the loaded lines, through a temporary file and a rename under the write lock;
    // never after a load that failed, nor while a data file still owes the file lines (see
    // TLogFilesList::setOwedWriter): a line it carried would come back after the rewrite removed it.
    bool rewrite(bool encipher);
    // The lines to rewrite: read under the family's write lock (which the caller holds until the rewrite) once
    // every line a data file owes the file was written into it and no data file carries one any more. nullptr
    // when that cannot be done now or the file cannot be read.
    TQStringList* linesForRewrite();

    const QString& fileName() const { return m_fileName; }
    const QByteArray& key() const { return m_key; }
    TLogFilesList* owner() const { return m_owner; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool loadFailed() const { return m_loadFailed; }
    const FileCtrl2::TFileStamp& stamp() const { return m_stamp; }
    qint64 pendingBytes() const;
    // Data a reader derives from the loaded lines (the history's PDF links); freed when the file is reloaded.
    TObject* attachment() const { return m_attachment.get(); }
    void setAttachment(std::unique_ptr<TObject> attachment) { m_attachment = std::move(attachment); }

private:
    enum class LoadFault
    {
        None,
        Locked,     // the write lock was not granted (told where it is refused)
        Refused,    // a link or another folder in the file's place (told through the family's told faults)
        Unreadable, // the file could not be read (told by the caller)
    };
    // load without telling that the file could not be read.
    LoadFault tryLoad();
    // The lines are those of the file as it stands: loaded, unchanged since, and not a failed load.
    bool current() const { return !m_loadFailed && isUpToDate(); }
    // Text 221, then more, then the file's name.
    void showLoadError(const QString& more) const;
    // See TLogFilesList::refusesPlaceOf.
    bool refusedPlace(const QString& place) const;
    // Brings the lines up to the file; false when there are none.
    bool refresh();
    void decode();
    // Bookkeeping after the pending lines were written; upToDate: the lines in memory were the file's before.
    void written(bool upToDate);
    void closeReserved();
    // The file open as fd is not the one the waiting lines were first carried for (rewritten since).
    bool rewrittenSinceOwed(int fd) const;
    // See TLogFilesList::setOwedWriter; true when there is nothing to write.
    bool writeOwedFirst();
    // The file opened for appending (made when missing) once its place is judged sound; -1 when it cannot be.
    // Under the family's write lock.
    int openJudged(const QString& place);
    // Tells once per kind of fault why the file could not be opened for writing (error), with what the caller
    // refuses then.
    void tellWriteRefused(const QString& place, int error, const QString& refusal);

    QString m_fileName;
    QByteArray m_key;
    TLogFilesList* m_owner;
    std::unique_ptr<TQStringList> m_lines;
    // Lines are deciphered when first read, not when loaded: a line appended at login needs none of them. Lines
    // appended meanwhile wait here, already in UTF-8.
    bool m_decoded = true;
    QList<QByteArray> m_appendedBeforeDecoding;
    // Noted by the first search over the lines not deciphered yet; dropped with them.
    std::unique_ptr<TLineReferences> m_references;
    bool m_readOnly;
    bool m_loadFailed = false;
    FileCtrl2::TFileStamp m_stamp;
    std::unique_ptr<TGrowingString> m_pending;
    qint64 m_heldMark = 0;
    std::unique_ptr<TObject> m_attachment;
    int m_reservedFd = -1;
    // Where the file ended when the waiting lines were first carried by a save of the data file; -1 while not.
    qint64 m_owedFrom = -1;
    // Which file that was: a rewrite since (a new file under the name) may have moved the lines below the offset.
    quint64 m_owedDevice = 0;
    quint64 m_owedInode = 0;
};

// A family of log files in one folder, one file per key (the history: one per year).
class TLogFilesList : public TTypedList<TLogFile>
{
public:
    TLogFilesList() = default;
    ~TLogFilesList() override;

    void configure(const QString& folder, const QString& prefix, const QString& extension, bool perYearFolders);
    QString getFileName(const QByteArray& key) const;
    TLogFile* findFile(const QByteArray& key, bool create);
    bool appendLine(const QByteArray& key, const AnsiString& line, bool encipher);
    TQStringList* getLines(const QByteArray& key);
    void flushAll(bool force, bool resetHold);
    void setWritable(bool writable);
    // While held, lines are only collected; the last release writes them.
    TLogFilesList* hold();
    void release();
    // Drops the lines collected since the outermost hold: they belong to a change that was not saved.
    void dropHeld();
    // Reserves every file with lines waiting (see TLogFile::reserve); false when one cannot take them.
    bool reserveHeld(const QString& refusal);
    // Whether lines wait for a file of the family.
    bool hasPending() const;
    // Every file's waiting lines, as TLogFile::takeOwed gives them: file first carried from the offset on.
    void takeOwed(const std::function<void(const TLogFile& file, const QList<QByteArray>& lines, qint64 from)>& take);
    QString nameInFolder(const TLogFile& file) const { return file.fileName().mid(m_folder.size()); }
    enum class TSettled
    {
        Written, // the file holds every line now
        Waiting, // the file cannot take them now; they stay owed
        Refused, // not lines of this family: never written, and no longer owed
    };
    // Writes lines a data file carried for the file of key, which it named name (see nameInFolder), as
    // TLogFile::settleOwed does. Whatever a data file says is taken as another user wrote it: the lines are refused
    // unless key is a period in the family's own form (see isPeriodKey), name is the very file the family writes
    // for it, and each line is one line of the form the family itself writes (LogFilesUnit::isStoredLine).
    TSettled settleOwed(const QByteArray& key, const QString& name, qint64 from, const QList<QByteArray>& lines);
    // A key as the family makes its own: a year ("2024"), or for a family of per-year folders a year and a month
    // ("2024-05").
    bool isPeriodKey(QByteArrayView key) const;
    // Asked before a file of the family is rewritten, with the family's write lock held: writes the lines a data
    // file owes the file and saves that data file without them; false when that cannot be done now. Set by the
    // store (owner) the family logs for; an empty writer takes back only that owner's.
    void setOwedWriter(const void* owner, std::function<bool(TLogFile& file)> writer)
    {
        if (writer || owner == m_owedWriterOwner) {
            m_owedWriterOwner = writer ? owner : nullptr;
            m_owedWriter = std::move(writer);
        }
    }
    const std::function<bool(TLogFile& file)>& owedWriter() const { return m_owedWriter; }

    const QString& folder() const { return m_folder; }
    int holdCount() const { return m_holdCount; }
    bool readOnly() const { return m_readOnly; }
    // The write lock the files are written and read under; nullptr stands for the program's default one.
    void setProtection(TAccessProtection* protection) { m_protection = protection; }
    // Asked each time when no fixed lock is set: the lock of whatever store the family belongs to now.
    void setProtectionSource(std::function<TAccessProtection*()> source) { m_protectionSource = std::move(source); }
    TAccessProtection* protection() const;
    // The family's folder is one the program makes in the folder the user chose (the change tables), not that
    // folder itself (the history): a link standing in its place is refused as well.
    void setOwnFolder(bool own) { m_ownFolder = own; }
    // True (reported) when a file of the family must not be read or written there: a link at it or at a level
    // below the folder the user chose, or that folder swapped since the family was configured. Each kind of
    // refusal is told once until the family's place is sound again.
    bool refusesPlaceOf(const QString& fileName, const QString& place) const;
    // The faults of the family's place told to the user; sound() once a file there was read or written.
    FileCtrl2::TToldFaults& toldFaults() const { return m_told; }

private:
    QString chosenFolder() const;

    QString m_folder;
    QString m_prefix;
    QString m_extension;
    bool m_perYearFolders = false;
    bool m_ownFolder = false;
    mutable FileCtrl2::TFolderMark m_chosenMark;
    mutable FileCtrl2::TToldFaults m_told;
    // An own folder is kept open once it stands: its files are reached through it, never through its name again.
    mutable std::shared_ptr<platform::PinnedFolder> m_pin;
    int32_t m_holdCount = 0;
    bool m_readOnly = false;
    TAccessProtection* m_protection = nullptr;
    std::function<TAccessProtection*()> m_protectionSource;
    std::function<bool(TLogFile& file)> m_owedWriter;
    const void* m_owedWriterOwner = nullptr;
};

// Where stored lines name records: the record references ("=c=" up to the second ";" after it) their readings
// hold, each as a hash with its line.
struct TLineReferences
{
    // How long a reference can be to be noted, and the characters it is made of.
    static constexpr qsizetype MaxLength = 48;
    static constexpr const char* Characters = "=c;i-0123456789";
    static uint32_t hashOf(QByteArrayView reference);
    // Whether the text is a reference as noted: the lines holding it are then exactly the lines that note it.
    static bool isReference(QByteArrayView text);
    // The lines that may hold the reference, in order.
    std::vector<int> linesNaming(QByteArrayView reference) const;

    std::vector<uint64_t> noted; // the hash in the high half, the line in the low half; in line order
    std::vector<int> readWhole;  // lines whose references to ASCII characters may make any reference
};

namespace LogFilesUnit {

// The one cipher of every enciphered log line, keyed from the log seeds.
TCustomerCry& logCipher();

// The line as stored in the file: character references for everything outside printable ASCII and for "&"
// (so a reference inside an entry reads back unchanged), enciphered as "z=" + hexadecimal when asked.
// False when the cipher has no key; out is then empty.
bool encodeLine(QByteArray& out, const AnsiString& line, bool encipher);
// A "z=" line deciphered and checked; a damaged one becomes empty. Other lines stay as they are.
void decodeLine(QByteArray& text);
// The whole reading of one stored line, as text.
QString decodeLineText(const QByteArray& stored);
// Every line read back into UTF-8 (literal bytes taken in the list's code page); the list is then tagged UTF-8.
void decodeLines(TQStringList& lines);
// One stored line of a list in the code page, read as decodeLines reads it; never a slice of the list's block.
QByteArray readStoredLine(const QByteArray& stored, int codePage);
// The stored lines whose reading (as decodeLines reads them) contains the ASCII text, with their indices, in
// order, read on the worker threads; only a line that can hold the text is read whole. With references, notes
// where the lines name records as well.
QList<std::pair<int, QByteArray>> findStoredLines(const TQStringList& lines, QByteArrayView text,
                                                  TLineReferences* references = nullptr);
bool appendToFile(const QString& fileName, const QByteArray& data);
// Opens the file for appending, never through a link at its name; with create, made (with its folders and its
// first-line mark) when missing. -1 with error set when it cannot be.
int openForAppend(const QString& fileName, int& error, bool create);
// Appends the data through a descriptor of openForAppend.
bool appendToFd(int fd, const QByteArray& data);
// Appends the lines (CR LF ended) through a descriptor of openForAppend, leaving out each that stands in the file
// from the offset on already (a line as often as it stands there; a negative offset leaves out nothing), and
// syncs them to the disk. With anywhere, a line that stands before the offset counts as well: the offset is then
// only where the lines are looked for first. A piece of a line cut short at the file's end stays a line of its own.
bool appendMissingToFd(int fd, qint64 from, const QByteArray& lines, bool anywhere = false);
// Whether a line read from a file others may write is one line of the form the log files are written in (as
// encodeLine writes it): ASCII without control characters but tabs and record separators, and when enciphered,
// hexadecimal that deciphers with its checksum into such ASCII.
bool isStoredLine(QByteArrayView stored);
// Test seam: called with the name of a point a save of the data file and its lines passes ("before-save",
// "after-rename", "after-append"), so that a test can end the process there.
void setSavePointProbeForTest(std::function<void(const char* point)> probe);
void passSavePoint(const char* point);
// Why a log file could not be opened for writing (an error of openForAppend), in the user's language.
QString writeRefusalText(int error);
// Test seam: asked before a log file is opened for appending; an error number other than 0 fails the open with it.
void setOpenFaultForTest(std::function<int(const QString&)> fault);
// Turns a UTF-16 log of the old format into the current one, the original kept as ".bak". False when the
// file needs converting but was not converted (the original is then left as it was).
bool convertOldLogFile(const QString& fileName);

AnsiString nowText();
QString nowFileStamp();
QByteArray utcStamp();

} // namespace LogFilesUnit
