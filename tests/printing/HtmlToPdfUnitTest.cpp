#include "printing/HtmlToPdfUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/HashUnit.h"
#include "foundation/WideSLUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "tests/printing/PrintingFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <unistd.h>

namespace morvek::test {
namespace {

using namespace HtmlToPdfUnit;

class HtmlToPdfTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        wkHtmlToXDynamic::resetForTests();
        wkHtmlToXDynamic::setMachineSettingsFile(iniPath());
        order.pdfFileName = dataFolder() + QStringLiteral("Dokument.pdf");
    }
    void TearDown() override
    {
        wkHtmlToXDynamic::setMachineSettingsFile({});
        wkHtmlToXDynamic::resetForTests();
        PrintingFixture::TearDown();
    }
    QString iniPath() const { return folder() + QStringLiteral("/machine/PdfConverter.ini"); }
    QString recordPath() const { return folder() + QStringLiteral("/record.txt"); }
    void writeIni(const QByteArray& text) { writeFile(iniPath(), text); }
    // A program standing in for wkhtmltopdf: records its arguments, runs "plant.sh" (what another local user
    // does meanwhile), then exits with the code in "exit.txt", sleeps when "sleep.txt" exists, and otherwise
    // writes a small PDF to its last argument.
    void useRecordingProgram()
    {
        const QString script = folder() + QStringLiteral("/fake-wkhtmltopdf");
        const QByteArray dir = QFile::encodeName(folder());
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir + "/record.txt'\n" + "[ -f '" + dir +
                              "/plant.sh' ] && . '" + dir + "/plant.sh'\n" + "[ -f '" + dir +
                              "/sleep.txt' ] && sleep 30\n" + "[ -f '" + dir + "/exit.txt' ] && exit $(cat '" + dir +
                              "/exit.txt')\n" + "for last; do :; done\n" +
                              "printf '%%PDF-1.4\\n%% stand-in\\n%%%%EOF\\n' > \"$last\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeIni("[wkhtmltopdf]\nProgramPath=" + QFile::encodeName(script) + "\nTimeLimitSeconds=1\n");
    }
    QStringList recordedArguments() const
    {
        QFile f(recordPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList htmFiles() const
    {
        QString temp;
        WideSLUnit::getInstanceTempFolder(temp, false);
        return temp.isEmpty() ? QStringList() : QDir(temp).entryList({QStringLiteral("*.htm")});
    }
    TStatusEntry* lastStatus() const { return StatusLog()->entry(StatusLog()->count() - 1); }

    TPrintOrder order;
};

TEST_F(HtmlToPdfTest, ProgramArgumentsCarryTheSettingsAsOptions)
{
    order.landscape = true;
    const QStringList args = programArguments(order, QStringLiteral("/t/in.htm"), QStringLiteral("/t/out.pdf"));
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
    QStringList allowed;
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--allow"))
            allowed << args.at(i + 1);
    EXPECT_EQ(allowed, allowedFolders());
    EXPECT_TRUE(allowed.contains(dataFolder()));
    EXPECT_EQ(args.mid(args.size() - 2), (QStringList{QStringLiteral("/t/in.htm"), QStringLiteral("/t/out.pdf")}));
    order.landscape = false;
    EXPECT_EQ(programArguments(order, {}, {}).at(programArguments(order, {}, {}).indexOf(QStringLiteral("-O")) + 1),
              QStringLiteral("Portrait"));
}

TEST_F(HtmlToPdfTest, ProgramRunWritesInThePrivateFolderAndCleansUp)
{
    useRecordingProgram();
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
    EXPECT_EQ(QFileInfo(args.last()).absolutePath() + u'/', temp);
    EXPECT_EQ(QFileInfo(temp).permissions() & 0x0077, 0);
    EXPECT_FALSE(QFileInfo::exists(args.last()));
    EXPECT_TRUE(htmFiles().isEmpty());
    EXPECT_EQ(QDir(dataFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Dokument.pdf")});
    EXPECT_EQ(lastStatus()->code, rOk);

    // A failing run leaves the old document and no temporary file behind.
    writeFile(folder() + QStringLiteral("/exit.txt"), "2");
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
        QFile::remove(order.pdfFileName);
        writeFile(folder() + QStringLiteral("/plant.sh"), c.plant);
        m_ui->dialogs.clear();
        EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order)) << c.what;
        EXPECT_EQ(readFile(victim), "secret") << c.what;
        EXPECT_EQ(QFileInfo(victim).permissions() & 0x0077, 0) << c.what;
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << c.what;
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(order.pdfFileName)) << c.what;
        EXPECT_EQ(QDir(dataFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("Dokument.pdf")})
            << c.what;
        EXPECT_EQ(QFileInfo(order.pdfFileName).isSymLink(), !c.needsSuperuser) << c.what;
    }
}

TEST_F(HtmlToPdfTest, RefusalsComeBeforeAnyRun)
{
    useRecordingProgram();
    order.pdfFileName = QStringLiteral("Dokument.pdf");
    EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_FALSE(QFileInfo::exists(recordPath()));
    EXPECT_TRUE(htmFiles().isEmpty());

    order.pdfFileName.clear();
    EXPECT_FALSE(convertHtmlTextsToPdf({QString(), QString()}, &order));
    EXPECT_TRUE(order.pdfFileName.isEmpty());
    EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), nullptr));

    // Without a name the order gets a temporary one.
    ASSERT_TRUE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_TRUE(order.pdfIsTemporary);
    EXPECT_TRUE(order.pdfFileName.endsWith(QStringLiteral(".pdf")));
}

TEST_F(HtmlToPdfTest, ARunPastTheTimeLimitIsKilled)
{
    useRecordingProgram();
    writeFile(folder() + QStringLiteral("/sleep.txt"), "");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(convertHtmlTextToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_FALSE(QFileInfo::exists(order.pdfFileName));
    EXPECT_TRUE(htmFiles().isEmpty());
}

TEST_F(HtmlToPdfTest, SeveralTextsBecomeOnePdfThroughTheRealProgram)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")) ||
        !QFileInfo::exists(QStringLiteral("/usr/bin/qpdf")))
        GTEST_SKIP() << "wkhtmltopdf or qpdf is not installed";
    writeIni("[wkhtmltopdf]\nProgramPath=/usr/bin/wkhtmltopdf\n");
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

TEST_F(HtmlToPdfTest, LibraryRouteSetsTheSameSettings)
{
    const QString lib = folder() + QStringLiteral("/lib/libwkhtmltox.so");
    QDir().mkpath(folder() + QStringLiteral("/lib"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEK_FAKE_WKHTMLTOX), lib));
    const QByteArray bytes = readFile(lib);
    writeIni("[wkhtmltox]\nLibraryPath=" + QFile::encodeName(lib) +
             "\nLibrarySize=" + QByteArray::number(bytes.size()) +
             "\nLibrarySha1=" + HashUnit::sha1ToHex(HashUnit::sha1OfString(bytes)) + "\n");
    const QString log = folder() + QStringLiteral("/calls.txt");
    qputenv("MORVEK_FAKE_WKHTMLTOX_LOG", QFile::encodeName(log));
    order.headerLeft.clear();
    const bool ok = convertHtmlTextsToPdf({QStringLiteral("<p>a</p>"), QStringLiteral("<p>b</p>")}, &order);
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
    EXPECT_NE(calls.at(out), QStringLiteral("global out=") + order.pdfFileName);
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
    writeIni("[wkhtmltopdf]\nProgramPath=" + QFile::encodeName(folder()) + "/none\n");
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf(QStringLiteral("<p>x</p>"), &order).code, rDLLError);

    order.hasImages = true;
    order.landscape = true;
    order.pdfFileName.clear();
    order.marginsSet = true;
    order.templateSolution.ds.margins = {QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1"),
                                         QStringLiteral("zwei")};
    // The program's own engine takes documents with pictures; a fragment without its html element is refused.
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf(QStringLiteral("<img src=\"a.png\" />"), &order).code, rHtmlTagMissing);
    EXPECT_TRUE(order.pdfFileName.isEmpty());

    TOwnEngineJob seen;
    TStandardResult answer = rOk;
    HtmlToPdfUnit::setOwnEngine([&](TOwnEngineJob& job) {
        seen = job;
        job.pdf = answer == rOk ? QByteArray("%PDF-1.4 own") : QByteArray();
        return TResultRec{answer, {}};
    });
    EXPECT_EQ(PrintSelectUnit::renderHtmlToPdf(QStringLiteral("<img src=\"a.png\" />"), &order).code, rOk);
    EXPECT_EQ((std::array<int32_t, 4>{seen.marginTop, seen.marginRight, seen.marginBottom, seen.marginLeft}),
              (std::array<int32_t, 4>{1, 3, 0, 4}));
    EXPECT_TRUE(seen.landscape);
    EXPECT_TRUE(order.pdfIsTemporary);
    EXPECT_EQ(readFile(order.pdfFileName), "%PDF-1.4 own");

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
    const QString html =
        QStringLiteral("<html><body><p>Quittung für Müller</p><img src=\"%1\"></body></html>").arg(logoPath);
    ASSERT_EQ(PrintSelectUnit::renderHtmlToPdf(html, &order).code, rOk);
    EXPECT_TRUE(readFile(order.pdfFileName).startsWith("%PDF-"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {order.pdfFileName, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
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
        order.pdfFileName = dataFolder() + QStringLiteral("Liste.pdf");
        order.pdfIsTemporary = false;
        int calls = 0;
        int pagesSeen = 0;
        order.progress = [&](int done, int all) {
            ++calls;
            pagesSeen = std::max(pagesSeen, all);
            return c.stopAtPage > 0 ? done < c.stopAtPage : false;
        };
        const QString html = c.images ? QString(list).replace(QStringLiteral("<table>"),
                                                              QStringLiteral("<img src=\"%1\"><table>").arg(logoPath))
                                      : list;
        QElapsedTimer timer;
        timer.start();
        EXPECT_GT(PrintSelectUnit::renderHtmlToPdf(html, &order).code, rOk) << c.engine;
        EXPECT_LT(timer.elapsed(), 20000) << c.engine;
        EXPECT_TRUE(order.cancelled) << c.engine;
        EXPECT_GT(calls, 0) << c.engine;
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
    order.progress = nullptr;
}

} // namespace
} // namespace morvek::test
