#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace morvek::test {

// Runs action on the modal window once it shows; the watch ends with that or when the answer is deleted.
inline QTimer* whenModalShows(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
    return timer;
}

} // namespace morvek::test
