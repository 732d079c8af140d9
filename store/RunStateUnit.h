#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// Run state shared by the shell, the store and the pages: one instance for the whole program. The shell
// sets it at start, login and logout; the store and the pages only read it.
struct TRunState
{
    bool LoggedIn = false;
    int64_t LoggedUserId = 0;
    QString LoggedInUserName;
    bool SandboxMode = false;
    bool TimeTravelMode = false;
    QDateTime TimeTravelDate;
    bool ChangesBlocked = false;
    bool RightsInUse = false;
};

namespace RunStateUnit {
TRunState& runState();
} // namespace RunStateUnit
