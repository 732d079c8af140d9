#include "printing/windows/PrintRunUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/TableUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include <QFileInfo>

namespace PrintRunUnit {

namespace {

// Choice buttons and the template preselection are offered by print-selection windows that know them.
template <typename S> void addChoice(S& selection, const TChoice& c)
{
    if constexpr (requires { selection.addChoice(c.caption, c.value, c.enabled, false, c.checked); })
        selection.addChoice(c.caption, c.value, c.enabled, false, c.checked);
}

// -1 when the window cannot tell: then the choice checked beforehand stands.
template <typename S> int checkedChoice(const S& selection)
{
    if constexpr (requires { selection.getChoice(); })
        return selection.getChoice();
    else
        return -1;
}

template <typename S> void preselectTemplate(S& selection, int64_t id)
{
    if constexpr (requires { selection.fillTemplateCombo(id); })
        selection.fillTemplateCombo(id);
}

} // namespace

int runSelection(TPrintOrder& order, const QList<TChoice>& choices, int64_t preselection, bool receiptLook)
{
    std::unique_ptr<shell::PrintSelection> selection =
        shell::printServices().openPrintSelect(UnitMorvek100Win::mainForm(), order, true);
    if (!selection)
        return 0;
    selection->clearChoices();
    for (const TChoice& c : choices)
        addChoice(*selection, c);
    if (receiptLook) {
        selection->setPdfChecked(true);
        selection->setSpreadsheetEnabled(false);
    }
    // No columns to choose: the window leaves its field list out.
    const TTableCols noFields;
    selection->setFieldList(noFields);
    preselectTemplate(*selection, preselection);
    const int result = selection->showWindow();
    if (result == 1) {
        int chosen = checkedChoice(*selection);
        for (int i = 0; chosen < 0 && i < choices.size(); ++i)
            if (choices[i].checked)
                chosen = choices[i].value;
        if (chosen > 0)
            order.choice = static_cast<uint8_t>(chosen);
    }
    return result;
}

bool reportMissingWordTemplate(const TPrintOrder& order)
{
    const TTemplateSolutionRec& solution = order.templateSolution;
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
