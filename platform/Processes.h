#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Starts a program with its arguments handed over one by one (no shell ever sees them), working in the
// program's own folder. With wait, blocks until it ends. True when it started.
bool startProgram(const QString& exe, const QStringList& args, bool wait);

// Raises or lowers this process's scheduling priority; true when the system accepted it.
bool setProcessPriority(bool high);

} // namespace platform
