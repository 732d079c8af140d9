/*
 * Keeps one plain, unsynchronised count that pumping and scope objects raise and lower in pairs,
 * so nested stretches add up correctly.
 */
#include "platform/MessagePump.h"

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

GuardedProcessingScope::GuardedProcessingScope()
{
    ++g_depth;
}

GuardedProcessingScope::~GuardedProcessingScope()
{
    --g_depth;
}

} // namespace platform
