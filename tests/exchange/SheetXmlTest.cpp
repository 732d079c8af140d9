/*
 * Checks the XML scanner behind the spreadsheet readers, and the readers on top of it, by
 * comparing what they give with strings written out by hand. Two routes run side by side: the cell
 * tests pack XML into small xlsx or ods files, read them back and flatten the sheet with cellsOf,
 * while the scanner tests feed bytes straight to a TSheetXml and flatten its tokens with tokensOf.
 * Byte sources that drip, fail or record the size of requests let a test choose where a read cuts
 * the input. Expected texts therefore depend on the exact format of the two flatteners, and xlsx
 * cases also on the order of entries in the shared style and string parts.
 */
#include "exchange/SheetXml.h"

#include "exchange/SheetUnit.h"
#include "tests/exchange/ZipParts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTime.h"
#include "tests/support/WideXml.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

using morvek::test::writeZip;
using SheetUnit::TSheetXml;

namespace {

// The cells holding text as "A1=text", row by row, joined by " | ".
QString cellsOf(const SheetUnit::TSheet& sheet)
{
    // The result is one flat string, so a whole sheet can be compared with a literal in a case
    // table. A sheet without any text gives the empty string, which is what the case without a
    // table expects.
    QStringList cells;
    for (int32_t r = 0; r < sheet.rowCount(); ++r) {
        const auto& row = sheet.row(r);
        for (size_t c = 0; c < row.size(); ++c) {
            // Empty cells leave no trace, so an absent cell and a cell holding an empty text look
            // the same here. What still shows is position: a cell after a gap keeps its own name,
            // as E1 does after B1.
            if (row[c].isEmpty())
                continue;
            QString name;
            // Column letters count from 1 and have no zero digit, hence the minus one in both
            // steps. Column index 25 gives n = 26: the letter is 'A' + 25 = Z and n becomes 0.
            // Index 26 gives n = 27: first A, then n = 1 gives another A in front, so AA.
            for (int64_t n = int64_t(c) + 1; n > 0; n = (n - 1) / 26)
                name.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
            // The row index counts from 0 while cell names count from 1. The text goes in
            // unescaped, so line ends and trailing blanks are part of the comparison.
            cells << name + QString::number(r + 1) + QLatin1Char('=') + row[c];
        }
    }
    return cells.join(QStringLiteral(" | "));
}

// The text as a C++ literal, to show what a reader gave.
std::string literal(const QString& text)
{
    // Line ends decide several cases, and a raw CR or LF in a failure message could not be told
    // apart. Written as escapes, the message shows which one the reader gave.
    std::string out = "\"";
    // The loop runs over UTF-8 bytes, not characters. That is sound because the escaped characters
    // are all ASCII, and no byte of a longer UTF-8 sequence has an ASCII value; such bytes pass
    // through the last branch unchanged.
    for (char c : text.toStdString()) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// A cell's s attribute is an index into cellXfs, so the order of the xf entries matters: 0 is
// general, 1 the built-in date format 14, 2 the time hh:mm, 3 six padded digits, 4 a day format
// whose quoted h is literal text. Index 9 is used by one case to point past the list, where the
// number is read plain. The count of numFmts says 2 though three follow, and style 4 still has to
// find the third.
const QByteArray StylesXml =
    "<styleSheet><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"hh:mm\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"000000\"/><numFmt numFmtId=\"166\" formatCode=\"dd/mm/yyyy&quot; h&quot;\"/>"
    "</numFmts><cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs></styleSheet>";

// A cell of type s names an entry here by its position. Entry 0 is plain; 1 joins two runs and
// must leave out the phonetic text in rPh; 2 turns _x000D_ into a CR, which with the newline after
// it makes "\r\n"; 3 is empty; 4 joins a CDATA section with the text behind it and drops the
// blanks around the t element. Adding an entry anywhere but at the end shifts the indexes the
// cases use.
const QByteArray SharedStringsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"5\" uniqueCount=\"5\">"
    "<si><t>Müller</t></si>"
    "<si><r><rPr><b/></rPr><t>Fett</t></r><r><t xml:space=\"preserve\"> und normal </t></r>"
    "<rPh sb=\"0\" eb=\"1\"><t>yomi</t></rPh></si>"
    "<si><t>Zeile_x000D_\nzwei &amp; &lt;drei&gt; &#228;&#x20AC;</t></si>"
    "<si><t/></si>"
    "<si>\n  <t><![CDATA[<roh> & ]]>fertig</t><!-- note --></si>"
    "</sst>";

// Packs a sheet part with the fixed styles and shared strings into a new xlsx file and returns its
// path. The parts are found the way a real workbook lays them out: the workbook names rId1, the
// relations turn that into a path, and the sheet is read from there. With date1904 set, the
// workbook asks for days counted from 1904.
QString xlsxFile(const QTemporaryDir& dir, const QByteArray& sheetData, bool date1904 = false)
{
    // The counter gives each call a file name of its own, so files from earlier cases in the same
    // directory are not overwritten. It runs on across tests, which does no harm as names need
    // only differ within a directory.
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("f%1.xlsx").arg(++n));
    const QByteArray workbook = "<workbook xmlns:r=\"urn:r\">" +
                                QByteArray(date1904 ? "<workbookPr date1904=\"1\"/>" : "") +
                                "<sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>";
    // The targets are written in both permitted ways: the sheet and the shared strings relative to
    // xl/, the styles with a leading slash from the root of the package. The date cases fail if
    // the second form is not resolved, as their cells would then be plain numbers.
    const QByteArray rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"/xl/styles.xml\"/></Relationships>";
    // A case may give bare rows, which are wrapped in a worksheet, or a whole part, which is
    // stored untouched. Anything that begins with '<' but not with "<row" or "<c" counts as a
    // whole part, so "<worksheet>", "<?xml" and "<x:worksheet" go in as they are. A fragment that
    // starts with some other element would miss its wrapping.
    const QByteArray sheet = sheetData.startsWith('<') && !sheetData.startsWith("<row") && !sheetData.startsWith("<c")
                                 ? sheetData
                                 : "<worksheet xmlns=\"urn:main\"><sheetData>" + sheetData + "</sheetData></worksheet>";
    writeZip(path, {{"xl/workbook.xml", workbook},
                    {"xl/_rels/workbook.xml.rels", rels},
                    {"xl/sharedStrings.xml", SharedStringsXml},
                    {"xl/styles.xml", StylesXml},
                    {"xl/worksheets/sheet1.xml", sheet}});
    return path;
}

// The counterpart of xlsxFile for ods: bare table content is put inside one table of a full
// document, while content starting with "<?" or "<office" is stored as it stands. The second form
// is needed where the case is about the document around the table, such as a second table, a
// missing end or a document type.
QString odsFile(const QTemporaryDir& dir, const QByteArray& tableContent)
{
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("f%1.ods").arg(++n));
    const QByteArray content =
        tableContent.startsWith("<?") || tableContent.startsWith("<office")
            ? tableContent
            : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
              "<table:table table:name=\"T\">" +
                  tableContent + "</table:table></office:spreadsheet></office:body></office:document-content>";
    writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
    return path;
}

// Hands the bytes out a few at a time (after a first read of up to first bytes), or fails after a given count.
class TDripSource : public SheetUnit::TXmlSource
{
public:
    // With the defaults nothing fails and the first read is no larger than the others. A negative
    // failAt switches the failure off, and a first smaller than step has no effect, because the
    // larger of the two is taken.
    TDripSource(QByteArray bytes, int64_t step, int64_t failAt = -1, int64_t first = 0)
        : m_bytes(std::move(bytes)), m_step(step), m_failAt(failAt), m_first(first)
    {
    }
    int64_t read(char* to, int64_t max) override
    {
        // The failure is checked before anything is handed out and depends on the bytes already
        // given, not on the number of calls. Once reached it repeats on each further read, since
        // m_at no longer moves.
        if (m_failAt >= 0 && m_at >= m_failAt)
            return -1;
        // Three limits apply: the room the caller offers, the size of this step, and what is left.
        // With step 1 and first 255 * 1024, the first call gives up to 261120 bytes and the later
        // ones a single byte. When nothing is left the result is 0, which marks the end of the
        // part, as opposed to -1 for a failure.
        const int64_t n =
            std::min({max, m_at == 0 ? std::max(m_step, m_first) : m_step, int64_t(m_bytes.size()) - m_at});
        std::memcpy(to, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

private:
    QByteArray m_bytes;
    int64_t m_step;
    int64_t m_failAt;
    int64_t m_first;
    int64_t m_at = 0;
};

// Every token as a line: "<name a=value>", "</name>", "'text'", or "error: why" at the end.
QStringList tokensOf(TSheetXml& xml, std::initializer_list<const char*> attributes = {"r", "t", "c"})
{
    QStringList out;
    // The bound turns a scanner that never reaches its end into a failing comparison with "no end"
    // as the last line, instead of a test that hangs. A document with 100000 tokens or more would
    // hit it too.
    for (int guard = 0; guard < 100000; ++guard) {
        switch (xml.next()) {
        case TSheetXml::Token::StartElement: {
            // The name comes without its namespace prefix, so x:root is listed as <root>. The view
            // it returns carries a length and is converted with that length, not as a terminated
            // string.
            QString line = QLatin1Char('<') + QString::fromUtf8(xml.name().data(), qsizetype(xml.name().size()));
            for (const char* a : attributes) {
                const std::string_view v = xml.attribute(a);
                // Attributes that are missing and attributes with an empty value are both left out
                // of the line, so these lists cannot tell the two apart. They follow the order
                // asked for, not the order in the document.
                if (!v.empty())
                    line += QStringLiteral(" %1=%2").arg(QLatin1String(a),
                                                         QString::fromUtf8(v.data(), qsizetype(v.size())));
            }
            out << line + QLatin1Char('>');
            break;
        }
        case TSheetXml::Token::EndElement:
            out << QStringLiteral("</") + QString::fromUtf8(xml.name().data(), qsizetype(xml.name().size())) +
                       QLatin1Char('>');
            break;
        // Each text token becomes a line of its own, so the lists also pin where the scanner
        // splits a text, for instance between character data and a CDATA section. appendText adds
        // to the string it is given, hence a fresh one for each token.
        case TSheetXml::Token::Text: {
            QString text;
            xml.appendText(text);
            out << QLatin1Char('\'') + text + QLatin1Char('\'');
            break;
        }
        case TSheetXml::Token::End:
            return out;
        // The list stops at the first error, after the tokens that came before it. Tests look at
        // the last entry for the fault and ask the scanner itself for the reason.
        case TSheetXml::Token::Error:
            out << QStringLiteral("error");
            return out;
        }
    }
    out << QStringLiteral("no end");
    return out;
}

// One row of the case table: a document or fragment and the flat text its sheet should give. The
// marker "!" cannot be mistaken for a sheet, because a sheet's text is either empty or starts with
// a cell name.
struct TFragment
{
    const char* what;
    bool ods;
    // Either a fragment or a whole part; the file builders tell them apart by how it begins. The
    // value "1904" is no XML but a marker that selects a fixed row in a workbook with 1904 dates.
    QByteArray xml;
    // The cells the reader gives ("A1=text | B1=text"), or "!" when it refuses the part.
    const char* cells;
};

} // namespace

// Small parts with the cases the sheet readers meet, each with the cells the readers gave before they scanned
// the XML themselves.
TEST(SheetXmlCells, FragmentsReadToTheCellsTheyGaveBefore)
{
    // Some expected values show a rule. 123456789012345678 comes back as 123456789012345680, since
    // numbers pass through a double. Serial day 44197 is 2021-01-01 and a fraction of .5 is noon.
    // A cell without a reference follows the one before it, so after E1 comes F1, and a row
    // without a number after row 5 is row 6. In ods a number keeps its zeros only when one
    // paragraph shows the same digits: 1350 shown as 001350 keeps them, 1.350 does not.
    const TFragment cases[] = {
        // xlsx numbers
        {"whole numbers", false,
         "<row r=\"1\"><c r=\"A1\"><v>42</v></c><c r=\"B1\"><v>007</v></c><c r=\"C1\"><v>-12</v></c>"
         "<c r=\"D1\"><v>123456789012345678</v></c></row>",
         "A1=42 | B1=7 | C1=-12 | D1=123456789012345680"},
        {"decimals", false,
         "<row r=\"1\"><c r=\"A1\"><v>3.50</v></c><c r=\"B1\"><v>1e3</v></c><c r=\"C1\"><v> 12 </v></c>"
         "<c r=\"D1\"><v>-0</v></c><c r=\"E1\"><v>0.1</v></c><c r=\"F1\"><v>abc</v></c><c r=\"G1\"><v>1e400</v></c>"
         "</row>",
         "A1=3.5 | B1=1000 | C1=12 | D1=0 | E1=0.1 | F1=abc | G1=1e400"},
        {"dates times and padded numbers", false,
         "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>44197</v></c><c r=\"B1\" s=\"1\"><v>44197.5</v></c>"
         "<c r=\"C1\" s=\"2\"><v>0.25</v></c><c r=\"D1\" s=\"3\"><v>1350</v></c><c r=\"E1\" s=\"3\"><v>-5</v></c>"
         "<c r=\"F1\" s=\"4\"><v>44197</v></c><c r=\"G1\" s=\"9\"><v>44197</v></c><c r=\"H1\" s=\"1\"><v>x</v></c>"
         "</row>",
         "A1=2021-01-01 | B1=2021-01-01 12:00:00 | C1=06:00:00 | D1=001350 | E1=-000005 | F1=2021-01-01 | G1=44197 | "
         "H1=x"},
        {"days from 1904", false, "1904", "A1=1904-01-01 | B1=1904-01-02 18:00:00"},
        {"shared strings and rich text runs", false,
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
         "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c><c r=\"F1\" t=\"s\"><v>99</v></c>"
         "<c r=\"G1\" t=\"s\"><v>x</v></c></row>",
         "A1=Müller | B1=Fett und normal  | C1=Zeile\r\nzwei & <drei> ä€ | E1=<roh> & fertig"},
        {"inline strings", false,
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a&amp;b &lt;&#228;&#x20AC;&quot;&apos;&gt;</t></is></c>"
         "<c r=\"B2\" t=\"inlineStr\"><is><r><t>eins</t></r><r><rPr><i/></rPr><t xml:space=\"preserve\"> zwei</t></r>"
         "</is></c><c r=\"C2\"><is><t>ohne Typ</t></is></c><c r=\"D2\" t=\"inlineStr\"><is><t>  Rand  </t></is></c>"
         "<c r=\"E2\" t=\"inlineStr\"><is><t>a_x0009_b_x00zz_c</t></is></c></row>",
         "A2=a&b <ä€\"'> | B2=eins zwei | C2=ohne Typ | D2=  Rand   | E2=a\tb_x00zz_c"},
        {"formulas errors booleans and iso dates", false,
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>A2&amp;\"x\"</f><v>5x</v></c><c r=\"B1\" "
         "t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
         "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"b\"><v>0</v></c><c r=\"E1\" "
         "t=\"d\"><v>2021-03-05T10:00:00</v></c>"
         "<c r=\"F1\"><f>1+1</f><v>2</v></c><c r=\"G1\"><f>1+1</f></c></row>",
         "A1=5x | B1=#DIV/0! | C1=TRUE | D1=FALSE | E1=2021-03-05 | F1=2"},
        {"cells and rows without references", false,
         "<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
         "<row><c><v>7</v></c></row><row r=\"5\"><c><v>9</v></c></row><row><c "
         "t=\"inlineStr\"><is><t>x</t></is></c></row>",
         "A1=1 | B1=2 | E1=5 | F1=6 | A2=7 | A5=9 | A6=x"},
        {"empty cells", false,
         "<row r=\"1\"><c r=\"A1\"/><c r=\"B1\"><v></v></c><c r=\"C1\" t=\"inlineStr\"><is><t></t></is></c>"
         "<c r=\"D1\"><v>1</v></c></row><row r=\"3\"/><row r=\"4\"></row>",
         "D1=1"},
        {"markup between the cells", false,
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!-- made by hand -->"
         "<worksheet xmlns=\"urn:main\" xmlns:x14ac=\"urn:x14ac\"><dimension ref=\"A1:B2\"/><sheetViews>"
         "<sheetView workbookViewId=\"0\"/></sheetViews><cols><col min=\"1\" max=\"2\" width=\"9\"/></cols>"
         "<sheetData>\n  <row r=\"1\" spans=\"1:2\" x14ac:dyDescent=\"0.25\">\n    <c r=\"A1\" t=\"inlineStr\">"
         "<is><t><![CDATA[<b>&amp;</b>]]></t></is></c><?pi data?><c r=\"B1\"><v><!-- c -->1<![CDATA[2]]></v></c>"
         "</row>\n</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"
         "<extLst><ext uri=\"x\"><c r=\"Z9\"><v>7</v></c></ext></extLst></worksheet>",
         "A1=<b>&amp;</b> | B1=12 | Z9=7"},
        {"line ends in texts and references in attributes", false,
         "<row r=\"&#49;\"><c r=\"A&#x31;\" t=\"inline&#83;tr\"><is><t>a\r\nb\rc\nd&#13;e</t></is></c>"
         "<c r='B1' t='inlineStr'><is><t>einfach</t></is></c></row>",
         "A1=a\nb\nc\nd\re | B1=einfach"},
        {"prefixed elements", false,
         "<x:worksheet xmlns:x=\"urn:main\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is>"
         "<x:t>p</x:t></x:is></x:c><x:c r=\"B1\"><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>",
         "A1=p | B1=2"},
        {"a prefixed attribute is another attribute", false,
         "<row r=\"1\"><c r=\"A1\" x:t=\"d\"><v>2020-01-01T00:00:00</v></c></row>", "A1=2020-01-01T00:00:00"},
        {"lower-case and long cell references", false,
         "<row r=\"1\"><c r=\"b1\"><v>1</v></c><c r=\"AA1\"><v>2</v></c></row>", "B1=1 | AA1=2"},
        {"mismatched tags", false, "<row r=\"1\"><c r=\"A1\"><v>1</c></v></row>", "!"},
        {"unknown entity", false, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>", "!"},
        {"unknown entity in an unread element", false, "<row r=\"1\"><c r=\"A1\"><f>&bogus;</f><v>1</v></c></row>",
         "!"},
        {"cut short", false, "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>", "!"},
        {"row zero", false, "<row r=\"0\"><c><v>1</v></c></row>", "!"},
        {"bad cell reference", false, "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>", "!"},
        {"element in a value", false, "<row r=\"1\"><c r=\"A1\"><v>1<b/></v></c></row>", "!"},
        {"character reference to a control character", false,
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#1;</t></is></c></row>", "!"},
        {"control character", false, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\x01</t></is></c></row>", "!"},
        {"bytes that are no UTF-8", false, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\xFC</t></is></c></row>",
         "!"},
        {"text after the root", false, "<worksheet><sheetData/></worksheet>tail", "!"},
        {"second root", false, "<worksheet><sheetData/></worksheet><worksheet/>", "!"},
        {"unquoted attribute", false, "<row r=1><c><v>1</v></c></row>", "!"},
        {"repeated attribute", false, "<row r=\"1\" r=\"2\"><c><v>1</v></c></row>", "!"},
        {"'<' in an attribute", false, "<row r=\"1<\"><c><v>1</v></c></row>", "!"},
        {"unclosed comment", false, "<worksheet><sheetData><!-- no end </sheetData></worksheet>", "!"},
        // ods
        {"ods typed cells", true,
         "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"3.50\"><text:p>3,5</text:p>"
         "</table:table-cell><table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25%"
         "</text:p></table:table-cell><table:table-cell office:value-type=\"currency\" office:currency=\"EUR\" "
         "office:value=\"12\"><text:p>12,00 €</text:p></table:table-cell><table:table-cell office:value-type=\"date\" "
         "office:date-value=\"2021-03-05\"><text:p>05.03.21</text:p></table:table-cell><table:table-cell "
         "office:value-type=\"date\" office:date-value=\"2021-03-05T10:20:30\"><text:p>x</text:p></table:table-cell>"
         "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H30M05S\"><text:p>12:30</text:p>"
         "</table:table-cell><table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>"
         "WAHR</text:p></table:table-cell><table:table-cell office:value-type=\"boolean\" "
         "office:boolean-value=\"false\"/><table:table-cell office:value-type=\"float\" office:value=\"x\"><text:p>"
         "shown</text:p></table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"  \"/>"
         "</table:table-row>",
         "A1=3.5 | B1=0.25 | C1=12 | D1=2021-03-05 | E1=2021-03-05 10:20:30 | F1=12:30:05 | G1=TRUE | H1=FALSE | "
         "I1=shown"},
        {"ods zero-padded numbers", true,
         "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1350\"><text:p>001350</text:p>"
         "</table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"1350\"><text:p>1.350</text:p>"
         "</table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"-7\"><text:p>-07</text:p>"
         "</table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"7\"><text:p>07</text:p>"
         "<text:p>07</text:p></table:table-cell></table:table-row>",
         "A1=001350 | B1=1350 | C1=-07 | D1=7"},
        {"ods paragraphs", true,
         "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s/>b<text:s text:c=\"3\"/>c"
         "<text:tab/>d<text:line-break/>e</text:p><text:p/><text:h>Kopf</text:h></table:table-cell>"
         "<table:table-cell><text:p>In <text:span text:style-name=\"T1\">Spanne <text:a xlink:href=\"x\">Link</text:a>"
         "</text:span> Ende<office:annotation><text:p>Notiz</text:p></office:annotation><draw:frame><draw:text-box>"
         "<text:p>Rahmen</text:p></draw:text-box></draw:frame></text:p></table:table-cell><table:table-cell>"
         "<text:p>  Blanks \n kept  </text:p></table:table-cell><table:table-cell><text:p>&amp;&lt;&#x41;&#66;</text:p>"
         "<text:p><![CDATA[<cdata>]]></text:p></table:table-cell><table:table-cell><office:annotation><text:p>nur Notiz"
         "</text:p></office:annotation></table:table-cell><table:table-cell><text:list><text:list-item><text:p>liste"
         "</text:p></text:list-item></text:list></table:table-cell></table:table-row>",
         "A1=a b   c\td\ne\n\nKopf | B1=In Spanne Link Ende | C1=  Blanks \n kept   | D1=&<AB\n<cdata>"},
        {"ods repeats", true,
         "<table:table-column table:number-columns-repeated=\"5\"/><table:table-row table:number-rows-repeated=\"2\">"
         "<table:table-cell table:number-columns-repeated=\"2\"><text:p>r</text:p></table:table-cell>"
         "<table:table-cell "
         "table:number-columns-repeated=\"3\"/><table:table-cell><text:p>e</text:p></table:table-cell>"
         "</table:table-row><table:table-row table:number-rows-repeated=\"3\"><table:table-cell "
         "table:number-columns-repeated=\"9\"/></table:table-row><table:table-row><table:covered-table-cell>"
         "<text:p>c</text:p></table:covered-table-cell><table:table-cell table:number-columns-repeated=\"x\"><text:p>"
         "one</text:p></table:table-cell><table:table-cell table:number-columns-repeated=\"0\"><text:p>zero</text:p>"
         "</table:table-cell></table:table-row>",
         "A1=r | B1=r | F1=e | A2=r | B2=r | F2=e | A6=c | B6=one | C6=zero"},
        {"ods row groups and header rows", true,
         "<table:table-header-columns><table:table-column/></table:table-header-columns><table:table-header-rows>"
         "<table:table-row><table:table-cell><text:p>h</text:p></table:table-cell></table:table-row>"
         "</table:table-header-rows><table:table-row-group><table:table-row><table:table-cell><text:p>g</text:p>"
         "</table:table-cell></table:table-row><table:table-rows><table:table-row><table:table-cell><text:p>rs</text:p>"
         "</table:table-cell></table:table-row></table:table-rows></table:table-row-group><table:named-expressions/>"
         "<table:table-row><table:table-cell/><table:table-cell><text:p>x</text:p></table:table-cell></"
         "table:table-row>",
         "A1=h | A2=g | A3=rs | B4=x"},
        {"ods only the first table", true,
         "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
         "<office:body><office:spreadsheet><table:table><table:table-row><table:table-cell><text:p>1</text:p>"
         "</table:table-cell></table:table-row></table:table><table:table><table:table-row><table:table-cell><text:p>2"
         "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
         "</office:document-content>",
         "A1=1"},
        {"ods what follows the table is not read", true,
         "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
         "<office:body><office:spreadsheet><table:table><table:table-row><table:table-cell><text:p>1</text:p>"
         "</table:table-cell></table:table-row></table:table><broken &bad; </office:spreadsheet>",
         "A1=1"},
        {"ods no table", true,
         "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\"><office:body/></office:document-content>",
         ""},
        {"ods mismatched tags", true,
         "<table:table-row><table:table-cell><text:p>1</text:span></table:table-cell>"
         "</table:table-row>",
         "!"},
        {"ods unknown entity", true,
         "<table:table-row><table:table-cell><text:p>&euro;</text:p></table:table-cell>"
         "</table:table-row>",
         "!"},
        {"ods cut short", true,
         "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
         "<office:body><office:spreadsheet><table:table><table:table-row><table:table-cell><text:p>1",
         "!"},
        {"ods document type", true,
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaa\">]><office:document-content xmlns:office=\"o\">"
         "</office:document-content>",
         "!"},
    };
    QTemporaryDir dir;
    for (const TFragment& c : cases) {
        // A new sheet and error for each case, so neither cells nor a message from the case before
        // can make this one pass.
        SheetUnit::TSheet sheet;
        QString error;
        bool ok = false;
        if (c.ods) {
            ok = SheetUnit::readOdsFile(odsFile(dir, c.xml), sheet, error);
        } else if (c.xml == "1904") {
            // The same style as in the other date cases, but day 0 is now 1904-01-01, and 1.75 is
            // one day and 18 hours later: 1904-01-02 18:00:00.
            ok = SheetUnit::readXlsxFile(
                xlsxFile(dir, "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>1.75</v></c></row>",
                         true),
                sheet, error);
        } else {
            ok = SheetUnit::readXlsxFile(xlsxFile(dir, c.xml), sheet, error);
        }
        // A refusal is folded into the compared text, so a file that should be read but is refused
        // fails here as "!", and the message then carries the reader's own reason.
        const QString got = ok ? cellsOf(sheet) : QStringLiteral("!");
        EXPECT_EQ(got, QString::fromUtf8(c.cells))
            << c.what << "\n  gave " << literal(got) << "  " << error.toStdString();
        // Refusing a file is not enough: the reader has to say why. The wording is left open here
        // and is checked in the scanner tests.
        if (!ok) {
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
    }
}

// The scanner gives the same tokens whether a part comes whole or a few bytes at a time, so a token cut by a
// read of the zip stream is put together again; and a read that fails ends the scan in an error.
TEST(SheetXmlScanner, TokensAreTheSameHoweverTheBytesArrive)
{
    // One document with the places where a cut could hurt: a byte order mark, references in an
    // attribute and in text, characters of two and three bytes, a CR LF pair, a lone CR and a
    // CDATA section. By the rules of XML the tab in the attribute becomes a blank and both kinds
    // of line end become a newline. The declaration, the comment, the processing instruction and
    // the blanks outside the root give no tokens.
    const QByteArray part = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- a comment - with a dash -->"
                            "<x:root xmlns:x=\"urn:x\"><row r=\"1&#48;\" t = 'a&amp;b\tc' c=\"\"><c r=\"A1\"/>"
                            "Text &lt;with&gt; refs &#xE4;&#246; and\r\nline ends\r<![CDATA[<raw> &amp; \r\n]]><?pi ?>"
                            "<t>Größe €</t></row><empty/></x:root>\n";
    TSheetXml whole(part);
    const QStringList expected = tokensOf(whole);
    // This list is what the dripped runs are measured against, so the test stops here if it is
    // wrong. The empty element gives both a start and an end token, c="" is missing because
    // tokensOf leaves out empty values, and the CDATA section keeps its &amp; as written.
    ASSERT_EQ(expected,
              (QStringList{QStringLiteral("<root>"), QStringLiteral("<row r=10 t=a&b c>"), QStringLiteral("<c r=A1>"),
                           QStringLiteral("</c>"), QStringLiteral("'Text <with> refs äö and\nline ends\n'"),
                           QStringLiteral("'<raw> &amp; \n'"), QStringLiteral("<t>"), QStringLiteral("'Größe €'"),
                           QStringLiteral("</t>"), QStringLiteral("</row>"), QStringLiteral("<empty>"),
                           QStringLiteral("</empty>"), QStringLiteral("</root>")}));
    // Step 1 cuts between all bytes, inside the byte order mark as well as inside "\r\n". The odd
    // steps drift against the markup, so their cuts fall in other places, and 64 leaves short
    // tokens whole within a read.
    for (int64_t step : {1, 2, 3, 5, 7, 64}) {
        TDripSource source(part, step);
        TSheetXml xml(source);
        EXPECT_EQ(tokensOf(xml), expected) << "step " << step;
    }
    // The source gives 48 bytes in steps of at most 16 and then fails. Byte 48 lies just inside
    // the comment, so the scanner has to report the failed read and not an unclosed comment.
    TDripSource failing(part, 16, 48);
    TSheetXml xml(failing);
    EXPECT_EQ(tokensOf(xml).last(), QStringLiteral("error"));
    EXPECT_TRUE(xml.errorString().contains(QStringLiteral("could not be read"))) << xml.errorString().toStdString();
}

// Each fault ends the scan in an error that names it, and the scanner stays there.
TEST(SheetXmlScanner, MalformedPartsEndInAnErrorNamingTheFault)
{
    // Pairs of a faulty part and words its message must contain. The byte cases cover the ways
    // UTF-8 goes wrong: C0 AF is an overlong form, ED A0 80 a surrogate, F4 90 80 80 lies past
    // U+10FFFF, and E4 B8 or E4 breaks off early. &#99999999999; does not fit in 32 bits and has
    // to be refused rather than wrapped into some other character.
    const struct
    {
        QByteArray xml;
        const char* reason;
    } cases[] = {
        {"", "premature end"},
        {"  \n ", "premature end"},
        {"<a>", "premature end"},
        {"<a><b></a>", "</a> does not close <b>"},
        {"</a>", "an end tag without its start"},
        {"<a></a></a>", "an end tag without its start"},
        {"<a/><b/>", "a second root element"},
        {"x<a/>", "text before the document"},
        {"<a/>x", "text after the document"},
        {"<a>&nbsp;</a>", "an undeclared entity: nbsp"},
        {"<a>&amp</a>", "a reference without its end"},
        {"<a>&#;</a>", "a character reference XML does not allow"},
        {"<a>&#x;</a>", "a character reference XML does not allow"},
        {"<a>&#xD800;</a>", "a character reference XML does not allow"},
        {"<a>&#x110000;</a>", "a character reference XML does not allow"},
        {"<a>&#99999999999;</a>", "a character reference XML does not allow"},
        {"<a>&#0;</a>", "a character reference XML does not allow"},
        {"<a b=\"&bad;\"/>", "an undeclared entity: bad"},
        {"<a>\x01</a>", "a character XML does not allow"},
        {"<a>\xC0\xAF</a>", "not UTF-8"},
        {"<a>\xED\xA0\x80</a>", "not UTF-8"},
        {"<a>\xF4\x90\x80\x80</a>", "not UTF-8"},
        {"<a>\xE4\xB8</a>", "not UTF-8"},
        {"<a>\xE4", "not UTF-8"},
        {"<a><![CDATA[x</a>", "unclosed CDATA section"},
        {"<![CDATA[x]]><a/>", "a CDATA section outside the document"},
        {"<a><!-- x </a>", "unclosed comment"},
        {"<?pi <a/>", "unclosed processing instruction"},
        {"<!DOCTYPE a [<!ENTITY e \"eeee\">]><a>&e;</a>", "document type declarations are refused"},
        {"<a><!ELEMENT b></a>", "unknown markup"},
        {"<1a/>", "a bad element name"},
        {"<a></1a>", "a bad end tag"},
        {"<a b=1/>", "an attribute value without quotes"},
        {"<a b/>", "an attribute without a value"},
        {"<a b=\"1\"c=\"2\"/>", "a bad character in a tag"},
        {"<a b=\"1\" b=\"2\"/>", "a repeated attribute"},
        {"<a b=\"<\"/>", "'<' in an attribute value"},
        {"<a <b/>", "'<' in a tag"},
        {"<a b=\"1", "unclosed start tag"},
        {"<a><!-- x -- y --></a>", "'--' in a comment"},
        {"<a><!-- x ---></a>", "'--' in a comment"},
        {"<a></a", "unclosed end tag"},
    };
    for (const auto& c : cases) {
        // The two extremes: one byte per read, where the scanner has to wait for more in the
        // middle of the fault, and the whole part in one read. Both must name the same fault, so a
        // cut must not turn, say, an undeclared entity into an unfinished one.
        for (int64_t step : {int64_t(1), int64_t(1) << 20}) {
            TDripSource source(c.xml, step);
            TSheetXml xml(source);
            const QStringList tokens = tokensOf(xml);
            EXPECT_EQ(tokens.last(), QStringLiteral("error")) << c.xml.toStdString() << " step " << step;
            EXPECT_TRUE(xml.errorString().contains(QLatin1String(c.reason)))
                << c.xml.toStdString() << ": " << xml.errorString().toStdString();
            // Asking again after an error must give the error again. Loops that call next until
            // they see an end rely on it.
            EXPECT_EQ(xml.next(), TSheetXml::Token::Error);
        }
    }
    // A tag, an end tag or a processing instruction longer than any a sheet needs is refused, not held.
    const QByteArray longMarkup[] = {"<a b=\"" + QByteArray(TSheetXml::MaxTagBytes, 'x') + "\"/>",
                                     "<a></a" + QByteArray(TSheetXml::MaxTagBytes, ' ') + ">",
                                     "<?pi " + QByteArray(TSheetXml::MaxTagBytes, ' ') + "?><a/>"};
    // The filler alone is already MaxTagBytes long, so the characters around it push each piece of
    // markup over the limit. Without the limit all three would be well formed, which makes the
    // length the sole reason for refusal.
    for (const QByteArray& part : longMarkup) {
        TSheetXml xml(part);
        // A failure prints the first eight bytes, enough to tell the three parts apart without
        // writing megabytes to the log.
        EXPECT_EQ(tokensOf(xml).last(), QStringLiteral("error")) << part.left(8).toStdString();
        EXPECT_TRUE(xml.errorString().contains(QLatin1String("markup longer than 16 MB")))
            << xml.errorString().toStdString();
    }
}

// Repeated attributes are found among many as among few, and an element with 200,000 attributes (a few hundred
// kilobytes zipped) is scanned in a fraction of a second of this thread's time, where comparing every pair took
// most of a minute.
TEST(SheetXmlScanner, RepeatedAttributesAreFoundAmongManyInLinearTime)
{
    const struct
    {
        // The number of attributes named n0, n1 and so on; the r attribute added behind them is
        // not counted.
        int count;
        int repeatOf; // the last attribute repeats this one's name, -1 for none
    } cases[] = {{3, -1}, {3, 0}, {17, -1}, {17, 5}, {200000, -1}, {200000, 0}, {200000, 199998}};
    for (const auto& c : cases) {
        QByteArray part = "<a";
        // Names count up, and the last one takes the number of an earlier one when a repeat is
        // wanted. For {17, 5} the tag has n0 to n15 and then n5 again. In the large cases a repeat
        // of 0 puts the two farthest apart, and 199998 makes them neighbours.
        for (int i = 0; i < c.count; ++i)
            part += " n" + QByteArray::number(i == c.count - 1 && c.repeatOf >= 0 ? c.repeatOf : i) + "=\"\"";
        // The values above are empty and would not show in the token list. This one does, and it
        // proves that an attribute behind 200000 others can still be looked up.
        part += " r=\"x\"/>";
        // The clock starts after the part is built, so the limit covers scanning and listing
        // alone. Comparing each pair of 200000 names would take about 20 billion comparisons, far
        // beyond two seconds.
        const qint64 start = morvek::test::threadCpuMs();
        TSheetXml xml(part);
        const QStringList tokens = tokensOf(xml);
        EXPECT_LT(morvek::test::threadCpuMs() - start, 2000) << c.count;
        if (c.repeatOf < 0) {
            EXPECT_EQ(tokens, (QStringList{QStringLiteral("<a r=x>"), QStringLiteral("</a>")})) << c.count;
        } else {
            // The error is the whole list: a tag with a repeated attribute gives no start token,
            // not even with the attributes read before the repeat.
            EXPECT_EQ(tokens, QStringList{QStringLiteral("error")}) << c.count << " " << c.repeatOf;
            EXPECT_TRUE(xml.errorString().contains(QStringLiteral("a repeated attribute")));
        }
    }
}

// A text longer than a read comes out in pieces that join to the text: whatever stands where a piece ends (a
// character of several bytes, a reference, a line end, the start of "]]>") reads as in one piece, and the scanner
// never asks for more room than a few reads, however many megabytes of blanks a part inflates to.
TEST(SheetXmlScanner, LongTextsComeInPiecesAndTheBufferStaysSmall)
{
    // Hands out as much as is asked for and remembers the largest request. The scanner asks for
    // what its buffer has room for, so that number stands in for the size of the buffer.
    class TWatchedSource : public SheetUnit::TXmlSource
    {
    public:
        explicit TWatchedSource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
        int64_t read(char* to, int64_t max) override
        {
            largestAsked = std::max(largestAsked, max);
            const int64_t n = std::min(max, int64_t(m_bytes.size()) - m_at);
            std::memcpy(to, m_bytes.constData() + m_at, size_t(n));
            m_at += n;
            return n;
        }
        int64_t largestAsked = 0;

    private:
        QByteArray m_bytes;
        int64_t m_at = 0;
    };
    // The text of the "t" elements as the scanner hands it out.
    const auto textOf = [](TSheetXml& xml) {
        QString read;
        bool inText = false;
        // The loop needs both conditions, because after an error next keeps returning the error
        // and never reaches the end. Texts outside a t element are scanned but not collected,
        // which is how the long blanks around it drop out.
        while (xml.next() != TSheetXml::Token::End && !xml.hasError()) {
            if (xml.token() == TSheetXml::Token::StartElement)
                inText = xml.name() == "t";
            else if (xml.token() == TSheetXml::Token::EndElement)
                inText = false;
            else if (inText)
                xml.appendText(read);
        }
        // An error would otherwise show up just as a text that is too short; here the scanner's
        // own reason is reported before the caller compares.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return read;
    };
    const QByteArray tails[] = {"&amp;", "&#x20AC;", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\r\n", "]]", "]"};
    for (const QByteArray& tail : tails) {
        // The tail starts at text offset 262136 for shift 0 and at 262143 for shift 7. A cut at a
        // fixed place near there thus falls on another byte of the tail in each round, and the
        // longest tail, "&#x20AC;", has eight bytes.
        for (int shift = 0; shift < 8; ++shift) {
            // Byte by byte past the first read, a piece ends four bytes before the scanner's read size, near the tail.
            const QByteArray text = QByteArray(256 * 1024 - 8 + shift, 'a') + tail + "b" + QByteArray(64, ' ');
            TDripSource source("<r><t>" + text + "</t></r>", 1, -1, 255 * 1024);
            TSheetXml xml(source);
            QString expected = QString::fromUtf8(text);
            // The expected text gets what the scanner is to do: references become their characters
            // and CR LF becomes one newline. "]]" and "]" stay, as the b behind them keeps them
            // from being the forbidden "]]>".
            expected.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                .replace(QStringLiteral("&#x20AC;"), QStringLiteral("€"))
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            // The comparison sits inside EXPECT_TRUE so that a failure prints the tail and the
            // shift, not two strings of a quarter of a million characters.
            EXPECT_TRUE(textOf(xml) == expected) << tail.toHex().toStdString() << " " << shift;
        }
    }
    constexpr int Blanks = 8 * 1024 * 1024;
    QByteArray part;
    part.reserve(3 * Blanks + 32);
    // Three runs of 8 MB: blanks before the t element, blanks inside it and newlines after it. The
    // tags add 16 bytes, so the reserved size holds the part without growing.
    part.append("<r>").append(Blanks, ' ').append("<t>x").append(Blanks, ' ').append("y</t>").append(Blanks, '\n');
    part.append("</r>");
    TWatchedSource source(part);
    TSheetXml xml(source);
    const QString text = textOf(xml);
    // The run inside the element plus x and y. A piece lost or handed out twice would change the
    // size or the count of blanks.
    EXPECT_EQ(text.size(), Blanks + 2);
    EXPECT_TRUE(text.startsWith(QLatin1String("x ")) && text.endsWith(QLatin1String(" y")) &&
                text.count(QLatin1Char(' ')) == Blanks);
    // The runs are 8 MB each, so a scanner that held one whole run in its buffer would have to ask
    // for far more than 2 MB at some point.
    EXPECT_LT(source.largestAsked, 2 * 1024 * 1024);
    // A CDATA section comes in pieces the same way, its references as they stand, and a comment passes so.
    for (const QByteArray& tail : tails) {
        // The same shifts, but in a CDATA section only the line end is changed: &amp; stays five
        // characters. The tail "]]" is the hard one here, since it looks like the start of the
        // section's end until the b arrives.
        for (int shift = 0; shift < 8; ++shift) {
            const QByteArray text = QByteArray(256 * 1024 - 8 + shift, 'a') + tail + "b";
            TDripSource source("<r><t><![CDATA[" + text + "]]></t></r>", 1, -1, 255 * 1024);
            TSheetXml xml(source);
            EXPECT_TRUE(textOf(xml) == QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                << tail.toHex().toStdString() << " " << shift;
        }
    }
    // A comment may not contain "--", so each pair of dashes is turned into a dash and a blank, 8
    // MB of near misses of the comment's end. As the length is even it ends in a blank, and the
    // closing "-->" is not preceded by a dash. The CDATA section is 8 MB of lone CRs, each of
    // which must come out as a newline.
    const QByteArray marked = "<r><!--" + QByteArray(Blanks, '-').replace("--", "- ") + "--><t><![CDATA[x" +
                              QByteArray(Blanks, '\r') + "y]]></t></r>";
    TWatchedSource markedSource(marked);
    TSheetXml markedXml(markedSource);
    EXPECT_TRUE(textOf(markedXml) == QLatin1Char('x') + QString(Blanks, QLatin1Char('\n')) + QLatin1Char('y'));
    EXPECT_LT(markedSource.largestAsked, 2 * 1024 * 1024);
    // "]]>" cut by a piece's end is still found.
    for (int shift = 0; shift < 7; ++shift) {
        TDripSource source("<r>" + QByteArray(256 * 1024 - 7 + shift, 'a') + "]]>" + QByteArray(64, ' ') + "</r>", 1,
                           -1, 255 * 1024);
        TSheetXml xml(source);
        // The body is empty because the tokens do not matter; the loop runs the scanner up to the
        // error. If none came, it would stop at the end and the check below would fail on the
        // empty reason.
        while (xml.next() != TSheetXml::Token::End && !xml.hasError()) {
        }
        EXPECT_TRUE(xml.errorString().contains(QStringLiteral("']]>' in a text"))) << shift;
    }
}

// A part in UTF-16 or a declared 8-bit encoding reads as the same texts; an encoding nobody knows is an error.
TEST(SheetXmlScanner, OtherEncodingsReadAsUtf8)
{
    const QString doc = QStringLiteral("<a c=\"Ä\">Größe &amp; Maß</a>");
    const QStringList expected = {QStringLiteral("<a c=Ä>"), QStringLiteral("'Größe & Maß'"), QStringLiteral("</a>")};
    // The encoder writes no byte order mark by itself, so the prefix is where a case adds a mark
    // or an 8-bit declaration. The conversion to QByteArray makes the bytes while the encoder
    // still exists.
    const auto encoded = [&](const char* name, const QByteArray& prefix) {
        QStringEncoder encoder(name);
        return prefix + QByteArray(encoder.encode(doc));
    };
    // The second and third cases have neither a mark nor a declaration, so the byte order can be
    // told just from the zero bytes around the first '<'. The two 8-bit cases depend on the
    // declaration, because their bytes for ö and ß are no UTF-8.
    const QByteArray cases[] = {
        QByteArray("\xFF\xFE") + encoded("UTF-16LE", {}),
        encoded("UTF-16BE", {}),
        encoded("UTF-16LE", {}),
        encoded("ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
        encoded("windows-1252", "<?xml version='1.0' encoding='windows-1252' ?>\n"),
        // A declaration of UTF-16 on 8-bit text is passed over.
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doc.toUtf8(),
    };
    for (const QByteArray& bytes : cases) {
        TSheetXml xml(bytes);
        EXPECT_EQ(tokensOf(xml), expected) << bytes.toHex().toStdString();
    }
    // The fault is found before the first element: the list holds the error and no start tag.
    TSheetXml unknown(QByteArray("<?xml version=\"1.0\" encoding=\"x-nothing\"?><a/>"));
    EXPECT_EQ(tokensOf(unknown), QStringList{QStringLiteral("error")});
    EXPECT_TRUE(unknown.errorString().contains(QStringLiteral("unknown encoding")));
}

// A part in UTF-16 is converted as its bytes arrive, however a read cuts its units and pairs, and a fault in it
// is told at its place in the part as stored, not in the text it was converted to.
TEST(SheetXmlScanner, WidePartsStreamAndNameTheirPlaceInThePart)
{
    // Longer than the first read the encoding is judged from, so the rest arrives in the reads' pieces.
    const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a c=\"Ä\">") +
                        QStringLiteral("Größe 🔑 &amp; Maß ").repeated(200) + QStringLiteral("<b/>x</a>");
    // The reference run reads the same text as UTF-8. Its declaration still says UTF-16, which is
    // passed over for 8-bit text, so both runs can use one document.
    TSheetXml utf8(doc.toUtf8());
    const QStringList expected = tokensOf(utf8);
    // Makes sure the reference itself was read to its end; otherwise two runs failing in the same
    // way would count as equal.
    ASSERT_EQ(expected.last(), QStringLiteral("</a>"));
    const QString doctype = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE a><a/>");
    const QString misnested = QStringLiteral("<a>Größe 🔑<b></a>");
    for (const auto& encoding : morvek::test::WideXmlEncodings) {
        // The shared list also has encodings other than UTF-16. They are refused by the readers
        // and are covered by the last test.
        if (encoding.encoding != QStringConverter::Utf16LE && encoding.encoding != QStringConverter::Utf16BE)
            continue;
        SCOPED_TRACE(encoding.name);
        const int mark = encoding.mark ? 2 : 0;
        const QByteArray bytes = morvek::test::encodedXml(doc, encoding);
        // The odd steps cut a two-byte unit in half, and steps 1 and 3 also cut the key sign, a
        // surrogate pair of four bytes. The converter has to keep the odd byte or the first half
        // of the pair until the rest arrives.
        for (int64_t step : {1, 3, 7, 64, 1 << 20}) {
            TDripSource source(bytes, step);
            TSheetXml xml(source);
            EXPECT_EQ(tokensOf(xml).join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString())
                << "step " << step;
        }
        const struct
        {
            const char* what;
            QByteArray bytes;
            const char* why;
            // The offset in bytes of the part as stored: the mark, if there is one, and two bytes
            // for each UTF-16 unit before the fault. In the misnested case "</a>" is at unit 14,
            // so byte 28, or 30 with a mark; in the converted UTF-8 it would be byte 18, which
            // tells the two ways of counting apart. In the last case the four units of "<a/>" take
            // 8 bytes and the stray byte comes right behind them.
            int64_t at;
        } cases[] = {
            {"document type", morvek::test::encodedXml(doctype, encoding), "document type declarations are refused",
             mark + 2 * doctype.indexOf(QLatin1String("<!DOCTYPE"))},
            {"misnested", morvek::test::encodedXml(misnested, encoding), "</a> does not close <b>",
             mark + 2 * misnested.indexOf(QLatin1String("</a>"))},
            {"half a unit at the end", morvek::test::encodedXml(QStringLiteral("<a/>"), encoding) + 'x',
             "text not in its encoding", mark + 8},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            for (int64_t step : {3, 1 << 20}) {
                TDripSource source(c.bytes, step);
                TSheetXml xml(source);
                EXPECT_EQ(tokensOf(xml).last(), QStringLiteral("error"));
                // The whole message is compared, so the place has to be exact for short reads as
                // well as for a single one.
                EXPECT_EQ(xml.errorString(),
                          QStringLiteral("XML error at byte %1: %2").arg(c.at).arg(QLatin1String(c.why)));
            }
        }
    }
}

// Spans nested far deeper than a stack could follow read as their text; bytes that are no UTF-8 inside the
// table fail the read even when the table ends soon after.
TEST(SheetXmlCells, DeepSpansAndBadBytesInsideTheTable)
{
    QTemporaryDir dir;
    constexpr int Depth = 200000;
    QByteArray deep = "<table:table-row><table:table-cell><text:p>";
    // The spans carry no text of their own, so however deep they go the cell is just "tief". A
    // reader that called itself once per span would run out of stack here.
    for (int i = 0; i < Depth; ++i)
        deep += "<text:span>";
    deep += "tief";
    for (int i = 0; i < Depth; ++i)
        deep += "</text:span>";
    deep += "</text:p></table:table-cell></table:table-row>";
    SheetUnit::TSheet sheet;
    QString error;
    ASSERT_TRUE(SheetUnit::readOdsFile(odsFile(dir, deep), sheet, error)) << error.toStdString();
    EXPECT_EQ(cellsOf(sheet), QStringLiteral("A1=tief"));

    // FF occurs nowhere in UTF-8. The cell and its row are closed properly after it, so the bad
    // byte is the one reason to refuse the file.
    const QByteArray bad = "<table:table-row><table:table-cell><text:p>a\xFF</text:p></table:table-cell>"
                           "</table:table-row>";
    EXPECT_FALSE(SheetUnit::readOdsFile(odsFile(dir, bad), sheet, error));
    EXPECT_TRUE(error.contains(QStringLiteral("not UTF-8"))) << error.toStdString();
}

// A part written in UTF-16 or UTF-32 is judged in its encoding before the scanner sees it: a document type
// declaration there is refused at once, in a sheet of either format; without one a part in UTF-16 reads as in
// UTF-8, and UTF-32, which neither format uses, is refused whatever it holds.
TEST(SheetXmlCells, WidePartsAreJudgedInTheirEncoding)
{
    QTemporaryDir dir;
    // Both roots lack a declaration, which is put in front per encoding. The ü makes the final
    // comparison sensitive to a wrong conversion, which plain ASCII text might survive.
    const QString xlsxRoot = QStringLiteral("<worksheet xmlns=\"urn:main\"><sheetData><row r=\"1\"><c r=\"A1\" "
                                            "t=\"inlineStr\"><is><t>Süd</t></is></c></row></sheetData></worksheet>");
    const QString odsRoot =
        QStringLiteral("<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                       "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                       "<office:spreadsheet><table:table table:name=\"T\"><table:table-row><table:table-cell>"
                       "<text:p>Süd</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
                       "</office:body></office:document-content>");
    // Stores the given bytes as the sheet part of a new file in either format and reads it. The
    // xlsx has no shared strings or styles and its relations name neither, since its one cell
    // holds its text inline.
    const auto read = [&](bool ods, const QByteArray& part, SheetUnit::TSheet& sheet, QString& error) {
        static int n = 0;
        const QString path =
            dir.filePath(QStringLiteral("w%1").arg(++n) + (ods ? QStringLiteral(".ods") : QStringLiteral(".xlsx")));
        if (ods) {
            writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", part}});
            return SheetUnit::readOdsFile(path, sheet, error);
        }
        writeZip(path, {{"xl/workbook.xml", "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/>"
                                            "</sheets></workbook>"},
                        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                                       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                        {"xl/worksheets/sheet1.xml", part}});
        return SheetUnit::readXlsxFile(path, sheet, error);
    };
    for (const auto& encoding : morvek::test::WideXmlEncodings) {
        SCOPED_TRACE(encoding.name);
        const QString prolog =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(encoding.declared));
        // UTF-16 or not decides both expectations below: which reason the refusal gives, and
        // whether the part without a document type is read.
        const bool utf16 =
            encoding.encoding == QStringConverter::Utf16LE || encoding.encoding == QStringConverter::Utf16BE;
        for (const bool ods : {false, true}) {
            SCOPED_TRACE(ods ? "ods" : "xlsx");
            const QString root = ods ? odsRoot : xlsxRoot;
            const QString declaration = morvek::test::attributeListDeclaration(
                ods ? QStringLiteral("office:document-content") : QStringLiteral("worksheet"),
                ods ? QStringLiteral("table:table-cell") : QStringLiteral("c"), 40000);
            SheetUnit::TSheet sheet;
            QString error;
            // Encoding the part and writing the zip fall into the measured time along with the
            // read, so the limit of one second leaves room for those too.
            const qint64 start = morvek::test::threadCpuMs();
            EXPECT_FALSE(read(ods, morvek::test::encodedXml(prolog + declaration + root, encoding), sheet, error));
            EXPECT_LT(morvek::test::threadCpuMs() - start, 1000);
            // In UTF-32 the encoding itself is the reason, even though the part also has a
            // document type declaration; the encoding is judged first.
            EXPECT_TRUE(error.contains(utf16 ? QStringLiteral("document type declarations are refused")
                                             : QStringLiteral("UTF-32")))
                << error.toStdString();
            // The refusal above left its message behind. Cleared, a message printed below belongs
            // to the second read.
            error.clear();
            // The expected result is the flag itself: true for UTF-16 and false for UTF-32. Being
            // the same sheet without the declaration, it shows that the refusal above came from
            // the declaration and not from the UTF-16 encoding.
            EXPECT_EQ(read(ods, morvek::test::encodedXml(prolog + root, encoding), sheet, error), utf16)
                << error.toStdString();
            if (utf16) {
                EXPECT_EQ(cellsOf(sheet), QStringLiteral("A1=Süd"));
            }
        }
    }
}
