/*
 * Starts programs through one replaceable launcher and sets this process's own priority.
 * startProgram hands each start to the launcher installed at that moment, with the program's
 * folder as the working folder.
 */
#include "platform/Processes.h"

#include <QFileInfo>
#include <QProcess>
#include <sys/resource.h>

namespace platform {

namespace {
ProcessLauncher g_default;
ProcessLauncher* g_launcher = &g_default;
} // namespace

ProcessLauncher& processLauncher()
{
    return *g_launcher;
}

void setProcessLauncher(ProcessLauncher* launcher)
{
    g_launcher = launcher ? launcher : &g_default;
}

bool startProgram(const QString& exe, const QStringList& args, bool wait)
{
    if (exe.isEmpty())
        return false;
    return processLauncher().start(exe, args, QFileInfo(exe).absolutePath(), wait);
}

bool ProcessLauncher::start(const QString& exe, const QStringList& args, const QString& folder, bool wait)
{
    if (!wait)
        return QProcess::startDetached(exe, args, folder);
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(exe, args);
    if (!p.waitForStarted())
        return false;
    // -1 lifts the default limit of 30 seconds. The exit code is not looked at, so a program that
    // starts and then fails still gives true.
    p.waitForFinished(-1);
    return true;
}

bool setProcessPriority(bool high)
{
    // Raising needs privileges an ordinary user lacks; the answer tells the caller.
    return ::setpriority(PRIO_PROCESS, 0, high ? -5 : 0) == 0;
}

} // namespace platform
