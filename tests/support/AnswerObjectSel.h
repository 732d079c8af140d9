#pragma once

#include "shell/ObjectSelUnit.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace morvek::test {

// Answers the next pick window as a user would: `act` sees the window once it is shown and closes it. The
// answer counts whether the window came at all.
class AnswerObjectSel
{
public:
    explicit AnswerObjectSel(std::function<void(TObjectSelWin&)> act) : m_shown(std::make_shared<int>(0))
    {
        QTimer::singleShot(0, [shown = m_shown, act = std::move(act)] {
            if (auto* window = qobject_cast<TObjectSelWin*>(QApplication::activeModalWidget())) {
                ++*shown;
                act(*window);
            }
        });
    }
    int shown() const { return *m_shown; }

private:
    std::shared_ptr<int> m_shown;
};

} // namespace morvek::test
