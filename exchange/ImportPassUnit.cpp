/*
 * Guards an import with write access and a store-wide item lock, and runs it as a check followed
 * by the real pass. runPasses() calls the same pass function twice and switches the mode between
 * the calls; it takes no lock itself, so a TExclusiveImportAccess that was granted has to be held
 * around it. The remaining functions are dialogs: choosing the file and telling why one was
 * refused.
 */
#include "exchange/ImportPassUnit.h"

#include "exchange/ImportRules.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/XmlPrescan.h"
#include "platform/Dialogs.h"
#include "platform/WaitPanel.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QDir>

namespace ImportPassUnit {

TExclusiveImportAccess::TExclusiveImportAccess(TMiniDB& db) : m_db(db)
{
    // The imports of whole locking plans, asked of the user for every record before they start.
    m_access = db.beginWriteAccess(UserCanEditSystems, false, m_ticket);
    if (!m_access) {
        UnitMorvek100Win::showFileBlockedMessage();
        return;
    }
    m_locks = db.itemLocks();
    if (m_locks) {
        QByteArray holder;
        m_locks->lockDatabase(holder);
        // A non-empty holder means the lock was not obtained. Clearing the pointer keeps the
        // destructor from releasing a lock this object does not own, while m_access stays true, so
        // the write access is still given back.
        if (!holder.isEmpty()) {
            m_locks = nullptr;
            MiniDBUnit::showExclusiveAccessRefused(holder);
            return;
        }
    }
    db.reloadDB();
    m_granted = true;
}

TExclusiveImportAccess::~TExclusiveImportAccess()
{
    if (m_locks)
        m_locks->unlockDatabase();
    if (m_access)
        m_db.endWriteAccess(m_ticket);
}

bool runPasses(const std::function<void(bool check)>& setCheckMode, const std::function<bool()>& pass,
               const TPassTexts& texts, const std::function<void()>& afterImport)
{
    platform::WaitPanel& wait = platform::waitPanel();
    setCheckMode(true);
    if (!pass()) {
        wait.hide();
        MsgDlgUnit::showError(texts.notImported);
        return false;
    }
    wait.show(texts.importing, false);
    setCheckMode(false);
    const bool imported = pass();
    // Back to check mode even after a failed import, so that a pass called later starts as a
    // check.
    setCheckMode(true);
    if (!imported)
        MsgDlgUnit::showError(texts.incomplete);
    // Done after a failed import pass too, since that pass may have changed records before it
    // stopped.
    if (TMiniDB* db = UnitMorvek100::mainDB())
        db->refreshAllCachedTexts();
    if (afterImport)
        afterImport();
    wait.hide();
    const QString inPart = imported && texts.takenInPart ? texts.takenInPart() : QString();
    if (!inPart.isEmpty())
        MsgDlgUnit::showError(texts.incomplete + QStringLiteral("\n\n") + inPart);
    else if (imported)
        ImportUnit::showFileProcessedMessage();
    return imported;
}

void showFileRefused(const QString& text, const QString& fileName, const QString& reason)
{
    MsgDlgUnit::showError(text + QLatin1Char('\n') + QDir::toNativeSeparators(fileName) + QLatin1Char('\n') +
                          XmlPrescan::reasonLine(reason));
}

QString chooseImportFile(const QString& title, const QString& filter, const QString& extension)
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.title = title;
    request.filter = filter;
    request.defaultExt = extension;
    return platform::dialogs().runFileDialog(request) ? request.fileName : QString();
}

} // namespace ImportPassUnit
