#include "store/AccessProtectUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "store/AccessRefusal.h"
#include "store/UserCommandUnit.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct AccessProtectRegistry
{
    std::vector<TAccessProtection*> all;
    TAccessProtection* defaultProtection = nullptr;
    bool defaultIsPathless = true;
    int32_t runningTicket = 0;
    int attempts = 10;
    int delayMs = 300;
};

namespace {
AccessProtectRegistry& registry()
{
    static AccessProtectRegistry r;
    return r;
}

// The last write access asked for: what refused it, and whether the user has been told.
enum class Refusal
{
    None,
    Held,     // another workstation holds the lock file
    Unusable, // the lock file cannot be made or opened in the data folder
    Foreign,  // a link or something else than a plain file stands in the lock file's place
    Full,     // the data folder has no room left for the lock files
    Place,    // the data folder was swapped meanwhile
    Right     // the user may not make the change, or the data take none (nothing was locked)
};
struct LastRefusal
{
    Refusal kind = Refusal::None;
    QString folder;
    QString file;
    bool told = false;
    // Why a write access refused for the right was refused, in the user's language.
    QString rightText;
    platform::ExclusiveFile::OpenResult lastOpen = platform::ExclusiveFile::OpenResult::Ok;
};
LastRefusal& lastRefusal()
{
    static LastRefusal r;
    return r;
}

TAccessProtection* pathlessDefault()
{
    static TAccessProtection p{QString()};
    return &p;
}
} // namespace

TAccessProtection::TAccessProtection(const QString& path) : m_path(path)
{
    registry().all.push_back(this);
    rememberFolder();
}

void TAccessProtection::rememberFolder()
{
    // Another store of this process still working in the folder keeps the folder it opened: a swap since then
    // stays refused for both.
    const int otherStores = m_references - 1 - (registry().defaultProtection == this ? 1 : 0);
    if (otherStores > 0 && m_folder)
        return;
    m_folder.reset();
    if (!m_path.isEmpty())
        m_folder = platform::PinnedFolder::pin(QFileInfo(m_path).absolutePath());
    m_placeRefused = false;
}

bool TAccessProtection::refusesPlace()
{
    if (m_placeRefused || m_path.isEmpty())
        return m_placeRefused;
    const QString folder = QFileInfo(m_path).absolutePath();
    // A folder missing at the open is pinned once it has been made.
    if (!m_folder)
        m_folder = platform::PinnedFolder::pin(folder);
    if (!m_folder)
        return false;
    m_placeRefused = FileCtrl2::refuseSwappedFolder(folder, {m_folder->device(), m_folder->inode()},
                                                    QStringLiteral("TAccessProtection.Start()"));
    return m_placeRefused;
}

TAccessProtection::~TAccessProtection()
{
    auto& all = registry().all;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    m_file.close();
    if (m_open)
        platform::releaseTellingBoxes();
}

int32_t TAccessProtection::nextTicket()
{
    int32_t& running = registry().runningTicket;
    running = running == std::numeric_limits<int32_t>::max() ? 1 : running + 1;
    m_tickets.append(running);
    return running;
}

bool TAccessProtection::tryOpen()
{
    if (refusesPlace())
        return false;
    lastRefusal().lastOpen = m_file.openLock(m_path);
    if (lastRefusal().lastOpen != platform::ExclusiveFile::OpenResult::Ok)
        return false;
    // The folder may have been swapped while the lock was taken: a lock elsewhere guards nothing here.
    if (refusesPlace()) {
        m_file.close();
        return false;
    }
    m_open = true;
    ++m_era;
    // Every other run waits for this lock: what is to be told waits for its release instead.
    platform::holdTellingBoxes();
    return true;
}

bool TAccessProtection::Start(TAccessProtection* protection, bool waitPanel, int32_t& ticket, bool quiet)
{
    ticket = 0;
    if (!protection) {
        platform::plainMessage(QStringLiteral("TAccessProtection=nil"));
        return false;
    }
    TAccessProtection& p = *protection;
    lastRefusal() = LastRefusal{};
    const bool refusedBefore = p.m_placeRefused;
    if (p.m_open) {
        ticket = p.nextTicket();
        return true;
    }
    if (p.m_path.isEmpty())
        return p.m_answerWithoutPath;
    if (p.tryOpen()) {
        ticket = p.nextTicket();
        return true;
    }
    const AccessProtectRegistry& r = registry();
    bool panelShown = false;
    bool ok = false;
    // A refused place was told once; waiting does not bring the folder back, nor take a pipe away.
    const auto foreign = [] { return lastRefusal().lastOpen == platform::ExclusiveFile::OpenResult::Refused; };
    for (int attempt = 2; attempt <= r.attempts && !ok && !p.m_placeRefused && !foreign(); ++attempt) {
        if (waitPanel && !panelShown) {
            platform::waitPanel().show(QString(), false);
            panelShown = true;
        }
        platform::processMessagesGuarded();
        platform::sleepMs(r.delayMs);
        ok = p.tryOpen();
    }
    if (panelShown)
        platform::waitPanel().hide();
    if (!ok) {
        TStatusMsgList::addEntry(StatusLog(), 4, rCannotCreateFile, QStringLiteral("TAccessProtection.Start()"),
                                 p.m_path, {});
        LastRefusal& refusal = lastRefusal();
        refusal.folder = QFileInfo(p.m_path).absolutePath();
        refusal.file = p.m_path;
        refusal.kind = p.m_placeRefused                                                  ? Refusal::Place
                       : foreign()                                                       ? Refusal::Foreign
                       : refusal.lastOpen == platform::ExclusiveFile::OpenResult::Locked ? Refusal::Held
                       : AccessProtectUnit::folderIsFull(refusal.folder)                 ? Refusal::Full
                                                                                         : Refusal::Unusable;
        // A swap found just now was told as it was found; one found before is told again by the caller's message
        // (a booking, a save the user asked for), in place of "blocked".
        refusal.told = refusal.kind == Refusal::Place && !refusedBefore;
        if (!quiet && refusal.kind != Refusal::Place) {
            MsgDlgUnit::showError(AccessProtectUnit::refusalText());
            refusal.told = true;
        }
        return false;
    }
    ticket = p.nextTicket();
    return true;
}

void TAccessProtection::Stop(int32_t ticket)
{
    if (ticket < 0)
        return;
    m_tickets.removeOne(ticket);
    if (m_tickets.isEmpty() && m_open) {
        m_file.close();
        m_open = false;
        platform::releaseTellingBoxes();
    }
}

namespace AccessProtectUnit {

namespace {
// Why the folder refused, without the command it refused.
QString causeText(const LastRefusal& r)
{
    switch (r.kind) {
    case Refusal::Place:
        return FileCtrl2::placeRefusalText(r.folder, true);
    case Refusal::Foreign:
        return FileCtrl2::placeRefusalText(r.file, false);
    case Refusal::Unusable:
    case Refusal::Full:
        return folderFaultText(r.folder, r.kind == Refusal::Full);
    case Refusal::Right:
        return r.rightText;
    case Refusal::None:
    case Refusal::Held:
        break;
    }
    return LngUnit::translateGerman("Die Daten werden gerade an einem anderen Arbeitsplatz geändert. Warten Sie "
                                    "einen Moment und versuchen Sie es dann noch einmal; dauert es an, beenden Sie "
                                    "das Programm an den anderen Arbeitsplätzen.");
}
} // namespace

namespace {
FolderFullFunction g_folderFull = nullptr;
} // namespace

bool folderIsFull(const QString& folder)
{
    if (g_folderFull)
        return g_folderFull(folder);
    const int fd = platform::openFolder(folder);
    if (fd < 0)
        return false;
    struct statvfs st
    {
    };
    // The superuser writes into the blocks kept back from the others.
    const bool full = ::fstatvfs(fd, &st) == 0 && (::geteuid() == 0 ? st.f_bfree : st.f_bavail) == 0;
    ::close(fd);
    return full;
}

FolderFullFunction setFolderFullFunctionForTest(FolderFullFunction function)
{
    return std::exchange(g_folderFull, function);
}

QString folderFaultText(const QString& folder, bool full)
{
    return (full ? LngUnit::translateGerman("Der Datenordner ist voll: Es ist kein Platz mehr frei, um darin zu "
                                            "schreiben. Schaffen Sie dort Platz.")
                 : LngUnit::translateGerman("Im Datenordner kann nicht geschrieben werden. Prüfen Sie, ob der Ordner "
                                            "erreichbar ist und Sie darin schreiben dürfen.")) +
           (folder.isEmpty() ? QString() : QLatin1Char('\r') + folder);
}

QString refusalText()
{
    const LastRefusal& r = lastRefusal();
    // The folder's fault names what to press once it is mended; the other workstation's says to wait and retry.
    const bool folder = r.kind == Refusal::Unusable || r.kind == Refusal::Full;
    return (UserCommandUnit::running() ? UserCommandUnit::notDoneText() + QLatin1Char('\r') : QString()) +
           causeText(r) + (folder ? QStringLiteral("\r\r") + UserCommandUnit::pressAgainForFolder() : QString());
}

bool refusalTold()
{
    return lastRefusal().told;
}

bool refusedForFolder()
{
    const Refusal kind = lastRefusal().kind;
    return kind == Refusal::Unusable || kind == Refusal::Full;
}

void noteRightRefused(const QString& text, bool told)
{
    LastRefusal& r = lastRefusal();
    r = LastRefusal{};
    r.kind = Refusal::Right;
    r.rightText = text;
    r.told = told;
}

void noteFolderRefused(const QString& folder)
{
    LastRefusal& r = lastRefusal();
    r.folder = folder;
    r.kind = AccessProtectUnit::folderIsFull(folder) ? Refusal::Full : Refusal::Unusable;
    r.told = false;
}

void noteForeignEntry(const QString& file)
{
    LastRefusal& r = lastRefusal();
    r.file = file;
    r.folder = QFileInfo(file).absolutePath();
    r.kind = Refusal::Foreign;
    r.told = false;
}

bool refusedForForeignEntry()
{
    return lastRefusal().kind == Refusal::Foreign;
}

TAccessProtection* defaultProtection()
{
    AccessProtectRegistry& r = registry();
    return r.defaultProtection ? r.defaultProtection : pathlessDefault();
}

void acquire(const QString& path, TAccessProtection*& protection)
{
    const QString key = path.toUpper();
    if (protection && protection->path().toUpper() == key)
        return;
    release(protection);
    AccessProtectRegistry& r = registry();
    for (TAccessProtection* p : r.all) {
        if (p != pathlessDefault() && p->path().toUpper() == key) {
            ++p->m_references;
            protection = p;
            return;
        }
    }
    auto* created = new TAccessProtection(path);
    created->m_references = 1;
    if (!r.defaultProtection) {
        // The first real lock file also serialises the log files; it lives as long as the program.
        r.defaultProtection = created;
        ++created->m_references;
    }
    protection = created;
}

void releaseDefaultProtection()
{
    TAccessProtection* p = registry().defaultProtection;
    registry().defaultProtection = nullptr;
    release(p);
}

void release(TAccessProtection*& protection)
{
    if (!protection)
        return;
    TAccessProtection* p = protection;
    protection = nullptr;
    if (p == pathlessDefault())
        return;
    if (--p->m_references <= 0 && p != registry().defaultProtection)
        delete p;
}

void setRetryPolicy(int attempts, int delayMs)
{
    registry().attempts = std::max(1, attempts);
    registry().delayMs = std::max(0, delayMs);
}

int retryAttempts()
{
    return registry().attempts;
}
int retryDelayMs()
{
    return registry().delayMs;
}

} // namespace AccessProtectUnit
