#include "platform/Dialogs.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace platform {

int ScriptedDialogs::showMessage(const MessageRequest& request)
{
    m_shown.append(request);
    if (m_echo) {
        const QByteArray text =
            (request.caption.isEmpty() ? request.text : request.caption + ": " + request.text).toUtf8();
        std::fprintf(stderr, "%s\n", text.constData());
    }
    if (m_answers.isEmpty()) {
        if (m_strict)
            m_unexpected << request.text;
        return request.defaultResult;
    }
    return m_answers.dequeue();
}

bool ScriptedDialogs::inputText(const InputRequest& request, QString& value)
{
    m_asked.append(request);
    if (m_inputs.isEmpty()) {
        if (m_strict)
            m_unexpected << request.prompt;
        return false;
    }
    const Input in = m_inputs.dequeue();
    if (in.accepted)
        value = in.text;
    return in.accepted;
}

int ScriptedDialogs::showMessageWithCheck(const MessageRequest& request, bool& checked)
{
    checked = m_checks.isEmpty() ? false : m_checks.dequeue();
    return showMessage(request);
}

bool ScriptedDialogs::runFileDialog(FileDialogRequest& request)
{
    m_fileDialogs.append(request);
    if (m_files.isEmpty()) {
        if (m_strict)
            m_unexpected << request.title;
        return false;
    }
    const QString path = m_files.dequeue();
    if (path.isEmpty())
        return false;
    request.fileName = path;
    return true;
}

void ScriptedDialogs::clear()
{
    m_files.clear();
    m_fileDialogs.clear();
    m_unexpected.clear();
    m_answers.clear();
    m_checks.clear();
    m_inputs.clear();
    m_shown.clear();
    m_asked.clear();
}

namespace {
bool g_terminating = false;
ScriptedDialogs g_windowless(true);
Dialogs* g_dialogs = &g_windowless;
int g_holdDepth = 0;
QStringList g_waitsUnderLock;
WaitUnderLockHandler g_waitHandler;

// A box kept back: a message, or a value shown read-only for copying.
struct HeldBox
{
    MessageRequest message;
    std::optional<InputRequest> input;
    QString value;
};
QList<HeldBox> g_held;

bool tellsOnly(const MessageRequest& request)
{
    return request.checkBoxText.isEmpty() &&
           (request.buttons.isEmpty() || (request.buttons.size() == 1 && request.buttons.first() == drOk));
}

void showHeld()
{
    const QList<HeldBox> held = std::exchange(g_held, {});
    for (const HeldBox& box : held) {
        if (box.input) {
            QString value = box.value;
            g_dialogs->inputText(*box.input, value);
        } else {
            g_dialogs->showMessage(box.message);
        }
    }
}

// Stands in for the installed dialogs while boxes are held: a box that only tells is kept for later, once; a
// question cannot wait for its answer, so it is noted as a fault, and what was held is told before it, in the
// order it came.
class HoldingDialogs : public Dialogs
{
public:
    int showMessage(const MessageRequest& request) override
    {
        if (!tellsOnly(request)) {
            noteWaitUnderLock(request.text);
            showHeld();
            return g_dialogs->showMessage(request);
        }
        const bool known = std::any_of(g_held.begin(), g_held.end(), [&](const HeldBox& box) {
            const MessageRequest& r = box.message;
            return !box.input && r.kind == request.kind && r.caption == request.caption && r.text == request.text;
        });
        if (!known)
            g_held.append({request, std::nullopt, {}});
        return request.defaultResult;
    }
    bool inputText(const InputRequest& request, QString& value) override
    {
        if (!request.editable) {
            const bool known = std::any_of(g_held.begin(), g_held.end(), [&](const HeldBox& box) {
                return box.input && box.input->prompt == request.prompt && box.value == value;
            });
            if (!known)
                g_held.append({{}, request, value});
            // Closed with OK, as the box will be; its value is never taken back.
            return true;
        }
        noteWaitUnderLock(request.prompt);
        showHeld();
        return g_dialogs->inputText(request, value);
    }
    int showMessageWithCheck(const MessageRequest& request, bool& checked) override
    {
        noteWaitUnderLock(request.text);
        showHeld();
        return g_dialogs->showMessageWithCheck(request, checked);
    }
    bool runFileDialog(FileDialogRequest& request) override
    {
        noteWaitUnderLock(request.title.isEmpty() ? QStringLiteral("file dialog") : request.title);
        showHeld();
        return g_dialogs->runFileDialog(request);
    }
    void closeRunningDialog() override { g_dialogs->closeRunningDialog(); }
};
HoldingDialogs g_holding;
} // namespace

Dialogs& dialogs()
{
    return g_holdDepth > 0 ? static_cast<Dialogs&>(g_holding) : *g_dialogs;
}

void holdTellingBoxes()
{
    ++g_holdDepth;
}

void releaseTellingBoxes()
{
    if (g_holdDepth > 0 && --g_holdDepth == 0)
        showHeld();
}

bool holdingTellingBoxes()
{
    return g_holdDepth > 0;
}

void noteWaitUnderLock(const QString& what)
{
    if (g_holdDepth == 0)
        return;
    g_waitsUnderLock.append(what);
    if (g_waitHandler)
        g_waitHandler(what);
}

const QStringList& waitsUnderLock()
{
    return g_waitsUnderLock;
}

void clearWaitsUnderLock()
{
    g_waitsUnderLock.clear();
}

WaitUnderLockHandler setWaitUnderLockHandler(WaitUnderLockHandler handler)
{
    return std::exchange(g_waitHandler, std::move(handler));
}

void setDialogs(Dialogs* d)
{
    g_dialogs = d ? d : &g_windowless;
}

bool terminating()
{
    return g_terminating;
}

void setTerminating(bool on)
{
    g_terminating = on;
    // A modal loop asleep until the next event learns of it at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

void plainMessage(const QString& text)
{
    MessageRequest r;
    r.text = text;
    dialogs().showMessage(r);
}

} // namespace platform
