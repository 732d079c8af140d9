/*
 * Keeps the one program-wide pointer through which list printing reaches its implementation.
 */
#include "shell/GridPrinting.h"

namespace GridPrinting {

namespace {
TGridPrinting* g_printing = nullptr;
}

void setGridPrinting(TGridPrinting* printing)
{
    g_printing = printing;
}

TGridPrinting* gridPrinting()
{
    return g_printing;
}

} // namespace GridPrinting
