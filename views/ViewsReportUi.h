#pragma once

#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"

#include <QString>

class QAbstractScrollArea;
class QEvent;
class QLabel;
class QWidget;

// What the report windows (locking plan, search, change log, keys and holders, relations) share in building
// their widgets.
namespace ViewsReportUi {

// A German design text in the program's language.
inline QString german(const char* text)
{
    return LngUnit::translateGerman(text);
}

template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

using BasicsWinUnit::keptWindow;

// The windows' font: Verdana, 13 pixels.
void setWindowFont(QWidget* window);
// The hidden white notice over a grid that says nothing was found (Arial 16 pixels, bold).
QLabel* makeNoResultsNotice(QWidget* grid);
// Shows the notice 2 pixels in from the grid's left edge, 4 narrower than its client area, vertically centred.
void showNotice(QLabel* notice, QAbstractScrollArea* grid, const QString& text);
void placeNotice(QLabel* notice, QAbstractScrollArea* grid);
// Minimising a report window minimises the whole program.
void minimiseProgramWith(const QWidget* window, const QEvent* event);
// After a list window freed its rows: the allocator hands the free memory back to the system, which it would
// otherwise keep for the process (a list of a million rows leaves some hundred megabytes).
void giveBackFreedMemory();

} // namespace ViewsReportUi
