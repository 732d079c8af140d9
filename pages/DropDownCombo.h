#pragma once

#include <QComboBox>
#include <functional>

// A combo that lets its page fill the list just before it opens.
class TDropDownCombo : public QComboBox
{
public:
    TDropDownCombo(QWidget* parent, std::function<void()> onDropDown)
        : QComboBox(parent), m_onDropDown(std::move(onDropDown))
    {
    }
    void showPopup() override
    {
        if (m_onDropDown)
            m_onDropDown();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_onDropDown;
};
