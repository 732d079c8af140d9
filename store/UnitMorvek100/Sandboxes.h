#pragma once

#include <QString>

// Sandboxes: a copy of the current data in a new client folder of the data root, on which everything may be
// tried and which is deleted again when the sandbox is closed.
namespace UnitMorvek100 {

// Writes a copy of the open data file (under its own file name) and of every history file into folder, under
// the data file's write lock. False without an open main store, when the folder cannot be made, the lock is
// refused or a copy fails.
bool copyDataToFolder(const QString& folder);

// Makes a sandbox folder, copies the data into it and registers it as the client to open. A failed copy
// leaves the folder in place.
bool createSandbox();

// When the current client is a sandbox: deletes its folder and removes its register entry. Only a real
// folder directly in the data root, named as the program names sandbox folders and holding nothing but plain
// files and folders, is deleted, and no link is followed; anything else is refused and kept, with its entry.
// True when the sandbox is gone, or the current client is no sandbox.
bool closeSandbox();

} // namespace UnitMorvek100
