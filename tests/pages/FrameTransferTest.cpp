/*
 * Drives the handover page and its logic object against a store in a test folder. A test prepares
 * a handover for one key or a list of keys, edits it by simulated typing or straight through the
 * logic, applies or cancels it, and then compares stock, holdings, history lines, dialogs and
 * printed documents with what it expects. Page, print services, signature pad, current key and
 * remembered print choices are program-wide, so the fixture sets them before a test and puts them
 * back afterwards. Since one handover may be pending at a time, loops over cases finish or cancel
 * theirs before the next turn. The later tests run a second program on the same folder, and reload
 * the store before they read what it wrote.
 */
#include "foundation/FileCtrl2Internal.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameTransferUnit.h"
#include "platform/WaitPanel.h"
#include "printing/DocumentSeams.h"
#include "shell/MorvekMain.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/AccessProtectUnit.h"
#include "store/HolderUnit.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StoreWorker.h"
#include "tests/support/TypedHolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

using morvek::test::KeysFixture;

using morvek::test::ScopedLanguage;
using morvek::test::StoreWorker;

namespace {

// The numbers the store uses for its record classes. newNamedRecord takes one of them; link takes
// two, in the order of the two ids it joins, so a key hung in a cabinet passes KeyClass and then
// CabinetClass.
constexpr int KeyClass = 4, PersonClass = 5, CabinetClass = 8, BunchClass = 14;

// Takes what the handover hands to printing.
class PrintRecorder : public shell::PrintServices
{
public:
    // Plain copies of the values the tests compare. The objects handed over cannot be kept by
    // pointer, because the recorder owns them only until its print method returns.
    struct Receipt
    {
        int64_t item = 0;
        int action = 0;
        int64_t holder = 0;
        QString quantity;
        int doneCount = -1; // -1: no done list
    };
    // Takes ownership of both objects, so they are destroyed on return and whatever a test needs
    // has to be copied here. A missing list is recorded as -1 and an empty one as 0, which keeps
    // the two cases apart.
    void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                            std::unique_ptr<TDoneTransfersList> transfers) override
    {
        receipts.append({possession->itemId, possession->action, possession->holderId, possession->quantity,
                         transfers ? transfers->count() : -1});
    }
    // Records the person and the length of the list, again -1 when no list came along. The
    // overview flag is dropped, so a test that has to tell the two forms of the protocol apart
    // needs another field here.
    void printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers,
                               bool holdingsOverview) override
    {
        Q_UNUSED(holdingsOverview);
        protocols.append({personId, transfers ? transfers->count() : -1});
    }
    QList<Receipt> receipts;
    // Person id and number of transfers, one pair per call and in the order of the calls.
    QList<QPair<int64_t, int>> protocols;
};

// A pad set up on this machine, or not.
class FakePad : public DocumentSeams::SignaturePad
{
public:
    // Reads the field anew at each call, so a test can unplug the pad between two handovers by
    // changing available.
    bool isAvailable() override { return available; }
    // Answers false to whatever it is asked to sign. The pad test expects its key to be booked
    // with this answer in place, so the stock it checks does not rest on a signature given here.
    bool sign(const QString&, const QString&, bool) override { return false; }
    bool available = true;
};

// Works on top of KeysFixture, which brings the store, a first key named K 17, two cabinets, a
// bunch, the signed-in user and scripted dialogs. Added here are two more keys, an active and an
// inactive person, the print recorder and the page itself.
class FrameTransferTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first, since everything below writes to the store it opens. A fatal
        // failure inside it ends only the base's own function, hence the explicit check before
        // going on.
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        UnitMorvek100::refreshVocabulary();
        key2 = db().newNamedRecord(KeyClass, "K 18", {});
        key3 = db().newNamedRecord(KeyClass, "K 19", {});
        // All three keys start with 4 pieces in stock out of 4. The numbers expected in the tests
        // count from there: an issue of one piece leaves 3, and its return makes 4 again.
        for (int64_t k : {key, key2, key3}) {
            db().setValue(k, "cnt", "4");
            db().setValue(k, "total", "4");
        }
        person = db().newNamedRecord(PersonClass, "Paula Prell", {});
        gone = db().newNamedRecord(PersonClass, "Otto Ohne", {});
        // The record stays in the store but counts as inactive. The tests use it to see that such
        // a person is neither offered as a receiver nor accepted when set by other means.
        db().deactivateRecord(gone);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        // A handover prepared without a list of items takes the key named here, so a test switches
        // keys by setting this id before it calls prepare.
        FrameKeysUnit::CurrentKeyId = key;
        FrameKeysUnit::KeysEditMode = 0;
        // These are program-wide and outlive a test. Left alone, the receipt or overview ticked in
        // one test would be proposed in the next and change what it prints.
        FrameTransferUnit::lastReceiptChoice = false;
        FrameTransferUnit::lastOverviewChoice = false;
        FrameTransferUnit::returnedKeys().reset();
        TransferUnit::backdatedNotice() = 0;
        shell::setPrintServices(&printer);
        // Built last, when the records, the current key and the print services are in place.
        // Registering it lets code that is not handed the page, such as prepareTransferOf, reach
        // it through the table of page frames.
        page = std::make_unique<TFrameTransfer>();
        UnitMorvek100Win::registerPageFrame(shell::pgTransfer, page.get());
    }
    void TearDown() override
    {
        // The table holds plain pointers, so it is emptied before the page is destroyed. The print
        // services follow for the same reason: the recorder is a member of the fixture and goes
        // with it.
        UnitMorvek100Win::clearPageFrames();
        page.reset();
        shell::setPrintServices(nullptr);
        DocumentSeams::setSignaturePad(nullptr);
        MorvekMain::programSettings().sigPadOff = false;
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
        KeysFixture::TearDown();
    }
    // The logic belongs to the page, so the reference must not be used after a test has reset the
    // page.
    TTransferLogic& logic() { return page->logic(); }
    // Shortens the page's long argument list to what the tests vary. Holder 0 stands for nobody
    // chosen yet, count 0 for no limit given, and null items for the current key. True does not
    // prove that a handover is pending: one dropped by a blocking record answers true as well.
    bool prepare(int kind, int64_t holder, int64_t storage = 0, int count = 0, const TItemList* items = nullptr,
                 const QString& guid = {})
    {
        return page->prepareTransfer(kind, holder, storage, {}, {}, {}, count, items, {}, guid);
    }
    // Keeps the order of the ids. That matters where a handover stops halfway, because the keys
    // are booked in this order.
    TItemList keys(std::initializer_list<int64_t> ids)
    {
        TItemList list;
        for (int64_t id : ids)
            list.add(id);
        return list;
    }
    // Pieces in stock as this program's store sees them; text that is no number reads as 0. After
    // another program has written, reloadDB has to come first or the number may be the old one.
    int count(int64_t k) { return db().getValue(k, "cnt").toInt(); }
    // An issue of a new key in stock to the person, prepared; 0 when the page refused it.
    int64_t issueOfNewKey(const QByteArray& name)
    {
        // A key of its own per call, so the holdings checked after one case cannot come from a
        // booking of the case before.
        const int64_t made = db().newNamedRecord(KeyClass, name, {});
        db().setValue(made, "cnt", "4");
        db().setValue(made, "total", "4");
        const TItemList items = keys({made});
        return prepare(tmIssue, person, 0, 0, &items) ? made : 0;
    }
    QStringList shownTexts()
    {
        QStringList texts;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            texts << r.text;
        return texts;
    }
    // Looks for the text in all recorded dialogs joined by line breaks, so a part of a message is
    // enough. An empty text would be found in anything; callers that build the expected text at
    // run time have to make sure it is not empty.
    bool wasShown(const QString& text) { return shownTexts().join(QLatin1Char('\n')).contains(text); }
    // Counts the history lines that record a handover. The tests expect one per key booked, so a
    // return of two keys adds 2, and a refused or failed booking adds none.
    int transferLines()
    {
        int n = 0;
        for (const QByteArray& line : historyLines())
            n += line.contains("a=Trans") ? 1 : 0;
        return n;
    }
    // Hangs the key in the cabinet and saves at once. The assertion leaves just this helper, so
    // after a failed save the calling test still runs on.
    void linkCabinet(int64_t k, int64_t cabinet)
    {
        db().link(k, cabinet, KeyClass, CabinetClass);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }

    int64_t key2 = 0, key3 = 0, person = 0, gone = 0;
    // Declared before the page and therefore destroyed after it, as members go in reverse order.
    // The page can still reach the recorder while it is being torn down.
    PrintRecorder printer;
    std::unique_ptr<TFrameTransfer> page;
};

// ---------------------------------------------------------------- preparing

TEST_F(FrameTransferTest, ProposedQuantityStaysWithinTheGivenCount)
{
    struct Case
    {
        int count;
        QString typed;
        QString shown;
    };
    // Count 0 sets no limit of its own, so the maximum is 999 and 250 stays. With count 5 a typed
    // 12 is cut to 5 while 3 is kept. Zero and a letter both fall back to 1, the least that can be
    // handed over.
    const Case cases[] = {{0, {}, "1"},  {5, {}, "5"},   {0, "250", "250"}, {0, "0", "1"},
                          {0, "x", "1"}, {5, "12", "5"}, {5, "3", "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(prepare(tmIssue, person, 0, c.count));
        EXPECT_EQ(logic().order()->maximumCount, c.count == 0 ? 999 : c.count);
        // A case without typed text leaves the field alone and so checks the proposal itself: 1
        // without a count, otherwise the count. Typed text goes in key by key, which runs the
        // page's own check after each stroke.
        if (!c.typed.isEmpty()) {
            page->TransferAdjustQuantityEd->clear();
            QTest::keyClicks(page->TransferAdjustQuantityEd, c.typed);
        }
        EXPECT_EQ(page->TransferAdjustQuantityEd->text(), c.shown);
        // Without this the next turn would be refused, because a handover is still pending.
        logic().cancel();
    }
}

TEST_F(FrameTransferTest, ALongKeyNameIsShownWhole)
{
    const QString name = QString::fromUtf8("Prüfschlüssel Raum 4.711 Schließanlage C Nordflügel");
    db().setValueW(key, "n", name);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_TRUE(prepare(tmIssue, person));
    // Compared by its beginning, as the page may put the locking system after the name.
    EXPECT_TRUE(page->TransferKeyNameEd->text().startsWith(name)) << page->TransferKeyNameEd->text().toStdString();
    EXPECT_TRUE(page->TransferKeyNameEd->toolTip().startsWith(name));
    logic().cancel();

    // The key's locking system stands apart from its name, not run on after a blank.
    db().setValue(key, "ks", "1");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QString system = UnitMorvek100::getLockingSystemName(1);
    // An empty system name would turn the comparison below into one about a pair of empty
    // brackets, so the test stops here instead.
    ASSERT_FALSE(system.isEmpty());
    ASSERT_TRUE(prepare(tmIssue, person));
    EXPECT_EQ(page->TransferKeyNameEd->text(), name + QStringLiteral("  (") + system + u')');
    logic().cancel();
}

TEST_F(FrameTransferTest, SeveralKeysShowTheirNumberAndFixTheQuantity)
{
    // With the receipt remembered, a disabled receipt box below has to come from the number of
    // keys and not from the last choice.
    FrameTransferUnit::lastReceiptChoice = true;
    const TItemList three = keys({key, key2, key3});
    ASSERT_TRUE(prepare(tmIssue, person, 0, 0, &three));
    EXPECT_EQ(page->TransferKeyNameEd->text(), "3 " + UnitMorvek100::getKeysCaption().text);
    EXPECT_EQ(page->TransferAdjustQuantityEd->text(), "1");
    EXPECT_FALSE(page->TransferAdjustQuantityEd->isEnabled());
    // Old and new stock stay empty because three keys have three stocks. The new quantity must not
    // be marked invalid either, since there is no number that could be negative.
    EXPECT_TRUE(page->TransferOldQuantityEd->text().isEmpty());
    // No one stock to preview, and no warning of a negative one.
    EXPECT_TRUE(page->TransferNewQuantityEd->text().isEmpty());
    EXPECT_NE(logic().field(tfNewQuantity).state, TFieldState::Invalid);
    EXPECT_FALSE(page->PrintCheck->isEnabled());
    // SetUp cleared the remembered overview, so this tick is not a leftover: with several keys the
    // overview takes the place of the single receipt.
    EXPECT_TRUE(page->BestandCheck->isChecked());
}

// The pad is offered for an issue while the user works with one and one is set up here; then it stands in for the
// receipt and the overview the last handover chose, and the choice is kept with them. Ticked alone it asks for the
// document it is to sign: the single receipt for one key, the overview for several.
TEST_F(FrameTransferTest, AnIssueOffersTheSignaturePadByTheProgramsSwitch)
{
    // Each case books one piece and then expects 3 left, so each needs a key that still has its 4.
    // The case with several keys uses up two of them.
    const int64_t key4 = db().newNamedRecord(KeyClass, "K 20", {});
    db().setValue(key4, "cnt", "4");
    const int64_t key5 = db().newNamedRecord(KeyClass, "K 21", {});
    db().setValue(key5, "cnt", "4");
    const int64_t key6 = db().newNamedRecord(KeyClass, "K 22", {});
    db().setValue(key6, "cnt", "4");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const TItemList two = keys({key5, key6});
    // The first block describes the situation: key or list, the user's switch, whether a pad is
    // there and whether the receipt is ticked by hand. The rest is what must follow: the pad
    // offered or not, the choice stored for the user, and how many documents reach printing.
    struct Case
    {
        const char* name;
        int64_t key;
        const TItemList* items;
        bool switchOn;
        bool padHere;
        bool tickReceipt;
        bool offered;
        // The ticks are stored as one number. The values expected in these tests add up from 1 for
        // the receipt, 2 for the overview and 4 for the pad: receipt with overview gives 3, the
        // pad alone 4, pad with receipt 5. It records what was ticked, so the case with several
        // keys stores 4 although an overview is printed.
        const char* receiptType;
        int receipts;
        int overviews;
    };
    const Case cases[] = {
        {"pad in use", key, nullptr, true, true, false, true, "4", 1, 0},
        {"pad in use, receipt ticked as well", key2, nullptr, true, true, true, true, "5", 1, 0},
        {"pad in use, several keys", 0, &two, true, true, false, true, "4", 0, 1},
        {"switched off by the user", key3, nullptr, false, true, false, false, "3", 1, 1},
        {"no pad set up here", key4, nullptr, true, false, false, false, "3", 1, 1},
    };
    FakePad pad;
    DocumentSeams::setSignaturePad(&pad);
    // Looked up by object name, so renaming one of these widgets breaks the test at the assertion
    // that follows and not in the middle of a case.
    auto* signature = page->findChild<QCheckBox*>(QStringLiteral("getSignatureCheck"));
    auto* receipt = page->findChild<QCheckBox*>(QStringLiteral("PrintCheck"));
    auto* overview = page->findChild<QCheckBox*>(QStringLiteral("BestandCheck"));
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("TransferApplyBtn"));
    ASSERT_TRUE(signature && receipt && overview && apply);
    page->resize(1280, 760);
    // isVisible is true only for a widget whose window is shown, and the checks below tell an
    // offered pad from a hidden one by it.
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything prepare looks at is set before it is called. The two remembered choices are
        // set again in each turn, because applying the handover of the previous case replaces
        // them.
        MorvekMain::programSettings().sigPadOff = !c.switchOn;
        pad.available = c.padHere;
        FrameTransferUnit::lastReceiptChoice = true;
        FrameTransferUnit::lastOverviewChoice = true;
        FrameKeysUnit::CurrentKeyId = c.key;
        printer.receipts.clear();
        printer.protocols.clear();
        ASSERT_TRUE(prepare(tmIssue, person, 0, 0, c.items));
        EXPECT_EQ(signature->isEnabled(), c.offered);
        EXPECT_EQ(signature->isChecked(), c.offered);
        // Where the pad is offered it displaces both remembered documents, so exactly one side is
        // ticked: the pad alone, or receipt and overview together.
        EXPECT_EQ(receipt->isChecked(), !c.offered);
        EXPECT_EQ(overview->isChecked(), !c.offered);
        QApplication::processEvents();
        EXPECT_EQ(signature->isVisible(), c.offered);
        // The receipt was unticked by the pad, so this click switches it on and the handover is
        // applied with both.
        if (c.tickReceipt)
            QTest::mouseClick(receipt, Qt::LeftButton);
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_FALSE(logic().pending());
        EXPECT_EQ(db().getIniValue(user, "ReceiptType"), c.receiptType);
        // With a list the current key is 0, so the stock is read from the first key of the list.
        // One piece issued leaves 4 - 1 = 3.
        EXPECT_EQ(count(c.items ? key5 : c.key), 3);
        EXPECT_EQ(printer.receipts.size(), c.receipts);
        EXPECT_EQ(printer.protocols.size(), c.overviews);
    }
    // Only an issue is signed on the pad.
    MorvekMain::programSettings().sigPadOff = false;
    // Switch and pad are set back to the most favourable state, so that the box being hidden for
    // an order is due to the kind of handover alone.
    pad.available = true;
    ASSERT_TRUE(prepare(tmOrder, 0));
    EXPECT_TRUE(signature->isHidden());
    EXPECT_FALSE(signature->isChecked());
}

TEST_F(FrameTransferTest, PreparingIsRefusedWhereAHandoverCannotStart)
{
    // Missing right.
    UserAuthUnit::CurrentUserAuth().rights[UserCanKeyIssue] = UaNo;
    EXPECT_FALSE(prepare(tmIssue, person));
    EXPECT_FALSE(logic().pending());
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    // The keys page is editing.
    FrameKeysUnit::KeysEditMode = 1;
    EXPECT_FALSE(prepare(tmIssue, person));
    // The stored text marks a line break as #13#, while the dialog receives a real one, so the
    // expected text is converted before it is compared.
    EXPECT_TRUE(wasShown(UnitMorvek100::getText(100).replace("#13#", "\n")));
    FrameKeysUnit::KeysEditMode = 0;
    // No key chosen: text 2, asked; its first button leads to the keys page, Cancel stays.
    FrameKeysUnit::CurrentKeyId = 0;
    // The hook is program-wide and the replacement refers to a local list, so the former one is
    // kept here and put back as soon as the loop is done.
    const auto switchBefore = UnitMorvek100Win::OnSwitchToPage;
    QList<int> switchedTo;
    UnitMorvek100Win::OnSwitchToPage = [&](int page, bool) { switchedTo << page; };
    // Cancel comes first on purpose. The list of switches is not emptied between the turns, so it
    // must still be empty after Cancel and hold the keys page exactly once after Yes.
    for (const int answer : {platform::drCancel, platform::drYes}) {
        m_ui->dialogs.queueAnswer(answer);
        EXPECT_FALSE(prepare(tmIssue, person));
        ASSERT_FALSE(m_ui->dialogs.shown().isEmpty());
        EXPECT_EQ(m_ui->dialogs.shown().last().text, FrameTransferUnit::getText(2));
        // The button that goes on says where to: to the keys.
        EXPECT_EQ(m_ui->dialogs.shown().last().buttonCaptions.value(platform::drYes),
                  LngUnit::translateGerman("Schlüssel wählen"));
        const QList<int> buttons = m_ui->dialogs.shown().last().buttons;
        EXPECT_TRUE(buttons.size() == 2 && buttons.contains(platform::drYes) && buttons.contains(platform::drCancel));
        EXPECT_EQ(switchedTo, answer == platform::drYes ? QList<int>{shell::pgKeys} : QList<int>{});
    }
    UnitMorvek100Win::OnSwitchToPage = switchBefore;
    FrameKeysUnit::CurrentKeyId = key;
    // One handover at a time, program-wide.
    ASSERT_TRUE(prepare(tmIssue, person));
    EXPECT_TRUE(FrameTransferUnit::isTransferPending(false));
    // The second handover is refused with a message naming the kind that is pending, and the
    // pending one is left untouched: its kind is still an issue afterwards.
    EXPECT_FALSE(prepare(tmDamaged, 0));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains("Ausgabe"));
    EXPECT_EQ(logic().kind(), tmIssue);
}

TEST_F(FrameTransferTest, ABlockingRecordDropsAnIssueButAnswersTrue)
{
    // The block is found along one-way links from the key to the blocking record and from there to
    // the person. Both are needed to tie this key to this receiver.
    const int64_t blocker = db().newNamedRecord(16, "Sperre", {});
    db().addLinkOneWay(key, blocker, 67);
    db().addLinkOneWay(blocker, person, 16);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // True here means the request was dealt with, not that a handover waits. A caller that wants
    // to go on must ask pending(), which is false; the user has been told in one dialog.
    EXPECT_TRUE(prepare(tmIssue, person));
    EXPECT_FALSE(logic().pending());
    EXPECT_FALSE(page->TransferApplyBtn->isEnabled());
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
}

TEST_F(FrameTransferTest, CabinetsArePreselectedOrLeftToChoose)
{
    linkCabinet(key, cabA);
    // With one cabinet there is nothing to choose, so it is selected both in the logic and in the
    // box on the page. The two are compared separately because they could drift apart.
    ASSERT_TRUE(prepare(tmIssue, person));
    EXPECT_EQ(logic().oldHolder().selected, cabA);
    EXPECT_EQ(UnitMorvek100Win::comboObject(page->TransferOldOwnerEd, page->TransferOldOwnerEd->currentIndex()), cabA);
    logic().cancel();

    // With a second cabinet the page does not guess. The selection stays 0 and the field is marked
    // invalid, in the logic's state as well as in the background colour.
    linkCabinet(key, cabB);
    ASSERT_TRUE(prepare(tmReturn, person));
    EXPECT_EQ(logic().newHolder().selected, 0);
    EXPECT_EQ(logic().field(tfNewOwner).state, TFieldState::Invalid);
    EXPECT_EQ(page->TransferNewOwnerEd->palette().color(QPalette::Base), QColor(0xFF, 0xA0, 0xA0));
    page->TransferNewOwnerEd->setCurrentIndex(page->TransferNewOwnerEd->findText("Schrank B"));
    // Setting the index from code does not emit activated, which Qt sends for a choice made by the
    // user. Without emitting it the page would not learn of the cabinet.
    emit page->TransferNewOwnerEd->activated(page->TransferNewOwnerEd->currentIndex());
    EXPECT_EQ(logic().field(tfNewOwner).state, TFieldState::Editable);
}

// A holding issued from a cabinet the key no longer hangs in goes back into one of the key's own cabinets: the
// page offers only those, and with one it is chosen, so the return is booked and not refused.
TEST_F(FrameTransferTest, AReturnIsOfferedOnlyTheKeysOwnCabinets)
{
    linkCabinet(key, cabA);
    // The link between key and cabinet carries its own count of pieces. It has to follow the key's
    // stock: 4 before the issue, and 4 again after the return at the end.
    db().setLinkAttribute(key, cabA, "ct", "4");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_TRUE(prepare(tmIssue, person));
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    ASSERT_EQ(count(key), 3);

    // The return names cabinet B as the storage, in which this key does not hang. The offer must
    // therefore come from the key's links and not from what the holding says.
    ASSERT_TRUE(prepare(tmReturn, person, cabB));
    QStringList offered;
    for (int i = 0; i < page->TransferNewOwnerEd->count(); ++i)
        offered << page->TransferNewOwnerEd->itemText(i);
    // The dash is the entry for no cabinet. Cabinet B must not appear, although it was passed in.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("-"), QStringLiteral("Schrank A")}));
    EXPECT_EQ(page->TransferNewOwnerEd->currentText(), QStringLiteral("Schrank A"));
    // Cleared so that a dialog found below can only come from the return.
    m_ui->dialogs.clear();
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << shownTexts().join('|').toStdString();
    EXPECT_EQ(count(key), 4);
    QByteArray ct;
    db().getLinkAttribute(ct, key, cabA, "ct");
    EXPECT_EQ(ct, "4");
}

// The receiver of an issue is found by typing part of the name; only active persons are offered.
TEST_F(FrameTransferTest, TheReceiverIsPickedByTypingPartOfTheName)
{
    page->show();
    ASSERT_TRUE(prepare(tmIssue, 0));
    QComboBox* combo = page->TransferNewOwnerEd;
    EXPECT_TRUE(combo->lineEdit()->text().isEmpty());
    // Keyboard focus is given to widgets of the active window, so the page is made active before
    // the field asks for it.
    QApplication::setActiveWindow(page.get());
    combo->lineEdit()->setFocus();
    // The three letters stand at the start of the surname and in lower case. One hit therefore
    // proves that the search looks inside the name and ignores case.
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("pre"));
    QCompleter* completer = combo->completer();
    ASSERT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Paula Prell"));
    // One letter more makes it "prex" and empties the list; Backspace brings back "pre" and its
    // single match, which is then taken from the list with Return.
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(completer->completionCount(), 0);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
    completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(logic().newHolder().selected, person);
    EXPECT_EQ(logic().field(tfNewOwner).state, TFieldState::Editable);
    combo->lineEdit()->selectAll();
    // These letters are part of the deactivated person's name, so a match would show that inactive
    // records had slipped into the list.
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("ohne"));
    EXPECT_EQ(completer->completionCount(), 0) << "an inactive person is not offered";
}

// A name typed over the holder the handover came with is what is booked; text that names no one person keeps the
// field, marks it, and Execute says so and books nothing.
TEST_F(FrameTransferTest, AHolderTypedOverTheProposedOneIsBookedOrRefused)
{
    const int64_t bruno = db().newNamedRecord(PersonClass, "Bruno Brandt", {});
    // A second Brandt makes the bare surname match two persons. One match would not show that an
    // ambiguous text is refused.
    db().newNamedRecord(PersonClass, "Clara Brandt", {});
    const struct
    {
        const char* typed;
        int64_t booked; // 0: nothing booked
        const char* told;
    } cases[] = {
        {"Bruno Brandt", bruno, nullptr},
        {"bruno brandt", bruno, nullptr},
        {"Brandt", 0, "Zu \"Brandt\" passt keine einzelne Person."},
        {"Nobody", 0, "Zu \"Nobody\" passt keine einzelne Person."},
        {"", 0, "Bitte wählen Sie einen neuen Besitzer."},
    };
    page->show();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Done in each turn, as the previous case ended with a click on the apply button and
        // possibly a dialog, and the typing below needs the page active again.
        QApplication::setActiveWindow(page.get());
        const int64_t ofKey = issueOfNewKey("T " + QByteArray::number(++n));
        ASSERT_NE(ofKey, 0);
        QComboBox* combo = page->TransferNewOwnerEd;
        ASSERT_EQ(combo->lineEdit()->text(), QStringLiteral("Paula Prell"));
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        // Lets the event loop run once, since the selection made by the click is checked only
        // after pending events have been handled.
        QTest::qWait(1);
        ASSERT_EQ(combo->lineEdit()->selectedText(), QStringLiteral("Paula Prell")) << "a click selects the name shown";
        // The name shown is selected at this point, so typing replaces it as a whole and a single
        // Backspace empties the field. Without the selection the text would be added to the
        // proposed name.
        if (*c.typed)
            QTest::keyClicks(combo->lineEdit(), QString::fromUtf8(c.typed));
        else
            QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
        // While the list of matching names is down, it has the keys.
        QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : combo->lineEdit();
        // Leaving the field is what decides the typed text. Until then it is just text, and the
        // checks on the field's state would come too early.
        QTest::keyClick(keys, Qt::Key_Tab);
        if (c.booked == 0) {
            EXPECT_EQ(combo->lineEdit()->text(), QString::fromUtf8(c.typed)) << "what was typed stays";
            EXPECT_EQ(logic().field(tfNewOwner).state, TFieldState::Invalid);
        }
        m_ui->dialogs.clear();
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        const std::unique_ptr<TItemList> holders = HolderUnit::holdersOfKind(ofKey, UnitMorvek100::owAPerson);
        // Compared as a whole list, so a booking to the person first proposed would be noticed as
        // well as a missing one.
        EXPECT_EQ(holders->ids(), c.booked ? std::vector<int64_t>{c.booked} : std::vector<int64_t>{});
        if (c.told) {
            ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
            EXPECT_TRUE(m_ui->dialogs.shown().first().text.startsWith(QString::fromUtf8(c.told)))
                << m_ui->dialogs.shown().first().text.toStdString();
            EXPECT_TRUE(logic().pending()) << "the handover stays prepared";
            logic().cancel();
        } else {
            EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << shownTexts().join('|').toStdString();
        }
    }
}

// A name two persons bear books neither, however the field is left; their entries tell them apart, so a click
// into the list or their whole entry typed books the one meant; a whole name one person bears books him; part of a
// name and a name nobody bears book nothing and say so.
TEST_F(FrameTransferTest, ATypedHolderBooksThePersonItNamesAndNoNamesake)
{
    using morvek::test::TypedHolderPersons;
    const TypedHolderPersons persons = TypedHolderPersons::add(db());
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    page->show();
    int n = 0;
    // The cases and their expected outcomes come from the shared test support, so other pages that
    // take a holder by name can be held to the same rules. The way the field is left is part of a
    // case.
    for (const morvek::test::TypedHolderCase& c : morvek::test::typedHolderCases()) {
        SCOPED_TRACE(std::string(c.typed) + ", " + morvek::test::leaveName(c.leave));
        QApplication::setActiveWindow(page.get());
        const int64_t ofKey = issueOfNewKey("N " + QByteArray::number(++n));
        ASSERT_NE(ofKey, 0);
        QComboBox* combo = page->TransferNewOwnerEd;
        ASSERT_EQ(combo->lineEdit()->text(), QStringLiteral("Paula Prell"));
        morvek::test::typeOverHolder(combo, c);
        morvek::test::expectDecidedOnLeaving(combo, c, persons);
        // When the case goes straight to Execute, the field is not decided before the click on the
        // button, so there is no mark to look for yet.
        if (c.leave != morvek::test::LeaveBy::Execute) {
            EXPECT_EQ(logic().field(tfNewOwner).state == TFieldState::Invalid, c.booked == nullptr)
                << "a field that names nobody is marked as it is left";
        }
        m_ui->dialogs.clear();
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        const std::unique_ptr<TItemList> holders = HolderUnit::holdersOfKind(ofKey, UnitMorvek100::owAPerson);
        // A case names its person as a pointer to a member of the persons record, as the ids are
        // known only at run time. Null means that nothing may be booked.
        EXPECT_EQ(holders->ids(), c.booked ? std::vector<int64_t>{persons.*c.booked} : std::vector<int64_t>{});
        if (c.told) {
            EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << shownTexts().join('|').toStdString();
            EXPECT_TRUE(shownTexts().value(0).startsWith(QString::fromUtf8(c.told)))
                << shownTexts().join('|').toStdString();
            EXPECT_EQ(combo->lineEdit()->text(), QString::fromUtf8(c.typed)) << "what was typed stays";
            EXPECT_EQ(logic().field(tfNewOwner).state, TFieldState::Invalid);
            EXPECT_TRUE(logic().pending()) << "the handover stays prepared";
            logic().cancel();
        } else {
            EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << shownTexts().join('|').toStdString();
        }
    }
}

// The entries of two persons of one name show what tells them apart, in the language of the program; other
// entries show the name alone.
TEST_F(FrameTransferTest, NamesakesAreToldApartInTheList)
{
    const morvek::test::TypedHolderPersons persons = morvek::test::TypedHolderPersons::add(db());
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_TRUE(prepare(tmIssue, persons.lisaWorks));
    QComboBox* combo = page->TransferNewOwnerEd;
    // Entries carry the record id as a 64-bit number and are found by it, not by position. A
    // missing id gives index -1, for which itemText returns an empty text, so the comparison fails
    // cleanly.
    const auto textOf = [combo](int64_t id) {
        return combo->itemText(combo->findData(QVariant::fromValue<qlonglong>(id))).toStdString();
    };
    // Department and number are shown where the record has them. One namesake has both, the other
    // just a department, and that already tells them apart; the two persons without a namesake get
    // no addition.
    EXPECT_EQ(textOf(persons.lisaSales), "Thomas, Lisa (Vertrieb, Nr. 4711)");
    EXPECT_EQ(textOf(persons.lisaWorks), "Thomas, Lisa (Werkstatt)");
    EXPECT_EQ(textOf(persons.bruno), "Brandt, Bruno");
    EXPECT_EQ(textOf(person), "Paula Prell");
    EXPECT_EQ(combo->lineEdit()->text().toStdString(), "Thomas, Lisa (Werkstatt)") << "the proposed one as listed";
    logic().cancel();
    {
        ScopedLanguage english(langEnglish, langGerman);
        // The entries are built while a handover is prepared, so it is prepared again under the
        // new language before the texts are read.
        ASSERT_TRUE(prepare(tmIssue, person));
        EXPECT_EQ(textOf(persons.lisaSales), "Thomas, Lisa (Vertrieb, No. 4711)");
        // The name they share, typed, is refused in the language of the program.
        page->show();
        QApplication::setActiveWindow(page.get());
        morvek::test::typeOverHolder(combo, {"Thomas, Lisa", morvek::test::LeaveBy::Tab, nullptr, nullptr, nullptr});
        m_ui->dialogs.clear();
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        // The whole text is compared, including the carriage return that dialogs use for a line
        // break, so a second message would show up as well.
        EXPECT_EQ(shownTexts().join('|').toStdString(),
                  "2 persons are named \"Thomas, Lisa\".\rPlease choose the new holder from the list, where they are "
                  "told apart.");
        logic().cancel();
    }
    // Namesakes in one department without numbers are told apart by their ids.
    db().setValue(persons.lisaSales, "Abt", "Werkstatt");
    // Now both records agree in name, department and missing number. The record id is the one
    // thing left that differs, and it has to appear in both entries.
    db().setValue(persons.lisaSales, "Nr", "");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_TRUE(prepare(tmIssue, person));
    EXPECT_EQ(textOf(persons.lisaSales), "Thomas, Lisa (Werkstatt, ID " + std::to_string(persons.lisaSales) + ")");
    EXPECT_EQ(textOf(persons.lisaWorks), "Thomas, Lisa (Werkstatt, ID " + std::to_string(persons.lisaWorks) + ")");
    logic().cancel();
}

// The new holder's field is drawn in the type of the fields beside it, whichever entry it shows and whether the page
// was shown before the handover was prepared: a namesake's long entry shrank it below them.
TEST_F(FrameTransferTest, TheNewHolderIsDrawnInTheTypeOfTheFieldsBesideIt)
{
    // Two records alike except for their number, so both entries carry the long addition that asks
    // for the most room in the field.
    std::vector<int64_t> namesakes;
    for (const char* number : {"44974", "44975"}) {
        namesakes.push_back(db().newNamedRecord(PersonClass, "Abendroth-Hohenstein, Heinrich-Wilhelm", {}));
        db().setValueW(namesakes.back(), "Abt", QString::fromUtf8("Institut für Botanik"));
        db().setValue(namesakes.back(), "Nr", number);
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // A type larger than the least the fitting may shrink it to, as on a desktop.
    QFont type = page->font();
    type.setPointSize(10);
    page->setFont(type);
    page->resize(1280, 800);
    QComboBox* combo = page->TransferNewOwnerEd;
    // Fitting is tried on a page not yet on screen and then on a visible one, as layout sizes may
    // differ between the two.
    for (const bool shown : {false, true}) {
        if (shown) {
            page->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        }
        // Long, short, long again: the middle one shows whether the type recovers after a long
        // entry, the last whether it shrinks at a second one.
        for (const int64_t holder : {namesakes[0], person, namesakes[1]}) {
            SCOPED_TRACE(holder);
            ASSERT_TRUE(prepare(tmIssue, holder));
            ASSERT_TRUE(combo->currentText().startsWith(QStringLiteral("Abendroth")) || holder == person);
            for (const QWidget* beside :
                 {static_cast<QWidget*>(page->TransferKeyNameEd), static_cast<QWidget*>(page->TransferRemEd),
                  static_cast<QWidget*>(page->TransferUserEd)}) {
                // QFontInfo tells the size really used, while the font itself tells the size asked
                // for. The edit line inside the box is a widget with a font of its own and is
                // checked separately.
                EXPECT_EQ(QFontInfo(combo->font()).pointSizeF(), QFontInfo(beside->font()).pointSizeF());
                EXPECT_EQ(QFontInfo(combo->lineEdit()->font()).pointSizeF(), QFontInfo(beside->font()).pointSizeF());
            }
            logic().cancel();
        }
    }
}

// ---------------------------------------------------------------- fields

TEST_F(FrameTransferTest, DatesAreCheckedAsTyped)
{
    ASSERT_TRUE(prepare(tmIssue, person));
    // An empty date is accepted, and so is the word for now. A day that does not exist, an hour of
    // 25 and any other word are refused.
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {{"JETZT", true},       {"", true},        {"05.03.2024", true},       {"05.03.2024 14:30", true},
                 {"31.02.2024", false}, {"morgen", false}, {"05.03.2024 25:00", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        page->TransferDateEd->clear();
        QTest::keyClicks(page->TransferDateEd, QString::fromUtf8(c.text));
        EXPECT_EQ(logic().field(tfDate).state, c.valid ? TFieldState::Editable : TFieldState::Invalid);
        logic().setLimitText(QString::fromUtf8(c.text));
        // Deadlines typed with a time are left out here, as the time is dealt with when the field
        // is left; the end of the test covers that.
        if (QByteArray(c.text).contains(' '))
            continue;
        // The word for now is good for the date and refused for the deadline, which is why the
        // expected state is not the same for both fields.
        EXPECT_EQ(logic().field(tfLimit).state,
                  c.valid && QByteArray(c.text) != "JETZT" ? TFieldState::Editable : TFieldState::Invalid);
    }
    // A deadline is a day: a time typed with it goes when the field is left.
    logic().setLimitText("05.03.2024 14:30");
    logic().leaveLimit();
    // Ten characters are left, as many as 05.03.2024 has, so the 14:30 and the blank before it are
    // gone.
    EXPECT_EQ(logic().field(tfLimit).text.size(), 10);
}

TEST_F(FrameTransferTest, StockPreviewFollowsTheDirectionOfTheHandover)
{
    // Stock is 4 and the quantity 2. An issue leaves 2, a return or an order makes 6, and a loss
    // keeps 4, because the piece was already out of stock when it was lost.
    const struct
    {
        int kind;
        const char* shown;
    } cases[] = {{tmIssue, "2"}, {tmReturn, "6"}, {tmLost, "4"}, {tmOrder, "6"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(prepare(c.kind, person, 0, 0));
        page->TransferAdjustQuantityEd->clear();
        QTest::keyClicks(page->TransferAdjustQuantityEd, "2");
        EXPECT_EQ(page->TransferNewQuantityEd->text(), c.shown);
        logic().cancel();
    }
    ASSERT_TRUE(prepare(tmIssue, person));
    // 4 - 9 gives -5. The preview is marked, but a negative stock is no final stop: on apply the
    // user is asked and may go on.
    logic().setQuantityText("9");
    EXPECT_EQ(logic().field(tfNewQuantity).state, TFieldState::Invalid);
}

TEST_F(FrameTransferTest, UpDownsStepFromTodayOrTheShownDate)
{
    ASSERT_TRUE(prepare(tmIssue, person));
    const YmdDate today = ParamsUnit::todayYmd();
    QString shown;
    // The date is emptied so that the first step has nothing to count from. It lands on today
    // itself, and the second step goes on to tomorrow.
    logic().setDateText({});
    logic().stepDate(true);
    ParamsUnit::formatYmd(shown, today);
    EXPECT_EQ(logic().field(tfDate).text, shown);
    logic().stepDate(true);
    ParamsUnit::formatYmd(shown, ParamsUnit::nextDayYmd(today));
    EXPECT_EQ(logic().field(tfDate).text, shown);
    // The expected text still holds tomorrow from the step before, so the deadline must get there
    // with a single step up.
    logic().stepLimit(true);
    EXPECT_EQ(logic().field(tfLimit).text, shown);
    // An emptied deadline counts from today: one step down gives yesterday. The emptied date above
    // behaved differently, as its first step led to today.
    logic().setLimitText({});
    logic().stepLimit(false);
    ParamsUnit::formatYmd(shown, ParamsUnit::previousDayYmd(today));
    EXPECT_EQ(logic().field(tfLimit).text, shown);
}

// ---------------------------------------------------------------- execution

TEST_F(FrameTransferTest, AnIssueIsBookedInOneTransactionAndPrintedOnce)
{
    linkCabinet(key, cabA);
    // The cabinet's own count is set so the test can see that one booking lowers both numbers, 4
    // to 3 on the key and 4 to 3 on the link.
    db().setLinkAttribute(key, cabA, "ct", "4");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    FrameTransferUnit::lastReceiptChoice = true;
    ASSERT_TRUE(prepare(tmIssue, person, 0, 0));
    EXPECT_TRUE(page->PrintCheck->isChecked());
    page->TransferDateEd->setText("JETZT");
    // setText does not emit textEdited, so the signal is sent by hand. Otherwise the page would
    // show the new text while the logic kept the old date.
    emit page->TransferDateEd->textEdited("JETZT");
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);

    EXPECT_EQ(count(key), 3);
    QByteArray ct;
    db().getLinkAttribute(ct, key, cabA, "ct");
    EXPECT_EQ(ct, "3");
    auto owners = HolderUnit::loadOwnerList(key, person, false);
    ASSERT_EQ(owners->count(), 1);
    EXPECT_EQ(owners->at(0)->quantity, "1");
    // "jetzt" books today with the time of day.
    QString iso;
    ParamsUnit::ymdToIsoText(iso, ParamsUnit::todayYmd());
    // The stored date begins with the day and may go on with the time, so only its beginning can
    // be foretold.
    EXPECT_TRUE(owners->at(0)->date.startsWith(iso));
    EXPECT_EQ(transferLines(), 1);
    EXPECT_EQ(db().getIniValue(user, "ReceiptType"), "1");
    EXPECT_FALSE(logic().pending());
    EXPECT_FALSE(page->TransferGroupBox->isEnabled());
    // The receipt comes with a list of one finished transfer, and no protocol is printed, since
    // the overview was not chosen.
    ASSERT_EQ(printer.receipts.size(), 1);
    EXPECT_EQ(printer.receipts[0].item, key);
    EXPECT_EQ(printer.receipts[0].holder, person);
    EXPECT_EQ(printer.receipts[0].doneCount, 1);
    EXPECT_TRUE(printer.protocols.isEmpty());
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << shownTexts().join('|').toStdString();
}

TEST_F(FrameTransferTest, AReturnOfTwoKeysPrintsOnlyTheProtocol)
{
    // Two separate issues create the holdings to be returned. Each needs the current key set
    // first, because they are prepared without a list.
    for (int64_t k : {key, key2}) {
        FrameKeysUnit::CurrentKeyId = k;
        ASSERT_TRUE(prepare(tmIssue, person));
        logic().apply();
    }
    const int linesBefore = transferLines();
    FrameTransferUnit::lastReceiptChoice = true;
    // Both documents are remembered, yet the receipt box must be disabled for two keys. What is
    // stored at the end is the overview alone.
    FrameTransferUnit::lastOverviewChoice = true;
    // A return starts from the holder entry, named by its GUID.
    const QString guid = HolderUnit::loadOwnerList(key, person, false)->at(0)->guid;
    ASSERT_FALSE(guid.isEmpty());
    const TItemList two = keys({key, key2});
    ASSERT_TRUE(prepare(tmReturn, person, 0, 0, &two, guid));
    EXPECT_FALSE(logic().printCheck().enabled);
    printer.receipts.clear();
    printer.protocols.clear();
    // The counters are read right before the booking. The difference then shows how often this one
    // handover saved or reloaded the store, whatever the preparation did.
    const uint32_t saves = db().changeCounter(), reloads = db().reloadCounter();
    logic().apply();
    // One save for the whole handover, and no reload while nobody else wrote the file.
    EXPECT_EQ(db().changeCounter(), saves + 1);
    EXPECT_EQ(db().reloadCounter(), reloads);
    EXPECT_EQ(count(key), 4);
    EXPECT_EQ(count(key2), 4);
    EXPECT_EQ(transferLines() - linesBefore, 2);
    // The returned keys are collected program-wide and start out as null, so the pointer is
    // checked before its count is read.
    ASSERT_TRUE(FrameTransferUnit::returnedKeys());
    EXPECT_EQ(FrameTransferUnit::returnedKeys()->count(), 2);
    EXPECT_TRUE(printer.receipts.isEmpty());
    ASSERT_EQ(printer.protocols.size(), 1);
    EXPECT_EQ(printer.protocols[0], qMakePair(person, 2));
    EXPECT_EQ(db().getIniValue(user, "ReceiptType"), "2");
}

TEST_F(FrameTransferTest, BothPrintsChosenGiveTheDoneListToTheReceipt)
{
    FrameTransferUnit::lastReceiptChoice = true;
    FrameTransferUnit::lastOverviewChoice = true;
    ASSERT_TRUE(prepare(tmIssue, person));
    logic().apply();
    ASSERT_EQ(printer.receipts.size(), 1);
    EXPECT_EQ(printer.receipts[0].doneCount, 1);
    ASSERT_EQ(printer.protocols.size(), 1);
    // The list of finished transfers has a single owner and goes to the receipt. The protocol
    // printed after it therefore gets none, recorded as -1.
    EXPECT_EQ(printer.protocols[0], qMakePair(person, -1));
    EXPECT_EQ(db().getIniValue(user, "ReceiptType"), "3");
    // The next handover proposes the same choices; a bunch as holder gets neither.
    const TItemList one = keys({key2});
    // The key is passed as a list, so this handover does not depend on the current key left over
    // from the first one.
    ASSERT_TRUE(prepare(tmIssue, bunch, 0, 0, &one));
    EXPECT_FALSE(logic().printCheck().enabled);
    // The box may stay ticked for a bunch. What counts is that no protocol reaches printing, which
    // the end of the test checks.
    EXPECT_TRUE(logic().overviewCheck().checked);
    printer.protocols.clear();
    logic().apply();
    EXPECT_EQ(count(key2), 3);
    EXPECT_TRUE(printer.protocols.isEmpty());
}

TEST_F(FrameTransferTest, ChecksAskOrStopBeforeAnythingIsBooked)
{
    using platform::drCancel;
    using platform::drIgnore;
    using platform::drOk;
    using platform::drYes;
    // One handover per case: a change made to the prepared form, the answers waiting for the
    // dialogs, the text that must be shown, and whether the key is booked in the end. An empty
    // text means that no particular message is looked for.
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        QList<int> answers;
        QString asked;
        bool booked;
    };
    const auto typeDates = [this](const char* date, const char* limit) {
        logic().setDateText(date);
        logic().setLimitText(limit);
    };
    const QString text7 = FrameTransferUnit::getText(7);
    const QString text111 = UnitMorvek100::getText(111).replace("#13#", "\n");
    // The order has an effect on the stock. The first and third cases book, taking it from 4 to 3
    // to 2, so the negative case works out as 2 - 9 = -7.
    const Case cases[] = {
        {"deadline on the date", [&] { typeDates("05.03.2024", "05.03.2024"); }, {}, {}, true},
        {"deadline a day early, cancelled", [&] { typeDates("05.03.2024", "04.03.2024"); }, {drCancel}, text7, false},
        {"deadline a day early, accepted", [&] { typeDates("05.03.2024", "04.03.2024"); }, {drYes}, text7, true},
        {"negative stock, cancelled", [&] { logic().setQuantityText("9"); }, {drCancel}, text111, false},
        {"invalid date", [&] { typeDates("31.02.2024", ""); }, {}, LngUnit::lngTextById(230), false},
        {"no holder", [&] { logic().selectNewHolder(0); }, {}, FrameTransferUnit::getText(5), false},
        {"inactive holder", [&] { logic().selectNewHolder(gone); }, {}, LngUnit::lngTextById(49), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew in each turn, since the cases that book lower the stock of the same key.
        const int before = count(key);
        ASSERT_TRUE(prepare(tmIssue, person));
        c.setUp();
        // Emptied after the form was changed and before the answers are queued, so messages and
        // answers belong to the booking alone.
        m_ui->dialogs.clear();
        for (int a : c.answers)
            m_ui->dialogs.queueAnswer(a);
        logic().apply();
        if (!c.asked.isEmpty()) {
            EXPECT_TRUE(wasShown(c.asked)) << shownTexts().join('|').toStdString();
        }
        EXPECT_EQ(count(key), c.booked ? before - 1 : before);
        // A stop keeps the handover prepared and editable.
        EXPECT_EQ(logic().pending(), !c.booked);
        EXPECT_EQ(page->TransferApplyBtn->isEnabled(), !c.booked);
        if (logic().pending())
            logic().cancel();
    }
    Q_UNUSED(drOk);
    Q_UNUSED(drIgnore);
}

TEST_F(FrameTransferTest, CabinetsAreCheckedAgainstTheUsersRights)
{
    linkCabinet(key, cabA);
    linkCabinet(key, cabB);
    // Ties the signed-in user to cabinet A alone. Together with the right limited to assigned
    // cabinets, this is what takes cabinet B out of the offer.
    db().link(user, cabA, 1, CabinetClass);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    UserAuthUnit::CurrentUserAuth().rights[UserCanKeyIssue] = UaAssignedCabinet;
    ASSERT_TRUE(prepare(tmIssue, person));
    // A desk user is offered the cabinet he may book from, not the key's other one.
    EXPECT_EQ(logic().oldHolder().cabinets.ids(), std::vector<int64_t>{cabA});
    QStringList offered;
    for (int i = 0; i < page->TransferOldOwnerEd->count(); ++i)
        offered << page->TransferOldOwnerEd->itemText(i);
    EXPECT_FALSE(offered.contains(QString::fromUtf8(db().getCachedName(cabB)))) << offered.join('|').toStdString();
    EXPECT_TRUE(offered.contains(QString::fromUtf8(db().getCachedName(cabA)))) << offered.join('|').toStdString();
    // A cabinet not his, chosen all the same, is refused, and he is sent to his own.
    logic().selectOldHolder(cabB);
    logic().apply();
    EXPECT_TRUE(wasShown(LngUnit::lngTextById(240)));
    EXPECT_TRUE(wasShown(LngUnit::translateGerman("Wählen Sie einen Schrank, für den Sie Übergaben buchen dürfen.")))
        << shownTexts().join('|').toStdString();
    EXPECT_EQ(count(key), 4);
    // Without a cabinet the user is warned; Ignore books without one. The warning names that button as it reads.
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    logic().selectOldHolder(0);
    for (const uint8_t language : {langGerman, langEnglish}) {
        SCOPED_TRACE(language);
        ScopedLanguage shown(language, langEnglish);
        ASSERT_TRUE(shown.loaded());
        m_ui->dialogs.clear();
        // Any answer but Ignore stops the booking. The handover stays prepared, so the same one
        // serves for the second language and for the final run with Ignore, which takes the stock
        // from 4 to 3.
        m_ui->dialogs.queueAnswer(platform::drOk);
        logic().apply();
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::withLineBreaks(LngUnit::lngTextById(34), LngUnit::LineBreak::Cr));
        const platform::MessageRequest& warned = m_ui->dialogs.shown().constFirst();
        const QString ignore = warned.buttonCaptions.value(platform::drIgnore);
        EXPECT_FALSE(ignore.isEmpty()) << "the toolkit's own word would be another";
        // The text mentions the button in quotes, so its caption and that word must agree in each
        // language or the user would look for a button that is not there.
        EXPECT_TRUE(warned.text.contains(QLatin1Char('"') + ignore + QLatin1Char('"')))
            << ignore.toStdString() << " | " << warned.text.toStdString();
        // Titled as every error box is, in the user's language, not left without a title.
        EXPECT_EQ(warned.caption, language == langGerman ? QStringLiteral("Fehler") : QStringLiteral("Error"));
        EXPECT_EQ(count(key), 4);
    }
    m_ui->dialogs.queueAnswer(platform::drIgnore);
    logic().apply();
    EXPECT_EQ(count(key), 3);
}

TEST_F(FrameTransferTest, CancelAsksAndLeavesThePageIdle)
{
    ASSERT_TRUE(prepare(tmIssue, person));
    // No keeps the handover and Yes drops it. The order lets one prepared handover serve both
    // answers.
    m_ui->dialogs.queueAnswer(platform::drNo);
    page->TransferCancelBtnClick();
    EXPECT_TRUE(logic().pending());
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->TransferCancelBtnClick();
    EXPECT_FALSE(logic().pending());
    // The page is not on screen in this test, so isVisible would be false. isVisibleTo asks
    // whether the button would show if the page did.
    EXPECT_TRUE(page->IssueBtn->isVisibleTo(page.get()));
    EXPECT_EQ(logic().field(tfDate).state, TFieldState::Idle);
}

// The store, the data file and the history hold nothing of it, told in one box; the next Apply books it once.
TEST_F(FrameTransferTest, AFailedSaveBooksNothingAndKeepsTheHandoverPrepared)
{
    FrameTransferUnit::lastReceiptChoice = true;
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    ASSERT_TRUE(prepare(tmIssue, person));
    const QString dataFile = folder() + QStringLiteral("/Data.vdb");
    // The raw bytes are kept, so a change that leaves the values alone would be noticed too.
    const QByteArray stored = morvek::test::readFile(dataFile);
    m_ui->dialogs.clear();
    {
        // Renames fail as long as this object lives, and with them the save. The inner block ends
        // that before the second click on Apply, which must succeed.
        morvek::test::ScopedFailingRenames failing;
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    }
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(logic().pending());
    EXPECT_TRUE(page->TransferApplyBtn->isEnabled());
    EXPECT_TRUE(printer.receipts.isEmpty());
    EXPECT_EQ(transferLines(), 0);
    EXPECT_EQ(count(key), 4) << "the store holds what the file holds";
    // Stock, link to the holder and history are changed by one booking, so all three are checked:
    // undoing just one of them would leave the store at odds with itself.
    EXPECT_FALSE(db().isLinkedTo(key, PersonClass, person));
    EXPECT_EQ(morvek::test::readFile(dataFile), stored);
    // Reading again from the file must not change the number. It would if the store in memory and
    // the file had come apart.
    db().reloadDB();
    EXPECT_EQ(count(key), 4);
    // Once the file can be written again the same handover books, once.
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(logic().pending());
    EXPECT_EQ(count(key), 3);
    EXPECT_EQ(printer.receipts.size(), 1);
    EXPECT_EQ(transferLines(), 1);
    // A second store object opened on the same folder reads what is really on disk, independent of
    // anything the fixture's store keeps in memory.
    TMiniDB onDisk;
    ASSERT_TRUE(onDisk.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(onDisk.getValue(key, "cnt"), "3");
}

TEST_F(FrameTransferTest, TheChosenModeFollowsAChangeOfLanguage)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    auto* label = page->TransferReleasePanel->findChild<QLabel*>(QStringLiteral("ModeLabel"));
    ASSERT_NE(label, nullptr);
    // The handover is prepared in one language and looked at in the other. Both directions are
    // tried, so a label that merely falls back to one language fails.
    const struct
    {
        uint8_t chosenIn, shownIn;
        const char* text;
    } cases[] = {{langGerman, langEnglish, "Issue"}, {langEnglish, langGerman, "Ausgabe"}};
    for (const auto& c : cases) {
        LngEnv()->setLanguage(c.chosenIn, langEnglish);
        ASSERT_TRUE(prepare(tmIssue, person));
        LngEnv()->setLanguage(c.shownIn, langEnglish);
        EXPECT_EQ(label->text().toStdString(), c.text);
        logic().cancel();
    }
    // The page goes first, so none of its labels is still there when the language environment they
    // take their texts from is reset.
    page.reset();
    LngUnit::resetEnvironment();
}

// A key's name with its locking system is the longest text of the form: the form widens for it where the page has
// room, at 1280 and 1600 pixels, and narrows again for a short one.
TEST_F(FrameTransferTest, TheKeysNameIsShownWholeWhereThePageHasRoom)
{
    QLineEdit* name = page->TransferKeyNameEd;
    // Works out the room for text the way the style does, from the frame and its contents
    // rectangle, less 4 pixels. The text fits when its drawn width is smaller than that.
    const auto shownWhole = [&] {
        QStyleOptionFrame option;
        option.initFrom(name);
        option.lineWidth = name->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, name);
        const int room = name->style()->subElementRect(QStyle::SE_LineEditContents, &option, name).width() - 4;
        return name->fontMetrics().horizontalAdvance(name->text()) < room;
    };
    db().setValueW(key, "n", QString::fromUtf8("ES S01 0.02 Hörsaalgebäude Campus Nord, Eingang West, Technikzentrale"));
    for (const int width : {1280, 1600}) {
        SCOPED_TRACE(width);
        page->resize(width, 760);
        page->show();
        QApplication::processEvents();
        // The panel's width before anything is prepared, measured anew for each page size. The
        // short name at the end of the turn has to bring the panel back to exactly this.
        const int idle = page->findChild<QWidget*>(QStringLiteral("TransferFormPanel"))->width();
        FrameKeysUnit::CurrentKeyId = key;
        ASSERT_TRUE(prepare(tmIssue, person));
        QApplication::processEvents();
        EXPECT_TRUE(shownWhole()) << name->text().toStdString();
        logic().cancel();
        FrameKeysUnit::CurrentKeyId = key2;
        ASSERT_TRUE(prepare(tmIssue, person));
        QApplication::processEvents();
        // Equal to the idle width, not just smaller than before: a panel that kept part of the
        // extra room would fail here.
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("TransferFormPanel"))->width(), idle);
        logic().cancel();
        page->hide();
    }
}

TEST_F(FrameTransferTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    // Writes pictures for a person to look at and checks little by itself, so it is skipped unless
    // a folder is named in the environment.
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    linkCabinet(key, cabA);
    linkCabinet(key, cabB);
    morvek::test::TypedHolderPersons::add(db());
    // One more person with the surname typed below, so the dropped-down list shows namesakes next
    // to somebody who merely shares the surname.
    db().newNamedRecord(PersonClass, "Thomas, Horst", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    page->createHelpBrowser();
    // An issue as it is prepared where a pad is set up and the user works with it.
    FakePad pad;
    DocumentSeams::setSignaturePad(&pad);
    for (const auto& [lang, code] : {std::pair{langGerman, "de"}, std::pair{langEnglish, "en"}}) {
        LngEnv()->setLanguage(lang, langEnglish);
        page->loadHelpPage(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/" + code +
                           "/Help/transfer/issue.html");
        for (QSize size : {QSize(1280, 760), QSize(1920, 1030)}) {
            page->resize(size);
            page->show();
            QApplication::processEvents();
            page->grab().save(shots + QStringLiteral("/TransferIdle-%1-%2.png").arg(code).arg(size.width()));
            ASSERT_TRUE(prepare(tmIssue, person));
            // A day that does not exist, so the picture also shows how an invalid field is marked.
            logic().setDateText("31.02.2024");
            QApplication::processEvents();
            page->grab().save(shots + QStringLiteral("/TransferIssue-%1-%2.png").arg(code).arg(size.width()));
            logic().cancel();
            // The list of two persons of one name, dropped down under the typing user.
            ASSERT_TRUE(prepare(tmIssue, person));
            QApplication::setActiveWindow(page.get());
            QTest::mouseClick(page->TransferNewOwnerEd->lineEdit(), Qt::LeftButton);
            QTest::qWait(1);
            QTest::keyClicks(page->TransferNewOwnerEd->lineEdit(), QStringLiteral("Thomas"));
            QApplication::processEvents();
            morvek::test::withListDown(page.get(), page->TransferNewOwnerEd)
                .save(shots + QStringLiteral("/TransferNamesakes-%1-%2.png").arg(code).arg(size.width()));
            // The list is a window of its own and would stay open. It is closed before the
            // handover is dropped and the page takes its next size.
            if (QWidget* list = QApplication::activePopupWidget())
                list->hide();
            logic().cancel();
        }
    }
    page.reset();
    LngUnit::resetEnvironment();
}

// A page of the main window as the transfer page reaches it: what it was told to show, its pick mode.
class FakePage : public QWidget, public shell::DeadlinesPage
{
public:
    QWidget* widget() override { return this; }
    int64_t currentId() const override { return shown; }
    // Stores the id that currentId gives back. A test can therefore see what the page was told to
    // show, or set the field itself to act as a user choosing a record.
    void showRecord(int64_t id) override { shown = id; }
    bool pickMode() const override { return picking; }
    void setPickMode(bool on) override { picking = on; }
    // Answers with the number of searches so far, so a test sees both that the list was renewed
    // and how often.
    int searchDeadlines() override { return ++searches; }
    QWidget* infoPanel() override { return this; }
    int64_t shown = 0;
    bool picking = false;
    int searches = 0;
};

class FakeHistoryPage : public QWidget, public shell::HistoryPage
{
public:
    QWidget* widget() override { return this; }
    void setupGrid() override {}
    void clearGrid() override {}
    void showEntriesOf(int, int64_t, const QString&, const QString&) override {}
    // Keeps both ids in one flat list, as the test just asks whether the key and the receiver are
    // among them.
    void forgetIfShown(int64_t id1, int64_t id2) override { forgotten << id1 << id2; }
    QList<int64_t> forgotten;
};

TEST_F(FrameTransferTest, PickedHoldersAndTheRefreshAfterBookingReachTheOtherPages)
{
    FakePage persons, keysPage, deadlines;
    FakeHistoryPage history;
    // Takes the places of four pages the transfer page reaches through the table of frames, so
    // their calls can be watched without building the real ones.
    UnitMorvek100Win::registerPageFrame(shell::pgPersons, &persons);
    UnitMorvek100Win::registerPageFrame(shell::pgKeys, &keysPage);
    UnitMorvek100Win::registerPageFrame(shell::pgLimits, &deadlines);
    UnitMorvek100Win::registerPageFrame(shell::pgHistory, &history);
    ASSERT_TRUE(prepare(tmIssue, 0));
    EXPECT_EQ(logic().field(tfNewOwner).state, TFieldState::Invalid);
    // Puts the persons page in pick mode. Setting its shown id plays the user's choice, and
    // takeOverPickedHolder fetches it and ends pick mode again; the order of these steps is the
    // way a holder gets picked.
    page->TransferGoNewOwnerBtnClick();
    EXPECT_TRUE(persons.picking);
    persons.shown = person;
    page->takeOverPickedHolder();
    EXPECT_FALSE(persons.picking);
    EXPECT_EQ(logic().newHolder().selected, person);
    EXPECT_EQ(logic().field(tfNewOwner).state, TFieldState::Editable);

    logic().apply();
    EXPECT_EQ(count(key), 3);
    // After the booking the keys page is sent to the key and the deadlines are searched exactly
    // once, so both show the new state without the user's doing.
    EXPECT_EQ(keysPage.shown, key);
    EXPECT_EQ(deadlines.searches, 1);
    // A history listing of the key or the receiver is out of date once booked.
    EXPECT_TRUE(history.forgotten.contains(key));
    EXPECT_TRUE(history.forgotten.contains(person));
    // A return, a loss and a recovery start from a holder entry: the buttons only explain where.
    page->ReturnBtnClick();
    // The text holds several words parted by semicolons, and the third is the one the message
    // about a return must contain. No handover may be pending after this click.
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(UnitMorvek100::getText(47).split(';').value(2)));
    EXPECT_FALSE(logic().pending());
}

// ---------------------------------------------------------------- two workstations

TEST_F(FrameTransferTest, AHeldWriteLockBooksNothingAndKeepsTheForm)
{
    StoreWorker other;
    // The other program answers "ready" once it is in place, so the booking below is certain to
    // meet the lock. Not waiting for it would leave the outcome to chance.
    ASSERT_EQ(other.start(folder(), {"hold-wpf"}), "ready");
    ASSERT_TRUE(prepare(tmIssue, person));
    logic().setRemark("bleibt");
    logic().apply();
    EXPECT_EQ(count(key), 4);
    // A held lock is a passing obstacle, so the form stays as it is, remark included, and the user
    // can apply again without typing anything anew.
    EXPECT_TRUE(logic().pending());
    EXPECT_EQ(logic().field(tfRemark).text, "bleibt");
    EXPECT_TRUE(page->TransferApplyBtn->isEnabled());
    EXPECT_TRUE(printer.receipts.isEmpty() && printer.protocols.isEmpty());
    EXPECT_EQ(other.finish(), 0);
}

TEST_F(FrameTransferTest, AKeyLockedElsewhereStopsTheRestAndIsNamed)
{
    StoreWorker other;
    // The middle one of the three keys is locked, which shows both halves at once: the key before
    // it is booked, while the one after it is not even though it is free.
    ASSERT_EQ(other.start(folder(), {"lock-record", QString::number(key2), "other@pc2"}), "ready");
    FrameTransferUnit::lastOverviewChoice = true;
    const TItemList three = keys({key, key2, key3});
    ASSERT_TRUE(prepare(tmIssue, person, 0, 0, &three));
    logic().apply();
    EXPECT_EQ(other.finish(), 0) << shownTexts().join('|').toStdString();
    // Read again from the file, so the numbers are those that were saved and not what this program
    // still has in memory.
    db().reloadDB();
    EXPECT_EQ(count(key), 3);
    EXPECT_EQ(count(key2), 4);
    EXPECT_EQ(count(key3), 4);
    // Both keys left out are named in the order of the list. The handover is over all the same,
    // and the protocol lists the one key that was booked.
    EXPECT_EQ(logic().notBooked(), QStringList({"K 18", "K 19"}));
    EXPECT_TRUE(wasShown(FrameTransferUnit::getText(14) + "\nK 18\nK 19"));
    EXPECT_FALSE(logic().pending());
    ASSERT_EQ(printer.protocols.size(), 1);
    EXPECT_EQ(printer.protocols[0], qMakePair(person, 1));
}

TEST_F(FrameTransferTest, TwoWorkstationsBookingTheSameKeyInTurnAllLand)
{
    // Real waits, so the two programs take the lock in turn.
    platform::setClock(nullptr);
    // While the other program is writing, the lock is taken for a moment. The retries bridge that,
    // so a short wait does not count as a refusal.
    AccessProtectUnit::setRetryPolicy(400, 5);
    // Enough for three bookings on each side, so no question about negative stock gets in the way
    // of the count.
    db().setValue(key, "cnt", "20");
    // The cached record too: left in the cache, it would be written back over the other program's bookings.
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {"book", QString::number(key), QString::number(person), "3", "other@pc3"}),
              "ready");
    // The other program waits at "ready" until it is let go, so both sides begin at about the same
    // time and really compete for the lock.
    other.release();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(prepare(tmIssue, person));
        logic().apply();
        EXPECT_FALSE(logic().pending()) << shownTexts().join('|').toStdString();
    }
    EXPECT_EQ(other.nextLine(), "done 3");
    db().reloadDB();
    // Three pieces issued here and three there. A booking made on stale data would overwrite
    // another one and leave more than 14.
    EXPECT_EQ(count(key), 20 - 6);
    auto owners = HolderUnit::loadOwnerList(key, person, false);
    int held = 0;
    // Summed over the entries, so the check does not depend on how the six pieces are spread over
    // them.
    for (int i = 0; i < owners->count(); ++i)
        held += owners->at(i)->quantityCount();
    EXPECT_EQ(held, 6);
    platform::setClock(&m_ui->clock);
}

TEST_F(FrameTransferTest, TheLastCopyTakenAtAnotherWorkstationIsAskedAboutBeforeTheBooking)
{
    using platform::drCancel;
    using platform::drYes;
    platform::setClock(nullptr);
    const QString text111 = UnitMorvek100::getText(111).replace("#13#", "\n");
    struct Case
    {
        const char* name;
        int othersTake;       // pieces the other workstation issues after this one prepared its handover
        const char* quantity; // what this one hands out
        QList<int> answers;
        int timesAsked;
        int stockAfter;
        bool booked;
    };
    // Stock is 1. Issuing 1 looks fine on the form, but once the other side took that piece it is
    // 0 - 1 = -1 and must be asked about. Issuing 2 is asked about on the form as 1 - 2 = -1, and
    // again as 0 - 2 = -2 when the stock has changed. With nothing taken, the first answer is
    // enough.
    const Case cases[] = {
        {"taken meanwhile, cancelled", 1, "1", {drCancel}, 1, 0, false},
        {"taken meanwhile, accepted", 1, "1", {drYes}, 1, -1, true},
        {"negative on the form, accepted there, taken meanwhile", 1, "2", {drYes, drYes}, 2, -2, true},
        {"negative on the form, accepted there, nothing taken", 0, "2", {drYes}, 1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stock and holdings are reset and saved for each case, since the other program reads the
        // file and not this program's memory.
        db().setValue(key, "cnt", "1");
        db().setValueW(key, "own", QString());
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        const int linesBefore = transferLines();
        ASSERT_TRUE(prepare(tmIssue, person));
        logic().setQuantityText(c.quantity);
        if (c.othersTake > 0) {
            StoreWorker other;
            ASSERT_EQ(other.start(folder(), {"book", QString::number(key), QString::number(person),
                                             QString::number(c.othersTake), "other@pc3"}),
                      "ready");
            other.release();
            // Waits until the other booking is done. It then lies between preparing and applying
            // here, which is the moment under test.
            ASSERT_EQ(other.nextLine(), "done " + QByteArray::number(c.othersTake));
        }
        m_ui->dialogs.clear();
        for (int a : c.answers)
            m_ui->dialogs.queueAnswer(a);
        logic().apply();
        EXPECT_EQ(shownTexts().filter(text111).size(), c.timesAsked) << shownTexts().join('|').toStdString();
        db().reloadDB();
        EXPECT_EQ(count(key), c.stockAfter);
        // The other program adds one history line per piece it takes and this one a single line if
        // it books. On Cancel nothing may be added from here.
        EXPECT_EQ(transferLines() - linesBefore, c.othersTake + (c.booked ? 1 : 0)) << "nothing saved on Cancel";
        EXPECT_EQ(logic().pending(), !c.booked);
        if (!c.booked) {
            EXPECT_EQ(logic().field(tfOldQuantity).text, "0") << "the form shows the stock as it now is";
            EXPECT_EQ(logic().field(tfNewQuantity).state, TFieldState::Invalid);
            logic().cancel();
        }
    }
    platform::setClock(&m_ui->clock);
}

TEST_F(FrameTransferTest, AHoldingBookedFromAtAnotherWorkstationIsNotBookedAgainFromTheOlderScreen)
{
    platform::setClock(nullptr);
    // A holding of two pieces is shown here, the other program takes some of it back, and then a
    // handover is started from what was shown. The kinds cover a return, a loss and a recovery,
    // with all or half of the pieces gone.
    struct Case
    {
        const char* name;
        TransferModeType kind;
        int32_t heldKind; // the holding the page shows, of two pieces
        int othersTake;   // pieces the other workstation takes back from it meanwhile
    };
    const Case cases[] = {
        {"return, all taken back", tmReturn, UnitMorvek100::owAPerson, 2},
        {"return, one taken back", tmReturn, UnitMorvek100::owAPerson, 1},
        {"loss, all taken back", tmLost, UnitMorvek100::owAPerson, 2},
        {"found again, one taken back", tmFound, UnitMorvek100::owLost, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().setValue(key, "cnt", "2");
        db().setValueW(key, "own", QString());
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        QString guid;
        // Books the holding and fills in the GUID of its entry. That GUID is how both the other
        // program and this one name the same holding afterwards.
        ASSERT_TRUE(HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {c.heldKind, person}, 2, ParamsUnit::todayYmd(), 0, {},
                                            {}, {}, {}, {}, 0, {}));
        // What this workstation shows, and starts its handover from.
        const std::unique_ptr<TOwnerInfo> shown =
            HolderUnit::loadOwnerList(key, person, true)->findByGuid(guid)->clone();
        // The other program does its work and ends before the handover is prepared here. The copy
        // taken above is then out of date and still says two pieces.
        StoreWorker other;
        ASSERT_EQ(other.start(folder(),
                              {"take-back", QString::number(key), guid, QString::number(c.othersTake), "other@pc3"}),
                  "done 1");
        ASSERT_EQ(other.finish(), 0);
        const int linesBefore = transferLines();
        // The values to compare with are read after the other booking. Any difference at the end
        // is therefore this program's doing.
        db().reloadDB();
        const QByteArray ownBefore = db().getValue(key, "own");
        const QByteArray cntBefore = db().getValue(key, "cnt");

        m_ui->dialogs.clear();
        // Preparing from the old copy succeeds. It is the booking that compares the copy with the
        // store and refuses.
        ASSERT_TRUE(UnitMorvek100Win::prepareTransferOf(c.kind, shown.get()));
        logic().apply();

        db().reloadDB();
        EXPECT_EQ(db().getValue(key, "own"), ownBefore) << "nothing booked twice";
        EXPECT_EQ(db().getValue(key, "cnt"), cntBefore);
        EXPECT_EQ(transferLines(), linesBefore);
        const std::unique_ptr<TOwnersInfoList> now = HolderUnit::loadOwnerList(key, 0, true);
        for (int i = 0; i < now->count(); ++i)
            EXPECT_GT(now->at(i)->quantityCount(), 0) << now->at(i)->entryText.toStdString();
        QString holder;
        HolderUnit::holderText(holder, {c.heldKind, person}, true);
        // The message names key and holder, then the pieces really left and those the screen
        // showed. With one of two taken back these are 1 and 2, with both taken back 0 and 2.
        const QString told = LngUnit::withLineBreaks(UnitMorvek100Win::getText(16), LngUnit::LineBreak::Cr)
                                 .arg("K 17", holder, QString::number(2 - c.othersTake), "2");
        EXPECT_TRUE(wasShown(told)) << shownTexts().join('|').toStdString();
        // Unlike a held lock, an outdated holding ends the handover: applying it again could not
        // succeed, as it starts from a state that is gone.
        EXPECT_FALSE(logic().pending());
    }
    platform::setClock(&m_ui->clock);
}

// A holding kept from before its entries had GUIDs is handed over without one; taken back whole, the booking
// leaves no entry to name, and it is booked all the same.
TEST_F(FrameTransferTest, AWholeHoldingHandedBackWithoutItsEntryNamedIsBookedAndEndsTheHandover)
{
    const struct
    {
        const char* name;
        TransferModeType kind;
        int32_t heldKind;
        int receipts; // a single receipt is printed for a return only
    } cases[] = {
        {"return", tmReturn, UnitMorvek100::owAPerson, 1},
        {"found again", tmFound, UnitMorvek100::owLost, 0},
    };
    FrameTransferUnit::lastReceiptChoice = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three in stock and one handed out, so taking the piece back must give 4 again.
        db().setValue(key, "cnt", "3");
        db().setValueW(key, "own", QString());
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        QString guid;
        ASSERT_TRUE(HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {c.heldKind, person}, 1, ParamsUnit::todayYmd(), 0, {},
                                            {}, {}, {}, {}, 0, {}));
        // Copied because the list is a temporary and is destroyed, entries included, at the end of
        // this statement.
        std::unique_ptr<TOwnerInfo> shown = HolderUnit::loadOwnerList(key, person, true)->findByGuid(guid)->clone();
        // Without its GUID the copy looks like an old entry, and the booking has to find the
        // holding by its other values.
        shown->guid.clear();
        const int linesBefore = transferLines();
        printer.receipts.clear();
        FrameTransferUnit::returnedKeys().reset();
        m_ui->dialogs.clear();

        ASSERT_TRUE(UnitMorvek100Win::prepareTransferOf(c.kind, shown.get()));
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);

        EXPECT_FALSE(logic().pending()) << "booked, yet left prepared";
        EXPECT_FALSE(page->TransferApplyBtn->isEnabled());
        EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << shownTexts().join('|').toStdString();
        db().reloadDB();
        EXPECT_EQ(count(key), 4);
        EXPECT_EQ(HolderUnit::loadOwnerList(key, person, true)->count(), 0);
        EXPECT_EQ(transferLines() - linesBefore, 1);
        EXPECT_EQ(printer.receipts.size(), c.receipts);
        const std::unique_ptr<TDoneTransfersList>& returned = FrameTransferUnit::returnedKeys();
        // The collection stays null when nothing was returned, which is the case for a recovery,
        // so null counts as 0.
        EXPECT_EQ(returned ? returned->count() : 0, c.kind == tmReturn ? 1 : 0) << "the run's returns miss the key";
        if (logic().pending())
            logic().cancel();
    }
}

// The wait panel as the program shows it, and the messages told with whether it showed at the time.
class WatchedPanel : public platform::WaitPanel
{
public:
    // Only notes that it is up. The dialogs below read the flag to learn what the user would have
    // seen at that moment.
    void show(const QString&, bool) override { showing = true; }
    void hide() override { showing = false; }
    bool showing = false;
};
// Scripted dialogs that also note whether the wait panel was up. They hold a reference to the
// panel, so the panel has to be created first and outlive them.
class DialogsOverPanel : public platform::ScriptedDialogs
{
public:
    explicit DialogsOverPanel(const WatchedPanel& panel) : m_panel(panel) {}
    int showMessage(const platform::MessageRequest& request) override
    {
        // Noted before the base class takes over, so the flag belongs to the moment the message
        // was raised.
        told.append({request.text, m_panel.showing});
        return ScriptedDialogs::showMessage(request);
    }
    QList<QPair<QString, bool>> told; // text, wait panel showing
private:
    const WatchedPanel& m_panel;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker text in place of nothing, so it cannot be
    // mistaken for an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST_F(FrameTransferTest, ARefusedStaleBookingIsToldOnceWithTheWaitPanelGone)
{
    platform::setClock(nullptr);
    WatchedPanel panel;
    DialogsOverPanel dialogs(panel);
    // Both are locals installed program-wide. The end of the test puts the fixture's dialogs back
    // and removes the panel before they go out of scope.
    platform::setWaitPanel(&panel);
    platform::setDialogs(&dialogs);
    for (const TransferModeType kind : {tmReturn, tmLost}) {
        SCOPED_TRACE(kind);
        db().setValue(key, "cnt", "2");
        db().setValueW(key, "own", QString());
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        QString guid;
        ASSERT_TRUE(HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {UnitMorvek100::owAPerson, person}, 1,
                                            ParamsUnit::todayYmd(), 0, {}, {}, {}, {}, {}, 0, {}));
        const std::unique_ptr<TOwnerInfo> shown =
            HolderUnit::loadOwnerList(key, person, true)->findByGuid(guid)->clone();
        // Another workstation takes the piece back after this one showed it.
        StoreWorker other;
        ASSERT_EQ(other.start(folder(), {"take-back", QString::number(key), guid, "1", "other@pc3"}), "done 1");
        // The other program has to be finished before the file is read for comparison, or its own
        // writing would be taken for ours.
        ASSERT_EQ(other.finish(), 0);

        ASSERT_TRUE(UnitMorvek100Win::prepareTransferOf(kind, shown.get()));
        // Empties the base class's record and the list kept here, so messages from preparing do
        // not count among those of the booking.
        dialogs.clear();
        dialogs.told.clear();
        const QByteArray fileBefore = fileBytes(db().path());
        logic().apply();
        EXPECT_EQ(fileBytes(db().path()), fileBefore) << "a refused booking writes nothing, nor the user's settings";

        QString holder;
        HolderUnit::holderText(holder, {UnitMorvek100::owAPerson, person}, true);
        // The one piece shown has been taken back, so the text says 0 left against 1 on the
        // screen.
        const QString stale = LngUnit::withLineBreaks(UnitMorvek100Win::getText(16), LngUnit::LineBreak::Cr)
                                  .arg("K 17", holder, "0", "1");
        // Exactly one message: the refusal must not be told once by the booking and again by the
        // page.
        ASSERT_EQ(dialogs.told.size(), 1) << dialogs.lastText().toStdString();
        EXPECT_EQ(dialogs.told[0].first, stale);
        EXPECT_FALSE(dialogs.told[0].second) << "told with the wait panel gone";
        EXPECT_FALSE(panel.showing);
        EXPECT_FALSE(logic().pending());
    }
    platform::setDialogs(&m_ui->dialogs);
    platform::setWaitPanel(nullptr);
    platform::setClock(&m_ui->clock);
}

} // namespace

// The persons page's step to the transfer page, through the services the program has installed.
TEST_F(FrameTransferTest, APersonSavedWhileAnIssueIsPendingIsOfferedAsReceiver)
{
    // An issue without a receiver is left pending while a new person is entered on another page.
    // The list of receivers was filled before that person existed, so it has to be brought up to
    // date by the save.
    ASSERT_TRUE(prepare(tmIssue, 0));
    ASSERT_TRUE(page->TransferNewOwnerEd->isEnabled());
    TFramePersons persons;
    persons.resize(1280, 800);
    // The page is set up and filled before New is clicked, in the order the program uses a page:
    // first its layout, then its records, then an action.
    persons.initPage();
    persons.refreshPage();
    persons.NewBtnClick();
    persons.MaNameEd->setText(QStringLiteral("Quast, Quirin"));
    persons.SaveBtnClick();
    const int64_t added = persons.currentId();
    ASSERT_NE(added, 0);
    // findData gives -1 for an id that is not in the list, so the row is checked before its text
    // is read.
    const int row = page->TransferNewOwnerEd->findData(QVariant::fromValue<qlonglong>(added));
    ASSERT_GE(row, 0) << "the new person is among the receivers";
    EXPECT_TRUE(page->TransferNewOwnerEd->itemText(row).contains(QStringLiteral("Quast")));
}
