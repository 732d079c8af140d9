#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Reads a locking plan in the KWD text format (one record per line: a type letter and separated fields) into
// the record store: the locking system, buildings, cylinders with their doors, keys with their counts, locking
// groups and the links between them. Imported records keep the KWD values under "k" + field number, so that a
// later import of the same plan finds them again. A check pass that changes no record runs first.
namespace ImportKwd2015Unit {

struct TKwdLine
{
    QChar type; // null for an empty line
    bool consumed = false;
    int index = 0;
    int base = 0;
    QStringList fields; // field 0 the type letter, up to 59 items after it
};

// Asks for a file and imports it; the import pass's result (false when the check failed).
bool runKwdImport();
bool importKwdFile(const QString& fileName);
// Texts of the file, one per line, for the passes; replaces what was set before.
void setLines(const QStringList& lines);
// False when no header line ("O", the separator, "KWD") is found.
bool parseKwdLines();
const std::vector<TKwdLine>& kwdLines();
// The field by its KWD number; a number outside the line's range is an internal error ('').
QString getKwdField(const TKwdLine& line, int number);
bool importPass();
void setCheckMode(bool on);
bool cylinderNumbersUnique(bool showMessage);
// "L=30/35,OF=MS,XY": the value of L, the value of OF, and the other items joined by ",".
void splitCylinderProperties(const QString& properties, QString& length, QString& surface, QString& type);
// The digits without leading zeros ("00420" 420, "000" 0).
QString digitsOnly(const QString& text);
int keyTypeOfKind(const QString& kind);

QString getText(int number);
QString getTextWithParam(int number, const QString& param);

} // namespace ImportKwd2015Unit
