/*
 * Drives the persons page through its own fields and button handlers and checks what arrives in
 * the store, the history log, the dialogs and the neighbouring pages. Most tests create their
 * people through the fixture, which goes the way a user does: New, fill the fields, Save. Results
 * are then read from the store directly, so a form that merely looks right does not pass. The edit
 * state is the thread through it all: New and Editing return to Browse by a save or a cancel,
 * while a refused or failed save leaves the state and the input alone. Dialogs, person services,
 * page switching, language and the user's rights are reached through global hooks, so tests that
 * change them also put them back.
 */
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/ParamsUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/Dialogs.h"
#include "shell/ContentFormUnit.h"
#include "shell/PersonServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WindowFrameUnit.h"
#include "store/MandantUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using morvek::test::PagesFixture;

namespace {

// Record class of a person. A person who was merely deleted still has it; only the final delete
// makes getClass return something else.
constexpr int PersonClass = 5;

// Gives each test its own parentless page over the store of the base fixture, with helpers for the
// steps that recur.
class FramePersonsTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // The flag is static and outlives a test. Without this reset the test that ticks "Don't
        // show again" would silence the number warning for every test after it in the same run.
        FramePersons2Unit::NumberWarningOff = false;
        page = std::make_unique<TFramePersons>();
        page->resize(1280, 800);
        // The page is built after the base SetUp, since it fills itself from the store; initPage
        // comes before the first refresh.
        page->initPage();
        page->refreshPage();
    }
    void TearDown() override
    {
        // Destroyed before the base TearDown, so the page never outlives what the base fixture set
        // up for it.
        page.reset();
        PagesFixture::TearDown();
    }
    void chooseBuilding(int64_t building)
    {
        // The id is wrapped as qlonglong explicitly, because int64_t is a different type on some
        // platforms and findData compares variants. An id that is not offered gives -1, which
        // leaves the combo without a selection. Id 0 finds the entry for no building.
        page->HouseCombo->setCurrentIndex(page->HouseCombo->findData(QVariant::fromValue<qlonglong>(building)));
    }
    // Enters a new person with that name (and number) and saves it; its id.
    int64_t savePerson(const QString& name, const QString& number = {})
    {
        // After a successful save the page is in browse state on the new person, so editCurrent
        // can follow at once. When the save is refused the page stays in the New state and the id
        // returned is 0, which callers check for.
        page->NewBtnClick();
        page->MaNameEd->setText(name);
        page->MaNrEd->setText(number);
        page->SaveBtnClick();
        return page->currentId();
    }
    // A failed ASSERT returns from this helper only; the calling test runs on with the failure
    // recorded.
    void editCurrent() { ASSERT_TRUE(page->startEdit()); }

    std::unique_ptr<TFramePersons> page;
    // Id of a building that the base fixture's store must already hold; no test here creates it.
    const int64_t building = 9;
};

} // namespace

// Saves a person with all fields filled and compares each stored value, then edits the same person
// to see that clearing a field takes its value out again.
TEST_F(FramePersonsTest, SavingWritesExactlyThePagesFields)
{
    page->NewBtnClick();
    ASSERT_EQ(page->editState(), TFrameMotherState::New);
    // The blanks around the name and behind the department are there to be trimmed: the store must
    // hold "Huber, Anna" and "Technik".
    page->MaNameEd->setText(QStringLiteral("  Huber, Anna "));
    page->MaAbtEd->setEditText(QStringLiteral("Technik "));
    page->MaNrEd->setText(QStringLiteral("17"));
    page->FirmaEd->setEditText(QStringLiteral("Velmo"));
    page->ExternCheck->setChecked(true);
    chooseBuilding(building);
    page->RoomEd->setText(QStringLiteral("1.12"));
    page->TelEd->setText(QStringLiteral("0711 1"));
    // February has no 31st, so this text must be stored as an empty value, neither as typed nor
    // moved to a day in March.
    page->DateEd->setText(QStringLiteral("31.02.2024"));
    // Day and month without leading zeros are accepted and stored in ISO order: 3.4.2024 becomes
    // 2024-04-03.
    page->InspectionEd->setText(QStringLiteral("3.4.2024"));
    page->MaRemMemo->setPlainText(QStringLiteral("Hausmeister, Nord\nvertritt"));
    // Pictures are taken only when MORVEK_SHOTS names a folder. No check depends on them; the
    // resizing just happens in the middle of the edit.
    if (!qEnvironmentVariableIsEmpty("MORVEK_SHOTS"))
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            page->resize(size);
            page->grab().save(qEnvironmentVariable("MORVEK_SHOTS") + QStringLiteral("/PersonsPage-edit-") +
                              QString::number(size.width()) + QStringLiteral(".png"));
        }
    page->SaveBtnClick();
    const int64_t id = page->currentId();
    ASSERT_NE(id, 0);
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
    EXPECT_EQ(db().getName(id), QByteArray("Huber, Anna"));
    EXPECT_EQ(db().peekValue(id, "Abt"), QByteArray("Technik"));
    EXPECT_EQ(db().peekValue(id, "Nr"), QByteArray("17"));
    EXPECT_EQ(db().peekValue(id, "Firm"), QByteArray("Velmo"));
    EXPECT_EQ(db().peekValue(id, "ext"), QByteArray("1"));
    EXPECT_EQ(db().peekValue(id, "Room"), QByteArray("1.12"));
    EXPECT_EQ(db().peekValue(id, "Out"), QByteArray()); // no such day
    EXPECT_EQ(db().peekValue(id, "Insp"), QByteArray("2024-04-03"));
    // The remark is stored as one comma-separated value with an item for each line. The first line
    // contains a comma itself and is therefore quoted; the second needs no quotes.
    EXPECT_EQ(db().peekValue(id, "r"), QByteArray("\"Hausmeister, Nord\",vertritt"));
    // The building is kept as a link between two records, not as a text field of the person.
    EXPECT_EQ(db().getFirstLink(id, 2), building);
    EXPECT_TRUE(historyLines().last().contains("a=New"));

    editCurrent();
    page->ExternCheck->setChecked(false);
    // Choosing the empty entry must remove the link made by the first save, not just leave it as
    // it was.
    chooseBuilding(0);
    page->SaveBtnClick();
    QByteArray line;
    ASSERT_TRUE(db().getRecordLine(id, line));
    // Unticking removes the key altogether instead of writing a zero. The raw line is searched
    // because comparing a value with an empty QByteArray would not tell a missing key from an
    // empty one.
    EXPECT_FALSE(line.contains(",ext=")) << line.constData();
    EXPECT_FALSE(db().hasLinks(id, 2));
    // Showing the record again rebuilds the memo from the stored text, which proves that the
    // quoting is undone and the line break comes back.
    page->showRecord(id);
    EXPECT_EQ(page->MaRemMemo->toPlainText(), QStringLiteral("Hausmeister, Nord\nvertritt"));
}

// The building field offers no building hidden from the user, neither for a new person nor in an edit, where a
// person moved there would vanish from his own lists. A person already in such a building keeps it through a save.
TEST_F(FramePersonsTest, TheBuildingFieldOffersNoBuildingHiddenFromTheUser)
{
    // This person is put into the building before it is hidden; the second one is never in it. The
    // two stand for the two cases the combo has to tell apart.
    const int64_t kept = savePerson(QStringLiteral("Huber, Anna"));
    editCurrent();
    chooseBuilding(building);
    page->SaveBtnClick();
    ASSERT_EQ(db().getFirstLink(kept, 2), building);
    const int64_t moved = savePerson(QStringLiteral("Moser, Bea"));
    UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(building);
    // The user's rights are shared by the whole process. The guard clears them even when an ASSERT
    // leaves the test early.
    const auto restore = qScopeGuard([] { UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear(); });
    // Looks into the combo at the moment of the call, so each check has to come after the edit or
    // the new entry was opened.
    const auto offered = [this] { return page->HouseCombo->findData(QVariant::fromValue<qlonglong>(building)) >= 0; };

    page->showRecord(moved);
    editCurrent();
    EXPECT_FALSE(offered()) << "offered in an edit";
    page->CancelBtnClick();
    page->NewBtnClick();
    EXPECT_FALSE(offered()) << "offered for a new person";
    page->CancelBtnClick();

    page->showRecord(kept);
    editCurrent();
    EXPECT_TRUE(offered()) << "the building the person is in";
    // Saved while the building is still hidden: the link must survive although the user could not
    // have chosen this building afresh.
    page->SaveBtnClick();
    EXPECT_EQ(db().getFirstLink(kept, 2), building);
}

TEST_F(FramePersonsTest, OnlyARealRenameIsLogged)
{
    const int64_t id = savePerson(QStringLiteral("Meier"));
    ASSERT_NE(id, 0);
    const auto lines = [&] { return historyLines().size(); };
    // Counted after the person was created, so the line for the new record is already included.
    const qsizetype before = lines();
    editCurrent();
    page->SaveBtnClick(); // the same name
    EXPECT_EQ(lines(), before);
    editCurrent();
    // The comparison of old and new name respects case: "Meier" to "MEIER" is a rename and adds
    // exactly one line.
    page->MaNameEd->setText(QStringLiteral("MEIER"));
    page->SaveBtnClick();
    ASSERT_EQ(lines(), before + 1);
    EXPECT_TRUE(historyLines().last().contains("a=Ren"));
}

TEST_F(FramePersonsTest, NameAndNumberWarningsComeAfterTheSave)
{
    ASSERT_NE(savePerson(QStringLiteral("Schulz"), QStringLiteral("A7")), 0);
    // Drops whatever the first save showed, so that the counts below belong to the second person
    // alone.
    m_ui->dialogs.clear();
    // Differs from the first person only in case, and both checks must still match: "schulz" meets
    // "Schulz" and "a7" meets "A7".
    const int64_t second = savePerson(QStringLiteral("schulz"), QStringLiteral("a7"));
    ASSERT_NE(second, 0); // saved all the same
    ASSERT_EQ(m_ui->dialogs.shown().size(), 2);
    EXPECT_EQ(m_ui->dialogs.shown().at(0).text, FramePersons2Unit::getText(12));
    // The number warning comes second and names the person who already has the number. The capital
    // S shows that it is the earlier record, not the one just saved.
    EXPECT_TRUE(m_ui->dialogs.shown().at(1).text.contains(QStringLiteral("Schulz")));

    m_ui->dialogs.clear();
    editCurrent();
    page->SaveBtnClick();                       // its own number again: no warning
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1); // only the name

    // "Don't show again" holds for the rest of the run.
    m_ui->dialogs.clear();
    // Ticks the check box of the next box. "Bauer" is a new name, so the only box to come is the
    // one about the number.
    m_ui->dialogs.queueCheck(true);
    ASSERT_NE(savePerson(QStringLiteral("Bauer"), QStringLiteral("A7")), 0);
    EXPECT_TRUE(FramePersons2Unit::NumberWarningOff);
    m_ui->dialogs.clear();
    // The number is taken as before, yet no box appears, because the flag now suppresses the
    // warning for other people too.
    ASSERT_NE(savePerson(QStringLiteral("Brandt"), QStringLiteral("A7")), 0);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
}

// A save the data file did not take is no save: no history line, and the input stays for another Save.
namespace {
// Notes the page's edit state each time a box is shown: what the user sees behind it.
class StateBehindBoxes : public platform::ScriptedDialogs
{
public:
    // Takes the state through a callback, so it is read afresh for every box.
    explicit StateBehindBoxes(std::function<int()> state) : m_state(std::move(state)) {}
    int showMessage(const platform::MessageRequest& request) override
    {
        // Read before the base class answers, while the page is still as it was when the box was
        // requested.
        states.append(m_state());
        return ScriptedDialogs::showMessage(request);
    }
    QList<int> states;

private:
    std::function<int()> m_state;
};
} // namespace

// The failed save is told with the page still editing, never in browse state behind the box.
TEST_F(FramePersonsTest, ASaveTheFileDidNotTakeKeepsTheEditAndLogsNothing)
{
    StateBehindBoxes boxes([this] { return page->editState(); });
    platform::setDialogs(&boxes);
    // The boxes object lives on this test's stack. The guard is declared after it and so runs
    // first, which puts the fixture's dialogs back before the object is gone.
    const auto restoreDialogs = qScopeGuard([this] { platform::setDialogs(&m_ui->dialogs); });
    // The page has to be on screen here, as the save is triggered by a mouse click on the real
    // button and not by calling the handler.
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    auto* save = page->findChild<QAbstractButton*>(QStringLiteral("SaveBtn"));
    ASSERT_NE(save, nullptr);
    const int64_t existing = savePerson(QStringLiteral("Lorenz"));
    ASSERT_NE(existing, 0);
    // The id is what currentId must still return after the failed save: 0 for a person not yet
    // created, the old id for a rename.
    const struct
    {
        const char* what;
        int64_t id;
        int mode;
    } cases[] = {{"new", 0, TFrameMotherState::New}, {"renamed", existing, TFrameMotherState::Editing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.id == 0) {
            page->NewBtnClick();
        } else {
            page->showRecord(c.id);
            editCurrent();
        }
        page->MaNameEd->setText(QStringLiteral("Lorenz-Ott"));
        const qsizetype lines = historyLines().size();
        boxes.states.clear();
        {
            // Renames fail only inside this block. The save started by the click cannot reach the
            // data file, while the second Save further down can.
            morvek::test::ScopedFailingRenames failing(true);
            QTest::mouseClick(save, Qt::LeftButton);
        }
        // In the second case another person already has this name from the first. There is still
        // only one box, because the name warning waits for a save that worked.
        EXPECT_EQ(boxes.states, QList<int>{c.mode}) << "one box, the page editing behind it";
        EXPECT_EQ(historyLines().size(), lines);
        EXPECT_EQ(page->editState(), c.mode);
        EXPECT_EQ(page->currentId(), c.id);
        EXPECT_EQ(page->MaNameEd->text(), QStringLiteral("Lorenz-Ott"));
        // Saves again without typing anything, which works only if the failed attempt left the
        // input in place.
        page->SaveBtnClick();
        EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
        EXPECT_EQ(historyLines().size(), lines + 1);
        // Reading the file anew proves that the name was written to disk and not only kept in
        // memory.
        db().reloadDB();
        EXPECT_EQ(db().getName(page->currentId()), QByteArray("Lorenz-Ott"));
        if (c.id == 0) {
            // The new person must have got a record of its own instead of overwriting the one
            // saved at the start.
            EXPECT_NE(page->currentId(), existing);
        }
    }
}

// Bulk work (an import, a tool) writes the fields the list shows without the page's save: the rows kept for the
// keystrokes show the new texts at the next refresh and the next search.
TEST_F(FramePersonsTest, TheListShowsWhatBulkWorkChanged)
{
    const int64_t id = savePerson(QStringLiteral("Weißenborn, Lars"), QStringLiteral("17"));
    ASSERT_NE(id, 0);
    // Returns the text of the person's row, or an empty string when the list does not contain the
    // row, so the contains checks fail in both cases.
    const auto shown = [&] {
        for (const TListEntry& e : page->ListingFrame->model()->entries())
            if (e.id == id)
                return e.text;
        return QString();
    };
    // Searching once before the change makes the list build its rows with the old number. Stale
    // rows could not show up otherwise.
    page->ListingFrame->seekCombo()->setEditText(QStringLiteral("Weiß"));
    ASSERT_TRUE(shown().contains(QStringLiteral("17"))) << shown().toStdString();
    {
        // Writes past the page, straight into the store. Both guards end with this block, so the
        // bracket is closed and the access released before the list is refreshed.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(id, "Abt", "Physik");
        db().setValue(id, "Nr", "4711");
    }
    // Tries the search already in use, a longer one and none at all, since each may be served from
    // the rows kept. The row joins department and number with a slash.
    for (const char* search : {"Weiß", "Weißen", ""}) {
        SCOPED_TRACE(search);
        page->ListingFrame->seekCombo()->setEditText(QString::fromUtf8(search));
        page->refreshPage();
        EXPECT_TRUE(shown().contains(QStringLiteral("Physik/4711"))) << shown().toStdString();
    }
}

TEST_F(FramePersonsTest, ANameOfBlanksIsNoName)
{
    // An unchanged last id shows that no record was started and then abandoned when the name
    // turned out to be empty.
    const int32_t last = db().lastId();
    page->NewBtnClick();
    page->MaNameEd->setText(QStringLiteral("   "));
    page->SaveBtnClick();
    EXPECT_EQ(db().lastId(), last);
    // The entry stays open after the message, so the user can add a name and save again.
    EXPECT_EQ(page->editState(), TFrameMotherState::New);
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
}

// A Save click that gets past the name check is noted in the status log, once.
TEST_F(FramePersonsTest, ASaveClickIsNotedInTheStatusLog)
{
    const auto clicks = [] {
        int n = 0;
        for (int i = 0; i < StatusLog()->count(); ++i) {
            const TStatusEntry* e = StatusLog()->entry(i);
            // The conditional covers the whole && chain: an entry adds 1 only when text, level and
            // code all match, otherwise 0.
            n += e->text == QStringLiteral("User clicked: SAVE Person") && e->level == 0 && e->code == 1 ? 1 : 0;
        }
        return n;
    };
    // The log may already hold such entries, so only the difference to this count is checked.
    const int before = clicks();
    page->NewBtnClick();
    page->MaNameEd->setText(QStringLiteral("   "));
    page->SaveBtnClick();
    EXPECT_EQ(clicks(), before) << "no name";
    page->CancelBtnClick();
    ASSERT_NE(savePerson(QStringLiteral("Meier")), 0);
    EXPECT_EQ(clicks(), before + 1);
}

TEST_F(FramePersonsTest, ANewPersonIsMadeOnlyWhenItsBuildingCanBeLinked)
{
    // With the building's record locked the link cannot be written, although the person itself
    // could be. The save has to find that out before it creates the person.
    lockByOtherProcess(building);
    const int32_t last = db().lastId();
    page->NewBtnClick();
    page->MaNameEd->setText(QStringLiteral("Nowak"));
    chooseBuilding(building);
    page->SaveBtnClick();
    EXPECT_EQ(db().lastId(), last); // no nameless record left behind
    EXPECT_EQ(page->currentId(), 0);
    EXPECT_EQ(page->editState(), TFrameMotherState::New);
    // The way out after a refusal must release the write access as well, or this program would go
    // on blocking others.
    EXPECT_FALSE(db().hasWriteAccess());
}

TEST_F(FramePersonsTest, DeleteIsRefusedWhileTheStoreKnowsThePersonAsHolder)
{
    const int64_t first = savePerson(QStringLiteral("Aachen"));
    const int64_t second = savePerson(QStringLiteral("Abel"));
    ASSERT_NE(second, 0);
    const int64_t key = db().newNamedRecord(4, "K 1", {});
    // This link is what makes the person a holder. It ties a class 4 record to the person, and
    // each side's class is passed along with the ids.
    db().link(key, first, 4, PersonClass);
    page->ListingFrame->fillList();
    page->showRecord(first);
    // A yes stands ready, so the refusal below is due to the link and not to a question left
    // unanswered.
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->deletePerson();
    EXPECT_TRUE(db().isActive(first));
    EXPECT_EQ(m_ui->dialogs.lastText(), FramePersons2Unit::getText(15));

    // Only the link is taken away; the same steps then succeed, which shows that nothing else
    // stood in the way.
    db().unlink(key, first, 4, PersonClass);
    page->showRecord(first);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->deletePerson();
    EXPECT_FALSE(db().isActive(first));
    EXPECT_EQ(page->currentId(), second); // the next person of the list
}

namespace {

// The photo store and receipt files, as far as the final delete reaches them.
class RecordingServices : public shell::PersonServices
{
public:
    bool removePhoto(int64_t personId) override
    {
        photos.append(personId);
        return true;
    }
    void deleteReceiptFiles(int64_t personId) override { receipts.append(personId); }
    void clearHistoryList() override { ++historyCleared; }
    void refreshHolderChoice() override { ++holderRefills; }
    // Ids in the order of the calls, so a test sees both whether a call came and for whom.
    QList<int64_t> photos, receipts;
    int historyCleared = 0, holderRefills = 0;
};

// Answers the next framed confirmation of the form with its OK button.
void confirmNextWindow(TContentForm* form)
{
    // The window opens inside a call that blocks until it is closed, so this must be started
    // before that call. The timer fires within the window's modal loop and starts itself again
    // every 20 ms until the window is there. With the form as its context, it ends with the form.
    QTimer::singleShot(20, form, [form] {
        auto* window = qobject_cast<TWindowFrame*>(form->topFrame());
        if (!window || !window->inModalLoop())
            return confirmNextWindow(form);
        window->okButton()->click();
    });
}

} // namespace

// Deletes a person in the ordinary way, then for good: first with the history locked, where
// nothing further may be touched, then with everything available.
TEST_F(FramePersonsTest, FinalDeleteErasesThePersonForGoodAndStopsAtTheFirstFailingStep)
{
    RecordingServices services;
    shell::setPersonServices(&services);
    TContentForm form;
    form.resize(1280, 800);
    // A second page inside a form is needed because the final delete asks in a window framed by
    // the form, which the fixture's own page does not have. The form owns this page and deletes
    // it.
    auto* framed = new TFramePersons(&form);
    framed->initPage();
    const int64_t id = savePerson(QStringLiteral("Zettel, Xaver"));
    ASSERT_NE(id, 0);
    EXPECT_EQ(services.holderRefills, 1); // the transfer page can hand keys to the new person
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->deletePerson();
    ASSERT_FALSE(db().isActive(id));
    EXPECT_EQ(services.photos, QList<int64_t>{id}); // a deleted person keeps no photo
    // Emptied so that later entries can only come from the final delete.
    services.photos.clear();
    // The semicolon closes the number: the mark for id 12 is "i=12;" and does not match a line of
    // id 123.
    const QByteArray mark = "i=" + QByteArray::number(id) + ";";
    const auto linesOfPerson = [&] {
        QList<QByteArray> lines;
        for (const QByteArray& line : historyLines())
            if (line.contains(mark))
                lines.append(line);
        return lines;
    };
    // The person's lines while they still carry the name, kept for the comparison at the end.
    const QList<QByteArray> named = linesOfPerson();
    ASSERT_FALSE(named.isEmpty());

    // A step that fails leaves the later ones undone.
    framed->refreshPage();
    framed->showRecord(id);
    RunStateUnit::runState().TimeTravelMode = true; // the history cannot be rewritten
    confirmNextWindow(&form);
    framed->FinallyDeletePerson1Click();
    RunStateUnit::runState().TimeTravelMode = false;
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(166));
    // The record must still be a person after the failed attempt; a tombstone at this point would
    // mean that the store was changed before the history was.
    EXPECT_EQ(db().getClass(id), PersonClass);
    EXPECT_TRUE(services.receipts.isEmpty());
    EXPECT_TRUE(services.photos.isEmpty());

    // This month's snapshot of the client still holds the person.
    MandantUnit::dataRoot() = folder() + QStringLiteral("/");
    // With an empty client record the snapshots lie directly below the data root, in the folder
    // TimeTravel.
    MandantUnit::currentClient() = TMandantInfoRec();
    // Taken from the program's own UTC clock, so that the test and the page agree on the current
    // month. The path has the year as a folder: 2024-04 gives TimeTravel/2024/2024-04.vdb.
    const QString month = ParamsUnit::nowUtc().date().toString(QStringLiteral("yyyy-MM"));
    const QString snapshot =
        folder() + QStringLiteral("/TimeTravel/") + month.left(4) + QLatin1Char('/') + month + QStringLiteral(".vdb");
    const QByteArray other = "i=1,c=1,n=Anna";
    // The person's line is the last one and is followed by a line end. The erasing may empty the
    // text, but the line end and the other record must stay byte for byte.
    morvek::test::writeFile(snapshot, "\x01\r\n" + other + "\r\ni=" + QByteArray::number(id) + ",c=5,n=Zettel\r\n");

    framed->showRecord(id);
    confirmNextWindow(&form);
    framed->FinallyDeletePerson1Click();
    // Root and client are global. They are reset before the checks, as later tests must not look
    // for data in this test's folder.
    MandantUnit::currentClient().reset();
    MandantUnit::dataRoot().clear();
    EXPECT_EQ(morvek::test::readFile(snapshot), "\x01\r\n" + other + "\r\n\r\n"); // its line emptied, the rest kept
    // Counted over the whole test, since only the photo list was emptied in between.
    EXPECT_EQ(services.historyCleared, 2);
    EXPECT_NE(db().getClass(id), PersonClass); // a tombstone is left
    EXPECT_EQ(services.receipts, QList<int64_t>{id});
    EXPECT_EQ(services.photos, QList<int64_t>{id});
    const QList<QByteArray> erased = linesOfPerson();
    ASSERT_EQ(erased.size(), named.size()); // the lines stay, without the name
    // The same number of lines is found under the same id, and each must differ from its earlier
    // text: the lines are rewritten in place, not removed.
    for (qsizetype i = 0; i < erased.size(); ++i)
        EXPECT_NE(erased.at(i), named.at(i));
    EXPECT_EQ(framed->currentId(), 0);
    EXPECT_FALSE(db().hasWriteAccess());
    // The services object is on the stack, so the global pointer to it must not remain after this
    // test.
    shell::setPersonServices(nullptr);
}

namespace {

// Stands in for the transfer page and only keeps the ids handed to it.
class PickRecorder : public shell::PersonServices
{
public:
    void takeOverPickedHolder(int64_t personId) override { picked.append(personId); }
    QList<int64_t> picked;
};

// Stands in for the history page. It joins kind, id and name into one string, so a single
// comparison covers all three.
class HistoryRecorder : public shell::HistoryPage
{
public:
    QWidget* widget() override { return &frame; }
    void setupGrid() override {}
    void clearGrid() override {}
    void showEntriesOf(int kind, int64_t id, const QString& name, const QString&) override
    {
        shown = QStringLiteral("%1:%2:%3").arg(kind).arg(id).arg(name);
    }
    QWidget frame;
    QString shown;
};

} // namespace

TEST_F(FramePersonsTest, ButtonsFollowTheStateAndPickModeHandsThePersonToTheTransferPage)
{
    const int64_t id = savePerson(QStringLiteral("Pick, Paula"));
    ASSERT_NE(id, 0);
    // Draws the button row as nine characters, x for shown and a dash for hidden. It asks isHidden
    // because the page itself is not on screen: isVisible would be false for every button, while
    // isHidden reports only what was set on the button.
    const auto shown = [&] {
        QString s;
        const QList<QWidget*> buttons{page->TransferBtn, page->NewBtn,     page->EdBtn,
                                      page->KillBtn,     page->JournalBtn, page->IssueBtn,
                                      page->PrintBtn,    page->SaveBtn,    page->CancelBtn};
        for (QWidget* b : buttons)
            s += b->isHidden() ? QLatin1Char('-') : QLatin1Char('x');
        return s;
    };
    //                 Transfer New Ed Kill Journal Issue Print Save Cancel
    page->clearRecord();
    EXPECT_EQ(shown(), QStringLiteral("-x----x--")); // the list is not empty: it can be printed
    page->showRecord(id);
    EXPECT_EQ(shown(), QStringLiteral("-xxxxxx--"));
    // Pick mode adds the handover button to the row and changes none of the others.
    page->setPickMode(true);
    EXPECT_EQ(shown(), QStringLiteral("xxxxxxx--"));
    if (!qEnvironmentVariableIsEmpty("MORVEK_SHOTS"))
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            page->resize(size);
            page->grab().save(qEnvironmentVariable("MORVEK_SHOTS") + QStringLiteral("/PersonsPage-pick-") +
                              QString::number(size.width()) + QStringLiteral(".png"));
        }
    editCurrent();
    // During an edit only Save and Cancel are left, even in pick mode, so nobody can be handed
    // over half edited.
    EXPECT_EQ(shown(), QStringLiteral("-------xx"));
    page->CancelBtnClick();
    EXPECT_EQ(shown(), QStringLiteral("xxxxxxx--"));

    PickRecorder services;
    shell::setPersonServices(&services);
    QList<int> switched;
    // The lambda refers to a local list, so the global hook has to be emptied before the test
    // returns.
    UnitMorvek100Win::OnSwitchToPage = [&](int p, bool) { switched.append(p); };
    // In pick mode a double click does what the handover button does: it passes on the person and
    // then switches to the transfer page.
    page->ListingFrameListBoxDblClick();
    EXPECT_EQ(services.picked, QList<int64_t>{id});
    EXPECT_EQ(switched, QList<int>{shell::pgTransfer});
    page->setPickMode(false);
    page->ListingFrameListBoxDblClick();
    page->TransferBtnClick();
    EXPECT_EQ(services.picked.size(), 1); // outside pick mode nothing is handed over
    UnitMorvek100Win::OnSwitchToPage = nullptr;
    shell::setPersonServices(nullptr);

    HistoryRecorder history;
    UnitMorvek100Win::registerPageFrame(shell::pgHistory, &history);
    page->JournalBtnClick();
    // The registered page is a local object, so the registration is taken back as soon as the
    // click has been handled.
    UnitMorvek100Win::clearPageFrames();
    EXPECT_EQ(history.shown, QStringLiteral("5:%1:Pick, Paula").arg(id));
}

TEST_F(FramePersonsTest, EachButtonKeepsItsPlaceWhenTheEditStarts)
{
    const int64_t id = savePerson(QStringLiteral("Platz, Paula"));
    ASSERT_NE(id, 0);
    page->show();
    page->showRecord(id);
    // Lets the layout run, as the buttons have no valid positions before that.
    QApplication::processEvents();
    // Copied as rectangles, because these two buttons are hidden as soon as the edit starts. All
    // the buttons share one parent, so their geometries can be compared directly.
    const QRect newAt = page->NewBtn->geometry(), editAt = page->EdBtn->geometry();
    editCurrent();
    QApplication::processEvents();
    // A second click where New or Edit stood must not save or abort the entry just begun, nor the reverse.
    for (QWidget* b : {page->SaveBtn, page->CancelBtn}) {
        EXPECT_FALSE(b->geometry().intersects(newAt)) << b->objectName().toStdString();
        EXPECT_FALSE(b->geometry().intersects(editAt)) << b->objectName().toStdString();
    }
    const QRect saveAt = page->SaveBtn->geometry(), abortAt = page->CancelBtn->geometry();
    page->CancelBtnClick();
    QApplication::processEvents();
    for (QWidget* b : {page->NewBtn, page->EdBtn}) {
        EXPECT_FALSE(b->geometry().intersects(saveAt)) << b->objectName().toStdString();
        EXPECT_FALSE(b->geometry().intersects(abortAt)) << b->objectName().toStdString();
    }
    page->hide();
}

TEST_F(FramePersonsTest, SelectingFromOutsideClearsASearchThatHidesThePersonAndRefreshKeepsTheFilterChoice)
{
    const int64_t id = savePerson(QStringLiteral("Zander"));
    ASSERT_NE(id, 0);
    page->ListingFrame->seekCombo()->setEditText(QStringLiteral("nobody-matches"));
    // A negative row means that the search has filtered the person out, which is the starting
    // point this test needs.
    ASSERT_LT(page->ListingFrame->model()->rowOf(id), 0);
    EXPECT_TRUE(page->trySelectRecord(id));
    EXPECT_TRUE(page->ListingFrame->seekCombo()->currentText().isEmpty());
    EXPECT_EQ(page->ListingFrame->selectedId(), id);
    // Sent by hand, since the menu sets its entries just before it opens. This way it need not
    // appear on screen.
    emit page->ListPopup->aboutToShow();
    EXPECT_TRUE(page->EditBarcode1->isEnabled());
    EXPECT_FALSE(page->FinallyDeletePerson1->isEnabled()); // only for a deleted person
    EXPECT_EQ(page->Count1->text(), UnitMorvek100::listCountText(page->ListingFrame->count()));

    page->ListingFrame->externCombo()->setCurrentIndex(2);
    page->refreshPage();
    EXPECT_EQ(page->ListingFrame->externCombo()->currentIndex(), 2);
    // Three entries after the refresh as well: refilling the combo must not append to what is
    // already there.
    EXPECT_EQ(page->ListingFrame->externCombo()->count(), 3);
    editCurrent();
    EXPECT_FALSE(page->trySelectRecord(id)); // never while editing
}

// A company filter that leaves the person out is let go as the search is: the row asked for is the one selected, not a
// form filled beside a list that does not show it.
TEST_F(FramePersonsTest, SelectingFromOutsideLetsGoAFilterThatHidesThePerson)
{
    // The filter's first entry is the one for all companies, in the shipped words.
    const morvek::test::ScopedLanguage language(langGerman, langEnglish);
    ASSERT_TRUE(language.loaded());
    const auto savePersonOf = [&](const QString& name, const QString& company) {
        page->NewBtnClick();
        page->MaNameEd->setText(name);
        page->FirmaEd->setEditText(company);
        page->SaveBtnClick();
        return page->currentId();
    };
    const int64_t ahrens = savePersonOf(QStringLiteral("Ahrens"), QStringLiteral("Velmo"));
    ASSERT_NE(ahrens, 0);
    ASSERT_NE(savePersonOf(QStringLiteral("Brandt"), QStringLiteral("Adler")), 0);
    // The filter combo learns the companies just saved at this refresh.
    page->refreshPage();
    QComboBox* company = page->ListingFrame->companyCombo();
    // Chosen from the keyboard, as a user steps through the combo.
    const int adler = company->findText(QStringLiteral("Adler"));
    ASSERT_GT(adler, 0);
    // Starts one entry above, so that the Down key lands on the company. A key press makes the
    // combo emit activated, which setCurrentIndex alone does not.
    company->setCurrentIndex(adler - 1);
    QTest::keyClick(company, Qt::Key_Down);
    ASSERT_EQ(company->currentIndex(), adler);
    ASSERT_LT(page->ListingFrame->model()->rowOf(ahrens), 0);
    EXPECT_TRUE(page->trySelectRecord(ahrens));
    // Index 0 is the entry for all companies: the filter itself is reset, not merely bypassed for
    // this one person.
    EXPECT_EQ(company->currentIndex(), 0);
    EXPECT_EQ(page->ListingFrame->selectedId(), ahrens);
}

// The company filter offers every company of the store; the department list, costly on a large store, is made
// only for a department combo that is shown.
TEST_F(FramePersonsTest, TheFilterCombosListTheStoresValuesWhereTheyAreShown)
{
    const auto savePersonOf = [&](const QString& name, const QString& department, const QString& company) {
        page->NewBtnClick();
        page->MaNameEd->setText(name);
        page->MaAbtEd->setEditText(department);
        page->FirmaEd->setEditText(company);
        page->SaveBtnClick();
        return page->currentId();
    };
    ASSERT_NE(savePersonOf(QStringLiteral("Ahrens"), QStringLiteral("Technik"), QStringLiteral("Velmo")), 0);
    ASSERT_NE(savePersonOf(QStringLiteral("Brandt"), QStringLiteral("Verkauf"), QStringLiteral("Adler")), 0);
    page->refreshPage();
    QComboBox* company = page->ListingFrame->companyCombo();
    QComboBox* department = page->ListingFrame->deptCombo();
    EXPECT_GE(company->findText(QStringLiteral("Velmo")), 0);
    EXPECT_GE(company->findText(QStringLiteral("Adler")), 0);
    // The combo starts hidden and must therefore still be empty after a refresh, although the
    // store has departments.
    EXPECT_TRUE(department->isHidden());
    EXPECT_EQ(department->count(), 0);

    // Clears only the combo's own hidden mark, as the page is not on screen. That is enough for
    // the next refresh to fill it.
    department->setVisible(true);
    page->refreshPage();
    EXPECT_GE(department->findText(QStringLiteral("Technik")), 0);
    EXPECT_GE(department->findText(QStringLiteral("Verkauf")), 0);
}

TEST_F(FramePersonsTest, TheFieldLabelsFollowTheLanguage)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // The main window registers its pages as frames when it translates itself.
    LngUnit::registerForm(*LngEnv(), page.get(), langGerman);
    const struct
    {
        const char* label;
        const char* english;
        const char* german;
    } cases[] = {{"CompanyLabel", "Company:", "Firma:"},
                 {"AdrLabel", "Address:", "Anschrift:"},
                 {"TelLabel", "Phone:", "Telefon:"},
                 {"RemLabel", "Remark:", "Bemerkung:"},
                 {"RoomLabel", "Room:", "Zimmer:"}};
    // English comes first, so the German pass has to replace English texts and cannot succeed by
    // finding the labels untouched.
    for (uint8_t lang : {langEnglish, langGerman}) {
        LngEnv()->setLanguage(lang, langEnglish);
        for (const auto& c : cases) {
            auto* label = page->findChild<QLabel*>(QLatin1String(c.label));
            ASSERT_NE(label, nullptr) << c.label;
            EXPECT_EQ(label->text().toStdString(), lang == langEnglish ? c.english : c.german) << c.label;
        }
    }
    // The language environment is shared with other tests and the page is about to be destroyed,
    // so the page is taken out before the environment is reset.
    LngUnit::unregisterForm(*LngEnv(), page.get());
    LngUnit::resetEnvironment();
}

// With the record list as wide as it can be, the editor beside it keeps room for every shown button of its row, as
// wide as each button's text needs, in German and in English, with and without the handover button.
TEST_F(FramePersonsTest, TheButtonRowFitsBesideTheWidestList)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngUnit::registerForm(*LngEnv(), page.get(), langGerman);
    const int64_t id = savePerson(QStringLiteral("Paula Pick"));
    ASSERT_NE(id, 0);
    page->show();
    auto* splitter = page->findChild<QSplitter*>(QStringLiteral("PageSplitter"));
    ASSERT_NE(splitter, nullptr);
    for (uint8_t lang : {langGerman, langEnglish}) {
        LngEnv()->setLanguage(lang, langEnglish);
        page->translateTexts();
        for (const bool pick : {false, true}) {
            page->setPickMode(pick);
            page->showRecord(id);
            // The splitter treats the sizes as wishes and keeps to the limits of its panes. The
            // absurd first value thus gives the list its greatest width and the editor its
            // smallest.
            splitter->setSizes({100000, 1});
            QApplication::processEvents();
            QWidget* pane = splitter->widget(1);
            int shown = 0;
            // Direct children only, so that tool buttons nested inside other widgets of the panel
            // are not counted.
            for (QToolButton* b : page->BtnPanel->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
                if (b->isHidden())
                    continue;
                ++shown;
                const QString what = QStringLiteral("%1 %2 pick=%3").arg(b->text()).arg(lang).arg(pick);
                // A button narrower than its size hint would cut off its text.
                EXPECT_GE(b->width(), b->sizeHint().width()) << what.toStdString();
                // The position is converted to the editor pane, because geometry is relative to
                // the button panel and would not show a button sticking out of the pane.
                const QRect inPane(b->mapTo(pane, QPoint(0, 0)), b->size());
                EXPECT_TRUE(pane->rect().contains(inPane)) << what.toStdString();
            }
            // The six are New, Edit, Kill, Journal, Issue and Print; pick mode adds Transfer. The
            // count also keeps the loop from passing with no button shown.
            EXPECT_EQ(shown, pick ? 7 : 6);
        }
    }
    page->hide();
    LngUnit::unregisterForm(*LngEnv(), page.get());
    LngUnit::resetEnvironment();
}
