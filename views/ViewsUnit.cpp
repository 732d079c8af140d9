/*
 * Hands the shell one static services object, then installs the person services.
 */
#include "views/ViewsUnit.h"

namespace ViewsUnit {

void installViewServices()
{
    static TViewServices services;
    shell::setViewServices(&services);
    installPersonServices();
}

} // namespace ViewsUnit
