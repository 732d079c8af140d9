/*
 * Runs external programs under a time limit and judges them by their exit, and also checks
 * finished PDFs and locates machine-level settings files. runTool is runTools with a single
 * argument list; runTools keeps up to a given number of processes going, polls them in turn and
 * stops them all at the first failure. readToolOutput stands apart, as it collects standard
 * output, which the other two discard.
 */
#include "printing/ToolRunUnit.h"

#include "foundation/PgmSetUnit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <vector>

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
    TRunsWatch runsWatch;
    // The wrapper is set only for a real watch: an empty runsWatch tells runTools to discard the
    // error output.
    if (watch)
        runsWatch = [&watch](int, const QByteArray& errorOutput, bool) { return watch(errorOutput); };
    return runTools(program, {arguments}, timeLimitSeconds, 1, warningsAreOk, runsWatch);
}

bool runTools(const QString& program, const QList<QStringList>& argumentLists, int timeLimitSeconds, int parallel,
              bool warningsAreOk, const TRunsWatch& watch)
{
    struct TRun
    {
        std::unique_ptr<QProcess> process;
        int index;
        QDeadlineTimer deadline;
    };
    std::vector<TRun> running;
    // Returns false so that each failure below can end with "return stopAll()". Every run is
    // killed and then given up to 5 seconds to end before its QProcess is destroyed.
    const auto stopAll = [&running] {
        for (TRun& run : running) {
            run.process->kill();
            run.process->waitForFinished(5000);
        }
        return false;
    };
    int next = 0;
    while (next < argumentLists.size() || !running.empty()) {
        // Fills the free places. A parallel of 0 or less counts as 1; otherwise nothing would ever
        // start and the outer loop would not end.
        while (static_cast<int>(running.size()) < std::max(parallel, 1) && next < argumentLists.size()) {
            auto process = std::make_unique<QProcess>();
            process->setProgram(program);
            process->setArguments(argumentLists.at(next));
            process->setStandardOutputFile(QProcess::nullDevice());
            if (!watch)
                process->setStandardErrorFile(QProcess::nullDevice());
            process->start();
            if (!process->waitForStarted(30000))
                return stopAll();
            // The time limit counts from here, after the program has started, so waiting for a
            // free place costs a run nothing.
            running.push_back({std::move(process), next++, QDeadlineTimer(std::chrono::seconds{timeLimitSeconds})});
        }
        // Each run gets its share of the interval, so that every one's output is read while it goes on.
        const int slice = std::max(WatchIntervalMs / static_cast<int>(running.size()), 1);
        // With 3 runs each waits up to 50 / 3 = 16 ms; beyond 50 runs the division gives 0 and is
        // raised to 1. The list is not empty here, since the loop above has started at least one
        // run if none was left.
        for (TRun& run : running)
            run.process->waitForFinished(slice);
        for (auto it = running.begin(); it != running.end();) {
            QProcess& process = *it->process;
            const bool finished = process.state() == QProcess::NotRunning;
            // The state was taken before the output is read, so the call with ended true carries
            // the last of it. A run that has finished is not failed for a deadline that has passed
            // meanwhile.
            if ((watch && !watch(it->index, process.readAllStandardError(), finished)) ||
                (!finished && it->deadline.hasExpired()))
                return stopAll();
            if (!finished) {
                ++it;
                continue;
            }
            // A crash fails whatever the exit code; code 3 passes only with warningsAreOk.
            if (process.exitStatus() != QProcess::NormalExit ||
                (process.exitCode() != 0 && !(warningsAreOk && process.exitCode() == 3)))
                return stopAll();
            it = running.erase(it);
        }
    }
    return true;
}

bool readToolOutput(const QString& program, const QStringList& arguments, int timeLimitSeconds, QByteArray& output)
{
    output.clear();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(30000))
        return false;
    if (!process.waitForFinished(timeLimitSeconds * 1000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    // Filled even when the exit code makes the result false; after a failed start or a timeout it
    // stays empty.
    output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool isCompletePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    if (!file.read(5).startsWith("%PDF-"))
        return false;
    // Only the last 1024 bytes are searched; for a 300-byte file the offset would be -724 and is
    // raised to 0.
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
    // Returned without a check that the file exists, as is the override's path above; callers test
    // for it.
    return PgmSet().programFolder + name;
}

void setMachineSettingsFolder(const QString& folder)
{
    settingsFolderOverride() = folder;
}

} // namespace ToolRunUnit
