/*
 * Renders the special-functions windows to PNG files so that a person can judge their look in
 * German and in English. Nothing is compared, and the test skips itself unless the environment
 * names an output folder. In each pass the language is set first; then the windows are built,
 * filled or retranslated where they need it, and handed to one helper that shows, grabs and hides
 * them.
 */
#include "tests/tools/ToolsFixture.h"
#include "tools/DatabaseAdmin.h"
#include "tools/DatabaseExportForm.h"
#include "tools/KsSelFormUnit.h"
#include "tools/MassRename.h"
#include "tools/SpecialDeleteUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace morvek::test {
namespace {

// Pictures of the special-functions windows for looking at them, in German and English; only with
// MORVEK_SCREENSHOT_DIR set.
class SpecialWindowsShotsTest : public ToolsFixture
{
};

TEST_F(SpecialWindowsShotsTest, WindowsInBothLanguages)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    // Running the pending events between show() and grab() lets layout and painting finish before
    // the picture is taken. The second page in German becomes SpecialFunctions1-de.png.
    const auto save = [&](QWidget* w, const QString& name) {
        w->adjustSize();
        w->show();
        QApplication::processEvents();
        w->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
        w->hide();
    };
    for (const auto& [lang, suffix] : {std::pair{langGerman, "-de"}, std::pair{langEnglish, "-en"}}) {
        LngEnv()->setLanguage(lang, langEnglish);
        TSpecialDeleteForm form;
        form.retranslate();
        for (int page = 0; page < 3; ++page) {
            form.PageControl->setCurrentIndex(page);
            save(&form, QStringLiteral("SpecialFunctions%1%2").arg(page).arg(QLatin1String(suffix)));
        }
        TKsToolForm ks;
        ks.fill();
        save(&ks, QStringLiteral("KsTool") + QLatin1String(suffix));
        TCabinetToolForm cab;
        cab.fill();
        save(&cab, QStringLiteral("CabinetTool") + QLatin1String(suffix));
        TKsSelForm sel;
        // The label borrows its text from a button of the form built above, so that form has to be
        // retranslated already and still exist.
        sel.Label1->setText(form.DeleteAllKeysBtn->text());
        save(&sel, QStringLiteral("KsSel") + QLatin1String(suffix));
        TDBExportForm exportForm;
        exportForm.retranslate();
        exportForm.prepare();
        save(&exportForm, QStringLiteral("DBExport") + QLatin1String(suffix));
        TRenameForm rename;
        rename.retranslate();
        save(&rename, QStringLiteral("MassRename") + QLatin1String(suffix));
        TDBAdminForm admin;
        save(&admin, QStringLiteral("DBAdmin") + QLatin1String(suffix));
    }
}

} // namespace
} // namespace morvek::test
