#include "foundation/ColumnWidthsUnit.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

using ColumnWidthsUnit::TColumnWords;

// A column of cells of one value word each (of the given widths, each as often as told), a heading of one word,
// and 2 units of padding.
TColumnWords column(std::vector<std::pair<double, int>> words, double heading, double piece,
                    QStringView word = u"Gebäude")
{
    TColumnWords c;
    ColumnWidthsUnit::nextCell(c, true);
    ColumnWidthsUnit::addWord(c, u"Bestand", heading, true);
    c.headingLine = heading;
    for (const auto& [width, times] : words) {
        for (int i = 0; i < times; ++i) {
            ColumnWidthsUnit::nextCell(c, false);
            ColumnWidthsUnit::addWord(c, word, width, false);
        }
        c.valueLine = std::max(c.valueLine, width);
    }
    c.least = piece;
    c.extras = 2;
    return c;
}

double sum(const std::vector<double>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

TEST(ColumnWidthsUnitTest, TheRoomGoesWhereItKeepsTheMostCellsWholeForTheFewestLines)
{
    struct Case
    {
        const char* what;
        std::vector<TColumnWords> columns;
        double available;
        // Per column the least and most width wanted.
        std::vector<std::pair<double, double>> expected;
    };
    const std::vector<Case> cases{
        {"everything fits: each column its widest line, no more",
         {column({{30, 5}}, 20, 5), column({}, 40, 5)},
         200,
         {{32, 32}, {42, 42}}},
        {"an empty column keeps no more than its heading while a value column wraps",
         {column({{60, 100}, {150, 1}}, 20, 5), column({}, 40, 5)},
         110,
         {{62, 110 - 42}, {42, 42}}},
        {"an empty column's heading breaks before a value word does",
         {column({{80, 100}}, 20, 5), column({}, 40, 5)},
         100,
         {{82, 82}, {7, 18}}},
        {"a word of one row does not cost every other row its words",
         {column({{40, 200}, {90, 2}}, 10, 5), column({{45, 200}}, 10, 5)},
         100,
         {{42, 53}, {47, 58}}},
        {"a name outweighs a code of more rows",
         {column({{60, 10}}, 10, 5, u"Technologiepark"), column({{50, 12}}, 10, 5, u"5.T01.020")},
         90,
         {{62, 62}, {7, 28}}},
        {"no column of codes breaks into pieces on every row to keep a name of a tenth of the rows whole",
         {column({{30, 200}}, 10, 5, u"5.T01.020"), column({{90, 20}, {40, 180}}, 10, 5)},
         100,
         {{32, 32}, {42, 68}}},
        {"too narrow for the headings' pieces: the pieces",
         {column({{40, 3}}, 20, 30), column({{40, 3}}, 20, 30)},
         50,
         {{32, 32}, {32, 32}}},
    };
    for (const Case& c : cases) {
        const std::vector<double> widths = ColumnWidthsUnit::chooseWidths(c.columns, c.available);
        ASSERT_EQ(widths.size(), c.expected.size()) << c.what;
        const bool leastFits = sum(widths) <= c.available + 1e-6;
        EXPECT_TRUE(leastFits || std::string(c.what).rfind("too narrow", 0) == 0) << c.what;
        for (size_t i = 0; i < widths.size(); ++i) {
            EXPECT_GE(widths[i], c.expected[i].first - 1e-6) << c.what << " column " << i;
            EXPECT_LE(widths[i], c.expected[i].second + 1e-6) << c.what << " column " << i;
        }
    }
}

TEST(ColumnWidthsUnitTest, AWordBreaksIntoPiecesOfTwoLettersAtLeast)
{
    struct Case
    {
        std::vector<double> letters;
        double width;
        std::vector<int> starts;
    };
    const std::vector<Case> cases{
        {{5, 5, 5}, 15, {}},
        // "Bestand" in a column one letter short: "Besta|nd", not "Bestan|d".
        {{5, 5, 5, 5, 5, 5, 5}, 30, {5}},
        {{5, 5, 5, 5, 5, 5, 5, 5}, 15, {3, 6}},
        {{5, 5, 5, 5, 5, 5, 5}, 15, {3, 5}},
        // Where two letters never fit, one a line; where pieces of two cannot end the word, as many as fit.
        {{10, 10, 10}, 15, {1, 2}},
        {{5, 5, 5, 5, 5, 5, 5}, 10, {2, 4, 6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnWidthsUnit::pieceStarts(c.letters, c.width), c.starts) << c.width;
    // The least width keeping every piece two letters or more: three letters of a word of odd length.
    EXPECT_EQ(ColumnWidthsUnit::leastWidth({5, 5, 5, 5, 5, 5, 5}), 15);
    EXPECT_EQ(ColumnWidthsUnit::leastWidth({5, 5, 5, 5, 5, 5, 5, 5}), 10);
    EXPECT_EQ(ColumnWidthsUnit::leastWidth({4, 9, 4, 4, 4, 4}), 13);
    EXPECT_EQ(ColumnWidthsUnit::leastWidth({5, 5}), 10);
}

} // namespace
