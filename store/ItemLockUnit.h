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
// Every run locks under a line of its own (the user's identity with "@@" and a tag of the run), so that two runs
// of one user on one computer are refused each other's records as two workstations are. While it lives, the
// object marks its run as live in a file of its own beside the data file, through a lock the system drops with
// the process: the next start of the user on this computer releases the lines of runs that ended without
// releasing them, even while other runs of the user live, and keeps those of runs still editing. A mark holds the
// name of its run's line, so that only the very mark of a run tells whether it lives.
class TItemsLock
{
public:
    // Why the mark of another run of the user on this computer could not be judged; that run's locks were kept.
    enum class MarkDoubt
    {
        Missing,      // no mark under its name: removed or renamed while the run may still live
        Link,         // a link in its place
        NotPlainFile, // a folder, a named pipe or another thing that is no file
        OtherOwner,   // made or replaced by another user, whose lock on it proves nothing of the run
        Permissions,  // its permissions changed: someone else may have opened it and hold its lock
        Unreadable,   // it cannot be opened
        OtherRun,     // a file that does not name the run: another run's mark or one put there
    };
    struct TKeptRun
    {
        QByteArray identity;
        QString mark;
        MarkDoubt doubt;
    };

    enum Action
    {
        Lock = 1,
        Unlock = 2
    };

    // Takes one reference of protection, marks the run live and releases the lines of the user's runs on this
    // computer that ended without releasing them.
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
    // Locks of this user on this computer were left in the file by a run that ended without releasing them.
    bool hadItems() const { return m_hadItems; }
    // Lines of other runs of the user on this computer kept at the start because their marks could not be judged.
    const QList<TKeptRun>& keptRuns() const { return m_keptRuns; }
    // The file that marks the run with that line name as live, on the store whose record-lock file is path.
    static QString runMarkPath(const QString& path, const QByteArray& identity);
    int storeLockDepth() const { return m_storeLockDepth; }

private:
    void markRunAndReleaseEnded();
    bool markRun(const QList<QByteArray>& taken);
    void tidyEndedMarks(const QList<QByteArray>& lineNames);
    void removeOwnMark();
    // With tell, a link or other thing in the file's place is told at once; else it is noted for the caller's
    // refusal.
    bool readFile(QByteArray& bytes, bool tell = true) const;

    QByteArray m_ownItems;
    QByteArray m_identity;
    QString m_path;
    TAccessProtection* m_protection = nullptr;
    bool m_hadItems = false;
    QList<TKeptRun> m_keptRuns;
    int32_t m_storeLockDepth = 0;
    platform::Descriptor m_runMark;
    QString m_runMarkPath;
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
// True when the holder is another run of this user on this computer.
bool isOwnOtherRun(const QByteArray& holder);
// The workstation a holder works at, as messages name it: the computer's name, or the identity itself where it
// carries none; the computer's login account is no name the user knows.
QString workstationOf(const QByteArray& holder);

} // namespace ItemLockUnit
