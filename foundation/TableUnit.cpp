#include "foundation/TableUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/CacheUnit.h"
#include "foundation/IntegerListUnit.h"
#include "foundation/ParamsUnit.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// "yyyy-mm-dd" of a date-time double; empty when it names no date.
QString isoDateOf(double dateTime)
{
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6)
        return {};
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(dateTime)));
    QString iso;
    // In UTC: the day is the same, and local time would look up the time zone for every date.
    ParamsUnit::ymdToIsoText(iso, ParamsUnit::dateTimeToYmd(QDateTime(date, QTime(0, 0), Qt::UTC)));
    return iso;
}

QString hex16(int64_t value)
{
    return QString::number(static_cast<quint64>(value), 16).toUpper().rightJustified(16, u'0');
}

bool equalsIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a.at(i).unicode()) != fold(b.at(i).unicode()))
            return false;
    return true;
}

void foldGermanLetters(QString& key)
{
    static const std::pair<char16_t, const char*> letters[] = {{u'\u00C4', "AE"}, {u'\u00D6', "OE"}, {u'\u00DC', "UE"},
                                                               {u'\u00E4', "ae"}, {u'\u00F6', "oe"}, {u'\u00FC', "ue"},
                                                               {u'\u00DF', "ss"}};
    for (const auto& [letter, replacement] : letters)
        key.replace(QChar(letter), QLatin1String(replacement));
}

// An open element of the HTML table being written.
struct HtmlState
{
    bool table = false;
    bool thead = false;
    bool tbody = false;

    void close(QString& out, bool& part, const char* tag)
    {
        if (!part)
            return;
        out += QLatin1String(tag) + LineEnd;
        part = false;
    }
    void closeAll(QString& out)
    {
        close(out, thead, "</thead>");
        close(out, tbody, "</tbody>");
        close(out, table, "</table>");
    }
};

} // namespace

namespace TableUnit {

QString htmlCellText(const QString& text, bool lineBreaks)
{
    QString out = BasicsUnit::encodeXmlEntities(text);
    if (lineBreaks)
        out.replace(QLatin1String("&#13;&#10;"), QLatin1String("<br>"));
    return out;
}

} // namespace TableUnit

// ---------------------------------------------------------------------------------------------------------
// TTableCell

double TTableCell::dateValue() const
{
    return std::bit_cast<double>(value);
}

void TTableCell::setDateValue(double dateTime)
{
    value = std::bit_cast<int64_t>(dateTime);
}

void TTableCell::getText(QString& out) const
{
    switch (kind) {
    case ckText:
        out = text;
        break;
    case ckInteger:
        out = QString::number(static_cast<int32_t>(value));
        break;
    case ckInt64:
        out = QString::number(value);
        break;
    case ckDate:
        ParamsUnit::isoToDisplayDate(out, isoDateOf(dateValue()));
        break;
    default:
        out.clear();
    }
}

QString TTableCell::getText() const
{
    QString out;
    getText(out);
    return out;
}

void TTableCell::getSortText(QString& out) const
{
    if (kind == ckDate)
        out = isoDateOf(dateValue());
    else
        BasicsUnit::padNumbersForSort(out, getText());
}

bool TTableCell::isRightAligned() const
{
    return isRightAlignedAt(row ? row->indexOf(this) : -1);
}

bool TTableCell::isRightAlignedAt(int32_t index) const
{
    if (rightAligned || kind == ckInteger || kind == ckInt64)
        return true;
    const TTable* table = row ? row->table() : nullptr;
    const TTableCol* col = table ? table->getColumn(index) : nullptr;
    return col && col->rightAligned;
}

void TTableCell::operator delete(TTableCell* cell, std::destroying_delete_t)
{
    const bool inBlock = cell->m_inBlock;
    cell->~TTableCell();
    if (!inBlock)
        ::operator delete(cell);
}

// ---------------------------------------------------------------------------------------------------------
// TTableRow

TTableRow::~TTableRow()
{
    // The cells end before the block that holds some of them.
    clear();
    ::operator delete(m_cellBlock);
}

void TTableRow::reserveCells(int32_t n)
{
    if (n <= 0 || m_cellBlock)
        return;
    setCapacity(std::max(capacity(), count() + n));
    m_cellBlock = ::operator new(sizeof(TTableCell) * static_cast<std::size_t>(n));
    m_blockSize = n;
}

void TTableRow::setLinkedObject(TObject* object)
{
    setOwnedField(m_linkedObject, object);
}

TTableCell* TTableRow::getCell(int32_t index)
{
    if (index < 0)
        return nullptr;
    while (count() <= index)
        if (!addCell())
            return nullptr;
    return at(index);
}

TTableCell* TTableRow::addCell()
{
    if (m_blockUsed < m_blockSize) {
        auto* cell = new (static_cast<TTableCell*>(m_cellBlock) + m_blockUsed) TTableCell(this);
        cell->m_inBlock = true;
        if (add(cell) < 0) {
            delete cell;
            return nullptr;
        }
        ++m_blockUsed;
        return cell;
    }
    auto cell = std::make_unique<TTableCell>(this);
    if (add(cell.get()) < 0)
        return nullptr;
    return cell.release();
}

void TTableRow::getCellText(QString& out, int32_t index) const
{
    const TTableCell* cell = at(index);
    if (cell)
        cell->getText(out);
    else
        out.clear();
}

QString TTableRow::getCellText(int32_t index) const
{
    QString out;
    getCellText(out, index);
    return out;
}

void TTableRow::setCellText(int32_t index, const QString& text)
{
    if (TTableCell* cell = getCell(index)) {
        cell->kind = ckText;
        cell->text = text;
    }
}

void TTableRow::setCellInteger(int32_t index, int32_t value)
{
    if (TTableCell* cell = getCell(index)) {
        cell->kind = ckInteger;
        cell->value = value;
    }
}

void TTableRow::setCellDate(int32_t index, double dateTime)
{
    if (TTableCell* cell = getCell(index)) {
        cell->kind = ckDate;
        cell->setDateValue(dateTime);
    }
}

void TTableRow::exchangeCells(int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || a == b || !getCell(std::max(a, b)))
        return;
    exchange(a, b);
}

void TTableRow::copyTextsToCaptions(TTableCols* cols) const
{
    if (!cols)
        return;
    for (int32_t i = 0; i < count(); ++i) {
        const QString text = getCellText(i);
        if (!text.isEmpty())
            if (TTableCol* col = cols->getCol(i))
                col->caption = text;
    }
}

void TTableRow::replaceText(const QString& oldText, const QString& newText)
{
    for (int32_t i = 0; i < count(); ++i)
        if (TTableCell* cell = at(i); cell && cell->kind == ckText && equalsIgnoringAsciiCase(cell->text, oldText))
            cell->text = newText;
}

// ---------------------------------------------------------------------------------------------------------
// TTableCols

QString TTableCols::keyOf(const QString& name)
{
    return BasicsUnit::trimBlanks(name).toLower();
}

TTableCol* TTableCols::getCol(int32_t index)
{
    if (index < 0)
        return nullptr;
    while (count() <= index) {
        auto col = std::make_unique<TTableCol>();
        if (add(col.get()) < 0)
            return nullptr;
        col.release();
    }
    return at(index);
}

void TTableCols::exchange(int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || a == b || std::min(a, b) >= count() || !getCol(std::max(a, b)))
        return;
    TObjectList::exchange(a, b);
}

bool TTableCols::isVisible(int32_t index) const
{
    const TTableCol* col = at(index);
    return !col || !col->hidden;
}

int32_t TTableCols::visibleCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < count(); ++i)
        if (const TTableCol* col = at(i); col && !col->hidden)
            ++n;
    return n;
}

TTableCol* TTableCols::findByObject(const TObject* object) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (TTableCol* col = at(i); col && col->linkedObject == object)
            return col;
    return nullptr;
}

TTableCol* TTableCols::findByName(const QString& name) const
{
    const QString key = keyOf(name);
    for (int32_t i = 0; i < count(); ++i)
        if (TTableCol* col = at(i); col && col->key == key)
            return col;
    return nullptr;
}

TTableCol* TTableCols::getColForObject(TObject* object)
{
    if (TTableCol* col = findByObject(object))
        return col;
    TTableCol* col = getCol(count());
    if (col)
        col->linkedObject = object;
    return col;
}

TTableCol* TTableCols::getColByName(const QString& name)
{
    if (TTableCol* col = findByName(name))
        return col;
    TTableCol* col = getCol(count());
    if (col)
        col->key = keyOf(name);
    return col;
}

// ---------------------------------------------------------------------------------------------------------
// TTable

TTable::TTable(TTableRowClass rowClass)
    : rowClass(rowClass ? rowClass : &newTableRowOf<TTableRow>), m_cols(std::make_unique<TTableCols>())
{
}

TTable::~TTable()
{
    m_cols.reset();
    TObjectOwnerList::clear();
}

TTableRow* TTable::getRow(int32_t index)
{
    if (index < 0)
        return nullptr;
    while (count() <= index) {
        std::unique_ptr<TTableRow> row(rowClass(this));
        if (!row || add(row.get()) < 0)
            return nullptr;
        row.release();
    }
    return at(index);
}

TTableCell* TTable::getCell(int32_t col, int32_t row) const
{
    const TTableRow* r = at(row);
    return r ? r->at(col) : nullptr;
}

void TTable::setCellText(int32_t col, int32_t row, const QString& text)
{
    if (col < 0)
        return;
    if (TTableRow* r = getRow(row))
        r->setCellText(col, text);
}

void TTable::clear(bool alsoText)
{
    TObjectOwnerList::clear();
    if (alsoText)
        tableText.clear();
}

void TTable::moveRowsFrom(TTable* other)
{
    if (!other || other == this)
        return;
    for (int32_t i = 0; i < other->count(); ++i) {
        TTableRow* row = other->at(i);
        if (row)
            row->m_table = this;
        add(row);
    }
    other->setCount(0);
    other->TObjectOwnerList::clear();
}

void TTable::removeEmptyRows()
{
    for (int32_t i = count() - 1; i >= 0; --i)
        if (const TTableRow* row = at(i); row && row->count() == 0)
            deleteAt(i);
}

void TTable::deleteRows(const TIntegerList* indexList)
{
    if (!indexList)
        return;
    // Highest index first, each once, so earlier deletions never shift a row still to be deleted.
    std::vector<int32_t> indices;
    indices.reserve(static_cast<std::size_t>(indexList->count()));
    for (int32_t i = 0; i < indexList->count(); ++i)
        indices.push_back(indexList->get(i));
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const int32_t index : indices)
        deleteAt(index);
}

int32_t TTable::headerRowCount() const
{
    int32_t n = 0;
    while (n < count() && at(n) && at(n)->kind == rkHeader)
        ++n;
    return n;
}

int32_t TTable::footerRowCount() const
{
    int32_t n = 0;
    while (n < count() && at(count() - 1 - n) && at(count() - 1 - n)->kind == rkFooter)
        ++n;
    return n;
}

int32_t TTable::dataRowCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < count(); ++i)
        if (const TTableRow* row = at(i); row && row->kind == rkData)
            ++n;
    return n;
}

TTableRow* TTable::firstHeaderRow() const
{
    for (int32_t i = 0; i < count(); ++i)
        if (TTableRow* row = at(i); row && row->kind == rkHeader)
            return row;
    return nullptr;
}

int32_t TTable::maxCellCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < count(); ++i)
        if (const TTableRow* row = at(i))
            n = std::max(n, row->count());
    return n;
}

TTableCol* TTable::getColumn(int32_t index) const
{
    return m_cols->at(index);
}

void TTable::exchangeColumns(int32_t a, int32_t b, bool alsoCols)
{
    for (int32_t i = 0; i < count(); ++i)
        if (TTableRow* row = at(i))
            row->exchangeCells(a, b);
    if (alsoCols)
        m_cols->exchange(a, b);
}

void TTable::shareRepeatedTexts()
{
    // Row by row, each cell against the one above it: the rows are walked in the order they lie in memory.
    const TTableRow* above = nullptr;
    for (int32_t r = 0; r < count(); ++r) {
        const TTableRow* row = at(r);
        const int32_t cells = row ? row->count() : 0;
        const int32_t aboveCells = above ? above->count() : 0;
        for (int32_t c = 0; c < cells; ++c) {
            TTableCell* cell = row->at(c);
            const TTableCell* over = c < aboveCells ? above->at(c) : nullptr;
            // Texts that share their data already need no comparing.
            if (cell && over && cell->kind == ckText && over->kind == ckText &&
                cell->text.constData() != over->text.constData() && cell->text == over->text)
                cell->text = over->text;
        }
        above = row;
    }
}

void TTable::buildSortKeys(int32_t col, bool withId1, bool withId2)
{
    for (int32_t i = headerRowCount(); i < count(); ++i) {
        TTableRow* row = at(i);
        if (!row)
            continue;
        QString key;
        if (const TTableCell* cell = row->getCell(col))
            cell->getSortText(key);
        if (withId1)
            key += hex16(row->sortId1);
        if (withId2)
            key += hex16(row->sortId2);
        foldGermanLetters(key);
        row->sortKey = key.toUpper();
    }
}

void TTable::sortRows()
{
    const int32_t first = headerRowCount();
    const int32_t n = count() - first;
    if (n < 2)
        return;

    // Rows fall into groups by the first UTF-16 unit of their key (0 for an empty key). A group's trailing
    // footer rows keep their place at its end; everything else sorts by the whole key, equal keys in their
    // old order.
    struct Entry
    {
        TTableRow* row;
        char16_t group;
        bool pinned;
        int32_t position;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TTableRow* row = at(first + i);
        const char16_t group = row && !row->sortKey.isEmpty() ? row->sortKey.front().unicode() : 0;
        entries.push_back({row, group, false, i});
    }
    std::vector<bool> groupEnded(0x10000, false);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (groupEnded[it->group])
            continue;
        if (it->row && it->row->kind == rkFooter)
            it->pinned = true;
        else
            groupEnded[it->group] = true;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.pinned != b.pinned)
            return b.pinned;
        if (a.pinned)
            return false;
        const QString& ka = a.row ? a.row->sortKey : QString();
        const QString& kb = b.row ? b.row->sortKey : QString();
        return std::lexicographical_compare(ka.utf16(), ka.utf16() + ka.size(), kb.utf16(), kb.utf16() + kb.size());
    });
    for (int32_t i = 0; i < n; ++i)
        put(first + i, entries[static_cast<std::size_t>(i)].row);
}

namespace {

bool isWrittenDataRow(const TTableRow* row)
{
    return row && row->kind == rkData && row->count() > 0;
}

// How wide a text prints, in thousandths of an em of the lists' sans-serif face (its metrics are those of
// Helvetica, which Arial and Liberation Sans share). Counting characters would take "iiiiiiii" for wider than
// "WWWWW", and the runs of a list would then lay that column out differently.
int64_t printedWidth(QStringView text)
{
    static constexpr uint16_t ascii[95] = {
        278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // space to /
        556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, // 0 to ?
        1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // @ to O
        667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, // P to _
        333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, // ` to o
        556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};     // p to ~
    // An accented letter prints as wide as its base letter; the bases are looked up once, not per character
    // of every cell of a long list.
    static const std::vector<char16_t> base = [] {
        std::vector<char16_t> out(0x2E80);
        for (char16_t c = 0; c < out.size(); ++c) {
            out[c] = c;
            if (c <= 126)
                continue;
            const QString decomposed = QChar(c).decomposition();
            if (!decomposed.isEmpty() && decomposed.at(0).unicode() >= 32 && decomposed.at(0).unicode() <= 126)
                out[c] = decomposed.at(0).unicode();
        }
        return out;
    }();
    int64_t width = 0;
    for (const QChar ch : text) {
        char16_t c = ch.unicode();
        if (c < base.size())
            c = base[c];
        if (c >= 32 && c <= 126)
            width += ascii[c - 32];
        else if (c == u'\u00DF')
            width += 611;
        else if (c == u'\u00A0')
            width += 278;
        else
            width += c >= 0x2E80 ? 1000 : 556;
    }
    return width;
}

// A cell's text for HTML, whose words a converter must not break inside: after the hyphen of "HGS-975-01" or the
// slash of "HGS/K01" a column of short names got less room than its longest word while a remark column beside it
// kept its width. Such words are kept whole; one longer than MaxWholeWord characters (a path, an address) keeps
// its breaks, so that it still fits the page, and a stretch of it longer than that without a break (a serial, a
// pasted code) may break anywhere: the converter's table took such a word for the narrowest its column could be,
// ran it past the page edge and left out every column to its right.
using TableUnit::MaxWholeWord;

// The characters after which a converter may end a line inside a word.
bool breaksAfter(QChar c)
{
    switch (c.unicode()) {
    case '-':
    case '/':
    case '\\':
    case '?':
    case '!':
    case '|':
    case ')':
    case ']':
    case '}':
    case '+':
        return true;
    default:
        return c.category() == QChar::Punctuation_Dash;
    }
}

// A word's pieces, each up to and with a character a converter may end a line after.
QList<QStringView> breakPieces(QStringView word)
{
    QList<QStringView> pieces;
    for (qsizetype from = 0, at = 0; at < word.size(); ++at) {
        if (at + 1 < word.size() && !breaksAfter(word.at(at)))
            continue;
        pieces.append(word.mid(from, at + 1 - from));
        from = at + 1;
    }
    return pieces;
}

QString htmlCellWords(const QString& text, bool lineBreaks)
{
    // Words end at the blanks HTML breaks a line at, not at a no-break space.
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; };
    // A converter's WebKit measures a line that mixes right-to-left and left-to-right words shorter than it draws
    // it, and draws a span keeping part of such a line together over its neighbours: a short text of that kind is
    // kept together as a whole, its column then as wide as it is, and ordered by the bidirectional algorithm as
    // a whole; a longer one goes word by word.
    const auto rightToLeft = [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirRLI;
    };
    const bool mixed = std::any_of(text.begin(), text.end(), rightToLeft);
    if (mixed) {
        static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\n"));
        const QStringList lines = text.split(lineEnd);
        if (std::all_of(lines.begin(), lines.end(), [](const QString& line) { return line.size() <= MaxWholeWord; }))
            return QLatin1String("<span style=\"white-space:nowrap;\">") + TableUnit::htmlCellText(text, lineBreaks) +
                   QLatin1String("</span>");
    }
    qsizetype wordLength = 0;
    bool longWord = false;
    for (const QChar c : text) {
        wordLength = isBlank(c) ? 0 : wordLength + 1;
        longWord = longWord || wordLength > MaxWholeWord;
    }
    if (!longWord && (mixed || std::none_of(text.begin(), text.end(), breaksAfter)))
        return TableUnit::htmlCellText(text, lineBreaks);
    // A stretch of a word up to a character it may break after, longer than a column may be asked to hold whole.
    const auto breakingAnywhere = [&](const QString& word) {
        QString out;
        for (const QStringView piece : breakPieces(word))
            out += piece.size() > MaxWholeWord ? QLatin1String("<span style=\"word-break:break-all;\">") +
                                                     TableUnit::htmlCellText(piece.toString(), lineBreaks) +
                                                     QLatin1String("</span>")
                                               : TableUnit::htmlCellText(piece.toString(), lineBreaks);
        return out;
    };
    QString out;
    for (qsizetype start = 0; start < text.size();) {
        const bool blank = isBlank(text.at(start));
        qsizetype end = start + 1;
        while (end < text.size() && isBlank(text.at(end)) == blank)
            ++end;
        const QString run = text.mid(start, end - start);
        if (blank)
            out += TableUnit::htmlCellText(run, lineBreaks);
        else if (run.size() > MaxWholeWord)
            out += breakingAnywhere(run);
        else if (!mixed && std::any_of(run.begin(), run.end(), breaksAfter))
            out += QLatin1String("<span style=\"white-space:nowrap;\">") + TableUnit::htmlCellText(run, lineBreaks) +
                   QLatin1String("</span>");
        else
            out += TableUnit::htmlCellText(run, lineBreaks);
        start = end;
    }
    return out;
}

// A row no one sees, holding the widest line and the widest word each column has anywhere in the table, as
// printed: a run laid out on its own then gets the column widths of the whole table, so that its pages match the
// others. It stands in a body of its own, so that style sheets counting a body's rows count the data rows as
// before. Lines end only where a cell's text breaks them (CR LF); words end at the blanks HTML breaks a line at,
// not at a no-break space.
QString runWidthsRow(const TTable& table, const TTableCols& cols)
{
    struct TWidest
    {
        QString line, word;
        int64_t lineWidth = 0, wordWidth = 0;
    };
    std::vector<TWidest> widest;
    static const QRegularExpression space(QStringLiteral("[ \\t\\n\\r\\f]+"));
    for (int32_t r = 0; r < table.count(); ++r) {
        const TTableRow* row = table.at(r);
        if (!isWrittenDataRow(row))
            continue;
        if (widest.size() < static_cast<size_t>(row->count()))
            widest.resize(static_cast<size_t>(row->count()));
        for (int32_t c = 0; c < row->count(); ++c) {
            const TTableCell* cell = row->at(c);
            if (!cell || !cols.isVisible(c))
                continue;
            const QString text = cell->getText();
            TWidest& w = widest[static_cast<size_t>(c)];
            if (printedWidth(text) <= w.wordWidth)
                continue;
            for (const QString& line : text.split(QLatin1String("\r\n"))) {
                const int64_t lineWidth = printedWidth(line);
                if (lineWidth > w.lineWidth) {
                    w.lineWidth = lineWidth;
                    w.line = line;
                }
                if (lineWidth > w.wordWidth)
                    for (const QString& word : line.split(space)) {
                        const int64_t wordWidth = printedWidth(word);
                        if (wordWidth > w.wordWidth) {
                            w.wordWidth = wordWidth;
                            w.word = word;
                        }
                    }
            }
        }
    }
    const QLatin1String hiddenText("<div style=\"height:0;overflow:hidden;\">");
    QString row = QStringLiteral("<tbody><tr style=\"visibility:hidden;\">");
    bool firstCell = true;
    for (size_t c = 0; c < widest.size(); ++c) {
        if (!cols.isVisible(static_cast<int32_t>(c)))
            continue;
        if (!firstCell)
            row += u'\t';
        firstCell = false;
        row +=
            QLatin1String("<td style=\"padding-top:0;padding-bottom:0;border-top:0;border-bottom:0;line-height:0;\">") +
            hiddenText + htmlCellWords(widest[c].line, false) + QLatin1String("</div>") + hiddenText +
            htmlCellWords(widest[c].word, false) + QLatin1String("</div></td>");
    }
    return row + QLatin1String("</tr></tbody>");
}

} // namespace

namespace TableUnit {

QList<QStringView> wholePieces(QStringView word)
{
    if (word.size() <= MaxWholeWord)
        return {word};
    QList<QStringView> pieces = breakPieces(word);
    pieces.removeIf([](QStringView piece) { return piece.size() > MaxWholeWord; });
    return pieces;
}

int32_t rowsPerRun(int32_t columns)
{
    return std::max<int32_t>(500, RunCells / std::max<int32_t>(columns, 1));
}

} // namespace TableUnit

void TTable::writeTable(const QString& attributes, TGrowingString& buffer) const
{
    QString tableTag = QStringLiteral("<table");
    if (BasicsUnit::isNotBlank(attributes))
        tableTag += u' ' + BasicsUnit::trimRightW(attributes);
    tableTag += u'>' + LineEnd;

    // A list of thousands of pages is converted in runs: marks where a run may end, and the widths every run
    // lays its columns out from (as comments, so that a document converted whole is unchanged).
    int32_t dataRows = 0;
    std::optional<bool> headed; // whether head rows open the table
    for (int32_t r = 0; r < count(); ++r) {
        dataRows += isWrittenDataRow(at(r)) ? 1 : 0;
        if (!headed && at(r) && (at(r)->kind == rkHeader || at(r)->kind == rkData))
            headed = at(r)->kind == rkHeader;
    }
    int32_t columns = 0;
    for (int32_t c = 0; c < maxCellCount(); ++c)
        columns += m_cols->isVisible(c) ? 1 : 0;
    const int32_t runRows = TableUnit::rowsPerRun(columns);
    QString widthsComment;
    // A list under head rows may be cut into a table a page, each laid out from the same widths too.
    if (dataRows > runRows || (headed.value_or(false) && dataRows > 1))
        widthsComment = QLatin1String(TableUnit::RunWidthsMark) + runWidthsRow(*this, *m_cols) +
                        QLatin1String("-->") + LineEnd;
    int32_t rowsInRun = 0;

    HtmlState open;
    QString out;
    for (int32_t r = 0; r < count(); ++r) {
        const TTableRow* row = at(r);
        if (!row)
            continue;
        if (row->kind != rkHeader)
            open.close(out, open.thead, "</thead>");
        if (row->kind != rkData)
            open.close(out, open.tbody, "</tbody>");

        if (row->kind == rkHtmlBlock) {
            open.closeAll(out);
            QString content = row->getCellText(1);
            if (content.isEmpty())
                content = TableUnit::htmlCellText(row->getCellText(2), true);
            if (content.isEmpty())
                continue;
            if (content.startsWith(QLatin1String("<div"), Qt::CaseInsensitive)) {
                out += content + LineEnd;
                continue;
            }
            const QString className = row->getCellText(0);
            out += className.isEmpty()
                       ? QStringLiteral("<div>")
                       : QLatin1String("<div class=\"") + TableUnit::htmlCellText(className, false) + u'"' + u'>';
            out += content + QLatin1String("</div>") + LineEnd;
            continue;
        }
        if (row->kind != rkData && row->kind != rkHeader)
            continue;

        const bool header = row->kind == rkHeader;
        if (!open.table) {
            out += tableTag;
            open.table = true;
        }
        bool& part = header ? open.thead : open.tbody;
        if (!part) {
            if (!header) {
                out += widthsComment;
                rowsInRun = 0;
            }
            out += QLatin1String(header ? "<thead>" : "<tbody>") + LineEnd;
            part = true;
        }
        if (row->count() == 0)
            continue;
        if (!header && !widthsComment.isEmpty() && rowsInRun++ == runRows) {
            out += QLatin1String(TableUnit::RunMark) + LineEnd;
            rowsInRun = 1;
        }

        out += QLatin1String("<tr>");
        bool firstCell = true;
        for (int32_t c = 0; c < row->count(); ++c) {
            const TTableCell* cell = row->at(c);
            if (!m_cols->isVisible(c))
                continue;
            if (!firstCell)
                out += u'\t';
            firstCell = false;
            const bool right = cell && cell->isRightAlignedAt(c);
            const QString text = cell ? htmlCellWords(cell->getText(), !header) : QString();
            if (header)
                out += QLatin1String(right ? "<th style=\"text-align:right;\">" : "<th style=\"text-align:left;\">") +
                       text + QLatin1String("</th>");
            else
                out +=
                    QLatin1String(right ? "<td style=\"text-align:right;\">" : "<td>") + text + QLatin1String("</td>");
        }
        out += QLatin1String("</tr>") + LineEnd;
    }
    open.closeAll(out);
    buffer.addUnicode(out);
}

void TTable::writeHtmlDocument(const QString& title, TGrowingString& buffer, int fontSize) const
{
    QString head =
        QLatin1String("<!DOCTYPE html>") + LineEnd + QLatin1String("<html><head><meta charset=\"utf-8\">") + LineEnd;
    if (!title.isEmpty()) {
        QString t = title;
        t.replace(u'&', QLatin1String("&amp;"))
            .replace(u'<', QLatin1String("&lt;"))
            .replace(u'>', QLatin1String("&gt;"))
            .replace(u'"', QLatin1String("&quot;"));
        head += QLatin1String("<title>") + t + QLatin1String("</title>") + LineEnd;
    }
    head += QLatin1String("<style type=\"text/css\">body {font-family:Arial,Helvetica; font-size:") +
            QString::number(fontSize) + QLatin1String("pt;} td,th {vertical-align:top; padding-right:1em;}</style>") +
            LineEnd + QLatin1String("</head>") + LineEnd + QLatin1String("<body>") + LineEnd;
    buffer.addUnicode(head);
    writeTable(QStringLiteral("width=\"100%\""), buffer);
    buffer.addUnicode(QStringLiteral("</body></html>"));
}

void TTable::toHtmlDocument(QByteArray& html, const QString& title) const
{
    TGrowingString buffer(100000, CP_UTF8);
    buffer.reserve(100000);
    writeHtmlDocument(title, buffer, 12);
    html = buffer.bytes();
}

void TTable::toHtmlFragment(QByteArray& html, const QString& attributes) const
{
    TGrowingString buffer(100000, CP_UTF8);
    writeTable(attributes, buffer);
    html = buffer.bytes();
}
