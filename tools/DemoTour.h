#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;
class TLngEnvironment;

// A guided tour over the main window: a yellow panel with one text per step, a yellow frame around the control
// the step talks about, and the page concerned shown.
namespace DemoTourUnit {

constexpr int StepCount = 14;
constexpr int PanelWidth = 700;
constexpr int LineHeight = 24;
constexpr int BarSize = 12;

enum TMarkKind
{
    mkNone,
    mkKeep, // the markers stay as they are
    mkHide,
    mkMark,
};

// One step: the page shown (-1 none), the controls marked by object name on that page, the tour text id and
// where the panel stands (0 upper half, 1 centre, 2 lower half).
struct TTourStep
{
    int page = -1;
    TMarkKind marks = mkNone;
    const char* first = nullptr;
    const char* second = nullptr;
    int textId = 0;
    int mode = 2;
};
const TTourStep& tourStep(int index);

int panelHeight(int lines, int minLines, int buttonHeight);
// The panel's top left relative to the main window: freeHeight is the height below the page control's top.
QRect panelRect(int mode, int pageTop, int freeHeight, int clientWidth, int height);
// Four bars framing the rectangle from 12 pixels outside: top, bottom, left, right.
std::array<QRect, 4> barRects(const QRect& marked);

// Loads the texts once; false (after an error) when the tour file cannot be read.
bool startDemoTour();
void endDemoTour();
void repositionTour();
void languageChanged();

class TDemoTour : public QObject
{
    Q_OBJECT
public:
    explicit TDemoTour(QWidget* mainWindow, TLngEnvironment* texts);
    ~TDemoTour() override;
    void start();
    // Acts by the step index and moves on; past the last step the tour ends.
    void runStep();
    void end();
    void place();
    void retranslate();
    int stepIndex() const { return m_step; }
    bool panelVisible() const;
    QString panelText() const;
    QWidget* markedFirst() const { return m_first; }
    QWidget* mainWindow() const { return m_main; }
    QFrame* panel() const { return m_panel; }
    QPushButton* nextButton() const { return m_nextBtn; }
    QPushButton* endButton() const { return m_endBtn; }

private:
    void showText(int textId, int mode, int minLines);
    void mark(QWidget* first, QWidget* second);
    void hideMarkers();
    QWidget* pageControl(int page, const char* name) const;
    void selectFirstIfNone(int page);
    void restoreAllDoorsCheck();
    void showReadOnlyNote();

    QPointer<QWidget> m_main;
    TLngEnvironment* m_texts;
    QPointer<QFrame> m_panel;
    QList<QLabel*> m_labels;
    QPushButton* m_nextBtn = nullptr;
    QPushButton* m_endBtn = nullptr;
    std::array<QPointer<QFrame>, 4> m_bars{};
    int m_mode = 2;
    int m_step = 0;
    int m_minLines = 0;
    int m_textId = 0;
    bool m_noteShown = false;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    bool m_allDoorsRemembered = false;
    bool m_allDoorsWasChecked = false;
};

TDemoTour* demoTour();

} // namespace DemoTourUnit
