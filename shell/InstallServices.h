#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What start-up needs of the setup maker, the installer and the uninstaller.
namespace shell {

class InstallServices
{
public:
    virtual ~InstallServices() = default;
    // Builds a setup program from the program's own files; false when none was made.
    virtual bool makeSetup();
    // Uninstalls with the product's defaults (the user has agreed already).
    virtual void uninstall();
    // Installs from an install order. errorText receives the reason of a failure, startedProgram whether the
    // installer itself started the installed program (which then reports the success).
    virtual bool installFromOrder(const QString& order, QString& errorText, bool& startedProgram);
    // A file carried in the program's own sections (group "MiscSysFiles"), by its name from "System\" on;
    // empty when the program carries no such file.
    // Runs the install window with the product's defaults, proposing that folder; true when it installed.
    virtual bool runInstallWindow(const QString& proposedFolder)
    {
        Q_UNUSED(proposedFolder);
        return false;
    }
    // Whether the program file carries the group "MiscSysFiles" of program files.
    virtual bool carriesProgramFiles() { return false; }
    // Unpacks the carried program files and makes their folder the program's base folder; false on failure.
    virtual bool unpackProgramFiles() { return false; }
    virtual QByteArray readEmbeddedFile(const QString& name)
    {
        Q_UNUSED(name);
        return {};
    }
};

InstallServices& installServices();
// Installs the installer (not owned); nullptr restores the placeholder that reports it unavailable.
void setInstallServices(InstallServices* services);

} // namespace shell
