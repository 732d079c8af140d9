/*
 * Applies imported totals to stock records and keeps a journal of what an import changed. An entry
 * is begun, filled by markEntryNew or changeCount, then committed, which keeps it only if
 * "Important" was set. Kept entries gather as comma texts in one list shared by the whole process
 * until freeJournal drops it. buildJournalTable turns that list into sorted tab-separated rows,
 * and saveJournalTable writes them to a new file in the client's journal folder.
 */
#include "exchange/ImportJournalUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ItemListUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Clock.h"
#include "store/HolderUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Stock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

namespace ImportJournalUnit {

namespace {

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

QString entryValue(const TJournalEntry& entry, const char* name)
{
    return QString::fromUtf8(entry.getValue(QByteArray(name)));
}

void setEntryValue(TJournalEntry& entry, const char* name, const QString& value)
{
    entry.setValueX(QByteArray(name), utf8(value));
}

// A quantity read from a field or the import: a whole number, else 0.
int32_t count(const QString& text)
{
    return UnitMorvek100::numberOr0(text);
}

// The ids of a class whose "imptotal" is set, read without unpacking every record.
std::vector<int64_t> idsWithImportedTotal(TMiniDB& db, int recordClass)
{
    TItemList ids;
    db.getIdsOfClass(recordClass, &ids);
    std::vector<int64_t> out;
    for (int i = 0; i < ids.count(); ++i)
        if (!db.peekValue(ids.get(i), QByteArrayLiteral("imptotal")).isEmpty())
            out.push_back(ids.get(i));
    return out;
}

} // namespace

// With "imptotal" 10, an old "total" of 5 and 3 keys outside storage, adding gives "total" 15 and
// "cnt" 12; replacing gives 10 and 7. "imptotal" is deleted once read, so a second call does not
// add it again.
void applyImportedKeyTotals(bool addToExisting)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return;
    for (int64_t id : idsWithImportedTotal(*db, RecordClass::Key)) {
        int32_t total = count(db->getValueW(id, QByteArrayLiteral("imptotal")));
        db->deleteValue(id, QByteArrayLiteral("imptotal"));
        if (addToExisting)
            total += count(db->getValueW(id, QByteArrayLiteral("total")));
        db->setIntValue(id, QByteArrayLiteral("total"), total);
        db->setIntValue(id, QByteArrayLiteral("cnt"), total - HolderUnit::countOutsideStorage(id));
    }
}

// Unlike keys, cylinders get the result in "ccnt" and lose their "total". An existing total that
// is not a number adds nothing, leaving the imported one alone.
void applyImportedCylinderTotals(bool addToExisting)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return;
    for (int64_t id : idsWithImportedTotal(*db, RecordClass::Cylinder)) {
        int32_t total = count(db->getValueW(id, QByteArrayLiteral("imptotal")));
        db->deleteValue(id, QByteArrayLiteral("imptotal"));
        int32_t old = 0;
        if (addToExisting && UnitMorvek100::toNumber(UnitMorvek100::getTotalText(id), old))
            total += old;
        // Deleted only now, after getTotalText has read the old total.
        db->deleteValue(id, QByteArrayLiteral("total"));
        db->setIntValue(id, QByteArrayLiteral("ccnt"), total);
    }
}

// Null until the first entry is committed and again after freeJournal, so callers test it before
// use.
std::unique_ptr<QStringList>& journalLines()
{
    static std::unique_ptr<QStringList> lines;
    return lines;
}

void freeJournal()
{
    journalLines().reset();
}

TJournalEntry& sharedEntry()
{
    static TJournalEntry entry(CP_UTF8);
    return entry;
}

void beginJournalEntry(TJournalEntry& entry, int recordClass, const QString& name, const QString& position)
{
    // An entry may be reused; leftover fields, above all "Important", would otherwise carry over
    // into the next record's entry.
    entry.clear();
    entry.setCodePage(CP_UTF8);
    entry.add(recordClass == RecordClass::Cylinder ? QByteArrayLiteral("Class=Cyl") : QByteArrayLiteral("Class=Key"));
    if (!position.isEmpty())
        entry.add("k205=" + utf8(position));
    if (!name.isEmpty())
        entry.add("Name=" + utf8(name));
}

void beginJournalEntry(std::unique_ptr<TJournalEntry>& entry, int recordClass, const QString& name,
                       const QString& position)
{
    if (!entry)
        entry = std::make_unique<TJournalEntry>(CP_UTF8);
    beginJournalEntry(*entry, recordClass, name, position);
}

void markEntryNew(TJournalEntry* entry, const QString& quantity)
{
    if (!entry)
        return;
    // A quantity of 5 shows as 5 in both "New" and "AbsCnt"; without one, "New" reads "Neu" and
    // "AbsCnt" is set empty.
    setEntryValue(*entry, "New", quantity.isEmpty() ? QStringLiteral("Neu") : quantity);
    setEntryValue(*entry, "AbsCnt", quantity);
    setEntryValue(*entry, "Important", QStringLiteral("1"));
}

// Writes a new count and shifts the field named by diffKey by the same difference: going from 5 to
// 8 turns a 20 there into 23. An empty diffKey skips that shift, a null entry the journal.
void changeCount(int64_t id, const QString& newValue, const QByteArray& key, const QByteArray& diffKey,
                 TJournalEntry* entry)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (id == 0 || key.isEmpty() || newValue.isEmpty() || !db) {
        MsgDlgUnit::showError(QStringLiteral("Internal Error: changeCount()"));
        return;
    }
    // Read before the overwrite, since the difference needs the old value.
    const QString old = db->getValueW(id, key);
    db->setValueW(id, key, newValue);
    const int32_t b = count(newValue);
    const int32_t c = count(old);
    if (b != c && !diffKey.isEmpty()) {
        const int32_t d = count(db->getValueW(id, diffKey));
        // Summed in 64 bits, as two 32-bit counts and their difference can exceed the 32-bit
        // range.
        db->setIntValue(id, diffKey, static_cast<int64_t>(b) + d - c);
    }
    if (!entry)
        return;
    setEntryValue(*entry, "AbsCnt", newValue);
    // An unchanged count does not set "Important", so such an entry is dropped at commit unless
    // markEntryNew marked it.
    if (b != c) {
        setEntryValue(*entry, "CntDiff", QString::number(static_cast<int64_t>(b) - c));
        setEntryValue(*entry, "Important", QStringLiteral("1"));
    }
}

void commitJournalEntry(TJournalEntry& entry)
{
    if (entry.getValue(QByteArrayLiteral("Important")).isEmpty())
        return;
    // The mark only steers this decision and is kept out of the stored text.
    entry.deleteValue(QByteArrayLiteral("Important"));
    if (!journalLines())
        journalLines() = std::make_unique<QStringList>();
    journalLines()->append(QString::fromUtf8(entry.commaText()));
}

void commitJournalEntry(std::unique_ptr<TJournalEntry>& entry)
{
    if (!entry)
        return;
    commitJournalEntry(*entry);
    // reset() deletes the object, which must not happen to the static shared entry. Any other
    // entry is freed here, and the next beginJournalEntry allocates a new one.
    if (entry.get() != &sharedEntry())
        entry.reset();
}

QString journalHeader()
{
    // The column order must match the fields joined in buildJournalTable.
    return QStringLiteral("Typ\tPosition\tBezeichnung\tNeu\tBuchung\tGesamt");
}

QStringList buildJournalTable()
{
    QStringList lines;
    if (journalLines()) {
        lines.reserve(journalLines()->size());
        TJournalEntry entry(CP_UTF8);
        for (const QString& commaText : *journalLines()) {
            entry.setCommaText(utf8(commaText));
            QString diff = entryValue(entry, "CntDiff");
            // Gains get an explicit sign: 3 becomes +3, while -2 stays as it is.
            if (!diff.startsWith(QLatin1Char('-')))
                diff.prepend(QLatin1Char('+'));
            lines << QStringList{entryValue(entry, "Class"),
                                 entryValue(entry, "k205"),
                                 entryValue(entry, "Name"),
                                 entryValue(entry, "New"),
                                 diff,
                                 entryValue(entry, "AbsCnt")}
                         .join(QLatin1Char('\t'));
        }
        // Whole rows are compared as text, so they group by class, then position, and position 10
        // sorts before 9. Rows equal but for case keep their commit order.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
    // Added after sorting so that the header stays on top; with no journal it is the only line.
    lines.prepend(journalHeader());
    return lines;
}

QString journalFolder()
{
    const TMandantInfoRec mainClient;
    const auto& client = MandantUnit::currentClient();
    QString folder;
    // Without a current client, a default-constructed record stands for the client.
    MandantUnit::clientFolder(folder, client ? &*client : &mainClient, QStringLiteral("ImportJournal"));
    return folder;
}

bool saveJournalTable(const QStringList& table, QString* fileName)
{
    const QString folder = journalFolder();
    if (folder.isEmpty())
        return false;
    return saveJournalTableIn(folder, table, fileName);
}

// Writes the table to a temporary file and renames it when complete, so no half-written journal
// appears under a final name. fileName is set only on success.
bool saveJournalTableIn(const QString& folder, const QStringList& table, QString* fileName)
{
    if (!FileCtrl2::makeFolderRefusingLinks(folder, QStringLiteral("ImportJournal.save()")))
        return false;
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : table)
        bytes += utf8(line) + "\r\n";

    // Created in the target folder so that the rename stays within one file system. The destructor
    // removes it on every failing return.
    QTemporaryFile temp(QDir(folder).filePath(QStringLiteral("journal-XXXXXX.tmp")));
    // Every user of the shared folder reads the journals, not only the one who imported.
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush() ||
        !temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther))
        return false;
    temp.close();
    // A buffered write cut short (a full disk) can pass unnoticed: the bytes on disk are what counts.
    if (QFileInfo(temp.fileName()).size() != bytes.size())
        return false;
    // Renaming never replaces an existing file, so a journal saved in the same second, here or by another
    // workstation, is never lost: the next free name is taken instead.
    const QString stamp = platform::clock().now().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    // The first try is the bare time stamp, then " (2)" up to " (999)".
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            QDir(folder).filePath(n == 1 ? stamp + QStringLiteral(".csv") : stamp + QStringLiteral(" (%1).csv").arg(n));
        if (QFile::exists(name))
            continue;
        // Another workstation can take the name after the exists() test; the rename then fails and
        // the loop goes on to the next number.
        if (temp.rename(name)) {
            // Otherwise the destructor would delete the journal just saved.
            temp.setAutoRemove(false);
            if (fileName)
                *fileName = name;
            return true;
        }
    }
    return false;
}

} // namespace ImportJournalUnit
