#pragma once

#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ItemListUnit.h"
#include "foundation/SLUnit.h"
#include "store/DatabasesUnit.h"
#include "store/UserAuthIndex.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class TLogFile;
class TLogFilesList;
class TTimebackLog;
namespace MiniDBInternal {
struct CachedLinkList;
struct WriteJudgement;
}

// A formatter of a record's text from its fields as stored. Besides the form over a field list it may have a
// form that reads the same fields straight from the record's stored line and gives the same text: a pass over
// every record then parses no line into a list.
template <typename... Extra> class TRecordFormatter
{
public:
    using FromFields = std::function<void(QByteArray& text, int64_t id, const TQStringList& fields, Extra...)>;
    using FromLine = std::function<void(QByteArray& text, int64_t id, const QByteArray& line, Extra...)>;

    TRecordFormatter() = default;
    TRecordFormatter(std::nullptr_t) {}
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TRecordFormatter> &&
                                                      !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                                      std::is_constructible_v<FromFields, F>>>
    TRecordFormatter(F&& fromFields) : m_fields(std::forward<F>(fromFields))
    {
    }
    TRecordFormatter(FromFields fromFields, FromLine fromLine)
        : m_fields(std::move(fromFields)), m_line(m_fields ? std::move(fromLine) : FromLine())
    {
    }
    explicit operator bool() const { return static_cast<bool>(m_fields); }
    void operator()(QByteArray& text, int64_t id, const TQStringList& fields, Extra... extra) const
    {
        m_fields(text, id, fields, extra...);
    }
    void fromLine(QByteArray& text, int64_t id, const QByteArray& line, Extra... extra) const
    {
        if (m_line) {
            m_line(text, id, line, extra...);
            return;
        }
        TQStringList fields;
        fields.setCommaText(line);
        m_fields(text, id, fields, extra...);
    }

private:
    FromFields m_fields;
    FromLine m_line;
};

// The record store: one data file (".vdb") held whole in memory as text lines, one record per line, with
// arrays from id to line, class and activity, one unpacked record, and caches of list names and display
// texts. Every reader and writer of records goes through a store; workstations sharing the file serialise
// their changes through the write lock and reload what others saved before changing anything.
class TMiniDB : public TVelmoDatabaseBasis
{
public:
    // Computes a record's list name from its unpacked fields (stored form); the result is UTF-8.
    using NameFormatter = TRecordFormatter<>;
    // Computes a record's display text; style tells how to attach a detail to the name (9: TAB).
    using DisplayFormatter = TRecordFormatter<char>;
    // For a display formatter that reads nothing but the record's own fields and at most one other record's
    // list name (and texts that change only together with a refresh of all display texts): that record's id
    // from the record's line as stored, 0 for none. With it the cached text is made when first asked for (or
    // before that other name or the record's line changes), instead of at every reload. Such a formatter runs
    // on several threads at once when many texts are asked for in a row: it may change nothing shared and ask
    // the store for nothing but list names.
    using DisplayDependency = std::function<int64_t(const QByteArray& line)>;

    enum State
    {
        StateNormal = 0,
        StateNoSave = 1,
        StateReadError = 2,
        StateWrongFormat = 3,
        StateTimeTravel = 4,
        StateDemo = 5
    };
    enum SaveMethod
    {
        SaveUnknown = 0,
        SaveDetour = 1,
        SaveInPlace = 2
    };
    static constexpr int64_t NoLogging = 2147483647;
    // The highest id the index takes: the arrays hold one entry per id up to it, so one damaged line must not
    // make them grow without bound. A file with an id beyond it is read only, as a wrong-format file.
    static constexpr int64_t MaxRecordId = 10000000;
    // Temporary files of safe saves killed mid-write are removed from the data folder at open once they are
    // this old: a save under way is far younger, whichever process or store in the folder makes it.
    static constexpr qint64 LeftoverTempAgeSeconds = 600;

    TMiniDB();
    ~TMiniDB() override;

    // ---------------------------------------------------------------- opening, loading, saving
    bool open(const QString& folder, const QString& name, const QString& applicationName);
    bool openPath(const QString& fullPath, const QString& applicationName);
    // Why the last open refused the data file where it lies (told already, in the user's language); '' when
    // it did not.
    const QString& openRefusal() const { return m_openRefusal; }
    // Whether the data file's place was refused since it was opened (a link at it, another folder in its folder's
    // place), as told to the user then: nothing is read from or saved into it any more.
    bool placeRefused() const;
    void close();
    TStandardResult loadFromVDB();
    // path '' is the store's own file.
    bool saveToVDB(const QString& path, FileCtrl2::TFileStamp* stamp = nullptr);
    // False when a save was due and did not happen. A change is done only once it is saved: after a failed
    // save the store refuses every further save of that image (savingFailed) and the next reload drops it (the
    // end of an update bracket at once). Never writes over a data file that changed since this store last read
    // or wrote it.
    bool saveDB();
    void flushCache();
    bool flushCacheAndSaveDB();
    // 0 nothing to do, 1 reloaded (unsaved changes dropped), 2 file missing (new store), 3 no write access or
    // folder, 4 load failed, 5 no file assigned.
    int reloadDB();
    // Ends the demonstration state: the records held only in memory are dropped and the data file read again
    // (an empty store when there is none); saving, autosave and logging are on again. reloadDB's result.
    int leaveDemoState();
    bool saveCopyAs(const QString& path);

    // ---------------------------------------------------------------- header lines and capacity
    QByteArray getHeaderValue(const QByteArray& name) const;
    // Takes write access and reloads first; false when the value could not be saved.
    bool setHeaderValue(const QByteArray& name, const QByteArray& value);
    void reserveRecords(int n);

    // ---------------------------------------------------------------- the unpacked record
    bool loadIntoCache(int64_t id);
    void clearCache();
    void touchRecord(int64_t id);

    // ---------------------------------------------------------------- fields
    QByteArray getValue(int64_t id, const QByteArray& key);
    QString getValueW(int64_t id, const QByteArray& key);
    QByteArray getValueByLetter(int64_t id, char letter);
    QByteArray getName(int64_t id) { return getValueByLetter(id, 'n'); }
    QByteArray getNameIfActive(int64_t id);
    QByteArray getRemark(int64_t id) { return getValueByLetter(id, 'r'); }
    int32_t getIntValue(int64_t id, const QByteArray& key);
    int32_t getKeySystemId(int64_t id);
    int32_t getKeySystemIdSafe(int64_t id) { return getKeySystemId(id); }
    void setKeySystemId(int64_t id, int32_t ks);
    void setValueW(int64_t id, const QByteArray& key, const QString& value);
    // value is UTF-8.
    void setValue(int64_t id, const QByteArray& key, const QByteArray& value);
    void setIntValue(int64_t id, const QByteArray& key, int64_t n);
    void setValueIfEmpty(int64_t id, const QByteArray& key, const QByteArray& value);
    void setValueIfGiven(int64_t id, const QByteArray& key, const QByteArray& value);
    void setValueIfChanged(int64_t id, const QByteArray& key, const QByteArray& value);
    void deleteValue(int64_t id, const QByteArray& key);
    // A field's value (UTF-8) or a link list read without making the record the unpacked one, so scans over
    // many records and formatters (which run while the store fills its caches) neither parse whole lines nor
    // write back a pending change of the unpacked record.
    QByteArray peekValue(int64_t id, const QByteArray& key) const { return storedDecoded(id, key); }
    QByteArray peekLinkText(int64_t id, int linkClass) const;
    bool getRecordText(int64_t id, bool asFields, QByteArray& text);
    bool getRecordLine(int64_t id, QByteArray& line) const;
    void putRecordText(int64_t id, const QByteArray& line);
    bool copyRecordInto(int64_t id, TQStringList& list);

    // ---------------------------------------------------------------- settings record, per-user values
    int64_t getSettingsRecordId(bool create);
    bool setSetting(const QByteArray& key, const QByteArray& value, TUserAuthIndex right);
    QByteArray getIniValue(int64_t id, const QByteArray& key);
    bool setIniValue(int64_t id, const QByteArray& key, const QByteArray& value);
    // With quiet a refused write access is not shown: the value is simply not stored.
    bool setIniValueLocked(int64_t id, const QByteArray& key, const QByteArray& value, bool quiet = false);
    QByteArray getUserIniValue(const QByteArray& key);

    // ---------------------------------------------------------------- write access and update brackets
    // right: what the change is made under, a user's right or the program's own write.
    bool beginWriteAccess(TUserAuthIndex right, bool waitPanel, int32_t& ticket, bool quiet = false);
    // The last beginWriteAccess was refused for the right it named or the store's state (and told so), not for
    // the lock.
    bool lastAccessRefusedByRight() const;
    bool hasWriteAccess() const;
    void endWriteAccess(int32_t ticket);
    void beginUpdate();
    // False when the outermost bracket's save failed; the change table's and the history's lines held by it are
    // then dropped, and the image goes back to what the data file holds (unless the write lock is held
    // elsewhere: then the next reload drops it).
    bool endUpdate();
    // Closes a bracket whose change must not be saved (the caller refused it and tells why): nothing of it is
    // saved, its change table lines are dropped, and the outermost one reads the data file again.
    void abandonUpdate();
    bool usesAltSaveMethod();
    void setAltSaveMethod(bool on, TUserAuthIndex right);

    // ---------------------------------------------------------------- record locks
    bool lockRecord(int64_t id, bool showMessage, int32_t writeTicket, bool endUpdateToo);
    void unlockRecord(int64_t id);

    // ---------------------------------------------------------------- record operations
    int64_t newRecord(int recordClass);
    int64_t newNamedRecord(int recordClass, const QByteArray& name, const QByteArray& secondName);
    bool ensureRecordLine(int64_t id, int recordClass);
    // These changes answer false when the save that ends them fails; inside a caller's bracket that save is the
    // caller's.
    bool deactivateRecord(int64_t id);
    bool deactivateRecordLocked(int64_t id, TUserAuthIndex right);
    bool deleteRecord(int64_t id);
    // The copy's id once it is saved, else 0; told is set when the user was told why (the right, the write
    // lock, the save), not when a linked record's lock kept the copy from being made.
    int64_t duplicateRecord(int64_t id, bool markName, bool withCylinderDoors, TUserAuthIndex right,
                            bool* told = nullptr);
    bool mergeKeyInto(int64_t source, int64_t target, TUserAuthIndex right);
    void replaceRecordFields(const TQStringList& fields, int64_t id, TUserAuthIndex right);
    // Updates the record with that GUID, or makes one with it, in one saved change; adjust may change the record
    // before that save (fields bound to the record's id). The record's id, 0 when nothing was saved.
    int64_t importRecordByGuid(int recordClass, const QByteArray& guid, const TQStringList& fields, TUserAuthIndex right,
                               const std::function<void(int64_t id)>& adjust = {});
    int purgeInactiveRecords(bool quiet, TUserAuthIndex right);
    void reportDuplicateExtIds(QByteArray& text);
    // newGuid '' makes one when the record has none.
    void getGuid(QByteArray& guid, int64_t id, const QByteArray& newGuid = {});
    int64_t findByGuid(const QByteArray& guid, int recordClass);

    // ---------------------------------------------------------------- links
    void addLinkOneWay(int64_t id, int64_t other, int classOfOther);
    void removeLinkOneWay(int64_t id, int64_t other, int classOfOther);
    void link(int64_t a, int64_t b, int classOfA, int classOfB);
    void unlink(int64_t a, int64_t b, int classOfA, int classOfB);
    void getLinks(int64_t id, int linkClass, TItemList& list);
    QByteArray getLinkText(int64_t id, int linkClass);
    bool hasLinks(int64_t id, int linkClass) { return !getLinkText(id, linkClass).isEmpty(); }
    bool hasAnyLink(int64_t id);
    bool isLinkedTo(int64_t id, int linkClass, int64_t other);
    int countLinks(int64_t id, int linkClass);
    int64_t getFirstLink(int64_t id, int linkClass);
    int64_t getOnlyLink(int64_t id, int linkClass);
    bool hasSameLinks(int64_t a, int64_t b, int linkClass);
    void setLinks(QByteArray& refusal, int64_t id, int classOfRecord, int linkClass, const TItemList* ids, bool oneWay);
    bool setSingleLink(int64_t id, int64_t newId, int classOfRecord, int linkClass, int32_t writeTicket);
    bool removeAllLinks(int64_t id, bool includeKeyPieces);
    int64_t getMotherId(int64_t id);
    void addMotherLink(int64_t mother, int64_t daughter);
    void removeMotherLink(int64_t mother, int64_t daughter);
    void setMother(int64_t id, int64_t mother);
    void getFamily(int64_t id, TItemList& list);
    void getLinkAttribute(QByteArray& value, int64_t id, int64_t other, const QByteArray& name);
    bool setLinkAttribute(int64_t id, int64_t other, const QByteArray& name, const QByteArray& value);
    void deleteLinkAttributes(int64_t id, int64_t other, bool bothSides);

    // ---------------------------------------------------------------- queries, names, counters
    std::unique_ptr<TItemList> listAllOfClass(int recordClass);
    bool getIdsOfClass(int recordClass, TItemList* list);
    bool getActiveIdsOfClass(int recordClass, TItemList* list);
    bool getAllIds(TItemList* list, bool onlyActive);
    int64_t firstOfClass(int recordClass) const;
    int countOfClass(int recordClass) const;
    int countActive(const TItemList& list) const;
    bool isActive(int64_t id) const;
    int getClass(int64_t id);
    int64_t findByName(const QByteArray& name, int recordClass, int64_t exceptId);
    int64_t findByValue(int recordClass, const QByteArray& key, const QByteArray& value, bool exact);
    int64_t findInListByValue(const TItemList& list, const QByteArray& key, const QByteArray& value);
    QByteArray getCachedName(int64_t id) const;
    QByteArray getCachedNameIfActive(int64_t id) const;
    QByteArray getDisplayText(int64_t id, bool onlyActive, char style);
    QByteArray getCachedDisplayText(int64_t id, bool onlyActive) const;
    // Whether getCachedDisplayText answers text, without copying the store's: a list checking every record's
    // text per keystroke would otherwise write to each one's shared block.
    bool isCachedDisplayText(int64_t id, bool onlyActive, const QByteArray& text) const;
    // names receives UTF-8 names, ids the matching record ids.
    // The cached names of the records of list, each after a CR; "..." after max + 1 names when more follow.
    void joinNames(QByteArray& text, const TItemList& list, int max) const;
    void fillStringsWithNames(QList<QByteArray>& names, QList<int64_t>& ids, int recordClass) const;
    void refreshCachedName(int64_t id, int recordClass, const TQStringList& fields);
    void refreshCachedText(int64_t id);
    void refreshCachedRecordTexts();
    void refreshAllCachedTexts();
    void refreshDisplayTexts(int recordClass);
    DisplayFormatter setDisplayTextFunc(int recordClass, DisplayFormatter formatter, DisplayDependency dependency = {});
    void registerDisplayTextFunc(int recordClass, DisplayFormatter formatter, DisplayDependency dependency = {});
    // What the class's formatter was declared to read, so that one exchanged for a while goes back as it was.
    DisplayDependency displayTextDependency(int recordClass) const;
    // A field's value as stored, read from a record's line (as a field list's getValue reads it).
    static QByteArray lineValue(const QByteArray& line, const QByteArray& key);
    // The formatter reads nothing but the record's own fields and changes nothing shared: names are made on
    // several threads at once (the program's formatter joins "n" and "n2"; none asks the store for anything).
    void setNameFormatter(int recordClass, NameFormatter formatter);
    // Tests: how many pending display texts (or list names) asked for one by one make those ahead be made in
    // bulk, over how many ids at first, in pieces of how many ids; (0, 0, 0) sets the usual values.
    static void setTextReadAhead(int32_t after, int32_t firstRange, int32_t pieceIds);
    void getAccessStateText(QString& text) const;

    // ---------------------------------------------------------------- state and plain fields
    bool isOpen() const { return m_open; }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    bool modified() const { return m_modified; }
    bool savingFailed() const { return m_saveFailed; }
    bool isNewFile() const { return m_newFile; }
    bool loadError() const { return m_loadError; }
    bool autosave() const { return m_autosave; }
    void setAutosave(bool on) { m_autosave = on; }
    int32_t lastId() const { return m_lastId; }
    int64_t cachedId() const { return m_cachedId; }
    bool cacheChanged() const { return m_cacheChanged; }
    const TQStringList& cache() const { return m_cache; }
    const TQStringList& lines() const { return m_lines; }
    uint32_t reloadCounter() const { return m_reloadCounter; }
    uint32_t changeCounter() const { return m_changeCounter; }
    // Rises on every change of a line, of a field of the unpacked record, of a record's class or activity, and
    // at every load: indexes built over the records stay valid while it stands still.
    uint64_t editCounter() const { return m_editCounter; }
    int32_t updateDepth() const { return m_updateDepth; }
    const QString& path() const { return m_path; }
    const QString& folder() const { return m_folder; }
    const QString& name() const { return m_name; }
    const QString& extension() const { return m_extension; }
    const FileCtrl2::TFileStamp& fileStamp() const { return m_fileStamp; }
    int saveMethod() const { return m_saveMethod; }
    TAccessProtection* accessProtection() const { return m_accessProtection; }
    TItemsLock* itemLocks() const { return m_itemLocks.get(); }
    // The change table; the store owns it and frees it at close.
    void setChangeLog(std::unique_ptr<TTimebackLog> log);
    TTimebackLog* changeLog() const { return m_changeLog.get(); }
    // The folder of the change tables the next open makes its change log in before it reads the file, so that the
    // lines the file owes them are written by the open itself; that open alone, as a later one may be of another
    // data folder.
    void setChangeLogFolder(const QString& folder) { m_changeLogFolder = folder; }
    // The history the changes of this store are logged in (not owned): held while a bracket is open, so its
    // lines are written only with the bracket's save, and dropped when that save fails. A rewrite of one of its
    // files asks the store first to write what the data file owes it (see writeOwedLinesOf).
    void setHistoryLogs(TLogFilesList* logs);
    int64_t logExemption() const { return m_logExemption; }
    void setLogExemption(int64_t id) { m_logExemption = id; }

    // ---------------------------------------------------------------- change table and past states
    // Times are date-time doubles in UTC.
    void writeMonthSnapshot();
    // The table beside the store's file (its path with ".tbl"). collector receives one entry per version
    // (TChangeLogEntry objects, freed with MiniDBUnit::freeListObjects).
    bool replayChangeTable(double limit, bool apply, int64_t* lastUserId = nullptr, TQStringList* collector = nullptr);
    bool replayChangeTableFile(const QString& path, double limit, bool apply, int64_t* lastUserId = nullptr,
                               TQStringList* collector = nullptr);
    // Rebuilds the state from a month's snapshot and the tables up to toMonth and writes it to
    // reconstructedPath(), never over the data file; the store is then a read-only view (state 4).
    bool reconstructFromTimeTravel(const QString& folder, int fromYear, int fromMonth, int toYear, int toMonth);
    QString reconstructedPath() const;
    void addChangeLogEntry(TQStringList& collector, double time, int64_t id, const QByteArray& line, int64_t userId);
    // Length of the id arrays (LastID + 1 while open).
    int64_t idCapacity() const { return static_cast<int64_t>(m_idToLine.size()); }
    int32_t lineOfId(int64_t id) const { return inArrays(id) ? m_idToLine[static_cast<size_t>(id)] : -1; }
    // The record's line as it stands in the list, read in place (nullptr when it has none): passes over many
    // records on several threads copy no line, as a copy's count of users would make every thread wait on
    // it. The unpacked record may be ahead of its line.
    const QByteArray* storedLine(int64_t id) const { return hasLine(id) ? &m_lines.at(lineOfId(id)) : nullptr; }
    int classOfId(int64_t id) const { return inArrays(id) ? m_idToClass[static_cast<size_t>(id)] : 0; }
    int32_t classCountHint(int recordClass) const;

private:
    friend class TMiniDBTestAccess;
    // Drawn from one sequence for all stores, so a value never stands for two states of two stores.
    void noteEdit();
    bool inArrays(int64_t id) const { return id > 0 && id < static_cast<int64_t>(m_idToLine.size()); }
    bool hasLine(int64_t id) const;
    bool ensureCached(int64_t id) { return (id != 0 && m_cachedId == id) || loadIntoCache(id); }
    int64_t lowestIdOfClass(int recordClass) const;
    int reloadInternal(bool keepCache);
    // A field's decoded value read without making the record the unpacked one.
    QByteArray storedDecoded(int64_t id, const QByteArray& key) const;
    // The record's fields: the unpacked record's when it is that one, else parsed into scratch.
    const TQStringList* fieldsOf(int64_t id, TQStringList& scratch) const;
    void setLastIdLine();
    // The index of the first line whose id is beyond MaxRecordId (left out), else -1.
    int rebuildIndex();
    // What keeps the loaded lines from being indexed whole (a lone LF, missing header lines, LastID beyond
    // the bound), empty when nothing; hiddenId gets the highest id of a record the index cannot see.
    QString formatProblem(int64_t& hiddenId) const;
    void resetNewFileLines();
    void growArrays(int64_t newLength);
    // The one message of a save that did not reach the data file: the file, and what to do about the lock held
    // elsewhere (lockRefused) or the file that could not be written.
    void showSaveFailed(bool lockRefused = false) const;
    // After a failed save: the image goes back to what the data file holds, so nothing shows, prints or is
    // booked on what was not stored.
    void dropFailedChange();
    // The records of the change to be saved that changed only as the other end of links to records judged
    // themselves: their lines differ from before in those links alone (a link to a cabinet or to a record of
    // the same class never counts).
    QSet<int64_t> linkSidesOnly() const;
    // Under the write lock.
    void removeLeftoverTempFiles();
    // True (reported at the first refusal) when a link stands in place of the data file or its folder is no
    // longer the one opened: nothing is read from or saved into such a place.
    bool refusedPlace();
    // The lines without password fields, through a temporary file.
    bool writeSnapshot(const QString& path);
    // What the data file owes the logs is saved with it, as header lines of its own: the lines not written into a
    // log yet and the lines of the change being saved, which a kill, a crash or a power cut right after the save
    // would otherwise lose. Any run that reads the file writes those its log does not hold yet.
    QList<QByteArray> owedLinesToCarry();
    // Takes the owed lines out of the lines just loaded (see m_loadedOwed).
    void takeOwedLines();
    // Writes the owed lines into their logs as far as they can take them now; the rest stays owed. Lines a log
    // refuses (see TLogFilesList::settleOwed) are not written and not carried on, and told once (tellRefusedOwed).
    // Under the write lock.
    void settleOwedLines();
    // Tells the owed lines refused since the last time, naming the data file; each line once.
    void tellRefusedOwed();
    // Before file is rewritten (the family's write lock held): every line the data file owes it, and every
    // line of this run waiting for it, written into it, and the data file saved without carrying any of them.
    // False when that cannot be done now.
    bool writeOwedLinesOf(TLogFile& file);
    TLogFilesList* owedFamily(char family) const;
    // Makes the folders of a month snapshot; false when a link stands on the way (reported) or they could not be
    // made (reported when asked).
    bool prepareSnapshotPlace(const QString& path, bool tellUnmade);
    void writeCacheBack(); // flushCache steps 4 to 8 once the mark is cleared
    QByteArray decodedCacheValue(const QByteArray& key) const;
    void setCacheValueRaw(const QByteArray& key, const QByteArray& value);
    void setLinkTextRaw(int64_t id, int linkClass, const QByteArray& text);
    // The unpacked record's list of links to linkClass, read again only when its field changed otherwise.
    MiniDBInternal::CachedLinkList& cachedLinkList(int linkClass);
    bool addCachedLink(int linkClass, int64_t other);
    void removeCachedLink(int linkClass, int64_t other);
    // Adds or removes other in a record's link list (removing also drops the record's attributes of that
    // link when withAttributes): the unpacked record in place, any other in its line, which is read once and
    // written back like the unpacked record, so the unpacked one stays.
    void changeLinkOf(int64_t id, int linkClass, int64_t other, bool add, bool withAttributes);
    // Of two records to be changed together, the one to keep unpacked: the unpacked one, else the longer line.
    int64_t recordToUnpack(int64_t a, int64_t b) const;
    void writeLineBack(int64_t id, const QByteArray& text);
    void classListInto(int recordClass, bool onlyActive, TItemList& list);
    enum : uint8_t
    {
        NamePending = 1,
        DisplayPending = 2
    };
    void fillName(size_t id) const;
    void fillDisplayText(size_t id) const;
    // What a pending entry stands for, made from the record's line as loaded into name or the result; the
    // entry's own mark and cache stay as they are (a display text may fill the names it reads).
    void nameFromLine(size_t id, QByteArray& name) const;
    QByteArray displayTextFromLine(size_t id) const;
    void displayTextFromLine(size_t id, QByteArray& text) const;
    // Makes the pending display texts of the ids from "from" on whose formatters read nothing but list names
    // (see DisplayDependency), in pieces on the worker threads: a pass over many records after a load.
    // With names, the pending list names from "from" on instead, when a pass asks for many of them.
    void makeTextsAhead(size_t from, bool names) const;
    // Computes the record's pending texts before its line or class changes.
    void settleTexts(int64_t id);
    void settleTextsOfLine(int lineIndex);
    // Makes the pending display texts that read the list name of id, before that name changes.
    void settleDependentsOf(int64_t id);
    void settleAllDisplayTexts();
    // Leaves the record's display text to be made when first asked for where its formatter allows it.
    void markDisplayText(int64_t id);
    void clearPending(int64_t id, uint8_t bits);
    void indexGuidOfLine(int64_t id, const QByteArray& line);

    TQStringList m_lines;
    TQStringList m_cache;
    int32_t m_lastId = 0;
    int64_t m_cachedId = 0;
    bool m_cacheChanged = false;
    bool m_loadError = false;
    FileCtrl2::TFileStamp m_fileStamp;
    // The write lock's era in which the stamp was last found current (0: none); see writeLineBack.
    uint64_t m_stampEra = 0;
    QString m_applicationName;
    std::vector<int32_t> m_idToLine;
    std::vector<uint8_t> m_idToClass;
    bool m_open = false;
    int m_state = StateNormal;
    int m_saveMethod = SaveUnknown;
    QString m_folder;
    QString m_name;
    QString m_extension;
    std::unique_ptr<TTimebackLog> m_changeLog;
    QString m_changeLogFolder;
    TLogFilesList* m_historyLogs = nullptr;
    int64_t m_logExemption = 0;
    int64_t m_settingsId = 0;
    std::array<NameFormatter, 256> m_nameFormatters;
    std::array<DisplayFormatter, 256> m_displayFormatters;
    std::array<DisplayDependency, 256> m_displayDependencies;
    // Pending display texts by the record whose list name they read; built when a name first changes after
    // texts were left pending, entries checked against the pending marks when used.
    QHash<int64_t, std::vector<int64_t>> m_dependents;
    bool m_dependentsBuilt = false;
    bool m_anyDeferredDisplay = false;
    std::array<int32_t, 256> m_classCounts;
    // Filled on first request: a pending name is computed from the record's line, which stays as it was
    // loaded until the entry is settled (every change of a line or class settles its record first); a pending
    // display text equals the list name, or its formatter's text from the line (see DisplayDependency).
    mutable std::vector<QByteArray> m_names;
    mutable std::vector<QByteArray> m_displayTexts;
    mutable std::vector<uint8_t> m_pendingTexts;
    // Pending display texts asked for one by one since they were left pending, and the ids the next bulk
    // making covers (0: the first range).
    mutable int32_t m_pendingTextRequests = 0;
    mutable int64_t m_textsAheadRange = 0;
    // The same for list names.
    mutable int32_t m_pendingNameRequests = 0;
    mutable int64_t m_namesAheadRange = 0;
    // While a reload has replaced the lines but not yet the index, pending names still read the lines they
    // were loaded from.
    const QList<QByteArray>* m_linesOfIndex = nullptr;
    std::vector<uint8_t> m_idToActive;
    // What the index needs of each line, taken by the last load while the line was in the cache (one entry
    // per line, ids beyond MaxRecordId as MaxRecordId + 1); the index built right after it uses them while
    // the lines are still the ones loaded, one for one.
    struct LoadedLineFacts
    {
        int32_t id = 0;
        uint8_t recordClass = 0;
        bool active = true;
    };
    std::vector<LoadedLineFacts> m_loadedFacts;
    // Some loaded line holds an LF.
    bool m_loadedLineFeed = false;
    // Some loaded line is empty.
    bool m_loadedEmptyLine = false;
    // Some loaded line is a line owed to a log.
    bool m_loadedOwed = false;
    // Owed lines read with the file that no log has taken yet, in the file's form; every save carries them on.
    QList<QByteArray> m_owedLines;
    // The data file as it stands carries owed lines (read with it, or carried by this run's last save).
    bool m_fileCarriesOwed = false;
    // Owed lines refused and told; those refused since and not told yet.
    QSet<QByteArray> m_refusedOwedTold;
    QList<QByteArray> m_refusedOwedToTell;
    // GUID -> the ids whose line held it when indexed (built on the first search by a foreign GUID, dropped
    // at every load). Entries may have gone stale; every search checks them against the records.
    QHash<QByteArray, std::vector<int64_t>> m_guidIndex;
    bool m_guidIndexBuilt = false;
    std::unique_ptr<MiniDBInternal::CachedLinkList> m_linkList;
    // The rights of the write accesses held, and the records changed under them since the last save.
    std::unique_ptr<MiniDBInternal::WriteJudgement> m_writeJudgement;
    bool m_newFile = false;
    bool m_modified = false;
    uint32_t m_reloadCounter = 0;
    uint32_t m_changeCounter = 0;
    uint64_t m_editCounter = 0;
    int32_t m_updateDepth = 0;
    bool m_autosave = true;
    // A file was read or written at this path since open: its disappearance is an error, not a new store.
    bool m_fileSeen = false;
    // The image in memory holds a change whose save failed: it is never saved, and the next reload drops it.
    bool m_saveFailed = false;
    // The last failed save was refused the write lock.
    bool m_saveLockRefused = false;
    bool m_placeRefused = false;
    QString m_openRefusal;
};

// Holds write access for a scope: every exit gives the ticket back. Every writer names the right it changes
// records under (ProgramOwnWrite for what the program writes by itself).
class TWriteAccess
{
public:
    TWriteAccess(TMiniDB& db, TUserAuthIndex right, bool waitPanel = false, bool quiet = false)
        : m_db(&db), m_right(right)
    {
        m_granted = db.beginWriteAccess(right, waitPanel, m_ticket, quiet);
        m_refusedByRight = !m_granted && db.lastAccessRefusedByRight();
    }
    ~TWriteAccess() { release(); }
    TWriteAccess(const TWriteAccess&) = delete;
    TWriteAccess& operator=(const TWriteAccess&) = delete;
    bool granted() const { return m_granted; }
    int32_t ticket() const { return m_ticket; }
    TUserAuthIndex right() const { return m_right; }
    // Refused for the right or the store's state, which was told.
    bool refusedByRight() const { return m_refusedByRight; }
    void release()
    {
        if (m_granted)
            m_db->endWriteAccess(m_ticket);
        m_granted = false;
    }
    // The ticket was given back by someone else (a refused record lock ends the caller's write access).
    void forget() { m_granted = false; }

private:
    TMiniDB* m_db;
    TUserAuthIndex m_right;
    int32_t m_ticket = 0;
    bool m_granted = false;
    bool m_refusedByRight = false;
};

// An update bracket for a scope: the outermost one saves once when it closes.
class TUpdateBracket
{
public:
    explicit TUpdateBracket(TMiniDB& db) : m_db(&db) { db.beginUpdate(); }
    ~TUpdateBracket() { close(); }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;
    // False when the save at the end of the outermost bracket failed.
    bool close()
    {
        const bool saved = !m_db || m_db->endUpdate();
        m_db = nullptr;
        return saved;
    }
    void forget() { m_db = nullptr; }

private:
    TMiniDB* m_db;
};

// One entry of the change log: which record, who, its class and when (UTC date-time double).
class TChangeLogEntry : public TObject
{
public:
    int64_t id = 0;
    int64_t userId = 0;
    uint8_t recordClass = 0;
    double time = 0;
};

namespace MiniDBUnit {

// Frees every entry's object and clears the list.
void freeListObjects(TQStringList& list);

// Texts of the store, German originals; n from 1 to 9.
QString getStoreText(int n);
QString getStoreTextParam(int n, const QString& p);
void showStoreError(const QString& text);
void showLockRefusal(const QByteArray& holder, bool saving);
void showExclusiveAccessRefused(const QByteArray& holder);

// Fields kept raw, never encoded or shifted: "i", "c", "v", the tombstone fields "co", "utc", "ui" and the
// link lists "l" + class.
bool isRawFieldKey(const QByteArray& key);

// The stored form of a value and back (UTF-8 results for 8-bit readers).
QByteArray encodeStoredValue(const QString& value);
QString decodeStoredValueW(const QByteArray& stored);
QByteArray decodeStoredValue(const QByteArray& stored);
// The second half of decodeStoredValue, for a text whose shift was already undone.
QByteArray decodeUnscrambled(const QByteArray& plain);
// A decoded value held on the stack while it is short: formatters that run for every record read their fields
// into these instead of a byte array each.
using TDecodedValue = QVarLengthArray<char, 160>;
// decodeStoredValue of stored bytes; quoted: a comma-text item's bytes between its quotes, whose doubled
// quotes stand for one.
void decodeStoredValueInto(const char* stored, qsizetype length, bool quoted, TDecodedValue& out);

// The raw bytes of the first item of each of several keys in a record's line, found in one walk, each as
// TMiniDB::lineValue finds it (data null when the key is absent; quoted: between quotes, doubled quotes kept).
struct TLineItem
{
    const char* data = nullptr;
    qsizetype size = 0;
    bool quoted = false;
};
void findLineItems(const QByteArray& line, const QByteArrayView* keys, TLineItem* items, int count);
// A field of a record decoded from the given line of it, without the copy and whole-value search of peekValue;
// without a line (the record is unpacked with a pending change, or has none), as the store has it.
void readLineValue(const TMiniDB& db, int64_t id, const QByteArray* line, QByteArrayView key, TDecodedValue& out);

} // namespace MiniDBUnit
