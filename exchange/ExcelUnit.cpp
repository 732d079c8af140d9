/*
 * Reads spreadsheet files into memory and writes grids and tables out as such files. Reading goes
 * through TReadExcel: an open overload supplies the reading step, read() runs it into the one
 * sheet the object holds, and toGrid(), toTable() and toLines() copy from that sheet until close()
 * or a failed open drops it. Writing runs the other way: the save functions wrap their data in a
 * row source with column and row offsets, and saveRows() settles the format and lets the writer
 * pull the rows. The other functions turn reader errors into texts for the user, judge files by
 * their extension and clean cell texts.
 */
#include "exchange/ExcelUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngNumbers.h"
#include "foundation/LngUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/XmlPrescan.h"
#include "platform/WaitPanel.h"
#include "shell/StringGrid.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <climits>

using SheetUnit::TOutCell;

TReadExcel::TReadExcel() = default;
TReadExcel::~TReadExcel()
{
    close();
}

// A name that is no valid full path is refused before anything is read. The sheet of an earlier
// open is dropped too, so a caller who ignores the result finds no sheet instead of the previous
// file's.
bool TReadExcel::open(const QString& fileName)
{
    m_error.clear();
    if (!FileCtrl2::isValidFullFileName(fileName)) {
        close();
        m_fileName.clear();
        m_error = QStringLiteral("not a full file name");
        return false;
    }
    return read(fileName, [&](SheetUnit::TSheet& sheet) { return SheetUnit::readSheetFile(fileName, sheet, m_error); });
}

// The name is not checked as a path here, because it only serves as a label for fileName(); the
// content comes from the open file.
bool TReadExcel::open(QFile& file, const QString& fileName)
{
    m_error.clear();
    return read(fileName, [&](SheetUnit::TSheet& sheet) { return SheetUnit::readSheetFile(file, sheet, m_error); });
}

// Common end of both open overloads. A sheet object already held is reused, and the callback fills
// it and writes m_error on failure. The name is stored only after success. On failure it must be
// cleared separately, since close() drops the sheet alone.
bool TReadExcel::read(const QString& fileName, const std::function<bool(SheetUnit::TSheet&)>& readSheet)
{
    if (!m_sheet)
        m_sheet = std::make_unique<SheetUnit::TSheet>();
    if (!readSheet(*m_sheet)) {
        close();
        m_fileName.clear();
        return false;
    }
    m_fileName = fileName;
    return true;
}

bool TReadExcel::toGrid(TStringGrid* grid, int colOffset, int rowOffset, bool prefixBlank) const
{
    if (!m_sheet || !grid)
        return false;
    const int lastRow = m_sheet->lastRow();
    const int lastCol = m_sheet->lastCol();
    grid->beginUpdate();
    // lastCol and lastRow are zero-based, so the grid needs offset + last + 1 columns or rows:
    // with an offset of 1 and a last column of 4 that makes 6.
    if (grid->colCount() < colOffset + lastCol + 1)
        grid->setColCount(colOffset + lastCol + 1);
    if (grid->rowCount() < rowOffset + lastRow + 1)
        grid->setRowCount(rowOffset + lastRow + 1);
    QStringList texts;
    // Runs to the end of the grid, not of the sheet: rows below the sheet's last one are
    // overwritten with empty texts, so nothing of a longer table shown before stays visible.
    for (int r = rowOffset; r < grid->rowCount(); ++r) {
        const int sheetRow = r - rowOffset;
        texts.clear();
        for (int c = colOffset; c < grid->colCount(); ++c) {
            QString t = sheetRow <= lastRow ? m_sheet->text(c - colOffset, sheetRow) : QString();
            // Empty cells skip the blank prefix as well and stay truly empty.
            if (!t.isEmpty()) {
                ExcelUnit::sanitizeCellText(t, QLatin1Char(' '));
                if (prefixBlank)
                    t = BasicsUnit::withLeadingBlank(t);
            }
            texts << t;
        }
        grid->setCells(r, colOffset, texts);
    }
    grid->endUpdate();
    return true;
}

bool TReadExcel::toTable(TTable* table) const
{
    if (!m_sheet || !table)
        return false;
    const int lastRow = m_sheet->lastRow();
    const int lastCol = m_sheet->lastCol();
    for (int r = 0; r <= lastRow; ++r) {
        // Asks for the row just past the present ones, so the sheet is added after what the table
        // already holds.
        TTableRow* row = table->getRow(table->count());
        for (int c = 0; c <= lastCol; ++c)
            row->addCell()->text = m_sheet->text(c, r);
    }
    return true;
}

// Appends to the list without clearing it. A tab follows each cell, the last one included: the
// cells a, b, c give "a\tb\tc\t", which splits into four parts, the fourth empty. The lines of one
// sheet all have the same number of tabs.
void TReadExcel::toLines(QStringList* lines) const
{
    if (!m_sheet || !lines)
        return;
    const int lastCol = m_sheet->lastCol();
    for (int r = 0; r <= m_sheet->lastRow(); ++r) {
        QString line;
        for (int c = 0; c <= lastCol; ++c) {
            line += m_sheet->text(c, r);
            line += QLatin1Char('\t');
        }
        lines->append(line);
    }
}

// Changes only the sheet in memory; false when no sheet is open.
bool TReadExcel::writeCell(int col, int row, const QString& text)
{
    return m_sheet && m_sheet->setText(col, row, text);
}

void TReadExcel::close()
{
    m_sheet.reset();
}

namespace ExcelUnit {

QString beyondBoundsText(const QString& readerError)
{
    const SheetUnit::TSheetBounds b = SheetUnit::sheetBounds();
    // Whole megabytes by integer division, so a bound that is no multiple of 1048576 bytes is
    // shown rounded down: 1572864 bytes read as 1.
    const auto megabytes = [](int64_t bytes) { return LngUnit::groupedNumber(bytes / (1024 * 1024)); };
    switch (SheetUnit::boundsExceeded(readerError)) {
    case SheetUnit::TBoundsExceeded::Sheet:
        return LngUnit::translateGerman("Die Tabelle ist zu groß: gelesen werden höchstens %1 Zeilen, %2 Spalten, "
                                        "%3 Zellen und %4 MB Text.")
            .arg(LngUnit::groupedNumber(b.maxRows), LngUnit::groupedNumber(b.maxCols),
                 LngUnit::groupedNumber(b.maxCells), megabytes(b.maxTextBytes));
    case SheetUnit::TBoundsExceeded::Part:
        return LngUnit::translateGerman("Ein Teil der Datei ist zu groß: gelesen werden höchstens %1 MB je Teil.")
            .arg(megabytes(b.maxEntryBytes));
    case SheetUnit::TBoundsExceeded::None:
        break;
    }
    return {};
}

// Tries the size bounds first, then the reader's XML error form; a reason that fits neither gives
// an empty text, and the caller shows its general message alone.
QString refusalText(const QString& readerError)
{
    const QString beyond = beyondBoundsText(readerError);
    if (!beyond.isEmpty())
        return beyond;
    // "XML error at byte 40: document type declarations are refused in xl/worksheets/sheet1.xml"
    static const QRegularExpression xmlError(QStringLiteral("^XML error at byte (\\d+): (.*) in (.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    // The middle group is greedy, so reason and part are separated at the last " in ". "text not
    // in its encoding in xl/a.xml" must give the reason "text not in its encoding"; a lazy group
    // would stop after "text not", and the comparisons below would miss it.
    const QRegularExpressionMatch m = xmlError.match(readerError);
    if (!m.hasMatch())
        return {};
    const QString why = m.captured(2);
    XmlPrescan::TRefusal refusal = XmlPrescan::TRefusal::None;
    if (why == QLatin1String("document type declarations are refused"))
        refusal = XmlPrescan::TRefusal::DocumentType;
    else if (why.startsWith(QLatin1String("UTF-32")))
        refusal = XmlPrescan::TRefusal::Utf32;
    else if (why.startsWith(QLatin1String("unknown encoding")))
        refusal = XmlPrescan::TRefusal::UnknownEncoding;
    else if (why.startsWith(QLatin1String("text not in its encoding")) ||
             why.startsWith(QLatin1String("text that is not UTF-8")))
        refusal = XmlPrescan::TRefusal::NotInEncoding;
    // An XML reason not recognised above keeps None and gets the general wording, but still with
    // its byte position and part.
    const QString reason = refusal == XmlPrescan::TRefusal::None ? LngUnit::translateGerman("ihr Inhalt ist fehlerhaft")
                                                                 : XmlPrescan::reasonText(refusal);
    return XmlPrescan::reasonLine(reason + QLatin1Char(' ') +
                                  LngUnit::translateGerman("(Byte %1 des Teils %2)")
                                      .arg(LngUnit::groupedNumber(m.captured(1).toLongLong()), m.captured(3)));
}

namespace {

QString sheetName()
{
    return LngEnv()->translateText(QStringLiteral("Table1"), langEnglish).text;
}

// Common end of the save functions. A format given outright is used as it is; FormatByName is
// resolved from the extension, and an extension that says nothing means xlsx: "list.ods" is
// written as ODS, "list.abc" as xlsx under its unchanged name.
bool saveRows(const SheetUnit::TOutRowSource& rows, const QString& fileName, int format)
{
    if (!FileCtrl2::isValidFullFileName(fileName))
        return false;
    if (format == FormatByName)
        format = spreadsheetFormatOfFile(fileName);
    if (format == FormatByName)
        format = FormatXlsx;
    // The row count is 64-bit but the progress counts in int, so it is capped at INT_MAX instead
    // of wrapping to a negative number.
    platform::ProgressSteps steps(static_cast<int>(std::min<int64_t>(rows.rowCount(), INT_MAX)));
    QString error;
    // The callback moves the progress on and hands the step's answer back to the writer, which is
    // how Cancel reaches it. The error text ends here; callers learn only success or failure.
    return SheetUnit::writeSheetFile(fileName, format, sheetName(), rows, error,
                                     [&steps](int64_t, int64_t) { return steps.step(); });
}

// The grid's header lines and then its rows, typed as a spreadsheet keeps them.
class TGridOutRows : public SheetUnit::TOutRowSource
{
public:
    TGridOutRows(const TGridRowSource& grid, int firstCol, int firstRow)
        : m_grid(grid), m_firstCol(std::max(firstCol, 0)), m_firstRow(std::max(firstRow, 0)),
          m_cols(std::max(grid.colCount(), 0)), m_header(static_cast<size_t>(m_cols))
    {
        // A header with line breaks takes several output rows, and the tallest one sets
        // m_headerRows for all columns. The headers "Name" and "Key\nNo." give two header rows, so
        // the first grid row is output row 2 before firstRow is taken off.
        for (int c = 0; c < m_cols; ++c) {
            const QString h = grid.headerText(c);
            if (!h.isEmpty()) {
                m_header[static_cast<size_t>(c)] = h.split(QLatin1Char('\n'));
                m_headerRows = std::max(m_headerRows, static_cast<int>(m_header[static_cast<size_t>(c)].size()));
            }
        }
    }
    // firstRow counts from the top header row, not from the data: 2 header rows, 10 grid rows and
    // firstRow 1 give 11 rows. A firstRow past the end gives 0.
    int64_t rowCount() const override
    {
        return std::max<int64_t>(0, int64_t(m_headerRows) + m_grid.rowCount() - m_firstRow);
    }
    void fetchRow(int64_t row, std::vector<TOutCell>& cells) const override
    {
        // Back from the output row to the row counted from the top header line. Below m_headerRows
        // it picks a header part, where value() yields an empty text for a column with fewer
        // lines; from there on m_headerRows is subtracted to get the grid row.
        const int r = static_cast<int>(row) + m_firstRow;
        cells.clear();
        for (int c = m_firstCol; c < m_cols; ++c) {
            const QString t =
                r < m_headerRows ? m_header[static_cast<size_t>(c)].value(r) : m_grid.cellText(r - m_headerRows, c);
            cells.push_back(SheetUnit::typedCell(BasicsUnit::trimBlanks(t)));
        }
    }

private:
    // Held by reference, so the source must live until the writing is done.
    const TGridRowSource& m_grid;
    const int m_firstCol;
    const int m_firstRow;
    const int m_cols;
    std::vector<QStringList> m_header;
    int m_headerRows = 0;
};

// A table cell as written: numbers and dates shown as text become typed cells, so a spreadsheet can sum and sort them.
TOutCell outCellOf(const TTableCell& cell)
{
    // The two integer kinds need no judging of their text; a cell of another kind is typed by what
    // its text looks like.
    if (cell.kind == ckInteger || cell.kind == ckInt64)
        return {cell.getText(), true};
    return SheetUnit::typedCell(cell.getText());
}

// A table's rows, then those of the source that follows them.
class TTableOutRows : public SheetUnit::TOutRowSource
{
public:
    TTableOutRows(const TTable& table, const TTableRowSource* after, int firstCol, int firstRow)
        : m_table(table), m_after(after), m_firstCol(std::max(firstCol, 0)), m_firstRow(std::max(firstRow, 0))
    {
    }
    int64_t rowCount() const override
    {
        // Counts both sources together: 3 table rows, 5 following rows and firstRow 1 give 7.
        // Without a following source only the table counts.
        return std::max(0, m_table.count() + (m_after ? m_after->rowCount() : 0) - m_firstRow);
    }
    void fetchRow(int64_t row, std::vector<TOutCell>& cells) const override
    {
        cells.clear();
        const int r = static_cast<int>(row) + m_firstRow;
        // Rows past the table come from the following source, renumbered from 0: with 3 table
        // rows, r = 3 is its row 0. m_after needs no null test here, because without it rowCount()
        // ends at the table's last row and the writer does not ask further.
        if (r >= m_table.count()) {
            // One scratch cell serves the whole row. A column without a cell still puts out an
            // empty one, so the columns after it keep their places.
            TTableCell cell(nullptr);
            for (int c = m_firstCol; c < m_after->colCount(); ++c)
                cells.push_back(m_after->cellAt(r - m_table.count(), c, cell) ? outCellOf(cell) : TOutCell());
            return;
        }
        // Each row is as long as its own cells, so rows may differ in length. A null row puts out
        // no cells but still counts as a row.
        const TTableRow* tableRow = m_table.at(r);
        for (int c = m_firstCol; tableRow && c < tableRow->count(); ++c) {
            const TTableCell* cell = tableRow->at(c);
            cells.push_back(cell ? outCellOf(*cell) : TOutCell());
        }
    }

private:
    const TTable& m_table;
    const TTableRowSource* m_after;
    const int m_firstCol;
    const int m_firstRow;
};

} // namespace

// An empty name, a missing file or a folder is refused before the reader starts. On false the
// lines are left untouched; on success the sheet's lines are added to those already in the list.
bool readSpreadsheetLines(const QString& fileName, QStringList& lines)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    TReadExcel reader;
    const bool opened = reader.open(fileName);
    if (opened)
        reader.toLines(&lines);
    return opened;
}

bool saveGridToSpreadsheet(const TGridRowSource& grid, int firstCol, int firstRow, const QString& fileName, int format)
{
    return saveRows(TGridOutRows(grid, firstCol, firstRow), fileName, format);
}

bool saveGridToSpreadsheet(const QAbstractItemModel& grid, int firstCol, int firstRow, const QString& fileName,
                           int format)
{
    // The temporary row source lives until the end of this full expression, thus until the save
    // has returned, which the reference kept in TGridOutRows relies on.
    return saveGridToSpreadsheet(TModelRowSource(grid), firstCol, firstRow, fileName, format);
}

bool saveTableToSpreadsheet(const TTable* table, int firstCol, int firstRow, const QString& fileName, int format)
{
    return table && saveRows(TTableOutRows(*table, nullptr, firstCol, firstRow), fileName, format);
}

bool saveTableToSpreadsheet(const TTable* table, const TTableRowSource& rowsAfter, int firstCol, int firstRow,
                            const QString& fileName, int format)
{
    return table && saveRows(TTableOutRows(*table, &rowsAfter, firstCol, firstRow), fileName, format);
}

// Only the first three letters of the last suffix count, in either case: "xls", "xlsx" and "XLSM"
// all give FormatXlsx. FormatByName as a result means that the name tells no format.
int spreadsheetFormatOfFile(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().left(3).toUpper();
    if (ext == QLatin1String("CSV") || ext == QLatin1String("TXT"))
        return FormatCsv;
    if (ext == QLatin1String("XLS"))
        return FormatXlsx;
    if (ext == QLatin1String("ODS"))
        return FormatOds;
    return FormatByName;
}

// Narrower than spreadsheetFormatOfFile(): CSV and TXT names have a format there but do not count
// as spreadsheets here.
bool isSpreadsheetFileName(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().left(3).toUpper();
    return ext == QLatin1String("XLS") || ext == QLatin1String("ODS");
}

// Builds caption and mask pairs separated by "|". extraMask always joins the first entry, which
// shows all readable files; it gets an entry of its own only when extraCaption is given.
QString spreadsheetOpenFilter(const QString& caption, const QString& extraCaption, const QString& extraMask)
{
    QString filter = caption + QStringLiteral(" (.xls .ods .dbf .csv .txt)|*.xls;*.xlsx;*.ods;*.csv;*.txt;") +
                     extraMask + QStringLiteral("|Excel (.xls/x)|*.xls;*.xlsx") +
                     QStringLiteral("|OpenOffice (.ods)|*.ods") + QStringLiteral("|CSV (.csv .txt)|*.csv;*.txt");
    if (!extraCaption.isEmpty())
        filter += QLatin1Char('|') + extraCaption + QLatin1Char('|') + extraMask;
    return filter;
}

// Treats the characters below 32 except the tab. A CR or LF standing next to its counterpart is
// kept, a lone one becomes the replacement, and other control characters become a blank whatever
// the replacement is. With "/" as replacement "a\r\nb" stays as it is and "a\nb" becomes "a/b".
void sanitizeCellText(QString& text, QChar replacement)
{
    // Only a text that changes is copied: cells sharing one text keep sharing it.
    const QString& cells = text;
    if (std::none_of(cells.cbegin(), cells.cend(), [](QChar c) { return c.unicode() < 32 && c != QLatin1Char('\t'); }))
        return;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 32 || c == '\t')
            continue;
        // The left neighbour has had its own turn already. That does no harm to a pair: a CR
        // followed by an LF was kept, so the LF still finds it here.
        const bool prevCr = i > 0 && text[i - 1] == QLatin1Char('\r');
        const bool prevLf = i > 0 && text[i - 1] == QLatin1Char('\n');
        const bool nextCr = i + 1 < n && text[i + 1] == QLatin1Char('\r');
        const bool nextLf = i + 1 < n && text[i + 1] == QLatin1Char('\n');
        if (c == '\n')
            text[i] = prevCr || nextCr ? QChar(c) : replacement;
        else if (c == '\r')
            text[i] = prevLf || nextLf ? QChar(c) : replacement;
        else
            text[i] = QLatin1Char(' ');
    }
}

} // namespace ExcelUnit
