/*
 * Tests the byte format that TCommandStr writes and reads, what it refuses to write, how it
 * answers broken input, and the TCommandList filled from it. A record is a header of four bytes
 * (tag, sub and the low 16 bits of the data length, low byte first) followed by its data. Control
 * records with the tags 252 to 254 go before it for a longer length or a change of group. The
 * helpers turn plain records into bytes and back, while header builds expected bytes by hand, so
 * writer and reader are also checked apart.
 */
#include "foundation/CommandStrUnit.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// What addCommand takes for one record, with bytes of its own, as the data of a TCommandRec are
// just a pointer.
struct Plain
{
    uint8_t group;
    uint8_t tag;
    uint8_t sub;
    QByteArray data;
};

// Records at the edges of the format: sub 255, empty data, tag 251 right below the control tags,
// and data of FE bytes, the value of the group tag, which a reader has to pass over by length and
// not take for headers.
std::vector<Plain> sampleRecords()
{
    // 300 bytes need both bytes of the length field, and steps of 7 run through all 256 byte
    // values, as 7 and 256 share no factor.
    QByteArray binary;
    for (int i = 0; i < 300; ++i)
        binary.append(static_cast<char>(i * 7));
    return {{1, '3', 0, "System\\Languages\\de\\Morvek.lng"},
            {1, '4', 9, binary},
            {0, '(', 255, ""},
            {2, 251, 0, QByteArray(3, '\xFE')},
            {2, 1, 1, "x"}};
}

QByteArray written(const std::vector<Plain>& records)
{
    TCommandStr cs;
    for (const Plain& r : records)
        EXPECT_TRUE(cs.addCommand(r.group, r.tag, r.sub, r.data));
    return cs.text();
}

// Reads everything; answers the last readNext answer.
int readAll(const QByteArray& text, std::vector<TCommandRec>& records, std::vector<QByteArray>& data)
{
    TCommandStr cs;
    cs.loadText(text);
    TCommandRec rec;
    int answer;
    while ((answer = cs.readNext(rec)) == TCommandStr::ReadRecord) {
        records.push_back(rec);
        // The data are copied at once: rec.data is a bare pointer and cs ends with this function,
        // so callers use the copies and not the pointers in records.
        data.push_back(CommandStrUnit::commandRecData(rec));
    }
    return answer;
}

// Takes only the low 16 bits of a length: 300 is written as 2C 01. The size of 4 is given because
// zero bytes would end the text early.
QByteArray header(uint8_t tag, uint8_t sub, uint16_t low)
{
    const char h[4] = {char(tag), char(sub), char(low & 0xFF), char(low >> 8)};
    return QByteArray(h, 4);
}

} // namespace

TEST(CommandStrUnit, RoundTripWithGroups)
{
    const std::vector<Plain> records = sampleRecords();
    const QByteArray text = written(records);

    std::vector<TCommandRec> read;
    std::vector<QByteArray> data;
    ASSERT_EQ(readAll(text, read, data), TCommandStr::ReadEnd);
    ASSERT_EQ(read.size(), records.size());
    const uint8_t groupsRead[] = {1, 1, 1, 2, 2}; // group 0 keeps the group in force
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(read[i].tag, records[i].tag) << i;
        EXPECT_EQ(read[i].sub, records[i].sub) << i;
        EXPECT_EQ(read[i].group, groupsRead[i]) << i;
        EXPECT_EQ(read[i].length, records[i].data.size()) << i;
        EXPECT_EQ(data[i], records[i].data) << i;
    }
    // A record without data has a null pointer, not one to the header that follows.
    EXPECT_EQ(read[2].data, nullptr);
}

TEST(CommandStrUnit, GroupChangesAreWrittenOnce)
{
    TCommandStr cs;
    ASSERT_TRUE(cs.addCommand(5, 'a', 0, "1"));
    ASSERT_TRUE(cs.addCommand(5, 'b', 0, "2"));
    ASSERT_TRUE(cs.addCommand(0, 'c', 0, "3"));
    // Group 5 is in force when b is written, and group 0 for c asks for no change, so one control
    // record serves all three.
    EXPECT_EQ(cs.text(),
              header(254, 5, 0) + header('a', 0, 1) + "1" + header('b', 0, 1) + "2" + header('c', 0, 1) + "3");

    // reset drops the old text and writes the group change at once, so the next record of group 7
    // adds none.
    cs.reset(7);
    EXPECT_EQ(cs.text(), header(254, 7, 0));
    ASSERT_TRUE(cs.addCommand(7, 'a', 0, ""));
    EXPECT_EQ(cs.text(), header(254, 7, 0) + header('a', 0, 0));
    TCommandRec rec;
    cs.loadText(cs.text());
    ASSERT_EQ(cs.readNext(rec), TCommandStr::ReadRecord);
    EXPECT_EQ(rec.group, 7);
}

TEST(CommandStrUnit, LongLengths)
{
    struct Case
    {
        int32_t length;
        QByteArray controlRecords;
    };
    // The header holds lengths up to 65535. Above that, tag 253 carries bits 16 to 23 in its sub
    // and tag 252 bits 24 to 31, each written only if it is not zero. 70000 is 1 * 65536 + 4464,
    // so 253 has sub 1 and the header holds 4464; 16777216 is 1 * 2^24, so 252 has sub 1 and the
    // header holds 0.
    const Case cases[] = {
        {65535, ""},
        {70000, header(253, 1, 0)},
        {16777216, header(252, 1, 0)},
        {16777216 + 65536 + 3, header(252, 1, 0) + header(253, 1, 0)},
    };
    for (const Case& c : cases) {
        const QByteArray data(c.length, 'z');
        TCommandStr cs;
        ASSERT_TRUE(cs.addCommand(0, 'd', 2, data));
        const QByteArray text = cs.text();
        ASSERT_EQ(text.size(), c.controlRecords.size() + 4 + c.length);
        EXPECT_EQ(text.left(c.controlRecords.size() + 4),
                  c.controlRecords + header('d', 2, static_cast<uint16_t>(c.length & 0xFFFF)))
            << c.length;

        std::vector<TCommandRec> read;
        std::vector<QByteArray> readData;
        EXPECT_EQ(readAll(text, read, readData), TCommandStr::ReadEnd);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].length, c.length);
        // Compared inside EXPECT_TRUE, as EXPECT_EQ would print millions of bytes on a failure.
        EXPECT_TRUE(readData[0] == data) << c.length;

        // The headers alone, in a group, with the data put after them elsewhere: the same string.
        TCommandStr whole;
        TCommandStr headers;
        whole.reset(1);
        headers.reset(1);
        ASSERT_TRUE(whole.addCommand(1, 'n', 0, "name"));
        ASSERT_TRUE(headers.addCommand(1, 'n', 0, "name"));
        ASSERT_TRUE(whole.addCommand(1, 'd', 2, data));
        // Only the length is needed here, but exactly that many data bytes have to come right
        // after the header.
        ASSERT_TRUE(headers.addRecordHeader(1, 'd', 2, c.length));
        EXPECT_TRUE(headers.text() + data == whole.text()) << c.length;
    }
    TCommandStr refused;
    EXPECT_FALSE(refused.addRecordHeader(1, 'd', 0, -1));
    EXPECT_FALSE(refused.addRecordHeader(1, TCommandStr::TagGroup, 0, 5));
    // A refusal leaves nothing behind, not even the change to group 1.
    EXPECT_TRUE(refused.text().isEmpty());
}

TEST(CommandStrUnit, EmptyAndMissing)
{
    // Fewer than four bytes can't hold a header and read as the end, not as broken. A group change
    // alone is read over and gives no record.
    const QByteArray cases[] = {"", "\x01", QByteArray("\x01\x00\x00", 3), header(254, 3, 0)};
    for (const QByteArray& text : cases) {
        std::vector<TCommandRec> read;
        std::vector<QByteArray> data;
        EXPECT_EQ(readAll(text, read, data), TCommandStr::ReadEnd) << text.size();
        EXPECT_TRUE(read.empty());
    }
    TCommandRec rec;
    // A tag left from before shows that rec is cleared even when there is nothing to read from.
    rec.tag = 9;
    EXPECT_EQ(TCommandStr::readNext(nullptr, rec), TCommandStr::ReadNoCommandStr);
    EXPECT_EQ(rec.tag, 0);
    TCommandStr fresh;
    EXPECT_EQ(fresh.readNext(rec), TCommandStr::ReadEnd);
    EXPECT_EQ(fresh.text(), "");
}

TEST(CommandStrUnit, WritingRefusals)
{
    TCommandStr cs;
    TCommandRec rec;
    rec.tag = 'a';
    rec.length = -1;
    EXPECT_FALSE(cs.addRecord(rec));
    rec.length = 5; // no data
    EXPECT_FALSE(cs.addRecord(rec));
    // A reader would take a record with one of these tags for part of a length or a change of
    // group.
    for (const uint8_t control : {252, 253, 254})
        EXPECT_FALSE(cs.addCommand(0, control, 0, "data")) << int(control);
    EXPECT_FALSE(cs.writeLongLength(-1));
    EXPECT_EQ(cs.text(), "");

    // Reading a record without data still allows writing; one with data ends writing for good.
    ASSERT_TRUE(cs.addCommand(0, 'a', 0, ""));
    ASSERT_TRUE(cs.addCommand(0, 'b', 0, "x"));
    cs.loadText(cs.text());
    ASSERT_EQ(cs.readNext(rec), TCommandStr::ReadRecord);
    // The new record goes to the end of the text, so reading still meets b first and then this
    // one.
    EXPECT_TRUE(cs.addCommand(0, 'c', 0, "y"));
    ASSERT_EQ(cs.readNext(rec), TCommandStr::ReadRecord);
    EXPECT_EQ(CommandStrUnit::commandRecData(rec), "x");
    // rec now points into the text, and growing the text could move those bytes. Reading goes on
    // as before.
    EXPECT_FALSE(cs.addCommand(0, 'd', 0, "z"));
    EXPECT_FALSE(cs.writeGroupChange(3));
    EXPECT_FALSE(cs.writeLongLength(70000));
    ASSERT_EQ(cs.readNext(rec), TCommandStr::ReadRecord);
    EXPECT_EQ(CommandStrUnit::commandRecData(rec), "y");
    EXPECT_EQ(cs.readNext(rec), TCommandStr::ReadEnd);
}

TEST(CommandStrUnit, TruncatedInputFailsCleanly)
{
    const std::vector<Plain> records = sampleRecords();
    const QByteArray full = written(records);
    // Where each record's own header starts (after any group change) and where the record ends.
    std::vector<qsizetype> headerStarts, ends;
    {
        TCommandStr cs;
        for (const Plain& r : records) {
            cs.addCommand(r.group, r.tag, r.sub, r.data);
            ends.push_back(cs.text().size());
            // The samples are too short for length records, so only a group change can stand
            // before a header. The first record has 30 bytes of data and ends at 38, so its header
            // starts at 4.
            headerStarts.push_back(ends.back() - 4 - r.data.size());
        }
    }
    // cut stays below the full size, so at least the last record is incomplete and
    // headerStarts[whole] below is in range.
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        const QByteArray text(full.constData(), cut);
        std::vector<TCommandRec> read;
        std::vector<QByteArray> data;
        const int answer = readAll(text, read, data);
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut)
            ++whole;
        ASSERT_EQ(read.size(), whole) << "cut " << cut;
        for (size_t i = 0; i < whole; ++i)
            EXPECT_EQ(data[i], records[i].data) << "cut " << cut;
        // A cut before the next header is complete reads as the end; a header whose data are cut is broken.
        const bool headerComplete = cut >= headerStarts[whole] + 4;
        EXPECT_EQ(answer, headerComplete ? TCommandStr::ReadBroken : TCommandStr::ReadEnd) << "cut " << cut;
    }
}

TEST(CommandStrUnit, OverlongLengthsFailCleanly)
{
    // The first three announce more data than follow: the third asks for 0xFF0005 bytes and has 5.
    // Sub 80 or FF in tag 252 sets the top bit, which makes the 32-bit length negative. In the
    // last two a length record has no header after it, which is broken, while a group change in
    // that place would just be the end.
    const QByteArray cases[] = {
        header('a', 0, 100) + QByteArray(10, 'x'),
        header('a', 0, 0xFFFF),
        header(253, 0xFF, 0) + header('a', 0, 5) + "12345",
        header(252, 0x80, 0) + header('a', 0, 0),
        header(252, 0xFF, 0) + header(253, 0xFF, 0) + header('a', 0, 0xFFFF) + "x",
        header('a', 0, 1) + "1" + header(253, 1, 0),
        header(252, 1, 0),
    };
    for (const QByteArray& text : cases) {
        TCommandStr cs;
        cs.loadText(text);
        TCommandRec rec;
        int answer;
        int records = 0;
        // No case has more than one good record, so the limit stops a reader that would run on
        // forever.
        while ((answer = cs.readNext(rec)) == TCommandStr::ReadRecord)
            ASSERT_LT(++records, 5);
        EXPECT_EQ(answer, TCommandStr::ReadBroken) << text.toHex().toStdString();
        // Broken lasts: a further call answers the same and gives no data.
        EXPECT_EQ(cs.readNext(rec), TCommandStr::ReadBroken);
        EXPECT_EQ(rec.data, nullptr);

        TCommandList list;
        auto owned = std::make_unique<TCommandStr>();
        owned->loadText(text);
        // The list answers false but keeps the records before the break, one in the sixth case and
        // none in the others.
        EXPECT_FALSE(list.loadFromCommandStr(std::move(owned)));
        EXPECT_EQ(list.count(), records);
    }
}

TEST(CommandStrUnit, CommandList)
{
    TCommandList list;
    EXPECT_FALSE(list.loadFromCommandStr(nullptr));

    auto cs = std::make_unique<TCommandStr>();
    cs->loadText(written(sampleRecords()));
    // The list takes the command string over, as its records are read after this call and their
    // data lie in that string.
    ASSERT_TRUE(list.loadFromCommandStr(std::move(cs)));
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.findFirst('4'), list.at(1));
    EXPECT_EQ(CommandStrUnit::commandRecData(list.findFirst('3')->rec), "System\\Languages\\de\\Morvek.lng");
    EXPECT_EQ(list.findFirst('Z'), nullptr);

    auto more = std::make_unique<TCommandStr>();
    more->addCommand(0, 'k', 0, "1");
    more->addCommand(0, 'j', 0, "2");
    more->addCommand(0, 'k', 0, "3");
    more->loadText(more->text());
    ASSERT_TRUE(list.loadFromCommandStr(std::move(more)));
    // Loading again replaces the five records from before instead of adding to them.
    ASSERT_EQ(list.count(), 3);
    // position is where the search starts, and a hit leaves it one behind the record found. A
    // negative start counts as 0, so the hits at 0 and 2 give 1 and 3, and from 3 on nothing is
    // left.
    int32_t position = -4;
    TCommandRecAsObject* found = list.findNext('k', position);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(position, 1);
    found = list.findNext('k', position);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(CommandStrUnit::commandRecData(found->rec), "3");
    EXPECT_EQ(position, 3);
    EXPECT_EQ(list.findNext('k', position), nullptr);
}

TEST(CommandStrUnit, RecordStructure)
{
    struct Case
    {
        QByteArray data;
        int bufferSize;
        bool ok;
        QByteArray copied;
        QByteArray rest;
    };
    // The first two bytes give the size of the structure, low byte first and themselves included;
    // what follows it is the rest. A buffer that is too small gets only the front: of 9 bytes 3
    // are copied, yet the rest starts after all 9. A size below 2 or above the data at hand is
    // refused.
    const Case cases[] = {
        {QByteArray("\x07\x00\x01\x00\x01\x01\x00\tC:\\x\t", 13), 7, true,
         QByteArray("\x07\x00\x01\x00\x01\x01\x00", 7), "\tC:\\x\t"},
        {QByteArray("\x04\x00\x01\x01rest", 8), 7, true, QByteArray("\x04\x00\x01\x01", 4), "rest"},
        {QByteArray("\x09\x00\x01\x01\x01\x01\x01\x01\x01", 9), 3, true, QByteArray("\x09\x00\x01", 3), ""},
        {QByteArray("\x01\x00xx", 4), 7, false, "", ""},
        {QByteArray("\x09\x00xx", 4), 7, false, "", ""},
        {QByteArray("\x02", 1), 7, false, "", ""},
        {"", 7, false, "", ""},
    };
    for (const Case& c : cases) {
        TCommandRec rec;
        rec.data = c.data.isEmpty() ? nullptr : c.data.constData();
        rec.length = static_cast<int32_t>(c.data.size());
        // One byte larger than the largest bufferSize and filled with AA, so that a write past the
        // copied bytes is seen below.
        QByteArray buffer(8, '\xAA');
        QByteArray rest = "unchanged";
        ASSERT_EQ(CommandStrUnit::commandRecStruct(rec, buffer.data(), c.bufferSize, rest), c.ok)
            << c.data.toHex().toStdString();
        if (!c.ok)
            continue;
        EXPECT_EQ(buffer.left(c.copied.size()), c.copied);
        EXPECT_EQ(buffer.mid(c.copied.size()), QByteArray(8 - c.copied.size(), '\xAA'));
        EXPECT_EQ(rest, c.rest);
    }

    // Each call takes off the text before the first tab and drops the tab, so the tab at the end
    // leaves an empty text.
    QByteArray text = "skip\tC:\\Morvek\\\t";
    EXPECT_EQ(CommandStrUnit::splitAtTab(text), "skip");
    EXPECT_EQ(CommandStrUnit::splitAtTab(text), "C:\\Morvek\\");
    EXPECT_EQ(text, "");
}
