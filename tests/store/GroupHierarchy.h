#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <vector>

class TMiniDB;

namespace morvek::test {

// A master-key hierarchy of one locking system, five levels deep, built as the groups page writes it (a subgroup
// link on the upper group only; cylinders and keys linked both ways):
//   system group "Anlage" with the system master key "GHS" (type 5),
//   area groups "Nord" (area master key "HS Nord", held by "Anna" and "Bert") and "Süd" ("HS Süd"),
//   building groups "Haus 1", "Haus 2" under Nord and "Haus 3" under Süd, each with a building key "HGS Haus n",
//   floor groups "Haus n OG 1" and "Haus n OG 2" under each building, each with a floor key "GS Haus n OG m",
//   held by "Carla" for Haus 1 OG 1;
//   each building's entrance door "Haus n Eingang" with a cylinder in the building group, each floor's room door
//   "Haus n OG m Raum" with a cylinder in the floor group; every cylinder has its own single key "ES <door>".
//   The stairwell "Haus 1 Treppe" lies in both floor groups of Haus 1, and the floor group "Haus 3 OG 2" also
//   belongs to Haus 2 (a group with two upper groups).
struct TGroupHierarchy
{
    void build(TMiniDB& db, int32_t system);
    // A group linked under another, on the upper group only.
    static void subgroup(TMiniDB& db, int64_t upper, int64_t lower);

    int64_t systemGroup = 0, systemKey = 0;
    std::vector<int64_t> groups, keys, cylinders, doors, persons;
    int64_t entrance1 = 0, entrance1Cylinder = 0; // "Haus 1 Eingang"
    int64_t room11 = 0, room11Cylinder = 0;       // "Haus 1 OG 1 Raum"
    int64_t floor11 = 0;                          // the floor group "Haus 1 OG 1"
};

} // namespace morvek::test
