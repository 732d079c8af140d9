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
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    if (!ok || seconds <= 0)
        return;
    const int rounds = std::min(seconds, 10) * 4;
    for (int i = 0; i < rounds && !platform::terminating(); ++i) {
        platform::sleepMs(250);
        platform::processMessagesGuarded();
    }
}

void closeLoaderWindow() {}

} // namespace UnitMorvek100Win
