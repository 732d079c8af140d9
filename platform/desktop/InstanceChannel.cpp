/*
 * Carries messages between starts of the program by the same user over a local socket. The sending
 * side finds the socket by name, checks both the file's owner and the listening process, then
 * writes one frame and disconnects. The receiving side takes a lock file first, clears a dead
 * socket and listens; from then on the event loop drives it, with new connections and arriving
 * bytes both leading to readFrames, which emits each complete message.
 */
#include "platform/desktop/InstanceChannel.h"

#include "platform/ExclusiveFile.h"
#include "platform/PrivateFolder.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace InstanceChannel {

namespace {

// A socket file of this user: a listener of another user must never receive a hand-over.
bool isOwnSocket(const QString& path)
{
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link to a socket fails the type test, as does a
    // missing path.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

// The process at the other end runs as this user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    struct ucred peer
    {
    };
    socklen_t length = sizeof(peer);
    // The kernel supplies these credentials, not the peer, and they tell who listens, which the
    // owner of the file alone does not.
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::getuid();
}

// Connected to an instance of this user; false (and disconnected) for anyone else's socket.
bool connectToOwn(QLocalSocket& socket, const QString& name, int timeoutMs)
{
    const QString path = socketPath(name);
    if (path.isEmpty() || !isOwnSocket(path))
        return false;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (peerIsThisUser(socket))
        return true;
    socket.abort();
    return false;
}

} // namespace

QString socketPath(const QString& name)
{
    const QString folder = privateRuntimeFolder();
    // Without a folder the result stays empty; otherwise the name would become a path in the root
    // directory.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

bool isListening(const QString& name, int timeoutMs)
{
    QLocalSocket socket;
    if (!connectToOwn(socket, name, timeoutMs))
        return false;
    // The server's readFrames finds fewer than 8 bytes on such a connection and emits nothing.
    socket.disconnectFromServer();
    return true;
}

bool send(const QString& name, uint32_t kind, const QByteArray& payload, int timeoutMs)
{
    if (payload.size() > MaxPayload)
        return false;
    QLocalSocket socket;
    if (!connectToOwn(socket, name, timeoutMs))
        return false;
    char head[8];
    // Kind 2 with 300 payload bytes gives the header 02 00 00 00 2C 01 00 00.
    qToLittleEndian<quint32>(kind, head);
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), head + 4);
    socket.write(head, sizeof(head));
    socket.write(payload);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    // The close may already be complete, and waiting is only valid while it is not. A slow close
    // does not turn the result into a failure.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace InstanceChannel

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer()
{
    // Members are destroyed in reverse order, the lock before the server, so the server is closed
    // here while the lock is still held.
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
    if (m_path.isEmpty())
        return ListenResult::Failed;
    m_lock = std::make_unique<ExclusiveFile>();
    // The lock comes before any look at the socket file: two starts could otherwise both find it
    // dead, and one would remove the socket the other had just made.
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
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(m_path).constData(), &st) == 0) {
        // Whatever else stands there was not left by this user's instances: neither used nor removed.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) {
            m_lock.reset();
            return ListenResult::Failed;
        }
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
        // Bytes that came before readyRead was connected raise no further signal, so they are read
        // at once.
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
        // The header was only peeked at, so an incomplete frame stays whole in the buffer. With a
        // 5-byte payload and 10 bytes there, 10 < 13 returns, and the next readyRead starts again
        // at the header.
        if (socket->bytesAvailable() < 8 + qint64(length))
            return;
        socket->read(head, sizeof(head));
        const QByteArray payload = socket->read(length);
        if (kind != 0 || !payload.isEmpty())
            emit messageReceived(kind, payload);
    }
}

} // namespace platform
