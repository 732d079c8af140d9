#pragma once

#include "foundation/ErrorUnit.h"
#include "printing/renderer/RenderArenaUnit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

class THtml;
class TNamedValues;
class TDrawElementBasis;

// Kinds of the pieces the tokenizer cuts a text into; the numbers appear in messages and tests.
enum TXmlElementKind : int
{
    tNoTag = 1, // angle brackets whose content is not a tag
    tText = 2,
    tRawTag = 3, // only until analysed
    tStartTag = 4,
    tEmptyElem = 5, // declaration, void element, unclosed p or hr
    tSelfClosed = 6,
    tEndTag = 7,
};

// The tags the engine knows; everything else is tagUnknown.
enum class THtmlTag : int
{
    unknown,
    doctype,
    xml,
    html,
    head,
    title,
    meta,
    link,
    style,
    script,
    body,
    div,
    p,
    table,
    tr,
    td,
    th,
    iframe,
    form,
    h1,
    h2,
    h3,
    h4,
    h5,
    h6,
    br,
    hr,
    span,
    b,
    i,
    u,
    font,
    img,
};

// What an element is to the layout: it decides the parent links and the kind of box.
enum TElementRole : int
{
    tRoleNone = 0,
    tInline = 1,
    tTableCell = 2,
    tSomeBlock = 3,
    tOpenBlock = 4,
    tSomeBlockEnd = 5,
};

class TXmlList;

class TXmlElement
{
public:
    explicit TXmlElement(int32_t index) : m_index(index) {}
    ~TXmlElement();
    TXmlElement(const TXmlElement&) = delete;
    TXmlElement& operator=(const TXmlElement&) = delete;

    // The value of an attribute (names compare without regard to case); empty when there is none.
    QByteArray getAttribute(const QByteArray& name, bool decode) const;
    bool hasAttributes() const { return m_attributes != nullptr; }
    const std::vector<std::pair<QByteArray, QByteArray>>* attributes() const { return m_attributes.get(); }

    int32_t index() const { return m_index; }
    bool isStartOrSelfClosed() const { return kind == tStartTag || kind == tSelfClosed || kind == tEmptyElem; }

    // The four small fields first, so that a list of half a million elements carries no padding.
    TXmlElementKind kind = tText;
    int32_t lineNumber = 0;
    THtmlTag tag = THtmlTag::unknown;
    TElementRole role = tRoleNone; // set by the document once the list is read
    int64_t startPos = 0;          // 1-based; for a tag the positions of "<" and ">"
    int64_t endPos = 0;
    QByteArray name;      // as written; equal names share their bytes
    QByteArray lowerName; // ASCII letters lowered
    QByteArray text;      // text elements: the source between start and end, unchanged
    TXmlElement* endPartner = nullptr;
    TXmlElement* startPartner = nullptr;

    // Set by the document once the list is read.
    TXmlElement* parent = nullptr;
    TDrawElementBasis* box = nullptr;
    std::unique_ptr<TNamedValues> matchedStyles;

private:
    friend class TXmlList;
    void setAttribute(QByteArray name, QByteArray value);

    int32_t m_index;
    std::unique_ptr<std::vector<std::pair<QByteArray, QByteArray>>> m_attributes;
};

// HTML (and XML-like) text as a flat list of pieces in document order; it never fails.
class TXmlList
{
public:
    TXmlList() = default;
    TXmlList(const TXmlList&) = delete;
    TXmlList& operator=(const TXmlList&) = delete;

    void parse(const QByteArray& text, bool clearFirst);
    void clear();

    int32_t count() const { return static_cast<int32_t>(m_elements.size()); }
    TXmlElement* at(int32_t index) const
    {
        // The list owns its elements the way a list of pointers would: a const list still hands them out for
        // the layout to annotate.
        return index >= 0 && index < count() ? const_cast<TXmlElement*>(&m_elements[static_cast<size_t>(index)])
                                             : nullptr;
    }
    // The element after the given one, text elements skipped unless asked for; nullptr at the end.
    TXmlElement* nextElement(const TXmlElement* element, bool includeText) const;
    // For a start tag the directly following element when it is text.
    TXmlElement* textAfterStartTag(const TXmlElement* element) const;

    TErrorList* errorList() { return &m_errors; }
    const QByteArray& source() const { return m_source; }
    char lineBreak() const { return m_lineBreak; }
    THtml* document() const { return m_document; }
    void setDocument(THtml* document) { m_document = document; }

private:
    TXmlElement* addElement(TXmlElementKind kind, int64_t start, int64_t end, int32_t line);
    void addText(int64_t start, int64_t end, int32_t line);
    void analyseTag(TXmlElement* element, QByteArrayView content);
    void pairEndTags();
    // One shared copy of each tag name: a list repeats a handful of names hundreds of thousands of times.
    QByteArray sharedName(QByteArrayView name);

    QByteArray m_source;
    // Text elements of an earlier parse without clearing still view these.
    std::vector<QByteArray> m_earlierSources;
    char m_lineBreak = '\n';
    THtml* m_document = nullptr;
    TErrorList m_errors;
    // A deque keeps the elements in place as it grows and allocates them in blocks, not one by one: a list of
    // 30,000 rows has over half a million.
    std::deque<TXmlElement, TRenderArenaAllocator<TXmlElement>> m_elements;
    QHash<QByteArray, QByteArray> m_names;
};

namespace XmlAsListUnit {
// Character references replaced by their characters (UTF-8 in and out); the text itself when it has no "&".
QByteArray decodeCharacterReferences(const QByteArray& text);
THtmlTag tagOf(const QByteArray& lowerName);
} // namespace XmlAsListUnit
