#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class TGrowingMem;

// Named data sections appended to the program file: a setup build carries its installation files there.
// Each section is $F7, its name XOR $55, $F7, a 32-bit little-endian data length and the data (raw, or a
// zlib stream for the names that writer and reader agree to compress). The run starts with the marker
// section "Section:BeginningMark" and ends with the file.

// Where the search for the marker begins: past the program image, so the image itself never matches.
extern int64_t SectionSearchOffset;

class TFileSections
{
public:
    explicit TFileSections(const QString& fileName = QString()) : FileName(fileName) {}

    // True when the file was read (with or without sections); false without a name or for an empty or
    // unreadable file.
    bool load();
    // Read and holding sections; reads on first use only.
    bool isLoaded();
    bool hasSection(const QByteArray& name);
    bool readSection(const QByteArray& name, bool decompress, QByteArray& data);
    // The file without its sections (the whole file when it has none). With goOn the file is read in parts
    // and goOn is asked between them; false (and no bytes) once it says stop.
    bool readFileWithoutSections(QByteArray& bytes, const std::function<bool()>& goOn = {});

    QString FileName;
    int State = 0; // 0 not read, 1 read, 2 reading failed
    QByteArray SectionsArea;

private:
    // Reads the whole file (State 2, then 1) and finds the marker from SectionSearchOffset (-1 none).
    bool readFile(QByteArray& file, int64_t& markerAt, const std::function<bool()>& goOn = {});
};

namespace SelfLoadSectionsUnit {

inline constexpr char MarkerName[] = "Section:BeginningMark";
// Decompressed sections larger than this are refused, whatever their compressed size.
inline constexpr int64_t MaxDecompressedSize = 256 * 1024 * 1024;

// The program's own sections (made on first use, kept for the run).
TFileSections& getExeSections();
QByteArray sectionHeader(const QByteArray& name);
// 1-based position of the first occurrence of the name's header at or after the 0-based offset; 0 when
// absent. headerLength receives the header's length.
int64_t findSectionHeader(const QByteArray& name, const QByteArray& bytes, int64_t offset, int& headerLength);
// A section read out of a sections area. Only headers where a section begins count, found by walking the
// area by the stored lengths, so bytes inside another section's data never pose as a header.
bool readSectionFrom(const QByteArray& name, const QByteArray& area, bool decompress, QByteArray& data);
bool hasSectionIn(const QByteArray& name, const QByteArray& area);
// Asked between the parts of a long compression; false stops it (the user cancelled).
using TGoOn = std::function<bool()>;

// Byte arrays written one after the other as one file; a large one goes in as it is, never copied.
using TPieces = QList<QByteArray>;

// 1 on success; 0 without buffer or name, or when compression failed or was stopped (then without a message).
int appendSection(const QByteArray& name, const QByteArray& data, bool compress, TGrowingMem* buffer,
                  const TGoOn& goOn = {});
bool appendFileSection(const QByteArray& name, const QString& fileName, bool compress, TGrowingMem* buffer,
                       const TGoOn& goOn = {});
// The same sections as pieces added to out: the header with the data's length, then the data (the pieces of
// data joined, compressed when asked). False, adding nothing, without a name, for data of 2 GiB or more and
// when compression failed (with the section's error message) or was stopped (without).
bool sectionPieces(const QByteArray& name, const TPieces& data, bool compress, TPieces& out, const TGoOn& goOn = {});
// A file's section as pieces; an empty or unreadable file gives the diagnostic of appendFileSection.
bool fileSectionPieces(const QByteArray& name, const QString& fileName, bool compress, TPieces& out,
                       const TGoOn& goOn = {});

// Bytes read, compressed or written between two questions to goOn.
inline constexpr qsizetype CompressPartSize = 1024 * 1024;
// zlib at level 9, and a streaming inflate bounded by MaxDecompressedSize; empty on failure or when goOn
// stopped the compression. The pieces give the stream their concatenation gives.
QByteArray compressData(const TPieces& pieces, const TGoOn& goOn = {});
inline QByteArray compressData(const QByteArray& data, const TGoOn& goOn = {})
{
    return compressData(TPieces{data}, goOn);
}
QByteArray decompressData(const QByteArray& data);

// The end of an ELF image as its header tells it: the larger of the section-header table's end and the last
// segment's end. 0 when the file is no little-endian ELF file.
int64_t elfImageEnd(const QString& fileName);

} // namespace SelfLoadSectionsUnit
