#include "foundation/SLUnit.h"
#include "foundation/SLUnitOtherPrograms.h"

#include "foundation/CacheUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LargePages.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WorkerPool.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
constexpr qint64 BlockSize = 64512; // bytes read per call
// Bytes collected before each write: at 1 MB writing a large file took a third less processor time than at
// 60 KB (measured on Linux with ext4).
constexpr qint64 WriteChunk = qint64(1) << 20;
constexpr qint64 WriteBackStretch = qint64(8) << 20; // bytes sent on to the disk at a time while writing

inline char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The key "NAME=" matches the start of line with a to z case-folded on both sides.
bool lineHasKey(const QByteArray& line, const QByteArray& upperKey)
{
    if (line.size() < upperKey.size())
        return false;
    const char* l = line.constData();
    const char* k = upperKey.constData();
    for (qsizetype i = 0; i < upperKey.size(); ++i)
        if (upperAscii(l[i]) != k[i])
            return false;
    return true;
}

bool sameName(const QByteArray& a, const QByteArray& b, bool caseSensitive)
{
    if (a.size() != b.size())
        return false;
    if (caseSensitive)
        return a == b;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

void logStatus(uint32_t level, TStandardResult code, const char* place, const QString& text, const QString& detail)
{
    StatusLog()->addEntry(level, code, QString::fromLatin1(place), text, detail);
}
} // namespace

// ---------------------------------------------------------------- TQStringList

int TQStringList::add(const QByteArray& line, TObject* object)
{
    m_lines.append(line);
    if (m_objects)
        m_objects->append(object);
    else if (object)
        setObject(count() - 1, object);
    return count() - 1;
}

int TQStringList::add(QByteArray&& line)
{
    m_lines.append(std::move(line));
    if (m_objects)
        m_objects->append(nullptr);
    return count() - 1;
}

void TQStringList::insert(int index, const QByteArray& line, TObject* object)
{
    index = std::clamp(index, 0, count());
    m_lines.insert(index, line);
    if (m_objects)
        m_objects->insert(index, object);
    else if (object)
        setObject(index, object);
}

void TQStringList::deleteAt(int index)
{
    if (index < 0 || index >= count())
        return;
    m_lines.removeAt(index);
    if (m_objects)
        m_objects->removeAt(index);
}

int TQStringList::removeEmptyLines()
{
    int kept = 0;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        if (m_lines.at(i).isEmpty())
            continue;
        if (kept != i) {
            m_lines[kept] = std::move(m_lines[i]);
            if (m_objects)
                (*m_objects)[kept] = (*m_objects)[i];
        }
        ++kept;
    }
    m_lines.resize(kept);
    if (m_objects)
        m_objects->resize(kept);
    return n - kept;
}

void TQStringList::clear()
{
    m_lines.clear();
    m_objects.reset();
}

TObject* TQStringList::object(int index) const
{
    if (!m_objects || index < 0 || index >= m_objects->size())
        return nullptr;
    return m_objects->at(index);
}

void TQStringList::setObject(int index, TObject* object)
{
    if (index < 0 || index >= count())
        return;
    if (!m_objects) {
        if (!object)
            return;
        m_objects = std::make_unique<QList<TObject*>>(count(), nullptr);
    }
    (*m_objects)[index] = object;
}

int TQStringList::indexOfName(const QByteArray& name) const
{
    for (int i = 0; i < count(); ++i) {
        const QByteArray& line = m_lines.at(i);
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0 && sameName(QByteArray::fromRawData(line.constData(), eq), name, m_caseSensitive))
            return i;
    }
    return -1;
}

void TQStringList::setCommaText(const QByteArray& text)
{
    clear();
    m_lines = BasicsUnit::parseCommaTextBytes(text);
}

QByteArray TQStringList::getValue(const QByteArray& name) const
{
    if (name.isEmpty())
        return {};
    if (name.size() >= 31) {
        DebugUnit::debugMessage(QStringLiteral("Name too long: ") + QString::fromLatin1(name));
        return {};
    }
    QByteArray key(name.size() + 1, '=');
    for (qsizetype i = 0; i < name.size(); ++i)
        key[i] = upperAscii(name[i]);
    for (const QByteArray& line : m_lines)
        if (lineHasKey(line, key))
            return line.mid(key.size());
    return {};
}

QByteArray TQStringList::getValue(char key) const
{
    const char k = upperAscii(key);
    for (const QByteArray& line : m_lines)
        if (line.size() >= 2 && upperAscii(line[0]) == k && line[1] == '=')
            return line.mid(2);
    return {};
}

bool TQStringList::setValueX(const QByteArray& name, const QByteArray& value)
{
    if (name.isEmpty())
        return false;
    const int i = indexOfName(name);
    if (i >= 0) {
        QByteArray& line = m_lines[i];
        if (QByteArray::fromRawData(line.constData() + name.size() + 1, line.size() - name.size() - 1) == value)
            return false;
        line = name + '=' + value;
        return true;
    }
    if (value.isEmpty())
        return false;
    add(name + '=' + value);
    return true;
}

bool TQStringList::deleteValue(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    const int i = indexOfName(name);
    if (i < 0)
        return false;
    deleteAt(i);
    return true;
}

void TQStringList::addStrings(const TQStringList* other)
{
    if (!other || other->isEmpty())
        return;
    beginUpdate();
    reserve(count() + other->count());
    const bool convert = BasicsUnit::effectiveCodePage(other->m_codePage) != BasicsUnit::effectiveCodePage(m_codePage);
    for (int i = 0; i < other->count(); ++i) {
        const QByteArray& line = other->at(i);
        add(convert ? BasicsUnit::encodeText(other->text(i), m_codePage) : line, other->object(i));
    }
    endUpdate();
}

// ---------------------------------------------------------------- loading

namespace SLUnit {

namespace {
// The 8-bit forms run through the C library's block searches: loading the data file is on the hot path.
inline bool containsZero(const char* p, qint64 n)
{
    return std::memchr(p, 0, static_cast<size_t>(n)) != nullptr;
}
inline bool containsZero(const char16_t* p, qint64 n)
{
    return std::find(p, p + n, char16_t(0)) != p + n;
}
inline qint64 findCr(const char* p, qint64 n)
{
    const void* cr = std::memchr(p, 13, static_cast<size_t>(n));
    return cr ? static_cast<const char*>(cr) - p : n;
}
inline qint64 findCr(const char16_t* p, qint64 n)
{
    return std::find(p, p + n, char16_t(13)) - p;
}

// A whole data file is read into fresh memory: in large pages it costs one fault per 2 MB instead of one per
// 4 KB, which at a million records is most of the load.
inline void adviseLargePages(char* p, qint64 n)
{
    if (n >= qint64(8) << 20)
        LargePages::advise(p, static_cast<size_t>(n));
}

// Splits blocks into lines at CR; an LF right after a CR is part of the line end, even across blocks.
template <typename Unit, typename Accumulator, typename Emit> struct LineSplitter
{
    Accumulator acc;
    bool lastWasCr = false;
    bool zeros = false;
    Emit onLine;

    void feed(const Unit* p, qint64 n, bool atEnd)
    {
        qint64 i = 0;
        if (lastWasCr && n > 0 && p[0] == Unit(10))
            i = 1;
        lastWasCr = false;
        if (!zeros)
            zeros = containsZero(p + i, n - i);
        while (i < n) {
            const qint64 j = i + findCr(p + i, n - i);
            if (j == n) {
                acc.append(p + i, j - i);
                if (atEnd)
                    onLine(acc);
                return;
            }
            acc.append(p + i, j - i);
            onLine(acc);
            i = j + 1;
            if (i == n)
                lastWasCr = true;
            else if (p[i] == Unit(10))
                ++i;
        }
    }
};

struct Utf16Accumulator
{
    QString text;
    void append(const char16_t* p, qint64 n)
    {
        text.append(reinterpret_cast<const QChar*>(p), static_cast<qsizetype>(n));
    }
};

// Many more pieces than threads: a thread held up by the machine then holds up only a small piece, while the
// others take the rest.
constexpr qint64 UsualPiece = qint64(128) << 10;
constexpr int UsualPiecesPerThread = 8;
qint64 g_parallelPiece = UsualPiece;
int g_maxPieces = 0;

// The blocks of the last large loads, kept for the next ones: the first touch of a fresh page costs more than
// copying a file's bytes into it, so a reload into a block already in use is several times faster. A block
// is taken again once no line of it is left, the pool then holding the only reference.
class BlockPool
{
public:
    // A block of at least size + 1 bytes for the caller to write into without detaching it.
    QByteArray take(qint64 size)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        QByteArray* best = nullptr;
        for (QByteArray& b : m_blocks)
            if (!b.isNull() && b.isDetached() && b.size() >= size && b.size() <= 2 * size &&
                (!best || b.size() < best->size()))
                best = &b;
        if (best)
            return *best;
        QByteArray fresh(static_cast<qsizetype>(size), Qt::Uninitialized);
        QByteArray* slot = &m_blocks[m_next];
        for (QByteArray& b : m_blocks)
            if (b.isNull() || b.isDetached()) {
                slot = &b;
                break;
            }
        if (slot == &m_blocks[m_next])
            m_next = (m_next + 1) % static_cast<int>(m_blocks.size());
        *slot = fresh;
        return fresh;
    }

private:
    std::mutex m_lock;
    std::array<QByteArray, 2> m_blocks;
    int m_next = 0;
};

BlockPool& blockPool()
{
    static BlockPool pool;
    return pool;
}

// One piece of a file being loaded: the bytes [from, to), read by one thread, whose CRs end the lines that
// piece makes. A line may begin in an earlier piece.
struct LoadPiece
{
    qint64 from = 0;
    qint64 to = 0;
    qint64 got = 0; // bytes read into the piece
    int crs = 0;
    qint64 lastCr = -1;
    bool zero = false;
    qint64 firstStart = 0; // where the piece's first line begins
    int firstLine = 0;     // its index among the file's lines
};

// Calls at(position) for each CR in [from, to), in order, reading no byte outside that range (other threads
// write the ranges beside it); with zero, notes whether a byte 0 lies in the range. 64 bytes are looked at in
// one step, so a line costs no call of its own.
template <typename At> void forEachCr(const char* p, qint64 from, qint64 to, bool* zero, const At& at)
{
    qint64 k = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    __m128i zeros = _mm_setzero_si128();
    for (; k + 64 <= to; k += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 48));
        if (zero)
            zeros = _mm_or_si128(zeros, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, nul), _mm_cmpeq_epi8(b, nul)),
                                                     _mm_or_si128(_mm_cmpeq_epi8(c, nul), _mm_cmpeq_epi8(d, nul))));
        uint64_t hits = uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, cr)))) |
                        uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, cr)))) << 16 |
                        uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(c, cr)))) << 32 |
                        uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(d, cr)))) << 48;
        while (hits) {
            at(k + __builtin_ctzll(hits));
            hits &= hits - 1;
        }
    }
    if (zero && _mm_movemask_epi8(zeros))
        *zero = true;
#endif
    for (; k < to; ++k) {
        if (p[k] == '\r')
            at(k);
        else if (zero && p[k] == 0)
            *zero = true;
    }
}

void scanPiece(const char* p, LoadPiece& piece, qint64 end)
{
    forEachCr(p, piece.from, end, &piece.zero, [&piece](qint64 cr) {
        ++piece.crs;
        piece.lastCr = cr;
    });
}

bool readPiece(int fd, qint64 offset, char* p, LoadPiece& piece)
{
    const qint64 want = piece.to - piece.from;
    while (piece.got < want) {
        const ssize_t n = ::pread(fd, p + piece.from + piece.got, static_cast<size_t>(want - piece.got),
                                  static_cast<off_t>(offset + piece.from + piece.got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        piece.got += n;
    }
    return true;
}

// The start of the line after the CR at cr: an LF right after it belongs to the line end.
inline qint64 lineAfter(const char* p, qint64 cr, qint64 end)
{
    return cr + 1 < end && p[cr + 1] == '\n' ? cr + 2 : cr + 1;
}
} // namespace

void releaseInBackground(QList<QByteArray>&& lines)
{
    if (lines.size() < 10000)
        return;
    WorkerPool::pool().start([held = std::move(lines)]() mutable { held.clear(); });
}

void setParallelLoad(qint64 pieceBytes, int maxPieces)
{
    g_parallelPiece = pieceBytes > 0 ? pieceBytes : UsualPiece;
    g_maxPieces = std::max(maxPieces, 0);
}

TStandardResult loadAnsiFileToStringlist(QIODevice& file, qint64 size, TQStringList* list, int codePage,
                                         const LineVisitor& onLine)
{
    static const char* Place = "SLUnit.loadAnsiFileToStringlist()";
    if (!list || !file.isOpen()) {
        logStatus(4, rParametersErr, Place, {}, {});
        return rParametersErr;
    }
    if (size < 1)
        return rOk;
    list->setCodePage(codePage);
    const int most = g_maxPieces > 0 ? g_maxPieces : std::max(1, QThread::idealThreadCount()) * UsualPiecesPerThread;
    const int count =
        size >= 2 * g_parallelPiece ? static_cast<int>(std::min<qint64>(most, size / g_parallelPiece)) : 1;
    // The whole file in one block, its lines slices of it: one allocation instead of one per line. The block
    // may be shared with the pool, so it is written through its pointer, which never detaches it.
    QByteArray whole = count > 1 ? blockPool().take(size) : QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
    char* p = whole.data_ptr().data();
    p[size] = '\0';
    adviseLargePages(p, size);
    std::vector<LoadPiece> pieces(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        pieces[static_cast<size_t>(k)].from = size * k / count;
        pieces[static_cast<size_t>(k)].to = size * (k + 1) / count;
    }
    // A plain file is read by the pieces' threads at once; the first touch of the fresh block's pages, which
    // costs more than copying the bytes, is then shared out too.
    auto* plainFile = qobject_cast<QFile*>(&file);
    const int fd = count > 1 && plainFile ? plainFile->handle() : -1;
    const qint64 offset = fd >= 0 ? file.pos() : 0;
    // Read block by block: after a failed read the complete lines before it are kept, the cut one is not.
    qint64 valid = 0;
    TStandardResult result = rOk;
    if (fd < 0) {
        while (valid < size) {
            const qint64 want = std::min(size - valid, BlockSize);
            const qint64 got = file.read(p + valid, want);
            if (got != want) {
                logStatus(4, rFileReadErr, Place,
                          QStringLiteral("FileRead() bytes read = ") + QString::number(std::max<qint64>(got, 0)), {});
                result = rFileReadErr;
                break;
            }
            valid += got;
        }
        WorkerPool::runPieces(count, [&](int k) {
            LoadPiece& piece = pieces[static_cast<size_t>(k)];
            scanPiece(p, piece, std::min(piece.to, valid));
        });
    } else {
        std::vector<char> complete(pieces.size(), 0);
        WorkerPool::runPieces(count, [&](int k) {
            LoadPiece& piece = pieces[static_cast<size_t>(k)];
            complete[static_cast<size_t>(k)] = readPiece(fd, offset, p, piece);
            scanPiece(p, piece, piece.from + piece.got);
        });
        for (size_t k = 0; k < pieces.size(); ++k) {
            valid += pieces[k].got;
            if (!complete[k]) {
                logStatus(4, rFileReadErr, Place, QStringLiteral("FileRead() bytes read = ") + QString::number(valid),
                          {});
                result = rFileReadErr;
                break;
            }
        }
    }
    // Only CR ends a line; an LF right after it belongs to the line end. Each CR becomes the line's terminating
    // zero, so every slice ends in one like any other byte array; the bytes of a line are never written once
    // its slice exists. Pieces beyond the valid bytes make no lines.
    int lines = 0;
    qint64 lastCr = -1;
    bool zero = false;
    for (LoadPiece& piece : pieces) {
        if (piece.from >= valid) {
            piece.crs = 0;
            piece.to = piece.from;
            continue;
        }
        piece.to = std::min(piece.to, valid);
        piece.firstStart = lastCr < 0 ? 0 : lineAfter(p, lastCr, valid);
        piece.firstLine = lines;
        lines += piece.crs;
        if (piece.crs > 0)
            lastCr = piece.lastCr;
        zero = zero || piece.zero;
    }
    const qint64 tailStart = lastCr < 0 ? 0 : lineAfter(p, lastCr, valid);
    const bool tail = tailStart < valid && valid == size;
    if (tail)
        ++lines;
    if (onLine.onCount)
        onLine.onCount(lines);
    // The slices share the block: its reference count takes them all in one step instead of one per line.
    QByteArray::DataPointer& buffer = whole.data_ptr();
    buffer.d_ptr()->ref_.fetchAndAddRelaxed(lines);
    list->beginUpdate();
    const bool append = list->isEmpty();
    TQStringList fresh(codePage);
    TQStringList& target = append ? *list : fresh;
    QByteArray* room = target.prepareFill(lines);
    const auto make = [&](int index, qint64 start, qint64 end) {
        p[end] = '\0';
        QByteArray& line = room[index];
        line = QByteArray(QByteArray::DataPointer(buffer.d_ptr(), p + start, end - start));
        if (onLine)
            onLine.onLine(index, line);
    };
    WorkerPool::runPieces(count, [&](int k) {
        const LoadPiece& piece = pieces[static_cast<size_t>(k)];
        qint64 start = piece.firstStart;
        int index = piece.firstLine;
        bool first = true;
        forEachCr(p, piece.from, piece.to, nullptr, [&](qint64 cr) {
            // The LF test of the line before waits until here, where the byte after its CR is this piece's.
            if (!first && start < cr && p[start] == '\n')
                ++start;
            first = false;
            make(index++, start, cr);
            start = cr + 1;
        });
        if (tail && k == count - 1)
            make(index, tailStart, valid);
    });
    if (!append)
        for (int i = 0; i < lines; ++i)
            list->insert(i, fresh.at(i));
    list->endUpdate();
    if (result == rOk && zero)
        result = rDataContainsZeros;
    return result;
}

TStandardResult loadUtf16FileToStringlist(QIODevice& file, qint64 size, TQStringList* list)
{
    if (!list || !file.isOpen()) {
        logStatus(4, rParametersErr, "SLUnit.loadUtf16FileToStringlist()", {}, {});
        return rParametersErr;
    }
    const qint64 units = size / 2;
    if (units < 1)
        return rOk;
    list->setCodePage(CP_UTF8);
    int index = 0;
    auto onLine = [&](Utf16Accumulator& acc) {
        list->insert(index++, acc.text.toUtf8());
        acc.text.clear();
    };
    LineSplitter<char16_t, Utf16Accumulator, decltype(onLine)> splitter{{}, false, false, onLine};
    constexpr qint64 BlockUnits = 31744;
    std::vector<char16_t> block(static_cast<size_t>(std::min(units, BlockUnits)));
    list->beginUpdate();
    qint64 remaining = units;
    TStandardResult result = rOk;
    while (remaining > 0) {
        const qint64 want = std::min(remaining, BlockUnits);
        const qint64 got = file.read(reinterpret_cast<char*>(block.data()), want * 2);
        if (got != want * 2) {
            logStatus(4, rFileReadErr, "SLUnit.loadUtf16FileToStringlist()",
                      QStringLiteral("FileRead() bytes read = ") + QString::number(std::max<qint64>(got, 0)), {});
            result = rFileReadErr;
            break;
        }
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            for (auto& u : block)
                u = static_cast<char16_t>((u >> 8) | (u << 8));
        remaining -= want;
        splitter.feed(block.data(), want, remaining == 0);
    }
    list->endUpdate();
    if (result == rOk && splitter.zeros)
        result = rDataContainsZeros;
    return result;
}

namespace {

// The steps every line file's load begins with: the name, its size and opening it for this reader alone. rOk
// with the file closed for an empty file (the list then cleared when asked).
TStandardResult openLineFile(const QString& name, TQStringList* list, bool clearFirst, const char* place, QFile& file,
                             qint64& size)
{
    if (!list || name.isEmpty()) {
        logStatus(2, rParametersErr, place, {}, name);
        return rParametersErr;
    }
    size = FileCtrl2::getFileSize(name);
    if (size < 0) {
        logStatus(2, rFileNotFound, place, QStringLiteral("getFileSize64() failed"), name);
        return rFileNotFound;
    }
    if (size == 0) {
        if (clearFirst)
            list->clear();
        return rOk;
    }
    if (FileCtrl2::openFileRetry(name, FileCtrl2::OpenMode::Read | FileCtrl2::OpenMode::ShareExclusive, 1, file,
                                 size) != rOk) {
        logStatus(3, rCannotOpenFile, place, QStringLiteral("FileOpen() failed"), name);
        return rCannotOpenFile;
    }
    return rOk;
}

// Nothing of ours writes these; reading their bytes as 8-bit text would report garbage as success.
bool isRefusedMark(FileCtrl2::BOMType kind)
{
    return kind == FileCtrl2::bomUTF16BE || kind == FileCtrl2::bomUTF32LE || kind == FileCtrl2::bomUTF32BE;
}

} // namespace

TStandardResult loadFileToStringlist(const QString& name, TQStringList* list, bool clearFirst, bool detectBom,
                                     int codePage, const LineVisitor& onLine)
{
    static const char* Place = "SLUnit.loadFileToStringlist()";
    QFile file;
    qint64 size = 0;
    if (const TStandardResult opened = openLineFile(name, list, clearFirst, Place, file, size);
        opened != rOk || !file.isOpen())
        return opened;
    FileCtrl2::BOMType kind = FileCtrl2::bomNotTested;
    if (detectBom) {
        int markLength = 0;
        kind = FileCtrl2::detectBomOfOpenFile(file, size, markLength);
        if (kind == FileCtrl2::bomFileErr)
            return rFileReadErr;
        size -= markLength;
    }
    list->beginUpdate();
    if (clearFirst)
        list->clear();
    if (codePage == CP_UTF16LE && (kind == FileCtrl2::bomNotTested || kind == FileCtrl2::bomNoBOM))
        kind = FileCtrl2::bomUTF16LE;
    TStandardResult result;
    if (kind == FileCtrl2::bomUTF8)
        result = loadAnsiFileToStringlist(file, size, list, CP_UTF8, onLine);
    else if (kind == FileCtrl2::bomUTF16LE)
        result = loadUtf16FileToStringlist(file, size, list);
    else if (isRefusedMark(kind)) {
        logStatus(3, rInvalidEncoding, Place, QString::fromLatin1(FileCtrl2::BOMTypeNames[kind]), name);
        result = rInvalidEncoding;
    } else
        result = loadAnsiFileToStringlist(file, size, list, codePage, onLine);
    file.close();
    list->endUpdate();
    return result;
}

TStandardResult loadOtherProgramsFile(const QString& name, TQStringList* list)
{
    static const char* Place = "SLUnit.loadOtherProgramsFile()";
    QFile file;
    qint64 size = 0;
    if (const TStandardResult opened = openLineFile(name, list, true, Place, file, size);
        opened != rOk || !file.isOpen())
        return opened;
    const QByteArray bytes = file.read(size);
    file.close();
    if (bytes.size() != size) {
        logStatus(4, rFileReadErr, Place, QStringLiteral("FileRead() bytes read = ") + QString::number(bytes.size()),
                  name);
        return rFileReadErr;
    }
    int markLength = 0;
    const FileCtrl2::BOMType kind = FileCtrl2::detectBomBytes(bytes.constData(), bytes.size(), markLength);
    if (isRefusedMark(kind)) {
        logStatus(3, rInvalidEncoding, Place, QString::fromLatin1(FileCtrl2::BOMTypeNames[kind]), name);
        return rInvalidEncoding;
    }
    const QByteArrayView body = QByteArrayView(bytes).sliced(markLength);
    QString text;
    if (kind == FileCtrl2::bomUTF16LE) {
        text = QStringDecoder(QStringConverter::Utf16LE).decode(body);
    } else {
        // The system's own encoding is UTF-8; what is not valid UTF-8 was written in the Windows code page.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(body);
        if (utf8.hasError() && kind != FileCtrl2::bomUTF8)
            text = BasicsUnit::decodeBytes(body.toByteArray(), CP_ACP);
    }
    list->beginUpdate();
    list->clear();
    list->setCodePage(CP_UTF8);
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        list->add(QStringView(text).sliced(start, i - start).toUtf8());
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        list->add(QStringView(text).sliced(start).toUtf8());
    list->endUpdate();
    return text.contains(QChar()) ? rDataContainsZeros : rOk;
}

// ---------------------------------------------------------------- saving

qint64 writeLinesToHandle(QIODevice& file, const TQStringList* list, TStandardResult* result)
{
    static const char* Place = "SLUnit.saveToFile_asAnsi()";
    auto fail = [&](uint32_t level, TStandardResult code, const QString& text) -> qint64 {
        logStatus(level, code, Place, text, {});
        if (result)
            *result = code;
        return -1;
    };
    if (!list || !file.isOpen())
        return fail(4, rParametersErr, {});
    TGrowingString buffer(WriteChunk + 1000, CP_ACP);
    if (!buffer.reserve(WriteChunk + 2000))
        return fail(4, rOutOfMemoryErr, {});
    // A file is flushed to disk once written: each finished stretch goes on its way at once, so that the flush
    // only waits for the rest.
    auto* fileDevice = qobject_cast<QFileDevice*>(&file);
    const int fd = fileDevice ? fileDevice->handle() : -1;
    const qint64 start = fd >= 0 ? file.pos() : 0;
    qint64 handedToDisk = 0;
    const bool convert = BasicsUnit::effectiveCodePage(list->codePage()) != BasicsUnit::systemAnsiCodePage();
    qint64 total = 0;
    const int n = list->count();
    for (int i = 0; i < n; ++i) {
        if (convert) {
            bool lossless = true;
            buffer.addUnicode(list->text(i), &lossless);
            if (!lossless)
                return fail(4, rInvalidEncoding,
                            QStringLiteral("Line %1 holds characters outside the code page").arg(i + 1));
        } else {
            buffer.addRaw(list->at(i));
        }
        buffer.addBytes("\r\n", 2);
        if (buffer.used() >= WriteChunk || i == n - 1) {
            const qint64 written = file.write(buffer.dataPointer(), buffer.used());
            if (written != buffer.used())
                return fail(4, rFileWriteErr,
                            QStringLiteral("FileWrite() bytes written = ") +
                                QString::number(std::max<qint64>(written, 0)));
            total += written;
            buffer.rewind();
            if (fd >= 0 && total - handedToDisk >= WriteBackStretch) {
                FileCtrl2::startWriteBack(fd, start + handedToDisk, total - handedToDisk);
                handedToDisk = total;
            }
        }
    }
    if (result)
        *result = rOk;
    return total;
}

namespace {
// Writes the lines to an open file and forces them to disk.
bool writeAndSync(QFile& file, const TQStringList* list, const QString& name, TStandardResult& code)
{
    if (writeLinesToHandle(file, list, &code) < 0)
        return false;
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        logStatus(3, rFileWriteErr, "SLUnit.saveToFile_asAnsi()", {}, name);
        code = rFileWriteErr;
        return false;
    }
    return true;
}
} // namespace

bool saveToFile_asAnsi(const TQStringList* list, const QString& name, TStandardResult* result)
{
    static const char* Place = "SLUnit.saveToFile_asAnsi()";
    logStatus(0, rFctCall, Place, {}, name);
    TStandardResult code = rOk;
    auto finish = [&](bool ok) {
        if (result)
            *result = code;
        return ok;
    };
    if (!list || name.isEmpty()) {
        logStatus(4, rParametersErr, Place, {}, name);
        code = rParametersErr;
        return finish(false);
    }
    // Writing in place empties the file first: its previous content is kept aside until the new one is on
    // disk, so that a failed write (a full disk) leaves it readable.
    QString previous;
    if (QFileInfo(platform::toNativePath(name)).isFile()) {
        previous = FileCtrl2::copyBeside(name);
        if (previous.isEmpty()) {
            logStatus(4, rCannotCopyFile, Place, QStringLiteral("(previous content not kept; nothing written)"), name);
            code = rCannotCopyFile;
            return finish(false);
        }
    }
    std::unique_ptr<QFile> file = FileCtrl2::createFileForWrite(name);
    bool ok = false;
    if (!file) {
        logStatus(4, rCannotCreateFile, Place, {}, name);
        code = rCannotCreateFile;
    } else {
        ok = writeAndSync(*file, list, name, code);
        file->close();
    }
    if (ok) {
        FileCtrl2::deleteOrDefer(previous);
        logStatus(0, rOk, Place, QStringLiteral("File saved: Ok"), name);
        return finish(true);
    }
    if (!previous.isEmpty()) {
        if (!FileCtrl2::forcedRenameFile(previous, name, false, false))
            logStatus(4, rCannotRenameFile, Place, QStringLiteral("(previous content kept in)"), previous);
        return finish(false);
    }
    platform::sleepMs(50);
    if (file && !FileCtrl2::deleteFileRetry(name))
        logStatus(3, rCannotDeleteFile, Place, {}, name);
    return finish(false);
}

bool saveToFile_asAnsi_detourTMP(const TQStringList* list, const QString& name, bool keepBackup,
                                 FileCtrl2::TFileStamp* stamp, TStandardResult* result, bool messages)
{
    static const char* Place = "SLUnit.saveToFile_asAnsi_detourTMP()";
    TStandardResult code = rOk;
    auto finish = [&](bool ok, TStandardResult c) {
        if (result)
            *result = c;
        return ok;
    };
    if (!list || name.isEmpty()) {
        logStatus(4, rParametersErr, Place, {}, name);
        return finish(false, rParametersErr);
    }
    logStatus(0, rFctCall, Place, {}, name);
    FileCtrl2::TSafeSave save(name);
    code = save.open();
    if (code == rInvalidPath)
        return finish(false, code); // a link under the name: reported by the safe save
    const auto tell = [messages](const QString& text) {
        if (messages)
            platform::plainMessage(text);
    };
    if (code != rOk) {
        logStatus(4, code, Place, {}, name);
        tell(QStringLiteral("Cannot write file") + QChar(13) + name);
        return finish(false, rCannotCreateFile);
    }
    if (writeLinesToHandle(save.file(), list, &code) < 0) {
        const QString tmpName = save.tempName();
        save.cancel();
        logStatus(4, code, Place, {}, tmpName);
        tell(QStringLiteral("Cannot write file") + QChar(13) + tmpName);
        return finish(false, code);
    }
    const QString tmpName = save.tempName();
    code = save.commit(keepBackup, stamp, messages);
    if (code == rFileWriteErr)
        tell(QStringLiteral("Cannot write file") + QChar(13) + tmpName);
    else if (code == rFileReadErr)
        tell(QStringLiteral("Cannot get time stamp of file") + QChar(13) + tmpName);
    return finish(code == rOk, code);
}

} // namespace SLUnit

QByteArray* TQStringList::prepareFill(int n)
{
    m_lines.reserve(n);
    if (n > 0)
        SLUnit::adviseLargePages(reinterpret_cast<char*>(m_lines.data()), qint64(n) * qint64(sizeof(QByteArray)));
    m_lines.resize(n);
    return m_lines.data();
}
