#pragma once

namespace MiniDBUnit {

// Whether a record keeps its lock once its save ended: a record that exists and was not saved does, since its edit
// stays open for another Save or for Abort, which gives the lock back. A saved record gives it back, and so does a
// new one whose save failed: it is gone, and the next Save makes it anew.
inline bool keepsLockAfterSave(bool isNew, bool saved)
{
    return !isNew && !saved;
}

} // namespace MiniDBUnit
