#include "platform/Dialogs.h"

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
    return m_answers.isEmpty() ? request.defaultResult : m_answers.dequeue();
}

bool ScriptedDialogs::inputText(const InputRequest& request, QString& value)
{
    m_asked.append(request);
    if (m_inputs.isEmpty())
        return false;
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

void ScriptedDialogs::clear()
{
    m_answers.clear();
    m_checks.clear();
    m_inputs.clear();
    m_shown.clear();
    m_asked.clear();
}

namespace {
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

void plainMessage(const QString& text)
{
    MessageRequest r;
    r.text = text;
    dialogs().showMessage(r);
}

} // namespace platform
