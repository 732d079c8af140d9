#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace morvek::test {

// Runs the action from inside a window's modal loop: posted again until ready() says the loop runs, since
// opening a window may already let events through.
inline void actWhenReady(QObject* context, std::function<bool()> ready, std::function<void()> action)
{
    QTimer::singleShot(0, context, [context, ready, action] {
        if (ready())
            action();
        else
            actWhenReady(context, ready, action);
    });
}

} // namespace morvek::test
