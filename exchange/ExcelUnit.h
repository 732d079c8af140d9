#pragma once

#include "exchange/SheetUnit.h"
#include "foundation/GridRowSource.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAbstractItemModel;
class TStringGrid;
class TTable;

// The reader of a spreadsheet file's first worksheet, handing it on as grid, table or tab-separated lines.
class TReadExcel
{
public:
    TReadExcel();
    ~TReadExcel();

    // Reads the file (format told by its content); false, with the reader closed, when it cannot be read.
    bool open(const QString& fileName);
    // The same of a file already open for reading under that name: what is read is the file opened, not what the
    // name names now.
    bool open(QFile& file, const QString& fileName);
    // Copies the sheet into the grid from that column and row on (the grid grows, never shrinks); cells are
    // cleaned of control characters and, with prefixBlank, shown after one blank.
    bool toGrid(TStringGrid* grid, int colOffset, int rowOffset, bool prefixBlank) const;
    bool toTable(TTable* table) const;
    void toLines(QStringList* lines) const;
    bool writeCell(int col, int row, const QString& text);
    void close();

    const SheetUnit::TSheet* sheet() const { return m_sheet.get(); }
    const QString& fileName() const { return m_fileName; }
    // Why the last open failed (English, for logs); '' after a successful one.
    const QString& lastError() const { return m_error; }

private:
    bool read(const QString& fileName, const std::function<bool(SheetUnit::TSheet&)>& readSheet);

    std::unique_ptr<SheetUnit::TSheet> m_sheet;
    QString m_fileName;
    QString m_error;
};

namespace ExcelUnit {

constexpr int FormatXlsx = 4;
constexpr int FormatOds = 5;
constexpr int FormatCsv = 6;
constexpr int FormatByName = 10;

bool readSpreadsheetLines(const QString& fileName, QStringList& lines);
// For the user: that a file was refused as larger than the readers take, naming the bound; '' when the reader's
// reason (TReadExcel::lastError) is another.
QString beyondBoundsText(const QString& readerError);
// For the user: why a file was refused, where the reader's reason says more than that it could not be read: the
// bound it passed, or what its XML holds and where in which part ("Reason: it declares a document type (byte 40
// of the part xl/worksheets/sheet1.xml)."); '' otherwise.
QString refusalText(const QString& readerError);
// Writes the grid's cells from that column and row on; the grid's rows are its header lines (the fixed rows of
// a string grid) followed by its rows. Cells are trimmed of blanks. The rows are read one at a time while the
// file is written, with the wait panel's progress and Cancel; a cancelled or failed write leaves no file.
bool saveGridToSpreadsheet(const TGridRowSource& grid, int firstCol, int firstRow, const QString& fileName, int format);
bool saveGridToSpreadsheet(const QAbstractItemModel& grid, int firstCol, int firstRow, const QString& fileName,
                           int format);
bool saveTableToSpreadsheet(const TTable* table, int firstCol, int firstRow, const QString& fileName, int format);
// The same of a table's rows followed by the rows of a source (a long list whose cells are made when asked).
bool saveTableToSpreadsheet(const TTable* table, const TTableRowSource& rowsAfter, int firstCol, int firstRow,
                            const QString& fileName, int format);
int spreadsheetFormatOfFile(const QString& fileName);
bool isSpreadsheetFileName(const QString& fileName);
QString spreadsheetOpenFilter(const QString& caption, const QString& extraCaption, const QString& extraMask);
using SheetUnit::columnLetters;
void sanitizeCellText(QString& text, QChar replacement);

} // namespace ExcelUnit
