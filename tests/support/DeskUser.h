#pragma once

#include "store/UserAuthUnit.h"

#include <cstdint>

namespace morvek::test {

// The logged-in user made a desk user, who prints, edits persons and hands keys over, return and loss too, and has
// the building hidden; the caller clears the hidden buildings when the test ends.
inline void becomeDeskUserWithBuildingHidden(int64_t building)
{
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    auth.rights.fill(UaNo);
    for (TUserAuthIndex right : {UserCanPrint, UserCanEditPersons, UserCanKeyIssue, UserCanKeyReturn, UserCanKeyLost})
        auth.rights[right] = UaYesAll;
    auth.hiddenBuildings.add(building);
}

} // namespace morvek::test
