/*
 * Lays out a document's boxes and draws them onto pages. Layout is three requests in fixed order:
 * calcMinMaxWidth builds the lines, settles the styles and measures the contents, setBlockWidth
 * hands the final widths down and fits tables, and createWrappedLines wraps the text into them and
 * adds up the heights. Question and answer travel in one TRequest, the current font and colours in
 * the adapter's running style, and a block puts back what it changed there for its children.
 * Drawing needs its passes in order too: pass 0 records positions, pass 1 gives boxes their page,
 * and later passes paint from what was recorded.
 */
#include "printing/renderer/DOMUnit.h"

#include "foundation/ColumnWidthsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "printing/renderer/HtmlUnit.h"
#include "printing/renderer/TableReflowUnit.h"

#include <QFileInfo>
#include <QGlyphRun>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Without a list (the page-assignment pass of an adapter) the text is dropped rather than shown.
void internalError(TErrorList* errors, const char* text)
{
    if (errors)
        TErrorList::addError(errors, rInternalErr, QString::fromLatin1(text));
}

const char* requestName(TRequestKind kind)
{
    switch (kind) {
    case calcMinMaxWidth:
        return "calcMinMaxWidth";
    case setBlockWidth:
        return "setBlockWidth";
    case createWrappedLines:
        return "createWrappedLines";
    }
    return "";
}

int rounded(double value)
{
    return CssFilesUnit::roundStored(value);
}

// The element's matched declarations with its style attribute on top; nullptr when there are none. Every
// layout computes them afresh, so the box drops them once read (forgetDeclarations): a list of 30,000 rows
// would otherwise keep a copy of its rules' declarations for each of its cells.
TNamedValues* declarationsOf(TXmlElement* element, THtml* document, TErrorList* errors)
{
    if (!element)
        return nullptr;
    // The rules have to be matched before the style attribute is added, because the attribute's
    // declarations replace those with the same property.
    if (document)
        document->computeMatchedStyles(element);
    const QByteArray styleAttribute = element->getAttribute("style", true);
    if (!styleAttribute.isEmpty()) {
        // Without a matching rule there may be no list yet for the attribute's declarations.
        if (!element->matchedStyles)
            element->matchedStyles = std::make_unique<TNamedValues>(errors);
        element->matchedStyles->addNamedValues(QString::fromUtf8(styleAttribute), true);
    }
    // The element owns the list, so the pointer is dead once forgetDeclarations has run.
    return element->matchedStyles.get();
}

void forgetDeclarations(TXmlElement* element)
{
    if (element)
        element->matchedStyles.reset();
}

// Horizontal offset of a line or child block of the given width for the block's text-align.
double alignOffset(int textAlign, int contentWidth, double width)
{
    if (textAlign == 2)
        return contentWidth - width;
    if (textAlign == 3)
        return (contentWidth - width) / 2;
    return 0;
}

} // namespace

// ------------------------------------------------------------------------------------------ request

TRequest::TRequest(TRequestKind kind, TOutputAdapter* adapter, THtml* document, TErrorList* errors)
    : kind(kind), adapter(adapter), document(document), errors(errors), resolution(adapter ? adapter->resolution : 0),
      availableWidth(adapter ? adapter->clientWidth : 0)
{
}

// ------------------------------------------------------------------------------------------ boxes

TDrawElementBasis::TDrawElementBasis(TBoxKind kind, TBlockElement* parentBox, TXmlElement* element)
    : m_kind(kind), m_parentBox(parentBox), m_element(element)
{
}

// Reached when a kind of box does not answer requests itself; it reports that and leaves the box's
// measures as they were.
void TDrawElementBasis::execRequest(TRequest& request)
{
    TErrorList::addError(request.errors, rFctCall,
                         QString::fromLatin1(requestName(request.kind)) +
                             QStringLiteral(": ERR VIRTUAL TDrawElementBasis.execRequest()"));
}

void TDrawElementBasis::draw(TDrawOrderRec& order, double, double)
{
    TErrorList::addError(order.errors, rFctCall, QStringLiteral("ERR VIRTUAL TDrawElementBasis.draw()"));
}

// Used in pass 0. The position is relative to the whole document until putOnPage turns it into one
// on a page.
void TDrawElementBasis::recordInline(double x, double y)
{
    posX = x;
    posY = y;
}

void TPaintItem::paint(TDrawOrderRec& order) const
{
    // The usual case: a whole box at its own place needs neither shift nor clip.
    if (dy == 0 && !piece) {
        box->paintStep(order, step);
        return;
    }
    // The clip is set before painting because drawCollapsedBorders reads it to close a cut cell at
    // the page's edge.
    order.adapter->clip = piece;
    const double y = box->posY;
    // paintStep takes the position from the box, so the box is moved for the call. It must be put
    // back, since the same box may be painted again on other pages with another shift.
    box->posY = y + dy;
    box->paintStep(order, step);
    box->posY = y;
    order.adapter->clip = nullptr;
}

// Works in two ways: with pagePaints the step is filed under its page for later, without it the
// step is painted at once if it belongs to the current page.
void TDrawOrderRec::paint(TDrawElementBasis* box, TPaintStep step)
{
    const auto file = [&](int page, double dy, const TBoxPiece* piece) {
        if (pagePaints) {
            // A negative page would become a huge index, so it is filed under 0. The list grows as
            // needed: page 3 makes it four entries long.
            const auto at = static_cast<size_t>(std::max(page, 0));
            if (pagePaints->size() <= at)
                pagePaints->resize(at + 1);
            (*pagePaints)[at].push_back(TPaintItem{box, step, dy, piece});
        } else if (page == currentPage) {
            TPaintItem{box, step, dy, piece}.paint(*this);
        }
    };
    // A block cut by page ends is painted piece by piece, each with its page, shift and clip. The
    // return keeps it from being painted whole as well.
    if (adapter && box->kind() == TBoxKind::block && !adapter->cutBoxes.empty())
        if (const auto it = adapter->cutBoxes.find(box); it != adapter->cutBoxes.end()) {
            for (const TBoxPiece& piece : it->second)
                file(piece.page, piece.dy, &piece);
            return;
        }
    file(box->page, 0, nullptr);
    // A repeated box is painted on its own page above and once more on the pages listed for it,
    // with the same shift on each.
    if (adapter && !adapter->repeatedBoxes.empty())
        if (const auto it = adapter->repeatedBoxes.find(box); it != adapter->repeatedBoxes.end())
            for (int page : it->second->pages)
                file(page, it->second->dy, nullptr);
}

void assignPage(TDrawOrderRec& order, TDrawElementBasis* box)
{
    // When a collecting list is given, the box is only noted and its page stays open.
    if (order.paintingBoxes) {
        order.paintingBoxes->push_back(box);
        return;
    }
    // The top edge decides, and the range leaves its end out: a box starting exactly at pageBottom
    // is left for the next page instead of landing on both.
    if (box->posY >= order.pageTop && box->posY < order.pageBottom)
        putOnPage(order, box);
}

void putOnPage(TDrawOrderRec& order, TDrawElementBasis* box)
{
    // Page 0 means "not placed yet". A second call must not get through, because posY is already a
    // page position and would be shifted twice.
    if (box->page != 0)
        return;
    box->page = order.currentPage;
    // With a page starting at 800 and a top margin of 40, a box at 1000 comes to stand at 240.
    box->posY = box->posY - order.pageTop + order.pageTopMargin;
    ++order.assigned;
}

// Soft hyphens are taken out so that they are neither measured nor drawn.
void TWort::setText(const QString& text)
{
    QString kept = text;
    kept.remove(QChar(0x00AD));
    m_utf8 = kept.toUtf8();
}

// view says whether the word may point into the caller's bytes instead of copying them. Those
// bytes then have to outlive the word.
void TWort::setSourceText(QByteArrayView utf8, bool view)
{
    static constexpr char SoftHyphen[] = "\xC2\xAD";
    if (utf8.contains(QByteArrayView(SoftHyphen, 2))) {
        // Removing bytes needs a copy of the word's own, whatever view says.
        m_utf8 = utf8.toByteArray();
        m_utf8.replace(QByteArrayView(SoftHyphen, 2), QByteArrayView());
    } else {
        m_utf8 = view ? QByteArray::fromRawData(utf8.data(), utf8.size()) : utf8.toByteArray();
    }
}

bool TWort::mayStandRightToLeft() const
{
    // Hebrew, Arabic and the letters after them take two bytes from 0xD6 on, or more bytes; every other word
    // (Latin, Greek, Cyrillic) stays below.
    if (std::none_of(m_utf8.begin(), m_utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xD6; }))
        return false;
    const QString word = text();
    // Walks whole code points, so that letters outside the basic plane are judged as one character
    // and not by their surrogates. One right-to-left letter or mark is enough.
    for (const char32_t c : word.toUcs4())
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    return false;
}

void TWort::execRequest(TRequest& request)
{
    // The width of a single word does not change later, so the other two requests leave it alone.
    // The font comes from style, which buildLines has to have set before.
    if (request.kind != calcMinMaxWidth)
        return;
    request.adapter->setFont(style.font, false);
    width = request.adapter->textWidth(text());
    height = request.adapter->lineHeight();
}

void TWort::draw(TDrawOrderRec& order, double x, double y)
{
    // x and y matter in pass 0 alone; the later passes work with the recorded position.
    switch (order.pass) {
    case 0:
        recordInline(x, y);
        break;
    case 1:
        assignPage(order, this);
        break;
    default:
        order.paint(this, TPaintStep::content);
    }
}

void TWort::paintStep(TDrawOrderRec& order, TPaintStep)
{
    // Set for each word, since the box painted before may have left another font or colour in the
    // adapter.
    order.adapter->setFont(style.font, true);
    order.adapter->setTextColor(style.textColor);
    if (!m_pieces) {
        order.adapter->drawText(posX, posY, text());
        return;
    }
    // In the order of the text, as a reader copies them, each where its line puts it.
    const QString word = text();
    // Offsets count from the word's left edge, from and length in characters of the decoded text.
    for (const TWordPiece& piece : *m_pieces)
        order.adapter->drawText(posX + piece.offset, posY, word.mid(piece.from, piece.length), piece.rightToLeft);
}

void TWort::setPieces(std::vector<TWordPiece> pieces)
{
    // No pieces is stored as a null pointer, which paintStep takes as "draw the word whole".
    if (pieces.empty())
        m_pieces.reset();
    else
        m_pieces = std::make_unique<std::vector<TWordPiece>>(std::move(pieces));
}

// A run of blanks is one such box and so one space wide, however long it was.
void TWhiteSpace::execRequest(TRequest& request)
{
    if (request.kind != calcMinMaxWidth)
        return;
    request.adapter->setFont(style.font, false);
    width = request.adapter->textWidth(QStringLiteral(" "));
    // Without a height, a blank cannot make its line taller.
    height = 0;
}

// Takes no room along the line but has the font's height, so that a line holding nothing but a
// break still moves the text down.
void TBR::execRequest(TRequest& request)
{
    if (request.kind != calcMinMaxWidth)
        return;
    request.adapter->setFont(style.font, false);
    width = 0;
    height = request.adapter->lineHeight();
}

void TImg::load(const THtml* document, TErrorList* errors)
{
    // Set before anything can fail: a picture that could not be loaded is not tried, or reported,
    // again with the next layout.
    m_loadTried = true;
    const QByteArray raw = m_element ? m_element->getAttribute("src", false) : QByteArray();
    // Keeps the name as the template gives it for the message, while name may be turned into a
    // local path.
    const QString given = QString::fromUtf8(XmlAsListUnit::decodeCharacterReferences(raw));
    QString name = given;
    if (name.left(7).toLower() == u"file://")
        name = QUrl(QString::fromUtf8(raw)).toLocalFile();
    // A picture left out is said, with the reason, so that a receipt without its logo is not a riddle.
    const auto leftOut = [&](const char* reason) {
        if (errors)
            TErrorList::addError(errors, DOMUnit::PictureLeftOut,
                                 LngUnit::translateGerman("Das Bild wird nicht gedruckt:") + QStringLiteral(" \"") +
                                     given + QStringLiteral("\" - ") + LngUnit::translateGerman(reason));
    };
    if (!FileCtrl2::isValidFullFileName(name)) {
        leftOut("Bilder werden mit ihrem vollen Pfad angegeben, etwa mit <!image file=\"%DATAPATH%\\logo.png\" />.");
        return;
    }
    // Without a document there is nobody to ask for permission, so the picture is left out. The
    // message tells a missing file from one in a folder that is not allowed.
    if (!document || !document->mayRead(name)) {
        leftOut(FileCtrl2::fileExists(name) ? "Bilder werden nur aus dem Datenordner und dem Programmordner gedruckt."
                                            : "Die Datei ist nicht vorhanden.");
        return;
    }
    // m_image is set after a successful load only; a null pointer makes the picture zero in size
    // and skips it in drawing.
    auto image = std::make_unique<TImageFile>();
    if (DOMUnit::loadPictureToBitmap(name, *image))
        m_image = std::move(image);
    else
        leftOut("Die Datei ist kein lesbares Bild.");
}

void TImg::execRequest(TRequest& request)
{
    if (request.kind != calcMinMaxWidth)
        return;
    // Loading waits for the first measuring because the size depends on the file.
    if (!m_loadTried)
        load(request.document, request.errors);
    width = height = 0;
    if (!m_image)
        return;
    const double naturalW = m_image->image.width();
    const double naturalH = m_image->image.height();
    TCssContext context;
    context.resolution = request.resolution;
    context.referenceWidth = rounded(request.availableWidth);
    context.emBase = request.emBase;
    // -1 marks a side that has not been given. Style declarations come first, then the attributes
    // fill what is missing, and last the picture's own proportions.
    double w = -1;
    double h = -1;
    if (const TNamedValues* declarations = declarationsOf(m_element, request.document, request.errors))
        for (const TNamedValue& v : declarations->values()) {
            double value = 0;
            if (v.code == cssWidth && v.devicePart(0, context, value))
                w = value;
            else if (v.code == cssHeight && v.devicePart(0, context, value))
                h = value;
        }
    // v and the list end here; the box has taken the two numbers it needs.
    forgetDeclarations(m_element);
    const auto fromAttribute = [&](const char* name, double& target) {
        double number = 0;
        TCssUnit unit = cuNone;
        double value = 0;
        const QString text = QString::fromUtf8(m_element->getAttribute(name, true));
        // A side the style has set is no longer negative, so the attribute cannot override it.
        if (target < 0 && CssFilesUnit::parseLength(text, number, unit) &&
            CssFilesUnit::toDeviceUnits(number, unit, context, value))
            target = value;
    };
    fromAttribute("width", w);
    fromAttribute("height", h);
    // One given side scales the other: a picture of 400 by 200 with a width of 100 becomes 50
    // high. The tests for 0 avoid dividing by an empty picture's size.
    if (w >= 0 && h < 0)
        h = naturalW > 0 ? naturalH * w / naturalW : 0;
    else if (h >= 0 && w < 0)
        w = naturalH > 0 ? naturalW * h / naturalH : 0;
    else if (w < 0 && h < 0) {
        // With neither side given, one pixel of the picture becomes one device unit.
        w = naturalW;
        h = naturalH;
    }
    width = w;
    height = h;
}

void TImg::draw(TDrawOrderRec& order, double x, double y)
{
    switch (order.pass) {
    case 0:
        recordInline(x, y);
        break;
    // A picture that was not loaded gets no page, as there is nothing to paint.
    case 1:
        if (m_image)
            assignPage(order, this);
        break;
    default:
        if (m_image)
            order.paint(this, TPaintStep::content);
    }
}

void TImg::paintStep(TDrawOrderRec& order, TPaintStep)
{
    order.adapter->drawImage(m_image.get(), posX, posY, width, height);
}

void TOther::execRequest(TRequest& request)
{
    if (request.kind != calcMinMaxWidth)
        return;
    width = height = 0;
    // Scripts are passed over quietly; another element of this kind is reported as unknown but
    // likewise takes no room.
    if (!m_element || m_element->tag != THtmlTag::script)
        TErrorList::addError(request.errors, rFctCall,
                             QStringLiteral("Unknown tag name: ") +
                                 QString::fromUtf8(m_element ? m_element->name : QByteArray()));
}

// ------------------------------------------------------------------------------------------ text lines

void TFullLineForText::execRequest(TRequest& request)
{
    switch (request.kind) {
    case calcMinMaxWidth:
        // An earlier wrapping refers to boxes by index and to their old widths, so it has to go
        // before they are measured again.
        wrappedLines.reset();
        request.totalWidth = request.widestBox = request.height = request.widestPicture = 0;
        // totalWidth is the length on one single line, widestBox the narrowest width that cuts no
        // word. Words of 30 and 40 with a space of 5 give 75 and 40.
        for (TDrawElementBasis* box : boxes) {
            box->execRequest(request);
            if (box->kind() != TBoxKind::lineBreak)
                request.totalWidth += box->width;
            request.widestBox = std::max(request.widestBox, box->width);
            if (box->kind() == TBoxKind::image)
                request.widestPicture = std::max(request.widestPicture, box->width);
            request.height = std::max(request.height, box->height);
        }
        break;
    case setBlockWidth:
        break;
    case createWrappedLines: {
        // The wrapping is kept until the next measuring, so asking twice does not wrap or cut
        // words again.
        if (!wrappedLines)
            wrap(request);
        double widest = 0;
        double sum = 0;
        for (const TWrappedTextLine& line : *wrappedLines) {
            widest = std::max(widest, line.lineWidth);
            sum += line.drawHeight;
        }
        request.resultWidth = widest;
        request.resultHeight = sum;
        break;
    }
    }
}

// Fills lines greedily; a line holds the boxes from first up to but not including last, and last
// == 0 means it is still empty. With 100 available, a word of 60 and a space of 5 leave 35, so a
// word of 50 starts the next line.
void TFullLineForText::wrap(TRequest& request)
{
    const double available = request.availableWidth;
    auto& lines = wrappedLines.emplace();
    // The size is read anew in each round because breakWord may insert pieces into boxes.
    for (uint32_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i]->kind() == TBoxKind::word && boxes[i]->width > available && available > 0)
            breakWord(i, available, request.adapter);
        // Fetched after breakWord, which may have put the first piece in this place.
        TDrawElementBasis* box = boxes[i];
        if (box->kind() == TBoxKind::block) {
            internalError(request.errors, "in TWrappedTextLine.addTextElement() ist kein TBlockElement erlaubt");
            continue;
        }
        // A box too wide for the line still goes onto an empty one. Without the test of last, such
        // a box would leave an empty line in front of it.
        if (lines.empty() || (lines.back().last > 0 && box->width > available - lines.back().lineWidth))
            lines.emplace_back();
        TWrappedTextLine& line = lines.back();
        // A blank at the start of a line is skipped, so wrapped text begins at the line's edge.
        if (box->kind() == TBoxKind::whiteSpace && line.last == 0)
            continue;
        if (line.last == 0)
            line.first = i;
        line.last = i + 1;
        line.lineWidth += box->width;
        // Line spacing follows the last word or break on the line; pictures raise height but do
        // not change the spacing.
        if ((box->kind() == TBoxKind::word || box->kind() == TBoxKind::lineBreak) && box->height > 0) {
            line.fontHeight = box->height;
            line.factor = box->style.lineHeightFactor;
        }
        line.height = std::max(line.height, box->height);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        TWrappedTextLine& line = lines[i];
        // The line-height factor spaces a line from the next one, so the last line keeps its plain
        // height: with a font height of 12 and a factor of 1.5 the lines before it take 18, the
        // last 12.
        const bool followed = i + 1 < lines.size();
        const double spaced = line.fontHeight * line.factor;
        line.drawHeight = followed && line.fontHeight > 0 && line.factor > 0 ? spaced : line.height;
    }
}

void TFullLineForText::breakWord(uint32_t at, double available, TOutputAdapter* adapter)
{
    // A word wider than its line would print beyond the margin or off the paper: it is cut between characters
    // into pieces that each fill a line, and the pieces stand in the run in its place.
    auto* word = static_cast<TWort*>(boxes[at]);
    const QString text = word->text();
    // Measuring switches the adapter's font; the old one is put back before the function returns.
    TFontProps* const savedFont = adapter->runningStyle.font;
    adapter->setFont(word->style.font, false);
    std::vector<TDrawElementBasis*> made;
    const auto addPiece = [&](qsizetype from, qsizetype to, double width) {
        auto piece = std::make_unique<TWort>(word->parentBox(), word->element());
        piece->setText(text.mid(from, to - from));
        // buildLines has already handed out the styles, so a piece has to take over the word's
        // style and height itself.
        piece->style = word->style;
        piece->width = width;
        piece->height = word->height;
        made.push_back(piece.get());
        // m_pieces owns the pieces, while boxes and made hold plain pointers to them.
        m_pieces.push_back(std::move(piece));
    };
    // Glyph advances add up, so the characters measured one by one give a piece's width.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    // bounds has one entry more than letters: character k runs from bounds[k] to bounds[k + 1].
    std::vector<qsizetype> bounds{0};
    std::vector<double> letters;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        letters.push_back(std::max(adapter->textWidth(text.mid(bounds.back(), next - bounds.back())), 0.0));
        bounds.push_back(next);
    }
    std::vector<int> ends = ColumnWidthsUnit::pieceStarts(letters, available);
    // The start of a piece is the end of the one before it, and the number of characters closes
    // the last. Starts at 3 and 6 in a word of 8 give 0-3, 3-6 and 6-8.
    ends.push_back(static_cast<int>(letters.size()));
    int from = 0;
    for (const int end : ends) {
        double pieceWidth = 0;
        for (int i = from; i < end; ++i)
            pieceWidth += letters[static_cast<size_t>(i)];
        addPiece(bounds[static_cast<size_t>(from)], bounds[static_cast<size_t>(end)], pieceWidth);
        from = end;
    }
    adapter->setFont(savedFont, false);
    // A single piece would be the word itself. It is thrown away and the original stays in boxes.
    if (made.size() < 2) {
        m_pieces.resize(m_pieces.size() - made.size());
        return;
    }
    // Insertions happen at or after the box being wrapped, so the index ranges of finished lines
    // stay valid. wrap() then meets the remaining pieces as ordinary words.
    boxes[at] = made.front();
    boxes.insert(boxes.begin() + at + 1, made.begin() + 1, made.end());
}

// Gives the left offset of each box on the line, counted from the line's start, and splits words
// that run in two directions. An empty result tells the caller to set the boxes one after another.
std::vector<double> TFullLineForText::visualOffsets(const TWrappedTextLine& line, const TOutputAdapter* adapter) const
{
    std::vector<double> offsets;
    const bool rightToLeft = std::any_of(boxes.begin() + line.first, boxes.begin() + line.last, [](const auto* box) {
        return box->kind() == TBoxKind::word && static_cast<const TWort*>(box)->mayStandRightToLeft();
    });
    if (!rightToLeft)
        return offsets;
    // The line's text as the boxes give it, each box a stretch of it: the text layout orders the line as the
    // bidirectional algorithm does for a paragraph that starts left to right, punctuation and numbers beside the
    // words the whole line puts them, not the word alone.
    QString text;
    // Holds one entry per box, even for a break that adds no text, because entry i has to belong
    // to boxes[line.first + i].
    std::vector<std::pair<int, int>> stretches;
    for (uint32_t i = line.first; i < line.last; ++i) {
        const int from = int(text.size());
        switch (boxes[i]->kind()) {
        case TBoxKind::word:
            text += static_cast<const TWort*>(boxes[i])->text();
            break;
        case TBoxKind::whiteSpace:
            text += u' ';
            break;
        case TBoxKind::lineBreak:
            break;
        default:
            // A picture takes one neutral character, so the ordering sees that something stands
            // between the words.
            text += QChar(QChar::ObjectReplacementCharacter);
        }
        stretches.emplace_back(from, int(text.size()) - from);
    }
    QTextLayout layout(text);
    const QTextLine laid = FontStoreUnit::layOutOneLine(layout);
    if (!laid.isValid())
        return offsets;
    // A stretch of the line in one direction: a box, or the part of a word that stands apart from the rest.
    struct Stretch
    {
        double left; // where the text layout puts it
        uint32_t box;
        qsizetype from;
        qsizetype length;
        bool rightToLeft;
        double width = 0;
        double offset = 0;
    };
    std::vector<Stretch> parts;
    // Where the text layout puts a stretch of the line's text, from its leftmost glyph to the right end of its
    // rightmost one, and in which directions its glyphs run; the number of runs it is drawn in.
    struct Extent
    {
        // Starting from the opposite extremes lets the first glyph set both edges.
        double left = std::numeric_limits<double>::max();
        double right = std::numeric_limits<double>::lowest();
        bool backward = false;
        bool forward = false;
        int runs = 0;
    };
    const auto extentOf = [&](int from, int length) {
        Extent e;
        for (const QGlyphRun& run : laid.glyphRuns(from, length)) {
            ++e.runs;
            (run.isRightToLeft() ? e.backward : e.forward) = true;
            const QList<QPointF> positions = run.positions();
            const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
            for (qsizetype g = 0; g < positions.size(); ++g) {
                e.left = std::min(e.left, positions[g].x());
                // A glyph's position is its left edge; adding its advance gives the right one.
                e.right = std::max(e.right, positions[g].x() + advances.value(g).x());
            }
        }
        // A stretch without glyphs, such as a break, gets the cursor's place and no width, so it
        // can still be sorted among the others.
        if (e.runs == 0)
            e.left = e.right = laid.cursorToX(from);
        return e;
    };
    for (uint32_t i = 0; i < stretches.size(); ++i) {
        const auto [from, length] = stretches[i];
        TDrawElementBasis* box = boxes[line.first + i];
        const Extent whole = extentOf(from, length);
        // A box drawn in one run stays whole and keeps the width measured for it.
        if (box->kind() != TBoxKind::word || whole.runs < 2) {
            parts.push_back({whole.left, i, 0, length, whole.backward && !whole.forward, box->width});
            continue;
        }
        // A word the line draws in several runs (a number or a mark beside right-to-left letters) goes into stretches
        // that each stand together in one direction, as the line orders them.
        const auto* word = static_cast<const TWort*>(box);
        const QString letters = word->text();
        const size_t first = parts.size();
        double pieceLeft = 0;
        double pieceRight = 0;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, letters);
        qsizetype at = 0;
        // toNextBoundary gives -1 after the last character, which ends the loop.
        for (qsizetype next = graphemes.toNextBoundary(); next > at; next = graphemes.toNextBoundary()) {
            const Extent e = extentOf(from + int(at), int(next - at));
            const bool backward = e.backward && !e.forward;
            // Half a unit of the layout's font: glyphs that follow each other touch.
            const bool touches = e.left <= pieceRight + 0.5 && e.right >= pieceLeft - 0.5;
            // A character joins the stretch before it if it belongs to the same word, runs the
            // same way and lies against it; otherwise a new stretch begins.
            if (parts.size() > first && parts.back().rightToLeft == backward && touches) {
                parts.back().left = std::min(parts.back().left, e.left);
                parts.back().length += next - at;
                pieceLeft = std::min(pieceLeft, e.left);
                pieceRight = std::max(pieceRight, e.right);
            } else {
                parts.push_back({e.left, i, at, next - at, backward});
                pieceLeft = e.left;
                pieceRight = e.right;
            }
            at = next;
        }
        // Each stretch takes its share of the word's measured width, so that the line keeps its length.
        TFontProps* font = word->style.font;
        double sum = 0;
        for (size_t k = first; k < parts.size(); ++k) {
            parts[k].width =
                font ? std::max(font->textWidth(letters.mid(parts[k].from, parts[k].length), adapter->resolution), 0.0)
                     : 0;
            sum += parts[k].width;
        }
        // Shares of 30 and 10 in a word measured as 44 become 33 and 11. If nothing could be
        // measured, the stretches get equal parts.
        for (size_t k = first; k < parts.size(); ++k)
            parts[k].width = sum > 0 ? parts[k].width * box->width / sum : box->width / double(parts.size() - first);
    }
    std::vector<size_t> order(parts.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // The text layout's positions decide the order alone; the offsets below are summed from the
    // measured widths. Stable sorting keeps the text's order for equal positions.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return parts[a].left < parts[b].left; });
    double along = 0;
    for (const size_t k : order) {
        parts[k].offset = along;
        along += parts[k].width;
    }
    // A word's offset is that of its leftmost stretch, hence the large start value and the
    // minimum.
    offsets.assign(stretches.size(), std::numeric_limits<double>::max());
    for (const Stretch& part : parts)
        offsets[part.box] = std::min(offsets[part.box], part.offset);
    // Stretches of one box lie next to each other in parts, because they were added box by box.
    for (size_t k = 0; k < parts.size();) {
        size_t end = k;
        while (end < parts.size() && parts[end].box == parts[k].box)
            ++end;
        TDrawElementBasis* box = boxes[line.first + parts[k].box];
        if (box->kind() == TBoxKind::word) {
            std::vector<TWordPiece> pieces;
            // A single stretch from left to right needs no piece. One from right to left does,
            // since the piece carries the direction to drawText.
            if (end - k > 1 || parts[k].rightToLeft)
                for (size_t p = k; p < end; ++p)
                    pieces.push_back({parts[p].from, parts[p].length, parts[p].offset - offsets[parts[k].box],
                                      parts[p].rightToLeft});
            static_cast<TWort*>(box)->setPieces(std::move(pieces));
        }
        k = end;
    }
    return offsets;
}

TFullLineForText* TFullLines::currentTextLine()
{
    // At the start or after a block there is no text line to continue, so a new one is opened.
    if (items.empty() || !items.back().text) {
        items.push_back(Item{nullptr, std::make_unique<TFullLineForText>()});
    }
    return items.back().text.get();
}

// Passes a request to each item and puts the answers together. In a table row the widths add up
// and the tallest item gives the height; stacked items do the reverse. Widths of 40 and 60 give
// 100 in a row and 60 otherwise.
void TFullLines::execRequest(TRequest& request)
{
    double total = 0;
    double widest = 0;
    double picture = 0;
    double height = 0;
    double width = 0;
    for (Item& item : items) {
        if (item.block) {
            // A block begins its own measuring from the running style. It must therefore find the
            // one buildLines noted for it, not what the last span in the text left behind.
            if (request.kind == calcMinMaxWidth)
                request.adapter->runningStyle = item.block->style;
            item.block->execRequest(request);
        } else {
            item.text->execRequest(request);
        }
        if (request.kind == calcMinMaxWidth) {
            if (isRow) {
                total += request.totalWidth;
                widest += request.widestBox;
                picture += request.widestPicture;
                height = std::max(height, request.height);
            } else {
                total = std::max(total, request.totalWidth);
                widest = std::max(widest, request.widestBox);
                picture = std::max(picture, request.widestPicture);
                height += request.height;
            }
        } else if (request.kind == createWrappedLines) {
            if (isRow) {
                width += request.resultWidth;
                height = std::max(height, request.resultHeight);
            } else {
                width = std::max(width, request.resultWidth);
                height += request.resultHeight;
            }
        }
    }
    if (request.kind == calcMinMaxWidth) {
        request.totalWidth = total;
        request.widestBox = widest;
        request.widestPicture = picture;
        request.height = height;
    } else if (request.kind == createWrappedLines) {
        request.resultWidth = width;
        request.resultHeight = height;
    }
}

void TFullLines::draw(TDrawOrderRec& order, double x, double y, int contentWidth, const TBlockStyle& blockStyle)
{
    // x and y move along with the items: a cell shifts the next item to the right, other blocks
    // and text lines shift it down.
    for (Item& item : items) {
        if (item.block) {
            TBlockElement* block = item.block;
            block->draw(order, x + alignOffset(blockStyle.textAlign, contentWidth, block->outerWidth), y);
            if (block->isCell())
                x += block->outerWidth;
            else
                y += block->outerHeight;
            continue;
        }
        // A line that was not wrapped has no extents to draw by.
        if (!item.text->wrappedLines)
            continue;
        for (const TWrappedTextLine& line : *item.text->wrappedLines) {
            const double lineX = x + alignOffset(blockStyle.textAlign, contentWidth, line.lineWidth);
            // Each box stands after the ones before it on the line, a shorter one lowered to the line's foot;
            // worked out here rather than kept in every box. A line with words that stand right to left places its
            // boxes in the bidirectional order, and still draws them in the order of the text, as a reader copies
            // them.
            const std::vector<double> visual =
                order.pass == 0 ? item.text->visualOffsets(line, order.adapter) : std::vector<double>();
            double along = 0;
            item.text->forEachBox(line, [&](TDrawElementBasis* box) {
                // A word laid out again on a line of one direction stands whole.
                if (visual.empty() && order.pass == 0 && box->kind() == TBoxKind::word)
                    static_cast<TWort*>(box)->clearPieces();
                // The bidirectional offsets are worked out in pass 0 alone. Later passes can do
                // without them, because the boxes then use their recorded positions.
                const double offset = visual.empty() ? along : visual[item.text->placeInLine(line, box)];
                box->draw(order, lineX + offset, box->height < line.height ? y + (line.height - box->height) : y);
                along += box->width;
            });
            y += line.drawHeight;
        }
    }
}

// Sorts the block's flat list of boxes into text lines and child blocks. Spans are no content;
// their start and end tags change the running style, and each other box gets a copy of it as it
// stands at that point.
void TElementsOfBlock::buildLines(TRequest& request)
{
    fullLines.emplace();
    fullLines->isRow = row;
    TTextStyle& running = request.adapter->runningStyle;
    for (const auto& owned : boxes) {
        TDrawElementBasis* box = owned.get();
        if (box->kind() == TBoxKind::span) {
            auto* span = static_cast<TSpan*>(box);
            TXmlElement* e = span->element();
            if (e->kind == tEndTag) {
                // A start tag inside a block laid out later has saved nothing yet.
                const TDrawElementBasis* start = e->startPartner ? e->startPartner->box : nullptr;
                // An end tag brings back the style its start tag saved; the test for a font tells
                // whether anything was saved.
                if (start && start->kind() == TBoxKind::span && static_cast<const TSpan*>(start)->savedStyle.font)
                    running = static_cast<const TSpan*>(start)->savedStyle;
            } else {
                // Saved before any change, so that the end tag can restore it.
                span->savedStyle = running;
                TCssContext context;
                context.resolution = request.resolution;
                context.referenceWidth = rounded(request.availableWidth);
                context.emBase = request.emBase;
                // Changes build up on a copy in the order of tag, font attributes and
                // declarations, so the style sheet has the last word.
                TTextStyle changed = running;
                if (changed.font) {
                    switch (e->tag) {
                    case THtmlTag::b:
                        changed.font = changed.font->withBold(true);
                        break;
                    case THtmlTag::i:
                        changed.font = changed.font->withItalic(true);
                        break;
                    case THtmlTag::u:
                        changed.font = changed.font->withUnderline(true);
                        break;
                    default:
                        break;
                    }
                }
                if (e->tag == THtmlTag::font) {
                    if (!changed.font) {
                        TErrorList::addError(request.errors, rErr, QStringLiteral("No font"));
                    } else {
                        const QString face = QString::fromUtf8(e->getAttribute("face", true));
                        // A family the font store does not find leaves the current font in place.
                        if (!face.isEmpty())
                            if (TFontCacheItem* entry = FontStoreUnit::findFontFamily(face))
                                changed.font = changed.font->withFace(entry->familyName);
                        const QString size = QString::fromUtf8(e->getAttribute("size", true));
                        if (!size.isEmpty())
                            OutputAdapterForCanvasUnit::applyFontSize(size, context, changed.font);
                        const QString color = QString::fromUtf8(e->getAttribute("color", true));
                        if (!color.isEmpty())
                            CssFilesUnit::parseColor(color, changed.textColor);
                    }
                }
                OutputAdapterForCanvasUnit::applyTextStyle(declarationsOf(e, request.document, request.errors), context,
                                                           request.errors, changed);
                forgetDeclarations(e);
                running = changed;
            }
            continue;
        }
        box->style = running;
        if (box->kind() == TBoxKind::block) {
            // A break opens a new text line straight away. If a block follows instead of text,
            // that line is still empty and would only stand in the way.
            if (!fullLines->items.empty() && fullLines->items.back().text && fullLines->items.back().text->isEmpty())
                fullLines->items.pop_back();
            fullLines->items.push_back(TFullLines::Item{static_cast<TBlockElement*>(box), nullptr});
            continue;
        }
        TFullLineForText* line = fullLines->currentTextLine();
        if (box->kind() == TBoxKind::lineBreak) {
            // On an empty line the break is kept to give it height; after text it merely ends the
            // line. "a", break, break, "b" makes three lines, the middle one blank.
            if (line->isEmpty())
                line->boxes.push_back(box);
            fullLines->items.push_back(TFullLines::Item{nullptr, std::make_unique<TFullLineForText>()});
            continue;
        }
        // Blanks at the start of a line are dropped here already, so they do not count in the
        // measured widths.
        if (box->kind() == TBoxKind::whiteSpace && line->isEmpty())
            continue;
        line->boxes.push_back(box);
    }
}

void TElementsOfBlock::execRequest(TRequest& request)
{
    // The lines are built with each new measuring, because styles may have changed. The later two
    // requests need them and fail below if there are none.
    if (request.kind == calcMinMaxWidth)
        buildLines(request);
    if (!fullLines) {
        // The answer is cleared so that the caller does not take over the numbers of the box
        // before.
        request.clearAnswer();
        internalError(request.errors, "TElementsOfBlock.execRequest() ERROR ElementsOfBlock.FullLines == nil");
        return;
    }
    fullLines->execRequest(request);
    if (request.kind == createWrappedLines) {
        contentWidth = request.resultWidth;
        contentHeight = request.resultHeight;
    }
}

// ------------------------------------------------------------------------------------------ blocks

size_t TBlockStylePool::Hash::operator()(const TBlockStyle& s) const noexcept
{
    // Equal styles must hash alike, so a field may be left out here but nothing outside the style
    // may be mixed in. Leaving out borderCollapse, for one, merely lets such styles collide.
    size_t h = qHashMulti(0, s.width.value, s.maxWidth.value, s.minWidth.value, s.height, s.borderColor.value,
                          s.textAlign, s.verticalAlign);
    for (const auto* sides : {&s.margin, &s.border, &s.padding})
        h = qHashRange(sides->begin(), sides->end(), h);
    return h;
}

namespace {
// Shared by blocks that have not been laid out, so that m_style is not null from the start. It is
// constant; changes go through blockStyle().
const TBlockStyle NoBlockStyle;
} // namespace

TBlockElement::TBlockElement(TBlockElement* parentBox, TXmlElement* element)
    : TDrawElementBasis(TBoxKind::block, parentBox, element), m_style(&NoBlockStyle),
      m_isCell(element && (element->tag == THtmlTag::td || element->tag == THtmlTag::th)),
      m_depth(parentBox ? parentBox->m_depth + 1 : 0)
{
}

TBlockElement::~TBlockElement() = default;

// Copies the style before the first change, because m_style may point to one that other blocks
// share. Later calls return the same copy.
TBlockStyle& TBlockElement::blockStyle()
{
    if (m_style != m_ownStyle.get()) {
        m_ownStyle = std::make_unique<TBlockStyle>(*m_style);
        m_style = m_ownStyle.get();
    }
    return *m_ownStyle;
}

void TBlockElement::addBox(std::unique_ptr<TDrawElementBasis> box)
{
    // Created with the first box, so a null m_elements means a block without content. The block
    // owns the boxes it is given.
    if (!m_elements)
        m_elements = std::make_unique<TElementsOfBlock>();
    m_elements->boxes.push_back(std::move(box));
}

void TBlockElement::execRequest(TRequest& request)
{
    // Once the budget is used up the block returns at once, and the request keeps the answers it
    // had.
    if (request.budget && request.budget->exceeded())
        return;
    if (m_element && m_element->kind == tEndTag)
        internalError(request.errors, "execRequest() on BlockElement tEndTag");
    switch (request.kind) {
    case calcMinMaxWidth:
        calcMinMax(request);
        break;
    case setBlockWidth:
        setWidth(request);
        break;
    case createWrappedLines:
        wrapLines(request);
        break;
    }
}

// Mode 0 starts from the narrowest content, mode 1 from the widest; other modes leave the content
// and a fixed width out. The CSS limits follow in an order that lets the minimum win: content of
// 260 with a maximum of 240 and a minimum of 250 gives 250.
int TBlockElement::widthOf(int mode) const
{
    int w = m_available.set ? m_available.value : 0;
    if (mode == 0 || mode == 1) {
        // A fixed width overrides everything else, the CSS limits included.
        if (m_fixedWidth.set)
            return m_fixedWidth.value;
        const TWidthConstraint& content = mode == 0 ? m_minContent : m_maxContent;
        if (content.set)
            w = std::max(w, content.value);
    }
    const TBlockStyle& s = *m_style;
    if (s.width.resolved)
        w = std::max(w, s.width.value);
    if (s.maxWidth.resolved)
        w = std::min(w, s.maxWidth.value);
    if (s.minWidth.resolved)
        w = std::max(w, s.minWidth.value);
    return w;
}

void TBlockElement::setContentHeight(int h)
{
    // A CSS height acts as a minimum, so taller content still gets its room.
    if (m_cssHeight > 0 && h < m_cssHeight)
        h = m_cssHeight;
    h = std::max(h, 0);
    contentHeight = h;
    // outerHeight is derived here so that the two heights do not drift apart.
    outerHeight = h + m_verticalExtras;
}

void TBlockElement::setOuterHeight(int h)
{
    // An outer height of 50 with extras of 10 leaves 40 for the content. Below 10 the content
    // stops at 0 and the block ends up taller than asked.
    setContentHeight(std::max(h, 0) - m_verticalExtras);
}

// Attributes fill in what the style sheet has left open, so this has to run after applyBlockStyle.
// Lengths are read against m_context, which must be set by then.
void TBlockElement::applyAttributes(TBlockStyle& s) const
{
    if (!m_element)
        return;
    if (!s.width.isGiven()) {
        const QByteArray width = m_element->getAttribute("width", true);
        if (!width.isEmpty()) {
            const TCssSize size = CssFilesUnit::parseSizeValue(QString::fromUtf8(width), m_context);
            if (size.resolved)
                s.width = size;
        }
    }
    if (s.height == 0) {
        double number = 0;
        TCssUnit unit = cuNone;
        double value = 0;
        const QString height = QString::fromUtf8(m_element->getAttribute("height", true));
        if (CssFilesUnit::parseLength(height, number, unit) &&
            CssFilesUnit::toDeviceUnits(number, unit, m_context, value))
            s.height = rounded(value);
    }
    if (s.verticalAlign == 0) {
        const QByteArray valign = m_element->getAttribute("valign", false);
        if (!valign.isEmpty())
            s.verticalAlign = CssFilesUnit::parseVerticalAlign(QString::fromUtf8(valign));
    }
    if (m_element->attributes())
        for (const auto& [name, value] : *m_element->attributes())
            if (name.compare("align", Qt::CaseInsensitive) == 0) {
                // Unlike the attributes above, align is taken whatever the style says; the first
                // one found counts.
                s.textAlign = CssFilesUnit::parseTextAlign(QString::fromUtf8(value));
                break;
            }
}

// Measures the block: it resets the last layout, settles text and block style, derives the extras
// around the content and then asks its children for their widths. setWidth and wrapLines rely on
// what is stored here.
void TBlockElement::calcMinMax(TRequest& request)
{
    TOutputAdapter* adapter = request.adapter;
    // Table and collapsed edges come from the widths of the previous layout, so setWidth has to
    // build them anew.
    m_table.reset();
    m_collapsed.reset();
    contentWidth = outerWidth = contentHeight = outerHeight = 0;
    m_cssHeight = 0;
    TBlockStyle blockStyle;
    m_leftExtras = m_rightExtras = m_topExtras = m_bottomExtras = m_verticalExtras = m_horizontalExtras = 0;
    m_available = m_minContent = m_maxContent = m_fixedWidth = TWidthConstraint();
    m_context.resolution = request.resolution;
    m_context.referenceWidth = rounded(request.availableWidth);
    m_context.emBase = request.emBase;

    style = adapter->runningStyle;
    const THtmlTag t = tag();
    if (t == THtmlTag::body) {
        OutputAdapterForCanvasUnit::setBodyBlockDefaults(blockStyle);
        OutputAdapterForCanvasUnit::setBodyTextDefaults(style, adapter->fontStore());
    } else {
        // The background is not inherited; otherwise each nested block would paint its parent's
        // colour again.
        style.backgroundColor = TCssColor{TCssColorKind::transparent, 0};
    }
    const bool heading = t >= THtmlTag::h1 && t <= THtmlTag::h6;
    // Needs h1 to h6 to follow one another in THtmlTag, so that h1 gives index 0 and h6 index 5.
    const size_t level = heading ? static_cast<size_t>(t) - static_cast<size_t>(THtmlTag::h1) : 0;
    // Headings stand out from the text around them unless the template styles them itself: bold, larger by
    // level, with room above and below that grows with their own size.
    static constexpr double HeadingSize[] = {2, 1.5, 1.17, 1, 0.83, 0.67};
    static constexpr double HeadingMargin[] = {0.67, 0.83, 1, 1.33, 1.67, 2.33};
    // A text size of 12 makes h1 24 points and h3, from 14.04, 14.
    if (heading && style.font)
        style.font =
            style.font->withSize(std::max(1, rounded(style.font->sizeInPoints() * HeadingSize[level])))->withBold(true);
    const TNamedValues* declarations = declarationsOf(m_element, request.document, request.errors);
    // Text declarations come before the heading margins, which depend on the final font size, and
    // block declarations after them, so that they can override those margins. An h1 of 24 points
    // at 72 dots per inch gets 0.67 * 24, rounded to 16.
    if (style.font)
        OutputAdapterForCanvasUnit::applyTextStyle(declarations, m_context, request.errors, style);
    if (heading && style.font)
        blockStyle.margin[sideTop] = blockStyle.margin[sideBottom] =
            rounded(HeadingMargin[level] * style.font->sizeInPoints() * m_context.resolution / 72.0);
    OutputAdapterForCanvasUnit::applyBlockStyle(declarations, m_context, request.errors, blockStyle);
    forgetDeclarations(m_element);
    applyAttributes(blockStyle);
    if (t == THtmlTag::th) {
        // Header cells are centred unless a style or attribute has set an alignment.
        if (blockStyle.textAlign == 0)
            blockStyle.textAlign = 3;
        if (style.font)
            style.font = style.font->withBold(true);
    }
    // From here on the block has a font, which the children take over and measure with.
    if (!style.font)
        style.font = adapter->fontStore()->defaultFont();
    if (style.font->key().faceName.isEmpty())
        style.font = style.font->withFace(QStringLiteral("Arial"));

    const TBlockStyle& s = blockStyle;
    // The extras are what lies between the content and the outer edge. They turn content sizes
    // into outer ones here and when drawing.
    m_leftExtras = s.margin[sideLeft] + s.border[sideLeft] + s.padding[sideLeft];
    m_rightExtras = s.margin[sideRight] + s.border[sideRight] + s.padding[sideRight];
    m_topExtras = s.margin[sideTop] + s.border[sideTop] + s.padding[sideTop];
    m_bottomExtras = s.margin[sideBottom] + s.border[sideBottom] + s.padding[sideBottom];
    m_verticalExtras = m_topExtras + m_bottomExtras;
    m_horizontalExtras = m_leftExtras + m_rightExtras;
    m_cssHeight = s.height;

    const auto resolvedSize = [](int value) {
        TCssSize size;
        size.kind = TCssSizeType::isNumber;
        size.unit = cuPx;
        size.number = value;
        size.resolved = true;
        size.value = value;
        return size;
    };
    const bool fillsWidth = t == THtmlTag::div || t == THtmlTag::p || t == THtmlTag::form || heading;
    const int available = rounded(request.availableWidth);
    if (fillsWidth && !blockStyle.width.isGiven()) {
        // The block's margins, borders and paddings stand inside the width it is given, so its content, a long
        // word's pieces included, stays in the parent's.
        m_available.assign(available - m_horizontalExtras);
        blockStyle.maxWidth = resolvedSize(std::max(available - m_horizontalExtras, 0));
    }
    // Equal minimum and maximum pin the body to the paper's width, whatever its content asks for.
    if (t == THtmlTag::body) {
        blockStyle.minWidth = resolvedSize(adapter->clientWidth - m_horizontalExtras);
        blockStyle.maxWidth = resolvedSize(adapter->clientWidth - m_horizontalExtras);
    }

    // Alike blocks share one style from here on; a block laid out without a pool keeps its own.
    if (request.blockStyles) {
        m_style = request.blockStyles->shared(blockStyle);
        m_ownStyle.reset();
    } else {
        m_ownStyle = std::make_unique<TBlockStyle>(blockStyle);
        m_style = m_ownStyle.get();
    }

    const double savedAvailable = request.availableWidth;
    const TTextStyle savedStyle = adapter->runningStyle;
    // The children are measured against this block's width and style. widthOf reads m_style, so
    // the style has to be in place before this line; both values are put back below for the next
    // sibling.
    request.availableWidth = widthOf(0);
    adapter->runningStyle = style;
    // Without this, a block without content would report the answers of the box measured before
    // it.
    request.clearAnswer();
    if (m_elements) {
        // Set before the request, because buildLines copies it into the lines.
        m_elements->row = t == THtmlTag::tr;
        m_elements->execRequest(request);
    }
    // Rounded up: a cell given its content's width to the nearest unit would be a fraction too narrow for its
    // own line and wrap the last word.
    m_minContent.assign(rounded(std::ceil(request.widestBox - 1e-6)));
    m_maxContent.assign(rounded(std::ceil(request.totalWidth - 1e-6)));
    m_widestPicture = rounded(std::ceil(request.widestPicture - 1e-6));
    request.availableWidth = savedAvailable;
    adapter->runningStyle = savedStyle;
}

// Settles the width from the constraints calcMinMax left and passes the content's width on to the
// children. received keeps the caller's value, which a table needs and which is put back at the
// end.
void TBlockElement::setWidth(TRequest& request)
{
    const double received = request.availableWidth;
    contentWidth = m_context.referenceWidth = widthOf(0);
    outerWidth = outerWidthOf(0);
    request.availableWidth = contentWidth;
    if (m_elements && m_elements->fullLines)
        m_elements->fullLines->execRequest(request);
    // The table is fitted after its cells have been given a first width. It may change the
    // constraints, so this block's own widths are read again afterwards.
    if (tag() == THtmlTag::table) {
        m_table = std::make_unique<TDomTable>(this, request.adapter);
        m_table->fitWidth(rounded(received));
        if (m_style->borderCollapse)
            m_table->collapseBorders();
        contentWidth = m_context.referenceWidth = widthOf(0);
        outerWidth = outerWidthOf(0);
    }
    request.availableWidth = received;
}

// Wraps the children at the width setWidth has fixed, then takes their summed height. It answers
// with the outer size, which is what the parent has to make room for.
void TBlockElement::wrapLines(TRequest& request)
{
    const double savedAvailable = request.availableWidth;
    const TTextStyle savedStyle = request.adapter->runningStyle;
    request.availableWidth = contentWidth;
    request.adapter->runningStyle = style;
    // A block without children would otherwise pass on its neighbour's result.
    request.resultWidth = request.resultHeight = 0;
    if (m_elements)
        m_elements->execRequest(request);
    setContentHeight(rounded(m_elements ? m_elements->contentHeight : 0));
    // Rows can be evened out only when the heights of their cells are known, and before
    // outerHeight is reported below.
    if (m_table)
        m_table->equaliseRowHeights();
    request.resultWidth = outerWidth;
    request.resultHeight = outerHeight;
    request.availableWidth = savedAvailable;
    request.adapter->runningStyle = savedStyle;
}

// Gives the room the content really takes, without the CSS height or a row's evened height. draw()
// compares it with contentHeight to align the content vertically.
bool TBlockElement::contentSize(double& w, double& h, TErrorList* errors) const
{
    w = h = 0;
    if (!m_elements) {
        internalError(errors, "TBlockElement(o).Elements=nil");
        return false;
    }
    if (!m_elements->fullLines) {
        internalError(errors, "TBlockElement(o).Elements.FullLines=nil");
        return false;
    }
    for (const TFullLines::Item& item : m_elements->fullLines->items) {
        if (item.block) {
            double cw = 0;
            double ch = 0;
            // A child without content counts as 0 and is no error, unlike the same state in the
            // block asked first.
            if (item.block->m_elements)
                item.block->contentSize(cw, ch, errors);
            w = std::max(w, cw);
            h += ch;
            continue;
        }
        if (!item.text->wrappedLines) {
            internalError(errors, "MyWrappedLines==nil");
            // The partial sum is thrown away, and on false draw() leaves the content at the top.
            w = h = 0;
            return false;
        }
        for (const TWrappedTextLine& line : *item.text->wrappedLines) {
            w = std::max(w, line.lineWidth);
            h += line.drawHeight;
        }
    }
    return true;
}

// The background is painted before the children and the borders after them, so text lies on the
// colour and lines on top.
void TBlockElement::draw(TDrawOrderRec& order, double x, double y)
{
    if (order.pass == 0) {
        posX = x;
        posY = y;
    } else if (order.pass == 1) {
        assignPage(order, this);
    } else if (style.backgroundColor.kind == TCssColorKind::set) {
        order.paint(this, TPaintStep::background);
    }
    if (m_elements && m_elements->fullLines) {
        // posY is a document position in pass 0 and a page position once pass 1 has placed the
        // block.
        double cornerY = posY + m_topExtras;
        // Later passes go by the positions that pass 0 recorded.
        if (order.pass == 0 && (m_style->verticalAlign == 3 || m_style->verticalAlign == 4)) {
            double w = 0;
            double h = 0;
            if (contentSize(w, h, order.errors)) {
                // Content 40 high in a block of 100 leaves 60: bottom moves it down by 60, middle
                // by 30.
                const double room = contentHeight - h;
                cornerY += m_style->verticalAlign == 3 ? room : room / 2;
            }
        }
        m_elements->fullLines->draw(order, posX + m_leftExtras, cornerY, contentWidth, *m_style);
    }
    if (order.pass == 2 &&
        (m_collapsed ? m_collapsed->lines != 0
                     : !leavesBordersToCells() &&
                           std::any_of(m_style->border.begin(), m_style->border.end(), [](int b) { return b >= 1; })))
        order.paint(this, TPaintStep::borders);
}

void TBlockElement::paintStep(TDrawOrderRec& order, TPaintStep step)
{
    if (step == TPaintStep::background) {
        order.adapter->setFillColor(style.backgroundColor);
        order.adapter->drawRect(posX, posY, outerWidth, outerHeight);
    } else if (step == TPaintStep::borders) {
        if (m_collapsed)
            drawCollapsedBorders(order);
        else
            drawBorders(order);
    }
}

// With collapsed borders, a table and its rows draw no lines themselves, since the cells' edges
// already include them. A row looks at its parent for this; other blocks are no table and get
// false.
bool TBlockElement::leavesBordersToCells() const
{
    const TBlockElement* table = tag() == THtmlTag::tr ? m_parentBox : this;
    return table && table->tag() == THtmlTag::table && table->m_style->borderCollapse && table->m_table &&
           !table->m_table->columns().empty();
}

void TBlockElement::drawCollapsedBorders(TDrawOrderRec& order) const
{
    const TCollapsedEdges& e = *m_collapsed;
    const TBlockStyle& s = *m_style;
    // The border box's edges, where the neighbours' meet.
    const double x1 = posX + s.margin[sideLeft];
    const double x2 = posX + outerWidth - s.margin[sideRight];
    const double y1 = posY + s.margin[sideTop];
    const double y2 = posY + outerHeight - s.margin[sideBottom];
    // lines says which edges have a line and owned which of them this cell draws, so an edge
    // shared by two cells is drawn once.
    uint8_t drawn = e.lines & e.owned;
    // The cell below draws the line between them on its own page; this page's last row closes its own.
    if (e.below && e.below->page != page)
        drawn |= e.lines & TCollapsedEdges::bit(sideBottom);
    // A cell cut by a page's end is closed where the page cuts it, and opened again on the next page.
    if (const TBoxPiece* clip = order.adapter->clip) {
        // A piece's clip tells where the page cuts: an edge outside it lies on another page.
        if (y1 < clip->top)
            drawn |= e.lines & TCollapsedEdges::bit(sideTop);
        if (y2 > clip->bottom)
            drawn |= e.lines & TCollapsedEdges::bit(sideBottom);
    }
    const auto side = [&](int which, double ax, double ay, double bx, double by) {
        if (!(drawn & TCollapsedEdges::bit(which)))
            return;
        order.adapter->setLineColor(e.color[static_cast<size_t>(which)]);
        order.adapter->drawLine(ax, ay, bx, by);
    };
    side(sideTop, x1, y1, x2, y1);
    side(sideRight, x2, y1, x2, y2);
    side(sideBottom, x1, y2, x2, y2);
    side(sideLeft, x1, y1, x1, y2);
}

void TBlockElement::drawBorders(TDrawOrderRec& order)
{
    const TBlockStyle& s = *m_style;
    // Leaves before the line colour is changed when there is nothing to draw.
    if (std::all_of(s.border.begin(), s.border.end(), [](int b) { return b < 1; }))
        return;
    order.adapter->setLineColor(s.borderColor);
    // The edges are worked out from the left margin inwards. At position 10 with a margin of 5,
    // borders of 1, paddings of 4 and content of 100, the lines stand at 15 and 15 + 1 + 4 + 100 +
    // 4 + 1 = 125.
    const double x1 = posX + s.margin[sideLeft];
    const double x2 =
        x1 + s.border[sideLeft] + s.padding[sideLeft] + contentWidth + s.padding[sideRight] + s.border[sideRight];
    const double y1 = posY + s.margin[sideTop];
    const double y2 = y1 + s.border[sideTop] + s.padding[sideTop] + contentHeight + s.padding[sideBottom];
    if (s.border[sideTop] == 1)
        order.adapter->drawLine(x1, y1, x2, y1);
    if (s.border[sideRight] == 1)
        order.adapter->drawLine(x2, y1, x2, y2);
    if (s.border[sideBottom] == 1)
        order.adapter->drawLine(x1, y2, x2, y2);
    if (s.border[sideLeft] == 1)
        order.adapter->drawLine(x1, y1, x1, y2);
}

// ------------------------------------------------------------------------------------------ words

namespace DOMUnit {

namespace {

// view: the text is the element's view of the list's source, which outlives every box.
void addWords(TBlockElement* container, TXmlElement* element, const QByteArray& text, bool view)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Compared as unsigned, because the bytes of UTF-8 letters outside ASCII would be negative
        // in a signed char and count as blanks.
        const bool blank = static_cast<unsigned char>(text[i]) <= 32;
        qsizetype j = i + 1;
        // Runs to the end of the stretch of the same kind, so "a  b" becomes a word, one white
        // space and a word.
        while (j < n && (static_cast<unsigned char>(text[j]) <= 32) == blank)
            ++j;
        if (blank) {
            container->addBox(std::make_unique<TWhiteSpace>(container, element));
        } else {
            auto word = std::make_unique<TWort>(container, element);
            word->setSourceText(QByteArrayView(text.constData() + i, j - i), view);
            container->addBox(std::move(word));
        }
        i = j;
    }
}

} // namespace

void splitTextIntoWords(TBlockElement* container, TXmlElement* textElement)
{
    const QByteArray text = XmlAsListUnit::decodeCharacterReferences(textElement->text);
    // If decoding returns the element's own bytes, the words may point into them. A changed text
    // lives in the local variable and ends with this function, so its words have to copy.
    addWords(container, textElement, text, text.constData() == textElement->text.constData());
}

void addGeneratedWords(TBlockElement* container, TXmlElement* element, const QString& text)
{
    // The converted text is a temporary that ends with this call, hence the copying.
    addWords(container, element, text.toUtf8(), false);
}

bool loadPictureToBitmap(const QString& fileName, TImageFile& image)
{
    // Checked here as well because the function can be called without going through TImg::load; a
    // failure is returned, not reported.
    if (!FileCtrl2::isValidFullFileName(fileName) || !FileCtrl2::fileExists(fileName))
        return false;
    return image.loadFromFile(fileName);
}

} // namespace DOMUnit
