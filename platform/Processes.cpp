#include "platform/Processes.h"

#include <QFileInfo>
#include <QProcess>
#include <sys/resource.h>

namespace platform {

bool startProgram(const QString& exe, const QStringList& args, bool wait)
{
    if (exe.isEmpty())
        return false;
    const QString folder = QFileInfo(exe).absolutePath();
    if (!wait)
        return QProcess::startDetached(exe, args, folder);
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(exe, args);
    if (!p.waitForStarted())
        return false;
    p.waitForFinished(-1);
    return true;
}

bool setProcessPriority(bool high)
{
    // Raising needs privileges an ordinary user lacks; the answer tells the caller.
    return ::setpriority(PRIO_PROCESS, 0, high ? -5 : 0) == 0;
}

} // namespace platform
