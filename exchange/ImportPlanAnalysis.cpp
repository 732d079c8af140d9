/*
 * Holds a sheet as a grid and works out where a locking plan lies in it: the header row, the
 * matrix of marks, the columns for doors, cylinders and keys, and the rows for group keys.
 * TPlanAnalysis::analyse() drives this: it classifies the cells, finds the matrix, searches for
 * titles beside it, cuts empty rows at the end and then fixes the final matrix. Saved definitions
 * take precedence over detected places. The title words come from a language environment of their
 * own, so loadLockingPlanLanguage() has to succeed first; without it the vocabulary is empty and
 * only the German words remain.
 */
#include "exchange/ExcelUnit.h"
#include "exchange/ImportPlanUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QFileInfo>
#include <memory>

// ---------------------------------------------------------------- the plan in memory

TPlanTable TPlanTable::fromSheetRows(const QList<QStringList>& rows)
{
    // Row 0 takes the column letters and column 0 the row numbers, so sheet cells start at 1. Text
    // gets a leading blank: "Tür" in the first row and column ends up as " Tür" in cell (1, 1).
    // Code that compares cells has to allow for that blank.
    TPlanTable t;
    int cols = 0;
    for (const QStringList& r : rows)
        cols = std::max(cols, static_cast<int>(r.size()));
    t.resize(cols + 1, static_cast<int>(rows.size()) + 1);
    for (int c = 1; c <= cols; ++c)
        t.setCell(c, 0, ExcelUnit::columnLetters(c));
    for (int r = 0; r < rows.size(); ++r) {
        t.setCell(0, r + 1, QString::number(r + 1));
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                t.setCell(c + 1, r + 1, QLatin1Char(' ') + rows[r][c]);
    }
    return t;
}

// Rows are only as long as their last written cell, so a column past a row's end gives an empty
// text, just as a place outside the grid does.
QString TPlanTable::cell(int col, int row) const
{
    if (row < 0 || row >= rowCount() || col < 0)
        return {};
    return m_rows[static_cast<size_t>(row)].value(col);
}

// Only shortens the table; a larger or negative number is ignored.
void TPlanTable::setRowCount(int rows)
{
    if (rows >= 0 && rows < rowCount())
        m_rows.resize(static_cast<size_t>(rows));
}

// Writing outside the size set by resize() is ignored. A row grows on demand: writing column 5 of
// an empty row first appends six empty texts, for columns 0 to 5.
void TPlanTable::setCell(int col, int row, const QString& text)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= m_cols)
        return;
    QStringList& r = m_rows[static_cast<size_t>(row)];
    while (r.size() <= col)
        r.append(QString());
    r[col] = text;
}

// Existing cells are kept; a negative row count is taken as 0.
void TPlanTable::resize(int cols, int rows)
{
    m_cols = cols;
    m_rows.resize(static_cast<size_t>(std::max(0, rows)));
}

namespace ImportPlanUnit {

namespace {

QString de(const char* german)
{
    return LngUnit::translateGerman(german);
}

// Null until the plan's language file was loaded. The reference to the pointer itself is returned,
// so that the load can fill it and the release can reset it.
std::unique_ptr<TLngEnvironment>& planEnv()
{
    static std::unique_ptr<TLngEnvironment> env;
    return env;
}

const QString LanguageFile = QStringLiteral("System/Languages/LockingPlan.lng");

// A title cell as compared with a kind's words.
QString normalisedTitle(const QString& text)
{
    QString t = BasicsUnit::trimBlanks(text);
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        // Line breaks, tabs and blanks all lie below 33, and a run of them becomes one blank, so
        // "Raum" and "Nr." on two lines of a cell compare as "RAUM NR.".
        if (c.unicode() < 33) {
            if (!out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out.toUpper();
}

QStringList kindWords(int kind, const TIndiDefList* saved)
{
    // A title from the saved definitions replaces the vocabulary for this kind; the two are not
    // combined.
    const QString title = saved ? saved->getTitleText(kind) : QString();
    if (!title.isEmpty())
        return {title.toUpper()};
    QStringList words;
    // getLockingPlanWords() has already turned the separators between alternatives into carriage
    // returns. The words are normalised like the cells, because the search compares whole titles
    // for equality.
    for (const QString& w : getLockingPlanWords(PlanKinds::wordId(kind)).split(QLatin1Char('\r'), Qt::SkipEmptyParts)) {
        const QString n = normalisedTitle(w);
        if (!n.isEmpty())
            words << n;
    }
    return words;
}

// Lets "Pos." be found as the whole word "Pos". Texts searched after this call contain no dots or
// dashes, so the words looked for must not have them either.
QString withoutDashesAndDots(QString text)
{
    text.remove(QLatin1Char('-'));
    text.remove(QLatin1Char('.'));
    return text;
}

} // namespace

QString getText(int number)
{
    // Built on the first call and kept from then on. The texts are looked up by their number, not
    // by their place in the list.
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        const auto add = [l](int n, const char* text) { LngUnit::mlAddString(l, QString::fromUtf8(text), n); };
        add(0, "ImportPlanUnit");
        add(1, "Mehrere bereits vorhandene Zylinder mit gleicher Position %1 gefunden.");
        add(2, "Mehrere bereits vorhandene Türen mit gleicher Position %1 gefunden.");
        add(3, "schliessplan-erfassen.html");
        add(4, "Bitte laden Sie eine Tabellendatei.");
        add(5, "Einzelschlüssel");
        add(6, "Wählen Sie die Optionen und klicken Sie dann auf \"Import ausführen\", um fortzufahren.");
        add(7, "Der Inhalt der Tabelle wurde nicht richtig erkannt.");
        add(8, "Schließnummer + Länge  (empfohlen)");
        add(9, "Schlüssel-Anzahl");
        add(10, "Zylinder-Anzahl");
        add(11, "Zylinder-Typ");
        add(12, "Zylinder-Länge");
        add(13, "Oberfläche");
        add(14, "wie die Türbezeichnung");
        add(15, "Schließnummer + Türbezeichnung");
        add(16, "wie Spalte \"Zylinder\"");
        add(17, "Es fehlt eine Spalte, die für die gewünschte Benennung der Zylinder erforderlich ist.");
        add(18, "Bemerkung zum Schlüssel");
        add(19, "Bemerkung zum Zylinder");
        add(20, "Bemerkung zur Tür");
        add(21, "Schlüssel-Typ");
        add(22, "Anzahl Gruppenschlüssel");
        add(23, "Wollen Sie wirklich alle Bereichsdefinitionen entfernen?");
        add(24, "Prüfen Sie die Datenbereiche (grün) oder definieren Sie sie manuell (rechte Maustaste)");
        add(25, "wie Spalte \"Zylinder\" + Länge");
        add(26, "ohne Zylinder");
        return l;
    }();
    return LngUnit::mlStringById(list, number).text;
}

QString getTextWithParam(int number, const QString& param)
{
    return getText(number).replace(QStringLiteral("%1"), param);
}

uint8_t classifyMarkCell(const QString& text)
{
    // Leading blanks must be gone already, since the length decides: "X" is a mark, but " X" has
    // two characters and would be Text. The class matters to the matrix search, where Text ends a
    // run of cells while marks and empty cells continue it.
    const qsizetype n = text.size();
    if (n == 0)
        return TPlanAnalysis::Empty;
    if (n == 1) {
        switch (text[0].toUpper().unicode()) {
        case 'X':
        case 'O':
        case 'U':
            return TPlanAnalysis::Mark;
        case 'C':
        case 'Z':
            return TPlanAnalysis::MarkZ;
        case 'I':
            return TPlanAnalysis::MarkI;
        case 'M':
            return TPlanAnalysis::MarkM;
        default:
            return TPlanAnalysis::Text;
        }
    }
    // Longer texts are never marks, so "Z123456" with seven characters is still MarkZ and
    // "Z1234567" is Text. Below this line the length is 2 to 7, which makes the access to text[1]
    // valid.
    if (n > 7)
        return TPlanAnalysis::Text;
    if ((text[0] == QLatin1Char('Z') || text[0] == QLatin1Char('z')) && text[1].isDigit())
        return TPlanAnalysis::MarkZ;
    // A negative answer counts as an empty cell rather than as Text, so that a matrix filled with
    // yes and no is not broken up at each "NO".
    const QString upper = text.toUpper();
    if (upper == QLatin1String("FALSE") || upper == QLatin1String("NEIN") || upper == QLatin1String("NO"))
        return TPlanAnalysis::Empty;
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("JA") || upper == QLatin1String("YES"))
        return TPlanAnalysis::Mark;
    return TPlanAnalysis::Text;
}

QString cleanCellText(const QString& text)
{
    QString t = BasicsUnit::trimBlanks(text);
    // Character 11 is the vertical tab, used as a line break inside a cell. It is replaced before
    // the runs of blanks are collapsed, so that a break next to a blank leaves just one blank.
    t.replace(QChar(11), QLatin1Char(' '));
    QString out;
    out.reserve(t.size());
    for (QChar c : t)
        if (c != QLatin1Char(' ') || !out.endsWith(QLatin1Char(' ')))
            out += c;
    return out;
}

bool loadLockingPlanLanguage()
{
    // The file is read once, and the environment is stored only after a successful load, so a
    // failed call leaves it null and the next call tries again.
    if (!planEnv()) {
        const QString inData = PgmSet().dataFolder + LanguageFile;
        const QString beside = PgmSet().baseFolder + LanguageFile;
        auto env = std::make_unique<TLngEnvironment>();
        // The data folder comes first, the base folder is the fallback. An empty folder setting is
        // skipped, as the path would otherwise be relative to the working directory.
        const bool loaded = (!PgmSet().dataFolder.isEmpty() && QFileInfo(inData).isFile() && env->loadFile(inData)) ||
                            (!PgmSet().baseFolder.isEmpty() && QFileInfo(beside).isFile() && env->loadFile(beside));
        if (!loaded) {
            MsgDlgUnit::showFileNotFound(inData);
            return false;
        }
        planEnv() = std::move(env);
    }
    // Set on every call, also when the file is already loaded, so that the plan's words follow a
    // changed program language. An effective language of 0 is replaced by German.
    uint8_t lang = LngEnv()->effectiveLanguage();
    planEnv()->setLanguage(lang ? lang : langGerman, LngEnv()->secondLanguage());
    return true;
}

// Until the next load getLockingPlanWords() gives '' and translatePlanWord() gives back the German
// word.
void freeLockingPlanLanguage()
{
    planEnv().reset();
}

QString getLockingPlanWords(int id)
{
    if (!planEnv())
        return {};
    QString text = planEnv()->getTextById(id).text;
    text.replace(QLatin1Char('|'), QLatin1Char('\r'));
    return text.trimmed();
}

// Never gives an empty list: without a loaded language or a translation the German word itself is
// the only entry. Alternatives separated by "|" become one entry each.
QStringList translatePlanWord(const QString& german)
{
    const QString t = planEnv() ? planEnv()->translateText(german, langGerman).text : QString();
    QStringList words;
    for (const QString& w : t.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (!w.trimmed().isEmpty())
            words << w.trimmed();
    return words.isEmpty() ? QStringList{german} : words;
}

namespace {

// With a blank as around, "Pos" becomes " POS ", which containsAny() finds only as a whole word
// and not inside "POSTEN". Without it, parts of longer words match as well.
QStringList upperWords(const char* german, const QString& around = {})
{
    QStringList out;
    for (const QString& w : translatePlanWord(QString::fromUtf8(german)))
        out << around + w.toUpper() + around;
    return out;
}

bool containsAny(const QString& text, const QStringList& words)
{
    // Blank words are skipped because an empty text is contained in every text and would make each
    // row a hit.
    for (const QString& w : words)
        if (!w.trimmed().isEmpty() && text.contains(w))
            return true;
    return false;
}

} // namespace

int findHeaderRow(const TPlanCells& cells, int limitLeft)
{
    QStringList titles;
    for (const char* w : {"Tür", "Zylinder", "Raumbezeichnung"})
        titles << upperWords(w);
    titles << de("Stockwerk").toUpper();
    const QString blank = QStringLiteral(" ");
    const QStringList pos = upperWords("Pos", blank), sla = upperWords("SLA", blank), zya = upperWords("ZYA", blank);
    // With a matrix found, only the columns left of it are read, so that texts inside or above the
    // matrix cannot pass for column titles.
    const int lastCol = limitLeft > 0 ? limitLeft - 1 : cells.colCount() - 1;
    int titleRow = -1, result = -1;
    for (int row = 1; row < cells.rowCount(); ++row) {
        // The row is joined with a blank before and after each cell, which lets the first and the
        // last cell match the whole-word patterns too.
        QString text = QStringLiteral(" ");
        for (int c = 1; c <= lastCol; ++c)
            text += cells.cell(c, row) + QLatin1Char(' ');
        text = withoutDashesAndDots(text).toUpper();
        if (titleRow < 1 && containsAny(text, titles))
            titleRow = row;
        // The position title counts only in the first row with another title or below it. Of
        // several such rows in succession the last one wins.
        if ((containsAny(text, pos) || text.contains(QLatin1String(" POSIT"))) && titleRow > 0) {
            result = row;
            continue;
        }
        // The first row after the position title without that title ends the search. It becomes
        // the header itself when it holds both abbreviations: titles in row 3, position in row 4
        // and the abbreviations in row 5 give 5. Without a position title the first title row is
        // the answer.
        if (result > 0 && row == result + 1) {
            if (containsAny(text, sla) && containsAny(text, zya))
                result = row;
            break;
        }
    }
    return result > 0 ? result : titleRow;
}

int findGroupKeyHeaderColumn(const TPlanCells& cells, int limitLeft, int limitTop)
{
    const QStringList groupKey = upperWords("Gruppenschlüssel");
    // The title is expected left of and above the matrix; without a matrix the whole sheet is
    // searched.
    const int lastCol = limitLeft > 0 ? limitLeft - 1 : cells.colCount() - 1;
    const int lastRow = limitLeft > 0 ? limitTop - 1 : cells.rowCount() - 1;
    // The sheet's cell with a line break inside holds a blank where the break was.
    static const QString numbering = QStringLiteral("Nummerierung übergeordneter Schlüssel >");
    int fallback = -1, result = -1;
    for (int col = 1; col <= lastCol; ++col) {
        QString text = QStringLiteral(" ");
        for (int r = 1; r <= lastRow; ++r)
            text += cells.cell(col, r) + QLatin1Char(' ');
        text = withoutDashesAndDots(text);
        // The weakest evidence: the first such column is remembered and used only if nothing
        // better turns up. These comparisons are case-sensitive, as the text is put in upper case
        // only further down.
        if (fallback < 1 && (text.contains(QStringLiteral("Färbungen")) || text.contains(QLatin1String("Verwender"))))
            fallback = col;
        // Written without the dot of "Abw.", because the dots have been removed from the text.
        if (text.contains(QLatin1String(" Abw Lieferadresse: ")) && text.contains(QLatin1String(" A1 ")))
            return col;
        if (text.contains(numbering))
            return col;
        text = text.toUpper();
        if (containsAny(text, groupKey))
            return col;
        // Weaker than the titles above, which end the search at once: the loop goes on, a later
        // column replaces an earlier one, and so the rightmost match counts.
        if ((text.contains(QLatin1String(" ANZ ")) || text.contains(QLatin1String("ANZAHL"))) &&
            (text.contains(QStringLiteral("SCHLÜSSEL")) || text.contains(QLatin1String("BEZEICHNUNG"))))
            result = col;
    }
    return result > 0 ? result : fallback;
}

int findColumnOfKind(const TPlanCells& cells, int kind, int headerRow, const TIndiDefList* saved,
                     TIndiDefList& autoMarks)
{
    // Saved columns are taken as they are, without looking at the title in the sheet.
    const int defined = saved ? saved->getDataColumn(kind) : -1;
    if (defined >= 1)
        return defined;
    const QStringList words = kindWords(kind, saved);
    if (words.isEmpty())
        return -1;
    // The header row is searched before the row above it, as titles may be spread over two rows.
    // With no header (-1) both are skipped, and with a header in row 1 the row of column letters
    // is left out.
    for (int row : {headerRow, headerRow - 1}) {
        if (row < 1 || row >= cells.rowCount())
            continue;
        for (int col = 1; col < cells.colCount(); ++col)
            if (words.contains(normalisedTitle(cells.cell(col, row)))) {
                // Remembers the title cell so that cellColour() can show where the kind was
                // recognised.
                TIndiDefList::addAutoTitle(autoMarks, 1, col, row);
                return col;
            }
    }
    return -1;
}

int findRowOfKind(const TPlanCells& cells, int kind, int groupKeyHeaderCol, const TIndiDefList* saved,
                  TIndiDefList& autoMarks, const QStringList& wordsOverride)
{
    const int defined = saved ? saved->getDataRow(kind) : -1;
    if (defined >= 1)
        return defined;
    if (groupKeyHeaderCol <= 0)
        return -1;
    const QStringList words = wordsOverride.isEmpty() ? kindWords(kind, saved) : wordsOverride;
    if (words.isEmpty())
        return -1;
    // Goes from the header column to the left and down each column, so the title nearest to the
    // matrix wins. The limit to the last column matters when a saved header column lies beyond
    // this sheet.
    for (int col = std::min(groupKeyHeaderCol, cells.colCount() - 1); col >= 1; --col)
        for (int row = 1; row < cells.rowCount(); ++row)
            if (words.contains(normalisedTitle(cells.cell(col, row)))) {
                TIndiDefList::addAutoTitle(autoMarks, 2, col, row);
                return row;
            }
    return -1;
}

// True when the filled cells are numbers from 1 up, with or without a leading "A", and at least
// one has the "A". "A1", "2", "3" qualifies; "1", "2" does not, nor does a row holding another
// text. An empty row gives false.
bool isNumberingRow(const TPlanCells& cells, int firstCol, int lastCol, int row)
{
    bool withA = false;
    for (int col = firstCol; col <= lastCol; ++col) {
        QString t = cells.cell(col, row).trimmed();
        if (t.isEmpty())
            continue;
        if (t.startsWith(QLatin1Char('A'))) {
            withA = true;
            t.remove(0, 1);
        }
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!ok || n < 1)
            return false;
    }
    return withA;
}

int keyTypeFromText(const QString& text)
{
    // Only the part before the first blank counts, in upper case as written: "GHS 12" gives 5. A
    // text with a leading blank has an empty first word and gives 0, as unknown words do.
    const QString word = text.section(QLatin1Char(' '), 0, 0);
    if (word == QLatin1String("E") || word == QLatin1String("ES"))
        return 1;
    if (word == QLatin1String("GS"))
        return 2;
    if (word == QLatin1String("GHS"))
        return 5;
    if (word == QLatin1String("I") || word == QLatin1String("Z"))
        return 8;
    if (word == QLatin1String("M"))
        return 9;
    return 0;
}

} // namespace ImportPlanUnit

// ---------------------------------------------------------------- kinds

namespace PlanKinds {

int wordId(int kind)
{
    // Indexed by the kind's number, so the entries must stay in the order of the PlanKinds
    // constants; a new kind needs its entry at the same place. A kind out of range gives 0.
    static constexpr std::array<int, Count> ids = {1,  10, 3,  4,  5,  6,  7,  2,  8,  9,  11,
                                                   12, 13, 14, 18, 15, 16, 17, 19, 20, 21, 22};
    return kind >= 0 && kind < Count ? ids[static_cast<size_t>(kind)] : 0;
}

QString caption(int kind)
{
    using ImportPlanUnit::getText;
    // Takes the store's caption for the record class and falls back to the translated German word
    // when that caption is blank.
    const auto classCaption = [](int recordClass, const char* fallback) {
        const QString c = UnitMorvek100::getDefaultClassCaption(recordClass, false).text;
        return c.trimmed().isEmpty() ? LngUnit::translateGerman(fallback) : c;
    };
    switch (kind) {
    case Position:
        return LngUnit::translateGerman("Position");
    case LockingNumber:
        return LngUnit::translateGerman("Schließung");
    case Door:
        return LngUnit::translateGerman("Tür");
    case Room:
        return LngUnit::translateGerman("Raum");
    case RoomNumber:
        return LngUnit::translateGerman("Raum-Nr.");
    case SingleKey:
        return getText(5);
    case KeyCount:
        return getText(9);
    case Cylinder:
        return classCaption(6, "Zylinder");
    case CylinderCount:
        return getText(10);
    case CylinderType:
        return getText(11);
    case LengthA:
        return getText(12) + QStringLiteral(" A");
    case LengthB:
        return getText(12) + QStringLiteral(" B");
    case Surface:
        return getText(13);
    case Building:
        return classCaption(2, "Gebäude");
    case Floor:
        return LngUnit::translateGerman("Stockwerk");
    case KeyRemark:
        return getText(18);
    case CylinderRemark:
        return getText(19);
    case DoorRemark:
        return getText(20);
    case GroupKey:
        return LngUnit::translateGerman("Gruppenschlüssel");
    case KeyType:
        return getText(21);
    case GroupKeyCount:
        return getText(22);
    case Group:
        return LngUnit::translateGerman("Gruppe");
    default:
        return {};
    }
}

} // namespace PlanKinds

// ---------------------------------------------------------------- the analysis

void TPlanAnalysis::resetAreas()
{
    autoMarks.clear();
    // -1 stands for a kind that was not found; later tests rely on found places being 1 or more.
    kinds.fill(-1);
}

uint8_t TPlanAnalysis::cellClass(int col, int row) const
{
    // Classes are stored from column 2 on, so columns 0 and 1 always answer Empty, as does a place
    // outside the classified grid.
    const int i = col - 2;
    if (i < 0 || i >= static_cast<int>(m_classes.size()))
        return Empty;
    const auto& column = m_classes[static_cast<size_t>(i)];
    return row >= 0 && row < static_cast<int>(column.size()) ? column[static_cast<size_t>(row)] : uint8_t(Empty);
}

void TPlanAnalysis::classifyCells(const TPlanCells& cells)
{
    const int cols = cells.colCount(), rows = cells.rowCount();
    m_classes.assign(static_cast<size_t>(std::max(0, cols - 2)), std::vector<uint8_t>(static_cast<size_t>(rows)));
    // Row by row: a grid reads a row at a time.
    for (int row = 0; row < rows; ++row)
        for (int col = 2; col < cols; ++col) {
            const QString text = cells.cell(col, row);
            qsizetype b = 0;
            // classifyMarkCell() goes by the length, so the blank that fromSheetRows() puts before
            // a text has to be skipped for " X" to count as a mark. Blanks after the text are
            // kept.
            while (b < text.size() && text[b].unicode() < 33)
                ++b;
            m_classes[static_cast<size_t>(col - 2)][static_cast<size_t>(row)] =
                ImportPlanUnit::classifyMarkCell(b == 0 ? text : text.mid(b));
        }
}

namespace {

// The run of marked and empty cells around the lowest mark of a column.
struct TMatrixColInfoRec
{
    // True for a run of at least two rows; later withdrawn from runs shorter than the average.
    bool usable = false;
    int firstRow = -1;
    int firstMarked = -1;
    int lastMarked = -1;
    int lastRow = -1;
    int length = 0;
};

} // namespace

void TPlanAnalysis::findMatrixArea(const TPlanCells& cells)
{
    matrix = TPlanRect{};
    const int cols = cells.colCount(), rows = cells.rowCount();
    if (rows < 4 || cols < 4)
        return;
    const int lastRow = rows - 1;
    std::vector<TMatrixColInfoRec> info(static_cast<size_t>(cols));
    long long sum = 0;
    int usable = 0;
    for (int c = 2; c < cols; ++c) {
        TMatrixColInfoRec& m = info[static_cast<size_t>(c)];
        // Starts from the lowest mark and not from the top, since the text rows of a plan's head
        // lie above the marks.
        for (int r = lastRow; r >= 2 && m.lastMarked < 0; --r)
            if (ImportPlanUnit::isMarked(cellClass(c, r)))
                m.lastMarked = r;
        if (m.lastMarked < 0)
            continue;
        m.firstRow = m.lastRow = m.firstMarked = m.lastMarked;
        // The run grows upwards and then downwards through marks and empty cells and stops before
        // the first Text cell.
        for (int r = m.lastMarked - 1; r >= 2; --r) {
            const uint8_t cls = cellClass(c, r);
            if (cls == Text)
                break;
            m.firstRow = r;
            if (cls != Empty)
                m.firstMarked = r;
        }
        for (int r = m.lastMarked + 1; r <= lastRow; ++r) {
            const uint8_t cls = cellClass(c, r);
            if (cls == Text)
                break;
            m.lastRow = r;
            if (cls != Empty)
                m.lastMarked = r;
        }
        m.usable = m.firstRow < m.lastRow;
        if (m.usable) {
            m.length = m.lastRow - m.firstRow + 1;
            sum += m.length;
            ++usable;
        }
    }
    if (usable == 0)
        return;
    // Columns with a run below the average are dropped, which removes stray marks: lengths 20, 20,
    // 20 and 2 have the average 15 (rounded down), so the last column goes.
    const long long average = sum / usable;
    int right = -1;
    for (int c = 2; c < cols; ++c) {
        TMatrixColInfoRec& m = info[static_cast<size_t>(c)];
        if (m.usable && m.length < average)
            m.usable = false;
        if (m.usable)
            right = c;
    }
    if (right < 0)
        return;
    int left = right, top = 2, bottom = lastRow;
    // From the rightmost usable column to the left until the first gap. The area keeps only the
    // rows common to these columns: runs of rows 4 to 10 and 5 to 12 give 5 to 10. A single column
    // does not make a matrix.
    for (int c = right; c >= 2 && info[static_cast<size_t>(c)].usable; --c) {
        left = c;
        top = std::max(top, info[static_cast<size_t>(c)].firstRow);
        bottom = std::min(bottom, info[static_cast<size_t>(c)].lastRow);
    }
    if (left != right)
        matrix = TPlanRect{left, top, right, bottom};
}

bool TPlanAnalysis::detectAreas(const TPlanCells& cells, const TIndiDefList* saved)
{
    using namespace PlanKinds;
    using namespace ImportPlanUnit;
    // For the header places a saved value wins and the search runs only without one. The searches
    // are bounded by the matrix, so findMatrixArea() must have run before.
    int headerRow = saved ? saved->getHeaderRow() : -1;
    if (headerRow < 1)
        headerRow = findHeaderRow(cells, matrix.left);
    int groupKeyHeaderCol = saved ? saved->getGroupKeyHeaderColumn() : -1;
    if (groupKeyHeaderCol < 1)
        groupKeyHeaderCol = findGroupKeyHeaderColumn(cells, matrix.left, matrix.top);
    firstDataRow = saved ? saved->getFirstDataRow() : -1;
    // Data starts below the header. Without a header (-1) this gives 0, which means not found and
    // makes the detection fail.
    if (firstDataRow < 1)
        firstDataRow = std::max(0, headerRow + 1);
    firstMatrixCol = saved ? saved->getFirstMatrixColumn() : -1;
    if (firstMatrixCol < 1)
        firstMatrixCol = std::max(0, groupKeyHeaderCol + 1);
    success = headerRow > 0 || firstDataRow > 0;
    if (!success)
        return false;

    for (int k : {Position, Cylinder, Door, Room, RoomNumber, SingleKey, KeyCount, CylinderCount, CylinderType,
                  LockingNumber, LengthA, LengthB, Surface, Building, Floor, KeyRemark, CylinderRemark, DoorRemark})
        kinds[static_cast<size_t>(k)] = findColumnOfKind(cells, k, headerRow, saved, autoMarks);
    auto& k = kinds;
    // The order of these fallbacks matters: the locking number may borrow the single key's column,
    // and a missing single key may then borrow the locking number's. One column can therefore
    // serve several kinds.
    if (k[LockingNumber] < 0)
        k[LockingNumber] = k[SingleKey];
    if (k[Room] < 0)
        k[Room] = k[Door];
    // A count of keys is of use only with a key to count, so the key is named by the locking
    // number, else by the cylinder, else by the door.
    if (k[KeyCount] > 0 && k[SingleKey] < 0)
        k[SingleKey] = k[LockingNumber] > 0 ? k[LockingNumber] : k[Cylinder] > 0 ? k[Cylinder] : k[Door];

    k[GroupKey] = findRowOfKind(cells, GroupKey, groupKeyHeaderCol, saved, autoMarks);
    // Second attempt with another title, made only when the vocabulary's words found no row.
    if (k[GroupKey] < 0)
        k[GroupKey] = findRowOfKind(cells, GroupKey, groupKeyHeaderCol, saved, autoMarks,
                                    {QStringLiteral("Färbungen").toUpper()});
    k[KeyType] = findRowOfKind(cells, KeyType, groupKeyHeaderCol, saved, autoMarks);
    k[GroupKeyCount] = findRowOfKind(cells, GroupKeyCount, groupKeyHeaderCol, saved, autoMarks);
    k[Group] = findRowOfKind(cells, Group, groupKeyHeaderCol, saved, autoMarks);
    if (k[GroupKey] < 1 && (k[KeyType] > 0 || k[GroupKeyCount] > 0))
        k[GroupKey] = k[Group];
    // A row of numbers directly below the group keys is taken as the group row even without a
    // title: with the group keys in row 6 and "A1", "2" in row 7 the group row is 7.
    if (k[GroupKey] > 0 && k[Group] < 1 && firstMatrixCol > 0 &&
        isNumberingRow(cells, firstMatrixCol, cells.colCount() - 1, k[GroupKey] + 1))
        k[Group] = k[GroupKey] + 1;
    if (k[Group] > 0 && firstMatrixCol > 0 && cells.cell(firstMatrixCol - 1, k[Group]) == QLatin1String("A1"))
        --firstMatrixCol;
    return true;
}

void TPlanAnalysis::dropTrailingEmptyRows(TPlanCells& cells) const
{
    const int positionCol = kind(PlanKinds::Position);
    // Searches upwards for the last row with content and cuts the table behind it: with row 57 as
    // the last filled one, 58 rows remain, row 0 included. The position column does not count, as
    // numbering alone does not make a row filled. If nothing is found below the first data row,
    // the table is left as it is.
    for (int row = cells.rowCount() - 1; row > firstDataRow; --row)
        for (int col = 1; col < cells.colCount(); ++col)
            if (col != positionCol && !cells.cell(col, row).trimmed().isEmpty()) {
                cells.setRowCount(row + 1);
                return;
            }
}

bool TPlanAnalysis::analyse(TPlanCells& cells, const TIndiDefList* saved)
{
    resetAreas();
    classifyCells(cells);
    findMatrixArea(cells);
    detectAreas(cells, saved);
    if (success && firstDataRow > 0)
        dropTrailingEmptyRows(cells);
    // The detected matrix served only to bound the searches. The final one reaches from the first
    // data cell to the end of the grid, so it must be set after the empty rows were cut.
    if (firstMatrixCol > 0 && firstDataRow > 0)
        matrix = TPlanRect{firstMatrixCol, firstDataRow, cells.colCount() - 1, cells.rowCount() - 1};
    return success;
}

int TPlanAnalysis::kindOfColumn(int col) const
{
    // When kinds share a column through a fallback, the one with the lowest number is given;
    // cellHintText() lists them all.
    for (int k = 0; k < PlanKinds::ColumnKinds; ++k)
        if (kinds[static_cast<size_t>(k)] == col)
            return k;
    return -1;
}

int TPlanAnalysis::kindOfRow(int row) const
{
    for (int k = PlanKinds::ColumnKinds; k < PlanKinds::Count; ++k)
        if (kinds[static_cast<size_t>(k)] == row)
            return k;
    return -1;
}

TPlanAnalysis::CellColour TPlanAnalysis::cellColour(int col, int row, const TIndiDefList* saved) const
{
    // Later tests override earlier ones: a recognised title gives way to data, data to the matrix,
    // and a saved definition wins over everything.
    CellColour colour = CellColour::None;
    if (autoMarks.getAreaAtCell(col, row) != 0)
        colour = CellColour::AutoTitle;
    if ((firstDataRow > 0 && row >= firstDataRow && kindOfColumn(col) >= 0) ||
        (firstMatrixCol > 0 && col >= firstMatrixCol && kindOfRow(row) >= 0))
        colour = CellColour::Data;
    if (matrix.contains(col, row))
        colour = CellColour::Matrix;
    if (saved) {
        const int area = saved->getAreaAtCell(col, row);
        if (area == 1)
            colour = CellColour::ManualColumns;
        else if (area == 2)
            colour = CellColour::ManualRows;
    }
    return colour;
}

QString TPlanAnalysis::cellHintText(int col, int row, const TIndiDefList* saved) const
{
    QStringList lines;
    if (saved)
        lines = saved->getCellDefinitionText(col, row).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The column kinds apply from the first data row down and the row kinds from the first matrix
    // column on, the same limits that cellColour() uses for data cells.
    if (firstDataRow > 0 && row >= firstDataRow)
        for (int k = 0; k < PlanKinds::ColumnKinds; ++k)
            if (kinds[static_cast<size_t>(k)] == col)
                lines << QStringLiteral("= ") + PlanKinds::caption(k);
    if (firstMatrixCol > 0 && col >= firstMatrixCol)
        for (int k = PlanKinds::ColumnKinds; k < PlanKinds::Count; ++k)
            if (kinds[static_cast<size_t>(k)] == row)
                lines << QStringLiteral("= ") + PlanKinds::caption(k);
    if (matrix.contains(col, row))
        lines << QStringLiteral("= Matrix");
    return lines.join(QLatin1Char('\n'));
}
