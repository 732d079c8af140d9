/*
 * Checks the path of style text from raw characters to values on elements. Sheets are split into
 * rules, selectors and declarations; an element's matched styles are then gathered from the
 * default sheet, the sheets named or written in the head, and text a test adds last. The value
 * tests call static parsers that share no state, so they need no document. Tests built on the
 * fixture share one document, which must be parsed before its sheets are loaded and matched.
 * Unreadable input is expected to be skipped and noted in an error list, or to come back as a
 * failure result, never to stop the parse.
 */
#include "printing/renderer/CssFilesUnit.h"

#include "printing/renderer/HtmlUnit.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Names are looked up after trimming and without regard to case. A name that is not listed may
// still fall back to a broader property by its beginning.
TEST(CssPropertyTest, NamesAndPrefixRules)
{
    // The fallback compares plain text and does not stop at a hyphen, so "marginal" counts as
    // margin just as "margin-foo" does. An unlisted name that begins with "border-" lands on
    // cssBorderWidth instead of cssBorder: "border-top-color" and "border-radius" both show it.
    // "page-break-before" has no broader property to fall back to and stays unknown.
    const std::vector<std::pair<const char*, TCssProperty>> cases = {
        {"color", cssColor},
        {" Font-Family ", cssFontFamily},
        {"margin", cssMargin},
        {"margin-top", cssMarginTop},
        {"margin-foo", cssMargin},
        {"marginal", cssMargin},
        {"padding-left", cssPaddingLeft},
        {"padding-x", cssPadding},
        {"border", cssBorder},
        {"border-style", cssBorderStyle},
        {"border-color", cssBorderColor},
        {"border-bottom", cssBorderBottom},
        {"border-top-color", cssBorderWidth},
        {"border-radius", cssBorderWidth},
        {"border-collapse", cssBorderCollapse},
        {"background", cssBackground},
        {"page-break-before", cssUnknown},
        {"x", cssUnknown},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(CssFilesUnit::propertyCode(QString::fromLatin1(name)), code) << name;
}

TEST(CssSheetTest, ReadsRulesSelectorsAndDeclarations)
{
    // The sheet is given a pointer to this list, so the list is declared first and outlives it.
    TErrorList errors;
    TStyleFile sheet(&errors);
    // The text has five blocks but gives four rules: the block whose selector is a lone comma
    // names no element and is dropped. The rule for p therefore has index 3.
    sheet.parseCssText(QStringLiteral("td,th { vertical-align:middle; } #main.note:hover x { color: red ; margin:1px  "
                                      "2px;page-break-before: always } div > p { } , { color:red } "
                                      "p { font-family:\"a;}\" }"));
    // The checks below index into the rules, so a wrong count must end the test here.
    ASSERT_EQ(sheet.rules().size(), 4u);
    const TStyleRule& cells = *sheet.rules()[0];
    ASSERT_EQ(cells.selectors.chains.size(), 2u);
    EXPECT_EQ(cells.selectors.chains[1].selectors[0].tag, "th");
    ASSERT_NE(cells.declarations, nullptr);
    EXPECT_EQ(cells.declarations->at(0).code, cssVerticalAlign);

    // One selector may carry an id, a class and a pseudo-class together. With no element name
    // written before them, the tag stays empty.
    const TStyleRule& second = *sheet.rules()[1];
    const TOneElemSelector& first = second.selectors.chains[0].selectors[0];
    EXPECT_EQ(first.id, "main");
    EXPECT_EQ(first.tag, "");
    EXPECT_EQ(first.cssClass, "note");
    EXPECT_EQ(first.pseudoClass, "hover");
    // Three declarations are written, but the unknown page-break-before is reported and not
    // stored. The blank before the semicolon after red is trimmed away.
    ASSERT_EQ(second.declarations->count(), 2);
    EXPECT_EQ(second.declarations->at(0).value, QStringLiteral("red"));
    // A value is split into parts at white space, and a run of blanks counts as one separator:
    // "1px  2px" has two parts, not three.
    EXPECT_EQ(second.declarations->at(1).partCount(), 2);
    EXPECT_EQ(second.declarations->at(1).part(1), QStringLiteral("2px"));
    // The second error comes from the quoted font name. The declaration block is cut at the
    // semicolon into font-family:"a and the remainder }", which has no colon and is reported as a
    // style name.
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.lines().at(0), QStringLiteral("Unknown style: page-break-before"));
    EXPECT_EQ(errors.lines().at(1), QStringLiteral("Unknown style: }\""));

    EXPECT_EQ(sheet.rules()[2]->selectors.chains[0].selectors.size(), 3u); // ">" is a selector of its own
    // An empty block leaves a rule with its selectors but a null declarations pointer, so code
    // that walks the rules has to test the pointer first.
    EXPECT_EQ(sheet.rules()[2]->declarations, nullptr);
    // Double quotes hide braces; the ";" inside them still splits the declaration.
    EXPECT_EQ(sheet.rules()[3]->declarations->at(0).value, QStringLiteral("\"a"));
}

TEST(CssSheetTest, ReplaceKeepsThePlaceOfTheFirstDeclaration)
{
    TErrorList errors;
    TNamedValues values(&errors);
    // The flag decides what happens to a property already in the list: false appends another
    // entry, true overwrites the one found.
    values.addNamedValues(QStringLiteral("color:red; margin:0"), false);
    // The empty piece between the two semicolons is skipped without an error. Blue takes over
    // entry 0, margin stays at 1 and width is appended at 2, which makes three.
    values.addNamedValues(QStringLiteral("color:blue;; width:5px"), true);
    ASSERT_EQ(values.count(), 3);
    EXPECT_EQ(values.at(0).value, QStringLiteral("blue"));
    EXPECT_EQ(values.at(2).code, cssWidth);
    // Without replacing, a second color entry stands beside the first, and the count grows to
    // four.
    values.addNamedValues(QStringLiteral("color:green"), false);
    EXPECT_EQ(values.count(), 4);
    // A declaration with an empty name is refused with a null result and leaves no entry in the
    // error list, unlike a name that is merely unknown.
    EXPECT_EQ(values.addDeclaration(QStringLiteral(": x"), true), nullptr);
    EXPECT_EQ(errors.count(), 0);
}

// Gives each test a fresh document. A test calls load() first and then asks matched() for single
// properties by element name.
class MatchTest : public ::testing::Test
{
protected:
    // The order matters: the elements must exist before their sheets are looked for, and the
    // test's own CSS goes in last so that its rules come after those of the default sheet and the
    // head. A test may call this again on the same document.
    void load(const char* html, const char* css)
    {
        // A failed ASSERT in a helper leaves only the helper; the calling test runs on.
        ASSERT_TRUE(doc.parseHtml(html));
        doc.loadStyleSheets();
        doc.styleFiles()->addStyleFile()->parseCssText(QString::fromLatin1(css));
    }
    // The value of the last declaration of a property after matching the first element of that name.
    QString matched(const char* lowerName, TCssProperty code)
    {
        const TXmlList* list = doc.elementList();
        for (int32_t i = 0; i < list->count(); ++i) {
            // End tags are entries of the same list under the same name, so they are passed over
            // to reach the element itself.
            TXmlElement* e = list->at(i);
            if (e->lowerName != lowerName || e->kind == tEndTag)
                continue;
            doc.computeMatchedStyles(e);
            QString value;
            // An element without any matched styles has a null pointer here. The result is then an
            // empty string, which differs from the "<no element>" marker returned when the name
            // does not occur.
            if (e->matchedStyles)
                for (const TNamedValue& v : e->matchedStyles->values())
                    if (v.code == code)
                        value = v.value;
            return value;
        }
        return QStringLiteral("<no element>");
    }
    THtml doc;
};

TEST_F(MatchTest, MatchesLikeTheEngineDefines)
{
    // The upper-case P rule comes first and the later p rules set the same property, so the blue
    // result shows the order. The nested div, p, span and b serve the descendant rules, and the
    // two cells differ in how many class names they carry.
    load("<html><body><div class=\"box\"><P id=\"k\">a <span><b>x</b></span></P></div>"
         "<table><tr><td class=\"note big\">c</td><th class=\"note\">d</th></tr></table></body></html>",
         "P { color:red } p { color:green } div p { width:1px } span b { width:2px } .note { width:3px } "
         "#k { height:4px } #other { height:5px } td:first-child { height:6px } body .box { margin:7px } "
         "p { color:blue }");
    EXPECT_EQ(matched("p", cssColor), QStringLiteral("blue")); // lower case only; the later rule wins
    EXPECT_EQ(matched("p", cssWidth), QStringLiteral("1px"));  // descendant through the div
    EXPECT_EQ(matched("p", cssHeight), QStringLiteral("4px")); // id
    EXPECT_EQ(matched("b", cssWidth), QString());              // spans are no ancestors
    EXPECT_EQ(matched("td", cssWidth), QString());             // the class attribute is compared whole
    EXPECT_EQ(matched("th", cssWidth), QStringLiteral("3px"));
    EXPECT_EQ(matched("td", cssHeight), QString()); // a pseudo-class never matches
    EXPECT_EQ(matched("div", cssMargin), QStringLiteral("7px"));
    EXPECT_EQ(matched("td", cssVerticalAlign), QStringLiteral("middle")); // default sheet
}

TEST_F(MatchTest, HeadSheetsApplyInOrderAndStyleAfterHeadIsIgnored)
{
    // The link is relative and the document has no file name, so it adds no sheet. The sheet count
    // of four therefore holds neither the link nor the style in the body.
    load("<html><head><style>p { color:red }</style><link href=\"x.css\"><style>p { width:1px }</style></head>"
         "<body><style>p { width:2px }</style><p>x</p></body></html>",
         "");
    EXPECT_EQ(doc.styleFiles()->files().size(), 4u); // default, two styles, and the one added by the test
    EXPECT_EQ(matched("p", cssColor), QStringLiteral("red"));
    EXPECT_EQ(matched("p", cssWidth), QStringLiteral("1px"));
    // No sheet in the head sets a margin, so this value can only come from the default sheet.
    EXPECT_EQ(matched("p", cssMarginTop), QStringLiteral("0.5em"));
}

// Text the sheets put before or after an element: only where the element is empty or not as the rule asks,
// its escapes read as CSS reads them; a rule of a pseudo-element styles no element itself.
TEST_F(MatchTest, GeneratedContentFollowsEmptinessAndEscapes)
{
    load("<html><body><span class=\"licensee\">Muster GmbH</span><span class=\"licensee\"></span><i>x</i>"
         "<b>y</b></body></html>",
         "span.licensee:not(:empty):after { content:\" \\00B7  \"; } span.licensee:empty::before { content:'(none)' }"
         " i:after { content:\"\\\"q\\\"\" \"\\1F600 !\" } i::before { color:red } b:hover:after { content:\"h\" }");
    std::vector<TXmlElement*> starts;
    const TXmlList* list = doc.elementList();
    // Collects the start tags in document order, which fixes the indexes used below: 0 is the
    // filled span, 1 the empty one, 2 the i and 3 the b.
    for (int32_t i = 0; i < list->count(); ++i)
        if (list->at(i)->kind == tStartTag &&
            (list->at(i)->lowerName == "span" || list->at(i)->lowerName == "i" || list->at(i)->lowerName == "b"))
            starts.push_back(list->at(i));
    ASSERT_EQ(starts.size(), 4u);
    struct Case
    {
        size_t element;
        const char* before;
        const char* after;
    };
    // In the first case the content is a blank, the escape and two blanks. The escape swallows one
    // of them, which leaves the dot with one blank on either side. In the third the blank before
    // the exclamation mark is swallowed the same way, and the escaped quotes become part of the
    // text.
    const Case cases[] = {
        {0, "", " \u00B7 "},         // the escape takes the one blank after its digits
        {1, "(none)", ""},           // empty: the other rule
        {2, "", "\"q\"\U0001F600!"}, // strings side by side, a character beyond 16 bits
        {3, "", ""},                 // a state paper never has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(doc.generatedContent(starts[c.element], "before"), QString::fromUtf8(c.before));
        EXPECT_EQ(doc.generatedContent(starts[c.element], "after"), QString::fromUtf8(c.after));
    }
    EXPECT_EQ(matched("i", cssColor), QString());
}

TEST_F(MatchTest, LinkedSheetsAreReadByAbsoluteNameOrBesideTheDocument)
{
    QTemporaryDir dir;
    // The file starts with a UTF-8 byte order mark. If it were kept as text it would become part
    // of the first selector, and the rule would not match p.
    morvek::test::writeFile(dir.filePath(QStringLiteral("a.css")), "\xEF\xBB\xBFp { color: red }");
    morvek::test::writeFile(dir.filePath(QStringLiteral("b.css")), "p { width: 2px }");
    const QByteArray html = "<html><head><link rel=\"stylesheet\" href=\"" + dir.filePath("a.css").toUtf8() +
                            "\"><link href=\"b.css\"><link href=\"missing.css\"></head><body><p>x</p></body></html>";
    load(html.constData(), "");
    // The temporary folder is not among the folders a document may read from by default. The
    // absolute link is refused and logged, while the relative b.css and missing.css are passed
    // over without an error, hence the single entry.
    EXPECT_EQ(matched("p", cssColor), QString()) << "outside the allowed folders";
    ASSERT_EQ(doc.errorList()->count(), 1);
    // The message names the resolved path, which may differ from the one written in the link when
    // the temporary folder is itself reached through a symbolic link.
    EXPECT_TRUE(doc.errorList()->lines().front().endsWith(QFileInfo(dir.filePath("a.css")).canonicalFilePath()));

    // The permission takes effect at the next load, so the same HTML is loaded again.
    doc.setAllowedFolders({dir.path()});
    load(html.constData(), "");
    EXPECT_EQ(matched("p", cssColor), QStringLiteral("red"));
    EXPECT_EQ(matched("p", cssWidth), QString()); // relative, and the document has no file name

    THtml named;
    // The document's file name does two things: it gives relative links their base folder, and it
    // opens that folder for reading, so a.css is accepted without setAllowedFolders().
    named.setFileName(dir.filePath(QStringLiteral("doc.html")));
    ASSERT_TRUE(named.parseHtml(html));
    named.loadStyleSheets();
    EXPECT_EQ(named.styleFiles()->files().size(), 3u); // default, a.css, b.css; the missing file is skipped
    EXPECT_EQ(named.errorList()->count(), 0);

    // A link inside an allowed folder leads nowhere else.
    QTemporaryDir outside;
    morvek::test::writeFile(outside.filePath(QStringLiteral("c.css")), "p { color: red }");
    // The link itself lies in the document's folder while its target does not. Only the default
    // sheet remains and one error is logged, so the target's place decides, not the link's.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("c.css")), dir.filePath(QStringLiteral("c.css"))));
    THtml linked;
    linked.setFileName(dir.filePath(QStringLiteral("doc.html")));
    ASSERT_TRUE(linked.parseHtml("<html><head><link href=\"c.css\"></head><body></body></html>"));
    linked.loadStyleSheets();
    EXPECT_EQ(linked.styleFiles()->files().size(), 1u);
    EXPECT_EQ(linked.errorList()->count(), 1);
}

TEST(CssSheetTest, MissingErrorListIsShown)
{
    // Captures message boxes, so that the test can read what would have been shown.
    morvek::test::ScopedUi ui;
    TNamedValues values(nullptr);
    // The declaration is valid and is still stored. The dialog reports the missing list itself,
    // not a mistake in the CSS.
    values.addNamedValues(QStringLiteral("color: red"), true);
    EXPECT_EQ(values.count(), 1);
    ASSERT_EQ(ui.dialogs.shown().size(), 1);
    EXPECT_TRUE(
        ui.dialogs.lastText().endsWith(QStringLiteral("Error tracker missing in TNamedValues.addNamedValues()")));
}

TEST(CssValueTest, Lengths)
{
    struct Case
    {
        const char* text;
        bool ok;
        double number;
        TCssUnit unit;
    };
    // Accepted are blanks around the text or before the unit, a trailing semicolon, a sign and
    // units in any case. A decimal comma, an exponent, a unit without a number and the unknown
    // unit vh make the whole text fail rather than yield the part that could be read.
    const Case cases[] = {
        {"12", true, 12, cuNone},   {"1.5em;", true, 1.5, cuEm}, {"50%", true, 50, cuPercent},
        {" 3PX ", true, 3, cuPx},   {"2 cm", true, 2, cuCm},     {"-1.25mm", true, -1.25, cuMm},
        {"auto", false, 0, cuNone}, {"1,5pt", false, 0, cuNone}, {"px", false, 0, cuNone},
        {"", false, 0, cuNone},     {"1e3", false, 0, cuNone},   {"3vh", false, 0, cuNone},
    };
    for (const Case& c : cases) {
        double number = 0;
        // Starts at a unit no case expects, so that a plain "12" passes only if the parser really
        // writes cuNone.
        TCssUnit unit = cuUnknown;
        EXPECT_EQ(CssFilesUnit::parseLength(QString::fromLatin1(c.text), number, unit), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(number, c.number) << c.text;
            EXPECT_EQ(unit, c.unit) << c.text;
        }
    }
}

TEST(CssValueTest, ConversionsAndSizes)
{
    // The context holds the resolution per inch, the length that percentages refer to and the font
    // size for em: 50% of 400 is 200, and 1.5em of 8 is 12.
    const TCssContext context{72, 400, 8};
    double device = 0;
    int points = 0;
    EXPECT_TRUE(CssFilesUnit::toDeviceUnits(50, cuPercent, context, device));
    EXPECT_DOUBLE_EQ(device, 200);
    EXPECT_TRUE(CssFilesUnit::toDeviceUnits(20, cuMm, context, device));
    // 20 mm at 72 units per inch is 20 / 25.4 * 72 = 56.69, stored as 57.
    EXPECT_EQ(CssFilesUnit::roundStored(device), 57);
    EXPECT_TRUE(CssFilesUnit::toPoints(1.5, cuEm, context, points));
    EXPECT_EQ(points, 12);
    EXPECT_TRUE(CssFilesUnit::toPoints(2.5, cuPt, context, points));
    EXPECT_EQ(points, 2); // ties to even
    // Without a resolution an inch has no device length, so the conversion fails instead of giving
    // zero.
    EXPECT_FALSE(CssFilesUnit::toDeviceUnits(1, cuIn, TCssContext{0, 400, 8}, device));
    EXPECT_FALSE(CssFilesUnit::toDeviceUnits(1, cuUnknown, context, device));

    TCssSize half = CssFilesUnit::parseSizeValue(QStringLiteral("50%"), context);
    EXPECT_EQ(half.kind, TCssSizeType::isNumber);
    EXPECT_TRUE(half.resolved);
    EXPECT_EQ(half.value, 200);
    EXPECT_TRUE(half.isGiven());
    // A size counts as given when it constrains the box: "auto" and "none" do not, while a length
    // and "max-content" do. Text that cannot be read, such as "1x", is kept apart from "auto" as
    // unset.
    EXPECT_FALSE(CssFilesUnit::parseSizeValue(QStringLiteral("auto"), context).isGiven());
    EXPECT_EQ(CssFilesUnit::parseSizeValue(QStringLiteral("auto"), context).kind, TCssSizeType::initial);
    EXPECT_EQ(CssFilesUnit::parseSizeValue(QStringLiteral("1x"), context).kind, TCssSizeType::unset);
    EXPECT_TRUE(CssFilesUnit::parseSizeValue(QStringLiteral("Max-Content"), context).isGiven());
    EXPECT_FALSE(CssFilesUnit::parseSizeValue(QStringLiteral("none"), context).isGiven());
}

TEST(CssValueTest, ColorsAndKeywords)
{
    // The digits after the number sign are read as one hexadecimal number without doubling, so
    // "#F00" gives 0x000F00.
    const std::vector<std::pair<const char*, uint32_t>> colors = {
        {"#00f", 0x00000F},    {"#F00", 0x000F00}, {"red", 0xFF0000},     {" Black ", 0},
        {"#abcdef", 0xABCDEF}, {"gray", 0x808080}, {"#FFFFFF", 0xFFFFFF},
    };
    for (const auto& [text, value] : colors) {
        TCssColor color;
        EXPECT_TRUE(CssFilesUnit::parseColor(QString::fromLatin1(text), color)) << text;
        EXPECT_EQ(color.kind, TCssColorKind::set) << text;
        EXPECT_EQ(color.value, value) << text;
    }
    // Starts with a known colour to show that a failed parse leaves the target as it was.
    // "#1000000" has seven digits and exceeds 0xFFFFFF.
    TCssColor kept{TCssColorKind::set, 0x123456};
    for (const char* bad : {"rgb(1,2,3)", "#1000000", "#", "#xyz", "orange"})
        EXPECT_FALSE(CssFilesUnit::parseColor(QString::fromLatin1(bad), kept)) << bad;
    EXPECT_EQ(kept.value, 0x123456u);
    EXPECT_TRUE(CssFilesUnit::parseColor(QStringLiteral("Transparent"), kept));
    EXPECT_EQ(kept.kind, TCssColorKind::transparent);

    EXPECT_EQ(CssFilesUnit::parseTextAlign(QStringLiteral(" Center")), 3);
    // Keywords that are not known raise no error: here the result is 0, and the border style and
    // display parsers below answer with their initial value.
    EXPECT_EQ(CssFilesUnit::parseTextAlign(QStringLiteral("start")), 0);
    EXPECT_EQ(CssFilesUnit::parseVerticalAlign(QStringLiteral("middle")), 4);
    EXPECT_EQ(CssFilesUnit::parseBorderStyle(QStringLiteral("dashed")), TCssBorderStyle::dashed);
    EXPECT_EQ(CssFilesUnit::parseBorderStyle(QStringLiteral("wavy")), TCssBorderStyle::initial);
    EXPECT_EQ(CssFilesUnit::parseDisplay(QStringLiteral("table-row-group")), TCssDisplay::tableRowGroup);
    EXPECT_EQ(CssFilesUnit::parseDisplay(QStringLiteral("grid")), TCssDisplay::initial);
}

} // namespace
