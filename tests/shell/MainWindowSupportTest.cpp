/*
 * Checks the helpers around the main window: restarting with another data folder, web links,
 * desktop shortcuts, button bars, fitted captions, view tabs, receipts, titles, grid export and
 * the upgrade hint. The tests share one fixture, which builds a program folder in a temporary
 * store and puts back the process-wide settings the helpers read. Outside effects are caught by
 * recorders: messages and file dialogs end up in the fake dialogs, files and links in a recording
 * desktop service, and a restart in a small shell script that writes down its arguments. A test
 * that installs its own recorder takes it out again before that local object goes out of scope.
 */
#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/DesktopServices.h"
#include "platform/WaitPanel.h"
#include "foundation/OpenDocumentUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WaitPanelUnit.h"
#include "store/HolderUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/SettingsStoreUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tests/shell/fakes/ServiceFakes.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace UnitMorvek100Win;

namespace morvek::test {
namespace {

// A file written where the exporter was asked to write; true when it was.
bool writtenFile(const QString& name)
{
    // The file closes when the function returns, so the five bytes are on disk before the caller
    // goes on to show the file.
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write("table") == 5;
}

// The helpers work on global variables, so a value left by one test would be seen by the next.
// SetUp gives the tests a known start and TearDown undoes what they changed. Globals not listed in
// either, such as DocPathSetting, are put back by the tests that set them.
class MainWindowSupportTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because folder() below belongs to it.
        MainStoreFixture::SetUp();
        // Copied before programFolder changes, so that TearDown can put the whole set back,
        // including fields a single test alters, such as registryKey.
        m_oldSet = PgmSet();
        m_program = folder() + QStringLiteral("/Program Files/");
        ASSERT_TRUE(QDir().mkpath(m_program));
        PgmSet().programFolder = m_program;
        // The stores are reset after the folder has changed, and TearDown keeps the same order:
        // first the settings, then the reset.
        SettingsStoreUnit::resetStores();
        UnitMorvek100::NaturalSortFlags.fill(0);
        UnitMorvek100::CompareModes.fill(0);
        ViewTabFlags.clear();
    }
    void TearDown() override
    {
        PgmSet() = m_oldSet;
        SettingsStoreUnit::resetStores();
        // Tests install callbacks that capture their locals by reference, and a page control and
        // main form that live on their stack. These pointers and callbacks are dropped here so
        // that no later test reaches them.
        OnTerminateApplication = nullptr;
        setPageControl(nullptr);
        OnSwitchToPage = nullptr;
        PreviousPage = -1;
        WebLinksAllowed = true;
        ViewTabFlags.clear();
        setMainForm(nullptr);
        MainStoreFixture::TearDown();
    }
    // A stand-in "Start" program that writes each argument it got on a line of its own.
    QString installLauncher()
    {
        // The launcher is named "Start" and lies in the program folder, where restartProgram looks
        // for it.
        const QString start = m_program + QStringLiteral("Start");
        // The arguments go to args.tmp first and the file is renamed when complete. Whoever waits
        // for args.txt to appear therefore never reads half a list. The quoted "$@" keeps an
        // argument with blanks in one piece, on one line.
        writeFile(start, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                         "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        // A newly written file is not executable, and without this the script could not be
        // started.
        QFile::setPermissions(start, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return m_program + QStringLiteral("args.txt");
    }
    // The launcher runs as a process of its own, so its result is waited for, at most five
    // seconds. On a timeout the list is empty and the caller's comparison fails.
    QStringList launchedArguments(const QString& file)
    {
        if (!QTest::qWaitFor([&] { return QFile::exists(file); }, 5000))
            return {};
        // Each line ends with a newline, so splitting leaves one empty piece at the end:
        // "wait:2\nmultistart\n" gives three pieces, and the last is removed.
        QStringList lines = QString::fromUtf8(readFile(file)).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // Removed so that the next call waits for the next launch and does not read this one
        // again.
        QFile::remove(file);
        return lines;
    }
    TPgmSet m_oldSet;
    QString m_program;
};

TEST_F(MainWindowSupportTest, RestartPassesTheFolderWholeAndStoresItRelative)
{
    writeFile(m_program + QStringLiteral("Morvek.ini"), "");
    const QString args = installLauncher();
    int terminations = 0;
    OnTerminateApplication = [&] { ++terminations; };

    // An empty folder is refused. The count of two terminations at the end also shows that this
    // call did not end the program.
    EXPECT_FALSE(restartWithDataFolder(QString()));

    // A folder below the program folder. The new process gets its full path, while the ini file
    // keeps only the part after the program folder, "Sub Data/".
    const QString below = m_program + QStringLiteral("Sub Data/");
    ASSERT_TRUE(restartWithDataFolder(below));
    EXPECT_EQ(launchedArguments(args), (QStringList{"wait:2", "multistart", QStringLiteral("DataPath=") + below}));
    EXPECT_EQ(SettingsStoreUnit::programIniStore().value(QStringLiteral("DataPath")), QStringLiteral("Sub Data/"));
    // Reads the file itself, which shows that the value was written to disk and is not just held
    // by the store.
    EXPECT_TRUE(readFile(m_program + QStringLiteral("Morvek.ini")).contains("DataPath=Sub Data/"));

    // Quotes and blanks in a folder name cannot make switches of their own.
    const QString odd = folder() + QStringLiteral("/x\" multistart \"autoLogin=1 it's/");
    // The name holds a double quote, blanks, an apostrophe and the words of two switches. The list
    // must still have exactly three entries, with the whole name inside the third.
    ASSERT_TRUE(restartWithDataFolder(odd));
    EXPECT_EQ(launchedArguments(args), (QStringList{"wait:2", "multistart", QStringLiteral("DataPath=") + odd}));
    EXPECT_EQ(terminations, 2);

    // Without the launcher, restartProgram falls back to the program's own executable name.
    QFile::remove(m_program + QStringLiteral("Start"));
    EXPECT_EQ(restartProgram(), PgmSetUnit::getExeName());
}

TEST_F(MainWindowSupportTest, WaitSwitchIsCappedAtTenSeconds)
{
    // The result counts quarter seconds: "2" gives 2 * 4 = 8, and "25" is cut to 10 seconds, so
    // 40. Text that is no number, an empty value and a negative one all give 0, no wait.
    const struct
    {
        const char* value;
        int quarters;
    } cases[] = {{"2", 8}, {"25", 40}, {"x", 0}, {"", 0}, {"-3", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(waitQuarterSeconds(QString::fromUtf8(c.value)), c.quarters) << c.value;
}

TEST_F(MainWindowSupportTest, BlockedWebLinksOpenNothingAndShowTheAddress)
{
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    openInternetLink(QStringLiteral("https://example.org/a"));
    // From here on a link goes to a message instead of the desktop. The single recorded request
    // below is therefore the first link, and the message carries the address of the second.
    WebLinksAllowed = false;
    openInternetLink(QStringLiteral("https://example.org/b"));
    // The recorder is a local object, so the global pointer to it is cleared before it is
    // destroyed.
    platform::setDesktopServices(nullptr);
    EXPECT_EQ(desktop.requests(), QStringList{"url:https://example.org/a"});
    EXPECT_EQ(m_ui->dialogs.lastText(), getText(7) + QStringLiteral("\r\rhttps://example.org/b"));
}

TEST_F(MainWindowSupportTest, ShortcutsAreValidDesktopEntries)
{
    // The suffix is recognised in either case and kept as typed. Another suffix, as in
    // "Check.lnk", counts as part of the name and gets ".desktop" added.
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {{"Deadlines", "Deadlines.desktop"},
                 {"Deadlines.DESKTOP", "Deadlines.DESKTOP"},
                 {"Deadlines.desktop", "Deadlines.desktop"},
                 {"Check.lnk", "Check.lnk.desktop"}};
    for (const auto& c : cases)
        EXPECT_EQ(shortcutFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;

    const QString links = folder() + QStringLiteral("/autostart");
    // Holds a double quote, a blank and a dollar sign, which need quoting or escaping in an Exec
    // line.
    const QString target = m_program + QStringLiteral("Mor\"vek $1");
    ASSERT_TRUE(createShortcut(target, {QStringLiteral("deadlines"), QStringLiteral("100%"), QStringLiteral("a b")},
                               links, QStringLiteral("Deadline check")));
    const QString path = links + QStringLiteral("/Deadline check.desktop");
    const QByteArray text = readFile(path);
    // Two layers of escaping meet here. Inside the quoted program name the quote and the dollar
    // sign each get a backslash, and the file format doubles that backslash, so the file holds two
    // before each. A percent sign introduces a field code, so "100%" is written as "100%%". An
    // argument is quoted only where it needs it: deadlines stays bare, "a b" does not.
    EXPECT_TRUE(text.contains("Exec=\"" + (m_program.toUtf8() + "Mor\\\\\"vek \\\\$1\" deadlines 100%% \"a b\"")))
        << text.constData();
    EXPECT_FALSE(createShortcut(QString(), {}, links, QStringLiteral("x")));
    // The program an entry starts reads back as written, whatever its name holds.
    for (const QString& program : {target, m_program + QStringLiteral("morvek"),
                                   m_program + QStringLiteral(" lead\\ing 100%/`x`"), QStringLiteral("morvek")}) {
        // Round.desktop is written anew for each program, so creating a shortcut must replace an
        // existing one.
        ASSERT_TRUE(createShortcut(program, {QStringLiteral("a b")}, links, QStringLiteral("Round")));
        EXPECT_EQ(shortcutTarget(links + QStringLiteral("/Round.desktop")), program) << program.toStdString();
    }
    // An Exec line counts only in the desktop entry's own group. One under another heading gives
    // an empty target, just as a missing file does.
    writeFile(links + QStringLiteral("/notes.desktop"), "[Other]\nExec=/bin/sh\n");
    EXPECT_EQ(shortcutTarget(links + QStringLiteral("/notes.desktop")), QString());
    EXPECT_EQ(shortcutTarget(links + QStringLiteral("/missing.desktop")), QString());

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The checks above have already run. Only the outside validator's opinion is left out where
    // the tool is not installed.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    QProcess check;
    check.start(validator, {path});
    ASSERT_TRUE(check.waitForFinished(morvek::test::HangMs));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().constData();
}

TEST_F(MainWindowSupportTest, ButtonBarsShrinkToTheirCaptionsWhenNarrow)
{
    QWidget panel;
    QList<QToolButton*> buttons;
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(&panel);
        b->setText(i == 0 ? QStringLiteral("A long caption here") : QStringLiteral("Ok"));
        // The buttons are placed in reverse, at x = 30, 20, 10 and 0, so the last one created
        // stands leftmost. This shows that the bar is ordered by position and not by creation.
        b->setGeometry((3 - i) * 10, 0, 50, 24);
        buttons << b;
    }
    TButtonBar bar;
    collectTabButtons(&panel, bar);
    ASSERT_EQ(bar.buttons.size(), 4);
    EXPECT_EQ(bar.buttons.first(), buttons.last());

    // 320 pixels for four buttons give 80 each, placed at 0, 80, 160 and 240.
    panel.resize(320, 30);
    arrangeTabButtons(bar);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar.buttons[i]->width(), 80);
        EXPECT_EQ(bar.buttons[i]->x(), i * 80);
    }
    // Four times 80 no longer fits into 300. The short captions drop to 60, and the long one, now
    // last in the bar, keeps more.
    panel.resize(300, 30);
    arrangeTabButtons(bar);
    EXPECT_EQ(bar.buttons[0]->width(), 60);
    EXPECT_GT(bar.buttons[3]->width(), 60);
    EXPECT_EQ(bar.buttons[1]->x(), 60);

    // This is the third button of the bar. The panel is never shown, so isVisible() would be false
    // for all four; only a button's own hidden state can tell this one apart.
    buttons[1]->hide();
    arrangeTabButtons(bar);
    // Three buttons fit at 80 each again.
    EXPECT_EQ(bar.buttons[3]->x(), 80 * 2);
}

TEST_F(MainWindowSupportTest, CaptionFontShrinksToEightAtMost)
{
    QWidget form;
    setMainForm(&form);
    QLabel label;
    label.resize(400, 20);
    EXPECT_TRUE(setTextFitFont(&label, QStringLiteral("Short")));
    // The text fits at the starting size of 10 points, so the font is not reduced.
    EXPECT_EQ(label.font().pointSize(), 10);
    label.resize(20, 20);
    // The font shrinks no further than 8 points. The result is false when the text is still too
    // wide, and the label keeps the smallest size.
    EXPECT_FALSE(setTextFitFont(&label, QStringLiteral("A caption far too wide for twenty pixels")));
    EXPECT_EQ(label.font().pointSize(), 8);
    setMainForm(nullptr);
    // Without a main form the answer is true, although the label is still only 20 pixels wide.
    EXPECT_TRUE(setTextFitFont(&label, QStringLiteral("Anything")));
}

// A text said to fit an edit field shows from its first letter: the field's frame and margins are not room
// for text.
TEST_F(MainWindowSupportTest, AnEditFieldsTextThatFitsShowsItsFirstLetter)
{
    QWidget form;
    setMainForm(&form);
    QLineEdit edit;
    const QString text = QStringLiteral("Doppelzylinder mit Not- und Gefahrenfunktion");
    int fitting = 0;
    for (int width = 100; width <= 420; width += 1) {
        // An earlier, narrower round may have shrunk the font, so each width starts from the
        // default one.
        edit.setFont(QFont());
        edit.resize(width, 24);
        edit.setText(text);
        // Only widths for which the helper claims a fit are checked; what happens at the others is
        // not this test's concern.
        if (!setTextFitFont(&edit, text))
            continue;
        ++fitting;
        // With the cursor at the end, the field scrolls its text to the left if the text is wider
        // than the room. The scroll position is worked out while painting, hence the grab() that
        // follows. If position 0 is still at the left edge, nothing was scrolled away.
        edit.end(false);
        (void)edit.grab();
        ASSERT_EQ(edit.cursorPositionAt(QPoint(1, edit.height() / 2)), 0) << width << " pixels";
    }
    // Guards against an empty success: if the helper never claimed a fit, the loop would check
    // nothing.
    EXPECT_GT(fitting, 100);
    setMainForm(nullptr);
}

TEST_F(MainWindowSupportTest, ViewTabsAndSortingLandInTheUserRecord)
{
    // Passing -1 only asks for the flag, but it lengthens the string with zeros up to the page
    // asked for: three characters here, six for pgCabinet.
    EXPECT_EQ(viewTabFlag(shell::pgLimits, -1), 0);
    EXPECT_EQ(ViewTabFlags, QStringLiteral("000"));
    EXPECT_EQ(viewTabFlag(shell::pgCabinet, -1), 0);
    EXPECT_EQ(ViewTabFlags, QStringLiteral("000000"));
    // This page has no flag of its own: the answer is -1 and the string stays as it was.
    EXPECT_EQ(viewTabFlag(shell::pgKeys, 1), -1);
    EXPECT_EQ(ViewTabFlags, QStringLiteral("000000"));
    EXPECT_EQ(viewTabFlag(shell::pgCyls, 1), 1);
    EXPECT_EQ(ViewTabFlags, QStringLiteral("000010"));

    // Each entry is a one-character index, "=", the natural sort flag, the compare mode and a tab.
    // Index 4 with flag 1 and mode 2 gives "4=12", and index 12 is written as C. Indexes where
    // both values are 0 are left out.
    UnitMorvek100::NaturalSortFlags[4] = 1;
    UnitMorvek100::CompareModes[4] = 2;
    UnitMorvek100::CompareModes[12] = 1;
    EXPECT_EQ(makeViewSortText(), QStringLiteral("4=12\tC=01\t"));
    UnitMorvek100::NaturalSortFlags[10] = 1;
    EXPECT_EQ(makeViewSortText(), QStringLiteral("4=12\tA=10\tC=01\t"));

    const int64_t user = add(1, "Erika");
    // The settings are saved in the record of the logged-in user, so a login has to be in place
    // first.
    RunStateUnit::runState().LoggedIn = true;
    RunStateUnit::runState().LoggedUserId = user;
    saveViewSortSettings();
    EXPECT_EQ(db().getIniValue(user, "ViewSort"), QByteArray("4=12\tA=10\tC=01\t"));

    QTabWidget tabs;
    for (int i = 0; i < shell::PageCount; ++i)
        tabs.addTab(new QWidget, QString::number(i));
    setPageControl(&tabs);
    OnSwitchToPage = [&](int page, bool) {
        tabs.setTabVisible(page, true);
        tabs.setCurrentIndex(page);
    };
    // A 1 shows a tab and a 0 hides it. The third character belongs to pgLimits, which is
    // therefore hidden.
    ViewTabFlags = QStringLiteral("110011");
    applyViewTabs();
    EXPECT_FALSE(tabs.isTabVisible(shell::pgLimits));
    EXPECT_TRUE(tabs.isTabVisible(shell::pgKeys));
    // When the page in front is hidden, the window goes back to this one.
    PreviousPage = shell::pgKeys;
    tabs.setCurrentIndex(shell::pgCyls);
    // Hiding the page clears the fifth flag, so "110011" becomes "110001". The record then holds
    // two more zeros for the last two tabs.
    toggleViewTab(shell::pgCyls, true);
    EXPECT_EQ(tabs.currentIndex(), shell::pgKeys);
    EXPECT_FALSE(tabs.isTabVisible(shell::pgCyls));
    // The users' and the groups' tabs stand last, hidden as the flags applied say.
    EXPECT_EQ(db().getIniValue(user, "ViewTab"), QByteArray("11000100"));
    // This brings the hidden page back and to the front. With false the change stays in memory,
    // which is why the user record still has a 0 in third place at the end.
    toggleViewTab(shell::pgLimits, false);
    EXPECT_EQ(tabs.currentIndex(), shell::pgLimits);

    // Another workstation holds the write lock: nothing is stored and nothing is said.
    const int before = static_cast<int>(m_ui->dialogs.shown().size());
    StoreWorker holder;
    ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    saveViewTabSettings();
    EXPECT_EQ(ViewTabFlags, QStringLiteral("11100100"));
    EXPECT_EQ(holder.finish(), 0);
    // Reloaded once the lock is gone, so the comparison is with what is really stored and not with
    // a value kept in memory.
    db().reloadDB();
    EXPECT_EQ(db().getIniValue(user, "ViewTab"), QByteArray("11000100"));
    EXPECT_EQ(static_cast<int>(m_ui->dialogs.shown().size()), before) << m_ui->dialogs.lastText().toStdString();
}

TEST_F(MainWindowSupportTest, ReceiptPdfIsFoundOnlyByAWellFormedGuid)
{
    UnitMorvek100::DocPathSetting = folder() + QStringLiteral("/Docs/");
    const QString guid = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    writeFile(folder() + QStringLiteral("/Docs/2023/2023-05-01 10.00 #receipt ") + guid + QStringLiteral(".pdf"),
              "%PDF");
    // A second PDF in the same folder, there to be hit by the malformed values below if they were
    // used as a pattern, a part of a name or a path.
    writeFile(folder() + QStringLiteral("/Docs/2023/other.pdf"), "%PDF");
    TOwnerInfo possession;
    possession.pdfGuid = guid;
    // The file lies in the 2023 folder, matching date but not pdfDate. It must be found although
    // the two years differ.
    possession.pdfDate = QStringLiteral("2024-01-02");
    possession.date = QStringLiteral("2023-05-01");
    EXPECT_TRUE(findReceiptPdfOfHolding(possession, false, false).endsWith(guid + QStringLiteral(".pdf")));

    // "er" is the end of "other", "{0F8FAD5B}" is a GUID cut short, and "../2023/other" is a path
    // to the second file. None of them may find anything.
    for (const char* bad : {"", "*", "er", "{0F8FAD5B}", "../2023/other"}) {
        possession.pdfGuid = QString::fromUtf8(bad);
        EXPECT_TRUE(findReceiptPdfOfHolding(possession, false, false).isEmpty()) << bad;
    }
    UnitMorvek100::DocPathSetting.clear();
}

// "Show receipt" hands the kept receipt over as linked files are, judged as opened: a file put under the receipt's
// name that the desktop would run never reaches it, and is refused with a word; a link put there is no receipt the
// program kept and is not found (the caller then offers a new one); the receipt itself is handed over.
TEST_F(MainWindowSupportTest, AKeptReceiptIsHandedOverAsItWasJudged)
{
    UnitMorvek100::DocPathSetting = folder() + QStringLiteral("/Docs/");
    const QString guid = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    const QString receipt =
        folder() + QStringLiteral("/Docs/2023/2023-05-01 10.00 #receipt ") + guid + QStringLiteral(".pdf");
    const QString tool = folder() + QStringLiteral("/tool.exe");
    writeFile(tool, "x");
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    TOwnerInfo possession;
    possession.pdfGuid = guid;
    possession.pdfDate = QStringLiteral("2023-05-01");
    writeFile(receipt, "%PDF-1.4\n");
    // Taken while the receipt is still an ordinary file. In the last case it is a link, and the
    // canonical path would then be that of the program.
    const QString opened = QFileInfo(receipt).canonicalFilePath();
    const struct
    {
        const char* what;
        QByteArray content; // empty: a link to the program
        bool opened;
        bool refused; // told so
    } cases[] = {
        {"the receipt", "%PDF-1.4\n%%EOF\n", true, false},
        {"a launcher", "[Desktop Entry]\nExec=x\n", false, true},
        {"a program", QByteArray("\177ELF\2\1\1"), false, true},
        {"a link to a program", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the previous case has to go first, because a link cannot be created where a
        // file already exists.
        QFile::remove(receipt);
        if (c.content.isEmpty())
            ASSERT_TRUE(QFile::link(tool, receipt));
        else
            writeFile(receipt, c.content);
        const int before = static_cast<int>(m_ui->dialogs.shown().size());
        EXPECT_EQ(openReceiptPdf(possession, false), c.opened);
        // Counts only the messages of this case: one more for a refusal, none for a receipt that
        // was opened or not found.
        EXPECT_EQ(static_cast<int>(m_ui->dialogs.shown().size()), before + (c.refused ? 1 : 0));
    }
    platform::setDesktopServices(nullptr);
    // The receipt the program kept reaches the desktop as a private copy of what was judged.
    ASSERT_EQ(desktop.requests().size(), 1);
    EXPECT_TRUE(desktop.requests().first().startsWith(QStringLiteral("document:")));
    EXPECT_NE(desktop.requests().first(), QStringLiteral("document:") + opened);
    // The first nine characters are "document:", and what follows is the path of the copy. Its
    // content must be that of the first case, although the receipt itself was replaced several
    // times since.
    EXPECT_EQ(readFile(desktop.requests().first().mid(9)), "%PDF-1.4\n%%EOF\n");
    UnitMorvek100::DocPathSetting.clear();
}

TEST_F(MainWindowSupportTest, TitlesAndFolders)
{
    EXPECT_EQ(buildLongTitle(QString()), getText(8));
    EXPECT_TRUE(getText(8).startsWith(QStringLiteral("Morvek  -  ")));
    EXPECT_EQ(buildLongTitle(QStringLiteral("Client")), QStringLiteral("Client  -  ") + getText(8));
    EXPECT_EQ(buildWindowCaption(QString()), QStringLiteral("Morvek"));
    // Time travel mode adds its note to the caption, even when no client name is given.
    RunStateUnit::runState().TimeTravelMode = true;
    EXPECT_EQ(buildWindowCaption(QString()), QStringLiteral("Morvek  -  ") + UnitMorvek100::getText(107));

    EXPECT_EQ(makeDataFileFilter(false), UnitMorvek100::getText(103) + QStringLiteral("|Data.vdb;Data.vdbX"));
    // Fields.csv does not exist here. With false as the second argument the path is returned all
    // the same; with true a missing file gives an empty one.
    EXPECT_EQ(findSystemFile(QStringLiteral("Fields.csv"), false, false),
              m_program + QStringLiteral("System/Fields.csv"));
    EXPECT_TRUE(findSystemFile(QStringLiteral("Fields.csv"), true, false).isEmpty());
    ScopedLanguage language(langGerman, langEnglish);
    ASSERT_TRUE(language.loaded());
    EXPECT_EQ(getHelpFolder(), m_program + QStringLiteral("System/Languages/de/Help/"));
    // The help folder follows the current language, so switching it at run time moves the path
    // from "de" to "en".
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(getHelpFolder(), m_program + QStringLiteral("System/Languages/en/Help/"));
    LngEnv()->setLanguage(langGerman, langEnglish);
    EXPECT_TRUE(getHelpFilePath(QStringLiteral("index.html"), true).isEmpty());
    EXPECT_TRUE(getHelpFilePath(QString(), false).isEmpty());
    // The extra pattern joins the entry for all images, and the extra filter goes at the very end,
    // behind TIFF.
    EXPECT_EQ(makeImageFileFilter(QStringLiteral(";*.svg"), QStringLiteral("|SVG|*.svg")),
              UnitMorvek100::getText(95) +
                  QStringLiteral("|*.jp*;*.bmp;*.gif;*.png;*.tif*;*.svg|JPEG|*.jp*|BMP|*.bmp|GIF|*.gif|PNG|*.png|TIFF|"
                                 "*.tif*|SVG|*.svg"));
}

} // namespace
} // namespace morvek::test

namespace morvek::test {
namespace {

// The export's default name is the word for a table in the user's language and today as yyyy-mm-dd, the form of
// every offered name: a German list is no "Table", and no date form of one country.
TEST_F(MainWindowSupportTest, TheExportNameIsTheTableInTheUsersLanguageAndTheIsoDate)
{
    // A fixed clock makes the date in the name predictable.
    m_ui->clock.setNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    {
        // The inner block ends the German setting before the English one is made, so the two do
        // not overlap.
        ScopedLanguage german(langGerman, langEnglish);
        ASSERT_TRUE(german.loaded());
        EXPECT_EQ(makeExportFileName(), QStringLiteral("Tabelle 2026-12-15.xlsx"));
    }
    ScopedLanguage english(langEnglish, langGerman);
    EXPECT_EQ(makeExportFileName(), QStringLiteral("Table 2026-12-15.xlsx"));
}

// "Show receipt" where no program opens PDF files says so, in the words the window after a print uses.
TEST_F(MainWindowSupportTest, AReceiptNothingOpensIsTold)
{
    const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // Written without a closing slash, unlike in the tests above; the receipt must be found either
    // way.
    UnitMorvek100::DocPathSetting = folder() + QStringLiteral("/Documents");
    const QString receipt =
        folder() + QStringLiteral("/Documents/2024/2024-03-05 10.15 #0007 ") + guid + QStringLiteral(".pdf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(receipt).absolutePath()));
    writeFile(receipt, "%PDF-1.4");
    TOwnerInfo holding;
    holding.pdfGuid = guid;
    holding.pdfDate = QStringLiteral("2024-03-05");
    holding.date = QStringLiteral("2024-03-05");
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "a viewer" : "no viewer");
        // The flag decides whether this recorder reports that a program took the file.
        platform::RecordingDesktopServices desktop(opens);
        platform::setDesktopServices(&desktop);
        m_ui->dialogs.clear();
        // The result is true in both rounds: it says that the receipt was found and handed over,
        // not that a program opened it.
        EXPECT_TRUE(openReceiptPdf(holding, false));
        platform::setDesktopServices(nullptr);
        ASSERT_EQ(desktop.requests().size(), 1);
        EXPECT_TRUE(isCopyRequestOf(desktop.requests().first(), receipt)) << desktop.requests().first().toStdString();
        if (opens) {
            EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
        } else {
            ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
            // The desktop was given a copy, but the message names the kept receipt, which is the
            // path the user knows.
            EXPECT_EQ(m_ui->dialogs.lastText(), OpenDocumentUnit::nothingOpensText(receipt) + QLatin1Char('\n') + receipt);
        }
    }
    UnitMorvek100::DocPathSetting.clear();
}

TEST_F(MainWindowSupportTest, GridExportShowsTheFileOrSaysItFailed)
{
    MockImportServices exchange;
    ScopedImportServices scoped(exchange);
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    const QString file = folder() + QStringLiteral("/Table.xlsx");
    // Gives the name suggested in the last file dialog, or an empty string if none was opened.
    // That tells a missing right, where no dialog appears, from an export that was offered.
    const auto offered = [&] {
        const auto& asked = m_ui->dialogs.fileDialogs();
        return asked.isEmpty() ? QString() : asked.last().fileName;
    };
    QStandardItemModel grid(2, 2);
    // Without the print right nothing is offered.
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
    EXPECT_FALSE(exportGridToFile(grid, 1, 1, nullptr));
    EXPECT_TRUE(offered().isEmpty());
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    using ::testing::_;
    // A written table is there to be shown, as the writer leaves it.
    EXPECT_CALL(exchange, exportGridToFile(_, 1, 1, file, 10))
        .WillOnce([](const TGridRowSource&, int, int, const QString& name, int) { return writtenFile(name); })
        .WillOnce(::testing::Return(false));
    m_ui->dialogs.queueFileName(file);
    EXPECT_TRUE(exportGridToFile(grid, 1, 1, nullptr));
    EXPECT_EQ(offered(), makeExportFileName());
    EXPECT_TRUE(offered().endsWith(QStringLiteral(".xlsx")));
    EXPECT_FALSE(offered().contains(QLatin1Char('/')));
    EXPECT_EQ(m_ui->dialogs.fileDialogs().last().kind, platform::FileDialogKind::Save);
    EXPECT_EQ(desktop.requests(), QStringList{QStringLiteral("show:") + file});
    // The second export meets the writer's second answer, a failure, so the user gets a message
    // and no file is shown.
    m_ui->dialogs.queueFileName(file);
    EXPECT_FALSE(exportGridToFile(grid, 1, 1, nullptr));
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(74));
    // Cancelled: nothing is written.
    m_ui->dialogs.queueFileName(QString());
    // The writer expects exactly two calls and has had both, so a cancelled dialog that still
    // reached it would fail the test.
    EXPECT_FALSE(exportGridToFile(grid, 1, 1, nullptr));
    platform::setDesktopServices(nullptr);
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
}

} // namespace
} // namespace morvek::test

namespace morvek::test {
namespace {

// The export of a window's grid waits under a panel of its own over that window, gone once the file is written.
TEST_F(MainWindowSupportTest, GridExportWaitsUnderAPanelOverItsWindow)
{
    MockImportServices exchange;
    ScopedImportServices scoped(exchange);
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    QWidget window;
    window.resize(800, 600);
    // A child widget counts as visible only when its window is shown, and the check on the panel
    // below relies on that.
    window.show();
    // Filled in from inside the writer, since the panel is already gone when the export returns.
    // It stays empty if no visible panel was found.
    QString shownWhileWriting;
    EXPECT_CALL(exchange, exportGridToFile).WillOnce([&](const TGridRowSource&, int, int, const QString& name, int) {
        if (const auto* panel = window.findChild<TWaitPanel*>(); panel && panel->isVisible())
            shownWhileWriting = panel->messageLabel()->text();
        return writtenFile(name);
    });
    m_ui->dialogs.queueFileName(folder() + QStringLiteral("/Table.xlsx"));
    QStandardItemModel grid(2, 2);
    EXPECT_TRUE(exportGridToFile(grid, 0, 0, &window));
    EXPECT_EQ(shownWhileWriting, UnitMorvek100::getText(45));
    EXPECT_EQ(window.findChild<TWaitPanel*>(), nullptr);

    // The panel's Cancel reaches the writer through the installed panel, and the user learns that nothing was
    // written, not that the export failed; nothing is shown.
    bool stopped = false;
    // The newer expectation takes this call, as the first one has already been used up.
    EXPECT_CALL(exchange, exportGridToFile).WillOnce([&](auto&&...) {
        // Without a panel or a Cancel button the writer returns early. stopped then stays false
        // and the test fails with a clear message instead of crashing.
        auto* panel = window.findChild<TWaitPanel*>();
        if (!panel || !panel->cancelButton())
            return true;
        panel->cancelButton()->click();
        // Asked through the global wait panel, the way a writer that knows nothing of the window
        // would learn of the click.
        stopped = platform::waitPanel().cancelled();
        return false;
    });
    m_ui->dialogs.queueFileName(folder() + QStringLiteral("/Table.xlsx"));
    EXPECT_FALSE(exportGridToFile(grid, 0, 0, &window));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(m_ui->dialogs.lastText(),
              LngUnit::translateGerman("Der Export wurde abgebrochen. Es wurde keine Datei geschrieben."));
    // The one request is still that of the first export.
    EXPECT_EQ(desktop.requests().size(), 1);
    EXPECT_EQ(window.findChild<TWaitPanel*>(), nullptr);
    platform::setDesktopServices(nullptr);
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
}

TEST_F(MainWindowSupportTest, UpgradeHintOnlyOnceAndOnlyAfterVersionsBefore2021)
{
    // The version values are written under a home folder of the test's own, not the user's.
    ScopedHome home;
    PgmSet().registryKey = UnitMorvek100::ProgramRegistryKey;
    // The case without a value has to come first, because values written by the later ones stay
    // until overwritten. "2021-01" marks the limit and gives no hint, "2019-11" lies before it and
    // gives one, and "3.1" does not have the year form and gives none.
    const struct
    {
        const char* version; // nullptr: no value
        int hints;
    } cases[] = {{nullptr, 0}, {"2021-01", 0}, {"2024-04", 0}, {"2019-11", 1}, {"3.1", 0}};
    for (const auto& c : cases) {
        if (c.version) {
            ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("Ver"), QString::fromUtf8(c.version)));
        }
        // Cleared for each case, since this flag is what holds back the second hint. The two calls
        // below must together show at most one.
        UpgradeHintShown = false;
        readPreviousVersion();
        const int before = static_cast<int>(m_ui->dialogs.shown().size());
        showUpgradeHint();
        showUpgradeHint();
        EXPECT_EQ(static_cast<int>(m_ui->dialogs.shown().size()) - before, c.hints) << (c.version ? c.version : "-");
    }
    // The fixture does not reset these two, so the test does it for those that follow.
    OlderVersionBefore = false;
    UpgradeHintShown = false;
}

} // namespace
} // namespace morvek::test
