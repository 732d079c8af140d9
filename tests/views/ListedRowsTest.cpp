// The rows of the keys-and-holders table and of the relations list on a small campus, compared with the rows
// these lists showed for the same data when they were written down (tests/data/views/listed-rows.txt): texts,
// hidden and bold cells, order, the rows each relations sort gives and the duplicates the list drops.

#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/RecordClasses.h"
#include "tests/tools/ToolsFixture.h"
#include "views/KeysHoldersUnit.h"
#include "views/RelationsUnit.h"

#include <QFile>
#include <QMap>

namespace morvek::test {
namespace {

using namespace RelationsUnit;

// Three buildings with doors of the same names, cylinders on several doors, keys reaching doors directly,
// through cylinders and as the master key of their system, persons with shared names (also in other case)
// holding many keys each, lost and defect holdings, and keys without doors or holders.
class ListedRowsTest : public SourceTreeFixture
{
protected:
    void SetUp() override
    {
        SourceTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LoadFieldsCsv(Fields(), true));
        makeCampus();
    }
    void TearDown() override { SourceTreeFixture::TearDown(); }

    int64_t record(int recordClass, const QString& name) { return db().newNamedRecord(recordClass, name.toUtf8(), {}); }
    void link(int64_t a, int64_t b) { db().link(a, b, db().classOfId(a), db().classOfId(b)); }

    void makeCampus()
    {
        using namespace RecordClass;
        const int64_t system = record(LockingSystem, QStringLiteral("Anlage Campus"));
        const QByteArray ks = QByteArray::number(static_cast<qlonglong>(system));
        const std::vector<int64_t> buildings{record(Building, QStringLiteral("Haus Nord")),
                                             record(Building, QStringLiteral("Haus Süd")),
                                             record(Building, QStringLiteral("haus nord"))};
        const QStringList doorNames{"Büro 1", "Labor", "büro 1", "Flur", "Ärztezimmer"};
        std::vector<int64_t> doors;
        for (int i = 0; i < 11; ++i) {
            const int64_t door = record(Door, doorNames[i % doorNames.size()]);
            db().setValue(door, "ks", ks);
            db().setValue(door, "rom", QByteArray::number(100 + (i * 7) % 5));
            if (i != 10)
                link(door, buildings[static_cast<size_t>(i % 3)]);
            doors.push_back(door);
        }
        std::vector<int64_t> cylinders;
        for (int i = 0; i < 7; ++i) {
            const int64_t cylinder = record(Cylinder, QStringLiteral("Z %1").arg(i % 5));
            db().setValue(cylinder, "ks", ks);
            link(cylinder, doors[static_cast<size_t>((i * 3) % 11)]);
            if (i % 2 == 0)
                link(cylinder, doors[static_cast<size_t>((i * 3 + 4) % 11)]);
            cylinders.push_back(cylinder);
        }
        const QStringList personNames{"Anna Alt", "Ömer Öz", "anna alt", "Bert Bau", "Zoë Zu", "Anna Alt"};
        const QStringList departments{"Technik", "Verwaltung", ""};
        std::vector<int64_t> persons;
        for (int i = 0; i < 9; ++i) {
            const int64_t person = record(Person, personNames[i % personNames.size()]);
            db().setValue(person, "Abt", departments[i % 3].toUtf8());
            db().setValue(person, "Nr", QByteArray::number(i % 4));
            if (i % 4 != 3)
                link(person, buildings[static_cast<size_t>(i % 3)]);
            persons.push_back(person);
        }
        const QStringList keyNames{"S 1", "s 1", "HS Nord", "S 2", "Ärzte", "S 1"};
        const QStringList dates{"2024-03-01", "1.3.24", "2023-12-31", "2024-03-01", ""};
        const QStringList copies{"007", "7", "-7", "", "-", "12"};
        for (int k = 0; k < 10; ++k) {
            const int64_t key = record(Key, keyNames[k % keyNames.size()]);
            db().setValue(key, "ks", ks);
            db().setValue(key, "kt", k == 2 ? "5" : QByteArray::number(k % 4));
            db().setValue(key, "cnt", QByteArray::number(k % 3));
            db().setValue(key, "total", k == 4 ? QByteArray() : QByteArray::number(k + 2));
            // Key 2 is the system's master key; keys 8 and 9 reach no door.
            if (k < 8 && k != 2) {
                link(key, cylinders[static_cast<size_t>(k % 7)]);
                if (k % 3 == 0)
                    link(key, doors[static_cast<size_t>((k * 5) % 11)]);
                if (k % 4 == 1)
                    link(key, cylinders[static_cast<size_t>((k + 3) % 7)]);
            }
            QStringList entries;
            // Key 9 has no holder; the others several, some twice.
            for (int p = 0; p < 9 && k != 9; ++p)
                if ((p * 7 + k) % 3 != 0)
                    entries << QStringLiteral("E%1=%2|%3||Nr %4||%5")
                                   .arg(persons[static_cast<size_t>(p)])
                                   .arg(1 + (p + k) % 2)
                                   .arg(dates[(p + k) % dates.size()])
                                   .arg(p)
                                   .arg(copies[(p * k) % copies.size()]);
            if (k % 3 == 1)
                entries << QStringLiteral("F%1=1|2024-01-05|||A-3|-").arg(persons[static_cast<size_t>(k % 9)]);
            if (k % 4 == 0)
                entries << QStringLiteral("G0=1|2024-01-06|||A-4|");
            db().setValue(key, "own", entries.join(QLatin1Char(';')).toUtf8());
        }
        db().setValue(bunch, "own",
                      QStringLiteral("E%1=1|2024-02-02|||B-1|3;E%2=1|2024-02-03|||B-2|")
                          .arg(persons[1])
                          .arg(persons[4])
                          .toUtf8());
    }

    // The file's sections: a line "# name" starts one, the lines after it are its rows.
    static QMap<QString, QStringList> expectedSections()
    {
        QMap<QString, QStringList> sections;
        QFile file(QStringLiteral(MORVEK_TEST_DATA "/views/listed-rows.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return sections;
        QString current;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("# ")))
                current = line.mid(2);
            else if (!current.isEmpty() && !line.isEmpty())
                sections[current] << line;
        }
        return sections;
    }

    static void compare(const QMap<QString, QStringList>& expected, const QString& name, const QStringList& rows)
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(expected.contains(name));
        const QStringList& want = expected[name];
        for (qsizetype i = 0; i < std::min(want.size(), rows.size()); ++i)
            ASSERT_EQ(rows[i].toStdString(), want[i].toStdString()) << "row " << i;
        EXPECT_EQ(rows.size(), want.size());
    }

    // Each cell as shown: its text, and "*" for bold, "~" for hidden, ">" for right-aligned, before it.
    static QStringList tableRows(const TTable& table)
    {
        // The header's captions belong to the language file; the rows below them are what the table makes.
        QStringList rows;
        for (int r = 1; r < table.count(); ++r) {
            QStringList cells;
            for (int c = 0; c < KeysAndHoldersTableUnit::ColumnCount; ++c) {
                const TTableCell* cell = table.getCell(c, r);
                if (!cell) {
                    cells << QString();
                    continue;
                }
                QString marks;
                marks += cell->bold ? QStringLiteral("*") : QString();
                marks += cell->hidden ? QStringLiteral("~") : QString();
                marks += cell->isRightAligned() ? QStringLiteral(">") : QString();
                cells << marks + QString::number(cell->kind) + QLatin1Char(':') + cell->getText();
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Each lead with and without the doors' columns: the rows (relation and cells), and the relations in the order
    // of each column's sort, which keeps every row with its relation.
    static void compareRelations(const QMap<QString, QStringList>& expected, const QString& prefix,
                                 const std::map<int, std::vector<TRelationColumn>>& all)
    {
        using namespace RecordClass;
        for (const auto& [recordClass, columns] : all)
            for (const TRelationColumn& column : columns)
                ASSERT_NE(column.field, nullptr) << recordClass;
        std::vector<TRelationRec> relations = collectRelations();
        ASSERT_FALSE(relations.empty());
        for (const bool withDoors : {true, false})
            for (const int lead : {Key, Person, Cylinder, Door}) {
                std::vector<TRelationColumn> columns;
                int leadingColumns = 0;
                for (int recordClass : classOrder(lead)) {
                    if (recordClass != lead && recordClass == Door && !withDoors)
                        continue;
                    columns.insert(columns.end(), all.at(recordClass).begin(), all.at(recordClass).end());
                    if (recordClass == lead)
                        leadingColumns = static_cast<int>(columns.size());
                }
                const QString name =
                    prefix + QStringLiteral(" led by %1%2").arg(lead).arg(withDoors ? "" : " without doors");
                TRelationListing listing = listRelations(relations, lead, columns, leadingColumns);
                QStringList rows;
                for (size_t r = 0; r < listing.rowCount(); ++r)
                    rows << QString::number(listing.relationOfRow[r]) + QLatin1Char(':') +
                                listing.rowCells(r).join(QLatin1Char('|'));
                compare(expected, name, rows);
                // Each column's sort: the relations in their new order.
                QStringList sorts;
                for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
                    TRelationListing sorted = listing;
                    sortBlocks(sorted, column);
                    QStringList order;
                    for (size_t index : sorted.relationOfRow)
                        order << QString::number(index);
                    sorts << QStringLiteral("%1: %2").arg(column).arg(order.join(QLatin1Char(',')));
                    for (size_t r = 0; r < sorted.rowCount(); ++r)
                        ASSERT_EQ(sorted.rowCells(r),
                                  listing.rowCells(static_cast<size_t>(std::find(listing.relationOfRow.begin(),
                                                                                 listing.relationOfRow.end(),
                                                                                 sorted.relationOfRow[r]) -
                                                                       listing.relationOfRow.begin())))
                            << "a row keeps its relation";
                }
                compare(expected, name + QStringLiteral(" sorted"), sorts);
            }
    }

    static TRelationColumn columnOf(int recordClass, const char* dbField)
    {
        return {Fields().findByDbField(recordClass, QString::fromLatin1(dbField)), recordClass};
    }
};

// The window's rows: each refers to its key and holder, the person order sorts on keys made once per holder, the
// repeats are marked as the rows are shown. Laid out as a table, they are the rows the table showed.
TEST_F(ListedRowsTest, KeysAndHoldersRowsStayAsTheyWere)
{
    using namespace KeysAndHoldersTableUnit;
    const QMap<QString, QStringList> expected = expectedSections();
    struct Case
    {
        const char* name;
        bool byHolders, withLostAndDefect, departmentFilter;
    };
    for (const Case& c : {Case{"keys by key", false, true, false}, Case{"keys by holder", true, true, false},
                          Case{"keys without lost and defect", false, false, false},
                          Case{"keys of Technik by holder", true, true, true}}) {
        TKeysAndHoldersRows rows;
        ASSERT_TRUE(rows.collect(AllSystems, c.withLostAndDefect, c.departmentFilter, QStringLiteral("Technik")));
        if (c.byHolders)
            rows.sortByHolders();
        TTable table;
        rows.fillTable(&table, true);
        compare(expected, QString::fromLatin1(c.name), tableRows(table));
    }
}

TEST_F(ListedRowsTest, RelationsRowsSortsAndDroppedDuplicatesStayAsTheyWere)
{
    using namespace RecordClass;
    // Every class with names and a second field; then without the doors' columns, so that rows differing
    // only in the door are dropped.
    compareRelations(expectedSections(), QStringLiteral("relations"),
                     {{Key, {columnOf(Key, "n"), columnOf(Key, "kt")}},
                      {Person, {columnOf(Person, "DbID"), columnOf(Person, "n"), columnOf(Person, "Abt")}},
                      {Cylinder, {columnOf(Cylinder, "n")}},
                      {Door, {columnOf(Door, "n"), columnOf(Door, "rom")}}});
}

// Master keys over a hierarchy of groups: a top group whose sub-groups are linked on it alone (as the groups page
// links them), one of them linked back to the top and to a sibling, reaching cylinders of doors in every building;
// a master key of the top group and a group key of a sub-group, both held by persons of shared names, so many
// rows repeat once the doors' columns are left out.
TEST_F(ListedRowsTest, RelationsOfMasterKeysOverGroupsStayAsTheyWere)
{
    using namespace RecordClass;
    TItemList cylinders, persons;
    db().getActiveIdsOfClass(Cylinder, &cylinders);
    db().getActiveIdsOfClass(Person, &persons);
    const auto cylinder = [&](int i) { return cylinders.ids()[static_cast<size_t>(i % cylinders.count())]; };
    const auto person = [&](int i) { return persons.ids()[static_cast<size_t>(i % persons.count())]; };
    const int64_t top = record(Group, QStringLiteral("Haus gesamt"));
    const int64_t west = record(Group, QStringLiteral("Flügel West"));
    const int64_t east = record(Group, QStringLiteral("Flügel Ost"));
    const int64_t floor = record(Group, QStringLiteral("1. OG"));
    for (const auto& [parent, sub] :
         std::vector<std::pair<int64_t, int64_t>>{{top, west}, {top, east}, {east, floor}, {east, top}, {east, west}})
        db().addLinkOneWay(parent, sub, Group);
    for (const auto& [group, cylinderIndexes] :
         std::vector<std::pair<int64_t, std::vector<int>>>{{west, {0, 2}}, {east, {3, 2}}, {floor, {5, 6, 1}}})
        for (int i : cylinderIndexes)
            link(group, cylinder(i));
    const int64_t master = record(Key, QStringLiteral("HS Haus"));
    const int64_t groupKey = record(Key, QStringLiteral("GS Ost"));
    db().setValue(master, "kt", "4");
    db().setValue(groupKey, "kt", "2");
    link(master, top);
    link(groupKey, east);
    QStringList masterHolders, groupHolders;
    for (int p : {0, 2, 5, 3})
        masterHolders << QStringLiteral("E%1=1|2024-04-01").arg(person(p));
    for (int p : {5, 0, 7})
        groupHolders << QStringLiteral("E%1=1|2024-04-02").arg(person(p));
    groupHolders << QStringLiteral("F%1=1|2024-04-03").arg(person(1));
    db().setValue(master, "own", masterHolders.join(QLatin1Char(';')).toUtf8());
    db().setValue(groupKey, "own", groupHolders.join(QLatin1Char(';')).toUtf8());
    compareRelations(expectedSections(), QStringLiteral("master keys"),
                     {{Key, {columnOf(Key, "n")}},
                      {Person, {columnOf(Person, "n")}},
                      {Cylinder, {columnOf(Cylinder, "n")}},
                      {Door, {columnOf(Door, "n")}}});
}

} // namespace
} // namespace morvek::test
