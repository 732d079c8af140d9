/*
 * Checks the texts that describe a cylinder's pinning and the booking of retired cylinders, from
 * plain functions up to the forms built on them. The pinning tests need no store: rows parted by
 * semicolons become a grid, and sums, key cuts, display rows and the editor's result text are
 * derived from it. The retirement tests run on a store with one cylinder and read back its owner
 * list, the running form number and the recorded messages. A refused or cancelled retirement has
 * to leave both the owner list and the number as they were.
 */
#include "tools/PinningRetire.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/ParamsUnit.h"
#include "store/HolderUnit.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/Pinning.h"
#include "tools/ToolsUi.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace morvek::test {
namespace {

using PinningFormUnit::TPinGrid;

// Ends each row with a semicolon, the last one too, so {"3456", "2 1"} is loaded as "3456;2 1;".
// An empty list gives an empty text, which stands for a grid without rows.
TPinGrid gridOf(std::initializer_list<const char*> rows)
{
    QString text;
    for (const char* row : rows)
        text += QString::fromLatin1(row) + QLatin1Char(';');
    return PinningFormUnit::loadRows(text);
}

TEST(PinningTest, SumsCutsAndTheStoredText)
{
    const TPinGrid grid = gridOf({"3456", "2 1"});
    // Added chamber by chamber: 3+2, 4 with a blank, 5+1 and 6 alone give 5466.
    EXPECT_EQ(PinningFormUnit::sumRow(grid), QStringLiteral("5466"));
    const QString text = PinningFormUnit::buildPinningText(QStringLiteral("lead"), grid);
    EXPECT_EQ(text, QStringLiteral("lead\t5466\t3456;2 1;"));
    QStringList cuts;
    PinningFormUnit::keyCuts(PinningFormUnit::splitPinning(text).rows, cuts);
    // The first chamber allows depth 3 or 5 and the third 5 or 6, while the other two have one
    // depth each. That makes 2 x 1 x 2 x 1 = 4 cuts.
    EXPECT_EQ(cuts, QStringList({"3456", "3466", "5456", "5466"}));

    // A blank rotor chamber admits no key at all.
    PinningFormUnit::keyCuts(QStringLiteral("34 6;"), cuts);
    // The list still held four cuts from the call before, so this also shows that keyCuts replaces
    // old content instead of adding to it.
    EXPECT_TRUE(cuts.isEmpty());
    // A build-up row longer than the rotor row: its extra chamber gives no depth.
    PinningFormUnit::keyCuts(QStringLiteral("34;123;"), cuts);
    EXPECT_TRUE(cuts.isEmpty());
    // Empty items between separators are skipped; the following rows move down.
    EXPECT_EQ(PinningFormUnit::rowsText(PinningFormUnit::loadRows(QStringLiteral(";12;;3;"))), QStringLiteral("12;3;"));
}

TEST(PinningTest, ChamberSumsShowTheLastDigitOrAQuestionMark)
{
    struct Case
    {
        // Aggregate initialisation keeps the arrays behind these lists alive as long as the cases
        // array itself.
        std::initializer_list<const char*> rows;
        const char* sum;
    };
    // 5 and 5 make 10, shown as 0, but 5 and 6 make 11 and give the question mark. An X adds
    // nothing (5, X, 2 gives 7), whereas an A beside a digit makes the sum unknown. The chambers
    // here that hold no digit show nothing.
    const Case cases[] = {
        {{"5", "5"}, "0"}, {{"5", "6"}, "?"}, {{"5", "X", "2"}, "7"}, {{"-", "/"}, ""}, {{"A"}, ""},
        {{"4", "A"}, "?"}, {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinningFormUnit::chamberSum(gridOf(c.rows), 0), QString::fromLatin1(c.sum)) << c.sum;
    EXPECT_EQ(PinningFormUnit::acceptedCell(QLatin1Char('x')), QLatin1Char('X'));
    // A refused character comes back as the null QChar; in the editor it leaves the cell empty.
    EXPECT_TRUE(PinningFormUnit::acceptedCell(QLatin1Char('+')).isNull());
}

TEST(PinningTest, TheDisplayShowsBuildUpRowsAboveTheRotorRow)
{
    TPinningFrame frame;
    ASSERT_EQ(frame.rows().size(), 1);
    EXPECT_EQ(frame.rows().first().first, QStringLiteral("-"));
    frame.showPinning(7, QStringLiteral("no tabs here"));
    EXPECT_EQ(frame.rows().size(), 1);
    EXPECT_EQ(frame.rows().first().first, QStringLiteral("-"));
    frame.showPinning(7, QStringLiteral("x\t5466\t3456;2 1;1;"));
    const auto rows = frame.rows();
    // The sum row comes on top of three pin rows. The stored text starts with the rotor row, the
    // display ends with it, so 3456 moves from first place to the bottom and the last build-up row
    // comes right under the sum.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).second, QStringLiteral("5466"));
    EXPECT_EQ(rows.at(1).second, QStringLiteral("1"));
    EXPECT_EQ(rows.at(2).second, QStringLiteral("2 1"));
    EXPECT_EQ(rows.at(3).second, QStringLiteral("3456"));
}

TEST(PinningTest, TheEditorKeepsTheLeadingFieldAndCapitals)
{
    TPinningForm form;
    form.loadPinning(7, QStringLiteral("lead\t?\t3456;2 1;"));
    EXPECT_EQ(form.CutsMemo->toPlainText(), QStringLiteral("3456\n3466\n5456\n5466"));
    // Cells is indexed by row, then by chamber, so the X lands on the 3 and the 2 of the first
    // chamber. Setting the text must be enough to correct the letter and rebuild the cut list, and
    // with an X in the stack no cut is left.
    form.Cells[2][0]->setText(QStringLiteral("x"));
    EXPECT_EQ(form.Cells[2][0]->text(), QStringLiteral("X"));
    EXPECT_TRUE(form.CutsMemo->toPlainText().isEmpty());
    form.Cells[0][6]->setText(QStringLiteral("+"));
    EXPECT_TRUE(form.Cells[0][6]->text().isEmpty());
    // The stored question mark is replaced by a sum worked out from the rows. The X adds nothing,
    // so the first chamber stays at 3+2=5, and the cleared seventh cell leaves no trailing blanks
    // in the rotor row.
    EXPECT_EQ(form.resultText(), QStringLiteral("lead\t5466\t3456;2 1;X;"));
}

class RetireTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // asked for here before the store is used.
        if (HasFatalFailure())
            return;
        cylinder = db().newNamedRecord(6, "Z 1", {});
        db().setValue(cylinder, "total", "5");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    QString today() const
    {
        QString text;
        ParamsUnit::formatYmd(text, ParamsUnit::todayYmd());
        return text;
    }
    int64_t cylinder = 0;
};

TEST_F(RetireTest, BadInputsAreRefusedWithTheirTextsAndBookNothing)
{
    struct Case
    {
        int action;
        QString count;
        QString date;
        DefectCylUnit::TRetireResult expected;
        int text;
    };
    // Each row spoils one input and keeps the others valid, so the result names the check that
    // refused it. Action -1 is what a combo box reports without a selection.
    const Case cases[] = {
        {-1, QStringLiteral("1"), today(), DefectCylUnit::rrNoAction, 232},
        {0, QStringLiteral("0"), today(), DefectCylUnit::rrBadCount, 233},
        {0, QStringLiteral("-2"), today(), DefectCylUnit::rrBadCount, 233},
        {1, QStringLiteral("x"), today(), DefectCylUnit::rrBadCount, 233},
        {1, QStringLiteral("1"), QStringLiteral("31.02."), DefectCylUnit::rrBadDate, 230},
        {1, QStringLiteral("1"), QString(), DefectCylUnit::rrBadDate, 230},
    };
    for (const Case& c : cases) {
        QString guid;
        EXPECT_EQ(DefectCylUnit::retire(cylinder, c.action, c.count, c.date, QString(), guid), c.expected)
            << c.count.toStdString() << " " << c.date.toStdString();
        EXPECT_EQ(m_ui->dialogs.lastText(), ToolsUi::lngText(c.text));
        EXPECT_TRUE(guid.isEmpty());
    }
    EXPECT_TRUE(db().getValue(cylinder, "own").isEmpty());
    // Without a settings record there is no number to read and the comparison holds by itself;
    // with one, its FormSeqNo must still be unset.
    EXPECT_EQ(db().getSettingsRecordId(false) ? db().getValue(db().getSettingsRecordId(false), "FormSeqNo")
                                              : QByteArray(),
              QByteArray());
}

TEST_F(RetireTest, TwoRetirementsTakeConsecutiveNumbersAndTheDialogClosesOnlyWhenBooked)
{
    TDefectCylForm form;
    form.loadCylinder(cylinder);
    EXPECT_EQ(form.CylNameLabel->text(), QStringLiteral("Z 1"));
    EXPECT_EQ(form.CntEd->text(), QStringLiteral("1"));
    // No action is chosen yet, so the click is refused and the same open form can be used for the
    // booking below.
    form.OkBtnClick();
    EXPECT_EQ(form.lastResult(), DefectCylUnit::rrNoAction);
    EXPECT_NE(form.result(), QDialog::Accepted);
    form.ActionCombo->setCurrentIndex(0);
    form.CntEd->setText(QStringLiteral("3"));
    form.OkBtnClick();
    ASSERT_EQ(form.lastResult(), DefectCylUnit::rrBooked);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    QString guid;
    ASSERT_EQ(DefectCylUnit::retire(cylinder, 1, QStringLiteral("1"), today(), QStringLiteral("Keller"), guid),
              DefectCylUnit::rrBooked);
    auto damaged = HolderUnit::loadOwnerList(cylinder, 0, true);
    ASSERT_TRUE(damaged);
    QStringList numbers;
    int pieces = 0;
    // Each retirement is one entry with its own document number, and its pieces are a quantity
    // inside that entry: two numbers, but 3+1=4 pieces. With a total of 5 neither booking goes
    // below zero, so no question comes up.
    for (int i = 0; i < damaged->count(); ++i) {
        numbers.append(damaged->at(i)->documentNumber);
        pieces += damaged->at(i)->quantityCount();
    }
    numbers.sort();
    EXPECT_EQ(numbers, QStringList({"0001", "0002"}));
    EXPECT_EQ(pieces, 4);
}

TEST_F(RetireTest, RetiringBelowZeroAsksFirstAndCancelBooksNothing)
{
    using platform::drCancel;
    using platform::drYes;
    const QString question = LngUnit::withLineBreaks(UnitMorvek100::getText(111), LngUnit::LineBreak::Cr);
    struct Case
    {
        const char* total;
        int alreadyOut; // pieces retired before
        const char* count;
        int answer; // 0: none expected
        DefectCylUnit::TRetireResult expected;
        int availableAfter;
    };
    // Retiring 2 of 2 ends at 0 and is not questioned. With 2 already out, one more would give -1,
    // and with 1 out, 3 more would give 1-3=-2; both ask first. After a cancel the available count
    // stays where it was.
    const Case cases[] = {
        {"2", 0, "2", 0, DefectCylUnit::rrBooked, 0},
        {"2", 2, "1", drCancel, DefectCylUnit::rrCancelled, 0},
        {"2", 2, "1", drYes, DefectCylUnit::rrBooked, -1},
        {"2", 1, "3", drCancel, DefectCylUnit::rrCancelled, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.total) + " less " + std::to_string(c.alreadyOut) + ", retiring " + c.count);
        db().setValue(cylinder, "total", c.total);
        // Removes the holdings of the previous case, as the cases share one cylinder.
        db().setValue(cylinder, "own", {});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        QString guid;
        if (c.alreadyOut > 0) {
            ASSERT_TRUE(HolderUnit::bookHolding(ProgramOwnWrite, guid, cylinder, false, {UnitMorvek100::owDamaged, 0}, c.alreadyOut,
                                                ParamsUnit::todayYmd(), 0, {}, {}, {}, {}, {}, 0, {}));
        }
        // Owner list and number are read after the preparing booking, so a later difference can
        // only come from the dialog.
        const QByteArray ownBefore = db().getValue(cylinder, "own");
        const auto formNumber = [this] {
            const int64_t settings = db().getSettingsRecordId(false);
            return settings != 0 ? db().getValue(settings, "FormSeqNo") : QByteArray();
        };
        const QByteArray numberBefore = formNumber();
        m_ui->dialogs.clear();
        // The answer has to be queued before the click, because the question is asked and answered
        // while mouseClick is still running.
        if (c.answer != 0)
            m_ui->dialogs.queueAnswer(c.answer);

        TDefectCylForm form;
        form.loadCylinder(cylinder);
        form.ActionCombo->setCurrentIndex(0);
        form.CntEd->setText(QString::fromLatin1(c.count));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);

        EXPECT_EQ(form.lastResult(), c.expected);
        EXPECT_EQ(form.result() == QDialog::Accepted, c.expected == DefectCylUnit::rrBooked);
        int asked = 0;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            asked += r.text == question ? 1 : 0;
        EXPECT_EQ(asked, c.answer != 0 ? 1 : 0);
        EXPECT_EQ(m_ui->dialogs.shown().size(), asked) << "no other message";
        EXPECT_EQ(UnitMorvek100::getAvailableCount(cylinder, false), c.availableAfter);
        if (c.expected == DefectCylUnit::rrCancelled) {
            EXPECT_EQ(db().getValue(cylinder, "own"), ownBefore);
            EXPECT_EQ(formNumber(), numberBefore) << "no running number is used up";
        }
    }
}

TEST_F(RetireTest, TheDateSteppersReadTheDatePartAndStartFromToday)
{
    QString tomorrow;
    ParamsUnit::formatYmd(tomorrow, ParamsUnit::nextDayYmd(ParamsUnit::todayYmd()));
    EXPECT_EQ(DefectCylUnit::stepDate(QString(), true), tomorrow);
    QString expected;
    ParamsUnit::formatYmd(expected, ParamsUnit::previousDayYmd(ParamsUnit::parseDateText(today(), true, false)));
    // The time after the date must not disturb the step: the result is the day before today.
    EXPECT_EQ(DefectCylUnit::stepDate(today() + QStringLiteral(" 10:00"), false), expected);
}

} // namespace
} // namespace morvek::test
