/*
 * Receives messages from other instances over a named channel and keeps them in a list until it is
 * cleared. startReceiving() opens the server, whose signal leads to receive(), which stores the
 * message and then runs the callback. NotifyRunningInstance() is the sending side.
 */
#include "shell/wmCopyDataUnit.h"

#include "platform/desktop/InstanceChannel.h"

TReceiveForm::TReceiveForm(QObject* parent) : QObject(parent) {}

TReceiveForm::~TReceiveForm() = default;

TReceiveForm::StartResult TReceiveForm::startReceiving(const QString& name)
{
    if (m_started || name.isEmpty())
        return StartResult::Ignored;
    // Set before the outcome is known: after a failed start too, further calls return Ignored.
    m_started = true;
    m_caption = name;
    m_server = std::make_unique<platform::InstanceServer>();
    // Connected before listen(), so that no message delivered once the channel is open is missed.
    connect(m_server.get(), &platform::InstanceServer::messageReceived, this, &TReceiveForm::receive);
    switch (m_server->listen(name)) {
    case platform::InstanceServer::ListenResult::Listening:
        return StartResult::Receiving;
    case platform::InstanceServer::ListenResult::TakenByOther:
        m_server.reset();
        return StartResult::TakenByOther;
    case platform::InstanceServer::ListenResult::Failed:
        break;
    }
    m_server.reset();
    return StartResult::Failed;
}

void TReceiveForm::setCallback(std::function<void(TReceiveForm&)> callback)
{
    m_callback = std::move(callback);
    // What arrived before anyone listened is handled now.
    if (m_callback && !m_received.isEmpty())
        m_callback(*this);
}

int TReceiveForm::indexOfKind(uint32_t kind) const
{
    for (int i = 0; i < m_received.size(); ++i)
        if (m_received.at(i).kind == kind)
            return i;
    return -1;
}

void TReceiveForm::receive(uint32_t kind, const QByteArray& payload)
{
    if (kind == 0 && payload.isEmpty())
        return;
    m_received.append({payload, kind});
    if (m_callback)
        m_callback(*this);
}

namespace wmCopyDataUnit {

bool NotifyRunningInstance(const QString& name)
{
    return platform::InstanceChannel::send(name, KindOtherInstance);
}

} // namespace wmCopyDataUnit
