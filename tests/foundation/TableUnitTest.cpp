/*
 * Checks a table of rows and typed cells: how rows, cells and columns are created and moved, how
 * they are sorted, and how they are written as HTML. Cells are addressed by column first and row
 * second. Sorting takes two steps, buildSortKeys and then sortRows, and its result is compared
 * with a slow reference order. The HTML tests compare whole texts, because a converter reads the
 * output, and long tables carry marks between runs of rows and a hidden row with the widest texts.
 * The date order is a global setting, so the test that changes it restores it.
 */
#include "foundation/TableUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/IntegerListUnit.h"
#include "foundation/ParamsUnit.h"

#include <QDate>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <array>
#include <gtest/gtest.h>

namespace {

// Gives the table a row type of its own, so that dynamic_cast can show that rows created on demand
// come from the factory passed to the constructor.
struct MarkedRow : TTableRow
{
    using TTableRow::TTableRow;
    int mark = 42;
};

// Counts its own destruction in the caller's variable, which shows when the owner of a linked
// object frees it. The variable must outlive the object.
struct Counted : TOwnedObject
{
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

double dateValue(int year, int month, int day, double time = 0)
{
    // Dates are days counted from 30 December 1899, with the time as a fraction of a day: 1
    // January 1900 is 2, and a time of 0.75 is 18:00.
    return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day))) + time;
}

// One text per row, from the first cell.
QStringList firstTexts(const TTable& table)
{
    QStringList out;
    for (int32_t i = 0; i < table.count(); ++i)
        out << table.at(i)->getCellText(0);
    return out;
}

QString html(const TTable& table, const QString& attributes = {})
{
    QByteArray bytes;
    table.toHtmlFragment(bytes, attributes);
    return QString::fromUtf8(bytes);
}

// The hidden row an html table carries for the column widths of its runs, from its mark to the end of the comment
// holding it; null when the table has none.
QString runWidthsRow(const QString& text)
{
    const qsizetype start = text.indexOf(QLatin1String(TableUnit::RunWidthsMark));
    return start < 0 ? QString() : text.mid(start, text.indexOf(QLatin1String("-->"), start) - start);
}

} // namespace

TEST(Table, RowsAndCellsAreCreatedOnDemandOnlyWhereAsked)
{
    TTable table(&newTableRowOf<MarkedRow>);
    // Asking for row 3 also makes rows 0 to 2, so the table has no gaps. All four must be of the
    // factory's type and know their table.
    TTableRow* row = table.getRow(3);
    ASSERT_EQ(table.count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_NE(dynamic_cast<MarkedRow*>(table.at(i)), nullptr);
        EXPECT_EQ(table.at(i)->table(), &table);
    }
    EXPECT_EQ(table.getRow(-1), nullptr);
    EXPECT_EQ(table.getCell(0, 3), nullptr); // reading creates nothing
    EXPECT_EQ(row->count(), 0);

    // Column 2 of row 5: writing creates rows 4 and 5 and the cells 0 to 2 in row 5. The negative
    // column in the next call is refused before row 7 is made, so the count stays at 6.
    table.setCellText(2, 5, QStringLiteral("x"));
    table.setCellText(-1, 7, QStringLiteral("ignored"));
    EXPECT_EQ(table.count(), 6);
    EXPECT_EQ(table.at(5)->count(), 3);
    EXPECT_EQ(table.getCell(2, 5)->text, QStringLiteral("x"));
    EXPECT_EQ(table.getCell(2, 5)->row, table.at(5));
    EXPECT_EQ(row->getCell(-1), nullptr);
    EXPECT_EQ(table.at(5)->getCellText(9), QString());
    EXPECT_EQ(table.maxCellCount(), 3);

    // Row 5 alone has cells and stays. The pointer row belonged to one of the removed rows and
    // must not be used after this.
    table.removeEmptyRows();
    EXPECT_EQ(table.count(), 1);
    table.tableText = QStringLiteral("kept");
    // The flag decides whether the table's own text goes along with the rows.
    table.clear(false);
    EXPECT_EQ(table.tableText, QStringLiteral("kept"));
    table.getRow(0);
    table.clear(true);
    EXPECT_EQ(table.count(), 0);
    EXPECT_TRUE(table.tableText.isEmpty());
}

TEST(Table, CellTextsOfEachKindAndTheirSortTexts)
{
    // The order is a global setting. It is put back before the sort texts are read, since those
    // must not depend on it.
    const QString savedOrder = ParamsUnit::dateOrderPattern();
    TTable table;
    TTableRow* row = table.getRow(0);
    row->setCellText(0, QStringLiteral("Key 12 b"));
    row->setCellInteger(1, -7);
    // Unlike getCell of the table, getCell of a row creates what is missing. The kind is set
    // together with the value because it decides how the value is turned into text; this number
    // does not fit into 32 bits.
    row->getCell(2)->kind = ckInt64;
    row->getCell(2)->value = 9000000000LL;
    row->setCellDate(3, dateValue(2024, 3, 5, 0.75));

    EXPECT_EQ(row->getCellText(1), QStringLiteral("-7"));
    EXPECT_EQ(row->getCellText(2), QStringLiteral("9000000000"));
    ParamsUnit::setDateOrder(QStringLiteral("y-m-d"));
    EXPECT_EQ(row->getCellText(3), QStringLiteral("2024-03-05"));
    ParamsUnit::setDateOrder(QStringLiteral("d.m.y"));
    const QChar sep = ParamsUnit::systemDateSeparator();
    EXPECT_EQ(row->getCellText(3), QStringLiteral("05") + sep + QStringLiteral("03") + sep + QStringLiteral("2024"));
    ParamsUnit::setDateOrder(savedOrder);

    // Sort texts are made to compare correctly as plain strings: dates are written from year to
    // day, and numbers are filled with zeros to seven digits, also inside a text, so "Key 12 b"
    // becomes "Key 0000012 b".
    QString sortText;
    row->at(3)->getSortText(sortText);
    EXPECT_EQ(sortText, QStringLiteral("2024-03-05"));
    row->at(0)->getSortText(sortText);
    EXPECT_EQ(sortText, QStringLiteral("Key 0000012 b"));
    row->at(1)->getSortText(sortText);
    EXPECT_EQ(sortText, QStringLiteral("-0000007"));

    // Right alignment: the cell's own flag, a number kind, or the column of the same index.
    EXPECT_FALSE(row->at(0)->isRightAligned());
    EXPECT_TRUE(row->at(1)->isRightAligned());
    EXPECT_TRUE(row->at(2)->isRightAligned());
    EXPECT_FALSE(row->at(3)->isRightAligned());
    table.cols()->getCol(3)->rightAligned = true;
    EXPECT_TRUE(row->at(3)->isRightAligned());
    row->at(0)->rightAligned = true;
    EXPECT_TRUE(row->at(0)->isRightAligned());
}

TEST(Table, ColumnsAreFoundByObjectOrTrimmedLowerCaseName)
{
    TTable table;
    TTableCols& cols = *table.cols();
    // The get functions create a column when none fits, the find functions return null. The name
    // is trimmed and put in lower case to form the key, so "  Name " and "NAME" reach the same
    // column, while "nam" is no match.
    TTableCol* name = cols.getColByName(QStringLiteral("  Name "));
    EXPECT_EQ(name->key, QStringLiteral("name"));
    EXPECT_EQ(cols.getColByName(QStringLiteral("NAME")), name);
    EXPECT_EQ(cols.findByName(QStringLiteral("nam")), nullptr);
    TObject marker;
    TTableCol* byObject = cols.getColForObject(&marker);
    EXPECT_EQ(cols.count(), 2);
    EXPECT_EQ(cols.findByObject(&marker), byObject);
    EXPECT_EQ(cols.getColForObject(&marker), byObject);
    EXPECT_EQ(cols.getCol(-1), nullptr);

    byObject->hidden = true;
    EXPECT_FALSE(cols.isVisible(1));
    EXPECT_TRUE(cols.isVisible(0));
    // An index without a column counts as visible, so a table needs no column objects to show its
    // cells.
    EXPECT_TRUE(cols.isVisible(10));
    EXPECT_EQ(cols.visibleCount(), 1);

    cols.exchange(5, 6); // neither exists: nothing
    EXPECT_EQ(cols.count(), 2);
    cols.exchange(0, 3); // one exists: both made, then swapped
    EXPECT_EQ(cols.count(), 4);
    EXPECT_EQ(cols.at(3), name);
    EXPECT_EQ(table.getColumn(3), name);
    // getColumn does not create: the exchange made columns up to index 3, so 4 is null.
    EXPECT_EQ(table.getColumn(4), nullptr);
}

TEST(Table, RowOperations)
{
    TTable table;
    TTableRow* row = table.getRow(0);
    row->setCellText(0, QStringLiteral("Door"));
    row->setCellText(2, QStringLiteral("door"));
    row->setCellText(3, QStringLiteral("D\u00D6OR")); // only ASCII letters fold
    row->setCellInteger(4, 5);
    row->replaceText(QStringLiteral("DOOR"), QStringLiteral("Gate"));
    EXPECT_EQ(row->getCellText(0), QStringLiteral("Gate"));
    EXPECT_EQ(row->getCellText(2), QStringLiteral("Gate"));
    EXPECT_EQ(row->getCellText(3), QStringLiteral("D\u00D6OR"));
    row->replaceText(QStringLiteral("5"), QStringLiteral("x")); // number cells are no text cells
    EXPECT_EQ(row->getCellText(4), QStringLiteral("5"));

    // One column per cell is made, five in all. The empty cell 1, created when cell 2 was written,
    // gives an empty caption, and the number cell gives its text.
    row->copyTextsToCaptions(table.cols());
    EXPECT_EQ(table.cols()->count(), 5);
    EXPECT_EQ(table.getColumn(0)->caption, QStringLiteral("Gate"));
    EXPECT_EQ(table.getColumn(1)->caption, QString());
    EXPECT_EQ(table.getColumn(4)->caption, QStringLiteral("5"));

    TTableCell* first = row->at(0);
    // The cell objects change places, not their texts, so the pointer first is found again at
    // index 6. The missing cells 5 and 6 are made beforehand.
    row->exchangeCells(0, 6);
    EXPECT_EQ(row->count(), 7);
    EXPECT_EQ(row->at(6), first);
    // A negative index or twice the same one changes nothing.
    row->exchangeCells(-1, 2);
    row->exchangeCells(2, 2);
    EXPECT_EQ(row->getCellText(2), QStringLiteral("Gate"));

    int deaths = 0;
    // The row owns its linked object: setting the second one frees the first, and clearing the
    // table frees the second.
    row->setLinkedObject(new Counted(&deaths));
    row->setLinkedObject(new Counted(&deaths));
    EXPECT_EQ(deaths, 1);
    table.clear(false);
    EXPECT_EQ(deaths, 2);
}

TEST(Table, CellsInARowsBlockAndBeyondLiveDieAndMoveAlike)
{
    // Cells made in the row's block and cells made one by one after it, mixed by exchanging, deleting single
    // cells and clearing: every text stays with its cell and every cell is ended once (a wrong free aborts).
    for (const int reserved : {0, 1, 3, 6}) {
        // reserveCells makes room for that many cells in one block, and later cells are made
        // singly. With 3 reserved, cells 0 to 2 lie in the block and 3 to 5 outside, so the
        // following steps mix both sorts; 0 and 6 are the pure cases.
        TTable table;
        TTableRow* row = table.getRow(0);
        row->reserveCells(reserved);
        row->reserveCells(10); // once per row: ignored
        for (int c = 0; c < 6; ++c)
            row->setCellText(c, QString::number(c) + QStringLiteral(" a text long enough for the heap"));
        // Cells 0 to 5 become 5 1 2 3 4 0, and deleting index 2 leaves 5 1 3 4 0. With 3 reserved,
        // a block cell then stands last and a single one first.
        row->exchangeCells(0, 5);
        row->deleteAt(2);
        EXPECT_EQ(row->count(), 5) << reserved;
        EXPECT_TRUE(row->getCellText(0).startsWith(QLatin1Char('5'))) << reserved;
        EXPECT_TRUE(row->getCellText(4).startsWith(QLatin1Char('0'))) << reserved;
        EXPECT_EQ(row->at(1)->row, row);
        row->clear();
        // The row must be usable after clear(); writing cell 1 makes cell 0 again as well.
        row->setCellText(1, QStringLiteral("again"));
        EXPECT_EQ(row->getCellText(1), QStringLiteral("again"));
        TTable other;
        other.moveRowsFrom(&table);
        EXPECT_EQ(other.getCell(1, 0)->text, QStringLiteral("again"));
    }
}

TEST(Table, RowKindsCountsMovingAndDeleting)
{
    TTable table;
    // Header rows count from the top and footer rows from the bottom, each up to the first row of
    // another kind, so the footer at index 3 is not among the two. Data rows are counted by kind,
    // at 2 and 4.
    const int kinds[] = {rkHeader, rkHeader, rkData, rkFooter, rkData, rkHtmlBlock, rkFooter, rkFooter};
    for (int i = 0; i < 8; ++i) {
        table.setCellText(0, i, QString::number(i));
        table.at(i)->kind = kinds[i];
    }
    EXPECT_EQ(table.headerRowCount(), 2);
    EXPECT_EQ(table.footerRowCount(), 2);
    EXPECT_EQ(table.dataRowCount(), 2);
    EXPECT_EQ(table.firstHeaderRow(), table.at(0));

    // The indices mean positions before the deletion, in any order. The repeated 3 must delete one
    // row, not also the next, and 99 is beyond the table and ignored.
    TIntegerList indices;
    for (int v : {1, 6, 3, 3, 99})
        indices.add(v);
    table.deleteRows(&indices);
    EXPECT_EQ(firstTexts(table), (QStringList{"0", "2", "4", "5", "7"}));

    TTable other;
    other.setCellText(0, 1, QStringLiteral("b"));
    // Writing row 1 made an empty row 0 too, so two rows move and 5 + 2 = 7. They are the same
    // objects afterwards, now pointing to the new table.
    TTableRow* moved = other.at(1);
    table.moveRowsFrom(&other);
    EXPECT_EQ(other.count(), 0);
    EXPECT_EQ(table.count(), 7);
    EXPECT_EQ(table.at(6), moved);
    EXPECT_EQ(moved->table(), &table);

    TTable empty;
    EXPECT_EQ(empty.firstHeaderRow(), nullptr);
    EXPECT_EQ(empty.headerRowCount(), 0);
    EXPECT_EQ(empty.footerRowCount(), 0);
}

TEST(Table, ExchangeColumnsAndShareRepeatedTexts)
{
    TTable table;
    table.setCellText(0, 0, QStringLiteral("a"));
    // fromLatin1 builds a new string on each call, so the texts are equal but do not share their
    // data until shareRepeatedTexts makes them.
    for (int r = 0; r < 3; ++r)
        table.setCellText(1, r, QString::fromLatin1("same")); // three separate strings
    table.getRow(1)->setCellInteger(0, 1);
    table.cols()->getCol(0)->caption = QStringLiteral("first");

    EXPECT_FALSE(table.getCell(1, 2)->text.isSharedWith(table.getCell(1, 0)->text));
    table.shareRepeatedTexts();
    EXPECT_TRUE(table.getCell(1, 2)->text.isSharedWith(table.getCell(1, 0)->text));

    // With false the cells change places and the columns stay, so the caption "first" remains at
    // column 0. With true the columns move too; column 1, which did not exist yet, is made for
    // that.
    table.exchangeColumns(0, 1, false);
    EXPECT_EQ(table.getCell(0, 0)->text, QStringLiteral("same"));
    EXPECT_EQ(table.getCell(1, 0)->text, QStringLiteral("a"));
    EXPECT_EQ(table.getCell(1, 1)->kind, ckInteger);
    EXPECT_EQ(table.getColumn(0)->caption, QStringLiteral("first"));
    table.exchangeColumns(0, 1, true);
    EXPECT_EQ(table.getColumn(1)->caption, QStringLiteral("first"));
}

TEST(Table, SortKeysAppendIdsFoldGermanLettersAndUpperCase)
{
    TTable table;
    table.getRow(0)->kind = rkHeader;
    table.setCellText(0, 0, QStringLiteral("header"));
    table.setCellText(0, 1, QStringLiteral("\u00C4rger stra\u00DFe 5"));
    // The two flags add sortId1 and sortId2 to the key as hex digits of fixed width, so they
    // decide between equal texts. 0x1A is filled with zeros and -1 becomes all F. In the text, the
    // umlaut turns into AE and the sharp s into SS, letters become capitals and 5 is filled to
    // 0000005.
    table.at(1)->sortId1 = 0x1A;
    table.at(1)->sortId2 = -1;
    table.getRow(2); // no cell in the column: created

    table.buildSortKeys(0, true, false);
    // The leading header row gets no key, as sorting does not move it.
    EXPECT_TRUE(table.at(0)->sortKey.isEmpty());
    EXPECT_EQ(table.at(1)->sortKey, QStringLiteral("AERGER STRASSE 0000005000000000000001A"));
    EXPECT_EQ(table.at(2)->count(), 1);
    table.buildSortKeys(0, true, true);
    EXPECT_TRUE(table.at(1)->sortKey.endsWith(QStringLiteral("000000000000001AFFFFFFFFFFFFFFFF")));
}

namespace {

// The ordering described for the table's sort, done the slow way: header rows first, then buckets by the
// first UTF-16 unit, each bucket bubble-sorted (swapping on "greater" only) except its trailing footer rows.
std::vector<TTableRow*> referenceOrder(const TTable& table)
{
    std::vector<TTableRow*> out;
    // The leading header rows alone keep their place; a header row further down is sorted like a
    // data row.
    const int32_t first = table.headerRowCount();
    for (int32_t i = 0; i < first; ++i)
        out.push_back(table.at(i));
    std::array<std::vector<TTableRow*>, 0x10000> buckets;
    for (int32_t i = first; i < table.count(); ++i) {
        // Rows without a key go to bucket 0 and so come right after the headers.
        const QString& key = table.at(i)->sortKey;
        buckets[key.isEmpty() ? 0 : key.front().unicode()].push_back(table.at(i));
    }
    for (auto& bucket : buckets) {
        // Footers at the end of a bucket are left out of the sorting and stay there in their old
        // order. A footer with a data row after it in the same bucket is sorted like the others.
        std::size_t end = bucket.size();
        while (end > 0 && bucket[end - 1]->kind == rkFooter)
            --end;
        // Each pass moves the greatest remaining key to the end, so the range shrinks by one.
        // Equal keys are not swapped and keep their order.
        for (std::size_t pass = 0; end > 1 && pass < end - 1; ++pass)
            for (std::size_t j = 0; j + 1 < end - pass; ++j)
                if (QString::compare(bucket[j]->sortKey, bucket[j + 1]->sortKey) > 0)
                    std::swap(bucket[j], bucket[j + 1]);
        out.insert(out.end(), bucket.begin(), bucket.end());
    }
    return out;
}

std::vector<TTableRow*> rowsOf(const TTable& table)
{
    // Tests compare row pointers rather than texts, so two rows with equal keys in the wrong order
    // are noticed.
    std::vector<TTableRow*> rows;
    for (int32_t i = 0; i < table.count(); ++i)
        rows.push_back(table.at(i));
    return rows;
}

} // namespace

TEST(Table, SortRowsKeepsHeadersTiesAndTrailingFootersAsDescribed)
{
    struct R
    {
        const char* text;
        int kind;
    };
    const R rows[] = {
        {"Head", rkHeader}, {"b 100", rkData},   {"B 12", rkData},    {"a", rkData},  {"", rkData},
        {"b 12", rkData},   {"Zsum", rkFooter},  {"Anote", rkFooter}, {"c", rkData},  {"\u00C4x", rkData},
        {"AEx", rkData},    {"bfoot", rkFooter}, {"AAA", rkFooter},   {"", rkFooter},
    };
    TTable table;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        table.setCellText(0, i, QString::fromUtf8(rows[i].text));
        table.at(i)->kind = rows[i].kind;
    }
    table.buildSortKeys(0, false, false);
    // The reference reads the current order of the rows, so it has to run after the keys are built
    // and before sortRows changes that order.
    const std::vector<TTableRow*> expected = referenceOrder(table);
    table.sortRows();
    EXPECT_EQ(rowsOf(table), expected);
    // Spelled out: "B 12" and "b 12" tie and keep their order; "\u00C4x" folds to "AEX" and ties with "AEx";
    // the footer "Anote" sorts inside its bucket because data rows follow it there, "AAA" and "bfoot" end
    // theirs unsorted.
    EXPECT_EQ(firstTexts(table), (QStringList{"Head", "", "", "a", "\u00C4x", "AEx", "Anote", "AAA", "B 12", "b 12",
                                              "b 100", "bfoot", "c", "Zsum"}));
}

TEST(Table, SortRowsMatchesTheDescribedOrderOnRandomTables)
{
    // The constant seed makes a failing round repeat. Few letters and texts of at most two
    // characters give many ties, empty keys and shared buckets.
    QRandomGenerator random(20240305);
    const QString alphabet = QStringLiteral("aAbB\u00E4\u00C4z ");
    for (int round = 0; round < 200; ++round) {
        TTable table;
        const int n = random.bounded(0, 25);
        for (int i = 0; i < n; ++i) {
            QString text;
            for (int len = random.bounded(0, 3); len > 0; --len)
                text += alphabet.at(random.bounded(int(alphabet.size())));
            table.setCellText(0, i, text);
            // Two of ten rows become headers, three footers and five data rows, so headers also
            // turn up in the middle and footers at the end of buckets.
            const int k = random.bounded(10);
            table.at(i)->kind = k < 2 ? rkHeader : k < 5 ? rkFooter : rkData;
        }
        table.buildSortKeys(0, false, false);
        const std::vector<TTableRow*> expected = referenceOrder(table);
        table.sortRows();
        ASSERT_EQ(rowsOf(table), expected) << "round " << round;
    }
}

TEST(Table, HtmlOfRowsEscapesTextsAndSkipsHiddenColumns)
{
    TTable table;
    TTableRow* head = table.getRow(0);
    head->kind = rkHeader;
    head->setCellText(0, QStringLiteral("Name <b>"));
    head->setCellText(1, QStringLiteral("Secret"));
    head->setCellText(2, QStringLiteral("Count\r\n"));
    TTableRow* data = table.getRow(1);
    // Inside this cell the pair CR LF becomes a <br>, while a single LF or CR is written as a
    // character reference. The hidden column 1 is left out of the head and the body alike.
    data->setCellText(0, QStringLiteral("Tom's \"A&B\"\r\nline\ntwo\rx"));
    data->setCellText(1, QStringLiteral("hidden"));
    data->setCellInteger(2, 3);
    table.getRow(2); // no cells: writes nothing of its own
    table.cols()->getCol(1)->hidden = true;

    // Blanks at the end of the attributes are cut, those in front stay. Attributes of blanks
    // alone, as used further down, add nothing to the tag.
    EXPECT_EQ(html(table, QStringLiteral("  border=\"1\"  ")),
              QStringLiteral("<table   border=\"1\">\r\n" // leading blanks stay
                             "<thead>\r\n"
                             "<tr><th style=\"text-align:left;\">Name &lt;b&gt;</th>\t"
                             "<th style=\"text-align:left;\">Count&#13;&#10;</th></tr>\r\n"
                             "</thead>\r\n"
                             "<tbody>\r\n"
                             "<tr><td>Tom&apos;s &quot;A&amp;B&quot;<br>line&#10;two&#13;x</td>\t"
                             "<td style=\"text-align:right;\">3</td></tr>\r\n"
                             "</tbody>\r\n"
                             "</table>\r\n"));

    TTable headersOnly;
    headersOnly.setCellText(0, 0, QStringLiteral("\u00E4"));
    headersOnly.at(0)->kind = rkHeader;
    QByteArray bytes;
    headersOnly.toHtmlFragment(bytes, QStringLiteral("   "));
    EXPECT_EQ(bytes, QByteArray("<table>\r\n<thead>\r\n<tr><th style=\"text-align:left;\">\xC3\xA4</th></tr>\r\n"
                                "</thead>\r\n</table>\r\n"));
}

// A converter breaks a line after a hyphen or slash inside a word ("HGS-975-" / "01"): such words are kept whole,
// so that no column gets less room than its longest word; one too long for a column keeps its breaks.
TEST(Table, HtmlKeepsWordsWholeThatAConverterWouldBreakAfterAHyphenOrSlash)
{
    // The span goes around the whole word up to the next blank or line break, including a comma as
    // in "Dijk-Audit,". The text is escaped inside it, so "R&D-1" is written with &amp;.
    const QString whole = QStringLiteral("<span style=\"white-space:nowrap;\">%1</span>");
    const struct
    {
        QString text;
        QString cell;
    } cases[] = {
        {QStringLiteral("HGS-975-01"), whole.arg(QStringLiteral("HGS-975-01"))},
        {QStringLiteral("HGS/K01"), whole.arg(QStringLiteral("HGS/K01"))},
        {QStringLiteral("van Dijk-Audit, Anna"),
         QStringLiteral("van ") + whole.arg(QStringLiteral("Dijk-Audit,")) + QStringLiteral(" Anna")},
        {QStringLiteral("R&D-1 <x>"), whole.arg(QStringLiteral("R&amp;D-1")) + QStringLiteral(" &lt;x&gt;")},
        {QStringLiteral("A-1\r\nB/2"),
         whole.arg(QStringLiteral("A-1")) + QStringLiteral("<br>") + whole.arg(QStringLiteral("B/2"))},
        {QStringLiteral("Anna, Raum 3.1"), QStringLiteral("Anna, Raum 3.1")},
        {QStringLiteral("/srv/daten/schluessel/protokolle/2026"),
         QStringLiteral("/srv/daten/schluessel/protokolle/2026")},
    };
    for (const auto& c : cases) {
        TTable table;
        table.setCellText(0, 0, c.text);
        EXPECT_EQ(html(table), QStringLiteral("<table>\r\n<tbody>\r\n<tr><td>") + c.cell +
                                   QStringLiteral("</td></tr>\r\n</tbody>\r\n</table>\r\n"))
            << c.text.toStdString();
    }
}

TEST(Table, HtmlBlockAndFooterRowsCloseWhatIsOpen)
{
    TTable table;
    // Appends a row: asking for the row at index count() creates it. The texts fill its cells from
    // the first on.
    auto addRow = [&](int kind, std::initializer_list<const char*> cells) {
        TTableRow* row = table.getRow(table.count());
        row->kind = kind;
        int i = 0;
        for (const char* c : cells)
            row->setCellText(i++, QString::fromUtf8(c));
    };
    addRow(rkData, {"d1"});
    // A footer row closes the open body and writes no text of its own, so "total" is missing from
    // the output and "d2" starts a new body.
    addRow(rkFooter, {"total"});
    addRow(rkData, {"d2"});
    // In a block row the first cell is the class, the second finished HTML and the third plain
    // text. HTML that is already a div is written as it stands, other HTML gets a div around it,
    // plain text is escaped, and a row with a class alone writes nothing. The first block closes
    // the table, and the header row after the blocks opens a new one.
    addRow(rkHtmlBlock, {"", "<DIV id=\"x\">raw</DIV>"});
    addRow(rkHtmlBlock, {"note\" onclick=\"x", "", "a<b>\r\nc"});
    addRow(rkHtmlBlock, {"", "<p>made</p>"});
    addRow(rkHtmlBlock, {"ignored"});
    addRow(rkHeader, {"h"});

    EXPECT_EQ(html(table), QStringLiteral("<table>\r\n<tbody>\r\n<tr><td>d1</td></tr>\r\n</tbody>\r\n"
                                          "<tbody>\r\n<tr><td>d2</td></tr>\r\n</tbody>\r\n</table>\r\n"
                                          "<DIV id=\"x\">raw</DIV>\r\n"
                                          "<div class=\"note&quot; onclick=&quot;x\">a&lt;b&gt;<br>c</div>\r\n"
                                          "<div><p>made</p></div>\r\n"
                                          "<table>\r\n<thead>\r\n<tr><th style=\"text-align:left;\">h</th></tr>\r\n"
                                          "</thead>\r\n</table>\r\n"));
}

TEST(Table, HtmlDocumentWrapsTheTable)
{
    TTable table;
    table.setCellText(0, 0, QStringLiteral("x"));
    TGrowingString buffer(1000, CP_UTF8);
    // The document gives its table full width. The title is escaped in its own way: the apostrophe
    // stays, while in cells it becomes &apos;.
    table.writeHtmlDocument(QStringLiteral("A&B <\"it's\">"), buffer, 9);
    EXPECT_EQ(buffer.bytes(),
              QByteArray("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">\r\n"
                         "<title>A&amp;B &lt;&quot;it's&quot;&gt;</title>\r\n"
                         "<style type=\"text/css\">body {font-family:Arial,Helvetica; font-size:9pt;} "
                         "td,th {vertical-align:top; padding-right:1em;}</style>\r\n</head>\r\n<body>\r\n"
                         "<table width=\"100%\">\r\n<tbody>\r\n<tr><td>x</td></tr>\r\n</tbody>\r\n</table>\r\n"
                         "</body></html>"));

    QByteArray doc;
    // Without a title the tag is left out, and without a size the font is 12pt.
    table.toHtmlDocument(doc, QString());
    EXPECT_FALSE(doc.contains("<title>"));
    EXPECT_TRUE(doc.contains("font-size:12pt;"));
}

TEST(Table, HtmlDocumentIsWellFormedForAnHtmlParser)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    TTable table;
    TTableRow* head = table.getRow(0);
    head->kind = rkHeader;
    head->setCellText(0, QStringLiteral("Name <b>"));
    table.setCellText(0, 1, QStringLiteral("Tom's \"A&B\"\r\nline"));
    table.getRow(1)->setCellInteger(1, 3);
    TTableRow* block = table.getRow(2);
    block->kind = rkHtmlBlock;
    block->setCellText(0, QStringLiteral("note\" onclick=\"x"));
    block->setCellText(2, QStringLiteral("a<b>"));
    QByteArray doc;
    table.toHtmlDocument(doc, QStringLiteral("A&B"));

    QProcess lint;
    // The lone "-" makes xmllint read the document from its standard input, and --noout keeps it
    // from printing the parsed tree.
    lint.start(xmllint, {QStringLiteral("--html"), QStringLiteral("--noout"), QStringLiteral("-")});
    ASSERT_TRUE(lint.waitForStarted());
    lint.write(doc);
    lint.closeWriteChannel();
    ASSERT_TRUE(lint.waitForFinished());
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // The message of the check above reads the error output only if that check fails, so after a
    // success the output is still unread here. A parser can complain and yet exit with 0, hence
    // both checks.
    EXPECT_TRUE(lint.readAllStandardError().isEmpty());
}

// A long list is converted in runs of rows: the marks between runs come every rowsPerRun rows of a body, and the
// body begins with a comment holding a hidden row of each shown column's longest line and longest word, so that
// each run lays its columns out as the whole table would. A list of one run under head rows carries that comment
// too (a converter may cut it into a table a page), but no mark.
TEST(Table, ALongTableIsWrittenInRunsWithTheWidestTextsOfItsColumns)
{
    // The number of rows in a run depends on the number of shown columns. For 1000 columns it must
    // still be 500.
    const int32_t runRows = TableUnit::rowsPerRun(2); // of three columns, one is hidden
    ASSERT_EQ(TableUnit::rowsPerRun(1000), 500);
    for (const int32_t rows : {runRows, runRows + 1, 2 * runRows, 2 * runRows + 1}) {
        TTable table;
        TTableRow* head = table.getRow(0);
        head->kind = rkHeader;
        head->setCellText(0, QStringLiteral("Key"));
        for (int32_t r = 1; r <= rows; ++r) {
            TTableRow* row = table.getRow(r);
            row->setCellText(0, QStringLiteral("K%1").arg(r));
            row->setCellText(1, QStringLiteral("secret"));
            row->setCellText(2, QStringLiteral("x"));
        }
        table.cols()->getCol(1)->hidden = true;
        // CR LF separates lines, so this cell counts as two lines, neither as wide as the text put
        // into row 9. That text gives the column's widest line, and its second word the widest
        // word.
        table.at(7)->setCellText(0, QStringLiteral("Büro <3>\r\nshort line"));
        table.at(9)->setCellText(0, QStringLiteral("a Zentralschlüsselanlage"));
        table.at(5)->setCellText(1, QStringLiteral("a hidden text longer than any other"));
        // A bare line feed is written as a character, not a break; a no-break space joins its words.
        table.at(11)->setCellText(2, QStringLiteral("x\u00A0yyyyyyyyyyyyyyyyyyyyyyyyyyyy\nz"));
        const QString text = html(table);

        // Division rounded up: runRows rows are one run, runRows + 1 and 2 * runRows are two, and
        // 2 * runRows + 1 are three. Marks stand between runs, so there is one fewer.
        const int32_t runs = (rows + runRows - 1) / runRows;
        SCOPED_TRACE(rows);
        EXPECT_EQ(text.count(QLatin1String(TableUnit::RunMark)), runs - 1);
        if (runs == 1) {
            EXPECT_EQ(text.count(QLatin1String(TableUnit::RunWidthsMark)), 1);
            continue;
        }
        // Each mark stands between rows and ends a run of runRows rows.
        const QStringList parts = text.split(QLatin1String(TableUnit::RunMark));
        // The last part is left out because it holds whatever rows remain.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            EXPECT_EQ(parts.at(i).count(QLatin1String("<tr><td>")), runRows) << i;
        // The hidden row stands inside a comment between the head and the body, so it is no part
        // of the table unless a converter takes it out.
        EXPECT_TRUE(parts.first().contains(QLatin1String("</thead>\r\n") + QLatin1String(TableUnit::RunWidthsMark) +
                                           QLatin1String("<tbody><tr style=\"visibility:hidden;\">")));
        EXPECT_TRUE(parts.first().contains(QLatin1String("</tr></tbody>-->\r\n<tbody>\r\n<tr><td>K1</td>")));
        const QString widths = runWidthsRow(text);
        EXPECT_EQ(text.count(QLatin1String(TableUnit::RunWidthsMark)), 1);
        EXPECT_TRUE(widths.contains(QStringLiteral("visibility:hidden")));
        EXPECT_TRUE(widths.contains(QStringLiteral(">a Zentralschlüsselanlage</div>")));
        EXPECT_TRUE(widths.contains(QStringLiteral(">Zentralschlüsselanlage</div>")));
        EXPECT_FALSE(widths.contains(QStringLiteral("hidden text")));
        // The line feed does not end the line, so "z" belongs to the widest line, but it does end
        // the word. The no-break space does neither.
        EXPECT_TRUE(widths.contains(QStringLiteral(">x\u00A0yyyyyyyyyyyyyyyyyyyyyyyyyyyy&#10;z</div>")));
        EXPECT_TRUE(widths.contains(QStringLiteral(">x\u00A0yyyyyyyyyyyyyyyyyyyyyyyyyyyy</div>")));
        // One cell for each of the two shown columns; the long text in the hidden column must
        // leave no trace.
        EXPECT_EQ(widths.count(QLatin1String("<td ")), 2);
    }
}

// The hidden row holds the text that prints widest, not the one of most characters: a run holding only the
// narrow one would otherwise lay the column out narrower than the runs holding the wide one.
TEST(Table, TheRunWidthsRowHoldsTheTextsThatPrintWidest)
{
    struct TCase
    {
        QStringList texts;
        QString widestLine, widestWord;
    };
    // 16 narrow letters lose against 8 wide ones, so counting characters would choose wrongly.
    // Line and word are measured apart: the three groups of "l" make the wider line, while
    // "MMMMMM" is the wider word. In the last case the line break splits the text before
    // measuring.
    const std::vector<TCase> cases = {
        {{QStringLiteral("iiiiiiiiiiiiiiii"), QStringLiteral("WWWWWWWW")},
         QStringLiteral("WWWWWWWW"),
         QStringLiteral("WWWWWWWW")},
        {{QStringLiteral("MMMMMM"), QStringLiteral("lllllll lllllll lllllll")},
         QStringLiteral("lllllll lllllll lllllll"),
         QStringLiteral("MMMMMM")},
        {{QStringLiteral("ÄÖÜÄÖÜ"), QStringLiteral("Illlllllllll")},
         QStringLiteral("ÄÖÜÄÖÜ"),
         QStringLiteral("ÄÖÜÄÖÜ")},
        {{QStringLiteral("fifififi\r\nii ii"), QStringLiteral("1.1.")},
         QStringLiteral("fifififi"),
         QStringLiteral("fifififi")},
    };
    const int32_t runRows = TableUnit::rowsPerRun(1);
    for (const TCase& c : cases) {
        TTable table;
        // Two full runs of narrow filler. The texts then go to row 3 of the first run and row 3 of
        // the second, so the widest one is found only by looking at both runs.
        for (int32_t r = 0; r < 2 * runRows; ++r)
            table.getRow(r)->setCellText(0, QStringLiteral("x"));
        for (qsizetype i = 0; i < c.texts.size(); ++i)
            table.at(static_cast<int32_t>(i) * runRows + 3)->setCellText(0, c.texts.at(i));
        const QString text = html(table);
        const QString widths = runWidthsRow(text);
        // The table has no head row, but with two runs the hidden row must be there.
        ASSERT_FALSE(widths.isNull());
        SCOPED_TRACE(c.texts.join(u'|').toStdString());
        // Each measured text sits in a div of height 0, the line first and the word second.
        // Splitting at the opening tag gives the part before them and the two texts; the last also
        // carries the closing tags, since runWidthsRow stops before the end of the comment.
        const QStringList divs = widths.split(QLatin1String("<div style=\"height:0;overflow:hidden;\">"));
        ASSERT_EQ(divs.size(), 3);
        EXPECT_EQ(divs.at(1), c.widestLine + QLatin1String("</div>"));
        EXPECT_EQ(divs.at(2), c.widestWord + QLatin1String("</div></td></tr></tbody>"));
    }
}
