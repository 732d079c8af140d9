#pragma once

#include "foundation/SelfLoadSectionsUnit.h"
#include "shell/InstallSetUnit.h"
#include "shell/InstallUnit.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QString>

namespace morvek::test {

// A private home with the user's data folder below it and a staged program folder to make setups from; a setup's
// sections are looked for from the start of its file.
class StagedInstallHome
{
public:
    StagedInstallHome() : m_oldOffset(SectionSearchOffset), m_oldDataHome(qgetenv("XDG_DATA_HOME"))
    {
        SectionSearchOffset = 0;
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
        const QString p = program();
        // A build names its program file as it likes; an installation always holds it as "morvek".
        writeFile(p + QStringLiteral("morvek-build"), QByteArray(4000, 'P'));
        writeFile(p + QStringLiteral("ReadMe.txt"), "read me");
        writeFile(p + QStringLiteral("System/Fields.csv"), "fields");
        writeFile(p + QStringLiteral("System/morvek.png"), "png");
        writeFile(p + QStringLiteral("System/Empty.txt"), QByteArray());
        writeFile(p + QStringLiteral("System/Languages/Morvek.lng"), "lng");
        writeFile(p + QStringLiteral("System/Languages/de/Help/index.html"), "de");
        writeFile(p + QStringLiteral("System/Languages/en/Help/index.html"), "en");
    }
    ~StagedInstallHome()
    {
        SectionSearchOffset = m_oldOffset;
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    }
    StagedInstallHome(const StagedInstallHome&) = delete;
    StagedInstallHome& operator=(const StagedInstallHome&) = delete;

    QString path() const { return m_home.path(); }
    // The staged program folder, with a trailing delimiter.
    QString program() const { return m_home.path() + QStringLiteral("/staged/"); }

private:
    ScopedHome m_home;
    int64_t m_oldOffset;
    QByteArray m_oldDataHome;
};

// Installs draw on these sections (a setup's) instead of the running program's own.
inline void installFromSections(TFileSections* sections)
{
    InstallUnit::installFilesHook() = [sections](TInstall& install, bool withProgramFiles, bool write) {
        return InstallSetUnit::installFiles(install, withProgramFiles, write, sections);
    };
}

} // namespace morvek::test
