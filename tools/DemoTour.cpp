/*
 * Leads the user through the main window in fixed steps, with a yellow text panel and four yellow
 * bars framing the control being explained. startDemoTour() loads the texts, keeps one tour object
 * for the current main window and starts it. Each press of the next button calls runStep(), which
 * switches the page, prepares selections or sample data, shows the text and sets the bars. Between
 * steps m_step is already the index of the step to come, one ahead of the one on show. end() hides
 * everything, restores the changed check box and drops the sample data.
 */
#include "tools/DemoTour.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "shell/InstallServices.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tools/RecordGenerator.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

using ToolsUi::german;

namespace DemoTourUnit {

namespace {

constexpr int KeysPage = shell::pgKeys;
constexpr int PersonsPage = shell::pgPersons;

// A row holds the page (-1 leaves the current one), the treatment of the bars, one or two controls
// to frame, the text id and the panel position for panelRect(). The switch in runStep() ties extra
// work to row indexes, so inserting or moving a row means renumbering its cases. mkNone and mkKeep
// both leave the bars untouched: row 9 keeps the frame set by row 8.
const TTourStep Steps[StepCount] = {
    {-1, mkHide, nullptr, nullptr, 1, 2},
    {KeysPage, mkNone, nullptr, nullptr, 2, 2},
    {KeysPage, mkMark, "ListingFrame", nullptr, 3, 2},
    {KeysPage, mkMark, "EdPanel", nullptr, 4, 2},
    {KeysPage, mkMark, "KeyBtnPanel", nullptr, 5, 2},
    {KeysPage, mkMark, "KeyTransferBtn", nullptr, 6, 2},
    {PersonsPage, mkMark, "ListingFrame", "EdPanel", 7, 2},
    {PersonsPage, mkMark, "KeysTitelPanel", "KeyGrid", 8, 0},
    {PersonsPage, mkMark, "ZugangPageControl", nullptr, 9, 0},
    {PersonsPage, mkKeep, nullptr, nullptr, 10, 0},
    {shell::pgDoors, mkHide, nullptr, nullptr, 11, 2},
    {shell::pgCyls, mkMark, "LinkPageControl", nullptr, 12, 0},
    {KeysPage, mkHide, nullptr, nullptr, 13, 1},
    {-1, mkHide, nullptr, nullptr, 14, 1},
};

// The tour holds a plain pointer to these texts. Statics are destroyed in reverse order, so
// declaring the texts first lets them outlive the tour.
std::unique_ptr<TLngEnvironment> g_texts;
std::unique_ptr<TDemoTour> g_tour;

// Loads the texts once and returns the same object afterwards. The embedded file comes first; the
// file in the program folder is tried only when the embedded one is empty or does not load. A
// failure is not remembered, so the next start tries again.
TLngEnvironment* loadTexts()
{
    if (g_texts)
        return g_texts.get();
    auto env = std::make_unique<TLngEnvironment>();
    const QByteArray embedded =
        shell::installServices().readEmbeddedFile(QStringLiteral("System\\Languages\\DemoTour.lng"));
    bool loaded = false;
    if (!embedded.isEmpty())
        loaded = env->loadFromBytes(embedded) != nullptr;
    const QString path = PgmSet().programFolder + QStringLiteral("System/Languages/DemoTour.lng");
    if (!loaded && QFile::exists(path))
        loaded = env->loadFile(path) != nullptr;
    if (!loaded) {
        MsgDlgUnit::showError(UnitMorvek100::getText(43) + QLatin1Char('\n') + QDir::toNativeSeparators(path) +
                              QStringLiteral("\n\n") + ToolsUi::lngText(129));
        return nullptr;
    }
    g_texts = std::move(env);
    return g_texts.get();
}

} // namespace

// An index outside the table is clamped: -3 gives the first step, 99 the last.
const TTourStep& tourStep(int index)
{
    return Steps[std::clamp(index, 0, StepCount - 1)];
}

// The 60 is made up of 20 above the text, 20 between text and buttons and 20 below the buttons;
// showText() places its widgets by the same distances.
int panelHeight(int lines, int minLines, int buttonHeight)
{
    return LineHeight * std::max(lines, minLines) + 60 + buttonHeight;
}

// Mode 0 centres the panel in the upper half of the free area, mode 2 in the lower half, other
// modes in the whole. With freeHeight 600 and height 200 the offsets are 50, 350 and 200. A panel
// too tall for its area would get a negative offset; max() keeps it from rising above pageTop.
QRect panelRect(int mode, int pageTop, int freeHeight, int clientWidth, int height)
{
    int top = 0;
    if (mode == 0)
        top = (freeHeight / 2 - height) / 2;
    else if (mode == 2)
        top = freeHeight / 2 + (freeHeight / 2 - height) / 2;
    else
        top = (freeHeight - height) / 2;
    return {(clientWidth - PanelWidth) / 2, pageTop + std::max(0, top), PanelWidth, height};
}

// The bars lie outside the marked area and cover none of it. With a BarSize of 5, an area at (100,
// 50) of 200 x 30 gets bars 210 wide at y 45 and 80, and bars 40 high at x 95 and 300. QRect's
// bottom() and right() are the last pixels inside, hence the + 1.
std::array<QRect, 4> barRects(const QRect& marked)
{
    const int left = marked.left() - BarSize;
    const int top = marked.top() - BarSize;
    const int width = marked.width() + 2 * BarSize;
    const int height = marked.height() + 2 * BarSize;
    return {QRect(left, top, width, BarSize), QRect(left, marked.bottom() + 1, width, BarSize),
            QRect(left, top, BarSize, height), QRect(marked.right() + 1, top, BarSize, height)};
}

TDemoTour* demoTour()
{
    return g_tour.get();
}

bool startDemoTour()
{
    TLngEnvironment* texts = loadTexts();
    QWidget* main = UnitMorvek100Win::mainForm();
    if (!texts || !main)
        return false;
    // Repeated at each start, since languageChanged() does nothing while there is no tour and the
    // cached texts may still be set to an earlier language.
    texts->setLanguage(LngEnv()->requestedLanguage(), LngEnv()->secondLanguage());
    // The panel and bars are children of the main window, so a different main window needs a new
    // tour object.
    if (!g_tour || g_tour->mainWindow() != main)
        g_tour = std::make_unique<TDemoTour>(main, texts);
    g_tour->start();
    return true;
}

void endDemoTour()
{
    if (g_tour)
        g_tour->end();
}

void repositionTour()
{
    if (g_tour)
        g_tour->place();
}

void languageChanged()
{
    if (!g_tour || !g_texts)
        return;
    // The texts must change language first, because retranslate() reads the current step's text
    // from them again.
    g_texts->setLanguage(LngEnv()->requestedLanguage(), LngEnv()->secondLanguage());
    g_tour->retranslate();
}

// ---------------------------------------------------------------- the tour

TDemoTour::TDemoTour(QWidget* mainWindow, TLngEnvironment* texts) : m_main(mainWindow), m_texts(texts) {}

// The guarded pointers are null once the main window has deleted its children, and deleting null
// does nothing. Deleting the panel also removes its labels and buttons.
TDemoTour::~TDemoTour()
{
    // The panel and bars belong to the main window, which may be gone already.
    delete m_panel.data();
    for (const QPointer<QFrame>& bar : m_bars)
        delete bar.data();
}

void TDemoTour::start()
{
    m_step = 0;
    m_noteShown = false;
    runStep();
}

// Gives null when the page has no frame or widget, when no name is given or when no child has that
// name; mark() accepts null for both controls.
QWidget* TDemoTour::pageControl(int page, const char* name) const
{
    shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
    QWidget* widget = frame ? frame->widget() : nullptr;
    return widget && name ? widget->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

// A current id of 0 counts as no selection. A record already selected stays, and an empty list
// leaves the page without one.
void TDemoTour::selectFirstIfNone(int page)
{
    shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
    if (!frame || frame->currentId() != 0)
        return;
    // The first entry the user sees in the list, in its order and filter; the lowest id may stand anywhere in it.
    const std::unique_ptr<TItemList> listed = frame->listedIds();
    if (listed && listed->count() > 0)
        frame->trySelectRecord(listed->ids().front());
}

void TDemoTour::runStep()
{
    if (m_step >= StepCount) {
        end();
        return;
    }
    const TTourStep& step = Steps[m_step];
    if (step.page >= 0) {
        // Step 1 shows the keys page but selects a record on the persons page, so that page is
        // requested first; without a frame selectFirstIfNone() would do nothing.
        if (m_step == 1 && UnitMorvek100Win::OnEnsurePage)
            UnitMorvek100Win::OnEnsurePage(PersonsPage);
        if (UnitMorvek100Win::OnSwitchToPage)
            UnitMorvek100Win::OnSwitchToPage(step.page, true);
    }
    switch (m_step) {
    // Sample data are offered when keys or persons are lacking and the store is not already in its
    // demo state. If the user declines, the tour goes on with the data there are.
    case 1: {
        TMiniDB* db = UnitMorvek100::openMainDB();
        // The sample data live in memory only; the user decides before the store stops saving.
        if (db && (db->countOfClass(RecordClass::Key) == 0 || db->countOfClass(RecordClass::Person) == 0) &&
            db->state() != TMiniDB::StateDemo &&
            MsgDlgUnit::askYesNo(german("Für die Tour werden Beispieldaten erzeugt. Bis zum Ende der Tour wird nichts "
                                        "gespeichert, danach werden sie wieder entfernt. Fortfahren?")) == 6)
            DemoDataGeneratorUnit::buildDemoData(QRandomGenerator::global()->generate());
        selectFirstIfNone(PersonsPage);
        break;
    }
    case 3:
        selectFirstIfNone(KeysPage);
        break;
    case 8:
        if (auto* check = qobject_cast<QCheckBox*>(pageControl(PersonsPage, "ShowAllDoorsCheck"))) {
            // retranslate() can run this step a second time, when the box is already ticked by the
            // tour. The flag keeps that tick from replacing the user's own setting.
            if (!m_allDoorsRemembered) {
                m_allDoorsWasChecked = check->isChecked();
                m_allDoorsRemembered = true;
            }
            check->setChecked(true);
        }
        break;
    case 10:
        selectFirstIfNone(shell::pgDoors);
        break;
    case 11:
        selectFirstIfNone(shell::pgCyls);
        break;
    case 13:
        restoreAllDoorsCheck();
        showReadOnlyNote();
        break;
    default:
        break;
    }
    // Must come before the marking and the button code below: the first call creates the panel,
    // the bars and both buttons.
    showText(step.textId, step.mode, 0);
    switch (step.marks) {
    case mkHide:
        hideMarkers();
        break;
    case mkMark:
        mark(pageControl(step.page, step.first), pageControl(step.page, step.second));
        break;
    default:
        break;
    }
    m_nextBtn->setEnabled(m_step < StepCount - 1);
    // The default button also takes the focus, so Enter or the space bar walks through the tour.
    QPushButton* next = m_step < StepCount - 1 ? m_nextBtn : m_endBtn;
    next->setDefault(true);
    next->setFocus();
    // From here on m_step names the next step; retranslate() relies on this when it steps back by
    // one.
    ++m_step;
}

// Creates the panel and bars on first use and reuses them later. The labels are rebuilt for each
// text, one per line, because the number of lines varies. Mode, line minimum and text id are
// stored before place(), which reads the mode to position the panel.
void TDemoTour::showText(int textId, int mode, int minLines)
{
    if (!m_panel) {
        m_panel = new QFrame(m_main);
        m_panel->setObjectName(QStringLiteral("DemoTourPanel"));
        m_panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        m_panel->setLineWidth(6);
        m_panel->setAutoFillBackground(true);
        m_panel->setStyleSheet(QStringLiteral("#DemoTourPanel { background: #FFFF00; }"));
        m_nextBtn = new QPushButton(m_panel);
        m_nextBtn->setObjectName(QStringLiteral("DemoTourNextBtn"));
        m_endBtn = new QPushButton(m_panel);
        m_endBtn->setObjectName(QStringLiteral("DemoTourEndBtn"));
        for (QPushButton* button : {m_nextBtn, m_endBtn}) {
            button->setFixedWidth(120);
            QFont font = button->font();
            font.setPointSize(12);
            button->setFont(font);
        }
        connect(m_nextBtn, &QPushButton::clicked, this, [this] { runStep(); });
        connect(m_endBtn, &QPushButton::clicked, this, [this] {
            showReadOnlyNote();
            end();
        });
        for (size_t i = 0; i < m_bars.size(); ++i) {
            m_bars[i] = new QFrame(m_main);
            m_bars[i]->setObjectName(QStringLiteral("DemoTourBar%1").arg(i));
            m_bars[i]->setStyleSheet(QStringLiteral("background: #FFFF00;"));
            m_bars[i]->hide();
        }
        m_panel->hide();
    }
    m_nextBtn->setText(german("Weiter"));
    m_endBtn->setText(german("Tour beenden"));
    qDeleteAll(m_labels);
    m_labels.clear();
    const QStringList lines =
        m_texts->getTextByIdCr(textId).text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QFont font(QStringLiteral("Arial"), 16, QFont::Bold);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines.at(i), m_panel);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: black;"));
        label->move(20, 20 + LineHeight * static_cast<int>(i));
        label->resize(PanelWidth - 40, LineHeight);
        label->show();
        m_labels.append(label);
    }
    // The buttons sit below at least minLines lines, so a short text does not pull them up;
    // panelHeight() uses the same minimum.
    const int n = std::max(static_cast<int>(lines.size()), minLines);
    const int buttonHeight = m_nextBtn->sizeHint().height();
    m_panel->resize(PanelWidth, panelHeight(n, minLines, buttonHeight));
    const int buttonsWidth = 120 * 2 + 20;
    m_nextBtn->move((PanelWidth - buttonsWidth) / 2, LineHeight * n + 40);
    m_endBtn->move((PanelWidth - buttonsWidth) / 2 + 140, LineHeight * n + 40);
    m_mode = mode;
    m_minLines = minLines;
    m_textId = textId;
    place();
    m_panel->raise();
    m_panel->show();
}

void TDemoTour::mark(QWidget* first, QWidget* second)
{
    m_first = first;
    m_second = second;
    if (!first) {
        hideMarkers();
        return;
    }
    // The bars have to be visible before place() is called, as it returns early while the first
    // bar is hidden.
    for (const QPointer<QFrame>& bar : m_bars) {
        bar->raise();
        bar->show();
    }
    // A bar crossing the panel would cover a line of its text.
    m_panel->raise();
    place();
    // A control the step has just shown gets its place with the next layout pass.
    QTimer::singleShot(0, this, [this] { place(); });
}

void TDemoTour::hideMarkers()
{
    for (const QPointer<QFrame>& bar : m_bars)
        if (bar)
            bar->hide();
}

// Recomputes the panel and bars from the current window size, so it can be called after any
// resize. Hidden bars are left alone, and the bars are hidden when the marked control is no longer
// visible, for instance after a change of page.
void TDemoTour::place()
{
    if (!m_panel || !m_main)
        return;
    QTabWidget* pages = UnitMorvek100Win::pageControl();
    const int pageTop = pages ? pages->mapTo(m_main, QPoint(0, 0)).y() : 0;
    const int freeHeight = m_main->height() - pageTop;
    m_panel->setGeometry(panelRect(m_mode, pageTop, freeHeight, m_main->width(), m_panel->height()));
    if (!m_first || !m_bars[0] || !m_bars[0]->isVisible())
        return;
    if (!m_first->isVisible()) {
        hideMarkers();
        return;
    }
    QRect marked(m_first->mapTo(m_main, QPoint(0, 0)), m_first->size());
    // Moves only the top edge, so the frame of a tab widget grows by 20 pixels upwards.
    if (qobject_cast<QTabWidget*>(m_first.data()))
        marked.setTop(marked.top() - 20);
    // Stretches the frame from the first control's top left to the second one's last pixel, so
    // both lie in one frame; the - 1 is needed because QRect's corner is inclusive.
    if (m_second)
        marked.setBottomRight(m_second->mapTo(m_main, QPoint(m_second->width() - 1, m_second->height() - 1)));
    const std::array<QRect, 4> bars = barRects(marked);
    for (size_t i = 0; i < bars.size(); ++i)
        m_bars[i]->setGeometry(bars[i]);
}

// Does nothing unless a step is on show. With step 4 visible m_step is 5; it goes back to 4, and
// runStep() raises it to 5 again.
void TDemoTour::retranslate()
{
    if (!panelVisible() || m_step <= 0)
        return;
    // The step shown is the one before the index; it runs again in the new language.
    --m_step;
    runStep();
}

bool TDemoTour::panelVisible() const
{
    return m_panel && m_panel->isVisible();
}

QString TDemoTour::panelText() const
{
    QStringList lines;
    for (const QLabel* label : m_labels)
        lines.append(label->text());
    return lines.join(QLatin1Char('\n'));
}

// Called at the last step and again from end(); clearing the flag makes the second call do
// nothing, so a change the user makes in between is kept.
void TDemoTour::restoreAllDoorsCheck()
{
    if (!m_allDoorsRemembered)
        return;
    if (auto* check = qobject_cast<QCheckBox*>(pageControl(PersonsPage, "ShowAllDoorsCheck")))
        check->setChecked(m_allDoorsWasChecked);
    m_allDoorsRemembered = false;
}

// Both the last step and the end button come here; the flag limits the call to once per tour, and
// start() clears it.
void TDemoTour::showReadOnlyNote()
{
    if (m_noteShown)
        return;
    m_noteShown = true;
    UnitMorvek100Win::isStoreReadOnly();
}

// The tour object and its hidden panel remain, so a later start on the same main window reuses
// them.
void TDemoTour::end()
{
    hideMarkers();
    if (m_panel)
        m_panel->hide();
    restoreAllDoorsCheck();
    // The sample data were never saved; without them the store saves again.
    DemoDataGeneratorUnit::dropDemoData();
}

} // namespace DemoTourUnit
