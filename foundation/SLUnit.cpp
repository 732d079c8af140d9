#include "foundation/SLUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>
#include <unistd.h>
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
// 4 KB, which at a million records is most of the load. Only advice; nothing depends on it being taken.
inline void adviseLargePages(char* p, qint64 n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr Large = quintptr(2) << 20;
    if (n < qint64(8) << 20)
        return;
    const quintptr from = (reinterpret_cast<quintptr>(p) + Large - 1) & ~(Large - 1);
    const quintptr to = (reinterpret_cast<quintptr>(p) + static_cast<quintptr>(n)) & ~(Large - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(p);
    Q_UNUSED(n);
#endif
}

// The first CR from p on (n when none), noting in zero whether a byte 0 lies before it: the whole-file
// loader sees every byte once, instead of once for the line ends and once more for zeros.
inline qint64 findCrNotingZero(const char* p, qint64 n, bool& zero)
{
    qint64 k = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(13);
    const __m128i nul = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        if (!zero && _mm_movemask_epi8(_mm_cmpeq_epi8(v, nul))) {
            const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nul)));
            // Only a zero before the CR counts here; one after it belongs to the next line's search.
            if (!hits || (zeros & ((hits & -hits) - 1)))
                zero = true;
        }
        if (hits)
            return k + __builtin_ctz(hits);
    }
#endif
    for (; k < n; ++k) {
        if (p[k] == 13)
            return k;
        if (p[k] == 0)
            zero = true;
    }
    return n;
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

// A line that shares the buffer's memory: the buffer's block is reference counted, so the line keeps it alive,
// and writing to a line that is not the block's only holder copies it first.
QByteArray sharedSlice(QByteArray::DataPointer& buffer, qsizetype start, qsizetype length)
{
    buffer.d_ptr()->ref();
    return QByteArray(QByteArray::DataPointer(buffer.d_ptr(), buffer.data() + start, length));
}
} // namespace

TStandardResult loadAnsiFileToStringlist(QIODevice& file, qint64 size, TQStringList* list, int codePage,
                                         const LineVisitor& onLine)
{
    if (!list || !file.isOpen()) {
        logStatus(4, rParametersErr, "SLUnit.loadAnsiFileToStringlist()", {}, {});
        return rParametersErr;
    }
    if (size < 1)
        return rOk;
    list->setCodePage(codePage);
    // The whole file in one block, its lines slices of it: one allocation instead of one per line.
    QByteArray whole(static_cast<qsizetype>(size), Qt::Uninitialized);
    char* p = whole.data();
    adviseLargePages(p, size);
    // Read block by block: after a failed read the complete lines before it are kept, the cut one is not.
    qint64 valid = 0;
    TStandardResult result = rOk;
    while (valid < size) {
        const qint64 want = std::min(size - valid, BlockSize);
        const qint64 got = file.read(p + valid, want);
        if (got != want) {
            logStatus(4, rFileReadErr, "SLUnit.loadAnsiFileToStringlist()",
                      QStringLiteral("FileRead() bytes read = ") + QString::number(std::max<qint64>(got, 0)), {});
            result = rFileReadErr;
            break;
        }
        valid += got;
    }
    // Only CR ends a line; an LF right after it belongs to the line end. Each CR becomes the line's
    // terminating zero, so every slice ends in one like any other byte array; the bytes of a line are never
    // written once its slice exists.
    list->beginUpdate();
    const bool append = list->isEmpty();
    // Growing a list of a million lines step by step moves it a dozen times; an estimate from the size
    // (records of a data file are rarely shorter) saves most of that.
    if (append && list->capacity() < size / 128)
        list->reserve(static_cast<int>(std::min<qint64>(size / 128, std::numeric_limits<int>::max() / 2)));
    QByteArray::DataPointer& buffer = whole.data_ptr();
    int index = 0;
    auto addLine = [&](qsizetype start, qsizetype length) {
        QByteArray line = sharedSlice(buffer, start, length);
        if (onLine)
            onLine(line);
        if (append)
            list->add(std::move(line));
        else
            list->insert(index++, line);
    };
    const auto n = static_cast<qsizetype>(valid);
    qsizetype i = 0;
    bool zero = false;
    while (i < n) {
        const qsizetype j = i + findCrNotingZero(p + i, n - i, zero);
        if (j == n) {
            if (valid == size)
                addLine(i, j - i);
            break;
        }
        p[j] = '\0';
        addLine(i, j - i);
        i = j + 1;
        if (i < n && p[i] == 10)
            ++i;
    }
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

TStandardResult loadFileToStringlist(const QString& name, TQStringList* list, bool clearFirst, bool detectBom,
                                     int codePage, const LineVisitor& onLine)
{
    static const char* Place = "SLUnit.loadFileToStringlist()";
    if (!list || name.isEmpty()) {
        logStatus(2, rParametersErr, Place, {}, name);
        return rParametersErr;
    }
    qint64 size = FileCtrl2::getFileSize(name);
    if (size < 0) {
        logStatus(2, rFileNotFound, Place, QStringLiteral("getFileSize64() failed"), name);
        return rFileNotFound;
    }
    if (size == 0) {
        if (clearFirst)
            list->clear();
        return rOk;
    }
    QFile file;
    qint64 openedSize = 0;
    if (FileCtrl2::openFileRetry(name, FileCtrl2::OpenMode::Read | FileCtrl2::OpenMode::ShareExclusive, 1, file,
                                 openedSize) != rOk) {
        logStatus(3, rCannotOpenFile, Place, QStringLiteral("FileOpen() failed"), name);
        return rCannotOpenFile;
    }
    size = openedSize;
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
    else if (kind == FileCtrl2::bomUTF16BE || kind == FileCtrl2::bomUTF32LE || kind == FileCtrl2::bomUTF32BE) {
        // Nothing of ours writes these; reading their bytes as ANSI would report garbage as success.
        logStatus(3, rInvalidEncoding, Place, QString::fromLatin1(FileCtrl2::BOMTypeNames[kind]), name);
        result = rInvalidEncoding;
    } else
        result = loadAnsiFileToStringlist(file, size, list, codePage, onLine);
    file.close();
    list->endUpdate();
    return result;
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
    if (file && !QFile::remove(platform::toNativePath(name)))
        logStatus(3, rCannotDeleteFile, Place, {}, name);
    return finish(false);
}

bool saveToFile_asAnsi_detourTMP(const TQStringList* list, const QString& name, bool keepBackup,
                                 FileCtrl2::TFileStamp* stamp, TStandardResult* result)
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
    if (code != rOk) {
        platform::plainMessage(QStringLiteral("Cannot write file") + QChar(13) + name);
        return finish(false, rCannotCreateFile);
    }
    if (writeLinesToHandle(save.file(), list, &code) < 0) {
        const QString tmpName = save.tempName();
        save.cancel();
        platform::plainMessage(QStringLiteral("Cannot write file") + QChar(13) + tmpName);
        return finish(false, code);
    }
    const QString tmpName = save.tempName();
    code = save.commit(keepBackup, stamp, true);
    if (code == rFileWriteErr)
        platform::plainMessage(QStringLiteral("Cannot write file") + QChar(13) + tmpName);
    else if (code == rFileReadErr)
        platform::plainMessage(QStringLiteral("Cannot get time stamp of file") + QChar(13) + tmpName);
    return finish(code == rOk, code);
}

} // namespace SLUnit
