#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class InstanceServer;
}

// The receiving end of the single-instance channel: collects every message that arrives and then calls its
// callback. Kinds: 1 a close request to the start-up loader, 2 another instance was started.
class TReceiveForm : public QObject
{
    Q_OBJECT
public:
    enum class StartResult
    {
        Receiving,
        // Another instance holds the channel: this one should hand over and end.
        TakenByOther,
        Failed,
        // Already started (with whatever name came first), or no name.
        Ignored
    };

    struct Entry
    {
        QByteArray payload;
        uint32_t kind = 0;
    };

    explicit TReceiveForm(QObject* parent = nullptr);
    ~TReceiveForm() override;

    // Only once per object and only with a name: publishes the channel of that name.
    StartResult startReceiving(const QString& name);
    bool started() const { return m_started; }
    QString caption() const { return m_caption; }

    // Called after each stored message; messages that came before it was set stay in the list.
    void setCallback(std::function<void(TReceiveForm&)> callback);
    const QList<Entry>& received() const { return m_received; }
    // Index of the first entry of that kind; -1 when none.
    int indexOfKind(uint32_t kind) const;
    void clearReceived() { m_received.clear(); }

    // Stores a message as the channel delivers it (kind 0 without payload is ignored).
    void receive(uint32_t kind, const QByteArray& payload);

private:
    std::unique_ptr<platform::InstanceServer> m_server;
    std::function<void(TReceiveForm&)> m_callback;
    QList<Entry> m_received;
    QString m_caption;
    bool m_started = false;
};

namespace wmCopyDataUnit {

// The channel name of the running main window.
inline const QString CommWindowName = QStringLiteral("MorvekCommForm");
inline constexpr uint32_t KindCloseLoader = 1;
inline constexpr uint32_t KindOtherInstance = 2;

// Tells the running instance that another was started; true when one took the message.
bool NotifyRunningInstance(const QString& name = CommWindowName);

} // namespace wmCopyDataUnit
