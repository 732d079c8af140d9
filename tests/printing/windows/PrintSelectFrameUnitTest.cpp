/*
 * Tests the window in which the user picks what to print, which columns to show and whether the
 * result is a PDF, a Word file or a spreadsheet. Pure logic tests cover the box layout and the
 * transfer of the window's state into the print order. The window tests open the frame on a form
 * created anew for each test, set its controls and check the controls or the order behind them.
 * Signature pad, Word and spreadsheet export are replaced through global hooks, which have to be
 * set before the window opens and cleared afterwards. Modal windows are operated by callbacks
 * registered before the blocking call.
 */
#include "printing/windows/PrintSelectFrameUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/TableUnit.h"
#include "platform/Dialogs.h"
#include "printing/DocumentSeams.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintTemplatesUnit.h"
#include "printing/SignaturePadUnit.h"
#include "printing/ToolRunUnit.h"
#include "printing/windows/HtmlEditorFrameUnit.h"
#include "printing/windows/PrintRunUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UserAuthUnit.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/windows/WindowTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace PrintSelectLogic;

namespace {

// The boxes are stacked with a gap of 30. With two choices the field box starts at 24 + 88 + 30 =
// 142 and the file-type box at 142 + 204 + 30 = 376. Without the field box the file-type box moves
// up to 142, and the content shrinks by 204 + 30 = 234.
TEST(PrintSelectLogicTest, HiddenFieldBoxGivesItsPlaceToTheFileTypeBox)
{
    // Two choices: the next top has grown twice from its start.
    const int nextTop = FirstChoiceTop + 2 * ChoiceStep;
    const TBoxPlacement shown = arrangeBoxes(nextTop, true);
    const TBoxPlacement hidden = arrangeBoxes(nextTop, false);
    EXPECT_EQ(shown.whatHeight, 88);
    EXPECT_EQ(shown.fieldsTop, 24 + 88 + 30);
    EXPECT_EQ(shown.fileTypeTop, shown.fieldsTop + 204 + 30);
    EXPECT_EQ(hidden.fileTypeTop, shown.fieldsTop);
    EXPECT_EQ(shown.contentHeight - hidden.contentHeight, 234);
    EXPECT_EQ(hidden.contentHeight, hidden.fileTypeTop + 248 + 30);
    // Beside the lists the file-type box starts at the top; the taller column sets the height.
    const TBoxPlacement beside = arrangeBoxes(nextTop, true, 204, true);
    EXPECT_EQ(beside.fileTypeTop, 24);
    // The left column ends at 142 + 204 + 30 = 376 and the file-type column at 24 + 248 + 30 =
    // 302, so the left one decides. Without the fields the left column is only 142 high and the
    // 302 wins.
    EXPECT_EQ(beside.contentHeight, shown.fileTypeTop);
    EXPECT_EQ(arrangeBoxes(nextTop, false, 204, true).contentHeight, 24 + 248 + 30);
    // A list print has no choices: no empty choice box, the field list starts at the top.
    const TBoxPlacement list = arrangeBoxes(FirstChoiceTop, true);
    EXPECT_EQ(list.whatHeight, 0);
    EXPECT_EQ(list.fieldsTop, 24);
    EXPECT_EQ(list.fileTypeTop, 24 + 204 + 30);
}

TEST(PrintSelectLogicTest, FileKindSigningAndHiddenColumns)
{
    struct Case
    {
        const char* name;
        bool spreadsheet;
        bool word;
        int fileKind;
        bool signs;
    };
    const Case cases[] = {
        {"pdf signs", false, false, PrintOrderUnit::fkPdf, true},
        {"word never signs", false, true, PrintOrderUnit::fkWord, false},
        {"spreadsheet never signs", true, false, PrintOrderUnit::fkSpreadsheet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTableCols cols;
        // The test counts on this one call to provide columns 0 and 1 as well, as it uses all
        // three below.
        cols.getCol(2);
        TPrintSelectState state;
        // The tag carries the choice number together with a flag for the field list. The order
        // must get the bare number 3, without the flag.
        state.choiceTag = 3 | ChoiceShowsFields;
        state.spreadsheet = c.spreadsheet;
        state.word = c.word;
        // Both signing wishes are set in every case, so the file kind alone decides whether they
        // reach the order.
        state.signPad = state.signAtOnce = true;
        state.landscape = true;
        state.fieldsShown = true;
        state.fieldChecked = {true, false}; // the third line is missing: hidden as well
        TPrintOrder order;
        applyToOrder(state, {cols.at(0), cols.at(1), cols.at(2)}, order);
        EXPECT_EQ(order.choice, 3);
        EXPECT_TRUE(order.landscape);
        EXPECT_EQ(order.fileKind, c.fileKind);
        EXPECT_EQ(order.signWithPad, c.signs);
        EXPECT_EQ(order.signAtOnce, c.signs);
        EXPECT_FALSE(cols.at(0)->hidden);
        EXPECT_TRUE(cols.at(1)->hidden);
        EXPECT_TRUE(cols.at(2)->hidden);
    }
    // Without the field list on show the columns keep what they had.
    TTableCols cols;
    cols.getCol(0)->hidden = true;
    TPrintOrder order;
    // A default state has fieldsShown off. Column 0 was hidden beforehand and must stay so, since
    // an absent list says nothing about the columns.
    applyToOrder(TPrintSelectState{}, {cols.at(0)}, order);
    EXPECT_TRUE(cols.at(0)->hidden);
}

// Stands in for the pad hardware. A test switches its presence through the public flag; signing
// always fails, as these tests only look at what the window offers.
class FakePad : public DocumentSeams::SignaturePad
{
public:
    bool isAvailable() override { return available; }
    bool sign(const QString&, const QString&, bool) override { return false; }
    bool available = true;
};

// Gives each test a visible form, an order for issuing keys and the right to edit templates. The
// rights and the pad are global, so whatever is changed here or in a test has to be put back in
// TearDown.
class PrintSelectWindowTest : public morvek::test::PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        form = std::make_unique<TContentForm>();
        form->resize(1000, 900);
        form->show();
        order.dsKind = 4;
        order.transferMode = tmIssue;
        // Whether Word can be started is remembered between calls, so an answer left by an earlier
        // test would decide this one.
        PrintSelectLogic::resetWordAvailability();
        // The user may change the templates, unless a test takes it away.
        savedRights = UserAuthUnit::CurrentUserAuth().rights;
        // Changed only after the old rights were saved above; the other way round, TearDown would
        // restore the changed value.
        UserAuthUnit::CurrentUserAuth().rights[UserCanTextSettings] = UaYesAll;
    }
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth().rights = savedRights;
        // The hook holds a plain pointer to a pad that lives on a test's stack, so it must not
        // outlast the test.
        DocumentSeams::setSignaturePad(nullptr);
        // The form goes before the base fixture is torn down, so no window is left while the store
        // behind it is being closed.
        form.reset();
        PrintingFixture::TearDown();
    }
    // Searches by object name below the form and gives null while no window is open. A window left
    // over from an earlier pass could be found instead of the new one, which is why the tests
    // delete theirs.
    TPrintSelectFrame* frame() { return form->findChild<TPrintSelectFrame*>(QStringLiteral("PrintSelectFrame")); }

    std::unique_ptr<TContentForm> form;
    TPrintOrder order;
    TUserAuthArray savedRights{};
};

TEST_F(PrintSelectWindowTest, PadIsOfferedOnlyWhenAllowedAndPresent)
{
    struct Case
    {
        const char* name;
        bool allow;
        bool pad;
        bool checked;
    };
    // The two flags act on different things: permission only presets the check, while the pad's
    // presence decides whether the boxes can be used. In the second case the box is therefore
    // enabled but not checked.
    const Case cases[] = {
        {"allowed, pad present", true, true, true},
        {"not allowed", false, true, false},
        {"no pad", true, false, false},
    };
    FakePad pad;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pad.available = c.pad;
        DocumentSeams::setSignaturePad(&pad);
        TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, c.allow);
        ASSERT_NE(f, nullptr);
        f->fillTemplateCombo(0);
        f->showWindow();
        EXPECT_EQ(f->SignPadCheck->isChecked(), c.checked);
        EXPECT_TRUE(f->TemplateEdBtn->isEnabled());
        // Without a pad neither box is offered, and the hint says why.
        EXPECT_EQ(f->SignPadCheck->isEnabled(), c.pad);
        EXPECT_EQ(f->SignAutostartCheck->isEnabled(), c.pad);
        if (!c.pad) {
            EXPECT_FALSE(f->SignAutostartCheck->isChecked());
            EXPECT_FALSE(f->SignPadCheck->toolTip().isEmpty());
        }
        // Deleting the host window removes the frame as well, so the next case starts with a fresh
        // one and f must not be used after this.
        delete f->hostWindowFrame();
    }
}

// A pad program the machine's settings name but this computer lacks is named in the hint, in the user's
// language; without one named the hint says that no pad is set up.
TEST_F(PrintSelectWindowTest, AMissingPadProgramIsNamedInTheHint)
{
    const QString machine = folder() + QStringLiteral("/machine");
    ASSERT_TRUE(QDir().mkpath(machine));
    ToolRunUnit::setMachineSettingsFolder(machine);
    // The guard also runs when an ASSERT leaves the test early; otherwise later tests would go on
    // reading the settings of this temporary folder.
    const auto guard = qScopeGuard([] {
        ToolRunUnit::setMachineSettingsFolder({});
        SignaturePadUnit::resetForTests();
    });
    SignaturePadUnit::installSignaturePad();
    // The path is only put together and nothing is created there, so the program is sure to be
    // missing.
    const QString missing = folder() + QStringLiteral("/pads/signer");
    const struct
    {
        const char* name;
        QByteArray settings;
        uint8_t lang;
        QString hint;
    } cases[] = {
        {"named, German", "[SignaturePad3]\nProgram=" + missing.toUtf8() + '\n', langGerman,
         QStringLiteral("Das Programm des Signatur-Pads wurde nicht gefunden: ") + missing},
        {"named, English", "[SignaturePad3]\nProgram=" + missing.toUtf8() + '\n', langEnglish,
         QStringLiteral("The signature pad program was not found: ") + missing},
        {"none named", "", langEnglish, QStringLiteral("No signature pad is set up on this computer.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the other of the two languages, so the texts compared below are
        // those of the case and not of whatever was loaded before.
        morvek::test::ScopedLanguage language(c.lang, c.lang == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        QFile ini(machine + QStringLiteral("/ExternalPrograms.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(c.settings);
        ini.close();
        // Comes after the file has been rewritten and before the window opens, so that the hint is
        // based on this case's settings and not on the previous ones.
        SignaturePadUnit::resetForTests();
        TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, true);
        ASSERT_NE(f, nullptr);
        f->fillTemplateCombo(0);
        f->showWindow();
        EXPECT_FALSE(f->SignPadCheck->isEnabled());
        EXPECT_EQ(f->SignPadCheck->toolTip(), c.hint);
        delete f->hostWindowFrame();
    }
}

TEST_F(PrintSelectWindowTest, ManyChoicesOnASmallFormShortenTheFieldList)
{
    TTableCols cols;
    cols.getCol(3);
    // The two heights lie on either side of the limit: at 900 four choices and the full field list
    // fit, at 720 the list has to give way. A change to the box heights may move this limit.
    for (const QSize size : {QSize(1000, 900), QSize(1000, 720)}) {
        SCOPED_TRACE(size.height());
        form->resize(size);
        TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, false);
        ASSERT_NE(f, nullptr);
        for (int i = 1; i <= 4; ++i)
            f->addChoice(QStringLiteral("Auswahl %1").arg(i), i, true, true, i == 1);
        f->setFieldList(&cols);
        f->showWindow();
        TWindowFrame* window = f->hostWindowFrame();
        EXPECT_LE(window->height(), clientRectOf(form.get()).height());
        // Both directions are checked at once: shortened on the lower form, and at full height on
        // the higher one.
        EXPECT_EQ(f->FieldsBox->height() < FieldsBoxHeight, size.height() < 900);
        EXPECT_GE(f->FieldsBox->height(), 100);
        // The file-type box has to follow the actual height of the field box; placed by the full
        // height it would leave a hole below a shortened list.
        EXPECT_EQ(f->FileTypeBox->y(), f->FieldsBox->y() + f->FieldsBox->height() + BoxGap);
        delete window;
    }
}

TEST_F(PrintSelectWindowTest, OnAFormTooLowForTheStackTheFileTypesStandBeside)
{
    // The main window at its normal size: stacked, even a shortened field list would push OK off the form.
    form->resize(1080, 560);
    TTableCols cols;
    cols.getCol(3);
    TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, false);
    ASSERT_NE(f, nullptr);
    for (int i = 1; i <= 3; ++i)
        f->addChoice(QStringLiteral("Auswahl %1").arg(i), i, true, true, i == 1);
    // The columns are set after the choices and before the window is shown, so the layout already
    // knows how much it has to place.
    f->setFieldList(&cols);
    f->showWindow();
    TWindowFrame* window = f->hostWindowFrame();
    EXPECT_LE(window->height(), clientRectOf(form.get()).height());
    EXPECT_LE(window->width(), clientRectOf(form.get()).width());
    // The box stands right of the field list and level with the choice box, the arrangement the
    // logic test calculates with its last argument set to true.
    EXPECT_GT(f->FileTypeBox->x(), f->FieldsBox->x() + f->FieldsBox->width());
    EXPECT_EQ(f->FileTypeBox->y(), f->WhatBox->y());
    delete window;
}

// A choice carries a person's or a key's name: the window grows to show it whole, and only where the form has
// no more room is it shortened, with the whole caption as its hint.
TEST_F(PrintSelectWindowTest, ChoiceCaptionsAreShownWholeOrShortenedWithTheirHint)
{
    const QString longName = QStringLiteral("Dr. Anna-Katharina Beispiel-Mustermann (Zentrale Verwaltung/100145)");
    const struct
    {
        const char* name;
        QString caption;
        bool whole;
    } cases[] = {
        {"short", QStringLiteral("nur den angezeigten Schlüssel"), true},
        {"a long name", QStringLiteral("Übergabeprotokoll für ") + longName, true},
        {"wider than the form", QStringLiteral("alle Inhaber des Schlüssels ") + longName.repeated(3), false},
    };
    // The first button is short in every case, so only the second caption can make the window
    // grow. The last caption repeats the name three times to be wider than the form itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, false);
        ASSERT_NE(f, nullptr);
        f->addChoice(QStringLiteral("nur diese Person"), 1, true, false, true);
        f->addChoice(c.caption, 2, true, false, false);
        f->fillTemplateCombo(0);
        f->showWindow();
        // The button's object name is made from the number given to addChoice, here 2.
        auto* button = f->findChild<QRadioButton*>(QStringLiteral("Choice2"));
        ASSERT_NE(button, nullptr);
        TWindowFrame* window = f->hostWindowFrame();
        EXPECT_LE(window->width(), clientRectOf(form.get()).width());
        // Nothing reaches past its box, whatever the caption.
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LE(button->geometry().right(), f->WhatBox->contentsRect().right());
        EXPECT_LE(f->TemplateEdBtn->geometry().right(), f->FileTypeBox->contentsRect().right());
        // Text and hint change together: a whole caption has no hint, while a shortened one
        // differs from the caption and carries all of it as the hint.
        EXPECT_EQ(button->text() == c.caption, c.whole);
        EXPECT_EQ(button->toolTip(), c.whole ? QString() : c.caption);
        delete window;
    }
}

TEST_F(PrintSelectWindowTest, TemplateChoicesFollowThePdfRadio)
{
    TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, true);
    ASSERT_NE(f, nullptr);
    // setChecked works on a disabled button too, so Word and Excel can be tried without being
    // installed. This happens before showWindow, which would move the check from a kind that is
    // not offered back to PDF. PDF comes last because the checks below need it selected.
    for (QRadioButton* radio : {f->WordRadio, f->ExcelRadio, f->PdfRadio}) {
        radio->setChecked(true);
        const bool pdf = radio == f->PdfRadio;
        EXPECT_EQ(f->TemplateCombo->isEnabled(), pdf);
        EXPECT_EQ(f->LandscapeCheck->isEnabled(), pdf);
        EXPECT_EQ(f->TemplateEdBtn->isEnabled(), pdf);
    }
    // A list's window offers no template editing, nor does any window to a user who may not change templates.
    f->setTemplateEditAllowed(false);
    // PDF is still selected, so the caller's flag alone disables the button.
    EXPECT_FALSE(f->TemplateEdBtn->isEnabled());
    UserAuthUnit::CurrentUserAuth().rights[UserCanTextSettings] = UaNo;
    // The caller allows editing again, but the right has been taken away: both are needed, and
    // neither can replace the other.
    f->setTemplateEditAllowed(true);
    EXPECT_FALSE(f->TemplateEdBtn->isEnabled());
    delete f->hostWindowFrame();
}

TEST_F(PrintSelectWindowTest, ModalRunAppliesChoiceFieldsAndRefusesWordWithHtmlTemplate)
{
    TTableCols cols;
    cols.getCol(0)->caption = QStringLiteral("Name");
    cols.getCol(1)->caption = QStringLiteral("Raum");
    std::unique_ptr<shell::PrintSelection> selection = PrintSelectFrameUnit::newPrintSelection(form.get(), order, true);
    ASSERT_TRUE(selection);
    selection->clearChoices();
    // The fourth argument tells whether the choice shows the field list and the last one whether
    // it starts out checked.
    selection->addChoice(QStringLiteral("Alle Schlüssel"), 1, true, true, true);
    selection->addChoice(QStringLiteral("Nur dieser"), 2, true, false, false);
    selection->setFieldList(cols);
    selection->fillTemplateCombo(0);
    TPrintSelectFrame* f = frame();
    ASSERT_NE(f, nullptr);
    TWindowFrame* window = f->hostWindowFrame();

    bool stayedOpen = false;
    int fileTypeTopWithFields = 0;
    int fileTypeTopWithout = 0;
    // The clicks have to run inside the modal loop that showWindow enters further down. What they
    // see of the open window is kept in local variables, because after the loop the window has
    // been closed.
    morvek::test::actWhenReady(
        form.get(), [&] { return window->inModalLoop(); },
        [&] {
            auto* only = f->WhatBox->findChild<QRadioButton*>(QStringLiteral("Choice2"));
            auto* all = f->WhatBox->findChild<QRadioButton*>(QStringLiteral("Choice1"));
            fileTypeTopWithFields = f->FileTypeBox->y();
            // The second choice has no field list and the first one has, so clicking them in turn
            // hides the box and brings it back. The top of the file-type box is read in both
            // states.
            only->click();
            EXPECT_TRUE(f->FieldsBox->isHidden());
            fileTypeTopWithout = f->FileTypeBox->y();
            all->click();
            EXPECT_FALSE(f->FieldsBox->isHidden());
            f->FieldsCheckListBox->item(1)->setCheckState(Qt::Unchecked);
            f->WordRadio->setChecked(true);
            window->okBtnClick();
            // After the refused OK the window must still be visible and without a result; a result
            // set here would end the loop before PDF could be chosen.
            stayedOpen = window->isVisible() && window->modalResult() == wrNone;
            f->PdfRadio->setChecked(true);
            window->okBtnClick();
        });
    EXPECT_EQ(selection->showWindow(), wrOk);
    EXPECT_TRUE(stayedOpen);
    // The box moves by exactly one field box and one gap. This holds as long as the form is high
    // enough for the full list; on a lower form the list would be shortened and the difference
    // smaller.
    EXPECT_EQ(fileTypeTopWithFields - fileTypeTopWithout, FieldsBoxHeight + BoxGap);
    // OK was pressed twice but only one message is expected, the one for Word; the second OK goes
    // through silently.
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(282));
    EXPECT_FALSE(LngUnit::lngTextById(282).isEmpty());
    EXPECT_EQ(selection->getChoice(), 1);
    EXPECT_EQ(order.choice, 1);
    EXPECT_EQ(order.fileKind, PrintOrderUnit::fkPdf);
    EXPECT_FALSE(cols.at(0)->hidden);
    // Item 1 was unchecked in the list, so column 1 is hidden, while column 0 kept its check and
    // stays visible.
    EXPECT_TRUE(cols.at(1)->hidden);
    EXPECT_FALSE(PrintSelectLogic::isWordTemplate(order.templateSolution));
}

TEST_F(PrintSelectWindowTest, SpreadsheetNeedsAnExportFile)
{
    // Installed before the window is opened, since without an export the Excel button is greyed.
    // The function only reports success and writes nothing.
    MorvekDatasetInfoUnit::setSpreadsheetExport([](const TTable&, const QString&) { return true; });
    TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, false);
    ASSERT_NE(f, nullptr);
    TWindowFrame* window = f->hostWindowFrame();
    // Called on the frame without a parent, showWindow returns with the window open, so the test
    // can press OK itself and look at the window after each try.
    f->showWindow();
    f->ExcelRadio->setChecked(true);
    // An empty name is what a cancelled file dialog gives. OK must then leave the window open and
    // the order without a file name.
    m_ui->dialogs.queueFileName(QString());
    window->okBtnClick();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(order.exportFileName.isEmpty());
    const QString target = folder() + QStringLiteral("/Liste.xlsx");
    m_ui->dialogs.queueFileName(target);
    window->okBtnClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(order.exportFileName, target);
    EXPECT_EQ(order.fileKind, PrintOrderUnit::fkSpreadsheet);
    delete window;
    // The export is a global hook; left installed, it would make the Excel button available in
    // later tests.
    MorvekDatasetInfoUnit::setSpreadsheetExport({});
}

TEST_F(PrintSelectWindowTest, SpreadsheetIsOfferedOnlyWhileListsCanBeExported)
{
    auto open = [&] {
        TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, false);
        EXPECT_NE(f, nullptr);
        f->fillTemplateCombo(0);
        return f;
    };
    // No export: shown greyed with its reason; a check set beforehand (an export command) falls back to PDF.
    TPrintSelectFrame* f = open();
    ASSERT_NE(f, nullptr);
    f->ExcelRadio->setChecked(true);
    f->showWindow();
    EXPECT_FALSE(f->ExcelRadio->isEnabled());
    EXPECT_FALSE(f->ExcelRadio->toolTip().isEmpty());
    EXPECT_TRUE(f->PdfRadio->isChecked());
    // The state is read as well as the buttons, because it is what gets copied into the order.
    EXPECT_FALSE(f->readState().spreadsheet);
    delete f->hostWindowFrame();

    // Once an export is installed the next window offers it, unless its caller keeps the order a PDF.
    MorvekDatasetInfoUnit::setSpreadsheetExport([](const TTable&, const QString&) { return true; });
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "kept a PDF");
        f = open();
        ASSERT_NE(f, nullptr);
        f->setSpreadsheetAllowed(allowed);
        f->showWindow();
        EXPECT_EQ(f->ExcelRadio->isEnabled(), allowed);
        // When the caller keeps the order a PDF the button is greyed without a hint; the hint
        // belongs to the missing export only.
        EXPECT_TRUE(f->ExcelRadio->toolTip().isEmpty());
        delete f->hostWindowFrame();
    }
    MorvekDatasetInfoUnit::setSpreadsheetExport({});
}

// A Word that starts but opens no document. That is enough here, as the tests only ask whether
// Word is there and never print with it.
class NoDocuments : public TWordAutomation
{
public:
    std::unique_ptr<TWordDocument> open(const QString&) override { return nullptr; }
};

TEST_F(PrintSelectWindowTest, WordIsStartedOnlyForAWordTemplateAndOnlyOnce)
{
    int starts = 0;
    bool wordRuns = false;
    // Counts every attempt, including those that fail. It refers to local variables of the test
    // and therefore has to be removed before the test ends.
    DocumentSeams::setWordStarter([&]() -> std::unique_ptr<TWordAutomation> {
        ++starts;
        return wordRuns ? std::make_unique<NoDocuments>() : nullptr;
    });
    // The list of form files is global, so a copy is kept and put back at the end.
    const auto savedForms = UnitMorvek100::FormTemplateFiles;
    auto confirmWord = [&] {
        order.fileKind = PrintOrderUnit::fkWord;
        return confirmOrder(order);
    };

    // No Word template anywhere: Word is never asked.
    resolveSelectedTemplate(order, 0);
    // Starting Word is slow, so a search that ends at the built-in HTML template must not even try
    // it.
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(order.templateSolution.status, OutputQuittungUnit::tsBuiltinHtml);

    const QString docx = folder() + QStringLiteral("/Ausgabe.docx");
    QFile file(docx);
    // The file stays empty; it only has to exist, since the Word used here opens nothing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    UnitMorvek100::FormTemplateFiles.fill(docx);
    UnitMorvek100::FormTemplateFiles[0].clear();
    for (bool runs : {false, true}) {
        SCOPED_TRACE(runs ? "Word runs" : "no Word");
        // Without the reset the second pass would still have the answer of the first, that Word is
        // missing.
        resetWordAvailability();
        wordRuns = runs;
        starts = 0;
        resolveSelectedTemplate(order, 0);
        resolveSelectedTemplate(order, 0);
        // Two searches but one start, in both passes: a failed start is remembered just like a
        // successful one.
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(isWordTemplate(order.templateSolution), runs);
        EXPECT_EQ(confirmWord(), runs);
    }
    UnitMorvek100::FormTemplateFiles = savedForms;
    DocumentSeams::setWordStarter({});
}

// The standard template ships as a Word file too: Word output takes that file where Word runs, and is refused
// with its message where it does not.
TEST_F(PrintSelectWindowTest, WordForTheStandardTemplateTakesTheShippedWordFile)
{
    bool wordRuns = true;
    DocumentSeams::setWordStarter(
        [&]() -> std::unique_ptr<TWordAutomation> { return wordRuns ? std::make_unique<NoDocuments>() : nullptr; });
    const auto savedForms = UnitMorvek100::FormTemplateFiles;
    // With no form file set at all, the search ends at the standard template in both modes.
    UnitMorvek100::FormTemplateFiles.fill(QString());
    const struct
    {
        TransferModeType mode;
        const char* file;
    } cases[] = {{tmIssue, "/Templates/IssueKey.docx"}, {tmList, "/Templates/List.docx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        order.transferMode = c.mode;
        // Each case starts from an empty solution, so the Word file found for the previous mode
        // cannot be mistaken for the new one.
        order.templateSolution = TTemplateSolutionRec();
        resolveSelectedTemplate(order, 0);
        // Right after the search the solution is not a Word one. Only confirming the order as Word
        // switches it to the shipped file, so the checks on useWord and wordFile have to follow
        // confirmOrder.
        ASSERT_FALSE(isWordTemplate(order.templateSolution));
        order.fileKind = PrintOrderUnit::fkWord;
        EXPECT_TRUE(confirmOrder(order)) << m_ui->dialogs.lastText().toStdString();
        EXPECT_TRUE(order.templateSolution.useWord);
        EXPECT_TRUE(order.templateSolution.wordFile.endsWith(QLatin1String(c.file)))
            << order.templateSolution.wordFile.toStdString();
        EXPECT_TRUE(QFileInfo(order.templateSolution.wordFile).isFile());
    }
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());

    // The answer remembered so far is that Word runs, so it has to be forgotten before the starter
    // begins to refuse.
    resetWordAvailability();
    wordRuns = false;
    order.templateSolution = TTemplateSolutionRec();
    resolveSelectedTemplate(order, 0);
    order.fileKind = PrintOrderUnit::fkWord;
    EXPECT_FALSE(confirmOrder(order));
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "the message that the template is no Word template";
    UnitMorvek100::FormTemplateFiles = savedForms;
    DocumentSeams::setWordStarter({});
}

TEST_F(PrintSelectWindowTest, GridListPrintOffersPdfOnlyInLandscape)
{
    PrintWindowsUnit::installPrintServices();
    TGridPrinting* printing = GridPrinting::gridPrinting();
    ASSERT_NE(printing, nullptr);
    std::unique_ptr<TListPrintSelection> selection = printing->openPrintSelect(form.get(), order, false);
    ASSERT_TRUE(selection);
    // This call brings the presets of a list print: PDF and landscape checked, signing off. No
    // window has been shown at this point.
    selection->setListChoices();
    TPrintSelectFrame* f = frame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->PdfRadio->isChecked());
    // No export is installed in this test, so Excel is greyed here for that reason.
    EXPECT_FALSE(f->ExcelRadio->isEnabled());
    EXPECT_TRUE(f->LandscapeCheck->isChecked());
    EXPECT_FALSE(f->SignPadCheck->isChecked());
    // Without a list template the box offers the standard one instead of standing empty.
    ASSERT_EQ(f->TemplateCombo->count(), 1);
    EXPECT_EQ(f->TemplateCombo->currentIndex(), 0);
    EXPECT_EQ(f->TemplateCombo->itemText(0), LngUnit::lngTextById(214));
    // The selection owns its window, so no frame may be left under the form once it is gone.
    selection.reset();
    EXPECT_EQ(frame(), nullptr);
    GridPrinting::setGridPrinting(nullptr);
    shell::setPrintServices(nullptr);
}

// The window a handover prints from names in its caption the document it makes, in German and English.
TEST_F(PrintSelectWindowTest, TheCaptionNamesTheDocumentItMakes)
{
    PrintWindowsUnit::installPrintServices();
    const struct
    {
        TransferModeType mode;
        const char* german;
        const char* english;
    } cases[] = {{tmIssue, "Schlüsselquittung", "Key receipt"},
                 {tmReturn, "Rückgabequittung", "Return receipt"},
                 {tmLost, "Verlustmeldung", "Report of loss"},
                 {tmDamaged, "Defektmeldung", "Report of defect"},
                 {tmIssueOverview, "Übergabeprotokoll", "Handover protocol"},
                 {tmReturnOverview, "Rückgabeprotokoll", "Return protocol"}};
    for (const uint8_t language : {langGerman, langEnglish}) {
        const morvek::test::ScopedLanguage shown(language, language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(shown.loaded());
        const bool german = language == langGerman;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.english);
            // Only the mode changes between the cases; the same order is used throughout, and the
            // caption has to follow the mode.
            order.transferMode = c.mode;
            QString caption;
            // runSelection creates the window itself and blocks until it closes. The condition
            // therefore looks the frame up on every call and first has to cope with finding none.
            morvek::test::actWhenReady(
                form.get(),
                [&] {
                    TPrintSelectFrame* f = frame();
                    return f && f->hostWindowFrame() && f->hostWindowFrame()->inModalLoop();
                },
                [&] {
                    TWindowFrame* window = frame()->hostWindowFrame();
                    // The caption is copied while the window is open, because after the cancel
                    // there is no window left to ask.
                    caption = window->windowBar()->text().trimmed();
                    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
                        !shots.isEmpty() && (c.mode == tmLost || c.mode == tmReturnOverview))
                        form->grab().save(QStringLiteral("%1/PrintCaption-%2-%3.png")
                                              .arg(shots, german ? QStringLiteral("de") : QStringLiteral("en"))
                                              .arg(static_cast<int>(c.mode)));
                    window->cancelBtnClick();
                });
            // The window was cancelled, so the run must not return 1, the number of the only
            // choice.
            EXPECT_NE(PrintRunUnit::runSelection(order, {{QStringLiteral("Meier"), 1, true, true}}, 0, true), 1);
            EXPECT_EQ(caption, QString::fromUtf8(german ? "Drucken oder exportieren: " : "Print or export: ") +
                                   QString::fromUtf8(german ? c.german : c.english));
        }
    }
    GridPrinting::setGridPrinting(nullptr);
    shell::setPrintServices(nullptr);
}

TEST_F(PrintSelectWindowTest, WordIsOfferedOnlyWhereItCanBeStarted)
{
    bool wordRuns = false;
    DocumentSeams::setWordStarter(
        [&]() -> std::unique_ptr<TWordAutomation> { return wordRuns ? std::make_unique<NoDocuments>() : nullptr; });
    for (bool runs : {false, true}) {
        SCOPED_TRACE(runs ? "Word runs" : "no Word");
        // Forgets the answer of the previous pass; otherwise the second window would still treat
        // Word as missing.
        PrintSelectLogic::resetWordAvailability();
        wordRuns = runs;
        TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, true);
        ASSERT_NE(f, nullptr);
        f->fillTemplateCombo(0);
        f->showWindow();
        EXPECT_EQ(f->WordRadio->isEnabled(), runs);
        // The hint gives the reason for a greyed button, so it is present exactly when Word cannot
        // be started.
        EXPECT_EQ(f->WordRadio->toolTip().isEmpty(), runs);
        delete f->hostWindowFrame();
    }
    DocumentSeams::setWordStarter({});
}

} // namespace

namespace {

// "Delete template" in the editor opened from the print window asks first; a template deleted there is offered
// no more, and the order no longer prints with it.
TEST_F(PrintSelectWindowTest, ATemplateDeletedInTheEditorLeavesTheList)
{
    PrintWindowsUnit::installPrintServices();
    // Deleting a template needs more than the single right granted in SetUp, so all of them are
    // given here.
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    TTemplateDsRec rec;
    rec.name = QStringLiteral("Quittung mit Logo");
    // Kind and mode equal those of the fixture's order; with other values the template would not
    // be offered in this window.
    rec.dsKind = 4;
    rec.transType = tmIssue;
    rec.html = QStringLiteral("<html><body><!person.name /></body></html>");
    ASSERT_TRUE(PrintTemplatesUnit::saveTemplateRec(rec));
    ASSERT_GT(rec.id, 0);
    TPrintSelectFrame* f = PrintSelectFrameUnit::openPrintSelect(form.get(), order, true);
    ASSERT_NE(f, nullptr);
    f->fillTemplateCombo(rec.id);
    f->showWindow();
    // The box stores the template's number as a qlonglong, so the search uses the same type. The
    // lambda asks the box afresh each time it is called.
    const auto offered = [f, &rec] { return f->TemplateCombo->findData(QVariant::fromValue<qlonglong>(rec.id)) >= 0; };
    ASSERT_TRUE(offered());
    ASSERT_EQ(order.templateSolution.ds.id, rec.id);
    QStringList questions;
    // No comes first because Yes removes the template, after which there would be nothing left to
    // keep.
    for (const int answer : {platform::drNo, platform::drYes}) {
        SCOPED_TRACE(answer == platform::drYes ? "deleted" : "kept");
        // Clears the record of the previous pass, so that the count of one below stands for this
        // pass alone.
        m_ui->dialogs.clear();
        m_ui->dialogs.queueAnswer(answer);
        // Searched anew at each use and never stored, since the editor may be gone after a
        // confirmed deletion.
        const auto editor = [this] { return form->findChild<THtmlEditorFrame*>(); };
        morvek::test::actWhenReady(
            form.get(),
            [editor] { return editor() && editor()->hostWindowFrame() && editor()->hostWindowFrame()->inModalLoop(); },
            [editor] {
                // The click asks its question and takes the queued answer. After No the editor is
                // still in its modal loop and would block the test, so it is closed below; after
                // Yes it has closed by itself.
                editor()->DeleteBtn->click();
                // Kept: the editor is closed as its close box would.
                if (editor() && editor()->hostWindowFrame() && editor()->hostWindowFrame()->inModalLoop())
                    editor()->hostWindowFrame()->closeWithResult(wrCancel);
            });
        f->TemplateEdBtn->click();
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        questions << m_ui->dialogs.lastText();
        EXPECT_EQ(offered(), answer == platform::drNo);
        // The list alone is not enough: the order keeps its own copy of the chosen template and
        // would otherwise still print with the deleted one.
        EXPECT_EQ(order.templateSolution.ds.id == rec.id, answer == platform::drNo);
    }
    EXPECT_TRUE(questions.first().contains(rec.name)) << questions.first().toStdString();
    QList<int64_t> ids;
    // Asks the store itself, so the template is proved to be deleted and not just missing from the
    // box.
    PrintTemplatesUnit::filterTemplates(4, tmIssue, ids);
    EXPECT_TRUE(ids.isEmpty());
    delete f->hostWindowFrame();
    shell::setPrintServices(nullptr);
    GridPrinting::setGridPrinting(nullptr);
    DocumentSeams::setWordStarter({});
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
}

} // namespace

namespace {

// Only with MORVEK_SCREENSHOT_DIR set: the window a receipt, a protocol and a list are printed from, in German and
// English at both screen sizes, opened twice by a user with every right and once more by one who may only print.
TEST_F(PrintSelectWindowTest, PicturesOfTheWindowForEveryDocumentLanguageAndSize)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    PrintWindowsUnit::installPrintServices();
    const QList<PrintRunUnit::TChoice> choices{
        {QStringLiteral("Meier, Anna (Technik)"), 1, true, true},
        {QStringLiteral("Öztürk-Schneider, Karl-Heinz (Gebäudemanagement)"), 2, true, false}};
    TTableCols columns;
    const QStringList captions{QStringLiteral("Schlüssel"), QStringLiteral("Anzahl"), QStringLiteral("Besitzer"),
                               QStringLiteral("Ausgabe"),   QStringLiteral("Frist"),  QStringLiteral("Bemerkung")};
    for (int c = 0; c < captions.size(); ++c)
        columns.getCol(c)->caption = captions.at(c);
    for (const uint8_t language : {langGerman, langEnglish}) {
        const morvek::test::ScopedLanguage shown(language, language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(shown.loaded());
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            form->resize(size);
            // The first two passes have the same rights, so their pictures show whether a second
            // opening looks different. The third takes away the right to edit templates.
            for (const char* pass : {"first", "again", "printonly"}) {
                UserAuthUnit::CurrentUserAuth().rights[UserCanTextSettings] =
                    QLatin1String(pass) == QLatin1String("printonly") ? UaNo : UaYesAll;
                // Only the width goes into the name, which is enough to tell the two sizes apart,
                // as in PrintWindow-receipt-de-1280-first.png. Two languages, two sizes, three
                // passes and three documents make 36 pictures.
                const auto grab = [&](const char* document) {
                    form->grab().save(QStringLiteral("%1/PrintWindow-%2-%3-%4-%5.png")
                                          .arg(shots, QLatin1String(document),
                                               language == langGerman ? QStringLiteral("de") : QStringLiteral("en"))
                                          .arg(size.width())
                                          .arg(QLatin1String(pass)));
                };
                const auto inModalLoop = [&] {
                    TPrintSelectFrame* f = frame();
                    return f && f->hostWindowFrame() && f->hostWindowFrame()->inModalLoop();
                };
                for (const auto& [mode, document] : {std::pair{tmIssue, "receipt"}, {tmIssueOverview, "protocol"}}) {
                    order.transferMode = mode;
                    // The picture is taken inside the modal loop, and the cancel then lets
                    // runSelection return so that the next document can follow.
                    morvek::test::actWhenReady(form.get(), inModalLoop, [&] {
                        grab(document);
                        frame()->hostWindowFrame()->cancelBtnClick();
                    });
                    PrintRunUnit::runSelection(order, choices, 0, true);
                }
                // The list gets an order of its own, so nothing from the receipt and the protocol
                // is carried over into its window.
                TPrintOrder listOrder;
                std::unique_ptr<TListPrintSelection> selection =
                    GridPrinting::gridPrinting()->openPrintSelect(form.get(), listOrder, false);
                ASSERT_TRUE(selection);
                selection->clearChoices();
                selection->setListChoices();
                selection->setFieldList(&columns);
                // Registered after the selection has been filled and just before showModal, so the
                // picture already contains the columns.
                morvek::test::actWhenReady(form.get(), inModalLoop, [&] {
                    grab("list");
                    frame()->hostWindowFrame()->cancelBtnClick();
                });
                selection->showModal();
            }
        }
    }
    GridPrinting::setGridPrinting(nullptr);
    shell::setPrintServices(nullptr);
}

} // namespace
