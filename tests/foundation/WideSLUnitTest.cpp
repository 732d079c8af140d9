#include "foundation/WideSLUnit.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace WideSLUnit;

namespace {
const QByteArray Rs(1, RsMark);

struct EncodeCase
{
    QString text;
    QByteArray extra;
    QByteArray keep;
    bool mark;
    QByteArray expected;
    bool result;
};
} // namespace

TEST(WideSLUnitCharRefs, EncodeWritesReferencesOnlyWhereNeeded)
{
    const EncodeCase cases[] = {
        {u"a&b"_qs, "&", {}, true, Rs + "a&#38;b", true},
        {u"a&b"_qs, "&", {}, false, "a&#38;b", true},
        {u"abc"_qs, "&", {}, true, "abc", false},
        {u"a&b"_qs, {}, {}, true, "a&b", false},
        {{}, "&", {}, true, {}, false},
        // A leading record separator is itself written as a reference, so it cannot pass for the mark.
        {QString(QChar(30)) + u"x"_qs, {}, {}, true, Rs + "&#30;x", true},
        {u"\u00e4\u20ac\r\n"_qs, {}, {}, false, "&#228;&#8364;&#13;&#10;", true},
        // Characters outside the basic plane become their two surrogate halves.
        {u"\U0001F600"_qs, {}, {}, false, "&#55357;&#56832;", true},
        // Kept characters below 256 go through as their single byte; above 255 nothing can be kept.
        {u"\u00e4\t"_qs, {}, "\xe4\t", false, "\xe4\t", false},
        {u"\u00e4=\u0101"_qs, "=", "\xe4", true, Rs + "\xe4&#61;&#257;", true},
        {u"\u0000\uffff"_qs, {}, {}, false, "&#0;&#65535;", true},
    };
    for (const auto& c : cases) {
        QByteArray encoded = "stale";
        EXPECT_EQ(encodeCharRefs(c.text, c.extra, c.keep, encoded, c.mark), c.result) << c.text.toStdString();
        EXPECT_EQ(encoded, c.expected) << c.text.toStdString();
    }
    QByteArray amp;
    encodeAmpRefs(amp, u"x&\u00e9"_qs);
    EXPECT_EQ(amp, "x&#38;&#233;");
}

TEST(WideSLUnitCharRefs, DecodeReadsValidReferencesAndLeavesTheRest)
{
    const struct
    {
        QByteArray encoded;
        QString text;
        bool result;
    } cases[] = {
        {"&#x41;", u"A"_qs, true},
        {"&#65;", u"A"_qs, true},
        {"&#x4a;&#x4A;", u"JJ"_qs, true},
        {"a&#38;b&#8364;", u"a&b\u20ac"_qs, true},
        {Rs + "a&#38;b", u"a&b"_qs, true},
        {Rs + "plain", u"plain"_qs, true},
        {Rs, u""_qs, true},
        {"&#0;&#65535;", QString(QChar(0)) + QChar(0xFFFF), true},
        // Not references: too large, not a number, no digits, no ";", upper-case X.
        {"&#70000;", u"&#70000;"_qs, false},
        {"&#abc;", u"&#abc;"_qs, false},
        {"&#;&#x;", u"&#;&#x;"_qs, false},
        {"&#65", u"&#65"_qs, false},
        {"&#X41;", u"&#X41;"_qs, false},
        {"&#6 5;", u"&#6 5;"_qs, false},
        {"&#99999999999999999999;", u"&#99999999999999999999;"_qs, false},
        {"a & b; &#", u"a & b; &#"_qs, false},
        // A bad reference does not hide a good one after it.
        {"&#&#65;", u"&#A"_qs, true},
        // Literal 8-bit characters are widened through the system ANSI code page (1252).
        {Rs + "\x80&#33;\xe4", u"\u20ac!\u00e4"_qs, true},
        {"&\x80", u"&\u20ac"_qs, false},
        // Neither mark nor "&": nothing to decode, and no text.
        {"plain", u""_qs, false},
        {"", u""_qs, false},
    };
    for (const auto& c : cases) {
        QString text = u"stale"_qs;
        EXPECT_EQ(decodeCharRefs(c.encoded, text), c.result) << c.encoded.toStdString();
        EXPECT_EQ(text, c.text) << c.encoded.toStdString();

        const QString wide = QString::fromLatin1(c.encoded);
        if (!BasicsUnit::isAscii(c.encoded))
            continue;
        QString textW = u"stale"_qs;
        EXPECT_EQ(decodeCharRefsW(wide, textW), c.result) << c.encoded.toStdString();
        EXPECT_EQ(textW, c.text) << c.encoded.toStdString();
    }
    QString textW;
    EXPECT_TRUE(decodeCharRefsW(QChar(30) + u"\u0101&#38;"_qs, textW));
    EXPECT_EQ(textW, u"\u0101&"_qs);
}

TEST(WideSLUnitCharRefs, RoundTripKeepsEveryCodeUnit)
{
    QString all;
    for (int u = 0; u <= 0xFFFF; u += 7)
        all.append(QChar(static_cast<char16_t>(u)));
    all.append(u"&&#38;"_qs);
    QByteArray encoded;
    ASSERT_TRUE(encodeCharRefs(all, "&", {}, encoded, true));
    EXPECT_TRUE(BasicsUnit::isAscii(encoded));
    EXPECT_FALSE(encoded.mid(1).contains('\x1e'));
    QString back;
    EXPECT_TRUE(decodeCharRefs(encoded, back));
    EXPECT_EQ(back, all);
}

TEST(WideSLUnitCharRefs, DecodeOrConvertFallsBackToTheCodePage)
{
    const struct
    {
        AnsiString encoded;
        QString text;
    } cases[] = {
        {{"plain \xe4", CP_ACP}, u"plain \u00e4"_qs},     {{"plain \xc3\xa4", CP_UTF8}, u"plain \u00e4"_qs},
        {{Rs + "&#228;", CP_ACP}, u"\u00e4"_qs},          {{"&#70000;\xe4", CP_ACP}, u"&#70000;\u00e4"_qs},
        {{Rs + "\xc3\xa4&#38;", CP_UTF8}, u"\u00e4&"_qs}, {{}, u""_qs},
    };
    for (const auto& c : cases) {
        QString text = u"stale"_qs;
        decodeCharRefsOrConvert(c.encoded, text);
        EXPECT_EQ(text, c.text) << c.encoded.bytes.toStdString();
    }
}
