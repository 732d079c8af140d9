#include "exchange/ExcelUnit.h"
#include "foundation/TableUnit.h"
#include "platform/DesktopServices.h"
#include "platform/WaitPanel.h"
#include "shell/ContentFormUnit.h"
#include "shell/GridPrinting.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/support/GridMouse.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/TableGridUnit.h"
#include "views/KeysHoldersUnit.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

namespace morvek::test {
namespace {

using namespace KeysAndHoldersTableUnit;

constexpr int PersonClass = 5, KeyClass = 4;

// Key "K 17" of the fixture held by three persons, one of them twice as a namesake, lost once and defect once.
class KeysHoldersTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the records below would be made on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        anna = person("Anna Alt", "Technik");
        bert = person("Bert Bau", "Verwaltung");
        namesake = person("Anna Alt", "Verwaltung");
        other = db().newNamedRecord(KeyClass, "Z 9", {});
        // The letter gives the kind of row: E becomes "Ausgabe", F "Verlust" and G "Defekt"; the
        // id after it is the holder, 0 for none. The last of the six parts is the copy id. The
        // number after "=" does not multiply rows: Bert's 2 still gives one row, so this key makes
        // five.
        entries(key, {QStringLiteral("E%1=1|2024-03-01||Nachtdienst||007").arg(anna),
                      QStringLiteral("E%1=2|1.3.24|||A-1|7").arg(bert),
                      QStringLiteral("E%1=1|2024-03-02|||A-2|-7").arg(namesake),
                      QStringLiteral("F%1=1|2024-01-05|||A-3|-").arg(bert), QStringLiteral("G0=1|2024-01-06|||A-4|")});
        entries(other, {QStringLiteral("E%1=1|2024-02-01|||B-1|").arg(anna)});
    }
    int64_t person(const char* name, const char* department)
    {
        // Each call makes a record of its own, so two persons of the same name differ by id, which
        // the namesake checks rely on.
        const int64_t id = db().newNamedRecord(PersonClass, name, {});
        db().setValue(id, "Abt", department);
        return id;
    }
    void entries(int64_t item, const QStringList& lines)
    {
        db().setValue(item, "own", lines.join(QLatin1Char(';')).toUtf8());
    }
    // Texts of one column below the header, so list entry 0 is table row 1. A missing cell gives
    // an empty text, which keeps the positions aligned; with shownOnly a hidden cell does so too.
    static QStringList column(const TTable& table, int col, bool shownOnly = false)
    {
        QStringList texts;
        for (int r = 1; r < table.count(); ++r) {
            const TTableCell* cell = table.getCell(col, r);
            texts << (!cell || (shownOnly && cell->hidden) ? QString() : cell->getText());
        }
        return texts;
    }

    // The window's rows with lost and defect keys in the key or the person order, laid out as a table with the
    // repeats marked, as the window shows them.
    static void listed(TTable& table, bool byHolders)
    {
        TKeysAndHoldersRows rows;
        // ASSERT leaves only this helper, not the test that called it; the table then stays empty
        // and the caller's own checks fail.
        ASSERT_TRUE(rows.collect(AllSystems, true, false, QString()));
        if (byHolders)
            rows.sortByHolders();
        rows.fillTable(&table, true);
    }

    // The window as the menu opens it over a form of 1280 by 800; the frame in it, null without.
    static TKeysAndHoldersFrame* openWindow(TContentForm& form, std::unique_ptr<TWindowFrame>& window)
    {
        form.resize(1280, 800);
        // The caller declares the form before the window, so the window is deleted first, while
        // the form still exists.
        window.reset(KeysAndHoldersFrameUnit::showKeysAndHolders(&form));
        return window ? window->findChild<TKeysAndHoldersFrame*>() : nullptr;
    }

    int64_t anna = 0, bert = 0, namesake = 0, other = 0;
};

// A text counts as an integer when writing the number out again would give the same text. "007"
// and "-0" would come back as "7" and "0", so they stay texts and the copy id is not altered.
TEST(KeysHoldersText, IntegerTexts)
{
    struct Case
    {
        const char* text;
        bool integer;
    };
    // The last three cases mark the range: 2147483647 is the largest signed 32-bit value and one
    // more is refused, while 1234567890 shows that ten digits alone are no reason to refuse.
    for (const Case& c : {Case{"0", true}, Case{"7", true}, Case{"-7", true}, Case{"007", false}, Case{"-", false},
                          Case{"", false}, Case{"-0", false}, Case{"7a", false}, Case{"2147483647", true},
                          Case{"2147483648", false}, Case{"1234567890", true}}) {
        EXPECT_EQ(isIntegerText(QString::fromLatin1(c.text)), c.integer) << c.text;
    }
}

TEST_F(KeysHoldersTest, RowsFiltersAndOrders)
{
    TTable table;
    listed(table, false);
    // Six entries and the header row make seven. This is fatal because the checks below index rows
    // up to 6.
    ASSERT_EQ(table.count(), 7);
    EXPECT_EQ(table.at(0)->kind, rkHeader);
    // The row of a holder's entry of a kind ("Ausgabe", "Verlust", "Defekt") on the key "K 17".
    const auto rowOf = [&](int64_t holder, const char* action) -> int {
        // Key and holder are compared by id, so Anna's row on "Z 9" is not mistaken for hers on "K
        // 17", nor the namesake's row for Anna's.
        for (int r = 1; r < table.count(); ++r)
            if (table.at(r)->sortId1 == key && table.at(r)->sortId2 == holder &&
                table.getCell(7, r)->text == QLatin1String(action))
                return r;
        // Row 0 is the header, so after a miss the lookups that follow still hit an existing row,
        // and the test is already marked as failed.
        ADD_FAILURE() << "no row of " << holder << " " << action;
        return 0;
    };
    // Takes a copy and sorts it, so the checks on contents do not depend on the order of rows
    // within a key.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    // "Anna Alt" comes three times: Anna on both keys and the namesake on one. The empty text is
    // the holder of the defect entry.
    EXPECT_EQ(sorted(column(table, 9)), QStringList({"", "Anna Alt", "Anna Alt", "Anna Alt", "Bert Bau", "Bert Bau"}));
    EXPECT_EQ(sorted(column(table, 7)), QStringList({"Ausgabe", "Ausgabe", "Ausgabe", "Ausgabe", "Defekt", "Verlust"}));
    // Copy ids: "007" and "-" stay texts, "7" and "-7" are numbers.
    const int annaRow = rowOf(anna, "Ausgabe"), bertRow = rowOf(bert, "Ausgabe");
    EXPECT_EQ(table.getCell(1, annaRow)->kind, ckText);
    EXPECT_EQ(table.getCell(1, annaRow)->text, QStringLiteral("007"));
    EXPECT_EQ(table.getCell(1, bertRow)->kind, ckInteger);
    EXPECT_EQ(table.getCell(1, bertRow)->value, 7);
    EXPECT_EQ(table.getCell(1, rowOf(namesake, "Ausgabe"))->value, -7);
    EXPECT_EQ(table.getCell(1, rowOf(bert, "Verlust"))->kind, ckText);
    // A date that is not exactly ten characters leaves the issue date empty.
    EXPECT_EQ(table.getCell(6, annaRow)->kind, ckDate);
    // Bert's date "1.3.24" has six characters, so the cell is empty, while Anna's "2024-03-01" has
    // exactly ten.
    EXPECT_TRUE(table.getCell(6, bertRow)->getText().isEmpty());

    // Key order: only the first row of a key shows its name and system.
    EXPECT_EQ(column(table, 0, true), QStringList({"K 17", "", "", "", "", "Z 9"}));
    EXPECT_TRUE(table.getCell(0, 1)->bold);
    // Rows 1 to 5 belong to "K 17" and row 6 to "Z 9", so row 2 repeats its system and row 6
    // starts a new group.
    EXPECT_TRUE(table.getCell(2, 2)->hidden);
    EXPECT_FALSE(table.getCell(2, 6)->hidden);

    TTable withoutLost;
    buildKeysAndHoldersTable(&withoutLost, AllSystems, false, false, QString());
    // Without lost and defect keys the F and G entries drop out, leaving four of the six rows.
    EXPECT_EQ(sorted(column(withoutLost, 7)), QStringList({"Ausgabe", "Ausgabe", "Ausgabe", "Ausgabe"}));
    // The department filter keeps the defect holding.
    TTable technik;
    buildKeysAndHoldersTable(&technik, AllSystems, true, true, QStringLiteral("Technik"));
    // Anna's two holdings pass the filter. Bert's loss goes because he is in "Verwaltung"; the
    // defect entry has no holder whose department could fail to match.
    EXPECT_EQ(sorted(column(technik, 7)), QStringList({"Ausgabe", "Ausgabe", "Defekt"}));

    // Person order: holder first; namesakes stay apart, ordered by their ids.
    TTable byHolders;
    listed(byHolders, true);
    EXPECT_EQ(byHolders.getCell(0, 0)->text, UnitMorvek100::getHolderCaption().text);
    EXPECT_EQ(byHolders.getCell(4, 0)->text, UnitMorvek100::getKeyCaption().text);
    // Hidden cells are read with their text here, so repeated names appear in full; the marking is
    // checked separately below.
    const QStringList holders = column(byHolders, 0);
    EXPECT_EQ(holders, QStringList({"Anna Alt", "Anna Alt", "Anna Alt", "Bert Bau", "Bert Bau", ""}));
    QList<int64_t> ids;
    for (int r = 1; r < 4; ++r)
        ids << byHolders.at(r)->sortId2;
    // Anna's two rows, one for each key, come before the namesake's, though all three show the
    // same name.
    EXPECT_EQ(ids, QList<int64_t>({anna, anna, namesake}));
    EXPECT_FALSE(byHolders.getCell(0, 3)->hidden) << "the namesake starts a group of its own";
    EXPECT_TRUE(byHolders.getCell(0, 2)->hidden);
}

// The person order is the order a grid's column sorts the same names in: collated in the user's language without
// regard to case, numbers by their value, and the empty holder of a defect key after every letter.
TEST_F(KeysHoldersTest, HoldersSortAsAGridSortsTheirNames)
{
    // In the third case "Ärger" precedes "Arm" because Ä ranks with A and g comes before m, and
    // "raum 9" precedes "Raum 10" because 9 is less than 10. Comparing plain character codes would
    // get both wrong.
    const struct
    {
        std::vector<const char*> given, sorted;
    } cases[] = {
        {{"Zürn-Winter, Zoe", "van Dijk-Audit, Anna", "Adler, Bernd"},
         {"Adler, Bernd", "van Dijk-Audit, Anna", "Zürn-Winter, Zoe"}},
        {{"zebra", "", "Apfel", "Yvonne"}, {"Apfel", "Yvonne", "zebra", ""}},
        {{"Raum 10", "raum 9", "Arm, Udo", "Ärger, Eva"}, {"Ärger, Eva", "Arm, Udo", "raum 9", "Raum 10"}},
        {{"ÿ-Ypsilon", "", "Zander", "Yak"}, {"ÿ-Ypsilon", "Yak", "Zander", ""}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString caseName = QStringLiteral("Fall %1").arg(++n);
        SCOPED_TRACE(caseName.toStdString());
        const int64_t item = db().newNamedRecord(KeyClass, caseName.toUtf8(), {});
        QStringList lines;
        // An empty name stands for a defect entry without a holder, so no person is created for
        // it.
        for (const char* name : c.given)
            lines << (*name ? QStringLiteral("E%1=1|2024-03-01|||-|").arg(person(name, "Technik"))
                            : QStringLiteral("G0=1|2024-01-06|||-|"));
        entries(item, lines);

        TTable table;
        listed(table, true);
        QStringList byHolders;
        // The table also holds the fixture's rows and those of earlier cases, since all cases
        // share one database; the key's id picks out this case's rows.
        for (int r = 1; r < table.count(); ++r)
            if (table.at(r)->sortId1 == item)
                byHolders << table.getCell(0, r)->getText();
        QStringList expected;
        for (const char* name : c.sorted)
            expected << QString::fromUtf8(name);
        EXPECT_EQ(byHolders, expected);

        TStringGrid grid;
        grid.setColCount(1);
        // Row 0 is the grid's header, so the names start at row 1 and the grid needs one row more
        // than there are names.
        grid.setRowCount(static_cast<int>(c.given.size()) + 1);
        for (size_t r = 0; r < c.given.size(); ++r)
            grid.setCell(0, static_cast<int>(r) + 1, QString::fromUtf8(c.given[r]));
        WordWrapUnit::sortGridByColumn(&grid, 0, false);
        QStringList byGrid;
        for (int r = 1; r < grid.rowCount(); ++r)
            byGrid << grid.cell(0, r);
        EXPECT_EQ(byGrid, expected);
    }
}

// Cancel pressed when the listing asks the second time.
class CancelOnSecondAsk : public platform::WaitPanel
{
public:
    // Answers no the first time and yes from then on, so the build gets started before it is told
    // to stop.
    bool cancelled() const override { return ++m_asked >= 2; }

private:
    // Mutable because cancelled() is const and still has to count its calls.
    mutable int m_asked = 0;
};

TEST_F(KeysHoldersTest, StepsGiveTheSameTableAndCancelStopsIt)
{
    TTable plain, stepped;
    buildKeysAndHoldersTable(&plain, AllSystems, true, false, QString());
    platform::ProgressSteps quiet(0);
    EXPECT_TRUE(buildKeysAndHoldersTable(&stepped, AllSystems, true, false, QString(), &quiet));
    ASSERT_EQ(stepped.count(), plain.count());
    // Compares the texts of all columns, so passing progress steps must not alter, drop or reorder
    // a row.
    for (int c = 0; c < ColumnCount; ++c)
        EXPECT_EQ(column(stepped, c), column(plain, c)) << c;

    CancelOnSecondAsk panel;
    platform::setWaitPanel(&panel);
    TTable cancelled;
    platform::ProgressSteps steps(0);
    const bool built = buildKeysAndHoldersTable(&cancelled, AllSystems, true, false, QString(), &steps);
    // The panel is a local object, so the global pointer to it is cleared as soon as the build
    // returns.
    platform::setWaitPanel(nullptr);
    EXPECT_FALSE(built);
    EXPECT_TRUE(steps.cancelled());
    // The cancelled build leaves a shorter table behind, so a caller has to go by the false result
    // and not by the table having rows.
    EXPECT_LT(cancelled.count(), plain.count());
}

TEST_F(KeysHoldersTest, ExportReadByTheSpreadsheetProgramKeepsTexts)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    TTable table;
    buildKeysAndHoldersTable(&table, AllSystems, true, false, QString());
    const QString xlsx = folder() + QStringLiteral("/Besitzer.xlsx");
    ASSERT_TRUE(ExcelUnit::saveTableToSpreadsheet(&table, 0, 0, xlsx, ExcelUnit::FormatByName));
    QProcess convert;
    // A profile inside the test's folder keeps the run apart from the user's settings and from an
    // office instance already running, which could otherwise take over the request.
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + folder() + QStringLiteral("/lo"),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                            QStringLiteral("--outdir"), folder(), xlsx});
    // The office suite's first start in a new profile is slow; only a hang takes twice the margin.
    ASSERT_TRUE(convert.waitForFinished(2 * morvek::test::HangMs));
    // The converter names its output after the input file, so Besitzer.xlsx becomes Besitzer.csv
    // in the output folder.
    QFile csv(folder() + QStringLiteral("/Besitzer.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "soffice wrote no file";
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    const QByteArray all = lines.join('\n');
    // The key's name and the copy id are neighbouring columns. Finding "007" shows that the zeros
    // survived, and "K 17" in front of both ids shows that the export repeats the name on later
    // rows of the same key.
    EXPECT_TRUE(all.contains("K 17,007,")) << all.constData();
    EXPECT_TRUE(all.contains("K 17,-7,")) << all.constData();
}

// The window's grid shows the table's cells as the marked table has them (a hidden cell empty), in key order and,
// after a click on the person order, in that; "Person aufrufen" names the holder of the row chosen.
TEST_F(KeysHoldersTest, TheGridShowsTheMarkedTableInEitherOrder)
{
    TContentForm form;
    std::unique_ptr<TWindowFrame> window;
    TKeysAndHoldersFrame* frame = openWindow(form, window);
    ASSERT_NE(frame, nullptr);
    // Reads what the grid's model displays, with the header as the first list, so that index r
    // matches row r of a table.
    const auto shown = [&] {
        const QAbstractItemModel& model = *frame->Grid->model();
        QList<QStringList> rows;
        QStringList header;
        for (int c = 0; c < model.columnCount(); ++c)
            header << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        rows << header;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.data(model.index(r, c), Qt::DisplayRole).toString();
            rows << cells;
        }
        return rows;
    };
    // The same shape made from a table: row 0 is the header, and hidden or missing cells become
    // empty texts, as the grid is expected to show them.
    const auto ofTable = [](const TTable& table) {
        QList<QStringList> rows;
        for (int r = 0; r < table.count(); ++r) {
            QStringList cells;
            for (int c = 0; c < ColumnCount; ++c) {
                const TTableCell* cell = table.getCell(c, r);
                cells << (cell && !cell->hidden ? cell->getText() : QString());
            }
            rows << cells;
        }
        return rows;
    };
    TTable byKeys;
    listed(byKeys, false);
    EXPECT_EQ(shown(), ofTable(byKeys));

    QTest::mouseClick(frame->SortHoldersRadio, Qt::LeftButton);
    ASSERT_TRUE(frame->byHolders());
    TTable byHolders;
    listed(byHolders, true);
    EXPECT_EQ(shown(), ofTable(byHolders));
    form.show();
    // The click on a grid row goes to a place on the screen, so the form has to be shown and laid
    // out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The grid was just found equal to this table, so a table row number also serves as the
    // grid's. The namesake has a single holding, hence the break.
    for (int r = 1; r < byHolders.count(); ++r)
        if (byHolders.at(r)->sortId2 == namesake) {
            clickGridRow(frame->Grid, r);
            break;
        }
    QTest::mouseClick(frame->GotoPersonBtn, Qt::LeftButton);
    // Checked by id because Anna's rows carry the same name; a lookup by name could not tell the
    // two apart.
    EXPECT_EQ(frame->gotoPersonId, namesake);
}

// The file exported is shown where it was written; where no program shows folders the user is told so once, naming
// the folder, in the user's language, and the export stays done.
TEST_F(KeysHoldersTest, AnExportThatCannotBeShownIsToldOnce)
{
    const QString file = folder() + QStringLiteral("/Besitzer.xlsx");
    const QString where = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
    const struct
    {
        uint8_t language;
        bool desktopAnswers;
        QString told;
    } cases[] = {
        {langEnglish, true, {}},
        {langEnglish, false, QStringLiteral("No program on this computer shows folders.\n") + where},
        {langGerman, false, QStringLiteral("Auf diesem Rechner zeigt kein Programm Ordner an.\n") + where},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        // Set before the window is opened, so that both the window and the message are made in the
        // language of the case.
        LngEnv()->setLanguage(c.language, c.language == langGerman ? langEnglish : langGerman);
        TContentForm form;
        std::unique_ptr<TWindowFrame> window;
        TKeysAndHoldersFrame* frame = openWindow(form, window);
        ASSERT_NE(frame, nullptr);
        platform::RecordingDesktopServices desktop(c.desktopAnswers);
        platform::setDesktopServices(&desktop);
        // A file left by the previous case would otherwise satisfy the check that this export
        // wrote one.
        QFile::remove(file);
        m_ui->dialogs.clear();
        // Answers the file dialog that the export button opens.
        m_ui->dialogs.queueFileName(file);
        QTest::mouseClick(frame->ExportBtn, Qt::LeftButton);
        platform::setDesktopServices(nullptr);
        EXPECT_TRUE(QFileInfo::exists(file));
        // The request to show the file is made exactly once, whether or not the desktop can answer
        // it.
        EXPECT_EQ(desktop.requests(), QStringList{QStringLiteral("show:") + file});
        QStringList told;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            told << r.text;
        if (c.told.isEmpty())
            EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
        else
            EXPECT_EQ(told, QStringList{c.told});
    }
    // The last case already leaves German in force; setting it again keeps the final state
    // independent of the order of the cases.
    LngEnv()->setLanguage(langGerman, langEnglish);
}

// The window offers its own Close button and nothing that reads as cancelling.
TEST_F(KeysHoldersTest, TheWindowClosesOnlyThroughItsOwnButton)
{
    TContentForm form;
    form.resize(1280, 800);
    std::unique_ptr<TWindowFrame> window(KeysAndHoldersFrameUnit::showKeysAndHolders(&form));
    ASSERT_NE(window, nullptr);
    // The form is never shown here, so isVisible() would be false for any button. isVisibleTo()
    // tells whether the button would appear once the window does.
    EXPECT_FALSE(window->cancelButton()->isVisibleTo(window.get()));
    EXPECT_FALSE(window->okButton()->isVisibleTo(window.get()));
    auto* frame = window->findChild<TKeysAndHoldersFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->CloseBtn->isVisibleTo(window.get()));
}

// "PDF/Drucken" prints the table in the form the window stands in, as the menu's window opens it.
TEST_F(KeysHoldersTest, PrintHandsTheTableToTheListPrintInItsForm)
{
    // Takes the place of the real printing and notes only the call under test; the other overrides
    // do nothing and return empty results.
    struct Recording : TGridPrinting
    {
        std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget*, TPrintOrder&, bool) override { return {}; }
        bool runHtmlOrder(const QByteArray&, TPrintOrder&) override { return false; }
        void signOrOpenOutput(TPrintOrder&) override {}
        void showAfterOutput(TPrintOrder&, QWidget*) override {}
        void printTableAsList(TTable& table, QWidget* parentForm) override
        {
            // Copies the row count, since the table is only a reference and may be gone once the
            // click has been handled.
            rows = table.count();
            form = parentForm;
        }
        int rows = 0;
        QWidget* form = nullptr;
    } printing;
    TGridPrinting* const installed = GridPrinting::gridPrinting();
    GridPrinting::setGridPrinting(&printing);
    TContentForm form;
    std::unique_ptr<TWindowFrame> window;
    TKeysAndHoldersFrame* frame = openWindow(form, window);
    ASSERT_NE(frame, nullptr);
    m_ui->dialogs.clear();
    frame->PrintBtn->click();
    // Puts the previous printing object back before the local one goes out of scope.
    GridPrinting::setGridPrinting(installed);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(printing.form, &form);
    // One row would be the header alone, so more than one means that holdings reached the printer.
    EXPECT_GT(printing.rows, 1);
}

} // namespace
} // namespace morvek::test
