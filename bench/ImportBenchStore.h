#pragma once

#include "bench/StoreBenchData.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"

#include <QFile>
#include <QTemporaryDir>

// The main store opened on a generated data file of the store benchmark, with a user holding every right and
// dialogs that answer by themselves: what an import runs on. A quiet import says why it stopped in the error log
// in the bench's folder.
struct TImportBench
{
    QTemporaryDir dir;
    platform::ScriptedDialogs dialogs;

    bool open(int records) { return open(StoreBenchData::makeDataFile(records)); }
    bool open(const QByteArray& data)
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) < 0)
            return false;
        file.close();
        platform::setDialogs(&dialogs);
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("bench@pc1"));
        UnitMorvek100::freeMainDB();
        TMiniDB& db = UnitMorvek100::createMainDB();
        if (!db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")))
            return false;
        HistoryUnit::historyLogs().setProtection(db.accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(dir.path());
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
        if (!LoadFieldsCsv(Fields(), true))
            return false;
        RunStateUnit::runState().LoggedIn = true;
        RunStateUnit::runState().LoggedUserId = 1;
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        UnitMorvek100::ErrorLogPath = dir.path() + QStringLiteral("/errors.log");
        return true;
    }
    // The error log's last text; empty when nothing was logged.
    std::string lastError() const
    {
        QFile file(UnitMorvek100::ErrorLogPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        // Time, kind, text and detail.
        const QList<QByteArray> fields = lines.last().trimmed().split('\t');
        return fields.size() > 2 ? fields.mid(2).join(' ').trimmed().toStdString() : std::string();
    }
    ~TImportBench()
    {
        UnitMorvek100::ErrorLogPath.clear();
        UnitMorvek100::freeMainDB();
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::historyLogs().setProtection(nullptr);
        platform::setDialogs(nullptr);
    }
};
