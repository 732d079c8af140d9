#pragma once

#include <QString>

namespace platform {

// The login name of the user running the program; empty when the system does not know it.
QString userName();
// The machine's host name; empty when unknown.
QString computerName();

// The user's language as a Windows language id: primary language in the low 10 bits, sub-language above;
// 0 when the locale names no language that has such an id.
int userDefaultLangId();

// Stored paths may come from Windows workstations and use "\" between folders.
QString toNativePath(const QString& path);

} // namespace platform
