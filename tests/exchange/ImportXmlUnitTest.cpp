/*
 * Runs XML key plans through ImportXmlUnit and checks what ends up in the store and in the dialog
 * boxes. A test writes its XML into the fixture's folder, queues the answers the import will ask
 * for, calls the import, then reads records, links and box texts back. The import goes over a file
 * twice: a check pass that asks its questions and changes no record, then the import pass that
 * writes. Wait panels installed by some tests act at the moment between the two. Record classes
 * appear as bare numbers: 2 is a building, 3 a door, 4 a key and 6 a cylinder.
 */
#include "exchange/ImportXmlUnit.h"

#include "exchange/ImportJournalUnit.h"
#include "exchange/XmlDataFile.h"
#include "foundation/XmlPrescan.h"
#include "platform/WaitPanel.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "tests/exchange/ImportFixture.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/ThreadTime.h"
#include "tests/support/WideXml.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace morvek::test;

namespace {

// The plan most tests import, with one row for each edge case. The building name has blanks around
// it and is expected back as "Haus A". Z1 is complete; Z2 has no Tuernr, so its door takes the
// room name "Büro"; Z3 has a count of 0 and makes no cylinder. The second locking joins X9 to Q7,
// numbers found nowhere else in the file. Changing a row shifts the counts expected in several
// tests.
const char* const Portier = R"(<?xml version="1.0" encoding="UTF-8"?>
<Portier>
  <Gebaeude><Bezeichnung> Haus A </Bezeichnung></Gebaeude>
  <Anlage><Schliessanlage>Anlage Nord</Schliessanlage></Anlage>
  <Zylinder>
    <Schliessung><Schluesselnummer>Z1</Schluesselnummer><Zylinderanzahl>2</Zylinderanzahl>
      <aAussen>30</aAussen><bInnen>35</bInnen><Artikelnummer>PZ</Artikelnummer>
      <Tuernr>T1</Tuernr><Raumbezeichnung>Lager</Raumbezeichnung><Sortierung>5</Sortierung></Schliessung>
    <Schliessung><Schluesselnummer>Z2</Schluesselnummer><Zylinderanzahl>1</Zylinderanzahl>
      <Raumbezeichnung>Büro</Raumbezeichnung></Schliessung>
    <Schliessung><Schluesselnummer>Z3</Schluesselnummer><Zylinderanzahl>0</Zylinderanzahl></Schliessung>
  </Zylinder>
  <Schluessel>
    <Einzelschluessel><Schluesselnummer>Z1</Schluesselnummer><Anzahl>3</Anzahl></Einzelschluessel>
    <Gruppenschluessel><Schluesselnummer>G1</Schluesselnummer><Anzahl>1</Anzahl></Gruppenschluessel>
  </Schluessel>
  <Funktion>
    <Funktion><Schluesselnummer_Aus>G1</Schluesselnummer_Aus><Schluesselnummer_In>Z1</Schluesselnummer_In></Funktion>
    <Funktion><Schluesselnummer_Aus>X9</Schluesselnummer_Aus><Schluesselnummer_In>Q7</Schluesselnummer_In></Funktion>
  </Funktion>
</Portier>
)";

// Adds short forms for writing a plan, reading a record back and searching the boxes shown. The
// tests rely on a store without buildings, doors or cylinders at the start, since they compare
// absolute counts of active records.
class ImportXmlTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // The mode is set on the unit and not on an object, so what an earlier test left behind
        // would otherwise carry over into this one.
        ImportXmlUnit::setCheckMode(true);
    }
    // Returns the full path, ready to hand to the import. Under the default name a second call in
    // the same test overwrites the first file, so a test that imports twice reads the newer
    // content from the same path.
    QString file(const QByteArray& content, const char* name = "plan.xml")
    {
        const QString path = folder() + QLatin1Char('/') + QLatin1String(name);
        writeFile(path, content);
        return path;
    }
    // Answers have to be queued here before the import is called, as the boxes come up while it
    // runs; the texts shown are read afterwards.
    platform::ScriptedDialogs& dialogs() { return m_ui->dialogs; }
    QString get(int64_t id, const char* key) { return db().getValueW(id, QByteArray(key)); }
    // Gives the record's id, or 0 when no record of that class has the name, which is how the
    // tests state that something was not made. The name is taken as UTF-8 so that "Büro" can be
    // written directly.
    int64_t named(int recordClass, const char* name) { return byName(recordClass, QString::fromUtf8(name)); }
    // Counts boxes, not occurrences: a box that has the text twice still counts once. That lets a
    // test tell a question asked once from one repeated in the second pass.
    int shownContaining(const QString& text)
    {
        int n = 0;
        for (const auto& m : dialogs().shown())
            n += m.text.contains(text) ? 1 : 0;
        return n;
    }
};

// Each refusal says in the one box which file was not read and why: no declaration at its start, nested beyond
// what the model follows, unreadable, or of no known dialect, naming the top element found and those expected.
TEST_F(ImportXmlTest, RefusesWhatIsNoVendorFileAndSaysWhy)
{
    // Builds the whole box text in three lines: the numbered message, the path and the reason.
    // Comparing all of it also catches a wrong path or an extra line.
    const auto refused = [](int text, const QString& path, const QString& reason) {
        return ImportXmlUnit::getText(text) + QLatin1Char('\n') + path + QLatin1Char('\n') +
               XmlPrescan::reasonLine(reason);
    };
    const char* const expected = "\"Portier\", \"portier\", \"ExportByKeyPlanner\"";
    struct Case
    {
        QByteArray content;
        int text;
        QString reason;
    };
    // Text 7 goes with files turned down before their elements are looked at, text 2 with
    // well-begun files of no known dialect. "PORTIER" is refused although "Portier" is known, so
    // case matters. In the last case the only Portier with content sits inside a comment and must
    // not count, while the real one is empty.
    const Case cases[] = {
        {"garbage.<?xml version=\"1.0\"?><Portier/>", 7, "sie beginnt nicht mit einer XML-Deklaration"},
        {"<Portier><Anlage/></Portier>", 7, "sie beginnt nicht mit einer XML-Deklaration"},
        {"<?xml version=\"1.0\"?>" + QByteArray("<Portier>").repeated(10000), 7,
         "ihre Elemente sind tiefer als 256 Ebenen verschachtelt"},
        {"<?xml version=\"1.0\"?><PORTIER><Anlage>A</Anlage></PORTIER>", 2,
         QStringLiteral("ihr oberstes Element ist \"PORTIER\", erwartet wird eines von ") + expected},
        {"<?xml version=\"1.0\"?>\n<!-- <Portier>A</Portier> -->\n<Portier/>", 2,
         QStringLiteral("sie enthält kein Element mit Inhalt, erwartet wird eines von ") + expected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.left(40).constData());
        // Cleared for each case, as the check below expects exactly one box per refusal.
        dialogs().clear();
        const QString path = file(c.content);
        EXPECT_FALSE(ImportXmlUnit::importXmlFile(path));
        EXPECT_EQ(dialogs().lastText().toStdString(), refused(c.text, path, c.reason).toStdString());
        EXPECT_EQ(dialogs().shown().size(), 1u);
    }
    const QString missing = folder() + QStringLiteral("/missing.xml");
    EXPECT_FALSE(ImportXmlUnit::importXmlFile(missing));
    EXPECT_EQ(dialogs().lastText(), refused(7, missing, QStringLiteral("sie kann nicht gelesen werden")));
    // Covers all refusals above at once: none of them left a cylinder behind.
    EXPECT_EQ(countActive(6), 0);
}

// In English the box names the reason in English.
TEST_F(ImportXmlTest, TheReasonIsSaidInTheUsersLanguage)
{
    ScopedLanguage language(langEnglish, langEnglish);
    ASSERT_TRUE(language.loaded());
    // Lacks the declaration, so it meets the same refusal as the German case above, now compared
    // with the literal English wording.
    const QString path = file("<Portier/>");
    EXPECT_FALSE(ImportXmlUnit::importXmlFile(path));
    EXPECT_TRUE(
        dialogs().lastText().endsWith(path + QStringLiteral("\nReason: it does not begin with an XML declaration.")))
        << dialogs().lastText().toStdString();
    EXPECT_TRUE(dialogs().lastText().startsWith(QStringLiteral("Loading error!")));
    const QString foreign = file("<?xml version=\"1.0\"?><Plan>A</Plan>", "foreign.xml");
    EXPECT_FALSE(ImportXmlUnit::importXmlFile(foreign));
    EXPECT_EQ(dialogs().lastText().toStdString(),
              (QStringLiteral("Please send your XML file to Velmo for checking.\n") + foreign +
                  QStringLiteral("\nReason: its top element is \"Plan\" where one of \"Portier\", \"portier\", "
                                 "\"ExportByKeyPlanner\" is expected."))
                  .toStdString());
}

// A vendor file in UTF-16 or UTF-32 is read in the encoding its mark or its zero bytes tell. A document type
// declaration, as export tools write one, is passed over as the element model passes over every declaration: an
// external one, and one with an internal subset of tens of thousands of attributes or of entities that would
// expand to gigabytes, read in well under a second, the entity references left as written.
TEST_F(ImportXmlTest, AFileIsJudgedInItsEncodingAndADocumentTypeIsPassedOver)
{
    const QString portier = QString::fromUtf8(Portier);
    // The sample's own declaration names UTF-8, so it is cut off here and replaced below by one
    // that names the encoding under test.
    const qsizetype rootAt = portier.indexOf(QLatin1String("<Portier>"));
    const QString root = portier.mid(rootAt);
    const QString declarations[] = {
        QStringLiteral("<!DOCTYPE Portier SYSTEM \"export.dtd\">\n"),
        morvek::test::attributeListDeclaration(QStringLiteral("Portier"), QStringLiteral("Schliessung"), 40000),
        morvek::test::entityBombDeclaration(QStringLiteral("Portier")),
        morvek::test::instructionsInSubsetDeclaration(QStringLiteral("Portier")),
    };
    for (const auto& encoding : morvek::test::everyXmlEncoding()) {
        SCOPED_TRACE(encoding.name);
        const QString prolog =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(encoding.declared));
        for (const QString& declaration : declarations) {
            SCOPED_TRACE(declaration.left(40).toStdString());
            dialogs().clear();
            // The store is kept through all rounds. The first import finds the building unknown
            // and asks; the later ones find it, so an answer is queued only while it is missing.
            if (named(2, "Haus A") == 0)
                dialogs().queueAnswer(platform::drYes);
            QString withEntity = root;
            // Puts three kinds of reference into Z2's room name. The predefined &amp; and the
            // numeric &#66; are decoded to "&" and "B", while &lol9;, which a document type would
            // have to define, stays as written: the door is named "&lol9; & B".
            withEntity.replace(QStringLiteral("Büro"), QStringLiteral("&lol9; &amp; &#66;"));
            const QString path = file(morvek::test::encodedXml(prolog + declaration + withEntity, encoding), "dtd.xml");
            // Taken as CPU time of the thread, so that a busy machine does not push the import
            // over the limit of 1000 ms.
            const qint64 start = morvek::test::threadCpuMs();
            ASSERT_TRUE(ImportXmlUnit::importXmlFile(path)) << dialogs().lastText().toStdString();
            EXPECT_LT(morvek::test::threadCpuMs() - start, 1000);
            EXPECT_NE(named(6, "Z1  30/35"), 0);
            EXPECT_NE(named(3, "&lol9; & B"), 0);
            EXPECT_NE(named(2, "Haus A"), 0);
        }
    }
}

TEST_F(ImportXmlTest, ImportsCylindersDoorsKeysAndLockings)
{
    // Yes to the unknown building, asked once: the check makes nothing, the import makes it.
    dialogs().queueAnswer(platform::drYes);
    // The UTF-8 byte order mark. It may stand before the XML declaration, unlike other leading
    // text, which gets a file refused.
    QByteArray content = "\xEF\xBB\xBF";
    content += Portier;
    ASSERT_TRUE(ImportXmlUnit::importXmlFile(file(content)));
    EXPECT_EQ(shownContaining(QStringLiteral("Haus A")), 1);
    EXPECT_TRUE(dialogs().lastText().startsWith(ImportUnit::getText(2)));

    const int64_t house = named(2, "Haus A");
    ASSERT_NE(house, 0);
    // A cylinder's name is its number, two blanks and the outer and inner length: Z1 with 30 and
    // 35 becomes "Z1  30/35". The lengths alone are kept under "len".
    const int64_t z1 = named(6, "Z1  30/35");
    ASSERT_NE(z1, 0);
    const int32_t system = db().getKeySystemId(z1);
    EXPECT_NE(system, 0);
    EXPECT_EQ(get(z1, "len"), QStringLiteral("30/35"));
    EXPECT_EQ(get(z1, "ctyp"), QStringLiteral("PZ"));
    EXPECT_EQ(get(z1, "ccnt"), QStringLiteral("2"));
    EXPECT_EQ(get(z1, "imptotal"), QString());
    // Z3 was listed with a count of 0.
    EXPECT_EQ(named(6, "Z3"), 0);

    const int64_t door = named(3, "T1");
    EXPECT_EQ(get(door, "rom"), QStringLiteral("Lager"));
    EXPECT_EQ(get(door, "pos"), QStringLiteral("5"));
    EXPECT_TRUE(db().isLinkedTo(door, 6, z1));
    EXPECT_EQ(UnitMorvek100::getBuildingOf(door), house);
    // Z2 has no door number, so the room name serves as the door's name.
    EXPECT_NE(named(3, "Büro"), 0);

    const int64_t keyZ1 = named(4, "Z1");
    const int64_t keyG1 = named(4, "G1");
    // The type follows the element the key was read from: 1 for Einzelschluessel, 2 for
    // Gruppenschluessel.
    EXPECT_EQ(get(keyZ1, "kt"), QStringLiteral("1"));
    EXPECT_EQ(get(keyZ1, "total"), QStringLiteral("3"));
    EXPECT_EQ(get(keyG1, "kt"), QStringLiteral("2"));
    // No locking row joins key Z1 to cylinder Z1; the link comes from their shared number. G1 is
    // linked through its row in Funktion.
    EXPECT_TRUE(db().isLinkedTo(keyZ1, 6, z1));
    EXPECT_TRUE(db().isLinkedTo(keyG1, 6, z1));
    // A locking whose cylinder number names nothing known makes no key.
    EXPECT_EQ(named(4, "X9"), 0);

    // A second import sets the stock to its own counts and finds its cylinder, door and keys again.
    ASSERT_TRUE(ImportXmlUnit::importXmlFile(file(content)));
    // Still 3 and not 6: the count is set, not added.
    EXPECT_EQ(get(keyZ1, "total"), QStringLiteral("3"));
    EXPECT_EQ(get(z1, "ccnt"), QStringLiteral("2"));
    // Z1 and Z2; a cylinder made again by the second import would raise this to 4.
    EXPECT_EQ(countActive(6), 2);
    EXPECT_EQ(countActive(3), 2);
    // Z2's cylinder names its key too.
    EXPECT_EQ(countActive(4), 3);
    EXPECT_EQ(countActive(2), 1);
}

// A door is matched by name without regard to case, but one that belongs to another building is
// left alone. The plan's T1 lies in Haus A, so it takes the loose "t1" and not the "T1" of Haus B.
TEST_F(ImportXmlTest, DoorsAreReusedByBuilding)
{
    const int64_t house = add(2, "Haus A");
    const int64_t other = add(2, "Haus B");
    const int64_t elsewhere = add(3, "T1");
    link(elsewhere, other);
    const int64_t loose = add(3, "t1");
    // No answer is queued, since Haus A already exists and nothing has to be asked.
    ASSERT_TRUE(ImportXmlUnit::importXmlFile(file(Portier)));
    const int64_t z1 = named(6, "Z1  30/35");
    EXPECT_TRUE(db().isLinkedTo(loose, 6, z1));
    EXPECT_FALSE(db().isLinkedTo(elsewhere, 6, z1));
    // The two doors added above and "Büro"; no further T1 was made.
    EXPECT_EQ(countActive(3), 3);
    EXPECT_NE(house, 0);
    EXPECT_EQ(ImportXmlUnit::findDoor(QStringLiteral("T1"), other), elsewhere);
    EXPECT_EQ(ImportXmlUnit::findDoor(QStringLiteral("T1"), 0), loose);
    EXPECT_EQ(ImportXmlUnit::findDoor(QStringLiteral("T2"), house), 0);
}

TEST_F(ImportXmlTest, NoToTheBuildingIsAskedOnceAndLinksNoBuilding)
{
    dialogs().queueAnswer(platform::drNo);
    // Stands ready for a second question. One box naming the building and no building afterwards
    // show that the no given in the check also holds for the import pass.
    dialogs().queueAnswer(platform::drYes);
    ASSERT_TRUE(ImportXmlUnit::importXmlFile(file(Portier)));
    EXPECT_EQ(shownContaining(QStringLiteral("Haus A")), 1);
    EXPECT_EQ(countActive(2), 0);
    EXPECT_EQ(UnitMorvek100::getBuildingOf(named(3, "T1")), 0);
}

TEST_F(ImportXmlTest, CheckPassChangesNoRecord)
{
    TVelmoXmlFile xml;
    xml.parseText(QString::fromUtf8(Portier));
    // The dialect has to be chosen from the top element before a pass is run on it, as this test
    // calls the pass directly and goes round importXmlFile.
    ASSERT_TRUE(ImportXmlUnit::useDialectOf(xml.getTopElement()));
    dialogs().queueAnswer(platform::drYes);
    // The number of lines in the store is compared as well as the two names, so a record of any
    // other kind added by the check would show too.
    const int lines = db().lines().count();
    ImportXmlUnit::setCheckMode(true);
    EXPECT_TRUE(ImportXmlUnit::importPass(xml.getTopElement()));
    EXPECT_EQ(db().lines().count(), lines);
    EXPECT_EQ(UnitMorvek100::findLockingSystemRecordByName(QStringLiteral("Anlage Nord")), 0);
    EXPECT_EQ(UnitMorvek100::findBuildingByName(QStringLiteral("Haus A")), 0);
}

TEST_F(ImportXmlTest, WithoutAFreeSystemNumberNothingIsImported)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        for (int n = 1; n <= 500; ++n)
            db().setKeySystemId(db().newNamedRecord(4, "K" + QByteArray::number(n), {}), n);
    }
    const int keys = countActive(4);
    dialogs().queueAnswer(platform::drYes);
    EXPECT_FALSE(ImportXmlUnit::importXmlFile(file(Portier)));
    EXPECT_EQ(shownContaining(UnitMorvek100::getText(149)), 1);
    // Text 10 closes a run that ended in the check, as it does after a cancel; a run that fails in
    // the import pass ends with text 9.
    EXPECT_EQ(dialogs().lastText(), ImportXmlUnit::getText(10));
    EXPECT_EQ(countActive(4), keys);
    EXPECT_EQ(countActive(2), 0);
}

// K1 is named both in Keys and in Locks, yet its total is the 2 pieces given in Keys. A key
// already in the store is found by name and keeps its type: 3 stays 3.
TEST_F(ImportXmlTest, KeyPlannerKeysCountOnceAndKeepTheirType)
{
    const char* const planner = R"(<?xml version="1.0"?><ExportByKeyPlanner>
      <Cylinders><Cylinder><ShortDescription>C1</ShortDescription><Pieces>1</Pieces>
        <DoorDescription>D1</DoorDescription><PositionNumber>1</PositionNumber></Cylinder></Cylinders>
      <Keys><Key><ShortDescription>K1</ShortDescription><Pieces>2</Pieces></Key></Keys>
      <Locks><Lock><KeyPositionNumber>K1</KeyPositionNumber><CylinderPositionNumber>C1</CylinderPositionNumber></Lock></Locks>
      </ExportByKeyPlanner>)";
    const int64_t existing = add(4, "K1", 1);
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setIntValue(existing, "kt", 3);
    }
    ASSERT_TRUE(ImportXmlUnit::importXmlFile(file(planner)));
    EXPECT_EQ(get(existing, "total"), QStringLiteral("2"));
    EXPECT_EQ(get(existing, "kt"), QStringLiteral("3"));
    // The file gives no lengths, so the cylinder's name is the bare number "C1".
    EXPECT_TRUE(db().isLinkedTo(existing, 6, named(6, "C1")));
}

// A wait panel whose cancel button was pressed.
class CancelledPanel : public platform::WaitPanel
{
public:
    bool cancelled() const override { return true; }
};

// A wait panel that, when the import pass begins, leaves a record lock of another workstation.
class LockingPanel : public platform::WaitPanel
{
public:
    explicit LockingPanel(const QString& wpi) : m_wpi(wpi) {}
    // Text 8 announces the import pass. The lock is written before the base class shows the panel,
    // so it is in place once the check is over and before the pass goes on.
    void show(const QString& text, bool cancellable) override
    {
        if (text == ImportXmlUnit::getText(8))
            writeFile(m_wpi, "other@pc9=5\r\n");
        platform::WaitPanel::show(text, cancellable);
    }

private:
    QString m_wpi;
};

TEST_F(ImportXmlTest, CancelStopsTheCheckAndAFailedImportIsNotCalledProcessed)
{
    // Names no building, so no question comes up and the cancel is what ends the run.
    QByteArray many = "<?xml version=\"1.0\"?><Portier><Zylinder>";
    for (int i = 0; i < 70; ++i)
        many += "<Schliessung><Schluesselnummer>Z" + QByteArray::number(i) +
                "</Schluesselnummer><Zylinderanzahl>1</Zylinderanzahl></Schliessung>";
    many += "</Zylinder></Portier>";
    const QString xml = file(many);
    // Saved first, so that the bytes read next already hold everything the fixture put into the
    // store and a later difference can only come from the import.
    db().flushCacheAndSaveDB();
    const auto dataFile = [this] {
        QFile data(db().path());
        return data.open(QIODevice::ReadOnly) ? data.readAll() : QByteArray();
    };
    const QByteArray before = dataFile();
    ASSERT_FALSE(before.isEmpty());
    CancelledPanel panel;
    platform::setWaitPanel(&panel);
    const bool cancelledRun = ImportXmlUnit::importXmlFile(xml);
    // The panel lives on this test's stack, so it is taken out before anything is checked; a
    // pointer left behind would outlive it.
    platform::setWaitPanel(nullptr);
    EXPECT_FALSE(cancelledRun);
    EXPECT_EQ(dialogs().lastText(), ImportXmlUnit::getText(10));
    EXPECT_EQ(countActive(6), 0);
    EXPECT_EQ(dataFile(), before) << "a cancelled import leaves the data file as it was";

    // Between the check and the import another workstation starts editing a record: the import pass fails.
    dialogs().clear();
    dialogs().queueAnswer(platform::drYes);
    LockingPanel locking(folder() + QStringLiteral("/Data.wpi"));
    platform::setWaitPanel(&locking);
    const bool lockedRun = ImportXmlUnit::importXmlFile(file(Portier));
    platform::setWaitPanel(nullptr);
    EXPECT_FALSE(lockedRun);
    EXPECT_EQ(dialogs().lastText(), ImportXmlUnit::getText(9));
    EXPECT_EQ(shownContaining(ImportUnit::getText(2)), 0);
    // The question had already been answered in the check when the lock appeared, and it is not
    // put again.
    EXPECT_EQ(shownContaining(QStringLiteral("Haus A")), 1);
}

// A wait panel that, when the import pass begins, has another workstation make the building the user was asked about.
class BuildingElsewherePanel : public platform::WaitPanel
{
public:
    BuildingElsewherePanel(const QString& folder, const QString& building) : m_folder(folder), m_building(building) {}
    // The other workstation's reply is waited for here, so the building exists before the import
    // pass goes on. Done any earlier, the check would find the building and not ask.
    void show(const QString& text, bool cancellable) override
    {
        if (text == ImportXmlUnit::getText(8)) {
            StoreWorker other;
            made = other.start(m_folder, {"save", m_building, "2"});
        }
        platform::WaitPanel::show(text, cancellable);
    }
    // The worker's reply, read by the test after the import: "done " followed by the id of the new
    // building.
    QByteArray made;

private:
    QString m_folder;
    QString m_building;
};

// The building the check asked about is looked for again under the import's lock: made meanwhile by another
// workstation, it is taken, not made a second time.
TEST_F(ImportXmlTest, TheBuildingAskedAboutIsLookedForAgainUnderTheLock)
{
    dialogs().queueAnswer(platform::drYes);
    BuildingElsewherePanel panel(folder(), QStringLiteral("Haus A"));
    platform::setWaitPanel(&panel);
    const bool imported = ImportXmlUnit::importXmlFile(file(Portier));
    platform::setWaitPanel(nullptr);
    ASSERT_TRUE(panel.made.startsWith("done ")) << panel.made.constData();
    // Skips the five characters of "done " to get the id.
    const int64_t house = panel.made.mid(5).toLongLong();
    EXPECT_TRUE(imported);
    EXPECT_EQ(shownContaining(QStringLiteral("Haus A")), 1);
    EXPECT_EQ(countActive(2), 1);
    EXPECT_EQ(UnitMorvek100::getBuildingOf(named(3, "T1")), house);
}

// A file cut short is imported as far as it goes and said to be imported in part, with what was taken, each count
// read with its noun in the user's language; only a whole file is called processed.
TEST_F(ImportXmlTest, AFileCutShortIsReportedAsImportedInPart)
{
    const QByteArray whole(Portier);
    // The first cut ends in "<Grup", after one complete key and before the lockings. The second
    // lacks just the closing tag of the top element: everything is read, yet it still counts as
    // partial. The figures are entries read, not records made: Z3 with its count of 0 is among the
    // 3 cylinders, and the locking of X9 among the 2.
    const struct
    {
        qsizetype cut;
        uint8_t language;
        const char* taken; // cylinders, keys, lockings
        int keys;          // active keys in the store afterwards, the fixture's own included
    } cases[] = {
        {whole.indexOf("<Gruppenschluessel>") + 5, langEnglish, "3 cylinders, 1 key and 0 lockings", 2},
        {whole.indexOf("</Portier>"), langGerman, "3 Zylinder, 2 Schlüssel und 2 Schließungen", 3},
        {whole.size(), langGerman, nullptr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        ScopedLanguage language(c.language, langEnglish);
        ASSERT_TRUE(language.loaded());
        dialogs().clear();
        dialogs().queueAnswer(platform::drYes);
        // A partial import returns true as well; the difference from a whole one lies in the box
        // alone.
        EXPECT_TRUE(ImportXmlUnit::importXmlFile(file(whole.left(c.cut))));
        EXPECT_EQ(shownContaining(ImportUnit::getText(2)), c.taken ? 0 : 1);
        if (c.taken) {
            EXPECT_TRUE(dialogs().lastText().startsWith(ImportXmlUnit::getText(9)))
                << dialogs().lastText().toStdString();
            EXPECT_TRUE(dialogs().lastText().contains(QString::fromUtf8(c.taken)))
                << dialogs().lastText().toStdString();
        }
        EXPECT_EQ(countActive(4), c.keys);
    }
}

TEST_F(ImportXmlTest, RunsFromTheChosenFile)
{
    // An empty name is what a file dialog gives when nothing was chosen; the run then ends with
    // false.
    dialogs().queueFileName(QString());
    EXPECT_FALSE(ImportXmlUnit::runXmlImport());
    dialogs().queueFileName(file(Portier));
    dialogs().queueAnswer(platform::drYes);
    dialogs().queueAnswer(platform::drYes);
    EXPECT_TRUE(ImportXmlUnit::runXmlImport());
    ASSERT_FALSE(dialogs().fileDialogs().isEmpty());
    EXPECT_EQ(dialogs().fileDialogs().last().defaultExt, QStringLiteral("xml"));
}

} // namespace
