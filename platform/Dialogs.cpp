#include "platform/Dialogs.h"

#include <QAbstractEventDispatcher>
#include <cstdio>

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
} // namespace

Dialogs& dialogs()
{
    return *g_dialogs;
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
