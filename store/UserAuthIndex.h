#pragma once

// The rights of a user, and what a write access acts under.
enum TUserAuthIndex : int
{
    // No user's right: what the program writes by itself (a repair, a catch-up line, the login's line), or a
    // change that asks no right (a user's own record, the words of a tab), named by a write access only.
    ProgramOwnWrite = -1,
    UserCanEditPersons = 0,
    UserCanEditKeys = 1,
    UserCanEditDoors = 2,
    UserCanEditSystems = 3,
    UserCanEditUsers = 4,
    UserCanKeyIssue = 5,
    UserCanKeyReturn = 6,
    UserCanKeyLost = 7,
    UserCanKeyOrder = 8,
    UserCanSettings = 9,
    UserCanTextSettings = 10,
    UserCanPrint = 11,
    UserCan_Last_AllesVerboten = 12,
};
constexpr int UserAuthCount = 13;
