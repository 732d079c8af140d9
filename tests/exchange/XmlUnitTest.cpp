/*
 * Checks the parser, the node tree and the writer in memory. Parse results are turned into short
 * strings by shape and compared with tables of expected ones, since the parser accepts broken
 * markup and the exact tree it makes is the behaviour to keep. Writer tests compare whole texts,
 * including tabs and line ends. The rest covers node changes and id numbers, limits on nesting,
 * and devices that run full.
 */
#include "exchange/XmlDataFile.h"
#include "foundation/BasicsUnit.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QString written(TVelmoXmlFile& doc)
{
    // Without a device nothing is flushed on the way, so the buffer holds the whole text at the
    // end.
    TLongUnicodeString buffer;
    doc.root()->writeTo(buffer, QString(), nullptr);
    return buffer.getText();
}

// The tree as a compact text: name, attributes in brackets, text in quotes, children in braces.
QString shape(const TVelmoXmlNode* node)
{
    QString out = node->getName();
    node->getAttribute(QStringLiteral("x")); // the attribute text is rebuilt from the parsed list
    const QString attrs = node->attributeText();
    if (!attrs.isEmpty())
        out += QLatin1Char('[') + attrs + QLatin1Char(']');
    if (node->isEmptyElement())
        out += QLatin1Char('/');
    if (!node->text().isEmpty())
        out += QLatin1Char('"') + node->text() + QLatin1Char('"');
    if (node->childCount() > 0) {
        out += QLatin1Char('{');
        // Calls itself for the children, so a{b"t"} means an element a whose child b has the text
        // t.
        for (int i = 0; i < node->childCount(); ++i)
            out += (i ? QStringLiteral(",") : QString()) + shape(node->child(i));
        out += QLatin1Char('}');
    }
    return out;
}

QString parsedShape(const QString& text, bool html = false, bool* error = nullptr)
{
    TVelmoXmlFile doc;
    doc.htmlMode = html;
    doc.parseText(text);
    if (error)
        *error = doc.error;
    // Only the elements under the root are shown, joined by commas. Text directly under the root
    // is left out, so "no markup here" gives an empty string.
    QString out;
    for (int i = 0; i < doc.root()->childCount(); ++i)
        out += (i ? QStringLiteral(",") : QString()) + shape(doc.root()->child(i));
    return out;
}

struct ParseCase
{
    const char* input;
    bool html;
    const char* shape;
    bool error;
};

TEST(XmlUnit, ParsesTolerantlyAsTheTreeShows)
{
    // Some rows need a second look. References are decoded once, so &amp;amp; gives &amp;, and
    // &#70000;, beyond 16 bits, stays as written. Empty and valueless attributes vanish. A tag
    // ends at the first ">", even inside quotes: w="a>b" leaves b"> as text. A tab doesn't end a
    // name, so </a> fails to match and sets the error. In HTML mode text after a child goes into a
    // span, br needs no end tag, and messages on wrong end tags become div elements in the tree.
    const ParseCase cases[] = {
        // An element left with nothing vanishes, and so does its parent once emptied.
        {"<a><b/></a>", false, "", false},
        {"<a><b></b></a>", false, "", false},
        {"<a x=\"1\"><b/></a>", false, "a[x=\"1\"]", false},
        {"<a><b y=\"2\"/></a>", false, "a{b[y=\"2\"]/}", false},
        {"<a>x<!-- note -->y</a>", false, "a\"xy\"", false},
        {"<a><![CDATA[<&>]]></a>", false, "a\"<&>\"", false},
        {"<a><b>t</></a>", false, "a{b\"t\"}", false},
        {"<a><b>t</c></b></a>", false, "a{b\"t\"}", true},
        {"<a>  a &amp;amp; b \r\n</a>", false, "a\"  a &amp; b \"", false},
        {"<a>&#65;&#x42;&#70000;&lt;&unknown;</a>", false, "a\"AB&#70000;<&unknown;\"", false},
        {"<a x='1' y=2 z=\"\" w>t</a>", false, "a[x=\"1\" y=\"2\"]\"t\"", false},
        {"<a w=\"a>b\">c</a>", false, "a\"b\">c\"", false},
        {"<a\tb=\"1\">t</a>", false, "a\tb=\"1\"\"t\"", true},
        {"no markup here", false, "", false},
        {"\xEF\xBB\xBF junk <?xml version=\"1.0\"?><r>t</r> trailing", false, "r\"t\"", false},
        {"<p><br>t</p>", true, "p{br/,span\"t\"}", false},
        {"<P><BR>t</P>", true, "P{BR/,span\"t\"}", false},
        {"<b>t</c>", true, "b{div\"Unexpected end tag /c, need /b\",/c{div\"Unexpected tag: /c\"},span\"t\"}", true},
    };
    for (const ParseCase& c : cases) {
        bool error = false;
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(parsedShape(input, c.html, &error).toStdString(), c.shape) << c.input;
        EXPECT_EQ(error, c.error) << c.input;
    }
}

TEST(XmlUnit, UnquotedValueAndEntitiesInAttributes)
{
    TVelmoXmlFile doc;
    // The three values are quoted, bare, and in single quotes with spaces around the equals sign.
    // The bare one ends at the space, before its &lt; is decoded. Names are found whatever their
    // case, as the lookup of "N" shows.
    doc.parseText(QStringLiteral("<a n=\"x &amp;amp; &quot;y&quot;\" m=v&lt;w k = 'q'>t</a>"));
    const TVelmoXmlNode* a = doc.getTopElement();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getAttribute(QStringLiteral("N")), QStringLiteral("x &amp; \"y\""));
    EXPECT_EQ(a->getAttribute(QStringLiteral("m")), QStringLiteral("v<w"));
    EXPECT_EQ(a->getAttribute(QStringLiteral("k")), QStringLiteral("q"));
}

struct WriteCase
{
    const char* input;
    const char* output;
};

TEST(XmlUnit, WritesIndentedWithShortFormsAndCData)
{
    // The short form is kept from the input: <b/> is written with " />", while <a></a> keeps its
    // end tag. Text with "]]>" comes out escaped, as that would close a CDATA section. Attributes
    // in single quotes are rewritten in double ones, so a quote inside becomes &quot;.
    const WriteCase cases[] = {
        {"<a><b y=\"2\"/></a>", "<a>\r\n\t<b y=\"2\" />\r\n</a>\r\n"},
        {"<a><![CDATA[<&>]]></a>", "<a><![CDATA[<&>]]></a>\r\n"},
        {"<a>]]&gt;&lt;</a>", "<a>]]&gt;&lt;</a>\r\n"},
        // Children first, the element's own text right before its closing tag.
        {"<a>t<b>u</b></a>", "<a>\r\n\t<b>u</b>\r\nt</a>\r\n"},
        {"<a x=\"1\"></a>", "<a x=\"1\"></a>\r\n"},
        {"<a x='&lt;\"'>t</a>", "<a x=\"&lt;&quot;\">t</a>\r\n"},
    };
    for (const WriteCase& c : cases) {
        TVelmoXmlFile doc;
        doc.parseText(QString::fromUtf8(c.input));
        doc.getTopElement()->getAttribute(QStringLiteral("x")); // the attributes are rebuilt from the list
        EXPECT_EQ(written(doc), QString::fromUtf8(c.output)) << c.input;
    }
}

TEST(XmlUnit, NodeOperationsKeepTheDocumentInStep)
{
    TVelmoXmlFile doc;
    doc.parseText(QStringLiteral("<r><t id=\"ds3\"><id>x</id></t><t><f>1</f></t><u id=\"a9\"/></r>"));
    EXPECT_FALSE(doc.modified);
    TVelmoXmlNode* r = doc.getTopElement();
    EXPECT_EQ(r->getChildren(QStringLiteral("t")).size(), 2u);
    EXPECT_TRUE(r->getChildren(QStringLiteral("nowhere")).empty());
    EXPECT_EQ(r->findChild(QStringLiteral("nowhere")), nullptr);
    // The number is read from the digits of any id, whatever letters come before them, so a9
    // counts above ds3.
    EXPECT_EQ(doc.getHighestNumber(), 9);
    EXPECT_EQ(r->findById(QStringLiteral("a9"))->getName(), QStringLiteral("u"));
    TVelmoXmlNode* second = r->child(1);
    EXPECT_EQ(second->getValue(QStringLiteral("f")), QStringLiteral("1"));
    // A value goes where the field already is: f stays a child element and gets the new text,
    // while g, not there yet, becomes an attribute.
    second->setValue(QStringLiteral("f"), QStringLiteral("2"));
    second->setValue(QStringLiteral("g"), QStringLiteral("3"));
    EXPECT_EQ(second->getChildText(QStringLiteral("f")), QStringLiteral("2"));
    EXPECT_EQ(second->getAttribute(QStringLiteral("g")), QStringLiteral("3"));
    EXPECT_TRUE(doc.modified);
    QStringList names;
    second->collectFieldNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("f"), QStringLiteral("g")}));

    // The highest number follows ids as they are set and removed.
    second->setAttribute(QStringLiteral("id"), QStringLiteral("ds40"));
    EXPECT_EQ(doc.getHighestNumber(), 40);
    // Lowering ds40 to ds4 gives 9 again, from a9, so the highest number can't be a mark that only
    // rises. Once a9 is removed below, it falls to 4.
    second->setAttribute(QStringLiteral("id"), QStringLiteral("ds4"));
    EXPECT_EQ(doc.getHighestNumber(), 9);
    r->removeChild(r->findById(QStringLiteral("a9")));
    EXPECT_EQ(doc.getHighestNumber(), 4);
    EXPECT_EQ(r->findById(QStringLiteral("a9")), nullptr);
    // An element that has an id keeps it; only one without gets a new id. For a Table that is "ta"
    // and 16 more characters.
    const QString made = r->child(0)->ensureId(QString());
    EXPECT_EQ(made, QStringLiteral("ds3"));
    TVelmoXmlNode* fresh = r->addChild(QStringLiteral("Table"));
    EXPECT_TRUE(fresh->ensureId(QString()).startsWith(QLatin1String("ta")));
    EXPECT_EQ(fresh->ensureId(QString()).size(), 18);
}

// Hostile input: nothing outside the text is read, nothing expanded, and nesting is bounded.
TEST(XmlUnit, DeclarationsAreSkippedAndDepthIsBounded)
{
    const QString external = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM "
                                            "\"file:///etc/passwd\">]><r>&x;</r>");
    EXPECT_EQ(parsedShape(external), QStringLiteral("r\"&x;\""));
    QString laughs = QStringLiteral("<!DOCTYPE lolz [<!ENTITY lol \"lol\">");
    // Each entity stands for ten of the one before, so lol9 would expand to 10^9 times "lol",
    // about 3 billion characters. For i = 1 the number is left out and the entity refers to lol
    // itself.
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY lol%1 \"%2\">")
                      .arg(i)
                      .arg(QStringLiteral("&lol%1;").arg(i - 1 ? QString::number(i - 1) : QString()).repeated(10));
    laughs += QStringLiteral("]><lolz>&lol9;</lolz>");
    EXPECT_EQ(parsedShape(laughs), QStringLiteral("lolz\"&lol9;\""));

    const auto nested = [](int depth) {
        return QStringLiteral("<a>").repeated(depth) + QStringLiteral("t") + QStringLiteral("</a>").repeated(depth);
    };
    TVelmoXmlFile doc;
    // The limit itself is still allowed. The loop below counts the levels from under the root, so
    // the root is not one of them.
    doc.parseText(nested(XmlUnit::MaxDepth));
    EXPECT_FALSE(doc.tooDeep);
    EXPECT_FALSE(doc.error);
    const TVelmoXmlNode* n = doc.root();
    int depth = 0;
    while (n->childCount() > 0) {
        n = n->child(0);
        ++depth;
    }
    EXPECT_EQ(depth, XmlUnit::MaxDepth);
    EXPECT_EQ(n->text(), QStringLiteral("t"));
    doc.parseText(nested(10000));
    EXPECT_TRUE(doc.tooDeep);
    // Too deep and malformed are separate findings: this text is balanced, so only tooDeep is set.
    // The misplaced end tags further down set both.
    EXPECT_FALSE(doc.error);
    doc.parseText(QStringLiteral("<a>").repeated(10000));
    EXPECT_TRUE(doc.tooDeep);
    // Misplaced end tags nest too, and are bounded the same way.
    doc.parseText(QStringLiteral("<a>") + QStringLiteral("</b>").repeated(10000));
    EXPECT_TRUE(doc.tooDeep);
    EXPECT_TRUE(doc.error);
}

// A device that takes a number of bytes and then refuses.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        // A write is taken whole or refused whole. A refused one leaves the room unchanged, so a
        // smaller write after it could still succeed.
        if (len > m_room)
            return -1;
        m_room -= len;
        return len;
    }

private:
    // Bytes that can still be taken.
    qint64 m_room;
};

TEST(XmlUnit, BlockFlushReportsAWriteError)
{
    TVelmoXmlFile doc;
    TVelmoXmlNode* top = doc.ensureTopElement(QStringLiteral("DatabaseFile"), QStringLiteral("TABLES"));
    for (int i = 0; i < 20000; ++i)
        top->addNamedChild(QStringLiteral("Ds"))->setAttribute(QStringLiteral("id"), QStringLiteral("ds%1").arg(i));
    FailingDevice full(1000);
    TLongUnicodeString buffer;
    // With a device the text is passed on in blocks, and a refused block must reach the caller
    // through the recursion as false.
    EXPECT_FALSE(doc.root()->writeTo(buffer, QString(), &full));
    FailingDevice roomy(100000000);
    EXPECT_TRUE(doc.writeDocument(roomy));
    // Two bytes are less than the three of the UTF-8 mark, so the failure comes before any element
    // is written.
    FailingDevice noMark(2);
    EXPECT_FALSE(doc.writeDocument(noMark));
}

} // namespace
