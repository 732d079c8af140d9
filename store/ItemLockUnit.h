#pragma once

#include "platform/Descriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class TAccessProtection;

// Record locks of one store, kept in the ".wpi" file beside the data file: one line per workstation identity
// listing the records it edits ("identity=items", items a comma text of ids or "all"). The file is only read
// for locking and written while the store's write lock is held.
// While it lives, the object marks its run as live (a lock of its own the system drops with the process), so that
// another start of the same identity knows whether the locks on the identity's line are left by a run that ended
// or held by one still editing: only the former are taken as its own and released.
class TItemsLock
{
public:
    enum Action
    {
        Lock = 1,
        Unlock = 2
    };

    // Takes one reference of protection and reads this identity's entry left in the file by a run that ended.
    TItemsLock(const QString& path, TAccessProtection* protection);
    ~TItemsLock();
    TItemsLock(const TItemsLock&) = delete;
    TItemsLock& operator=(const TItemsLock&) = delete;

    // result: '' granted/done, the identity of a workstation that holds one of the items, "*" when the files
    // could not be accessed. Items that need no change are removed from the list.
    void setDBAccess(QByteArray& result, int action, QList<QByteArray>* items);
    // The first other identity that holds locks, read without the write lock; '' when none.
    void getOtherLockHolder(QByteArray& holder) const;
    void lockDatabase(QByteArray& holder);
    void unlockDatabase();
    bool releaseAll();

    const QByteArray& ownItems() const { return m_ownItems; }
    const QByteArray& identity() const { return m_identity; }
    const QString& path() const { return m_path; }
    // Locks of this identity were left in the file by a run that ended without releasing them.
    bool hadItems() const { return m_hadItems; }
    // Another run of this identity on the same store was live when this object was made.
    bool earlierRunLive() const { return m_earlierRunLive; }
    // The file that marks the live runs of an identity on the store whose record-lock file is path.
    static QString runMarkPath(const QString& path, const QByteArray& identity);
    int storeLockDepth() const { return m_storeLockDepth; }

private:
    void readOwnEntry();
    bool readFile(QByteArray& bytes) const;

    QByteArray m_ownItems;
    QByteArray m_identity;
    QString m_path;
    TAccessProtection* m_protection = nullptr;
    bool m_hadItems = false;
    bool m_earlierRunLive = false;
    int32_t m_storeLockDepth = 0;
    platform::Descriptor m_runMark;
};

namespace ItemLockUnit {

void getUserIdentity(QByteArray& identity);
const QByteArray& userIdentity();
// Remakes the identity from the user and computer names, with "@@" and the instance tag when asked.
void setInstanceIdentity(bool withInstanceTag);
const QByteArray& instanceTag();
// Sets the identity outright: for a second instance standing in for another workstation.
void setUserIdentity(const QByteArray& identity);
// The identity as messages show it: without the part from "@@" on.
QByteArray displayIdentity(const QByteArray& holder);
// The workstation a holder works at, as messages name it: the computer's name, or the identity itself where it
// carries none; the computer's login account is no name the user knows.
QString workstationOf(const QByteArray& holder);

} // namespace ItemLockUnit
