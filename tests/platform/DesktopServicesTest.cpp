#include "platform/DesktopServices.h"

#include "platform/desktop/QtDesktopServices.h"

#include <QCryptographicHash>
#include <QDir>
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

// What the file is decides, from its content or from the type its name gives it, since the desktop picks the
// program by that: launchers in any group or encoding, archives and installers that run, scripts without "#!"
// or run bit. Documents that share a container with them (a spreadsheet, a plain archive) stay documents.
TEST(DesktopServices, ProgramsAreToldByWhatTheFileIs)
{
    using platform::TProgramKind;
    const struct
    {
        const char* name;
        QString content; // a fixture, or the text itself after "text:"
        TProgramKind kind;
        const char* type;
    } cases[] = {
        {"report.pdf", QStringLiteral("desktop-action.pdf"), TProgramKind::Launcher, ""},
        {"report.pdf", QStringLiteral("desktop-utf16.pdf"), TProgramKind::Launcher, ""},
        {"report.pdf", QStringLiteral("desktop-utf16be.pdf"), TProgramKind::Launcher, ""},
        {"report.pdf", QStringLiteral("java.pdf"), TProgramKind::RunnableArchive, ""},
        {"report.pdf", QStringLiteral("installer.pdf"), TProgramKind::Installer, ""},
        {"setup.sh", QStringLiteral("text:rm -rf ~/x\n"), TProgramKind::Script, "application/x-shellscript"},
        {"tool.jar", QStringLiteral("archive.zip"), TProgramKind::RunnableArchive, "application/x-java-archive"},
        {"setup.msi", QStringLiteral("text:x"), TProgramKind::Installer, "application/x-msi"},
        {"start.desktop", QStringLiteral("text:Name=x\n"), TProgramKind::Launcher, "application/x-desktop"},
        {"archive.zip", QStringLiteral("archive.zip"), TProgramKind::None, ""},
        {"table.xls", QStringLiteral(MORVEK_TEST_DATA "/exchange/sample.xls"), TProgramKind::None, ""},
        {"notes.txt", QStringLiteral("text:See the [Desktop Entry] group.\n"), TProgramKind::None, ""},
        // A desktop reads a whole entry: a group behind a megabyte of comment, its line cut by the first read.
        {"notes.txt",
         QStringLiteral("text:#") + QString(1024 * 1024 - 7, QLatin1Char('x')) +
             QStringLiteral("\n[Desktop Entry]\nExec=x\n"),
         TProgramKind::Launcher, ""},
        // Windows programs, scripts and shortcuts, which a desktop with a Windows emulator runs: by name, where the
        // media database here knows no type for them, and by content where it tells.
        {"start.bat", QStringLiteral("text:@echo off\r\n"), TProgramKind::Script, "*.bat"},
        {"start.cmd", QStringLiteral("text:@echo off\r\n"), TProgramKind::Script, "*.cmd"},
        {"keys.reg", QStringLiteral("text:x"), TProgramKind::Script, "*.reg"},
        {"tool.com", QStringLiteral("text:x"), TProgramKind::Executable, "*.com"},
        {"saver.scr", QStringLiteral("text:x"), TProgramKind::Executable, "*.scr"},
        {"panel.cpl", QStringLiteral("text:x"), TProgramKind::Executable, "*.cpl"},
        {"start.lnk", QStringLiteral("text:x"), TProgramKind::Launcher, "*.lnk"},
        {"setup.run", QStringLiteral("text:x"), TProgramKind::Installer, "*.run"},
        {"tool.pyz", QStringLiteral("text:x"), TProgramKind::RunnableArchive, "*.pyz"},
        {"report.pdf", QStringLiteral("hex:4C0000000114020000000000C000000000000046") + QString(112, QLatin1Char('0')),
         TProgramKind::Launcher, ""},
        {"report.pdf", QStringLiteral("text:Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n"),
         TProgramKind::Script, ""},
        {"report.pdf", QStringLiteral("text:REGEDIT4\n"), TProgramKind::Script, ""},
        {"report.pdf", QStringLiteral("zipapp.pdf"), TProgramKind::RunnableArchive, ""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (" " + c.content.left(80)).toStdString());
        const QString copy = dir.filePath(QLatin1String(c.name));
        QFile::remove(copy);
        if (c.content.startsWith(QLatin1String("text:")) || c.content.startsWith(QLatin1String("hex:"))) {
            QFile f(copy);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content.startsWith(QLatin1String("hex:")) ? QByteArray::fromHex(c.content.mid(4).toLatin1())
                                                                 : c.content.mid(5).toUtf8());
        } else {
            const QString source = c.content.startsWith(QLatin1Char('/'))
                                       ? c.content
                                       : QStringLiteral(MORVEK_TEST_DATA "/platform/") + c.content;
            ASSERT_TRUE(QFile::copy(source, copy));
        }
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const platform::TProgramFile program = platform::programFileOf(copy);
        EXPECT_EQ(program.kind, c.kind);
        EXPECT_EQ(program.type, QLatin1String(c.type));
    }
}

// A launcher is marked trusted through the desktop's metadata tool: both marks, each checked.
TEST(DesktopServices, ALauncherIsMarkedTrustedThroughGio)
{
    QTemporaryDir dir;
    const QString launcher = dir.filePath(QStringLiteral("Morvek.desktop"));
    QFile file(launcher);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("[Desktop Entry]\n") > 0);
    file.close();
    const QByteArray sha = QCryptographicHash::hash("[Desktop Entry]\n", QCryptographicHash::Sha256).toHex();
    const QString calls = dir.filePath(QStringLiteral("calls"));
    const QByteArray oldPath = qgetenv("PATH");
    const struct
    {
        const char* exitCode; // nullptr: no gio at all
        bool marked;
    } cases[] = {{"0", true}, {"1", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode ? c.exitCode : "none");
        QFile::remove(calls);
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir(bin).removeRecursively();
        QDir().mkpath(bin);
        if (c.exitCode) {
            QFile gio(bin + QStringLiteral("/gio"));
            ASSERT_TRUE(gio.open(QIODevice::WriteOnly));
            gio.write("#!/bin/sh\necho \"$*\" >> '" + calls.toUtf8() + "'\nexit " + c.exitCode + "\n");
            gio.close();
            gio.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", bin.toUtf8());
        platform::QtDesktopServices desktop;
        EXPECT_EQ(desktop.trustLauncher(launcher), c.marked);
        qputenv("PATH", oldPath);
        QFile log(calls);
        if (!c.exitCode) {
            EXPECT_FALSE(log.exists());
            continue;
        }
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(log.readAll(), "set " + launcher.toUtf8() + " metadata::trusted true\nset -t string " +
                                     launcher.toUtf8() + " metadata::xfce-exe-checksum " + sha + "\n");
    }
}
