// What a user switches while windows stay made: the main window's pages (the doors page's floor plan taken full
// screen from another page) and the program's language (the windows kept for the run and the texts they show).

#include "exchange/BookingUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameLimitsUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PagesUnit.h"
#include "platform/Dialogs.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/ViewServices.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MandantUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/WhenModalShows.h"
#include "tests/support/WindowTexts.h"
#include "tools/DemoTour.h"
#include "tools/KsSelFormUnit.h"
#include "tools/SpecialDeleteUnit.h"
#include "tools/ToolsUnit.h"
#include "views/FloorPlanFrameUnit.h"
#include "views/FloorplanDoorsUnit.h"
#include "views/FloorplanFormUnit.h"
#include "views/RelationsUnit.h"
#include "views/ViewsUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

using morvek::test::MainWindowFixture;
using morvek::test::whenModalShows;

namespace {

// The main window with its real pages, logged in with every right, in the language the test starts in.
class SwitchingTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_oldRoot = MandantUnit::dataRoot();
        // Plan pictures below the test's folder.
        MandantUnit::dataRoot() = folder() + QLatin1Char('/');
        ASSERT_NO_FATAL_FAILURE(morvek::test::installProgramServicesInGerman(m_language, m_ui->dialogs));

        building = db().newNamedRecord(RecordClass::Building, "Haus Plan", {});
        door = db().newNamedRecord(RecordClass::Door, "Tür 101", {});
        db().setValueW(door, "flr", QStringLiteral("EG"));
        db().link(door, building, RecordClass::Door, RecordClass::Building);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        QImage plan(600, 400, QImage::Format_RGB32);
        plan.fill(Qt::white);
        const QString picture = FloorplanDoorsUnit::floorplanPictureFile(building, QStringLiteral("EG"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
        ASSERT_TRUE(plan.save(picture, "JPG", 95));

        morvek::test::showMainWindow(form, user);
        if (HasFatalFailure())
            return;
        // The tabs the user clicks, shown as after a login.
        form.switchToPage(shell::pgDoors, true);
        form.switchToPage(shell::pgKeys, true);
        QApplication::setActiveWindow(&form);
    }
    void TearDown() override
    {
        RelationsUnit::destroyRelationsForm();
        BookingUnit::freeBookingForm();
        form.hide();
        morvek::test::removeProgramServices();
        Unit1::loadQtTranslations(QString());
        ListFieldsUnit::resetDictionary();
        // The main window takes the data root as the program's data folder: the test's folder goes with it.
        MandantUnit::dataRoot() = m_oldRoot;
        MainWindowFixture::TearDown();
    }

    // The page's tab clicked, as the user changes pages.
    void clickTab(int page)
    {
        auto* tabs = form.PageControl->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        ASSERT_EQ(form.PageControl->currentIndex(), page);
    }
    TFrameDoors2* doorsPage() { return dynamic_cast<TFrameDoors2*>(UnitMorvek100Win::getFrameOfPage(shell::pgDoors)); }

    QString m_oldRoot;
    int64_t building = 0, door = 0;
    std::optional<morvek::test::ScopedLanguage> m_language;
    TMorvekForm form;
};

// "Grundriss" on the doors page puts the plan in the list's place; from the keys page F8 takes it full screen and
// Escape ends that; back on the doors page the plan still stands where it stood, and "Grundriss" gives the list
// back and takes the plan again, each with the pane's width.
TEST_F(SwitchingTest, TheDoorsPagesPlanStaysAfterTheFullScreenPlanWasOpenedFromAnotherPage)
{
    clickTab(shell::pgDoors);
    TFrameDoors2* doors = doorsPage();
    ASSERT_NE(doors, nullptr);
    doors->showRecord(door);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    QWidget* plan = doors->FloorPlanFrame;
    ASSERT_TRUE(plan->isVisible());
    const int paneWidth = plan->width();
    ASSERT_GT(paneWidth, 100);
    EXPECT_FALSE(doors->ListingFrame->isVisible());

    clickTab(shell::pgKeys);
    bool hosted = false;
    whenModalShows([&](QWidget* modal) {
        hosted = modal->objectName() == QLatin1String("FloorplanForm") && plan->window() == modal;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QTest::keyClick(&form, Qt::Key_F8);
    EXPECT_TRUE(hosted) << "F8 did not show the plan full screen";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    clickTab(shell::pgDoors);
    QApplication::processEvents();
    EXPECT_TRUE(plan->isVisible());
    EXPECT_EQ(plan->width(), paneWidth);
    EXPECT_FALSE(doors->ListingFrame->isVisible());

    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(plan->isVisible());
    EXPECT_TRUE(doors->ListingFrame->isVisible());
    EXPECT_GT(doors->ListingFrame->width(), 100);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(plan->isVisible());
    EXPECT_EQ(plan->width(), paneWidth);
}

// A handover asked for on the transfer page while no key is chosen: the message's button says it leads to the keys,
// and there the list of keys has the keyboard, so that the user picks one by typing or with the arrow keys.
TEST_F(SwitchingTest, AHandoverWithoutAKeyLeadsToTheKeysListWithTheKeyboard)
{
    auto* keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
    ASSERT_NE(keys, nullptr);
    keys->clearRecord();
    ASSERT_EQ(FrameKeysUnit::CurrentKeyId, 0);
    form.switchToPage(shell::pgTransfer, true);
    shell::RecordPage* transfer = UnitMorvek100Win::getFrameOfPage(shell::pgTransfer);
    ASSERT_NE(transfer, nullptr);
    auto* issue = transfer->widget()->findChild<QPushButton*>(QStringLiteral("IssueBtn"));
    ASSERT_NE(issue, nullptr);
    for (const uint8_t language : {langGerman, langEnglish}) {
        SCOPED_TRACE(language);
        Unit1::applyLanguage(language);
        form.switchToPage(shell::pgTransfer, true);
        m_ui->dialogs.clear();
        m_ui->dialogs.queueAnswer(platform::drYes);
        QTest::mouseClick(issue, Qt::LeftButton);
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        const platform::MessageRequest& asked = m_ui->dialogs.shown().constFirst();
        EXPECT_TRUE(asked.text.startsWith(language == langGerman ? QStringLiteral("Bitte wählen Sie erst einen Schlüssel")
                                                                 : QStringLiteral("Please choose a key first")))
            << asked.text.toStdString();
        EXPECT_EQ(asked.buttonCaptions.value(platform::drYes),
                  language == langGerman ? QStringLiteral("Schlüssel wählen") : QStringLiteral("Choose a key"));
        QApplication::processEvents();
        EXPECT_EQ(form.PageControl->currentIndex(), shell::pgKeys);
        EXPECT_EQ(QApplication::focusWidget(), keys->ListingFrame->listBox())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
}

// The tour over the real pages: it chooses the person the list shows first (not the one made first), the step on
// the access lists ticks "alle Türen auflisten" so that the door list shows and is framed, and where a frame meets
// the tour's panel the panel stays on top, its text readable.
TEST_F(SwitchingTest, TheTourShowsAndFramesTheDoorListOfTheFirstListedPerson)
{
    const int64_t madeFirst = db().newNamedRecord(RecordClass::Person, "Zander, Zoe", {});
    const int64_t listedFirst = db().newNamedRecord(RecordClass::Person, "Adler, Anton", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    UnitMorvek100Win::refreshAllPages(false);
    PgmSet().programFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    form.switchToPage(shell::pgPersons, true);
    auto* persons = dynamic_cast<TFramePersons*>(UnitMorvek100Win::getFrameOfPage(shell::pgPersons));
    ASSERT_NE(persons, nullptr);
    persons->clearRecord();
    ASSERT_FALSE(persons->ShowAllDoorsCheck->isChecked());
    ASSERT_TRUE(DemoTourUnit::startDemoTour());
    DemoTourUnit::TDemoTour* tour = DemoTourUnit::demoTour();
    ASSERT_NE(tour, nullptr);

    const auto barsBelowPanel = [&] {
        const QObjectList stack = form.children();
        const qsizetype panel = stack.indexOf(tour->panel());
        for (int i = 0; i < 4; ++i) {
            auto* bar = form.findChild<QFrame*>(QStringLiteral("DemoTourBar%1").arg(i), Qt::FindDirectChildrenOnly);
            if (bar && bar->isVisible() && bar->geometry().intersects(tour->panel()->geometry()) &&
                stack.indexOf(bar) > panel)
                return false;
        }
        return true;
    };
    while (tour->stepIndex() < 9) {
        QTest::mouseClick(tour->nextButton(), Qt::LeftButton);
        QApplication::processEvents();
        SCOPED_TRACE(tour->stepIndex());
        EXPECT_TRUE(barsBelowPanel());
        if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/tour-step-%1.png").arg(tour->stepIndex()));
    }
    EXPECT_EQ(persons->currentId(), listedFirst);
    EXPECT_NE(persons->currentId(), madeFirst);
    EXPECT_TRUE(persons->ShowAllDoorsCheck->isChecked());
    EXPECT_TRUE(persons->ZugangPageControl->isVisible());
    EXPECT_EQ(tour->markedFirst(), persons->ZugangPageControl);
    auto* top = form.findChild<QFrame*>(QStringLiteral("DemoTourBar0"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isVisible());
    const QPoint corner = persons->ZugangPageControl->mapTo(&form, QPoint(0, 0));
    EXPECT_EQ(top->geometry().left(), corner.x() - 12);

    QTest::mouseClick(tour->endButton(), Qt::LeftButton);
    EXPECT_FALSE(persons->ShowAllDoorsCheck->isChecked());
    EXPECT_FALSE(persons->ZugangPageControl->isVisible());
}

// The texts a user reads in the windows that stay made for the run, switched from one language to the other through
// the language menu's routine: what still reads as before the switch, though the language file has it in the
// language switched to, or has no such text at all.
QStringList leftOver(const QMap<QString, QString>& before, const QMap<QString, QString>& after, uint8_t language)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-zÄÖÜäöüß]{4,}"));
    QStringList left;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const QString& text = it.value();
        if (before.value(it.key()) != text || !text.contains(word))
            continue;
        if (!LngUnit::findGroupOfText(LngEnv(), nullptr, text, language, false, nullptr))
            left << it.key() + QStringLiteral(": ") + text;
    }
    return left;
}

class LanguageSwitchTest : public SwitchingTest, public ::testing::WithParamInterface<uint8_t>
{
};

TEST_P(LanguageSwitchTest, EveryKeptWindowReadsInTheLanguageSwitchedTo)
{
    const uint8_t from = GetParam();
    const uint8_t to = from == langGerman ? langEnglish : langGerman;
    Unit1::applyLanguage(from);
    QApplication::processEvents();

    struct TCase
    {
        const char* window;
        // Opens the window (or does what shows the texts) and gives its texts; called again after the switch.
        std::function<QMap<QString, QString>(bool again)> texts;
    };
    const std::vector<TCase> cases = {
        {"relations window: its empty grid after a listing",
         [&](bool again) {
             if (!again) {
                 // Listed, then closed: the window gives its rows back and keeps its column titles.
                 whenModalShows([](QWidget* modal) {
                     auto* relations = qobject_cast<TRelationsForm*>(modal);
                     ASSERT_NE(relations, nullptr);
                     QTest::mouseClick(relations->ListBtn, Qt::LeftButton);
                     QTest::mouseClick(relations->CloseBtn, Qt::LeftButton);
                 });
                 RelationsUnit::showRelations();
             }
             TRelationsForm* relations = RelationsUnit::relationsForm(false);
             EXPECT_NE(relations, nullptr);
             return relations ? morvek::test::windowTexts(relations) : QMap<QString, QString>();
         }},
        {"doors page: the floor-plan panel",
         [&](bool again) {
             if (!again) {
                 clickTab(shell::pgDoors);
                 doorsPage()->showRecord(door);
                 QTest::mouseClick(doorsPage()->FloorPlanBtn, Qt::LeftButton);
             }
             return morvek::test::windowTexts(doorsPage()->FloorPlanFrame);
         }},
        {"special functions: \"Verknüpfungen reparieren\" finds nothing",
         [&](bool) {
             TSpecialDeleteForm* special = SpecialDeleteUnit::specialDeleteForm();
             special->show();
             for (int tab = 0; tab < special->PageControl->count(); ++tab)
                 if (special->PageControl->widget(tab)->isAncestorOf(special->GSBtn))
                     special->PageControl->setCurrentIndex(tab);
             m_ui->dialogs.clear();
             QTest::mouseClick(special->GSBtn, Qt::LeftButton);
             special->hide();
             QMap<QString, QString> shown;
             for (const platform::MessageRequest& r : m_ui->dialogs.shown())
                 shown.insert(QStringLiteral("message %1").arg(shown.size()), r.text);
             EXPECT_FALSE(shown.isEmpty());
             return shown;
         }},
        {"the choice of a locking system, made once and kept",
         [&](bool) {
             KsSelFormUnit::setChooser(nullptr);
             whenModalShows([](QWidget* modal) { modal->close(); });
             KsSelFormUnit::chooseKeySystem(QStringLiteral("-"));
             QMap<QString, QString> shown = morvek::test::windowTexts(KsSelFormUnit::ksSelForm());
             // The explanation above the list is the caller's text, shown as given.
             shown.removeIf([](auto entry) { return entry.key().endsWith(QLatin1String("Label1")); });
             return shown;
         }},
        {"special functions: its title, tabs and buttons",
         [&](bool) { return morvek::test::windowTexts(SpecialDeleteUnit::specialDeleteForm()); }},
        {"keys page: the holders of a key one of them lost",
         [&](bool again) {
             auto* keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
             EXPECT_NE(keys, nullptr);
             if (!keys)
                 return QMap<QString, QString>();
             if (!again) {
                 const int64_t person = db().newNamedRecord(RecordClass::Person, "Lenz, Lea", {});
                 QString guid;
                 EXPECT_TRUE(HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {UnitMorvek100::owLost, person}, 1,
                                                     ParamsUnit::todayYmd(), 0, {}, {}, {}, {}, {}, 0, {}));
                 clickTab(shell::pgKeys);
                 if (!keys->ShowDefectAndLostKeys->isChecked())
                     keys->ShowDefectAndLostKeys->trigger();
                 keys->showRecord(key);
             }
             QMap<QString, QString> shown;
             for (int row = 1; row < keys->OwnersGrid->rowCount(); ++row)
                 shown.insert(QStringLiteral("holder %1").arg(row), keys->OwnersGrid->cell(0, row));
             return shown;
         }},
        {"deadlines page: the choice of all departments",
         [&](bool again) {
             if (!again)
                 form.switchToPage(shell::pgLimits, true);
             auto* deadlines = dynamic_cast<TFrameLimits*>(UnitMorvek100Win::getFrameOfPage(shell::pgLimits));
             EXPECT_NE(deadlines, nullptr);
             QMap<QString, QString> shown;
             if (deadlines && deadlines->DeptCombo->count() > 0)
                 shown.insert(QStringLiteral("departments"), deadlines->DeptCombo->itemText(0));
             return shown;
         }},
        {"import: the bookings window",
         [&](bool again) {
             if (!again) {
                 whenModalShows([](QWidget* modal) { modal->close(); });
                 BookingUnit::showBookings({QStringLiteral("ID\tkt"), QStringLiteral("7\t3")});
             }
             return morvek::test::windowTexts(BookingUnit::bookingForm());
         }},
    };
    std::vector<QMap<QString, QString>> before;
    for (const TCase& c : cases)
        before.push_back(c.texts(false));
    Unit1::applyLanguage(to);
    QApplication::processEvents();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].window);
        const QMap<QString, QString> after = cases[i].texts(true);
        EXPECT_GT(after.size(), 0);
        const QStringList left = leftOver(before[i], after, to);
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(FromEitherLanguage, LanguageSwitchTest, ::testing::Values(langGerman, langEnglish),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return std::string(info.param == langGerman ? "GermanToEnglish" : "EnglishToGerman");
                         });

} // namespace
