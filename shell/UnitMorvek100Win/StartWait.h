#pragma once

#include <QString>

// The main window's support for the start: the switch "wait" and the separate start-up loader.
namespace UnitMorvek100Win {

// With "wait=<n>" (n above 0) sleeps min(n, 10) x 4 times 250 ms, letting the window breathe after each,
// and stops early when the program terminates. Any other value waits not at all.
void waitAtStart();
// How many quarter seconds that wait takes for a switch value.
int waitQuarterSeconds(const QString& value);

// There is no separate loader program here, so there is no loader window to close.
void closeLoaderWindow();

} // namespace UnitMorvek100Win
