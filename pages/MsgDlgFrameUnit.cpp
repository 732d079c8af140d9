/*
 * Shows messages as windows drawn inside a content form. createMessageWindow builds the hidden
 * window with its text frame, and showInfoWindow and confirmWindow then set title and buttons and
 * hand it to runAndFree, which shows it modally and deletes it. Without a content form, or when
 * the form gives no window, nothing is shown: the information is dropped and the question is
 * answered with wrClose.
 */
#include "pages/MsgDlgFrameUnit.h"

#include "foundation/LngUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int TextLeft = 40;
constexpr int TextTop = 20;
constexpr int TextWidth = 400;

// Escape answers the information window as its OK button does, although it has no visible Cancel.
class EscapeIsOk : public QObject
{
public:
    // The window is also the parent, so the filter is freed together with the window it points to.
    explicit EscapeIsOk(TWindowFrame* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_window->okBtnClick();
            // Returning true ends the key press here, so the window does not handle Escape a
            // second time.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TWindowFrame* m_window;
};

// Runs the window modally and frees it, unless a handler freed it meanwhile.
int runAndFree(TWindowFrame* window)
{
    // QPointer turns null if the window is destroyed while it is shown. The unique_ptr below then
    // holds null and deletes nothing, which avoids a double delete.
    QPointer<TWindowFrame> alive(window);
    const int result = window->showModal(window->okButton());
    std::unique_ptr<TWindowFrame> owned(alive.data());
    return result;
}

} // namespace

TMsgDlgFrame::TMsgDlgFrame(QWidget* parent) : TContentFrame(parent)
{
    setObjectName(QStringLiteral("MsgDlgFrame"));
}

TMsgDlgFrame::~TMsgDlgFrame() = default;

// The text area is made on the first call only; a further call adds its text below the earlier
// one, and the frame's size is worked out again.
void TMsgDlgFrame::setText(const QString& text)
{
    if (!m_textArea) {
        m_textArea = std::make_unique<TTextArea>();
        m_textArea->setup(this, font(), TextLeft, TextTop, TextWidth);
    }
    m_textArea->addMultiLineText(text);
    m_textArea->newLine();
    // The left and top margins are repeated at the right and bottom, so the text has equal space
    // on opposite sides.
    setDesignSize(m_textArea->widestX() + TextLeft, m_textArea->y() + TextTop);
}

namespace MsgDlgFrameUnit {

TWindowFrame* createMessageWindow(QWidget* parentForm, const QString& text)
{
    auto* form = qobject_cast<TContentForm*>(parentForm);
    // Covers a null parent as well, since qobject_cast gives null for null.
    if (!form)
        return nullptr;
    TWindowFrame* window = form->newWindowFrame(true);
    if (!window)
        return nullptr;
    auto* frame = new TMsgDlgFrame(window);
    ContentFrameUnit::addGradientImage(frame, StandardGradientHeight, GradientTopColour, GradientBottomColour);
    // The text goes in before setContent, so the frame already has its design size when the window
    // receives it.
    frame->setText(text);
    window->setContent(frame, true);
    window->setAutoCenter();
    return window;
}

void showInfoWindow(QWidget* parentForm, const QString& text)
{
    TWindowFrame* window = createMessageWindow(parentForm, text);
    if (!window)
        return;
    window->setTitle(QStringLiteral("Info"), langGerman);
    window->cancelButton()->hide();
    window->addFootGradient();
    // Lines the button up with the left edge of the text, keeping its height in the window.
    window->okButton()->move(TextLeft, window->okButton()->y());
    window->okButton()->setDefault(true);
    window->installEventFilter(new EscapeIsOk(window));
    runAndFree(window);
}

int confirmWindow(QWidget* parentForm, const QString& text)
{
    TWindowFrame* window = createMessageWindow(parentForm, text);
    if (!window)
        return wrClose;
    window->setTitle(QString::fromUtf8("Bestätigung"), langGerman);
    window->addFootGradient();
    window->okButton()->show();
    window->cancelButton()->show();
    return runAndFree(window);
}

} // namespace MsgDlgFrameUnit
