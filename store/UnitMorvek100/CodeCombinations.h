#pragma once

#include <QString>
#include <QStringList>

namespace UnitMorvek100 {

// More codes than this are not produced: a few long layers multiply into millions.
constexpr int MaxCodeCombinations = 100000;

// Expands stacked digit layers ("12;34": base layer, then layers that add to it, last decimal digit of the
// running sum per position) into every code a cylinder so pinned accepts, depth first. With skipTwoFields
// only the text after the second TAB counts. The list is cleared first. False when the limit cut the list
// short (the list then holds the first `limit` codes).
bool expandCodeCombinations(const QString& text, bool skipTwoFields, QStringList& list,
                            int limit = MaxCodeCombinations);

} // namespace UnitMorvek100
