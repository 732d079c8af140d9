/*
 * Checks the texts under which records are shown: first the free helpers that join, split and
 * convert text, then the formatters the store runs for each record class. The fixture registers
 * the default formatters, and its tests create records and ask the store for their text in a given
 * style, a character that decides how the detail follows the name. The second fixture test swaps
 * in other formatters with setDisplayTextFunc. Date order, language and LockingSystemNames live
 * outside the store, so the tests set them themselves.
 */
#include "store/UnitMorvek100/DisplayTexts.h"

#include "foundation/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/store/StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace UnitMorvek100;

namespace {

TEST(DisplayTextUtilities, AppendAndSplitDetails)
{
    const QString door = QStringLiteral("Tür 1");
    const QString place = "EG / Haus A";
    // Brackets come after two blanks and are closed to match, while a tab is put in bare. Style 0
    // drops the detail, and an empty detail adds nothing, not even the separator.
    EXPECT_EQ(appendDetail(door, place, '('), QStringLiteral("Tür 1  (EG / Haus A)"));
    EXPECT_EQ(appendDetail(door, place, '['), QStringLiteral("Tür 1  [EG / Haus A]"));
    EXPECT_EQ(appendDetail(door, place, '\t'), QStringLiteral("Tür 1\tEG / Haus A"));
    EXPECT_EQ(appendDetail(door, place, 0), door);
    EXPECT_EQ(appendDetail(door, "", '('), door);

    // An empty name stays empty whatever the addition, so no bracket ever stands alone.
    EXPECT_EQ(appendBracketed("K", "7"), "K [7]");
    EXPECT_EQ(appendBracketed("K", ""), "K");
    EXPECT_EQ(appendBracketed("", "7"), "");

    struct Case
    {
        const char* text;
        const char* rest;
        const char* suffix;
    };
    // A suffix is split off only if the text ends in a closing bracket and white space stands
    // before the opening one, which is why "X[1]" stays whole. Only the last group goes: "a [b]
    // [c]" leaves "a [b]" and gives "c". The white space before the bracket is dropped with it.
    const Case cases[] = {
        {"Schlüssel 12 [A-3]", "Schlüssel 12", "A-3"},
        {"X[1]", "X[1]", ""},
        {"[1]", "[1]", ""},
        {"a [b] [c]", "a [b]", "c"},
        {"a  \t [x]", "a", "x"},
        {" []", "", ""},
        {"a [b", "a [b", ""},
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        // Filled beforehand to show that the suffix is emptied when there is nothing to split off,
        // not left over from an earlier call.
        QString suffix = "stale";
        splitBracketSuffix(text, suffix);
        EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
        EXPECT_EQ(suffix, QString::fromUtf8(c.suffix)) << c.text;
    }
}

TEST(DisplayTextUtilities, DateTimeTexts)
{
    ParamsUnit::setDateOrder("d.m.y");
    // Seconds are dropped and "9.05" is read as 09:05. If the part after the date is no valid
    // time, as with hour 25, the whole text comes back unchanged rather than half converted.
    const std::pair<const char*, const char*> cases[] = {
        {"2025-03-14 09:05:33", "14.03.2025 09:05"},
        {"2025-03-14 9.05", "14.03.2025 09:05"},
        {"2025-03-14", "14.03.2025"},
        {"2025-03-14   ", "14.03.2025"},
        {"2025-03-14 abc", "2025-03-14 abc"},
        {"2025-03-14 25:00", "2025-03-14 25:00"},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(formatDateTimeText(text), shown) << text;
    ParamsUnit::setDateOrder("y-m-d");
    EXPECT_EQ(formatDateTimeText("2025-03-14 09:05:33"), "2025-03-14 09:05");
    ParamsUnit::setDateOrder("d/m/y");
}

TEST(DisplayTextUtilities, BrTextsReplaceIdentifiersAndIdLists)
{
    // A break ends an item, so one trailing break adds nothing, but "a<BR><BR>" holds a second,
    // empty item and gives "a,". With true such empty items are left out. Case does not matter,
    // and an item with a blank in it is quoted.
    EXPECT_EQ(brTextToCommaText("a<br>b<BR>", false), "a,b");
    EXPECT_EQ(brTextToCommaText("a<BR><BR>", true), "a");
    EXPECT_EQ(brTextToCommaText("a<BR><BR>", false), "a,");
    EXPECT_EQ(brTextToCommaText("<BR> <bR>", true), "");
    EXPECT_EQ(brTextToCommaText("x y<Br>z", false), "\"x y\",z");
    EXPECT_EQ(brTextToCommaText("", false), "");

    QString text = "banana";
    // Searching restarts from the front, so turning a into aa would find a new a for ever. A
    // replacement that contains the search text is therefore refused, as is an empty search text.
    replaceAllText(text, "a", "aa");
    EXPECT_EQ(text, "banana");
    replaceAllText(text, "", "x");
    EXPECT_EQ(text, "banana");
    replaceAllText(text, "an", "");
    EXPECT_EQ(text, "ba");
    // Searching starts again from the front: the join made by a replacement is replaced too.
    text = "aaab";
    // Goes from "aaab" to "aab", then "ab", then "b"; a single pass would stop at "aab".
    replaceAllText(text, "ab", "b");
    EXPECT_EQ(text, "b");

    // Hyphen, underscore and slash become dots, blanks and tabs vanish, and other characters such
    // as ü and € are kept.
    EXPECT_EQ(makeSafeIdentifier(QStringLiteral("Tür 1/2")), QStringLiteral("Tür1.2"));
    EXPECT_EQ(makeSafeIdentifier(QStringLiteral("a-b_c\td€")), QStringLiteral("a.b.cd€"));

    TItemList ids;
    // Must be gone after parsing, since the list is replaced. Of the items only positive numbers
    // are taken, in their order and with duplicates: x, -2 and the empty item are skipped, and 3
    // appears twice.
    ids.add(99);
    parseIdList("3;x;-2;;7;3", ids);
    EXPECT_EQ(ids.ids(), (std::vector<int64_t>{3, 7, 3}));
}

TEST(DisplayTextUtilities, SecondsOfDayAndOnlineInstructions)
{
    morvek::test::ScopedUi ui;
    ui.clock.setNow(QDateTime(QDate(2025, 6, 1), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(secondsOfDayUtc(), 3 * 3600 + 4 * 60 + 5);

    LngUnit::resetEnvironment();
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    QString opened;
    openOnlineInstructions(); // no opener installed: nothing happens
    setInternetLinkOpener([&opened](const QString& url) { opened = url; });
    openOnlineInstructions();
    // The opener holds a reference to the local string, so it has to be taken out before the test
    // returns.
    setInternetLinkOpener({});
    EXPECT_EQ(opened, "https://www.velmo.example/morvek/instructions");
    LngUnit::resetEnvironment();
}

// Records of every class the default formatters serve, in a store with them registered.
class DisplayFormattersTest : public morvek::test::StoreFixture
{
protected:
    void SetUp() override
    {
        // Runs first because the formatters are registered on the store behind m_db. The names are
        // global and not part of that store, so they are cleared here and again in TearDown to
        // keep them from reaching other tests.
        StoreFixture::SetUp();
        for (QString& n : LockingSystemNames)
            n.clear();
        LockingSystemNames[2] = QStringLiteral("Süd");
        registerDefaultFormatters(*m_db);
    }
    void TearDown() override
    {
        for (QString& n : LockingSystemNames)
            n.clear();
        StoreFixture::TearDown();
    }
    QString shown(int64_t id, char style) { return QString::fromUtf8(m_db->getDisplayText(id, false, style)); }
};

TEST_F(DisplayFormattersTest, DefaultsByClass)
{
    const int64_t building = record(2, {{"n", "Haus A"}, {"n2", "7"}});
    EXPECT_EQ(QString::fromUtf8(m_db->getCachedName(building)), "Haus A [7]");

    const int64_t door = record(3, {{"n", QStringLiteral("Tür 1")}, {"flr", "EG"}});
    m_db->link(door, building, 3, 2);
    EXPECT_EQ(shown(door, '('), QStringLiteral("Tür 1  (EG / Haus A [7])"));
    EXPECT_EQ(shown(door, 0), QStringLiteral("Tür 1"));
    // The display cache uses TAB.
    m_db->refreshAllCachedTexts();
    EXPECT_EQ(QString::fromUtf8(m_db->getCachedDisplayText(door, false)), QStringLiteral("Tür 1\tEG / Haus A [7]"));
    // Floor and building are joined by a slash only when both exist; the two doors here each lack
    // one and show the other alone.
    const int64_t doorNoFloor = record(3, {{"n", "Tor"}});
    m_db->link(doorNoFloor, building, 3, 2);
    EXPECT_EQ(shown(doorNoFloor, '['), "Tor  [Haus A [7]]");
    const int64_t doorOnlyFloor = record(3, {{"n", "Keller"}, {"flr", "UG"}});
    EXPECT_EQ(shown(doorOnlyFloor, '('), "Keller  (UG)");

    const int64_t key = record(4, {{"n", "S1"}, {"n2", "12"}, {"ks", "2"}});
    EXPECT_EQ(shown(key, '('), QStringLiteral("S1 [12]  (Süd)"));
    // No name is set for system 750, so the key shows no detail at all, not an empty pair of
    // brackets.
    const int64_t keyNoSystem = record(4, {{"n", "S2"}, {"ks", "750"}});
    EXPECT_EQ(shown(keyNoSystem, '('), "S2");

    // A building's own system shows the building's name.
    const int64_t cylinder = record(6, {{"n", "Z1"}, {"ks", QString::number(1001 + building)}});
    // ks is 1001 plus the building's id, so the text is taken from that building's record,
    // including its bracketed n2, and not from LockingSystemNames.
    EXPECT_EQ(shown(cylinder, '\t'), "Z1\tHaus A [7]");
    const int64_t group = record(7, {{"n", "G"}, {"ks", "2"}});
    EXPECT_EQ(shown(group, '('), QStringLiteral("G  (Süd)"));

    const int64_t person = record(5, {{"n", "Meier"}, {"Abt", "Einkauf"}, {"Nr", "17"}, {"Firm", "Velmo"}});
    EXPECT_EQ(shown(person, '\t'), "Meier\tEinkauf/17");
    // Unlike doors and keys, a person gets round brackets after one blank in this style, and keeps
    // the detail even in style 0; only the tab style differs. The company is not shown.
    EXPECT_EQ(shown(person, '['), "Meier (Einkauf/17)");
    EXPECT_EQ(shown(person, 0), "Meier (Einkauf/17)");
}

TEST_F(DisplayFormattersTest, OtherFormattersByChoice)
{
    const int64_t building = record(2, {{"n", "Haus B"}});
    const int64_t cylinder = record(6, {{"n", "Z9"}, {"ks", QString::number(1001 + building)}});
    const int64_t key = record(4, {{"n", "S1"}, {"n2", "3"}, {"k603", "A-B"}, {"area", "Nord"}});
    m_db->link(key, cylinder, 4, 6);
    const int64_t keyNoCylinder = record(4, {{"n", "S0"}});

    struct Case
    {
        DisplayFormatterFn fn;
        int64_t id;
        char style;
        const char* text;
    };
    // keyWithCylinder follows two steps, from the key to its linked cylinder and from there to the
    // building named by the cylinder's ks. Where the wanted detail is missing, as the system is
    // for this key, only the name remains.
    const Case keyCases[] = {
        {keyWithCylinder, key, '(', "S1 [3]  (Z9 : Haus B)"},
        {keyWithCylinder, keyNoCylinder, '(', "S0"},
        {keyWithLockingCode, key, '[', "S1 [3]  [A-B]"},
        {keyWithArea, key, '\t', "S1 [3]\tNord"},
        {keyWithSystem, key, '(', "S1 [3]"},
        {recordWithLockingCode, key, ';', "S1 [3];A-B"},
    };
    for (const Case& c : keyCases) {
        QByteArray text;
        m_db->setDisplayTextFunc(4, bindFormatter(*m_db, c.fn));
        EXPECT_EQ(QString::fromUtf8(m_db->getDisplayText(c.id, false, c.style)), c.text) << c.text;
    }

    // The key's unpacked record stays intact while the formatter reads the cylinder.
    m_db->setDisplayTextFunc(4, bindFormatter(*m_db, keyWithCylinder));
    m_db->setValue(key, "r", "note");
    m_db->refreshCachedRecordTexts();
    EXPECT_EQ(m_db->cachedId(), key);
    EXPECT_EQ(m_db->getRemark(key), "note");
    EXPECT_EQ(QString::fromUtf8(m_db->getCachedDisplayText(key, false)), "S1 [3]\tZ9 : Haus B");

    const int64_t meier = record(5, {{"n", "Meier"}, {"Nr", "17"}});
    const int64_t schulz = record(5, {{"n", "Schulz"}, {"Abt", "IT"}, {"Firm", "Velmo"}});
    const int64_t nameless = record(5, {{"Abt", "IT"}, {"Nr", "3"}});
    // personByDepartment puts the department in front and falls back to the number in brackets;
    // personByNumber does the reverse. Without a name both give an empty text, even though a
    // department and a number are there.
    const Case personCases[] = {
        {personByDepartment, meier, 0, "Meier (17)"},
        {personByDepartment, schulz, '\t', "IT: Schulz"},
        {personByDepartment, nameless, 0, ""},
        {personByNumber, meier, 0, "17: Meier"},
        {personByNumber, schulz, 0, "Schulz (IT)"},
        {personByNumber, nameless, 0, ""},
        {personWithCompany, schulz, '(', "Schulz (Velmo)"},
        {personWithCompany, meier, '(', "Meier"},
        {personWithDepartment, meier, '\t', "Meier\t17"},
    };
    for (const Case& c : personCases) {
        // Replaces the formatter of class 5 for the whole store, so every row sets its own before
        // asking for the text.
        m_db->setDisplayTextFunc(5, bindFormatter(*m_db, c.fn));
        EXPECT_EQ(QString::fromUtf8(m_db->getDisplayText(c.id, false, c.style)), c.text) << c.text;
    }
}

} // namespace
