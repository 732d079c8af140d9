#pragma once

// Real mouse input for menus: an item is clicked where the open menu shows it, a menu bar's menu opened by a click
// on its title.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace morvek::test {

// Clicks the item of an open menu named so, where the mouse finds it; a menu without such an item the user could
// click is closed and answers false.
inline bool clickMenuItem(QMenu* menu, const char* name)
{
    QAction* item = nullptr;
    for (QAction* a : menu ? menu->actions() : QList<QAction*>())
        if (a->objectName() == QLatin1String(name))
            item = a;
    if (!item || !item->isEnabled() || !item->isVisible() || menu->actionGeometry(item).isEmpty()) {
        if (menu)
            menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

// Opens a menu of a shown window's menu bar by a click on its title and clicks its item named so; false when the
// menu did not open or has no such item to click.
inline bool clickMenuBarItem(QMenuBar* bar, QMenu* menu, const char* name)
{
    const QRect title = bar->actionGeometry(menu->menuAction());
    if (title.isEmpty())
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, title.center());
    if (!menu->isVisible())
        return false;
    return clickMenuItem(menu, name);
}

} // namespace morvek::test
