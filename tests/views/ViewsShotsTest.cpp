/*
 * Fills a temporary store with one locking system, 60 keys, 80 doors and 12 persons, then drives
 * the report windows and saves what they draw as PNG files. The data is written first, inside one
 * update bracket that is closed before a window opens. The windows follow in turn: plan, search,
 * keys and holders, relations, change log. Global settings changed on the way, such as base
 * folder, language and wait panel, are set back at the end of their section or in TearDown.
 */
#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/WaitPanel.h"
#include "shell/WaitPanelUnit.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/ListFieldsUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/tools/ToolsFixture.h"
#include "views/ChangeLogUnit.h"
#include "views/FindWindowUnit.h"
#include "views/KeysHoldersUnit.h"
#include "views/LockingPlanForm.h"
#include "views/RelationsUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace morvek::test {
namespace {

// Pictures of the report windows at the sizes they take on both screens; only with MORVEK_SCREENSHOT_DIR set.
class ViewsShotsTest : public ToolsFixture
{
protected:
    // Null until the test points the base folder at the source tree. TearDown takes null as
    // nothing to restore, so a skipped test leaves folder and field dictionary alone.
    QString m_oldBase;
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed ASSERT, when some of these windows were
        // never made.
        PlanUnit::destroyPlanForm();
        SeekUnit::destroyFindForm();
        ChangeLogUnit::destroyChangeLogForm();
        RelationsUnit::destroyRelationsForm();
        if (!m_oldBase.isNull()) {
            PgmSet().baseFolder = m_oldBase;
            ListFieldsUnit::resetDictionary();
        }
        ToolsFixture::TearDown();
    }
};

TEST_F(ViewsShotsTest, WindowsAtBothScreenSizes)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    for (QString& name : UnitMorvek100::LockingSystemNames)
        name.clear();
    m_ui->clock.setNow(QDateTime::currentDateTimeUtc());
    // Attached before the first record is written, so that the changes made below can reach the
    // log shown at the end.
    ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), folder() + QStringLiteral("/TimeTravel")));
    const int32_t system = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Verwaltung Nord"));
    TUpdateBracket bracket(db());
    std::vector<int64_t> keys;
    for (int k = 0; k < 60; ++k) {
        const int64_t key = db().newNamedRecord(4, QStringLiteral("GS %1 Etage").arg(k + 1).toUtf8(), {});
        db().setKeySystemId(key, system);
        // Key 0 gets "5", the eight keys 7, 14 ... 56 get "1" and the other 51 get "2".
        db().setValue(key, "kt", k == 0 ? "5" : (k % 7 == 0 ? "1" : "2"));
        db().setValue(key, "total", QByteArray::number(k % 5 + 1));
        keys.push_back(key);
    }
    for (int d = 0; d < 80; ++d) {
        const int64_t door =
            db().newNamedRecord(3, QStringLiteral("Raum %1 Verwaltungsflur").arg(100 + d).toUtf8(), {});
        const int64_t cyl = db().newNamedRecord(6, QStringLiteral("Z-%1").arg(d + 1).toUtf8(), {});
        db().setKeySystemId(cyl, system);
        db().setValue(cyl, "pos", QByteArray::number(d + 1));
        // Marks the seven cylinders with d = 3, 14, 25 ... 69.
        db().setValue(cyl, "k605", d % 11 == 3 ? "M" : "");
        db().link(door, cyl, 3, 6);
        // Key 0 is left out. Each cylinder gets every ninth key plus one of its own: d = 0 takes
        // 9, 18 ... 54 and key 1. The own key wraps after d = 58 (key 59), so d = 59 starts again
        // at key 1. Where both rules meet, as for d = 4 and k = 5, the single condition still
        // links once.
        for (int k = 1; k < 60; ++k)
            if ((d + k) % 9 == 0 || k == d % 59 + 1)
                db().link(keys[static_cast<size_t>(k)], cyl, 4, 6);
    }
    for (int p = 0; p < 12; ++p) {
        const int64_t person = db().newNamedRecord(5, QStringLiteral("Person %1 Mustermann").arg(p + 1).toUtf8(), {});
        db().setValue(person, "Abt", p % 2 ? "Verwaltung" : "Technik");
        // Persons 0 to 11 go to keys 1 to 12. p % 9 + 1 stays a single digit, so the fixed "0"
        // before it always gives a two-digit day; p = 9 is back at 01.
        db().setValue(
            keys[static_cast<size_t>(p + 1)], "own",
            QStringLiteral("E%1=1|2024-03-0%2||Dienstschlüssel||%3").arg(person).arg(p % 9 + 1).arg(p).toUtf8());
    }
    ASSERT_TRUE(bracket.close());
    UnitMorvek100Win::fillKeySystemLists();

    TPlanForm* plan = PlanUnit::planForm(true);
    plan->SingleKeysCheck->setChecked(true);
    plan->prepare();
    UnitMorvek100Win::selectComboId(plan->KSCombo, system);
    plan->buildPlan();
    for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
        const QString suffix = QStringLiteral("-%1.png").arg(screen.width());
        plan->resize(screen);
        plan->show();
        plan->gridMouseDown(plan->model()->matrix().infoCount() + 5, 8, Qt::LeftButton, {});
        QApplication::processEvents();
        plan->grab().save(shots + QStringLiteral("/Plan") + suffix);
        // The scroll range depends on the window's size, so the middle is worked out after the
        // resized window has handled its events.
        plan->Grid->horizontalScrollBar()->setValue(plan->Grid->horizontalScrollBar()->maximum() / 2);
        plan->Grid->verticalScrollBar()->setValue(plan->Grid->verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
        plan->grab().save(shots + QStringLiteral("/PlanScrolled") + suffix);
    }
    plan->hide();

    TFindForm* find = SeekUnit::findForm(true);
    find->show();
    find->SeekCombo->setEditText(QStringLiteral("verwaltung"));
    find->SeekBtnClick();
    QApplication::processEvents();
    find->grab().save(shots + QStringLiteral("/Find.png"));
    find->hide();

    for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
        TKeysAndHoldersFrame frame;
        frame.resize(screen);
        frame.show();
        frame.refresh();
        QApplication::processEvents();
        frame.grab().save(shots + QStringLiteral("/KeysHolders-%1.png").arg(screen.width()));
    }

    m_oldBase = PgmSet().baseFolder;
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
    // The old dictionary is dropped after the folder has changed and before the fields are loaded.
    ListFieldsUnit::resetDictionary();
    LoadFieldsCsv(Fields(), true);
    TRelationsForm* relations = RelationsUnit::relationsForm(true);
    relations->initialise();
    // Also while the list is made: "Auflisten" off, the wait panel over the window; in both languages.
    TWaitPanelPresenter panel;
    panel.setHost(relations);
    platform::setWaitPanel(&panel);
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    for (const auto& [lang, suffix] : {std::pair{langGerman, "de"}, std::pair{langEnglish, "en"}}) {
        LngEnv()->setLanguage(lang, langEnglish);
        relations->retranslate();
        for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
            relations->resize(screen);
            relations->show();
            const QString name = QStringLiteral("/Relations-%1-%2").arg(QLatin1String(suffix)).arg(screen.width());
            // A zero timer fires as soon as events are handled. Set before the click, it can catch
            // the window while the handler is still listing; set afterwards, it would see only the
            // finished list. The processEvents() below is its last chance to run before the
            // captured name goes out of scope.
            QTimer::singleShot(0, relations, [&] { relations->grab().save(shots + name + QStringLiteral("-listing.png")); });
            relations->ListBtn->click();
            QApplication::processEvents();
            relations->grab().save(shots + name + QStringLiteral(".png"));
        }
    }
    // The panel is a local object, so the global pointer to it is withdrawn before the test
    // returns.
    platform::setWaitPanel(nullptr);
    LngEnv()->setLanguage(langGerman, langEnglish);
    LngEnv()->unloadFiles();
    relations->hide();

    ChangeLogUnit::prepareChangeLog();
    TChangeLogForm* log = ChangeLogUnit::changeLogForm(true);
    log->TwoLinesCheck->setChecked(true);
    for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
        log->resize(screen);
        log->show();
        log->SeekBtnClick();
        QApplication::processEvents();
        log->grab().save(shots + QStringLiteral("/ChangeLog-%1.png").arg(screen.width()));
    }
}

} // namespace
} // namespace morvek::test
