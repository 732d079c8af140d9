#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class TMiniDB;

// The data of a university's key office, generated deterministically in any size: per 150,000 records about
// 55,000 active and 38,000 former persons, 25,000 keys, 15,000 doors, 8,000 cylinders, 150 buildings, three
// cabinets, a few users and groups for the rest; 75,000 holder entries of which 13,600 are due; and three years
// of history with about 188,000 lines. Names come from lists of German, Turkish and other first and last names
// with umlauts, so sorting and searching meet real texts.
namespace CampusData {

struct TShape
{
    int records = 0;
    int activePersons = 0;
    int formerPersons = 0;
    int keys = 0;
    int doors = 0;
    int cylinders = 0;
    int buildings = 0;
    int groups = 0;
    int holderEntries = 0;
    int dueEntries = 0;
    int historyLines = 0;
    // The first id of each class (records of a class have consecutive ids).
    int64_t firstUser = 0, firstCabinet = 0, firstBuilding = 0, firstDoor = 0, firstCylinder = 0, firstKey = 0,
            firstPerson = 0, firstFormer = 0, firstGroup = 0;
};

TShape shapeOf(int records);
// The data file of that shape.
QByteArray makeDataFile(const TShape& shape);
// The history of three years (this year and the two before) through the history writer, which must point at
// the store's folder; the store must be open on the data file of that shape.
void writeHistory(TMiniDB& db, const TShape& shape);
// A person's last name as the generator makes it (for searches).
QString lastNameOf(int64_t personIndex);
// A key's name as the generator makes it.
QString keyNameOf(int64_t keyIndex);

} // namespace CampusData
