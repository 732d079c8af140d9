#pragma once

// Seams of WideSLUnit for its tests; not for use by other units.

#include <QString>

namespace WideSLUnit::internal {

// The folder below which the per-user temporary folder is made (default: the system's temporary location).
// Forgets the instance folder without removing it, releasing its lock, as if the instance had crashed.
void setTempParent(const QString& parent);
// The per-user folder (with trailing "/"), made private on first use; '' when it is unsafe or cannot be made.
QString privateTempRoot();
void removeOrphanFolders();

// Removes one folder of the per-user folder with everything in it. A test installs one that fails; nullptr
// restores the real one. Answers the previous function.
using RemoveFolderFunction = bool (*)(const QString& name);
RemoveFolderFunction setRemoveFolderFunction(RemoveFolderFunction function);

} // namespace WideSLUnit::internal
