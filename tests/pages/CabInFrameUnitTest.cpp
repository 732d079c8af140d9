/*
 * Checks the rows that link a key to its cabinets, first as plain data and then in the live
 * widget. The pure row check runs without a fixture. The widget tests share one key, two cabinets
 * and a fresh frame, and follow the same path: prepare the store, show the key, enter the edit
 * state, change fields, save, then read the store again. Showing comes before editing, since the
 * edit state works on the rows that are already there.
 */
#include "pages/CabInFrameUnit.h"

#include "tests/pages/PagesTestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using morvek::test::PagesFixture;

namespace {

constexpr int KeyClass = 4;
constexpr int CabinetClass = 8;

class CabInFrameTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        key = db().newNamedRecord(KeyClass, "K 17", {});
        cabA = db().newNamedRecord(CabinetClass, "Schrank A", {});
        cabB = db().newNamedRecord(CabinetClass, "Schrank B", {});
        frame = std::make_unique<TCabInFrame>();
        frame->resize(500, 200);
        frame->onHeightChange = [this] { ++heightChanges; };
    }
    void TearDown() override
    {
        // The frame is destroyed before the base fixture is taken down, the reverse of the order
        // in SetUp.
        frame.reset();
        PagesFixture::TearDown();
    }
    // Picks by record id, so tests don't depend on the order of the combo's entries. The assertion
    // leaves only this helper: after a failure the calling test still runs on.
    void choose(int row, int64_t cabinet)
    {
        QComboBox* combo = frame->row(row).combo;
        const int index = combo->findData(QVariant::fromValue<qlonglong>(cabinet));
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
    }
    // The attributes belong to the link between the key and that cabinet, so the same key can hold
    // different values for each cabinet.
    QByteArray attribute(int64_t cabinet, const char* name)
    {
        QByteArray value;
        db().getLinkAttribute(value, key, cabinet, name);
        return value;
    }

    std::unique_ptr<TCabInFrame> frame;
    int64_t key = 0, cabA = 0, cabB = 0;
    // Starts at 0 for each test, as GoogleTest builds a new fixture object every time.
    int heightChanges = 0;
};

} // namespace

// Zero means the rows pass; any other result is also the number of the text that explains the
// refusal, so 2 and 7 are looked up with getText below.
TEST(CabInLogic, RowsAreRefusedWithTheirText)
{
    const struct
    {
        const char* name;
        // Cabinet id, count, total and hooks, in that order; an id of 0 stands for no cabinet
        // chosen.
        std::vector<TCabRow> rows;
        int refusal;
    } cases[] = {
        {"fine, empty count", {{5, "", "4", "H1"}, {6, "2", "", ""}}, 0},
        {"empty rows pass", {{0, " ", "", ""}}, 0},
        {"hook without cabinet", {{0, "", "", "H7"}}, 2},
        {"count not a number", {{5, "3a", "", ""}}, 3},
        {"total not a number", {{5, "1", "x", ""}}, 3},
        {"cabinet twice", {{5, "1", "", ""}, {5, "", "", ""}}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because cabinet 5 turns up in several of them and must count as
        // repeated only within one.
        TItemList seen;
        EXPECT_EQ(CabInLogic::checkRows(c.rows, seen), c.refusal);
    }
    EXPECT_TRUE(CabInFrameUnit::getText(2).startsWith(QStringLiteral("In einer Zeile ist kein Schrank")));
    EXPECT_TRUE(CabInFrameUnit::getText(7).contains(QStringLiteral("mehrfach")));
}

TEST_F(CabInFrameTest, AKeyWithoutCabinetsShowsOneEmptyRowAlsoInEditState)
{
    frame->showKey(key);
    EXPECT_EQ(frame->rowCount(), 1);
    EXPECT_EQ(frame->CabinetCombo->currentText(), QStringLiteral("-"));
    frame->setEditState();
    // The only row is still empty, so the edit state adds no second one.
    EXPECT_EQ(frame->rowCount(), 1);
    EXPECT_TRUE(frame->CabinetCombo->isEnabled());
    EXPECT_FALSE(frame->CntEd->isReadOnly());
    frame->setBrowseState();
    EXPECT_TRUE(frame->CntEd->isReadOnly());
    EXPECT_FALSE(frame->CabinetCombo->isEnabled());
}

// With no cabinet to choose the combo explains how to make one; a tooltip draws a carriage return as a space,
// so the stored break must reach it as a line feed.
TEST_F(CabInFrameTest, WithoutCabinetsTheHintBreaksItsLineWhereItsTextDoes)
{
    for (int64_t cabinet : {cabA, cabB})
        ASSERT_TRUE(db().deleteRecord(cabinet));
    frame->showKey(key);
    frame->setEditState();
    const QString hint = frame->CabinetCombo->toolTip();
    EXPECT_FALSE(hint.contains(QLatin1Char('\r'))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("anlegen,\nindem"))) << hint.toStdString();
}

TEST_F(CabInFrameTest, OneCabinetShowsTheOldHookTextAndASaveMovesItOntoTheLinks)
{
    db().link(key, cabA, KeyClass, CabinetClass);
    // The old place of the hook text is the key record itself, not a link.
    db().setValue(key, "cabpos", "Haken 12");
    frame->showKey(key);
    ASSERT_EQ(frame->rowCount(), 1);
    EXPECT_EQ(frame->PosEd->text(), QStringLiteral("Haken 12"));

    frame->setEditState(); // every row has a cabinet: an empty one is added
    ASSERT_EQ(frame->rowCount(), 2);
    EXPECT_GT(heightChanges, 0);
    EXPECT_NE(frame->findChild<QComboBox*>(QStringLiteral("CabinetCombo1")), nullptr);
    choose(1, cabB);
    // The spaces are typed on purpose: the link must end up with "2".
    frame->row(1).count->setText(QStringLiteral(" 2 "));
    frame->row(1).total->setText(QStringLiteral("5"));
    frame->row(1).hooks->setText(QStringLiteral("H1, H2"));
    // CntEd belongs to row 0, so this "1" is expected on the link to cabA.
    frame->CntEd->setText(QStringLiteral("1"));
    QString message;
    ASSERT_TRUE(frame->saveRows(message, true));
    EXPECT_EQ(db().peekValue(key, "cabpos"), QByteArray("Haken 12")); // a check writes nothing
    ASSERT_TRUE(frame->saveRows(message, false)) << message.toStdString();
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(db().peekValue(key, "cabpos").isEmpty());
    EXPECT_EQ(attribute(cabA, "po"), QByteArray("Haken 12"));
    EXPECT_EQ(attribute(cabA, "ct"), QByteArray("1"));
    EXPECT_EQ(attribute(cabB, "ct"), QByteArray("2"));
    EXPECT_EQ(attribute(cabB, "tl"), QByteArray("5"));
    EXPECT_EQ(attribute(cabB, "po"), QByteArray("H1, H2"));
    // Asked from the cabinet's side, to show that the link can be found from both ends.
    EXPECT_TRUE(db().isLinkedTo(cabB, KeyClass, key));

    frame->showKey(key);
    EXPECT_EQ(frame->rowCount(), 2);
    EXPECT_EQ(frame->getCabinetIds()->ids(), (std::vector<int64_t>{cabA, cabB}));
}

TEST_F(CabInFrameTest, ARefusedCheckOrLockWritesNothing)
{
    db().link(key, cabA, KeyClass, CabinetClass);
    db().setValue(key, "cabpos", "Haken 3");
    frame->showKey(key);
    frame->setEditState();
    // Row 0 already holds cabA, so choosing it in the added row 1 makes a duplicate, refusal 7.
    choose(1, cabA);
    QString message;
    EXPECT_FALSE(frame->saveRows(message, false));
    EXPECT_EQ(message, CabInFrameUnit::getText(7));

    choose(1, cabB);
    lockByOtherProcess(cabB);
    EXPECT_FALSE(frame->saveRows(message, false));
    EXPECT_TRUE(message.contains(QStringLiteral("other@pc9"))) << message.toStdString();
    // One locked cabinet stops the whole save: cabB gets no link, and the old text is not moved to
    // cabA either.
    EXPECT_FALSE(db().isLinkedTo(key, CabinetClass, cabB));
    EXPECT_EQ(db().peekValue(key, "cabpos"), QByteArray("Haken 3"));
}

TEST_F(CabInFrameTest, CurrentCabinetPreselectionAndBrowseTyping)
{
    frame->showKey(key);
    frame->preselectCabinet(cabB);
    EXPECT_EQ(frame->CabinetCombo->currentData().toLongLong(), cabB);
    frame->preselectCabinet(cabA); // a cabinet is chosen already
    EXPECT_EQ(frame->CabinetCombo->currentData().toLongLong(), cabB);

    // The link is written straight to the store, so the key has to be shown again before the frame
    // reports cabA.
    db().link(key, cabA, KeyClass, CabinetClass);
    frame->showKey(key);
    EXPECT_EQ(frame->getCurrentCabinet(), cabA);
    frame->setBrowseState();
    QTest::keyClick(frame->CntEd, Qt::Key_7);
    // Exactly one message in the whole test: the typed 7 is answered with a dialog and doesn't
    // reach the field.
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(frame->CntEd->text().isEmpty());
}
