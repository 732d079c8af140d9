/*
 * Checks how expandCodeCombinations turns digit layers parted by semicolons into codes, taking one
 * digit from each layer.
 */
#include "store/UnitMorvek100/CodeCombinations.h"

#include <gtest/gtest.h>

using UnitMorvek100::expandCodeCombinations;

TEST(CodeCombinations, LayersExpandDepthFirst)
{
    // The digits are translated, not copied: in "12;34" the first layer's 1 and 2 come out as 1
    // and 4, the second's 3 and 4 as 2 and 6. The last layer changes fastest, and empty layers are
    // passed over.
    const std::pair<const char*, QStringList> cases[] = {
        {"12;34", {"12", "16", "42", "46"}},
        {"12;3", {"12", "42"}},
        {"58;57", {"58", "55", "08", "05"}},
        {"", {}},
        {";", {}},
        {";;12;;", {"12"}},
        {"Zyl 1", {}},
    };
    for (const auto& [text, codes] : cases) {
        // The old entry must vanish even where no code results, which still counts as success.
        QStringList list{"stale"};
        EXPECT_TRUE(expandCodeCombinations(QString::fromUtf8(text), false, list)) << text;
        EXPECT_EQ(list, codes) << text;
    }
}

TEST(CodeCombinations, SkipTwoFieldsUsesTheTextAfterTheSecondTab)
{
    QStringList list;
    expandCodeCombinations("Zyl 1\tA\t12;34", true, list);
    EXPECT_EQ(list, (QStringList{"12", "16", "42", "46"}));
    expandCodeCombinations("Zyl 1\tA\t12;34", false, list);
    EXPECT_TRUE(list.isEmpty());
    expandCodeCombinations("only\tone", true, list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(CodeCombinations, LargeLayerSetsStopAtTheLimit)
{
    // Ten layers of twelve digits would give 10^12 codes.
    QStringList layers;
    for (int i = 0; i < 10; ++i)
        layers.append(QStringLiteral("123456789123"));
    QStringList list;
    // False means cut short; the codes made up to the limit stay in the list.
    EXPECT_FALSE(expandCodeCombinations(layers.join(';'), false, list, 1000));
    EXPECT_EQ(list.size(), 1000);
    EXPECT_FALSE(expandCodeCombinations(layers.join(';'), false, list));
    EXPECT_EQ(list.size(), UnitMorvek100::MaxCodeCombinations);
}
