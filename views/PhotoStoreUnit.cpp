/*
 * Keeps one photo per person id in a single database file inside the floorplan images folder.
 * Reading and changing share one store object and fail or return nothing until openPhotoStore has
 * opened it. Changes run through a common path that takes write access, brings the store up to
 * date, applies the change and flushes it.
 */
#include "views/PhotoStoreUnit.h"

#include "foundation/FileCtrl2.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "views/FloorplanDoorsUnit.h"

#include <QFileInfo>
#include <limits>

namespace PhotoStoreUnit {

TBinDatabase& store()
{
    static TBinDatabase db;
    return db;
}

QString photoStoreFile()
{
    const QString folder = FloorplanDoorsUnit::imagesFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("Persons.bdb");
}

// Returns 1 when open, 0 when the file does not exist and create is false, and -1 without a folder
// or when opening fails.
int openPhotoStore(bool create)
{
    const QString file = photoStoreFile();
    if (file.isEmpty())
        return -1;
    if (store().isOpen() && store().fileName() == file)
        return 1;
    if (!create && FileCtrl2::getFileSize(file) < 0)
        return 0;
    return store().open(file) ? 1 : -1;
}

void closePhotoStore()
{
    store().close();
}

QByteArray readPhoto(int64_t personId)
{
    // Entries use 32-bit ids; without the range check 4294967297 would be cut down to person 1.
    if (personId <= 0 || personId > std::numeric_limits<int32_t>::max() || !store().isOpen())
        return {};
    if (store().changedOnDisk() && !store().changed())
        store().reread();
    QByteArray bytes;
    store().readEntry(int32_t(personId), bytes);
    return bytes;
}

namespace {
// Runs a change of the store under the record store's write access, on the file as it is now.
template <class Change> bool changeUnderWriteAccess(Change change)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || !store().isOpen())
        return false;
    // Stays in scope until the return, so reread, change and flush happen under the same access.
    TWriteAccess access(*db, UserCanEditPersons);
    if (!access.granted()) {
        UnitMorvek100Win::showFileBlockedMessage();
        return false;
    }
    // What a save killed mid-write left in the folder goes before the first change of this store.
    static QString cleaned;
    // Remembers the file name, so the cleanup runs again only when another file is opened.
    if (cleaned != store().fileName()) {
        FileCtrl2::removeLeftoverTempFiles(QFileInfo(store().fileName()).path(), TMiniDB::LeftoverTempAgeSeconds);
        cleaned = store().fileName();
    }
    if (store().changedOnDisk() && !store().reread())
        return false;
    if (!change())
        return false;
    return store().flush();
}
} // namespace

bool writePhoto(int64_t personId, const QByteArray& bytes)
{
    if (personId <= 0 || personId > std::numeric_limits<int32_t>::max())
        return false;
    return changeUnderWriteAccess([&] {
        int32_t id = int32_t(personId);
        return store().writeEntry(id, 0, 0, bytes);
    });
}

bool deletePhoto(int64_t personId)
{
    if (personId <= 0 || personId > std::numeric_limits<int32_t>::max())
        return false;
    if (!store().isOpen())
        return false;
    QByteArray existing;
    return changeUnderWriteAccess([&] {
        // Nothing to delete counts as success.
        if (!store().readEntry(int32_t(personId), existing) && existing.isEmpty())
            return true;
        return store().deleteEntry(int32_t(personId));
    });
}

} // namespace PhotoStoreUnit
