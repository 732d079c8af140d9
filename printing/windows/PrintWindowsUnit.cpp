#include "printing/windows/PrintWindowsUnit.h"

namespace PrintWindowsUnit {

void installPrintServices()
{
    static TPrintServices services;
    shell::setPrintServices(&services);
}

} // namespace PrintWindowsUnit
