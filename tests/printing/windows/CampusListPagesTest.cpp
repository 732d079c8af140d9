// The keys, persons, doors and cylinders lists of a university campus, as the list print builds their cells, printed
// through the list template by the own layout engine: every page within the paper and above its lower margin,
// headed by every heading, and every letter of the rows printed once, a row split over pages included.

#include "foundation/TableUnit.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "tests/printing/CampusLists.h"
#include "tests/printing/ListPagesCheck.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/renderer/PdfTools.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>

namespace {

using morvek::test::runTool;

class CampusListPagesTest : public morvek::test::PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        for (const char* tool : {"pdfinfo", "pdftotext"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
    }

    // The rows under the captions printed as a key office prints a list with its logo: through the list template
    // of a language at a size, by the own engine.
    QString print(const QStringList& captions, const std::vector<QStringList>& rows, const QString& language,
                  int points, bool landscape)
    {
        TTable table;
        TTableRow* header = table.getRow(0);
        header->kind = rkHeader;
        for (int col = 0; col < captions.size(); ++col)
            header->setCellText(col, captions.at(col));
        for (size_t row = 0; row < rows.size(); ++row)
            for (int col = 0; col < rows[row].size(); ++col)
                table.getRow(static_cast<int>(row) + 1)->setCellText(col, rows[row].at(col));
        QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/%1/Templates/List.html").arg(language));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        TPrintOrder order;
        order.transferMode = tmList;
        order.fileKind = PrintOrderUnit::fkPdf;
        order.hasImages = true;
        order.landscape = landscape;
        order.templateSolution.html =
            QString::fromUtf8(file.readAll())
                .replace(QStringLiteral("font-size:11pt"), QStringLiteral("font-size:%1pt").arg(points));
        order.pdfFileName = dataFolder() + QStringLiteral("campus-%1.pdf").arg(rows.size());
        EXPECT_TRUE(MorvekDatasetInfoUnit::outputTable(&table, &order, false))
            << m_ui->dialogs.lastText().toStdString();
        return order.pdfFileName;
    }

    // Every character but blanks, counted.
    static std::map<QChar, int> characters(const QString& text)
    {
        std::map<QChar, int> counted;
        for (const QChar c : text)
            if (!c.isSpace())
                ++counted[c];
        return counted;
    }

    // What a printed list does wrong, page by page: text within 1 cm of the paper's lower edge or past an edge, a
    // heading missing, characters printed more or less often than the rows and the headings of its pages hold them
    // (frame: the characters of the same print without rows, its title and date).
    static QStringList faults(const QString& pdf, const QStringList& captions, const std::vector<QStringList>& rows,
                              const std::map<QChar, int>& frame)
    {
        QStringList found = morvek::test::textsMissingOrPastTheEdge(pdf, {}, 28);
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        QStringList texts =
            runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}).split(QChar(12));
        // Each page's text ends with a form feed.
        texts.removeLast();
        const auto pages = static_cast<int>(texts.size());
        if (pages == 0)
            return {QStringLiteral("no page")};
        for (int p = 0; p < pages; ++p) {
            const QString text = QString(texts.at(p)).remove(blanks);
            for (const QString& caption : captions)
                if (!text.contains(QString(caption).remove(blanks)))
                    found << QStringLiteral("page %1: heading \"%2\" missing").arg(p + 1).arg(caption);
        }
        std::map<QChar, int> expected = frame;
        for (const auto& [c, n] : characters(captions.join(QString())))
            expected[c] += n * (pages - 1);
        for (const QStringList& row : rows)
            for (const auto& [c, n] : characters(row.join(QString())))
                expected[c] += n;
        std::map<QChar, int> printed = characters(texts.join(QString()));
        for (const auto& [c, n] : expected)
            if (printed[c] != n)
                found << QStringLiteral("\"%1\" printed %2 times of %3").arg(c).arg(printed[c]).arg(n);
        for (const auto& [c, n] : printed)
            if (n > 0 && !expected.count(c))
                found << QStringLiteral("\"%1\" printed %2 times of none").arg(c).arg(n);
        if (found.size() > 12)
            found = found.mid(0, 12) << QStringLiteral("and %1 more").arg(found.size() - 12);
        return found;
    }
};

// The lists in portrait and landscape, at 9, 12 and 14 pt, with German and English captions: each list in four of
// eight ways, each way for two lists, on a real share of each list's rows, its tallest among them.
TEST_F(CampusListPagesTest, EveryPageIsHeadedAndKeepsItsRowsWholeAboveTheLowerMargin)
{
    struct Way
    {
        bool landscape;
        int points;
        const char* language;
    };
    const Way ways[] = {{false, 12, "de"}, {false, 14, "en"}, {true, 9, "de"},   {true, 12, "en"},
                        {false, 9, "en"},  {true, 14, "de"},  {false, 14, "de"}, {true, 9, "en"}};
    const char* const lists[] = {"keys", "persons", "doors", "cylinders"};
    std::map<std::tuple<QString, int, bool, QString>, std::map<QChar, int>> frames;
    for (size_t l = 0; l < std::size(lists); ++l) {
        const morvek::test::CampusList list = morvek::test::campusList(QString::fromLatin1(lists[l]));
        ASSERT_GT(list.rows.size(), 4000u) << lists[l];
        const std::vector<QStringList> rows = morvek::test::campusShare(list.rows, 240, 16);
        for (size_t i = 0; i < 4; ++i) {
            const Way& way = ways[(l * 2 + i) % std::size(ways)];
            const QString language = QString::fromLatin1(way.language);
            const QStringList captions = morvek::test::campusCaptions(list.captions, language);
            SCOPED_TRACE(std::string(lists[l]) + (way.landscape ? " landscape " : " portrait ") +
                         std::to_string(way.points) + " pt " + way.language);
            std::map<QChar, int>& frame = frames[{captions.join(u';'), way.points, way.landscape, language}];
            if (frame.empty())
                frame = characters(
                    runTool(QStringLiteral("pdftotext"),
                            {QStringLiteral("-raw"), print(captions, {}, language, way.points, way.landscape),
                             QStringLiteral("-")}));
            const QString pdf = print(captions, rows, language, way.points, way.landscape);
            const QStringList found = faults(pdf, captions, rows, frame);
            EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
            if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty()) {
                const QString name = QStringLiteral("%1/campus-%2-%3-%4-%5.pdf")
                                         .arg(shots, QString::fromLatin1(lists[l]),
                                              way.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
                                         .arg(way.points)
                                         .arg(language);
                QFile::remove(name);
                QFile::copy(pdf, name);
            }
        }
    }
}

} // namespace
