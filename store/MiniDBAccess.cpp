// Write access, update brackets, the save method and record locks.

#include "store/AccessProtectUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/TimeBackUnit.h"

bool TMiniDB::beginWriteAccess(bool waitPanel, int32_t& ticket, bool quiet)
{
    return TAccessProtection::Start(m_accessProtection, waitPanel, ticket, quiet);
}

bool TMiniDB::hasWriteAccess() const
{
    return m_accessProtection && m_accessProtection->isOpen();
}

void TMiniDB::endWriteAccess(int32_t ticket)
{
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
    if (m_updateDepth == 0)
        reloadDB();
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

void TMiniDB::setAltSaveMethod(bool on)
{
    m_saveMethod = on ? SaveInPlace : SaveDetour;
    setSetting(QByteArrayLiteral("SaveMethod"), on ? QByteArrayLiteral("1") : QByteArray());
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
    TWriteAccess access(*this, false, true);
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
