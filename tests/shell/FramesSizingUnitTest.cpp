#include "shell/FramesSizingUnit.h"

#include "foundation/TableUnit.h"
#include "shell/GridPrinting.h"
#include "store/PrintOrderUnit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(FramesSizing, ResizingAndBackRestoresDesignSizesAndGaps)
{
    QWidget frame;
    frame.resize(400, 300);
    auto* list = new QWidget(&frame);
    list->setGeometry(10, 10, 200, 150);
    auto* notes = new QWidget(&frame);
    notes->setGeometry(10, 170, 200, 50);
    auto* side = new QWidget(&frame);
    side->setGeometry(220, 10, 100, 150);

    FrameSizingRec record;
    record.designWidth = 400;
    record.designHeight = 300;
    ComponentSizingRec* listEntry = FramesSizingUnit::addSizingControl(record, list);
    listEntry->widthGrowth = 50;
    listEntry->heightGrowth = 100;
    ComponentSizingRec* notesEntry = FramesSizingUnit::addSizingControl(record, notes);
    FramesSizingUnit::keepBelow(notesEntry, list);
    notesEntry->widthGrowth = 50;
    ComponentSizingRec* sideEntry = FramesSizingUnit::addSizingControl(record, side);
    FramesSizingUnit::keepRightOf(sideEntry, list);
    EXPECT_EQ(FramesSizingUnit::addSizingControl(record, list), listEntry);
    EXPECT_EQ(FramesSizingUnit::addSizingControl(record, nullptr), nullptr);
    EXPECT_EQ(notesEntry->verticalGap, 10);
    EXPECT_EQ(sideEntry->horizontalGap, 10);

    FramesSizingUnit::applySizing(record, 501, 360);
    EXPECT_EQ(list->size(), QSize(200 + 101 * 50 / 100, 210));
    EXPECT_EQ(notes->y(), 10 + 210 + 10);
    EXPECT_EQ(side->x(), 10 + 250 + 10);

    FramesSizingUnit::applySizing(record, 331, 250); // shrinking truncates toward zero
    EXPECT_EQ(list->width(), 200 + (-69 * 50) / 100);

    FramesSizingUnit::applySizing(record, 400, 300);
    EXPECT_EQ(list->geometry(), QRect(10, 10, 200, 150));
    EXPECT_EQ(notes->geometry(), QRect(10, 170, 200, 50));
    EXPECT_EQ(side->geometry(), QRect(220, 10, 100, 150));
}

namespace {

struct FakeSelection : TListPrintSelection
{
    explicit FakeSelection(QStringList& log, int result) : log(log), result(result) {}
    void clearChoices() override { log << "clearChoices"; }
    void setListChoices() override { log << "listChoices"; }
    void setFieldList(const TTableCols* columns) override
    {
        QStringList captions;
        for (int i = 0; i < columns->count(); ++i)
            captions << columns->at(i)->caption;
        log << "fields " + captions.join(',');
    }
    int showModal() override
    {
        log << "modal";
        return result;
    }
    QStringList& log;
    int result;
};

struct FakePrinting : TGridPrinting
{
    std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget*, TPrintOrder& order, bool allowSignature) override
    {
        log << QStringLiteral("open signature=%1").arg(allowSignature);
        orderSeen = &order;
        if (!canOpen)
            return nullptr;
        return std::make_unique<FakeSelection>(log, result);
    }
    bool runHtmlOrder(const QByteArray& html, TPrintOrder& order) override
    {
        log << QStringLiteral("run mode=%1").arg(order.transferMode);
        htmlSeen = html;
        return outputMade;
    }
    void signOrOpenOutput(TPrintOrder&) override { log << "sign"; }
    void showAfterOutput(TPrintOrder&, QWidget*) override { log << "after"; }

    QStringList log;
    bool canOpen = true;
    int result = 1;
    bool outputMade = true;
    TPrintOrder* orderSeen = nullptr;
    QByteArray htmlSeen;
};

class PrintGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GridPrinting::setGridPrinting(&printing);
        table.setCellText(0, 0, QStringLiteral("Key"));
        table.setCellText(1, 0, QStringLiteral("Holder"));
        table.getRow(0)->kind = rkHeader;
        table.setCellText(0, 1, QStringLiteral("K-1"));
        table.setCellText(1, 1, QStringLiteral("Berg & Sohn"));
    }
    void TearDown() override { GridPrinting::setGridPrinting(nullptr); }

    morvek::test::ScopedUi ui;
    FakePrinting printing;
    TTable table;
};

} // namespace

TEST_F(PrintGridTest, OkPrintsTheTableAsListAndRunsTheFollowUp)
{
    FramesSizingUnit::printGridAsList(&table, nullptr);
    EXPECT_EQ(printing.log, QStringList({"open signature=0", "clearChoices", "listChoices", "fields Key,Holder",
                                         "modal", "run mode=10", "sign", "after"}));
    EXPECT_TRUE(printing.htmlSeen.contains("Berg &amp; Sohn"));
}

TEST_F(PrintGridTest, CancelFailureAndMissingWindowStopEarly)
{
    printing.result = 2;
    FramesSizingUnit::printGridAsList(&table, nullptr);
    EXPECT_EQ(printing.log.last(), QStringLiteral("modal"));

    printing.log.clear();
    printing.result = 1;
    printing.outputMade = false;
    FramesSizingUnit::printGridAsList(&table, nullptr);
    EXPECT_EQ(printing.log.last(), QStringLiteral("run mode=10"));

    printing.log.clear();
    printing.canOpen = false;
    FramesSizingUnit::printGridAsList(&table, nullptr);
    EXPECT_EQ(printing.log, QStringList({"open signature=0"}));

    printing.log.clear();
    FramesSizingUnit::printGridAsList(nullptr, nullptr);
    EXPECT_TRUE(printing.log.isEmpty());
}
