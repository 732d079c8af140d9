#pragma once

#include <QString>

// The two optional event logs: plain text files named by the settings "ErrorLogFile" and "SuccessLogFile", one
// line per event, only ever appended to.
namespace UnitMorvek100 {

// Set by the main window at start from the settings; '' leaves that log off.
inline QString ErrorLogPath;
inline QString SuccessLogPath;

// Appends "yyyy-mm-dd hh:nn:ss" (local time), TAB, kind, TAB, text, TAB, detail and CR LF, all in UTF-8, making
// the file and its folder when missing. Nothing is written when the file name, the kind or the text is empty;
// a failure is silent to the user. True when the whole line was written.
bool appendEventLogLine(const QString& fileName, const QString& kind, const QString& text, const QString& detail);
bool appendErrorLogLine(const QString& text, const QString& detail);
bool appendSuccessLogLine(const QString& text, const QString& detail);
void logFileNotLoaded(const QString& fileName);

} // namespace UnitMorvek100
