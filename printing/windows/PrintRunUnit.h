#pragma once

#include <QList>
#include <QString>
#include <cstdint>

class TPrintOrder;

// What the receipt and protocol prints share: their print-selection window and its outcome.
namespace PrintRunUnit {

struct TChoice
{
    QString caption;
    int value = 0;
    bool enabled = true;
    bool checked = false;
};

// The name of the document an order of that transfer mode makes, in the user's language; '' for other modes.
QString documentName(int transferMode);
// The print selection's caption: what it does, and the document it makes where the mode names one.
QString selectionTitle(int transferMode);

// Opens the print selection for the order on the main window with the choices (no field list) and the
// template preselected, and runs it; its modal result (1 confirmed), 0 when no window could be made. A
// confirmed window leaves the checked choice in the order. receiptLook: PDF ticked, no spreadsheet.
int runSelection(TPrintOrder& order, const QList<TChoice>& choices, int64_t preselection, bool receiptLook);
// A chosen Word template whose file is gone: shows the error with its path; true then.
bool reportMissingWordTemplate(const TPrintOrder& order);
void showAfterOutput(TPrintOrder& order);

} // namespace PrintRunUnit
