#pragma once

#include "store/UserAuthUnit.h"

#include <QString>
#include <functional>

class TOwnerInfo;

// What the keys and persons pages do alike with a selected possession.
namespace PossessionActions {

// The user may not hand the possession's key over with the right (judged by its cabinet, as every handover
// is); a denial has told the user why.
bool isDenied(TUserAuthIndex right, const TOwnerInfo& possession);
// The store refuses changes (demonstration or read-only state): its own explanation is shown.
bool refusedAsReadOnly();
// Gives every entry of the possession's key a stored GUID; guid receives the possession's. False (nothing
// to look up again) when the possession has one already or no GUID could be stored.
bool storeGuids(const TOwnerInfo& possession, QString& guid);
// Opens the possession's receipt PDF; without one offers a new receipt (printNew).
void showReceipt(const TOwnerInfo& possession, const std::function<void()>& printNew);
// True unless a receipt exists already and the user does not want another.
bool newReceiptWanted(const TOwnerInfo& possession);
void printReceiptOf(const TOwnerInfo& possession);

} // namespace PossessionActions
