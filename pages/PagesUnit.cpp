/*
 * Connects the shell with the concrete pages, so that the shell can create and use them through
 * the PageServices interface without knowing their classes. installPageServices registers the one
 * services object and also sets two callbacks, through which the users logic and the transfer
 * store reach main window functions. It has to run before the shell asks for a page.
 */
#include "pages/PagesUnit.h"

#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameGroupsUnit.h"
#include "pages/FrameHelpUnit.h"
#include "pages/FrameHistoryUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameLimitsUnit.h"
#include "pages/FrameLoginUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameTransferUnit.h"
#include "pages/FrameUsersLogic.h"
#include "pages/FrameUsersUnit.h"
#include "pages/MsgDlgFrameUnit.h"
#include "pages/SearchLikeGoogleUnit.h"
#include "shell/UnitMorvek100Win/CopyToClients.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/TransferUnit.h"

namespace pages {

// Maps a page index to its class; a new page needs a branch here. An index that matches none goes
// to the base class.
shell::RecordPage* TPageServices::createPage(int index, QWidget* parent)
{
    if (index == shell::pgLogin)
        return new TFrameLogin(parent);
    if (index == shell::pgBuildings)
        return new TFrameBuildings2(parent);
    if (index == shell::pgCabinet)
        return new TFrameCabinet(parent);
    if (index == shell::pgGroups)
        return new TFrameGroups(parent);
    if (index == shell::pgDoors)
        return new TFrameDoors2(parent);
    if (index == shell::pgCyls)
        return new TFrameCyls(parent);
    if (index == shell::pgKeys)
        return new TFrameKeys(parent);
    if (index == shell::pgPersons)
        return new TFramePersons(parent);
    if (index == shell::pgTransfer)
        return new TFrameTransfer(parent);
    if (index == shell::pgLimits)
        return new TFrameLimits(parent);
    if (index == shell::pgHistory)
        return new TFrameHistory(parent);
    if (index == shell::pgHelp)
        return new TFrameHelp(parent);
    if (index == shell::pgUsers)
        return new TFrameUsers(parent);
    return shell::PageServices::createPage(index, parent);
}

// Each call makes a new matcher, which belongs to the caller.
std::unique_ptr<shell::TextMatcher> TPageServices::newTextMatcher()
{
    return std::make_unique<TSearchLikeGoogle>();
}

// Shows nothing when form is not a content form, as the message window is drawn inside one.
void TPageServices::showInfoWindow(QWidget* form, const QString& text)
{
    MsgDlgFrameUnit::showInfoWindow(form, text);
}

int TPageServices::countDueHoldings()
{
    return FrameLimitsUnit::countDueToday();
}

void installPageServices()
{
    // Static because the shell is given only its address, which must stay valid after this
    // function returns. A second call registers the same object again.
    static TPageServices services;
    shell::setPageServices(&services);
    UsersLogic::setCopyToOtherDatabases([](int64_t id) { UnitMorvek100Win::copyRecordToOtherDatabases(id); });
    // A receipt or protocol kept is marked on the holdings it documents: the pages that show them show the mark at
    // once, not only when another record is chosen.
    TransferUnit::setRefreshAfterTransfer(&UnitMorvek100Win::refreshAfterTransfer);
}

} // namespace pages
