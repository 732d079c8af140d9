#pragma once

#include <QByteArray>
#include <memory>

class QWidget;
class TPrintOrder;
class TTable;
class TTableCols;

// The print-selection window as a list print needs it.
class TListPrintSelection
{
public:
    virtual ~TListPrintSelection() = default;
    // Removes every choice button of the window.
    virtual void clearChoices() = 0;
    // PDF chosen, spreadsheet and template editing unavailable, landscape ticked.
    virtual void setListChoices() = 0;
    // The columns as a check list (hidden ones unticked); no list without columns.
    virtual void setFieldList(const TTableCols* columns) = 0;
    // Lays the window out, shows it and waits for it; returns its modal result (1 = OK).
    virtual int showModal() = 0;
};

// How a grid reaches the print selection and output, which the printing layer provides.
class TGridPrinting
{
public:
    virtual ~TGridPrinting() = default;
    // None when the window cannot be made.
    virtual std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget* parentForm, TPrintOrder& order,
                                                                 bool allowSignature) = 0;
    // True when the order's output was made (result 9).
    virtual bool runHtmlOrder(const QByteArray& html, TPrintOrder& order) = 0;
    virtual void signOrOpenOutput(TPrintOrder& order) = 0;
    virtual void showAfterOutput(TPrintOrder& order, QWidget* parentForm) = 0;
    // Prints or exports the table as a list: the print selection, the output and what follows it. The
    // printing layer, which owns the print order, carries it out; here nothing happens.
    virtual void printTableAsList(TTable& table, QWidget* parentForm)
    {
        (void)table;
        (void)parentForm;
    }
};

namespace GridPrinting {
// Not owned; none (the default) leaves list printing unavailable.
void setGridPrinting(TGridPrinting* printing);
TGridPrinting* gridPrinting();
} // namespace GridPrinting
