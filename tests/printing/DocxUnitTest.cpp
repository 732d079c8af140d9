#include "printing/DocxUnit.h"

#include "foundation/TableUnit.h"
#include "tests/printing/DocxTestSupport.h"
#include "tests/support/ThreadTime.h"
#include "tests/support/WideXml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace DocxUnit;
using morvek::test::writeDocx;

namespace {

// The paragraphs of a part as their texts, "[br]" and "[tab]" for breaks and tabs, bold text in "*...*".
QStringList paragraphs(const QByteArray& xml)
{
    QStringList result;
    QXmlStreamReader reader(xml);
    QString current;
    bool inParagraph = false;
    bool bold = false;
    bool inText = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const QStringView name = reader.qualifiedName();
        if (reader.isStartElement()) {
            if (name == QLatin1String("w:p")) {
                current.clear();
                inParagraph = true;
            } else if (name == QLatin1String("w:r")) {
                bold = false;
            } else if (name == QLatin1String("w:b")) {
                bold = true;
            } else if (name == QLatin1String("w:t")) {
                inText = true;
            } else if (name == QLatin1String("w:br")) {
                current += QStringLiteral("[br]");
            } else if (name == QLatin1String("w:tab") && inParagraph) {
                current += QStringLiteral("[tab]");
            }
        } else if (reader.isEndElement()) {
            if (name == QLatin1String("w:p")) {
                result << current;
                inParagraph = false;
            } else if (name == QLatin1String("w:t")) {
                inText = false;
            }
        } else if (reader.isCharacters() && inText) {
            current +=
                bold ? QStringLiteral("*") + reader.text().toString() + QLatin1Char('*') : reader.text().toString();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return result;
}

class DocxUnitTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(DocxUnitTest, TokensSplitOverRunsAreReplacedInBodyAndHeaderWithTheFirstRunsFormat)
{
    const QByteArray body = "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Datum: #Da</w:t></w:r>"
                            "<w:r><w:t>t</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
                            "<w:r><w:rPr><w:i/></w:rPr><w:t>um#, Ende #Datum#</w:t></w:r></w:p>"
                            "<w:p><w:r><w:t>#Da</w:t></w:r><w:r><w:tab/><w:t>tum#</w:t></w:r></w:p>";
    ASSERT_TRUE(writeDocx(path("a.docx"), body, "<w:p><w:r><w:t>Stand #Datum#</w:t></w:r></w:p>"));
    TDocxDocument doc;
    ASSERT_TRUE(doc.load(path("a.docx")));
    EXPECT_TRUE(doc.contains(QStringLiteral("#Datum#")));
    EXPECT_EQ(doc.replaceAll(QStringLiteral("#Datum#"), QStringLiteral("05.03.2024")), 3);
    EXPECT_FALSE(doc.contains(QStringLiteral("#Datum#")));
    // A tab between the halves is not part of a token.
    EXPECT_EQ(paragraphs(doc.partBytes(QStringLiteral("word/document.xml"))),
              (QStringList{QStringLiteral("*Datum: 05.03.2024*, Ende 05.03.2024"), QStringLiteral("#Da[tab]tum#")}));
    EXPECT_EQ(paragraphs(doc.partBytes(QStringLiteral("word/header1.xml"))),
              QStringList{QStringLiteral("Stand 05.03.2024")});
}

TEST_F(DocxUnitTest, ValuesAreLiteralTextWithBreaksAndTabsAndNoControlCharacters)
{
    ASSERT_TRUE(writeDocx(path("a.docx"), "<w:p><w:r><w:t>[#P#] [#P#]</w:t></w:r></w:p>"));
    TDocxDocument doc;
    ASSERT_TRUE(doc.load(path("a.docx")));
    EXPECT_EQ(doc.replaceAll(QStringLiteral("#P#"), QStringLiteral("Meier <Jr> & \"Co\"\r\nZeile\t2\x01\x0b #P#")), 2);
    const QByteArray xml = doc.partBytes(QStringLiteral("word/document.xml"));
    const QString one = QStringLiteral("Meier <Jr> & \"Co\"[br]Zeile[tab]2 #P#");
    EXPECT_EQ(paragraphs(xml), QStringList{QLatin1Char('[') + one + QStringLiteral("] [") + one + QLatin1Char(']')});
    EXPECT_TRUE(xml.contains("Meier &lt;Jr&gt; &amp; &quot;Co&quot;") || xml.contains("Meier &lt;Jr&gt; &amp; \"Co\""));
    EXPECT_FALSE(xml.contains('\x01'));
}

TEST_F(DocxUnitTest, TableTakesTheTokensPlaceInASplitParagraph)
{
    const QByteArray body =
        "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
        "<w:r><w:rPr><w:i/></w:rPr><w:t>Vor #Key</w:t></w:r><w:r><w:t>Table# nach</w:t></w:r></w:p>";
    ASSERT_TRUE(writeDocx(path("a.docx"), body));
    TTable table;
    table.getRow(0)->kind = rkHeader;
    table.setCellText(0, 0, QStringLiteral("Schlüssel"));
    table.setCellText(1, 0, QStringLiteral("Anzahl"));
    for (int c = 0; c < 5; ++c)
        table.setCellText(c, 1, c == 2 ? QString() : QStringLiteral("r1c%1").arg(c));
    table.getRow(1)->getCell(4)->kind = ckInteger;
    table.getRow(1)->getCell(4)->value = 12;
    for (int c = 0; c < 3; ++c)
        table.setCellText(c, 2, QStringLiteral("r2c%1").arg(c));
    TDocxDocument doc;
    ASSERT_TRUE(doc.load(path("a.docx")));
    ASSERT_TRUE(doc.insertTable(QStringLiteral("#KeyTable#"), table));
    EXPECT_FALSE(doc.contains(QStringLiteral("#KeyTable#")));
    ASSERT_TRUE(doc.save(path("b.docx")));

    TDocxDocument back;
    ASSERT_TRUE(back.load(path("b.docx")));
    const QByteArray xml = back.partBytes(QStringLiteral("word/document.xml"));
    EXPECT_EQ(paragraphs(xml), (QStringList{QStringLiteral("Vor "),
                                            QStringLiteral("*Schlüssel*"),
                                            QStringLiteral("*Anzahl*"),
                                            {},
                                            {},
                                            {},
                                            QStringLiteral("r1c0"),
                                            QStringLiteral("r1c1"),
                                            {},
                                            QStringLiteral("r1c3"),
                                            QStringLiteral("12"),
                                            QStringLiteral("r2c0"),
                                            QStringLiteral("r2c1"),
                                            QStringLiteral("r2c2"),
                                            {},
                                            {},
                                            QStringLiteral(" nach")}));
    EXPECT_EQ(xml.count("<w:tbl>"), 1);
    EXPECT_EQ(xml.count("<w:tr>"), 3);
    EXPECT_EQ(xml.count("<w:tc>"), 15);
    EXPECT_EQ(xml.count("<w:gridCol "), 5);
    EXPECT_EQ(xml.count("w:val=\"single\""), 6);
    // Only the number is right-aligned; both halves of the paragraph keep its alignment.
    EXPECT_EQ(xml.count("<w:jc w:val=\"right\"/>"), 1);
    EXPECT_EQ(xml.count("<w:jc w:val=\"center\"/>"), 2);
    EXPECT_LT(xml.indexOf("Vor "), xml.indexOf("<w:tbl>"));
    EXPECT_LT(xml.indexOf("</w:tbl>"), xml.indexOf(" nach"));
    EXPECT_EQ(xml.count("<w:i/>"), 2); // both halves of the cut run keep its format
    EXPECT_LT(xml.indexOf("</w:tbl>"), xml.indexOf("<w:sectPr>"));
}

TEST_F(DocxUnitTest, SavingRewritesOnlyChangedPartsAndRefusesWhatIsNoWordPackage)
{
    ASSERT_TRUE(writeDocx(path("a.docx"), "<w:p><w:r><w:t>#A#</w:t></w:r></w:p>"));
    TDocxDocument doc;
    ASSERT_TRUE(doc.load(path("a.docx")));
    const QByteArray header = doc.partBytes(QStringLiteral("word/header1.xml"));
    EXPECT_EQ(doc.replaceAll(QStringLiteral("#A#"), QStringLiteral("x")), 1);
    EXPECT_TRUE(doc.isPartChanged(QStringLiteral("word/document.xml")));
    EXPECT_FALSE(doc.isPartChanged(QStringLiteral("word/header1.xml")));
    ASSERT_TRUE(doc.save(path("b.docx")));
    TDocxDocument back;
    ASSERT_TRUE(back.load(path("b.docx")));
    EXPECT_EQ(back.partBytes(QStringLiteral("word/header1.xml")), header);
    EXPECT_EQ(paragraphs(back.partBytes(QStringLiteral("word/document.xml"))), QStringList{QStringLiteral("x")});

    QFile plain(path("plain.docx"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a package");
    plain.close();
    EXPECT_FALSE(doc.load(path("plain.docx")));
    EXPECT_FALSE(doc.isLoaded());
    ASSERT_TRUE(DocxUnit::writePackage(
        path("dtd.docx"), {{QStringLiteral("word/document.xml"), "<!DOCTYPE d [<!ENTITY a \"aaaa\">]><d>&a;</d>"}}));
    EXPECT_FALSE(doc.load(path("dtd.docx")));
    EXPECT_FALSE(doc.load(path("missing.docx")));
}

// A refused template says why, in the user's language: not a package, larger than is read, a part that declares
// a document type (the same line a vendor export carries) or carries too many attributes, one of more elements
// than are read, one whose content is damaged.
TEST_F(DocxUnitTest, ARefusalNamesItsReason)
{
    QFile plain(path("plain.docx"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a package");
    plain.close();
    ASSERT_TRUE(writeDocx(path("doctype.docx"), "<w:p><w:r><w:t>#A#</w:t></w:r></w:p>"));
    {
        TDocxDocument doc;
        ASSERT_TRUE(doc.load(path("doctype.docx")));
        EXPECT_TRUE(doc.refusal().isEmpty());
        QByteArray body = doc.partBytes(QStringLiteral("word/document.xml"));
        body.insert(body.indexOf("<w:document"), "<!DOCTYPE Export SYSTEM \"export.dtd\">\r\n");
        ASSERT_TRUE(DocxUnit::writePackage(path("doctype.docx"), {{QStringLiteral("word/document.xml"), body}}));
    }
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += " a" + QByteArray::number(i) + "=\"x\"";
    ASSERT_TRUE(writeDocx(path("attributes.docx"), "<w:p" + many + "/>"));
    const struct
    {
        QString file;
        const char* reason;
    } cases[] = {
        {path("plain.docx"), "sie ist kein lesbares Word-Dokument"},
        {path("missing.docx"), "sie ist kein lesbares Word-Dokument"},
        {path("doctype.docx"), "sie erklärt einen Dokumenttyp"},
        {path("attributes.docx"), "ein Element trägt mehr Attribute, als gelesen werden"},
        {QStringLiteral(MORVEK_TEST_DATA "/printing/hostile-node-bomb.docx"),
         "sie enthält mehr Elemente, als gelesen werden"},
        {QStringLiteral(MORVEK_TEST_DATA "/printing/hostile-deep-run.docx"), "ihr Inhalt ist fehlerhaft"},
        {QStringLiteral(MORVEK_TEST_DATA "/printing/hostile-paragraph-in-text.docx"), "ihr Inhalt ist fehlerhaft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TDocxDocument doc;
        EXPECT_FALSE(doc.load(c.file));
        EXPECT_EQ(doc.refusal(), QString::fromUtf8(c.reason));
    }
}

// Hostile templates: a run nested 100,000 deep, a body inflating far beyond any template, and a body of
// 600,000 empty runs whose tree would cost many times its bytes. Each is refused without a crash and without
// building what it asks for: in a small part of a second of this thread's own time.
TEST_F(DocxUnitTest, HostileTemplatesAreRefused)
{
    for (const char* name : {"hostile-deep-run.docx", "hostile-text-bomb.docx", "hostile-node-bomb.docx"}) {
        SCOPED_TRACE(name);
        TDocxDocument doc;
        const qint64 spent = morvek::test::leastThreadCpuMs(
            3, [&] { EXPECT_FALSE(doc.load(QStringLiteral(MORVEK_TEST_DATA "/printing/") + name)); });
        EXPECT_LT(spent, 150);
        EXPECT_FALSE(doc.isLoaded());
        EXPECT_FALSE(doc.contains(QStringLiteral("#A#")));
    }
    // A tag whose '>' was lost does not hide the tags after it from the count: every '<' begins markup, so a
    // template of more elements than the bound is refused before parsing, however broken its end.
    {
        const QByteArray tags = QByteArray("<w:r/>").repeated(480000) + QByteArray("<w:r/").repeated(100000);
        ASSERT_TRUE(writeDocx(path("lost.docx"), "<w:p>" + tags + "></w:p>"));
        TDocxDocument doc;
        EXPECT_LT(morvek::test::leastThreadCpuMs(3, [&] { EXPECT_FALSE(doc.load(path("lost.docx"))); }), 150);
    }
    // Nesting as deep as real documents go still loads, and its text is found across the levels.
    QByteArray deep = "<w:p><w:r>";
    for (int i = 0; i < 200; ++i)
        deep += "<w:r>";
    deep += "<w:t>#A#</w:t>";
    for (int i = 0; i < 200; ++i)
        deep += "</w:r>";
    deep += "</w:r></w:p>";
    ASSERT_TRUE(writeDocx(path("deep.docx"), deep));
    TDocxDocument doc;
    ASSERT_TRUE(doc.load(path("deep.docx")));
    EXPECT_TRUE(doc.contains(QStringLiteral("#A#")));
}

// A text element holds text only. A paragraph inside one was filled after the outer text had replaced it (and
// freed it): such templates are refused, whether the shape stands in the body or in a header.
TEST_F(DocxUnitTest, AnElementInsideATextElementIsRefused)
{
    const QByteArray nested = "<w:p><w:r><w:t><w:p><w:r><w:t>#NAME#</w:t></w:r></w:p></w:t></w:r></w:p>";
    const struct
    {
        const char* name;
        QByteArray body;
        QByteArray header;
    } cases[] = {
        {"body.docx", nested, "<w:p/>"},
        {"header.docx", "<w:p><w:r><w:t>#NAME#</w:t></w:r></w:p>", nested},
        {"run.docx", "<w:p><w:r><w:t>#NA<w:r/>ME#</w:t></w:r></w:p>", "<w:p/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeDocx(path(QLatin1String(c.name)), c.body, c.header));
        TDocxDocument doc;
        EXPECT_FALSE(doc.load(path(QLatin1String(c.name))));
        EXPECT_EQ(doc.replaceAll(QStringLiteral("#NAME#"), QStringLiteral("x")), 0);
    }
    TDocxDocument doc;
    EXPECT_FALSE(doc.load(QStringLiteral(MORVEK_TEST_DATA "/printing/hostile-paragraph-in-text.docx")));
    EXPECT_EQ(doc.replaceAll(QStringLiteral("#NAME#"), QStringLiteral("x")), 0);
}

// The XML reader compares an element's attributes pair by pair: 80,000 on one paragraph took it many seconds.
// An element with more attributes than a document's root declares namespaces is refused before any parsing.
TEST_F(DocxUnitTest, AnElementWithTooManyAttributesIsRefusedBeforeParsing)
{
    const auto attributes = [](int count) {
        QByteArray a;
        for (int i = 0; i < count; ++i)
            a += " a" + QByteArray::number(i) + "=\"x>'\"";
        return a;
    };
    const struct
    {
        int count;
        bool loads;
    } cases[] = {{128, true}, {129, false}, {80000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(writeDocx(path("a.docx"), "<w:p" + attributes(c.count) + "><w:r><w:t>#A#</w:t></w:r></w:p>"));
        const qint64 start = morvek::test::threadCpuMs();
        TDocxDocument doc;
        EXPECT_EQ(doc.load(path("a.docx")), c.loads);
        EXPECT_LT(morvek::test::threadCpuMs() - start, 1000);
        EXPECT_EQ(doc.contains(QStringLiteral("#A#")), c.loads);
    }
    // A quote without its pair in a comment, a CDATA section or a processing instruction is no attribute value:
    // the element after it is still counted, and a template with such a quote and few attributes still loads.
    const struct
    {
        const char* where;
        QByteArray before;
    } hiding[] = {
        {"comment", "<!-- <x \" -->"},
        {"comment with a single quote", "<!-- <x ' -->"},
        {"CDATA section", "<w:p><w:r><w:t><![CDATA[<x \"]]></w:t></w:r></w:p>"},
        {"processing instruction", "<?note <x \" ?>"},
    };
    for (const auto& h : hiding) {
        SCOPED_TRACE(h.where);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.count);
            ASSERT_TRUE(writeDocx(path("h.docx"),
                                  h.before + "<w:p" + attributes(c.count) + "><w:r><w:t>#A#</w:t></w:r></w:p>"));
            const qint64 start = morvek::test::threadCpuMs();
            TDocxDocument doc;
            EXPECT_EQ(doc.load(path("h.docx")), c.loads);
            EXPECT_LT(morvek::test::threadCpuMs() - start, 1000);
        }
    }
}

} // namespace

// The XML reader reads a whole document type declaration before it hands one over: attribute lists of tens of
// thousands of entries took it seconds to minutes. A Word part never carries one, in the body or in a header, in
// UTF-8 or written in UTF-16 or UTF-32 (where the bytes "<!" never stand together), and the template is refused
// before anything parses it; the same words in a comment are no declaration.
TEST_F(DocxUnitTest, ADocumentTypeDeclarationIsRefusedBeforeParsing)
{
    const QString declaration =
        morvek::test::attributeListDeclaration(QStringLiteral("w:document"), QStringLiteral("w:p"), 40000);
    const QString body = QStringLiteral("<w:p><w:r><w:t>#A#</w:t></w:r></w:p>");
    const auto prolog = [](const char* encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>\r\n")
            .arg(QLatin1String(encoding));
    };
    const QString root = QStringLiteral("<w:document "
                                        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                        "<w:body>") +
                         body + QStringLiteral("</w:body></w:document>");
    ASSERT_TRUE(writeDocx(path("plain.docx"), body.toUtf8()));
    TDocxDocument plain;
    ASSERT_TRUE(plain.load(path("plain.docx")));
    const QString header = QString::fromUtf8(plain.partBytes(QStringLiteral("word/header1.xml")));
    const QString headerRoot = header.mid(header.indexOf(QLatin1String("<w:hdr")));
    const std::vector<morvek::test::TXmlEncoding> encodings = morvek::test::everyXmlEncoding();
    // A package of parts in one encoding: the body and the header as given.
    const auto package = [&](const QString& name, const morvek::test::TXmlEncoding& encoding, const QString& document,
                             const QString& headerPart) {
        std::vector<std::pair<QString, QByteArray>> parts;
        for (const char* entry : {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                  "word/_rels/document.xml.rels", "word/header1.xml"}) {
            const QString part = QString::fromLatin1(entry);
            parts.emplace_back(
                part, part == QLatin1String("word/document.xml")  ? morvek::test::encodedXml(document, encoding)
                      : part == QLatin1String("word/header1.xml") ? morvek::test::encodedXml(headerPart, encoding)
                                                                  : plain.partBytes(part));
        }
        return DocxUnit::writePackage(path(name), parts);
    };
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        const struct
        {
            const char* where;
            QString document;
            QString header;
        } cases[] = {
            {"body", prolog(encoding.declared) + declaration + root, prolog(encoding.declared) + headerRoot},
            {"body without prolog", declaration + root, headerRoot},
            {"header", prolog(encoding.declared) + root, prolog(encoding.declared) + declaration + headerRoot},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.where);
            ASSERT_TRUE(package(QStringLiteral("dtd.docx"), encoding, c.document, c.header));
            const qint64 start = morvek::test::threadCpuMs();
            TDocxDocument doc;
            EXPECT_FALSE(doc.load(path("dtd.docx")));
            EXPECT_LT(morvek::test::threadCpuMs() - start, 150);
            EXPECT_FALSE(doc.contains(QStringLiteral("#A#")));
        }
    }
    // Without the declaration a template in UTF-16 fills as one in UTF-8 does; UTF-32 is no encoding of the
    // format.
    for (const auto& encoding : morvek::test::WideXmlEncodings) {
        SCOPED_TRACE(encoding.name);
        ASSERT_TRUE(package(QStringLiteral("wide.docx"), encoding, prolog(encoding.declared) + root,
                            prolog(encoding.declared) + headerRoot));
        TDocxDocument doc;
        const bool utf16 =
            encoding.encoding == QStringConverter::Utf16LE || encoding.encoding == QStringConverter::Utf16BE;
        ASSERT_EQ(doc.load(path("wide.docx")), utf16);
        if (!utf16)
            continue;
        EXPECT_EQ(doc.replaceAll(QStringLiteral("#A#"), QStringLiteral("Süd")), 1);
        EXPECT_EQ(paragraphs(doc.partBytes(QStringLiteral("word/document.xml"))), QStringList{QStringLiteral("Süd")});
    }
    ASSERT_TRUE(writeDocx(path("comment.docx"),
                          "<!-- <!DOCTYPE w:document [<!ATTLIST w:p a CDATA #IMPLIED>]> -->" + body.toUtf8()));
    TDocxDocument commented;
    EXPECT_TRUE(commented.load(path("comment.docx")));
    EXPECT_TRUE(commented.contains(QStringLiteral("#A#")));
}
