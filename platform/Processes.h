#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// Starts programs from an argument list, never through a shell and never elevated. The program installs
// nothing: the default starts real processes; tests install a recording launcher.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // With wait, blocks until the program ends. True when it started.
    virtual bool start(const QString& exe, const QStringList& args, const QString& workingFolder, bool wait);
};

// Records each start as the program followed by its arguments, and starts nothing.
class RecordingProcessLauncher : public ProcessLauncher
{
public:
    explicit RecordingProcessLauncher(bool answer = true) : m_answer(answer) {}
    bool start(const QString& exe, const QStringList& args, const QString& workingFolder, bool wait) override
    {
        Q_UNUSED(workingFolder);
        Q_UNUSED(wait);
        m_started.append(QStringList{exe} + args);
        return m_answer;
    }
    const QList<QStringList>& started() const { return m_started; }

private:
    bool m_answer;
    QList<QStringList> m_started;
};

ProcessLauncher& processLauncher();
// Installs a launcher (not owned); nullptr restores the one that starts real processes.
void setProcessLauncher(ProcessLauncher* launcher);

// Starts a program with its arguments handed over one by one (no shell ever sees them), working in the
// program's own folder. With wait, blocks until it ends. True when it started.
bool startProgram(const QString& exe, const QStringList& args, bool wait);

// Raises or lowers this process's scheduling priority; true when the system accepted it.
bool setProcessPriority(bool high);

} // namespace platform
