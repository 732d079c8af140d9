#pragma once

#include "foundation/ErrorUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The product's fixed values for an install and the outcome of one run.
struct TInstallOptions
{
    QString DisplayName;
    QString DisplayVersion;
    QString KeyBase;
    QString ExeName;
    QString Publisher;
    QString URLInfoAbout;
    int32_t EstimatedSize = 0;
    bool Installed = false;
    bool Started = false;
    QString ErrorText;
};

// What the user chose for an install; the first seven bytes travel in the serialised order.
struct TInstallOrderRec
{
    uint16_t SizeOfRec = 7;
    bool DesktopIcon = false;
    bool StartMenu = false;
    bool AllUsers = false;
    bool UninstallEntry = false;
    bool StartProgram = false;
    QByteArray DestPath8; // UTF-8, with a trailing delimiter
};

// One install into a folder the user chose: the folders and files it made are logged in the folder's
// "System/install.log", so the uninstaller removes exactly those. Only that folder and the user's own desktop
// and menu folders are written; nothing is installed system-wide and nothing needs elevation.
class TInstall
{
public:
    TInstall(TInstallOptions& options, TInstallOrderRec& order) : m_options(options), m_order(order) {}

    // The checks before anything is written: 9 ready.
    TStandardResult prepare(bool withHook);
    // Unpacks, writes the uninstall entry, the shortcuts and the log: 9 installed.
    TStandardResult execute(bool withHook);

    bool ensureFolder(const QString& folder);
    bool writeFile(const QString& fileName, const QByteArray& data);
    void logFile(const QString& fileName);
    QString destination() const;
    QString installedExePath() const;
    bool createDesktopShortcut();
    bool createStartMenuEntry();
    bool writeUninstallEntry();
    bool writeInstallLog();

    TInstallOptions& options() { return m_options; }
    TInstallOrderRec& order() { return m_order; }

    QStringList DirList;
    QStringList FileList;
    QStringList ExtraLines;

private:
    bool writeIcon(const QString& folder);

    TInstallOptions& m_options;
    TInstallOrderRec& m_order;
};

namespace InstallUnit {

// The install set: unpacks the carried files into the install (write) or only checks they can be read.
using TInstallFilesHook = std::function<bool(TInstall& install, bool withProgramFiles, bool write)>;
TInstallFilesHook& installFilesHook();

// Where an install writes besides its folder; each follows the user's XDG folders.
QString desktopFolder();
QString menuFolder();
QString iconFolder();
QString uninstallFolder();
// The file name of the installed program; desktop entries and the uninstall entry start it by this name.
inline constexpr char ProgramFileName[] = "morvek";
// The file name of the program's icon below "System/".
inline constexpr char IconFileName[] = "morvek.png";

QString installedMessage(bool withStart);
bool startInstalledProgram(const QString& programPath);

struct TUninstallResult
{
    TStandardResult result = rOk;
    QStringList dataFolders; // kept: they hold the user's data files
    QStringList otherFiles;  // folders kept: they still hold files the installation did not make
    QStringList failed;      // files and folders that could not be removed
    QStringList outside;     // named in the log but outside the installation, so left alone
};
// Removes what programFolder's install.log lists: 9 done, 37 no log (nothing touched). Folders it emptied go too,
// inside the installation and the menu and icon folders it made in the user's data folder, and so do the
// desktop, menu and autostart entries and the registry's "Exec" that start the removed program. userDataFolders
// are the folders where the program finds the user's data: those that hold data are named as kept.
TUninstallResult uninstall(const TInstallOptions& options, const QString& programFolder,
                           const QStringList& userDataFolders = {});
// The folders where desktop, menu and autostart entries of this user stand.
QStringList entryFolders();
// What an uninstall did and kept, and why, in words for the user.
QString uninstallReport(const TUninstallResult& result);
QString findUninstallKey(const QString& keyBase, const QString& folder);
int removeUninstallKeys(const QString& keyBase, const QString& folder);

// The order as a command string (tag "(" in group 1), its base64 text, and back.
QByteArray installOrderToCommandStr(TInstallOrderRec& order);
bool commandStrToInstallOrder(const QByteArray& text, TInstallOrderRec& order);
bool checkInstallOrderText(const QByteArray& base64, const TInstallOrderRec& order);
// Starts the program file again with administrator rights to install the order; true when the start was accepted.
bool runInstallOrderElevated(TInstallOrderRec& order);
// Decodes the value of "install.cs" and installs; false with the reason in options.ErrorText.
bool installFromCommandLine(const QString& value, TInstallOptions& options);

} // namespace InstallUnit
