#pragma once

#include "platform/Dialogs.h"

#include <functional>

namespace morvek::test {

// The scripted answers, with hooks that run while a box stands, before the user answers it: whileAsked for a
// question (anything but a lone OK), whileShown for a value shown for copying or typing.
class StandingQuestions : public platform::ScriptedDialogs
{
public:
    int showMessage(const platform::MessageRequest& request) override
    {
        const bool question =
            !(request.buttons.isEmpty() || (request.buttons.size() == 1 && request.buttons.first() == platform::drOk));
        if (question && whileAsked) {
            ++questions;
            whileAsked(request);
        }
        return ScriptedDialogs::showMessage(request);
    }
    bool inputText(const platform::InputRequest& request, QString& value) override
    {
        if (whileShown)
            whileShown(request);
        return ScriptedDialogs::inputText(request, value);
    }
    std::function<void(const platform::MessageRequest&)> whileAsked;
    std::function<void(const platform::InputRequest&)> whileShown;
    int questions = 0;
};

} // namespace morvek::test
