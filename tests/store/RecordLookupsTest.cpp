#include "store/UnitMorvek100/RecordLookups.h"

#include "store/MandantUnitRelations.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/store/GroupHierarchy.h"
#include "tests/store/LockingFixture.h"

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

using V = std::vector<int64_t>;

class RecordLookupsTest : public LockingFixture
{
protected:
    void SetUp() override
    {
        LockingFixture::SetUp();
        for (QString& name : LockingSystemNames)
            name.clear();
        refreshVocabulary();
        UserAuthUnit::CurrentUserAuth() = TUserAuth();
    }
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth() = TUserAuth();
        LockingFixture::TearDown();
    }
    template <typename F> auto changed(F&& f)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        return f();
    }
};

TEST_F(RecordLookupsTest, FindingByNormalisedNames)
{
    EXPECT_EQ(normalizeName("\t haupt   gebäude \x01"), "HAUPT GEBÄUDE");
    const int64_t main = add(2, "Haupt Gebäude");
    EXPECT_EQ(findRecordByName("  haupt   gebäude ", 2, 0), main);
    EXPECT_EQ(findRecordByName("  haupt   gebäude ", 2, main), 0);
    EXPECT_EQ(findRecordByName("   ", 2, 0), 0);
    EXPECT_EQ(findBuildingByName("haupt   gebäude"), 0); // blanks inside are not reduced there
    EXPECT_EQ(findBuildingByName(" haupt gebäude "), main);

    EXPECT_EQ(findDoorByName("d3", 0, 0), d3);
    EXPECT_EQ(findDoorByName("d3", nord, 0), 0);
    EXPECT_EQ(findDoorByName("d3", 0, d3), 0);
    EXPECT_EQ(findRecordByNameInSystem("c5", 6, 4, 0), c5);
    EXPECT_EQ(findRecordByNameInSystem("c5", 6, 3, 0), 0);
    EXPECT_EQ(findRecordByDisplayNameInSystem("C1", 6, 3, 0), c1);
    setValue(c1, "len", "30 / 35");
    EXPECT_EQ(findCylinderByNameAndLength("c1", 3, "30  /  35 "), c1);
    EXPECT_EQ(findCylinderByNameAndLength("c1", 3, "30"), 0);
    setValue(q, "Nr", "ab-7");
    EXPECT_EQ(findPersonByNumber("AB-7", 0), q);
    EXPECT_EQ(findPersonByNumber("AB-7", q), 0);
    EXPECT_EQ(findPersonWithKeys(q, false), p);
    EXPECT_EQ(findPersonWithKeys(bunch, false), bunch); // it has keys itself
}

TEST_F(RecordLookupsTest, GroupsKeysAndDoorKeys)
{
    TItemList visited;
    EXPECT_EQ(collectGroupTree(g1, visited)->ids(), (V{g2}));
    EXPECT_EQ(visited.ids(), (V{g1, g2}));
    EXPECT_EQ(getLinkedGroups(g1)->ids(), (V{g2}));
    EXPECT_EQ(getKeysOfGroupTree(g2)->ids(), (V{k1}));
    TItemList groups;
    groups.add(g1);
    expandWithLinkedGroups(groups);
    EXPECT_EQ(groups.ids(), (V{g1, g2}));
    EXPECT_EQ(getGroupsOfRelatedRecords(p)->ids(), (V{g1}));
    EXPECT_EQ(getCylindersOfRelatedRecords(p)->ids(), (V{c1}));

    // The master key of the cylinder's system joins once; bunches of the keys at the end.
    EXPECT_EQ(collectKeysForDoor(d1, true, true)->ids(), (V{k1, m, bunch}));
    EXPECT_EQ(collectKeysForDoor(d1, false, false)->ids(), (V{k1}));
    EXPECT_EQ(collectKeysForDoor(d5, true, false)->ids(), (V{m, k1})); // direct link, then through G2's tree
    const int64_t bare = add(3, "bare", 3);
    EXPECT_EQ(collectKeysForDoor(bare, true, false)->ids(), (V{m})); // no cylinder: the door's own system

    int count = 0;
    EXPECT_EQ(findSingleKey(bunch, count), k1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(getKeysAndBunches(p)->ids(), (V{k1}));
    TItemList withBunch;
    withBunch.add(bunch);
    addKeysOfBunches(withBunch);
    EXPECT_EQ(withBunch.ids(), (V{bunch, k1, m}));
}

// A cylinder is opened by exactly the keys that reach it: its own, its groups' and those of every group above them,
// never a subgroup's.
TEST_F(RecordLookupsTest, ACylindersKeysAreTheKeysThatReachIt)
{
    TGroupHierarchy h;
    h.build(db(), 7);
    const auto names = [&](const TItemList& ids, bool sorted = false) {
        QStringList list;
        for (int64_t id : ids.ids())
            list << QString::fromUtf8(db().getName(id));
        if (sorted)
            list.sort();
        return list.join(QStringLiteral(", ")).toStdString();
    };
    const auto eachPairAgrees = [&] {
        for (int64_t c : h.cylinders) {
            const auto keys = getKeysOfRecordWithGroups(c);
            for (int64_t k : h.keys)
                EXPECT_EQ(keys->contains(k), MandantUnit::getReachedCylinders(k, true, true)->contains(c))
                    << db().getName(k).constData() << " / " << db().getName(c).constData();
        }
    };
    eachPairAgrees();
    const std::string entrance = "ES Haus 1 Eingang, HGS Haus 1, HS Nord, GHS";
    EXPECT_EQ(names(*getKeysOfRecordWithGroups(h.entrance1Cylinder)), entrance);
    EXPECT_EQ(names(*collectKeysForDoor(h.entrance1, true, false)), entrance);
    EXPECT_EQ(names(*collectKeysForDoor(h.room11, true, false)),
              "ES Haus 1 OG 1 Raum, GS Haus 1 OG 1, HGS Haus 1, HS Nord, GHS");
    EXPECT_EQ(names(*getKeysOfGroupTree(h.floor11)), "GS Haus 1 OG 1, HGS Haus 1, HS Nord, GHS");
    // A floor group under Haus 3 and Haus 2.
    const int64_t shared = db().findByName("Z Haus 3 OG 2 Raum", 6, 0);
    EXPECT_EQ(names(*getKeysOfRecordWithGroups(shared), true),
              "ES Haus 3 OG 2 Raum, GHS, GS Haus 3 OG 2, HGS Haus 2, HGS Haus 3, HS Nord, HS Süd");

    // A loop of groups: the floor group holds the system group again, so its key reaches every cylinder.
    TGroupHierarchy::subgroup(db(), h.floor11, h.systemGroup);
    eachPairAgrees();
    EXPECT_TRUE(getKeysOfRecordWithGroups(h.entrance1Cylinder)->contains(db().findByName("GS Haus 1 OG 1", 4, 0)));
}

// A door is opened by exactly the keys that list it among their doors, master keys included: a door with
// cylinders of two systems, a door whose own system is not its cylinder's, a door without a cylinder, and a
// system with two master keys.
TEST_F(RecordLookupsTest, ADoorsKeysAreTheKeysWhoseDoorsHoldIt)
{
    TGroupHierarchy h;
    h.build(db(), 7);
    const auto record = [&](int recordClass, const QByteArray& name, int32_t system) {
        const int64_t id = db().newNamedRecord(recordClass, name, {});
        db().setKeySystemId(id, system);
        return id;
    };
    const auto masterKey = [&](const QByteArray& name, int32_t system) {
        const int64_t k = record(4, name, system);
        db().setValue(k, "kt", "5");
        h.keys.push_back(k);
        return k;
    };
    const int64_t otherMaster = masterKey("GHS Anlage 8", 8);
    const int64_t secondMaster = masterKey("GHS 2", 7);
    // An entrance with a cylinder of system 7 first and one of system 8 second.
    const int64_t twoSystems = record(3, "Tor", 7);
    for (int32_t system : {7, 8}) {
        const int64_t c = record(6, "Z Tor " + QByteArray::number(system), system);
        db().link(twoSystems, c, 3, 6);
    }
    // A door of system 8 whose only cylinder is of system 7, and a door of system 8 without a cylinder.
    const int64_t ownSystem = record(3, "Archiv", 8);
    db().link(ownSystem, record(6, "Z Archiv", 7), 3, 6);
    const int64_t noCylinder = record(3, "Lager", 8);
    h.doors.insert(h.doors.end(), {twoSystems, ownSystem, noCylinder});

    for (int64_t d : h.doors) {
        const auto keys = collectKeysForDoor(d, true, false);
        for (int64_t k : h.keys)
            EXPECT_EQ(keys->contains(k), MandantUnit::getKeyDoors(k)->contains(d))
                << db().getName(k).constData() << " / " << db().getName(d).constData();
    }
    for (int64_t d : {twoSystems, ownSystem}) {
        const auto keys = collectKeysForDoor(d, true, false);
        for (int64_t k : {h.systemKey, secondMaster, otherMaster})
            EXPECT_TRUE(keys->contains(k)) << db().getName(k).constData() << " / " << db().getName(d).constData();
    }
    EXPECT_TRUE(collectKeysForDoor(noCylinder, true, false)->contains(otherMaster));
    EXPECT_FALSE(collectKeysForDoor(noCylinder, true, false)->contains(h.systemKey));
}

TEST_F(RecordLookupsTest, UnlinkingWhatIsCoveredAnyway)
{
    link(k1, d1); // also reached through C1
    link(k1, d2); // also reached through G1 and C2
    EXPECT_EQ(changed([&] { return unlinkCoveredDoors(k1); }), 2);
    EXPECT_EQ(changed([&] { return unlinkCoveredDoors(k1); }), 0);
    EXPECT_TRUE(db().isLinkedTo(k1, 3, d3));
    EXPECT_FALSE(db().isLinkedTo(d1, 4, k1));

    // G2 leads back to G1: G1's own cylinder is not covered by that, only C5 that G2 provides.
    link(g1, c5);
    EXPECT_EQ(changed([&] { return unlinkCoveredCylinders(g1); }), 1);
    EXPECT_TRUE(db().isLinkedTo(g1, 6, c2));
    EXPECT_FALSE(db().isLinkedTo(g1, 6, c5));
    EXPECT_EQ(changed([&] { return unlinkCoveredCylinders(g1); }), 0);

    setValue(c4, "k603", "X1");
    setValue(c1, "k603", "X1");
    const int64_t key = add(4, "New", 3);
    EXPECT_EQ(changed([&] { return findCylinderForKey(key, "X1"); }), 2);
    EXPECT_TRUE(db().isLinkedTo(c4, 4, key));
    EXPECT_EQ(changed([&] { return findCylinderForKey(key, ""); }), 0);
    EXPECT_EQ(db().countLinks(key, 6), 2);
    EXPECT_FALSE(db().modified());
}

TEST_F(RecordLookupsTest, RepresentativeDoorsAndScope)
{
    int64_t door = 0, building = 0;
    findRelatedInBuilding(k1, nord, door, building, TNaming::Document);
    EXPECT_EQ(door, d1);
    EXPECT_EQ(building, nord);
    findRelatedInBuilding(k1, 0, door, building, TNaming::Document);
    EXPECT_EQ(door, d3);
    findRelatedInBuilding(m, sued, door, building, TNaming::Document); // no door in Süd: the first that has a building
    EXPECT_EQ(door, d3);
    findRelatedInBuilding(q, 0, door, building, TNaming::Document);
    EXPECT_EQ(door, 0);
    EXPECT_EQ(getKeyPlaceName(k1, d2), "D1");
    EXPECT_EQ(getKeyPlaceNameAlt(k1, d2), "Nord");
    setValue(d3, "romn", "0.12");
    QString number, room;
    EXPECT_TRUE(getKeyPlaceRoom(k1, 0, number, room));
    EXPECT_EQ(number, "0.12");
    EXPECT_EQ(getRoomText(d3), "0.12");
    EXPECT_EQ(getKeyPlaceName(p, 0), "");

    UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(nord);
    EXPECT_FALSE(isInUserScope(nord));
    EXPECT_FALSE(isInUserScope(d1));
    EXPECT_TRUE(isInUserScope(d4));
    EXPECT_TRUE(isInUserScope(q)); // a person without building
    EXPECT_TRUE(isInUserScope(k1));
    EXPECT_FALSE(isInUserScope(c1));
    EXPECT_FALSE(isInUserScope(add(4, "nowhere")));
    EXPECT_TRUE(isInUserScope(g1));
}

TEST_F(RecordLookupsTest, CabinetsFloorsAndTexts)
{
    setValue(k1, "cabpos", "7");
    EXPECT_EQ(getCabinetPosition(k1, cabinet), "7");
    EXPECT_EQ(findKeyAtCabinetPosition(cabinet, "7", 0), k1);
    EXPECT_EQ(findKeyAtCabinetPosition(cabinet, "7", k1), 0);
    const int64_t second = add(8, "A-Schrank");
    link(k1, second);
    EXPECT_EQ(getCabinetPosition(k1, cabinet), ""); // two cabinets and no position on the link
    changed([&] { return db().setLinkAttribute(k1, cabinet, "po", "H3"); });
    EXPECT_EQ(getCabinetPosition(k1, cabinet), "H3");
    const TNamedItems cabinets = getCabinetNameList(0);
    ASSERT_EQ(cabinets.size(), 2);
    EXPECT_EQ(cabinets[0].object, second);

    setValue(d1, "flr", "2");
    setValue(d2, "flr", "1");
    setValue(d4, "flr", "9");
    QStringList floors;
    getFloorsOfBuilding(nord, floors);
    EXPECT_EQ(floors, (QStringList{"1", "2"}));
    int64_t building = 0;
    QString floor;
    EXPECT_EQ(getFloorOf(d1, building, floor), 0);
    EXPECT_EQ(building, nord);
    EXPECT_EQ(floor, "2");

    setValue(k1, "area", "Ost");
    setValue(bunch, "area", "ost");
    setValue(m, "area", "Mitte");
    QStringList areas;
    getAreaList(areas);
    EXPECT_EQ(areas, (QStringList{"Mitte", "Ost"}));

    setValue(q, "r", "eins, \" zwei \",,");
    EXPECT_EQ(getRemarkText(q), "eins zwei");
    changed([&] {
        addToRemarkList(q, "drei");
        addToRemarkList(q, "eins");
        return 0;
    });
    EXPECT_EQ(getRemarkText(q), "eins zwei drei");
}

TEST_F(RecordLookupsTest, NamesOfDoorsAndKeys)
{
    QStringList names;
    fillRelatedNames(names, m);
    EXPECT_EQ(names, QStringList{getText(19) + " Anlage3"});
    fillRelatedNames(names, k1);
    // Display texts in the "(" style: the main store shows a door with its place.
    EXPECT_EQ(names, (QStringList{"D1  (Nord)", "D2  (Nord)", "D3  (Süd)", "D5  (Süd)"}));
    fillRelatedNames(names, add(4, "nothing"));
    EXPECT_EQ(names, QStringList{"-"});

    EXPECT_EQ(getKeyNamesText(bunch, true, false, TNaming::Document), "M (Anlage3)\r\nK1 (Anlage3)"); // master keys first
    EXPECT_EQ(getKeyNamesText(p, false, false, TNaming::Document), "K1");
    link(p, bunch);
    const TNamedItems keys = getKeyNameList(p, false, true, TNaming::Document);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[1].object, k1);
}

TEST_F(RecordLookupsTest, CommonLinkedRecord)
{
    const int64_t shared = add(16, "Vorgang");
    const int64_t other = add(4, "K9");
    // The shared record lists its members in "l16", the members list it in "l67".
    changed([&] {
        TUpdateBracket bracket(db());
        db().addLinkOneWay(k1, shared, 67);
        db().addLinkOneWay(shared, other, 16);
        return 0;
    });
    TItemList none;
    EXPECT_EQ(findCommonLinkedRecord(none, k1), 0);
    TItemList ids;
    ids.add(other);
    EXPECT_EQ(findCommonLinkedRecord(ids, k1), shared);
    EXPECT_EQ(findCommonLinkedRecordOfKeys(p, ids), shared);
    TItemList viaBunch;
    viaBunch.add(bunch);
    EXPECT_EQ(findCommonLinkedRecord(viaBunch, other), shared); // the bunch's keys take part
}

// The department and company lists are kept while the store stands still; another workstation's change
// reaches them with the reload, as a fresh collection gives them (sorted, equal but for letter case once).
TEST_F(RecordLookupsTest, DepartmentAndCompanyListsFollowAnotherWorkstation)
{
    const int64_t a = add(5, "Anna"), b = add(5, "Bert"), c = add(5, "Carla");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(a, "Abt", QStringLiteral("Technik"));
        db().setValueW(b, "Abt", QStringLiteral("technik"));
        db().setValueW(c, "Abt", QStringLiteral("Archiv"));
        db().setValueW(a, "Firm", QStringLiteral("Bau AG"));
    }
    QStringList departments, companies;
    getDepartmentList(departments);
    getCompanyList(companies);
    EXPECT_EQ(departments, (QStringList{"Archiv", "Technik"}));
    EXPECT_EQ(companies, QStringList{"Bau AG"});

    ASSERT_TRUE(changeElsewhere([&](TMiniDB& second) {
        second.setValueW(c, "Abt", QStringLiteral("Verwaltung"));
        second.setValueW(b, "Firm", QStringLiteral("Acme"));
    }));
    getDepartmentList(departments);
    EXPECT_EQ(departments, (QStringList{"Archiv", "Technik"})); // not reloaded yet
    ASSERT_EQ(db().reloadDB(), 1);
    getDepartmentList(departments);
    getCompanyList(companies);
    EXPECT_EQ(departments, (QStringList{"Technik", "Verwaltung"}));
    EXPECT_EQ(companies, (QStringList{"Acme", "Bau AG"}));
}

// The persons' lines are searched in pieces: of the spellings of one department the first person's stays wherever
// the pieces end, and the person being edited counts with the change not yet saved, in its place among the others.
TEST_F(RecordLookupsTest, ALongDepartmentListIsTheOneAWalkOverThePersonsInOrderMakes)
{
    int64_t edited = 0;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        for (int i = 0; i < 9000; ++i) {
            const int64_t id = db().newNamedRecord(5, "P" + QByteArray::number(i), {});
            const char* const department = i == 3000   ? "Verwaltung"
                                           : i == 4500 ? "Archiv"
                                           : i == 5000 ? "TECHNIK"
                                           : i == 6000 ? "Technik"
                                           : i == 8500 ? "technik"
                                                       : nullptr;
            if (department)
                db().setValueW(id, "Abt", QString::fromLatin1(department));
            if (i == 3000)
                edited = id;
        }
    }
    QStringList departments;
    getDepartmentList(departments);
    EXPECT_EQ(departments, (QStringList{"Archiv", "TECHNIK", "Verwaltung"}));
    db().setValueW(edited, "Abt", QStringLiteral("technik"));
    ASSERT_EQ(db().cachedId(), edited);
    getDepartmentList(departments);
    EXPECT_EQ(departments, (QStringList{"Archiv", "technik"}));
}

} // namespace
