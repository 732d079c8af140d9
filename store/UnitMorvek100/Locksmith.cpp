/*
 * Keeps a second record store beside the main one and carries single field values into and out of
 * it. openLocksmithDatabase takes the switch and the file name from the main store's settings, and
 * the store it opens reaches the shared holder only after the last check has passed. Reads and
 * writes name a record by its main store id, which is first turned into the id of the linked
 * record, so both stores must be open. The first non-empty value written for a record creates the
 * linked record and joins the two.
 */
#include "store/UnitMorvek100/Locksmith.h"

#include "foundation/FileCtrl2.h"
#include "foundation/PgmSetUnit.h"
#include "platform/SystemInfo.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace UnitMorvek100 {

namespace {
const QByteArray UseKey = QByteArrayLiteral("LmDbUse");
const QByteArray FileKey = QByteArrayLiteral("LmDbFn");
const QByteArray LinkKey = QByteArrayLiteral("lmi");
const QByteArray BackLinkKey = QByteArrayLiteral("id1");

// Handed out by reference so that opening can put a store in and freeing can take it out; the
// holder is empty until then.
std::unique_ptr<TMiniDB>& catalogue()
{
    static std::unique_ptr<TMiniDB> store;
    return store;
}

// A store's file and its lock files all share the folder and the name before the last dot.
QString storeStem(const QString& path)
{
    // With the folder /data, both Data.vdb and Data.lck give /data/Data. A dot in first place does
    // not count, so .vdb stays whole. A folder that does not exist has no canonical path and falls
    // back to the cleaned absolute one.
    const QFileInfo info(path);
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    const QString file = info.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + QLatin1Char('/') +
           (dot > 0 ? file.left(dot) : file);
}

// Missing text, text that is no number, zero and negative numbers all give 0, which the callers
// read as "not linked".
int64_t catalogueIdOf(TMiniDB& main, int64_t id)
{
    bool ok = false;
    const int64_t c = main.getValue(id, LinkKey).toLongLong(&ok);
    return ok && c > 0 ? c : 0;
}

} // namespace

TMiniDB* locksmithDB()
{
    return catalogue().get();
}

void freeLocksmithDB()
{
    catalogue().reset();
}

bool openLocksmithDatabase(bool create)
{
    if (catalogue() && catalogue()->isOpen())
        return true;
    TMiniDB* main = openMainDB();
    if (!main)
        return false;
    const QString dataFolder = PgmSet().dataFolder;
    // With no data folder to resolve a relative name against, nothing new is made; an existing
    // file named by its full path can still be opened.
    if (dataFolder.isEmpty())
        create = false;
    const int64_t settings = main->getSettingsRecordId(create);
    if (settings == 0)
        return false;
    QString fileName = main->getValueW(settings, FileKey);
    if (main->getValue(settings, UseKey) != "1" || fileName.isEmpty()) {
        if (!create)
            return false;
        if (main->getValue(settings, UseKey) != "1")
            main->setValue(settings, UseKey, "1");
        if (fileName.isEmpty()) {
            fileName = QStringLiteral("Locksmith.vdb");
            main->setValueW(settings, FileKey, fileName);
        }
        main->flushCache();
    }
    QString path = platform::toNativePath(fileName);
    if (!dataFolder.isEmpty())
        FileCtrl2::makeAbsolutePath(dataFolder, path);
    // Any size from 0 up counts as an existing file, so an empty file passes here even without
    // create.
    if (!FileCtrl2::isFullPath(path) || !(create || FileCtrl2::getFileSize(path) >= 0))
        return false;
    // Two stores on one file (or on one set of lock files) would overwrite each other's records.
    if (storeStem(path) == storeStem(main->path()))
        return false;
    // Held locally until the checks are through: a failed return destroys it and leaves the shared
    // holder as it was.
    auto store = std::make_unique<TMiniDB>();
    if (!store->openPath(path, QStringLiteral("MorvekLocksmith")))
        return false;
    // The next start opens only an existing file: a catalogue switched on must be on disk from now on.
    if (store->isNewFile() && !store->setHeaderValue("AppName", store->getHeaderValue("AppName")))
        return false;
    catalogue() = std::move(store);
    return true;
}

QByteArray getLocksmithValue(int64_t id, const QByteArray& key)
{
    TMiniDB* main = openMainDB();
    TMiniDB* store = locksmithDB();
    if (!main || !store || !store->isOpen())
        return {};
    const int64_t c = catalogueIdOf(*main, id);
    return c == 0 ? QByteArray() : store->getValue(c, key);
}

bool linkLocksmithRecord(int64_t id, const QByteArray& key, const QByteArray& value)
{
    TMiniDB* main = openMainDB();
    TMiniDB* store = locksmithDB();
    if (!main || !store || !store->isOpen())
        return false;
    int64_t c = catalogueIdOf(*main, id);
    if (c == 0) {
        // Nothing is stored and nothing is to be stored, so this is a success and no empty record
        // is made.
        if (value.isEmpty())
            return true;
        c = store->newNamedRecord(RecordClass::Catalogue, main->getName(id), {});
        if (c == 0)
            return false;
        // The main store's link is what later calls follow to find this record again; without it
        // the next write would create a second one.
        main->setIntValue(id, LinkKey, c);
        main->flushCache();
        store->setIntValue(c, BackLinkKey, id);
    } else if (store->classOfId(c) != RecordClass::Catalogue) {
        // A link into a replaced or damaged catalogue: the value would be dropped silently.
        return false;
    }
    // An equal value is not written again, but the save below still runs, since a new record or
    // back link may be waiting.
    if (store->getValue(c, key) != value)
        store->setValue(c, key, value);
    store->flushCacheAndSaveDB();
    return true;
}

} // namespace UnitMorvek100
