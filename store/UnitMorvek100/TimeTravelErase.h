#pragma once

#include <QString>
#include <cstdint>

// Erasing a record from the past: the month snapshots and change tables of the client's "TimeTravel" folder keep
// every version of every record, so a record that must disappear completely is emptied there as well.
namespace UnitMorvek100 {

// The current client's "TimeTravel" folder; without one (no clients register) the open data file's own
// "TimeTravel" folder; '' when neither can be named.
QString timeTravelFolderName();
// The same for the data file in that folder, before it is opened.
QString timeTravelFolderFor(const QString& dataFileFolder);

// Empties the record's lines in the snapshot and the change table of every month from tomorrow's (UTC) back to
// January 2004. True when every existing file was cleaned, at once for id 0 or without a "TimeTravel" folder;
// stops with false at the first file that cannot be read or written, or when the wait panel was cancelled.
bool eraseRecordFromTimeTravel(int64_t id);

// Replaces every line that begins with "i=<id>," or holds a TAB followed by it by an empty line, so the file
// keeps its number of lines; rewritten through a temporary file and a rename under the write lock. True for a
// missing file and when no line matched (the file is not touched).
bool removeRecordLinesFromFile(const QString& fileName, int64_t id);

} // namespace UnitMorvek100
