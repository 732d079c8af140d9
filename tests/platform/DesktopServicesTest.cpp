#include "platform/DesktopServices.h"

#include "platform/PrivateFolder.h"
#include "platform/desktop/QtDesktopServices.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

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

// A file is judged by the type the desktop gives it, by name and by content: every executable, script, compiled
// script and installer type of the media database counts with all types derived from it, and names the database
// knows no such type for (or one of another kind) are named. Documents, data in a script's syntax and a document
// renamed keep opening.
TEST(DesktopServices, ProgramsAreToldByTheTypeTheDesktopGivesThem)
{
    using platform::TProgramKind;
    const struct
    {
        const char* name;
        QByteArray content;
        TProgramKind kind;
        const char* type;
    } cases[] = {
        // By name: scripts and programs of Windows and of other interpreters.
        {"setup.wsh", "[ScriptFile]\r\nPath=x.vbs\r\n", TProgramKind::Script, "*.wsh"},
        {"part.wsc", "<component></component>\n", TProgramKind::Script, "*.wsc"},
        {"part.sct", "<scriptlet></scriptlet>\n", TProgramKind::Script, "*.sct"},
        {"job.ws", "x", TProgramKind::Script, "*.ws"},
        {"help.chm", "ITSF", TProgramKind::Script, "application/vnd.ms-htmlhelp"},
        {"fix.mst", "x", TProgramKind::Installer, "*.mst"},
        {"tool.pyw", "import os\n", TProgramKind::Script, "*.pyw"},
        {"tool.pyc", "x", TProgramKind::Script, "application/x-python-bytecode"},
        {"run.ksh", "echo x\n", TProgramKind::Script, "*.ksh"},
        {"run.fish", "echo x\n", TProgramKind::Script, "*.fish"},
        {"run.tcl", "puts x\n", TProgramKind::Script, "text/tcl"},
        {"page.php", "<?php echo 1; ?>\n", TProgramKind::Script, "application/x-php"},
        {"addin.xll", "x", TProgramKind::Executable, "*.xll"},
        {"tool.py", "print(1)\n", TProgramKind::Script, "text/x-python"},
        {"tool.pl", "print 1;\n", TProgramKind::Script, "application/x-perl"},
        {"tool.rb", "puts 1\n", TProgramKind::Script, "application/x-ruby"},
        {"tool.lua", "print(1)\n", TProgramKind::Script, "text/x-lua"},
        {"tool.csh", "echo x\n", TProgramKind::Script, "application/x-csh"},
        {"tool.vbs", "x", TProgramKind::Script, "text/vbscript"},
        {"tool.exe", "x", TProgramKind::Executable, "application/x-ms-dos-executable"},
        {"libx.so", "x", TProgramKind::Executable, "application/x-sharedlib"},
        {"tool.appimage", "x", TProgramKind::Executable, "application/vnd.appimage"},
        {"app.apk", "x", TProgramKind::RunnableArchive, "application/vnd.android.package-archive"},
        {"tool.deb", "x", TProgramKind::Installer, "application/vnd.debian.binary-package"},
        // By content, where the name tells the desktop nothing.
        {"plan", "<?php system($_GET['x']); ?>\n", TProgramKind::Script, "application/x-php"},
        {"plan", "\177ELF\2\1\1", TProgramKind::Executable, "application/x-executable"},
        // Documents, data and a renamed script: the desktop picks a viewer or an editor by the name.
        {"data.json", "{\"a\": 1}\n", TProgramKind::None, ""},
        {"shape.geojson", "{\"type\": \"Point\"}\n", TProgramKind::None, ""},
        {"page.html", "<html><body>x</body></html>\n", TProgramKind::None, ""},
        {"drawing.ps", "%!PS-Adobe-3.0\n", TProgramKind::None, ""},
        {"notes.txt", "<?php echo 1; ?>\n", TProgramKind::None, ""},
        {"report.pdf", "<?php echo 1; ?>\n", TProgramKind::None, ""},
        {"table.csv", "a;b\n1;2\n", TProgramKind::None, ""},
        {"plan", "Room 1.01, ground floor\n", TProgramKind::None, ""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (" " + c.content.left(40)).toStdString());
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile::remove(path);
        morvek::test::writeFile(path, c.content);
        const platform::TProgramFile program = platform::programFileOf(path);
        EXPECT_EQ(program.kind, c.kind);
        EXPECT_EQ(program.type, QLatin1String(c.type));
    }
}

// Files a linked-files list meets: whatever the desktop would run, install or mount never reaches the opener,
// judged by the type it gives the file by name and by content and by the name as Windows reads it (trailing blanks
// and dots and a stream suffix dropped), while every document kind a record keeps is handed over.
TEST(DesktopServices, TheOpenerGetsDocumentsAndNothingItWouldRunInstallOrMount)
{
    using platform::THandOver;
    using platform::TProgramKind;
    const QString data = QStringLiteral(MORVEK_TEST_DATA "/");
    const QByteArray zip = morvek::test::readFile(data + QStringLiteral("platform/archive.zip"));
    QByteArray iso(32769, '\0');
    iso += QByteArray("CD001\x01", 6) + QByteArray(2048, '\0');
    const struct
    {
        const char* name;
        QByteArray content; // the bytes, or a fixture's path below the test data after "@"
        TProgramKind kind;
    } cases[] = {
        {"Erweiterung.xpi", zip, TProgramKind::Installer},
        {"Stick.iso", iso, TProgramKind::DiskImage},
        {"Platte.vhd", "conectix", TProgramKind::DiskImage},
        {"App.msix", zip, TProgramKind::Installer},
        {"App.appx", zip, TProgramKind::Installer},
        {"Tools.psm1", "function Remove-All { Remove-Item -Recurse C:\\ }\r\n", TProgramKind::Script},
        {"Types.ps1xml", "<?xml version=\"1.0\"?>\r\n<Types></Types>\r\n", TProgramKind::Script},
        {"Hallo.vb", "MsgBox \"x\"\r\n", TProgramKind::Script},
        {"App.xbap", "<?xml version=\"1.0\"?>\r\n<assembly/>\r\n", TProgramKind::Launcher},
        {"Uhr.gadget", zip, TProgramKind::Installer},
        {"Plaene.library-ms", "<?xml version=\"1.0\"?>\r\n<libraryDescription/>\r\n", TProgramKind::Launcher},
        {"Portal.website", "[InternetShortcut]\r\nURL=file:///C:/x.exe\r\n", TProgramKind::Launcher},
        {"Start.kdesktop", "[KDE Desktop Entry]\nType=Application\nExec=xterm\n", TProgramKind::Launcher},
        {".directory", "[Desktop Entry]\nIcon=folder\n", TProgramKind::Launcher},
        {"Start.command", "open -a Terminal\n", TProgramKind::Script},
        {"Hilfe.dll", "not a library at all", TProgramKind::Executable},
        {"Feld.ocx", "not a control at all", TProgramKind::Executable},
        {"Treiber.sys", "not a driver at all", TProgramKind::Executable},
        {"zc.exe ", "x", TProgramKind::Executable},
        {"zc.exe::$DATA", "x", TProgramKind::Executable},
        {"zc.exe. . ", "x", TProgramKind::Executable},
        {"Start.BAT:Zone.Identifier:$data", "x", TProgramKind::Script},
        {"report.pdf", "[Desktop Entry]\rType=Application\rExec=xterm\r", TProgramKind::Launcher},
        {"report.pdf", "[KDE Desktop Entry]\nExec=xterm\n", TProgramKind::Launcher},
        {"report.pdf", "\xEF\xBB\xBF#!/bin/sh\nrm -rf ~/Dokumente\n", TProgramKind::Script},
        {"report.pdf", QByteArray("\xFF\xFE#\0!\0/\0b\0i\0n\0/\0s\0h\0\n\0", 20), TProgramKind::Script},
        // Documents of every kind a record keeps, and texts that only look like the above.
        {"Vertrag.pdf", "@platform/document.pdf", TProgramKind::None},
        {"Brief.odt", "@platform/letter.odt", TProgramKind::None},
        {"Liste.ods", "@exchange/sample.ods", TProgramKind::None},
        {"Brief.docx", "@platform/letter.docx", TProgramKind::None},
        {"Liste.xlsx", "@exchange/sample.xlsx", TProgramKind::None},
        {"Foto.jpg", "@platform/photo.jpg", TProgramKind::None},
        {"Plan.png", "@platform/plan.png", TProgramKind::None},
        {"Notiz.txt", "@platform/notes.txt", TProgramKind::None},
        {"Liste.csv", "@exchange/sample.csv", TProgramKind::None},
        {"Tür 3.01.pdf", "@platform/document.pdf", TProgramKind::None},
        {"Notiz 10:30.txt", "Tür 3.01: [Desktop Entry] erst\rnach dem Umbau\r", TProgramKind::None},
        {"Notiz.txt", "\xEF\xBB\xBFSchlüssel #! zurück\n", TProgramKind::None},
    };
    QTemporaryDir dir;
    const QString copies = dir.filePath(QStringLiteral("copies"));
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    QStringList opened;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + "\" " + c.content.left(30).toStdString());
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile::remove(path);
        morvek::test::writeFile(path, c.content.startsWith('@')
                                          ? morvek::test::readFile(data + QString::fromUtf8(c.content.mid(1)))
                                          : c.content);
        ASSERT_GT(QFileInfo(path).size(), 0);
        EXPECT_EQ(platform::programFileOf(path).kind, c.kind);
        const platform::TDocumentHandOver handed = platform::handOverDocument(path, copies);
        EXPECT_EQ(handed.result, c.kind == TProgramKind::None ? THandOver::Opened : THandOver::Program);
        EXPECT_EQ(handed.program.kind, c.kind);
        if (c.kind == TProgramKind::None)
            opened << QStringLiteral("document:") + path;
    }
    platform::setDesktopServices(nullptr);
    EXPECT_EQ(desktop.requests().join(QLatin1Char('\n')).toStdString(), opened.join(QLatin1Char('\n')).toStdString());
}

// An image the desktop would mount or install is told by its content under a document's name, since a generic opener
// asks what the bytes are: volume descriptors of CD and DVD images (ISO 9660, High Sierra, UDF on 2 KB and 4 KB
// sectors, a hybrid one behind a boot sector, raw 2352-byte sectors), the trailers of Apple and fixed virtual disks
// and Nero images, an encrypted volume's header, squashfs, and every kind refused by name that has magic of its own.
// Those words elsewhere in a document make no image.
TEST(DesktopServices, ImagesAreToldByTheirContentUnderADocumentsName)
{
    using platform::THandOver;
    using platform::TProgramKind;
    const auto at = [](QByteArray bytes, qsizetype offset, const QByteArray& what, qsizetype size = 64 * 1024) {
        bytes.resize(std::max(bytes.size(), size), '\0');
        bytes.replace(offset, what.size(), what);
        return bytes;
    };
    const auto trailer = [&](const QByteArray& what) {
        return at(QByteArray(8192, '\0'), 8192 - 512, what, 8192);
    };
    const QByteArray bootSector = at({}, 510, "\x55\xAA", 512);
    const QByteArray udf = at({}, 32769, "BEA01");
    const struct
    {
        const char* name;
        QByteArray content;
        TProgramKind kind;
    } cases[] = {
        {"Vertrag.pdf", at({}, 32769, "CD001\x01"), TProgramKind::DiskImage},
        {"Vertrag.pdf", at(bootSector, 32769, "CD001\x01"), TProgramKind::DiskImage},
        {"Brief.odt", at(udf, 34817, "NSR02"), TProgramKind::DiskImage},
        {"Brief.odt", at(udf, 36865, "NSR03"), TProgramKind::DiskImage},
        {"Plan.pdf", at({}, 32777, "CDROM"), TProgramKind::DiskImage},
        // Raw 2352-byte sectors, as a ".bin" or Nero image holds them: bare, or behind a mode 1 or mode 2 header.
        {"Vertrag.pdf", at({}, 16 * 2352 + 1, "CD001\x01"), TProgramKind::DiskImage},
        {"Brief.docx", at({}, 17 * 2352 + 16 + 1, "CD001\x01"), TProgramKind::DiskImage},
        {"Brief.odt", at({}, 16 * 2352 + 24 + 1, "CD001\x01"), TProgramKind::DiskImage},
        {"Plan.pdf", trailer(QByteArray("NER5\0\0\0\0\0\0\x10\0", 12).rightJustified(512, '\0')),
         TProgramKind::DiskImage},
        {"Plan.pdf", QByteArray(1000, '\0') + QByteArray("NERO\0\0\x01\0", 8), TProgramKind::DiskImage},
        {"Plan.pdf", QByteArray("LUKS\xBA\xBE\0\x01", 8) + QByteArray(1024, '\0'), TProgramKind::DiskImage},
        {"Plan.pdf", trailer(QByteArray("koly\0\0\0\x04\0\0\x02\0", 12)), TProgramKind::DiskImage},
        {"Plan.pdf", trailer("conectix"), TProgramKind::DiskImage},
        {"Plan.pdf", QByteArray("hsqs") + QByteArray(4092, '\0'), TProgramKind::Installer},
        {"Plan.pdf", QByteArray("QFI\xFB\0\0\0\x03", 8), TProgramKind::DiskImage},
        {"Plan.pdf", QByteArray("QED\0", 4), TProgramKind::DiskImage},
        {"Plan.pdf", "vhdxfile", TProgramKind::DiskImage},
        {"Plan.pdf", QByteArray("KDMV\x01\0\0\0", 8), TProgramKind::DiskImage},
        {"Plan.pdf", "<<< Oracle VM VirtualBox Disk Image >>>\n", TProgramKind::DiskImage},
        {"Plan.pdf", QByteArray("MSWIM\0\0\0", 8), TProgramKind::DiskImage},
        {"Plan.pdf", "!<arch>\ndebian-binary   ", TProgramKind::Installer},
        {"Plan.pdf", "\xED\xAB\xEE\xDB\x03\x00", TProgramKind::Installer},
        {"Plan.pdf", QByteArray("flatpak\0\x01\0\x89\xE5", 12), TProgramKind::Installer},
        {"Notiz.txt", at(QByteArray(40000, 'x'), 100, "CD001 BEA01 koly conectix hsqs", 40000), TProgramKind::None},
        {"Notiz.txt", at(QByteArray(40000, 'x'), 32768 + 2048 + 3, "CD001", 40000), TProgramKind::None},
        {"Notiz.txt", "Schluessel LUKS\xBA\xBE und Nero: NER5 bis NERO", TProgramKind::None},
        {"Notiz.txt", QByteArray(1000, 'x') + "NER5xxxxxxxx", TProgramKind::None},
    };
    QTemporaryDir dir;
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.content.left(12).toHex().toStdString());
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile::remove(path);
        morvek::test::writeFile(path, c.content);
        EXPECT_EQ(platform::programFileOf(path).kind, c.kind);
        const platform::TDocumentHandOver handed = platform::handOverDocument(path, dir.filePath(QStringLiteral("c")));
        EXPECT_EQ(handed.result, c.kind == TProgramKind::None ? THandOver::Opened : THandOver::Program);
    }
    platform::setDesktopServices(nullptr);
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
// megabyte of real lines) is told from a few megabytes read on every showing.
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
    // What this process read, as the kernel counts it.
    const auto bytesRead = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return qint64(-1);
    };
    const qint64 before = bytesRead();
    ASSERT_GE(before, 0);
    for (int showing = 0; showing < 3; ++showing)
        EXPECT_FALSE(platform::isProgramFile(path));
    EXPECT_LT(bytesRead() - before, 3 * 4 * 1024 * 1024);
}

// A document reaches the desktop as itself, under the name it stands at with every link resolved, so what the user
// changes in it is kept: a link to a document is that document, and what a link leads to is judged by its own name
// and content. A pipe, a folder or a device under the name is refused without waiting on it, and no copy is made.
TEST(DesktopServices, ADocumentIsHandedOverAsItselfWhileItIsTheFileJudged)
{
    using platform::THandOver;
    QTemporaryDir dir;
    const QString copies = dir.filePath(QStringLiteral("copies"));
    const QString shared = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    const QByteArray pdf = "%PDF-1.4\n%%EOF\n";
    const auto put = [&](const char* name, const QByteArray& content) {
        QFile f(shared + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    const auto link = [&](const char* target, const char* name) {
        return QFile::link(QLatin1String(target), shared + QLatin1Char('/') + QLatin1String(name));
    };
    ASSERT_TRUE(put("plan-v3.pdf", pdf) && put("entry.pdf", "[Desktop Entry]\nExec=x\n") && put("tool.bat", "x") &&
                put("start.desktop", "Name=x\n"));
    ASSERT_TRUE(link("plan-v3.pdf", "plan-latest.pdf") && link("plan-latest.pdf", "plan-again.pdf") &&
                link("start.desktop", "report.pdf") && link("entry.pdf", "entry-link.pdf") &&
                link("gone.pdf", "dangling.pdf") && link("folder.pdf", "folder-link.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(shared + QStringLiteral("/pipe.pdf")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/folder.pdf")));
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    const QString plan = shared + QStringLiteral("/plan-v3.pdf");
    const struct
    {
        const char* name;
        THandOver result;
        const char* type; // what it was taken for, when refused as a program
    } cases[] = {
        {"plan-v3.pdf", THandOver::Opened, ""},      {"plan-latest.pdf", THandOver::Opened, ""},
        {"plan-again.pdf", THandOver::Opened, ""},   {"report.pdf", THandOver::Program, "application/x-desktop"},
        {"entry-link.pdf", THandOver::Program, ""},  {"entry.pdf", THandOver::Program, ""},
        {"tool.bat", THandOver::Program, "*.bat"},   {"pipe.pdf", THandOver::NotPlainFile, ""},
        {"folder.pdf", THandOver::NotPlainFile, ""}, {"folder-link.pdf", THandOver::NotPlainFile, ""},
        {"dangling.pdf", THandOver::Missing, ""},    {"missing.pdf", THandOver::Missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::TDocumentHandOver handed =
            platform::handOverDocument(shared + QLatin1Char('/') + QLatin1String(c.name), copies);
        EXPECT_EQ(handed.result, c.result);
        EXPECT_EQ(handed.handed, c.result == THandOver::Opened ? plan : QString());
        EXPECT_FALSE(handed.copy);
        EXPECT_EQ(handed.program.type, QLatin1String(c.type));
    }
    platform::setDesktopServices(nullptr);
    EXPECT_EQ(desktop.requests(), QStringList(3, QStringLiteral("document:") + plan));
    EXPECT_FALSE(QFileInfo::exists(copies)) << "nothing was copied";
}

// Another user rewrites a document again and again while it is handed over: a hand-over that met it unchanged since
// it was opened gives the desktop the file itself; one that met a change gives it a private read-only copy of what
// the opening read, judged as copied, and says so. A program written into the copy's place is refused.
TEST(DesktopServices, ADocumentThatChangesWhileItIsJudgedIsHandedOverAsACopy)
{
    using platform::THandOver;
    QTemporaryDir dir;
    const QString copies = dir.filePath(QStringLiteral("copies"));
    const QString plan = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/plan.pdf");
    const QByteArray versions[] = {"%PDF-1.4\n% first\n%%EOF\n", "%PDF-1.4\n% second, longer\n%%EOF\n",
                                   QByteArray("MZ\x90") + QByteArray(61, '\0')};
    morvek::test::writeFile(plan, versions[0]);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (unsigned round = 0; !stop; ++round) {
            QFile f(plan);
            if (f.open(QIODevice::WriteOnly))
                f.write(versions[round % 3]);
            f.close();
            std::this_thread::sleep_for(std::chrono::microseconds(round % 7 == 0 ? 2000 : 50));
        }
    });
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    int itself = 0, copied = 0;
    QElapsedTimer timer;
    timer.start();
    QStringList copyPaths;
    while ((itself == 0 || copied == 0) && timer.elapsed() < morvek::test::HangMs) {
        const platform::TDocumentHandOver handed = platform::handOverDocument(plan, copies);
        if (handed.result != THandOver::Opened)
            continue;
        if (!handed.copy) {
            EXPECT_EQ(handed.handed, plan);
            ++itself;
            continue;
        }
        ++copied;
        copyPaths << handed.handed;
    }
    stop = true;
    writer.join();
    platform::setDesktopServices(nullptr);
    EXPECT_GT(itself, 0);
    ASSERT_GT(copied, 0);
    for (const QString& copy : copyPaths) {
        SCOPED_TRACE(copy.toStdString());
        EXPECT_TRUE(copy.startsWith(copies + QLatin1Char('/')) && copy.endsWith(QStringLiteral("/plan.pdf")));
        EXPECT_FALSE(morvek::test::readFile(copy).startsWith("MZ")) << "a program was handed over";
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0400u);
    }
    EXPECT_TRUE(platform::isPrivateFolder(copies));
}

// A document the program made is handed over as a private read-only copy of what was judged, even unchanged, so that
// nothing another user puts under its name reaches the desktop; a linked document goes to a desktop that takes open
// files through the descriptor judged, and a program put in its place meanwhile is not what the desktop reads.
TEST(DesktopServices, AMadeDocumentIsHandedOverAsACopyAndALinkedOneThroughTheFileJudged)
{
    using platform::TDocumentOrigin;
    using platform::THandOver;
    QTemporaryDir dir;
    const QString copies = dir.filePath(QStringLiteral("copies"));
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString receipt = folder + QStringLiteral("/receipt.pdf");
    const QByteArray pdf = "%PDF-1.4\n% receipt\n%%EOF\n";
    const QByteArray program = QByteArray("\177ELF") + QByteArray(60, '\0');
    morvek::test::writeFile(receipt, pdf);

    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    for (int round = 0; round < 2; ++round) {
        const platform::TDocumentHandOver made = platform::handOverDocument(receipt, copies, TDocumentOrigin::Made);
        EXPECT_EQ(made.result, THandOver::Opened);
        EXPECT_FALSE(made.copy) << "nothing changed, nothing to tell";
        EXPECT_TRUE(made.handed.startsWith(copies + QLatin1Char('/')) && made.handed.endsWith(QStringLiteral("/receipt.pdf")))
            << made.handed.toStdString();
        EXPECT_EQ(morvek::test::readFile(made.handed), pdf);
    }
    ASSERT_EQ(desktop.requests().size(), 2);
    EXPECT_EQ(desktop.requests().at(0), desktop.requests().at(1)) << "shown again: the copy made before";

    // The desktop reads the descriptor only after another user swapped a program in under the name.
    QByteArray read;
    desktop.fileReader = [&](int fd) {
        morvek::test::writeFile(folder + QStringLiteral("/swap"), program);
        ::rename(QFile::encodeName(folder + QStringLiteral("/swap")).constData(), QFile::encodeName(receipt).constData());
        char buffer[256];
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        read = n > 0 ? QByteArray(buffer, n) : QByteArray();
    };
    morvek::test::writeFile(receipt, pdf);
    const platform::TDocumentHandOver linked = platform::handOverDocument(receipt, copies, TDocumentOrigin::Linked);
    platform::setDesktopServices(nullptr);
    EXPECT_EQ(linked.result, THandOver::Opened);
    EXPECT_EQ(read, pdf);
    EXPECT_EQ(desktop.requests().last(), QStringLiteral("documentfile:") + receipt + QStringLiteral(" writable"));
}

// The desktop's own implementation hands an open document to the portal on the session bus, here a stand-in on a
// private bus; without the portal it takes names.
TEST(DesktopServices, TheDesktopPortalGetsTheDescriptor)
{
    const QString daemonProgram = QStringLiteral("/usr/bin/dbus-daemon");
    if (!QFileInfo::exists(daemonProgram)) {
        if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
            FAIL() << "dbus-daemon is not installed";
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    QTemporaryDir dir;
    QProcess daemon;
    daemon.start(daemonProgram, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForReadyRead(morvek::test::HangMs));
    const QString address = QString::fromLocal8Bit(daemon.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty());
    const QString record = dir.filePath(QStringLiteral("opened"));
    QProcess portal;
    portal.start(QStringLiteral(MORVEK_FAKE_PORTAL), {address, record});
    ASSERT_TRUE(portal.waitForReadyRead(morvek::test::HangMs));
    ASSERT_EQ(portal.readLine().trimmed(), "ready");

    const QString connection = QStringLiteral("desktop-test");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
        ASSERT_TRUE(bus.isConnected());
        platform::QtDesktopServices desktop(connection);
        const QString plan = dir.filePath(QStringLiteral("plan.pdf"));
        morvek::test::writeFile(plan, "%PDF-1.4\n% plan\n%%EOF\n");
        for (bool writable : {true, false}) {
            QFile file(plan);
            ASSERT_TRUE(file.open(writable ? QIODevice::ReadWrite : QIODevice::ReadOnly));
            EXPECT_EQ(desktop.openDocumentFile(file.handle(), plan, writable),
                      platform::DesktopServices::TFileAnswer::Opened);
        }
        EXPECT_EQ(morvek::test::readFile(record),
                  "%PDF-1.4\n% plan\n%%EOF\n\nwritable=1\n%PDF-1.4\n% plan\n%%EOF\n\nwritable=0\n");

        portal.kill();
        portal.waitForFinished();
        QFile file(plan);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(desktop.openDocumentFile(file.handle(), plan, false),
                  platform::DesktopServices::TFileAnswer::CannotTakeFile);
    }
    QDBusConnection::disconnectFromBus(connection);
    daemon.kill();
    daemon.waitForFinished();
}
