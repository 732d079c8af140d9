/*
 * Connects the printing interfaces of the shell and of the grids to the units that do the
 * printing. Single receipts, handover protocols, the template editor and the after-output window
 * are handed on to their own units, while a grid's list print is run here from the selection
 * window to the finished output. The grid services reach selection, rendering and output through
 * the same services object that the shell gets, so both take one path. installPrintServices
 * registers these objects.
 */
#include "printing/windows/PrintWindowsUnit.h"

#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "platform/WaitPanel.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "printing/PrintTemplatesUnit.h"
#include "printing/SignaturePadUnit.h"
#include "printing/WordDocOLEUnit.h"
#include "printing/windows/AfterPDFFrameUnit.h"
#include "printing/windows/HandoverProtocolFieldsFrameUnit.h"
#include "printing/windows/HtmlEditorFrameUnit.h"
#include "printing/windows/PrintSelectEinzelquittungUnit.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "printing/windows/PrintSelectHandoverProtocolUnit.h"
#include "printing/windows/ReceiptFilesUnit.h"
#include "shell/WindowFrameUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

namespace PrintWindowsUnit {

std::unique_ptr<shell::PrintSelection> TPrintServices::openPrintSelect(QWidget* parent, TPrintOrder& order,
                                                                       bool allowSignature)
{
    return PrintSelectFrameUnit::newPrintSelection(parent, order, allowSignature);
}

void TPrintServices::showAfterOutput(TPrintOrder& order, QWidget* parent)
{
    AfterPDFFrameUnit::showAfterOutput(&order, parent);
}

QList<shell::PrintTemplateEntry> TPrintServices::listPrintTemplates(int dataSetKind, int transferType)
{
    QStringList names;
    QList<int64_t> ids;
    PrintTemplatesUnit::fillTemplateList(static_cast<uint8_t>(dataSetKind), transferType, names, ids);
    QList<shell::PrintTemplateEntry> list;
    // The names and ids come back as two parallel lists and are joined by index. The loop ends
    // with the shorter one, so a name without an id is dropped instead of being read past the end.
    for (int i = 0; i < names.size() && i < ids.size(); ++i)
        list.append({names.at(i), ids.at(i)});
    return list;
}

int TPrintServices::runHtmlOrder(const QString& html, TPrintOrder& order)
{
    return PrintSelectUnit::renderHtmlToPdf(html, &order).code;
}

void TPrintServices::signOrOpenOutput(TPrintOrder& order)
{
    OutputQuittungUnit::openOrSign(&order);
}

namespace {

// The print window as a grid's list print sets it up.
class TListSelection : public TListPrintSelection
{
public:
    explicit TListSelection(std::unique_ptr<shell::PrintSelection> selection) : m_selection(std::move(selection)) {}
    void clearChoices() override { m_selection->clearChoices(); }
    void setListChoices() override
    {
        m_selection->setPdfChecked(true);
        m_selection->setSpreadsheetEnabled(false);
        m_selection->setTemplateEditEnabled(false);
        m_selection->setLandscapeChecked(true);
        // The list's templates, else the standard one: the box is never shown empty.
        m_selection->fillTemplateCombo(0);
    }
    // A table without columns leaves the window's field list as it is.
    void setFieldList(const TTableCols* columns) override
    {
        if (columns)
            m_selection->setFieldList(*columns);
    }
    int showModal() override { return m_selection->showWindow(); }

private:
    std::unique_ptr<shell::PrintSelection> m_selection;
};

// One object, made on first use and kept until the program ends, because the shell is given its
// address.
TPrintServices& services()
{
    static TPrintServices s;
    return s;
}

} // namespace

std::unique_ptr<TListPrintSelection> TGridPrintServices::openPrintSelect(QWidget* parentForm, TPrintOrder& order,
                                                                         bool allowSignature)
{
    std::unique_ptr<shell::PrintSelection> selection = services().openPrintSelect(parentForm, order, allowSignature);
    // With no window there is nothing to wrap; printTableAsList takes the null as the end of the
    // print.
    if (!selection)
        return nullptr;
    return std::make_unique<TListSelection>(std::move(selection));
}

bool TGridPrintServices::runHtmlOrder(const QByteArray& html, TPrintOrder& order)
{
    return services().runHtmlOrder(QString::fromUtf8(html), order) == rOk;
}

void TGridPrintServices::signOrOpenOutput(TPrintOrder& order)
{
    services().signOrOpenOutput(order);
}

void TGridPrintServices::showAfterOutput(TPrintOrder& order, QWidget* parentForm)
{
    services().showAfterOutput(order, parentForm);
}

// Passes itself as the printing, so the steps of printTableAsList come back to the overrides of
// this class.
void TGridPrintServices::printTableAsList(TTable& table, QWidget* parentForm)
{
    PrintWindowsUnit::printTableAsList(*this, table, parentForm);
}

void printTableAsList(TGridPrinting& printing, TTable& table, QWidget* parentForm)
{
    TPrintOrder order;
    // The title is read from the table when it is asked for, so the table has to outlive the
    // order, which is local to this function.
    order.documentTitle = [&table](int) { return table.tableText; };
    std::unique_ptr<TListPrintSelection> selection = printing.openPrintSelect(parentForm, order, false);
    if (!selection)
        return;
    order.transferMode = tmList;
    selection->clearChoices();
    selection->setListChoices();
    // The header row's texts go into the column captions first, so the columns already carry them
    // when the field list is set. Without a header row the captions stay unchanged.
    if (TTableRow* header = table.firstHeaderRow())
        header->copyTextsToCaptions(table.cols());
    selection->setFieldList(table.cols());
    const int result = selection->showModal();
    // The window is destroyed before the result is looked at, so it is gone while the list is
    // rendered.
    selection.reset();
    if (result != 1)
        return;
    // Saved elsewhere, the list is offered under its title and the day, as every other print.
    if (!table.tableText.isEmpty())
        order.documentName = FileCtrl2::proposedOutputName({table.tableText});
    const bool done = PrintSelectUnit::runWithProgress(order, [&] {
        QByteArray html;
        table.toHtmlDocument(html, table.tableText);
        // A printed list says what it is and of when; the grid itself shows neither.
        QString today;
        ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
        QString heading;
        if (!table.tableText.isEmpty())
            heading =
                QStringLiteral("<h2>") + TableUnit::htmlCellText(table.tableText, false) + QStringLiteral("</h2>");
        heading += QStringLiteral("<p>") + TableUnit::htmlCellText(today, false) + QStringLiteral("</p>");
        // The heading goes directly behind the opening tag, whose six characters are skipped:
        // found at 40, it is inserted at 46. The bare tag is matched; without it the list is
        // output with no heading.
        const qsizetype body = html.indexOf("<body>");
        if (body >= 0)
            html.insert(body + 6, heading.toUtf8());
        return printing.runHtmlOrder(html, order);
    });
    // An output that was not done ends here, without notes, signing, opening or the after-output
    // window.
    if (!done)
        return;
    // Whoever renders the list notes what it lacks in the order; the list is shown with it, as a receipt is.
    OutputQuittungUnit::tellOutputNotes(order);
    printing.signOrOpenOutput(order);
    printing.showAfterOutput(order, parentForm);
}

void installPrintServices()
{
    static TGridPrintServices grids;
    shell::setPrintServices(&services());
    GridPrinting::setGridPrinting(&grids);
    WordDocOLEUnit::installWordStarter();
    SignaturePadUnit::installSignaturePad();
    // Deleting a person takes the person's receipt files with it; the page's other services stay as installed.
    static ReceiptFilesUnit::TReceiptPersonServices personServices(&shell::personServices());
    // The wrapper is built once, around the services found on the first call. A second call
    // installs the same wrapper, which still forwards to those services and not to itself.
    shell::setPersonServices(&personServices);
}

void TPrintServices::printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                                        std::unique_ptr<TDoneTransfersList> transfers)
{
    PrintSelectEinzelquittungUnit::printSingleReceipt(std::move(possession), std::move(transfers));
}

void TPrintServices::printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers,
                                           bool holdingsOverview)
{
    PrintSelectHandoverProtocolUnit::printHandoverProtocol(personId, std::move(transfers), holdingsOverview);
}

int TPrintServices::editPrintTemplate(QWidget* parent, TPrintOrder& order, int64_t templateId, const QString& title)
{
    TWindowFrame* editor =
        THtmlEditorFrame::showEditor(PrintSelectFrameUnit::hostFormFor(parent), templateId, &order, title);
    if (!editor)
        return 0;
    // The result is taken before the editor is deleted, since the window is owned here.
    const int result = editor->showModal();
    delete editor;
    return result;
}

bool TPrintServices::prepareTemplateSample(TPrintOrder& order, bool handoverOverview, int64_t samplePerson)
{
    // A single receipt needs no person here; the choice and the routine that prints it are enough.
    if (!handoverOverview) {
        order.choice = PrintSelectEinzelquittungUnit::ReceiptChoice;
        order.printRoutine = [](TPrintOrder& o) { PrintSelectEinzelquittungUnit::print(&o); };
        return true;
    }
    TSelWin_HandoverProtocol& selection = PrintSelectHandoverProtocolUnit::getSelWin();
    TMiniDB* db = UnitMorvek100::mainDB();
    // The person of the last protocol is kept while that record still has a key text. With no
    // person yet, no database or an empty key text, the given sample person takes over.
    if (selection.personId == 0 || !db || db->peekLinkText(selection.personId, RecordClass::Key).isEmpty())
        selection.personId = samplePerson;
    order.choice = PrintSelectHandoverProtocolUnit::ThisPersonChoice;
    // Without a handover behind the sample, the person's holdings stand in.
    order.holdingsOverview = true;
    // The routine captures nothing and fetches the shared selection when it runs, so it prints the
    // person set there at that time. The number that print returns is dropped.
    order.printRoutine = [](TPrintOrder& o) { PrintSelectHandoverProtocolUnit::getSelWin().print(&o); };
    return true;
}

void TPrintServices::showLendPrintFields(QWidget* parent)
{
    THandoverProtocolFieldsFrame frame;
    frame.showWindow(parent);
}

} // namespace PrintWindowsUnit
