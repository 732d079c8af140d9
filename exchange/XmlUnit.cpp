/*
 * Parses XML or HTML text into a tree of nodes, lets callers search and edit it, and writes it
 * back as text. parseText cuts the text down to its markup and hands it to the root's parse, which
 * calls itself through addParsedChild for each nested element and returns the position where
 * reading goes on. Nodes hold indexes into the document's name table, and attributes stay raw text
 * until first asked for. Edits report to the document, which keeps the modified flag, the last id
 * found and the highest id number. writeTo walks the tree the other way, filling a shared buffer
 * that is emptied into the file as it grows.
 */
#include "exchange/XmlUnit.h"

#include "exchange/XmlDataFile.h"
#include "foundation/BasicsUnit.h"
#include "foundation/WideSLUnit.h"
#include "foundation/XmlPrescan.h"

#include <QDateTime>
#include <QIODevice>
#include <QThread>
#include <algorithm>
#include <cstring>

namespace {

// Given to parse as the root's tag text. It never reaches the output, because writeTo emits no tag
// for the document's root.
const QString RootName = QStringLiteral("_Root");

bool isVoidHtmlElement(const QString& name)
{
    // The brackets around each entry make only whole names match: "r" is looked up as "<r>" and
    // not found, although "hr" and "br" contain it.
    static const QString voids = QStringLiteral("<br><img><meta><base><link><hr>");
    return voids.contains(QLatin1Char('<') + name.toLower() + QLatin1Char('>'));
}

bool sameAsciiCase(const QString& a, const QString& b)
{
    // Qt's case folding is not limited to ASCII, so accented letters also match whatever their
    // case.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What the writer must not put inside a CDATA section, and what makes a text worth one.
// XML 1.0 allows no control character but tab, line feed and carriage return, not even as a reference: the
// others are written as the private-use characters from U+F000 on, which reading turns back.
constexpr char16_t ControlStandIn = 0xF000;

bool isForbiddenControl(char16_t c)
{
    return c < 32 && c != 9 && c != 10 && c != 13;
}

bool hasForbiddenControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isForbiddenControl(c.unicode()); });
}

QString encodeText(const QString& text)
{
    if (!hasForbiddenControl(text))
        return BasicsUnit::encodeXmlEntities(text);
    // The replacement is one character for one, for example 0x1B becomes U+F01B, and comes before
    // the entity encoding so that the encoder never meets a forbidden control.
    QString allowed = text;
    for (QChar& c : allowed)
        if (isForbiddenControl(c.unicode()))
            c = QChar(static_cast<char16_t>(ControlStandIn + c.unicode()));
    return BasicsUnit::encodeXmlEntities(allowed);
}

QString withControls(QString text)
{
    for (QChar& c : text)
        if (c.unicode() >= ControlStandIn && c.unicode() < ControlStandIn + 32 &&
            isForbiddenControl(static_cast<char16_t>(c.unicode() - ControlStandIn)))
            c = QChar(static_cast<char16_t>(c.unicode() - ControlStandIn));
    return text;
}

bool wantsCData(const QString& text)
{
    // Text without any of these characters gains nothing from a section and goes through
    // encodeText instead.
    static const QString markup = QStringLiteral("\"&'<>");
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return markup.contains(c); }))
        return false;
    // A CDATA section is read verbatim, so what it cannot hold goes escaped.
    if (hasForbiddenControl(text))
        return false;
    // "]]>" would end the section early and leave the rest of the text to be read as markup.
    for (const char* bad : {"<![CDATA[", "]]>", "<!--", "-->"})
        if (text.contains(QLatin1String(bad)))
            return false;
    return true;
}

bool flushBuffer(TLongUnicodeString& buffer, QIODevice* file, bool utf16)
{
    const QString text = buffer.getText();
    // The buffer is emptied before the write, so after a failure its text is gone and the save
    // cannot be resumed from here. A short write counts as a failure too.
    buffer.clear();
    const QByteArray bytes =
        utf16 ? QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) : text.toUtf8();
    return file->write(bytes) == bytes.size();
}

} // namespace

namespace XmlUnit {

int64_t numberOfId(const QString& id)
{
    // Skips to the first ASCII digit and needs everything from there on to be one decimal number:
    // "ds12" gives 12, while "ds12b", an id without digits and a number too big for 64 bits give
    // -1.
    qsizetype i = 0;
    while (i < id.size() && !(id[i] >= QLatin1Char('0') && id[i] <= QLatin1Char('9')))
        ++i;
    if (i >= id.size())
        return -1;
    bool ok = false;
    const qlonglong n = QStringView(id).mid(i).toLongLong(&ok);
    return ok ? n : -1;
}

QString decodeEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return withControls(text);
    static const std::pair<const char*, char16_t> named[] = {
        {"&apos;", u'\''}, {"&gt;", u'>'}, {"&lt;", u'<'}, {"&amp;", u'&'}, {"&quot;", u'"'}};
    // One pass from left to right, with decoded characters never looked at again: "&amp;lt;"
    // becomes "&lt;" and not "<". Whatever is not recognised as a reference is copied as written.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == QLatin1Char('&')) {
            if (i + 2 < n && text[i + 1] == QLatin1Char('#')) {
                qsizetype j = i + 2;
                const bool hex = j < n && (text[j] == QLatin1Char('x') || text[j] == QLatin1Char('X'));
                if (hex)
                    ++j;
                const qsizetype digits = j;
                uint32_t value = 0;
                bool tooBig = false;
                while (j < n && (hex ? isxdigit(text[j].unicode())
                                     : (text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9')))) {
                    // Converting a single digit in base 16 also serves decimal references, because
                    // 0 to 9 have the same value in both bases.
                    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(QString(text[j]).toUInt(nullptr, 16));
                    // The flag stays set once raised. A long run of digits can wrap the 32-bit
                    // value back to a small number, but it must pass 65535 first.
                    tooBig = tooBig || value > 65535;
                    ++j;
                }
                // Needs at least one digit and the closing semicolon: "&#65;" and "&#x41;" both
                // give "A", while "&#;" falls through and is copied unchanged.
                if (j > digits && j < n && text[j] == QLatin1Char(';') && !tooBig) {
                    out += QChar(static_cast<char16_t>(value));
                    i = j + 1;
                    continue;
                }
            } else {
                bool done = false;
                for (const auto& [entity, ch] : named) {
                    const auto len = static_cast<qsizetype>(std::strlen(entity));
                    if (QStringView(text).mid(i, len) == QLatin1String(entity)) {
                        out += QChar(ch);
                        i += len;
                        done = true;
                        break;
                    }
                }
                if (done)
                    continue;
            }
        }
        out += c;
        ++i;
    }
    return withControls(out);
}

std::vector<std::pair<QString, QString>> parseAttributeText(const QString& text)
{
    std::vector<std::pair<QString, QString>> out;
    QString name;
    QString value;
    bool inValue = false;
    QChar quote;
    // Starts at -2 because the test below compares with i - 1, which is -1 for the first
    // character. Starting at -1 would take that character for an unquoted value.
    qsizetype lastEq = -2;
    const auto endValue = [&] {
        // A word without a value before the attribute's name never becomes part of it.
        const QString trimmed = name.trimmed();
        // With "checked id=5" the collected name is "checked id", and only its last word "id" is
        // kept. Without a blank, lastIndexOf gives -1 and the whole name is used.
        const QString word = trimmed.mid(trimmed.lastIndexOf(QLatin1Char(' ')) + 1);
        // Attributes with an empty value are not stored, which matches setAttribute, where an
        // empty value removes the attribute.
        if (!word.isEmpty() && !value.isEmpty())
            out.emplace_back(word, decodeEntities(value));
        name.clear();
        value.clear();
        inValue = false;
    };
    const qsizetype n = text.size();
    // Runs one step past the end with an imagined blank, so that an unquoted value at the very
    // end, as in "id=5", is still closed and stored.
    for (qsizetype i = 0; i <= n; ++i) {
        const QChar c = i < n ? text[i] : QLatin1Char(' ');
        if (inValue) {
            // A blank as the quote stands for an unquoted value, which ends at a blank or ">". A
            // quoted value ends only at the quote that opened it, so the other kind may appear
            // inside.
            if (quote == QLatin1Char(' ') ? (c == QLatin1Char(' ') || c == QLatin1Char('>')) : c == quote)
                endValue();
            else
                value += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('>')) {
            name += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            inValue = true;
            quote = c;
        } else if (c == QLatin1Char('=')) {
            lastEq = i;
        } else if (lastEq == i - 1) {
            inValue = true;
            quote = QLatin1Char(' ');
            value += c;
        } else {
            name += c;
        }
    }
    return out;
}

QString timeSuffix()
{
    // Puts two successive calls on one thread at different millisecond values, and so gives them
    // different suffixes. Every call therefore blocks its thread for at least 20 ms.
    QThread::msleep(20);
    // The date-time value counts days since 1899-12-30 as a double.
    const double days = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0;
    uint64_t bits = 0;
    std::memcpy(&bits, &days, sizeof bits);
    const QString hex = QStringLiteral("%1").arg(bits, 16, 16, QLatin1Char('0')).toUpper();
    // The low 32 bits go first, so the digits that change fastest from call to call lead the
    // suffix. The result is always 16 hex digits.
    return hex.mid(8) + hex.left(8);
}

} // namespace XmlUnit

// ---------------------------------------------------------------- the node

TVelmoXmlNode::TVelmoXmlNode(TVelmoXmlFile* document, TVelmoXmlNode* parent) : m_parent(parent), m_document(document) {}

TVelmoXmlNode::~TVelmoXmlNode()
{
    // The subtree goes first, while this node is still linked to its parent. The document is told
    // once, for the top node of the removed part, because clearChildren cuts the parent links of
    // everything below.
    clearChildren();
    if (m_parent && m_parent->m_children) {
        auto& siblings = *m_parent->m_children;
        const auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end())
            siblings.erase(it);
        if (m_document)
            m_document->nodeRemoved(this);
    }
}

void TVelmoXmlNode::clearChildren()
{
    if (!m_children)
        return;
    // The list is taken out of the node before anything is deleted, and each child loses its
    // parent link. Otherwise the child's destructor would erase itself from the very list being
    // walked here and drop the document's caches each time.
    auto children = std::move(m_children);
    for (auto it = children->rbegin(); it != children->rend(); ++it) {
        (*it)->m_parent = nullptr;
        delete *it;
    }
}

QString TVelmoXmlNode::getName() const
{
    return m_document ? m_document->nameAt(m_nameIndex) : QString();
}

void TVelmoXmlNode::setText(const QString& text)
{
    m_text = text;
    markModified();
}

QString TVelmoXmlNode::attributeText() const
{
    // Edits change only the parsed list, so the raw text has to be renewed before it is handed
    // out.
    rebuildAttributeText();
    return m_attributeText;
}

TVelmoXmlNode* TVelmoXmlNode::child(int index) const
{
    if (!m_children || index < 0 || index >= static_cast<int>(m_children->size()))
        return nullptr;
    return (*m_children)[static_cast<size_t>(index)];
}

void TVelmoXmlNode::markModified() const
{
    if (m_document)
        m_document->modified = true;
}

void TVelmoXmlNode::appendChild(TVelmoXmlNode* node)
{
    // From here on the node belongs to this one and is deleted by clearChildren. Its parent link
    // is not set here: callers construct the node with this one as parent.
    if (!m_children)
        m_children = std::make_unique<std::vector<TVelmoXmlNode*>>();
    m_children->push_back(node);
}

TVelmoXmlNode* TVelmoXmlNode::addChild(const QString& tagText)
{
    auto* node = new TVelmoXmlNode(m_document, this);
    // The tag text is what stands between the angle brackets, such as Ds id="5". There is no
    // content to read, and depth 0 keeps parse from reporting the missing end tag as a cut-off
    // file.
    node->parse(QString(), 0, tagText, 0);
    appendChild(node);
    // parse stores attributes without going through setAttribute, so an id in the tag text must be
    // reported here to keep the highest number right.
    if (m_document && !node->m_attributeText.isEmpty())
        m_document->noteIdSet(-1, XmlUnit::numberOfId(node->getAttribute(QStringLiteral("id"))));
    markModified();
    return node;
}

TVelmoXmlNode* TVelmoXmlNode::addNamedChild(const QString& name)
{
    auto* node = new TVelmoXmlNode(m_document, this);
    node->m_nameIndex = m_document ? m_document->nameIndex(name) : -1;
    appendChild(node);
    markModified();
    return node;
}

void TVelmoXmlNode::removeChild(TVelmoXmlNode* node)
{
    // The destructor does the unlinking and drops the document's caches. A null pointer or a node
    // that is not a direct child is ignored.
    if (node && node->m_parent == this)
        delete node;
}

TVelmoXmlNode* TVelmoXmlNode::findChild() const
{
    return child(0);
}

TVelmoXmlNode* TVelmoXmlNode::findChild(const QString& name) const
{
    if (!m_children || !m_document)
        return nullptr;
    // The name is looked up once and the children are then compared by number. An index below 0
    // means the document never used that name, so no child can carry it. The match is
    // case-sensitive, unlike that of attribute names.
    const int index = m_document->findNameIndex(name);
    if (index < 0)
        return nullptr;
    for (TVelmoXmlNode* c : *m_children)
        if (c->m_nameIndex == index)
            return c;
    return nullptr;
}

std::vector<TVelmoXmlNode*> TVelmoXmlNode::getChildren() const
{
    // Gives a copy of the pointers, so the caller may add or remove children while walking it. The
    // nodes still belong to the tree.
    return m_children ? *m_children : std::vector<TVelmoXmlNode*>();
}

std::vector<TVelmoXmlNode*> TVelmoXmlNode::getChildren(const QString& name) const
{
    std::vector<TVelmoXmlNode*> out;
    if (!m_children || !m_document)
        return out;
    const int index = m_document->findNameIndex(name);
    if (index < 0)
        return out;
    for (TVelmoXmlNode* c : *m_children)
        if (c->m_nameIndex == index)
            out.push_back(c);
    return out;
}

QString TVelmoXmlNode::getChildText(const QString& name) const
{
    const TVelmoXmlNode* c = findChild(name);
    return c ? c->m_text : QString();
}

QByteArray TVelmoXmlNode::getChildTextUtf8(const QString& name) const
{
    return getChildText(name).toUtf8();
}

const TVelmoXmlNode::Attributes& TVelmoXmlNode::attributes() const
{
    // Parsed at the first request. From then on the list is what counts, and the raw text may be
    // outdated until rebuildAttributeText runs.
    if (!m_attributes)
        m_attributes = std::make_unique<Attributes>(XmlUnit::parseAttributeText(m_attributeText));
    return *m_attributes;
}

QString TVelmoXmlNode::getAttribute(const QString& name) const
{
    // Spares nodes without attributes the creation of an empty list.
    if (m_attributeText.isEmpty() && !m_attributes)
        return {};
    for (const auto& [n, v] : attributes())
        if (sameAsciiCase(n, name))
            return v;
    return {};
}

void TVelmoXmlNode::setAttribute(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return;
    // Called for its side effect: it fills m_attributes, which the next line dereferences.
    attributes();
    Attributes& list = *m_attributes;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& a) { return sameAsciiCase(a.first, name); });
    // Copied before the entry is overwritten or erased, because noteIdChange needs the former id.
    const QString old = it != list.end() ? it->second : QString();
    if (value.isEmpty()) {
        if (it != list.end())
            list.erase(it);
    } else if (it != list.end()) {
        // The name keeps its stored spelling even if the caller's differs in case.
        it->second = value;
    } else {
        list.emplace_back(name, value);
    }
    if (sameAsciiCase(name, QStringLiteral("id")))
        noteIdChange(old, value);
    markModified();
}

void TVelmoXmlNode::noteIdChange(const QString& oldId, const QString& newId) const
{
    if (!m_document)
        return;
    // An absent id counts as -1. Changing "ds12" to "ds5" reports 12 and 5, removing it reports 12
    // and -1.
    m_document->noteIdSet(oldId.isEmpty() ? -1 : XmlUnit::numberOfId(oldId),
                          newId.isEmpty() ? -1 : XmlUnit::numberOfId(newId));
    // Drops the remembered node if it is this one or if it was remembered under the id just
    // replaced, so that findById does not answer with an id that has moved.
    if (m_document->cachedNode == this || m_document->cachedId == oldId) {
        m_document->cachedNode = nullptr;
        m_document->cachedId.clear();
    }
}

QString TVelmoXmlNode::getValue(const QString& name) const
{
    // The attribute comes first. A child element of that name is read only if the attribute is
    // absent, and if neither exists the result is empty.
    const QString v = getAttribute(name);
    return v.isEmpty() ? getChildText(name) : v;
}

void TVelmoXmlNode::setValue(const QString& name, const QString& value)
{
    // A field already kept as a child element stays one. Anything else becomes an attribute, so
    // there an empty value removes the field.
    if (TVelmoXmlNode* c = findChild(name))
        c->setText(value);
    else
        setAttribute(name, value);
}

TVelmoXmlNode* TVelmoXmlNode::findChildByAttribute(const QString& childName, const QString& attrName,
                                                   const QString& value) const
{
    if (!m_children || attrName.isEmpty())
        return nullptr;
    // Stays -1 when no child name is given, and the loop then accepts children of any name.
    int index = -1;
    if (!childName.isEmpty()) {
        index = m_document ? m_document->findNameIndex(childName) : -1;
        if (index < 0)
            return nullptr;
    }
    for (TVelmoXmlNode* c : *m_children)
        if ((index < 0 || c->m_nameIndex == index) && c->getAttribute(attrName) == value)
            return c;
    return nullptr;
}

TVelmoXmlNode* TVelmoXmlNode::findOrAddChildByAttribute(const QString& childName, const QString& attrName,
                                                        const QString& value)
{
    if (TVelmoXmlNode* found = findChildByAttribute(childName, attrName, value))
        return found;
    TVelmoXmlNode* c = addNamedChild(childName);
    // Going through setAttribute matters when the attribute is "id", because the document then
    // learns of the new number.
    c->setAttribute(attrName, value);
    return c;
}

TVelmoXmlNode* TVelmoXmlNode::findById(const QString& id)
{
    // The document remembers one id and its node. The entry holds only as long as noteIdChange and
    // nodeRemoved clear it whenever an id changes or a node goes.
    if (m_document && m_document->cachedNode && m_document->cachedId == id)
        return m_document->cachedNode;
    if (getAttribute(QStringLiteral("id")) == id) {
        if (m_document) {
            m_document->cachedId = id;
            m_document->cachedNode = this;
        }
        return this;
    }
    // Depth first in document order, so of several nodes with the same id the first is found.
    if (m_children)
        for (TVelmoXmlNode* c : *m_children)
            if (TVelmoXmlNode* found = c->findById(id))
                return found;
    return nullptr;
}

QString TVelmoXmlNode::ensureId(const QString& prefix)
{
    QString id = getAttribute(QStringLiteral("id"));
    // Records may keep their id as a child element. Without this look a second id would be added
    // as an attribute.
    if (id.isEmpty())
        id = getChildText(QStringLiteral("id"));
    if (!id.isEmpty())
        return id;
    QString p = prefix;
    if (p.isEmpty()) {
        const QString name = getName();
        p = name == QLatin1String("Ds")      ? QStringLiteral("ds")
            : name == QLatin1String("Table") ? QStringLiteral("ta")
                                             : QStringLiteral("id");
    }
    // Each id made here costs the pause in timeSuffix, which adds up when many nodes are given ids
    // in a row.
    id = p + XmlUnit::timeSuffix();
    setAttribute(QStringLiteral("id"), id);
    return id;
}

int64_t TVelmoXmlNode::highestNumericIdWalk() const
{
    int64_t best = -1;
    // Only the id attribute counts, not a child element called "id". Nodes without attributes are
    // passed over so that no list is built for them.
    if (!m_attributeText.isEmpty() || m_attributes)
        best = XmlUnit::numberOfId(getAttribute(QStringLiteral("id")));
    if (m_children)
        for (const TVelmoXmlNode* c : *m_children)
            best = std::max(best, c->highestNumericIdWalk());
    return best;
}

int64_t TVelmoXmlNode::highestNumericId() const
{
    // Only the root's answer covers the whole document and can come from the cache. Any other node
    // walks its subtree each time.
    if (m_document && m_document->root() == this)
        return m_document->cachedHighestId();
    return highestNumericIdWalk();
}

void TVelmoXmlNode::collectFieldNames(QStringList& list) const
{
    const auto addName = [&list](const QString& name) {
        // Names already in the list are skipped whatever their case, so calling this for several
        // records in turn gathers the union of their fields in order of first appearance.
        if (!name.isEmpty() && !list.contains(name, Qt::CaseInsensitive))
            list.append(name);
    };
    if (m_children)
        for (const TVelmoXmlNode* c : *m_children)
            addName(c->getName());
    if (!m_attributeText.isEmpty() || m_attributes)
        for (const auto& a : attributes())
            addName(a.first);
}

// ---------------------------------------------------------------- parsing

void TVelmoXmlNode::flushRun(const QString& text, int start, int length, bool verbatim)
{
    if (start < 0 || length <= 0)
        return;
    // CDATA content is added exactly as it stands, with neither trimming nor decoding.
    if (verbatim) {
        m_text += QStringView(text).mid(start, length);
        return;
    }
    // Line breaks and tabs at both ends are layout and are cut off, while blanks stay: a run of
    // line break, tab, "abc", line break gives "abc". Trimming precedes decoding, so a line feed
    // written as a reference survives.
    int from = start;
    int to = start + length; // exclusive
    while (from < to && text[from].unicode() < 32)
        ++from;
    while (to > from && text[to - 1].unicode() < 32)
        --to;
    if (to > from)
        m_text += XmlUnit::decodeEntities(text.mid(from, to - from));
}

TVelmoXmlNode* TVelmoXmlNode::addParsedChild(const QString& text, int& pos, const QString& tagText, int depth)
{
    // Parsing recurses once for each level, so this limit bounds the stack. Moving the position to
    // the end of the text makes every enclosing loop stop as well.
    if (depth + 1 > XmlUnit::MaxDepth) {
        if (m_document)
            m_document->tooDeep = true;
        pos = static_cast<int>(text.size());
        return nullptr;
    }
    auto* node = new TVelmoXmlNode(m_document, this);
    pos = node->parse(text, pos, tagText, depth + 1);
    const bool html = m_document && m_document->htmlMode;
    // Outside HTML mode an element without attributes, text or children is not kept, even though
    // its text has been consumed and the position moved past it.
    if (!html && node->m_attributeText.isEmpty() && node->m_text.isEmpty() && !node->m_children) {
        // The node is not in the parent's list yet. Without the link its destructor neither
        // searches that list nor reports a removal to the document.
        node->m_parent = nullptr;
        delete node;
        return nullptr;
    }
    appendChild(node);
    return node;
}

int TVelmoXmlNode::parse(const QString& text, int start, const QString& tagTextIn, int depth)
{
    clearChildren();
    m_text.clear();
    m_attributeText.clear();
    m_attributes.reset();
    m_emptyElement = false;
    const bool html = m_document && m_document->htmlMode;

    QString tag = tagTextIn;
    if (tag.startsWith(QLatin1Char('/'))) {
        if (m_document)
            m_document->error = true;
        if (html)
            addNamedChild(QStringLiteral("div"))->m_text = QStringLiteral("Unexpected tag: ") + tag;
    }
    bool empty = false;
    // A closing slash marks an element without content: "br /" is cut to "br " and then split into
    // the name "br" and no attributes.
    if (tag.endsWith(QLatin1Char('/'))) {
        empty = true;
        tag.chop(1);
    }
    QString name = tag;
    // Splits at the first blank: Ds id="5" gives the name "Ds" and the raw attribute text id="5".
    // The search starts at 1, so the name has at least one character.
    const qsizetype blank = tag.indexOf(QLatin1Char(' '), 1);
    if (blank >= 1) {
        m_attributeText = tag.mid(blank + 1).trimmed();
        name = tag.left(blank);
    }
    m_nameIndex = m_document ? m_document->nameIndex(name) : -1;
    if (empty || (html && isVoidHtmlElement(name))) {
        // Remembered so that writeTo can use the short form again. Nothing was read, so the caller
        // goes on from the position it passed in.
        m_emptyElement = true;
        return start;
    }

    const QString endTag = QLatin1Char('/') + name;
    const int n = static_cast<int>(text.size());
    // Text is tracked as a start and a length in the source instead of being copied character by
    // character. A run must be unbroken, so it is flushed at every tag, comment and section, and a
    // start of -1 means there is none.
    bool inText = true;
    bool inCData = false;
    bool inComment = false;
    int tagStart = -1;
    int runStart = -1;
    int runLength = 0;
    const auto flush = [&] {
        flushRun(text, runStart, runLength, false);
        runStart = -1;
        runLength = 0;
    };
    const auto extend = [&](int i) {
        if (runStart < 0) {
            runStart = i;
            runLength = 0;
        }
        ++runLength;
    };
    int i = start;
    // Holds if the text runs out. Meeting the end tag replaces it with the position just behind
    // that tag.
    int end = n;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('<')) {
            if (!inCData && !inComment && i + 1 < n && text[i + 1] == QLatin1Char('!')) {
                if (QStringView(text).mid(i + 2, 7) == QLatin1String("[CDATA[")) {
                    flush();
                    inCData = true;
                    // Passes over the nine characters of the opening mark so that none of them
                    // gets into the text.
                    i += 9;
                    continue;
                }
                if (QStringView(text).mid(i + 2, 2) == QLatin1String("--")) {
                    flush();
                    inComment = true;
                    i += 4;
                    continue;
                }
                // A declaration is passed over whole, a document type with its internal subset too: what the
                // subset declares is never read as content, and no entity it declares is expanded.
                flush();
                tagStart = -1;
                inText = true;
                i = static_cast<int>(XmlPrescan::declarationEnd(text, i));
                continue;
            }
            // Inside a section "<" is plain text, inside a comment it is dropped.
            if (inCData || inComment) {
                if (inText && !inComment)
                    extend(i);
            } else {
                flush();
                tagStart = i;
                inText = false;
            }
        } else if (c == QLatin1Char('>')) {
            if (inCData) {
                if (i >= 2 && text[i - 1] == QLatin1Char(']') && text[i - 2] == QLatin1Char(']')) {
                    inCData = false;
                    // Both closing brackets were already counted as text when they were met: for
                    // "ab]]>" the run is 4 long here and must shrink to 2.
                    if (inText && runStart >= 0)
                        runLength = std::max(0, runLength - 2);
                    flushRun(text, runStart, runLength, true);
                    runStart = -1;
                    runLength = 0;
                } else if (inText) {
                    extend(i);
                }
            } else if (inComment) {
                if (i >= 2 && text[i - 1] == QLatin1Char('-') && text[i - 2] == QLatin1Char('-')) {
                    inComment = false;
                    // Forgets any run so that nothing from the comment can reach the text.
                    runStart = -1;
                    runLength = 0;
                }
            } else if (tagStart < 0) {
                if (inText)
                    extend(i);
            } else {
                const QString inner = text.mid(tagStart + 1, i - tagStart - 1).trimmed();
                tagStart = -1;
                inText = true;
                // Processing instructions are skipped here, among them the XML declaration at the
                // head of a file.
                if (inner.isEmpty() || inner.startsWith(QLatin1Char('!')) || inner.startsWith(QLatin1Char('?'))) {
                    ++i;
                    continue;
                }
                // "</>" closes whichever element is open. The tag was trimmed before, so blanks
                // ahead of ">" do not prevent a match.
                if (inner == QLatin1String("/") || inner == endTag) {
                    // Only the result moves behind the tag, while i stays on the ">". An end tag
                    // that finishes the text therefore leaves i below n and is not mistaken for a
                    // cut-off file.
                    end = i + 1;
                    break;
                }
                if (inner.startsWith(QLatin1Char('/'))) {
                    if (m_document)
                        m_document->error = true;
                    if (html)
                        addNamedChild(QStringLiteral("div"))->m_text =
                            QStringLiteral("Unexpected end tag ") + inner + QStringLiteral(", need ") + endTag;
                }
                // The child reads from behind its opening tag and sets pos behind its end tag,
                // where this element's loop carries on.
                int pos = i + 1;
                addParsedChild(text, pos, inner, depth);
                i = pos;
                continue;
            }
        } else if (inText && !inComment) {
            extend(i);
        }
        ++i;
    }
    flush();
    // The text ran out before the element's end tag: the file was cut short, and what follows in it is missing.
    if (i >= n && depth > 0 && !html && m_document && !m_document->tooDeep)
        m_document->error = true;
    // In HTML mode an element ends up with children or text, not both: mixed text moves into a
    // span added after the other children.
    if (html && m_children && !m_text.trimmed().isEmpty()) {
        addNamedChild(QStringLiteral("span"))->m_text = m_text;
        m_text.clear();
    }
    return end;
}

// ---------------------------------------------------------------- writing

void TVelmoXmlNode::rebuildAttributeText() const
{
    // If the attributes were never parsed, they were never changed either, and the raw text still
    // holds.
    if (!m_attributes)
        return;
    QString out;
    for (const auto& [name, value] : *m_attributes)
        out += name + QStringLiteral("=\"") + encodeText(value) + QStringLiteral("\" ");
    // Removes the blank behind the last attribute, and does nothing if the list is empty.
    out.chop(1);
    m_attributeText = out;
}

bool TVelmoXmlNode::writeTo(TLongUnicodeString& buffer, const QString& indent, QIODevice* file) const
{
    rebuildAttributeText();
    const bool isRoot = m_document && m_document->root() == this;
    const QString name = getName();
    QString closing;
    QString childIndent;
    if (!isRoot) {
        buffer.add(indent + QLatin1Char('<') + (name + QLatin1Char(' ') + m_attributeText).trimmed() +
                   QLatin1Char('>'));
        closing = QStringLiteral("</") + name + QStringLiteral(">\r\n");
        childIndent = indent + QLatin1Char('\t');
    }
    const bool hasChildren = m_children && !m_children->empty();
    if (m_text.isEmpty() && !hasChildren && m_emptyElement && buffer.used() > 0) {
        // Takes back the ">" just added, so the opening tag ends in " />". No flush can come
        // between the two steps, because flushing happens only at the end of a node. Children or
        // text added since parsing lead to the long form instead.
        buffer.cutRight(1);
        buffer.add(QStringLiteral(" />\r\n"));
    } else {
        // Children start on a new line and the end tag gets the indent. An element with text alone
        // stays on one line, so no layout gets into its value.
        if (hasChildren) {
            if (buffer.used() > 0)
                buffer.add(QStringLiteral("\r\n"));
            if (!isRoot)
                closing = indent + closing;
            for (const TVelmoXmlNode* c : *m_children)
                if (!c->writeTo(buffer, childIndent, file))
                    return false;
        }
        // All of an element's text is held in one string, so it is written after the children
        // wherever it stood in the source.
        if (!m_text.isEmpty()) {
            if (m_document && m_document->useCData && wantsCData(m_text))
                buffer.add(QStringLiteral("<![CDATA[") + m_text + QStringLiteral("]]>"));
            else
                buffer.add(encodeText(m_text));
        }
        buffer.add(closing);
    }
    // With a file, the buffer is emptied whenever a finished node leaves it above the threshold.
    // What remains after the last node is the caller's to write. Without a file everything stays
    // in the buffer, as toText needs.
    if (file && buffer.used() > XmlUnit::FlushThreshold)
        return flushBuffer(buffer, file, m_document && m_document->utf16Output);
    return true;
}

// ---------------------------------------------------------------- the document's tree operations

int TVelmoXmlFile::nameIndex(const QString& name)
{
    const auto it = m_nameIndex.constFind(name);
    if (it != m_nameIndex.constEnd())
        return it.value();
    // The index is the position in m_names and is held by the nodes, so entries must not be
    // removed or reordered while nodes exist.
    const int index = static_cast<int>(m_names.size());
    m_names.append(name);
    m_nameIndex.insert(name, index);
    return index;
}

int TVelmoXmlFile::findNameIndex(const QString& name) const
{
    return m_nameIndex.value(name, -1);
}

QString TVelmoXmlFile::nameAt(int index) const
{
    return index >= 0 && index < m_names.size() ? m_names[index] : QString();
}

void TVelmoXmlFile::parseText(const QString& text)
{
    error = false;
    tooDeep = false;
    // These caches must go before parsing, because parse deletes the old nodes without calling
    // nodeRemoved and the pointers would dangle.
    cachedId.clear();
    cachedNode = nullptr;
    m_knownTables.clear();
    m_highestValid = false;
    if (!m_root)
        m_root = std::make_unique<TVelmoXmlNode>(this);
    // Keeps only what lies between the first "<" and the last ">", which drops a byte-order mark
    // or trailing line breaks. Without such a pair the body is empty and the root ends up without
    // children.
    const qsizetype first = text.indexOf(QLatin1Char('<'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('>'));
    const QString body = first >= 0 && last > first ? text.mid(first, last - first + 1) : QString();
    m_root->parse(body, 0, RootName, 0);
    // Comes last because adding nodes during the parse can set the flag, and a freshly read
    // document counts as unchanged.
    modified = false;
}

void TVelmoXmlFile::parseBytes(const QByteArray& bytes, int cp)
{
    codePage = cp;
    QString text;
    WideSLUnit::decodeCodePage(text, bytes, cp);
    parseText(text);
}

QString TVelmoXmlFile::toText()
{
    TLongUnicodeString buffer;
    buffer.add(utf16Output ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")
                           : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    if (m_root)
        m_root->writeTo(buffer, QString(), nullptr);
    return buffer.getText();
}

TVelmoXmlNode* TVelmoXmlFile::getTopElement() const
{
    return m_root ? m_root->findChild() : nullptr;
}

TVelmoXmlNode* TVelmoXmlFile::getTopElement(const QString& name) const
{
    return m_root ? m_root->findChild(name) : nullptr;
}

TVelmoXmlNode* TVelmoXmlFile::getSection(const QString& name) const
{
    const TVelmoXmlNode* top = getTopElement();
    return top ? top->findChild(name) : nullptr;
}

TVelmoXmlNode* TVelmoXmlFile::ensureTopElement(const QString& rootName, const QString& childName)
{
    if (!m_root)
        m_root = std::make_unique<TVelmoXmlNode>(this);
    TVelmoXmlNode* top = getTopElement();
    // The given root name is used only if there is no top element yet. An existing one is kept
    // whatever it is called.
    if (!top)
        top = m_root->addNamedChild(rootName.isEmpty() ? QStringLiteral("Root") : rootName);
    TVelmoXmlNode* section = top->findChild(childName);
    return section ? section : top->addNamedChild(childName);
}

int64_t TVelmoXmlFile::cachedHighestId() const
{
    // Walks the tree only after the value was dropped. In between, noteIdSet keeps it up to date.
    if (!m_highestValid) {
        m_highestId = m_root ? m_root->highestNumericIdWalk() : -1;
        m_highestValid = true;
    }
    return m_highestId;
}

void TVelmoXmlFile::noteIdSet(int64_t oldNumber, int64_t newNumber)
{
    if (!m_highestValid)
        return;
    // When the holder of the highest number gets a lower one, the next highest is unknown and must
    // be found by a walk. With a highest of 12, a change from 12 to 5 drops the value, from 7 to 5
    // leaves 12, and a new id 20 raises it to 20.
    if (oldNumber >= 0 && oldNumber >= m_highestId && newNumber < oldNumber)
        m_highestValid = false;
    else
        m_highestId = std::max(m_highestId, newNumber);
}

void TVelmoXmlFile::nodeRemoved(TVelmoXmlNode* node)
{
    Q_UNUSED(node);
    // Everything is dropped without checking where the caches point, since they may refer to any
    // node of the removed subtree. The call comes from the node's destructor, so the pointer must
    // not be kept.
    cachedId.clear();
    cachedNode = nullptr;
    m_knownTables.clear();
    m_highestValid = false;
    modified = true;
}
