#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <cstdint>

class QAction;
class QMenuBar;
class TContentFrame;
class TWindowFrame;

// The frozen, faded picture of a content form that lies under its framed windows. While it exists the
// form's own controls are hidden and its main menu is disabled.
class TUnsharpImage : public QWidget
{
    Q_OBJECT
public:
    explicit TUnsharpImage(QWidget* form);
    ~TUnsharpImage() override;

    bool frozen() const { return m_frozen; }
    uint32_t pictureId() const { return m_pictureId; }
    const QImage& picture() const { return m_picture; }
    QSize pictureSize() const { return m_picture.size(); }

    // Takes the picture, disables the menu and hides the form's controls.
    void capture(const QImage& look, QMenuBar* menu);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_frozen = false;
    uint32_t m_pictureId;
    QImage m_picture;
    QList<QPointer<QAction>> m_disabledItems;
    QList<QPointer<QWidget>> m_hiddenControls;
};

// A top-level form that hosts framed windows over its own content.
class TContentForm : public QWidget
{
    Q_OBJECT
public:
    explicit TContentForm(QWidget* parent = nullptr);
    ~TContentForm() override;

    TWindowFrame* newWindowFrame(bool backdrop);
    void freeReleasedFrames();
    // Takes the frame off the stack; a window frame of the form also leaves its list with the delete flag and
    // frees the backdrop made for it.
    void closeWindowFrame(TContentFrame* frame, bool deleteEntry, uint32_t backdropId);
    void pushFrame(TContentFrame* frame);
    void popFrame(TContentFrame* frame);
    TContentFrame* topFrame() const;
    bool closeAllWindowFrames();
    uint32_t showBackdrop();
    void freeBackdrop(uint32_t& id);

    // The form's present look, painted into the picture; the default takes the client area.
    virtual void paintToBitmap(QImage& bitmap);

    bool isDestroying() const { return m_destroying; }
    QMenuBar* mainMenu() const;
    // The area below the main menu, in the form's coordinates.
    QRect clientRect() const;
    TUnsharpImage* backdrop() const { return m_backdrop.data(); }
    int windowFrameCount() const { return static_cast<int>(m_windowFrames.size()); }
    int stackDepth() const { return static_cast<int>(m_stack.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_destroying = false;
    QList<QPointer<TWindowFrame>> m_windowFrames;
    QList<QPointer<TContentFrame>> m_stack;
    QPointer<TUnsharpImage> m_backdrop;
};
