#pragma once

#include "shell/StringGrid.h"

#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QFontMetrics;
class TAdvanceTable;
class QWidget;
class TObject;
class TTable;

// Flows text over a widget as a run of plain labels with a word wrap of its own.
class TTextArea
{
public:
    TTextArea() = default;
    ~TTextArea();
    TTextArea(const TTextArea&) = delete;
    TTextArea& operator=(const TTextArea&) = delete;

    // Text is measured in the given font (the labels take the parent's font); returns the line height.
    int setup(QWidget* parent, const QFont& font, int left, int top, int maximumWidth);
    void addLabel(const QString& text, bool wrap);
    void addWrappedText(const QString& text);
    void addTextOnNewLine(const QString& text);
    void addMultiLineText(const QString& text);
    void newLine();
    void newParagraph();
    void newHalfLine();
    void addSpace();
    void addSpaces(int count);
    void alignLastLabelRight(int margin);
    void clear();

    int lineHeight() const { return m_lineHeight; }
    int textHeight() const { return m_textHeight; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int widestX() const { return m_widestX; }
    int labelCount() const { return static_cast<int>(m_labels.size()); }
    QLabel* label(int index) const { return m_labels.at(static_cast<std::size_t>(index)).data(); }
    QLabel* lastLabel() const { return m_lastLabel.data(); }

private:
    int textWidth(const QString& text) const;

    QPointer<QWidget> m_parent;
    QFont m_font;
    int m_lineHeight = 0;
    int m_textHeight = 0;
    int m_spaceWidth = 0;
    int m_left = 0;
    int m_top = 0;
    int m_maxWidth = 0;
    int m_x = 0;
    int m_y = 0;
    int m_widestX = 0;
    std::vector<QPointer<QLabel>> m_labels;
    QPointer<QLabel> m_lastLabel;
    int m_lastWidth = 0;
};

namespace WordWrapUnit {

// The text before the first blank; text keeps what follows that blank (nothing when there is none).
QString cutFirstWord(QString& text);
// The numbers of "a-b" (0 <= a <= b, at most MaxRangeSize numbers) in decimal; any other item as written.
QStringList expandNumberRange(const QString& item);
constexpr qint64 MaxRangeSize = 10000;
// The text without characters below 33 at either end.
QString trimControls(const QString& text);

void clearGrid(TStringGrid* grid);
TObject* getGridRowObject(const TStringGrid* grid);
int findGridRowByObject(const TStringGrid* grid, const TObject* object);
void clearGridSelection(TStringGrid* grid);
bool selectGridRow(TStringGrid* grid, int row);
// The current row of a string grid (0 for any other widget); fixed tells whether it is a fixed row.
int getGridRow(const QWidget* control, bool& fixed);
bool isMouseOverGridHeader(const QWidget* control);
// x, y are points of the grid widget (as mouseUp gives them), not of its viewport.
void selectGridRowAtMouse(TStringGrid* grid, int x, int y);
// The grid's popup menu: the row under the mouse becomes the current row first (selectGridRowAtMouse), then
// show runs with the screen point for the menu. Every grid's menu goes through here: the point Qt hands over is
// one of the viewport, below the header, and taken for a grid point it hit the row above.
void connectGridMenu(TStringGrid* grid, QObject* context, std::function<void(const QPoint& screenPos)> show);
void handleGridMouseUp(TStringGrid* grid, Qt::MouseButton button, int x, int y);
void sortGridByColumn(TStringGrid* grid, int column, bool toggle);
// The places of texts in the order grids sort them by: collated in the user's language without regard to case,
// runs of digits by their value, an empty text after every other. Entry k is the place of texts[k]; texts the
// collation holds equal share one place.
std::vector<int> gridTextRanks(const std::vector<QString>& texts);
void autoSizeGridColumns(TStringGrid* grid, bool fillLast, int maximum);
// A text "left<tab>right" is drawn as two parts TabbedGap apart; the widths each part needs (two pixels of slack each:
// advances are rounded, and a text measured to its exact width can still be elided), and the width of the whole.
constexpr int TabbedGap = 8;
std::pair<int, int> tabbedNeeds(const QFontMetrics& fm, const QString& left, const QString& right);
int tabbedTextWidth(const QFontMetrics& fm, const QString& text);
// The same from the advances of the characters, not laid out: for lists of tens of thousands of entries.
int tabbedTextWidth(TAdvanceTable& advances, QStringView text);
// A target of none is made as a grid without parent, which the caller then owns.
void copyGrid(const TStringGrid* source, TStringGrid*& target);
void insertGridRows(TStringGrid* grid, int position, int count, bool keepFixedColumns);
void insertGridColumns(TStringGrid* grid, int position, int count, bool keepFixedRows);
void appendGridRows(TStringGrid* grid, int count);
void appendGridColumns(TStringGrid* grid, int count);
void appendGridColumn(TStringGrid* grid);
void tiltGrid(TStringGrid* grid, int startColumn, int startRow);
void splitKeyNumberCells(TStringGrid* grid, int column);
bool gridToTable(const TStringGrid* grid, TTable* table, int startColumn, int startRow, bool onlySelected);
void tableToGrid(TTable* table, TStringGrid* grid, int startColumn, int startRow, bool blankPrefix, bool trimColumns);

} // namespace WordWrapUnit
