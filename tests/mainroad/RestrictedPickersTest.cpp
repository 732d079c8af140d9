#include "pages/DisallowFormUnit.h"
#include "pages/FramePersons2Unit.h"
#include "platform/desktop/QtDialogs.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/UserAuthUnit.h"
#include "tests/mainroad/MainWindowSession.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace morvek::test {
namespace {

// The roles that meet the pickers differently: the front desk with a building hidden from him, who may edit
// persons; somebody who only prints; the administrator looking at a past state of the data.
enum TRole
{
    Desk,
    PrintOnly,
    TimeTravel
};

TUserAuthArray rightsOf(TRole role)
{
    TUserAuthArray rights;
    rights.fill(role == TimeTravel ? UaYesAll : UaNo);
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
        installProgramServices(dialogs);

        mensa = db().newNamedRecord(RecordClass::Building, "K01 Mensa", {});
        library = db().newNamedRecord(RecordClass::Building, "K02 Bibliothek", {});
        paula = db().newNamedRecord(RecordClass::Person, "Paula Prell", {});
        db().link(paula, library, RecordClass::Person, RecordClass::Building);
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
        static const char* const roles[] = {"desk", "printonly", "timetravel"};
        return QStringLiteral("%1-%2-%3")
            .arg(QLatin1String(what), QLatin1String(roles[role()]),
                 std::get<1>(GetParam()) == langGerman ? QStringLiteral("de") : QStringLiteral("en"));
    }
    static bool offers(const QComboBox* combo, int64_t id)
    {
        return combo->findData(QVariant::fromValue<qlonglong>(id)) >= 0;
    }

    std::optional<ScopedLanguage> language;
    platform::ScriptedDialogs dialogs;
    TMorvekForm form;
    TFramePersons* persons = nullptr;
    int64_t mensa = 0, library = 0, paula = 0;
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

std::string paramName(const ::testing::TestParamInfo<std::tuple<TRole, uint8_t>>& info)
{
    static const char* const roles[] = {"DeskWithAHiddenBuilding", "PrintOnly", "TimeTravel"};
    return std::string(roles[std::get<0>(info.param)]) + (std::get<1>(info.param) == langGerman ? "German" : "English");
}

INSTANTIATE_TEST_SUITE_P(Roles, RestrictedPickersTest,
                         ::testing::Combine(::testing::Values(Desk, PrintOnly, TimeTravel),
                                            ::testing::Values(langGerman, langEnglish)),
                         paramName);

} // namespace
} // namespace morvek::test
