/*
 * Drives the frame that lists the copies of one key, from loading and layout to new markings,
 * cabinet changes, rights and the popup menu. Tests write holdings into the key's "own" field or
 * create pieces directly, and loadKey turns them into grid rows below a header row. A menu handler
 * opens the edit panel and EdSaveBtnClick stores its fields, then the tests read the store back.
 * Messages go to the recorded dialogs, where an answer has to be queued before the step that asks.
 * The range parser is tested on its own without a fixture.
 */
#include "foundation/ParamsUnit.h"
#include "platform/Dialogs.h"
#include "shell/ContentFormUnit.h"
#include "shell/StringGrid.h"
#include "shell/WindowFrameUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/MiniDBUnit.h"
#include "store/UniquePiecesUnit.h"
#include "store/UserAuthUnit.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/support/GridMouse.h"
#include "tools/StampedKeysFrameUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

namespace morvek::test {
namespace {

// Marking copies and placing them change the key: the tests' user may edit keys.
class StampedKeysTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        // Granted after the base set-up, so these rights replace whatever that step left in place.
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    }
    void TearDown() override
    {
        // CurrentUserAuth() hands out state that outlives a single test. Taking the rights away
        // here keeps them from leaking into the next one.
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        PrintingFixture::TearDown();
    }
};

// The header counts as a row, so a grid without copies has one row, not zero. The sum is compared
// with sumText() and also by its leading "0 ", which would catch a wrong number coming from
// sumText() itself.
TEST_F(StampedKeysTest, KeyWithoutCopiesShowsAnEmptyGridAndNone)
{
    const int64_t bare = add(4, QByteArrayLiteral("Schlüssel ohne Kennung"));
    TStampedKeysFrame frame;
    frame.loadKey(bare);
    auto* grid = frame.findChild<TStringGrid*>(QStringLiteral("Grid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("SumLabel"))->text(), StampedKeysFrameUnit::sumText(0, bare));
    EXPECT_TRUE(frame.findChild<QLabel*>(QStringLiteral("SumLabel"))->text().startsWith(QStringLiteral("0 ")));
    EXPECT_TRUE(
        frame.findChild<QLabel*>(QStringLiteral("KeyNameLabel"))->text().startsWith(QString::fromUtf8("Schlüssel")));
}

TEST_F(StampedKeysTest, CopiesShowTheirHolderAndReloadAfterAChange)
{
    addPossession(QStringLiteral("Meier"), QString());
    const int64_t cabinet = add(8, QByteArrayLiteral("Schrank A"));
    TStampedKeysFrame frame;
    frame.loadKey(key);
    auto* grid = frame.findChild<TStringGrid*>(QStringLiteral("Grid"));
    ASSERT_EQ(grid->rowCount(), 2);
    QString date;
    ParamsUnit::isoToDisplayDate(date, QStringLiteral("2024-03-05"));
    // Cells are addressed column first, then row, and a filled cell's text starts with a blank
    // that belongs to the expected value.
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral(" A-7"));
    EXPECT_EQ(grid->cell(3, 1), QLatin1Char(' ') + date);
    EXPECT_EQ(grid->cell(4, 1), QStringLiteral(" D-1"));
    EXPECT_TRUE(grid->cell(5, 1).contains(QStringLiteral("Meier"))) << grid->cell(5, 1).toStdString();
    EXPECT_NE(grid->object(0, 1), nullptr);

    // A second copy kept in a cabinet; 0 reloads the key shown.
    setField(key, "own", db().getValueW(key, "own") + QStringLiteral(";C%1=1|2024-01-02||||A-8|||%1").arg(cabinet));
    frame.loadKey(0);
    EXPECT_EQ(frame.shownKey(), key);
    ASSERT_EQ(grid->rowCount(), 3);
    // The order of the two copies is not assumed. If A-8 is not in row 1 it has to be in row 2,
    // and the check that follows fails when it is in neither.
    const int other = grid->cell(0, 1) == QStringLiteral(" A-8") ? 1 : 2;
    EXPECT_EQ(grid->cell(0, other), QStringLiteral(" A-8"));
    EXPECT_EQ(grid->cell(1, other), QStringLiteral(" Schrank A"));
    EXPECT_TRUE(frame.findChild<QLabel*>(QStringLiteral("SumLabel"))->text().startsWith(QStringLiteral("2 ")));

    // A holding without a marking is listed for its actions, but the sum counts the marked copies only.
    const int64_t other2 = add(5, QByteArrayLiteral("Schulz"));
    // The entry stops after the date and so carries no marking. The grid then has four rows: the
    // header, A-7, A-8 and this holding.
    setField(key, "own", db().getValueW(key, "own") + QStringLiteral(";E%1=3|2024-02-01").arg(other2));
    frame.loadKey(0);
    ASSERT_EQ(grid->rowCount(), 4);
    int marked = 0;
    // Counts the rows whose first column holds more than blanks; trimming is needed because cells
    // may start with one. Three holdings give 2 here, the number the sum has to show.
    for (int row = 1; row < grid->rowCount(); ++row)
        marked += grid->cell(0, row).trimmed().isEmpty() ? 0 : 1;
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("SumLabel"))->text(), StampedKeysFrameUnit::sumText(2, key));
}

TEST_F(StampedKeysTest, WindowIsReadOnlyAndShowsTheKeysCopies)
{
    addPossession(QStringLiteral("Meier"), QString());
    TContentForm form;
    form.resize(1280, 800);
    // The caller owns the returned window. It is declared after the form and therefore destroyed
    // before it, so the form cannot delete it a second time.
    std::unique_ptr<TWindowFrame> window(TStampedKeysFrame::openForKey(&form, key));
    ASSERT_NE(window, nullptr);
    auto* frame = window->findChild<TStampedKeysFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(window->footPanel()->isVisibleTo(window.get()));
    EXPECT_FALSE(frame->EdPanel->isVisibleTo(frame));
    EXPECT_EQ(frame->KennungLabel->text(), StampedKeysFrameUnit::markingLabelText());
    EXPECT_EQ(frame->Grid->rowCount(), 2);
    EXPECT_EQ(TStampedKeysFrame::openForKey(nullptr, key), nullptr);

    // A holder of a long name: the window is as wide as the columns, none of them behind a scroll bar.
    addPossession(QStringLiteral("Dr. Maximiliane Zimmermann-Öztürk (Verwaltung Campus Nord)"), QString());
    form.show();
    window.reset(TStampedKeysFrame::openForKey(&form, key));
    // The reset has just deleted the window that the old frame pointer led into, so the frame must
    // be looked up again before it is used. The same holds after the next reset below.
    frame = window->findChild<TStampedKeysFrame*>();
    window->show();
    QApplication::processEvents();
    EXPECT_FALSE(frame->Grid->horizontalScrollBar()->isVisible());
    // Nor is the name cut inside its column.
    const int holderCol = frame->Grid->colCount() - 1, longRow = frame->Grid->rowCount() - 1;
    // The new holder is expected in the last row and the last column. The assertion on the name
    // makes sure that the width check measures this long text and not some shorter one.
    const QString holder = frame->Grid->cell(holderCol, longRow);
    ASSERT_TRUE(holder.contains(QStringLiteral("Öztürk"))) << holder.toStdString();
    EXPECT_GE(frame->Grid->colWidth(holderCol), frame->Grid->fontMetrics().horizontalAdvance(holder));
    form.hide();

    // A long marking, holder and key name: every column and the name are as wide as their texts.
    const QString longName = QStringLiteral("Generalhauptschlüssel Schließanlage Campus Nord, Verwaltungsgebäude B");
    setField(key, "n", longName);
    // Marking and name are changed in the store only, so a newly opened window is needed to read
    // them and size its columns afresh.
    setField(key, "own", db().getValueW(key, "own").replace(QStringLiteral("A-7"), QStringLiteral("GS-2024-00815-N")));
    form.show();
    window.reset(TStampedKeysFrame::openForKey(&form, key));
    frame = window->findChild<TStampedKeysFrame*>();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(frame->KeyNameLabel->text(), longName);
    const QString wholeHolder = frame->Grid->cell(frame->Grid->colCount() - 1, frame->Grid->rowCount() - 1);
    EXPECT_TRUE(wholeHolder.contains(QStringLiteral("Campus Nord"))) << wholeHolder.toStdString();
    EXPECT_GE(frame->KeyNameLabel->width(), frame->KeyNameLabel->fontMetrics().horizontalAdvance(longName));
    // The cell's painter keeps a focus margin on either side of the text.
    const int margins = 2 * (frame->Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // Starts at row 0, so the header captions have to fit their columns as well as the copies'
    // texts.
    for (int col = 0; col < frame->Grid->colCount(); ++col)
        for (int row = 0; row < frame->Grid->rowCount(); ++row) {
            const QString text = frame->Grid->cell(col, row);
            EXPECT_GE(frame->Grid->columnWidth(col), frame->Grid->fontMetrics().horizontalAdvance(text) + margins)
                << text.toStdString();
        }
    form.hide();

    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    // The window measured above is destroyed first so that it cannot appear in the pictures beside
    // the one opened for each size.
    window.reset();
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        form.resize(size);
        form.show();
        std::unique_ptr<TWindowFrame> shown(TStampedKeysFrame::openForKey(&form, key));
        shown->show();
        QApplication::processEvents();
        form.grab().save(shots + QStringLiteral("/StampedKeys-%1.png").arg(size.width()));
    }
}

// A range needs two plain numbers, rising and starting above zero: "5-3", "0-5", "-5" and "A1-A5"
// are turned down. Size matters too, as "1-200" is refused while "1-101" is still accepted. The
// digit count comes from the text as written, so "007-012" yields 7, 12 and 3, and rangeNumber(7,
// 3) pads the number back to "007".
TEST(StampedKeysRangeTest, OnlyDigitRangesOfAtMostHundredAreRanges)
{
    struct Case
    {
        const char* text;
        bool range;
        int first, last, digits;
    } cases[] = {{"007-012", true, 7, 12, 3}, {"1-200", false, 0, 0, 0}, {"5-3", false, 0, 0, 0},
                 {"-5", false, 0, 0, 0},      {"0-5", false, 0, 0, 0},   {"A1-A5", false, 0, 0, 0},
                 {"1-101", true, 1, 101, 1}};
    for (const Case& c : cases) {
        int first = 0, last = 0, digits = 0;
        EXPECT_EQ(StampedKeysFrameUnit::parseRange(QString::fromLatin1(c.text), first, last, digits), c.range)
            << c.text;
        // The three results are compared only for accepted texts; what they hold after a refusal
        // is not part of the contract tested here.
        if (c.range) {
            EXPECT_EQ(std::make_tuple(first, last, digits), std::make_tuple(c.first, c.last, c.digits)) << c.text;
        }
    }
    EXPECT_EQ(StampedKeysFrameUnit::rangeNumber(7, 3), QStringLiteral("007"));
}

TEST_F(StampedKeysTest, NewMarkingsAreOneCopyOrARangeOnRequest)
{
    key = add(4, QByteArrayLiteral("Schlüssel Nord 1"));
    TStampedKeysFrame frame;
    frame.loadKey(key);
    // An answer of 0 means that no question is expected, so none is queued. "007-012" answered
    // with yes makes 12 - 7 + 1 = 6 copies; "20-21" answered with no makes a single copy marked
    // "20-21". Texts that are no range also become one copy, marked as typed.
    const struct
    {
        const char* text;
        int answer;
        int added;
    } cases[] = {
        {"007-012", platform::drYes, 6}, {"1-200", 0, 1}, {"5-3", 0, 1}, {"-5", 0, 1}, {"20-21", platform::drNo, 1}};
    // piecesOfKey() may return null for a key without copies, which counts as zero here and in the
    // loop.
    int expected = UniquePiecesUnit::piecesOfKey(key) ? UniquePiecesUnit::piecesOfKey(key)->count() : 0;
    for (const auto& c : cases) {
        if (c.answer)
            m_ui->dialogs.queueAnswer(c.answer);
        frame.NewMenuClick();
        // The grid is locked while the panel is open, so the selected row cannot change under an
        // unfinished entry. Saving unlocks it again.
        EXPECT_FALSE(frame.Grid->isEnabled());
        frame.StampEd->setText(QString::fromLatin1(c.text));
        frame.EdSaveBtnClick();
        expected += c.added;
        auto pieces = UniquePiecesUnit::piecesOfKey(key);
        EXPECT_EQ(pieces ? pieces->count() : 0, expected) << c.text;
        EXPECT_TRUE(frame.Grid->isEnabled());
    }
    EXPECT_NE(UniquePiecesUnit::findPiece(key, QStringLiteral("007")), 0);
    EXPECT_NE(UniquePiecesUnit::findPiece(key, QStringLiteral("012")), 0);
    EXPECT_NE(UniquePiecesUnit::findPiece(key, QStringLiteral("20-21")), 0);
    EXPECT_EQ(m_ui->dialogs.shown().size(), 2) << "the range question only for digit ranges";

    // The recorded messages are dropped first, so the last text can only come from saving the
    // empty marking.
    m_ui->dialogs.clear();
    frame.NewMenuClick();
    frame.StampEd->clear();
    frame.EdSaveBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(175));
}

// The store refuses the pieces of the given markings.
class RefusingFrame : public TStampedKeysFrame
{
public:
    QStringList refused;
    // Every marking passed to createPiece in call order, refused ones included, which shows where
    // a range stopped.
    QStringList asked;

protected:
    int64_t createPiece(int64_t keyId, const QString& marking) override
    {
        asked << marking;
        // A result of 0 tells the frame that no piece was made. Other markings go on to the real
        // method, so those copies do reach the store.
        return refused.contains(marking) ? 0 : TStampedKeysFrame::createPiece(keyId, marking);
    }
};

// Two neighbouring markings are refused on purpose. The frame creates 007 and 008, fails at 009
// and must not ask for 010; if it went on, 010 would appear in the asked list and bring a second
// error. The frame must also leave edit mode after the failure, with the panel closed and the grid
// unlocked.
TEST_F(StampedKeysTest, ARefusedCopyStopsTheRangeWithOnlyTheFirstErrorShown)
{
    key = add(4, QByteArrayLiteral("Schlüssel Süd 2"));
    RefusingFrame frame;
    frame.refused = {QStringLiteral("009"), QStringLiteral("010")};
    frame.loadKey(key);
    m_ui->dialogs.queueAnswer(platform::drYes);
    frame.NewMenuClick();
    frame.StampEd->setText(QStringLiteral("007-012"));
    frame.EdSaveBtnClick();
    ASSERT_EQ(m_ui->dialogs.shown().size(), 2) << "the range question and one error";
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(176) + QStringLiteral(" (009)"));
    EXPECT_EQ(frame.asked, (QStringList{"007", "008", "009"})) << "the range stops at the refusal";
    // The copies made before the refusal stay.
    auto pieces = UniquePiecesUnit::piecesOfKey(key);
    EXPECT_EQ(pieces ? pieces->count() : 0, 2);
    EXPECT_NE(UniquePiecesUnit::findPiece(key, QStringLiteral("008")), 0);
    EXPECT_TRUE(frame.Grid->isEnabled());
    EXPECT_FALSE(frame.EdPanel->isVisibleTo(&frame));
}

TEST_F(StampedKeysTest, EditingACopyChangesOnlyItsCabinetAndHook)
{
    key = add(4, QByteArrayLiteral("Schlüssel West 3"));
    const int64_t cabinet = add(8, QByteArrayLiteral("Schrank Z"));
    TStampedKeysFrame frame;
    frame.loadKey(key);
    frame.NewMenuClick();
    frame.StampEd->setText(QStringLiteral("W-1"));
    frame.EdSaveBtnClick();
    ASSERT_EQ(frame.Grid->rowCount(), 2);
    // The edit handler works on the grid's current row, so the copy has to be selected before the
    // call.
    frame.Grid->setRow(1);
    frame.EditDepotMenuClick();
    EXPECT_FALSE(frame.StampEd->isEnabled());
    EXPECT_EQ(frame.StampEd->text(), QStringLiteral("W-1"));
    frame.CabinetCombo->setCurrentIndex(frame.CabinetCombo->findData(QVariant::fromValue<qlonglong>(cabinet)));
    frame.HookEd->setText(QStringLiteral("12"));
    // Setting text from code works even on a disabled field, so this checks that saving itself
    // keeps the old marking and does not merely rely on the locked input.
    frame.StampEd->setText(QStringLiteral("W-2")); // ignored: the marking stays
    frame.EdSaveBtnClick();
    const int64_t piece = UniquePiecesUnit::findPiece(key, QStringLiteral("W-1"));
    ASSERT_NE(piece, 0);
    EXPECT_EQ(UniquePiecesUnit::findPiece(key, QStringLiteral("W-2")), 0);
    int64_t at = 0;
    QString hook;
    ASSERT_TRUE(UniquePiecesUnit::getPieceCabinet(piece, at, hook));
    EXPECT_EQ(at, cabinet);
    EXPECT_EQ(hook, QStringLiteral("12"));
    EXPECT_EQ(frame.Grid->cell(1, 1), QStringLiteral(" Schrank Z"));
}

// A user whose keys right is limited to his cabinet changes a marked copy of his key as he changes the key: the
// copy's cabinet and hook are offered for a copy in his cabinet and refused, naming the copy, when it is to hang in
// another; a copy hanging in another cabinet is offered nothing and refused when pressed anyway.
TEST_F(StampedKeysTest, AMarkedCopyIsHungOnlyWhereTheKeysRightReaches)
{
    key = add(4, QByteArrayLiteral("Schlüssel Ost 1"));
    const int64_t own = add(8, QByteArrayLiteral("Schrank A"));
    const int64_t other = add(8, QByteArrayLiteral("Schrank B"));
    const int64_t user = add(1, QByteArrayLiteral("Anna"));
    link(user, own);
    link(key, own);
    RunStateUnit::runState().LoggedUserId = user;
    RunStateUnit::runState().LoggedIn = true;
    // Both copies are made, and the second one hung in the foreign cabinet, before the keys right
    // is narrowed below.
    const int64_t mine = UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("M-1"), ProgramOwnWrite);
    const int64_t away = UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("M-2"), ProgramOwnWrite);
    ASSERT_TRUE(UniquePiecesUnit::setPieceCabinet(away, other, QStringLiteral("7"), ProgramOwnWrite));
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] = UaAssignedCabinet;
    TStampedKeysFrame frame;
    frame.resize(900, 500);
    frame.loadKey(key);
    // Finds a copy by the piece id attached to its row, since its position may change when the
    // grid is refilled after a save. Returns -1 when no row carries the piece.
    const auto rowOf = [&](int64_t piece) {
        for (int row = frame.Grid->fixedRows(); row < frame.Grid->rowCount(); ++row)
            if (const auto* l = dynamic_cast<const TUniquePieces_LineInfo*>(frame.Grid->object(0, row));
                l && l->pieceId == piece)
                return row;
        return -1;
    };
    // The start values stay in place when the copy has no cabinet, so {0, empty} stands for a copy
    // that hangs nowhere.
    const auto placeOf = [&](int64_t piece) {
        int64_t at = 0;
        QString hook;
        UniquePiecesUnit::getPieceCabinet(piece, at, hook);
        return std::pair{at, hook};
    };
    const QString pieceCaption = UnitMorvek100::getClassCaption(&db(), 66, false).text;
    // The order of the cases matters: the first attempt is refused and must leave the copy without
    // cabinet or hook, the second then hangs the same copy in the user's own cabinet. The third
    // copy stays where it was, with hook 7. Only the refusal on saving names the copy; the one on
    // pressing the menu ends after the missing right.
    const struct
    {
        const char* name;
        int64_t piece;
        bool offered;
        int64_t to;
        std::pair<int64_t, QString> after;
        QString told;
    } cases[] = {
        {"his copy into the other cabinet", mine, true, other, {0, {}},
         UnitMorvek100::getText(42) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanEditKeys) +
             QStringLiteral("\r\r") + pieceCaption + QStringLiteral(": ") +
             QString::fromUtf8(db().getValue(mine, "emb"))},
        {"his copy into his cabinet", mine, true, own, {own, QStringLiteral("12")}, {}},
        {"the copy hanging in the other cabinet", away, false, own, {other, QStringLiteral("7")},
         UnitMorvek100::getText(42) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanEditKeys)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = rowOf(c.piece);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(rightClickGridRow(frame.Grid, row));
        EXPECT_EQ(frame.EditDepotMenu->isEnabled(), c.offered);
        // The file's bytes are kept before the action so that a refusal can be shown to have
        // written nothing. The accepted case is left out of that comparison because it has to
        // write.
        const QByteArray stored = readFile(dataPath());
        m_ui->dialogs.clear();
        // A disabled QAction ignores trigger(). Enabling it by force brings the call through to
        // the handler, which has to refuse by itself and not count on the greyed-out menu.
        frame.EditDepotMenu->setEnabled(true);
        frame.EditDepotMenu->trigger();
        if (c.offered) {
            ASSERT_TRUE(frame.EdPanel->isVisibleTo(&frame));
            frame.CabinetCombo->setCurrentIndex(frame.CabinetCombo->findData(QVariant::fromValue<qlonglong>(c.to)));
            frame.HookEd->setText(QStringLiteral("12"));
            // Taken while the panel is still open and filled, before saving closes it. The
            // cabinet's id in the name keeps the pictures of the two cases apart.
            if (const QString shots = qEnvironmentVariable("MORVEK_SHOTS"); !shots.isEmpty())
                for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                    frame.resize(size);
                    frame.grab().save(QStringLiteral("%1/MarkedCopyPlace-%2-%3.png").arg(shots).arg(c.to).arg(size.width()));
                }
            frame.EdSaveBtnClick();
        } else {
            EXPECT_FALSE(frame.EdPanel->isVisibleTo(&frame));
        }
        // All messages are joined, so an unexpected second one fails the comparison, and an empty
        // text means that nothing was shown.
        QStringList told;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            told << r.text;
        EXPECT_EQ(told.join(u'|').toStdString(), c.told.toStdString());
        EXPECT_EQ(placeOf(c.piece), c.after);
        if (!c.told.isEmpty()) {
            EXPECT_EQ(readFile(dataPath()), stored) << "the data file was written";
        }
    }
}

// A right click on a copy makes it the copy the menu acts on: a return for the copy a person holds, none for
// the one kept in a cabinet.
TEST_F(StampedKeysTest, ARightClickedCopyIsTheOneItsMenuActsOn)
{
    addPossession(QStringLiteral("Meier"), QString());
    const int64_t cabinet = add(8, QByteArrayLiteral("Schrank A"));
    setField(key, "own", db().getValueW(key, "own") + QStringLiteral(";C%1=1|2024-01-02||||A-8|||%1").arg(cabinet));
    TStampedKeysFrame frame;
    frame.resize(900, 500);
    frame.loadKey(key);
    ASSERT_EQ(frame.Grid->rowCount(), 3);
    // Clicking both rows in turn forces the current row to move at least once. Which copy sits in
    // which row is read from the marking: A-7 is with Meier and can be returned, A-8 hangs in the
    // cabinet and cannot.
    for (int row : {2, 1}) {
        const bool held = frame.Grid->cell(0, row) == QStringLiteral(" A-7");
        ASSERT_TRUE(rightClickGridRow(frame.Grid, row));
        EXPECT_EQ(frame.Grid->row(), row);
        EXPECT_EQ(frame.ReturnMenu->isEnabled(), held) << row;
    }
}

TEST_F(StampedKeysTest, PopupOffersTheActionsOfTheCopysHolderAndHandsTheChoiceBack)
{
    addPossession(QStringLiteral("Meier"), QString());
    TStampedKeysFrame frame;
    frame.loadKey(key);
    ASSERT_EQ(frame.Grid->rowCount(), 2);
    frame.Grid->setRow(1);
    // Called directly, without a mouse click, so the row set just before decides which actions are
    // enabled.
    frame.GridPopupMenuPopup();
    EXPECT_TRUE(frame.ReturnMenu->isEnabled());
    EXPECT_TRUE(frame.LostMenu->isEnabled());
    EXPECT_TRUE(frame.ShowPersonMenu->isEnabled());
    EXPECT_FALSE(frame.IssueMenu->isEnabled());
    EXPECT_FALSE(frame.FoundMenu->isEnabled());
    EXPECT_FALSE(frame.NotDefectMenu->isEnabled());
    EXPECT_TRUE(frame.NewMenu->isEnabled());

    // chooseAction checks the action against the selected copy and returns false when it does not
    // fit. The two refusals come first and must not stand in the way of the valid choice after
    // them.
    EXPECT_FALSE(frame.chooseAction(tmFound)) << "found again only for a lost copy";
    EXPECT_FALSE(frame.chooseAction(tmDamaged)) << "defect only for a copy nobody holds";
    ASSERT_TRUE(frame.chooseAction(tmLost));
    EXPECT_EQ(frame.ChosenAction, tmLost);
    // The caller reads the choice from ChosenAction and ChosenLine. Both pointers are asserted
    // before use, as a null one would end the whole test program and not just this test.
    ASSERT_NE(frame.ChosenLine, nullptr);
    ASSERT_NE(frame.ChosenLine->entry, nullptr);
    EXPECT_TRUE(frame.ChosenLine->ownsEntry);
    EXPECT_EQ(frame.ChosenLine->marking, QStringLiteral("A-7"));
}

} // namespace
} // namespace morvek::test
