#include "platform/DesktopServices.h"

#include "platform/PrivateFolder.h"
#include "platform/desktop/QtDesktopServices.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

// What the desktop would run is told by content, whatever the file is called and whatever its mode: on a Windows
// share mounted with file_mode=0755 or a FAT stick every file carries the run bit, and a document there opens, while
// a linked "report.pdf" that is a launcher, a script or an executable is never handed to the opener.
TEST(DesktopServices, ProgramsAreToldByContentNotByNameOrMode)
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
    const QFileDevice::Permissions ownOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions shareLike = ownOnly | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QTemporaryDir dir;
    for (const auto& c : cases) {
        for (const QFileDevice::Permissions mode : {ownOnly, shareLike}) {
            SCOPED_TRACE(std::string(c.file) + (mode == shareLike ? " 0755" : " 0600"));
            const QString copy = dir.filePath(QStringLiteral("report.pdf"));
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEK_TEST_DATA "/platform/") + QLatin1String(c.file), copy));
            ASSERT_TRUE(QFile::setPermissions(copy, mode));
            EXPECT_EQ(platform::isProgramFile(copy), c.program);
        }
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
        // An entry's first group comes before any other line but blanks and comments.
        {"notes.txt", QStringLiteral("text:Doors\n[Desktop Entry]\nExec=x\n"), TProgramKind::None, ""},
        // A start of a megabyte that is all comment cannot be told from an entry's without reading on.
        {"notes.txt",
         QStringLiteral("text:#") + QString(1024 * 1024 - 7, QLatin1Char('x')) +
             QStringLiteral("\n[Desktop Entry]\nExec=x\n"),
         TProgramKind::Launcher, ""},
        // A NUL first: one reader skips it, another ends the line there.
        {"report.pdf", QStringLiteral("text:") + QChar(0) + QStringLiteral("[Desktop Entry]\nExec=x\n"),
         TProgramKind::Launcher, ""},
        {"report.pdf", QStringLiteral("text:") + QChar(0) + QStringLiteral("x\n[Desktop Entry]\nExec=x\n"),
         TProgramKind::Launcher, ""},
        {"report.pdf", QStringLiteral("text:x") + QChar(0) + QStringLiteral("\n[Desktop Entry]\nExec=x\n"),
         TProgramKind::None, ""},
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
        {"page.hta", QStringLiteral("text:x"), TProgramKind::Script, "*.hta"},
        {"job.wsf", QStringLiteral("text:x"), TProgramKind::Script, "*.wsf"},
        {"job.vbe", QStringLiteral("text:x"), TProgramKind::Script, "*.vbe"},
        {"job.jse", QStringLiteral("text:x"), TProgramKind::Script, "*.jse"},
        {"tool.pif", QStringLiteral("text:x"), TProgramKind::Launcher, "*.pif"},
        {"shell.scf", QStringLiteral("text:x"), TProgramKind::Launcher, "*.scf"},
        {"console.msc", QStringLiteral("text:x"), TProgramKind::Launcher, "*.msc"},
        {"tool.appref-ms", QStringLiteral("text:x"), TProgramKind::Launcher, "*.appref-ms"},
        {"x.settingcontent-ms", QStringLiteral("text:x"), TProgramKind::Launcher, "*.settingcontent-ms"},
        {"Tool.Application", QStringLiteral("text:x"), TProgramKind::Installer, "*.application"},
        {"fix.msp", QStringLiteral("text:x"), TProgramKind::Installer, "*.msp"},
        {"driver.inf", QStringLiteral("text:x"), TProgramKind::Installer, "*.inf"},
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

// Judging reads a file's start, not the whole: a floor linked to a text of 2 GB (sparse here, after a first
// megabyte of real lines) is told at once on every showing.
TEST(DesktopServices, ALargeTextIsToldFromItsStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rooms.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray line = "Room 1.01, ground floor, east wing\n";
    for (qint64 written = 0; written < 2 * 1024 * 1024; written += line.size())
        ASSERT_EQ(file.write(line), line.size());
    ASSERT_TRUE(file.resize(qint64(2) << 30));
    file.close();
    QElapsedTimer timer;
    timer.start();
    for (int showing = 0; showing < 3; ++showing)
        EXPECT_FALSE(platform::isProgramFile(path));
    EXPECT_LT(timer.elapsed(), 1000);
}

// A linked document reaches the desktop as a private read-only copy of what was opened and judged; a link, a pipe
// or a folder under the name is refused without waiting on it, a program leaves no copy behind, and an unchanged
// file shown again is handed over as the copy made before.
TEST(DesktopServices, ADocumentIsHandedOverAsAPrivateCopyOfWhatWasJudged)
{
    using platform::THandOver;
    QTemporaryDir dir;
    const QString copies = dir.filePath(QStringLiteral("copies"));
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    const QByteArray pdf = "%PDF-1.4\n%%EOF\n";
    const auto put = [&](const char* name, const QByteArray& content) {
        QFile f(shared + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    ASSERT_TRUE(put("plan.pdf", pdf) && put("entry.pdf", "[Desktop Entry]\nExec=x\n") && put("tool.bat", "x"));
    ASSERT_TRUE(QFile::link(shared + QStringLiteral("/plan.pdf"), shared + QStringLiteral("/link.pdf")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(shared + QStringLiteral("/pipe.pdf")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/folder.pdf")));
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    const struct
    {
        const char* name;
        THandOver result;
    } cases[] = {
        {"plan.pdf", THandOver::Opened},       {"entry.pdf", THandOver::Program},
        {"tool.bat", THandOver::Program},      {"link.pdf", THandOver::NotPlainFile},
        {"pipe.pdf", THandOver::NotPlainFile}, {"folder.pdf", THandOver::NotPlainFile},
        {"missing.pdf", THandOver::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::TDocumentHandOver handed =
            platform::handOverDocument(shared + QLatin1Char('/') + QLatin1String(c.name), copies);
        EXPECT_EQ(handed.result, c.result);
        EXPECT_EQ(handed.copy.isEmpty(), c.result != THandOver::Opened);
    }
    platform::setDesktopServices(nullptr);
    ASSERT_EQ(desktop.requests().size(), 1);
    const QString copy = desktop.requests().first().mid(9);
    EXPECT_TRUE(copy.startsWith(copies + QLatin1Char('/')) && copy.endsWith(QStringLiteral("/plan.pdf")))
        << copy.toStdString();
    EXPECT_EQ(morvek::test::readFile(copy), pdf);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    EXPECT_TRUE(platform::isPrivateFolder(copies));
    EXPECT_TRUE(platform::isPrivateFolder(QFileInfo(copy).path()));
    // Nothing of the program stayed behind: only the document's copy is there.
    EXPECT_EQ(QDir(copies).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // Shown again unchanged: the same copy. Changed: a new copy of what it holds now.
    platform::setDesktopServices(&desktop);
    EXPECT_EQ(platform::handOverDocument(shared + QStringLiteral("/plan.pdf"), copies).copy, copy);
    ASSERT_TRUE(put("plan.pdf", pdf + "% second\n"));
    const QString changed = platform::handOverDocument(shared + QStringLiteral("/plan.pdf"), copies).copy;
    platform::setDesktopServices(nullptr);
    EXPECT_NE(changed, copy);
    EXPECT_EQ(morvek::test::readFile(changed), pdf + "% second\n");
}
