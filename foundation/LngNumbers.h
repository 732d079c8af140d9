#pragma once

#include <QString>
#include <cstdint>

namespace LngUnit {

// A number with its digits grouped as the program's language writes them: "1.048.576" in German, "1,048,576" in
// English; ungrouped while no language is chosen.
QString groupedNumber(int64_t number);

} // namespace LngUnit
