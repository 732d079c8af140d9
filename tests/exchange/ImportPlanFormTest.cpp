/*
 * Drives the plan import window from loading a sheet to the records it stores, and checks what the
 * user is told on the way. A sheet is loaded and analysed, continuing leads to step 2, and the
 * import then writes doors, cylinders, keys and groups to the fixture's database. Manual
 * definitions come from a list shared with the definition dialog and feed the analysis and the
 * cell colours. The window, that list, the language data and the data root are process-wide, so
 * the fixture sets them up before each test and undoes them afterwards.
 */
#include "exchange/ImportPlanForm.h"

#include "exchange/ExcelUnit.h"
#include "platform/WaitPanel.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/AccessRefusal.h"
#include "store/MandantUnit.h"
#include "tests/exchange/ImportFixture.h"
#include "tests/support/GridMouse.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace morvek::test;

namespace {

class ImportPlanFormTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // dataRoot() hands out a reference to a global value, so the old one is kept for TearDown.
        // The new root ends in a slash, and the settings file ends up directly in the test folder.
        m_oldRoot = MandantUnit::dataRoot();
        MandantUnit::dataRoot() = folder() + QLatin1Char('/');
        MandantUnit::currentClient() = TMandantInfoRec{};
        UnitMorvek100Win::keySystemFilterList() = {{QStringLiteral("alle"), -1}, {QStringLiteral("Anlage"), 1}};
        ImportPlanUnit::freeLockingPlanLanguage();
        // A fatal failure here leaves form null; GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(ImportPlanUnit::loadLockingPlanLanguage());
        ImportPlanDefUnit::freeSavedDefinitions();
        form = ImportPlanUnit::importPlanForm();
        form->resetWindow();
    }
    void TearDown() override
    {
        // The window goes first, while the definitions and the language data it worked with still
        // exist; the base fixture is torn down last.
        ImportPlanUnit::freeImportPlanForm();
        ImportPlanDefUnit::freeDefForm();
        ImportPlanDefUnit::freeSavedDefinitions();
        ImportPlanUnit::freeLockingPlanLanguage();
        UnitMorvek100Win::keySystemFilterList().clear();
        MandantUnit::currentClient().reset();
        MandantUnit::dataRoot() = m_oldRoot;
        ImportFixture::TearDown();
    }
    // Writes the text as a file in the test folder and returns its full path, ready for loadSheet
    // or a queued file dialog.
    QString sheet(const QString& name, const QByteArray& csv)
    {
        const QString path = folder() + QLatin1Char('/') + name;
        writeFile(path, csv);
        return path;
    }
    // Looks up a key record (class 4) by its name; 0 means there is none, which the link checks
    // would not report by themselves.
    int64_t key(const char* name) { return db().findByValue(4, "n", name, true); }

    TImportPlanForm* form = nullptr;
    QString m_oldRoot;
};

TEST_F(ImportPlanFormTest, AnOfficeMadePlanImportsEndToEnd)
{
    const QString plan = folder() + QStringLiteral("/plan.xlsx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEK_TEST_DATA "/exchange/plan.xlsx"), plan));
    ASSERT_TRUE(form->loadSheet(plan));
    EXPECT_EQ(form->step(), 1);
    EXPECT_TRUE(form->ImportBtn->isEnabled());
    // Cells are addressed as column, row. Row 0 holds the column letters and column 0 is not a
    // sheet column, so column 9 shows "I", the ninth letter.
    EXPECT_EQ(form->Grid->cell(9, 0), "I");
    // The grid keeps the leading blank of the sheet, while the door is found below as "Büro": the
    // import trims the name.
    EXPECT_EQ(form->Grid->cell(3, 7), " Büro");
    // With a building column, continuing chooses "laut Tabelle".
    form->HouseCombo->setCurrentIndex(form->HouseCombo->count() - 1);
    form->ContinueBtnClick();
    EXPECT_EQ(form->step(), 2);
    EXPECT_EQ(form->HouseCombo->currentIndex(), 0);
    EXPECT_EQ(form->HouseCombo->currentText(), "laut Tabelle");

    // The wait panel is down before the user reads that the file was processed.
    struct PanelOrder : platform::WaitPanel
    {
        explicit PanelOrder(const platform::ScriptedDialogs& d) : dialogs(d) {}
        void show(const QString&, bool) override { showing = true; }
        void hide() override
        {
            showing = false;
            // The number of messages at this moment is compared with the final number: a
            // difference of one proves that the closing message came after the panel went down.
            // The initial -1 would show that hide was never called.
            messagesAtHide = dialogs.shown().size();
        }
        const platform::ScriptedDialogs& dialogs;
        bool showing = false;
        qsizetype messagesAtHide = -1;
    } panel(m_ui->dialogs);
    platform::setWaitPanel(&panel);
    form->ImportBtnClick();
    // The panel is a local object, so the global pointer has to be cleared before the test
    // returns.
    platform::setWaitPanel(nullptr);
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(m_ui->dialogs.lastText().left(28), "Die Datei wurde verarbeitet.");
    EXPECT_FALSE(panel.showing);
    EXPECT_EQ(panel.messagesAtHide, m_ui->dialogs.shown().size() - 1);
    const int64_t house = byName(2, "Haus A");
    const int64_t office = byName(3, "Büro"), store = byName(3, "Lager");
    ASSERT_TRUE(house && office && store);
    EXPECT_TRUE(db().isLinkedTo(office, 2, house));
    EXPECT_EQ(db().countLinks(store, 2), 0);
    // A cylinder name is made of its number, two blanks and both lengths, with "-" for a missing
    // one: number 14 with only length 40 gives "14  40 / -".
    const int64_t c12 = byName(6, "12  30 / 35"), c13 = byName(6, "13  30 / 30"), c14 = byName(6, "14  40 / -");
    ASSERT_TRUE(c12 && c13 && c14);
    EXPECT_EQ(db().getOnlyLink(office, 6), c12);
    EXPECT_EQ(db().getValueW(key("E1"), "total"), "5");
    EXPECT_EQ(db().getValueW(key("E2"), "total"), "1");
    EXPECT_TRUE(db().isLinkedTo(c14, 4, key("E2")));
    const int64_t north = byName(7, "Nord"), south = byName(7, "Süd");
    ASSERT_TRUE(north && south);
    // A key of a group column carries the group's name before its own, here "Nord" and "GS1", and
    // is linked to that group.
    EXPECT_TRUE(db().isLinkedTo(north, 4, key("Nord - GS1")));
    EXPECT_EQ(db().getValueW(key("Nord - GS1"), "total"), "2");
    EXPECT_EQ(db().getValueW(key("Süd - HGS"), "kt"), "2");
    EXPECT_TRUE(db().isLinkedTo(c12, 7, north));
    EXPECT_TRUE(db().isLinkedTo(c13, 7, north));
    EXPECT_TRUE(db().isLinkedTo(c13, 7, south));
    EXPECT_TRUE(db().isLinkedTo(c14, 7, south));
    // The GHS key belongs to no group, so it is stored but stays without links.
    EXPECT_EQ(db().getValueW(key("GHS1"), "kt"), "5");
    EXPECT_FALSE(db().hasAnyLink(key("GHS1")));
}

// A plan import refused by a full data folder is answered at every press of its button, naming it and what to press
// once the folder can be written; nothing is stored and the sheet stays for the next press.
TEST_F(ImportPlanFormTest, EveryPressOfARefusedImportIsAnswered)
{
    const QString plan = folder() + QStringLiteral("/plan.xlsx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEK_TEST_DATA "/exchange/plan.xlsx"), plan));
    ASSERT_TRUE(form->loadSheet(plan));
    form->ContinueBtnClick();
    const AccessProtectUnit::FolderFullFunction before =
        AccessProtectUnit::setFolderFullFunctionForTest([](const QString&) { return true; });
    // The guard puts the old function back even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { AccessProtectUnit::setFolderFullFunctionForTest(before); });
    const QByteArray stored = readFile(dataPath());
    ScopedFailingRenames failing(true);
    // The messages quote the button without its mnemonic ampersand, so it is removed here before
    // comparing.
    const QString caption = form->ImportBtn->text().remove(QLatin1Char('&'));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // A real mouse click is needed: a button left disabled by the previous round would swallow
        // it, and no box would be counted.
        const QStringList all = boxesOfAPress([&] { QTest::mouseClick(form->ImportBtn, Qt::LeftButton); });
        ASSERT_EQ(all.size(), 1) << all.join(u'|').toStdString();
        const QString told = m_ui->dialogs.lastText();
        EXPECT_TRUE(told.startsWith(QStringLiteral("\"%1\" wurde nicht ausgeführt.").arg(caption)))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Der Datenordner ist voll"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("klicken Sie erneut auf \"%1\".").arg(caption))) << told.toStdString();
        EXPECT_EQ(readFile(dataPath()), stored);
        EXPECT_NE(form->result(), 1);
        EXPECT_TRUE(form->ImportBtn->isEnabled());
    }
}

TEST_F(ImportPlanFormTest, TheSheetIsSavedInTheFormatItsNameAsks)
{
    m_ui->dialogs.queueFileName(sheet("plan.csv", "Position;Tür\r\n1;Büro\r\n"));
    form->OpenBtnClick();
    EXPECT_EQ(form->step(), 1);
    // A CSV file can be opened, but the proposal for saving is xlsx under the same base name.
    EXPECT_EQ(form->SaveDialog1.defaultExt, "xlsx");
    EXPECT_EQ(form->SaveDialog1.fileName, "plan.xlsx");
    EXPECT_TRUE(form->SaveDialog1.filter.contains("*.ods"));
    // The bar ends the pattern, so this rejects the old xls format without tripping over "*.xlsx".
    EXPECT_FALSE(form->SaveDialog1.filter.contains("*.xls|"));
    const QString saved = folder() + QStringLiteral("/saved.xlsx");
    m_ui->dialogs.queueFileName(saved);
    form->SaveSheetAs1Click();
    TReadExcel reader;
    ASSERT_TRUE(reader.open(saved));
    QStringList lines;
    reader.toLines(&lines);
    // Trimming removes tabs at the line ends as well, so empty cells there do not affect the
    // comparison.
    for (QString& l : lines)
        l = l.trimmed();
    EXPECT_EQ(lines, (QStringList{"Position\tTür", "1\tBüro"}));
}

TEST_F(ImportPlanFormTest, WithoutHeaderTheImportWaitsForAManualTitle)
{
    ASSERT_TRUE(form->loadSheet(sheet("plain.csv", "a;b\r\nc;d\r\n")));
    EXPECT_FALSE(form->ImportBtn->isEnabled());
    EXPECT_EQ(form->step(), 1);

    TImportPlanDefForm* def = ImportPlanDefUnit::defForm();
    def->prepare(form->Grid, 1, 1);
    def->TitleRadio->setChecked(true);
    def->Box1->item(PlanKinds::Door)->setSelected(true);
    def->OkBtnClick();
    // The definition dialog was driven directly and not through the window, so the test has the
    // sheet analysed again itself. The door title set on column 1 then makes the import possible.
    form->analyseSheet();
    EXPECT_TRUE(form->ImportBtn->isEnabled());
    EXPECT_EQ(form->analysis().kind(PlanKinds::Door), 1);
    EXPECT_EQ(form->analysis().cellColour(1, 1, ImportPlanDefUnit::savedDefinitions()),
              TPlanAnalysis::CellColour::ManualColumns);

    // A manual definition inside the cross table shows the manual colour.
    ASSERT_TRUE(form->loadSheet(sheet("marks.csv", "Tür;;Gruppenschlüssel;G1;G2\r\n1;a;;X;\r\n2;b;;X;X\r\n"
                                                   "3;c;;;X\r\n")));
    // Column 4, row 3 is the X under G1 in the line of door "b", the header being row 1. It has
    // the matrix colour without definitions, and a manual row definition on the same cell takes
    // precedence.
    ASSERT_TRUE(form->analysis().matrix.contains(4, 3));
    EXPECT_EQ(form->analysis().cellColour(4, 3, nullptr), TPlanAnalysis::CellColour::Matrix);
    ImportPlanDefUnit::defineData(2, 1, 4, 3);
    EXPECT_EQ(form->analysis().cellColour(4, 3, ImportPlanDefUnit::savedDefinitions()),
              TPlanAnalysis::CellColour::ManualRows);
}

// The cell menu ("active cell contains ...", copy cell) takes the right-clicked cell, not one a row above it.
TEST_F(ImportPlanFormTest, ARightClickedCellIsTheOneItsMenuActsOn)
{
    ASSERT_TRUE(form->loadSheet(sheet("cells.csv", "a;b;c\r\nd;e;f\r\ng;h;i\r\nj;k;l\r\n")));
    // Gives the grid enough room for the cells to be reached with the mouse.
    form->resize(1000, 700);
    // The pairs are row, then column. Two different cells are tried so that a selection left from
    // the first cannot satisfy the second.
    for (const auto& [row, col] : {std::pair{3, 2}, std::pair{2, 1}}) {
        ASSERT_TRUE(rightClickGridRow(form->Grid, row, col));
        EXPECT_EQ(form->Grid->row(), row);
        EXPECT_EQ(form->Grid->col(), col);
    }
}

TEST_F(ImportPlanFormTest, OpenedAgainTheWindowKeepsItsOptionsAndStartsEmpty)
{
    int runs = 0;
    QString stepText;
    int rows = 0;
    int naming = -1;
    const auto runOnce = [&](const std::function<void()>& inside) {
        // The timer is set before the window runs and fires inside its event loop, since
        // runLockingPlanImport returns only once the window is closed. Triggering Close1 ends that
        // run, and without an import the result is false.
        QTimer::singleShot(0, [&, inside] {
            ++runs;
            inside();
            form->Close1->trigger();
        });
        return ImportPlanUnit::runLockingPlanImport();
    };
    EXPECT_FALSE(runOnce([&] {
        // A failing ASSERT leaves only this inner function, so the window is still closed and the
        // test cannot hang.
        ASSERT_TRUE(form->loadSheet(sheet("plan.csv", "Position;Tür\r\n1;a\r\n")));
        form->CylNameCombo->setCurrentIndex(2);
        form->AddImportCountToOldCountCheck->setChecked(true);
        form->MultiCylsPerDoor1->setChecked(true);
        ImportPlanDefUnit::defineData(1, PlanKinds::Door, 2, 2);
    }));
    EXPECT_FALSE(runOnce([&] {
        // Read while the window is open for the second time, before closing can change anything;
        // the checks follow after the run.
        stepText = form->InfoLabel->text();
        rows = form->Grid->rowCount();
        naming = form->CylNameCombo->currentIndex();
    }));
    // Shows that both timer bodies really ran; otherwise the values below would be the initial
    // ones.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(stepText, "Bitte laden Sie eine Tabellendatei.");
    // The empty grid has 40 rows, so nothing of the two-line sheet from the first run is left.
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(naming, 2);
    EXPECT_TRUE(form->AddImportCountToOldCountCheck->isChecked());
    EXPECT_TRUE(form->MultiCylsPerDoor1->isChecked());
    EXPECT_FALSE(form->ImportBtn->isEnabled());
    // The definitions and the last sheet went to the client's settings file.
    TIndiDefList back;
    // Read into a fresh list, so the answers come from the file and not from the definitions in
    // memory. Closing without an import was enough to store them.
    ASSERT_TRUE(back.loadFromFile(folder() + QStringLiteral("/PlanImportSettings.pis")));
    EXPECT_EQ(back.getDataColumn(PlanKinds::Door), 2);
    EXPECT_EQ(back.lastSheetFile, folder() + QStringLiteral("/plan.csv"));
}

} // namespace
