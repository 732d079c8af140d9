#pragma once

#include "printing/renderer/OutputAdapterForCanvasUnit.h"

#include <QBuffer>
#include <QColor>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <climits>
#include <memory>
#include <vector>

class TPdfDocument;

// One page of the document. It passes a font or colour to the writer only when it changes, so a run of
// words in one font and colour costs one change each; the counters tell what reached the writer.
class TExtPdfPage
{
public:
    TExtPdfPage(TPdfDocument* document, int index, bool landscape);

    void setFont(int fontIndex, int size);
    void setColor(uint32_t color, bool stroke);
    // y is the baseline.
    void writeText(double x, double y, const QString& text, bool underline, bool strikeOut);
    // Glyphs of the current font as a text layout placed them, positions from (x, y); texts: the letters each
    // glyph stands for; letters: on the first glyph of each letter the letter as typed, empty on its further
    // glyphs (none: each glyph stands alone).
    void writeGlyphs(double x, double y, const QList<quint32>& glyphs, const QList<QPointF>& positions,
                     const QStringList& texts, bool underline, bool strikeOut, const QStringList& letters = {});
    void drawImage(double x, double y, double w, double h, int imageIndex);
    void drawLine(double x1, double y1, double x2, double y2, double lineWidth);
    void drawRect(double x, double y, double w, double h, double lineWidth, bool fill, bool stroke);

    // Draws the words held back for one text run; done before anything else is drawn and before the page ends.
    void flushText();

    bool hasLastFont() const { return m_lastFontIndex >= 0; }
    int index() const { return m_index; }
    bool landscape() const { return m_landscape; }
    int paperWidth() const;
    int paperHeight() const;

    int fontChanges = 0;
    int colorChanges = 0;

private:
    // Drawing is possible only while the writer is on this page.
    QPainter* painter() const;

    TPdfDocument* m_document;
    int m_index;
    bool m_landscape;
    int64_t m_lastStroke = INT_MAX;
    int64_t m_lastFill = INT_MAX;
    int m_lastFontIndex = -1;
    int m_lastFontSize = -1;
    QRawFont m_font;
    QColor m_stroke = Qt::black;
    QColor m_fill = Qt::black;
    // Words on one baseline in one plain font and colour go to the writer as one run: a list page holds
    // thousands of words, and each run costs the writer a text object of its own.
    QGlyphRun m_run;
    int m_runFontIndex = -1;
    QList<quint32> m_runGlyphs;
    QList<QPointF> m_runPositions;
    QStringList m_runTexts;
    QStringList m_runLetters;
    QList<bool> m_runFurther; // a glyph that draws the letter of the one before it
    QPointF m_runOrigin;
    QColor m_runColor;
};

// A PDF document in memory, written page after page by Qt's PDF writer at 72 dots per inch, A4, without
// writer margins: the adapter places everything. The writer only moves forward, so only the last page added
// can be drawn on.
class TPdfDocument
{
public:
    TPdfDocument();
    ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    TExtPdfPage* addPage(bool landscape);
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    TExtPdfPage* page(int index) const;
    bool isWritable(const TExtPdfPage* page) const;

    int fontCount() const { return static_cast<int>(m_fonts.size()); }
    // The index of the TrueType file of a cache entry; a file added before keeps its index. -1 when it cannot
    // be read.
    int addTrueTypeFont(const TFontCacheItem& entry, const QString& name);
    // The index of a face the desktop lends for letters another face lacks; a face added before keeps its index.
    int addFallbackFont(const TFallbackFace& face);
    // The index of a face a text layout chose; a face added before keeps its index.
    int addFace(const QRawFont& face);
    // Glyphs of a font as they reach the writer on the last page, in order, with the letters each stands for
    // (empty: the one the face's own table gives it), the letters as typed on the first glyph of each, and which
    // glyphs draw the letter of the one before them.
    void noteDrawnGlyphs(int fontIndex, const QList<quint32>& glyphs, const QStringList& texts,
                         const QStringList& letters, const QList<bool>& further);
    QString fontName(int index) const;
    // The face of a font at a size in points; an invalid font for a wrong index.
    QRawFont sizedFont(int index, int size);

    // -1 for an empty picture.
    int addImage(const QImage& image);
    const QImage* image(int index) const;

    // Ends the writer and answers the document's bytes; a document without pages gets one empty page.
    QByteArray finish();
    bool isFinished() const { return m_finished; }
    QPainter* painter() { return m_painter.isActive() ? &m_painter : nullptr; }

private:
    struct FontFile
    {
        QString name;
        QString fileName;
        QRawFont face;
        QHash<int, QRawFont> sizes;
        int embedded = -1; // index in m_embedded
    };
    // One face as the writer embeds it: all sizes and every font index of the same face share it. The writer
    // numbers the glyphs of the face in the order it first meets them, and its table of their letters knows only
    // glyphs that the face's own table reaches from a letter of the first plane: neither a joined or reordered
    // form nor an emoji copies. The glyphs are kept in the writer's order, with their letters, so that a table
    // naming every glyph takes the writer's place.
    struct EmbeddedFace
    {
        QString key;
        QRawFont face;
        QHash<quint32, int> indexOf;
        QList<quint32> glyphs;
        QStringList texts;  // the first letters a layout named for each glyph
        QList<bool> plain;  // drawn somewhere as the letter the face's own table gives it
        int drawnAs = -1;   // the place among the faces in the order first drawn
        int countedPage = -1;
        qsizetype drawnOnPage = 0; // glyphs drawn on the counted page so far
    };
    // A letter drawn in several glyphs, or in a glyph a layout named: where the table of one glyph's letters
    // cannot say it (a glyph standing for other letters elsewhere, a mirrored bracket, a reordered vowel sign, a
    // joined form that copies as nothing), the page names the letter itself over its glyphs.
    struct DrawnLetter
    {
        int page;
        int face;          // in m_embedded
        qsizetype ordinal; // of its first glyph among the face's glyphs on the page
        QList<int> glyphs; // in the face's numbering
        QString letters;
    };
    int embeddedFaceOf(const QRawFont& face);
    int addFontFile(FontFile file);
    // The document with a table of letters for each face that needs one and the letters its glyphs cannot name
    // marked on the pages, as an update after its end.
    QByteArray withTextLayer(const QByteArray& bytes) const;

    std::vector<EmbeddedFace> m_embedded;
    std::vector<DrawnLetter> m_drawnLetters;
    int m_drawnFaces = 0;

    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    std::vector<std::unique_ptr<TExtPdfPage>> m_pages;
    std::vector<FontFile> m_fonts;
    std::vector<QImage> m_images;
    bool m_finished = false;
};

// The output adapter that writes PDF: one device unit is one point.
class TPdfAdapter : public TOutputAdapter
{
public:
    TPdfAdapter();

    bool selectPage(int index, bool create) override;
    void setFont(TFontProps* font, bool apply) override;
    void setTextColor(const TCssColor& color) override;
    void setFillColor(const TCssColor& color) override;
    void setLineColor(const TCssColor& color) override;
    void drawText(double x, double y, const QString& text, bool rightToLeft = false) override;
    void drawImage(TImageFile* image, double x, double y, double w, double h) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawRect(double x, double y, double w, double h) override;
    // Assigns every box a page, one band of the printable height after the other.
    void paginate(TDrawElementBasis* body) override;

    // The document is the caller's; a new one needs every font registered again.
    void setPdfDocument(TPdfDocument* document);
    TPdfDocument* pdfDocument() const { return m_document; }
    TExtPdfPage* addPage();
    TExtPdfPage* currentPage() const { return m_page; }

    bool landscape = false; // set before pages are added

private:
    int ensurePdfFont(TFontProps* font);
    // Draws the glyphs of a text layout from x on, each in the face the layout chose.
    void drawShaped(double x, double baseline, const TShapedText& shaped, TFontProps* font);
    void noteMissing(const QString& letters);
    // The letters that no installed face has, each once, in the order met.
    QString m_missingLetters;

public:
    const QString& missingLetters() const { return m_missingLetters; }

private:
    TPdfDocument* m_document = nullptr;
    TExtPdfPage* m_page = nullptr;
};
