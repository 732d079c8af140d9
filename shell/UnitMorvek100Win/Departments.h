#pragma once

#include <QString>

namespace UnitMorvek100Win {

// Gives every active person of the department old (exact, case-sensitive) the department new, saved once,
// without history lines. False when a page is editing, write access or the exclusive access was refused,
// or the save failed.
bool renameDepartment(const QString& oldName, const QString& newName);

} // namespace UnitMorvek100Win
