/*
 * Checks the export of the data file into a copy, both through exportDatabase with option flags
 * and through the export window. Each test starts from two buildings, each with a door and a key,
 * and from two persons, all saved to disk. It exports into the out folder and then reads the
 * result as raw text lines, as a store reopened with TMiniDB, or both. Records keep their ids in
 * the copy, so the ids of the fixture are used to look them up there. The marked buildings are
 * state shared with the export and have to be set before it runs.
 */
#include "tools/DatabaseExport.h"

#include "foundation/LngUnit.h"
#include "platform/WaitPanel.h"
#include "store/MarkedBuildingsUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/Passwords.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/DatabaseExportForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace morvek::test {
namespace {

using namespace DBExportUnit;

constexpr int BuildingClass = 2, DoorClass = 3, KeyClass = 4, PersonClass = 5, UserClass = 1;

// Builds two parallel chains of building, door and key, told apart by In and Out, so that a test
// can mark one building and expect the other chain to go. Only personIn holds a key; personOut
// starts with no link and so belongs to no building.
class DatabaseExportTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below would go on with a store that may not be open.
        if (HasFatalFailure())
            return;
        // The marks live outside the fixture. One left by another test would turn
        // toggleMarkedForExport(inside) from setting the mark into removing it.
        MarkedBuildingsUnit::clearMarkedForExport();
        inside = db().newNamedRecord(BuildingClass, "Innen", {});
        outside = db().newNamedRecord(BuildingClass, "Außen", {});
        doorIn = db().newNamedRecord(DoorClass, "Tür innen", {});
        db().link(doorIn, inside, DoorClass, BuildingClass);
        doorOut = db().newNamedRecord(DoorClass, "Tür außen", {});
        db().link(doorOut, outside, DoorClass, BuildingClass);
        keyIn = db().newNamedRecord(KeyClass, "Schlüssel innen", {});
        db().link(keyIn, doorIn, KeyClass, DoorClass);
        keyOut = db().newNamedRecord(KeyClass, "Schlüssel außen", {});
        db().link(keyOut, doorOut, KeyClass, DoorClass);
        personIn = db().newNamedRecord(PersonClass, "Ina Innen", {});
        // The persons carry different details: Abt on both, Nr only on personIn, r only on
        // personOut. A test for removed fields has to go through both to meet values that were
        // really there.
        db().setValue(personIn, "Abt", "Labor");
        db().setValue(personIn, "Nr", "17");
        db().link(personIn, keyIn, PersonClass, KeyClass);
        personOut = db().newNamedRecord(PersonClass, "Otto Außen", {});
        db().setValue(personOut, "Abt", "Lager");
        db().setValue(personOut, "r", "geheim");
        // Written to disk because the plain copy is compared with Data.vdb itself and the cancel
        // test compares that file's bytes before and after.
        db().flushCacheAndSaveDB();
        // No extension here; the tests append .vdb or .vdbX. The out folder holds nothing but what
        // a test or the export puts there, so filesOfOut shows a leftover at once.
        target = folder() + QStringLiteral("/out/Kopie");
        QDir().mkpath(folder() + QStringLiteral("/out"));
    }
    void TearDown() override
    {
        MarkedBuildingsUnit::clearMarkedForExport();
        ToolsFixture::TearDown();
    }
    // The comma is part of the search text: id 12 is looked for as "i=12,", which does not match
    // the line of id 123. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    QList<QByteArray> lineOf(const QString& path, int64_t id)
    {
        QList<QByteArray> found;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("i=" + QByteArray::number(id) + ','))
                found.append(line.trimmed());
        return found;
    }
    // Gives an empty text when the id has no line, so a search for a field in it finds nothing.
    QByteArray line(const QString& path, int64_t id)
    {
        const QList<QByteArray> l = lineOf(path, id);
        return l.isEmpty() ? QByteArray() : l.first();
    }
    QStringList filesOfOut() { return QDir(folder() + QStringLiteral("/out")).entryList(QDir::Files); }

    int64_t inside = 0, outside = 0, doorIn = 0, doorOut = 0, keyIn = 0, keyOut = 0, personIn = 0, personOut = 0;
    QString target;
};

TEST_F(DatabaseExportTest, TheChoicesGiveTheOptionsAndTheExtension)
{
    TExportChoices presets;
    // 31 is 1 + 2 + 4 + 8 + 16: by default the five lowest flags are on, while 32, 64, 128 and 256
    // from the house case below are off.
    EXPECT_EQ(exportOptions(presets), 31);
    // The options decide the extension, not the name passed in: 31 turns .vdb into .vdbX, and 0
    // further down turns .vdbX back into .vdb. The ending is replaced, not appended.
    EXPECT_TRUE(targetFileName(target + QStringLiteral(".vdb"), 31).endsWith(QStringLiteral("Kopie.vdbX")));
    TExportChoices plain;
    plain.persons = TExportChoices::AllPersons;
    plain.anonymise = false;
    EXPECT_EQ(exportOptions(plain), 0);
    EXPECT_TRUE(targetFileName(target + QStringLiteral(".vdbX"), 0).endsWith(QStringLiteral("Kopie.vdb")));
    TExportChoices nothingToHide = plain;
    nothingToHide.anonymise = true;
    // Anonymising with none of the four details chosen contradicts itself and gives -1. The value
    // 0 could not report this, as it already stands for a plain copy.
    nothingToHide.names = nothingToHide.department = nothingToHide.number = nothingToHide.remark = false;
    EXPECT_EQ(exportOptions(nothingToHide), -1);
    TExportChoices house = plain;
    house.persons = TExportChoices::HousePersons;
    // Anonymising is still off, taken over from plain, so the sum of 480 comes from the persons
    // choice and these three switches alone.
    house.onlyMarkedBuildings = house.removeUsers = house.addUser = true;
    EXPECT_EQ(exportOptions(house), 128 + 256 + 32 + 64);
}

TEST_F(DatabaseExportTest, APlainCopyIsTheDataFileAsSaved)
{
    const QString path = target + QStringLiteral(".vdb");
    ASSERT_EQ(exportDatabase(path, 0, {}, {}), TExportResult::Written);
    EXPECT_EQ(line(path, personIn), line(folder() + QStringLiteral("/Data.vdb"), personIn));
    // The file written above is now in the way, and the export reports that instead of Written.
    EXPECT_EQ(exportDatabase(path, 0, {}, {}), TExportResult::TargetExists);
}

TEST_F(DatabaseExportTest, WithoutPersonsTheyKeepOnlyTheirRunningNameAndNoUserKeepsAPassword)
{
    const QString path = target + QStringLiteral(".vdbX");
    ASSERT_EQ(exportDatabase(path, eoWithoutPersons | eoAnonymousUsers, {}, {}), TExportResult::Written);
    for (int64_t p : {personIn, personOut}) {
        const QByteArray l = line(path, p);
        EXPECT_FALSE(l.contains("Abt=")) << l.toStdString();
        EXPECT_FALSE(l.contains("Nr=")) << l.toStdString();
        // The leading comma matters: a bare "r=" would also match the end of "Nr=".
        EXPECT_FALSE(l.contains(",r=")) << l.toStdString();
        EXPECT_FALSE(l.contains("cd=")) << l.toStdString();
        // A person left out keeps its line and is marked with v=0. This check also fails when the
        // line is missing, while the four above would hold for an empty text too.
        EXPECT_TRUE(l.contains("v=0")) << l.toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_FALSE(all.contains("pw2="));
    EXPECT_FALSE(all.contains(",pw="));
    // The target must be the only file in the folder; a working file left beside it would fail
    // here.
    EXPECT_EQ(filesOfOut(), QStringList{QStringLiteral("Kopie.vdbX")});

    // Text searches do not show that the copy is still a readable store, so it is opened as one.
    // The key that personIn held must stay active although its holder is deactivated.
    TMiniDB copy;
    ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
    EXPECT_FALSE(copy.isActive(personIn));
    EXPECT_EQ(copy.getName(personOut).left(6), "Person");
    EXPECT_TRUE(copy.isActive(keyIn));
}

TEST_F(DatabaseExportTest, OnlyTheMarkedBuildingKeepsItsRecordsAndItsPersons)
{
    // SetUp cleared the marks, so one toggle marks inside. What belongs to it is the chain inside,
    // doorIn, keyIn, personIn; the records of the chain starting at outside must go.
    MarkedBuildingsUnit::toggleMarkedForExport(inside);
    const QString path = target + QStringLiteral(".vdbX");
    const int options = eoReplaceNames | eoOnlyHousePersons | eoOnlyMarkedBuildings;
    ASSERT_EQ(exportDatabase(path, options, {}, {}), TExportResult::Written);
    // A removed record still has a line under its id, with c=99 as its class, so the line has to
    // be found rather than be absent.
    for (int64_t gone : {outside, doorOut, keyOut})
        EXPECT_TRUE(line(path, gone).contains("c=99")) << gone;
    for (int64_t kept : {inside, doorIn, keyIn})
        EXPECT_FALSE(line(path, kept).contains("c=99")) << kept;
    EXPECT_TRUE(line(path, personIn).contains("Abt=")); // of the marked building: only named anew
    EXPECT_FALSE(line(path, personIn).contains("v=0"));
    // Replacing names leaves Abt alone, as personIn shows. personOut loses it because it holds no
    // key of the marked building and is handled like a person left out, hence also v=0.
    EXPECT_FALSE(line(path, personOut).contains("Abt="));
    EXPECT_TRUE(line(path, personOut).contains("v=0"));
    TMiniDB copy;
    ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
    // One running number for both: the marked building's person and the other one.
    const int first = copy.getName(personIn).mid(6).toInt();
    // mid(6) cuts off the six letters of "Person": "Person7" leaves 7, and the other person must
    // then be "Person8". toInt gives 0 when no number follows, so a name without one fails here.
    EXPECT_GT(first, 0);
    EXPECT_EQ(copy.getName(personOut), "Person" + QByteArray::number(first + 1));
}

TEST_F(DatabaseExportTest, ANewUserNeedsAPassword)
{
    const QString path = target + QStringLiteral(".vdbX");
    // Two blanks count as no password. The refusal leaves no file behind, which is why the same
    // path can be used again right below.
    EXPECT_EQ(exportDatabase(path, eoAddUser, QStringLiteral("Prüfer"), QStringLiteral("  ")),
              TExportResult::PasswordMissing);
    EXPECT_TRUE(filesOfOut().isEmpty());
    ASSERT_EQ(exportDatabase(path, eoAddUser, QStringLiteral("Prüfer"), QStringLiteral("geheim1")),
              TExportResult::Written);
    TMiniDB copy;
    ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
    // The user is looked up under lastId, which works as long as the export adds it after all
    // other records.
    const int64_t user = copy.lastId();
    EXPECT_EQ(copy.classOfId(user), UserClass);
    EXPECT_FALSE(copy.peekValue(user, "pw2").isEmpty());
}

TEST_F(DatabaseExportTest, TheWindowRefusesAnExistingTargetAndAnonymisingWithoutDetails)
{
    TDBExportForm* form = dbExportForm();
    form->prepare();
    EXPECT_TRUE(form->AllHousesRadio->isChecked());
    // No building is marked after SetUp, so the choice of marked buildings has nothing to offer
    // and is disabled.
    EXPECT_FALSE(form->OnlyMarkedHousesRadio->isEnabled());
    for (QCheckBox* detail : {form->AnoNamesCheck, form->AnoDeptCheck, form->AnoNrCheck, form->AnoRemCheck})
        detail->setChecked(false);
    // With no detail chosen the save ends before a file name is asked for, so none has to be
    // queued and the list of file dialogs stays empty.
    form->SaveBtnClick();
    EXPECT_TRUE(form->WithPersonsRadio->isChecked());
    EXPECT_TRUE(m_ui->dialogs.fileDialogs().isEmpty());

    QFile existing(target + QStringLiteral(".vdbX"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    form->WOPersonsRadio->setChecked(true);
    form->SaveBtnClick(); // still nothing to anonymise
    EXPECT_TRUE(form->WithPersonsRadio->isChecked());
    form->AnoNamesCheck->setChecked(true);
    // The refused save switched the choice back to WithPersonsRadio, so it has to be set again.
    form->WOPersonsRadio->setChecked(true);
    // The queued name ends in .vdb, yet the file in the way is Kopie.vdbX: the extension of the
    // chosen options has to be applied before the check for an existing target.
    m_ui->dialogs.queueFileName(target + QStringLiteral(".vdb"));
    form->SaveBtnClick();
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(DBExportUnit::getText(2)))
        << m_ui->dialogs.lastText().toStdString() << m_ui->dialogs.fileDialogs().size();
    EXPECT_TRUE(form->SaveBtn->isEnabled());
    // The file was created empty, so a size of 0 shows that the refused export wrote nothing into
    // it.
    EXPECT_EQ(existing.size(), 0);
}

// Every field the persons page, the barcode window and the imports write, with a value that names the person.
const QList<std::pair<QByteArray, QByteArray>> personalFields = {
    {"Firm", "Scholz Haustechnik"}, {"Room", "Raum 3.14"},      {"Adr", "Hauptstr. 5, Trier"},
    {"Tel", "+49 651 123456"},      {"eMail", "dimitri.scholz@example.org"}, {"Out", "2027-03-31"},
    {"Insp", "2026-11-02"},         {"extID", "HR-4711"},       {"bc", "P4711"}};

TEST_F(DatabaseExportTest, AnonymisedPersonsKeepNoFieldThatNamesOrReachesThem)
{
    for (int64_t p : {personIn, personOut}) {
        for (const auto& [key, value] : personalFields)
            db().setValue(p, key, value);
        // The counterpart to personalFields: ext must come through in each case, so an export that
        // simply dropped all fields would fail.
        db().setValue(p, "ext", "1");
    }
    // Direct links between person and building give the link checks below something to lose; SetUp
    // links personIn only through its key.
    db().link(personIn, inside, PersonClass, BuildingClass);
    db().link(personOut, outside, PersonClass, BuildingClass);
    db().flushCacheAndSaveDB();

    struct Case {
        bool names, department, number, remark;
        TExportChoices::Persons persons;
    };
    // Names replaced: the person keeps only what the user chose to keep. Names kept: it stays who it was, and
    // only the chosen details go.
    const Case cases[] = {{true, true, true, true, TExportChoices::AllPersons},
                          {true, false, false, false, TExportChoices::AllPersons},
                          {true, true, true, true, TExportChoices::NoPersons},
                          {false, true, false, false, TExportChoices::AllPersons}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(run);
        TDBExportForm* form = dbExportForm();
        form->prepare();
        (c.persons == TExportChoices::NoPersons ? form->WOPersonsRadio : form->WithPersonsRadio)->setChecked(true);
        form->AnoPersonsRadio->setChecked(true);
        form->AnoNamesCheck->setChecked(c.names);
        form->AnoDeptCheck->setChecked(c.department);
        form->AnoNrCheck->setChecked(c.number);
        form->AnoRemCheck->setChecked(c.remark);
        // The number is raised here, so the cases write Kopie1.vdbX to Kopie4.vdbX and none meets
        // an existing target. SCOPED_TRACE took the number before that: trace 0 belongs to Kopie1.
        const QString path = target + QString::number(++run) + QStringLiteral(".vdbX");
        m_ui->dialogs.queueFileName(path);
        form->SaveBtnClick();
        ASSERT_TRUE(QFile::exists(path)) << m_ui->dialogs.lastText().toStdString();

        TMiniDB copy;
        ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
        TItemList persons;
        copy.getIdsOfClass(PersonClass, &persons);
        // True for the first three cases, false for the last, which removes Abt but keeps the
        // names.
        const bool anonymous = c.names || c.persons == TExportChoices::NoPersons;
        for (int64_t p : persons.ids()) {
            TQStringList fields;
            ASSERT_TRUE(copy.copyRecordInto(p, fields));
            QStringList keys;
            for (const QByteArray& f : fields.lines())
                keys << QString::fromUtf8(f.left(f.indexOf('=')));
            SCOPED_TRACE(keys.join(QLatin1Char(',')).toStdString());
            // The copy may hold persons from the base fixture. Their field values are unknown
            // here, so with names kept only their name is checked; in an anonymous copy they must
            // be as bare as the two of this test.
            const bool ours = p == personIn || p == personOut;
            for (const auto& [key, value] : personalFields) {
                if (anonymous || ours) {
                    EXPECT_EQ(copy.getValue(p, key).isEmpty(), anonymous) << key.constData();
                }
            }
            EXPECT_EQ(copy.getName(p).startsWith("Person"), anonymous);
            if (!ours && !anonymous)
                continue;
            if (ours) {
                EXPECT_EQ(copy.getValue(p, "ext"), "1");
                EXPECT_EQ(copy.hasLinks(p, BuildingClass), !anonymous);
                // True for the second case alone, where names are replaced but the department is
                // not chosen. A person left out loses Abt whatever the department choice is.
                const bool deptKept = !c.department && c.persons != TExportChoices::NoPersons;
                EXPECT_EQ(copy.getValue(p, "Abt").isEmpty(), !deptKept);
            }
            if (anonymous) {
                EXPECT_FALSE(copy.hasLinks(p, BuildingClass));
                // This lists what may stay, not what must go, so a further field on these persons
                // fails here until it is added on purpose. Abt, Nr and r are allowed because the
                // second case keeps them.
                for (const QString& key : keys)
                    EXPECT_TRUE(QStringList({"i", "c", "v", "n", "ext", "Abt", "Nr", "r", "l4"}).contains(key))
                        << key.toStdString();
            }
        }
        // A person left out is deactivated, which lets its keys go; an anonymised one keeps them.
        EXPECT_EQ(copy.isLinkedTo(personIn, KeyClass, keyIn), c.persons != TExportChoices::NoPersons);
        // The link is read from the building's side as well, since one removed only at the person
        // would still lead from the building to it. Each building got one person above, hence 1
        // when names stay.
        for (int64_t b : {inside, outside}) {
            TItemList linked;
            copy.getLinks(b, PersonClass, linked);
            EXPECT_EQ(linked.count(), anonymous ? 0 : 1) << b;
        }
    }
}

// The first record of the class linked with id whose field key holds value; 0 when none.
int64_t linkedWithValue(TMiniDB& db, int64_t id, int linkClass, const QByteArray& key, const QByteArray& value)
{
    TItemList linked;
    db.getLinks(id, linkClass, linked);
    for (int64_t l : linked.ids())
        if (db.getValue(l, key) == value)
            return l;
    return 0;
}

// A document linked to a record the way the linked-files window links it: date group, entry, attachment, file and
// folder, each linked both ways; with direct the record also holds the attachment itself. The attachment's id.
int64_t linkDocument(TMiniDB& db, int64_t record, const QByteArray& date, const QByteArray& remark,
                     const QByteArray& folder, const QByteArray& name, bool direct)
{
    const int recordClass = db.getClass(record);
    // The group is searched only among the record's own links. Documents of one record and day
    // share a group, while the person and the door get separate ones for 2026-04-01.
    int64_t group = linkedWithValue(db, record, RecordClass::AttachmentDateGroup, "d", date);
    if (group == 0) {
        group = db.newRecord(RecordClass::AttachmentDateGroup);
        db.setValue(group, "d", date);
        db.link(group, record, RecordClass::AttachmentDateGroup, recordClass);
    }
    const int64_t entry = db.newNamedRecord(RecordClass::AttachmentEntry, remark, {});
    // The remark is repeated here, as the folder path is in origFn below, so a name has to vanish
    // from the repetitions too.
    db.setValue(entry, "holg", "tag " + remark);
    db.link(entry, group, RecordClass::AttachmentEntry, RecordClass::AttachmentDateGroup);
    // Folders are found by path across the store, files only within their folder. The same folder
    // and name lead to the same two records, so "Plan.pdf" of the person and of the door is one
    // file record.
    int64_t folderId = db.findByValue(RecordClass::AttachmentFolder, "path", folder, true);
    if (folderId == 0) {
        folderId = db.newRecord(RecordClass::AttachmentFolder);
        db.setValue(folderId, "path", folder);
    }
    int64_t file = linkedWithValue(db, folderId, RecordClass::AttachmentFile, "fnp", name);
    if (file == 0) {
        file = db.newRecord(RecordClass::AttachmentFile);
        db.setValue(file, "fnp", name);
        db.setValue(file, "fdt", "2026-03-02 10:11:12");
        db.setValue(file, "fsz", "2048");
        db.setValue(file, "origFn", folder + "Eingang/" + name);
        db.link(file, folderId, RecordClass::AttachmentFile, RecordClass::AttachmentFolder);
    }
    // A new record even when the file is known already, so a shared file has one attachment per
    // document. Removing a person's document must take that attachment and leave the file to the
    // others.
    const int64_t attachment = db.newRecord(RecordClass::Attachment);
    db.link(attachment, file, RecordClass::Attachment, RecordClass::AttachmentFile);
    db.link(entry, attachment, RecordClass::AttachmentEntry, RecordClass::Attachment);
    if (direct)
        db.link(record, attachment, recordClass, RecordClass::Attachment);
    return attachment;
}

// Every field of a record in the copy, as "key=value" texts with the value as read (not in its stored form).
QList<QByteArray> fieldsIn(TMiniDB& copy, int64_t id)
{
    TQStringList fields;
    EXPECT_TRUE(copy.copyRecordInto(id, fields)) << id;
    QList<QByteArray> read;
    for (const QByteArray& f : fields.lines()) {
        // Cutting at the first '=' leaves any further ones in the value. Values are decoded unless
        // the key is a raw one, as a search for a name could miss it in the stored form.
        const qsizetype eq = f.indexOf('=');
        const QByteArray key = f.left(eq);
        read << key + '=' +
                    (MiniDBUnit::isRawFieldKey(key) ? f.mid(eq + 1) : MiniDBUnit::decodeStoredValue(f.mid(eq + 1)));
    }
    return read;
}

// A copy handed on without personal data names nobody through a linked file or a user: the anonymised person's files
// (reached through its dates and directly) go with the folder only they used, while a document a door keeps, even
// one the person shared, stays whole; every user keeps nothing beyond the name "User", its rights and its links.
TEST_F(DatabaseExportTest, AnAnonymisedCopyKeepsNoLinkedFileOrUserFieldThatNamesSomeone)
{
    const QByteArray own = "/srv/Personal/Anton Amsel/";
    const QByteArray shared = "/srv/Technik/";
    // The first two share a date group and a folder named after the person. personsPlan and
    // doorsPlan meet in one file record, where the person's part must be separated from what the
    // door needs.
    const int64_t contract =
        linkDocument(db(), personIn, "2026-03-02", "Vertrag Anton", own, "Vertrag Anton.csv", false);
    const int64_t passport = linkDocument(db(), personIn, "2026-03-02", "Ausweis", own, "Ausweis Amsel.pdf", true);
    const int64_t personsPlan = linkDocument(db(), personIn, "2026-04-01", "Plan", shared, "Plan.pdf", false);
    const int64_t doorsPlan = linkDocument(db(), doorIn, "2026-04-01", "Plan der Tür", shared, "Plan.pdf", false);
    const int64_t doorsOrder = linkDocument(db(), doorIn, "2026-04-01", "Auftrag", shared, "Auftrag 17.pdf", true);
    struct User
    {
        const char* login;
        QList<std::pair<QByteArray, QByteArray>> fields;
    };
    // Of these fields only rg and cnvks may survive. The others can point to someone, even ini,
    // whose path contains a login.
    const User users[] = {
        {"anton",
         {{"nice", "Anton Amsel"},
          {"r", "Hausmeister, Zimmer 4"},
          {"ini", "LastDir=/home/anton/Pläne"},
          {"rg", "1111"},
          {"cnvks", "3"}}},
        {"bmeier", {{"nice", "Berta Meier"}, {"n2", "Meier"}, {"eMail", "berta.meier@example.org"}}},
    };
    std::vector<int64_t> userIds;
    for (const User& u : users) {
        const int64_t id = db().newNamedRecord(UserClass, u.login, {});
        for (const auto& [key, value] : u.fields)
            db().setValue(id, key, value);
        ASSERT_TRUE(UnitMorvek100::setUserPassword(db(), id, QStringLiteral("Geheim-123")));
        userIds.push_back(id);
    }
    // The user's document lies in the person's folder, so that folder can go only when both have
    // lost their documents.
    linkDocument(db(), userIds[0], "2026-05-05", "Schulung anton", own, "Zertifikat Amsel.pdf", true);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // The search is case-sensitive, hence both Anton and anton. The login bmeier needs no entry,
    // since the name of each user is compared as a whole with "User" below.
    const QByteArray names[] = {"Anton",   "anton",   "Amsel",      "Berta",  "Meier",      "Ina",
                                "Vertrag", "Ausweis", "Zertifikat", "Geheim", "Hausmeister"};
    const int chainClasses[] = {RecordClass::AttachmentDateGroup, RecordClass::AttachmentEntry, RecordClass::Attachment,
                                RecordClass::AttachmentFile, RecordClass::AttachmentFolder};

    const QString path = target + QStringLiteral(".vdbX");
    ASSERT_EQ(exportDatabase(path,
                             eoReplaceNames | eoRemoveDepartment | eoRemoveNumber | eoRemoveRemark | eoAnonymousUsers,
                             {}, {}),
              TExportResult::Written);
    TMiniDB copy;
    ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
    for (int recordClass : {PersonClass, UserClass, chainClasses[0], chainClasses[1], chainClasses[2], chainClasses[3],
                            chainClasses[4]}) {
        TItemList ids;
        copy.getIdsOfClass(recordClass, &ids);
        for (int64_t id : ids.ids()) {
            SCOPED_TRACE(copy.getClass(id));
            for (const QByteArray& field : fieldsIn(copy, id)) {
                for (const QByteArray& name : names)
                    EXPECT_FALSE(field.contains(name)) << id << ": " << field.toStdString();
                const QByteArray key = field.left(field.indexOf('='));
                if (recordClass == PersonClass) {
                    // Abt, Nr and r are not allowed here, unlike in the window test above, because
                    // this export sets all three options that remove details.
                    EXPECT_TRUE(QByteArrayList({"i", "c", "v", "n", "ext", "l4"}).contains(key)) << key.toStdString();
                }
                if (recordClass == UserClass) {
                    EXPECT_TRUE(QByteArrayList({"i", "c", "v", "n", "rg", "cnvks"}).contains(key)) << key.toStdString();
                }
            }
            if (recordClass == UserClass) {
                EXPECT_EQ(copy.getName(id), "User");
                EXPECT_FALSE(copy.isActive(id));
            }
            if (recordClass == PersonClass) {
                for (int chain : chainClasses)
                    EXPECT_FALSE(copy.hasLinks(id, chain)) << chain;
            }
        }
    }
    EXPECT_EQ(copy.getValue(userIds[0], "rg"), "1111") << "the rights name nobody";
    // The records only the person and the user used are gone, tombstones with no field of theirs.
    for (int64_t gone : {contract, passport, personsPlan})
        EXPECT_EQ(copy.getClass(gone), RecordClass::Deleted) << gone;
    // The door's documents stay whole, the plan the person shared among them, in the folder they share.
    for (int64_t kept : {doorsPlan, doorsOrder}) {
        // ASSERT, because the next lines follow the links from this record to its file and on to
        // the folder.
        ASSERT_EQ(copy.getClass(kept), RecordClass::Attachment) << kept;
        const int64_t file = copy.getFirstLink(kept, RecordClass::AttachmentFile);
        EXPECT_EQ(copy.getValue(copy.getFirstLink(file, RecordClass::AttachmentFolder), "path"), shared);
        // Plan.pdf had two attachments before the export. One left means that the person's was
        // also unlinked from the file, not merely emptied.
        EXPECT_EQ(copy.countLinks(file, RecordClass::Attachment), 1) << copy.getValue(file, "fnp").toStdString();
    }
    EXPECT_EQ(copy.getValue(copy.getFirstLink(doorsPlan, RecordClass::AttachmentFile), "fnp"), "Plan.pdf");
    EXPECT_TRUE(copy.isLinkedTo(doorIn, RecordClass::Attachment, doorsOrder));
    TItemList doorGroups;
    copy.getLinks(doorIn, RecordClass::AttachmentDateGroup, doorGroups);
    // Both documents of the door have the same date, so linkDocument put their two entries into
    // one group.
    ASSERT_EQ(doorGroups.count(), 1);
    EXPECT_EQ(copy.countLinks(doorGroups.get(0), RecordClass::AttachmentEntry), 2);
    TItemList folders;
    copy.getActiveIdsOfClass(RecordClass::AttachmentFolder, &folders);
    EXPECT_EQ(folders.count(), 1) << "the folder only the person used is gone";
}

// A file that cannot be opened looks like an empty one. The caller therefore first checks that its
// reference bytes are not empty, or two failed reads would count as equal.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(DatabaseExportTest, ACancelledExportLeavesNoCopyAndTheDataFileAsItWas)
{
    const QString data = folder() + QStringLiteral("/Data.vdb");
    const QByteArray before = fileBytes(data);
    ASSERT_FALSE(before.isEmpty());
    MarkedBuildingsUnit::toggleMarkedForExport(inside);
    // Cancels once at the first question and once at the fourth. asked must equal that number, so
    // no question may follow the cancel. The second round can use the same target because the
    // first must leave no file.
    for (int asks : {1, 4}) {
        CancelAtPanel panel(asks);
        // The panel is a local of this round, so the pointer is taken back right after the export
        // and before the checks.
        platform::setWaitPanel(&panel);
        const TExportResult result =
            exportDatabase(target + QStringLiteral(".vdbX"), eoWithoutPersons | eoOnlyMarkedBuildings, {}, {});
        platform::setWaitPanel(nullptr);
        EXPECT_EQ(result, TExportResult::Cancelled) << asks;
        EXPECT_EQ(panel.asked, asks);
        EXPECT_TRUE(filesOfOut().isEmpty()) << filesOfOut().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(fileBytes(data), before) << asks;
    }

    // The window offers Cancel on its wait panel and stays open after it, ready for another try.
    TDBExportForm* form = dbExportForm();
    form->prepare();
    CancelAtPanel panel(2);
    platform::setWaitPanel(&panel);
    m_ui->dialogs.queueFileName(target + QStringLiteral(".vdb"));
    form->SaveBtnClick();
    platform::setWaitPanel(nullptr);
    EXPECT_TRUE(panel.offeredCancel);
    EXPECT_GE(panel.hidden, 1);
    EXPECT_TRUE(form->SaveBtn->isEnabled());
    // A cancel ends without a message, unlike the refusal of an existing target.
    EXPECT_TRUE(m_ui->dialogs.lastText().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    EXPECT_TRUE(filesOfOut().isEmpty());
    EXPECT_EQ(fileBytes(data), before);
}

} // namespace
} // namespace morvek::test
