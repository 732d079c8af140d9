#pragma once

#include <QString>

// The command the user pressed that the program is carrying out now. A box about its refusal names it by the
// caption of its button, so that it says which command was not done and what to press next: the store's boxes are
// reached from every page, and only the page knows which button led there.
namespace UserCommandUnit {

// While it lives, the command of the button or menu item with this caption is carried out (an accelerator's "&"
// and a menu item's closing "..." are dropped).
// keepsInput: what the user entered for it stays on the screen when it is refused. An inner scope (a save inside
// an Execute) leaves the command the user pressed in place.
class TCommandScope
{
public:
    explicit TCommandScope(const QString& caption, bool keepsInput);
    ~TCommandScope();
    TCommandScope(const TCommandScope&) = delete;
    TCommandScope& operator=(const TCommandScope&) = delete;

private:
    bool m_outer = false;
};

// Carries out the command of the button with this caption (see TCommandScope).
template <typename Run>
void carryOut(const QString& caption, bool keepsInput, Run&& run)
{
    const TCommandScope scope(caption, keepsInput);
    run();
}

// The caption of the command carried out now; empty while none is (a write no button asked for).
QString current();
// Whether a command is carried out now: its refusal is answered at every press.
bool running();
// In the user's language: "\"Delete\" was not carried out."; empty while no command runs.
QString notDoneText();
// What to press once the folder can be written again (the kept input first where it is kept); with no command,
// to try again.
QString pressAgainForFolder();
// The same once the file named with it can be written again; empty while no command runs.
QString pressAgainForFile();

} // namespace UserCommandUnit
