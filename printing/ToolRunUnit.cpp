#include "printing/ToolRunUnit.h"

#include "foundation/PgmSetUnit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

namespace ToolRunUnit {

namespace {
// How often a watched run is looked at: often enough for a moving bar and a prompt Cancel.
constexpr int WatchIntervalMs = 50;

QString& settingsFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

bool runTool(const QString& program, const QStringList& arguments, int timeLimitSeconds, bool warningsAreOk,
             const TToolWatch& watch)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!watch)
        process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(30000))
        return false;
    const auto stop = [&process] {
        process.kill();
        process.waitForFinished(5000);
        return false;
    };
    if (!watch) {
        if (!process.waitForFinished(timeLimitSeconds * 1000))
            return stop();
    } else {
        const QDeadlineTimer deadline(std::chrono::seconds{timeLimitSeconds});
        while (!process.waitForFinished(WatchIntervalMs) && process.state() != QProcess::NotRunning)
            if (deadline.hasExpired() || !watch(process.readAllStandardError()))
                return stop();
        if (!watch(process.readAllStandardError()))
            return false;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return false;
    return process.exitCode() == 0 || (warningsAreOk && process.exitCode() == 3);
}

bool isCompletePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    if (!file.read(5).startsWith("%PDF-"))
        return false;
    file.seek(std::max<qint64>(0, file.size() - 1024));
    return file.readAll().contains("%%EOF");
}

QString machineSettingsFile(const QString& name)
{
    if (!settingsFolderOverride().isEmpty())
        return QDir(settingsFolderOverride()).filePath(name);
    const QString system = QStringLiteral("/etc/xdg/Morvek/") + name;
    if (QFileInfo(system).isFile())
        return system;
    return PgmSet().programFolder + name;
}

void setMachineSettingsFolder(const QString& folder)
{
    settingsFolderOverride() = folder;
}

} // namespace ToolRunUnit
