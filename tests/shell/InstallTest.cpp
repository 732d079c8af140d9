/*
 * Exercises the installer from end to end in a private home: install orders are coded and decoded,
 * a staged program folder is packed into one setup file, and that file is then installed into
 * prefixes and uninstalled again. The fixture holds the shared state, above all the staged home,
 * the desktop folder and the sections loaded from the setup. A test that installs first calls
 * makeSetup(), since install() reads the program's files out of the setup's sections and not from
 * the staged folder. Cancelling is driven by a wait panel that counts how often it is asked and
 * answers yes at a chosen ask. Results are judged by the files and folders found on disk, the
 * dialog texts and the install log.
 */
#include "foundation/CommandStrUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "platform/DesktopServices.h"
#include "shell/InstallSetUnit.h"
#include "shell/InstallUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/RegistryUnit.h"
#include "tests/shell/InstallFixture.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <utility>

namespace morvek::test {
namespace {

// Encodes an order, decodes it into a fresh record and compares the fields, then feeds the decoder
// a longer record and several broken ones. The path holds a blank and a non-ASCII letter, so the
// UTF-8 bytes must come back unchanged.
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
    // The command line carries the order as Base64, so the check gets the encoded form, while
    // commandStrToInstallOrder() above takes the plain record text.
    EXPECT_TRUE(InstallUnit::checkInstallOrderText(text.toBase64(), order));

    // A longer fixed part of a later version: seven bytes are taken, the rest skipped.
    TCommandStr nine;
    nine.reset(1);
    // The length 18 must be given: the second byte is zero, and without a length QByteArray would
    // stop there after one byte. The fixed part is 9 bytes up to the first tab, then come 7 bytes
    // of path between two tabs, so 9 + 1 + 7 + 1 = 18. The two bytes of value 7 before the first
    // tab are the surplus that the decoder has to skip.
    nine.addCommand(1, '(', 0, QByteArray("\x09\x00\x01\x01\x00\x00\x01\x07\x07\t/opt/x/\t", 18));
    ASSERT_TRUE(InstallUnit::commandStrToInstallOrder(nine.text(), back));
    EXPECT_EQ(back.DestPath8, QByteArray("/opt/x/"));
    EXPECT_TRUE(back.DesktopIcon && back.StartMenu && back.StartProgram);

    // The expected texts tell the two decoding stages apart. Text that is not Base64 ends with #1,
    // while "not an order", which is well-formed Base64 around bytes that form no order, gets past
    // that stage and ends with #2.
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
        // Each case gets fresh options, so an ErrorText left by the case before cannot satisfy the
        // comparison.
        TInstallOptions options;
        EXPECT_FALSE(InstallUnit::installFromCommandLine(c.value, options));
        EXPECT_EQ(options.ErrorText, QLatin1String(c.error)) << c.value.toStdString();
    }
    TInstallOrderRec noPath;
    TInstallOptions options;
    // An order without a destination can be encoded but not accepted: the empty path is refused at
    // the second stage, with the same text as a record that cannot be read.
    QByteArray withoutPath = InstallUnit::installOrderToCommandStr(noPath).toBase64();
    EXPECT_FALSE(InstallUnit::installFromCommandLine(QString::fromLatin1(withoutPath), options));
    EXPECT_EQ(options.ErrorText, QStringLiteral("Decode error #2"));
}

// A staged program folder, the setup made from it, and installs into prefixes below a private home.
class InstallTest : public ::testing::Test
{
protected:
    // Runs after the members are built, so the desktop folder is asked for when the private home
    // is already in place. The default options are set for each test anew, since an install writes
    // its outcome into them.
    void SetUp() override
    {
        m_program = m_home.program();
        m_desktop = InstallUnit::desktopFolder();
        InstallSetUnit::setDefaultInstallOptions(m_options);
    }
    // The hook is reached through a reference and outlives the fixture object, so it is cleared
    // here; one set by a test would otherwise still act in the next.
    void TearDown() override { InstallUnit::installFilesHook() = nullptr; }
    // The name is joined to the folder directly, which relies on desktopFolder() ending in a
    // slash. The version in it is the same 2024-04 that the setup carries in its PgmVersion
    // section.
    QString setupPath() const { return m_desktop + QStringLiteral("Morvek_v2024-04"); }
    bool makeSetup()
    {
        return InstallSetUnit::makeSetup(m_program + QStringLiteral("morvek-build"), m_program, m_desktop);
    }
    // Installs from the setup's sections; the install's result code.
    TStandardResult install(const QString& dest, bool uninstallEntry, TInstallOptions& options, bool allUsers = false)
    {
        // The member owns the sections and only a raw pointer is registered, so they stay alive
        // after this method returns. A later install replaces the object and registers the new one
        // straight afterwards.
        m_sections = std::make_unique<TFileSections>(setupPath());
        installFromSections(m_sections.get());
        TInstallOrderRec order;
        order.DesktopIcon = true;
        order.StartMenu = true;
        order.AllUsers = allUsers;
        order.UninstallEntry = uninstallEntry;
        order.DestPath8 = dest.toUtf8();
        TInstall run(options, order);
        const TStandardResult prepared = run.prepare(true);
        return prepared == rOk ? run.execute(true) : prepared;
    }
    // Lists files at every depth, with hidden ones included so that folders such as .local are
    // searched too. Links to folders are not descended into, which is QDirIterator's default, so
    // files behind a link do not count as lying below the folder.
    QStringList filesBelow(const QString& folder) const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // Members are destroyed in reverse order, so the sections go before the staged home that holds
    // the setup they were loaded from.
    ScopedUi m_ui;
    StagedInstallHome m_home;
    QString m_program;
    QString m_desktop;
    TInstallOptions m_options;
    std::unique_ptr<TFileSections> m_sections;
};

// Makes a setup, reads its sections back and unpacks single files from them, then checks the raw
// layout of one section by hand, independently of the reading code.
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
    // The file was handed to makeSetup() as morvek-build but is packed under the name morvek, the
    // name it also has once installed.
    ASSERT_TRUE(InstallSetUnit::unpackFileFromSection(packed, QStringLiteral("morvek"), data));
    EXPECT_EQ(data, QByteArray(4000, 'P'));
    ASSERT_TRUE(sections.readSection("MiscSysFiles", true, packed));
    // A full path, the short name and the name in lower case find the same file.
    for (const char* name : {"System\\Fields.csv", "system\\fields.csv", "System/Fields.csv"}) {
        ASSERT_TRUE(InstallSetUnit::unpackFileFromSection(packed, QLatin1String(name), data));
        EXPECT_EQ(data, QByteArray("fields")) << name;
    }
    // The call still succeeds for a file that has no record. As data held "fields" from the loop
    // above, finding it empty shows that the call cleared it.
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
    // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended and setting the
    // higher bits. Bytes 10 02 00 00 in hex, for example, give 0x10 | 0x02 << 8 = 528.
    const int32_t length = int32_t(uint8_t(lengthBytes[0]) | uint8_t(lengthBytes[1]) << 8 |
                                   uint8_t(lengthBytes[2]) << 16 | uint8_t(lengthBytes[3]) << 24);
    QProcess flate;
    flate.start(QStringLiteral("zlib-flate"), {QStringLiteral("-uncompress")});
    // Where zlib-flate is not installed the process does not start and this check is passed over.
    // Closing the write channel is needed because the tool reads its input to the end before it
    // finishes. The unpacked bytes must then parse as a command list with at least one record.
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
    // The link's target is relative to the folder that holds the link: from opt/Morvek, two steps
    // up lead to the home, so System resolves to the folder outside.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../outside"), dest + QStringLiteral("System")));
    // Makes sure the link really leads to a folder. With a dangling link the install could fail
    // for that reason alone and the test would prove nothing.
    ASSERT_TRUE(QFileInfo(dest + QStringLiteral("System")).isDir());
    EXPECT_NE(install(dest, false, m_options), rOk);
    EXPECT_FALSE(m_options.Installed);
    EXPECT_TRUE(QDir(outside).isEmpty()) << filesBelow(outside).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("System")).isSymLink());
}

// The wait panel of a setup run that also watches the desktop: it notes each ask that comes while the setup's
// temporary file is there (and the file's size then), and presses Cancel at the given one of those (0: never).
class CancelWhileWriting : public CancelAtPanel
{
public:
    // The ask number goes to the base class, which counts asks over the whole run; writeAsk counts
    // only those that come while a temporary file is on the desktop.
    CancelWhileWriting(const QString& desktop, int writeAsk, int ask = 0)
        : CancelAtPanel(ask), m_desktop(desktop), m_writeAsk(writeAsk)
    {
    }
    // Notes the size of the temporary file at each ask that finds one, then decides. With writeAsk
    // 2 the first such ask makes the list one long and goes on, and the second makes it two and
    // cancels.
    bool cancelled() const override
    {
        const bool earlier = CancelAtPanel::cancelled();
        const QFileInfoList temps = QDir(m_desktop).entryInfoList({QStringLiteral("*.tmp")}, QDir::Files);
        if (!temps.isEmpty())
            writtenSizes << temps.first().size();
        // Once the temporary file is gone the list keeps its length, so without the last condition
        // a later ask would still match the number and cancel outside the writing.
        return earlier || (m_writeAsk > 0 && writtenSizes.size() == m_writeAsk && !temps.isEmpty());
    }
    void setProgress(int position, int maximum) override
    {
        CancelAtPanel::setProgress(position, maximum);
        reported << std::make_pair(position, maximum);
    }

    // Mutable because cancelled() is const in the interface and still has to record what it saw.
    mutable QList<qint64> writtenSizes;
    QList<std::pair<int, int>> reported;

private:
    QString m_desktop;
    int m_writeAsk;
};

// A program file of three reading parts that compresses fast.
QByteArray threePartProgram()
{
    QByteArray program = QByteArray("program image ").repeated(2 * SelfLoadSectionsUnit::CompressPartSize / 14 + 40);
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_GT(program.size(), 2 * SelfLoadSectionsUnit::CompressPartSize);
    return program;
}

// Measures an uncancelled run first, then cancels at seven different moments and checks that
// nothing is left on the desktop and no dialog was shown. A last run checks that cancelling spares
// an older setup.
TEST_F(InstallTest, ACancelledSetupWritesNoFileAndSaysNothing)
{
    writeFile(m_program + QStringLiteral("morvek-build"), threePartProgram());
    // In ask, 0 leaves the whole-run count out of play. In writeAsk, 0 does the same for the
    // writing, and -1 stands for the last ask of the writing, whose number is known only after the
    // uncancelled run.
    const struct
    {
        const char* when;
        int ask;
        int writeAsk;
    } cases[] = {
        {"at the start", 1, 0},
        // Asks 2 and 3 come between the program file's three parts.
        {"while the program file is read", 2, 0},
        {"after it is read", 4, 0},
        {"after its packing", 5, 0},
        // Its compression asks between its parts from the sixth ask on.
        {"while it is compressed", 6, 0},
        {"while the setup is written", 0, 1},
        {"after the last part is written", 0, -1},
    };
    CancelWhileWriting whole(m_desktop, 0);
    platform::setWaitPanel(&whole);
    ASSERT_TRUE(makeSetup());
    platform::setWaitPanel(nullptr);
    // Without this the setup of the uncancelled run would still be there, and the checks below for
    // an empty desktop would fail in the first case.
    ASSERT_TRUE(QFile::remove(setupPath()));
    ASSERT_GE(whole.writtenSizes.size(), 3) << "the program file alone is written in three parts";
    for (const auto& c : cases) {
        m_ui.dialogs.clear();
        // Replaces -1 by the number of asks counted during the writing. If the uncancelled run
        // noted 5 sizes, this panel cancels at the fifth, when the temporary file is complete but
        // does not yet have its final name.
        CancelWhileWriting panel(m_desktop, c.writeAsk < 0 ? int(whole.writtenSizes.size()) : c.writeAsk, c.ask);
        platform::setWaitPanel(&panel);
        const bool made = makeSetup();
        // The panel is a local of this loop pass and only its address is registered, so it is
        // taken out before the pass ends.
        platform::setWaitPanel(nullptr);
        EXPECT_FALSE(made) << c.when;
        EXPECT_TRUE(panel.offeredCancel) << c.when;
        // For a counted ask the total must stop exactly there: a higher number would mean the run
        // went on asking after it was told to cancel. For the writing cases the total is not
        // fixed, so it is enough that a temporary file was seen.
        if (c.ask > 0) {
            EXPECT_EQ(panel.asked, c.ask) << c.when;
        } else {
            EXPECT_FALSE(panel.writtenSizes.isEmpty()) << c.when;
        }
        EXPECT_GE(panel.hidden, 1) << "the panel goes with the cancelled run";
        EXPECT_FALSE(QFileInfo::exists(setupPath())) << c.when;
        EXPECT_TRUE(filesBelow(m_desktop).isEmpty())
            << c.when << ": " << filesBelow(m_desktop).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(m_ui.dialogs.lastText().isEmpty()) << c.when << ": " << m_ui.dialogs.lastText().toStdString();
    }
    // A setup that was there stays as it was when the next run is cancelled while writing.
    writeFile(setupPath(), "earlier setup");
    // Cancelling at the second ask stops the run with part of the new setup already written. The
    // old content can only survive if that part went to the temporary file and the old file is
    // replaced at the end.
    CancelWhileWriting writing(m_desktop, 2);
    platform::setWaitPanel(&writing);
    EXPECT_FALSE(makeSetup());
    platform::setWaitPanel(nullptr);
    EXPECT_EQ(readFile(setupPath()), QByteArray("earlier setup"));
    EXPECT_EQ(filesBelow(m_desktop).size(), 1);
}

// A program file of several parts: the panel is asked between them while it is read, compressed and written, so
// the bar moves and Cancel is heard throughout, not only once each step is done.
TEST_F(InstallTest, PackingALargeProgramFileMovesTheBarAndHearsCancelMeanwhile)
{
    CancelWhileWriting small(m_desktop, 0);
    platform::setWaitPanel(&small);
    ASSERT_TRUE(makeSetup());
    platform::setWaitPanel(nullptr);
    ASSERT_TRUE(QFile::remove(setupPath()));

    // Three full parts and 500 bytes more, so reading takes four steps where the small program
    // takes one.
    QByteArray program(3 * SelfLoadSectionsUnit::CompressPartSize + 500, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run. With 30 equally likely values a byte
    // carries about 4.9 bits, so compression cannot get much below 61 percent and the packed data
    // still fills several parts when written. The highest value is 97 + 29 = 126, which fits a
    // signed char.
    QRandomGenerator random(7);
    for (char& byte : program)
        byte = static_cast<char>('a' + random.bounded(30));
    writeFile(m_program + QStringLiteral("morvek-build"), program);
    CancelWhileWriting large(m_desktop, 0);
    platform::setWaitPanel(&large);
    ASSERT_TRUE(makeSetup());
    platform::setWaitPanel(nullptr);
    // The size is taken before the file is removed, as the written sizes are compared with it
    // below.
    const qint64 setupSize = QFileInfo(setupPath()).size();
    ASSERT_TRUE(QFile::remove(setupPath()));
    // Three more parts read, three more compressed, three more written.
    EXPECT_GE(large.asked - small.asked, 3 + 3 * 2 + 3);
    ASSERT_FALSE(large.reported.isEmpty());
    // The second number of a pair is the bar's maximum. Asks that found a temporary file belong to
    // the writing and are taken off, which leaves those made before it.
    EXPECT_GE(large.reported.first().second, large.asked - int(large.writtenSizes.size()))
        << "the bar's first length counts the parts up to the write";
    // While written, the setup's temporary file grows from ask to ask up to the whole setup.
    ASSERT_GE(large.writtenSizes.size(), 4);
    EXPECT_TRUE(std::is_sorted(large.writtenSizes.begin(), large.writtenSizes.end()));
    EXPECT_LT(large.writtenSizes.first(), setupSize);
    // The last ask comes when the temporary file already has the full size, so cancelling is still
    // possible after the last byte is written.
    EXPECT_EQ(large.writtenSizes.last(), setupSize);

    // The fourth ask falls between the program file's parts while it is read, the ninth inside its compression.
    for (int ask : {4, 9}) {
        m_ui.dialogs.clear();
        CancelAtPanel inside(ask);
        platform::setWaitPanel(&inside);
        EXPECT_FALSE(makeSetup());
        platform::setWaitPanel(nullptr);
        // The count stands still at the cancelling ask, so the run gave up inside the step and did
        // not finish it first.
        EXPECT_EQ(inside.asked, ask);
        EXPECT_TRUE(filesBelow(m_desktop).isEmpty()) << filesBelow(m_desktop).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(m_ui.dialogs.lastText().isEmpty()) << m_ui.dialogs.lastText().toStdString();
    }
}

// The setup is the program file followed by its sections, each group's packed list compressed by one zlib call
// at level 9: assembling it in pieces changes no byte.
TEST_F(InstallTest, TheSetupIsTheProgramFileFollowedByItsSectionsByteForByte)
{
    const QByteArray program = threePartProgram();
    writeFile(m_program + QStringLiteral("morvek-build"), program);
    writeFile(m_program + QStringLiteral("UserGuide.pdf"), QByteArray("%PDF guide ").repeated(50));
    ASSERT_TRUE(makeSetup());

    // Builds one section as header, length and data. For "2024-04" the length bytes are 07 00 00
    // 00, and the marker section, which has no data, gets four zero bytes.
    const auto section = [](const QByteArray& name, const QByteArray& data) {
        QByteArray bytes = SelfLoadSectionsUnit::sectionHeader(name);
        const qint32 length = static_cast<qint32>(data.size());
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(static_cast<char>((length >> shift) & 0xFF));
        return bytes + data;
    };
    // Each file becomes two records in a row, '3' with its name and '4' with its bytes, and the
    // whole list is compressed at once, not file by file.
    const auto packed = [](const QList<std::pair<const char*, QByteArray>>& files) {
        TCommandStr list;
        list.reset(1);
        for (const auto& [name, bytes] : files) {
            list.addCommand(1, '3', 0, QByteArray(name));
            list.addCommand(1, '4', 0, bytes);
        }
        // qCompress() puts the uncompressed size in four bytes before the zlib stream. The setup
        // holds the bare stream, so they are cut off.
        return qCompress(list.text(), 9).mid(4);
    };
    // The version is stored as plain text. The guide, found in the program folder as
    // UserGuide.pdf, gets a section of its own named UserGuideEN.pdf that holds the compressed
    // file directly, without a list around it.
    const QByteArray expected = program + section(SelfLoadSectionsUnit::MarkerName, {}) +
                                section("PgmVersion", "2024-04") +
                                section("PgmFiles", packed({{"ReadMe.txt", "read me"}, {"morvek", program}})) +
                                section("MiscSysFiles", packed({{"System\\Languages\\Morvek.lng", "lng"},
                                                                {"System\\Fields.csv", "fields"},
                                                                {"System\\morvek.png", "png"}})) +
                                section("LngFiles:DE", packed({{"System\\Languages\\de\\Help\\index.html", "de"}})) +
                                section("LngFiles:EN", packed({{"System\\Languages\\en\\Help\\index.html", "en"}})) +
                                section("UserGuideEN.pdf", qCompress(QByteArray("%PDF guide ").repeated(50), 9).mid(4));
    const QByteArray setup = readFile(setupPath());
    EXPECT_EQ(setup.size(), expected.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print both files; EXPECT_EQ would write
    // out the full contents. The sizes above give a first hint.
    EXPECT_TRUE(setup == expected);
}

// Takes one staged file away. The run must then fail with an error dialog and leave no setup
// behind, not even one that lacks the file.
TEST_F(InstallTest, AMissingOrUnreadableFileFailsTheSetup)
{
    QFile::remove(m_program + QStringLiteral("ReadMe.txt"));
    EXPECT_FALSE(makeSetup());
    EXPECT_TRUE(m_ui.dialogs.lastText().endsWith(QStringLiteral("\rErr")));
    EXPECT_FALSE(QFileInfo::exists(setupPath()));
}

// Follows an installation through its life: a first install, a second one into the same folder,
// then one uninstall that has to clear up after both. Snapshots of files and folders taken before
// the install tell what it added and what was there already.
TEST_F(InstallTest, InstallWritesOnlyThePrefixAndTheUsersFoldersAndUninstallRemovesIt)
{
    ASSERT_TRUE(makeSetup());
    // Taken after makeSetup(), so the setup file itself counts as present and is not held against
    // the install.
    const QStringList before = filesBelow(m_home.path());
    // A user's data folder is there before any install.
    QDir().mkpath(m_home.path() + QStringLiteral("/.local/share"));
    // Remembers the folders that existed before. After the uninstall an empty folder is a fault
    // only if it is not in this list; the data folder made above may well be empty again.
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
    // The line end in the second search matters: without it "System" would also match the start of
    // the longer path of a subfolder. Children have to come first because a folder can only be
    // removed once it is empty.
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
        // If the validator is not installed, waitForFinished() returns false and the entry goes
        // unchecked.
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
    // Append mode keeps the lines the installs wrote; the uninstall below needs them along with
    // the planted ones.
    ASSERT_TRUE(logFile.open(QIODevice::Append));
    // The three lines spell the key in three ways. The first names a data file inside the prefix,
    // which must stay all the same. The second climbs out to opt/outside.txt, where no file
    // exists. The third names the real file in the home, and this is the one that has to be
    // reported as lying outside.
    logFile.write("FILE=" + dest.toUtf8() + "Data.vdb\r\nFile=" + dest.toUtf8() +
                  "../outside.txt\r\nfile=" + m_home.path().toUtf8() + "/outside.txt\r\n");
    logFile.close();
    EXPECT_EQ(QDir(InstallUnit::uninstallFolder()).entryList(QDir::Files).size(), 2);

    const InstallUnit::TUninstallResult result = InstallUnit::uninstall(m_options, dest);
    EXPECT_EQ(result.result, rOk);
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("Data.vdb")));
    EXPECT_TRUE(QFileInfo::exists(m_home.path() + QStringLiteral("/outside.txt")));
    EXPECT_EQ(result.outside, QStringList{m_home.path() + QStringLiteral("/outside.txt")});
    // The folder is reported without its trailing slash, which is why the expected value goes
    // through cleanPath().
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
    // One uninstall removes both entries, although it was given the options of the first install
    // only.
    EXPECT_TRUE(QDir(InstallUnit::uninstallFolder()).entryList(QDir::Files).isEmpty());

    // The log went with the System folder, so a repeated uninstall finds nothing to work from and
    // says so.
    EXPECT_EQ(InstallUnit::uninstall(m_options, dest).result, rFileNotFound);
}

// The same Help folder is treated in two ways. At the first install the destination holds no
// installation, so the folder is the user's own and stays; at the second it stands inside an
// installation and is cleared.
TEST_F(InstallTest, WithoutUninstallEntryTheLogHasNoKeyAndAnEarlierHelpStays)
{
    ASSERT_TRUE(makeSetup());
    const QString dest = m_home.path() + QStringLiteral("/Morvek notes/");
    writeFile(dest + QStringLiteral("Help/mine.txt"), "notes");
    ASSERT_EQ(install(dest, false, m_options), rOk);
    EXPECT_FALSE(readFile(dest + QStringLiteral("System/install.log")).contains("UninstallKey"));
    // Without an entry the folder for entries is not even created.
    EXPECT_FALSE(QFileInfo::exists(InstallUnit::uninstallFolder()));
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("Help/mine.txt"))) << "no installation stood there before";
    // Installing again over an installation clears what an update replaces.
    TInstallOptions again = m_options;
    ASSERT_EQ(install(dest, false, again), rOk);
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("Help")));
}

// Runs the same install for one user and for all users and expects the same places both times. The
// uninstall at the end of each pass clears the prefix for the next.
TEST_F(InstallTest, IconsGoWhereThisUsersDesktopAndMenuReadThemAndTheDesktopMayStartIt)
{
    ASSERT_TRUE(makeSetup());
    for (bool allUsers : {false, true}) {
        SCOPED_TRACE(allUsers);
        // Records the requests made to the desktop in place of carrying them out. It is a local of
        // the pass, so it is unregistered right after the install.
        platform::RecordingDesktopServices desktop;
        platform::setDesktopServices(&desktop);
        const QString dest = m_home.path() + QStringLiteral("/opt/Morvek/");
        TInstallOptions options = m_options;
        ASSERT_EQ(install(dest, false, options, allUsers), rOk) << options.ErrorText.toStdString();
        platform::setDesktopServices(nullptr);
        const QString entry = m_desktop + QStringLiteral("Morvek.desktop");
        EXPECT_TRUE(QFileInfo(entry).isExecutable());
        // Exactly one request is made, to trust the icon on the desktop. The menu entry gets
        // neither a request nor the executable bit.
        EXPECT_EQ(desktop.requests(), QStringList{QStringLiteral("trust:") + entry});
        const QString menu = InstallUnit::menuFolder() + QStringLiteral("Morvek.desktop");
        EXPECT_TRUE(QFileInfo::exists(menu));
        EXPECT_FALSE(QFileInfo(menu).isExecutable());
        EXPECT_EQ(UnitMorvek100Win::shortcutTarget(menu), dest + QStringLiteral("morvek"));
        EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("share")));
        ASSERT_EQ(InstallUnit::uninstall(options, dest).result, rOk);
        EXPECT_FALSE(QFileInfo::exists(entry) || QFileInfo::exists(menu));
    }
}

// Installs the program twice side by side and removes the installations one after the other. Each
// uninstall may remove only the autostart entry and registry record that point to its own program
// file.
TEST_F(InstallTest, UninstallNamesTheKeptDataAndRemovesWhatStillStartsTheRemovedProgram)
{
    ASSERT_TRUE(makeSetup());
    const QString saved = PgmSet().registryKey;
    PgmSet().registryKey = QStringLiteral("Software\\Velmo\\Morvek");
    // The registry key is a program-wide setting. The guard puts it back even when a failed ASSERT
    // leaves the test early.
    const auto restoreKey = qScopeGuard([&saved] { PgmSet().registryKey = saved; });
    const QString first = m_home.path() + QStringLiteral("/opt/First/Morvek/");
    const QString second = m_home.path() + QStringLiteral("/opt/Second/Morvek/");
    TInstallOptions again = m_options;
    ASSERT_EQ(install(first, false, m_options), rOk);
    ASSERT_EQ(install(second, false, again), rOk);
    // The second installation was the last one logged in; each has a deadline check among the autostart entries.
    ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("Exec"), second + QStringLiteral("morvek")));
    const QString autostart = InstallUnit::entryFolders().last();
    // The shortcut is named after the folder above the destination: opt/First/Morvek/.. cleans to
    // opt/First, which gives First.desktop, and the other becomes Second.desktop.
    for (const QString& dest : {first, second})
        ASSERT_TRUE(UnitMorvek100Win::createShortcut(dest + QStringLiteral("morvek"), {QStringLiteral("DeadlineCheck")},
                                                     autostart, QFileInfo(QDir::cleanPath(dest + "..")).fileName()));
    // An entry that starts some other program; it must outlast both uninstalls.
    ASSERT_TRUE(
        UnitMorvek100Win::createShortcut(QStringLiteral("/usr/bin/true"), {}, autostart, QStringLiteral("Other")));
    const QString data = m_home.path() + QStringLiteral("/.local/share/Velmo/Morvek/Data");
    writeFile(data + QStringLiteral("/Data.vdb"), "data");
    const QString noData = m_home.path() + QStringLiteral("/.local/share/Velmo/Morvek/Empty");
    QDir().mkpath(noData);

    // One data folder is passed with a trailing slash and comes back without it. The other is
    // empty and is left out of the result, as there is nothing kept to tell the user about.
    InstallUnit::TUninstallResult result = InstallUnit::uninstall(m_options, first, {data + "/", noData});
    EXPECT_EQ(result.dataFolders, QStringList{data});
    EXPECT_TRUE(
        InstallUnit::uninstallReport(result).contains(QStringLiteral("Your data were kept; they stay in:\r") + data));
    EXPECT_TRUE(result.failed.isEmpty()) << result.failed.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QDir(autostart).entryList(QDir::Files), (QStringList{"Other.desktop", "Second.desktop"}));
    QString exec;
    RegistryUnit::readRegString(exec, false, QStringLiteral("Exec"));
    EXPECT_EQ(exec, second + QStringLiteral("morvek")) << "another installation's record stays";

    // The second installation is the one the record names, so this time Exec goes as well, and
    // reading it afterwards returns 0. The data folder is named again, as its file is still there.
    result = InstallUnit::uninstall(again, second, {data});
    EXPECT_EQ(result.dataFolders, QStringList{data});
    EXPECT_EQ(QDir(autostart).entryList(QDir::Files), QStringList{"Other.desktop"});
    EXPECT_EQ(RegistryUnit::readRegValue(false, QStringLiteral("Exec"), exec), 0);
    // The folders each install made on the way to its destination went with it.
    EXPECT_EQ(QDir(m_home.path() + QStringLiteral("/opt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Data.vdb")));
}

} // namespace
} // namespace morvek::test
