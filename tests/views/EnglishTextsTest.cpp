#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/ListFieldsUnit.h"
#include "tests/support/WindowTexts.h"
#include "tests/tools/ToolsFixture.h"
#include "views/LinkedFilesFrameUnit.h"
#include "views/LockingPlanForm.h"
#include "views/RelationsUnit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QEvent>

namespace morvek::test {
namespace {

// The report windows shown in German, then switched to English as the language menu switches them: none of their
// own texts may still read German.
class ViewsEnglishTextsTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
        m_oldBase = PgmSet().baseFolder;
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
        ListFieldsUnit::resetDictionary();
        LoadFieldsCsv(Fields(), true);
    }
    void TearDown() override
    {
        PlanUnit::destroyPlanForm();
        RelationsUnit::destroyRelationsForm();
        PgmSet().baseFolder = m_oldBase;
        ListFieldsUnit::resetDictionary();
        LngEnv()->setLanguage(langGerman, langEnglish);
        LngEnv()->unloadFiles();
        ToolsFixture::TearDown();
    }
    // The window's texts in German and, after the language changed, in English; what is left German.
    QStringList leftGerman(QWidget* window)
    {
        LngEnv()->setLanguage(langGerman, langEnglish);
        QEvent german(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &german);
        const QMap<QString, QString> inGerman = windowTexts(window);
        LngEnv()->setLanguage(langEnglish, langGerman);
        QEvent english(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &english);
        const QMap<QString, QString> inEnglish = windowTexts(window);
        EXPECT_GT(inEnglish.size(), 3);
        return untranslatedTexts(inEnglish, inGerman);
    }
    QString m_oldBase;
};

TEST_F(ViewsEnglishTextsTest, RelationsAndLockingPlanShowNoGermanInEnglish)
{
    TRelationsForm* relations = RelationsUnit::relationsForm(true);
    relations->initialise();
    QStringList left = leftGerman(relations);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
    TPlanForm* plan = PlanUnit::planForm(true);
    plan->prepare();
    left = leftGerman(plan);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
}

// The locking plan's two choices each say what they choose: the locking system its plan, the building its doors;
// in German and in English, as the hint that shows over each of them.
TEST_F(ViewsEnglishTextsTest, TheLockingPlansChoicesCarryHintsOfTheirOwn)
{
    TPlanForm* plan = PlanUnit::planForm(true);
    plan->prepare();
    plan->resize(1280, 800);
    plan->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plan));
    const struct
    {
        uint8_t language;
        const char* system;
        const char* building;
    } cases[] = {{langGerman, "Schließplan der gewählten Schließanlage zeigen", "nur Türen am gewählten Gebäude zeigen"},
                 {langEnglish, "Show the locking plan of the chosen locking system",
                  "Show only doors of the chosen building"}};
    for (const auto& c : cases) {
        LngEnv()->setLanguage(c.language, c.language == langGerman ? langEnglish : langGerman);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(plan, &change);
        for (const auto& [combo, hint] : {std::pair{plan->KSCombo, c.system}, std::pair{plan->HouseCombo, c.building}}) {
            const QPoint at(combo->width() / 2, combo->height() / 2);
            QHelpEvent help(QEvent::ToolTip, at, combo->mapToGlobal(at));
            QCoreApplication::sendEvent(combo, &help);
            EXPECT_EQ(QToolTip::text(), QString::fromUtf8(hint)) << combo->objectName().toStdString();
            QToolTip::hideText();
        }
    }
    plan->hide();
}

// A linked file's folder inside the data folder is named in the grid, in the shown language.
TEST_F(ViewsEnglishTextsTest, TheDataFoldersDocumentsAreNamedInTheShownLanguage)
{
    const QString stored = QStringLiteral("*DataPath*\\Documents\\2026\\");
    EXPECT_EQ(LinkedFilesFrameUnit::displayFolder(stored), QStringLiteral("intern Morvek 2026\\"));
    LngEnv()->setLanguage(langEnglish, langGerman);
    EXPECT_EQ(LinkedFilesFrameUnit::displayFolder(stored), QStringLiteral("Morvek internal 2026\\"));
}

} // namespace
} // namespace morvek::test
