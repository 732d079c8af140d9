#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class TMiniDB;

// Records of one name read alike wherever they are named, and a reader could not tell them apart: their names add
// what does. A person's name adds his department and number; where those do not tell him from a namesake either,
// and for records of other classes, the record's id. Names equal but for the case of a letter count as one, as they
// are typed. The pickers list the names so, and every other place that names a holder names him the same way.
namespace UnitMorvek100 {

// Adds the marks to the names (the records' cached names, in the order of ids) of every group that shares one.
void tellNamesakesApart(TMiniDB& db, int recordClass, const std::vector<int64_t>& ids, std::vector<QByteArray>& names);
// The record's name as the pickers list it: with what tells it from the other records of its class that bear its
// name (the active ones the user may see), in the program's language; the name alone where no other bears it.
QString distinctName(int64_t id);
// Only the mark, without the brackets; empty where no other record bears the name.
QString namesakeMark(int64_t id);
// The name given for the record, with the mark in brackets where another record bears its name.
QString withNamesakeMark(int64_t id, const QString& name);

} // namespace UnitMorvek100
