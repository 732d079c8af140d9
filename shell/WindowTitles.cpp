/*
 * Installs one event filter on the application that strips leading white space from the title of a
 * top-level window whenever that title changes; the change event itself goes on to the window in
 * either case.
 */
#include "shell/WindowTitles.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace WindowTitles {

namespace {

class TLeadingBlankFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::WindowTitleChange || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const QString title = window->windowTitle();
        qsizetype blanks = 0;
        while (blanks < title.size() && title.at(blanks).isSpace())
            ++blanks;
        // Setting the title again sends the change once more, then without blanks.
        if (blanks > 0 && window->isWindow())
            window->setWindowTitle(title.mid(blanks));
        return false;
    }
};

} // namespace

void dropLeadingBlanks()
{
    static TLeadingBlankFilter* filter = nullptr;
    // Without an application object nothing is installed and filter stays null, so a later call
    // can still succeed.
    if (filter || !qApp)
        return;
    filter = new TLeadingBlankFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace WindowTitles
