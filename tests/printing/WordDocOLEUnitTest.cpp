/*
 * Tests the Word side of printing: finding the office program, filling tokens and tables in .docx
 * templates, and saving as PDF or Word document. A fixture points the settings at a folder of its
 * own, where a shell script stands in for the office program and logs its runs, so that tests can
 * count probes and read arguments. Other tests use the installed program and read the PDF back
 * with command line tools; they are skipped, or fail, where the tools are missing. The
 * availability answer, the word starter and the dialogs are shared by the whole process, so each
 * test sets them up afresh and clears them afterwards.
 */
#include "printing/WordDocOLEUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/XmlPrescan.h"
#include "platform/Dialogs.h"
#include "printing/DocumentSeams.h"
#include "printing/DocxUnit.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/ToolRunUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "tests/printing/DocxTestSupport.h"
#include "tests/printing/ListPagesCheck.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/windows/CampusLists.h"
#include "tests/support/ScopedLanguage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace morvek::test;

namespace {

// Stands in for the office program: answers --version, records every other run's arguments one per line
// (a run ended by "--"), and converts by writing a small complete PDF or a copy of the input, unless the
// file "silent" stands beside it (then it exits 0 without output).
const char* const StandIn = R"SH(#!/bin/sh
here="$(dirname "$0")"
[ "$1" = "--version" ] && { echo "--version" >> "$here/probes"; echo "Office 1.0"; exit 0; }
for a in "$@"; do printf '%s\n' "$a" >> "$here/runs"; done
echo "--" >> "$here/runs"
[ -f "$here/silent" ] && exit 0
format=""; out=""; input=""
while [ $# -gt 0 ]; do
  case "$1" in
    --convert-to) format="$2"; shift ;;
    --outdir) out="$2"; shift ;;
    -*) ;;
    *) input="$1" ;;
  esac
  shift
done
base="$(basename "$input")"; base="${base%.*}"
if [ "$format" = "pdf" ]; then printf '%%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%%%EOF\n' > "$out/$base.pdf"
else cp "$input" "$out/$base.$format"; fi
exit 0
)SH";

class WordDocOLETest : public PrintingFixture
{
protected:
    // The availability answer outlives a single test, so it is reset before the settings folder is
    // pointed at this test's own one. Both folders must exist before a helper writes into them,
    // since QFile::open creates a file but not its folder.
    void SetUp() override
    {
        PrintingFixture::SetUp();
        WordDocOLEUnit::resetForTests();
        ToolRunUnit::setMachineSettingsFolder(folder() + QStringLiteral("/machine"));
        QDir().mkpath(folder() + QStringLiteral("/machine"));
        QDir().mkpath(folder() + QStringLiteral("/office"));
        // The address of a member is handed out here, so TearDown has to take it back before the
        // fixture is destroyed.
        platform::setDialogs(&m_dialogs);
    }
    void TearDown() override
    {
        // Undoes what SetUp and the tests changed for the whole process. The word starter is
        // cleared here even though SetUp does not set it, because several tests install it.
        WordDocOLEUnit::resetForTests();
        ToolRunUnit::setMachineSettingsFolder({});
        DocumentSeams::setWordStarter({});
        platform::setDialogs(nullptr);
        PrintingFixture::TearDown();
    }
    QString office(const QString& name) const { return folder() + QStringLiteral("/office/") + name; }
    // The real office program, where it and pdftotext are installed; else the test is skipped (failed where every
    // test must run) and false answered.
    bool useOfficeAndPdfText()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            // With this variable set, a missing tool is a failure instead of a skip, so that a
            // machine meant to run everything cannot pass by leaving tests out.
            if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
                ADD_FAILURE() << "soffice or pdftotext missing: install libreoffice-writer-nogui "
                                 "(scripts/install-deps.sh)";
            else
                [] {
                    // GTEST_SKIP returns without a value, which a function returning bool does not
                    // allow, hence the lambda around it. It leaves just the lambda: the test body
                    // goes on, so callers must return when they get false.
                    GTEST_SKIP() << "soffice or pdftotext missing: install libreoffice-writer-nogui and poppler-utils";
                }();
            return false;
        }
        useProgram(soffice);
        return true;
    }
    // Writes the settings file anew, so a second call in the same test replaces the program named
    // before. The file is flushed and closed when ini goes out of scope, before the caller can
    // start anything. A failed ASSERT leaves this helper but not the test that called it.
    void useProgram(const QString& program)
    {
        QFile ini(folder() + QStringLiteral("/machine/ExternalPrograms.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[soffice]\nProgramPath=" + program.toUtf8() + "\n");
    }
    void useStandIn()
    {
        QFile script(office(QStringLiteral("soffice")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(StandIn);
        // Closed before it is made executable and named in the settings, so that the whole script
        // is on disk by the time it is run.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        useProgram(script.fileName());
    }
    QList<QStringList> runs() const
    {
        QFile f(office(QStringLiteral("runs")));
        QList<QStringList> result;
        if (!f.open(QIODevice::ReadOnly))
            return result;
        QStringList current;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line == "--") {
                result << current;
                current.clear();
            } else if (!line.isEmpty()) {
                current << QString::fromUtf8(line);
            }
        }
        return result;
    }
    int probes() const
    {
        QFile f(office(QStringLiteral("probes")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }
    static QString profileOf(const QStringList& run)
    {
        for (const QString& a : run)
            if (a.startsWith(QStringLiteral("-env:UserInstallation=file://")))
                return QUrl(a.mid(a.indexOf(QLatin1Char('=')) + 1)).toLocalFile();
        return {};
    }
    // Records the messages shown instead of opening windows; tests read the last text and the
    // number shown from it.
    platform::ScriptedDialogs m_dialogs;
};

// The first question starts the program with --version and the answer is kept for the process. Two
// questions and two started objects therefore leave a single line in the probe log.
TEST_F(WordDocOLETest, OfficeProgramIsProbedOnceAndItsAbsenceIsRemembered)
{
    useStandIn();
    EXPECT_EQ(WordDocOLEUnit::availability(), WordDocOLEUnit::waUnknown);
    EXPECT_TRUE(WordDocOLEUnit::isWordAvailable());
    EXPECT_TRUE(WordDocOLEUnit::isWordAvailable());
    TWordOLE a;
    TWordOLE b;
    EXPECT_TRUE(a.startWord());
    EXPECT_TRUE(b.startWord());
    EXPECT_EQ(probes(), 1);

    // Missing: unavailable for the rest of the run, a Word template resolves to HTML, the output says 208.
    WordDocOLEUnit::resetForTests();
    // Names a path where no file exists, so the probe cannot start anything. The reset just before
    // is needed, or the earlier positive answer would still hold.
    useProgram(office(QStringLiteral("nothing-here")));
    EXPECT_FALSE(WordDocOLEUnit::isWordAvailable());
    EXPECT_EQ(WordDocOLEUnit::availability(), WordDocOLEUnit::waUnavailable);
    useStandIn();
    TWordOLE c;
    EXPECT_FALSE(c.startWord());
    EXPECT_EQ(probes(), 1);

    // The solution asks for Word and also carries HTML of its own. As the availability passed in
    // is false, the resolver switches useWord off and marks the fallback. The Word file named here
    // has not been written yet at this point.
    TTemplateSolutionRec solution;
    solution.ds.dsKind = 4;
    solution.ds.transType = tmIssue;
    solution.ds.id = 5;
    solution.useWord = true;
    solution.wordFile = dataFolder() + QStringLiteral("form.docx");
    solution.html = QStringLiteral("<html><body>own</body></html>");
    OutputQuittungUnit::resolveTemplate(solution, WordDocOLEUnit::isWordAvailable(), true, true, true);
    EXPECT_FALSE(solution.useWord);
    EXPECT_EQ(solution.status, OutputQuittungUnit::tsHtmlFallback);

    WordDocOLEUnit::installWordStarter();
    addPossession(QStringLiteral("Erika Muster"), {});
    auto order = receiptOrder(tmIssue);
    // This order skips the resolver and insists on Word, so the refusal has to come from the
    // output itself. The template is a readable document, which leaves the unavailable program as
    // the reason for the message.
    order->templateSolution.useWord = true;
    order->templateSolution.wordFile = dataFolder() + QStringLiteral("form.docx");
    ASSERT_TRUE(writeDocx(order->templateSolution.wordFile, "<w:p/>"));
    EXPECT_FALSE(OutputQuittungUnit::outputWord(order.get()));
    EXPECT_EQ(m_dialogs.lastText(), LngUnit::lngTextById(208));
    EXPECT_TRUE(runs().isEmpty());
}

// Both tokens stand in one run of text with a "|" between them. That bar shows where the replaced
// text ends, and the table has to find its place from the second token.
TEST_F(WordDocOLETest, ReplacementsAreWholeAndTablesGoWhereTheTokenWasFound)
{
    useStandIn();
    ASSERT_TRUE(writeDocx(office(QStringLiteral("t.docx")), "<w:p><w:r><w:t>#Notes2#|#List#</w:t></w:r></w:p>"));
    TWordOLE word;
    EXPECT_FALSE(word.replaceAll(QStringLiteral("#Notes2#"), QStringLiteral("x"))); // nothing open
    ASSERT_TRUE(word.openDocument(office(QStringLiteral("t.docx")), false));
    EXPECT_EQ(word.fileName, office(QStringLiteral("t.docx")));
    // A value of 300 characters would reveal any shortening: further down, all 300 must stand
    // directly before the "|", and no "..." may appear.
    EXPECT_TRUE(word.replaceAll(QStringLiteral("#Notes2#"), QString(300, QLatin1Char('a'))));
    // The first call replaced the token, so there is nothing left to find and the answer is false.
    // The return value tells whether something was replaced.
    EXPECT_FALSE(word.replaceAll(QStringLiteral("#Notes2#"), QStringLiteral("again")));
    // No table at all counts as done, even with nothing selected, while a real table without a
    // selected place is refused two lines on.
    EXPECT_TRUE(word.insertTable(nullptr));
    TTable table;
    table.setCellText(0, 0, QStringLiteral("k"));
    EXPECT_FALSE(word.insertTable(&table)); // nothing selected
    EXPECT_FALSE(word.findText(QStringLiteral("#Missing#")));
    // A successful search selects the token, and insertTable puts the table there; the failed
    // search just before left nothing to insert at.
    ASSERT_TRUE(word.findText(QStringLiteral("#List#")));
    EXPECT_TRUE(word.insertTable(&table));
    const QByteArray xml = word.document()->partBytes(QStringLiteral("word/document.xml"));
    EXPECT_TRUE(xml.contains(QString(300, QLatin1Char('a')).toUtf8() + "|"));
    EXPECT_FALSE(xml.contains("..."));
    EXPECT_TRUE(xml.contains("<w:tbl>"));
    EXPECT_TRUE(runs().isEmpty()); // a docx is read without the office program
}

// Covers the path of a save: the document is written to a private folder, converted there,
// checked, and then put at the target. Format, existing targets and a silent program are tried on
// one open document.
TEST_F(WordDocOLETest, SavingConvertsInAPrivateProfileAndOnlyACompletePdfCounts)
{
    useStandIn();
    ASSERT_TRUE(writeDocx(office(QStringLiteral("t.docx")), "<w:p><w:r><w:t>#A#</w:t></w:r></w:p>"));
    const QString target = dataFolder() + QStringLiteral("out x.pdf");
    {
        // The inner block ends this object's life before the check that its profile folder is
        // gone.
        TWordOLE word;
        ASSERT_TRUE(word.openDocument(office(QStringLiteral("t.docx")), true));
        ASSERT_TRUE(word.saveAs(target, DocumentSeams::WordFormatPdf));
        EXPECT_TRUE(ToolRunUnit::isCompletePdf(target));
        ASSERT_EQ(runs().size(), 1);
        const QStringList run = runs().first();
        EXPECT_TRUE(run.contains(QStringLiteral("--headless")));
        // Takes the switch and the entry after it, so the format is checked as the value of
        // --convert-to and not just as a word somewhere in the run.
        EXPECT_EQ(run.mid(run.indexOf(QStringLiteral("--convert-to")), 2),
                  (QStringList{QStringLiteral("--convert-to"), QStringLiteral("pdf")}));
        EXPECT_FALSE(profileOf(run).isEmpty());
        EXPECT_TRUE(run.last().endsWith(QStringLiteral("/document.docx"))); // converted in a private folder

        // A file there is replaced; a folder there fails before anything runs.
        ASSERT_TRUE(word.saveAs(target, DocumentSeams::WordFormatDocx));
        EXPECT_TRUE(DocxUnit::TDocxDocument().load(target));
        EXPECT_EQ(runs().size(), 1);
        QDir().mkpath(dataFolder() + QStringLiteral("folder.pdf"));
        EXPECT_FALSE(word.saveAs(dataFolder() + QStringLiteral("folder.pdf"), DocumentSeams::WordFormatPdf));
        EXPECT_EQ(runs().size(), 1);
        // A format number the save does not handle is answered with false.
        EXPECT_FALSE(word.saveAs(dataFolder() + QStringLiteral("x.xps"), 18));

        // Exit 0 without output.
        QFile(office(QStringLiteral("silent"))).open(QIODevice::WriteOnly);
        // The exit code says success here, so the failure can be seen just from the missing
        // output.
        EXPECT_FALSE(word.saveAs(dataFolder() + QStringLiteral("silent.pdf"), DocumentSeams::WordFormatPdf));
        EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("silent.pdf")));
        QFile::remove(office(QStringLiteral("silent")));
    }
    // The profile of a document's own application goes with it.
    EXPECT_FALSE(QFileInfo::exists(profileOf(runs().first())));

    // Old formats go through the office program first.
    ASSERT_TRUE(QFile::copy(office(QStringLiteral("t.docx")), office(QStringLiteral("old.rtf"))));
    TWordOLE old;
    ASSERT_TRUE(old.openDocument(office(QStringLiteral("old.rtf")), true));
    // Compares whole arguments, so a file name that ends in .docx would not satisfy this; the
    // format has to be passed as an argument of its own.
    EXPECT_TRUE(runs().last().contains(QStringLiteral("docx")));
    EXPECT_TRUE(old.findText(QStringLiteral("#A#")));
}

// A receipt whose Word template the reader refuses, or whose document the office program does not write, ends
// with a message saying which, and leaves no file.
TEST_F(WordDocOLETest, ARefusedTemplateOrAnUnwrittenDocumentIsTold)
{
    useStandIn();
    WordDocOLEUnit::installWordStarter();
    addPossession(QStringLiteral("Erika Muster"), {});
    const QString hostile = dataFolder() + QStringLiteral("hostile.docx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEK_TEST_DATA "/printing/hostile-paragraph-in-text.docx"), hostile));
    const QString plain = dataFolder() + QStringLiteral("plain.docx");
    ASSERT_TRUE(writeDocx(plain, "<w:p><w:r><w:t>#Person#</w:t></w:r></w:p>"));
    // The document type line a vendor export carries, which the Word reader keeps refusing.
    const QString doctype = dataFolder() + QStringLiteral("doctype.docx");
    {
        // Builds the refused file from a good one: the body of plain.docx gets a document type
        // line directly before its root element and is written into a new package. The body is
        // otherwise the readable one, so the refusal can be traced to that line.
        DocxUnit::TDocxDocument doc;
        ASSERT_TRUE(doc.load(plain));
        QByteArray body = doc.partBytes(QStringLiteral("word/document.xml"));
        body.insert(body.indexOf("<w:document"), "<!DOCTYPE Export SYSTEM \"export.dtd\">\r\n");
        ASSERT_TRUE(DocxUnit::writePackage(doctype, {{QStringLiteral("word/document.xml"), body}}));
    }
    // Builds the expected message as three parts joined by carriage returns: the German heading,
    // the template's path with the platform's separators, and the line with the reason.
    const auto refused = [](const QString& file, const char* reason) {
        return LngEnv()->translateText(QStringLiteral("Die Word-Vorlage kann nicht gelesen werden:"), langGerman).text +
               QLatin1Char('\r') + QDir::toNativeSeparators(file) + QLatin1Char('\r') +
               XmlPrescan::reasonLine(LngEnv()->translateText(QString::fromUtf8(reason), langGerman).text);
    };
    // What was not written is named as what the user asked for: a PDF made through a Word template is a PDF.
    const struct
    {
        // Shown through SCOPED_TRACE, so a failure in the loop tells which case it belongs to.
        const char* name;
        QString templateFile;
        bool silentOffice;
        QString message;
    } cases[] = {
        {"template refused", hostile, false, refused(hostile, "ihr Inhalt ist fehlerhaft")},
        {"document type", doctype, false, refused(doctype, "sie erklärt einen Dokumenttyp")},
        {"nothing written", plain, true, LngUnit::translateGerman("Das PDF konnte nicht gespeichert werden.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.silentOffice)
            QFile(office(QStringLiteral("silent"))).open(QIODevice::WriteOnly);
        auto order = receiptOrder(tmIssue);
        order->templateSolution.useWord = true;
        order->templateSolution.wordFile = c.templateFile;
        order->fileKind = PrintOrderUnit::fkPdf;
        order->pdfFileName = dataFolder() + QStringLiteral("Quittung.pdf");
        // Messages of the previous case are dropped, so the count of one below belongs to this
        // case and also catches a second message about the same failure.
        m_dialogs.clear();
        EXPECT_FALSE(OutputQuittungUnit::outputDocument(order.get()));
        EXPECT_EQ(m_dialogs.lastText(), c.message);
        EXPECT_EQ(m_dialogs.shown().size(), 1);
        EXPECT_FALSE(QFileInfo::exists(order->pdfFileName));
        // Clears the marker for the next case; where it was never made, the remove simply returns
        // false.
        QFile::remove(office(QStringLiteral("silent")));
    }
}

// A Word document goes under a Word name: a temporary ".pdf" left in the order by an earlier output (a sample
// print of the template) is not reused for it, and its file goes.
TEST_F(WordDocOLETest, AWordDocumentNeverTakesATemporaryPdfName)
{
    useStandIn();
    WordDocOLEUnit::installWordStarter();
    addPossession(QStringLiteral("Erika Muster"), {});
    const QString plain = dataFolder() + QStringLiteral("plain.docx");
    ASSERT_TRUE(writeDocx(plain, "<w:p><w:r><w:t>#Person#</w:t></w:r></w:p>"));
    auto order = receiptOrder(tmIssue);
    ASSERT_TRUE(order->giveTemporaryFileName(QStringLiteral(".pdf")));
    const QString sample = order->pdfFileName;
    QFile left(sample);
    // The sample is really written to disk, as its absence at the end proves that it was deleted
    // only if it existed before.
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("%PDF-1.4 sample");
    left.close();
    order->templateSolution.useWord = true;
    order->templateSolution.wordFile = plain;
    order->fileKind = PrintOrderUnit::fkWord;
    ASSERT_TRUE(OutputQuittungUnit::outputDocument(order.get())) << m_dialogs.lastText().toStdString();
    EXPECT_TRUE(order->pdfFileName.endsWith(QStringLiteral(".docx"))) << order->pdfFileName.toStdString();
    EXPECT_TRUE(order->pdfIsTemporary);
    QFile made(order->pdfFileName);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    // A docx is a zip archive, and those begin with the letters PK. This shows that the content is
    // a Word document as well, not just the name.
    EXPECT_TRUE(made.read(2) == "PK");
    EXPECT_FALSE(QFileInfo::exists(sample));
    // A name the user chose is kept as it is.
    order->pdfFileName = dataFolder() + QStringLiteral("Quittung.docx");
    // The flag tells a name the user chose from a temporary one. With it false, the output writes
    // to the given name and leaves it unchanged.
    order->pdfIsTemporary = false;
    ASSERT_TRUE(OutputQuittungUnit::outputDocument(order.get()));
    EXPECT_EQ(order->pdfFileName, dataFolder() + QStringLiteral("Quittung.docx"));
}

// With the switch on, the profile belongs to a kept application and not to the single document,
// the opposite of the save test above, where it goes with its object.
TEST_F(WordDocOLETest, KeepRunningSharesOneProfileUntilSwitchedOff)
{
    useStandIn();
    ASSERT_TRUE(writeDocx(office(QStringLiteral("t.docx")), "<w:p/>"));
    WordDocOLEUnit::setKeepWordRunning(true);
    // Each round makes and destroys its own object. If the profile went with the object, the
    // second run would name another folder, and the folder would be missing after the loop.
    for (int i = 0; i < 2; ++i) {
        TWordOLE word;
        ASSERT_TRUE(word.openDocument(office(QStringLiteral("t.docx")), true));
        ASSERT_TRUE(word.saveAs(dataFolder() + QStringLiteral("%1.pdf").arg(i), DocumentSeams::WordFormatPdf));
    }
    ASSERT_EQ(runs().size(), 2);
    const QString profile = profileOf(runs().at(0));
    EXPECT_EQ(profileOf(runs().at(1)), profile);
    EXPECT_TRUE(WordDocOLEUnit::hasKeptApplication());
    EXPECT_TRUE(QFileInfo(profile).isDir());
    // Switching off ends the kept application at once and deletes its profile folder, without
    // waiting for another document.
    WordDocOLEUnit::setKeepWordRunning(false);
    EXPECT_FALSE(WordDocOLEUnit::hasKeptApplication());
    EXPECT_FALSE(QFileInfo::exists(profile));
}

// With the real office program: a receipt from a Word template, as PDF and as Word document.
TEST_F(WordDocOLETest, ReceiptFromAWordTemplateThroughTheOfficeProgram)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Every tool is looked up before anything is set up, as the checks below rely on each of them.
    // FAIL and GTEST_SKIP stand directly in the test body here, so they end the test.
    const bool tools = !soffice.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty() &&
                       !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty() &&
                       !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
    if (!tools) {
        if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
            FAIL() << "soffice, unzip, xmllint or qpdf missing: install libreoffice-writer-nogui "
                      "(scripts/install-deps.sh)";
        GTEST_SKIP() << "soffice, unzip, xmllint or qpdf missing: install libreoffice-writer-nogui, unzip, "
                        "libxml2-utils and qpdf (scripts/install-deps.sh) to run this test";
    }
    useProgram(soffice);
    WordDocOLEUnit::installWordStarter();
    addPossession(QStringLiteral("Jürgen Weiß"), QStringLiteral("Größe"));
    auto order = receiptOrder(tmIssue);
    QString wordFile;
    OutputQuittungUnit::getTemplateFileName(wordFile, 4, tmIssue, true, true);
    // Without a built-in template for this mode, a small one is written with the three tokens
    // whose values are looked for in the PDF: person, key and date.
    if (wordFile.isEmpty()) {
        wordFile = dataFolder() + QStringLiteral("form.docx");
        ASSERT_TRUE(writeDocx(wordFile, "<w:p><w:r><w:t>#Person# #Key# #Datum#</w:t></w:r></w:p>"));
    }
    order->templateSolution.useWord = true;
    order->templateSolution.wordFile = wordFile;
    order->pdfFileName = dataFolder() + QStringLiteral("Quittung.pdf");
    ASSERT_TRUE(OutputQuittungUnit::outputDocument(order.get()));
    const QString text = pdfText(order->pdfFileName);
    QString date;
    // The date is expected in the display form of the current settings, so it is converted the
    // same way instead of being spelled out here.
    ParamsUnit::isoToDisplayDate(date, QStringLiteral("2024-03-05"));
    for (const QString& expected : {QStringLiteral("Jürgen Weiß"), QStringLiteral("Schlüssel Süd 12"), date})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
    EXPECT_EQ(runProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), order->pdfFileName}), 0);
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty()) {
        // QFile::copy does not overwrite, so a picture from an earlier run is removed first.
        QFile::remove(shots + QStringLiteral("/WordReceipt.pdf"));
        QFile::copy(order->pdfFileName, shots + QStringLiteral("/WordReceipt.pdf"));
    }

    // A second order takes over the same template but asks for the Word file itself, so both
    // outputs come from the same source.
    auto wordOrder = receiptOrder(tmIssue);
    wordOrder->templateSolution = order->templateSolution;
    wordOrder->fileKind = PrintOrderUnit::fkWord;
    wordOrder->pdfFileName = dataFolder() + QStringLiteral("Quittung.docx");
    ASSERT_TRUE(OutputQuittungUnit::outputDocument(wordOrder.get()));
    // unzip -t reads every entry and compares its checksum, so a damaged archive fails before its
    // parts are looked at.
    EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), wordOrder->pdfFileName}), 0);
    const QString parts = dataFolder() + QStringLiteral("parts");
    ASSERT_EQ(runProgram(QStringLiteral("unzip"),
                         {QStringLiteral("-q"), wordOrder->pdfFileName, QStringLiteral("-d"), parts}),
              0);
    // Relationship parts end in .rels but are XML too, so both endings are collected. With
    // --noout, xmllint prints no document and reports by its exit code whether each file is well
    // formed.
    QStringList xmlFiles;
    for (QDirIterator it(parts, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        if (file.endsWith(QStringLiteral(".xml")) || file.endsWith(QStringLiteral(".rels")))
            xmlFiles << file;
    }
    ASSERT_FALSE(xmlFiles.isEmpty());
    EXPECT_EQ(runProgram(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout")} + xmlFiles), 0);
    // Takes the Word output back through the office program, which shows that it can open the file
    // and that the umlauts survive.
    TWordOLE convert;
    ASSERT_TRUE(convert.openDocument(wordOrder->pdfFileName, true));
    ASSERT_TRUE(convert.saveAs(dataFolder() + QStringLiteral("again.pdf"), DocumentSeams::WordFormatPdf));
    EXPECT_TRUE(pdfText(dataFolder() + QStringLiteral("again.pdf")).contains(QStringLiteral("Jürgen Weiß")));
}

// A handover protocol made through the Word template keeps its list's headings, identifiers and dates whole: the
// table's columns fit their contents with the cells' margins, as Word's AutoFit sets them, so no word is split
// where the page has room for it. Read back from the PDF the office program makes, in both languages' templates.
TEST_F(WordDocOLETest, AProtocolsListThroughTheOfficeProgramKeepsItsWordsWhole)
{
    // A skip raised in the helper does not end this body, so the return is needed.
    if (!useOfficeAndPdfText())
        return;
    WordDocOLEUnit::installWordStarter();
    addPossession(QStringLiteral("Jürgen Weiß"), QString());
    const int64_t second = add(4, QByteArrayLiteral("Generalhauptschlüssel 12"));
    link(person, key);
    link(person, second);
    // Gives the second key two dates of its own. They are looked for below in display form, as
    // examples of words a narrow column could split.
    setField(second, "own", QStringLiteral("E%1=2|2026-07-07|2027-07-07||D-2|HGS-975-02").arg(person));
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    for (const auto& [language, code] : {std::pair{langEnglish, "en"}, std::pair{langGerman, "de"}}) {
        SCOPED_TRACE(code);
        const ScopedLanguage scoped(language, language);
        TItemTableOfAPerson table;
        table.fillForPerson(person, UnitMorvek100::getLendPrintFields(), true, false, true, true, TItemTableOfAPerson::TNaming::Document);
        ASSERT_EQ(table.count(), 3);
        // Gathers each word of each cell, headings included. "Generalhauptschlüssel 12" gives two
        // entries, so a line break at the space is allowed while one inside the long word is not.
        QStringList expected;
        for (int r = 0; r < table.count(); ++r)
            for (int c = 0; c < table.at(r)->count(); ++c)
                expected += table.at(r)->at(c)->getText().split(u' ', Qt::SkipEmptyParts);
        // Makes sure that the dates are in the table in the first place. Without this, the
        // comparison with the PDF could pass though no date was ever filled in.
        for (const char* date : {"2026-07-07", "2027-07-07"}) {
            QString shown;
            ParamsUnit::isoToDisplayDate(shown, QString::fromLatin1(date));
            ASSERT_TRUE(expected.contains(shown)) << shown.toStdString() << " not in " << expected.join(u'|').toStdString();
        }

        // Opens the template from the source tree. The result is saved under another path in the
        // test's folder, once per language.
        TWordOLE word;
        ASSERT_TRUE(word.openDocument(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/%1/Templates/HandoverOverview.docx")
                                          .arg(QLatin1String(code)),
                                      true));
        ASSERT_TRUE(word.findText(QStringLiteral("#KeyTable#")));
        ASSERT_TRUE(word.insertTable(&table));
        const QString pdf = dataFolder() + QStringLiteral("protocol-%1.pdf").arg(QLatin1String(code));
        ASSERT_TRUE(word.saveAs(pdf, DocumentSeams::WordFormatPdf));
        if (!shots.isEmpty()) {
            QFile::remove(shots + QStringLiteral("/WordProtocol-%1.pdf").arg(QLatin1String(code)));
            QFile::copy(pdf, shots + QStringLiteral("/WordProtocol-%1.pdf").arg(QLatin1String(code)));
        }
        QByteArray boxes;
        // With -bbox, pdftotext writes one word element for each word it finds on the page, and
        // "-" sends this to standard output. A word split over two lines comes as two elements, so
        // the whole word is then missing from the list.
        ASSERT_EQ(runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &boxes), 0);
        QStringList drawn;
        static const QRegularExpression wordBox(QStringLiteral("<word [^>]*>([^<]*)</word>"));
        // The output is markup, so an ampersand in a word arrives as &amp; and is turned back
        // before it is compared with the cells' plain text.
        for (auto it = wordBox.globalMatch(QString::fromUtf8(boxes)); it.hasNext();)
            drawn << it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        for (const QString& w : expected)
            EXPECT_TRUE(drawn.contains(w)) << w.toStdString() << " is not whole in " << drawn.join(u'|').toStdString();
    }
}

} // namespace

namespace {

// Every mode with a built-in template has it as a Word document too, in both languages, whose aliases are all
// ones the output knows.
TEST_F(WordDocOLETest, BuiltInWordTemplatesUseOnlyKnownAliases)
{
    const TPlaceholderList& placeholders = OutputQuittungUnit::getPlaceholderList();
    for (const auto& [language, code] : {std::pair{langGerman, "de"}, std::pair{langEnglish, "en"}}) {
        LngEnv()->setLanguage(language, langEnglish);
        for (int32_t mode : {tmIssue, tmReturn, tmDamaged, tmLost, tmReturnOverview, tmIssueOverview, tmList}) {
            QString path;
            OutputQuittungUnit::getTemplateFileName(path, 4, mode, true, true);
            // The folder before Templates has to be that of the chosen language. This keeps an
            // English template from passing as the German one.
            ASSERT_TRUE(
                path.endsWith(QStringLiteral("/%1/Templates/").arg(QLatin1String(code)) + QFileInfo(path).fileName()))
                << path.toStdString();
            DocxUnit::TDocxDocument doc;
            ASSERT_TRUE(doc.load(path)) << path.toStdString();
            const QString text = QString::fromUtf8(doc.partBytes(QStringLiteral("word/document.xml")));
            // Matches 3 to 28 characters between two # signs. In "#Person#" there are six, and the
            // lookup gets the whole token with its signs. A "<" is excluded, so a token broken up
            // by markup does not match as one.
            static const QRegularExpression alias(QStringLiteral("#([^#<]{3,28})#"));
            int count = 0;
            for (const QRegularExpressionMatch& m : alias.globalMatch(text)) {
                QString tag;
                EXPECT_TRUE(placeholders.findAlias(m.captured(0), tag)) << m.captured(0).toStdString();
                ++count;
            }
            // Without a lower bound, a template with no recognisable token would pass, since the
            // loop would have nothing to check.
            EXPECT_GE(count, 3) << path.toStdString();
            // Compared both ways: the overview and list modes must hold the table token, and the
            // modes for a single item must not.
            EXPECT_EQ(text.contains(QStringLiteral("#KeyTable#")),
                      mode == tmReturnOverview || mode == tmIssueOverview || mode == tmList);
        }
    }
    QString none;
    OutputQuittungUnit::getTemplateFileName(none, 4, tmNotDamaged, true, true);
    EXPECT_TRUE(none.isEmpty());
}

} // namespace

// A list of the headings and rows filled into the Word list template and made into a PDF by the office program;
// '' where that fails.
QString officeListPdf(const QString& folder, const QStringList& headings, int rows,
                      const std::function<QStringList(int)>& row, const QString& name)
{
    TTable table;
    // Row 0 is marked as the heading row, and the data rows start at 1. The row function is
    // therefore called with 1 up to and including rows.
    table.getRow(0)->kind = rkHeader;
    for (int c = 0; c < headings.size(); ++c)
        table.setCellText(c, 0, headings.at(c));
    for (int r = 1; r <= rows; ++r) {
        const QStringList cells = row(r);
        for (int c = 0; c < cells.size(); ++c)
            table.setCellText(c, r, cells.at(c));
    }
    // The token is filled in the docx directly, and the office program comes in just for the PDF.
    // The conditions are joined with ||, so the first step that fails ends the function and no
    // later one runs.
    DocxUnit::TDocxDocument doc;
    if (!doc.load(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/en/Templates/List.docx")) ||
        !doc.insertTable(QStringLiteral("#KeyTable#"), table) || !doc.save(folder + QStringLiteral("filled.docx")))
        return {};
    TWordOLE convert;
    const QString pdf = folder + name + QStringLiteral(".pdf");
    if (!convert.openDocument(folder + QStringLiteral("filled.docx"), true) ||
        !convert.saveAs(pdf, DocumentSeams::WordFormatPdf))
        return {};
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(pdf, shots + QStringLiteral("/word-") + name + QStringLiteral(".pdf"));
    return pdf;
}

// A long list filled into the Word list template and made into a PDF by the office program: every page begins with the
// list's headings, no row is cut over two pages, no word is drawn over another, right-to-left names among them.
TEST_F(WordDocOLETest, ALongListThroughTheOfficeProgramHeadsEveryPageAndKeepsRowsWhole)
{
    if (!useOfficeAndPdfText())
        return;
    const QStringList headings = {QStringLiteral("Holder"), QStringLiteral("Quantity"), QStringLiteral("Issued"),
                                  QStringLiteral("Marking")};
    // Enough rows to need several pages, without which repeated headings and rows cut at a page
    // end could not be tested.
    constexpr int Rows = 110;
    const QString pdf = officeListPdf(
        dataFolder(), headings, Rows, [&](int r) { return longListRow(r, static_cast<int>(headings.size())); },
        QStringLiteral("list"));
    ASSERT_FALSE(pdf.isEmpty());
    // The faults are joined into one text and compared with an empty one, so a failing test prints
    // all of them and not just their number.
    EXPECT_EQ(longListFaults(pdf, headings, Rows).join(u'\n').toStdString(), "");
}

// A holders list whose holder column holds a word of 90 wide letters and a name of 160 characters without a break,
// through the Word list template and the office program: every heading and cell prints, the long words broken
// inside their column, and no word stands past the page's edge.
TEST_F(WordDocOLETest, AWordLongerThanItsColumnBreaksInsideItThroughTheOfficeProgram)
{
    if (!useOfficeAndPdfText())
        return;
    const QStringList headings = {QStringLiteral("Holder"), QStringLiteral("Quantity"), QStringLiteral("Issued"),
                                  QStringLiteral("Marking")};
    constexpr int Rows = 12;
    // Holds what must be readable in the PDF. The cells come from the same function, with the same
    // arguments, that fills the table below, so the expected and the printed texts cannot drift
    // apart.
    QStringList texts = headings;
    for (int r = 1; r <= Rows; ++r)
        texts << longWordRow(r, static_cast<int>(headings.size()), 0);
    const QString pdf = officeListPdf(
        dataFolder(), headings, Rows, [&](int r) { return longWordRow(r, static_cast<int>(headings.size()), 0); },
        QStringLiteral("long-words"));
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(textsMissingOrPastTheEdge(pdf, texts).join(u'\n').toStdString(), "");
}

// A campus's four page lists through the Word list template and the office program: every heading on every page,
// no column past the paper's edge, and the value words whole that the columns' widths can keep, where the
// office program's own fitting narrowed the columns beside a long word to a letter a line.
TEST_F(WordDocOLETest, TheCampusListsThroughTheOfficeProgramKeepTheirColumnsOnThePaper)
{
    if (!useOfficeAndPdfText())
        return;
    for (const morvek::test::TCampusList& list : morvek::test::campusLists(morvek::test::RowsInTest)) {
        const QString name = QString::fromLatin1(list.name);
        const QString csv = dataFolder() + name + QStringLiteral(".csv");
        TTable table;
        // One call writes the list as CSV and fills the table with it. The PDF is made from the
        // table and later checked against the CSV.
        ASSERT_TRUE(morvek::test::writeCampusList(list, QStringLiteral("de"), csv, &table));
        DocxUnit::TDocxDocument doc;
        const QString filled = dataFolder() + name + QStringLiteral(".docx");
        ASSERT_TRUE(doc.load(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/de/Templates/List.docx")));
        ASSERT_TRUE(doc.insertTable(QStringLiteral("#KeyTable#"), table));
        ASSERT_TRUE(doc.save(filled));
        TWordOLE convert;
        const QString pdf = dataFolder() + name + QStringLiteral(".pdf");
        ASSERT_TRUE(convert.openDocument(filled, true));
        ASSERT_TRUE(convert.saveAs(pdf, DocumentSeams::WordFormatPdf));
        morvek::test::keepForLooking(pdf);
        const morvek::test::TListFigures f = morvek::test::checkList(csv, pdf);
        // Has to come first: with no page read, the two counts of faults below could be zero
        // without anything having been checked.
        ASSERT_GT(f.pages, 0) << list.name;
        EXPECT_EQ(f.captionless, 0) << list.name;
        EXPECT_EQ(f.pastEdge, 0) << list.name;
        // The bound belongs to each list, as how many words can stay whole depends on its columns.
        // More whole words are welcome, fewer are a step back.
        EXPECT_GE(f.words, list.ownEngineWords) << list.name;
    }
}
