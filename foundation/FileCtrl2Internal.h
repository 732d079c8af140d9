#pragma once

// Seams of FileCtrl2 for its tests; not for use by other units.

#include <QStringList>

namespace FileCtrl2::internal {

// The rename(2) behind every atomic replacement. A test installs one that fails to show that the old file
// survives; nullptr restores the system's. Answers the previous function (nullptr for the system's).
using RenameFunction = int (*)(const char* from, const char* to);
RenameFunction setRenameFunction(RenameFunction function);

// The fsync(2) behind every flush of a replacement to disk; a test counts the calls. nullptr restores the
// system's. Answers the previous function.
using SyncFunction = int (*)(int fd);
SyncFunction setSyncFunction(SyncFunction function);

QStringList pendingDeletes();

// From this size on an older backup being replaced is set aside and removed in the background; a test sets a
// small size to see it with small files. A negative size restores the default. Answers the previous size.
qint64 setBackupAsideMinSize(qint64 size);
// Returns once every file handed to the background removal is gone.
void waitForBackgroundRemovals();

} // namespace FileCtrl2::internal
