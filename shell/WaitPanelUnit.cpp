#include "shell/WaitPanelUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "shell/ContentFormUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int MinProgressWidth = 200;

QFont verdana(bool bold)
{
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(10);
    f.setBold(bold);
    return f;
}

// Containers are walked into and left as they are; everything else is a control of its own.
bool isPanel(const QWidget* w)
{
    const QMetaObject* meta = w->metaObject();
    return meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject ||
           meta == &QGroupBox::staticMetaObject;
}

void restoreIn(QWidget* container, const TControlList& list)
{
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (list.contains(child))
            child->setEnabled(true);
        if (isPanel(child))
            restoreIn(child, list);
    }
}

} // namespace

TWaitPanel::TWaitPanel(QWidget* parent, const QString& message, const QString& cancelCaption) : QFrame(parent)
{
    setObjectName(QStringLiteral("WaitPanel"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ContentFrameUnit::toQColor(0x808000));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setFont(verdana(true));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("WaitLabel"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(message);
    if (!cancelCaption.isEmpty()) {
        m_cancelButton = new QPushButton(cancelCaption, this);
        m_cancelButton->setObjectName(QStringLiteral("WaitCancelBtn"));
        m_cancelButton->setFont(verdana(false));
        m_cancelButton->setPalette(QApplication::palette());
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelClick(); });
    }
    layoutPanel();
    // The action behind the panel lets the windows breathe now and then; a click, key or close reaching them
    // meanwhile would change the rows it is still reading (a list re-sorted under an export, a grid freed).
    // Only the windows shown now are below: a kept window, hidden until the action opens it again, is the
    // action's own window and must take its input (else it cannot even be closed).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible())
            continue;
        m_windowsBelow << w;
        for (TWindowFrame* frame : w->findChildren<TWindowFrame*>())
            if (frame->isVisible())
                m_windowsBelow << frame;
    }
    qApp->installEventFilter(this);
}

bool TWaitPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A window below that was closed and is opened again meanwhile is opened by the action.
    if (event->type() == QEvent::Show && !event->spontaneous() && !m_windowsBelow.isEmpty()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget->isWindow() || qobject_cast<TWindowFrame*>(widget)))
            m_windowsBelow.removeAll(widget);
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::Close:
        break;
    default:
        return false;
    }
    if (event->type() == QEvent::Close && !event->spontaneous())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget)))
        return false;
    // A menu action's shortcut has no window of its own: it always belongs to a window below.
    if (!widget)
        return event->type() == QEvent::Shortcut;
    // The program's own framed windows live inside the main window: one opened after the panel is free too.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<TWindowFrame*>(w) || w->isWindow()) {
            if (!m_windowsBelow.contains(w))
                return false;
            if (w->isWindow())
                break;
        }
    }
    event->ignore();
    return true;
}

void TWaitPanel::layoutPanel()
{
    m_label->move(Margin, Margin);
    m_label->adjustSize();
    int width = m_label->width() + 2 * Margin;
    m_nextTop = m_label->y() + m_label->height() + Margin;
    int bottom = m_label->y() + m_label->height();
    if (m_progressBar) {
        int barWidth = width - 2 * Margin;
        if (barWidth < MinProgressWidth) {
            barWidth = MinProgressWidth;
            width = MinProgressWidth + 2 * Margin;
        }
        m_progressBar->setGeometry(Margin, m_nextTop, barWidth, m_progressBar->sizeHint().height());
        bottom = m_progressBar->geometry().bottom() + 1;
    }
    if (m_cancelButton) {
        const int buttonWidth = QFontMetrics(m_cancelButton->font()).horizontalAdvance(m_cancelButton->text()) + 20;
        const int top = m_progressBar ? m_progressBar->geometry().bottom() + 1 + Margin : m_nextTop;
        int left = (width - buttonWidth) / 2;
        if (left < Margin) {
            left = Margin;
            width = buttonWidth + 2 * Margin;
        }
        m_cancelButton->setGeometry(left, top, buttonWidth, m_cancelButton->sizeHint().height());
        bottom = m_cancelButton->geometry().bottom() + 1;
    }
    resize(width, bottom + Margin);
    if (QWidget* p = parentWidget())
        move((p->width() - this->width()) / 2, (p->height() - height()) / 2);
    else if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TWaitPanel::setProgressMax(int maximum)
{
    m_progressMax = std::max(0, maximum);
    if (m_progressBar) {
        m_progressBar->setMaximum(m_progressMax);
    } else if (m_progressMax > 0) {
        m_progressBar = new QProgressBar(this);
        m_progressBar->setObjectName(QStringLiteral("WaitProgress"));
        m_progressBar->setTextVisible(false);
        m_progressBar->setMaximum(m_progressMax);
        m_progressBar->setValue(std::min(m_progressPos, m_progressMax));
        m_progressBar->show();
        layoutPanel();
    }
}

void TWaitPanel::setProgressPos(int position)
{
    m_progressPos = std::max(0, position);
    if (!m_progressBar || m_progressBar->value() == m_progressPos)
        return;
    m_progressBar->setValue(m_progressPos);
    // The bar repaints itself only once it grew by a whole chunk; the slow steps of a long action (a part of a
    // large file compressed) would leave it standing for seconds.
    m_progressBar->update();
}

void TWaitPanel::cancelClick()
{
    m_cancelled = true;
    m_cancelButton->setEnabled(false);
}

namespace WaitPanelUnit {

TWaitPanel* showWaitPanel(QWidget* parent, const QString& message, const QString& cancelCaption)
{
    auto* panel = new TWaitPanel(parent, message, cancelCaption);
    if (!parent) {
        panel->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel->setWindowTitle(message);
    }
    panel->show();
    panel->raise();
    return panel;
}

void disableControls(QWidget* container, std::unique_ptr<TControlList>& list)
{
    if (!container)
        return;
    if (!list)
        list = std::make_unique<TControlList>();
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (isPanel(child)) {
            disableControls(child, list);
        } else if (!child->testAttribute(Qt::WA_Disabled)) {
            child->setEnabled(false);
            list->append(child);
        }
    }
}

void restoreControls(QWidget* container, std::unique_ptr<TControlList>& list, bool free)
{
    if (container && list)
        restoreIn(container, *list);
    if (free)
        list.reset();
}

} // namespace WaitPanelUnit

namespace {

// Between a modal dialog closing and the window manager activating the window below, no window is active; an
// action the dialog started still shows its panel over the program's window.
QWidget* shownProgramWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<TContentForm*>(w))
            return w;
    return nullptr;
}

} // namespace

void TWaitPanelPresenter::show(const QString& text, bool cancellable)
{
    hide();
    // The window the user works in: a modal dialog running the action, else the active window, else the
    // program's shown window (a session without a window manager activates none).
    QWidget* host = m_host                              ? m_host.data()
                    : QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                    : QApplication::activeWindow()      ? QApplication::activeWindow()
                                                        : shownProgramWindow();
    // The button's caption in the program's language, as every Cancel button shows it.
    const QString cancel =
        cancellable ? LngUnit::translateGerman(LngUnit::bitBtnKindCaption(bkCancel).toUtf8().constData()) : QString();
    // Work started before any window (the setup maker) gets the panel as a window of its own: without it
    // the user would face a black screen with no way to stop.
    m_panel = WaitPanelUnit::showWaitPanel(host, text, cancel);
}

void TWaitPanelPresenter::hide()
{
    delete m_panel.data();
}

void TWaitPanelPresenter::setAside(bool aside)
{
    if (aside) {
        const bool shown = m_panel && m_panel->isVisible();
        m_aside.append(shown ? m_panel : QPointer<TWaitPanel>());
        if (shown)
            m_panel->hide();
        return;
    }
    if (m_aside.isEmpty())
        return;
    // A panel the action took down meanwhile, or replaced by another, stays down.
    const QPointer<TWaitPanel> panel = m_aside.takeLast();
    if (panel && panel == m_panel)
        panel->show();
}

void TWaitPanelPresenter::setProgress(int position, int maximum)
{
    if (!m_panel)
        return;
    if (m_panel->progressMax() != maximum)
        m_panel->setProgressMax(maximum);
    m_panel->setProgressPos(position);
}
