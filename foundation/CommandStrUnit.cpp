/*
 * Builds and reads byte strings of tagged records, and loads such a string whole into a searchable
 * list. On the way in, a record passes from addCommand through addRecord to addRecordHeader, which
 * puts the control headers it needs ahead of its own. readNext folds these control headers back
 * into the group and length of the record after them. Reading a record with data closes the string
 * to writing until reset, because that record points into the buffer.
 */
#include "foundation/CommandStrUnit.h"

#include "foundation/StringCodecUnit.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr qint64 HeaderSize = 4;
constexpr qint64 BufferGrowth = 64 * 1024;
} // namespace

// ---------------------------------------------------------------- TCommandStr

TGrowingString& TCommandStr::buffer()
{
    if (!m_buffer)
        m_buffer = std::make_unique<TGrowingString>(BufferGrowth, CP_NONE);
    return *m_buffer;
}

void TCommandStr::reset(uint8_t group)
{
    if (m_buffer)
        m_buffer->clear();
    m_readPos = 0;
    m_groupRead = 0;
    m_groupWritten = 0;
    m_reading = false;
    m_broken = false;
    // Group 0 needs no header, as the written and the read group both start at 0.
    if (group != 0)
        writeGroupChange(group);
}

void TCommandStr::loadText(const QByteArray& text)
{
    reset(0);
    buffer().setText(text);
}

bool TCommandStr::addHeader(uint8_t tag, uint8_t sub, uint16_t lowLength)
{
    // The length goes low byte first: 300 (0x012C) is stored as 0x2C, 0x01.
    const char header[HeaderSize] = {static_cast<char>(tag), static_cast<char>(sub),
                                     static_cast<char>(lowLength & 0xFF), static_cast<char>(lowLength >> 8)};
    return buffer().addBytes(header, HeaderSize);
}

bool TCommandStr::writeGroupChange(uint8_t group)
{
    if (m_reading || !addHeader(TagGroup, group, 0))
        return false;
    m_groupWritten = group;
    return true;
}

bool TCommandStr::writeLongLength(int32_t length)
{
    if (m_reading || length < 0)
        return false;
    // Bits 24 to 30 and 16 to 23 each get a control header, left out when zero, since readNext
    // starts from zero bits. A length of 0x01020304 gives tag 252 with sub 1, then tag 253 with
    // sub 2; the 0x0304 left goes into the record's own header.
    const uint32_t n = static_cast<uint32_t>(length);
    if (n > 0xFFFFFF && !addHeader(TagHighLength, static_cast<uint8_t>(n >> 24), 0))
        return false;
    if ((n & 0xFF0000) != 0 && !addHeader(TagMidLength, static_cast<uint8_t>(n >> 16), 0))
        return false;
    return true;
}

bool TCommandStr::addRecordHeader(uint8_t group, uint8_t tag, uint8_t sub, int32_t length)
{
    // A control tag on an ordinary record would make its data read as headers.
    if (m_reading || length < 0 || (tag >= TagHighLength && tag <= TagGroup))
        return false;
    // Group 0 asks for no change, so the record falls into the group written last.
    if (group != 0 && group != m_groupWritten && !writeGroupChange(group))
        return false;
    return writeLongLength(length) && addHeader(tag, sub, static_cast<uint16_t>(length & 0xFFFF));
}

bool TCommandStr::addRecord(const TCommandRec& rec)
{
    if (rec.length > 0 && !rec.data)
        return false;
    return addRecordHeader(rec.group, rec.tag, rec.sub, rec.length) && buffer().addBytes(rec.data, rec.length);
}

bool TCommandStr::addCommand(uint8_t group, uint8_t tag, uint8_t sub, const QByteArray& data)
{
    // A QByteArray can be longer than 32 bits hold, so the size is checked before it is narrowed.
    if (data.size() > std::numeric_limits<int32_t>::max())
        return false;
    TCommandRec rec;
    rec.group = group;
    rec.tag = tag;
    rec.sub = sub;
    rec.data = data.constData();
    rec.length = static_cast<int32_t>(data.size());
    return addRecord(rec);
}

int TCommandStr::readNext(TCommandRec& rec)
{
    rec = TCommandRec();
    // The high length bits live only within one call, so going on after a break would take the
    // record's header with a wrong, shorter length.
    if (m_broken)
        return ReadBroken;
    const qint64 size = m_buffer ? m_buffer->used() : 0;
    const uint8_t* bytes = m_buffer ? reinterpret_cast<const uint8_t*>(m_buffer->dataPointer()) : nullptr;
    uint32_t highBits = 0;
    bool highBitsPending = false;
    while (size - m_readPos >= HeaderSize) {
        const uint8_t* header = bytes + m_readPos;
        const uint8_t tag = header[0];
        const uint8_t sub = header[1];
        if (tag == TagGroup || tag == TagMidLength || tag == TagHighLength) {
            if (tag == TagGroup)
                m_groupRead = sub;
            else if (tag == TagMidLength)
                highBits = (highBits & 0xFF000000u) | (uint32_t(sub) << 16);
            else
                highBits = (highBits & 0x00FF0000u) | (uint32_t(sub) << 24);
            // A string may end on a group change, but not on length bits.
            highBitsPending = highBitsPending || tag != TagGroup;
            m_readPos += HeaderSize;
            continue;
        }
        const uint32_t length = highBits | header[2] | (uint32_t(header[3]) << 8);
        // The data come from files: a length past the bytes that remain means a cut or damaged string.
        if (length > uint32_t(std::numeric_limits<int32_t>::max()) || qint64(length) > size - m_readPos - HeaderSize) {
            m_broken = true;
            return ReadBroken;
        }
        rec.tag = tag;
        rec.sub = sub;
        rec.group = m_groupRead;
        rec.length = static_cast<int32_t>(length);
        rec.data = length > 0 ? reinterpret_cast<const char*>(header + HeaderSize) : nullptr;
        m_readPos += HeaderSize + length;
        // An empty record hands out no pointer into the buffer, so writing may go on after it.
        m_reading = m_reading || length > 0;
        return ReadRecord;
    }
    // Length bits without the record they belong to: the string was cut.
    if (highBitsPending) {
        m_broken = true;
        return ReadBroken;
    }
    return ReadEnd;
}

int TCommandStr::readNext(TCommandStr* commandStr, TCommandRec& rec)
{
    if (!commandStr) {
        rec = TCommandRec();
        return ReadNoCommandStr;
    }
    return commandStr->readNext(rec);
}

QByteArray TCommandStr::text() const
{
    return m_buffer ? m_buffer->bytes() : QByteArray();
}

// ---------------------------------------------------------------- TCommandList

bool TCommandList::loadFromCommandStr(std::unique_ptr<TCommandStr> commandStr)
{
    // The old records go first, as their data point into the command string replaced next.
    clear();
    m_commandStr = std::move(commandStr);
    if (!m_commandStr)
        return false;
    for (;;) {
        auto item = std::make_unique<TCommandRecAsObject>();
        const int answer = m_commandStr->readNext(item->rec);
        // The item that received no record is freed here and never enters the list.
        if (answer != TCommandStr::ReadRecord)
            return answer == TCommandStr::ReadEnd;
        add(item.release());
    }
}

TCommandRecAsObject* TCommandList::findFirst(uint8_t tag) const
{
    int32_t position = 0;
    return findNext(tag, position);
}

// With tags 5, 7, 5 a search for 5 from position 0 leaves position at 1, then at 3. The third call
// returns null and leaves position at 3, so a loop must end on the null, not on the position.
TCommandRecAsObject* TCommandList::findNext(uint8_t tag, int32_t& position) const
{
    for (int32_t i = std::max(position, 0); i < count(); ++i) {
        TCommandRecAsObject* item = at(i);
        if (item && item->rec.tag == tag) {
            position = i + 1;
            return item;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- CommandStrUnit

namespace CommandStrUnit {

// The bytes are copied, so the result outlives the command string.
QByteArray commandRecData(const TCommandRec& rec)
{
    if (!rec.data || rec.length <= 0)
        return {};
    return QByteArray(rec.data, rec.length);
}

bool commandRecStruct(const TCommandRec& rec, void* buffer, int bufferSize, QByteArray& rest)
{
    if (!rec.data || rec.length < 2)
        return false;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(rec.data);
    const int32_t structSize = data[0] | (data[1] << 8);
    // The stated size counts its own two bytes, so less than 2 cannot be right. On failure neither
    // buffer nor rest has been touched.
    if (structSize < 2 || rec.length < structSize)
        return false;
    // Buffer and structure may differ in size: with a stated size of 8, a record of 12 bytes and a
    // buffer of 6, 6 bytes are copied and rest gets the last 4. A larger buffer keeps what it held
    // past the structure's end, so the caller fills it beforehand.
    if (buffer && bufferSize > 0)
        std::memcpy(buffer, rec.data, static_cast<size_t>(std::min(bufferSize, structSize)));
    rest = QByteArray(rec.data + structSize, rec.length - structSize);
    return true;
}

QByteArray splitAtTab(QByteArray& text)
{
    return StringCodecUnit::splitAtChar(text, '\t');
}

} // namespace CommandStrUnit
