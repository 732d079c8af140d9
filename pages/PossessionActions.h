#pragma once

#include "store/UserAuthUnit.h"

#include <QString>
#include <functional>

class TOwnerInfo;

// What the keys and persons pages do alike with a selected possession.
namespace PossessionActions {

// The user may not hand the possession's key over with the right (judged by its cabinet, as every handover
// is), or may not see its holder; a denial has told the user why.
bool isDenied(TUserAuthIndex right, const TOwnerInfo& possession, bool quiet = false);
// The user may not start a return of the possession. The key goes back into a cabinet the user chooses on the
// transfer page, whose booking judges that one: any cabinet of the key assigned to the user lets it start.
bool isReturnDenied(const TOwnerInfo& possession, bool quiet = false);
// Whether the action's controls are offered for the possession: exactly where isDenied (isReturnDenied) lets it
// start.
bool offers(TUserAuthIndex right, const TOwnerInfo& possession);
bool offersReturn(const TOwnerInfo& possession);
// The store refuses changes (demonstration or read-only state): its own explanation is shown.
bool refusedAsReadOnly();
// Whether a receipt of a possession is offered: it is printed under the print right and stored with the holding,
// which a store that refuses changes does not take.
bool offersReceipt();
// Gives every entry of the possession's key a stored GUID; guid receives the possession's. False (nothing
// to look up again) when the possession has one already or no GUID could be stored.
bool storeGuids(const TOwnerInfo& possession, QString& guid);
// Opens the possession's receipt PDF; without one offers a new receipt (printNew).
void showReceipt(const TOwnerInfo& possession, const std::function<void()>& printNew);
// True unless a receipt exists already and the user does not want another.
bool newReceiptWanted(const TOwnerInfo& possession);
void printReceiptOf(const TOwnerInfo& possession);

// The selected possession as the page's grid gives it (withGuid: given a stored GUID first, else null).
using TSelected = std::function<TOwnerInfo*(bool withGuid)>;
// Whether the user is refused an action on the possession (the refusal told the user why).
using TRefusal = std::function<bool(const TOwnerInfo& possession)>;
// The selected possession with a GUID for an action, judged on the shown entry before a GUID is written; null
// when none is selected, the action is refused (denied set) or no GUID could be stored.
TOwnerInfo* permittedWithGuid(const TRefusal& refused, const TSelected& selected, bool* denied = nullptr);
// The same for an action under the right (isDenied).
TOwnerInfo* permittedWithGuid(TUserAuthIndex right, const TSelected& selected, bool* denied = nullptr);

// What a page's grid of possessions does while a possession is given its GUID.
struct TGuidLookup
{
    // Fills the grid again from the store; the possessions it held are gone.
    std::function<void()> rebuild;
    // The possession of that GUID in the rebuilt grid; null when there is none.
    std::function<TOwnerInfo*(const QString& guid)> find;
    // Shows the possession selected; false when its row is not there.
    std::function<bool(TOwnerInfo* possession)> select;
    // The possession not found again is reported as an error rather than a note.
    bool lostAsError = false;
};
// Gives the possession (with every entry of its key) a stored GUID when it has none, and points it at the entry
// of the rebuilt grid, selected there; false when it has none afterwards, possession then null when lost.
bool ensureGuid(TOwnerInfo*& possession, const TGuidLookup& grid);

// After a possession's details were edited on one page: the other page of possessions and the deadlines show
// them too.
void refreshAfterDetails(int otherPage);

} // namespace PossessionActions
