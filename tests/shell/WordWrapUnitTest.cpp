/*
 * Checks how a text area places labels on a parent widget. The fixture sets the area up with left
 * 10, top 5 and 200 for the width, and keeps the line height that setup returns. The tests then
 * add text and compare the labels and the pen position with values computed from the parent's font
 * metrics, so no pixel size of a particular font is built in.
 */
#include "shell/WordWrapUnit.h"

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

class TextAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.resize(400, 300);
        lineHeight = area.setup(&parent, parent.font(), 10, 5, 200);
    }
    int width(const QString& text) const { return QFontMetrics(parent.font()).horizontalAdvance(text); }
    QStringList texts() const
    {
        QStringList t;
        for (int i = 0; i < area.labelCount(); ++i)
            t.append(area.label(i)->text());
        return t;
    }

    // Declared before the area, so the area is destroyed while its parent still exists.
    QWidget parent;
    TTextArea area;
    int lineHeight = 0;
};

} // namespace

TEST_F(TextAreaTest, LineHeightAddsAQuarter)
{
    const int h = QFontMetrics(parent.font()).height();
    EXPECT_EQ(area.textHeight(), h);
    // The quarter is an integer division: a font height of 18 gives 18 + 4 = 22.
    EXPECT_EQ(lineHeight, h + h / 4);
}

TEST_F(TextAreaTest, AmpersandShowsUnchanged)
{
    area.addLabel(QStringLiteral("Keys & doors"), false);
    ASSERT_EQ(area.labelCount(), 1);
    EXPECT_EQ(area.label(0)->text(), QStringLiteral("Keys & doors"));
    EXPECT_EQ(area.label(0)->textFormat(), Qt::PlainText);
    EXPECT_EQ(area.x(), 10 + width(QStringLiteral("Keys & doors")));
    // An empty text adds no label, even with the wrap flag set.
    area.addLabel(QString(), true);
    EXPECT_EQ(area.labelCount(), 1);
}

TEST_F(TextAreaTest, WrapFlagBreaksOnlyWhenTheLabelWouldPassTheWidth)
{
    QString fits;
    // Stops at the longest run within 120: with an m 10 wide, fits is 120 wide. An "i" still goes
    // beside it, but a second run would need over 240 and must wrap.
    while (width(fits + QLatin1Char('m')) <= 120)
        fits += QLatin1Char('m');
    area.addLabel(fits, true);
    area.addLabel(QStringLiteral("i"), true);
    EXPECT_EQ(area.label(1)->y(), 5);
    area.addLabel(fits, true);
    EXPECT_EQ(area.label(2)->y(), 5 + lineHeight);
    EXPECT_EQ(area.label(2)->x(), 10);
}

TEST_F(TextAreaTest, WrappedTextFillsLinesAndLongWordsStandAlone)
{
    QString longWord;
    while (width(longWord) <= 260)
        longWord += QLatin1Char('x');
    // The long word is wider than a whole line, so it gets its own line unbroken; the spaces at
    // the breaks end up in no label.
    area.addWrappedText(QStringLiteral("one two ") + longWord + QStringLiteral(" end"));
    EXPECT_EQ(texts(), QStringList({"one two", longWord, "end"}));
    EXPECT_EQ(area.label(1)->x(), 10);
    EXPECT_EQ(area.label(1)->y(), 5 + lineHeight);
    EXPECT_EQ(area.label(2)->y(), 5 + 2 * lineHeight);
    EXPECT_GT(area.widestX(), 10 + 200); // the long word overflows its line

    area.clear();
    EXPECT_EQ(area.labelCount(), 0);
    EXPECT_EQ(area.y(), 5);
    // "\r\n" counts as one break, leaving neither an empty label nor a stray "\r".
    area.addMultiLineText(QStringLiteral("first\r\nsecond\nthird"));
    EXPECT_EQ(texts(), QStringList({"first", "second", "third"}));
    EXPECT_EQ(area.label(2)->y(), 5 + 2 * lineHeight);
}

TEST_F(TextAreaTest, SpacingAndRightAlignment)
{
    area.addSpaces(3);
    EXPECT_EQ(area.x(), 10 + 3 * width(QStringLiteral(" ")));
    area.newParagraph();
    EXPECT_EQ(area.y(), 5 + 2 * lineHeight);
    area.newHalfLine();
    EXPECT_EQ(area.y(), 5 + 2 * lineHeight + lineHeight / 2);
    area.addLabel(QStringLiteral("12,50"), false);
    area.alignLastLabelRight(4);
    // The right edge lands at 200 - 4 = 196 in the parent; the left margin of 10 is not added.
    EXPECT_EQ(area.lastLabel()->x(), 200 - area.lastLabel()->width() - 4);
}
