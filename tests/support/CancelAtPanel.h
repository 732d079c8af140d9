#pragma once

#include "platform/WaitPanel.h"

#include <QString>

namespace morvek::test {

// The wait panel as a user drives it: Cancel pressed at the given ask of the running action (0: never). It
// remembers what the action showed on it.
class CancelAtPanel : public platform::WaitPanel
{
public:
    explicit CancelAtPanel(int ask = 0) : m_ask(ask) {}
    void show(const QString& text, bool cancellable) override
    {
        shownText = text;
        offeredCancel = cancellable;
        ++shown;
    }
    void hide() override { ++hidden; }
    void setProgress(int position, int maximum) override
    {
        lastPosition = position;
        lastMaximum = maximum;
    }
    bool cancelled() const override
    {
        ++asked;
        return m_ask > 0 && asked >= m_ask;
    }

    mutable int asked = 0;
    int shown = 0;
    int hidden = 0;
    int lastPosition = -1;
    int lastMaximum = -1;
    bool offeredCancel = false;
    QString shownText;

private:
    int m_ask;
};

} // namespace morvek::test
