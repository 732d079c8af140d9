/*
 * Tests how a list of record ids becomes a table, how a table becomes a PDF or a spreadsheet, and
 * how small text helpers split and match words. In the output tests a stack-owned table and a list
 * order go through outputTable, and the result is judged by the written file, the fields left in
 * the order and the requests a desktop recorder has collected. The converter settings, desktop
 * services and spreadsheet export are process-wide, so whatever a test installs has to be taken
 * out again before the objects behind it die.
 */
#include "printing/MorvekDatasetInfoUnit.h"

#include "foundation/TableUnit.h"
#include "platform/DesktopServices.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "store/ListFieldsUnit.h"
#include "tests/printing/PrintingFixture.h"

#include <QFileInfo>

namespace morvek::test {
namespace {

using namespace MorvekDatasetInfoUnit;

// Puts the converter and the desktop into a known state around each test. The base fixture is set
// up first and torn down last, so its folder is there while this class uses it.
class DatasetInfoTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        wkHtmlToXDynamic::resetForTests();
        // The fixture does not create this file, so converter settings of the machine that runs
        // the tests do not decide the outcome.
        wkHtmlToXDynamic::setMachineSettingsFile(folder() + QStringLiteral("/none.ini"));
        platform::setDesktopServices(&desktop);
    }
    void TearDown() override
    {
        // The services hold a pointer to a member of this fixture. It must be withdrawn here,
        // before the fixture is destroyed, or later code would call into a dead object.
        platform::setDesktopServices(nullptr);
        wkHtmlToXDynamic::setMachineSettingsFile({});
        wkHtmlToXDynamic::resetForTests();
        PrintingFixture::TearDown();
    }
    // Makes a PDF order for a list with the built-in list template already in it, so outputTable
    // needs no template lookup. Tests then set either pdfFileName or exportFileName to pick the
    // route.
    static std::unique_ptr<TPrintOrder> listOrder()
    {
        auto order = std::make_unique<TPrintOrder>();
        order->transferMode = tmList;
        order->fileKind = PrintOrderUnit::fkPdf;
        OutputQuittungUnit::makeDefaultListTemplate(order->templateSolution.html);
        return order;
    }
    // GoogleTest builds a new fixture object for each test, so the recorded requests start empty
    // and can be counted exactly.
    platform::RecordingDesktopServices desktop;
};

TEST_F(DatasetInfoTest, TablesOfRecordsListVisibleColumnsOnly)
{
    const int64_t a = add(5, QByteArrayLiteral("Anna"));
    const int64_t b = add(5, QByteArrayLiteral("Bert"));
    TDsInfoList list;
    // The 0 in the middle stands for no record. It must leave no gap: the table ends up with the
    // header, Anna and Bert, three rows in all, and Bert at index 2.
    list.addIds({a, 0, b});
    ASSERT_TRUE(LoadFieldsCsv(Fields(), true));
    TTableCols cols;
    ListFieldsUnit::addColumn(cols, QStringLiteral("person.name"), QStringLiteral("Name"), true);
    ListFieldsUnit::addColumn(cols, QStringLiteral("person.remark"), QStringLiteral("Bemerkung"), false);
    // makeTable returns a plain pointer that the caller has to free, hence the unique_ptr.
    std::unique_ptr<TTable> table(makeTable(&list, &cols));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->count(), 3);
    EXPECT_EQ(table->at(0)->kind, rkHeader);
    // Two columns were added, but the one with false as its last argument is hidden, so the header
    // has a single cell.
    EXPECT_EQ(table->at(0)->count(), 1);
    EXPECT_EQ(table->at(0)->getCellText(0), QStringLiteral("Name"));
    EXPECT_EQ(table->at(2)->getCellText(0), QStringLiteral("Bert"));
    // Without a list there is no table at all, not an empty one.
    EXPECT_EQ(makeTable(nullptr, &cols), nullptr);
    EXPECT_FALSE(printRecords(&list, &cols, nullptr, false));
}

TEST_F(DatasetInfoTest, OutputFillsTheListAndLeavesTheTableToItsOwner)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    TTable table;
    // The angle brackets matter. If the cell went into the markup unescaped, the converter would
    // take <eins> for a tag and the text would be missing from the PDF checked below.
    table.setCellText(0, 0, QStringLiteral("Zeile <eins>"));
    auto order = listOrder();
    EXPECT_FALSE(outputTable(nullptr, order.get(), true));
    EXPECT_FALSE(outputTable(&table, nullptr, true));

    // Without an installed export an export reports failure and writes or opens nothing.
    order->exportFileName = dataFolder() + QStringLiteral("liste.xlsx");
    EXPECT_FALSE(outputTable(&table, order.get(), true));
    EXPECT_FALSE(QFileInfo::exists(order->exportFileName));
    EXPECT_TRUE(order->pdfFileName.isEmpty());

    // With the export name cleared, the same order goes the PDF way; a name left in it would send
    // the table to the export again.
    order->exportFileName.clear();
    order->pdfFileName = dataFolder() + QStringLiteral("liste.pdf");
    ASSERT_TRUE(outputTable(&table, order.get(), true)) << m_ui->dialogs.lastText().toStdString();
    // The table lives on this test's stack, so the order must have let go of it by the time
    // outputTable returns. A pointer kept there would dangle, and freeing it would be an error.
    EXPECT_EQ(order->sampler()->listTable(), nullptr);
    EXPECT_EQ(order->afterOutput, 3);
    ASSERT_EQ(desktop.requests().size(), 1);
    EXPECT_TRUE(morvek::test::isCopyRequestOf(desktop.requests().first(), order->pdfFileName));
    EXPECT_TRUE(pdfText(order->pdfFileName).contains(QStringLiteral("Zeile <eins>")));

    // The same order with another table: the first one was never the order's to free.
    TTable second;
    second.setCellText(0, 0, QStringLiteral("zwei"));
    // The last argument decides about opening: with false the output succeeds, but the request
    // count below stays at 1.
    EXPECT_TRUE(outputTable(&second, order.get(), false));
    EXPECT_EQ(table.at(0)->getCellText(0), QStringLiteral("Zeile <eins>"));
    EXPECT_EQ(desktop.requests().size(), 1);
}

TEST_F(DatasetInfoTest, ExportGoesThroughTheInstalledExportOnly)
{
    TTable table;
    table.setCellText(0, 0, QStringLiteral("Bert"));
    auto order = listOrder();
    order->exportFileName = dataFolder() + QStringLiteral("liste.xlsx");
    EXPECT_FALSE(spreadsheetExportAvailable());
    EXPECT_FALSE(outputTable(&table, order.get(), true));

    QString seenCell, seenFile;
    // Captured by reference, so changing it later changes what the installed export reports
    // without installing it anew.
    bool writes = true;
    // The export refers to locals of this test and must therefore be removed before the test
    // returns. The checks from here on are EXPECTs, which do not leave the function, so the
    // removal at the end is reached even after a failure.
    setSpreadsheetExport([&](const TTable& t, const QString& fileName) {
        seenCell = t.at(0)->getCellText(0);
        seenFile = fileName;
        return writes;
    });
    EXPECT_TRUE(spreadsheetExportAvailable());
    EXPECT_TRUE(outputTable(&table, order.get(), true));
    EXPECT_EQ(seenCell, QStringLiteral("Bert"));
    EXPECT_EQ(seenFile, order->exportFileName);
    // A failed write is a failed output, and nothing is opened either way.
    writes = false;
    EXPECT_FALSE(outputTable(&table, order.get(), true));
    EXPECT_TRUE(desktop.requests().isEmpty());
    // An empty function uninstalls the export, and availability goes back to false with it.
    setSpreadsheetExport({});
    EXPECT_FALSE(spreadsheetExportAvailable());
}

TEST(DatasetInfoText, TermsAndCommaLists)
{
    struct Split
    {
        const char* text;
        bool quote;
        const char* head;
        const char* rest;
    };
    // Traced: takeWord cuts at the first run of blanks and drops all three of them, leaving
    // "zweiter dritter" with its own blank. takeUntilQuote keeps the blank inside "Tür 1", then
    // drops the quote and the blank, tab and blank after it. With no closing quote the whole text
    // is the head and the rest is empty.
    for (const Split& c :
         {Split{"erster   zweiter dritter", false, "erster", "zweiter dritter"}, Split{"allein", false, "allein", ""},
          Split{"", false, "", ""}, Split{"Tür 1\" \t Rest", true, "Tür 1", "Rest"},
          Split{"ohne Ende", true, "ohne Ende", ""}}) {
        // text goes in as the whole input and comes back as the rest, so both results are checked
        // after one call.
        QString head, text = QString::fromUtf8(c.text);
        if (c.quote)
            takeUntilQuote(head, text);
        else
            takeWord(head, text);
        EXPECT_EQ(head, QString::fromUtf8(c.head)) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
    }

    struct Contains
    {
        const char* list;
        const char* text;
        bool found;
    };
    // Entries are trimmed, so " Keller " is found in "im Keller", while "keller" is not because
    // case counts. Blank entries must be skipped: an empty string is contained in any text, and "
    // , ,  " would otherwise match everything.
    for (const Contains& c : {Contains{"a,b, Keller ", "im Keller", true}, Contains{" , ,  ", "im Keller", false},
                              Contains{"keller", "im Keller", false}, Contains{"", "x", false},
                              Contains{"x", "", false}, Contains{"Dach,Hof", "Hof", true}}) {
        EXPECT_EQ(containsAnyOf(QString::fromUtf8(c.list), QString::fromUtf8(c.text)), c.found) << c.list;
    }
}

TEST(DatasetInfoText, AddFromStringsSkipsEntriesWithoutRecord)
{
    TDsInfoList list;
    // A missing source or target is refused with false instead of being taken as an empty list.
    EXPECT_FALSE(TDsInfoList::addFromStrings(&list, nullptr));
    EXPECT_FALSE(TDsInfoList::addFromStrings(nullptr, nullptr));
    const UnitMorvek100::TNamedItems strings{
        {QStringLiteral("a"), 7}, {QStringLiteral("b"), 0}, {QStringLiteral("c"), 3}};
    // Of the ids 7, 0 and 3 the middle one has no record and is dropped; the others keep their
    // order.
    ASSERT_TRUE(TDsInfoList::addFromStrings(&list, &strings));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0)->recordId, 7);
    EXPECT_EQ(list.at(1)->recordId, 3);
}

} // namespace
} // namespace morvek::test
