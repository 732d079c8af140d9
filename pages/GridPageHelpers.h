#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

class QAbstractItemModel;
class QColor;
class QLabel;
class QModelIndex;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QWidget;
class TStringGrid;
class TOwnerInfo;
class TTable;

// What the pages that list rows in a string grid (history, deadlines) share.
namespace GridPageHelpers {

// The holder column of a grid whose rows carry their possession in column 0 and show its holder's text, cut to
// the column: where it is (-1: none) and how the whole text reads (HolderUnit::holderText when not given).
struct THolderColumn
{
    int col = -1;
    std::function<QString(const TOwnerInfo&)> wholeText;
};

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {});
// Buttons of a row that keep their places while hidden, so that the buttons of the other state never take them:
// a second click on Edit or New must not land on the Save or Abort that came in its place.
void keepPlacesWhenHidden(std::initializer_list<QWidget*> buttons, bool keep);
// A hidden, framed, centred text shown over a grid.
QLabel* makeBanner(QWidget* parent, const char* name, const QString& text);
// The whole grid, header row included, as a list under the title through the print-selection window of the
// frame's form; false when the user may not print or the frame is not on a content form (after the message).
// A holder column given lists each holder's whole text.
bool printGridAsList(TStringGrid* grid, QWidget* frame, const QString& title, const THolderColumn& holders = {});
// A cell of a tinted row: the tint, then the text on one line, cut with "..." where the cell is too narrow.
void paintTintedCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const QColor& tint);

// The whole holder text becomes the hint of a holder cell whose text was cut.
void hintWholeHolderTexts(TStringGrid* grid, const THolderColumn& holders);
// A document copied from the grid row for row (from row 0) gets each holder's whole text.
void putWholeHolderTexts(const TStringGrid* grid, const THolderColumn& holders, TTable& table);
// The grid's rows as a model to export, each holder with its whole text.
std::unique_ptr<QAbstractItemModel> withWholeHolderTexts(TStringGrid* grid, const THolderColumn& holders);

} // namespace GridPageHelpers
