#pragma once

// Real mouse input for the program's grids, sent to the widgets that receive it from the window system: a grid's
// cells take the mouse on the grid's viewport, its column header on the header's own viewport.

#include "shell/StringGrid.h"
#include "tests/support/MenuMouse.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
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

// Drags the right edge of a column's header cell by dx pixels with the left button, as a user widens (dx > 0) or
// narrows the column. The mouse goes to the widget the window shows at the edge, as the window system sends it: one
// laid over the header there takes it, and the column keeps its width.
inline void dragGridColumnEdge(QTableView* grid, int col, int dx)
{
    QHeaderView* header = grid->horizontalHeader();
    QWidget* viewport = header->viewport();
    const QPoint edge(header->sectionViewportPosition(col) + header->sectionSize(col) - 1, header->height() / 2);
    QWidget* window = grid->window();
    const QPoint inWindow = viewport->mapTo(window, edge);
    QWidget* shown = window->childAt(inWindow);
    QWidget* target = shown ? shown : viewport;
    const QPoint at = target->mapFrom(window, inWindow);
    const QPoint moved = at + QPoint(dx, 0);
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QMouseEvent drag(QEvent::MouseMove, moved, target->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &drag);
    QTest::mouseRelease(target, Qt::LeftButton, {}, moved);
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

// The model index of a grid cell (fixed rows counted). A grid that says which view row shows a grid row (the table
// grid keeps only its header row out of the view) is asked; the string grid's view starts below its fixed rows.
template <class Grid>
QModelIndex gridIndex(const Grid* grid, int row, int col = 0)
{
    if constexpr (requires { grid->viewRowOf(row); })
        return grid->model()->index(grid->viewRowOf(row), col);
    else
        return grid->model()->index(row - grid->fixedRows(), col);
}

// The middle of a grid row (a row of the grid, fixed rows counted) in the viewport's coordinates.
template <class Grid>
QPoint gridRowCenter(const Grid* grid, int row, int col = 0)
{
    return grid->visualRect(gridIndex(grid, row, col)).center();
}

// A left click on the middle of a grid row, scrolled into view first as the user would. The grid's window is
// expected shown: a hidden grid has no row rectangles to click.
template <class Grid>
void clickGridRow(Grid* grid, int row, int col = 0)
{
    grid->scrollTo(gridIndex(grid, row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, gridRowCenter(grid, row, col));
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

// Right-clicks the middle of a grid cell (fixed rows counted) of the shown window; answers the popup menu that
// opened and stays open, or null.
inline QMenu* openGridRowMenu(TStringGrid* grid, int row, int col = 0)
{
    QWidget* window = grid->window();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    grid->scrollTo(gridIndex(grid, row, col));
    rightClickViewport(grid, gridRowCenter(grid, row, col));
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The same, closing the menu again; answers whether a menu opened.
inline bool rightClickGridRow(TStringGrid* grid, int row, int col = 0)
{
    QMenu* menu = openGridRowMenu(grid, row, col);
    if (menu)
        menu->close();
    return menu != nullptr;
}

} // namespace morvek::test
