#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// Office files (Word documents, spreadsheets) are zip packages of XML parts; they are all written here.
namespace ZipPackage {

struct TEntry
{
    QByteArray name; // UTF-8, "/"-separated
    QByteArray data;
    // Kept uncompressed, as a package's type entry must be so that a reader can tell the file by its first bytes.
    bool stored = false;
    // When set, the entry's bytes come from here instead of data, a piece at a time while the package is
    // written, so a large part never stands in memory whole: it fills the buffer and answers how many bytes it
    // gave, 0 at the end and -1 for an error (which fails the write). Each call continues the last.
    std::function<qint64(char* buffer, qint64 size)> read;
};

// Writes the entries in their order as a new package at path, deflated at level (1 fastest to 9 smallest).
// False when any entry or the file cannot be written; what was begun at path is then removed.
bool write(const QString& path, const std::vector<TEntry>& entries, int level);

} // namespace ZipPackage
