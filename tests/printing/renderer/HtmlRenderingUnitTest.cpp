/*
 * Runs HTML through the renderer against an output adapter with fixed text measures, so that
 * positions can be worked out by hand. A document is parsed and its sheets are loaded, the box
 * tree is built, widths and heights are calculated, boxes are placed, and pages are split and
 * painted. Each step needs the one before it, and a failed layout ends the run early. The adapter
 * records texts, lines and rectangles, which the tests compare with expected coordinates. Expected
 * sizes therefore follow from character counts and the CSS, not from a real font.
 */
#include "printing/renderer/HtmlRenderingUnit.h"

#include "printing/renderer/TableReflowUnit.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Measures every character 5 units wide and every text 10 high, whatever the font, and records what is drawn.
class FakeAdapter : public TOutputAdapter
{
public:
    // At a resolution of 72 a CSS pixel in these tests is one unit. The running style needs a font
    // from the start, because both measuring methods answer -1 without one.
    explicit FakeAdapter(int width)
    {
        resolution = 72;
        pageWidth = width;
        pageHeight = 1000;
        clientWidth = width;
        runningStyle.font = fontStore()->defaultFont();
    }
    double textWidth(const QString& text) const override { return currentFont() ? 5.0 * text.size() : -1; }
    double lineHeight() const override { return currentFont() ? 10 : -1; }
    bool selectPage(int, bool) override { return true; }
    void setLineColor(const TCssColor& c) override { lineColor = c.value; }
    void setFillColor(const TCssColor& c) override { fillColor = c.value; }
    void drawText(double x, double y, const QString& text, bool) override
    {
        texts.push_back({x, y, text, currentFont()});
    }
    // The colour is taken from the last setLineColor() call, so each record shows the state at the
    // time of drawing.
    void drawLine(double x1, double y1, double x2, double y2) override { lines.push_back({x1, y1, x2, y2, lineColor}); }
    void drawRect(double x, double y, double w, double h) override { rects.push_back({x, y, w, h, fillColor}); }

    struct Text
    {
        double x, y;
        QString text;
        TFontProps* font;
    };
    // Serves both kinds of drawing: for a line, a and b are the end point; for a rectangle they
    // are its width and height.
    struct Shape
    {
        double x, y, a, b;
        uint32_t color;
    };
    uint32_t lineColor = 0;
    uint32_t fillColor = 0;
    std::vector<Text> texts;
    std::vector<Shape> lines;
    std::vector<Shape> rects;
};

// Carries one body through the whole rendering in its constructor and keeps the results for the
// checks. Failures are recorded in the members instead of asserted, so tests of failing layouts
// can use it too.
class Layout
{
public:
    // Lays out and draws a body's content; the page is width units wide without margins.
    explicit Layout(const QByteArray& body, int width = 300, const QByteArray& head = {},
                    const QStringList& allowedFolders = {})
    {
        // The document and the adapter are created with new and passed to the renderer with true;
        // nothing here deletes them. The adapter pointer is kept only to read its records.
        auto* document = new THtml;
        document->setAllowedFolders(allowedFolders);
        ok = document->parseHtml("<html><head>" + head + "</head><body>" + body + "</body></html>");
        document->loadStyleSheets();
        adapter = new FakeAdapter(width);
        renderer.setOutputAdapter(adapter, true);
        renderer.setHtml(document, true);
        code = renderer.transferHtmlToDOM();
        // The layout is tried only when the box tree was built, so laidOut is true when both steps
        // succeeded.
        laidOut = code == rOk && renderer.calcLayout();
        if (!laidOut)
            return;
        // Placing gives the boxes their positions, paginating needs those positions, and painting
        // needs the pages, so the three calls must stay in this order.
        renderer.placeElements();
        renderer.paginate();
        renderer.paintPages();
    }

    // The box of the n-th start tag with this name.
    template <typename T = TBlockElement> T* box(const char* tag, int n = 0) const
    {
        TXmlList* list = renderer.document()->elementList();
        for (int32_t i = 0; i < list->count(); ++i) {
            TXmlElement* e = list->at(i);
            // The counter goes down only for a matching tag, because the conditions before it are
            // evaluated first. Self-closed tags count as well, since only end tags are left out.
            if (e->lowerName == tag && e->kind != tEndTag && n-- == 0)
                return static_cast<T*>(e->box);
        }
        return nullptr;
    }

    QStringList drawnWords() const
    {
        QStringList words;
        for (const auto& t : adapter->texts)
            words << t.text;
        return words;
    }

    // The y of each output line, in drawing order.
    std::vector<double> lineTops() const
    {
        // Only neighbouring texts are compared: words on one line give one entry, while a return
        // to an earlier y would be listed again.
        std::vector<double> tops;
        for (const auto& t : adapter->texts)
            if (tops.empty() || tops.back() != t.y)
                tops.push_back(t.y);
        return tops;
    }

    QStringList errors() const { return renderer.errorList() ? renderer.errorList()->lines() : QStringList(); }

    bool ok = false;
    TStandardResult code = rNoErr;
    bool laidOut = false;
    FakeAdapter* adapter = nullptr;
    THtmlRenderer renderer;
};

TEST(HtmlRendererTest, ResultCodesOfTheBoxTree)
{
    morvek::test::ScopedUi ui;
    // The list stays attached after a structure error, so the box tree can still be asked for.
    const std::vector<std::tuple<const char*, bool, TStandardResult>> cases = {
        {"<body>x</body>", true, rHtmlTagMissing},
        {"<html><body>x</body>", false, rEndTagMissing},
        {"<html><body>x</body><body>y</body></html>", true, rForbiddenTag},
        {"<html><body><p>one<p>two<br>three</body></html>", true, rOk},
        {"<html><body><div/><hr></body></html>", true, rOk},
    };
    // The parse result and the code of the box tree are separate answers. A missing html tag or a
    // second body passes the parser and is rejected later, whereas the unclosed html tag fails at
    // both stages.
    for (const auto& [html, parsed, expected] : cases) {
        auto* document = new THtml;
        EXPECT_EQ(document->parseHtml(html), parsed) << html;
        THtmlRenderer renderer;
        renderer.setOutputAdapter(new FakeAdapter(300), true);
        renderer.setHtml(document, true);
        EXPECT_EQ(renderer.transferHtmlToDOM(), expected) << html;
        EXPECT_EQ(renderer.isReady(), expected == rOk) << html;
    }
    // Of the five documents only the one that fails to parse shows a dialog. It is cleared so that
    // the count below starts at zero.
    EXPECT_EQ(ui.dialogs.shown().size(), 1);
    ui.dialogs.clear();

    THtml broken;
    // An unclosed p is allowed, as the cases above show, but an unclosed td is an error. The
    // message counts lines from 1 and names the line where the tag was opened, here after the line
    // break.
    EXPECT_FALSE(broken.parseHtml("<html><body><table><tr>\n<td>x</tr></table></body></html>"));
    ASSERT_EQ(ui.dialogs.shown().size(), 1);
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("HTML structure error\rTag: td\rLine: 2"));
}

TEST(HtmlRendererTest, SelfClosedAndEmptyBlocksDoNotParentWhatFollows)
{
    THtml document;
    // Neither the self-closed div nor the p without an end tag may become a parent: both the p and
    // the text x have to hang on the body.
    ASSERT_TRUE(document.parseHtml("<html><body><div class=\"a\"/><p>x</body></html>"));
    TXmlList* list = document.elementList();
    for (int32_t i = 0; i < list->count(); ++i) {
        TXmlElement* e = list->at(i);
        if (e->tag == THtmlTag::p || e->kind == tText) {
            ASSERT_NE(e->parent, nullptr);
            EXPECT_EQ(e->parent->tag, THtmlTag::body) << e->name.constData();
        }
    }
}

TEST(TextLinesTest, WordsWhiteSpaceAndLineBreaks)
{
    // 300 units hold 60 characters.
    Layout a("<div>  a<br>b</div>");
    ASSERT_TRUE(a.laidOut);
    EXPECT_EQ(a.drawnWords(), QStringList({"a", "b"}));
    EXPECT_EQ(a.lineTops(), (std::vector<double>{0, 10}));
    EXPECT_EQ(a.adapter->texts.front().x, 0) << "leading white space takes no room";

    // A word wider than the line starts a line of its own and is broken where the line ends.
    Layout b("<div>ab " + QByteArray(70, 'x') + " cd</div>");
    // The long word needs 350 units and the line has 300, so 60 characters stand on the second
    // line and 10 on the third.
    EXPECT_EQ(b.drawnWords(), QStringList({"ab", QByteArray(60, 'x'), QByteArray(10, 'x'), "cd"}));
    EXPECT_EQ(b.lineTops(), (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(b.adapter->texts[2].x, 0);
    // After the 10 remaining characters, 50 units wide, comes a blank of 5, so the next word
    // starts at 55.
    EXPECT_EQ(b.adapter->texts[3].x, 55);

    Layout c("<div><br><br>x</div>");
    EXPECT_EQ(c.lineTops(), (std::vector<double>{20}));
    // The two empty lines count with the height of the font: three lines of 10 make 30, although
    // only the last one draws anything.
    EXPECT_EQ(c.box("div")->contentHeight, 30);

    Layout d("<div>Ge&shy;b&auml;ude a&nbsp;b</div>");
    // The soft hyphen disappears from the drawn word. The no-break space stays inside its word, so
    // a and b are drawn as one text.
    EXPECT_EQ(d.drawnWords(), QStringList({QStringLiteral("Gebäude"), QStringLiteral("a\u00A0b")}));
}

TEST(TextLinesTest, TextInTablesRowsAndUnknownTags)
{
    // Text that stands directly in a table or a row has no cell to go to and is not drawn. Unknown
    // tags inside a cell lose their effect but keep their text.
    Layout a("<table>lost<tr>gone<td>kept <a href=\"x\">link</a> <li>item</li></td></tr></table>");
    ASSERT_TRUE(a.laidOut);
    EXPECT_EQ(a.drawnWords(), QStringList({"kept", "link", "item"}));
    // Start and end tags are reported separately, which is why each unknown name appears twice.
    EXPECT_EQ(
        a.errors().filter(QStringLiteral("Unknown tag name: ")),
        QStringList({"Unknown tag name: a", "Unknown tag name: a", "Unknown tag name: li", "Unknown tag name: li"}));
}

TEST(TextLinesTest, SpansSwitchAndRestoreTheTextStyle)
{
    // Each letter has a style of its own, so it is drawn as a separate text and its index gives
    // its place in the line: a is 0 and g is 6.
    Layout a("<div>a<b>b<i>c</i></b><u>d</u>e</b><font size=\"3\" color=\"#FF0000\">f</font>g</div>");
    ASSERT_TRUE(a.laidOut);
    ASSERT_EQ(a.adapter->texts.size(), 7u);
    // Returns the key of the font that was current when the text was drawn, not the one in use at
    // the end.
    const auto key = [&](int i) { return a.adapter->texts[static_cast<size_t>(i)].font->key(); };
    EXPECT_FALSE(key(0).bold);
    EXPECT_TRUE(key(1).bold);
    EXPECT_TRUE(key(2).bold && key(2).italic);
    EXPECT_TRUE(key(3).underline && !key(3).bold);
    EXPECT_FALSE(key(4).bold) << "a stray end tag changes nothing";
    // The size attribute is taken directly as the font size. The end tag brings back the 12 of the
    // surrounding text.
    EXPECT_EQ(key(5).size, 3);
    EXPECT_EQ(key(6).size, 12);
    EXPECT_EQ(key(0).faceName, QStringLiteral("Arial"));
}

TEST(TextLinesTest, PicturesTakeTheirSizeFromCssAndAttributes)
{
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    // The picture is three times as wide as it is high, so a size worked out from the other one is
    // easy to recognise.
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(logo));
    const QByteArray src = "src=\"" + logo.toUtf8() + "\"";
    // With one measure given, the other follows the picture's ratio: a width of 150 gives 50, and
    // a height of 50 gives 150. With both given the ratio is ignored, even when one comes from CSS
    // and the other from an attribute. A picture that cannot be read takes no room at all.
    std::vector<std::tuple<QByteArray, double, double>> cases = {
        {"<img " + src + ">", 300, 100},
        {"<img " + src + " width=\"150\">", 150, 50},
        {"<img " + src + " style=\"height:20px\" width=\"150\">", 150, 20},
        {"<img " + src + " style=\"width:30px; height:40px\">", 30, 40},
        {"<img src=\"file://" + logo.toUtf8() + "\" height=\"50\">", 150, 50},
        {"<img src=\"" + dir.filePath(QStringLiteral("missing.png")).toUtf8() + "\">", 0, 0},
        {"<img src=\"logo.png\">", 0, 0},
    };
    for (const char* format : {"jpg", "bmp"}) {
        const QString other = dir.filePath(QStringLiteral("logo.") + QLatin1String(format));
        ASSERT_TRUE(picture.scaled(30, 10).save(other)) << format;
        cases.push_back({"<img src=\"" + other.toUtf8() + "\">", 30, 10});
    }
    for (const auto& [html, w, h] : cases) {
        // The page is 400 wide so that the full 300 of the picture fits and no size is reduced by
        // the layout.
        Layout a("<div>" + html + "</div>", 400, {}, {dir.path()});
        TImg* img = a.box<TImg>("img");
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->width, w) << html.constData();
        EXPECT_EQ(img->height, h) << html.constData();
        // A picture left out is named in the error list, with the reason, in the user's language.
        if (w > 0) {
            EXPECT_TRUE(a.errors().isEmpty()) << a.errors().join(u'|').toStdString();
        } else {
            ASSERT_EQ(a.errors().size(), 1) << html.constData();
            EXPECT_TRUE(a.errors().first().contains(QStringLiteral("Das Bild wird nicht gedruckt:")));
        }
    }
    EXPECT_TRUE(Layout("<div><img src=\"logo.png\"></div>", 400, {}, {dir.path()})
                    .errors()
                    .join(u'|')
                    .contains(QStringLiteral("\"logo.png\" - Bilder werden mit ihrem vollen Pfad angegeben")));
    // A picture outside the template's, the System and the data folder is not read, and the error list says so:
    // once as it was refused and once for the user.
    Layout outside("<div><img " + src + "></div>", 400);
    EXPECT_EQ(outside.box<TImg>("img")->width, 0);
    ASSERT_EQ(outside.errors().size(), 2);
    EXPECT_TRUE(outside.errors().last().contains(QStringLiteral("Datenordner")))
        << outside.errors().last().toStdString();
}

TEST(TextLinesTest, LineHeightSpacesAllButTheLastLine)
{
    // A word takes 20 units and a blank 5, so four words need 95 of the 100 units. Twenty words
    // make five lines.
    Layout a("<div style=\"line-height:150%\">" + QByteArray("aaaa ").repeated(20) + "</div>", 100);
    const auto tops = a.lineTops();
    ASSERT_EQ(tops.size(), 5u);
    EXPECT_EQ(tops[1] - tops[0], 15);
    // Four lines advance by 15, which is 150% of 10, and the last one adds only its own 10: 70 in
    // all.
    EXPECT_EQ(a.box("div")->contentHeight, 4 * 15 + 10);
}

TEST(BlockBoxTest, WidthsOfBlocks)
{
    // The third div asks for 50% of 400, which is 200, but its single word of 50 characters needs
    // 250. A block takes the room its parent offers, while a cell shrinks to its text of 5
    // characters.
    Layout a("<div>x</div><div style=\"width:50%\">y</div><div style=\"width:50%\">" + QByteArray(50, 'z') +
                 "</div><table><tr><td>ab cd</td></tr></table>",
             400);
    ASSERT_TRUE(a.laidOut);
    EXPECT_EQ(a.box("body")->contentWidth, 400);
    EXPECT_EQ(a.box("div", 0)->contentWidth, 400);
    EXPECT_EQ(a.box("div", 1)->contentWidth, 200);
    EXPECT_EQ(a.box("div", 2)->contentWidth, 250) << "the content's minimum wins";
    EXPECT_EQ(a.box("td")->contentWidth, 25);

    // The three margin values stand for top, both sides and bottom, so the second div is 1 + 4 +
    // 10 + 4 + 3 = 22 high outside.
    Layout b("<div style=\"height:100px\"></div><div style=\"margin:1px 2px 3px; padding:4px\">x</div>");
    EXPECT_EQ(b.box("div", 0)->contentHeight, 100);
    EXPECT_EQ(b.box("div", 1)->outerHeight, 1 + 4 + 10 + 4 + 3);
    EXPECT_EQ(b.box("div", 1)->contentWidth, 300 - 2 * (2 + 4));
    // The position is that of the margin's outer edge: the box starts at 100, right below the
    // first div, although its top margin is 1.
    EXPECT_EQ(b.box("div", 1)->posY, 100);
}

TEST(BlockBoxTest, AlignmentAttributesAndHeaderCells)
{
    // Cells 100 wide and 50 high: the text is 10 units high and 5 per character.
    const QByteArray cell = " style=\"width:100px; height:50px\"";
    // Removing the closing quote from the shared attribute lets further declarations be appended
    // to the same style.
    Layout a("<table><tr><td align=\"right\" valign=\"top\"" + cell.chopped(1) +
             "; text-align:left; vertical-align:bottom\">ab</td><th" + cell + ">cd</th><td" + cell +
             ">ef</td></tr></table>");
    ASSERT_EQ(a.adapter->texts.size(), 3u);
    const auto& texts = a.adapter->texts;
    // The text is 10 wide and ends at 100, so the align attribute prevails over the text-align in
    // the CSS. Vertically it is the other way round.
    EXPECT_EQ(texts[0].x, 90);
    EXPECT_EQ(texts[0].y, 40) << "CSS bottom beats the valign attribute";
    // Header cells are centred by default: (100 - 10) / 2 = 45 inside a cell that starts at 100.
    EXPECT_EQ(texts[1].x, 100 + 45);
    EXPECT_EQ(texts[1].y, 20) << "cells are centred vertically by default";
    EXPECT_TRUE(texts[1].font->key().bold);
    EXPECT_FALSE(texts[2].font->key().bold);
    EXPECT_EQ(texts[2].x, 200);

    Layout b("<table><tr><th style=\"text-align:left; width:100px\">x</th></tr></table>");
    // An alignment given in the CSS replaces the default centring of a header cell.
    EXPECT_EQ(b.adapter->texts.at(0).x, 0);
    // Shows which children follow the parent's centring: its own text and a narrower block do, the
    // paragraph does not. The table is 10 wide in 100, so it starts at 45.
    Layout c("<div style=\"text-align:center\">ab<p>cd</p><table><tr><td>ef</td></tr></table></div>", 100);
    EXPECT_EQ(c.adapter->texts[0].x, 45);
    EXPECT_EQ(c.adapter->texts[1].x, 0) << "a p keeps its own alignment";
    EXPECT_EQ(c.adapter->texts[2].x, 45) << "a narrower child block is centred";
}

TEST(BlockBoxTest, BackgroundsAndBorders)
{
    Layout a("<div style=\"margin:5px; background-color:#00FF00; border:3px dashed red; padding:2px\">x</div>", 100);
    ASSERT_TRUE(a.laidOut);
    const auto& rects = a.adapter->rects;
    // The body is painted before the div that lies on it, which fixes the order of the two
    // rectangles.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].color, 0xFFFFFFu) << "the body is white";
    EXPECT_EQ(rects[1].x, 0);
    EXPECT_EQ(rects[1].y, 0);
    EXPECT_EQ(rects[1].a, 100) << "the margins are covered";
    // The border counts as 1 on each side although the CSS asks for 3px, so the height is 26.
    EXPECT_EQ(rects[1].b, 5 + 1 + 2 + 10 + 2 + 1 + 5);
    EXPECT_EQ(rects[1].color, 0x00FF00u);
    const auto& lines = a.adapter->lines;
    // The four sides are separate lines in a fixed order. The first is the top one, running from 5
    // to 95 within the margins.
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines)
        EXPECT_EQ(line.color, 0xFF0000u);
    // One-unit border from the margin edge to the content's far side plus padding and border.
    EXPECT_EQ(lines[0].x, 5);
    EXPECT_EQ(lines[0].y, 5);
    EXPECT_EQ(lines[0].a, 95);
    // The third line is the bottom one and ends at y = 20, one border width above the inner edge
    // of the lower margin.
    EXPECT_EQ(lines[2].b, 5 + 1 + 2 + 10 + 2);
}

TEST(TableLayoutTest, ShrinkGrowAndShortRows)
{
    // Column one: words up to 50 units, 300 in all; column two: 80 and 120.
    const QByteArray one = QByteArray("aaaaaaaaaa ").repeated(5) + "aaaaa";
    // The longer word has 16 characters and sets the minimum of 80; with the second word and the
    // blank it makes 24 characters, or 120.
    const QByteArray two = QByteArray(16, 'b') + " bbbbbbb";
    Layout a("<table><tr><td>" + one + "</td><td>" + two + "</td></tr><tr><td>c</td></tr></table>", 300);
    ASSERT_TRUE(a.laidOut);
    const TDomTable* table = a.box("table")->domTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columns().size(), 2u);
    EXPECT_EQ(table->columns()[0].minWidth, 50);
    EXPECT_EQ(table->columns()[0].maxWidth, 300);
    // Together the columns would like 420 but only 300 are there. The second column falls back to
    // its minimum of 80 and the first takes the remaining 220.
    EXPECT_EQ(table->columns()[0].width, 220);
    EXPECT_EQ(table->columns()[1].width, 80);
    EXPECT_EQ(a.box("table")->outerWidth, 300);
    EXPECT_EQ(a.box("td", 2)->contentWidth, 220);
    EXPECT_EQ(a.box("tr", 1)->outerWidth, 220) << "the short row leaves its column empty";
    EXPECT_EQ(a.box("td", 0)->outerHeight, a.box("td", 1)->outerHeight) << "one height per row";
    EXPECT_EQ(a.box("table")->contentHeight, a.box("tr", 0)->outerHeight + a.box("tr", 1)->outerHeight);

    const QByteArray cell = "<td>" + QByteArray(20, 'c') + "</td>";
    Layout b("<table style=\"width:500px\"><tr>" + cell + cell + cell + "</tr></table>", 600);
    // Widths are whole units: 500 / 3 is cut to 166, and the table becomes 3 * 166 = 498 wide
    // instead of the 500 asked for.
    for (const TDomTableColumn& column : b.box("table")->domTable()->columns())
        EXPECT_EQ(column.width, 166);
    EXPECT_EQ(b.box("table")->outerWidth, 498);

    // Columns that cannot shrink to the room give way from the widest, whose words break; the narrow one keeps
    // its word whole.
    Layout c("<table><tr><td>" + QByteArray(80, 'd') + "</td><td>ee</td></tr></table>", 300);
    EXPECT_EQ(c.box("table")->outerWidth, 300);
    EXPECT_EQ(c.box("td", 1)->contentWidth, 10);
    // The narrow column keeps its 10 units, which leaves 290 for the long word. That holds 58
    // characters, and the other 22 go to the next line.
    EXPECT_EQ(c.drawnWords(), QStringList({QByteArray(58, 'd'), QByteArray(22, 'd'), "ee"}));

    // A picture keeps its column's room, which a word would not: the words beside it give way.
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QImage picture(200, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(logo));
    Layout d("<table><tr><td><img src=\"" + logo.toUtf8() + "\"></td><td>" + QByteArray(80, 'd') + "</td></tr></table>",
             300, {}, {dir.path()});
    // The picture's 200 units stay whole, so the 80 characters beside it have to break within the
    // remaining 100.
    EXPECT_EQ(d.box("td", 0)->contentWidth, 200);
    EXPECT_EQ(d.box("table")->outerWidth, 300);
}

// A table's margins, borders and paddings take their room from the width it is given, and its border goes round
// its cells.
TEST(TableLayoutTest, OwnMarginsBordersAndPaddingsStandRoundTheCells)
{
    // Each cell holds far more text than the page is wide, so the table always has to be fitted to
    // the 300 units.
    const QByteArray text = QByteArray("lorem ipsum ").repeated(20);
    // The flag tells whether the table must fill the page exactly. That holds where a width is
    // given, even one of 400px that is larger than the page; without a width the table may end up
    // narrower.
    const std::pair<QByteArray, bool> cases[] = {
        {"margin-left:50px", false},
        {"margin-left:50px; border:1px solid; padding:2px", false},
        {"margin-left:50px; width:100%; border:1px solid; padding:2px", true},
        {"width:400px; margin:0 10px", true},
    };
    for (const auto& [style, fills] : cases) {
        SCOPED_TRACE(style.constData());
        Layout a("<table style=\"" + style + "\"><tr><td>" + text + "</td><td>" + text + "</td></tr></table>", 300);
        ASSERT_TRUE(a.laidOut);
        const TBlockElement* table = a.box("table");
        EXPECT_LE(table->outerWidth, 300);
        if (fills) {
            EXPECT_EQ(table->outerWidth, 300);
        }
        // The table's content is exactly as wide as its row, and the row as its cells, so margins,
        // borders and paddings are counted once and lie outside them.
        EXPECT_EQ(table->contentWidth, a.box("tr")->outerWidth);
        EXPECT_EQ(a.box("tr")->outerWidth, a.box("td", 0)->outerWidth + a.box("td", 1)->outerWidth);
        const TBlockElement* last = a.box("td", 1);
        // A text reaching past the last cell would mean that the lines were broken for a width
        // other than the final one.
        for (const auto& t : a.adapter->texts)
            EXPECT_LE(t.x + 5.0 * t.text.size(), last->posX + last->outerWidth) << t.text.toStdString();
        if (table->blockStyle().border[sideRight] == 1) {
            // The cells have no borders of their own, so the four lines belong to the table and
            // the second is its right side. It stands 3 units beyond the cells: 2 of padding and 1
            // of border.
            ASSERT_EQ(a.adapter->lines.size(), 4u);
            EXPECT_EQ(a.adapter->lines[1].x, last->posX + last->outerWidth + 3) << "right side beyond the padding";
        }
    }
}

// Blocks styled alike share their style; a table that fits its width writes that width into a style of its
// own, so the next table styled the same starts from the sheet's width, not from the one fitted before.
TEST(TableLayoutTest, AlikeTablesKeepTheirOwnWidths)
{
    const QByteArray table = "<table style=\"width:200px; padding:5px\"><tr><td>aa</td></tr></table>";
    // A table alone on its page gives the width to compare with, since nothing could have changed
    // its style beforehand.
    Layout one(table, 300);
    ASSERT_TRUE(one.laidOut);
    // The div separates the first table from two that follow each other directly, so both
    // arrangements are covered.
    Layout three(table + "<div>x</div>" + table + table, 300);
    ASSERT_TRUE(three.laidOut);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(three.box("table", n)->outerWidth, one.box("table")->outerWidth) << "table " << n;
}

TEST(LayoutFailureTest, NoBodyOrNoWidthLaysNothingOut)
{
    auto* document = new THtml;
    ASSERT_TRUE(document->parseHtml("<html><head></head></html>"));
    THtmlRenderer renderer;
    renderer.setOutputAdapter(new FakeAdapter(300), true);
    renderer.setHtml(document, true);
    // A document without a body still gives a valid box tree. The calculation is the step that
    // refuses it, so a caller has to check both results.
    EXPECT_EQ(renderer.transferHtmlToDOM(), rOk);
    EXPECT_FALSE(renderer.calcLayout());

    // With a page of width 0 the calculation stops and leaves a message in the error list. Placing
    // and painting are then skipped.
    Layout narrow("x", 0);
    EXPECT_FALSE(narrow.laidOut);
    EXPECT_TRUE(narrow.errors().contains(QStringLiteral("STOP: Root.CalculatedClientWidth == 0")));
}

} // namespace
