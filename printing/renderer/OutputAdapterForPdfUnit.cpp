#include "printing/renderer/OutputAdapterForPdfUnit.h"

#include "platform/Dialogs.h"
#include "printing/renderer/DOMUnit.h"
#include "printing/renderer/TableReflowUnit.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

QPageLayout a4Layout(bool landscape)
{
    return QPageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

} // namespace

// ------------------------------------------------------------------------------------------ page

TExtPdfPage::TExtPdfPage(TPdfDocument* document, int index, bool landscape)
    : m_document(document), m_index(index), m_landscape(landscape)
{
}

int TExtPdfPage::paperWidth() const
{
    return a4Layout(m_landscape).fullRectPoints().width();
}

int TExtPdfPage::paperHeight() const
{
    return a4Layout(m_landscape).fullRectPoints().height();
}

QPainter* TExtPdfPage::painter() const
{
    return m_document->isWritable(this) ? m_document->painter() : nullptr;
}

void TExtPdfPage::setFont(int fontIndex, int size)
{
    if (fontIndex == m_lastFontIndex && size == m_lastFontSize)
        return;
    m_lastFontIndex = fontIndex;
    m_lastFontSize = size;
    m_font = m_document->sizedFont(fontIndex, size);
    ++fontChanges;
}

void TExtPdfPage::setColor(uint32_t color, bool stroke)
{
    int64_t& last = stroke ? m_lastStroke : m_lastFill;
    if (last == color)
        return;
    last = color;
    (stroke ? m_stroke : m_fill) = QColor::fromRgb(color);
    ++colorChanges;
}

void TExtPdfPage::writeText(double x, double y, const QString& text, bool underline, bool strikeOut)
{
    if (!painter() || !m_font.isValid() || text.isEmpty())
        return;
    const QList<quint32> glyphs = m_font.glyphIndexesForString(text);
    const QList<QPointF> advances = m_font.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    QList<QPointF> positions;
    positions.reserve(advances.size());
    QPointF at;
    for (const QPointF& advance : advances) {
        positions.append(at);
        at += advance;
    }
    // One glyph a letter; only a letter beyond the first plane needs naming, the writer's table names the others.
    QStringList texts;
    texts.reserve(glyphs.size());
    for (qsizetype i = 0; i < text.size() && texts.size() < glyphs.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            texts.append(text.mid(i, 2));
            ++i;
        } else {
            texts.append(QString());
        }
    }
    writeGlyphs(x, y, glyphs, positions, texts, underline, strikeOut);
}

void TExtPdfPage::writeGlyphs(double x, double y, const QList<quint32>& glyphs, const QList<QPointF>& positions,
                              const QStringList& texts, bool underline, bool strikeOut, const QStringList& letters)
{
    if (!painter() || !m_font.isValid() || glyphs.isEmpty())
        return;
    const bool plain = !underline && !strikeOut;
    const bool joins = plain && !m_runGlyphs.isEmpty() && m_runOrigin.y() == y && m_runColor == m_fill &&
                       m_runFontIndex == m_lastFontIndex && m_run.rawFont() == m_font;
    if (!joins) {
        flushText();
        m_run = QGlyphRun();
        m_run.setRawFont(m_font);
        m_run.setUnderline(underline);
        m_run.setStrikeOut(strikeOut);
        m_runOrigin = QPointF(x, y);
        m_runColor = m_fill;
        m_runFontIndex = m_lastFontIndex;
    }
    const QPointF shift(x - m_runOrigin.x(), 0);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        m_runPositions.append(shift + positions.value(i));
        m_runTexts.append(texts.value(i));
        const bool further = !letters.isEmpty() && i > 0 && letters.value(i).isEmpty() && texts.value(i).isEmpty();
        m_runLetters.append(letters.isEmpty() ? texts.value(i) : letters.value(i));
        m_runFurther.append(further);
    }
    m_runGlyphs += glyphs;
    if (!plain)
        flushText();
}

void TExtPdfPage::flushText()
{
    if (m_runGlyphs.isEmpty())
        return;
    m_run.setGlyphIndexes(m_runGlyphs);
    m_run.setPositions(m_runPositions);
    if (QPainter* p = painter()) {
        m_document->noteDrawnGlyphs(m_runFontIndex, m_runGlyphs, m_runTexts, m_runLetters, m_runFurther);
        p->setPen(m_runColor);
        p->drawGlyphRun(m_runOrigin, m_run);
    }
    m_runGlyphs.clear();
    m_runPositions.clear();
    m_runTexts.clear();
    m_runLetters.clear();
    m_runFurther.clear();
}

void TExtPdfPage::drawImage(double x, double y, double w, double h, int imageIndex)
{
    flushText();
    QPainter* p = painter();
    const QImage* image = m_document->image(imageIndex);
    if (p && image)
        p->drawImage(QRectF(x, y, w, h), *image);
}

void TExtPdfPage::drawLine(double x1, double y1, double x2, double y2, double lineWidth)
{
    flushText();
    if (QPainter* p = painter()) {
        p->setPen(QPen(m_stroke, lineWidth));
        p->drawLine(QLineF(x1, y1, x2, y2));
    }
}

void TExtPdfPage::drawRect(double x, double y, double w, double h, double lineWidth, bool fill, bool stroke)
{
    flushText();
    if (QPainter* p = painter()) {
        p->setPen(stroke ? QPen(m_stroke, lineWidth) : QPen(Qt::NoPen));
        p->setBrush(fill ? QBrush(m_fill) : QBrush(Qt::NoBrush));
        p->drawRect(QRectF(x, y, w, h));
    }
}

// ------------------------------------------------------------------------------------------ document

TPdfDocument::TPdfDocument()
{
    m_buffer.setBuffer(&m_bytes);
    m_buffer.open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    m_writer->setResolution(72);
    m_writer->setCreator(QStringLiteral("Morvek"));
    m_writer->setPageLayout(a4Layout(false));
}

TPdfDocument::~TPdfDocument()
{
    if (m_painter.isActive())
        m_painter.end();
}

TExtPdfPage* TPdfDocument::addPage(bool landscape)
{
    if (m_finished)
        return nullptr;
    if (!m_pages.empty())
        m_pages.back()->flushText();
    m_writer->setPageLayout(a4Layout(landscape));
    if (m_pages.empty()) {
        if (!m_painter.begin(m_writer.get()))
            return nullptr;
    } else if (!m_writer->newPage()) {
        return nullptr;
    }
    m_pages.push_back(std::make_unique<TExtPdfPage>(this, pageCount(), landscape));
    return m_pages.back().get();
}

TExtPdfPage* TPdfDocument::page(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[static_cast<size_t>(index)].get() : nullptr;
}

bool TPdfDocument::isWritable(const TExtPdfPage* page) const
{
    return page && !m_finished && !m_pages.empty() && m_pages.back().get() == page;
}

int TPdfDocument::addTrueTypeFont(const TFontCacheItem& entry, const QString& name)
{
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].fileName == entry.fileName)
            return static_cast<int>(i);
    // The writer embeds a face only when it knows the face's file, which a face read from bytes lacks; the
    // font database reaches the same file by its family and style name.
    QFont font = entry.qtFont(12);
    font.setStyleStrategy(QFont::NoFontMerging);
    QRawFont face = QRawFont::fromFont(font);
    if (!face.isValid() || face.familyName() != entry.familyName || face.styleName() != entry.styleName) {
        // Drawn from the file itself: the text then appears as outlines.
        face = QRawFont(entry.fileName, 12, QFont::PreferNoHinting);
        if (!face.isValid())
            return -1;
    }
    return addFontFile(FontFile{name, entry.fileName, face, {}});
}

int TPdfDocument::addFallbackFont(const TFallbackFace& face)
{
    return addFace(face.face);
}

int TPdfDocument::addFace(const QRawFont& face)
{
    if (!FontStoreUnit::isInstalledFace(face))
        return -1;
    const QString key = QStringLiteral("face:") + face.familyName() + u'\n' + face.styleName();
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].fileName == key)
            return static_cast<int>(i);
    return addFontFile(FontFile{face.familyName(), key, face, {}});
}

int TPdfDocument::embeddedFaceOf(const QRawFont& face)
{
    // The writer takes a face by its file, whichever size or font index draws it; family and style tell the
    // files of the font folders apart.
    const QString key = face.familyName() + u'\n' + face.styleName();
    for (size_t i = 0; i < m_embedded.size(); ++i)
        if (m_embedded[i].key == key)
            return static_cast<int>(i);
    EmbeddedFace embedded{key, face, {{0, 0}}, {0}, {QString()}, {false}};
    m_embedded.push_back(std::move(embedded));
    return static_cast<int>(m_embedded.size()) - 1;
}

int TPdfDocument::addFontFile(FontFile file)
{
    file.embedded = embeddedFaceOf(file.face);
    m_fonts.push_back(std::move(file));
    return fontCount() - 1;
}

void TPdfDocument::noteDrawnGlyphs(int fontIndex, const QList<quint32>& glyphs, const QStringList& texts,
                                   const QStringList& letters, const QList<bool>& further)
{
    if (fontIndex < 0 || fontIndex >= fontCount())
        return;
    const int faceIndex = m_fonts[size_t(fontIndex)].embedded;
    EmbeddedFace& face = m_embedded[size_t(faceIndex)];
    if (face.drawnAs < 0)
        face.drawnAs = m_drawnFaces++;
    const int page = pageCount() - 1;
    if (face.countedPage != page) {
        face.countedPage = page;
        face.drawnOnPage = 0;
    }
    QList<int> numbers;
    numbers.reserve(glyphs.size());
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        auto it = face.indexOf.constFind(glyphs[i]);
        if (it == face.indexOf.cend()) {
            it = face.indexOf.insert(glyphs[i], int(face.glyphs.size()));
            face.glyphs.append(glyphs[i]);
            face.texts.append(QString());
            face.plain.append(false);
        }
        numbers.append(*it);
        const QString& text = texts.value(i);
        if (text.isEmpty())
            face.plain[*it] = true;
        else if (face.texts[*it].isEmpty())
            face.texts[*it] = text;
    }
    // Only letters a layout named can need naming on the page; the plain letters of a list cost nothing here.
    for (qsizetype i = 0; i < glyphs.size();) {
        qsizetype end = i + 1;
        while (end < glyphs.size() && further.value(end))
            ++end;
        bool named = false;
        for (qsizetype k = i; k < end && !named; ++k)
            named = !texts.value(k).isEmpty();
        if (named && !letters.value(i).isEmpty())
            m_drawnLetters.push_back({page, faceIndex, face.drawnOnPage + i, numbers.mid(i, end - i), letters.value(i)});
        i = end;
    }
    face.drawnOnPage += glyphs.size();
}

QString TPdfDocument::fontName(int index) const
{
    return index >= 0 && index < fontCount() ? m_fonts[static_cast<size_t>(index)].name : QString();
}

QRawFont TPdfDocument::sizedFont(int index, int size)
{
    if (index < 0 || index >= fontCount())
        return {};
    FontFile& font = m_fonts[static_cast<size_t>(index)];
    auto it = font.sizes.find(size);
    if (it == font.sizes.end()) {
        // Every size is a copy of the one face, so the writer embeds the file once.
        QRawFont sized = font.face;
        sized.setPixelSize(size);
        it = font.sizes.insert(size, sized);
    }
    return *it;
}

int TPdfDocument::addImage(const QImage& image)
{
    if (image.isNull())
        return -1;
    m_images.push_back(image);
    return static_cast<int>(m_images.size()) - 1;
}

const QImage* TPdfDocument::image(int index) const
{
    return index >= 0 && index < static_cast<int>(m_images.size()) ? &m_images[static_cast<size_t>(index)] : nullptr;
}

QByteArray TPdfDocument::finish()
{
    if (m_finished)
        return m_bytes;
    if (m_pages.empty() && !addPage(false))
        return {};
    m_pages.back()->flushText();
    m_finished = true;
    const bool ended = m_painter.end();
    m_buffer.close();
    if (!ended)
        return {};
    m_bytes = withTextLayer(m_bytes);
    return m_bytes;
}

namespace {

// The number after a key in a dictionary's text: "/Size 12" or "/Root 2 0 R".
qint64 numberAfter(QByteArrayView text, QByteArrayView key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return -1;
    qsizetype i = at + key.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    qsizetype end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    bool ok = false;
    const qint64 value = text.sliced(i, end - i).toLongLong(&ok);
    return ok ? value : -1;
}

QByteArray utf16Hex(const QString& text)
{
    QByteArray hex;
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

} // namespace

namespace {

// Letters that the glyphs under them cannot name through their font's table, as one page draws them.
struct TMarkedLetters
{
    qsizetype ordinal; // of the first glyph among those of its font on the page
    QList<int> glyphs;
    QString letters;
};

// A page's drawing with each run of marked glyphs enclosed in a span that names its letters. The writer draws a
// glyph as "x y Td <glyph> Tj" after choosing its font with "/F<object> <size> Tf"; the glyphs of each font are
// counted in the order drawn. Empty where the drawing does not hold the glyphs expected: the page stays as written.
QByteArray markedPage(const QByteArray& content, const QHash<qint64, std::vector<TMarkedLetters>>& byFont)
{
    QByteArray out;
    out.reserve(content.size() + content.size() / 8);
    QHash<qint64, qsizetype> drawn;
    QHash<qint64, size_t> nextMark;
    qint64 font = -1;
    const TMarkedLetters* open = nullptr;
    qsizetype openLeft = 0;
    qsizetype copied = 0;
    size_t marked = 0;
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n;) {
        const char c = content[i];
        if (c == '/' && i + 1 < n && content[i + 1] == 'F') {
            qsizetype j = i + 2;
            while (j < n && content[j] >= '0' && content[j] <= '9')
                ++j;
            qsizetype k = j;
            while (k < n && isSpace(content[k]))
                ++k;
            while (k < n && (content[k] == '.' || content[k] == '-' || (content[k] >= '0' && content[k] <= '9')))
                ++k;
            while (k < n && isSpace(content[k]))
                ++k;
            if (j > i + 2 && content.sliced(k).startsWith("Tf"))
                font = content.sliced(i + 2, j - i - 2).toLongLong();
            i = j;
            continue;
        }
        if (c != '<' || i + 1 >= n || content[i + 1] == '<') {
            ++i;
            continue;
        }
        const qsizetype close = content.indexOf('>', i);
        if (close < 0)
            break;
        qsizetype k = close + 1;
        while (k < n && isSpace(content[k]))
            ++k;
        if (!content.sliced(k).startsWith("Tj")) {
            i = close + 1;
            continue;
        }
        bool ok = false;
        const int glyph = content.sliced(i + 1, close - i - 1).toInt(&ok, 16);
        const qsizetype ordinal = drawn[font]++;
        const auto marks = byFont.constFind(font);
        if (!open && marks != byFont.cend()) {
            size_t& next = nextMark[font];
            if (next < marks->size() && (*marks)[next].ordinal == ordinal) {
                open = &(*marks)[next++];
                openLeft = open->glyphs.size();
                out += content.sliced(copied, i - copied);
                copied = i;
                out += "/Span << /ActualText <FEFF" + utf16Hex(open->letters) + "> >> BDC ";
            }
        }
        if (open) {
            if (!ok || glyph != open->glyphs[open->glyphs.size() - openLeft])
                return {};
            if (--openLeft == 0) {
                out += content.sliced(copied, k + 2 - copied);
                copied = k + 2;
                out += " EMC";
                open = nullptr;
                ++marked;
            }
        }
        i = k + 2;
    }
    size_t expected = 0;
    for (const auto& marks : byFont)
        expected += marks.size();
    if (open || marked != expected)
        return {};
    out += content.sliced(copied);
    return out;
}

} // namespace

QByteArray TPdfDocument::withTextLayer(const QByteArray& bytes) const
{
    const auto named = [](const EmbeddedFace& f) {
        return std::any_of(f.texts.begin(), f.texts.end(), [](const QString& t) { return !t.isEmpty(); });
    };
    if (std::none_of(m_embedded.begin(), m_embedded.end(), named))
        return bytes;
    // The objects where the writer's cross-reference table puts them.
    const qsizetype startXref = bytes.lastIndexOf("startxref");
    const qsizetype trailerAt = bytes.lastIndexOf("trailer");
    if (startXref < 0 || trailerAt < 0 || trailerAt > startXref)
        return bytes;
    const QByteArrayView trailer = QByteArrayView(bytes).sliced(trailerAt, startXref - trailerAt);
    const qint64 xrefAt = numberAfter(QByteArrayView(bytes).sliced(startXref), "startxref");
    const qint64 size = numberAfter(trailer, "/Size");
    const qint64 root = numberAfter(trailer, "/Root");
    const qint64 info = numberAfter(trailer, "/Info");
    if (xrefAt < 0 || xrefAt >= bytes.size() || size <= 0 || root < 0 || !bytes.sliced(xrefAt).startsWith("xref"))
        return bytes;
    std::vector<qint64> offsets(size_t(size), -1);
    {
        qsizetype line = bytes.indexOf('\n', xrefAt) + 1; // "xref"
        line = bytes.indexOf('\n', line) + 1;            // "0 n"
        for (qint64 n = 0; n < size && line > 0 && line + 20 <= bytes.size(); ++n, line += 20)
            if (bytes.at(line + 17) == 'n')
                offsets[size_t(n)] = bytes.mid(line, 10).toLongLong();
    }
    const auto object = [&](qint64 n) -> QByteArrayView {
        if (n <= 0 || n >= size || offsets[size_t(n)] < 0)
            return {};
        const qsizetype from = offsets[size_t(n)];
        const qsizetype end = bytes.indexOf("endobj", from);
        return end < 0 ? QByteArrayView() : QByteArrayView(bytes).sliced(from, end - from);
    };
    // The glyphs of a font's subset, one bit each in its CID set.
    const auto subsetSize = [&](QByteArrayView type0) -> qsizetype {
        const QByteArrayView cidFont = object(numberAfter(type0, "/DescendantFonts ["));
        const QByteArrayView descriptor = object(numberAfter(cidFont, "/FontDescriptor"));
        const QByteArrayView cidSet = object(numberAfter(descriptor, "/CIDSet"));
        const qint64 length = numberAfter(cidSet, "/Length");
        const qsizetype stream = cidSet.indexOf("stream\n");
        if (length < 0 || stream < 0 || stream + 7 + length > cidSet.size())
            return -1;
        qsizetype bits = 0;
        for (const char byte : cidSet.sliced(stream + 7, length))
            bits += std::popcount(static_cast<unsigned char>(byte));
        return bits;
    };
    std::vector<int> drawn(size_t(m_drawnFaces), -1);
    for (size_t i = 0; i < m_embedded.size(); ++i)
        if (m_embedded[i].drawnAs >= 0)
            drawn[size_t(m_embedded[i].drawnAs)] = int(i);
    // Objects that replace the writer's, by their numbers.
    std::vector<std::pair<qint64, QByteArray>> replaced;
    const auto addStream = [&](qint64 n, const QByteArray& data, const char* filter) {
        replaced.emplace_back(n, QByteArray::number(n) + " 0 obj\n<< /Length " + QByteArray::number(data.size()) +
                                     filter + " >>\nstream\n" + data + "\nendstream\nendobj\n");
    };
    // What the table of each face's glyphs says, by the writer's font object.
    QHash<qint64, int> faceOfFont;
    std::vector<QStringList> tableOf(m_embedded.size());
    // The writer numbers a face's font when it first draws with it, so the fonts in the order of their numbers
    // are the faces in the order first drawn; a face it drew as outlines has no font, and a count of glyphs that
    // differs tells it.
    size_t next = 0;
    for (qint64 n = 1; n < size && next < drawn.size(); ++n) {
        const QByteArrayView type0 = object(n);
        if (!type0.contains("/Subtype /Type0"))
            continue;
        const qsizetype glyphs = subsetSize(type0);
        while (next < drawn.size() && m_embedded[size_t(drawn[next])].glyphs.size() != glyphs)
            ++next;
        if (next == drawn.size())
            break;
        const int faceIndex = drawn[next++];
        const EmbeddedFace& face = m_embedded[size_t(faceIndex)];
        const qint64 toUnicode = numberAfter(type0, "/ToUnicode");
        if (!named(face) || toUnicode <= 0)
            continue;
        faceOfFont.insert(n, faceIndex);
        // A glyph drawn anywhere as the letter the face's own table gives it keeps that letter, the first of the
        // first plane as the writer's table has it; one only a layout named copies as the first letters named.
        QHash<quint32, char16_t> letterOf;
        {
            QString plane;
            plane.reserve(0x10000);
            for (char32_t c = 0; c < 0x10000; ++c)
                plane.append(QChar::isSurrogate(c) ? QChar(u' ') : QChar(char16_t(c)));
            const QList<quint32> indexes = face.face.glyphIndexesForString(plane);
            for (qsizetype c = 0; c < indexes.size(); ++c)
                if (indexes[c] != 0 && !QChar::isSurrogate(char32_t(c)) && !letterOf.contains(indexes[c]))
                    letterOf.insert(indexes[c], char16_t(c));
        }
        QStringList& table = tableOf[size_t(faceIndex)];
        QList<QByteArray> entries;
        for (qsizetype g = 0; g < face.glyphs.size(); ++g) {
            QString text = face.texts[g];
            if ((text.isEmpty() || face.plain[g]) && letterOf.contains(face.glyphs[g]))
                text = QChar(letterOf.value(face.glyphs[g]));
            else if (face.plain[g])
                text.clear();
            table.append(text);
            if (g > 0 && !text.isEmpty())
                entries.append('<' + QByteArray::number(g, 16).rightJustified(4, '0').toUpper() + "> <" +
                               utf16Hex(text) + ">\n");
        }
        QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        for (qsizetype from = 0; from < entries.size(); from += 100) {
            const qsizetype count = std::min<qsizetype>(100, entries.size() - from);
            map += QByteArray::number(count) + " beginbfchar\n";
            for (qsizetype i = from; i < from + count; ++i)
                map += entries[i];
            map += "endbfchar\n";
        }
        map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        addStream(toUnicode, map, "");
    }
    // The letters whose glyphs the tables cannot name: a glyph that stands for other letters elsewhere, glyphs
    // that copy in another order than typed, or a letter of several glyphs one of which copies as nothing, which a
    // reader would take for a gap between two words.
    std::map<int, QHash<qint64, std::vector<TMarkedLetters>>> marksOfPage;
    QHash<int, qint64> fontOfFace;
    for (auto it = faceOfFont.cbegin(); it != faceOfFont.cend(); ++it)
        fontOfFace.insert(it.value(), it.key());
    for (const DrawnLetter& letter : m_drawnLetters) {
        const auto font = fontOfFace.constFind(letter.face);
        if (font == fontOfFace.cend())
            continue;
        const QStringList& table = tableOf[size_t(letter.face)];
        QString copied;
        bool gap = false;
        for (const int g : letter.glyphs) {
            copied += table.value(g);
            gap = gap || table.value(g).isEmpty();
        }
        if (copied != letter.letters || (gap && letter.glyphs.size() > 1))
            marksOfPage[letter.page][*font].push_back({letter.ordinal, letter.glyphs, letter.letters});
    }
    if (!marksOfPage.empty()) {
        QList<qint64> kids;
        const QByteArrayView pages = object(numberAfter(object(root), "/Pages"));
        // "/Kids [6 0 R 17 0 R]", the writer's with line breaks in it.
        if (const qsizetype open = pages.indexOf('[', std::max<qsizetype>(pages.indexOf("/Kids"), 0)); open >= 0) {
            const qsizetype close = pages.indexOf(']', open);
            const QList<QByteArray> parts =
                pages.sliced(open + 1, std::max<qsizetype>(close - open - 1, 0)).toByteArray().simplified().split(' ');
            for (qsizetype i = 0; i + 2 < parts.size(); i += 3)
                kids.append(parts[i].toLongLong());
        }
        for (auto& [page, byFont] : marksOfPage) {
            const qint64 contents = numberAfter(object(kids.value(page, -1)), "/Contents");
            const QByteArrayView stream = object(contents);
            const qsizetype data = stream.indexOf("stream\n");
            if (contents <= 0 || data < 0)
                continue;
            const QByteArrayView dictionary = stream.first(data);
            // "/Length 132" or, as the writer has it, "/Length 9 0 R" with the number in object 9.
            qint64 length = numberAfter(dictionary, "/Length");
            if (const qsizetype at = dictionary.indexOf("/Length"); at >= 0) {
                const QList<QByteArray> words = dictionary.sliced(at + 7).toByteArray().simplified().split(' ');
                if (words.size() >= 3 && words[1] == "0" && words[2].startsWith('R'))
                    length = numberAfter(object(length), "obj");
            }
            if (length < 0 || data + 7 + length > stream.size())
                continue;
            const bool deflated = dictionary.contains("/FlateDecode");
            QByteArray content = stream.sliced(data + 7, length).toByteArray();
            if (deflated) {
                // The writer's stream holds no size; four bytes of one in front make it Qt's own compressed form.
                const quint32 guess = quint32(std::min<qsizetype>(length * 8, 1 << 28));
                const char head[4] = {char(guess >> 24), char(guess >> 16), char(guess >> 8), char(guess)};
                content = qUncompress(QByteArray(head, 4) + content);
                if (content.isEmpty())
                    continue;
            }
            for (auto& marks : byFont)
                std::sort(marks.begin(), marks.end(),
                          [](const TMarkedLetters& a, const TMarkedLetters& b) { return a.ordinal < b.ordinal; });
            const QByteArray marked = markedPage(content, byFont);
            if (marked.isEmpty())
                continue;
            if (deflated)
                addStream(contents, qCompress(marked).sliced(4), " /Filter /FlateDecode");
            else
                addStream(contents, marked, "");
        }
    }
    if (replaced.empty())
        return bytes;
    // Appended as an update of the document: the writer's objects stay where they are, the new ones replace the
    // writer's by their numbers.
    std::sort(replaced.begin(), replaced.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray out = bytes;
    if (!out.endsWith('\n'))
        out += '\n';
    std::vector<qsizetype> at;
    for (const auto& [n, body] : replaced) {
        at.push_back(out.size());
        out += body;
    }
    const qsizetype xref = out.size();
    out += "xref\n";
    for (size_t i = 0; i < replaced.size(); ++i)
        out += QByteArray::number(replaced[i].first) + " 1\n" + QByteArray::number(at[i]).rightJustified(10, '0') +
               " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root) + " 0 R";
    if (info >= 0)
        out += " /Info " + QByteArray::number(info) + " 0 R";
    out += " /Prev " + QByteArray::number(xrefAt) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// ------------------------------------------------------------------------------------------ adapter

TPdfAdapter::TPdfAdapter()
{
    resolution = 72;
}

void TPdfAdapter::setPdfDocument(TPdfDocument* document)
{
    if (document == m_document)
        return;
    m_document = document;
    m_page = nullptr;
    fontStore()->resetPdfIndexes();
}

TExtPdfPage* TPdfAdapter::addPage()
{
    return m_document ? m_document->addPage(landscape) : nullptr;
}

bool TPdfAdapter::selectPage(int index, bool create)
{
    m_page = nullptr;
    if (index < 0 || !m_document)
        return false;
    if (index >= m_document->pageCount() && !create)
        return false;
    while (index >= m_document->pageCount())
        if (!addPage())
            return false;
    TExtPdfPage* page = m_document->page(index);
    // The writer has moved past every page but the last one.
    if (!m_document->isWritable(page))
        return false;
    m_page = page;
    pageWidth = page->paperWidth();
    pageHeight = page->paperHeight();
    clientWidth = pageWidth - margins[sideLeft] - margins[sideRight];
    runningStyle.textColor = TCssColor();
    runningStyle.backgroundColor = TCssColor();
    runningStyle.font = fontStore()->defaultFont();
    return true;
}

int TPdfAdapter::ensurePdfFont(TFontProps* font)
{
    if (font->pdfFontIndex >= 0)
        return font->pdfFontIndex;
    const TFontCacheItem* entry = font->cacheEntry(true);
    if (!entry || !m_document)
        return -1;
    const QString& name = entry->postScriptName;
    font->pdfFontIndex =
        m_document->addTrueTypeFont(*entry, name.isEmpty() ? QFileInfo(entry->fileName).fileName() : name);
    return font->pdfFontIndex;
}

void TPdfAdapter::setFont(TFontProps* font, bool apply)
{
    TOutputAdapter::setFont(font, apply);
    TFontProps* current = currentFont();
    if (!apply || !m_page || !current)
        return;
    const int index = ensurePdfFont(current);
    if (index >= 0)
        m_page->setFont(index, current->sizeInPoints());
}

void TPdfAdapter::setTextColor(const TCssColor& color)
{
    setFillColor(color);
}

void TPdfAdapter::setFillColor(const TCssColor& color)
{
    if (color.kind == TCssColorKind::set && m_page)
        m_page->setColor(color.value, false);
}

void TPdfAdapter::setLineColor(const TCssColor& color)
{
    if (color.kind == TCssColorKind::set && m_page)
        m_page->setColor(color.value, true);
}

void TPdfAdapter::drawText(double x, double y, const QString& text, bool rightToLeft)
{
    if (!m_page)
        return;
    TFontProps* font = currentFont();
    double baseline = y;
    bool underline = false;
    bool strikeOut = false;
    if (font) {
        // The baseline where the line box of the font's own metrics puts it, whatever letters the word holds.
        baseline = y + font->baselineOffset(72);
        underline = font->key().underline;
        strikeOut = font->key().strikeOut;
    }
    if (m_document->fontCount() == 0)
        platform::plainMessage(QStringLiteral("rPdfDoc.Fonts.Count=0"));
    else if (!m_page->hasLastFont())
        platform::plainMessage(QStringLiteral("rPdfPage.LastFont=nil"));
    const TFontCacheItem* entry = font ? font->cacheEntry(true) : nullptr;
    if (entry && (rightToLeft || TFontCacheItem::needsShaping(text))) {
        drawShaped(x, baseline, entry->shaped(text, rightToLeft), font);
        return;
    }
    const std::vector<TFaceRun> runs = entry ? entry->faceRuns(text) : std::vector<TFaceRun>();
    if (runs.empty()) {
        m_page->writeText(x, baseline, text, underline, strikeOut);
        return;
    }
    // Letters the face lacks are drawn in the face the desktop takes for them, as text of that embedded face;
    // those no installed face has are left out and named to the user, never drawn as empty boxes.
    const int own = ensurePdfFont(font);
    const int size = font->sizeInPoints();
    for (const TFaceRun& run : runs) {
        const QString piece = text.mid(run.from, run.length);
        if (run.missing) {
            noteMissing(piece);
            continue;
        }
        const int index = run.fallback ? m_document->addFallbackFont(*run.fallback) : own;
        if (index < 0)
            continue;
        m_page->setFont(index, size);
        m_page->writeText(x, baseline, piece, underline, strikeOut);
        x += font->textWidth(piece, 72);
    }
    if (own >= 0)
        m_page->setFont(own, size);
}

void TPdfAdapter::noteMissing(const QString& letters)
{
    FontStoreUnit::addLetters(letters, m_missingLetters);
}

void TPdfAdapter::drawShaped(double x, double baseline, const TShapedText& shaped, TFontProps* font)
{
    noteMissing(shaped.missing);
    const int own = ensurePdfFont(font);
    const int size = font->sizeInPoints();
    const double scale = double(size) / TShapedText::LayoutSize;
    const bool underline = font->key().underline;
    const bool strikeOut = font->key().strikeOut;
    for (const TShapedText::Run& run : shaped.runs) {
        const int index = m_document->addFace(run.face);
        if (index < 0)
            continue;
        QList<QPointF> positions;
        positions.reserve(run.positions.size());
        for (const QPointF& p : run.positions)
            positions.append(p * scale);
        m_page->setFont(index, size);
        m_page->writeGlyphs(x, baseline, run.glyphs, positions, run.texts, underline, strikeOut, run.letters);
    }
    if (own >= 0)
        m_page->setFont(own, size);
}

void TPdfAdapter::drawImage(TImageFile* image, double x, double y, double w, double h)
{
    if (!m_document || !m_page || !image)
        return;
    if (image->pdfImageIndex < 0) {
        // The picture as the layout read and measured it, not read a second time.
        image->pdfImageIndex = m_document->addImage(image->image);
        if (image->pdfImageIndex < 0)
            return;
    }
    m_page->drawImage(x, y, w, h, image->pdfImageIndex);
}

void TPdfAdapter::drawLine(double x1, double y1, double x2, double y2)
{
    if (m_page && clipVertically(y1, y2))
        m_page->drawLine(x1, y1, x2, y2, 0.25);
}

void TPdfAdapter::drawRect(double x, double y, double w, double h)
{
    double bottom = y + h;
    if (m_page && (!clip || (h > 0 && clipVertically(y, bottom))))
        m_page->drawRect(x, y, w, bottom - y, 0.25, true, false);
}

namespace {

// A painting box as pagination takes it: a page takes it when its top lies in the page's band and its foot no lower
// than the band's end.
struct TPlacedBox
{
    double top = 0;
    double foot = 0;
    TDrawElementBasis* box = nullptr;
};

// A table whose header rows stand again at the top of each later page it runs over; document coordinates.
struct THeadedTable
{
    double headTop = 0;
    double headBottom = 0;
    double bottom = 0;
    const TBlockElement* firstRow = nullptr;
    std::vector<TDrawElementBasis*> boxes; // the header rows and everything in them
    TRepeatedBoxes* repeat = nullptr;
};

bool insideRows(const TDrawElementBasis* box, const TBlockElement* table, const std::vector<const TBlockElement*>& rows)
{
    for (const TDrawElementBasis* at = box; at && at != table; at = at->parentBox())
        if (at->kind() == TBoxKind::block && std::find(rows.begin(), rows.end(), at) != rows.end())
            return true;
    return false;
}

// The height of the header rows a table stands again on each later page it runs over; 0 when it repeats none. A
// header of half a page or more is not repeated: the pages would hold little else.
double repeatedHeadHeight(const TBlockElement* block, double printableHeight)
{
    const TDomTable* table = block ? block->domTable() : nullptr;
    if (!table || table->headerRows() == 0 || table->rows().size() <= size_t(table->headerRows()))
        return 0;
    const TBlockElement* first = table->rows().front().row;
    const TBlockElement* last = table->rows()[size_t(table->headerRows()) - 1].row;
    const double head = last->posY + last->outerHeight - first->posY;
    return head > 0 && head < printableHeight / 2.0 ? head : 0;
}

// The tables with header rows among the boxes sorted by their top, before any is given a page; in the order of
// their header rows.
std::vector<THeadedTable> headedTables(const std::vector<TPlacedBox>& byTop, double printableHeight)
{
    std::vector<THeadedTable> tables;
    for (const TPlacedBox& placed : byTop) {
        if (placed.box->kind() != TBoxKind::block)
            continue;
        const auto* block = static_cast<const TBlockElement*>(placed.box);
        if (repeatedHeadHeight(block, printableHeight) == 0)
            continue;
        const TDomTable* table = block->domTable();
        std::vector<const TBlockElement*> rows;
        for (int i = 0; i < table->headerRows(); ++i)
            rows.push_back(table->rows()[size_t(i)].row);
        THeadedTable t;
        t.firstRow = rows.front();
        t.headTop = rows.front()->posY;
        t.headBottom = rows.back()->posY + rows.back()->outerHeight;
        t.bottom = block->posY + block->outerHeight;
        auto at = std::lower_bound(byTop.begin(), byTop.end(), t.headTop,
                                   [](const TPlacedBox& entry, double y) { return entry.top < y; });
        for (; at != byTop.end() && at->top < t.headBottom; ++at)
            if (insideRows(at->box, block, rows))
                t.boxes.push_back(at->box);
        tables.push_back(std::move(t));
    }
    std::stable_sort(tables.begin(), tables.end(),
                     [](const THeadedTable& a, const THeadedTable& b) { return a.headTop < b.headTop; });
    return tables;
}

// What one page shows of the document: the band from top to bottom, which starts topMargin down the page, and
// the lowest foot of the boxes it took.
struct TPageBand
{
    double top = 0;
    double bottom = 0;
    double topMargin = 0;
    double lowest = 0;
    double toPage(double y) const { return y - top + topMargin; }
};

} // namespace

void TPdfAdapter::paginate(TDrawElementBasis* body)
{
    repeatedBoxes.clear();
    repeats.clear();
    cutBoxes.clear();
    if (!body || !selectPage(0, true))
        return;
    TDrawOrderRec order;
    order.adapter = this;
    order.budget = budget;
    order.pass = 1;
    order.currentPage = 1;
    order.pageTopMargin = margins[sideTop];
    order.printableHeight = pageHeight - margins[sideTop] - margins[sideBottom];
    order.pageTop = margins[sideTop];
    order.pageBottom = order.pageTop + order.printableHeight;
    pageCount = 1;
    // A band of no height takes no box.
    if (order.printableHeight <= 0)
        return;
    // Each page takes the unplaced boxes whose top lies in its band and whose foot does not run past its end, and
    // the next band starts at the highest box left. With the boxes sorted by their top once, a page finds its band
    // by search and the highest box left by a cursor that only moves down, instead of every page visiting every box.
    std::vector<TDrawElementBasis*> boxes;
    order.paintingBoxes = &boxes;
    body->draw(order, margins[sideLeft], margins[sideTop]);
    order.paintingBoxes = nullptr;
    // A table row that fits a page below its table's repeated header goes to a page with all it holds, so that no
    // cell's frame stays behind without its words; a taller row is split between its lines. Every word and picture
    // keeps within the band; a block goes by its top, its frame and fill cut where pages end.
    std::unordered_map<const TDrawElementBasis*, double> heads;
    const auto roomFor = [&](const TBlockElement* row) {
        const TBlockElement* table = row->parentBox();
        auto it = heads.find(table);
        if (it == heads.end())
            it = heads.emplace(table, std::ceil(repeatedHeadHeight(table, order.printableHeight))).first;
        return order.printableHeight - it->second;
    };
    const auto placed = [&](TDrawElementBasis* box) {
        const TBlockElement* whole = nullptr;
        for (const TDrawElementBasis* at = box; at; at = at->parentBox())
            if (at->kind() == TBoxKind::block && static_cast<const TBlockElement*>(at)->tag() == THtmlTag::tr) {
                const auto* row = static_cast<const TBlockElement*>(at);
                if (row->outerHeight <= roomFor(row))
                    whole = row;
            }
        if (whole)
            return TPlacedBox{whole->posY, whole->posY + whole->outerHeight, box};
        if (box->kind() == TBoxKind::block || box->height > order.printableHeight)
            return TPlacedBox{box->posY, box->posY, box};
        return TPlacedBox{box->posY, box->posY + box->height, box};
    };
    std::vector<TPlacedBox> byTop;
    byTop.reserve(boxes.size());
    for (TDrawElementBasis* box : boxes)
        if (box->page == 0)
            byTop.push_back(placed(box));
    std::vector<TDrawElementBasis*>().swap(boxes);
    std::stable_sort(byTop.begin(), byTop.end(),
                     [](const TPlacedBox& a, const TPlacedBox& b) { return a.top < b.top; });
    std::vector<THeadedTable> tables = headedTables(byTop, order.printableHeight);
    std::vector<TPageBand> bands;
    size_t highestLeft = 0;
    size_t firstTable = 0;
    for (;;) {
        pageCount = order.currentPage;
        order.assigned = 0;
        double lowest = order.pageTop;
        const auto take = [&](const TPlacedBox& entry) {
            if (entry.box->page != 0)
                return;
            putOnPage(order, entry.box);
            lowest = std::max(lowest, entry.foot);
        };
        auto at = std::lower_bound(byTop.begin(), byTop.end(), order.pageTop,
                                   [](const TPlacedBox& entry, double top) { return entry.top < top; });
        for (; at != byTop.end() && at->top < order.pageBottom; ++at)
            if (at->foot <= order.pageBottom)
                take(*at);
        while (highestLeft < byTop.size() && byTop[highestLeft].box->page != 0)
            ++highestLeft;
        // What fits no band whole, a picture taller than the room below a header, stands at the top of a page of
        // its own as it is, rather than never.
        if (order.assigned == 0 && highestLeft < byTop.size()) {
            const double top = byTop[highestLeft].top;
            for (size_t i = highestLeft; i < byTop.size() && byTop[i].top == top; ++i)
                take(byTop[i]);
            while (highestLeft < byTop.size() && byTop[highestLeft].box->page != 0)
                ++highestLeft;
        }
        bands.push_back({order.pageTop, order.pageBottom, double(order.pageTopMargin), lowest});
        if (highestLeft == byTop.size())
            break;
        if (budget && budget->exceeded())
            break;
        order.pageTop = byTop[highestLeft].top;
        order.pageTopMargin = margins[sideTop];
        order.pageBottom = order.pageTop + order.printableHeight;
        ++order.currentPage;
        // A page that goes on with a table's body begins with its header rows, and its band is that much
        // shorter. The tables stand in the order of their headers and the pages move down: those ended before need
        // no look.
        while (firstTable < tables.size() && tables[firstTable].bottom <= order.pageTop)
            ++firstTable;
        for (size_t i = firstTable; i < tables.size() && tables[i].headTop <= order.pageTop; ++i) {
            THeadedTable& t = tables[i];
            const double head = t.headBottom - t.headTop;
            if (order.pageTop < t.headBottom || order.pageTop >= t.bottom)
                continue;
            if (!t.repeat) {
                repeats.push_back(std::make_unique<TRepeatedBoxes>());
                t.repeat = repeats.back().get();
            }
            t.repeat->pages.push_back(order.currentPage);
            order.pageTopMargin = margins[sideTop] + static_cast<int>(std::ceil(head));
            order.pageBottom = order.pageTop + order.printableHeight - std::ceil(head);
            break;
        }
    }
    // The header rows stand at the top margin of a repeating page, as far from each other as on their own page;
    // header rows split over two pages stand only where they are.
    for (const THeadedTable& t : tables) {
        if (!t.repeat)
            continue;
        const bool onePage = std::all_of(t.boxes.begin(), t.boxes.end(),
                                         [&](const TDrawElementBasis* b) { return b->page == t.firstRow->page; });
        if (!onePage || t.firstRow->page == 0) {
            t.repeat->pages.clear();
            continue;
        }
        t.repeat->dy = margins[sideTop] - t.firstRow->posY;
        for (const TDrawElementBasis* b : t.boxes)
            repeatedBoxes.emplace(b, t.repeat);
    }
    // A page shows the document down to where the next page goes on, or to its band's end; a block that reaches
    // lower paints on each page the part that page shows.
    std::vector<double> shown(bands.size());
    for (size_t p = 0; p < bands.size(); ++p)
        shown[p] = p + 1 < bands.size() ? std::min(bands[p].bottom, std::max(bands[p + 1].top, bands[p].lowest))
                                        : bands[p].bottom;
    for (const TPlacedBox& entry : byTop) {
        TDrawElementBasis* box = entry.box;
        if (box->kind() != TBoxKind::block || box->page <= 0 || size_t(box->page) > bands.size())
            continue;
        const size_t home = size_t(box->page) - 1;
        const double top = box->posY - bands[home].topMargin + bands[home].top;
        const double foot = top + static_cast<const TBlockElement*>(box)->outerHeight;
        if (foot <= shown[home])
            continue;
        std::vector<TBoxPiece>& pieces = cutBoxes[box];
        const double homeShift = bands[home].topMargin - bands[home].top;
        for (size_t p = home; p < bands.size() && bands[p].top < foot; ++p) {
            const double from = p == home ? box->posY : std::max(bands[p].topMargin, bands[p].toPage(top));
            const double to = bands[p].toPage(std::min(foot, shown[p]));
            if (from < to)
                pieces.push_back({int(p) + 1, bands[p].topMargin - bands[p].top - homeShift, from, to});
            if (foot <= shown[p])
                break;
        }
    }
}
