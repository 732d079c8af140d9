/*
 * Watches the application's events for modal windows being shown while holdingTellingBoxes() is
 * true, and reports each by title and class.
 */
#include "platform/desktop/ModalWatch.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

class ModalWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type test comes first because the filter sees the application's whole event traffic;
        // isWidgetType() must hold before the cast below.
        if (event->type() != QEvent::Show || !holdingTellingBoxes() || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // The dialog layer's own boxes were judged when they were asked for.
        if (widget->isWindow() && (widget->isModal() || widget->testAttribute(Qt::WA_ShowModal)) &&
            !widget->property("dialogLayer").toBool()) {
            const QString title = widget->windowTitle();
            noteWaitUnderLock(QStringLiteral("modal window ") + (title.isEmpty() ? widget->objectName() : title) +
                              QStringLiteral(" (") + QString::fromLatin1(widget->metaObject()->className()) +
                              QLatin1Char(')'));
        }
        // The event is only observed: returning true would keep it from the widget.
        return false;
    }
};

} // namespace

void watchModalWindows()
{
    // The application owns the watch, and the QPointer turns null when it is deleted, so a later
    // application object can get a new one.
    static QPointer<ModalWatch> watch;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watch)
        return;
    watch = new ModalWatch(app);
    app->installEventFilter(watch);
}

} // namespace platform
