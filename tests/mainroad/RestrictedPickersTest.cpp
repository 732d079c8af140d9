#include "exchange/ExcelUnit.h"
#include "foundation/TableUnit.h"
#include "pages/DisallowFormUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/desktop/QtDialogs.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/windows/HandoverProtocolFieldsFrameUnit.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UniquePiecesUnit.h"
#include "store/UserAuthUnit.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/mainroad/ModalAnswers.h"
#include "tests/support/GridMouse.h"
#include "tools/StampedKeysFrameUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace morvek::test {
namespace {

// The roles that meet the pickers differently: the front desk with a building hidden from him, who may edit
// persons; somebody who only prints; the administrator looking at a past state of the data, and at the present one.
enum TRole
{
    Desk,
    PrintOnly,
    TimeTravel,
    Admin
};

TUserAuthArray rightsOf(TRole role)
{
    TUserAuthArray rights;
    rights.fill(role == TimeTravel || role == Admin ? UaYesAll : UaNo);
    rights[UserCanPrint] = UaYesAll;
    if (role == Desk)
        for (TUserAuthIndex right : {UserCanEditPersons, UserCanKeyIssue, UserCanKeyReturn, UserCanKeyLost})
            rights[right] = UaYesAll;
    rights[UserCan_Last_AllesVerboten] = UaNo;
    return rights;
}

// Saves pictures of the window (and of a list dropped down from it) at both screen sizes where MORVEK_SHOTS names
// a folder.
void shoot(QWidget* window, const QString& name, QComboBox* dropped = nullptr)
{
    const QString shots = qEnvironmentVariable("MORVEK_SHOTS");
    if (shots.isEmpty())
        return;
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        window->resize(size);
        QApplication::processEvents();
        const QString base = QStringLiteral("%1/%2-%3").arg(shots, name).arg(size.width());
        window->grab().save(base + QStringLiteral(".png"));
        if (dropped) {
            dropped->showPopup();
            QApplication::processEvents();
            dropped->view()->window()->grab().save(base + QStringLiteral("-list.png"));
            dropped->hidePopup();
        }
    }
}

class RestrictedPickersTest : public MainWindowFixture,
                              public ::testing::WithParamInterface<std::tuple<TRole, uint8_t>>
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t lang = std::get<1>(GetParam());
        language.emplace(lang, lang == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language->loaded());
        ListFieldsUnit::resetDictionary();
        UnitMorvek100::refreshVocabulary();
        PrintWindowsUnit::installPrintServices();
        installProgramServices(dialogs);
        MorvekDatasetInfoUnit::setSpreadsheetExport([](const TTable& table, const QString& fileName) {
            return ExcelUnit::saveTableToSpreadsheet(&table, 0, 0, fileName, ExcelUnit::FormatByName);
        });

        mensa = db().newNamedRecord(RecordClass::Building, "K01 Mensa", {});
        library = db().newNamedRecord(RecordClass::Building, "K02 Bibliothek", {});
        paula = db().newNamedRecord(RecordClass::Person, "Paula Prell", {});
        db().link(paula, library, RecordClass::Person, RecordClass::Building);
        // A door in each building, a key for each and a campus key that opens both, the Mensa's door first. A guest
        // of no building holds the Mensa's key and the campus key, the Mensa's cook a piece of the campus key.
        const auto door = [this](int64_t house, const char* name, const char* roomNumber, const char* room) {
            const int64_t d = db().newNamedRecord(RecordClass::Door, name, {});
            db().link(d, house, RecordClass::Door, RecordClass::Building);
            db().setValue(d, "romn", roomNumber);
            db().setValue(d, "rom", room);
            const int64_t c = db().newNamedRecord(RecordClass::Cylinder, QByteArray(name) + " Zylinder", {});
            db().link(d, c, RecordClass::Door, RecordClass::Cylinder);
            return std::pair{d, c};
        };
        std::tie(mensaDoor, mensaCylinder) = door(mensa, "Mensa Eingang", "M 0.01", "Mensa Saal");
        std::tie(libraryDoor, libraryCylinder) = door(library, "Bibliothek Eingang", "B 1.02", "Bibliothek Lesesaal");
        mensaKey = db().newNamedRecord(RecordClass::Key, "Mensa Schlüssel", {});
        db().link(mensaKey, mensaCylinder, RecordClass::Key, RecordClass::Cylinder);
        campusKey = db().newNamedRecord(RecordClass::Key, "Campus Schlüssel", {});
        db().link(campusKey, mensaDoor, RecordClass::Key, RecordClass::Door);
        db().link(campusKey, mensaCylinder, RecordClass::Key, RecordClass::Cylinder);
        db().link(campusKey, libraryCylinder, RecordClass::Key, RecordClass::Cylinder);
        guest = db().newNamedRecord(RecordClass::Person, "Gast ohne Haus", {});
        cook = db().newNamedRecord(RecordClass::Person, "Mensa Koch", {});
        db().link(cook, mensa, RecordClass::Person, RecordClass::Building);
        hold(mensaKey, guest, QString());
        hold(campusKey, guest, QString());
        hold(campusKey, cook, QStringLiteral("C-1"));
        ASSERT_NE(UniquePiecesUnit::findOrCreatePiece(campusKey, QStringLiteral("C-1"), ProgramOwnWrite), 0);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        TRunState& run = RunStateUnit::runState();
        if (role() == TimeTravel) {
            run.TimeTravelMode = run.ChangesBlocked = true;
            db().setState(TMiniDB::StateTimeTravel);
        }
        UserAuthUnit::CurrentUserAuth().rights = rightsOf(role());
        if (role() == Desk)
            UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(mensa);
        showMainWindow(form, user);
        if (HasFatalFailure())
            return;
        // As the user's language is applied after his login: the window was made with its design texts.
        Unit1::applyLanguage(lang);
        UnitMorvek100Win::applyRightsToTabs();
        form.switchToPage(shell::pgPersons, true);
        persons = dynamic_cast<TFramePersons*>(UnitMorvek100Win::getFrameOfPage(shell::pgPersons));
        ASSERT_NE(persons, nullptr);
    }
    void TearDown() override
    {
        MorvekDatasetInfoUnit::setSpreadsheetExport({});
        form.hide();
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        if (role() == TimeTravel)
            HistoryUnit::historyLogs().setWritable(true);
        removeProgramServices();
        platform::setDialogs(&m_ui->dialogs);
        language.reset();
        MainWindowFixture::TearDown();
    }
    TRole role() const { return std::get<0>(GetParam()); }
    QString shotName(const char* what) const
    {
        static const char* const roles[] = {"desk", "printonly", "timetravel", "admin"};
        return QStringLiteral("%1-%2-%3")
            .arg(QLatin1String(what), QLatin1String(roles[role()]),
                 std::get<1>(GetParam()) == langGerman ? QStringLiteral("de") : QStringLiteral("en"));
    }
    static bool offers(const QComboBox* combo, int64_t id)
    {
        return combo->findData(QVariant::fromValue<qlonglong>(id)) >= 0;
    }

    // A piece of the key held by the person (copy: its marking), in cabinet A.
    void hold(int64_t item, int64_t person, const QString& copy)
    {
        QByteArray holdings = db().getValue(item, "own");
        holdings += (holdings.isEmpty() ? "" : ";") +
                    QStringLiteral("E%1=1|2024-03-01||||%2||08:15|%3").arg(person).arg(copy).arg(cabA).toUtf8();
        db().setValue(item, "own", holdings);
        db().link(item, person, RecordClass::Key, RecordClass::Person);
    }
    // The person chosen in the persons page's list, as the user clicks it there.
    bool choosePerson(int64_t person)
    {
        form.switchToPage(shell::pgPersons, true);
        QListView* box = persons->ListingFrame->listBox();
        const int row = persons->ListingFrame->model()->rowOf(person);
        if (row < 0)
            return false;
        const QModelIndex at = persons->ListingFrame->model()->index(row, 0);
        box->scrollTo(at);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualRect(at).center());
        return persons->currentId() == person;
    }
    // Every text of the grid, one line per row, cells joined by "|".
    static QStringList gridRows(const TStringGrid* grid)
    {
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->colCount(); ++c)
                cells << grid->cell(c, r);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    bool hidesMensa() const { return role() == Desk; }

    std::optional<ScopedLanguage> language;
    platform::ScriptedDialogs dialogs;
    TMorvekForm form;
    TFramePersons* persons = nullptr;
    int64_t mensa = 0, library = 0, paula = 0;
    int64_t mensaDoor = 0, mensaCylinder = 0, libraryDoor = 0, libraryCylinder = 0, mensaKey = 0, campusKey = 0;
    int64_t guest = 0, cook = 0;
};

// The persons page after the login of each role: the desk user with "K01 Mensa" hidden finds it neither in the
// building filter nor in the building field of a person he edits, so no person is moved where he would lose sight of
// it; whoever may see the building finds it in the filter.
TEST_P(RestrictedPickersTest, ThePersonsPageOffersNoBuildingHiddenFromTheUser)
{
    persons->showRecord(paula);
    QComboBox* filter = persons->buildingFilterCombo();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(offers(filter, mensa), role() != Desk);
    EXPECT_TRUE(offers(filter, library));
    shoot(&form, shotName("persons-filter"), filter);
    if (role() != Desk)
        return;
    ASSERT_TRUE(persons->EdBtn->isEnabled());
    QTest::mouseClick(persons->EdBtn, Qt::LeftButton);
    ASSERT_NE(persons->editState(), TFrameMotherState::Browse);
    EXPECT_FALSE(offers(persons->HouseCombo, mensa)) << "a person moved there would leave the user's own lists";
    EXPECT_TRUE(offers(persons->HouseCombo, library));
    shoot(&form, shotName("persons-edit"), persons->HouseCombo);
    persons->CancelBtnClick();
}

// The restrictions window with a move waiting, in each role's session: Escape is answered by one box in the user's
// language that names the two buttons ending the wait, and the move stays.
TEST_P(RestrictedPickersTest, TheRestrictionsWindowTellsWhatToPressWhileAMoveWaits)
{
    TDisallowForm* window = DisallowFormUnit::ensureForm();
    window->loadFor(user);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_GT(window->AllBox2->count(), 0);
    window->AllBox2->setCurrentRow(0);
    QTest::mouseClick(window->DisallowBtn2, Qt::LeftButton);
    ASSERT_FALSE(window->CloseBtn->isEnabled());
    dialogs.clear();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->DisBox2->count(), 1);
    ASSERT_EQ(dialogs.shown().size(), 1);
    const QString told = dialogs.lastText();
    for (const QPushButton* button : {window->SaveBtn, window->UndoBtn})
        EXPECT_TRUE(told.contains(QLatin1Char('"') + button->text() + QLatin1Char('"'))) << told.toStdString();
    EXPECT_EQ(told.contains(QStringLiteral("Klicken")), std::get<1>(GetParam()) == langGerman) << told.toStdString();

    if (!qEnvironmentVariableIsEmpty("MORVEK_SHOTS")) {
        shoot(window, shotName("restrictions-waiting"));
        // The box as the program shows it.
        platform::QtDialogs real;
        platform::setDialogs(&real);
        QTimer::singleShot(500, window, [&] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->grab().save(QStringLiteral("%1/%2.png")
                                     .arg(qEnvironmentVariable("MORVEK_SHOTS"), shotName("restrictions-box")));
            real.closeRunningDialog();
        });
        QTest::keyClick(window, Qt::Key_Escape);
        platform::setDialogs(&dialogs);
    }
    QTest::mouseClick(window->UndoBtn, Qt::LeftButton);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// The persons page's keys grid with the building, room number, room and door of each key added through "View ...":
// for the guest, who belongs to no building, the desk user with the Mensa hidden finds neither its key nor a door,
// room or building of it; the campus key he sees stands with its door in the library. Whoever sees the Mensa finds
// both keys and the Mensa's door standing for the campus key, the first it opens.
TEST_P(RestrictedPickersTest, ThePersonsKeysGridNamesNothingHiddenFromTheUser)
{
    if (role() == TimeTravel)
        GTEST_SKIP() << "a past state takes no new columns";
    ASSERT_TRUE(choosePerson(guest));
    {
        // The columns are a setting of texts, chosen by whoever may change it.
        TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
        const TUserAuthArray own = auth.rights;
        auth.rights = rightsOf(Admin);
        Answers answers(&form);
        bool saved = false;
        answers.next<THandoverProtocolFieldsFrame>([&](THandoverProtocolFieldsFrame* f) {
            for (int row = 0; row < f->Box->count(); ++row) {
                const int32_t code = f->lines().at(row).code;
                if (code != ItemTableOfAPersonUnit::icBuilding && code != ItemTableOfAPersonUnit::icRoomNumber &&
                    code != ItemTableOfAPersonUnit::icRoom && code != ItemTableOfAPersonUnit::icDoor)
                    continue;
                f->Box->setFocus();
                f->Box->setCurrentRow(row);
                QTest::keyClick(f->Box, Qt::Key_Space);
            }
            saved = f->SaveBtn->isEnabled();
            if (saved)
                QTest::mouseClick(f->SaveBtn, Qt::LeftButton);
            else
                f->hostWindowFrame()->cancelBtnClick();
        });
        morvek::test::rightClickViewport(persons->KeyGrid, QPoint(10, 10));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(morvek::test::clickMenuItem(menu, "KeysView1"));
        auth.rights = own;
        ASSERT_TRUE(saved);
    }
    ASSERT_TRUE(choosePerson(guest));
    const QStringList rows = gridRows(persons->KeyGrid);
    const QString all = rows.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Campus Schlüssel"))) << all.toStdString();
    if (hidesMensa()) {
        EXPECT_FALSE(all.contains(QStringLiteral("Mensa"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("K01"))) << all.toStdString();
        // The door the campus key opens in a building the user sees stands for it.
        for (const char* text : {"K02 Bibliothek", "B 1.02", "Bibliothek Lesesaal", "Bibliothek Eingang"})
            EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text << ": " << all.toStdString();
    } else {
        for (const char* text : {"Mensa Schlüssel", "K01 Mensa", "M 0.01", "Mensa Saal", "Mensa Eingang"})
            EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text << ": " << all.toStdString();
    }
    shoot(&form, shotName("persons-keys"));

    // The handover protocol of the same columns is a document the guest signs: it names every key he holds and
    // the door standing for each, whoever prints it.
    TItemTableOfAPerson protocol;
    protocol.fillForPerson(guest, UnitMorvek100::getLendPrintFields(), true, false, false, true,
                           TItemTableOfAPerson::TNaming::Document);
    QStringList printed;
    for (int r = 0; r < protocol.count(); ++r)
        for (int c = 0; c < protocol.at(r)->count(); ++c)
            printed << protocol.at(r)->getCellText(c);
    for (const char* text : {"Mensa Schlüssel", "Campus Schlüssel", "K01 Mensa", "Mensa Eingang"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(text))) << text << ": " << printed.join('|').toStdString();
}

// "Add all keys to the basket (return)" on the guest's keys puts in the keys the user sees and names no other, in
// the basket or in a message.
TEST_P(RestrictedPickersTest, AllKeysOfAPersonGoIntoTheBasketAsFarAsTheUserSeesThem)
{
    if (role() == TimeTravel || role() == PrintOnly)
        GTEST_SKIP() << "takes nothing back";
    BasketWinUnit::clearBasket();
    ASSERT_TRUE(choosePerson(guest));
    dialogs.clear();
    QMenu* menu = morvek::test::openGridRowMenu(persons->KeyGrid, 1);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(morvek::test::clickMenuItem(menu, "TakeBackAllMenu1"));
    QStringList items;
    TBasketTable* basket = BasketWinUnit::getBasketTable(false);
    ASSERT_NE(basket, nullptr);
    for (int i = 1; i < basket->count(); ++i)
        if (const TBasketRow* row = basket->basketRow(i); row && row->itemId != 0)
            items << QString::fromUtf8(db().getName(row->itemId));
    for (const platform::MessageRequest& shown : dialogs.shown())
        items << shown.text;
    const QString all = items.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("Campus Schlüssel"))) << all.toStdString();
    EXPECT_EQ(all.contains(QStringLiteral("Mensa")), !hidesMensa()) << all.toStdString();
    BasketWinUnit::clearBasket();
    BasketWinUnit::hideBasket();
}

// The persons list exported from the persons page: its keys column names for the guest only the keys his keys list
// shows the user.
TEST_P(RestrictedPickersTest, ThePersonsExportNamesOnlyTheKeysTheUserSees)
{
    if (role() == TimeTravel)
        GTEST_SKIP() << "a past state is not exported here";
    ASSERT_TRUE(choosePerson(guest));
    const QString file = folder() + QStringLiteral("/Personen.xlsx");
    dialogs.queueFileName(file);
    {
        Answers answers(&form);
        answers.next<TPrintSelectFrame>([](TPrintSelectFrame* f) {
            QTest::mouseClick(f->ExcelRadio, Qt::LeftButton, {}, QPoint(6, f->ExcelRadio->height() / 2));
            f->hostWindowFrame()->okBtnClick();
        });
        QTest::mouseClick(persons->PrintBtn, Qt::LeftButton);
    }
    TTable table;
    TReadExcel reader;
    ASSERT_TRUE(reader.open(file) && reader.toTable(&table)) << file.toStdString();
    QStringList cells;
    for (int r = 0; r < table.count(); ++r)
        for (int c = 0; c < table.at(r)->count(); ++c)
            if (const TTableCell* cell = table.getCell(c, r))
                cells << cell->getText();
    const QString all = cells.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("Campus Schlüssel"))) << all.toStdString();
    EXPECT_EQ(all.contains(QStringLiteral("Mensa")), !hidesMensa()) << all.toStdString();
}

// The marked copies of the campus key, opened from the keys page: the row of the Mensa's cook, whom the desk user
// does not see, offers him neither Return nor Loss, and either pressed anyway is refused in the window, so the
// transfer page never names the cook as previous holder; whoever sees the cook is offered both.
TEST_P(RestrictedPickersTest, TheMarkedCopiesActOnNoHolderHiddenFromTheUser)
{
    if (role() == TimeTravel || role() == PrintOnly)
        GTEST_SKIP() << "hands over nothing";
    form.switchToPage(shell::pgKeys, true);
    auto* keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
    ASSERT_NE(keys, nullptr);
    keys->showRecord(campusKey);
    for (const char* name : {"ReturnMenu", "LostMenu"}) {
        SCOPED_TRACE(name);
        dialogs.clear();
        bool offered = false, seen = false;
        int chosen = -1;
        Answers answers(&form);
        answers.next<TStampedKeysFrame>([&](TStampedKeysFrame* f) {
            for (int row = f->Grid->fixedRows(); row < f->Grid->rowCount(); ++row) {
                const auto* line = dynamic_cast<const TUniquePieces_LineInfo*>(f->Grid->object(0, row));
                if (!line || !line->entry || line->entry->holderId != cook)
                    continue;
                seen = true;
                EXPECT_EQ(f->Grid->cell(5, row).contains(QStringLiteral("Koch")), !hidesMensa());
                QMenu* menu = morvek::test::openGridRowMenu(f->Grid, row);
                ASSERT_NE(menu, nullptr);
                QAction* item = f->findChild<QAction*>(QString::fromLatin1(name));
                ASSERT_NE(item, nullptr);
                offered = item->isEnabled();
                menu->close();
                if (hidesMensa()) {
                    // Pressed anyway: refused where it was not offered.
                    item->setEnabled(true);
                    item->trigger();
                    chosen = f->ChosenAction;
                }
            }
            f->hostWindowFrame()->cancelBtnClick();
        });
        QTest::mouseClick(keys->KeyStampBtn, Qt::LeftButton);
        ASSERT_TRUE(seen);
        EXPECT_EQ(offered, !hidesMensa());
        if (hidesMensa()) {
            EXPECT_EQ(chosen, 0);
            ASSERT_EQ(dialogs.shown().size(), 1);
            EXPECT_TRUE(dialogs.lastText().startsWith(UnitMorvek100::getText(65))) << dialogs.lastText().toStdString();
        }
    }
}

std::string paramName(const ::testing::TestParamInfo<std::tuple<TRole, uint8_t>>& info)
{
    static const char* const roles[] = {"DeskWithAHiddenBuilding", "PrintOnly", "TimeTravel", "Administrator"};
    return std::string(roles[std::get<0>(info.param)]) + (std::get<1>(info.param) == langGerman ? "German" : "English");
}

INSTANTIATE_TEST_SUITE_P(Roles, RestrictedPickersTest,
                         ::testing::Combine(::testing::Values(Desk, PrintOnly, TimeTravel, Admin),
                                            ::testing::Values(langGerman, langEnglish)),
                         paramName);

} // namespace
} // namespace morvek::test
