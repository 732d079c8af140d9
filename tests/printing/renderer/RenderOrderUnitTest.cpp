/*
 * Renders HTML snippets and templates to PDF and reads the result back to check its pages, words,
 * ruled lines, pictures and fonts. Tests mainly go through TRenderOrder: set the html and margins,
 * call execute, then saveToFile, and let command line PDF tools turn the file into something
 * comparable. Two pagination tests drive THtml, THtmlRenderer and TPdfAdapter step by step
 * instead, so that they can look at boxes before anything is painted. A fixture holds one order
 * and one temporary folder per test, so a setting changed in a loop stays until it is set again,
 * and renderToFile replaces its previous file.
 */
#include "printing/renderer/RenderOrderUnit.h"

#include "printing/renderer/FontStoreUnit.h"
#include "printing/renderer/HtmlRenderingUnit.h"
#include "printing/renderer/OutputAdapterForPdfUnit.h"
#include "tests/printing/renderer/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

using morvek::test::runTool;

// Gives each test a fresh order, a temporary folder and helpers that read a PDF back. A test calls
// renderToFile first and passes the returned name to pages, text, words or lines. Derived fixtures
// reuse all of this and add template files or sample pages.
class RenderOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the helpers below can count on
        // these four tools. Tests that need a further tool, such as pdftoppm, look for it
        // themselves.
        for (const char* tool : {"pdfinfo", "pdftotext", "pdfimages", "qpdf"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        // All four margins are 20 mm, which is 56.69 points. A portrait A4 page of 842 by 595
        // points then has about 728 points of height and 482 of width to print on, the figures
        // that the page counts in the tests rest on.
        order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = 20;
        // Pictures and style sheets that a test refers to are written into this folder, the one
        // entry the order is given here.
        order.allowedFolders = {dir.path()};
    }

    // Renders, saves and checks the file with qpdf; answers the file name.
    QString renderToFile(const QByteArray& html)
    {
        // The order is reused, so margins, landscape and the like keep what the test set last. The
        // checks in here are EXPECTs because a function that returns a value cannot use the ASSERT
        // macros; after a failure the name is still returned and the caller's own checks run on
        // whatever the file holds.
        order.html = html;
        const TResultRec result = order.execute();
        // Codes up to and including rOk count as success; a failure has a higher code, and its
        // error text goes into the test's output.
        EXPECT_LE(result.code, rOk) << order.errorText.toStdString();
        // The name is the same at each call. A test that renders twice has to finish reading the
        // first PDF before it renders the second.
        const QString name = dir.filePath(QStringLiteral("out.pdf"));
        EXPECT_TRUE(order.saveToFile(name));
        // Starts at -1 so that an exit code which was not filled in cannot pass for success.
        int code = -1;
        const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), name}, &code);
        EXPECT_EQ(code, 0) << check.toStdString();
        EXPECT_FALSE(check.contains(QStringLiteral("WARNING"))) << check.toStdString();
        return name;
    }

    // Reads the page count from pdfinfo's "Pages:" line and answers -1 when there is no such line,
    // so that a tool failure cannot look like a real count.
    int pages(const QString& name)
    {
        const QString info = runTool(QStringLiteral("pdfinfo"), {name});
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    // The -layout option keeps words of one printed line on one line of text, and "-" sends it to
    // standard output. Each page ends with a form feed, character 12, so splitting there gives
    // page n at index n - 1 and one empty piece at the end.
    QString text(const QString& name)
    {
        return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), name, QStringLiteral("-")});
    }

    // A word with its box as pdftotext -bbox gives it, in points from the top left corner of the
    // word's own page. A larger y is therefore further down.
    struct Word
    {
        double xMin, yMin, xMax, yMax;
        QString text;
    };
    // One stroked segment from its start to its end point. The ends are stored in the order they
    // were drawn, so tests take the minimum and maximum where the direction matters.
    struct Line
    {
        double x1, y1, x2, y2;
    };

    // Answers the words of one page, counted from 1, or of the whole document for 0. Heights start
    // again at the top of each page, so positions from a document of several pages can be compared
    // only when a page is given.
    std::vector<Word> words(const QString& pdf, int page = 0)
    {
        QStringList arguments = {QStringLiteral("-bbox"), pdf, QStringLiteral("-")};
        if (page > 0)
            arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        const QString html = runTool(QStringLiteral("pdftotext"), arguments);
        // The tool writes one word element per word with four numbers and the text. The text is
        // taken as it stands in the markup, so a character escaped there stays escaped.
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

    // Stroked straight lines of the page content (of one page from 1, or of all), in page points from the top.
    std::vector<Line> lines(const QString& pdf, int page = 0)
    {
        // Page content is normally compressed. The qdf form writes it out as plain text with one
        // drawing operator a line, which is what the pattern below needs. The rewritten copy has
        // its own name, so the PDF under test is left as it was.
        const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
        runTool(QStringLiteral("qpdf"),
                {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
        QFile file(plain);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QString content = QString::fromLatin1(file.readAll());
        // The qdf form marks each page's content with this comment. Section 0 is what comes before
        // the first mark, so section n is the content after the nth mark: page 2 is the text
        // between the second and the third mark.
        if (page > 0)
            content = content.section(QStringLiteral("%% Contents for page "), page, page);
        // Matches a move, a single line and a stroke on three successive lines. Filled areas,
        // curves and paths of several segments do not match, so letters, backgrounds and pictures
        // do not count as lines.
        static const QRegularExpression line(QStringLiteral("(?m)^([\\d.]+) ([\\d.]+) m\\n([\\d.]+) ([\\d.]+) l\\nS$"));
        std::vector<Line> found;
        for (auto it = line.globalMatch(content); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            found.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble()});
        }
        return found;
    }

    // Members are built in this order and destroyed in reverse: the order goes first, then the
    // folder with its files, and the ui object last. Keep ui in front, so that it exists for as
    // long as the order does.
    morvek::test::ScopedUi ui;
    QTemporaryDir dir;
    TRenderOrder order;
};

// Follows one receipt through the whole chain: a linked style sheet, a picture, entities for
// umlauts and a table go in, and the values and the picture must be found in the PDF. Afterwards
// the same finished order is used to check what saveToFile does with names it cannot write to.
TEST_F(RenderOrderTest, ReceiptWithLogoPrintsItsValuesAndPicture)
{
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(QColor(0, 90, 160));
    ASSERT_TRUE(picture.save(logo));
    const QString css = dir.filePath(QStringLiteral("receipt.css"));
    morvek::test::writeFile(css, "td { border: 1px solid gray; padding: 2px } .value { font-weight: bold }");
    const QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"" +
                            css.toUtf8() +
                            "\"></head><body style=\"font-family: Arial; font-size: 10pt\">"
                            "<img src=\"" +
                            logo.toUtf8() +
                            "\" width=\"120\"><h1>Schl&uuml;sselquittung</h1>"
                            "<table><tr><th>Schl&uuml;ssel</th><th>Empf&auml;nger</th></tr>"
                            "<tr><td class=\"value\">K-4711</td><td>M&uuml;ller, Anna</td></tr></table>"
                            "<p>Ausgegeben am 2024-03-05</p></body></html>";
    const QString name = renderToFile(html);
    EXPECT_EQ(pages(name), 1);
    const QString words = text(name);
    for (const char* value : {"K-4711", "Müller, Anna", "Schlüsselquittung", "Ausgegeben am 2024-03-05"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(value))) << value << "\n" << words.toStdString();
    // The listing has one row a picture with page, number, type, width and height. The pattern
    // asks for picture 0 on page 1 with 120 by 40 pixels, the size of the source file, so a
    // picture that was dropped or resampled fails.
    const QString images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), name});
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("\\n\\s+1\\s+0\\s+image\\s+120\\s+40\\s"))))
        << images.toStdString();
    EXPECT_TRUE(order.errorText.isEmpty()) << order.errorText.toStdString();

    // The order holds a good PDF here, so a refusal below comes from the file name alone. A folder
    // that does not exist is not created, and an empty name is refused as well.
    QFile::remove(name);
    EXPECT_FALSE(order.saveToFile(dir.filePath(QStringLiteral("missing/out.pdf"))));
    EXPECT_FALSE(order.saveToFile(QString()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

// Printed lines stand apart as a browser sets them: the lines of a wrapped cell are at least the font's own line
// spacing apart (ascent, descent and line gap), so their letters never touch, and a line with a picture is as tall
// as the picture, so a logo never covers the line below it.
TEST_F(RenderOrderTest, LinesStandTheirFontsLineSpacingApartAndClearOfPictures)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed";
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QImage picture(160, 40, QImage::Format_RGB32);
    picture.fill(QColor(0, 90, 160));
    ASSERT_TRUE(picture.save(logo));
    const QByteArray cell = "T&uuml;r 1.07 (Hauptgeb&auml;ude) T&uuml;r 1.08 (Hauptgeb&auml;ude) T&uuml;r 2.01 "
                            "(Nebengeb&auml;ude) T&uuml;r 2.02 (Nebengeb&auml;ude)";
    // Three sizes, because a fixed line distance could pass at one size by chance; the expected
    // spacing is asked of the font for each size anew.
    for (const int points : {9, 11, 16}) {
        SCOPED_TRACE(points);
        const QByteArray size = QByteArray::number(points) + "pt";
        const QString pdf = renderToFile("<html><body style=\"font-family: Arial; font-size: " + size +
                                         "\"><p><img src=\"" + logo.toUtf8() +
                                         "\" style=\"height:20pt\"> No. 9047</p><p>Printed on 05.03.2024</p>"
                                         "<table style=\"width:160pt\"><tr><td>" +
                                         cell + "</td></tr></table></body></html>");
        // The face is looked up by the same family name that the page's style uses, so the
        // expected spacing belongs to the font the text is meant to be set in.
        TFontCacheItem* face = TFontCache::instance().find(QStringLiteral("Arial"), false, false);
        ASSERT_NE(face, nullptr);
        const double spacing = face->lineHeight(points);
        const std::vector<Word> drawn = words(pdf);
        std::vector<double> cellLines;
        double printedTop = -1;
        double numberBottom = -1;
        for (const Word& w : drawn) {
            // Picks out the words of the wrapped cell: "Tür", the numbers beginning with 1 or 2
            // and the bracketed names. The paragraph's 9047 and 05.03.2024 begin with 9 and 0 and
            // stay out. A word opens a new line only if its top is more than half a point from the
            // last one noted, so several words on one line count once.
            if (w.text.startsWith(QStringLiteral("(")) || w.text == QString::fromUtf8("Tür") || w.text.startsWith(u'1') ||
                w.text.startsWith(u'2'))
                if (cellLines.empty() || std::abs(cellLines.back() - w.yMin) > 0.5)
                    cellLines.push_back(w.yMin);
            if (w.text == QStringLiteral("Printed"))
                printedTop = w.yMin;
            if (w.text == QStringLiteral("9047"))
                numberBottom = w.yMax;
        }
        QStringList all;
        for (const Word& w : drawn)
            all << QStringLiteral("%1@%2").arg(w.text).arg(w.yMin);
        // Without at least three lines there would be too few distances to compare, and the loop
        // below could pass without having checked anything.
        ASSERT_GE(cellLines.size(), 3u) << "the cell wraps: " << all.join(u' ').toStdString();
        for (size_t i = 1; i < cellLines.size(); ++i)
            EXPECT_GE(cellLines[i] - cellLines[i - 1], spacing - 0.01) << "line " << i;

        // The logo's rows in a picture of the page at one pixel a point; the line below starts under them.
        const QString png = dir.filePath(QStringLiteral("page"));
        // At 72 dots an inch one pixel is one point, so pixel rows can be compared directly with
        // the word boxes. With -singlefile the picture is written as page.png, without a page
        // number in its name.
        runTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png});
        const QImage page(png + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull());
        int logoBottom = -1;
        // Keeps the lowest row with a pixel of the logo's blue. The inner loop stops at the first
        // hit, since logoBottom then equals y. White paper has too much red and black text too
        // little blue to match; the logo itself has red 0 and blue 160.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width() && logoBottom < y; ++x)
                if (const QColor c = page.pixelColor(x, y); c.blue() > 120 && c.red() < 60)
                    logoBottom = y;
        ASSERT_GT(logoBottom, 0);
        ASSERT_GT(printedTop, 0);
        EXPECT_LE(logoBottom, printedTop) << "the logo covers the line below it";
        EXPECT_LE(numberBottom, printedTop) << "the logo's line runs into the next";
        // With the variable set, one size is kept for people to look at. QFile::copy does not
        // overwrite, so a file from an earlier run stays until it is removed.
        if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty() && points == 11)
            QFile::copy(pdf, shots + QStringLiteral("/LineSpacing.pdf"));
    }
}

// Checks the page count and also where the break falls, because a count alone would not notice a
// block that slipped to the neighbouring page.
TEST_F(RenderOrderTest, LongDocumentsRunOverPagesAndLandscapeIsWider)
{
    QByteArray body;
    // 48 points a block, 728 printable points a page: the 16th block starts 8 points above the lower margin, too
    // little for its line, which begins the second page; 40 need three.
    for (int i = 1; i <= 40; ++i)
        body += "<div style=\"height:48px\">Absatz " + QByteArray::number(i) + "</div>";
    const QString name = renderToFile("<html><body>" + body + "</body></html>");
    EXPECT_EQ(pages(name), 3);
    // Page n is at index n - 1. The newline in the patterns ties the number to the end of its
    // line, so that "Absatz 15" could not be found in a longer number.
    const QStringList perPage = text(name).split(QChar(12));
    ASSERT_GE(perPage.size(), 3);
    EXPECT_TRUE(perPage[0].contains(QStringLiteral("Absatz 15\n")));
    EXPECT_FALSE(perPage[0].contains(QStringLiteral("Absatz 16\n")));
    EXPECT_TRUE(perPage[1].contains(QStringLiteral("Absatz 16\n")));
    EXPECT_TRUE(perPage[2].contains(QStringLiteral("Absatz 40")));

    // Turned round, a page has 595 - 113 = 482 printable points of height, which holds ten blocks
    // of 48 points. The eleventh starts at 480 with 2 points left, so 40 blocks need four pages
    // instead of three.
    order.landscape = true;
    const QString wide = renderToFile("<html><body>" + body + "</body></html>");
    EXPECT_EQ(pages(wide), 4);
    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {wide}).contains(QStringLiteral("842 x 595")));
}

// Each case breaks a different step: parsing, the transfer to the element tree, the layout or the
// check of the margins. The error text must name that step, the PDF stream must stay empty and
// saveToFile must refuse, so a failed order cannot leave a file that looks printed.
TEST_F(RenderOrderTest, FailuresGiveCodesAboveNineAndNoPdf)
{
    // The two numbers are the top and bottom margin and the left and right margin in mm. Twice 150
    // is 300, more than the 297 mm height of A4, and twice 110 is 220, more than its width of 210.
    const std::vector<std::tuple<QByteArray, int, int, TStandardResult, const char*>> cases = {
        {"<html><body><table><tr><td>x</tr></table></body></html>", 20, 20, rStructureErr, "Error parseHtml()"},
        {"<body>x</body>", 20, 20, rHtmlTagMissing, "Error transferHtmlToDOM()"},
        {"<html><body>x</body><body>y</body></html>", 20, 20, rForbiddenTag, "Error transferHtmlToDOM()"},
        {"<html><head><title>t</title></head></html>", 20, 20, rBodyTagMissing, "Error calcLayout()"},
        {"<html><body>x</body></html>", 150, 20, rParametersErr, "margins"},
        {"<html><body>x</body></html>", 20, 110, rParametersErr, "margins"},
    };
    for (const auto& [html, topBottom, leftRight, code, text] : cases) {
        // A new order for each case, so that no text or stream of an earlier one can make a check
        // pass.
        TRenderOrder failing;
        failing.html = html;
        failing.marginTop = failing.marginBottom = topBottom;
        failing.marginLeft = failing.marginRight = leftRight;
        const TResultRec result = failing.execute();
        EXPECT_EQ(result.code, code) << html.constData();
        EXPECT_TRUE(failing.errorText.contains(QLatin1String(text))) << failing.errorText.toStdString();
        EXPECT_TRUE(failing.pdfStream.isEmpty()) << html.constData();
        EXPECT_FALSE(failing.saveToFile(dir.filePath(QStringLiteral("never.pdf"))));
    }
    // 110 mm left and right fit a landscape page but not a portrait one.
    TRenderOrder wide;
    // The two margins take 220 of the 297 mm that a landscape page is wide, which leaves 77 mm.
    // The check has to use the turned page size to let this through.
    wide.html = "<html><body>x</body></html>";
    wide.marginLeft = wide.marginRight = 110;
    wide.landscape = true;
    EXPECT_EQ(wide.execute().code, rOk) << wide.errorText.toStdString();
}

// Runs the steps by hand and in their needed order: parse, style sheets, transfer to the element
// tree, layout, placing, pagination. Page numbers are read from the boxes after paginate and
// before paintPages.
TEST(PaginationTest, ABoxStaysWholeOnThePageItStartsOn)
{
    auto* document = new THtml;
    ASSERT_TRUE(document->parseHtml("<html><body><div style=\"height:800px\">a</div><div style=\"height:100px\">b "
                                    "<p>c</p></div><div>d</div></body></html>"));
    document->loadStyleSheets();
    // Declared before the renderer, so it is destroyed after it. The adapter keeps working on this
    // document for as long as the renderer uses the adapter. Neither the adapter nor the parsed
    // document is deleted by the test; both are handed to the renderer with true.
    TPdfDocument pdf;
    auto* adapter = new TPdfAdapter;
    adapter->setPdfDocument(&pdf);
    adapter->addPage();
    adapter->selectPage(0, true);
    // Without margins the full 842 points count. The first block takes 0 to 800, the second starts
    // at 800 and reaches 900, and the third starts at 900, past the page's end.
    adapter->setMarginsMm(0, 0, 0, 0);
    THtmlRenderer renderer;
    renderer.setOutputAdapter(adapter, true);
    renderer.setHtml(document, true);
    ASSERT_EQ(renderer.transferHtmlToDOM(), rOk);
    ASSERT_TRUE(renderer.calcLayout());
    renderer.placeElements();
    renderer.paginate();
    EXPECT_EQ(adapter->pageCount, 2);
    // Finds the start tag of the given name with index n, counted from 0, and answers its page, or
    // -1 when there are too few. The countdown stands last in the condition, so n falls only for
    // matching start tags; for n = 2 the third div is the one returned.
    const auto pageOf = [&](const char* tag, int n) {
        TXmlList* list = document->elementList();
        for (int32_t i = 0; i < list->count(); ++i)
            if (list->at(i)->lowerName == tag && list->at(i)->kind == tStartTag && n-- == 0)
                return list->at(i)->box->page;
        return -1;
    };
    EXPECT_EQ(pageOf("div", 0), 1);
    EXPECT_EQ(pageOf("div", 1), 1) << "starts at 800 of 842 and reaches beyond";
    EXPECT_EQ(pageOf("p", 0), 1);
    EXPECT_EQ(pageOf("div", 2), 2);
    // The adapter's count was settled by paginate. Painting then has to create the second page in
    // the PDF itself, which is why the count is taken again from the document.
    renderer.paintPages();
    EXPECT_EQ(pdf.pageCount(), 2);
}

// The opposite case to a block that stays whole: a single paragraph taller than the paper must
// continue on the next page line by line. For 100 lines to fit on one page, each could be at most
// 8.4 points high even without margins.
TEST(PaginationTest, LinesOfATallParagraphMoveOnWhileTheParagraphStays)
{
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "line<br>";
    TRenderOrder order;
    order.html = "<html><body><p>" + lines + "</p></body></html>";
    ASSERT_EQ(order.execute().code, rOk) << order.errorText.toStdString();
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("tall.pdf"));
    ASSERT_TRUE(order.saveToFile(name));
    // The skip comes only after rendering and saving, so those checks run even where pdfinfo is
    // not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    const QString info = runTool(QStringLiteral("pdfinfo"), {name});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_GE(pages.captured(1).toInt(), 2);
}

// Two margins of 150 mm take 300 mm of a page 297 mm high, so there is no room to place anything.
// Pagination must then stop with the one page it has and not keep adding pages in search of room.
// TRenderOrder refuses such margins beforehand, which is why the renderer is driven directly.
TEST(PaginationTest, MarginsWithoutRoomEndAtOnce)
{
    auto* document = new THtml;
    ASSERT_TRUE(document->parseHtml("<html><body><div>a</div><div>b</div></body></html>"));
    TPdfDocument pdf;
    auto* adapter = new TPdfAdapter;
    adapter->setPdfDocument(&pdf);
    adapter->addPage();
    adapter->selectPage(0, true);
    adapter->setMarginsMm(150, 20, 150, 20);
    THtmlRenderer renderer;
    renderer.setOutputAdapter(adapter, true);
    renderer.setHtml(document, true);
    ASSERT_EQ(renderer.transferHtmlToDOM(), rOk);
    ASSERT_TRUE(renderer.calcLayout());
    renderer.placeElements();
    renderer.paginate();
    EXPECT_EQ(adapter->pageCount, 1);
    // Page numbers start at 1 for a box that was given a page; 0 means that it has none.
    EXPECT_EQ(renderer.bodyBox()->page, 0) << "a band of no height takes no box";
}

// The bold span opens inside the div and closes after it, so the two elements overlap instead of
// nesting. This counts as acceptable input: the order must succeed and produce a PDF.
TEST(PaginationTest, SpanEndInALaterBlockKeepsTheFont)
{
    TRenderOrder order;
    order.html = "<html><body><div><b>a</div>b</b> c</body></html>";
    EXPECT_EQ(order.execute().code, rOk) << order.errorText.toStdString();
    EXPECT_FALSE(order.pdfStream.isEmpty());
}

} // namespace

namespace {

// A damaged or hostile template ends fast, with a PDF or with an error line and no PDF, never with a hang or
// a crash.
QByteArray listOfRows(int rows)
{
    // Builds a full-width table with a heading row and numbered rows from K-0 to K-(rows - 1),
    // which makes the amount of layout work easy to scale.
    QByteArray html = "<html><body><table style=\"width:100%\"><tr><th>Key</th><th>Holder</th></tr>";
    for (int i = 0; i < rows; ++i)
        html += "<tr><td>K-" + QByteArray::number(i) + "</td><td>M&uuml;ller, Anna</td></tr>";
    return html + "</table></body></html>";
}

// Runs damaged, oversized and deeply nested pages through the complete order. Each case states its
// expected code, and from that follows whether a PDF must exist; a failing case also names a part
// of its error line.
TEST(DamagedTemplateTest, EndsFastWithAPdfOrAnErrorLine)
{
    QFile fixture(QStringLiteral(MORVEK_TEST_DATA "/printing/broken-receipt-unclosed-cell.html"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray unclosedCell = fixture.readAll();
    // A single width of 1,000,000,000 still fits a 32-bit int, but ten of them add up to
    // 10,000,000,000, far above the limit of 2,147,483,647. The sum of the columns is what this
    // puts to the test.
    QByteArray cells;
    for (int i = 0; i < 10; ++i)
        cells += "<td style=\"width:1000000000px\">a</td>";
    // Start and end tags are balanced in the nested pages, so depth is the only thing that can be
    // wrong with them. Each nested table adds three elements, table, tr and td, so 8,000 tables
    // are 24,000 levels deep.
    QByteArray deepDivs = "<html><body>";
    deepDivs += QByteArray("<div>").repeated(50000) + "x" + QByteArray("</div>").repeated(50000) + "</body></html>";
    QByteArray deepTables = "<html><body>";
    deepTables += QByteArray("<table><tr><td>").repeated(8000) + "x" + QByteArray("</td></tr></table>").repeated(8000) +
                  "</body></html>";
    // 900 divs with html and body around them make 902 levels, just under the limit of 1000. This
    // shows that the limit does not turn away deep pages that can still be rendered.
    QByteArray fineDivs = "<html><body>";
    fineDivs += QByteArray("<div>").repeated(900) + "x" + QByteArray("</div>").repeated(900) + "</body></html>";
    struct Case
    {
        const char* what;
        QByteArray html;
        TStandardResult code;
        const char* errorLine;
    };
    // In the table with an empty first row, the first row has no cell and the second has two, so a
    // column count taken from the first row alone would be zero. A null error line means that no
    // text is checked.
    const Case cases[] = {
        {"unclosed key cell and a stray <;td>", unclosedCell, rOk, nullptr},
        {"an empty first row in a full-width table",
         "<html><body><table style=\"width:100%\"><tr></tr><tr><td>x</td><td>y</td></tr></table></body></html>", rOk,
         nullptr},
        {"ten cells a billion units wide", "<html><body><table><tr>" + cells + "</tr></table></body></html>", rOk,
         nullptr},
        {"lengths beyond the int range",
         "<html><body><div style=\"width:111111111em; margin:99999999999999999999cm; font-size:99999999999pt; "
         "line-height:999999999999%\">a b</div><img width=\"99999999999in\"></body></html>",
         rOk, nullptr},
        {"50,000 nested divs", deepDivs, rStructureErr, "nested deeper than 1000 levels"},
        {"8,000 nested tables", deepTables, rStructureErr, "nested deeper than 1000 levels"},
        {"900 nested divs", fineDivs, rOk, nullptr},
    };
    for (const Case& c : cases) {
        TRenderOrder order;
        order.html = c.html;
        order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = 20;
        QElapsedTimer clock;
        clock.start();
        const TResultRec result = order.execute();
        EXPECT_LT(clock.elapsed(), morvek::test::HangMs) << c.what << ": hung on the nesting";
        EXPECT_EQ(result.code, c.code) << c.what << ": " << order.errorText.toStdString();
        // One comparison covers both outcomes: a code above rOk requires an empty stream, and rOk
        // requires one with content.
        EXPECT_EQ(order.pdfStream.isEmpty(), c.code > rOk) << c.what;
        if (c.errorLine) {
            EXPECT_TRUE(order.errorText.contains(QLatin1String(c.errorLine), Qt::CaseInsensitive))
                << c.what << ": " << order.errorText.toStdString();
        }
    }
}

// 3000 rows cannot be laid out within one millisecond, so the order has to notice the overrun
// itself, answer with rErr and discard whatever it had begun.
TEST(DamagedTemplateTest, AnOverrunOfTheTimeLimitWritesNothing)
{
    TRenderOrder order;
    order.html = listOfRows(3000);
    order.timeLimit = std::chrono::milliseconds(1);
    const TResultRec result = order.execute();
    EXPECT_EQ(result.code, rErr);
    EXPECT_TRUE(order.errorText.contains(QLatin1String("took longer than"))) << order.errorText.toStdString();
    EXPECT_TRUE(order.pdfStream.isEmpty());
    QTemporaryDir dir;
    EXPECT_FALSE(order.saveToFile(dir.filePath(QStringLiteral("late.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("late.pdf"))));

    // The same order with the same html runs again with a generous limit. It must succeed, so an
    // overrun may leave neither the error nor a spent time limit behind.
    order.timeLimit = std::chrono::milliseconds(morvek::test::HangMs);
    EXPECT_EQ(order.execute().code, rOk) << order.errorText.toStdString();
    EXPECT_FALSE(order.pdfStream.isEmpty());
}

// The built-in templates with sample values: each signature label stands on one line with a drawn line
// above it that spans it.
class BuiltInTemplatesTest : public RenderOrderTest
{
protected:
    // The template files of every language.
    static QStringList templateFiles()
    {
        // Walks all language folders and keeps the HTML files that lie below a Templates folder.
        // The iterator promises no order, so tests must not rely on one and name the template in
        // their messages.
        QStringList found;
        QDirIterator files(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages"), {QStringLiteral("*.html")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            if (const QString name = files.next(); name.contains(QLatin1String("/Templates/")))
                found << name;
        return found;
    }
};

// The labels are taken from the template itself, by class="line", so a new signature field is
// checked without a change here. For each label the test finds its words in the PDF and then a
// long horizontal line just above them.
TEST_F(BuiltInTemplatesTest, SignatureLinesAreDrawnAboveTheirLabels)
{
    static const QRegularExpression placeholder(QStringLiteral("<!([a-z.]+) ?/>"));
    static const QRegularExpression signature(QStringLiteral("class=\"line\">([^<]*)<"));
    const QString list = QStringLiteral("<table class=\"ListStyle\"><tr><th>Schlüssel</th><th>Inhaber</th></tr>"
                                        "<tr><td>S-00001</td><td>Erika Muster</td></tr></table>");
    const QStringList templates = templateFiles();
    for (const QString& name : templates) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString html = QString::fromUtf8(file.readAll());
        // The list has to be replaced first: the general placeholder pattern also matches a plain
        // <!list />, and the table would then become the word "Wert".
        html.replace(QRegularExpression(QStringLiteral("<!list[^>]*/>")), list);
        html.replace(placeholder, QStringLiteral("Wert"));
        const QString pdf = renderToFile(html.toUtf8());
        const std::vector<Word> drawnWords = words(pdf);
        const std::vector<Line> drawnLines = lines(pdf);
        for (auto it = signature.globalMatch(html); it.hasNext();) {
            const QStringList label = it.next().captured(1).split(u' ');
            // The label's words side by side on one line; the signatures end the receipt, so a field of the same
            // name above does not count.
            const Word* first = nullptr;
            const Word* last = nullptr;
            // Compares a run of neighbouring words with the label, all with the same top edge.
            // Adding the label's size to i, rather than subtracting it from the word count, keeps
            // the unsigned arithmetic from wrapping when there are fewer words than the label has.
            // A later match replaces an earlier one, so the last one on the receipt is used.
            for (size_t i = 0; i + label.size() <= drawnWords.size(); ++i) {
                bool match = true;
                for (qsizetype k = 0; k < label.size() && match; ++k)
                    match = drawnWords[i + size_t(k)].text == label[k] &&
                            drawnWords[i + size_t(k)].yMin == drawnWords[i].yMin;
                if (match) {
                    first = &drawnWords[i];
                    last = &drawnWords[i + size_t(label.size()) - 1];
                }
            }
            ASSERT_NE(first, nullptr) << name.toStdString() << ": " << label.join(u' ').toStdString();
            // The line must be horizontal, less than 12 points above the words, begin no later
            // than the first word, reach past the last and be at least 150 points long. For a
            // label whose top is at 500, it has to lie between 488 and 500.
            const bool lineAbove = std::any_of(drawnLines.begin(), drawnLines.end(), [&](const Line& l) {
                return l.y1 == l.y2 && l.y1 < first->yMin && l.y1 > first->yMin - 12 && l.x1 <= first->xMin + 0.5 &&
                       l.x2 >= last->xMax && l.x2 - l.x1 >= 150;
            });
            EXPECT_TRUE(lineAbove) << name.toStdString() << ": " << label.join(u' ').toStdString();
        }
    }
    // Guards against a wrong folder: with no templates found, the loop would check nothing and the
    // test would pass. The number has to follow when a template is added or removed.
    EXPECT_EQ(templates.size(), 12);
}

} // namespace

namespace {

// A receipt's tables fit the room between the margins however wide the left one is (up to the 100 mm a user
// can save): no word stands in the right margin or off the paper, the long values wrap in their cells instead,
// and the label column keeps its share of the table (td width:35%) whether a row wraps or not.
TEST_F(BuiltInTemplatesTest, TablesFitBetweenWideMarginsAndCellsKeepTheirShare)
{
    QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/de/Templates/IssueKey.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(file.readAll());
    const QString longValue = QString::fromUtf8("Schlüsselverwaltung, Gebäudemanagement und Technischer Betrieb, "
                                                "Campus Nord, Haus 4, Raum 1.07");
    // The name gets the long value before the general pattern fills every other placeholder, since
    // that pattern would match this one too.
    html.replace(QStringLiteral("<!person.name />"), longValue);
    html.replace(QRegularExpression(QStringLiteral("<!([a-z.]+) ?/>")), QStringLiteral("Wert"));
    constexpr double PageWidth = 595.28; // A4, points
    constexpr double PointsPerMm = 72 / 25.4;
    order.marginRight = 20;
    for (const int left : {20, 80, 90, 95, 100}) {
        SCOPED_TRACE(left);
        order.marginLeft = left;
        const std::vector<Word> drawn = words(renderToFile(html.toUtf8()));
        ASSERT_FALSE(drawn.empty());
        // The printable band in points. With a left margin of 100 mm it runs from 283.5 to 595.28
        // - 56.7 = 538.6, so only 255 points are left for the table.
        const double from = left * PointsPerMm;
        const double to = PageWidth - order.marginRight * PointsPerMm;
        QStringList all;
        for (const Word& w : drawn) {
            all << w.text;
            EXPECT_GE(w.xMin, from - 0.5) << w.text.toStdString();
            EXPECT_LE(w.xMax, to + 0.5) << w.text.toStdString() << " stands in the right margin";
        }
        for (const QString& word : longValue.split(u' '))
            EXPECT_TRUE(all.contains(word)) << word.toStdString() << " is missing";
        // The value column begins after the label column's 35 % of the table, in the wrapping row as in the
        // short ones. The value's first word is looked for on the label's line (the reader may list a column's
        // words apart).
        const auto firstValueWord = [&](const QString& label, const QString& value) {
            // Looks for a label and a value on one line, with tops less than a point apart and the
            // value to the right. It answers -1 when there is no such pair, which then fails the
            // lower bound below.
            for (const Word& l : drawn)
                for (const Word& v : drawn)
                    if (l.text == label && v.text == value && std::abs(v.yMin - l.yMin) < 1 && v.xMin > l.xMax)
                        return v.xMin;
            return -1.0;
        };
        // The place where the value column begins. For a left margin of 100 mm this is 283.5 +
        // 0.35 * 255.1 = 372.8, and for 20 mm it is 56.7 + 0.35 * 481.9 = 225.4.
        const double share = from + 0.35 * (to - from);
        // One row whose value wraps and one whose value is short. Both must begin at the same
        // share; a long value that pushed its column wider would show in the first pair.
        for (const auto& [label, value] : {std::pair{QString::fromUtf8("Empfänger"), longValue.section(u' ', 0, 0)},
                                           std::pair{QStringLiteral("Anzahl"), QStringLiteral("Wert")}}) {
            const double x = firstValueWord(label, value);
            EXPECT_GE(x, share) << label.toStdString();
            // The word may begin up to 14 points past the column's edge, which leaves room for
            // spacing inside the cell.
            EXPECT_LE(x, share + 14) << label.toStdString();
        }
    }
}

} // namespace

namespace {

// A protocol's list with the usual margins keeps every word whole; between a wide left margin (90 mm, the other
// margins as a template has them by default) its columns share the shortage, so that neither a value (a date, a
// copy mark) nor a heading over short values is printed a letter a line. Read back in both languages' templates.
TEST_F(BuiltInTemplatesTest, ListsBetweenWideMarginsBreakNoWordIntoSingleLetters)
{
    const QStringList header = {QStringLiteral("Key"),      QStringLiteral("Marking"),   QStringLiteral("Locking system"),
                                QStringLiteral("Quantity"), QStringLiteral("Issued on"), QStringLiteral("Return by")};
    // The last cell of the second row is left empty on purpose. Splitting with SkipEmptyParts
    // gives no word for it, so nothing is searched for there.
    const QList<QStringList> rows = {
        {QStringLiteral("HGS 1"), QStringLiteral("HGS-975-02"), QStringLiteral("Campus North"), QStringLiteral("1"),
         QStringLiteral("25/03/2024"), QStringLiteral("25/03/2025")},
        {QStringLiteral("GS 12"), QStringLiteral("GS-12-0815"), QStringLiteral("Main hall"), QStringLiteral("2"),
         QStringLiteral("01/10/2024"), QString()},
    };
    QString list = QStringLiteral("<table class=\"ListStyle\"><thead><tr>");
    for (const QString& h : header)
        list += QStringLiteral("<th>") + h + QStringLiteral("</th>");
    list += QStringLiteral("</tr></thead><tbody>");
    for (const QStringList& row : rows) {
        list += QStringLiteral("<tr>");
        for (const QString& cell : row)
            list += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        list += QStringLiteral("</tr>");
    }
    list += QStringLiteral("</tbody></table>");
    constexpr double PageWidth = 595.28; // A4, points
    constexpr double PointsPerMm = 72 / 25.4;
    order.marginTop = 22;
    order.marginRight = 15;
    order.marginBottom = 16;
    for (const char* language : {"en", "de"}) {
        QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/%1/Templates/HandoverOverview.html")
                       .arg(QLatin1String(language)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString html = QString::fromUtf8(file.readAll());
        html.replace(QRegularExpression(QStringLiteral("<!list[^>]*/>")), list);
        html.replace(QRegularExpression(QStringLiteral("<!([a-z.]+) ?/>")), QStringLiteral("Wert"));
        // With 16 mm on the left the list has 210 - 16 - 15 = 179 mm, about 507 points. With 90 mm
        // it has 105 mm, about 298 points, which is under 50 points a column for six columns.
        for (const int left : {16, 90}) {
            SCOPED_TRACE(std::string(language) + ", left margin " + std::to_string(left));
            order.marginLeft = left;
            const QString pdf = renderToFile(html.toUtf8());
            if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
                QFile::copy(pdf, shots + QStringLiteral("/HandoverOverview-%1-%2mm.pdf").arg(QLatin1String(language)).arg(left));
            const std::vector<Word> drawn = words(pdf);
            QStringList texts;
            for (const Word& w : drawn) {
                texts << w.text;
                EXPECT_LE(w.xMax, PageWidth - order.marginRight * PointsPerMm + 0.5)
                    << w.text.toStdString() << " stands in the right margin";
            }
            EXPECT_EQ(morvek::test::lettersStacked(drawn, 12), QStringList())
                << "a word printed a letter a line in: " << texts.join(u' ').toStdString();
            // Whole words are required only at the usual margin. At 90 mm a word may be broken, as
            // long as it does not end up with single letters below each other.
            if (left == 16) {
                for (const QStringList& row : rows + QList<QStringList>{header})
                    for (const QString& cell : row)
                        for (const QString& word : cell.split(u' ', Qt::SkipEmptyParts))
                            EXPECT_TRUE(texts.contains(word))
                                << word.toStdString() << " is not whole in: " << texts.join(u' ').toStdString();
            }
        }
    }
}

} // namespace

namespace {

// What the own engine prints stays on the paper and between the page margins, tables included, and a table's
// lines are drawn round the cells they belong to, each once.
class PrintedWithinTheMarginsTest : public RenderOrderTest
{
protected:
    static constexpr double PageWidth = 595.28; // A4, points
    static constexpr double PointsPerMm = 72 / 25.4;

    // Builds a table of two rows with a label column of 35 %. The style goes into the table's own
    // style attribute, and the remark is inserted as HTML, so it may contain entities.
    static QByteArray receipt(const QByteArray& tableStyle, const QByteArray& remark)
    {
        return "<html><head><style type=\"text/css\">"
               "body { font-family:Arial,Helvetica,sans-serif; font-size:11pt; }"
               "table.Facts td { padding:0.3em 0.5em; vertical-align:top; }"
               "table.Facts td.label { width:35%; }"
               "</style></head><body><table class=\"Facts\" style=\"" +
               tableStyle +
               "\"><tr><td class=\"label\">Recipient</td><td>Lorem ipsum dolor sit amet, consectetur adipiscing "
               "elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, "
               "quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.</td></tr>"
               "<tr><td class=\"label\">Remark</td><td>" +
               remark + "</td></tr></table></body></html>";
    }
};

TEST_F(PrintedWithinTheMarginsTest, TablesFitTheContentWidthLessTheirOwnMarginsAndBorders)
{
    const QByteArray longWord = "Schl&uuml;sselverwaltungsgeb&auml;udemanagementabteilungsleitungsstellvertretung";
    const QString longWordText =
        QString::fromUtf8("Schlüsselverwaltungsgebäudemanagementabteilungsleitungsstellvertretung");
    struct Case
    {
        const char* name;
        int leftMm;
        QByteArray tableStyle;
        double indent; // the table's own left margin, points
        bool bordered;
    };
    // A px counts as a point here, so margin-left:150px gives an indent of 150. The second case is
    // the strict one: if 100 % meant the full 481.9 points, a table starting at 56.7 + 150 = 206.7
    // would end at 688.6, beyond the paper's edge at 595.28.
    const Case cases[] = {
        {"margin without width", 20, "margin-left:150px", 150, false},
        {"margin and border with width 100%", 20, "margin-left:150px; width:100%; border:1px solid #000000", 150, true},
        {"unbreakable word between wide margins", 90, "width:100%", 0, false},
        {"unbreakable word beside a margin without width", 20, "margin-left:150px", 150, false},
    };
    order.marginRight = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        order.marginLeft = c.leftMm;
        const QString pdf = renderToFile(receipt(c.tableStyle, "Kein " + longWord + " Ende"));
        const std::vector<Word> drawn = words(pdf);
        ASSERT_FALSE(drawn.empty());
        const double from = c.leftMm * PointsPerMm + c.indent;
        const double to = PageWidth - order.marginRight * PointsPerMm;
        QString all;
        double left = PageWidth;
        double right = 0;
        double top = 1e9;
        double bottom = 0;
        for (const Word& w : drawn) {
            // The words are joined without blanks, so a long word that was broken over several
            // lines reads as one again and can be found below.
            all += w.text;
            EXPECT_GE(w.xMin, from - 0.5) << w.text.toStdString();
            EXPECT_LE(w.xMax, to + 0.5) << w.text.toStdString() << " stands in the right margin";
            // Collects the rectangle around all the printed text, which the border is compared
            // with afterwards.
            left = std::min(left, w.xMin);
            right = std::max(right, w.xMax);
            top = std::min(top, w.yMin);
            bottom = std::max(bottom, w.yMax);
        }
        for (const char* word : {"veniam", "ullamco", "laboris", "consequat."})
            EXPECT_TRUE(all.contains(QLatin1String(word))) << word << " is missing";
        EXPECT_TRUE(all.contains(longWordText)) << "the long word is printed whole, if broken";
        if (!c.bordered)
            continue;
        // The table's border goes round its cells, inside the margins.
        const std::vector<Line> drawnLines = lines(pdf);
        // Only the table has a border, so there must be exactly one line for each of its four
        // sides.
        ASSERT_EQ(drawnLines.size(), 4u);
        for (const Line& l : drawnLines) {
            EXPECT_GE(std::min(l.x1, l.x2), from - 0.5);
            EXPECT_LE(std::max(l.x1, l.x2), to + 0.5);
            // An upright side must lie left or right of all text and span its whole height; a
            // level side must lie above or below it and span its whole width. Together this means
            // that the border encloses the cells and cuts through none of them.
            if (l.x1 == l.x2) {
                EXPECT_TRUE(l.x1 <= left || l.x1 >= right) << "a side crosses the text at " << l.x1;
                EXPECT_LE(std::min(l.y1, l.y2), top);
                EXPECT_GE(std::max(l.y1, l.y2), bottom);
            } else {
                EXPECT_TRUE(l.y1 <= top || l.y1 >= bottom) << "a side crosses the text at " << l.y1;
                EXPECT_LE(std::min(l.x1, l.x2), left);
                EXPECT_GE(std::max(l.x1, l.x2), right);
            }
        }
    }
}

// Cells of a collapsed table share their lines: a grid of three by three cells is drawn as four lines across
// and four down, each once, whether its cells give the borders or the table and its rows do.
TEST_F(PrintedWithinTheMarginsTest, CollapsedBordersAreDrawnOnceBetweenNeighbours)
{
    const QByteArray row = "<tr><td>alpha</td><td>beta</td><td>gamma</td></tr>";
    // The borders come from different elements in each case. In the third, cells draw only their
    // top and left sides, so the outermost right and bottom lines can come only from the table.
    const std::pair<const char*, QByteArray> cases[] = {
        {"cells", "td { border:1px solid #808080; padding:4px; }"},
        {"table and cells", "table { border:1px solid #000000; } td { border:1px solid #808080; padding:4px; }"},
        {"sides of neighbours", "td { border-top:1px solid #808080; border-left:1px solid #808080; padding:4px; } "
                                "table { border:1px solid #808080; }"},
    };
    for (const auto& [name, css] : cases) {
        SCOPED_TRACE(name);
        const QString pdf =
            renderToFile("<html><head><style type=\"text/css\">table { border-collapse:collapse; "
                         "width:100%; } " +
                         css + "</style></head><body><table>" + row + row + row + "</table></body></html>");
        const std::vector<Line> drawn = lines(pdf);
        ASSERT_FALSE(drawn.empty());
        // Lines by direction and place, each with its extent.
        std::map<std::pair<bool, long>, std::vector<std::pair<double, double>>> byPlace;
        for (const Line& l : drawn) {
            const bool across = l.y1 == l.y2;
            ASSERT_TRUE(across || l.x1 == l.x2);
            const double at = across ? l.y1 : l.x1;
            const double from = across ? std::min(l.x1, l.x2) : std::min(l.y1, l.y2);
            const double to = across ? std::max(l.x1, l.x2) : std::max(l.y1, l.y2);
            byPlace[{across, std::lround(at * 10)}].push_back({from, to});
        }
        std::vector<long> acrossAt;
        std::vector<long> downAt;
        // The map is ordered by direction and then by position, so both lists fill in ascending
        // order. The distance check at the end relies on that.
        for (auto& [place, extents] : byPlace) {
            (place.first ? acrossAt : downAt).push_back(place.second);
            std::sort(extents.begin(), extents.end());
            // Sorted pieces of one line have to meet end to end, within 0.01. Pieces from 0 to 100
            // and 100 to 200 pass; a second piece from 110 would be a gap, and one from 90 would
            // be an overlap that is drawn twice.
            for (size_t i = 1; i < extents.size(); ++i)
                EXPECT_LE(extents[i].first, extents[i - 1].second + 0.01) << "a gap in the line at " << place.second;
            for (size_t i = 1; i < extents.size(); ++i)
                EXPECT_GE(extents[i].first, extents[i - 1].second - 0.01) << "drawn twice at " << place.second;
        }
        EXPECT_EQ(acrossAt.size(), 4u) << "lines across, doubled where rows meet?";
        EXPECT_EQ(downAt.size(), 4u) << "lines down";
        // Positions are in tenths, so 50 stands for 5 points. Two borders drawn side by side, one
        // for each neighbouring cell, would be closer than that.
        for (const std::vector<long>* at : {&acrossAt, &downAt})
            for (size_t i = 1; i < at->size(); ++i)
                EXPECT_GT((*at)[i] - (*at)[i - 1], 50) << "two lines closer than 5 points";
    }
}

// A collapsed table that runs over pages is closed at the foot of each page and opened again on the next.
TEST_F(PrintedWithinTheMarginsTest, CollapsedTablesAreClosedWherePagesBreak)
{
    // The cells' padding alone takes 8 points a row, which makes 960 for 120 rows and exceeds the
    // 728 printable points. The table therefore has to break whatever the font's line height is.
    const QByteArray row = "<tr><td>alpha</td><td>beta</td></tr>";
    const QString pdf = renderToFile("<html><head><style type=\"text/css\">table { border-collapse:collapse; } "
                                     "td { border:1px solid #808080; padding:4px; }</style></head><body><table>" +
                                     row.repeated(120) + "</table></body></html>");
    ASSERT_GE(pages(pdf), 2);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const std::vector<Word> drawn = words(pdf, page);
        const std::vector<Line> drawnLines = lines(pdf, page);
        ASSERT_FALSE(drawn.empty());
        double top = 1e9;
        double bottom = 0;
        for (const Word& w : drawn) {
            top = std::min(top, w.yMin);
            bottom = std::max(bottom, w.yMax);
        }
        // Looks for a horizontal line at or above the top of the page's first word, or at or below
        // the bottom of its last word, with one point of tolerance.
        const auto across = [&](bool above) {
            return std::any_of(drawnLines.begin(), drawnLines.end(), [&](const Line& l) {
                return l.y1 == l.y2 && (above ? l.y1 <= top + 1 : l.y1 >= bottom - 1);
            });
        };
        EXPECT_TRUE(across(true)) << "no line above the page's first row";
        EXPECT_TRUE(across(false)) << "no line below the page's last row";
    }
}

// Headings without a rule of the template's own are bold and sized as usual, relative to the text around them,
// with room above and below.
TEST_F(PrintedWithinTheMarginsTest, HeadingsHaveTheirUsualSizeWeightAndSpacing)
{
    // The expected size of each heading as a multiple of the surrounding text's size.
    const std::pair<const char*, double> headings[] = {{"h1", 2}, {"h2", 1.5},  {"h3", 1.17},
                                                       {"h4", 1}, {"h5", 0.83}, {"h6", 0.67}};
    for (const auto& [tag, factor] : headings) {
        SCOPED_TRACE(tag);
        const QByteArray h = tag;
        const QString pdf =
            renderToFile("<html><body><p>Before</p><" + h + ">Heading</" + h + "><p>After</p></body></html>");
        const std::vector<Word> drawn = words(pdf);
        ASSERT_EQ(drawn.size(), 3u);
        const Word& before = drawn[0];
        const Word& heading = drawn[1];
        const Word& after = drawn[2];
        // The height of a word's box grows in proportion to the font size, so dividing the
        // heading's height by that of "After" gives the size factor without knowing the font. The
        // tolerance keeps neighbouring levels distinct: h3 has to be between 1.09 and 1.25, h4
        // between 0.92 and 1.08.
        const double body = after.yMax - after.yMin;
        EXPECT_NEAR((heading.yMax - heading.yMin) / body, factor, 0.08);
        // Margins of the heading, beyond the half em the paragraphs keep.
        EXPECT_GT(heading.yMin - before.yMax, 12);
        EXPECT_GT(after.yMin - heading.yMax, 12);
        EXPECT_TRUE(runTool(QStringLiteral("pdffonts"), {pdf}).contains(QStringLiteral("Bold")));
    }
    // A rule of the template's own wins.
    const QString plain = renderToFile("<html><head><style type=\"text/css\">h1 { font-size:12pt; "
                                       "font-weight:normal; margin:0; }</style></head><body><p>Before</p><h1>"
                                       "Heading</h1></body></html>");
    const std::vector<Word> drawn = words(plain);
    ASSERT_EQ(drawn.size(), 2u);
    // The rule's 12pt has to match the unstyled paragraph, so the two boxes are equally high, and
    // no bold face may be left in the file. A built-in heading style that overrode the template
    // would double the height.
    EXPECT_NEAR(drawn[1].yMax - drawn[1].yMin, drawn[0].yMax - drawn[0].yMin, 0.1);
    EXPECT_FALSE(runTool(QStringLiteral("pdffonts"), {plain}).contains(QStringLiteral("Bold")));
}

} // namespace

namespace {

// Whether any installed face draws the letter.
bool installedFaceHas(char32_t letter)
{
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(), [&](const QString& family) {
        QFont font(family);
        // Without this, Qt may fill in a letter from another family, and the answer would no
        // longer be about the family asked for.
        font.setStyleStrategy(QFont::NoFontMerging);
        return QRawFont::fromFont(font).supportsCharacter(letter);
    });
}

// A name in letters the template's face lacks prints whole: each letter in an installed face that has it, that
// face embedded and the name read back as text. A letter no installed face has is left out and named to the user,
// never printed as an empty box.
TEST_F(RenderOrderTest, LettersTheFaceLacksPrintInAnInstalledFaceThatHasThem)
{
    struct Case
    {
        const char* name;
        char32_t sample; // a letter of the name that Liberation Sans lacks, 0 when it has them all
    };
    const Case cases[] = {
        {"Wang 王小明 Li", U'王'},
        {"Ελένη Δημητρίου Иван Петров", 0},
        {"ნინო ბერიძე", U'ნ'},
        {"Արամ Պետրոսյան", U'Ա'},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        // A missing face passes over just this case, since a skip would end the test and drop the
        // remaining names. Where MORVEK_REQUIRE_ALL_TESTS is set, the gap counts as a failure
        // instead.
        if (c.sample && !installedFaceHas(c.sample)) {
            if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
                ADD_FAILURE() << "no installed face has the letters (fonts-wqy-microhei, fonts-dejavu-core)";
            continue;
        }
        // The page states no charset and is passed as UTF-8 bytes, so the letters also depend on
        // the order reading it that way.
        const QString pdf = renderToFile("<html><head><style type=\"text/css\">body { font-family:Arial; }</style>"
                                         "</head><body><p>Empfänger: " +
                                         name.toUtf8() + " (Nr. 9049)</p></body></html>");
        // The layout option can put several blanks between words. Collapsing them lets the whole
        // phrase be compared, which also proves that letters from the second face stand in the
        // right order among the others.
        const QString read = text(pdf).simplified();
        EXPECT_TRUE(read.contains(QStringLiteral("Empfänger: ") + name + QStringLiteral(" (Nr. 9049)")))
            << read.toStdString();
        const QString fonts = runTool(QStringLiteral("pdffonts"), {pdf});
        // Every face the page uses is embedded; a name in other letters brings a second face.
        const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
        for (const QString& row : rows)
            EXPECT_TRUE(row.contains(QStringLiteral(" yes "))) << row.toStdString();
        EXPECT_EQ(rows.size(), c.sample ? 2 : 1) << fonts.toStdString();
        EXPECT_TRUE(order.notes.isEmpty()) << order.notes.join(u'\n').toStdString();
    }

    // An Egyptian hieroglyph, which no face of a usual desktop has.
    const char32_t none = 0x13000;
    if (installedFaceHas(none))
        GTEST_SKIP() << "an installed face has U+13000";
    // The letter lies above U+FFFF and needs two QChars, which is why it is built from a char32_t.
    // It stands directly between A and B, so the text has to read "AB" without a blank or a
    // replacement character in between, and exactly one note has to name the letter's code.
    const QString pdf =
        renderToFile("<html><body><p>Name A" + QString::fromUcs4(&none, 1).toUtf8() + "B Ende</p></body></html>");
    const QString read = text(pdf).simplified();
    EXPECT_TRUE(read.contains(QStringLiteral("Name AB Ende"))) << read.toStdString();
    EXPECT_FALSE(read.contains(QChar(0xFFFD)));
    ASSERT_EQ(order.notes.size(), 1);
    EXPECT_TRUE(order.notes.front().contains(QStringLiteral("U+13000"))) << order.notes.front().toStdString();
}

// Every built-in template prints the licensee's separator where the sheet puts it after a licensee, and none
// without one.
TEST_F(BuiltInTemplatesTest, TheLicenseeIsFollowedByItsSeparator)
{
    const QString list = QStringLiteral("<table class=\"ListStyle\"><tr><th>Schlüssel</th></tr>"
                                        "<tr><td>S-00001</td></tr></table>");
    const QStringList templates = templateFiles();
    for (const QString& name : templates) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Everything that stays the same for both runs is filled in once; the licensee is left
        // open and set inside the loop.
        const QString html = QString::fromUtf8(file.readAll())
                                 .replace(QRegularExpression(QStringLiteral("<!list[^>]*/>")), list)
                                 .replace(QRegularExpression(QStringLiteral("<!(doc.documentnumber|now.date) ?/>")),
                                          QStringLiteral("9049"));
        // Each template is rendered with a licensee and without one. The named placeholders are
        // filled before the general pattern, which would otherwise put "Wert" in their place, even
        // where the licensee must stay empty.
        for (const QString& licensee : {QStringLiteral("Schlüsseldienst Muster"), QString()}) {
            SCOPED_TRACE(name.toStdString() + ", licensee \"" + licensee.toStdString() + "\"");
            QString filled = html;
            filled.replace(QStringLiteral("<!doc.licensee />"), licensee);
            filled.replace(QStringLiteral("<!person.name />"), QString::fromUtf8("Wang 王小明 Li"));
            filled.replace(QRegularExpression(QStringLiteral("<!([a-z.]+) ?/>")), QStringLiteral("Wert"));
            const QString pdf = renderToFile(filled.toUtf8());
            if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
                !shots.isEmpty() && !licensee.isEmpty())
                QFile::copy(pdf, shots + u'/' + name.section(u'/', -3, -3) + u'-' + name.section(u'/', -1) +
                                     QStringLiteral(".pdf"));
            const QString read = text(pdf).simplified();
            if (html.contains(QLatin1String("<!person.name />")) && installedFaceHas(U'王')) {
                EXPECT_TRUE(read.contains(QString::fromUtf8("Wang 王小明 Li"))) << read.toStdString();
            }
            // The middle dot has to stand between the licensee and the document number or the
            // printing date, in German or English wording. Without a licensee no such dot may
            // appear anywhere in the text.
            static const QRegularExpression separated(
                QStringLiteral("Schlüsseldienst Muster \u00B7 (Nr\\.|No\\.|Printed|Gedruckt)"));
            if (licensee.isEmpty())
                EXPECT_FALSE(read.contains(QChar(0x00B7))) << read.toStdString();
            else
                EXPECT_TRUE(separated.match(read).hasMatch()) << read.toStdString();
        }
    }
    EXPECT_EQ(templates.size(), 12);
}

// A table's header rows stand at the top of every page the table runs over, above that page's rows and clear of
// them, and every row is printed once; a page after the table has none.
TEST_F(RenderOrderTest, TableHeaderRowsStandAtTheTopOfEveryPageTheTableRunsOver)
{
    QByteArray rows;
    constexpr int Rows = 150;
    for (int i = 1; i <= Rows; ++i)
        rows += "<tr><td>Row" + QByteArray::number(i) + "</td><td>value</td></tr>";
    // The head has two rows with two words each, so a page with table rows must show four head
    // words. The block of 700 points after the table leaves at most 28 points on a page, which
    // moves "After" away from the rows.
    const QString pdf = renderToFile(
        "<html><head><style type=\"text/css\">table { border-collapse:collapse; } td,th { border:1px solid #808080; "
        "padding:0.4em; }</style></head><body><p>Intro</p><table><thead><tr><th>Key</th><th>Holder</th></tr>"
        "<tr><th>Schl&uuml;ssel</th><th>Inhaber</th></tr></thead><tbody>" +
        rows + "</tbody></table><div style=\"height:700px\"></div><p>After</p></body></html>");
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(pdf, shots + QStringLiteral("/TableHeaderRows.pdf"));
    const int count = pages(pdf);
    ASSERT_GE(count, 4);
    std::map<QString, int> printed;
    for (int page = 1; page <= count; ++page) {
        SCOPED_TRACE(page);
        const std::vector<Word> drawn = words(pdf, page);
        double headBottom = -1;
        double rowsTop = 1e9;
        int headWords = 0;
        for (const Word& w : drawn) {
            if (w.text.startsWith(QLatin1String("Row"))) {
                // Counts by the whole word, so Row1 and Row10 are kept apart. The totals after the
                // loop show both a row that was lost at a page break and one that was printed on
                // two pages.
                ++printed[w.text];
                rowsTop = std::min(rowsTop, w.yMin);
            } else if (QStringList{"Key", "Holder", "Schlüssel", "Inhaber"}.contains(w.text)) {
                ++headWords;
                headBottom = std::max(headBottom, w.yMax);
            }
        }
        // rowsTop still has its starting value when the page shows no row of the table; such a
        // page must not carry the header either.
        if (rowsTop == 1e9) {
            EXPECT_EQ(headWords, 0);
            continue;
        }
        EXPECT_EQ(headWords, 4);
        EXPECT_LT(headBottom + 4, rowsTop) << "the header stands over the page's first row";
        // A row's frame stands on the page of its words: none is left empty at the page's foot.
        double wordsBottom = 0;
        for (const Word& w : drawn)
            wordsBottom = std::max(wordsBottom, w.yMax);
        for (const Line& l : lines(pdf, page))
            EXPECT_LT(l.y2, wordsBottom + 12) << "a frame below the page's last words";
    }
    EXPECT_EQ(printed.size(), size_t(Rows));
    EXPECT_TRUE(std::all_of(printed.begin(), printed.end(), [](const auto& p) { return p.second == 1; }));
    const QString last = text(pdf).split(QChar(12)).value(count - 1);
    EXPECT_TRUE(last.contains(QStringLiteral("After")));
}

// A row taller than a page is split between its lines: each page it runs over begins with the table's header,
// ends above the lower margin with the row's frame closed there, and the next takes up the row's lines where the
// page before left them, each line printed once.
TEST_F(RenderOrderTest, ARowTallerThanAPageIsSplitBetweenItsLinesUnderTheHeader)
{
    constexpr int Lines = 150;
    QByteArray keys;
    for (int i = 1; i <= Lines; ++i)
        keys += "Line" + QByteArray::number(i) + "<br>";
    const QString pdf = renderToFile(
        "<html><head><style type=\"text/css\">table { border-collapse:collapse; } td,th { border:1px solid #808080; "
        "padding:0.4em; }</style></head><body><table><thead><tr><th>Holder</th><th>Keys</th></tr></thead><tbody>"
        "<tr><td>Before</td><td>one</td></tr><tr><td>Tall</td><td>" +
        keys + "</td></tr><tr><td>After</td><td>two</td></tr></tbody></table></body></html>");
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(pdf, shots + QStringLiteral("/TallRow.pdf"));
    const int count = pages(pdf);
    ASSERT_GE(count, 3);
    // The printable band in points: 20 mm are 56.7, so it reaches from 56.7 down to 785.3.
    const double top = 20 * 72 / 25.4;
    const double foot = 842 - top;
    // The number of the line expected next. It runs on over all pages, so a line that is lost,
    // repeated or moved to a different page shows at once, and after the last page it must be one
    // more than the number of lines.
    int next = 1;
    for (int page = 1; page <= count; ++page) {
        SCOPED_TRACE(page);
        const std::vector<Word> drawn = words(pdf, page);
        double headBottom = -1;
        double rowsTop = 1e9;
        double wordsBottom = 0;
        for (const Word& w : drawn) {
            EXPECT_LE(w.yMax, foot + 0.5) << w.text.toStdString() << " in the lower margin";
            wordsBottom = std::max(wordsBottom, w.yMax);
            // Words other than the two headings belong to rows, so rowsTop is the top of the first
            // row on this page, including the part of a row carried over from the page before.
            if (w.text == QLatin1String("Holder") || w.text == QLatin1String("Keys"))
                headBottom = std::max(headBottom, w.yMax);
            else
                rowsTop = std::min(rowsTop, w.yMin);
            if (w.text.startsWith(QLatin1String("Line"))) {
                EXPECT_EQ(w.text, QStringLiteral("Line%1").arg(next++)) << "lines out of order or twice";
            }
        }
        EXPECT_GE(headBottom, 0) << "no header";
        EXPECT_LT(headBottom, rowsTop) << "the header stands over the page's first row";
        bool closed = false;
        for (const Line& l : lines(pdf, page)) {
            EXPECT_GE(std::min(l.y1, l.y2), top - 0.5) << "a line in the upper margin";
            EXPECT_LE(std::max(l.y1, l.y2), foot + 0.5) << "a line in the lower margin";
            EXPECT_LT(std::max(l.y1, l.y2), wordsBottom + 12) << "a frame below the page's last words";
            // Any horizontal line at or below the last word closes the frame. The check above
            // already keeps it within 12 points of that word, so it cannot be a stray line further
            // down.
            closed = closed || (l.y1 == l.y2 && l.y1 >= wordsBottom);
        }
        EXPECT_TRUE(closed) << "no line below the page's last words";
    }
    EXPECT_EQ(next, Lines + 1) << "lines left out";
    const QStringList perPage = text(pdf).split(QChar(12));
    EXPECT_TRUE(perPage.value(0).contains(QStringLiteral("Before")));
    EXPECT_TRUE(perPage.value(count - 1).contains(QStringLiteral("After")));
}

} // namespace

namespace {

// A list of many columns on portrait paper whose value words cannot all stand whole: all columns share the
// shortage, so that neither the headings of the empty columns nor a value is printed a letter a line. At the
// template's size and a larger one.
TEST_F(BuiltInTemplatesTest, ManyColumnsShareTheShortageWithoutSingleLetters)
{
    // Eight columns on 210 - 15 - 15 = 180 mm, about 510 points, leave an average of 64 points
    // each. The last two columns have a heading but no value, and a width shared out by values
    // alone would starve them.
    const QStringList header = {QString::fromUtf8("Schlüssel"),     QStringLiteral("Kennzeichnung"),
                                QString::fromUtf8("Schließanlage"), QString::fromUtf8("Schließt"),
                                QStringLiteral("Bestand"),          QStringLiteral("Ausgegeben"),
                                QStringLiteral("Schrank"),          QStringLiteral("Bemerkung")};
    const QStringList values = {QString::fromUtf8("Gruppenschlüssel"),
                                QStringLiteral("Kennzeichnung-0815"),
                                QString::fromUtf8("Hauptschließanlage"),
                                QStringLiteral("Feuerwehrdepot"),
                                QStringLiteral("Verwaltungsgebäude"),
                                QStringLiteral("Sporthallen"),
                                QString(),
                                QString()};
    QString list = QStringLiteral("<table class=\"ListStyle\"><thead><tr>");
    for (const QString& h : header)
        list += QStringLiteral("<th>") + h + QStringLiteral("</th>");
    list += QStringLiteral("</tr></thead><tbody><tr>");
    for (const QString& v : values)
        list += QStringLiteral("<td>") + v + QStringLiteral("</td>");
    list += QStringLiteral("</tr></tbody></table>");
    QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/de/Templates/List.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(file.readAll());
    html.replace(QRegularExpression(QStringLiteral("<!list[^>]*/>")), list);
    html.replace(QRegularExpression(QStringLiteral("<!([a-z.]+) ?/>")), QStringLiteral("Wert"));
    order.marginLeft = order.marginRight = 15;
    for (const int size : {11, 14}) {
        SCOPED_TRACE(size);
        QString sized = html;
        // The template's own size is replaced in its style text; at 11 the text stays as it is,
        // and 14 makes the shortage worse.
        sized.replace(QStringLiteral("font-size:11pt"), QStringLiteral("font-size:%1pt").arg(size));
        const QString pdf = renderToFile(sized.toUtf8());
        if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
            QFile::copy(pdf, shots + QStringLiteral("/List-8-columns-%1pt.pdf").arg(size));
        const std::vector<Word> drawn = words(pdf);
        QStringList texts;
        for (const Word& w : drawn)
            texts << w.text;
        // Makes sure that the case is hard enough: at least one value must be missing as a whole
        // word because it was broken. If all of them fitted, the check for single letters would
        // prove nothing about a shortage.
        const bool broken = std::any_of(values.begin(), values.end(),
                                        [&](const QString& v) { return !v.isEmpty() && !texts.contains(v); });
        ASSERT_TRUE(broken) << "the case needs value words too long for the page";
        // The second argument follows the font size: 13.2 for 11 points and 16.8 for 14.
        EXPECT_EQ(morvek::test::lettersStacked(drawn, size * 1.2), QStringList())
            << "a word printed a letter a line in: " << texts.join(u' ').toStdString();
    }
}

} // namespace
