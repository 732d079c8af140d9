#pragma once

#include "pages/PagesUnit.h"
#include "platform/Dialogs.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/ViewServices.h"
#include "store/RunStateUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/ToolsUnit.h"
#include "views/ViewsUnit.h"

#include <gtest/gtest.h>

#include <cstdint>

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

// The basket's table is the program's own: what a test remembered must not reach the next test.
inline void emptyBasket()
{
    BasketWinUnit::destroyBasketForm();
    TBasketTable* basket = BasketTableUnit::BasketTable();
    basket->clear(true);
    basket->buildHeader();
    basket->getRow(1);
}

} // namespace morvek::test
