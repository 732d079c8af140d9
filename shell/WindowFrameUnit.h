#pragma once

#include "shell/ContentFrameUnit.h"

#include <QLabel>
#include <QRect>
#include <climits>
#include <cstdint>
#include <functional>

class QLayoutItem;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// Modal results of a window frame; content frames may set others.
enum TWindowResult : int
{
    wrNone = 0,
    wrOk = 1,
    wrCancel = 2,
    wrClose = 11,
};

// The title bar: a caption panel that reports double clicks and drags to its window.
class TWindowBar : public QLabel
{
    Q_OBJECT
public:
    explicit TWindowBar(QWidget* parent);

signals:
    void doubleClicked();
    void pressed(QPoint globalPos);
    void moved(QPoint globalPos, Qt::MouseButtons buttons);
    void released(QPoint globalPos);
    void resized();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// A window drawn inside a content form: title bar (drag, full size, close), a body holding one content
// frame, a foot with OK and Cancel, and a modal loop of its own.
class TWindowFrame : public TContentFrame
{
    Q_OBJECT
public:
    static constexpr int NoDrag = INT_MAX;

    explicit TWindowFrame(QWidget* owner);
    ~TWindowFrame() override;

    void setContent(TContentFrame* content, bool fit);
    void fitToContent();
    void setClientSize(int width, int height);
    void setSizeWithin(int width, int height);
    void setTitle(const QString& text, uint8_t langId);
    int showModal(QWidget* focusControl = nullptr);
    void requestClose(int result);
    void closeWithResult(int result);
    void releaseFromForm() override;
    void removeBackdrop();
    void maximize();
    void restoreSize();
    void addFootGradient();
    QWidget* addPanelBelowTitle();
    QPlainTextEdit* addMemo();
    // True when the key was consumed.
    bool handleKey(int key);

    // Moves the window back so that enough of it stays inside the parent; the result tells whether it was
    // outside. The position changes only when asked.
    bool keepInsideParent(bool move);
    void centreInParent();

    int modalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }
    bool inModalLoop() const { return m_modalMarker != nullptr; }
    // The owning form destroys itself under a running loop.
    void markFormDestroyed();
    uint32_t backdropId() const { return m_backdropId; }
    void setBackdropId(uint32_t id) { m_backdropId = id; }
    bool keepBackdrop() const { return m_keepBackdrop; }
    void setKeepBackdrop(bool keep) { m_keepBackdrop = keep; }
    QRect savedBounds() const { return m_savedBounds; }
    bool dragging() const { return m_dragOriginX != NoDrag; }

    QWidget* fullPanel() const { return m_fullPanel; }
    TWindowBar* windowBar() const { return m_windowBar; }
    QWidget* footPanel() const { return m_footPanel; }
    QPushButton* okButton() const { return m_okBtn; }
    QPushButton* cancelButton() const { return m_cancelBtn; }
    QPushButton* closeButton() const { return m_closeBtn; }
    QPushButton* fullscreenButton() const { return m_fullscreenBtn; }
    // The Cancel property of the Cancel button: Escape acts on it only while set.
    bool cancelIsEscape() const { return m_cancelIsEscape; }
    void setCancelIsEscape(bool on) { m_cancelIsEscape = on; }

    std::function<void(TWindowFrame* sender, int requestedResult, bool& mayClose)> onCloseQuery;
    std::function<void(TWindowFrame* sender)> onClose;

    void okBtnClick() { requestClose(wrOk); }
    void cancelBtnClick() { requestClose(wrCancel); }
    void windowCloseBtnClick() { requestClose(wrClose); }
    void fullscreenBtnClick();
    void windowBarDblClick();
    void windowBarMouseDown(QPoint globalPos);
    void windowBarMouseMove(QPoint globalPos, Qt::MouseButtons buttons);
    void windowBarMouseUp(QPoint globalPos);
    void windowBarResize();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Window coordinates relative to the parent's client rectangle.
    QPoint clientPos() const;
    void insertBody(QWidget* body);
    void moveToClientPos(int left, int top);

    QWidget* m_fullPanel;
    QVBoxLayout* m_fullLayout;
    QLayoutItem* m_bodyFiller = nullptr;
    TWindowBar* m_windowBar;
    QPushButton* m_closeBtn;
    QPushButton* m_fullscreenBtn;
    QWidget* m_footPanel;
    QPushButton* m_okBtn;
    QPushButton* m_cancelBtn;
    bool m_cancelIsEscape = true;
    bool m_contentAligned = false;

    QRect m_savedBounds;
    int m_savedPlacement = pmNone;
    int m_dragOriginX = NoDrag;
    int m_dragOriginY = 0;
    int* m_modalMarker = nullptr;
    QPointer<QWidget> m_footGradient;
    int m_modalResult = wrNone;
    uint32_t m_backdropId = 0;
    bool m_keepBackdrop = false;
};
