#include "exchange/ExcelUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "shell/StringGrid.h"
#include "store/MandantUnit.h"
#include "tests/exchange/XlsParts.h"
#include "tests/exchange/ZipParts.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

using namespace morvek::test;
using SheetUnit::TFileKind;

namespace {

QString run(const QString& program, const QStringList& args, int timeoutMs = 2 * morvek::test::HangMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

QByteArray xlsxWorkbook()
{
    return "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>";
}
QByteArray xlsxRels()
{
    return "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "</Relationships>";
}

// A workbook of one sheet holding the given part.
QString xlsxOf(const QTemporaryDir& dir, const QString& name, const QByteArray& sheet)
{
    const QString path = dir.filePath(name);
    writeZip(path, {{"xl/workbook.xml", xlsxWorkbook()},
                    {"xl/_rels/workbook.xml.rels", xlsxRels()},
                    {"xl/worksheets/sheet1.xml", sheet}});
    return path;
}

class BoundsGuard
{
public:
    explicit BoundsGuard(const SheetUnit::TSheetBounds& b) { SheetUnit::setSheetBounds(b); }
    ~BoundsGuard() { SheetUnit::setSheetBounds({}); }
};

} // namespace

TEST(ExcelUnitNames, LettersFormatsAndFilter)
{
    EXPECT_EQ(ExcelUnit::columnLetters(1), QStringLiteral("A"));
    EXPECT_EQ(ExcelUnit::columnLetters(26), QStringLiteral("Z"));
    EXPECT_EQ(ExcelUnit::columnLetters(27), QStringLiteral("AA"));
    EXPECT_EQ(ExcelUnit::columnLetters(702), QStringLiteral("ZZ"));
    EXPECT_EQ(ExcelUnit::columnLetters(703), QStringLiteral("AAA"));
    EXPECT_EQ(ExcelUnit::columnLetters(18278), QStringLiteral("ZZZ"));
    EXPECT_EQ(ExcelUnit::columnLetters(0), QString());
    EXPECT_FALSE(ExcelUnit::isSpreadsheetFileName(QStringLiteral("/a/b.csv")));
    EXPECT_TRUE(ExcelUnit::isSpreadsheetFileName(QStringLiteral("/a/b.XLSX")));
    EXPECT_TRUE(ExcelUnit::isSpreadsheetFileName(QStringLiteral("/a/b.ods")));
    EXPECT_TRUE(
        ExcelUnit::spreadsheetOpenFilter(QStringLiteral("Tabelle"), QStringLiteral("P (.ipo)"), QStringLiteral("*.ipo"))
            .startsWith(QStringLiteral("Tabelle (.xls .ods .dbf .csv .txt)|*.xls;*.xlsx;*.ods;*.csv;*.txt;*.ipo|")));
}

TEST(ExcelUnitSave, FormatFollowsTheNameAndNeverTheContent)
{
    QTemporaryDir dir;
    TStringGrid grid;
    grid.setFixedRows(0);
    grid.setFixedCols(0);
    grid.setColCount(2);
    grid.setRowCount(1);
    grid.setCell(0, 0, QStringLiteral("a"));
    const struct
    {
        const char* name;
        TFileKind kind;
    } cases[] = {{"t.ods", TFileKind::Ods},  {"t.txt", TFileKind::Text}, {"t.dat", TFileKind::Xlsx},
                 {"t.xls", TFileKind::Xlsx}, {"t.csv", TFileKind::Text}, {"t.xlsx", TFileKind::Xlsx}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(ExcelUnit::saveGridToSpreadsheet(*grid.model(), 0, 0, path, 10)) << c.name;
        EXPECT_EQ(SheetUnit::fileKindOfContent(path), c.kind) << c.name;
        TReadExcel back;
        ASSERT_TRUE(back.open(path)) << c.name << back.lastError().toStdString();
        EXPECT_EQ(back.sheet()->text(0, 0), QStringLiteral("a")) << c.name;
    }
    // No temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 6);
    EXPECT_FALSE(ExcelUnit::saveGridToSpreadsheet(*grid.model(), 0, 0, QStringLiteral("relative.xlsx"), 10));
}

TEST(ExcelUnitRead, GridTableAndLinesOfCellsAndEmptySheets)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("c.csv"));
    writeFile(csv, "\"a\nb\";\"c\r\nd\";\"e\tf\";X  \r\n");
    TReadExcel r;
    ASSERT_TRUE(r.open(csv));
    TStringGrid grid;
    grid.setColCount(1);
    grid.setRowCount(1);
    ASSERT_TRUE(r.toGrid(&grid, 1, 1, true));
    EXPECT_EQ(grid.colCount(), 5);
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral(" a b"));
    EXPECT_EQ(grid.cell(2, 1), QStringLiteral(" c\r\nd"));
    EXPECT_EQ(grid.cell(3, 1), QStringLiteral(" e\tf"));
    EXPECT_EQ(grid.cell(4, 1), QStringLiteral(" X"));

    // An empty sheet: one grid row, one table row of one empty cell, one line of a single tab.
    const QString empty = dir.filePath(QStringLiteral("e.csv"));
    writeFile(empty, "");
    ASSERT_TRUE(r.open(empty));
    TStringGrid g2;
    g2.setRowCount(0);
    ASSERT_TRUE(r.toGrid(&g2, 0, 0, false));
    EXPECT_EQ(g2.rowCount(), 1);
    TTable table;
    ASSERT_TRUE(r.toTable(&table));
    ASSERT_EQ(table.count(), 1);
    ASSERT_EQ(table.at(0)->count(), 1);
    EXPECT_EQ(table.at(0)->getCellText(0), QString());
    QStringList lines;
    r.toLines(&lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("\t")});

    // A missing file fails and leaves no sheet behind.
    EXPECT_FALSE(r.open(dir.filePath(QStringLiteral("missing.xlsx"))));
    EXPECT_EQ(r.sheet(), nullptr);
    EXPECT_TRUE(r.fileName().isEmpty());
    EXPECT_FALSE(r.toGrid(&g2, 0, 0, false));
    QStringList none;
    EXPECT_FALSE(ExcelUnit::readSpreadsheetLines(dir.filePath(QStringLiteral("missing.xlsx")), none));
    EXPECT_TRUE(none.isEmpty());
}

namespace {

// The cells of a sheet, rows joined by "|" and cells by "/", so that a case reads as one line.
QString cellsOf(const SheetUnit::TSheet& sheet)
{
    QStringList rows;
    for (int32_t r = 0; r < sheet.rowCount(); ++r) {
        QStringList cells;
        for (int32_t c = 0; c <= sheet.lastCol(); ++c)
            cells << sheet.text(c, r);
        rows << cells.join(QLatin1Char('/'));
    }
    return rows.join(QLatin1Char('|'));
}

QString csvCells(const QByteArray& bytes)
{
    SheetUnit::TSheet sheet;
    QString error;
    if (!SheetUnit::readCsvBytes(bytes, sheet, error))
        return QStringLiteral("<failed: ") + error + QLatin1Char('>');
    return cellsOf(sheet);
}

QByteArray utf16LeWithMark(const QString& text)
{
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

} // namespace

// UTF-8 text is read from its bytes, every other text after decoding it; both must give the same cells, the
// ones a decoded text always gave, for quoting, separators, line ends, marks and broken byte sequences.
TEST(ExcelUnitRead, CsvCellsAreTheSameFromUtf8BytesAndFromDecodedText)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Case
    {
        QByteArray bytes;
        const char* cells; // nullptr: only the two readings are compared
    };
    const Case cases[] = {
        {"a;b;c\r\n1;2;3\r\n", "a/b/c|1/2/3"},
        {"a,b\n\nc,d", "a/b|/|c/d"},
        {"a\tb;c,d\rx\ty", "a/b;c,d|x/y"},
        {"\"a;b\";\"c\"\"d\";\"\"\r\n", "a;b/c\"d"},
        {"\"x\r\ny\";\"p\nq\";\"r\rs\"\n", "x\r\ny/p\nq/r\rs"},
        {"\"ab\"cd;e\"f\";\"\"\"\"", "abcd/e\"f\"/\""},
        {"a;;\r\n;;b\r\n;\r\n", "a//|//b"},
        {"\"open;to the end\nof file", "open;to the end\nof file"},
        {"'=1+1;'abc;'-5;'+x", "=1+1/'abc/'-5/+x"},
        {"12,5;2026-12-14;14.12.2026;007;1e5", "12,5/2026-12-14/14.12.2026/007/1e5"},
        {"Größe;Straße\r\n\xE2\x82\xAC;\xF0\x9F\x94\x91", "Größe/Straße|€/🔑"},
        {"\"a\";b\r\n\r\n\r\n", "a/b"},
        {"x\"y;z", "x\"y;z"},
        {";", ""},
        {"a;\xEF\xBB\xBFz;\"\xEF\xBB\xBFq\"\n\xEF\xBB\xBF;\xEF\xBB\xBF\xC3", nullptr},
        {"\xEF\xBB\xBF"
         "a;b",
         nullptr},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\"a\";b", nullptr},
        {"\xC3;\xE2\x82;\"\xC3\"\"\xA4\";\"\xE2\x82\"\xAC\xA4;b\xF0\x9F\n\xC3", nullptr},
        {"\xFF\xFE;\xC0\xAF;\xED\xA0\x80;\"\xF4\x90\x80\x80\"", nullptr},
    };
    for (const Case& c : cases) {
        const QString utf8 = csvCells(bom + c.bytes);
        EXPECT_EQ(utf8, csvCells(utf16LeWithMark(QString::fromUtf8(c.bytes)))) << c.bytes.toHex().constData();
        if (c.cells) {
            EXPECT_EQ(utf8, QString::fromUtf8(c.cells)) << c.bytes.constData();
        }
        // Without a mark the bytes are told as UTF-8 by their multi-byte sequences.
        if (c.bytes.contains("\xC3\xB6")) {
            EXPECT_EQ(csvCells(c.bytes), utf8) << c.bytes.constData();
        }
    }
    // Text in a code page still reads through its decoding: "Größe" in Windows-1252.
    EXPECT_EQ(csvCells("Gr\xF6\xDF"
                       "e;x\r\n"),
              QStringLiteral("Größe/x"));
}

// The separator is the one that splits the first records alike: a title line above the table, with or without a
// separator of its own, leaves the table read as the table it is, and separators inside quotes count for nothing.
TEST(ExcelUnitRead, CsvSeparatorIsJudgedFromTheFirstRecordsTogether)
{
    struct Case
    {
        QByteArray bytes;
        const char* cells;
    };
    const Case cases[] = {
        {"Schlie\xC3\x9Fplan Geb\xC3\xA4ude A\r\nNr;Name;Anzahl\r\n1;HS;2\r\n2;Z 4;1\r\n",
         "Schließplan Gebäude A//|Nr/Name/Anzahl|1/HS/2|2/Z 4/1"},
        {"Plan, Stand 2026\n\nNr;Name\n1;A\n2;B\n3;C\n", "Plan, Stand 2026/|/|Nr/Name|1/A|2/B|3/C"},
        {"Nr;L\xC3\xA4nge\n1;30,5\n2;35,5\n", "Nr/Länge|1/30,5|2/35,5"},
        {"a,\"b;c\",d\n1,\"x;y;z\",2\n3,\"p;q\",4\n", "a/b;c/d|1/x;y;z/2|3/p;q/4"},
        {"\"Titel; mit Semikolon\"\na,b\nc,d\n", "Titel; mit Semikolon/|a/b|c/d"},
        {"Liste\na\tb\tc\nd\te\tf\n", "Liste//|a/b/c|d/e/f"},
        {"nur eine Spalte\nzwei\n", "nur eine Spalte|zwei"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csvCells(c.bytes), QString::fromUtf8(c.cells)) << c.bytes.constData();
        // Read from the decoded text the same.
        EXPECT_EQ(csvCells(utf16LeWithMark(QString::fromUtf8(c.bytes))), QString::fromUtf8(c.cells))
            << c.bytes.constData();
    }
}

// A sheet refused for what its XML holds says why and where, in the user's language: the place is the byte of
// the part as the file holds it, also when the part is written in UTF-16.
TEST(ExcelUnitRead, ARefusedSheetSaysWhyAndWhereInTheUsersLanguage)
{
    QTemporaryDir dir;
    const auto xlsx = [&](const QString& name, const QByteArray& sheet) { return xlsxOf(dir, name, sheet); };
    const QString prolog = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n");
    const QString doctype = QStringLiteral("<!DOCTYPE Export SYSTEM \"export.dtd\">");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray wide = utf16.encode(prolog + doctype + QStringLiteral("<worksheet/>"));
    QStringEncoder utf32(QStringConverter::Utf32LE, QStringEncoder::Flag::WriteBom);
    const struct
    {
        const char* what;
        QString file;
        const char* german;
        const char* english;
    } cases[] = {
        {"document type in UTF-16", xlsx(QStringLiteral("dtd16.xlsx"), wide),
         "Grund: sie erklärt einen Dokumenttyp (Byte 84 des Teils xl/worksheets/sheet1.xml).",
         "Reason: it declares a document type (byte 84 of the part xl/worksheets/sheet1.xml)."},
        {"UTF-32", xlsx(QStringLiteral("utf32.xlsx"), utf32.encode(QStringLiteral("<worksheet/>"))),
         "Grund: sie ist in UTF-32 geschrieben, das das Format nicht verwendet (Byte 0 des Teils "
         "xl/worksheets/sheet1.xml).",
         "Reason: it is written in UTF-32, which the format does not use (byte 0 of the part "
         "xl/worksheets/sheet1.xml)."},
        {"not UTF-8", xlsx(QStringLiteral("bad8.xlsx"), "<worksheet><sheetData>\xFF</sheetData></worksheet>"),
         "Grund: ihr Text ist nicht in der Zeichenkodierung geschrieben, die sie nennt (Byte 22 des Teils "
         "xl/worksheets/sheet1.xml).",
         "Reason: its text is not written in the character encoding it names (byte 22 of the part "
         "xl/worksheets/sheet1.xml)."},
        {"damaged", xlsx(QStringLiteral("damaged.xlsx"), "<worksheet><sheetData></worksheet>"),
         "Grund: ihr Inhalt ist fehlerhaft (Byte 22 des Teils xl/worksheets/sheet1.xml).",
         "Reason: its content is damaged (byte 22 of the part xl/worksheets/sheet1.xml)."},
    };
    ASSERT_EQ(wide.indexOf(QByteArray("<\0!\0D\0", 6)), 84);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TReadExcel r;
        EXPECT_FALSE(r.open(c.file));
        for (const auto& [language, text] : {std::pair{langGerman, c.german}, std::pair{langEnglish, c.english}}) {
            ScopedLanguage scoped(language, langEnglish);
            ASSERT_TRUE(scoped.loaded());
            EXPECT_EQ(ExcelUnit::refusalText(r.lastError()), QString::fromUtf8(text)) << r.lastError().toStdString();
        }
    }
    // What says no more than that a file is no sheet adds nothing.
    EXPECT_TRUE(ExcelUnit::refusalText(QStringLiteral("not a readable zip file")).isEmpty());
}

// sample.fods holds umlauts, leading blanks, "007", a date, a formula, an empty row and cells of several
// paragraphs; its copies were made by the office suite (make-fixtures.sh). All read to one grid, except that
// the xls reader gets no stored formula results.
TEST(ExcelUnitRead, TheConvertedCopiesReadToOneGrid)
{
    const QStringList expected = {
        QStringLiteral("Name\tNr\tDatum\tSumme\t"),
        QStringLiteral("Müller, Jürgen\t007\t2021-03-05\t2\t"),
        QStringLiteral("  Größe\t12\tab\t3.5\t"),
        QStringLiteral("\t\t\t\t"),
        QStringLiteral("Zeile 1\nZeile 2\tx\n\ny\tEnde\t\t"),
    };
    for (const char* ext : {"xlsx", "ods", "csv", "xls"}) {
        TReadExcel r;
        ASSERT_TRUE(r.open(dataFile(QStringLiteral("exchange/sample.") + QLatin1String(ext)))) << ext;
        QStringList lines;
        r.toLines(&lines);
        QStringList want = expected;
        if (QLatin1String(ext) == QLatin1String("xls"))
            want[1].replace(QStringLiteral("\t2\t"), QStringLiteral("\t\t"));
        EXPECT_EQ(lines, want) << ext;
    }
    EXPECT_EQ(SheetUnit::fileKindOfContent(dataFile(QStringLiteral("exchange/sample.xls"))), TFileKind::Xls);
}

TEST(ExcelUnitRead, OdsBlanksTabsBreaksAndRepeatsOnlyWhereTheyHoldText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ods"));
    const QByteArray content =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table><table:table-row>"
        "<table:table-cell><text:p><text:s text:c=\"2\"/>a<text:tab/>b<text:line-break/>c</text:p><text:p>d</text:p>"
        "</table:table-cell><table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"string\">"
        "<text:p>r</text:p></table:table-cell><table:table-cell table:number-columns-repeated=\"16000\"/>"
        "</table:table-row><table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row></table:table></office:spreadsheet></office:body>"
        "</office:document-content>";
    writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
    TReadExcel r;
    ASSERT_TRUE(r.open(path)) << r.lastError().toStdString();
    EXPECT_EQ(r.sheet()->text(0, 0), QStringLiteral("  a\tb\nc\nd"));
    EXPECT_EQ(r.sheet()->text(3, 0), QStringLiteral("r"));
    EXPECT_EQ(r.sheet()->lastCol(), 3);
    EXPECT_EQ(r.sheet()->lastRow(), 0);
}

// A row whose text stands before 100,000 empty cells, repeated 100,000 times: the repeats place only the text,
// in a fraction of a second of this thread's time, where walking the empty cells for every row took seconds.
TEST(ExcelUnitRead, RepeatedOdsRowsPlaceOnlyTheirTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ods"));
    QByteArray content = "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
                         "<office:spreadsheet><table:table><table:table-row table:number-rows-repeated=\"100000\">"
                         "<table:table-cell/><table:table-cell table:number-columns-repeated=\"2\"><text:p>x</text:p>"
                         "</table:table-cell>";
    for (int i = 0; i < 100000; ++i)
        content += "<table:table-cell/>";
    content += "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    writeZip(path, {{"content.xml", content}});
    const qint64 start = threadCpuMs();
    TReadExcel r;
    ASSERT_TRUE(r.open(path)) << r.lastError().toStdString();
    EXPECT_LT(threadCpuMs() - start, 2000);
    const SheetUnit::TSheet& sheet = *r.sheet();
    EXPECT_EQ(sheet.lastRow(), 99999);
    EXPECT_EQ(sheet.lastCol(), 2);
    for (const int32_t row : {0, 99999}) {
        EXPECT_EQ(sheet.text(0, row), QString());
        EXPECT_EQ(sheet.text(1, row), QStringLiteral("x"));
        EXPECT_EQ(sheet.text(2, row), QStringLiteral("x"));
    }
}

// Rows of 16,384 cells: a row that goes on growing doubles its room, and a repeated row is copied whole, so a
// wide sheet is read, or refused at its bounds, in a second or two of this thread's time, where growing each row
// cell by cell took a minute.
TEST(ExcelUnitRead, WideRowsAreReadInLinearTime)
{
    QTemporaryDir dir;
    const auto ods = [&](int rows) {
        const QString path = dir.filePath(QStringLiteral("wide%1.ods").arg(rows));
        writeZip(path, {{"content.xml", "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" "
                                        "xmlns:text=\"x\"><office:body><office:spreadsheet><table:table>"
                                        "<table:table-row table:number-rows-repeated=\"" +
                                            QByteArray::number(rows) +
                                            "\"><table:table-cell table:number-columns-repeated=\"16384\" "
                                            "office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
                                            "</table:table-row></table:table></office:spreadsheet></office:body>"
                                            "</office:document-content>"}});
        return path;
    };
    const QString csv = dir.filePath(QStringLiteral("wide.csv"));
    QByteArray row = QByteArray("x,").repeated(16384);
    row.chop(1);
    writeFile(csv, (row + "\n").repeated(100));
    const struct
    {
        QString file;
        int rows;
        bool loads;
        qint64 cpuMs; // a row repeated past the bounds is refused after one row of cells, not millions
    } cases[] = {{csv, 100, true, 3000}, {ods(100), 100, true, 3000}, {ods(1048576), 0, false, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const qint64 start = threadCpuMs();
        TReadExcel r;
        EXPECT_EQ(r.open(c.file), c.loads) << r.lastError().toStdString();
        EXPECT_LT(threadCpuMs() - start, c.cpuMs);
        if (c.loads) {
            EXPECT_EQ(r.sheet()->lastRow(), c.rows - 1);
            EXPECT_EQ(r.sheet()->lastCol(), 16383);
            EXPECT_EQ(r.sheet()->text(16383, c.rows - 1), QStringLiteral("x"));
            EXPECT_TRUE(r.sheet()->text(16383, c.rows - 1).isSharedWith(r.sheet()->text(0, 0)) || c.file == csv);
        }
    }
}

// A part is read no further than its zip declares: one declared larger than the bound is refused before a byte of
// it is inflated (here its data is damaged, which inflating would have told), and one that inflates to more than
// it declares is damaged (the zip library hands out all it inflates).
TEST(ExcelUnitRead, APartIsReadNoFurtherThanItsZipDeclares)
{
    QTemporaryDir dir;
    const QByteArray sheetName = "xl/worksheets/sheet1.xml";
    const QByteArray sheet = "<worksheet><sheetData><row><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
    const auto xlsx = [&](const QString& name) {
        const QString path = dir.filePath(name);
        writeZip(path, {{"xl/workbook.xml", xlsxWorkbook()},
                        {"xl/_rels/workbook.xml.rels", xlsxRels()},
                        {sheetName, sheet + QByteArray(2000, ' ')}});
        return path;
    };
    // The local header of the sheet in the zip, and its entry in the central directory.
    const auto headers = [&](const QByteArray& zip, bool central) {
        const QByteArray signature = central ? "PK\x01\x02" : "PK\x03\x04";
        const qsizetype nameLengthAt = central ? 28 : 26;
        const qsizetype nameAt = central ? 46 : 30;
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            if (zip.mid(at + nameAt, qFromLittleEndian<quint16>(zip.constData() + at + nameLengthAt)) == sheetName)
                return at;
        }
        ADD_FAILURE() << "no header";
        return qsizetype(0);
    };

    const QString damaged = xlsx(QStringLiteral("damaged.xlsx"));
    QByteArray zip = readFile(damaged);
    const qsizetype local = headers(zip, false);
    const qsizetype data = local + 30 + qFromLittleEndian<quint16>(zip.constData() + local + 26) +
                           qFromLittleEndian<quint16>(zip.constData() + local + 28);
    zip.replace(data, qFromLittleEndian<quint32>(zip.constData() + local + 18),
                QByteArray(qFromLittleEndian<quint32>(zip.constData() + local + 18), char(0xFF)));
    writeFile(damaged, zip);
    SheetUnit::TSheet out;
    QString error;
    {
        BoundsGuard guard({1024, 100, 100, 1000});
        EXPECT_FALSE(SheetUnit::readXlsxFile(damaged, out, error));
        EXPECT_EQ(error, QStringLiteral("part too large: ") + sheetName);
    }
    EXPECT_FALSE(SheetUnit::readXlsxFile(damaged, out, error));
    EXPECT_EQ(error, QStringLiteral("part unreadable: ") + sheetName);

    const QString lying = xlsx(QStringLiteral("lying.xlsx"));
    ASSERT_TRUE(SheetUnit::readXlsxFile(lying, out, error)) << error.toStdString();
    zip = readFile(lying);
    for (const bool central : {false, true})
        qToLittleEndian<quint32>(quint32(sheet.size()), zip.data() + headers(zip, central) + (central ? 24 : 22));
    writeFile(lying, zip);
    EXPECT_FALSE(SheetUnit::readXlsxFile(lying, out, error));
    EXPECT_EQ(error, QStringLiteral("part unreadable: ") + sheetName);
}

TEST(ExcelUnitRead, EachBoundRefusesASmallCraftedFile)
{
    QTemporaryDir dir;
    const auto sheetXml = [](const QByteArray& rows) {
        return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    };
    const auto xlsx = [&](const QString& name, const QByteArray& sheet) { return xlsxOf(dir, name, sheet); };
    const QString good =
        xlsx(QStringLiteral("good.xlsx"), sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>"
                                                   "<c r=\"D3\"><v>5</v></c></row>"));
    TReadExcel r;
    ASSERT_TRUE(r.open(good)) << r.lastError().toStdString();
    EXPECT_EQ(r.sheet()->text(3, 2), QStringLiteral("5"));

    const QString dtd =
        xlsx(QStringLiteral("dtd.xlsx"), "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaa\">]>" +
                                             sheetXml("<row><c t=\"inlineStr\"><is><t>&a;</t></is></c></row>"));
    const QString farRow = xlsx(QStringLiteral("row.xlsx"), sheetXml("<row><c r=\"A11\"><v>1</v></c></row>"));
    const QString farCol = xlsx(QStringLiteral("col.xlsx"), sheetXml("<row><c r=\"K1\"><v>1</v></c></row>"));
    const QString manyCells =
        xlsx(QStringLiteral("cells.xlsx"), sheetXml("<row><c r=\"A1\"><v>1</v></c><c r=\"E5\"><v>1</v></c></row>"));
    const QString big =
        xlsx(QStringLiteral("big.xlsx"), sheetXml("<row><c r=\"A1\"><v>1</v></c></row>" + QByteArray(2000, ' ')));
    // Texts that a few bytes of the file multiply: one shared text in many cells, blanks counted in a paragraph,
    // a cell repeated along its row.
    QByteArray sharedCells;
    for (int i = 1; i <= 20; ++i)
        sharedCells += "<c r=\"A" + QByteArray::number(i) + "\" t=\"s\"><v>0</v></c>";
    const QString sharedPath = dir.filePath(QStringLiteral("shared.xlsx"));
    writeZip(sharedPath,
             {{"xl/workbook.xml", xlsxWorkbook()},
              {"xl/_rels/workbook.xml.rels",
               "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
               "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
              {"xl/sharedStrings.xml", "<sst><si><t>" + QByteArray(100, 'x') + "</t></si></sst>"},
              {"xl/worksheets/sheet1.xml", sheetXml("<row>" + sharedCells + "</row>")}});
    const auto ods = [&](const QString& name, const QByteArray& row) {
        const QString path = dir.filePath(name);
        writeZip(path, {{"content.xml", "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" "
                                        "xmlns:text=\"x\"><office:body><office:spreadsheet><table:table>"
                                        "<table:table-row>" +
                                            row +
                                            "</table:table-row></table:table>"
                                            "</office:spreadsheet></office:body></office:document-content>"}});
        return path;
    };
    const QString blanks = ods(QStringLiteral("blanks.ods"), "<table:table-cell><text:p><text:s text:c=\"65535\"/>"
                                                             "<text:s text:c=\"65535\"/></text:p></table:table-cell>");
    const QString repeated =
        ods(QStringLiteral("repeated.ods"), "<table:table-cell table:number-columns-repeated="
                                            "\"20\"><text:p>" +
                                                QByteArray(100, 'x') + "</text:p></table:table-cell>");
    const QString longCsv = dir.filePath(QStringLiteral("long.csv"));
    writeFile(longCsv, QByteArray(3000, 'x'));
    const auto sharedTexts = [&](const QString& name, const QByteArray& table) {
        const QString path = dir.filePath(name);
        writeZip(path,
                 {{"xl/workbook.xml", xlsxWorkbook()},
                  {"xl/_rels/workbook.xml.rels",
                   "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                   "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
                  {"xl/sharedStrings.xml", table},
                  {"xl/worksheets/sheet1.xml", sheetXml("<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>")}});
        return path;
    };
    QByteArray emptyTexts;
    for (int i = 0; i < 20; ++i)
        emptyTexts += "<si/>";
    const QString commasCsv = dir.filePath(QStringLiteral("commas.csv"));
    {
        // Just within those bounds each reads.
        BoundsGuard guard({int64_t(1) << 20, 100, 100, 20, 2000});
        TReadExcel within;
        EXPECT_TRUE(within.open(sharedTexts(QStringLiteral("twenty.xlsx"), "<sst>" + emptyTexts + "</sst>")))
            << within.lastError().toStdString();
        writeFile(commasCsv, QByteArray(2000 / 2 + 3 * 20, ','));
        EXPECT_TRUE(within.open(commasCsv)) << within.lastError().toStdString();
    }
    const QString manyShared = sharedTexts(QStringLiteral("many.xlsx"), "<sst>" + emptyTexts + "<si/></sst>");
    const QString declaredShared =
        sharedTexts(QStringLiteral("declared.xlsx"), "<sst uniqueCount=\"21\"><si><t>a</t></si></sst>");
    writeFile(commasCsv, QByteArray(2000 / 2 + 3 * 20 + 1, ','));
    const struct
    {
        const char* what;
        QString file;
        SheetUnit::TSheetBounds bounds;
    } cases[] = {
        {"document type", dtd, {}},
        {"rows", farRow, {int64_t(1) << 20, 10, 100, 1000}},
        {"columns", farCol, {int64_t(1) << 20, 100, 10, 1000}},
        {"cells", manyCells, {int64_t(1) << 20, 100, 100, 20}},
        {"entry size", big, {1024, 100, 100, 1000}},
        // Rows and cells repeated up to the largest 64-bit number: the running counts must not wrap back
        // into the sheet.
        {"repeats", dataFile(QStringLiteral("exchange/hostile-row-repeats.ods")), {}},
        // The xls reader runs in a process of its own: a damaged file and the bounds end there.
        {"damaged xls", dataFile(QStringLiteral("exchange/hostile-damaged.xls")), {}},
        {"xls rows", dataFile(QStringLiteral("exchange/sample.xls")), {int64_t(1) << 20, 3, 100, 1000}},
        {"shared texts", sharedPath, {int64_t(1) << 20, 100, 100, 1000, 2000}},
        {"counted blanks", blanks, {int64_t(1) << 20, 100, 100, 1000, 2000}},
        {"repeated cells", repeated, {int64_t(1) << 20, 100, 100, 1000, 2000}},
        {"csv text", longCsv, {int64_t(1) << 20, 100, 100, 1000, 2000}},
        // More shared texts than the sheet may have cells, counted or declared, however empty they are; a csv
        // larger than a sheet within the bounds is written in, however few texts it holds.
        {"shared text count", manyShared, {int64_t(1) << 20, 100, 100, 20}},
        {"declared shared texts", declaredShared, {int64_t(1) << 20, 100, 100, 20}},
        {"csv size", commasCsv, {int64_t(1) << 20, 100, 100, 20, 2000}},
    };
    for (const auto& c : cases) {
        BoundsGuard guard(c.bounds);
        EXPECT_FALSE(r.open(c.file)) << c.what;
        EXPECT_EQ(r.sheet(), nullptr) << c.what;
        EXPECT_TRUE(r.open(good)) << c.what;
    }
    // A csv beyond the rows fails the same way.
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    writeFile(csv, "a\nb\nc\nd\n");
    BoundsGuard guard({int64_t(1) << 20, 3, 100, 1000});
    EXPECT_FALSE(r.open(csv));
}

// An xls whose cells all name one long text of its shared table: the program holds that text once, and the
// same cells past the bound of the texts are refused at once, without the child sending them all.
TEST(ExcelUnitRead, AnXlsHoldsItsSharedTextsOnceWithinTheBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.xls"));
    const QByteArray longText(8000, 'a');
    writeSharedTextXls(path, {longText, "Schloss"}, 1024, 2);
    TReadExcel r;
    ASSERT_TRUE(r.open(path)) << r.lastError().toStdString();
    const SheetUnit::TSheet& sheet = *r.sheet();
    EXPECT_EQ(sheet.lastRow(), 1023);
    EXPECT_EQ(sheet.lastCol(), 1);
    EXPECT_EQ(sheet.text(0, 1023), QString::fromLatin1(longText));
    EXPECT_EQ(sheet.text(1, 1023), QStringLiteral("Schloss"));
    EXPECT_TRUE(sheet.text(0, 1023).isSharedWith(sheet.text(0, 0)));
    EXPECT_EQ(sheet.textBytes(), int64_t(1024) * ((8000 + 7) * 2 + 2 * SheetUnit::TSheet::CellBytes));

    SheetUnit::TSheetBounds b;
    b.maxTextBytes = int64_t(1) << 20;
    BoundsGuard guard(b);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(r.open(path));
    EXPECT_EQ(r.lastError(), QStringLiteral("the sheet is larger than allowed"));
    EXPECT_EQ(r.sheet(), nullptr);
    EXPECT_LT(timer.elapsed(), HangMs) << "hung on the oversized sheet";
}

TEST(ExcelUnitRegister, AnXlsxClientsRegisterListsItsClientsThroughTheHook)
{
    QTemporaryDir dir;
    MandantUnit::dataRoot() = dir.path() + QLatin1Char('/');
    MandantUnit::setSpreadsheetReader(&ExcelUnit::readSpreadsheetLines);
    const QString file = dir.filePath(QStringLiteral("clients.xlsx"));
    TStringGrid grid;
    grid.setFixedRows(0);
    grid.setFixedCols(0);
    grid.setColCount(6);
    grid.setRowCount(4);
    grid.setCells(1, 0, {QString(), QStringLiteral("Title"), QStringLiteral("Ort")});
    grid.setCells(2, 0,
                  {QStringLiteral("Nord"), QStringLiteral("Werk Nord"), QStringLiteral("Kiel"), QString(),
                   QStringLiteral("nord")});
    grid.setCells(3, 0, {QStringLiteral("Sued"), QStringLiteral("Werk Süd"), QStringLiteral("Ulm")});
    ASSERT_TRUE(ExcelUnit::saveGridToSpreadsheet(*grid.model(), 0, 0, file, 10));
    MandantUnit::explicitRegisterFile() = file;
    MandantUnit::loadClientsRegister();
    const TMandantInfosArray reg = MandantUnit::clientsRegister();
    MandantUnit::explicitRegisterFile().clear();
    MandantUnit::dataRoot().clear();
    MandantUnit::setSpreadsheetReader({});
    ASSERT_GE(reg.size(), 3u);
    EXPECT_EQ(reg[1].name, QStringLiteral("Nord"));
    EXPECT_EQ(reg[1].title, QStringLiteral("Werk Nord"));
    EXPECT_EQ(reg[1].path, QStringLiteral("nord"));
    EXPECT_EQ(reg[2].title, QStringLiteral("Werk Süd"));
}

// Exports keep texts: only a plain decimal in its shortest form becomes a number, nothing becomes a formula,
// and a CSV cell a spreadsheet would run carries an apostrophe that our reader takes off again.
TEST(ExcelUnitSave, NumbersOnlyForPlainDecimalsAndCsvCellsGuarded)
{
    const struct
    {
        const char* text;
        bool number;
        bool guarded;
    } cases[] = {
        {"12", true, false},   {"-7", true, false},   {"3.5", true, false},
        {"0", true, false},    {"007", false, false}, {"1.10", false, false},
        {"+3", false, true},   {"3/4", false, false}, {"2021-03-05", false, false},
        {"=1+1", false, true}, {"-", false, false},   {"-x", false, true},
        {"@a", false, true},   {"\tb", false, true},  {"\rc", false, true},
        {"'=1", false, true},  {"'a", false, false},  {"12345678901234567890", false, false},
        {"1e5", false, false},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(SheetUnit::isPlainDecimal(t), c.number) << c.text;
        EXPECT_EQ(SheetUnit::needsCsvGuard(t), c.guarded) << c.text;
        EXPECT_EQ(SheetUnit::unguardCsvText(SheetUnit::guardCsvText(t)), t) << c.text;
    }
    // Written and read back through our own CSV: the texts as written.
    QTemporaryDir dir;
    TStringGrid grid;
    grid.setFixedRows(0);
    grid.setFixedCols(0);
    grid.setColCount(static_cast<int>(std::size(cases)));
    grid.setRowCount(1);
    for (int i = 0; i < grid.colCount(); ++i)
        grid.setCell(i, 0, QString::fromUtf8(cases[i].text));
    for (const char* ext : {"csv", "xlsx", "ods"}) {
        const QString path = dir.filePath(QStringLiteral("g.") + QLatin1String(ext));
        ASSERT_TRUE(ExcelUnit::saveGridToSpreadsheet(*grid.model(), 0, 0, path, 10));
        TReadExcel r;
        ASSERT_TRUE(r.open(path));
        for (int i = 0; i < grid.colCount(); ++i) {
            // Cells are trimmed of blanks on export, so the tab and CR cases lose their first character.
            EXPECT_EQ(r.sheet()->text(i, 0), BasicsUnit::trimBlanks(grid.cell(i, 0))) << ext << " " << cases[i].text;
        }
    }
    const QByteArray bytes = readFile(dir.filePath(QStringLiteral("g.csv")));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "12;-7;3.5;0;007;1.10;'+3;3/4;2021-03-05;'=1+1;-;'-x;'@a;b;c;''=1;'a;"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

// Our files as the office suite reads them: the texts written, "12" a number, "007" and "=1+1" strings.
TEST(ExcelUnitSave, TheOfficeSuiteReadsOurFilesAsWritten)
{
    if (!haveTool("soffice") || !haveTool("unzip") || !haveTool("xmllint"))
        GTEST_SKIP() << "soffice, unzip or xmllint missing: install libreoffice-calc-nogui, unzip and libxml2-utils "
                        "(scripts/install-deps.sh) to run this test";
    QTemporaryDir dir;
    TStringGrid grid;
    grid.setFixedCols(0);
    grid.setFixedRows(1);
    grid.setColCount(4);
    grid.setRowCount(3);
    grid.setCells(0, 0,
                  {QStringLiteral("Name"), QStringLiteral("Nr"), QStringLiteral("Formel"), QStringLiteral("Datum")});
    grid.setCells(
        1, 0,
        {QStringLiteral("Müller, Hans"), QStringLiteral("12"), QStringLiteral("=1+1"), QStringLiteral("05.03.2021")});
    grid.setCells(2, 0,
                  {QStringLiteral("  Größe "), QStringLiteral("007"), QStringLiteral("+3"), QStringLiteral("3.5")});
    QStringList inputs;
    for (const char* name : {"ours-x.xlsx", "ours-o.ods", "ours-c.csv"}) {
        inputs << dir.filePath(QLatin1String(name));
        ASSERT_TRUE(ExcelUnit::saveGridToSpreadsheet(*grid.model(), 0, 0, inputs.last(), 10));
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    const QString csvFilter = QStringLiteral("Text - txt - csv (StarCalc):59,34,76,1");
    const QStringList common{QStringLiteral("-env:UserInstallation=") + profile,
                             QStringLiteral("--headless"),
                             QStringLiteral("--convert-to"),
                             QStringLiteral("csv:") + csvFilter,
                             QStringLiteral("--outdir"),
                             out};
    run(QStringLiteral("soffice"), common + inputs.mid(0, 2));
    // A CSV input needs its encoding and separator told.
    run(QStringLiteral("soffice"), common + QStringList{QStringLiteral("--infilter=") + csvFilter, inputs[2]});
    const QString expected = QStringLiteral("Name;Nr;Formel;Datum\n\"Müller, Hans\";12;=1+1;05.03.2021\n"
                                            "Größe;007;+3;3.5\n");
    for (const char* name : {"ours-x.csv", "ours-o.csv", "ours-c.csv"}) {
        const QString path = out + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QFileInfo::exists(path)) << name;
        QString text = QString::fromUtf8(readFile(path));
        text.remove(QLatin1Char('\r'));
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // The office suite quotes text cells; what matters is the texts.
        text.remove(QLatin1Char('"'));
        QString want = expected;
        want.remove(QLatin1Char('"'));
        // Our csv guards "=1+1" and "+3", and the office suite keeps the apostrophe as text; a CSV carries no
        // types, so it reads "007" as a number.
        if (QLatin1String(name) == QLatin1String("ours-c.csv"))
            want.replace(QStringLiteral(";=1+1;"), QStringLiteral(";'=1+1;"))
                .replace(QStringLiteral(";+3;"), QStringLiteral(";'+3;"))
                .replace(QStringLiteral(";007;"), QStringLiteral(";7;"));
        EXPECT_EQ(text.toStdString(), want.toStdString()) << name;
    }
    const auto xpath = [&](const QString& expr) {
        QProcess unzip, xmllint;
        unzip.setStandardOutputProcess(&xmllint);
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), inputs[0], QStringLiteral("xl/worksheets/sheet1.xml")});
        xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expr, QStringLiteral("-")});
        unzip.waitForFinished();
        xmllint.waitForFinished();
        return QString::fromUtf8(xmllint.readAllStandardOutput()).trimmed();
    };
    const auto cellType = [&](const char* ref) {
        return xpath(QStringLiteral("string(//*[local-name()='c'][@r='%1']/@t)").arg(QLatin1String(ref)));
    };
    EXPECT_EQ(cellType("B2"), QString()); // "12": a number cell has no type
    EXPECT_NE(cellType("B3"), QString()); // "007"
    EXPECT_NE(cellType("C2"), QString()); // "=1+1"
    EXPECT_EQ(xpath(QStringLiteral("count(//*[local-name()='f'])")), QStringLiteral("0"));
}

namespace {

// One part of a zip file, '' when missing.
QByteArray zipPart(const QString& path, const char* name)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            out.resize(static_cast<qsizetype>(st.size));
            if (zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size))
                out.clear();
            zip_fclose(f);
        }
    }
    zip_close(z);
    return out;
}

} // namespace

// padded.fods holds personnel numbers typed as numbers with the format 000000; its copies were made by the
// office suite (make-fixtures.sh). Each reads as the text the format shows, as the csv of the same sheet does;
// numbers without such a format keep their own text.
TEST(ExcelUnitRead, NumberCellsReadAsTheirZeroPaddedFormatShowsThem)
{
    const QStringList expected = {
        QStringLiteral("Name\tPersonalnummer\tAnzahl\t"),
        QStringLiteral("Jäger, Anna\t001350\t1350\t"),
        QStringLiteral("Brandt, Ole\t123456\t7\t"),
    };
    for (const char* ext : {"csv", "xlsx", "ods", "xls"}) {
        TReadExcel r;
        ASSERT_TRUE(r.open(dataFile(QStringLiteral("exchange/padded.") + QLatin1String(ext)))) << ext;
        QStringList lines;
        r.toLines(&lines);
        EXPECT_EQ(lines, expected) << ext;
    }
}

// A text that shows a number or a date is written as a typed cell, the date shown as the text showed it.
TEST(ExcelUnitSave, TextsOfNumbersAndDatesBecomeTypedCells)
{
    const QString savedOrder = ParamsUnit::dateOrderPattern();
    const auto restoreOrder = qScopeGuard([&] { ParamsUnit::setDateOrder(savedOrder); });
    ParamsUnit::setDateOrder(QStringLiteral("d/m/y"));
    const struct
    {
        const char* text;
        bool number;
        const char* dateFormat;
        const char* iso;
    } cases[] = {
        {"5", true, "", ""},
        {"001350", false, "", ""},
        {"05.03.2021", false, "DD.MM.YYYY", "2021-03-05T00:00:00"},
        {"5.3.2021", false, "D.M.YYYY", "2021-03-05T00:00:00"},
        {"2021-03-05", false, "YYYY-MM-DD", "2021-03-05T00:00:00"},
        {"05/03/2021", false, "DD/MM/YYYY", "2021-03-05T00:00:00"},
        {"05.03.2021 10:15", false, "DD.MM.YYYY hh:mm", "2021-03-05T10:15:00"},
        {"2021-03-05 7:05:09", false, "YYYY-MM-DD h:mm:ss", "2021-03-05T07:05:09"},
        {"31.02.2021", false, "", ""},
        {"05.03.21", false, "", ""},
        {"1.2.3.2021", false, "", ""},
        {"05.03.2021 25:00", false, "", ""},
    };
    for (const auto& c : cases) {
        const SheetUnit::TOutCell cell = SheetUnit::typedCell(QString::fromUtf8(c.text));
        EXPECT_EQ(cell.text, QString::fromUtf8(c.text));
        EXPECT_EQ(cell.number, c.number) << c.text;
        EXPECT_EQ(cell.dateFormat, QString::fromUtf8(c.dateFormat)) << c.text;
        EXPECT_EQ(cell.date.isValid() ? cell.date.toString(Qt::ISODate) : QString(), QString::fromUtf8(c.iso))
            << c.text;
    }
    ParamsUnit::setDateOrder(QStringLiteral("m/d/y"));
    EXPECT_EQ(SheetUnit::typedCell(QStringLiteral("05/03/2021")).date.date(), QDate(2021, 5, 3));
    EXPECT_EQ(SheetUnit::typedCell(QStringLiteral("05.03.2021")).date.date(), QDate(2021, 3, 5));
    ParamsUnit::setDateOrder(QStringLiteral("d/m/y"));

    // A list as the record lists and the keys-and-holders list hand it on: every cell a text.
    TTable table;
    const QStringList texts{QStringLiteral("Schlüssel 1"), QStringLiteral("5"), QStringLiteral("7"),
                            QStringLiteral("05.03.2021"), QStringLiteral("001350")};
    for (int c = 0; c < texts.size(); ++c)
        table.setCellText(c, 0, texts[c]);
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("keys.xlsx"));
    const QString ods = dir.filePath(QStringLiteral("keys.ods"));
    ASSERT_TRUE(ExcelUnit::saveTableToSpreadsheet(&table, 0, 0, xlsx, 10));
    ASSERT_TRUE(ExcelUnit::saveTableToSpreadsheet(&table, 0, 0, ods, 10));
    const QByteArray sheet = zipPart(xlsx, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<c r=\"B1\"><v>5</v>")) << sheet.constData();
    EXPECT_TRUE(sheet.contains("<c r=\"C1\"><v>7</v>")) << sheet.constData();
    EXPECT_TRUE(sheet.contains("<c r=\"D1\" s=\"1\"><v>44260</v>")) << sheet.constData();
    EXPECT_TRUE(sheet.contains("<c r=\"E1\" t=\"")) << sheet.constData();
    EXPECT_TRUE(zipPart(xlsx, "xl/styles.xml").contains("formatCode=\"dd\\.mm\\.yyyy\""));
    const QByteArray content = zipPart(ods, "content.xml");
    EXPECT_TRUE(content.contains("office:value-type=\"float\" office:value=\"5\"")) << content.constData();
    EXPECT_TRUE(content.contains("office:value-type=\"date\" office:date-value=\"2021-03-05T00:00:00\""))
        << content.constData();
    // The date format goes to the styles part, which follows the rows that use it.
    EXPECT_TRUE(zipPart(ods, "styles.xml")
                    .contains("<style:style style:name=\"ce1\" style:family=\"table-cell\" "
                              "style:data-style-name=\"N1\"/>"));
    EXPECT_TRUE(content.contains("table:style-name=\"ce1\" office:value-type=\"date\"")) << content.constData();
    EXPECT_TRUE(content.contains("office:value-type=\"string\"><text:p>001350</text:p>")) << content.constData();
    // Our reader takes them back: the date in its ISO form.
    for (const QString& path : {xlsx, ods}) {
        TReadExcel r;
        ASSERT_TRUE(r.open(path));
        QStringList lines;
        r.toLines(&lines);
        EXPECT_EQ(lines, QStringList{QStringLiteral("Schlüssel 1\t5\t7\t2021-03-05\t001350\t")}) << path.toStdString();
    }
}

namespace {

// Rows made when asked, as a grid that makes its cells when painted serves them; it can look at the folder the
// file is written into while a row is read.
class MadeRows : public SheetUnit::TOutRowSource
{
public:
    explicit MadeRows(int64_t count) : m_count(count) {}
    int64_t rowCount() const override { return m_count; }
    void fetchRow(int64_t row, std::vector<SheetUnit::TOutCell>& cells) const override
    {
        if (onRow)
            onRow(row);
        cells.clear();
        cells.push_back(SheetUnit::typedCell(QStringLiteral("Schlüssel %1").arg(row)));
        cells.push_back(SheetUnit::typedCell(QString::number(row)));
        cells.push_back(SheetUnit::typedCell(QStringLiteral("05.03.2021")));
        cells.push_back({row % 2 ? QStringLiteral("Tür; \"innen\"\nOG") : QString()});
    }
    std::function<void(int64_t)> onRow;

private:
    int64_t m_count;
};

qint64 bytesBesideTarget(const QString& folder, const QString& target)
{
    qint64 n = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (f.fileName() != target)
            n += f.size();
    return n;
}

} // namespace

// A list of many rows goes to the file while it is read, a piece at a time, and reads back whole: the writer
// never holds the sheet.
TEST(ExcelUnitSave, RowsGoToTheFileWhileTheyAreReadAndReadBackWhole)
{
    QTemporaryDir dir;
    constexpr int64_t Rows = 40000;
    for (const auto& [format, name] :
         {std::pair{ExcelUnit::FormatCsv, "big.csv"}, std::pair{ExcelUnit::FormatOds, "big.ods"},
          std::pair{ExcelUnit::FormatXlsx, "big.xlsx"}}) {
        // Each file in a folder of its own, so what stands beside it is the writer's.
        const QString folder = dir.filePath(QLatin1String(name) + QStringLiteral(".d"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        MadeRows rows(Rows);
        qint64 writtenBeforeLastRow = -1;
        rows.onRow = [&](int64_t r) {
            if (r == Rows - 1)
                writtenBeforeLastRow = bytesBesideTarget(folder, QLatin1String(name));
        };
        QString error;
        ASSERT_TRUE(SheetUnit::writeSheetFile(path, format, QStringLiteral("Table1"), rows, error))
            << name << error.toStdString();
        // The workbooks' rows are packed on the way: less, but already in the package's file.
        EXPECT_GT(writtenBeforeLastRow, format == ExcelUnit::FormatCsv ? 1 << 20 : 1 << 18) << name;
        EXPECT_EQ(bytesBesideTarget(folder, QLatin1String(name)), 0) << name << ": left behind";
        TReadExcel r;
        ASSERT_TRUE(r.open(path)) << name;
        ASSERT_EQ(r.sheet()->lastRow(), Rows - 1) << name;
        for (const int row : {0, 1, 20001, int(Rows - 1)}) {
            std::vector<SheetUnit::TOutCell> cells;
            rows.onRow = nullptr;
            rows.fetchRow(row, cells);
            // The date cell comes back as a date in the workbooks, in ISO form.
            if (format != ExcelUnit::FormatCsv)
                cells[2].text = QStringLiteral("2021-03-05");
            for (int c = 0; c < int(cells.size()); ++c)
                EXPECT_EQ(r.sheet()->text(c, row), cells[size_t(c)].text) << name << " row " << row << " col " << c;
        }
    }
}

// What XML would change or cannot carry comes back from a workbook as written: escapes of the workbook's own form,
// a text that looks like one, a CR before an LF, blanks at the ends, characters beyond the first plane.
TEST(ExcelUnitSave, XlsxTextsComeBackAsWritten)
{
    const QStringList texts{QStringLiteral("a_x0041_b"), QStringLiteral("a\rb"),
                            QStringLiteral("a\r\nb"),    QStringLiteral("  lead"),
                            QStringLiteral("tail\t"),    QString::fromUtf16(u"x\u0001y"),
                            QStringLiteral("<&>\"'"),    QString::fromUtf16(u"\U0001F511 Tür"),
                            QStringLiteral("_x00zz_")};
    SheetUnit::TOutRows rows(1);
    for (const QString& text : texts)
        rows[0].push_back(SheetUnit::TOutCell(text));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texts.xlsx"));
    QString error;
    ASSERT_TRUE(SheetUnit::writeSheetFile(path, ExcelUnit::FormatXlsx, QStringLiteral("Tür & Tor"), rows, error))
        << error.toStdString();
    TReadExcel r;
    ASSERT_TRUE(r.open(path)) << r.lastError().toStdString();
    for (int c = 0; c < texts.size(); ++c)
        EXPECT_EQ(r.sheet()->text(c, 0), texts[c]) << c;
}

// The user's Cancel ends a write at once: what the writer does after the stop is a small part of what the rows
// before it took (this thread's processor time, so a busy machine does not blur it), however much it had written.
TEST(ExcelUnitSave, AStopEndsTheWriteAtOnce)
{
    QTemporaryDir dir;
    for (const auto& [format, name] :
         {std::pair{ExcelUnit::FormatXlsx, "stop.xlsx"}, std::pair{ExcelUnit::FormatOds, "stop.ods"},
          std::pair{ExcelUnit::FormatCsv, "stop.csv"}}) {
        MadeRows rows(40000);
        const qint64 start = threadCpuMs();
        qint64 stopped = -1;
        const SheetUnit::TWriteProgress stopHalfway = [&](int64_t done, int64_t all) {
            if (done < all / 2)
                return true;
            stopped = threadCpuMs();
            return false;
        };
        QString error;
        EXPECT_FALSE(SheetUnit::writeSheetFile(dir.filePath(QLatin1String(name)), format, QStringLiteral("Table1"),
                                               rows, error, stopHalfway));
        const qint64 after = threadCpuMs() - stopped;
        ASSERT_GE(stopped, 0) << name;
        EXPECT_LE(after, (stopped - start) / 10)
            << name << ": " << after << " ms after the stop, " << stopped - start << " ms before it";
    }
}

// The workbooks' rows are packed as they are written: nothing is packed after the last row, so a Cancel asked with
// every row done is the last question and ends the write, leaving nothing.
TEST(ExcelUnitSave, AStopAtTheLastRowEndsTheWrite)
{
    QTemporaryDir dir;
    for (const auto& [format, name] :
         {std::pair{ExcelUnit::FormatOds, "stop.ods"}, std::pair{ExcelUnit::FormatXlsx, "stop.xlsx"}}) {
        MadeRows rows(40000);
        int askedWhenDone = 0;
        const SheetUnit::TWriteProgress stopAtTheEnd = [&](int64_t done, int64_t all) {
            askedWhenDone += done == all;
            return done < all;
        };
        QString error;
        EXPECT_FALSE(SheetUnit::writeSheetFile(dir.filePath(QLatin1String(name)), format, QStringLiteral("Table1"),
                                               rows, error, stopAtTheEnd))
            << name;
        EXPECT_EQ(error, SheetUnit::writeCancelledError()) << name;
        EXPECT_EQ(askedWhenDone, 1) << name;
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << name;
    }
}

// What an export keeps beside the file while it writes is never more than the file itself: the workbooks pack the
// rows as they are written, so a share whose quota holds the file holds its write.
TEST(ExcelUnitSave, AnExportNeedsNoMoreRoomBesideTheFileThanTheFile)
{
    QTemporaryDir dir;
    constexpr int64_t Rows = 20000;
    for (const auto& [format, name] :
         {std::pair{ExcelUnit::FormatOds, "room.ods"}, std::pair{ExcelUnit::FormatXlsx, "room.xlsx"},
          std::pair{ExcelUnit::FormatCsv, "room.csv"}}) {
        const QString folder = dir.filePath(QLatin1String(name) + QStringLiteral(".d"));
        ASSERT_TRUE(QDir().mkpath(folder));
        MadeRows rows(Rows);
        qint64 most = 0;
        rows.onRow = [&](int64_t r) {
            if (r % 500 == 0 || r == Rows - 1)
                most = std::max(most, bytesBesideTarget(folder, QLatin1String(name)));
        };
        QString error;
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(SheetUnit::writeSheetFile(path, format, QStringLiteral("Table1"), rows, error))
            << name << error.toStdString();
        // The workbooks are packed into a file of their own beside the target; the text file is written unnamed.
        if (format != ExcelUnit::FormatCsv) {
            EXPECT_GT(most, 0) << name << ": nothing was seen written while the rows were read";
        }
        EXPECT_LE(most, QFileInfo(path).size()) << name;
    }
}

// An export over an existing file replaces it as every save does: the file keeps its permissions, and a link
// planted under its name is refused, never replaced, with nothing left beside it.
TEST(ExcelUnitSave, AnExportReplacesAFileAsEverySaveDoes)
{
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat st
        {
        };
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    };
    MadeRows rows(3);
    for (const auto& [format, ext] : {std::pair{ExcelUnit::FormatCsv, "csv"}, std::pair{ExcelUnit::FormatOds, "ods"},
                                      std::pair{ExcelUnit::FormatXlsx, "xlsx"}}) {
        const QString kept = dir.filePath(QStringLiteral("kept.") + QLatin1String(ext));
        const QString planted = dir.filePath(QStringLiteral("planted.") + QLatin1String(ext));
        writeFile(kept, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
        QString error;
        ASSERT_TRUE(SheetUnit::writeSheetFile(kept, format, QStringLiteral("Table1"), rows, error)) << ext;
        EXPECT_NE(readFile(kept), QByteArray("old")) << ext;
        EXPECT_EQ(modeOf(kept), 0640u) << ext;

        const QByteArray written = readFile(kept);
        ASSERT_TRUE(QFile::link(kept, planted));
        EXPECT_FALSE(SheetUnit::writeSheetFile(planted, format, QStringLiteral("Table1"), rows, error)) << ext;
        EXPECT_TRUE(QFileInfo(planted).isSymLink()) << ext;
        EXPECT_EQ(readFile(kept), written) << ext;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
                  (QStringList{QFileInfo(kept).fileName(), QFileInfo(planted).fileName()}))
            << ext;
        QFile::remove(planted);
        QFile::remove(kept);
    }
}

// A write stopped halfway (the user's Cancel) or failing leaves the old file as it was, a new name free, and
// nothing beside them.
TEST(ExcelUnitSave, AStoppedWriteLeavesTheOldFileAndNothingBesideIt)
{
    QTemporaryDir dir;
    for (const auto& [format, ext] : {std::pair{ExcelUnit::FormatCsv, "csv"}, std::pair{ExcelUnit::FormatOds, "ods"},
                                      std::pair{ExcelUnit::FormatXlsx, "xlsx"}}) {
        const QString kept = dir.filePath(QStringLiteral("kept.") + QLatin1String(ext));
        const QString fresh = dir.filePath(QStringLiteral("fresh.") + QLatin1String(ext));
        writeFile(kept, "old");
        MadeRows rows(5000);
        int64_t asked = 0;
        const SheetUnit::TWriteProgress stopHalfway = [&](int64_t done, int64_t all) {
            asked = done;
            return done < all / 2;
        };
        for (const QString& path : {kept, fresh}) {
            QString error;
            EXPECT_FALSE(SheetUnit::writeSheetFile(path, format, QStringLiteral("Table1"), rows, error, stopHalfway))
                << ext;
            EXPECT_EQ(error, SheetUnit::writeCancelledError()) << ext;
            EXPECT_EQ(asked, 2500) << ext << ": rows were written after the stop";
        }
        EXPECT_EQ(readFile(kept), QByteArray("old")) << ext;
        EXPECT_FALSE(QFileInfo::exists(fresh)) << ext;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(kept).fileName()})
            << ext;
        QFile::remove(kept);
    }
}
