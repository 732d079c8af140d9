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

    // Only with MORVEK_SCREENSHOT_DIR set: the page as a picture, to be looked at.
    static void keepForLooking(const QString& pdf, const QString& name)
    {
        const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                 QStringLiteral("-singlefile"), pdf, shots + u'/' + name});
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

// A name in a script whose letters change their form with their neighbours prints in every such script: shaped
// where an installed face has the script, and where none has, its letters are left out and named after the print,
// each of them, while the rest of the name prints as typed. A private-use letter is named as well.
TEST_F(ScriptDirectionTest, NamesInEveryShapingScriptPrint)
{
    const struct
    {
        const char* script;
        const char* word;
    } names[] = {
        {"Devanagari", "प्रिया"},
        {"Bengali", "প্রিয়া"},
        {"Gurmukhi", "ਪ੍ਰਿਯਾ"},
        {"Gujarati", "પ્રિયા"},
        {"Oriya", "ପ୍ରିୟା"},
        {"Tamil", "பிரியா"},
        {"Telugu", "ప్రియా"},
        {"Kannada", "ಪ್ರಿಯಾ"},
        {"Malayalam", "പ്രിയ"},
        {"Sinhala", "ප්රියා"},
        {"Khmer", "ព្រីយ៉ា"},
        {"Thai", "ปริยา"},
        {"private use", "\uE000\uF8FF"},
    };
    int withFace = 0;
    int withoutFace = 0;
    for (const auto& n : names) {
        SCOPED_TRACE(n.script);
        const QString word = QString::fromUtf8(n.word);
        const QString pdf = render(QStringLiteral("Sharma, ") + word);
        keepForLooking(pdf, QString::fromLatin1(n.script));
        const QString read = copied(pdf);
        if (RenderOrderUnit::lettersLeftOutNote(word).isEmpty() && installedFaceHasAll(word)) {
            ++withFace;
            EXPECT_TRUE(order.notes.isEmpty()) << order.notes.join(u'\n').toStdString();
            // Shaped: the face's joined and reordered forms, copying as the letters they stand for.
            EXPECT_EQ(read, QStringLiteral("Sharma,") + word);
            continue;
        }
        ++withoutFace;
        EXPECT_EQ(read, QStringLiteral("Sharma,"));
        ASSERT_EQ(order.notes.size(), 1);
        EXPECT_EQ(order.notes.front(), RenderOrderUnit::lettersLeftOutNote(word));
        for (const char32_t letter : word.toUcs4())
            EXPECT_TRUE(
                order.notes.front().contains(QStringLiteral("U+%1").arg(uint(letter), 4, 16, QChar(u'0')).toUpper()))
                << QString::number(uint(letter), 16).toStdString() << " " << order.notes.front().toStdString();
    }
    if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS")) {
        EXPECT_GT(withFace, 0) << "no installed face has Devanagari or Tamil (fonts-lohit-deva, fonts-lohit-taml)";
        EXPECT_GT(withoutFace, 0);
    }
}

// A NUL in a name, which the stored name's encoding writes as a reference, prints nothing.
TEST_F(ScriptDirectionTest, ANulInANamePrintsNothing)
{
    const QString read = copied(render(QStringLiteral("Erika&#0;Muster &#x0;Ende")));
    EXPECT_EQ(read, QStringLiteral("ErikaMusterEnde"));
    EXPECT_TRUE(order.notes.isEmpty()) << order.notes.join(u'\n').toStdString();
}

// A mark or number beside a right-to-left word stands where the bidirectional algorithm puts it for the whole line, as
// Qt's text layout orders a paragraph: the comma after "לוי" to its left, the number before the words to their left;
// a mark that closes a line starting left to right after "علي" to its right; brackets around "مدير" facing it.
TEST_F(ScriptDirectionTest, MarksStandBesideTheWordTheLineOrdersThemTo)
{
    struct Beside
    {
        const char* left;
        const char* right;
        bool touching; // directly beside each other, else only somewhere left of it
    };
    const struct
    {
        const char* name;
        std::vector<Beside> order;
    } cases[] = {
        {"דוד כהן-לוי, 3",
         {{"3", ",", false}, {",", "י", true}, {"ל", "-", true}, {"-", "ן", true}, {"כ", "ד", false}}},
        {"علي 3.5%!", {{"3.5", "ي", false}, {"ع", "%!", true}}},
        {"Ahmad (مدير) سعيد بن", {{"Ahmad", "(", false}, {"(", "ر", true}, {"م", ")", true}, {")", "ن", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QString::fromUtf8(c.name);
        if (!installedFaceHasAll(typed)) {
            if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
                ADD_FAILURE() << "no installed face has all letters (fonts-dejavu-core)";
            continue;
        }
        const QString pdf = render(typed);
        keepForLooking(pdf, QStringLiteral("marks-%1").arg(&c - cases));
        const QString boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        // The reader gives each right-to-left letter a box of its own, and keeps marks and numbers together.
        struct Word
        {
            double xMin;
            double xMax;
            QString text;
        };
        std::vector<Word> words;
        static const QRegularExpression box(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
        for (auto it = box.globalMatch(boxes); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
        }
        const auto find = [&](const char* text) -> const Word* {
            const QString wanted = QString::fromUtf8(text);
            for (const Word& w : words)
                if (w.text == wanted)
                    return &w;
            return nullptr;
        };
        for (const Beside& b : c.order) {
            const Word* left = find(b.left);
            const Word* right = find(b.right);
            ASSERT_TRUE(left && right) << b.left << " " << b.right << "\n" << boxes.toStdString();
            EXPECT_LT(left->xMin, right->xMin) << b.left << " left of " << b.right << "\n" << boxes.toStdString();
            if (b.touching) {
                EXPECT_NEAR(left->xMax, right->xMin, 1.0) << b.left << " beside " << b.right << "\n"
                                                          << boxes.toStdString();
            }
        }
    }
}

// Each glyph copies as the letters of the run it stands in, wherever else the document draws it: a bracket that a
// right-to-left name mirrors copies as typed there and leaves the brackets of the Latin rows after it as they are,
// and a vowel sign drawn before its consonants copies in its place in each word, without a gap after it. Lines
// holding right-to-left words are read in the order drawn (-raw), which is the order typed: the reader's own
// ordering of a line moves a bracket that the line puts beside a right-to-left word to the other end of the run.
TEST_F(ScriptDirectionTest, EachGlyphCopiesAsTheLettersOfItsOwnRun)
{
    const QStringList lines = {
        QString::fromUtf8("Ahmad (مدير) سعيد بن"),
        QString::fromUtf8("سعيد بن (مدير)"),
        QStringLiteral("Opens (EG / M01 Haupteingang)"),
        QStringLiteral("Opens (EG / M02 Werkstatt [Nord])"),
        QString::fromUtf8("Sharma, प्रिया"),
        QString::fromUtf8("Sharma, किरण"),
        QString::fromUtf8("Opens (OG / M03 Labor)"),
    };
    if (!installedFaceHasAll(lines.join(QString()))) {
        if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
            ADD_FAILURE() << "no installed face has all letters (fonts-dejavu-core, fonts-lohit-deva)";
        GTEST_SKIP() << "no installed face has all letters";
    }
    const QString pdf = render(lines.join(QStringLiteral("</p><p>")));
    keepForLooking(pdf, QStringLiteral("own-runs"));
    EXPECT_TRUE(order.notes.isEmpty()) << order.notes.join(u'\n').toStdString();
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]"));
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    const QString raw =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}).remove(marks);
    EXPECT_EQ(QString(raw).remove(blanks), lines.join(QString()).remove(blanks)) << raw.toStdString();
    const QStringList read = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(u'\n');
    static const QRegularExpression rightToLeft(QStringLiteral("[\\x{0590}-\\x{08FF}]"));
    for (const QString& line : lines) {
        if (!line.contains(rightToLeft)) {
            EXPECT_TRUE(read.contains(line)) << line.toStdString() << "\n" << read.join(u'\n').toStdString();
        }
    }
}
