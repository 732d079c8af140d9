#pragma once

#include "shell/PrintServices.h"

// Printing as the shell and the record pages reach it.
namespace PrintWindowsUnit {

class TPrintServices : public shell::PrintServices
{
};

// Installs the printing services for the rest of the run (in place of the shell's placeholder).
void installPrintServices();

} // namespace PrintWindowsUnit
