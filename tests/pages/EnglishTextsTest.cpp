#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "pages/AuthorisationsFormUnit.h"
#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameGroupsUnit.h"
#include "pages/FrameHistoryUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameLimitsUnit.h"
#include "pages/FrameLoginUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameTransferUnit.h"
#include "pages/FrameUsersUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/WindowTexts.h"

#include <functional>
#include <memory>

namespace morvek::test {
namespace {

// Every record page and the rights dialog, made in German and in English as the main window makes them: in
// English none of their own texts may still read German.
class EnglishTextsTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    }
    void TearDown() override
    {
        LngEnv()->setLanguage(langGerman, langEnglish);
        LngEnv()->unloadFiles();
        PagesFixture::TearDown();
    }
    // The window's texts when made in that language.
    QMap<QString, QString> textsIn(uint8_t language, const std::function<std::unique_ptr<QWidget>()>& make,
                                   const char* name)
    {
        LngEnv()->setLanguage(language, language == langGerman ? langEnglish : langGerman);
        std::unique_ptr<QWidget> window = make();
        window->resize(1280, 800);
        LngUnit::registerForm(*LngEnv(), window.get(), langGerman);
        if (auto* page = dynamic_cast<shell::RecordPage*>(window.get())) {
            page->initLayout();
            page->initPage();
            page->translateTexts();
            page->refreshPage();
        }
        QMap<QString, QString> texts = windowTexts(window.get());
        // With MORVEK_SHOTS set, pictures of the window in both languages at both screen sizes go there.
        if (const QString shots = qEnvironmentVariable("MORVEK_SHOTS"); !shots.isEmpty())
            for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                window->resize(size);
                window->grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                        .arg(shots, QLatin1String(name),
                                             language == langGerman ? QStringLiteral("de") : QStringLiteral("en"))
                                        .arg(size.width()));
            }
        LngUnit::unregisterForm(*LngEnv(), window.get());
        return texts;
    }
    void expectEnglish(const char* name, const std::function<std::unique_ptr<QWidget>()>& make,
                       const QStringList& allowed = {})
    {
        const QMap<QString, QString> german = textsIn(langGerman, make, name);
        const QMap<QString, QString> english = textsIn(langEnglish, make, name);
        EXPECT_GT(english.size(), 3) << name;
        const QStringList left = untranslatedTexts(english, german, allowed);
        EXPECT_TRUE(left.isEmpty()) << name << ":\n" << left.join(QLatin1Char('\n')).toStdString();
    }
};

template <typename T> std::unique_ptr<QWidget> made()
{
    return std::make_unique<T>();
}

TEST_F(EnglishTextsTest, RecordPagesShowNoGermanInEnglish)
{
    expectEnglish("users", made<TFrameUsers>);
    expectEnglish("persons", made<TFramePersons>);
    expectEnglish("buildings", made<TFrameBuildings2>);
    expectEnglish("doors", made<TFrameDoors2>);
    expectEnglish("cylinders", made<TFrameCyls>);
    expectEnglish("cabinets", made<TFrameCabinet>);
    expectEnglish("groups", made<TFrameGroups>);
    expectEnglish("keys", made<TFrameKeys>);
    expectEnglish("transfer", made<TFrameTransfer>);
    expectEnglish("history", made<TFrameHistory>);
    expectEnglish("deadlines", made<TFrameLimits>);
    expectEnglish("login", made<TFrameLogin>, {QStringLiteral("Morvek")});
}

TEST_F(EnglishTextsTest, TheRightsDialogShowsNoGermanInEnglish)
{
    const int64_t anna = idOf(1, QStringLiteral("Anna"));
    expectEnglish("rights", [anna] {
        auto form = std::make_unique<TAuthorisationsForm>();
        form->loadFor(anna, {});
        return std::unique_ptr<QWidget>(std::move(form));
    });
}

} // namespace
} // namespace morvek::test
