#pragma once

#include "store/UserAuthUnit.h"

namespace morvek::test {

// The logged-in user made one who may do everything, for a test that reaches a write the way an administrator's
// command does; the user before is back when it ends.
class ScopedAdministrator
{
public:
    ScopedAdministrator() : m_before(UserAuthUnit::CurrentUserAuth())
    {
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    }
    ~ScopedAdministrator() { UserAuthUnit::CurrentUserAuth() = m_before; }
    ScopedAdministrator(const ScopedAdministrator&) = delete;
    ScopedAdministrator& operator=(const ScopedAdministrator&) = delete;

private:
    TUserAuth m_before;
};

} // namespace morvek::test
