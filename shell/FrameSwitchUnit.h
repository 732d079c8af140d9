#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

// Shows one content frame at a time in a fixed rectangle of its parent.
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

private:
    QPointer<QWidget> m_parent;
    QRect m_rect;
    QPointer<QWidget> m_current;
    bool m_visible = true;
};
