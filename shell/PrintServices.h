#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <memory>

class QWidget;
class TDoneTransfersList;
class TOwnerInfo;
class TPrintOrder;
class TTableCols;

// What the shell needs of printing: the print-selection window and the output of a print order.
namespace shell {

// The print-selection window of one order, shown modally and freed after use.
class PrintSelection
{
public:
    virtual ~PrintSelection() = default;
    // Removes every choice button.
    virtual void clearChoices() = 0;
    // A record choice below the earlier ones; showFields shows the field list while it is chosen. Only the
    // low 8 bits of value come back from getChoice.
    virtual void addChoice(const QString& caption, int value, bool enabled, bool showFields, bool checked)
    {
        Q_UNUSED(caption);
        Q_UNUSED(value);
        Q_UNUSED(enabled);
        Q_UNUSED(showFields);
        Q_UNUSED(checked);
    }
    // The value of the checked choice; 0 when none is checked.
    virtual int getChoice() const { return 0; }
    // Lists the templates of the order's kind and transfer mode with that one selected (0: none).
    virtual void fillTemplateCombo(int64_t selectedId) { Q_UNUSED(selectedId); }
    // The columns as a check list (hidden columns unchecked); the list is hidden when there are none.
    virtual void setFieldList(const TTableCols& columns) = 0;
    // The window's choices the shell presets: PDF output, spreadsheet output, landscape, template editing.
    virtual void setPdfChecked(bool on) = 0;
    virtual void setSpreadsheetEnabled(bool on) = 0;
    virtual void setLandscapeChecked(bool on) = 0;
    virtual void setTemplateEditEnabled(bool on) = 0;
    // Lays the window out, applies the template choice and runs it modally; 1 when closed with OK.
    virtual int showWindow() = 0;
    // Preselects the spreadsheet output (an export command).
    virtual void setSpreadsheetChecked(bool on) { Q_UNUSED(on); }
    // The window's caption, in the user's language already.
    virtual void setTitle(const QString& title) { Q_UNUSED(title); }
};

// A print template offered for a data-set kind and transfer type: its name and record id.
using PrintTemplateEntry = QPair<QString, int64_t>;

class PrintServices
{
public:
    virtual ~PrintServices() = default;
    // The selection window for the order; none when printing is not available.
    virtual std::unique_ptr<PrintSelection> openPrintSelect(QWidget* parent, TPrintOrder& order, bool allowSignature);
    // Renders the HTML document through the order as chosen in its window; the result code (9 success).
    virtual int runHtmlOrder(const QString& html, TPrintOrder& order);
    // After a successful output: to the signature pad when the order asks for signing, else opened.
    virtual void signOrOpenOutput(TPrintOrder& order);
    // After an output run: shows an exported file, or offers to keep, rename, move or open the PDF.
    virtual void showAfterOutput(TPrintOrder& order, QWidget* parent);
    // The print templates of that kind and type; with none, one entry of text 214 and id 0.
    virtual QList<PrintTemplateEntry> listPrintTemplates(int dataSetKind, int transferType);
    // The receipt of one possession after a handover or for a selected possession; the order takes over the
    // possession and, when given, the executed transfers.
    virtual void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                                    std::unique_ptr<TDoneTransfersList> transfers);
    // The handover protocol of a person: the executed transfers (none: nothing to list unless holdingsOverview,
    // the person's whole holdings).
    virtual void printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers,
                                       bool holdingsOverview);
    // The window that chooses the columns of the lending overview; the persons page's keys grid shows them too.
    virtual void showLendPrintFields(QWidget* parent);
    // The print-template editor for the template (0: a new one) of the order's record class and transfer type,
    // titled "Druckvorlage: " and title, run modally on parent's form; 1 when a template was saved, 0 when no
    // editor could be opened.
    virtual int editPrintTemplate(QWidget* parent, TPrintOrder& order, int64_t templateId, const QString& title)
    {
        Q_UNUSED(parent);
        Q_UNUSED(order);
        Q_UNUSED(templateId);
        Q_UNUSED(title);
        return 0;
    }
    // Makes the order print as the template editor's sample of a receipt, or with handoverOverview of a person's
    // handover overview, whose person becomes samplePerson when the last one printed holds no keys. False when
    // printing is not available.
    virtual bool prepareTemplateSample(TPrintOrder& order, bool handoverOverview, int64_t samplePerson)
    {
        Q_UNUSED(order);
        Q_UNUSED(handoverOverview);
        Q_UNUSED(samplePerson);
        return false;
    }
};

PrintServices& printServices();
// Installs printing (not owned); nullptr restores the placeholder that prints nothing.
void setPrintServices(PrintServices* services);

} // namespace shell
