/*
 * Tests the words the program shows and reads: key types, transfer kinds, holders, class captions
 * and numbered texts, in German and English. The language environment holds the loaded texts and
 * the current language; refreshVocabulary copies from it into global tables, while functions such
 * as getTextRec look the text up at the call. A test therefore loads the file, sets the language
 * and refreshes before it reads a table. Since all this is global state, the fixtures reset it
 * before and after each test. The last tests add a store, where configured class names and key
 * records come from.
 */
#include "store/UnitMorvek100/Vocabulary.h"

#include "store/MiniDBUnit.h"
#include "tests/store/StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace UnitMorvek100;

namespace {

// The shipped language file, the vocabulary reset, and the language chosen per test.
void resetVocabulary()
{
    // The names and terms must be emptied too: a refresh keeps a locking system name that is
    // already there, so one test's names would otherwise show up in the next.
    LngUnit::resetEnvironment();
    LngUnit::setUserLanguage(langGerman, 1);
    for (QString& name : LockingSystemNames)
        name.clear();
    PersonsTermSetting.clear();
    DepartmentTermSetting.clear();
}

void loadShipped(uint8_t lang)
{
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on without
    // the shipped texts.
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(lang, langEnglish);
    refreshVocabulary();
}

class VocabularyTest : public ::testing::Test
{
protected:
    void SetUp() override { resetVocabulary(); }
    void TearDown() override { resetVocabulary(); }
};

TEST_F(VocabularyTest, ParseKeyType)
{
    loadShipped(langGerman);
    // The expected number is the index of the short name in KeyTypeNames, so "hs" gives 4. Blanks
    // and tabs around the text and upper or lower case do not matter, Ü included, and a short name
    // may be followed by a blank and more text. "HGSX" shows that a short name with a letter stuck
    // to it does not count. "I" and "M" are in the table as 8 and 9, yet are not accepted as
    // input.
    const std::pair<const char*, int> cases[] = {
        {"  hs  ", 4},
        {"GHS Generalhaupt", 5},
        {"Generalhauptschlüssel", 5},
        {"es", 1},
        {"OGS", 6},
        {"gfs", 7},
        {"GF-Gruppenschlüssel", 7},
        {"Einzelschlüssel", 1},
        {"HAUPTSCHLÜSSEL", 4},
        {"I", 0},
        {"M", 0},
        {"", 0},
        {"   ", 0},
        {"HGSX", 0},
        {"Hauptgruppenschlüssel", 0},
        {"\tGS\t", 2},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(parseKeyType(QString::fromUtf8(text)), type) << text;

    // The short names are the same codes in English, so a sheet is read the same in either language.
    LngEnv()->setLanguage(langEnglish, langEnglish);
    refreshVocabulary();
    EXPECT_EQ(parseKeyType("hs"), 4);
    EXPECT_EQ(parseKeyType("mk"), 0);
    // The German long names are still understood after the switch to English, so the whole list
    // must give the same numbers again.
    for (const auto& [text, type] : cases)
        EXPECT_EQ(parseKeyType(QString::fromUtf8(text)), type) << "English: " << text;
}

TEST_F(VocabularyTest, TablesInGermanAndEnglish)
{
    struct Expect
    {
        uint8_t lang;
        const char* keyTypes[10];
        const char* transferKinds[8];
        const char* owners[8];
        const char* verbs[6];
        const char* allEntry;
        const char* holder;
    };
    const Expect both[] = {
        {langGerman,
         {"", "ES", "GS", "HGS", "HS", "GHS", "OGS", "GFS", "I", "M"},
         {"-", "Bestellung", "Ausgabe", "Rücknahme", "Defekt", "Verlust", "Wiedergefunden", "Nicht defekt"},
         {"unbekannt", "Hersteller", "Schlüsselschrank", "Schlüsselschrank", "Besitzer", "Verlust", "Defekt",
          "Schlüsselbund"},
         {"geliefert", "ausgegeben", "zurückgegeben", "vernichtet", "verloren", "wiedergefunden"},
         "alle anzeigen",
         "Mitarbeiter"},
        {langEnglish,
         {"", "ES", "GS", "HGS", "HS", "GHS", "OGS", "GFS", "I", "M"},
         {"-", "Order", "Issue", "Return", "Defect", "Loss", "Found again", "Not defect"},
         {"unknown", "Manufacturer", "Key cabinet", "Key cabinet", "Holder", "Loss", "Defect", "Key bunch"},
         {"delivered", "issued", "returned", "destroyed", "lost", "found again"},
         "show all",
         "Persons"},
    };
    for (const Expect& e : both) {
        // Without the reset the second round would start with the locking system names and texts
        // of the first.
        resetVocabulary();
        loadShipped(e.lang);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(KeyTypeNames[i], QString::fromUtf8(e.keyTypes[i])) << int(e.lang) << " " << i;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(TransferKindNames[i], QString::fromUtf8(e.transferKinds[i])) << int(e.lang) << " " << i;
        // The kinds from 8 to 13 have a place in the table but no name.
        for (int i = 8; i < 14; ++i)
            EXPECT_TRUE(TransferKindNames[i].isEmpty()) << i;
        for (int i = 0; i < OwnerTypeCount; ++i)
            EXPECT_EQ(OwnerTypeNames[i], QString::fromUtf8(e.owners[i])) << int(e.lang) << " " << i;
        // Verbs exist for kinds 1 to 6 only, so the list here is shifted by one: verbs[0] belongs
        // to kind 1. Kinds 0 and 7 give an empty text, although 7 has a name.
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(getTransferKindVerb(i), QString::fromUtf8(e.verbs[i - 1])) << int(e.lang) << " " << i;
        EXPECT_EQ(getTransferKindVerb(0), "");
        EXPECT_EQ(getTransferKindVerb(7), "");
        EXPECT_EQ(AllEntryText, QString::fromUtf8(e.allEntry));
        EXPECT_EQ(AllEntryTextUpper, QString::fromUtf8(e.allEntry).toUpper());
        EXPECT_EQ(HolderTerm.text, QString::fromUtf8(e.holder));
    }
}

TEST_F(VocabularyTest, TextsByNumber)
{
    loadShipped(langGerman);
    EXPECT_EQ(getText(1), QStringLiteral("Schließanlage"));
    EXPECT_EQ(getText(154), QStringLiteral("Export läuft ..."));
    // A number without a text gives an empty string, while 0 answers the unit's own name.
    EXPECT_EQ(getText(57), "");
    EXPECT_EQ(getText(26), "");
    EXPECT_EQ(getText(0), "UnitMorvek100");
    // Line breaks and placeholders, the quotes belong to the text.
    EXPECT_EQ(getText(32), "Bitte beenden Sie zuerst diese Eingabe\r(z.B. durch Speichern oder Abbrechen).");
    const TLngStrRec withParam = getTextWithParam(13, "Haus 9");
    EXPECT_EQ(withParam.text, QStringLiteral("Die Angabe \"Haus 9\" ist kein bekanntes Gebäude."));
    // A text with its parameter filled in is marked langFinal, unlike a plain text, which carries
    // the language it was found in.
    EXPECT_EQ(withParam.langId, langFinal);
    EXPECT_EQ(getTextRec(3), (TLngStrRec{QStringLiteral("Tür"), langGerman}));
    // No refresh is needed here, because getTextRec reads the environment and not the tables.
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(getTextRec(3), (TLngStrRec{"Door", langEnglish}));
    EXPECT_EQ(passText("x"), "x");
}

TEST_F(VocabularyTest, LockingSystemDefaultsFillOnlyEmptyNamesOneToThree)
{
    // Set before the load, since the refresh inside loadShipped is what fills the empty names.
    LockingSystemNames[2] = "Nord";
    loadShipped(langGerman);
    EXPECT_EQ(LockingSystemNames[1], "Anlage1");
    EXPECT_EQ(LockingSystemNames[2], "Nord");
    EXPECT_EQ(LockingSystemNames[3], "Anlage3");
    EXPECT_EQ(LockingSystemNames[4], "");
    LngEnv()->setLanguage(langEnglish, langEnglish);
    LockingSystemNames[1].clear();
    refreshVocabulary();
    EXPECT_EQ(LockingSystemNames[1], "System1");
    // Still German after the switch: the name was no longer empty, so the refresh left it alone.
    // Only name 1, cleared above, became "System1".
    EXPECT_EQ(LockingSystemNames[3], "Anlage3");
}

TEST_F(VocabularyTest, ConfiguredPersonTermIsTranslatedFromGerman)
{
    loadShipped(langGerman);
    // Adds one pair to the shipped texts; it must be there before the refresh that translates the
    // term.
    LngEnv()->loadFromText("DE=Mieter\r\nEN=Tenant");
    PersonsTermSetting = "Mieter";
    DepartmentTermSetting = "Wohnung";
    refreshVocabulary();
    EXPECT_EQ(HolderTerm.text, "Mieter");
    // Class 5 takes its caption from the configured person term, in the singular here and in the
    // plural below. The null store means that no class names are configured.
    EXPECT_EQ(getClassCaption(nullptr, 5, false).text, "Mieter");
    EXPECT_EQ(getHoldersCaption().text, "Mieter");
    EXPECT_EQ(DepartmentTerm.text, "Wohnung");
    LngEnv()->setLanguage(langEnglish, langEnglish);
    refreshVocabulary();
    EXPECT_EQ(getClassCaption(nullptr, 5, true).text, "Tenant");
    // Untranslatable: the configured word itself.
    EXPECT_EQ(DepartmentTerm.text, "Wohnung");
}

TEST_F(VocabularyTest, LockingSystemLabelFallsBackToSystemWhenTooLong)
{
    loadShipped(langGerman);
    EXPECT_EQ(getLockingSystemLabel().text, QStringLiteral("Schließanlage:"));
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(getLockingSystemLabel().text, "Locking system:");
    // 18 bytes: too long for a label.
    LngUnit::resetEnvironment();
    // With the environment just reset, these two entries, separated by the blank line, are the
    // only texts. The first translation is too long, so the label is built from the entry for
    // "System" instead.
    LngEnv()->loadFromText(QStringLiteral("DE=Schließanlage\r\nFR=Système de clés 1\r\n\r\nDE=System\r\nFR=Système"));
    LngEnv()->setLanguage(12, langEnglish);
    EXPECT_EQ(getLockingSystemLabel().text, QStringLiteral("Système:"));
}

TEST_F(VocabularyTest, DefaultClassCaptions)
{
    struct Case
    {
        int recordClass;
        bool plural;
        const char* german;
        const char* english;
    };
    // Class 99 stands for deleted records, and a class without a caption, such as 200, gets
    // "Class" and its number in both languages, marked langUnknown.
    const Case cases[] = {
        {1, true, "Benutzer", "Users"},
        {2, false, "Gebäude", "Building"},
        {3, true, "Türen", "Doors"},
        {4, true, "Schlüssel", "Keys"},
        {6, false, "Zylinder", "Cylinder"},
        {7, true, "Gruppen", "Groups"},
        {8, true, "Schränke", "Cabinets"},
        {9, true, "Schließanlage", "Locking system"},
        {12, false, "Einstellungen", "Settings"},
        {14, true, "Schlüsselbund", "Key bunch"},
        {61, false, "Grundriss", "Floor plan"},
        {62, false, "Komponente", "Component"},
        {99, true, "(gelöscht)", "(deleted)"},
        {200, false, "Class200", "Class200"},
    };
    loadShipped(langGerman);
    for (const Case& c : cases)
        EXPECT_EQ(getDefaultClassCaption(c.recordClass, c.plural).text, QString::fromUtf8(c.german)) << c.recordClass;
    LngEnv()->setLanguage(langEnglish, langEnglish);
    refreshVocabulary();
    // Without a store getClassCaption has no configured names to find and must give the built-in
    // captions.
    for (const Case& c : cases)
        EXPECT_EQ(getClassCaption(nullptr, c.recordClass, c.plural).text, QString::fromUtf8(c.english))
            << c.recordClass;
    EXPECT_EQ(getDefaultClassCaption(200, false).langId, langUnknown);

    QStringList captions;
    QList<int32_t> objects;
    // Each byte of the array is a class number. The "all" entry comes first with the largest
    // 32-bit number as its object, the "none" entry with 0, so neither can be taken for a class.
    // The second call starts both lists afresh.
    fillClassCaptionList(captions, objects, "alle", "", QByteArray("\x03\x04", 2), true);
    EXPECT_EQ(captions, (QStringList{"alle", "Doors", "Keys"}));
    EXPECT_EQ(objects, (QList<int32_t>{2147483647, 3, 4}));
    fillClassCaptionList(captions, objects, "", "keine", QByteArray("\x02", 1), false);
    EXPECT_EQ(captions, (QStringList{"keine", "Building"}));
    EXPECT_EQ(objects, (QList<int32_t>{0, 2}));
}

TEST(VocabularyPlain, TransferKindOfHolderKind)
{
    // Indexed by holder kind, and the numbers do not run in parallel: holder kind 5 (loss) gives
    // transfer kind 5, but 6 (defect) gives 4, and both a person and a key bunch give 2, the
    // issue. Kinds without a matching transfer, and 8 beyond the end, give 0.
    const int expected[OwnerTypeCount] = {0, 0, 0, 0, 2, 5, 4, 2};
    for (int kind = 0; kind < OwnerTypeCount; ++kind)
        EXPECT_EQ(mapTransferKindCode(kind), expected[kind]) << kind;
    EXPECT_EQ(mapTransferKindCode(8), 0);
    // Name1 is the singular and Name2 the plural; the language code is put in lower case, so "DE"
    // and "de" reach the same entry.
    EXPECT_EQ(classNameKey(5, false, "DE"), "Class5Name1de");
    EXPECT_EQ(classNameKey(255, true, "pt"), "Class255Name2pt");
}

class VocabularyStoreTest : public morvek::test::StoreFixture
{
protected:
    void SetUp() override
    {
        // The store is opened first and closed last, with the vocabulary reset inside that span.
        StoreFixture::SetUp();
        resetVocabulary();
    }
    void TearDown() override
    {
        resetVocabulary();
        StoreFixture::TearDown();
    }
};

TEST_F(VocabularyStoreTest, ConfiguredClassNamesPerLanguage)
{
    loadShipped(langGerman);
    ASSERT_TRUE(saveClassNames(m_db.get(), 4, "DE", "Medium", "", ProgramOwnWrite));
    EXPECT_EQ(getClassCaption(m_db.get(), 4, false), (TLngStrRec{"Medium", langFinal}));
    // No plural configured: the built-in one.
    EXPECT_EQ(getClassCaption(m_db.get(), 4, true).text, QStringLiteral("Schlüssel"));
    LngEnv()->setLanguage(langEnglish, langEnglish);
    // The name was saved for German only, so English falls back to the built-in caption.
    EXPECT_EQ(getClassCaption(m_db.get(), 4, false).text, "Key");

    // Saved to the file: a second store sees the names.
    auto other = openStore();
    QString singular, plural;
    EXPECT_TRUE(loadClassNames(other.get(), 4, "de", singular, plural));
    EXPECT_EQ(singular, "Medium");
    EXPECT_EQ(plural, "");
    EXPECT_FALSE(loadClassNames(other.get(), 4, "en", singular, plural));
    EXPECT_FALSE(loadClassNames(other.get(), 4, "", singular, plural));
    // An empty language code or a null store is refused with false, in saving as in loading.
    EXPECT_FALSE(saveClassNames(other.get(), 4, "", "x", "y", ProgramOwnWrite));
    EXPECT_FALSE(loadClassNames(nullptr, 4, "de", singular, plural));
    EXPECT_FALSE(saveClassNames(nullptr, 4, "de", "x", "y", ProgramOwnWrite));
}

TEST_F(VocabularyStoreTest, KeyTypeShortNameFromTheKeyRecord)
{
    loadShipped(langGerman);
    // The table has ten entries, so "9" is the last valid type and "10" already gives nothing, as
    // do a negative number, an empty value and a text that is no number.
    const std::pair<const char*, const char*> cases[] = {{"4", "HS"}, {"9", "M"}, {"0", ""}, {"10", ""},
                                                         {"x", ""},   {"", ""},   {"-1", ""}};
    for (const auto& [kt, name] : cases) {
        const int64_t key = m_db->newNamedRecord(4, "K", {});
        m_db->setValue(key, "kt", kt);
        EXPECT_EQ(getKeyTypeShortName(m_db.get(), key), name) << kt;
    }
}

} // namespace
