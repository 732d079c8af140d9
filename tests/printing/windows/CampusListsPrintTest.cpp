// The four page lists of a campus (keys, persons, doors, cylinders, as the list print builds their cells) printed
// through the list template on both engines and read back with the list checker: every heading on every page, no
// text past the paper's edge, the converter's pages full, and as many value words whole as the column widths
// can keep. The deadlines list of a large campus, printed as its page prints it (the grid's list print, through the
// converter), fills its pages too.

#include "foundation/BasicsUnit.h"
#include "foundation/TableUnit.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/windows/CampusLists.h"
#include "tests/printing/windows/OwnEngineListPrinting.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using namespace morvek::test;

class CampusListsPrintTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        for (const char* tool : {"pdftotext", "python3", "wkhtmltopdf"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
    }

    TListFigures print(const TCampusList& list, const TListPrint& how)
    {
        const QString name = QStringLiteral("%1-%2-%3-%4%5")
                                 .arg(QString::fromLatin1(list.name), how.language)
                                 .arg(how.points)
                                 .arg(how.ownEngine ? QStringLiteral("own") : QStringLiteral("converter"),
                                      how.landscape ? QStringLiteral("-landscape") : QString());
        const QString csv = dataFolder() + name + QStringLiteral(".csv");
        const QString pdf = dataFolder() + name + QStringLiteral(".pdf");
        TTable table;
        EXPECT_TRUE(writeCampusList(list, how.language, csv, &table));
        // Titled as the list print titles a list: the title's block above the table moved the converter's own page
        // boundaries against the cut pages, and lines crossing them were pushed down mid-page.
        table.tableText = QString::fromLatin1(list.name);
        TPrintOrder order;
        order.transferMode = tmList;
        order.fileKind = PrintOrderUnit::fkPdf;
        order.hasImages = how.ownEngine;
        order.landscape = how.landscape;
        order.templateSolution.html = listTemplate(how.language, how.points);
        order.pdfFileName = pdf;
        const TConverterRuns runs;
        EXPECT_TRUE(MorvekDatasetInfoUnit::outputTable(&table, &order, false)) << name.toStdString();
        conversions = runs.count();
        keepForLooking(pdf);
        return checkList(csv, pdf);
    }

    // The converter's runs over the last list printed.
    int conversions = 0;
};

TEST_F(CampusListsPrintTest, EveryListPrintsItsColumnsWholeOnFullPagesOnBothEngines)
{
    // At the list template's usual 12 points in portrait, the words the column widths keep whole on each engine
    // (the converter prints the page smaller); other sizes and landscape keep their headings and their edges.
    struct Case
    {
        TListPrint how;
        bool wordsCounted;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("de"), 12, false, false}, true},
        {{QStringLiteral("de"), 12, false, true}, true},
        {{QStringLiteral("en"), 12, false, false}, true},
        {{QStringLiteral("en"), 9, true, false}, false},
        {{QStringLiteral("en"), 14, true, true}, false},
        {{QStringLiteral("en"), 14, true, false}, false},
    };
    for (const TCampusList& list : campusLists(RowsInTest)) {
        for (const Case& c : cases) {
            const TListFigures f = print(list, c.how);
            const std::string at =
                std::string(list.name) + " " + c.how.describe() + ": " +
                QStringLiteral("words %1 % pages %2 fill %3 %").arg(f.words).arg(f.pages).arg(f.fill).toStdString();
            ASSERT_GT(f.pages, 0) << at;
            EXPECT_EQ(f.captionless, 0) << at;
            // The own engine's rows past the paper's foot are a matter of its page breaks, not of its columns.
            EXPECT_EQ(c.how.ownEngine ? f.pastRight : f.pastEdge, 0) << at;
            if (!c.how.ownEngine && f.pages > 2) {
                EXPECT_GE(f.fill, 85) << at;
                EXPECT_EQ(conversions, 1) << at;
            }
            if (c.wordsCounted) {
                EXPECT_GE(f.words, c.how.ownEngine ? list.ownEngineWords : list.converterWords) << at;
            }
        }
    }
}

// A grid's list keeps its cells apart by a spacing its columns do not share. Counted to them, the campus's key
// names took a line more than estimated where the widths kept them just whole, and pages of them ran over: the
// keys-and-holders list of a large campus was converted five times.
TEST_F(CampusListsPrintTest, AGridsListOfManyColumnsFillsItsPagesInOneConversion)
{
    for (const TCampusList& list : campusLists(RowsInTest)) {
        for (const bool landscape : {false, true}) {
            const QString name =
                QStringLiteral("grid-%1%2")
                    .arg(QString::fromLatin1(list.name), landscape ? QStringLiteral("-landscape") : QString());
            const QString csv = dataFolder() + name + QStringLiteral(".csv");
            TTable table;
            ASSERT_TRUE(writeCampusList(list, QStringLiteral("de"), csv, &table));
            table.tableText = QString::fromLatin1(list.name);
            OwnEngineListPrinting printing;
            printing.ownEngine = false;
            printing.landscape = landscape;
            printing.pdf = dataFolder() + name + QStringLiteral(".pdf");
            const TConverterRuns runs;
            PrintWindowsUnit::printTableAsList(printing, table, nullptr);
            const int conversions = runs.count();
            keepForLooking(printing.pdf);
            const TListFigures f = checkList(csv, printing.pdf);
            const std::string at = name.toStdString() + ": " +
                                   QStringLiteral("pages %1 fill %2 % conversions %3")
                                       .arg(f.pages)
                                       .arg(f.fill)
                                       .arg(conversions)
                                       .toStdString();
            ASSERT_GT(f.pages, 2) << at;
            EXPECT_EQ(f.captionless, 0) << at;
            EXPECT_EQ(f.pastEdge, 0) << at;
            EXPECT_GE(f.fill, 85) << at;
            EXPECT_EQ(conversions, 1) << at;
        }
    }
}

// A list of single-line rows ran over some of its pages by the lines the converter pushes below its own boundaries,
// and each page was then cut a tenth shorter: landscape pages stood 73 % full. A line measured a pixel short
// (DejaVu Serif at 12 points) let every page of such rows run over.
TEST_F(CampusListsPrintTest, TheDeadlinesListPrintsOnFullPagesInEitherDirectionAndLanguage)
{
    const TCampusList deadlines{"deadlines", 100, 100, 0};
    for (const TListPrint& how :
         {TListPrint{QStringLiteral("de"), 12, false, false}, TListPrint{QStringLiteral("de"), 12, true, false},
          TListPrint{QStringLiteral("en"), 12, false, false}, TListPrint{QStringLiteral("en"), 12, true, false}}) {
        const QString name = QStringLiteral("deadlines-%1%2")
                                 .arg(how.language, how.landscape ? QStringLiteral("-landscape") : QString());
        const QString csv = dataFolder() + name + QStringLiteral(".csv");
        TTable table;
        ASSERT_TRUE(writeCampusList(deadlines, how.language, csv, &table));
        table.tableText = how.language == QLatin1String("en") ? QStringLiteral("Deadlines") : QStringLiteral("Fristen");
        OwnEngineListPrinting printing;
        printing.ownEngine = false;
        printing.landscape = how.landscape;
        printing.pdf = dataFolder() + name + QStringLiteral(".pdf");
        PrintWindowsUnit::printTableAsList(printing, table, nullptr);
        keepForLooking(printing.pdf);
        const TListFigures f = checkList(csv, printing.pdf);
        const std::string at =
            how.describe() + ": " +
            QStringLiteral("words %1 % pages %2 fill %3 %").arg(f.words).arg(f.pages).arg(f.fill).toStdString();
        ASSERT_GT(f.pages, 2) << at;
        EXPECT_EQ(f.captionless, 0) << at;
        EXPECT_EQ(f.pastEdge, 0) << at;
        EXPECT_GE(f.fill, 85) << at;
        EXPECT_GE(f.words, deadlines.converterWords) << at;
    }
}

} // namespace
