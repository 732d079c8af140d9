#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class TMiniDB;

// The data of a university's key office, generated deterministically in any size. Per 150,000 records: eight
// locking systems over 1,500 buildings with 22,700 doors and 23,200 cylinders; a key hierarchy of a general master
// key per system (opening all its doors), master keys over areas of about ten buildings, a group key per building
// and per floor, each linked to a locking group whose sub-groups lead down to the floors' cylinders, and single keys
// for 80 % of the cylinders; 25,400 keys, 350 key bunches of 2 to 8 keys, 12,700 marked copies; 55,000 active and
// 3,000 former persons, 60 % of the active ones holding keys (75,000 holder entries of persons, one in five with a
// deadline, most of those due), 1,300 lost and 230 defect entries, 2,100 entries of bunches; and three years of
// history with about 188,000 lines. Names come from lists of German, Turkish and other first and last names with
// umlauts, so sorting and searching meet real texts. The records carry what an office fills in: persons their
// phone, e-mail, address, room, firm and remarks, keys their hook, embossing, department and remarks, doors their
// room number and kind and remarks, cylinders their type and length, buildings their address; 150,000 records make
// a data file of about 36 MB, as a university's does.
namespace CampusData {

struct TShape
{
    int records = 0;
    int systems = 0;
    int activePersons = 0;
    int formerPersons = 0;
    int keys = 0;
    int doors = 0;
    int cylinders = 0;
    int buildings = 0;
    int groups = 0;
    int bunches = 0;
    int pieces = 0;
    int holderEntries = 0; // entries of persons on keys
    int dueEntries = 0;
    int historyLines = 0;
    // The hierarchy: areas of about ten buildings, floors of every building.
    int areas = 0;
    int floors = 0;
    // The first id of each class (records of a class have consecutive ids). Groups come as system groups, area
    // groups, building groups, floor groups; keys as general master keys, area master keys, building keys, floor
    // keys, single keys, spare keys.
    int64_t firstUser = 0, firstCabinet = 0, firstBuilding = 0, firstDoor = 0, firstCylinder = 0, firstGroup = 0,
            firstKey = 0, firstBunch = 0, firstPiece = 0, firstPerson = 0, firstFormer = 0;
    int singleKeys = 0;
};

TShape shapeOf(int records);
// The data file of that shape.
QByteArray makeDataFile(const TShape& shape);
// The history of three years (this year and the two before) through the history writer, which must point at
// the store's folder; the store must be open on the data file of that shape.
void writeHistory(TMiniDB& db, const TShape& shape);
// A person's last name as the generator makes it (for searches).
QString lastNameOf(int64_t personIndex);
// A person's name as stored, "last name, first name", as an office writes it.
QString personNameOf(int64_t personIndex);
// A single key's name as the generator makes it.
QString keyNameOf(int64_t keyIndex);
// The user the campus's first user logs in as, and the password a written campus gives it.
inline constexpr const char* LoginName = "Admin";
inline constexpr const char* LoginPassword = "campus";

} // namespace CampusData
