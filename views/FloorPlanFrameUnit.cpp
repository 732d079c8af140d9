/*
 * Shows the plan picture of a building's floor with its door symbols and lets the user zoom, turn,
 * scroll and edit it. showPlan reads the picture into m_visual and hands that to the picture
 * widget, which draws the parts being painted; without a picture, showNoPlan puts a text in its
 * place. Mouse events go from the picture widget to the frame, which turns view points into plan
 * points and looks up the symbol there. Edits to a symbol stay in selectedCoord until saveEdit
 * stores them. Messages are still handled while a picture is read or converted, so m_visualsMade
 * and m_convertingPlan keep track of what happens meanwhile.
 */
#include "views/FloorPlanFrameUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "views/FloorplanFormUnit.h"
#include "views/PictureHelpersUnit.h"
#include "views/ViewsFiles.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace FloorplanDoorsUnit;
using VisualFloorplanUnit::TVisualFloorplan;

namespace FloorPlanFrameLogic {

// Starting from 12 the steps are 25, 50, 100, 150 and 200; from 200 on the value comes back
// unchanged. A value between the steps is first brought onto the scale below 50, so 30 becomes 50.
int zoomIn(int zoom)
{
    if (zoom >= 200)
        return zoom;
    if (zoom <= 24)
        return 25;
    if (zoom < 50)
        return 50;
    return zoom + 50;
}

// The way back down the same steps: 200, 150, 100, 50, 25, 12. Below 13 the value stays as it is,
// which makes 12 the smallest zoom reached by stepping.
int zoomOut(int zoom)
{
    if (zoom < 13)
        return zoom;
    // Strictly above 50, so that 50 itself goes on to 25 instead of falling to 0.
    if (zoom > 50)
        return zoom - 50;
    if (zoom > 25)
        return 25;
    return 12;
}

namespace {
// Guards the turning functions against a stored rotation that is no quarter turn: 45 or 360 counts
// as 0, so their results are always 0, 90, 180 or 270.
int quarter(int rotation)
{
    return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}
} // namespace

int rotateRight(int rotation)
{
    return (quarter(rotation) + 90) % 360;
}

// A quarter turn left is added as three quarters right, which keeps the sum from going negative: 0
// gives 270, and 90 gives 360 % 360 = 0.
int rotateLeft(int rotation)
{
    return (quarter(rotation) + 270) % 360;
}

// Symbol sizes change in tens. Starting from the 40 of a new symbol, they grow up to 200 and
// shrink (sizeDown) to 30; at the limit the same value comes back, which changeSize takes as
// nothing to do.
int sizeUp(int dim)
{
    return dim < 200 ? dim + 10 : dim;
}

int sizeDown(int dim)
{
    return dim > 30 ? dim - 10 : dim;
}

QString getText(int number)
{
    // The entry at index 0 is a filler, so that the numbers used by the callers start at 1. A new
    // text needs the upper bound of the check below raised with it.
    static const char* const Texts[] = {nullptr,
                                        "Kein gültiges JPG-Bild.",
                                        "Eine externe Datei ist verknüpft.",
                                        "Bitte wählen Sie ein Stockwerk.",
                                        "Bitte wählen Sie ein Gebäude.",
                                        "Möchten Sie diesen Grundriss und alle Türsymbole endgültig löschen?",
                                        "Möchten Sie das aktive Türsymbol löschen?"};
    // A number outside the table gives an empty string instead of reading past the array or
    // translating the null entry.
    if (number < 1 || number > 6)
        return {};
    return LngUnit::translateGerman(Texts[number]);
}

} // namespace FloorPlanFrameLogic

using namespace FloorPlanFrameLogic;

namespace {

constexpr TColorValue Cream = 0xE1FFFF;

QString german(const char* text)
{
    return LngUnit::translateGerman(text);
}

// The panels lie over the picture or the plan area, so they must paint their own background, which
// a child widget does not do by itself. The labels inside inherit the palette: black text stays
// readable on the light ground whatever colours the desktop theme has.
QFrame* creamPanel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, ContentFrameUnit::toQColor(Cream));
    p.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(p);
    return panel;
}

// May give null, which the callers here check before they use it.
TMiniDB* store()
{
    return UnitMorvek100::openMainDB();
}

// The wait panel with its text for a scope, while the window that asks for it is shown; work done in steps may
// offer Cancel on it.
class WaitScope
{
public:
    WaitScope(const QWidget* parent, bool cancellable)
    {
        // A parent that is missing or not visible gets no panel, and m_shown stays false, so that
        // close does not hide a panel some other work has put up.
        if (parent && parent->isVisible()) {
            platform::waitPanel().show(german("Bitte warten"), cancellable);
            m_shown = true;
            // The work that follows blocks the event loop; without handling messages once here,
            // the panel would not be painted before it starts.
            platform::processMessagesGuarded();
        }
    }
    ~WaitScope() { close(); }
    // May be called before the scope ends; the destructor's second call then finds m_shown false
    // and does nothing.
    void close()
    {
        if (m_shown)
            platform::waitPanel().hide();
        m_shown = false;
    }

private:
    bool m_shown = false;
};

} // namespace

// A pair of arrow buttons that keeps no value of its own: each click just calls step with true for
// up or right and false for down or left, and the frame decides what changes and where the limits
// are.
TUpDown::TUpDown(QWidget* parent, const QString& name, bool horizontal, std::function<void(bool up)> step)
    : QWidget(parent)
{
    setObjectName(name);
    // The cast gives both branches the common type QBoxLayout*, which the conditional operator
    // cannot find by itself for two different layout classes.
    auto* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_down = new QToolButton(this);
    m_up = new QToolButton(this);
    m_down->setObjectName(name + QStringLiteral("Down"));
    m_up->setObjectName(name + QStringLiteral("Up"));
    m_down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    m_up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    // With auto-repeat a button held down emits clicked again and again, so step runs repeatedly
    // until the button is let go.
    m_down->setAutoRepeat(true);
    m_up->setAutoRepeat(true);
    const QSize size = horizontal ? QSize(18, 20) : QSize(20, 11);
    m_down->setFixedSize(size);
    m_up->setFixedSize(size);
    // The order follows the arrows: left before right in a row, up above down in a column.
    if (horizontal) {
        layout->addWidget(m_down);
        layout->addWidget(m_up);
    } else {
        layout->addWidget(m_up);
        layout->addWidget(m_down);
    }
    connect(m_up, &QToolButton::clicked, this, [step] { step(true); });
    connect(m_down, &QToolButton::clicked, this, [step] { step(false); });
}

// ---------------------------------------------------------------- the picture

TFloorPlanImage::TFloorPlanImage(TFloorPlanFrame* frame) : QLabel(nullptr), m_frame(frame)
{
    setObjectName(QStringLiteral("Image"));
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent would
    // have no hovering to report.
    setMouseTracking(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Takes a visual to draw, or null for none. The pointer is not owned: newVisual passes null here
// before it destroys the old visual, and any other code that replaces m_visual must do the same.
void TFloorPlanImage::showView(VisualFloorplanUnit::TVisualFloorplan* visual)
{
    m_visual = visual;
    // The kept part belongs to the former zoom, rotation or picture; left in place, paintEvent
    // would go on drawing from it.
    m_part = QImage();
    m_partRect = QRect();
    // The scroll area takes its scroll range from this widget's size, so the widget is made as
    // large as the whole view although just parts of it are ever drawn.
    if (visual && !visual->viewSize().isEmpty() && size() != visual->viewSize())
        setFixedSize(visual->viewSize());
    update();
}

// Repairs the kept part where a symbol changed instead of dropping it. The rectangle is in view
// coordinates; the area outside the kept part is left to paintEvent, which draws it when it is
// painted.
void TFloorPlanImage::redrawPart(const QRect& changed)
{
    if (!m_visual || changed.isEmpty())
        return;
    const QRect inPart = changed.intersected(m_partRect);
    if (!m_part.isNull() && !inPart.isEmpty()) {
        const QImage part = m_visual->renderPart(inPart);
        QPainter painter(&m_part);
        // Source mode replaces the old pixels. Blending would let the former symbol shine through
        // wherever the new part is not opaque.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // View coordinates become coordinates of the kept image: with m_partRect starting at (100,
        // 50), a change at (120, 60) is drawn at (20, 10).
        painter.drawImage(inPart.topLeft() - m_partRect.topLeft(), part);
    }
    update(changed);
}

void TFloorPlanImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // White goes down first, so the area is defined even when there is no visual or renderPart
    // gives nothing.
    painter.fillRect(event->rect(), Qt::white);
    if (!m_visual)
        return;
    const QRect wanted = event->rect().intersected(rect());
    // Served from the kept part when it covers the request completely; a request that overlaps it
    // partly is drawn anew as a whole.
    if (!m_part.isNull() && m_partRect.contains(wanted)) {
        painter.drawImage(wanted, m_part, wanted.translated(-m_partRect.topLeft()));
        return;
    }
    // Only what is asked for is drawn: after a zoom step the part in sight, while scrolling the strip that
    // comes into sight. The largest part stays for the panels and hints that are laid over it.
    QImage part = m_visual->renderPart(wanted);
    if (part.isNull())
        return;
    painter.drawImage(wanted.topLeft(), part);
    // A new part replaces the kept one if it is at least as large. A narrow strip uncovered by
    // scrolling therefore does not push out the large part: 800 x 20 loses against a kept 800 x
    // 600.
    if (m_part.isNull() ||
        qint64(wanted.width()) * wanted.height() >= qint64(m_partRect.width()) * m_partRect.height()) {
        m_part = std::move(part);
        m_partRect = wanted;
    }
}

void TFloorPlanImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates, because scrolling moves this widget under the mouse; positions
        // relative to the widget would shift with each step and make the drag jitter.
        m_frame->m_dragStart = event->globalPosition().toPoint();
        m_frame->m_dragLast = m_frame->m_dragStart;
        m_frame->m_dragging = false;
    }
    QLabel::mousePressEvent(event);
}

void TFloorPlanImage::mouseMoveEvent(QMouseEvent* event)
{
    // No left button held means hovering, which may bring up a symbol's hint; the rest of the
    // method is dragging.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_frame->hoverAt(event->position().toPoint());
        return;
    }
    const QPoint now = event->globalPosition().toPoint();
    // Movements under 4 pixels in all (x and y added) still count as a click, so a slightly
    // unsteady hand does not lose it. Once m_dragging is set the limit no longer applies, even
    // when the mouse returns to its start.
    if (!m_frame->m_dragging && (now - m_frame->m_dragStart).manhattanLength() < 4)
        return;
    m_frame->m_dragging = true;
    // Last place minus present place: moving the hand 10 pixels right gives -10, the scroll value
    // falls by 10 and the picture follows the hand. As m_dragLast still holds the start at the
    // first step, the pixels below the limit are made up for.
    const QPoint delta = m_frame->m_dragLast - now;
    QScrollArea* box = m_frame->ScrollBox;
    box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->value() + delta.x());
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->value() + delta.y());
    m_frame->m_dragLast = now;
}

void TFloorPlanImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Read before the reset, as it decides whether this release ends a drag or is a click on
        // the picture.
        const bool dragged = m_frame->m_dragging;
        m_frame->m_dragging = false;
        m_frame->setFocus();
        if (!dragged)
            m_frame->clickAt(event->position().toPoint());
    }
    QLabel::mouseReleaseEvent(event);
}

void TFloorPlanImage::contextMenuEvent(QContextMenuEvent* event)
{
    m_frame->openPictureMenuAt(event->pos(), true);
}

// ---------------------------------------------------------------- the frame

TFloorPlanFrame::TFloorPlanFrame(QWidget* parent) : QFrame(parent), m_visual(std::make_unique<TVisualFloorplan>())
{
    setObjectName(QStringLiteral("FloorPlanFrame"));
    setFocusPolicy(Qt::StrongFocus);
    // The first symbol inserted takes this size and rotation; later ones take those of the symbol
    // last saved, which saveEdit copies here.
    m_newSymbolCoord.dim = 40;
    m_newSymbolCoord.rot = 2;
    // The controls must exist before showNoPlan, which sets labels and panels. The text is handed
    // over as a function, so that changeEvent can ask for it again in a new language.
    buildControls();
    showNoPlan([] { return getText(4); });
}

TFloorPlanFrame::~TFloorPlanFrame() = default;

// Caption and hint are German originals, translated each time they are shown. A null one is left
// alone, which lets the door button keep its "..." while its hint is translated.
void TFloorPlanFrame::showDesignText(const TDesignText& text)
{
    if (!text.object)
        return;
    if (text.caption)
        LngUnit::setComponentCaption(text.object, german(text.caption));
    if (text.hint)
        LngUnit::setComponentHint(text.object, german(text.hint));
}

QAction* TFloorPlanFrame::menuItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = menu->addAction(QString());
    a->setObjectName(QString::fromLatin1(name));
    return designed(a, caption);
}

void TFloorPlanFrame::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Qt may send change events while the frame is still being built; until the panels exist there
    // is nothing to adapt.
    if (!HintPanel)
        return;
    if (event->type() == QEvent::FontChange) {
        // Taken into the full-screen window and back, the frame takes that window's font and then its page's
        // again: a hint sized for the other font would squeeze its lines over each other. It belonged to a hover
        // in the other window anyway; the next hover builds it anew.
        HintPanel->setVisible(false);
        // hoverAt ignores the symbol whose id is held here; with 0 the next move over that same
        // symbol builds the hint again.
        m_hintSymbolId = 0;
        return;
    }
    if (event->type() != QEvent::LanguageChange)
        return;
    // The frame is made inside pages and windows that may have been made in another language: it sets its own
    // texts, and the texts of the state it shows.
    for (const TDesignText& text : m_designTexts)
        showDesignText(text);
    if (m_noPlanText)
        showNoPlanText();
    if (m_linkText)
        InfoLabel3->setText(m_linkText());
}

// Builds the widgets once, in the constructor. The parents matter: the editor and the hint are
// children of the picture and scroll with it, while the panel with the no-plan text is a child of
// the viewport and stays in the middle of the plan area.
void TFloorPlanFrame::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(6, 4, 6, 4);
    TitleLabel = designed(new QLabel(TopPanel), "Grundriss");
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    FileBtn = designed(new QPushButton(TopPanel), "Datei");
    FileBtn->setObjectName(QStringLiteral("FileBtn"));
    FullScreenBtn = designed(new QPushButton(TopPanel), "Vollbild");
    FullScreenBtn->setObjectName(QStringLiteral("FullScreenBtn"));
    FullScreenBtn->setToolTip(QStringLiteral("[F8]"));
    CloseBtn = designed(new QPushButton(TopPanel), "Schließen");
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setToolTip(QStringLiteral("[ESC]"));
    top->addWidget(TitleLabel);
    top->addStretch(1);
    top->addWidget(FileBtn);
    top->addWidget(FullScreenBtn);
    top->addWidget(CloseBtn);
    outer->addWidget(TopPanel);

    TopPanel2 = new QWidget(this);
    TopPanel2->setObjectName(QStringLiteral("TopPanel2"));
    auto* top2 = new QHBoxLayout(TopPanel2);
    top2->setContentsMargins(6, 0, 6, 4);
    top2->addWidget(designed(new QLabel(TopPanel2), "Zoom:"));
    ZoomLabel = new QLabel(QStringLiteral("100%"), TopPanel2);
    ZoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    // Wide enough for the longest value, so the controls to the right do not shift as the number
    // changes; the rotation label does the same.
    ZoomLabel->setMinimumWidth(QFontMetrics(ZoomLabel->font()).horizontalAdvance(QStringLiteral("200% ")));
    ScreenZoomUpDown = new TUpDown(TopPanel2, QStringLiteral("ScreenZoomUpDown"), false,
                                   [this](bool up) { up ? zoomIn() : zoomOut(); });
    top2->addWidget(ZoomLabel);
    top2->addWidget(ScreenZoomUpDown);
    top2->addSpacing(16);
    top2->addWidget(designed(new QLabel(TopPanel2), "Drehung:"));
    RotationLabel = new QLabel(QStringLiteral("0°"), TopPanel2);
    RotationLabel->setObjectName(QStringLiteral("RotationLabel"));
    RotationLabel->setMinimumWidth(QFontMetrics(RotationLabel->font()).horizontalAdvance(QStringLiteral("270° ")));
    ScreenRotateUpDown = new TUpDown(TopPanel2, QStringLiteral("ScreenRotateUpDown"), true,
                                     [this](bool right) { right ? rotateRight() : rotateLeft(); });
    top2->addWidget(RotationLabel);
    top2->addWidget(ScreenRotateUpDown);
    top2->addSpacing(16);
    HouseCombo = new QComboBox(TopPanel2);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    HouseCombo->setMinimumContentsLength(24);
    FloorCombo = new QComboBox(TopPanel2);
    FloorCombo->setObjectName(QStringLiteral("FloorCombo"));
    FloorCombo->setMinimumContentsLength(12);
    top2->addWidget(HouseCombo);
    top2->addWidget(FloorCombo);
    top2->addStretch(1);
    TopPanel2->setVisible(false);
    outer->addWidget(TopPanel2);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setAlignment(Qt::AlignCenter);
    // The picture widget sets its own size from the view; a resizable setting would let the scroll
    // area stretch it to the viewport.
    ScrollBox->setWidgetResizable(false);
    // Without focus of its own the scroll area does not take Page Up and Page Down for scrolling;
    // the frame gets them and zooms.
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    Image = new TFloorPlanImage(this);
    ScrollBox->setWidget(Image);
    outer->addWidget(ScrollBox, 1);

    NoPlanPanel = creamPanel(ScrollBox->viewport(), "NoPlanPanel");
    auto* noPlan = new QVBoxLayout(NoPlanPanel);
    noPlan->setContentsMargins(16, 12, 16, 12);
    InfoLabel1 = new QLabel(NoPlanPanel);
    InfoLabel1->setObjectName(QStringLiteral("InfoLabel1"));
    InfoLabel2 = new QLabel(NoPlanPanel);
    InfoLabel2->setObjectName(QStringLiteral("InfoLabel2"));
    InfoLabel3 = new QLabel(NoPlanPanel);
    InfoLabel3->setObjectName(QStringLiteral("InfoLabel3"));
    for (QLabel* l : {InfoLabel1, InfoLabel2, InfoLabel3}) {
        l->setAlignment(Qt::AlignCenter);
        noPlan->addWidget(l);
    }

    EdPanel = creamPanel(Image, "EdPanel");
    auto* ed = new QGridLayout(EdPanel);
    ed->setContentsMargins(8, 6, 8, 6);
    ed->setHorizontalSpacing(6);
    ed->setVerticalSpacing(4);
    RotateUpDown = new TUpDown(EdPanel, QStringLiteral("RotateUpDown"), true, [this](bool up) { turnSymbol(up); });
    PosLeftRight =
        new TUpDown(EdPanel, QStringLiteral("PosLeftRight"), true, [this](bool right) { moveHorizontally(right); });
    PosUpDown = new TUpDown(EdPanel, QStringLiteral("PosUpDown"), false, [this](bool up) { moveVertically(up); });
    SizeUpDown = new TUpDown(EdPanel, QStringLiteral("SizeUpDown"), false, [this](bool up) { changeSize(up); });
    auto* arrows = new QHBoxLayout;
    arrows->setSpacing(6);
    arrows->addWidget(designed(new QLabel(EdPanel), "Drehung"));
    arrows->addWidget(RotateUpDown);
    arrows->addSpacing(8);
    arrows->addWidget(designed(new QLabel(EdPanel), "Position"));
    arrows->addWidget(PosLeftRight);
    arrows->addWidget(PosUpDown);
    arrows->addSpacing(8);
    arrows->addWidget(designed(new QLabel(EdPanel), "Größe"));
    arrows->addWidget(SizeUpDown);
    arrows->addStretch(1);
    ed->addLayout(arrows, 0, 0, 1, 3);
    ed->addWidget(designed(new QLabel(EdPanel), "Hinweis:"), 1, 0);
    HintEd = new QLineEdit(EdPanel);
    HintEd->setObjectName(QStringLiteral("HintEd"));
    ed->addWidget(HintEd, 1, 1, 1, 2);
    ed->addWidget(designed(new QLabel(EdPanel), "Tür:"), 2, 0);
    DoorEd = new QLineEdit(EdPanel);
    DoorEd->setObjectName(QStringLiteral("DoorEd"));
    DoorEd->setReadOnly(true);
    SelectDoorBtn = new QPushButton(QStringLiteral("..."), EdPanel);
    SelectDoorBtn->setObjectName(QStringLiteral("SelectDoorBtn"));
    designed(SelectDoorBtn, nullptr, "Tür auswählen");
    SelectDoorBtn->setFixedWidth(30);
    ed->addWidget(DoorEd, 2, 1);
    ed->addWidget(SelectDoorBtn, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    EdSaveBtn = designed(new QPushButton(EdPanel), "Übernehmen");
    EdSaveBtn->setObjectName(QStringLiteral("EdSaveBtn"));
    EdCancelBtn = designed(new QPushButton(EdPanel), "Abbrechen");
    EdCancelBtn->setObjectName(QStringLiteral("EdCancelBtn"));
    buttons->addStretch(1);
    buttons->addWidget(EdSaveBtn);
    buttons->addWidget(EdCancelBtn);
    ed->addLayout(buttons, 3, 0, 1, 3);
    ed->setColumnMinimumWidth(1, 200);
    EdPanel->setVisible(false);

    HintPanel = creamPanel(Image, "HintPanel");
    auto* hint = new QVBoxLayout(HintPanel);
    hint->setContentsMargins(8, 3, 8, 3);
    hint->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        HintLabels[i] = new QLabel(HintPanel);
        HintLabels[i]->setObjectName(QStringLiteral("HintLabel%1").arg(i + 1));
        hint->addWidget(HintLabels[i]);
    }
    HintPanel->setVisible(false);
    // eventFilter hides the hint on a click, and by the viewport's resize events it keeps the
    // no-plan panel centred when the plan area changes without the frame doing so, for instance
    // when a scroll bar appears.
    HintPanel->installEventFilter(this);
    ScrollBox->viewport()->installEventFilter(this);

    FileMenu = new QMenu(this);
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    AddPlan1 = menuItem(FileMenu, "AddPlan1", "Grundriss hinzufügen/ändern ...");
    DelPlan1 = menuItem(FileMenu, "DelPlan1", "Grundriss entfernen");
    FileMenu->addSeparator();
    AddLink1 = menuItem(FileMenu, "AddLink1", "Verknüpfung zu externer Datei einrichten ...");
    DelLink1 = menuItem(FileMenu, "DelLink1", "Verknüpfung entfernen");

    ImagePopup = new QMenu(this);
    ImagePopup->setObjectName(QStringLiteral("ImagePopup"));
    ZoomIn1 = menuItem(ImagePopup, "ZoomIn1", "Zoom +");
    ZoomOut1 = menuItem(ImagePopup, "ZoomOut1", "Zoom -");
    ImagePopup->addSeparator();
    RotateRight1 = menuItem(ImagePopup, "RotateRight1", "Drehung 90° rechts");
    RotateLeft1 = menuItem(ImagePopup, "RotateLeft1", "Drehung 90° links");
    ImagePopup->addSeparator();
    InsertSymbol1 = menuItem(ImagePopup, "InsertSymbol1", "Tür-Symbol einfügen ...");
    EditSymbol1 = menuItem(ImagePopup, "EditSymbol1", "Tür-Symbol bearbeiten ...");
    DeleteSymbol1 = menuItem(ImagePopup, "DeleteSymbol1", "Tür-Symbol entfernen");
    ImagePopup->addSeparator();
    Properties1 = menuItem(ImagePopup, "Properties1", "Grundriss Eigenschaften ...");

    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    connect(FullScreenBtn, &QPushButton::clicked, this, [this] {
        if (onFullScreen)
            onFullScreen();
    });
    connect(FileBtn, &QPushButton::clicked, this, [this] { FileMenu->popup(QCursor::pos()); });
    // The items are enabled afresh at each opening, since rights, the chosen building and a
    // running conversion may have changed.
    connect(FileMenu, &QMenu::aboutToShow, this, [this] { offerFileMenu(); });
    connect(AddPlan1, &QAction::triggered, this, [this] { addPlan(); });
    connect(DelPlan1, &QAction::triggered, this, [this] { removePlan(); });
    connect(AddLink1, &QAction::triggered, this, [this] { addLink(); });
    connect(DelLink1, &QAction::triggered, this, [this] { removeLink(); });
    connect(ZoomIn1, &QAction::triggered, this, [this] { zoomIn(); });
    connect(ZoomOut1, &QAction::triggered, this, [this] { zoomOut(); });
    connect(RotateRight1, &QAction::triggered, this, [this] { rotateRight(); });
    connect(RotateLeft1, &QAction::triggered, this, [this] { rotateLeft(); });
    connect(InsertSymbol1, &QAction::triggered, this, [this] { insertSymbol(); });
    connect(EditSymbol1, &QAction::triggered, this, [this] {
        // The editor's changes are saved under the right to edit doors: it is not opened for nothing.
        if (mayEditDoors())
            openEditor();
    });
    connect(DeleteSymbol1, &QAction::triggered, this, [this] { deleteSymbol(); });
    connect(Properties1, &QAction::triggered, this, [this] { editProperties(); });
    connect(SelectDoorBtn, &QPushButton::clicked, this, [this] { chooseDoor(); });
    connect(EdSaveBtn, &QPushButton::clicked, this, [this] { saveEdit(); });
    connect(EdCancelBtn, &QPushButton::clicked, this, [this] { cancelEdit(); });
    // The activated signal comes from a choice by the user alone. showPlan fills and sets both
    // boxes in code; with a signal for index changes that would call these handlers and start
    // another showing in the middle of the first.
    connect(HouseCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { buildingChosen(); });
    connect(FloorCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { floorChosen(); });
}

// Puts an empty visual in place of the present one, dropping its picture, plan id and selected
// symbol. Callers that stay on the same floor follow it with showPlan, which then reads the file
// again.
void TFloorPlanFrame::newVisual()
{
    // First, because the picture widget holds a plain pointer to the visual that the next line
    // destroys.
    Image->showView(nullptr);
    m_visual = std::make_unique<TVisualFloorplan>();
    // showPlan compares this count before and after reading a picture, to notice that another plan
    // was put in place meanwhile.
    ++m_visualsMade;
    m_hintSymbolId = 0;
}

// Replaces the picture by a text and clears the line about a linked file. showLinkOfFloor must
// therefore run after this method, never before it.
void TFloorPlanFrame::showNoPlan(std::function<QString()> shownText)
{
    Image->setVisible(false);
    // Nothing of the last picture stays: no room to scroll, no zoom.
    Image->setFixedSize(0, 0);
    showZoomAndRotation();
    EdPanel->setVisible(false);
    HintPanel->setVisible(false);
    m_noPlanText = std::move(shownText);
    // Otherwise a change of language would write the link line of the former floor back into the
    // label.
    m_linkText = nullptr;
    InfoLabel3->clear();
    InfoLabel3->setVisible(false);
    NoPlanPanel->setVisible(true);
    showNoPlanText();
}

QString TFloorPlanFrame::noPictureText() const
{
    // Its second line shows the way to add a picture: told only to who finds that way open in the File menu.
    const QString text = LngUnit::lngTextById(3);
    if (offersDoorEdits())
        return text;
    const QString lines = LngUnit::withLineBreaks(text, LngUnit::LineBreak::Lf);
    // Keeps the first line alone. Should a translation have no line break, indexOf gives -1 and
    // left(-1) returns the whole text.
    return lines.left(lines.indexOf(QLatin1Char('\n')));
}

// Splits the text at its first line break over two labels: "A\nB" puts A in the first and B in the
// second. The second label is hidden when empty, so it takes no room in the panel. m_noPlanText
// must be set.
void TFloorPlanFrame::showNoPlanText()
{
    const QString text = LngUnit::withLineBreaks(m_noPlanText(), LngUnit::LineBreak::Lf);
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    InfoLabel1->setText(lineBreak < 0 ? text : text.left(lineBreak));
    InfoLabel2->setText(lineBreak < 0 ? QString() : text.mid(lineBreak + 1));
    InfoLabel2->setVisible(!InfoLabel2->text().isEmpty());
    centreNoPlanPanel();
}

void TFloorPlanFrame::centreNoPlanPanel()
{
    const QSize area = ScrollBox->viewport()->size();
    const QList<QLabel*> labels = {InfoLabel1, InfoLabel2, InfoLabel3};
    // Wrapping from an earlier, narrower layout is taken back first, so that the panel's natural
    // width is measured anew and the panel can widen again.
    for (QLabel* l : labels)
        l->setWordWrap(false);
    NoPlanPanel->adjustSize();
    // The plan area beside the doors page's fields is narrow: there the lines wrap instead of being cut.
    const int room = area.width() - 8;
    if (NoPlanPanel->width() > room && room > 0) {
        for (QLabel* l : labels)
            l->setWordWrap(true);
        QLayout* layout = NoPlanPanel->layout();
        const QMargins margins = layout->contentsMargins() + NoPlanPanel->contentsMargins();
        // The width left for text, needed to ask each label for its height: an area of 200 pixels
        // gives a room of 192, and the layout's 16 on either side leave at most 160.
        const int lineWidth = room - margins.left() - margins.right();
        int height = margins.top() + margins.bottom();
        int shown = 0;
        for (QLabel* l : labels) {
            // Asked relative to the panel, because the panel itself may be hidden at this moment;
            // isVisible would then be false for each label and the height would come out too
            // small.
            if (l->isVisibleTo(NoPlanPanel)) {
                height += l->heightForWidth(lineWidth);
                ++shown;
            }
        }
        // Spacing stands between labels, hence one less than the labels shown; qMax covers the
        // case that none is.
        NoPlanPanel->resize(room, height + qMax(0, shown - 1) * layout->spacing());
        layout->activate();
    }
    // Never placed at negative coordinates: in an area smaller than the panel its upper left
    // corner stays in sight.
    NoPlanPanel->move(qMax(0, (area.width() - NoPlanPanel->width()) / 2),
                      qMax(0, (area.height() - NoPlanPanel->height()) / 2));
}

void TFloorPlanFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    centreNoPlanPanel();
    // A hint shown takes the width and place the plan area now has.
    if (m_hintSymbolId != 0 && HintPanel->isVisibleTo(Image))
        showHint(m_hintSymbolId);
}

// Carries the stored properties of the present plan into the drawing settings but draws nothing
// itself. showPlan calls it before the picture is read, editProperties decides afterwards whether
// to render again.
void TFloorPlanFrame::applyProperties()
{
    readFloorplanProps(m_visual->planId, m_visual->props);
    setSymbolColours(m_visual->props.color1, m_visual->props.color2);
    m_visual->current.spare = m_visual->props.gray ? VisualFloorplanUnit::GraySpare : 0;
}

// Shows the floor and selects the symbol of door selectId if it has one on this plan (0 for none).
// True means that a picture stands; false covers no picture, an unreadable or cancelled one, and a
// showing overtaken by another. waitParent is the widget whose visibility decides on the wait
// panel.
bool TFloorPlanFrame::showPlan(int64_t buildingId, const QString& floor, int64_t selectId, QWidget* waitParent)
{
    EdPanel->setVisible(false);
    HintPanel->setVisible(false);
    const QString file = floorplanPictureFile(buildingId, floor);
    bool result = false;
    bool loaded = false;
    // A picture already held is not read again, it is just rendered with the new selection. After
    // a change of the file under the same name, the caller must call newVisual first, as addPlan
    // and removePlan do.
    if (file != m_visual->views.fileName()) {
        newVisual();
        UnitMorvek100Win::fillBuildingCombo(HouseCombo, buildingId, 0);
        QStringList floors;
        UnitMorvek100::getFloorsOfBuilding(buildingId, floors);
        FloorCombo->clear();
        FloorCombo->addItems(floors);
        // A floor that is not in the list gives -1, so the box shows no choice instead of a wrong
        // one.
        FloorCombo->setCurrentIndex(floors.indexOf(floor));
        // Set before the reading begins, so that the menus and showLinkOfFloor work on this floor
        // even if the reading fails.
        m_buildingId = buildingId;
        m_floor = floor;
        m_visual->planId = floorplanOf(buildingId, floor);
        // A negative size is taken as no file; an empty file goes on to loadFromFile and is
        // reported as no valid picture if that fails.
        if (FileCtrl2::getFileSize(file) >= 0) {
            // No text of an earlier state stands behind the wait panel.
            Image->setVisible(false);
            NoPlanPanel->setVisible(false);
            applyProperties();
            // The windows keep painting while the picture is read; what they do meanwhile may show another
            // plan, which then stands and this reading is dropped.
            const int visualsMade = m_visualsMade;
            // Read into a local object, not into m_visual, which may be replaced while messages
            // are handled. The result is moved over once it is known that the plan still stands.
            VisualFloorplanUnit::TPictureViews read;
            bool cancelled = false;
            {
                // The inner block ends the wait panel before the outcome is shown.
                WaitScope wait(waitParent, true);
                platform::ProgressSteps steps(0);
                loaded = read.loadFromFile(file, &steps);
                cancelled = steps.cancelled();
            }
            // A newer showing owns the labels, boxes and picture by now; touching any of them here
            // would mix two floors.
            if (visualsMade != m_visualsMade)
                return false;
            if (loaded) {
                m_visual->views = std::move(read);
                NoPlanPanel->setVisible(false);
                Image->setVisible(true);
                m_visual->current.rotation = 0;
                // The plan's property gives the first zoom: 1 means 50 %, 2 means 25 %, anything
                // else 100 %. It is applied on reading alone, so showing a picture already held
                // keeps the zoom the user has set.
                m_visual->current.zoom = m_visual->props.zoom == 1 ? 50 : m_visual->props.zoom == 2 ? 25 : 100;
                showZoomAndRotation();
            } else {
                // Cancelled, the floor stands chosen without its picture; showing it again reads it anew.
                showNoPlan([cancelled] { return getText(cancelled ? 3 : 1); });
            }
        } else {
            showNoPlan([this] { return noPictureText(); });
        }
        // The link is looked up for a floor without a picture as well; by now showNoPlan has
        // cleared the old link line, so the new one stays.
        if (!loaded) {
            showLinkOfFloor();
            return false;
        }
    }
    if (m_visual->views.firstView()) {
        // selectDoorSymbolOf renders and scrolls itself when it finds the symbol. In the other
        // cases the view is rendered here, and a newly read picture starts at its upper left
        // corner while one already held keeps its scroll position.
        if (selectId == 0 || !selectDoorSymbolOf(selectId, true)) {
            renderView();
            if (loaded) {
                ScrollBox->horizontalScrollBar()->setValue(0);
                ScrollBox->verticalScrollBar()->setValue(0);
            }
        }
        result = true;
    }
    showLinkOfFloor();
    return result;
}

// Hands the linked file, if the floor has one, to the system for opening and notes in the third
// line that a link exists. The line belongs to the no-plan panel, so it is seen on floors without
// a picture.
void TFloorPlanFrame::showLinkOfFloor()
{
    const QString link = FloorplanFrameUnit::floorLinkFile(m_buildingId, m_floor, true);
    if (link.isEmpty())
        return;
    InfoLabel3->setVisible(true);
    // Looking at a floor never starts a program or script, and asks nothing: what is refused is named here.
    const platform::THandOver handed = OpenDocumentUnit::handOverDocument(link).result;
    const bool refused = handed == platform::THandOver::Program || handed == platform::THandOver::NotPlainFile;
    // The name is kept for refused files and stays empty otherwise; the function below uses that
    // to choose between the plain text and the text with the name. Held by value, it lets
    // changeEvent build the line again later.
    const QString name = refused ? QFileInfo(link).fileName() : QString();
    m_linkText = [name] { return name.isEmpty() ? getText(2) : getText(2) + QLatin1Char(' ') + name; };
    InfoLabel3->setText(m_linkText());
    // The panel is laid out anew for the line it gained: sized before, it would cut the lines above.
    centreNoPlanPanel();
}

void TFloorPlanFrame::renderView()
{
    // The picture draws the parts that come into sight as they are painted.
    if (!m_visual->views.firstView())
        return;
    // A symbol edited or selected: only its squares are drawn again.
    const std::optional<QRect> changed = m_visual->takeChangedPart();
    // Repairing a part works only if the widget already shows this visual; after newVisual it
    // shows none and needs the full view with its size.
    if (changed && Image->shownVisual() == m_visual.get())
        Image->redrawPart(*changed);
    else
        Image->showView(m_visual.get());
    Image->setVisible(true);
    NoPlanPanel->setVisible(false);
}

// Selects the door's symbol on the plan now shown and renders it. A door can have symbols on
// several plans, so its links are searched for the first one that is linked to this plan; false
// leaves the selection as it was.
bool TFloorPlanFrame::selectDoorSymbolOf(int64_t doorId, bool scrollTo)
{
    TMiniDB* db = store();
    if (!db || doorId <= 0 || m_visual->planId == 0)
        return false;
    TItemList symbols;
    db->getLinks(doorId, SymbolClass, symbols);
    int64_t found = 0;
    for (int64_t symbol : symbols.ids())
        if (db->isLinkedTo(symbol, PlanClass, m_visual->planId)) {
            found = symbol;
            break;
        }
    if (found == 0)
        return false;
    m_visual->selectedSymbolId = found;
    readDoorCoord(found, m_visual->selectedCoord);
    // Rendered before scrolling: the picture widget gets its size here, and the scroll bars would
    // otherwise cut the new position to the former range.
    renderView();
    if (scrollTo) {
        QPoint p(m_visual->selectedCoord.x, m_visual->selectedCoord.y);
        m_visual->planToView(0, p);
        scrollToView(p);
    }
    return true;
}

// Brings a view point to the middle of the window: point 700 in a window 400 wide gives the scroll
// value 500. Near the edges the scroll bars limit the value themselves.
void TFloorPlanFrame::scrollToView(QPoint viewPoint)
{
    const QSize client = ScrollBox->viewport()->size();
    ScrollBox->horizontalScrollBar()->setValue(viewPoint.x() - client.width() / 2);
    ScrollBox->verticalScrollBar()->setValue(viewPoint.y() - client.height() / 2);
}

// The plan point in the middle of the window. zoomIn and zoomOut take it before they change the
// zoom and scroll back to it afterwards.
QPoint TFloorPlanFrame::viewCentreInPlan() const
{
    // The picture's place in the window, not the scroll bars: a picture smaller than the window stands centred
    // with a margin and no scrolling.
    const QSize client = ScrollBox->viewport()->size();
    // The picture's position is negative when scrolled: a window 800 wide with the picture at -300
    // has its middle at 400 + 300 = 700 in the view.
    QPoint p = QPoint(client.width() / 2, client.height() / 2) - Image->pos();
    m_visual->viewToPlan(Image->width(), Image->height(), -1, p);
    return p;
}

// Sets key to 0 when the key was used, which tells the caller to pass it no further; other keys
// stay unchanged.
void TFloorPlanFrame::handleKey(int& key)
{
    switch (key) {
    case Qt::Key_PageUp:
        zoomIn();
        break;
    case Qt::Key_PageDown:
        zoomOut();
        break;
    case Qt::Key_F8:
    case Qt::Key_F11:
        FullScreenBtn->click();
        break;
    default:
        return;
    }
    key = 0;
}

void TFloorPlanFrame::handleKeyPress(QChar& c)
{
    // While a hint text is typed, plus and minus are characters of the text and must not zoom.
    if (HintEd->hasFocus())
        return;
    if (c == QLatin1Char('+'))
        zoomIn();
    else if (c == QLatin1Char('-'))
        zoomOut();
    else
        return;
    // A null character means used, as the 0 does in handleKey.
    c = QChar();
}

void TFloorPlanFrame::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    handleKey(key);
    if (key == 0)
        return;
    // Keys such as Shift come without text, and front() must not be called on an empty string.
    if (!event->text().isEmpty()) {
        QChar c = event->text().front();
        handleKeyPress(c);
        if (c.isNull())
            return;
    }
    // Escape is taken only if there is someone to close the frame; otherwise it goes on to the
    // base class and from there to the window around it.
    if (event->key() == Qt::Key_Escape && onClose) {
        onClose();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TFloorPlanFrame::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    QFrame::mousePressEvent(event);
}

bool TFloorPlanFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the hint puts it away and goes no further, so it does not select a symbol
    // beneath. m_hintSymbolId stays set: the hint does not come back at the next move over the
    // same symbol, but does after another one was hovered.
    if (watched == HintPanel && event->type() == QEvent::MouseButtonPress) {
        HintPanel->setVisible(false);
        return true;
    }
    if (watched == ScrollBox->viewport() && event->type() == QEvent::Resize)
        centreNoPlanPanel();
    return QFrame::eventFilter(watched, event);
}

void TFloorPlanFrame::zoomIn()
{
    // A zoom of 0 stands for one not set and counts as 100 %; placePanels reads it the same way.
    const int zoom = m_visual->current.zoom == 0 ? 100 : m_visual->current.zoom;
    if (zoom >= 200)
        return;
    // Must be taken before setZoom, since it is computed from the size and position of the picture
    // at the old zoom. As a plan point it stays valid across the change and is turned into a point
    // of the new view below.
    const QPoint centre = viewCentreInPlan();
    setZoom(FloorPlanFrameLogic::zoomIn(zoom), true);
    QPoint p = centre;
    m_visual->planToView(0, p);
    scrollToView(p);
}

void TFloorPlanFrame::zoomOut()
{
    const int zoom = m_visual->current.zoom == 0 ? 100 : m_visual->current.zoom;
    if (zoom < 13)
        return;
    const QPoint centre = viewCentreInPlan();
    setZoom(FloorPlanFrameLogic::zoomOut(zoom), true);
    QPoint p = centre;
    m_visual->planToView(0, p);
    scrollToView(p);
}

// Sets the zoom, then brings labels and panels into line with it. With render false the picture is
// left as it is, which openEditor uses to have the editor placed. Does nothing without a picture.
void TFloorPlanFrame::setZoom(int zoom, bool render)
{
    if (!m_visual->views.firstView())
        return;
    const int old = m_visual->current.zoom;
    m_visual->current.zoom = uint16_t(zoom);
    if (render)
        renderView();
    showZoomAndRotation();
    // Zooming in pushes the editor away from the part in sight, so it is scrolled back into view.
    // With the zoom unchanged or smaller no scrolling is asked for.
    placePanels(zoom > old);
}

void TFloorPlanFrame::showZoomAndRotation()
{
    if (!m_visual->views.firstView()) {
        ZoomLabel->clear();
        RotationLabel->clear();
        return;
    }
    ZoomLabel->setText(QString::number(m_visual->current.zoom) + QLatin1Char('%'));
    RotationLabel->setText(QString::number(m_visual->current.rotation) + QChar(0x00B0));
}

// Puts the open panels at their places for the present zoom. m_editAnchor and m_hintCoord are kept
// at 100 %, so repeated zooming adds no rounding errors. Panels that are not visible are skipped:
// show a panel first, then call this.
void TFloorPlanFrame::placePanels(bool scrollEditor)
{
    const int zoom = m_visual->current.zoom == 0 ? 100 : m_visual->current.zoom;
    const auto place = [&](QWidget* panel, QPoint at100) {
        panel->adjustSize();
        // An anchor at 300 stands at 150 with a zoom of 50 % and at 600 with 200 %.
        QPoint at(at100.x() * zoom / 100, at100.y() * zoom / 100);
        // Kept inside the picture, as a child widget is cut at its parent's edge. When the picture
        // is smaller than the panel the upper bound becomes 0 and the panel starts at the edge.
        at.setX(qBound(0, at.x(), qMax(0, Image->width() - panel->width())));
        at.setY(qBound(0, at.y(), qMax(0, Image->height() - panel->height())));
        panel->move(at);
        panel->raise();
    };
    if (EdPanel->isVisible()) {
        place(EdPanel, m_editAnchor);
        if (scrollEditor)
            ScrollBox->ensureWidgetVisible(EdPanel);
    }
    if (HintPanel->isVisible()) {
        place(HintPanel, m_hintCoord);
        // A hint that would run out of the visible part stands above or left of its symbol instead.
        const QRect visible(-Image->pos(), ScrollBox->viewport()->size());
        QPoint at = HintPanel->pos();
        // showHint has moved the hint 10 pixels off the symbol; taking them away leads back to the
        // symbol. At 100 %, with a symbol at y 500, a hint 80 high starts at 510 and ends at 590;
        // if the visible part ends at 550 it moves to 500 - 10 - 80 = 410, above the symbol.
        const QPoint symbol(m_hintCoord.x() * zoom / 100 - 10, m_hintCoord.y() * zoom / 100 - 10);
        if (at.y() + HintPanel->height() > visible.bottom() && symbol.y() - 10 - HintPanel->height() >= 0)
            at.setY(symbol.y() - 10 - HintPanel->height());
        if (at.x() + HintPanel->width() > visible.right() && symbol.x() - 10 - HintPanel->width() >= 0)
            at.setX(symbol.x() - 10 - HintPanel->width());
        // Where neither side has room (a narrow plan area), the hint stands inside the visible part, over the
        // picture beside the symbol, rather than cut at the edge.
        const QRect room = visible.intersected(Image->rect());
        // QRect::right() is the last column inside, one less than left plus width, hence the + 1
        // for the edge behind it.
        if (at.x() + HintPanel->width() > room.right() + 1)
            at.setX(qMax(room.left(), room.right() + 1 - HintPanel->width()));
        HintPanel->move(at);
    }
}

void TFloorPlanFrame::rotateRight()
{
    turnView(true);
}

void TFloorPlanFrame::rotateLeft()
{
    turnView(false);
}

// Turns the view by a quarter. The order counts: the panel places are turned within the size of
// the view before the turn, so this must be done before the new rotation is set and rendered.
void TFloorPlanFrame::turnView(bool right)
{
    if (!m_visual->views.firstView())
        return;
    // The panels' places turn with the picture, within its size at 100 %.
    QPoint size(Image->width(), Image->height());
    m_visual->viewToPlan(size.x(), size.y(), 0, size);
    const auto step = right ? &VisualFloorplanUnit::quarterClockwise : &VisualFloorplanUnit::quarterCounterClockwise;
    for (QPoint* point : {&m_editAnchor, &m_hintCoord}) {
        // Copied afresh for each point, so that turning the first cannot influence the second.
        int w = size.x(), h = size.y();
        step(w, h, *point);
    }
    const int rotation = m_visual->current.rotation;
    m_visual->current.rotation =
        uint16_t(right ? FloorPlanFrameLogic::rotateRight(rotation) : FloorPlanFrameLogic::rotateLeft(rotation));
    // The zoom stays the same; the call renders the picture with the new rotation, updates the
    // labels and places the panels. As an unchanged zoom does not scroll to the editor, that is
    // done below.
    setZoom(m_visual->current.zoom, true);
    if (EdPanel->isVisible())
        ScrollBox->ensureWidgetVisible(EdPanel);
    else if (HintPanel->isVisible())
        ScrollBox->ensureWidgetVisible(HintPanel);
}

// Turns a point of the picture widget into plan coordinates, in which the symbols are stored; zoom
// and rotation of the view are taken out.
QPoint TFloorPlanFrame::toPlan(QPoint viewPoint) const
{
    m_visual->viewToPlan(Image->width(), Image->height(), -1, viewPoint);
    return viewPoint;
}

void TFloorPlanFrame::hoverAt(QPoint viewPoint)
{
    if (m_dragging)
        return;
    const int64_t symbol = findDoorSymbolAt(m_visual->planId, toPlan(viewPoint));
    // The hint is built once per symbol, not at each mouse move, since it reads several records.
    // Leaving the symbol does not hide it.
    if (symbol != 0 && symbol != m_hintSymbolId)
        showHint(symbol);
}

// Collects up to four lines for a symbol (its remark, the door, the door's cylinder with its
// locking system, the keys) and shows them beside it. Parts that are missing are left out and the
// others move up; with no line at all the panel is hidden.
void TFloorPlanFrame::showHint(int64_t symbolId)
{
    TMiniDB* db = store();
    TDoorCoord coord;
    if (!db || !readDoorCoord(symbolId, coord))
        return;
    ++m_hintBuilds;
    QPoint centre(coord.x, coord.y);
    m_visual->planToView(100, centre);
    // Computed from the stored symbol each time, so that calling again after a resize does not add
    // the offset below a second time.
    m_hintCoord = centre;
    m_hintSymbolId = symbolId;
    QStringList lines;
    if (!coord.remark.trimmed().isEmpty())
        lines << coord.remark.trimmed();
    if (coord.doorId != 0) {
        const QString door = QString::fromUtf8(db->getCachedName(coord.doorId));
        if (!door.isEmpty())
            lines << door;
        if (const int64_t cylinder = db->getFirstLink(coord.doorId, RecordClass::Cylinder)) {
            lines << UnitMorvek100::getCylinderCaption().text + QStringLiteral(":  ") +
                         QString::fromUtf8(db->getCachedName(cylinder)) + QStringLiteral(" (") +
                         UnitMorvek100::getRecordLockingSystemName(cylinder) + QLatin1Char(')');
        }
        if (std::unique_ptr<TItemList> keys = UnitMorvek100::collectKeysForDoor(coord.doorId, true, true);
            keys && keys->count() > 0) {
            QStringList names;
            for (int64_t key : keys->ids())
                names << QString::fromUtf8(db->getCachedName(key));
            lines << UnitMorvek100::getKeysCaption().text + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        }
    }
    if (lines.isEmpty()) {
        HintPanel->setVisible(false);
        return;
    }
    int widest = 0;
    for (int i = 0; i < 4; ++i) {
        const QString line = i < lines.size() ? lines[i] : QString();
        HintLabels[i]->setText(line);
        HintLabels[i]->setVisible(!line.isEmpty());
        widest = qMax(widest, QFontMetrics(HintLabels[i]->font()).horizontalAdvance(line));
    }
    // Up to its widest line, at most 320 pixels and never wider than the plan area shows (the narrow plan beside
    // the doors page's fields); longer lines (a long list of keys) wrap instead of being cut.
    constexpr int MaxHintWidth = 320, MinHintWidth = 120;
    // With a plan area 250 wide the limit is 246, with 800 it is 320, and with 100 it is 120
    // although the hint is then wider than the area: narrower than that it would be unreadable.
    const int maxWidth = qMax(MinHintWidth, qMin(MaxHintWidth, ScrollBox->viewport()->width() - 4));
    const bool wrap = widest + 20 > maxWidth;
    // The 20 pixels cover the layout's margins of 8 on either side and the frame. A widest line of
    // 150 gives a panel of 170 without wrapping; one of 400 is limited and wraps.
    HintPanel->setFixedWidth(qMin(widest + 20, maxWidth));
    for (int i = 0; i < 4; ++i)
        HintLabels[i]->setWordWrap(wrap);
    if (QLayout* layout = HintPanel->layout()) {
        // Wrapped lines need the height the panel's width gives them.
        HintPanel->setFixedHeight(layout->hasHeightForWidth() ? layout->totalHeightForWidth(HintPanel->width())
                                                              : layout->totalSizeHint().height());
        layout->activate();
    }
    m_hintCoord += QPoint(10, 10);
    // Shown before placing, because placePanels passes over a hidden hint.
    HintPanel->setVisible(true);
    placePanels(false);
}

// Selects the symbol under the point and takes the rest of the program to its door. While the
// editor is open a click changes nothing, since the selected symbol is the one being edited.
void TFloorPlanFrame::clickAt(QPoint viewPoint)
{
    setFocus();
    if (EdPanel->isVisible())
        return;
    const int64_t symbol = findDoorSymbolAt(m_visual->planId, toPlan(viewPoint));
    if (symbol == 0)
        return;
    TDoorCoord coord;
    if (!readDoorCoord(symbol, coord))
        return;
    if (coord.doorId != 0) {
        // If the program does not change to the door, the selection stays too, so that plan and
        // host do not show different doors. Without a host there is nothing to keep in step and
        // the symbol is selected all the same.
        if (!UnitMorvek100Win::gotoRecord(coord.doorId, true) && m_host)
            return;
    } else if (m_host) {
        if (m_host->isEditing())
            return;
        m_host->clearRecord();
    }
    m_visual->selectedSymbolId = symbol;
    m_visual->selectedCoord = coord;
    renderView();
}

// Prepares the menu for the place clicked and, with exec true, opens it there. The plan point is
// kept in m_newSymbolCoord, where insertSymbol finds the place for the new symbol.
void TFloorPlanFrame::openPictureMenuAt(QPoint viewPoint, bool exec)
{
    HintPanel->setVisible(false);
    const QPoint plan = toPlan(viewPoint);
    m_newSymbolCoord.x = plan.x();
    m_newSymbolCoord.y = plan.y();
    const int64_t under = findDoorSymbolAt(m_visual->planId, plan);
    // Another symbol under the mouse is selected first, as the commands work on the selected one.
    // If clickAt does not select it, for instance because the host is editing, selectedUnder is
    // false and editing and deleting stay disabled.
    if (under != 0 && under != m_visual->selectedSymbolId)
        clickAt(viewPoint);
    const bool none = under == 0;
    const bool selectedUnder = under != 0 && under == m_visual->selectedSymbolId;
    // The symbols and the plan's properties are changed under the right to edit doors: offered to who has it.
    const bool edits = offersDoorEdits();
    RotateRight1->setEnabled(none);
    RotateLeft1->setEnabled(none);
    Properties1->setEnabled(edits && none);
    InsertSymbol1->setEnabled(edits && none && !EdPanel->isVisible());
    EditSymbol1->setEnabled(edits && selectedUnder && !EdPanel->isVisible());
    DeleteSymbol1->setEnabled(edits && selectedUnder && !EdPanel->isVisible());
    if (exec)
        ImagePopup->exec(Image->mapToGlobal(viewPoint));
}

void TFloorPlanFrame::tellHostPlanChanged()
{
    if (m_host)
        m_host->planChanged();
}

// The check the commands make when they run, whereas offersDoorEdits decides what the menus and
// the no-picture text offer.
bool TFloorPlanFrame::mayEditDoors() const
{
    return !UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditDoors);
}

bool TFloorPlanFrame::offersDoorEdits() const
{
    return UserAuthUnit::CurrentUserAuth().offersFor(UserCanEditDoors, 0);
}

void TFloorPlanFrame::offerFileMenu()
{
    // Offered by the check each command asks when chosen, so none of them is refused once chosen.
    const bool offered = offersDoorEdits() && m_buildingId > 0;
    // The menu can still be opened during a conversion, and a second one must not start before the
    // first has ended.
    AddPlan1->setEnabled(offered && !m_convertingPlan);
    for (QAction* item : {DelPlan1, AddLink1, DelLink1})
        item->setEnabled(offered);
}

// Makes the plan's record the first time something has to be stored with it, so just looking at a
// picture writes nothing. Gives the plan's id, or 0 if no record could be made.
int64_t TFloorPlanFrame::makePlanRecord()
{
    if (m_visual->planId == 0)
        m_visual->planId = newFloorplanRecord(m_buildingId, m_floor, m_visual->views.fileName());
    return m_visual->planId;
}

// Puts a symbol at the place remembered by openPictureMenuAt, with the size and rotation used last
// but without a door or remark. It is stored before the editor opens; cancelEdit goes back to
// these stored values.
void TFloorPlanFrame::insertSymbol()
{
    if (!mayEditDoors() || makePlanRecord() == 0)
        return;
    m_newSymbolCoord.doorId = 0;
    m_newSymbolCoord.remark.clear();
    const int64_t symbol = newDoorSymbol(m_visual->planId, m_newSymbolCoord, 3);
    if (symbol == 0)
        return;
    m_visual->selectedSymbolId = symbol;
    m_visual->selectedCoord = m_newSymbolCoord;
    renderView();
    openEditor();
}

// Opens the editor beside the selected symbol. Its arrows change selectedCoord directly and show
// at once in the picture; the hint text is read from its field when saving.
void TFloorPlanFrame::openEditor()
{
    if (m_visual->selectedSymbolId == 0)
        return;
    HintPanel->setVisible(false);
    QPoint anchor(m_visual->selectedCoord.x, m_visual->selectedCoord.y);
    m_visual->planToView(100, anchor);
    // 14 pixels to the right and below at 100 %, so the panel does not cover the middle of the
    // symbol being edited.
    m_editAnchor = anchor + QPoint(14, 14);
    HintEd->setText(m_visual->selectedCoord.remark);
    TMiniDB* db = store();
    const int64_t door = m_visual->selectedCoord.doorId;
    DoorEd->setText(door != 0 && db ? QString::fromUtf8(db->getCachedName(door)) : QStringLiteral("---"));
    EdPanel->setVisible(true);
    // Called with the present zoom and without rendering, just to place the editor. The panel must
    // already be visible for that.
    setZoom(m_visual->current.zoom, false);
    ScrollBox->ensureWidgetVisible(EdPanel);
    EdPanel->setFocus();
}

void TFloorPlanFrame::changeSize(bool up)
{
    TDoorCoord& c = m_visual->selectedCoord;
    const int dim = up ? sizeUp(c.dim) : sizeDown(c.dim);
    if (dim == c.dim)
        return;
    c.dim = dim;
    renderView();
}

// Moves the symbol in steps of 5 along the plan's own axis, whatever rotation the view has. Once
// the position is at or past an edge of the unscaled picture it goes no further that way; without
// a picture the width is 0, so it cannot move right.
void TFloorPlanFrame::moveHorizontally(bool right)
{
    TDoorCoord& c = m_visual->selectedCoord;
    const VisualFloorplanUnit::TPictureView* base = m_visual->views.firstView();
    const int width = base ? base->bitmap.width() : 0;
    if (right && c.x < width)
        c.x += 5;
    else if (!right && c.x > 0)
        c.x -= 5;
    else
        return;
    renderView();
}

void TFloorPlanFrame::moveVertically(bool up)
{
    TDoorCoord& c = m_visual->selectedCoord;
    const VisualFloorplanUnit::TPictureView* base = m_visual->views.firstView();
    const int height = base ? base->bitmap.height() : 0;
    if (up && c.y > 0)
        c.y -= 5;
    else if (!up && c.y < height)
        c.y += 5;
    else
        return;
    renderView();
}

void TFloorPlanFrame::turnSymbol(bool up)
{
    TDoorCoord& c = m_visual->selectedCoord;
    // Eight positions, numbered 0 to 7, that run in a circle. Turning back adds 7 instead of
    // taking 1 away, which avoids a negative value: 0 becomes 7, and going up from 7 gives 8 % 8 =
    // 0.
    const uint8_t rot = uint8_t(((c.rot & 7) + (up ? 1 : 7)) % 8);
    if (rot == c.rot)
        return;
    c.rot = rot;
    renderView();
}

void TFloorPlanFrame::chooseDoor()
{
    const int64_t door = ObjectSelUnit::pickDoorOnFloor(m_buildingId, m_floor);
    // 0 means that no door was picked; the one set before stays.
    if (door == 0)
        return;
    // Held in the coordinates being edited; the link to the door is stored by saveEdit with the
    // rest and taken back by cancelEdit.
    m_visual->selectedCoord.doorId = door;
    if (TMiniDB* db = store())
        DoorEd->setText(QString::fromUtf8(db->getCachedName(door)));
}

void TFloorPlanFrame::saveEdit()
{
    if (!mayEditDoors())
        return;
    EdPanel->setVisible(false);
    HintPanel->setVisible(false);
    // The next hover must read the symbol again, as its remark or door may have changed.
    m_hintSymbolId = 0;
    m_visual->selectedCoord.remark = HintEd->text().trimmed();
    // Serves as the pattern for the next symbol. Size and rotation are what lasts: the place is
    // set again when the picture menu opens, door and remark are cleared on inserting.
    m_newSymbolCoord = m_visual->selectedCoord;
    saveDoorCoord(m_visual->selectedSymbolId, m_visual->selectedCoord);
    tellHostPlanChanged();
}

void TFloorPlanFrame::cancelEdit()
{
    EdPanel->setVisible(false);
    // The arrows have changed the coordinates in memory already, so the stored ones are read back
    // before rendering.
    readDoorCoord(m_visual->selectedSymbolId, m_visual->selectedCoord);
    renderView();
}

void TFloorPlanFrame::deleteSymbol()
{
    if (!mayEditDoors() || m_visual->selectedSymbolId == 0)
        return;
    // Asked before write access is taken, so other users are not held up while the question stands
    // open.
    if (MsgDlgUnit::askYesCancel(getText(6)) != platform::drYes)
        return;
    TMiniDB* db = store();
    if (!db)
        return;
    TWriteAccess access(*db, UserCanEditDoors);
    // Inside the write access the data is first brought up to date; without that the deletion is
    // given up.
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return;
    const int64_t symbol = m_visual->selectedSymbolId;
    // A symbol that cannot be locked is left alone, and so is the selection. After a successful
    // lock the order is: deactivate, unlock, release the access.
    if (!db->lockRecord(symbol, true, access.ticket(), false)) {
        access.forget();
        return;
    }
    db->deactivateRecord(symbol);
    db->unlockRecord(symbol);
    access.release();
    // The selected symbol no longer exists for the plan; a later command must not find its id
    // here.
    m_visual->selectedSymbolId = 0;
    m_hintSymbolId = 0;
    renderView();
    tellHostPlanChanged();
}

// Lets the user choose a picture, converts it to JPEG and copies it to the floor's place. The
// floor's present file is not touched until the conversion has succeeded, so a cancelled or failed
// one leaves the former plan standing.
void TFloorPlanFrame::addPlan()
{
    if (m_convertingPlan || !mayEditDoors() || m_buildingId <= 0)
        return;
    platform::FileDialogRequest request;
    request.title = UnitMorvek100::getText(135);
    request.filter = UnitMorvek100Win::makeImageFileFilter(QStringLiteral(";*.?mf"), QStringLiteral("|WMF/EMF|*.?mf"));
    if (!platform::dialogs().runFileDialog(request) || request.fileName.isEmpty())
        return;
    // The windows keep painting while the picture is converted, and the user may turn to another floor
    // meanwhile: the picture belongs to the floor it was chosen for.
    const int64_t building = m_buildingId;
    const QString floor = m_floor;
    NoPlanPanel->setVisible(false);
    QString jpeg;
    bool cancelled = false;
    {
        m_convertingPlan = true;
        WaitScope wait(ScrollBox, true);
        platform::ProgressSteps steps(0);
        jpeg = PictureHelpersUnit::pictureToJpegFile(request.fileName, &steps);
        cancelled = steps.cancelled();
        m_convertingPlan = false;
    }
    // An empty name means failed or cancelled; just the failure is reported. The text panel,
    // hidden before the conversion, returns if no picture is standing.
    if (jpeg.isEmpty()) {
        if (!Image->isVisible())
            NoPlanPanel->setVisible(true);
        if (!cancelled)
            MsgDlgUnit::showError(UnitMorvek100::getText(104));
        return;
    }
    const QString target = floorplanPictureFile(building, floor);
    if (!FileCtrl2::copyFileChecked(jpeg, target, true, true, false)) {
        if (!Image->isVisible())
            NoPlanPanel->setVisible(true);
        return;
    }
    // The plan is there whichever floor is shown now.
    tellHostPlanChanged();
    // The user has gone on to another floor, which stays as it is; the new picture will be read
    // when its own floor is shown.
    if (building != m_buildingId || floor != m_floor)
        return;
    // The file name of the floor is the same as before, so without a new visual showPlan would
    // keep the former picture.
    newVisual();
    showPlan(building, floor, 0, ScrollBox);
}

void TFloorPlanFrame::removePlan()
{
    if (!mayEditDoors() || m_buildingId <= 0)
        return;
    if (MsgDlgUnit::askYesCancel(getText(5)) != platform::drYes)
        return;
    // The question speaks of the door symbols too: the plan record goes with its symbols, in one change.
    const int64_t plan = floorplanOf(m_buildingId, m_floor);
    // The records go first: if they cannot be changed the picture file stays too, and plan and
    // symbols remain together. With no plan record there is just the file to delete.
    if (plan != 0 && !ViewsFiles::deactivatePlanWithSymbols(plan))
        return;
    FileCtrl2::deleteFileRetry(floorplanPictureFile(m_buildingId, m_floor));
    tellHostPlanChanged();
    newVisual();
    showPlan(m_buildingId, m_floor, 0, ScrollBox);
}

void TFloorPlanFrame::addLink()
{
    if (!mayEditDoors() || m_buildingId <= 0)
        return;
    platform::FileDialogRequest request;
    request.title = UnitMorvek100::getText(135);
    request.filter = UnitMorvek100::getText(53) + QStringLiteral("|*.*");
    if (!platform::dialogs().runFileDialog(request) || request.fileName.isEmpty())
        return;
    // Stored as an absolute path, so that it does not depend on the directory the program happens
    // to run in.
    const QString path = QFileInfo(request.fileName).absoluteFilePath();
    if (!FloorplanFrameUnit::setFloorLinkFile(m_buildingId, m_floor, path))
        return;
    tellHostPlanChanged();
    // Opened as on every showing of the floor: a file chosen in a shared folder may be swapped meanwhile.
    showLinkOfFloor();
}

void TFloorPlanFrame::removeLink()
{
    if (!mayEditDoors() || m_buildingId <= 0)
        return;
    if (!FloorplanFrameUnit::setFloorLinkFile(m_buildingId, m_floor, QString()))
        return;
    InfoLabel3->clear();
    tellHostPlanChanged();
}

void TFloorPlanFrame::editProperties()
{
    // A picture shown without a plan record (no symbol placed yet, or the picture added again after its removal)
    // has the default properties: they are edited all the same, and the record is made when they are saved.
    if (!mayEditDoors() || !m_visual->views.firstView())
        return;
    // A copy, because applyProperties overwrites the properties this one is compared with below.
    const auto old = m_visual->props;
    if (!FloorplanPropsFormUnit::editFloorplanProps(m_visual->planId, [this] { return makePlanRecord(); }))
        return;
    applyProperties();
    const auto& now = m_visual->props;
    // Colours and the gray setting change what is drawn at once. The zoom property is not
    // compared: it sets the first zoom the next time the picture is read.
    if (now.color1 != old.color1 || now.color2 != old.color2 || now.gray != old.gray)
        renderView();
}

void TFloorPlanFrame::buildingChosen()
{
    const int64_t building = UnitMorvek100Win::getComboId(HouseCombo, 0);
    // Drops the former building's picture and plan id, so that nothing can be edited on a plan
    // that is no longer chosen.
    newVisual();
    m_buildingId = building;
    m_floor.clear();
    showNoPlan([] { return getText(3); });
    QStringList floors;
    UnitMorvek100::getFloorsOfBuilding(building, floors);
    FloorCombo->clear();
    FloorCombo->addItems(floors);
    // Filling an empty combo box makes Qt select its first entry; -1 takes that back, because the
    // user is still to choose the floor.
    FloorCombo->setCurrentIndex(-1);
    // Opens the list of floors right away as the next step; an empty list or a hidden frame gets
    // no popup.
    if (isVisible() && !floors.isEmpty())
        FloorCombo->showPopup();
}

void TFloorPlanFrame::floorChosen()
{
    // No floor is chosen in the box, so there is nothing to show.
    if (FloorCombo->currentIndex() < 0)
        return;
    NoPlanPanel->setVisible(false);
    showPlan(UnitMorvek100Win::getComboId(HouseCombo, 0), FloorCombo->currentText(), m_visual->selectedSymbolId, this);
}
