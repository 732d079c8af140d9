#include "shell/FrameSwitchUnit.h"

void TFrameSwitcher::switchTo(QWidget* frame)
{
    if (frame != m_current) {
        if (m_current)
            m_current->hide();
        m_current = frame;
    }
    if (!m_current || !m_parent)
        return;
    if (m_current->parentWidget() != m_parent)
        m_current->setParent(m_parent);
    m_current->setGeometry(m_rect);
    m_current->setVisible(m_visible);
}

void TFrameSwitcher::setBounds(int left, int top, int width, int height)
{
    m_rect = QRect(left, top, width, height);
    if (m_current)
        m_current->setGeometry(m_rect);
}

void TFrameSwitcher::setVisible(bool visible)
{
    m_visible = visible;
    if (m_current)
        m_current->setVisible(visible);
}
