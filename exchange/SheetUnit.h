#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The first worksheet of a spreadsheet file as texts, and the plain readers and writers of the file formats.
// Nothing here knows a widget: the adapter (ExcelUnit) puts sheets into grids and tables.
namespace SheetUnit {

// Where outside files stop being read: larger parts or extents fail the open rather than fill the memory.
struct TSheetBounds
{
    int64_t maxEntryBytes = int64_t(256) * 1024 * 1024; // one inflated zip entry
    int32_t maxRows = 1048576;
    int32_t maxCols = 16384;
    int64_t maxCells = 10000000; // rows times columns of the extent
    // The cells' texts together, two bytes a character and the room of a string for each cell holding text,
    // each cell counted however many share one text: what a grid or table made of the sheet holds at least.
    // What the reader holds beside (a workbook's shared texts) counts against it too, so that a file within
    // the bounds is read in a few hundred megabytes.
    int64_t maxTextBytes = int64_t(256) * 1024 * 1024;
};
TSheetBounds sheetBounds();
// Tests narrow the bounds; the defaults are restored by passing a default-made value.
void setSheetBounds(const TSheetBounds& bounds);

// Texts by row and column, both from 0. Rows are as long as their last cell holding text.
class TSheet
{
public:
    // The last row and column index that hold text; 0 by 0 for an empty sheet.
    int32_t lastRow() const { return m_rows.empty() ? 0 : static_cast<int32_t>(m_rows.size()) - 1; }
    int32_t lastCol() const { return m_lastCol; }
    bool isEmpty() const { return m_rows.empty(); }
    // What a cell holding text takes beside its characters: its string in the row and the string's own header.
    static constexpr int64_t CellBytes = 56;
    // What a cell holding the text counts against the bound.
    static int64_t heldBytes(const QString& text) { return CellBytes + int64_t(text.size()) * 2; }
    // The cells' texts together as the bound counts them, with what the reader holds beside.
    int64_t textBytes() const { return m_textBytes; }
    // Counts memory the reader holds for the sheet beside its cells against the same bound; false when it does
    // not fit. A negative count gives it back.
    bool holdBeside(int64_t bytes);
    int64_t heldBeside() const { return m_besideBytes; }
    const QString& text(int32_t col, int32_t row) const;
    // False when the cell lies beyond the bounds or the texts would grow past them; an empty text stores
    // nothing. A text given to many cells is held once.
    bool setText(int32_t col, int32_t row, const QString& text);
    // The last row again count times below it, sharing its texts; false beyond the bounds.
    bool repeatLastRow(int32_t count);
    void clear();
    int32_t rowCount() const { return static_cast<int32_t>(m_rows.size()); }
    const std::vector<QString>& row(int32_t r) const { return m_rows[static_cast<size_t>(r)]; }

private:
    std::vector<std::vector<QString>> m_rows;
    int32_t m_lastCol = 0;
    int64_t m_textBytes = 0;
    int64_t m_besideBytes = 0;
};

enum class TFileKind
{
    Unknown,
    Xlsx,
    Ods,
    Xls,
    Text
};

// The format told by the file's first bytes and, for zip files, by the parts they hold.
TFileKind fileKindOfContent(const QString& fileName);
TFileKind fileKindOfContent(QFile& file);

// Reads the first worksheet; false with a short English reason for a missing, unreadable, unknown or
// oversized file.
// Whether a reader's reason says the file passed the bounds: the sheet (its extent, cells or texts), or one part
// of a zip file.
enum class TBoundsExceeded
{
    None,
    Sheet,
    Part
};
TBoundsExceeded boundsExceeded(const QString& error);
bool readSheetFile(const QString& fileName, TSheet& sheet, QString& error);
// The same of a file already open for reading (its position does not matter): what is read is the file opened,
// whatever stands under its name by now.
bool readSheetFile(QFile& file, TSheet& sheet, QString& error);
// The format readers behind it; the text reader also serves data in memory.
bool readCsvBytes(QByteArray bytes, TSheet& sheet, QString& error);
bool readXlsxFile(const QString& fileName, TSheet& sheet, QString& error);
bool readXlsxFile(QFile& file, TSheet& sheet, QString& error);
bool readOdsFile(const QString& fileName, TSheet& sheet, QString& error);
bool readOdsFile(QFile& file, TSheet& sheet, QString& error);
bool readXlsFile(const QString& fileName, TSheet& sheet, QString& error);
bool readXlsFile(QFile& file, TSheet& sheet, QString& error);

// A cell to write: its text, and whether it goes in as a number or, with a valid date, as a date shown by
// dateFormat (a code of "D", "DD", "M", "MM", "YYYY", "h", "hh", "mm", "ss" and the separators between them).
struct TOutCell
{
    TOutCell() = default;
    TOutCell(QString text, bool number = false) : text(std::move(text)), number(number) {}

    QString text;
    bool number = false;
    QDateTime date;
    QString dateFormat;
};
using TOutRows = std::vector<std::vector<TOutCell>>;

// A text written as a spreadsheet types it: a plain decimal as a number, a date (with its time) as the
// program shows dates or in ISO form as a date shown the same way, anything else as text.
TOutCell typedCell(const QString& text);
// A text that a spreadsheet keeps as a number: a plain decimal in its shortest form ("12", "-7", "3.5"), not
// "007", "1.10", "+3" or "3/4".
bool isPlainDecimal(const QString& text);
// A text that a spreadsheet program would take for a formula or a command when it opens a CSV file.
bool needsCsvGuard(const QString& text);
// The apostrophe written before such a text, and taken off again on reading.
QString guardCsvText(const QString& text);
QString unguardCsvText(const QString& text);
// The letters a spreadsheet names its column n (from 1) by: A to Z, AA to ZZ, AAA and on; '' below 1.
QString columnLetters(int n);

// The rows of a file being written, asked for one at a time and in order: the writers hold one row, never the
// whole sheet, so a list of a million rows is written in the memory of a few.
class TOutRowSource
{
public:
    virtual ~TOutRowSource() = default;
    virtual int64_t rowCount() const = 0;
    // Replaces cells with the row's cells (the vector is handed back each time, so its room is reused).
    virtual void fetchRow(int64_t row, std::vector<TOutCell>& cells) const = 0;
};

// Rows already made.
class TOutRowsSource : public TOutRowSource
{
public:
    explicit TOutRowsSource(const TOutRows& rows) : m_rows(rows) {}
    int64_t rowCount() const override { return static_cast<int64_t>(m_rows.size()); }
    void fetchRow(int64_t row, std::vector<TOutCell>& cells) const override
    {
        cells = m_rows[static_cast<size_t>(row)];
    }

private:
    const TOutRows& m_rows;
};

// Told after each row written (and packed, in the workbook formats); false stops the write, which then fails with
// nothing left behind.
using TWriteProgress = std::function<bool(int64_t rowsDone, int64_t rows)>;

// Said by writeSheetFile when the progress stopped it.
QString writeCancelledError();

// Format numbers of the adapter: 4 xlsx, 5 ods, 6 csv. Each writes a temporary file beside the target and
// renames it over the target only when it is complete; a failed or stopped write removes it.
bool writeSheetFile(const QString& fileName, int format, const QString& sheetName, const TOutRowSource& rows,
                    QString& error, const TWriteProgress& progress = {});
bool writeSheetFile(const QString& fileName, int format, const QString& sheetName, const TOutRows& rows,
                    QString& error);

} // namespace SheetUnit
