#pragma once

class TPrintOrder;
class TTable;

// Tables of records handed to a print order: exported as a spreadsheet or filled into a template's list.
namespace MorvekDatasetInfoUnit {

// Outputs the table through the order (the order never frees it); with openAfter the result is opened or
// signed. False when nothing was output.
bool outputTable(TTable* table, TPrintOrder* order, bool openAfter);

} // namespace MorvekDatasetInfoUnit
