#pragma once

#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "shell/GridPrinting.h"

#include <QString>
#include <memory>

namespace morvek::test {

// The list print of a grid as far as the page hands it over: the window answers OK and the HTML is rendered by the
// own engine (or the converter) into pdf.
struct OwnEngineListPrinting : TGridPrinting
{
    std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget*, TPrintOrder&, bool) override
    {
        struct Confirming : TListPrintSelection
        {
            void clearChoices() override {}
            void setListChoices() override {}
            void setFieldList(const TTableCols*) override {}
            int showModal() override { return 1; }
        };
        return std::make_unique<Confirming>();
    }
    bool runHtmlOrder(const QByteArray& html, TPrintOrder& order) override
    {
        order.hasImages = ownEngine;
        order.landscape = landscape;
        order.pdfFileName = pdf;
        return PrintSelectUnit::renderHtmlToPdf(QString::fromUtf8(html), &order).code <= rOk;
    }
    void signOrOpenOutput(TPrintOrder&) override {}
    void showAfterOutput(TPrintOrder&, QWidget*) override {}
    QString pdf;
    // False: through the converter, as a list without pictures goes.
    bool ownEngine = true;
    // As the window's landscape box was left.
    bool landscape = false;
};

} // namespace morvek::test
