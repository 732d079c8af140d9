/*
 * Draws pages through the PDF adapter, finishes the document and lets poppler's tools and qpdf
 * judge the file, so that the result is checked by readers independent of the writer. The fixture
 * joins one adapter to one document; a test selects a page, sets font and colour, draws, and saves
 * at the end. Counters on the page and indexes kept in fonts and images show what was handed to
 * the writer and what was reused. The last test works without the fixture, to move one adapter
 * from one document to another.
 */
#include "printing/renderer/OutputAdapterForPdfUnit.h"

#include "tests/printing/renderer/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using morvek::test::runTool;

class PdfAdapterTest : public ::testing::Test
{
protected:
    // A skip in SetUp leaves the function at once and keeps the test body from running, so the
    // adapter is joined to its document only when all four tools are there.
    void SetUp() override
    {
        for (const char* tool : {"pdfinfo", "pdffonts", "pdftotext", "qpdf"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        adapter.setPdfDocument(&document);
        adapter.setMarginsMm(20, 20, 20, 20);
    }

    // Goes through the adapter's store, so that the font belongs to the same cache the adapter
    // draws from.
    TFontProps* font(const char* face, int size, bool bold = false)
    {
        TFontPropsRec key;
        key.faceName = QString::fromLatin1(face);
        key.size = size;
        key.bold = bold;
        return adapter.fontStore()->findOrCreateCachedFont(key);
    }

    // Sets font and colour before every word, which lets the tests count how many of these calls
    // really reach the page.
    void word(TFontProps* f, double x, double y, const char* text)
    {
        adapter.setFont(f, true);
        adapter.setTextColor(TCssColor{TCssColorKind::set, 0x000080});
        adapter.drawText(x, y, QString::fromUtf8(text));
    }

    // Writes the document and checks it with qpdf; answers the file name.
    QString save()
    {
        // Finishing closes the document for good: no page can be added afterwards, so save comes
        // last in a test.
        const QByteArray bytes = document.finish();
        EXPECT_FALSE(bytes.isEmpty());
        const QString name = dir.filePath(QStringLiteral("out.pdf"));
        morvek::test::writeFile(name, bytes);
        int code = -1;
        const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), name}, &code);
        EXPECT_EQ(code, 0) << check.toStdString();
        EXPECT_FALSE(check.contains(QStringLiteral("WARNING"))) << check.toStdString();
        return name;
    }

    // Members are destroyed in reverse order, so the adapter goes before the document it was
    // given.
    QTemporaryDir dir;
    TPdfDocument document;
    TPdfAdapter adapter;
};

TEST_F(PdfAdapterTest, PagesAreA4AndMadeOnDemandInOrder)
{
    EXPECT_EQ(adapter.resolution, 72);
    EXPECT_EQ(adapter.margins, (std::array<int, 4>{57, 57, 57, 57}));
    ASSERT_NE(adapter.addPage(), nullptr);
    // A missing page is refused unless the second argument asks for it to be made, and a negative
    // index is refused even then.
    EXPECT_FALSE(adapter.selectPage(1, false));
    EXPECT_FALSE(adapter.selectPage(-1, true));
    ASSERT_TRUE(adapter.selectPage(0, true));
    // A4 in whole points: 210mm is 595.3 and 297mm is 841.9. The two side margins of 57 leave 595
    // - 114 = 481 for the client width.
    EXPECT_EQ(adapter.pageWidth, 595);
    EXPECT_EQ(adapter.pageHeight, 842);
    EXPECT_EQ(adapter.clientWidth, 595 - 114);
    EXPECT_EQ(adapter.runningStyle.textColor.kind, TCssColorKind::unset);
    ASSERT_NE(adapter.currentFont(), nullptr);
    word(font("Arial", 12), 57, 57, "eins");

    adapter.landscape = true;
    // Only page 0 exists, so asking for index 2 makes pages 1 and 2, both after the switch to
    // landscape, which swaps width and height.
    ASSERT_TRUE(adapter.selectPage(2, true));
    EXPECT_EQ(document.pageCount(), 3);
    EXPECT_EQ(adapter.pageWidth, 842);
    EXPECT_EQ(adapter.clientWidth, 842 - 114);
    word(font("Arial", 12), 57, 57, "drei");
    // The writer has moved on: an earlier page can no longer be drawn on.
    EXPECT_FALSE(adapter.selectPage(0, true));
    EXPECT_EQ(adapter.currentPage(), nullptr);

    const QString info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("3"), save()});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+595(\\.\\d+)? x 842"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+3 size:\\s+842(\\.\\d+)? x 595"))))
        << info.toStdString();
}

TEST_F(PdfAdapterTest, FontsAndColoursReachTheWriterOnlyWhenTheyChange)
{
    ASSERT_TRUE(adapter.selectPage(0, true));
    TFontProps* arial = font("Arial", 12);
    word(arial, 57, 57, "zwei");
    word(arial, 90, 57, "Worte");
    TExtPdfPage* page = adapter.currentPage();
    EXPECT_EQ(page->fontChanges, 1);
    EXPECT_EQ(page->colorChanges, 1);
    // The face is the same, yet another size is a font change for the page. The colour stays as it
    // was and is not sent again.
    word(arial->withSize(14), 57, 80, "größer");
    EXPECT_EQ(page->fontChanges, 2);
    adapter.setLineColor(TCssColor{TCssColorKind::set, 0x000080});
    adapter.setFillColor(TCssColor{TCssColorKind::unset, 0xFF});
    EXPECT_EQ(page->colorChanges, 2); // stroke and fill are kept apart; unset colours are not passed
    save();
}

TEST_F(PdfAdapterTest, EmbedsOneFontPerFaceAndStyle)
{
    ASSERT_TRUE(adapter.selectPage(0, true));
    word(font("Arial", 12), 57, 57, "Arial");
    word(font("Arial", 20), 57, 80, "groß");
    word(font("Arial", 12, true), 57, 110, "fett");
    word(font("Helvetica", 9), 57, 130, "Helvetica");
    // Arial, Helvetica and a face that is not installed all end up as the regular Liberation Sans,
    // and size plays no part, so only the bold word adds a second font.
    word(font("Not Installed Anywhere", 12), 57, 150, "Ersatz");
    EXPECT_EQ(document.fontCount(), 2);
    EXPECT_EQ(document.fontName(0), QStringLiteral("LiberationSans"));
    const QString fonts = runTool(QStringLiteral("pdffonts"), {save()});
    // Drops the two heading lines that pdffonts prints above its table.
    const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(lines.size(), 2) << fonts.toStdString();
    // The blank after the name keeps LiberationSans-Bold from passing for the regular face.
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans ")) || fonts.contains(QStringLiteral("+LiberationSans ")))
        << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans-Bold"))) << fonts.toStdString();
    // Matches the end of a row: the embedded column must say yes, while the subset and unicode
    // columns may say either, followed by the object number and generation.
    for (const QString& line : lines)
        EXPECT_TRUE(
            line.contains(QRegularExpression(QStringLiteral("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"))))
            << line.toStdString(); // embedded
}

TEST_F(PdfAdapterTest, WordsOfOneLineShareTheBaseline)
{
    ASSERT_TRUE(adapter.selectPage(0, true));
    TFontProps* arial = font("Arial", 12);
    // The three words differ in ink: ace has neither ascenders nor descenders, Abc rises and gyp
    // hangs below. Equal bottoms thus show that placement follows the font and not the letters of
    // a word.
    word(arial, 100, 200, "ace");
    word(arial, 130, 200, "Abc");
    word(arial, 160, 200, "gyp");
    const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), save(), QStringLiteral("-")});
    // Captures xMin, xMax, yMax and the word, in that order; yMax is the bottom edge, since y
    // grows downwards in this listing.
    QRegularExpression wordBox(
        QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">(\\w+)<"));
    QMap<QString, double> bottoms;
    for (auto it = wordBox.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        bottoms[m.captured(4)] = m.captured(3).toDouble();
        // Drawn in the file that measured it: the word is as wide as measured.
        EXPECT_NEAR(m.captured(2).toDouble() - m.captured(1).toDouble(), arial->textWidth(m.captured(4), 72), 0.01);
    }
    ASSERT_EQ(bottoms.size(), 3) << html.toStdString();
    EXPECT_DOUBLE_EQ(bottoms.value(QStringLiteral("ace")), bottoms.value(QStringLiteral("Abc")));
    EXPECT_DOUBLE_EQ(bottoms.value(QStringLiteral("gyp")), bottoms.value(QStringLiteral("Abc")));
    // The baseline sits where the face's line box puts it below the top given.
    const double baseline = 200 + arial->baselineOffset(72);
    // The reported box reaches below the baseline by the font's descent, a few points at size 12,
    // so the bottom is only held between the baseline and 6 points under it.
    EXPECT_GT(bottoms.value(QStringLiteral("ace")), baseline);
    EXPECT_LT(bottoms.value(QStringLiteral("ace")), baseline + 6);
}

TEST_F(PdfAdapterTest, PicturesLinesAndRectangles)
{
    ASSERT_TRUE(adapter.selectPage(0, true));
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString name = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(picture.save(name));
    TImageFile first;
    TImageFile second;
    ASSERT_TRUE(first.loadFromFile(name));
    ASSERT_TRUE(second.loadFromFile(name));
    // Drawn twice at different sizes but entered once: the next picture gets index 1, not 2.
    adapter.drawImage(&first, 57, 57, 150, 100);
    adapter.drawImage(&first, 57, 200, 15, 10);
    adapter.drawImage(&second, 57, 300, 30, 20);
    EXPECT_EQ(first.pdfImageIndex, 0);
    EXPECT_EQ(second.pdfImageIndex, 1); // each picture box brings its own copy

    // Never loaded, and its file does not exist; drawing it must leave the index at -1 and the
    // document fit to be saved.
    TImageFile gone;
    gone.fileName = dir.filePath(QStringLiteral("gone.png"));
    adapter.drawImage(&gone, 0, 0, 10, 10);
    EXPECT_EQ(gone.pdfImageIndex, -1);

    adapter.setFillColor(TCssColor{TCssColorKind::set, 0xEEEEEE});
    adapter.drawRect(57, 400, 100, 20);
    adapter.setLineColor(TCssColor{TCssColorKind::set, 0xFF0000});
    adapter.drawLine(57, 400, 157, 400);
    save();
}

TEST_F(PdfAdapterTest, TextWithoutAnyFontIsReported)
{
    // Catches the message dialogs, so their text can be read here.
    morvek::test::ScopedUi ui;
    ASSERT_TRUE(adapter.selectPage(0, true));
    // Selecting a page gives the adapter a current font but does not put it into the document, so
    // text drawn now finds no font there.
    adapter.drawText(57, 57, QStringLiteral("x"));
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("rPdfDoc.Fonts.Count=0"));
    word(font("Arial", 12), 57, 80, "y");
    ASSERT_TRUE(adapter.selectPage(1, true));
    // The document has a font by now, but this new page has had none set. Each page needs its own
    // setFont before text.
    adapter.drawText(57, 57, QStringLiteral("z"));
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("rPdfPage.LastFont=nil"));
    save();
}

TEST(PdfDocumentTest, NewDocumentNeedsFontsRegisteredAgain)
{
    TPdfAdapter adapter;
    TPdfDocument first;
    TPdfDocument second;
    adapter.setPdfDocument(&first);
    ASSERT_TRUE(adapter.selectPage(0, true));
    TFontProps* f = adapter.currentFont();
    // The font is current already, but this call is what enters it into the document as index 0.
    adapter.setFont(f, true);
    EXPECT_EQ(f->pdfFontIndex, 0);
    adapter.setPdfDocument(&second);
    // An index holds for one document only, so changing documents resets it and also lets go of
    // the current page.
    EXPECT_EQ(f->pdfFontIndex, -1);
    EXPECT_EQ(adapter.currentPage(), nullptr);
    EXPECT_FALSE(second.finish().isEmpty()); // one empty page
    EXPECT_TRUE(first.finish().startsWith("%PDF-"));
    EXPECT_EQ(first.addPage(false), nullptr);
}

} // namespace
