#include "printing/renderer/FontStoreUnit.h"

#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QRawFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a lookup key; the fields not set here keep the defaults of the record.
TFontPropsRec key(const char* face, int size, bool bold = false)
{
    TFontPropsRec k;
    k.faceName = QString::fromLatin1(face);
    k.size = size;
    k.bold = bold;
    return k;
}

TEST(FontCacheTest, FindsInstalledFacesAndTheirStandIns)
{
    TFontCache& cache = TFontCache::instance();
    ASSERT_GT(cache.count(), 0);
    // The name is written in lower case on purpose: the lookup ignores case.
    const TFontCacheItem* sans = cache.find(QStringLiteral("liberation sans"), false, false);
    ASSERT_NE(sans, nullptr) << "fonts-liberation2 is not installed";
    EXPECT_EQ(QFileInfo(sans->fileName).fileName(), QStringLiteral("LiberationSans-Regular.ttf"));
    EXPECT_EQ(sans->postScriptName, QStringLiteral("LiberationSans"));
    // Arial, Helvetica and Courier New are answered with metric-compatible Liberation faces. The
    // bold and italic flags pick the file within the family, as the PostScript name shows.
    EXPECT_EQ(cache.find(QStringLiteral("Arial"), true, false)->postScriptName, QStringLiteral("LiberationSans-Bold"));
    EXPECT_EQ(cache.find(QStringLiteral("Helvetica"), false, true)->familyName, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(cache.find(QStringLiteral("Courier New"), false, false)->familyName, QStringLiteral("Liberation Mono"));
    EXPECT_EQ(cache.find(QStringLiteral("No Such Face"), false, false), nullptr);
    EXPECT_EQ(cache.find(QString(), false, false), nullptr);

    // A plain request gets the plain file of a family that also has condensed and light ones.
    if (const TFontCacheItem* dejavu = cache.find(QStringLiteral("DejaVu Sans"), false, false)) {
        EXPECT_EQ(QFileInfo(dejavu->fileName).fileName(), QStringLiteral("DejaVuSans.ttf"));
    }

    // The list is tried from left to right. This can be shown with Verdana only where that face is
    // missing, so the check is skipped on machines that have it.
    if (!cache.find(QStringLiteral("Verdana"), false, false)) {
        const TFontCacheItem* found = FontStoreUnit::findFontFamily(QStringLiteral("Verdana, 'Arial'"));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->familyName, QStringLiteral("Liberation Sans"));
    }
    // Quotes round a name are removed before the lookup, and the first name that is found ends the
    // search, so monospace is not reached.
    EXPECT_EQ(FontStoreUnit::findFontFamily(QStringLiteral("\"Courier New\", monospace"))->familyName,
              QStringLiteral("Liberation Mono"));
    // An empty entry is skipped, and a list without a known name gives null rather than a default
    // face.
    EXPECT_EQ(FontStoreUnit::findFontFamily(QStringLiteral(" , nothing")), nullptr);
}

TEST(FontCacheTest, HeaderScanNamesEveryFaceAsTheLoadedFaceDoes)
{
    morvek::test::ScopedUi ui;
    // Compares what the cache noted for each file with what Qt reports after loading it. Bold
    // starts at the DemiBold weight, and oblique faces count as italic.
    for (const auto& item : TFontCache::instance().items()) {
        const QRawFont face(item->fileName, 12, QFont::PreferNoHinting);
        ASSERT_TRUE(face.isValid()) << item->fileName.toStdString();
        EXPECT_EQ(item->familyName, face.familyName()) << item->fileName.toStdString();
        EXPECT_EQ(item->styleName, face.styleName()) << item->fileName.toStdString();
        EXPECT_EQ(item->bold, face.weight() >= QFont::DemiBold) << item->fileName.toStdString();
        EXPECT_EQ(item->italic, face.style() != QFont::StyleNormal) << item->fileName.toStdString();
    }
}

TEST(FontStoreTest, SharesFontsAndTheirVariants)
{
    TFontStore store;
    TFontProps* bold = store.findOrCreateCachedFont(key("Arial", 12, true));
    EXPECT_EQ(store.findOrCreateCachedFont(key("Arial", 12, true)), bold);
    // Set before the variant is made: the 14 point font uses the same font file, so it must carry
    // the same index.
    bold->pdfFontIndex = 3;
    TFontProps* bigger = bold->withSize(14);
    EXPECT_NE(bigger, bold);
    EXPECT_EQ(bigger->cacheEntry(false), bold->cacheEntry(false));
    EXPECT_EQ(bigger->pdfFontIndex, 3);
    EXPECT_EQ(bigger->sizeInPoints(), 14);

    EXPECT_EQ(bold->withSize(12), bold);
    // A size of 0 means no change, so the same object comes back, as it does for a size or weight
    // the font already has.
    EXPECT_EQ(bold->withSize(0), bold);
    EXPECT_EQ(bold->withBold(true), bold);
    // Going to the plain variant and back ends at the same object, because variants are looked up
    // in the store by their key.
    EXPECT_EQ(bold->withBold(false)->withBold(true), bold);
    EXPECT_TRUE(bold->withItalic(true)->key().italic);
    EXPECT_TRUE(bold->withUnderline(true)->key().underline);

    TFontProps* plain = store.defaultFont();
    EXPECT_NE(store.defaultFont(), plain); // each call makes a new one
    EXPECT_EQ(plain->sizeInPoints(), 12);
    EXPECT_EQ(plain->cacheEntry(false), nullptr);
    // The key asks for size 0, and the variant with a face comes out with the usual 12.
    TFontProps* faced = store.findOrCreateCachedFont(key("", 0))->withFace(QStringLiteral("Courier New"));
    EXPECT_EQ(faced->key().size, 12);

    // The reset reaches variants as well as fonts asked for directly.
    store.resetPdfIndexes();
    EXPECT_EQ(bigger->pdfFontIndex, -1);
}

TEST(FontStoreTest, MeasuresAndFallsBackToArial)
{
    TFontStore store;
    TFontProps* arial = store.findOrCreateCachedFont(key("Arial", 12));
    TFontProps* missing = store.findOrCreateCachedFont(key("No Such Face", 12));
    // The flag asks for the Arial fallback. Without it a missing face is reported as null or an
    // empty file name, so callers can tell a real match from a substitute.
    EXPECT_EQ(missing->cacheEntry(false), nullptr);
    EXPECT_EQ(missing->cacheEntry(true), arial->cacheEntry(false));
    EXPECT_EQ(missing->fileName(true), arial->fileName(false));
    EXPECT_EQ(missing->fileName(false), QString());

    const double width = arial->textWidth(QStringLiteral("Schlüssel"), 72);
    // Wide bounds are enough here; the checks below tie the width to size and resolution, doubling
    // it when either is doubled.
    EXPECT_GT(width, 40);
    EXPECT_LT(width, 60);
    EXPECT_DOUBLE_EQ(missing->textWidth(QStringLiteral("Schlüssel"), 72), width);
    EXPECT_NEAR(arial->textWidth(QStringLiteral("Schlüssel"), 144), 2 * width, 1e-9);
    EXPECT_NEAR(arial->withSize(24)->textWidth(QStringLiteral("Schlüssel"), 72), 2 * width, 1e-9);
    EXPECT_EQ(arial->textWidth(QString(), 72), 0);

    // The last argument chooses between the height above the baseline and the whole ink, which
    // includes the part of the g below it.
    const double above = arial->textHeight(QStringLiteral("Xg"), 72, false);
    const double whole = arial->textHeight(QStringLiteral("Xg"), 72, true);
    EXPECT_NEAR(above, 12 * 1409.0 / 2048, 0.01); // the cap height of the face
    EXPECT_GT(whole, above + 2);
    EXPECT_LT(arial->textHeight(QStringLiteral("ace"), 72, false), above);

    // A line of "normal" height as browsers make it from the face's horizontal header (ascent 1854, descent 434,
    // line gap 67), the baseline half the gap and the ascent below its top: taller than the ink of any letters.
    EXPECT_NEAR(arial->lineHeight(72), 12 * (1854.0 + 434 + 67) / 2048, 0.01);
    EXPECT_NEAR(arial->baselineOffset(72), 12 * (67.0 / 2 + 1854) / 2048, 0.01);
    // Worked out at 72 units per inch, the line is 12 * 2355 / 2048 = 13.80 high with its baseline
    // at 11.06. Both start from the font's units, 2048 to the em.
    EXPECT_NEAR(arial->lineHeight(144), 2 * arial->lineHeight(72), 1e-9);
    EXPECT_GT(arial->lineHeight(72), whole);
    EXPECT_DOUBLE_EQ(missing->lineHeight(72), arial->lineHeight(72));
}

TEST(FontStoreTest, MissingStoreIsReported)
{
    morvek::test::ScopedUi ui;
    // The static form takes the store as an argument, so a null store can be reported in a dialog
    // and answered with null instead of being dereferenced.
    EXPECT_EQ(TFontStore::findOrCreateCachedFont(nullptr, key("Arial", 12)), nullptr);
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("TFontStore.findOrCreateCachedFont()  TFontStore=NIL"));
    EXPECT_EQ(TFontStore::forceNewCachedFont(nullptr, key("Arial", 12)), nullptr);
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("TFontStore.forceNewCachedFont()  TFontStore=NIL"));
}

TEST(ImageFileTest, LoadsPicturesAsOpaqueBitmaps)
{
    QTemporaryDir dir;
    QImage source(4, 2, QImage::Format_ARGB32);
    // One pixel is opaque red and the others are transparent. Pixel (1, 1) must come out white,
    // since the RGB888 result has no alpha and transparency has to be laid on white first.
    source.fill(Qt::transparent);
    source.setPixel(0, 0, qRgba(255, 0, 0, 255));
    const QString name = dir.filePath(QStringLiteral("a b.png"));
    ASSERT_TRUE(source.save(name));

    TImageFile image;
    EXPECT_EQ(image.pdfImageIndex, -1);
    ASSERT_TRUE(image.loadFromFile(name));
    EXPECT_EQ(image.image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.image.size(), QSize(4, 2));
    EXPECT_EQ(image.image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.fileName, name);

    TImageFile broken;
    // A file that exists but holds no picture and a file that does not exist both end in a plain
    // false.
    morvek::test::writeFile(dir.filePath(QStringLiteral("x.png")), "not a picture");
    EXPECT_FALSE(broken.loadFromFile(dir.filePath(QStringLiteral("x.png"))));
    EXPECT_FALSE(broken.loadFromFile(dir.filePath(QStringLiteral("missing.png"))));
}

} // namespace
