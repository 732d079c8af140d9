/*
 * Checks the core of the translation: reading language files into groups of phrases, finding texts
 * by number or by wording, and choosing the language to show. The fixture starts each of its tests
 * with an empty shared environment and a fixed user language, so results do not depend on the
 * machine. Tests load small texts, set the requested and second language, and compare both text
 * and language id of the result, where langFinal means that no further translation is wanted. The
 * last tests load or read the shipped language files and check their form, their translations and
 * the wording of counts and numbers.
 */
#include "foundation/LngUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngNumbers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Lines joined the way the files end them.
QString lng(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Has number 25 and ends without a blank line, so tests that append a group put two CR LF in
// between.
const QString KeyGroup = lng({"// ID=25; key", "DE=Schlüssel", "EN=Key"});

class LngUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LngUnit::resetEnvironment();
        LngUnit::setUserLanguage(langGerman, 1);
    }
    void TearDown() override { LngUnit::resetEnvironment(); }
    // Asks for the environment on each call instead of keeping a reference, so it stays valid
    // after a reset in the middle of a test.
    TLngEnvironment& env() { return *LngEnv(); }
};

TEST_F(LngUnitTest, ReadsGroupsLinesAndIds)
{
    // Mixes the odd cases: blanks around a remark, several empty lines in a row, a code in lower
    // case, an unknown code, an empty phrase, a repeated language and a group that has only a
    // remark.
    const QString text =
        lng({"  // ID=25; key  ", "DE=Schlüssel", "EN=Key", "", "", "", "de=Tür", "XX=ignored", "DE=", "EN=Door",
             "EN=Door (2)", "", "// only a remark; ID = 3", "", "ID=4", "// comment; id= 7 ; ID=9", "FR=Porte"});
    TLngFile* file = env().loadFromText(text);
    // Several empty lines end one group and create no empty ones. The group with only a remark
    // still counts.
    ASSERT_EQ(file->groupCount(), 4);

    const TTranslationsGroup* key = file->group(0);
    EXPECT_EQ(key->id(), 25);
    // The remark is kept as a phrase under its own language id, without the slashes and the outer
    // blanks.
    EXPECT_EQ(key->phraseOf(langRemark)->text(), "ID=25; key");
    EXPECT_EQ(key->phraseOf(langGerman)->text(), "Schlüssel");

    const TTranslationsGroup* door = file->group(1);
    EXPECT_EQ(door->id(), 0);
    EXPECT_EQ(door->phraseCount(), 2); // "XX=" and the too short "DE=" are ignored, the second EN replaces the first
    EXPECT_EQ(door->phraseOf(langGerman)->text(), "Tür");
    EXPECT_EQ(door->phraseOf(langEnglish)->text(), "Door (2)");

    // "ID = 3" does not begin with "ID=".
    EXPECT_EQ(file->group(2)->id(), 0);
    // The first "ID=" item counts; the last group runs to the end of the text without a closing empty line.
    EXPECT_EQ(file->group(3)->id(), 7);
    EXPECT_EQ(file->group(3)->phraseOf(12)->text(), "Porte");
}

TEST_F(LngUnitTest, IdsOfZeroOrLessAreIgnored)
{
    // Zero, a negative number and a word each leave the id at 0, which means "no number". The
    // groups themselves are kept with their phrases.
    TLngFile* file = env().loadFromText(lng({"// ID=0", "DE=a b", "", "// ID=-4", "DE=c d", "", "// ID=x", "DE=e f"}));
    ASSERT_EQ(file->groupCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(file->group(i)->id(), 0);
}

TEST_F(LngUnitTest, DecodesByByteOrderMark)
{
    const QString text = KeyGroup;
    // FF FE marks UTF-16 with the low byte first, so the loop appends the low byte of each
    // character before the high one.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    const QByteArray utf8 = "\xEF\xBB\xBF" + text.toUtf8();
    // Without a mark at the start the bytes are read as code page 1252. The "ü" is what tells the
    // three encodings apart, being stored differently in each.
    const QByteArray ansi = BasicsUnit::encodeText(text, 1252);

    for (const QByteArray& bytes : {utf8, utf16, ansi}) {
        // Starts from an empty environment each time; otherwise number 25 could still be answered
        // from the file of the previous round.
        LngUnit::resetEnvironment();
        ASSERT_NE(env().loadFromBytes(bytes), nullptr);
        EXPECT_EQ(LngUnit::lngTextById(25), "Schlüssel");
    }
    // A UTF-16 text cut in the middle of a character is not a language file.
    EXPECT_EQ(env().loadFromBytes(utf16.left(utf16.size() - 1)), nullptr);
}

TEST_F(LngUnitTest, LoadsFilesOnceAndReportsUnreadableOnes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Test.lng";
    morvek::test::writeFile(path, "\xEF\xBB\xBF" + KeyGroup.toUtf8());

    TLngFile* file = env().loadFile(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->groupCount(), 1);
    // The same path with another case in its extension gives the file already loaded, not a second
    // copy; the count stays 1.
    EXPECT_EQ(env().loadFile(path.left(path.size() - 4) + ".LNG"), file);
    EXPECT_EQ(env().findFile(path), file);
    EXPECT_EQ(env().fileCount(), 1);

    const QString missing = dir.path() + "/Missing.lng";
    EXPECT_EQ(env().loadFile(missing), nullptr);
    EXPECT_EQ(env().fileCount(), 1);
    // With true, a file that cannot be read is kept as an empty one and takes a place in the list.
    // Without it, the call returns null and adds nothing.
    TLngFile* kept = env().loadFile(missing, true);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->groupCount(), 0);
    EXPECT_EQ(env().fileCount(), 2);
}

TEST_F(LngUnitTest, TextByIdFollowsRequestedAndSecondLanguage)
{
    env().loadFromText(KeyGroup);
    struct Case
    {
        uint8_t requested;
        uint8_t second;
        const char* expected;
        uint8_t lang;
    };
    // KeyGroup has lines for 7 and 9 only. A request for 12 takes the second language, and when
    // that is missing too, as with 12 and 10, the English line is used.
    const Case cases[] = {{langEnglish, langEnglish, "Key", 9},
                          {langGerman, langEnglish, "Schlüssel", 7},
                          {12, langEnglish, "Key", 9},
                          {12, langGerman, "Schlüssel", 7},
                          {12, 10, "Key", 9}};
    for (const Case& c : cases) {
        env().setLanguage(c.requested, c.second);
        const TLngStrRec rec = env().getTextById(25);
        EXPECT_EQ(rec.text, QString::fromUtf8(c.expected)) << int(c.requested) << "/" << int(c.second);
        EXPECT_EQ(rec.langId, c.lang);
    }
    // An unknown number gives an empty record, not a text that reports the failure.
    EXPECT_EQ(env().getTextById(26), TLngStrRec{});
}

TEST_F(LngUnitTest, BestLineWithoutEnvironmentPrefersEnglishThenGerman)
{
    // The French line stands first in each group, so taking the first line found would fail for
    // the first two.
    env().loadFromText(
        lng({"// ID=1", "FR=un", "DE=eins", "EN=one", "", "// ID=2", "FR=deux", "DE=zwei", "", "// ID=3", "FR=trois"}));
    const TLngFile* file = env().file(0);
    EXPECT_EQ(LngUnit::bestLineOfGroup(nullptr, *file->group(0)), (TLngStrRec{"one", 9}));
    EXPECT_EQ(LngUnit::bestLineOfGroup(nullptr, *file->group(1)), (TLngStrRec{"zwei", 7}));
    EXPECT_EQ(LngUnit::bestLineOfGroup(nullptr, *file->group(2)), (TLngStrRec{"trois", 12}));
}

TEST_F(LngUnitTest, LineBreakMarkers)
{
    env().loadFromText(lng({"// ID=5", "DE=eins#13#zwei", "", "// ID=6", "DE=ohne"}));
    env().setLanguage(langGerman, langEnglish);
    // The plain lookup leaves the marker in the text and keeps the language id. The two variants
    // that put in breaks return langFinal, because the changed text no longer matches a line of
    // the file.
    EXPECT_EQ(env().getTextById(5), (TLngStrRec{"eins#13#zwei", 7}));
    EXPECT_EQ(env().getTextByIdCr(5), (TLngStrRec{"eins\rzwei", langFinal}));
    EXPECT_EQ(env().getTextByIdCrLf(5), (TLngStrRec{"eins\r\nzwei", langFinal}));
    // A text without a marker is not changed, so it keeps its language id 7.
    EXPECT_EQ(LngUnit::lngRecById(6), (TLngStrRec{"ohne", 7}));
}

// Message dialogs take "\r"; labels, text areas and file lines need "\n", also where the numbered-text
// lookups have already turned the markers into "\r".
TEST(LngLineBreaks, TurnsMarkersIntoTheBreakThePlaceNeeds)
{
    using LngUnit::LineBreak;
    struct Case
    {
        const char* text;
        LineBreak lineBreak;
        const char* expected;
    };
    // CR LF counts as one break and becomes a single LF, while two CR in a row stay two breaks.
    // With Cr as the target, an LF already in the text is left alone. A marker has to be exact:
    // "#13" without its closing sign and "# 13#" with a blank stay as they are.
    const Case cases[] = {
        {"eins#13#zwei", LineBreak::Cr, "eins\rzwei"},
        {"eins#13#zwei", LineBreak::Lf, "eins\nzwei"},
        {"eins#13##13#zwei#13#", LineBreak::Lf, "eins\n\nzwei\n"},
        {"eins\rzwei", LineBreak::Lf, "eins\nzwei"},
        {"eins\r\nzwei\r\rdrei", LineBreak::Lf, "eins\nzwei\n\ndrei"},
        {"eins\rzwei#13#drei", LineBreak::Lf, "eins\nzwei\ndrei"},
        {"eins\rzwei\ndrei", LineBreak::Cr, "eins\rzwei\ndrei"},
        {"#13", LineBreak::Lf, "#13"},
        {"# 13#", LineBreak::Cr, "# 13#"},
        {"ohne", LineBreak::Lf, "ohne"},
        {"", LineBreak::Cr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LngUnit::withLineBreaks(QString::fromUtf8(c.text), c.lineBreak), QString::fromUtf8(c.expected))
            << c.text;
}

TEST_F(LngUnitTest, TranslatesByTextCoreAndCase)
{
    env().loadFromText(KeyGroup + "\r\n\r\n" + lng({"DE=Name", "EN=Surname"}));
    env().setLanguage(langEnglish, langEnglish);
    struct Case
    {
        const char* text;
        uint8_t source;
        const char* expected;
        uint8_t lang;
    };
    // Leading and trailing marks and blanks are put back around the translated core, so " ..Name:
    // " becomes " ..Surname: ". Case is ignored when searching, and the result has the case of the
    // file, not of the input. A text not found comes back with its source language, which tells
    // the caller that no translation took place.
    const Case cases[] = {
        {"Schlüssel", 7, "Key", 9},
        {"Schlüssel:", 7, "Key:", 9},
        {" ..Name: ", 7, " ..Surname: ", 9},
        {"SCHLÜSSEL", 7, "Key", 9},
        {"schlüssel", 7, "Key", 9},
        {"Tür", 7, "Tür", 7},
        {"Schlüssel", langFinal, "Schlüssel", langFinal},
        {"Key", 9, "Key", 9},
        {"", 7, "", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(env().translateText(QString::fromUtf8(c.text), c.source),
                  (TLngStrRec{QString::fromUtf8(c.expected), c.lang}))
            << c.text;
    // Marks matter only through the core: an upper-cased text with marks is still found, whole.
    EXPECT_EQ(LngUnit::TranslateTextTo(&env(), "NAME:", 7, 9, 0), (TLngStrRec{"NAME:", 7}));
    // Without an environment the text comes back unchanged in its source language.
    EXPECT_EQ(LngUnit::TranslateTextTo(nullptr, "Name", 7, 9, 9), (TLngStrRec{"Name", 7}));
}

TEST_F(LngUnitTest, TranslationSearchesFilesInLoadOrder)
{
    // Both files know "Tür". The one loaded first gives the answer, so the order of loading is
    // part of the result.
    env().loadFromText(lng({"DE=Tür", "EN=Door"}));
    env().loadFromText(lng({"DE=Tür", "EN=Gate", "FR=Porte"}));
    EXPECT_EQ(LngUnit::TranslateTextTo(&env(), "Tür", 7, 9, 9).text, "Door");
    // The first group wins even when only a later one has the target line: the fallback is the second language.
    EXPECT_EQ(LngUnit::TranslateTextTo(&env(), "Tür", 7, 12, 9).text, "Door");
}

TEST_F(LngUnitTest, RootLanguageCodes)
{
    const TRootLanguagesList& roots = RootLanguages();
    // The codes EN and US both stand for language 9, and asking for the code of 9 gives US.
    EXPECT_EQ(roots.codeByLangId(9), "US");
    EXPECT_EQ(roots.codeByLangId(7), "DE");
    EXPECT_EQ(roots.codeByLangId(0), "");
    // An id without a language gives an empty code, and further down an unknown code gives id 0;
    // neither is an error.
    EXPECT_EQ(roots.codeByLangId(99), "");
    // Codes are compared without outer blanks and without regard to case.
    EXPECT_EQ(roots.langIdByCode(" de "), 7);
    EXPECT_EQ(roots.langIdByCode("us"), 9);
    EXPECT_EQ(roots.langIdByCode("e_"), 164);
    EXPECT_EQ(roots.langIdByCode("//"), 160);
    EXPECT_EQ(roots.langIdByCode("XX"), 0);
    // These two checks depend on the order of the list: a language added at the end, or before
    // index 6, shifts them.
    EXPECT_EQ(roots.at(roots.count() - 1).nativeName, QStringLiteral("中文"));
    EXPECT_EQ(roots.at(6).nativeName, "English");
}

TEST_F(LngUnitTest, UsLinesAreEnglish)
{
    // Both lines count as English, and of two phrases in one language the later one stays, so
    // "color" replaces "colour".
    env().loadFromText(lng({"// ID=1", "EN=colour", "US=color"}));
    env().setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(LngUnit::lngTextById(1), "color");
    EXPECT_TRUE(env().hasLanguage(langEnglish));
    // The US line is filed under plain English, so the separate US id is not reported as present.
    EXPECT_FALSE(env().hasLanguage(langUsEnglish));
}

TEST_F(LngUnitTest, TwoParametersAreReplacedInOnePass)
{
    env().loadFromText(lng(
        {"// ID=1", "DE=%1 von %2, wieder %1 und %2", "", "// ID=2", "DE=ohne Werte", "", "// ID=3", "DE=Wert %1"}));
    env().setLanguage(langGerman, langEnglish);
    EXPECT_EQ(LngUnit::lngRecById2Params(1, "3", "5"), (TLngStrRec{"3 von 5, wieder 3 und 5", langFinal}));
    // Nothing was replaced, so the text keeps its language id 7. Once a value has been put in, the
    // record is marked langFinal as in the line above.
    EXPECT_EQ(LngUnit::lngRecById2Params(2, "3", "5"), (TLngStrRec{"ohne Werte", 7}));
    // A value holding a placeholder is inserted as it is.
    EXPECT_EQ(LngUnit::lngRecById2Params(1, "%2", "%1").text, "%2 von %1, wieder %2 und %1");
    EXPECT_EQ(LngUnit::lngTextByIdParam(3, "%1%2"), "Wert %1%2");
    EXPECT_EQ(LngUnit::lngTextByIdInt(3, -12), "Wert -12");
}

TEST_F(LngUnitTest, StartLanguage)
{
    EXPECT_EQ(env().chooseStartLanguage(), 0);
    EXPECT_EQ(LngUnit::getCurrentLangId(), 0);
    env().loadFromText(KeyGroup);
    struct Case
    {
        uint8_t windows;
        uint8_t expected;
    };
    // The file has German and English. A user language that it contains is taken; 12 and 0 are not
    // in it and give English.
    for (const Case c : {Case{12, 9}, Case{7, 7}, Case{9, 9}, Case{0, 9}}) {
        LngUnit::setUserLanguage(c.windows, 1);
        EXPECT_EQ(env().chooseStartLanguage(), c.expected) << int(c.windows);
    }
    LngUnit::resetEnvironment();
    env().loadFromText(lng({"DE=nur", "FR=seul"}));
    LngUnit::setUserLanguage(10, 1);
    // The file has neither the user's language nor English, so no start language is found; the
    // first one present is not taken instead.
    EXPECT_EQ(env().chooseStartLanguage(), 0);

    LngUnit::setUserLanguage(12, 1);
    env().loadFromText(lng({"FR=oui", "DE=ja"}));
    // The current language is worked out from the user language and the loaded files, while the
    // requested one stays 0 until setLanguage stores a choice. A stored choice then wins over the
    // user language, as the "DE" below shows.
    EXPECT_EQ(LngUnit::getCurrentLangId(), 12);
    EXPECT_EQ(env().requestedLanguage(), 0);
    env().setLanguage(7, 9);
    EXPECT_EQ(LngUnit::getCurrentLangCode(), "DE");
}

TEST_F(LngUnitTest, SetLanguageNeedsALoadedFile)
{
    // Without a loaded file the call changes nothing: the requested language stays 0 and the
    // second one keeps its starting value, English.
    env().setLanguage(12, 7);
    EXPECT_EQ(env().requestedLanguage(), 0);
    EXPECT_EQ(env().secondLanguage(), langEnglish);
    env().loadFromText(KeyGroup);
    env().setLanguage(12, 7);
    EXPECT_EQ(env().requestedLanguage(), 12);
    EXPECT_EQ(env().secondLanguage(), 7);
    EXPECT_EQ(env().effectiveLanguage(), 12);
}

TEST_F(LngUnitTest, RefinesEnglishByUserSubLanguage)
{
    struct Case
    {
        uint8_t primary, sub, id, expected;
    };
    // Only id 9 is ever refined, and only for a user whose own language is 9 with sub-language 1
    // or 4. For sub-language 2, for another user language or for another id the value comes back
    // unchanged.
    const Case cases[] = {{9, 1, 9, 161}, {9, 4, 9, 161}, {9, 2, 9, 9}, {7, 1, 9, 9}, {9, 1, 7, 7}};
    for (const Case& c : cases) {
        LngUnit::setUserLanguage(c.primary, c.sub);
        EXPECT_EQ(LngUnit::refineEnglishLangId(c.id), c.expected) << int(c.primary) << "/" << int(c.sub);
    }
}

TEST_F(LngUnitTest, UnitTextListsTranslateByNumber)
{
    // A line break inside a phrase is written as #13#, since a real one would end the line and
    // with it the phrase.
    env().loadFromText(KeyGroup + "\r\n\r\n" + lng({"DE=Zeile eins#13#Zeile zwei", "EN=Line one#13#line two"}) +
                       "\r\n\r\n" + lng({"DE=%1 Schlüssel", "EN=%1 keys"}));
    env().setLanguage(langEnglish, langEnglish);
    TMLStringList* list = LngUnit::newMLStringList(langGerman);
    LngUnit::mlAddString(list, "TestUnit", 0);
    LngUnit::mlAddString(list, "Schlüssel", 1);
    LngUnit::mlAddString(list, "Zeile eins#13#Zeile zwei", 2);
    LngUnit::mlAddString(list, "%1 Schlüssel", 3);
    LngUnit::mlAddString(list, "Nicht übersetzt", 4);

    EXPECT_EQ(LngUnit::mlStringById(list, 1), (TLngStrRec{"Key", 9}));
    // The text is looked up with its marker, as the file has it. The marker becomes a CR only in
    // the result, which is therefore marked langFinal.
    EXPECT_EQ(LngUnit::mlStringById(list, 2), (TLngStrRec{"Line one\rline two", langFinal}));
    // Without a line in the file the German source text is returned, still marked as language 7.
    EXPECT_EQ(LngUnit::mlStringById(list, 4), (TLngStrRec{"Nicht übersetzt", 7}));
    EXPECT_EQ(LngUnit::mlStringById(list, 9), TLngStrRec{});
    EXPECT_EQ(LngUnit::mlStringByIdParam(list, 3, "12"), (TLngStrRec{"12 keys", langFinal}));
    // The translated text has no placeholder, so the value is dropped and the language id stays 9.
    EXPECT_EQ(LngUnit::mlStringByIdParam(list, 1, "12"), (TLngStrRec{"Key", 9}));
}

TEST_F(LngUnitTest, PickGermanOrEnglish)
{
    env().loadFromText(lng({"EN=Door", "DE=Tür", "FR=Porte"}));
    struct Case
    {
        uint8_t lang;
        const char* expected;
    };
    // For 7 and 9 the result equals one of the two texts passed in. For 12 the French line of the
    // same group is found, and for 10, which the file lacks, the English text is used.
    for (const Case& c : {Case{7, "Tür"}, Case{9, "Door"}, Case{12, "Porte"}, Case{10, "Door"}}) {
        env().setLanguage(c.lang, langEnglish);
        EXPECT_EQ(LngUnit::pickGermanOrEnglish("Tür", "Door").text, QString::fromUtf8(c.expected));
    }
}

TEST_F(LngUnitTest, Marks)
{
    QString text = QStringLiteral(" .:Name :. ");
    // Each call cuts the marks off the text it is given and returns them, so leading marks,
    // remaining text and trailing marks together make up the original.
    EXPECT_EQ(LngUnit::splitLeadingMarks(text), " .:");
    EXPECT_EQ(LngUnit::splitTrailingMarks(text), " :. ");
    EXPECT_EQ(text, "Name");
    QString marksOnly = QStringLiteral("...");
    // With nothing but marks, the first call takes all of them and leaves an empty text, so none
    // is counted twice.
    EXPECT_EQ(LngUnit::splitLeadingMarks(marksOnly), "...");
    EXPECT_EQ(LngUnit::splitTrailingMarks(marksOnly), "");
}

TEST(LngFileShipped, LoadsWithGermanAndEnglishInEveryGroup)
{
    const QString path = QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng";
    const QByteArray bytes = morvek::test::readFile(path);
    // Without this mark the file would be read as code page 1252, and the umlauts would come out
    // wrong.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Every line ends with CR LF, or the groups would run together.
    for (qsizetype i = bytes.indexOf('\n'); i >= 0; i = bytes.indexOf('\n', i + 1))
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at byte " << i;

    TLngEnvironment env;
    TLngFile* file = env.loadFile(path);
    ASSERT_NE(file, nullptr);
    // A single group would mean that the blank lines between the groups were not recognised.
    ASSERT_GT(file->groupCount(), 1);
    for (int g = 0; g < file->groupCount(); ++g) {
        const TTranslationsGroup* group = file->group(g);
        // A group made only of remarks has nothing to translate and needs no phrases.
        if (!group->firstNonRemark())
            continue;
        EXPECT_NE(group->phraseOf(langGerman), nullptr) << g;
        EXPECT_NE(group->phraseOf(langEnglish), nullptr) << g;
    }
    // A second language of 0 leaves no fallback, so the result must come from a line of the target
    // language.
    EXPECT_EQ(LngUnit::TranslateTextTo(&env, "Language", 9, 7, 0).text, "Sprache");
    EXPECT_EQ(LngUnit::TranslateTextTo(&env, "Schließen", 7, 9, 0).text, "Close");
}

// One of a thing is said in the singular, in both languages; the plural stays the caller's text.
TEST(LngFileShipped, ACountOfOneTakesTheSingular)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // The singular is the German text looked up in the shipped file; the English one is the
    // expected result with 1 already in place of %1. A %2 stays in the text for the caller to
    // fill.
    const struct
    {
        const char* singular;
        const char* english;
    } cases[] = {
        {"Info: In dieser Liste wird %1 Eintrag angezeigt", "Info: this list shows 1 entry"},
        {"%1 Eintrag gefunden.", "1 entry found."},
        {"Die %1 Zeile vor Zeile %2 wurde übernommen (grün markiert), ab Zeile %2 nichts.",
         "The 1 row before row %2 was taken over (marked green), nothing from row %2 on."},
        {"Es wurde %1 Datensatz erzeugt.", "1 record was created."},
        {"%1 Schlüssel ist fällig oder überfällig.", "1 key is due or overdue."},
        {"Bei %1 Schlüssel wurden die Zuordnungen aktualisiert.", "The assignments of 1 key were updated."},
        {"%1 zuvor undefinierter Schlüssel schließt nun seine gleichnamigen Zylinder.",
         "1 key of undefined type now locks the cylinders of its number."},
        {"(%1 Stück)", "(1 piece)"},
        {"Es wurde %1 Person gelöscht.", "1 person was deleted."},
        {"Es wurde %1 neuer Zylinder extrahiert.", "1 new cylinder was extracted."},
        {"Es wurde %1 redundante Schlüssel:Tür-Schließung entfernt.", "1 redundant key:door locking was removed."},
        {"Es wurde %1 redundante Obergruppen:Zylinder-Schließung entfernt.",
         "1 redundant group:cylinder locking was removed."},
        {"Für die %1 aufgelistete Person ein Übergabeprotokoll als PDF-Datei erstellen?",
         "Create a handover protocol PDF file for the 1 listed person?"},
        {"%1 Datensatz wurde geändert.", "1 record was changed."},
        {"In %1 Zeile ist keine Person angegeben.", "1 line names no person."},
        {"In %1 Zeile ist kein Datum angegeben.", "1 line gives no date."},
        {"Der Datensatz wurde auf %1 weitere Datenbank kopiert.", "The record was copied to 1 further database."},
        {"Nur die %1 markierte", "Only the 1 marked"},
        {"1 Zylinder", "1 cylinder"},
        {"1 Schlüssel", "1 key"},
        {"1 Schließung", "1 locking"},
    };
    for (const auto& c : cases) {
        LngEnv()->setLanguage(langEnglish, langEnglish);
        EXPECT_EQ(LngUnit::textForCount(1, QStringLiteral("%1 things"), c.singular), QString::fromUtf8(c.english));
        // The singular is used for exactly 1, so 0 takes the plural as 2 does. The plural has no
        // line in the file and is shown as passed, with the number put in.
        EXPECT_EQ(LngUnit::textForCount(2, QStringLiteral("%1 things"), c.singular), QStringLiteral("2 things"));
        EXPECT_EQ(LngUnit::textForCount(0, QStringLiteral("%1 things"), c.singular), QStringLiteral("0 things"));
        LngEnv()->setLanguage(langGerman, langEnglish);
        // In German the singular needs no translation, so the expected text is the source text
        // with %1 replaced. Texts without a placeholder pass through unchanged.
        EXPECT_EQ(LngUnit::textForCount(1, QStringLiteral("%1 Dinge"), c.singular),
                  QString::fromUtf8(c.singular).replace(QStringLiteral("%1"), QStringLiteral("1")));
    }
    LngUnit::resetEnvironment();
}

// Large numbers in a text have their digits grouped as the language shown writes them.
TEST(LngFileShipped, NumbersAreGroupedAsTheLanguageWritesThem)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // 999 is the largest number without a separator and 1000 the smallest with one. The sign is
    // not counted as a digit, so -16384 is grouped as 16 and 384.
    const struct
    {
        uint8_t language;
        int64_t number;
        const char* shown;
    } cases[] = {
        {langGerman, 1048576, "1.048.576"}, {langGerman, 10000000, "10.000.000"}, {langGerman, 999, "999"},
        {langEnglish, 1048576, "1,048,576"}, {langEnglish, -16384, "-16,384"},    {langUsEnglish, 1000, "1,000"},
    };
    for (const auto& c : cases) {
        // groupedNumber takes no language of its own; it follows the one set in the shared
        // environment.
        LngEnv()->setLanguage(c.language, langEnglish);
        EXPECT_EQ(LngUnit::groupedNumber(c.number), QLatin1String(c.shown)) << int(c.language);
    }
    LngUnit::resetEnvironment();
}

// The field lists show the captions of the field dictionary translated from German, so each needs an English line.
TEST(LngFileShipped, TranslatesEveryFieldCaptionIntoEnglish)
{
    const QString system = QStringLiteral(MORVEK_SOURCE_DIR) + "/System/";
    TLngEnvironment env;
    ASSERT_NE(env.loadFile(system + "Languages/Morvek.lng"), nullptr);

    QByteArray csv = morvek::test::readFile(system + "Fields.csv");
    // Left in, the mark would stick to the first column title, and a first column named "Field"
    // would not be found.
    if (csv.startsWith("\xEF\xBB\xBF"))
        csv.remove(0, 3);
    const QList<QByteArray> rows = csv.split('\n');
    ASSERT_GT(rows.size(), 10);
    // The columns are separated by tabs, despite the file's extension. The column is found by its
    // title, so its position may change.
    const int fieldColumn = rows[0].trimmed().split('\t').indexOf("Field");
    ASSERT_GE(fieldColumn, 0);

    // Captions that are English already (names of identifiers, words shared by both languages).
    const QStringList alreadyEnglish = {"Name", "DbID", "Position", "Person", "Barcode"};
    int checked = 0;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QList<QByteArray> cells = rows[r].trimmed().split('\t');
        // Skips rows too short to have a caption, such as the empty piece after the last line
        // feed.
        if (cells.size() <= fieldColumn)
            continue;
        const QString german = QString::fromUtf8(cells[fieldColumn]).trimmed();
        if (german.isEmpty())
            continue;
        ++checked;
        // Small letters followed by a capital, as in "keyName", point to a name from the code
        // instead of a caption.
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^[a-z]+[A-Z]")).match(german).hasMatch())
            << german.toStdString() << " reads as an internal name";
        const TLngStrRec english = LngUnit::TranslateTextTo(&env, german, langGerman, langEnglish, 0);
        // A text that is not found comes back with the German id, so the id alone proves that an
        // English line exists.
        EXPECT_EQ(english.langId, langEnglish) << german.toStdString();
        EXPECT_FALSE(english.text.trimmed().isEmpty()) << german.toStdString();
        // The words listed above still need their English line; they are only let off from having
        // to differ from the German.
        if (!alreadyEnglish.contains(german)) {
            EXPECT_NE(english.text, german) << german.toStdString();
        }
    }
    // Guards against passing without having looked at anything, for example when the captions are
    // no longer in the expected column.
    EXPECT_GT(checked, 100);
}

} // namespace

namespace {

// A group of a language file ends at a blank line. Two phrases of one language in a group (a blank line
// forgotten between two entries) leave the first entry untranslated, with the later one in its place.
TEST(ShippedLanguageFiles, EachGroupHoldsOnePhrasePerLanguage)
{
    const QDir folder(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages"));
    const QStringList files = folder.entryList({QStringLiteral("*.lng")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    // Remarks begin with slashes and do not match, so several of them in one group are fine. Codes
    // are compared as written: EN= and US= side by side are not reported as a repetition.
    static const QRegularExpression phrase(QStringLiteral("^([A-Z]{2})="));
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // Works on the raw text, because a loaded group keeps only the last phrase of a language
        // and could not show the repetition.
        QString text = QString::fromUtf8(file.readAll());
        // The mark would stand before the code of the first line and keep it from matching at the
        // start of the line.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        for (const QString& group : text.split(QStringLiteral("\r\n\r\n"))) {
            // Starts empty for each group, as a language may of course return in the next one.
            QStringList seen;
            for (const QString& line : group.split(QStringLiteral("\r\n"))) {
                const QRegularExpressionMatch m = phrase.match(line.trimmed());
                if (!m.hasMatch())
                    continue;
                EXPECT_FALSE(seen.contains(m.captured(1)))
                    << name.toStdString() << ": two " << m.captured(1).toStdString() << " phrases in\n"
                    << group.toStdString();
                seen << m.captured(1);
            }
        }
    }
}

} // namespace
