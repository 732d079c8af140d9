#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The program's start: switches, service runs, the single-instance hand-over, the main window and the end.
namespace MorvekMain {

struct TStartServices
{
    // Runs the event loop once the main window is up and answers its exit code; the default runs the
    // application's loop. Tests end at once instead.
    std::function<int()> runEventLoop;
    // The name of the single-instance channel.
    QString commWindowName = QStringLiteral("MorvekCommForm");
};

// The whole start with the arguments (without the program's own path); the exit code. Service runs end
// before the main window is made and never enter the event loop.
int runMain(const QStringList& args, TStartServices& services);

// True when a language file was loaded: the program's own section, else "System/Languages/Morvek.lng" below
// the program folder, else below the base folder.
bool LoadLanguageFile();
// False when no language file could be loaded; the message for missing program files was shown and the
// run must end with exit code 0.
bool EnsureLanguageLoaded();

// The settings read at start (command line first, else the program's ini file).
struct TProgramSettings
{
    // The one switch that says whether the logged-in user works with a signature pad (false: on). The settings
    // page sets it, each login sets it from the user's own setting; the transfer page and the print window read it.
    bool sigPadOff = false;
    // The program's setting "SigPad" = "0": no pad for anybody during this run, whatever a user's setting says.
    bool sigPadOffForRun = false;
    bool hideInstallMenu = false;
    QString importPath;
};
TProgramSettings& programSettings();
void readProgramSettings();
// Sets the signature-pad switch for a user who logged in, from that user's own setting "SigPad" ("0": off).
void applyUserSigPadSetting(const QByteArray& userValue);

// The service runs: each true when its switch asked for it.
void uninstallStep();
bool installOrderStep();
void deadlineCheck();

} // namespace MorvekMain
