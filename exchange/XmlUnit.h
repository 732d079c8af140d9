#pragma once

#include "foundation/OwnedObjectUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class TLongUnicodeString;
class TVelmoXmlFile;

// One element of a tolerant XML tree. Its name is an index into the owning document's name table, its
// attributes stay the raw text of the start tag until first asked for, and its character content is one text.
// Children are owned, in document order.
class TVelmoXmlNode : public TObject
{
public:
    // A node outside any tree; a child is made through addChild or the parser.
    explicit TVelmoXmlNode(TVelmoXmlFile* document, TVelmoXmlNode* parent = nullptr);
    ~TVelmoXmlNode() override;

    QString getName() const;
    int nameIndex() const { return m_nameIndex; }
    TVelmoXmlNode* parent() const { return m_parent; }
    TVelmoXmlFile* document() const { return m_document; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool isEmptyElement() const { return m_emptyElement; }
    // The raw attribute text as read (rebuilt from the attributes before writing).
    QString attributeText() const;
    int childCount() const { return m_children ? static_cast<int>(m_children->size()) : 0; }
    TVelmoXmlNode* child(int index) const;
    bool hasChildList() const { return m_children != nullptr; }

    // The element name, optionally a blank and attribute text; the new child is kept even when empty.
    TVelmoXmlNode* addChild(const QString& tagText);
    // A child element with that name and no attributes (the name never passes through tag text).
    TVelmoXmlNode* addNamedChild(const QString& name);
    TVelmoXmlNode* findChild() const;
    TVelmoXmlNode* findChild(const QString& name) const;
    std::vector<TVelmoXmlNode*> getChildren() const;
    std::vector<TVelmoXmlNode*> getChildren(const QString& name) const;
    QString getChildText(const QString& name) const;
    QByteArray getChildTextUtf8(const QString& name) const;
    QString getAttribute(const QString& name) const;
    // An empty value removes the attribute.
    void setAttribute(const QString& name, const QString& value);
    // The attribute, else the text of the first child element of that name.
    QString getValue(const QString& name) const;
    // The text of an existing child element of that name, else the attribute.
    void setValue(const QString& name, const QString& value);
    // childName empty: any child.
    TVelmoXmlNode* findChildByAttribute(const QString& childName, const QString& attrName, const QString& value) const;
    TVelmoXmlNode* findOrAddChildByAttribute(const QString& childName, const QString& attrName, const QString& value);
    TVelmoXmlNode* findById(const QString& id);
    QString ensureId(const QString& prefix);
    // The highest number after the leading non-digits of the "id" of this node and its descendants; -1 when none.
    int64_t highestNumericId() const;
    // Child element names and attribute names not yet in the list (compared without case).
    void collectFieldNames(QStringList& list) const;
    // Appends the element and its subtree; with a file the buffer is written out in blocks. False when a block
    // could not be written (the writing then stops).
    bool writeTo(TLongUnicodeString& buffer, const QString& indent, QIODevice* file) const;

    // The parser's entry: parses the element that starts after position start with this tag text.
    int parse(const QString& text, int start, const QString& tagText, int depth);
    // Destroys the child (and its subtree).
    void removeChild(TVelmoXmlNode* node);

private:
    friend class TVelmoXmlFile;
    using Attributes = std::vector<std::pair<QString, QString>>;
    const Attributes& attributes() const;
    void rebuildAttributeText() const;
    TVelmoXmlNode* addParsedChild(const QString& text, int& pos, const QString& tagText, int depth);
    void appendChild(TVelmoXmlNode* node);
    void clearChildren();
    void flushRun(const QString& text, int start, int length, bool verbatim);
    void markModified() const;
    void noteIdChange(const QString& oldId, const QString& newId) const;
    int64_t highestNumericIdWalk() const;

    int32_t m_nameIndex = -1;
    mutable QString m_attributeText;
    mutable std::unique_ptr<Attributes> m_attributes;
    QString m_text;
    bool m_emptyElement = false;
    std::unique_ptr<std::vector<TVelmoXmlNode*>> m_children;
    TVelmoXmlNode* m_parent = nullptr;
    TVelmoXmlFile* m_document = nullptr;
};

namespace XmlUnit {

// The nesting the parser follows; a deeper element stops the parse (the document's tooDeep flag).
constexpr int MaxDepth = 256;
// Block size of the writer's file output.
constexpr int FlushThreshold = 204800;

// "ds12" counts 12: the id after its leading non-digits as a number, -1 when that is not one.
int64_t numberOfId(const QString& id);
// Numeric character references up to 65535 and the five named entities (with "&#0;", "&#10;", "&#13;"), in one
// left-to-right pass, so each reference is decoded exactly once. The stand-ins U+F000 + code that the writer
// puts for control characters XML does not allow become those characters again.
QString decodeEntities(const QString& text);
// The attribute text of a start tag as name/value pairs; words without a value and empty values make none.
std::vector<std::pair<QString, QString>> parseAttributeText(const QString& text);
// After a pause of 20 ms, the current time's 64 bits as the last 8 then the first 8 of 16 hex digits.
QString timeSuffix();

} // namespace XmlUnit
