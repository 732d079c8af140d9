#pragma once

#include "foundation/FileCtrl2.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// Numbered blobs of bytes in one file, held whole in memory while open: the person photo store "Persons.bdb".
class TBinDatabase
{
public:
    static constexpr int HeaderSize = 16;
    static constexpr int EntrySize = 20;

    TBinDatabase() = default;
    ~TBinDatabase();
    TBinDatabase(const TBinDatabase&) = delete;
    TBinDatabase& operator=(const TBinDatabase&) = delete;

    bool open(const QString& fileName);
    void close();
    bool isOpen() const { return m_state == 2; }
    bool readEntry(int32_t id, QByteArray& data) const;
    bool writeEntry(int32_t& id, uint16_t kind, uint32_t value, const QByteArray& data);
    bool deleteEntry(int32_t id);
    // Writes the file when something changed, through a temporary file and a rename; false when that failed
    // (the changes stay marked for the next try).
    bool flush();
    // True when the file on disk is no longer the one read or written last (another workstation wrote it).
    bool changedOnDisk() const;
    // Reads the file again, dropping unsaved changes; false when it cannot be read.
    bool reread();

    const QString& fileName() const { return m_fileName; }
    const QByteArray& index() const { return m_index; }
    const QByteArray& data() const { return m_data; }
    int32_t maxId() const { return m_maxId; }
    bool changed() const { return m_indexChanged || m_dataChanged; }

    struct Entry
    {
        int32_t id = 0;
        uint16_t kind = 0;
        uint32_t value = 0;
        int32_t offset = 0;
        int32_t length = 0;
    };
    int entryCount() const { return int(m_index.size() / EntrySize); }
    Entry entryAt(int i) const;

private:
    void setEntryAt(int i, const Entry& e);
    void insertEntryAt(int i, const Entry& e);
    int findEntry(int32_t id) const;
    bool load(const QByteArray& bytes);
    void rememberStamp();

    QByteArray m_index;
    QByteArray m_data;
    int m_state = 0;
    bool m_indexChanged = false;
    bool m_dataChanged = false;
    int32_t m_maxId = 0;
    QString m_fileName;
    FileCtrl2::TFileStamp m_diskStamp;
};

namespace BinDatabaseUnit {

// The two key texts: 40 and 14 capital letters A to P, two letters per key byte (low half first).
struct TScrambleKeyTexts
{
    QByteArray first;
    QByteArray second;
};
TScrambleKeyTexts defaultScrambleKeyTexts();
// Photos stored under other keys read back only when they are plain JPEGs; false for texts of the wrong shape.
bool setScrambleKeyTexts(const TScrambleKeyTexts& texts);
QByteArray keyFromText(const QByteArray& text);
void scrambleBytes(char* buffer, qsizetype count, int64_t position);

} // namespace BinDatabaseUnit
