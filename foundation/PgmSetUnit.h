#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

// Where the program runs and who it is; one record for the whole run.
struct TPgmSet
{
    QString exeFile;
    QString programFolder; // with a trailing delimiter
    QString baseFolder;    // holds "System/"; starts equal to the program folder
    QString commWindowName;
    bool commWindowMissing = false;
    bool systemFilesPresent = false;
    QString productName;
    QString version;
    QString registryKey;
    QString dataFolder; // with a trailing delimiter
    QUuid runGuid;
};

// The global record, filled on first use.
TPgmSet& PgmSet();

namespace PgmSetUnit {

enum class ShowCommand
{
    Normal,
    Minimized,
    Maximized,
    Hidden
};

QString getExeName();
// Starts a program with its arguments passed one by one (never through a shell).
bool runProgram(const QString& exe, const QStringList& args, ShowCommand show = ShowCommand::Normal, bool wait = false);
// There is no elevation here: always false, and the refusal is written to the status log.
bool runProgramElevated(const QString& exe, const QStringList& args);
// Starts this program again; with addMultistart the new instance skips the single-instance check.
bool restartProgram(const QStringList& args, bool addMultistart);
// The arguments restartProgram would use (exposed so the rule can be checked without starting anything).
QStringList restartArguments(const QStringList& args, bool addMultistart);

void setHighPriority();
void setNormalPriority();
int prioritySystemCalls(); // how often the system was asked; the class last set is not set again

void appendCmdLineParam(QString& commandLine, const QString& argument);

QString dataPathToPlaceholder(const QString& path);
bool hasDataPathPlaceholder(const QString& text);
QString placeholderToDataPath(const QString& text);

QString getUserName();
void expandUserName(QString& text);

} // namespace PgmSetUnit

namespace DebugUnit {
QString debugState();
// For conditions that should not occur; shown in a plain message box.
void debugMessage(const QString& text);
} // namespace DebugUnit
