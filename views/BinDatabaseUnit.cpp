/*
 * Keeps numbered byte blocks in one file that is held whole in memory as two parts: a table of
 * fixed-size entries and the data those entries point into. Opening loads and checks both parts,
 * reads and writes then work on memory alone, and flush or close puts a changed image back on
 * disk. An entry with id 0 is a free stretch that later writes may fill. The second half is
 * separate: it turns key texts into bytes and XORs buffers with two keys shared by the whole
 * process.
 */
#include "views/BinDatabaseUnit.h"

#include "platform/ExclusiveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <limits>
#include <unistd.h>

namespace {

// The file is little-endian on every platform, and the pointer need not be aligned.
int32_t readInt32(const char* p)
{
    return qFromLittleEndian<int32_t>(p);
}

void writeInt32(char* p, int32_t v)
{
    qToLittleEndian<int32_t>(v, p);
}

} // namespace

TBinDatabase::~TBinDatabase()
{
    close();
}

TBinDatabase::Entry TBinDatabase::entryAt(int i) const
{
    const char* p = m_index.constData() + qsizetype(i) * EntrySize;
    Entry e;
    e.id = readInt32(p);
    e.kind = qFromLittleEndian<uint16_t>(p + 4);
    e.value = qFromLittleEndian<uint32_t>(p + 8);
    e.offset = readInt32(p + 12);
    e.length = readInt32(p + 16);
    return e;
}

// An entry takes 20 bytes: id at 0, kind at 4, two zero bytes at 6, value at 8, offset at 12,
// length at 16. entryAt must read the same places.
void TBinDatabase::setEntryAt(int i, const Entry& e)
{
    char* p = m_index.data() + qsizetype(i) * EntrySize;
    writeInt32(p, e.id);
    qToLittleEndian<uint16_t>(e.kind, p + 4);
    qToLittleEndian<uint16_t>(0, p + 6);
    qToLittleEndian<uint32_t>(e.value, p + 8);
    writeInt32(p + 12, e.offset);
    writeInt32(p + 16, e.length);
}

// Entries from i on move up by one, so positions found earlier no longer hold for them.
void TBinDatabase::insertEntryAt(int i, const Entry& e)
{
    m_index.insert(qsizetype(i) * EntrySize, QByteArray(EntrySize, '\0'));
    setEntryAt(i, e);
}

// Callers pass ids above 0 only; id 0 would match the first free stretch.
int TBinDatabase::findEntry(int32_t id) const
{
    const int n = entryCount();
    for (int i = 0; i < n; ++i)
        if (readInt32(m_index.constData() + qsizetype(i) * EntrySize) == id)
            return i;
    return -1;
}

bool TBinDatabase::load(const QByteArray& bytes)
{
    m_index.clear();
    m_data.clear();
    // An empty file is a valid empty store; open has often just made it so.
    if (bytes.isEmpty())
        return true;
    if (bytes.size() <= HeaderSize)
        return false;
    const int32_t indexSize = readInt32(bytes.constData());
    const int32_t dataSize = readInt32(bytes.constData() + 4);
    // The sum is taken in 64 bits because two large sizes would overflow 32. Bytes beyond both
    // parts are tolerated and dropped.
    if (indexSize < 0 || dataSize < 0 || indexSize % EntrySize != 0 ||
        qint64(HeaderSize) + indexSize + dataSize > bytes.size())
        return false;
    m_index = bytes.mid(HeaderSize, indexSize);
    m_data = bytes.mid(HeaderSize + indexSize, dataSize);
    // Every later write trusts the stretches of the index: one outside the data part is a damaged file.
    for (int i = 0; i < entryCount(); ++i) {
        const Entry e = entryAt(i);
        if (e.offset < 0 || e.length < 0 || qint64(e.offset) + e.length > dataSize) {
            m_index.clear();
            m_data.clear();
            return false;
        }
    }
    return true;
}

void TBinDatabase::rememberStamp()
{
    FileCtrl2::getFileStamp(m_fileName, m_diskStamp);
}

bool TBinDatabase::open(const QString& fileName)
{
    close();
    m_maxId = 0;
    // The store lives in a folder others may write: neither it nor its folder is used through a link.
    static const QString place = QStringLiteral("TBinDatabase.open()");
    if (!FileCtrl2::makeFolderRefusingLinks(QFileInfo(fileName).absolutePath(), place) ||
        FileCtrl2::refuseLink(fileName, place))
        return false;
    // Made and read beneath the kept data folder, never through the names on the way.
    if (FileCtrl2::getFileSize(fileName) < 0) {
        const int fd = platform::createNewFileFd(fileName);
        // EEXIST means that the file appeared after the size was asked for; it is then read like
        // any other.
        if (fd < 0 && errno != EEXIST)
            return false;
        if (fd >= 0)
            ::close(fd);
    }
    QByteArray bytes;
    if (FileCtrl2::readFileBytes(fileName, bytes) != rOk || !load(bytes)) {
        m_index.clear();
        m_data.clear();
        return false;
    }
    m_state = 2;
    m_fileName = fileName;
    m_indexChanged = m_dataChanged = false;
    rememberStamp();
    // Joins neighbouring free stretches. Going from the end lets a whole run fold into its first
    // entry: free lengths 10, 20, 30 become 10, 50 and then 60. This relies on the table following
    // the order of the data, which writeEntry keeps. The change flags stay clear, so opening alone
    // never rewrites the file.
    for (int i = entryCount() - 2; i >= 0; --i) {
        Entry e = entryAt(i);
        const Entry next = entryAt(i + 1);
        if (e.id == 0 && next.id == 0 && qint64(e.length) + next.length <= std::numeric_limits<int32_t>::max()) {
            e.length += next.length;
            setEntryAt(i, e);
            m_index.remove(qsizetype(i + 1) * EntrySize, EntrySize);
        }
    }
    for (int i = 0; i < entryCount(); ++i)
        m_maxId = qMax(m_maxId, entryAt(i).id);
    return true;
}

void TBinDatabase::close()
{
    // The flush must come first, as it needs the state, the name and both parts that are cleared
    // below. Its result is not passed on; a caller who has to know calls flush before closing.
    if (m_state == 2)
        flush();
    m_state = 0;
    m_index.clear();
    m_data.clear();
    m_indexChanged = m_dataChanged = false;
    m_fileName.clear();
    m_maxId = 0;
}

bool TBinDatabase::readEntry(int32_t id, QByteArray& data) const
{
    data.clear();
    if (m_state != 2 || id <= 0)
        return false;
    const int i = findEntry(id);
    if (i < 0)
        return false;
    const Entry e = entryAt(i);
    if (e.length < 0 || e.offset < 0)
        return false;
    // An entry of length 0 reads as empty data with success, unlike an unknown id, which gives
    // false.
    if (e.length == 0)
        return true;
    if (qint64(e.offset) + e.length > m_data.size())
        return false;
    data = m_data.mid(e.offset, e.length);
    return true;
}

// Stores data under the given id, or under a new one handed back through id when it is 0 or less.
// Empty data counts as a deletion. A positive id that is not in the table is kept and gets an
// entry of its own.
bool TBinDatabase::writeEntry(int32_t& id, uint16_t kind, uint32_t value, const QByteArray& data)
{
    if (data.isEmpty()) {
        deleteEntry(id);
        return true;
    }
    if (m_state != 2)
        return false;
    if (data.size() > std::numeric_limits<int32_t>::max())
        return false;
    const int32_t length = int32_t(data.size());
    if (id > 0) {
        const int i = findEntry(id);
        if (i >= 0) {
            m_indexChanged = true;
            Entry e = entryAt(i);
            // The same length fits the old place exactly, so no other entry is touched.
            if (e.length == length) {
                e.kind = kind;
                e.value = value;
                setEntryAt(i, e);
                m_data.replace(e.offset, length, data);
                m_dataChanged = true;
                return true;
            }
            // With another length the old stretch is freed before the search, so that it can
            // itself be chosen below, for example when the new data is shorter.
            e.id = 0;
            setEntryAt(i, e);
        }
    }
    if (id <= 0) {
        // A file can name the largest id already: no new one follows it.
        if (m_maxId == std::numeric_limits<int32_t>::max())
            return false;
        // Deleting does not lower m_maxId, so while the store stays open a new id never repeats a
        // deleted one.
        m_maxId = qMax(m_maxId + 1, 1);
        id = m_maxId;
    }
    m_maxId = qMax(m_maxId, id);
    Entry placed{id, kind, value, 0, length};
    int exact = -1, larger = -1;
    // Prefers the first free stretch of exactly this length; failing that, the last larger one is
    // taken.
    for (int i = 0; i < entryCount(); ++i) {
        const Entry e = entryAt(i);
        if (e.id != 0)
            continue;
        if (e.length == length && exact < 0)
            exact = i;
        else if (e.length > length)
            larger = i;
    }
    if (exact >= 0) {
        placed.offset = entryAt(exact).offset;
        setEntryAt(exact, placed);
    } else if (larger >= 0) {
        const Entry free = entryAt(larger);
        placed.offset = free.offset;
        setEntryAt(larger, placed);
        // The remainder stays free right behind the new entry, which keeps the table in data
        // order. Writing 30 bytes into a free stretch at offset 100 of length 50 leaves a free one
        // at 130 of length 20.
        insertEntryAt(larger + 1, Entry{0, 0, 0, free.offset + length, free.length - length});
    } else {
        qint64 offset = 0;
        if (entryCount() > 0) {
            const Entry last = entryAt(entryCount() - 1);
            offset = qint64(last.offset) + last.length;
        }
        // Offsets and the data size are stored as 32-bit numbers, so the end of the data must stay
        // below that limit.
        const qint64 max = std::numeric_limits<int32_t>::max();
        if (offset < 0 || offset >= max || offset + length >= max)
            return false;
        placed.offset = int32_t(offset);
        insertEntryAt(entryCount(), placed);
    }
    m_indexChanged = true;
    if (m_data.size() < qint64(placed.offset) + length)
        m_data.resize(qint64(placed.offset) + length);
    m_data.replace(placed.offset, length, data);
    m_dataChanged = true;
    return true;
}

// Only the id is cleared: the bytes stay in the data part until a later write covers them. An id
// of 0 or less names nothing and counts as deleted.
bool TBinDatabase::deleteEntry(int32_t id)
{
    if (m_state != 2)
        return false;
    if (id <= 0)
        return true;
    const int i = findEntry(id);
    if (i < 0)
        return false;
    Entry e = entryAt(i);
    e.id = 0;
    setEntryAt(i, e);
    m_indexChanged = true;
    return true;
}

bool TBinDatabase::flush()
{
    if (m_state != 2 || !changed())
        return true;
    // Only the first 8 of the 16 header bytes carry something, the sizes of the table and of the
    // data; the rest stay zero.
    QByteArray header(HeaderSize, '\0');
    writeInt32(header.data(), int32_t(m_index.size()));
    writeInt32(header.data() + 4, int32_t(m_data.size()));
    // The parts go out one after the other: no copy of the whole image is made.
    FileCtrl2::TSafeSave save(m_fileName);
    if (save.open() != rOk)
        return false;
    QFile& file = save.file();
    if (file.write(header) != header.size() || file.write(m_index) != m_index.size() ||
        file.write(m_data) != m_data.size() || save.commit(false, &m_diskStamp) != rOk)
        return false;
    m_indexChanged = m_dataChanged = false;
    return true;
}

bool TBinDatabase::changedOnDisk() const
{
    if (m_state != 2)
        return false;
    FileCtrl2::TFileStamp now;
    FileCtrl2::getFileStamp(m_fileName, now);
    return now != m_diskStamp;
}

bool TBinDatabase::reread()
{
    // A copy is needed because close clears m_fileName before open uses the name.
    const QString name = m_fileName;
    // With the flags cleared, the flush inside close writes nothing, so the file on disk is not
    // overwritten by the changes being dropped.
    m_indexChanged = m_dataChanged = false;
    close();
    return open(name);
}

namespace BinDatabaseUnit {

namespace {
struct Keys
{
    QByteArray first;
    QByteArray second;
};
// Made from the default texts at the first call; setScrambleKeyTexts then replaces the content in
// place for all later calls.
Keys& keys()
{
    static Keys k{keyFromText(defaultScrambleKeyTexts().first), keyFromText(defaultScrambleKeyTexts().second)};
    return k;
}
// The letters A to P stand for 0 to 15, so each one fits the four bits that keyFromText gives it.
bool validText(const QByteArray& text, int letters)
{
    if (text.size() != letters)
        return false;
    for (char c : text)
        if (c < 'A' || c > 'P')
            return false;
    return true;
}
} // namespace

TScrambleKeyTexts defaultScrambleKeyTexts()
{
    return {QByteArrayLiteral("KDMOBHAPLCJFNEIGDKPAMBHLOCFJGNEIKAPDBMLH"), QByteArrayLiteral("GMBKOEPDJHALNC")};
}

bool setScrambleKeyTexts(const TScrambleKeyTexts& texts)
{
    // Both texts are checked before either key changes, so a refusal leaves the old pair in force.
    if (!validText(texts.first, 40) || !validText(texts.second, 14))
        return false;
    keys() = Keys{keyFromText(texts.first), keyFromText(texts.second)};
    return true;
}

// "BC" gives 1 | (2 << 4) = 0x21. An odd last letter is ignored, and the letters are not checked
// here.
QByteArray keyFromText(const QByteArray& text)
{
    QByteArray key;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        key.append(char((text[i] - 'A') | ((text[i + 1] - 'A') << 4)));
    return key;
}

// XOR undoes itself: a second call with the same keys and the same position restores the buffer. A
// negative position or an empty key leaves it unchanged.
void scrambleBytes(char* buffer, qsizetype count, int64_t position)
{
    const QByteArray& first = keys().first;
    const QByteArray& second = keys().second;
    const qsizetype l = first.size(), m = second.size();
    if (l == 0 || m == 0 || position < 0)
        return;
    // The first key is walked forwards and the second backwards, each wrapping at its own length.
    // With keys of 20 and 7 bytes, position 45 starts at p = 5 and q = 3; q then runs 2, 1, 0, 6.
    qsizetype p = qsizetype(position % l), q = qsizetype(position % m);
    for (qsizetype i = 0; i < count; ++i) {
        buffer[i] = char(buffer[i] ^ first[p] ^ second[q]);
        p = p + 1 == l ? 0 : p + 1;
        q = q == 0 ? m - 1 : q - 1;
    }
}

} // namespace BinDatabaseUnit
