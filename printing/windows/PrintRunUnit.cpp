/*
 * Takes a receipt or protocol order through the print selection and reports problems with its
 * template. runSelection creates the window, sets it up from the order, runs it modally and writes
 * the confirmed choice back. The caller then asks reportMissingWordTemplate before it outputs
 * anything, and calls showAfterOutput once the output has succeeded. The order carries the state
 * between these steps.
 */
#include "printing/windows/PrintRunUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/TypesUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include <QFileInfo>

namespace PrintRunUnit {

QString documentName(int transferMode)
{
    const char* german = nullptr;
    switch (transferMode) {
    case tmIssue:
    case tmFound:
    case tmNotDamaged:
        german = "Schlüsselquittung";
        break;
    case tmReturn:
        german = "Rückgabequittung";
        break;
    case tmDamaged:
        german = "Defektmeldung";
        break;
    case tmLost:
        german = "Verlustmeldung";
        break;
    case tmReturnOverview:
        german = "Rückgabeprotokoll";
        break;
    case tmIssueOverview:
        german = "Übergabeprotokoll";
        break;
    default:
        return {};
    }
    return LngUnit::translateGerman(german);
}

QString selectionTitle(int transferMode)
{
    const QString title = LngUnit::translateGerman("Drucken oder exportieren");
    const QString document = documentName(transferMode);
    return document.isEmpty() ? title : title + QStringLiteral(": ") + document;
}

// The order needs its record class and transfer mode before this call, since the title and the
// template list depend on them. It must also outlive the window, which writes into it.
int runSelection(TPrintOrder& order, const QList<TChoice>& choices, int64_t preselection, bool receiptLook)
{
    std::unique_ptr<shell::PrintSelection> selection =
        shell::printServices().openPrintSelect(UnitMorvek100Win::mainForm(), order, true);
    if (!selection)
        return 0;
    // The caption names what the window makes: a receipt, a report of loss or defect, a protocol.
    selection->setTitle(selectionTitle(order.transferMode));
    selection->clearChoices();
    for (const TChoice& c : choices)
        selection->addChoice(c.caption, c.value, c.enabled, false, c.checked);
    if (receiptLook) {
        selection->setPdfChecked(true);
        // Should the spreadsheet be ticked, switching it off moves the tick to PDF.
        selection->setSpreadsheetEnabled(false);
    }
    // No columns to choose: the window leaves its field list out.
    const TTableCols noFields;
    // The list lives until the modal run ends, as the window may keep pointers to its columns.
    selection->setFieldList(noFields);
    selection->fillTemplateCombo(preselection);
    const int result = selection->showWindow();
    if (result == 1)
        order.choice = static_cast<uint8_t>(selection->getChoice());
    return result;
}

bool reportMissingWordTemplate(const TPrintOrder& order)
{
    const TTemplateSolutionRec& solution = order.templateSolution;
    // The file is looked up again here: one that has come back since the template was resolved
    // raises no error, and the print goes on.
    if (solution.status != OutputQuittungUnit::tsWordMissing || QFileInfo::exists(solution.wordFile))
        return false;
    MsgDlgUnit::showError(LngEnv()->translateText(QStringLiteral("Druckvorlage nicht gefunden:"), langGerman).text +
                          QLatin1Char('\r') + solution.wordFile);
    return true;
}

void showAfterOutput(TPrintOrder& order)
{
    shell::printServices().showAfterOutput(order, UnitMorvek100Win::mainForm());
}

} // namespace PrintRunUnit
