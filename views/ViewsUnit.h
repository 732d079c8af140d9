#pragma once

#include "shell/ViewServices.h"

// The views as the shell and the pages reach them.
namespace ViewsUnit {

class TViewServices : public shell::ViewServices
{
public:
};

// Installs the views into the shell for the rest of the run.
void installViewServices();

} // namespace ViewsUnit
