/*
 * Searches, blanks, erases and copies the yearly history logs reached through historyLogs(), and
 * keeps the links from handover lines to PDFs. Queries walk the years in state().yearsText, filter
 * lines by a text pattern and return them with a reference that packs year and line index;
 * getLineByRef and deleteLines unpack it, so a line has to keep its index for as long as
 * references to it are in use. Changes to a file take its access ticket before the lines are
 * loaded and hold it until the rewrite is done. PDF links are parsed from the log lines on demand
 * and attached to the loaded file.
 */
#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/GuidUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/PinnedFolder.h"
#include "store/AccessProtectUnit.h"
#include "store/HistoryInternal.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

// ---------------------------------------------------------------- PDF link store

TPdfGuidAndLineGuid* TPdfGuidStore::addPair(const QString& lineGuid, const QString& pdfGuid, const QByteArray& pdfDate,
                                            int32_t kind, const QByteArray& documentNumber, const QByteArray& utc)
{
    const QUuid line = GuidUnit::textToGuid(lineGuid);
    const QUuid pdf = GuidUnit::textToGuid(pdfGuid);
    // Both texts must give a GUID; otherwise nothing is created and the caller gets null, which
    // loadPdfStore simply passes over.
    if (line.isNull() || pdf.isNull())
        return nullptr;
    auto* pair = new TPdfGuidAndLineGuid;
    pair->lineGuid = line;
    pair->pdfGuid = pdf;
    pair->pdfDate = pdfDate;
    pair->kind = kind;
    pair->documentNumber = documentNumber;
    pair->utc = utc;
    add(pair);
    return pair;
}

// One line may have several PDFs; they come back in the order they were added, as pointers to the
// store's own pairs, so they are of use only as long as that store is.
QList<TPdfGuidAndLineGuid*> TPdfGuidStore::findByLineGuid(const QUuid& lineGuid) const
{
    QList<TPdfGuidAndLineGuid*> found;
    for (int32_t i = 0; i < count(); ++i)
        if (at(i)->lineGuid == lineGuid)
            found.append(at(i));
    return found;
}

namespace HistoryUnit {

namespace {

// A line reference keeps the index in its low 19 bits and the year above them. Year 2024 with
// index 0 is 2024 * 524288 = 1061158912, which fits a positive int32_t; years from 4096 on would
// not.
constexpr int ReferenceShift = 19;
// The first index that no longer fits (524288); less one it is the mask that takes the index out
// of a reference.
constexpr int32_t MaxLineIndex = 1 << ReferenceShift;
constexpr qint64 CopyBlock = 32768;
constexpr int YearsBack = 30;
constexpr int YearsAhead = 10;
constexpr int FirstPdfYear = 2021;

std::function<bool(qint64)>& copyFault()
{
    static std::function<bool(qint64)> fault;
    return fault;
}

// An empty text means that nothing was scanned since configureLogs cleared it. rescanYears joins
// the years with "\r\n" and the split is at '\n', so "2023\r\n2024" gives "2023\r" and "2024":
// users of the list have to trim an entry before taking it as a year.
QList<QByteArray> yearList()
{
    if (state().yearsText.isEmpty())
        rescanYears();
    return state().yearsText.split('\n');
}

QByteArray yearKey(int year)
{
    return QByteArray::number(year);
}

bool historyFileExists(int year)
{
    const QString name = historyLogs().getFileName(yearKey(year));
    return FileCtrl2::fileExists(name);
}

// A file that belongs to a list is locked as that list is; one without an owner falls back to the
// default protection.
TAccessProtection* protectionOf(const TLogFile& file)
{
    return file.owner() ? file.owner()->protection() : AccessProtectUnit::defaultProtection();
}

// Rewrites the changed lines; on failure the loaded lines get their old texts back, so that memory never
// claims what the file does not hold.
bool rewriteOrRestore(TLogFile& file, TQStringList& lines, const QList<std::pair<int, QByteArray>>& originals)
{
    if (!file.readOnly() && file.rewrite(true))
        return true;
    // An index beyond the present end is passed over, so that putting texts back cannot write
    // outside the list.
    for (const auto& [index, text] : originals)
        if (index < lines.count())
            lines[index] = text;
    return false;
}

// Names are stored scrambled, so the placeholder is scrambled too; eraseNameInObjectText can then
// compare it directly with a stored name.
QByteArray deletedNameText()
{
    return StringCodecUnit::scrambleText(QByteArrayLiteral("(deleted)"));
}

// A short read counts as a failure: QFile::read may return fewer bytes than asked for, and a copy
// must not go on with a partial block.
bool readBlock(QFile& file, qint64 size, QByteArray& block)
{
    block = file.read(size);
    return block.size() == size;
}

// Copies the rest of the source onto the end of the target; the target is removed when that fails.
bool appendTail(QFile& source, QFile& target, const QString& targetName)
{
    // Needs a target that begins the source, which copyLogFile has checked with isPrefixOf. With
    // 100000 bytes in the source and 40000 in the target, both start at 40000 and blocks of 32768
    // and 27232 bytes follow.
    bool ok = source.seek(target.size()) && target.seek(target.size());
    while (ok && !source.atEnd()) {
        QByteArray block;
        const qint64 size = std::min(CopyBlock, source.size() - source.pos());
        ok = readBlock(source, size, block) && !(copyFault() && copyFault()(target.pos())) &&
             target.write(block) == block.size();
    }
    ok = ok && target.flush();
    if (ok)
        return true;
    // Both are closed before the deletion, since Windows can refuse to remove a file that is still
    // open. With the target gone, the next copyLogFile takes the way of a whole copy.
    source.close();
    target.close();
    platform::sleepMs(100);
    FileCtrl2::deleteFileRetry(targetName);
    return false;
}

// A whole copy replaces the target in one rename: a failed one leaves what was there.
bool copyWhole(QFile& source, const QString& target)
{
    FileCtrl2::TSafeSave save(target);
    // The seek is needed because isPrefixOf may have left the source somewhere in the middle.
    if (save.open() != rOk || !source.seek(0))
        return false;
    QFile& out = save.file();
    while (!source.atEnd()) {
        QByteArray block;
        const qint64 size = std::min(CopyBlock, source.size() - source.pos());
        if (!readBlock(source, size, block) || (copyFault() && copyFault()(out.pos())) ||
            out.write(block) != block.size())
            return false;
    }
    return save.commit(false) == rOk;
}

// The target is an older copy of the same log when its bytes begin the source.
bool isPrefixOf(QFile& target, QFile& source)
{
    // A longer target cannot be a beginning of the source. An empty one passes, as the loop has
    // nothing to compare, and appendTail then copies from byte 0.
    if (target.size() > source.size() || !target.seek(0) || !source.seek(0))
        return false;
    while (!target.atEnd()) {
        const qint64 size = std::min(CopyBlock, target.size() - target.pos());
        QByteArray a;
        QByteArray b;
        if (!readBlock(target, size, a) || !readBlock(source, size, b) || a != b)
            return false;
    }
    return true;
}

} // namespace

void setCopyFaultForTest(std::function<bool(qint64)> fault)
{
    // An empty function switches the fault off again, as both copy loops test it before the call.
    copyFault() = std::move(fault);
}

// ---------------------------------------------------------------- years and line references

void rescanYears()
{
    THistoryState& s = state();
    // The current year is listed before any file is looked for, so the list has an entry even
    // without a folder.
    s.startYear = ParamsUnit::currentYear();
    s.earliestYear = s.startYear;
    s.yearsText = yearKey(s.startYear);
    if (historyLogs().folder().isEmpty())
        return;
    // Runs backwards and puts each found year in front, which leaves the text ascending; years
    // without a file are skipped. In 2024, with files for 2021 and 2023, it becomes
    // "2021\r\n2023\r\n2024" and earliestYear is 2021.
    for (int y = s.startYear - 1; y >= s.startYear - YearsBack; --y)
        if (historyFileExists(y)) {
            s.earliestYear = y;
            s.yearsText = yearKey(y) + "\r\n" + s.yearsText;
        }
}

const QByteArray& yearsText()
{
    return state().yearsText;
}

// 0 until a scan has run since the last configuration; appendHistoryLine reads that 0 as no list
// to bring up to date.
int earliestYear()
{
    return state().earliestYear;
}

// An index outside 0 to 524287 gives 0, which isValidLineReference rejects, instead of spilling
// into the year's bits. Year 2024 with index 5 gives 1061158917.
int32_t makeLineReference(int year, int index)
{
    return index < 0 || index >= MaxLineIndex ? 0 : (year << ReferenceShift) + index;
}

bool isValidLineReference(int32_t reference)
{
    // The year must be 1900 or later, so a reference built with year 0, from a year text that is
    // no number, does not pass.
    return reference > 0 && (reference >> ReferenceShift) > 1899;
}

int yearOfLineReference(int32_t reference)
{
    return reference >> ReferenceShift;
}

// ---------------------------------------------------------------- queries

QByteArray makeSearchPattern(uint8_t recordClass, int64_t id)
{
    // Class 12 with id 345 gives "=c=12;i=345;". The leading '=' ties the match to the start of an
    // item's value as makeObjectText writes it, and the closing ';' keeps id 34 from finding 345.
    // With both arguments 0 the pattern is empty, which collectYearLines takes as a wish for the
    // whole year.
    QByteArray pattern;
    if (recordClass != 0)
        pattern = "=c=" + QByteArray::number(recordClass) + ';';
    if (id != 0)
        pattern += "i=" + QByteArray::number(static_cast<qlonglong>(id)) + ';';
    return pattern;
}

void collectYearLines(uint8_t recordClass, int64_t id, const QByteArray& yearText, QList<THistoryFoundLine>& list)
{
    // Found lines are added to what the list already holds, so that collectRecordLines can gather
    // several years in one list.
    if (yearText.isEmpty())
        return;
    TLogFile* file = historyLogs().findFile(yearText.trimmed(), true);
    if (!file)
        return;
    const int year = yearOfText(yearText);
    const QByteArray pattern = makeSearchPattern(recordClass, id);
    if (recordClass == RecordClass::User && id != 0) {
        // What a user did names him as the line's user, a reference without its class that the record's pattern
        // does not find: his history lists those lines beside the ones about his record, in the file's order.
        const QByteArray user = "i=" + QByteArray::number(static_cast<qlonglong>(id)) + ';';
        // Keyed by line index: a line found by both searches is listed once, because emplace keeps
        // the first, and walking the map gives the indexes in rising order.
        std::map<int, QByteArray> found;
        for (auto& [index, line] : file->findLines(pattern))
            found.emplace(index, std::move(line));
        // The text may also stand inside another item, so a hit counts only when the item named u
        // itself begins with the reference.
        for (auto& [index, line] : file->findLines(QByteArray("u=" + user)))
            if (itemValue(BasicsUnit::parseCommaTextBytes(line), "u").startsWith(user))
                found.emplace(index, std::move(line));
        for (auto& [index, line] : found)
            list.append({std::move(line), makeLineReference(year, index)});
        return;
    }
    if (!pattern.isEmpty()) {
        for (auto& [index, line] : file->findLines(pattern))
            list.append({std::move(line), makeLineReference(year, index)});
        return;
    }
    // Neither class nor id was given: every loaded line is listed with its reference.
    const TQStringList* lines = file->getLines();
    if (!lines)
        return;
    list.reserve(list.size() + lines->count());
    for (int i = 0; i < lines->count(); ++i)
        list.append({lines->at(i), makeLineReference(year, i)});
}

// Goes from the oldest listed year to the current one, so the lines arrive in order of their
// files.
void collectRecordLines(uint8_t recordClass, int64_t id, QList<THistoryFoundLine>& list)
{
    for (const QByteArray& year : yearList())
        collectYearLines(recordClass, id, year.trimmed(), list);
}

THistoryBooking bookedHandoverOf(const QString& lineGuid, int kind, const QString& entryDate)
{
    const QByteArray guid = lineGuid.trimmed().toLatin1();
    // Only the file of the entry's own year is searched. That is where logTransfer put the line,
    // as it picks the file by the first four characters of the booking date.
    const QByteArray year = entryDate.left(4).toLatin1();
    if (guid.isEmpty() || kind <= 0 || year.size() != 4)
        return {};
    TLogFile* file = historyLogs().findFile(year, true);
    if (!file)
        return {};
    // Built the same way as in logTransfer, with the last digit only: kind 12 is looked for as
    // "Trans2".
    const QByteArray action = "Trans" + QByteArray::number(kind % 10);
    // The text search finds "prelig" items too: the line counts only when its own "lig" names the entry.
    for (const auto& [index, line] : file->findLines(QByteArray("lig=" + guid))) {
        const QList<QByteArray> items = BasicsUnit::parseCommaTextBytes(line);
        if (itemValue(items, "lig") != guid || itemValue(items, "a") != action)
            continue;
        THistoryBooking booked;
        booked.found = true;
        booked.date = itemValue(items, "d");
        bool counted = false;
        const int32_t count = itemValue(items, "cnt").toInt(&counted);
        // logTransfer writes no cnt for a count of 0; then, as with text that is no positive
        // number, the count keeps its default.
        if (counted && count > 0)
            booked.count = count;
        const auto reference = [&](const char* name) {
            const QByteArray text = itemValue(items, name);
            // A missing item gives an empty reference, since source and target are optional in the
            // line.
            return text.isEmpty() ? TObjectTextInfo{} : parseObjectText(text);
        };
        booked.user = reference("u");
        booked.object = reference("o");
        booked.source = reference("src");
        booked.target = reference("dest");
        booked.marking = itemValue(items, "emb");
        booked.remark = itemValue(items, "r");
        booked.utc = itemValue(items, "utc");
        return booked;
    }
    return {};
}

QByteArray getLineByRef(int32_t reference)
{
    if (!isValidLineReference(reference))
        return {};
    TLogFile* file = historyLogs().findFile(yearKey(reference >> ReferenceShift), true);
    // Undoes makeLineReference: 1061158917 is index 5 in the file of 2024.
    return file ? file->lineAt(reference & (MaxLineIndex - 1)) : QByteArray();
}

// Returns the id named in an object text, or 0 when the text, the class or the name does not fit.
// namePart must already be in upper case, as only the stored name is converted here; class 0 and
// an empty namePart accept anything.
int32_t matchObjectText(uint8_t recordClass, const QByteArray& namePart, const QByteArray& text, QByteArray& name)
{
    name.clear();
    if (text.isEmpty())
        return 0;
    const QList<QByteArray> items = splitObjectText(text);
    if (recordClass != 0 && itemValue(items, "c").toInt() != recordClass)
        return 0;
    name = StringCodecUnit::unscrambleText(itemValue(items, "n"));
    if (!namePart.isEmpty() && !BasicsUnit::upperCaseFast(name).contains(namePart)) {
        // Cleared again, so that a caller does not pick up the name of an object that was turned
        // down.
        name.clear();
        return 0;
    }
    return static_cast<int32_t>(itemValue(items, "i").toInt());
}

void collectYearNames(uint8_t recordClass, const QByteArray& namePart, const QByteArray& yearText,
                      QList<THistoryName>& list)
{
    // Converted once per year rather than once per item, in the form matchObjectText expects.
    const QByteArray part = BasicsUnit::upperCaseFast(namePart);
    const TQStringList* lines = historyLogs().getLines(yearText.trimmed());
    if (!lines)
        return;
    for (const QByteArray& line : lines->lines()) {
        const QList<QByteArray> items = BasicsUnit::parseCommaTextBytes(line);
        // A line gives at most one name: the first match in this order ends the search, so an
        // object comes before the users. Names repeated over several lines are left for
        // collectNames to thin out.
        for (const char* key : {"o", "src", "dest", "u", "u2"}) {
            QByteArray name;
            const int32_t id = matchObjectText(recordClass, part, itemValue(items, key), name);
            if (id != 0) {
                list.append({name, id});
                break;
            }
        }
    }
}

void collectNames(uint8_t recordClass, const QByteArray& namePart, QList<THistoryName>& list)
{
    list.clear();
    // Scans afresh, so that year files which appeared since the last scan are searched too.
    rescanYears();
    int done = 0;
    for (const QByteArray& year : yearList()) {
        collectYearNames(recordClass, namePart, year, list);
        // Messages are handled after every fourth year, so that a search over up to 31 files does
        // not hold up the interface. yearList returned its own list, so a rescan started meanwhile
        // does not disturb this loop.
        if (++done % 4 == 0)
            platform::processMessagesGuarded();
    }
    // matchObjectText sorts out only id 0; negative ids go here.
    list.removeIf([](const THistoryName& n) { return n.id < 1; });
    const auto compare = [](const THistoryName& a, const THistoryName& b) {
        // Ordered by name without regard to case, then by id. "Key A" and "KEY A" with id 17 count
        // as the same entry, and the stable sort keeps the one found first, from the older year;
        // "Key A" with id 18 stays beside it.
        const int c = QString::fromUtf8(a.name).compare(QString::fromUtf8(b.name), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.id < b.id;
    };
    std::stable_sort(list.begin(), list.end(), compare);
    const auto same = [&](const THistoryName& a, const THistoryName& b) { return !compare(a, b) && !compare(b, a); };
    list.erase(std::unique(list.begin(), list.end(), same), list.end());
}

void clearLineInfo(THistoryLineInfo& info)
{
    info = THistoryLineInfo();
}

QList<int> matchIssuesAndReturns(const QList<THistoryTransferKey>& lines)
{
    constexpr int Issue = 2, Return = 3, Loss = 5;
    QList<int> partner(lines.size(), -1);
    // A loss moves the pieces from the holder to the lost holder, so it ends its share of the issue as a return
    // does. The other kinds book between the stock and the lost or defect holders and hold no issue.
    const auto booksHolding = [&](int i) {
        const int kind = lines.at(i).kind;
        return kind == Issue || kind == Return || kind == Loss;
    };
    // The handovers grouped by object and party, each group in line order: sorted once, where a map of open
    // issues took a heap node for every pair of a long listing.
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        if (booksHolding(i))
            order.push_back(i);
    const auto keyOf = [&](int i) {
        const THistoryTransferKey& k = lines.at(i);
        return std::tie(k.objectClass, k.objectId, k.partyClass, k.partyId);
    };
    // The sort has to be stable: within a group the line order is the order in time, on which
    // taking from the oldest issue rests.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keyOf(a) < keyOf(b); });
    // A missing or zero count stands for one piece, since a transfer line may carry no cnt.
    const auto piecesOf = [&](int i) { return std::max<int64_t>(lines.at(i).count, 1); };
    // Copy marks are typed by hand and searched for in upper case; most lines carry none.
    const auto markOf = [&](int i) {
        const QByteArray& mark = lines.at(i).mark;
        return mark.isEmpty() ? QByteArray() : BasicsUnit::upperCaseFast(mark.trimmed());
    };
    struct THeld
    {
        int issue;
        int64_t pieces;
        QByteArray mark;
        int lastReturn = -1;
    };
    // The issues of the group still held, oldest first.
    std::vector<THeld> held;
    // Each pass handles one run of equal keys, from g up to end, and starts with no issue held.
    for (std::size_t g = 0; g < order.size();) {
        std::size_t end = g + 1;
        while (end < order.size() && keyOf(order[end]) == keyOf(order[g]))
            ++end;
        held.clear();
        for (std::size_t k = g; k < end; ++k) {
            const int i = order[k];
            const THistoryTransferKey& line = lines.at(i);
            if (line.kind == Issue) {
                held.push_back({i, piecesOf(i), markOf(i)});
                continue;
            }
            // The pieces of this booking not yet set against an issue; takeFrom lowers it.
            int64_t taken = piecesOf(i);
            const auto takeFrom = [&](THeld& h) {
                const int64_t pieces = std::min(h.pieces, taken);
                h.pieces -= pieces;
                taken -= pieces;
                if (line.kind == Return) {
                    if (partner[i] < 0)
                        partner[i] = h.issue;
                    h.lastReturn = i;
                }
                // An issue is closed when its last piece has gone. Where a loss took that piece,
                // the issue points to the last return before it, or stays at -1 if there was none.
                if (h.pieces == 0)
                    partner[h.issue] = h.lastReturn;
            };
            // The booking took its pieces from the entry it names, and from no other, while that entry lasts.
            const auto named = line.entryGuid.isEmpty()
                                   ? held.end()
                                   : std::find_if(held.begin(), held.end(), [&](const THeld& h) {
                                         return lines.at(h.issue).entryGuid == line.entryGuid;
                                     });
            // Pieces beyond what the named entry still holds are not passed on to other issues.
            // Once that entry is used up it is no longer in held, and a later booking naming it is
            // matched by mark and age below.
            if (named != held.end()) {
                takeFrom(*named);
            } else {
                const QByteArray mark = markOf(i);
                // A marked copy comes back from the issue of that copy; only where none is held from an issue that
                // named no copy, never from another copy's.
                const bool ownCopyHeld = !mark.isEmpty() && std::any_of(held.begin(), held.end(), [&](const THeld& h) {
                    return h.mark == mark;
                });
                for (THeld& h : held) {
                    if (taken == 0)
                        break;
                    // A booking without a mark takes from any held issue, oldest first. One marked
                    // "B2" takes only from issues marked "B2" if such are held, otherwise only
                    // from unmarked ones.
                    if (!mark.isEmpty() && h.mark != (ownCopyHeld ? mark : QByteArray()))
                        continue;
                    takeFrom(h);
                }
            }
            // Removed only now, because named and h point into held while takeFrom runs.
            std::erase_if(held, [](const THeld& h) { return h.pieces == 0; });
        }
        g = end;
    }
    return partner;
}

// ---------------------------------------------------------------- maintenance

int32_t deleteLines(const QByteArray& yearText, const QList<int32_t>& references)
{
    // Gives 0 when nothing was asked for, the history is read-only, the lock is refused or the
    // rewrite fails.
    if (yearText.isEmpty() || references.isEmpty() || isHistoryReadOnly())
        return 0;
    TLogFile* file = historyLogs().findFile(yearText, true);
    if (!file)
        return 0;
    // Taken before the lines are loaded and held to the end, so that the rewrite does not
    // overwrite what another workstation adds in between.
    TAccessTicket ticket(protectionOf(*file));
    if (!ticket.granted())
        return 0;
    TQStringList* lines = file->linesForRewrite();
    if (!lines)
        return 0;
    const int year = yearOfText(yearText);
    QList<std::pair<int, QByteArray>> originals;
    for (const int32_t ref : references) {
        const int index = ref & (MaxLineIndex - 1);
        // References of another year are ignored, as their index would hit an unrelated line here.
        // The chosen lines are emptied, not removed, which leaves the indexes of the lines after
        // them as they were.
        if (ref > 0 && (ref >> ReferenceShift) == year && index < lines->count()) {
            originals.append({index, lines->at(index)});
            (*lines)[index].clear();
        }
    }
    if (originals.isEmpty())
        return 0;
    return rewriteOrRestore(*file, *lines, originals) ? static_cast<int32_t>(originals.size()) : 0;
}

bool copyLogFile(const QString& source, const QString& target)
{
    QFile in;
    qint64 size = 0;
    if (FileCtrl2::openFileRetry(source, FileCtrl2::OpenMode::Read | FileCtrl2::OpenMode::ShareDenyNone, 1, in, size) !=
        rOk)
        return false;
    // The copy is reached as every file there is: beneath a kept folder, through no link.
    QFile out;
    qint64 outSize = 0;
    const TStandardResult opened = FileCtrl2::openFileRetry(
        target, FileCtrl2::OpenMode::ReadWrite | FileCtrl2::OpenMode::ShareDenyNone, 1, out, outSize);
    // No copy there yet, so there is nothing to compare with or complete.
    if (opened == rFileNotFound)
        return copyWhole(in, target);
    if (opened != rOk)
        return false;
    // The source may have been rewritten (lines blanked, a name erased) since the last copy: only a target
    // that still begins the source can be completed by its tail.
    if (!isPrefixOf(out, in)) {
        // Closed first, because the whole copy renames a new file over this name and an open
        // handle can prevent that on Windows.
        out.close();
        return copyWhole(in, target);
    }
    // A beginning of equal length is the whole file, so nothing needs to be written.
    if (out.size() == in.size())
        return true;
    return appendTail(in, out, target);
}

bool copyAllLogFiles(const QString& folder)
{
    if (!platform::makeFolders(folder))
        return false;
    TLogFilesList& logs = historyLogs();
    // One ticket covers the whole run, so that the files are copied under the same lock that
    // writers take.
    TAccessTicket ticket(logs.protection());
    if (!ticket.granted())
        return false;
    // Lines still waiting in memory have to reach the files first, since the copies are read from
    // disk.
    logs.flushAll(true, false);
    bool ok = true;
    for (const QByteArray& year : yearList()) {
        const QString source = logs.getFileName(year.trimmed());
        if (!FileCtrl2::fileExists(source)) {
            // A missing or failed year makes the result false, but the remaining years are still
            // copied.
            ok = false;
            continue;
        }
        if (!copyLogFile(source, QDir(folder).filePath(QFileInfo(source).fileName())))
            ok = false;
    }
    return ok;
}

bool erasePersonName(int64_t personId)
{
    // No person, so there is nothing to erase and that counts as done.
    if (personId == 0)
        return true;
    if (isHistoryReadOnly())
        return false;
    TLogFilesList& logs = historyLogs();
    const int current = ParamsUnit::currentYear();
    bool ok = true;
    // Every year's file is opened, not only those this run has touched, and a file that cannot be rewritten
    // does not keep the name in the later ones.
    for (int y = current - YearsBack; y <= current + YearsAhead; ++y) {
        platform::processMessagesGuarded();
        // Handling messages may have started the program's end. False then tells that years are
        // left over, while those already rewritten stay erased.
        if (UnitMorvek100Win::terminating())
            return false;
        TLogFile* file = logs.findFile(yearKey(y), false);
        // The second lookup is made only for a year whose file is on disk, so years without
        // history are passed over.
        if (!file && historyFileExists(y))
            file = logs.findFile(yearKey(y), true);
        if (file && !eraseNameInFile(*file, personId))
            ok = false;
    }
    return ok;
}

bool eraseNameInFile(TLogFile& file, int64_t personId)
{
    // Held from reading to rewriting, so that no workstation appends in between.
    TAccessTicket ticket(protectionOf(file));
    if (!ticket.granted())
        return false;
    TQStringList* lines = file.linesForRewrite();
    if (!lines)
        return false;
    const QByteArray pattern = makeSearchPattern(RecordClass::Person, personId);
    QList<std::pair<int, QByteArray>> originals;
    for (int i = 0; i < lines->count(); ++i) {
        // A plain text test comes first, so that only lines naming this person are parsed.
        if (!lines->at(i).contains(pattern))
            continue;
        QByteArray line = lines->at(i);
        // Works on a copy, so the loaded line stays as it was unless a name was really replaced.
        if (eraseNameInLine(personId, line)) {
            originals.append({i, lines->at(i)});
            (*lines)[i] = line;
        }
    }
    // Without a change there is nothing to write, and that counts as success.
    return originals.isEmpty() || rewriteOrRestore(file, *lines, originals);
}

bool eraseNameInLine(int64_t personId, QByteArray& line)
{
    QList<QByteArray> items = BasicsUnit::parseCommaTextBytes(line);
    bool changed = false;
    for (QByteArray& item : items)
        for (const QByteArray& key : {QByteArrayLiteral("o="), QByteArrayLiteral("src="), QByteArrayLiteral("dest=")})
            if (item.startsWith(key)) {
                QByteArray text = item.mid(key.size());
                if (eraseNameInObjectText(personId, text)) {
                    item = key + text;
                    changed = true;
                }
            }
    if (!changed)
        return false;
    // A rename line also holds the earlier name in this item, which would otherwise survive the
    // erasing. It is emptied only in a line where an object's name was replaced.
    for (QByteArray& item : items)
        if (item.startsWith("oldName="))
            item = QByteArrayLiteral("oldName=");
    line = BasicsUnit::toCommaTextBytes(items);
    return true;
}

// Returns true only when the text changed. An empty or already replaced name gives false, so that
// erasing the same person again does not rewrite the files.
bool eraseNameInObjectText(int64_t personId, QByteArray& text)
{
    QList<QByteArray> items = splitObjectText(text);
    if (itemValue(items, "i").toLongLong() != personId)
        return false;
    const QByteArray deleted = deletedNameText();
    for (QByteArray& item : items)
        if (item.startsWith("n=")) {
            const QByteArray name = item.mid(2);
            if (name.isEmpty() || name == deleted)
                return false;
            item = "n=" + deleted;
            text = items.join(';');
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- PDF links

bool loadPdfStore(TLogFile& file)
{
    const TQStringList* lines = file.getLines();
    auto store = std::make_unique<TPdfGuidStore>();
    if (lines)
        for (const QByteArray& line : lines->lines()) {
            // logPdf lets its lines begin with this action, so the cheap test spares parsing the
            // others.
            if (!line.startsWith("a=Pdf,"))
                continue;
            const QList<QByteArray> items = BasicsUnit::parseCommaTextBytes(line);
            store->addPair(QString::fromLatin1(itemValue(items, "lig")), QString::fromLatin1(itemValue(items, "pdfg")),
                           itemValue(items, "pdfdate"), transKindOfText(itemValue(items, "tt")),
                           itemValue(items, "sqnr"), itemValue(items, "utc"));
        }
    // Counted before the store is handed over to the file.
    const bool any = store->count() > 0;
    // Attached even when empty, so that findPdfsOfLine sees the lines were read and does not parse
    // them at every search.
    file.setAttachment(std::move(store));
    return any;
}

// Null when nothing is attached yet or the attachment is of another type.
TPdfGuidStore* pdfStoreOf(const TLogFile& file)
{
    return dynamic_cast<TPdfGuidStore*>(file.attachment());
}

TFoundPdfGuidsList findPdfsOfLine(const QString& lineGuid)
{
    TFoundPdfGuidsList found;
    const QUuid guid = GuidUnit::textToGuid(lineGuid);
    if (guid.isNull())
        return found;
    // Every year from the first is searched, not just that of the handover, because logPdf files
    // the link under the year in which it is written.
    for (int y = FirstPdfYear; y <= ParamsUnit::currentYear(); ++y) {
        TLogFile* file = historyLogs().findFile(yearKey(y), true);
        if (!file)
            continue;
        file->getLines(); // a reload drops the old store
        if (!pdfStoreOf(*file))
            loadPdfStore(*file);
        if (const TPdfGuidStore* store = pdfStoreOf(*file))
            found += store->findByLineGuid(guid);
    }
    return found;
}

// Takes the first fitting pair in the order found. With withOverviews, a pair of kind 8 also
// answers for kind 3, and one of kind 9 for kind 2.
TPdfGuidAndLineGuid* findPdfByKind(const TFoundPdfGuidsList& found, int32_t kind, const QByteArray& since,
                                   bool withOverviews)
{
    // A start of 0 means no lower limit; otherwise pairs stamped earlier are passed over. Both
    // sides use the first 15 characters, so that they compare alike.
    const double start = since.isEmpty() ? 0 : MsgDlgUnit::base32ToFloat(since.left(15));
    for (TPdfGuidAndLineGuid* pair : found) {
        const bool overview = (pair->kind == 8 && kind == 3) || (pair->kind == 9 && kind == 2);
        if (pair->kind != kind && !(overview && withOverviews))
            continue;
        if (start == 0 || MsgDlgUnit::base32ToFloat(pair->utc.left(15)) >= start)
            return pair;
    }
    return nullptr;
}

} // namespace HistoryUnit
