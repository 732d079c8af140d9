#include "platform/desktop/InstanceChannel.h"

#include "platform/ExclusiveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <unistd.h>

namespace platform {

namespace InstanceChannel {

QString socketPath(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral("-%1").arg(::getuid()));
}

bool isListening(const QString& name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool send(const QString& name, uint32_t kind, const QByteArray& payload, int timeoutMs)
{
    if (payload.size() > MaxPayload)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    char head[8];
    qToLittleEndian<quint32>(kind, head);
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), head + 4);
    socket.write(head, sizeof(head));
    socket.write(payload);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace InstanceChannel

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer()
{
    if (m_server)
        m_server->close();
}

bool InstanceServer::isListening() const
{
    return m_server && m_server->isListening();
}

InstanceServer::ListenResult InstanceServer::listen(const QString& name)
{
    if (isListening())
        return ListenResult::Listening;
    m_path = InstanceChannel::socketPath(name);
    m_lock = std::make_unique<ExclusiveFile>();
    const ExclusiveFile::OpenResult locked = m_lock->open(m_path + QStringLiteral(".lock"), true);
    if (locked == ExclusiveFile::OpenResult::Locked) {
        m_lock.reset();
        return ListenResult::TakenByOther;
    }
    if (locked != ExclusiveFile::OpenResult::Ok) {
        m_lock.reset();
        return ListenResult::Failed;
    }
    // A socket file left over is stale only when nobody answers on it; a live one is never replaced (the
    // listen below would put a new socket in its place).
    if (QFileInfo::exists(m_path)) {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(500)) {
            probe.abort();
            m_lock.reset();
            return ListenResult::TakenByOther;
        }
        QLocalServer::removeServer(m_path);
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(8);
    if (!m_server->listen(m_path)) {
        m_server.reset();
        m_lock.reset();
        return ListenResult::Failed;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
    return ListenResult::Listening;
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrames(socket);
    }
}

void InstanceServer::readFrames(QLocalSocket* socket)
{
    while (socket->bytesAvailable() >= 8) {
        char head[8];
        socket->peek(head, sizeof(head));
        const quint32 kind = qFromLittleEndian<quint32>(head);
        const quint32 length = qFromLittleEndian<quint32>(head + 4);
        if (length > quint32(InstanceChannel::MaxPayload)) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < 8 + qint64(length))
            return;
        socket->read(head, sizeof(head));
        const QByteArray payload = socket->read(length);
        if (kind != 0 || !payload.isEmpty())
            emit messageReceived(kind, payload);
    }
}

} // namespace platform
