// Who may do what, pressed as a key office's users press it: the main window with its real pages, the basket, the
// marked copies and the linked files, each user with the rights of a typical role.

#include "exchange/ExchangeServices.h"
#include "exchange/ImportForm.h"
#include "foundation/FileCtrl2.h"
#include "foundation/GuidUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "pages/AuthorisationsFormUnit.h"
#include "pages/DisallowFormUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameHistoryUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameLimitsUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameTransferUnit.h"
#include "pages/FrameUsersUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PagesUnit.h"
#include "platform/Dialogs.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/windows/HandoverProtocolFieldsFrameUnit.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "printing/windows/PrintSelectHandoverProtocolUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/ImportServices.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/ViewServices.h"
#include "shell/WindowFrameUnit.h"
#include "views/ExtraDatabaseUnit.h"
#include "views/FloorplanDoorsUnit.h"
#include "views/FloorplanFormUnit.h"
#include "views/RelationsUnit.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/mainroad/ModalAnswers.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/GridMouse.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/TypedHolder.h"
#include "tools/Barcode.h"
#include "tools/BasketGridUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/DoubleLock.h"
#include "tools/FristEdUnit.h"
#include "tools/KeyBoxUnit.h"
#include "tools/KsSelFormUnit.h"
#include "tools/MassRename.h"
#include "tools/SettingsPage.h"
#include "tools/SpecialDeleteUnit.h"
#include "tools/SpecialFunctionsFrame.h"
#include "tools/StampedKeysFrameUnit.h"
#include "tools/SystemNames.h"
#include "tools/TableGridUnit.h"
#include "tools/ToolsUnit.h"
#include "views/LinkedFilesFrameUnit.h"
#include "views/ViewsUnit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QSet>
#include <QStandardItemModel>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <memory>
#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

using morvek::test::Answers;
using morvek::test::KeysFixture;
using UnitMorvek100::owDamaged;

namespace {

using morvek::test::emptyBasket;
using morvek::test::installProgramServices;
using morvek::test::removeProgramServices;
using morvek::test::showMainWindow;

// Every question is answered Yes (a task dialog: its first button), every message recorded.
class YesDialogs : public platform::ScriptedDialogs
{
public:
    int showMessage(const platform::MessageRequest& request) override
    {
        const int plain = ScriptedDialogs::showMessage(request);
        return request.buttons.contains(platform::drYes) ? platform::drYes : plain;
    }
};

// The roles: a front desk limited to its own key cabinet and with a building hidden, a technician of the locking
// system, somebody who only prints lists, the administrator; the administrator again looking at a past state of the
// data (time travel), nobody, after a logout that left the rights of the user before in the program, and a user
// whose rights were never set.
enum TUser
{
    Desk,
    Technician,
    PrintOnly,
    Admin,
    TimeTravel,
    Nobody,
    NotSet,
    UserCount
};

std::string roleName(const ::testing::TestParamInfo<TUser>& info);

TUserAuthArray rightsOf(TUser user)
{
    TUserAuthArray rights;
    if (user == NotSet) {
        rights.fill(UaNotDef);
        return rights;
    }
    rights.fill(user == Admin || user == TimeTravel || user == Nobody ? UaYesAll : UaNo);
    rights[UserCanPrint] = UaYesAll;
    if (user == Desk)
        for (TUserAuthIndex right : {UserCanKeyIssue, UserCanKeyReturn, UserCanKeyLost})
            rights[right] = UaAssignedCabinet;
    if (user == Technician)
        for (TUserAuthIndex right : {UserCanEditKeys, UserCanEditDoors, UserCanEditSystems})
            rights[right] = UaYesAll;
    rights[UserCan_Last_AllesVerboten] = UaNo;
    return rights;
}

// What a command ends in: done, not offered, or refused with its reason before anything else was asked.
enum TOutcome
{
    Done,
    NotOffered,     // its button or item is not enabled: nothing to click, nothing told
    NotThisCabinet, // offered to the desk, whose cabinet the booking then finds is not the one chosen
    NoHandover,     // "You have no permission for this handover."
    ReadOnly,       // the store's state: a past state is only looked at
    LogInFirst,     // nobody logged in
    Unreachable,    // the command starts on a page that nobody logged in reaches
};

QString refusalText(TOutcome outcome)
{
    switch (outcome) {
    case NoHandover:
        return UnitMorvek100::getText(65);
    case NotThisCabinet:
        return LngUnit::lngTextById(240);
    case ReadOnly: {
        QString text;
        if (const TMiniDB* db = UnitMorvek100::mainDB())
            db->getAccessStateText(text);
        return text;
    }
    case LogInFirst:
        return UnitMorvek100::getText(30);
    default:
        return {};
    }
}

QAction* itemOf(QMenu* menu, const char* name)
{
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

// Clicks the named item of the popup menu that is open, as the mouse does; false when there is none to click.
// With offered, an item the menu shows but does not enable is no failure: offered says whether it could be clicked.
bool clickOpenMenuItem(const char* name, bool* offered = nullptr)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* item = menu ? itemOf(menu, name) : nullptr;
    if (offered)
        *offered = item && item->isEnabled() && item->isVisible();
    if (!item || !item->isEnabled() || !item->isVisible()) {
        if (menu)
            menu->close();
        if (!offered || !item)
            ADD_FAILURE() << "no item " << name << " to click";
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

// The window framed on a form whose loop runs innermost, or null.
TWindowFrame* innermostWaitingFrame()
{
    // Each form stacks the windows it shows: its top one runs the innermost loop, the active form's first.
    TWindowFrame* innermost = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<TContentForm*> forms = top->findChildren<TContentForm*>();
        if (auto* form = dynamic_cast<TContentForm*>(top))
            forms.prepend(form);
        for (TContentForm* form : forms) {
            auto* frame = dynamic_cast<TWindowFrame*>(form->topFrame());
            if (frame && frame->inModalLoop() && (!innermost || top == QApplication::activeWindow()))
                innermost = frame;
        }
    }
    return innermost;
}

// Closes what waits in a loop of its own, innermost first: with menus a menu, then a dialog or a window framed on a
// form. Answers whether a window was closed.
bool closeWaiting(bool menus)
{
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menus) {
        menu->close();
        return false;
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialog->reject();
        return true;
    }
    TWindowFrame* innermost = innermostWaitingFrame();
    if (innermost)
        innermost->cancelBtnClick();
    return innermost != nullptr;
}

// The same for a menu that runs its own loop (exec): the click comes from inside it.
void clickItemOfNextMenu(const char* name, bool* offered)
{
    QTimer::singleShot(0, [name, offered] {
        if (qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            clickOpenMenuItem(name, offered);
        else
            clickItemOfNextMenu(name, offered);
    });
}

// The row of a grid of possessions whose possession matches; the persons page keeps it behind a table row.
int rowOf(TStringGrid* grid, const std::function<bool(const TOwnerInfo&)>& match)
{
    for (int r = grid->fixedRows(); r < grid->rowCount(); ++r) {
        TObject* cell = grid->object(0, r);
        const auto* row = dynamic_cast<const TTableRow*>(cell);
        const auto* p = dynamic_cast<const TOwnerInfo*>(row ? row->linkedObject() : cell);
        if (p && match(*p))
            return r;
    }
    return -1;
}

void clickRow(TStringGrid* grid, int row)
{
    grid->scrollTo(grid->model()->index(row - grid->fixedRows(), 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, morvek::test::gridRowCenter(grid, row));
}

class UserRightsTest : public KeysFixture, public ::testing::WithParamInterface<TUser>
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        // In the program's order: the persons page's services of the linked files come over the printing's.
        PrintWindowsUnit::installPrintServices();
        installProgramServices(dialogs);
        // The imports of the File menu run as in the program.
        ExchangeServices::installImportServices();

        paula = db().newNamedRecord(RecordClass::Person, "Paula Prell", {});
        bruno = db().newNamedRecord(RecordClass::Person, "Bruno Brand", {});
        lina = db().newNamedRecord(RecordClass::Person, "Lina Link", {});
        mona = db().newNamedRecord(RecordClass::Person, "Mona Menü", {});
        dora = db().newNamedRecord(RecordClass::Person, "Dora Dokument", {});
        db().setValueW(bruno, "otherDB", QStringLiteral("/srv/zweigstelle"));
        // The user's own cabinet is A.
        db().link(user, cabA, RecordClass::User, RecordClass::Cabinet);
        toIssue = keyIn("Korb 1", {cabA});
        basketBack = keyIn("Korb 2", {cabA});
        hold(basketBack, bruno, cabA);
        // Kept in both cabinets, issued to Paula from B.
        for (int64_t* k : {&backFromKeys, &backFromPersons, &backIntoB}) {
            *k = keyIn(k == &backFromKeys ? "Zwei 1" : k == &backFromPersons ? "Zwei 2" : "Zwei 3", {cabA, cabB});
            hold(*k, paula, cabB);
        }
        defect = keyIn("Defekt 1", {cabA});
        db().setValueW(defect, "own", QStringLiteral("G0=1|2026-01-12||||||08:15|%1|%2").arg(cabA).arg(newGuid()));
        copies = keyIn("Kennung 1", {cabA});
        HistoryUnit::logNew(RecordClass::Key, copies, "Kennung 1", "2");
        // A marked copy in the key's cabinet, held by nobody.
        ASSERT_NE(UniquePiecesUnit::findOrCreatePiece(copies, QStringLiteral("K-1"), ProgramOwnWrite), 0);
        document = folder() + QStringLiteral("/Plan.pdf");
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4\n") > 0);
        file.close();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        attachment = LinkedFilesFrameUnit::linkPathToRecord(document, dora, QString(), QString(), QString(), true);
        ASSERT_NE(attachment, 0);
        onlyInB = keyIn("Nur B", {cabB});
        // Nora holds only a key kept in cabinet B, which the desk may not take back; a door was deleted.
        nora = db().newNamedRecord(RecordClass::Person, "Nora Nurbe", {});
        keptInB = keyIn("Nur B 2", {cabB});
        hold(keptInB, nora, cabB);
        deletedDoor = db().newNamedRecord(RecordClass::Door, "T 9 Abgang", {});
        ASSERT_TRUE(db().deactivateRecord(deletedDoor));
        // A holding of the desk's cabinet, due back today: the deadlines list it.
        fritz = db().newNamedRecord(RecordClass::Person, "Fritz Frist", {});
        dueKey = keyIn("Frist 1", {cabA});
        db().link(dueKey, fritz, RecordClass::Key, RecordClass::Person);
        db().setValueW(dueKey, "own",
                       QStringLiteral("E%1=1|2026-01-10|%2|||||08:15|%3|%4")
                           .arg(fritz)
                           .arg(QDate::currentDate().toString(Qt::ISODate))
                           .arg(cabA)
                           .arg(newGuid()));
        otto = db().newNamedRecord(RecordClass::User, "Otto Oberst", {});
        mensa = db().newNamedRecord(RecordClass::Building, "K01 Mensa", {});
        // Codes on the cards of Paula and of the Mensa's cook, and on a key.
        cook = db().newNamedRecord(RecordClass::Person, "Karl Koch", {});
        db().link(cook, mensa, RecordClass::Person, RecordClass::Building);
        db().setValueW(cook, "bc", QStringLiteral("7100002"));
        db().setValueW(paula, "bc", QStringLiteral("7100001"));
        db().setValueW(toIssue, "bc", QStringLiteral("7100003"));
        cylinder = db().newNamedRecord(RecordClass::Cylinder, "Z 1 Haupteingang", {});
        // Two doors on two floors of a building, the upper floor's plan linked to a file.
        planHouse = db().newNamedRecord(RecordClass::Building, "P01 Planhaus", {});
        planDoor = db().newNamedRecord(RecordClass::Door, "P 0 Eingang", {});
        linkedDoor = db().newNamedRecord(RecordClass::Door, "P 1 Saal", {});
        for (const auto& [door, floor] : {std::pair{planDoor, "0"}, std::pair{linkedDoor, "1"}}) {
            db().link(door, planHouse, RecordClass::Door, RecordClass::Building);
            db().setValueW(door, "flr", QString::fromLatin1(floor));
        }
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        ASSERT_TRUE(FloorplanFrameUnit::setFloorLinkFile(planHouse, QStringLiteral("1"), document));
        // The ground floor has its picture.
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QString pictureFile = FloorplanDoorsUnit::floorplanPictureFile(planHouse, QStringLiteral("0"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(pictureFile).absolutePath()));
        ASSERT_TRUE(picture.save(pictureFile, "JPG", 90));
        // Gina holds a key of cabinet A and one kept only in cabinet B.
        gina = db().newNamedRecord(RecordClass::Person, "Gina Gemischt", {});
        ginasInA = keyIn("Misch A", {cabA});
        ginasInB = keyIn("Misch B", {cabB});
        hold(ginasInA, gina, cabA);
        hold(ginasInB, gina, cabB);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        // Hanna holds a key of cabinet A and one kept only in cabinet B, both issues in the history.
        hanna = db().newNamedRecord(RecordClass::Person, "Hanna Historie", {});
        hannasInA = keyIn("Verlauf A", {cabA});
        hannasInB = keyIn("Verlauf B", {cabB});
        hold(hannasInA, hanna, cabA);
        hold(hannasInB, hanna, cabB);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        for (const int64_t k : {hannasInA, hannasInB}) {
            THistoryTransfer issue;
            issue.kind = 2;
            issue.date = LogFilesUnit::nowText().bytes;
            issue.object = HistoryUnit::objectTextOf(k);
            issue.target = HistoryUnit::objectTextOf(hanna);
            issue.count = 1;
            issue.stock = "2/3";
            HistoryUnit::logTransfer(issue);
        }
        HistoryUnit::historyLogs().flushAll(true, false);

        TRunState& run = RunStateUnit::runState();
        if (GetParam() == TimeTravel) {
            // As the program opens a past state: only looked at.
            run.TimeTravelMode = run.ChangesBlocked = true;
            db().setState(TMiniDB::StateTimeTravel);
        }

        UserAuthUnit::CurrentUserAuth().rights = rightsOf(GetParam());
        // As after the user's login, with the tabs his rights decide.
        showMainWindow(form, user);
        if (HasFatalFailure())
            return;
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        if (GetParam() == Desk)
            UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(mensa);
        UnitMorvek100Win::applyRightsToTabs();
        form.switchToPage(shell::pgKeys, true);
        keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
        form.switchToPage(shell::pgPersons, true);
        persons = dynamic_cast<TFramePersons*>(UnitMorvek100Win::getFrameOfPage(shell::pgPersons));
        // Made as a handover's start makes it: the page itself is shown only to who may hand keys over.
        form.pageChanged(shell::pgTransfer);
        transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
        ASSERT_TRUE(keys && persons && transfer);
        if (GetParam() == Nobody) {
            run.LoggedIn = false;
            run.LoggedUserId = 0;
        }
    }
    void TearDown() override
    {
        // A window that never came leaves its poll unused.
        for (QTimer* poll : modalPolls)
            if (poll)
                poll->stop();
        emptyBasket();
        form.hide();
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        // A past state's history is only read: the next test writes it again.
        if (GetParam() == TimeTravel)
            HistoryUnit::historyLogs().setWritable(true);
        removeProgramServices();
        shell::setImportServices(nullptr);
        platform::setDialogs(&m_ui->dialogs);
        KeysFixture::TearDown();
    }

    static QString newGuid() { return GuidUnit::guidToText(QUuid::createUuid()); }
    int64_t keyIn(const char* name, std::initializer_list<int64_t> cabinets)
    {
        const int64_t k = db().newNamedRecord(RecordClass::Key, name, {});
        db().setValue(k, "cnt", "2");
        db().setValue(k, "total", "3");
        for (int64_t c : cabinets)
            db().link(k, c, RecordClass::Key, RecordClass::Cabinet);
        // Keys are seen through the doors they lock: these lock one in a building nobody hides.
        if (keysDoor == 0) {
            keysDoor = db().newNamedRecord(RecordClass::Door, "A 1 Ausgabe", {});
            db().link(keysDoor, db().newNamedRecord(RecordClass::Building, "A01 Ausgabe", {}), RecordClass::Door,
                      RecordClass::Building);
        }
        db().link(k, keysDoor, RecordClass::Key, RecordClass::Door);
        return k;
    }
    // One piece of the key held by the person, issued from the cabinet.
    void hold(int64_t k, int64_t person, int64_t cabinet)
    {
        db().link(k, person, RecordClass::Key, RecordClass::Person);
        db().setValueW(k, "own",
                       QStringLiteral("E%1=1|2026-01-10||||||08:15|%2|%3").arg(person).arg(cabinet).arg(newGuid()));
    }
    bool held(int64_t k, int64_t person)
    {
        return db().getValueW(k, "own").contains(QStringLiteral("E%1=").arg(person));
    }

    void clickMainMenu(const char* menu, const char* item, bool* offered = nullptr)
    {
        pressedItems.insert(QString::fromLatin1(item));
        QMenu* m = form.menuAction(QString::fromLatin1(menu))->menu();
        ASSERT_NE(m, nullptr) << menu;
        m->popup(form.mapToGlobal(QPoint(10, 10)));
        clickOpenMenuItem(item, offered);
    }
    void showKey(int64_t k)
    {
        form.switchToPage(shell::pgKeys, true);
        keys->showRecord(k);
    }
    void showPerson(int64_t person)
    {
        form.switchToPage(shell::pgPersons, true);
        persons->showRecord(person);
    }
    // A holding row of the persons page, clicked.
    void clickHolding(int64_t k)
    {
        const int row = rowOf(persons->KeyGrid, [k](const TOwnerInfo& p) { return p.itemId == k; });
        ASSERT_GT(row, 0);
        clickRow(persons->KeyGrid, row);
    }
    // The return prepared on the transfer page, into the cabinet, executed; a cabinet the page does not offer
    // cannot be chosen.
    void returnInto(int64_t cabinet)
    {
        if (!transfer->logic().pending())
            return;
        QComboBox* into = transfer->findChild<QComboBox*>(QStringLiteral("TransferNewOwnerEd"));
        const int index = into->findData(QVariant::fromValue<qlonglong>(cabinet));
        if (index < 0) {
            offered = false;
            return;
        }
        into->setCurrentIndex(index);
        emit into->activated(index);
        QTest::mouseClick(transfer->findChild<QPushButton*>(QStringLiteral("TransferApplyBtn")), Qt::LeftButton);
    }
    // Clicks the button as the mouse does, where the user could: shown and enabled. offered says whether he could.
    bool press(QAbstractButton* button)
    {
        offered = button->isVisible() && button->isEnabled();
        if (offered)
            QTest::mouseClick(button, Qt::LeftButton);
        return offered;
    }
    // A mode button of the transfer page, on the page brought up as the user brings it: the page is not there for
    // a user it is not offered to.
    void pressTransferMode(QPushButton* mode)
    {
        showKey(toIssue);
        form.switchToPage(shell::pgTransfer, true);
        press(mode);
    }
    // Runs act on the modal window of type T once it is open, then closes it; open() is the command that opens it.
    template <typename T> void inModal(const std::function<void(T*)>& act)
    {
        auto* poll = new QTimer(&form);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!window)
                return;
            poll->deleteLater();
            poll->stop();
            // The first opening lays the window out before a click can land on its buttons.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            act(window);
            // A window the act closed keeps the answer it closed with.
            if (window->isVisible())
                window->reject();
        });
        poll->start();
        modalPolls.push_back(poll);
    }
    // F4 pressed in the main menu, the code typed into the barcode window and its button pressed where offered;
    // with a new code, that code typed over the old one and saved.
    void lookUpBarcode(const char* code, const char* button, const char* newCode = nullptr)
    {
        showKey(toIssue);
        inModal<TBarcodeForm>([this, code, button, newCode](TBarcodeForm* window) {
            QTest::keyClicks(window->BarcodeEd, QString::fromLatin1(code));
            if (!press(window->findChild<QPushButton*>(QString::fromLatin1(button))) || !newCode)
                return;
            window->BarcodeEd->selectAll();
            QTest::keyClicks(window->BarcodeEd, QString::fromLatin1(newCode));
            QTest::mouseClick(window->SaveBtn, Qt::LeftButton);
        });
        clickMainMenu("ExtraFenster1", "Barcode1", &offered);
    }
    bool shownOnPersonsPage(int64_t person)
    {
        return form.PageControl->currentIndex() == shell::pgPersons && persons->currentId() == person;
    }
    // The basket's rows all marked and handed over in the mode its button chooses.
    void basketHandover(const char* modeButton, int64_t to)
    {
        TBasketForm* basket = BasketWinUnit::BasketForm();
        ASSERT_TRUE(basket && basket->isVisible());
        QTest::keyClick(basket->Grid, Qt::Key_A, Qt::ControlModifier);
        if (!press(basket->findChild<QPushButton*>(QString::fromLatin1(modeButton))))
            return;
        if (to != 0)
            UnitMorvek100Win::selectComboId(basket->NewOwnerCombo, to);
        basket->PrintOverviewCheck->setChecked(false);
        basket->PrintSingleCheck->setChecked(false);
        QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    }

    // Edit > Special functions opened through the main menu, the button clicked on its sheet where it is offered,
    // the window closed.
    void pressSpecialFunction(QWidget* TSpecialDeleteForm::*sheet, QPushButton* TSpecialDeleteForm::*button)
    {
        inModal<TSpecialDeleteForm>([this, sheet, button](TSpecialDeleteForm* window) {
            window->PageControl->setCurrentWidget(window->*sheet);
            QApplication::processEvents();
            press(window->*button);
        });
        clickMainMenu("Edit1", "SpecialFunctions1", &offered);
    }
    // A message of the run's own was shown: it went past the rights.
    bool toldContaining(const char* text) const
    {
        for (const platform::MessageRequest& r : dialogs.shown())
            if (r.text.contains(QString::fromUtf8(text), Qt::CaseInsensitive))
                return true;
        return false;
    }

    struct TCommand
    {
        const char* name;
        std::function<void()> press;
        std::function<bool()> done;
        TOutcome expected[UserCount];
    };
    // A row of commands that ask for nothing but a login: offered in its menu, opened as the user opens it, or not.
    struct TLoginCommand
    {
        const char* name;
        const char* menu;
        const char* submenu; // the item of menu that holds the item, or null
        const char* item;
        bool inPastState; // offered while a past state is looked at
    };
    bool offeredInMenu(const TLoginCommand& c)
    {
        pressedItems.insert(QString::fromLatin1(c.item));
        QMenu* menu = form.menuAction(QString::fromLatin1(c.menu))->menu();
        menu->popup(form.mapToGlobal(QPoint(10, 10)));
        QAction* item = form.menuAction(QString::fromLatin1(c.item));
        bool shown = item && item->isEnabled() && item->isVisible();
        if (c.submenu) {
            const QAction* holder = form.menuAction(QString::fromLatin1(c.submenu));
            shown = shown && holder->isEnabled() && holder->isVisible();
        }
        menu->close();
        return shown;
    }
    // A main-menu command pressed through its menu and, where it sits in one, its submenu: whatever it opens (a
    // window, a file dialog, a question) counts as carried out and is closed again; a message alone is no more than
    // a refusal.
    struct TMenuCommand
    {
        const char* name;
        const char* menu;
        const char* submenu; // the item of menu that holds the item, or null
        const char* item;
        TOutcome expected[UserCount];
    };
    // Opens the main menu and, where named, its submenu as the mouse does; the open menu holding the items, or null
    // (everything closed) when the submenu is not offered.
    QMenu* openMenuPath(const QString& menuName, const QString& submenu)
    {
        QMenu* menu = form.menuAction(menuName)->menu();
        menu->popup(form.mapToGlobal(QPoint(10, 10)));
        if (submenu.isEmpty())
            return menu;
        QAction* holder = itemOf(menu, submenu.toLatin1().constData());
        if (!holder || !holder->isEnabled() || !holder->isVisible()) {
            menu->close();
            return nullptr;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(holder).center());
        if (QApplication::activePopupWidget() != holder->menu())
            holder->menu()->popup(menu->mapToGlobal(menu->actionGeometry(holder).topRight()));
        return holder->menu();
    }
    bool pressMenuCommand(const TMenuCommand& c)
    {
        pressedItems.insert(QString::fromLatin1(c.item));
        if (!openMenuPath(QString::fromLatin1(c.menu), c.submenu ? QString::fromLatin1(c.submenu) : QString())) {
            offered = false;
            return false;
        }
        QSet<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        windowOpened = false;
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [this] { windowOpened = closeWaiting(false) || windowOpened; });
        closer.start();
        if (!clickOpenMenuItem(c.item, &offered))
            return false;
        QApplication::processEvents();
        closer.stop();
        bool opened = windowOpened || !dialogs.fileDialogs().isEmpty();
        for (const platform::MessageRequest& r : dialogs.shown())
            opened = opened || r.buttons.contains(platform::drYes);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w)) {
                opened = true;
                w->close();
            }
        form.show();
        return opened;
    }
    // The names of the main-menu items the table presses, gathered as it runs.
    QSet<QString> pressedItems;
    std::vector<TCommand> commands();

    YesDialogs dialogs;
    TMorvekForm form;
    TFrameKeys* keys = nullptr;
    TFramePersons* persons = nullptr;
    TFrameTransfer* transfer = nullptr;
    int64_t paula = 0, bruno = 0, lina = 0, mona = 0, dora = 0;
    int64_t toIssue = 0, basketBack = 0, backFromKeys = 0, backFromPersons = 0, backIntoB = 0, defect = 0, copies = 0;
    int64_t attachment = 0, onlyInB = 0, fritz = 0, dueKey = 0, otto = 0, mensa = 0, cylinder = 0, cook = 0;
    int64_t nora = 0, keptInB = 0, deletedDoor = 0, planHouse = 0, planDoor = 0, linkedDoor = 0;
    int64_t gina = 0, ginasInA = 0, ginasInB = 0, hanna = 0, hannasInA = 0, hannasInB = 0, keysDoor = 0;
    QString document;
    bool systemsWindowOpened = false, settingsOpened = false, printWindowOpened = false, windowOpened = false;
    std::vector<QPointer<QTimer>> modalPolls;
    // The marked copies of the key "copies" opened, the item of the first copy's menu clicked; a window still open
    // after the click is closed by its Cancel.
    void chooseForCopy(const char* item)
    {
        showKey(copies);
        bool stayed = false;
        int pageMeanwhile = -1;
        Answers answers(&form);
        answers.next<TStampedKeysFrame>([&](TStampedKeysFrame* f) {
            morvek::test::rightClickViewport(f->Grid, morvek::test::gridRowCenter(f->Grid, 1));
            clickOpenMenuItem(item, &offered);
            stayed = f->hostWindowFrame()->isVisible();
            pageMeanwhile = form.PageControl->currentIndex();
            if (stayed)
                f->hostWindowFrame()->cancelBtnClick();
        });
        QTest::mouseClick(keys->KeyStampBtn, Qt::LeftButton);
        EXPECT_NE(stayed, transfer->logic().pending()) << "open when not offered, closed for the handover";
        if (stayed) {
            EXPECT_EQ(pageMeanwhile, shell::pgKeys);
            EXPECT_EQ(form.PageControl->currentIndex(), shell::pgKeys);
        }
    }
    // The holding of the due key chosen on the keys page, the item of its pop-up clicked; a details window that
    // opens is closed.
    void chooseDueHolding(const char* item)
    {
        showKey(dueKey);
        const int row = rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == fritz; });
        ASSERT_GT(row, 0);
        clickRow(keys->OwnersGrid, row);
        closeDetails();
        morvek::test::rightClickViewport(keys->OwnersGrid, morvek::test::gridRowCenter(keys->OwnersGrid, row));
        clickOpenMenuItem(item, &offered);
    }
    // The person's holding of the key chosen on the persons page, the item of its pop-up clicked.
    void chooseHoldingOfPerson(int64_t person, int64_t k, const char* item)
    {
        showPerson(person);
        clickHolding(k);
        morvek::test::rightClickViewport(persons->KeyGrid,
                                         morvek::test::gridRowCenter(persons->KeyGrid, persons->KeyGrid->row()));
        clickOpenMenuItem(item, &offered);
    }
    // The key's history listed on the history page as the key's "Protokoll" lists it, its issue's line clicked,
    // Return pressed where offered.
    void pressHistoryReturn(int64_t k)
    {
        offered = false;
        // Listed as the others see it: the desk's hidden building, which keeps doorless keys from him, is not what
        // is judged here.
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        UnitMorvek100Win::showHistoryOf(RecordClass::Key, k, QString::fromUtf8(db().getName(k)));
        if (GetParam() == Desk)
            UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(mensa);
        form.switchToPage(shell::pgHistory, true);
        auto* history = dynamic_cast<TFrameHistory*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory));
        ASSERT_NE(history, nullptr);
        // The key's only line is its issue.
        ASSERT_EQ(history->HistoryGrid->rowCount(), history->HistoryGrid->fixedRows() + 1);
        QString listed;
        for (int col = 0; col < history->HistoryGrid->colCount(); ++col)
            listed += history->HistoryGrid->cell(col, history->HistoryGrid->fixedRows());
        ASSERT_FALSE(listed.trimmed().isEmpty()) << "nothing listed";
        clickRow(history->HistoryGrid, history->HistoryGrid->fixedRows());
        press(history->ReturnBtn);
    }
    // The same from the holder's row of the persons page.
    void chooseDueHoldingOfPerson(const char* item)
    {
        showPerson(fritz);
        clickHolding(dueKey);
        closeDetails();
        morvek::test::rightClickViewport(persons->KeyGrid,
                                         morvek::test::gridRowCenter(persons->KeyGrid, persons->KeyGrid->row()));
        clickOpenMenuItem(item, &offered);
    }
    void closeDetails()
    {
        windowOpened = false;
        inModal<TFristEdForm>([this](TFristEdForm*) { windowOpened = true; });
    }
    // Runs open, whose print window is closed by its Cancel once it shows.
    void inPrintWindow(const std::function<void()>& open)
    {
        printWindowOpened = false;
        Answers answers(&form);
        answers.next<TPrintSelectFrame>([this](TPrintSelectFrame* f) {
            printWindowOpened = true;
            f->hostWindowFrame()->cancelBtnClick();
        });
        open();
    }
    // The deadlines page with its list searched by its button, for every deadline up to a far day: the holding
    // due today is listed whatever day the program takes for today.
    TFrameLimits* searchDeadlines()
    {
        form.switchToPage(shell::pgLimits, true);
        auto* limits = dynamic_cast<TFrameLimits*>(UnitMorvek100Win::getFrameOfPage(shell::pgLimits));
        limits->LimitsDaysCombo->setEditText(QStringLiteral("2099-12-31"));
        QTest::mouseClick(limits->SeekBtn, Qt::LeftButton);
        return limits;
    }
    TFrameUsers* showUser(int64_t id)
    {
        form.switchToPage(shell::pgUsers, true);
        auto* users = dynamic_cast<TFrameUsers*>(UnitMorvek100Win::getFrameOfPage(shell::pgUsers));
        users->showRecord(id);
        return users;
    }
    bool copyPanelOpened = false;
    int systemChoices = 0;
    // Whether the last command's menu item could be clicked.
    bool offered = true;
    // The rename buttons the mass-rename window enabled when it opened ("" when it did not open).
    QString renameOffers;
};

// The same, with the roles that change nothing: a past state looked at, and nobody logged in.
class OfferedCommandsTest : public UserRightsTest
{
protected:
    void SetUp() override
    {
        // The pictures need the language file loaded before the window is made, as the program loads it, or the
        // window keeps the texts it was made with through every switch.
        if (!qEnvironmentVariableIsEmpty("MORVEK_SCREENSHOT_DIR") &&
            std::string_view(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .starts_with("WhatEachRoleIsOfferedAsPictures"))
            pictureTexts.emplace(langGerman, langEnglish);
        UserRightsTest::SetUp();
    }
    // The texts with which a command refuses the user's rights, the past state or a missing login.
    static QStringList refusalTexts()
    {
        QStringList texts{UnitMorvek100::getText(65), UnitMorvek100::getText(66), UnitMorvek100::getText(42),
                          UnitMorvek100::getText(30)};
        texts << refusalText(ReadOnly);
        texts.removeAll(QString());
        return texts;
    }
    // The pop-up a right click on the widget opens, where the mouse opens it: on the chosen row of a list or grid.
    static QMenu* rightClick(QWidget* w)
    {
        if (!w->isVisible())
            return nullptr;
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            QModelIndex at = view->currentIndex();
            if (!at.isValid() && view->model() && view->model()->rowCount() > 0)
                at = view->model()->index(0, 0);
            morvek::test::rightClickViewport(view, at.isValid() ? view->visualRect(at).center()
                                                                : view->viewport()->rect().center());
        } else {
            const QPoint at = w->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
            QApplication::sendEvent(w, &event);
        }
        QApplication::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static bool hasPopup(const QWidget* w)
    {
        return w->contextMenuPolicy() == Qt::CustomContextMenu || qobject_cast<const QAbstractItemView*>(w);
    }
    // An item a user presses: named, shown, and neither a separator nor the holder of a submenu.
    static bool isPressable(const QAction* a)
    {
        return !a->isSeparator() && !a->menu() && a->isVisible() && !a->objectName().isEmpty();
    }
    static bool isPressable(const QAbstractButton* b)
    {
        return b->isVisible() && !b->objectName().isEmpty() && !qobject_cast<const QRadioButton*>(b) &&
               !qobject_cast<const QCheckBox*>(b);
    }
    // The page with a record shown, and on the keys and persons pages a holding chosen. The second case of a page
    // shows what only some users may act on: a person whose holdings lie in cabinet B alone, a deleted door.
    static bool hasSecondCase(int page) { return page == shell::pgPersons || page == shell::pgDoors; }
    // Whether the role reaches the page: its tab is shown, or the View menu brings up the hidden tab for him. The
    // page is made as the first switch to it makes it.
    bool reaches(int page)
    {
        const TRunState& run = RunStateUnit::runState();
        if (!form.PageControl->isTabVisible(page) &&
            !(run.LoggedIn &&
              UnitMorvek100Win::offersPage(page, UserAuthUnit::CurrentUserAuth().rights, run.ChangesBlocked)))
            return false;
        form.pageChanged(page);
        return UnitMorvek100Win::getFrameOfPage(page) != nullptr;
    }
    // The entry the page's list has chosen, clicked as the user chooses a record there.
    static void clickChosenEntry(shell::RecordPage* frame)
    {
        auto* list = frame->widget()->findChild<TListingFrame*>();
        QListView* box = list ? list->listBox() : nullptr;
        if (box && box->isVisible() && box->currentIndex().isValid())
            QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualRect(box->currentIndex()).center());
    }
    bool secondCase = false;
    shell::RecordPage* prepare(int page)
    {
        form.switchToPage(page, true);
        shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
        // The page as the user first finds it: a floor plan opened by an earlier press is closed.
        if (auto* plan = frame->widget()->findChild<QWidget*>(QStringLiteral("FloorPlanFrame")); plan && plan->isVisible())
            if (auto* close = plan->findChild<QPushButton*>(QStringLiteral("CloseBtn")))
                QTest::mouseClick(close, Qt::LeftButton);
        if (page == shell::pgKeys) {
            showKey(backFromKeys);
            clickRow(keys->OwnersGrid, rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == paula; }));
        } else if (page == shell::pgPersons) {
            showPerson(secondCase ? nora : paula);
            clickHolding(secondCase ? keptInB : backFromPersons);
        } else if (page == shell::pgDoors && secondCase) {
            // Listed among the deleted entries and chosen there, as the user finds it.
            auto* deleted = frame->widget()->findChild<QAction*>(QStringLiteral("ShowDeletedEntries1"));
            if (deleted && !deleted->isChecked())
                deleted->trigger();
            frame->showRecord(deletedDoor);
            if (auto* list = frame->widget()->findChild<TListingFrame*>())
                list->selectId(deletedDoor);
            clickChosenEntry(frame);
        } else if (const std::unique_ptr<TItemList> ids = frame->listedIds(); ids && ids->count() > 0) {
            frame->showRecord(ids->get(0));
            clickChosenEntry(frame);
        }
        QApplication::processEvents();
        return frame;
    }
    // The main menu's items as (menu, submenu holder or "", item), the submenus' among them.
    QList<std::tuple<QString, QString, QString>> mainMenuItems()
    {
        QList<std::tuple<QString, QString, QString>> items;
        for (QAction* top : form.findChild<QMenuBar*>(QStringLiteral("MainMenu1"))->actions()) {
            if (!top->menu() || top->objectName() == QLatin1String("Language1"))
                continue;
            for (QAction* a : top->menu()->actions()) {
                if (a->menu()) {
                    for (QAction* sub : a->menu()->actions())
                        if (!sub->objectName().isEmpty())
                            items.push_back({top->objectName(), a->objectName(), sub->objectName()});
                } else if (!a->objectName().isEmpty()) {
                    items.push_back({top->objectName(), QString(), a->objectName()});
                }
            }
        }
        return items;
    }
    // The main menu's items the sweeps leave out: those that end the run, leave its data or its user (logout, end,
    // data folder, installation, sandbox), write outside the data folder (the start-up entry), run the tour on their
    // own, or change the window, and the handover help, which switches to the handover page (the table presses it).
    // The administrator's view of the run where on, else the role's.
    void beAdministrator(bool on)
    {
        TRunState& run = RunStateUnit::runState();
        UserAuthUnit::CurrentUserAuth().rights = rightsOf(on ? Admin : GetParam());
        if (GetParam() == Desk) {
            UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
            if (!on)
                UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(mensa);
        }
        if (GetParam() == TimeTravel) {
            run.TimeTravelMode = run.ChangesBlocked = !on;
            db().setState(on ? TMiniDB::StateNormal : TMiniDB::StateTimeTravel);
        }
        if (GetParam() == Nobody) {
            run.LoggedIn = on;
            run.LoggedUserId = on ? user : 0;
        }
    }
    // What a press of a withheld item may answer: a refusal, or nothing. It fails on a window it opened, on anything
    // asked or told but a refusal (the sandbox's "not available" among them, which it answers in a past state), on
    // a file asked for, an edit begun or a window left open but keep; then tidies up.
    void expectRefusedOrNothing(bool opened, const QWidget* keep)
    {
        const QStringList refusals = refusalTexts() << UnitMorvek100::getText(75);
        QStringList told;
        for (const platform::MessageRequest& r : dialogs.shown())
            if (std::none_of(refusals.begin(), refusals.end(), [&](const QString& t) { return r.text.startsWith(t); }))
                told << r.text;
        EXPECT_FALSE(opened) << "a window opened";
        EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
        EXPECT_TRUE(dialogs.fileDialogs().isEmpty());
        for (int page = 0; page < form.PageControl->count(); ++page)
            if (shell::RecordPage* f = UnitMorvek100Win::getFrameOfPage(page); f && f->isEditing()) {
                ADD_FAILURE() << "an edit began on " << form.PageControl->tabText(page).toStdString();
                f->cancelEdit();
            }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &form && w != keep && w->isVisible() && !qobject_cast<QMenu*>(w)) {
                ADD_FAILURE() << "left open: " << w->metaObject()->className();
                w->close();
            }
        if (transfer->logic().pending())
            transfer->logic().cancel();
        emptyBasket();
    }
    static const QSet<QString>& notSwept()
    {
        static const QSet<QString> items{"Logout1",        "FileClosePgm", "SelDBFile1",     "InstallPgmMenu",
                                         "Sandbox1",       "DeadlineCheckToAutostart1",      "DemoTour1",
                                         "DemoTourStart1", "Screenshot1",  "WinForeground1", "SmallWinSize1",
                                         "OptWinSize1",    "TransferHelp1"};
        return items;
    }
    std::optional<morvek::test::ScopedLanguage> pictureTexts;
};

std::vector<UserRightsTest::TCommand> UserRightsTest::commands()
{
    // The seven columns: desk of one cabinet, technician, print-only, administrator, time travel, nobody, rights not
    // yet set.
    const TOutcome pageOnly = Unreachable;
    std::vector<TCommand> rows{
        {"basket: issue to a person",
         [&] {
             showKey(toIssue);
             clickMainMenu("Edit1", "Mem1");
             basketHandover("ModeToPersonBtn", paula);
         },
         [&] { return held(toIssue, paula); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // Put into the basket to be handed back there: offered where the basket takes keys back.
        {"persons page holdings: Add all keys to the basket (return)",
         [&] { chooseHoldingOfPerson(bruno, basketBack, "TakeBackAllMenu1"); },
         [&] { return BasketTableUnit::BasketTable()->hasAnyItems(); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // Keys of two cabinets: the desk takes back through the basket the one of his own cabinet, the other stays
        // with its holder.
        {"persons page holdings: Add all keys to the basket (return) of keys of two cabinets, then Return",
         [&] {
             chooseHoldingOfPerson(gina, ginasInA, "TakeBackAllMenu1");
             if (offered)
                 basketHandover("ReturnBtn", 0);
         },
         [&] { return !held(ginasInA, gina) && (GetParam() == Desk) == held(ginasInB, gina); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // Keys kept only in a cabinet the desk may not take keys back into: never returned through the basket.
        {"persons page holdings: Add all keys to the basket (return) of keys kept only in cabinet B",
         [&] { chooseHoldingOfPerson(nora, keptInB, "TakeBackAllMenu1"); },
         [&] { return BasketTableUnit::BasketTable()->hasAnyItems(); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"basket: return",
         [&] {
             showPerson(bruno);
             clickHolding(basketBack);
             morvek::test::rightClickViewport(persons->KeyGrid,
                                              morvek::test::gridRowCenter(persons->KeyGrid, persons->KeyGrid->row()));
             if (clickOpenMenuItem("TakeBackAllMenu1", &offered))
                 basketHandover("ReturnBtn", 0);
         },
         [&] { return !held(basketBack, bruno); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // The path is a field of the person, set under the right to change him; a path set is jumped to by anyone.
        {"Edit > Link to another database, none set yet",
         [&] {
             showPerson(mona);
             windowOpened = false;
             inModal<TExtraDbLinkForm>([this](TExtraDbLinkForm* f) { windowOpened = f->ChooseBtn->isEnabled(); });
             clickMainMenu("Edit1", "LinkToExtraDB1", &offered);
         },
         [&] { return windowOpened; },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"Edit > Link to another database, set: jump",
         [&] {
             showPerson(bruno);
             windowOpened = false;
             inModal<TExtraDbLinkForm>([this](TExtraDbLinkForm* f) { windowOpened = f->OkBtn->isEnabled(); });
             clickMainMenu("Edit1", "LinkToExtraDB1", &offered);
         },
         [&] { return windowOpened; },
         {Done, Done, Done, Done, Done, NotOffered, Done}},
        {"link to another database: Remove link",
         [&] {
             showPerson(bruno);
             inModal<TExtraDbLinkForm>([this](TExtraDbLinkForm* f) { press(f->RemoveBtn); });
             clickMainMenu("Edit1", "LinkToExtraDB1", &offered);
         },
         [&] { return ExtraDbLinkUnit::getOtherDb(bruno).isEmpty(); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"keys page: Issue",
         [&] {
             showKey(toIssue);
             press(keys->KeyTransferBtn);
         },
         [&] { return transfer->logic().pending(); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page: Issue of a key kept only in another's cabinet",
         [&] {
             showKey(onlyInB);
             press(keys->KeyTransferBtn);
         },
         [&] { return transfer->logic().pending(); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page: Loss",
         [&] {
             showKey(backFromKeys);
             clickRow(keys->OwnersGrid,
                      rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == paula; }));
             press(keys->KeyLostBtn);
         },
         [&] { return transfer->logic().pending(); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page: return into the own cabinet of a key issued from another",
         [&] {
             showKey(backFromKeys);
             clickRow(keys->OwnersGrid,
                      rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == paula; }));
             if (press(keys->KeyReturnBtn))
                 returnInto(cabA);
         },
         [&] { return !held(backFromKeys, paula); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page: Loss",
         [&] {
             showPerson(paula);
             clickHolding(backFromPersons);
             press(persons->LostBtn);
         },
         [&] { return transfer->logic().pending(); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page: return into the own cabinet of a key issued from another",
         [&] {
             showPerson(paula);
             clickHolding(backFromPersons);
             if (press(persons->ReturnBtn))
                 returnInto(cabA);
         },
         [&] { return !held(backFromPersons, paula); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // The desk may take the key back into his own cabinet only: the page offers him no other.
        {"persons page: return into another's cabinet",
         [&] {
             showPerson(paula);
             clickHolding(backIntoB);
             if (press(persons->ReturnBtn))
                 returnInto(cabB);
         },
         [&] { return !held(backIntoB, paula); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page: withdraw a damage report",
         [&] {
             showKey(defect);
             const int row = rowOf(keys->OwnersGrid, [](const TOwnerInfo& p) { return p.ownerType == owDamaged; });
             clickRow(keys->OwnersGrid, row);
             morvek::test::rightClickViewport(keys->OwnersGrid, morvek::test::gridRowCenter(keys->OwnersGrid, row));
             clickOpenMenuItem("NotDamaged1", &offered);
         },
         [&] { return HolderUnit::countOfKind(defect, owDamaged, true) == 0; },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page: File ... > Link with file",
         [&] {
             showPerson(lina);
             dialogs.queueFileName(document);
             QTest::mouseClick(persons->findChild<QToolButton*>(QStringLiteral("FileBtn")), Qt::LeftButton);
             clickOpenMenuItem("LinkFileToPerson1", &offered);
         },
         [&] { return !LinkedFilesFrameUnit::directAttachmentPath(lina).isEmpty(); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"main menu: Edit > Link with file",
         [&] {
             showPerson(mona);
             dialogs.queueFileName(document);
             Answers answers(&form);
             answers.next<TLinkedFilesFrame>([](TLinkedFilesFrame* f) { f->hostWindowFrame()->cancelBtnClick(); });
             clickMainMenu("Edit1", "AddLinkedFile1", &offered);
         },
         [&] { return db().countLinks(mona, RecordClass::AttachmentDateGroup) > 0; },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"linked files window: Delete entry",
         [&] {
             showPerson(dora);
             Answers answers(&form);
             answers.next<TLinkedFilesFrame>([this](TLinkedFilesFrame* f) {
                 QAbstractItemView* grid = f->Grid;
                 const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
                 QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
                 clickItemOfNextMenu("DeleteEntry1", &offered);
                 morvek::test::rightClickViewport(grid, at);
                 f->hostWindowFrame()->cancelBtnClick();
             });
             QTest::mouseClick(persons->findChild<QToolButton*>(QStringLiteral("FileBtn")), Qt::LeftButton);
             clickOpenMenuItem("ShowLinkedFiles2");
         },
         [&] { return !db().isActive(attachment); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"marked copies: New marking",
         [&] {
             showKey(copies);
             bool panel = false;
             Answers answers(&form);
             answers.next<TStampedKeysFrame>([&panel, this](TStampedKeysFrame* f) {
                 morvek::test::rightClickViewport(f->Grid, QPoint(20, 20));
                 clickOpenMenuItem("NewMenu", &offered);
                 panel = f->EdPanel->isVisible();
                 f->hostWindowFrame()->cancelBtnClick();
             });
             QTest::mouseClick(keys->KeyStampBtn, Qt::LeftButton);
             copyPanelOpened = panel;
         },
         [&] { return copyPanelOpened; },
         {NotOffered, Done, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // An action done closes the window over the keys page; one not offered leaves it open.
        {"marked copies: Issue",
         [&] { chooseForCopy("IssueMenu"); },
         [&] { return transfer->logic().pending(); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"marked copies: Defect",
         [&] { chooseForCopy("DefectMenu"); },
         [&] { return transfer->logic().pending(); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page: Issue > choose another key",
         [&] {
             showPerson(paula);
             if (press(persons->IssueBtn))
                 clickOpenMenuItem("SelectOtherKey1", &offered);
         },
         [&] { return form.PageControl->currentIndex() == shell::pgKeys; },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page: Issue > the key shown on the keys page",
         [&] {
             showKey(toIssue);
             showPerson(paula);
             if (press(persons->IssueBtn))
                 clickOpenMenuItem("IssueKey1", &offered);
         },
         [&] { return transfer->logic().pending(); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // The page's modes other than issue and return: a delivery and a defect book the key shown, a loss and a
        // find again start from a holder entry, which the page tells.
        {"transfer page: Delivery",
         [&] { pressTransferMode(transfer->OrderBtn); },
         [&] { return transfer->logic().pending(); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"transfer page: Defect",
         [&] { pressTransferMode(transfer->DamagedBtn); },
         [&] { return transfer->logic().pending(); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"transfer page: Loss",
         [&] { pressTransferMode(transfer->LostBtn); },
         [&] { return !dialogs.shown().isEmpty(); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"transfer page: Found again",
         [&] { pressTransferMode(transfer->FoundBtn); },
         [&] { return !dialogs.shown().isEmpty(); },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page: Edit > Mass rename",
         [&] {
             showKey(copies);
             renameOffers.clear();
             inModal<TRenameForm>([&](TRenameForm* window) {
                 for (QWidget* b : std::initializer_list<QWidget*>{window->RenamePersonsBtn, window->RenameCylsBtn,
                                                                   window->RenameKeysBtn, window->DeletePartBtn})
                     if (b->isEnabled())
                         renameOffers += b->objectName() + QLatin1Char(' ');
             });
             clickMainMenu("Edit1", "MassRename1", &offered);
         },
         // Each rename is offered to who may change all records of its kind.
         [&] {
             const QString expected = GetParam() == Admin
                                          ? QStringLiteral("RenamePersonsBtn RenameCylsBtn "
                                                           "RenameKeysBtn DeletePartBtn ")
                                          : QStringLiteral("RenameCylsBtn RenameKeysBtn DeletePartBtn ");
             EXPECT_TRUE(renameOffers.isEmpty() || renameOffers == expected) << renameOffers.toStdString();
             return !renameOffers.isEmpty();
         },
         {NotOffered, Done, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        // The help is shown on the handover page: offered to whom that page is open.
        {"Help > handovers",
         [&] { clickMainMenu("Help1", "TransferHelp1", &offered); },
         [&] { return form.PageControl->currentIndex() == shell::pgTransfer; },
         {Done, NotOffered, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"Edit > Special functions: delete all key handovers",
         [&] {
             KsSelFormUnit::setChooser([this](int, const QString&) {
                 ++systemChoices;
                 return int64_t(0);
             });
             pressSpecialFunction(&TSpecialDeleteForm::DelSheet, &TSpecialDeleteForm::DeleteAllKeyIssuancesBtn);
             KsSelFormUnit::setChooser(nullptr);
         },
         // The run reaches every cabinet's handovers: it is offered only with the right for all of them.
         [&] { return systemChoices > 0; },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        // A run that may change the keys' links is offered by that right, whatever it then finds.
        {"Edit > Special functions: repair links",
         [&] { pressSpecialFunction(&TSpecialDeleteForm::AutoSheet, &TSpecialDeleteForm::GSBtn); },
         [&] { return toldContaining("connection") || toldContaining("Verknüpfung"); },
         {NotOffered, Done, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"Edit > Special functions: remove redundant lockings",
         [&] { pressSpecialFunction(&TSpecialDeleteForm::OldSheet, &TSpecialDeleteForm::DelRedundantLinksBtn); },
         [&] { return toldContaining("redundant"); },
         {NotOffered, Done, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"keys page: Edit > New",
         [&] {
             showKey(copies);
             clickMainMenu("Edit1", "New1", &offered);
         },
         [&] { return FrameKeysUnit::KeysEditMode == 2; },
         {NotOffered, Done, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"keys page: Edit > Edit",
         [&] {
             showKey(copies);
             clickMainMenu("Edit1", "Ed1", &offered);
         },
         [&] { return FrameKeysUnit::KeysEditMode == 1; },
         {NotOffered, Done, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"keys page: Edit > Duplicate",
         [&] {
             showKey(copies);
             clickMainMenu("Edit1", "Dup1", &offered);
         },
         [&] { return FrameKeysUnit::KeysEditMode != 0 && FrameKeysUnit::CurrentKeyId != copies; },
         {NotOffered, Done, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"keys page: Edit > New bunch",
         [&] {
             showKey(copies);
             clickMainMenu("Edit1", "NewBunch1", &offered);
         },
         [&] { return FrameKeysUnit::KeysEditMode != 0; },
         {NotOffered, Done, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"Edit > Show linked files",
         [&] {
             showPerson(bruno);
             windowOpened = pressMenuCommand({"", "Edit1", nullptr, "ShowLinkedFiles1", {}});
         },
         [&] { return windowOpened; },
         {Done, Done, Done, Done, Done, pageOnly, Done}},
        // Retiring changes the cylinder under the right to edit the locking systems.
        {"cylinders page: Edit > Retire cylinder",
         [&] {
             form.switchToPage(shell::pgCyls, true);
             UnitMorvek100Win::getFrameOfPage(shell::pgCyls)->showRecord(cylinder);
             windowOpened = pressMenuCommand({"", "Edit1", nullptr, "defectCyl1", {}});
         },
         [&] { return windowOpened; },
         {NotOffered, Done, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // Save belongs to an edit: the page browsing offers it to nobody.
        {"keys page: Edit > Save",
         [&] {
             showKey(copies);
             clickMainMenu("Edit1", "Save1", &offered);
         },
         [] { return false; },
         {NotOffered, NotOffered, NotOffered, NotOffered, NotOffered, NotOffered, NotOffered}},
        // Everyone may change his own record.
        {"Edit > Users",
         [&] { clickMainMenu("Edit1", "Users1", &offered); },
         [&] { return form.PageControl->currentIndex() == shell::pgUsers; },
         {Done, Done, Done, Done, Done, NotOffered, Done}},
        {"Edit > Locking systems",
         [&] {
             systemsWindowOpened = false;
             inModal<TKeySystemsForm>([&](TKeySystemsForm*) { systemsWindowOpened = true; });
             clickMainMenu("Edit1", "Keysystems1", &offered);
         },
         [&] { return systemsWindowOpened; },
         {Done, Done, Done, Done, Done, NotOffered, Done}},
        {"Edit > Cylinders",
         [&] {
             showKey(copies);
             clickMainMenu("Edit1", "EditCylinders1", &offered);
         },
         [&] { return form.PageControl->currentIndex() == shell::pgCyls; },
         {Done, Done, Done, Done, Done, NotOffered, Done}},
        {"Edit > Cabinets",
         [&] {
             showKey(copies);
             clickMainMenu("Edit1", "EditCabinets1", &offered);
         },
         [&] { return form.PageControl->currentIndex() == shell::pgCabinet; },
         {Done, Done, Done, Done, Done, NotOffered, Done}},
        {"Edit > Settings",
         [&] {
             settingsOpened = false;
             Answers answers(&form);
             answers.next<TSettingsFrame>([&](TSettingsFrame* f) {
                 settingsOpened = true;
                 QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
             });
             clickMainMenu("Edit1", "Settings1", &offered);
         },
         [&] { return settingsOpened; },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"File > Print",
         [&] {
             showKey(copies);
             printWindowOpened = false;
             Answers answers(&form);
             answers.next<TPrintSelectFrame>([&](TPrintSelectFrame* f) {
                 printWindowOpened = true;
                 f->hostWindowFrame()->cancelBtnClick();
             });
             clickMainMenu("File1", "Print1", &offered);
         },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, NotOffered, NotOffered}},
        // A holding's details are changed under the right to issue its key, judged by its cabinet.
        {"keys page holders: Edit details",
         [&] { chooseDueHolding("Frist1"); },
         [&] { return windowOpened; },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page holdings: Edit details",
         [&] { chooseDueHoldingOfPerson("EdKeyDetails1"); },
         [&] { return windowOpened; },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page holdings: Link with file",
         [&] {
             dialogs.queueFileName(document);
             Answers answers(&form);
             answers.next<TLinkedFilesFrame>([](TLinkedFilesFrame* f) { f->hostWindowFrame()->cancelBtnClick(); });
             chooseDueHoldingOfPerson("AddLinkedFile1");
         },
         [&] { return db().countLinks(fritz, RecordClass::AttachmentDateGroup) > 0; },
         {Done, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // A receipt is printed under the print right and kept with the holding, which a past state does not take.
        {"keys page holders: Single receipt",
         [&] { inPrintWindow([&] { chooseDueHolding("PrintReceipt1"); }); },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page holdings: Single receipt",
         [&] { inPrintWindow([&] { chooseDueHoldingOfPerson("PrintReceipt1"); }); },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        // The columns of the holdings are a setting of texts.
        {"persons page holdings: View (columns)",
         [&] {
             Answers answers(&form);
             answers.next<THandoverProtocolFieldsFrame>([this](THandoverProtocolFieldsFrame* f) {
                 windowOpened = true;
                 f->hostWindowFrame()->cancelBtnClick();
             });
             chooseDueHoldingOfPerson("KeysView1");
         },
         [&] { return windowOpened; },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // Every other print of the two pages is offered under the print right alone.
        {"keys page holders: Print holders list",
         [&] { inPrintWindow([&] { chooseDueHolding("KeyPrintOwners1"); }); },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page holders: Lending overview",
         [&] { inPrintWindow([&] { chooseDueHolding("PrintLendControl1"); }); },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        {"persons page holdings: Lending overview",
         [&] { inPrintWindow([&] { chooseDueHoldingOfPerson("LendControl1"); }); },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page list pop-up: Print list",
         [&] {
             showKey(dueKey);
             QListView* list = keys->ListingFrame->listBox();
             inPrintWindow([&] {
                 morvek::test::rightClickViewport(list, list->visualRect(list->currentIndex()).center());
                 clickOpenMenuItem("KeysPrint1", &offered);
             });
         },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page: Print > Holders list",
         [&] {
             showKey(dueKey);
             inPrintWindow([&] {
                 if (press(keys->KeyPrintBtn))
                     clickOpenMenuItem("PrintHoldersList", &offered);
             });
         },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        {"keys page: Print > Single receipt of the chosen holding",
         [&] {
             showKey(dueKey);
             clickRow(keys->OwnersGrid,
                      rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == fritz; }));
             inPrintWindow([&] {
                 if (press(keys->KeyPrintBtn))
                     clickOpenMenuItem("PrintEinzelquittungsMenu", &offered);
             });
         },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        // The key stock is a list to print: offered under the print right.
        {"Extra windows > Key stock (F6)",
         [&] {
             windowOpened = false;
             inModal<TKeyBoxForm>([this](TKeyBoxForm*) { windowOpened = true; });
             clickMainMenu("ExtraFenster1", "KeyBox1", &offered);
         },
         [&] { return windowOpened; },
         {Done, Done, Done, Done, NotOffered, NotOffered, NotOffered}},
        {"keys page: Print > Key list",
         [&] {
             showKey(copies);
             inPrintWindow([&] {
                 if (press(keys->KeyPrintBtn))
                     clickOpenMenuItem("PrintKeyListsMenu", &offered);
             });
         },
         [&] { return printWindowOpened; },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        // An export asks for its file first; none is given.
        {"deadlines page: Export",
         [&] {
             // The holding due listed: the desk's hidden building, which keeps doorless keys from him, is not
             // what is judged here.
             UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
             TFrameLimits* limits = searchDeadlines();
             if (GetParam() == Desk)
                 UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(mensa);
             press(limits->ExportBtn);
         },
         [&] { return !dialogs.fileDialogs().isEmpty(); },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        // Nothing listed, nothing to put out: neither beside PDF/Print nor in the menu's Remember without a record.
        {"history page: Export of an empty listing",
         [&] {
             form.switchToPage(shell::pgHistory, true);
             press(dynamic_cast<TFrameHistory*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory))->ExportBtn);
         },
         [&] { return !dialogs.fileDialogs().isEmpty(); },
         {NotOffered, NotOffered, NotOffered, NotOffered, NotOffered, pageOnly, NotOffered}},
        {"history page: Export",
         [&] {
             // The whole log listed, as the user asks for it by name; the lines the desk's hidden building keeps
             // from him are not what is judged here.
             form.switchToPage(shell::pgHistory, true);
             auto* history = dynamic_cast<TFrameHistory*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory));
             history->HistNameCombo->setFocus();
             history->HistNameCombo->setEditText(QString());
             QTest::keyClicks(history->HistNameCombo, QStringLiteral("*alles"));
             UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
             QTest::mouseClick(history->SeekBtn, Qt::LeftButton);
             if (GetParam() == Desk)
                 UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(mensa);
             dialogs.clear();
             press(history->ExportBtn);
         },
         [&] { return !dialogs.fileDialogs().isEmpty(); },
         {Done, Done, Done, Done, NotOffered, pageOnly, NotOffered}},
        {"Edit > Remember record with no record shown",
         [&] {
             form.switchToPage(shell::pgHistory, true);
             clickMainMenu("Edit1", "Mem1", &offered);
         },
         [&] { return BasketTableUnit::BasketTable()->hasAnyItems(); },
         {NotOffered, NotOffered, NotOffered, NotOffered, NotOffered, NotOffered, NotOffered}},
        {"Edit > Remember record of the key shown",
         [&] {
             showKey(toIssue);
             keys->ListingFrame->listBox()->setFocus();
             clickMainMenu("Edit1", "Mem1", &offered);
         },
         [&] { return BasketTableUnit::BasketTable()->hasAnyItems(); },
         {Done, Done, Done, Done, Done, NotOffered, Done}},
        // Another user's record is changed only with the right to manage users.
        {"users page: Permissions of another user",
         [&] {
             TFrameUsers* users = showUser(otto);
             windowOpened = false;
             inModal<TAuthorisationsForm>([&](TAuthorisationsForm*) { windowOpened = true; });
             press(users->AuthorisationsBtn);
         },
         [&] { return windowOpened; },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        {"users page: list pop-up Edit entry of another user",
         [&] {
             TFrameUsers* users = showUser(otto);
             QListView* list = users->ListingFrame->listBox();
             morvek::test::rightClickViewport(list, list->visualRect(list->currentIndex()).center());
             clickOpenMenuItem("UserEd1", &offered);
         },
         [&] { return UnitMorvek100Win::getFrameOfPage(shell::pgUsers)->isEditing(); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, pageOnly, NotOffered}},
        // F4 finds a record by the code on it and goes to it on its page; a person the user's restrictions hide is
        // not found, so there is nothing to go to.
        {"F4 barcode: Go to the person found",
         [&] { lookUpBarcode("7100001", "GotoBtn"); },
         [&] { return shownOnPersonsPage(paula); },
         {Done, Done, Done, Done, Done, NotOffered, Done}},
        {"F4 barcode: Go to a person of the desk's hidden building",
         [&] { lookUpBarcode("7100002", "GotoBtn"); },
         [&] { return shownOnPersonsPage(cook); },
         {NotOffered, Done, Done, Done, Done, NotOffered, Done}},
        // The code of the record found is changed with the right to change that record.
        {"F4 barcode: Edit the code of the person found",
         [&] { lookUpBarcode("7100001", "EditBtn", "7100011"); },
         [&] { return db().getValueW(paula, "bc") == QLatin1String("7100011"); },
         {NotOffered, NotOffered, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        {"F4 barcode: Edit the code of the key found",
         [&] { lookUpBarcode("7100003", "EditBtn", "7100013"); },
         [&] { return db().getValueW(toIssue, "bc") == QLatin1String("7100013"); },
         {NotOffered, Done, NotOffered, Done, NotOffered, NotOffered, NotOffered}},
        // Everyone edits his own record with Ctrl+E; a past state offers no edit and says why the key does nothing.
        {"users page: Ctrl+E on the own record",
         [&] {
             TFrameUsers* users = showUser(user);
             // A shortcut reaches the window that is active, as the user's window is when he types.
             if (QApplication::activeWindow() != &form)
                 QApplication::setActiveWindow(&form);
             users->ListingFrame->listBox()->setFocus();
             QWidget* focus = QApplication::focusWidget();
             QTest::keyClick(focus ? focus : users->ListingFrame->listBox(), Qt::Key_E, Qt::ControlModifier);
         },
         [&] { return UnitMorvek100Win::getFrameOfPage(shell::pgUsers)->isEditing(); },
         {Done, Done, Done, Done, ReadOnly, pageOnly, Done}},
    };
    // The commands that need only a login: each offered in its menu to every user logged in (a past state does not
    // open the sandbox nor the import menu), to nobody without a login.
    const TLoginCommand loginCommands[] = {
        {"File > Sandbox", "File1", nullptr, "Sandbox1", false},
        {"File > Import > Show change logs", "File1", "Import1", "ImportShowBooking1", false},
        {"File > Export > Relations", "File1", "Export1", "Relations2", true},
        {"Edit > Extended search", "Edit1", nullptr, "Seek1", true},
        {"View > Buildings tab", "View1", nullptr, "ViewBuildings1", true},
        {"View > Deadlines tab", "View1", nullptr, "ViewLimits1", true},
        {"View > Basket", "View1", nullptr, "ShowMem2", true},
        {"Extra windows > Barcode search (F4)", "ExtraFenster1", nullptr, "Barcode1", true},
        {"Extra windows > Locking plan (F7)", "ExtraFenster1", nullptr, "Plan1", true},
        {"Extra windows > Floor plan (F8)", "ExtraFenster1", nullptr, "Floorplan1", true},
        {"Extra windows > Relations", "ExtraFenster1", nullptr, "Relations1", true},
        {"Extra windows > Basket (F9)", "ExtraFenster1", nullptr, "ShowMem1", true},
        {"Help > Start the demo tour", "Help1", nullptr, "DemoTourStart1", true},
        {"Info > Demo tour", "Support1", nullptr, "DemoTour1", true},
        {"Info > Deadline check at start-up", "Support1", nullptr, "DeadlineCheckToAutostart1", true},
        {"View > Cylinders tab", "View1", nullptr, "ViewCylinders1", true},
        {"View > Locking groups tab", "View1", nullptr, "ViewGroups1", true},
        {"View > Doors tab", "View1", nullptr, "ViewDoors1", true},
        {"View > Cabinets tab", "View1", nullptr, "ViewCabinets1", true},
        {"View > History tab", "View1", nullptr, "ViewHistory1", true},
    };
    for (const TLoginCommand& c : loginCommands)
        rows.push_back({c.name,
                        [this, c] { offered = offeredInMenu(c); },
                        [this] { return offered; },
                        {Done, Done, Done, Done, c.inPastState ? Done : NotOffered, NotOffered, Done}});
    // The main-menu commands that ask for rights before they run, each pressed through its menu: offered exactly to
    // who has them (an import and the changes of every record not in a past state, a list to print or export not
    // there either, nothing to nobody).
    const TOutcome O = NotOffered;
    const TOutcome systems[UserCount] = {O, Done, O, Done, O, O, O};
    const TOutcome everything[UserCount] = {O, O, O, Done, O, O, O};
    const TOutcome prints[UserCount] = {Done, Done, Done, Done, O, O, O};
    const auto rightsCommand = [](const char* name, const char* menu, const char* submenu, const char* item,
                                  const TOutcome (&expected)[UserCount]) {
        TMenuCommand c{name, menu, submenu, item, {}};
        std::copy(std::begin(expected), std::end(expected), c.expected);
        return c;
    };
    const TMenuCommand menuCommands[] = {
        rightsCommand("File > Import > Locking plan", "File1", "Import1", "ImportPlan1", systems),
        rightsCommand("File > Import > KWD file", "File1", "Import1", "ImportKWD1", systems),
        rightsCommand("File > Import > XML file", "File1", "Import1", "ImportXML1", systems),
        rightsCommand("File > Import > Keys", "File1", "Import1", "ImportKeys1", systems),
        rightsCommand("File > Import > Persons", "File1", "Import1", "ImportPersons1", everything),
        rightsCommand("File > Import > Doors", "File1", "Import1", "ImportDoors1", systems),
        rightsCommand("File > Import > Key handovers", "File1", "Import1", "ImportTransfer1", everything),
        rightsCommand("File > Import > Individual import", "File1", "Import1", "ImportNew1", systems),
        rightsCommand("File > Import > Inventory counts", "File1", "Import1", "ImportInventoryTaking1", systems),
        rightsCommand("File > Import > Generate data", "File1", "Import1", "RandomData1", everything),
        rightsCommand("File > Import > Swap department and number", "File1", "Import1", "SpecialQuib1", everything),
        rightsCommand("File > Export > Database", "File1", "Export1", "DBExport1", prints),
        rightsCommand("File > Export > Doors", "File1", "Export1", "ExportDoors1", prints),
        rightsCommand("File > Export > Keys", "File1", "Export1", "ExportKeys1", prints),
        rightsCommand("File > Export > Persons", "File1", "Export1", "ExportPersons1", prints),
        rightsCommand("File > Export > Keys and holders", "File1", "Export1", "ExportKeysAndHoldersExcel", prints),
        rightsCommand("File > Export > Inventory template", "File1", "Export1", "ExportInventoryTemplate1", prints),
        rightsCommand("Extra windows > Keys and holders", "ExtraFenster1", nullptr, "KeysAndHoldersMenu1", prints),
        rightsCommand("Extra windows > Detailed change log", "ExtraFenster1", nullptr, "ChangeLog1", prints),
        rightsCommand("Edit > Print templates", "Edit1", nullptr, "SettingsPrintTemplates1", everything),
    };
    for (const TMenuCommand& c : menuCommands) {
        auto opened = std::make_shared<bool>(false);
        TCommand row{c.name,
                     [this, c, opened] {
                         // The locking-plan import reads its texts from the program's folder.
                         const QString base = PgmSet().baseFolder;
                         PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
                         *opened = pressMenuCommand(c);
                         PgmSet().baseFolder = base;
                     },
                     [opened] { return *opened; },
                     {}};
        std::copy(std::begin(c.expected), std::end(c.expected), row.expected);
        rows.push_back(row);
    }
    // The table import window offers a kind exactly to who may import it, so its check refuses none it offers: the
    // technician imports keys and doors, but neither persons, handovers nor users.
    const std::pair<const char*, int> importKinds[] = {
        {"File > Import > Individual import: a table of keys", RecordClass::Key},
        {"File > Import > Individual import: a table of persons", RecordClass::Person},
        {"File > Import > Individual import: a table of key handovers", 15},
        {"File > Import > Individual import: a table of users", RecordClass::User},
    };
    for (const auto& [name, kind] : importKinds) {
        TCommand row{name,
                     [this, kind] {
                         auto kindOffered = std::make_shared<bool>(false);
                         inModal<TImportForm>([kindOffered, kind](TImportForm* window) {
                             const int index = window->TableContentCombo->findData(kind);
                             const auto* model =
                                 qobject_cast<const QStandardItemModel*>(window->TableContentCombo->model());
                             *kindOffered = index > 0 && model && model->item(index)->isEnabled();
                         });
                         const QString base = PgmSet().baseFolder;
                         PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
                         if (openMenuPath(QStringLiteral("File1"), QStringLiteral("Import1")))
                             clickOpenMenuItem("ImportNew1", &offered);
                         else
                             offered = false;
                         PgmSet().baseFolder = base;
                         offered = offered && *kindOffered;
                     },
                     [this] { return offered; },
                     {}};
        const TOutcome(&expected)[UserCount] = kind == RecordClass::Key ? systems : everything;
        std::copy(std::begin(expected), std::end(expected), row.expected);
        rows.push_back(row);
    }
    // The floor plan of a door's floor, opened on the doors page as its button opens it; null where the button is
    // not offered.
    const auto openPlanOf = [this](int64_t door) -> QWidget* {
        offered = false;
        form.switchToPage(shell::pgDoors, true);
        shell::RecordPage* doors = UnitMorvek100Win::getFrameOfPage(shell::pgDoors);
        doors->showRecord(door);
        auto* plan = doors->widget()->findChild<QWidget*>(QStringLiteral("FloorPlanFrame"));
        if (plan->isVisible())
            QTest::mouseClick(plan->findChild<QPushButton*>(QStringLiteral("CloseBtn")), Qt::LeftButton);
        return press(doors->widget()->findChild<QPushButton*>(QStringLiteral("FloorPlanBtn"))) ? plan : nullptr;
    };
    // Its File menu changes the plan under the right to edit doors, so it offers its items to who has it.
    const auto pressPlanFileItem = [this, openPlanOf](int64_t door, const char* item) {
        QWidget* plan = openPlanOf(door);
        if (!plan)
            return;
        QTest::mouseClick(plan->findChild<QPushButton*>(QStringLiteral("FileBtn")), Qt::LeftButton);
        clickOpenMenuItem(item, &offered);
    };
    const auto planLink = [this](const char* floor) {
        return FloorplanFrameUnit::floorLinkFile(planHouse, QString::fromLatin1(floor), false);
    };
    const TOutcome doorsEdit[UserCount] = {O, Done, O, Done, O, Unreachable, O};
    TCommand addLink{"doors page floor plan: File > Link to an external file",
                     [this, pressPlanFileItem] {
                         dialogs.queueFileName(document);
                         pressPlanFileItem(planDoor, "AddLink1");
                     },
                     [planLink] { return !planLink("0").isEmpty(); },
                     {}};
    TCommand removeLink{"doors page floor plan: File > Remove the link",
                        [pressPlanFileItem, this] { pressPlanFileItem(linkedDoor, "DelLink1"); },
                        [planLink] { return planLink("1").isEmpty(); },
                        {}};
    // Its picture's pop-up, opened on a spot of the ground floor's picture: the symbols and the plan's properties are
    // changed under the same right.
    const auto pressPictureItem = [this, openPlanOf](const char* item, QPoint spot) {
        QWidget* plan = openPlanOf(planDoor);
        if (!plan)
            return;
        auto* picture = plan->findChild<QWidget*>(QStringLiteral("Image"));
        ASSERT_TRUE(picture && picture->isVisible());
        clickItemOfNextMenu(item, &offered);
        QContextMenuEvent event(QContextMenuEvent::Mouse, spot, picture->mapToGlobal(spot));
        QApplication::sendEvent(picture, &event);
    };
    TCommand insertSymbol{"doors page floor plan picture: Insert door symbol",
                          [pressPictureItem] { pressPictureItem("InsertSymbol1", QPoint(60, 60)); },
                          [this] {
                              QWidget* doors = UnitMorvek100Win::getFrameOfPage(shell::pgDoors)->widget();
                              auto* plan = doors->findChild<QWidget*>(QStringLiteral("FloorPlanFrame"));
                              return FloorplanDoorsUnit::floorplanOf(planHouse, QStringLiteral("0")) != 0 &&
                                     plan->findChild<QWidget*>(QStringLiteral("EdPanel"))->isVisible();
                          },
                          {}};
    TCommand planProperties{"doors page floor plan picture: Floor plan properties",
                            [this, pressPictureItem] {
                                windowOpened = false;
                                inModal<TFloorplanPropsForm>([this](TFloorplanPropsForm*) { windowOpened = true; });
                                pressPictureItem("Properties1", QPoint(300, 200));
                            },
                            [this] { return windowOpened; },
                            {}};
    for (TCommand* row : {&addLink, &removeLink, &insertSymbol, &planProperties}) {
        std::copy(std::begin(doorsEdit), std::end(doorsEdit), row->expected);
        rows.push_back(*row);
    }
    // The issue's line of the history offers its return where the user may book it; after the rows that judge the
    // page's output before a search.
    rows.push_back({"history page: Return of an issue of a key of cabinet A",
                    [this] { pressHistoryReturn(hannasInA); },
                    [this] { return transfer->logic().pending(); },
                    {Done, O, O, Done, O, Unreachable, O}});
    rows.push_back({"history page: Return of an issue of a key of cabinet B",
                    [this] { pressHistoryReturn(hannasInB); },
                    [this] { return transfer->logic().pending(); },
                    {O, O, O, Done, O, Unreachable, O}});
    return rows;
}

// Each command pressed as its user presses it, through its button or menu item: offered exactly where it is
// allowed, so nothing offered is refused afterwards. A refusal that remains (a cabinet the booking judges, the help
// on handovers) is what the user hears first, and alone.
TEST_P(OfferedCommandsTest, EachCommandIsOfferedExactlyWhereItIsAllowed)
{
    const TUser user = GetParam();
    for (const TCommand& c : commands()) {
        const TOutcome expected = c.expected[user];
        if (expected == Unreachable)
            continue;
        SCOPED_TRACE(c.name);
        dialogs.clear();
        offered = true;
        c.press();
        QStringList shown;
        for (const platform::MessageRequest& r : dialogs.shown())
            shown << r.text;
        EXPECT_EQ(c.done(), expected == Done) << shown.join(u'|').toStdString();
        EXPECT_EQ(offered, expected != NotOffered);
        if (expected == NotOffered) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        } else if (expected != Done) {
            // A right's refusal goes on to name the right that is missing.
            const QString first = shown.value(0);
            EXPECT_TRUE(first == refusalText(expected) ||
                        (expected == NoHandover && first.startsWith(refusalText(expected) + QLatin1Char('\r'))))
                << shown.join(u'|').toStdString();
            EXPECT_EQ(shown.size(), 1) << "nothing after the refusal: " << shown.join(u'|').toStdString();
            EXPECT_TRUE(dialogs.fileDialogs().isEmpty());
        }
        if (FrameKeysUnit::KeysEditMode != 0)
            keys->cancelEdit();
        if (transfer->logic().pending())
            transfer->logic().cancel();
        if (shell::RecordPage* users = UnitMorvek100Win::getFrameOfPage(shell::pgUsers); users && users->isEditing())
            users->cancelEdit();
        // A window that did not come leaves no poll to catch the next command's.
        for (QTimer* poll : modalPolls)
            if (poll)
                poll->stop();
        emptyBasket();
    }
    if (user != Admin)
        return;
    // Every item of the main menu is in the table, taken from the menu as the administrator sees it on the pages
    // that show items of their own, unless it asks nothing of its user: the window, the sorting, the language, the
    // help's and the maker's pages, the data folder's choice, the installation, the logout and the end. The users
    // and transfer tabs are pressed by the login tests, which change the user.
    const QSet<QString> asksNothing{
        "SelDBFile1",  "InstallPgmMenu",   "Logout1",          "FileClosePgm",          "Refresh1",
        "SortName1",   "SortLock1",        "SortPos1",         "SortNotAdjust1",        "SortAdjust1",
        "SmallWinSize1", "OptWinSize1",    "WinForeground1",   "Screenshot1",           "HelpInstructionsOnline1",
        "HomepageInstallTips2", "HelpF1",  "Kontakt1",         "HomepageInstallTips1",  "UpdateHomepage1",
        "Prices2",     "ViewUsers1",       "ViewTransfer1"};
    QStringList missing;
    int walked = 0;
    const std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible() || a->objectName().isEmpty())
                continue;
            ++walked;
            if (a->menu()) {
                if (a->objectName() != QLatin1String("Language1"))
                    walk(a->menu());
            } else if (!pressedItems.contains(a->objectName()) && !asksNothing.contains(a->objectName()) &&
                       !missing.contains(a->objectName())) {
                missing << a->objectName();
            }
        }
    };
    for (const int page : {shell::pgKeys, shell::pgPersons, shell::pgCyls}) {
        form.switchToPage(page, true);
        for (QAction* top : form.findChild<QWidget*>(QStringLiteral("MainMenu1"))->actions())
            if (top->menu() && top->isVisible() && top->objectName() != QLatin1String("Language1")) {
                // Opened as the user opens it: its items are offered as it shows.
                top->menu()->popup(form.mapToGlobal(QPoint(10, 10)));
                walk(top->menu());
                top->menu()->close();
            }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
    EXPECT_GT(walked, 80);
}

// Every pop-up item and button of every page the role reaches (a hidden tab as the View menu brings it up), gathered
// from the pages themselves, pressed where it is offered with a record chosen in the list and a holding chosen, and
// again with the second case of a page: none answers with a refusal of the user's rights, of the past state or of a
// missing login, and no button shows a menu with every item off. Whatever a press opens is closed again.
TEST_P(OfferedCommandsTest, NothingAPageOffersIsRefused)
{
    const QStringList refusals = refusalTexts();
    int pressed = 0;
    const auto check = [&](const QString& what) {
        for (const platform::MessageRequest& r : dialogs.shown())
            for (const QString& refusal : refusals)
                EXPECT_FALSE(r.text.startsWith(refusal)) << what.toStdString() << ": " << r.text.toStdString();
        ++pressed;
    };
    // A window a press opened, each kind once a role: its pop-ups and buttons pressed where offered, those that end
    // the window last, with what they open closed at once. It stays open for the press that opened it to close.
    QSet<QString> sweptWindows;
    QTimer inner;
    inner.setInterval(5);
    QObject::connect(&inner, &QTimer::timeout, [] { closeWaiting(true); });
    const auto sweepWindow = [&](QWidget* window, const QString& kind) {
        if (sweptWindows.contains(kind))
            return;
        sweptWindows.insert(kind);
        SCOPED_TRACE(kind.toStdString());
        const QPointer<QWidget> alive(window);
        const auto press = [&](const QString& what, const std::function<void()>& click) {
            dialogs.clear();
            inner.start();
            click();
            QApplication::processEvents();
            inner.stop();
            check(kind + QLatin1Char(' ') + what);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &form && w != window->window() && w->isVisible() && !qobject_cast<QMenu*>(w) &&
                    !qobject_cast<QDialog*>(w))
                    w->close();
        };
        QList<QPointer<QWidget>> targets;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (hasPopup(w))
                targets << w;
        // A window's pop-up may run its own loop: its item is picked from inside it.
        for (const QPointer<QWidget>& target : targets)
            for (qsizetype i = 0; alive && alive->isVisible() && target; ++i) {
                enum { Waiting, NoMore, Skipped, Clicked } state = Waiting;
                QString what;
                QTimer pick;
                pick.setInterval(5);
                QObject::connect(&pick, &QTimer::timeout, [&] {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!menu)
                        return;
                    pick.stop();
                    QAction* item = menu->actions().value(i);
                    state = !item ? NoMore : !isPressable(item) || !item->isEnabled() ? Skipped : Clicked;
                    if (state != Clicked) {
                        menu->close();
                        return;
                    }
                    what = item->objectName();
                    dialogs.clear();
                    inner.start();
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                });
                pick.start();
                press(QString(), [&] { rightClick(target); });
                pick.stop();
                if (state == Clicked)
                    check(kind + QLatin1Char(' ') + what);
                else if (state != Skipped)
                    break;
            }
        QList<QPointer<QAbstractButton>> buttons, ending;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            static const QRegularExpression ends(QStringLiteral("^(Ok|OK|Cancel|Close|Esc|Exit|Quit|Back)"));
            (ends.match(b->objectName()).hasMatch() || b->objectName().endsWith(QLatin1String("CloseBtn"))
                 ? ending
                 : buttons) << b;
        }
        buttons << ending;
        for (const QPointer<QAbstractButton>& button : buttons) {
            if (!alive || !alive->isVisible())
                break;
            if (!button || !isPressable(button) || !button->isEnabled())
                continue;
            press(button->objectName(), [&] { QTest::mouseClick(button, Qt::LeftButton); });
        }
    };
    // Closes what a press opens in a loop of its own: a window, swept first, a dialog, a menu.
    QTimer closer;
    closer.setInterval(5);
    // Inside a button's click a menu is one that runs its own loop; one that stays open after the click is pressed.
    bool inClick = false;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                sweepWindow(dialog, QString::fromLatin1(dialog->metaObject()->className()));
            else if (TWindowFrame* frame = innermostWaitingFrame())
                sweepWindow(frame, frame->windowBar() ? frame->windowBar()->text() : frame->objectName());
        }
        closeWaiting(inClick);
    });
    const auto tidy = [&] {
        closer.stop();
        inClick = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &form && w->isVisible() && !qobject_cast<QMenu*>(w)) {
                sweepWindow(w, QString::fromLatin1(w->metaObject()->className()));
                w->close();
            }
        form.show();
        for (int page = 0; page < form.PageControl->count(); ++page)
            if (shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page); frame && frame->isEditing())
                frame->cancelEdit();
        if (transfer->logic().pending())
            transfer->logic().cancel();
        emptyBasket();
        dialogs.clear();
    };
    // An offered item of the open menu clicked as the mouse clicks it, what it opens swept and closed, its answers
    // judged.
    const auto clickItem = [&](QMenu* menu, QAction* item) {
        const QString what = item->objectName();
        dialogs.clear();
        inClick = true;
        closer.start();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QApplication::processEvents();
        check(what);
        tidy();
    };
    // Each item of the menu that open() shows, pressed where it is offered, the menu opened anew for each.
    const auto pressItems = [&](int page, const std::function<QMenu*()>& open) {
        for (qsizetype i = 0;; ++i) {
            prepare(page);
            QMenu* menu = open();
            if (!menu)
                return;
            QAction* item = menu->actions().value(i);
            if (!item) {
                menu->close();
                return;
            }
            if (!isPressable(item) || !item->isEnabled()) {
                menu->close();
                continue;
            }
            clickItem(menu, item);
        }
    };
    QList<std::pair<int, bool>> shownPages;
    for (int page = 0; page < form.PageControl->count(); ++page)
        for (const bool second : {false, true})
            if (!second || hasSecondCase(page))
                shownPages.push_back({page, second});
    for (const auto& [page, second] : shownPages) {
        secondCase = second;
        if (!reaches(page))
            continue;
        QWidget* widget = prepare(page)->widget();
        SCOPED_TRACE(form.PageControl->tabText(page).toStdString() + (second ? " (second case)" : ""));
        // The pop-ups of the page's lists, grids and fields.
        // A press may make a page's widgets anew: each is held by a guard.
        QList<QPointer<QWidget>> targets;
        for (QWidget* w : widget->findChildren<QWidget*>())
            targets << w;
        for (const QPointer<QWidget>& target : targets) {
            if (!target || !hasPopup(target))
                continue;
            pressItems(page, [&] { return target ? rightClick(target) : nullptr; });
        }
        // The buttons, and the items of a menu a button shows.
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* b : widget->findChildren<QAbstractButton*>())
            buttons << b;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            prepare(page);
            QAbstractButton* button = buttons.at(i);
            if (!button || !isPressable(button) || !button->isEnabled())
                continue;
            const QString what = button->objectName();
            dialogs.clear();
            inClick = true;
            closer.start();
            QTest::mouseClick(button, Qt::LeftButton);
            closer.stop();
            inClick = false;
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // A button offers what its menu does: one whose items are all off is no command to offer.
                const QList<QAction*> items = menu->actions();
                EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const QAction* a) {
                    return !a->isSeparator() && a->isVisible() && a->isEnabled();
                })) << what.toStdString() << " shows a menu with every item off";
                menu->close();
                const QPointer<QAbstractButton> target(button);
                pressItems(page, [&]() -> QMenu* {
                    if (!target || !target->isVisible() || !target->isEnabled())
                        return nullptr;
                    QTest::mouseClick(target, Qt::LeftButton);
                    QApplication::processEvents();
                    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
                });
                continue;
            }
            closer.start();
            QApplication::processEvents();
            check(what);
            tidy();
        }
    }
    // The main menu's items, each pressed where offered, the windows they open swept as well.
    for (const auto& [top, holder, name] : mainMenuItems()) {
        if (notSwept().contains(name))
            continue;
        if (form.PageControl->isTabVisible(shell::pgKeys))
            prepare(shell::pgKeys);
        QMenu* menu = openMenuPath(top, holder);
        if (!menu)
            continue;
        QAction* item = itemOf(menu, name.toLatin1().constData());
        if (!item || !item->isEnabled() || !item->isVisible()) {
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                open->close();
            menu->close();
            continue;
        }
        clickItem(menu, item);
    }
    secondCase = false;
    if (GetParam() != Nobody) {
        EXPECT_GT(pressed, 20);
    }
}

// What a page, its pop-ups or the main menu withhold from a role is not the role's to use: every item offered to the
// administrator on the same page and record but withheld from the role, enabled by hand and pressed as the role,
// answers with a refusal of the user's rights, of the past state or of a missing login, or does nothing. None opens a
// window, asks or tells anything else, or begins an edit, which would be a command the role may use and is not
// offered.
TEST_P(OfferedCommandsTest, NothingAPageWithholdsIsAllowed)
{
    if (GetParam() == Admin)
        GTEST_SKIP() << "the administrator is the measure of what is withheld";
    // The refusals in the words the program tells them, the past state's among them.
    morvek::test::ScopedLanguage texts(langGerman, langEnglish);
    ASSERT_TRUE(texts.loaded());
    // An item by where it is found: its page (-1 for the main menu), the widget or menu path holding it ("" for a
    // page's button) and its name.
    using TPlace = std::tuple<int, QString, QString>;
    // Whether each item is offered where the role finds it: on the pages it reaches, with a record shown.
    const auto offers = [&](const QList<int>& pages) {
        std::map<TPlace, bool> found;
        for (const int page : pages) {
            QWidget* widget = prepare(page)->widget();
            QList<QPointer<QWidget>> targets;
            for (QWidget* w : widget->findChildren<QWidget*>())
                if (hasPopup(w) && !w->objectName().isEmpty())
                    targets << w;
            for (const QPointer<QWidget>& target : targets) {
                if (!target)
                    continue;
                QMenu* menu = rightClick(target);
                if (!menu)
                    continue;
                for (QAction* a : menu->actions())
                    if (isPressable(a))
                        found[{page, target->objectName(), a->objectName()}] = a->isEnabled();
                menu->close();
            }
            for (QAbstractButton* b : widget->findChildren<QAbstractButton*>())
                if (isPressable(b))
                    found[{page, QString(), b->objectName()}] = b->isEnabled();
        }
        prepare(pages.value(0, shell::pgKeys));
        for (const auto& [top, holder, name] : mainMenuItems()) {
            QMenu* menu = openMenuPath(top, holder);
            if (!menu)
                continue;
            if (QAction* a = itemOf(menu, name.toLatin1().constData()); a && isPressable(a))
                found[{-1, top + QLatin1Char('/') + holder, name}] = a->isEnabled();
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                open->close();
            menu->close();
        }
        return found;
    };
    QList<int> pages;
    for (int page = 0; page < form.PageControl->count(); ++page)
        if (form.PageControl->isTabVisible(page) && UnitMorvek100Win::getFrameOfPage(page))
            pages << page;
    const std::map<TPlace, bool> role = offers(pages);
    beAdministrator(true);
    const std::map<TPlace, bool> administrator = offers(pages);
    beAdministrator(false);
    // The logout, the end and the data folder's choice leave the run; the items the administrator alone finds
    // elsewhere are the rights table's.
    const QSet<QString> leaves{"Logout1", "FileClosePgm", "SelDBFile1", "InstallPgmMenu"};
    QList<TPlace> withheld;
    for (const auto& [place, offered] : role)
        if (!offered && administrator.count(place) && administrator.at(place) && !leaves.contains(std::get<2>(place)))
            withheld << place;
    // Presses the withheld item as the role, enabled by hand, and judges the answer; with menuItem, the item of that
    // name in the menu the withheld button shows. Answers the items offered in a menu the press left open.
    const auto pressWithheld = [&](const TPlace& place, const QString& menuItem) {
        const auto& [page, holder, name] = place;
        QStringList offeredThere;
        dialogs.clear();
        bool opened = false;
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] { opened = closeWaiting(false) || opened; });
        const auto click = [&](QMenu* menu, const QString& itemName) {
            QAction* item = menu ? itemOf(menu, itemName.toLatin1().constData()) : nullptr;
            if (!item) {
                ADD_FAILURE() << "not found: " << itemName.toStdString();
                return;
            }
            item->setEnabled(true);
            closer.start();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        };
        if (page < 0) {
            prepare(pages.value(0, shell::pgKeys));
            const QStringList path = holder.split(u'/');
            click(openMenuPath(path.first(), path.value(1)), name);
        } else {
            shell::RecordPage* frame = prepare(page);
            if (holder.isEmpty()) {
                auto* button = frame->widget()->findChild<QAbstractButton*>(name);
                if (!button) {
                    ADD_FAILURE() << "not found";
                    return offeredThere;
                }
                button->setEnabled(true);
                closer.start();
                QTest::mouseClick(button, Qt::LeftButton);
                if (!menuItem.isEmpty())
                    click(qobject_cast<QMenu*>(QApplication::activePopupWidget()), menuItem);
            } else {
                QWidget* target = frame->widget()->findChild<QWidget*>(holder);
                click(target ? rightClick(target) : nullptr, name);
            }
        }
        QApplication::processEvents();
        closer.stop();
        // A main menu stays open after its submenu's item.
        for (int depth = 0; depth < 3; ++depth) {
            auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!open)
                break;
            for (QAction* a : open->actions())
                if (page >= 0 && holder.isEmpty() && menuItem.isEmpty() && isPressable(a) && a->isEnabled())
                    offeredThere << a->objectName();
            open->close();
        }
        expectRefusedOrNothing(opened, nullptr);
        return offeredThere;
    };
    for (const TPlace& place : withheld) {
        SCOPED_TRACE((QString::number(std::get<0>(place)) + QLatin1Char(' ') + std::get<1>(place) + QLatin1Char(' ') +
                      std::get<2>(place))
                         .toStdString());
        // What a withheld button's menu offers is pressed too: the button withheld it all.
        for (const QString& item : pressWithheld(place, QString())) {
            SCOPED_TRACE(item.toStdString());
            pressWithheld(place, item);
        }
    }
    EXPECT_FALSE(withheld.isEmpty());
}

// The floor plan's picture pop-up, the history page's Return and the relations' Export, where they are not offered,
// enabled by hand and pressed all the same: each answers with one refusal, or with nothing where there is nothing to
// put out, and the data file stays as it was. The plan of a floor without a picture shows the way to add one only
// to who finds it open in the File menu.
TEST_P(OfferedCommandsTest, WhatThePlanTheHistoryAndTheRelationsWithholdChangesNothing)
{
    if (GetParam() == Nobody)
        GTEST_SKIP() << "nobody logged in reaches none of them";
    // The texts in the words the program tells them.
    morvek::test::ScopedLanguage texts(langGerman, langEnglish);
    ASSERT_TRUE(texts.loaded());
    const QStringList refusals = refusalTexts();
    const auto dataFile = [this] {
        QFile file(db().path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // One refusal of the user's rights or of the past state, and the data file as it was before.
    const auto expectOneRefusal = [&](const QByteArray& before) {
        QStringList told;
        for (const platform::MessageRequest& r : dialogs.shown())
            told << r.text;
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        EXPECT_TRUE(std::any_of(refusals.begin(), refusals.end(),
                                [&](const QString& t) { return told.first().startsWith(t); }))
            << told.first().toStdString() << " | " << refusals.join(u'|').toStdString();
        EXPECT_TRUE(dataFile() == before) << "the data file was written";
    };
    form.switchToPage(shell::pgDoors, true);
    shell::RecordPage* doors = UnitMorvek100Win::getFrameOfPage(shell::pgDoors);
    auto* plan = doors->widget()->findChild<QWidget*>(QStringLiteral("FloorPlanFrame"));
    ASSERT_NE(plan, nullptr);
    const auto child = [plan](const char* name) { return plan->findChild<QWidget*>(QString::fromLatin1(name)); };
    const auto openPlanOf = [&](int64_t door) {
        doors->showRecord(door);
        if (plan->isVisible())
            QTest::mouseClick(plan->findChild<QPushButton*>(QStringLiteral("CloseBtn")), Qt::LeftButton);
        auto* button = doors->widget()->findChild<QPushButton*>(QStringLiteral("FloorPlanBtn"));
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(plan->isVisible());
    };
    {
        SCOPED_TRACE("the hint of a floor without a picture");
        openPlanOf(linkedDoor);
        QTest::mouseClick(child("FileBtn"), Qt::LeftButton);
        auto* fileMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(fileMenu, nullptr);
        const QAction* addPlan = itemOf(fileMenu, "AddPlan1");
        ASSERT_NE(addPlan, nullptr);
        const bool adds = addPlan->isEnabled();
        fileMenu->close();
        auto* line1 = qobject_cast<QLabel*>(child("InfoLabel1"));
        auto* line2 = qobject_cast<QLabel*>(child("InfoLabel2"));
        ASSERT_TRUE(line1 && line2);
        EXPECT_FALSE(line1->text().isEmpty());
        EXPECT_EQ(line2->isVisible(), adds) << line2->text().toStdString();
        EXPECT_EQ(adds, GetParam() == Technician || GetParam() == Admin);
    }
    for (const char* item : {"InsertSymbol1", "Properties1"}) {
        SCOPED_TRACE(item);
        openPlanOf(planDoor);
        QWidget* picture = plan->findChild<QWidget*>(QStringLiteral("Image"));
        ASSERT_TRUE(picture && picture->isVisible());
        dialogs.clear();
        const QByteArray before = dataFile();
        bool itemOffered = false, pressed = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QAction* action = menu ? itemOf(menu, item) : nullptr;
            if (!action) {
                if (menu)
                    menu->close();
                return;
            }
            itemOffered = action->isEnabled();
            if (itemOffered) {
                menu->close();
                return;
            }
            action->setEnabled(true);
            pressed = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        });
        const QPoint spot(200, 150);
        QContextMenuEvent event(QContextMenuEvent::Mouse, spot, picture->mapToGlobal(spot));
        QApplication::sendEvent(picture, &event);
        EXPECT_EQ(itemOffered, GetParam() == Technician || GetParam() == Admin);
        if (!pressed)
            continue;
        expectOneRefusal(before);
        EXPECT_FALSE(child("EdPanel")->isVisible()) << "the symbol editor opened";
        EXPECT_EQ(FloorplanDoorsUnit::floorplanOf(planHouse, QStringLiteral("0")), 0) << "a plan record was made";
    }
    if (GetParam() != Admin) {
        SCOPED_TRACE("history page: Return of an issue of a key of cabinet B");
        dialogs.clear();
        pressHistoryReturn(hannasInB);
        ASSERT_FALSE(offered);
        auto* history = dynamic_cast<TFrameHistory*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory));
        const QByteArray before = dataFile();
        history->ReturnBtn->setEnabled(true);
        dialogs.clear();
        QTest::mouseClick(history->ReturnBtn, Qt::LeftButton);
        expectOneRefusal(before);
        EXPECT_FALSE(transfer->logic().pending());
        EXPECT_EQ(form.PageControl->currentIndex(), shell::pgHistory);
    }
    {
        SCOPED_TRACE("relations: Export before List");
        dialogs.clear();
        bool exportOffered = true;
        inModal<TRelationsForm>([&](TRelationsForm* w) {
            exportOffered = w->ExportBtn->isEnabled();
            w->ExportBtn->setEnabled(true);
            QTest::mouseClick(w->ExportBtn, Qt::LeftButton);
        });
        clickMainMenu("ExtraFenster1", "Relations1");
        EXPECT_FALSE(exportOffered);
        EXPECT_TRUE(dialogs.fileDialogs().isEmpty()) << "a file was asked for";
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
}

// Nor does a window the main menu opens withhold what the role may use: each button of such a window that the
// administrator finds offered, and the role does not, is enabled by hand and pressed as the role in the window the
// same item opens for him. It answers with a refusal or does nothing.
TEST_P(OfferedCommandsTest, NothingAWindowWithholdsIsAllowed)
{
    if (GetParam() == Admin)
        GTEST_SKIP() << "the administrator is the measure of what is withheld";
    morvek::test::ScopedLanguage texts(langGerman, langEnglish);
    ASSERT_TRUE(texts.loaded());
    // An item by the main-menu item whose window shows it, the widget whose pop-up holds it ("" for a button) and
    // its name.
    using TPlace = std::tuple<QString, QString, QString>;
    // The pop-up of a window's widget, where the mouse opens it; one that runs its own loop is handed to use from
    // inside it.
    const auto withPopupOf = [&](QWidget* target, const std::function<void(QMenu*)>& use) {
        bool used = false;
        QTimer pick;
        pick.setInterval(5);
        QObject::connect(&pick, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && !used) {
                used = true;
                pick.stop();
                use(menu);
                if (menu->isVisible())
                    menu->close();
            }
        });
        pick.start();
        QMenu* menu = rightClick(target);
        pick.stop();
        if (menu && !used) {
            used = true;
            use(menu);
        }
        if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            open->close();
    };
    // The window the main-menu item opened: the one waiting in a loop of its own, else one shown beside the main
    // window.
    const auto openWindow = []() -> QWidget* {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            return dialog;
        if (TWindowFrame* frame = innermostWaitingFrame())
            return frame;
        return nullptr;
    };
    // Presses the main-menu item where offered; act is given the window it opens, once, before it is closed.
    const auto withWindowOf = [&](const std::tuple<QString, QString, QString>& entry,
                                  const std::function<void(QWidget*)>& act) {
        const auto& [top, holder, name] = entry;
        if (form.PageControl->isTabVisible(shell::pgKeys))
            prepare(shell::pgKeys);
        QMenu* menu = openMenuPath(top, holder);
        QAction* item = menu ? itemOf(menu, name.toLatin1().constData()) : nullptr;
        if (!item || !item->isEnabled() || !item->isVisible()) {
            for (int depth = 0; depth < 3 && QApplication::activePopupWidget(); ++depth)
                QApplication::activePopupWidget()->close();
            return;
        }
        bool acted = false;
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* window = openWindow(); window && !acted) {
                acted = true;
                act(window);
            }
            closeWaiting(true);
        });
        dialogs.clear();
        closer.start();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QApplication::processEvents();
        closer.stop();
        // Closing one window may free another.
        QList<QPointer<QWidget>> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &form && w->isVisible() && !qobject_cast<QMenu*>(w))
                shown << w;
        for (const QPointer<QWidget>& w : shown) {
            if (!w || !w->isVisible())
                continue;
            if (!acted) {
                acted = true;
                act(w);
            }
            if (w)
                w->close();
        }
        for (int depth = 0; depth < 3 && QApplication::activePopupWidget(); ++depth)
            QApplication::activePopupWidget()->close();
        if (transfer->logic().pending())
            transfer->logic().cancel();
        emptyBasket();
    };
    const auto offers = [&] {
        std::map<TPlace, bool> found;
        for (const auto& entry : mainMenuItems())
            if (!notSwept().contains(std::get<2>(entry)))
                withWindowOf(entry, [&](QWidget* window) {
                    const QString item = std::get<2>(entry);
                    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                        if (isPressable(b))
                            found[{item, QString(), b->objectName()}] = b->isEnabled();
                    QList<QPointer<QWidget>> targets;
                    for (QWidget* w : window->findChildren<QWidget*>())
                        if (hasPopup(w) && !w->objectName().isEmpty())
                            targets << w;
                    for (const QPointer<QWidget>& target : targets)
                        if (target && target->isVisible())
                            withPopupOf(target, [&](QMenu* menu) {
                                for (QAction* a : menu->actions())
                                    if (isPressable(a))
                                        found[{item, target->objectName(), a->objectName()}] = a->isEnabled();
                            });
                });
        return found;
    };
    // The administrator looks first: what his pass leaves behind (a change the change log then lists and offers to
    // export) is there for the role too, so that only the rights tell the two apart.
    beAdministrator(true);
    const std::map<TPlace, bool> administrator = offers();
    beAdministrator(false);
    const std::map<TPlace, bool> role = offers();
    QList<TPlace> withheld;
    for (const auto& [place, offered] : role)
        if (!offered && administrator.count(place) && administrator.at(place))
            withheld << place;
    const auto entries = mainMenuItems();
    for (const auto& [item, holder, name] : withheld) {
        SCOPED_TRACE((item + QLatin1Char(' ') + holder + QLatin1Char(' ') + name).toStdString());
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return std::get<2>(e) == item; });
        ASSERT_NE(entry, entries.end());
        bool pressed = false;
        withWindowOf(*entry, [&](QWidget* window) {
            bool opened = false;
            QTimer inner;
            inner.setInterval(5);
            // What waits beside the window under test is what the press opened; the window itself stays.
            QObject::connect(&inner, &QTimer::timeout, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                    menu->close();
                else if (QWidget* now = openWindow(); now && now != window)
                    opened = closeWaiting(false) || opened;
            });
            dialogs.clear();
            if (holder.isEmpty()) {
                auto* button = window->findChild<QAbstractButton*>(name);
                if (!button)
                    return;
                pressed = true;
                button->setEnabled(true);
                inner.start();
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                QWidget* target = window->findChild<QWidget*>(holder);
                if (!target)
                    return;
                withPopupOf(target, [&](QMenu* menu) {
                    QAction* item = itemOf(menu, name.toLatin1().constData());
                    if (!item)
                        return;
                    pressed = true;
                    item->setEnabled(true);
                    inner.start();
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                });
            }
            QApplication::processEvents();
            inner.stop();
            expectRefusedOrNothing(opened, window->window());
        });
        EXPECT_TRUE(pressed);
    }
}

// Pictures of what each role is offered, in both languages at both screen sizes: the keys page with a holding
// chosen, the persons page, the transfer page where the role reaches it, the Edit menu and the special functions.
// Only with MORVEK_SCREENSHOT_DIR set.
TEST_P(OfferedCommandsTest, WhatEachRoleIsOfferedAsPictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    const QString role = QString::fromStdString(roleName({GetParam(), 0}));
    for (const uint8_t language : {langGerman, langEnglish}) {
        morvek::test::ScopedLanguage texts(language, language == langGerman ? langEnglish : langGerman);
        Unit1::applyLanguage(language);
        QApplication::processEvents();
        for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
            form.resize(screen);
            const QString name = QStringLiteral("%1/%2-%3-%4-").arg(shots, role).arg(language).arg(screen.width());
            showKey(backFromKeys);
            clickRow(keys->OwnersGrid,
                     rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == paula; }));
            QApplication::processEvents();
            form.grab().save(name + QStringLiteral("keys.png"));
            showPerson(paula);
            clickHolding(backFromPersons);
            QApplication::processEvents();
            form.grab().save(name + QStringLiteral("persons.png"));
            form.switchToPage(shell::pgTransfer, true);
            QApplication::processEvents();
            form.grab().save(name + QStringLiteral("transfer.png"));
            QMenu* edit = form.menuAction(QStringLiteral("Edit1"))->menu();
            edit->popup(form.mapToGlobal(QPoint(10, 10)));
            QApplication::processEvents();
            edit->grab().save(name + QStringLiteral("edit-menu.png"));
            edit->close();
            const auto grabPopup = [&](const QString& file) {
                QApplication::processEvents();
                if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    popup->grab().save(name + file);
                    popup->close();
                }
            };
            for (const char* menu : {"File1", "View1", "ExtraFenster1"}) {
                form.menuAction(QString::fromLatin1(menu))->menu()->popup(form.mapToGlobal(QPoint(10, 10)));
                grabPopup(QStringLiteral("%1-menu.png").arg(QLatin1String(menu)));
            }
            showKey(dueKey);
            const int due = rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == fritz; });
            clickRow(keys->OwnersGrid, due);
            morvek::test::rightClickViewport(keys->OwnersGrid, morvek::test::gridRowCenter(keys->OwnersGrid, due));
            grabPopup(QStringLiteral("holders-popup.png"));
            QTest::mouseClick(keys->KeyPrintBtn, Qt::LeftButton);
            grabPopup(QStringLiteral("print-popup.png"));
            showPerson(fritz);
            clickHolding(dueKey);
            morvek::test::rightClickViewport(persons->KeyGrid,
                                             morvek::test::gridRowCenter(persons->KeyGrid, persons->KeyGrid->row()));
            grabPopup(QStringLiteral("holdings-popup.png"));
            searchDeadlines();
            QApplication::processEvents();
            form.grab().save(name + QStringLiteral("deadlines.png"));
            // The doors list's pop-up with a door chosen, and the history page with its output buttons.
            if (reaches(shell::pgDoors)) {
                QListView* doors = prepare(shell::pgDoors)->widget()->findChild<TListingFrame*>()->listBox();
                morvek::test::rightClickViewport(doors, doors->visualRect(doors->currentIndex()).center());
                grabPopup(QStringLiteral("doors-popup.png"));
            }
            form.switchToPage(shell::pgHistory, true);
            QApplication::processEvents();
            form.grab().save(name + QStringLiteral("history.png"));
            // The history of a key the desk may take back, its issue chosen: Return offered or not.
            pressHistoryReturn(hannasInA);
            if (transfer->logic().pending())
                transfer->logic().cancel();
            form.switchToPage(shell::pgHistory, true);
            QApplication::processEvents();
            form.grab().save(name + QStringLiteral("history-issue.png"));
            // The floor plan of a floor without a picture, and the pop-up of a picture.
            if (reaches(shell::pgDoors)) {
                shell::RecordPage* doors = prepare(shell::pgDoors);
                doors->showRecord(linkedDoor);
                auto* plan = doors->widget()->findChild<QWidget*>(QStringLiteral("FloorPlanFrame"));
                auto* planButton = doors->widget()->findChild<QPushButton*>(QStringLiteral("FloorPlanBtn"));
                QTest::mouseClick(planButton, Qt::LeftButton);
                QApplication::processEvents();
                form.grab().save(name + QStringLiteral("plan-without-picture.png"));
                QTest::mouseClick(plan->findChild<QPushButton*>(QStringLiteral("CloseBtn")), Qt::LeftButton);
                doors->showRecord(planDoor);
                QTest::mouseClick(planButton, Qt::LeftButton);
                QWidget* picture = plan->findChild<QWidget*>(QStringLiteral("Image"));
                QTimer::singleShot(50, [&] { grabPopup(QStringLiteral("picture-popup.png")); });
                const QPoint spot(200, 150);
                QContextMenuEvent event(QContextMenuEvent::Mouse, spot, picture->mapToGlobal(spot));
                QApplication::sendEvent(picture, &event);
                QTest::mouseClick(plan->findChild<QPushButton*>(QStringLiteral("CloseBtn")), Qt::LeftButton);
            }
            // The double locks of a key with long names, on the window the keys list opens.
            if (DoubleLockFormUnit::findPair(toIssue, ginasInA) == 0) {
                beAdministrator(true);
                db().setValueW(ginasInA, "n", QStringLiteral("Misch A Tresor innen, Kellergeschoss Nordflügel, Raum 0.17"));
                const int made = DoubleLockFormUnit::addPair(toIssue, ginasInA, QStringLiteral("Tresorraum"));
                beAdministrator(false);
                ASSERT_EQ(made, 1);
            }
            inModal<TDoubleLockForm>([&](TDoubleLockForm* window) {
                QApplication::processEvents();
                window->grab().save(name + QStringLiteral("double-lock.png"));
            });
            shell::toolServices().showDoubleLock(toIssue);
            showUser(otto);
            QApplication::processEvents();
            form.grab().save(name + QStringLiteral("users.png"));
            inModal<TSpecialDeleteForm>([&](TSpecialDeleteForm* window) {
                for (int sheet = 0; sheet < window->PageControl->count(); ++sheet) {
                    window->PageControl->setCurrentIndex(sheet);
                    QApplication::processEvents();
                    window->grab().save(name + QStringLiteral("special-%1.png").arg(sheet));
                }
            });
            clickMainMenu("Edit1", "SpecialFunctions1", &offered);
        }
    }
    Unit1::applyLanguage(langGerman);
}

// A key is handed over from and into its own cabinets only, through the basket's buttons: its cabinet list offers
// the cabinets the marked rows hang in, and an order naming another cabinet books nothing and says which key and
// which cabinet. The key's stock, its cabinet's count and the holding's cabinet agree after every booking.
TEST_P(UserRightsTest, TheBasketHandsAKeyOverOnlyFromAndIntoItsOwnCabinets)
{
    const TUser role = GetParam();
    if (role != Desk && role != Admin)
        GTEST_SKIP() << "a user who hands no keys over is refused before any cabinet is judged";
    // Kept in cabinet B alone: three pieces, two in stock and counted there, one held by Erna from a booking
    // that named cabinet A, as an earlier basket left it.
    const int64_t onlyB = keyIn("Nur B", {cabB});
    db().setLinkAttribute(onlyB, cabB, "ct", "2");
    db().setLinkAttribute(onlyB, cabB, "tl", "3");
    const int64_t both = keyIn("Beide", {cabA, cabB});
    const int64_t erna = db().newNamedRecord(RecordClass::Person, "Erna Eigen", {});
    hold(onlyB, erna, cabA);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QString cabinetA = QString::fromUtf8(db().getCachedName(cabA));
    const auto cabinetCount = [&] {
        QByteArray count;
        db().getLinkAttribute(count, onlyB, cabB, "ct");
        return count;
    };
    const auto heldFrom = [&](int64_t person) {
        const std::unique_ptr<TOwnersInfoList> entries = HolderUnit::loadOwnerList(onlyB, person, false);
        return entries && entries->count() == 1 ? entries->at(0)->cabinetId : int64_t(-1);
    };
    TBasketForm* basket = nullptr;
    const auto offered = [&](int64_t cabinet) {
        return basket->CabCombo->findData(QVariant::fromValue<qlonglong>(cabinet)) >= 0;
    };
    // The cabinet chosen in the list (where it is offered) given to all rows.
    const auto assignToAll = [&](int64_t cabinet) {
        QTest::keyClick(basket->Grid, Qt::Key_A, Qt::ControlModifier);
        UnitMorvek100Win::selectComboId(basket->CabCombo, cabinet);
        QTest::mouseClick(basket->SetCabinetBtn, Qt::LeftButton);
    };

    // Issue: the list offers what every marked key hangs in.
    showKey(onlyB);
    clickMainMenu("Edit1", "Mem1");
    showKey(both);
    clickMainMenu("Edit1", "Mem1");
    basket = BasketWinUnit::BasketForm();
    ASSERT_TRUE(basket && basket->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(basket));
    morvek::test::clickGridRow(basket->Grid, 2);
    EXPECT_TRUE(offered(cabA) && offered(cabB)) << "one row of a key in both cabinets";
    QTest::keyClick(basket->Grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(offered(cabA)) << "Nur B does not hang in A";
    EXPECT_TRUE(offered(cabB));
    // Cabinet A cannot be given to the key of cabinet B: its issue asks for a cabinet and books nothing.
    assignToAll(cabA);
    EXPECT_NE(basket->Grid->getBasketTableRow(1)->cabinetId, cabA);
    dialogs.clear();
    basketHandover("ModeToPersonBtn", paula);
    EXPECT_EQ(db().getValue(onlyB, "cnt"), "2");
    EXPECT_EQ(cabinetCount(), "2");
    EXPECT_EQ(heldFrom(paula), -1);
    // From cabinet B: the administrator's issue is booked there, the desk of cabinet A is refused.
    assignToAll(cabB);
    dialogs.clear();
    QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    if (role == Admin) {
        EXPECT_EQ(db().getValue(onlyB, "cnt"), "1");
        EXPECT_EQ(cabinetCount(), "1");
        EXPECT_EQ(heldFrom(paula), cabB);
    } else {
        // "Beide" hangs in his cabinet too: the refusal says how to give the rows his cabinet.
        EXPECT_EQ(dialogs.shown().value(0).text,
                  LngUnit::lngTextById(240) + QStringLiteral("\r") + QString::fromUtf8(db().getCachedName(cabB)) +
                      QStringLiteral(": Nur B, Beide\r\r") +
                      QString::fromUtf8("Markieren Sie diese Zeilen und weisen Sie ihnen mit \"%1\" einen Schrank "
                                        "zu, für den Sie Übergaben buchen dürfen.")
                          .arg(basket->SetCabinetBtn->text()));
        EXPECT_EQ(db().getValue(onlyB, "cnt"), "2");
        EXPECT_EQ(heldFrom(paula), -1);
    }
    emptyBasket();

    // Return: Erna's piece into cabinet A, where the key does not hang, books nothing and names both.
    showPerson(erna);
    clickHolding(onlyB);
    morvek::test::rightClickViewport(persons->KeyGrid,
                                     morvek::test::gridRowCenter(persons->KeyGrid, persons->KeyGrid->row()));
    bool takenBack = false;
    clickOpenMenuItem("TakeBackAllMenu1", &takenBack);
    // Her key hangs in cabinet B alone, which the desk takes nothing back into: not offered there, her holding is
    // remembered into the basket instead.
    EXPECT_EQ(takenBack, role == Admin);
    if (!takenBack) {
        TOwnerInfo holding;
        ASSERT_TRUE(persons->selectedPossession(holding));
        ASSERT_NE(BasketWinUnit::addPossessionToBasket(holding, true), nullptr);
    }
    basket = BasketWinUnit::BasketForm();
    ASSERT_TRUE(basket && basket->isVisible());
    const QByteArray cntBefore = db().getValue(onlyB, "cnt");
    const QByteArray countBefore = cabinetCount();
    dialogs.clear();
    basketHandover("ReturnBtn", 0);
    EXPECT_EQ(dialogs.shown().value(0).text, UnitMorvek100Win::getText(17).arg(QStringLiteral("Nur B"), cabinetA));
    EXPECT_EQ(heldFrom(erna), cabA) << "nothing booked";
    EXPECT_EQ(db().getValue(onlyB, "cnt"), cntBefore);
    EXPECT_EQ(cabinetCount(), countBefore);
    // Into its own cabinet B: the administrator's return is booked there, the desk of cabinet A is refused.
    assignToAll(cabB);
    EXPECT_EQ(basket->Grid->getBasketTableRow(1)->cabinetId, cabB);
    dialogs.clear();
    // The refused return left the basket in its return mode, the cabinet row shown: Execute again.
    QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    if (role == Admin) {
        EXPECT_EQ(heldFrom(erna), -1);
        EXPECT_EQ(db().getValue(onlyB, "cnt"), QByteArray::number(cntBefore.toInt() + 1));
        EXPECT_EQ(cabinetCount(), QByteArray::number(countBefore.toInt() + 1));
        EXPECT_EQ(db().getValue(onlyB, "cnt"), cabinetCount()) << "stock and cabinet agree";
    } else {
        // "Nur B" hangs in no cabinet of his: the refusal says who can book it.
        EXPECT_EQ(dialogs.shown().value(0).text,
                  LngUnit::lngTextById(240) + QStringLiteral("\r") + QString::fromUtf8(db().getCachedName(cabB)) +
                      QStringLiteral(": Nur B\r\r") +
                      QString::fromUtf8("Diese Schlüssel hängen in keinem Schrank, für den Sie Übergaben buchen "
                                        "dürfen: übergeben kann sie, wer das Recht für ihren Schrank hat."));
        EXPECT_EQ(heldFrom(erna), cabA);
    }
}

// A key kept in both cabinets, issued from cabinet B, into which the desk of cabinet A may not book: its return
// proposes his own cabinet and Execute books it there, on the keys page and in the basket; the administrator's goes
// back where it came from. A basket row given cabinet B all the same is refused with the way on.
TEST_P(UserRightsTest, AReturnProposesACabinetTheUserMayBookInto)
{
    const TUser role = GetParam();
    if (role != Desk && role != Admin)
        GTEST_SKIP() << "a user who takes no keys back is not offered a return";
    const int64_t proposed = role == Desk ? cabA : cabB;

    showKey(backFromKeys);
    clickRow(keys->OwnersGrid, rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == paula; }));
    ASSERT_TRUE(press(keys->KeyReturnBtn));
    ASSERT_TRUE(transfer->logic().pending());
    auto* into = transfer->findChild<QComboBox*>(QStringLiteral("TransferNewOwnerEd"));
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(UnitMorvek100Win::comboObject(into, into->currentIndex()), proposed);
    dialogs.clear();
    QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(held(backFromKeys, paula)) << dialogs.lastText().toStdString();
    EXPECT_FALSE(transfer->logic().pending());

    // Paula's other two keys of both cabinets, put into the basket to be taken back.
    chooseHoldingOfPerson(paula, backFromPersons, "TakeBackAllMenu1");
    TBasketForm* basket = BasketWinUnit::BasketForm();
    ASSERT_TRUE(basket && basket->isVisible());
    int backFromPersonsRow = 0;
    for (int r = 1; r < basket->Grid->rowCount(); ++r)
        if (const TBasketRow* row = basket->Grid->getBasketTableRow(r); row && row->itemId != 0) {
            EXPECT_EQ(row->cabinetId, proposed) << db().getCachedName(row->itemId).toStdString();
            if (row->itemId == backFromPersons)
                backFromPersonsRow = r;
        }
    ASSERT_GT(backFromPersonsRow, 0);
    if (role == Desk) {
        morvek::test::clickGridRow(basket->Grid, backFromPersonsRow);
        UnitMorvek100Win::selectComboId(basket->CabCombo, cabB);
        QTest::mouseClick(basket->SetCabinetBtn, Qt::LeftButton);
        ASSERT_EQ(basket->Grid->getBasketTableRow(backFromPersonsRow)->cabinetId, cabB);
        dialogs.clear();
        basketHandover("ReturnBtn", 0);
        const QString wayOn = QString::fromUtf8("Markieren Sie diese Zeilen und weisen Sie ihnen mit \"%1\" einen "
                                                "Schrank zu, für den Sie Übergaben buchen dürfen.")
                                  .arg(basket->SetCabinetBtn->text());
        EXPECT_EQ(dialogs.shown().value(0).text, LngUnit::lngTextById(240) + QStringLiteral("\r") +
                                                     QString::fromUtf8(db().getCachedName(cabB)) +
                                                     QStringLiteral(": Zwei 2\r\r") + wayOn);
        EXPECT_TRUE(held(backFromPersons, paula) && held(backIntoB, paula)) << "nothing booked";
        // Given his cabinet again as the refusal says, the rows are taken back.
        QTest::keyClick(basket->Grid, Qt::Key_A, Qt::ControlModifier);
        UnitMorvek100Win::selectComboId(basket->CabCombo, cabA);
        QTest::mouseClick(basket->SetCabinetBtn, Qt::LeftButton);
        dialogs.clear();
        QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    } else {
        dialogs.clear();
        basketHandover("ReturnBtn", 0);
    }
    EXPECT_FALSE(held(backFromPersons, paula)) << dialogs.lastText().toStdString();
    EXPECT_FALSE(held(backIntoB, paula)) << dialogs.lastText().toStdString();
}

// All keys of a person who holds keys of two cabinets, put into the basket for return by the desk of one of them:
// the keys of his cabinet go in, and he is told as information which went in and which stay with the holder, where
// an error box read as a refusal of the whole. Where every key goes in, nothing is said.
TEST_P(UserRightsTest, AddingAPersonsKeysForReturnTellsWhichWentIn)
{
    const TUser role = GetParam();
    if (role != Desk && role != Admin)
        GTEST_SKIP() << "not offered to a user who takes no keys back";
    dialogs.clear();
    chooseHoldingOfPerson(gina, ginasInA, "TakeBackAllMenu1");
    ASSERT_TRUE(offered);
    QList<int64_t> inBasket;
    const TBasketTable* table = BasketTableUnit::BasketTable();
    for (int i = 1; i < table->count(); ++i)
        if (const TBasketRow* row = table->basketRow(i); row && row->itemId != 0)
            inBasket << row->itemId;
    if (role == Admin) {
        EXPECT_EQ(inBasket.size(), 2);
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
        return;
    }
    EXPECT_EQ(inBasket, QList<int64_t>{ginasInA});
    ASSERT_EQ(dialogs.shown().size(), 1);
    const platform::MessageRequest& told = dialogs.shown().first();
    EXPECT_EQ(told.kind, platform::MessageKind::Information);
    EXPECT_EQ(told.text, QString::fromUtf8("Diese Schlüssel liegen jetzt im Warenkorb:\rMisch A\r\rDiese Schlüssel bleiben "
                                           "bei ihrem Besitzer, da Sie sie nicht zurücknehmen dürfen:\rMisch B"));
}

// A return or a loss started from the keys page's holders grid passes the holder's page on its way to the transfer
// page; Execute goes back to the keys page it was started from.
TEST_P(UserRightsTest, AHandoverStartedFromTheKeysPagesHoldersGridEndsOnTheKeysPage)
{
    if (GetParam() != Admin)
        GTEST_SKIP() << "the way back does not depend on the role";
    const struct
    {
        const char* name;
        int64_t key;
        QPushButton* button;
    } cases[] = {{"return", backFromKeys, keys->KeyReturnBtn}, {"loss", backIntoB, keys->KeyLostBtn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showKey(c.key);
        clickRow(keys->OwnersGrid, rowOf(keys->OwnersGrid, [&](const TOwnerInfo& p) { return p.holderId == paula; }));
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(form.PageControl->currentIndex(), shell::pgTransfer);
        ASSERT_TRUE(transfer->logic().pending());
        QTest::mouseClick(transfer->findChild<QPushButton*>(QStringLiteral("TransferApplyBtn")), Qt::LeftButton);
        EXPECT_FALSE(transfer->logic().pending());
        EXPECT_FALSE(held(c.key, paula)) << "booked";
        EXPECT_EQ(form.PageControl->currentIndex(), shell::pgKeys);
    }
}

// The history page's Return for an issue goes on as the keys page's own: the return of the one matching holding is
// prepared on the transfer page, which is brought to the front.
TEST_P(UserRightsTest, AReturnStartedFromTheHistoryPageGoesOnToTheTransferPage)
{
    if (GetParam() != Admin)
        GTEST_SKIP() << "the way on does not depend on the role";
    showKey(toIssue);
    clickMainMenu("Edit1", "Mem1");
    basketHandover("ModeToPersonBtn", paula);
    ASSERT_TRUE(held(toIssue, paula));
    showKey(toIssue);
    // The button lists the key's history on the history page, which the user then brings up.
    QTest::mouseClick(keys->KeyHistoryBtn, Qt::LeftButton);
    form.switchToPage(shell::pgHistory, true);
    auto* history = dynamic_cast<TFrameHistory*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory));
    ASSERT_NE(history, nullptr);
    // The issue's row is the one whose holding can be taken back.
    for (int row = history->HistoryGrid->fixedRows();
         row < history->HistoryGrid->rowCount() && !history->ReturnBtn->isEnabled(); ++row)
        clickRow(history->HistoryGrid, row);
    ASSERT_TRUE(history->ReturnBtn->isEnabled());
    QTest::mouseClick(history->ReturnBtn, Qt::LeftButton);
    EXPECT_TRUE(transfer->logic().pending());
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgTransfer);
    returnInto(cabA);
    EXPECT_FALSE(held(toIssue, paula)) << "booked";
}

// A list exported from the print window proposes its title and the day, as the main menu's exports do, not a fixed
// word or the name of the export before.
TEST_P(UserRightsTest, AListExportedFromThePrintWindowIsNamedByItsTitleAndTheDay)
{
    if (GetParam() != Admin)
        GTEST_SKIP() << "the name does not depend on the role";
    TMiniDB* store = &db();
    // Lists that can be exported, as the program installs them.
    MorvekDatasetInfoUnit::setSpreadsheetExport([](const TTable&, const QString&) { return true; });
    const auto uninstall = qScopeGuard([] { MorvekDatasetInfoUnit::setSpreadsheetExport({}); });
    const struct
    {
        const char* name;
        std::function<void()> open;
        QString title;
    } lists[] = {
        {"persons page",
         [&] {
             showPerson(paula);
             QTest::mouseClick(persons->PrintBtn, Qt::LeftButton);
         },
         UnitMorvek100::getClassCaption(store, RecordClass::Person, true).text},
        {"keys page: key list",
         [&] {
             showKey(toIssue);
             QTest::mouseClick(keys->KeyPrintBtn, Qt::LeftButton);
             clickOpenMenuItem("PrintKeyListsMenu");
         },
         UnitMorvek100::getClassCaption(store, RecordClass::Key, true).text},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        dialogs.clear();
        // The file dialog is cancelled: the window stays open and is closed with its Cancel.
        dialogs.queueFileName(QString());
        bool exportOffered = false;
        {
            Answers answers(&form);
            answers.next<TPrintSelectFrame>([&](TPrintSelectFrame* f) {
                exportOffered = f->ExcelRadio->isEnabled();
                f->ExcelRadio->click();
                f->hostWindowFrame()->okBtnClick();
                f->hostWindowFrame()->cancelBtnClick();
            });
            l.open();
        }
        ASSERT_TRUE(exportOffered);
        ASSERT_FALSE(dialogs.fileDialogs().isEmpty());
        QString proposed = dialogs.fileDialogs().last().fileName;
        if (proposed.endsWith(QStringLiteral(".xlsx")))
            proposed.chop(5);
        EXPECT_EQ(proposed.toStdString(), FileCtrl2::proposedOutputName({l.title}).toStdString());
    }
}

std::string roleName(const ::testing::TestParamInfo<TUser>& info)
{
    switch (info.param) {
    case Desk:
        return "DeskOfOneCabinet";
    case Technician:
        return "Technician";
    case PrintOnly:
        return "PrintOnly";
    case TimeTravel:
        return "TimeTravel";
    case Nobody:
        return "NobodyLoggedIn";
    case NotSet:
        return "RightsNotYetSet";
    default:
        return "Administrator";
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, UserRightsTest, ::testing::Values(Desk, Technician, PrintOnly, Admin), roleName);
INSTANTIATE_TEST_SUITE_P(Roles, OfferedCommandsTest,
                         ::testing::Values(Desk, Technician, PrintOnly, Admin, TimeTravel, Nobody, NotSet), roleName);

// Logins one after the other on one running program, each typed into the login page and confirmed with its OK
// button: what a login shows depends on the user who logs in, never on who logged in before.
class LoginSequenceTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        installProgramServices(dialogs);
        {
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            const int64_t theo = db().newNamedRecord(RecordClass::User, "Theo", {});
            ASSERT_TRUE(UnitMorvek100::setUserPassword(db(), theo, QString::fromLatin1(TheoPassword)));
            for (const auto& [name, role] :
                 {std::pair{"Anna", Admin}, {"Bernd", PrintOnly}, {"Carla", Desk}, {"Theo", Technician}})
                ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), idOf(1, QString::fromLatin1(name)), rightsOf(role)));
            // Carla's desk is cabinet A, where a key waits to be issued to Paula.
            db().link(idOf(1, QStringLiteral("Carla")), cabA, RecordClass::User, RecordClass::Cabinet);
            issued = db().newNamedRecord(RecordClass::Key, "Pforte 1", {});
            db().setValue(issued, "cnt", "2");
            db().setValue(issued, "total", "2");
            db().link(issued, cabA, RecordClass::Key, RecordClass::Cabinet);
            paula = db().newNamedRecord(RecordClass::Person, "Paula Prell", {});
        }
        m_oldData = PgmSet().dataFolder;
        PgmSet().dataFolder = folder() + QStringLiteral("/");
        showMainWindow(form);
        // Each login opens the data anew: the history takes its file lock from the store open now, as in the
        // program, not from the one the fixture opened.
        HistoryUnit::historyLogs().setProtection(nullptr);
    }
    void TearDown() override
    {
        if (RunStateUnit::runState().LoggedIn)
            form.logout(true);
        form.hide();
        removeProgramServices();
        platform::setDialogs(&m_ui->dialogs);
        PgmSet().dataFolder = m_oldData;
        // The login cycle made the data folder the data root; the next window must not open it again.
        MandantUnit::dataRoot().clear();
        MandantUnit::currentClient().reset();
        KeysFixture::TearDown();
    }
    bool logIn(const QString& name, const QString& password)
    {
        auto* combo = form.findChild<QComboBox*>(QStringLiteral("LoginNameCombo"));
        auto* edit = form.findChild<QLineEdit*>(QStringLiteral("LoginPWEd"));
        auto* ok = form.findChild<QPushButton*>(QStringLiteral("LoginOkBtn"));
        if (!combo || !edit || !ok || combo->findText(name) < 0)
            return false;
        combo->setCurrentIndex(combo->findText(name));
        QTest::keyClicks(edit, password);
        QTest::mouseClick(ok, Qt::LeftButton);
        return RunStateUnit::runState().LoggedIn;
    }

    void logOut()
    {
        form.menuAction(QStringLiteral("Logout1"))->trigger();
        ASSERT_FALSE(RunStateUnit::runState().LoggedIn);
        // What he may do and what is hidden from him leave with him.
        const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
        EXPECT_TRUE(std::all_of(auth.rights.begin(), auth.rights.end(),
                                [](TUserAuthorisation r) { return r == UaNo || r == UaNotDef; }));
        EXPECT_TRUE(auth.hiddenBuildings.isEmpty());
        EXPECT_TRUE(auth.hiddenLockingSystems.isEmpty());
    }
    // The page brought to the front as its user does: by its tab, through the View menu where the tab is hidden.
    void showPage(int page)
    {
        static const QHash<int, QString> viewItems{{shell::pgBuildings, QStringLiteral("ViewBuildings1")},
                                                   {shell::pgCyls, QStringLiteral("ViewCylinders1")},
                                                   {shell::pgGroups, QStringLiteral("ViewGroups1")},
                                                   {shell::pgDoors, QStringLiteral("ViewDoors1")},
                                                   {shell::pgCabinet, QStringLiteral("ViewCabinets1")},
                                                   {shell::pgTransfer, QStringLiteral("ViewTransfer1")},
                                                   {shell::pgUsers, QStringLiteral("ViewUsers1")}};
        if (!form.PageControl->isTabVisible(page) && viewItems.contains(page))
            form.menuAction(viewItems.value(page))->trigger();
        QTabBar* tabs = form.PageControl->tabBar();
        if (form.PageControl->currentIndex() != page && form.PageControl->isTabVisible(page))
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        QApplication::processEvents();
    }
    QWidget* pageWidget(int page)
    {
        shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
        return frame ? frame->widget() : nullptr;
    }
    template <typename T> T* onPage(int page, const char* name)
    {
        QWidget* w = pageWidget(page);
        return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Clicks the record's row in a record list, as the mouse does.
    static void clickListed(TListingFrame* list, int64_t id)
    {
        QAbstractItemView* box = list->listBox();
        const int row = list->model()->rowOf(id);
        ASSERT_GE(row, 0);
        const QModelIndex index = box->model()->index(row, 0);
        box->scrollTo(index);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualRect(index).center());
    }
    // Runs action in the rights window once it is open and waits for its modal loop; the window is the one
    // the users page opens.
    void inRightsWindow(const std::function<void(TAuthorisationsForm*)>& action)
    {
        auto* poll = new QTimer(&form);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, action] {
            auto* window = qobject_cast<TAuthorisationsForm*>(QApplication::activeModalWidget());
            if (!window)
                return;
            poll->stop();
            poll->deleteLater();
            action(window);
        });
        poll->start();
    }

    // The handover prepared on the transfer page given to Paula, executed with its button.
    void executeForPaula(TFrameTransfer* transfer)
    {
        const int index = transfer->TransferNewOwnerEd->findData(QVariant::fromValue<qlonglong>(paula));
        ASSERT_GE(index, 0);
        transfer->TransferNewOwnerEd->setCurrentIndex(index);
        emit transfer->TransferNewOwnerEd->activated(index);
        dialogs.clear();
        QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
    }

    bool lockHeld(int64_t id)
    {
        const TItemsLock* locks = db().itemLocks();
        return locks && locks->ownItems().split(',').contains(QByteArray::number(static_cast<qint64>(id)));
    }

    static constexpr const char* TheoPassword = "Theo-Pass5";
    YesDialogs dialogs;
    TMorvekForm form;
    QString m_oldData;
    int64_t issued = 0, paula = 0;
};

TEST_F(LoginSequenceTest, TheTransferTabFollowsTheRightsOfWhoeverLogsIn)
{
    const struct
    {
        const char* name;
        const char* password;
        bool transferTab;
    } logins[] = {
        {"Anna", morvek::test::HashPassword, true},     // administrator
        {"Bernd", morvek::test::DigestPassword, false}, // prints only
        {"Carla", morvek::test::ClearPassword, true},   // issues and takes back at her cabinet
        {"Bernd", morvek::test::DigestPassword, false}, {"Bernd", morvek::test::DigestPassword, false},
        {"Anna", morvek::test::HashPassword, true},
    };
    for (const auto& l : logins) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(logIn(QString::fromLatin1(l.name), QString::fromLatin1(l.password)));
        QApplication::processEvents();
        EXPECT_EQ(form.PageControl->isTabVisible(shell::pgTransfer), l.transferTab);
        // Each page the user may see is visited, then the user logs out from the last one.
        QTabBar* tabs = form.PageControl->tabBar();
        for (int page = 0; page < tabs->count(); ++page)
            if (form.PageControl->isTabVisible(page) && page != shell::pgHelp)
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        if (l.transferTab)
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(shell::pgTransfer).center());
        form.menuAction(QStringLiteral("Logout1"))->trigger();
        ASSERT_FALSE(RunStateUnit::runState().LoggedIn);
    }
}

// The transfer page is reached by no way at all without a right to issue or take back keys: not through View, not
// through the help on handovers, not by stepping through the tabs with the keyboard, not by a page that hands over.
// Who holds one gets there.
TEST_F(LoginSequenceTest, NoWayLeadsToTheTransferPageWithoutAHandoverRight)
{
    const auto openMenu = [this](const char* menu) {
        QMenu* m = form.menuAction(QString::fromLatin1(menu))->menu();
        m->popup(form.mapToGlobal(QPoint(10, 10)));
        return m;
    };
    // Each step lands on a tab on show, never on the hidden login tab or a withheld page.
    const auto stepRoundTheTabs = [this](Qt::KeyboardModifiers modifiers) {
        for (int i = 0; i <= form.PageControl->count(); ++i) {
            QTest::keyClick(form.PageControl, Qt::Key_Tab, modifiers);
            EXPECT_TRUE(form.PageControl->isTabVisible(form.PageControl->currentIndex()))
                << "stepped onto hidden tab " << form.PageControl->currentIndex();
            if (form.PageControl->currentIndex() == shell::pgTransfer)
                return;
        }
    };
    const struct
    {
        const char* name;
        std::function<void()> go;
    } ways[] = {
        {"View > Transfer",
         [&] {
             QMenu* view = openMenu("View1");
             QAction* item = itemOf(view, "ViewTransfer1");
             if (item && item->isEnabled())
                 clickOpenMenuItem("ViewTransfer1");
             else
                 view->close();
         }},
        // Offered only to whom the page is open.
        {"Help > Transfer help",
         [&] {
             QMenu* help = openMenu("Help1");
             QAction* item = itemOf(help, "TransferHelp1");
             if (item && item->isEnabled())
                 clickOpenMenuItem("TransferHelp1");
             else
                 help->close();
         }},
        {"Ctrl+Tab round the tabs", [&] { stepRoundTheTabs(Qt::ControlModifier); }},
        {"Ctrl+Shift+Tab round the tabs", [&] { stepRoundTheTabs(Qt::ControlModifier | Qt::ShiftModifier); }},
        {"a page's way to a prepared handover", [] { UnitMorvek100Win::OnSwitchToPage(shell::pgTransfer, true); }},
    };
    const struct
    {
        const char* name;
        const char* password;
        bool handsOver;
    } logins[] = {
        {"Anna", morvek::test::HashPassword, true},
        {"Bernd", morvek::test::DigestPassword, false},
        {"Theo", TheoPassword, false},
        {"Carla", morvek::test::ClearPassword, true},
        {"Bernd", morvek::test::DigestPassword, false},
    };
    for (const auto& l : logins) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(logIn(QString::fromLatin1(l.name), QString::fromLatin1(l.password)));
        QMenu* view = openMenu("View1");
        QAction* item = itemOf(view, "ViewTransfer1");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isEnabled(), l.handsOver) << "View offers the page";
        view->close();
        for (const auto& w : ways) {
            SCOPED_TRACE(w.name);
            showPage(shell::pgKeys);
            w.go();
            QApplication::processEvents();
            if (l.handsOver && std::string_view(w.name) != "View > Transfer") {
                EXPECT_EQ(form.PageControl->currentIndex(), shell::pgTransfer);
            }
            if (!l.handsOver) {
                EXPECT_NE(form.PageControl->currentIndex(), shell::pgTransfer);
                EXPECT_FALSE(form.PageControl->isTabVisible(shell::pgTransfer));
                QWidget* page = pageWidget(shell::pgTransfer);
                EXPECT_FALSE(page && page->isVisible()) << "the page is not on show";
            }
        }
        logOut();
    }
}

// Each record page, shown after a login, offers New as the rights of the user who logged in allow it, whoever used
// the page before in the same run.
TEST_F(LoginSequenceTest, EveryPageOffersNewByTheRightsOfWhoeverLoggedIn)
{
    const struct
    {
        int page;
        const char* button;
        TUserAuthIndex right;
    } pages[] = {
        {shell::pgBuildings, "NewBtn", UserCanEditSystems}, {shell::pgDoors, "NewBtn", UserCanEditDoors},
        {shell::pgCyls, "NewBtn", UserCanEditSystems},      {shell::pgGroups, "NewBtn", UserCanEditSystems},
        {shell::pgKeys, "KeyNewBtn", UserCanEditKeys},      {shell::pgCabinet, "NewBtn", UserCanEditSystems},
        {shell::pgPersons, "NewBtn", UserCanEditPersons},   {shell::pgUsers, "UserNewBtn", UserCanEditUsers},
    };
    const struct
    {
        const char* name;
        const char* password;
        TUser role;
    } logins[] = {
        {"Anna", morvek::test::HashPassword, Admin},
        {"Carla", morvek::test::ClearPassword, Desk},
        {"Bernd", morvek::test::DigestPassword, PrintOnly},
        {"Anna", morvek::test::HashPassword, Admin},
        {"Theo", TheoPassword, Technician},
        {"Carla", morvek::test::ClearPassword, Desk},
    };
    for (const auto& l : logins) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(logIn(QString::fromLatin1(l.name), QString::fromLatin1(l.password)));
        for (const auto& p : pages) {
            SCOPED_TRACE(p.page);
            showPage(p.page);
            ASSERT_EQ(form.PageControl->currentIndex(), p.page);
            auto* button = onPage<QAbstractButton>(p.page, p.button);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->isVisibleTo(form.PageControl), rightsOf(l.role)[p.right] == UaYesAll);
        }
        logOut();
    }
}

// A user made on the users page with only "print lists" set, the handover rights left unset, does not get the
// transfer tab: an unset right denies as "No" does.
TEST_F(LoginSequenceTest, AUserMadeWithOnlyPrintingSetGetsNoTransferTab)
{
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    showPage(shell::pgUsers);
    auto* users = dynamic_cast<TFrameUsers*>(UnitMorvek100Win::getFrameOfPage(shell::pgUsers));
    ASSERT_NE(users, nullptr);
    QTest::mouseClick(users->UserNewBtn, Qt::LeftButton);
    QTest::keyClicks(users->UserNameEd, QStringLiteral("Drucker"));
    for (QLineEdit* password : {users->UserPW1Ed, users->UserPW2Ed}) {
        password->selectAll();
        QTest::keyClicks(password, QStringLiteral("Drucker-Pass6"));
    }
    QTest::mouseClick(users->UserSaveBtn, Qt::LeftButton);
    const int64_t printer = db().findByName("Drucker", RecordClass::User, 0);
    ASSERT_NE(printer, 0);
    ASSERT_EQ(users->currentId(), printer) << dialogs.lastText().toStdString();
    inRightsWindow([](TAuthorisationsForm* window) {
        QComboBox* print = window->findChild<QComboBox*>(QStringLiteral("PrintCombo"));
        print->setCurrentIndex(print->findText(LngUnit::translateGerman("Ja")));
        QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    });
    QTest::mouseClick(users->AuthorisationsBtn, Qt::LeftButton);
    QTest::mouseClick(users->UserSaveBtn, Qt::LeftButton);
    const TUserAuthArray stored = UserAuthUnit::storedRightsOf(db(), printer);
    ASSERT_EQ(stored[UserCanPrint], UaYesAll);
    ASSERT_EQ(stored[UserCanKeyIssue], UaNotDef);
    ASSERT_EQ(stored[UserCanKeyReturn], UaNotDef);
    logOut();

    ASSERT_TRUE(logIn(QStringLiteral("Drucker"), QStringLiteral("Drucker-Pass6")));
    EXPECT_FALSE(form.PageControl->isTabVisible(shell::pgTransfer));
    logOut();
    ASSERT_TRUE(logIn(QStringLiteral("Carla"), QString::fromLatin1(morvek::test::ClearPassword)));
    EXPECT_TRUE(form.PageControl->isTabVisible(shell::pgTransfer)) << "a right for her own cabinets is held";
}

// A handover prepared and left by one user ends with the logout: the next user finds the transfer page empty, and
// what he books names him, not the user before.
// What one user remembered in the basket was his to hand over: the next user's basket starts empty.
TEST_F(LoginSequenceTest, TheBasketOfTheUserBeforeEndsWithTheLogout)
{
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    showPage(shell::pgKeys);
    UnitMorvek100Win::getFrameOfPage(shell::pgKeys)->showRecord(issued);
    form.menuAction(QStringLiteral("Mem1"))->trigger();
    TBasketForm* basket = BasketWinUnit::BasketForm();
    ASSERT_NE(basket, nullptr);
    ASSERT_TRUE(basket->Grid->hasAnyItems());
    logOut();
    EXPECT_FALSE(basket->isVisible());

    ASSERT_TRUE(logIn(QStringLiteral("Carla"), QString::fromLatin1(morvek::test::ClearPassword)));
    form.menuAction(QStringLiteral("ShowMem2"))->trigger();
    // Her basket is a window of her own login.
    basket = BasketWinUnit::BasketForm();
    ASSERT_NE(basket, nullptr);
    EXPECT_TRUE(basket->isVisible());
    EXPECT_FALSE(basket->Grid->hasAnyItems());

    // Her own remembering works as before.
    showPage(shell::pgKeys);
    UnitMorvek100Win::getFrameOfPage(shell::pgKeys)->showRecord(issued);
    form.menuAction(QStringLiteral("Mem1"))->trigger();
    EXPECT_TRUE(basket->Grid->hasAnyItems());
}

// What a user searched for is his too: whoever logs in next (a desk user, then one who only prints) finds the
// record lists without the search typed before, listing what an empty search lists, and the history page asking
// about no record.
TEST_F(LoginSequenceTest, WhatTheUserBeforeSearchedForEndsWithTheLogout)
{
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    showPage(shell::pgKeys);
    auto* keys = onPage<TListingFrame>(shell::pgKeys, "ListingFrame");
    ASSERT_NE(keys, nullptr);
    QTest::keyClicks(keys->seekCombo()->lineEdit(), QStringLiteral("Pforte"));
    ASSERT_TRUE(QTest::qWaitFor([keys] { return keys->count() == 1; }, 2000)) << "the search found " << keys->count();
    clickListed(keys, issued);
    QTest::mouseClick(onPage<QAbstractButton>(shell::pgKeys, "KeyHistoryBtn"), Qt::LeftButton);
    ASSERT_EQ(form.PageControl->currentIndex(), shell::pgHistory);
    ASSERT_EQ(onPage<QComboBox>(shell::pgHistory, "HistNameCombo")->currentText(), QStringLiteral("Pforte 1"));
    showPage(shell::pgPersons);
    auto* persons = onPage<TListingFrame>(shell::pgPersons, "ListingFrame");
    ASSERT_NE(persons, nullptr);
    QTest::keyClicks(persons->seekCombo()->lineEdit(), QStringLiteral("Nobody here"));
    ASSERT_TRUE(QTest::qWaitFor([persons] { return persons->count() == 0; }, 2000));
    logOut();

    for (const auto& [name, password] :
         {std::pair{"Carla", morvek::test::ClearPassword}, std::pair{"Bernd", morvek::test::DigestPassword}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(logIn(QString::fromLatin1(name), QString::fromLatin1(password)));
        for (int page : {shell::pgKeys, shell::pgPersons}) {
            showPage(page);
            // Each login makes the page anew.
            auto* list = onPage<TListingFrame>(page, "ListingFrame");
            ASSERT_NE(list, nullptr) << "page " << page;
            EXPECT_EQ(list->seekCombo()->currentText(), QString()) << "page " << page;
            const int shown = list->count();
            list->fillList();
            EXPECT_EQ(list->count(), shown) << "page " << page << " lists by a search no longer shown";
            EXPECT_GT(shown, 0) << "page " << page;
        }
        showPage(shell::pgHistory);
        EXPECT_EQ(onPage<QComboBox>(shell::pgHistory, "ClassCombo")->currentText(), QString());
        EXPECT_EQ(onPage<QComboBox>(shell::pgHistory, "HistNameCombo")->currentText(), QString());
        logOut();
    }
}

// What a user's restrictions hide no list shows, as a record or as the head of its parts or copies: the desk user
// with a building and a locking system hidden finds neither on the buildings and keys pages, also after F5, only
// their parts and copies, standing on their own. The administrator who hides them for himself and takes that over
// sees them leave the lists already made at once.
TEST_F(LoginSequenceTest, HiddenBuildingsAndSystemsHeadNoListAndLeaveThemAtApply)
{
    const int64_t anna = idOf(RecordClass::User, QStringLiteral("Anna"));
    const int64_t carla = idOf(RecordClass::User, QStringLiteral("Carla"));
    const int32_t north = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Anlage Nord"));
    ASSERT_NE(north, 0);
    int64_t k01 = 0, northKey = 0;
    std::vector<int64_t> parts;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        k01 = db().newNamedRecord(RecordClass::Building, "K01", {});
        for (const char* name : {"K01.1", "K01.2", "K01.3"}) {
            parts.push_back(db().newNamedRecord(RecordClass::Building, name, {}));
            db().setMother(parts.back(), k01);
        }
        northKey = db().newNamedRecord(RecordClass::Key, "Nord 1", {});
        db().setKeySystemId(northKey, north);
        parts.push_back(db().newNamedRecord(RecordClass::Key, "Nord 1 Ersatz", {}));
        db().setMother(parts.back(), northKey);
        // Keys are seen through the doors they lock: these lock one in a building nobody hides.
        const int64_t house = db().newNamedRecord(RecordClass::Building, "Haus B", {});
        const int64_t door = db().newNamedRecord(RecordClass::Door, "B 1", {});
        db().link(door, house, RecordClass::Door, RecordClass::Building);
        for (const int64_t key : {northKey, parts.back()})
            db().link(key, door, RecordClass::Key, RecordClass::Door);
        db().setValue(carla, "cnvb", QByteArray::number(static_cast<qint64>(k01)));
        db().setValue(carla, "cnvks", QByteArray::number(north));
    }
    const auto listOf = [this](int page) { return onPage<TListingFrame>(page, "ListingFrame"); };
    // Neither hidden record listed on its page, every part and copy listed by its own text.
    const auto expectHidden = [&](bool hidden) {
        for (const auto& [page, head] : {std::pair{shell::pgBuildings, k01}, std::pair{shell::pgKeys, northKey}}) {
            TListingFrame* list = listOf(page);
            ASSERT_NE(list, nullptr);
            // A list is filled between rounds of events; every shown record is in it once it is whole.
            const int64_t shown = page == shell::pgKeys ? parts.back() : parts.front();
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowOf(shown) >= 0; }, 5000)) << "page " << page;
            EXPECT_EQ(list->model()->rowOf(head) < 0, hidden) << "page " << page;
        }
        for (const int64_t part : parts) {
            TListingFrame* list = listOf(db().classOfId(part) == RecordClass::Key ? shell::pgKeys : shell::pgBuildings);
            const int row = list->model()->rowOf(part);
            ASSERT_GE(row, 0) << part;
            EXPECT_EQ(list->model()->entries().at(static_cast<size_t>(row)).text.startsWith(
                          UnitMorvek100Win::DaughterMark),
                      !hidden)
                << part;
        }
    };

    ASSERT_TRUE(logIn(QStringLiteral("Carla"), QString::fromLatin1(morvek::test::ClearPassword)));
    showPage(shell::pgKeys);
    showPage(shell::pgBuildings);
    expectHidden(true);
    form.menuAction(QStringLiteral("Refresh1"))->trigger();
    expectHidden(true);
    logOut();

    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    showPage(shell::pgKeys);
    showPage(shell::pgBuildings);
    expectHidden(false);
    showPage(shell::pgUsers);
    auto* users = dynamic_cast<TFrameUsers*>(UnitMorvek100Win::getFrameOfPage(shell::pgUsers));
    ASSERT_NE(users, nullptr);
    clickListed(users->ListingFrame, anna);
    const auto hide = [](QListWidget* visible, QPushButton* disallow, int64_t id) {
        for (int row = 0; row < visible->count(); ++row)
            if (visible->item(row)->data(Qt::UserRole).toLongLong() == id) {
                QTest::mouseClick(visible->viewport(), Qt::LeftButton, {},
                                  visible->visualItemRect(visible->item(row)).center());
                QTest::mouseClick(disallow, Qt::LeftButton);
                return true;
            }
        return false;
    };
    bool hidden = false;
    inRightsWindow([&](TAuthorisationsForm* rights) {
        auto* poll = new QTimer(&form);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* restrictions = qobject_cast<TDisallowForm*>(QApplication::activeModalWidget());
            if (!restrictions)
                return;
            poll->stop();
            poll->deleteLater();
            hidden = hide(restrictions->AllBox2, restrictions->DisallowBtn2, k01) &&
                     hide(restrictions->AllBox1, restrictions->DisallowBtn1, north);
            QTest::mouseClick(restrictions->SaveBtn, Qt::LeftButton);
            QTest::mouseClick(restrictions->CloseBtn, Qt::LeftButton);
        });
        poll->start();
        QTest::mouseClick(rights->ViewBtn, Qt::LeftButton);
        QTest::mouseClick(rights->EscBtn, Qt::LeftButton);
    });
    QTest::mouseClick(users->AuthorisationsBtn, Qt::LeftButton);
    ASSERT_TRUE(hidden);
    expectHidden(true);
}

// Each login starts the windows kept for the run as they are first made: the key stock (F6) the administrator
// searched and filtered in opens for the desk user after him with no search and its first view. Each user's own
// tab choices come back with him: the users tab the administrator switched on is there again at his next login,
// after a desk user and a print-only user who never had it.
TEST_F(LoginSequenceTest, EachLoginStartsTheKeptWindowsCleanAndBringsBackTheUsersOwnTabs)
{
    struct Seen
    {
        bool shown = false;
        QString search;
        int view = -1;
    };
    // The key stock as it opens; with a search, that is typed and the next view chosen before it is closed.
    const auto keyStock = [this](const QString& search) {
        Seen seen;
        auto* poll = new QTimer(&form);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [&seen, poll, search] {
            auto* box = qobject_cast<TKeyBoxForm*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll->stop();
            poll->deleteLater();
            seen = {true, box->SeekEd->text(), box->WhatBox->currentRow()};
            if (!search.isEmpty()) {
                QTest::keyClicks(box->SeekEd, search);
                QListWidget* views = box->WhatBox;
                QTest::mouseClick(views->viewport(), Qt::LeftButton, {},
                                  views->visualItemRect(views->item(views->currentRow() + 1)).center());
            }
            QTest::mouseClick(box->EscBtn, Qt::LeftButton);
        });
        poll->start();
        if (QApplication::activeWindow() != &form)
            QApplication::setActiveWindow(&form);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == &form ? focus : &form, Qt::Key_F6);
        if (!seen.shown) {
            poll->stop();
            poll->deleteLater();
        }
        return seen;
    };

    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    ASSERT_FALSE(form.PageControl->isTabVisible(shell::pgUsers));
    showPage(shell::pgUsers);
    ASSERT_TRUE(form.PageControl->isTabVisible(shell::pgUsers));
    const Seen fresh = keyStock(QStringLiteral("Pforte"));
    ASSERT_TRUE(fresh.shown);
    const Seen kept = keyStock(QString());
    ASSERT_EQ(kept.search, QStringLiteral("Pforte")) << "within a login the window keeps what was typed";
    ASSERT_NE(kept.view, fresh.view);
    logOut();

    for (const auto& [name, password] : {std::pair{"Carla", morvek::test::ClearPassword},
                                         std::pair{"Bernd", morvek::test::DigestPassword}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(logIn(QString::fromLatin1(name), QString::fromLatin1(password)));
        EXPECT_FALSE(form.PageControl->isTabVisible(shell::pgUsers));
        const Seen seen = keyStock(QString());
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.search, QString());
        EXPECT_EQ(seen.view, fresh.view);
        logOut();
    }

    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    EXPECT_TRUE(form.PageControl->isTabVisible(shell::pgUsers));
    const Seen again = keyStock(QString());
    EXPECT_EQ(again.search, QString());
    EXPECT_EQ(again.view, fresh.view);
}

// A logout may come while a kept window's code runs below it: a power event logs out in whatever modal loop is
// running. The special functions hide themselves while the locking-system tool they opened asks; a logout there
// hides the tool and leaves the special functions a window to return to and end. Only the next login makes both
// anew.
TEST_F(LoginSequenceTest, ALogoutInsideAKeptWindowLeavesItsCodeAWindowToReturnTo)
{
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    QPointer<TSpecialDeleteForm> functions;
    QPointer<TKsToolForm> tool;
    bool toolShownAtLogout = true;
    auto* poll = new QTimer(&form);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* special = qobject_cast<TSpecialDeleteForm*>(modal); special && !functions) {
            functions = special;
            // Clicked from outside this poll, whose timer waits while the click's loop runs.
            QTimer::singleShot(0, special, [special] { QTest::mouseClick(special->ChangeKsBtn, Qt::LeftButton); });
        } else if (auto* ks = qobject_cast<TKsToolForm*>(modal); ks && !tool) {
            poll->stop();
            tool = ks;
            form.logout(true);
            toolShownAtLogout = ks->isVisible();
        }
    });
    poll->start();
    form.menuAction(QStringLiteral("SpecialFunctions1"))->trigger();
    poll->stop();
    poll->deleteLater();
    ASSERT_FALSE(RunStateUnit::runState().LoggedIn);
    ASSERT_TRUE(functions && tool);
    EXPECT_FALSE(toolShownAtLogout) << "the logout ends the tool's loop";
    EXPECT_FALSE(functions->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(functions && tool) << "both live on until the next login";

    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(functions);
    EXPECT_FALSE(tool);
    EXPECT_NE(SpecialDeleteUnit::specialDeleteForm(), nullptr) << "made anew at its next use";
}

// The returns a user booked through the basket are his to put back into it: the basket's popup offers them to
// him, and after his logout the next user's basket offers none of them.
TEST_F(LoginSequenceTest, TheReturnsOfTheUserBeforeEndWithTheLogout)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().link(issued, paula, RecordClass::Key, RecordClass::Person);
        db().setValue(issued, "cnt", "1");
        db().setValueW(issued, "own",
                       QStringLiteral("E%1=1|2026-01-10||||||08:15|%2|%3")
                           .arg(paula)
                           .arg(cabA)
                           .arg(GuidUnit::guidToText(QUuid::createUuid())));
    }
    // Whether the basket's popup, opened by the mouse on its grid, offers the returns booked last.
    const auto returnsOffered = [](TBasketForm* basket) {
        morvek::test::rightClickViewport(basket->Grid, basket->Grid->viewport()->rect().center());
        QMenu* popup = basket->GridPopupMenu;
        EXPECT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }, 2000)) << "the popup did not open";
        const bool offered = basket->AddMemorizedReturns1->isEnabled();
        popup->close();
        return offered;
    };

    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    showPage(shell::pgPersons);
    auto* persons = dynamic_cast<TFramePersons*>(UnitMorvek100Win::getFrameOfPage(shell::pgPersons));
    ASSERT_NE(persons, nullptr);
    persons->showRecord(paula);
    const int row = rowOf(persons->KeyGrid, [this](const TOwnerInfo& p) { return p.itemId == issued; });
    ASSERT_GT(row, 0);
    clickRow(persons->KeyGrid, row);
    form.menuAction(QStringLiteral("Mem1"))->trigger();
    TBasketForm* basket = BasketWinUnit::BasketForm();
    ASSERT_TRUE(basket && basket->isVisible());
    QTest::keyClick(basket->Grid, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(basket->ReturnBtn, Qt::LeftButton);
    basket->PrintOverviewCheck->setChecked(false);
    basket->PrintSingleCheck->setChecked(false);
    QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    ASSERT_FALSE(UnitMorvek100::mainDB()->getValueW(issued, "own").contains(QStringLiteral("E%1=").arg(paula)))
        << "the return was booked";
    EXPECT_TRUE(returnsOffered(basket));
    logOut();

    ASSERT_TRUE(logIn(QStringLiteral("Carla"), QString::fromLatin1(morvek::test::ClearPassword)));
    form.menuAction(QStringLiteral("ShowMem2"))->trigger();
    basket = BasketWinUnit::BasketForm();
    ASSERT_TRUE(basket && basket->isVisible());
    EXPECT_FALSE(basket->Grid->hasAnyItems());
    EXPECT_FALSE(returnsOffered(basket)) << "the returns Anna booked are offered to Carla";
    EXPECT_FALSE(BasketWinUnit::MemorizedReturns());
}

TEST_F(LoginSequenceTest, AHandoverLeftPreparedEndsWithTheLogout)
{
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    showPage(shell::pgKeys);
    UnitMorvek100Win::getFrameOfPage(shell::pgKeys)->showRecord(issued);
    showPage(shell::pgTransfer);
    auto* transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    ASSERT_NE(transfer, nullptr);
    QTest::mouseClick(transfer->IssueBtn, Qt::LeftButton);
    ASSERT_TRUE(transfer->logic().pending());
    ASSERT_EQ(transfer->TransferUserEd->text(), QStringLiteral("Anna"));
    logOut();

    ASSERT_TRUE(logIn(QStringLiteral("Carla"), QString::fromLatin1(morvek::test::ClearPassword)));
    showPage(shell::pgTransfer);
    transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    ASSERT_NE(transfer, nullptr);
    EXPECT_FALSE(transfer->logic().pending());
    EXPECT_FALSE(transfer->TransferGroupBox->isEnabled());
    EXPECT_TRUE(transfer->TransferUserEd->text().isEmpty());
    EXPECT_TRUE(transfer->TransferDateEd->text().isEmpty());
    EXPECT_FALSE(transfer->TransferApplyBtn->isEnabled());
    EXPECT_TRUE(transfer->IssueBtn->isVisibleTo(transfer)) << "the modes are offered";

    // Carla's own issue, from her cabinet to Paula, is hers.
    showPage(shell::pgKeys);
    UnitMorvek100Win::getFrameOfPage(shell::pgKeys)->showRecord(issued);
    showPage(shell::pgTransfer);
    QTest::mouseClick(transfer->IssueBtn, Qt::LeftButton);
    ASSERT_TRUE(transfer->logic().pending());
    EXPECT_EQ(transfer->TransferUserEd->text(), QStringLiteral("Carla"));
    ASSERT_NO_FATAL_FAILURE(executeForPaula(transfer));
    ASSERT_FALSE(transfer->logic().pending()) << dialogs.lastText().toStdString();
    EXPECT_TRUE(db().getValueW(issued, "own").contains(QStringLiteral("E%1=").arg(paula)));
    // The history names who booked by record number.
    const QList<QByteArray> lines = historyLines();
    ASSERT_FALSE(lines.isEmpty());
    const auto names = [&](const char* item, const char* user) {
        const int64_t id = idOf(RecordClass::User, QString::fromLatin1(user));
        return lines.last().contains(item + QByteArray::number(static_cast<qint64>(id)) + ";");
    };
    EXPECT_TRUE(lines.last().startsWith("a=Trans")) << lines.last().toStdString();
    EXPECT_TRUE(names("u=i=", "Carla")) << lines.last().toStdString();
    EXPECT_FALSE(names("i=", "Anna")) << lines.last().toStdString();
}

// The receipt and overview a handover proposes are those the user logged in chose at his own last booking; a
// user who never booked starts with neither, whoever booked before him in the same run.
TEST_F(LoginSequenceTest, AHandoverProposesTheReceiptsOfTheUserLoggedIn)
{
    const auto transfer = [&] {
        showPage(shell::pgTransfer);
        return dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    };
    const struct
    {
        const char* name;
        const char* password;
        bool receiptProposed, overviewProposed;
        QCheckBox* TFrameTransfer::*check; // what the user ticks before booking; none: nothing is booked
    } steps[] = {
        {"Anna", morvek::test::HashPassword, false, false, &TFrameTransfer::PrintCheck},
        {"Carla", morvek::test::ClearPassword, false, false, &TFrameTransfer::BestandCheck},
        {"Anna", morvek::test::HashPassword, true, false, nullptr},
        {"Carla", morvek::test::ClearPassword, false, true, nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(logIn(QString::fromLatin1(s.name), QString::fromLatin1(s.password)));
        showPage(shell::pgKeys);
        UnitMorvek100Win::getFrameOfPage(shell::pgKeys)->showRecord(issued);
        TFrameTransfer* page = transfer();
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->IssueBtn, Qt::LeftButton);
        ASSERT_TRUE(page->logic().pending());
        EXPECT_EQ(page->PrintCheck->isChecked(), s.receiptProposed);
        EXPECT_EQ(page->BestandCheck->isChecked(), s.overviewProposed);
        if (s.check) {
            QCheckBox* box = page->*s.check;
            ASSERT_TRUE(box->isEnabled());
            if (!box->isChecked())
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            ASSERT_TRUE(box->isChecked());
            const int index = page->TransferNewOwnerEd->findData(QVariant::fromValue<qlonglong>(paula));
            ASSERT_GE(index, 0);
            page->TransferNewOwnerEd->setCurrentIndex(index);
            emit page->TransferNewOwnerEd->activated(index);
            QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
            ASSERT_FALSE(page->logic().pending()) << dialogs.lastText().toStdString();
        }
        logOut();
    }
}

// Rights the logged-in user saves for himself hold at once, as every command asks them then: the transfer tab and
// every way to the page follow at that moment, not at his next login, and the next login keeps what was saved.
TEST_F(LoginSequenceTest, TheTransferTabFollowsTheOwnHandoverRightsAsSoonAsTheyAreSaved)
{
    const int64_t anna = idOf(RecordClass::User, QStringLiteral("Anna"));
    // The rights window's choices: 0 "No", 1 "for every cabinet", 2 "only assigned cabinets".
    const struct
    {
        const char* name;
        int issue;
        int takeBack;
        bool transferTab;
        bool loginAgain;
    } steps[] = {
        {"both taken away", 0, 0, false, false},          {"kept out after the next login", 0, 0, false, true},
        {"issue at her own cabinets", 2, 0, true, false}, {"only taking back", 0, 1, true, false},
        {"both taken away again", 0, 0, false, false},    {"both given back", 1, 1, true, true},
    };
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    ASSERT_TRUE(form.PageControl->isTabVisible(shell::pgTransfer));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        showPage(shell::pgUsers);
        auto* users = dynamic_cast<TFrameUsers*>(UnitMorvek100Win::getFrameOfPage(shell::pgUsers));
        ASSERT_NE(users, nullptr);
        clickListed(users->ListingFrame, anna);
        ASSERT_EQ(users->currentId(), anna);
        QTest::mouseClick(users->UserEdBtn, Qt::LeftButton);
        inRightsWindow([&step](TAuthorisationsForm* window) {
            window->findChild<QComboBox*>(QStringLiteral("IssueCombo"))->setCurrentIndex(step.issue);
            window->findChild<QComboBox*>(QStringLiteral("ReturnCombo"))->setCurrentIndex(step.takeBack);
            QTest::mouseClick(window->OkBtn, Qt::LeftButton);
        });
        QTest::mouseClick(users->AuthorisationsBtn, Qt::LeftButton);
        dialogs.clear();
        QTest::mouseClick(users->UserSaveBtn, Qt::LeftButton);
        ASSERT_EQ(users->editState(), 0) << dialogs.lastText().toStdString();
        ASSERT_EQ(UserAuthUnit::storedRightsOf(db(), anna)[UserCanKeyIssue], step.issue + 1);
        if (step.loginAgain) {
            logOut();
            ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
        }
        QApplication::processEvents();
        EXPECT_EQ(form.PageControl->isTabVisible(shell::pgTransfer), step.transferTab);
        QMenu* view = form.menuAction(QStringLiteral("View1"))->menu();
        view->popup(form.mapToGlobal(QPoint(10, 10)));
        QAction* item = itemOf(view, "ViewTransfer1");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isEnabled(), step.transferTab) << "View offers the page";
        view->close();
        // The keyboard steps onto the page only where it is offered; the help on handovers brings it up so.
        showPage(shell::pgKeys);
        for (int i = 0; i < form.PageControl->count() && form.PageControl->currentIndex() != shell::pgTransfer; ++i)
            QTest::keyClick(form.PageControl, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(form.PageControl->currentIndex() == shell::pgTransfer, step.transferTab);
        showPage(shell::pgKeys);
        form.menuAction(QStringLiteral("Help1"))->menu()->popup(form.mapToGlobal(QPoint(10, 10)));
        bool helpOffered = false;
        clickOpenMenuItem("TransferHelp1", &helpOffered);
        QApplication::processEvents();
        EXPECT_EQ(helpOffered, step.transferTab);
        EXPECT_EQ(form.PageControl->currentIndex() == shell::pgTransfer, step.transferTab);
    }
}

// Cancel in the rights window, however given, ends the edit it began, with its lock, and leaves the list to browse;
// an edit begun before the window keeps its lock and its buttons.
TEST_F(LoginSequenceTest, CancelInTheRightsWindowNeverLeavesAnEditWithoutItsLock)
{
    const int64_t bernd = idOf(RecordClass::User, QStringLiteral("Bernd"));
    const int64_t carla = idOf(RecordClass::User, QStringLiteral("Carla"));
    enum Before
    {
        Browsing,
        EditPressed,
        RightsTakenWithOk
    };
    const struct
    {
        const char* name;
        std::function<void(TAuthorisationsForm*)> cancel;
    } cancels[] = {
        {"Cancel button", [](TAuthorisationsForm* w) { QTest::mouseClick(w->EscBtn, Qt::LeftButton); }},
        {"Escape key", [](TAuthorisationsForm* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"window closed", [](TAuthorisationsForm* w) { w->close(); }},
    };
    for (Before before : {Browsing, EditPressed, RightsTakenWithOk}) {
        for (const auto& c : cancels) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(before == Browsing      ? "browsing before"
                         : before == EditPressed ? "Edit pressed"
                                                 : "rights taken");
            ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
            showPage(shell::pgUsers);
            auto* users = dynamic_cast<TFrameUsers*>(UnitMorvek100Win::getFrameOfPage(shell::pgUsers));
            ASSERT_NE(users, nullptr);
            clickListed(users->ListingFrame, bernd);
            ASSERT_EQ(users->currentId(), bernd);
            if (before == EditPressed)
                QTest::mouseClick(users->UserEdBtn, Qt::LeftButton);
            if (before == RightsTakenWithOk) {
                inRightsWindow([](TAuthorisationsForm* w) { QTest::mouseClick(w->OkBtn, Qt::LeftButton); });
                QTest::mouseClick(users->AuthorisationsBtn, Qt::LeftButton);
            }
            ASSERT_EQ(users->editState() != 0, before != Browsing);
            inRightsWindow(c.cancel);
            QTest::mouseClick(users->AuthorisationsBtn, Qt::LeftButton);
            QApplication::processEvents();
            const bool editing = users->editState() != 0;
            EXPECT_EQ(editing, before != Browsing);
            EXPECT_EQ(lockHeld(bernd), editing);
            EXPECT_EQ(users->UserSaveBtn->isVisibleTo(users), editing);
            EXPECT_EQ(users->UserCancelBtn->isVisibleTo(users), editing);
            EXPECT_EQ(users->ListingFrame->listBox()->isEnabled(), !editing);
            // A click in the list shows the other user only while browsing; an edit stays on its user.
            clickListed(users->ListingFrame, carla);
            EXPECT_EQ(users->currentId(), editing ? bernd : carla);
            EXPECT_EQ(users->editState() != 0, editing);
            if (users->editState() != 0)
                QTest::mouseClick(users->UserCancelBtn, Qt::LeftButton);
            EXPECT_FALSE(lockHeld(bernd));
            logOut();
        }
    }
}

// The login by the keyboard alone: the arrow keys choose the user in the list, which keeps the keyboard, Tab leads
// to the password and Enter logs in, one user after the other. A user chosen with the mouse from the opened list
// goes on to the password, as before.
TEST_F(LoginSequenceTest, TheKeyboardAloneChoosesTheUserAndLogsIn)
{
    auto* combo = form.findChild<QComboBox*>(QStringLiteral("LoginNameCombo"));
    auto* password = form.findChild<QLineEdit*>(QStringLiteral("LoginPWEd"));
    ASSERT_TRUE(combo && password);
    QApplication::setActiveWindow(&form);
    const auto focus = [] { return QApplication::focusWidget(); };
    for (const auto& [name, secret] :
         {std::pair{"Carla", morvek::test::ClearPassword}, std::pair{"Bernd", morvek::test::DigestPassword}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == combo; }, 2000)) << "the user list has no keyboard";
        const int wanted = combo->findText(QString::fromLatin1(name));
        ASSERT_GE(wanted, 0);
        ASSERT_NE(combo->currentIndex(), wanted) << "no arrow key would be pressed";
        while (combo->currentIndex() != wanted && focus()) {
            const int before = combo->currentIndex();
            QTest::keyClick(focus(), combo->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(combo->currentIndex(), before) << "the arrow key chose nobody";
            EXPECT_EQ(focus(), combo) << "an arrow key took the keyboard from the user list";
        }
        ASSERT_NE(focus(), nullptr);
        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_EQ(focus(), password);
        ASSERT_NE(focus(), nullptr);
        QTest::keyClicks(focus(), QString::fromLatin1(secret));
        QTest::keyClick(focus(), Qt::Key_Return);
        ASSERT_TRUE(RunStateUnit::runState().LoggedIn) << dialogs.lastText().toStdString();
        EXPECT_EQ(RunStateUnit::runState().LoggedUserId, idOf(RecordClass::User, QString::fromLatin1(name)));
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
        logOut();
    }

    // The mouse: the list opened by a click on the combo, Anna clicked in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == combo; }, 2000));
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 2000)) << "the user list did not open";
    const QModelIndex anna = list->model()->index(combo->findText(QStringLiteral("Anna")), 0);
    // The click that opened the list is not taken for a choice, nor one at once after it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(anna).center());
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, 2000));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Anna"));
    EXPECT_EQ(focus(), password) << "a user chosen from the list leads to the password";
    ASSERT_NE(focus(), nullptr);
    QTest::keyClicks(focus(), QString::fromLatin1(morvek::test::HashPassword));
    QTest::keyClick(focus(), Qt::Key_Return);
    ASSERT_TRUE(RunStateUnit::runState().LoggedIn) << dialogs.lastText().toStdString();
    EXPECT_EQ(RunStateUnit::runState().LoggedUserId, idOf(RecordClass::User, QStringLiteral("Anna")));
}

// The login sequence with the program's language file loaded before the window is made, as the program loads it,
// so that the language menu offers its languages.
class LoginLanguagesTest : public LoginSequenceTest
{
protected:
    void SetUp() override
    {
        m_language.emplace(langGerman, langEnglish);
        ASSERT_TRUE(m_language->loaded());
        LoginSequenceTest::SetUp();
    }
    void TearDown() override
    {
        LoginSequenceTest::TearDown();
        Unit1::loadQtTranslations(QString());
        m_language.reset();
        ListFieldsUnit::resetDictionary();
        UnitMorvek100::refreshVocabulary();
    }
    // Language > the language of that English name, chosen in the main menu with the mouse.
    void chooseLanguage(const QString& englishName)
    {
        auto* menu = form.findChild<QMenu*>(QStringLiteral("Language1"));
        ASSERT_NE(menu, nullptr);
        const QRect title = form.MainMenu1->actionGeometry(menu->menuAction());
        ASSERT_FALSE(title.isEmpty());
        QTest::mouseClick(form.MainMenu1, Qt::LeftButton, {}, title.center());
        ASSERT_TRUE(menu->isVisible());
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == englishName || a->text().endsWith(QStringLiteral("(") + englishName + QLatin1Char(')')))
                item = a;
        ASSERT_NE(item, nullptr) << englishName.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QApplication::processEvents();
    }

    // One piece of the key issued to Paula on the transfer page; its date field reads dateWord when prepared and
    // "now" once meanwhile has run.
    void issue(const QString& dateWord, const std::function<void()>& meanwhile)
    {
        const int before = db().getValue(issued, "cnt").toInt();
        showPage(shell::pgKeys);
        UnitMorvek100Win::getFrameOfPage(shell::pgKeys)->showRecord(issued);
        showPage(shell::pgTransfer);
        auto* transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
        ASSERT_NE(transfer, nullptr);
        QTest::mouseClick(transfer->IssueBtn, Qt::LeftButton);
        ASSERT_TRUE(transfer->logic().pending());
        EXPECT_EQ(transfer->TransferDateEd->text(), dateWord);
        meanwhile();
        EXPECT_EQ(transfer->TransferDateEd->text(), QStringLiteral("now"));
        ASSERT_NO_FATAL_FAILURE(executeForPaula(transfer));
        EXPECT_FALSE(transfer->logic().pending()) << dialogs.lastText().toStdString();
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.lastText().toStdString();
        EXPECT_EQ(db().getValue(issued, "cnt").toInt(), before - 1) << "one piece booked out of the cabinet";
        EXPECT_TRUE(db().getValueW(issued, "own").contains(QStringLiteral("E%1=").arg(paula)));
    }

    std::optional<morvek::test::ScopedLanguage> m_language;
};

// Each login finds every page as the program first makes it, whatever the user before left there: he logged out
// with the doors page's floor plan in place of the list, "Show deleted entries" ticked, after Language > English.
// The next user finds the list where it was first laid out, the tick off, and the pages in English: the transfer
// page's date field says "now", and Execute books with it.
TEST_F(LoginLanguagesTest, EachLoginFindsEveryPageAsTheProgramFirstMakesIt)
{
    int64_t door = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        door = db().newNamedRecord(RecordClass::Door, "T 1 Eingang", {});
    }
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    chooseLanguage(QStringLiteral("German"));
    showPage(shell::pgDoors);
    auto* doors = dynamic_cast<TFrameDoors2*>(UnitMorvek100Win::getFrameOfPage(shell::pgDoors));
    ASSERT_NE(doors, nullptr);
    auto* splitter = qobject_cast<QSplitter*>(doors->ListingFrame->parentWidget());
    ASSERT_NE(splitter, nullptr);
    const QList<int> fresh = splitter->sizes();
    const int listWidth = doors->ListingFrame->width();
    ASSERT_GT(listWidth, 100);
    clickListed(doors->ListingFrame, door);
    QListView* list = doors->ListingFrame->listBox();
    morvek::test::rightClickViewport(list, list->visualRect(list->currentIndex()).center());
    ASSERT_TRUE(clickOpenMenuItem("ShowDeletedEntries1"));
    ASSERT_TRUE(doors->ShowDeletedEntries1->isChecked());
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(doors->floorPlanShown());
    ASSERT_FALSE(doors->ListingFrame->isVisible());
    // A handover prepared in German follows the switch: its date field says "now", and Execute books with it.
    issue(QStringLiteral("jetzt"), [this] { chooseLanguage(QStringLiteral("English")); });
    logOut();

    ASSERT_TRUE(logIn(QStringLiteral("Carla"), QString::fromLatin1(morvek::test::ClearPassword)));
    showPage(shell::pgDoors);
    doors = dynamic_cast<TFrameDoors2*>(UnitMorvek100Win::getFrameOfPage(shell::pgDoors));
    ASSERT_NE(doors, nullptr);
    splitter = qobject_cast<QSplitter*>(doors->ListingFrame->parentWidget());
    ASSERT_NE(splitter, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(doors->floorPlanShown());
    EXPECT_TRUE(doors->ListingFrame->isVisible());
    EXPECT_EQ(doors->ListingFrame->width(), listWidth);
    EXPECT_EQ(splitter->sizes(), fresh);
    EXPECT_FALSE(doors->ShowDeletedEntries1->isChecked());
    EXPECT_FALSE(doors->ListingFrame->logic().showInactive);
    EXPECT_EQ(doors->FloorPlanBtn->text(), QStringLiteral("Floor plan"));

    issue(QStringLiteral("now"), [] {});
}

// What a user keeps is his own at each login, whoever logged in before: the print-only user finds his keys list as
// wide as at his first login and his tabs as they were after the administrator ticked View > Locking groups and named
// the keys by their locking; the administrator finds his tab, his naming and his list's width as he left them after
// the print-only user's login, where the pages were laid out for the rights of the user before.
TEST_F(LoginSequenceTest, EachLoginAppliesTheChoicesOfWhoLogsIn)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        for (int i = 1; i <= 4; ++i) {
            const int64_t k = db().newNamedRecord(RecordClass::Key, "S " + QByteArray::number(i), {});
            db().setValue(k, "k603", "Haupt- und Generalschließung Nord " + QByteArray::number(i));
        }
    }
    struct TSeen
    {
        int listWidth = 0;
        bool groupsTab = false;
        bool operator==(const TSeen&) const = default;
    };
    const auto keysPage = [] { return dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys)); };
    const auto seen = [&] {
        showPage(shell::pgKeys);
        TFrameKeys* keys = keysPage();
        if (!keys)
            return TSeen{};
        // The list's width is fitted to its entries once the splitter has shared its width out.
        for (int i = 0; i < 5; ++i)
            QTest::qWait(10);
        return TSeen{keys->ListingFrame->width(), form.PageControl->isTabVisible(shell::pgGroups)};
    };
    const auto logInAs = [&](const char* name, const char* password) {
        ASSERT_TRUE(logIn(QString::fromLatin1(name), QString::fromLatin1(password))) << dialogs.lastText().toStdString();
    };

    ASSERT_NO_FATAL_FAILURE(logInAs("Bernd", morvek::test::DigestPassword));
    const TSeen bernd = seen();
    EXPECT_FALSE(bernd.groupsTab);
    logOut();

    ASSERT_NO_FATAL_FAILURE(logInAs("Anna", morvek::test::HashPassword));
    showPage(shell::pgGroups);
    ASSERT_TRUE(form.PageControl->isTabVisible(shell::pgGroups));
    showPage(shell::pgKeys);
    TFrameKeys* keys = keysPage();
    ASSERT_NE(keys, nullptr);
    QListView* list = keys->ListingFrame->listBox();
    morvek::test::rightClickViewport(list, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(clickOpenMenuItem("ViewKeyLock1"));
    ASSERT_TRUE(keys->ViewKeyLock1->isChecked());
    const TSeen anna = seen();
    EXPECT_TRUE(anna.groupsTab);
    logOut();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(logInAs("Bernd", morvek::test::DigestPassword));
        const TSeen again = seen();
        EXPECT_EQ(again.listWidth, bernd.listWidth);
        EXPECT_EQ(again.groupsTab, bernd.groupsTab);
        logOut();
        ASSERT_NO_FATAL_FAILURE(logInAs("Anna", morvek::test::HashPassword));
        const TSeen annaAgain = seen();
        EXPECT_EQ(annaAgain.listWidth, anna.listWidth);
        EXPECT_EQ(annaAgain.groupsTab, anna.groupsTab);
        EXPECT_TRUE(keysPage() && keysPage()->ViewKeyLock1->isChecked()) << "his naming of the keys";
        logOut();
    }
}

// Ctrl+E on the own record of the users page in a past state, in German and then in English: the key says that a
// past state is shown, in the language chosen, and starts no edit.
// Language > English from the menu on the login page leaves the keyboard where the user types next: a user chosen,
// the password; then Enter logs in.
TEST_F(LoginLanguagesTest, ALanguageChosenOnTheLoginPageLeavesTheKeyboardInItsFields)
{
    auto* combo = form.findChild<QComboBox*>(QStringLiteral("LoginNameCombo"));
    auto* password = form.findChild<QLineEdit*>(QStringLiteral("LoginPWEd"));
    ASSERT_TRUE(combo && password);
    QApplication::setActiveWindow(&form);
    const auto focus = [] { return QApplication::focusWidget(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == combo; }, 2000));
    const int carla = combo->findText(QStringLiteral("Carla"));
    ASSERT_GE(carla, 0);
    while (combo->currentIndex() != carla && focus() == combo)
        QTest::keyClick(combo, combo->currentIndex() < carla ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(combo->currentIndex(), carla);
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        chooseLanguage(QString::fromLatin1(language));
        EXPECT_EQ(combo->currentText(), QStringLiteral("Carla"));
        // The window under the menu hands its keyboard on to the field it names; a desktop makes it the active one
        // again once the menu has gone, which the test's screen leaves to the menu.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.focusWidget() == password; }, 2000))
            << "no field has the keyboard";
    }
    QApplication::setActiveWindow(&form);
    QTest::keyClicks(focus(), QString::fromLatin1(morvek::test::ClearPassword));
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_TRUE(RunStateUnit::runState().LoggedIn) << dialogs.lastText().toStdString();
}

TEST_F(LoginLanguagesTest, CtrlEOnTheUsersPageSaysThatAPastStateIsShown)
{
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    TMiniDB* store = UnitMorvek100::mainDB();
    ASSERT_NE(store, nullptr);
    TRunState& run = RunStateUnit::runState();
    // As the program shows a past state: only looked at; a logout would then end the program.
    store->setState(TMiniDB::StateTimeTravel);
    run.TimeTravelMode = run.ChangesBlocked = true;
    const auto back = qScopeGuard([&] {
        store->setState(TMiniDB::StateNormal);
        run.TimeTravelMode = run.ChangesBlocked = false;
    });
    const int64_t anna = idOf(RecordClass::User, QStringLiteral("Anna"));
    const struct
    {
        const char* language;
        const char* text;
    } cases[] = {
        {"German", "Angezeigt wird ein früherer Datenbankstand (Zeitreise). Änderungen sind darin nicht möglich."},
        {"English", "A past state of the database is shown (time travel). Changes cannot be made to it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        chooseLanguage(QString::fromLatin1(c.language));
        showPage(shell::pgUsers);
        auto* users = dynamic_cast<TFrameUsers*>(UnitMorvek100Win::getFrameOfPage(shell::pgUsers));
        ASSERT_NE(users, nullptr);
        clickListed(users->ListingFrame, anna);
        ASSERT_EQ(users->currentId(), anna);
        QApplication::setActiveWindow(&form);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        dialogs.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
        EXPECT_FALSE(users->isEditing());
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown().first().text, QString::fromUtf8(c.text));
    }
}

// A handover's words follow a change of language: the transfer page's previous holder, a key cabinet named by its
// kind's word, speaks the language switched to; a return overview's print choice names a return protocol, as the
// print window's caption does, in either language.
TEST_F(LoginLanguagesTest, AHandoverNamesItsHoldersAndItsProtocolInTheLanguageSwitchedTo)
{
    int64_t spare = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // Kept without a cabinet of its own: its stock is named by the word "key cabinet".
        spare = db().newNamedRecord(RecordClass::Key, "Pforte 2", {});
        db().setValue(spare, "cnt", "3");
        db().setValue(spare, "total", "3");
    }
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    chooseLanguage(QStringLiteral("German"));
    showPage(shell::pgKeys);
    UnitMorvek100Win::getFrameOfPage(shell::pgKeys)->showRecord(spare);
    showPage(shell::pgTransfer);
    auto* transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    ASSERT_NE(transfer, nullptr);
    QTest::mouseClick(transfer->IssueBtn, Qt::LeftButton);
    ASSERT_TRUE(transfer->logic().pending());
    EXPECT_EQ(transfer->TransferOldOwnerEd->currentText(), QString::fromUtf8("Schlüsselschrank"));
    chooseLanguage(QStringLiteral("English"));
    EXPECT_EQ(transfer->TransferOldOwnerEd->currentText(), QStringLiteral("Key cabinet"));
    chooseLanguage(QStringLiteral("German"));
    EXPECT_EQ(transfer->TransferOldOwnerEd->currentText(), QString::fromUtf8("Schlüsselschrank"));
    transfer->logic().cancel();

    const struct
    {
        const char* language;
        const char* choice;
    } cases[] = {{"German", "Rückgabeprotokoll für Paula Prell"}, {"English", "Return protocol for Paula Prell"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        chooseLanguage(QString::fromLatin1(c.language));
        const auto choices =
            PrintSelectHandoverProtocolUnit::protocolChoices(QStringLiteral("Paula Prell"), tmReturnOverview, 0);
        ASSERT_FALSE(choices.isEmpty());
        EXPECT_EQ(choices.first().caption, QString::fromUtf8(c.choice));
    }
}

// Namesakes booked one after the other are named apart wherever a holder is named after the booking, as the person
// picker lists them, in the program's language: the keys page's holder grid and the history of the key. After
// Language > German during a handover the picker speaks German, and a namesake's German entry typed whole books him.
TEST_F(LoginLanguagesTest, NamesakesAreNamedApartWhereverAHolderIsNamed)
{
    int64_t kiraSales = 0, kiraWorks = 0, jan1 = 0, jan2 = 0, andrea777 = 0, andrea778 = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        const auto person = [this](const char* name, const char* department, const char* number) {
            const int64_t id = db().newNamedRecord(RecordClass::Person, name, {});
            db().setValue(id, "Abt", department);
            db().setValue(id, "Nr", number);
            return id;
        };
        kiraSales = person("Brandt, Kira", "Vertrieb", "");
        kiraWorks = person("Brandt, Kira", "Werkstatt", "");
        jan1 = person("Ostwald, Jan", "Wartung", "77");
        jan2 = person("Ostwald, Jan", "Wartung", "77");
        andrea777 = person("Müller, Andrea", "", "777");
        andrea778 = person("Müller, Andrea", "", "778");
        db().setValue(issued, "cnt", "10");
        db().setValue(issued, "total", "10");
    }
    ASSERT_TRUE(logIn(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    chooseLanguage(QStringLiteral("German"));
    auto* keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
    ASSERT_NE(keys, nullptr);
    TFrameTransfer* transfer = nullptr;
    const auto prepareIssue = [&] {
        showPage(shell::pgKeys);
        keys->showRecord(issued);
        showPage(shell::pgTransfer);
        transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
        ASSERT_NE(transfer, nullptr);
        QTest::mouseClick(transfer->IssueBtn, Qt::LeftButton);
        ASSERT_TRUE(transfer->logic().pending());
    };
    for (int64_t holder : {kiraSales, kiraWorks, jan1, jan2}) {
        ASSERT_NO_FATAL_FAILURE(prepareIssue());
        QComboBox* combo = transfer->TransferNewOwnerEd;
        const int index = combo->findData(QVariant::fromValue<qlonglong>(holder));
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        dialogs.clear();
        QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
        ASSERT_FALSE(transfer->logic().pending()) << dialogs.lastText().toStdString();
    }
    // Prepared in English, switched to German: the list tells the namesakes apart in German, and one's entry typed
    // whole books him.
    chooseLanguage(QStringLiteral("English"));
    ASSERT_NO_FATAL_FAILURE(prepareIssue());
    chooseLanguage(QStringLiteral("German"));
    QComboBox* combo = transfer->TransferNewOwnerEd;
    EXPECT_EQ(combo->itemText(combo->findData(QVariant::fromValue<qlonglong>(andrea777))),
              QString::fromUtf8("Müller, Andrea (Nr. 777)"));
    QApplication::setActiveWindow(&form);
    // Typed key by key; a letter beyond ASCII comes as its text, as a keyboard layout sends it.
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    QTest::qWait(1);
    for (const QChar c : QString::fromUtf8("Müller, Andrea (Nr. 777)")) {
        QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : combo->lineEdit();
        if (c.unicode() < 128) {
            QTest::keyClick(keys, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, keys, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, keys, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : combo->lineEdit(),
                    Qt::Key_Tab);
    dialogs.clear();
    QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(transfer->logic().pending()) << dialogs.lastText().toStdString();
    EXPECT_TRUE(db().getValueW(issued, "own").contains(QStringLiteral("E%1=").arg(andrea777)));
    EXPECT_FALSE(db().getValueW(issued, "own").contains(QStringLiteral("E%1=").arg(andrea778)));

    const QString jan = QStringLiteral("Ostwald, Jan (Wartung, %1 77, ID %2)");
    const struct
    {
        const char* language;
        const char* number;
    } languages[] = {{"German", "Nr."}, {"English", "No."}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        chooseLanguage(QString::fromLatin1(l.language));
        const QString number = QString::fromLatin1(l.number);
        const QStringList named = {QStringLiteral("Brandt, Kira (Vertrieb)"), QStringLiteral("Brandt, Kira (Werkstatt)"),
                                   jan.arg(number).arg(jan1), jan.arg(number).arg(jan2),
                                   QString::fromUtf8("Müller, Andrea (%1 777)").arg(number)};
        showPage(shell::pgKeys);
        keys->showRecord(issued);
        QApplication::processEvents();
        const QStringList grid = morvek::test::gridColumn(keys->OwnersGrid, 0);
        for (const QString& name : named)
            EXPECT_EQ(grid.count(name), 1) << name.toStdString() << " in " << grid.join('|').toStdString();

        QTest::mouseClick(keys->KeyHistoryBtn, Qt::LeftButton);
        auto* history = dynamic_cast<TFrameHistory*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory));
        ASSERT_NE(history, nullptr);
        const QStringList parties = morvek::test::gridColumn(history->HistoryGrid, HistoryLogic::ColParty);
        for (const QString& name : named)
            EXPECT_EQ(parties.count(name), 1) << name.toStdString() << " in " << parties.join('|').toStdString();
    }
}

} // namespace
