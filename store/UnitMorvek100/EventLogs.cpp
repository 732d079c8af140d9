/*
 * Adds timestamped, tab-separated lines to text logs. appendErrorLogLine and appendSuccessLogLine
 * supply the path and kind, logFileNotLoaded goes through the error log, and appendEventLogLine
 * does the writing. Each call opens and closes the file itself, so no handle is kept between
 * events.
 */
#include "store/UnitMorvek100/EventLogs.h"

#include "platform/Clock.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace UnitMorvek100 {

bool appendEventLogLine(const QString& fileName, const QString& kind, const QString& text, const QString& detail)
{
    // An empty detail is allowed; the line then ends in a TAB before CR LF.
    if (fileName.isEmpty() || kind.isEmpty() || text.isEmpty())
        return false;
    // A log in the data folder is reached beneath the kept folder, through no link.
    if (!platform::makeFolders(QFileInfo(platform::toNativePath(fileName)).absolutePath()))
        return false;
    const int fd = platform::openAt(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QFile file;
    // AutoCloseHandle hands the descriptor to file once open succeeds, so only the failure path
    // closes it by hand.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const QString line = platform::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char('\t') + kind +
                         QLatin1Char('\t') + text + QLatin1Char('\t') + detail + QStringLiteral("\r\n");
    const QByteArray bytes = line.toUtf8();
    // Taken before the write as the length to return to: 1200 bytes here means resize(1200) after
    // a partial line. A sequential target has no such length, and -1 skips the step.
    const qint64 before = file.isSequential() ? -1 : file.size();
    // write may only fill the buffer, so flush has to succeed too.
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    // A line cut short would run into the next event's line: take it back.
    if (before >= 0)
        file.resize(before);
    return false;
}

bool appendErrorLogLine(const QString& text, const QString& detail)
{
    return appendEventLogLine(ErrorLogPath, QStringLiteral("Error"), text, detail);
}

bool appendSuccessLogLine(const QString& text, const QString& detail)
{
    return appendEventLogLine(SuccessLogPath, QStringLiteral("OK"), text, detail);
}

void logFileNotLoaded(const QString& fileName)
{
    appendErrorLogLine(QStringLiteral("File could not be loaded:"), fileName);
}

} // namespace UnitMorvek100
