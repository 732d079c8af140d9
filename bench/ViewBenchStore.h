/*
 * Puts a given data file behind the program's global main store, so that code reading that store
 * can be measured. The constructor sets ok() only after its last step, and each failure returns
 * early, so callers test ok() before they use db(). The destructor frees the global store again.
 */
#pragma once

#include "platform/Dialogs.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"

#include <QFile>
#include <QTemporaryDir>

// The main store of the report benchmarks over a data file in a temporary folder, a user logged in with every
// right; one at a time.
class ViewBenchStore
{
public:
    explicit ViewBenchStore(const QByteArray& content)
    {
        QFile file(m_dir.path() + QStringLiteral("/Data.vdb"));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0)
            return;
        // Closing writes out what is still buffered before the store opens the same file by its
        // path.
        file.close();
        platform::setDialogs(&m_dialogs);
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("bench@pc1"));
        UnitMorvek100::freeMainDB();
        TMiniDB& db = UnitMorvek100::createMainDB();
        if (!db.open(m_dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")))
            return;
        RunStateUnit::runState().LoggedIn = true;
        RunStateUnit::runState().LoggedUserId = db.firstOfClass(1);
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        UnitMorvek100::loadLockingSystemNames();
        m_ok = true;
    }
    ~ViewBenchStore()
    {
        // The store goes before the members do: its file lies in m_dir, and the global dialogs
        // pointer refers to m_dialogs.
        UnitMorvek100::freeMainDB();
        platform::setDialogs(nullptr);
    }
    ViewBenchStore(const ViewBenchStore&) = delete;
    ViewBenchStore& operator=(const ViewBenchStore&) = delete;
    bool ok() const { return m_ok; }
    TMiniDB& db() { return *UnitMorvek100::mainDB(); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    platform::ScriptedDialogs m_dialogs;
    bool m_ok = false;
};
