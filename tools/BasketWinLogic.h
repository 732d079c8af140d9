#pragma once

#include "foundation/IntegerListUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TypesUnit.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TBasketTable;
class TDoneTransfersList;
class TTableGridMarks;

namespace BasketWinUnit {

// Where the basket goes beside the main window: its own rectangle, and the main window's when that had to
// move or be made smaller first. A pure function of the two windows and the monitor's work area.
struct TBasketPlacement
{
    QRect basket;
    QRect mainWindow;
    bool mainMoved = false;
    // The main window is restored from a maximised state before it is set to mainWindow.
    bool mainRestored = false;
};
TBasketPlacement placeBasket(const QRect& mainWindow, const QRect& workArea, int basketWidth, int basketHeight);

// The height the window grows to after adds: the panels shown and between 6 and 20 grid rows.
int neededHeight(int topPanel, int gridRows, int bottomPanels);
// The widest a basket column is measured for the window's width; wider entries end in "…".
inline constexpr int ColumnMaximum = 500;
// The window grown to the height its content needs and to the width, up to the width it is placed with, never
// shrunk, no wider than the work area and moved left as far as it would stand past the work area's right edge.
QRect grownBounds(const QRect& window, int neededWidth, int neededHeight, const QRect& workArea);

enum TBasketMode : int
{
    bmBrowse = 0,
    bmToPerson = 1,
    bmToBunch = 2,
    bmReturn = 3
};

// What the window's issue panel holds when Apply is pressed.
struct THandoverRequest
{
    int mode = bmBrowse;
    int64_t targetId = 0;
    // Why the holder typed names nobody (see UnitMorvek100Win::typedEntryRefusal); empty when none was typed.
    QString targetRefusal;
    QString dateText;
    bool printOverview = false;
    bool printSingle = false;
    bool overviewForAll = true;
};

// How a run of Apply ended. A refusal names the language-file text that was shown (0 for messages of the
// store or the framework); every run that booked lists the basket rows whose handovers were booked and saved, and
// is Executed only when it booked all of them.
struct THandoverResult
{
    enum Outcome
    {
        NotStarted,
        Refused,
        Executed
    };
    Outcome outcome = NotStarted;
    int refusal = 0;
    int failedRow = -1;
    bool showCabinetPanel = false;
    TIntegerList executedRows;
    int executedCount = 0;
};

// The bulk handover of the basket's marked rows: checks, one batch in one write transaction, printing.
// The marks may be set to all rows on the user's request.
class TBasketHandover
{
public:
    TBasketHandover(TBasketTable& table, TTableGridMarks& marks, int currentRow)
        : m_table(table), m_marks(marks), m_currentRow(currentRow)
    {
    }
    THandoverResult apply(const THandoverRequest& request);
    // Whether the mode's button is offered: only to a user the handover's rights would not refuse.
    static bool offersMode(int mode);
    // Whether possessions of the keys and bunches, put into the basket to be returned, are returned there by the
    // user: the return is his to make and one of them hangs in a cabinet he may take keys back into. Asked aloud,
    // the first refusal tells why.
    static bool offersReturnOf(const std::vector<int64_t>& items);
    static bool refusesReturnOf(const std::vector<int64_t>& items, bool quiet);

private:
    // Every handover of the basket is refused without the right to issue keys (told unless quiet).
    static bool isRefusedByRights(bool quiet);
    bool refuse(THandoverResult& result, int textId, const QString& detail = {});
    TBasketTable& m_table;
    TTableGridMarks& m_marks;
    int m_currentRow;
};

// The returns of the last batch of returns, for the popup item that puts them back into the basket once.
std::unique_ptr<TDoneTransfersList>& MemorizedReturns();

} // namespace BasketWinUnit
