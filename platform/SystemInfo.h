#pragma once

#include <QString>

namespace platform {

// The login name of the user running the program; empty when the system does not know it.
QString userName();
// The machine's host name; empty when unknown.
QString computerName();

// Stored paths may come from Windows workstations and use "\" between folders.
QString toNativePath(const QString& path);

} // namespace platform
