#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>
#include <memory>
#include <utility>
#include <vector>

class TTable;

namespace DocxUnit {

// One node of a document part, kept lexically (qualified names, namespace declarations as attributes), so
// that what we do not touch is written back as it was read.
struct TXmlNode
{
    enum Kind
    {
        Element,
        Text,
        Comment,
        Instruction
    };
    Kind kind = Element;
    QString name; // element: qualified name; instruction: target
    QXmlStreamAttributes attributes;
    QString text; // text, comment or instruction data
    TXmlNode* parent = nullptr;
    std::vector<std::unique_ptr<TXmlNode>> children;

    TXmlNode* append(std::unique_ptr<TXmlNode> child);
    TXmlNode* appendElement(const QString& qualifiedName);
    // The element's whole text content.
    QString innerText() const;
    void setText(const QString& value);
    qsizetype indexInParent() const;
    std::unique_ptr<TXmlNode> clone() const;
};

// A .docx file held in memory: every package entry as read, the text parts (body, headers, footers) parsed
// when first searched. Find and replace see a paragraph's text across the runs it is split into.
class TDocxDocument
{
public:
    TDocxDocument();
    ~TDocxDocument();
    TDocxDocument(const TDocxDocument&) = delete;
    TDocxDocument& operator=(const TDocxDocument&) = delete;

    // False for a file that is not a readable Word package (no "word/document.xml", too large, duplicate
    // entries, or a text part that is not well-formed XML, is nested too deep, would take too many nodes, has an
    // element carrying too many attributes or an element inside a text element).
    bool load(const QString& path);
    bool isLoaded() const { return !m_entries.empty(); }
    // Why the last load failed, in the user's language ("it declares a document type"); '' after one that did not.
    const QString& refusal() const { return m_refusal; }

    bool contains(const QString& token);
    // Every occurrence in body, headers and footers; the value takes the format of the run the token begins
    // in, its line breaks and tabs become breaks and tabs, other control characters are dropped. Answers the
    // number of replacements.
    int replaceAll(const QString& token, const QString& value);
    // The table in place of the first occurrence (body first), its paragraph split around the table. Rows
    // with fewer cells are filled up with empty ones; header rows bold, right-aligned cells right-aligned.
    bool insertTable(const QString& token, const TTable& table);

    // Writes the package to path (replacing what is there); parts that were not changed keep their bytes.
    bool save(const QString& path) const;
    // The XML of a part as it would be saved ('' when there is none).
    QByteArray partBytes(const QString& name) const;
    bool isPartChanged(const QString& name) const;

private:
    struct Entry;
    struct PackagePart;
    bool ensureParsed();
    std::vector<Entry> m_entries;
    std::vector<std::unique_ptr<PackagePart>> m_parts;
    bool m_parsed = false;
    QString m_refusal;
};

// A package of these entries (name, bytes) in this order, replacing what stands at path.
bool writePackage(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries);

// The text of a value as Word runs show it: control characters other than breaks and tabs dropped, CR LF one
// break, and what XML cannot carry left out.
QString cleanRunText(const QString& value);

} // namespace DocxUnit
