#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the record store needs of the change table that records every record version for time travel. The
// table itself is its own unit; a store without one logs nothing.
class TTimebackLog
{
public:
    virtual ~TTimebackLog() = default;
    // Logs one record version; answers the path of the month snapshot that must be written now because it
    // does not exist yet, or '' when none is due.
    virtual QString logRecordVersion(int64_t id, const QByteArray& line) = 0;
    // An update bracket keeps the table's buffered lines together until the outermost bracket closes.
    virtual void hold() = 0;
    virtual void release() = 0;
};
