/*
 * Blanks one record out of the monthly history files. The erasing loop first writes out and drops
 * what the program still holds of these files in memory, then walks month by month into the past
 * and hands each month's snapshot and change table to the line eraser. The eraser takes the write
 * lock for one file at a time, so the lock is free between files. Months already done stay erased
 * after a failure or a cancel, and a repeated run finds nothing left to match in them.
 */
#include "store/UnitMorvek100/TimeTravelErase.h"

#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "platform/MessagePump.h"
#include "platform/SystemInfo.h"
#include "platform/WaitPanel.h"
#include "store/AccessProtectUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/HistoryFiles.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QDate>
#include <QFileInfo>
#include <QScopeGuard>

namespace UnitMorvek100 {

namespace {

constexpr int FirstYear = 2004;
const QString SnapshotExtension = QStringLiteral(".vdb");
const QString TableExtension = QStringLiteral(".tbl");

// The lock every writer of the time-travel files works under: the open data file's, else the log files' one.
TAccessProtection* writeProtection()
{
    if (TMiniDB* db = openMainDB(); db && db->accessProtection())
        return db->accessProtection();
    return AccessProtectUnit::defaultProtection();
}

// Lines the change table still holds back would be appended after the erasure, and loaded copies of its
// files would outlive it.
void flushAndDropChangeTable()
{
    TMiniDB* db = openMainDB();
    TTimebackLog* log = db ? db->changeLog() : nullptr;
    if (!log)
        return;
    // Flushing comes first: clearing before it would drop the lines still held back.
    log->flushAll(true, false);
    log->clear();
}

} // namespace

QString timeTravelFolderName()
{
    const TMiniDB* db = openMainDB();
    // A store that is not open counts as no data file, so only the client's folder can then give a
    // name.
    return timeTravelFolderFor(db && db->isOpen() ? db->folder() : QString());
}

QString timeTravelFolderFor(const QString& dataFileFolder)
{
    const std::optional<TMandantInfoRec>& client = MandantUnit::currentClient();
    QString folder;
    MandantUnit::clientFolder(folder, client ? &*client : nullptr, QStringLiteral("TimeTravel"));
    // A data folder opened without a clients register keeps its change history beside its own data file.
    if (folder.isEmpty() && !dataFileFolder.isEmpty())
        folder = dataFileFolder + (dataFileFolder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                 QStringLiteral("TimeTravel/");
    return folder;
}

bool removeRecordLinesFromFile(const QString& fileName, int64_t id)
{
    static const QString Place = QStringLiteral("UnitMorvek100.removeRecordLinesFromFile()");
    // Held from the read to the rename, so no line another workstation appends in between is lost.
    TAccessProtection* protection = writeProtection();
    int32_t ticket = 0;
    if (!TAccessProtection::Start(protection, true, ticket)) {
        StatusLog()->addEntry(3, rErr, Place, QStringLiteral("No write access"), fileName);
        return false;
    }
    // Set up only after Start succeeded, so a refused lock is not stopped; from here on each
    // return releases it.
    const auto release = qScopeGuard([&] { protection->Stop(ticket); });

    TQStringList lines(CP_ACP);
    const TStandardResult read = SLUnit::loadFileToStringlist(fileName, &lines, true, true, CP_ACP);
    if (read == rFileNotFound)
        return true;
    if (read != rOk) {
        StatusLog()->addEntry(3, read, Place, QStringLiteral("Cannot read"), fileName);
        return false;
    }
    // The closing comma keeps ids apart that share leading digits: "i=12," does not match a line
    // with "i=123,".
    const QByteArray recordStart = "i=" + QByteArray::number(id) + ',';
    const QByteArray tableRecord = '\t' + recordStart;
    bool changed = false;
    for (int i = 0; i < lines.count(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.startsWith(recordStart) || line.contains(tableRecord)) {
            lines[i].clear();
            changed = true;
        }
    }
    if (!changed)
        return true;
    return SLUnit::saveToFile_asAnsi_detourTMP(&lines, fileName, false);
}

bool eraseRecordFromTimeTravel(int64_t id)
{
    const QString folder = timeTravelFolderName();
    if (id == 0 || folder.isEmpty() || !FileCtrl2::folderExists(folder))
        return true;
    // Both flushes must come before the loop, or held-back lines could put the record back into
    // files already cleaned.
    flushAndDropHistoryFiles();
    flushAndDropChangeTable();

    TTimebackLog names;
    names.setup(folder);
    // Starting from tomorrow covers the turn of a month: on 31 January the walk begins with
    // February.
    const QDate first = ParamsUnit::nowUtc().date().addDays(1);
    // Counting from the first of the month keeps addMonths() from having to shorten a date.
    for (QDate month(first.year(), first.month(), 1); month.year() >= FirstYear; month = month.addMonths(-1)) {
        QString table = names.getFileName(month.toString(QStringLiteral("yyyy-MM")).toLatin1());
        QString snapshot = table;
        // Relies on the table name ending in ".tbl"; the snapshot has the same name with ".vdb"
        // instead.
        snapshot.chop(TableExtension.size());
        snapshot += SnapshotExtension;
        for (const QString& file : {snapshot, table}) {
            const bool ok = !names.refusesPlaceOf(file, QStringLiteral("UnitMorvek100.eraseRecordFromTimeTravel()")) &&
                            removeRecordLinesFromFile(file, id);
            platform::processMessagesGuarded();
            if (!ok)
                return false;
        }
        // Asked once per month, so a cancel takes effect only after both files of that month are
        // done.
        if (platform::waitPanel().cancelled())
            return false;
    }
    return true;
}

} // namespace UnitMorvek100
