/*
 * Checks how a sheet with a locking plan is understood: which cells are marks, where the cross
 * table lies, which row is the header and which column or row holds each kind of data. The
 * analysis classifies cells, finds the mark rectangle and the header row, and then assigns kinds
 * by title words, which saved definitions can override. The title words are loaded program-wide
 * from a language file found through the base and data folders, so they have to be in place before
 * a table is analysed.
 */
#include "exchange/ImportPlanUnit.h"
#include "foundation/PgmSetUnit.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace morvek::test;
using PlanKinds::Kind;

namespace {

// The locking-plan words from the shipped file; a data folder of the test's own.
class ImportPlanAnalysisTest : public ::testing::Test
{
protected:
    // Sets the folders before loading, since the words file is looked up through them, and drops
    // words from an earlier load first. If the load fails, the test body is skipped, but TearDown
    // still runs and restores the folders.
    void SetUp() override
    {
        // Comes first because a failed load reports through a dialog, which has to be the scripted
        // one.
        m_ui = std::make_unique<ScopedUi>();
        m_oldBase = PgmSet().baseFolder;
        m_oldData = PgmSet().dataFolder;
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
        PgmSet().dataFolder = m_dir.path() + QLatin1Char('/');
        ImportPlanUnit::freeLockingPlanLanguage();
        ASSERT_TRUE(ImportPlanUnit::loadLockingPlanLanguage());
    }
    void TearDown() override
    {
        // The words are shared by the whole process, so they are dropped here and later tests do
        // not inherit them.
        ImportPlanUnit::freeLockingPlanLanguage();
        PgmSet().baseFolder = m_oldBase;
        PgmSet().dataFolder = m_oldData;
    }
    static TPlanTable plan(const QList<QStringList>& rows) { return TPlanTable::fromSheetRows(rows); }

    // Group keys above a cylinder list with a cross table of three columns.
    static QList<QStringList> standardRows()
    {
        // Positions in the results count from 1: the titles are in row 3, the data in rows 4 to 6
        // and the cross table in columns 5 to 7. Rows 1 and 2 hold group keys and groups, which
        // are found as rows and not as columns.
        return {{"", "", "", "Gruppenschlüssel", "G1", "G2", "G3"},
                {"", "", "", "Gruppe", "A", "B", ""},
                {"Position", "Tür", "Schließung", "Einzelschlüssel", "", "", ""},
                {"1", "Büro", "12", "E1", "X", "", "X"},
                {"2", "Flur", "13", "E2", "", "X", "X"},
                {"3", "Lager", "14", "E3", "X", "X", ""}};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedUi> m_ui;
    QString m_oldBase, m_oldData;
};

// Class 1 is a mark, 0 an empty cell or a word for no, a letter a cell of that sort, and 255
// anything else. Blanks are dropped in front only, so " X" is a mark and "X " is not. Z takes up
// to six digits: "Z123456" passes, one more digit gives 255.
TEST_F(ImportPlanAnalysisTest, CellsAreClassifiedAfterTheirLeadingBlanks)
{
    struct Case
    {
        const char* text;
        int cls;
    };
    const Case cases[] = {{" X", 1},    {"X ", 255}, {"o", 1},    {"u", 1},         {"ja", 1},         {"Yes", 1},
                          {"TRUE", 1},  {"nein", 0}, {"No", 0},   {"false", 0},     {"WAHR", 255},     {"Z1", 'Z'},
                          {"z12", 'Z'}, {"c", 'Z'},  {"ZA", 255}, {"Z123456", 'Z'}, {"Z1234567", 255}, {"i", 'I'},
                          {"M", 'M'},   {"-", 255},  {"", 0},     {"   ", 0}};
    TPlanTable t;
    // The column comes before the row, here as in the other cell calls, so the cell tested is
    // column 2 of row 0.
    t.resize(3, 1);
    TPlanAnalysis a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        t.setCell(2, 0, QString::fromUtf8(c.text));
        // Classes are worked out on this call, so it has to follow each change of the text.
        a.classifyCells(t);
        EXPECT_EQ(a.cellClass(2, 0), c.cls);
    }
    // Outer blanks go, and the inner run, with its vertical tab, shrinks to one space.
    EXPECT_EQ(ImportPlanUnit::cleanCellText(QStringLiteral(" \t a \x0b  b  \n")), "a b");
}

TEST_F(ImportPlanAnalysisTest, TheMarkRectangleIsTheRightBlockOfLongRunsOutsideColumnA)
{
    TPlanTable t = plan(standardRows());
    TPlanAnalysis a;
    a.classifyCells(t);
    a.findMatrixArea(t);
    // Empty cells continue a run, so column 5 runs from the empty cell in row 3 to row 6, and
    // column 7 starts as early as row 2. The rectangle takes the rows common to its columns, 3 to
    // 6, and so still includes the header row.
    EXPECT_EQ(std::tuple(a.matrix.left, a.matrix.top, a.matrix.right, a.matrix.bottom), std::tuple(5, 3, 7, 6));

    // Marks in column A never count; three rows give no rectangle.
    TPlanTable inA = plan({{"X", "", "X"}, {"X", "X", "X"}, {"X", "X", ""}, {"X", "", "X"}});
    a.classifyCells(inA);
    a.findMatrixArea(inA);
    // Column 1 consists of marks and empty cells just like the other two, yet the rectangle starts
    // at 2.
    EXPECT_EQ(a.matrix.left, 2);
    TPlanTable small = plan({{"X", "X", "X"}, {"X", "X", "X"}});
    a.classifyCells(small);
    a.findMatrixArea(small);
    // The same object held a rectangle before, so -1 also shows that an old result is cleared.
    EXPECT_EQ(a.matrix.left, -1);

    // Two blocks apart by a column whose run is short: the right block.
    TPlanTable blocks = plan({{"a", "X", "X", "t", "X", "X"},
                              {"b", "X", "", "t", "", "X"},
                              {"c", "", "X", "t", "X", ""},
                              {"d", "X", "X", "X", "X", "X"},
                              {"e", "X", "", "", "", "X"}});
    a.classifyCells(blocks);
    a.findMatrixArea(blocks);
    // Column 4 has only its last two cells as mark or empty, which is too short a run and
    // separates columns 2 and 3 from 5 and 6.
    EXPECT_EQ(std::tuple(a.matrix.left, a.matrix.right), std::tuple(5, 6));
}

TEST_F(ImportPlanAnalysisTest, TheHeaderRowIsThePosRowOrTheOneBelowWithBothSecondWords)
{
    TIndiDefList marks;
    struct Case
    {
        QList<QStringList> rows;
        int header;
    };
    // In the first case row 3 holds both "SLA" and "ZYA" and takes over from row 2. In the second
    // "SLA" stands alone, so row 2 stays the header, and the later "Pos" in row 4 does not replace
    // it. Without a known word the result is -1.
    const Case cases[] = {
        {{{"x"}, {"Pos", "Tür"}, {"SLA", "ZYA"}, {"1", "a"}}, 3},
        {{{"x"}, {"Pos", "Tür"}, {"SLA", "x"}, {"Pos", "b"}}, 2},
        {{{"Türnummer", "Raum"}, {"1", "a"}}, 1},
        {{{"Position", "Zylinder"}, {"1", "a"}}, 1},
        {{{"nichts"}, {"1"}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(ImportPlanUnit::findHeaderRow(plan(c.rows), -1), c.header);
    }
    // "Türnummer" finds the header row, but is no title of the door column.
    TPlanTable t = plan({{"Türnummer", "Raum"}, {"A", "1"}});
    TPlanAnalysis a;
    EXPECT_TRUE(a.analyse(t, nullptr));
    EXPECT_EQ(a.firstDataRow, 2);
    EXPECT_EQ(a.kind(PlanKinds::Door), -1);
    EXPECT_EQ(a.kind(PlanKinds::Room), 2);
}

TEST_F(ImportPlanAnalysisTest, KindsComeFromTitlesTheRowAboveAndSavedDefinitions)
{
    TPlanTable t = plan(standardRows());
    TPlanAnalysis a;
    ASSERT_TRUE(a.analyse(t, nullptr));
    EXPECT_EQ(a.firstDataRow, 4);
    EXPECT_EQ(a.firstMatrixCol, 5);
    EXPECT_EQ(a.kind(PlanKinds::Position), 1);
    EXPECT_EQ(a.kind(PlanKinds::Door), 2);
    // No title names a room, so the door column serves for it too, and the hint for that column
    // lists both kinds.
    EXPECT_EQ(a.kind(PlanKinds::Room), 2);
    EXPECT_EQ(a.kind(PlanKinds::LockingNumber), 3);
    EXPECT_EQ(a.kind(PlanKinds::SingleKey), 4);
    // For these two kinds the number is a row, not a column.
    EXPECT_EQ(a.kind(PlanKinds::GroupKey), 1);
    EXPECT_EQ(a.kind(PlanKinds::Group), 2);
    // The full analysis starts the rectangle at the first data row, 4, where the bare search gives
    // 3.
    EXPECT_EQ(std::tuple(a.matrix.left, a.matrix.top, a.matrix.right, a.matrix.bottom), std::tuple(5, 4, 7, 6));
    EXPECT_EQ(a.cellHintText(2, 5, nullptr), "= Tür\n= Raum");
    EXPECT_EQ(a.cellColour(2, 3, nullptr), TPlanAnalysis::CellColour::AutoTitle);

    // A title one row above the header row counts, two rows above not.
    TPlanTable above = plan({{"", "Zylinder-Typ"}, {"Tür", ""}, {"a", "b"}});
    // The 2 is the header row; the title is found in row 1 above it, and the result is its column.
    EXPECT_EQ(ImportPlanUnit::findColumnOfKind(above, PlanKinds::CylinderType, 2, nullptr, a.autoMarks), 2);
    TPlanTable twoAbove = plan({{"", "Zylinder-Typ"}, {"", ""}, {"Tür", ""}, {"a", "b"}});
    EXPECT_EQ(ImportPlanUnit::findColumnOfKind(twoAbove, PlanKinds::CylinderType, 3, nullptr, a.autoMarks), -1);

    // A saved data column wins over the title found; a saved title text replaces the default words.
    TIndiDefList saved;
    // The first pair of numbers places a data cell at column 3, row 4; the second pair, used in
    // the next entry, places a title at column 3, row 3. A pair of -1 is not set.
    saved.append({1, PlanKinds::Door, {}, 3, 4, -1, -1});
    saved.append({1, PlanKinds::SingleKey, QStringLiteral("Schließung"), -1, -1, 3, 3});
    ASSERT_TRUE(a.analyse(t, &saved));
    EXPECT_EQ(a.kind(PlanKinds::Door), 3);
    // "Einzelschlüssel" still stands in column 4, but the saved text is searched in its place and
    // leads to column 3.
    EXPECT_EQ(a.kind(PlanKinds::SingleKey), 3);
    EXPECT_EQ(a.cellColour(3, 4, &saved), TPlanAnalysis::CellColour::ManualColumns);
}

TEST_F(ImportPlanAnalysisTest, SubstitutesAndTheGroupRowOfNumbers)
{
    // A key count alone leaves the single key out.
    TPlanTable counts = plan({{"Raumbezeichnung", "Schlüssel-Anzahl"}, {"1", "2"}});
    TPlanAnalysis a;
    ASSERT_TRUE(a.analyse(counts, nullptr));
    EXPECT_EQ(a.kind(PlanKinds::KeyCount), 2);
    EXPECT_EQ(a.kind(PlanKinds::SingleKey), -1);
    TPlanTable withDoor = plan({{"Tür", "Schlüssel-Anzahl"}, {"1", "2"}});
    ASSERT_TRUE(a.analyse(withDoor, nullptr));
    // With a door title present, the door column stands in for the missing single key; the room
    // title above does not do so.
    EXPECT_EQ(a.kind(PlanKinds::SingleKey), 1);

    // A1, A2 ... below the group-key row is the group row; a cell exactly "A1" left of the matrix moves it.
    QList<QStringList> rows = {{"", "", "Gruppenschlüssel", "G1", "G2"},
                               {"", "", "", "A1", "A2"},
                               {"Position", "Tür", "", "", ""},
                               {"1", "a", "", "X", ""},
                               {"2", "b", "", "X", "X"}};
    TPlanTable t = plan(rows);
    ASSERT_TRUE(a.analyse(t, nullptr));
    // Row 2 has no title "Gruppe"; its numbered cells alone make it the group row.
    EXPECT_EQ(a.kind(PlanKinds::Group), 2);
    EXPECT_EQ(a.firstMatrixCol, 4);
    // The leading blank counts here, unlike in the classification of marks, so the text is not
    // exactly "A1" and the first matrix column stays 4.
    t.setCell(3, 2, QStringLiteral(" A1"));
    ASSERT_TRUE(a.analyse(t, nullptr));
    EXPECT_EQ(a.firstMatrixCol, 4);
    t.setCell(3, 2, QStringLiteral("A1"));
    ASSERT_TRUE(a.analyse(t, nullptr));
    EXPECT_EQ(a.firstMatrixCol, 3);
}

TEST_F(ImportPlanAnalysisTest, NoHeaderLeavesTheImportOffAndEmptyRowsAtTheEndAreCut)
{
    TPlanTable t = plan({{"a", "b"}, {"c", "d"}});
    TPlanAnalysis a;
    EXPECT_FALSE(a.analyse(t, nullptr));
    EXPECT_EQ(a.kind(PlanKinds::Door), -1);
    // A manual title brings it.
    TIndiDefList saved;
    // The saved title "a" at column 1, row 1 gives the analysis the header it could not find by
    // the default words.
    saved.append({1, PlanKinds::Door, QStringLiteral("a"), -1, -1, 1, 1});
    EXPECT_TRUE(a.analyse(t, &saved));
    EXPECT_EQ(a.kind(PlanKinds::Door), 1);

    // Rows holding nothing but a position are empty.
    TPlanTable tail = plan({{"Position", "Tür"}, {"1", "a"}, {"2", "b"}, {"3", ""}});
    ASSERT_TRUE(a.analyse(tail, nullptr));
    // The analysis shortens the table it is given. The count includes row 0, so 4 means the title
    // row and two data rows; the row with position 3 and no door is gone.
    EXPECT_EQ(tail.rowCount(), 4);
    TPlanTable allEmpty = plan({{"Position", "Tür"}, {"1", "a"}, {"2", ""}, {"", ""}});
    ASSERT_TRUE(a.analyse(allEmpty, nullptr));
    // Here 5 is row 0 and the four rows given, so this table keeps its length.
    EXPECT_EQ(allEmpty.rowCount(), 5);
}

TEST_F(ImportPlanAnalysisTest, MissingWordsFileNamesThePathBelowTheDataFolder)
{
    // The words loaded in SetUp have to go first, and then neither folder offers a file: the base
    // folder does not exist and the data folder is still empty.
    ImportPlanUnit::freeLockingPlanLanguage();
    PgmSet().baseFolder = m_dir.path() + QStringLiteral("/none/");
    EXPECT_FALSE(ImportPlanUnit::loadLockingPlanLanguage());
    EXPECT_TRUE(m_ui->dialogs.lastText().endsWith(PgmSet().dataFolder + "System/Languages/LockingPlan.lng"));
    // The file below the data folder is taken first.
    writeFile(PgmSet().dataFolder + "System/Languages/LockingPlan.lng",
              "// ID=3; door\r\nDE=Pforte\r\nEN=Gate\r\n\r\n");
    // The base folder still leads nowhere, so the words can only come from the file just written.
    // The ID in its heading line is the number asked for below, and the DE line gives the answer.
    EXPECT_TRUE(ImportPlanUnit::loadLockingPlanLanguage());
    EXPECT_EQ(ImportPlanUnit::getLockingPlanWords(3), "Pforte");
}

} // namespace
