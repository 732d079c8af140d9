/*
 * Writes rows of typed cells as a CSV, xlsx or ods file. writeSheetFile picks the format, and the
 * rows are fetched from their source one at a time and in order. CSV lines gather in a chunk that
 * goes to the file when it is large enough. The two workbook formats share a streaming class from
 * which the zip writer pulls bytes, so fetching, formatting and packing run in step. Date formats
 * are collected while the rows go by, which is why the styles have to be packed after the sheet.
 * Failures come back as a short error text.
 */
#include "exchange/SheetUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace SheetUnit {

// Sorts a text into number, date or plain text. Each early return hands back the cell with its
// date unset, and an unset date is what the writers test for, so a text that fails any step still
// goes out unchanged as text.
TOutCell typedCell(const QString& text)
{
    TOutCell cell{text, isPlainDecimal(text)};
    // A cheap test before the pattern, since this may run for every cell of a large sheet. The
    // shortest date accepted is like "1.1.2024" with 8 characters, the longest like "2024-12-31
    // 23:59:59" with 19. The lower bound also covers the empty text, so text[0] exists when it is
    // read.
    if (cell.number || text.size() < 8 || text.size() > 19 || !text[0].isDigit())
        return cell;
    // The \2 asks for the same separator again, so "1.2/2024" is no date. Groups 5 to 7 hold the
    // optional time, group 7 the seconds, which may be missing even when there is a time.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,4})([./-])(\\d{1,2})\\2(\\d{1,4})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return cell;
    const QString sep = m.captured(2);
    // Picks the format code by how many digits were typed, so the date is shown as it was written:
    // "5" gives "D" and "05" gives "DD".
    const auto token = [](const QString& part, const char* one, const char* two) {
        return QLatin1String(part.size() == 1 ? one : two);
    };
    int year = 0, month = 0, day = 0;
    QString format;
    // A year in front is accepted with hyphens only; "2024.01.15" fits neither this branch nor the
    // next and stays text.
    if (m.captured(1).size() == 4 && m.captured(4).size() <= 2 && sep == QLatin1String("-")) {
        year = m.captured(1).toInt();
        month = m.captured(3).toInt();
        day = m.captured(4).toInt();
        format = QStringLiteral("YYYY") + sep + token(m.captured(3), "M", "MM") + sep + token(m.captured(4), "D", "DD");
    } else if (m.captured(4).size() == 4 && m.captured(1).size() <= 2) {
        // Dots always put the day first; other separators follow the program's order.
        const bool monthFirst = sep != QLatin1String(".") && ParamsUnit::dateOrderLetter() == QLatin1Char('M');
        // With the month first, "3/4/2024" is March 4 in the format "M/D/YYYY"; otherwise it is
        // April 3 in "D/M/YYYY". The format keeps the order of the text, so the file shows the
        // same characters either way.
        const QString& d = monthFirst ? m.captured(3) : m.captured(1);
        const QString& mo = monthFirst ? m.captured(1) : m.captured(3);
        year = m.captured(4).toInt();
        month = mo.toInt();
        day = d.toInt();
        format = monthFirst ? token(mo, "M", "MM") + sep + token(d, "D", "DD")
                            : token(d, "D", "DD") + sep + token(mo, "M", "MM");
        format += sep + QStringLiteral("YYYY");
    } else {
        return cell;
    }
    const QDate date(year, month, day);
    // Impossible dates such as 31.2.2024 stay text. So do years before 1900, for which a
    // workbook's day count has no value.
    if (!date.isValid() || year < 1900)
        return cell;
    QTime time(0, 0);
    if (m.hasCaptured(5)) {
        // Without seconds group 7 is empty and toInt gives 0. An hour of 24 or a minute of 60
        // makes the time invalid, and then the whole text stays text rather than becoming a date
        // without its time.
        time = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
        if (!time.isValid())
            return cell;
        // Small "mm" stands for minutes and capital "MM" for months; the ods writer tells the two
        // apart by that case.
        format += QLatin1Char(' ') + token(m.captured(5), "h", "hh") + QStringLiteral(":mm");
        if (m.hasCaptured(7))
            format += QStringLiteral(":ss");
    }
    cell.date = QDateTime(date, time);
    cell.dateFormat = format;
    return cell;
}

QString writeCancelledError()
{
    return QStringLiteral("cancelled");
}

// Counts in base 26 without a zero digit, hence the n - 1 in both places. For 28, 27 % 26 is 1,
// giving B, and 27 / 26 is 1, giving A in front: "AB". For 702 both steps give Z, and 703 starts
// at "AAA".
QString columnLetters(int n)
{
    QString letters;
    for (; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

namespace {

// Appends one line with semicolons between the cells and CR LF at its end. An empty row still
// yields a line, so the row numbers in the file match those of the source.
void appendCsvRow(QString& out, const std::vector<TOutCell>& row)
{
    for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0)
            out += QLatin1Char(';');
        // Numbers skip the guard, so "-7" is written without an apostrophe and reads back as a
        // number. The guard comes before the quoting, so the apostrophe ends up inside the quotes.
        const QString t = row[c].number ? row[c].text : guardCsvText(row[c].text);
        if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\r')) ||
            t.contains(QLatin1Char('\n'))) {
            // Inside quotes a quote is doubled: the text a"b;c is written as "a""b;c". Without the
            // quotes its semicolon would start a new cell, and a line break would start a new row.
            QString q = t;
            q.replace(QLatin1Char('"'), QLatin1String("\"\""));
            out += QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out += t;
        }
    }
    out += QLatin1String("\r\n");
}

// Written out in pieces of about this size: few writes, little held.
constexpr qsizetype WriteChunkBytes = 1 << 20;

// Writes the rows through a safe save, which puts the new file in place only on commit. Each way
// out after a successful open either commits or cancels, and a commit that fails is cancelled too.
bool writeCsv(const QString& fileName, const TOutRowSource& rows, QString& error, const TWriteProgress& progress)
{
    FileCtrl2::TSafeSave save(fileName);
    if (save.open() != rOk) {
        error = QStringLiteral("the file could not be written");
        return false;
    }
    QFile& file = save.file();
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding. It sits in
    // the first chunk, so a file without rows still gets it.
    QByteArray chunk("\xEF\xBB\xBF");
    QString line;
    std::vector<TOutCell> cells;
    const int64_t count = rows.rowCount();
    bool ok = true;
    for (int64_t r = 0; ok && r < count; ++r) {
        rows.fetchRow(r, cells);
        line.clear();
        appendCsvRow(line, cells);
        chunk += line.toUtf8();
        if (chunk.size() >= WriteChunkBytes) {
            ok = file.write(chunk) == chunk.size();
            chunk.clear();
        }
        // Asked after the last row as well, so the user can still stop while the final rows wait
        // in the chunk and nothing is committed.
        if (ok && progress && !progress(r + 1, count)) {
            save.cancel();
            error = writeCancelledError();
            return false;
        }
    }
    // Writes what is left below the chunk size. If the last row just emptied the chunk, this
    // writes 0 bytes and compares 0 with 0, which counts as success.
    ok = ok && file.write(chunk) == chunk.size();
    if (!ok || save.commit(false) != rOk) {
        save.cancel();
        error = QStringLiteral("the file could not be written");
        return false;
    }
    return true;
}

} // namespace

namespace {

// The temporary file stands in the target's own folder, so that the later replacement stays on one
// file system. The random part keeps two writes of the same file from sharing a temporary name.
QString tempNameBeside(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".") +
           QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral(".tmp");
}

// The package, written whole beside the file by the zip library, replaces the file as any save does.
bool putInPlace(const QString& temp, const QString& fileName, QString& error)
{
    if (FileCtrl2::replaceWithFinishedFile(temp, fileName) != rOk) {
        error = QStringLiteral("the file could not be replaced");
        return false;
    }
    return true;
}

// Makes a name that a workbook accepts as a sheet name: the forbidden characters are dropped and
// at most 31 characters kept. "Q1/Q2" becomes "Q1Q2", and a name with nothing left, such as "[*]",
// becomes "Table1". The trim comes after the cut because the cut itself may leave a blank at the
// end.
QString validSheetName(QString name)
{
    static const QString bad = QStringLiteral("[]:*?/\\");
    QString out;
    for (QChar c : name)
        if (!bad.contains(c))
            out += c;
    out = out.left(31).trimmed();
    return out.isEmpty() ? QStringLiteral("Table1") : out;
}

// A date code as a workbook's number format; the separators escaped, so they show as written in any locale.
QByteArray xlsxDateCode(const QString& code)
{
    QByteArray out;
    for (QChar c : code) {
        if (c.isLetter())
            out += static_cast<char>(c.toLower().unicode());
        else
            out += QByteArray("\\") + static_cast<char>(c.unicode());
    }
    return out;
}

// A date code as an ODF date style's elements.
QByteArray odsDateStyle(const QString& code)
{
    QByteArray out;
    bool afterHours = false;
    // Takes the code in runs of one repeated character. "DD.M.YYYY" gives a long day, the text
    // ".", a short month, the text "." and a long year. A run of two or more letters means the
    // long style with a leading zero; years, minutes and seconds are long in any case.
    for (qsizetype i = 0; i < code.size();) {
        qsizetype j = i;
        while (j < code.size() && code[j] == code[i])
            ++j;
        const QString run = code.mid(i, j - i);
        const QByteArray style = run.size() > 1 ? " number:style=\"long\"" : "";
        const QChar letter = code[i];
        if (letter == QLatin1Char('D'))
            out += "<number:day" + style + "/>";
        else if (letter == QLatin1Char('M'))
            out += "<number:month" + style + "/>";
        else if (letter == QLatin1Char('Y'))
            out += "<number:year number:style=\"long\"/>";
        else if (letter == QLatin1Char('h'))
            out += "<number:hours" + style + "/>";
        else if (letter == QLatin1Char('m') && afterHours)
            out += "<number:minutes number:style=\"long\"/>";
        else if (letter == QLatin1Char('s'))
            out += "<number:seconds number:style=\"long\"/>";
        else
            out += "<number:text>" + run.toUtf8() + "</number:text>";
        // A small m is taken for minutes only once an h has been seen; before that it falls
        // through to the plain text branch.
        afterHours = afterHours || letter == QLatin1Char('h');
        i = j;
    }
    return out;
}

// The entity XML writes for a character, null for one it writes as it is.
const char* xmlEntity(char16_t c)
{
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// A text as XML character data, appended as UTF-8 without a string of its own. What XML cannot carry (control
// characters, a lone surrogate) and a CR, which a reader would fold into the LF after it, go in as the workbook's
// "_xHHHH_" escapes; a text that looks like one is kept by escaping its underscore.
void appendXlsxText(QByteArray& out, QStringView text)
{
    // Works on the UTF-16 units directly and encodes UTF-8 by hand, since this runs for each text
    // cell of the sheet and a temporary string for each would cost time.
    const qsizetype n = text.size();
    const char16_t* p = text.utf16();
    // Seven characters and the closing null fill the buffer of 8 exactly. Codes here are single
    // UTF-16 units, so four hex digits are enough.
    const auto escape = [&out](unsigned code) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "_x%04X_", code);
        out.append(hex, 7);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            // The order matters: entities first, then an underscore that begins something like
            // "_x000D_". That underscore goes out as "_x005F_", so a reader restores the typed
            // text instead of turning it into a CR. Tab and LF are valid XML and pass as they are.
            if (const char* entity = xmlEntity(c))
                out += entity;
            else if (c == '_' && i + 6 < n && p[i + 1] == 'x' && p[i + 6] == '_' &&
                     std::all_of(p + i + 2, p + i + 6, [](char16_t h) { return h < 0x80 && std::isxdigit(h); }))
                escape('_');
            else if (c < 32 && c != '\t' && c != '\n')
                escape(c);
            else
                out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes for codes up to 0x7FF: 0xE9 gives 0xC3 and 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // Joins both halves of a pair into one code point and steps over the low half, which
            // would otherwise come round again as a lone surrogate and be escaped.
            const char32_t u = QChar::surrogateToUcs4(c, p[++i]);
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c) || c >= 0xFFFE) {
            escape(c);
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

void appendXmlAttribute(QByteArray& out, const QString& text)
{
    // The ampersand has to be replaced first; done later, it would also hit the one in "&lt;" and
    // turn it into "&amp;lt;".
    out += text.toUtf8().replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

// A sheet's part of a package as XML, made a piece at a time while the package compresses it: each row is written
// as it is read, so a million rows stand neither in memory nor in a file before they are packed, and a stop ends
// the write at once. The formats differ only in how they write a row and what comes before and after the rows.
class TStreamedSheet
{
public:
    // Keeps references to the rows and the progress, so both must outlive the object. The row
    // count is taken once here, and the source must be able to deliver that many rows until the
    // write ends.
    TStreamedSheet(const TOutRowSource& rows, const TWriteProgress& progress, int64_t maxRows, size_t maxCols)
        : m_rows(rows), m_progress(progress), m_count(rows.rowCount()), m_maxRows(maxRows), m_maxCols(maxCols)
    {
    }
    virtual ~TStreamedSheet() = default;

    // The package's read of the part: the next bytes, 0 at the end, -1 when a row failed or the user stopped.
    qint64 read(char* buffer, qint64 size)
    {
        while (m_out.size() - m_done < size && m_row <= m_count) {
            // Bytes already handed out are dropped before new rows are appended, so the buffer
            // does not grow with the sheet.
            if (m_done > 0) {
                m_out.remove(0, m_done);
                m_done = 0;
            }
            if (!fill())
                return -1;
        }
        const qint64 n = std::min<qint64>(size, m_out.size() - m_done);
        std::memcpy(buffer, m_out.constData() + m_done, static_cast<size_t>(n));
        m_done += n;
        return n;
    }

    // The entry's reader calls back into this object, so the sheet must stay alive and in its
    // place until the package is written.
    ZipPackage::TEntry entry(const QByteArray& name)
    {
        ZipPackage::TEntry out{name, {}, false, {}};
        out.read = [this](char* buffer, qint64 size) { return read(buffer, size); };
        return out;
    }

    const QString& error() const { return m_error; }

protected:
    // The row m_row, appended to m_out.
    virtual void appendRow(const std::vector<TOutCell>& cells) = 0;
    // What closes the part, after the last row.
    virtual void appendEnd() = 0;

    // The part's text not yet handed out, after m_done bytes that were. A derived class may put
    // its opening lines here in its constructor, before the first read.
    QByteArray m_out;
    // The row being written, from 0. It equals the row count while the end is appended, and one
    // more afterwards, which marks the part as complete.
    int64_t m_row = 0;

private:
    static constexpr qsizetype PieceBytes = 1 << 16;

    // Rows until a piece stands ready, or the end.
    bool fill()
    {
        while (m_out.size() < PieceBytes && m_row < m_count) {
            // Checked before the row is fetched: a sheet above the limit fails at its first
            // surplus row, and is not cut short. The column check below counts the vector's
            // length, so empty cells at the end of a row count too.
            if (m_row >= m_maxRows) {
                m_error = QStringLiteral("too many rows");
                return false;
            }
            m_rows.fetchRow(m_row, m_cells);
            if (m_cells.size() > m_maxCols) {
                m_error = QStringLiteral("too many columns");
                return false;
            }
            appendRow(m_cells);
            ++m_row;
            // m_row has already moved on, so the progress hears 1 after the first row and the full
            // count after the last.
            if (m_progress && !m_progress(m_row, m_count)) {
                m_error = writeCancelledError();
                return false;
            }
        }
        // Appends the closing tags once: the step past m_count keeps this branch, and the loop in
        // read, from running again. A sheet without rows comes straight here.
        if (m_row == m_count) {
            appendEnd();
            ++m_row;
        }
        return true;
    }

    const TOutRowSource& m_rows;
    const TWriteProgress& m_progress;
    const int64_t m_count;
    const int64_t m_maxRows;
    const size_t m_maxCols;
    std::vector<TOutCell> m_cells;
    qsizetype m_done = 0;
    QString m_error;
};

// A part made only when the package reaches it: the styles, known once the rows before them are written.
ZipPackage::TEntry lateEntry(const QByteArray& name, std::function<QByteArray()> make)
{
    struct Made
    {
        QByteArray bytes;
        qint64 done = -1;
    };
    ZipPackage::TEntry out{name, {}, false, {}};
    // The state is held through a shared pointer because a std::function can be copied: copies go
    // on from the same position. A done of -1 means the bytes are not made yet, as distinct from 0
    // bytes handed out.
    out.read = [made = std::make_shared<Made>(), make = std::move(make)](char* buffer, qint64 size) -> qint64 {
        if (made->done < 0) {
            made->bytes = make();
            made->done = 0;
        }
        const qint64 n = std::min(size, made->bytes.size() - made->done);
        std::memcpy(buffer, made->bytes.constData() + made->done, static_cast<size_t>(n));
        made->done += n;
        return n;
    };
    return out;
}

// The worksheet of an xlsx package. Numbers go in as their texts, which are plain decimals already; texts inline.
class TXlsxSheet : public TStreamedSheet
{
public:
    TXlsxSheet(const TOutRowSource& rows, const TWriteProgress& progress)
        : TStreamedSheet(rows, progress, MaxRows, MaxCols)
    {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>";
    }

    // The styles part, known once the rows are written: a cell format per date format the cells used.
    QByteArray styles() const
    {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        // The numFmts element is left out when no date was written, since its list may not be
        // empty. When present it has to stand before the fonts, in the order the format
        // prescribes.
        if (!m_dateCodes.isEmpty()) {
            out += "<numFmts count=\"" + QByteArray::number(m_dateCodes.size()) + "\">";
            for (qsizetype i = 0; i < m_dateCodes.size(); ++i) {
                out += "<numFmt numFmtId=\"" + QByteArray::number(FirstFormatId + i) + "\" formatCode=\"";
                appendXmlAttribute(out, QString::fromLatin1(xlsxDateCode(m_dateCodes[i])));
                out += "\"/>";
            }
            out += "</numFmts>";
        }
        out += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
               "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
               "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
               "<cellXfs count=\"" +
               QByteArray::number(m_dateCodes.size() + 1) +
               "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        // Format i of the list lands at index i + 1, after the plain format at index 0. dateStyle
        // returns the same i + 1, so this order must match the one in which the codes were added.
        for (qsizetype i = 0; i < m_dateCodes.size(); ++i)
            out += "<xf numFmtId=\"" + QByteArray::number(FirstFormatId + i) +
                   "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
        out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "</styleSheet>";
        return out;
    }

private:
    // Custom number formats start at this id; the ones below are kept for the built-in formats.
    static constexpr int FirstFormatId = 164;
    // The size of an xlsx worksheet, 1048576 rows by 16384 columns. More than that ends the write
    // with an error.
    static constexpr int64_t MaxRows = 1048576;
    static constexpr size_t MaxCols = 16384;
    void appendEnd() override { m_out += "</sheetData></worksheet>"; }

    // Names of the columns from 0, made on first use and kept, so a million rows don't build them
    // anew. The class name in the call is needed because this method hides the free function. The
    // reference holds only until the list grows.
    const QByteArray& columnLetters(size_t c)
    {
        while (m_columnLetters.size() <= c)
            m_columnLetters.push_back(
                SheetUnit::columnLetters(static_cast<int>(m_columnLetters.size()) + 1).toLatin1());
        return m_columnLetters[c];
    }

    // Finds or adds the date code and returns its cell format index. Index 0 is the plain format,
    // so the first code gets 1.
    int dateStyle(const QString& code)
    {
        qsizetype i = m_dateCodes.indexOf(code);
        if (i < 0) {
            i = m_dateCodes.size();
            m_dateCodes << code;
        }
        return static_cast<int>(i) + 1;
    }

    void appendRow(const std::vector<TOutCell>& cells) override
    {
        const QByteArray number = QByteArray::number(m_row + 1);
        bool open = false;
        for (size_t c = 0; c < cells.size(); ++c) {
            const TOutCell& cell = cells[c];
            // Empty cells are left out. That loses no position, because each cell carries its own
            // address, such as "C5", and each row its number. A row without any text writes no row
            // element at all.
            if (cell.text.isEmpty())
                continue;
            if (!open) {
                m_out += "<row r=\"" + number + "\">";
                open = true;
            }
            m_out += "<c r=\"";
            m_out += columnLetters(c);
            m_out += number;
            if (cell.date.isValid()) {
                // Days since the workbook's epoch, in which 1900 was a leap year.
                const QDate d = cell.date.date();
                // Counts so that 1900-03-01 is day 61. Earlier dates lose one day, because the
                // workbook counts a February 29, 1900 as day 60: 1900-02-28 becomes 59 and
                // 1900-01-01 becomes 1.
                int64_t days = QDate(1899, 12, 30).daysTo(d) - (d < QDate(1900, 3, 1) ? 1 : 0);
                const int seconds = cell.date.time().msecsSinceStartOfDay() / 1000;
                m_out += "\" s=\"" + QByteArray::number(dateStyle(cell.dateFormat)) + "\"><v>";
                // The time is a fraction of the day: 2024-01-15 12:00 is 45306 + 43200 / 86400,
                // written 45306.5. Midnight is written as a whole number.
                m_out += seconds == 0 ? QByteArray::number(days)
                                      : QByteArray::number(static_cast<double>(days) + seconds / 86400.0, 'g', 16);
                m_out += "</v></c>";
            } else if (cell.number) {
                m_out += "\"><v>";
                appendXlsxText(m_out, cell.text);
                m_out += "</v></c>";
            } else {
                // XML readers may drop blanks at the ends of a text unless the element asks to
                // preserve them. The text is not empty here, so front and back are valid.
                const QChar first = cell.text.front(), last = cell.text.back();
                m_out += first.isSpace() || last.isSpace() ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                           : "\" t=\"inlineStr\"><is><t>";
                appendXlsxText(m_out, cell.text);
                m_out += "</t></is></c>";
            }
        }
        if (open)
            m_out += "</row>";
    }

    std::vector<QByteArray> m_columnLetters;
    QStringList m_dateCodes;
};

bool writeXlsx(const QString& fileName, const QString& sheetName, const TOutRowSource& rows, QString& error,
               const TWriteProgress& progress)
{
    static const QByteArray types(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
    static const QByteArray packageRels(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>");
    static const QByteArray workbookRels(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>");
    QByteArray workbook("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                        "<sheets><sheet name=\"");
    // The r:id written after the name must match the "rId1" in the workbook's relationships, which
    // leads to the worksheet.
    appendXmlAttribute(workbook, validSheetName(sheetName));
    workbook += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

    TXlsxSheet sheet(rows, progress);
    // The package writes its parts in order: the styles after the sheet whose dates they format.
    const QString temp = tempNameBeside(fileName);
    // The fastest deflate, as for the other office files: the user waits for the package, which is small anyway.
    const bool written = ZipPackage::write(temp,
                                           {{"[Content_Types].xml", types, false, {}},
                                            {"_rels/.rels", packageRels, false, {}},
                                            {"xl/workbook.xml", workbook, false, {}},
                                            {"xl/_rels/workbook.xml.rels", workbookRels, false, {}},
                                            sheet.entry("xl/worksheets/sheet1.xml"),
                                            lateEntry("xl/styles.xml", [&sheet] { return sheet.styles(); })},
                                           1);
    // The sheet's own reason, too many rows or columns or a stop by the user, goes before the
    // general one, so a caller can tell a cancelled write from a failed one.
    if (!written) {
        error = sheet.error().isEmpty() ? QStringLiteral("the file could not be written") : sheet.error();
        return false;
    }
    return putInPlace(temp, fileName, error);
}

// Text for XML, appended as UTF-8; characters XML cannot carry at all become blanks, a CR a reference.
void appendEscaped(QByteArray& out, const QByteArray& utf8)
{
    for (const char c : utf8) {
        if (const char* entity = xmlEntity(static_cast<unsigned char>(c))) {
            out += entity;
            continue;
        }
        switch (c) {
        case '\r':
            out += "&#13;";
            break;
        default:
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there, count as below 32 and turn into blanks.
            out += static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' ? ' ' : c;
        }
    }
}

// One paragraph as ODF text: blanks that XML would fold kept as text:s, tabs as text:tab.
void appendOdsParagraph(QByteArray& out, const QByteArray& p)
{
    out += "<text:p>";
    qsizetype i = 0;
    while (i < p.size()) {
        if (p[i] == ' ') {
            qsizetype j = i;
            while (j < p.size() && p[j] == ' ')
                ++j;
            qsizetype run = j - i;
            // XML folds a run of blanks into one, so the first is written plainly and the rest as
            // a count: three blanks between two words give one blank and a text:s of 2. At the
            // start of a paragraph even the first would be dropped, so there the whole run goes
            // into the count.
            if (i > 0) {
                out += ' ';
                --run;
            }
            if (run > 0)
                out += "<text:s text:c=\"" + QByteArray::number(run) + "\"/>";
            i = j;
        } else if (p[i] == '\t') {
            out += "<text:tab/>";
            ++i;
        } else {
            qsizetype j = i;
            while (j < p.size() && p[j] != ' ' && p[j] != '\t')
                ++j;
            // fromRawData wraps the stretch without copying it, which is fine because p outlives
            // the call.
            appendEscaped(out, QByteArray::fromRawData(p.constData() + i, j - i));
            i = j;
        }
    }
    out += "</text:p>";
}

// The content of an open document spreadsheet. Its columns are declared by the first row's width (a reader takes
// the cells of a wider row all the same); the date formats the cells use are gathered on the way, numbered by
// first use, and go to the styles part after it, so nothing of the rows has to wait for them.
class TOdsSheet : public TStreamedSheet
{
public:
    // The largest possible limits switch off the row and column checks of the base class for this
    // format.
    TOdsSheet(const TOutRowSource& rows, const TWriteProgress& progress, const QString& sheetName)
        : TStreamedSheet(rows, progress, std::numeric_limits<int64_t>::max(), std::numeric_limits<size_t>::max()),
          m_sheetName(sheetName)
    {
    }

    QByteArray styles() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
               "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.2\">"
               "<office:styles>" +
               m_styles + "</office:styles></office:document-styles>\n";
    }

private:
    // Written with the first row rather than in the constructor, because the column count is that
    // row's width. appendEnd writes it for a sheet without rows, and at least one column is
    // declared.
    void appendHead(size_t cols)
    {
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                 "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                 "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.2\">"
                 "<office:body><office:spreadsheet><table:table table:name=\"";
        appendEscaped(m_out, m_sheetName.toUtf8());
        m_out += "\"><table:table-column table:number-columns-repeated=\"" +
                 QByteArray::number(std::max<size_t>(cols, 1)) + "\"/>";
        m_headDone = true;
    }

    void appendEnd() override
    {
        if (!m_headDone)
            appendHead(1);
        // A table without rows gets one empty row, since ODF asks for at least one. m_row is still
        // the row count here, so 0 means there were none.
        if (m_row == 0)
            m_emptyRows = 1;
        flushEmptyRows();
        m_out += "</table:table></office:spreadsheet></office:body></office:document-content>\n";
    }

    // Writes the empty rows held back so far as a single repeated row. It must run before each row
    // with text and once at the end, or the rows below would move up.
    void flushEmptyRows()
    {
        if (m_emptyRows == 0)
            return;
        if (m_emptyRows == 1)
            m_out += "<table:table-row><table:table-cell/></table:table-row>";
        else
            m_out += "<table:table-row table:number-rows-repeated=\"" + QByteArray::number(m_emptyRows) +
                     "\"><table:table-cell/></table:table-row>";
        m_emptyRows = 0;
    }

    // Gives a date code its cell style and writes the style's XML on first use: the first code
    // becomes data style "N1" and cell style "ce1". The hash has no order, so the XML is gathered
    // in m_styles as it comes. The reference is good only until the next insert.
    const QByteArray& dateStyle(const QString& code)
    {
        auto found = m_dateStyles.find(code);
        if (found == m_dateStyles.end()) {
            const QByteArray n = QByteArray::number(m_dateStyles.size() + 1);
            found = m_dateStyles.insert(code, "ce" + n);
            m_styles += "<number:date-style style:name=\"N" + n + "\">" + odsDateStyle(code) +
                        "</number:date-style><style:style style:name=\"ce" + n +
                        "\" style:family=\"table-cell\" style:data-style-name=\"N" + n + "\"/>";
        }
        return found.value();
    }

    void appendRow(const std::vector<TOutCell>& r) override
    {
        if (!m_headDone)
            appendHead(r.size());
        // Empty cells at the end are cut off. A row left with nothing is only counted, so a
        // thousand blank rows cost a single element.
        size_t end = r.size();
        while (end > 0 && r[end - 1].text.isEmpty())
            --end;
        if (end == 0) {
            ++m_emptyRows;
            return;
        }
        flushEmptyRows();
        m_out += "<table:table-row>";
        size_t gap = 0;
        for (size_t c = 0; c < end; ++c) {
            const TOutCell& cell = r[c];
            if (cell.text.isEmpty()) {
                ++gap;
                continue;
            }
            // ODF cells have no address, so gaps must be written to keep the columns. With texts
            // in A and D the gap is 2, written as one cell repeated twice.
            if (gap == 1)
                m_out += "<table:table-cell/>";
            else if (gap > 1)
                m_out += "<table:table-cell table:number-columns-repeated=\"" + QByteArray::number(gap) + "\"/>";
            gap = 0;
            const QByteArray text = cell.text.toUtf8();
            if (cell.date.isValid()) {
                m_out += "<table:table-cell table:style-name=\"" + dateStyle(cell.dateFormat) +
                         "\" office:value-type=\"date\" office:date-value=\"" +
                         cell.date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\"><text:p>";
                appendEscaped(m_out, text);
                m_out += "</text:p></table:table-cell>";
            } else if (cell.number) {
                // The text goes in unescaped, as the value and as the shown text, so number may be
                // set only on plain decimals, as typedCell does.
                m_out += "<table:table-cell office:value-type=\"float\" office:value=\"" + text + "\"><text:p>" + text +
                         "</text:p></table:table-cell>";
            } else {
                m_out += "<table:table-cell office:value-type=\"string\">";
                qsizetype start = 0;
                // Each line of the text becomes a paragraph of its own. "a\n" gives "a" and an
                // empty paragraph, so a line break at the end is kept. Searching the UTF-8 bytes
                // is sound, as no multibyte character contains an LF byte.
                for (;;) {
                    const qsizetype lf = text.indexOf('\n', start);
                    appendOdsParagraph(m_out, text.mid(start, lf < 0 ? -1 : lf - start));
                    if (lf < 0)
                        break;
                    start = lf + 1;
                }
                m_out += "</table:table-cell>";
            }
        }
        m_out += "</table:table-row>";
    }

    const QString m_sheetName;
    bool m_headDone = false;
    QHash<QString, QByteArray> m_dateStyles;
    QByteArray m_styles;
    size_t m_emptyRows = 0;
};

bool writeOds(const QString& fileName, const QString& sheetName, const TOutRowSource& rows, QString& error,
              const TWriteProgress& progress)
{
    // An ODF package begins with its mimetype, uncompressed, so that programs can tell the format
    // from the first bytes. It must therefore stay the first entry.
    static const QByteArray mimetype("application/vnd.oasis.opendocument.spreadsheet");
    static const QByteArray manifest(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>\n");
    TOdsSheet sheet(rows, progress, sheetName);
    const QString temp = tempNameBeside(fileName);
    // The fastest deflate: a large sheet compresses well anyway, and the user waits for it. The styles follow the
    // content whose dates they format.
    const bool written = ZipPackage::write(temp,
                                           {{"mimetype", mimetype, true, {}},
                                            {"META-INF/manifest.xml", manifest, false, {}},
                                            sheet.entry("content.xml"),
                                            lateEntry("styles.xml", [&sheet] { return sheet.styles(); })},
                                           1);
    if (!written) {
        error = sheet.error().isEmpty() ? QStringLiteral("the file could not be written") : sheet.error();
        return false;
    }
    return putInPlace(temp, fileName, error);
}

} // namespace

bool writeSheetFile(const QString& fileName, int format, const QString& sheetName, const TOutRowSource& rows,
                    QString& error, const TWriteProgress& progress)
{
    switch (format) {
    case 4:
        return writeXlsx(fileName, sheetName, rows, error, progress);
    case 5:
        return writeOds(fileName, sheetName, rows, error, progress);
    case 6:
        return writeCsv(fileName, rows, error, progress);
    default:
        // An unknown format fails before any file is created.
        error = QStringLiteral("unknown format");
        return false;
    }
}

bool writeSheetFile(const QString& fileName, int format, const QString& sheetName, const TOutRows& rows, QString& error)
{
    // The temporary source refers to rows without copying them and lives until the call returns,
    // which is as long as the writers need it. No progress is passed, so this form cannot be
    // stopped.
    return writeSheetFile(fileName, format, sheetName, TOutRowsSource(rows), error);
}

} // namespace SheetUnit
