#pragma once

#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QWidget>

// Shows one content frame at a time in a fixed rectangle of its parent. A frame never gets less than its least
// size: in a rectangle smaller than that it scrolls, so that none of its controls is squeezed over another or cut
// by the window's edge, and each stays within reach.
class TFrameSwitcher
{
public:
    explicit TFrameSwitcher(QWidget* parent = nullptr) : m_parent(parent) {}

    void switchTo(QWidget* frame);
    void setBounds(int left, int top, int width, int height);
    void setVisible(bool visible);

    QWidget* parent() const { return m_parent.data(); }
    void setParent(QWidget* parent) { m_parent = parent; }
    QWidget* current() const { return m_current.data(); }
    QRect rect() const { return m_rect; }
    bool visible() const { return m_visible; }
    // The scrolling area the frames stand in on the parent; none before the first frame is shown.
    QScrollArea* area() const { return m_area.data(); }

private:
    void ensureArea();

    QPointer<QWidget> m_parent;
    QRect m_rect;
    QPointer<QWidget> m_current;
    QPointer<QScrollArea> m_area;
    QPointer<QWidget> m_frames;
    bool m_visible = true;
};
