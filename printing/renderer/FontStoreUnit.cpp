#include "printing/renderer/FontStoreUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "platform/Dialogs.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtEndian>
#include <algorithm>

namespace {

// Faces that documents name but that are not installed on Linux, with their metric-compatible stand-ins.
QString aliasOf(const QString& lowerFamily)
{
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
    };
    return aliases.value(lowerFamily);
}

// Style words beyond weight and slant (condensed, light ...) make a file a poorer match for a plain request.
int styleExtras(const QString& styleName)
{
    static const QStringList plain = {QStringLiteral("regular"), QStringLiteral("book"), QStringLiteral("normal"),
                                      QStringLiteral("roman"),   QStringLiteral("bold"), QStringLiteral("italic"),
                                      QStringLiteral("oblique")};
    int extras = 0;
    for (const QString& word : styleName.toLower().split(u' ', Qt::SkipEmptyParts))
        if (!plain.contains(word))
            ++extras;
    return extras;
}

// The names and style of a TrueType file as its face reports them, read from the table directory and the
// "name", "OS/2" and "head" tables alone: the scan of the font folders then reads a few kilobytes of each
// file instead of loading every installed face.
struct FaceHeader
{
    QString family;
    QString style;
    QString postScriptName;
    int weight = 400;
    bool italic = false;
};

bool readFaceHeader(const QString& fileName, FaceHeader& header)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto u16 = [](const QByteArray& b, qsizetype at) -> int {
        return at >= 0 && at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : -1;
    };
    const auto u32 = [](const QByteArray& b, qsizetype at) -> qint64 {
        return at >= 0 && at + 4 <= b.size() ? qint64(qFromBigEndian<quint32>(b.constData() + at)) : -1;
    };
    const QByteArray start = file.read(12);
    const qint64 version = u32(start, 0);
    if (version != 0x00010000 && version != 0x74727565) // TrueType outlines only, as the writer embeds them
        return false;
    const int tables = u16(start, 4);
    const QByteArray directory = file.read(qint64(tables) * 16);
    const auto table = [&](const char* tag) -> QByteArray {
        for (int i = 0; i < tables; ++i) {
            const qsizetype at = qsizetype(i) * 16;
            if (directory.mid(at, 4) != tag)
                continue;
            const qint64 offset = u32(directory, at + 8);
            const qint64 length = u32(directory, at + 12);
            if (offset < 0 || length < 0 || length > (1 << 20) || !file.seek(offset))
                return {};
            return file.read(length);
        }
        return {};
    };
    const QByteArray names = table("name");
    const QByteArray os2 = table("OS/2");
    const QByteArray head = table("head");
    if (names.size() < 6)
        return false;
    // Unicode records (Windows or Unicode platform) win over Macintosh Roman ones.
    const auto name = [&](int wanted) {
        const int count = u16(names, 2);
        const int storage = u16(names, 4);
        QString fallback;
        for (int i = 0; i < count; ++i) {
            const qsizetype rec = 6 + qsizetype(i) * 12;
            const int platformId = u16(names, rec);
            const int languageId = u16(names, rec + 4);
            const int length = u16(names, rec + 8);
            const int offset = u16(names, rec + 10);
            if (u16(names, rec + 6) != wanted || length < 0 || offset < 0 || storage + offset + length > names.size())
                continue;
            const QByteArray raw = names.mid(storage + offset, length);
            if (platformId == 3 || platformId == 0) {
                QString text;
                for (qsizetype k = 0; k + 1 < raw.size(); k += 2)
                    text.append(QChar(qFromBigEndian<quint16>(raw.constData() + k)));
                if (platformId == 0 || languageId == 0x409)
                    return text;
                if (fallback.isEmpty())
                    fallback = text;
            } else if (platformId == 1 && fallback.isEmpty()) {
                fallback = QString::fromLatin1(raw);
            }
        }
        return fallback;
    };
    header.family = name(16);
    if (header.family.isEmpty())
        header.family = name(1);
    header.style = name(17);
    if (header.style.isEmpty())
        header.style = name(2);
    header.postScriptName = name(6);
    if (os2.size() >= 64) {
        header.weight = u16(os2, 4);
        const int selection = u16(os2, 62);
        header.italic = (selection & 0x201) != 0;
    } else if (head.size() >= 46) {
        const int macStyle = u16(head, 44);
        header.weight = (macStyle & 1) ? 700 : 400;
        header.italic = (macStyle & 2) != 0;
    }
    return !header.family.isEmpty();
}

void storeMissing(const char* where)
{
    platform::plainMessage(QLatin1String(where) + QStringLiteral("  TFontStore=NIL"));
}

} // namespace

// ------------------------------------------------------------------------------------------ font cache

namespace {

// Loaded faces belong to the GUI side of Qt and must go before it does; the cache itself lives to the end
// of the process, so they are let go when the application object ends.
bool facesReleaseRegistered = false;

void releaseLoadedFaces()
{
    facesReleaseRegistered = false;
    TFontCache::instance().releaseFaces();
}

} // namespace

void TFontCache::releaseFaces()
{
    for (const auto& item : m_items) {
        item->m_font.reset();
        item->m_shaped.clear();
        item->m_shapedRightToLeft.clear();
    }
    m_fallbackOf.clear();
    m_fallbacks.clear();
}

const TFallbackFace* TFontCache::fallbackFor(const TFontCacheItem& face, char32_t letter)
{
    const auto key = qMakePair(&face, letter);
    if (const auto it = m_fallbackOf.constFind(key); it != m_fallbackOf.cend())
        return *it;
    if (!facesReleaseRegistered) {
        facesReleaseRegistered = true;
        qAddPostRoutine(releaseLoadedFaces);
    }
    // The layout merges in the face that the system's font configuration puts first for the letter, as every
    // program on the desktop shows it.
    QFont font(face.familyName);
    font.setBold(face.bold);
    font.setItalic(face.italic);
    font.setPixelSize(64);
    font.setHintingPreference(QFont::PreferNoHinting);
    QTextLayout layout(QString::fromUcs4(&letter, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const TFallbackFace* found = nullptr;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        if (!FontStoreUnit::isInstalledFace(raw) || raw.unitsPerEm() <= 0 || !raw.supportsCharacter(letter) ||
            run.glyphIndexes().contains(0))
            continue;
        // Faces compare by the font engine they share; a face the layout makes up may lack a family name.
        const auto known =
            std::find_if(m_fallbacks.begin(), m_fallbacks.end(), [&](const auto& f) { return f->face == raw; });
        if (known != m_fallbacks.end()) {
            found = known->get();
        } else {
            auto added = std::make_unique<TFallbackFace>();
            added->key = QStringLiteral("fallback-%1").arg(m_fallbacks.size() + 1);
            added->face = raw;
            added->designFace = raw;
            added->designFace.setPixelSize(raw.unitsPerEm());
            found = added.get();
            m_fallbacks.push_back(std::move(added));
        }
        break;
    }
    m_fallbackOf.insert(key, found);
    return found;
}

const QRawFont& TFontCacheItem::designFont() const
{
    if (!m_font) {
        if (!facesReleaseRegistered) {
            facesReleaseRegistered = true;
            qAddPostRoutine(releaseLoadedFaces);
        }
        m_font = std::make_unique<QRawFont>(fileName, 12, QFont::PreferNoHinting);
        if (m_font->isValid())
            m_font->setPixelSize(m_font->unitsPerEm());
    }
    return *m_font;
}

const TFontCacheItem::GlyphMetrics& TFontCacheItem::glyph(quint32 index) const
{
    auto it = m_glyphs.constFind(index);
    if (it == m_glyphs.cend()) {
        const QRawFont& font = designFont();
        const QList<QPointF> advance = font.advancesForGlyphIndexes({index}, QRawFont::UseDesignMetrics);
        const QRectF box = font.boundingRect(index);
        it = m_glyphs.insert(index, {advance.isEmpty() ? 0 : advance.front().x(), -box.top(), box.bottom()});
    }
    return *it;
}

std::vector<TFaceRun> TFontCacheItem::faceRuns(const QString& text) const
{
    std::vector<TFaceRun> runs;
    const QRawFont& font = designFont();
    if (!font.isValid())
        return runs;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    if (!glyphs.contains(0))
        return runs;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t letter = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        TFaceRun run{i, pair ? 2 : 1, nullptr, false};
        if (font.glyphIndexesForString(text.mid(i, pair ? 2 : 1)).value(0) == 0) {
            run.fallback = TFontCache::instance().fallbackFor(*this, letter);
            run.missing = !run.fallback;
        }
        if (!runs.empty() && runs.back().fallback == run.fallback && runs.back().missing == run.missing)
            runs.back().length += run.length;
        else
            runs.push_back(run);
        i += run.length;
    }
    return runs;
}

QFont TFontCacheItem::qtFont(int pixelSize) const
{
    if (!QFontDatabase::families().contains(familyName))
        QFontDatabase::addApplicationFont(fileName);
    QFont font(familyName);
    font.setStyleName(styleName);
    font.setPixelSize(pixelSize);
    // Positions come from the design metrics; hinting would only cost time when the writer reads the glyphs.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool TFontCacheItem::needsShaping(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // Latin, Greek, Cyrillic and Armenian letters keep their form and direction: the common case, decided here.
        if (unit < 0x0590)
            continue;
        char32_t letter = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            letter = QChar::surrogateToUcs4(unit, text.at(++i).unicode());
        switch (QChar::direction(letter)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDF:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
        switch (QChar::script(letter)) {
        case QChar::Script_Unknown:
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Armenian:
        case QChar::Script_Georgian:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Bopomofo:
        case QChar::Script_Hangul:
        case QChar::Script_Yi:
            break;
        default:
            return true;
        }
    }
    return false;
}

const TShapedText& TFontCacheItem::shaped(const QString& text, bool rightToLeft) const
{
    auto& known = rightToLeft ? m_shapedRightToLeft : m_shaped;
    if (const auto it = known.constFind(text); it != known.cend())
        return **it;
    auto result = std::make_shared<TShapedText>();
    // Letters no installed face has are left out before the layout, so that they take no room.
    QString kept = text;
    if (const std::vector<TFaceRun> runs = faceRuns(text); !runs.empty()) {
        kept.clear();
        for (const TFaceRun& run : runs)
            (run.missing ? result->missing : kept) += text.mid(run.from, run.length);
    }
    // A word alone stands in a paragraph that starts left to right; a stretch of a line that the line's order puts
    // right to left is shaped so, with its punctuation on the side the line gives it.
    QTextLayout layout(kept, qtFont(TShapedText::LayoutSize));
    const QTextLine line = FontStoreUnit::layOutOneLine(layout, rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    if (line.isValid()) {
        result->width = line.naturalTextWidth();
        // Each glyph carries the letters it stands for, and the glyphs go to the writer in the order of the letters
        // wherever the layout placed them: a reader copies the text in the order drawn, as it was typed, whatever
        // form and place the layout gave each glyph. Qt names the glyphs of a stretch of the text; a glyph named
        // again by the next letter stands for both (a ligature).
        struct Placed
        {
            QRawFont face;
            quint32 glyph;
            QPointF position;
            QString text;
            QString letters;
        };
        std::vector<Placed> placed;
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, kept);
        qsizetype from = 0;
        for (qsizetype next = letters.toNextBoundary(); next > from; next = letters.toNextBoundary()) {
            const QString letter = kept.mid(from, next - from);
            bool named = false;
            const size_t first = placed.size();
            size_t namedAt = SIZE_MAX;
            for (const QGlyphRun& run : line.glyphRuns(int(from), int(next - from))) {
                const QRawFont face = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                    const QPointF at(positions[g].x(), positions[g].y() - line.ascent());
                    const auto known = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) {
                        return p.glyph == glyphs[g] && p.position == at && p.face == face;
                    });
                    if (known != placed.end()) {
                        if (!named && !known->text.isEmpty()) {
                            known->text += letter;
                            known->letters += letter;
                        }
                        named = named || !known->text.isEmpty();
                        continue;
                    }
                    if (!named)
                        namedAt = placed.size();
                    placed.push_back({face, glyphs[g], at, named ? QString() : letter, named ? QString() : letter});
                    named = true;
                }
            }
            // A further glyph that the face's own table gives one of the letters (a vowel sign after its consonant)
            // copies as that letter: the first glyph stands for the others, or the letter would copy twice.
            if (namedAt != SIZE_MAX)
                for (size_t k = first; k < placed.size(); ++k) {
                    QString& text = placed[namedAt].text;
                    if (k == namedAt || !placed[k].text.isEmpty())
                        continue;
                    for (const char32_t c : text.toUcs4()) {
                        const QString one = QString::fromUcs4(&c, 1);
                        if (one.size() < text.size() &&
                            placed[k].face.glyphIndexesForString(one) == QList<quint32>{placed[k].glyph}) {
                            text.remove(text.indexOf(one), one.size());
                            break;
                        }
                    }
                }
            from = next;
        }
        // A mark that sets a direction (an embedding, override or isolate, and the end of one) has done its work in
        // the layout and shows nothing; written, a reader copies it as a letter and joins the words beside it.
        const auto setsDirection = [](const QString& text) {
            return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
                return (c.unicode() >= 0x202A && c.unicode() <= 0x202E) ||
                       (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
            });
        };
        for (const Placed& p : placed) {
            if (setsDirection(p.text))
                continue;
            // A letter the layout could only give a made-up box is left out as one no face has.
            if (p.glyph == 0 || !FontStoreUnit::isInstalledFace(p.face)) {
                result->missing += p.text;
                continue;
            }
            if (result->runs.empty() || !(result->runs.back().face == p.face))
                result->runs.push_back({p.face, {}, {}, {}, {}});
            TShapedText::Run& run = result->runs.back();
            run.glyphs.append(p.glyph);
            run.positions.append(p.position);
            run.texts.append(p.text);
            run.letters.append(p.letters);
        }
    }
    return **known.insert(text, std::move(result));
}

double TFontCacheItem::textWidth(const QString& text, double pointSize) const
{
    if (needsShaping(text))
        return shaped(text).width * pointSize / TShapedText::LayoutSize;
    const QRawFont& font = designFont();
    if (!font.isValid() || text.isEmpty())
        return 0;
    const auto ownWidth = [&](const QList<quint32>& glyphs) {
        double advance = 0;
        for (quint32 index : glyphs)
            advance += glyph(index).advance;
        return advance * pointSize / font.unitsPerEm();
    };
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    if (glyphs.contains(0)) {
        const std::vector<TFaceRun> runs = faceRuns(text);
        // Letters no face has take no room: they are left out of the print.
        double width = 0;
        for (const TFaceRun& run : runs) {
            const QString piece = text.mid(run.from, run.length);
            if (run.missing)
                continue;
            if (!run.fallback) {
                width += ownWidth(font.glyphIndexesForString(piece));
                continue;
            }
            const QRawFont& other = run.fallback->designFace;
            double advance = 0;
            for (const QPointF& a :
                 other.advancesForGlyphIndexes(other.glyphIndexesForString(piece), QRawFont::UseDesignMetrics))
                advance += a.x();
            width += advance * pointSize / other.unitsPerEm();
        }
        return width;
    }
    return ownWidth(glyphs);
}

double TFontCacheItem::textHeight(const QString& text, double pointSize, bool withDescender) const
{
    const QRawFont& font = designFont();
    if (!font.isValid() || text.isEmpty())
        return 0;
    double above = 0;
    double below = 0;
    for (quint32 index : font.glyphIndexesForString(text)) {
        const GlyphMetrics& m = glyph(index);
        above = std::max(above, m.above);
        below = std::max(below, m.below);
    }
    return (withDescender ? above + below : above) * pointSize / font.unitsPerEm();
}

const TFontCacheItem::LineMetrics& TFontCacheItem::lineMetrics() const
{
    if (m_lineMetrics)
        return *m_lineMetrics;
    // From a value: clang does not count a nested type with member initializers as default-constructible here.
    LineMetrics& metrics = m_lineMetrics.emplace(LineMetrics{});
    const QRawFont& font = designFont();
    if (!font.isValid())
        return metrics;
    const auto s16 = [](const QByteArray& b, qsizetype at) -> double {
        return at + 2 <= b.size() ? qFromBigEndian<qint16>(b.constData() + at) : 0;
    };
    const auto u16 = [](const QByteArray& b, qsizetype at) -> double {
        return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
    };
    const QByteArray hhea = font.fontTable("hhea");
    const QByteArray os2 = font.fontTable("OS/2");
    // The choice browsers make: the typographic values where the face asks for them (USE_TYPO_METRICS), else the
    // horizontal header's, else the Windows clipping values.
    const bool typo = os2.size() >= 78 && (qFromBigEndian<quint16>(os2.constData() + 62) & 0x80) != 0;
    if (typo) {
        metrics = {s16(os2, 68), -s16(os2, 70), s16(os2, 72)};
    } else if (hhea.size() >= 10 && (s16(hhea, 4) != 0 || s16(hhea, 6) != 0)) {
        metrics = {s16(hhea, 4), -s16(hhea, 6), s16(hhea, 8)};
    } else if (os2.size() >= 78) {
        metrics = {u16(os2, 74), u16(os2, 76), 0};
    } else {
        metrics = {font.ascent(), font.descent(), font.leading()};
    }
    metrics.lineGap = std::max(metrics.lineGap, 0.0);
    metrics.unitsPerEm = font.unitsPerEm();
    return metrics;
}

double TFontCacheItem::lineHeight(double pointSize) const
{
    const LineMetrics& m = lineMetrics();
    return m.unitsPerEm > 0 ? (m.ascent + m.descent + m.lineGap) * pointSize / m.unitsPerEm : 0;
}

double TFontCacheItem::baselineOffset(double pointSize) const
{
    const LineMetrics& m = lineMetrics();
    return m.unitsPerEm > 0 ? (m.lineGap / 2 + m.ascent) * pointSize / m.unitsPerEm : 0;
}

TFontCache& TFontCache::instance()
{
    // Never destroyed: faces it still holds at exit would go after the font engine they belong to (the
    // application object lets them go first when it ends, see releaseLoadedFaces).
    static TFontCache* const cache = new TFontCache;
    return *cache;
}

QStringList TFontCache::fontFolders()
{
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/fonts"));
    folders << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts")
            << QDir::homePath() + QStringLiteral("/.fonts");
    QStringList existing;
    for (const QString& folder : folders) {
        const QString canonical = QDir(folder).canonicalPath();
        if (!canonical.isEmpty() && !existing.contains(canonical))
            existing.append(canonical);
    }
    return existing;
}

void TFontCache::build()
{
    m_built = true;
    QStringList files;
    for (const QString& folder : fontFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.ttf"), QStringLiteral("*.TTF")}, QDir::Files,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString file = QFileInfo(it.next()).canonicalFilePath();
            if (!file.isEmpty() && !files.contains(file))
                files.append(file);
        }
    }
    files.sort();
    for (const QString& file : files) {
        FaceHeader header;
        if (!readFaceHeader(file, header))
            continue;
        auto item = std::make_unique<TFontCacheItem>();
        item->familyName = header.family;
        item->lowerFamily = item->familyName.toLower();
        item->styleName = header.style;
        item->postScriptName = header.postScriptName;
        item->fileName = file;
        item->bold = header.weight >= QFont::DemiBold;
        item->italic = header.italic;
        m_items.push_back(std::move(item));
    }
}

int TFontCache::count()
{
    if (!m_built)
        build();
    return static_cast<int>(m_items.size());
}

TFontCacheItem* TFontCache::find(const QString& family, bool bold, bool italic)
{
    if (!m_built)
        build();
    const QString wanted = family.trimmed().toLower();
    if (wanted.isEmpty())
        return nullptr;
    TFontCacheItem* best = nullptr;
    int bestExtras = 0;
    for (const auto& item : m_items) {
        if (item->bold != bold || item->italic != italic || item->lowerFamily != wanted)
            continue;
        const int extras = styleExtras(item->styleName);
        if (!best || extras < bestExtras) {
            best = item.get();
            bestExtras = extras;
        }
    }
    if (!best) {
        const QString alias = aliasOf(wanted);
        if (!alias.isEmpty())
            return find(alias, bold, italic);
    }
    return best;
}

// ------------------------------------------------------------------------------------------ fonts

bool TFontPropsRec::equalsApartFromSize(const TFontPropsRec& other) const
{
    return faceName == other.faceName && bold == other.bold && italic == other.italic && underline == other.underline &&
           strikeOut == other.strikeOut;
}

TFontProps* TFontProps::withFace(const QString& name)
{
    TFontPropsRec key = m_key;
    key.faceName = name;
    if (key.size == 0)
        key.size = 12;
    return TFontStore::findOrCreateCachedFont(m_store, key);
}

TFontProps* TFontProps::withSize(int points)
{
    if (points < 1 || points == m_key.size)
        return this;
    TFontPropsRec key = m_key;
    key.size = points;
    return TFontStore::findOrCreateCachedFont(m_store, key);
}

TFontProps* TFontProps::withBold(bool flag)
{
    if (flag == m_key.bold)
        return this;
    TFontPropsRec key = m_key;
    key.bold = flag;
    return TFontStore::findOrCreateCachedFont(m_store, key);
}

TFontProps* TFontProps::withItalic(bool flag)
{
    if (flag == m_key.italic)
        return this;
    TFontPropsRec key = m_key;
    key.italic = flag;
    return TFontStore::findOrCreateCachedFont(m_store, key);
}

TFontProps* TFontProps::withUnderline(bool flag)
{
    if (flag == m_key.underline)
        return this;
    TFontPropsRec key = m_key;
    key.underline = flag;
    return TFontStore::findOrCreateCachedFont(m_store, key);
}

TFontCacheItem* TFontProps::cacheEntry(bool fallback)
{
    if (!m_entryLooked) {
        m_entryLooked = true;
        m_entry =
            m_key.faceName.isEmpty() ? nullptr : TFontCache::instance().find(m_key.faceName, m_key.bold, m_key.italic);
    }
    if (m_entry || !fallback)
        return m_entry;
    return TFontCache::instance().find(QStringLiteral("Arial"), m_key.bold, m_key.italic);
}

double TFontProps::textWidth(const QString& text, int resolution)
{
    if (text.isEmpty())
        return 0;
    const TFontCacheItem* entry = cacheEntry(true);
    if (!entry)
        return -1;
    return entry->textWidth(text, sizeInPoints()) * resolution / 72.0;
}

double TFontProps::textHeight(const QString& text, int resolution, bool withDescender)
{
    if (text.isEmpty())
        return 0;
    const TFontCacheItem* entry = cacheEntry(true);
    if (!entry)
        return -1;
    return entry->textHeight(text, sizeInPoints(), withDescender) * resolution / 72.0;
}

double TFontProps::lineHeight(int resolution)
{
    const TFontCacheItem* entry = cacheEntry(true);
    return entry ? entry->lineHeight(sizeInPoints()) * resolution / 72.0 : -1;
}

double TFontProps::baselineOffset(int resolution)
{
    const TFontCacheItem* entry = cacheEntry(true);
    return entry ? entry->baselineOffset(sizeInPoints()) * resolution / 72.0 : -1;
}

TFontProps* TFontStore::findOrCreateCachedFont(TFontStore* store, const TFontPropsRec& key)
{
    if (!store) {
        storeMissing("TFontStore.findOrCreateCachedFont()");
        return nullptr;
    }
    for (const auto& font : store->m_fonts)
        if (font->m_key == key)
            return font.get();
    return forceNewCachedFont(store, key);
}

TFontProps* TFontStore::forceNewCachedFont(TFontStore* store, const TFontPropsRec& key)
{
    if (!store) {
        storeMissing("TFontStore.forceNewCachedFont()");
        return nullptr;
    }
    auto font = std::make_unique<TFontProps>(store, key);
    const auto sibling = std::find_if(store->m_fonts.begin(), store->m_fonts.end(),
                                      [&key](const auto& f) { return f->m_key.equalsApartFromSize(key); });
    if (sibling != store->m_fonts.end()) {
        font->m_entry = (*sibling)->cacheEntry(false);
        font->m_entryLooked = true;
        font->pdfFontIndex = (*sibling)->pdfFontIndex;
    } else {
        font->cacheEntry(false);
    }
    store->m_fonts.push_back(std::move(font));
    return store->m_fonts.back().get();
}

TFontProps* TFontStore::defaultFont()
{
    TFontPropsRec key;
    key.size = 12;
    m_fonts.push_back(std::make_unique<TFontProps>(this, key));
    return m_fonts.back().get();
}

void TFontStore::resetPdfIndexes()
{
    for (const auto& font : m_fonts)
        font->pdfFontIndex = -1;
}

namespace FontStoreUnit {

QString lettersNoFaceHas(const QString& text)
{
    QString letters;
    const TFontCacheItem* face = TFontCache::instance().find(QStringLiteral("Arial"), false, false);
    if (!face)
        return letters;
    for (const TFaceRun& run : face->faceRuns(text)) {
        if (!run.missing)
            continue;
        addLetters(text.mid(run.from, run.length), letters);
    }
    return letters;
}

void addLetters(const QString& text, QString& letters)
{
    for (const char32_t c : text.toUcs4()) {
        const QString letter = QString::fromUcs4(&c, 1);
        // A private-use letter is a letter to whoever typed it (a company sign, a symbol face), though no printer
        // counts it printable.
        const bool letterLike = QChar::isPrint(c) || QChar::category(c) == QChar::Other_PrivateUse;
        if (letterLike && !QChar::isSpace(c) && !letters.contains(letter))
            letters += letter;
    }
}

bool isInstalledFace(const QRawFont& face)
{
    // The stand-in the text layout draws boxes with when no face has a letter is valid all the same, but it has
    // no name and no tables of a font file: asking its name crashes, and a writer cannot embed it.
    return face.isValid() && !face.fontTable("head").isEmpty();
}

QTextLine layOutOneLine(QTextLayout& layout, Qt::LayoutDirection direction)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

TFontCacheItem* findFontFamily(const QString& list)
{
    for (const QString& item : list.split(u',')) {
        QString name = BasicsUnit::trimBlanks(item);
        if (name.startsWith(u'"') || name.startsWith(u'\''))
            name.remove(0, 1);
        if (name.endsWith(u'"') || name.endsWith(u'\''))
            name.chop(1);
        name = BasicsUnit::trimBlanks(name);
        if (name.isEmpty())
            continue;
        if (TFontCacheItem* entry = TFontCache::instance().find(name, false, false))
            return entry;
    }
    return nullptr;
}

} // namespace FontStoreUnit

// ------------------------------------------------------------------------------------------ pictures

namespace {

// The picture format by the file's first bytes. A reader told the format skips asking every installed picture
// plugin, which costs more than reading the logo itself on the first print of a process.
QByteArray pictureFormatOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (bytes.startsWith("BM"))
        return "bmp";
    if (bytes.startsWith("GIF8"))
        return "gif";
    return {};
}

} // namespace

bool TImageFile::loadFromFile(const QString& name)
{
    // Read as every file of the data folder is: beneath the kept folder, through no link on the way or at its
    // name, so that a folder swapped in after the template's pictures were judged shows nothing of another's.
    QByteArray bytes;
    if (FileCtrl2::readFileBytes(name, bytes) != rOk || bytes.isEmpty())
        return false;
    QImage loaded;
    if (const QByteArray format = pictureFormatOf(bytes); !format.isEmpty()) {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        loaded = reader.read();
    }
    // Other formats, and a file whose first bytes misled, go through the detection of every plugin.
    if (loaded.isNull())
        loaded.loadFromData(bytes);
    if (loaded.isNull())
        return false;
    if (loaded.hasAlphaChannel()) {
        QImage flat(loaded.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, loaded);
        painter.end();
        image = flat;
    } else {
        image = loaded.convertToFormat(QImage::Format_RGB888);
    }
    fileName = name;
    return true;
}
