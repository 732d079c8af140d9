/*
 * Builds an .xls workbook byte by byte with Qt alone. The record stream is assembled in memory
 * first: the workbook's records, then the sheet's, with the sheet's offset patched in once it is
 * known. The sector counts follow from the stream's padded length, and header, directory and
 * allocation table from those counts. The parts must reach the file in the order the sector
 * numbers assume: header, stream from sector 0, directory, table.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace morvek::test {

// A workbook of one sheet whose cells name texts of the shared string table: cell (row, column) names text
// column % texts. Texts are 8-bit, each short enough for one record. The workbook stream goes into a compound
// document of 512-byte sectors, as spreadsheet programs write it.
inline void writeSharedTextXls(const QString& path, const QList<QByteArray>& texts, int rows, int cols)
{
    QByteArray stream;
    const auto u16 = [](QByteArray& to, uint16_t v) {
        const uint16_t le = qToLittleEndian(v);
        to.append(reinterpret_cast<const char*>(&le), 2);
    };
    const auto u32 = [](QByteArray& to, uint32_t v) {
        const uint32_t le = qToLittleEndian(v);
        to.append(reinterpret_cast<const char*>(&le), 4);
    };
    const auto record = [&](uint16_t type, const QByteArray& body) {
        u16(stream, type);
        u16(stream, uint16_t(body.size()));
        stream += body;
    };
    const auto bof = [&](uint16_t kind) {
        QByteArray b;
        u16(b, 0x0600);
        u16(b, kind);
        u16(b, 0x0DBB);
        u16(b, 0x07CC);
        u32(b, 0);
        u32(b, 6);
        record(0x0809, b);
    };
    bof(0x0005);
    record(0x0042, QByteArray::fromHex("B004"));
    // Four bytes further on, past the record's type and length, its body starts with the sheet's
    // offset. The place is kept because the offset is known only when the workbook's records have
    // ended.
    const qsizetype sheetOffsetAt = stream.size() + 4;
    record(0x0085, QByteArray(4, '\0') + QByteArray::fromHex("00000600") + "Sheet1");
    QByteArray sst;
    u32(sst, uint32_t(rows * cols));
    u32(sst, uint32_t(texts.size()));
    for (const QByteArray& t : texts) {
        u16(sst, uint16_t(t.size()));
        sst += '\0';
        sst += t;
    }
    EXPECT_LE(sst.size(), 8224) << "the test keeps the table in one record";
    record(0x00FC, sst);
    record(0x000A, {});
    // Taken before the sheet's opening record is appended, so it names that record's first byte.
    const uint32_t sheetOffset = qToLittleEndian(uint32_t(stream.size()));
    std::memcpy(stream.data() + sheetOffsetAt, &sheetOffset, 4);
    bof(0x0010);
    QByteArray dim;
    u32(dim, 0);
    u32(dim, uint32_t(rows));
    u16(dim, 0);
    u16(dim, uint16_t(cols));
    u16(dim, 0);
    record(0x0200, dim);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            QByteArray cell;
            u16(cell, uint16_t(r));
            u16(cell, uint16_t(c));
            u16(cell, 0);
            // With 3 texts, column 4 names text 1. The texts must not be empty when there are
            // cells, as this divides by their number.
            u32(cell, uint32_t(c % texts.size()));
            record(0x00FD, cell);
        }
    record(0x000A, {});
    // Beyond the mini-stream cutoff, so the stream lies in whole sectors.
    const qsizetype streamSize = std::max<qsizetype>(stream.size(), 4096);
    stream.append(QByteArray(streamSize - stream.size(), '\0'));

    const uint32_t end = 0xFFFFFFFE, fatMark = 0xFFFFFFFD, free = 0xFFFFFFFF;
    const uint32_t streamSectors = uint32_t((streamSize + 511) / 512);
    uint32_t fatSectors = 1;
    // The table has an entry for each stream sector, the directory sector and its own sectors, 128
    // entries of four bytes to a sector. With 127 stream sectors one table sector is too few (129
    // > 128), and two are enough (130 <= 256).
    while ((streamSectors + 1 + fatSectors) > fatSectors * 128)
        ++fatSectors;
    // The header lists at most 109 table sectors. A failed assertion returns from this function
    // before the file is opened.
    ASSERT_LE(fatSectors, 109u);
    const uint32_t dirSector = streamSectors;
    QByteArray header;
    header += QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0');
    u16(header, 0x003E);
    u16(header, 0x0003);
    u16(header, 0xFFFE);
    u16(header, 9);
    u16(header, 6);
    header += QByteArray(6, '\0');
    u32(header, 0);
    u32(header, fatSectors);
    u32(header, dirSector);
    u32(header, 0);
    u32(header, 4096);
    u32(header, end);
    u32(header, 0);
    u32(header, end);
    u32(header, 0);
    for (uint32_t i = 0; i < 109; ++i)
        u32(header, i < fatSectors ? dirSector + 1 + i : free);
    QByteArray dir;
    // Appends one directory entry of 128 bytes; the four made below fill exactly one sector.
    const auto entry = [&](const QString& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
        QByteArray e(128, '\0');
        for (qsizetype i = 0; i < name.size(); ++i)
            qToLittleEndian(uint16_t(name[i].unicode()), e.data() + 2 * i);
        // The length is in bytes and counts the closing null: "Workbook" gives 2 * (8 + 1) = 18,
        // an unused entry 0.
        qToLittleEndian(uint16_t(name.isEmpty() ? 0 : 2 * (name.size() + 1)), e.data() + 64);
        e[66] = char(type);
        e[67] = 1;
        qToLittleEndian(free, e.data() + 68);
        qToLittleEndian(free, e.data() + 72);
        qToLittleEndian(child, e.data() + 76);
        qToLittleEndian(start, e.data() + 116);
        qToLittleEndian(size, e.data() + 120);
        dir += e;
    };
    entry(QStringLiteral("Root Entry"), 5, 1, end, 0);
    entry(QStringLiteral("Workbook"), 2, free, 0, uint32_t(streamSize));
    entry({}, 0, free, 0, 0);
    entry({}, 0, free, 0, 0);
    QByteArray fat;
    // Each stream sector names its successor and the last one ends the chain: 8 sectors give 1 to
    // 7, then the end mark.
    for (uint32_t i = 0; i < streamSectors; ++i)
        u32(fat, i + 1 < streamSectors ? i + 1 : end);
    u32(fat, end);
    for (uint32_t i = 0; i < fatSectors; ++i)
        u32(fat, fatMark);
    while (fat.size() < qsizetype(fatSectors) * 512)
        u32(fat, free);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    file.write(stream);
    file.write(QByteArray(qsizetype(streamSectors) * 512 - streamSize, '\0'));
    file.write(dir);
    file.write(fat);
    ASSERT_TRUE(file.flush());
}

} // namespace morvek::test
