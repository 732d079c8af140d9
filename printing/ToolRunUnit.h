#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Running the external converters (wkhtmltopdf, qpdf, soffice) and checking what they wrote.
namespace ToolRunUnit {

// Watches a run: handed what the program wrote to its error output since the last call, every few
// milliseconds while it runs and once at its end; false ends the run, killed, as failed.
using TToolWatch = std::function<bool(const QByteArray& errorOutput)>;

// Runs a program with an argument list; a run past the time limit is killed and fails. True for exit code 0
// (or 3 with warningsAreOk: qpdf's "written with warnings").
bool runTool(const QString& program, const QStringList& arguments, int timeLimitSeconds, bool warningsAreOk = false,
             const TToolWatch& watch = {});

// Runs the program once for each argument list, at most parallel runs at once, each with the time limit of its
// own. watch is told which run wrote what, and at last that it ended; false from it, a run past its limit or one
// that fails ends all runs still going, killed. True when every run succeeded.
using TRunsWatch = std::function<bool(int run, const QByteArray& errorOutput, bool ended)>;
bool runTools(const QString& program, const QList<QStringList>& argumentLists, int timeLimitSeconds, int parallel,
              bool warningsAreOk = false, const TRunsWatch& watch = {});

// What a short run of a program writes to its standard output; false when it did not end with exit code 0.
bool readToolOutput(const QString& program, const QStringList& arguments, int timeLimitSeconds, QByteArray& output);

// A PDF that the converter finished: the header at the start and the end-of-file mark at the end.
bool isCompletePdf(const QString& path);

// A machine-level settings file users cannot write: "/etc/xdg/Morvek/<name>", else <name> in the program
// folder; never from the data file or the data folder.
QString machineSettingsFile(const QString& name);
// Tests and packagers' runs: the folder such files are read from instead; '' restores the default.
void setMachineSettingsFolder(const QString& folder);

} // namespace ToolRunUnit
