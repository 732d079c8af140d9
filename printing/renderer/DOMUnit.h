#pragma once

#include <algorithm>

#include "foundation/ErrorUnit.h"
#include "printing/renderer/OutputAdapterForCanvasUnit.h"
#include "printing/renderer/RenderArenaUnit.h"
#include "printing/renderer/XmlAsListUnit.h"

#include <QDeadlineTimer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class THtml;
class TBlockElement;
class TDomTable;
class TDrawElementBasis;

// The time a rendering may take; once it has run out every later step does nothing.
struct TRenderBudget
{
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    bool expired = false;
    // Asked every so many checks of the budget; false stops the work as the user's Cancel.
    std::function<bool()> keepGoing;
    bool stopped = false;
    unsigned checks = 0;
    bool exceeded()
    {
        if (!expired && deadline.hasExpired())
            expired = true;
        if (!expired && keepGoing && (++checks & 255u) == 0 && !keepGoing())
            expired = stopped = true;
        return expired;
    }
};

// What a box paints on its page: blocks their background before and their borders after the content.
enum class TPaintStep : int
{
    background,
    content,
    borders,
};

struct TDrawOrderRec;

struct TPaintItem
{
    TDrawElementBasis* box;
    TPaintStep step;
    double dy = 0; // a repeated box stands this much lower than on its own page
    const TBoxPiece* piece = nullptr; // the part of a block cut by a page's end that the step paints
    // Paints the step, moved down by dy.
    void paint(TDrawOrderRec& order) const;
};

// One draw pass over the box tree: 0 records positions, 1 assigns pages, 2 paints.
struct TDrawOrderRec
{
    TOutputAdapter* adapter = nullptr;
    TErrorList* errors = nullptr;
    TRenderBudget* budget = nullptr;
    int pass = 0;
    int currentPage = 0; // from 1; 0 when the adapter keeps no pages
    int pageTopMargin = 0;
    int printableHeight = 0;
    double pageTop = 0; // the band of document coordinates the current page shows
    double pageBottom = 0;
    int assigned = 0; // boxes that got a page in this pass
    // Pass 1 with a list gathers the boxes that paint instead of assigning pages, so that pagination visits
    // each box once rather than once per page.
    std::vector<TDrawElementBasis*>* paintingBoxes = nullptr;
    // Pass 2 with a list gathers what each page paints, by page number, instead of painting; the pages are
    // then painted from their lists rather than by walking the whole tree once per page.
    std::vector<std::vector<TPaintItem>>* pagePaints = nullptr;

    // Pass 2: paints the step now when the box is on the current page, or files it under its page.
    void paint(TDrawElementBasis* box, TPaintStep step);
};

enum TRequestKind : int
{
    calcMinMaxWidth = 0,
    setBlockWidth = 1,
    createWrappedLines = 2,
};

// The block styles of one layout, each distinct style kept once: the cells of a list all come out alike, and a
// list has hundreds of thousands of them. Entries stay where they are while the pool grows.
class TBlockStylePool
{
public:
    const TBlockStyle* shared(const TBlockStyle& style) { return &*m_styles.insert(style).first; }
    void clear() { m_styles.clear(); }
    size_t count() const { return m_styles.size(); }

private:
    struct Hash
    {
        size_t operator()(const TBlockStyle& s) const noexcept;
    };
    std::unordered_set<TBlockStyle, Hash> m_styles;
};

// One layout request, built afresh for each of the three rounds.
struct TRequest
{
    TRequest(TRequestKind kind, TOutputAdapter* adapter, THtml* document, TErrorList* errors);

    TRequestKind kind;
    TOutputAdapter* adapter;
    THtml* document; // for the style sheets
    TErrorList* errors;
    TRenderBudget* budget = nullptr;
    TBlockStylePool* blockStyles = nullptr; // without one every block keeps its own style
    int resolution;
    double availableWidth; // device units
    int emBase = 8;
    double totalWidth = 0;
    double widestBox = 0;
    double height = 0;
    double widestPicture = 0; // of the widest box, what cannot be broken
    double resultWidth = 0;
    double resultHeight = 0;

    void clearAnswer() { totalWidth = widestBox = height = widestPicture = resultWidth = resultHeight = 0; }
};

enum class TBoxKind : int
{
    block,
    word,
    whiteSpace,
    lineBreak,
    image,
    span,
    other,
};

class TDrawElementBasis : public TRenderArenaObject
{
public:
    TDrawElementBasis(TBoxKind kind, TBlockElement* parentBox, TXmlElement* element);
    virtual ~TDrawElementBasis() = default;
    TDrawElementBasis(const TDrawElementBasis&) = delete;
    TDrawElementBasis& operator=(const TDrawElementBasis&) = delete;

    virtual void execRequest(TRequest& request);
    virtual void draw(TDrawOrderRec& order, double x, double y);
    // One step of pass 2 on the current page.
    virtual void paintStep(TDrawOrderRec&, TPaintStep) {}

    TBoxKind kind() const { return m_kind; }
    TXmlElement* element() const { return m_element; }
    TBlockElement* parentBox() const { return m_parentBox; }

    // An inline box stands width by height where pass 0 puts it; a block's outer size is its own.
    double width = 0;
    double height = 0;
    double posX = 0;
    double posY = 0; // document coordinates after pass 0, page coordinates after pass 1
    TTextStyle style;
    int page = 0; // 0 = not assigned; beside the kind, so that neither is padded

protected:
    // Pass 0 of an inline box: its place, which its output line works out.
    void recordInline(double x, double y);

    TBoxKind m_kind;
    TBlockElement* m_parentBox;
    TXmlElement* m_element;
};

// Gives a painting box its page by its top edge: a box that starts on a page stays there whole.
void assignPage(TDrawOrderRec& order, TDrawElementBasis* box);
// Gives a box without a page the current one, its top moved from document to page coordinates.
void putOnPage(TDrawOrderRec& order, TDrawElementBasis* box);

// A stretch of a word that stands in one direction on a line the bidirectional algorithm orders as a whole: a comma
// after a right-to-left word stands to its left, a number in it reads left to right.
struct TWordPiece
{
    qsizetype from = 0; // in the word's text
    qsizetype length = 0;
    double offset = 0; // from the word's place
    bool rightToLeft = false;
};

class TWort : public TDrawElementBasis
{
public:
    TWort(TBlockElement* parentBox, TXmlElement* element) : TDrawElementBasis(TBoxKind::word, parentBox, element) {}
    // Soft hyphens are dropped: words are never broken inside.
    void setText(const QString& text);
    // A word of the document's source (UTF-8), viewed where it stands when the caller keeps the bytes alive
    // as long as the word: a list has words by the hundred thousand, each measured and drawn once.
    void setSourceText(QByteArrayView utf8, bool view);
    QString text() const { return QString::fromUtf8(m_utf8); }
    // Whether the word may hold letters that stand right to left; false for most words, without decoding them.
    bool mayStandRightToLeft() const;
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec& order, double x, double y) override;
    void paintStep(TDrawOrderRec& order, TPaintStep step) override;
    // Where its line orders the word's stretches otherwise than the word alone would stand; none for most words.
    void setPieces(std::vector<TWordPiece> pieces);
    void clearPieces() { m_pieces.reset(); }

private:
    QByteArray m_utf8;
    std::unique_ptr<std::vector<TWordPiece>> m_pieces;
};

class TWhiteSpace : public TDrawElementBasis
{
public:
    TWhiteSpace(TBlockElement* parentBox, TXmlElement* element)
        : TDrawElementBasis(TBoxKind::whiteSpace, parentBox, element)
    {
    }
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec&, double, double) override {}
};

class TBR : public TDrawElementBasis
{
public:
    TBR(TBlockElement* parentBox, TXmlElement* element) : TDrawElementBasis(TBoxKind::lineBreak, parentBox, element) {}
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec&, double, double) override {}
};

class TImg : public TDrawElementBasis
{
public:
    TImg(TBlockElement* parentBox, TXmlElement* element) : TDrawElementBasis(TBoxKind::image, parentBox, element) {}
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec& order, double x, double y) override;
    void paintStep(TDrawOrderRec& order, TPaintStep step) override;
    TImageFile* imageFile() const { return m_image.get(); }

private:
    void load(const THtml* document, TErrorList* errors);
    bool m_loadTried = false;
    std::unique_ptr<TImageFile> m_image;
};

// A style switch: b, i, u, font and span start and end tags.
class TSpan : public TDrawElementBasis
{
public:
    TSpan(TBlockElement* parentBox, TXmlElement* element) : TDrawElementBasis(TBoxKind::span, parentBox, element) {}
    void execRequest(TRequest&) override {}
    void draw(TDrawOrderRec&, double, double) override {}
    // The running style as it was before the start tag.
    TTextStyle savedStyle;
};

class TOther : public TDrawElementBasis
{
public:
    TOther(TBlockElement* parentBox, TXmlElement* element) : TDrawElementBasis(TBoxKind::other, parentBox, element) {}
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec&, double, double) override {}
};

// One output line: the boxes that stand side by side, a stretch [first, last) of its text run's boxes.
struct TWrappedTextLine
{
    uint32_t first = 0;
    uint32_t last = 0;
    double lineWidth = 0;
    double height = 0; // the tallest box
    double fontHeight = 0;
    double factor = 0;
    double drawHeight = 0; // how far the next line moves down
};

// A run of inline boxes between blocks and line breaks; it owns none of them but the pieces of the words it had to
// break.
class TFullLineForText : public TRenderArenaObject
{
public:
    void execRequest(TRequest& request);
    bool isEmpty() const { return boxes.empty(); }
    // The boxes of an output line; a block among them stands there only after an internal error.
    template <typename F> void forEachBox(const TWrappedTextLine& line, F f) const
    {
        for (uint32_t i = line.first; i < line.last; ++i)
            if (boxes[i]->kind() != TBoxKind::block)
                f(boxes[i]);
    }

    TRenderArenaVector<TDrawElementBasis*> boxes;
    std::optional<TRenderArenaVector<TWrappedTextLine>> wrappedLines;

    // The place of each box of an output line from the line's start, in the order the bidirectional algorithm
    // gives the line; empty when the line stands left to right as its boxes follow each other (most lines). A word
    // whose stretches the line orders apart, or puts right to left, is given its pieces.
    std::vector<double> visualOffsets(const TWrappedTextLine& line, const TOutputAdapter* adapter) const;
    size_t placeInLine(const TWrappedTextLine& line, const TDrawElementBasis* box) const
    {
        return size_t(std::find(boxes.begin() + line.first, boxes.begin() + line.last, box) - boxes.begin() - line.first);
    }

private:
    void wrap(TRequest& request);
    void breakWord(uint32_t at, double available, TOutputAdapter* adapter);

    std::vector<std::unique_ptr<TWort>> m_pieces;
};

// A block's content: child blocks and text lines in order. The child blocks belong to the block's elements.
class TFullLines
{
public:
    struct Item
    {
        TBlockElement* block = nullptr;
        std::unique_ptr<TFullLineForText> text;
    };

    void execRequest(TRequest& request);
    void draw(TDrawOrderRec& order, double x, double y, int contentWidth, const TBlockStyle& blockStyle);
    // The text line that boxes are added to: the last item when it is one, else a new one.
    TFullLineForText* currentTextLine();

    TRenderArenaVector<Item> items;
    bool isRow = false;
};

// The child boxes of a block, owned, in document order.
class TElementsOfBlock : public TRenderArenaObject
{
public:
    void execRequest(TRequest& request);

    TRenderArenaVector<std::unique_ptr<TDrawElementBasis>> boxes;
    std::optional<TFullLines> fullLines;
    double contentWidth = 0;
    double contentHeight = 0;
    bool row = false; // the owning block is a tr: its cells stand side by side

private:
    void buildLines(TRequest& request);
};

// Where a block stands in the width rules; each value counts only when set.
struct TWidthConstraint
{
    bool set = false;
    int value = 0;
    void assign(int v)
    {
        set = true;
        value = v;
    }
};

// The lines a cell of a table with collapsed borders draws: those it shares with its neighbours are drawn by one
// of them only. Sides in the order of the box sides; a side is drawn when its bit is set.
struct TCollapsedEdges : public TRenderArenaObject
{
    std::array<TCssColor, 4> color{};
    uint8_t lines = 0; // the sides that have a line, whoever draws it
    uint8_t owned = 0; // the sides this cell draws
    // The cell below, whose line above this cell draws, unless the page ends between them.
    const TBlockElement* below = nullptr;
    static constexpr uint8_t bit(int side) { return uint8_t(1u << side); }
};

class TBlockElement : public TDrawElementBasis
{
public:
    TBlockElement(TBlockElement* parentBox, TXmlElement* element);
    ~TBlockElement() override;

    void addBox(std::unique_ptr<TDrawElementBasis> box);
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec& order, double x, double y) override;
    void paintStep(TDrawOrderRec& order, TPaintStep step) override;
    // Blocks between this one and the root box.
    int depth() const { return m_depth; }

    // Modes: 0 layout, 1 a table column's maximum, 2 the table's own constraints.
    int widthOf(int mode) const;
    int outerWidthOf(int mode) const { return widthOf(mode) + m_horizontalExtras; }
    void setContentHeight(int h);
    void setOuterHeight(int h);
    void setFixedOuterWidth(int w) { m_fixedWidth.assign(w - m_horizontalExtras); }
    void setFixedWidth(int w) { m_fixedWidth.assign(w); }
    void clearFixedWidth() { m_fixedWidth = TWidthConstraint(); }
    bool hasFixedWidth() const { return m_fixedWidth.set; }
    int fixedOuterWidth() const { return m_fixedWidth.value + m_horizontalExtras; }
    // The widest wrapped line and the summed line heights of the content.
    bool contentSize(double& w, double& h, TErrorList* errors) const;

    THtmlTag tag() const { return m_element ? m_element->tag : THtmlTag::unknown; }
    bool isCell() const { return m_isCell; }
    TElementsOfBlock* elements() const { return m_elements.get(); }
    const TBlockStyle& blockStyle() const { return *m_style; }
    // A style of its own, no longer shared with alike blocks.
    TBlockStyle& blockStyle();
    TDomTable* domTable() const { return m_table.get(); }
    void setCollapsedEdges(std::unique_ptr<TCollapsedEdges> edges) { m_collapsed = std::move(edges); }
    const TCollapsedEdges* collapsedEdges() const { return m_collapsed.get(); }
    const TCssContext& context() const { return m_context; }

    int contentWidth = 0;
    int outerWidth = 0;
    int contentHeight = 0;
    int outerHeight = 0;
    int minContentWidth() const { return m_minContent.value; }
    int maxContentWidth() const { return m_maxContent.value; }
    // The widest picture of the content, which a narrower column would let stand over its neighbour.
    int widestPicture() const { return m_widestPicture; }
    int horizontalExtras() const { return m_horizontalExtras; }
    int leftExtras() const { return m_leftExtras; }
    int topExtras() const { return m_topExtras; }

private:
    void calcMinMax(TRequest& request);
    void setWidth(TRequest& request);
    void wrapLines(TRequest& request);
    void applyAttributes(TBlockStyle& s) const;
    void drawBorders(TDrawOrderRec& order);
    void drawCollapsedBorders(TDrawOrderRec& order) const;
    // A table with collapsed borders and the rows in it leave their lines to the cells.
    bool leavesBordersToCells() const;

    TCssContext m_context;
    const TBlockStyle* m_style;
    std::unique_ptr<TBlockStyle> m_ownStyle;
    int m_leftExtras = 0;
    int m_rightExtras = 0;
    int m_topExtras = 0;
    int m_bottomExtras = 0;
    int m_verticalExtras = 0;
    int m_horizontalExtras = 0;
    TWidthConstraint m_available;
    TWidthConstraint m_minContent;
    TWidthConstraint m_maxContent;
    TWidthConstraint m_fixedWidth;
    int m_cssHeight = 0;
    int m_widestPicture = 0;
    bool m_isCell;
    int m_depth;
    std::unique_ptr<TElementsOfBlock> m_elements;
    std::unique_ptr<TDomTable> m_table;
    std::unique_ptr<TCollapsedEdges> m_collapsed;
};

namespace DOMUnit {
// The code of the error-list entries that name a picture left out of the document and why; the user is told
// them though the document was made.
inline constexpr TStandardResult PictureLeftOut = rInvalidFilename;
// The code of the entry that names the letters no installed face has, which the document leaves out.
inline constexpr TStandardResult LettersLeftOut = rInvalidEncoding;
// Adds the words and white-space runs of a text element to a block.
void splitTextIntoWords(TBlockElement* container, TXmlElement* textElement);
// Adds the words and white-space runs of a text the style sheets generate for an element.
void addGeneratedWords(TBlockElement* container, TXmlElement* element, const QString& text);
// Reads a picture given by its full file name (a drive, two slashes or "/" start one) into 24-bit pixels.
bool loadPictureToBitmap(const QString& fileName, TImageFile& image);
} // namespace DOMUnit
