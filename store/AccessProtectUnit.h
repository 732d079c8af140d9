#pragma once

#include "foundation/FileCtrl2.h"
#include "platform/ExclusiveFile.h"
#include "platform/PinnedFolder.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class TAccessProtection;
namespace AccessProtectUnit {
void acquire(const QString& path, TAccessProtection*& protection);
void release(TAccessProtection*& protection);
} // namespace AccessProtectUnit

// The write lock of one data file, shared by every store and log of the process that works on it. The lock
// file is held exclusively while any ticket is outstanding, so nested users of one process never block
// each other while other processes and workstations are kept out.
class TAccessProtection
{
public:
    explicit TAccessProtection(const QString& path);
    ~TAccessProtection();
    TAccessProtection(const TAccessProtection&) = delete;
    TAccessProtection& operator=(const TAccessProtection&) = delete;

    // Takes the lock and hands out a ticket (0 when refused). With waitPanel the wait panel is shown from the
    // second attempt on; with quiet a refusal is only logged, not shown.
    static bool Start(TAccessProtection* protection, bool waitPanel, int32_t& ticket, bool quiet = false);
    bool Start(bool waitPanel, int32_t& ticket) { return Start(this, waitPanel, ticket); }
    // Negative tickets and tickets not outstanding are ignored; the file closes with the last ticket.
    void Stop(int32_t ticket);

    bool isOpen() const { return m_open; }
    const QString& path() const { return m_path; }
    int outstandingTickets() const { return static_cast<int>(m_tickets.size()); }
    int references() const { return m_references; }
    // Grows each time the lock file is taken and each time a store of this process writes the data file: while
    // the lock stays held and this number stays the same, nobody has written the data file.
    uint64_t era() const { return m_era; }
    void noteFileWritten() { ++m_era; }
    // True (reported at the first refusal) when the folder of the lock file is no longer the one the lock was
    // first taken in: another folder put in its place, or a link to one. Nothing of the data file's family (the
    // lock file, the record locks) is then made, locked or written there; a refusal stays until the data file
    // is opened anew.
    bool refusesPlace();
    bool placeRefused() const { return m_placeRefused; }
    // The folder as it stands now is the one the lock belongs to: at each open of the data file that no other
    // store of this process works on. It is pinned (kept open) from then on, so that every file of the data
    // file's family is reached in it, whatever its name is made to stand for later.
    void rememberFolder();

private:
    friend struct AccessProtectRegistry;
    friend void AccessProtectUnit::acquire(const QString& path, TAccessProtection*& protection);
    friend void AccessProtectUnit::release(TAccessProtection*& protection);
    int32_t nextTicket();
    bool tryOpen();

    platform::ExclusiveFile m_file;
    QList<int32_t> m_tickets;
    QString m_path;
    bool m_open = false;
    bool m_answerWithoutPath = true;
    std::shared_ptr<platform::PinnedFolder> m_folder;
    bool m_placeRefused = false;
    int32_t m_references = 0;
    uint64_t m_era = 1;
};

// Holds a ticket of a write lock for a scope.
class TAccessTicket
{
public:
    explicit TAccessTicket(TAccessProtection* protection) : m_protection(protection)
    {
        m_granted = TAccessProtection::Start(m_protection, false, m_ticket);
    }
    ~TAccessTicket()
    {
        if (m_granted && m_protection)
            m_protection->Stop(m_ticket);
    }
    TAccessTicket(const TAccessTicket&) = delete;
    TAccessTicket& operator=(const TAccessTicket&) = delete;
    bool granted() const { return m_granted; }

private:
    TAccessProtection* m_protection;
    int32_t m_ticket = 0;
    bool m_granted = false;
};

namespace AccessProtectUnit {

// Makes protection refer to the shared object for path (upper-cased paths compared), releasing what it held.
void acquire(const QString& path, TAccessProtection*& protection);
// One reference less; the object is freed at 0 unless it is the default protection.
void release(TAccessProtection*& protection);
// The protection the log files lock through: one without path until the first one for a path is acquired.
TAccessProtection* defaultProtection();
// Gives the default up (freed once no store refers to it), so that the next lock file acquired becomes the
// default: for a process whose data files are all closed, as after each test.
void releaseDefaultProtection();

// How often and how far apart Start tries to open a held lock file (10 and 300 ms).
void setRetryPolicy(int attempts, int delayMs);
int retryAttempts();
int retryDelayMs();

} // namespace AccessProtectUnit
