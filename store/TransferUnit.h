#pragma once

#include "foundation/IntegerListUnit.h"
#include "foundation/ItemListUnit.h"
#include "foundation/ListUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TypesUnit.h"
#include "store/HolderUnit.h"
#include "store/UserAuthUnit.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>

class TDoneTransfersList;

// One key handover: what happens to how many pieces of a key or key bunch, from which holder to which.
// Built by the transfer page, the basket and the return helpers below, executed once.
class TTransferOrder : public TObject
{
public:
    // Books the order inside write access, the record locks of the item and both holders and one update
    // bracket; the logged-in user's right for the kind (and the cabinets touched) is checked first, and a
    // refusal changes nothing. True when booked.
    bool execute();
    // The handover line of the history; called by execute.
    void writeHistory();
    // Tells the user that the holding this order was to take pieces from was changed at another workstation
    // (nothing when it was not). Execute tells it itself unless it ran inside the caller's write access.
    void tellHoldingChange();

    TransferModeType kind = tmNone;
    int64_t itemId = 0;
    QString copyId;
    int64_t cabinetId = 0;
    QString remark;
    // The holder entry the handover starts from (returns and the like), as stored in that entry.
    QString entryDate;
    QString entryDocumentNumber;
    QString previousLineGuid;
    // The GUID of the one entry the handover takes its pieces from, when the order names one; pieces are then
    // taken from that entry alone. Without it the entry is found by holder, entry date and document number.
    QString entryGuid;
    int64_t secondUserId = 0;
    THolder source;
    THolder destination;
    YmdDate date = 0;
    // "yyyy-mm-dd" + no-break space + "hh:nn", or empty.
    QString dateTimeText;
    // 0 keeps the receiver's deadline, a negative value clears it.
    YmdDate deadline = 0;
    int32_t count = 0;
    int32_t maximumCount = 999;
    // +1 or -1: the direction of the stock change; the moved amount is count * factor.
    int32_t factor = 1;
    QString documentNumber;
    QString protocolId;
    int32_t referenceNumber = 0;
    bool executed = false;
    QString lineGuid;
    HolderUnit::THoldingChange holdingChange;
};

// How a batch ended. There is no rollback: the orders before the failed one stay booked with their history
// lines, and bookedCount says how many they are.
struct TTransferBatchResult
{
    int32_t failedIndex = -1; // position of the order that failed or was refused; -1 none or before any order
    int32_t bookedCount = 0;  // orders booked and kept
    bool partlyBooked() const { return failedIndex > 0 && bookedCount > 0; }
    // An English summary for logs and callers that must tell the user what stayed booked.
    QString text(int32_t orderCount) const;
};

// Orders in the order of execution; owns them.
class TTransferOrderList : public TTypedList<TTransferOrder>
{
public:
    // Kind, destination and date of every order (with its time as dateTimeText gives it, '' for none); a return
    // into a storage sends each key to its own cabinet.
    void setAll(TransferModeType kind, const THolder& destination, YmdDate date, const QString& dateTimeText = {});
    bool validateTexts() const;
    // Books every order inside one write access and one update bracket. The rights of all orders are checked
    // before the first booking, so a refusal books nothing. done receives the booked orders' transfers.
    bool executeAll(int32_t& failedIndex, TDoneTransfersList* done, TTransferBatchResult* result = nullptr);
    void collectItemIds(TItemList& ids) const;
    int32_t countForItem(int64_t itemId) const;
    std::unique_ptr<TItemList> itemsShortOfStock() const;
    std::unique_ptr<TItemList> itemsWithoutCabinet() const;
    std::unique_ptr<TItemList> cabinetsDenied(TransferModeType kind) const;
    void itemsShortOfStockText(QString& text) const;
    void itemsWithoutCabinetText(QString& text) const;
    void cabinetsDeniedText(QString& text, TransferModeType kind) const;
    void duplicateCopiesText(QString& text) const;
    int64_t commonLinkedRecord(int64_t id) const;
    int64_t commonSource() const;
};

// One carried-out handover, named by its key and the GUID of the holder entry it produced or started from; a
// holding without GUID taken back whole leaves neither.
class TDoneTransfer : public TObject
{
public:
    // The entry, loaded afresh and found by the line GUID; the caller owns it. Null when it is gone.
    std::unique_ptr<TOwnerInfo> takeOwnerEntry(int64_t holderFilter) const;

    int64_t itemId = 0;
    QUuid lineGuid;
    QString previousLineGuid;
    int32_t referenceNumber = 0;
    QString copyId;
    int64_t cabinetId = 0;
    YmdDate date = 0;
    YmdDate returnDate = 0;
    YmdDate deadline = 0;
    int32_t count = 0;
    QString documentNumber;
    QString remark;
};

// The transfers of one print; told through handleAction when the print order has made its PDF.
class TDoneTransfersList : public TTypedList<TDoneTransfer>
{
public:
    // A transfer naming a holder entry; none without a GUID or an item.
    TDoneTransfer* addTransfer(int64_t itemId, const QUuid& lineGuid, const QString& previousLineGuid);
    // Every booked order with an item, also one that names no holder entry: the list is what was booked.
    TDoneTransfer* addFromOrder(const TTransferOrder& order);
    void addCopiesOf(const TDoneTransfersList& other);
    void collectItemIds(TItemList& ids) const;
    void collectReferenceNumbers(TIntegerList& numbers) const;
    void linkPdf(const QString& documentNumber, YmdDate pdfDate, const QUuid& pdfGuid, int32_t kind);
    // A set flag with a print order (TPrintOrder) links its PDF; True then.
    bool handleAction(int flag, TObject* object) override;

    int64_t personId = 0;

private:
    TDoneTransfer* addBooking(int64_t itemId, const QUuid& lineGuid, const QString& previousLineGuid);
};

namespace TransferUnit {

// The earliest back-dated handover date booked in this run, and whether a notice about it is due
// (0 nothing, 1 due, 2 shown).
YmdDate& backdatedEarliest();
uint8_t& backdatedNotice();

// The right a transfer kind needs. A not-defect booking takes the key back from the defect holder into its
// cabinet: the return right, as the holders grid asks before it.
TUserAuthIndex rightForTransfer(int kind);
// The logged-in user may not book the order, or it issues a key from or returns it into a cabinet the key does
// not hang in; the refusal has been shown.
bool isTransferDenied(const TTransferOrder& order);

// The cabinet a return of the key proposes: the one it was issued from where the logged-in user may book into it,
// else the first of the key's cabinets, by name, he may book into; the one it was issued from when there is none
// (0, no cabinet named, stays 0: the handover page then offers the key's cabinets).
int64_t proposedReturnCabinet(int64_t keyId, int64_t issuedFrom);

bool returnEntry(const TOwnerInfo& entry, const QString& remark, YmdDate date);
bool returnItemFromHolder(int64_t itemId, int64_t holderId, const QString& remark, YmdDate date);
bool returnAllFromHolder(int64_t holderId, const QString& remark, YmdDate date);
bool bookNotDamaged(const TOwnerInfo& entry, const QString& remark);
bool parseDateTimeText(const QString& text, YmdDate& date, QString& dateTimeText);

std::unique_ptr<TDoneTransfersList> doneTransfersOfPerson(int64_t personId, bool onlyWithoutPdf);

// Closes a booking's update bracket and its hold on the history: the bookings are saved only together with
// their history lines. At the outermost bracket the lines' file is opened first; when it cannot take them, nothing
// is saved (the store reads its file again) and the refusal has been told. False when nothing was saved.
bool closeBookingBracket(TMiniDB& db);

// What refreshes the pages that show keys and holders after a change of holdings; the shell installs it.
void setRefreshAfterTransfer(std::function<void()> refresh);

} // namespace TransferUnit
