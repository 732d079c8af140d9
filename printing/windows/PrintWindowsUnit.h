#pragma once

#include "shell/GridPrinting.h"
#include "shell/PrintServices.h"

// Printing as the shell and the record pages reach it.
namespace PrintWindowsUnit {

class TPrintServices : public shell::PrintServices
{
public:
    // The print selection and after-output windows, and the template list the shell's combos show.
    std::unique_ptr<shell::PrintSelection> openPrintSelect(QWidget* parent, TPrintOrder& order,
                                                           bool allowSignature) override;
    void showAfterOutput(TPrintOrder& order, QWidget* parent) override;
    QList<shell::PrintTemplateEntry> listPrintTemplates(int dataSetKind, int transferType) override;
    int runHtmlOrder(const QString& html, TPrintOrder& order) override;
    void signOrOpenOutput(TPrintOrder& order) override;
    // The receipt of one possession and the handover protocol of a person.
    void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                            std::unique_ptr<TDoneTransfersList> transfers) override;
    void printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers,
                               bool holdingsOverview) override;
    void showLendPrintFields(QWidget* parent) override;
    int editPrintTemplate(QWidget* parent, TPrintOrder& order, int64_t templateId, const QString& title) override;
    bool prepareTemplateSample(TPrintOrder& order, bool handoverOverview, int64_t samplePerson) override;
};

// A grid's list print: the print window with PDF only, the own rendering and the after-output window.
class TGridPrintServices : public TGridPrinting
{
public:
    std::unique_ptr<TListPrintSelection> openPrintSelect(QWidget* parentForm, TPrintOrder& order,
                                                         bool allowSignature) override;
    bool runHtmlOrder(const QByteArray& html, TPrintOrder& order) override;
    void signOrOpenOutput(TPrintOrder& order) override;
    void showAfterOutput(TPrintOrder& order, QWidget* parentForm) override;
    void printTableAsList(TTable& table, QWidget* parentForm) override;
};

// A table's list print through the steps of printing: the selection with the table's columns, then, after OK,
// the output under the busy message and what follows it.
void printTableAsList(TGridPrinting& printing, TTable& table, QWidget* parentForm);

// Installs the printing services and the grids' list print for the rest of the run (in place of the shell's
// placeholders).
void installPrintServices();

} // namespace PrintWindowsUnit
