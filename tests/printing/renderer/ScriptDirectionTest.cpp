#include "printing/renderer/FontStoreUnit.h"
#include "printing/renderer/RenderOrderUnit.h"
#include "tests/printing/renderer/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Names in scripts that stand right to left and join their letters, and letters that only a face the desktop lends
// has, printed by the own engine and read back from the PDF as a reader copies them.

namespace {

using morvek::test::runTool;

bool installedFaceHasAll(const QString& text)
{
    const QStringList families = QFontDatabase::families();
    for (const char32_t letter : text.toUcs4()) {
        if (QChar::isSpace(letter))
            continue;
        const bool found = std::any_of(families.begin(), families.end(), [&](const QString& family) {
            QFont font(family);
            font.setStyleStrategy(QFont::NoFontMerging);
            return QRawFont::fromFont(font).supportsCharacter(letter);
        });
        if (!found)
            return false;
    }
    return true;
}

class ScriptDirectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"pdftotext", "qpdf"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = 20;
        order.allowedFolders = {dir.path()};
    }

    // The page of one paragraph in the receipts' face; the file, checked by qpdf.
    QString render(const QString& paragraph)
    {
        order.html = "<html><head><style type=\"text/css\">body { font-family:Arial; font-size:12pt }</style>"
                     "</head><body><p>" +
                     paragraph.toUtf8() + "</p></body></html>";
        EXPECT_LE(order.execute().code, rOk) << order.errorText.toStdString();
        const QString name = dir.filePath(QStringLiteral("out.pdf"));
        EXPECT_TRUE(morvek::test::saveChecked(order, name));
        return name;
    }

    // The letters as a reader copies them, without the direction marks it adds around right-to-left runs and
    // without blanks, which it finds by the gaps between glyphs and misses where the direction changes.
    static QString copied(const QString& pdf)
    {
        QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\s]"));
        return text.remove(marks);
    }

    morvek::test::ScopedUi ui;
    QTemporaryDir dir;
    TRenderOrder order;
};

// Each name copies as it was typed: right-to-left words in their logical order, several of them in the order the
// bidirectional algorithm gives the line, joined Arabic letters as the letters typed, and an emoji the chosen face
// lacks as the emoji.
TEST_F(ScriptDirectionTest, NamesCopyAsTyped)
{
    const char* const names[] = {
        "Levi שלום Ali علي",
        "Empfänger: דוד לוי Nr. 12",
        "Schlüssel für محمد عبد الله",
        "Noa 😀 Cohen",
        "Ελένη 😉 Иван",
    };
    for (const char* name : names) {
        const QString typed = QString::fromUtf8(name);
        SCOPED_TRACE(name);
        if (!installedFaceHasAll(typed)) {
            if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
                ADD_FAILURE() << "no installed face has all letters (fonts-dejavu-core)";
            continue;
        }
        const QString read = copied(render(typed));
        EXPECT_EQ(read, QString(typed).remove(u' ')) << read.toStdString();
        EXPECT_TRUE(order.notes.isEmpty()) << order.notes.join(u'\n').toStdString();
    }
}

// Arabic letters stand in the forms that join them to their neighbours, and the word takes the room those forms
// take: the drawn word is as wide as measured, narrower than its letters in their isolated forms.
TEST_F(ScriptDirectionTest, ArabicLettersAreJoined)
{
    const QString word = QString::fromUtf8("علي");
    if (!installedFaceHasAll(word))
        GTEST_SKIP() << "no installed face has Arabic letters (fonts-dejavu-core)";
    const QString pdf = render(word);
    const QString boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The reader may take each joined letter for a word of its own: the drawn word reaches over all of them.
    double left = 1e9;
    double right = -1e9;
    static const QRegularExpression box(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\""));
    for (auto it = box.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        left = std::min(left, m.captured(1).toDouble());
        right = std::max(right, m.captured(2).toDouble());
    }
    ASSERT_LT(left, right) << boxes.toStdString();
    const double drawn = right - left;

    // The isolated forms, as the face's table gives each letter alone.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont face = QRawFont::fromFont(font);
    double isolated = 0;
    for (const QPointF& advance : face.advancesForGlyphIndexes(face.glyphIndexesForString(word)))
        isolated += advance.x();
    EXPECT_LT(drawn, isolated - 1) << "drawn " << drawn << ", isolated " << isolated;

    TFontCacheItem* entry = TFontCache::instance().find(QStringLiteral("DejaVu Sans"), false, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_NEAR(drawn, entry->textWidth(word, 12), 0.2);
}

} // namespace
