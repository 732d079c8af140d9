#pragma once

#include "exchange/ExchangeServices.h"
#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "pages/PagesUnit.h"
#include "platform/Dialogs.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/ViewServices.h"
#include "store/ListFieldsUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/ToolsUnit.h"
#include "views/ViewsUnit.h"

#include <QTest>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

namespace morvek::test {

// The services main() installs, over the scripted dialogs, and their removal.
inline void installProgramServices(platform::ScriptedDialogs& dialogs)
{
    platform::setDialogs(&dialogs);
    pages::installPageServices();
    ToolsUnit::installToolServices();
    ViewsUnit::installViewServices();
}

inline void removeProgramServices()
{
    UnitMorvek100Win::clearPageFrames();
    shell::setPageServices(nullptr);
    shell::setToolServices(nullptr);
    shell::setViewServices(nullptr);
    shell::setPersonServices(nullptr);
    shell::setPrintServices(nullptr);
}

// The program's services over the shipped language file in German, English second, with the field dictionary and
// the vocabulary read in it, as after a login in German.
inline void installProgramServicesInGerman(std::optional<ScopedLanguage>& language, platform::ScriptedDialogs& dialogs)
{
    language.emplace(langGerman, langEnglish);
    ASSERT_TRUE(language->loaded());
    ListFieldsUnit::resetDictionary();
    UnitMorvek100::refreshVocabulary();
    installProgramServices(dialogs);
}

// The main window made and shown at the size of a small screen; with a user, as after that user's login.
inline void showMainWindow(TMorvekForm& form, int64_t loggedUser = 0)
{
    form.afterFormCreate1();
    ASSERT_TRUE(form.afterFormCreate2(nullptr));
    if (loggedUser != 0) {
        RunStateUnit::runState().LoggedIn = true;
        RunStateUnit::runState().LoggedUserId = loggedUser;
    }
    form.resize(1280, 800);
    form.show();
}

// The main window as the program starts it, with the locking-plan import, shown to the user after a login on the keys
// page. Its failures are fatal to the caller only through ASSERT_NO_FATAL_FAILURE.
inline void showOnKeysPage(TMorvekForm& form, platform::ScriptedDialogs& dialogs, int64_t loggedUser)
{
    installProgramServices(dialogs);
    ExchangeServices::installImportServices();
    showMainWindow(form, loggedUser);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.switchToPage(shell::pgKeys, true);
}

// The basket's table is the program's own: what a test remembered must not reach the next test.
inline void emptyBasket()
{
    BasketWinUnit::destroyBasketForm();
    TBasketTable* basket = BasketTableUnit::BasketTable();
    basket->clear(true);
    basket->buildHeader();
    basket->getRow(1);
}

// The keys fixture as the main window's tests begin it: the program's settings kept to be given back whole, and
// pointed at the shipped language files and field dictionary.
class MainWindowFixture : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_oldSettings = PgmSet();
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    }
    void TearDown() override
    {
        PgmSet() = m_oldSettings;
        KeysFixture::TearDown();
    }

    TPgmSet m_oldSettings;
};

} // namespace morvek::test
