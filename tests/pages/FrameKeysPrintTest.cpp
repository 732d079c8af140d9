/*
 * Runs the key page's two list printouts, the key lists and the holders list, against a scripted
 * print window. The fixture installs a print service whose windows note in one shared log what the
 * page offers, then return the answer and pick the test stored there beforehand. The pick travels
 * to the page through the order object the window was opened with. So a test sets the log first,
 * calls the page, and afterwards checks the log, the page's orders and the dialogs shown. One test
 * also bypasses the window to produce a PDF and capture spreadsheet rows.
 */
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FrameKeysUnit.h"
#include "platform/DesktopServices.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "store/ListFieldsUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/printing/PrintingFixture.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStringList>

using morvek::test::KeysFixture;

namespace {

// addChoice fills this by position, so the order of the members must match its braces.
struct Choice
{
    QString caption;
    int value = 0;
    bool enabled = false;
    bool checked = false;
};

// What the page asked of the print window, and the user's answer: the button and the choice.
struct WindowLog
{
    QList<Choice> choices;
    bool fieldList = false;
    // Sticky: one choice that shows the fields is enough to set it, and clearChoices() leaves it
    // set.
    bool choiceShowsFields = false;
    bool spreadsheet = false;
    // Starts at -1 so that a template id passed by the page can be told from no call at all.
    int64_t templateId = -1;
    int answer = 1;
    int pick = 0;
};

// Keeps references to the log and the order, so both must outlive the window.
class RecordingSelection : public shell::PrintSelection
{
public:
    RecordingSelection(WindowLog& log, TPrintOrder& order) : m_log(log), m_order(order) {}
    void clearChoices() override { m_log.choices.clear(); }
    void setFieldList(const TTableCols&) override { m_log.fieldList = true; }
    void setPdfChecked(bool) override {}
    void setSpreadsheetEnabled(bool) override {}
    void setLandscapeChecked(bool) override {}
    void setTemplateEditEnabled(bool) override {}
    void addChoice(const QString& caption, int value, bool enabled, bool showFields, bool checked) override
    {
        m_log.choices.append({caption, value, enabled, checked});
        m_log.choiceShowsFields = m_log.choiceShowsFields || showFields;
    }
    void setSpreadsheetChecked(bool on) override { m_log.spreadsheet = on; }
    void fillTemplateCombo(int64_t selected) override { m_log.templateId = selected; }
    int showWindow() override
    {
        // Written whatever the answer is, so a cancelled window also leaves its pick in the order.
        // The cast keeps only 8 bits, which fits the picks used here, 11 and 12.
        m_order.choice = static_cast<uint8_t>(m_log.pick);
        return m_log.answer;
    }

private:
    WindowLog& m_log;
    TPrintOrder& m_order;
};

// Each opening gives a new window on the same log; what an earlier window recorded stays until the
// test assigns a fresh log or a setter overwrites it.
class RecordingPrintServices : public shell::PrintServices
{
public:
    std::unique_ptr<shell::PrintSelection> openPrintSelect(QWidget*, TPrintOrder& order, bool) override
    {
        ++opened;
        return std::make_unique<RecordingSelection>(log, order);
    }
    void showAfterOutput(TPrintOrder& order, QWidget*) override { afterOutput.append(order.documentName); }
    WindowLog log;
    int opened = 0;
    QStringList afterOutput;
};

class FrameKeysPrintTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
        shell::setPrintServices(&printer);
        // The shipped field dictionary gives the default list columns.
        m_oldBase = PgmSet().baseFolder;
        // The base folder is switched before the dictionary path is asked for and the file copied,
        // and the page is built only once that file is in place.
        PgmSet().baseFolder = folder() + QStringLiteral("/base/");
        ListFieldsUnit::resetDictionary();
        morvek::test::writeFile(ListFieldsUnit::fieldsCsvPath(),
                                morvek::test::readFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Fields.csv")));
        page = std::make_unique<TFrameKeys>();
        page->initLayout();
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page goes first, while the print services and the test's base folder that it was
        // built with are still set.
        page.reset();
        shell::setPrintServices(nullptr);
        ListFieldsUnit::resetDictionary();
        PgmSet().baseFolder = m_oldBase;
        FrameKeysUnit::CurrentKeyId = 0;
        KeysFixture::TearDown();
    }
    // value:enabled:checked of each offered choice.
    QStringList offered() const
    {
        // The flags print as 0 or 1, so choice 11, enabled and checked, gives "11:1:1". Captions
        // are left out and are checked separately.
        QStringList list;
        for (const Choice& c : printer.log.choices)
            list << QStringLiteral("%1:%2:%3").arg(c.value).arg(c.enabled).arg(c.checked);
        return list;
    }
    QString errorsShown() const
    {
        // Joins all dialogs since the last clear, oldest first, so endsWith tests the latest
        // message and startsWith the first.
        QStringList texts;
        for (const platform::MessageRequest& m : m_ui->dialogs.shown())
            texts << m.text;
        return texts.join(QLatin1Char('|'));
    }

    RecordingPrintServices printer;
    std::unique_ptr<TFrameKeys> page;
    QString m_oldBase;
};

} // namespace

TEST_F(FrameKeysPrintTest, KeyListChoicesFollowTheShownRecord)
{
    const struct
    {
        const char* what;
        int64_t shown;
        bool asExport;
        QStringList choices;
    } cases[] = {
        {"nothing shown", 0, false, {"10:0:0", "11:1:1", "14:0:0"}},
        {"a key shown, exporting", key, true, {"10:1:0", "11:1:1", "14:0:0"}},
        {"a bunch shown", bunch, false, {"10:1:0", "11:1:1", "14:1:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->showRecord(c.shown);
        // A fresh log also resets answer and pick, so the answer has to be set after this line.
        printer.log = {};
        printer.log.answer = 2; // closed without OK
        page->KeyListTemplate = 77;
        EXPECT_FALSE(page->printKeyLists(c.asExport));
        EXPECT_EQ(offered(), c.choices);
        EXPECT_EQ(printer.log.choices.at(1).caption, FrameKeysUnit::getText(12));
        EXPECT_TRUE(printer.log.fieldList);
        EXPECT_EQ(printer.log.spreadsheet, c.asExport);
        EXPECT_EQ(printer.log.templateId, 77);
        // The order is expected to exist even after a cancelled window; the assert stops the test
        // before the null pointer would be used below.
        ASSERT_TRUE(page->KeyListOrder);
        EXPECT_EQ(page->KeyListOrder->dsKind, 4);
        EXPECT_EQ(page->KeyListOrder->transferMode, tmList);
    }
    EXPECT_TRUE(printer.afterOutput.isEmpty());
}

TEST_F(FrameKeysPrintTest, AListThatWasNotOutputOpensNoAfterOutputWindow)
{
    // The table output answers that nothing was written (no output is wired into this build): each list
    // then fails with its own error, and no after-output window offers a file that does not exist.
    page->showRecord(key);
    QString today;
    ParamsUnit::ymdToIsoText(today, ParamsUnit::todayYmd());

    printer.log.pick = 11;
    EXPECT_FALSE(page->printKeyLists(false));
    EXPECT_EQ(page->KeyListOrder->documentName,
              UnitMorvek100::getClassCaption(&db(), 4, true).text + QLatin1Char(' ') + today);
    EXPECT_TRUE(errorsShown().endsWith(QStringLiteral("Fehler beim Drucken|Err #54v1"))) << errorsShown().toStdString();

    // Drops the key list's errors, so what follows can only come from the holders list.
    m_ui->dialogs.clear();
    printer.log.pick = 12;
    EXPECT_FALSE(page->printHoldersList());
    EXPECT_EQ(offered(), QStringList{QStringLiteral("12:0:1")}); // no holder rows: offered but disabled
    EXPECT_EQ(printer.log.choices.at(0).caption, FrameKeysUnit::getText(14) + QStringLiteral(" K 17"));
    EXPECT_EQ(page->HolderListOrder->dsKind, 5);
    EXPECT_TRUE(page->HolderListOrder->documentName.endsWith(QLatin1Char(' ') + today));
    EXPECT_TRUE(errorsShown().endsWith(QStringLiteral("Fehler beim Drucken|Err #54v2"))) << errorsShown().toStdString();
    EXPECT_TRUE(printer.afterOutput.isEmpty());
}

TEST_F(FrameKeysPrintTest, HoldersListWithoutAKeySaysSoAndNoPrintRightOpensNoWindow)
{
    page->clearRecord();
    printer.log.pick = 12;
    EXPECT_FALSE(page->printHoldersList());
    EXPECT_EQ(printer.log.choices.at(0).caption, FrameKeysUnit::getText(13));
    EXPECT_TRUE(errorsShown().startsWith(FrameKeysUnit::getText(8))) << errorsShown().toStdString() << "#";

    UserAuthUnit::CurrentUserAuth().rights[UserCanPrint] = UaNo;
    // One window was already opened above, so the count is compared with this value. The false
    // results alone would prove nothing, since a failed or cancelled print returns false too.
    const int opened = printer.opened;
    EXPECT_FALSE(page->printKeyLists(false));
    EXPECT_FALSE(page->printHoldersList());
    EXPECT_EQ(printer.opened, opened);
}

// A holder's text is cut to its column in the grid, where the whole one is the hint; the printed and the exported
// list carry it whole. The list prints the grid's columns, so no field ticks are offered.
TEST_F(FrameKeysPrintTest, HoldersListCarriesTheWholeHolderTextTheGridItsHint)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    // This is 43 characters long; the grid is expected to show the first 39 and an ellipsis:
    // "Sauer, Jörg Antje (Sicherheitsdienst/19…".
    const QString whole = QString::fromUtf8("Sauer, Jörg Antje (Sicherheitsdienst/19735)");
    const int64_t person = db().newNamedRecord(5, QByteArray("Sauer, Jörg Antje"), {});
    db().setValueW(person, "Abt", QStringLiteral("Sicherheitsdienst"));
    db().setValue(person, "Nr", "19735");
    db().link(key, person, 4, 5);
    // The entry carries the person's record id: for an id of 25 the text is "E25=1|2024-03-05".
    db().setValueW(key, "own", QStringLiteral("E%1=1|2024-03-05").arg(person));
    page->showRecord(key);
    ASSERT_EQ(page->OwnersGrid->cell(0, 1), whole.left(39) + QChar(0x2026));
    EXPECT_EQ(page->OwnersGrid->model()->index(0, 0).data(Qt::ToolTipRole).toString(), whole);
    EXPECT_FALSE(page->OwnersGrid->model()->index(0, 1).data(Qt::ToolTipRole).isValid());

    printer.log.answer = 2;
    EXPECT_FALSE(page->printHoldersList());
    EXPECT_FALSE(printer.log.fieldList);
    EXPECT_FALSE(printer.log.choiceShowsFields);

    wkHtmlToXDynamic::resetForTests();
    wkHtmlToXDynamic::setMachineSettingsFile(folder() + QStringLiteral("/none.ini"));
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    TTable exported;
    // Stands in for the spreadsheet writer: it copies the first column of each row and reports
    // success without writing a file.
    MorvekDatasetInfoUnit::setSpreadsheetExport([&](const TTable& table, const QString&) {
        for (int32_t r = 0; r < table.count(); ++r)
            exported.getRow(r)->setCellText(0, table.at(r)->getCellText(0));
        return true;
    });
    // Runs on a failed assert as well. Declared after the table and the desktop object, it is
    // destroyed before them, so the global hooks never point at dead locals.
    const auto restore = qScopeGuard([] {
        MorvekDatasetInfoUnit::setSpreadsheetExport({});
        platform::setDesktopServices(nullptr);
        wkHtmlToXDynamic::setMachineSettingsFile({});
        wkHtmlToXDynamic::resetForTests();
    });
    // The order is filled by hand because gatherListData is called directly and no window sets the
    // choice.
    TPrintOrder order;
    order.transferMode = tmList;
    order.fileKind = PrintOrderUnit::fkPdf;
    order.choice = 12;
    OutputQuittungUnit::makeDefaultListTemplate(order.templateSolution.html);
    order.pdfFileName = folder() + QStringLiteral("/holders.pdf");
    ASSERT_EQ(page->gatherListData(order), 9) << errorsShown().toStdString();
    QByteArray text;
    ASSERT_EQ(morvek::test::runProgram(QStringLiteral("pdftotext"), {order.pdfFileName, QStringLiteral("-")}, &text),
              0);
    // simplified() turns line breaks and runs of spaces into single spaces, so text wrapped
    // between words in the PDF still matches.
    EXPECT_TRUE(QString::fromUtf8(text).simplified().contains(whole)) << text.toStdString();

    TPrintOrder sheet;
    sheet.transferMode = tmList;
    sheet.fileKind = 1;
    sheet.choice = 12;
    sheet.exportFileName = folder() + QStringLiteral("/holders.xlsx");
    ASSERT_EQ(page->gatherListData(sheet), 9) << errorsShown().toStdString();
    // The heading row and the one holder, who is therefore at index 1.
    ASSERT_EQ(exported.count(), 2);
    EXPECT_EQ(exported.at(1)->getCellText(0), whole);
}

TEST_F(FrameKeysPrintTest, PrintMenuAndTheMainWindowsCommandsReachTheKeyLists)
{
    page->showRecord(key);
    // Called directly in place of opening the menu, so the enabled states are current before they
    // are read.
    page->PrintPopupPopup();
    EXPECT_TRUE(page->PrintKeyListsMenu->isEnabled());
    EXPECT_FALSE(page->PrintHoldersList->isEnabled()); // no holder rows
    EXPECT_FALSE(page->PrintEinzelquittungsMenu->isEnabled());

    printer.log.answer = 2;
    page->printList(true); // the export command
    EXPECT_TRUE(printer.log.spreadsheet);
    printer.log = {};
    printer.log.answer = 2;
    page->PrintKeyListsMenu->trigger();
    EXPECT_FALSE(printer.log.spreadsheet);
    // Needed because the fresh log's spreadsheet flag is false anyway: only the count shows that
    // the menu entry really opened a second window.
    EXPECT_EQ(printer.opened, 2);
}
