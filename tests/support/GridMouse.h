#pragma once

// Real mouse input for the program's grids, sent to the widgets that receive it from the window system: a grid's
// cells take the mouse on the grid's viewport, its column header on the header's own viewport.

#include "shell/StringGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <utility>

namespace morvek::test {

// A left click on the middle of a column's header cell.
inline void clickGridHeader(TStringGrid* grid, int col)
{
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The texts of a column's data rows, top to bottom.
inline QStringList gridColumn(const TStringGrid* grid, int col)
{
    QStringList texts;
    for (int r = grid->fixedRows(); r < grid->rowCount(); ++r)
        texts.append(grid->cell(col, r));
    return texts;
}

// The column's texts after one header click and after a second one.
inline std::pair<QStringList, QStringList> clickGridHeaderTwice(TStringGrid* grid, int col)
{
    clickGridHeader(grid, col);
    const QStringList once = gridColumn(grid, col);
    clickGridHeader(grid, col);
    return {once, gridColumn(grid, col)};
}

inline QStringList reversed(QStringList texts)
{
    std::reverse(texts.begin(), texts.end());
    return texts;
}

// The middle of a grid row (a row of the grid, fixed rows counted) in the viewport's coordinates.
inline QPoint gridRowCenter(const TStringGrid* grid, int row, int col = 0)
{
    return grid->visualRect(grid->model()->index(row - grid->fixedRows(), col)).center();
}

// A right click as the window system delivers it: the press, the menu request at the same point, the release.
inline void rightClickViewport(QAbstractScrollArea* view, QPoint at)
{
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menu);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}

// Right-clicks the middle of a grid cell (fixed rows counted) of the shown window and closes the popup menu it
// opened; answers whether a menu opened.
inline bool rightClickGridRow(TStringGrid* grid, int row, int col = 0)
{
    QWidget* window = grid->window();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    grid->scrollTo(grid->model()->index(row - grid->fixedRows(), col));
    rightClickViewport(grid, gridRowCenter(grid, row, col));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu)
        menu->close();
    return menu != nullptr;
}

} // namespace morvek::test
