#include "exchange/ImportRules.h"

#include "exchange/ImportJournalUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/WaitPanel.h"
#include "store/HolderUnit.h"
#include "store/LogFilesUnit.h"
#include "tests/exchange/ImportFixture.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/support/StoreWorker.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace morvek::test;
using ImportUnit::TImportOptions;

namespace {

constexpr int Marker = ImportUnit::RepeatMarker;

class ImportRulesTest : public ImportFixture
{
protected:
    // The handover lines of the history: kind and date of each.
    QStringList transfers() const
    {
        QStringList out;
        QDir dir(folder());
        for (const QString& f : dir.entryList({QStringLiteral("Log*.vlg")}, QDir::Files, QDir::Name)) {
            for (QByteArray l : readFile(dir.filePath(f)).split('\n')) {
                l.chop(l.endsWith('\r') ? 1 : 0);
                const QByteArray text = LogFilesUnit::decodeLineText(l).toUtf8();
                if (!text.startsWith("a=Trans"))
                    continue;
                QString kind, date;
                for (const QByteArray& item : BasicsUnit::parseCommaTextBytes(text)) {
                    if (item.startsWith("a="))
                        kind = QString::fromUtf8(item.mid(2));
                    else if (item.startsWith("d="))
                        date = QString::fromUtf8(item.mid(2, 10));
                }
                out << kind + QLatin1Char(' ') + date;
            }
        }
        return out;
    }
    TImportOptions transferOptions()
    {
        TImportOptions o;
        o.kind = 15;
        o.dateFormat = QStringLiteral("DD.MM.YYYY");
        return o;
    }
    // A key with n pieces, all of them in stock.
    int64_t countedKey(const QByteArray& name, int n)
    {
        const int64_t key = add(4, name);
        db().setValue(key, "cnt", QByteArray::number(n));
        db().setValue(key, "total", QByteArray::number(n));
        return key;
    }
    // An issue booked as the handover window books it.
    bool issue(int64_t key, int64_t person, int32_t count, YmdDate date)
    {
        TTransferOrder order;
        order.kind = tmIssue;
        order.itemId = key;
        order.source = {UnitMorvek100::owStandardStorage, 0};
        order.destination = {UnitMorvek100::owAPerson, person};
        order.count = count;
        order.factor = -1;
        order.date = date;
        return order.execute();
    }
};

class SilentCancelPanel : public platform::WaitPanel
{
public:
    bool cancelled() const override { return true; }
};

} // namespace

TEST(ImportJournalUnit, PersonNamesMatchTurnedAndSpacedNames)
{
    const struct
    {
        const char* stored;
        const char* table;
        bool match;
    } cases[] = {
        {"Hans Müller", "Müller, Hans", true},
        {"Müller, Hans", "Hans Müller", true},
        {"Hans Müller", "Müller Hans", true},
        {"hans  müller", "HANS MÜLLER", true},
        {"Hans Müller", "Hans Meier", false},
        {"Müller", "Hans Müller", false},
        {"Anna Maria Weber", "Weber, Anna Maria", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportJournalUnit::personNamesMatch(QString::fromUtf8(c.stored), QString::fromUtf8(c.table)), c.match)
            << c.stored << " / " << c.table;
}

namespace {

QString upperPlain(const QString& text)
{
    return text.toUpper().remove(QRegularExpression(QStringLiteral("[ ./-]")));
}

struct TCandidate
{
    int64_t id;
    QString name, name2;
    QString plain = upperPlain(name), plain2 = upperPlain(name2);
};

// The active candidates with their names, read record by record: all persons, or the keys of a locking system.
std::vector<TCandidate> candidatesOf(TMiniDB& db, int recordClass, int32_t system = 0)
{
    std::vector<TCandidate> out;
    TItemList list;
    db.getIdsOfClass(recordClass, &list);
    for (int64_t id : list.ids())
        if (db.isActive(id) && (recordClass != 4 || db.getKeySystemId(id) == system))
            out.push_back({id, QString::fromUtf8(db.peekValue(id, QByteArrayLiteral("n"))),
                           QString::fromUtf8(db.peekValue(id, QByteArrayLiteral("n2")))});
    return out;
}

// The first candidate that passes a try, the tries in turn (keys have the first two).
int64_t firstByScan(const std::vector<TCandidate>& candidates, int recordClass, const QString& name,
                    const QString& name2)
{
    const QString plain = upperPlain(name), plain2 = upperPlain(name2);
    std::vector<std::function<bool(const TCandidate&)>> tries = {
        [&](const TCandidate& c) { return c.name == name && c.name2 == name2; },
        [&](const TCandidate& c) { return c.name.toUpper() == name.toUpper() && c.name2.toUpper() == name2.toUpper(); },
    };
    if (recordClass == 5) {
        tries.push_back([&](const TCandidate& c) { return c.plain == plain && c.plain2 == plain2; });
        tries.push_back([&](const TCandidate& c) { return ImportJournalUnit::personNamesMatch(c.name, name); });
    }
    for (const auto& passes : tries)
        for (const TCandidate& c : candidates)
            if (passes(c))
                return c.id;
    return 0;
}

// Every name with every second name is found by the index as by the scan of the candidates.
void expectFoundAsByScan(ImportJournalUnit::TSeekIndex& index, const std::vector<TCandidate>& candidates,
                         int recordClass, int32_t system, const QStringList& names, const QStringList& names2,
                         const char* when)
{
    for (const QString& q : names)
        for (const QString& q2 : names2) {
            TSeekItemRec item;
            item.recordClass = static_cast<uint8_t>(recordClass);
            item.systemId = system;
            item.name = q;
            item.name2 = q2;
            EXPECT_EQ(index.findSeekItem(item), firstByScan(candidates, recordClass, q, q2))
                << when << ", system " << system << ": " << q.toStdString() << " / " << q2.toStdString();
        }
}

} // namespace

TEST_F(ImportRulesTest, SeekIndexFindsWhatAFullScanFindsAlsoAfterARecordIsAdded)
{
    // Letters of other alphabets, with an upper case of two letters, or written in three bytes.
    for (const char* n : {"Hans Müller", "Müller, Hans", "hans  müller", "Hans-Peter Weber", "Straße", "Meier",
                          "Yılmaz", "Groß", "Łukasz Ωmega", "Çelik, ǅemal", "ŉ", "日本", "Zoë"})
        add(5, n);
    db().setValue(add(5, "Weber"), QByteArrayLiteral("n2"), QByteArrayLiteral("Anna"));
    db().setValue(add(5, "Meier"), QByteArrayLiteral("n2"), QByteArrayLiteral("Eva"));
    db().setValue(add(5, "Öztürk"), QByteArrayLiteral("n2"), QByteArrayLiteral("Zoë"));
    const QStringList queries{
        "Hans Müller", "Müller, Hans", "HANS MÜLLER", "Müller Hans",  "Hanspeter Weber", "hans-peter weber",
        "STRASSE",     "Weber",        "Meier",       "Eva Klein",    "Klein, Eva",      "Nobody",
        "YILMAZ",      "GROSS",        "groß",        "ŁUKASZ ΩMEGA", "Ωmega Łukasz",    "ǄEMAL ÇELIK",
        "ʼN",          "日本",         "ZOË",         "öztürk"};
    ImportJournalUnit::TSeekIndex index(db());
    const auto check = [&](const char* when) {
        expectFoundAsByScan(index, candidatesOf(db(), 5), 5, 0, queries, {QString(), "Anna", "EVA", "zoë"}, when);
    };
    check("before");
    // New records join the index at the end of their class's order.
    for (const char* n : {"Klein, Eva", "Hans Müller"}) {
        TSeekItemRec item;
        item.recordClass = 5;
        item.name = QString::fromUtf8(n);
        ASSERT_NE(index.createSeekItem(item, 0), 0) << n;
    }
    check("after");
}

// The index is made from the records as another workstation left them: renamed, deactivated and added records
// and the lines its handovers rewrote. Keys with and without a second name, one stored under "N2", one whose
// holder list holds "n2=" inside a quoted value.
TEST_F(ImportRulesTest, SeekIndexFindsWhatAFullScanFindsAfterAnotherWorkstationsChanges)
{
    const int64_t meier = add(5, "Meier");
    const int64_t weber = add(5, "Weber, Anna");
    const int64_t leaver = add(5, "Hans Müller");
    add(5, "Müller, Hans");
    add(5, "Straße");
    {
        // Enough persons that the index is made in several pieces, whose names come again in each.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        const char* const names[] = {"Öztürk", "Hans  Müller", "Weber, Anna", "Straße", "Meier", "Klein Eva"};
        for (int i = 0; i < 5000; ++i)
            db().newNamedRecord(5, names[i % 6] + QByteArray(i % 7 == 0 ? "" : " ") + QByteArray::number(i % 300),
                                i % 3 == 0 ? QByteArray() : QByteArrayLiteral("Eva"));
    }
    // Keys of the same names in two locking systems, mixed in the class's order.
    const int64_t other = add(4, "K 1.2", 7);
    const int64_t key = add(4, "K 1.2", 3);
    const int64_t spare = add(4, "K 1.2", 3);
    add(4, "k 12", 7);
    const int64_t upper = add(4, "K 12", 3);
    const int64_t trap = add(4, "K 1", 3);
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        db().setValue(key, "cnt", "5");
        db().setValue(key, "total", "5");
        db().setValue(spare, "n2", "A");
        for (const int64_t id : {other, spare, upper})
            db().setValueW(id, "extID", QStringLiteral("E-1"));
        // Lines read back from a file another program wrote: a key spelt in capitals, and "n2=" inside a
        // quoted item that is not a second name.
        QByteArray line;
        ASSERT_TRUE(db().getRecordLine(upper, line));
        db().putRecordText(upper, line + ",N2=" + MiniDBUnit::encodeStoredValue(QStringLiteral("B")));
        ASSERT_TRUE(db().getRecordLine(trap, line));
        db().putRecordText(trap, line + ",\"x=1,n2=C\"");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    ASSERT_EQ(QString::fromUtf8(db().peekValue(upper, "n2")), QStringLiteral("B"));
    ASSERT_TRUE(db().peekValue(trap, "n2").isEmpty());

    const auto elsewhere = [this](const QStringList& args) {
        StoreWorker other;
        const QByteArray first = other.start(folder(), args);
        if (first == "ready") {
            other.release();
            return other.nextLine();
        }
        return first;
    };
    ASSERT_EQ(elsewhere({"set-value", QString::number(meier), "n", "Hans Müller", "eva@pc2"}), "done");
    ASSERT_EQ(elsewhere({"deactivate", QString::number(leaver), "eva@pc2"}), "done");
    ASSERT_EQ(elsewhere({"set-value", QString::number(weber), "n2", "Anna", "eva@pc2"}), "done");
    ASSERT_EQ(elsewhere({"book", QString::number(key), QString::number(weber), "2", "eva@pc2"}), "done 2");
    ASSERT_TRUE(elsewhere({"save", "Klein, Eva"}).startsWith("done"));
    // Keys moved between locking systems.
    ASSERT_EQ(elsewhere({"set-value", QString::number(spare), "ks", "7", "eva@pc2"}), "done");
    ASSERT_EQ(elsewhere({"set-value", QString::number(other), "ks", "3", "eva@pc2"}), "done");
    // An import reads the file again before it looks for anything.
    ASSERT_EQ(db().reloadDB(), 1);
    ASSERT_FALSE(db().isActive(leaver));

    ImportJournalUnit::TSeekIndex index(db());
    const std::vector<TCandidate> allPersons = candidatesOf(db(), 5);
    const QStringList persons{"Hans Müller",    "Müller, Hans", "MÜLLER HANS", "Weber, Anna",
                              "Anna Weber",     "Weber",        "STRASSE",     "Meier",
                              "Klein, Eva",     "Nobody",       "öztürk 299",  "Hans Müller 13",
                              "Müller 13 Hans", "Eva Klein 7",  "STRASSE 296", "Anna 5 Weber,"};
    expectFoundAsByScan(index, allPersons, 5, 0, persons, {QString(), "Anna", "eva"}, "persons");
    const QStringList keys{"K 1.2", "k 1.2", "K 12", "K 1", "K12", "Klein, Eva"};
    for (int32_t system : {3, 7, 0})
        expectFoundAsByScan(index, candidatesOf(db(), 4, system), 4, system, keys, {QString(), "A", "b", "C"}, "keys");
    // An external id names the first key of the system that has it, active or not.
    TItemList allKeys;
    db().getIdsOfClass(4, &allKeys);
    for (int32_t system : {3, 7, 0}) {
        int64_t scanned = 0;
        for (int64_t id : allKeys.ids())
            if (db().getKeySystemId(id) == system && db().getValueW(id, "extID") == QStringLiteral("E-1")) {
                scanned = id;
                break;
            }
        TSeekItemRec item;
        item.recordClass = 4;
        item.systemId = system;
        item.extId = QStringLiteral("E-1");
        EXPECT_EQ(index.findSeekItem(item), scanned) << "external id, system " << system;
    }
    EXPECT_EQ(db().getKeySystemId(other), 3) << "the other workstation's move is read";
}

TEST_F(ImportRulesTest, AssignmentRowRepeatsTheGroupAfterTheMarker)
{
    auto t = table({{"a", "b", "c", "d", "e", "f", "g", "h"}});
    t.refreshAssignment(assign({191, 195, Marker, 181, 182}));
    QStringList row;
    for (int c = 0; c < 8; ++c)
        row << t.cell(c, 0).trimmed();
    const auto c = [](int id) { return ImportUnit::assignedColumnOfId(id).caption; };
    EXPECT_EQ(row, (QStringList{c(191), c(195), c(181), c(182), c(181), c(182), c(181), c(182)}));
    EXPECT_EQ(c(181), QStringLiteral("Ausgabedatum"));
    // A marker at the end repeats nothing; columns past the assignment carry no field.
    t.refreshAssignment(assign({191, 195, Marker}));
    EXPECT_EQ(t.cell(2, 0), QStringLiteral(" (undefiniert)"));
    EXPECT_EQ(t.field(2), nullptr);
    EXPECT_NE(t.field(1), nullptr);
}

TEST_F(ImportRulesTest, PersonsAreFoundByTurnedNamesAndNotDuplicated)
{
    add(5, "Hans Müller");
    add(5, "Weber, Anna");
    auto t = table({{"Müller, Hans", "IT"}, {"Anna Weber", "HR"}, {"Neu, Nina", "HR"}});
    TImportOptions o;
    o.kind = 5;
    o.createPersons = false;
    ASSERT_TRUE(runImport(t, assign({166, 169}), o));
    EXPECT_EQ(countActive(5), 2);
    EXPECT_EQ(db().getValueW(byName(5, QStringLiteral("Hans Müller")), "Abt"), QStringLiteral("IT"));
    EXPECT_EQ(db().getValueW(byName(5, QStringLiteral("Weber, Anna")), "Abt"), QStringLiteral("HR"));

    // First and last name columns, with creation on: one new person, named "last, first".
    auto t2 = table({{"Nina", "Neu"}, {"Hans", "Müller"}});
    o.createPersons = true;
    ASSERT_TRUE(runImport(t2, assign({167, 168}), o));
    EXPECT_EQ(countActive(5), 3);
    EXPECT_NE(byName(5, QStringLiteral("Neu, Nina")), 0);
    EXPECT_TRUE(t2.isMarked(0, 1));
}

// Without the field dictionary no column means anything: the run fails and says why, instead of reporting
// success for a table it did not import.
TEST_F(ImportRulesTest, AMissingFieldDictionaryFailsTheRun)
{
    ListFieldsUnit::resetDictionary();
    PgmSet().baseFolder = folder() + QLatin1Char('/');
    auto t = table({{"Neu, Nina", "HR"}});
    TImportOptions o;
    o.kind = 5;
    o.quiet = true;
    m_ui->dialogs.setStrict(true);
    EXPECT_FALSE(runImport(t, assign({166, 169}), o));
    EXPECT_EQ(countActive(5), 0);
    EXPECT_TRUE(m_ui->dialogs.unexpected().isEmpty()) << "a quiet run asks nothing";
    m_ui->dialogs.setStrict(false);
    o.quiet = false;
    EXPECT_FALSE(runImport(t, assign({166, 169}), o));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("Fields.csv")))
        << m_ui->dialogs.lastText().toStdString();
}

// Key names match exactly or ignoring case; doors also without blanks, "-", "." and "/".
TEST_F(ImportRulesTest, KeysAndDoorsMatchNamesTheirOwnWay)
{
    add(4, "AB-12");
    add(3, "AB-12");
    const struct
    {
        int kind;
        int nameField;
        const char* name;
        int countAfter;
    } cases[] = {{4, 147, "ab-12", 1}, {4, 147, "AB12", 2}, {3, 135, "ab 12", 1}, {3, 135, "AB12", 1}};
    for (const auto& c : cases) {
        auto t = table({{QString::fromUtf8(c.name)}});
        TImportOptions o;
        o.kind = c.kind;
        ASSERT_TRUE(runImport(t, assign({c.nameField}), o)) << c.name;
        EXPECT_EQ(countActive(c.kind), c.countAfter) << c.name;
    }
}

TEST_F(ImportRulesTest, ADoorWithoutBuildingIsTakenOverOnlyWhenAsked)
{
    const int64_t door = add(3, "Lager");
    add(2, "Haus B");
    for (bool takeOver : {true, false}) {
        auto t = table({{"Lager", "Haus B"}});
        TImportOptions o;
        o.kind = 3;
        o.overwriteUnassignedDoors = takeOver;
        ASSERT_TRUE(runImport(t, assign({135, 136}), o));
    }
    const int64_t building = byName(2, QStringLiteral("Haus B"));
    // The first run took the door over; the second found it in the building.
    EXPECT_EQ(db().getOnlyLink(door, 2), building);
    EXPECT_EQ(countActive(3), 1);
    // Without taking over, a door of that name without building gets a new one in the building.
    add(3, "Keller");
    auto t = table({{"Keller", "Haus B"}});
    TImportOptions o;
    o.kind = 3;
    ASSERT_TRUE(runImport(t, assign({135, 136}), o));
    EXPECT_EQ(countActive(3), 3);
}

TEST_F(ImportRulesTest, TotalInParenthesesKeepsIssuedPiecesOutOfStock)
{
    const int64_t key = add(4, "K7");
    const int64_t person = add(5, "Anna");
    ASSERT_TRUE(issue(key, person, 3, ParamsUnit::todayYmd()));
    auto t = table({{"K7", "10"}});
    TImportOptions o;
    o.kind = 4;
    ASSERT_TRUE(runImport(t, assign({147, 154}), o));
    EXPECT_EQ(db().getValueW(key, "total"), QStringLiteral("10"));
    EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("7"));
}

TEST_F(ImportRulesTest, TransferRowsBookReturnsAndSwappedDates)
{
    const int64_t k1 = countedKey("K1", 1);
    countedKey("K2", 1);
    const int64_t anna = add(5, "Anna");
    ASSERT_TRUE(issue(k1, anna, 1, ParamsUnit::parseDateText(QStringLiteral("2021-03-01"), true, false)));
    // A return named by its type with only the handover date, read day first.
    auto t = table({{"K1", "Anna", "05.03.2021", "Rückgabe"}});
    ASSERT_TRUE(runImport(t, assign({191, 195, 181, 185}), transferOptions()));
    EXPECT_EQ(transfers().mid(1), QStringList{QStringLiteral("Trans3 2021-03-05")});
    // Issue after return: the issue is booked at the earlier date.
    auto t2 = table({{"K2", "Anna", "10.03.2021", "01.03.2021"}});
    ASSERT_TRUE(runImport(t2, assign({191, 195, 181, 182}), transferOptions()));
    EXPECT_EQ(transfers().mid(2),
              (QStringList{QStringLiteral("Trans2 2021-03-01"), QStringLiteral("Trans3 2021-03-10")}));
}

TEST_F(ImportRulesTest, ARepeatGroupRunsOnePassPerGroup)
{
    add(5, "Anna");
    for (const char* k : {"G1", "G2", "G3"})
        countedKey(k, 1);
    // Two fixed columns, then three groups of key and date.
    auto t = table({{"Anna", "x", "G1", "01.02.2021", "G2", "02.02.2021", "G3", "03.02.2021"}});
    ASSERT_TRUE(runImport(t, assign({195, 0, Marker, 191, 181}), transferOptions()));
    EXPECT_EQ(transfers().size(), 3);
    EXPECT_TRUE(t.isMarked(7, 1));
}

// A group of the repeat left blank in a row is no handover of its own: the check asks about the row's real
// errors only, once each.
TEST_F(ImportRulesTest, ARepeatGroupLeftBlankIsNoRowOfItsOwn)
{
    add(5, "Anna");
    add(5, "Bert");
    countedKey("K1", 5);
    countedKey("K2", 5);
    auto t = table({{"Anna", "K1", "01.02.2021", "K2", "01.02.2021"},
                    {"Bert", "K1", "02.02.2021"},
                    {"Anna", "K9", "03.02.2021"}},
                   1 + 2 * 15);
    const auto a = assign({195, Marker, 191, 181});
    t.refreshAssignment(a);
    for (int i = 0; i < 40; ++i)
        m_ui->dialogs.queueAnswer(platform::drOk);
    ImportUnit::TImportReport report;
    ImportUnit::runTable(t, a, transferOptions(), &report);
    QStringList shown;
    for (const auto& m : m_ui->dialogs.shown())
        shown << m.text;
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Fehler in Zeile 3\n") + ImportUnit::getText(16));
    EXPECT_EQ(report.rowsWithoutPerson, 0);
    EXPECT_TRUE(t.isRowRefused(3));
    EXPECT_FALSE(t.isRowRefused(2));
}

// Each kind asks the right the main menu asks for it; users also the right to edit users. An import reaches
// records of every cabinet, so a right limited to the user's own cabinets does not let it run, but for keys and
// their handovers, whose rows are judged one by one (here the row's key is in no cabinet of the user's).
TEST_F(ImportRulesTest, ARunFirstChecksTheMenusRight)
{
    const struct
    {
        int kind;
        TUserAuthIndex denied;
        bool runs;
        TUserAuthorisation value = UaNo;
    } cases[] = {
        {4, UserCanEditKeys, false},
        {4, UserCanEditPersons, true},
        {5, UserCanEditPersons, false},
        {3, UserCanEditDoors, false},
        {15, UserCanEditKeys, false},
        {15, UserCanEditPersons, false},
        {6, UserCanEditSystems, false},
        {1, UserCanEditUsers, false},
        {1, UserCanEditSystems, false},
        {4, UserCanEditKeys, false, UaAssignedCabinet},
        {5, UserCanEditPersons, false, UaAssignedCabinet},
        {15, UserCanEditKeys, false, UaAssignedCabinet},
    };
    for (const auto& c : cases) {
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        UserAuthUnit::CurrentUserAuth().rights[c.denied] = c.value;
        auto t = table({{"X1"}});
        TImportOptions o;
        o.kind = c.kind;
        o.quiet = true;
        const int field =
            Fields().findByDbField(c.kind == 15 ? 4 : c.kind, QStringLiteral("n"))
                ? static_cast<int>(Fields().findByDbField(c.kind == 15 ? 4 : c.kind, QStringLiteral("n"))->id)
                : 0;
        EXPECT_EQ(runImport(t, assign({c.kind == 15 ? 191 : field}), o), c.runs) << c.kind << " " << c.denied;
    }
}

// A key import makes the locking systems its rows name under the keys right it runs under: that right alone checks
// every row green and takes every row. Without it nothing is taken, and one text, naming the right, says so.
TEST_F(ImportRulesTest, AKeyImportMakesTheLockingSystemsItNamesUnderTheKeysRight)
{
    const QString name = QStringLiteral("Neuanlage H7");
    const auto systemNamed = [&] {
        for (int32_t n = 1; n <= 500; ++n)
            if (UnitMorvek100::getLockingSystemName(n) == name)
                return n;
        return 0;
    };
    const auto a = assign({147, 149});
    TImportOptions o;
    o.kind = 4;
    o.createSystems = true;
    const struct
    {
        TUserAuthorisation keys;
        bool taken;
    } cases[] = {{UaNo, false}, {UaYesAll, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] = c.keys;
        auto t = table({{"H7 1", name}, {"H7 2", name}, {"H7 3", name}});
        t.refreshAssignment(a);
        QStringList boxes = boxesOfAPress([&] { EXPECT_EQ(ImportUnit::runTable(t, a, o), c.taken); });
        if (c.taken) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
            for (int row = 1; row <= 3; ++row)
                EXPECT_TRUE(t.isMarked(0, row) && t.isMarked(1, row) && !t.isRowRefused(row)) << row;
        }
        ImportUnit::TImportReport report;
        boxes = boxesOfAPress([&] { EXPECT_EQ(runImport(t, a, o, &report), c.taken); });
        if (c.taken) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(report.rowsDone, 3);
            ASSERT_NE(systemNamed(), 0);
            for (const char* key : {"H7 1", "H7 2", "H7 3"})
                EXPECT_EQ(db().getKeySystemId(byName(4, QString::fromLatin1(key))), systemNamed()) << key;
        } else {
            ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(boxes[0].startsWith(UnitMorvek100::getText(42)));
            EXPECT_TRUE(boxes[0].contains(UserAuthUnit::rightCaption(UserCanEditKeys))) << boxes[0].toStdString();
            EXPECT_EQ(report.rowsDone, 0);
            EXPECT_EQ(countActive(4), 0);
            EXPECT_EQ(systemNamed(), 0);
        }
    }
    // What the run made reached the file.
    ASSERT_LT(db().reloadDB(), 3);
    EXPECT_NE(byName(4, QStringLiteral("H7 3")), 0);
}

// Under a keys right limited to the user's cabinets, keys and their handovers are imported, each row judged by its
// key's cabinets as it is booked: a key of the user's cabinet, or a new one put into it, is taken; the first row
// whose key hangs elsewhere, or would hang nowhere, stops the import there and is named. The rows before it stay.
TEST_F(ImportRulesTest, ACabinetLimitedKeysRightJudgesEachRowByItsKeysCabinet)
{
    const int64_t own = add(8, "Schrank A");
    const int64_t other = add(8, "Schrank B");
    link(user, own);
    const int64_t mine = countedKey("K mein", 2);
    link(mine, own);
    const int64_t theirs = countedKey("K fremd", 2);
    link(theirs, other);
    add(5, "Anna");
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] = UaAssignedCabinet;
    EXPECT_TRUE(ImportUnit::offersKind(4));
    EXPECT_TRUE(ImportUnit::offersKind(15));

    const struct
    {
        QList<QStringList> rows;
        int stoppedAt; // -1: every row taken
        const char* named;
    } cases[] = {
        {{{"K mein", "eins", ""}, {"K neu", "zwei", "Schrank A"}}, -1, ""},
        {{{"K mein", "drei", ""}, {"K fremd", "vier", ""}, {"K mein", "fünf", ""}}, 2, "K fremd"},
        {{{"K mein", "sechs", ""}, {"K ohne", "sieben", ""}}, 2, "K ohne"},
        {{{"K mein", "acht", "Schrank B"}}, 1, "K mein"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        auto t = table(c.rows);
        ImportUnit::TImportReport report;
        TImportOptions o;
        o.kind = 4;
        const QStringList boxes = boxesOfAPress([&] { runImport(t, assign({147, 155, 162}), o, &report); });
        EXPECT_EQ(report.stoppedAtRow, c.stoppedAt);
        if (c.stoppedAt > 0) {
            ASSERT_FALSE(boxes.isEmpty());
            EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.named))) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].contains(UserAuthUnit::rightCaption(UserCanEditKeys))) << boxes[0].toStdString();
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        }
    }
    ASSERT_LT(db().reloadDB(), 3);
    EXPECT_EQ(db().getValueW(mine, "r"), QStringLiteral("sechs"));
    EXPECT_TRUE(db().getValueW(theirs, "r").isEmpty());
    EXPECT_NE(byName(4, QStringLiteral("K neu")), 0);
    EXPECT_EQ(byName(4, QStringLiteral("K ohne")), 0);
    EXPECT_TRUE(db().isLinkedTo(mine, 8, own));
    EXPECT_FALSE(db().isLinkedTo(mine, 8, other));

    // A handover of the other cabinet's key is refused at its row, naming the key; the user's own key is booked.
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] = UaAssignedCabinet;
    auto h = table({{"K mein", "Anna", "01.02.2021"}, {"K fremd", "Anna", "01.02.2021"}});
    ImportUnit::TImportReport report;
    const QStringList boxes = boxesOfAPress([&] { runImport(h, assign({191, 195, 181}), transferOptions(), &report); });
    EXPECT_EQ(report.stoppedAtRow, 2);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("K fremd"))) << boxes[0].toStdString();
    EXPECT_EQ(transfers().size(), 1);
}

// A booking the user may not make is that row's error naming the key: the import stops there, and the check
// reports it.
TEST_F(ImportRulesTest, ARefusedBookingIsTheRowsErrorNamingTheKey)
{
    const int64_t k1 = add(4, "K1");
    add(4, "K2");
    add(5, "Anna");
    UserAuthUnit::CurrentUserAuth().rights[UserCanKeyIssue] = UaNo;
    auto t = table({{"K1", "Anna", "01.02.2021"}, {"K2", "Anna", "01.02.2021"}});
    const auto a = assign({191, 195, 181});
    t.refreshAssignment(a);
    TImportOptions o = transferOptions();
    ImportUnit::TImportReport report;
    EXPECT_FALSE(ImportUnit::runTable(t, a, o, &report));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("\"K1\""))) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(report.stoppedAtRow, 1);
    m_ui->dialogs.clear();
    EXPECT_FALSE(runImport(t, a, o, &report));
    EXPECT_EQ(report.stoppedAtRow, 1);
    EXPECT_TRUE(transfers().isEmpty());
    EXPECT_EQ(HolderUnit::countOutsideStorage(k1), 0);
}

// Quiet runs never wait: what a box would say goes to the error log and a question counts as Cancel.
TEST_F(ImportRulesTest, QuietRunsWriteToTheErrorLogAndNeverAsk)
{
    add(5, "Anna");
    m_ui->dialogs.setStrict(true);
    // A transfer row naming no key, and a user template that does not exist.
    auto t = table({{"Anna", "Nobody", "01.02.2021"}});
    TImportOptions o = transferOptions();
    o.quiet = true;
    o.createKeys = false;
    EXPECT_FALSE(runImport(t, assign({195, 191, 181}), o));
    auto u = table({{"Neu", "Fehlt"}});
    TImportOptions uo;
    uo.kind = 1;
    uo.quiet = true;
    runImport(u, assign({101, 105}), uo);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
    EXPECT_TRUE(m_ui->dialogs.unexpected().isEmpty());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Fehler in Zeile 1"))) << errorLog().toStdString();
    EXPECT_TRUE(errorLog().contains(QStringLiteral("User not found: Fehlt")));
}

// An error's text is one line of the error log: its line breaks become spaces, none is left as a "\r".
TEST_F(ImportRulesTest, AQuietRunWritesAnErrorAsOneLogLine)
{
    auto t = table({{"Haus A", "Unbekannt"}});
    TImportOptions o;
    o.kind = 2;
    o.quiet = true;
    EXPECT_FALSE(runImport(t, assign({111, 114}), o));
    const QStringList lines = errorLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << errorLog().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"Unbekannt\" unbekannt. "))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QLatin1Char('\r'))) << lines[0].toStdString();
    EXPECT_EQ(countActive(2), 0);
}

TEST_F(ImportRulesTest, AnEmptyBuildingCellNeverMakesANamelessBuilding)
{
    auto t = table({{"Raum 1", ""}, {"Raum 2", "Haus A"}});
    TImportOptions o;
    o.kind = 3;
    ASSERT_TRUE(runImport(t, assign({135, 136}), o));
    EXPECT_EQ(countActive(2), 1);
    EXPECT_NE(byName(2, QStringLiteral("Haus A")), 0);
    EXPECT_EQ(countActive(3), 2);
    // Without creating buildings an empty building cell stops the run, as an unknown building does.
    o.createBuildings = false;
    o.quiet = true;
    auto t2 = table({{"Raum 3", ""}});
    EXPECT_FALSE(runImport(t2, assign({135, 136}), o));
    EXPECT_EQ(countActive(3), 2);
}

TEST_F(ImportRulesTest, CancelOnTheWaitPanelStopsTheRun)
{
    SilentCancelPanel panel;
    platform::setWaitPanel(&panel);
    auto t = table({{"P1"}, {"P2"}, {"P3"}});
    TImportOptions o;
    o.kind = 5;
    o.quiet = true;
    ImportUnit::TImportReport report;
    const bool done = runImport(t, assign({166}), o, &report);
    platform::setWaitPanel(nullptr);
    EXPECT_FALSE(done);
    EXPECT_EQ(report.rowsDone, 1);
    EXPECT_EQ(countActive(5), 1);
}

TEST_F(ImportRulesTest, ACancelledCheckLeavesTheFileAndACancelledImportKeepsTheRowsBeforeIt)
{
    const struct
    {
        bool checkOnly;
        int cancelAtAsk;
        int rowsDone;
        int personsOnDisk;
    } cases[] = {
        {true, 1, 1, 0},
        {true, 3, 3, 0},
        {false, 2, 2, 2},
        {false, 5, 4, 4}, // never pressed in time: the run ends as a whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "check " << c.checkOnly << ", cancel at " << c.cancelAtAsk);
        TItemList earlier;
        db().getActiveIdsOfClass(5, &earlier);
        for (int64_t id : earlier.ids())
            db().deactivateRecord(id);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        const QByteArray before = readFile(dataPath());
        auto t = table({{"P1"}, {"P2"}, {"P3"}, {"P4"}});
        const auto a = assign({166});
        t.refreshAssignment(a);
        TImportOptions o;
        o.kind = 5;
        o.quiet = true;
        o.checkOnly = c.checkOnly;
        ImportUnit::TImportReport report;
        CancelAtPanel panel(c.cancelAtAsk);
        platform::setWaitPanel(&panel);
        const bool done = ImportUnit::runTable(t, a, o, &report);
        platform::setWaitPanel(nullptr);
        EXPECT_EQ(done, c.rowsDone == 4);
        EXPECT_EQ(report.rowsDone, c.rowsDone);
        EXPECT_EQ(panel.lastMaximum, 4) << "the bar runs over the rows of the sheet";
        if (c.checkOnly) {
            EXPECT_EQ(readFile(dataPath()), before) << "a check changes no byte of the data file";
        }
        TMiniDB disk;
        ASSERT_TRUE(disk.openPath(dataPath(), QStringLiteral("Morvek")));
        TItemList persons;
        disk.getActiveIdsOfClass(5, &persons);
        EXPECT_EQ(persons.count(), c.personsOnDisk);
        disk.close();
    }
}

TEST_F(ImportRulesTest, AUserGetsTheTemplatesRightsBoundToItself)
{
    const int64_t templateUser = add(1, "Vorlage");
    TUserAuthArray rights{};
    rights.fill(UaNo);
    rights[UserCanKeyIssue] = UaYesAll;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), templateUser, rights));
    }
    auto t = table({{"Neu", "vorlage"}});
    TImportOptions o;
    o.kind = 1;
    // Users are never created by an import: the user must exist.
    const int64_t created = add(1, "Neu");
    ASSERT_TRUE(runImport(t, assign({101, 105}), o));
    TUserAuthArray got{};
    UserAuthUnit::loadUserAuths(created, got);
    EXPECT_EQ(got[UserCanKeyIssue], UaYesAll);
    EXPECT_EQ(got[UserCanEditKeys], UaNo);
    EXPECT_NE(db().getValue(created, "rg"), db().getValue(templateUser, "rg"));
}

TEST(ImportDates, DatesAreFoundInsideTexts)
{
    const QString saved = ParamsUnit::dateOrderPattern();
    ParamsUnit::setDateOrder(QStringLiteral("DD.MM.YYYY"));
    const struct
    {
        const char* text;
        int32_t ymd;
    } cases[] = {{"05.03.2021", 2021 * 65536 + 3 * 256 + 5},
                 {"Fr 05.03.2021 10:00", 2021 * 65536 + 3 * 256 + 5},
                 {"2021-03-05", 2021 * 65536 + 3 * 256 + 5},
                 {"kein Datum", 0},
                 {"05.13.2021", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ImportUnit::parseImportDate(QString::fromUtf8(c.text)), c.ymd) << c.text;
    ParamsUnit::setDateOrder(saved);
}

namespace {

// One handover line of the history: kind, key, the person it came from or went to, pieces, and the stock the
// key had after it.
struct TBooking
{
    QByteArray kind;
    int64_t key = 0;
    int64_t from = 0;
    int64_t to = 0;
    int32_t count = 0;
    QByteArray stock;
};

int64_t idOfObjectText(const QByteArray& text)
{
    for (const QByteArray& part : text.split(';'))
        if (part.startsWith("i="))
            return part.mid(2).toLongLong();
    return 0;
}

} // namespace

// Handover sheets as users bring them: keys named without their second name, returns of keys never issued,
// losses of keys no longer held, stock that runs out, unreadable dates. Imported again and again, no row
// makes a key or a person it refuses, stock stays between nothing and the total, every holding is positive,
// and stock and holdings are what the history's bookings add up to.
TEST_F(ImportRulesTest, HandoverSheetsImportedAgainKeepStockAndHoldingsPossible)
{
    const int64_t k1 = countedKey("K1", 1);
    const int64_t k2 = countedKey("K2", 2);
    const int64_t single = countedKey("ES N01 0.01", 1);
    db().setValue(single, "n2", "1");
    const int64_t anna = add(5, "Anna");
    const int64_t bert = add(5, "Bert");
    const QList<QStringList> sheet = {
        {"K1", "Anna", "01.02.2021", "Ausgabe"},          // 1 issues the only piece
        {"K1", "Bert", "02.02.2021", "Ausgabe"},          // 2 no piece left
        {"ES N01 0.01", "Anna", "03.02.2021", "Ausgabe"}, // 3 the key has a second name: not found
        {"K2", "Bert", "04.02.2021", "Rückgabe"},         // 4 Bert never held K2
        {"K2", "Anna", "05.02.2021", "Ausgabe"},          // 5
        {"K2", "Anna", "06.02.2021", "Verlust"},          // 6 a loss of what row 5 issued
        {"K1", "Neue Person", "gestern", "Ausgabe"},      // 7 no date: the person is not made
        {"K1", "Anna", "08.02.2021", "Rückgabe"},         // 8
    };
    const auto a = assign({191, 195, 181, 185});
    TImportOptions o = transferOptions();
    o.quiet = true;

    const auto bookings = [&] {
        std::vector<TBooking> out;
        QDir dir(folder());
        for (const QString& f : dir.entryList({QStringLiteral("Log*.vlg")}, QDir::Files, QDir::Name))
            for (QByteArray l : readFile(dir.filePath(f)).split('\n')) {
                l.chop(l.endsWith('\r') ? 1 : 0);
                const QByteArray text = LogFilesUnit::decodeLineText(l).toUtf8();
                if (!text.startsWith("a=Trans"))
                    continue;
                TBooking b;
                for (const QByteArray& item : BasicsUnit::parseCommaTextBytes(text)) {
                    const qsizetype eq = item.indexOf('=');
                    const QByteArray k = item.left(eq), v = item.mid(eq + 1);
                    if (k == "a")
                        b.kind = v;
                    else if (k == "o")
                        b.key = idOfObjectText(v);
                    else if (k == "src")
                        b.from = idOfObjectText(v);
                    else if (k == "dest")
                        b.to = idOfObjectText(v);
                    else if (k == "cnt")
                        b.count = v.toInt();
                    else if (k == "stock")
                        b.stock = v;
                }
                out.push_back(b);
            }
        return out;
    };
    const auto checkCounts = [&](const std::string& when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(countActive(4), 3);
        EXPECT_EQ(countActive(5), 2);
        const std::vector<TBooking> booked = bookings();
        for (const auto& [key, start] : {std::pair{k1, 1}, {k2, 2}, {single, 1}}) {
            const int cnt = db().getValueW(key, "cnt").toInt();
            const int total = db().getValueW(key, "total").toInt();
            EXPECT_GE(cnt, 0);
            EXPECT_LE(cnt, total);
            EXPECT_EQ(total, start);
            EXPECT_EQ(cnt + HolderUnit::countOutsideStorage(key), total);
            int fromBookings = start;
            QByteArray lastStock = QByteArray::number(start) + '/' + QByteArray::number(start);
            std::map<int64_t, int> held;
            for (const TBooking& b : booked) {
                if (b.key != key)
                    continue;
                lastStock = b.stock;
                if (b.kind == "Trans2") {
                    fromBookings -= b.count;
                    held[b.to] += b.count;
                } else if (b.kind == "Trans3") {
                    fromBookings += b.count;
                    held[b.from] -= b.count;
                } else if (b.kind == "Trans5") {
                    held[b.from] -= b.count;
                }
            }
            EXPECT_EQ(cnt, fromBookings) << key;
            EXPECT_EQ(lastStock, QByteArray::number(cnt) + '/' + QByteArray::number(total)) << key;
            TOwnersInfoList list;
            list.loadAll(key);
            std::map<int64_t, int> stored;
            for (int32_t i = 0; i < list.count(); ++i) {
                EXPECT_GT(list.at(i)->quantityCount(), 0) << key;
                if (list.at(i)->ownerType == UnitMorvek100::owAPerson)
                    stored[list.at(i)->holderId] += list.at(i)->quantityCount();
            }
            for (auto it = held.begin(); it != held.end();)
                it = it->second == 0 ? held.erase(it) : std::next(it);
            EXPECT_EQ(stored, held) << key;
        }
    };

    // The whole sheet: the run books row 1 and stops at the first refused row.
    for (int run = 1; run <= 2; ++run) {
        auto t = table(sheet);
        ImportUnit::TImportReport report;
        EXPECT_FALSE(runImport(t, a, o, &report));
        EXPECT_EQ(report.stoppedAtRow, run == 1 ? 2 : 1);
        checkCounts("whole sheet, run " + std::to_string(run));
    }
    // Back to the start: Anna returns K1 on the sheet's last row.
    auto last = table({sheet.last()});
    ASSERT_TRUE(runImport(last, a, o));

    // Row by row, three times: each row is booked or refused whole.
    const bool expected[3][8] = {
        {true, false, false, false, true, true, false, true},
        {true, false, false, false, true, true, false, true},
        // K2 has no piece left, so Anna has none to lose.
        {true, false, false, false, false, false, false, true},
    };
    for (int pass = 0; pass < 3; ++pass)
        for (int r = 0; r < sheet.size(); ++r) {
            const QByteArray before = readFile(dataPath());
            const qsizetype bookedBefore = bookings().size();
            auto t = table({sheet[r]});
            EXPECT_EQ(runImport(t, a, o), expected[pass][r]) << "pass " << pass << " row " << r + 1;
            if (!expected[pass][r]) {
                EXPECT_EQ(bookings().size(), bookedBefore);
                EXPECT_EQ(readFile(dataPath()), before) << "pass " << pass << " row " << r + 1;
            }
            checkCounts("pass " + std::to_string(pass) + " row " + std::to_string(r + 1));
        }
    EXPECT_EQ(byName(5, QStringLiteral("Neue Person")), 0);
    EXPECT_EQ(HolderUnit::countOutsideStorage(bert), 0);
    EXPECT_EQ(db().getValueW(single, "cnt"), QStringLiteral("1"));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Schlüssel nicht gefunden"))) << errorLog().toStdString();
    (void)anna;
}

// A check tests each row as if the rows before it had been booked, so it finds what the import would refuse.
TEST_F(ImportRulesTest, ACheckCountsTheRowsBeforeAsBooked)
{
    const int64_t key = countedKey("K1", 1);
    add(5, "Anna");
    add(5, "Bert");
    auto t = table({{"K1", "Anna", "01.02.2021", "Ausgabe"},
                    {"K1", "Bert", "02.02.2021", "Ausgabe"},
                    {"K1", "Anna", "03.02.2021", "Rückgabe"},
                    {"K1", "Anna", "04.02.2021", "Rückgabe"}});
    const auto a = assign({191, 195, 181, 185});
    t.refreshAssignment(a);
    TImportOptions o = transferOptions();
    m_ui->dialogs.queueAnswer(platform::drOk);
    m_ui->dialogs.queueAnswer(platform::drOk);
    ImportUnit::runTable(t, a, o);
    QStringList shown;
    for (const auto& m : m_ui->dialogs.shown())
        shown << m.text;
    ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Fehler in Zeile 2"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Fehler in Zeile 4"))) << shown[1].toStdString();
    EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("1"));

    // The rows it refused are marked so, the others as used; the import stops at the first refusal and says
    // which rows it took over.
    const auto marks = [&t] {
        QString m;
        for (int row = 1; row < t.rowCount(); ++row)
            m += t.isRowRefused(row) ? QLatin1Char('x') : t.isMarked(0, row) ? QLatin1Char('+') : QLatin1Char('.');
        return m;
    };
    EXPECT_EQ(marks(), QStringLiteral("+x+x"));
    m_ui->dialogs.clear();
    m_ui->dialogs.queueAnswer(platform::drOk);
    ImportUnit::TImportReport report;
    EXPECT_FALSE(runImport(t, a, o, &report));
    EXPECT_EQ(marks(), QStringLiteral("+x.."));
    EXPECT_EQ(report.rowsRefused, 1);
    // One row taken over is said in the singular.
    EXPECT_EQ(m_ui->dialogs.lastText(),
              QString::fromUtf8("Die 1 Zeile vor Zeile 2 wurde übernommen (grün markiert), ab Zeile 2 nichts."));
    EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("0"));
}

// A handover the history refuses is answered by the store's box alone: no question that leaves nothing to choose
// (the import stops there whatever the answer) and no report that no row was taken over. Rows taken over before it
// are the one piece of news the import adds.
TEST_F(ImportRulesTest, AHandoverRefusedByTheHistoryIsAnsweredByItsRefusalAlone)
{
    const QString refusedLog = folder() + QStringLiteral("/Log2022.vlg");
    LogFilesUnit::setOpenFaultForTest([refusedLog](const QString& name) { return name == refusedLog ? EACCES : 0; });
    const auto restore = qScopeGuard([] { LogFilesUnit::setOpenFaultForTest(nullptr); });
    add(5, "Anna");
    const auto a = assign({191, 195, 181, 185});
    const struct
    {
        const char* what;
        QList<QStringList> rows;
        const char* after; // what follows the refusal
    } cases[] = {
        {"the first row refused", {{"K1", "Anna", "01.02.2022", "Ausgabe"}}, nullptr},
        {"a row taken over before",
         {{"K2", "Anna", "01.02.2021", "Ausgabe"}, {"K2", "Anna", "01.02.2022", "Ausgabe"}},
         "Die 1 Zeile vor Zeile 2 wurde übernommen (grün markiert), ab Zeile 2 nichts."},
    };
    countedKey("K1", 2);
    countedKey("K2", 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryUnit::forgetToldFaults();
        auto t = table(c.rows);
        m_ui->dialogs.clear();
        ImportUnit::TImportReport report;
        EXPECT_FALSE(runImport(t, a, transferOptions(), &report));
        QStringList shown;
        for (const auto& m : m_ui->dialogs.shown())
            shown << m.text;
        ASSERT_FALSE(shown.isEmpty()) << "the refusal went untold";
        EXPECT_TRUE(shown.first().contains(QString::fromUtf8("Die Übergabe wurde nicht gebucht")))
            << shown.join(u'|').toStdString();
        EXPECT_EQ(shown.mid(1), c.after ? QStringList{QString::fromUtf8(c.after)} : QStringList())
            << shown.join(u'|').toStdString();
        EXPECT_TRUE(t.isRowRefused(static_cast<int>(c.rows.size())));
    }
}

// An imported issue from a key's cabinet remembers the cabinet in the holding, as the program's own issues
// do, so every way of taking the key back puts the piece back into that cabinet's count.
TEST_F(ImportRulesTest, ImportedHoldingsCarryTheirCabinetBackOnEveryReturn)
{
    const int64_t key = countedKey("K1", 3);
    const int64_t cabinet = add(8, "Schrank");
    db().link(key, cabinet, 4, 8);
    db().setLinkAttribute(key, cabinet, "ct", "3");
    db().setLinkAttribute(key, cabinet, "tl", "3");
    const int64_t anna = add(5, "Anna");
    const auto inCabinet = [&] {
        QByteArray v;
        db().getLinkAttribute(v, key, cabinet, "ct");
        return v;
    };
    const auto a = assign({191, 195, 181, 185});
    TImportOptions o = transferOptions();
    auto issues = table({{"K1", "Anna", "01.02.2021", "Ausgabe"},
                         {"K1", "Anna", "02.02.2021", "Ausgabe"},
                         {"K1", "Anna", "03.02.2021", "Ausgabe"}});
    ASSERT_TRUE(runImport(issues, a, o));
    EXPECT_EQ(inCabinet(), "0");
    TOwnersInfoList list;
    list.loadAll(key);
    ASSERT_EQ(list.count(), 3);
    for (int32_t i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.at(i)->cabinetId, cabinet);

    // The persons page and the bulk functions return an entry as it stands.
    ASSERT_TRUE(TransferUnit::returnEntry(*list.at(0), {}, ParamsUnit::todayYmd()));
    EXPECT_EQ(inCabinet(), "1");
    // The basket returns into the storage the entry names.
    TTransferOrderList orders;
    list.loadAll(key);
    auto order = std::make_unique<TTransferOrder>();
    order->itemId = key;
    order->count = 1;
    order->cabinetId = list.at(0)->cabinetId;
    order->source = {list.at(0)->ownerType, list.at(0)->holderId};
    order->entryDate = list.at(0)->date;
    orders.add(order.release());
    orders.setAll(tmReturn, {UnitMorvek100::owStandardStorage, 0}, ParamsUnit::todayYmd());
    int32_t failed = -1;
    ASSERT_TRUE(orders.executeAll(failed, nullptr));
    EXPECT_EQ(inCabinet(), "2");
    // The import's own return, of a row that names no cabinet.
    auto back = table({{"K1", "Anna", "04.02.2021", "Rückgabe"}});
    ASSERT_TRUE(runImport(back, a, o));
    EXPECT_EQ(inCabinet(), "3");
    EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("3"));
    EXPECT_EQ(HolderUnit::countOutsideStorage(key), 0);
    (void)anna;
}
