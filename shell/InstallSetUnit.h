#pragma once

#include "shell/InstallServices.h"
#include "shell/InstallUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>

class TFileSections;

// The files that make up the product, packed into a setup file's sections and unpacked into an installation.
namespace InstallSetUnit {

void setDefaultInstallOptions(TInstallOptions& options);
// The install set's step of an install from sections (the program's own when none are given).
bool installFiles(TInstall& install, bool withProgramFiles, bool write, TFileSections* sections = nullptr);
// Writes every file of a packed list below folder; false at the first failure, for a broken list or for a name
// that would leave the folder.
bool unpackGroup(const QByteArray& packed, const QString& folder, TInstall& install);
// One file of a packed list by name (case-blind, "\" or "/"); true with empty data when it is not there.
bool unpackFileFromSection(const QByteArray& packed, const QString& fileName, QByteArray& data);
// A file of a group of the program's own sections, by its name from "System\" on (a full path is cut there).
QByteArray readEmbeddedFile(const QString& group, const QString& fileName);
bool writeFolderIdIni(TInstall& install, const QString& folder);
// Unpacks the system and language files into the instance's temporary folder and runs from there.
bool unpackProgramFilesToTemp();

// Builds the setup: the program file without sections, then its files as sections; written to targetFolder as
// "Morvek_v<version>". The messages are shown; true on success.
bool makeSetup(const QString& programFile, const QString& programFolder, const QString& targetFolder);
// The packed list of the files with names relative to baseFolder (with "\"), as pieces to be joined; failed
// names the unreadable file. last, when named, is a further (name, bytes) pair packed after the files: its bytes
// are the last piece as they are, not copied (the program file itself).
QList<QByteArray> packFileList(const QStringList& files, const QString& baseFolder, QString& failed,
                               const std::pair<QString, QByteArray>& last = {});

class TInstallServices : public shell::InstallServices
{
public:
    bool makeSetup() override;
    void uninstall() override;
    bool installFromOrder(const QString& order, QString& errorText, bool& startedProgram) override;
    bool runInstallWindow(const QString& proposedFolder) override;
    bool carriesProgramFiles() override;
    bool unpackProgramFiles() override;
    QByteArray readEmbeddedFile(const QString& name) override;
};

// Installs the installer into the shell for the rest of the run.
void installInstallServices();

} // namespace InstallSetUnit
