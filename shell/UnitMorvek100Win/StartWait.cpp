/*
 * Holds up the start for the seconds given by a switch, in slices of 250 ms, so that messages are
 * handled and a termination is noticed between two slices.
 */
#include "shell/UnitMorvek100Win/StartWait.h"

#include "foundation/ParamsUnit.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"

#include <algorithm>

namespace UnitMorvek100Win {

void waitAtStart()
{
    QString value;
    if (ParamsUnit::pgmParams().findParam(QStringLiteral("wait"), value) == 0)
        return;
    const int rounds = waitQuarterSeconds(value);
    for (int i = 0; i < rounds && !platform::terminating(); ++i) {
        platform::sleepMs(250);
        platform::processMessagesGuarded();
    }
}

int waitQuarterSeconds(const QString& value)
{
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    // Capped before the multiplication, so a large number cannot overflow: "3" gives 12, "60"
    // gives 40, "abc" gives 0.
    return ok && seconds > 0 ? std::min(seconds, 10) * 4 : 0;
}

void closeLoaderWindow() {}

} // namespace UnitMorvek100Win
