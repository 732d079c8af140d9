/*
 * Feeds small CSS declaration lists through the parser and checks the block and text styles that
 * result, then checks font size changes and the measuring side of the plain output adapter. The
 * helpers turn a text into named values and apply them to a style under one shared context, so
 * expected numbers follow from that context. Refused properties gather in an error list whose
 * exact lines and order are compared. Text styles also need a font from a store, which the fixture
 * supplies through the body defaults before it applies the declarations.
 */
#include "printing/renderer/OutputAdapterForCanvasUnit.h"

#include <gtest/gtest.h>

namespace {

using namespace OutputAdapterForCanvasUnit;

// Resolution, reference width and font size behind the expected numbers: at 72 dots an inch a
// point is one unit and 1in is 72, 50% of 400 is 200, and 1.5em of size 8 is 12.
const TCssContext Context{72, 400, 8};

std::unique_ptr<TNamedValues> declarations(const char* text, TErrorList* errors)
{
    auto values = std::make_unique<TNamedValues>(errors);
    values->addNamedValues(QString::fromUtf8(text), false);
    return values;
}

TBlockStyle blockOf(const char* css, TErrorList* errors = nullptr)
{
    // Stands in when the caller passes no list, so the parser has somewhere to report to; messages
    // put here are dropped on return.
    TErrorList own;
    TBlockStyle style;
    applyBlockStyle(declarations(css, errors ? errors : &own).get(), Context, errors ? errors : &own, style);
    return style;
}

TEST(BlockStyleTest, ShorthandsOfOneToFourParts)
{
    using Sides = std::array<int, 4>;
    // Sides run top, right, bottom, left. Missing parts are taken from the opposite side, a fifth
    // part is ignored, and auto keeps what an earlier declaration set, hence 9 beside 2. Lengths
    // are rounded: 20mm is 20 / 25.4 * 72 = 56.7, so 57.
    const std::vector<std::pair<const char*, Sides>> cases = {
        {"margin: 1px", {1, 1, 1, 1}},
        {"margin: 1px 2px", {1, 2, 1, 2}},
        {"margin: 1px 2px 3px", {1, 2, 3, 2}},
        {"margin: 1px 2px 3px 4px", {1, 2, 3, 4}},
        {"margin: 1px 2px 3px 4px 5px", {1, 2, 3, 4}},
        {"margin: 9px; margin: auto 2px", {9, 2, 9, 2}},
        {"margin: 1px; margin-left: 1cm; margin-foo: 3px", {3, 3, 3, 3}},
        {"margin: 0; margin-top: 20mm", {57, 0, 0, 0}},
    };
    for (const auto& [css, sides] : cases)
        EXPECT_EQ(blockOf(css).margin, sides) << css;
    EXPECT_EQ(blockOf("padding: 1pt 2pt; padding-bottom: 1in").padding, (Sides{1, 2, 72, 2}));
    // A percentage refers to the context's width for all four sides, top and bottom included: 400
    // * 50% = 200.
    EXPECT_EQ(blockOf("padding: 50%").padding, (Sides{200, 200, 200, 200}));
}

TEST(BlockStyleTest, BordersAreSingleLines)
{
    // A width above zero counts as 1, whatever its size, and a shorthand without a colour keeps
    // the colour set before it.
    TBlockStyle style = blockOf("border-color: red; border: 2px");
    EXPECT_EQ(style.border, (std::array<int, 4>{1, 1, 1, 1}));
    EXPECT_EQ(style.borderColor, (TCssColor{TCssColorKind::set, 0xFF0000}));

    style = blockOf("border: 3px solid #00FF00; border-style: dashed");
    EXPECT_EQ(style.border, (std::array<int, 4>{1, 1, 1, 1}));
    EXPECT_EQ(style.borderColor.value, 0x00FF00u);
    EXPECT_EQ(style.borderStyle, TCssBorderStyle::dashed);

    // The later border-width replaces the top line, so 0 switches top and bottom off while 7px
    // gives 1 at the sides. The colour given for a single side does not become the block's border
    // colour.
    style = blockOf("border-top: 5px solid red; border-width: 0 7px");
    EXPECT_EQ(style.border, (std::array<int, 4>{0, 1, 0, 1}));
    EXPECT_EQ(style.borderColor.kind, TCssColorKind::unset);
}

TEST(BlockStyleTest, SizesAlignmentAndRefusedProperties)
{
    TErrorList errors;
    // Color produces no message here although a block style does not take it, while font and
    // display are reported. Auto counts as no minimum width given.
    const TBlockStyle style = blockOf("width: 50%; max-width: 300px; min-width: auto; height: 100px; "
                                      "text-align: center; vertical-align: bottom; color: red; font: x; "
                                      "display: block; box-sizing: border-box",
                                      &errors);
    EXPECT_TRUE(style.width.resolved);
    EXPECT_EQ(style.width.value, 200);
    EXPECT_EQ(style.maxWidth.value, 300);
    EXPECT_FALSE(style.minWidth.isGiven());
    EXPECT_EQ(style.height, 100);
    EXPECT_EQ(style.textAlign, 3);
    EXPECT_EQ(style.verticalAlign, 3);
    // box-sizing is read first.
    EXPECT_EQ(errors.lines(), (QStringList{QStringLiteral("Block: Style not taken: box-sizing"),
                                           QStringLiteral("Block: Style not taken: font"),
                                           QStringLiteral("Block: Style not taken: display")}));
    EXPECT_EQ(errors.getError(0)->code, rInvalidStyle);

    TBlockStyle body;
    setBodyBlockDefaults(body);
    EXPECT_EQ(body.borderColor, (TCssColor{TCssColorKind::set, 0}));
}

class TextStyleTest : public ::testing::Test
{
protected:
    TTextStyle styleOf(const char* css)
    {
        TTextStyle style;
        // Must come before applyTextStyle, which gives up with an error when the style has no
        // font.
        setBodyTextDefaults(style, &store);
        applyTextStyle(declarations(css, &errors).get(), Context, &errors, style);
        return style;
    }
    TFontStore store;
    TErrorList errors;
};

TEST_F(TextStyleTest, FontDeclarations)
{
    // Only the word makes a face bold, in upper or lower case; the number 700 does not.
    TTextStyle style = styleOf("font-weight: 700");
    EXPECT_FALSE(style.font->key().bold);
    style = styleOf("font-weight: BOLD; font-style: italic; font-size: 1.5em");
    EXPECT_TRUE(style.font->key().bold);
    EXPECT_TRUE(style.font->key().italic);
    EXPECT_EQ(style.font->sizeInPoints(), 12);
    style = styleOf("font-size: 20px; font-family: Verdana, Arial");
    EXPECT_EQ(style.font->sizeInPoints(), 20);
    // Verdana may be installed on the machine running this, so the substitute face, reached
    // through Arial, is expected only when it is not.
    if (!TFontCache::instance().find(QStringLiteral("Verdana"), false, false)) {
        EXPECT_EQ(style.font->key().faceName, QStringLiteral("Liberation Sans"));
    }
    // The family list is read before the other declarations, and a name with blanks by its first word.
    style = styleOf("font-size: 9pt; font-family: \"Courier New\", Arial");
    EXPECT_EQ(style.font->key().faceName, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(style.font->sizeInPoints(), 9);
    style = styleOf("font-family: Nothing, Else");
    EXPECT_EQ(style.font->key().faceName, QString());
    EXPECT_EQ(errors.count(), 0);
}

TEST_F(TextStyleTest, LineHeightColoursAndRefusedProperties)
{
    // Only percentages set the factor. It stays 0 for a bare number and for 0.5%.
    EXPECT_DOUBLE_EQ(styleOf("line-height: 150%").lineHeightFactor, 1.5);
    EXPECT_DOUBLE_EQ(styleOf("line-height: 1.5").lineHeightFactor, 0);
    EXPECT_DOUBLE_EQ(styleOf("line-height: 0.5%").lineHeightFactor, 0);
    // Margin and width belong to the block style and are passed over here without a message.
    TTextStyle style = styleOf("color: #00f; background: yellow; display: inline; margin: 3px; width: 2px");
    EXPECT_EQ(style.textColor, (TCssColor{TCssColorKind::set, 0x00000F}));
    EXPECT_EQ(style.backgroundColor.value, 0xFFFF00u);
    EXPECT_EQ(style.display, TCssDisplay::inlineBox);
    EXPECT_EQ(errors.count(), 0);
    style = styleOf("color: nonsense");
    EXPECT_EQ(style.textColor.value, 0u); // the body's black stays
    styleOf("max-width: 300px; font: 12px x; border-style: solid");
    EXPECT_EQ(errors.lines(), (QStringList{QStringLiteral("Span: Style not taken: max-width"),
                                           QStringLiteral("Span: Style not taken: font"),
                                           QStringLiteral("Span: Style not taken: border-style")}));
}

TEST_F(TextStyleTest, NeedsAFontWithAStore)
{
    TTextStyle style;
    // The style has no font yet, so applying stops before the colour is read and leaves it unset.
    applyTextStyle(declarations("color: red", &errors).get(), Context, &errors, style);
    EXPECT_EQ(errors.lines(), QStringList{QStringLiteral("B.rFontProps=nil")});
    EXPECT_EQ(style.textColor.kind, TCssColorKind::unset);

    TTextStyle body;
    setBodyTextDefaults(body, &store);
    EXPECT_EQ(body.display, TCssDisplay::block);
    EXPECT_EQ(body.backgroundColor.value, 0xFFFFFFu);
    ASSERT_NE(body.font, nullptr);
    TFontProps* font = body.font;
    // Setting the defaults again yields the same font object, so fonts can be compared by pointer.
    setBodyTextDefaults(body, &store);
    EXPECT_EQ(body.font, font);
}

TEST_F(TextStyleTest, FontSizes)
{
    TFontProps* font = store.defaultFont();
    applyFontSize(QStringLiteral("3"), Context, font);
    EXPECT_EQ(font->sizeInPoints(), 3);
    TFontProps* before = font;
    // Sizes that are zero, round to zero (0.4pt), are negative or are no number leave the very
    // same font in place.
    for (const char* ignored : {"0", "0.4pt", "big", "-2"}) {
        applyFontSize(QString::fromLatin1(ignored), Context, font);
        EXPECT_EQ(font, before) << ignored;
    }
    // Pixels are converted by the resolution: 24 * 72 / 144 = 12 points.
    applyFontSize(QStringLiteral("24px"), TCssContext{144, 0, 8}, font);
    EXPECT_EQ(font->sizeInPoints(), 12);
}

TEST(OutputAdapterTest, MarginsAndMeasuring)
{
    TOutputAdapter adapter;
    adapter.resolution = 72;
    adapter.pageWidth = 595;
    // Resolution and page width are set first because the margins and the client width are worked
    // out from them: 10mm becomes 28 and 25mm becomes 71, leaving 595 - 28 - 71 = 496.
    adapter.setMarginsMm(20, 10, 20, 25);
    EXPECT_EQ(adapter.margins, (std::array<int, 4>{57, 28, 57, 71}));
    EXPECT_EQ(adapter.clientWidth, 595 - 28 - 71);
    // Without a font the width is -1, which callers must not take for a real measure.
    EXPECT_EQ(adapter.textWidth(QStringLiteral("x")), -1);
    adapter.setFont(adapter.fontStore()->defaultFont(), false);
    EXPECT_GT(adapter.textWidth(QStringLiteral("x")), 0);
    // A line is taller than the ink of its letters, so that lines one below the other never touch.
    EXPECT_GT(adapter.lineHeight(), adapter.currentFont()->textHeight(QStringLiteral("Xg"), 72, true));
    EXPECT_FALSE(adapter.selectPage(0, true));
}

} // namespace
