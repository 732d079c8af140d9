#include "platform/MessagePump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace platform {

namespace {
int g_depth = 0;
}

int processMessagesDepth()
{
    return g_depth;
}

void processMessagesGuarded()
{
    ++g_depth;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    --g_depth;
}

void waitForMessagesGuarded()
{
    ++g_depth;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --g_depth;
}

void wakeMessageWait()
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

GuardedProcessingScope::GuardedProcessingScope()
{
    ++g_depth;
}

GuardedProcessingScope::~GuardedProcessingScope()
{
    --g_depth;
}

} // namespace platform
