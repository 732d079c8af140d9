#pragma once

#include "shell/WindowFrameUnit.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace morvek::test {

// Answers the next modal window holding a frame of type F on the form: the action runs inside its loop. A
// window that never comes leaves the answer unused once the step is over (see ~Answers).
class Answers
{
public:
    explicit Answers(QWidget* form) : m_form(form) {}
    ~Answers() { *m_alive = false; }
    template <typename F> void next(std::function<void(F*)> action) { post<F>(std::move(action)); }

private:
    template <typename F> void post(std::function<void(F*)> action)
    {
        QTimer::singleShot(0, m_form, [this, alive = m_alive, action] {
            if (!*alive)
                return;
            F* frame = m_form->findChild<F*>();
            if (frame && frame->hostWindowFrame() && frame->hostWindowFrame()->inModalLoop())
                action(frame);
            else
                post<F>(action);
        });
    }
    QWidget* m_form;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvek::test
