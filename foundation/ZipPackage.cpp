#include "foundation/ZipPackage.h"

#include <QFile>
#include <zip.h>

namespace ZipPackage {

bool write(const QString& path, const std::vector<TEntry>& entries, int level)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    bool ok = true;
    for (const TEntry& entry : entries) {
        // The library reads the buffers only when the package is closed; they live in entries until then.
        zip_source_t* source =
            zip_source_buffer(zip, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(zip, entry.name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            ok = false;
            break;
        }
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 entry.stored ? 0 : static_cast<zip_uint32_t>(level));
    }
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace ZipPackage
