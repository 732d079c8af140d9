#include "printing/ToolRunUnit.h"

#include "foundation/PgmSetUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

namespace ToolRunUnit {

namespace {
QString& settingsFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

bool runTool(const QString& program, const QStringList& arguments, int timeLimitSeconds, bool warningsAreOk)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(30000))
        return false;
    if (!process.waitForFinished(timeLimitSeconds * 1000)) {
        process.kill();
        process.waitForFinished(5000);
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
