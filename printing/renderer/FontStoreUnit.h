#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// An installed face that the desktop takes for letters another face lacks, as Qt's text layout finds it through
// the system's font configuration; a face of that kind is embedded like any other.
struct TFallbackFace
{
    QString key; // a name of its own in the process
    QRawFont face;
    QRawFont designFace; // one unit per font design unit
};

// A stretch of a text drawn by one face: the chosen face, a fallback face, or none when no installed face has
// its letters.
struct TFaceRun
{
    qsizetype from = 0;
    qsizetype length = 0;
    const TFallbackFace* fallback = nullptr; // nullptr: the chosen face
    bool missing = false;
};

// A text as Qt's text layout shapes it with a face and the faces the desktop lends for letters it lacks: the
// Unicode bidirectional order, the joining forms of its script, the glyph positions. Design units of a layout
// of TShapedText::LayoutSize pixels; y is the distance below the baseline.
struct TShapedText
{
    static constexpr int LayoutSize = 1000;
    struct Run
    {
        QRawFont face;
        QList<quint32> glyphs;
        QList<QPointF> positions; // from the text's left end
        QStringList texts;        // the letters each glyph stands for; empty for the further glyphs of one letter
        // On the first glyph of a letter, the letter as typed (with the letters a glyph joins to it); empty on its
        // further glyphs: what the glyphs up to the next letter copy as together.
        QStringList letters;
    };
    std::vector<Run> runs; // in the order of the letters they stand for
    double width = 0;
    QString missing; // letters no installed face has; left out
};

// One TrueType file of the system's font folders, as the process-wide font cache knows it.
class TFontCacheItem
{
public:
    QString familyName;
    QString lowerFamily; // for lookups
    QString styleName;
    QString postScriptName;
    QString fileName;
    bool bold = false;
    bool italic = false;

    // Metrics at the given size in points, in points (the cache measures at 72 dots per inch).
    double textWidth(const QString& text, double pointSize) const;
    double textHeight(const QString& text, double pointSize, bool withDescender) const;
    // A line of "normal" height as browsers lay it out, from the face's own vertical metrics: ascent, descent and
    // line gap. The baseline stands half the gap and the ascent below the line's top.
    double lineHeight(double pointSize) const;
    double baselineOffset(double pointSize) const;
    // The face loaded at one unit per font design unit; loaded on first use.
    const QRawFont& designFont() const;
    // The face as the desktop's font database knows it, so that the writer embeds its file and the text layout
    // merges in the faces the desktop lends for letters it lacks.
    QFont qtFont(int pixelSize) const;
    // The text in runs of the faces that draw it; empty when this face has every letter (most texts).
    std::vector<TFaceRun> faceRuns(const QString& text) const;
    // Whether a text has letters that stand right to left or change their form with their neighbours, which only
    // the text layout orders and shapes; letter by letter from the face's table is right for every other text.
    static bool needsShaping(const QString& text);
    // The text shaped with this face in a paragraph of the given direction; measured once, as drawn.
    const TShapedText& shaped(const QString& text, bool rightToLeft = false) const;

private:
    friend class TFontCache;
    struct LineMetrics
    {
        double ascent = 0; // design units
        double descent = 0;
        double lineGap = 0;
        double unitsPerEm = 0;
    };
    const LineMetrics& lineMetrics() const;
    struct GlyphMetrics
    {
        double advance;
        double above; // design units above the baseline
        double below;
    };
    // Thousands of words repeat a few dozen glyphs; their metrics are read from the face once.
    const GlyphMetrics& glyph(quint32 index) const;

    mutable std::unique_ptr<QRawFont> m_font;
    mutable QHash<QString, std::shared_ptr<const TShapedText>> m_shaped;
    mutable QHash<QString, std::shared_ptr<const TShapedText>> m_shapedRightToLeft;
    mutable QHash<quint32, GlyphMetrics> m_glyphs;
    mutable std::optional<LineMetrics> m_lineMetrics;
};

// The TrueType fonts installed on the system: one scan of the font folders, on first use. A face counts only
// under its own family name or as the metric-compatible stand-in of a common Windows face.
class TFontCache
{
public:
    static TFontCache& instance();
    // The entry of (family, bold, italic); nullptr when no such face is installed.
    TFontCacheItem* find(const QString& family, bool bold, bool italic);
    int count();
    const std::vector<std::unique_ptr<TFontCacheItem>>& items()
    {
        count();
        return m_items;
    }
    // The folders scanned; for tests and messages.
    static QStringList fontFolders();
    // Drops the loaded faces (they load again on use); measured glyphs are kept.
    void releaseFaces();
    // The face the desktop draws the letter with where the given face lacks it; nullptr when no installed face
    // has it.
    const TFallbackFace* fallbackFor(const TFontCacheItem& face, char32_t letter);

private:
    void build();
    bool m_built = false;
    std::vector<std::unique_ptr<TFontCacheItem>> m_items;
    std::vector<std::unique_ptr<TFallbackFace>> m_fallbacks;
    QHash<QPair<const TFontCacheItem*, char32_t>, const TFallbackFace*> m_fallbackOf;
};

struct TFontPropsRec
{
    QString faceName; // empty for the store's default font
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int size = 0; // points; 0 stands for 12 when a face is set

    bool operator==(const TFontPropsRec&) const = default;
    bool equalsApartFromSize(const TFontPropsRec& other) const;
};

class TFontStore;

// One distinct font, owned by its store and shared by reference; never changed once stored.
class TFontProps
{
public:
    TFontProps(TFontStore* store, const TFontPropsRec& key) : m_store(store), m_key(key) {}

    TFontStore* store() const { return m_store; }
    const TFontPropsRec& key() const { return m_key; }
    int sizeInPoints() const { return m_key.size > 0 ? m_key.size : 12; }

    // Variants; each answers the font itself when nothing changes.
    TFontProps* withFace(const QString& name);
    TFontProps* withSize(int points);
    TFontProps* withBold(bool flag);
    TFontProps* withItalic(bool flag);
    TFontProps* withUnderline(bool flag);

    // The cache entry of (face, bold, italic); with fallback Arial's when the face is not installed.
    TFontCacheItem* cacheEntry(bool fallback);
    QString postScriptName(bool fallback)
    {
        return cacheEntry(fallback) ? cacheEntry(fallback)->postScriptName : QString();
    }
    QString fileName(bool fallback) { return cacheEntry(fallback) ? cacheEntry(fallback)->fileName : QString(); }

    // Device units of the given resolution; 0 for an empty text, -1 without any face to measure with.
    double textWidth(const QString& text, int resolution);
    double textHeight(const QString& text, int resolution, bool withDescender);
    // Device units of the given resolution (TFontCacheItem::lineHeight); -1 without any face to measure with.
    double lineHeight(int resolution);
    double baselineOffset(int resolution);

    int pdfFontIndex = -1;

private:
    friend class TFontStore;
    TFontStore* m_store;
    TFontPropsRec m_key;
    TFontCacheItem* m_entry = nullptr;
    bool m_entryLooked = false;
};

// The fonts of one layout; the output adapter owns it.
class TFontStore
{
public:
    // The stored font with this key, else a new one. Without a store: a message and nullptr.
    static TFontProps* findOrCreateCachedFont(TFontStore* store, const TFontPropsRec& key);
    // A new font; a stored one that differs only in size lends it its face and PDF font.
    static TFontProps* forceNewCachedFont(TFontStore* store, const TFontPropsRec& key);
    TFontProps* findOrCreateCachedFont(const TFontPropsRec& key) { return findOrCreateCachedFont(this, key); }
    TFontProps* forceNewCachedFont(const TFontPropsRec& key) { return forceNewCachedFont(this, key); }
    // A new font of 12 points without a face.
    TFontProps* defaultFont();
    // A new PDF document needs its fonts registered again.
    void resetPdfIndexes();
    int count() const { return static_cast<int>(m_fonts.size()); }

private:
    std::vector<std::unique_ptr<TFontProps>> m_fonts;
};

class QTextLayout;
class QTextLine;

namespace FontStoreUnit {
// The letters of a text that no installed face has, each once, in the order met; blanks and control characters
// are no letters.
QString lettersNoFaceHas(const QString& text);
// Adds the letters of a text that the list lacks, in the order met.
void addLetters(const QString& text, QString& letters);
// Whether a face the text layout chose is one of an installed font file, not the boxes it draws where no face has
// a letter.
bool isInstalledFace(const QRawFont& face);
// Lays the text out as one line of a paragraph that starts left to right, as the documents' paragraphs do, or
// right to left for a stretch of a line that stands so; the line's left end at 0 either way.
QTextLine layOutOneLine(QTextLayout& layout, Qt::LayoutDirection direction = Qt::LeftToRight);
// The first entry of a comma-separated family list that is installed; nullptr when none.
TFontCacheItem* findFontFamily(const QString& list);
} // namespace FontStoreUnit

// The picture of an img box.
class TImageFile
{
public:
    // Reads the file into a 24-bit picture (transparent parts on white); false when it cannot be read.
    bool loadFromFile(const QString& name);

    QImage image;
    QString fileName;
    int pdfImageIndex = -1;
};
