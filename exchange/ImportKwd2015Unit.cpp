/*
 * Brings a locking plan from a KWD text file into the main store by running the same pass over the
 * text with check mode on or off: on, it looks records up and shows messages but writes none; off,
 * it creates and updates records. A pass parses the text into typed lines, indexes them by locking
 * and key numbers, settles the one locking system it works in, handles the lines in file order and
 * then links the records. The steps share one process-wide state, whose hashes hold positions in
 * the parsed lines and so go stale once those are parsed again or cleared. New records and changed
 * quantities go to the import journal, which is saved and shown at the end.
 */
#include "exchange/ImportKwd2015Unit.h"

#include "exchange/BookingUnit.h"
#include "exchange/ImportJournalUnit.h"
#include "exchange/ImportPassUnit.h"
#include "exchange/ImportRules.h"
#include "foundation/ErrorUnit.h"
#include "foundation/ItemListUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/SLUnitOtherPrograms.h"
#include "foundation/StringCodecUnit.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <map>

namespace ImportKwd2015Unit {

namespace {
// Position 0 holds the type letter, so a line keeps at most positions 1 to 59 and the rest of a
// longer line is dropped. The highest field read here is 258 of a D line, position 58.
constexpr int MaxFields = 60;

// Records of the run's locking system by the KWD values they keep, built once per pass and kept current as
// the pass writes, so that no line walks the system's records.
class TSystemIndex
{
public:
    // Needs the system number, so importSystem must have run. It starts from an empty index, since
    // an earlier pass may have used another system number and other records. The order in which
    // the ids arrive matters: where a number or key pair repeats, the first record keeps it.
    void build(TMiniDB& db, int32_t system)
    {
        *this = TSystemIndex();
        const auto each = [&](int recordClass, const auto& take) {
            TItemList ids;
            UnitMorvek100::getRecordsOfSystemLive(recordClass, system, ids);
            for (int64_t id : ids.ids())
                take(id);
        };
        each(RecordClass::Cylinder, [&](int64_t id) { noteNumbered(db, id, "k205", cylinders); });
        each(RecordClass::Door, [&](int64_t id) { noteNumbered(db, id, "k205", doors); });
        each(RecordClass::Group, [&](int64_t id) { noteNumbered(db, id, "k701", groups); });
        // A key is told apart by its own number together with its locking number, so the same key
        // number under two lockings means two keys.
        each(RecordClass::Key, [&](int64_t id) {
            const auto key = std::make_pair(value(db, id, "k301"), value(db, id, "k317"));
            if (!keys.contains(key))
                keys.insert(key, id);
        });
    }

    // The record whose number field equals the number; else, with a name, the first active one without a
    // number whose name equals it.
    struct Numbered
    {
        // A match by number is returned without asking whether the record is active;
        // importCylinder and writeGroup then call activate on what they found.
        QHash<QString, int64_t> byNumber;
        // Several records may share a name, so they are kept in their order and the first active
        // one is taken.
        QHash<QString, std::vector<int64_t>> unnumberedByName;
    };
    static int64_t find(const Numbered& n, const QString& number, const QString& name, TMiniDB& db)
    {
        // An empty number names no record: records without a number are found by name only.
        if (const auto it = n.byNumber.constFind(number); !number.isEmpty() && it != n.byNumber.constEnd())
            return it.value();
        if (name.isEmpty())
            return 0;
        if (const auto it = n.unnumberedByName.constFind(name); it != n.unnumberedByName.constEnd())
            for (int64_t id : it.value())
                if (db.isActive(id))
                    return id;
        return 0;
    }
    // A record whose number was just set leaves the unnumbered ones.
    static void numbered(Numbered& n, int64_t id, const QString& number, const QString& oldName)
    {
        // Without a number the record stays where find can still reach it by name.
        if (number.isEmpty())
            return;
        if (!n.byNumber.contains(number))
            n.byNumber.insert(number, id);
        // oldName must be the name the record was filed under. With another name nothing is erased
        // here, and a later line without a number could find this record by name and overwrite it.
        auto it = n.unnumberedByName.find(oldName);
        if (it != n.unnumberedByName.end())
            std::erase(it.value(), id);
    }

    Numbered cylinders;
    Numbered doors;
    Numbered groups;
    QHash<std::pair<QString, QString>, int64_t> keys;

private:
    static QString value(TMiniDB& db, int64_t id, const char* key)
    {
        return QString::fromUtf8(db.peekValue(id, QByteArray(key)));
    }
    static void noteNumbered(TMiniDB& db, int64_t id, const char* key, Numbered& n)
    {
        const QString number = value(db, id, key);
        if (number.isEmpty())
            n.unnumberedByName[QString::fromUtf8(db.getName(id))].push_back(id);
        else if (!n.byNumber.contains(number))
            n.byNumber.insert(number, id);
    }
};

// What a locking number leads to. With found false both texts are empty; with found true either
// may still be empty, as they are copied from the line as they stand.
struct TLocking
{
    bool found = false;
    QString name;
    QString kind;
};

// The one state of a run, filled in order: text by setLines, lines by parseKwdLines, the hashes by
// indexLines, and the index of stored records once the system number is known. Since there is one
// instance for the process, only one import can run at a time.
struct TImportState
{
    // On by default, so a pass started without setCheckMode writes no records.
    bool checkMode = true;
    QChar lastReported;
    int64_t systemRecord = 0;
    int32_t systemNumber = 0;
    // False when two D lines carry the same number. Cylinders and keys are then not looked up
    // among the stored records; each cylinder line and each merged key that is imported makes a
    // new record.
    bool uniqueNumbers = true;
    // Set to 0 at the start of a pass, so that the write pass gives unnamed cylinders the same
    // numbers as the check pass.
    int unnamedCounter = 0;
    QHash<QString, int64_t> buildings; // building code -> building
    QStringList text;
    std::vector<TKwdLine> lines;
    bool anyALine = false;
    // Line indexes by what the passes look up.
    QHash<std::pair<QString, QString>, std::vector<int>> keyLines; // key number, locking number
    QHash<QString, int> lockingByNumber;                           // first C or A line by position 1
    QHash<QString, int> lockingByName;                             // first C line without number (or kind 6)
    QHash<QString, std::vector<int>> relationsByFirst;             // E and F lines by position 1
    QHash<QString, std::vector<int>> fRelationsBySecond;           // F lines by position 2
    TSystemIndex index;
};

TImportState& state()
{
    static TImportState s;
    return s;
}

// Built at the first call and kept for the life of the process. The numbers are what getText looks
// up, so a text can be reworded but its number has to stay. The "%1" of text 1 is filled through
// getTextWithParam: type X gives 'Unbekannte Satzart "X" gefunden.'
const TMLStringList* textTable()
{
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        const auto add = [l](int n, const char* text) { LngUnit::mlAddString(l, QString::fromUtf8(text), n); };
        add(0, "ImportKwdUnit");
        add(1, "Unbekannte Satzart \"%1\" gefunden.");
        add(2, "Bitte senden Sie Ihre KWD-Datei zur Prüfung an Velmo.");
        add(3, "Der Import wird trotzdem fortgesetzt.");
        add(4, "");
        add(5, "Die KWD-Datei wird geprüft.");
        add(6, "Gebäude werden nicht importiert");
        add(7, "Ladefehler!#13#Der Importvorgang konnte nicht gestartet werden.");
        add(8, "Die KWD-Datei wird importiert.");
        add(9, "Die KWD-Datei wurde unvollständig importiert.");
        add(10, "Die KWD-Datei wurde nicht importiert.");
        add(11, "Anlage ohne ID");
        add(12, "Schließgruppe ohne Namen");
        add(13, "Datensatzlänge übersteigt Feldanzahl");
        add(14, "Unbenannt");
        add(15, "uneindeutige Zylinder:");
        add(16, "Aufträge werden nicht importiert");
        return l;
    }();
    return list;
}

// Dereferences the main store without a test, so the store must be open first; importKwdFile sees
// to that before its passes.
TMiniDB& db()
{
    return *UnitMorvek100::mainDB();
}

// Field numbers are this base plus the position in the line: field 205 of a D line is position 5,
// field 317 of a K line position 17. Types not listed, B and O among them, get 0, which is why B
// lines are read by plain position through pos.
int baseOf(QChar type)
{
    switch (type.unicode()) {
    case 'L':
        return 100;
    case 'D':
        return 200;
    case 'K':
        return 300;
    case 'C':
        return 600;
    case 'A':
        return 700;
    case 'F':
        return 1200;
    case 'E':
        return 140000;
    default:
        return 0;
    }
}

// Lines may end early, so a position past the end reads as empty, the same as a field left blank.
QString pos(const TKwdLine& line, int position)
{
    return position < line.fields.size() ? line.fields[position] : QString();
}

// Blank, non-numeric and overflowing texts count as 0, so " 12 " gives 12 and "12 St" gives 0.
int numberOf(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// For K lines only, as fields 301 and 307 lie outside the range of the other types and would bring
// up the internal error. Field 307 stands in when 301 is blank. Index and import both go through
// this method, so their hash keys agree.
QString keyNumberOf(const TKwdLine& line)
{
    const QString n = getKwdField(line, 301).trimmed();
    return n.isEmpty() ? getKwdField(line, 307) : n;
}

// Used for C lines that leave position 5 empty: code 6 gives "GHS" if the name is exactly that,
// else "GS". Other codes give an empty kind, which setKind treats as none.
QString kindOfCode(const QString& code, const QString& name)
{
    if (code == QLatin1String("1"))
        return QStringLiteral("E");
    if (code == QLatin1String("2"))
        return QStringLiteral("I");
    if (code == QLatin1String("6"))
        return name == QLatin1String("GHS") ? QStringLiteral("GHS") : QStringLiteral("GS");
    return {};
}

// A locking number is first sought as position 1 of a C or A line, then as the name of a C line
// that has no number or has code 6. So a number wins over an equal name. Works only between
// indexLines and the clearing of the lines.
TLocking findLocking(const QString& number)
{
    const TImportState& s = state();
    TLocking l;
    if (const auto it = s.lockingByNumber.constFind(number); it != s.lockingByNumber.constEnd()) {
        const TKwdLine& line = s.lines[static_cast<size_t>(it.value())];
        return {true, pos(line, 3), pos(line, 5)};
    }
    if (const auto it = s.lockingByName.constFind(number); it != s.lockingByName.constEnd()) {
        const TKwdLine& line = s.lines[static_cast<size_t>(it.value())];
        QString kind = pos(line, 5);
        if (kind.isEmpty())
            kind = kindOfCode(pos(line, 10), pos(line, 3));
        return {true, pos(line, 3), kind};
    }
    return l;
}

// Follows the E and F lines that start with this locking, in file order, to the first one whose
// position 2 names a locking of kind "M". Returns that locking's number, or an empty text when
// there is none.
QString findMasterLocking(const QString& number)
{
    const TImportState& s = state();
    const auto it = s.relationsByFirst.constFind(number);
    if (it == s.relationsByFirst.constEnd())
        return {};
    for (int i : it.value()) {
        const QString other = pos(s.lines[static_cast<size_t>(i)], 2);
        if (!other.isEmpty() && findLocking(other).kind == QLatin1String("M"))
            return other;
    }
    return {};
}

// An empty or single-blank kind removes k605 instead of storing it, so an update also clears a
// kind the record had before.
void setKind(int64_t id, const QString& kind)
{
    if (kind.isEmpty() || kind == QLatin1String(" "))
        db().deleteValue(id, QByteArrayLiteral("k605"));
    else
        db().setValueW(id, QByteArrayLiteral("k605"), kind);
}

void activate(int64_t id)
{
    db().deleteValue(id, QByteArrayLiteral("v"));
}

void report(QChar type)
{
    TImportState& s = state();
    // Only the type reported last is remembered, so a run of equal lines brings one message but a
    // return to an earlier type brings another: S, S, X, S shows three. Types G and R pass without
    // a message.
    if (!s.checkMode || type == QLatin1Char('G') || type == QLatin1Char('R') || type == s.lastReported)
        return;
    s.lastReported = type;
    if (type == QLatin1Char('S'))
        MsgDlgUnit::showInfo(getText(16));
    else
        MsgDlgUnit::showInfo(getTextWithParam(1, QString(type)) + QLatin1Char('\r') + getText(2) + QLatin1Char('\r') +
                             getText(3));
}

// ---------------------------------------------------------------- records

bool importSystem(const TKwdLine& line)
{
    TImportState& s = state();
    const QString name = getKwdField(line, 103);
    // The check looks the system up only; a missing one must be makeable.
    int64_t record = UnitMorvek100::findLockingSystemRecordByName(name);
    // For a system not stored yet the check pass works with a free number, while the write pass
    // takes the number of the record it found or made. A 0 in either case ends the pass.
    if (s.checkMode)
        s.systemNumber = record ? db().getKeySystemId(record) : UnitMorvek100::findFreeLockingSystemNumber();
    else {
        record = UnitMorvek100::findOrCreateLockingSystemRecord(name);
        s.systemNumber = record ? db().getKeySystemId(record) : 0;
    }
    s.systemRecord = record;
    if (s.systemNumber == 0) {
        MsgDlgUnit::showError(UnitMorvek100::getText(149));
        return false;
    }
    return true;
}

void importBuilding(const TKwdLine& line)
{
    TImportState& s = state();
    const QString name = pos(line, 2);
    const QString code = pos(line, 3);
    if (name.isEmpty() || code.isEmpty())
        return;
    int64_t id = UnitMorvek100::findBuildingByName(name);
    // std::find over a QHash walks its values, so this asks whether the building, not the code, is
    // already entered. A building thus keeps the first code that named it.
    if (id && std::find(s.buildings.cbegin(), s.buildings.cend(), id) != s.buildings.cend())
        return;
    // In the check pass a building not stored yet is not made, and its code stays out of the hash.
    if (!id && !s.checkMode)
        id = db().newNamedRecord(RecordClass::Building, name.toUtf8(), {});
    if (id)
        s.buildings.insert(code, id);
}

// Called for newly made cylinders only. A door already known by this number, or by its name when
// it has no number, ends the call with nothing made or linked. Prefix "1.OG" and display name
// "Büro" give the door name "1.OG Büro"; with an empty prefix the trim removes the leading blank.
void makeDoor(int64_t cylinder, const QString& displayName, const QString& prefix, const QString& number,
              const QString& buildingCode)
{
    TImportState& s = state();
    const QString doorName = (prefix + QLatin1Char(' ') + displayName).trimmed();
    if (TSystemIndex::find(s.index.doors, number, doorName, db()))
        return;
    TMiniDB& d = db();
    const int64_t door = d.newNamedRecord(RecordClass::Door, doorName.toUtf8(), {});
    if (!door)
        return;
    d.setValueW(door, QByteArrayLiteral("k205"), number);
    d.setKeySystemId(door, s.systemNumber);
    TSystemIndex::numbered(s.index.doors, door, number, doorName);
    d.link(door, cylinder, RecordClass::Door, RecordClass::Cylinder);
    // An unknown building code yields 0, and the door is then left without a building.
    if (const int64_t building = s.buildings.value(buildingCode))
        d.link(door, building, RecordClass::Door, RecordClass::Building);
}

// Returns true for lines it skips as well as for lines it imports; false, when no record could be
// made, ends the whole pass. Skipped are lines with "30" in field 215, lines with neither name nor
// quantity, and lines whose locking is unknown.
bool importCylinder(const TKwdLine& line)
{
    TImportState& s = state();
    if (getKwdField(line, 215) == QLatin1String("30"))
        return true;
    QString name1 = getKwdField(line, 201);
    QString name2 = getKwdField(line, 202);
    const QString count = getKwdField(line, 212);
    if (name1.isEmpty() && name2.isEmpty() && numberOf(count) == 0)
        return true;
    const QString number = getKwdField(line, 205);
    QString properties = getKwdField(line, 206);
    if (properties.isEmpty())
        properties = getKwdField(line, 258);
    // Looked up with the name as the file gives it, before the fallbacks below, so a made-up name
    // never matches a stored cylinder.
    int64_t id = s.uniqueNumbers ? TSystemIndex::find(s.index.cylinders, number, name1, db()) : 0;
    const QString lockingNumber = getKwdField(line, 217);
    const TLocking locking = findLocking(lockingNumber);
    if (!locking.found)
        return true;
    // Taken before the names are changed: a cylinder that gets a made-up name gets no door.
    const bool hadNames = !(name1 + name2).isEmpty();
    if (name1 == name2)
        name2.clear();
    if (name1.isEmpty())
        name1 = name2;
    if (name1.isEmpty()) {
        // The first unnamed cylinder with locking name "GS1" becomes "Unbenannt1 GS1". The counter
        // rises in the check pass too, as this stands before the check mode test.
        name1 = getText(14) + QString::number(++s.unnamedCounter);
        if (!locking.name.isEmpty())
            name1 += QLatin1Char(' ') + locking.name;
    }
    const QString display = UnitMorvek100::appendBracketed(name1, name2);
    if (s.checkMode)
        return true;

    TMiniDB& d = db();
    const bool created = id == 0;
    if (created) {
        id = d.newNamedRecord(RecordClass::Cylinder, name1.toUtf8(), name2.toUtf8());
        if (!id)
            return false;
        d.setKeySystemId(id, s.systemNumber);
        if (hadNames)
            makeDoor(id, display, getKwdField(line, 203), number, getKwdField(line, 218));
    }
    // The entry has to be begun before it is marked or passed to changeCount, and committed last.
    // commitJournalEntry puts it in the journal only when it is new or its quantity changed, so
    // unchanged cylinders leave no trace.
    std::unique_ptr<ImportJournalUnit::TJournalEntry> entry;
    ImportJournalUnit::beginJournalEntry(entry, RecordClass::Cylinder, display, number);
    if (created)
        ImportJournalUnit::markEntryNew(entry.get(), count);
    activate(id);
    // Read before the fields are written, because the index lists a cylinder without a number
    // under the name it had until now.
    const QString oldName = QString::fromUtf8(d.getName(id));
    for (int field : {201, 202, 205, 217})
        d.setValueW(id, "k" + QByteArray::number(field), getKwdField(line, field));
    TSystemIndex::numbered(s.index.cylinders, id, number, oldName);
    d.setValueW(id, QByteArrayLiteral("k603"), locking.name);
    setKind(id, locking.kind);
    d.setValueW(id, QByteArrayLiteral("pos"), digitsOnly(number));
    QString length;
    QString surface;
    QString type;
    splitCylinderProperties(properties, length, surface, type);
    d.setValueW(id, QByteArrayLiteral("len"), length);
    d.setValueW(id, QByteArrayLiteral("ofl"), surface);
    d.setValueW(id, QByteArrayLiteral("ctyp"), type);
    // An empty quantity in the file leaves the stored one alone; a written "0" replaces it.
    if (!count.isEmpty())
        ImportJournalUnit::changeCount(id, count, QByteArrayLiteral("ccnt"), {}, entry.get());
    ImportJournalUnit::commitJournalEntry(entry);
    return true;
}

// The first usable line of a key stands for all lines with the same key and locking number; the
// others are marked consumed and importPass passes over them. Lines with quantities 2 and 3 and
// details "A" and "B" make one key with total 5 and details "A;B;". The mark is why the line is
// not const here.
bool importKey(TKwdLine& line)
{
    TImportState& s = state();
    const QString keyNumber = keyNumberOf(line);
    if (getKwdField(line, 314) == QLatin1String("30") || keyNumber.isEmpty())
        return true;
    const QString lockingNumber = getKwdField(line, 317);
    // The lines of one key are merged once, in file order; lines of status 30 stay skipped.
    int total = 0;
    QStringList details;
    for (int i : s.keyLines.value({keyNumber, lockingNumber})) {
        TKwdLine& other = s.lines[static_cast<size_t>(i)];
        // A line with status 30 adds neither quantity nor detail. It is not marked, but importKey
        // returns early when its turn comes.
        if (other.consumed || getKwdField(other, 314) == QLatin1String("30"))
            continue;
        total += numberOf(getKwdField(other, 312));
        const QString detail = getKwdField(other, 304);
        if (!detail.isEmpty() && !details.contains(detail))
            details.append(detail);
        other.consumed = true;
    }
    line.consumed = true;
    QString collected;
    for (const QString& detail : std::as_const(details))
        collected += detail + QLatin1Char(';');

    const TLocking locking = findLocking(lockingNumber);
    if (!locking.found) {
        MsgDlgUnit::showInfo(QStringLiteral("Key \"") + keyNumber + QStringLiteral("\" ohne bekannte SPos: ") +
                             lockingNumber);
        return true;
    }
    // With repeated cylinder numbers in the file, or a pair not in the index, id is 0 and a new
    // key is made.
    int64_t id = s.uniqueNumbers ? s.index.keys.value({keyNumber, lockingNumber}) : 0;
    if (s.checkMode)
        return true;
    TMiniDB& d = db();
    const bool created = id == 0;
    if (created) {
        id = d.newNamedRecord(RecordClass::Key, keyNumber.toUtf8(), {});
        if (!id)
            return false;
        d.setKeySystemId(id, s.systemNumber);
        if (!s.index.keys.contains({keyNumber, lockingNumber}))
            s.index.keys.insert({keyNumber, lockingNumber}, id);
    }
    activate(id);
    d.setValueW(id, QByteArrayLiteral("k301"), keyNumber);
    d.setValueW(id, QByteArrayLiteral("k304"), collected);
    d.setValueW(id, QByteArrayLiteral("k317"), lockingNumber);
    d.setValueW(id, QByteArrayLiteral("k603"), locking.name);
    setKind(id, locking.kind);
    // A kind without a type number leaves the stored kt as it is.
    if (const int type = keyTypeOfKind(locking.kind); type > 0)
        d.setIntValue(id, QByteArrayLiteral("kt"), type);
    std::unique_ptr<ImportJournalUnit::TJournalEntry> entry;
    ImportJournalUnit::beginJournalEntry(entry, RecordClass::Key, keyNumber, collected);
    if (created)
        ImportJournalUnit::markEntryNew(entry.get(), QString::number(total));
    // Unlike the cylinders' quantity, this total is written even when it is 0. Naming "cnt" as the
    // second field makes that one follow the change: a total going from 10 to 12 raises cnt by 2.
    ImportJournalUnit::changeCount(id, QString::number(total), QByteArrayLiteral("total"), QByteArrayLiteral("cnt"),
                                   entry.get());
    ImportJournalUnit::commitJournalEntry(entry);
    return true;
}

// Finds the group by its number, else an active one without a number whose name equals the number,
// and makes one otherwise. The index learns the number right after it is stored, so further lines
// with the same number update this group instead of making another.
void writeGroup(const QString& number, const QString& name, const QString& lockingName, const QString& kind)
{
    TImportState& s = state();
    if (s.checkMode)
        return;
    TMiniDB& d = db();
    int64_t id = TSystemIndex::find(s.index.groups, number, number, d);
    if (!id) {
        id = d.newNamedRecord(RecordClass::Group, name.toUtf8(), {});
        if (!id)
            return;
        d.setKeySystemId(id, s.systemNumber);
    }
    const QString oldName = QString::fromUtf8(d.getName(id));
    activate(id);
    d.setValueW(id, QByteArrayLiteral("k701"), number);
    TSystemIndex::numbered(s.index.groups, id, number, oldName);
    d.setValueW(id, QByteArrayLiteral("k702"), name);
    d.setValueW(id, QByteArrayLiteral("k603"), lockingName);
    setKind(id, kind);
}

// An A line describes a group itself: number "12" and name "Büro" give "12 Büro", and a line with
// neither ends the pass. An E or F line makes a group of the locking at its position 1, named by
// its number, unless that locking is unknown or of kind "M".
bool importGroupLine(const TKwdLine& line)
{
    if (line.type == QLatin1Char('A')) {
        const QString number = pos(line, 1);
        QString name = pos(line, 2);
        if (!number.isEmpty())
            name = (number + QLatin1Char(' ') + name).trimmed();
        if (name.isEmpty()) {
            MsgDlgUnit::showError(getText(12));
            return false;
        }
        writeGroup(number, name, pos(line, 3), pos(line, 5));
        return true;
    }
    const QString number = pos(line, 1);
    const TLocking locking = findLocking(number);
    if (locking.found && locking.kind != QLatin1String("M"))
        writeGroup(number, number, locking.name, locking.kind);
    return true;
}

// Groups take the cylinders of their member lockings; keys their group, else the cylinders of their locking.
void linkRecords()
{
    TImportState& s = state();
    TMiniDB& d = db();
    TItemList cylinders;
    // Read anew from the store, so records written by this pass and those already in the system
    // are linked alike.
    UnitMorvek100::getRecordsOfSystemLive(RecordClass::Cylinder, s.systemNumber, cylinders);
    QHash<QString, std::vector<int64_t>> cylindersByLocking;
    for (int64_t id : cylinders.ids())
        if (const QString locking = QString::fromUtf8(d.peekValue(id, QByteArrayLiteral("k217"))); !locking.isEmpty())
            cylindersByLocking[locking].push_back(id);
    TItemList groups;
    UnitMorvek100::getRecordsOfSystemLive(RecordClass::Group, s.systemNumber, groups);
    QHash<QString, int64_t> groupByNumber;
    for (int64_t group : groups.ids()) {
        const QString number = QString::fromUtf8(d.peekValue(group, QByteArrayLiteral("k701")));
        if (number.isEmpty())
            continue;
        if (!groupByNumber.contains(number))
            groupByNumber.insert(number, group);
        // A set, since several relation lines may name the same member and its cylinders need
        // linking once.
        QSet<QString> members;
        for (int i : s.relationsByFirst.value(number)) {
            const QString second = pos(s.lines[static_cast<size_t>(i)], 2);
            if (second.isEmpty())
                continue;
            if (second != number) {
                members.insert(second);
                continue;
            }
            // A relation of the group to itself stands for the F lines that point to it. With the
            // F lines G1-G1 and S1-G1, group G1 gets the members G1 and S1, the first because its
            // own line also has G1 at position 2.
            for (int j : s.fRelationsBySecond.value(number))
                members.insert(pos(s.lines[static_cast<size_t>(j)], 1));
        }
        for (const QString& member : std::as_const(members))
            for (int64_t cylinder : cylindersByLocking.value(member))
                d.link(group, cylinder, RecordClass::Group, RecordClass::Cylinder);
        platform::processMessagesGuarded();
    }
    TItemList keys;
    UnitMorvek100::getRecordsOfSystemLive(RecordClass::Key, s.systemNumber, keys);
    int n = 0;
    for (int64_t key : keys.ids()) {
        const QString locking = QString::fromUtf8(d.peekValue(key, QByteArrayLiteral("k317")));
        if (locking.isEmpty())
            continue;
        int64_t group = groupByNumber.value(locking);
        // A key of kind "I" without a group of its own goes to the group of its master locking. If
        // there is no such group either, it is linked to the cylinders of its locking below.
        if (!group && findLocking(locking).kind == QLatin1String("I"))
            if (const QString master = findMasterLocking(locking); !master.isEmpty())
                group = groupByNumber.value(master);
        if (group) {
            d.link(key, group, RecordClass::Key, RecordClass::Group);
        } else {
            for (int64_t cylinder : cylindersByLocking.value(locking))
                d.link(key, cylinder, RecordClass::Key, RecordClass::Cylinder);
        }
        if (++n % 4 == 0)
            platform::processMessagesGuarded();
    }
}

// Run after each parse, as the hashes keep line indexes. Where single indexes are kept the first
// line wins; relation and key lines are gathered in file order.
void indexLines()
{
    TImportState& s = state();
    s.keyLines.clear();
    s.lockingByNumber.clear();
    s.lockingByName.clear();
    s.relationsByFirst.clear();
    s.fRelationsBySecond.clear();
    s.anyALine = false;
    for (const TKwdLine& line : s.lines) {
        const QChar t = line.type;
        if (t == QLatin1Char('K')) {
            s.keyLines[{keyNumberOf(line), getKwdField(line, 317)}].push_back(line.index);
        } else if (t == QLatin1Char('C') || t == QLatin1Char('A')) {
            s.anyALine = s.anyALine || t == QLatin1Char('A');
            if (!s.lockingByNumber.contains(pos(line, 1)))
                s.lockingByNumber.insert(pos(line, 1), line.index);
            if (t == QLatin1Char('C') && (pos(line, 1).isEmpty() || pos(line, 10) == QLatin1String("6")) &&
                !s.lockingByName.contains(pos(line, 3)))
                s.lockingByName.insert(pos(line, 3), line.index);
        } else if (t == QLatin1Char('E') || t == QLatin1Char('F')) {
            s.relationsByFirst[pos(line, 1)].push_back(line.index);
            if (t == QLatin1Char('F'))
                s.fRelationsBySecond[pos(line, 2)].push_back(line.index);
        }
    }
}

} // namespace

QString getText(int number)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Lf);
}

QString getTextWithParam(int number, const QString& param)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringByIdParam(textTable(), number, param).text, LngUnit::LineBreak::Lf);
}

void setCheckMode(bool on)
{
    state().checkMode = on;
    // Forgotten here so that a new check reports its first unknown type even if the last check
    // ended with the same one.
    state().lastReported = QChar();
}

void setLines(const QStringList& lines)
{
    state().text = lines;
}

const std::vector<TKwdLine>& kwdLines()
{
    return state().lines;
}

// The field must belong to the line's type: asking a K line for field 205 gives position -95,
// shows the internal error and returns an empty text. A field in range that the line lacks is
// simply empty.
QString getKwdField(const TKwdLine& line, int number)
{
    const int i = number - line.base;
    if (i < 0 || i >= MaxFields) {
        MsgDlgUnit::showError(QStringLiteral("internal Error in GetKwdField-Method"));
        return {};
    }
    return pos(line, i);
}

// Works on a copy of each text line, so the text survives and each pass can parse it afresh.
// Returns false, with no lines left, when the header that tells the separator is missing.
bool parseKwdLines()
{
    TImportState& s = state();
    QChar separator;
    for (const QString& raw : std::as_const(s.text)) {
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('O')) && t.size() >= 5 && QStringView(t).mid(2, 3) == QLatin1String("KWD")) {
            // In "O;KWD" the character after the O is the separator for the whole file. The first
            // such line decides, wherever it stands.
            separator = t[1];
            break;
        }
    }
    if (separator.isNull()) {
        s.lines.clear();
        return false;
    }
    // One entry per text line, blank ones included, so that an index means the same in text and
    // lines. The new entries also drop the consumed marks of an earlier pass.
    s.lines.assign(static_cast<size_t>(s.text.size()), TKwdLine());
    for (int i = 0; i < s.text.size(); ++i) {
        TKwdLine& line = s.lines[static_cast<size_t>(i)];
        line.index = i;
        QString rest = s.text[i].trimmed();
        if (rest.isEmpty())
            continue;
        line.type = rest[0];
        line.base = baseOf(line.type);
        line.fields.append(QString(line.type));
        // Takes the type item off the front; its letter is already stored at position 0, so the
        // next item becomes position 1.
        StringCodecUnit::takeQuotedItem(rest, separator);
        while (!rest.isEmpty() && line.fields.size() < MaxFields)
            line.fields.append(StringCodecUnit::takeQuotedItem(rest, separator));
    }
    return true;
}

// Looks at each D line, also those the import will skip, and treats empty numbers as equal, so two
// lines without a number already make the result false.
bool cylinderNumbersUnique(bool showMessage)
{
    QHash<QString, int> seen;
    QStringList twice;
    for (const TKwdLine& line : state().lines)
        if (line.type == QLatin1Char('D'))
            if (++seen[getKwdField(line, 205)] == 2)
                twice.append(getKwdField(line, 205));
    if (showMessage && !twice.isEmpty())
        MsgDlgUnit::showInfo(getText(15) + QLatin1Char('\n') + twice.join(QStringLiteral(", ")));
    return twice.isEmpty();
}

// "L=30/35, OF=MS, X=1, FZ" gives length "30/35", surface "MS" and type "X=1,FZ". Names are
// matched with regard to case, and the last of repeated L or OF items wins. length and surface are
// cleared first, so neither may be the string passed as properties.
void splitCylinderProperties(const QString& properties, QString& length, QString& surface, QString& type)
{
    length.clear();
    surface.clear();
    QStringList rest;
    for (const QString& raw : properties.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = eq >= 0 ? item.left(eq).trimmed() : QString();
        if (name == QLatin1String("L"))
            length = item.mid(eq + 1).trimmed();
        else if (name == QLatin1String("OF"))
            surface = item.mid(eq + 1).trimmed();
        else
            rest.append(item);
    }
    type = rest.join(QLatin1Char(','));
}

// Leading zeros are dropped but inner ones stay: "A-007.10" gives "710". Text whose only digits
// are zeros gives "0", and text without digits an empty string.
QString digitsOnly(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && !(digits.isEmpty() && c == QLatin1Char('0')))
            digits += c;
    if (digits.isEmpty() && text.contains(QLatin1Char('0')))
        digits = QStringLiteral("0");
    return digits;
}

// A kind not listed gives 0, which importKey takes as no type to store.
int keyTypeOfKind(const QString& kind)
{
    static const QHash<QString, int> types = {{QStringLiteral("E"), 1},
                                              {QStringLiteral("GS"), 2},
                                              {QStringLiteral("GHS"), 5},
                                              {QStringLiteral("I"), 8},
                                              {QStringLiteral("M"), 9}};
    return types.value(kind, 0);
}

// One run over the text, for checking or for writing. True means that no line failed, the progress
// was not stopped and, when writing, the update bracket closed well.
bool importPass()
{
    TImportState& s = state();
    s.unnamedCounter = 0;
    // Started afresh for each pass. The importers return before their journal steps in check mode,
    // so a check pass adds no entries.
    ImportJournalUnit::journalLines() = std::make_unique<QStringList>();
    s.buildings.clear();
    // Empties the lines on each way out, so kwdLines has nothing to give after a pass.
    const auto emptyLines = qScopeGuard([&] { s.lines.clear(); });
    if (!parseKwdLines())
        return false;
    s.uniqueNumbers = cylinderNumbersUnique(false);
    indexLines();
    // Without a system line nothing names the system: nothing is imported into another run's system.
    const auto systemLine =
        std::find_if(s.lines.cbegin(), s.lines.cend(), [](const TKwdLine& l) { return l.type == QLatin1Char('L'); });
    if (systemLine == s.lines.cend() || getKwdField(*systemLine, 103).isEmpty()) {
        MsgDlgUnit::showError(getText(11));
        return false;
    }

    TMiniDB& d = db();
    // Declared outside the block of the bracket, so the access lasts until the bracket is closed
    // and destroyed.
    const ImportPassUnit::TExclusiveImportAccess access(d);
    if (!access.granted())
        return false;
    if (!importSystem(*systemLine))
        return false;

    bool error = false;
    bool saved = true;
    {
        TUpdateBracket bracket(d);
        TLogFilesList& logs = HistoryUnit::historyLogs();
        logs.hold();
        const auto releaseLogs = qScopeGuard([&] { logs.release(); });
        // Buildings come before the other lines, since makeDoor needs their codes and a B line may
        // stand below the cylinders that name it.
        for (const TKwdLine& line : s.lines)
            if (line.type == QLatin1Char('B'))
                importBuilding(line);
        s.index.build(d, s.systemNumber);
        platform::ProgressSteps steps(static_cast<int>(s.lines.size()));
        for (TKwdLine& line : s.lines) {
            // Key lines already merged into an earlier line of the same key.
            if (line.consumed)
                continue;
            const QChar t = line.type;
            bool ok = true;
            if (t == QLatin1Char('A') || t == QLatin1Char('E') || t == QLatin1Char('F'))
                ok = importGroupLine(line);
            else if (t == QLatin1Char('D'))
                ok = importCylinder(line);
            else if (t == QLatin1Char('K'))
                ok = importKey(line);
            else if (!t.isNull() && !QStringLiteral("BCLO").contains(t))
                report(t);
            // A failed line and a stopped progress both end the loop. The later group and link
            // steps are then left out, but the bracket is still closed.
            if (!ok || !steps.step()) {
                error = true;
                break;
            }
        }
        // Without A lines the groups come from the C lines with code 6. These have their name at
        // position 3, which serves as number, name and locking name at once.
        if (!error && !s.anyALine)
            for (const TKwdLine& line : s.lines)
                if (line.type == QLatin1Char('C') && pos(line, 10) == QLatin1String("6"))
                    writeGroup(pos(line, 3), pos(line, 3), pos(line, 3),
                               pos(line, 3) == QLatin1String("GHS") ? QStringLiteral("GHS") : QStringLiteral("GS"));
        if (!error && !s.checkMode)
            linkRecords();
        // close is called first in both modes; in check mode its failure does not count, as no
        // records were written.
        saved = bracket.close() || s.checkMode;
    }
    return !error && saved;
}

bool importKwdFile(const QString& fileName)
{
    TImportState& s = state();
    platform::WaitPanel& wait = platform::waitPanel();
    wait.show(getText(5), true);
    platform::processMessagesGuarded();
    const auto hideWait = qScopeGuard([&] { wait.hide(); });
    const auto cleanUp = qScopeGuard([&] {
        s.text.clear();
        s.lines.clear();
        ImportJournalUnit::freeJournal();
    });
    TQStringList lines;
    if (SLUnit::loadOtherProgramsFile(fileName, &lines) != rOk) {
        // Hidden ahead of the guard, so that the panel is gone while the message is open.
        wait.hide();
        MsgDlgUnit::showError(getText(7));
        return false;
    }
    QStringList text;
    text.reserve(lines.count());
    for (int i = 0; i < lines.count(); ++i)
        text.append(lines.text(i));
    setLines(text);
    if (!UnitMorvek100::ensureDatabaseOpen()) {
        wait.hide();
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return false;
    }

    // Without its header nothing of the file can be read: the user learns which file and what it lacks, where the
    // check pass would only say that it was not imported.
    if (!parseKwdLines()) {
        wait.hide();
        ImportPassUnit::showFileRefused(
            getText(10), fileName,
            LngUnit::translateGerman("keine ihrer Zeilen beginnt mit \"O\", einem Trennzeichen und \"KWD\" (wie "
                                     "\"O;KWD\")"));
        return false;
    }
    QStringList table;
    bool built = false;
    // Both kinds of pass go through the same importPass; only the mode set through setCheckMode
    // differs. The table is built in the callback and kept here, because the journal itself is
    // freed on leaving this method.
    const bool imported = ImportPassUnit::runPasses(
        setCheckMode, [] { return importPass(); }, {getText(8), getText(9), getText(10), {}},
        [&] {
            table = ImportJournalUnit::buildJournalTable();
            built = true;
        });
    // The callback did not run, so there is no journal to save or show.
    if (!built)
        return false;
    QString journalFile;
    if (ImportJournalUnit::saveJournalTable(table, &journalFile)) {
        BookingUnit::showJournalFile(journalFile);
    } else {
        // The records are already stored at this point, so a journal that cannot be saved does not
        // change the result. Its table is shown from memory instead, after a message naming the
        // folder.
        MsgDlgUnit::showError(ErrorUnit::getResultText(rCannotCreateFile) + QLatin1Char('\n') +
                              ImportJournalUnit::journalFolder());
        BookingUnit::showBookings(table);
    }
    return imported;
}

bool runKwdImport()
{
    const QString fileName =
        ImportPassUnit::chooseImportFile(LngUnit::translateGerman("KWD importieren"),
                                         QStringLiteral("KWD  (*.kwd)|*.kwd|all files|*.*"), QStringLiteral("kwd"));
    // An empty file name ends the call with false and no message.
    return !fileName.isEmpty() && importKwdFile(fileName);
}

} // namespace ImportKwd2015Unit
