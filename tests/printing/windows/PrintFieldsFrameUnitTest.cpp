/*
 * Tests how the printable fields of a handover protocol are ordered, checked and stored. The logic
 * test arranges a fixed list of fields by a stored text and turns the lines back into text. The
 * window tests work on the editing frame against the fixture's store: a line is moved and checked,
 * the frame is saved, and the stored text is read back. One of them saves while a worker process
 * is running on the same folder and expects a message and an empty store.
 */
#include "printing/windows/HandoverProtocolFieldsFrameUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/windows/WindowTestSupport.h"
#include "tests/support/Administrator.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace PrintFieldsLogic;

namespace {

QList<int32_t> codesOf(const QList<TFieldLine>& lines)
{
    QList<int32_t> codes;
    for (const TFieldLine& l : lines)
        codes << l.code;
    return codes;
}

// Keeps the order of the lines, so a comparison covers position as well as check marks: {12, 1} is
// not equal to {1, 12}.
QList<int32_t> checkedOf(const QList<TFieldLine>& lines)
{
    QList<int32_t> codes;
    for (const TFieldLine& l : lines)
        if (l.checked)
            codes << l.code;
    return codes;
}

TEST(PrintFieldsLogicTest, SelectionsOrderAndCheckTheOfferedFields)
{
    const QList<TFieldItem> items = {{QStringLiteral("Schlüssel"), 1 | CheckedBit},
                                     {QStringLiteral("Schließung"), 9},
                                     {QStringLiteral("Kennung"), 2 | CheckedBit},
                                     {QStringLiteral("Tür"), 12},
                                     {QStringLiteral("Beleg"), 10}};
    // A stored item is the field code in hexadecimal, with CheckedBit added for a checked line:
    // 100000C is 12 checked, A is 10 unchecked, and 1000015 is 21, a code none of the items has.
    const struct
    {
        const char* name;
        QString selection;
        QList<int32_t> order;
        QList<int32_t> checked;
    } cases[] = {
        {"defaults in offered order", QString(), {1, 9, 2, 12, 10}, {1, 2}},
        // Door, an item that is no number, key: door and key on top, checked; the rest unchecked behind.
        {"stored codes first", QStringLiteral("100000C;?!;1000001"), {12, 1, 9, 2, 10}, {12, 1}},
        {"unchecked stored codes keep their place", QStringLiteral("A;1000009;0"), {10, 9, 1, 2, 12}, {9}},
        {"unknown codes are skipped", QStringLiteral("1000015;1000002"), {2, 1, 9, 12, 10}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TFieldLine> lines = arrangeFields(items, c.selection);
        EXPECT_EQ(codesOf(lines), c.order);
        EXPECT_EQ(checkedOf(lines), c.checked);
        // Every line is written back, so the stored text reproduces the same lines.
        EXPECT_EQ(arrangeFields(items, selectionText(lines)), lines);
    }
    const QList<TFieldLine> lines = arrangeFields(items, QString());
    EXPECT_EQ(selectionText(lines), QStringLiteral("1000001;9;1000002;C;A"));
    // With false only the checked lines come back, their bit still set; with true the unchecked
    // ones are included, which makes five.
    EXPECT_EQ(selectionCodes(lines, false), (QList<int32_t>{1 | CheckedBit, 2 | CheckedBit}));
    EXPECT_EQ(selectionCodes(lines, true).size(), 5);
}

class LendFieldsTest : public morvek::test::PrintingFixture
{
};

TEST_F(LendFieldsTest, WithoutSettingTheDefaultsStayInOfferedOrderAndSavingStoresEveryLine)
{
    const morvek::test::ScopedAdministrator administrator;
    THandoverProtocolFieldsFrame frame;
    frame.loadFields();
    QList<int32_t> order;
    QList<int32_t> checked;
    for (const TFieldLine& l : frame.lines()) {
        order << l.code;
        if (l.checked)
            checked << l.code;
    }
    EXPECT_EQ(order, (QList<int32_t>{1, 9, 2, 13, 3, 4, 5, 6, 7, 8, 14, 15, 16, 12, 10, 11, 17}));
    EXPECT_EQ(checked, (QList<int32_t>{1, 2, 3, 4, 5, 6}));
    for (const TFieldLine& l : frame.lines())
        EXPECT_FALSE(l.text.isEmpty()) << l.code;
    EXPECT_FALSE(frame.SaveBtn->isEnabled());

    // The door line moves to the top and is checked.
    frame.Box->setCurrentRow(13);
    // Row 13 holds code 12 in the default order checked above. Thirteen steps up bring it to row 0
    // and it stays the current row, so the double click checks this line and no other.
    for (int i = 0; i < 13; ++i)
        frame.UpBtn->click();
    frame.BoxDblClick();
    EXPECT_TRUE(frame.SaveBtn->isEnabled());
    frame.SaveBtnClick();

    const QString stored = UnitMorvek100::getStoredLendPrintFields();
    EXPECT_EQ(stored.split(QLatin1Char(';')).size(), 17);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("100000C;1000001;9;")));
    // A second frame reads only what was stored, so equal lines show that order and checks
    // survived the saving.
    THandoverProtocolFieldsFrame again;
    again.loadFields();
    EXPECT_EQ(again.lines(), frame.lines());
}

TEST_F(LendFieldsTest, WindowClosesAfterSaving)
{
    const morvek::test::ScopedAdministrator administrator;
    TContentForm form;
    form.resize(800, 600);
    form.show();
    THandoverProtocolFieldsFrame frame(&form);
    int result = -1;
    // showWindow does not return before the window closes, so the clicks are registered first and
    // run inside its modal loop.
    morvek::test::actWhenReady(
        &form, [&] { return frame.hostWindowFrame() && frame.hostWindowFrame()->inModalLoop(); },
        [&] {
            frame.Box->setCurrentRow(1);
            frame.UpBtn->click();
            frame.SaveBtn->click();
            result = frame.hostWindowFrame()->modalResult();
        });
    frame.showWindow(&form);
    EXPECT_EQ(result, wrClose);
    // Row 1 held the unchecked code 9; one step up puts it before the checked code 1.
    EXPECT_TRUE(UnitMorvek100::getStoredLendPrintFields().startsWith(QStringLiteral("9;1000001;")));
    EXPECT_EQ(frame.hostWindowFrame(), nullptr);
}

TEST_F(LendFieldsTest, RefusedWriteAccessIsToldOnceAndStoresNothing)
{
    THandoverProtocolFieldsFrame frame;
    frame.loadFields();
    morvek::test::StoreWorker worker;
    // The save must wait for the worker's answer; started earlier, it could still get its write
    // access.
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    frame.SaveBtnClick();
    EXPECT_EQ(worker.finish(), 0);
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(UnitMorvek100::getStoredLendPrintFields().isEmpty());
}

} // namespace
