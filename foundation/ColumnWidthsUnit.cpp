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

struct TChoice
{
    double width;
    int64_t gain;
    int cost;
};

} // namespace

void addWord(TColumnWords& column, QStringView word, double width, bool heading)
{
    int letters = 0;
    int longest = 0;
    for (const QChar c : word) {
        letters = c.isLetter() ? letters + 1 : 0;
        longest = std::max(longest, letters);
    }
    column.words.push_back({width, heading ? 1 : longest >= 6 ? 256 : 16});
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

    // Each column's widths worth taking: its floor, and each word's width that lies between floor and ceiling,
    // with the words they keep whole; of widths costing the same number of steps the widest.
    const double step = std::max(unit, available / Steps);
    const auto cost = [&](double width) { return static_cast<int>(std::ceil(width / step - Slack)); };
    std::vector<std::vector<TChoice>> choices(n);
    for (size_t i = 0; i < n; ++i) {
        const TColumnWords& c = columns[i];
        std::vector<TColumnWords::TWord> words = c.words;
        std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.width < b.width; });
        std::vector<double> widths{floor[i], ceiling[i]};
        for (const TColumnWords::TWord& w : words)
            if (whole(c.extras + w.width) > floor[i] && whole(c.extras + w.width) < ceiling[i])
                widths.push_back(whole(c.extras + w.width));
        std::sort(widths.begin(), widths.end());
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        size_t next = 0;
        int64_t gain = 0;
        for (const double width : widths) {
            while (next < words.size() && words[next].width <= width - c.extras + Slack)
                gain += words[next++].weight;
            const TChoice choice{width, gain, cost(width)};
            if (!choices[i].empty() && choices[i].back().cost == choice.cost)
                choices[i].back() = choice;
            else
                choices[i].push_back(choice);
        }
    }

    // The most words whole for every number of steps the columns so far take together, and what each took.
    const int capacity = static_cast<int>(std::floor(available / step + Slack));
    constexpr int64_t None = -1;
    std::vector<int64_t> best(static_cast<size_t>(capacity) + 1, 0);
    std::vector<std::vector<int>> taken(n, std::vector<int>(static_cast<size_t>(capacity) + 1, -1));
    for (size_t i = 0; i < n; ++i) {
        std::vector<int64_t> next(best.size(), None);
        for (int b = 0; b <= capacity; ++b) {
            if (best[static_cast<size_t>(b)] == None)
                continue;
            for (size_t k = 0; k < choices[i].size(); ++k) {
                const TChoice& choice = choices[i][k];
                const int to = b + choice.cost;
                if (to > capacity)
                    break;
                const int64_t gain = best[static_cast<size_t>(b)] + choice.gain;
                if (gain > next[static_cast<size_t>(to)]) {
                    next[static_cast<size_t>(to)] = gain;
                    taken[i][static_cast<size_t>(to)] = static_cast<int>(k);
                }
            }
        }
        best = std::move(next);
    }
    // The fewest steps that keep the most words whole.
    int at = -1;
    for (int b = 0; b <= capacity; ++b)
        if (best[static_cast<size_t>(b)] != None &&
            (at < 0 || best[static_cast<size_t>(b)] > best[static_cast<size_t>(at)]))
            at = b;
    if (at < 0)
        return floor;
    std::vector<double> widths(n);
    for (size_t i = n; i-- > 0;) {
        const TChoice& choice = choices[i][static_cast<size_t>(taken[i][static_cast<size_t>(at)])];
        widths[i] = choice.width;
        at -= choice.cost;
    }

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
