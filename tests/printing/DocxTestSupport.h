/*
 * Builds a minimal Word file for tests from raw body and header XML. writeDocx wraps both through
 * wordXml, adds the fixed parts that tie them together and hands all five to
 * DocxUnit::writePackage, whose result it returns. The XML goes in unchecked, so a test can also
 * write malformed or oversized content.
 */
#pragma once

#include "printing/DocxUnit.h"

#include <QByteArray>
#include <QString>

namespace morvek::test {

// root is the element name without its w: prefix. It fills both the opening and the closing tag,
// so it can't carry attributes. content is not escaped, and prefixes other than w: and r: must be
// declared inside it.
inline QByteArray wordXml(const QByteArray& root, const QByteArray& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:" + root +
           " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           content + "</w:" + root + ">";
}

// A small Word package: the body and one header, each given as the XML inside its root element.
inline bool writeDocx(const QString& path, const QByteArray& body, const QByteArray& header = "<w:p/>")
{
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/header1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    // This rId1 is the one the section's headerReference names. The rId1 in _rels/.rels does not
    // clash with it, as ids count only within their own relationships file.
    const QByteArray documentRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"header1.xml\"/></Relationships>";
    // Goes last in the body, where the format wants the final section's properties. Sizes are in
    // twentieths of a point: 11906 by 16838 is A4, and 1134 is a margin of 2 cm.
    const QByteArray section = "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
                               "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                               "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" "
                               "w:header=\"567\" w:footer=\"567\" w:gutter=\"0\"/></w:sectPr>";
    return DocxUnit::writePackage(
        path, {{QStringLiteral("[Content_Types].xml"), types},
               {QStringLiteral("_rels/.rels"), rels},
               {QStringLiteral("word/document.xml"), wordXml("document", "<w:body>" + body + section + "</w:body>")},
               {QStringLiteral("word/_rels/document.xml.rels"), documentRels},
               {QStringLiteral("word/header1.xml"), wordXml("hdr", header)}});
}

} // namespace morvek::test
