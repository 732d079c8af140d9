#pragma once

#include "foundation/SLUnit.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TField;
class TMiniDB;

// One record a table row names: the row's main record or one its columns refer to.
struct TSeekItemRec
{
    uint8_t recordClass = 0;
    int32_t systemId = 0;
    int64_t buildingId = 0;
    QString name;  // at most 127 characters
    QString name2; // at most 127 characters
    int32_t dbId = 0;
    QString extId; // at most 63 characters
    int64_t foundId = 0;
};
using TSeekItemsArray = std::array<TSeekItemRec, 256>;

namespace ImportJournalUnit {

constexpr int MaxNameLength = 127;
constexpr int MaxExtIdLength = 63;

// Which record classes an import may create; users and unlisted classes never.
std::array<bool, 256>& canCreateClass();
// Doors found without building are taken over into the building a row names.
bool& overwriteUnassignedDoors();

bool hasIdentity(const TSeekItemRec& item);
// "Müller, Hans" is "Hans Müller" is "Müller Hans": names compared in upper case, blank runs as one, with the
// part before a comma (or the first blank) turned to the end.
bool personNamesMatch(const QString& stored, const QString& table);

// The records a run looks in, indexed once per class (per building for doors) and kept current while the run
// creates records, so a row finds its records without scanning the class. The locking system of keys,
// cylinders and groups is read of the candidates a search meets only, and kept for the run. A change of names or scopes
// made outside findSeekItem/createSeekItem is told through forgetClass.
class TSeekIndex
{
public:
    explicit TSeekIndex(TMiniDB& db) : m_db(db) {}

    // The first match of the item's id, external id or name (exact, then ignoring case, then for all but keys
    // without blanks, "-", "." and "/", then for persons by personNamesMatch); remembered in foundId.
    int64_t findSeekItem(TSeekItemRec& item);
    // A new record named by the item (the caller holds write access); 0 when none is made.
    int64_t createSeekItem(TSeekItemRec& item, int32_t writeTicket);
    void forgetClass(int recordClass);

private:
    // Candidates of the same hash, in their order: the first and last of each hash, and each one's next.
    struct Chains
    {
        struct Ends
        {
            int first = -1;
            int last = -1;
        };
        QHash<quint32, Ends> ends;
        std::vector<int> next; // -1 at the end of a chain, or where a candidate is in none
        void add(quint32 hash, int position);
        template <typename Passes> int first(quint32 hash, const Passes& passes) const;
    };
    // The candidates in their order. A row's name is looked up, never compared with every candidate of its
    // letters (a campus holds thousands of persons of one last name): the first three tries (exact, ignoring
    // case, without blanks, "-", "." and "/") all match within the candidates of the same upper-cased names
    // without those characters, one short chain per hash of such a name (whose candidates are still tested, as
    // names may share a hash); the persons' try matches the simplified upper-cased name as it is or turned at
    // its comma or first blank, one chain per hash of each form. The index holds no names, only their hashes,
    // made from each active candidate's line, on the worker threads, when a row first looks for a name: a run
    // reads every candidate, and holding its names would cost more than reading again the few a chain leads
    // to. The external ids are indexed when a row first needs them.
    struct Scope
    {
        std::vector<int64_t> ids;
        std::vector<bool> active;
        std::vector<int32_t> systems; // keys, cylinders and groups: -1 where not read yet
        bool extIdsIndexed = false;
        QHash<QString, std::vector<int>> extIds; // each one's candidates in their order
        bool namesIndexed = false;
        Chains byStripped;
        std::array<Chains, 3> byForm; // persons only
    };
    Scope& scope(int recordClass, int64_t scopeKey);
    int32_t systemAt(Scope& s, int position) const;
    void addToScope(Scope& s, int recordClass, int64_t id);
    void indexExtId(Scope& s, int position) const;
    // The hashes of a candidate's names: of both stripped, and for persons of the forms its name has. Left
    // unset when made without braces, so a large array of them is not written before its use.
    struct NameHashes
    {
        quint32 stripped;
        std::array<quint32, 3> forms;
        uint8_t formsGiven; // bit f: the name has form f
    };
    NameHashes nameHashes(int64_t id, int recordClass) const;
    static void link(Scope& s, const NameHashes& h, int position);
    void indexNames(Scope& s, int recordClass);
    int64_t findInScope(int recordClass, int64_t scopeKey, const TSeekItemRec& item);

    TMiniDB& m_db;
    std::map<std::pair<int, int64_t>, Scope> m_scopes;
};

// Writes one column's value into record id (see the keys of the field dictionary); false when nothing could
// be written. items are the row's seek items.
bool writeImportField(TMiniDB& db, int64_t id, const TField& field, const QString& value, const TSeekItemsArray& items,
                      int32_t writeTicket);

// ---------------------------------------------------------------- the import journal
// Imports of a manufacturer's plan collect each key's and cylinder's quantity in "imptotal"; the quantity step
// turns it into stored totals. Each key or cylinder that an import made or whose quantity it changed leaves
// one journal entry (a name=value list: Class, k205, Name, New, AbsCnt, CntDiff, Important).

using TJournalEntry = TQStringList;

// Keys (every key, active or not): "imptotal" (removed) becomes "total", plus the old total when adding, and
// "cnt" the total less the pieces held outside storage. Runs on the main store inside the caller's write
// access and update bracket.
void applyImportedKeyTotals(bool addToExisting);
// Cylinders: "imptotal" (removed), plus the old quantity when adding, becomes "ccnt"; "total" is removed.
void applyImportedCylinderTotals(bool addToExisting);

// The journal of the running import: one comma text per kept entry; null before the first.
std::unique_ptr<QStringList>& journalLines();
void freeJournal();
// An entry an importer may keep for the whole run; committing it keeps it.
TJournalEntry& sharedEntry();

// Empties the entry (makes it when null) and starts it for class 4 ("Key") or 6 ("Cyl").
void beginJournalEntry(std::unique_ptr<TJournalEntry>& entry, int recordClass, const QString& name,
                       const QString& position);
void beginJournalEntry(TJournalEntry& entry, int recordClass, const QString& name, const QString& position);
// A created item: "New" the quantity ("Neu" when empty), "AbsCnt" the quantity, and the entry kept.
void markEntryNew(TJournalEntry* entry, const QString& quantity);
// Stores newValue as the record's field key; when the number changed, diffKey (when given) follows the change
// and the entry (when given) is kept with the difference. Missing arguments show an internal error and change
// nothing.
void changeCount(int64_t id, const QString& newValue, const QByteArray& key, const QByteArray& diffKey,
                 TJournalEntry* entry);
// A kept entry goes to the journal; then the entry is freed (the shared entry only emptied of its mark).
void commitJournalEntry(std::unique_ptr<TJournalEntry>& entry);
void commitJournalEntry(TJournalEntry& entry);

// The header line, then the entries as TAB-separated lines sorted without regard to case.
QStringList buildJournalTable();
QString journalHeader();

// Saves a journal table in the current client's folder "ImportJournal" (made when missing) as UTF-8 with a
// byte-order mark, named by the time of saving ("yyyy-mm-dd hh.nn.ss.csv"); a second journal of the same second
// gets " (2)" and so on, so none is overwritten. The file appears complete or not at all. fileName receives the
// full name; false with nothing written when the folder or the file could not be written.
bool saveJournalTable(const QStringList& table, QString* fileName = nullptr);
// The same into a given folder (made when missing).
bool saveJournalTableIn(const QString& folder, const QStringList& table, QString* fileName = nullptr);
// The current client's journal folder, with a trailing delimiter; '' without a data root.
QString journalFolder();

} // namespace ImportJournalUnit
