/*
 * Logs record versions by UTC month and starts a second program instance on a month's snapshot.
 * Attaching a log also asks the store for the month's snapshot, and each logged version answers a
 * path as long as that snapshot is missing. Going back finds the snapshot of the wanted month,
 * packs the user's record without its passwords into a one-time token and passes time, paths and
 * token as arguments. Tables and snapshots share one path scheme, so both follow the same month
 * key.
 */
#include "store/TimeBackUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/HandoverToken.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"

#include <QFileInfo>

namespace {
const QString TableExtension = QStringLiteral(".tbl");
const QString SnapshotExtension = QStringLiteral(".vdb");

// A moment in March 2024 gives "2024-03". The month is taken in UTC, so near midnight at a month's
// end it can differ from the local one.
QByteArray monthKey(const QDateTime& utc)
{
    return utc.toString(QStringLiteral("yyyy-MM")).toLatin1();
}

// An empty function stands for the real restart; startTimeTravel tests for it.
TimeBackUnit::TProgramStarter& starter()
{
    static TimeBackUnit::TProgramStarter s;
    return s;
}
} // namespace

TTimebackLog::~TTimebackLog()
{
    if (readOnly() || !hasPending())
        return;
    flushAll(true, true);
    // What is still pending after the flush found no place in the table, so the user is told
    // before the lines go with the object.
    if (hasPending())
        MiniDBUnit::showStoreError(
            LngUnit::translateGerman("Einige Änderungen konnten nicht in die Änderungstabelle geschrieben werden, weil "
                                     "ihr Ordner verweigert wurde. Für die Zeitreise sind sie verloren; in den Daten "
                                     "sind sie gespeichert.") +
            QLatin1Char('\r') + folder());
}

void TTimebackLog::setup(const QString& folder)
{
    setOwnFolder(true);
    configure(folder, QString(), TableExtension, true);
}

QString TTimebackLog::snapshotPathFor(const QDateTime& utc) const
{
    QString path = getFileName(monthKey(utc));
    if (path.isEmpty())
        return {};
    // The snapshot lies beside its table: "x.tbl" becomes "x.vdb". This holds because setup
    // configures the family with the same extension that is cut off here.
    path.chop(TableExtension.size());
    return path + SnapshotExtension;
}

QString TTimebackLog::logRecordVersion(int64_t id, const QByteArray& line)
{
    const QDateTime now = ParamsUnit::nowUtc();
    const QByteArray month = monthKey(now);
    // Passwords are blanked in a copy; the caller's line keeps them for the data file.
    QByteArray record = line;
    TimeBackUnit::blankPasswordFields(record);
    // An entry is time;record id;user id, then a tab and the record line, so the head can be split
    // off at the first tab whatever the record contains.
    const QByteArray entry = MsgDlgUnit::floatToBase32(ParamsUnit::utcToDateTimeDouble(now)) + ';' +
                             QByteArray::number(id) + ';' + QByteArray::number(RunStateUnit::runState().LoggedUserId) +
                             '\t' + record;
    hold();
    appendLine(month, AnsiString{entry, CP_ACP}, false);
    release();
    // The month is remembered only after its snapshot file was seen. Until then each call answers
    // the path again, so a snapshot that could not be written is asked for at the next version;
    // afterwards the file is no longer queried.
    if (month == m_snapshotMonth)
        return {};
    const QString path = snapshotPathFor(now);
    if (path.isEmpty())
        return {};
    if (FileCtrl2::getFileSize(path) >= 0) {
        m_snapshotMonth = month;
        return {};
    }
    return path;
}

namespace TimeBackUnit {

bool blankPasswordFields(QByteArray& line)
{
    // A cheap test that spares most lines the parsing; "pw" also covers "pw2". A hit in some other
    // text costs only the parse, since the line is rebuilt only when a field really was blanked.
    if (!line.toLower().contains("pw"))
        return false;
    TQStringList fields;
    fields.setCommaText(line);
    bool changed = false;
    // setValueX stands before the || so that it runs for the second field even when the first has
    // already set changed.
    for (const QByteArray& key : {QByteArrayLiteral("pw"), QByteArrayLiteral("pw2")})
        if (!fields.getValue(key).isEmpty())
            changed = fields.setValueX(key, QByteArray()) || changed;
    if (changed)
        line = fields.commaText();
    return changed;
}

bool attachChangeLog(TMiniDB& db, const QString& timeTravelFolder)
{
    const TRunState& rs = RunStateUnit::runState();
    if (rs.ChangesBlocked || rs.SandboxMode || rs.TimeTravelMode || timeTravelFolder.isEmpty())
        return false;
    // The one the open made for the folder stays: it may hold versions still waiting for their place.
    QString folder = platform::toNativePath(timeTravelFolder);
    // The log's folder is compared as text, so the path needs the same closing slash; without it
    // an attached log would look like a different one and be replaced, with its waiting versions.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!db.changeLog() || db.changeLog()->folder() != folder)
        db.setChangeLog(makeChangeLog(timeTravelFolder, db.accessProtection()));
    db.writeMonthSnapshot();
    return true;
}

std::unique_ptr<TTimebackLog> makeChangeLog(const QString& folder, TAccessProtection* protection)
{
    // Made now, so that the family is kept open from its first file on and none of them is reached by name.
    platform::makeFolders(folder);
    auto log = std::make_unique<TTimebackLog>();
    log->setup(folder);
    log->setProtection(protection);
    return log;
}

int findMonthSnapshot(const TMiniDB& db, double time, QString& path)
{
    path.clear();
    if (!db.changeLog())
        return 1;
    const QString candidate = db.changeLog()->snapshotPathFor(ParamsUnit::dateTimeDoubleToUtc(time));
    // A negative size means there is no file. A snapshot whose place the log refuses counts as
    // missing too, so path stays empty for every result but 0.
    if (candidate.isEmpty() || FileCtrl2::getFileSize(candidate) < 0 ||
        db.changeLog()->refusesPlaceOf(candidate, QStringLiteral("TimeBackUnit.findMonthSnapshot()")))
        return 2;
    path = candidate;
    return 0;
}

QStringList timeTravelArguments(const TMiniDB&, double time, const QString& snapshot, const QString& currentItems,
                                const QString& loginToken)
{
    QStringList args{QStringLiteral("window=small"),
                     QStringLiteral("timetravel=") + QString::fromLatin1(MsgDlgUnit::floatToBase32(time)),
                     QStringLiteral("datafile=") + snapshot, QStringLiteral("datapath=") + PgmSet().dataFolder};
    if (!currentItems.isEmpty())
        args << QStringLiteral("currentItems=") + currentItems;
    // The login page takes the token from the automatic-login switch; no credential is on the line.
    if (!loginToken.isEmpty())
        args << QStringLiteral("autoLogin=") + loginToken;
    return args;
}

// The snapshot is looked for first, so no token is written when there is nothing to start. The
// passwords are blanked before the record is encoded; without a record for the user the token
// carries just the id, as in "7;;".
int startTimeTravel(TMiniDB& db, double time, const QString& currentItems)
{
    QString snapshot;
    const int found = findMonthSnapshot(db, time, snapshot);
    if (found != 0)
        return found;
    const int64_t user = RunStateUnit::runState().LoggedUserId;
    QByteArray line;
    QByteArray protectedLine;
    if (db.getRecordLine(user, line)) {
        blankPasswordFields(line);
        protectedLine = StringCodecUnit::encodeProtectedField(static_cast<uint32_t>(user), line, true);
    }
    const QString token = platform::HandoverToken::write(QByteArray::number(user) + ";;" + protectedLine);
    const QStringList args = timeTravelArguments(db, time, snapshot, currentItems, token);
    if (starter())
        starter()(args);
    else
        PgmSetUnit::restartProgram(args, true);
    return 0;
}

void setProgramStarter(TProgramStarter s)
{
    starter() = std::move(s);
}

} // namespace TimeBackUnit
