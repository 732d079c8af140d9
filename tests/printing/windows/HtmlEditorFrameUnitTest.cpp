/*
 * Drives the template editor through its widgets and handlers and checks what it shows, stores and
 * refuses. Most tests open the editor on the fixture's form and print order, fill in fields, and
 * then close it or call a button's handler. That order is shared: a preview runs through its print
 * routine, and saving puts the stored template into it. Dialogs are answered from a queue, so an
 * answer or a file name has to be queued before the step that asks for it. What was stored is
 * checked by opening the template again or by listing the templates of the same kind.
 */
#include "printing/windows/HtmlEditorFrameUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/support/Administrator.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace HtmlEditorFrameUnit;

namespace {

// Opens and closes both html and body, which the editor demands before it saves or previews a
// text.
const QString GoodHtml = QStringLiteral("<html><body><!person.name /></body></html>");

// Keeps one editor window at a time, on a form and an order that live as long as the test. A
// window has to go before the order it was opened on.
class HtmlEditorTest : public morvek::test::PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        // Reset before and after each test, so that what one test found out about Word doesn't
        // reach the next.
        PrintSelectLogic::resetWordAvailability();
        form.resize(1280, 800);
        form.show();
        order.dsKind = 4;
        order.transferMode = tmIssue;
        // Records a preview instead of printing it, as purpose, margins flag and template name: a
        // sample named "Probe" becomes "3|1|Probe".
        order.printRoutine = [this](TPrintOrder& o) {
            samples << QStringLiteral("%1|%2|%3").arg(o.purpose).arg(o.marginsSet).arg(o.templateSolution.ds.name);
        };
    }
    void TearDown() override
    {
        delete window;
        PrintSelectLogic::resetWordAvailability();
        PrintingFixture::TearDown();
    }
    // Opens the template with this id, or a new one for 0. The former window is deleted first, and
    // an editor pointer from an earlier call is dead from then on. The editor returned belongs to
    // the window; without a window the result is null.
    THtmlEditorFrame* open(int64_t id)
    {
        delete window;
        window = THtmlEditorFrame::showEditor(&form, id, &order, QStringLiteral("Ausgabe"));
        return window ? window->findChild<THtmlEditorFrame*>() : nullptr;
    }
    // Plays the closing of the window: closeQuery may refuse, and onClose runs only if it didn't.
    // The window isn't deleted here, so a test can still read the editor afterwards. A result
    // other than wrOk leaves the window's own modal result as it is.
    bool close(THtmlEditorFrame* editor, int result)
    {
        bool mayClose = false;
        editor->closeQuery(result, mayClose);
        if (mayClose) {
            window->setModalResult(result == wrOk ? wrOk : window->modalResult());
            editor->onClose(window);
        }
        return mayClose;
    }
    QString shown() const { return m_ui->dialogs.lastText(); }

    TContentForm form;
    TPrintOrder order;
    // Deleted by open() and by TearDown, so a test that deletes it itself has to set it to null or
    // to a new window at once.
    TWindowFrame* window = nullptr;
    QStringList samples;
};

TEST(HtmlEditorLogicTest, HtmlFrameMarginsAndPaths)
{
    // Upper and lower case may be mixed between opening and closing tag, and the body tag may
    // carry attributes.
    EXPECT_TRUE(isValidHtmlTemplate(QStringLiteral("<HTML><Body x>a</BODY></html>"), false));
    // In turn: no text, blanks only, both end tags missing, the end of html missing, and the start
    // of html missing.
    for (const char* bad : {"", "  ", "<html><body>", "<html><body></body>", "<body></body></html>"})
        EXPECT_FALSE(isValidHtmlTemplate(QString::fromLatin1(bad), false)) << bad;
    const struct
    {
        const char* text;
        bool valid;
        int value;
    } margins[] = {{"0", true, 0},  {" 99 ", true, 99}, {"100", false, 100},
                   {"", false, -1}, {"-1", false, -1},  {"1a", false, -1}};
    // Validity and value are checked apart, because they can differ: "100" is out of range and yet
    // keeps its value 100, while an empty, negative or partly numeric text gives -1. Blanks around
    // a number don't matter.
    for (const auto& m : margins) {
        EXPECT_EQ(isValidMargin(QString::fromLatin1(m.text)), m.valid) << m.text;
        EXPECT_EQ(marginValue(QString::fromLatin1(m.text)), m.value) << m.text;
    }
    // A bare file name has no folder to start from and resolves to nothing; a full path comes back
    // unchanged.
    EXPECT_TRUE(resolveTemplatePath(QStringLiteral("x.docx")).isEmpty());
    EXPECT_EQ(resolveTemplatePath(QStringLiteral("/a/x.docx")), QStringLiteral("/a/x.docx"));
}

TEST_F(HtmlEditorTest, WordFileStates)
{
    // The files are made empty, since these checks look at where a file lies and whether it
    // exists, not at its content.
    QDir().mkpath(dataFolder() + QStringLiteral("PrintTemplates"));
    QFile inside(dataFolder() + QStringLiteral("PrintTemplates/a.docx"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    QDir().mkpath(folder() + QStringLiteral("-outside"));
    QFile outside(folder() + QStringLiteral("-outside/b.docx"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // A folder named like the data folder with more letters is outside it.
    EXPECT_FALSE(isInsideDataFolder(outside.fileName()));
    EXPECT_TRUE(isInsideDataFolder(inside.fileName()));
    // The rows are: no file, a missing one, one outside the data folder, and one inside it,
    // written twice. Of these only the file outside is offered for moving. The last two rows name
    // the same file, first by the placeholder in other letter case with a backslash, then by its
    // full path; with Word unavailable the second label changes from 0 to 208.
    const struct
    {
        QString name;
        bool unavailable;
        int label1, label2;
        bool showFolder, move;
    } cases[] = {
        {QString(), false, 210, 211, false, false},
        {dataFolder() + QStringLiteral("none.docx"), false, 215, 212, true, false},
        {outside.fileName(), false, 212, 213, true, true},
        {QStringLiteral("*DATAPATH*\\PrintTemplates/a.docx"), false, 216, 0, true, false},
        {inside.fileName(), true, 216, 208, true, false},
    };
    for (const auto& c : cases) {
        const TWordFileState s = wordFileState(c.name, c.unavailable);
        EXPECT_EQ(s.label1, c.label1) << c.name.toStdString();
        EXPECT_EQ(s.label2, c.label2) << c.name.toStdString();
        EXPECT_EQ(s.showFolder, c.showFolder) << c.name.toStdString();
        EXPECT_EQ(s.move, c.move) << c.name.toStdString();
    }
}

TEST_F(HtmlEditorTest, NewTemplateIsSavedWithItsMarginsAndLoadsAgain)
{
    // Lives until the end of the test, so saving, loading again and deleting all happen as
    // administrator.
    const morvek::test::ScopedAdministrator administrator;
    THtmlEditorFrame* editor = open(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(window->windowBar()->text().contains(QStringLiteral(": Ausgabe")));
    EXPECT_EQ(editor->NameEd->text(), LngUnit::translateGerman("Eigene Vorlage"));
    EXPECT_TRUE(editor->HtmlRadio->isChecked());
    EXPECT_FALSE(editor->SynEdit1->isHidden());
    QString builtin;
    OutputQuittungUnit::loadTemplateText(builtin, 4, tmIssue);
    // The text edit returns line feeds alone, so the carriage returns of the loaded template have
    // to go before the two are compared.
    EXPECT_EQ(editor->SynEdit1->toPlainText(), QString(builtin).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    editor->NameEd->setText(QStringLiteral("Meine Quittung"));
    // Marked as invalid, yet it doesn't keep the template from being saved: the same 100 comes
    // back after loading. The empty top margin comes back as 16.
    editor->MarginLeftEd->setText(QStringLiteral("100"));
    EXPECT_TRUE(editor->MarginLeftEd->property("invalid").toBool());
    editor->MarginTopEd->setText(QString());
    editor->MarginRightEd->setText(QStringLiteral("12"));
    EXPECT_FALSE(editor->MarginRightEd->property("invalid").toBool());
    editor->SynEdit1->setPlainText(GoodHtml);
    ASSERT_TRUE(close(editor, wrOk));
    const int64_t id = editor->loadedTemplate().id;
    ASSERT_GT(id, 0);
    // Saving also puts the new template into the order, so that a print from it would find this id
    // there.
    EXPECT_EQ(order.templateSolution.ds.id, id);

    // This deletes the old window, so the checks below read a new editor filled from the stored
    // record.
    editor = open(id);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->NameEd->text(), QStringLiteral("Meine Quittung"));
    EXPECT_EQ(editor->MarginLeftEd->text(), QStringLiteral("100"));
    EXPECT_EQ(editor->MarginTopEd->text(), QStringLiteral("16"));
    EXPECT_EQ(editor->MarginRightEd->text(), QStringLiteral("12"));
    EXPECT_EQ(editor->SynEdit1->toPlainText(), GoodHtml);

    // The close box asks only after a change.
    m_ui->dialogs.clear();
    EXPECT_TRUE(close(editor, wrClose));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
    editor->SynEdit1->appendPlainText(QStringLiteral(" "));
    // No to the question lets the window close all the same. The dialogs were emptied before the
    // unchanged close, so the count of 1 belongs to this one.
    m_ui->dialogs.queueAnswer(platform::drNo);
    EXPECT_TRUE(close(editor, wrClose));
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);

    // New detaches the loaded template; Delete asks, and deactivates the record only when confirmed.
    editor->NewBtnClick();
    EXPECT_EQ(editor->loadedTemplate().id, 0);
    EXPECT_TRUE(editor->NameEd->text().isEmpty());
    editor = open(id);
    QList<int64_t> ids;
    m_ui->dialogs.clear();
    m_ui->dialogs.queueAnswer(platform::drNo);
    editor->DeleteBtn->click();
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(shown(), QString::fromUtf8("Druckvorlage \"Meine Quittung\" wirklich löschen?"));
    PrintTemplatesUnit::filterTemplates(4, tmIssue, ids);
    EXPECT_EQ(ids, QList<int64_t>{id});
    m_ui->dialogs.queueAnswer(platform::drYes);
    editor->DeleteBtn->click();
    // A confirmed deletion ends the window as cancelled, since there is no template left to hand
    // back.
    EXPECT_EQ(window->modalResult(), wrCancel);
    // Emptied so that the id found by the first query can't be taken for a result of the second.
    ids.clear();
    PrintTemplatesUnit::filterTemplates(4, tmIssue, ids);
    EXPECT_TRUE(ids.isEmpty());
}

// No attempt here may leave a record behind: a name of blanks, a body without its end tag, and an
// empty text are refused in turn, and the list of templates is still empty at the end.
TEST_F(HtmlEditorTest, RefusalsKeepTheWindowOpenAndNothingIsSaved)
{
    THtmlEditorFrame* editor = open(0);
    ASSERT_NE(editor, nullptr);
    editor->NameEd->setText(QStringLiteral("  "));
    EXPECT_FALSE(close(editor, wrOk));
    EXPECT_EQ(shown(), LngUnit::lngTextById(89));

    editor->NameEd->setText(QStringLiteral("Kaputt"));
    editor->SynEdit1->setPlainText(QStringLiteral("<html><body>ohne Ende</html>"));
    EXPECT_FALSE(close(editor, wrOk));
    EXPECT_EQ(shown(), LngUnit::lngTextById(219));
    // The preview checks the text as saving does, so the print routine isn't reached and no sample
    // is recorded.
    editor->PreviewBtnClick();
    EXPECT_TRUE(samples.isEmpty());

    // An empty text gets the built-in template back.
    editor->SynEdit1->setPlainText(QString());
    // Refused although the editor has just filled in the template: the user gets to see the text
    // before it is saved.
    EXPECT_FALSE(close(editor, wrOk));
    EXPECT_FALSE(editor->SynEdit1->toPlainText().isEmpty());
    QList<int64_t> ids;
    PrintTemplatesUnit::filterTemplates(4, tmIssue, ids);
    EXPECT_TRUE(ids.isEmpty());
}

TEST_F(HtmlEditorTest, PreviewPrintsASampleAndLeavesTheOrderAsItWas)
{
    // These values differ from those of a preview, so anything it leaves behind in the order shows
    // up below.
    order.templateSolution.ds.name = QStringLiteral("vorher");
    order.templateSolution.status = 3;
    order.purpose = 0;
    THtmlEditorFrame* editor = open(0);
    ASSERT_NE(editor, nullptr);
    editor->NameEd->setText(QStringLiteral("Probe"));
    editor->SynEdit1->setPlainText(GoodHtml);
    editor->PreviewBtnClick();
    // During the sample the order had purpose 3, its margins set and the editor's template;
    // afterwards purpose 0, unset margins and "vorher" are back.
    EXPECT_EQ(samples, QStringList{QStringLiteral("3|1|Probe")});
    EXPECT_EQ(order.templateSolution.ds.name, QStringLiteral("vorher"));
    EXPECT_EQ(order.templateSolution.status, 3);
    EXPECT_EQ(order.purpose, 0);
    EXPECT_FALSE(order.marginsSet);
    EXPECT_TRUE(editor->PreviewBtn->isEnabled());
}

// Print window, "Edit template", Preview, then the receipt itself: the sample reads "0000", the receipt the
// next running number, which is then taken.
TEST_F(HtmlEditorTest, AReceiptPrintedAfterAPreviewGetsItsRunningNumber)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QStringLiteral("Meier"), QString());
    setField(key, "own", QStringLiteral("E%1=1|2024-03-05").arg(person)); // just issued: no receipt number yet
    // The editor window keeps a pointer to this order, and that is why the test deletes the window
    // before the order goes at the end.
    const std::unique_ptr<TPrintOrder> receipt = receiptOrder(tmIssue);
    const QString html = QStringLiteral("<html><body>Beleg Nr. <!doc.documentnumber /> <!person.name /></body></html>");
    // Set here as well as in the editor: the preview takes the editor's text, while the receipt
    // printed later takes the one in the order.
    receipt->templateSolution.html = html;
    receipt->printRoutine = [](TPrintOrder& o) { OutputQuittungUnit::outputDocument(&o); };
    delete window;
    window = THtmlEditorFrame::showEditor(&form, 0, receipt.get(), QStringLiteral("Ausgabe"));
    THtmlEditorFrame* editor = window ? window->findChild<THtmlEditorFrame*>() : nullptr;
    ASSERT_NE(editor, nullptr);
    editor->SynEdit1->setPlainText(html);
    // With true a number is drawn, with false the next one is only looked up. If this draws 1, the
    // lookup gives 2, the receipt is printed with 2, and a lookup after it gives 3.
    ASSERT_GT(UnitMorvek100::nextFormSeqNo(true), 0); // an earlier receipt's
    const int64_t next = UnitMorvek100::nextFormSeqNo(false);
    ASSERT_GT(next, 1);
    editor->PreviewBtnClick();
    EXPECT_TRUE(morvek::test::pdfText(receipt->pdfFileName).contains(QStringLiteral("Nr. 0000")))
        << morvek::test::pdfText(receipt->pdfFileName).toStdString();
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(false), next) << "a sample draws no number";
    delete window;
    window = nullptr;

    ASSERT_TRUE(OutputQuittungUnit::outputDocument(receipt.get()));
    const QString text = morvek::test::pdfText(receipt->pdfFileName);
    EXPECT_TRUE(text.contains(QStringLiteral("Nr. ") + UnitMorvek100::formatSeqNo(next))) << text.toStdString();
    EXPECT_EQ(receipt->printedDocumentNumber(), UnitMorvek100::formatSeqNo(next));
    EXPECT_EQ(UnitMorvek100::nextFormSeqNo(false), next + 1);
}

// The Word template the program ships stands in its own folder: the editor shows it but never offers to move it,
// and a move asked for anyway leaves it where it is.
TEST_F(HtmlEditorTest, TheBuiltInWordTemplateIsNeverMoved)
{
    // A copy of the program's folder, so that nothing here can move a file of the sources.
    const QString base = folder() + QStringLiteral("-program/");
    // Both languages are copied, so the template is found whichever of them the program picks.
    for (const char* language : {"de", "en"}) {
        const QString source = QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/%1/Templates/IssueKey.docx")
                                   .arg(QLatin1String(language));
        const QString copy =
            base + QStringLiteral("System/Languages/%1/Templates/IssueKey.docx").arg(QLatin1String(language));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        ASSERT_TRUE(QFile::copy(source, copy));
    }
    const QString kept = PgmSet().baseFolder;
    // From here on the program's own templates are looked up in the copy. The former folder is put
    // back at the end, as the setting isn't part of the fixture.
    PgmSet().baseFolder = base;
    THtmlEditorFrame* editor = open(0);
    ASSERT_NE(editor, nullptr);
    QString builtin;
    OutputQuittungUnit::getTemplateFileName(builtin, 4, tmIssue, true, true);
    // Stops the test before any move is tried if the lookup leads somewhere other than the copy.
    ASSERT_TRUE(builtin.startsWith(base)) << builtin.toStdString();
    EXPECT_TRUE(OutputQuittungUnit::isBuiltinTemplateFile(builtin));
    editor->WordFileRadio->setChecked(true);
    // setChecked alone emits no click, so the handler that switches to the Word mode is called by
    // hand.
    editor->WordFileRadioClick();
    EXPECT_EQ(resolveTemplatePath(editor->FilenameEd->text()), builtin);
    EXPECT_FALSE(editor->MoveFileBtn->isEnabled());
    EXPECT_TRUE(editor->SaveDefaultFileAsBtn->isEnabled());
    // Calling the handler directly gets past the disabled button, so this tests the refusal in the
    // move itself.
    editor->MoveFileBtnClick();
    EXPECT_TRUE(QFileInfo::exists(builtin));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("PrintTemplates/IssueKey.docx")));
    EXPECT_EQ(resolveTemplatePath(editor->FilenameEd->text()), builtin);
    PgmSet().baseFolder = kept;
}

// The preview of a template where no program opens PDF files says so, as the window after a print does.
TEST_F(HtmlEditorTest, APreviewNothingOpensIsTold)
{
    // Reports a finished file that nothing opened, without printing. The path is just text here;
    // no such file is made.
    order.printRoutine = [](TPrintOrder& o) {
        o.pdfFileName = QStringLiteral("/tmp/Probe.pdf");
        o.afterOutput = OutputQuittungUnit::NotOpened;
    };
    THtmlEditorFrame* editor = open(0);
    ASSERT_NE(editor, nullptr);
    editor->SynEdit1->setPlainText(GoodHtml);
    m_ui->dialogs.clear();
    editor->PreviewBtn->click();
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(shown().startsWith(QString::fromUtf8("Auf diesem Rechner öffnet kein Programm PDF-Dateien.")))
        << shown().toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("/tmp/Probe.pdf")));
    // With any outcome but NotOpened, here 3, the preview has to stay silent.
    order.printRoutine = [](TPrintOrder& o) { o.afterOutput = 3; };
    m_ui->dialogs.clear();
    editor->PreviewBtn->click();
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
}

TEST_F(HtmlEditorTest, WordFilesAreStoredBelowTheDataPathAndNotMovedOverOthers)
{
    const morvek::test::ScopedAdministrator administrator;
    THtmlEditorFrame* editor = open(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->SystemLabel->text(), QString()); // Word not asked yet
    QDir().mkpath(dataFolder() + QStringLiteral("Vorlagen"));
    const QString file = dataFolder() + QStringLiteral("Vorlagen/Quittung.docx");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    // Answers the file dialog that SelectWordFileBtnClick opens further down.
    m_ui->dialogs.queueFileName(file);
    editor->WordFileRadio->setChecked(true);
    editor->WordFileRadioClick();
    EXPECT_TRUE(editor->SynEdit1->isHidden());
    EXPECT_FALSE(editor->WordFilePanel->isHidden());
    EXPECT_EQ(editor->SystemLabel->text(), LngUnit::lngTextById(208));
    editor->SelectWordFileBtnClick();
    TTemplateDsRec rec;
    editor->readForm(rec);
    EXPECT_EQ(rec.useWordText, QStringLiteral("1"));
    // The path is stored with a placeholder for the data folder, so the template is still found
    // when that folder moves. In Word mode the HTML isn't read from the form.
    EXPECT_EQ(rec.wordFileName, QStringLiteral("*DataPath*/Vorlagen/Quittung.docx"));
    EXPECT_TRUE(rec.html.isEmpty());

    // Moving onto a file of that name in the templates folder is refused.
    const QString outside = folder() + QStringLiteral("-word/Quittung.docx");
    QDir().mkpath(QFileInfo(outside).absolutePath());
    QFile(outside).open(QIODevice::WriteOnly);
    m_ui->dialogs.queueFileName(outside);
    editor->SelectWordFileBtnClick();
    EXPECT_TRUE(editor->MoveFileBtn->isEnabled());
    QDir().mkpath(dataFolder() + QStringLiteral("PrintTemplates"));
    // Occupies the name in the target folder, so the first move has to be refused and leave the
    // chosen file where it is.
    QFile(dataFolder() + QStringLiteral("PrintTemplates/Quittung.docx")).open(QIODevice::WriteOnly);
    editor->MoveFileBtnClick();
    EXPECT_TRUE(shown().startsWith(LngUnit::lngTextById(112)));
    EXPECT_TRUE(QFileInfo::exists(outside));
    // With the name free again, the same move goes through: the file is gone from its old place
    // and the field shows the new one in placeholder form.
    QFile::remove(dataFolder() + QStringLiteral("PrintTemplates/Quittung.docx"));
    editor->MoveFileBtnClick();
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(editor->FilenameEd->text(), QStringLiteral("*DataPath*/PrintTemplates/Quittung.docx"));
    EXPECT_GT(editor->loadedTemplate().id, 0); // saved at once
}

} // namespace

namespace {

// Made in English, the editor shows none of its own texts in German, those of its page margins included.
TEST_F(HtmlEditorTest, MadeInEnglishTheEditorAndItsMarginsShowNoGerman)
{
    // The German texts are gathered first and compared with those of a second editor made in
    // English; a text that is the same in both counts as untranslated unless it is listed as an
    // exception.
    QMap<QString, QString> german;
    {
        // Ends with the block, so German is given up before English is set for the second editor.
        morvek::test::ScopedLanguage language(langGerman, langEnglish);
        ASSERT_NE(open(0), nullptr);
        german = morvek::test::windowTexts(window);
    }
    morvek::test::ScopedLanguage language(langEnglish, langGerman);
    THtmlEditorFrame* editor = open(0);
    ASSERT_NE(editor, nullptr);
    const QMap<QString, QString> english = morvek::test::windowTexts(window);
    // "Logo" is English too.
    const QStringList left = morvek::test::untranslatedTexts(english, german, {QStringLiteral("Logo ...")});
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    // Checked by their full wording too, since the comparison above finds untranslated texts but
    // not wrong ones.
    QStringList margins;
    for (const QLabel* l : editor->MarginsPanel->findChildren<QLabel*>())
        margins << l->text();
    EXPECT_EQ(margins, (QStringList{QStringLiteral("Page margins in mm"), QStringLiteral("Left"), QStringLiteral("mm"),
                                    QStringLiteral("Right"), QStringLiteral("mm"), QStringLiteral("Top"),
                                    QStringLiteral("mm"), QStringLiteral("Bottom"), QStringLiteral("mm")}));
}

// The editor in both modes, the Word mode on the shipped template, written as pictures for looking at.
TEST_F(HtmlEditorTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    for (const uint8_t lang : {langGerman, langEnglish}) {
        morvek::test::ScopedLanguage language(lang, lang == langGerman ? langEnglish : langGerman);
        for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            form.resize(size);
            // A new editor for each mode, so the Word mode of one picture doesn't carry over to
            // the next. Two languages, two sizes and two modes give eight files, such as
            // TemplateEditor-de-Word-1280.png.
            for (const bool word : {false, true}) {
                THtmlEditorFrame* editor = open(0);
                ASSERT_NE(editor, nullptr);
                if (word) {
                    editor->WordFileRadio->setChecked(true);
                    editor->WordFileRadioClick();
                }
                // Layout and painting still pending after the switch are done here, before the
                // picture is taken.
                QApplication::processEvents();
                form.grab().save(shots + QStringLiteral("/TemplateEditor-") + (lang == langGerman ? "de-" : "en-") +
                                 (word ? "Word-" : "Html-") + QString::number(size.width()) + QStringLiteral(".png"));
            }
        }
    }
}

} // namespace
