/*
 * Fills the tokens of a Word template: reads the archive into memory, turns body, headers and
 * footers into node trees, puts a text or a table where a token stands and writes the archive
 * again. Loading also parses the text parts, so a file that cannot be edited is refused there.
 * Beside its tree a part keeps the joined text of each paragraph, with spans that lead back to the
 * text elements. Searches run on that text, edits go through the spans, and the text has to be
 * gathered anew after each edit. Parts without an edit are saved with the bytes that were read.
 */
#include "printing/DocxUnit.h"

#include "foundation/ColumnWidthsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/XmlPrescan.h"
#include "foundation/ZipPackage.h"
#include "printing/renderer/FontStoreUnit.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <zip.h>

namespace DocxUnit {

namespace {

// The tree of a part is matched by prefix, which parse takes from the root's declaration of this
// namespace; cellFontOf lets the reader resolve prefixes and compares the namespace itself.
const QString WordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
// Packages beyond these are not templates anyone writes by hand; they are refused before they fill the memory.
constexpr zip_int64_t MaxEntries = 20000;
// Compared with the running sum of the sizes the archive declares, before the buffer of the entry
// just added is made.
constexpr qint64 MaxTotalBytes = 256ll * 1024 * 1024;
// The text parts become a tree of nodes that costs many times their bytes; a template's body, headers and
// footers together stay well below these, and deeper nesting than a table in a table needs is refused.
constexpr qint64 MaxTextPartBytes = 16ll * 1024 * 1024;
// One budget for the text parts of a package together; an element, a piece of text, a comment and
// an instruction each take one node.
constexpr qint64 MaxTreeNodes = 500000;
constexpr int MaxDepth = 256;
// The XML reader checks an element's attributes for repeats pair by pair, so a few thousand on one element cost
// minutes; a document's root, which declares every namespace Word knows, carries about forty.
constexpr int MaxAttributes = 128;
// Stand-ins in a paragraph's searchable text for what is not text; no token contains them.
constexpr QChar BreakMark = QLatin1Char('\n');
constexpr QChar TabMark = QLatin1Char('\t');
// XML 1.0 does not permit U+0001 in a document, so this mark cannot be confused with a character
// of the text.
constexpr QChar OtherMark = QChar(0x01);
// Text width of an A4 page with 2 cm margins, in twentieths of a point, when the document does not say.
constexpr int DefaultTextWidth = 9638;

// The node has no parent until append sets it; code that inserts it into children directly has to
// set parent itself.
std::unique_ptr<TXmlNode> newElement(const QString& name)
{
    auto node = std::make_unique<TXmlNode>();
    node->kind = TXmlNode::Element;
    node->name = name;
    return node;
}

// Takes word/document.xml, word/header1.xml and word/footer.xml, but not word/footnotes.xml or
// word/styles.xml. Tokens are found and replaced only in the parts accepted here.
bool isTextPartName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^word/(document|header\\d*|footer\\d*)\\.xml$"));
    return pattern.match(name).hasMatch();
}

// The space a table cell keeps free left and right of its text, in twentieths of a point: Word's own, set on the
// tables we insert so that every program that lays them out agrees.
constexpr int CellMargin = 108;
// What a line drawn beside a cell and a layout's rounding take of its width; a column this much wider than its
// text never breaks it.
constexpr int CellSlack = 40;

// The font of a table's cells, whose runs name none: the document's default, as its normal paragraph style
// changes it; without either Word sets text in Times New Roman of 10 points.
struct TCellFont
{
    QString family = QStringLiteral("Times New Roman");
    double points = 10;
};

// Reads the styles in one pass and keeps the defaults and the normal style apart, so the style
// wins whichever of them comes first. Missing or refused styles give the built-in font.
TCellFont cellFontOf(const QByteArray& styles)
{
    TCellFont font;
    if (styles.isEmpty())
        return font;
    XmlPrescan::TRules rules;
    rules.maxAttributes = MaxAttributes;
    const XmlPrescan::TVerdict verdict = XmlPrescan::judge(styles, rules);
    if (!verdict.ok)
        return font;
    QXmlStreamReader xml(verdict.text);
    // Within the defaults' or the normal style's run properties: 1 defaults, 2 the normal style.
    int within = 0;
    // The depth at which the normal paragraph style opened. The outermost element has depth 1, so
    // 0 can mean being outside the style.
    int normalStyle = 0;
    int depth = 0;
    int scopeDepth = 0;
    TCellFont defaults;
    TCellFont normal;
    bool normalFamily = false;
    bool normalSize = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // depth still counts the element that closes here, as it did when the scope was
            // stored. Lowering it first would end the scope at the end of its first child.
            if (within != 0 && depth == scopeDepth)
                within = 0;
            if (normalStyle != 0 && depth == normalStyle)
                normalStyle = 0;
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        // Skipped only after depth was raised, because the end tag of a foreign element lowers it
        // too.
        if (xml.namespaceUri() != WordNamespace)
            continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        const auto value = [&](const char* attribute) { return attributes.value(WordNamespace, QLatin1String(attribute)); };
        if (name == u"style") {
            const bool isNormal = value("type") == u"paragraph" &&
                                  (value("default") == u"1" || value("default") == u"true" || value("default") == u"on");
            if (isNormal)
                normalStyle = depth;
        } else if (name == u"rPrDefault" && within == 0) {
            within = 1;
            scopeDepth = depth;
        } else if (name == u"rPr" && normalStyle != 0 && within == 0 && depth == normalStyle + 1) {
            // Only run properties directly in the style count: a style opened at depth 2 takes its
            // rPr at depth 3, not one nested deeper.
            within = 2;
            scopeDepth = depth;
        } else if (within != 0 && name == u"rFonts") {
            const QString family = (value("ascii").isEmpty() ? value("hAnsi") : value("ascii")).toString();
            if (!family.isEmpty()) {
                (within == 1 ? defaults : normal).family = family;
                normalFamily = normalFamily || within == 2;
            }
        } else if (within != 0 && name == u"sz") {
            bool ok = false;
            // sz counts half points, so 21 gives 10.5 points. A value that is unreadable or
            // outside 2 to 3276 (1 to 1638 points) is passed over and the size set before stays.
            const int halfPoints = value("val").toInt(&ok);
            if (ok && halfPoints >= 2 && halfPoints <= 3276) {
                (within == 1 ? defaults : normal).points = halfPoints / 2.0;
                normalSize = normalSize || within == 2;
            }
        }
    }
    // The style replaces only what it names itself: defaults of 11 points and a style that names
    // just a family give that family in 11 points.
    font = defaults;
    if (normalFamily)
        font.family = normal.family;
    if (normalSize)
        font.points = normal.points;
    return font;
}

// The face a converter sets a font in: the font itself, its metric-compatible stand-in, or the wide default face
// a missing font falls back to.
const TFontCacheItem* cellFace(const QString& family, bool bold)
{
    // An empty family is passed over, and a face without a valid design font gives way to the next
    // name. Null when none of them will do; textTwips then estimates.
    for (const QString& name : {family, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")})
        if (const TFontCacheItem* face = name.isEmpty() ? nullptr : TFontCache::instance().find(name, bold, false))
            if (face->designFont().isValid())
                return face;
    return nullptr;
}

// The width of a text in twentieths of a point; without any face to measure with, a broad estimate by characters.
double textTwips(const TFontCacheItem* face, QStringView text, double points)
{
    if (face)
        return face->textWidth(text.toString(), points) * 20;
    // Six tenths of the size for each UTF-16 unit: five characters at 10 points give 5 * 10 * 0.6
    // * 20 = 600, which is 30 points.
    return text.size() * points * 0.6 * 20;
}

} // namespace

// --- nodes ---

TXmlNode* TXmlNode::append(std::unique_ptr<TXmlNode> child)
{
    // The parent owns the child from here on. Children are held by pointer, so the returned
    // address stays good when the vector grows, until the child is removed or taken out.
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

TXmlNode* TXmlNode::appendElement(const QString& qualifiedName)
{
    return append(newElement(qualifiedName));
}

QString TXmlNode::innerText() const
{
    if (kind == Text)
        return text;
    // Depth first along the children, without recursion.
    QString result;
    // Each stack entry is an element and the index of the child to visit next; an element is
    // popped once that index reaches the end of its children.
    std::vector<std::pair<const TXmlNode*, size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == node->children.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push below: emplace_back may relocate the stack, and node
        // and next would then refer to memory that is gone.
        const TXmlNode* child = node->children[next++].get();
        if (child->kind == Text)
            result += child->text;
        else if (child->kind == Element)
            stack.emplace_back(child, 0);
    }
    return result;
}

// Replaces the children, whatever their kind, with a single text node; an empty value leaves none.
// Pointers to the former children are dead afterwards.
void TXmlNode::setText(const QString& value)
{
    children.clear();
    if (value.isEmpty())
        return;
    auto node = std::make_unique<TXmlNode>();
    node->kind = Text;
    node->text = value;
    append(std::move(node));
}

// Searches the siblings one by one; -1 for a node without a parent. An insertion or removal
// further in front makes the result out of date.
qsizetype TXmlNode::indexInParent() const
{
    if (!parent)
        return -1;
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return static_cast<qsizetype>(i);
    return -1;
}

// A deep copy without a parent; inside it append sets the links. It recurses as deep as the tree,
// which parse limits to MaxDepth elements.
std::unique_ptr<TXmlNode> TXmlNode::clone() const
{
    auto copy = std::make_unique<TXmlNode>();
    copy->kind = kind;
    copy->name = name;
    copy->attributes = attributes;
    copy->text = text;
    for (const auto& child : children)
        copy->append(child->clone());
    return copy;
}

// Keeps what XML 1.0 can carry: control characters, U+FFFE, U+FFFF and single halves of surrogate
// pairs are dropped. A carriage return, alone or with the line feed after it, becomes one
// BreakMark. Breaks and tabs count one unit each, as they do in a paragraph's searchable text, and
// replaceAll relies on that to step over a value.
QString cleanRunText(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const char16_t u = c.unicode();
        if (u == '\r') {
            out += BreakMark;
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (u == '\n' || u == '\t') {
            out += c;
        } else if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) {
            continue;
        } else if (c.isHighSurrogate()) {
            // A pair is copied whole and i steps over its second half; a high surrogate without a
            // low one behind it is left out.
            if (i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
                out += c;
                out += value.at(++i);
            }
        } else if (!c.isLowSurrogate()) {
            out += c;
        }
    }
    return out;
}

// --- the package ---

struct TDocxDocument::Entry
{
    QString name;
    QByteArray data;
};

// A text part as a tree with its search index. Paragraphs and spans point at nodes without owning
// them, and the top-level nodes point back at the document member, so a part must stay at its
// address once it is parsed; m_parts holds it by pointer.
struct TDocxDocument::PackagePart
{
    // One span of a paragraph's searchable text: a text element, or a mark for a break, tab or symbol.
    struct Span
    {
        // In a text span the text element whose characters it covers; in a mark the break, tab,
        // symbol, drawing or object itself, with a length of 1.
        TXmlNode* node = nullptr;
        // Counted in UTF-16 units from the start of the paragraph's text. Spans lie side by side
        // in ascending order, which lets cutToken stop at the first one behind the token.
        qsizetype start = 0;
        qsizetype length = 0;
        bool text = false;
    };
    struct Paragraph
    {
        TXmlNode* node = nullptr;
        QString text;
        std::vector<Span> spans;
    };

    // Index into m_entries, so that list must keep its order as long as parts exist.
    size_t entry = 0;
    QString name;
    TXmlNode document; // holds the top-level nodes
    QString version;
    bool standalone = false;
    // Set by an edit; save and partBytes serialize the part only then and otherwise use the bytes
    // as read.
    bool changed = false;
    QString w; // the WordprocessingML prefix with its colon ("w:"), or '' for the default namespace
    std::vector<Paragraph> paragraphs;

    // False for XML that is not well-formed, too deep, has an element inside a text element, or would take more
    // nodes than nodeBudget holds (the budget is shared by the parts of one package and lowered by what this part
    // took).
    bool parse(const QString& text, qint64& nodeBudget);
    QByteArray serialize() const;
    void collectParagraphs();
    void collectSpans(Paragraph& paragraph) const;
    void gatherSpans(TXmlNode* node, Paragraph& paragraph) const;
    // Takes the token's text out of the spans it spans; the text element it began in and where.
    TXmlNode* cutToken(Paragraph& paragraph, qsizetype start, qsizetype end, qsizetype& splitAt);
    void replaceOccurrence(Paragraph& paragraph, qsizetype start, qsizetype end, const QString& value);
    bool insertTableAt(size_t paragraphIndex, qsizetype start, qsizetype end, const TTable& table,
                       const TCellFont& font);
    std::unique_ptr<TXmlNode> buildTable(const TTable& table, const TCellFont& font) const;
    std::unique_ptr<TXmlNode> textElement(const QString& text) const;
    int textWidth() const;
    // The length has to match as well as both ends: without it "w:object" would pass for "t",
    // since it begins with "w:" and ends with "t". With a default namespace w is empty and the
    // bare name is compared.
    bool is(const TXmlNode* node, const char* local) const
    {
        return node && node->kind == TXmlNode::Element && node->name.size() == w.size() + qsizetype(strlen(local)) &&
               node->name.startsWith(w) && node->name.endsWith(QLatin1String(local));
    }
};

// current is the open element: a start tag descends into a new node, an end tag climbs to the
// parent, and leaves are appended to current. After false the tree may be half built; a nodeBudget
// below zero tells the caller that there were too many nodes, otherwise the content was at fault.
bool TDocxDocument::PackagePart::parse(const QString& text, qint64& nodeBudget)
{
    // Text already decoded: the reader takes no encoding its declaration names.
    QXmlStreamReader reader(text);
    // With namespace processing off, names keep their prefixes and the xmlns declarations stay
    // among the attributes. writeNode can then put them out as they were, and the prefix can be
    // read from them below.
    reader.setNamespaceProcessing(false);
    TXmlNode* current = &document;
    int depth = 0;
    // current is captured by reference, so a leaf goes into the element that is open at the time
    // of the call.
    const auto addLeaf = [&current](TXmlNode::Kind kind, QStringView name, QStringView text) {
        auto node = std::make_unique<TXmlNode>();
        node->kind = kind;
        node->name = name.toString();
        node->text = text.toString();
        current->append(std::move(node));
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Characters ||
            token == QXmlStreamReader::Comment || token == QXmlStreamReader::ProcessingInstruction) {
            // Counted before the node is made, so the tree never grows beyond the budget. End tags
            // make no node and cost nothing.
            if (--nodeBudget < 0)
                return false;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument:
            version = reader.documentVersion().toString();
            standalone = reader.isStandaloneDocument();
            break;
        case QXmlStreamReader::StartElement: {
            // The 256th nested element is still taken, the 257th is not. writeNode and clone
            // recurse over the tree, and this limit bounds how deep they go.
            if (++depth > MaxDepth)
                return false;
            TXmlNode* node = current->appendElement(reader.qualifiedName().toString());
            node->attributes = reader.attributes();
            current = node;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current->parent ? current->parent : &document;
            break;
        case QXmlStreamReader::Characters:
            addLeaf(TXmlNode::Text, {}, reader.text());
            break;
        case QXmlStreamReader::Comment:
            addLeaf(TXmlNode::Comment, {}, reader.text());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            addLeaf(TXmlNode::Instruction, reader.processingInstructionTarget(), reader.processingInstructionData());
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // A Word part has neither; a document type could expand entities without end.
            return false;
        default:
            break;
        }
    }
    if (reader.hasError())
        return false;
    // Only the first top-level element is searched for the declaration. "xmlns:w" gives "w:", a
    // plain "xmlns" gives an empty prefix, and "w:" stays when neither names the namespace. If
    // several do, the last one counts.
    w = QStringLiteral("w:");
    for (const auto& top : document.children) {
        if (top->kind != TXmlNode::Element)
            continue;
        for (const QXmlStreamAttribute& a : top->attributes) {
            if (a.value() != WordNamespace)
                continue;
            const QStringView qn = a.qualifiedName();
            if (qn == QLatin1String("xmlns"))
                w.clear();
            else if (qn.startsWith(QLatin1String("xmlns:")))
                w = qn.mid(6).toString() + QLatin1Char(':');
        }
        break;
    }
    // A text element holds text only: filling one replaces all it holds, and a paragraph inside it would be
    // filled after it was gone.
    std::vector<const TXmlNode*> stack{&document};
    while (!stack.empty()) {
        const TXmlNode* node = stack.back();
        stack.pop_back();
        const bool text = is(node, "t");
        for (const auto& child : node->children) {
            if (child->kind != TXmlNode::Element)
                continue;
            if (text)
                return false;
            stack.push_back(child.get());
        }
    }
    return true;
}

namespace {
// The namespace declarations go out here as ordinary attributes, so the names can be written with
// their prefixes unresolved. The writer escapes texts and attribute values.
void writeNode(QXmlStreamWriter& writer, const TXmlNode& node)
{
    switch (node.kind) {
    case TXmlNode::Element:
        writer.writeStartElement(node.name);
        for (const QXmlStreamAttribute& a : node.attributes)
            writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        for (const auto& child : node.children)
            writeNode(writer, *child);
        writer.writeEndElement();
        break;
    case TXmlNode::Text:
        writer.writeCharacters(node.text);
        break;
    case TXmlNode::Comment:
        writer.writeComment(node.text);
        break;
    case TXmlNode::Instruction:
        writer.writeProcessingInstruction(node.name, node.text);
        break;
    }
}
} // namespace

// A part read without an XML declaration gets none. The bytes are UTF-8, whatever encoding the
// part was read in, and the declaration written names the version and standalone value that were
// read.
QByteArray TDocxDocument::PackagePart::serialize() const
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(false);
    if (!version.isEmpty())
        writer.writeStartDocument(version, standalone);
    for (const auto& child : document.children)
        writeNode(writer, *child);
    writer.writeEndDocument();
    return bytes;
}

// Appends what the node holds to the paragraph's text, in document order. Runs and wrappers such
// as hyperlinks are walked through, so a token split into "{Na" and "me}" by two runs is found as
// "{Name}". Nested paragraphs are left out because they get an entry of their own, and property
// elements because they only describe format.
void TDocxDocument::PackagePart::gatherSpans(TXmlNode* node, Paragraph& paragraph) const
{
    for (const auto& childPtr : node->children) {
        TXmlNode* child = childPtr.get();
        if (child->kind != TXmlNode::Element || is(child, "p") || is(child, "pPr") || is(child, "rPr"))
            continue;
        QChar mark;
        bool text = false;
        if (is(child, "t")) {
            text = true;
        } else if (is(child, "r")) {
            gatherSpans(child, paragraph);
            continue;
        } else if (is(node, "r") && (is(child, "br") || is(child, "cr"))) {
            mark = BreakMark;
        } else if (is(node, "r") && is(child, "tab")) {
            mark = TabMark;
        } else if (is(node, "r") && (is(child, "sym") || is(child, "drawing") || is(child, "object"))) {
            // A drawing counts as one mark and is not entered; the paragraphs of a text box inside
            // it are found by collectParagraphs, which walks the whole tree.
            mark = OtherMark;
        } else {
            gatherSpans(child, paragraph);
            continue;
        }
        Span span;
        span.node = child;
        span.start = paragraph.text.size();
        span.text = text;
        if (text)
            paragraph.text += child->innerText();
        else
            paragraph.text += mark;
        // Zero for an empty text element; cutToken passes over such a span, so no token is taken
        // to begin in it.
        span.length = paragraph.text.size() - span.start;
        paragraph.spans.push_back(span);
    }
}

// Clears first, so it can be called again for the same paragraph after each edit. It needs only
// paragraph.node, which an edit inside text elements leaves in place.
void TDocxDocument::PackagePart::collectSpans(Paragraph& paragraph) const
{
    paragraph.text.clear();
    paragraph.spans.clear();
    gatherSpans(paragraph.node, paragraph);
}

// Rebuilds the whole index from the tree. References to the former Paragraph objects are dead
// afterwards.
void TDocxDocument::PackagePart::collectParagraphs()
{
    paragraphs.clear();
    std::vector<TXmlNode*> stack{&document};
    // Document order: each paragraph before the paragraphs nested in it (text boxes).
    while (!stack.empty()) {
        TXmlNode* node = stack.back();
        stack.pop_back();
        if (is(node, "p")) {
            Paragraph paragraph;
            paragraph.node = node;
            collectSpans(paragraph);
            paragraphs.push_back(std::move(paragraph));
        }
        // Pushed from last to first, so the first child is popped first and the document's order
        // is kept; insertTable takes the first match in this order.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            if ((*it)->kind == TXmlNode::Element)
                stack.push_back(it->get());
    }
}

// Without xml:space Word drops spaces at the ends of a text, and cutting a text beside a token
// easily leaves some there: "Dear {Name}" becomes "Dear " and the value.
std::unique_ptr<TXmlNode> TDocxDocument::PackagePart::textElement(const QString& text) const
{
    auto t = newElement(w + QStringLiteral("t"));
    t->attributes.append(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    t->setText(text);
    return t;
}

// With "Hello {Na" at 0 to 9 and "me}!" at 9 to 13, the token {Name} covers 6 to 12. The first
// element loses 6 to 9 and keeps "Hello ", with splitAt 6; the second loses its first three
// characters and keeps "!". Null when no span with characters is touched. The paragraph's text and
// spans are out of date afterwards.
TXmlNode* TDocxDocument::PackagePart::cutToken(Paragraph& paragraph, qsizetype start, qsizetype end, qsizetype& splitAt)
{
    TXmlNode* first = nullptr;
    for (Span& span : paragraph.spans) {
        const qsizetype pieceEnd = span.start + span.length;
        if (pieceEnd <= start || span.length == 0)
            continue;
        if (span.start >= end)
            break;
        // Marks are not told apart from text here, so the token must contain none; setText on a
        // break or tab element would change its content.
        const QString old = span.node->innerText();
        const qsizetype a = std::max(start, span.start) - span.start;
        const qsizetype b = std::min(end, pieceEnd) - span.start;
        if (!first) {
            first = span.node;
            splitAt = a;
        }
        span.node->setText(old.left(a) + old.mid(b));
    }
    return first;
}

// Cuts the token out and builds the value in its place. For "x{T}y" and a value of A, a break and
// B, the text element ends up with "xA", followed by a break element and a new text element with
// "By".
void TDocxDocument::PackagePart::replaceOccurrence(Paragraph& paragraph, qsizetype start, qsizetype end,
                                                   const QString& value)
{
    qsizetype splitAt = 0;
    TXmlNode* t = cutToken(paragraph, start, end, splitAt);
    if (!t)
        return;
    // The value goes into the run the token began in, so it takes that run's format.
    if (!t->attributes.hasAttribute(QStringLiteral("xml:space")))
        t->attributes.append(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    TXmlNode* run = t->parent;
    const QString clean = cleanRunText(value);
    // cutToken removed only characters from splitAt on in this element, so splitAt still divides
    // what stood before the token from what stood behind it.
    const QString kept = t->innerText();
    const QString suffix = kept.mid(splitAt);
    QString segment = kept.left(splitAt);
    // The place for the next new node, behind the text element. The nodes go straight into the
    // run's children, so their parent is set by hand and the index moves past each of them.
    qsizetype at = t->indexInParent() + 1;
    TXmlNode* last = t;
    for (const QChar c : clean) {
        if (c != BreakMark && c != TabMark) {
            segment += c;
            continue;
        }
        last->setText(segment);
        segment.clear();
        auto mark = newElement(w + (c == BreakMark ? QStringLiteral("br") : QStringLiteral("tab")));
        mark->parent = run;
        run->children.insert(run->children.begin() + at++, std::move(mark));
        auto next = textElement({});
        next->parent = run;
        last = next.get();
        run->children.insert(run->children.begin() + at++, std::move(next));
    }
    // The rest of the element's text goes behind the value's last line; without breaks or tabs
    // last is still the element the token began in.
    last->setText(segment + suffix);
    changed = true;
    // Offsets and spans no longer fit the tree, and replaceAll searches paragraph.text again right
    // after this call.
    collectSpans(paragraph);
}

// In twentieths of a point, the unit of the page measures: an A4 width of 11906 with margins of
// 1134 on both sides leaves 9638, the default.
int TDocxDocument::PackagePart::textWidth() const
{
    // The last section's page width less its side margins.
    const TXmlNode* section = nullptr;
    std::vector<const TXmlNode*> stack{&document};
    while (!stack.empty()) {
        const TXmlNode* node = stack.back();
        stack.pop_back();
        if (is(node, "sectPr"))
            section = node;
        for (const auto& child : node->children)
            if (child->kind == TXmlNode::Element)
                stack.push_back(child.get());
    }
    if (!section)
        return DefaultTextWidth;
    int width = 0;
    int left = 0;
    int right = 0;
    // A missing or unreadable measure counts as 0, so a section without margins gives the full
    // page width.
    for (const auto& child : section->children) {
        if (is(child.get(), "pgSz"))
            width = child->attributes.value(w + QStringLiteral("w")).toInt();
        else if (is(child.get(), "pgMar")) {
            left = child->attributes.value(w + QStringLiteral("left")).toInt();
            right = child->attributes.value(w + QStringLiteral("right")).toInt();
        }
    }
    // Less than 1000, which is 50 points, is taken as a page that states no usable size: 5000 with
    // margins of 2200 leaves 600, and the default is used instead.
    const int text = width - left - right;
    return text >= 1000 ? text : DefaultTextWidth;
}

// Goes over the cells twice: the first pass cleans and measures the texts, the second writes the
// rows, with the column widths chosen in between. A row shorter than the widest one is filled up
// with empty cells, so each row matches the grid. The result has no parent yet.
std::unique_ptr<TXmlNode> TDocxDocument::PackagePart::buildTable(const TTable& table, const TCellFont& font) const
{
    const int rows = table.count();
    const int cols = table.maxCellCount();
    auto attr = [this](TXmlNode* node, const char* name, const QString& value) {
        node->attributes.append(w + QLatin1String(name), value);
    };
    // The WordprocessingML schema fixes the order of the children in tblPr. tblW therefore gets
    // its place now and its value only after the columns are fitted.
    auto tbl = newElement(w + QStringLiteral("tbl"));
    TXmlNode* props = tbl->appendElement(w + QStringLiteral("tblPr"));
    TXmlNode* tblW = props->appendElement(w + QStringLiteral("tblW"));
    TXmlNode* borders = props->appendElement(w + QStringLiteral("tblBorders"));
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        TXmlNode* b = borders->appendElement(w + QLatin1String(side));
        attr(b, "val", QStringLiteral("single"));
        // Border sizes count eighths of a point, so 4 is a line of half a point.
        attr(b, "sz", QStringLiteral("4"));
        attr(b, "space", QStringLiteral("0"));
        attr(b, "color", QStringLiteral("auto"));
    }
    // The columns keep the widths given them, where a program laying the table out again narrowed the columns
    // beside a long word to a letter a line.
    attr(props->appendElement(w + QStringLiteral("tblLayout")), "type", QStringLiteral("fixed"));
    TXmlNode* margins = props->appendElement(w + QStringLiteral("tblCellMar"));
    for (const char* side : {"left", "right"}) {
        TXmlNode* margin = margins->appendElement(w + QLatin1String(side));
        attr(margin, "w", QString::number(CellMargin));
        attr(margin, "type", QStringLiteral("dxa"));
    }

    // Each column's words and lines in the cells' font, header rows in its bold face, and its widths as the one
    // rule for a printed table's columns gives them.
    const TFontCacheItem* faces[2] = {cellFace(font.family, false), cellFace(font.family, true)};
    std::vector<ColumnWidthsUnit::TColumnWords> columns(static_cast<size_t>(cols));
    // The room a column needs beside its text: 2 * 108 + 40 = 256 twentieths of a point.
    for (ColumnWidthsUnit::TColumnWords& column : columns)
        column.extras = 2 * CellMargin + CellSlack;
    // Cleaned once here and used again when the rows are written. The cells lie row by row: with
    // three columns, row 2 and column 1 are at 2 * 3 + 1 = 7.
    std::vector<QString> texts;
    texts.reserve(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int r = 0; r < rows; ++r) {
        const TTableRow* row = table.at(r);
        const bool heading = row && row->kind == rkHeader;
        const TFontCacheItem* face = faces[heading ? 1 : 0];
        for (int c = 0; c < cols; ++c) {
            // Null for a missing row or a cell beyond the row's own count; its text is then empty,
            // but it is still counted as a cell of the column.
            const TTableCell* cell = row && c < row->count() ? row->at(c) : nullptr;
            texts.push_back(cell ? cleanRunText(cell->getText()) : QString());
            ColumnWidthsUnit::TColumnWords& column = columns[static_cast<size_t>(c)];
            // The calls have to follow the nesting of the text: nextCell for a cell, nextLine for
            // each of its lines, addWord for each word in the line.
            ColumnWidthsUnit::nextCell(column, heading);
            column.space = textTwips(faces[0], u" ", font.points);
            for (const QStringView line : QStringView(texts.back()).split(BreakMark)) {
                ColumnWidthsUnit::nextLine(column);
                // Heading and value lines are measured apart, each in the face its row is written
                // in.
                double& longestLine = heading ? column.headingLine : column.valueLine;
                longestLine = std::max(longestLine, textTwips(face, line, font.points));
                // Only a space ends a word: a tab stays inside it, and several spaces in a row
                // give no empty words.
                for (const QStringView word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    ColumnWidthsUnit::addWord(column, word, textTwips(face, word, font.points), heading);
                    if (!heading)
                        continue;
                    // A heading breaks into pieces of two letters or more at the narrowest.
                    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word.toString());
                    std::vector<double> widths;
                    qsizetype last = 0;
                    // Graphemes keep a letter together with its combining accents, so no width is
                    // taken of an accent alone. toNextBoundary gives -1 behind the last one, which
                    // ends the loop.
                    for (qsizetype next = letters.toNextBoundary(); next > 0; next = letters.toNextBoundary()) {
                        widths.push_back(textTwips(face, word.mid(last, next - last), font.points));
                        last = next;
                    }
                    column.least = std::max(column.least, ColumnWidthsUnit::leastWidth(widths));
                }
            }
        }
    }
    std::vector<int> fitted;
    // The cells below look widths up by column number, so there has to be one width for each
    // column.
    for (const double width : ColumnWidthsUnit::chooseWidths(columns, textWidth(), 1))
        fitted.push_back(static_cast<int>(std::lround(width)));
    std::vector<QString> widths;
    int tableWidth = 0;
    TXmlNode* grid = tbl->appendElement(w + QStringLiteral("tblGrid"));
    for (const int width : fitted) {
        widths.push_back(QString::number(width));
        // The sum of the rounded widths, so the table is exactly as wide as its grid: 1000.6 and
        // 2000.6 give 1001 + 2001 = 3002, where rounding their sum would give 3001.
        tableWidth += width;
        attr(grid->appendElement(w + QStringLiteral("gridCol")), "w", widths.back());
    }
    attr(tblW, "w", QString::number(tableWidth));
    attr(tblW, "type", QStringLiteral("dxa"));

    for (int r = 0; r < rows; ++r) {
        const TTableRow* row = table.at(r);
        const bool header = row && row->kind == rkHeader;
        TXmlNode* tr = tbl->appendElement(w + QStringLiteral("tr"));
        // A row stays on one page where it fits; the head rows stand again at the top of each page.
        TXmlNode* rowProps = tr->appendElement(w + QStringLiteral("trPr"));
        rowProps->appendElement(w + QStringLiteral("cantSplit"));
        if (header)
            rowProps->appendElement(w + QStringLiteral("tblHeader"));
        for (int c = 0; c < cols; ++c) {
            const TTableCell* cell = row && c < row->count() ? row->at(c) : nullptr;
            TXmlNode* tc = tr->appendElement(w + QStringLiteral("tc"));
            TXmlNode* tcW = tc->appendElement(w + QStringLiteral("tcPr"))->appendElement(w + QStringLiteral("tcW"));
            attr(tcW, "w", widths[static_cast<size_t>(c)]);
            attr(tcW, "type", QStringLiteral("dxa"));
            // A cell must hold a paragraph, so an empty one gets it too, without a run.
            TXmlNode* p = tc->appendElement(w + QStringLiteral("p"));
            const QString& text = texts[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
            if (text.isEmpty())
                continue;
            // cell cannot be null here, since a missing cell has an empty text and was passed over
            // above. Paragraph properties have to stand before the runs.
            if (cell->isRightAlignedAt(c))
                attr(p->appendElement(w + QStringLiteral("pPr"))->appendElement(w + QStringLiteral("jc")), "val",
                     QStringLiteral("right"));
            TXmlNode* run = p->appendElement(w + QStringLiteral("r"));
            if (header)
                run->appendElement(w + QStringLiteral("rPr"))->appendElement(w + QStringLiteral("b"));
            TXmlNode* t = run->append(textElement({}));
            // Breaks and tabs are elements of their own in a run, so the text is cut at them: "a",
            // a tab and "b" become a text element, a tab element and another text element.
            QString segment;
            for (const QChar ch : text) {
                if (ch != BreakMark && ch != TabMark) {
                    segment += ch;
                    continue;
                }
                t->setText(segment);
                segment.clear();
                run->appendElement(w + (ch == BreakMark ? QStringLiteral("br") : QStringLiteral("tab")));
                t = run->append(textElement({}));
            }
            t->setText(segment);
        }
    }
    return tbl;
}

// Splits the paragraph at the token and puts the table between the halves: "Items: {T} end"
// becomes a paragraph "Items: ", the table, and a paragraph " end". The original node stays as the
// lower half and the upper half is new. Both are there even when empty, as with a token that
// stands alone.
bool TDocxDocument::PackagePart::insertTableAt(size_t paragraphIndex, qsizetype start, qsizetype end,
                                               const TTable& table, const TCellFont& font)
{
    // This reference holds only until collectParagraphs at the end rebuilds the list.
    Paragraph& paragraph = paragraphs[paragraphIndex];
    TXmlNode* p = paragraph.node;
    TXmlNode* container = p->parent;
    if (!container)
        return false;
    // Take the token out; where it began, the text element is split.
    qsizetype splitAt = 0;
    TXmlNode* t = cutToken(paragraph, start, end, splitAt);
    if (!t)
        return false;
    changed = true;

    TXmlNode* run = t->parent;
    // Climbs to the child of the paragraph the token lies in: the run itself, or the outermost
    // wrapper around it, such as a hyperlink.
    TXmlNode* top = run;
    while (top && top->parent != p)
        top = top->parent;
    if (!top)
        return false;

    // paraId and textId identify one paragraph in the document, so the new upper half goes without
    // them and the lower half keeps its own. They are matched by ending because their prefix is
    // the document's choice.
    auto before = newElement(p->name);
    for (const QXmlStreamAttribute& a : p->attributes)
        if (!a.qualifiedName().endsWith(QLatin1String(":paraId")) &&
            !a.qualifiedName().endsWith(QLatin1String(":textId")))
            before->attributes.append(a);
    qsizetype firstMoved = 0;
    if (!p->children.empty() && is(p->children.front().get(), "pPr")) {
        // Cloned and not moved, since both halves need the paragraph's format; what moves up
        // therefore starts behind the properties.
        auto props = p->children.front()->clone();
        // The section ends with the paragraph after the table.
        std::erase_if(props->children, [this](const auto& child) { return is(child.get(), "sectPr"); });
        before->append(std::move(props));
        firstMoved = 1;
    }
    qsizetype topIndex = top->indexInParent();
    if (top == run && is(run, "r")) {
        // The run is cut in two: what stood before the token stays above the table.
        const QString text = t->innerText();
        auto head = newElement(run->name);
        head->attributes = run->attributes;
        qsizetype from = 0;
        if (!run->children.empty() && is(run->children.front().get(), "rPr")) {
            // The format is cloned so both halves of the run look alike; what stands between it
            // and the text element moves to the upper half.
            head->append(run->children.front()->clone());
            from = 1;
        }
        const qsizetype tIndex = t->indexInParent();
        for (qsizetype i = from; i < tIndex; ++i)
            head->append(std::move(run->children[static_cast<size_t>(i)]));
        // The moves above left null pointers in the list. They have to go before anything walks
        // the children again, and likewise in the paragraph below.
        run->children.erase(run->children.begin() + from, run->children.begin() + tIndex);
        head->append(textElement(text.left(splitAt)));
        t->setText(text.mid(splitAt));
        for (qsizetype i = firstMoved; i < topIndex; ++i)
            before->append(std::move(p->children[static_cast<size_t>(i)]));
        p->children.erase(p->children.begin() + firstMoved, p->children.begin() + topIndex);
        before->append(std::move(head));
    } else {
        // A wrapper is not cut: it moves above the table whole, together with what stands before
        // it and any text it holds behind the token.
        for (qsizetype i = firstMoved; i <= topIndex; ++i)
            before->append(std::move(p->children[static_cast<size_t>(i)]));
        p->children.erase(p->children.begin() + firstMoved, p->children.begin() + topIndex + 1);
    }
    const qsizetype at = p->indexInParent();
    auto tbl = buildTable(table, font);
    before->parent = container;
    tbl->parent = container;
    // Both go in at the paragraph's index, the table first, which gives upper half, table, lower
    // half. In a table cell the lower half is needed as well, since a cell has to end with a
    // paragraph.
    container->children.insert(container->children.begin() + at, std::move(tbl));
    container->children.insert(container->children.begin() + at, std::move(before));
    // The upper half is new and texts have moved between nodes, so the former spans no longer fit.
    collectParagraphs();
    return true;
}

// --- TDocxDocument ---

TDocxDocument::TDocxDocument() = default;
TDocxDocument::~TDocxDocument() = default;

// Reads each entry into memory and closes the archive before parsing, so the file is not needed
// afterwards. What an earlier load held is dropped first, also when this one fails; a failed load
// leaves the document empty and a reason in m_refusal.
bool TDocxDocument::load(const QString& path)
{
    m_entries.clear();
    m_parts.clear();
    m_parsed = false;
    // Stands for failures that set no reason of their own; a more exact one replaces it, and
    // success clears it.
    m_refusal = LngUnit::translateGerman("sie ist kein lesbares Word-Dokument");
    const auto tooLarge = [this] { m_refusal = LngUnit::translateGerman("sie ist größer, als gelesen wird"); };
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return false;
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    qint64 total = 0;
    qint64 textTotal = 0;
    // An archive without entries is refused as unreadable, one with more than MaxEntries as too
    // large.
    if (count <= 0 || count > MaxEntries)
        ok = false;
    if (count > MaxEntries)
        tooLarge();
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_NAME)) {
            ok = false;
            break;
        }
        total += static_cast<qint64>(stat.size);
        // Copied at once, because stat.name belongs to the archive, which is discarded below.
        const QString name = QString::fromUtf8(stat.name);
        if (isTextPartName(name))
            textTotal += static_cast<qint64>(stat.size);
        if (total > MaxTotalBytes || textTotal > MaxTextPartBytes) {
            tooLarge();
            ok = false;
            break;
        }
        Entry entry;
        entry.name = name;
        // Entries are looked up by name later on, so a name that occurs twice would be ambiguous;
        // the package is refused.
        for (const Entry& other : m_entries)
            if (other.name == entry.name)
                ok = false;
        entry.data.resize(static_cast<qsizetype>(stat.size));
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!file) {
            ok = false;
            break;
        }
        // An entry without bytes, such as a folder, needs no reading. A short or failed read does
        // not match the declared size and refuses the package.
        const zip_int64_t read = stat.size ? zip_fread(file, entry.data.data(), stat.size) : 0;
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(stat.size))
            ok = false;
        m_entries.push_back(std::move(entry));
    }
    // Closes the archive without writing anything back to the file.
    zip_discard(zip);
    const bool hasBody = std::any_of(m_entries.begin(), m_entries.end(),
                                     [](const Entry& e) { return e.name == QLatin1String("word/document.xml"); });
    // ensureParsed sets its own reason. It may have stored some parts before one failed, so both
    // lists are cleared together; a part's index would otherwise point into an empty list.
    if (!ok || !hasBody || !ensureParsed()) {
        m_entries.clear();
        m_parts.clear();
        return false;
    }
    m_refusal.clear();
    return true;
}

// Works in three steps: order the text parts, judge and decode them, then build the trees. Nothing
// is built until each part has been judged. Once it has succeeded, later calls return at once and
// edits to the trees are kept.
bool TDocxDocument::ensureParsed()
{
    if (m_parsed)
        return true;
    // The body first: a table goes to the first occurrence there before any in a header.
    std::vector<size_t> order;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (isTextPartName(m_entries[i].name))
            order.push_back(i);
    // header1, document, footer1 become document, header1, footer1: the body moves to the front
    // and the stable sort leaves the others in the archive's order.
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        return (m_entries[a].name == QLatin1String("word/document.xml")) >
               (m_entries[b].name == QLatin1String("word/document.xml"));
    });
    // Every tag that opens is at least one node: a package of more is refused before any is made, since a few
    // kilobytes can inflate to a million empty elements. Each part is read in the encoding it declares and
    // parsed from the text judged, never from its bytes again.
    XmlPrescan::TRules rules;
    rules.maxAttributes = MaxAttributes;
    std::vector<QString> texts;
    texts.reserve(order.size());
    qint64 opening = 0;
    for (size_t index : order) {
        XmlPrescan::TVerdict verdict = XmlPrescan::judge(m_entries[index].data, rules);
        if (!verdict.ok) {
            m_refusal = XmlPrescan::reasonText(verdict.refusal);
            return false;
        }
        // Summed over the parts, because many small parts cost as much as a large one. texts keeps
        // the order of the index list, so both are read with the same i below.
        opening += verdict.startTags;
        texts.push_back(std::move(verdict.text));
    }
    const auto tooManyNodes = [this] {
        m_refusal = LngUnit::translateGerman("sie enthält mehr Elemente, als gelesen werden");
    };
    if (opening > MaxTreeNodes) {
        tooManyNodes();
        return false;
    }
    // Texts, comments and instructions take from the budget too, so a package whose start tags
    // passed the check above can still run out here.
    qint64 nodeBudget = MaxTreeNodes;
    for (size_t i = 0; i < order.size(); ++i) {
        const size_t index = order[i];
        auto part = std::make_unique<PackagePart>();
        part->entry = index;
        part->name = m_entries[index].name;
        // Moved out of the list, so the decoded text is freed at the end of this round and does
        // not stay in memory beside the tree.
        const QString text = std::move(texts[i]);
        if (!part->parse(text, nodeBudget)) {
            if (nodeBudget < 0)
                tooManyNodes();
            else
                m_refusal = LngUnit::translateGerman("ihr Inhalt ist fehlerhaft");
            return false;
        }
        // Done only once the tree is complete, since the spans point at its nodes.
        part->collectParagraphs();
        m_parts.push_back(std::move(part));
    }
    m_parsed = true;
    return true;
}

// Looks for the exact characters, upper and lower case told apart, within one paragraph at a time:
// a token split over runs is found, one split over two paragraphs is not. An empty token is never
// found.
bool TDocxDocument::contains(const QString& token)
{
    if (token.isEmpty() || !ensureParsed())
        return false;
    for (const auto& part : m_parts)
        for (const PackagePart::Paragraph& paragraph : part->paragraphs)
            if (paragraph.text.contains(token))
                return true;
    return false;
}

// Returns the number of places replaced in the body, headers and footers together. Replacing edits
// the paragraph in place and leaves the paragraph list alone, so the loops over it stay valid.
int TDocxDocument::replaceAll(const QString& token, const QString& value)
{
    if (token.isEmpty() || !ensureParsed())
        return 0;
    // The value's length in the searchable text, after cleaning. Replacing {A} with "x{A}" at 0
    // goes on at 4, behind the new text, so a value that contains its own token does not loop for
    // ever.
    const qsizetype valueLength = cleanRunText(value).size();
    int replaced = 0;
    for (const auto& part : m_parts) {
        for (PackagePart::Paragraph& paragraph : part->paragraphs) {
            qsizetype from = 0;
            for (;;) {
                const qsizetype at = paragraph.text.indexOf(token, from);
                if (at < 0)
                    break;
                part->replaceOccurrence(paragraph, at, at + token.size(), value);
                ++replaced;
                // What was put in is not searched again.
                from = at + valueLength;
            }
        }
    }
    return replaced;
}

// Replaces one occurrence only; later ones stay as text for another call. A table without rows or
// columns is refused before anything is changed. The cells are measured in the font of the
// document's own styles.
bool TDocxDocument::insertTable(const QString& token, const TTable& table)
{
    if (token.isEmpty() || !ensureParsed() || table.count() <= 0 || table.maxCellCount() <= 0)
        return false;
    const auto styles = std::find_if(m_entries.begin(), m_entries.end(),
                                     [](const Entry& e) { return e.name == QLatin1String("word/styles.xml"); });
    const TCellFont font = cellFontOf(styles == m_entries.end() ? QByteArray() : styles->data);
    for (const auto& part : m_parts) {
        for (size_t i = 0; i < part->paragraphs.size(); ++i) {
            // The search ends with the first match, whether the insertion succeeds or not:
            // insertTableAt rebuilds the list this loop runs over.
            const qsizetype at = part->paragraphs[i].text.indexOf(token);
            if (at >= 0)
                return part->insertTableAt(i, at, at + token.size(), table, font);
        }
    }
    return false;
}

// The state save would write: a changed part is serialized from its tree, another entry gives the
// bytes as read. An unknown name gives an empty array, as does an entry without content.
QByteArray TDocxDocument::partBytes(const QString& name) const
{
    for (const auto& part : m_parts)
        if (part->name == name)
            return part->changed ? part->serialize() : m_entries[part->entry].data;
    for (const Entry& entry : m_entries)
        if (entry.name == name)
            return entry.data;
    return {};
}

// False also for an entry that is no text part, since those are never edited, and for an unknown
// name.
bool TDocxDocument::isPartChanged(const QString& name) const
{
    for (const auto& part : m_parts)
        if (part->name == name)
            return part->changed;
    return false;
}

// Works on a copy of the entry list and leaves the document as it is, so it can be edited further
// and saved again. False when nothing is loaded.
bool TDocxDocument::save(const QString& path) const
{
    if (m_entries.empty())
        return false;
    std::vector<std::pair<QString, QByteArray>> entries;
    entries.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        entries.emplace_back(entry.name, entry.data);
    // Each part goes back to the place its entry had, so the order of the archive is kept.
    for (const auto& part : m_parts)
        if (part->changed)
            entries[part->entry].second = part->serialize();
    return writePackage(path, entries);
}

bool writePackage(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries)
{
    std::vector<ZipPackage::TEntry> package;
    package.reserve(entries.size());
    // The entries keep the order given, and their names are passed on in UTF-8.
    for (const auto& [name, data] : entries)
        package.push_back({name.toUtf8(), data, false, {}});
    return ZipPackage::write(path, package, 6);
}

} // namespace DocxUnit
