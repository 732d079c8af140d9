#pragma once

#include <QStringView>
#include <vector>

// The widths of a printed table's columns, one rule for every way a list is printed: each route measures the
// words with the face it prints them in and hands the widths here, in its own units.
namespace ColumnWidthsUnit {

struct TColumnWords
{
    // Every word of the column's values and headings, once for each time it stands there, with what keeping it
    // whole is worth (addWord).
    struct TWord
    {
        double width;
        int weight;
    };
    std::vector<TWord> words;
    // The widest line of a value and of a heading, which the column never needs to pass.
    double valueLine = 0;
    double headingLine = 0;
    // The least it may be: its headings' widest piece of two letters (a value's where it has no heading).
    double least = 0;
    // Its cells' paddings, borders and margins, beside the text.
    double extras = 0;
};

// A word of a value or a heading, as wide as measured. A value's word weighs more than a heading's (a value stands
// in every row, a heading once a page), and a word of six letters or more (a name, a building, a department) more
// than a shorter word or a code, which reads about as well broken after a dot or a digit.
void addWord(TColumnWords& column, QStringView word, double width, bool heading);

// Widths, extras included, of at most available together: each column at least its least width; the rest where
// it keeps the most worth of words whole, a word of a handful of
// rows never costing the others theirs; what is left after that goes to the columns whose lines still wrap, in
// proportion to what they lack, and no column gets more than its widest line. Where even the least widths do not
// fit, those are the answer. With a unit above 0 every width is a whole number of units, each word's width
// rounded up to one.
std::vector<double> chooseWidths(const std::vector<TColumnWords>& columns, double available, double unit = 0);

// Where a word of letters of the given widths breaks to fit a line of the given width: the indexes at which each
// further piece begins, none when it fits. As few pieces as fit, none a single letter where the width allows
// pieces of two letters or more; where it does not, each piece as long as fits.
std::vector<int> pieceStarts(const std::vector<double>& letters, double width);

// The least width at which a word of letters of the given widths breaks into pieces of two letters or more.
double leastWidth(const std::vector<double>& letters);

} // namespace ColumnWidthsUnit
