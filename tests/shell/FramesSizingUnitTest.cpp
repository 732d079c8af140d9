/*
 * Applies growth percentages and kept gaps to the controls of a frame and compares the result with
 * figures worked out by hand, then prints a grid through a printing that only records its calls.
 * The sizing test ties two controls to a list and takes the frame through a larger, a smaller and
 * the design size. The printing test swaps the one installed printing, a setting that outlasts the
 * test unless it is reset.
 */
#include "shell/FramesSizingUnit.h"

#include "foundation/TableUnit.h"
#include "shell/GridPrinting.h"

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
    // Registering a control again returns its first entry, and null gets none.
    EXPECT_EQ(FramesSizingUnit::addSizingControl(record, list), listEntry);
    EXPECT_EQ(FramesSizingUnit::addSizingControl(record, nullptr), nullptr);
    // The gap is measured from the geometry at the time of tying: 170 - (10 + 150) = 10.
    EXPECT_EQ(notesEntry->verticalGap, 10);
    EXPECT_EQ(sideEntry->horizontalGap, 10);

    // 101 more in width at 50 percent is 50.5, cut to 50; 60 more in height at 100 percent makes
    // 210.
    FramesSizingUnit::applySizing(record, 501, 360);
    EXPECT_EQ(list->size(), QSize(200 + 101 * 50 / 100, 210));
    EXPECT_EQ(notes->y(), 10 + 210 + 10);
    EXPECT_EQ(side->x(), 10 + 250 + 10);

    FramesSizingUnit::applySizing(record, 331, 250); // shrinking truncates toward zero
    EXPECT_EQ(list->width(), 200 + (-69 * 50) / 100);

    // Sizes must come from the design, not from the previous size: adding up the cut steps 50, -85
    // and 34 would end at 199.
    FramesSizingUnit::applySizing(record, 400, 300);
    EXPECT_EQ(list->geometry(), QRect(10, 10, 200, 150));
    EXPECT_EQ(notes->geometry(), QRect(10, 170, 200, 50));
    EXPECT_EQ(side->geometry(), QRect(220, 10, 100, 150));
}

namespace {

// The list print itself belongs to the printing layer; the shell hands a grid's table over to it.
struct ListPrinting : TGridPrinting
{
    std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget*, TPrintOrder&, bool) override { return nullptr; }
    bool runHtmlOrder(const QByteArray&, TPrintOrder&) override { return false; }
    void signOrOpenOutput(TPrintOrder&) override {}
    void showAfterOutput(TPrintOrder&, QWidget*) override {}
    void printTableAsList(TTable& table, QWidget* parentForm) override { printed.push_back({&table, parentForm}); }
    std::vector<std::pair<TTable*, QWidget*>> printed;
};

} // namespace

TEST(FramesSizing, AGridIsPrintedAsListByTheInstalledPrinting)
{
    TTable table;
    QWidget form;
    FramesSizingUnit::printGridAsList(&table, &form); // nothing installed: nothing happens
    ListPrinting printing;
    GridPrinting::setGridPrinting(&printing);
    FramesSizingUnit::printGridAsList(&table, &form);
    FramesSizingUnit::printGridAsList(nullptr, &form);
    // Reset before the assertion that may end the test, since the printing is a local object.
    GridPrinting::setGridPrinting(nullptr);
    ASSERT_EQ(printing.printed.size(), 1u);
    EXPECT_EQ(printing.printed[0].first, &table);
    EXPECT_EQ(printing.printed[0].second, &form);
}
