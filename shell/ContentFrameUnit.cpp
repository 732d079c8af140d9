/*
 * Keeps a frame's size, its placement in the parent and its link to the window frame that hosts
 * it. The preferred size is remembered apart from the maximum, and the actual size is the smaller
 * of the two on each side. Placement is worked out only when applyPlacement runs, from the
 * parent's client rectangle. Host and content point at each other through QPointers, and the
 * destructor undoes these links after the destroy handler has run.
 */
#include "shell/ContentFrameUnit.h"

#include "foundation/LngUnitForms.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

QRect clientRectOf(const QWidget* parent)
{
    if (!parent)
        return {};
    if (auto* form = qobject_cast<const TContentForm*>(parent))
        return form->clientRect();
    return parent->rect();
}

TContentFrame::TContentFrame(QWidget* parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ContentFrameUnit::toQColor(0xD0D0D0));
    setPalette(p);
    // Without a starting preference, a first setMaxSize would shrink the frame to 0 x 0.
    m_preferredWidth = width();
    m_preferredHeight = height();
}

TContentFrame::~TContentFrame()
{
    beginDestroy();
    // Runs after beginDestroy, so the form is told that the frame is being destroyed.
    TContentFrame::releaseFromForm();
    // A link is cleared only while it still points back here; the other side may have a new
    // partner by now.
    if (m_contentFrame && m_contentFrame->m_host == this)
        m_contentFrame->m_host = nullptr;
    if (m_host && m_host->m_contentFrame == this)
        m_host->m_contentFrame = nullptr;
    if (LngUnit::findFormTranslator(*LngEnv(), this))
        LngUnit::unregisterForm(*LngEnv(), this);
}

void TContentFrame::beginDestroy()
{
    if (m_destroying)
        return;
    // Set before the handler runs, so a call that comes back here from it returns at once.
    m_destroying = true;
    if (onDestroy) {
        // Moved into a local first: the handler may assign onDestroy without destroying the
        // function that is running.
        auto handler = std::move(onDestroy);
        onDestroy = nullptr;
        handler(this);
    }
}

void TContentFrame::setDesignSize(int width, int height)
{
    resize(width, height);
    m_preferredWidth = width;
    m_preferredHeight = height;
}

void TContentFrame::setPreferredSize(int w, int h)
{
    if (w == m_preferredWidth && h == m_preferredHeight)
        return;
    m_preferredWidth = w;
    m_preferredHeight = h;
    // Preferred 800 x 600 under a maximum of 640 x 1000 gives 640 x 600.
    const QSize wanted(std::min(w, m_maxWidth), std::min(h, m_maxHeight));
    if (size() != wanted)
        resize(wanted);
}

void TContentFrame::setMaxSize(int w, int h)
{
    if (w == m_maxWidth && h == m_maxHeight)
        return;
    m_maxWidth = w;
    m_maxHeight = h;
    // The preference itself is never cut, so raising the maximum from 640 to 1000 brings a
    // preferred width of 800 back.
    const QSize wanted(std::min(m_preferredWidth, w), std::min(m_preferredHeight, h));
    if (size() != wanted)
        resize(wanted);
}

void TContentFrame::notifyChildFrames(bool flag)
{
    if (!flag)
        return;
    // Nested frames are notified before the stacking, so a pending height set by an override on
    // itself counts in this pass.
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (auto* frame = qobject_cast<TContentFrame*>(child))
            frame->notifyChildFrames(flag);
    // Panels and frames are stacked from the top in the order they were made.
    int top = 0;
    for (QWidget* child : children) {
        // Labels and scroll areas are QFrames too and have to be left out by type.
        if (!qobject_cast<QFrame*>(child) || qobject_cast<QLabel*>(child) || qobject_cast<QScrollArea*>(child))
            continue;
        if (auto* frame = qobject_cast<TContentFrame*>(child); frame && frame->m_pendingHeight > 0) {
            frame->resize(frame->width(), frame->m_pendingHeight);
            frame->m_pendingHeight = 0;
        }
        child->move(child->x(), top);
        // Heights of 40 and 60 put the next child at 100; hidden children take room as well.
        top += child->height();
    }
}

void TContentFrame::releaseFromForm()
{
    if (auto* ownerForm = qobject_cast<TContentForm*>(parent()))
        ownerForm->closeWindowFrame(this, m_destroying, 0);
}

void TContentFrame::applyPlacement()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    const QRect client = clientRectOf(p);
    if (m_placementMode == pmCentred) {
        // A frame wider than its parent, 400 in 300, would start at -50; the lower bound of 0
        // keeps its top left corner in view.
        move(client.left() + std::max(0, (client.width() - width()) / 2),
             client.top() + std::max(0, (client.height() - height()) / 2));
    } else if (m_placementMode == pmFill) {
        setGeometry(client);
    }
}

void TContentFrame::setAutoCenter()
{
    m_placementMode = pmCentred;
    applyPlacement();
}

TWindowFrame* TContentFrame::showInWindowFrame(QWidget* form, int sizeMode, bool backdrop)
{
    auto* contentForm = qobject_cast<TContentForm*>(form);
    if (!contentForm)
        return nullptr;
    TWindowFrame* window = contentForm->newWindowFrame(backdrop);
    if (!window)
        return nullptr;
    // The content goes in before the window is maximized.
    window->setContent(this, sizeMode == 2);
    if (sizeMode == 3)
        window->maximize();
    return window;
}

bool TContentFrame::setHostWindowEnabled(bool enabled)
{
    TWindowFrame* host = hostWindowFrame();
    // False also means that nothing changed, so a caller can tell whether it was this call that
    // switched the window.
    if (!host || host->isEnabled() == enabled)
        return false;
    host->setEnabled(enabled);
    return true;
}

TContentForm* TContentFrame::getHostForm() const
{
    // A frame in a window frame stands on the window's panel, not on the form: the form is the nearest
    // one above it, up to its window.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* form = qobject_cast<TContentForm*>(w))
            return form;
        // Tested after the cast, so a form that is itself a window is still found.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void TContentFrame::addGradientBackground()
{
    if (!m_gradient)
        m_gradient =
            ContentFrameUnit::addGradientImage(this, StandardGradientHeight, GradientTopColour, GradientBottomColour);
}

TWindowFrame* TContentFrame::hostWindowFrame() const
{
    return qobject_cast<TWindowFrame*>(m_host.data());
}

void TContentFrame::setHostWindowFrame(TWindowFrame* host)
{
    m_host = host;
}

void TContentFrame::wheelEvent(QWheelEvent* event)
{
    // The parent scrolls one line per wheel step, as a scroll message to it would.
    if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
        // A scroll area's widget is a child of its viewport, hence the area is two parents up.
        QScrollBar* bar = area->verticalScrollBar();
        bar->triggerAction(event->angleDelta().y() > 0 ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
    }
    // Accepted even without a scroll area, so the wheel does not pass on to the parents.
    event->accept();
}
