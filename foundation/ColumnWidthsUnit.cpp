#include "foundation/ColumnWidthsUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>

namespace ColumnWidthsUnit {

namespace {

// The room is shared in steps of this part of it: fine enough that a step is below a letter's width.
constexpr int Steps = 1500;
constexpr double Slack = 1e-6;
// A column weighs this many widths of its own, at most, where its cells would offer more: the widths that keep
// its cells whole, chosen evenly among them, and widths evenly between its least and widest.
constexpr size_t MostWidths = 48;
constexpr size_t EvenWidths = 16;
// What a line a row takes beyond its line breaks costs, against a cell of codes kept whole (CellWorth), one holding
// a name (NameWorth times that) and a heading: a name is not broken to save a line, a code is, before every row
// grows by it; a heading broken takes its lines on every page, but a value stands in every row.
constexpr int NameWorth = 16;
constexpr int HeadingWorth = 16;
// The rows a page holds about, for the pages a heading heads.
constexpr size_t RowsAPage = 40;
constexpr int64_t CellWorth = 1;
constexpr int64_t LineCost = 2;
// Rounds of weighing each column's lines against the others' in its row.
constexpr int Rounds = 4;
constexpr int64_t None = std::numeric_limits<int64_t>::min();

// The lines a value cell takes in a column whose text is width wide: a word wider than that in as many pieces.
int cellLines(const TColumnWords& column, const TColumnWords::TCell& cell, double width)
{
    int lines = 0;
    double used = -1; // nothing on the current line yet
    const auto place = [&](double word) {
        if (used >= 0 && used + column.space + word <= width + Slack) {
            used += column.space + word;
            return;
        }
        ++lines;
        const double pieces = width > 0 ? std::max(1.0, std::ceil(word / width - Slack)) : 1.0;
        lines += static_cast<int>(pieces) - 1;
        used = word - (pieces - 1) * width;
    };
    for (uint32_t k = cell.firstWord; k < cell.firstWord + cell.words; ++k) {
        if (column.beginsLine[k] && k != cell.firstWord)
            used = -1;
        place(column.words[k]);
    }
    return std::max(lines, 1);
}

int breakLines(const TColumnWords& column, const TColumnWords::TCell& cell)
{
    int lines = 1;
    for (uint32_t k = cell.firstWord + 1; k < cell.firstWord + cell.words; ++k)
        lines += column.beginsLine[k] ? 1 : 0;
    return lines;
}

} // namespace

void addWord(TColumnWords& column, QStringView word, double width, bool heading)
{
    int letters = 0;
    int longest = 0;
    for (const QChar c : word) {
        letters = c.isLetter() ? letters + 1 : 0;
        longest = std::max(longest, letters);
    }
    if (column.cells.empty())
        nextCell(column, heading);
    TColumnWords::TCell& cell = column.cells.back();
    cell.width = std::max(cell.width, width);
    cell.weight = std::max(cell.weight, heading ? HeadingWorth : longest >= 6 ? NameWorth : 1);
    if (cell.heading)
        return;
    column.words.push_back(static_cast<float>(width));
    column.beginsLine.push_back(column.lineEnded);
    column.lineEnded = false;
    ++cell.words;
}

void nextCell(TColumnWords& column, bool heading)
{
    column.cells.push_back({0, 0, heading, static_cast<uint32_t>(column.words.size()), 0});
    column.lineEnded = false;
}

void nextLine(TColumnWords& column)
{
    column.lineEnded = true;
}

std::vector<double> chooseWidths(const std::vector<TColumnWords>& columns, double available, double unit)
{
    const auto whole = [unit](double width) { return unit > 0 ? std::ceil(width / unit - Slack) * unit : width; };
    const size_t n = columns.size();
    std::vector<double> floor(n), ceiling(n);
    for (size_t i = 0; i < n; ++i) {
        const TColumnWords& c = columns[i];
        floor[i] = whole(c.extras + std::max(c.least, 0.0));
        ceiling[i] = std::max(floor[i], whole(c.extras + std::max(c.valueLine, c.headingLine)));
    }
    const double leastSum = std::accumulate(floor.begin(), floor.end(), 0.0);
    if (n == 0 || leastSum >= available)
        return floor;
    if (std::accumulate(ceiling.begin(), ceiling.end(), 0.0) <= available)
        return ceiling;

    // The lines each row takes whatever the widths, where every column holds a cell of each row.
    std::vector<std::vector<const TColumnWords::TCell*>> values(n);
    for (size_t i = 0; i < n; ++i)
        for (const TColumnWords::TCell& cell : columns[i].cells)
            if (!cell.heading)
                values[i].push_back(&cell);
    const bool rowsKnown = std::all_of(values.begin(), values.end(),
                                       [&](const auto& cells) { return cells.size() == values.front().size(); });
    const size_t rows = rowsKnown ? values.front().size() : 0;
    std::vector<int> breaks(rows, 1);
    for (size_t i = 0; i < n && rowsKnown; ++i)
        for (size_t r = 0; r < rows; ++r)
            breaks[r] = std::max(breaks[r], breakLines(columns[i], *values[i][r]));

    // A heading broken takes a line more on every page it heads.
    size_t valueRows = 0;
    for (const auto& cells : values)
        valueRows = std::max(valueRows, cells.size());
    const auto pagesHeaded = static_cast<int64_t>((valueRows + RowsAPage - 1) / RowsAPage);

    // Each column's widths worth taking: its floor and ceiling, the widths of its cells in between and a few
    // evenly spread, with the worth of the cells each keeps whole and the lines of each row at it; of widths
    // costing the same number of steps the widest.
    const double step = std::max(unit, available / Steps);
    const auto cost = [&](double width) { return static_cast<int>(std::ceil(width / step - Slack)); };
    struct TWidth
    {
        double width;
        int cost;
        int64_t kept;
        std::vector<uint16_t> lines; // of each row, where the rows are known
        int64_t beyond = 0;          // lines beyond one: its heading's on every page, its cells' where the rows are not known
    };
    std::vector<std::vector<TWidth>> options(n);
    for (size_t i = 0; i < n; ++i) {
        const TColumnWords& c = columns[i];
        std::vector<TColumnWords::TCell> cells = c.cells;
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.width < b.width; });
        std::vector<double> inside;
        for (const TColumnWords::TCell& cell : cells)
            if (whole(c.extras + cell.width) > floor[i] && whole(c.extras + cell.width) < ceiling[i])
                inside.push_back(whole(c.extras + cell.width));
        inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
        std::vector<double> widths{floor[i], ceiling[i]};
        if (inside.size() <= MostWidths) {
            widths.insert(widths.end(), inside.begin(), inside.end());
        } else {
            for (size_t k = 1; k <= MostWidths; ++k)
                widths.push_back(inside[k * (inside.size() - 1) / MostWidths]);
        }
        for (size_t k = 1; k < EvenWidths; ++k)
            widths.push_back(whole(floor[i] + (ceiling[i] - floor[i]) * static_cast<double>(k) / EvenWidths));
        std::sort(widths.begin(), widths.end());
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        size_t next = 0;
        int64_t kept = 0;
        for (const double width : widths) {
            while (next < cells.size() && cells[next].width <= width - c.extras + Slack)
                kept += cells[next++].weight;
            // The lines the heading takes beyond one, on every page it heads.
            const double text = std::max(width - c.extras, 1.0);
            const auto headingLines = static_cast<int64_t>(std::ceil(c.headingLine / text - Slack));
            TWidth option{width, cost(width), kept, {}, pagesHeaded * std::max<int64_t>(headingLines - 1, 0)};
            if (rowsKnown) {
                option.lines.resize(rows);
                for (size_t r = 0; r < rows; ++r)
                    option.lines[r] = static_cast<uint16_t>(std::min(cellLines(c, *values[i][r], width - c.extras), 65535));
            } else {
                for (const TColumnWords::TCell* cell : values[i])
                    option.beyond += cellLines(c, *cell, width - c.extras) - 1;
            }
            if (!options[i].empty() && options[i].back().cost == option.cost)
                options[i].back() = std::move(option);
            else
                options[i].push_back(std::move(option));
        }
    }

    // The widths that gain the most: the worth of the cells kept whole, less the lines the rows take beyond their
    // breaks. A row is as high as its highest cell, so a column's lines cost only where they pass the others' in
    // its row: the others' are taken from the widths chosen the round before, the first round from the breaks.
    const int capacity = static_cast<int>(std::floor(available / step + Slack));
    const auto choose = [&](const std::vector<std::vector<int64_t>>& gains) {
        std::vector<int64_t> best(static_cast<size_t>(capacity) + 1, 0);
        std::vector<std::vector<int>> taken(n, std::vector<int>(static_cast<size_t>(capacity) + 1, -1));
        for (size_t i = 0; i < n; ++i) {
            std::vector<int64_t> next(best.size(), None);
            for (int b = 0; b <= capacity; ++b) {
                if (best[static_cast<size_t>(b)] == None)
                    continue;
                for (size_t k = 0; k < options[i].size(); ++k) {
                    const int to = b + options[i][k].cost;
                    if (to > capacity)
                        break;
                    const int64_t gain = best[static_cast<size_t>(b)] + gains[i][k];
                    if (gain > next[static_cast<size_t>(to)]) {
                        next[static_cast<size_t>(to)] = gain;
                        taken[i][static_cast<size_t>(to)] = static_cast<int>(k);
                    }
                }
            }
            best = std::move(next);
        }
        // The fewest steps that gain the most.
        int at = -1;
        for (int b = 0; b <= capacity; ++b)
            if (best[static_cast<size_t>(b)] != None &&
                (at < 0 || best[static_cast<size_t>(b)] > best[static_cast<size_t>(at)]))
                at = b;
        std::vector<size_t> picked;
        if (at < 0)
            return picked;
        picked.resize(n);
        for (size_t i = n; i-- > 0;) {
            picked[i] = static_cast<size_t>(taken[i][static_cast<size_t>(at)]);
            at -= options[i][picked[i]].cost;
        }
        return picked;
    };
    // What widths are worth in all: the cells kept whole, less every row's lines beyond its breaks.
    const auto worth = [&](const std::vector<size_t>& picked) {
        int64_t total = 0;
        for (size_t i = 0; i < n; ++i)
            total += CellWorth * options[i][picked[i]].kept - LineCost * options[i][picked[i]].beyond;
        for (size_t r = 0; r < rows; ++r) {
            int high = breaks[r];
            for (size_t i = 0; i < n; ++i)
                high = std::max<int>(high, options[i][picked[i]].lines[r]);
            total -= LineCost * (high - breaks[r]);
        }
        return total;
    };
    std::vector<size_t> chosen;
    int64_t chosenWorth = None;
    std::vector<size_t> picked;
    for (int round = 0; round < (rowsKnown ? Rounds : 1); ++round) {
        // Per row the highest and second highest cell at the widths of the round before, and the column of the
        // highest.
        std::vector<int> first(breaks), second(breaks);
        std::vector<size_t> highest(rows, n);
        for (size_t i = 0; i < n && !picked.empty(); ++i)
            for (size_t r = 0; r < rows; ++r) {
                const int lines = options[i][picked[i]].lines[r];
                if (lines > first[r]) {
                    second[r] = first[r];
                    first[r] = lines;
                    highest[r] = i;
                } else {
                    second[r] = std::max(second[r], lines);
                }
            }
        std::vector<std::vector<int64_t>> gains(n);
        for (size_t i = 0; i < n; ++i)
            for (const TWidth& option : options[i]) {
                int64_t beyond = option.beyond;
                for (size_t r = 0; r < rows; ++r)
                    beyond += std::max(0, option.lines[r] - (highest[r] == i ? second[r] : first[r]));
                gains[i].push_back(CellWorth * option.kept - LineCost * beyond);
            }
        picked = choose(gains);
        if (picked.empty())
            break;
        const int64_t w = worth(picked);
        if (w <= chosenWorth)
            break;
        chosen = picked;
        chosenWorth = w;
    }
    if (chosen.empty())
        return floor;
    std::vector<double> widths(n);
    for (size_t i = 0; i < n; ++i)
        widths[i] = options[i][chosen[i]].width;

    // The rest of the room shortens the rows: to each column whose lines still wrap, in proportion to what it
    // lacks of its widest line.
    double rest = available - std::accumulate(widths.begin(), widths.end(), 0.0);
    double lacking = 0;
    for (size_t i = 0; i < n; ++i)
        lacking += ceiling[i] - widths[i];
    if (rest > 0 && lacking > 0) {
        const double share = std::min(1.0, rest / lacking);
        for (size_t i = 0; i < n; ++i) {
            const double more = (ceiling[i] - widths[i]) * share;
            widths[i] += unit > 0 ? std::floor(more / unit + Slack) * unit : more;
        }
    }
    return widths;
}

namespace {

// The fewest pieces of two letters or more, each within the width: where each piece begins; none when there is
// no such split.
std::optional<std::vector<int>> piecesOfTwo(const std::vector<double>& letters, double width)
{
    const int n = static_cast<int>(letters.size());
    std::vector<double> before(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        before[static_cast<size_t>(i) + 1] = before[static_cast<size_t>(i)] + letters[static_cast<size_t>(i)];
    constexpr int Never = std::numeric_limits<int>::max();
    // The fewest pieces for the first i letters, and where the last of them begins.
    std::vector<int> fewest(static_cast<size_t>(n) + 1, Never), from(static_cast<size_t>(n) + 1, -1);
    fewest[0] = 0;
    for (int i = 2; i <= n; ++i)
        for (int j = i - 2; j >= 0; --j) {
            if (before[static_cast<size_t>(i)] - before[static_cast<size_t>(j)] > width + Slack)
                break;
            if (fewest[static_cast<size_t>(j)] != Never && fewest[static_cast<size_t>(j)] + 1 < fewest[static_cast<size_t>(i)]) {
                fewest[static_cast<size_t>(i)] = fewest[static_cast<size_t>(j)] + 1;
                from[static_cast<size_t>(i)] = j;
            }
        }
    if (fewest[static_cast<size_t>(n)] == Never)
        return std::nullopt;
    std::vector<int> starts;
    for (int i = n; from[static_cast<size_t>(i)] > 0; i = from[static_cast<size_t>(i)])
        starts.insert(starts.begin(), from[static_cast<size_t>(i)]);
    return starts;
}

} // namespace

std::vector<int> pieceStarts(const std::vector<double>& letters, double width)
{
    const int n = static_cast<int>(letters.size());
    if (n < 2 || std::accumulate(letters.begin(), letters.end(), 0.0) <= width + Slack)
        return {};
    if (std::optional<std::vector<int>> starts = piecesOfTwo(letters, width))
        return *starts;
    std::vector<int> starts;
    for (int from = 0; from < n;) {
        int end = from + 1;
        double used = letters[static_cast<size_t>(from)];
        while (end < n && used + letters[static_cast<size_t>(end)] <= width + Slack)
            used += letters[static_cast<size_t>(end++)];
        if (end >= n)
            break;
        starts.push_back(end);
        from = end;
    }
    return starts;
}

double leastWidth(const std::vector<double>& letters)
{
    const size_t n = letters.size();
    if (n < 4)
        return std::accumulate(letters.begin(), letters.end(), 0.0);
    // The widths of the pieces of two and three letters are the only ones worth trying.
    std::vector<double> widths;
    for (size_t i = 0; i + 1 < n; ++i) {
        widths.push_back(letters[i] + letters[i + 1]);
        if (i + 2 < n)
            widths.push_back(letters[i] + letters[i + 1] + letters[i + 2]);
    }
    std::sort(widths.begin(), widths.end());
    for (const double width : widths)
        if (piecesOfTwo(letters, width))
            return width;
    return widths.back();
}

} // namespace ColumnWidthsUnit
