#include "foundation/MsgDlgUnit.h"

#include <gtest/gtest.h>

#include <limits>

using namespace MsgDlgUnit;

TEST(MsgDlgUnitTest, IntWritingTable)
{
    struct Case
    {
        int32_t value;
        bool isSigned;
        const char* text;
    };
    const Case cases[] = {
        {0, false, "0"},          {31, false, "V"},         {32, false, "10"},
        {-5, true, "-5"},         {-5, false, "3VVVVVR"},   {-1, false, "3VVVVVV"},
        {std::numeric_limits<int32_t>::min(), true, "2000000"},
        {std::numeric_limits<int32_t>::max(), true, "1VVVVVV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intToBase32(c.value, c.isSigned), QByteArray(c.text)) << c.value;
        EXPECT_EQ(base32ToInt(c.text), c.value) << c.text;
    }
}

TEST(MsgDlgUnitTest, InvalidTextsReadAsZero)
{
    for (const char* t : {"v", "12345678", "W", "", "-", "1 2"})
        EXPECT_EQ(base32ToInt(t), 0) << t;
    EXPECT_EQ(base32ToInt("-10"), -32);
    EXPECT_EQ(base32ToInt64("FVVVVVVVVVVVV"), -1);
    EXPECT_EQ(base32ToInt64("1000000000000"), int64_t(1) << 60);
    EXPECT_EQ(base32ToInt64("10000000000000"), 0); // 14 digits
    EXPECT_EQ(base32ToInt64("-1000000000000"), -(int64_t(1) << 60));
}

TEST(MsgDlgUnitTest, DoublesRoundTripExactly)
{
    EXPECT_EQ(floatToBase32(0.0), QByteArray("0"));
    EXPECT_EQ(base32ToFloat("0"), 0.0);
    EXPECT_EQ(floatToBase32(1.0), QByteArray("3VS0000000000"));
    EXPECT_EQ(base32ToFloat("x"), 0.0);
    for (double d : {32768.0, 45417.4245833333, 65535.999999, -1.5, 1e-300}) {
        const QByteArray t = floatToBase32(d);
        EXPECT_EQ(base32ToFloat(t), d);
        if (d >= 32768 && d < 65536) {
            EXPECT_EQ(t.size(), 13);
            EXPECT_EQ(t.at(0), '4');
        }
    }
}
