#pragma once

#include "foundation/ListUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <map>

class TLogFile;
class TLogFilesList;

// One printed PDF document tied to the holder entry it was printed for.
class TPdfGuidAndLineGuid : public TObject
{
public:
    QUuid lineGuid;
    QUuid pdfGuid;
    QByteArray pdfDate;        // "yyyy-mm-dd"
    int32_t kind = 0;          // the transfer kind printed; 8 and 9 stand for the return and issue overviews
    QByteArray documentNumber; // "sqnr"; empty when the line names none
    QByteArray utc;            // when it was printed, as the line's "utc"
};

// The PDF links read from one history file's "Pdf" lines; kept with the loaded file and dropped on reload.
class TPdfGuidStore : public TTypedList<TPdfGuidAndLineGuid>
{
public:
    // Null unless both texts are GUIDs other than the null GUID.
    TPdfGuidAndLineGuid* addPair(const QString& lineGuid, const QString& pdfGuid, const QByteArray& pdfDate,
                                 int32_t kind, const QByteArray& documentNumber = {}, const QByteArray& utc = {});
    // The pairs of that holder entry in store order (not owned by the answer).
    QList<TPdfGuidAndLineGuid*> findByLineGuid(const QUuid& lineGuid) const;
};

// Found pairs; they stay owned by their stores.
using TFoundPdfGuidsList = QList<TPdfGuidAndLineGuid*>;

// An object reference ("c=", class, ";i=", id, ";n=", shifted name) read back.
struct TObjectTextInfo
{
    int64_t id = 0;
    uint8_t recordClass = 0;
    QByteArray name; // UTF-8, shift undone
};

// A history line taken apart for the history page.
struct THistoryLineInfo
{
    QByteArray date;
    QByteArray action;
    TObjectTextInfo objects[3];
};

// What matching an issue with its return needs of a history line: the transfer kind of "a=Trans" + digit (0 for
// other actions), the object and the holder whose holding the line books (an issue's "dest", a return's or loss's
// "src"), the pieces handed over ("cnt"; a line without a count hands over one), the copy mark ("emb"; empty when
// the line names none) and the holder entry: the one an issue made ("lig"), the one a return or loss took its
// pieces from ("prelig"); empty when the line names none.
struct THistoryTransferKey
{
    int kind = 0;
    uint8_t objectClass = 0;
    int64_t objectId = 0;
    uint8_t partyClass = 0;
    int64_t partyId = 0;
    int64_t count = 1;
    QByteArray mark;
    QByteArray entryGuid;
};

// A line found by a search, with its line reference (0 when the line lies too deep in its file).
struct THistoryFoundLine
{
    QByteArray line; // UTF-8, as the log files hold their lines in memory
    int32_t reference = 0;
};

// A name that occurs in the history and the id of the record it belongs to.
struct THistoryName
{
    QByteArray name; // UTF-8
    int32_t id = 0;
};

// A handover as its history line records it. References are made with makeObjectText; the caller leaves
// src and dest empty unless the holder is a person or a key bunch, and u2 empty without a second user.
struct THistoryTransfer
{
    int kind = 0;       // transfer kind 1 to 7
    QByteArray date;    // the handover time as entered, in the form of LogFilesUnit::nowText (UTF-8)
    QByteArray object;  // the key or key bunch, class 4
    QByteArray source;  // src
    QByteArray target;  // dest
    QByteArray user2;   // u2
    int32_t count = 0;  // written only when not 0
    QByteArray stock;   // the key's count after the booking, "/" and its total
    QByteArray marking; // emb
    QByteArray protocolId;
    QByteArray documentNumber;
    QByteArray lineGuid;
    QByteArray previousLineGuid;
    QByteArray remark;
};

// A handover line read back: what the booking handed over, as it stood then.
struct THistoryBooking
{
    bool found = false;
    QByteArray date;         // "d": yyyy-mm-dd, a time after a no-break space where one was entered
    int32_t count = 1;       // a line without "cnt" hands over one
    TObjectTextInfo user;    // "u"; id 0 when the line names nobody
    TObjectTextInfo object;  // "o"
    TObjectTextInfo source;  // "src"
    TObjectTextInfo target;  // "dest"
    QByteArray marking;      // "emb"
    QByteArray remark;       // "r"
    QByteArray utc;          // "utc": when the line was written
};

// The enciphered yearly history: the writers of every action, the object references lines name records
// by, and the queries and maintenance over the yearly files.
namespace HistoryUnit {

// ---------------------------------------------------------------- configuration

TLogFilesList& historyLogs();
// The prefix of a client's history files: "Log", or "Log-" + name + " " for a named client.
QString prefixForClient(const QString& clientName);
// The prefix of the client chosen at login.
QString currentClientPrefix();
// Each clears the years list; a changed folder or prefix empties the family too.
void setHistoryFolder(const QString& folder);
void setHistoryPrefix(const QString& prefix);
const QString& historyFolder();
const QString& historyPrefix();
// The logged-in user as written in "u": an object reference of class 1 without its "c=1;"; empty: nobody.
const QByteArray& historyUserText();
void setHistoryUserText(const QByteArray& text);
// No history is written while a past state or demonstration data is shown, or the family is read-only.
bool isHistoryReadOnly();

// ---------------------------------------------------------------- writing

// Appends the line to the year's file at once unless an outer hold is active; a line for a year older than
// the earliest known one makes the years list be rebuilt. Dropped while the history is read-only.
void appendHistoryLine(const QByteArray& yearText, const QByteArray& line, bool encipher);

QByteArray makeObjectText(uint8_t recordClass, int64_t id, const QByteArray& name);
// Class and cached name of a record of the main store.
QByteArray objectTextOf(int64_t id);
// Without the name, nothing is copied: a listing needs names only of records that are gone.
TObjectTextInfo parseObjectText(QByteArrayView text, bool withName = true);
int32_t transKindOfText(QByteArrayView text);

// Names are UTF-8.
void logNew(uint8_t recordClass, int64_t id, const QByteArray& name, const QByteArray& stock);
void logDelete(uint8_t recordClass, int64_t id, const QByteArray& name);
void logTotal(uint8_t recordClass, int64_t id, const QByteArray& name, int32_t count, const QByteArray& stock);
void logInventory(uint8_t recordClass, int64_t id, const QByteArray& name, const QByteArray& stock,
                  const QByteArray& remark);
void logRename(uint8_t recordClass, int64_t id, const QByteArray& newName, const QByteArray& oldName);
void logLogin(uint8_t recordClass, int64_t id, const QByteArray& name);
// A right given to a user by the program itself (the rescue of an installation nobody can administer any more).
void logRightGranted(int64_t userId, const QByteArray& name, int32_t right);
void logPdf(const QByteArray& lineGuid, const QByteArray& pdfGuid, const QByteArray& pdfDate,
            const QByteArray& documentNumber, int32_t kind);
// The handover line, written into the year of its date.
void logTransfer(const THistoryTransfer& transfer);
// Whether a line of that year can be written now (true while the history is read-only, where no line is
// written by design). Asked before a change is saved whose line must not be missing; shows why not.
bool canWriteYear(const QByteArray& yearText);
// What a booking refused for its history line tells, in the user's language.
QString bookingRefusal();
// What was told of the history's and the change table's places is told again when it comes (a new login).
void forgetToldFaults();

// ---------------------------------------------------------------- years and line references

void rescanYears();
// The years with a history file, oldest first, separated by CR LF; empty before the first scan.
const QByteArray& yearsText();
int earliestYear();
int32_t makeLineReference(int year, int index);
bool isValidLineReference(int32_t reference);
int yearOfLineReference(int32_t reference);

// ---------------------------------------------------------------- queries

QByteArray makeSearchPattern(uint8_t recordClass, int64_t id);
void collectYearLines(uint8_t recordClass, int64_t id, const QByteArray& yearText, QList<THistoryFoundLine>& list);
void collectRecordLines(uint8_t recordClass, int64_t id, QList<THistoryFoundLine>& list);
// The line in UTF-8; empty for an invalid reference or one beyond the file.
QByteArray getLineByRef(int32_t reference);
int32_t matchObjectText(uint8_t recordClass, const QByteArray& namePart, const QByteArray& text, QByteArray& name);
void collectYearNames(uint8_t recordClass, const QByteArray& namePart, const QByteArray& yearText,
                      QList<THistoryName>& list);
// Distinct names with their ids over all years, sorted by name then id.
void collectNames(uint8_t recordClass, const QByteArray& namePart, QList<THistoryName>& list);
void clearLineInfo(THistoryLineInfo& info);
// What the handover line of transfer kind that produced the holder entry lineGuid ("lig") booked, looked for in
// the history of the entry's year (yyyy-mm-dd, the year handover lines are filed under); found false when no such
// line is there.
THistoryBooking bookedHandoverOf(const QString& lineGuid, int kind, const QString& entryDate);
// For every line the index of its matching issue or return in the list, -1 when none. The pieces of an issue are
// held until returns and losses take them off, as the holder's entry is booked: a return or loss of an object
// from a party takes its pieces from the issue whose entry it names when that is still held; otherwise, oldest
// issue first, from the issues of that object to that party still held: of the issue of its own copy mark when
// the party holds one (marks compared without regard to case and outer blanks), else of issues without a mark;
// one without a mark from any. Orders, defects, finds and the end of a defect leave issues as they are. An issue
// that nothing holds any more is answered by the last return that took from it (none when all its pieces were
// lost), so an issue still held, wholly or in part, has none; a return by the first issue it took from, and a
// return that found nothing held has none. A loss is nobody's partner.
QList<int> matchIssuesAndReturns(const QList<THistoryTransferKey>& lines);

// ---------------------------------------------------------------- maintenance

// Blanks the lines (their places stay, so every other reference stays valid); the number blanked.
int32_t deleteLines(const QByteArray& yearText, const QList<int32_t>& references);
bool copyLogFile(const QString& source, const QString& target);
bool copyAllLogFiles(const QString& folder);
// Replaces the person's name by "(deleted)" in every year's file; False when any file kept it.
bool erasePersonName(int64_t personId);
bool eraseNameInFile(TLogFile& file, int64_t personId);
bool eraseNameInLine(int64_t personId, QByteArray& line);
bool eraseNameInObjectText(int64_t personId, QByteArray& text);

// ---------------------------------------------------------------- PDF links

bool loadPdfStore(TLogFile& file);
TPdfGuidStore* pdfStoreOf(const TLogFile& file);
TFoundPdfGuidsList findPdfsOfLine(const QString& lineGuid);
// The document of a handover of that transfer kind among found, in store order: an overview (8 answers a return, 9
// an issue) too unless withOverviews is false. since, the "utc" of the handover's line, leaves out documents printed
// before it, which belong to an earlier handover of the same holder entry; empty: any time. Null when none.
TPdfGuidAndLineGuid* findPdfByKind(const TFoundPdfGuidsList& found, int32_t kind, const QByteArray& since = {},
                                   bool withOverviews = true);

} // namespace HistoryUnit
