#include "foundation/BasicsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/DemoTour.h"
#include "tools/RecordGenerator.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace morvek::test {
namespace {

constexpr int DoorClass = 3;
constexpr int KeyClass = 4;
constexpr int PersonClass = 5;

class RecordGeneratorTest : public ToolsFixture
{
protected:
    int recordsNamed(int recordClass, const QString& prefix)
    {
        TItemList ids;
        db().getActiveIdsOfClass(recordClass, &ids);
        int n = 0;
        for (int64_t id : ids.ids())
            n += QString::fromUtf8(db().getName(id)).startsWith(prefix) ? 1 : 0;
        return n;
    }
};

TEST_F(RecordGeneratorTest, CountsAreClampedOrRefused)
{
    struct Case
    {
        const char* text;
        int count;
        const char* shown;
    };
    // A refused text returns 0 and offers "1" as the correction, while 25000 is cut to the limit
    // of 20000 and still counts. For " 12 " the blanks are ignored and the correction stays empty,
    // meaning the field needs no change.
    const Case cases[] = {{"0", 0, "1"}, {"", 0, "1"}, {"abc", 0, "1"}, {"25000", 20000, "20000"}, {" 12 ", 12, ""}};
    for (const Case& c : cases) {
        QString corrected;
        EXPECT_EQ(
            DemoDataGeneratorUnit::takeCount(QString::fromLatin1(c.text), DemoDataGeneratorUnit::MaxBatch, corrected),
            c.count)
            << c.text;
        EXPECT_EQ(corrected, QString::fromLatin1(c.shown));
    }
    TDemoDataForm form;
    form.prepare();
    const QByteArray before = readFile(folder() + QStringLiteral("/Data.vdb"));
    form.CntEd->setText(QStringLiteral("0"));
    // With a count of 0 the click only corrects the field. The data file is compared byte for byte
    // to show that nothing was generated.
    form.GenerateBtnClick();
    EXPECT_EQ(form.CntEd->text(), QStringLiteral("1"));
    EXPECT_EQ(readFile(folder() + QStringLiteral("/Data.vdb")), before);
}

// The systems in use are offered right after the data file opened, and still all of them once the list was
// rebuilt (as after a save): the first by name is a system like the others.
TEST_F(RecordGeneratorTest, EverySystemInUseIsOffered)
{
    // Beta is created first and given to the first key, so a list in order of creation would start
    // with Beta. The expected order is by name.
    const int32_t beta = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Beta"));
    const int32_t alpha = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Alpha"));
    ASSERT_NE(alpha, 0);
    ASSERT_NE(beta, 0);
    db().setKeySystemId(key, beta);
    db().setKeySystemId(db().newNamedRecord(KeyClass, "K 18", {}), alpha);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Builds a new form on each call, because prepare fills the combo box from the list of systems
    // as it is at that moment.
    const auto offered = [] {
        TDemoDataForm form;
        form.prepare();
        QStringList texts;
        for (int i = 0; i < form.KeysystemCombo->count(); ++i)
            texts << form.KeysystemCombo->itemText(i);
        return texts;
    };
    EXPECT_EQ(offered(), QStringList({"Alpha", "Beta"})) << "right after the data file opened";
    UnitMorvek100::rebuildLockingSystemList();
    EXPECT_EQ(offered(), QStringList({"Alpha", "Beta"})) << "after a rebuild";
}

TEST_F(RecordGeneratorTest, GeneratedRecordsAreNamedInTheSingular)
{
    // Both terms are global and are put back by hand at the end. Use EXPECT in between, since a
    // failed ASSERT would return before that and leave the changed terms to later tests.
    const TLngStrRec before = UnitMorvek100::HolderTerm;
    const QString beforeSetting = UnitMorvek100::PersonsTermSetting;
    UnitMorvek100::PersonsTermSetting = QStringLiteral("Personen");
    UnitMorvek100::HolderTerm = {QStringLiteral("Personen"), langGerman};
    TDemoDataForm form;
    form.prepare();
    form.ClassBox->setCurrentIndex(form.ClassBox->findData(5));
    // The entries carry the record class as item data, and the change handler is called directly
    // after the selection. For persons the plural "Personen" has to become "Person" as the
    // suggested name.
    form.ClassBoxChange();
    EXPECT_EQ(form.NameEd->text(), QStringLiteral("Person"));
    form.ClassBox->setCurrentIndex(form.ClassBox->findData(4));
    form.ClassBoxChange();
    EXPECT_EQ(form.NameEd->text(), UnitMorvek100::getKeyCaption().text);
    UnitMorvek100::HolderTerm = before;
    UnitMorvek100::PersonsTermSetting = beforeSetting;
}

TEST_F(RecordGeneratorTest, DoorsTakeHalfTheirNumberAsRoomAndExistingNamesAreSkipped)
{
    DemoDataGeneratorUnit::TGenerateRequest doors;
    doors.recordClass = DoorClass;
    doors.count = 5;
    doors.prefix = QStringLiteral("Tür ");
    ASSERT_EQ(DemoDataGeneratorUnit::generateRecords(doors, 7, {}), 5);
    QStringList rooms;
    for (int n = 1; n <= 5; ++n)
        rooms.append(QString::fromUtf8(db().getValue(idOf(DoorClass, QStringLiteral("Tür %1").arg(n)), "romn")));
    // The room number is the door number halved and rounded down: door 1 gives 0, stored as empty,
    // doors 2 and 3 give 1, doors 4 and 5 give 2.
    EXPECT_EQ(rooms, QStringList({"", "1", "1", "2", "2"}));
    EXPECT_EQ(db().getValueW(idOf(DoorClass, QStringLiteral("Tür 5")), "rom"), QStringLiteral("Raum 2"));

    // Three keys are asked for with the prefix "gen ", but "Gen 2" already exists in system 3.
    // Names are compared without regard to case, so number 2 is left out and two keys are made.
    // The number is not replaced by a further one.
    const int64_t existing = db().newNamedRecord(KeyClass, "Gen 2", {});
    db().setKeySystemId(existing, 3);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    DemoDataGeneratorUnit::TGenerateRequest keys;
    keys.recordClass = KeyClass;
    keys.count = 3;
    keys.prefix = QStringLiteral("gen ");
    keys.system = 3;
    EXPECT_EQ(DemoDataGeneratorUnit::generateRecords(keys, 7, {}), 2);
    // The same names in another system are other keys.
    keys.system = 4;
    EXPECT_EQ(DemoDataGeneratorUnit::generateRecords(keys, 7, {}), 3);
    // A second store object on the same folder reads the file itself, so a key found there has
    // really been saved.
    TMiniDB other;
    ASSERT_TRUE(other.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_NE(other.findByName("gen 3", KeyClass, 0), 0);
    EXPECT_EQ(BasicsUnit::parseCommaText(db().getValueW(idOf(KeyClass, QStringLiteral("gen 1")), "r")),
              QStringList({ToolsUi::lngText(99)}));
}

// The doors list shows each door with its building: the doors made for a building show it at once, not only after
// the list texts were made afresh.
TEST_F(RecordGeneratorTest, GeneratedDoorsAreListedWithTheirBuilding)
{
    const int64_t house = db().newNamedRecord(RecordClass::Building, "Neubau", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    DemoDataGeneratorUnit::TGenerateRequest doors;
    doors.recordClass = DoorClass;
    doors.count = 3;
    doors.prefix = QStringLiteral("Neu ");
    doors.building = house;
    ASSERT_EQ(DemoDataGeneratorUnit::generateRecords(doors, 7, {}), 3);
    for (int n = 1; n <= 3; ++n) {
        const int64_t door = idOf(DoorClass, QStringLiteral("Neu %1").arg(n));
        // The display text is taken from the cache right after generating. Its last field, after a
        // tab, has to be the building's name.
        const QByteArray listed = db().getCachedDisplayText(door, true);
        EXPECT_TRUE(listed.endsWith("\tNeubau")) << listed.toStdString();
    }
}

TEST_F(RecordGeneratorTest, CancellingStopsAtTheNextStepAndKeepsWhatWasMade)
{
    DemoDataGeneratorUnit::TGenerateRequest persons;
    persons.recordClass = PersonClass;
    persons.count = 100;
    persons.prefix = QStringLiteral("Gast ");
    int asked = 0;
    // The callback lets the first two questions pass and cancels at the third, when 32 of the 100
    // persons exist. That fits a question before each group of 16, at 0, 16 and 32.
    EXPECT_EQ(DemoDataGeneratorUnit::generateRecords(persons, 7, [&asked] { return ++asked > 2; }), 32);
    TMiniDB other;
    ASSERT_TRUE(other.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    TItemList ids;
    other.getActiveIdsOfClass(PersonClass, &ids);
    int made = 0;
    for (int64_t id : ids.ids())
        made += other.getName(id).startsWith("Gast ") ? 1 : 0;
    // Counted in a second store object, so the 32 persons made before the cancel are known to be
    // in the file.
    EXPECT_EQ(made, 32);
}

TEST_F(RecordGeneratorTest, KeysWithoutPersonsGetSamplePersonsInMemoryOnly)
{
    TItemList persons;
    // The ids are collected first, so deactivating the records does not disturb the loop. With no
    // active person left, the generator has to supply its own.
    db().getActiveIdsOfClass(PersonClass, &persons);
    for (int64_t id : persons.ids())
        db().deactivateRecord(id);
    db().setValue(key, "cnt", "4");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Read after the flush, so the later comparison covers only what buildDemoData does.
    const QByteArray before = readFile(folder() + QStringLiteral("/Data.vdb"));
    ASSERT_TRUE(DemoDataGeneratorUnit::buildDemoData(11));
    EXPECT_EQ(db().state(), TMiniDB::StateDemo);
    EXPECT_EQ(db().countOfClass(KeyClass), 15);
    EXPECT_GE(db().countOfClass(PersonClass), 12);
    EXPECT_LE(db().countOfClass(PersonClass), 15);
    EXPECT_EQ(readFile(folder() + QStringLiteral("/Data.vdb")), before);
    // A second call is refused while the sample data are in the store.
    EXPECT_FALSE(DemoDataGeneratorUnit::buildDemoData(11));
    // The history logs are reached through a global accessor, so their writable state would
    // otherwise carry over into later tests.
    HistoryUnit::historyLogs().setWritable(true);
}

// The demonstration on an empty data folder that keeps a change table: its records are changed as the pages change
// them, links first (which quiet the table for the record they work on), then fields, and the table gets no line.
TEST_F(RecordGeneratorTest, TheDemonstrationWritesNoLineIntoTheChangeTable)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // The fixture's store is replaced by one on the empty folder. The pointer has to be set anew,
    // because db() would otherwise lead to the store just freed.
    UnitMorvek100::freeMainDB();
    m_db = &UnitMorvek100::createMainDB();
    ASSERT_TRUE(m_db->open(empty.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    const QString travel = empty.path() + QStringLiteral("/TimeTravel");
    // Attached before the sample data are built, so the table could catch lines from the
    // generating as well as from the later changes.
    ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), travel));
    ASSERT_TRUE(DemoDataGeneratorUnit::buildDemoData(11));
    ASSERT_EQ(db().state(), TMiniDB::StateDemo);

    TItemList keys, doors;
    db().getActiveIdsOfClass(KeyClass, &keys);
    db().getActiveIdsOfClass(DoorClass, &doors);
    // The calls below use the first three keys and the first two doors by position.
    ASSERT_GE(keys.count(), 3);
    ASSERT_GE(doors.count(), 2);
    TItemList someDoors;
    someDoors.add(doors.get(0));
    someDoors.add(doors.get(1));
    QByteArray refusal;
    // Three ways of changing links, each on a key of its own: a whole list, a single link and the
    // removal of all links. An empty refusal text means the list was accepted.
    db().setLinks(refusal, keys.get(0), KeyClass, DoorClass, &someDoors, false);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_TRUE(db().setSingleLink(keys.get(1), doors.get(0), KeyClass, DoorClass, 0));
    EXPECT_TRUE(db().removeAllLinks(keys.get(2), false));
    for (int64_t k : keys.ids()) {
        // Write access is taken before the bracket is opened, and both end with each pass of the
        // loop. The field is changed on all keys, including the three whose links were just
        // changed.
        TWriteAccess access(db(), ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        TUpdateBracket bracket(db());
        db().setValue(k, "r", "nach dem Verknüpfen bearbeitet");
        EXPECT_TRUE(bracket.close());
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Forces waiting lines out to the files. Without this, empty tables would not prove that
    // nothing had been recorded.
    db().changeLog()->flushAll(true, false);

    QStringList versions;
    QDirIterator tables(travel, {QStringLiteral("*.tbl")}, QDir::Files, QDirIterator::Subdirectories);
    while (tables.hasNext()) {
        const QString table = tables.next();
        for (const QByteArray& line : readFile(table).split('\n'))
            if (line.contains('\t'))
                versions << table + QStringLiteral(": ") + QString::fromUtf8(line.left(80));
    }
    EXPECT_TRUE(versions.isEmpty()) << versions.join(QLatin1Char('\n')).toStdString();
    HistoryUnit::historyLogs().setWritable(true);
}

TEST_F(RecordGeneratorTest, OnlyBuildingsDoorsAndPersonsCanBeRenamed)
{
    QWidget form;
    // Both calls have to return at once, one for the key class and one for the missing parent. An
    // editor opening here would wait for input that nobody gives.
    EXPECT_FALSE(DemoDataGeneratorUnit::editClassWording(&form, KeyClass));
    EXPECT_FALSE(DemoDataGeneratorUnit::editClassWording(nullptr, DoorClass));
}

// The words of a tab are no record of anybody's right: a user who may change nothing but print stores them, typed
// into the editor and taken with Return, in the data file.
TEST_F(RecordGeneratorTest, TheWordsOfATabAreStoredUnderNoRightOfTheUser)
{
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    // The rights belong to the current user of the whole process, so they are kept here and put
    // back as soon as the editor has closed, before the results are checked.
    const TUserAuthArray rights = auth.rights;
    auth.setAll(UaNo);
    auth.rights[UserCanPrint] = UaYesAll;
    TContentForm form;
    form.resize(1280, 800);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The names are typed once the editor has come.
    QTimer poll;
    bool typed = false;
    // editClassWording does not return until the editor is closed, so the typing has to come from
    // a timer that fires inside the editor's event loop. It looks for the two visible fields by
    // object name and tries again every 20 ms until both are there.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QLineEdit* singular = nullptr;
        QLineEdit* plural = nullptr;
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() == QLatin1String("SingularEd") && w->isVisible())
                singular = qobject_cast<QLineEdit*>(w);
            else if (w->objectName() == QLatin1String("PluralEd") && w->isVisible())
                plural = qobject_cast<QLineEdit*>(w);
        }
        if (!singular || !plural || typed)
            return;
        // Set before the first key is sent, so a timer event handled during the typing cannot
        // start it a second time.
        typed = true;
        poll.stop();
        singular->clear();
        QTest::keyClicks(singular, QStringLiteral("Mitglied"));
        plural->clear();
        QTest::keyClicks(plural, QStringLiteral("Mitglieder"));
        QTest::keyClick(plural, Qt::Key_Return);
    });
    poll.start(20);
    EXPECT_TRUE(DemoDataGeneratorUnit::editClassWording(&form, PersonClass));
    poll.stop();
    auth.rights = rights;
    EXPECT_TRUE(typed);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    // Reloads the store, so the names checked below come from the data file and not from what the
    // editor left in memory.
    ASSERT_LT(db().reloadDB(), 3);
    QString singular, plural;
    UnitMorvek100::loadClassNames(&db(), PersonClass, LngUnit::getCurrentLangCode(), singular, plural);
    EXPECT_EQ(singular, QStringLiteral("Mitglied"));
    EXPECT_EQ(plural, QStringLiteral("Mitglieder"));
}

// A page with the controls the tour marks, as the real pages name them.
class TourPage : public shell::RecordPage
{
public:
    explicit TourPage(QWidget* parent) : m_widget(new QWidget(parent))
    {
        auto* layout = new QVBoxLayout(m_widget);
        // These object names are what the tour uses to find the controls it marks, so they have to
        // match its steps exactly. The minimum height gives the empty frames an area that can be
        // marked.
        for (const char* name : {"ListingFrame", "EdPanel", "KeysTitelPanel", "KeyGrid", "ZugangPageControl"}) {
            auto* frame = new QFrame(m_widget);
            frame->setObjectName(QLatin1String(name));
            frame->setMinimumHeight(30);
            layout->addWidget(frame);
        }
        check = new QCheckBox(m_widget);
        check->setObjectName(QStringLiteral("ShowAllDoorsCheck"));
        layout->addWidget(check);
    }
    QWidget* widget() override { return m_widget; }
    QCheckBox* check = nullptr;

private:
    QWidget* m_widget;
};

// Sets up a shown main window with one registered page and records the pages the tour switches to.
// The main window is a member and is built with the fixture, before SetUp runs, so the
// QApplication has to exist by then.
class DemoTourTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_oldProgram = PgmSet().programFolder;
        main.resize(1280, 800);
        main.show();
        UnitMorvek100Win::setMainForm(&main);
        page = new TourPage(&main);
        UnitMorvek100Win::registerPageFrame(shell::pgPersons, page);
        // The hook keeps a pointer to this fixture, so TearDown has to remove it before the object
        // goes.
        UnitMorvek100Win::OnSwitchToPage = [this](int p, bool) { pages.append(p); };
    }
    void TearDown() override
    {
        // The tour ends first, while the main window and the page it marks are still registered.
        // The base TearDown comes last.
        DemoTourUnit::endDemoTour();
        UnitMorvek100Win::OnSwitchToPage = nullptr;
        UnitMorvek100Win::clearPageFrames();
        UnitMorvek100Win::setMainForm(nullptr);
        PgmSet().programFolder = m_oldProgram;
        // The language is global as well; one test switches it to English.
        LngEnv()->setLanguage(langGerman, langEnglish);
        ToolsFixture::TearDown();
    }
    QWidget main;
    TourPage* page = nullptr;
    QList<int> pages;
    QString m_oldProgram;
};

TEST_F(DemoTourTest, AMissingTourFileStopsTheStartWithItsMessage)
{
    // The data folder is used as the program folder because it holds no tour file.
    PgmSet().programFolder = folder() + QLatin1Char('/');
    EXPECT_FALSE(DemoTourUnit::startDemoTour());
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(QStringLiteral("Datei nicht gefunden.\n")));
    EXPECT_TRUE(m_ui->dialogs.lastText().endsWith(ToolsUi::lngText(129)));
}

TEST_F(DemoTourTest, ALanguageChangeShowsTheSameStepAgain)
{
    PgmSet().programFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    ASSERT_TRUE(DemoTourUnit::startDemoTour());
    DemoTourUnit::TDemoTour* tour = DemoTourUnit::demoTour();
    ASSERT_NE(tour, nullptr);
    // The index is already 1 after the start, as the welcome step has been shown. Each runStep
    // moves it on by one, so four calls lead to 5.
    EXPECT_EQ(tour->stepIndex(), 1);
    EXPECT_TRUE(tour->panelText().startsWith(QStringLiteral("Willkommen")));
    // Keys and persons exist: no sample data, nothing asked.
    for (int i = 0; i < 4; ++i)
        tour->runStep();
    EXPECT_EQ(tour->stepIndex(), 5);
    const QString german = tour->panelText();
    LngEnv()->setLanguage(langEnglish, langGerman);
    // setLanguage changes the language, and this call makes the tour show its panel text again.
    // The index must stay at 5, since the same step is repeated in the other language.
    DemoTourUnit::languageChanged();
    EXPECT_EQ(tour->stepIndex(), 5);
    EXPECT_NE(tour->panelText(), german);
    EXPECT_TRUE(tour->panelText().startsWith(QStringLiteral("With these buttons")));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
    EXPECT_NE(db().state(), TMiniDB::StateDemo);

    // Starting again begins at the first step with the same panel.
    QFrame* panel = tour->panel();
    // The old tour pointer is used again after this start, so the tour object and its panel have
    // to be reused, not replaced.
    ASSERT_TRUE(DemoTourUnit::startDemoTour());
    EXPECT_EQ(tour->stepIndex(), 1);
    EXPECT_EQ(tour->panel(), panel);
}

TEST_F(DemoTourTest, EndingAtStepNineRestoresTheAllDoorsBox)
{
    PgmSet().programFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    ASSERT_TRUE(DemoTourUnit::startDemoTour());
    DemoTourUnit::TDemoTour* tour = DemoTourUnit::demoTour();
    // From 1 after the start, nine calls bring the index to 10. By then the tour has ticked the
    // box for all doors, which was clear when the page was made.
    while (tour->stepIndex() < 10)
        tour->runStep();
    EXPECT_TRUE(page->check->isChecked());
    EXPECT_EQ(tour->markedFirst(), page->widget()->findChild<QWidget*>(QStringLiteral("ZugangPageControl")));
    // Ending through the button has to clear the box again, hide the panel and leave the page as
    // the user had it.
    tour->endButton()->click();
    EXPECT_FALSE(page->check->isChecked());
    EXPECT_FALSE(tour->panelVisible());
    EXPECT_TRUE(pages.contains(shell::pgPersons));
}

TEST_F(DemoTourTest, AfterATourWithSampleDataTheStoreSavesAgainWithoutThem)
{
    TItemList persons;
    db().getActiveIdsOfClass(PersonClass, &persons);
    for (int64_t id : persons.ids())
        db().deactivateRecord(id);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const int personsBefore = db().countOfClass(PersonClass);
    PgmSet().programFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    // With no person left the tour asks about sample data, so the answer must be waiting before
    // the step that asks is run.
    m_ui->dialogs.queueAnswer(platform::drYes);
    ASSERT_TRUE(DemoTourUnit::startDemoTour());
    DemoTourUnit::TDemoTour* tour = DemoTourUnit::demoTour();
    tour->runStep();
    ASSERT_EQ(db().state(), TMiniDB::StateDemo);
    ASSERT_GT(db().countOfClass(PersonClass), personsBefore);
    tour->endButton()->click();

    EXPECT_EQ(db().state(), TMiniDB::StateNormal);
    EXPECT_EQ(db().countOfClass(PersonClass), personsBefore) << "the sample persons are gone";
    m_ui->dialogs.clear();
    // Proves that saving works again after the demonstration, with write access first and then the
    // bracket. Closing the bracket reports whether the change was saved, and the access is
    // released before the file is opened a second time.
    TWriteAccess access(db(), ProgramOwnWrite);
    ASSERT_TRUE(access.granted());
    TUpdateBracket bracket(db());
    const int64_t made = db().newNamedRecord(PersonClass, "Nach der Tour", {});
    ASSERT_NE(made, 0);
    EXPECT_TRUE(bracket.close()) << m_ui->dialogs.lastText().toStdString();
    access.release();
    TMiniDB other;
    ASSERT_TRUE(other.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(other.getName(made), "Nach der Tour");
    // One person more than before the tour: the new record is in the file and none of the sample
    // persons is.
    EXPECT_EQ(other.countOfClass(PersonClass), personsBefore + 1);
}

TEST(DemoTourPlacementTest, PanelAndBarsAreWhereTheStepsPutThem)
{
    // The larger of the first two numbers counts, at 24 pixels each: 24*3+60+30=162 and
    // 24*4+60+30=186.
    EXPECT_EQ(DemoTourUnit::panelHeight(3, 0, 30), 24 * 3 + 60 + 30);
    EXPECT_EQ(DemoTourUnit::panelHeight(1, 4, 30), 24 * 4 + 60 + 30);
    // The area starts at 50 and is 700 high and 1280 wide. The panel is centred across it,
    // (1280-700)/2=290. Position 0 lies 100 below the top, position 2 lies 100 above the bottom
    // (700-150-100=450), and position 1 is in the middle, (700-150)/2=275.
    EXPECT_EQ(DemoTourUnit::panelRect(0, 50, 700, 1280, 150), QRect(290, 50 + 100, 700, 150));
    EXPECT_EQ(DemoTourUnit::panelRect(2, 50, 700, 1280, 150), QRect(290, 50 + 450, 700, 150));
    EXPECT_EQ(DemoTourUnit::panelRect(1, 50, 700, 1280, 150), QRect(290, 50 + 275, 700, 150));
    // In an area only 200 high, a panel of 150 moved down by 100 would stick out at the bottom, so
    // it starts at the top edge instead.
    EXPECT_EQ(DemoTourUnit::panelRect(0, 50, 200, 1280, 150).top(), 50);
    const auto bars = DemoTourUnit::barRects(QRect(100, 100, 50, 20));
    // Four bars, each 12 thick, lie around the marked area without covering it. Top and bottom are
    // 50+2*12=74 wide, left and right 20+2*12=44 high, so they overlap at the corners.
    EXPECT_EQ(bars[0], QRect(88, 88, 74, 12));
    EXPECT_EQ(bars[1], QRect(88, 120, 74, 12));
    EXPECT_EQ(bars[2], QRect(88, 88, 12, 44));
    EXPECT_EQ(bars[3], QRect(150, 88, 12, 44));
    EXPECT_EQ(DemoTourUnit::tourStep(8).textId, 9);
    EXPECT_EQ(DemoTourUnit::tourStep(12).mode, 1);
}

} // namespace
} // namespace morvek::test
