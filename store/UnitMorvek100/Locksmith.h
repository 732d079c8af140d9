#pragma once

#include <QByteArray>
#include <cstdint>

class TMiniDB;

// The locksmith catalogue: a second record store on a data file of its own ("LmDbFn" in the main store's
// settings, relative to the data folder). Keys and cylinders of the main store point to their catalogue record
// (class 16) through "lmi"; the catalogue record points back through "id1". The catalogue has no write access of
// its own: callers change it while they hold write access to the main store.
namespace UnitMorvek100 {

// Null until opened; once open it stays open until freed at the end of the run.
TMiniDB* locksmithDB();
void freeLocksmithDB();

// True when the catalogue store is open afterwards. With create the settings are switched on and a missing file
// becomes a new, empty catalogue. Never opens the main store's own file (or one sharing its lock files).
bool openLocksmithDatabase(bool create);
// Field key of the catalogue record of main record id; '' when the catalogue is not open or there is none.
QByteArray getLocksmithValue(int64_t id, const QByteArray& key);
// Sets field key of the catalogue record of main record id, creating and linking that record when value is not
// empty. False when the catalogue is not open or the record cannot be created or found.
bool linkLocksmithRecord(int64_t id, const QByteArray& key, const QByteArray& value);

} // namespace UnitMorvek100
