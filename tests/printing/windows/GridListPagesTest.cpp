// Lists printed by the program's own layout engine, read back page by page: a grid's headings stand at the top of
// every page, and a list too wide for portrait paper breaks no heading or value into a letter a line.

#include "foundation/TableUnit.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "printing/renderer/FontStoreUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/GridPrinting.h"
#include "shell/StringGrid.h"
#include "shell/WordWrapUnit.h"
#include "tests/printing/ListPagesCheck.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/renderer/PdfTools.h"
#include "tests/printing/windows/OwnEngineListPrinting.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using morvek::test::lettersStacked;
using morvek::test::runTool;

struct Word
{
    double xMin, yMin, xMax, yMax;
    QString text;
};

using OwnEnginePrinting = morvek::test::OwnEngineListPrinting;

// A list a page prints from its grid: through the list template (the holders list) or as the grid's list print
// (the deadlines, the history).
struct ListCase
{
    const char* name;
    QStringList headings;
    bool throughTemplate;
};

class GridListPagesTest : public morvek::test::PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        for (const char* tool : {"pdfinfo", "pdftotext"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
    }

    // The list template of a language at a font size, as a user may have set it.
    static QString listTemplate(const QString& language, int points)
    {
        QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/%1/Templates/List.html").arg(language));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("font-size:11pt")));
        return html.replace(QStringLiteral("font-size:11pt"), QStringLiteral("font-size:%1pt").arg(points));
    }

    // A table printed as a key or holders list is: through the list template into a PDF of the own engine.
    QString printThroughTemplate(TTable& table, const QString& language, int points, bool ownEngine = true)
    {
        TPrintOrder order;
        order.transferMode = tmList;
        order.fileKind = PrintOrderUnit::fkPdf;
        order.hasImages = ownEngine;
        order.templateSolution.html = listTemplate(language, points);
        order.pdfFileName = dataFolder() + QStringLiteral("list-%1-%2%3.pdf")
                                               .arg(language)
                                               .arg(points)
                                               .arg(ownEngine ? QString() : QStringLiteral("-converter"));
        EXPECT_TRUE(MorvekDatasetInfoUnit::outputTable(&table, &order, false))
            << m_ui->dialogs.lastText().toStdString();
        keepForLooking(order.pdfFileName, table);
        return order.pdfFileName;
    }

    // A table printed as the deadlines and history lists are: the grid's list print.
    QString printAsGridList(TTable& table, bool ownEngine = true)
    {
        OwnEnginePrinting printing;
        printing.ownEngine = ownEngine;
        printing.pdf =
            dataFolder() + (ownEngine ? QStringLiteral("grid-list.pdf") : QStringLiteral("grid-list-converter.pdf"));
        PrintWindowsUnit::printTableAsList(printing, table, nullptr);
        keepForLooking(printing.pdf, table);
        return printing.pdf;
    }

    // A grid of the case's headings and rows, printed as the page prints it.
    QString printGrid(const ListCase& c, int rows, const std::function<QStringList(int)>& row, bool ownEngine = true)
    {
        TStringGrid grid;
        const int columns = static_cast<int>(c.headings.size());
        grid.setColCount(columns);
        grid.setRowCount(rows + 1);
        grid.setFixedRows(1);
        for (int col = 0; col < columns; ++col)
            grid.setCell(col, 0, c.headings.at(col));
        for (int r = 1; r <= rows; ++r) {
            const QStringList cells = row(r);
            for (int col = 0; col < columns && col < cells.size(); ++col)
                grid.setCell(col, r, cells.at(col));
        }
        TTable table;
        table.tableText = QStringLiteral("List of %1").arg(QLatin1String(c.name));
        EXPECT_TRUE(WordWrapUnit::gridToTable(&grid, &table, 0, 0, false));
        return c.throughTemplate ? printThroughTemplate(table, QStringLiteral("en"), 11, ownEngine)
                                 : printAsGridList(table, ownEngine);
    }

    // Only with MORVEK_SCREENSHOT_DIR set: a copy of the PDF there, named after its first heading.
    static void keepForLooking(const QString& pdf, TTable& table)
    {
        const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
        if (shots.isEmpty())
            return;
        const QString name = QFileInfo(pdf).completeBaseName() + QLatin1Char('-') + table.at(0)->getCellText(0);
        QFile::remove(shots + QLatin1Char('/') + name + QStringLiteral(".pdf"));
        QFile::copy(pdf, shots + QLatin1Char('/') + name + QStringLiteral(".pdf"));
    }

    static void addHeader(TTable& table, const QStringList& captions)
    {
        TTableRow* header = table.getRow(0);
        header->kind = rkHeader;
        for (int col = 0; col < captions.size(); ++col)
            header->setCellText(col, captions.at(col));
    }

    static int pages(const QString& pdf)
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(runTool(QStringLiteral("pdfinfo"), {pdf}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    static QString pageText(const QString& pdf, int page)
    {
        return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                     QString::number(page), pdf, QStringLiteral("-")});
    }

    static std::vector<Word> pageWords(const QString& pdf, int page)
    {
        const QString html = runTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                      QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
        static const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        std::vector<Word> found;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            found.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(), m.captured(5)});
        }
        return found;
    }

    // A key list of the rows under the headings, printed through the list template of a language at a size; the
    // words of its values as often as the rows hold them and as often as the PDF holds them whole.
    struct KeyListPrint
    {
        QString pdf;
        int pages = 0;
        std::map<QString, int> expected;
        std::map<QString, int> found;
        QStringList headingWords;
        // The value words found whole less often than the rows hold them; a value word that is a heading's word
        // too is found once more on each page where that heading is whole.
        QStringList notWhole() const
        {
            QStringList words;
            for (const auto& [word, times] : expected) {
                const int onEveryPage = static_cast<int>(headingWords.count(word)) * pages;
                const int seen = found.count(word) ? found.at(word) : 0;
                if (seen != times && (onEveryPage == 0 || seen != times + onEveryPage))
                    words << QStringLiteral("%1 whole %2 times of %3").arg(word).arg(seen).arg(times);
            }
            return words;
        }
    };
    KeyListPrint printKeyList(const QStringList& captions, const std::vector<QStringList>& rows,
                              const QString& language, int points)
    {
        KeyListPrint print;
        TTable table;
        addHeader(table, captions);
        for (size_t row = 0; row < rows.size(); ++row) {
            TTableRow* r = table.getRow(static_cast<int>(row) + 1);
            for (int col = 0; col < rows[row].size(); ++col) {
                r->setCellText(col, rows[row].at(col));
                for (const QString& word : rows[row].at(col).split(u' ', Qt::SkipEmptyParts))
                    ++print.expected[word];
            }
        }
        print.pdf = printThroughTemplate(table, language, points);
        print.pages = pages(print.pdf);
        for (int page = 1; page <= print.pages; ++page)
            for (const Word& w : pageWords(print.pdf, page))
                ++print.found[w.text];
        print.headingWords = captions.join(u' ').split(u' ');
        return print;
    }
};

} // namespace

// A grid's fixed rows are the printed list's header: on every page of the holders list (the list template) and of
// the deadlines list (the grid's list print), above the page's first row.
TEST_F(GridListPagesTest, GridHeadingsStandAtTheTopOfEveryPage)
{
    const ListCase cases[] = {
        {"holders", {"Holder", "Quantity", "Issued", "Marking"}, true},
        {"deadlines", {"Deadline", "Holder", "Key", "Marking"}, false},
    };
    constexpr int Rows = 90;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = printGrid(c, Rows, [&](int row) {
            QStringList cells{QStringLiteral("Entry%1").arg(row)};
            for (int col = 1; col < c.headings.size(); ++col)
                cells << QStringLiteral("value%1").arg(col);
            return cells;
        });
        const int count = pages(pdf);
        ASSERT_GE(count, 2);
        int entries = 0;
        for (int page = 1; page <= count; ++page) {
            SCOPED_TRACE(page);
            const std::vector<Word> words = pageWords(pdf, page);
            double firstRow = 1e9;
            for (const Word& w : words)
                if (w.text.startsWith(QLatin1String("Entry"))) {
                    firstRow = std::min(firstRow, w.yMin);
                    ++entries;
                }
            ASSERT_LT(firstRow, 1e9) << pageText(pdf, page).toStdString();
            for (const QString& heading : c.headings) {
                const auto at =
                    std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == heading; });
                if (at == words.end())
                    ADD_FAILURE() << heading.toStdString() << " missing on the page";
                else
                    EXPECT_LT(at->yMin, firstRow) << heading.toStdString() << " below the page's first row";
            }
        }
        EXPECT_EQ(entries, Rows);
    }
}

// The key list in portrait at the template's size and a larger one, with key numbers, lockings and locking systems
// too long to stand whole beside each other: the columns share the shortage, so that neither the short headings
// of the counts nor a value is printed a letter a line, and words no longer than their column's share stay whole.
// On every page, in both languages.
TEST_F(GridListPagesTest, KeyListInPortraitBreaksNoWordIntoSingleLetters)
{
    const std::pair<QString, QStringList> headings[] = {
        {QStringLiteral("en"), {"Key", "Locking number", "Locking system", "Stock", "Total quantity"}},
        {QStringLiteral("de"),
         {QString::fromUtf8("Schlüssel"), QString::fromUtf8("Schließung"), QString::fromUtf8("Schließanlage"),
          QStringLiteral("Bestand"), QStringLiteral("Gesamtanzahl")}},
    };
    constexpr int Rows = 50;
    for (const auto& [language, captions] : headings) {
        for (const int points : {11, 14}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(points) + " pt");
            TTable table;
            addHeader(table, captions);
            for (int row = 1; row <= Rows; ++row) {
                TTableRow* r = table.getRow(row);
                r->setCellText(0, QStringLiteral("Verwaltungstrakt-Nordfluegel-%1").arg(row, 3, 10, QLatin1Char('0')));
                r->setCellText(1, QStringLiteral("HGS-0815-%1").arg(row, 6, 10, QLatin1Char('0')));
                r->setCellText(2, QStringLiteral("Zentralschliessanlage-Campus"));
                r->setCellInteger(3, row % 7);
                r->setCellInteger(4, 10 + row % 5);
            }
            const QString pdf = printThroughTemplate(table, language, points);
            const int count = pages(pdf);
            ASSERT_GE(count, 2);
            for (int page = 1; page <= count; ++page) {
                SCOPED_TRACE(page);
                const std::vector<Word> words = pageWords(pdf, page);
                ASSERT_FALSE(words.empty());
                EXPECT_EQ(lettersStacked(words, points * 1.2), QStringList()) << "a word printed a letter a line";
                QStringList texts;
                for (const Word& w : words)
                    texts << w.text;
                // The key numbers cannot stand whole beside the locking systems; the words that fit their
                // column's share do, in every row.
                const QStringList lockings = texts.filter(QRegularExpression(QStringLiteral("^HGS-0815-\\d{6}$")));
                EXPECT_EQ(texts.count(QStringLiteral("Zentralschliessanlage-Campus")), lockings.size());
                EXPECT_GE(lockings.size(), 1);
            }
        }
    }
}

// The key list in portrait at 9, 11 and 14 pt, as a key office shows it: an empty locking number column, a remark
// column, headings longer than the counts below them. Where the page holds the longest value word of every column,
// every value word of every row stands whole and the headings' words give way; the list takes no more pages than
// when the columns narrowed from the widest down to one common width, keeping the values whole.
TEST_F(GridListPagesTest, KeyListInPortraitKeepsEveryValueWordWhole)
{
    const std::pair<QString, QStringList> headings[] = {
        {QStringLiteral("en"), {"Key", "Locking number", "Locking system", "Stock", "Total quantity", "Remark"}},
        {QStringLiteral("de"),
         {QString::fromUtf8("Schlüssel"), QString::fromUtf8("Schließung"), QString::fromUtf8("Schließanlage"),
          QStringLiteral("Bestand"), QStringLiteral("Gesamtanzahl"), QStringLiteral("Bemerkung")}},
    };
    // Pages the list took before its columns shared the shortage, by language and size, each row kept above the
    // lower margin; in German at 14 pt two more, where the room goes to the columns whose words it keeps whole.
    const std::map<std::pair<QString, int>, int> pagesBefore = {{{"en", 9}, 7}, {{"en", 11}, 8}, {{"en", 14}, 12},
                                                                {{"de", 9}, 6}, {{"de", 11}, 8}, {{"de", 14}, 14}};
    constexpr int Rows = 120;
    const QStringList keyNames = {
        QString::fromUtf8("ES S01 0.02 Hörsaalgebäude Campus Nord, Eingang West, Technikzentrale"),
        QString::fromUtf8("Büro Müller-Lüdenscheidt 3.14"),
        QString::fromUtf8("GS Verwaltungsgebäude Süd"),
    };
    const QStringList systems = {QString::fromUtf8("Zentralanlage Klinikum Größenbach"),
                                 QString::fromUtf8("Schließanlage Verwaltung")};
    for (const auto& [language, captions] : headings) {
        for (const int points : {9, 11, 14}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(points) + " pt");
            std::vector<QStringList> rows;
            for (int row = 1; row <= Rows; ++row)
                rows.push_back({
                    keyNames.at(row % keyNames.size()) + QStringLiteral(" %1").arg(row),
                    QString(),
                    systems.at(row % systems.size()),
                    QString::number(row % 7),
                    QString::number(10 + row % 5),
                    row % 3 == 0 ? QString::fromUtf8("Ersatz für verlorenen Schlüssel") : QString(),
                });
            const KeyListPrint print = printKeyList(captions, rows, language, points);
            EXPECT_EQ(print.notWhole(), QStringList());
            EXPECT_LE(print.pages, pagesBefore.at({language, points})) << "pages";
            if (language == QLatin1String("de") && points == 14) {
                EXPECT_TRUE(std::any_of(print.headingWords.begin(), print.headingWords.end(), [&](const QString& w) {
                    return !print.found.count(w);
                })) << "the case needs headings too long for the page";
            }
            EXPECT_EQ(lettersStacked(pageWords(print.pdf, 1), points * 1.2), QStringList()) << "a word a letter a line";
        }
    }
}

// The key list with every field in portrait, on rows as a campus office keeps them: one locking system for most keys,
// no locking numbers, departments as areas, buildings in the key names, short key types under long headings and
// remarks of long words. Where the longest value words of all columns fit the page beside their headings broken
// (at 9 and 11 pt), every value word of every row stands whole, whatever the headings must give; where they do not
// (14 pt), no word prints a letter a line. In both languages, in no more pages than before.
TEST_F(GridListPagesTest, KeyListWithEveryFieldKeepsEveryValueWordWhole)
{
    const std::pair<QString, QStringList> headings[] = {
        {QStringLiteral("en"),
         {"Key", "Locking number", "Area", "Locking system", "Key type", "Stock", "Total quantity", "Remark"}},
        {QStringLiteral("de"),
         {QString::fromUtf8("Schlüssel"), QString::fromUtf8("Schließung"), QStringLiteral("Bereich"),
          QString::fromUtf8("Schließanlage"), QString::fromUtf8("Schlüsseltyp"), QStringLiteral("Bestand"),
          QStringLiteral("Gesamtanzahl"), QStringLiteral("Bemerkung")}},
    };
    // Pages the list took when the shortage was shared with the value words, by language and size, each row kept
    // above the lower margin.
    const std::map<std::pair<QString, int>, int> pagesBefore = {{{"en", 9}, 8}, {{"en", 11}, 11}, {{"en", 14}, 18},
                                                                {{"de", 9}, 8}, {{"de", 11}, 11}, {{"de", 14}, 16}};
    constexpr int Rows = 150;
    const QStringList buildings = {QString::fromUtf8("Gebäude"), QString::fromUtf8("Verwaltungsgebäude"),
                                   QString::fromUtf8("Hörsaalgebäude")};
    const QStringList areas = {QStringLiteral("Rechtswissenschaft"), QStringLiteral("Informatik"),
                               QStringLiteral("Studierendenwerk"), QStringLiteral("Haustechnik"),
                               QStringLiteral("Philosophie")};
    const QStringList types = {QStringLiteral("ES"), QStringLiteral("GS"), QStringLiteral("HGS"), QStringLiteral("HS"),
                               QStringLiteral("GHS")};
    const QStringList remarks = {QString::fromUtf8("Nachbestellung beim Hersteller läuft"),
                                 QStringLiteral("Sicherungskarte im Tresor der Verwaltung"),
                                 QStringLiteral("Nur mit Genehmigung der Bauabteilung ausgeben"),
                                 QString::fromUtf8("Ein Exemplar im Schlüsseldepot der Pforte")};
    const auto keyName = [&](int row) {
        const QString building = QStringLiteral("%1 %2%3")
                                     .arg(buildings.at(row / 4 % buildings.size()))
                                     .arg(QChar(u'A' + row % 26))
                                     .arg(row / 26 + 1);
        switch (row % 4) {
        case 0:
            return QStringLiteral("GS %1 %2. OG").arg(building).arg(row % 3);
        case 1:
            return QStringLiteral("HGS %1").arg(building);
        case 2:
            return QStringLiteral("HS Bereich %1").arg(row % 17 + 1);
        default:
            return QStringLiteral("%1 %2.%3").arg(QChar(u'A' + row % 20)).arg(row / 20 % 50).arg(row % 997);
        }
    };
    std::vector<QStringList> rows;
    for (int row = 1; row <= Rows; ++row)
        rows.push_back({
            keyName(row),
            QString(),
            areas.at(row % areas.size()),
            row % 9 == 0 ? QString::fromUtf8("Schließanlage Campus Süd") : QStringLiteral("Schließanlage Campus Nord"),
            types.at(row % types.size()),
            QStringLiteral("2"),
            QString::number(3 + row % 25),
            row % 3 == 0 ? remarks.at(row / 3 % remarks.size()) : QString(),
        });
    for (const auto& [language, captions] : headings) {
        for (const int points : {9, 11, 14}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(points) + " pt");
            const KeyListPrint print = printKeyList(captions, rows, language, points);
            if (points < 14) {
                EXPECT_EQ(print.notWhole(), QStringList());
            }
            EXPECT_EQ(lettersStacked(pageWords(print.pdf, 1), points * 1.2), QStringList()) << "a word a letter a line";
            EXPECT_LE(print.pages, pagesBefore.at({language, points})) << "pages";
        }
    }
}

// Long holders, deadlines and history lists with right-to-left names and rows of several lines, through the own
// engine and through the converter (a list without pictures): every page begins with the list's headings, no row
// that fits on a page is cut apart, and no word is drawn over another.
TEST_F(GridListPagesTest, EveryRouteHeadsEveryPageAndKeepsRowsWholeAndApart)
{
    const ListCase cases[] = {
        {"holders", {"Holder", "Quantity", "Issued", "Marking"}, true},
        {"deadlines", {"Deadline", "Holder", "Key", "Marking"}, false},
        {"history", {"Date", "Action", "Key", "Person", "Remark"}, false},
    };
    constexpr int Rows = 110;
    const bool converter = QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf"));
    for (const bool ownEngine : {true, false}) {
        if (!ownEngine && !converter)
            continue;
        for (const ListCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ownEngine ? " own engine" : " converter"));
            const int columns = static_cast<int>(c.headings.size());
            const QString pdf = printGrid(
                c, Rows, [&](int row) { return morvek::test::longListRow(row, columns); }, ownEngine);
            EXPECT_EQ(morvek::test::longListFaults(pdf, c.headings, Rows).join(u'\n').toStdString(), "");
        }
    }
}

// Holders, deadlines and history lists with a word of 90 wide letters and a name of 160 characters without a break
// in the name column, through the own engine and the converter: every heading and every cell prints, a word longer
// than its column broken inside it, and no word stands past the page's edge.
TEST_F(GridListPagesTest, AWordLongerThanItsColumnBreaksInsideItOnEveryRoute)
{
    const std::pair<ListCase, int> cases[] = {
        {{"holders", {"Holder", "Quantity", "Issued", "Marking"}, true}, 0},
        {{"deadlines", {"Deadline", "Holder", "Key", "Marking"}, false}, 1},
        {{"history", {"Date", "Action", "Person", "Key", "Remark"}, false}, 2},
    };
    constexpr int Rows = 12;
    const bool converter = QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf"));
    for (const bool ownEngine : {true, false}) {
        if (!ownEngine && !converter)
            continue;
        for (const auto& [c, nameColumn] : cases) {
            SCOPED_TRACE(std::string(c.name) + (ownEngine ? " own engine" : " converter"));
            const int columns = static_cast<int>(c.headings.size());
            QStringList texts = c.headings;
            for (int row = 1; row <= Rows; ++row)
                texts << morvek::test::longWordRow(row, columns, nameColumn);
            const QString pdf = printGrid(
                c, Rows, [&](int row) { return morvek::test::longWordRow(row, columns, nameColumn); }, ownEngine);
            EXPECT_EQ(morvek::test::textsMissingOrPastTheEdge(pdf, texts).join(u'\n').toStdString(), "");
        }
    }
}

// The holders, deadlines and history lists through the converter with names mixing right-to-left words with a
// number, marks and brackets, and a name in a script no installed face has: no mark is drawn over a letter, the
// brackets enclose the word they bracket, and no letter is drawn that the note after the print names as left out.
TEST_F(GridListPagesTest, TheConverterOrdersMixedNamesAsTheLineDoesAndDrawsNoLetterLeftOut)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    const QStringList names = {QString::fromUtf8("علي 3.5%!"), QString::fromUtf8("Ahmad (مدير) سعيد بن"),
                               QString::fromUtf8("Sharma ព្រីយ៉ា"), QStringLiteral("Erika Muster")};
    const QString leftOut = FontStoreUnit::lettersNoFaceHas(names.join(u' '));
    const std::pair<ListCase, int> cases[] = {
        {{"holders", {"Holder", "Quantity", "Issued", "Marking"}, true}, 0},
        {{"deadlines", {"Deadline", "Holder", "Key", "Marking"}, false}, 1},
        {{"history", {"Date", "Action", "Person", "Key", "Remark"}, false}, 2},
    };
    for (const auto& [c, nameColumn] : cases) {
        SCOPED_TRACE(c.name);
        const int columns = static_cast<int>(c.headings.size());
        const QString pdf = printGrid(
            c, 8,
            [&](int row) {
                QStringList cells = morvek::test::longWordRow(row, columns, nameColumn);
                cells[nameColumn] = names.at(row % names.size());
                return cells;
            },
            false);
        EXPECT_EQ(morvek::test::mixedNameFaults(pdf, QString::fromUtf8("مدير"), leftOut).join(u'\n').toStdString(), "");
    }
}

// A long key list with every field through the converter, in English and German at the template's size and at
// 14 pt, with rows of one and of six lines: every page begins with the headings, no row is cut apart, and each
// page holds as many rows as fit, with no more room left below its last row than the next page's first row takes
// (and a tenth of the page the estimate keeps in hand).
TEST_F(GridListPagesTest, TheConverterFillsEachPageWithTheRowsThatFit)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    const std::pair<QString, QStringList> headings[] = {
        {QStringLiteral("en"),
         {"Key", "Locking number", "Area", "Locking system", "Key type", "Stock", "Total", "Remark"}},
        {QStringLiteral("de"),
         {QString::fromUtf8("Schlüssel"), QString::fromUtf8("Schließung"), QStringLiteral("Bereich"),
          QString::fromUtf8("Schließanlage"), QString::fromUtf8("Schlüsseltyp"), QStringLiteral("Bestand"),
          QStringLiteral("Gesamtanzahl"), QStringLiteral("Bemerkung")}},
    };
    constexpr int Rows = 150;
    for (const auto& [language, captions] : headings) {
        for (const int points : {11, 12, 14}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(points) + " pt");
            TTable table;
            addHeader(table, captions);
            for (int row = 1; row <= Rows; ++row) {
                QStringList cells = morvek::test::longListRow(row, static_cast<int>(captions.size()));
                cells[1] = QString();
                cells[2] = row % 3 ? QStringLiteral("Rechtswissenschaft") : QStringLiteral("Sport");
                cells[3] = QStringLiteral("Anlage%1").arg(row % 4);
                cells[4] = QStringLiteral("HGS");
                cells[5] = QString::number(row % 7);
                cells[6] = QStringLiteral("21");
                for (int col = 0; col < cells.size(); ++col)
                    table.getRow(row)->setCellText(col, cells.at(col));
            }
            const QString pdf = printThroughTemplate(table, language, points, false);
            const QStringList words = captions.join(u' ').split(u' ');
            EXPECT_EQ(morvek::test::longListFaults(pdf, {words.front(), words.back()}, Rows).join(u'\n').toStdString(),
                      "");
            // The paper's lower margin, 16 mm.
            EXPECT_EQ(morvek::test::pagesNotFilled(pdf, 16 / 25.4 * 72).join(u'\n').toStdString(), "");
        }
    }
}
