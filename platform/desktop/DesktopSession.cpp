#include "platform/desktop/DesktopSession.h"

#include "platform/PowerEvents.h"
#include "platform/desktop/ModalWatch.h"
#include "platform/desktop/QtDesktopServices.h"
#include "platform/desktop/QtDialogs.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QObject>

namespace platform {

// logind tells the session before the machine sleeps and after it woke.
class SleepWatcher : public QObject
{
    Q_OBJECT
public:
    SleepWatcher()
    {
        QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                             QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                             QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }

public slots:
    void prepareForSleep(bool start) { handlePowerEvent(start ? pwSuspend : pwResume); }
};

DesktopSession::DesktopSession()
    : m_dialogs(std::make_unique<QtDialogs>()), m_desktop(std::make_unique<QtDesktopServices>()),
      m_sleep(std::make_unique<SleepWatcher>())
{
    // Nobody can answer a box on the offscreen platform: there the program runs as it does without windows,
    // each box answered by its default and its text written to standard error, instead of waiting for ever.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setDialogs(m_dialogs.get());
    setDesktopServices(m_desktop.get());
    watchModalWindows();
}

DesktopSession::~DesktopSession()
{
    setDialogs(nullptr);
    setDesktopServices(nullptr);
}

} // namespace platform

#include "DesktopSession.moc"
