#include "exchange/SheetUnit.h"

#include "exchange/SheetXml.h"
#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LargePages.h"
#include "foundation/WideSLUnit.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <freexl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zip.h>

namespace SheetUnit {

namespace {

const QString PartTooLarge = QStringLiteral("part too large: ");
const QString TooLarge = QStringLiteral("the sheet is larger than allowed");

TSheetBounds& bounds()
{
    static TSheetBounds b;
    return b;
}

const QString& emptyText()
{
    static const QString e;
    return e;
}

QString shortestNumber(double v)
{
    if (!std::isfinite(v))
        return {};
    if (v == 0)
        return QStringLiteral("0");
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// A spreadsheet's day number (days since 1899-12-30, or since 1904-01-01) as "yyyy-mm-dd", with the time when
// the day is not whole.
QString dayNumberText(double serial, bool date1904, bool timeOnly)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return shortestNumber(serial);
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const double whole = std::floor(serial);
    const int64_t seconds = std::llround((serial - whole) * 86400.0);
    QDate day = base.addDays(static_cast<qint64>(whole));
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds % 86400));
    if (seconds >= 86400)
        day = day.addDays(1);
    if (timeOnly)
        return time.toString(QStringLiteral("HH:mm:ss"));
    QString text = day.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds % 86400 != 0)
        text += QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    return text;
}

// ---------------------------------------------------------------- zip parts

struct ZipCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The archive is read through a descriptor of its own on the opened file, so the name is never looked up again.
ZipPtr openZip(QFile& file, QString& error)
{
    error = QStringLiteral("not a readable zip file");
    const int fd = file.isOpen() ? ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0) : -1;
    FILE* stream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    zip_error_t code;
    zip_error_init(&code);
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &code);
    zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY, &code) : nullptr;
    if (!source)
        std::fclose(stream);
    else if (!z)
        zip_source_free(source);
    zip_error_fini(&code);
    if (z)
        error.clear();
    return ZipPtr(z);
}

// Opens the named file for one of the readers of an opened file.
template <typename Reader> bool readNamedFile(const QString& fileName, QString& error, const Reader& read)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("file not found");
        return false;
    }
    return read(file);
}

// The opened file is a plain file (not a device or a pipe that would never end).
bool isPlainFile(const QFile& file, struct stat& st)
{
    return file.isOpen() && ::fstat(file.handle(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasEntry(zip_t* z, const char* name)
{
    return zip_name_locate(z, name, ZIP_FL_NOCASE) >= 0;
}

// An entry inflated as the scanner asks for it, so a big part is never held or decoded whole; no more is
// inflated than the entry declares.
class EntryStream : public TXmlSource
{
public:
    EntryStream(zip_file_t* file, int64_t declared) : m_file(file), m_limit(declared) {}
    ~EntryStream() override { zip_fclose(m_file); }
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;
    bool failed() const { return m_failed; }

    int64_t read(char* data, int64_t maxSize) override
    {
        if (m_failed)
            return -1;
        const zip_int64_t n = zip_fread(m_file, data, static_cast<zip_uint64_t>(maxSize));
        if (n < 0) {
            m_failed = true;
            return -1;
        }
        m_total += n;
        if (m_total > m_limit) {
            m_failed = true;
            return -1;
        }
        return n;
    }

private:
    zip_file_t* m_file;
    int64_t m_limit;
    int64_t m_total = 0;
    bool m_failed = false;
};

// A part's name as a message shows it: a file may name a part in a quarter gigabyte of text.
QString shownName(const QString& name)
{
    constexpr qsizetype Readable = 120;
    return name.size() <= Readable ? name : name.left(Readable) + QStringLiteral("...");
}

std::unique_ptr<EntryStream> openEntry(zip_t* z, const QString& name, QString& error)
{
    const zip_int64_t index = zip_name_locate(z, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        error = QStringLiteral("part missing: ") + shownName(name);
        return nullptr;
    }
    // The size the zip declares refuses a part before a byte of it is inflated; a part that inflates to more than
    // it declared is damaged.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = QStringLiteral("part unreadable: ") + shownName(name);
        return nullptr;
    }
    if (stat.size > static_cast<zip_uint64_t>(bounds().maxEntryBytes)) {
        error = PartTooLarge + shownName(name);
        return nullptr;
    }
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f) {
        error = QStringLiteral("part unreadable: ") + shownName(name);
        return nullptr;
    }
    return std::make_unique<EntryStream>(f, static_cast<int64_t>(stat.size));
}

// The next token; false at the end of the part or on an error.
bool scanNext(TSheetXml& xml)
{
    const TSheetXml::Token t = xml.next();
    return t != TSheetXml::Token::End && t != TSheetXml::Token::Error;
}

// Why the scan of a part stopped short, the stream's reason before the scanner's; false when it did.
bool scanFinished(const TSheetXml& xml, const EntryStream& stream, const QString& name, QString& error)
{
    if (stream.failed()) {
        error = QStringLiteral("part unreadable: ") + shownName(name);
        return false;
    }
    if (xml.hasError()) {
        error = xml.errorString() + QStringLiteral(" in ") + shownName(name);
        return false;
    }
    return true;
}

// A number in an attribute; a value of blanks alone is none.
double attributeNumber(std::string_view v, bool& ok)
{
    if (std::all_of(v.begin(), v.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; })) {
        ok = false;
        return 0;
    }
    return QByteArrayView(v.data(), qsizetype(v.size())).toDouble(&ok);
}

int64_t attributeInteger(std::string_view v, bool* ok = nullptr)
{
    return QByteArrayView(v.data(), qsizetype(v.size())).toLongLong(ok);
}

QString attributeText(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// "AB12" -> column 27, row 11.
bool parseCellRef(QStringView ref, int64_t& col, int64_t& row)
{
    col = 0;
    row = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (col > int64_t(1) << 40)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    row = ref.mid(i).toLongLong(&ok);
    if (!ok || row < 1)
        return false;
    --col;
    --row;
    return true;
}

// The same for a reference as the scanner gives it; letters beyond ASCII take the text's way.
bool parseCellRef(std::string_view ref, int64_t& col, int64_t& row)
{
    if (std::any_of(ref.begin(), ref.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return parseCellRef(QStringView(attributeText(ref)), col, row);
    col = 0;
    row = 0;
    size_t i = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        const bool upper = c >= 'A' && c <= 'Z';
        if (!upper && !(c >= 'a' && c <= 'z'))
            break;
        col = col * 26 + ((upper ? c : c - 'a' + 'A') - 'A' + 1);
        if (col > int64_t(1) << 40)
            return false;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    row = attributeInteger(ref.substr(i), &ok);
    if (!ok || row < 1)
        return false;
    --col;
    --row;
    return true;
}

// Digits without a leading zero that a double holds exactly, which the shortest form gives back unchanged.
bool isPlainWholeNumber(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 15 || (text[0] == QLatin1Char('0') && n > 1))
        return false;
    for (QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

// Excel's escapes of control characters in texts ("_x000D_"), decoded in place: a long text is never held twice.
QString decodeXlsxEscapes(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QChar* p = text.data();
    const qsizetype n = text.size();
    qsizetype out = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == QLatin1Char('_') && i + 6 < n && p[i + 1] == QLatin1Char('x') && p[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(p + i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                p[out++] = QChar(static_cast<char16_t>(code));
                i += 6;
                continue;
            }
        }
        p[out++] = p[i];
    }
    text.truncate(out);
    return text;
}

// The concatenated texts of all "t" elements inside the current element (plain and rich strings); false as soon
// as they grow beyond room characters, before a text of a quarter gigabyte is held whole.
bool readStringItem(TSheetXml& xml, QString& text, int64_t room)
{
    text.clear();
    int depth = 1;
    bool inT = false;
    while (depth > 0 && scanNext(xml)) {
        switch (xml.token()) {
        case TSheetXml::Token::StartElement:
            ++depth;
            if (xml.name() == "t") {
                inT = true;
            } else if (xml.name() == "rPh") {
                xml.skipElement();
                --depth;
            }
            break;
        case TSheetXml::Token::EndElement:
            --depth;
            if (xml.name() == "t")
                inT = false;
            break;
        case TSheetXml::Token::Text:
            if (inT)
                xml.appendText(text);
            if (text.size() > room)
                return false;
            break;
        default:
            break;
        }
    }
    text = decodeXlsxEscapes(std::move(text));
    return true;
}

QString resolvePartPath(const QString& base, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString path = base + target;
    // "../" steps in targets are rare but allowed.
    while (path.contains(QLatin1String("/../"))) {
        const qsizetype p = path.indexOf(QLatin1String("/../"));
        const qsizetype s = path.lastIndexOf(QLatin1Char('/'), p - 1);
        path.remove(s + 1, p + 4 - s - 1);
    }
    return path;
}

bool isDateFormatCode(QString code, bool& timeOnly)
{
    QString plain;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        plain += c.toLower();
    }
    const bool date = plain.contains(QLatin1Char('d')) || plain.contains(QLatin1Char('y'));
    const bool time = plain.contains(QLatin1Char('h')) || plain.contains(QLatin1Char('s'));
    timeOnly = !date && time;
    return date || time;
}

// The digits a number format shows at least, when its first section is nothing but zeros ("000000" shows 1350
// as 001350); 0 for any other format.
int zeroPaddedWidth(const QString& code)
{
    const QString section = code.section(QLatin1Char(';'), 0, 0);
    if (section.size() < 2)
        return 0;
    for (QChar c : section)
        if (c != QLatin1Char('0'))
            return 0;
    return static_cast<int>(section.size());
}

// A whole number as a zero-padded format shows it; the number's own text for any other number.
QString paddedNumber(double v, int width)
{
    if (width <= 0 || v != std::floor(v) || std::fabs(v) >= 1e15)
        return shortestNumber(v);
    const QString digits = QString::number(static_cast<qint64>(std::fabs(v))).rightJustified(width, QLatin1Char('0'));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

bool isBuiltInDateFormat(int id, bool& timeOnly)
{
    timeOnly = (id >= 18 && id <= 21) || (id >= 45 && id <= 47);
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// ---------------------------------------------------------------- xlsx

struct XlsxStyles
{
    // Per cell format index: 0 plain, 1 date, 2 time.
    std::vector<uint8_t> kinds;
    // Per cell format index: the digits a zero-padded number format shows, else 0.
    std::vector<int> widths;
};

bool readXlsxStyles(zip_t* z, const QString& path, XlsxStyles& styles, QString& error)
{
    if (!hasEntry(z, path.toUtf8().constData()))
        return true;
    const std::unique_ptr<EntryStream> stream = openEntry(z, path, error);
    if (!stream)
        return false;
    QHash<int, QString> customFormats;
    TSheetXml xml(*stream);
    bool inCellXfs = false;
    while (scanNext(xml)) {
        if (xml.isStart("numFmt")) {
            customFormats.insert(int(attributeInteger(xml.attribute("numFmtId"))),
                                 attributeText(xml.attribute("formatCode")));
        } else if (xml.isStart("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.isStart("xf")) {
            const int id = QByteArrayView(xml.attribute("numFmtId")).toInt();
            bool timeOnly = false;
            bool date = false;
            if (customFormats.contains(id))
                date = isDateFormatCode(customFormats.value(id), timeOnly);
            else
                date = isBuiltInDateFormat(id, timeOnly);
            styles.kinds.push_back(date ? (timeOnly ? 2 : 1) : 0);
            styles.widths.push_back(date ? 0 : zeroPaddedWidth(customFormats.value(id)));
        } else if (xml.isEnd("cellXfs")) {
            inCellXfs = false;
        }
    }
    return scanFinished(xml, *stream, path, error);
}

bool readRelations(zip_t* z, const QString& relsPath, QHash<QString, QString>& byId, QHash<QString, QString>& byType,
                   QString& error)
{
    const std::unique_ptr<EntryStream> stream = openEntry(z, relsPath, error);
    if (!stream)
        return false;
    TSheetXml xml(*stream);
    while (scanNext(xml)) {
        if (xml.isStart("Relationship")) {
            const QString target = attributeText(xml.attribute("Target"));
            byId.insert(attributeText(xml.attribute("Id")), target);
            byType.insert(attributeText(xml.attribute("Type")).section(QLatin1Char('/'), -1), target);
        }
    }
    return scanFinished(xml, *stream, relsPath, error);
}

// A sheet within the bounds is written in at most a byte for each of its characters (two bytes each in the sheet)
// and a separator and two quotes for each cell: a larger text is not read at all. It bounds the text as it is
// held while its cells are made, the bytes of UTF-8 or the characters of any other encoding decoded.
int64_t csvTextBound()
{
    return bounds().maxTextBytes / 2 + 3 * bounds().maxCells;
}

bool placeText(TSheet& sheet, int64_t col, int64_t row, const QString& text, QString& error)
{
    if (text.isEmpty())
        return true;
    if (col > INT32_MAX || row > INT32_MAX ||
        !sheet.setText(static_cast<int32_t>(col), static_cast<int32_t>(row), text)) {
        error = TooLarge;
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- the sheet

TBoundsExceeded boundsExceeded(const QString& error)
{
    if (error == TooLarge)
        return TBoundsExceeded::Sheet;
    return error.startsWith(PartTooLarge) ? TBoundsExceeded::Part : TBoundsExceeded::None;
}

TSheetBounds sheetBounds()
{
    return bounds();
}

void setSheetBounds(const TSheetBounds& b)
{
    bounds() = b;
}

const QString& TSheet::text(int32_t col, int32_t row) const
{
    if (row < 0 || row >= rowCount() || col < 0)
        return emptyText();
    const auto& r = m_rows[static_cast<size_t>(row)];
    return col < static_cast<int32_t>(r.size()) ? r[static_cast<size_t>(col)] : emptyText();
}

namespace {
// Beyond it a short row after a wide one grows by itself, so that a sparse sheet holds no empty room.
constexpr int32_t RowReserveLimit = 255;
} // namespace

bool TSheet::setText(int32_t col, int32_t row, const QString& text)
{
    const TSheetBounds& b = bounds();
    if (row < 0 || col < 0 || row >= b.maxRows || col >= b.maxCols)
        return false;
    if (text.isEmpty() && (row >= rowCount() || col >= static_cast<int32_t>(m_rows[static_cast<size_t>(row)].size())))
        return true;
    const int64_t rows = std::max<int64_t>(rowCount(), int64_t(row) + 1);
    const int64_t cols = std::max<int64_t>(m_lastCol, col) + 1;
    if (rows * cols > b.maxCells)
        return false;
    const auto held = [](const QString& t) { return t.isEmpty() ? 0 : heldBytes(t); };
    const int64_t textBytes = m_textBytes - held(this->text(col, row)) + held(text);
    if (textBytes > b.maxTextBytes)
        return false;
    m_textBytes = textBytes;
    if (row >= rowCount()) {
        // A large sheet is a million small texts and rows: the heap they grow is made in large pages as they come.
        if (row / 1024 != rowCount() / 1024 || rowCount() == 0)
            LargePages::adviseHeap();
        m_rows.resize(static_cast<size_t>(row) + 1);
    }
    auto& r = m_rows[static_cast<size_t>(row)];
    if (col >= static_cast<int32_t>(r.size())) {
        // Rows mostly reach as far as the ones before: one allocation per row instead of one per doubling. A
        // row that goes on growing doubles its room, so a wide row is read in linear time.
        if (r.capacity() <= static_cast<size_t>(col))
            r.reserve(
                std::max({static_cast<size_t>(col) + 1, static_cast<size_t>(std::min(m_lastCol, RowReserveLimit)) + 1,
                          std::min(2 * r.capacity(), static_cast<size_t>(b.maxCols))}));
        r.resize(static_cast<size_t>(col) + 1);
    }
    r[static_cast<size_t>(col)] = text;
    m_lastCol = std::max(m_lastCol, col);
    return true;
}

void TSheet::clear()
{
    m_rows.clear();
    m_lastCol = 0;
    m_textBytes = 0;
    m_besideBytes = 0;
}

bool TSheet::repeatLastRow(int32_t count)
{
    if (count <= 0 || m_rows.empty())
        return count <= 0;
    const TSheetBounds& b = bounds();
    const int64_t rows = int64_t(rowCount()) + count;
    if (rows > b.maxRows || rows * (int64_t(m_lastCol) + 1) > b.maxCells)
        return false;
    const std::vector<QString> last = m_rows.back();
    int64_t rowBytes = 0;
    for (const QString& t : last)
        rowBytes += t.isEmpty() ? 0 : heldBytes(t);
    if (rowBytes > (b.maxTextBytes - m_textBytes) / count)
        return false;
    m_textBytes += rowBytes * count;
    LargePages::adviseHeap();
    m_rows.resize(size_t(rows), last);
    return true;
}

bool TSheet::holdBeside(int64_t bytes)
{
    if (m_textBytes + bytes > bounds().maxTextBytes)
        return false;
    m_textBytes += bytes;
    m_besideBytes += bytes;
    return true;
}

// ---------------------------------------------------------------- telling the format

TFileKind fileKindOfContent(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return TFileKind::Unknown;
    return fileKindOfContent(file);
}

TFileKind fileKindOfContent(QFile& file)
{
    if (!file.seek(0))
        return TFileKind::Unknown;
    const QByteArray head = file.read(8192);
    if (head.startsWith("PK\x03\x04")) {
        QString error;
        ZipPtr z = openZip(file, error);
        if (!z)
            return TFileKind::Unknown;
        if (hasEntry(z.get(), "xl/workbook.xml"))
            return TFileKind::Xlsx;
        if (hasEntry(z.get(), "content.xml"))
            return TFileKind::Ods;
        return TFileKind::Unknown;
    }
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return TFileKind::Xls;
    // Text: a byte-order mark, or no zero byte at all.
    if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") ||
        !head.contains('\0'))
        return TFileKind::Text;
    return TFileKind::Unknown;
}

bool readSheetFile(const QString& fileName, TSheet& sheet, QString& error)
{
    sheet.clear();
    return readNamedFile(fileName, error, [&](QFile& file) { return readSheetFile(file, sheet, error); });
}

bool readSheetFile(QFile& file, TSheet& sheet, QString& error)
{
    sheet.clear();
    error.clear();
    struct stat st
    {
    };
    if (!isPlainFile(file, st)) {
        error = QStringLiteral("file not found");
        return false;
    }
    bool ok = false;
    switch (fileKindOfContent(file)) {
    case TFileKind::Xlsx:
        ok = readXlsxFile(file, sheet, error);
        break;
    case TFileKind::Ods:
        ok = readOdsFile(file, sheet, error);
        break;
    case TFileKind::Xls:
        ok = readXlsFile(file, sheet, error);
        break;
    case TFileKind::Text: {
        if (st.st_size > csvTextBound()) {
            error = TooLarge;
            break;
        }
        if (!file.seek(0)) {
            error = QStringLiteral("file unreadable");
            break;
        }
        ok = readCsvBytes(file.readAll(), sheet, error);
        break;
    }
    case TFileKind::Unknown:
        error = QStringLiteral("unknown file format");
        break;
    }
    if (!ok)
        sheet.clear();
    return ok;
}

// ---------------------------------------------------------------- csv

namespace {

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";

// A field's text from the units it was read from: UTF-16 as it stands, UTF-8 decoded.
QString unitText(const QChar* p, qsizetype n)
{
    return QString(p, n);
}

QString unitText(const char* p, qsizetype n)
{
    // fromUtf8 drops a byte-order mark at the start, which inside the file is a character of the field.
    if (n >= 3 && std::memcmp(p, Utf8Mark, 3) == 0) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(p, n));
    }
    return QString::fromUtf8(p, n);
}

void appendUnits(QString& text, const QChar* p, qsizetype n)
{
    text.append(p, n);
}

void appendUnits(QString& text, const char* p, qsizetype n)
{
    text += unitText(p, n);
}

// The separator of a CSV text: of tab, semicolon and comma, the one that splits the most of its first records
// into the same number of fields, counted outside quotes; the earlier of them on a tie, a comma when none occurs.
// One record alone would read a table below a title line ("Schließplan Gebäude A") as a single column.
template <typename Unit> char csvSeparator(const Unit* p, qsizetype n)
{
    constexpr char candidates[] = {'\t', ';', ','};
    constexpr int Records = 20;
    std::vector<std::array<int, 3>> counts;
    std::array<int, 3> record{};
    bool quoted = false;
    bool blank = true;
    const auto endRecord = [&] {
        if (!blank)
            counts.push_back(record);
        record = {};
        blank = true;
    };
    for (qsizetype i = 0; i < n && int(counts.size()) < Records; ++i) {
        const auto c = p[i];
        if (c == Unit('"')) {
            quoted = !quoted;
            blank = false;
        } else if (quoted) {
            continue;
        } else if (c == Unit('\n') || c == Unit('\r')) {
            endRecord();
        } else {
            for (int k = 0; k < 3; ++k)
                record[size_t(k)] += c == Unit(candidates[k]) ? 1 : 0;
            blank = blank && c == Unit(' ');
        }
    }
    endRecord();
    char best = ',';
    int bestAlike = 0;
    for (int k = 0; k < 3; ++k) {
        // The records that hold the count most of them hold.
        std::map<int, int> records;
        for (const auto& r : counts)
            if (r[size_t(k)] > 0)
                ++records[r[size_t(k)]];
        int alike = 0;
        for (const auto& [count, many] : records)
            alike = std::max(alike, many);
        if (alike > bestAlike) {
            bestAlike = alike;
            best = candidates[k];
        }
    }
    return best;
}

// Reads CSV from UTF-16 text or straight from UTF-8 bytes: separators, quotes and line ends are ASCII in both,
// so both give the same cells, and the bytes need no decoded copy of the whole file. A quoted field is decoded
// piece by piece between its quotes, as a whole-file decoding would have cut it.
template <typename Unit> bool readCsvUnits(const Unit* p, qsizetype n, TSheet& sheet, QString& error)
{
    const auto is = [](Unit u, char c) { return u == Unit(c); };
    const Unit sep = Unit(csvSeparator(p, n));
    const auto fieldEnds = [&](qsizetype i) { return p[i] == sep || is(p[i], '\r') || is(p[i], '\n'); };

    qsizetype i = 0;
    int64_t row = 0;
    int64_t col = 0;
    QString field;
    // A field longer than the texts may still grow is refused before it is copied out of the text, as far as its
    // length tells: a byte of UTF-8 is at most a character.
    const auto fits = [&](qsizetype units) {
        if (units <= (bounds().maxTextBytes - sheet.textBytes()) / 2)
            return true;
        error = TooLarge;
        return false;
    };
    constexpr bool exact = std::is_same_v<Unit, QChar>;
    const auto endField = [&]() {
        const bool ok = placeText(sheet, col, row, unguardCsvText(field), error);
        field = QString();
        ++col;
        return ok;
    };
    while (i < n) {
        if (is(p[i], '"')) {
            // A quoted field runs to the next lone quote; doubled quotes stand for one.
            ++i;
            for (;;) {
                if (i >= n)
                    break;
                if (is(p[i], '"')) {
                    if (i + 1 < n && is(p[i + 1], '"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                const qsizetype start = i;
                while (i < n && !is(p[i], '"'))
                    ++i;
                if (exact && !fits(field.size() + (i - start)))
                    return false;
                appendUnits(field, p + start, i - start);
                if (!fits(field.size()))
                    return false;
            }
            // Text after the closing quote belongs to the field as it stands.
            const qsizetype start = i;
            while (i < n && !fieldEnds(i))
                ++i;
            if (exact && !fits(field.size() + (i - start)))
                return false;
            if (i > start)
                appendUnits(field, p + start, i - start);
        } else if (!fieldEnds(i)) {
            const qsizetype start = i;
            while (i < n && !fieldEnds(i))
                ++i;
            if (exact && !fits(i - start))
                return false;
            field = unitText(p + start, i - start);
        }
        if (i >= n)
            break;
        const Unit c = p[i];
        if (!endField())
            return false;
        if (c == sep) {
            ++i;
        } else {
            i += (is(c, '\r') && i + 1 < n && is(p[i + 1], '\n')) ? 2 : 1;
            ++row;
            col = 0;
        }
    }
    if (col > 0 || !field.isEmpty())
        return endField();
    return true;
}

} // namespace

bool readCsvBytes(QByteArray bytes, TSheet& sheet, QString& error)
{
    const int codePage = WideSLUnit::detectCodePage(bytes);
    // Plain ASCII reads the same in the 8-bit code page as in UTF-8, straight from its bytes.
    const bool ascii = codePage == CP_ACP && BasicsUnit::isAscii(bytes);
    if (codePage == CP_UTF8 || ascii) {
        int markLength = 0;
        FileCtrl2::detectBomBytes(bytes.constData(), bytes.size(), markLength);
        // Decoding the whole text dropped a second mark right after the first as well.
        if (bytes.size() - markLength >= 3 && std::memcmp(bytes.constData() + markLength, Utf8Mark, 3) == 0)
            markLength += 3;
        return readCsvUnits(bytes.constData() + markLength, bytes.size() - markLength, sheet, error);
    }
    // Any other encoding is decoded whole, two bytes a character, each of at least one byte (two in UTF-16 and
    // UTF-32): what would not fit the bound as decoded text is refused before it is made.
    int markLength = 0;
    const auto mark = FileCtrl2::detectBomBytes(bytes.constData(), bytes.size(), markLength);
    const bool wide = mark == FileCtrl2::bomUTF16LE || mark == FileCtrl2::bomUTF16BE || mark == FileCtrl2::bomUTF32LE ||
                      mark == FileCtrl2::bomUTF32BE;
    if ((wide ? bytes.size() : int64_t(bytes.size()) * 2) > csvTextBound()) {
        error = TooLarge;
        return false;
    }
    QString text;
    WideSLUnit::decodeTextAuto(text, bytes);
    // The bytes are let go before the cells are made: the decoded text and the cells are all that stand then.
    bytes = QByteArray();
    return readCsvUnits(text.constData(), text.size(), sheet, error);
}

bool isPlainDecimal(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 24)
        return false;
    qsizetype i = text[0] == QLatin1Char('-') ? 1 : 0;
    if (i == n || !text[i].isDigit() || text[i].unicode() > '9')
        return false;
    // No leading zero but for "0" itself or "0.5".
    if (text[i] == QLatin1Char('0') && i + 1 < n && text[i + 1] != QLatin1Char('.'))
        return false;
    bool point = false;
    for (qsizetype k = i; k < n; ++k) {
        const char16_t c = text[k].unicode();
        if (c == '.') {
            if (point || k == n - 1)
                return false;
            point = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    if (point && text.endsWith(QLatin1Char('0')))
        return false;
    if (text == QLatin1String("-0"))
        return false;
    // Only what a double gives back unchanged.
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && shortestNumber(v) == text;
}

bool needsCsvGuard(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text[0].unicode();
    if (c == '\'')
        return needsCsvGuard(text.mid(1));
    if (c != '=' && c != '+' && c != '-' && c != '@' && c != '\t' && c != '\r')
        return false;
    return text != QLatin1String("-") && !isPlainDecimal(text);
}

QString guardCsvText(const QString& text)
{
    return needsCsvGuard(text) ? QLatin1Char('\'') + text : text;
}

QString unguardCsvText(const QString& text)
{
    if (text.startsWith(QLatin1Char('\'')) && needsCsvGuard(text.mid(1)))
        return text.mid(1);
    return text;
}

// ---------------------------------------------------------------- xlsx reading

bool readXlsxFile(const QString& fileName, TSheet& sheet, QString& error)
{
    return readNamedFile(fileName, error, [&](QFile& file) { return readXlsxFile(file, sheet, error); });
}

bool readXlsxFile(QFile& file, TSheet& sheet, QString& error)
{
    ZipPtr z = openZip(file, error);
    if (!z)
        return false;
    QString firstSheetRel;
    bool date1904 = false;
    {
        const QString workbookPath = QStringLiteral("xl/workbook.xml");
        const std::unique_ptr<EntryStream> stream = openEntry(z.get(), workbookPath, error);
        if (!stream)
            return false;
        TSheetXml xml(*stream);
        while (scanNext(xml)) {
            if (xml.isStart("workbookPr")) {
                const std::string_view v = xml.attribute("date1904");
                date1904 = v == "1" || v == "true";
            } else if (xml.isStart("sheet") && firstSheetRel.isEmpty()) {
                firstSheetRel = attributeText(xml.attributeAnyPrefix("id"));
            }
        }
        if (!scanFinished(xml, *stream, workbookPath, error))
            return false;
    }
    QHash<QString, QString> byId, byType;
    if (!readRelations(z.get(), QStringLiteral("xl/_rels/workbook.xml.rels"), byId, byType, error))
        return false;
    if (!byId.contains(firstSheetRel)) {
        error = QStringLiteral("no worksheet");
        return false;
    }
    const QString base = QStringLiteral("xl/");
    const QString sheetPath = resolvePartPath(base, byId.value(firstSheetRel));

    // Grown in blocks: ten million texts never stand twice in memory while the table grows.
    std::deque<QString> shared;
    int64_t heldShared = 0;
    if (byType.contains(QStringLiteral("sharedStrings"))) {
        const QString sharedPath = resolvePartPath(base, byType.value(QStringLiteral("sharedStrings")));
        const std::unique_ptr<EntryStream> stream = openEntry(z.get(), sharedPath, error);
        if (!stream)
            return false;
        TSheetXml xml(*stream);
        // Each text is there for the cells to name: a table of more texts than the sheet may have cells, or of
        // more text than it may hold, only fills the memory. Its own count refuses it before it is read.
        int64_t sharedBytes = 0;
        while (scanNext(xml)) {
            if (xml.isStart("sst")) {
                bool ok = false;
                if (attributeInteger(xml.attribute("uniqueCount"), &ok) > bounds().maxCells && ok) {
                    error = TooLarge;
                    return false;
                }
            } else if (xml.isStart("si")) {
                QString text;
                if (int64_t(shared.size()) >= bounds().maxCells ||
                    !readStringItem(xml, text, (bounds().maxTextBytes - sharedBytes) / 2)) {
                    error = TooLarge;
                    return false;
                }
                // Each text of the table costs what a cell holding it would.
                sharedBytes += TSheet::heldBytes(text);
                if (sharedBytes > bounds().maxTextBytes) {
                    error = TooLarge;
                    return false;
                }
                shared.push_back(std::move(text));
            }
        }
        if (!scanFinished(xml, *stream, sharedPath, error))
            return false;
        if (!sheet.holdBeside(sharedBytes)) {
            error = TooLarge;
            return false;
        }
        heldShared = sharedBytes;
    }
    // The table is let go with the reader: the sheet gives back what it held for it, and what it held before stays.
    const auto letGoShared = qScopeGuard([&] { sheet.holdBeside(-heldShared); });
    XlsxStyles styles;
    if (byType.contains(QStringLiteral("styles")) &&
        !readXlsxStyles(z.get(), resolvePartPath(base, byType.value(QStringLiteral("styles"))), styles, error))
        return false;

    const std::unique_ptr<EntryStream> stream = openEntry(z.get(), sheetPath, error);
    if (!stream)
        return false;
    TSheetXml xml(*stream);
    int64_t row = -1;
    int64_t col = -1;
    enum class CellType
    {
        Number,
        Shared,
        Inline,
        Str,
        Boolean,
        Date
    };
    while (scanNext(xml)) {
        if (xml.token() != TSheetXml::Token::StartElement)
            continue;
        if (xml.name() == "row") {
            const std::string_view r = xml.attribute("r");
            row = r.empty() ? row + 1 : attributeInteger(r) - 1;
            col = -1;
            if (row < 0) {
                error = QStringLiteral("bad row number");
                return false;
            }
            continue;
        }
        if (xml.name() != "c")
            continue;
        const std::string_view ref = xml.attribute("r");
        int64_t r = row;
        if (!ref.empty()) {
            if (!parseCellRef(ref, col, r)) {
                error = QStringLiteral("bad cell reference");
                return false;
            }
        } else {
            ++col;
        }
        const std::string_view t = xml.attribute("t");
        const CellType type = t == "s"                 ? CellType::Shared
                              : t == "inlineStr"       ? CellType::Inline
                              : t == "str" || t == "e" ? CellType::Str
                              : t == "b"               ? CellType::Boolean
                              : t == "d"               ? CellType::Date
                                                       : CellType::Number;
        const int style = QByteArrayView(xml.attribute("s")).toInt();
        QString value;
        QString inlineText;
        bool hasInline = false;
        // Children: v (the stored value), f (a formula, never evaluated), is (an inline string).
        while (scanNext(xml)) {
            if (xml.isEnd("c"))
                break;
            if (xml.isStart("v")) {
                if (!xml.readElementText(value))
                    break;
            } else if (xml.isStart("is")) {
                if (!readStringItem(xml, inlineText, (bounds().maxTextBytes - sheet.textBytes()) / 2)) {
                    error = TooLarge;
                    return false;
                }
                hasInline = true;
            } else if (xml.token() == TSheetXml::Token::StartElement) {
                xml.skipElement();
            }
        }
        if (xml.hasError())
            break;
        QString text;
        if (type == CellType::Shared) {
            bool ok = false;
            const qulonglong i = value.toULongLong(&ok);
            if (ok && i < shared.size())
                text = shared[i];
        } else if (type == CellType::Inline || hasInline) {
            text = inlineText;
        } else if (type == CellType::Str) {
            text = decodeXlsxEscapes(std::move(value));
        } else if (type == CellType::Boolean) {
            text = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == CellType::Date) {
            text = value.left(10);
        } else if (!value.isEmpty()) {
            const uint8_t kind = style >= 0 && size_t(style) < styles.kinds.size() ? styles.kinds[size_t(style)] : 0;
            const int width = style >= 0 && size_t(style) < styles.widths.size() ? styles.widths[size_t(style)] : 0;
            bool ok = false;
            if (kind == 0 && width == 0 && isPlainWholeNumber(value)) {
                text = value;
            } else if (const double v = value.toDouble(&ok); !ok) {
                text = value;
            } else {
                text = kind != 0 ? dayNumberText(v, date1904, kind == 2) : paddedNumber(v, width);
            }
        }
        if (!placeText(sheet, col, r, text, error))
            return false;
    }
    return scanFinished(xml, *stream, sheetPath, error);
}

// ---------------------------------------------------------------- ods reading

namespace {

// The shown text of a number cell whose format pads it with zeros: "001350" for 1350.
bool isZeroPaddedOf(const QString& shown, const QString& number)
{
    const qsizetype sign = shown.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (shown.size() < sign + 2 || shown[sign] != QLatin1Char('0'))
        return false;
    for (qsizetype i = sign; i < shown.size(); ++i)
        if (shown[i].unicode() < '0' || shown[i].unicode() > '9')
            return false;
    bool ok = false;
    const double v = shown.toDouble(&ok);
    return ok && shortestNumber(v) == number;
}

// The text of one paragraph: blanks counted by text:s, tabs and line breaks expanded, spans followed; notes
// and frames left out. False as soon as it grows beyond room characters: a few bytes of blanks counted by
// text:s stand for thousands of characters.
bool readOdsParagraph(TSheetXml& xml, QString& text, qsizetype room)
{
    for (int depth = 0; scanNext(xml);) {
        if (text.size() > room)
            return false;
        if (xml.token() == TSheetXml::Token::EndElement) {
            if (depth-- == 0)
                return text.size() <= room;
        } else if (xml.token() == TSheetXml::Token::Text) {
            xml.appendText(text);
        } else {
            const std::string_view name = xml.name();
            if (name == "s") {
                const std::string_view c = xml.attributeAnyPrefix("c");
                const int count = c.empty() ? 1 : std::clamp(QByteArrayView(c).toInt(), 0, 65535);
                text += QString(count, QLatin1Char(' '));
                xml.skipElement();
            } else if (name == "tab") {
                text += QLatin1Char('\t');
                xml.skipElement();
            } else if (name == "line-break") {
                text += QLatin1Char('\n');
                xml.skipElement();
            } else if (name == "note" || name == "annotation" || name == "frame") {
                xml.skipElement();
            } else {
                ++depth;
            }
        }
    }
    return text.size() <= room;
}

QString odsTimeText(QStringView duration)
{
    // "PT12H30M05S"
    int h = 0, m = 0;
    double s = 0;
    QString number;
    for (QChar c : duration) {
        if (c.isDigit() || c == QLatin1Char('.')) {
            number += c;
        } else {
            if (c == QLatin1Char('H'))
                h = number.toInt();
            else if (c == QLatin1Char('M'))
                m = number.toInt();
            else if (c == QLatin1Char('S'))
                s = number.toDouble();
            number.clear();
        }
    }
    return QTime(0, 0)
        .addSecs(h * 3600 + m * 60 + static_cast<int>(std::lround(s)))
        .toString(QStringLiteral("HH:mm:ss"));
}

QString odsDateText(const QString& value)
{
    QString text = value.left(10);
    const qsizetype t = value.indexOf(QLatin1Char('T'));
    if (t > 0) {
        const QString time = value.mid(t + 1, 8);
        if (time != QLatin1String("00:00:00") && !time.isEmpty())
            text += QLatin1Char(' ') + time;
    }
    return text;
}

} // namespace

bool readOdsFile(const QString& fileName, TSheet& sheet, QString& error)
{
    return readNamedFile(fileName, error, [&](QFile& file) { return readOdsFile(file, sheet, error); });
}

bool readOdsFile(QFile& file, TSheet& sheet, QString& error)
{
    ZipPtr z = openZip(file, error);
    if (!z)
        return false;
    const QString contentPath = QStringLiteral("content.xml");
    const std::unique_ptr<EntryStream> stream = openEntry(z.get(), contentPath, error);
    if (!stream)
        return false;
    TSheetXml xml(*stream);
    int depthInTable = 0;
    bool tableSeen = false;
    int64_t row = 0;
    // The row's cells that hold text, from the column each begins in: a repeated row places only them, however
    // many empty cells stand between.
    struct Cell
    {
        QString text;
        int64_t col;
        int64_t repeat;
    };
    std::vector<Cell> cells;
    QStringList paragraphs;
    while (scanNext(xml)) {
        if (xml.isStart("table") && !tableSeen) {
            tableSeen = true;
            depthInTable = 1;
            continue;
        }
        if (depthInTable == 0)
            continue;
        if (xml.token() == TSheetXml::Token::EndElement) {
            if (--depthInTable == 0)
                break;
            continue;
        }
        if (xml.token() != TSheetXml::Token::StartElement)
            continue;
        if (xml.name() != "table-row") {
            // Row groups and header rows hold rows; columns and anything else are passed over.
            if (xml.name() == "table-row-group" || xml.name() == "table-header-rows" || xml.name() == "table-rows")
                ++depthInTable;
            else
                xml.skipElement();
            continue;
        }
        const std::string_view rowRepeatText = xml.attributeAnyPrefix("number-rows-repeated");
        // Repeats beyond the sheet's bounds hold no cell that could be placed; capping them keeps the running
        // row and column counts far from overflowing however many such rows a file lists.
        const int64_t rowRepeat =
            rowRepeatText.empty() ? 1 : std::clamp<int64_t>(attributeInteger(rowRepeatText), 1, bounds().maxRows);
        cells.clear();
        int64_t rowCol = 0;
        while (scanNext(xml)) {
            if (xml.isEnd("table-row"))
                break;
            if (xml.token() != TSheetXml::Token::StartElement)
                continue;
            if (xml.name() != "table-cell" && xml.name() != "covered-table-cell") {
                xml.skipElement();
                continue;
            }
            const std::string_view repText = xml.attributeAnyPrefix("number-columns-repeated");
            const int64_t repeat =
                repText.empty() ? 1 : std::clamp<int64_t>(attributeInteger(repText), 1, bounds().maxCols);
            const std::string_view type = xml.attributeAnyPrefix("value-type");
            const bool isFloat = type == "float";
            QString value;
            if (isFloat || type == "percentage" || type == "currency") {
                bool ok = false;
                const double v = attributeNumber(xml.attributeAnyPrefix("value"), ok);
                if (ok)
                    value = shortestNumber(v);
            } else if (type == "date") {
                value = odsDateText(attributeText(xml.attributeAnyPrefix("date-value")));
            } else if (type == "time") {
                value = odsTimeText(attributeText(xml.attributeAnyPrefix("time-value")));
            } else if (type == "boolean") {
                value = xml.attributeAnyPrefix("boolean-value") == "true" ? QStringLiteral("TRUE")
                                                                          : QStringLiteral("FALSE");
            }
            paragraphs.clear();
            qsizetype room = qsizetype((bounds().maxTextBytes - sheet.textBytes()) / 2);
            while (scanNext(xml)) {
                if (xml.token() == TSheetXml::Token::EndElement)
                    break;
                if (xml.isStart("p") || xml.isStart("h")) {
                    QString p;
                    if (!readOdsParagraph(xml, p, room)) {
                        error = TooLarge;
                        return false;
                    }
                    room -= p.size() + 1;
                    paragraphs << p;
                } else if (xml.token() == TSheetXml::Token::StartElement) {
                    xml.skipElement();
                }
            }
            if (value.isEmpty() && !paragraphs.isEmpty())
                value = paragraphs.join(QLatin1Char('\n'));
            else if (isFloat && paragraphs.size() == 1 && isZeroPaddedOf(paragraphs.first(), value))
                value = paragraphs.first();
            if (!value.isEmpty())
                cells.push_back({value, rowCol, repeat});
            // Beyond the last column nothing can be placed; held there, the count cannot overflow.
            rowCol = std::min(rowCol + repeat, int64_t(bounds().maxCols));
        }
        if (xml.hasError())
            break;
        if (!cells.empty()) {
            for (const Cell& c : cells)
                for (int64_t j = 0; j < c.repeat; ++j)
                    if (!placeText(sheet, c.col + j, row, c.text, error))
                        return false;
            // The repeats share the row's texts, copied whole rather than cell by cell.
            if (!sheet.repeatLastRow(int32_t(rowRepeat - 1))) {
                error = TooLarge;
                return false;
            }
        }
        row += rowRepeat;
        if (row > bounds().maxRows)
            row = bounds().maxRows;
    }
    return scanFinished(xml, *stream, contentPath, error);
}

// ---------------------------------------------------------------- xls reading

// The xls library is not safe on hostile files (it reads outside its buffers and leaks on refused ones), so it
// reads in a child process of its own: a crash or a leak ends with the child, and the program only decodes
// the plain cell records the child sends through a pipe. The child uses nothing but the library, memory and
// write(2); texts and numbers become QStrings here.
namespace {

enum XlsRecord : char
{
    XlsInt = 'I',
    XlsDouble = 'F',
    XlsPaddedNumber = 'N',
    XlsText = 'T',
    XlsDateTime = 'D',
    XlsEnd = 'E',
    XlsNotReadable = 'X',
    XlsNoWorksheet = 'W',
    XlsTooLarge = 'L',
    XlsSharedText = 'S',
    XlsSharedCell = 'R',
};
constexpr int XlsReaderTimeoutMs = 120000;

class XlsChildWriter
{
public:
    explicit XlsChildWriter(int fd) : m_fd(fd) {}
    void put(const void* data, size_t length)
    {
        const char* p = static_cast<const char*>(data);
        while (length > 0) {
            const size_t n = std::min(length, sizeof(m_buffer) - m_used);
            std::memcpy(m_buffer + m_used, p, n);
            m_used += n;
            p += n;
            length -= n;
            if (m_used == sizeof(m_buffer))
                flush();
        }
    }
    void cell(char kind, uint32_t row, uint16_t col)
    {
        put(&kind, 1);
        put(&row, sizeof row);
        put(&col, sizeof col);
    }
    bool flush()
    {
        size_t done = 0;
        while (done < m_used) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        m_used = 0;
        return true;
    }

private:
    int m_fd;
    char m_buffer[65536];
    size_t m_used = 0;
};

// The xls library tells a cell's value but not its format, so the widths of zero-padded number formats are
// read here from the workbook stream itself: the compound document's chains, then the format, cell-format and
// cell records of the first worksheet. Anything damaged or unexpected only means no padding.
class XlsFormatWidths
{
public:
    explicit XlsFormatWidths(const std::string& file)
    {
        std::string book;
        if (compoundStream(file, u"Workbook", book))
            readBook(book);
    }
    // The digits the cell's format shows at least; 0 when it pads nothing.
    int width(uint32_t row, uint16_t col) const
    {
        const auto it = m_widths.find(key(row, col));
        return it == m_widths.end() ? 0 : it->second;
    }

private:
    static constexpr uint32_t EndOfChain = 0xFFFFFFFE;
    static uint64_t key(uint32_t row, uint16_t col) { return (uint64_t(row) << 16) | col; }
    static bool u16(const std::string& d, size_t at, uint16_t& v)
    {
        if (at + 2 > d.size())
            return false;
        v = uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
        return true;
    }
    static bool u32(const std::string& d, size_t at, uint32_t& v)
    {
        uint16_t lo = 0, hi = 0;
        if (!u16(d, at, lo) || !u16(d, at + 2, hi))
            return false;
        v = uint32_t(lo) | uint32_t(hi) << 16;
        return true;
    }

    // The bytes of a chain of sectors; false on a loop, a sector outside the data or a broken chain.
    static bool readChain(const std::vector<uint32_t>& table, uint32_t start, const std::string& data,
                          size_t sectorSize, size_t firstOffset, std::string& out)
    {
        out.clear();
        size_t steps = 0;
        for (uint32_t s = start; s != EndOfChain; s = table[s]) {
            if (s >= table.size() || ++steps > table.size())
                return false;
            const size_t at = firstOffset + size_t(s) * sectorSize;
            if (at + sectorSize > data.size())
                return false;
            out.append(data, at, sectorSize);
        }
        return true;
    }

    static bool compoundStream(const std::string& file, const std::u16string& wanted, std::string& out)
    {
        uint16_t shift = 0, miniShift = 0;
        uint32_t fatCount = 0, dirStart = 0, cutoff = 0, miniFatStart = 0, difatStart = 0;
        if (!u16(file, 0x1E, shift) || !u16(file, 0x20, miniShift) || !u32(file, 0x2C, fatCount) ||
            !u32(file, 0x30, dirStart) || !u32(file, 0x38, cutoff) || !u32(file, 0x3C, miniFatStart) ||
            !u32(file, 0x44, difatStart) || (shift != 9 && shift != 12) || miniShift != 6)
            return false;
        const size_t sector = size_t(1) << shift;
        if (fatCount > file.size() / sector)
            return false;
        std::vector<uint32_t> fatSectors;
        for (size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
            uint32_t s = 0;
            u32(file, 0x4C + i * 4, s);
            fatSectors.push_back(s);
        }
        for (uint32_t d = difatStart, steps = 0; fatSectors.size() < fatCount; ++steps) {
            const size_t at = (size_t(d) + 1) * sector;
            if (steps > fatCount || d >= EndOfChain - 2 || at + sector > file.size())
                return false;
            for (size_t i = 0; i + 1 < sector / 4 && fatSectors.size() < fatCount; ++i) {
                uint32_t s = 0;
                u32(file, at + i * 4, s);
                fatSectors.push_back(s);
            }
            u32(file, at + sector - 4, d);
        }
        std::vector<uint32_t> fat;
        for (uint32_t s : fatSectors) {
            const size_t at = (size_t(s) + 1) * sector;
            if (at + sector > file.size())
                return false;
            for (size_t i = 0; i < sector / 4; ++i) {
                uint32_t v = 0;
                u32(file, at + i * 4, v);
                fat.push_back(v);
            }
        }
        std::string dir;
        if (!readChain(fat, dirStart, file, sector, sector, dir))
            return false;
        uint32_t rootStart = 0;
        for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
            uint16_t nameBytes = 0;
            uint32_t start = 0, size = 0;
            u16(dir, at + 0x40, nameBytes);
            u32(dir, at + 0x74, start);
            u32(dir, at + 0x78, size);
            const uint8_t type = uint8_t(dir[at + 0x42]);
            if (type == 5)
                rootStart = start;
            std::u16string name;
            for (size_t i = 0; i + 2 < nameBytes && i < 62; i += 2) {
                uint16_t c = 0;
                u16(dir, at + i, c);
                name.push_back(char16_t(c));
            }
            if (type != 2 || name != wanted)
                continue;
            if (size >= cutoff) {
                if (!readChain(fat, start, file, sector, sector, out))
                    return false;
            } else {
                std::string miniStream, miniFatBytes;
                if (!readChain(fat, rootStart, file, sector, sector, miniStream) ||
                    !readChain(fat, miniFatStart, file, sector, sector, miniFatBytes))
                    return false;
                std::vector<uint32_t> miniFat(miniFatBytes.size() / 4);
                for (size_t i = 0; i < miniFat.size(); ++i)
                    u32(miniFatBytes, i * 4, miniFat[i]);
                if (!readChain(miniFat, start, miniStream, 64, 0, out))
                    return false;
            }
            if (out.size() < size)
                return false;
            out.resize(size);
            return true;
        }
        return false;
    }

    // The digits a format string of a format record pads to: a first section of nothing but zeros.
    static int paddedWidthOf(const std::string& d, size_t at, size_t end)
    {
        uint16_t count = 0;
        if (!u16(d, at, count) || at + 3 > end)
            return 0;
        const bool wide = uint8_t(d[at + 2]) & 1;
        size_t p = at + 3;
        int zeros = 0;
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t c = 0;
            if (wide ? !u16(d, p, c) || p + 2 > end : p + 1 > end)
                return 0;
            if (!wide)
                c = uint8_t(d[p]);
            p += wide ? 2 : 1;
            if (c == ';')
                break;
            if (c != '0')
                return 0;
            ++zeros;
        }
        return zeros >= 2 ? zeros : 0;
    }

    void readBook(const std::string& d)
    {
        std::unordered_map<uint16_t, int> formatWidths;
        std::vector<int> xfWidths;
        std::vector<uint16_t> xfFormats;
        uint32_t sheetAt = 0;
        bool haveSheet = false;
        size_t at = 0;
        for (;;) {
            uint16_t type = 0, length = 0;
            if (!u16(d, at, type) || !u16(d, at + 2, length) || at + 4 + length > d.size())
                return;
            const size_t body = at + 4;
            if (type == 0x041E) {
                uint16_t id = 0;
                u16(d, body, id);
                formatWidths[id] = paddedWidthOf(d, body + 2, body + length);
            } else if (type == 0x00E0) {
                uint16_t format = 0;
                u16(d, body + 2, format);
                xfFormats.push_back(format);
            } else if (type == 0x0085 && !haveSheet && length >= 6 && d[body + 5] == 0) {
                haveSheet = u32(d, body, sheetAt);
            } else if (type == 0x000A) {
                break;
            }
            at = body + length;
        }
        for (uint16_t f : xfFormats) {
            const auto it = formatWidths.find(f);
            xfWidths.push_back(it == formatWidths.end() ? 0 : it->second);
        }
        const auto note = [&](uint32_t row, uint16_t col, uint16_t xf) {
            if (xf < xfWidths.size() && xfWidths[xf] > 0)
                m_widths[key(row, col)] = xfWidths[xf];
        };
        for (at = sheetAt; haveSheet;) {
            uint16_t type = 0, length = 0;
            if (!u16(d, at, type) || !u16(d, at + 2, length) || at + 4 + length > d.size() || type == 0x000A)
                return;
            const size_t body = at + 4;
            uint16_t row = 0, col = 0, xf = 0;
            if ((type == 0x0203 || type == 0x027E || type == 0x0006) && length >= 6) {
                u16(d, body, row);
                u16(d, body + 2, col);
                u16(d, body + 4, xf);
                note(row, col, xf);
            } else if (type == 0x00BD && length >= 6) {
                u16(d, body, row);
                u16(d, body + 2, col);
                for (size_t p = body + 4; p + 6 + 2 <= body + length; p += 6, ++col) {
                    u16(d, p, xf);
                    note(row, col, xf);
                }
            }
            at = body + length;
        }
    }

    std::unordered_map<uint64_t, int> m_widths;
};

// The characters a UTF-8 text takes as UTF-16.
int64_t utf16Units(const char* text, size_t length)
{
    int64_t units = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        units += (b & 0xC0) != 0x80 ? (b >= 0xF0 ? 2 : 1) : 0;
    }
    return units;
}

[[noreturn]] void readXlsInChild(const QByteArray& path, const TSheetBounds b, int fd)
{
    XlsChildWriter out(fd);
    const auto finish = [&](char code) {
        out.put(&code, 1);
        _exit(out.flush() ? 0 : 1);
    };
    const void* handle = nullptr;
    if (freexl_open(path.constData(), &handle) != FREEXL_OK)
        finish(XlsNotReadable);
    std::string file;
    if (FILE* f = std::fopen(path.constData(), "rb")) {
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            file.append(chunk, n);
        std::fclose(f);
    }
    const XlsFormatWidths widths(file);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
        finish(XlsNoWorksheet);
    if (int64_t(rows) > b.maxRows || int64_t(cols) > b.maxCols || int64_t(rows) * cols > b.maxCells)
        finish(XlsTooLarge);
    // A text of the shared table goes out once and is named by its number after: a workbook whose cells all
    // name one long text stays as small on its way as in its file. The bound counts each cell's text, as the
    // sheet will; the program checks again what arrives.
    struct Shared
    {
        uint32_t index;
        int64_t units;
        std::string text;
    };
    std::unordered_map<const char*, Shared> shared;
    int64_t textBytes = 0;
    const auto countText = [&](int64_t units) {
        textBytes += units * 2;
        if (textBytes > b.maxTextBytes)
            finish(XlsTooLarge);
    };
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            const int width = widths.width(r, c);
            if (width > 0 && (v.type == FREEXL_CELL_INT || v.type == FREEXL_CELL_DOUBLE)) {
                const double value = v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value;
                const int32_t shown = width;
                out.cell(XlsPaddedNumber, r, c);
                out.put(&value, sizeof value);
                out.put(&shown, sizeof shown);
                continue;
            }
            switch (v.type) {
            case FREEXL_CELL_INT: {
                const int64_t value = v.value.int_value;
                out.cell(XlsInt, r, c);
                out.put(&value, sizeof value);
                break;
            }
            case FREEXL_CELL_DOUBLE:
                out.cell(XlsDouble, r, c);
                out.put(&v.value.double_value, sizeof v.value.double_value);
                break;
            case FREEXL_CELL_SST_TEXT: {
                const char* text = v.value.text_value;
                if (!text)
                    break;
                // Known by where the library keeps it, and only while it still reads the same.
                auto it = shared.find(text);
                if (it == shared.end() ||
                    std::strncmp(text, it->second.text.c_str(), it->second.text.size() + 1) != 0) {
                    const size_t length = std::strlen(text);
                    const uint32_t index = uint32_t(shared.size());
                    const uint32_t sent = uint32_t(length);
                    const char kind = XlsSharedText;
                    out.put(&kind, 1);
                    out.put(&sent, sizeof sent);
                    out.put(text, length);
                    it = shared
                             .insert_or_assign(text, Shared{index, utf16Units(text, length), std::string(text, length)})
                             .first;
                }
                countText(it->second.units);
                out.cell(XlsSharedCell, r, c);
                out.put(&it->second.index, sizeof it->second.index);
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_TIME:
            case FREEXL_CELL_DATETIME: {
                if (!v.value.text_value)
                    break;
                const uint32_t length = uint32_t(std::strlen(v.value.text_value));
                countText(utf16Units(v.value.text_value, length));
                out.cell(v.type == FREEXL_CELL_DATETIME ? XlsDateTime : XlsText, r, c);
                out.put(&length, sizeof length);
                out.put(v.value.text_value, length);
                break;
            }
            default:
                break;
            }
        }
    }
    finish(XlsEnd);
    _exit(1);
}

// Turns what the child sends into cells as it arrives, so the program never holds more than the sheet and one
// read's worth: every text is checked against the bounds before it is kept, shared ones once.
class XlsDecoder
{
public:
    explicit XlsDecoder(TSheet& sheet) : m_sheet(sheet) {}
    enum class State
    {
        Reading,
        Done,
        Failed
    };
    State state() const { return m_state; }
    const QString& error() const { return m_error; }

    void feed(const char* data, size_t length)
    {
        m_pending.append(data, qsizetype(length));
        while (m_state == State::Reading && decodeOne()) {
        }
        // Dropped from the front only now and then, so a long text arriving in many pieces is not moved each
        // time.
        if (m_used > 0 && m_used * 2 >= m_pending.size()) {
            m_pending.remove(0, m_used);
            m_used = 0;
        }
    }

private:
    // False when the next record has not fully arrived or decoding ended.
    bool decodeOne()
    {
        const char* p = m_pending.constData() + m_used;
        const size_t left = size_t(m_pending.size() - m_used);
        if (left < 1)
            return false;
        const char kind = *p;
        switch (kind) {
        case XlsEnd:
            return finish(State::Done, {});
        case XlsNotReadable:
            return finish(State::Failed, QStringLiteral("not a readable xls file"));
        case XlsNoWorksheet:
            return finish(State::Failed, QStringLiteral("no worksheet"));
        case XlsTooLarge:
            return finish(State::Failed, TooLarge);
        case XlsSharedText: {
            uint32_t length = 0;
            if (!peek(p, left, 1, &length, sizeof length))
                return false;
            if (int64_t(length) > bounds().maxTextBytes)
                return finish(State::Failed, TooLarge);
            if (left < 5 + size_t(length))
                return false;
            m_shared.push_back(QString::fromUtf8(p + 5, qsizetype(length)));
            m_sharedBytes += TSheet::heldBytes(m_shared.back());
            if (m_sharedBytes > bounds().maxTextBytes)
                return finish(State::Failed, TooLarge);
            m_used += 5 + qsizetype(length);
            return true;
        }
        default:
            break;
        }
        constexpr size_t head = 1 + sizeof(uint32_t) + sizeof(uint16_t);
        uint32_t row = 0;
        uint16_t col = 0;
        if (!peek(p, left, 1, &row, sizeof row) || !peek(p, left, 5, &col, sizeof col))
            return false;
        size_t size = head;
        QString text;
        if (kind == XlsInt) {
            int64_t value = 0;
            if (!peek(p, left, head, &value, sizeof value))
                return false;
            text = QString::number(value);
            size += sizeof value;
        } else if (kind == XlsDouble) {
            double value = 0;
            if (!peek(p, left, head, &value, sizeof value))
                return false;
            text = shortestNumber(value);
            size += sizeof value;
        } else if (kind == XlsPaddedNumber) {
            double value = 0;
            int32_t width = 0;
            if (!peek(p, left, head, &value, sizeof value) || !peek(p, left, head + sizeof value, &width, sizeof width))
                return false;
            text = paddedNumber(value, width);
            size += sizeof value + sizeof width;
        } else if (kind == XlsSharedCell) {
            uint32_t index = 0;
            if (!peek(p, left, head, &index, sizeof index))
                return false;
            if (index >= m_shared.size())
                return finish(State::Failed, QStringLiteral("not a readable xls file"));
            text = m_shared[index];
            size += sizeof index;
        } else if (kind == XlsText || kind == XlsDateTime) {
            uint32_t length = 0;
            if (!peek(p, left, head, &length, sizeof length))
                return false;
            if (int64_t(length) > bounds().maxTextBytes)
                return finish(State::Failed, TooLarge);
            size += sizeof length + length;
            if (left < size)
                return false;
            text = QString::fromUtf8(p + head + sizeof length, qsizetype(length));
            if (kind == XlsDateTime && text.endsWith(QLatin1String(" 00:00:00")))
                text.chop(9);
        } else {
            return finish(State::Failed, QStringLiteral("not a readable xls file"));
        }
        m_used += qsizetype(size);
        QString error;
        if (!placeText(m_sheet, col, row, text, error))
            return finish(State::Failed, error);
        return true;
    }
    static bool peek(const char* p, size_t left, size_t at, void* to, size_t length)
    {
        if (left < at + length)
            return false;
        std::memcpy(to, p + at, length);
        return true;
    }
    bool finish(State state, const QString& error)
    {
        m_state = state;
        m_error = error;
        return false;
    }

    TSheet& m_sheet;
    QByteArray m_pending;
    qsizetype m_used = 0;
    std::vector<QString> m_shared;
    int64_t m_sharedBytes = 0;
    State m_state = State::Reading;
    QString m_error;
};

// Decodes all the child sends until it closes the pipe or decoding ends; false when it ran out of time.
bool readAllFrom(int fd, XlsDecoder& decoder, pid_t child)
{
    QElapsedTimer timer;
    timer.start();
    char chunk[65536];
    while (decoder.state() == XlsDecoder::State::Reading) {
        const qint64 left = XlsReaderTimeoutMs - timer.elapsed();
        if (left <= 0) {
            ::kill(child, SIGKILL);
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        decoder.feed(chunk, size_t(n));
    }
    return true;
}

} // namespace

bool readXlsFile(const QString& fileName, TSheet& sheet, QString& error)
{
    return readNamedFile(fileName, error, [&](QFile& file) { return readXlsFile(file, sheet, error); });
}

bool readXlsFile(QFile& file, TSheet& sheet, QString& error)
{
    // What can be told before the library sees the file: a plain file of a sane size with the signature of a
    // compound document.
    error = QStringLiteral("not a readable xls file");
    struct stat st
    {
    };
    if (!isPlainFile(file, st) || st.st_size < 512 || st.st_size > bounds().maxEntryBytes || !file.seek(0) ||
        file.read(8) != QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return false;
    // The child inherits the descriptor and the library opens the file through it, never by its name.
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(file.handle());
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const TSheetBounds b = bounds();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        readXlsInChild(path, b, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    XlsDecoder decoder(sheet);
    const bool inTime = readAllFrom(pipeFds[0], decoder, child);
    // A child whose cells were refused is not waited for.
    if (decoder.state() == XlsDecoder::State::Failed)
        ::kill(child, SIGKILL);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (decoder.state() == XlsDecoder::State::Failed) {
        error = decoder.error();
        return false;
    }
    if (!inTime || decoder.state() != XlsDecoder::State::Done || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    error.clear();
    return true;
}

} // namespace SheetUnit
