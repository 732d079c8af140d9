/*
 * Checks a list of cell definitions that is saved to a tab-separated settings file, queried while
 * a plan is read, and edited through a dialog. The file tests work on raw bytes as well as on a
 * reloaded list, so a mistake shared by writer and reader still shows. The dialog test drives one
 * form instance and follows the saved list that its OK button changes. That form and list outlive
 * a single test, so the fixture frees them around each one.
 */
#include "exchange/ImportPlanDefUnit.h"
#include "shell/StringGrid.h"
#include "tests/exchange/FileLimit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace morvek::test;

namespace {

class ImportPlanDefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The UI support has to exist before a test creates the form; TearDown frees the form
        // while m_ui is still alive, as the fixture's members are destroyed only afterwards.
        m_ui = std::make_unique<ScopedUi>();
        ImportPlanDefUnit::freeSavedDefinitions();
    }
    void TearDown() override
    {
        ImportPlanDefUnit::freeDefForm();
        ImportPlanDefUnit::freeSavedDefinitions();
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedUi> m_ui;
};

TEST_F(ImportPlanDefTest, SettingsFileIsWrittenByteForByteAndReadsBackEveryTitle)
{
    TIndiDefList list;
    list.lastDefinitionsFile = QStringLiteral("/pläne/Hersteller.pis");
    list.lastSheetFile = QStringLiteral("/pläne/Plan.xlsx");
    // Each title strains the escaping in its own way: tab and line break are the file's own
    // separators, umlauts are not 7-bit, "&#65;" already looks like a reference, and the last
    // holds a bare ampersand.
    const QStringList titles = {QStringLiteral("Tür\tNr."), QStringLiteral("Zeile\r\nzwei"), QStringLiteral("Größe"),
                                QStringLiteral("&#65;"), QStringLiteral("a & b")};
    for (int i = 0; i < titles.size(); ++i)
        list.append({1, i, titles[i], i, 10 + i, -1, -1});
    // A row definition with no title text and no data cell, only a title cell at column 4, row 2.
    // Its empty text must still occupy a field, which shows as two tabs in a row in the bytes
    // below.
    list.append({2, 3, {}, -1, -1, 4, 2});
    ASSERT_TRUE(list.saveToFile(path("PlanImportSettings.pis")));

    const QByteArray bytes = readFile(path("PlanImportSettings.pis"));
    // The two paths are written as plain UTF-8 (ä as C3 A4), unlike the titles, which use decimal
    // references.
    EXPECT_TRUE(
        bytes.startsWith("\x01\r\nA\tLPIS\r\nP\t/pl\xC3\xA4ne/Hersteller.pis\r\nE\t/pl\xC3\xA4ne/Plan.xlsx\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nC\t1\t0\tT&#252;r&#9;Nr.\t0\t10\t-1\t-1\r\n"));
    EXPECT_TRUE(bytes.contains("\tGr&#246;&#223;e\t"));
    // The ampersand itself is escaped, so the title "&#65;" is stored as "&#38;#65;" and reads
    // back as typed; left unescaped it would come back as "A".
    EXPECT_TRUE(bytes.contains("\t&#38;#65;\t"));
    EXPECT_TRUE(bytes.endsWith("\r\nC\t2\t3\t\t-1\t-1\t4\t2\r\n"));
    // The scan starts at the first C line because the path lines above it hold bytes over 127. The
    // cast matters where char is signed: such a byte would be negative and pass the comparison.
    for (char c : bytes.mid(bytes.indexOf("\r\nC\t")))
        EXPECT_LT(static_cast<uchar>(c), 128) << "titles are 7-bit";

    TIndiDefList back;
    ASSERT_TRUE(back.loadFromFile(path("PlanImportSettings.pis")));
    EXPECT_EQ(back.lastDefinitionsFile, list.lastDefinitionsFile);
    EXPECT_EQ(back.lastSheetFile, list.lastSheetFile);
    ASSERT_EQ(back.count(), list.count());
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(back.at(i).titleText, list.at(i).titleText);
        EXPECT_EQ(std::tuple(back.at(i).area, back.at(i).index, back.at(i).dataCol, back.at(i).dataRow,
                             back.at(i).titleCol, back.at(i).titleRow),
                  std::tuple(list.at(i).area, list.at(i).index, list.at(i).dataCol, list.at(i).dataRow,
                             list.at(i).titleCol, list.at(i).titleRow));
    }
}

TEST_F(ImportPlanDefTest, OnlyTheFormatLineMattersAndOlderReferencesStillDecode)
{
    TIndiDefList list;
    // No first line; an older file with an unescaped reference and a field that is no number.
    ASSERT_TRUE(list.loadFromBytes("A\tLPIS\tx\r\nC\t1\t2\t&#65;&\tz\t4\t-1\t-1\r\nXY\tjunk\r\n"));
    // Only the C line counts; the unknown XY line is skipped without failing the load. In the
    // title, "&#65;" decodes to "A" while the lone "&" after it stays, and the column "z" reads as
    // 0.
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).titleText, "A&");
    EXPECT_EQ(list.at(0).dataCol, 0);
    EXPECT_EQ(list.at(0).dataRow, 4);

    // Without the format line every definition goes.
    EXPECT_FALSE(list.loadFromBytes("\x01\r\nC\t1\t2\tx\t3\t4\t-1\t-1\r\n"));
    EXPECT_EQ(list.count(), 0);
    // A file that cannot be read leaves the list as it was.
    list.append({1, 2, {}, 3, 4, -1, -1});
    EXPECT_FALSE(list.loadFromFile(path("missing.pis")));
    EXPECT_EQ(list.count(), 1);
}

TEST_F(ImportPlanDefTest, AFailedWriteKeepsTheOldFile)
{
    TIndiDefList old;
    old.append({1, 2, QStringLiteral("alt"), 3, 4, -1, -1});
    ASSERT_TRUE(old.saveToFile(path("PlanImportSettings.pis")));
    const QByteArray before = readFile(path("PlanImportSettings.pis"));

    // 200 entries take far more than the 64 bytes allowed below, so the write is sure to break
    // off.
    TIndiDefList big;
    for (int i = 0; i < 200; ++i)
        big.append({1, 2, QStringLiteral("neu"), i, i, -1, -1});
    // Files may not grow beyond a few bytes for the write: it fails part-way.
    const bool written = withFileSizeLimit(64, [&] { return big.saveToFile(path("PlanImportSettings.pis")); });

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path("PlanImportSettings.pis")), before);
    // The failed write must also leave no partial file listed beside the old one.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"PlanImportSettings.pis"});
}

// The settings live in the shared data folder: a link another user planted there, pointing at a file of the
// running user, is refused and the file stays as it was.
TEST_F(ImportPlanDefTest, ALinkUnderTheSettingsNameIsNotWrittenThrough)
{
    QTemporaryDir outside;
    const QString own = outside.filePath(QStringLiteral("own.txt"));
    writeFile(own, "my own file");
    ASSERT_TRUE(QFile::link(own, path("PlanImportSettings.pis")));
    TIndiDefList list;
    list.append({1, 2, QStringLiteral("x"), 3, 4, -1, -1});
    EXPECT_FALSE(list.saveToFile(path("PlanImportSettings.pis")));
    EXPECT_EQ(readFile(own), "my own file");
    // The link must survive as a link too: replacing it with a regular file would count as a write
    // under that name.
    EXPECT_TRUE(QFileInfo(path("PlanImportSettings.pis")).isSymLink());
}

TEST_F(ImportPlanDefTest, QueriesAnswerTheFirstFittingDefinition)
{
    TIndiDefList list;
    EXPECT_EQ(list.getDataColumn(PlanKinds::Door), -1);
    // The first door entry has data column 0, data row -1 and no title, so the door queries pass
    // it over and answer from "Tür A" (4 and 7), not from the later "Tür B". The area 0 entry must
    // not influence any answer.
    list.append({1, PlanKinds::Door, {}, 0, -1, 2, 5});
    list.append({1, PlanKinds::Door, QStringLiteral("Tür A"), 4, 7, 3, 6});
    list.append({1, PlanKinds::Door, QStringLiteral("Tür B"), 5, 3, -1, -1});
    list.append({2, 1, {}, 8, 2, 6, 2});
    list.append({0, 99, QStringLiteral("nichts"), 9, 9, 9, 9});
    EXPECT_EQ(list.getDataColumn(PlanKinds::Door), 4);
    EXPECT_EQ(list.getDataRow(PlanKinds::Door), 7);
    EXPECT_EQ(list.getTitleText(PlanKinds::Door), "Tür A");
    EXPECT_EQ(list.getDataRow(PlanKinds::KeyType), 2);
    // Column definitions alone decide these two rows. The header row is 6 from "Tür A", not 5 from
    // the entry before it; the first data row is 3 from "Tür B", the lower of 7 and 3, while the
    // row definition's 2 does not count.
    EXPECT_EQ(list.getHeaderRow(), 6);
    EXPECT_EQ(list.getFirstDataRow(), 3);
    EXPECT_EQ(list.getGroupKeyHeaderColumn(), 6);
    EXPECT_EQ(list.getFirstMatrixColumn(), 8);
    // Column 6, row 2 is the title cell of the area 2 entry; a cell that no definition names gives
    // 0.
    EXPECT_EQ(list.getAreaAtCell(6, 2), 2);
    EXPECT_EQ(list.getAreaAtCell(1, 1), 0);
    EXPECT_EQ(list.getCellDefinitionText(8, 2), "manuelle Definition: Daten\n");
}

TEST_F(ImportPlanDefTest, DialogDefinesTitlesAndDataAndRemovesWhatTheCellHeld)
{
    TStringGrid grid;
    grid.setColCount(4);
    grid.setRowCount(5);
    grid.setCell(2, 3, QStringLiteral(" Türbezeichnung "));
    TImportPlanDefForm* form = ImportPlanDefUnit::defForm();
    // Plays one pass through the dialog. RadioClick is called by hand because setChecked does not
    // emit clicked; a null box means that no kind gets selected.
    const auto choose = [&](int col, int row, QRadioButton* radio, QListWidget* box, int entry) {
        form->prepare(&grid, col, row);
        radio->setChecked(true);
        form->RadioClick();
        if (box)
            box->item(entry)->setSelected(true);
        form->OkBtnClick();
    };
    choose(2, 3, form->TitleRadio, form->Box1, PlanKinds::Door);
    TIndiDefList* saved = ImportPlanDefUnit::savedDefinitions();
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->count(), 1);
    // The title is taken from the grid cell with its surrounding blanks removed.
    EXPECT_EQ(saved->at(0).titleText, "Türbezeichnung");
    EXPECT_TRUE(saved->modified);

    // The same cell as first data cell of another kind: what the cell held goes first.
    choose(2, 3, form->DataRadio, form->Box1, PlanKinds::KeyCount);
    ASSERT_EQ(saved->count(), 1);
    EXPECT_EQ(std::tuple(int(saved->at(0).index), saved->at(0).dataCol, saved->at(0).dataRow),
              std::tuple(int(PlanKinds::KeyCount), 2, 3));

    // A title on an empty cell changes nothing, yet the dialog ends with OK.
    choose(1, 1, form->TitleRadio, form->Box2, 1);
    EXPECT_EQ(saved->count(), 1);
    EXPECT_EQ(form->result(), QDialog::Accepted);

    // No kind chosen: the error, the dialog stays.
    form->setResult(0);
    choose(2, 3, form->TitleRadio, nullptr, 0);
    EXPECT_EQ(m_ui->dialogs.lastText(), "Bitte wählen Sie für welche Daten die Definition gilt");
    EXPECT_EQ(form->result(), 0);

    // "Nothing" removes what the cell held and adds no new definition, which empties the list.
    choose(2, 3, form->NothingRadio, nullptr, 0);
    EXPECT_EQ(saved->count(), 0);
    // The tests use a kind's number as its row in the box, so each box needs one entry per kind.
    EXPECT_EQ(form->Box1->count(), PlanKinds::ColumnKinds);
    EXPECT_EQ(form->Box2->count(), PlanKinds::RowKinds);
}

} // namespace
