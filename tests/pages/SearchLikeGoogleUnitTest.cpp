#include "pages/SearchLikeGoogleUnit.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase
{
    const char* search;
    const char* text;
    bool match;
};

} // namespace

TEST(SearchLikeGoogle, MatchesAsTheSearchBoxPromises)
{
    const MatchCase cases[] = {
        {"meier", "Hausmeier-Raum", true},
        {"\"meier\"", "Hausmeier-Raum", false},
        {"\"meier\"", "Raum Meier, 2. OG", true},
        {"\"12\"", "A120", false},
        {"\"12\"", "Tür 12/3", true},
        {"^haupt", "Haupteingang", true},
        {"^haupt", "Nebeneingang Haupthaus", false},
        {"eingang ^haupt", "Nebeneingang Haupthaus", true}, // only the first term can be anchored
        {"a b c d e", "a b c d", true},                     // the fifth term is ignored
        {"a b c d e", "a b c", false},
        {"", "irgendwas", true},
        {"   ", "irgendwas", true},
        {"", "", false},                           // an empty text never matches
        {"\"eingang", "Haupt Eingang Nord", true}, // an unclosed quote: the rest is one whole-word phrase
        {"\"eingang", "Haupteingang", false},
        {"*\"eingang\"", "Haupteingang", true},          // the asterisk lifts the whole-word rule
        {"\" eingang\"", "Haupteingang", false},         // a phrase starting with a blank is found anywhere...
        {"\" eingang\"", "Haupt eingangsbereich", true}, // ...but must contain the blank
        {"tür büro", "Büro Tür 4", true},                // terms in any order, case of umlauts ignored
        {"tür lager", "Tür 4", false},
    };
    for (const MatchCase& c : cases) {
        TSearchLikeGoogle m;
        m.setSearchText(QString::fromUtf8(c.search));
        EXPECT_EQ(m.isMatch(QString::fromUtf8(c.text)), c.match) << c.search << " / " << c.text;
    }
}

TEST(SearchLikeGoogle, ParsesTermsAndTheirFlags)
{
    TSearchLikeGoogle m;
    m.setSearchText(QStringLiteral("  ^Haupt \"Raum 1\" *\"x\" ^y "));
    ASSERT_EQ(m.termCount(), 4);
    EXPECT_TRUE(m.anchored());
    EXPECT_EQ(m.term(0), QStringLiteral("haupt"));
    EXPECT_FALSE(m.wholeWord(0));
    EXPECT_EQ(m.term(1), QStringLiteral("raum 1"));
    EXPECT_TRUE(m.wholeWord(1));
    EXPECT_EQ(m.term(2), QStringLiteral("x"));
    EXPECT_FALSE(m.wholeWord(2));
    EXPECT_EQ(m.term(3), QStringLiteral("y"));
    EXPECT_FALSE(m.wholeWord(3));

    // A second search forgets the first.
    m.setSearchText(QStringLiteral("b"));
    EXPECT_EQ(m.termCount(), 1);
    EXPECT_FALSE(m.anchored());
}

TEST(SearchLikeGoogle, WholeWordSearchSkipsInnerOccurrences)
{
    using SearchLikeGoogleUnit::findWholeWord;
    EXPECT_EQ(findWholeWord(2, QStringLiteral("ab"), QStringLiteral("xab ab")), 5);
    EXPECT_EQ(findWholeWord(1, QStringLiteral("ab"), QStringLiteral("xab ab")), 2);
    EXPECT_EQ(findWholeWord(0, QStringLiteral("ab"), QStringLiteral("xabx")), 2);
    EXPECT_EQ(findWholeWord(2, QStringLiteral("ab"), QStringLiteral("xabx")), 0);
}

TEST(SearchLikeGoogle, NormaliserAppliesToTermsAndTexts)
{
    TSearchLikeGoogle m;
    m.setNormaliser([](const QString& t) { return QString(t).remove(QLatin1Char('-')); });
    m.setSearchText(QStringLiteral("ab-c"));
    EXPECT_TRUE(m.isMatch(QStringLiteral("xA-B-Cx")));
}
