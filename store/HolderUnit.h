#pragma once

#include "foundation/ItemListUnit.h"
#include "foundation/ListUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TypesUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthIndex.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TOwnersInfoList;

// A holder of a key: its kind and record id.
struct THolder
{
    int32_t kind = UnitMorvek100::owUnknown;
    int64_t id = 0;
};

// One possession of a key or key bunch by a holder: one ";"-separated entry of the item's field "own",
// "<letter><holder id>=" followed by twelve "|"-separated items (quantity, date, deadline, remark, document
// number, copy id, protocol id, time, cabinet id, GUID, PDF date, PDF GUID).
class TOwnerInfo : public TObject
{
public:
    TOwnerInfo() = default;
    // Leaves its owner list; frees nothing else.
    ~TOwnerInfo() override;

    // 9 parsed; 19 no "=" or "=" before the third character; 0 left out by the filter or as a lost or defect
    // entry that is not wanted.
    int32_t parseText(const QString& text, int64_t item, int64_t holderFilter, bool withLostAndDamaged);
    void getText(QString& text, bool createGuid, bool storeText);
    QString getText(bool createGuid, bool storeText)
    {
        QString text;
        getText(text, createGuid, storeText);
        return text;
    }
    std::unique_ptr<TOwnerInfo> clone() const;
    // The entry's values for a receipt's placeholders ("name=value" lines) and its records by class. A stored
    // holding (one with a GUID) shows what its handover booked, as the history line of that handover holds it,
    // not what later returns left of it. False when the entry carries the number of an earlier receipt but the
    // history holds no line of its handover: the values are then the holding as it is now, not that document's.
    static bool fillPlaceholders(const TOwnerInfo& entry, bool defaultDeadline, QStringList& values,
                                 TLargeRelatedItemsArray& idsByClass);
    // The entry's quantity as a number; 0 when it is none.
    int32_t quantityCount() const;

    int64_t itemId = 0;
    TOwnersInfoList* ownerList = nullptr;
    QString entryText;
    QString entryKey;
    int32_t action = 0;
    int32_t ownerType = UnitMorvek100::owUnknown;
    int64_t holderId = 0;
    int64_t cabinetId = 0;
    QString quantity;
    QString date;
    QString time;
    QString deadline;
    QString remark;
    QString documentNumber;
    QString copyId;
    QString protocolId;
    QString guid;
    QString pdfDate;
    QString pdfGuid;
};

// The holder list of one key or key bunch, owning its entries. Entries that could not be read are kept
// beside the list as they were written and go back into the field unchanged, so that a save never loses a
// possession the program does not understand.
class TOwnersInfoList : public TTypedList<TOwnerInfo>
{
public:
    TOwnersInfoList() = default;
    ~TOwnersInfoList() override;

    // False only without a list.
    bool parseText(const QString& text, int64_t item, int64_t holderFilter, bool withLostAndDamaged);
    // Reads the item's field "own" from the main store; false for item 0 or without a store.
    bool loadFromItem(int64_t item, int64_t holderFilter, bool withLostAndDamaged);
    bool loadAll(int64_t item) { return loadFromItem(item, 0, true); }
    void getText(QString& text);
    QString getText()
    {
        QString text;
        getText(text);
        return text;
    }
    // Writes the field back; false when the list is incomplete, access or the record lock was refused, or
    // another workstation changed the field since this list read it.
    bool save(TUserAuthIndex right);
    bool assignMissingGuids();
    bool hasEntryWithoutGuid() const;
    TOwnerInfo* findByGuid(const QString& guid) const;
    TOwnerInfo* findByText(const QString& text) const;
    bool hasKey(const QString& key) const;
    TOwnerInfo* findByKey(const QString& key, const QString& date, const QString& documentNumber) const;
    void sortByDate();
    void sortByDeadline();
    // Adds an entry of another list or a new one, which then belongs to this list.
    void addEntry(TOwnerInfo* entry);
    // Removes the entry and frees it.
    void removeEntry(TOwnerInfo* entry);
    // Takes the entry out without freeing it; the caller owns it.
    void extractEntry(TOwnerInfo* entry);
    void clear() override;

    // Entries kept verbatim because they could not be read.
    const std::vector<std::pair<int32_t, QString>>& unreadable() const { return m_unreadable; }

    int64_t itemId = 0;
    int64_t holderFilter = 0;
    bool withLostAndDamaged = false;
    int32_t status = 9;

private:
    void sortBy(QString TOwnerInfo::*field);

    // Each unreadable entry with the number of readable entries that stood before it.
    std::vector<std::pair<int32_t, QString>> m_unreadable;
    // The field's text this list was read from: a save that finds another text refuses to overwrite it.
    QString m_baseText;
    bool m_hasBase = false;
};

// Who holds which key: booking quantities onto holders and questions about holdings.
namespace HolderUnit {

// A booking that was to take pieces from a holding found it gone or holding fewer pieces: another workstation
// booked from it after the caller had read it.
struct THoldingChange
{
    bool changed = false;
    int64_t item = 0;
    THolder holder;
    int32_t held = 0; // what the holding holds now; 0 when it is gone
    int32_t wanted = 0;
};

std::unique_ptr<TOwnersInfoList> loadOwnerList(int64_t item, int64_t holderFilter, bool withLostAndDamaged);

// Books delta pieces onto the holder inside write access and the item's record lock, reading the list
// afresh. guidOut: the GUID of the entry that holds the booking, empty when it vanished or nothing was
// booked. date and deadline are packed dates (deadline < 0 clears it, 0 keeps it). Pieces taken from an
// existing holding (findExisting, delta < 0) are booked only when that holding still holds them; otherwise
// change (when given) says what is stored now. A given GUID names the holding for good. False when nothing was
// booked.
bool bookHolding(TUserAuthIndex right, QString& guidOut, int64_t item, bool findExisting, const THolder& holder, int32_t delta, YmdDate date,
                 YmdDate deadline, const QString& remark, const QString& documentNumber, const QString& copyId,
                 const QString& protocolId, const QString& dateTimeText, int64_t cabinetId, const QString& guid,
                 THoldingChange* change = nullptr);
// Tells the user what another workstation did to the holding; nothing when it did not change. Called once the
// write access is given back, so that no other workstation waits while the message is read.
void showHoldingChange(const THoldingChange& change);
bool getEntryGuid(int64_t item, const QString& entryText, QString& guid);
// A person's or bunch's display text is cut to HolderTextLength for the fixed columns of the grids; whole gives
// it uncut, for documents, where a cut personnel number would make the line ambiguous, and for the grids' hints.
// One of several of a name is never cut: the grids fit him to the column's width, keeping what tells him apart.
inline constexpr int HolderTextLength = 40;
void holderText(QString& text, const THolder& holder, bool whole = false);
// A holder's text at most length characters long: a longer one ends in "…" where it was cut, so the reader sees that
// the name goes on (the department and number in brackets are the part usually lost).
QString cutHolderText(QString text, qsizetype length = HolderTextLength);
std::unique_ptr<TItemList> holdersOfKind(int64_t item, int32_t kind);
int32_t countOfKind(int64_t item, int32_t kind, bool sumQuantities);
int32_t countOutsideStorage(int64_t item);
bool hasCopyId(int64_t item, const QString& copyId);
void collectCopyIds(int64_t item, QStringList& list);
void holdingSuffix(QString& text, int64_t item, int64_t holderId);
// Links and unlinks holders to match the holder list; the caller holds write access and saves.
int repairHolderLinks(int64_t item);
int repairHolderLinksOfClass(int recordClass);
int repairAllHolderLinks();
std::unique_ptr<TOwnersInfoList> collectDueHoldings(int days, YmdDate limitDate, const QString& department);
// The number of entries collectDueHoldings lists, without making them.
int32_t countDueHoldings(int days, YmdDate limitDate, const QString& department);
// Drops the holder lists and person facts the due-holdings query keeps between calls (each is checked
// against its record's line at every call, so this only frees memory or lets a test compare with a fresh run).
void forgetDueHoldingsIndex();
// Unreadable parts of holder lists are told once per run; this forgets which were told, as a new run would.
void forgetToldUnreadable();

// The letter of a holder kind in entry keys ("A" + kind).
QChar kindLetter(int32_t kind);
QString entryKeyOf(const THolder& holder);

} // namespace HolderUnit
