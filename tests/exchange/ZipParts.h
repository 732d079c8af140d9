/*
 * Builds a zip file through libzip from pairs of name and data; a step that fails ends the
 * function with a fatal test failure.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <utility>
#include <zip.h>

namespace morvek::test {

// A zip of the given parts, for crafted spreadsheet files.
inline void writeZip(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& parts)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : parts) {
        // With 0 as its last argument libzip takes no ownership and reads the bytes in zip_close,
        // so parts must live until then.
        zip_source_t* s = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        ASSERT_GE(zip_file_add(z, name.constData(), s, 0), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

} // namespace morvek::test
