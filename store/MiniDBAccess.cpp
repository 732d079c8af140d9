// Write access, update brackets, the save method and record locks.

#include "foundation/LngUnit.h"
#include "store/AccessProtectUnit.h"
#include "store/AccessRefusal.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UserAuthUnit.h"
#include "store/UserCommandUnit.h"

#include <algorithm>

bool TMiniDB::beginWriteAccess(TUserAuthIndex right, bool waitPanel, int32_t& ticket, bool quiet)
{
    MiniDBInternal::WriteJudgement& judgement = *m_writeJudgement;
    judgement.refusedByRight = false;
    // Nothing is locked for a change the user may not make, nor in a store that keeps no change.
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    if (right != ProgramOwnWrite && auth.isDeniedToWrite(*this, right, quiet)) {
        ticket = 0;
        judgement.refusedByRight = true;
        // The refusal is the one answer: no caller's message about a blocked file follows it.
        AccessProtectUnit::noteRightRefused(auth.refusalText(right, this), !quiet);
        return false;
    }
    if (!TAccessProtection::Start(m_accessProtection, waitPanel, ticket, quiet))
        return false;
    if (right != ProgramOwnWrite) {
        const bool limited = UserAuthUnit::limitsToCabinets(*this, right);
        judgement.held.push_back({ticket, right, limited});
        if (limited && std::find(judgement.limited.begin(), judgement.limited.end(), right) == judgement.limited.end())
            judgement.limited.push_back(right);
    }
    return true;
}

bool TMiniDB::lastAccessRefusedByRight() const
{
    return m_writeJudgement->refusedByRight;
}

bool TMiniDB::hasWriteAccess() const
{
    return m_accessProtection && m_accessProtection->isOpen();
}

void TMiniDB::endWriteAccess(int32_t ticket)
{
    std::vector<MiniDBInternal::WriteJudgement::Held>& held = m_writeJudgement->held;
    held.erase(std::remove_if(held.begin(), held.end(), [ticket](const auto& h) { return h.ticket == ticket; }),
               held.end());
    // With nothing left to save, a right limited to cabinets judges no further write once its access ends.
    if (m_writeJudgement->changed.isEmpty())
        m_writeJudgement->settle();
    if (m_accessProtection)
        m_accessProtection->Stop(ticket);
}

void TMiniDB::beginUpdate()
{
    ++m_updateDepth;
    if (m_changeLog)
        m_changeLog->hold();
    if (m_historyLogs)
        m_historyLogs->hold();
}

namespace {
// What a change refused for its history lines tells, in the user's language, and what to press then.
QString changeRefusal()
{
    if (UserCommandUnit::running()) {
        QString told = LngUnit::translateGerman("\"%1\" wurde nicht ausgeführt, weil die Zeile dazu nicht in den "
                                                "Verlauf geschrieben werden kann.");
        told.replace(QStringLiteral("%1"), UserCommandUnit::current());
        return told + QLatin1Char(' ') + UserCommandUnit::pressAgainForFile();
    }
    return LngUnit::translateGerman("Die Änderung wurde nicht gespeichert, weil die Zeile dazu nicht in den Verlauf "
                                    "geschrieben werden kann. Sobald die Datei wieder beschrieben werden kann, lässt "
                                    "sie sich speichern.");
}

// Ends a bracket's hold of the logs written with its change; history is false for a close without a bracket open.
void releaseHeldLogs(TTimebackLog* changeLog, TLogFilesList* historyLogs, bool saved, bool history)
{
    if (changeLog) {
        // The versions of a change that was not saved never happened.
        if (!saved)
            changeLog->dropHeld();
        changeLog->release();
    }
    if (historyLogs && history) {
        // Nor did what the history would say of it: a retry that stores the change logs it once.
        if (!saved)
            historyLogs->dropHeld();
        historyLogs->release();
    }
}
} // namespace

bool TMiniDB::endUpdate()
{
    const bool inBracket = m_updateDepth > 0;
    // A change stands only together with its history lines: their file is opened before the save and takes them
    // whatever is put under its name meanwhile, and a history that cannot take them refuses the change whole,
    // answered at every command as a booking is.
    if (inBracket && m_updateDepth == 1 && m_historyLogs && !m_historyLogs->readOnly() &&
        !m_historyLogs->reserveHeld(changeRefusal())) {
        abandonUpdate();
        return false;
    }
    m_updateDepth = std::max(0, m_updateDepth - 1);
    const bool saved = m_updateDepth > 0 || flushCacheAndSaveDB();
    if (!saved)
        dropFailedChange();
    releaseHeldLogs(m_changeLog.get(), m_historyLogs, saved, inBracket);
    return saved;
}

void TMiniDB::abandonUpdate()
{
    const bool inBracket = m_updateDepth > 0;
    m_updateDepth = std::max(0, m_updateDepth - 1);
    releaseHeldLogs(m_changeLog.get(), m_historyLogs, false, inBracket);
    // Told by the caller, as a save that failed is told by the store: the image is not to be saved, and at the
    // outermost bracket it gives way to what the file holds at once.
    m_saveFailed = true;
    if (m_updateDepth == 0) {
        // A change still standing in the unpacked record alone goes with the rest: kept, the next save wrote it.
        if (m_cacheChanged) {
            m_cache.clear();
            m_cachedId = 0;
            m_cacheChanged = false;
        }
        reloadDB();
    }
}

bool TMiniDB::usesAltSaveMethod()
{
    if (m_saveMethod == SaveUnknown) {
        const int64_t settings = getSettingsRecordId(false);
        m_saveMethod =
            settings != 0 && getValue(settings, QByteArrayLiteral("SaveMethod")) == "1" ? SaveInPlace : SaveDetour;
    }
    return m_saveMethod == SaveInPlace;
}

void TMiniDB::setAltSaveMethod(bool on, TUserAuthIndex right)
{
    m_saveMethod = on ? SaveInPlace : SaveDetour;
    setSetting(QByteArrayLiteral("SaveMethod"), on ? QByteArrayLiteral("1") : QByteArray(), right);
}

bool TMiniDB::lockRecord(int64_t id, bool showMessage, int32_t writeTicket, bool endUpdateToo)
{
    m_autosave = true;
    QByteArray holder = QByteArrayLiteral("*");
    if (m_itemLocks) {
        QList<QByteArray> items{QByteArray::number(id)};
        m_itemLocks->setDBAccess(holder, TItemsLock::Lock, &items);
    }
    if (holder.isEmpty())
        return true;
    if (endUpdateToo)
        endUpdate();
    endWriteAccess(writeTicket);
    if (showMessage)
        MiniDBUnit::showLockRefusal(holder, false);
    return false;
}

void TMiniDB::unlockRecord(int64_t id)
{
    m_autosave = true;
    TWriteAccess access(*this, ProgramOwnWrite, false, true);
    if (!access.granted()) {
        showSaveFailed(true);
        return;
    }
    flushCacheAndSaveDB();
    if (m_itemLocks) {
        QList<QByteArray> items{QByteArray::number(id)};
        QByteArray result;
        m_itemLocks->setDBAccess(result, TItemsLock::Unlock, &items);
    }
}
