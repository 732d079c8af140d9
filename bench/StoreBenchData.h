#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The generated data files the store benchmarks and the benchmarks over a large store share.
namespace StoreBenchData {

// The item "key=value" with the value as the store writes it, quoted where needed: record lines join items
// with plain commas.
QByteArray field(const char* key, const QString& value);
QString isoDay(int id);
// A data file of n records (see the generator for its make-up), followed by the extra record lines, whose ids
// must follow n.
QByteArray makeDataFile(int n, bool emptyLines = false, const QList<QByteArray>& extraRecords = {});

// n records: the cabinets 1 to cabinets, then keys, doors and cylinders in turn; every key linked to the next
// record (a door) and to a cabinet.
QByteArray makeCabinetKeysFile(int n, int cabinets);

} // namespace StoreBenchData
