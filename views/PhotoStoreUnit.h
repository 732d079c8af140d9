#pragma once

#include "views/BinDatabaseUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// The person photo store of the current client: "Persons.bdb" in its "Images" folder. Every change runs under
// the record store's write access, so two workstations never write the file at once, and starts from the file
// as the other workstation left it.
namespace PhotoStoreUnit {

QString photoStoreFile();
// 1 open, 0 no file (none made without create), -1 the file could not be opened or made.
int openPhotoStore(bool create);
void closePhotoStore();
QByteArray readPhoto(int64_t personId);
// The bytes stored under the person's id and flushed; false when nothing was stored.
bool writePhoto(int64_t personId, const QByteArray& bytes);
// Removes the photo and flushes; true when there was none.
bool deletePhoto(int64_t personId);
// The store itself (tests and benchmarks).
TBinDatabase& store();

} // namespace PhotoStoreUnit
