/*
 * Exercises the basket, a shared table of remembered records and holdings, from filling single
 * rows to handing over or taking back the marked rows as one batch. Tests fill the table directly
 * or through shell::toolServices(), mark rows in the window's grid and book through applyOnForm or
 * a click on Apply. The outcome is then read from the result, the records' own and cnt fields, the
 * history lines, what RecordingPrint received and the rows left over. Table, window, memorized
 * returns and installed services outlive a single test, so the fixture sets them up afresh and
 * takes them down again.
 */
#include "foundation/ErrorUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameTransferUnit.h"
#include "platform/Clock.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/AccessRefusal.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/LogFilesUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreWorker.h"
#include "tests/support/TypedHolder.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/BasketGridUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/ToolsUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <functional>
#include <optional>

namespace morvek::test {
namespace {

constexpr int KeyClass = 4, PersonClass = 5, DoorClass = 3;

// Records what the basket hands to printing.
class RecordingPrint : public shell::PrintServices
{
public:
    // Both arguments are owned here and end with the call, so only the id and the number of
    // transfers are kept. A missing possession is recorded as 0, and so is a missing transfer
    // list.
    void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                            std::unique_ptr<TDoneTransfersList> transfers) override
    {
        receipts.append(possession ? possession->itemId : 0);
        receiptTransfers = transfers ? transfers->count() : 0;
    }
    void printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers,
                               bool holdingsOverview) override
    {
        protocols.append(personId);
        protocolTransfers = transfers ? transfers->count() : 0;
        overview = holdingsOverview;
    }
    // The two lists grow by one entry for each call, so an empty list proves that nothing was
    // printed. The counts and the overview flag hold the last call only.
    QList<int64_t> receipts, protocols;
    int receiptTransfers = 0, protocolTransfers = 0;
    bool overview = false;
};

// Provides two persons and three keys, S 1 to S 3, each with five copies of which all are in
// stock. A key issued once therefore reads 4 in cnt, and one taken back reads 5 again.
class BasketTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A fatal failure in the base SetUp does not leave this function by itself; going on would
        // create records in a store that may not be open.
        if (HasFatalFailure())
            return;
        m_oldBase = PgmSet().baseFolder;
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
        // The printer is a member of the fixture and the services keep only its address, so
        // TearDown has to withdraw it before the fixture object ends.
        shell::setPrintServices(&print);
        ToolsUnit::installToolServices();
        emptyBasket();
        person = db().newNamedRecord(PersonClass, "Paula Prell", {});
        other = db().newNamedRecord(PersonClass, "Otto Ohm", {});
        for (const char* name : {"S 1", "S 2", "S 3"}) {
            const int64_t id = db().newNamedRecord(KeyClass, name, {});
            db().setValue(id, "cnt", "5");
            db().setValue(id, "total", "5");
            keys.push_back(id);
        }
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        // Returns remembered by an earlier test would otherwise be offered for putting back in
        // this one.
        BasketWinUnit::MemorizedReturns().reset();
    }
    void TearDown() override
    {
        // The window goes before the table it shows is emptied, and the services are withdrawn
        // after both. The base fixture comes last, since the steps above still use what it set up.
        BasketWinUnit::destroyBasketForm();
        emptyBasket();
        BasketWinUnit::MemorizedReturns().reset();
        shell::setToolServices(nullptr);
        shell::setPrintServices(nullptr);
        PgmSet().baseFolder = m_oldBase;
        ToolsFixture::TearDown();
    }
    static void emptyBasket()
    {
        TBasketTable* basket = BasketTableUnit::BasketTable();
        // The order builds the starting state: everything out, the header as row 0, then one blank
        // row 1. An empty basket therefore counts 2, and the first record added fills the blank
        // row instead of adding one.
        basket->clear(true);
        basket->buildHeader();
        basket->getRow(1);
    }
    TBasketTable& basket() { return *BasketTableUnit::BasketTable(); }
    platform::ScriptedDialogs& dialogs() { return m_ui->dialogs; }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            texts << r.text;
        return texts;
    }
    bool anyShownStartsWith(int textId) const
    {
        const QString start = LngUnit::lngTextById(textId).left(20);
        for (const QString& t : shownTexts())
            if (t.startsWith(start))
                return true;
        return false;
    }
    // Issues the key to the holder through the store, as an earlier handover would have.
    QString issue(int64_t item, int64_t holder)
    {
        // bookHolding fills in the GUID of the new entry but leaves the stock alone, so cnt is
        // lowered separately below. No history line is written on this way, which is why tests
        // that issue first can still expect transferLines() to be 0.
        QString guid;
        HolderUnit::bookHolding(ProgramOwnWrite, guid, item, false, {UnitMorvek100::owAPerson, holder}, 1, ParamsUnit::todayYmd(), 0,
                                QString(), QString(), QString(), QString(), QString(), 0, QString());
        QString cnt = db().getValueW(item, "cnt");
        // Access and bracket are scope objects: they end in reverse order at the return, the
        // bracket first, so the change is closed while write access is still held.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(item, "cnt", QString::number(cnt.toInt() - 1));
        return guid;
    }
    std::unique_ptr<TOwnerInfo> possessionOf(int64_t item, int64_t holder)
    {
        // Gives the first entry only, or null when the holder has none. The clone is needed
        // because the list owns its entries and ends with this function.
        auto list = HolderUnit::loadOwnerList(item, holder, false);
        if (!list || list->count() == 0)
            return nullptr;
        return list->at(0)->clone();
    }
    int transferLines()
    {
        int n = 0;
        // Counts by the start of the action name, so the different kinds of transfer, such as
        // Trans2, are all included.
        for (const QByteArray& line : historyLines())
            n += line.contains("a=Trans") ? 1 : 0;
        return n;
    }
    TBasketForm* form()
    {
        // Creates the window when there is none. A pointer taken from here is dead after
        // destroyBasketForm, so tests that destroy the window must ask again.
        BasketWinUnit::ensureBasketForm();
        return BasketWinUnit::BasketForm();
    }
    BasketWinUnit::THandoverResult applyOnForm(int mode, int64_t target, bool overview = false, bool single = false,
                                               const QString& dateText = {})
    {
        // Does what a user does at the window: choose the mode, fill the fields, press Apply. It
        // marks no rows; the caller marks them before, and the marks survive the refresh(false).
        // An empty dateText keeps the date the window proposes.
        TBasketForm* f = form();
        f->Grid->refresh(false);
        // The mode comes before the fields, so that nothing the change of mode puts into them can
        // replace the values passed in.
        f->setMode(mode);
        if (!dateText.isEmpty())
            f->DateEd->setText(dateText);
        // A return has no new holder, as each row's possession already names the person giving
        // back; target is ignored then.
        if (mode != BasketWinUnit::bmReturn)
            UnitMorvek100Win::selectComboId(f->NewOwnerCombo, target);
        f->PrintOverviewCheck->setChecked(overview);
        f->PrintSingleCheck->setChecked(single);
        f->ApplyBtnClick();
        return f->lastResult();
    }

    RecordingPrint print;
    int64_t person = 0, other = 0;
    std::vector<int64_t> keys;

private:
    QString m_oldBase;
};

// ---------------------------------------------------------------- the basket table

TEST_F(BasketTest, RowsCountAndTakeTheirCabinetAndPossessionsOnce)
{
    // With no list of marked rows, everything counts as unmarked. The table already has two rows
    // here, the header and the blank one, and neither may show up in the statistics.
    TBasketStatisticsRec marked, unmarked;
    basket().makeStatistics(nullptr, marked, unmarked);
    EXPECT_EQ(unmarked.rows, 0) << "the blank row is not counted";
    EXPECT_EQ(basket().count(), 2);

    // The first key is kept in one cabinet and the second in two. A new row takes over the cabinet
    // only when there is exactly one, otherwise its cabinetId stays 0 and the user has to choose.
    db().link(keys[0], cabA, KeyClass, 8);
    db().link(keys[1], cabA, KeyClass, 8);
    db().link(keys[1], cabB, KeyClass, 8);
    TBasketRow* one = basket().addRecord(keys[0], QString(), 0, false, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(basket().count(), 2) << "the first add fills the blank row";
    EXPECT_EQ(one->cabinetId, cabA);
    EXPECT_EQ(one->getCellText(TBasketTable::colCabinet), QStringLiteral("Schrank A"));
    EXPECT_EQ(one->getCellText(TBasketTable::colCount), QStringLiteral("1"));
    EXPECT_EQ(basket().addRecord(keys[1], QString(), 0, false, 0)->cabinetId, 0) << "two cabinets give none";
    basket().addRecord(keys[1], QString(), 0, false, 0);
    EXPECT_EQ(basket().count(), 4) << "a record may be remembered twice";

    issue(keys[2], person);
    const auto possession = possessionOf(keys[2], person);
    ASSERT_NE(possession, nullptr);
    // Unlike plain records, which may appear twice, a possession already in the basket gives back
    // its existing row, so the count goes from 4 to 5 and stays there.
    TBasketRow* held = basket().addPossession(possession.get());
    EXPECT_EQ(basket().addPossession(possession.get()), held) << "a possession is remembered once";
    EXPECT_EQ(basket().count(), 5);
    EXPECT_FALSE(held->getCellText(TBasketTable::colIssued).isEmpty());

    TIntegerList rows;
    // Row 4 is the possession, after the header, the first key and the second key twice. That
    // leaves three unmarked rows, and the key added twice counts as two keys.
    rows.add(4);
    basket().makeStatistics(&rows, marked, unmarked);
    EXPECT_EQ(marked.rows, 1);
    EXPECT_EQ(marked.issued, 1);
    EXPECT_EQ(unmarked.rows, 3);
    EXPECT_EQ(unmarked.notIssued, 3);
    EXPECT_EQ(unmarked.keys, 3);
}

TEST_F(BasketTest, RowsTurnIntoOrdersOrNameTheirFault)
{
    // Row 1 becomes the holding of one copy, row 2 a key from stock; the cases below refer to them
    // by these numbers.
    issue(keys[0], person);
    const auto possession = possessionOf(keys[0], person);
    basket().addPossession(possession.get());
    basket().addRecord(keys[1], QString(), 0, false, 0);

    struct Case
    {
        int row;
        QString count;
        QString deadline;
        int status;
    };
    // Three copies are too many for row 1, as the person holds one. 31 February does not exist and
    // is refused, while text following a valid date is ignored. Row 0 is the header and cannot
    // become an order.
    const Case cases[] = {
        {2, "0", "", rNumberIsZeroOrNegative}, {2, "-2", "", rNumberIsZeroOrNegative},
        {2, "x", "", rNumberIsZeroOrNegative}, {1, "3", "", rNumberTooBig},
        {2, "1", "31.02.2030", DateErr},       {2, "1", "", rOk},
        {2, "1", "01.03.2030 and more", rOk},  {0, "1", "", rParametersErr},
    };
    for (const Case& c : cases) {
        if (TBasketRow* row = basket().basketRow(c.row)) {
            row->setCellText(TBasketTable::colCount, c.count);
            row->setCellText(TBasketTable::colDeadline, c.deadline);
        }
        // A fresh pointer for each case, so that a non-null one can only come from this
        // conversion; an order may exist only together with rOk.
        std::unique_ptr<TTransferOrder> order;
        EXPECT_EQ(BasketTableUnit::BasketRowToTransferOrder(&basket(), c.row, order), c.status)
            << c.count.toStdString() << " " << c.deadline.toStdString();
        EXPECT_EQ(order != nullptr, c.status == rOk);
    }
    std::unique_ptr<TTransferOrder> order;
    // The case of too many copies left a 3 in this row, which has to go before the row can be
    // converted.
    basket().basketRow(1)->setCellText(TBasketTable::colCount, QStringLiteral("1"));
    ASSERT_EQ(BasketTableUnit::BasketRowToTransferOrder(&basket(), 1, order), rOk);
    EXPECT_EQ(order->source.id, person);
    EXPECT_EQ(order->factor, 1);
    // The order names the GUID of the entry it takes from, which ties the return to this holding
    // and not just to the person.
    EXPECT_EQ(order->previousLineGuid, possession->guid);

    // Rows 1 and 3 marked, row 3 failing: its number comes back and row 1's order stays in the list.
    basket().addRecord(keys[2], QString(), 0, false, 0)->setCellText(TBasketTable::colCount, QStringLiteral("0"));
    TIntegerList marked;
    marked.add(1);
    marked.add(3);
    TTransferOrderList list;
    int failedRow = 0;
    EXPECT_EQ(BasketTableUnit::fillTransferOrders(&basket(), &list, &marked, failedRow), rNumberIsZeroOrNegative);
    EXPECT_EQ(failedRow, 3);
    ASSERT_EQ(list.count(), 1);
    // The order carries its basket row in referenceNumber, the way back from a booked order to the
    // row it was made from.
    EXPECT_EQ(list.at(0)->referenceNumber, 1);
}

TEST_F(BasketTest, QuantityEditsOfKeysMustBeWholeNumbersOfAtLeastZero)
{
    basket().addRecord(keys[0], QString(), 0, false, 0);
    basket().addRecord(db().newNamedRecord(DoorClass, "Tür 1", {}), QString(), 0, false, 0);
    TBasketForm* f = form();
    f->Grid->refresh(false);
    // The cell keeps its last valid value when an edit is refused, so -1 and x both leave the 1. A
    // 0 is accepted while typing, although the conversion into an order refuses it later.
    for (const auto& [text, kept] :
         std::vector<std::pair<QString, QString>>{{"-1", "1"}, {"x", "1"}, {"0", "0"}, {"3", "3"}}) {
        f->Grid->GridSetEditText(TBasketTable::colCount, 1, text);
        EXPECT_EQ(basket().basketRow(1)->getCellText(TBasketTable::colCount), kept) << text.toStdString();
    }
    f->Grid->GridSetEditText(TBasketTable::colCount, 2, QStringLiteral("-1"));
    EXPECT_EQ(basket().basketRow(2)->getCellText(TBasketTable::colCount), QStringLiteral("-1"))
        << "only keys and bunches check their quantity";
}

TEST_F(BasketTest, HeadersFollowALanguageChange)
{
    form();
    // A record remembered before the switch names its type in the language shown after it, as the header does.
    ASSERT_TRUE(shell::toolServices().rememberRecord(keys[0], false));
    // Reads the cell anew at each call, so the same lambda shows the text before and after a
    // switch.
    const auto typeShown = [this] { return basket().basketRow(1)->getCellText(TBasketTable::colType).trimmed(); };
    LngEnv()->setLanguage(langEnglish, langEnglish);
    // Changing the language alone is not enough: this step rewrites the header row, the type names
    // of the rows and the captions of the window.
    shell::toolServices().translateBasket();
    EXPECT_EQ(typeShown(), QStringLiteral("Key"));
    EXPECT_EQ(basket().at(0)->getCellText(TBasketTable::colCopyId), QStringLiteral("ID"));
    EXPECT_EQ(basket().at(0)->getCellText(TBasketTable::colCount), QStringLiteral("Quantity"));
    EXPECT_EQ(form()->ModeToPersonBtn->text(), QStringLiteral("issue to a person"));
    // The columns take the width of the captions of the language now shown.
    const std::vector<int> needed = form()->Grid->measureColumns(300);
    for (int c = 0; c < form()->Grid->colCount(); ++c)
        EXPECT_GE(form()->Grid->columnWidth(c), needed[static_cast<size_t>(c)])
            << basket().at(0)->getCellText(c).toStdString();
    // Going back checks the other direction and also leaves German set, as this class's TearDown
    // does not touch the language.
    LngEnv()->setLanguage(langGerman, langEnglish);
    shell::toolServices().translateBasket();
    EXPECT_EQ(basket().at(0)->getCellText(TBasketTable::colCopyId), QStringLiteral("Kennung"));
    EXPECT_EQ(typeShown(), QStringLiteral("Schlüssel"));
}

TEST_F(BasketTest, OnlyAnEmptyBasketHidesWhenItLosesTheFocus)
{
    TBasketForm* f = form();
    // The event is sent directly, so the test does not depend on a window manager moving the
    // focus. sendEvent handles it before returning, which also allows the event to live on the
    // stack.
    const auto loseFocus = [f] {
        QEvent deactivated(QEvent::ActivationChange);
        QApplication::sendEvent(f, &deactivated);
    };
    shell::toolServices().showBasket();
    ASSERT_TRUE(f->isVisible());
    loseFocus();
    EXPECT_FALSE(f->isVisible());

    // With true as the second argument the basket is brought up as well, so the window hidden
    // above is visible again and now holds a row.
    shell::toolServices().rememberRecord(keys[0], true);
    ASSERT_TRUE(f->isVisible());
    loseFocus();
    EXPECT_TRUE(f->isVisible());
    // Ctrl+A in the grid marks all; Remove takes the rows out and leaves the blank row.
    QTest::keyClick(f->Grid, Qt::Key_A, Qt::ControlModifier);
    // Brings the buttons in line with the marks at once, because click() does nothing on a
    // disabled button.
    f->updateButtons();
    ASSERT_TRUE(f->DelBtn->isEnabled());
    f->DelBtn->click();
    EXPECT_FALSE(basket().hasAnyItems());
    EXPECT_EQ(basket().count(), 2);
}

// ---------------------------------------------------------------- the bulk handover

// The issue date is read whole, with or without a time typed after it, in the font the desktop chose.
TEST_F(BasketTest, TheIssueDateIsShownWhole)
{
    // The font belongs to the whole application and has to be put back at the end. The checks
    // between are EXPECT, so the restoring lines are reached even when a width is too small.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(16);
    QApplication::setFont(large);
    TBasketForm* f = form();
    f->setMode(BasketWinUnit::bmToPerson);
    QString today;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    for (const QString& text : {today, today + QStringLiteral(" 14:07")}) {
        f->DateEd->setText(text);
        // The room for text is the field without its frame and text margins; the text must fit
        // with more than 4 pixels to spare.
        const int room =
            f->DateEd->contentsRect().width() - f->DateEd->textMargins().left() - f->DateEd->textMargins().right();
        EXPECT_LT(QFontMetrics(f->DateEd->font()).horizontalAdvance(text), room - 4) << text.toStdString();
    }
    f->CancelBtnClick();
    // The window goes before the font is put back, so that no window laid out for the large font
    // is left over.
    BasketWinUnit::destroyBasketForm();
    QApplication::setFont(before);
}

// A cabinet given to the marked rows through the window's button shows whole in its column, the window keeping the
// width it was placed with; only what is longer than a column may take ends in "…".
TEST_F(BasketTest, ACabinetAssignedThroughTheButtonShowsWhole)
{
    const int64_t cabinet = db().newNamedRecord(8, "Schlüsselschrank Pforte Erdgeschoss", {});
    // Kept in two cabinets: the rows start without one.
    for (int64_t k : keys) {
        // Together with the link to cabA this gives each key two cabinets, and a row takes none in
        // that case. The column is thus empty at first and has to grow when the button fills it.
        db().link(k, cabA, KeyClass, 8);
        db().link(k, cabinet, KeyClass, 8);
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    for (int64_t k : keys)
        shell::toolServices().rememberRecord(k, false);
    ASSERT_TRUE(basket().basketRow(1)->getCellText(TBasketTable::colCabinet).trimmed().isEmpty());
    BasketWinUnit::showBasket();
    TBasketForm* f = form();
    // The placed width is read only once the window is really on the screen, as its size may still
    // change before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    const int placedWidth = f->width();
    QTest::keyClick(f->Grid, Qt::Key_A, Qt::ControlModifier);
    UnitMorvek100Win::selectComboId(f->CabCombo, cabinet);
    QTest::mouseClick(f->SetCabinetBtn, Qt::LeftButton);
    QApplication::processEvents();
    const QString shown = basket().basketRow(1)->getCellText(TBasketTable::colCabinet);
    ASSERT_TRUE(shown.contains(QStringLiteral("Pforte"))) << shown.toStdString();
    // Measured in the grid's own font, with 6 pixels added to the bare text width.
    EXPECT_GE(f->Grid->columnWidth(TBasketTable::colCabinet), f->Grid->fontMetrics().horizontalAdvance(shown) + 6)
        << "cut beside the remark column";
    EXPECT_EQ(f->width(), placedWidth);
    EXPECT_LE(f->width(), 830);

    // The checks are done at this point; what follows only saves pictures in both languages when a
    // folder is given.
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    const int screen = f->screen() ? f->screen()->geometry().width() : 0;
    f->grab().save(shots + QStringLiteral("/BasketCabinet-de-%1.png").arg(screen));
    LngEnv()->setLanguage(langEnglish, langGerman);
    // The window retranslates itself on this event, which is sent by hand after the language has
    // been switched, before the second picture is taken.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(f, &change);
    QApplication::processEvents();
    f->grab().save(shots + QStringLiteral("/BasketCabinet-en-%1.png").arg(screen));
    LngEnv()->setLanguage(langGerman, langEnglish);
}

TEST_F(BasketTest, ThreeRememberedKeysGoToAPersonInOneBatch)
{
    for (int64_t k : keys)
        ASSERT_TRUE(shell::toolServices().rememberRecord(k, true));
    TBasketForm* f = form();
    EXPECT_TRUE(shell::toolServices().basketShown());
    // Four rows are the header and the three keys. Ctrl+A then marks three, so the header is never
    // part of a batch.
    ASSERT_EQ(f->Grid->rowCount(), 4);
    QTest::keyClick(f->Grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f->Grid->getMarkedRows()->count(), 3);

    const auto r = applyOnForm(BasketWinUnit::bmToPerson, person, true);
    EXPECT_EQ(r.outcome, BasketWinUnit::THandoverResult::Executed) << shownTexts().join("|").toStdString();
    EXPECT_EQ(r.executedCount, 3);
    for (int64_t k : keys) {
        // The equals sign closes the entry key. Without it, a person's id could be found inside a
        // longer id that begins with the same digits.
        EXPECT_TRUE(db().getValueW(k, "own").contains(HolderUnit::entryKeyOf({UnitMorvek100::owAPerson, person}) +
                                                      QLatin1Char('=')))
            << db().getValueW(k, "own").toStdString();
        EXPECT_EQ(db().getValueW(k, "cnt"), QStringLiteral("4"));
    }
    EXPECT_EQ(transferLines(), 3);
    // Booked rows leave the basket, an empty basket hides its window, and the mode falls back to
    // browsing. The batch gives one protocol with three transfers and not three protocols.
    EXPECT_FALSE(basket().hasAnyItems());
    EXPECT_FALSE(shell::toolServices().basketShown()) << "the empty window hides";
    EXPECT_EQ(f->Mode, BasketWinUnit::bmBrowse);
    EXPECT_EQ(print.protocols, QList<int64_t>({person}));
    EXPECT_EQ(print.protocolTransfers, 3);
}

// A basket handover is logged with its time as a single handover is: the time it is booked for one of today, the
// time typed after the date, and a day typed without a time alone.
TEST_F(BasketTest, HandoversAreLoggedWithTheirTime)
{
    QString today, earlier;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    ParamsUnit::formatYmd(earlier, ParamsUnit::dateTimeToYmd(QDateTime(QDate(2024, 2, 1), QTime(12, 0))));
    QString todayIso;
    ParamsUnit::ymdToIsoText(todayIso, ParamsUnit::todayYmd());
    const struct
    {
        QString typed;
        // Date and time are joined by a no-break space in the log. An untyped date is logged with
        // seconds, a typed 7:05 as 07:05 without them, and an earlier day without a time as the
        // bare date.
        QString logged; // a pattern of the line's date
    } cases[] = {
        {QString(), QRegularExpression::escape(todayIso) + QStringLiteral("\u00a0\\d\\d:\\d\\d:\\d\\d")},
        {today + QStringLiteral(" 7:05"), QRegularExpression::escape(todayIso) + QStringLiteral("\u00a007:05")},
        {earlier, QStringLiteral("2024-02-01")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].typed.toStdString());
        // Each pass uses another key, as the earlier ones have been handed over and their rows
        // have left the basket.
        ASSERT_TRUE(shell::toolServices().rememberRecord(keys[i], true));
        QTest::keyClick(form()->Grid, Qt::Key_A, Qt::ControlModifier);
        const auto r = applyOnForm(BasketWinUnit::bmToPerson, person, false, false, cases[i].typed);
        ASSERT_EQ(r.executedCount, 1) << shownTexts().join("|").toStdString();
        QStringList dates;
        for (const QByteArray& line : historyLines())
            if (line.contains("a=Trans2"))
                for (const QByteArray& item : BasicsUnit::parseCommaTextBytes(line))
                    if (item.startsWith("d="))
                        dates << QString::fromUtf8(item.mid(2));
        // The history is not cleared between passes, so the number of logged dates grows by one
        // each time: 1, 2, 3.
        ASSERT_EQ(dates.size(), static_cast<qsizetype>(i + 1));
        const QRegularExpression logged(QStringLiteral("^%1$").arg(cases[i].logged));
        // The patterns are anchored at both ends, so each fits only its own pass: the one with
        // seconds does not match 07:05, and a bare date does not match a date followed by a time.
        EXPECT_EQ(std::count_if(dates.cbegin(), dates.cend(), [&](const QString& d) { return logged.match(d).hasMatch(); }),
                  1)
            << dates.join(QLatin1Char('|')).toStdString();
    }
}

// A batch whose save fails books nothing anywhere: not in the data file, not in the history, and not in the store the
// keys page and every print read, so no page lists the person as holder nor does a printed list; the rows stay, and
// the next Apply books each key once.
TEST_F(BasketTest, ABatchWhoseSaveFailsShowsAndPrintsNoHolder)
{
    for (int64_t k : keys)
        ASSERT_TRUE(shell::toolServices().rememberRecord(k, false));
    form()->Grid->markAll();
    const QString dataFile = folder() + QStringLiteral("/Data.vdb");
    // The bytes of the file are compared later, which would reveal even a change that no field
    // check below looks at.
    const QByteArray stored = readFile(dataFile);
    BasketWinUnit::THandoverResult r;
    {
        // Renames fail only while this object lives. The block ends before the checks, so reading
        // and the second Apply run under normal conditions, and r is declared outside to survive
        // it.
        ScopedFailingRenames failing(true);
        r = applyOnForm(BasketWinUnit::bmToPerson, person, true);
    }
    EXPECT_EQ(r.executedCount, 0);
    EXPECT_TRUE(print.protocols.isEmpty());
    EXPECT_EQ(transferLines(), 0);
    EXPECT_EQ(readFile(dataFile), stored);
    for (int64_t k : keys) {
        EXPECT_EQ(db().getValueW(k, "cnt"), QStringLiteral("5"));
        EXPECT_EQ(possessionOf(k, person), nullptr);
    }
    auto keysPage = std::make_unique<TFrameKeys>();
    keysPage->resize(1280, 800);
    keysPage->initLayout();
    keysPage->refreshPage();
    keysPage->showRecord(keys[0]);
    // The owners grid shows its header and one blank line when nobody holds the key. After the
    // second Apply it still has two rows, the blank line now being the person, so the row count
    // alone would not tell the difference.
    ASSERT_EQ(keysPage->OwnersGrid->rowCount(), 2) << keysPage->OwnersGrid->cell(0, 1).toStdString();
    EXPECT_TRUE(keysPage->OwnersGrid->cell(0, 1).isEmpty());
    TItemTableOfAPerson printed;
    printed.fillForPerson(person, QString(), false, false, true, true, TItemTableOfAPerson::TNaming::Document);
    EXPECT_EQ(printed.count(), 0) << "no holding of the person to print";
    EXPECT_EQ(basket().count(), 4) << "the rows stay for the next Apply";

    // The second Apply runs on the same rows. If the failed one had left anything booked, cnt, the
    // holders or the three history lines would come out wrong now.
    form()->Grid->markAll();
    r = applyOnForm(BasketWinUnit::bmToPerson, person);
    EXPECT_EQ(r.executedCount, 3) << shownTexts().join("|").toStdString();
    EXPECT_EQ(transferLines(), 3);
    keysPage->showRecord(keys[0]);
    EXPECT_EQ(keysPage->OwnersGrid->rowCount(), 2);
    EXPECT_TRUE(keysPage->OwnersGrid->cell(0, 1).startsWith(QStringLiteral("Paula Prell")))
        << keysPage->OwnersGrid->cell(0, 1).toStdString();
    // Filling the same table again starts over, so the 3 are the holdings now booked and not a sum
    // of two calls.
    printed.fillForPerson(person, QString(), false, false, true, true, TItemTableOfAPerson::TNaming::Document);
    EXPECT_EQ(printed.count(), 3);
}

TEST_F(BasketTest, ReturnedKeysComeBackIntoTheBasketOnce)
{
    issue(keys[0], person);
    issue(keys[1], person);
    // The holdings are remembered and not the keys, because a return needs the entry it takes back
    // from.
    for (int i = 0; i < 2; ++i)
        shell::toolServices().rememberPossession(*possessionOf(keys[i], person), false);
    form()->Grid->markAll();
    const auto r = applyOnForm(BasketWinUnit::bmReturn, 0, true);
    ASSERT_EQ(r.outcome, BasketWinUnit::THandoverResult::Executed) << shownTexts().join("|").toStdString();
    EXPECT_EQ(r.executedCount, 2);
    EXPECT_EQ(db().getValueW(keys[0], "cnt"), QStringLiteral("5"));
    // Both holdings belong to one person, so the overview of the return is a single protocol for
    // the person giving back.
    EXPECT_EQ(print.protocols, QList<int64_t>({person}));
    EXPECT_FALSE(basket().hasAnyItems());

    ASSERT_TRUE(BasketWinUnit::MemorizedReturns());
    // A return keeps its transfers in MemorizedReturns. Putting them back gives the header and two
    // rows in the order they were returned, and consumes the list so that a second click cannot
    // add them again.
    form()->AddMemorizedReturns1Click();
    EXPECT_EQ(basket().count(), 3);
    EXPECT_EQ(basket().basketRow(1)->itemId, keys[0]);
    EXPECT_EQ(basket().basketRow(2)->itemId, keys[1]);
    EXPECT_FALSE(BasketWinUnit::MemorizedReturns()) << "the returns are put back once";
}

// A holding kept from before entries had GUIDs, taken back whole, leaves no entry for the booking to name.
TEST_F(BasketTest, AWholeHoldingWithoutGuidReturnedIsBookedOnceAndLeavesTheBasket)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // The entry is written straight into the field, as bookHolding would give it a GUID. It
        // stands for one copy marked B-1, and cnt is set to 4 to match the one copy that is out.
        db().setValueW(keys[0], "own", QStringLiteral("E%1=1|2024-01-02|||B-1|").arg(person));
        db().setValueW(keys[0], "cnt", QStringLiteral("4"));
    }
    const auto held = possessionOf(keys[0], person);
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->guid.isEmpty());
    shell::toolServices().rememberPossession(*held, false);
    form()->Grid->markAll();

    const auto r = applyOnForm(BasketWinUnit::bmReturn, 0, true);
    ASSERT_EQ(r.outcome, BasketWinUnit::THandoverResult::Executed) << shownTexts().join("|").toStdString();
    EXPECT_EQ(r.executedCount, 1);
    // A booking without a GUID must still be reported as done for its row. The row's removal, the
    // protocol and the memorized returns below all have to include it.
    EXPECT_EQ(r.executedRows.count(), 1);
    EXPECT_FALSE(basket().hasAnyItems()) << "the booked row stays and could be booked again";
    EXPECT_EQ(print.protocols, QList<int64_t>({person}));
    EXPECT_EQ(print.protocolTransfers, 1) << "the return overview leaves out the key returned";
    const std::unique_ptr<TDoneTransfersList>& returned = BasketWinUnit::MemorizedReturns();
    EXPECT_TRUE(returned && returned->count() == 1 && returned->at(0)->itemId == keys[0])
        << "the run's returns miss the key";

    // A second Apply finds nothing left to book. After the reload the values come from the file:
    // cnt is 5 and not 6, and the history still has one line.
    form()->Grid->markAll();
    applyOnForm(BasketWinUnit::bmReturn, 0, false);
    db().reloadDB();
    EXPECT_EQ(db().getValueW(keys[0], "cnt"), QStringLiteral("5"));
    EXPECT_TRUE(HolderUnit::loadOwnerList(keys[0], person, true)->count() == 0);
    EXPECT_EQ(transferLines(), 1);
}

TEST_F(BasketTest, BookedReturnsOfAPersonArePutBackAsPossessions)
{
    issue(keys[0], person);
    const auto before = possessionOf(keys[0], person);
    // The list is built by hand as a finished booking would leave it: the person, the key and the
    // GUID of the entry, from which the basket has to find the holding again.
    TDoneTransfersList done;
    done.personId = person;
    done.addTransfer(keys[0], QUuid(before->guid), QString());
    shell::toolServices().addReturnsToBasket(done, false);
    ASSERT_EQ(basket().count(), 2);
    // A plain record row would have no possession here and could not be taken back.
    ASSERT_NE(basket().basketRow(1)->possession, nullptr);
    EXPECT_EQ(basket().basketRow(1)->possession->holderId, person);
}

// All keys of a person put into the basket to be taken back: a copy booked as lost stays out, as Return would refuse
// it, and the information names every row, two copies of one key each by its mark; Return then takes back all rows.
TEST_F(BasketTest, AllKeysOfAPersonHoldingALostCopyPutInOnlyWhatCanBeReturned)
{
    const auto hold = [&](int64_t item, int32_t kind, const QString& copy) {
        QString guid;
        // The assertion leaves only the lambda, so a failed booking is reported but the test goes
        // on. The same person is the holder for both kinds; only the kind tells a held copy from a
        // lost one.
        ASSERT_TRUE(HolderUnit::bookHolding(ProgramOwnWrite, guid, item, false, {kind, person}, 1, ParamsUnit::todayYmd(),
                                            0, QString(), QString(), copy, QString(), QString(), 0, QString()));
    };
    issue(keys[0], person);
    hold(keys[1], UnitMorvek100::owAPerson, QStringLiteral("2-6"));
    hold(keys[1], UnitMorvek100::owLost, QStringLiteral("2-7"));
    hold(keys[2], UnitMorvek100::owAPerson, QStringLiteral("3-1"));
    hold(keys[2], UnitMorvek100::owAPerson, QStringLiteral("3-2"));
    dialogs().clear();
    const std::unique_ptr<TDoneTransfersList> all = TransferUnit::doneTransfersOfPerson(person, false);
    ASSERT_TRUE(all);
    // The list of the person still includes the lost copy, so five entries go in; leaving it out
    // is the task of addReturnsToBasket.
    ASSERT_EQ(all->count(), 5);
    shell::toolServices().addReturnsToBasket(*all, false);
    QStringList rows;
    for (int i = 1; i < basket().count(); ++i)
        if (const TBasketRow* row = basket().basketRow(i); row && row->possession)
            rows << QString::fromUtf8(db().getName(row->itemId)) + QLatin1Char('/') + row->possession->copyId;
    EXPECT_EQ(rows, (QStringList{"S 1/", "S 2/2-6", "S 3/3-1", "S 3/3-2"}));
    ASSERT_EQ(shownTexts().size(), 1);
    // The box separates its lines with carriage returns, so each key named is one list element.
    const QStringList told = shownTexts().first().split(QLatin1Char('\r'));
    const int lost = told.indexOf(LngUnit::translateGerman(
        "Diese Schlüssel sind als verloren oder defekt gebucht und werden nicht zurückgenommen:"));
    ASSERT_GT(lost, 0) << shownTexts().first().toStdString();
    // With four rows the heading is element 6: the first line is element 0, the keys are 1 to 4,
    // and the element just before the heading is left out by the minus 2. A key held without a
    // copy mark is named without brackets.
    EXPECT_EQ(told.mid(1, lost - 2), (QStringList{"S 1", "S 2 (2-6)", "S 3 (3-1)", "S 3 (3-2)"}))
        << shownTexts().first().toStdString();
    EXPECT_EQ(told.mid(lost + 1), QStringList{"S 2 (2-7)"}) << shownTexts().first().toStdString();

    dialogs().clear();
    form()->Grid->markAll();
    const auto r = applyOnForm(BasketWinUnit::bmReturn, 0, false);
    EXPECT_EQ(r.outcome, BasketWinUnit::THandoverResult::Executed) << shownTexts().join("|").toStdString();
    // Everything that was put in can be returned, which is the point of leaving the lost copy out
    // beforehand.
    EXPECT_EQ(r.executedCount, 4);
    EXPECT_EQ(HolderUnit::loadOwnerList(keys[1], person, true)->count(), 1) << "the lost copy stays booked as lost";
}

TEST_F(BasketTest, NothingMarkedAsksAndMarksAllOnRequest)
{
    for (int64_t k : keys)
        shell::toolServices().rememberRecord(k, false);
    // No row is marked here, so Apply asks first. Cancel ends in refusal 231 with all three rows
    // still in the basket.
    dialogs().queueAnswer(platform::drCancel);
    auto r = applyOnForm(BasketWinUnit::bmToPerson, person);
    EXPECT_EQ(r.refusal, 231);
    EXPECT_EQ(transferLines(), 0);
    EXPECT_EQ(basket().count(), 4);

    dialogs().queueAnswer(platform::drYes); // the button that marks all rows
    r = applyOnForm(BasketWinUnit::bmToPerson, person);
    EXPECT_EQ(r.outcome, BasketWinUnit::THandoverResult::Executed);
    EXPECT_EQ(r.executedCount, 3);
}

// The holder typed over the one proposed decides the handover as on the transfer page: a name two persons bear
// books neither, however the field is left; a click into the list or a namesake's whole entry books the one meant;
// a whole name one person bears books him; part of a name and a name nobody bears book nothing and say so.
TEST_F(BasketTest, ATypedHolderBooksThePersonItNamesAndNoNamesake)
{
    using morvek::test::TypedHolderPersons;
    const TypedHolderPersons persons = TypedHolderPersons::add(db());
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    int n = 0;
    for (const morvek::test::TypedHolderCase& c : morvek::test::typedHolderCases()) {
        SCOPED_TRACE(std::string(c.typed) + ", " + morvek::test::leaveName(c.leave));
        // A new key for each case, so that its holders show only what this case booked and not
        // what an earlier one left.
        const int64_t ofKey = db().newNamedRecord(KeyClass, "N " + QByteArray::number(++n), {});
        db().setValue(ofKey, "cnt", "4");
        db().setValue(ofKey, "total", "4");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        ASSERT_TRUE(shell::toolServices().rememberRecord(ofKey, false));
        TBasketForm* f = form();
        f->show();
        QApplication::setActiveWindow(f);
        f->Grid->refresh(false);
        QTest::keyClick(f->Grid, Qt::Key_A, Qt::ControlModifier);
        QTest::mouseClick(f->ModeToPersonBtn, Qt::LeftButton);
        ASSERT_EQ(f->Mode, BasketWinUnit::bmToPerson);
        // The holder proposed, as the persons page proposes the person it shows.
        UnitMorvek100Win::selectComboId(f->NewOwnerCombo, other);
        ASSERT_EQ(f->NewOwnerCombo->lineEdit()->text(), QStringLiteral("Otto Ohm"));
        morvek::test::typeOverHolder(f->NewOwnerCombo, c);
        morvek::test::expectDecidedOnLeaving(f->NewOwnerCombo, c, persons);
        dialogs().clear();
        // Lines from earlier cases stay in the history, so the check is on the difference and not
        // on the total.
        const int linesBefore = transferLines();
        QTest::mouseClick(f->ApplyBtn, Qt::LeftButton);
        const std::unique_ptr<TItemList> holders = HolderUnit::holdersOfKind(ofKey, UnitMorvek100::owAPerson);
        // c.booked is a pointer to a member of persons: it selects which of the created persons
        // must hold the key. Null means that nobody may.
        EXPECT_EQ(holders->ids(), c.booked ? std::vector<int64_t>{persons.*c.booked} : std::vector<int64_t>{});
        if (c.told) {
            EXPECT_EQ(dialogs().shown().size(), 1) << shownTexts().join('|').toStdString();
            // value(0) gives an empty string when no box was shown, so a missing message fails the
            // check instead of reading past the end of the list.
            EXPECT_TRUE(shownTexts().value(0).startsWith(QString::fromUtf8(c.told)))
                << shownTexts().join('|').toStdString();
            EXPECT_EQ(f->NewOwnerCombo->lineEdit()->text(), QString::fromUtf8(c.typed)) << "what was typed stays";
            EXPECT_EQ(f->Mode, BasketWinUnit::bmToPerson) << "a refusal keeps the mode for a retry";
            EXPECT_EQ(transferLines(), linesBefore) << "nothing booked";
            // A refusal leaves both the mode and the row in place, so they are cleared here for
            // the next case. After a booking the window has already done this itself.
            f->CancelBtnClick();
            emptyBasket();
        } else {
            EXPECT_TRUE(dialogs().shown().isEmpty()) << shownTexts().join('|').toStdString();
            EXPECT_EQ(transferLines(), linesBefore + 1);
            EXPECT_EQ(f->Mode, BasketWinUnit::bmBrowse);
        }
    }
}

// Pictures of the basket with the list of two persons of one name down, at both screen sizes in both languages;
// only with MORVEK_SCREENSHOT_DIR set.
TEST_F(BasketTest, NamesakesPictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    morvek::test::TypedHolderPersons::add(db());
    const int64_t horst = db().newNamedRecord(PersonClass, "Thomas, Horst", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    for (int64_t k : keys)
        ASSERT_TRUE(shell::toolServices().rememberRecord(k, false));
    TBasketForm* f = form();
    for (const auto& [screen, language] :
         {std::pair{QSize(1280, 800), langGerman}, std::pair{QSize(1920, 1080), langGerman},
          std::pair{QSize(1280, 800), langEnglish}, std::pair{QSize(1920, 1080), langEnglish}}) {
        // Ends with each pass and takes the language back, so the passes do not build on each
        // other's setting.
        ScopedLanguage scoped(language, language == langGerman ? langEnglish : langGerman);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(f, &change);
        // The width comes out as 830 at both sizes: 1280 less 450 is exactly 830, and 1920 less
        // 450 is 1470, which the limit cuts down.
        f->resize(std::min(830, screen.width() - 450), 420);
        f->show();
        QApplication::setActiveWindow(f);
        f->Grid->refresh(true);
        f->Grid->markAll();
        f->setMode(BasketWinUnit::bmToPerson);
        UnitMorvek100Win::selectComboId(f->NewOwnerCombo, horst);
        QTest::mouseClick(f->NewOwnerCombo->lineEdit(), Qt::LeftButton);
        // Runs the event loop once between the click and the typing, so that what the click has
        // queued is done before the first character arrives.
        QTest::qWait(1);
        QTest::keyClicks(f->NewOwnerCombo->lineEdit(), QStringLiteral("Thomas"));
        QApplication::processEvents();
        morvek::test::withListDown(f, f->NewOwnerCombo)
            .save(shots + QStringLiteral("/BasketNamesakes-%1-%2.png")
                              .arg(language == langGerman ? "de" : "en")
                              .arg(screen.width()));
        // An open popup takes the mouse and keyboard input, so it has to be closed before the next
        // pass clicks into the field.
        if (QWidget* list = QApplication::activePopupWidget())
            list->hide();
        f->CancelBtnClick();
    }
}

TEST_F(BasketTest, RefusalsBookNothing)
{
    // The two keys are held by different persons, which is what makes the overview impossible
    // while the plain return stays possible.
    issue(keys[0], person);
    issue(keys[1], other);
    shell::toolServices().rememberPossession(*possessionOf(keys[0], person), false);
    shell::toolServices().rememberPossession(*possessionOf(keys[1], other), false);

    // Returns from two persons with the overview: one holder needed.
    form()->Grid->markAll();
    auto r = applyOnForm(BasketWinUnit::bmReturn, 0, true);
    EXPECT_EQ(r.refusal, 255);
    EXPECT_EQ(transferLines(), 0);
    EXPECT_EQ(form()->Mode, BasketWinUnit::bmReturn) << "a refusal keeps the mode for a retry";
    // Issued rows cannot be issued again; a single receipt is for one row.
    form()->Grid->markAll();
    EXPECT_EQ(applyOnForm(BasketWinUnit::bmToPerson, person).refusal, 243);
    form()->Grid->markAll();
    EXPECT_EQ(applyOnForm(BasketWinUnit::bmReturn, 0, false, true).refusal, 272);
    EXPECT_EQ(transferLines(), 0);
    // Without the overview the same return is booked.
    form()->Grid->markAll();
    // The rows are the same as in the refused attempts, so this also shows that the refusals left
    // them fit for booking.
    r = applyOnForm(BasketWinUnit::bmReturn, 0, false);
    EXPECT_EQ(r.executedCount, 2) << shownTexts().join("|").toStdString();
    EXPECT_EQ(transferLines(), 2);
    EXPECT_TRUE(HolderUnit::loadOwnerList(keys[1], other, false)->count() == 0);
}

TEST_F(BasketTest, APossessionTakenBackAtAnotherWorkstationIsNotReturnedAgain)
{
    const QString guid = issue(keys[0], person);
    // The row keeps the holding as it is now; what happens at the other workstation afterwards
    // leaves it out of date.
    shell::toolServices().rememberPossession(*possessionOf(keys[0], person), false);
    // A separate process works on the same folder, so the change really arrives through the files
    // and not through this process's memory.
    StoreWorker otherWorkstation;
    ASSERT_EQ(otherWorkstation.start(folder(), {"take-back", QString::number(keys[0]), guid, "1", "other@pc3"}),
              "done 1");
    ASSERT_EQ(otherWorkstation.finish(), 0);
    // Takes over the other workstation's change. The values read next already include the return
    // and are the ones that must not move again.
    db().reloadDB();
    const QByteArray own = db().getValue(keys[0], "own");
    const QByteArray cnt = db().getValue(keys[0], "cnt");

    form()->Grid->markAll();
    const auto r = applyOnForm(BasketWinUnit::bmReturn, 0, false);
    // Nothing is booked, yet the row goes. This differs from a refusal, where rows stay for a
    // retry, because here no retry could succeed.
    EXPECT_EQ(r.executedCount, 0);
    EXPECT_FALSE(basket().hasAnyItems()) << "a row taken back elsewhere is not kept to be offered again";
    db().reloadDB();
    EXPECT_EQ(db().getValue(keys[0], "own"), own) << "no entry with a negative quantity";
    EXPECT_EQ(db().getValue(keys[0], "cnt"), cnt) << "the key is not put back into stock twice";
    // Built from the same text the program shows, with key, holder and the quantities 0 and 1
    // filled in and the line breaks turned into carriage returns as in the box.
    const QString told = LngUnit::withLineBreaks(UnitMorvek100Win::getText(16), LngUnit::LineBreak::Cr)
                             .arg("S 1", "Paula Prell", "0", "1");
    EXPECT_TRUE(shownTexts().contains(told)) << shownTexts().join("|").toStdString();
}

TEST_F(BasketTest, OnlyKeysAndBunchesAreHandedOverAndBunchesNotOntoBunches)
{
    const struct
    {
        int64_t record;
        int mode;
        int64_t target;
        int refusal;
    } cases[] = {
        {db().newNamedRecord(DoorClass, "Tür 2", {}), BasketWinUnit::bmToPerson, person, 234},
        {bunch, BasketWinUnit::bmToBunch, bunch, 238},
        {keys[0], BasketWinUnit::bmToPerson, 0, 229},
    };
    for (const auto& c : cases) {
        // Refused rows stay in the basket, so without this the row of an earlier case would be
        // marked along with the next one.
        emptyBasket();
        shell::toolServices().rememberRecord(c.record, false);
        form()->Grid->markAll();
        const auto r = applyOnForm(c.mode, c.target);
        EXPECT_EQ(r.outcome, BasketWinUnit::THandoverResult::Refused) << c.refusal;
        EXPECT_EQ(r.refusal, c.refusal);
    }
    EXPECT_EQ(transferLines(), 0);
}

TEST_F(BasketTest, CabinetQuantityAndLockRefusals)
{
    // Two cabinets leave the row without one, and an issue then stops with 239. The result also
    // asks for the cabinet panel, so the user can choose and press Apply again.
    db().link(keys[0], cabA, KeyClass, 8);
    db().link(keys[0], cabB, KeyClass, 8);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    shell::toolServices().rememberRecord(keys[0], false);
    form()->Grid->markAll();
    auto r = applyOnForm(BasketWinUnit::bmToPerson, person);
    EXPECT_EQ(r.refusal, 239);
    EXPECT_TRUE(r.showCabinetPanel);
    EXPECT_FALSE(form()->CabinetPanel->isHidden());

    // A cabinet assigned, then a quantity of 0: the row's conversion fails with its number.
    form()->Grid->markAll();
    UnitMorvek100Win::selectComboId(form()->CabCombo, cabA);
    form()->SetCabinetBtnClick();
    EXPECT_EQ(basket().basketRow(1)->cabinetId, cabA);
    // The cabinet is settled now, so the handover gets as far as turning rows into orders. That
    // step refuses the 0 and reports the number of the row, 1.
    basket().basketRow(1)->setCellText(TBasketTable::colCount, QStringLiteral("0"));
    form()->Grid->markAll();
    r = applyOnForm(BasketWinUnit::bmToPerson, person);
    EXPECT_EQ(r.refusal, 228);
    EXPECT_EQ(r.failedRow, 1);
    EXPECT_TRUE(dialogs().lastText().contains(ErrorUnit::getResultText(rNumberIsZeroOrNegative)))
        << dialogs().lastText().toStdString();

    // A key edited on another workstation: the store's lock message, nothing booked, the row stays.
    basket().basketRow(1)->setCellText(TBasketTable::colCount, QStringLiteral("1"));
    // Neither cabinet nor quantity is at fault any more; only the lock held by the other process
    // can stop the booking from here on.
    lockByOtherProcess(keys[0]);
    form()->Grid->markAll();
    r = applyOnForm(BasketWinUnit::bmToPerson, person);
    EXPECT_EQ(r.executedCount, 0);
    EXPECT_EQ(transferLines(), 0);
    EXPECT_TRUE(basket().hasAnyItems());
    EXPECT_EQ(db().getValueW(keys[0], "cnt"), QStringLiteral("5"));
}

TEST_F(BasketTest, AnOrderFailingMidBatchKeepsTheEarlierRowsBooked)
{
    for (int64_t k : keys)
        shell::toolServices().rememberRecord(k, false);
    // The second row's record can no longer be booked (its id is gone from the store).
    basket().basketRow(2)->itemId = -5;
    form()->Grid->markAll();
    dialogs().queueAnswer(platform::drYes); // go on despite the missing record's stock
    const auto r = applyOnForm(BasketWinUnit::bmToPerson, person);
    EXPECT_EQ(r.refusal, 244) << shownTexts().join("|").toStdString();
    EXPECT_EQ(r.failedRow, 2);
    // Orders are booked one after the other and the run stops at the first failure: row 1 stays
    // booked with cnt at 4, and row 3 is not tried, so its cnt is still 5.
    EXPECT_EQ(r.executedCount, 1);
    EXPECT_EQ(transferLines(), 1);
    EXPECT_EQ(db().getValueW(keys[0], "cnt"), QStringLiteral("4"));
    EXPECT_EQ(db().getValueW(keys[2], "cnt"), QStringLiteral("5"));
    ASSERT_EQ(basket().count(), 3) << "only the booked row left the basket";
    // The booked row 1 has left, so the failing row moved up from 2 to 1. failedRow still gives
    // its number from before that.
    EXPECT_EQ(basket().basketRow(1)->itemId, -5);
    EXPECT_EQ(basket().basketRow(2)->itemId, keys[2]);
}

// Every press of a command refused for the history file or a full data folder is answered by one box, in the
// user's language, naming the button and why, and books or saves nothing; what the box says is kept stays on the
// screen for the next press. A driver that met the refusal once and then pressed on saw one box and nothing else.
TEST_F(BasketTest, EveryPressOfACommandRefusedForTheHistoryIsAnswered)
{
    // These hide the fixture's members of the same names: other is a key in this test and not the
    // second person.
    const int64_t key = keys[0], other = keys[2];
    UnitMorvek100::refreshVocabulary();
    FrameKeysUnit::KeysEditMode = 0;
    FrameTransferUnit::returnedKeys().reset();
    auto transfer = std::make_unique<TFrameTransfer>();
    UnitMorvek100Win::registerPageFrame(shell::pgTransfer, transfer.get());
    auto keysPage = std::make_unique<TFrameKeys>();
    keysPage->resize(1280, 800);
    keysPage->initLayout();
    keysPage->refreshPage();
    // The history file is named after the year of the program's own clock, so the path must be
    // built from platform::now() for the faults to hit the right file.
    const QString log =
        folder() + QStringLiteral("/Log") + QString::number(platform::now().date().year()) + QStringLiteral(".vlg");
    // Runs on an early return from a failed ASSERT too. The pages are declared above and so still
    // exist when their registration is cleared.
    const auto cleanUp = qScopeGuard([&] {
        LogFilesUnit::setOpenFaultForTest(nullptr);
        UnitMorvek100Win::clearPageFrames();
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
    });
    // A file with known content serves as the target of the link. It must still read the same
    // after each command, which proves that nothing was written through the link.
    const QString outside = folder() + QStringLiteral("/outside.txt");
    QFile theirs(outside);
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("theirs");
    theirs.close();
    // A data folder full just then: the lock files can still be written, the data file cannot be replaced.
    std::optional<ScopedFailingRenames> failingSave;
    // This answer stands for the whole test, while renames fail only in the third refusal. The
    // first two must therefore still name their own cause and not the full folder.
    const AccessProtectUnit::FolderFullFunction fullBefore =
        AccessProtectUnit::setFolderFullFunctionForTest([](const QString&) { return true; });
    const auto restoreFull = qScopeGuard([&] { AccessProtectUnit::setFolderFullFunctionForTest(fullBefore); });
    struct Refusal
    {
        const char* what;
        uint8_t language;
        // Sets up the fault. It runs only after a command is prepared, since the preparation
        // itself has to succeed.
        std::function<void()> plant;
        const char* cause; // the first words of why, in the language
        const char* press; // what to press, around the button's caption
    };
    // The first fault hits the log file alone; for other names the function returns 0, which means
    // no error. Each entry has the expected words in its own language, and %1 in the last text
    // takes the caption of the button pressed.
    const Refusal refusals[] = {
        {"a history file this user may not write", langEnglish,
         [&] { LogFilesUnit::setOpenFaultForTest([log](const QString& name) { return name == log ? EACCES : 0; }); },
         "This user may not write into the log file.", "press \"%1\" again"},
        {"a link in the history file's place", langGerman, [&] { ASSERT_TRUE(QFile::link(outside, log)); },
         "An dieser Stelle steht eine Verknüpfung", "klicken Sie erneut auf \"%1\""},
        {"a data folder full at the save", langEnglish, [&] { failingSave.emplace(true); }, "The data folder is full",
         "press \"%1\" again."},
    };
    struct Command
    {
        const char* what;
        std::function<void()> prepare;
        // A function and not a pointer, because the basket window is destroyed after each command
        // and a stored button would be dead by the next refusal.
        std::function<QAbstractButton*()> button;
        std::function<void()> answerQuestions;
        std::function<void()> kept; // what must still be on the screen after a refusal
    };
    // In each entry, kept checks that the user can press again without entering anything anew: the
    // pending transfer, the basket's mode, holder and rows, the name typed in edit mode, or the
    // key not deleted.
    const Command commands[] = {
        {"Execute on the transfer page",
         [&] {
             transfer->show();
             FrameKeysUnit::CurrentKeyId = key;
             ASSERT_TRUE(transfer->prepareTransfer(tmIssue, person, 0, {}, {}, {}, 0, nullptr, {}, {}))
                 << m_ui->dialogs.lastText().toStdString();
         },
         [&] { return transfer->TransferApplyBtn; }, [] {},
         [&] { EXPECT_TRUE(transfer->logic().pending()); }},
        {"Execute in the basket",
         [&] {
             for (const int64_t k : {key, keys[1]})
                 ASSERT_TRUE(shell::toolServices().rememberRecord(k, false));
             TBasketForm* f = form();
             f->show();
             f->Grid->refresh(false);
             f->Grid->markAll();
             f->setMode(BasketWinUnit::bmToPerson);
             UnitMorvek100Win::selectComboId(f->NewOwnerCombo, person);
             f->PrintSingleCheck->setChecked(false);
             f->PrintOverviewCheck->setChecked(true);
         },
         [&] { return static_cast<QAbstractButton*>(form()->ApplyBtn); }, [] {},
         [&] {
             TBasketForm* f = form();
             EXPECT_EQ(f->Mode, BasketWinUnit::bmToPerson);
             EXPECT_FALSE(f->IssuePanel->isHidden());
             EXPECT_EQ(UnitMorvek100Win::getComboId(f->NewOwnerCombo, 0), person);
             EXPECT_TRUE(f->PrintOverviewCheck->isChecked());
             EXPECT_EQ(BasketTableUnit::BasketTable()->count(), 3) << "both rows stay";
         }},
        {"Save on the keys page",
         [&] {
             keysPage->show();
             keysPage->showRecord(key);
             ASSERT_TRUE(keysPage->startEdit());
             keysPage->KeyNameEd->setText(QStringLiteral("S 1 neu"));
         },
         [&] { return static_cast<QAbstractButton*>(keysPage->KeySaveBtn); }, [] {},
         [&] {
             EXPECT_EQ(FrameKeysUnit::KeysEditMode, 1);
             EXPECT_EQ(keysPage->KeyNameEd->text(), QStringLiteral("S 1 neu"));
         }},
        {"Delete on the keys page",
         [&] {
             keysPage->show();
             keysPage->showRecord(other);
         },
         [&] { return static_cast<QAbstractButton*>(keysPage->KeyKillBtn); },
         [&] { m_ui->dialogs.queueAnswer(platform::drYes); },
         [&] {
             EXPECT_EQ(FrameKeysUnit::CurrentKeyId, other);
             EXPECT_TRUE(db().isActive(other));
         }},
    };
    const QString dataFile = folder() + QStringLiteral("/Data.vdb");
    for (const Refusal& r : refusals) {
        ScopedLanguage language(r.language, r.language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(r.what) + ", " + c.what);
            // Both calls drop what the program remembers about the history and the faults already
            // told, so each pair of refusal and command starts without traces of the one before.
            HistoryUnit::historyLogs().clear();
            HistoryUnit::forgetToldFaults();
            QFile::remove(log);
            c.prepare();
            // An ASSERT failing inside the lambda leaves only the lambda, so the test has to be
            // ended here.
            if (HasFatalFailure())
                return;
            r.plant();
            // Read after the preparation, which may itself save; from here on the file must not
            // change.
            const QByteArray stored = readFile(dataFile);
            // The message names the button without the ampersand that marks its keyboard shortcut.
            const QString caption = c.button()->text().remove(QLatin1Char('&'));
            const QString press = QString::fromUtf8(r.press).arg(caption);
            // The same button is pressed three times with nothing prepared in between, as a fault
            // told once could silence the later presses.
            for (int round = 1; round <= 3; ++round) {
                SCOPED_TRACE(round);
                m_ui->dialogs.clear();
                // Queued anew for each press, because clearing the dialogs comes first and the
                // delete command asks its question every time.
                c.answerQuestions();
                QTest::mouseClick(c.button(), Qt::LeftButton);
                QList<platform::MessageRequest> boxes;
                // A confirmation is a question on the way and not the answer to the press, so it
                // is left out of the count.
                for (const platform::MessageRequest& m : m_ui->dialogs.shown())
                    if (m.kind != platform::MessageKind::Confirmation)
                        boxes.append(m);
                QStringList all;
                for (const platform::MessageRequest& m : m_ui->dialogs.shown())
                    all << QString::number(int(m.kind)) + QLatin1Char(':') + m.text;
                // Fatal, because first() below must not be called on an empty list.
                ASSERT_FALSE(boxes.isEmpty()) << "the press went unanswered: " << all.join(u'|').toStdString();
                EXPECT_EQ(boxes.size(), 1) << "one answer per press: " << all.join(u'|').toStdString();
                EXPECT_EQ(boxes.first().kind, platform::MessageKind::Error);
                const QString& told = boxes.first().text;
                EXPECT_TRUE(told.contains(QString::fromUtf8(r.cause))) << told.toStdString();
                EXPECT_TRUE(told.contains(press)) << told.toStdString();
                EXPECT_EQ(readFile(dataFile), stored) << "nothing saved: " << all.join(u'|').toStdString();
                c.kept();
            }
            EXPECT_TRUE(print.protocols.isEmpty() && print.receipts.isEmpty());
            EXPECT_EQ(readFile(outside), "theirs");
            // The faults are lifted before cleaning up. Removing the log takes away the link
            // itself and not the file it points to, and the reload at the end drops whatever is
            // left in memory only.
            LogFilesUnit::setOpenFaultForTest(nullptr);
            failingSave.reset();
            QFile::remove(log);
            BasketWinUnit::destroyBasketForm();
            emptyBasket();
            transfer->logic().cancel();
            keysPage->KeyCancelBtnClick();
            db().reloadDB();
        }
    }
    EXPECT_TRUE(historyLines().isEmpty());
}

// The basket belongs to the main window it was made for and ends with it: a later main window's language step
// finds no basket to caption, and the basket shown then is one of the new window's own.
TEST_F(BasketTest, TheBasketEndsWithTheMainWindowItWasMadeFor)
{
    const auto restore = qScopeGuard([] { UnitMorvek100Win::setMainForm(nullptr); });
    {
        // The block ends the first main window. Qt deletes child widgets with their parent, so the
        // basket window goes with it, without destroyBasketForm being called.
        QWidget first;
        UnitMorvek100Win::setMainForm(&first);
        shell::toolServices().rememberRecord(keys[0], false);
        BasketWinUnit::showBasket();
        ASSERT_NE(BasketWinUnit::BasketForm(), nullptr);
        EXPECT_EQ(BasketWinUnit::BasketForm()->parentWidget(), &first);
    }
    UnitMorvek100Win::setMainForm(nullptr);
    // The unit's own pointer must be null by now; otherwise the header refresh below would reach
    // into a deleted window.
    EXPECT_EQ(BasketWinUnit::BasketForm(), nullptr);
    EXPECT_FALSE(BasketWinUnit::basketShown());
    BasketWinUnit::refreshBasketHeader();

    QWidget second;
    UnitMorvek100Win::setMainForm(&second);
    BasketWinUnit::showBasket();
    ASSERT_NE(BasketWinUnit::BasketForm(), nullptr);
    EXPECT_EQ(BasketWinUnit::BasketForm()->parentWidget(), &second);
    // The rows belong to the shared table and not to the window, so the key remembered under the
    // first window shows up in the second.
    EXPECT_TRUE(BasketWinUnit::BasketForm()->Grid->hasAnyItems()) << "the remembered row is still there";
    // Destroyed while its parent still exists, so TearDown finds no basket window left.
    BasketWinUnit::destroyBasketForm();
}

} // namespace
} // namespace morvek::test
