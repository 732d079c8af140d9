/*
 * Fills the store with keys, cabinets and one issued key, then opens four tool windows and saves
 * them as PNG files. The basket, in two modes, and the key stock are taken in four rounds, two
 * screen sizes in two languages; the possession and stocktaking windows once, in German. Only the
 * prepared data is asserted, so a window that looks wrong does not fail the test. Without the
 * environment variable the test is skipped before it changes the store.
 */
#include "foundation/ParamsUnit.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "store/HolderUnit.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/BasketGridUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/FristEdUnit.h"
#include "tools/IventurFormUnit.h"
#include "tools/KeyBoxUnit.h"
#include "tools/ToolsUnit.h"

#include <QApplication>
#include <QLineEdit>

namespace morvek::test {
namespace {

// Pictures of the tool windows for looking at them, at the sizes they take on both screens; only with
// MORVEK_SCREENSHOT_DIR set.
class ToolWindowsShotsTest : public ToolsFixture
{
};

TEST_F(ToolWindowsShotsTest, WindowsAtBothScreenSizes)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    // Has to come before the first rememberRecord below, which is reached through these services.
    ToolsUnit::installToolServices();
    const int64_t person = db().newNamedRecord(5, "Paula Prell", {});
    // The last two arguments are the classes of the two records in the same order: 4 for the key,
    // 8 for the cabinet.
    db().link(key, cabA, 4, 8);
    db().setValue(key, "cnt", "3");
    // Names as long as a campus has them: the stock columns widen for them.
    UnitMorvek100::LockingSystemNames[1] = QStringLiteral("Zentralanlage Klinikum Größenbach");
    const int64_t longKey = db().newNamedRecord(4, "GHS Eingänge Klinikum Nordflügel Haus A bis F", {});
    // Matches index 1 of LockingSystemNames, where the long name was put.
    db().setValue(longKey, "ks", "1");
    db().setValue(longKey, "k603", "GHS 0.001.12");
    db().setValue(longKey, "cnt", "1");
    db().setValue(longKey, "total", "2");
    const int64_t longCabinet = db().newNamedRecord(8, "Schlüsseltresor Pforte Haupteingang", {});
    db().link(longKey, longCabinet, 4, 8);
    for (const char* name : {"Haupteingang Nord 12", "Werkstatt", "Büro 1.07 Verwaltung"}) {
        const int64_t k = db().newNamedRecord(4, name, {});
        db().setValue(k, "cnt", "2");
        db().setValue(k, "total", "4");
        db().link(k, cabB, 4, 8);
        shell::toolServices().rememberRecord(k, false);
    }
    QString guid;
    HolderUnit::bookHolding(ProgramOwnWrite, guid, key, false, {UnitMorvek100::owAPerson, person}, 1, ParamsUnit::todayYmd(), 0,
                            QStringLiteral("für Nachtdienst"), QString(), QStringLiteral("AB-1"), QString(), QString(),
                            0, QString());
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    auto owners = HolderUnit::loadOwnerList(key, person, false);
    // Exactly one entry is needed, since at(0) is read here and again for the possession window
    // after the loop.
    ASSERT_TRUE(owners && owners->count() == 1);
    shell::toolServices().rememberPossession(*owners->at(0), false);

    TBasketForm* basket = BasketWinUnit::BasketForm();
    for (const auto& [screen, language] :
         {std::pair{QSize(1280, 800), langGerman}, std::pair{QSize(1920, 1080), langGerman},
          std::pair{QSize(1280, 800), langEnglish}, std::pair{QSize(1920, 1080), langEnglish}}) {
        LngEnv()->setLanguage(language, language == langGerman ? langEnglish : langGerman);
        // English at 1280 gives "-1280-en.png", German "-1280.png", so no round overwrites the
        // pictures of another.
        const QString suffix = QStringLiteral("-%1%2.png").arg(screen.width()).arg(language == langGerman ? "" : "-en");
        // Both screens come to 830: 1280 - 450 is just 830, and 1920 - 450 = 1470 is capped.
        basket->resize(std::min(830, screen.width() - 450), basket->height());
        // From the second round on the form comes out of the round before, which ended in
        // bmToPerson mode; the cancel precedes the plain basket picture.
        basket->CancelBtnClick();
        basket->show();
        basket->Grid->refresh(true);
        basket->Grid->markAll();
        // Lets pending layout and paint events run before the window is grabbed.
        QApplication::processEvents();
        basket->grab().save(shots + QStringLiteral("/Basket") + suffix);
        basket->setMode(BasketWinUnit::bmToPerson);
        QApplication::processEvents();
        basket->grab().save(shots + QStringLiteral("/BasketIssue") + suffix);

        TKeyBoxForm* stock = KeyBoxUnit::keyBoxForm(true);
        QEvent change(QEvent::LanguageChange);
        // The form is destroyed only after the loop, so it is told of each language switch by
        // hand. sendEvent delivers at once, before the combos and the grid are filled.
        QCoreApplication::sendEvent(stock, &change);
        // 1280 x 800 gives 1140 x 620; 1920 x 1080 gives 1400 x 900, where only the width meets
        // its cap.
        stock->resize(std::min(screen.width() - 140, 1400), std::min(screen.height() - 180, 1000));
        stock->fillCombos();
        stock->show();
        stock->fillGrid();
        QApplication::processEvents();
        stock->grab().save(shots + QStringLiteral("/KeyStock") + suffix);
        stock->hide();
    }
    // The last round ran in English.
    LngEnv()->setLanguage(langGerman, langEnglish);
    TFristEdForm possession;
    possession.loadPossession(*owners->at(0));
    possession.show();
    QApplication::processEvents();
    possession.grab().save(shots + QStringLiteral("/Possession.png"));
    TIventurForm stocktaking;
    stocktaking.loadKey(key);
    stocktaking.show();
    QApplication::processEvents();
    stocktaking.grab().save(shots + QStringLiteral("/Stocktaking.png"));

    // The forms and the basket table are reached through global accessors and would outlive this
    // test, so the windows are destroyed first, then the table is emptied and the services are
    // taken out.
    BasketWinUnit::destroyBasketForm();
    KeyBoxUnit::destroyKeyBoxForm();
    TBasketTable* table = BasketTableUnit::BasketTable();
    table->clear(true);
    table->buildHeader();
    table->getRow(1);
    shell::setToolServices(nullptr);
}

} // namespace
} // namespace morvek::test
