/*
 * Holds the one run state, built on the first call.
 */
#include "store/RunStateUnit.h"

namespace RunStateUnit {

TRunState& runState()
{
    static TRunState state;
    return state;
}

} // namespace RunStateUnit
