#pragma once

#include <QStringView>
#include <cstdint>
#include <vector>

// The widths of a printed table's columns, one rule for every way a list is printed: each route measures the
// words with the face it prints them in and hands the widths here, in its own units.
namespace ColumnWidthsUnit {

struct TColumnWords
{
    // Each cell of the column, headings first, as the width of its widest word (which keeps every word of the
    // cell whole), what keeping it whole is worth, and its words.
    struct TCell
    {
        double width = 0;
        int weight = 0;
        bool heading = false;
        uint32_t firstWord = 0;
        uint32_t words = 0;
    };
    std::vector<TCell> cells;
    // The value cells' words in order, as wide as measured, and whether each begins a line of its own.
    std::vector<float> words;
    std::vector<bool> beginsLine;
    // A blank between two words.
    double space = 0;
    // Whether the next word begins a line of its cell (nextLine).
    bool lineEnded = false;
    // The widest line of a value and of a heading, which the column never needs to pass.
    double valueLine = 0;
    double headingLine = 0;
    // The least it may be: its headings' widest piece of two letters (a value's where it has no heading).
    double least = 0;
    // Its cells' paddings, borders and margins, beside the text.
    double extras = 0;
};

// A word of the column's cell, as wide as measured: a cell, empty or not, begins with nextCell and its words
// follow, a line of it begins after nextLine; every column's value cells stand in the order of the rows. A cell
// holding a word of six letters or more (a name, a building, a department) weighs more than one of codes, which
// read about as well broken after a dot or a digit.
void addWord(TColumnWords& column, QStringView word, double width, bool heading);
void nextCell(TColumnWords& column, bool heading);
void nextLine(TColumnWords& column);

// Widths, extras included, of at most available together: each column at least its least width; the rest where
// it keeps the most cells whole for the fewest lines its rows then take beyond those their line breaks ask, so
// that a word of a handful of rows never costs the others theirs and no column breaks every row into pieces to
// keep a rare word whole; what is left after that goes to the columns whose lines still wrap, in proportion to
// what they lack, and no column gets more than its widest line. Where even the least widths do not fit, those are
// the answer. With a unit above 0 every width is a whole number of units, each word's width rounded up to one.
std::vector<double> chooseWidths(const std::vector<TColumnWords>& columns, double available, double unit = 0);

// Where a word of letters of the given widths breaks to fit a line of the given width: the indexes at which each
// further piece begins, none when it fits. As few pieces as fit, none a single letter where the width allows
// pieces of two letters or more; where it does not, each piece as long as fits.
std::vector<int> pieceStarts(const std::vector<double>& letters, double width);

// The least width at which a word of letters of the given widths breaks into pieces of two letters or more.
double leastWidth(const std::vector<double>& letters);

} // namespace ColumnWidthsUnit
