#include "platform/DesktopServices.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the desktop would run is told by content and run bit, whatever the file is called: a linked
// "report.pdf" that is a launcher, a script or an executable is never handed to the opener.
TEST(DesktopServices, ProgramsAreToldByContentAndRunBitNotByName)
{
    const struct
    {
        const char* file;
        bool program;
    } cases[] = {
        {"desktop-entry.pdf", true}, {"desktop-entry-commented.pdf", true},
        {"script.pdf", true},        {"elf.pdf", true},
        {"windows.pdf", true},       {"document.pdf", false},
        {"notes.txt", false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString copy = dir.filePath(QStringLiteral("report.pdf"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEK_TEST_DATA "/platform/") + QLatin1String(c.file), copy));
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(platform::isProgramFile(copy), c.program);
        // A run bit alone makes a program of any content.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(platform::isProgramFile(copy));
    }
    EXPECT_FALSE(platform::isProgramFile(dir.filePath(QStringLiteral("missing.pdf"))));
}
