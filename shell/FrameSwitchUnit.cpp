#include "shell/FrameSwitchUnit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A frame whose least size changes while shown (buttons that come with a record, a new language) widens or narrows
// the area's content at once: the scroll area itself reads the least size only when it resizes.
class TLeastSizeFollower : public QObject
{
public:
    explicit TLeastSizeFollower(QScrollArea* area) : QObject(area), m_area(area)
    {
        area->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_area->viewport() && event->type() == QEvent::LayoutRequest) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(m_area, &request);
        }
        return false;
    }

private:
    QScrollArea* m_area;
};

} // namespace

void TFrameSwitcher::ensureArea()
{
    if (m_area || !m_parent)
        return;
    m_area = new QScrollArea(m_parent);
    m_area->setObjectName(QStringLiteral("FrameSwitchArea"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    // The form's colour band behind the pages shows through, as when the frames stood on the form itself.
    m_area->setAutoFillBackground(false);
    m_area->viewport()->setAutoFillBackground(false);
    m_frames = new QWidget;
    m_frames->setObjectName(QStringLiteral("FrameSwitchFrames"));
    // Only the frame on show is laid out: a hidden frame takes no room, so the least size is the shown frame's.
    auto* layout = new QVBoxLayout(m_frames);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_area->setWidget(m_frames);
    new TLeastSizeFollower(m_area);
    m_area->setGeometry(m_rect);
}

void TFrameSwitcher::switchTo(QWidget* frame)
{
    if (frame != m_current) {
        if (m_current)
            m_current->hide();
        m_current = frame;
        if (m_area) {
            m_area->horizontalScrollBar()->setValue(0);
            m_area->verticalScrollBar()->setValue(0);
        }
    }
    if (!m_current || !m_parent)
        return;
    ensureArea();
    if (m_current->parentWidget() != m_frames)
        m_frames->layout()->addWidget(m_current);
    m_area->setGeometry(m_rect);
    m_area->setVisible(m_visible);
    m_current->setVisible(m_visible);
    // The frame takes its place at once, not only when the event loop next lays out: callers go on with it.
    m_frames->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_area, &request);
}

void TFrameSwitcher::setBounds(int left, int top, int width, int height)
{
    m_rect = QRect(left, top, width, height);
    if (m_area)
        m_area->setGeometry(m_rect);
}

void TFrameSwitcher::setVisible(bool visible)
{
    m_visible = visible;
    if (m_area)
        m_area->setVisible(visible);
    if (m_current)
        m_current->setVisible(visible);
}
