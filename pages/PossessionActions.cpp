/*
 * Judges and carries out what a user may do with one selected possession: hand it over, return it,
 * give it a GUID, or open and print its receipt. The denial checks look at the holder's visibility
 * first and the handover right second; the offers functions run the same checks through the rights
 * object. A GUID is written only after the shown entry has passed its check, and since that write
 * can rebuild the grid, pointers into the grid are fetched again afterwards. The store's state
 * decides whether anything may be written at all.
 */
#include "pages/PossessionActions.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "shell/PageServices.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QUuid>

namespace PossessionActions {

namespace {

// A holding of somebody the user's restrictions hide is acted on from no list: the lists leave him unnamed, and the
// transfer page would name him as the previous holder.
bool holderHidden(const TOwnerInfo& possession, bool quiet)
{
    if (UnitMorvek100::isNamedIn(UnitMorvek100::TNaming::List, possession.holderId))
        return false;
    if (!quiet)
        MsgDlgUnit::showError(UnitMorvek100::getText(65));
    return true;
}

} // namespace

bool isDenied(TUserAuthIndex right, const TOwnerInfo& possession, bool quiet)
{
    // The hidden holder is judged first and ends the test, so his refusal comes without a second
    // message about the handover right.
    return holderHidden(possession, quiet) ||
           UserAuthUnit::CurrentUserAuth().isDeniedForHandover(right, possession.itemId, possession.cabinetId, quiet);
}

bool isReturnDenied(const TOwnerInfo& possession, bool quiet)
{
    return holderHidden(possession, quiet) ||
           UserAuthUnit::CurrentUserAuth().isDeniedForHandover(UserCanKeyReturn, possession.itemId, 0, quiet);
}

bool offers(TUserAuthIndex right, const TOwnerInfo& possession)
{
    return UserAuthUnit::CurrentUserAuth().offers(right,
                                                  [&](bool quiet) { return isDenied(right, possession, quiet); });
}

bool offersReturn(const TOwnerInfo& possession)
{
    return UserAuthUnit::CurrentUserAuth().offers(UserCanKeyReturn,
                                                  [&](bool quiet) { return isReturnDenied(possession, quiet); });
}

namespace {

bool storeTakesChanges()
{
    const TMiniDB* db = UnitMorvek100::mainDB();
    return db && db->state() == TMiniDB::StateNormal;
}

} // namespace

bool refusedAsReadOnly()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    // Without a store there is no state text to show, so the refusal is silent.
    if (!db)
        return true;
    if (storeTakesChanges())
        return false;
    QString reason;
    db->getAccessStateText(reason);
    MsgDlgUnit::showError(reason);
    return true;
}

bool offersReceipt()
{
    return storeTakesChanges() && UserAuthUnit::CurrentUserAuth().offersFor(UserCanPrint, 0);
}

bool storeGuids(const TOwnerInfo& possession, QString& guid)
{
    // Cleared before any exit, so a false return cannot leave a GUID of an earlier call in the
    // caller's string. The possession's own GUID is tested before refusedAsReadOnly, which would
    // otherwise show its message for a possession that needs no write.
    guid.clear();
    if (!possession.guid.isEmpty() || refusedAsReadOnly())
        return false;
    return HolderUnit::getEntryGuid(possession.itemId, possession.entryText, guid);
}

void showReceipt(const TOwnerInfo& possession, const std::function<void()>& printNew)
{
    if (UnitMorvek100Win::openReceiptPdf(possession, false))
        return;
    if (MsgDlgUnit::askYesCancel(LngUnit::lngTextById(97) + QLatin1Char('\n') + UnitMorvek100::getText(153)) ==
        platform::drYes)
        printNew();
}

bool newReceiptWanted(const TOwnerInfo& possession)
{
    return UnitMorvek100Win::findReceiptPdfOfHolding(possession, false, false).isEmpty() ||
           MsgDlgUnit::askYesNo(LngUnit::lngTextById(90) + QLatin1Char('\n') + UnitMorvek100::getText(153)) ==
               platform::drYes;
}

void printReceiptOf(const TOwnerInfo& possession)
{
    // Both the list and a clone of the possession are handed over to the print service, so the
    // print does not depend on the grid entry staying alive.
    auto transfers = std::make_unique<TDoneTransfersList>();
    transfers->addTransfer(possession.itemId, QUuid::fromString(possession.guid), QString());
    shell::printServices().printSingleReceipt(possession.clone(), std::move(transfers));
}

TOwnerInfo* permittedWithGuid(const TRefusal& refused, const TSelected& selected, bool* denied)
{
    // The entry is asked for twice: first without a GUID, to judge it, then with one. Asking with
    // a GUID straight away would write to the store for an action that is then refused. The second
    // call may rebuild the grid, so its result is returned and not the pointer judged here.
    const TOwnerInfo* shown = selected(false);
    const bool refuses = shown && refused(*shown);
    if (denied)
        *denied = refuses;
    return shown && !refuses ? selected(true) : nullptr;
}

TOwnerInfo* permittedWithGuid(TUserAuthIndex right, const TSelected& selected, bool* denied)
{
    return permittedWithGuid([right](const TOwnerInfo& p) { return isDenied(right, p); }, selected, denied);
}

bool ensureGuid(TOwnerInfo*& possession, const TGuidLookup& grid)
{
    if (!possession)
        return false;
    if (!possession->guid.isEmpty())
        return true;
    QString guid;
    if (!storeGuids(*possession, guid))
        return false;
    possession = nullptr; // the rebuild frees the entries it pointed into
    grid.rebuild();
    // An empty GUID means the possession's own entry got none although the call succeeded, so
    // there is nothing to look up. Found but not selectable counts as lost too: the caller gets
    // null and false, not an entry the user cannot see.
    possession = guid.isEmpty() ? nullptr : grid.find(guid);
    if (possession && grid.select(possession))
        return true;
    possession = nullptr;
    if (grid.lostAsError)
        MsgDlgUnit::showError(LngUnit::lngTextById(91));
    else
        MsgDlgUnit::showInfo(LngUnit::lngTextById(91));
    return false;
}

void refreshAfterDetails(int otherPage)
{
    if (shell::RecordPage* page = UnitMorvek100Win::getFrameOfPage(otherPage))
        page->refreshPage();
    if (auto* deadlines = dynamic_cast<shell::DeadlinesPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgLimits)))
        deadlines->searchDeadlines();
}

} // namespace PossessionActions
