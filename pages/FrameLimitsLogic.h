#pragma once

#include "foundation/ParamsUnit.h"
#include "store/HolderUnit.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TMiniDB;

// What the deadlines page decides apart from its widgets: the period chosen, which possessions are due, how
// a row reads and how wide the columns are.
namespace LimitsLogic {

constexpr int ColCount = 6;

// The section "FrameLimits".
QString getText(int number);

// The period entries of the combo: 0 until today, 1 seven days, 2 thirty days, 3 a date to enter.
enum PeriodEntry : int
{
    peToday = 0,
    peWeek = 1,
    peMonth = 2,
    peTypeDate = 3
};
QStringList periodEntries();

struct TPeriod
{
    int entry = peToday; // the entry to select; -1 keeps a typed date
    int days = 0;
    YmdDate limit = 0; // a typed date; 0 counts from today
    QString rewritten; // the typed date in the user's format; empty when nothing was typed
    QString emptyText; // shown when nothing is due; none for a typed date
};
// selected: the combo's entry (-1 none); text: its text.
TPeriod periodOf(int selected, const QString& text);

// The due possessions, sorted by deadline (those due by a leaving date, which carry none, first).
std::unique_ptr<TOwnersInfoList> searchDue(const TPeriod& period, const QString& department);
QStringList headers();
// The grid rows of the possessions, handed to take one after the other in their order; persons read as name
// (department/number).
void makeRows(const TOwnersInfoList& due, const std::function<void(int32_t row, const QStringList& cells)>& take);

// The column of the holder's text, cut to HolderUnit::HolderTextLength in the grid.
constexpr int HolderCol = 2;
// A row's holder with its whole text, as the grid's cut one begins: persons as name (department/number).
QString wholeHolderText(const TOwnerInfo& entry);

// Columns 3 and 4 take a date's width, column 1 its header's; the other three share the rest.
QList<int> columnWidths(int gridWidth, int dateWidth, int countHeaderWidth);

} // namespace LimitsLogic

namespace FrameLimitsUnit {
// The possessions due today or earlier in the open store, for the deadline check without a window.
int countDueToday();
} // namespace FrameLimitsUnit
