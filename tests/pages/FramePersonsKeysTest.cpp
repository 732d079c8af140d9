/*
 * Drives the persons page and the PersonsLogic helpers against a test database, with the page's
 * outside services replaced by recording fakes. A typical test writes possession strings into an
 * item's "own" value, links the item to the person Anna, loads her into the page, works the grid,
 * buttons or menus, and then checks what reached the fakes, the dialogs or the database. SetUp
 * registers the fakes through global setters before the page is made, and TearDown destroys the
 * page before it clears them. Records have to be written before show(), because loading the person
 * is what fills the grid.
 */
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/GridPageHelpers.h"
#include "pages/ListingFrameUnit.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/GridMouse.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

using morvek::test::KeysFixture;

namespace {

// Class numbers as newNamedRecord and link take them. They are plain ints, so a mixed-up pair in a
// link call compiles without complaint.
constexpr int DoorClass = 3, KeyClass = 4, PersonClass = 5;

// The transfer page as the persons page starts a return or loss on it.
class FakeTransfer : public shell::TransferPage
{
public:
    QWidget* widget() override { return &w; }
    void createHelpBrowser() override {}
    void highlightModePanel(QWidget*) override {}
    // Prepares nothing; it turns the call into one line of text, so a test compares a whole call
    // with a single string. A missing item list, or one that does not hold exactly one item, is
    // written as item=-1. The three caption strings are left out and so cannot make a comparison
    // fail.
    bool prepareTransfer(int kind, int64_t holderId, int64_t storageId, const QString&, const QString&, const QString&,
                         int count, const TItemList* items, const QString&, const QString& prevLineGuid) override
    {
        calls << QStringLiteral("%1 holder=%2 cabinet=%3 count=%4 item=%5 guid=%6")
                     .arg(kind)
                     .arg(holderId)
                     .arg(storageId)
                     .arg(count)
                     .arg(items && items->count() == 1 ? items->get(0) : -1)
                     .arg(prevLineGuid);
        // The page is told that the transfer was prepared.
        return true;
    }
    QWidget w;
    QStringList calls;
};

// The print window: records its choices and closes with OK on the choice set (and the template, if one is set).
class FakeSelection : public shell::PrintSelection
{
public:
    // Keeps references to the caller's order and to the log, so both have to outlive the window;
    // the html is copied.
    FakeSelection(TPrintOrder& order, QStringList& log, int choose, const QString& html)
        : m_order(order), m_log(log), m_choose(choose), m_html(html)
    {
    }
    void clearChoices() override {}
    // Writes "value=caption enabled checked" with the flags as 0 or 1: a disabled, unchecked
    // choice 0 named A becomes "0=A 0 0". The unnamed flag is not recorded.
    void addChoice(const QString& caption, int value, bool enabled, bool, bool checked) override
    {
        m_log << QStringLiteral("%1=%2 %3 %4").arg(value).arg(caption).arg(enabled).arg(checked);
    }
    void setFieldList(const TTableCols&) override {}
    void setPdfChecked(bool) override {}
    void setSpreadsheetEnabled(bool) override {}
    void setLandscapeChecked(bool) override {}
    void setTemplateEditEnabled(bool) override {}
    void setSpreadsheetChecked(bool on) override { m_log << QStringLiteral("spreadsheet %1").arg(on); }
    // The result travels through the shared order, not through the return value: the caller finds
    // its choice there once this returns. An empty html leaves the template in the order as it
    // was.
    int showWindow() override
    {
        m_order.choice = static_cast<uint8_t>(m_choose);
        if (!m_html.isEmpty())
            m_order.templateSolution.html = m_html;
        return 1;
    }

private:
    TPrintOrder& m_order;
    QStringList& m_log;
    int m_choose;
    QString m_html;
};

// Records print requests instead of printing. The window log collects the choices offered and the
// output window in one list, so a test can check their order too.
class FakePrint : public shell::PrintServices
{
public:
    // Each call makes a new window, but they all write to the same log, so a test that prints
    // twice clears it in between. The choice and the template are read here and have to be set
    // before the print starts.
    std::unique_ptr<shell::PrintSelection> openPrintSelect(QWidget*, TPrintOrder& order, bool) override
    {
        return std::make_unique<FakeSelection>(order, window, choose, listTemplate);
    }
    void showAfterOutput(TPrintOrder&, QWidget*) override { window << QStringLiteral("after"); }
    QStringList window;
    // The choice value the next print window closes with.
    int choose = 1;
    QString listTemplate;
    // Takes over the possession and frees it on return; just its GUID is kept. The pointer is read
    // without a check, so it must not be null.
    void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession, std::unique_ptr<TDoneTransfersList>) override
    {
        receipts << possession->guid;
    }
    // Writes "person:count". A missing list gives -1, which keeps it apart from an empty list with
    // its 0.
    void printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers, bool) override
    {
        protocols << QStringLiteral("%1:%2").arg(personId).arg(transfers ? transfers->count() : -1);
    }
    void showLendPrintFields(QWidget*) override { ++fieldWindows; }
    QStringList receipts, protocols;
    int fieldWindows = 0;
};

// Stands in for the basket of returns; each call adds one list of item ids to baskets.
class FakeTools : public shell::ToolServices
{
public:
    // Copies the ids out because the list belongs to the caller. An item held twice appears twice,
    // which the basket test relies on.
    void addReturnsToBasket(const TDoneTransfersList& transfers, bool show) override
    {
        QList<int64_t> items;
        for (int i = 0; i < transfers.count(); ++i)
            items << transfers.at(i)->itemId;
        baskets << items;
        shown = show;
    }
    QList<QList<int64_t>> baskets;
    bool shown = false;
};

// A photo store in memory; its scrambling flips every byte with the position's low byte.
class FakePhotos : public shell::PersonServices
{
public:
    // A preset openAnswer wins. Otherwise the answer is 1 if creating is allowed or an entry
    // exists, and 0 for an empty store opened without create. Every attempt is counted, failed
    // ones too, so a test can tell whether the page tried again.
    int openPhotoStore(bool create) override
    {
        ++opens;
        return openAnswer != 0 ? openAnswer : (create || !entries.isEmpty() ? 1 : 0);
    }
    void closePhotoStore() override {}
    QByteArray readPhotoEntry(int64_t id) override { return entries.value(id); }
    bool writePhotoEntry(int64_t id, const QByteArray& bytes) override
    {
        entries[id] = bytes;
        return true;
    }
    // QMap::remove gives the number of entries removed, so the result is false when the person had
    // no photo.
    bool deletePhotoEntry(int64_t id) override { return entries.remove(id) > 0; }
    // One key byte, made from the position, is XORed onto the whole array. Doing it twice with the
    // same position gives the bytes back, so the same call scrambles and unscrambles. With
    // position 1 the byte FF becomes A4, and A4 becomes FF again.
    void scrambleBytes(QByteArray& bytes, int64_t position) override
    {
        for (char& c : bytes)
            c = static_cast<char>(c ^ static_cast<char>(position & 0xFF) ^ 0x5A);
    }
    QMap<int64_t, QByteArray> entries;
    int openAnswer = 0;
    int opens = 0;
};

// The page with fake services and two records of its own, Anna and the key K 18 (key2). The names
// key, bunch, cabA, folder() and m_ui used in the tests are inherited.
class FramePersonsKeysTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        // A static switch that outlives the page. One test turns it on through the menu, and
        // without this line later tests would list bunch contents too.
        TFramePersons::listBunchContent = false;
        // Registered before the page is made, so whatever it asks for while starting up already
        // meets the fakes.
        shell::setPrintServices(&print);
        shell::setToolServices(&tools);
        shell::setPersonServices(&photos);
        UnitMorvek100Win::registerPageFrame(shell::pgTransfer, &transfer);
        {
            // The block ends the write access and the update bracket before the page is built on
            // the new records.
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            anna = db().newNamedRecord(PersonClass, "Anna", {});
            key2 = db().newNamedRecord(KeyClass, "K 18", {});
        }
        page = std::make_unique<TFramePersons>();
        page->resize(1280, 800);
        page->initPage();
        UnitMorvek100Win::RememberedRecordCount = db().lines().count();
    }
    void TearDown() override
    {
        // The page goes first, while its services are still registered. The globals are cleared
        // afterwards because they point to members of this fixture, which die with it.
        page.reset();
        UnitMorvek100Win::clearPageFrames();
        shell::setPrintServices(nullptr);
        shell::setToolServices(nullptr);
        shell::setPersonServices(nullptr);
        // Tests set these two globals. Resetting them here also covers a test that ended early at
        // a failed ASSERT.
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
        PagesFixture::TearDown();
    }
    // The item's holder list and its link to Anna.
    void hold(int64_t item, const QString& own)
    {
        // Entries in "own" are separated by ';' and their fields by '|'. E with the person's id is
        // an issued possession, F a lost one. Counting the number after '=' as field 0, field 1 is
        // the date of issue, 8 the cabinet, 9 the possession's GUID and 11 the GUID of its receipt
        // PDF.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // Sets the whole string, so an item with several entries gets them in one call; a second
        // hold() on the same item would replace the first.
        db().setValueW(item, "own", own);
        db().link(item, anna, db().getClass(item), PersonClass);
    }
    // Loads Anna into the page but does not put the widget on the screen. Tests that need real
    // mouse events or a layout call page->show() as well.
    void show()
    {
        page->showRecord(anna);
        UnitMorvek100Win::RememberedRecordCount = db().lines().count();
    }
    // Setting the row in code is no click, so the click handler is called by hand to let the page
    // follow the selection. Row 0 is the header; the first possession is row 1.
    void selectRow(int row)
    {
        WordWrapUnit::selectGridRow(page->KeyGrid, row);
        page->KeyGridClick();
    }
    // Reads the first column without the header row. Cells are addressed column first, then row,
    // and are trimmed so that padding does not matter.
    QStringList column0()
    {
        QStringList out;
        for (int r = 1; r < page->KeyGrid->rowCount(); ++r)
            out << page->KeyGrid->cell(0, r).trimmed();
        return out;
    }

    FakeTransfer transfer;
    FakePrint print;
    FakeTools tools;
    FakePhotos photos;
    // Declared after the fakes it works with, so it would be destroyed before them even if
    // TearDown had not already reset it.
    std::unique_ptr<TFramePersons> page;
    int64_t anna = 0, key2 = 0;
};

// With two possessions (tableRows 3) row 1 stays plain and row 2 is tinted; row 0 is the header
// and stays plain although it is even. With nothing but a header, row 1 is filled white.
TEST_F(FramePersonsKeysTest, ZebraRows)
{
    struct Case
    {
        int row, tableRows;
        bool fill, white;
    };
    // tableRows counts the header: 1 no possession, 2 one, 3 two.
    const Case cases[] = {{1, 1, true, true},  {1, 2, false, false}, {1, 3, false, false},
                          {2, 3, true, false}, {0, 3, false, false}, {4, 9, true, false}};
    for (const Case& c : cases) {
        // Starts as false for each case, so a white left over from the previous case cannot
        // satisfy the next one.
        bool white = false;
        EXPECT_EQ(PersonsLogic::zebraFill(c.row, c.tableRows, white), c.fill) << c.row << '/' << c.tableRows;
        EXPECT_EQ(white, c.white) << c.row << '/' << c.tableRows;
    }
}

// A tinted row's cell shows a text too long for it cut short, as the plain rows do, and leaves the cell's edge free
// for the grid line.
TEST_F(FramePersonsKeysTest, ATintedCellCutsALongTextShortOfItsEdge)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QString::fromUtf8("Schließanlage Verwaltung und Hörsaalgebäude"));
    QStyleOptionViewItem option;
    // No view prepares this option, so the cell, text colour and font metrics are set by hand. The
    // cell covers columns 10 to 89, as QRect::right() is left + width - 1. Columns 88 and 89
    // therefore have to stay free of text, and column 90 already lies outside.
    option.rect = QRect(10, 0, 80, 20);
    option.palette.setColor(QPalette::Text, Qt::black);
    option.fontMetrics = QFontMetrics(option.font);
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QColor tint(0xE8, 0xFF, 0xF0);
    {
        // The block ends the painter, so the drawing is complete before the pixels are read.
        QPainter painter(&image);
        GridPageHelpers::paintTintedCell(&painter, option, model.index(0, 0), tint);
    }
    // A column counts as inked as soon as one of its pixels differs from the tint, so the faint
    // edges of smoothed letters count too.
    const auto inked = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != tint)
                return true;
        return false;
    };
    // Guards the edge check below: if no text were drawn at all, the free edge would prove
    // nothing.
    int inkedColumns = 0;
    for (int x = option.rect.left(); x <= option.rect.right(); ++x)
        inkedColumns += inked(x) ? 1 : 0;
    EXPECT_GT(inkedColumns, 20) << "the text is drawn";
    for (int x = option.rect.right() - 1; x <= option.rect.right(); ++x)
        EXPECT_FALSE(inked(x)) << x;
    EXPECT_EQ(image.pixelColor(option.rect.right() + 1, 10), QColor(Qt::white)) << "nothing outside the cell";
}

TEST_F(FramePersonsKeysTest, KeysGridListsBunchContentButNoLostKeys)
{
    // Anna holds the bunch once and two pieces of K 18; a third piece of K 18 is entered as lost.
    hold(bunch, QStringLiteral("E%1=1|2024-01-02").arg(anna));
    hold(key2, QStringLiteral("E%1=2|2024-01-03;F%1=1|2024-01-04").arg(anna));
    show();
    ASSERT_NE(page->keysTable(), nullptr);
    const QString bunchName = QStringLiteral("Bund Hausmeister");
    // The lost piece of K 18 is not listed.
    EXPECT_EQ(column0().filter(QStringLiteral("K 18")).size(), 1);
    EXPECT_EQ(column0().filter(bunchName).size(), 1);
    EXPECT_EQ(column0().filter(QStringLiteral("K 17")).size(), 0);
    page->ListBunchContent1->trigger();
    EXPECT_TRUE(TFramePersons::listBunchContent);
    // The bunch's key stands below it, marked in the first column.
    ASSERT_EQ(page->KeyGrid->rowCount(), 4);
    // The rows are now the header, K 18, the bunch and the bunch's content. A content row carries
    // the mark in column 0, and its key's name moves to column 1.
    EXPECT_EQ(page->KeyGrid->cell(0, 3).trimmed(), QStringLiteral(">"));
    EXPECT_EQ(page->KeyGrid->cell(1, 3), QStringLiteral("K 17"));
    selectRow(3);
    // A row of a key on the bunch is no possession of its own.
    EXPECT_FALSE(page->GotoKeyBtn->isEnabled());
    // A person without possessions: one row below the header.
    int64_t nobody = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        nobody = db().newNamedRecord(PersonClass, "Nobody", {});
    }
    // Called directly because show() always loads Anna.
    page->showRecord(nobody);
    // The table counts just its header, while the grid keeps one blank row below it. This is the
    // case ZebraRows lists as row 1 of tableRows 1.
    EXPECT_EQ(page->KeyGrid->rowCount(), 2);
    EXPECT_EQ(page->keysTable()->count(), 1);
}

TEST_F(FramePersonsKeysTest, ReturnAndLossStartOnTheTransferPage)
{
    // The first entry has no readable count and no cabinet, so its call is expected with count=0
    // and cabinet=0. The second holds 2 pieces from cabA.
    hold(key2, QStringLiteral("E%1=x|2024-01-03||||||||G1").arg(anna) +
                   QStringLiteral(";E%1=2|2024-01-04|||||||%2|G2").arg(anna).arg(cabA));
    show();
    struct Case
    {
        int row;
        bool loss;
        QString call;
    };
    // A return passes the entry's cabinet on, a loss passes 0 even for the entry from cabA. Each
    // arg() fills the lowest-numbered marker left, wherever it stands in the text, so %3 gets cabA
    // although it comes before %2.
    const Case cases[] = {
        {1, false, QStringLiteral("3 holder=%1 cabinet=0 count=0 item=%2 guid=G1").arg(anna).arg(key2)},
        {2, false, QStringLiteral("3 holder=%1 cabinet=%3 count=2 item=%2 guid=G2").arg(anna).arg(key2).arg(cabA)},
        {2, true, QStringLiteral("5 holder=%1 cabinet=0 count=2 item=%2 guid=G2").arg(anna).arg(key2)},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a click starting two transfers would fail the comparison
        // as well.
        transfer.calls.clear();
        selectRow(c.row);
        ASSERT_TRUE(page->ReturnBtn->isEnabled());
        (c.loss ? page->LostBtn : page->ReturnBtn)->click();
        EXPECT_EQ(transfer.calls, QStringList{c.call});
    }
    // The key being edited on the keys page: text 100, nothing prepared.
    transfer.calls.clear();
    // Row 2 is still selected from the last case, so the return concerns the very key that is
    // being edited.
    FrameKeysUnit::CurrentKeyId = key2;
    FrameKeysUnit::KeysEditMode = 1;
    page->ReturnBtnClick();
    EXPECT_TRUE(transfer.calls.isEmpty());
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(100));
}

// The issue menu names the key the keys page shows; without one its item names none and is off, rather than
// ending in a colon.
TEST_F(FramePersonsKeysTest, TheIssueItemNamesTheKeysPagesKeyOrNone)
{
    // The item issues through the keys page, which is made before it can show a key.
    TFrameKeys keys;
    keys.initPage();
    keys.setBrowseState(KeyClass);
    UnitMorvek100Win::registerPageFrame(shell::pgKeys, &keys);
    show();
    // The button is clicked with real mouse events and opens a popup, so the page has to be
    // exposed on the screen first.
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    const int64_t kept = FrameKeysUnit::CurrentKeyId;
    for (const int64_t shown : {int64_t(0), key2}) {
        // Set before the click, because the item's text and state are expected to follow the
        // current key each time the menu opens. 0 stands for no key.
        FrameKeysUnit::CurrentKeyId = shown;
        QTest::mouseClick(page->IssueBtn, Qt::LeftButton);
        QWidget* menu = QApplication::activePopupWidget();
        EXPECT_EQ(menu, page->IssuePopup) << "the button opens its menu";
        const QString name = QString::fromUtf8(db().getCachedName(key2));
        EXPECT_EQ(page->IssueKey1->text(), shown == 0 ? QStringLiteral("Ausgeben des Schlüssels")
                                                      : QStringLiteral("Ausgeben des Schlüssels: ") + name);
        EXPECT_EQ(page->IssueKey1->isEnabled(), shown != 0);
        // An open popup would catch the next round's click instead of the button. The check for
        // null lets the loop go on if no menu opened, which the comparison above has already
        // reported.
        if (menu)
            menu->close();
    }
    FrameKeysUnit::CurrentKeyId = kept;
}

TEST_F(FramePersonsKeysTest, ReceiptsProtocolAndBasket)
{
    const QString g1 = QUuid::createUuid().toString(), g2 = QUuid::createUuid().toString();
    // Three states of a receipt: row 1 has a GUID and a receipt PDF, row 2 a GUID alone, and row
    // 3, the inherited key, neither. The two-argument arg() fills %2 and %3 in one pass after %1
    // has been replaced in both entries.
    hold(key2,
         QStringLiteral("E%1=1|2024-01-03||||||||%2|2024-01-03|P1;E%1=1|2024-01-04||||||||%3").arg(anna).arg(g1, g2));
    hold(key, QStringLiteral("E%1=1|2024-01-05").arg(anna));
    show();
    ASSERT_EQ(page->KeyGrid->rowCount(), 4);
    // Showing a receipt needs its PDF GUID.
    for (const auto& [row, enabled] : {std::pair{1, true}, std::pair{2, false}}) {
        selectRow(row);
        // Runs the handler of the menu's opening without showing the menu; it sets the items for
        // the selected row.
        page->MaMatchingKeysPopupPopup();
        EXPECT_EQ(page->ShowReceipt1->isEnabled(), enabled) << row;
    }
    // A new receipt of a possession: it gets its GUID stored first.
    selectRow(3);
    page->PrintReceipt1Click();
    ASSERT_EQ(print.receipts.size(), 1);
    EXPECT_FALSE(print.receipts[0].isEmpty());
    EXPECT_TRUE(db().getValueW(key, "own").contains(print.receipts[0]));
    // The protocol takes the entries without receipt PDF; the basket each possession once.
    page->LendControl1Click();
    // Three possessions less the one with P1 make 2. The receipt just printed for the third went
    // to the fake, which writes no PDF, so that entry still counts.
    EXPECT_EQ(print.protocols, QStringList{QStringLiteral("%1:2").arg(anna)});
    page->TakeBackAllMenu1Click();
    ASSERT_EQ(tools.baskets.size(), 1);
    QList<int64_t> items = tools.baskets[0];
    std::sort(items.begin(), items.end());
    // key2 stands twice for its two possessions. The basket's order is left open by sorting, and
    // the expected list relies on key having a lower id than key2.
    EXPECT_EQ(items, (QList<int64_t>{key, key2, key2}));
    EXPECT_TRUE(tools.shown);
}

// A right click on a holding makes that holding the one the menu acts on: a single receipt of the second row is
// the second row's, not the one above (the point of the menu request lies below the grid's header).
TEST_F(FramePersonsKeysTest, ARightClickedHoldingIsTheOneItsReceiptIsFor)
{
    const QString g1 = QUuid::createUuid().toString(), g2 = QUuid::createUuid().toString();
    hold(key2, QStringLiteral("E%1=1|2024-01-03||||||||%2;E%1=1|2024-01-04||||||||%3").arg(anna).arg(g1, g2));
    hold(key, QStringLiteral("E%1=1|2024-01-05").arg(anna));
    show();
    ASSERT_EQ(page->KeyGrid->rowCount(), 4);
    // Selects another row first, so the right click has to move the selection for the test to
    // pass.
    selectRow(1);
    const int clicked = 2;
    // Remembered before the click, to check afterwards that the selected row still carries the
    // same possession and not just the same number.
    const TObject* holding = page->KeyGrid->object(0, clicked);
    ASSERT_TRUE(morvek::test::rightClickGridRow(page->KeyGrid, clicked));
    EXPECT_EQ(page->KeyGrid->row(), clicked);
    EXPECT_EQ(WordWrapUnit::getGridRowObject(page->KeyGrid), holding);
    page->PrintReceipt1->trigger();
    ASSERT_EQ(print.receipts.size(), 1);
    EXPECT_EQ(print.receipts[0], g2) << "not the receipt of the row above";
}

// A click on the keys grid's header (its own viewport gets the mouse) sorts by that column, a second reverses.
TEST_F(FramePersonsKeysTest, AHeaderClickSortsTheKeys)
{
    hold(key2, QStringLiteral("E%1=1|2024-01-03;E%1=1|2024-01-04").arg(anna));
    hold(key, QStringLiteral("E%1=1|2024-01-05").arg(anna));
    show();
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    selectRow(1);
    const QStringList before = morvek::test::gridColumn(page->KeyGrid, 0);
    ASSERT_EQ(before, (QStringList{"K 18", "K 18", "K 17"}));
    // The list starts out in descending order, so the first click has to turn it round and the
    // second brings back exactly the starting order.
    const auto [once, twice] = morvek::test::clickGridHeaderTwice(page->KeyGrid, 0);
    EXPECT_EQ(once, (QStringList{"K 17", "K 18", "K 18"}));
    EXPECT_EQ(twice, before);
}

// The lending overview's columns are chosen in the print windows, with the right to change text settings; the
// signature items stay hidden.
TEST_F(FramePersonsKeysTest, LendingOverviewColumnsAndSignatureItems)
{
    hold(key, QStringLiteral("E%1=1|2024-01-05").arg(anna));
    show();
    selectRow(1);
    // Visibility of the items is looked at after this handler, since it runs when the menu is
    // about to open.
    page->MaMatchingKeysPopupPopup();
    EXPECT_FALSE(page->ShowSig1->isVisible() || page->SignForAll1->isVisible());
    EXPECT_TRUE(page->KeysView1->isVisible());
    page->KeysView1->trigger();
    EXPECT_EQ(print.fieldWindows, 1);
    // The same action is triggered once with the right and once without it. The counter staying at
    // 1 shows that the second time opened nothing.
    UserAuthUnit::CurrentUserAuth().rights[UserCanTextSettings] = UaNo;
    page->KeysView1->trigger();
    EXPECT_EQ(print.fieldWindows, 1);
}

TEST_F(FramePersonsKeysTest, AnExistingReceiptAsksFirstAndTheDeleteGateStaysTheStores)
{
    const QString g1 = QUuid::createUuid().toString(), pdf = QUuid::createUuid().toString();
    // One issued piece whose receipt PDF is known by its GUID, and one lost piece, which gets no
    // row in the grid.
    hold(key2, QStringLiteral("E%1=1|2024-01-03||||||||%2|2024-01-03|%3;F%1=1|2024-01-04").arg(anna).arg(g1, pdf));
    const QString dataFolder = PgmSet().dataFolder;
    PgmSet().dataFolder = folder();
    // Stops the test before it writes anything if the documents folder does not lie inside the
    // test's own folder.
    ASSERT_TRUE(UnitMorvek100::getDocumentsFolder().startsWith(folder()));
    // The subfolder is the year of the entry's receipt date, and the file name carries the PDF's
    // GUID; together they make the file the one this possession points to.
    const QString documents = UnitMorvek100::getDocumentsFolder() + QStringLiteral("2024/");
    ASSERT_TRUE(QDir().mkpath(documents));
    QFile receipt(documents + QStringLiteral("Quittung ") + pdf + QStringLiteral(".pdf"));
    ASSERT_TRUE(receipt.open(QIODevice::WriteOnly));
    receipt.write("%PDF-1.4\n");
    receipt.close();
    show();
    ASSERT_EQ(page->KeyGrid->rowCount(), 2);
    selectRow(1);
    const QString before = db().getValueW(key2, "own");
    // The answer has to be queued before the call, as the question is asked and answered inside
    // it. After No, neither the print nor the stored string may have changed.
    m_ui->dialogs.queueAnswer(platform::drNo);
    page->PrintReceipt1Click();
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(90) + QLatin1Char('\n') + UnitMorvek100::getText(153));
    EXPECT_TRUE(print.receipts.isEmpty());
    EXPECT_EQ(db().getValueW(key2, "own"), before);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->PrintReceipt1Click();
    // After Yes the possession's existing GUID is printed again; no new one is made.
    EXPECT_EQ(print.receipts, QStringList{g1});
    PgmSet().dataFolder = dataFolder;

    // The lost piece is not in the keys table, yet the store still knows Anna as its holder: no delete.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // Replaces the string and leaves the link to Anna in place, so she now has a lost piece
        // and no issued one.
        db().setValueW(key2, "own", QStringLiteral("F%1=1|2024-01-04").arg(anna));
    }
    show();
    EXPECT_EQ(page->keysTable()->count(), 1);
    EXPECT_FALSE(page->canDelete());
}

TEST_F(FramePersonsKeysTest, DoorsAndRoomsOfMasterAndNormalKeys)
{
    int64_t master = 0, normal = 0, other = 0, d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // Makes a door with its "ks" value and, unless room is null, its "rom" value. T5 is the
        // door without a room.
        const auto door = [&](const char* name, const char* ks, const char* room) {
            const int64_t id = db().newNamedRecord(DoorClass, name, {});
            db().setValue(id, "ks", ks);
            if (room)
                db().setValue(id, "rom", room);
            return id;
        };
        d1 = door("T1", "1", "B 1");
        d2 = door("T2", "1", "B 2");
        d3 = door("T3", "2", "A 1");
        d4 = door("T4", "2", "A 1");
        d5 = door("T5", "2", nullptr);
        master = db().newNamedRecord(KeyClass, "GHS", {});
        db().setValue(master, "kt", "5");
        // The "kt" value sets this key apart from the other two. It gets no door links at all and
        // still has to reach T1 and T2, which share its "ks" of 1.
        db().setValue(master, "ks", "1");
        normal = db().newNamedRecord(KeyClass, "N", {});
        db().setValue(normal, "ks", "1");
        // T1 is opened by the normal key as well, so it tests that a door reached by two keys is
        // not listed twice.
        db().link(normal, d1, KeyClass, DoorClass);
        other = db().newNamedRecord(KeyClass, "O", {});
        db().setValue(other, "ks", "2");
        for (int64_t d : {d3, d4, d5})
            db().link(other, d, KeyClass, DoorClass);
    }
    for (int64_t k : {master, normal, other})
        hold(k, QStringLiteral("E%1=1|2024-01-01").arg(anna));
    const QString allOf = UnitMorvek100::getText(19) + QLatin1Char(' ') + UnitMorvek100::getLockingSystemName(1);

    const PersonsLogic::TAccessLists brief = PersonsLogic::accessLists(db(), anna, false);
    // In the brief form one line stands for the whole of system 1, so T1 and T2 vanish from the
    // doors, although the normal key is linked to T1.
    EXPECT_EQ(brief.topLines, QStringList{allOf});
    EXPECT_EQ(brief.doors, (QList<int64_t>{d3, d4, d5}));
    // T3 and T4 share room A 1, which is listed once. T5 has no room and appears under its own
    // name.
    EXPECT_EQ(brief.rooms, (QStringList{QStringLiteral("A 1"), QStringLiteral("T5")}));
    const PersonsLogic::TAccessLists detailed = PersonsLogic::accessLists(db(), anna, true);
    EXPECT_TRUE(detailed.topLines.isEmpty());
    // In the detailed form the single doors take the place of the summary line, and T1 is there
    // once.
    EXPECT_EQ(detailed.doors, (QList<int64_t>{d1, d2, d3, d4, d5}));

    show();
    page->ShowAllDoorsCheck->click();
    EXPECT_FALSE(page->ZugangPageControl->isHidden());
    EXPECT_FALSE(page->GhsDoorsDetailedCheck->isHidden());
    // The summary line plus T3, T4 and T5.
    ASSERT_EQ(page->MaMatchingDoorsListBox->count(), 4);
    EXPECT_EQ(page->MaMatchingDoorsListBox->item(0)->text(), allOf);
    EXPECT_EQ(page->RoomsListBox->item(0)->text(), allOf);
    // Double-clicking the "alle von" line goes nowhere.
    page->MaMatchingDoorsListBox->setCurrentRow(0);
    page->MaMatchingDoorsPopupPopup();
    page->gotoSelectedDoor();
    page->GhsDoorsDetailedCheck->click();
    // The detailed form now shows the five doors and no summary line, so the count rises from 4 to
    // 5.
    EXPECT_EQ(page->MaMatchingDoorsListBox->count(), 5);
}

TEST_F(FramePersonsKeysTest, PhotoScalingStoreAndFailures)
{
    struct Case
    {
        QSize in, out;
    };
    // The two large pictures are halved with their proportions kept, 300x200 stays as it is, and
    // the tiny one grows from 3x3 to 4x4.
    const Case cases[] = {
        {{1200, 800}, {600, 400}}, {{300, 200}, {300, 200}}, {{3, 3}, {4, 4}}, {{700, 1000}, {350, 500}}};
    for (const Case& c : cases) {
        QImage picture(c.in, QImage::Format_ARGB32);
        // Half transparent on purpose: JPEG has no alpha channel, so the transparency has to be
        // gone by the time the picture is written.
        picture.fill(QColor(20, 120, 200, 128));
        const QImage stored = PersonsLogic::photoForStore(picture);
        EXPECT_EQ(stored.size(), c.out) << c.in.width();
        const QByteArray jpeg = PersonsLogic::photoJpeg(stored);
        EXPECT_TRUE(PersonsLogic::isPlainJfif(jpeg));
        // The limit grows with the area: 600x400 may take 0.4 * 240000 + 1000 = 97000 bytes. The
        // fixed 1000 leaves room for the file header, without which the 4x4 picture could not
        // pass.
        EXPECT_LE(jpeg.size(), qint64(stored.width() * stored.height() * 0.4 + 1000)) << c.in.width();
    }
    // A stored photo is read back by another program as the size it was stored at.
    if (const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify")); !identify.isEmpty()) {
        QImage picture(1200, 800, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString file = folder() + QStringLiteral("/p.jpg");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(PersonsLogic::photoJpeg(PersonsLogic::photoForStore(picture)));
        out.close();
        QProcess p;
        p.start(identify, {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), file});
        ASSERT_TRUE(p.waitForFinished(morvek::test::HangMs));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("JPEG 600x400"));
    }

    // Adding through the dialog stores it scrambled; a plain JFIF entry written before scrambling shows too.
    const QString source = folder() + QStringLiteral("/in.png");
    QImage(900, 500, QImage::Format_RGB32).save(source);
    show();
    m_ui->dialogs.queueFileName(source);
    page->AddPhoto1Click();
    ASSERT_TRUE(photos.entries.contains(anna));
    EXPECT_FALSE(PersonsLogic::isPlainJfif(photos.entries[anna]));
    EXPECT_TRUE(page->showPhoto(false));
    QImage plain(40, 30, QImage::Format_RGB32);
    plain.fill(Qt::red);
    // Put into the store without scrambling, to check that the page recognises a plain entry and
    // does not garble it.
    photos.entries[anna] = PersonsLogic::photoJpeg(plain);
    EXPECT_TRUE(page->showPhoto(true));
    EXPECT_FALSE(page->ListingFrame->isVisible() && page->PhotoPanel->isVisible());
    page->PhotoClick();

    // A new person not yet saved: text 20, nothing stored.
    page->NewBtnClick();
    // Taken after the edit has begun; comparing the number of entries shows that nothing was
    // stored under any id.
    const int stored = photos.entries.size();
    page->AddPhoto1Click();
    EXPECT_EQ(m_ui->dialogs.lastText(), FramePersons2Unit::getText(20));
    EXPECT_EQ(photos.entries.size(), stored);
    page->CancelBtnClick();

    // An open that failed is not tried again until the next login.
    page->releaseOnLogout();
    photos.openAnswer = -1;
    show();
    // Read after show(), which has already made the one failing attempt. From here on the number
    // must not rise.
    const int opens = photos.opens;
    page->showPhoto(false);
    page->AddPhoto1Click();
    EXPECT_EQ(photos.opens, opens);
    EXPECT_EQ(m_ui->dialogs.lastText(), FramePersons2Unit::getText(21));
    // The store would open again now, yet the page has to keep to the earlier failure until the
    // logout below.
    photos.openAnswer = 0;
    page->showPhoto(false);
    EXPECT_EQ(photos.opens, opens);
    page->releaseOnLogout();
    // The red picture stored earlier is still in the fake, so a fresh open finds a photo to show.
    EXPECT_TRUE(page->showPhoto(false));
}

// A passport photo of 120x160 keeps its proportions: the thumbnail beside the name is as narrow as the picture,
// with the box's ground on both sides, and so is the large photo a click on the thumbnail opens.
TEST_F(FramePersonsKeysTest, APhotoKeepsItsProportions)
{
    QImage face(120, 160, QImage::Format_RGB32);
    face.fill(QColor(200, 40, 40));
    QByteArray jpeg = PersonsLogic::photoJpeg(PersonsLogic::photoForStore(face));
    // The position has to be the person's id, as that is what the page uses to undo the
    // scrambling.
    photos.scrambleBytes(jpeg, anna);
    photos.entries[anna] = jpeg;
    show();
    page->show();
    QApplication::processEvents();
    const QPixmap thumb = page->PhotoThumb->pixmap();
    ASSERT_FALSE(thumb.isNull());
    // 120 / 160 is 0.75. The thumbnail gets a wider tolerance than the large photo because
    // rounding to whole pixels weighs more at a small size.
    EXPECT_NEAR(double(thumb.width()) / thumb.height(), 0.75, 0.05) << thumb.width() << "x" << thumb.height();
    const QImage shot = page->PhotoThumb->grab().toImage();
    // Tests for a clearly red pixel halfway down the thumbnail. Ranges are used because JPEG and
    // scaling shift the exact colour.
    const auto isFace = [&shot](int x) {
        const QColor c = shot.pixelColor(x, shot.height() / 2);
        return c.red() > 150 && c.green() < 100 && c.blue() < 100;
    };
    EXPECT_TRUE(isFace(shot.width() / 2));
    // Three pixels in from either edge the box's ground has to show; a photo stretched to the full
    // width would be red there.
    EXPECT_FALSE(isFace(3)) << "left of the photo";
    EXPECT_FALSE(isFace(shot.width() - 4)) << "right of the photo";
    QTest::mouseClick(page->PhotoThumb, Qt::LeftButton);
    ASSERT_TRUE(page->PhotoPanel->isVisible());
    const QPixmap large = page->Photo->pixmap();
    EXPECT_NEAR(double(large.width()) / large.height(), 0.75, 0.02) << large.width() << "x" << large.height();
}

// The file field shows the linked file; in an edit it stays read-only, so nothing can be typed that Save would drop.
TEST_F(FramePersonsKeysTest, TheFileFieldTakesNoTypingInAnEdit)
{
    show();
    page->show();
    QTest::mouseClick(page->EdBtn, Qt::LeftButton);
    ASSERT_EQ(page->editState(), TFrameMotherState::Editing);
    // Looked up by its object name, so renaming the field in the page makes this null and the test
    // stops at the next line.
    auto* file = page->findChild<QLineEdit*>(QStringLiteral("FileEd"));
    ASSERT_NE(file, nullptr);
    file->setFocus();
    QTest::keyClicks(file, QStringLiteral("plan.pdf"));
    EXPECT_TRUE(file->isReadOnly());
    EXPECT_EQ(file->text(), QString());
    // The counter-check: the same kind of key events does change the name field, so the file field
    // stayed empty because it is read-only, not because typing failed to arrive.
    const QString name = page->MaNameEd->text();
    // Moves the cursor to the end without selecting, so the x is appended and replaces nothing.
    page->MaNameEd->end(false);
    QTest::keyClicks(page->MaNameEd, QStringLiteral("x"));
    EXPECT_EQ(page->MaNameEd->text(), name + QStringLiteral("x")) << "the page's own fields take typing";
    page->CancelBtnClick();
}

TEST_F(FramePersonsKeysTest, PersonListChoicesAndAFailingRoutine)
{
    // Without a person the first choice is off and the second chosen; an export preselects the spreadsheet.
    page->clearRecord();
    // Neither of the two offered choices, 0 and 1, has this value.
    print.choose = 7;
    EXPECT_FALSE(page->printPersons(true));
    EXPECT_EQ(print.window, (QStringList{QStringLiteral("0=%1 0 0").arg(FramePersons2Unit::getText(7)),
                                         QStringLiteral("1=%1 1 1").arg(FramePersons2Unit::getText(8)),
                                         QStringLiteral("spreadsheet 1")}));
    // A routine that does not serve the choice: "Err #58b", no output window.
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Err #58b"));
    // The log keeps growing from window to window, so it is emptied before first() and last() are
    // used on the second one.
    print.window.clear();
    show();
    print.choose = 0;
    EXPECT_TRUE(page->printPersons(false));
    // With Anna loaded the first choice is enabled, though still not the checked one.
    EXPECT_TRUE(print.window.first().endsWith(QStringLiteral(" 1 0")));
    EXPECT_EQ(print.window.last(), QStringLiteral("after"));
}

// A long list of persons printed: the wait panel shows how far the converter is, and its Cancel stops the print;
// nothing is then written or left in the private folder, no print error is shown, and the user is told so.
TEST_F(FramePersonsKeysTest, APersonListPrintShowsItsProgressAndStopsAtCancel)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // Enough persons to keep the converter busy until the cancel click arrives.
        for (int i = 0; i < 300; ++i)
            db().newNamedRecord(PersonClass, "Person " + QByteArray::number(i), {});
    }
    page->clearRecord();
    // The shipped field dictionary gives the list's columns.
    const QString oldBase = PgmSet().baseFolder;
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    // The dictionary is read again from the new base folder. The guard below resets it once more
    // after putting the old folder back, on whatever path the test ends.
    ListFieldsUnit::resetDictionary();
    const auto restore = qScopeGuard([&] {
        PgmSet().baseFolder = oldBase;
        ListFieldsUnit::resetDictionary();
    });
    TWaitPanelPresenter presenter;
    presenter.setHost(page.get());
    platform::setWaitPanel(&presenter);
    int shownMaximum = 0;
    QTimer cancel;
    // printPersons does not return before the print has ended, so the click has to come from
    // inside it. A timer of interval 0 fires whenever the print lets events through.
    cancel.setInterval(0);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        TWaitPanel* panel = presenter.panel();
        // Waits for a panel that already has a maximum, so the cancel hits a running conversion
        // and the progress display is proven as well.
        if (!panel || panel->progressMax() == 0 || !panel->cancelButton())
            return;
        shownMaximum = panel->progressMax();
        // Stopped before the click, because the click may let events through and the timer would
        // then click a second time.
        cancel.stop();
        panel->cancelButton()->click();
    });
    cancel.start();
    print.choose = 1;
    OutputQuittungUnit::makeDefaultListTemplate(print.listTemplate);
    page->printPersons(false);
    // The presenter is a local object, so the global pointer to it is cleared before it goes out
    // of scope.
    platform::setWaitPanel(nullptr);
    EXPECT_GT(shownMaximum, 0);
    EXPECT_EQ(presenter.panel(), nullptr);
    // The texts of the dialogs shown are joined into one string, so an additional print error
    // would make the comparison fail, not just a wrong message.
    QStringList shown;
    for (const platform::MessageRequest& m : m_ui->dialogs.shown())
        shown << m.text;
    EXPECT_EQ(shown.join(u'|').toStdString(),
              LngUnit::translateGerman("Der Druck wurde abgebrochen. Es wurde kein PDF geschrieben.").toStdString());
    QString temp;
    WideSLUnit::getInstanceTempFolder(temp, false);
    // No folder counts as nothing left behind; if there is one, it may hold neither the PDF nor
    // the page it is made from.
    EXPECT_TRUE(temp.isEmpty() || QDir(temp).entryList({QStringLiteral("*.pdf"), QStringLiteral("*.htm")}).isEmpty())
        << QDir(temp).entryList().join(u' ').toStdString();
}

// On a screen of 1280x800 the page gets about 1260x690 to 1260x740 (title bar, menu, tabs, maybe a task bar); on
// 1600x1000 about 1580x890. The editor shows all its fields without a scroll bar, the photo's file field and its
// label among them, and the keys below keep some rows.
TEST_F(FramePersonsKeysTest, ThePhotosFileFieldIsInSightAt1280x800)
{
    show();
    page->show();
    for (const QSize size : {QSize(1280, 740), QSize(1260, 690), QSize(1580, 890)}) {
        page->resize(size);
        QApplication::processEvents();
        auto* label = page->findChild<QWidget*>(QStringLiteral("FileLabel"));
        ASSERT_NE(label, nullptr);
        QWidget* viewport = page->EdPanel->viewport();
        // The label's rectangle in the viewport's coordinates. Anything scrolled out of sight lies
        // beyond the viewport's own rectangle, so contains() fails even if just a part is cut off.
        const QRect shown = QRect(label->mapTo(viewport, QPoint(0, 0)), label->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << shown.bottom() << " " << viewport->height();
        EXPECT_FALSE(page->EdPanel->verticalScrollBar()->isVisible()) << size.height();
        // Compares with the height the content asks for, so fields that are squeezed together to
        // avoid a scroll bar are caught as well.
        EXPECT_GE(viewport->height(), page->EdContent->sizeHint().height()) << size.height();
        EXPECT_GE(page->KeyGrid->height(), 80) << size.height();
    }
}

TEST_F(FramePersonsKeysTest, Pictures)
{
    // Writes pictures for looking at and checks nothing. The folder has to exist, because save()
    // does not create it.
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    int64_t door = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        for (int i = 1; i <= 6; ++i) {
            door = db().newNamedRecord(DoorClass, "Tür " + QByteArray::number(i), {});
            // The integer division puts doors together: doors 2 and 3 share room 101 and doors 4
            // and 5 room 102, while doors 1 and 6 have 100 and 103 to themselves.
            db().setValue(door, "rom", "Raum " + QByteArray::number(100 + i / 2));
            db().link(key2, door, KeyClass, DoorClass);
        }
        db().setValueW(anna, "Abt", QStringLiteral("Technik"));
        db().setValueW(anna, "Nr", QStringLiteral("17"));
        db().setValueW(anna, "eMail", QStringLiteral("anna@example.org"));
    }
    hold(key2, QStringLiteral("E%1=2|2024-01-03|2024-06-30|Ersatz||A-2;E%1=1|2024-02-04").arg(anna));
    hold(bunch, QStringLiteral("E%1=1|2024-01-02").arg(anna));
    // A passport photo's proportions, with a frame that shows whether it is stretched.
    QImage face(120, 160, QImage::Format_RGB32);
    face.fill(QColor(90, 140, 200));
    {
        // The painter has to end before the picture is encoded, hence the block.
        QPainter frame(&face);
        frame.setPen(QPen(Qt::darkBlue, 6));
        frame.drawEllipse(face.rect().adjusted(10, 10, -10, -10));
    }
    QByteArray jpeg = PersonsLogic::photoJpeg(PersonsLogic::photoForStore(face));
    photos.scrambleBytes(jpeg, anna);
    photos.entries[anna] = jpeg;
    page->refreshPage();
    show();
    page->ShowAllDoorsCheck->click();
    page->show();
    for (QSize size : {QSize(1280, 740), QSize(1920, 1020)}) {
        page->resize(size);
        QApplication::processEvents();
        // The file name holds just the width, so two sizes of the same width would overwrite each
        // other.
        page->grab().save(shots + QStringLiteral("/PersonsPage-%1.png").arg(size.width()));
    }
    page->showPhoto(true);
    for (QSize size : {QSize(1280, 740), QSize(1920, 1020)}) {
        page->resize(size);
        QApplication::processEvents();
        // Called after the events of the resize have run, so the photo is centred in the page's
        // new size.
        page->centerPhoto();
        page->grab().save(shots + QStringLiteral("/PersonsPage-photo-%1.png").arg(size.width()));
    }
}

} // namespace

// A language change shows the keys list's title and headers and the list's word for persons in the new language,
// with the person's keys kept.
TEST_F(FramePersonsKeysTest, TheKeysListFollowsALanguageChange)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngUnit::registerForm(*LngEnv(), page.get(), langGerman);
    hold(key2, QStringLiteral("E%1=1|2024-01-03").arg(anna));
    // The order counts: the list's caption is taken from the vocabulary, so the vocabulary has to
    // follow the new language before the page translates its texts.
    const auto switchTo = [this](uint8_t lang) {
        LngEnv()->setLanguage(lang, langEnglish);
        UnitMorvek100::refreshVocabulary();
        page->translateTexts();
    };
    // Reads row 0 across the columns, the counterpart of column0().
    const auto headers = [this] {
        QStringList out;
        for (int c = 0; c < page->KeyGrid->colCount(); ++c)
            out << page->KeyGrid->cell(c, 0).trimmed();
        return out;
    };
    switchTo(langGerman);
    show();
    const QStringList german = headers();
    ASSERT_TRUE(german.contains(QStringLiteral("Frist"))) << german.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(page->KeysTitelLabel->text(), QStringLiteral("Schlüssel"));
    const QString germanPersons = page->ListingFrame->captionLabel()->text();
    EXPECT_EQ(germanPersons, UnitMorvek100::HolderTerm.text);
    // No show() follows the switch, so the page itself has to renew its texts and keep the rows it
    // has; the K 18 checked below was loaded under German.
    switchTo(langEnglish);
    EXPECT_EQ(page->ListingFrame->captionLabel()->text(), UnitMorvek100::HolderTerm.text);
    EXPECT_NE(page->ListingFrame->captionLabel()->text(), germanPersons);
    EXPECT_EQ(headers(), (QStringList{QStringLiteral("Key"), QStringLiteral("Ident"), QStringLiteral("System"),
                                      QStringLiteral("Qty"), QStringLiteral("Issued on"), QStringLiteral("Deadline")}));
    EXPECT_EQ(page->KeysTitelLabel->text(), QStringLiteral("Keys"));
    EXPECT_EQ(column0(), QStringList{QStringLiteral("K 18")});
    // Going back has to give exactly the first German texts, so the switch to English must not
    // have overwritten what they are made from.
    switchTo(langGerman);
    EXPECT_EQ(headers(), german);
    EXPECT_EQ(page->ListingFrame->captionLabel()->text(), germanPersons);
    // The page is taken out of the language environment while it still exists. The environment is
    // then reset and the vocabulary renewed from it, so the next test does not start with the
    // languages loaded here.
    LngUnit::unregisterForm(*LngEnv(), page.get());
    LngUnit::resetEnvironment();
    UnitMorvek100::refreshVocabulary();
}
