/*
 * Builds a framed window inside a parent widget, with a title bar to drag it by, a body and a foot
 * with buttons, and runs it either modeless or in a nested event loop. requestClose asks
 * onCloseQuery and passes on to closeWithResult, which stores the result and hides the frame. For
 * a modal frame showModal then calls onClose and releases the frame from its form; otherwise
 * closeWithResult does both itself. Handlers may free the frame at several points, so a QPointer
 * or a marker on the stack of showModal is checked before its members are touched again.
 */
#include "shell/WindowFrameUnit.h"

#include "foundation/LngUnitForms.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/ContentFormUnit.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// setClientSize adds these heights up by itself, so bar and foot must keep exactly them.
constexpr int BarHeight = 34;
constexpr int FootHeight = 56;
constexpr int BevelWidth = 2;
// The body sits 4 pixels inside the frame on every side: the bevel and a small gap.
constexpr int BodyMargin = 4;
// What always stays inside the parent when the window is dragged or restored.
constexpr int KeepVisible = 70;
constexpr int TopSlack = 10;

bool applicationTerminating()
{
    return UnitMorvek100Win::terminating() || QCoreApplication::closingDown();
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // A click on the button leaves the focus in the control the user was editing; only the Tab key
    // moves it here.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

TWindowBar::TWindowBar(QWidget* parent) : QLabel(parent) {}

void TWindowBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

// Positions go out in global coordinates because the bar moves along with the window being
// dragged.
void TWindowBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(event->globalPosition().toPoint());
}

void TWindowBar::mouseMoveEvent(QMouseEvent* event)
{
    emit moved(event->globalPosition().toPoint(), event->buttons());
}

void TWindowBar::mouseReleaseEvent(QMouseEvent* event)
{
    emit released(event->globalPosition().toPoint());
}

void TWindowBar::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    emit resized();
}

TWindowFrame::TWindowFrame(QWidget* owner) : TContentFrame(owner)
{
    setObjectName(QStringLiteral("WindowFrame"));
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(13);
    setFont(f);
    QPalette p = palette();
    // Disabled controls keep the style's grey text, so they look disabled.
    p.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* full = new QFrame(this);
    full->setObjectName(QStringLiteral("FullPanel"));
    full->setFrameStyle(QFrame::Panel | QFrame::Raised);
    full->setLineWidth(BevelWidth);
    m_fullPanel = full;
    outer->addWidget(full);

    m_fullLayout = new QVBoxLayout(full);
    m_fullLayout->setContentsMargins(BodyMargin, BodyMargin, BodyMargin, BodyMargin);
    m_fullLayout->setSpacing(0);

    m_windowBar = new TWindowBar(full);
    m_windowBar->setObjectName(QStringLiteral("WindowBar"));
    m_windowBar->setFixedHeight(BarHeight);
    m_windowBar->setAutoFillBackground(true);
    m_windowBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_windowBar->setTextFormat(Qt::PlainText);
    QPalette barPalette = m_windowBar->palette();
    barPalette.setColor(QPalette::Window, ContentFrameUnit::toQColor(0xFF0000));
    barPalette.setColor(QPalette::WindowText, Qt::white);
    m_windowBar->setPalette(barPalette);
    m_fullLayout->addWidget(m_windowBar);
    // The x of 0 is provisional: windowBarResize puts both bar buttons at the right edge as soon
    // as the bar gets its width.
    m_closeBtn = makeButton(m_windowBar, "WindowCloseBtn", QStringLiteral("X"), QRect(0, 4, 31, 25));
    m_fullscreenBtn = makeButton(m_windowBar, "FullscreenBtn", QStringLiteral("\u25A1"), QRect(0, 4, 31, 25));
    // While this button is hidden, a double click on the bar does nothing either.
    m_fullscreenBtn->hide();

    // Holds the foot down until a body arrives.
    m_fullLayout->addStretch(1);
    // Kept because insertBody has to find this stretch again to take it out.
    m_bodyFiller = m_fullLayout->itemAt(m_fullLayout->count() - 1);

    m_footPanel = new QWidget(full);
    m_footPanel->setObjectName(QStringLiteral("FootPanel"));
    m_footPanel->setFixedHeight(FootHeight);
    m_fullLayout->addWidget(m_footPanel);
    m_okBtn = makeButton(m_footPanel, "OkBtn", QString(), QRect(20, 12, 117, 30));
    m_cancelBtn = makeButton(m_footPanel, "CancelBtn", QString(), QRect(152, 12, 117, 30));
    LngUnit::applyBitBtnKindCaption(m_okBtn, bkOK);
    LngUnit::applyBitBtnKindCaption(m_cancelBtn, bkCancel);

    connect(m_okBtn, &QPushButton::clicked, this, [this] { okBtnClick(); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { cancelBtnClick(); });
    connect(m_closeBtn, &QPushButton::clicked, this, [this] { windowCloseBtnClick(); });
    connect(m_fullscreenBtn, &QPushButton::clicked, this, [this] { fullscreenBtnClick(); });
    connect(m_windowBar, &TWindowBar::doubleClicked, this, [this] { windowBarDblClick(); });
    connect(m_windowBar, &TWindowBar::pressed, this, [this](QPoint at) { windowBarMouseDown(at); });
    connect(m_windowBar, &TWindowBar::moved, this,
            [this](QPoint at, Qt::MouseButtons buttons) { windowBarMouseMove(at, buttons); });
    connect(m_windowBar, &TWindowBar::released, this, [this](QPoint at) { windowBarMouseUp(at); });
    connect(m_windowBar, &TWindowBar::resized, this, [this] { windowBarResize(); });

    setDesignSize(506, 329);
    LngUnit::markAsFrame(this);
    LngUnit::registerForm(*LngEnv(), this, langGerman);
}

TWindowFrame::~TWindowFrame()
{
    // The marker is a local variable of the running showModal; writing it tells that loop not to
    // touch the frame any more.
    if (m_modalMarker)
        *m_modalMarker = 2;
    m_modalMarker = nullptr;
    beginDestroy();
    // Done here, while parent() still gives the form; the base destructor cuts that tie.
    releaseFromForm();
}

// Makes a running showModal return wrClose at once, without popFrame, onClose or releaseFromForm,
// since the form they need is gone.
void TWindowFrame::markFormDestroyed()
{
    if (m_modalMarker)
        *m_modalMarker = 3;
}

void TWindowFrame::setContent(TContentFrame* content, bool fit)
{
    if (!content)
        return;
    setContentFrame(content);
    content->setHostWindowFrame(this);
    content->setParent(m_fullPanel);
    m_contentAligned = false;
    if (fit) {
        fitToContent();
    } else {
        // Unfitted content still fills the body; the caller sizes the window.
        insertBody(content);
        m_contentAligned = true;
    }
    content->show();
}

void TWindowFrame::fitToContent()
{
    TContentFrame* content = contentFrame();
    if (!content || m_contentAligned)
        return;
    // The content's own size has to be read before insertBody, after which the layout dictates it.
    // m_contentAligned keeps a second call from taking the stretched size for the wanted one.
    setClientSize(content->width(), content->height());
    insertBody(content);
    m_contentAligned = true;
}

// Sizes the frame around a body of w x h. With bar and foot, 400 x 200 becomes 408 x 298: 8 for
// the margins each way, plus 34 and 56 in height.
void TWindowFrame::setClientSize(int w, int h)
{
    int height = h + 2 * BodyMargin;
    // isHidden and not isVisible, because before the frame is shown its children count as not
    // visible although they will take up room.
    if (!m_windowBar->isHidden())
        height += BarHeight;
    if (!m_footPanel->isHidden())
        height += FootHeight;
    const QSize wanted(w + 2 * BodyMargin, height);
    // An unchanged size also leaves the position alone, so a window the user has dragged does not
    // jump back to the middle.
    if (size() == wanted)
        return;
    resize(wanted);
    centreInParent();
}

void TWindowFrame::setSizeWithin(int w, int h)
{
    const QRect client = clientRectOf(parentWidget());
    moveToClientPos(0, 0);
    // In a client area of 800 x 600, a wish for 1000 x 500 gives 760 x 500.
    resize(std::min(w, client.width() - 40), std::min(h, client.height() - 40));
}

void TWindowFrame::setTitle(const QString& text, uint8_t langId)
{
    // Without a registered translator for this frame the title stays as it was.
    if (!LngUnit::findFormTranslator(*LngEnv(), this))
        return;
    LngUnit::setCaption(LngEnv(), m_windowBar, QStringLiteral("  ") + text, langId);
}

// Shows the frame and handles events until closeWithResult sets a result, the program terminates,
// or the frame or its form is destroyed. The result is wrClose in the last two cases.
int TWindowFrame::showModal(QWidget* focusControl)
{
    if (applicationTerminating() || m_destroying) {
        m_modalResult = wrClose;
        return wrClose;
    }
    // Its loop would keep the write access from every other workstation until the user closes the window.
    platform::noteWaitUnderLock(QStringLiteral("modal window ") + m_windowBar->text().trimmed());
    // 1 means running, 2 that the frame was destroyed, 3 that its form was. It lives on this
    // stack, so it can still be read when the frame is gone.
    int marker = 1;
    m_modalMarker = &marker;
    m_modalResult = wrNone;
    QPointer<TWindowFrame> self(this);
    QPointer<TContentForm> form(qobject_cast<TContentForm*>(parentWidget()));
    // Paired with popFrame after the loop; only the return for a destroyed frame or form skips
    // that.
    if (form)
        form->pushFrame(this);
    show();
    raise();
    if (focusControl && form)
        focusControl->setFocus();
    {
        platform::GuardedProcessingScope guarded;
        // The first pass does not sleep, so whatever showing the window set off is handled and the
        // result tested once more before the loop waits.
        for (int pass = 0;; ++pass) {
            platform::processMessagesGuarded();
            // A handler freed the window or its form: nothing of them may be touched any more.
            if (marker != 1 || !self)
                return wrClose;
            if (m_modalResult != wrNone)
                break;
            if (applicationTerminating()) {
                // Set before leaving, so that onClose and the caller see a result other than
                // wrNone.
                m_modalResult = wrClose;
                break;
            }
            // Asleep until the user or a timer does something: an open window that waits costs nothing.
            // (The guarded scope above counts this wait as the window's own loop.)
            if (pass > 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    m_modalMarker = nullptr;
    if (form)
        form->popFrame(this);
    if (onClose)
        onClose(this);
    // onClose may have freed the frame, and m_modalResult with it.
    if (!self)
        return wrClose;
    // Copied first, so nothing of the frame is read after the form has let go of it.
    const int result = m_modalResult;
    releaseFromForm();
    return result;
}

void TWindowFrame::requestClose(int result)
{
    // A hidden frame counts as closed already, so a second request does not ask onCloseQuery
    // again.
    if (isHidden())
        return;
    bool mayClose = true;
    if (onCloseQuery)
        onCloseQuery(this, result, mayClose);
    if (mayClose)
        closeWithResult(result);
}

// Closes without asking. The result must not be wrNone, on which a modal loop would go on waiting
// behind a hidden window.
void TWindowFrame::closeWithResult(int result)
{
    m_modalResult = result;
    // The modal loop, asleep until the next event, ends at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    hide();
    // showModal calls onClose and releases the frame once its loop has ended; doing it here too
    // would run both twice.
    if (m_modalMarker)
        return;
    QPointer<TWindowFrame> self(this);
    if (onClose)
        onClose(this);
    if (self)
        releaseFromForm();
}

void TWindowFrame::releaseFromForm()
{
    // With m_keepBackdrop the form gets 0 and the id stays stored, so removeBackdrop can free that
    // backdrop later.
    const uint32_t id = m_keepBackdrop ? 0 : m_backdropId;
    auto* form = qobject_cast<TContentForm*>(parent());
    if (!form)
        return;
    form->closeWindowFrame(this, m_destroying, id);
    // The destructor comes through here again after a normal close; the cleared id keeps the same
    // backdrop from being handed over twice.
    if (id != 0)
        m_backdropId = 0;
}

void TWindowFrame::removeBackdrop()
{
    if (auto* form = qobject_cast<TContentForm*>(parent()))
        form->freeBackdrop(m_backdropId);
}

void TWindowFrame::maximize()
{
    // A second call would overwrite the saved bounds with the full-size ones and leave nothing to
    // restore.
    if (placementMode() == pmFill)
        return;
    m_savedBounds = geometry();
    m_savedPlacement = placementMode();
    setPlacementMode(pmFill);
    applyPlacement();
}

void TWindowFrame::restoreSize()
{
    // Bounds that end at or before the parent's left or top edge are not restored: x of -300 with
    // a width of 300 gives 0, and the frame stays full size.
    if (placementMode() != pmFill || m_savedBounds.x() + m_savedBounds.width() <= 0 ||
        m_savedBounds.y() + m_savedBounds.height() <= 0)
        return;
    setGeometry(m_savedBounds);
    // The parent may have become smaller since the bounds were saved.
    keepInsideParent(true);
    setPlacementMode(m_savedPlacement);
    if (m_savedPlacement == pmCentred)
        applyPlacement();
}

void TWindowFrame::addFootGradient()
{
    if (!m_footGradient)
        m_footGradient = ContentFrameUnit::addGradientImage(m_footPanel, StandardGradientHeight, GradientTopColour,
                                                            GradientBottomColour);
}

QWidget* TWindowFrame::addPanelBelowTitle()
{
    auto* panel = new QFrame(m_fullPanel);
    // Index 0 is the title bar, so the gap goes to 1 and the panel to 2. A further call puts its
    // panel above the earlier ones. setClientSize does not count the height of such panels.
    m_fullLayout->insertSpacing(1, 4);
    m_fullLayout->insertWidget(2, panel);
    return panel;
}

QPlainTextEdit* TWindowFrame::addMemo()
{
    auto* memo = new QPlainTextEdit(m_fullPanel);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    insertBody(memo);
    return memo;
}

void TWindowFrame::insertBody(QWidget* body)
{
    // The stretch would share the free height with the body. removeItem only hands the item back,
    // so it is deleted here, and the null pointer lets further bodies skip this step.
    if (m_bodyFiller) {
        m_fullLayout->removeItem(m_bodyFiller);
        delete m_bodyFiller;
        m_bodyFiller = nullptr;
    }
    // Above the foot, so the body takes all the room between title bar and foot.
    m_fullLayout->insertWidget(m_fullLayout->indexOf(m_footPanel), body, 1);
}

// Escape works as a click on Cancel, and only while that button could be clicked. False leaves the
// key to the base class.
bool TWindowFrame::handleKey(int key)
{
    if (key != Qt::Key_Escape || isHidden() || !isEnabled() || !m_cancelIsEscape || m_cancelBtn->isHidden() ||
        !m_cancelBtn->isEnabled())
        return false;
    cancelBtnClick();
    return true;
}

void TWindowFrame::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event->key()))
        event->accept();
    else
        TContentFrame::keyPressEvent(event);
}

QPoint TWindowFrame::clientPos() const
{
    return pos() - clientRectOf(parentWidget()).topLeft();
}

// The counterpart of clientPos: both count from the top left corner of the parent's client area,
// whereas pos and move count from the parent's own corner.
void TWindowFrame::moveToClientPos(int left, int top)
{
    move(clientRectOf(parentWidget()).topLeft() + QPoint(left, top));
}

// Tells whether the frame is too far out and, with moveIt, pulls it back. In a client area of 1000
// x 600 the top is held to 530 and the left to 930 at most. A top of -5 is tolerated, while -11
// becomes 0, so that the title bar can be reached.
bool TWindowFrame::keepInsideParent(bool moveIt)
{
    if (!parentWidget())
        return false;
    const QRect client = clientRectOf(parentWidget());
    const int w = client.width();
    const int h = client.height();
    int left = clientPos().x();
    int top = clientPos().y();
    bool outside = false;
    if (top > h - KeepVisible) {
        top = h - KeepVisible;
        outside = true;
    } else if (top < -TopSlack) {
        top = 0;
        outside = true;
    }
    if (left > w - KeepVisible) {
        left = w - KeepVisible;
        outside = true;
    }
    // A frame 300 wide may go left to -230, which leaves 70 pixels in view. The test for below 0
    // spares a frame narrower than 70, which would otherwise be pushed right from position 0.
    if (left < 0 && left < KeepVisible - width()) {
        left = KeepVisible - width();
        outside = true;
    }
    if (outside && moveIt)
        moveToClientPos(left, top);
    return outside;
}

void TWindowFrame::centreInParent()
{
    if (!parentWidget())
        return;
    const QRect client = clientRectOf(parentWidget());
    // A frame larger than the parent starts at 0, so its title bar is not pushed out above the top
    // edge.
    moveToClientPos(std::max(0, (client.width() - width()) / 2), std::max(0, (client.height() - height()) / 2));
}

void TWindowFrame::fullscreenBtnClick()
{
    if (placementMode() == pmFill)
        restoreSize();
    else
        maximize();
}

void TWindowFrame::windowBarDblClick()
{
    if (m_fullscreenBtn->isHidden() || !m_fullscreenBtn->isEnabled())
        return;
    // Ends any drag, so that moves arriving while messages are handled below do not shift the
    // window before its size changes.
    m_dragOriginX = NoDrag;
    QPointer<TWindowFrame> self(this);
    platform::processMessagesGuarded();
    if (self)
        fullscreenBtnClick();
}

void TWindowFrame::windowBarMouseDown(QPoint globalPos)
{
    const QPoint local = m_windowBar->mapFromGlobal(globalPos);
    m_dragOriginX = local.x();
    m_dragOriginY = local.y();
}

void TWindowFrame::windowBarMouseMove(QPoint globalPos, Qt::MouseButtons buttons)
{
    if (!(buttons & Qt::LeftButton) || m_dragOriginX == NoDrag)
        return;
    const QPoint local = m_windowBar->mapFromGlobal(globalPos);
    // Keeps the grabbed point under the pointer: grabbed at 50 and now at 60, the window moves 10
    // to the right, which brings the pointer back to 50 on the bar. Limits are applied only on
    // release.
    move(x() + local.x() - m_dragOriginX, y() + local.y() - m_dragOriginY);
}

void TWindowFrame::windowBarMouseUp(QPoint)
{
    m_dragOriginX = NoDrag;
    keepInsideParent(true);
}

void TWindowFrame::windowBarResize()
{
    // On a bar 500 wide the close button covers 460 to 490 and the full-screen button 424 to 454,
    // which leaves a gap of 5 pixels between them.
    m_closeBtn->move(m_windowBar->width() - 40, m_closeBtn->y());
    m_fullscreenBtn->move(m_windowBar->width() - 76, m_fullscreenBtn->y());
}
