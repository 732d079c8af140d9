/*
 * Turns the raw Qt events of registered widgets into single enter and leave calls and drives one
 * hint panel shared by all windows. Registering a control installs the manager as its event
 * filter; from then on eventFilter sends moves and enters to mouseMovedOver and leaves to
 * mouseLeft. m_current tells a fresh entry from a move within the same control, while the
 * file-level pointers hold the panel, its label and the control it belongs to. The panel is a
 * child of the hovered control's window, so it changes parent between windows.
 */
#include "shell/MouseOverUnit.h"

#include "shell/ContentFrameUnit.h"

#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>

namespace {

// Guarded pointers, because the panel and its label are deleted together with the window they were
// last shown in; makeHintPanel then builds new ones.
QPointer<QFrame> g_hintPanel;
QPointer<QLabel> g_hintLabel;
QPointer<QWidget> g_hintOwner;

void makeHintPanel()
{
    if (g_hintPanel)
        return;
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("HintPanel"));
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, ContentFrameUnit::toQColor(0xE0FFFF));
    p.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(p);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    panel->setFont(f);
    // The panel must not catch the mouse, or the control beneath would get a Leave and lose its
    // hint.
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* label = new QLabel(panel);
    label->setObjectName(QStringLiteral("HintText"));
    label->setTextFormat(Qt::PlainText);
    label->move(3, 1);
    g_hintPanel = panel;
    g_hintLabel = label;
}

// Lines as a string list takes them: a final line break makes no empty line.
QStringList hintLines(const QString& text)
{
    // The pair comes first, so "\r\n" counts as one break: "a\r\nb\r\n" splits into "a", "b" and
    // "", and two lines remain. Empty text stays one empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TMouseEventsControls& MouseEvents()
{
    static TMouseEventsControls manager;
    return manager;
}

TControlInfo* TMouseEventsControls::findInfo(const QWidget* control) const
{
    for (const auto& info : m_controls)
        if (info->control == control)
            return info.get();
    return nullptr;
}

TControlInfo* TMouseEventsControls::addControl(QWidget* control)
{
    if (!control)
        return nullptr;
    if (TControlInfo* info = findInfo(control))
        return info;
    auto info = std::make_unique<TControlInfo>();
    info->control = control;
    // Without tracking, Qt sends moves only while a button is held down.
    control->setMouseTracking(true);
    control->installEventFilter(this);
    // QPointers are already null when destroyed is emitted, so the dead entry is recognised by its
    // empty control.
    connect(control, &QObject::destroyed, this,
            [this] { std::erase_if(m_controls, [](const auto& i) { return !i->control; }); });
    // Entries are held by unique_ptr, so a returned pointer stays valid while the vector grows,
    // until its control is destroyed.
    m_controls.push_back(std::move(info));
    return m_controls.back().get();
}

void TMouseEventsControls::addControlTree(QWidget* control)
{
    if (!control)
        return;
    addControl(control);
    // Direct children only, as the recursion reaches the deeper levels. Children created later are
    // not registered.
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        addControlTree(child);
}

void TMouseEventsControls::addEnterLeave(QWidget* control, TControlHandler onEnter, TControlHandler onLeave)
{
    if (TControlInfo* info = addControl(control)) {
        info->onEnter = std::move(onEnter);
        info->onLeave = std::move(onLeave);
    }
}

void TMouseEventsControls::setHintText(QWidget* control, const QString& text)
{
    TControlInfo* info = addControl(control);
    if (!info)
        return;
    // The panel may still show the old text. An empty new text leaves the control registered but
    // without a hint.
    hideHint();
    info->hint = text;
    // The next move over the control shows the new text.
    if (m_current == control)
        m_current = nullptr;
}

void TMouseEventsControls::setHintTextPair(QWidget* label, QWidget* field, const QString& text)
{
    setHintText(label, text);
    setHintText(field, text);
}

void TMouseEventsControls::clearHintTextPair(QWidget* label, QWidget* field)
{
    setHintTextPair(label, field, QString());
}

void TMouseEventsControls::showHint(QWidget* control, int x, int y, const QString& text)
{
    if (!control)
        return;
    QWidget* form = control->window();
    if (!form)
        return;
    g_hintOwner = control;
    makeHintPanel();
    if (g_hintPanel->parentWidget() != form)
        g_hintPanel->setParent(form);
    const QFontMetrics metrics(g_hintPanel->font());
    const QStringList lines = hintLines(text);
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const int lineHeight = metrics.height();
    g_hintLabel->setText(text);
    g_hintLabel->resize(width + 4, lineHeight * static_cast<int>(lines.size()));
    // right() and bottom() are the last pixels inside, hence the + 1; the 2 is the margin. A text
    // 100 wide with two lines of 14 gives a label of 104 x 28 at (3, 1) and a panel of 109 x 31.
    g_hintPanel->resize(g_hintLabel->geometry().right() + 1 + 2, g_hintLabel->geometry().bottom() + 1 + 2);
    placeHint(control, QPoint(x, y));
    // setParent hides a widget, so the panel must be shown again after a change of window.
    g_hintPanel->show();
    g_hintPanel->raise();
}

void TMouseEventsControls::placeHint(QWidget* control, QPoint pos)
{
    QWidget* form = g_hintPanel->parentWidget();
    const QPoint at = control->mapTo(form, pos);
    int left = at.x();
    // A child is clipped at the window's edge, so the panel is pushed left: at x 350 in a window
    // 400 wide, a panel of 109 starts at 291. One wider than the window starts at 0.
    if (left + g_hintPanel->width() > form->width())
        left = form->width() - g_hintPanel->width();
    g_hintPanel->move(std::max(0, left), at.y() + 20);
}

void TMouseEventsControls::hideHint()
{
    g_hintOwner = nullptr;
    if (g_hintPanel)
        g_hintPanel->hide();
}

void TMouseEventsControls::linkEnter(QWidget* control)
{
    auto* label = qobject_cast<QLabel*>(control);
    if (!label)
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ContentFrameUnit::toQColor(0xFF0000));
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
}

// Sets fixed values instead of restoring those before linkEnter, so a label that was bold loses
// that too.
void TMouseEventsControls::linkLeave(QWidget* control)
{
    auto* label = qobject_cast<QLabel*>(control);
    if (!label)
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ContentFrameUnit::toQColor(0x800000));
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(false);
    f.setBold(false);
    f.setItalic(false);
    f.setStrikeOut(false);
    label->setFont(f);
}

QWidget* TMouseEventsControls::hintOwner()
{
    return g_hintOwner.data();
}

QFrame* TMouseEventsControls::hintPanel()
{
    return g_hintPanel.data();
}

QLabel* TMouseEventsControls::hintLabel()
{
    return g_hintLabel.data();
}

void TMouseEventsControls::mouseMovedOver(QWidget* control, QPoint pos)
{
    TControlInfo* info = findInfo(control);
    if (!info)
        return;
    // Must precede the check for the current control, which returns early, or the hint would not
    // follow the mouse.
    if (control == g_hintOwner && g_hintPanel)
        placeHint(control, pos);
    if (control == m_current)
        return;
    // The new control can report before the old one's Leave arrives. The old one is left here, and
    // its late Leave is then ignored by mouseLeft, so onLeave runs once.
    if (QWidget* previous = m_current.data()) {
        if (TControlInfo* old = findInfo(previous)) {
            hideHint();
            if (old->onLeave)
                old->onLeave(previous);
        }
    }
    m_current = control;
    if (info->onEnter)
        info->onEnter(control);
    if (!info->hint.isEmpty())
        showHint(control, pos.x(), pos.y(), info->hint);
}

void TMouseEventsControls::mouseLeft(QWidget* control)
{
    if (control != m_current)
        return;
    m_current = nullptr;
    TControlInfo* info = findInfo(control);
    if (!info)
        return;
    if (g_hintOwner == control)
        hideHint();
    if (info->onLeave)
        info->onLeave(control);
}

bool TMouseEventsControls::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        mouseMovedOver(control, static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::Enter:
        mouseMovedOver(control, static_cast<QEnterEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        mouseLeft(control);
        break;
    default:
        break;
    }
    // False lets the event go on to the control itself.
    return false;
}
