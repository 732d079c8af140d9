#pragma once

#include <QStringList>

namespace DemoDataGeneratorUnit {

// The names random persons are made of: 77 German or 50 English surnames, 70 or 60 first names (the female
// ones first), 12 departments.
struct TNameLists
{
    QStringList surnames;
    QStringList firstNames;
    QStringList departments;
};
const TNameLists& nameLists(bool german);

} // namespace DemoDataGeneratorUnit
