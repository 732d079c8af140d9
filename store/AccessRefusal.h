#pragma once

#include <QString>

// What stood in the way of the last write access that was refused, for the one message the user gets about it.
namespace AccessProtectUnit {

// The message for the last refused write access, in the user's language: what stands in the way (another
// workstation holding the write lock, a data folder that cannot be written, a folder swapped meanwhile) and what
// to do about it.
QString refusalText();
// True when the last write access asked for was refused and the refusal was shown to the user then; the caller's
// own message about it would be a second one.
bool refusalTold();

} // namespace AccessProtectUnit
