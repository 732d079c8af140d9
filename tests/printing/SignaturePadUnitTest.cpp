/*
 * Checks how a finished receipt is handed to a signature pad's program: which slot is chosen, what
 * arguments or job file it gets, and what happens when it can't start. The settings file written
 * by configure names the programs, and the pad choice picks among them. Most tests catch the start
 * with a recording launcher and compare the arguments. Others really run a shell script that notes
 * its arguments and writes the signed copy, so they have to wait for it.
 */
#include "printing/SignaturePadUnit.h"

#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/Processes.h"
#include "printing/DocumentSeams.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/ToolRunUnit.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using namespace morvek::test;
using namespace SignaturePadUnit;

namespace {

// Stands in for a pad program: records its arguments one per line and writes the signed copy beside the PDF
// it was given (as "-pdf=<pdf>" or alone).
const char* const PadScript = R"SH(#!/bin/sh
here="$(dirname "$0")"
log="$here/$(basename "$0").args"
: > "$log.tmp"
pdf=""
for a in "$@"; do
  printf '%s\n' "$a" >> "$log.tmp"
  case "$a" in -pdf=*) pdf="${a#-pdf=}" ;; -*) ;; *) [ -z "$pdf" ] && pdf="$a" ;; esac
done
[ -n "$pdf" ] && cp "$pdf" "$pdf.out.pdf"
mv "$log.tmp" "$log"
)SH";

class SignaturePadTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        resetForTests();
        // Keeps the settings of the machine on which the tests run out of the result.
        ToolRunUnit::setMachineSettingsFolder(folder() + QStringLiteral("/machine"));
        for (const char* sub : {"/machine", "/pads", "/docs", "/local"})
            QDir().mkpath(folder() + QLatin1String(sub));
        setUserFoldersForTests(folder() + QStringLiteral("/docs"), folder() + QStringLiteral("/local"));
    }
    void TearDown() override
    {
        resetForTests();
        setUserFoldersForTests({}, {});
        ToolRunUnit::setMachineSettingsFolder({});
        // The recording launcher and desktop are local to the test bodies and already gone here,
        // so the pointers to them must be dropped.
        platform::setProcessLauncher(nullptr);
        platform::setDesktopServices(nullptr);
        DocumentSeams::setSignaturePad(nullptr);
        PrintingFixture::TearDown();
    }
    QString pad(int slot) const { return folder() + QStringLiteral("/pads/pad%1").arg(slot); }
    // Writes the settings naming the given slots' programs (and, withFolders, the sets and job folders).
    void configure(const QList<int>& present, const QString& where = {}, bool withFolders = true)
    {
        QByteArray ini;
        for (int slot : present) {
            // A script that is already there is kept, so a test can put its own program in place
            // before it calls configure.
            QFile script(pad(slot));
            if (!script.exists()) {
                EXPECT_TRUE(script.open(QIODevice::WriteOnly));
                script.write(PadScript);
                script.close();
                script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
            ini += QStringLiteral("[SignaturePad%1]\nProgram=%2\n").arg(slot).arg(pad(slot)).toUtf8();
            if (slot == 1 && withFolders)
                ini += "SetsFolder=Pad/Sets\n";
            if (slot == 2 && withFolders)
                ini += "JobFolder=Pad/Jobs\n";
        }
        QFile file((where.isEmpty() ? folder() + QStringLiteral("/machine") : where) +
                   QStringLiteral("/ExternalPrograms.ini"));
        // Opening the file this way empties it, so each call replaces the earlier slots; an empty
        // list leaves no slot at all.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
        // Paths found before are kept otherwise: after a row with all four slots, the row with
        // slot 1 alone would still find slot 2.
        resetForTests();
    }
    // Waits for the log of a script that runs on its own. The script writes under another name and
    // renames the file at the end, so a log that exists is complete and the signed copy has been
    // made before it. If the time runs out, the list is empty.
    QStringList argumentsOf(int slot) const
    {
        const QString log = pad(slot) + QStringLiteral(".args");
        const QDeadlineTimer deadline(morvek::test::HangMs);
        while (!QFileInfo::exists(log) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString sets() const { return folder() + QStringLiteral("/docs/Pad/Sets/"); }
};

TEST_F(SignaturePadTest, ChoiceTable)
{
    struct Case
    {
        QList<int> installed;
        int choice;
        uint32_t flags;
    };
    // Choices and slots are numbered differently: choice 2 means slot 2 (flag 4), 3 means slot 1
    // (8), 4 means slot 3 (16) and 5 means slot 4 (32). Choice 1 takes whatever is installed, so
    // with slot 3 alone it gives 16, and choice 0 takes none.
    const Case cases[] = {
        {{1, 2, 3, 4}, 0, 0},
        {{1, 2, 3, 4}, 1, 8 | 4 | 16 | 32},
        {{1, 2, 3, 4}, 2, 4},
        {{1, 2, 3, 4}, 3, 8},
        {{1, 2, 3, 4}, 4, 16},
        {{1, 2, 3, 4}, 5, 32},
        {{1}, 2, 0},
        {{3}, 1, 16},
        {{}, 1, 0},
    };
    for (const Case& c : cases) {
        configure(c.installed);
        EXPECT_EQ(padFlags(c.choice), c.flags) << c.choice;
    }
    // The first slot wins; an unavailable choice starts nothing.
    configure({1, 2});
    platform::RecordingProcessLauncher launcher;
    platform::setProcessLauncher(&launcher);
    EXPECT_TRUE(signPdf(QStringLiteral("/tmp/a.pdf"), {}, false));
    setPadChoice(4);
    EXPECT_FALSE(isSignaturePadAvailable());
    EXPECT_FALSE(signPdf(QStringLiteral("/tmp/a.pdf"), {}, false));
    // Still one start: the refused call launched nothing, not even one of the two slots that are
    // installed.
    ASSERT_EQ(launcher.started().size(), 1);
    EXPECT_EQ(launcher.started().first().first(), pad(1));

    // Found paths are kept; a failed search is repeated.
    configure({});
    EXPECT_TRUE(findProgram(3).isEmpty());
    configure({3});
    // Removed before the first search, so there is no path yet that could be kept.
    QFile::remove(folder() + QStringLiteral("/machine/ExternalPrograms.ini"));
    EXPECT_TRUE(findProgram(3).isEmpty());
    configure({3});
    EXPECT_EQ(findProgram(3), pad(3));
    // This time the search came first, and its result outlives the settings file.
    QFile::remove(folder() + QStringLiteral("/machine/ExternalPrograms.ini"));
    EXPECT_EQ(findProgram(3), pad(3));
}

TEST_F(SignaturePadTest, FirstSlotArgumentsAndSignatureSets)
{
    configure({1});
    // Choice 3 stands for the first slot.
    setPadChoice(3);
    platform::RecordingProcessLauncher launcher;
    platform::setProcessLauncher(&launcher);
    const QString pdf = dataFolder() + QStringLiteral("a.pdf");
    // No sets folder: the PDF only.
    ASSERT_TRUE(signPdf(pdf, QStringLiteral("Issuance"), true));
    EXPECT_EQ(launcher.started().last(), (QStringList{pad(1), QStringLiteral("-pdf=") + pdf}));

    // The general set, written from the default one.
    QDir().mkpath(sets());
    ASSERT_TRUE(signPdf(pdf, QStringLiteral("Issuance"), false));
    EXPECT_EQ(launcher.started().last(), (QStringList{pad(1), QStringLiteral("-pdf=") + pdf,
                                                      QStringLiteral("-sss=") + sets() + QStringLiteral("Morvek.sss"),
                                                      QStringLiteral("-autosave")}));
    QFile written(sets() + QStringLiteral("Morvek.sss"));
    QFile shipped(QStringLiteral(MORVEK_SOURCE_DIR "/System/SignatureSet.sss"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), shipped.readAll());

    // The transfer kind's own set when there is one.
    QFile own(sets() + QStringLiteral("Morvek Issuance.sss"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    // An empty file will do: that it exists is enough for it to go before Morvek.sss, which still
    // lies beside it.
    own.close();
    ASSERT_TRUE(signPdf(pdf, QStringLiteral("Issuance"), true));
    EXPECT_EQ(launcher.started().last(),
              (QStringList{pad(1), QStringLiteral("-pdf=") + pdf, QStringLiteral("-sss=") + own.fileName(),
                           QStringLiteral("-autosave"), QStringLiteral("-autostartsig")}));
}

TEST_F(SignaturePadTest, JobFileEscapesThePathAndParsesAsJson)
{
    configure({2});
    setPadChoice(2);
    platform::RecordingProcessLauncher launcher;
    platform::setProcessLauncher(&launcher);
    // The path mixes what needs escaping in JSON (backslash, quote, control character) with what
    // may stay as it is (umlaut, slash).
    const QString pdf = QStringLiteral("C:\\Quittungen\\\"Süd\"/a\x01.pdf");
    EXPECT_EQ(jsonEscape("a/b\\\"\b\t\n\f\r\x1f", false), "a/b\\\\\\\"\\b\\t\\n\\f\\r\\u001F");
    EXPECT_EQ(jsonEscape("a/b", true), "a\\/b");
    ASSERT_TRUE(signPdf(pdf, QStringLiteral("Issuance"), true));
    // The job folder from the settings is taken as relative to the user's local folder, while the
    // sets folder lies below the documents.
    const QString job = folder() + QStringLiteral("/local/Pad/Jobs/Morvek.json");
    EXPECT_EQ(launcher.started().last(), (QStringList{pad(2), QStringLiteral("-apiFile"), job}));
    QFile file(job);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The literal is split after the umlaut's bytes because the following "d" would otherwise be
    // read as part of the hex escape.
    const QByteArray escaped = "C:\\\\Quittungen\\\\\\\"S\xC3\xBC"
                               "d\\\"/a\\u0001.pdf";
    EXPECT_TRUE(text.startsWith("{ \"file\": {\r\n\"input\": {\r\n\"filesystem\": \"" + escaped + "\",\r\n"));
    // The program is told to write to the PDF's name with ".out.pdf" added, which is where the
    // order looks for the signed copy.
    EXPECT_TRUE(text.contains("\"output\": {\r\n\"filesystem\": \"" + escaped + ".out.pdf\",\r\n\"http_post\": null"));
    EXPECT_TRUE(text.endsWith("\"initials\": null }"));
    EXPECT_EQ(text.count("\r\n"), 21);

    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    if (jq.isEmpty()) {
        // Where all tests are required, a missing jq fails the test; elsewhere only the rest of
        // this test is skipped.
        if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
            FAIL() << "jq missing: install jq (scripts/install-deps.sh)";
        GTEST_SKIP() << "jq missing: install jq (scripts/install-deps.sh) to check the job with it";
    }
    QByteArray out;
    // With -j the strings are printed raw and without a line end, so the output can be compared
    // exactly. It shows that a real parser gets the original path back.
    ASSERT_EQ(runProgram(jq,
                         {QStringLiteral("-j"),
                          QStringLiteral(".file.input.filesystem, \"|\", "
                                         ".file.output.filesystem"),
                          job},
                         &out),
              0);
    EXPECT_EQ(QString::fromUtf8(out), pdf + QLatin1Char('|') + pdf + QStringLiteral(".out.pdf"));
}

// Settings that name only a slot's program: its sets and its job file lie in the slot's own folders.
TEST_F(SignaturePadTest, ASlotNamedOnlyByItsProgramKeepsItsFilesInItsOwnFolders)
{
    configure({1, 2}, {}, false);
    platform::RecordingProcessLauncher launcher;
    platform::setProcessLauncher(&launcher);
    const QString pdf = dataFolder() + QStringLiteral("a.pdf");

    setPadChoice(2);
    ASSERT_TRUE(signPdf(pdf, QStringLiteral("Issuance"), false));
    // Without a JobFolder entry the job goes to a folder named after the slot, which signing
    // creates by itself.
    const QString job = folder() + QStringLiteral("/local/SignaturePad2/Morvek.json");
    EXPECT_EQ(launcher.started().last(), (QStringList{pad(2), QStringLiteral("-apiFile"), job}));
    QFile file(job);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), jobText(pdf));

    setPadChoice(3);
    const QString sets = folder() + QStringLiteral("/docs/SignaturePad1/SignatureSets/");
    // The default sets folder has to exist too, or the set would be left out of the arguments.
    ASSERT_TRUE(QDir().mkpath(sets));
    ASSERT_TRUE(signPdf(pdf, QStringLiteral("Issuance"), false));
    EXPECT_EQ(launcher.started().last(),
              (QStringList{pad(1), QStringLiteral("-pdf=") + pdf, QStringLiteral("-sss=") + sets + "Morvek.sss",
                           QStringLiteral("-autosave")}));
}

// A pad whose program cannot be started leaves the receipt unsigned but shown, and the user is told why, once, in
// his language.
TEST_F(SignaturePadTest, APadThatCannotStartOpensTheReceiptUnsignedAndSaysWhy)
{
    // No recording launcher is set in this test: the start is really tried and has to fail by
    // itself.
    installSignaturePad();
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    const struct
    {
        const char* name;
        const char* program;   // the slot's program
        bool jobFolderBlocked; // a file stands where the job folder belongs
    } causes[] = {
        {"the program's interpreter is missing", "#!/nonexistent/interpreter\n", false},
        {"the job folder cannot be made", PadScript, true},
    };
    const struct
    {
        uint8_t lang;
        const char* text;
    } languages[] = {
        {langGerman, "Das Programm des Signatur-Pads konnte nicht gestartet werden. Das PDF wurde nicht unterschrieben."},
        {langEnglish, "The signature pad's program could not be started. The PDF was not signed."},
    };
    const QString pdf = dataFolder() + QStringLiteral("Receipt.pdf");
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4\n%%EOF\n");
    out.close();
    const QString jobFolder = folder() + QStringLiteral("/local/SignaturePad2");
    for (const auto& cause : causes) {
        // The old script goes first and the new one is written before configure, which would
        // otherwise put in the working script.
        QFile::remove(pad(2));
        QFile script(pad(2));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(cause.program);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        configure({2}, {}, false);
        // The folder may be a real one from an earlier run or the blocking file, so both ways of
        // removing it are needed.
        QDir(jobFolder).removeRecursively();
        QFile::remove(jobFolder);
        if (cause.jobFolderBlocked) {
            QFile blocker(jobFolder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        for (const auto& language : languages) {
            SCOPED_TRACE(std::string(cause.name) + ", language " + std::to_string(language.lang));
            ScopedLanguage scoped(language.lang, language.lang == langGerman ? langEnglish : langGerman);
            ASSERT_TRUE(scoped.loaded());
            ASSERT_TRUE(isSignaturePadAvailable());
            // The dialogs are cleared for each language, so exactly one message has to come from
            // this run. The desktop's requests keep adding up and are therefore counted from the
            // number before.
            m_ui->dialogs.clear();
            const int opened = desktop.requests().size();
            TPrintOrder order;
            order.pdfFileName = pdf;
            order.fileKind = PrintOrderUnit::fkPdf;
            order.transferMode = tmIssue;
            order.signWithPad = true;
            OutputQuittungUnit::openOrSign(&order);
            // Here 3 stands for a receipt opened unsigned; the test with a working pad gets 4.
            EXPECT_EQ(order.afterOutput, 3);
            ASSERT_EQ(desktop.requests().size(), opened + 1);
            EXPECT_TRUE(isCopyRequestOf(desktop.requests().last(), pdf)) << desktop.requests().last().toStdString();
            ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
            EXPECT_EQ(m_ui->dialogs.shown().first().text, QString::fromUtf8(language.text));
        }
        // In the second case the script itself works, so the missing log shows that it was not
        // started once the job file had failed.
        EXPECT_FALSE(QFileInfo::exists(pad(2) + QStringLiteral(".args")));
        EXPECT_FALSE(QFileInfo::exists(pdf + QStringLiteral(".out.pdf")));
    }
}

TEST_F(SignaturePadTest, SignedCopyIsFoundAfterTheProgramRan)
{
    // The two slots take the PDF differently: the first as "-pdf=" and the path, the third as the
    // bare path.
    configure({1, 3});
    installSignaturePad();
    QDir().mkpath(dataFolder() + QStringLiteral("Documents"));
    TPrintOrder order;
    order.pdfFileName = dataFolder() + QStringLiteral("Documents/2024-03-05 O'Neil \"Jo\" Issue.pdf");
    QFile pdf(order.pdfFileName);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.close();
    order.fileKind = PrintOrderUnit::fkPdf;
    order.transferMode = tmIssue;
    order.signWithPad = true;
    OutputQuittungUnit::openOrSign(&order);
    EXPECT_EQ(order.afterOutput, 4);
    // The name with its blanks and quotes arrived as one argument.
    EXPECT_EQ(argumentsOf(1), QStringList{QStringLiteral("-pdf=") + order.pdfFileName});
    QString output;
    // Asked only after argumentsOf has waited for the log; before that the signed copy might not
    // exist yet, and the order would name the unsigned PDF.
    order.getOutputFileName(output);
    EXPECT_EQ(output, order.pdfFileName + QStringLiteral(".out.pdf"));

    // Choice 4 stands for the third slot.
    setPadChoice(4);
    ASSERT_TRUE(signPdf(order.pdfFileName, {}, false));
    EXPECT_EQ(argumentsOf(3), QStringList{order.pdfFileName});
}

TEST_F(SignaturePadTest, ASlotNamedOnlyInTheDataFolderIsIgnored)
{
    // Only the data folder gets a settings file here; the machine's folder has none.
    configure({3}, dataFolder());
    // Makes sure the file is really there, so that the checks below don't pass just because
    // nothing was written.
    EXPECT_TRUE(QFileInfo::exists(dataFolder() + QStringLiteral("ExternalPrograms.ini")));
    EXPECT_FALSE(isSignaturePadAvailable());
    EXPECT_TRUE(findProgram(3).isEmpty());
}

} // namespace
