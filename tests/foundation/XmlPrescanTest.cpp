#include "foundation/XmlPrescan.h"

#include "tests/support/WideXml.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

XmlPrescan::TRules rules(bool tolerant, int maxAttributes = 0)
{
    XmlPrescan::TRules r;
    r.tolerant = tolerant;
    r.maxAttributes = maxAttributes;
    return r;
}

} // namespace

// What the gate decodes is the text the readers parse: every encoding XML allows, told by mark, by the zero
// bytes of the first '<' or by the declaration, comes out as the same text; what a format does not use, or bytes
// that are not in their encoding, are refused by a strict reader and read as far as they go by a tolerant one.
TEST(XmlPrescan, TextsAreReadInTheEncodingTheyDeclare)
{
    const QString doc = QStringLiteral("<a b=\"Süd\">Größe €</a>");
    for (const auto& encoding : morvek::test::WideXmlEncodings) {
        SCOPED_TRACE(encoding.name);
        const bool utf32 =
            encoding.encoding == QStringConverter::Utf32LE || encoding.encoding == QStringConverter::Utf32BE;
        const QByteArray bytes = morvek::test::encodedXml(doc, encoding);
        const XmlPrescan::TVerdict strict = XmlPrescan::judge(bytes, rules(false));
        EXPECT_EQ(strict.ok, !utf32) << strict.why.toStdString();
        EXPECT_EQ(strict.text, utf32 ? QString() : doc);
        const XmlPrescan::TVerdict tolerant = XmlPrescan::judge(bytes, rules(true));
        EXPECT_TRUE(tolerant.ok) << tolerant.why.toStdString();
        EXPECT_EQ(tolerant.text, doc);
    }
    const struct
    {
        const char* what;
        QByteArray bytes;
        const char* strict; // the text, or "!" and what the refusal says
        const char* tolerant;
    } cases[] = {
        {"UTF-8 with mark",
         "\xEF\xBB\xBF<a>S\xC3\xBC"
         "d</a>",
         "<a>Süd</a>", "<a>Süd</a>"},
        {"declared code page",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>S\xFC"
         "d \x80</a>",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>Süd €</a>",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>Süd €</a>"},
        {"undeclared code page",
         "<a>S\xFC"
         "d</a>",
         "!text that is not UTF-8", "<a>Süd</a>"},
        {"a wide encoding declared on 8-bit text",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>S\xC3\xBC"
         "d</a>",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>Süd</a>",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>Süd</a>"},
        {"unknown encoding",
         "<?xml version=\"1.0\" encoding=\"x-nothing\"?><a>S\xFC"
         "d</a>",
         "!unknown encoding x-nothing", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><a>Süd</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool tolerant : {false, true}) {
            const char* expected = tolerant ? c.tolerant : c.strict;
            const XmlPrescan::TVerdict verdict = XmlPrescan::judge(c.bytes, rules(tolerant));
            if (expected[0] == '!') {
                EXPECT_FALSE(verdict.ok);
                EXPECT_EQ(verdict.why, QString::fromUtf8(expected + 1));
                EXPECT_TRUE(verdict.text.isEmpty());
            } else {
                EXPECT_TRUE(verdict.ok) << verdict.why.toStdString();
                EXPECT_EQ(verdict.text, QString::fromUtf8(expected));
            }
        }
    }
}

// A document type declaration is refused in any encoding, however it is written into the text, while the same
// words inside a comment, a CDATA section or a processing instruction are none; the tolerant reader passes over
// every declaration, its internal subset too, as its parser does. Tags are counted and their attributes bounded
// where those hide no tag.
TEST(XmlPrescan, DeclarationsAreRefusedOrPassedOverAndTagsCountedOutsideWhatHidesThem)
{
    const struct
    {
        const char* what;
        const char* text;
        bool strictOk;
        bool tolerantOk;
        qint64 tags; // of the tolerant reading
    } cases[] = {
        {"document type", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"e\">]><a>&e;</a>", false, true, 1},
        {"external document type", "<!DOCTYPE a SYSTEM \"a.dtd\"><a><b/></a>", false, true, 2},
        {"a subset hiding tags", "<!DOCTYPE a [<!ENTITY e \"<b>]>\"> <!-- ]> ' --> ]><a/>", false, true, 1},
        {"quotes in the subset's instructions", "<!DOCTYPE a [<?n don't?><?n \"]>?><!ENTITY e \"'\">]><a><b/></a>",
         false, true, 2},
        {"quotes in the subset's comments", "<!DOCTYPE a [<!-- don't --><!ENTITY e \"]>\">]><a><b/></a>", false, true,
         2},
        {"after the root", "<a/><!DOCTYPE a>", false, true, 1},
        {"in the body", "<a><!ELEMENT b ANY></a>", false, true, 1},
        {"in a comment", "<!-- <!DOCTYPE a> --><a/>", true, true, 2},
        {"in a CDATA section", "<a><![CDATA[<!DOCTYPE a> <b \"]]></a>", true, true, 2},
        {"in a processing instruction", "<?pi <!DOCTYPE a> ' ?><a/>", true, true, 1},
        {"in an attribute value", "<a b=\"<!DOCTYPE\"/>", false, true, 1},
        {"three attributes", "<a x=\"1\" y='2' z=\"3\"><b/></a>", true, true, 2},
        {"four attributes", "<a x=\"1\" y='2' z=\"3\" w=\"4\"/>", false, false, 0},
        {"quotes in a value", "<a x=\"'\" y='\"' z=\"3\"/>", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = QString::fromUtf8(c.text);
        for (const auto& encoding : morvek::test::WideXmlEncodings) {
            SCOPED_TRACE(encoding.name);
            const XmlPrescan::TVerdict verdict =
                XmlPrescan::judge(morvek::test::encodedXml(text, encoding), rules(true, 3));
            EXPECT_EQ(verdict.ok, c.tolerantOk) << verdict.why.toStdString();
            if (c.tolerantOk) {
                EXPECT_EQ(verdict.startTags, c.tags);
            }
        }
        const XmlPrescan::TVerdict strict = XmlPrescan::judge(text.toUtf8(), rules(false, 3));
        EXPECT_EQ(strict.ok, c.strictOk);
        if (!c.strictOk) {
            EXPECT_EQ(strict.refusal, QString(c.what) == QLatin1String("four attributes")
                                          ? XmlPrescan::TRefusal::ManyAttributes
                                          : XmlPrescan::TRefusal::DocumentType);
        }
    }
}

// Why a text was refused is told to the user in the user's language.
TEST(XmlPrescan, RefusalsNameTheirReason)
{
    const struct
    {
        QByteArray bytes;
        XmlPrescan::TRefusal refusal;
        const char* reason;
    } cases[] = {
        {"<!DOCTYPE a><a/>", XmlPrescan::TRefusal::DocumentType, "sie erklärt einen Dokumenttyp"},
        {QByteArray("\xFF\xFE\0\0<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 20), XmlPrescan::TRefusal::Utf32,
         "sie ist in UTF-32 geschrieben, das das Format nicht verwendet"},
        {"<?xml version=\"1.0\" encoding=\"x-none\"?><a/>", XmlPrescan::TRefusal::UnknownEncoding,
         "sie nennt eine unbekannte Zeichenkodierung"},
        {"<a>\xFF</a>", XmlPrescan::TRefusal::NotInEncoding,
         "ihr Text ist nicht in der Zeichenkodierung geschrieben, die sie nennt"},
    };
    for (const auto& c : cases) {
        const XmlPrescan::TVerdict verdict = XmlPrescan::judge(c.bytes, rules(false));
        EXPECT_FALSE(verdict.ok);
        EXPECT_EQ(verdict.refusal, c.refusal);
        EXPECT_EQ(XmlPrescan::reasonText(verdict.refusal), QString::fromUtf8(c.reason));
    }
    EXPECT_EQ(XmlPrescan::reasonLine(QStringLiteral("x")), QStringLiteral("Grund: x."));
}
