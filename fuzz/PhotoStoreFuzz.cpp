// Any bytes as the person photo store: opened, every entry read, and photos written into the free room and the
// stretches the index names, then saved. Nothing may write outside the store's own bytes.
#include "fuzz/FuzzSupport.h"
#include "views/BinDatabaseUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = morvek::fuzz::inputFile(QStringLiteral("Persons.bdb"), morvek::fuzz::bytes(data, size));
    if (file.isEmpty())
        return 0;
    TBinDatabase db;
    if (!db.open(file))
        return 0;
    QByteArray photo;
    const int count = db.entryCount();
    for (int i = 0; i < count && i < 64; ++i) {
        const TBinDatabase::Entry e = db.entryAt(i);
        db.readEntry(e.id, photo);
        // Photos of the lengths the index names land in its free slots and over its stretches.
        int32_t id = e.id > 0 ? e.id : 0;
        db.writeEntry(id, 1, 2, QByteArray(qBound(1, e.length, 4096), 'p'));
    }
    int32_t fresh = 0;
    db.writeEntry(fresh, 0, 0, QByteArrayLiteral("photo"));
    db.deleteEntry(1);
    db.flush();
    db.close();
    return 0;
}
