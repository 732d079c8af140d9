#pragma once

#include "views/VisualFloorplanUnit.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QScrollArea;
class QToolButton;

// The doors page as the floor-plan frame sees it.
class TFloorPlanHost
{
public:
    virtual ~TFloorPlanHost() = default;
    virtual bool isEditing() const = 0;
    virtual int64_t currentRecord() const = 0;
    virtual void clearRecord() = 0;
    // A symbol was saved or deleted, or the floor's plan or its link added or removed: what the page shows of
    // the plan for its door is out of date.
    virtual void planChanged() {}
};

// The steps of the frame's controls, apart from the widgets.
namespace FloorPlanFrameLogic {
// The next zoom level up (12, 25, 50, 100, 150, 200) or down; the same zoom when there is none.
int zoomIn(int zoom);
int zoomOut(int zoom);
int rotateRight(int rotation);
int rotateLeft(int rotation);
// A symbol's side grows by 10 below 200 and shrinks by 10 above 30.
int sizeUp(int dim);
int sizeDown(int dim);
// The frame's own texts (German originals) in the current language; 1 to 6.
QString getText(int number);
} // namespace FloorPlanFrameLogic

// Two small arrow buttons; up or right reports true.
class TUpDown : public QWidget
{
public:
    TUpDown(QWidget* parent, const QString& name, bool horizontal, std::function<void(bool up)> step);
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

class TFloorPlanImage;

// Shows the plan picture of one building's floor with its door symbols; scrolls, zooms, turns, shows hints,
// jumps to doors and edits the symbols, the picture and the floor's external link.
class TFloorPlanFrame : public QFrame
{
public:
    explicit TFloorPlanFrame(QWidget* parent = nullptr);
    ~TFloorPlanFrame() override;

    void setHost(TFloorPlanHost* host) { m_host = host; }
    TFloorPlanHost* host() const { return m_host; }
    // Called by the close and full-screen buttons; the window that hosts the frame decides.
    std::function<void()> onClose;
    std::function<void()> onFullScreen;

    bool showPlan(int64_t buildingId, const QString& floor, int64_t selectId, QWidget* waitParent);
    void newVisual();
    bool selectDoorSymbolOf(int64_t doorId, bool scrollTo);
    void handleKey(int& key);
    void handleKeyPress(QChar& c);

    void zoomIn();
    void zoomOut();
    void setZoom(int zoom, bool render);
    void rotateRight();
    void rotateLeft();
    // Mouse actions at a point of the displayed picture.
    void clickAt(QPoint viewPoint);
    void hoverAt(QPoint viewPoint);
    void openPictureMenuAt(QPoint viewPoint, bool exec);
    // The symbol editor.
    void insertSymbol();
    void openEditor();
    void changeSize(bool up);
    void moveHorizontally(bool right);
    void moveVertically(bool up);
    void turnSymbol(bool up);
    void chooseDoor();
    void saveEdit();
    void cancelEdit();
    void deleteSymbol();
    // The picture and the link.
    void addPlan();
    void removePlan();
    void addLink();
    void removeLink();
    void editProperties();
    void buildingChosen();
    void floorChosen();

    VisualFloorplanUnit::TVisualFloorplan& visual() { return *m_visual; }
    int64_t buildingId() const { return m_buildingId; }
    const QString& floor() const { return m_floor; }
    int hintSymbolId() const { return int(m_hintSymbolId); }
    int hintBuilds() const { return m_hintBuilds; }
    const FloorplanDoorsUnit::TDoorCoord& newSymbolCoord() const { return m_newSymbolCoord; }
    // The plan pixel at a point of the displayed picture.
    QPoint toPlan(QPoint viewPoint) const;

    QWidget* TopPanel = nullptr;
    QLabel* TitleLabel = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* FullScreenBtn = nullptr;
    QPushButton* FileBtn = nullptr;
    QWidget* TopPanel2 = nullptr;
    QLabel* ZoomLabel = nullptr;
    QLabel* RotationLabel = nullptr;
    QComboBox* HouseCombo = nullptr;
    QComboBox* FloorCombo = nullptr;
    TUpDown* ScreenZoomUpDown = nullptr;
    TUpDown* ScreenRotateUpDown = nullptr;
    QScrollArea* ScrollBox = nullptr;
    TFloorPlanImage* Image = nullptr;
    QFrame* NoPlanPanel = nullptr;
    QLabel* InfoLabel1 = nullptr;
    QLabel* InfoLabel2 = nullptr;
    QLabel* InfoLabel3 = nullptr;
    QFrame* EdPanel = nullptr;
    TUpDown* RotateUpDown = nullptr;
    TUpDown* PosLeftRight = nullptr;
    TUpDown* PosUpDown = nullptr;
    TUpDown* SizeUpDown = nullptr;
    QLineEdit* HintEd = nullptr;
    QLineEdit* DoorEd = nullptr;
    QPushButton* SelectDoorBtn = nullptr;
    QPushButton* EdSaveBtn = nullptr;
    QPushButton* EdCancelBtn = nullptr;
    QFrame* HintPanel = nullptr;
    QLabel* HintLabels[4] = {};
    QMenu* FileMenu = nullptr;
    QMenu* ImagePopup = nullptr;
    QAction* AddPlan1 = nullptr;
    QAction* DelPlan1 = nullptr;
    QAction* AddLink1 = nullptr;
    QAction* DelLink1 = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* RotateRight1 = nullptr;
    QAction* RotateLeft1 = nullptr;
    QAction* InsertSymbol1 = nullptr;
    QAction* EditSymbol1 = nullptr;
    QAction* DeleteSymbol1 = nullptr;
    QAction* Properties1 = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TFloorPlanImage;
    void buildControls();
    // The text is asked again when the language changes.
    void showNoPlan(std::function<QString()> text);
    void showNoPlanText();
    QString noPictureText() const;
    // A text of the design language, shown in the program's language and shown anew when the language changes.
    struct TDesignText
    {
        QPointer<QObject> object;
        const char* caption = nullptr;
        const char* hint = nullptr;
    };
    template <class T> T* designed(T* object, const char* caption, const char* hint = nullptr)
    {
        m_designTexts.push_back({object, caption, hint});
        showDesignText(m_designTexts.back());
        return object;
    }
    static void showDesignText(const TDesignText& text);
    QAction* menuItem(QMenu* menu, const char* name, const char* caption);
    void renderView();
    void placePanels(bool scrollEditor);
    void showZoomAndRotation();
    void centreNoPlanPanel();
    void applyProperties();
    QPoint viewCentreInPlan() const;
    void scrollToView(QPoint viewPoint);
    void showHint(int64_t symbolId);
    void showLinkOfFloor();
    void turnView(bool right);
    bool mayEditDoors() const;
    bool offersDoorEdits() const;
    void offerFileMenu();
    void tellHostPlanChanged();
    // The shown plan's record, made when it has none yet; 0 when it could not be made.
    int64_t makePlanRecord();

    std::vector<TDesignText> m_designTexts;
    std::function<QString()> m_noPlanText;
    std::function<QString()> m_linkText;
    TFloorPlanHost* m_host = nullptr;
    std::unique_ptr<VisualFloorplanUnit::TVisualFloorplan> m_visual;
    FloorplanDoorsUnit::TDoorCoord m_newSymbolCoord;
    int64_t m_hintSymbolId = 0;
    QPoint m_hintCoord;
    QPoint m_editAnchor;
    int64_t m_buildingId = 0;
    QString m_floor;
    int m_hintBuilds = 0;
    QPoint m_dragStart;
    QPoint m_dragLast;
    bool m_dragging = false;
    // Counts the visuals made, so that a reading of a picture knows when another plan came meanwhile.
    int m_visualsMade = 0;
    // While a chosen picture is converted, the windows paint and the file menu could start another one.
    bool m_convertingPlan = false;
};

// The picture of the plan; reports the mouse to its frame.
class TFloorPlanImage : public QLabel
{
public:
    explicit TFloorPlanImage(TFloorPlanFrame* frame);
    // Shows the visual's current view (null: nothing), drawing only the parts painted; the visual must live
    // while it is shown. Called again after every change of the view.
    void showView(VisualFloorplanUnit::TVisualFloorplan* visual);
    // Draws a rectangle of the shown view anew (view pixels), the rest as it is.
    void redrawPart(const QRect& changed);
    const VisualFloorplanUnit::TVisualFloorplan* shownVisual() const { return m_visual; }
    // The part made last and where it stands in the view.
    const QImage& shownPart() const { return m_part; }
    QRect shownPartRect() const { return m_partRect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TFloorPlanFrame* m_frame;
    VisualFloorplanUnit::TVisualFloorplan* m_visual = nullptr;
    QImage m_part;
    QRect m_partRect;
};
