#include "foundation/CommandStrUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "shell/InstallSetUnit.h"
#include "shell/InstallUnit.h"
#include "tests/shell/InstallFixture.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace morvek::test {
namespace {

TEST(InstallOrderTest, RoundTripsAndRefusesWhatDoesNotDecode)
{
    TInstallOrderRec order;
    order.DesktopIcon = true;
    order.AllUsers = true;
    order.StartProgram = true;
    order.DestPath8 = QStringLiteral("/opt/Tools/Morvek Ä/").toUtf8();
    const QByteArray text = InstallUnit::installOrderToCommandStr(order);
    TInstallOrderRec back;
    ASSERT_TRUE(InstallUnit::commandStrToInstallOrder(text, back));
    EXPECT_TRUE(back.DesktopIcon && back.AllUsers && back.StartProgram);
    EXPECT_FALSE(back.StartMenu || back.UninstallEntry);
    EXPECT_EQ(back.DestPath8, order.DestPath8);
    EXPECT_TRUE(InstallUnit::checkInstallOrderText(text.toBase64(), order));

    // A longer fixed part of a later version: seven bytes are taken, the rest skipped.
    TCommandStr nine;
    nine.reset(1);
    nine.addCommand(1, '(', 0, QByteArray("\x09\x00\x01\x01\x00\x00\x01\x07\x07\t/opt/x/\t", 18));
    ASSERT_TRUE(InstallUnit::commandStrToInstallOrder(nine.text(), back));
    EXPECT_EQ(back.DestPath8, QByteArray("/opt/x/"));
    EXPECT_TRUE(back.DesktopIcon && back.StartMenu && back.StartProgram);

    const struct
    {
        QString value;
        const char* error;
    } cases[] = {
        {QString(), "Parameter missing"},
        {QStringLiteral("   "), "Parameter missing"},
        {QStringLiteral("%%%"), "Decode error #1"},
        {QString::fromLatin1(QByteArray("not an order").toBase64()), "Decode error #2"},
    };
    for (const auto& c : cases) {
        TInstallOptions options;
        EXPECT_FALSE(InstallUnit::installFromCommandLine(c.value, options));
        EXPECT_EQ(options.ErrorText, QLatin1String(c.error)) << c.value.toStdString();
    }
    TInstallOrderRec noPath;
    TInstallOptions options;
    QByteArray withoutPath = InstallUnit::installOrderToCommandStr(noPath).toBase64();
    EXPECT_FALSE(InstallUnit::installFromCommandLine(QString::fromLatin1(withoutPath), options));
    EXPECT_EQ(options.ErrorText, QStringLiteral("Decode error #2"));
}

// A staged program folder, the setup made from it, and installs into prefixes below a private home.
class InstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_program = m_home.program();
        m_desktop = InstallUnit::desktopFolder();
        InstallSetUnit::setDefaultInstallOptions(m_options);
    }
    void TearDown() override { InstallUnit::installFilesHook() = nullptr; }
    QString setupPath() const { return m_desktop + QStringLiteral("Morvek_v2024-04"); }
    bool makeSetup()
    {
        return InstallSetUnit::makeSetup(m_program + QStringLiteral("morvek-build"), m_program, m_desktop);
    }
    // Installs from the setup's sections; the install's result code.
    TStandardResult install(const QString& dest, bool uninstallEntry, TInstallOptions& options)
    {
        m_sections = std::make_unique<TFileSections>(setupPath());
        installFromSections(m_sections.get());
        TInstallOrderRec order;
        order.DesktopIcon = true;
        order.StartMenu = true;
        order.UninstallEntry = uninstallEntry;
        order.DestPath8 = dest.toUtf8();
        TInstall run(options, order);
        const TStandardResult prepared = run.prepare(true);
        return prepared == rOk ? run.execute(true) : prepared;
    }
    QStringList filesBelow(const QString& folder) const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    ScopedUi m_ui;
    StagedInstallHome m_home;
    QString m_program;
    QString m_desktop;
    TInstallOptions m_options;
    std::unique_ptr<TFileSections> m_sections;
};

TEST_F(InstallTest, SetupCarriesTheProgramFilesAsSections)
{
    ASSERT_TRUE(m_desktop.startsWith(m_home.path()));
    ASSERT_TRUE(makeSetup());
    EXPECT_TRUE(m_ui.dialogs.lastText().startsWith(QStringLiteral("Setup erzeugt!\r")));
    EXPECT_TRUE(QFileInfo(setupPath()).isExecutable());
    TFileSections sections(setupPath());
    ASSERT_TRUE(sections.isLoaded());
    QByteArray packed;
    ASSERT_TRUE(sections.readSection("PgmFiles", true, packed));
    QByteArray data;
    ASSERT_TRUE(InstallSetUnit::unpackFileFromSection(packed, QStringLiteral("morvek"), data));
    EXPECT_EQ(data, QByteArray(4000, 'P'));
    ASSERT_TRUE(sections.readSection("MiscSysFiles", true, packed));
    // A full path, the short name and the name in lower case find the same file.
    for (const char* name : {"System\\Fields.csv", "system\\fields.csv", "System/Fields.csv"}) {
        ASSERT_TRUE(InstallSetUnit::unpackFileFromSection(packed, QLatin1String(name), data));
        EXPECT_EQ(data, QByteArray("fields")) << name;
    }
    ASSERT_TRUE(InstallSetUnit::unpackFileFromSection(packed, QStringLiteral("System\\Empty.txt"), data));
    EXPECT_TRUE(data.isEmpty()) << "zero-byte files are not packed";
    ASSERT_TRUE(sections.readSection("LngFiles:DE", true, packed));
    ASSERT_TRUE(
        InstallSetUnit::unpackFileFromSection(packed, QStringLiteral("System\\Languages\\de\\Help\\index.html"), data));
    EXPECT_EQ(data, QByteArray("de"));

    // The section bytes read back by zlib-flate too.
    const qsizetype at = sections.SectionsArea.indexOf(SelfLoadSectionsUnit::sectionHeader("MiscSysFiles"));
    ASSERT_GE(at, 0);
    const qsizetype start = at + SelfLoadSectionsUnit::sectionHeader("MiscSysFiles").size();
    const QByteArray lengthBytes = sections.SectionsArea.mid(start, 4);
    const int32_t length = int32_t(uint8_t(lengthBytes[0]) | uint8_t(lengthBytes[1]) << 8 |
                                   uint8_t(lengthBytes[2]) << 16 | uint8_t(lengthBytes[3]) << 24);
    QProcess flate;
    flate.start(QStringLiteral("zlib-flate"), {QStringLiteral("-uncompress")});
    if (flate.waitForStarted()) {
        flate.write(sections.SectionsArea.mid(start + 4, length));
        flate.closeWriteChannel();
        flate.waitForFinished();
        TCommandStr check;
        check.loadText(flate.readAllStandardOutput());
        TCommandRec rec;
        EXPECT_EQ(check.readNext(rec), TCommandStr::ReadRecord);
    }

    // A setup file does not make setups of itself.
    EXPECT_FALSE(InstallSetUnit::makeSetup(setupPath(), m_program, m_home.path() + QStringLiteral("/other")));
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + QStringLiteral("/other")));
}

// A folder link planted inside the destination is not followed: nothing is written where it points, and the
// install fails instead.
TEST_F(InstallTest, AFolderLinkInsideTheDestinationIsNotFollowed)
{
    ASSERT_TRUE(makeSetup());
    const QString dest = m_home.path() + QStringLiteral("/opt/Morvek/");
    const QString outside = m_home.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(dest));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../outside"), dest + QStringLiteral("System")));
    ASSERT_TRUE(QFileInfo(dest + QStringLiteral("System")).isDir());
    EXPECT_NE(install(dest, false, m_options), rOk);
    EXPECT_FALSE(m_options.Installed);
    EXPECT_TRUE(QDir(outside).isEmpty()) << filesBelow(outside).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("System")).isSymLink());
}

TEST_F(InstallTest, ACancelledSetupWritesNoFileAndSaysNothing)
{
    // At the start, after the program file's copy, after its packing, after its group, after the last group.
    for (int ask : {1, 2, 3, 4, 7}) {
        CancelAtPanel panel(ask);
        platform::setWaitPanel(&panel);
        const bool made = makeSetup();
        platform::setWaitPanel(nullptr);
        EXPECT_FALSE(made) << ask;
        EXPECT_TRUE(panel.offeredCancel);
        EXPECT_EQ(panel.asked, ask);
        EXPECT_GE(panel.hidden, 1) << "the panel goes with the cancelled run";
        EXPECT_FALSE(QFileInfo::exists(setupPath())) << ask;
        EXPECT_TRUE(filesBelow(m_desktop).isEmpty()) << filesBelow(m_desktop).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(m_ui.dialogs.lastText().isEmpty()) << m_ui.dialogs.lastText().toStdString();
    }
    CancelAtPanel never;
    platform::setWaitPanel(&never);
    EXPECT_TRUE(makeSetup());
    platform::setWaitPanel(nullptr);
    EXPECT_TRUE(QFileInfo::exists(setupPath()));
}

// A program file of several compression parts: the panel is asked between them, so the bar moves and Cancel is
// heard while the program file is packed, not only once it is done.
TEST_F(InstallTest, PackingALargeProgramFileMovesTheBarAndHearsCancelMeanwhile)
{
    CancelAtPanel small;
    platform::setWaitPanel(&small);
    ASSERT_TRUE(makeSetup());
    platform::setWaitPanel(nullptr);
    ASSERT_TRUE(QFile::remove(setupPath()));

    QByteArray program(3 * SelfLoadSectionsUnit::CompressPartSize + 500, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& byte : program)
        byte = static_cast<char>('a' + random.bounded(30));
    writeFile(m_program + QStringLiteral("morvek-build"), program);
    CancelAtPanel large;
    platform::setWaitPanel(&large);
    ASSERT_TRUE(makeSetup());
    platform::setWaitPanel(nullptr);
    ASSERT_TRUE(QFile::remove(setupPath()));
    EXPECT_GE(large.asked - small.asked, 3);
    EXPECT_GE(large.lastMaximum + 1, large.asked) << "the bar's length counts the parts";

    // The fourth ask falls inside the program file's compression.
    m_ui.dialogs.clear();
    CancelAtPanel inside(4);
    platform::setWaitPanel(&inside);
    EXPECT_FALSE(makeSetup());
    platform::setWaitPanel(nullptr);
    EXPECT_EQ(inside.asked, 4);
    EXPECT_TRUE(filesBelow(m_desktop).isEmpty()) << filesBelow(m_desktop).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(m_ui.dialogs.lastText().isEmpty()) << m_ui.dialogs.lastText().toStdString();
}

TEST_F(InstallTest, AMissingOrUnreadableFileFailsTheSetup)
{
    QFile::remove(m_program + QStringLiteral("ReadMe.txt"));
    EXPECT_FALSE(makeSetup());
    EXPECT_TRUE(m_ui.dialogs.lastText().endsWith(QStringLiteral("\rErr")));
    EXPECT_FALSE(QFileInfo::exists(setupPath()));
}

TEST_F(InstallTest, InstallWritesOnlyThePrefixAndTheUsersFoldersAndUninstallRemovesIt)
{
    ASSERT_TRUE(makeSetup());
    const QStringList before = filesBelow(m_home.path());
    // A user's data folder is there before any install.
    QDir().mkpath(m_home.path() + QStringLiteral("/.local/share"));
    QStringList foldersBefore;
    for (QDirIterator it(m_home.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        foldersBefore << it.next();
    const QString dest = m_home.path() + QStringLiteral("/opt/Morvek/");
    ASSERT_EQ(install(dest, true, m_options), rOk) << m_options.ErrorText.toStdString();
    EXPECT_TRUE(m_options.Installed);

    const QByteArray log = readFile(dest + QStringLiteral("System/install.log"));
    EXPECT_TRUE(log.startsWith("\xEF\xBB\xBF\r\nLogFileType="));
    EXPECT_TRUE(log.contains("\r\nUninstallKey=Morvek "));
    const qsizetype firstFile = log.indexOf("\r\nFile=");
    EXPECT_LT(firstFile, log.indexOf("\r\nDir="));
    EXPECT_LT(log.indexOf("Dir=" + dest.toUtf8() + "System/Languages/de/Help"),
              log.indexOf("Dir=" + dest.toUtf8() + "System\r\n"))
        << "children before parents";
    EXPECT_TRUE(readFile(dest + QStringLiteral("System/FolderId.ini")).startsWith("Folder.Id=Velmo.Morvek.System\r\n"));
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("Morvek.ini")));
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("Morvek.ini")).size(), 0);
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("morvek")).isExecutable());

    const QString entry = m_desktop + QStringLiteral("Morvek.desktop");
    const QString menu = InstallUnit::menuFolder() + QStringLiteral("Morvek.desktop");
    ASSERT_TRUE(QFileInfo::exists(entry));
    ASSERT_TRUE(QFileInfo::exists(menu));
    for (const QString& file : {entry, menu}) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {file});
        if (validate.waitForFinished()) {
            EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
        }
    }
    // Everything new lies in the prefix, on the desktop or in the user's data folder.
    for (const QString& file : filesBelow(m_home.path())) {
        if (before.contains(file))
            continue;
        EXPECT_TRUE(file.startsWith(dest) || file.startsWith(m_desktop) ||
                    file.startsWith(m_home.path() + QStringLiteral("/.local/share/")))
            << file.toStdString();
    }

    // A second install into the same folder: a second entry; a data file and a planted line stay.
    QTest::qWait(1100);
    TInstallOptions again = m_options;
    ASSERT_EQ(install(dest, true, again), rOk);
    writeFile(dest + QStringLiteral("Data.vdb"), "data");
    writeFile(m_home.path() + QStringLiteral("/outside.txt"), "mine");
    QFile logFile(dest + QStringLiteral("System/install.log"));
    ASSERT_TRUE(logFile.open(QIODevice::Append));
    logFile.write("FILE=" + dest.toUtf8() + "Data.vdb\r\nFile=" + dest.toUtf8() +
                  "../outside.txt\r\nfile=" + m_home.path().toUtf8() + "/outside.txt\r\n");
    logFile.close();
    EXPECT_EQ(QDir(InstallUnit::uninstallFolder()).entryList(QDir::Files).size(), 2);

    const InstallUnit::TUninstallResult result = InstallUnit::uninstall(m_options, dest);
    EXPECT_EQ(result.result, rOk);
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("Data.vdb")));
    EXPECT_TRUE(QFileInfo::exists(m_home.path() + QStringLiteral("/outside.txt")));
    EXPECT_EQ(result.outside, QStringList{m_home.path() + QStringLiteral("/outside.txt")});
    EXPECT_EQ(result.dataFolders, QStringList{QDir::cleanPath(dest)});
    EXPECT_TRUE(result.otherFiles.isEmpty()) << result.otherFiles.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(result.failed.isEmpty());
    const QString report = InstallUnit::uninstallReport(result);
    EXPECT_TRUE(
        report.startsWith(QStringLiteral("Morvek has been uninstalled.\r\rYour data were kept; they stay in:\r") +
                          QDir::cleanPath(dest) + QStringLiteral("\r\r")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("outside the installation")));
    // No folder the install made is left behind empty, in the prefix or in the user's folders.
    QDirIterator folders(m_home.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        EXPECT_FALSE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) &&
                     !foldersBefore.contains(folder))
            << "left empty: " << folder.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("morvek")));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("System")));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(QFileInfo::exists(menu));
    EXPECT_TRUE(QDir(InstallUnit::uninstallFolder()).entryList(QDir::Files).isEmpty());

    EXPECT_EQ(InstallUnit::uninstall(m_options, dest).result, rFileNotFound);
}

TEST_F(InstallTest, WithoutUninstallEntryTheLogHasNoKeyAndAnEarlierHelpStays)
{
    ASSERT_TRUE(makeSetup());
    const QString dest = m_home.path() + QStringLiteral("/Morvek notes/");
    writeFile(dest + QStringLiteral("Help/mine.txt"), "notes");
    ASSERT_EQ(install(dest, false, m_options), rOk);
    EXPECT_FALSE(readFile(dest + QStringLiteral("System/install.log")).contains("UninstallKey"));
    EXPECT_FALSE(QFileInfo::exists(InstallUnit::uninstallFolder()));
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("Help/mine.txt"))) << "no installation stood there before";
    // Installing again over an installation clears what an update replaces.
    TInstallOptions again = m_options;
    ASSERT_EQ(install(dest, false, again), rOk);
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("Help")));
}

} // namespace
} // namespace morvek::test
