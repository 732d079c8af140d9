/*
 * Checks how the table of items a person holds is filled, both from stored records and from a list
 * of transfers, and how stored column lists are read. The fixture supplies the database and a
 * person; the tests add records, call a fill method and compare the cells as plain text. Rows are
 * compared by position, so the order of rows and columns is part of what is checked. Expected
 * dates and item names come from the program's own conversion and name lookup instead of being
 * spelled out.
 */
#include "printing/ItemTableOfAPersonUnit.h"

#include "foundation/ParamsUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/printing/PrintingFixture.h"

namespace morvek::test {
namespace {

using namespace ItemTableOfAPersonUnit;

// A null row gives an empty list, so a missing row shows up as a failed comparison and not as a
// crash.
QStringList rowTexts(const TTable& table, int32_t row)
{
    QStringList texts;
    const TTableRow* r = table.at(row);
    for (int32_t i = 0; r && i < r->count(); ++i)
        texts << r->getCellText(i);
    return texts;
}

QString display(const char* iso)
{
    QString text;
    ParamsUnit::isoToDisplayDate(text, QString::fromLatin1(iso));
    return text;
}

TEST(ItemColumnCodes, StoredListsReadInTextOrder)
{
    // The last digit runs on past 9 into letters: "100000C" gives 12 and "100000I" gives 18.
    // Blanks around an item and the empty item after a trailing semicolon do no harm, and the
    // order of the text is kept, not sorted.
    const struct
    {
        const char* text;
        QList<int32_t> codes;
    } cases[] = {
        {"1000001", {1}},
        {"100000C;zz;1000001", {12, 1}}, // an item that is no number is skipped
        {"100000I; 1000002 ;", {18, 2}},
        {"C;1", {}}, // codes without the bit are not columns
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseColumnCodes(QString::fromLatin1(c.text)), c.codes) << c.text;
    EXPECT_EQ(columnCodeText(1), QStringLiteral("1000001"));
    // Writing and reading are checked against each other here, with a code above 9.
    EXPECT_EQ(parseColumnCodes(columnCodeText(17)), QList<int32_t>{17});
}

class ItemTableTest : public PrintingFixture
{
protected:
    // A bunch with two keys on it, held by the person; a second key reported lost by the person.
    void addBunchAndLostKey()
    {
        bunch = add(14, QByteArrayLiteral("Bund Technik"));
        keyA = add(4, QByteArrayLiteral("Schlüssel A"));
        keyB = add(4, QByteArrayLiteral("Schlüssel B"));
        lostKey = add(4, QByteArrayLiteral("Schlüssel Verloren"));
        link(bunch, keyA);
        link(bunch, keyB);
        link(person, bunch);
        link(person, lostKey);
        // The person's id replaces %1, and the sixth part after the equals sign is the copy id the
        // tests expect in the table: B-1 here, L-3 for the lost key. The keys on the bunch get no
        // such record here.
        setField(bunch, "own", QStringLiteral("E%1=1|2024-04-01||||B-1").arg(person));
        setField(lostKey, "own", QStringLiteral("F%1=1|2024-02-01|||V-9|L-3").arg(person));
    }
    // These ids stay 0 until addBunchAndLostKey has run.
    int64_t bunch = 0, keyA = 0, keyB = 0, lostKey = 0;
};

TEST_F(ItemTableTest, StoredColumnsGiveHeaderAndCellsInTheirOrder)
{
    addPossession(QStringLiteral("Meier"), QStringLiteral("Vertretung"));
    // The link is what lists the key: the next test adds a possession without it and gets no row
    // for that key.
    link(person, key);
    TItemTableOfAPerson table;
    // The list reads as columns 12, 1, 2, 5, 10 and 11, with "zz" dropped, hence the six cells
    // expected below. The first three flags ask for the header, the content of bunches and the
    // lost keys.
    table.fillForPerson(person, QStringLiteral("100000C;zz;1000001;1000002;1000005;100000A;100000B"), true, false,
                        false, true, TItemTableOfAPerson::TNaming::Document);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.firstDataRow, 1);
    EXPECT_EQ(table.at(0)->kind, rkHeader);
    EXPECT_EQ(rowTexts(table, 0).mid(0, 2),
              (QStringList{UnitMorvek100::getDoorCaption().text, UnitMorvek100::getKeyCaption().text}));
    EXPECT_EQ(
        rowTexts(table, 1),
        (QStringList{QString::fromUtf8("Tür Büro 1.07"), QString::fromUtf8("Schlüssel Süd 12"), QStringLiteral("A-7"),
                     display("2024-03-05"), QStringLiteral("D-1"), QStringLiteral("Vertretung")}));
    const auto* possession = dynamic_cast<const TOwnerInfo*>(table.at(1)->linkedObject());
    // The cast gives null if the row is linked to an object of another type, so this must stop the
    // test before holderId is read.
    ASSERT_NE(possession, nullptr);
    EXPECT_EQ(possession->holderId, person);

    // Without a person only the header is made, and only when asked for.
    table.fillForPerson(0, QStringLiteral("1000001"), true, false, false, true, TItemTableOfAPerson::TNaming::Document);
    // The table still held two rows from the first fill, so a count of 1 also shows that filling
    // starts afresh.
    EXPECT_EQ(table.count(), 1);
    table.fillForPerson(0, QStringLiteral("1000001"), false, false, false, true, TItemTableOfAPerson::TNaming::Document);
    EXPECT_EQ(table.count(), 0);
}

TEST_F(ItemTableTest, BunchContentAndLostKeysOnlyWhenAskedFor)
{
    addPossession(QStringLiteral("Meier"), QString());
    addBunchAndLostKey();
    const QString columns = QStringLiteral("1000001;1000002");
    const QString bunchName = QString::fromUtf8(db().getCachedName(bunch));
    TItemTableOfAPerson table;

    table.fillForPerson(person, columns, false, false, false, true, TItemTableOfAPerson::TNaming::Document);
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(rowTexts(table, 0), (QStringList{bunchName, QStringLiteral("B-1")}));

    table.fillForPerson(person, columns, false, true, false, true, TItemTableOfAPerson::TNaming::Document);
    ASSERT_EQ(table.count(), 3);
    // The " > " mark takes a cell of its own, so two columns give three cells. B-1 is the copy id
    // of the bunch, repeated for the key on it.
    EXPECT_EQ(rowTexts(table, 1),
              (QStringList{QStringLiteral(" > "), QString::fromUtf8(db().getCachedName(keyA)), QStringLiteral("B-1")}));
    EXPECT_EQ(rowTexts(table, 2).mid(0, 2),
              (QStringList{QStringLiteral(" > "), QString::fromUtf8(db().getCachedName(keyB))}));

    table.fillForPerson(person, columns, false, false, true, true, TItemTableOfAPerson::TNaming::Document);
    // The bunch is still listed, and the lost key comes before it.
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(rowTexts(table, 0), (QStringList{QString::fromUtf8(db().getCachedName(lostKey)), QStringLiteral("L-3")}));
}

TEST_F(ItemTableTest, TransfersListTheirItemsWithReturnDates)
{
    addPossession(QStringLiteral("Meier"), QString());
    addBunchAndLostKey();
    TDoneTransfersList transfers;
    transfers.personId = person;
    // The transfer list names only the bunch; its keys are left for the table to find through
    // their links.
    TDoneTransfer* t = transfers.addTransfer(bunch, QUuid::createUuid(), QString());
    t->copyId = QStringLiteral("B-1");
    t->count = 2;
    t->date = ParamsUnit::parseDateText(QStringLiteral("2024-04-01"), true, false);
    t->returnDate = ParamsUnit::parseDateText(QStringLiteral("2024-05-02"), true, false);

    TItemTableOfAPerson table;
    table.fillFromTransfers(nullptr, true, true, true);
    EXPECT_EQ(table.count(), 0);
    table.fillFromTransfers(&transfers, true, true, true);
    EXPECT_EQ(table.personId, person);
    // One header, one row for the bunch and one for each of its two keys; the lost key is not part
    // of the transfer and stays out.
    ASSERT_EQ(table.count(), 4);
    EXPECT_EQ(rowTexts(table, 0).size(), 6);
    EXPECT_EQ(rowTexts(table, 0).last(), QString::fromUtf8("Rückgabe"));
    const QString bunchName = QString::fromUtf8(db().getCachedName(bunch));
    EXPECT_EQ(rowTexts(table, 1), (QStringList{bunchName, QStringLiteral("B-1"), QString(), QStringLiteral("2"),
                                               display("2024-04-01"), display("2024-05-02")}));
    // Keys on the bunch: no copy id, no quantity, the same dates.
    EXPECT_EQ(rowTexts(table, 2),
              (QStringList{QStringLiteral(" > "), QString::fromUtf8(db().getCachedName(keyA)), QString(), QString(),
                           QString(), display("2024-04-01"), display("2024-05-02")}));
}

} // namespace
} // namespace morvek::test
