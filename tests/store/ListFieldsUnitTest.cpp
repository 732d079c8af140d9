/*
 * Checks the field dictionary read from Fields.csv, the lookup of record values through field
 * names and dotted paths, and the default table columns built on both. One fixture installs the
 * dictionary file below a base folder of the test's own; the fixture derived from it also loads
 * the file and creates a few linked records. The dictionary, the sources of computed values, the
 * error log writer and the locking system names outlive a single test, so tear-down puts them
 * back. A loaded dictionary is not read again, so a test that changes the file after a load has to
 * call resetDictionary() first.
 */
#include "store/ListFieldsUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "store/DsRepresentativesUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace ListFieldsUnit;

namespace {

// The closing tab makes the comparison cover the whole last title: a file whose ninth column
// merely begins with "ID" would not match.
const QByteArray Header = "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\t";
// The UTF-8 byte order mark. A file without it still loads, but a load that is not quiet reports
// its absence.
const QByteArray Bom = "\xEF\xBB\xBF";

// Reads the dictionary from the source tree, so the tests judge the very file that is shipped and
// a change to its ids or names shows up here.
QByteArray shippedFile()
{
    return morvek::test::readFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Fields.csv");
}

// A store with the shipped dictionary installed below a base folder of the test's own.
class FieldsTest : public morvek::test::StoreFixture
{
protected:
    // The base folder is switched before installFile(), because fieldsCsvPath() has to lead into
    // the test's folder by then. The dictionary is emptied but not loaded, which leaves each test
    // free to replace or remove the file before its first load.
    void SetUp() override
    {
        StoreFixture::SetUp();
        LngUnit::resetEnvironment();
        UnitMorvek100::refreshVocabulary();
        m_oldBase = PgmSet().baseFolder;
        PgmSet().baseFolder = folder() + "/base/";
        resetDictionary();
        installFile(shippedFile());
        UnitMorvek100::registerDefaultFormatters(*m_db);
    }
    // An empty function takes an installed source or writer away. This matters because tests
    // install lambdas that capture a local list or the fixture itself, and these must not be
    // called once the test is over.
    void TearDown() override
    {
        resetDictionary();
        for (auto which :
             {ComputedValue::Remark, ComputedValue::StockText, ComputedValue::TotalText, ComputedValue::KeyNames})
            setComputedValueSource(which, {});
        setErrorLogWriter({});
        TAllDsRepresentatives::setFindRelatedInBuilding({});
        DsRepresentatives().clear();
        UnitMorvek100::LockingSystemNames[2].clear();
        PgmSet().baseFolder = m_oldBase;
        StoreFixture::TearDown();
    }
    void installFile(const QByteArray& bytes) { morvek::test::writeFile(fieldsCsvPath(), bytes); }
    void removeFile() { QFile::remove(fieldsCsvPath()); }
    // The value starts as "stale", so an expected empty result proves that the call cleared its
    // output rather than left it alone. The name is a full one whose first part names the data
    // set: "person.name" asked of a key gives nothing unless a context supplies the person.
    QString byName(const QString& name, int64_t id, const TContextRecords* context = nullptr)
    {
        QString value = "stale";
        getValueByName(*m_db, value, name, id, context, TNaming::Document);
        return value;
    }
    // The path is walked from the record itself, so links are followed without a context:
    // "person.name" asked of the key gives its linked person, "Meier", where byName() answers an
    // empty text.
    QString resolved(int64_t id, const QString& path, const TContextRecords* context = nullptr)
    {
        QString value = "stale";
        resolveFieldValue(*m_db, value, id, path, context, TNaming::Document);
        return value;
    }
    const QList<platform::MessageRequest>& shown() const { return m_ui->dialogs.shown(); }

    QString m_oldBase;
};

TEST_F(FieldsTest, ShippedFileIsMarkedUtf8WithCrLfLines)
{
    const QByteArray bytes = shippedFile();
    ASSERT_TRUE(bytes.startsWith(Bom + Header));
    // Each CR LF pair contains one LF, so equal counts mean that no line ends in a bare LF.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

TEST_F(FieldsTest, ShippedFileLoadsAndFindsFields)
{
    ASSERT_TRUE(LoadFieldsCsv(Fields(), false));
    EXPECT_TRUE(shown().isEmpty());
    ASSERT_GT(Fields().count(), 50);
    // Entry 0 is no line of the file. Its flags mark it as obsolete, read-only and virtual, and
    // loops over the real fields start at 1.
    const TField* placeholder = Fields().at(0);
    EXPECT_TRUE(placeholder->obsolete && placeholder->readOnly && placeholder->isVirtual);

    // Ids are unique, and so are short names within a class (the dotted resolver finds one field per name).
    QSet<int> ids;
    QSet<QString> names;
    for (int i = 1; i < Fields().count(); ++i) {
        const TField* f = Fields().at(i);
        EXPECT_NE(f->id, 0) << f->fieldText.toStdString();
        EXPECT_FALSE(ids.contains(f->id)) << f->id;
        ids.insert(f->id);
        if (!f->name.isEmpty()) {
            // The class number belongs to the key because classes share short names: "keysystem"
            // exists for class 4 as well as for class 6.
            const QString key = QString::number(f->classNo) + "." + f->name;
            EXPECT_FALSE(names.contains(key)) << key.toStdString();
            names.insert(key);
        }
    }

    // The import's default assignments stand on these ids.
    const std::pair<int, std::vector<int>> assignments[] = {
        {4, {147, 151, 149, 152, 155}},
        {5, {166, 169, 170, 171, 172}},
        {3, {135, 136, 137, 139, 144, 145, 141}},
        {15, {191, 195, 1002, 184, 188, 187, 181, 182, 196}},
    };
    for (const auto& [kind, list] : assignments)
        for (int id : list) {
            // A default assignment is held by number alone, so an id that is dropped or moved to
            // another class in the file has to fail here.
            const TField* f = Fields().findById(id);
            ASSERT_NE(f, nullptr) << id;
            EXPECT_EQ(f->classNo, kind) << id;
        }
    EXPECT_EQ(Fields().findById(182)->dbField, "backdate");
    EXPECT_EQ(Fields().findById(0), nullptr);

    const TField* doorLock = Fields().findByName("door.lock");
    ASSERT_NE(doorLock, nullptr);
    EXPECT_EQ(doorLock->classNo, 3);
    EXPECT_EQ(doorLock->refClass, 6);
    EXPECT_EQ(doorLock->dbField, "(LonelyRef)");
    // This lookup is exact about case. Callers that accept mixed case, such as getValueByName()
    // with " Person.Dept ", come to the field by their own route.
    EXPECT_EQ(Fields().findByName("Door.lock"), nullptr);
    EXPECT_EQ(Fields().findByName(""), nullptr);

    EXPECT_EQ(Fields().findByClassAndName(6, "keysystem")->fullName, "lock.keysystem");
    EXPECT_EQ(Fields().findByClassAndName(4, "keysystem")->fullName, "key.keysystem");
    EXPECT_EQ(Fields().findByClassAndName(5, "keysystem"), nullptr);

    // The lookup by database field ignores case, and a bare name also finds the computed field
    // written in parentheses: both "ks" and "(KS)" lead to "(ks)". It stays within the class asked
    // for, so "k603" finds nothing among the door fields.
    EXPECT_EQ(Fields().findByDbField(4, "K603")->fullName, "key.lockid");
    EXPECT_EQ(Fields().findByDbField(4, "ks")->dbField, "(ks)");
    EXPECT_EQ(Fields().findByDbField(4, "(KS)")->dbField, "(ks)");
    EXPECT_EQ(Fields().findByDbField(6, "ccnt")->obsolete, true);
    EXPECT_EQ(Fields().findByDbField(3, "k603"), nullptr);

    // Loaded once: the file is not read again.
    removeFile();
    const int n = Fields().count();
    EXPECT_TRUE(LoadFieldsCsv(Fields(), false));
    EXPECT_EQ(Fields().count(), n);
}

TEST_F(FieldsTest, ListsFieldsOfAClassWithTheirFlags)
{
    ASSERT_TRUE(LoadFieldsCsv(Fields(), true));
    // Passes one value for all four flags, so the list holds either the ordinary fields alone or
    // the flagged ones too. The entry "kept" shows that the call appends to the list and that its
    // result counts only what it added.
    auto listed = [](int classNo, bool flags) {
        TWStringList strings;
        strings.addString("kept");
        const int n = Fields().listFieldsOfClass(classNo, flags, flags, flags, flags, strings);
        EXPECT_EQ(n, strings.count() - 1);
        QStringList dbFields;
        for (int i = 1; i < strings.count(); ++i)
            dbFields << static_cast<TField*>(strings.getObject(i))->dbField;
        return std::make_pair(strings, dbFields);
    };
    const auto [plain, plainKeys] = listed(6, false);
    EXPECT_TRUE(plainKeys.contains("k603"));
    EXPECT_FALSE(plainKeys.contains("ccnt"));   // obsolete
    EXPECT_FALSE(plainKeys.contains("(DbID)")); // read-only
    const auto [all, allKeys] = listed(6, true);
    EXPECT_TRUE(allKeys.contains("ccnt"));
    EXPECT_TRUE(allKeys.contains("(DbID)"));
    EXPECT_EQ(all.string(1), UnitMorvek100::getCylinderCaption().text); // "n": the class caption
    // Position 0 of the strings is taken by "kept", so the key at index i belongs to the string at
    // i + 1.
    EXPECT_EQ(all.string(allKeys.indexOf("len") + 1), QString::fromUtf8("Zyl.-Länge"));
    EXPECT_FALSE(listed(15, false).second.contains("transdate")); // virtual
    EXPECT_GT(listed(0, false).second.size(), plainKeys.size());

    QString caption;
    // With the last argument true, the name field is headed by the caption of its class instead of
    // its own text. A null field empties the caption.
    fieldCaption(Fields().findByName("key.name"), caption, true);
    EXPECT_EQ(caption, UnitMorvek100::getKeysCaption().text);
    fieldCaption(nullptr, caption, false);
    EXPECT_EQ(caption, "");
}

TEST_F(FieldsTest, LoadingProblemsAreReportedAsAsked)
{
    const QString path = fieldsCsvPath();
    QStringList logged;
    setErrorLogWriter([&logged](const QString& text, const QString& detail) { logged << text + " " + detail; });
    struct Case
    {
        const char* what;
        QByteArray bytes; // empty: no file
        bool quiet;
        bool result;
        QString message;
        QString log;
    };
    // One complete line of eleven items: class 4, id 1, data set "key" and short name "name".
    // Loaded, it makes two entries together with the placeholder.
    const QByteArray line = "4\tSchlüssel\t0\tName\tn\t\t\t\t1\tkey\tname\r\n";
    // Quiet moves a missing file or a wrong header from the dialog to the error log. A missing
    // byte order mark is only a notice: the load succeeds, and quiet drops the notice altogether.
    // A file with nothing but its header fails without a message.
    const Case cases[] = {
        {"missing", {}, false, false, QString::fromUtf8("Datei nicht gefunden:") + "\r" + path, {}},
        {"missing quiet", {}, true, false, {}, "File not found: " + path},
        {"wrong header", Bom + "Class\tRefClass\r\n" + line, false, false, "Wrong file version\r" + path, {}},
        {"wrong header quiet", Bom + "Class\tRefClass\r\n" + line, true, false, {}, "Invalid file format: " + path},
        {"header only", Bom + Header + "\r\n", false, false, {}, {}},
        {"no mark", Header + "\r\n" + line, false, true, "Fields.csv without BOM", {}},
        {"no mark quiet", Header + "\r\n" + line, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        // Both steps are needed for each case: without the reset a dictionary loaded by an earlier
        // case would be kept, and without the removal the "missing" cases would find the file
        // installed before.
        resetDictionary();
        removeFile();
        if (!c.bytes.isEmpty())
            installFile(c.bytes);
        m_ui->dialogs.clear();
        logged.clear();
        EXPECT_EQ(LoadFieldsCsv(Fields(), c.quiet), c.result) << c.what;
        EXPECT_EQ(m_ui->dialogs.lastText(), c.message) << c.what;
        // QStringList::value() gives an empty string when nothing was logged, so cases without a
        // log text need no check of their own.
        EXPECT_EQ(logged.value(0), c.log) << c.what;
        // A failed load leaves the dictionary wholly empty, without even the placeholder.
        EXPECT_EQ(Fields().count(), c.result ? 2 : 0) << c.what;
    }

    // Without an installed error log the problem lands in the status log.
    setErrorLogWriter({});
    // The last case above loaded successfully, so without this reset the next load would return
    // true and never notice that the file is gone.
    resetDictionary();
    removeFile();
    const int before = StatusLog()->count();
    EXPECT_FALSE(LoadFieldsCsv(Fields(), true));
    // The old count is the index of the new entry, so the size has to be asserted before that
    // entry is read.
    ASSERT_EQ(StatusLog()->count(), before + 1);
    EXPECT_EQ(StatusLog()->entry(before)->text, "File not found:");
}

TEST_F(FieldsTest, LinesAreReadItemByItemWithDataSetsCarriedForward)
{
    // Extra header columns, quoted items, a UTF-16 file: all accepted.
    const QString text = QString::fromUtf8(
        "\"Class\"\t'ClassName'\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\tDataSet\tName\tMore\r\n"
        "3\tTüren\t0\t\"Tür\"\tn\t\t\tReadOnly, Virtual\t 10 \tDoors\tName\r\n"
        "x\tTüren\t300\tkaputt\r\n"
        "3\tTüren\t2\tGebäude\t(LonelyRef)\tname:n\t\tWRITEONLY obsolete\t70000\t\thouse\r\n"
        "5\tPersonen\t0\tName\tn\t\t\t\t-4\t-\tname\r\n"
        "\r\n"
        "5\tPersonen\t0\tNr.\tNr\t\t\t\t12\tperson\tnumber\r\n");
    // The UTF-16 little-endian mark. The text is then copied as it lies in memory, two bytes for
    // each 16-bit unit, so mark and text agree on a little-endian machine.
    QByteArray utf16("\xFF\xFE", 2);
    utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    installFile(utf16);
    ASSERT_TRUE(LoadFieldsCsv(Fields(), false));
    EXPECT_TRUE(shown().isEmpty());
    // Six lines and the placeholder. The empty line counts as well and becomes entry 5, so
    // positions in the dictionary stay in step with the lines of the file.
    ASSERT_EQ(Fields().count(), 7);

    const TField* door = Fields().at(1);
    EXPECT_EQ(door->classNo, 3);
    // The item is " 10 " in the file: blanks around a number are ignored. Data set and short name
    // are put into lower case, so "Doors" and "Name" become "doors.name".
    EXPECT_EQ(door->id, 10);
    EXPECT_EQ(door->fieldText, QString::fromUtf8("Tür"));
    EXPECT_EQ(door->caption, door->fieldText);
    EXPECT_EQ(door->fullName, "doors.name");
    EXPECT_TRUE(door->readOnly && door->isVirtual);
    EXPECT_FALSE(door->obsolete || door->writeOnly);

    // A broken line: invalid numbers become 0, missing items stay empty, the data set goes on.
    const TField* broken = Fields().at(2);
    EXPECT_EQ(broken->classNo, 0);
    // 300 is a number but out of range for a class, and becomes 0 just as the unreadable "x" does.
    EXPECT_EQ(broken->refClass, 0);
    EXPECT_EQ(broken->id, 0);
    EXPECT_EQ(broken->fieldText, "kaputt");
    EXPECT_EQ(broken->dbField, "");
    EXPECT_EQ(broken->dataSet, "doors");
    EXPECT_EQ(broken->fullName, "");

    const TField* house = Fields().at(3);
    EXPECT_EQ(house->refClass, 2);
    EXPECT_EQ(house->check, "name:n");
    // 70000 is too large for an id and becomes 0, as the negative -4 does further down. The rest
    // of the line is still taken over.
    EXPECT_EQ(house->id, 0);
    EXPECT_TRUE(house->obsolete && house->writeOnly);
    // The line's own data set item is empty, so "doors" is carried on from the first line, past
    // the broken one.
    EXPECT_EQ(house->fullName, "doors.house");

    // "-" ends the data set: the name is not used without one.
    const TField* ended = Fields().at(4);
    EXPECT_EQ(ended->id, 0);
    EXPECT_EQ(ended->dataSet, "");
    EXPECT_EQ(ended->name, "");
    EXPECT_EQ(ended->fullName, "");
    EXPECT_EQ(Fields().at(5)->classNo, 0); // the empty line
    EXPECT_EQ(Fields().at(6)->fullName, "person.number");

    EXPECT_EQ(Fields().findByName("doors.house"), house);
    EXPECT_EQ(Fields().findById(12), Fields().at(6));

    // The raw text comes back decoded and without its byte order mark, but with the quotes that
    // the parsed items lose.
    QString read;
    fieldsCsvText(read);
    EXPECT_TRUE(read.startsWith("\"Class\"\t'ClassName'"));
}

TEST(ListFieldsUnit, DataSetClasses)
{
    // Blanks, case and whatever follows the first dot do not matter. One plural "s" is accepted,
    // so "locks" gives 6 like "lock", while "keyss" gives 0. Class 0 means that the name is no
    // data set.
    const std::pair<const char*, int> cases[] = {
        {"user", 1},       {"Users.name", 1},   {" house ", 2}, {"houses", 2},    {"door.lock", 3},  {"doors", 3},
        {"key", 4},        {"persons.name", 5}, {"person", 5},  {"lock", 6},      {"locks", 6},      {"cylinder", 6},
        {"cyl", 6},        {"lockgroups", 7},   {"depot", 8},   {"keysystem", 9}, {"keysystems", 9}, {"handover", 15},
        {"transfers", 15}, {"issue", 15},       {"issued", 15}, {"lockid", 0},    {"name", 0},       {"", 0},
        {"s", 0},          {"keyss", 0},
    };
    for (const auto& [name, recordClass] : cases)
        EXPECT_EQ(dataSetClass(name), recordClass) << name;
}

// A small building with a door, its cylinder, a key and a person.
class FieldValuesTest : public FieldsTest
{
protected:
    void SetUp() override
    {
        FieldsTest::SetUp();
        // If this fails, GoogleTest skips the test body but still runs TearDown(), so the shared
        // state is put back even then.
        ASSERT_TRUE(LoadFieldsCsv(Fields(), false));
        // Entry 2 matches the "ks" value "2" of the cylinder and the key below, which is how
        // "(ks)" comes to read "Süd".
        UnitMorvek100::LockingSystemNames[2] = QString::fromUtf8("Süd");
        building = record(2, {{"n", "Haus A"}});
        door = record(3, {{"n", QString::fromUtf8("Tür 1")}, {"romn", "0.12"}, {"flr", "EG"}});
        cylinder = record(6, {{"n", "Z1"}, {"ks", "2"}, {"k603", "A-7"}, {"len", "30/35"}});
        otherCylinder = record(6, {{"n", "Z2"}});
        key = record(4, {{"n", "S1"}, {"n2", "4"}, {"kt", "2"}, {"ks", "2"}, {"area", "Nord"}});
        person = record(5, {{"n", "Meier"}, {"Abt", "Einkauf"}});
        m_db->link(door, building, 3, 2);
        m_db->link(door, cylinder, 3, 6);
        // A second cylinder on the same door makes the single reference ambiguous; the tests
        // expect the one linked first, "Z1".
        m_db->link(door, otherCylinder, 3, 6);
        m_db->link(key, cylinder, 4, 6);
        m_db->link(key, person, 4, 5);
    }
    // 0 stands for no record, and value lookups answer it with an empty text.
    int64_t building = 0, door = 0, cylinder = 0, otherCylinder = 0, key = 0, person = 0;
};

TEST_F(FieldValuesTest, StoredAndComputedFields)
{
    struct Case
    {
        int64_t id;
        const char* dbField;
        int refClass;
        QString value;
    };
    // A plain name is read from the record as stored, one in parentheses is computed. For the key,
    // "(n12)" joins "n" and "n2" into "S1 [4]". "(LonelyRef)" gives the name of the linked record
    // of the class passed along: the same door answers "Haus A" for class 2, "Z1" for class 6 and
    // nothing for class 4.
    const Case cases[] = {
        {key, "n", 0, "S1"},
        {key, "area", 0, "Nord"},
        {key, "(n12)", 0, "S1 [4]"},
        {key, "(kt)", 0, "GS"},
        {key, "(ks)", 0, QString::fromUtf8("Süd")},
        {door, "(ks)", 0, ""},
        {door, "(LonelyRef)", 2, "Haus A"},
        {door, "(LonelyRef)", 6, "Z1"},
        {door, "(LonelyRef)", 4, ""},
        {door, "(DbID)", 0, QString::number(door)},
        {key, "(unknown)", 0, ""},
        {key, "(r)", 0, ""}, // no source installed
        {key, "", 0, ""},
    };
    for (const Case& c : cases) {
        QString value = "stale";
        getFieldValue(*m_db, value, c.id, c.dbField, c.refClass, TNaming::Document);
        EXPECT_EQ(value, c.value) << c.dbField;
    }

    // From here on "(r)" has a source, where the table above expected an empty text without one.
    setComputedValueSource(ComputedValue::Remark, [](TMiniDB&, int64_t id, TNaming) { return "remark " + QString::number(id); });
    setComputedValueSource(ComputedValue::StockText, [](TMiniDB&, int64_t, TNaming) { return QStringLiteral("3"); });
    setComputedValueSource(ComputedValue::TotalText, [](TMiniDB&, int64_t, TNaming) { return QStringLiteral("5"); });
    setComputedValueSource(ComputedValue::KeyNames, [](TMiniDB&, int64_t, TNaming) { return QStringLiteral("S1\r\nS2"); });
    // Case is not treated alike for all computed names: "(OwnsItems)" works in both spellings,
    // whereas "(R)" and "(dbid)" find nothing.
    const std::pair<const char*, QString> computed[] = {
        {"(r)", "remark " + QString::number(key)},
        {"(cnt)", "3"},
        {"(total)", "5"},
        {"(ownsitems)", "S1\r\nS2"},
        {"(OwnsItems)", "S1\r\nS2"},
        {"(R)", ""},
        {"(dbid)", ""},
    };
    for (const auto& [dbField, expected] : computed) {
        QString value;
        getFieldValue(*m_db, value, key, dbField, 0, TNaming::Document);
        EXPECT_EQ(value, expected) << dbField;
    }

    QString value;
    getFieldValue(*m_db, value, 0, "n", 0, TNaming::Document);
    EXPECT_EQ(value, "");

    fieldValue(*m_db, Fields().findByName("person.dept"), value, person, TNaming::Document);
    EXPECT_EQ(value, "Einkauf");
    fieldValue(*m_db, nullptr, value, person, TNaming::Document);
    EXPECT_EQ(value, "");
    // The context is indexed by record class, with 0 for a class that has no record. Only entry 5
    // is set, so a person field finds its record and a key field gives an empty text.
    TContextRecords context{};
    context[5] = person;
    fieldValueInContext(*m_db, Fields().findByName("person.name"), value, &context, TNaming::Document);
    EXPECT_EQ(value, "Meier");
    fieldValueInContext(*m_db, Fields().findByName("key.name"), value, &context, TNaming::Document);
    EXPECT_EQ(value, "");
}

TEST_F(FieldValuesTest, DottedNamesResolve)
{
    struct Case
    {
        int64_t id;
        const char* name;
        QString value;
    };
    // The first part has to fit the class of the record, in singular or plural; "item", an empty
    // part or no data set at all also mean the record itself. Each further part follows a link:
    // "door.lock.lockid" goes from the door to cylinder Z1 and reads its "k603", "A-7". A path
    // that stops at a record gives that record's name, so "door.house" equals "door.house.name".
    const Case cases[] = {
        {person, "person.name", "Meier"},
        {person, "persons.name", "Meier"},
        {person, " Person.Dept ", "Einkauf"},
        {person, ".dept", "Einkauf"},
        {person, "item.dept", "Einkauf"},
        {person, "dept", "Einkauf"},
        {person, "person.", "Meier"},
        {person, "person.nothing", ""},
        {door, "door.roomno", "0.12"},
        {door, "door.house", "Haus A"},
        {door, "door.house.name", "Haus A"},
        {door, "door.lock", "Z1"},
        {door, "door.lock.lockid", "A-7"},
        {door, "door.lock.length", "30/35"},
        {door, "door.lock.keysystem", QString::fromUtf8("Süd")},
        {door, "door.keysystem", ""},
        {key, "key.keysystem", QString::fromUtf8("Süd")},
        {key, "key.level", "GS"},
        {key, "item.person.name", "Meier"},
        {key, "item.lock.name", "Z1"},
        {key, "person.name", ""},   // another data set needs context records
        {key, "key.door.name", ""}, // no representative door
        {cylinder, "lock.keysystem", QString::fromUtf8("Süd")},
        {cylinder, "lock.pos", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(byName(c.name, c.id), c.value) << c.name;

    // An empty path, like "person." above, falls back to the name of the record.
    EXPECT_EQ(resolved(person, ""), "Meier");
    EXPECT_EQ(resolved(person, " . name"), "Meier");
    EXPECT_EQ(resolved(0, "name"), "");
    EXPECT_EQ(byName("person.name", 0), "");

    // Context records stand in for the records of other classes.
    const int64_t otherPerson = record(5, {{"n", "Schulz"}});
    TContextRecords context{};
    context[5] = otherPerson;
    EXPECT_EQ(byName("person.name", key, &context), "Schulz");
    EXPECT_EQ(byName("person.name", 0, &context), "Schulz");
    // The key is linked to Meier and not to Schulz, so this shows that a context record goes
    // before the record's own link.
    EXPECT_EQ(resolved(key, "person.name", &context), "Schulz");
    EXPECT_EQ(resolved(key, "person.name"), "Meier");
}

TEST_F(FieldValuesTest, KeysReachTheirRepresentativeBuildingAndDoor)
{
    // Stands in for the search for a related door and building. It leaves both outputs untouched
    // for records other than the key, which means that nothing was found.
    TAllDsRepresentatives::setFindRelatedInBuilding(
        [this](TMiniDB*, int64_t record, int64_t, int64_t& doorOut, int64_t& buildingOut) {
            if (record == key) {
                doorOut = door;
                buildingOut = building;
            }
        });
    EXPECT_EQ(resolved(key, "house.name"), "Haus A");
    EXPECT_EQ(resolved(key, "houses"), "Haus A");
    EXPECT_EQ(resolved(key, "door.roomno"), "0.12");
    // The key itself has no link to a door. The path runs over the representative door to its
    // cylinder Z1 and ends at "A-7"; without the finder a path through "key.door" gives an empty
    // text.
    EXPECT_EQ(byName("key.door.lock.lockid", key), "A-7");
    EXPECT_EQ(resolved(person, "house.name"), ""); // only keys and key bunches have representatives
}

TEST_F(FieldValuesTest, DefaultColumnsPerRecordClass)
{
    struct Expected
    {
        const char* name;
        bool hidden;
        bool rightAligned;
    };
    // The order counts: the built columns are compared with these entries position by position,
    // and other tests address them by index, such as 7 for "person.extid".
    const std::vector<Expected> persons = {
        {"person.name", false, false},   {"person.dept", false, false}, {"person.number", false, false},
        {"person.address", true, false}, {"person.phone", true, false}, {"person.email", true, false},
        {"person.remark", false, false}, {"person.extid", true, false}, {"person.ownsitems", false, false}};
    const std::vector<Expected> keys = {{"key.name", false, false}, {"key.lockid", false, false},
                                        {"key.area", true, false},  {"key.keysystem", false, false},
                                        {"key.level", true, false}, {"key.instock", false, true},
                                        {"key.total", false, true}, {"key.remark", true, false}};
    const std::vector<Expected> doors = {
        {"door.name", false, false},       {"door.house", false, false},         {"door.floor", true, false},
        {"door.roomno", false, false},     {"door.room", true, false},           {"door.lock", true, false},
        {"door.lock.lockid", true, false}, {"door.lock.keysystem", true, false}, {"door.lock.pos", true, false},
        {"door.lock.length", true, false}, {"door.remark", true, false}};
    const std::vector<Expected> cylinders = {{"lock.name", false, false},   {"lock.keysystem", false, false},
                                             {"lock.lockid", false, false}, {"lock.type", true, false},
                                             {"lock.pos", true, false},     {"lock.length", true, false},
                                             {"lock.total", false, true},   {"lock.remark", true, false}};
    const std::tuple<TTableCols* (*)(), int, const std::vector<Expected>*> lists[] = {
        {&personListColumns, 5, &persons},
        {&keyListColumns, 4, &keys},
        {&doorListColumns, 3, &doors},
        {&cylinderListColumns, 6, &cylinders},
    };
    for (const auto& [make, recordClass, expected] : lists) {
        TTableCols* cols = make();
        ASSERT_NE(cols, nullptr) << recordClass;
        // The same pointer on a second call shows that the list is kept, so a change made to a
        // returned list would be seen by its other users.
        EXPECT_EQ(make(), cols); // built once
        // Asserted rather than expected, because the loop below indexes the expected entries by
        // the column count.
        ASSERT_EQ(cols->count(), static_cast<int>(expected->size())) << recordClass;
        for (int i = 0; i < cols->count(); ++i) {
            const TTableCol* col = cols->at(i);
            const Expected& e = (*expected)[static_cast<std::size_t>(i)];
            const TField* field = Fields().findByName(e.name);
            // A dictionary field is linked; a deeper dotted name stays a named column.
            if (field) {
                EXPECT_EQ(col->linkedObject, field) << e.name;
                EXPECT_EQ(field->classNo, recordClass) << e.name;
            } else {
                EXPECT_EQ(col->key, e.name);
                // Two dots mean that the path leads through another record, as in "door.lock.pos".
                // A name with one dot must be in the dictionary, so a misspelt one fails here.
                EXPECT_GE(QString(e.name).count('.'), 2) << e.name;
            }
            EXPECT_FALSE(col->caption.isEmpty()) << e.name;
            EXPECT_EQ(col->hidden, e.hidden) << e.name;
            EXPECT_EQ(col->rightAligned, e.rightAligned) << e.name;
        }
    }
    EXPECT_EQ(personListColumns()->at(0)->caption, "Name");
    EXPECT_EQ(personListColumns()->at(8)->caption, UnitMorvek100::getKeysCaption().text);
    EXPECT_EQ(keyListColumns()->at(6)->caption, "Gesamtanzahl");
    EXPECT_EQ(doorListColumns()->at(3)->caption, "Raum-Nr.");

    // Column values: through the linked field, or through the dotted name.
    QString value;
    // Column 1 is linked to the field "door.house". Column 6, "door.lock.lockid", has no field of
    // its own and is resolved by its name.
    getColumnValue(*m_db, value, doorListColumns()->at(1), door);
    EXPECT_EQ(value, "Haus A");
    getColumnValue(*m_db, value, doorListColumns()->at(6), door);
    EXPECT_EQ(value, "A-7");
    getColumnValue(*m_db, value, nullptr, door);
    EXPECT_EQ(value, "");
}

// The lists are kept for the run and their headings follow the language: a list headed in one language is headed
// in the other after a switch, both ways, and no heading shows a data-file key.
TEST_F(FieldValuesTest, DefaultColumnsAreHeadedInTheLanguageOfTheMoment)
{
    const morvek::test::ScopedLanguage language(langEnglish, langGerman);
    ASSERT_TRUE(language.loaded());
    const struct
    {
        uint8_t lang;
        const char* total;
        const char* extId;
    } cases[] = {
        {langEnglish, "Total quantity", "External ID"},
        {langGerman, "Gesamtanzahl", "Externe ID"},
        {langEnglish, "Total quantity", "External ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extId);
        LngEnv()->setLanguage(c.lang, c.lang == langGerman ? langEnglish : langGerman);
        // Each call to the list function has to bring the headings up to date, since the same list
        // was headed in the other language a moment ago. Index 6 is "key.total".
        EXPECT_EQ(keyListColumns()->at(6)->caption, QString::fromUtf8(c.total));
        EXPECT_EQ(personListColumns()->at(7)->caption, QString::fromUtf8(c.extId));
        EXPECT_TRUE(personListColumns()->at(7)->hidden) << "a heading taken anew keeps the column's visibility";
        // The pattern matches lower-case letters followed directly by a capital at the start of a
        // heading, the shape of a key such as "someKey" shown in place of its text.
        for (TTableCols* (*list)() : {&personListColumns, &keyListColumns, &doorListColumns, &cylinderListColumns})
            for (int i = 0; i < list()->count(); ++i)
                EXPECT_FALSE(QRegularExpression(QStringLiteral("^[a-z]+[A-Z]")).match(list()->at(i)->caption).hasMatch())
                    << list()->at(i)->caption.toStdString();
    }
}

TEST_F(FieldValuesTest, AddColumnKeepsCaptionsAndVisibility)
{
    TTableCols cols;
    // The last argument asks for visibility, so this column starts out hidden and, with an empty
    // caption, unnamed.
    TTableCol* col = addColumn(cols, "door.floor", "", false);
    ASSERT_NE(col, nullptr);
    EXPECT_TRUE(col->hidden);
    EXPECT_EQ(col->linkedObject, Fields().findByName("door.floor"));
    // Adding a name again returns the existing column instead of a second one. Caption and
    // visibility are taken from the call only as long as the column has no caption.
    EXPECT_EQ(addColumn(cols, "door.floor", "Etage", true), col);
    EXPECT_FALSE(col->hidden); // still without a caption: visible now
    EXPECT_EQ(col->caption, "Etage");
    addColumn(cols, "door.floor", "", false);
    EXPECT_FALSE(col->hidden); // a column with a caption keeps its visibility
    EXPECT_EQ(col->caption, "Etage");

    TTableCol* named = addColumn(cols, "Door.Lock.Pos", "Pos", false);
    ASSERT_NE(named, nullptr);
    // The name is put into lower case to serve as the key. No dictionary field has this three-part
    // name, so the column keeps no linked object.
    EXPECT_EQ(named->key, "door.lock.pos");
    EXPECT_EQ(named->linkedObject, nullptr);
    EXPECT_TRUE(named->hidden);
    EXPECT_EQ(cols.count(), 2);
    // The value is stored on the cylinder but asked of the door, so the column has to follow the
    // link to Z1.
    m_db->setValueW(cylinder, "pos", "innen");
    QString value;
    getColumnValue(*m_db, value, named, door);
    EXPECT_EQ(value, "innen");
}

TEST_F(FieldsTest, NoDefaultColumnsWithoutDictionary)
{
    // The set-up has loaded nothing yet, so the first request for columns triggers the load and
    // meets the missing file.
    removeFile();
    EXPECT_EQ(personListColumns(), nullptr);
    EXPECT_FALSE(shown().isEmpty()); // the missing file was reported
    EXPECT_EQ(Fields().findByName("person.name"), nullptr);

    // The failed load is not remembered: once the file is back, the next request loads it without
    // a reset.
    installFile(shippedFile());
    EXPECT_NE(keyListColumns(), nullptr);
}

} // namespace
