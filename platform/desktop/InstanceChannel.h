#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The channel through which a second start reaches the running instance of the same user: a local socket
// named after the receiver window, private to the user. A message is the kind (4 bytes little-endian), the
// payload length (4 bytes little-endian) and the payload.
namespace platform {

class ExclusiveFile;

namespace InstanceChannel {

inline constexpr int MaxPayload = 64 * 1024;

// The socket of a channel in the user's private runtime folder (platform/PrivateFolder.h); '' when there is none.
QString socketPath(const QString& name);
// Whether an instance of this user listens on the channel (a connection that sends nothing). A socket of
// another user, or a listener running as another user, does not count.
bool isListening(const QString& name, int timeoutMs = 1000);
// Sends one message to an instance of this user; true when it took it.
bool send(const QString& name, uint32_t kind, const QByteArray& payload = QByteArray(), int timeoutMs = 2000);

} // namespace InstanceChannel

// The listening side. Holding the channel is holding the lock beside its socket, so two starts at the same
// moment cannot both take it and an instance that died leaves nothing that blocks the next.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    enum class ListenResult
    {
        Listening,
        TakenByOther,
        Failed
    };

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    ListenResult listen(const QString& name);
    bool isListening() const;
    QString socketPath() const { return m_path; }

signals:
    // Every complete message of a kind other than 0, or of kind 0 with a payload.
    void messageReceived(uint32_t kind, const QByteArray& payload);

private:
    void acceptConnections();
    void readFrames(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<ExclusiveFile> m_lock;
    QString m_path;
};

} // namespace platform
