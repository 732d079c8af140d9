#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Office files (Word documents, spreadsheets) are zip packages of XML parts; they are all written here.
namespace ZipPackage {

struct TEntry
{
    QByteArray name; // UTF-8, "/"-separated
    QByteArray data;
    // Kept uncompressed, as a package's type entry must be so that a reader can tell the file by its first bytes.
    bool stored = false;
};

// Writes the entries in their order as a new package at path, deflated at level (1 fastest to 9 smallest).
// False when any entry or the file cannot be written; what was begun at path is then removed.
bool write(const QString& path, const std::vector<TEntry>& entries, int level);

} // namespace ZipPackage
