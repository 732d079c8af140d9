// The change table's side of the store: month snapshots, replaying tables and rebuilding past states.

#include "foundation/LngLineBreaks.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/TimeBackUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>

using namespace MiniDBInternal;

namespace {
// Lines read after the first one past the limit: two workstations may have written slightly out of order.
constexpr int LinesPastLimit = 100;

// The folder must end with a separator, as none is added. "X/", 2024, 3 and ".tbl" give
// "X/2024/2024-03.tbl": one subfolder per year, and the month always with two digits.
QString monthFile(const QString& folder, int year, int month, const QString& extension)
{
    return QStringLiteral("%1%2/%2-%3%4").arg(folder).arg(year).arg(month, 2, 10, QLatin1Char('0')).arg(extension);
}

// Says once per snapshot file and run, in the user's language, that it could not be written, and where: every
// later change of the month tries it again.
void tellSnapshotNotWritten(const QString& path)
{
    static QString told;
    if (told == path)
        return;
    told = path;
    // The text has room for a folder, so the file name is cut off and the separators are shown in
    // the platform's own form.
    MiniDBUnit::showStoreError(LngUnit::withLineBreaks(
        MiniDBUnit::getStoreTextParam(11, QDir::toNativeSeparators(QFileInfo(path).absolutePath())),
        LngUnit::LineBreak::Lf));
}
} // namespace

// Saves a copy of the lines in which the password fields are blanked; the store's own lines keep
// theirs.
bool TMiniDB::writeSnapshot(const QString& path)
{
    TQStringList copy(m_lines.codePage());
    copy.reserve(m_lines.count());
    for (int i = 0; i < m_lines.count(); ++i) {
        // A copy by value: blanking changes this one alone and not the line in m_lines.
        QByteArray line = m_lines.at(i);
        // The first two lines are passed on as they are; blanking starts with the third.
        if (i >= 2)
            TimeBackUnit::blankPasswordFields(line);
        copy.add(line);
    }
    if (SLUnit::saveToFile_asAnsi_detourTMP(&copy, path, false)) {
        if (m_changeLog)
            m_changeLog->toldFaults().sound();
        return true;
    }
    tellSnapshotNotWritten(path);
    return false;
}

// Needs m_changeLog to be set, which writeMonthSnapshot checks before it calls. With tellUnmade
// false, a folder that cannot be made is reported only by the result.
bool TMiniDB::prepareSnapshotPlace(const QString& path, bool tellUnmade)
{
    if (m_changeLog->refusesPlaceOf(path, QStringLiteral("DB.writeSnapshot()")))
        return false;
    const QString folder = QFileInfo(path).path();
    if (platform::makeFolders(folder))
        return true;
    if (tellUnmade)
        tellSnapshotNotWritten(path);
    return false;
}

void TMiniDB::writeMonthSnapshot()
{
    if (!m_changeLog)
        return;
    const QString path = m_changeLog->snapshotPathFor(ParamsUnit::nowUtc());
    // A size of 0 or more means that the file exists, so a month that has its snapshot is not
    // written again. The place is prepared last, and no folder is made when there is nothing to
    // write.
    if (path.isEmpty() || FileCtrl2::getFileSize(path) >= 0 || !prepareSnapshotPlace(path, true))
        return;
    writeSnapshot(path);
}

bool TMiniDB::replayChangeTable(double limit, bool apply, int64_t* lastUserId, TQStringList* collector)
{
    return replayChangeTableFile(m_folder + m_name + QStringLiteral(".tbl"), limit, apply, lastUserId, collector);
}

// Reads a change table from its start and uses the entries up to the limit in up to three ways:
// listing them in the collector, putting them into the store, and noting the user of the last one.
// False means that the table was refused or could not be opened; a table without fitting entries
// still gives true.
bool TMiniDB::replayChangeTableFile(const QString& path, double limit, bool apply, int64_t* lastUserId,
                                    TQStringList* collector)
{
    // Cleared before the first return, so the caller finds 0 and no leftover value after a failure
    // too.
    if (lastUserId)
        *lastUserId = 0;
    if (FileCtrl2::refuseLink(path, QStringLiteral("DB.replayChangeTableFile()")) || refusedPlace())
        return false;
    QFile file;
    qint64 size = 0;
    if (FileCtrl2::openFileRetry(path, FileCtrl2::OpenMode::Read | FileCtrl2::OpenMode::ShareDenyNone, 1, file, size) !=
        rOk)
        return false;
    if (collector)
        collector->beginUpdate();
    // Practically endless until a line past the limit lowers it to 100, that line using up the
    // first of them. Lines within the limit that follow are still taken, and further late lines do
    // not start the count again.
    int countdown = std::numeric_limits<int32_t>::max();
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        // Read back exactly as the log writer encoded it; the marker line of a new file carries no time.
        const QString line = LogFilesUnit::decodeLineText(raw);
        // A line is "time;id;user", a tab and the record's text. Only the first tab divides, so
        // later ones stay part of the record.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QStringView head = tab < 0 ? QStringView(line) : QStringView(line).left(tab);
        const QByteArray record = tab < 0 ? QByteArray() : line.mid(tab + 1).toUtf8();
        const QList<QStringView> items = head.split(QLatin1Char(';'));
        // value() gives an empty item where the line is too short, so a damaged head ends in time
        // 0 and is skipped. Skipped lines do not lower the countdown.
        const double t = MsgDlgUnit::base32ToFloat(items.value(0).left(15).toLatin1());
        if (t == 0 || !std::isfinite(t))
            continue;
        const int64_t id = toNumber(items.value(1).toLatin1());
        const int64_t user = toNumber(items.value(2).toLatin1());
        if (t <= limit) {
            // Collected before it is applied, because addChangeLogEntry compares the entry with
            // the record as the store holds it at that moment.
            if (collector)
                addChangeLogEntry(*collector, t, id, record, user > 0 ? user : 0);
            if (apply)
                putRecordText(id, record);
            if (lastUserId)
                *lastUserId = user;
        } else if (countdown > LinesPastLimit) {
            countdown = LinesPastLimit;
        }
        if (--countdown <= 0)
            break;
    }
    if (collector)
        collector->endUpdate();
    return true;
}

// Reduces a logged record to its differences from the store's present one. The new entry belongs
// to the collector's list and is deleted by freeListObjects.
void TMiniDB::addChangeLogEntry(TQStringList& collector, double time, int64_t id, const QByteArray& line,
                                int64_t userId)
{
    auto* entry = new TChangeLogEntry;
    entry->id = id;
    entry->userId = userId;
    entry->time = time;
    TQStringList scratch;
    const TQStringList* current = fieldsOf(id, scratch);
    TQStringList version;
    version.setCommaText(line);
    version.deleteValue(QByteArrayLiteral("i"));
    const int64_t recordClass = toNumber(version.getValue('c'));
    // Checked before it is narrowed to eight bits, where 300 would otherwise turn into class 44.
    entry->recordClass = static_cast<uint8_t>(recordClass >= 0 && recordClass <= 255 ? recordClass : 0);
    version.deleteValue(QByteArrayLiteral("c"));
    for (int i = 0; i < version.count(); ++i) {
        QByteArray& field = version[i];
        const qsizetype eq = field.indexOf('=');
        // The five characters of the reference become the single character 30. This has to precede
        // the comparison below, which goes byte by byte.
        if (eq >= 0 && QByteArrayView(field).sliced(eq + 1).startsWith("&#30;"))
            field.replace(eq + 1, 5, QByteArray(1, '\x1e'));
    }
    // With n=A, x=1 and y=5 in the store and n=B, x=1 in the log, the result is n=B, n_old=A,
    // y=(entfernt) and y_old=5, while the equal x is dropped. A field found only in the log stays
    // as it is.
    if (current) {
        for (const QByteArray& field : current->lines()) {
            const qsizetype eq = field.indexOf('=');
            const QByteArray key = eq < 0 ? field : field.left(eq);
            if (key.isEmpty() || key == "i" || key == "c")
                continue;
            const QByteArray value = eq < 0 ? QByteArray() : field.mid(eq + 1);
            const QByteArray now = version.getValue(key);
            if (now == value) {
                version.deleteValue(key);
                continue;
            }
            if (now.isEmpty())
                version.setValueX(key, QByteArrayLiteral("(entfernt)"));
            if (!value.isEmpty())
                version.setValueX(key + "_old", value);
        }
    }
    collector.add(version.commaText(), entry);
}

QString TMiniDB::reconstructedPath() const
{
    // Lies beside the data file under its own name, so the rebuilt state does not overwrite the
    // live one: "db" with ".vdb" gives "db-rebuilt.vdb". A store without a folder has no such
    // path.
    return m_folder.isEmpty() ? QString() : m_folder + m_name + QStringLiteral("-rebuilt") + m_extension;
}

// Loads the snapshot of the first month as if it were the data file, replays the change tables of
// all months up to and including the last, and saves the result to reconstructedPath(). Once past
// the opening checks, the store stays in the time travel state, even if a table fails.
bool TMiniDB::reconstructFromTimeTravel(const QString& folder, int fromYear, int fromMonth, int toYear, int toMonth)
{
    m_changeLog.reset();
    // Open edits are saved while the store still stands for the data file; the clearCache below
    // would drop them.
    flushCacheAndSaveDB();
    QString base = platform::toNativePath(folder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString snapshot = monthFile(base, fromYear, fromMonth, QStringLiteral(".vdb"));
    if (FileCtrl2::getFileSize(snapshot) < 0 || m_path.isEmpty())
        return false;
    // The folder of the change tables is the program's own, in the folder the user chose.
    const QString chosen = QFileInfo(base.chopped(1)).path();
    const QString place = QStringLiteral("DB.reconstructFromTimeTravel()");
    if (FileCtrl2::refuseLinkBelow(chosen, snapshot, place))
        return false;
    // From here on the store is a view of the past: nothing it holds may reach the data file, and the data
    // file of other workstations must not be read over the state being rebuilt.
    m_state = StateTimeTravel;
    m_autosave = false;
    clearCache();
    // reloadInternal reads from m_path, so path and stamp of the live file are set aside here and
    // put back once the tables are replayed.
    const QString livePath = m_path;
    const FileCtrl2::TFileStamp liveStamp = m_fileStamp;
    const bool liveSeen = m_fileSeen;
    m_path = snapshot;
    m_fileStamp = FileCtrl2::TFileStamp();
    m_stampEra = 0;
    m_fileSeen = false;
    m_newFile = false;
    bool ok = reloadInternal(false) == 1;
    // A day past the present, so that entries from a workstation whose clock runs ahead are
    // replayed too.
    const double limit = ParamsUnit::utcToDateTimeDouble(ParamsUnit::nowUtc().addDays(1));
    for (int year = fromYear; ok && year <= toYear; ++year) {
        // Only the first and the last year are cut short: from 11/2023 to 2/2024 the months are 11
        // and 12, then 1 and 2.
        const int first = year == fromYear ? fromMonth : 1;
        const int last = year == toYear ? toMonth : 12;
        for (int month = first; month <= last; ++month)
            if (const QString table = monthFile(base, year, month, QStringLiteral(".tbl"));
                FileCtrl2::refuseLinkBelow(chosen, table, place) || !replayChangeTableFile(table, limit, true)) {
                // The break leaves the loop over the months, and the cleared flag ends the one
                // over the years. A month whose table cannot be opened thus fails the whole
                // rebuild, since later changes would rest on a gap.
                ok = false;
                break;
            }
    }
    // The record unpacked last may not be in its line yet, and the save below writes only m_lines.
    flushCache();
    m_path = livePath;
    m_fileStamp = liveStamp;
    m_stampEra = 0;
    m_fileSeen = liveSeen;
    // Loading and replaying are not edits of the live file, whose path is in place again, so they
    // must not count as unsaved changes.
    m_modified = false;
    return ok && SLUnit::saveToFile_asAnsi_detourTMP(&m_lines, reconstructedPath(), true);
}

namespace MiniDBUnit {

void freeListObjects(TQStringList& list)
{
    // The objects are deleted before the list is cleared, as their pointers are gone afterwards.
    // Lines without an object do no harm, since deleting a null pointer does nothing.
    for (int i = 0; i < list.count(); ++i)
        delete list.object(i);
    list.clear();
}

} // namespace MiniDBUnit
