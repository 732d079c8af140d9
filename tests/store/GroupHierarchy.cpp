/*
 * Fills a store with a fixed tree of groups, keys, cylinders, doors and persons for tests. Small
 * helpers make one element with its links and append its id to the public lists, and the main loop
 * puts the three houses together from them. Calling build again on the same object would append to
 * those lists, which hold 12 groups, 10 doors and 22 keys after one run.
 */
#include "tests/store/GroupHierarchy.h"

#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"

namespace morvek::test {

namespace {

constexpr int DoorClass = 3, KeyClass = 4, PersonClass = 5, CylinderClass = 6, GroupClass = 7;

} // namespace

void TGroupHierarchy::subgroup(TMiniDB& db, int64_t upper, int64_t lower)
{
    // Linked on the upper group alone, unlike cylinders and keys, so that the way down is stored
    // and the way up is not.
    db.addLinkOneWay(upper, lower, GroupClass);
}

void TGroupHierarchy::build(TMiniDB& db, int32_t system)
{
    const auto record = [&](int recordClass, const QByteArray& name) {
        const int64_t id = db.newNamedRecord(recordClass, name, {});
        db.setKeySystemId(id, system);
        return id;
    };
    const auto group = [&](const QByteArray& name, int64_t upper, const QByteArray& keyName, const char* type) {
        const int64_t g = record(GroupClass, name);
        groups.push_back(g);
        if (upper != 0)
            subgroup(db, upper, g);
        const int64_t k = record(KeyClass, keyName);
        db.setValue(k, "kt", type);
        db.link(g, k, GroupClass, KeyClass);
        // Pushed last on purpose: right after group() returns, keys.back() is that group's key.
        // The callers use this for systemKey and for the persons who hold a key; a door() in
        // between would put its single key there.
        keys.push_back(k);
        return g;
    };
    const auto person = [&](const QByteArray& name, int64_t key) {
        const int64_t p = db.newNamedRecord(PersonClass, name, {});
        db.link(p, key, PersonClass, KeyClass);
        persons.push_back(p);
    };
    // A door with its cylinder in the groups, and the cylinder's single key.
    const auto door = [&](const QByteArray& name, const QList<int64_t>& in) {
        const int64_t d = record(DoorClass, name);
        const int64_t c = record(CylinderClass, "Z " + name);
        db.link(d, c, DoorClass, CylinderClass);
        for (int64_t g : in)
            db.link(g, c, GroupClass, CylinderClass);
        const int64_t k = record(KeyClass, "ES " + name);
        db.setValue(k, "kt", "1");
        db.link(c, k, CylinderClass, KeyClass);
        doors.push_back(d);
        cylinders.push_back(c);
        keys.push_back(k);
        return std::pair{d, c};
    };

    systemGroup = group("Anlage", 0, "GHS", "5");
    systemKey = keys.back();
    const int64_t north = group("Nord", systemGroup, "HS Nord", "4");
    person("Anna", keys.back());
    person("Bert", keys.back());
    const int64_t south = group("Süd", systemGroup, "HS Süd", "4");
    int64_t house2 = 0;
    for (int n = 1; n <= 3; ++n) {
        const QByteArray house = "Haus " + QByteArray::number(n);
        // Houses 1 and 2 go under Nord, house 3 under Süd.
        const int64_t building = group(house, n < 3 ? north : south, "HGS " + house, "3");
        const auto [entrance, entranceCylinder] = door(house + " Eingang", {building});
        std::vector<int64_t> floors;
        for (int m = 1; m <= 2; ++m) {
            const QByteArray floor = house + " OG " + QByteArray::number(m);
            floors.push_back(group(floor, building, "GS " + floor, "2"));
            if (n == 1 && m == 1)
                person("Carla", keys.back());
            const auto [room, roomCylinder] = door(floor + " Raum", {floors.back()});
            if (n == 1 && m == 1) {
                room11 = room;
                room11Cylinder = roomCylinder;
                floor11 = floors.back();
            }
        }
        if (n == 1) {
            entrance1 = entrance;
            entrance1Cylinder = entranceCylinder;
            door(house + " Treppe", {floors[0], floors[1]});
        }
        // Remembers house 2 for the next turn, in which the second floor of house 3 is linked
        // under it as well. The order of the loop makes sure that house2 is set by then.
        if (n == 2)
            house2 = building;
        else if (n == 3)
            subgroup(db, house2, floors[1]);
    }
}

} // namespace morvek::test
