#include "printing/MorvekDatasetInfoUnit.h"

namespace MorvekDatasetInfoUnit {

bool outputTable(TTable* table, TPrintOrder* order, bool openAfter)
{
    // Not wired to an output yet: nothing is written, so the caller must not offer a file.
    (void)table;
    (void)order;
    (void)openAfter;
    return false;
}

} // namespace MorvekDatasetInfoUnit
