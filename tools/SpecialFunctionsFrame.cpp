/*
 * Carries a mass change through one locked session on the store that ends in a single save.
 * runBulk builds a TBulkRun, lets begin() open the session, hands the run to the caller's body and
 * takes the save result from finish(). The flag m_active ties the two together: begin() sets it
 * only once everything is open, and finish() does nothing without it. A start that fails halfway
 * therefore has to undo its own steps before returning.
 */
#include "tools/SpecialFunctionsFrame.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QWidget>

TBulkRun::TBulkRun(int right, QWidget* waitHost, bool quiet) : m_right(right), m_host(waitHost), m_quiet(quiet) {}

TBulkRun::~TBulkRun()
{
    finish();
}

bool TBulkRun::begin()
{
    // A second call on an open run changes nothing, so locks and update bracket are not taken
    // twice.
    if (m_active)
        return true;
    m_db = UnitMorvek100::openMainDB();
    if (!m_db)
        return false;
    if (SpecialDeleteUnit::isRunDenied(m_right, m_quiet))
        return false;
    platform::processMessagesGuarded();
    if (!m_db->beginWriteAccess(static_cast<TUserAuthIndex>(m_right), false, m_ticket, m_quiet)) {
        if (!m_quiet)
            UnitMorvek100Win::showFileBlockedMessage();
        return false;
    }
    // The whole-store lock both checks that no other workstation edits a record and keeps every record lock
    // the run's own changes ask for from touching the lock file again.
    if (TItemsLock* locks = m_db->itemLocks()) {
        // The name stays empty when the lock was granted; otherwise it tells who is in the way,
        // and the write access already taken is given back.
        QByteArray holder;
        locks->lockDatabase(holder);
        if (!holder.isEmpty()) {
            m_db->endWriteAccess(m_ticket);
            if (!m_quiet)
                MiniDBUnit::showExclusiveAccessRefused(holder);
            return false;
        }
        m_storeLocked = true;
    }
    // The reload follows the lock, so no other workstation can change records between reading them
    // and the run's own edits.
    if (m_db->reloadDB() == 4) {
        if (m_storeLocked)
            m_db->itemLocks()->unlockDatabase();
        m_storeLocked = false;
        m_db->endWriteAccess(m_ticket);
        return false;
    }
    m_autosave = m_db->autosave();
    m_db->setAutosave(false);
    m_db->beginUpdate();
    HistoryUnit::historyLogs().hold();
    m_active = true;
    if (m_host) {
        platform::waitPanel().show(LngUnit::translateGerman("Bitte warten"), true);
        m_panelShown = true;
        platform::processMessagesGuarded();
    }
    return true;
}

void TBulkRun::setProgressMax(int n)
{
    m_steps = std::make_unique<platform::ProgressSteps>(n);
}

// Without a prior setProgressMax the steps are created for 0 candidates, so a body may call this
// unprepared.
bool TBulkRun::progress()
{
    if (!m_steps)
        m_steps = std::make_unique<platform::ProgressSteps>(0);
    return m_steps->step();
}

bool TBulkRun::finish()
{
    // runBulk calls this and the destructor calls it again; the second call ends here and cannot
    // save or unlock twice.
    if (!m_active)
        return false;
    m_active = false;
    m_db->setAutosave(m_autosave);
    // The save comes before the locks are released, so others cannot edit records while the
    // changes are still unsaved. Its outcome decides about the history: held lines must be dropped
    // before release(), which would otherwise let them through.
    const bool saved = m_db->endUpdate();
    TLogFilesList& logs = HistoryUnit::historyLogs();
    if (!saved)
        logs.dropHeld();
    logs.release();
    if (m_storeLocked)
        m_db->itemLocks()->unlockDatabase();
    m_storeLocked = false;
    m_db->endWriteAccess(m_ticket);
    if (m_panelShown)
        platform::waitPanel().hide();
    m_panelShown = false;
    return saved;
}

namespace SpecialDeleteUnit {

QString returnAllRefusal()
{
    return UnitMorvek100::getText(65) + QLatin1Char('\n') +
           LngUnit::translateGerman(
               "Alle Schlüsselübergaben zu löschen verlangt das Recht \"Schlüssel zurücknehmen\" für alle Schränke.");
}

bool isRunDenied(int right, bool quiet)
{
    // A negative right ends the test before the user's rights are asked, so such a run is never
    // denied here.
    return right >= 0 && UserAuthUnit::CurrentUserAuth().isDeniedForEvery(static_cast<TUserAuthIndex>(right), quiet);
}

TBulkResult runBulk(int right, QWidget* host, const std::function<void(TBulkRun& run, TBulkResult& result)>& body)
{
    TBulkResult result;
    TBulkRun run(right, host);
    // On a refused start the body is not called and ran, saved and count keep their defaults of
    // false, false and 0.
    if (!run.begin())
        return result;
    result.ran = true;
    body(run, result);
    result.saved = run.finish();
    return result;
}

void reportResult(const TBulkResult& result, const QString& text, const QString& notDoneCaption)
{
    if (!result.ran || !result.saved)
        return; // a refusal or a failed save has been shown where it happened
    QString shown = text;
    if (!result.notDone.isEmpty())
        shown += QStringLiteral("\r\r") + notDoneCaption + QLatin1Char('\r') + result.notDone.join(QLatin1Char('\r'));
    MsgDlgUnit::showInfo(shown);
}

} // namespace SpecialDeleteUnit
