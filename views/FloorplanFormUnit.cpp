/*
 * Shows the floor-plan frame in a maximised modal window and edits a plan's display properties in
 * a small dialog. A record is first resolved to building and floor, then the plan is loaded into
 * the doors page's frame, or into a hidden spare one, and showFullScreen moves that frame into the
 * window. The frame is only lent: when the modal run ends it goes back to its former parent,
 * place, visibility and callbacks. Both dialogs run through runModal, where an installed runner
 * can take the place of exec.
 */
#include "views/FloorplanFormUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "views/FloorPlanFrameUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <algorithm>

namespace {

QString german(const char* text)
{
    return LngUnit::translateGerman(text);
}

// Empty until setModalRunner is called; runModal takes that as the sign to use the dialog's own
// exec.
FloorplanFormUnit::TModalRunner& modalRunner()
{
    static FloorplanFormUnit::TModalRunner runner;
    return runner;
}

// The doors page of the main window, reached through the shell's page registry.
class TDoorsPageHost : public TFloorPlanHost
{
public:
    bool isEditing() const override
    {
        // Looked up on each call, so the host keeps no pointer to a page. While there is no doors
        // page the frame is told that nothing is being edited and that the current record is 0.
        shell::RecordPage* page = UnitMorvek100Win::getFrameOfPage(shell::pgDoors);
        return page && page->isEditing();
    }
    int64_t currentRecord() const override
    {
        shell::RecordPage* page = UnitMorvek100Win::getFrameOfPage(shell::pgDoors);
        return page ? page->currentId() : 0;
    }
    void clearRecord() override
    {
        if (shell::RecordPage* page = UnitMorvek100Win::getFrameOfPage(shell::pgDoors))
            page->clearRecord();
    }
    void planChanged() override
    {
        // showPlanMarks belongs to DoorsPage, not to the general record page; a missing page or
        // one of another type is passed over.
        if (auto* doors = dynamic_cast<shell::DoorsPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgDoors)))
            doors->showPlanMarks();
    }
};

void paintColourButton(QPushButton* button, TColorValue colour)
{
    const QColor c = ContentFrameUnit::toQColor(colour);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; min-width: 80px; }").arg(c.name()));
}

} // namespace

TFloorplanForm::TFloorplanForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FloorplanForm"));
    setWindowTitle(german(" Grundriss"));
    // Adds the minimise and maximise buttons; changeEvent handles what minimising does.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    m_layout = new QVBoxLayout(this);
    // No margins, so the lent frame fills the window to its edges.
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// Offers a key to the hosted frame first, in two rounds: as a key code, then as the first
// character of its text. The frame reports a key as used by setting the code to 0 or the character
// to null, which ends the handling. What it leaves goes to QDialog, where Escape closes the
// window. F1 is taken before the frame sees it.
void TFloorplanForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        UnitMorvek100Win::openInternetLink(LngUnit::lngTextById(18));
        return;
    }
    if (hosted) {
        int key = event->key();
        hosted->handleKey(key);
        if (key == 0)
            return;
        if (!event->text().isEmpty()) {
            QChar c = event->text().front();
            hosted->handleKeyPress(c);
            if (c.isNull())
                return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TFloorplanForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Kept for the run: its title follows a language switch.
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(german(" Grundriss"));
    // The setWindowState below raises this event again; by then the minimised flag is cleared, so
    // the second pass ends here.
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
        return;
    // Minimising the plan minimises the whole program, so no modal window stays hidden behind it.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    if (QWidget* main = UnitMorvek100Win::mainForm())
        main->showMinimized();
}

// Nothing is stored from here: the buttons change only the dialog's own state, and
// editFloorplanProps reads it through props() after the dialog was accepted.
TFloorplanPropsForm::TFloorplanPropsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FloorplanPropsForm"));
    setWindowTitle(german("Grundriss Eigenschaften"));
    auto* form = new QFormLayout;
    ZoomCombo = new QComboBox(this);
    ZoomCombo->setObjectName(QStringLiteral("ZoomCombo"));
    // The order must follow the codes of TFloorplanPropsRec::zoom, because setProps and props()
    // use the index as the code: 0 for 100 %, 1 for 50 %, 2 for 25 %.
    ZoomCombo->addItems({QStringLiteral("100%"), QStringLiteral("50%"), QStringLiteral("25%")});
    auto* label1 = new QLabel(german("Anzeige beginnt mit Größe"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    form->addRow(label1, ZoomCombo);
    GrauCheck = new QCheckBox(german("Grundriss in s/w zeigen"), this);
    GrauCheck->setObjectName(QStringLiteral("GrauCheck"));
    form->addRow(QString(), GrauCheck);
    ColorBox1 = new QPushButton(this);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    auto* label2 = new QLabel(german("Farbe für Türen"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    form->addRow(label2, ColorBox1);
    ColorBox2 = new QPushButton(this);
    ColorBox2->setObjectName(QStringLiteral("ColorBox2"));
    auto* label3 = new QLabel(german("Farbe für ausgewählte Tür"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    form->addRow(label3, ColorBox2);
    ColorResetBtn = new QPushButton(german("Reset"), this);
    ColorResetBtn->setObjectName(QStringLiteral("ColorResetBtn"));
    form->addRow(QString(), ColorResetBtn);
    auto* buttons = new QHBoxLayout;
    SaveBtn = new QPushButton(german("Übernehmen"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setDefault(true);
    ESCBtn = new QPushButton(german("Abbrechen"), this);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(ESCBtn);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addSpacing(8);
    outer->addLayout(buttons);
    connect(ColorResetBtn, &QPushButton::clicked, this,
            [this] { setColours(FloorplanDoorsUnit::DefaultNormalColour, FloorplanDoorsUnit::DefaultSelectedColour); });
    connect(ColorBox1, &QPushButton::clicked, this, [this] { chooseColour(1); });
    connect(ColorBox2, &QPushButton::clicked, this, [this] { chooseColour(2); });
    connect(SaveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ESCBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Paints both buttons from the start, so they show a colour even before setProps is called.
    setColours(m_colour1, m_colour2);
}

// The one place that changes the two colours, so the members that props() returns and the buttons
// the user sees cannot differ.
void TFloorplanPropsForm::setColours(TColorValue c1, TColorValue c2)
{
    m_colour1 = c1;
    m_colour2 = c2;
    paintColourButton(ColorBox1, c1);
    paintColourButton(ColorBox2, c2);
}

void TFloorplanPropsForm::chooseColour(int which)
{
    const TColorValue old = which == 1 ? m_colour1 : m_colour2;
    const QColor chosen = QColorDialog::getColor(ContentFrameUnit::toQColor(old), this);
    // A cancelled colour dialog returns an invalid colour, and the old one stays.
    if (!chosen.isValid())
        return;
    // Packs red into the lowest byte, green into the second and blue into the third. Red 255,
    // green 224 and blue 0 give 255 + 224 * 256 = 57599, the default door colour.
    const TColorValue value =
        TColorValue(chosen.red()) | TColorValue(chosen.green()) << 8 | TColorValue(chosen.blue()) << 16;
    if (which == 1)
        setColours(value, m_colour2);
    else
        setColours(m_colour1, value);
}

void TFloorplanPropsForm::setProps(const FloorplanDoorsUnit::TFloorplanPropsRec& props)
{
    // A zoom code other than 1 or 2 selects 100 %, so the box never ends up without a selection.
    ZoomCombo->setCurrentIndex(props.zoom == 1 || props.zoom == 2 ? props.zoom : 0);
    GrauCheck->setChecked(props.gray);
    setColours(props.color1, props.color2);
}

FloorplanDoorsUnit::TFloorplanPropsRec TFloorplanPropsForm::props() const
{
    FloorplanDoorsUnit::TFloorplanPropsRec p;
    // The index is -1 when nothing is selected; without the qMax it would turn into 255 in the
    // unsigned byte.
    p.zoom = uint8_t(qMax(0, ZoomCombo->currentIndex()));
    p.gray = GrauCheck->isChecked();
    p.color1 = m_colour1;
    p.color2 = m_colour2;
    return p;
}

namespace FloorplanFormUnit {

namespace {
// The frame is a child of the main window and is deleted with it. The QPointer then becomes null,
// and ownFrame makes a new frame instead of returning a dead one.
QPointer<TFloorPlanFrame>& ownFrameRef()
{
    static QPointer<TFloorPlanFrame> frame;
    return frame;
}
QPointer<TFloorplanForm>& formRef()
{
    return BasicsWinUnit::keptWindow<TFloorplanForm>();
}
} // namespace

void setModalRunner(TModalRunner runner)
{
    modalRunner() = std::move(runner);
}

// Returns the runner's result as the dialog's result, so a runner must answer with dialog codes:
// editFloorplanProps compares it with QDialog::Accepted.
int runModal(QDialog* dialog)
{
    if (modalRunner())
        return modalRunner()(dialog);
    return dialog->exec();
}

// Frames keep only a plain pointer to their host; a static object outlives the frames that use it.
TFloorPlanHost* doorsPageHost()
{
    static TDoorsPageHost host;
    return &host;
}

TFloorPlanFrame* ownFrame()
{
    QPointer<TFloorPlanFrame>& frame = ownFrameRef();
    if (!frame) {
        frame = new TFloorPlanFrame(UnitMorvek100Win::mainForm());
        frame->setHost(doorsPageHost());
        // Explicitly hidden, so it does not appear as a loose child of the main window.
        // showFullScreen also notes this state and hides the frame again when the window closes.
        frame->setVisible(false);
    }
    return frame;
}

// A null pointer or a widget of another type leads to the spare frame, so callers can pass on what
// the page returned without a check.
TFloorPlanFrame* frameFor(QWidget* handed)
{
    if (auto* frame = dynamic_cast<TFloorPlanFrame*>(handed))
        return frame;
    return ownFrame();
}

TFloorplanForm* floorplanForm()
{
    QPointer<TFloorplanForm>& form = formRef();
    if (!form)
        form = new TFloorplanForm(UnitMorvek100Win::mainForm());
    return form;
}

// Returns only after the window was closed, since the modal run happens inside. The steps after
// runModal undo those before it; a change to the frame made for the window needs its counterpart
// there.
void showFullScreen(TFloorPlanFrame* frame)
{
    if (!frame)
        return;
    TFloorplanForm* form = floorplanForm();
    form->hosted = frame;
    // Parent, place and sizes have to be read before setParent, which takes the frame out of its
    // layout or splitter.
    const QRect geometry = frame->geometry();
    QWidget* parent = frame->parentWidget();
    QLayout* parentLayout = parent ? parent->layout() : nullptr;
    const int layoutIndex = parentLayout ? parentLayout->indexOf(frame) : -1;
    // A page's frame stands in a splitter, which takes a child back only at its place and with the sizes it had.
    auto* splitter = qobject_cast<QSplitter*>(parent);
    const int splitterIndex = splitter ? splitter->indexOf(frame) : -1;
    const QList<int> splitterSizes = splitter ? splitter->sizes() : QList<int>();
    // Whether its page shows the frame, not whether it is on screen: while another page is current it is not, and
    // hidden afterwards it would leave the doors page with neither list nor plan.
    const bool wasVisible = !frame->isHidden();
    auto* boxLayout = qobject_cast<QBoxLayout*>(parentLayout);
    // The saved callbacks belong to the page and are put back at the end. Meanwhile both the close
    // and the full-screen button just end the modal run.
    const std::function<void()> oldClose = frame->onClose, oldFull = frame->onFullScreen;
    frame->setParent(form);
    form->layout()->addWidget(frame);
    // Qt hides a widget when its parent changes, so it must be shown again explicitly.
    frame->setVisible(true);
    // The button leads back to the page, so it is enabled only when the page was showing the
    // frame; otherwise just the close button ends the view.
    frame->FullScreenBtn->setEnabled(wasVisible);
    frame->onClose = [form] { form->accept(); };
    frame->onFullScreen = [form] { form->accept(); };
    frame->TopPanel2->setVisible(true);
    // Filled only when still empty; a frame shown full screen before keeps its list.
    if (frame->HouseCombo->count() == 0)
        UnitMorvek100Win::fillBuildingCombo(frame->HouseCombo, frame->buildingId(), 0);
    // Without a window manager the maximised state alone does not size the window.
    if (QScreen* screen = UnitMorvek100Win::mainForm() ? UnitMorvek100Win::mainForm()->screen() : form->screen())
        form->setGeometry(screen->availableGeometry());
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    frame->setFocus();
    runModal(form);
    // The window is kept for later use, so it must not go on sending keys to a frame it no longer
    // holds.
    form->hosted = nullptr;
    frame->TopPanel2->setVisible(false);
    form->layout()->removeWidget(frame);
    frame->setParent(parent);
    // A splitter or box layout takes the frame back at its old index. With another parent, or
    // none, only the old geometry can be restored.
    if (splitter && splitterIndex >= 0) {
        splitter->insertWidget(splitterIndex, frame);
        // A splitter not laid out yet (its page never shown) has only sizes of 0, which would collapse its
        // children for good: it lays them out itself when first shown.
        if (std::any_of(splitterSizes.begin(), splitterSizes.end(), [](int size) { return size > 0; }))
            splitter->setSizes(splitterSizes);
    } else if (boxLayout && layoutIndex >= 0) {
        boxLayout->insertWidget(layoutIndex, frame);
    } else {
        frame->setGeometry(geometry);
    }
    // Comes after the frame is back in place, since the change of parent has hidden it and a frame
    // hidden before must stay so.
    frame->setVisible(wasVisible);
    frame->FullScreenBtn->setEnabled(true);
    frame->onClose = oldClose;
    frame->onFullScreen = oldFull;
    // The plan or symbol may have been changed in the window; a page in editing gets the symbol of
    // its current record selected and scrolled into view again.
    if (wasVisible && frame->host() && frame->host()->isEditing())
        frame->selectDoorSymbolOf(frame->host()->currentRecord(), true);
}

// Without force a floor that has no picture file is refused, and a link to an external file does
// not count here. True means that the window was shown and has been closed again; the result of
// showPlan does not enter into it.
bool showFloorPlanOf(int64_t buildingId, const QString& floor, int64_t selectId, bool force)
{
    if (!force && FileCtrl2::getFileSize(FloorplanDoorsUnit::floorplanPictureFile(buildingId, floor)) < 0)
        return false;
    if (auto* main = dynamic_cast<TMorvekForm*>(UnitMorvek100Win::mainForm()))
        main->switchToPage(shell::pgDoors, false);
    shell::RecordPage* page = UnitMorvek100Win::getFrameOfPage(shell::pgDoors);
    auto* doors = dynamic_cast<shell::DoorsPage*>(page);
    // The page's own frame is preferred, so the plan is still there after closing; the spare one
    // serves when there is no doors page or it hands out no frame.
    TFloorPlanFrame* frame = frameFor(doors ? doors->floorPlanFrame() : nullptr);
    frame->showPlan(buildingId, floor, selectId, UnitMorvek100Win::mainForm());
    showFullScreen(frame);
    return true;
}

// A plan on which the record has a symbol comes first, and building and floor are then read from
// that plan. Its answer is final: when its picture is missing, the record's own floor is not
// tried. Without such a plan the record's floor is used only if the caller allows it.
bool showFloorPlanOfRecord(int64_t recordId, bool tryFloorOfRecord)
{
    int64_t building = 0;
    QString floor;
    if (const int64_t plan = FloorplanDoorsUnit::floorplanOfRecord(recordId)) {
        UnitMorvek100::getFloorOf(plan, building, floor);
        return showFloorPlanOf(building, floor, recordId, false);
    }
    if (!tryFloorOfRecord)
        return false;
    UnitMorvek100::getFloorOf(recordId, building, floor);
    // A record without a building or floor cannot name a picture, so no window is opened.
    if (building == 0 || floor.isEmpty())
        return false;
    return showFloorPlanOf(building, floor, recordId, false);
}

} // namespace FloorplanFormUnit

namespace FloorplanPropsFormUnit {

bool editFloorplanProps(int64_t planId, const std::function<int64_t()>& makePlan)
{
    FloorplanDoorsUnit::TFloorplanPropsRec props;
    // Plan 0 is accepted only with a function that can make the record, and the dialog then starts
    // with the default properties. An existing plan must be readable.
    if (planId == 0 ? !makePlan : !FloorplanDoorsUnit::readFloorplanProps(planId, props))
        return false;
    TFloorplanPropsForm form(UnitMorvek100Win::mainForm());
    form.setProps(props);
    if (FloorplanFormUnit::runModal(&form) != QDialog::Accepted)
        return false;
    // A plan without its record yet gets it only now: a cancelled dialog leaves the store as it was.
    if (planId == 0)
        planId = makePlan();
    // makePlan may return 0, in which case nothing is saved. True therefore means that the dialog
    // was accepted and the properties were stored.
    return planId != 0 && FloorplanDoorsUnit::saveFloorplanProps(planId, form.props());
}

} // namespace FloorplanPropsFormUnit
