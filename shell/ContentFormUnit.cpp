#include "shell/ContentFormUnit.h"

#include "platform/MessagePump.h"
#include "shell/ContentFrameUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QAction>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>

namespace {
uint32_t g_lastPictureId = 0;
}

TUnsharpImage::TUnsharpImage(QWidget* form) : QWidget(form), m_pictureId(++g_lastPictureId)
{
    setObjectName(QStringLiteral("UnsharpImage"));
    hide();
}

TUnsharpImage::~TUnsharpImage()
{
    for (const QPointer<QAction>& item : std::as_const(m_disabledItems))
        if (item)
            item->setEnabled(true);
    QWidget* form = parentWidget();
    for (const QPointer<QWidget>& control : std::as_const(m_hiddenControls))
        if (control && control->parentWidget() == form)
            control->show();
}

void TUnsharpImage::capture(const QImage& look, QMenuBar* menu)
{
    hide();
    m_picture = look.convertToFormat(QImage::Format_BGR888);
    ContentFrameUnit::fadeBitmap(m_picture);
    m_frozen = true;
    if (menu) {
        for (QAction* item : menu->actions()) {
            if (item->isEnabled()) {
                item->setEnabled(false);
                m_disabledItems.append(item);
            }
        }
    }
    QWidget* form = parentWidget();
    if (!form)
        return;
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == this || control == menu || !control->isVisible() || control->isWindow())
            continue;
        if (!m_hiddenControls.contains(control)) {
            control->hide();
            m_hiddenControls.append(control);
        }
    }
}

void TUnsharpImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QRect(QPoint(0, 0), m_picture.size() / std::max(1.0, m_picture.devicePixelRatio())), m_picture);
}

TContentForm::TContentForm(QWidget* parent) : QWidget(parent) {}

TContentForm::~TContentForm()
{
    m_destroying = true;
    // Loops of windows that are still running must end without touching this form or its windows again.
    const QList<QPointer<TContentFrame>> stack = m_stack;
    for (auto it = stack.crbegin(); it != stack.crend(); ++it)
        if (auto* window = qobject_cast<TWindowFrame*>(it->data()))
            window->closeWithResult(wrClose);
    for (const QPointer<TWindowFrame>& window : std::as_const(m_windowFrames))
        if (window && window->inModalLoop())
            window->markFormDestroyed();
    m_stack.clear();
    m_windowFrames.clear();
    delete m_backdrop.data();
}

TWindowFrame* TContentForm::newWindowFrame(bool backdrop)
{
    if (m_destroying)
        return nullptr;
    freeReleasedFrames();
    uint32_t id = 0;
    if (backdrop) {
        id = showBackdrop();
        QPointer<TContentForm> self(this);
        platform::processMessagesGuarded();
        if (!self || m_destroying)
            return nullptr;
    }
    auto* window = new TWindowFrame(this);
    window->hide();
    window->setBackdropId(id);
    if (!m_windowFrames.contains(window))
        m_windowFrames.append(window);
    return window;
}

void TContentForm::freeReleasedFrames()
{
    QList<TWindowFrame*> released;
    for (qsizetype i = m_windowFrames.size() - 1; i >= 0; --i) {
        TWindowFrame* window = m_windowFrames.at(i);
        if (!window) {
            m_windowFrames.removeAt(i);
        } else if (window->releaseRequested()) {
            m_windowFrames.removeAt(i);
            released.append(window);
        }
    }
    qDeleteAll(released);
}

void TContentForm::closeWindowFrame(TContentFrame* frame, bool deleteEntry, uint32_t backdropId)
{
    if (!frame)
        return;
    popFrame(frame);
    const qsizetype index = m_windowFrames.indexOf(qobject_cast<TWindowFrame*>(frame));
    if (index < 0 || !m_windowFrames.at(index))
        return;
    if (deleteEntry)
        m_windowFrames.removeAt(index);
    freeBackdrop(backdropId);
}

void TContentForm::pushFrame(TContentFrame* frame)
{
    if (!frame)
        return;
    m_stack.removeAll(frame);
    m_stack.append(frame);
}

void TContentForm::popFrame(TContentFrame* frame)
{
    m_stack.removeAll(frame);
    m_stack.removeAll(nullptr);
}

TContentFrame* TContentForm::topFrame() const
{
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

bool TContentForm::closeAllWindowFrames()
{
    freeReleasedFrames();
    const QList<QPointer<TContentFrame>> stack = m_stack;
    for (auto it = stack.crbegin(); it != stack.crend(); ++it)
        if (auto* window = qobject_cast<TWindowFrame*>(it->data()))
            window->closeWithResult(wrClose);
    return true;
}

uint32_t TContentForm::showBackdrop()
{
    if (m_backdrop)
        return m_backdrop->pictureId();
    auto* image = new TUnsharpImage(this);
    QImage look;
    paintToBitmap(look);
    image->capture(look, mainMenu());
    image->setGeometry(QRect(clientRect().topLeft(), image->pictureSize()));
    image->show();
    image->raise();
    m_backdrop = image;
    return image->pictureId();
}

void TContentForm::freeBackdrop(uint32_t& id)
{
    if (id == 0 || !m_backdrop || m_backdrop->pictureId() != id)
        return;
    delete m_backdrop.data();
    id = 0;
}

void TContentForm::paintToBitmap(QImage& bitmap)
{
    bitmap = grab(clientRect()).toImage();
    bitmap.setDevicePixelRatio(1.0);
    bitmap = bitmap.scaled(clientRect().size()).convertToFormat(QImage::Format_BGR888);
}

QMenuBar* TContentForm::mainMenu() const
{
    return findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

QRect TContentForm::clientRect() const
{
    QMenuBar* menu = mainMenu();
    const int top = menu && !menu->isHidden() ? menu->geometry().bottom() + 1 : 0;
    return QRect(0, top, width(), std::max(0, height() - top));
}

void TContentForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_backdrop) {
        const QSize client = clientRect().size();
        const QSize picture = m_backdrop->pictureSize();
        m_backdrop->setVisible(client.width() < picture.width() + 10 && client.height() < picture.height() + 10);
    }
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* frame = qobject_cast<TContentFrame*>(child))
            frame->applyPlacement();
}
