/*
 * Checks the conversion of GUIDs to and from text: what the writer produces must read back as the
 * same value, and input that departs from the braced form must give the null GUID.
 */
#include "foundation/GuidUnit.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(Guid, NewGuidsAreDistinctAndWrittenInTheBracedUpperCaseForm)
{
    QUuid a;
    QUuid b;
    GuidUnit::newGuid(a);
    GuidUnit::newGuid(b);
    EXPECT_FALSE(a.isNull());
    EXPECT_NE(a, b);
    QString text;
    GuidUnit::guidToText(text, a);
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(text.size(), 38);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")).match(text).hasMatch())
        << text.toStdString();
    EXPECT_EQ(GuidUnit::textToGuid(text), a);
    EXPECT_EQ(GuidUnit::textToGuid(text.toLower()), a);
}

TEST(Guid, NullGuidHasNoTextAndOnlyTheExactFormReads)
{
    EXPECT_EQ(GuidUnit::guidToText(QUuid()), QString());
    const QString good = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(GuidUnit::guidToText(GuidUnit::textToGuid(good)), good);
    // The entry with the misplaced hyphen still has 38 characters, so checking the length alone
    // would let it through.
    const char* bad[] = {
        "",
        "6F9619FF-8B86-D011-B42D-00C04FC964FF",    // no braces
        "{6F9619FF-8B86-D011-B42D-00C04FC964F}",   // one digit short
        "{6F9619FF-8B86-D011-B42D-00C04FC964FFF}", // one too many
        "{6F9619FF8B86-D011-B42D-00C04FC964FF0}",  // hyphen misplaced
        "{6F9619FG-8B86-D011-B42D-00C04FC964FF}",  // not hex
        "(6F9619FF-8B86-D011-B42D-00C04FC964FF)",
        " {6F9619FF-8B86-D011-B42D-00C04FC964FF}",
    };
    for (const char* text : bad) {
        // Starting from a non-null value shows that a failed read clears the output.
        QUuid guid = QUuid::createUuid();
        GuidUnit::textToGuid(guid, QString::fromLatin1(text));
        EXPECT_TRUE(guid.isNull()) << text;
    }
}
