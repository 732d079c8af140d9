#pragma once

#include "store/LogFilesUnit.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TMiniDB;

// The change table: every record version the main store writes back, one table per month in per-year
// folders, beside a snapshot of the whole data file per month. A past state is the month's snapshot with
// the table replayed up to the wanted moment.
class TTimebackLog : public TLogFilesList
{
public:
    TTimebackLog() = default;
    // Versions still waiting for their place are written if it is sound by now; what cannot be is told as lost
    // for time travel (the data file holds the changes).
    ~TTimebackLog() override;
    // Configures the family for a client's time-travel folder.
    void setup(const QString& folder);
    // Appends the version; answers the month snapshot's path when that snapshot does not exist yet, else ''.
    QString logRecordVersion(int64_t id, const QByteArray& line);
    // The snapshot's path for a moment in UTC ('' without folder).
    QString snapshotPathFor(const QDateTime& utc) const;

private:
    QByteArray m_snapshotMonth;
};

namespace TimeBackUnit {

// A change log of the folder, locking through protection.
std::unique_ptr<TTimebackLog> makeChangeLog(const QString& folder, TAccessProtection* protection);

// Password fields are never written into time-travel files or handed to another instance: blanks them.
// True when the line changed.
bool blankPasswordFields(QByteArray& line);

// Gives the main store its change table when this run may keep one (not blocked, no sandbox, no time
// travel, a folder named) and writes the month's snapshot when due. False when none was attached.
bool attachChangeLog(TMiniDB& db, const QString& timeTravelFolder);

// 0 the month snapshot exists (path set), 1 the store keeps no change table, 2 no snapshot (path '').
int findMonthSnapshot(const TMiniDB& db, double time, QString& path);

// Starts a second instance showing the data as of time (UTC); answers findMonthSnapshot's result, and on 0
// the instance was started. The login of the current user travels as a one-time token, never on the
// command line: the new instance takes "id;;protected record line" with platform::HandoverToken::take.
int startTimeTravel(TMiniDB& db, double time, const QString& currentItems);
// The arguments of the second instance.
QStringList timeTravelArguments(const TMiniDB& db, double time, const QString& snapshot, const QString& currentItems,
                                const QString& loginToken);

// How the second instance is started; tests put a recorder here. nullptr restores the real start.
using TProgramStarter = std::function<bool(const QStringList& args)>;
void setProgramStarter(TProgramStarter starter);

} // namespace TimeBackUnit
