#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <iterator>
#include <vector>

namespace morvek::test {

// The encodings besides UTF-8 an XML text may come in, with and without the byte-order mark that may tell them.
struct TXmlEncoding
{
    const char* name;
    QStringConverter::Encoding encoding;
    bool mark;
    // As its declaration names it.
    const char* declared;
};

inline const TXmlEncoding WideXmlEncodings[] = {
    {"UTF-16LE with mark", QStringConverter::Utf16LE, true, "UTF-16"},
    {"UTF-16BE without mark", QStringConverter::Utf16BE, false, "UTF-16"},
    {"UTF-32LE with mark", QStringConverter::Utf32LE, true, "UTF-32"},
    {"UTF-32BE without mark", QStringConverter::Utf32BE, false, "UTF-32"},
};

// UTF-8 and the wide encodings.
inline std::vector<TXmlEncoding> everyXmlEncoding()
{
    std::vector<TXmlEncoding> all{{"UTF-8", QStringConverter::Utf8, false, "UTF-8"}};
    all.insert(all.end(), std::begin(WideXmlEncodings), std::end(WideXmlEncodings));
    return all;
}

inline QByteArray encodedXml(const QString& text, const TXmlEncoding& e)
{
    QStringEncoder encoder(e.encoding, e.mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return encoder.encode(text);
}

// "<!DOCTYPE root [<!ATTLIST element a0 CDATA #IMPLIED ...>]>": a parser that reads declarations takes seconds
// over an attribute list of tens of thousands of entries before it can turn one away.
inline QString attributeListDeclaration(const QString& root, const QString& element, int entries)
{
    QString list;
    list.reserve(entries * 20);
    for (int i = 0; i < entries; ++i)
        list += QStringLiteral(" a%1 CDATA #IMPLIED").arg(i);
    return QStringLiteral("<!DOCTYPE ") + root + QStringLiteral(" [<!ATTLIST ") + element + list +
           QStringLiteral(">]>");
}

// "<!DOCTYPE root [<!ENTITY lol0 "lol"> <!ENTITY lol1 "&lol0;&lol0;..."> ...]>": ten entities each ten times
// the one before, so that "&lol9;" would expand to three gigabytes in a reader that expands entities.
inline QString entityBombDeclaration(const QString& root)
{
    QString subset = QStringLiteral("<!ENTITY lol0 \"lol\">");
    for (int i = 1; i <= 9; ++i)
        subset +=
            QStringLiteral("\n <!ENTITY lol%1 \"%2\">").arg(i).arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
    // A comment and a quoted '>' and ']' inside the subset end nothing.
    subset += QStringLiteral("\n <!-- ]> \" --> <!ENTITY trap \"]><Portier>\">");
    return QStringLiteral("<!DOCTYPE ") + root + QStringLiteral(" [\n ") + subset + QStringLiteral("\n]>\n");
}

// A subset whose processing instructions and comments hold quotes and "]>" of no declaration ("<?note don't?>"),
// and whose declarations hold them quoted: none of them ends the subset or runs on past it.
inline QString instructionsInSubsetDeclaration(const QString& root)
{
    return QStringLiteral("<!DOCTYPE ") + root +
           QStringLiteral(" [\n <?note don't?>\n <?note \"]> ?>\n <!-- it's ]> -->\n"
                          " <!ENTITY q \"it's ]>\"> <!ENTITY r '\"'>\n]>\n");
}

} // namespace morvek::test
