/*
 * Tests the way from a template to a finished document: old aliases become tags, a template is
 * resolved for the order, its tags are filled from a sampler, and the result is converted to PDF
 * or saved through a Word document, then opened or handed to a signature pad. An order carries the
 * state along this path, so resolveTemplate has to run before outputDocument unless a test sets
 * the template itself. Language, form template files, Word starter, signature pad and desktop
 * services are process-wide. Tests swap in recorders for the last three and take them out again
 * before the locals behind them go.
 */
#include "printing/OutputQuittungUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "platform/DesktopServices.h"
#include "printing/DocumentSeams.h"
#include "printing/PrintOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "store/UnitMorvek100/Documents.h"
#include "tests/printing/PrintingFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace morvek::test {
namespace {

using namespace OutputQuittungUnit;

// Sets the converter state before each test and undoes the process-wide settings afterwards, so
// the tests can run in any order. It also wraps fillTemplate for tests that look at the filled
// text and the reported error.
class OutputQuittungTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        // No library configured: the wkhtmltopdf program on the PATH converts.
        wkHtmlToXDynamic::resetForTests();
        wkHtmlToXDynamic::setMachineSettingsFile(folder() + QStringLiteral("/none.ini"));
    }
    void TearDown() override
    {
        wkHtmlToXDynamic::setMachineSettingsFile({});
        wkHtmlToXDynamic::resetForTests();
        // The tests assign to this global table and to the user language without restoring them,
        // so both are put back here, also when an ASSERT has ended the test early.
        UnitMorvek100::FormTemplateFiles = {};
        LngUnit::setUserLanguage(langGerman, 1);
        PrintingFixture::TearDown();
    }
    // Fills a template and returns the text, which is empty when filling failed. Callers that
    // expect a failure pass pointers for the line and the refused name; the others leave them out.
    QString fill(const QString& templateText, TValuesSampler& sampler, int* errorLine = nullptr,
                 QString* badName = nullptr)
    {
        QString text;
        int e = 0;
        int p = 0;
        QString bad;
        fillTemplate(text, templateText, &sampler, e, p, bad);
        // fillTemplate reports a line in one of two counters, for markup errors and for
        // placeholder errors. The first one that is not zero is passed on, and 0 means that
        // neither was set.
        if (errorLine)
            *errorLine = e ? e : p;
        if (badName)
            *badName = bad;
        return text;
    }
};

TEST_F(OutputQuittungTest, AliasesBecomeTagsOnlyOutsideTagsAndQuotes)
{
    const TPlaceholderList& list = getPlaceholderList();
    // Pins the size of the alias table, so adding or removing an alias means changing this number
    // too.
    EXPECT_EQ(list.count(), 32);
    QString tag;
    EXPECT_TRUE(list.findAlias(QStringLiteral("Datum"), tag));
    EXPECT_EQ(tag, QStringLiteral("<!handover.date/>"));
    // An alias is found with its # marks as well as without them, as "Datum" is above.
    EXPECT_TRUE(list.findAlias(QStringLiteral("#general:Licensee#"), tag));
    EXPECT_EQ(tag, QStringLiteral("<!doc.licensee/>"));
    // The lookup is case-sensitive, and a failed one returns false.
    EXPECT_FALSE(list.findAlias(QStringLiteral("datum"), tag));
    EXPECT_FALSE(list.findAlias(QStringLiteral("#Ar#"), tag));

    struct Case
    {
        const char* in;
        const char* out;
    };
    // An alias inside a quoted attribute stays, since a tag within a tag would break the markup.
    // Unknown names such as #Nr# stay as typed, and #Person# must not swallow #PersonDept#. In
    // "#12 #Date#" the first # opens nothing: the second one must not be used up as its end, or
    // #Date# would be missed.
    const Case cases[] = {
        {"<p>#Datum#</p>", "<p><!handover.date/></p>"},
        {"<p title=\"#Datum#\">x</p>", "<p title=\"#Datum#\">x</p>"},
        {"#Nr# #Key#", "#Nr# <!item.name/>"},
        {"#Person# #PersonDept#", "<!person.name/> <!person.dept/>"},
        {"Preis #12 #Date#", "Preis #12 <!handover.date/>"},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.in);
        // Works in place, so the text is both input and result.
        convertOldPlaceholders(text);
        EXPECT_EQ(text, QString::fromLatin1(c.out)) << c.in;
    }
}

TEST_F(OutputQuittungTest, FillingKeepsTextAndReportsMisplacedBracketsWithTheirLine)
{
    addPossession(QStringLiteral("Erika Muster"), {});
    setField(person, "Abt", QStringLiteral("Einkauf"));
    auto order = receiptOrder(tmIssue);
    TValuesSampler& sampler = *order->getSampler();

    // The doctype begins with <! like a placeholder but has to survive, while the comment is
    // dropped. A blank before the closing slash makes no difference to a tag.
    EXPECT_EQ(fill(QStringLiteral("<!DOCTYPE html>\r\n<p><!person.name /> <!person.dept/></p><!-- note -->"), sampler),
              QStringLiteral("<!DOCTYPE html>\r\n<p>Erika Muster Einkauf</p>"));
    EXPECT_TRUE(sampler.doorsAsHtml);

    int line = 0;
    QString bad;
    EXPECT_EQ(fill(QStringLiteral("<p>\r\na > b</p>"), sampler, &line), QString());
    EXPECT_EQ(line, 2);
    EXPECT_EQ(fill(QStringLiteral("<style>\r\n\r\nul > li { }</style>"), sampler, &line), QString());
    EXPECT_EQ(line, 3);
    EXPECT_EQ(fill(QStringLiteral("<p <b>"), sampler, &line), QString());
    // A known placeholder with an attribute it does not take is an error, reported with the tag's
    // content as written, without its brackets, slash and trailing blank.
    EXPECT_EQ(fill(QStringLiteral("<p>\r\n<!doc.author prefix=\"x\" /></p>"), sampler, &line, &bad), QString());
    EXPECT_EQ(line, 2);
    EXPECT_EQ(bad, QStringLiteral("doc.author prefix=\"x\""));
    // An unknown name, by contrast, is no error: it is replaced by nothing and the filling goes
    // on.
    EXPECT_EQ(fill(QStringLiteral("<p><!whatever/></p>"), sampler), QStringLiteral("<p></p>"));
}

TEST_F(OutputQuittungTest, ResolvingFindsRecordBuiltinWordAndFormTemplates)
{
    // This file really exists, whereas "/none/a.docx" in the table below does not. The difference
    // decides between a usable and a missing Word template.
    writeFile(dataFolder() + QStringLiteral("form1.docx"), "docx");
    // The first five fields describe the stored record and the order's mode, the next four the
    // arguments and surroundings of the call, and the last two what resolveTemplate must leave
    // behind.
    struct Case
    {
        int id;
        const char* html;
        bool useWord;
        const char* wordFile;
        int mode;
        bool allowWord;
        bool keepMissing;
        bool fallBack;
        bool formTemplate;
        int status;
        bool wordAfter;
    };
    // Read a row as a chain of choices. Row 6 wants Word, which is not allowed, and falls back to
    // the record's own HTML; row 7 is the same without HTML and gets the built-in template. In row
    // 8 the Word file is missing but keepMissing is set, so useWord stays true; row 9 reports the
    // same status with it switched off. Row 4 has a mode with no built-in template and ends with
    // none.
    const Case cases[] = {
        {5, "<p>own</p>", false, "", tmIssue, true, false, true, false, tsRecordHtml, false},
        {0, "", false, "", tmIssue, true, false, true, false, tsBuiltinHtml, false},
        {0, "", false, "", tmIssue, true, false, true, true, tsFormTemplate, true},
        {0, "", false, "", tmNotDamaged, true, false, true, false, tsNoTemplate, false},
        {5, "", true, "/none/a.docx", tmIssue, false, false, false, false, tsWordNotAllowed, false},
        {5, "<p>own</p>", true, "/none/a.docx", tmReturn, false, false, true, false, tsHtmlFallback, false},
        {5, "", true, "/none/a.docx", tmReturn, false, false, true, false, tsBuiltinHtml, false},
        {5, "", true, "/none/a.docx", tmIssue, true, true, true, false, tsWordMissing, true},
        {5, "", true, "/none/a.docx", tmIssue, true, false, false, false, tsWordMissing, false},
        {5, "", true, "/none/a.docx", tmLost, true, false, true, false, tsBuiltinHtml, false},
        {5, "", true, "", tmIssue, true, false, true, true, tsFormTemplate, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or a form template set for one row would be found by the rows
        // after it.
        UnitMorvek100::FormTemplateFiles = {};
        // Both rows that set a form template use tmIssue, and slot 1 is the one looked up for that
        // mode.
        if (c.formTemplate)
            UnitMorvek100::FormTemplateFiles[1] = dataFolder() + QStringLiteral("form1.docx");
        TTemplateSolutionRec s;
        s.ds.id = c.id;
        s.ds.dsKind = 4;
        s.ds.transType = c.mode;
        s.html = QString::fromLatin1(c.html);
        s.useWord = c.useWord;
        s.wordFile = QString::fromLatin1(c.wordFile);
        s.status = 1;
        resolveTemplate(s, c.allowWord, true, c.keepMissing, c.fallBack);
        // c is a reference into the array, so subtracting the array's start gives the index of the
        // failing row, counted from 0.
        EXPECT_EQ(s.status, c.status) << "case " << (&c - cases);
        EXPECT_EQ(s.useWord, c.wordAfter) << "case " << (&c - cases);
        // This status promises more than a number: the built-in text must have been loaded into
        // html, which was empty in these rows.
        if (c.status == tsBuiltinHtml) {
            EXPECT_TRUE(s.html.contains(QStringLiteral("<!person.name"))) << "case " << (&c - cases);
        }
    }
}

TEST_F(OutputQuittungTest, TemplatesFollowTheLanguageAndFallBackToEnglish)
{
    QString path;
    getTemplateFileName(path, 4, tmIssue, false, true);
    EXPECT_TRUE(path.endsWith(QStringLiteral("System/Languages/de/Templates/IssueKey.html")));
    // The path still holds the result of the call before, so the empty string shows that a mode
    // without a template clears it.
    getTemplateFileName(path, 4, tmNotDamaged, false, true);
    EXPECT_EQ(path, QString());

    LngEnv()->setLanguage(12, langEnglish); // French: the desktop's language decides
    // The first language has no templates of its own, so the user's language is asked next: German
    // gives "de". When that is French too, English is the last resort.
    LngUnit::setUserLanguage(langGerman, 1);
    EXPECT_EQ(templateLanguageCode(), QStringLiteral("de"));
    LngUnit::setUserLanguage(12, 1);
    EXPECT_EQ(templateLanguageCode(), QStringLiteral("en"));
    // English has templates, so the user's German is not asked at all.
    LngEnv()->setLanguage(langEnglish, langGerman);
    EXPECT_EQ(templateLanguageCode(), QStringLiteral("en"));

    // A program folder with only English templates.
    const QString base = folder() + QStringLiteral("/base/");
    // The folder gets a single template, ReturnKey.html in English. A German lookup has to end
    // there, and a lookup for any other document finds no file.
    QDir().mkpath(base + QStringLiteral("System/Languages/en/Templates"));
    QFile::copy(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/en/Templates/ReturnKey.html"),
                base + QStringLiteral("System/Languages/en/Templates/ReturnKey.html"));
    PgmSet().baseFolder = base;
    LngEnv()->setLanguage(langGerman, langEnglish);
    getTemplateFileName(path, 4, tmReturn, false, true);
    EXPECT_EQ(path, base + QStringLiteral("System/Languages/en/Templates/ReturnKey.html"));
    QString text;
    // No list template exists in this folder, not even in English, so the text comes from
    // makeDefaultListTemplate, without an error.
    loadTemplateText(text, 4, tmList);
    QString builtin;
    makeDefaultListTemplate(builtin);
    EXPECT_EQ(text, builtin);
    EXPECT_TRUE(builtin.contains(QStringLiteral("<!list class=\"ListStyle\" />\r\n")));
}

TEST_F(OutputQuittungTest, EveryShippedTemplateFillsIntoWellFormedMarkup)
{
    // The values contain every character that can upset markup: angle brackets, an ampersand and
    // quotes. A filled template stays well formed only if they are escaped on the way in.
    addPossession(QStringLiteral("Meier <Jr> & \"Co\""), QStringLiteral("a > b"));
    for (const char* language : {"de", "en"}) {
        LngEnv()->setLanguage(QLatin1String(language) == QLatin1String("de") ? langGerman : langEnglish, langEnglish);
        // Six modes in two languages make twelve templates. A new mode with a shipped template has
        // to be added here to be covered.
        for (TransferModeType mode : {tmIssue, tmReturn, tmLost, tmReturnOverview, tmIssueOverview, tmList}) {
            QString path;
            getTemplateFileName(path, 4, mode, false, true);
            // Without this check a missing German template would go unnoticed, because the lookup
            // falls back to the English one.
            ASSERT_TRUE(path.contains(QStringLiteral("/") + QLatin1String(language) + QStringLiteral("/Templates/")))
                << path.toStdString();
            auto order = receiptOrder(mode);
            // Nothing in this test deletes the table; the true passed along with it hands it over
            // to the order.
            auto* table = new TTable;
            table->setCellText(0, 0, QStringLiteral("<x> & y"));
            order->setListTable(table, true);
            resolveTemplate(order->templateSolution, false, true, false, true);
            ASSERT_EQ(order->templateSolution.status, tsBuiltinHtml) << path.toStdString();
            QString filled;
            int e = 0;
            int p = 0;
            QString bad;
            fillTemplate(filled, order->templateSolution.html, order->getSampler(), e, p, bad);
            ASSERT_FALSE(filled.isEmpty()) << path.toStdString() << " line " << e << p << bad.toStdString();
            // Parsing starts at the html element, so what stands before it, such as the doctype,
            // is not judged.
            QXmlStreamReader xml(filled.mid(filled.indexOf(QStringLiteral("<html"))));
            // atEnd also becomes true at the first error, so the loop ends on broken markup as
            // well, and hasError tells the two apart.
            while (!xml.atEnd())
                xml.readNext();
            EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
        }
    }
}

TEST_F(OutputQuittungTest, ReceiptPrintsThroughWkhtmltopdfWithHostileTextsAsText)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    // These values would load a picture and a local file if they reached the converter as markup.
    // Printed as text they do neither.
    addPossession(QStringLiteral("Meier <Jr> & \"Co\""),
                  QStringLiteral("<img src=\"x\"> <iframe src=\"file:///etc/passwd\"></iframe>"));
    auto order = receiptOrder(tmIssue);
    resolveTemplate(order->templateSolution, false, true, false, true);
    ASSERT_EQ(order->templateSolution.status, tsBuiltinHtml);
    order->pdfFileName = dataFolder() + QStringLiteral("Quittung.pdf");
    ASSERT_TRUE(outputDocument(order.get())) << m_ui->dialogs.lastText().toStdString();
    // The <img> typed into a value must not count as a picture of the template, which would send
    // the receipt to the own layout engine instead of the converter.
    EXPECT_FALSE(order->hasImages);
    EXPECT_FALSE(order->outputTime.isNull());

    const QString text = pdfText(order->pdfFileName);
    // Finding the tags literally in the PDF's text proves that they were escaped: a tag that was
    // interpreted leaves no text.
    for (const char* expected : {"Meier <Jr> & \"Co\"", "Schlüssel Süd 12", "Schlüsselquittung", "Tür Büro 1.07",
                                 "<iframe src=\"file:///etc/passwd\"></iframe>", "<img src=\"x\">"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    QString date;
    // The receipt shows the date in display form, so the expected text is made by the same
    // conversion and does not depend on one fixed format.
    ParamsUnit::isoToDisplayDate(date, QStringLiteral("2024-03-05"));
    EXPECT_TRUE(text.contains(date)) << date.toStdString();
    // The local file named in the iframe normally has an entry starting with "root:", so this text
    // would show that the file had been read into the receipt.
    EXPECT_FALSE(text.contains(QStringLiteral("root:")));
    // qpdf must be installed for this; it returns 0 when it finds the file's structure sound.
    EXPECT_EQ(runProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), order->pdfFileName}), 0);
}

// A holder's name and a licensee's each ending in a right-to-left override that nothing closes print as typed on
// both routes, the converter's and the own engine's (a template with a picture), and the document's own text around
// them as without it: the licensee's turned the receipt's "No. 0815" around, the name's the rest of its sentence.
TEST_F(OutputQuittungTest, AnOverrideInAValueEndsWithTheValueOnBothRoutes)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    // A real picture is needed here, since the own engine has to finish the page and not just be
    // chosen for it.
    QImage logo(16, 16, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(dataFolder() + QStringLiteral("logo.png")));
    // When the variable is set, the PDFs are also copied to that folder to be looked at. The
    // checks do not depend on it.
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    // Prints one receipt with the given holder and licensee and returns the text of the PDF. It
    // can be called repeatedly, since a new order is made each time.
    const auto print = [&](const QString& name, const QString& licensee, bool ownEngine, const QString& keepAs) {
        addPossession(name, QStringLiteral("Tresor"));
        EXPECT_TRUE(db().setSetting("MandantName", licensee.toUtf8(), ProgramOwnWrite));
        auto order = receiptOrder(tmIssue);
        order->getSampler()->documentNumber = 815;
        resolveTemplate(order->templateSolution, false, true, false, true);
        // The added sentence puts the name in the middle of other text, where an unclosed override
        // would show. The picture is added for the own engine's runs alone, because its presence
        // in the template is what selects that engine, as the hasImages check confirms.
        order->templateSolution.html.replace(
            QStringLiteral("</body>"),
            QStringLiteral("<p>Handed to <!person.name /> on <!handover.date />, door <!doors />.</p>") +
                (ownEngine ? QStringLiteral("<p><!image file=\"%datapath%logo.png\" /></p>") : QString()) +
                QStringLiteral("</body>"));
        order->pdfFileName = dataFolder() + QStringLiteral("Quittung.pdf");
        EXPECT_TRUE(outputDocument(order.get())) << m_ui->dialogs.lastText().toStdString();
        EXPECT_EQ(order->hasImages, ownEngine);
        if (!shots.isEmpty() && !keepAs.isEmpty()) {
            // QFile::copy does not overwrite, so a PDF kept from an earlier run has to go first.
            QFile::remove(shots + u'/' + keepAs);
            QFile::copy(order->pdfFileName, shots + u'/' + keepAs);
        }
        return pdfText(order->pdfFileName);
    };
    // U+202E, the right-to-left override. Unless it is closed, it turns around the text that
    // follows it in the same paragraph.
    const QString override(QChar(0x202E));
    // The marks that set a direction show nothing; the converter writes each as a space of no width.
    static const QRegularExpression marks(QStringLiteral("[\\x{200B}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    // Two languages times two engines give four routes, each with its own trace name and file
    // name.
    for (const uint8_t language : {langGerman, langEnglish})
        for (const bool ownEngine : {false, true}) {
            ScopedLanguage scoped(language, language == langGerman ? langEnglish : langGerman);
            const QString route =
                QStringLiteral("%1-%2").arg(ownEngine ? "own" : "converter", language == langGerman ? "de" : "en");
            SCOPED_TRACE(route.toStdString());
            // The same receipt without the override is the yardstick, so no expected page text has
            // to be written down here.
            const QString plain = print(QStringLiteral("Meyer"), QStringLiteral("Acme"), ownEngine, {});
            const QString overridden = print(QStringLiteral("Meyer") + override, QStringLiteral("Acme") + override,
                                             ownEngine, QStringLiteral("receipt-override-%1.pdf").arg(route));
            // Makes sure that the yardstick really contains the places at risk. Two receipts that
            // both lacked them would compare equal and prove nothing.
            EXPECT_TRUE(plain.contains(QStringLiteral("0815")) && plain.contains(QStringLiteral("Handed to Meyer")))
                << plain.toStdString();
            // Marks are removed from a copy of the overridden text, since remove changes its
            // string. The plain text is compared as it is and so must not contain any marks
            // itself.
            EXPECT_EQ(QString(overridden).remove(marks).toStdString(), plain.toStdString());
            // These receipts with right-to-left names are made for looking at; their text is not
            // compared, though the checks inside print still apply.
            if (!shots.isEmpty())
                print(QString::fromUtf8("אברהם כהן 12") + override, QString::fromUtf8("شركة المفاتيح") + override,
                      ownEngine, QStringLiteral("receipt-rtl-override-%1.pdf").arg(route));
        }
}

TEST_F(OutputQuittungTest, FailuresEndWithTheirMessages)
{
    auto order = std::make_unique<TPrintOrder>();
    EXPECT_FALSE(outputHtml(nullptr));
    // A null order fails quietly above, while an empty one also shows a message.
    EXPECT_FALSE(outputHtml(order.get()));
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Err #36"));

    order->getSampler();
    order->templateSolution.ds.transType = tmNotDamaged;
    // Even with Word and the fallback allowed, this mode has no template, so html stays empty and
    // the output has nothing to print.
    resolveTemplate(order->templateSolution, true, true, false, true);
    EXPECT_EQ(order->templateSolution.status, tsNoTemplate);
    EXPECT_FALSE(outputDocument(order.get()));
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Druckvorlage nicht gefunden"));

    // The bare > is on the second line, and the message must name that line for the markup error
    // while the placeholder error stays at 0.
    order->templateSolution.html = QStringLiteral("<p>\r\n1 > 0</p>");
    EXPECT_FALSE(outputHtml(order.get()));
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(QStringLiteral("Err #37\rXmlErrInLine = 2\rVarErrInLine = 0")));

    // A picture goes to the own layout engine, which refuses a fragment without its html element.
    writeFile(dataFolder() + QStringLiteral("logo.png"), "png");
    // The tag itself is valid and gets filled, so the failure comes later, in the layout. That is
    // why hasImages is already true afterwards although the output failed.
    order->templateSolution.html = QStringLiteral("<p><!image file=\"%datapath%logo.png\" /></p>");
    EXPECT_FALSE(outputHtml(order.get()));
    EXPECT_TRUE(order->hasImages);
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(QStringLiteral("Err #38a\r")));

    order->templateSolution.useWord = true;
    // This file exists, so a missing template file is not what makes the Word output fail here.
    order->templateSolution.wordFile = dataFolder() + QStringLiteral("logo.png");
    EXPECT_FALSE(outputDocument(order.get()));
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(208));
}

// Word documents as a recorder: tokens and what replaced them.
class RecordingDocument : public TWordDocument
{
public:
    explicit RecordingDocument(QString text) : text(std::move(text)) {}
    bool contains(const QString& token) override { return text.contains(token); }
    void replaceAll(const QString& token, const QString& value) override { text.replace(token, value); }
    // The table's content is not recorded. The marker shows which token the table went to, and
    // true reports it as inserted.
    bool insertTable(const QString& token, const TTable&) override
    {
        text.replace(token, QStringLiteral("[table]"));
        return true;
    }
    // Writes the text as plain UTF-8, so a test can read the result back without a Word reader. An
    // empty document counts as a failed save, because no bytes are written.
    bool saveAs(const QString& path, int format) override
    {
        savedFormat = format;
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
    }
    QString text;
    int savedFormat = 0;
};

TEST_F(OutputQuittungTest, WordDocumentsGetRawValuesThroughTheirAliases)
{
    addPossession(QStringLiteral("Meier & Co"), {});
    ASSERT_TRUE(db().setSetting("MandantName", "Stadt <Nord>", ProgramOwnWrite));
    auto order = receiptOrder(tmIssue);
    order->getSampler()->setListTable(new TTable, true);
    // Old aliases are used here because a Word document has no tags; fillWordDocument looks for
    // the aliases themselves.
    RecordingDocument document(QStringLiteral("#general:Licensee# #Person# #Datum# #List# #Unknown#"));
    fillWordDocument(getPlaceholderList(), document, *order->getSampler());
    QString date;
    ParamsUnit::isoToDisplayDate(date, QStringLiteral("2024-03-05"));
    // The values arrive raw: "Stadt <Nord>" keeps its brackets and the ampersand stays single, as
    // escaping would show up in Word as typed characters. The unknown token stays in place.
    EXPECT_EQ(document.text, QStringLiteral("Stadt <Nord> Meier & Co ") + date + QStringLiteral(" [table] #Unknown#"));

    writeFile(dataFolder() + QStringLiteral("form.docx"), "#Person#");
    // Replaces the real Word with one that reads the template as plain text, which is why the
    // .docx written above can simply contain "#Person#".
    DocumentSeams::setWordStarter([] {
        struct Word : TWordAutomation
        {
            std::unique_ptr<TWordDocument> open(const QString& path) override
            {
                QFile f(path);
                // A null document tells the caller that opening failed.
                if (!f.open(QIODevice::ReadOnly))
                    return nullptr;
                return std::make_unique<RecordingDocument>(QString::fromUtf8(f.readAll()));
            }
        };
        return std::make_unique<Word>();
    });
    order->templateSolution.useWord = true;
    order->templateSolution.wordFile = dataFolder() + QStringLiteral("form.docx");
    order->fileKind = PrintOrderUnit::fkWord;
    // The result is kept first and checked after the starter has been removed. An ASSERT on the
    // call itself could leave the test with the starter still installed.
    const bool ok = outputDocument(order.get());
    DocumentSeams::setWordStarter({});
    ASSERT_TRUE(ok);
    // The test gave no file name, so the output made one of its own and marked it as temporary.
    // For Word output pdfFileName holds the .docx.
    EXPECT_TRUE(order->pdfIsTemporary);
    EXPECT_TRUE(order->pdfFileName.endsWith(QStringLiteral(".docx")));
    EXPECT_EQ(readFile(order->pdfFileName), "Meier & Co");
}

TEST_F(OutputQuittungTest, AfterOutputOpensOrHandsToThePad)
{
    // Accepts every request and notes it as one string of file, set and the at-once flag, so a
    // single comparison checks all three.
    struct Pad : DocumentSeams::SignaturePad
    {
        bool isAvailable() override { return true; }
        bool sign(const QString& pdf, const QString& set, bool atOnce) override
        {
            calls << pdf + u'|' + set + u'|' + (atOnce ? u'1' : u'0');
            return true;
        }
        QStringList calls;
    } pad;
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    TPrintOrder order;
    // An order without a file has nothing to open or sign. The totals at the end show that this
    // call left no trace on either side.
    openOrSign(&order);
    order.pdfFileName = dataFolder() + QStringLiteral("a.pdf");
    // What is handed to the desktop is judged as opened: the output stands there.
    writeFile(order.pdfFileName, "%PDF-1.4\n%%EOF\n");
    order.fileKind = PrintOrderUnit::fkPdf;
    order.transferMode = tmIssue;
    order.signWithPad = true;
    order.signAtOnce = true;
    openOrSign(&order);
    EXPECT_EQ(order.afterOutput, 3); // no pad installed
    DocumentSeams::setSignaturePad(&pad);
    // With a pad installed and signing wanted, the file goes to the pad and not to the desktop,
    // which 4 instead of 3 reflects.
    openOrSign(&order);
    EXPECT_EQ(order.afterOutput, 4);
    // A sample is never signed: although the pad is still there and signWithPad is still set, the
    // file is opened on the desktop.
    order.purpose = PrintOrderUnit::SamplePurpose;
    openOrSign(&order);
    EXPECT_EQ(order.afterOutput, 3);
    // Pad and desktop are locals of this test, so both are withdrawn before the ASSERT below,
    // which could end the test early.
    DocumentSeams::setSignaturePad(nullptr);
    platform::setDesktopServices(nullptr);
    // Four calls in all: the first did nothing, the third went to the pad, and the second and
    // fourth account for the two desktop requests. The set name follows from the mode tmIssue, and
    // the 1 from signAtOnce.
    EXPECT_EQ(pad.calls, QStringList{order.pdfFileName + QStringLiteral("|Issuance|1")});
    ASSERT_EQ(desktop.requests().size(), 2);
    for (const QString& request : desktop.requests())
        EXPECT_TRUE(morvek::test::isCopyRequestOf(request, order.pdfFileName)) << request.toStdString();
}

TEST_F(OutputQuittungTest, DocumentNameNamesDatePersonKeyAndKind)
{
    addPossession(QStringLiteral("Erika Muster"), {});
    auto order = receiptOrder(tmIssue);
    QString name;
    makeDocumentName(name, order.get());
    QString today;
    ParamsUnit::ymdToIsoText(today, ParamsUnit::todayYmd());
    // The person's name as written, blanks and all, as the key's; the day last, as in every offered name.
    EXPECT_TRUE(name.startsWith(QStringLiteral("Erika Muster "))) << name.toStdString();
    EXPECT_TRUE(name.contains(QString::fromUtf8("Schlüssel Süd 12 A-7"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QLatin1Char(' ') + today)) << name.toStdString();

    // Names in another script fill a file name's 255 bytes long before 255 characters.
    setField(person, "n", QString(120, QChar(0x738B)));
    setField(key, "n", QStringLiteral("3.K01.090 ") + QString(80, QChar(0x4E2D)));
    makeDocumentName(name, order.get());
    EXPECT_LE(name.toUtf8().size(), 255);
    // The lower limit keeps the cut from being too generous: the name must use nearly all of the
    // 255 bytes.
    EXPECT_GE(name.toUtf8().size(), 250);
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "cut inside a character";
    // At least 40 characters, or 120 bytes, of the person's name must survive, so the long key
    // name may not push it out.
    EXPECT_TRUE(name.startsWith(QString(40, QChar(0x738B))));
    EXPECT_TRUE(name.endsWith(QLatin1Char(' ') + today)) << "the day is kept where the names are cut";
}

} // namespace
} // namespace morvek::test
