#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringView>
#include <functional>

class TTableCell;

// What a list window shows, in the order it shows it: the column headers and each row's cell texts, asked for
// one cell at a time. A grid that keeps its rows as strings and one that makes its cells only when they are
// painted serve it alike, so an export reads the rows without a copy of the whole grid.
class TGridRowSource
{
public:
    virtual ~TGridRowSource() = default;
    virtual int rowCount() const = 0;
    virtual int colCount() const = 0;
    // Lines separated by LF stand for the several fixed rows of a grid.
    virtual QString headerText(int col) const = 0;
    virtual QString cellText(int row, int col) const = 0;
    // Every text the column's cells show, each at least once: the widest of them sizes the column. A source of
    // a million rows over a few thousand records names each of its texts once.
    virtual void visitColumnTexts(int col, const std::function<void(QStringView)>& visit) const
    {
        for (int r = 0; r < rowCount(); ++r)
            visit(cellText(r, col));
    }
};

// The texts a model displays.
class TModelRowSource : public TGridRowSource
{
public:
    explicit TModelRowSource(const QAbstractItemModel& model) : m_model(model) {}
    int rowCount() const override { return m_model.rowCount(); }
    int colCount() const override { return m_model.columnCount(); }
    QString headerText(int col) const override
    {
        return m_model.headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QString cellText(int row, int col) const override
    {
        return m_model.data(m_model.index(row, col), Qt::DisplayRole).toString();
    }

private:
    const QAbstractItemModel& m_model;
};

// Rows a table grid shows below its table's own rows (its header), made when they are painted, measured or exported: a
// list of tens of thousands of rows keeps what each row refers to, not a table row with its cells.
class TTableRowSource
{
public:
    virtual ~TTableRowSource() = default;
    virtual int rowCount() const = 0;
    virtual int colCount() const = 0;
    // The cell as a table row would hold it (kind, text or value, bold, hidden); false where the row has none.
    virtual bool cellAt(int row, int col, TTableCell& cell) const = 0;
    // Every cell of the column that is shown, each different one at least once: the widest sizes the column.
    virtual void visitColumnCells(int col, const std::function<void(const TTableCell&)>& visit) const = 0;
};
