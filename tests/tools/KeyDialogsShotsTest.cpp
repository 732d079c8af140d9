/*
 * Fills seven windows with sample records, one after another, and saves a picture of each as PNG.
 * The pictures are meant for the eye, so only the preparing steps are asserted, and the records
 * are saved before a window opens.
 */
#include "tests/tools/ToolsFixture.h"
#include "tools/Barcode.h"
#include "tools/DoubleLock.h"
#include "tools/Pinning.h"
#include "tools/PinningRetire.h"
#include "tools/RecordGenerator.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace morvek::test {
namespace {

// Pictures of the key and cylinder dialogs and the generator for looking at them; only with
// MORVEK_SCREENSHOT_DIR set.
class KeyDialogsShotsTest : public ToolsFixture
{
};

TEST_F(KeyDialogsShotsTest, DialogsAsTheyOpen)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    // Comes after the skip, so a skipped run leaves the language as it was; the last line swaps
    // the two back for other tests.
    LngEnv()->setLanguage(langEnglish, langGerman);
    const int64_t cylinder = db().newNamedRecord(6, "Z 1 Haupteingang", {});
    const int64_t other = db().newNamedRecord(4, "K 18 Tresor innen", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_EQ(DoubleLockFormUnit::addPair(key, other, QStringLiteral("Tresorraum")), 1);
    // Showing the window and handling its events first lets layout and painting settle; a picture
    // taken at once could miss them.
    const auto save = [&](QWidget& w, const char* name) {
        w.show();
        QApplication::processEvents();
        w.grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
        w.hide();
    };
    TPinningForm pinning;
    pinning.loadPinning(cylinder, QStringLiteral("x\t5466\t3456;2 1;1;"));
    save(pinning, "Pinning");
    TPinningFrame pins;
    pins.showPinning(cylinder, QStringLiteral("x\t5466\t3456;2 1;1;"));
    save(pins, "PinningFrame");
    TDefectCylForm retire;
    retire.loadCylinder(cylinder);
    save(retire, "Retire");
    TBarcodeForm barcode;
    barcode.showRecord(key, true);
    barcode.BarcodeEd->setText(QStringLiteral("K-0017"));
    save(barcode, "Barcode");
    TCategForm categories;
    categories.loadCategories({});
    // The list was loaded empty, so a new entry is added to have something in the picture.
    categories.NewBtnClick();
    save(categories, "Categories");
    TDoubleLockForm doubleLock;
    doubleLock.fill(key);
    save(doubleLock, "DoubleLock");
    TDemoDataForm generator;
    generator.prepare();
    save(generator, "Generator");
    LngEnv()->setLanguage(langGerman, langEnglish);
}

} // namespace
} // namespace morvek::test
