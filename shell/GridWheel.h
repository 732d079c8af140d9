#pragma once

class TStringGrid;

namespace GridWheel {

// The wheel does nothing over the grid while its current row is a header row, so a turn meant for the list
// does not move the selection onto the first data row unseen.
void ignoreWheelOnHeaderRow(TStringGrid* grid);

} // namespace GridWheel
