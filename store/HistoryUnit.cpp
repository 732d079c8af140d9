/*
 * Holds the history's settings and its one list of yearly logs, builds the text lines of every
 * kind of entry and appends them. A log function collects name=value items in a TLineBuilder, and
 * appendHistoryLine puts the joined line into the file of the year, unless the history is
 * read-only. Folder and prefix lead to configureLogs, which also discards the known years so that
 * the queries scan again. The formats written here are the ones the queries search for as text, so
 * item names and their order cannot be changed on one side alone.
 */
#include "store/HistoryUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "store/HistoryInternal.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserCommandUnit.h"

namespace HistoryUnit {

THistoryState& state()
{
    static THistoryState s;
    return s;
}

TLogFilesList& historyLogs()
{
    static TLogFilesList logs;
    // The history is written under the lock of the main store it belongs to, also after that store was made
    // anew for another data folder.
    static const bool sourceSet = [] {
        // Looks the main store up whenever it is asked; a remembered pointer would outlive a store
        // that was replaced.
        logs.setProtectionSource([]() -> TAccessProtection* {
            const TMiniDB* db = UnitMorvek100::mainDB();
            return db ? db->accessProtection() : nullptr;
        });
        return true;
    }();
    Q_UNUSED(sourceSet);
    return logs;
}

int yearOfText(const QByteArray& yearText)
{
    bool ok = false;
    const int year = yearText.left(4).toInt(&ok);
    return ok ? year : 0;
}

// The first match counts, and a missing item looks the same as an empty one. As the '=' belongs to
// the key and the match is at the start, "u" does not find "u2=" and "lig" does not find
// "prelig=".
QByteArray itemValue(const QList<QByteArray>& items, const QByteArray& name)
{
    const QByteArray key = name + '=';
    for (const QByteArray& item : items)
        if (item.startsWith(key))
            return item.mid(key.size());
    return {};
}

// ---------------------------------------------------------------- configuration

namespace {

void configureLogs()
{
    THistoryState& s = state();
    // The known years belong to the old folder and prefix; the empty text makes yearList scan
    // again, and the 0 keeps appendHistoryLine from comparing with them.
    s.yearsText.clear();
    s.earliestYear = 0;
    historyLogs().configure(s.folder, s.prefix, QStringLiteral(".vlg"), false);
}

// The items of one line in the order they are set; setting an item again replaces it in its place.
class TLineBuilder
{
public:
    // The action is the first item of a line, which loadPdfStore relies on when it tests for
    // "a=Pdf,".
    explicit TLineBuilder(const QByteArray& action) { m_items.append("a=" + action); }
    void set(const QByteArray& name, const QByteArray& value)
    {
        const QByteArray key = name + '=';
        for (QByteArray& item : m_items)
            if (item.startsWith(key)) {
                item = key + value;
                return;
            }
        m_items.append(key + value);
    }
    void setOptional(const QByteArray& name, const QByteArray& value)
    {
        if (!value.isEmpty())
            set(name, value);
    }
    void setUser() { setOptional("u", historyUserText()); }
    void setUtc() { set("utc", LogFilesUnit::utcStamp()); }
    QByteArray line() const { return BasicsUnit::toCommaTextBytes(m_items); }

private:
    QList<QByteArray> m_items;
};

QByteArray nowTextUtf8()
{
    return BasicsUnit::toUnicode(LogFilesUnit::nowText()).toUtf8();
}

// The lines of the ordinary writers: action, date, object; the rest is the caller's.
TLineBuilder startLine(const QByteArray& action, const QByteArray& date, uint8_t recordClass, int64_t id,
                       const QByteArray& name)
{
    TLineBuilder b(action);
    b.set("d", date);
    b.set("o", makeObjectText(recordClass, id, name));
    return b;
}

void append(const QByteArray& date, const TLineBuilder& b)
{
    // The first four characters of the date choose the year's file, so the date must begin with
    // the year.
    appendHistoryLine(date.left(4), b.line(), true);
}

// The lines that carry nothing but the object and the user.
void logObjectAndUser(const QByteArray& action, uint8_t recordClass, int64_t id, const QByteArray& name)
{
    // Read once, so that the date in the line and the file it goes to agree even at the turn of
    // the year.
    const QByteArray date = nowTextUtf8();
    TLineBuilder b = startLine(action, date, recordClass, id, name);
    b.setUser();
    b.setUtc();
    append(date, b);
}

} // namespace

// A client "North" gets "Log-North " with a closing blank; without a client it is plain "Log".
QString prefixForClient(const QString& clientName)
{
    return clientName.isEmpty() ? QStringLiteral("Log") : QStringLiteral("Log-") + clientName + QLatin1Char(' ');
}

QString currentClientPrefix()
{
    const std::optional<TMandantInfoRec>& client = MandantUnit::currentClient();
    return prefixForClient(client ? client->name : QString());
}

void setHistoryFolder(const QString& folder)
{
    state().folder = folder;
    // The logs do not notice a change of state() by themselves, so each setter has to configure
    // them anew.
    configureLogs();
}

void setHistoryPrefix(const QString& prefix)
{
    state().prefix = prefix;
    configureLogs();
}

const QString& historyFolder()
{
    return state().folder;
}

const QString& historyPrefix()
{
    return state().prefix;
}

const QByteArray& historyUserText()
{
    return state().userText;
}

void setHistoryUserText(const QByteArray& text)
{
    state().userText = text;
}

// True when the logs themselves are read-only, in time travel, or when the main store shows a past
// state or demonstration data. Without a main store only the first two decide.
bool isHistoryReadOnly()
{
    if (historyLogs().readOnly() || RunStateUnit::runState().TimeTravelMode)
        return true;
    const TMiniDB* db = UnitMorvek100::mainDB();
    return db && (db->state() == TMiniDB::StateTimeTravel || db->state() == TMiniDB::StateDemo);
}

// ---------------------------------------------------------------- writing

void appendHistoryLine(const QByteArray& yearText, const QByteArray& line, bool encipher)
{
    // A read-only family would keep the line in memory and write it once it is writable again: history of
    // a past state or of demonstration data must never reach the real files.
    if (isHistoryReadOnly())
        return;
    TLogFilesList& logs = historyLogs();
    logs.hold();
    logs.appendLine(yearText, AnsiString{line, CP_UTF8}, encipher);
    logs.release();
    const THistoryState& s = state();
    // If years were already scanned, a line for a year before the earliest needs a new scan, or
    // the queries would not list its file: with 2022 as the earliest, a line for 2021 leads to
    // one. Without a scan so far, yearList makes one when it is needed.
    if (s.earliestYear != 0) {
        int year = yearOfText(yearText);
        // A year text that is no number counts as the start year, which is not before the
        // earliest, so it causes no scan.
        if (year == 0)
            year = s.startYear;
        if (year < s.earliestYear)
            rescanYears();
    }
}

bool canWriteYear(const QByteArray& yearText)
{
    // A read-only history drops its lines in appendHistoryLine, so there is no write that could
    // fail and no reason to refuse the booking.
    if (isHistoryReadOnly())
        return true;
    TLogFile* file = historyLogs().findFile(yearText, true);
    // Asked before a booking: a history that cannot take its line refuses it, and says so.
    return file && file->checkWritable(bookingRefusal());
}

QString bookingRefusal()
{
    if (UserCommandUnit::running())
        return LngUnit::translateGerman("Die Übergabe wurde nicht gebucht, weil ihre Zeile nicht in den Verlauf "
                                        "geschrieben werden kann.") +
               QLatin1Char(' ') + UserCommandUnit::pressAgainForFile();
    return LngUnit::translateGerman("Die Übergabe wurde nicht gebucht, weil ihre Zeile nicht in den Verlauf "
                                    "geschrieben werden kann. Sobald die Datei wieder beschrieben werden kann, lässt "
                                    "sie sich buchen.");
}

void forgetToldFaults()
{
    historyLogs().toldFaults().forget();
    if (const TMiniDB* db = UnitMorvek100::mainDB())
        if (db->changeLog())
            db->changeLog()->toldFaults().forget();
}

QByteArray makeObjectText(uint8_t recordClass, int64_t id, const QByteArray& name)
{
    QByteArray n = name;
    // The ';' separates the parts, so one inside a name would cut it short on reading: "A;B" is
    // stored as "A,B".
    n.replace(';', ',');
    // Class 3 with id 42 gives "c=3;i=42;n=" and the scrambled name. Class and id must stay side
    // by side in this order, because makeSearchPattern looks for them as one piece of text.
    return "c=" + QByteArray::number(recordClass) + ";i=" + QByteArray::number(static_cast<qlonglong>(id)) +
           ";n=" + StringCodecUnit::scrambleText(n);
}

QByteArray objectTextOf(int64_t id)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    // Without a main store the id is still recorded, with class 0 and an empty name.
    if (!db)
        return makeObjectText(0, id, {});
    return makeObjectText(static_cast<uint8_t>(db->getClass(id)), id, db->getCachedName(id));
}

QList<QByteArray> splitObjectText(const QByteArray& text)
{
    return text.split(';');
}

// Reads the parts in any order, the first of each kind counting as in itemValue. Without withName
// the name stays empty, which saves copying and unscrambling it.
TObjectTextInfo parseObjectText(QByteArrayView text, bool withName)
{
    // Read in place: the history page reads several of these for every line of a long history.
    TObjectTextInfo info;
    bool seenClass = false, seenId = false, seenName = false;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(';', start);
        // The last part has no ';' behind it and reaches to the end; start then lies past the end
        // and the loop stops.
        if (end < 0)
            end = text.size();
        const QByteArrayView item(text.constData() + start, end - start);
        if (!seenClass && item.startsWith("c=")) {
            info.recordClass = static_cast<uint8_t>(item.sliced(2).toInt());
            seenClass = true;
        } else if (!seenId && item.startsWith("i=")) {
            info.id = item.sliced(2).toLongLong();
            seenId = true;
        } else if (withName && !seenName && item.startsWith("n=")) {
            info.name = item.sliced(2).toByteArray();
            StringCodecUnit::unscrambleInPlace(info.name);
            seenName = true;
        }
        start = end + 1;
    }
    return info;
}

// Takes back the digit written after "Trans": "Trans3" gives 3. Text of five characters or fewer
// gives 0, so the character at position 5 is there when it is read.
int32_t transKindOfText(QByteArrayView text)
{
    if (text.size() <= 5 || !text.startsWith("Trans"))
        return 0;
    return text.at(5) - '0';
}

void logNew(uint8_t recordClass, int64_t id, const QByteArray& name, const QByteArray& stock)
{
    const QByteArray date = nowTextUtf8();
    TLineBuilder b = startLine("New", date, recordClass, id, name);
    b.setUser();
    // An empty stock is left out here, while logTotal writes the item even then.
    b.setOptional("stock", stock);
    b.setUtc();
    append(date, b);
}

void logDelete(uint8_t recordClass, int64_t id, const QByteArray& name)
{
    logObjectAndUser("Del", recordClass, id, name);
}

void logTotal(uint8_t recordClass, int64_t id, const QByteArray& name, int32_t count, const QByteArray& stock)
{
    const QByteArray date = nowTextUtf8();
    TLineBuilder b = startLine("Total", date, recordClass, id, name);
    b.setUser();
    b.set("cnt", QByteArray::number(count));
    b.set("stock", stock);
    b.setUtc();
    append(date, b);
}

void logInventory(uint8_t recordClass, int64_t id, const QByteArray& name, const QByteArray& stock,
                  const QByteArray& remark)
{
    const QByteArray date = nowTextUtf8();
    TLineBuilder b("Inv");
    b.set("d", date);
    b.setUtc();
    b.set("o", makeObjectText(recordClass, id, name));
    b.setUser();
    b.set("stock", stock);
    b.setOptional("r", remark);
    append(date, b);
}

void logRename(uint8_t recordClass, int64_t id, const QByteArray& newName, const QByteArray& oldName)
{
    const QByteArray date = nowTextUtf8();
    // The object carries the new name and oldName the earlier one, as given; eraseNameInLine has
    // to clear both.
    TLineBuilder b = startLine("Ren", date, recordClass, id, newName);
    b.set("oldName", oldName);
    b.setUser();
    b.setUtc();
    append(date, b);
}

void logLogin(uint8_t recordClass, int64_t id, const QByteArray& name)
{
    logObjectAndUser("Login", recordClass, id, name);
}

void logRightGranted(int64_t userId, const QByteArray& name, int32_t right)
{
    TLineBuilder b = startLine("Grant", nowTextUtf8(), 1, userId, name);
    b.setUser();
    b.set("right", QByteArray::number(right));
    b.setUtc();
    append(nowTextUtf8(), b);
}

void logPdf(const QByteArray& lineGuid, const QByteArray& pdfGuid, const QByteArray& pdfDate,
            const QByteArray& documentNumber, int32_t kind)
{
    // The read-only test is needed here as well: appendHistoryLine would drop the line, but the
    // pair would still be added to the loaded store below.
    if (lineGuid.isEmpty() || pdfGuid.isEmpty() || isHistoryReadOnly())
        return;
    TLineBuilder b("Pdf");
    b.set("tt", "Trans" + QByteArray::number(kind % 10));
    // Taken once, so that the line and the pair in memory carry the same stamp, which
    // findPdfByKind compares.
    const QByteArray utc = LogFilesUnit::utcStamp();
    b.set("utc", utc);
    b.set("lig", lineGuid);
    b.set("pdfg", pdfGuid);
    b.set("pdfdate", pdfDate);
    b.setOptional("sqnr", documentNumber);
    const QByteArray year = LogFilesUnit::nowFileStamp().left(4).toLatin1();
    appendHistoryLine(year, b.line(), true);
    // Later searches see the new document without reloading the file.
    if (TLogFile* file = historyLogs().findFile(year, false))
        if (TPdfGuidStore* store = pdfStoreOf(*file))
            store->addPair(QString::fromLatin1(lineGuid), QString::fromLatin1(pdfGuid), pdfDate, kind, documentNumber,
                           utc);
}

void logTransfer(const THistoryTransfer& t)
{
    TLineBuilder b("Trans" + QByteArray::number(t.kind % 10));
    // The booking date, which also chooses the file; d2 is the time of writing. A handover dated
    // in the previous year therefore goes into that year's file, where bookedHandoverOf looks for
    // it.
    b.set("d", t.date);
    b.set("d2", nowTextUtf8());
    b.set("o", t.object);
    b.setOptional("src", t.source);
    b.setOptional("dest", t.target);
    b.setOptional("u2", t.user2);
    b.setUser();
    if (t.count != 0)
        b.set("cnt", QByteArray::number(t.count));
    b.set("stock", t.stock);
    b.setOptional("emb", t.marking);
    b.setUtc();
    b.setOptional("protid", t.protocolId);
    b.setOptional("sqnr", t.documentNumber);
    // The entry's own identifier, by which bookedHandoverOf and the PDF links find this line;
    // prelig names an earlier entry and does not count for that.
    b.setOptional("lig", t.lineGuid);
    b.setOptional("prelig", t.previousLineGuid);
    b.setOptional("r", t.remark);
    append(t.date, b);
}

} // namespace HistoryUnit
