#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;
class TStringGrid;

// What the pages that list rows in a string grid (history, deadlines) share.
namespace GridPageHelpers {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {});
// A hidden, framed, centred text shown over a grid.
QLabel* makeBanner(QWidget* parent, const char* name, const QString& text);
// The whole grid, header row included, as a list under the title through the print-selection window of the
// frame's form; false when the user may not print or the frame is not on a content form (after the message).
bool printGridAsList(TStringGrid* grid, QWidget* frame, const QString& title);

} // namespace GridPageHelpers
