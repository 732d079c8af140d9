#include "exchange/SheetUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace SheetUnit {

TOutCell typedCell(const QString& text)
{
    TOutCell cell{text, isPlainDecimal(text)};
    if (cell.number || text.size() < 8 || text.size() > 19 || !text[0].isDigit())
        return cell;
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,4})([./-])(\\d{1,2})\\2(\\d{1,4})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return cell;
    const QString sep = m.captured(2);
    const auto token = [](const QString& part, const char* one, const char* two) {
        return QLatin1String(part.size() == 1 ? one : two);
    };
    int year = 0, month = 0, day = 0;
    QString format;
    if (m.captured(1).size() == 4 && m.captured(4).size() <= 2 && sep == QLatin1String("-")) {
        year = m.captured(1).toInt();
        month = m.captured(3).toInt();
        day = m.captured(4).toInt();
        format = QStringLiteral("YYYY") + sep + token(m.captured(3), "M", "MM") + sep + token(m.captured(4), "D", "DD");
    } else if (m.captured(4).size() == 4 && m.captured(1).size() <= 2) {
        // Dots always put the day first; other separators follow the program's order.
        const bool monthFirst = sep != QLatin1String(".") && ParamsUnit::dateOrderLetter() == QLatin1Char('M');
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
    if (!date.isValid() || year < 1900)
        return cell;
    QTime time(0, 0);
    if (m.hasCaptured(5)) {
        time = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
        if (!time.isValid())
            return cell;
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

namespace {

void appendCsvRow(QString& out, const std::vector<TOutCell>& row)
{
    for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0)
            out += QLatin1Char(';');
        const QString t = row[c].number ? row[c].text : guardCsvText(row[c].text);
        if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\r')) ||
            t.contains(QLatin1Char('\n'))) {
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

bool writeCsv(const QString& fileName, const TOutRowSource& rows, QString& error, const TWriteProgress& progress)
{
    FileCtrl2::TSafeSave save(fileName);
    if (save.open() != rOk) {
        error = QStringLiteral("the file could not be written");
        return false;
    }
    QFile& file = save.file();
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
        if (ok && progress && !progress(r + 1, count)) {
            save.cancel();
            error = writeCancelledError();
            return false;
        }
    }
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

QString tempNameBeside(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".") +
           QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral(".tmp");
}

bool renameOver(const QString& from, const QString& to, QString& error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(from);
        error = QStringLiteral("the file could not be replaced");
        return false;
    }
    return true;
}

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
        afterHours = afterHours || letter == QLatin1Char('h');
        i = j;
    }
    return out;
}

bool writeXlsx(const QString& fileName, const QString& sheetName, const TOutRowSource& rows, QString& error,
               const TWriteProgress& progress)
{
    const QString temp = tempNameBeside(fileName);
    const QByteArray tempPath = QFile::encodeName(temp);
    // Each row goes to the file as it is written, so the workbook holds one row at a time.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(tempPath.constData(), &options);
    if (!wb) {
        error = QStringLiteral("the workbook could not be made");
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, validSheetName(sheetName).toUtf8().constData());
    bool ok = ws != nullptr;
    QHash<QString, lxw_format*> dateFormats;
    std::vector<TOutCell> cells;
    const int64_t count = rows.rowCount();
    for (int64_t r = 0; ok && r < count; ++r) {
        if (r > int64_t(UINT32_MAX)) {
            error = QStringLiteral("too many rows");
            ok = false;
            break;
        }
        rows.fetchRow(r, cells);
        const auto row = static_cast<lxw_row_t>(r);
        for (size_t c = 0; ok && c < cells.size(); ++c) {
            const TOutCell& cell = cells[c];
            if (cell.text.isEmpty())
                continue;
            const auto col = static_cast<lxw_col_t>(c);
            lxw_error e;
            if (cell.date.isValid()) {
                lxw_format*& format = dateFormats[cell.dateFormat];
                if (!format) {
                    format = workbook_add_format(wb);
                    format_set_num_format(format, xlsxDateCode(cell.dateFormat).constData());
                }
                const QDate d = cell.date.date();
                const QTime t = cell.date.time();
                lxw_datetime when{d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second())};
                e = worksheet_write_datetime(ws, row, col, &when, format);
            } else if (cell.number)
                e = worksheet_write_number(ws, row, col, cell.text.toDouble(), nullptr);
            else
                e = worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), nullptr);
            if (e != LXW_NO_ERROR) {
                error = QString::fromUtf8(lxw_strerror(e));
                ok = false;
            }
        }
        if (ok && progress && !progress(r + 1, count)) {
            error = writeCancelledError();
            ok = false;
        }
    }
    const lxw_error closed = workbook_close(wb);
    if (ok && closed != LXW_NO_ERROR) {
        error = QString::fromUtf8(lxw_strerror(closed));
        ok = false;
    }
    if (!ok) {
        QFile::remove(temp);
        return false;
    }
    return renameOver(temp, fileName, error);
}

// Text for XML, appended as UTF-8; characters XML cannot carry at all become blanks, a CR a reference.
void appendEscaped(QByteArray& out, const QByteArray& utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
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
            appendEscaped(out, QByteArray::fromRawData(p.constData() + i, j - i));
            i = j;
        }
    }
    out += "</text:p>";
}

// The sheet's table rows as ODF, written to a file a piece at a time; the date styles they use are gathered
// on the way, numbered by first use, and the widest row is counted, both for the head of the content.
class TOdsBody
{
public:
    explicit TOdsBody(QFile& file) : m_file(file) {}

    bool writeRows(const TOutRowSource& rows, const TWriteProgress& progress, QString& error)
    {
        std::vector<TOutCell> cells;
        const int64_t count = rows.rowCount();
        for (int64_t r = 0; r < count; ++r) {
            rows.fetchRow(r, cells);
            addRow(cells);
            if (m_out.size() >= WriteChunkBytes && !flush()) {
                error = QStringLiteral("the file could not be written");
                return false;
            }
            if (progress && !progress(r + 1, count)) {
                error = writeCancelledError();
                return false;
            }
        }
        if (count == 0)
            m_emptyRows = 1;
        flushEmptyRows();
        m_out += "</table:table></office:spreadsheet></office:body></office:document-content>\n";
        if (!flush()) {
            error = QStringLiteral("the file could not be written");
            return false;
        }
        return true;
    }

    QByteArray head(const QString& sheetName) const
    {
        QByteArray out;
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
               "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.2\">";
        if (!m_styles.isEmpty())
            out += "<office:automatic-styles>" + m_styles + "</office:automatic-styles>";
        out += "<office:body><office:spreadsheet><table:table table:name=\"";
        appendEscaped(out, sheetName.toUtf8());
        out += "\"><table:table-column table:number-columns-repeated=\"" + QByteArray::number(m_cols) + "\"/>";
        return out;
    }

private:
    bool flush()
    {
        const bool ok = m_file.write(m_out) == m_out.size();
        m_out.clear();
        return ok;
    }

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

    void addRow(const std::vector<TOutCell>& r)
    {
        m_cols = std::max(m_cols, r.size());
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
                m_out += "<table:table-cell office:value-type=\"float\" office:value=\"" + text + "\"><text:p>" + text +
                         "</text:p></table:table-cell>";
            } else {
                m_out += "<table:table-cell office:value-type=\"string\">";
                qsizetype start = 0;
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

    QFile& m_file;
    QByteArray m_out;
    QHash<QString, QByteArray> m_dateStyles;
    QByteArray m_styles;
    size_t m_cols = 1;
    size_t m_emptyRows = 0;
};

bool writeOds(const QString& fileName, const QString& sheetName, const TOutRowSource& rows, QString& error,
              const TWriteProgress& progress)
{
    static const QByteArray mimetype("application/vnd.oasis.opendocument.spreadsheet");
    static const QByteArray manifest(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>\n");
    // The table rows wait in a file beside the target until the head, which names the styles they use, is known.
    QFile body(tempNameBeside(fileName));
    if (!body.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        error = QStringLiteral("the file could not be written");
        return false;
    }
    const auto dropBody = [&body] {
        body.close();
        body.remove();
    };
    TOdsBody table(body);
    if (!table.writeRows(rows, progress, error)) {
        dropBody();
        return false;
    }
    const QByteArray head = table.head(sheetName);
    qint64 headDone = 0;
    bool bodyStarted = false;
    ZipPackage::TEntry content{"content.xml", {}, false, {}};
    content.read = [&](char* buffer, qint64 size) -> qint64 {
        if (headDone < head.size()) {
            const qint64 n = std::min(size, head.size() - headDone);
            std::memcpy(buffer, head.constData() + headDone, static_cast<size_t>(n));
            headDone += n;
            return n;
        }
        if (!bodyStarted) {
            bodyStarted = true;
            if (!body.seek(0))
                return -1;
        }
        return body.read(buffer, size);
    };
    const QString temp = tempNameBeside(fileName);
    // The fastest deflate: a large sheet compresses well anyway, and the user waits for it.
    const bool written = ZipPackage::write(
        temp, {{"mimetype", mimetype, true, {}}, {"META-INF/manifest.xml", manifest, false, {}}, content}, 1);
    dropBody();
    if (!written) {
        error = QStringLiteral("the file could not be written");
        return false;
    }
    return renameOver(temp, fileName, error);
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
        error = QStringLiteral("unknown format");
        return false;
    }
}

bool writeSheetFile(const QString& fileName, int format, const QString& sheetName, const TOutRows& rows, QString& error)
{
    return writeSheetFile(fileName, format, sheetName, TOutRowsSource(rows), error);
}

} // namespace SheetUnit
