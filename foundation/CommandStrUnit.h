#pragma once

#include "foundation/CacheUnit.h"
#include "foundation/ListUnit.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

// One record of a command string. The data of a record read from a command string point into that
// string's buffer and stay valid while it lives and is not changed.
struct TCommandRec
{
    uint8_t tag = 0;
    uint8_t group = 0;
    uint8_t sub = 0;
    const char* data = nullptr;
    int32_t length = 0;
};

// A byte string of tagged records, each a 4-byte header (tag, sub, low 16 bits of the length) and its data.
// Tags 252 to 254 are control records: the high length bits of the next record and group changes.
class TCommandStr : public TObject
{
public:
    static constexpr uint8_t TagHighLength = 252;
    static constexpr uint8_t TagMidLength = 253;
    static constexpr uint8_t TagGroup = 254;

    // Answers of readNext.
    static constexpr int ReadEnd = 0;
    static constexpr int ReadRecord = 1;
    static constexpr int ReadNoCommandStr = 2;
    // A stated length runs past the end or beyond 31 bits; reading stops there for good.
    static constexpr int ReadBroken = 3;

    void reset(uint8_t group);
    void loadText(const QByteArray& text);

    // Writing is refused once a record with data has been read.
    bool addCommand(uint8_t group, uint8_t tag, uint8_t sub, const QByteArray& data);
    bool addRecord(const TCommandRec& rec);
    // A record's headers without its data: the caller takes the string's text and puts the length bytes of data
    // after it, so a large file is not copied into the string.
    bool addRecordHeader(uint8_t group, uint8_t tag, uint8_t sub, int32_t length);
    bool writeGroupChange(uint8_t group);
    bool writeLongLength(int32_t length);

    int readNext(TCommandRec& rec);
    // The answer for a missing command string included.
    static int readNext(TCommandStr* commandStr, TCommandRec& rec);

    QByteArray text() const;

private:
    TGrowingString& buffer();
    bool addHeader(uint8_t tag, uint8_t sub, uint16_t lowLength);

    std::unique_ptr<TGrowingString> m_buffer;
    qint64 m_readPos = 0;
    uint8_t m_groupRead = 0;
    uint8_t m_groupWritten = 0;
    bool m_reading = false;
    bool m_broken = false;
};

class TCommandRecAsObject : public TObject
{
public:
    TCommandRec rec;
};

// The records of a command string read whole; the list keeps the command string, which their data point into.
class TCommandList : public TTypedList<TCommandRecAsObject>
{
public:
    // Replaces the list's records and command string. True when the end was reached; False for a missing
    // command string or one that breaks off (the records before the break stay in the list).
    bool loadFromCommandStr(std::unique_ptr<TCommandStr> commandStr);
    TCommandRecAsObject* findFirst(uint8_t tag) const;
    // Searches from position (0 when negative); position becomes the found index + 1.
    TCommandRecAsObject* findNext(uint8_t tag, int32_t& position) const;
    TCommandStr* commandStr() const { return m_commandStr.get(); }

private:
    std::unique_ptr<TCommandStr> m_commandStr;
};

namespace CommandStrUnit {

QByteArray commandRecData(const TCommandRec& rec);
// For data that begin with a structure whose first two bytes (little-endian) hold its own size s: copies
// min(bufferSize, s) bytes into buffer and gives the data after s in rest.
bool commandRecStruct(const TCommandRec& rec, void* buffer, int bufferSize, QByteArray& rest);
QByteArray splitAtTab(QByteArray& text);

} // namespace CommandStrUnit
