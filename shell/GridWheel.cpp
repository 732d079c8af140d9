/*
 * Swallows wheel events on a grid's viewport while its current row is a fixed one.
 */
#include "shell/GridWheel.h"

#include "shell/StringGrid.h"

#include <QEvent>

namespace GridWheel {

namespace {

class THeaderRowWheelFilter : public QObject
{
public:
    explicit THeaderRowWheelFilter(TStringGrid* grid) : QObject(grid), m_grid(grid) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        Q_UNUSED(watched);
        // With one fixed row, current row 0 stops the event and row 1 lets it through.
        return event->type() == QEvent::Wheel && m_grid->row() < m_grid->fixedRows();
    }

private:
    TStringGrid* m_grid;
};

} // namespace

void ignoreWheelOnHeaderRow(TStringGrid* grid)
{
    grid->viewport()->installEventFilter(new THeaderRowWheelFilter(grid));
}

} // namespace GridWheel
