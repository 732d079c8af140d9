/*
 * Builds a zip archive on disk with libzip from a list of entries whose bytes come from a buffer
 * or, piece by piece, from a callback. write registers a source for each entry and sets its
 * compression, but the contents are pulled only inside zip_close, which calls back into readEntry
 * for the callback entries. The entry itself is the state handed to readEntry, so the vector must
 * stay alive and unchanged until the archive is closed.
 */
#include "foundation/ZipPackage.h"

#include <QFile>
#include <algorithm>
#include <zip.h>

namespace ZipPackage {

namespace {

// libzip asks a function source for its bytes when the package is closed.
zip_int64_t readEntry(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    const TEntry& entry = *static_cast<const TEntry*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_READ: {
        // The cap of 1 << 30 bytes keeps the unsigned length within qint64. A short read is no
        // problem, as libzip asks again until it gets 0.
        const qint64 n =
            entry.read(static_cast<char*>(data), static_cast<qint64>(std::min<zip_uint64_t>(length, 1 << 30)));
        return n < 0 ? -1 : n;
    }
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        // No field is marked valid, so the size stays undeclared and libzip learns it by reading
        // to the end.
        zip_stat_init(st);
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
        auto* codes = static_cast<int*>(data);
        // libzip expects a pair here: its own error code, then a system error number, 0 for none.
        codes[0] = ZIP_ER_READ;
        codes[1] = 0;
        return 2 * sizeof(int);
    }
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        return -1;
    }
}

} // namespace

bool write(const QString& path, const std::vector<TEntry>& entries, int level)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    bool ok = true;
    for (const TEntry& entry : entries) {
        // The library reads the buffers only when the package is closed; they live in entries until then.
        zip_source_t* source = entry.read ? zip_source_function(zip, readEntry, const_cast<TEntry*>(&entry))
                                          : zip_source_buffer(zip, entry.data.constData(),
                                                              static_cast<zip_uint64_t>(entry.data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(zip, entry.name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // libzip takes ownership of a source only when zip_file_add succeeds; after a refusal
            // it is still ours to free.
            if (source)
                zip_source_free(source);
            ok = false;
            break;
        }
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 entry.stored ? 0 : static_cast<zip_uint32_t>(level));
    }
    // After a failed entry zip_close is not even tried. A failed zip_close leaves the handle open,
    // so both cases need zip_discard to free it.
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace ZipPackage
