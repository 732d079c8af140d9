/*
 * Exercises the turning of HTML text into a PDF along three routes: an external wkhtmltopdf
 * program, the wkhtmltox library and the program's own engine, plus the preparing and splitting of
 * the HTML beforehand. Most tests share a fixture that points the converter at an ini file in the
 * test's folder and offers a print order. A test writes the ini, often with a shell script as the
 * program, converts, and then examines the PDF, the recorded calls, the messages and what is left
 * in the temporary folder. The ini has to be written before the conversion that is to use it.
 * Small files next to the script switch its behaviour, and tests that need real tools skip
 * themselves where these are not installed.
 */
#include "printing/HtmlToPdfUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/HashUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/PinnedFolder.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "printing/ToolRunUnit.h"
#include "printing/renderer/DOMUnit.h"
#include "printing/renderer/RenderOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "tests/printing/ListPagesCheck.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <set>
#include <unistd.h>

namespace morvek::test {
namespace {

using namespace HtmlToPdfUnit;

// Holds what the conversions of one test share. The converter's settings are reached through
// static functions and so outlive a fixture object, which is why they are reset on both sides of
// each test. GoogleTest builds a new object for each test, so the order starts afresh there, but
// not between two conversions within one test.
class HtmlToPdfTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        // The reset comes before the new ini path is set, so that nothing an earlier test loaded
        // is still in use when this test names its own settings file.
        wkHtmlToXDynamic::resetForTests();
        wkHtmlToXDynamic::setMachineSettingsFile(iniPath());
        // dataFolder() ends with a slash and takes the name directly, while folder() has none and
        // its callers add one. Mixing the two up gives a path beside the folder instead of inside
        // it.
        order.pdfFileName = dataFolder() + QStringLiteral("Dokument.pdf");
    }
    void TearDown() override
    {
        // The path is emptied and the state dropped before the base class tears down, so that the
        // converter does not go on pointing at an ini of a finished test.
        wkHtmlToXDynamic::setMachineSettingsFile({});
        wkHtmlToXDynamic::resetForTests();
        PrintingFixture::TearDown();
    }
    QString iniPath() const { return folder() + QStringLiteral("/machine/PdfConverter.ini"); }
    QString recordPath() const { return folder() + QStringLiteral("/record.txt"); }
    void writeIni(const QByteArray& text) { writeFile(iniPath(), text); }
    // A program standing in for wkhtmltopdf: records its arguments, runs "plant.sh" (what another local user
    // does meanwhile), then exits with the code in "exit.txt", hangs when "sleep.txt" exists, and otherwise
    // writes a small PDF to its last argument. It is given the time limit, by default one that only a hang reaches.
    void useRecordingProgram(int timeLimitSeconds = morvek::test::HangMs / 1000)
    {
        // The order within the script matters. Arguments are recorded first, so even a run that
        // fails or hangs leaves a record, and each run overwrites the one before. The sleep is
        // started with exec and so takes the place of the shell: killing the process ends the
        // sleep itself. It lasts twice HangMs, so a test that ends within HangMs cannot have
        // waited for it. The empty loop leaves the last argument, the output path, in $last.
        const QString script = folder() + QStringLiteral("/fake-wkhtmltopdf");
        const QByteArray dir = QFile::encodeName(folder());
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir + "/record.txt'\n" + "[ -f '" + dir +
                              "/plant.sh' ] && . '" + dir + "/plant.sh'\n" + "[ -f '" + dir +
                              "/sleep.txt' ] && exec sleep " +
                              QByteArray::number(2 * morvek::test::HangMs / 1000) + "\n" + "[ -f '" + dir +
                              "/exit.txt' ] && exit $(cat '" + dir +
                              "/exit.txt')\n" + "for last; do :; done\n" +
                              "printf '%%PDF-1.4\\n%% stand-in\\n%%%%EOF\\n' > \"$last\"\n");
        // The script can be started only once it has the execute bit, so this has to follow the
        // writing of the file and come before any conversion.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeIni("[wkhtmltopdf]\nProgramPath=" + QFile::encodeName(script) +
                 "\nTimeLimitSeconds=" + QByteArray::number(timeLimitSeconds) + "\n");
    }
    // Gives one entry for each argument of the latest run. An empty argument leaves an empty line,
    // which is dropped here, so positions are best counted from the end, where the input and
    // output stand. An empty list means that the program was not started.
    QStringList recordedArguments() const
    {
        QFile f(recordPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Lists the HTML documents that a conversion left in the temporary folder. If no folder name
    // comes back there is nothing to look through, and that counts as nothing left; a QDir on an
    // empty path would list the current folder instead.
    QStringList htmFiles() const
    {
        QString temp;
        WideSLUnit::getInstanceTempFolder(temp, false);
        return temp.isEmpty() ? QStringList() : QDir(temp).entryList({QStringLiteral("*.htm")});
    }
    // The log must hold at least one entry, as an empty one would give the index -1.
    TStatusEntry* lastStatus() const { return StatusLog()->entry(StatusLog()->count() - 1); }

    // Carries results as well as settings: the notes, the temporary file's name and the cancelled
    // flag are read from it after a run. A test that converts twice has to clear what it wants to
    // check anew.
    TPrintOrder order;
};

TEST_F(HtmlToPdfTest, ProgramArgumentsCarryTheSettingsAsOptions)
{
    order.landscape = true;
    const QStringList args = programArguments(order, QStringLiteral("/t/in.htm"), QStringLiteral("/t/out.pdf"));
    // Gives the argument that follows the first occurrence of an option. The placeholder comes
    // back both when the option is absent and when it is the last argument, so a missing setting
    // shows as a failed comparison and not as an index out of range.
    auto after = [&](const char* option) {
        const qsizetype i = args.indexOf(QString::fromLatin1(option));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QStringLiteral("<missing>");
    };
    EXPECT_EQ(after("--dpi"), QStringLiteral("300"));
    EXPECT_EQ(after("-O"), QStringLiteral("Landscape"));
    EXPECT_EQ(after("-L"), QStringLiteral("22mm"));
    EXPECT_EQ(after("-R"), QStringLiteral("15mm"));
    EXPECT_EQ(after("-T"), QStringLiteral("16mm"));
    EXPECT_EQ(after("-B"), QStringLiteral("16mm"));
    EXPECT_EQ(after("--encoding"), QStringLiteral("utf-8"));
    EXPECT_EQ(after("--footer-right"), QStringLiteral("[page]/[topage]"));
    EXPECT_TRUE(args.contains(QStringLiteral("--disable-javascript")));
    EXPECT_TRUE(args.contains(QStringLiteral("--disable-local-file-access")));
    EXPECT_FALSE(args.contains(QStringLiteral("--enable-local-file-access")));
    // The option is repeated, once for each folder, so after() would find only the first. The loop
    // ends one short of the list so that i + 1 stays valid, and the comparison wants the same
    // folders in the same order.
    QStringList allowed;
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--allow"))
            allowed << args.at(i + 1);
    EXPECT_EQ(allowed, allowedFolders());
    EXPECT_TRUE(allowed.contains(dataFolder()));
    EXPECT_EQ(args.mid(args.size() - 2), (QStringList{QStringLiteral("/t/in.htm"), QStringLiteral("/t/out.pdf")}));
    order.landscape = false;
    // Only the orientation is read from this second list, so empty paths will do.
    EXPECT_EQ(programArguments(order, {}, {}).at(programArguments(order, {}, {}).indexOf(QStringLiteral("-O")) + 1),
              QStringLiteral("Portrait"));
}

// A letter that no installed face has is left out by the converter as by the own engine, and the user is told so
// in the same words, naming each letter once; a text whose letters a face has tells nothing.
TEST_F(HtmlToPdfTest, LettersNoFaceHasAreNamedAsTheOwnEngineNamesThem)
{
    // Both letters lie beyond U+FFFF and take two UTF-16 units each. The string is therefore four
    // units long, and left(2) further down cuts out the whole first letter, not half of one.
    const char32_t none[] = {0x13000, 0x13001};
    const QString missing = QString::fromUcs4(none, 2);
    // The outcome hangs on the fonts of the machine. The test makes sense only if plain Latin text
    // gives no note and these two letters do, so both are probed before anything is converted.
    if (!RenderOrderUnit::lettersLeftOutNote(QStringLiteral("Name")).isEmpty() ||
        RenderOrderUnit::lettersLeftOutNote(missing).isEmpty())
        GTEST_SKIP() << "an installed face has U+13000";
    const QString html = QStringLiteral("<html><body><p>Name A") + missing + QStringLiteral("B ") + missing.left(2) +
                         QStringLiteral(" Ende</p></body></html>");
    TRenderOrder own;
    own.html = html.toUtf8();
    // Codes up to rOk count as success and those above it as errors; the stopped prints further
    // down are read by the same rule.
    ASSERT_LE(own.execute().code, rOk) << own.errorText.toStdString();
    ASSERT_EQ(own.notes.size(), 1);
    // The text holds U+13000 twice and U+13001 once. The note must name the first with a comma
    // after it and end with the second, so the later repeat of U+13000 is not listed again.
    EXPECT_TRUE(own.notes.front().contains(QStringLiteral("U+13000, ")) &&
                own.notes.front().endsWith(QStringLiteral("U+13001")))
        << own.notes.front().toStdString();

    // The script does not look at the document it is given, so the notes expected here have to
    // come from the conversion code around it and not from the program.
    useRecordingProgram();
    ASSERT_TRUE(convertHtmlTextToPdf(html, &order));
    EXPECT_EQ(order.outputNotes, own.notes);
    // The same order is used again. Without clearing, notes from the first run could not be told
    // from notes of the second.
    order.outputNotes.clear();
    ASSERT_TRUE(convertHtmlTextToPdf(QStringLiteral("<p>Name AB Ende</p>"), &order));
    EXPECT_TRUE(order.outputNotes.isEmpty());
}

TEST_F(HtmlToPdfTest, ProgramRunWritesInThePrivateFolderAndCleansUp)
{
    useRecordingProgram();
    // The old content does not begin with a PDF header, so finding one afterwards proves that the
    // user's own existing file was replaced.
    writeFile(order.pdfFileName, "old");
    ASSERT_TRUE(convertHtmlTextToPdf(QStringLiteral("<p>Grüße</p>"), &order));
    EXPECT_TRUE(readFile(order.pdfFileName).startsWith("%PDF-"));
    EXPECT_FALSE(order.pdfIsTemporary);
    const QStringList args = recordedArguments();
    ASSERT_GE(args.size(), 2);
    EXPECT_TRUE(args.at(args.size() - 2).endsWith(QStringLiteral(".htm")));
    // The name on the command line lies where no other user can put anything.
    QString temp;
    WideSLUnit::getInstanceTempFolder(temp, false);
    // absolutePath() gives the folder without a closing slash, while the temporary folder's name
    // has one, hence the added character. The check shows that the program was handed a path in
    // the temporary folder and not the document's final name.
    EXPECT_EQ(QFileInfo(args.last()).absolutePath() + u'/', temp);
    // In Qt's permission flags the digit 0x0070 stands for the group and 0x0007 for others, so the
    // mask proves that only the owner has any rights to the folder.
    EXPECT_EQ(QFileInfo(temp).permissions() & 0x0077, 0);
    EXPECT_FALSE(QFileInfo::exists(args.last()));
    EXPECT_TRUE(htmFiles().isEmpty());
    // Hidden files are listed as well, so that a partial file under a dotted name beside the
    // document would be noticed.
    EXPECT_EQ(QDir(dataFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Dokument.pdf")});
    EXPECT_EQ(lastStatus()->code, rOk);

    // A failing run leaves the old document and no temporary file behind.
    writeFile(folder() + QStringLiteral("/exit.txt"), "2");
    // The script leaves with the 2 from exit.txt before it reaches the line that writes a PDF. The
    // header read next therefore belongs to the document of the first run, which has to survive
    // the failure.
    EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_TRUE(readFile(order.pdfFileName).startsWith("%PDF-"));
    EXPECT_TRUE(htmFiles().isEmpty());
    EXPECT_EQ(lastStatus()->level, 3u);
    EXPECT_EQ(lastStatus()->code, rErr);
    EXPECT_EQ(lastStatus()->place, QStringLiteral("convertHtmlFileToPdf()"));
    EXPECT_EQ(lastStatus()->detail, order.pdfFileName.toUtf8());
    EXPECT_EQ(QDir(dataFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden).size(), 1);
}

// Another local user who may write the chosen folder puts a link or a file of their own at the document's name
// while the converter runs: nothing is written through it, nothing replaces it, and the user is told.
TEST_F(HtmlToPdfTest, ALinkOrForeignFilePlantedAtTheTargetIsNeverWrittenOrReplaced)
{
    useRecordingProgram();
    const QString victim = folder() + QStringLiteral("/private.txt");
    writeFile(victim, "secret");
    QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner);
    // The path goes into shell commands between single quotes, so the test folder's name must not
    // contain an apostrophe.
    const QByteArray target = QFile::encodeName(order.pdfFileName);
    struct Case
    {
        const char* what;
        QByteArray plant;
        bool needsSuperuser;
    };
    const Case cases[] = {
        {"link", "ln -s '" + QFile::encodeName(victim) + "' '" + target + "'\n", false},
        {"file of another user", "printf theirs > '" + target + "'; chown 65534:65534 '" + target + "'\n", true},
    };
    for (const Case& c : cases) {
        if (c.needsSuperuser && ::getuid() != 0)
            continue;
        // Removing a link takes away the link and not the file it points to, so the second case
        // starts with a free name and an unharmed victim. The dialogs are cleared as well, so that
        // the single message counted below belongs to this case.
        QFile::remove(order.pdfFileName);
        writeFile(folder() + QStringLiteral("/plant.sh"), c.plant);
        m_ui->dialogs.clear();
        EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order)) << c.what;
        EXPECT_EQ(readFile(victim), "secret") << c.what;
        // The victim was made readable for its owner alone. If its mode had been changed through
        // the link, group or other bits would show here although the content was still intact.
        EXPECT_EQ(QFileInfo(victim).permissions() & 0x0077, 0) << c.what;
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << c.what;
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(order.pdfFileName)) << c.what;
        // Qt lists broken links under the System filter, so a link is seen whether or not its
        // target exists. The planted entry must be the only one, with no partial file next to it.
        EXPECT_EQ(QDir(dataFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("Dokument.pdf")})
            << c.what;
        // Shows that the planted entry itself is still there: in the first case the name is still
        // a link, in the second still a plain file.
        EXPECT_EQ(QFileInfo(order.pdfFileName).isSymLink(), !c.needsSuperuser) << c.what;
    }
}

TEST_F(HtmlToPdfTest, RefusalsComeBeforeAnyRun)
{
    useRecordingProgram();
    // A name without a folder is refused. As the script writes its record before anything else, a
    // missing record shows that the program was not started at all.
    order.pdfFileName = QStringLiteral("Dokument.pdf");
    EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_FALSE(QFileInfo::exists(recordPath()));
    EXPECT_TRUE(htmFiles().isEmpty());

    order.pdfFileName.clear();
    // A list in which all texts are empty has nothing to convert. The refusal comes before a
    // temporary name is handed out, so the name in the order stays empty.
    EXPECT_FALSE(convertHtmlTextsToPdf({QString(), QString()}, &order));
    EXPECT_TRUE(order.pdfFileName.isEmpty());
    EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), nullptr));

    // Without a name the order gets a temporary one.
    ASSERT_TRUE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order));
    // The flag tells the caller that the name was made up by the conversion, in contrast to the
    // named document of the earlier test, where it stays false.
    EXPECT_TRUE(order.pdfIsTemporary);
    EXPECT_TRUE(order.pdfFileName.endsWith(QStringLiteral(".pdf")));
}

TEST_F(HtmlToPdfTest, ARunPastTheTimeLimitIsKilled)
{
    // The limit is one second, while sleep.txt, whose mere existence counts, makes the script
    // sleep for twice HangMs. Finishing below HangMs is possible only if the program was ended and
    // not waited for.
    useRecordingProgram(1);
    writeFile(folder() + QStringLiteral("/sleep.txt"), "");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_LT(timer.elapsed(), morvek::test::HangMs) << "the hung program was waited for, not killed";
    EXPECT_FALSE(QFileInfo::exists(order.pdfFileName));
    EXPECT_TRUE(htmFiles().isEmpty());
}

TEST_F(HtmlToPdfTest, SeveralTextsBecomeOnePdfThroughTheRealProgram)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")) ||
        !QFileInfo::exists(QStringLiteral("/usr/bin/qpdf")))
        GTEST_SKIP() << "wkhtmltopdf or qpdf is not installed";
    writeIni("[wkhtmltopdf]\nProgramPath=/usr/bin/wkhtmltopdf\n");
    // The empty text in the middle must not become a blank page: three texts go in and two pages
    // come out.
    ASSERT_TRUE(convertHtmlTextsToPdf(
        {QStringLiteral("<p>Erste Seite äöü</p>"), QString(), QStringLiteral("<p>Zweite Seite</p>")}, &order));
    QByteArray pages;
    EXPECT_EQ(runProgram(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), order.pdfFileName}, &pages), 0);
    EXPECT_EQ(pages.trimmed(), "2");
    const QString text = pdfText(order.pdfFileName);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Erste Seite äöü")));
    EXPECT_TRUE(text.contains(QStringLiteral("Zweite Seite")));
    EXPECT_TRUE(htmFiles().isEmpty());
}

// Through the real converter, a name whose letters no installed face has (a script without a face, private-use
// letters) gives the own engine's note, naming each letter the converter leaves out or draws as a box; a NUL the
// name carries prints nothing.
TEST_F(HtmlToPdfTest, TheRealProgramNamesLettersNoFaceHasAndPrintsNoNul)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    writeIni("[wkhtmltopdf]\nProgramPath=/usr/bin/wkhtmltopdf\n");
    const QString missing = QString::fromUtf8("ព្រីយ៉ា ปริยา \uE000");
    // By the HTML standard a reference to character 0 is read as U+FFFD, which would print as a
    // replacement sign. The last two checks of the test want both halves of the name joined with
    // nothing between them, and no such sign anywhere in the PDF's text.
    const QString html =
        QStringLiteral("<html><body><p>Erika&#0;Muster ") + missing + QStringLiteral(" Ende</p></body></html>");
    TRenderOrder own;
    own.html = html.toUtf8();
    ASSERT_LE(own.execute().code, rOk) << own.errorText.toStdString();
    ASSERT_EQ(own.notes, QStringList{RenderOrderUnit::lettersLeftOutNote(missing)});
    // Walks over code points and not UTF-16 units, leaving out the spaces, which are no missing
    // letters. Each is written with at least four hexadecimal digits in capitals, so 0xE000 is
    // looked for as "U+E000".
    for (const char32_t letter : QString(missing).remove(u' ').toUcs4())
        EXPECT_TRUE(
            own.notes.front().contains(QStringLiteral("U+%1").arg(uint(letter), 4, 16, QChar(u'0')).toUpper()))
            << QString::number(uint(letter), 16).toStdString();

    ASSERT_TRUE(convertHtmlTextToPdf(html, &order));
    EXPECT_EQ(order.outputNotes, own.notes);
    const QString text = pdfText(order.pdfFileName);
    EXPECT_TRUE(text.contains(QStringLiteral("ErikaMuster"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(QChar::ReplacementCharacter))) << text.toStdString();
}

// A list whose cells a style sheet sets larger than the text around them through the real converter, which
// repeats no table head by itself: the first cut into pages lets pages run over, which their count shows, and the
// list is cut shorter until every page begins with the headings and no row is cut apart.
TEST_F(HtmlToPdfTest, AListWhosePagesRanOverIsCutShorter)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")) ||
        !QFileInfo::exists(QStringLiteral("/usr/bin/qpdf")))
        GTEST_SKIP() << "wkhtmltopdf or qpdf is not installed";
    writeIni("[wkhtmltopdf]\nProgramPath=/usr/bin/wkhtmltopdf\n");
    const QStringList headings{QStringLiteral("Deadline"), QStringLiteral("Holder"), QStringLiteral("Key"),
                               QStringLiteral("Marking")};
    constexpr int Rows = 60;
    TTable table;
    table.getRow(0)->kind = rkHeader;
    for (qsizetype c = 0; c < headings.size(); ++c)
        table.setCellText(static_cast<int32_t>(c), 0, headings.at(c));
    // Row 0 holds the headings, so the data starts at row 1 and its number is also the number that
    // longListRow and the final check work with.
    for (int32_t r = 1; r <= Rows; ++r) {
        const QStringList cells = longListRow(r, static_cast<int>(headings.size()));
        for (qsizetype c = 0; c < cells.size(); ++c)
            table.setCellText(static_cast<int32_t>(c), r, cells.at(c));
    }
    QByteArray html;
    table.toHtmlDocument(html, QStringLiteral("Liste"));
    // The rule is added at the end of the style sheet, where it wins over earlier rules of equal
    // weight. The cells thereby become larger than the text around them, so the rows need more
    // height than the surrounding text suggests.
    html.replace("</style>", "td,th {font-size:22pt;}</style>");
    ASSERT_TRUE(convertHtmlTextToPdf(QString::fromUtf8(html), &order));
    // Keeps a copy for looking at when the variable names a folder. QFile::copy does not
    // overwrite, so a copy from an earlier run has to be removed first.
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(order.pdfFileName, shots + QStringLiteral("/larger-cells.pdf"));
    // The faults are joined and compared with an empty text, not merely counted, so that a failure
    // prints each of them.
    EXPECT_EQ(longListFaults(order.pdfFileName, headings, Rows).join(u'\n').toStdString(), "");
}

// A landscape list of a key's history through the real converter: the short name columns keep their longest word
// on one line ("HGS-975-01", not "HGS-975-" over "01") beside a remark column of long texts.
TEST_F(HtmlToPdfTest, ALandscapeListKeepsShortNamesWholeBesideLongRemarks)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    writeIni("[wkhtmltopdf]\nProgramPath=/usr/bin/wkhtmltopdf\n");
    TTable table;
    const QStringList header{QStringLiteral("Datum"),
                             QStringLiteral("Aktion"),
                             QString::fromUtf8("Schlüssel"),
                             QStringLiteral("Kennung"),
                             QStringLiteral("Person"),
                             QStringLiteral("Bestand neu"),
                             QString::fromUtf8("Ausgabe/Rücknahme"),
                             QStringLiteral("Benutzer"),
                             QStringLiteral("Bemerkung")};
    for (qsizetype c = 0; c < header.size(); ++c)
        table.setCellText(static_cast<int32_t>(c), 0, header.at(c));
    table.getRow(0)->kind = rkHeader;
    // Each row puts a code with hyphens, where a line may be broken, beside a remark long enough
    // to press on the other columns. Only the last digit of the code differs from row to row, so
    // each can be looked up by itself.
    for (int32_t r = 1; r <= 6; ++r) {
        const QStringList cells{QStringLiteral("02.06.2026 10:23"),
                                QStringLiteral("Ausgabe"),
                                QStringLiteral("HGS/K01"),
                                QStringLiteral("HGS-975-0%1").arg(r),
                                QStringLiteral("van Dijk-Audit, Anna"),
                                QStringLiteral("3 / 4"),
                                QStringLiteral("Rück. 02.06.2026 10:23"),
                                QStringLiteral("Admin"),
                                QString::fromUtf8("Ersatz für den verlorenen Schlüssel des Hausmeisters, abgeholt am "
                                                  "Empfang, Rückgabe bis Ende des Monats vereinbart")};
        for (qsizetype c = 0; c < cells.size(); ++c)
            table.setCellText(static_cast<int32_t>(c), r, cells.at(c));
    }
    QByteArray html;
    table.toHtmlDocument(html, QStringLiteral("Protokoll"));
    order.landscape = true;
    ASSERT_TRUE(convertHtmlTextToPdf(QString::fromUtf8(html), &order));
    QByteArray layout;
    // The layout option keeps words where they stand on the page. A code broken in its cell
    // therefore comes out on two lines and is not found as one piece, which is what the searches
    // below depend on.
    ASSERT_EQ(runProgram(QStringLiteral("pdftotext"),
                         {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), order.pdfFileName,
                          QStringLiteral("-")},
                         &layout),
              0);
    const QString text = QString::fromUtf8(layout);
    for (int r = 1; r <= 6; ++r)
        EXPECT_TRUE(text.contains(QStringLiteral("HGS-975-0%1").arg(r))) << r << "\n" << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("HGS/K01")), 6) << text.toStdString();
    // Only the part around the hyphen is looked for. The name may wrap at its spaces, but
    // "Dijk-Audit," has to stay on one line in each of the six rows.
    EXPECT_EQ(text.count(QStringLiteral("Dijk-Audit,")), 6) << text.toStdString();
}

// A run is a whole document: it reopens what was open where it begins (the document's head, the elements around
// the list with their attributes, the table's head rows, its widths row) and closes what is open where it ends;
// the texts before and after the list print once. A document whose runs cannot be told apart safely stays whole.
// An isolate in a document's text (a value filled in that sets a direction stands in one) reaches the converter as an
// element it isolates, closed where the text ends: its WebKit took the mark of an isolate for an override of the
// rest of the line. An end of an isolate that none opened ends nothing; a title is no text the page shows.
TEST(ConverterTextTest, AnIsolateReachesTheConverterAsAnIsolatingElement)
{
    // Builds the start tag expected in place of an isolate's mark. The prefixed value comes first
    // and the standard one after it: an engine ignores a value that it does not know, so either
    // kind of engine ends up with one that it understands.
    const auto span = [](const char* dir) {
        return QStringLiteral("<span dir=\"%1\" style=\"unicode-bidi:-webkit-isolate;unicode-bidi:isolate;\">")
            .arg(QLatin1String(dir));
    };
    // These are the Unicode marks that open a left-to-right, a right-to-left and a first-strong
    // isolate, and the one that ends any of them. The override further down comes with its own end
    // mark and is to pass through unchanged inside the isolate.
    const QString ltr(QChar(0x2066));
    const QString rtl(QChar(0x2067));
    const QString firstStrong(QChar(0x2068));
    const QString end(QChar(0x2069));
    const QString override = QString(QChar(0x202E)) + QChar(0x202C);
    // The third case leaves two isolates open. Both spans have to be closed before the paragraph
    // ends, the inner one first, so that the paragraph after it is not affected. A first-strong
    // isolate turns into dir "auto", as its direction depends on its text.
    const struct
    {
        QString html;
        QString converted;
    } cases[] = {
        {QStringLiteral("<p>Handed to ") + ltr + QStringLiteral("Meyer") + override + end +
             QStringLiteral(" on 1.2.</p>"),
         QStringLiteral("<p>Handed to ") + span("ltr") + QStringLiteral("Meyer") + override +
             QStringLiteral("</span> on 1.2.</p>")},
        {QStringLiteral("<p>a") + end + QStringLiteral("b</p>"), QStringLiteral("<p>ab</p>")},
        {QStringLiteral("<p>a") + rtl + QStringLiteral("b") + firstStrong + QStringLiteral("c</p><p>d</p>"),
         QStringLiteral("<p>a") + span("rtl") + QStringLiteral("b") + span("auto") +
             QStringLiteral("c</span></span></p><p>d</p>")},
        {QStringLiteral("<title>") + ltr + QStringLiteral("T") + end + QStringLiteral("</title>"),
         QStringLiteral("<title>") + ltr + QStringLiteral("T") + end + QStringLiteral("</title>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(converterText(c.html, QString()).toStdString(), c.converted.toStdString());
}

// A line of 100,000 letters of both directions is prepared without laying it out again for every letter (that took
// minutes); every letter stays, in order, and every right-to-left letter stands in a right-to-left isolate.
TEST(ConverterTextTest, ALongLineOfBothDirectionsKeepsEveryLetterInItsDirection)
{
    const QStringList words = {QStringLiteral("Meyer"),  QString::fromUtf8("שלום"),       QStringLiteral("Tür 12,"),
                               QString::fromUtf8("علي"), QStringLiteral("3.5%!"),         QString::fromUtf8("(مدير)"),
                               QStringLiteral("(A"),     QString::fromUtf8("כהן-לוי, 7)")};
    // The words are repeated in turn until the line has reached its length, so it ends slightly
    // above 100,000. None of them contains "<" or "&", which is why the converted text can be
    // compared with the line without undoing any escapes.
    QString line;
    for (qsizetype i = 0; line.size() < 100000; ++i)
        line += words.at(i % words.size()) + u' ';
    QElapsedTimer timer;
    timer.start();
    const QString converted = converterText(QStringLiteral("<p>") + line + QStringLiteral("</p>"), QString());
    EXPECT_LT(timer.elapsed(), morvek::test::HangMs);
    QString letters;
    // A stack of the directions of the spans open at the current letter. The innermost span
    // decides, so only the last entry is looked at.
    QStringList open;
    int outside = 0;
    for (qsizetype i = 0; i < converted.size(); ++i) {
        if (converted.at(i) == u'<') {
            const qsizetype close = converted.indexOf(u'>', i);
            // The piece runs from "<" up to but not including ">", so an end tag reads "</span".
            // The start text before the direction is 11 characters long, and the three after it
            // give "ltr" or "rtl"; "auto" would be cut to "aut" and so not count as right-to-left.
            const QStringView tag = QStringView(converted).mid(i, close - i);
            if (tag.startsWith(u"<span dir=\""))
                open.append(tag.mid(11, 3).toString());
            else if (tag == u"</span" && !open.isEmpty())
                open.removeLast();
            // Moves to the closing bracket; the loop's own step then goes on to the character
            // after it, so nothing of a tag ends up among the letters.
            i = close;
            continue;
        }
        letters += converted.at(i);
        const QChar::Direction d = converted.at(i).direction();
        // Hebrew letters have the direction DirR and Arabic ones DirAL, so both have to be asked
        // for.
        if ((d == QChar::DirR || d == QChar::DirAL) && (open.isEmpty() || open.last() != QStringLiteral("rtl")))
            ++outside;
    }
    // Equality with the input shows at once that no letter was lost, doubled or moved, and that no
    // direction marks were slipped in as characters.
    EXPECT_EQ(letters, line);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(open.isEmpty());
}

TEST(HtmlRuns, ALongListIsSplitIntoWholeDocumentsOrKeptWhole)
{
    const QString mark = QLatin1String(TableUnit::RunMark);
    const QString widthsBody = QStringLiteral("<tbody><tr w></tr></tbody>");
    // In the written list the widths row sits inside an HTML comment, closed by the "-->" here,
    // and has no effect there. The runs expected below hold the same row without the comment,
    // since each run has to fix its column widths by itself.
    const QString widths = QLatin1String(TableUnit::RunWidthsMark) + widthsBody + QStringLiteral("-->");
    const QString head = QStringLiteral("<head><meta charset=\"utf-8\"><style>td{color:red}</style></head>");
    const QString table = QStringLiteral("<table class=\"L\"><thead><tr><th>N</th></tr></thead>");
    const QString rows = QStringLiteral("<tbody><tr><td>1</td></tr>") + mark + "<tr><td>2</td></tr></tbody></table>";
    // In the first case two marks give three runs: the heading stands only in the first, "Signed"
    // only in the last, while the div and the table head are opened in all three. In the second, a
    // table ends an open paragraph because there is a DOCTYPE, so the later run does not reopen
    // it. Without a DOCTYPE, as in the third, the paragraph is still open around the table and has
    // to be opened again.
    const struct
    {
        const char* what;
        QString html;
        // An empty list stands for a document that must not be split; the check below then expects
        // the whole HTML back as the only entry.
        QStringList runs;
    } cases[] = {
        {"a list in a template",
         QStringLiteral("<!DOCTYPE html>\n<html>") + head + "<body><h1>Persons</h1><div class=\"a\">" + table + widths +
             "<tbody><tr><td>1</td></tr>" + mark + "<tr><td>2</td></tr>" + mark +
             "<tr><td>3</td></tr></tbody></table><p>Signed</p></div></body></html>",
         {QStringLiteral("<!DOCTYPE html>\n<html>") + head + "<body><h1>Persons</h1><div class=\"a\">" + table +
              widthsBody + "<tbody><tr><td>1</td></tr></tbody></table></div></body></html>",
          QStringLiteral("<!DOCTYPE html><html>") + head + "<body><div class=\"a\">" + table + widthsBody +
              "<tbody><tr><td>2</td></tr></tbody></table></div></body></html>",
          QStringLiteral("<!DOCTYPE html><html>") + head + "<body><div class=\"a\">" + table + widthsBody +
              "<tbody><tr><td>3</td></tr></tbody></table><p>Signed</p></div></body></html>"}},
        {"in a cell of a layout table, after a paragraph a table ends, a '>' in an attribute",
         QStringLiteral("<!DOCTYPE html><html>") + head + "<body class=\"b\"><p>Note<table><tr><td title=\"a>b\">" +
             table + rows + "</td></tr></table></body></html>",
         {QStringLiteral("<!DOCTYPE html><html>") + head + "<body class=\"b\"><p>Note<table><tr><td title=\"a>b\">" +
              table + "<tbody><tr><td>1</td></tr></tbody></table></td></tr></table></body></html>",
          QStringLiteral("<!DOCTYPE html><html>") + head + "<body class=\"b\"><table><tr><td title=\"a>b\">" + table +
              "<tbody><tr><td>2</td></tr></tbody></table></td></tr></table></body></html>"}},
        {"without a DOCTYPE a paragraph holds the table; \"/>\" ends no div",
         QStringLiteral("<html>") + head + "<body><div class=\"s\"/><p>Note" + table + rows +
             "</p></div></body></html>",
         {QStringLiteral("<html>") + head + "<body><div class=\"s\"/><p>Note" + table +
              "<tbody><tr><td>1</td></tr></tbody></table></p></div></body></html>",
          QStringLiteral("<html>") + head + "<body><div class=\"s\"/><p>" + table +
              "<tbody><tr><td>2</td></tr></tbody></table></p></div></body></html>"}},
        {"no head", QStringLiteral("<html><body><table>") + rows + "</body></html>", {}},
        {"a style sheet outside the head, before the list",
         QStringLiteral("<html>") + head + "<body><style>td{color:blue}</style>" + table + rows + "</body></html>", {}},
        {"a style sheet outside the head, after the list",
         QStringLiteral("<html>") + head + "<body>" + table + rows + "<link rel=\"stylesheet\" href=\"a.css\">" +
             "</body></html>", {}},
        {"the mark in the template's own text",
         QStringLiteral("<html>") + head + "<body><p>" + mark + "</p></body></html>", {}},
        {"an unended comment", QStringLiteral("<html>") + head + "<body>" + table + "<tbody><tr><td>1</td></tr>" +
                                   mark + "<!-- <tr><td>2</td></tr></tbody></table></body></html>", {}},
        {"no mark", QStringLiteral("<html>") + head + "<body>" + table + widths + "</table></body></html>", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToPdfUnit::splitIntoRuns(c.html), c.runs.isEmpty() ? QStringList{c.html} : c.runs) << c.what;
}

// The program's list of every row, split in runs: each run is HTML a parser takes without a complaint, and
// together the runs hold every row once, in order.
TEST(HtmlRuns, TheRunsOfAWrittenListHoldEveryRowOnceInOrder)
{
    // An empty path means that xmllint is not installed. Only the parser check is left out then;
    // the splitting and the rows are still tested.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    TTable table;
    table.getRow(0)->kind = rkHeader;
    table.at(0)->setCellText(0, QStringLiteral("Schlüssel"));
    // Two full runs and seven rows more make exactly the three runs asserted below. The number
    // follows rowsPerRun, so the test still fits if the size of a run is changed.
    const int32_t rows = 2 * TableUnit::rowsPerRun(2) + 7;
    for (int32_t r = 1; r <= rows; ++r) {
        table.setCellText(0, r, QStringLiteral("K%1").arg(r));
        table.setCellText(1, r, QStringLiteral("Müller & Söhne"));
    }
    QByteArray bytes;
    table.toHtmlDocument(bytes, QStringLiteral("Liste"));
    const QString html = QString::fromUtf8(bytes);
    const QStringList runs = HtmlToPdfUnit::splitIntoRuns(html);
    ASSERT_EQ(runs.size(), 3);
    QStringList seen;
    // The pattern starts at the row's own tag, so it can match only a first cell and gives one key
    // for each row.
    static const QRegularExpression key(QStringLiteral("<tr><td>(K\\d+)</td>"));
    for (const QString& run : runs) {
        EXPECT_TRUE(run.startsWith(QLatin1String("<!DOCTYPE html>")));
        EXPECT_TRUE(run.contains(QLatin1String("<title>Liste</title>")));
        EXPECT_EQ(run.count(QLatin1String("<th ")), 1);
        EXPECT_EQ(run.count(QLatin1String("visibility:hidden")), 1);
        // No comment may be left in a run: the marks are cut out, and the widths row has been
        // taken out of the one that enclosed it.
        EXPECT_FALSE(run.contains(QLatin1String("<!--")));
        EXPECT_TRUE(run.endsWith(QLatin1String("</body></html>")));
        for (auto it = key.globalMatch(run); it.hasNext();)
            seen << it.next().captured(1);
        // The keys of this run have been gathered by now, so leaving out the parser does not take
        // anything from the row check after the loop.
        if (xmllint.isEmpty())
            continue;
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--html"), QStringLiteral("--noout"), QStringLiteral("-")});
        ASSERT_TRUE(lint.waitForStarted());
        lint.write(run.toUtf8());
        // xmllint reads its standard input up to the end. Without closing the channel it would go
        // on waiting for more and not finish.
        lint.closeWriteChannel();
        ASSERT_TRUE(lint.waitForFinished());
        EXPECT_EQ(lint.readAllStandardError(), QByteArray());
    }
    // The size is asserted first, so that the loop cannot read beyond the list. Equal size and
    // equal order together rule out lost, doubled and swapped rows at the seams between runs.
    ASSERT_EQ(seen.size(), rows);
    for (int32_t r = 0; r < rows; ++r)
        ASSERT_EQ(seen.at(r), QStringLiteral("K%1").arg(r + 1));
}

// Runs are converted side by side and joined into one PDF; the bar moves with the runs done. A converter that
// numbers its pages (a build "with patched qt") gets the list whole, as its numbers would restart in each run.
// A Cancel stops every run: no PDF, no part left.
TEST_F(HtmlToPdfTest, ALongListIsConvertedInRunsWhereTheConverterNumbersNoPages)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        GTEST_SKIP() << "qpdf is not installed";
    const QByteArray dir = QFile::encodeName(folder());
    // Writes a one-page PDF and records each input document.
    const QString page = folder() + QStringLiteral("/page.pdf");
    {
        // The block ends the painter and then the writer, in reverse order of their declaration.
        // The file is complete only after that, and the scripts below copy it.
        QPdfWriter writer(page);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page"));
    }
    // A program of each build: the answer to "--version" is kept for as long as the program stays the same.
    const auto useProgram = [&](const QByteArray& version) {
        // The version's hash is part of the file name, so each build is a program of its own with
        // its own path and is not answered for by the one tested before.
        const QString script = folder() + QStringLiteral("/fake-wkhtmltopdf-") + QString::number(qHash(version));
        // The version question is answered before anything is recorded, so it does not count as a
        // run. The second loop keeps the last argument that differs from the output, which is the
        // input document. The copy is named after the process number, so that runs side by side do
        // not overwrite each other's.
        writeFile(script, "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" + version + "'; exit 0; fi\n" +
                          "for last; do :; done\nfor a; do [ \"$a\" = \"$last\" ] || input=$a; done\n" +
                          "cp \"$input\" '" + dir + "/inputs/'$$\n" +
                          "echo 'Printing pages (2/2)' >&2\n" + "[ -f '" + dir + "/sleep.txt' ] && exec sleep " +
                          QByteArray::number(2 * morvek::test::HangMs / 1000) + "\n" +
                          "cp '" + QFile::encodeName(page) + "' \"$last\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeIni("[wkhtmltopdf]\nProgramPath=" + QFile::encodeName(script) +
                 "\nTimeLimitSeconds=" + QByteArray::number(morvek::test::HangMs / 1000) + "\n");
        wkHtmlToXDynamic::resetForTests();
    };
    const QString head = QStringLiteral("<html><head><title>t</title></head><body><table><tbody>");
    QString html = head;
    // A mark stands between two rows but not after the last one, so four rows carry three marks
    // and can be split into four runs.
    for (int i = 1; i <= 4; ++i)
        html += QStringLiteral("<tr><td>R%1</td></tr>").arg(i) + (i < 4 ? QString::fromLatin1(TableUnit::RunMark) : QString());
    html += QStringLiteral("</tbody></table></body></html>");
    // The documents in the order of their first row: runs side by side end in any order.
    const auto inputs = [&] {
        QStringList documents;
        const QDir recorded(folder() + QStringLiteral("/inputs"));
        for (const QString& name : recorded.entryList(QDir::Files))
            documents << QString::fromUtf8(readFile(recorded.filePath(name)));
        // Compares the text from the first row onwards, since the head before it is the same in
        // all of them. Row numbers have a single digit here, so the order of the text is also the
        // order of the numbers.
        std::sort(documents.begin(), documents.end(), [](const QString& a, const QString& b) {
            return a.mid(a.indexOf(QLatin1String(">R"))) < b.mid(b.indexOf(QLatin1String(">R")));
        });
        return documents;
    };
    struct Case
    {
        const char* what;
        QByteArray version;
        // Counts two things at once: the documents the program was given and, as each run yields
        // the one prepared page, the pages of the joined PDF.
        qsizetype documents;
    };
    for (const Case& c : {Case{"Debian's build", "wkhtmltopdf 0.12.6", 4},
                          Case{"a build that prints headers", "wkhtmltopdf 0.12.6 (with patched qt)", 1}}) {
        useProgram(c.version);
        // The folder is emptied for each build so that only its own documents are counted, and
        // made again because the script's cp does not create it.
        QDir(folder() + QStringLiteral("/inputs")).removeRecursively();
        QDir().mkpath(folder() + QStringLiteral("/inputs"));
        std::vector<std::pair<int, int>> steps;
        // Returning true lets the conversion go on. The function refers to a variable of this loop
        // pass, so it is taken out of the order again right after the conversion.
        order.progress = [&](int done, int all) {
            steps.emplace_back(done, all);
            return true;
        };
        ASSERT_TRUE(convertHtmlTextToPdf(html, &order)) << c.what;
        order.progress = nullptr;
        QByteArray pages;
        EXPECT_EQ(runProgram(qpdf, {QStringLiteral("--show-npages"), order.pdfFileName}, &pages), 0) << c.what;
        EXPECT_EQ(pages.trimmed(), QByteArray::number(c.documents)) << c.what;
        const QStringList documents = inputs();
        ASSERT_EQ(documents.size(), c.documents) << c.what;
        QStringList rows;
        for (const QString& document : documents) {
            EXPECT_TRUE(document.startsWith(QLatin1String("<html><head><title>t</title></head>"))) << c.what;
            for (int i = 1; i <= 4; ++i)
                if (document.contains(QStringLiteral(">R%1<").arg(i)))
                    rows << QString::number(i);
        }
        EXPECT_EQ(rows.join(u','), QStringLiteral("1,2,3,4")) << c.what;
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back().first, steps.back().second) << c.what;
        // Checks that the share done never falls, although the total may change on the way. The
        // fractions are compared by multiplying crosswise: from 1 of 4 to 3 of 8 this is 1 * 8 = 8
        // against 3 * 4 = 12, without rounding.
        for (size_t i = 1; i < steps.size(); ++i)
            EXPECT_LE(steps[i - 1].first * steps[i].second, steps[i].first * steps[i - 1].second) << c.what;
        if (c.documents == 4) {
            // Sorts the reports into eighths. With four runs finishing one after another, shares
            // of 1/4, 2/4, 3/4 and 4/4 fall into 2, 4, 6 and 8, so at least four different values
            // have to appear. The max keeps a total of 0 from being divided by.
            std::set<int> shares;
            for (const auto& [done, all] : steps)
                shares.insert(done * 8 / std::max(all, 1));
            EXPECT_GE(shares.size(), 4u) << c.what << ": the bar did not move with the runs";
        }
    }

    // Stopped while the runs hang: they end at once, and nothing is left.
    useProgram("wkhtmltopdf 0.12.6");
    writeFile(folder() + QStringLiteral("/sleep.txt"), "");
    QFile::remove(order.pdfFileName);
    // Goes on as long as nothing is reported as done and asks to stop at the first report above
    // that. The script hangs only after it has printed its line about pages.
    order.progress = [](int done, int) { return done == 0; };
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(convertHtmlTextToPdf(html, &order));
    order.progress = nullptr;
    EXPECT_LT(timer.elapsed(), morvek::test::HangMs) << "the hung runs were waited for, not ended";
    EXPECT_FALSE(QFileInfo::exists(order.pdfFileName));
    QString temp;
    WideSLUnit::getInstanceTempFolder(temp, false);
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("*.pdf"), QStringLiteral("*.htm")}).isEmpty());
}

// Runs of a program side by side: never more at once than asked, each one run, and one that fails ends the others
// and starts no more. The first two of a pair wait for each other (till a hang), so that they meet however slowly
// the machine starts them.
TEST_F(HtmlToPdfTest, RunsSideBySideKeepToTheirNumberAndStopAtAFailure)
{
    const QString script = folder() + QStringLiteral("/worker");
    const QByteArray dir = QFile::encodeName(folder());
    // Each worker marks itself as running with a file, counts such files into together.txt, notes
    // its number and removes its mark before it ends. Its arguments are its own number, the number
    // that is to fail and whether it belongs to a pair. The first two of a pair wait in steps of
    // 0.1 seconds, HangMs / 100 times at most, which adds up to HangMs.
    writeFile(script, "#!/bin/sh\ntouch '" + dir + "/running.'$1\n" +
                          "if [ \"$3\" = pair ] && [ $1 -le 2 ]; then n=0; " +
                          "while [ $(ls '" + dir + "' | grep -c '^running') -lt 2 ] && [ $n -lt " +
                          QByteArray::number(morvek::test::HangMs / 100) + " ]; do sleep 0.1; n=$((n+1)); done; fi\n" +
                          "ls '" + dir + "' | grep -c '^running' >> '" +
                          dir + "/together.txt'\necho $1 >> '" + dir + "/started.txt'\nsleep 0.3\nrm '" + dir +
                          "/running.'$1\n[ \"$1\" = \"$2\" ] && exit 1\nexit 0\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct
    {
        const char* what;
        int parallel;
        QString failing;
        bool ok;
        // With one worker at a time and a failure in the second, the first ends well, the second
        // fails and the remaining three are not started, hence 2.
        int started;
    } cases[] = {{"two at once", 2, {}, true, 5}, {"one at once", 1, {}, true, 5}, {"the second fails", 1, "2", false, 2}};
    for (const auto& c : cases) {
        // The scripts add to these files and do not replace them, so leftovers of the case before
        // would be counted again.
        for (const char* file : {"/together.txt", "/started.txt"})
            QFile::remove(folder() + QLatin1String(file));
        QList<QStringList> runs;
        // The numbers run from 1 to 5, so a failing number of 0 matches none of them and all
        // workers succeed.
        for (int i = 1; i <= 5; ++i)
            runs.append({QString::number(i), c.failing.isEmpty() ? QStringLiteral("0") : c.failing,
                         c.parallel == 2 ? QStringLiteral("pair") : QStringLiteral("-")});
        EXPECT_EQ(ToolRunUnit::runTools(script, runs, morvek::test::HangMs / 1000, c.parallel), c.ok) << c.what;
        const QStringList together =
            QString::fromLatin1(readFile(folder() + QStringLiteral("/together.txt"))).split(u'\n', Qt::SkipEmptyParts);
        int most = 0;
        for (const QString& n : together)
            most = std::max(most, n.toInt());
        // Equality checks both sides: a higher peak would break the limit, a lower one would mean
        // that the runs were not really side by side.
        EXPECT_EQ(most, c.parallel) << c.what;
        EXPECT_EQ(QString::fromLatin1(readFile(folder() + QStringLiteral("/started.txt")))
                      .split(u'\n', Qt::SkipEmptyParts)
                      .size(),
                  c.started)
            << c.what;
    }
}

TEST_F(HtmlToPdfTest, LibraryRouteSetsTheSameSettings)
{
    const QString lib = folder() + QStringLiteral("/lib/libwkhtmltox.so");
    QDir().mkpath(folder() + QStringLiteral("/lib"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEK_FAKE_WKHTMLTOX), lib));
    // Size and checksum in the ini are worked out from the copy just made, so that the entry
    // describes exactly the file it names.
    const QByteArray bytes = readFile(lib);
    writeIni("[wkhtmltox]\nLibraryPath=" + QFile::encodeName(lib) +
             "\nLibrarySize=" + QByteArray::number(bytes.size()) +
             "\nLibrarySha1=" + HashUnit::sha1ToHex(HashUnit::sha1OfString(bytes)) + "\n");
    const QString log = folder() + QStringLiteral("/calls.txt");
    qputenv("MORVEK_FAKE_WKHTMLTOX_LOG", QFile::encodeName(log));
    // An empty header is still to be passed on as a setting with an empty value, which is why
    // "object header.left=" is among the calls expected below.
    order.headerLeft.clear();
    const bool ok = convertHtmlTextsToPdf({QStringLiteral("<p>a</p>"), QStringLiteral("<p>b</p>")}, &order);
    // The variable belongs to the whole process. It is removed before the result is asserted,
    // because a failing ASSERT leaves the test at once and would keep it set for later tests.
    qunsetenv("MORVEK_FAKE_WKHTMLTOX_LOG");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(wkHtmlToXDynamic::usesLibrary());
    EXPECT_TRUE(readFile(order.pdfFileName).startsWith("%PDF-"));
    const QStringList calls = QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(calls.first(), QStringLiteral("init 0"));
    for (const char* expected :
         {"global margin.left=22mm", "global margin.bottom=16mm", "global orientation=Portrait", "global dpi=300",
          "object web.enableJavascript=false", "object web.defaultEncoding=utf-8",
          "object load.blockLocalFileAccess=true", "object header.left=", "add nil", "convert 2"})
        EXPECT_TRUE(calls.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_TRUE(calls.contains(QStringLiteral("object load.allowed.append=") + dataFolder()));
    const qsizetype out = calls.indexOf(QRegularExpression(QStringLiteral("^global out=.*")));
    ASSERT_GE(out, 0);
    // The library writes to another name first; that the document is nevertheless found under its
    // own name shows that it was put there after the conversion.
    EXPECT_NE(calls.at(out), QStringLiteral("global out=") + order.pdfFileName);
    // The two texts are two objects of a single conversion, so two of them are released. The
    // converter goes first, then the global settings and the objects.
    EXPECT_EQ(calls.mid(calls.size() - 4),
              (QStringList{QStringLiteral("destroy converter"), QStringLiteral("destroy global"),
                           QStringLiteral("destroy object"), QStringLiteral("destroy object")}));
    EXPECT_TRUE(htmFiles().isEmpty());
}

} // namespace
} // namespace morvek::test

namespace morvek::test {
namespace {

TEST_F(HtmlToPdfTest, RenderRoutinePicksTheEngineByImages)
{
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf({}, &order).code, rEmptyString);
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf(QStringLiteral("<p>x</p>"), nullptr).code, rParametersErr);
    // The ini names a program that does not exist. The error that comes back shows that a document
    // without pictures is sent to the external converter.
    writeIni("[wkhtmltopdf]\nProgramPath=" + QFile::encodeName(folder()) + "/none\n");
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf(QStringLiteral("<p>x</p>"), &order).code, rDLLError);

    order.hasImages = true;
    order.landscape = true;
    order.pdfFileName.clear();
    order.marginsSet = true;
    // The texts stand for left, right, top and bottom, as the job seen further down shows: top 1,
    // right 3, left 4. The last one is no number and becomes a margin of 0 instead of stopping the
    // print.
    order.templateSolution.ds.margins = {QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1"),
                                         QStringLiteral("zwei")};
    // The program's own engine takes documents with pictures; a fragment without its html element is refused.
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf(QStringLiteral("<img src=\"a.png\" />"), &order).code, rHtmlTagMissing);
    // The refusal comes before a temporary name is given out, so no name of a file that was not
    // written stays in the order.
    EXPECT_TRUE(order.pdfFileName.isEmpty());

    TOwnEngineJob seen;
    TStandardResult answer = rOk;
    // Takes the place of the own engine: it keeps the job for inspection and answers as the
    // variable above says. It refers to local variables, so it has to be taken out again before
    // the test ends; the checks in between are therefore EXPECTs, which do not leave the test.
    HtmlToPdfUnit::setOwnEngine([&](TOwnEngineJob& job) {
        seen = job;
        job.pdf = answer == rOk ? QByteArray("%PDF-1.4 own") : QByteArray();
        return TResultRec{answer, {}};
    });
    // The same fragment that was refused before now passes, because the function put in place of
    // the engine does not parse it.
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf(QStringLiteral("<img src=\"a.png\" />"), &order).code, rOk);
    EXPECT_EQ((std::array<int32_t, 4>{seen.marginTop, seen.marginRight, seen.marginBottom, seen.marginLeft}),
              (std::array<int32_t, 4>{1, 3, 0, 4}));
    EXPECT_TRUE(seen.landscape);
    EXPECT_TRUE(order.pdfIsTemporary);
    EXPECT_EQ(readFile(order.pdfFileName), "%PDF-1.4 own");

    // An error from the engine has to reach the caller with its own code and not be turned into a
    // general one.
    answer = rStructureErr;
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf(QStringLiteral("<img src=\"a.png\" />"), &order).code, rStructureErr);
    HtmlToPdfUnit::setOwnEngine({});
}

TEST_F(HtmlToPdfTest, DocumentWithAPicturePrintsThroughTheOwnEngine)
{
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    const QString logoPath = folder() + QStringLiteral("/logo.png");
    ASSERT_TRUE(logo.save(logoPath));
    // This test sets neither hasImages nor an ini, so the img element in the text is the only sign
    // of a picture that it gives. The source is the full path of a file that really exists.
    const QString html =
        QStringLiteral("<html><body><p>Quittung für Müller</p><img src=\"%1\"></body></html>").arg(logoPath);
    ASSERT_EQ(PrintSelectUnit::renderHtmlToPdf(html, &order).code, rOk);
    EXPECT_TRUE(readFile(order.pdfFileName).startsWith("%PDF-"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {order.pdfFileName, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(morvek::test::HangMs));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Quittung für Müller")));
}

// A long list stopped by the user on either engine: the run ends soon after, nothing stands at the PDF's name and
// nothing is left in the private folder; before the stop the engine told how far it was.
TEST_F(HtmlToPdfTest, ALongPrintStoppedHalfwayLeavesNoFile)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    writeIni("[wkhtmltopdf]\nProgramPath=/usr/bin/wkhtmltopdf\n");
    QString rows;
    // A single arg() fills both places marked %1. The number of rows has to be large enough for a
    // print that lasts until it is stopped and has well over the 20 pages asked for below.
    for (int i = 0; i < 6000; ++i)
        rows += QStringLiteral("<tr><td>Schlüssel %1</td><td>Müller, Hans</td><td>Raum %1</td></tr>").arg(i);
    const QString list = QStringLiteral("<html><body><table>") + rows + QStringLiteral("</table></body></html>");
    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    const QString logoPath = folder() + QStringLiteral("/logo.png");
    ASSERT_TRUE(logo.save(logoPath));
    const struct
    {
        const char* engine;
        bool images;
        int stopAtPage; // 0: at the first word from the engine
    } cases[] = {{"wkhtmltopdf", false, 0}, {"own engine, while laying out", true, 0}, {"own engine, page 3", true, 3}};
    for (const auto& c : cases) {
        order.hasImages = c.images;
        // Name and flag are set anew for each engine, as the order is shared by all passes and
        // carries results of the previous one.
        order.pdfFileName = dataFolder() + QStringLiteral("Liste.pdf");
        order.pdfIsTemporary = false;
        int calls = 0;
        int pagesSeen = 0;
        // With stopAtPage 3 the print goes on at 0, 1 and 2 pages done and is stopped at 3. With 0
        // the very first report stops it. The largest total is remembered to show that the pages
        // had been counted before printing.
        order.progress = [&](int done, int all) {
            ++calls;
            pagesSeen = std::max(pagesSeen, all);
            return c.stopAtPage > 0 ? done < c.stopAtPage : false;
        };
        // The replacement works on a copy, so that the plain list stays without a picture.
        const QString html = c.images ? QString(list).replace(QStringLiteral("<table>"),
                                                              QStringLiteral("<img src=\"%1\"><table>").arg(logoPath))
                                      : list;
        QElapsedTimer timer;
        timer.start();
        EXPECT_GT(PrintSelectUnit::renderHtmlToPdf(html, &order).code, rOk) << c.engine;
        EXPECT_LT(timer.elapsed(), morvek::test::HangMs) << c.engine << ": the stop was not heeded";
        EXPECT_TRUE(order.cancelled) << c.engine;
        EXPECT_GT(calls, 0) << c.engine;
        // Only the case that gets as far as printing pages can know their number; the others are
        // stopped at the first report, before a total has to be known.
        if (c.stopAtPage > 0) {
            EXPECT_GT(pagesSeen, 20) << c.engine << ": the pages were not counted";
        }
        EXPECT_FALSE(QFileInfo::exists(order.pdfFileName)) << c.engine;
        // The documents and PDFs of the run; the folder's own marker stays.
        const QStringList runFiles{QStringLiteral("*.pdf"), QStringLiteral("*.htm")};
        QString temp;
        WideSLUnit::getInstanceTempFolder(temp, false);
        EXPECT_TRUE(temp.isEmpty() || QDir(temp).entryList(runFiles).isEmpty())
            << c.engine << ": " << QDir(temp).entryList(runFiles).join(u' ').toStdString();
    }
    // The function refers to counters of a loop pass that has ended, so it must not stay in the
    // order.
    order.progress = nullptr;
}

// A template's picture in a folder of the data folder is read beneath the kept data folder: with a link to another
// user's folder in place of the pictures' folder, standing there or swapped in and out by a second process while
// the picture is read, their picture is never printed in place of the program's.
TEST(TemplatePicturesTest, APictureIsNeverReadThroughALinkedFolder)
{
    QTemporaryDir dataDir;
    QTemporaryDir theirDir;
    const QString data = dataDir.path();
    const QString pictures = data + QStringLiteral("/Images");
    const QString logo = pictures + QStringLiteral("/logo.png");
    ASSERT_TRUE(QDir().mkpath(pictures));
    QImage mine(30, 10, QImage::Format_RGB32);
    mine.fill(Qt::blue);
    ASSERT_TRUE(mine.save(logo));
    // The foreign picture is twice as large as the program's own. The width of a loaded picture
    // thus tells which file was read: 30 is the program's, 60 the other user's.
    ASSERT_TRUE(mine.scaled(60, 20).save(theirDir.filePath(QStringLiteral("logo.png"))));
    // The pinned folder is held in a variable to the end of the test, so that it is in force for
    // all reads below.
    const auto pin = platform::PinnedFolder::pin(data);
    ASSERT_NE(pin, nullptr);

    TImageFile read;
    ASSERT_TRUE(DOMUnit::loadPictureToBitmap(logo, read));
    EXPECT_EQ(read.image.width(), 30);

    // First the standing link: the real folder is moved aside and a link takes its name. Loading
    // has to fail then, even though a readable picture lies at the end of the path.
    ASSERT_TRUE(QDir().rename(pictures, pictures + QStringLiteral(".mine")));
    ASSERT_TRUE(QFile::link(theirDir.path(), pictures));
    TImageFile linked;
    EXPECT_FALSE(DOMUnit::loadPictureToBitmap(logo, linked));
    // Removes only the link, not the folder behind it. The real folder must be back at its name
    // before the swapper starts to work on it.
    ASSERT_TRUE(QFile::remove(pictures));
    ASSERT_TRUE(QDir().rename(pictures + QStringLiteral(".mine"), pictures));

    FolderSwapper swapper;
    ASSERT_TRUE(swapper.begin(pictures, theirDir.path()));
    int loaded = 0;
    for (int round = 0; round < 40; ++round) {
        swapper.start();
        TImageFile image;
        // A read may fail while the link is in place, and that is no fault. What counts is that a
        // picture which does load is the program's own.
        if (DOMUnit::loadPictureToBitmap(logo, image)) {
            ++loaded;
            EXPECT_EQ(image.image.width(), 30) << round;
        }
        ASSERT_TRUE(swapper.stop()) << round;
    }
    EXPECT_EQ(swapper.finish(), 0);
    // Without a single successful read the width check in the loop would not have run and the test
    // would prove nothing.
    EXPECT_GT(loaded, 0);
}

} // namespace
} // namespace morvek::test
