#pragma once

#include "foundation/ItemListUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/UserAuthIndex.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TMiniDB;
class TTransferOrder;

// Shared by the sources of the transfer unit only.
namespace TransferInternal {

// A decimal text as a number; 0 when it is none.
int32_t numberOf(const QString& text);
QString isoDate(YmdDate date);
// A stored "yyyy-mm-dd" (possibly followed by a time) as a packed date; 0 when it is none.
YmdDate readIsoDate(const QString& text);

// Record locks taken for a booking: only the records not locked by this workstation before are given back.
class TRecordLocks
{
public:
    TRecordLocks() = default;
    ~TRecordLocks();
    TRecordLocks(const TRecordLocks&) = delete;
    TRecordLocks& operator=(const TRecordLocks&) = delete;
    // holder: the workstation that holds one of them, "*" when the lock file could not be used.
    bool lock(TMiniDB& db, const TItemList& ids, QByteArray& holder);
    void release();

private:
    TMiniDB* m_db = nullptr;
    QList<QByteArray> m_taken;
};

// Write access with the data reloaded, the record locks of the orders, an update bracket and the history
// held: the frame of every booking. A refusal has been shown when granted() is false; finish (or leaving the
// scope) closes the bracket (saving), writes the history lines or, when the save failed, drops them, and gives
// back the locks it took and then write access.
class TBookingScope
{
public:
    TBookingScope(TMiniDB& db, const TItemList& lockIds, TUserAuthIndex right);
    ~TBookingScope();
    TBookingScope(const TBookingScope&) = delete;
    TBookingScope& operator=(const TBookingScope&) = delete;
    bool granted() const { return m_granted; }
    // False when the booking's save failed (nothing of it is kept) or the scope was never granted.
    bool finish();

private:
    TMiniDB& m_db;
    int32_t m_ticket = 0;
    bool m_granted = false;
    TRecordLocks m_locks;
};

// Write access with the data reloaded, an update bracket and the history held: around bookings that take
// their own locks. The blocked-file message has been shown when granted() is false.
class THeldBookings
{
public:
    THeldBookings(TMiniDB& db, TUserAuthIndex right);
    ~THeldBookings();
    THeldBookings(const THeldBookings&) = delete;
    THeldBookings& operator=(const THeldBookings&) = delete;
    bool granted() const { return m_granted; }
    // As TBookingScope::finish.
    bool finish();

private:
    TMiniDB& m_db;
    int32_t m_ticket = 0;
    bool m_granted = false;
};

// The records a booking of the order changes: the item, and source and destination when they are records.
void addLockIds(const TTransferOrder& order, TItemList& ids);

} // namespace TransferInternal

namespace TransferUnit {
void refreshAfterTransfer();
} // namespace TransferUnit
