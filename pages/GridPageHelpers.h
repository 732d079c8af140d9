#pragma once

#include <QString>
#include <initializer_list>

class QColor;
class QLabel;
class QModelIndex;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QWidget;
class TStringGrid;
class TTable;

// What the pages that list rows in a string grid (history, deadlines) share.
namespace GridPageHelpers {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {});
// Buttons of a row that keep their places while hidden, so that the buttons of the other state never take them:
// a second click on Edit or New must not land on the Save or Abort that came in its place.
void keepPlacesWhenHidden(std::initializer_list<QWidget*> buttons, bool keep);
// A hidden, framed, centred text shown over a grid.
QLabel* makeBanner(QWidget* parent, const char* name, const QString& text);
// The whole grid, header row included, as a list under the title through the print-selection window of the
// frame's form; false when the user may not print or the frame is not on a content form (after the message).
bool printGridAsList(TStringGrid* grid, QWidget* frame, const QString& title);
// A cell of a tinted row: the tint, then the text on one line, cut with "..." where the cell is too narrow.
void paintTintedCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const QColor& tint);

// For a grid whose rows carry their possession in column 0 and show its holder's text, cut to the column, in
// holderCol: the whole text becomes the hint of a cell whose text was cut.
void hintWholeHolderTexts(TStringGrid* grid, int holderCol);
// A document copied from such a grid row for row (from row 0) gets each holder's whole text.
void putWholeHolderTexts(const TStringGrid* grid, int holderCol, TTable& table);

} // namespace GridPageHelpers
