/*
 * Feeds short pieces of markup to the parser and compares the element list it builds: kinds,
 * names, positions, line numbers, tag partners, attributes and decoded references. The tokenizer
 * table flattens a whole list into one string through describe, so a case is just an input and its
 * expected pieces. The last tests go one level up to THtml, which also gives the elements roles
 * and enclosing blocks. Elements are addressed by index in source order, so editing an input
 * shifts the numbers used below it.
 */
#include "printing/renderer/XmlAsListUnit.h"

#include "printing/renderer/HtmlUnit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// One line per list: kind and name (tags) or text (other pieces), "|" between elements.
QByteArray describe(const TXmlList& list)
{
    // The number before each colon is the raw value of the element's kind, so the expected strings
    // depend on the enum's values: 2 is text, 4 a start tag, 6 a self-closed tag, 7 an end tag.
    QByteArray out;
    for (int32_t i = 0; i < list.count(); ++i) {
        const TXmlElement* e = list.at(i);
        if (i)
            out += '|';
        out += QByteArray::number(e->kind) + ':';
        // Text is taken as stored, while a tNoTag piece is cut out of the source. startPos counts
        // from 1 and endPos is inclusive: in "x a < b c>y" the piece from 5 to 10 becomes mid(4,
        // 6), which is "< b c>".
        if (e->kind == tText)
            out += e->text;
        else if (e->kind == tNoTag)
            out += list.source().mid(e->startPos - 1, e->endPos - e->startPos + 1);
        else
            out += e->name;
    }
    return out;
}

struct TokenCase
{
    const char* html;
    const char* expected;
};

class TokenizerTest : public ::testing::TestWithParam<TokenCase>
{
};

TEST_P(TokenizerTest, CutsTextIntoPieces)
{
    TXmlList list;
    list.parse(GetParam().html, true);
    EXPECT_EQ(describe(list), QByteArray(GetParam().expected)) << GetParam().html;
}

// Edge cases worth keeping: script content stays one text up to its end tag, a '>' inside quotes
// does not end a tag, a comment that is never closed swallows the rest, and a tag cut off by the
// next '<' turns into text without its bracket.
INSTANTIATE_TEST_SUITE_P(Pieces, TokenizerTest,
                         ::testing::Values(TokenCase{"x a < b c>y", "2:x a |1:< b c>|2:y"}, TokenCase{"<br>", "4:br"},
                                           TokenCase{"<br/><br />", "6:br|6:br"}, TokenCase{"<p>a</p>", "4:p|2:a|7:p"},
                                           TokenCase{"<!DOCTYPE html><?xml v?>", "5:!DOCTYPE|5:?xml"},
                                           TokenCase{"<script>if (a<b) x=\"</div>\";</script>z",
                                                     "4:script|2:if (a<b) x=\"</div>\";|7:script|2:z"},
                                           TokenCase{"a<!-- c -->b", "2:a|2:b"},
                                           TokenCase{"a<!-- never closed <p>x</p>", "2:a"}, TokenCase{"a<b", "2:a|2:b"},
                                           TokenCase{"<a<b>", "2:a|4:b"}, TokenCase{"<p title=\"x>y\">", "4:p"},
                                           TokenCase{"\n\n", ""}, TokenCase{">b", "2:b"}, TokenCase{"a>b", "2:a>b"}));

TEST(TokenizerTest, CountsLinesAndPositions)
{
    TXmlList list;
    list.parse("<html>\n<body>\n<td>x</td>", true);
    // Three tags, "x" and the end tag: the line breaks between the tags make no element of their
    // own, but they do count for lines and positions. The td starts at 15 after 6 + 1 + 6 + 1
    // characters.
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.lineBreak(), '\n');
    EXPECT_EQ(list.at(0)->lineNumber, 1);
    EXPECT_EQ(list.at(1)->lineNumber, 2);
    EXPECT_EQ(list.at(2)->lineNumber, 3);
    EXPECT_EQ(list.at(2)->startPos, 15);
    EXPECT_EQ(list.at(2)->endPos, 18);

    list.parse("a\r\n<!--\r\n\r\n-->\r\n<p>", true);
    EXPECT_EQ(list.lineBreak(), '\r');
    EXPECT_EQ(list.at(list.count() - 1)->lineNumber, 5);
}

TEST(TokenizerTest, PairsEndTagsExactlyFirstThenIgnoringCase)
{
    TXmlList list;
    list.parse("<P>a</p><div><div>b</div></div></x><Td></TD>", true);
    const TXmlElement* p = list.at(0);
    ASSERT_NE(p->endPartner, nullptr);
    EXPECT_EQ(p->endPartner->name, "p");
    EXPECT_EQ(p->endPartner->startPartner, p);
    // Nested tags pair inside out.
    EXPECT_EQ(list.at(3)->endPartner, list.at(7));
    EXPECT_EQ(list.at(4)->endPartner, list.at(6));
    // The end tag without a start stays unpaired and does not disturb the pairs around it.
    EXPECT_EQ(list.at(8)->startPartner, nullptr);
    EXPECT_EQ(list.at(9)->endPartner, list.at(10));

    // An exact pair is taken before a case-insensitive one.
    list.parse("<b><B></b>", true);
    // Ignoring case, the nearer <B> at index 1 would fit as well; it is left without a partner
    // because index 0 matches exactly.
    EXPECT_EQ(list.at(0)->endPartner, list.at(2));
    EXPECT_EQ(list.at(1)->endPartner, nullptr);
}

TEST(TokenizerTest, ReadsAttributes)
{
    TXmlList list;
    list.parse("<img src=\"a b.png\" alt='x' ALT2=y>"
               "<td nowrap width=5 Height = 7>"
               "<p class=\"note big\" class=c title=\"&amp;lt;\">",
               true);
    const TXmlElement* img = list.at(0);
    EXPECT_EQ(img->getAttribute("src", false), "a b.png");
    EXPECT_EQ(img->getAttribute("alt", false), "x");
    EXPECT_EQ(img->getAttribute("alt2", false), "y");
    const TXmlElement* td = list.at(1);
    EXPECT_EQ(td->getAttribute("width", false), "5");
    EXPECT_EQ(td->getAttribute("nowrap", false), "");
    EXPECT_EQ(td->getAttribute("nowrap width", false), "");
    ASSERT_TRUE(td->hasAttributes());
    // Only width and Height are stored. nowrap has no value, so it is not counted and reads as
    // empty, just like an attribute that is absent.
    EXPECT_EQ(td->attributes()->size(), 2u);
    const TXmlElement* p = list.at(2);
    // When an attribute is repeated, the last value wins.
    EXPECT_EQ(p->getAttribute("class", false), "c");
    EXPECT_EQ(p->getAttribute("title", false), "&amp;lt;");
    // Decoding runs once: "&amp;lt;" becomes "&lt;" and not "<".
    EXPECT_EQ(p->getAttribute("title", true), "&lt;");
    EXPECT_FALSE(list.at(0)->getAttribute("none", true).size());
}

struct ReferenceCase
{
    const char* in;
    const char16_t* out;
};

class ReferencesTest : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P(ReferencesTest, Decodes)
{
    const QByteArray decoded = XmlAsListUnit::decodeCharacterReferences(GetParam().in);
    EXPECT_EQ(QString::fromUtf8(decoded), QString::fromUtf16(GetParam().out)) << GetParam().in;
}

// At most eight characters may stand between '&' and ';'. Names and the hexadecimal 'x' are
// case-sensitive, a reference to zero vanishes, and values above 65535 stay as written, as does
// whatever is not recognised.
INSTANTIATE_TEST_SUITE_P(References, ReferencesTest,
                         ::testing::Values(ReferenceCase{"&amp;lt;", u"&lt;"}, ReferenceCase{"a&nbsp;b", u"a\u00A0b"},
                                           ReferenceCase{"&Aacute;&aacute;&apos;", u"\u00C1\u00E1'"},
                                           ReferenceCase{"&thetasym;", u"\u03D1"}, // eight characters
                                           ReferenceCase{"&#65;&#x42;&#65535;", u"AB\uFFFF"},
                                           ReferenceCase{"&#X41;", u"&#X41;"}, ReferenceCase{"&#0;x&#x0;", u"x"},
                                           ReferenceCase{"&#65536;", u"&#65536;"}, ReferenceCase{"&#0000065;", u"A"},
                                           ReferenceCase{"&#00000065;", u"&#00000065;"}, // nine characters
                                           ReferenceCase{"&AMP;", u"&AMP;"},
                                           ReferenceCase{"&unknown; &amp;", u"&unknown; &"},
                                           ReferenceCase{"a & b", u"a & b"},
                                           ReferenceCase{"&amp no end", u"&amp no end"},
                                           ReferenceCase{"&zwnj;", u"\u200C"}, ReferenceCase{"plain", u"plain"}));

TEST(HtmlDocumentTest, LinksElementsToEnclosingBlocks)
{
    THtml doc;
    // Indexes run 0 html, 1 body, 2 div, 3 span, 4 "w", 5 end of span, 6 p, 7 "x", 8 br, 9 end of
    // div, 10 td, 11 "y".
    ASSERT_TRUE(doc.parseHtml("<html><body><div><span>w</span><p>x<br></div><td/>y</body></html>"));
    const TXmlList* list = doc.elementList();
    auto byIndex = [list](int i) { return list->at(i); };
    EXPECT_EQ(byIndex(4)->parent, byIndex(2)); // "w" inside span belongs to the div
    EXPECT_EQ(byIndex(6)->role, tOpenBlock);   // <p> without </p>
    EXPECT_EQ(byIndex(6)->kind, tEmptyElem);
    // The unclosed p counts as an empty element, so its text hangs on the div instead.
    EXPECT_EQ(byIndex(7)->parent, byIndex(2));
    EXPECT_EQ(byIndex(8)->kind, tEmptyElem); // <br>
    EXPECT_EQ(byIndex(9)->role, tSomeBlockEnd);
    EXPECT_EQ(byIndex(10)->role, tTableCell); // a self-closed cell has no box to hold what follows
    EXPECT_EQ(byIndex(11)->parent, byIndex(1));
}

TEST(HtmlDocumentTest, ReportsTheFirstUnclosedTag)
{
    morvek::test::ScopedUi ui;
    THtml doc;
    EXPECT_FALSE(doc.parseHtml("<html>\n<table><tr>\n<td>x</tr></table></html>"));
    ASSERT_EQ(ui.dialogs.shown().size(), 1);
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("HTML structure error\rTag: td\rLine: 3"));
    // The element list can still be read after a failed parse.
    EXPECT_NE(doc.elementList(), nullptr);
}

} // namespace
