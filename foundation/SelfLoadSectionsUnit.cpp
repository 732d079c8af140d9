/*
 * Reads and writes named data sections that sit behind a program image, and finds where an ELF
 * image ends. On reading, the file is cut at the marker into one sections area that TFileSections
 * keeps; look-ups walk this area in memory and inflate the data on request. On writing, the data
 * is deflated if asked, a header with the final length goes before it, and the pieces go to a list
 * or a growing buffer. SectionSearchOffset has to be set before the first look-up, because the
 * kept area depends on it.
 */
#include "foundation/SelfLoadSectionsUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/PgmSetUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <zlib.h>

// A negative value switches the marker search off. A file already loaded is not searched again by
// load when this changes.
int64_t SectionSearchOffset = 0xA96000;

namespace SelfLoadSectionsUnit {

namespace {

// An ASCII name byte stays below 0x80 after the XOR, so the next 0xF7 closes the header. A name
// must not hold byte 0xA2: 0xA2 XOR 0x55 is 0xF7, which would end the header early when the walk
// passes it.
constexpr char HeaderByte = '\xF7';
constexpr char NameMask = 0x55;

QByteArray markerHeader()
{
    return sectionHeader(QByteArray(MarkerName));
}

// The sections area of a whole file: from the marker at or after SectionSearchOffset; -1 when none.
int64_t markerIndex(const QByteArray& file)
{
    if (SectionSearchOffset < 0 || SectionSearchOffset >= file.size())
        return -1;
    return file.indexOf(markerHeader(), SectionSearchOffset);
}

// The data span of the named section: walks the area section by section from its start. found tells
// whether the header was met; ok whether its length and data are whole.
struct SectionSpan
{
    // Stays true when the length or data is cut short: hasSectionIn then answers true while
    // readSectionFrom fails.
    bool found = false;
    bool ok = false;
    int64_t dataStart = 0;
    int64_t length = 0;
};

// Example: a section "AB" with 5 data bytes at position 0 has the header F7 14 17 F7, its length
// in bytes 4 to 7 and its data in 8 to 12, so the next header is expected at 13. Of two sections
// with one name the first wins.
SectionSpan locate(const QByteArray& name, const QByteArray& area)
{
    SectionSpan span;
    const QByteArray wanted = sectionHeader(name);
    const int64_t size = area.size();
    int64_t pos = 0;
    while (pos < size && area.at(pos) == HeaderByte) {
        int64_t headerLength = 0;
        // The compare takes in both 0xF7 bytes, so a name that is only the start of a longer one
        // does not match. The size test keeps memcmp inside the area.
        if (area.size() - pos >= wanted.size() &&
            std::memcmp(area.constData() + pos, wanted.constData(), wanted.size()) == 0) {
            span.found = true;
            headerLength = wanted.size();
        } else {
            const int64_t end = area.indexOf(HeaderByte, pos + 1);
            if (end < 0)
                break;
            headerLength = end - pos + 1;
        }
        const int64_t lengthAt = pos + headerLength;
        if (size - lengthAt < 4)
            break;
        const int32_t length = qFromLittleEndian<qint32>(area.constData() + lengthAt);
        const int64_t dataStart = lengthAt + 4;
        if (span.found) {
            span.dataStart = dataStart;
            span.length = length;
            span.ok = length >= 0 && size - dataStart >= length;
            return span;
        }
        // A negative length would move pos backwards and could keep the walk going round.
        if (length < 0)
            break;
        pos = dataStart + length;
    }
    return span;
}

} // namespace

// The path is settled at the first call: the application's own path if its object exists by then,
// else the setting. Callers share this one object and its State.
TFileSections& getExeSections()
{
    static TFileSections sections(QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                               : PgmSet().exeFile);
    return sections;
}

QByteArray sectionHeader(const QByteArray& name)
{
    QByteArray header;
    header.reserve(name.size() + 2);
    header.append(HeaderByte);
    for (char c : name)
        header.append(static_cast<char>(c ^ NameMask));
    header.append(HeaderByte);
    return header;
}

// Unlike locate this is a plain byte search, so a match may lie inside another section's data. For
// a result r above 0 the length field starts at 0-based index r - 1 + headerLength.
int64_t findSectionHeader(const QByteArray& name, const QByteArray& bytes, int64_t offset, int& headerLength)
{
    const QByteArray header = sectionHeader(name);
    headerLength = static_cast<int>(header.size());
    if (offset < 0)
        offset = 0;
    const int64_t at = offset >= bytes.size() ? -1 : bytes.indexOf(header, offset);
    return at < 0 ? 0 : at + 1;
}

bool hasSectionIn(const QByteArray& name, const QByteArray& area)
{
    return !name.isEmpty() && locate(name, area).found;
}

bool readSectionFrom(const QByteArray& name, const QByteArray& area, bool decompress, QByteArray& data)
{
    data.clear();
    if (name.isEmpty())
        return false;
    const SectionSpan span = locate(name, area);
    if (!span.found || !span.ok)
        return false;
    // sectionPieces stores empty data without a zlib stream even when asked to compress, so this
    // case must be answered before the inflate, whose empty result counts as failure.
    if (span.length == 0)
        return true;
    data = area.mid(span.dataStart, span.length);
    if (!decompress)
        return true;
    data = decompressData(data);
    return !data.isEmpty();
}

QByteArray compressData(const TPieces& pieces, const TGoOn& goOn)
{
    // Streamed in parts without flushing, so the stream is the same as one call over the joined pieces would
    // make, while the caller gets a word in between (a program file takes many seconds at level 9).
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        return {};
    qint64 left = 0;
    for (const QByteArray& piece : pieces)
        left += piece.size();
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(left))), Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    auto piece = pieces.cbegin();
    qsizetype offset = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        while (piece != pieces.cend() && offset == piece->size()) {
            ++piece;
            offset = 0;
        }
        const qsizetype part = piece == pieces.cend() ? 0 : std::min(CompressPartSize, piece->size() - offset);
        stream.next_in = part ? reinterpret_cast<Bytef*>(const_cast<char*>(piece->constData() + offset)) : nullptr;
        stream.avail_in = static_cast<uInt>(part);
        offset += part;
        left -= part;
        // Z_FINISH goes with the part that brings left to 0; without any data that is the first
        // call. Example: pieces of 1.5 and 0.5 MiB go in as 1, 0.5 and 0.5 MiB, and goOn is asked
        // after the first two.
        const bool last = left == 0;
        rc = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_OK && (last || stream.avail_in != 0))
            rc = Z_BUF_ERROR; // the bound was too small
        else if (rc == Z_OK && goOn && !goOn())
            rc = Z_ERRNO;
    }
    const qsizetype size = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return {};
    out.resize(size);
    return out;
}

QByteArray decompressData(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    // The size limit is tested before each append, so out never grows past MaxDecompressedSize.
    // Only a stream that reached its end gives a result; a partial one is dropped.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qsizetype produced = static_cast<qsizetype>(sizeof(chunk) - stream.avail_out);
        if (out.size() + produced > MaxDecompressedSize) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        // No progress with input left over means a truncated stream.
        if (rc == Z_OK && produced == 0 && stream.avail_in == 0) {
            rc = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

bool sectionPieces(const QByteArray& name, const TPieces& data, bool compress, TPieces& out, const TGoOn& goOn)
{
    if (name.isEmpty())
        return false;
    qint64 length = 0;
    for (const QByteArray& piece : data)
        length += piece.size();
    if (length > std::numeric_limits<qint32>::max())
        return false;
    QByteArray packed;
    if (compress && length > 0) {
        bool stopped = false;
        // The comma expression notes the stop before answering false, so a cancelled run is told
        // from a real failure and gives no message.
        packed = compressData(data, [&] { return !goOn || goOn() || (stopped = true, false); });
        if (packed.isEmpty()) {
            if (!stopped)
                DebugUnit::debugMessage(QStringLiteral("Err #83\rSection: ") + QString::fromUtf8(name));
            return false;
        }
        length = packed.size();
    }
    QByteArray head = sectionHeader(name);
    char lengthBytes[4];
    qToLittleEndian<qint32>(static_cast<qint32>(length), lengthBytes);
    head.append(lengthBytes, 4);
    // Nothing is added to out before this point, so a failure leaves the caller's list as it was.
    // The header needs the final length, so compression has to come first.
    out << head;
    if (!packed.isEmpty())
        out << packed;
    else
        for (const QByteArray& piece : data)
            if (!piece.isEmpty())
                out << piece;
    return true;
}

namespace {
int addPieces(const TPieces& pieces, TGrowingMem* buffer)
{
    for (const QByteArray& piece : pieces)
        if (!buffer->addRaw(piece))
            return 0;
    return 1;
}
} // namespace

int appendSection(const QByteArray& name, const QByteArray& data, bool compress, TGrowingMem* buffer, const TGoOn& goOn)
{
    TPieces pieces;
    return buffer && sectionPieces(name, {data}, compress, pieces, goOn) ? addPieces(pieces, buffer) : 0;
}

bool fileSectionPieces(const QByteArray& name, const QString& fileName, bool compress, TPieces& out, const TGoOn& goOn)
{
    QByteArray data;
    if (FileCtrl2::readFileBytes(fileName, data, 0) != rOk || data.isEmpty()) {
        DebugUnit::debugMessage(QStringLiteral("Warning: Empty file or read error\r") + fileName);
        return false;
    }
    if (!compress)
        return sectionPieces(name, {data}, false, out);
    // A file that does not compress is left out without the section's error message.
    const QByteArray packed = compressData(data, goOn);
    // The bytes are packed already, hence false: a second compression would leave a zlib stream
    // inside the one a reader inflates.
    return !packed.isEmpty() && sectionPieces(name, {packed}, false, out);
}

bool appendFileSection(const QByteArray& name, const QString& fileName, bool compress, TGrowingMem* buffer,
                       const TGoOn& goOn)
{
    TPieces pieces;
    return buffer && fileSectionPieces(name, fileName, compress, pieces, goOn) && addPieces(pieces, buffer) == 1;
}

// Example for a 64-bit file: a section table at 4096 with 30 entries of 64 bytes ends at 6016, and
// a segment at 8192 of 256 bytes ends at 8448, so the answer is 8448, or the file's size if that
// is smaller.
int64_t elfImageEnd(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = file.read(64);
    // The literal is split because \x7FE would be read as one hexadecimal escape. 52 bytes hold a
    // 32-bit header; the 64 bytes of the other kind are tested once the class is known.
    if (h.size() < 52 ||
        !h.startsWith("\x7F"
                      "ELF") ||
        h.at(5) != 1)
        return 0;
    const bool is64 = h.at(4) == 2;
    if (!is64 && h.at(4) != 1)
        return 0;
    if (is64 && h.size() < 64)
        return 0;
    const char* p = h.constData();
    const uint64_t phoff = is64 ? qFromLittleEndian<quint64>(p + 0x20) : qFromLittleEndian<quint32>(p + 0x1C);
    const uint64_t shoff = is64 ? qFromLittleEndian<quint64>(p + 0x28) : qFromLittleEndian<quint32>(p + 0x20);
    const uint16_t phentsize = qFromLittleEndian<quint16>(p + (is64 ? 0x36 : 0x2A));
    const uint16_t phnum = qFromLittleEndian<quint16>(p + (is64 ? 0x38 : 0x2C));
    const uint16_t shentsize = qFromLittleEndian<quint16>(p + (is64 ? 0x3A : 0x2E));
    const uint16_t shnum = qFromLittleEndian<quint16>(p + (is64 ? 0x3C : 0x30));
    uint64_t end = shoff + uint64_t(shnum) * shentsize;
    // The entry size is checked so that the fields read below lie inside their entry. If the table
    // cannot be reached, the section table's end stands alone.
    if (phnum > 0 && phentsize >= (is64 ? 0x28 : 0x20) && file.seek(static_cast<qint64>(phoff))) {
        const QByteArray table = file.read(qint64(phnum) * phentsize);
        for (int i = 0; (i + 1) * phentsize <= table.size(); ++i) {
            const char* ph = table.constData() + i * phentsize;
            const uint64_t offset =
                is64 ? qFromLittleEndian<quint64>(ph + 0x08) : qFromLittleEndian<quint32>(ph + 0x04);
            const uint64_t size = is64 ? qFromLittleEndian<quint64>(ph + 0x20) : qFromLittleEndian<quint32>(ph + 0x10);
            end = std::max(end, offset + size);
        }
    }
    return static_cast<int64_t>(std::min<uint64_t>(end, uint64_t(file.size())));
}

} // namespace SelfLoadSectionsUnit

namespace {
// The whole file, with a word to goOn between its parts; false (and no bytes) when unreadable or stopped.
bool readInParts(const QString& name, QByteArray& data, const SelfLoadSectionsUnit::TGoOn& goOn)
{
    return FileCtrl2::readWholeFileInParts(data, name, SelfLoadSectionsUnit::CompressPartSize, goOn) == rOk;
}
} // namespace

bool TFileSections::readFile(QByteArray& file, int64_t& markerAt, const std::function<bool()>& goOn)
{
    State = 2;
    if (!readInParts(FileName, file, goOn) || file.isEmpty())
        return false;
    State = 1;
    markerAt = SelfLoadSectionsUnit::markerIndex(file);
    return true;
}

bool TFileSections::load()
{
    if (State == 1)
        return true;
    // State is left as it is, so an object without a name still reads on first use once FileName
    // is set.
    if (FileName.isEmpty())
        return false;
    // Only what lies past the program image is read: with debug information the image is many times the size
    // of the sections, and the start waits for this.
    State = 2;
    const qint64 from = std::max<int64_t>(SectionSearchOffset, 0);
    QByteArray tail;
    // An empty tail is no failure in itself: unless the file's size is 0, the file counts as read
    // and without sections.
    if (FileCtrl2::readFileFrom(FileName, from, tail) != rOk || (tail.isEmpty() && QFileInfo(FileName).size() == 0))
        return false;
    State = 1;
    const int64_t at = SectionSearchOffset < 0 ? -1 : tail.indexOf(SelfLoadSectionsUnit::markerHeader());
    SectionsArea = at < 0 ? QByteArray() : tail.mid(at);
    return true;
}

bool TFileSections::isLoaded()
{
    // Only State 0 leads to a read, so a failed one is not repeated at each look-up; a direct call
    // of load does try again.
    if (State == 0)
        load();
    return State == 1 && !SectionsArea.isEmpty();
}

bool TFileSections::hasSection(const QByteArray& name)
{
    return !name.isEmpty() && isLoaded() && SelfLoadSectionsUnit::hasSectionIn(name, SectionsArea);
}

bool TFileSections::readSection(const QByteArray& name, bool decompress, QByteArray& data)
{
    data.clear();
    if (!isLoaded())
        return false;
    return SelfLoadSectionsUnit::readSectionFrom(name, SectionsArea, decompress, data);
}

bool TFileSections::readFileWithoutSections(QByteArray& bytes, const std::function<bool()>& goOn)
{
    bytes.clear();
    if (FileName.isEmpty())
        return false;
    QByteArray file;
    int64_t at = -1;
    if (!readFile(file, at, goOn))
        return false;
    if (at < 0) {
        SectionsArea.clear();
        bytes = file;
        return true;
    }
    // State is 1 by now, so load would not read again and isLoaded would answer false if the area
    // stayed empty. Here at counts from the start of the file, in load from the start of the tail.
    if (SectionsArea.isEmpty())
        SectionsArea = file.mid(at);
    bytes = file.left(at);
    return true;
}
