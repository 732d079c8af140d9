#include "foundation/LngUnitForms.h"
