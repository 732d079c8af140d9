#pragma once

#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <algorithm>

// Small makers the record pages share: named fields, labels, menu items and grids, texts that fit their field.
namespace PageWidgets {

inline QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& hint = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(hint);
    return e;
}

inline QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

inline QAction* makeMenuItem(QMenu* menu, const char* name, const QString& caption, bool checkable = false)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    return a;
}

// A grid of the records that go with the page's record: a caption row over one empty row, no fixed column,
// chosen by whole rows.
inline TStringGrid* makeRecordGrid(QWidget* parent, const char* name, int columns)
{
    auto* grid = new TStringGrid(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setColCount(columns);
    grid->setRowCount(2);
    grid->setFixedRows(1);
    grid->setFixedCols(0);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    return grid;
}

// The holder column of a record's holders grid, its first: half of the room its short columns (1 to lastShort)
// leave, at least minWidth; the last column takes the rest. A holder's name with department and number
// ("Zimmermann, Ursula (Biologie/100011)") is cut at a fixed width while the remark beside it stands empty.
inline void fitHolderColumn(TStringGrid* grid, int lastShort, int minWidth)
{
    int shortColumns = 0;
    for (int c = 1; c <= lastShort; ++c)
        shortColumns += grid->colWidth(c);
    grid->setColWidth(0, std::max(minWidth, (grid->viewport()->width() - shortColumns) / 2));
}

// A long text gets a smaller font rather than being cut off; one still too long shows its beginning.
inline void setFitted(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    UnitMorvek100Win::setTextFitFont(edit, text);
    edit->setCursorPosition(0);
}

// A remark's lines in its text area, and the lines as entered: none for an empty area.
inline void setMemoLines(QPlainTextEdit* memo, const QStringList& lines)
{
    memo->setPlainText(lines.join(QLatin1Char('\n')));
}

inline QStringList memoLines(const QPlainTextEdit* memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace PageWidgets
