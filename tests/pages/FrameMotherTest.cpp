/*
 * Drives record pages by commands, button clicks and list clicks, then compares the page's state,
 * the dialogs it told and the data in the store. The first tests use a small door page derived
 * from TFrameMother; two later ones call saveRecordSteps directly with scripted callbacks; the
 * last two run the program's own pages behind shell::RecordPage. Another workstation is played
 * either by a second TMiniDB on the same folder or by a StoreWorker. The main store, the current
 * user's rights and the rename function are shared beyond a single page, so the order in which a
 * test changes and restores them matters.
 */
#include "foundation/FileCtrl2Internal.h"
#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameGroupsUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameUsersUnit.h"
#include "shell/ContentFormUnit.h"
#include "store/ItemLockUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreWorker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <functional>

using morvek::test::PagesFixture;

namespace {

// Record class of the test page. The same number goes to the base class, to the list's record
// filter and to the lookups by name, so these have to agree.
constexpr int Door = 3;

// A page of doors with one field, built the way every record page builds on the base.
class TestDoorsPage : public TFrameMother
{
public:
    // Both fields are created inside EdContent before setBrowseState runs, so the page enters
    // browsing with its form complete. The object names are the ones a lookup by findChild would
    // use.
    explicit TestDoorsPage(QWidget* parent = nullptr) : TFrameMother(parent, Door, UserCanEditDoors)
    {
        auto* form = new QFormLayout(EdContent);
        NameEd = new QLineEdit(EdContent);
        NameEd->setObjectName(QStringLiteral("NameEd"));
        form->addRow(QStringLiteral("Name:"), NameEd);
        RemEd = new QLineEdit(EdContent);
        RemEd->setObjectName(QStringLiteral("RemEd"));
        form->addRow(QStringLiteral("Remark:"), RemEd);
        ListingFrame->setRecordClasses(Door, 0, 0, 0);
        ListingFrame->seekCombo()->setVisible(true);
        setBrowseState();
    }
    void showRecord(int64_t id) override
    {
        TFrameMother::showRecord(id);
        // The base decides whether the record becomes the current one. The fields are filled only
        // if it did, so with id 0 or a record the base did not take, this override leaves them
        // alone.
        if (id != 0 && currentId() == id) {
            NameEd->setText(QString::fromUtf8(db().getName(id)));
            RemEd->setText(db().getValueW(id, "r"));
        }
    }
    bool startEdit() override { return beginEditOfCurrent(QStringLiteral("deleted meanwhile")); }
    void NewBtnClick() override
    {
        // The focus moves only when the new record was really begun; after a refusal the page
        // stays as it was.
        if (beginNewRecord())
            NameEd->setFocus();
    }
    void SaveBtnClick() override
    {
        // The base runs the save and calls the lambda to write the fields. The lambda gets the id
        // as an argument because a new record has none until the save makes it: currentId() is 0
        // up to then.
        saveRecord(NameEd->text(), NameEd, QStringLiteral("This door exists."), QStringLiteral("No new door."),
                   [this](TMiniDB& store, int64_t id) {
                       // Blanks around the name are cut before it is stored, while the remark goes
                       // in exactly as typed. Both values are written on each save, changed or
                       // not, so a stale form would overwrite newer data.
                       store.setValueW(id, "n", NameEd->text().trimmed());
                       store.setValueW(id, "r", RemEd->text());
                   });
    }
    TMiniDB& db() { return *UnitMorvek100::openMainDB(); }
    QLineEdit* NameEd = nullptr;
    QLineEdit* RemEd = nullptr;
};

} // namespace

class FrameMotherTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        // The store has to be there before the page, which fills its list from it in refreshPage.
        PagesFixture::SetUp();
        page = std::make_unique<TestDoorsPage>();
        page->resize(900, 600);
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page goes first because it works on the store that the base fixture then takes down.
        page.reset();
        PagesFixture::TearDown();
    }
    // Deactivates a record the way another workstation would: straight in the file.
    void deleteElsewhere(int64_t id)
    {
        // A store of its own on the same folder: the page's store does not take part in the change
        // and must learn of it from the file. The access object is declared after the store and so
        // ends before the store is destroyed.
        auto other = std::make_unique<TMiniDB>();
        ASSERT_TRUE(other->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        TWriteAccess access(*other, ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        ASSERT_TRUE(other->deactivateRecord(id));
        other->saveDB();
    }
    bool hasHistory(const QByteArray& action)
    {
        // Searches each history line for the action's text, so "Del" is looked for as "a=Del"
        // anywhere in the line.
        for (const QByteArray& l : historyLines())
            if (l.contains("a=" + action))
                return true;
        return false;
    }
    std::unique_ptr<TestDoorsPage> page;
};

TEST_F(FrameMotherTest, ListsShowsCreatesAndEdits)
{
    // The store starts with three doors: Tür 1 Eingang, Tür 2 Anbau and Tür 3 Lager. The counts in
    // the other tests start from this number too.
    EXPECT_EQ(page->ListingFrame->count(), 3);
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    page->ListingFrameListBoxClick(door);
    EXPECT_EQ(page->currentId(), door);
    EXPECT_EQ(page->NameEd->text(), QString::fromUtf8("Tür 3 Lager"));
    EXPECT_TRUE(page->NameEd->isReadOnly());
    // The page itself was never shown, so isVisible() would be false for all its children.
    // isVisibleTo() tells whether the button would be seen if the page were.
    EXPECT_FALSE(page->SaveBtn->isVisibleTo(page.get()));

    ASSERT_TRUE(page->runCommand('N'));
    EXPECT_EQ(page->editState(), TFrameMotherState::New);
    EXPECT_EQ(page->currentId(), 0);
    // The list is locked during an edit, so that a click cannot swap the record under the typed
    // input.
    EXPECT_FALSE(page->ListingFrame->listBox()->isEnabled());
    page->NameEd->setText(QStringLiteral("Tür 4 Keller"));
    ASSERT_TRUE(page->runCommand('S'));
    EXPECT_EQ(page->editState(), 0);
    // The id exists only from the save on; before it currentId() was 0.
    const int64_t created = page->currentId();
    ASSERT_NE(created, 0);
    EXPECT_EQ(QString::fromUtf8(db().getName(created)), QStringLiteral("Tür 4 Keller"));
    EXPECT_EQ(page->ListingFrame->count(), 4);
    // A finished save must not hold on to write access, which other workstations need.
    EXPECT_FALSE(db().hasWriteAccess());

    ASSERT_TRUE(page->runCommand('E'));
    EXPECT_EQ(page->editState(), TFrameMotherState::Editing);
    // Selecting another record is refused as long as the edit is open, and the created record
    // stays the current one. The same call succeeds further down, after Save.
    EXPECT_FALSE(page->trySelectRecord(door)) << "no switching while editing";
    EXPECT_EQ(page->currentId(), created);
    page->NameEd->setText(QStringLiteral("Tür 4 Heizung"));
    page->SaveBtn->click();
    EXPECT_EQ(QString::fromUtf8(db().getName(created)), QStringLiteral("Tür 4 Heizung"));
    EXPECT_TRUE(page->trySelectRecord(door));
    // A command whose button is hidden counts as not handled, just like the letter X, which the
    // page does not answer.
    EXPECT_FALSE(page->runCommand('S')) << "Save is hidden while browsing";
    EXPECT_FALSE(page->runCommand('X'));
}

TEST_F(FrameMotherTest, ButtonsTheRightsWouldRefuseAreNotOffered)
{
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    const struct
    {
        TUserAuthorisation right;
        bool offered;
    } cases[] = {{UaNo, false}, {UaNotDef, false}, {UaYesAll, true}};
    for (const auto& c : cases) {
        // The right is changed behind the page's back, so clearRecord and the list click that
        // follow are what make it decide anew which buttons to offer. UaNotDef has to count as a
        // refusal, the same as UaNo.
        UserAuthUnit::CurrentUserAuth().rights[UserCanEditDoors] = c.right;
        page->clearRecord();
        EXPECT_EQ(page->NewBtn->isVisibleTo(page.get()), c.offered) << int(c.right);
        page->ListingFrameListBoxClick(door);
        // New is offered with or without a shown record. Edit and Delete are looked at only now,
        // when there is a record they could work on.
        EXPECT_EQ(page->NewBtn->isVisibleTo(page.get()), c.offered) << int(c.right);
        EXPECT_EQ(page->EdBtn->isVisibleTo(page.get()), c.offered) << int(c.right);
        EXPECT_EQ(page->KillBtn->isVisibleTo(page.get()), c.offered) << int(c.right);
    }
    // A store looked at in the past changes nothing: nothing is offered, and nobody is told so unasked.
    db().setState(TMiniDB::StateTimeTravel);
    // The loop ended with UaYesAll, so the user's right would allow New here and only the store's
    // state can be what hides it.
    page->clearRecord();
    EXPECT_FALSE(page->NewBtn->isVisibleTo(page.get()));
    db().setState(TMiniDB::StateNormal);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << "looking at the rights asks nothing";
}

TEST_F(FrameMotherTest, ANewRecordTheRightsRefuseLeavesTheShownRecordAlone)
{
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    page->ListingFrameListBoxClick(door);
    // The right is taken away after the record was shown, so the refusal has to come from the
    // handler, which is called directly instead of through the button.
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditDoors] = UaNo;
    m_ui->dialogs.clear();
    page->NewBtnClick();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
    // The right must be checked before the form is emptied; otherwise the user would lose sight of
    // the record although no new one was begun.
    EXPECT_EQ(page->currentId(), door);
    EXPECT_EQ(page->NameEd->text(), QString::fromUtf8("Tür 3 Lager"));
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "the refusal is told once";
}

TEST_F(FrameMotherTest, DuplicateNameStopsTheSaveAndGivesWriteAccessBack)
{
    page->NewBtn->click();
    // Differs from the stored "Tür 1 Eingang" in case, in the blanks around it and in the three
    // blanks in the middle. The comparison of names has to see through all of this and report a
    // duplicate.
    page->NameEd->setText(QString::fromUtf8("  tür 1   EINGANG "));
    m_ui->dialogs.clear();
    page->SaveBtn->click();
    // The page stays in the new record so that the user can correct the name, yet the write access
    // taken for the save is already back.
    EXPECT_EQ(page->editState(), TFrameMotherState::New);
    EXPECT_FALSE(db().hasWriteAccess());
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(QStringLiteral("This door exists. ")));
    EXPECT_EQ(page->ListingFrame->count(), 3);

    page->NameEd->clear();
    page->SaveBtn->click();
    // One message came from the duplicate and one from the empty name; the list of dialogs was not
    // cleared in between, which makes two.
    EXPECT_EQ(m_ui->dialogs.shown().size(), 2) << "a missing name is named";
    page->CancelBtn->click();
    EXPECT_EQ(page->editState(), 0);
    // Aborting a new record leaves no record shown, since none was ever made.
    EXPECT_EQ(page->currentId(), 0);
}

TEST_F(FrameMotherTest, DeleteAsksLogsAndHonoursNo)
{
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    page->showRecord(door);
    // Answers are queued before the click because the question is asked and answered inside it.
    m_ui->dialogs.queueAnswer(platform::drNo);
    page->KillBtn->click();
    EXPECT_TRUE(db().isActive(door));
    EXPECT_EQ(page->currentId(), door);
    // Only a deletion that took place may appear in the history, so the answer No leaves no line
    // there.
    EXPECT_FALSE(hasHistory("Del"));
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui->dialogs.lastText(), QString::fromUtf8("\"Tür 3 Lager\" wirklich löschen?"));

    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KillBtn->click();
    EXPECT_FALSE(db().isActive(door));
    EXPECT_EQ(page->currentId(), 0);
    // The list follows at once: of the three doors two are still active.
    EXPECT_EQ(page->ListingFrame->count(), 2);
    EXPECT_TRUE(hasHistory("Del"));
    EXPECT_FALSE(db().hasWriteAccess());
}

TEST_F(FrameMotherTest, DeletingWhatAnotherWorkstationDeletedOnlyTellsSo)
{
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 1 Eingang"));
    // The record is shown while it is still active. Only then is it deleted in the file, so the
    // page holds a state that is out of date when Delete is clicked.
    page->showRecord(door);
    deleteElsewhere(door);
    m_ui->dialogs.queueAnswer(platform::drYes); // would answer a question, were one asked
    page->KillBtn->click();
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui->dialogs.lastText(), QString::fromUtf8("Dieser Datensatz war bereits gelöscht."));
    // A notice and not a question: there is nothing left to confirm, and the queued Yes must not
    // be used for anything.
    EXPECT_EQ(m_ui->dialogs.shown().first().kind, platform::MessageKind::Information);
    EXPECT_EQ(page->currentId(), 0);
    // The page deleted nothing itself, so it must not claim a deletion in the history.
    EXPECT_FALSE(hasHistory("Del"));

    page->KillBtn->click();
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "without a record Delete only clears";
}

TEST_F(FrameMotherTest, DuplicateAnswersTrueEvenWhenRefused)
{
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    page->showRecord(door);
    // The return value tells that the command was handled, not that a copy was made. Success is
    // seen from the new current id and the open edit.
    ASSERT_TRUE(page->runCommand('D'));
    const int64_t copy = page->currentId();
    EXPECT_NE(copy, door);
    EXPECT_EQ(db().classOfId(copy), Door);
    EXPECT_EQ(page->editState(), TFrameMotherState::Editing) << "the copy is opened for editing";
    page->CancelBtn->click();

    // Without a current record there is nothing to copy. The command still answers true and tells
    // the refusal in one message.
    page->clearRecord();
    m_ui->dialogs.clear();
    EXPECT_TRUE(page->runCommand('D')) << "refused copies still count as handled";
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(QStringLiteral("Der Datensatz konnte nicht dupliziert werden.")));
}

TEST_F(FrameMotherTest, ShowsAndReactivatesDeletedEntriesRemovingOnlyTheMark)
{
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    page->showRecord(door);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KillBtn->click();
    // Taken after the deletion, so this line already carries the mark of an inactive record and is
    // the right base for the comparison below.
    QByteArray before;
    ASSERT_TRUE(db().getRecordLine(door, before));

    // The mark is set and the handler called by hand, in place of a click in the menu. The list
    // then holds the two active doors and the deleted one.
    page->ShowDeletedEntries1->setChecked(true);
    page->ShowDeletedEntries1Click();
    EXPECT_EQ(page->ListingFrame->count(), 3);
    page->ListingFrameListBoxClick(door);
    // The popup handler decides for the shown record whether it can be reactivated, so it has to
    // run before the entry's state is looked at, both here and after the reactivation.
    page->ListPopupPopup();
    EXPECT_TRUE(page->ReactivateEntry1->isEnabled());
    page->ReactivateEntry1Click();
    EXPECT_TRUE(db().isActive(door));
    QByteArray after;
    ASSERT_TRUE(db().getRecordLine(door, after));
    QByteArray expected = before;
    // Reactivating may take away ",v=0" and nothing else. Comparing the whole line also catches a
    // lost field, a changed order or an added value.
    expected.replace(",v=0", "");
    EXPECT_EQ(after, expected);
    page->ListPopupPopup();
    EXPECT_FALSE(page->ReactivateEntry1->isEnabled());
}

TEST_F(FrameMotherTest, PrintableKeysInReadOnlyFieldsAskForEditMode)
{
    page->showRecord(idOf(Door, QString::fromUtf8("Tür 3 Lager")));
    // True stands for a key that calls for edit mode: a letter typed into a read-only field. A tab
    // only moves on, and once the edit is open the letter is ordinary input, so both give false.
    EXPECT_TRUE(page->EdKeyPress(page->NameEd, 'a'));
    EXPECT_FALSE(page->EdKeyPress(page->NameEd, '\t'));
    page->EdBtn->click();
    EXPECT_FALSE(page->EdKeyPress(page->NameEd, 'a'));
    page->CancelBtn->click();
}

TEST_F(FrameMotherTest, PaintsItsListIntoAPictureOfTheWindow)
{
    QWidget form;
    form.resize(900, 600);
    // setParent leaves the page hidden until its new parent is shown, and the first painting
    // attempt relies on that.
    page->setParent(&form);
    page->move(0, 0);
    QImage picture(form.size(), QImage::Format_RGB32);
    // Red serves as a marker: a pixel that is still red was not painted over.
    picture.fill(Qt::red);
    EXPECT_FALSE(page->paintListToBitmap(&form, picture)) << "a hidden list paints nothing";
    form.show();
    EXPECT_TRUE(page->paintListToBitmap(&form, picture));
    const QPoint inList = page->ListingFrame->listBox()->mapTo(&form, QPoint(5, 5));
    EXPECT_NE(picture.pixelColor(inList), QColor(Qt::red));
    // With a form of 900 by 600 this is the pixel at 895, 595, well inside the editor part. Only
    // the list may be painted.
    EXPECT_EQ(picture.pixelColor(form.width() - 5, form.height() - 5), QColor(Qt::red)) << "the editor stays as it was";
    // The fixture owns the page through a unique_ptr, but a parent widget deletes its children
    // too. Without this the form on the stack would destroy the page and TearDown would delete it
    // again.
    page->setParent(nullptr);

    // A content form with a menu bar: its picture starts below the menu, and so does the list in it.
    TContentForm content;
    content.resize(900, 630);
    auto* menu = new QMenuBar(&content);
    menu->addMenu(QStringLiteral("Datei"));
    menu->setGeometry(0, 0, 900, 30);
    page->setParent(&content);
    page->setGeometry(0, 30, 900, 600);
    content.show();
    // The picture covers the client area only, so its row 0 is row 30 of the window, just below
    // the menu bar.
    QImage client(content.clientRect().size(), QImage::Format_RGB32);
    client.fill(Qt::red);
    ASSERT_EQ(content.clientRect().top(), 30);
    EXPECT_TRUE(page->paintListToBitmap(&content, client));
    // The list's place in the window, moved up by the menu's 30 pixels to get its place in the
    // picture. A list corner at row 30 of the window, for instance, belongs at row 0 of the
    // picture.
    const QRect listed(page->ListingFrame->mapTo(&content, QPoint(0, 0)) - QPoint(0, 30), page->ListingFrame->size());
    EXPECT_NE(client.pixelColor(listed.topLeft() + QPoint(5, 2)), QColor(Qt::red)) << "the list's top row in place";
    // QRect::bottom() is the last row inside the rectangle, so adding 3 lands below the list. A
    // list painted without taking off the menu's height would show up here.
    EXPECT_EQ(client.pixelColor(listed.left() + 5, listed.bottom() + 3), QColor(Qt::red)) << "nothing below the list";
    // Taken away from the content form for the same reason as above: the unique_ptr must stay the
    // only owner.
    page->setParent(nullptr);
}

TEST_F(FrameMotherTest, Pictures)
{
    // Runs only when the variable names a folder; otherwise the test is reported as skipped. Each
    // of the two sizes gives a browsing and an editing picture, such as RecordPage-1280.png and
    // RecordPage-edit-1280.png.
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    page->ListingFrame->houseCombo()->setVisible(true);
    page->ListingFrame->houseCombo()->addItem(QStringLiteral("alle Gebäude"), 0);
    page->showRecord(idOf(Door, QString::fromUtf8("Tür 2 Anbau")));
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        page->show();
        // Lets pending layout and paint events run first, so that the grabbed picture shows the
        // page at its new size.
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/RecordPage-%1.png").arg(size.width()));
        page->EdBtn->click();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/RecordPage-edit-%1.png").arg(size.width()));
        // Ends the edit, so that the next size starts from browsing again.
        page->CancelBtn->click();
    }
}

// ---------------------------------------------------------------- two workstations

TEST_F(FrameMotherTest, AnEditStartsFromWhatAnotherWorkstationSavedMeanwhile)
{
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    page->showRecord(door);
    ASSERT_TRUE(page->RemEd->text().isEmpty());
    // The worker writes after the page has shown the record, so the form still has an empty remark
    // when Edit is pressed.
    morvek::test::StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("set-value"), QString::number(door), QStringLiteral("r"),
                                     QString::fromUtf8("Schlüssel im Tresor"), QStringLiteral("anna@pc2")}),
              "done");
    m_ui->dialogs.clear();
    // Edit has to read the record anew and fill the form from it before the user can type. Exactly
    // one notice tells that the shown values changed.
    ASSERT_TRUE(page->runCommand('E'));
    EXPECT_EQ(page->RemEd->text(), QString::fromUtf8("Schlüssel im Tresor")) << "the form shows the saved record";
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100Win::getText(15));
    EXPECT_EQ(page->editState(), TFrameMotherState::Editing);
    // Only the name is changed here, but the page writes name and remark on each save. Had the
    // form kept its empty remark, this save would wipe out the text the other workstation stored.
    page->NameEd->setText(QString::fromUtf8("Tür 3 Archiv"));
    page->SaveBtn->click();
    ASSERT_EQ(page->editState(), TFrameMotherState::Browse);

    // A fresh store reads the file, so the values below are the saved ones and not those the
    // page's store has in memory.
    TMiniDB saved;
    ASSERT_TRUE(saved.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(saved.getValueW(door, "n"), QString::fromUtf8("Tür 3 Archiv"));
    EXPECT_EQ(saved.getValueW(door, "r"), QString::fromUtf8("Schlüssel im Tresor")) << "the other save survives";

    m_ui->dialogs.clear();
    ASSERT_TRUE(page->runCommand('E'));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << "no notice when nothing changed meanwhile";
    page->CancelBtn->click();
}

namespace {
// The shared save, with every rename failing when filesFail.
FrameMotherUnit::TRecordSaveResult saveWithFiles(bool filesFail, int64_t id,
                                                 const FrameMotherUnit::TRecordSaveSteps& steps)
{
    TMiniDB& db = *UnitMorvek100::openMainDB();
    if (!filesFail)
        return FrameMotherUnit::saveRecordSteps(db, id, steps, ProgramOwnWrite);
    // Lives until the function returns, so renames fail during the whole save and work again for
    // the checks that follow it.
    morvek::test::ScopedFailingRenames failing;
    return FrameMotherUnit::saveRecordSteps(db, id, steps, ProgramOwnWrite);
}
} // namespace

// Each end of the save the record pages share gives the write access back; only refused links keep the record's
// lock, so that the page edits on and the next Save writes the record again.
TEST_F(FrameMotherTest, EachEndOfTheSharedSaveGivesBackWhatItMust)
{
    using FrameMotherUnit::RecordSaveOutcome;
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    const int64_t lockedElsewhere = idOf(Door, QString::fromUtf8("Tür 2 Anbau"));
    // Keeps its lock on Tür 2 Anbau through the whole loop. The reply "ready" means the lock is
    // taken, and finish() comes only after the last case.
    morvek::test::StoreWorker editor;
    ASSERT_EQ(editor.start(folder(), {QStringLiteral("lock-record"), QString::number(lockedElsewhere),
                                      QStringLiteral("anna@pc2")}),
              QByteArray("ready"));
    struct Case
    {
        // Names the case in failure messages and is also the remark it writes, so each case leaves
        // a text of its own to look for in the file.
        const char* what;
        int64_t id;
        bool nameTaken;
        bool linksWritten;
        RecordSaveOutcome outcome;
        // What must hold after the save: whether this store still has the record's lock, and
        // whether the case's remark is in the data file. The two are independent: refused links
        // leave both true, a failed file write only the lock.
        bool lockKept;
        bool written;
        bool fileFails = false;
    };
    const Case cases[] = {
        {"saved", door, false, true, RecordSaveOutcome::Saved, false, true},
        {"new", 0, false, true, RecordSaveOutcome::Saved, false, true},
        {"name taken", door, true, true, RecordSaveOutcome::NameClash, false, false},
        {"links refused", door, false, false, RecordSaveOutcome::LinksRefused, true, true},
        {"locked elsewhere", lockedElsewhere, false, true, RecordSaveOutcome::LockRefused, false, false},
        // A failed write of the data file is no save, for every page that saves its fields in their own bracket;
        // the record's lock stays with the edit that goes on.
        {"file not written", door, false, true, RecordSaveOutcome::AccessRefused, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui->dialogs.clear();
        FrameMotherUnit::TRecordSaveSteps steps;
        steps.recordClass = Door;
        steps.nameTaken = [&](TMiniDB&, int64_t) { return c.nameTaken; };
        steps.nameClashText = QStringLiteral("taken");
        steps.writeFields = [&](TMiniDB& store, int64_t id) {
            store.setValueW(id, "r", QString::fromUtf8(c.what));
            // False means that the links beside the fields were refused. The fields themselves are
            // written all the same, which is why that case expects its remark in the file.
            return c.linksWritten;
        };
        // Starts as false, so the check below holds for an unsuccessful end whether the callback
        // is told false or not called.
        bool afterSaved = false;
        steps.afterSave = [&](TMiniDB&, int64_t, bool saved) { afterSaved = saved; };
        // The page took the record's lock when its edit began, before the folder refused the write.
        if (c.fileFails) {
            ASSERT_TRUE(db().lockRecord(c.id, false, 0, false));
        }
        const FrameMotherUnit::TRecordSaveResult result = saveWithFiles(c.fileFails, c.id, steps);
        EXPECT_EQ(result.outcome, c.outcome);
        // The result names the record at each end, for a new one the id that the save made, so
        // that the lock and the file can be checked the same way for all cases.
        ASSERT_NE(result.id, 0);
        EXPECT_FALSE(db().hasWriteAccess());
        EXPECT_EQ(afterSaved, c.outcome == RecordSaveOutcome::Saved);
        // The own locks come as one text separated by commas. It is split before the search so
        // that id 12, say, is not found inside 112.
        const bool held =
            db().itemLocks() && db().itemLocks()->ownItems().split(',').contains(QByteArray::number(result.id));
        EXPECT_EQ(held, c.lockKept);
        if (c.nameTaken) {
            EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("taken"));
        }
        TMiniDB saved;
        ASSERT_TRUE(saved.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        // The door's remark is "saved" after the first case, and "name taken" must leave it so.
        // "links refused" replaces it, and "file not written" must then still find "links refused"
        // in the file.
        EXPECT_EQ(saved.getValueW(result.id, "r") == QString::fromUtf8(c.what), c.written);
        // A lock that was rightly kept is given back here, so that the next case starts without
        // it.
        if (held)
            db().unlockRecord(result.id);
    }
    EXPECT_EQ(editor.finish(), 0);
}

// A page that locks other records beside its own (a door its building and cylinder) takes them before a new record
// is made and gives them back at each end while it still has write access: with its record's lock once saved,
// alone otherwise (the record's edit goes on under its lock when the file could not be written).
TEST_F(FrameMotherTest, LocksBesideTheRecordsOwnComeFirstAndGoBackAtEachEnd)
{
    using FrameMotherUnit::RecordSaveOutcome;
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    // The id of a new record is not known when the table is built. This mark stands in its place
    // and is replaced by the result's id before the comparison.
    constexpr int64_t Made = -1; // the record the save made
    struct Case
    {
        const char* what;
        int64_t id;
        bool nameTaken;
        bool othersFree;
        bool linksWritten;
        RecordSaveOutcome outcome;
        // The ids expected in the calls of releaseOthers: a record's id when its own lock goes
        // back as well, 0 when only the other locks do. An empty list means no call, because no
        // other locks were taken.
        QList<int64_t> released;
        bool fileFails = false;
    };
    const Case cases[] = {
        {"saved", door, false, true, true, RecordSaveOutcome::Saved, {door}},
        {"new", 0, false, true, true, RecordSaveOutcome::Saved, {Made}},
        {"name taken", door, true, true, true, RecordSaveOutcome::NameClash, {}},
        {"others held", 0, false, false, true, RecordSaveOutcome::LockRefused, {}},
        {"links refused", door, false, true, false, RecordSaveOutcome::LinksRefused, {0}},
        {"file not written", door, false, true, true, RecordSaveOutcome::AccessRefused, {0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the save, so that the callback and the check after it can tell whether a
        // record was made meanwhile.
        const int32_t lastId = db().lastId();
        int asked = 0;
        int64_t askedFor = -2;
        bool madeBeforeAsked = false;
        QList<int64_t> released;
        bool accessAtRelease = true;
        FrameMotherUnit::TRecordSaveSteps steps;
        steps.recordClass = Door;
        steps.nameTaken = [&](TMiniDB&, int64_t) { return c.nameTaken; };
        steps.writeFields = [&](TMiniDB& store, int64_t id) {
            store.setValueW(id, "r", QString::fromUtf8(c.what));
            return c.linksWritten;
        };
        steps.lockOthers = [&](TMiniDB& store, int64_t id, int32_t ticket) {
            ++asked;
            askedFor = id;
            madeBeforeAsked = store.lastId() != lastId;
            // A refusing lockOthers ends the write access itself, with the ticket it was handed,
            // before it answers false. The save then has to stop without making a record.
            if (!c.othersFree)
                store.endWriteAccess(ticket);
            return c.othersFree;
        };
        steps.releaseOthers = [&](TMiniDB& store, int64_t id) {
            released << id;
            // Gathered over all calls: a single release without write access turns it false for
            // good. With no call at all it stays true.
            accessAtRelease = accessAtRelease && store.hasWriteAccess();
        };
        const FrameMotherUnit::TRecordSaveResult result = saveWithFiles(c.fileFails, c.id, steps);
        EXPECT_EQ(result.outcome, c.outcome);
        // The name is checked first, so a duplicate ends the save before any other record is
        // locked.
        EXPECT_EQ(asked, c.nameTaken ? 0 : 1);
        if (asked > 0) {
            EXPECT_EQ(askedFor, c.id) << "an existing record's lock comes with the others'";
            EXPECT_FALSE(madeBeforeAsked);
        }
        QList<int64_t> expected = c.released;
        for (int64_t& id : expected)
            id = id == Made ? result.id : id;
        EXPECT_EQ(released, expected);
        EXPECT_TRUE(accessAtRelease);
        EXPECT_FALSE(db().hasWriteAccess());
        if (c.outcome == RecordSaveOutcome::LockRefused) {
            EXPECT_EQ(db().lastId(), lastId) << "no record made";
        }
        // Refused links and a failed write leave the record locked for the edit that goes on.
        // There is no page here to end that edit, so the lock is given back by hand before the
        // next case.
        if (db().itemLocks() && db().itemLocks()->ownItems().split(',').contains(QByteArray::number(result.id)))
            db().unlockRecord(result.id);
    }
}

// A Save that cannot reach the data file, refused for the folder (another one put in its place) or failed at the
// file (its rename refused), is told once and leaves the edit open; Abort then shows what is stored, not what was
// typed, and tells nothing more.
TEST_F(FrameMotherTest, ARefusedSaveLeavesWhatIsStoredOnThePage)
{
    const QString data = folder();
    const QString other = data + QStringLiteral("-other");
    ASSERT_TRUE(QDir().mkpath(other));
    const struct
    {
        const char* what;
        // plant causes the failure once the edit is open, and remove undoes it. For the swap the
        // data folder is renamed and a link to the empty folder takes its name; the link has to be
        // removed before the real folder can get its name back.
        std::function<void()> plant;
        std::function<void()> remove;
        qsizetype messages;
    } cases[] = {
        {"rename refused", [] { FileCtrl2::internal::setRenameFunction([](const char*, const char*) { return -1; }); },
         [] { FileCtrl2::internal::setRenameFunction(nullptr); }, 1},
        {"folder swapped",
         [&] { ASSERT_TRUE(QDir().rename(data, data + QStringLiteral(".old")) && QFile::link(other, data)); },
         [&] { ASSERT_TRUE(QFile::remove(data) && QDir().rename(data + QStringLiteral(".old"), data)); }, 1},
    };
    // Collects the messages from a given position on, so that those told before the Save click are
    // not counted.
    const auto textsSince = [this](qsizetype first) {
        QStringList texts;
        for (qsizetype i = first; i < m_ui->dialogs.shown().size(); ++i)
            texts << m_ui->dialogs.shown().at(i).text;
        return texts;
    };
    const int64_t door = idOf(Door, QString::fromUtf8("Tür 3 Lager"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->ListingFrameListBoxClick(door);
        // Remembered before typing, as the text that Abort has to bring back.
        const QString stored = page->RemEd->text();
        ASSERT_TRUE(page->runCommand('E'));
        page->RemEd->setText(QStringLiteral("typed, never saved"));
        c.plant();
        const qsizetype shown = m_ui->dialogs.shown().size();
        page->SaveBtn->click();
        QStringList told = textsSince(shown);
        EXPECT_EQ(told.size(), c.messages) << told.join(u'|').toStdString();
        told.removeDuplicates();
        EXPECT_EQ(told.size(), c.messages) << "the same message twice";
        EXPECT_EQ(page->editState(), TFrameMotherState::Editing);
        // The failure is still in place while Abort runs, so showing the stored values must work
        // without reaching the file and without another message.
        page->CancelBtn->click();
        EXPECT_EQ(page->RemEd->text(), stored);
        EXPECT_EQ(db().getValueW(door, "r"), stored);
        EXPECT_EQ(textsSince(shown).size(), c.messages) << textsSince(shown).join(u'|').toStdString();
        c.remove();
    }
    // Nothing may have been written through the link into the folder that took the data folder's
    // place.
    EXPECT_TRUE(QDir(other).isEmpty());
}

namespace {

// Every page that makes records, each with the class it makes, its name field and the prefix of its New and Save
// buttons' names.
struct NewRecordPage
{
    // The table's entries hold a function that makes the page and not a page, because they are
    // built before main runs and a QWidget needs a QApplication first.
    const char* what;
    int recordClass;
    const char* nameField;
    const char* buttons;
    std::function<std::unique_ptr<shell::RecordPage>()> make;
};

// Clicks the page's command button of that name as the user does; false when the page shows no such button the
// user could press.
bool clickPageButton(QWidget* page, const char* prefix, const char* name)
{
    // The object name is put together from both parts: "Key" and "SaveBtn" look for KeySaveBtn, an
    // empty prefix for plain SaveBtn.
    auto* button = page->findChild<QAbstractButton*>(QLatin1String(prefix) + QLatin1String(name));
    // isVisible() is true only when the whole page is on screen, so the callers show it and wait
    // for its window before the first click.
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Builds a page and takes it through its set-up in a fixed order, initPage, initLayout and
// refreshPage, before handing it over as the common base type. The caller owns it and has to show
// it.
template <typename Page> std::unique_ptr<shell::RecordPage> madePage()
{
    auto page = std::make_unique<Page>();
    page->resize(1280, 800);
    page->initPage();
    page->initLayout();
    page->refreshPage();
    return page;
}

const NewRecordPage DoorPage{"door", 3, "DoorNameEd", "", madePage<TFrameDoors2>};
const NewRecordPage KeyPage{"key", 4, "KeyNameEd", "Key", madePage<TFrameKeys>};
const NewRecordPage CabinetPage{"cabinet", 8, "NameEd", "", madePage<TFrameCabinet>};
const NewRecordPage PersonPage{"person", 5, "MaNameEd", "", madePage<TFramePersons>};
const NewRecordPage UserPage{"user", 1, "UserNameEd", "User", madePage<TFrameUsers>};

} // namespace

class NewRecordSaveTest : public morvek::test::KeysFixture
{
protected:
    // Class of the record the other workstation makes. None of the pages in the tables makes this
    // class, so the record cannot be mistaken for a page's own.
    static constexpr int DoorCategory = 17;
    void SetUp() override
    {
        KeysFixture::SetUp();
        // These two variables belong to the unit and outlive any page. They are reset before and
        // after each test, so that no test starts with a key or an edit left over from another.
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
    }
    void TearDown() override
    {
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
        KeysFixture::TearDown();
    }

    // Save pressed while a folder stands in the way of the data file's backup, so the write fails: the user is told
    // and the page edits on. The folder stays for the caller to look at the data file and remove.
    void saveFailing(shell::RecordPage& page, const NewRecordPage& p, const QString& backup)
    {
        // A file of that name would keep mkpath from making the folder, so an earlier backup is
        // removed first.
        QFile::remove(backup);
        ASSERT_TRUE(QDir().mkpath(backup));
        m_ui->dialogs.clear();
        EXPECT_TRUE(clickPageButton(page.widget(), p.buttons, "SaveBtn"));
        EXPECT_FALSE(m_ui->dialogs.shown().isEmpty()) << "the failed save is told";
        EXPECT_TRUE(page.isEditing());
    }
};

// A new record whose first save failed is not in the data file: the next Save makes it anew and stores it, even
// when another workstation's new record took the id the failed save had used.
TEST_F(NewRecordSaveTest, AFailedFirstSaveOfANewRecordLeavesTheNextSaveToStoreIt)
{
    const NewRecordPage pages[] = {
        {"building", 2, "BuildingNameEd", "", madePage<TFrameBuildings2>},
        DoorPage,
        {"cylinder", 6, "NameEd", "", madePage<TFrameCyls>},
        {"locking group", 7, "NameEd", "", madePage<TFrameGroups>},
        KeyPage,
        {"key bunch", 14, "KeyNameEd", "Key", madePage<TFrameKeys>},
        CabinetPage,
        PersonPage,
        UserPage,
    };
    const QString backup = folder() + QStringLiteral("/Data.vdb.bak");
    // Looks in the file through a fresh store, since the page's own store could still hold the
    // record whose write failed. The result 0 means that no record of that class has the name.
    const auto storedNamed = [this](int recordClass, const QByteArray& name) {
        TMiniDB stored;
        EXPECT_TRUE(stored.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        return stored.findByName(name, recordClass, 0);
    };
    for (const NewRecordPage& p : pages) {
        SCOPED_TRACE(p.what);
        const QByteArray name = QByteArray("Neu ") + p.what;
        std::unique_ptr<shell::RecordPage> page = p.make();
        page->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page->widget()));
        // A page that can start a new record of the given class does so; the New button is clicked
        // only if newRecord answers false. The class matters for the keys page, which makes keys
        // (4) as well as key bunches (14).
        ASSERT_TRUE(page->newRecord(p.recordClass) || clickPageButton(page->widget(), p.buttons, "NewBtn"));
        auto* nameField = page->widget()->findChild<QLineEdit*>(QString::fromLatin1(p.nameField));
        ASSERT_NE(nameField, nullptr);
        nameField->setText(QString::fromUtf8(name));

        // An ASSERT inside the helper only leaves the helper. This wrapper makes its failure end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(saveFailing(*page, p, backup));
        EXPECT_EQ(storedNamed(p.recordClass, name), 0);
        ASSERT_TRUE(QDir(backup).removeRecursively());

        // Another workstation makes a record meanwhile, with the next free id.
        int64_t other = 0;
        {
            // The block closes this store before the page saves again; the access object, declared
            // later, ends before the store does.
            TMiniDB elsewhere;
            ASSERT_TRUE(elsewhere.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
            TWriteAccess access(elsewhere, ProgramOwnWrite);
            ASSERT_TRUE(access.granted());
            other = elsewhere.newNamedRecord(DoorCategory, "Fremd", {});
            ASSERT_TRUE(elsewhere.flushCacheAndSaveDB());
        }

        m_ui->dialogs.clear();
        EXPECT_TRUE(clickPageButton(page->widget(), p.buttons, "SaveBtn"));
        EXPECT_FALSE(page->isEditing()) << m_ui->dialogs.lastText().toStdString();
        const int64_t saved = storedNamed(p.recordClass, name);
        EXPECT_NE(saved, 0) << "the record is in the data file";
        // The page must take a new id instead of the one from its failed save, which may belong to
        // the other workstation's record by now. That record is checked below for its name and
        // class, to see that it was not overwritten.
        EXPECT_NE(saved, other);
        TMiniDB stored;
        ASSERT_TRUE(stored.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        EXPECT_EQ(stored.getName(other), "Fremd");
        EXPECT_EQ(stored.getClass(other), DoorCategory);
    }
}

// A Save of a record that exists which cannot write the data file leaves the page editing under the record's lock,
// through each way a page saves (the shared steps, with and without locks beside the record's own, the persons page
// and the users page): the next Save stores the input and gives the lock back, Abort shows what is stored and gives
// it back. Never is the page left editing a record another workstation may lock meanwhile.
TEST_F(NewRecordSaveTest, AFailedSaveOfARecordThatExistsEditsOnUnderItsLock)
{
    const NewRecordPage pages[] = {DoorPage, CabinetPage, KeyPage, PersonPage, UserPage};
    const QString backup = folder() + QStringLiteral("/Data.vdb.bak");
    // Read as another workstation reads it: a second store of this workstation's own name would take the page's
    // record locks for its own on opening and give them back as it closes.
    const auto storedName = [this](int64_t id) {
        const QByteArray self = ItemLockUnit::userIdentity();
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("reader@pc3"));
        QByteArray name;
        {
            // The inner block closes the store while the reader's name is still set. The own name
            // comes back only afterwards, so neither opening nor closing touches the page's locks.
            TMiniDB stored;
            EXPECT_TRUE(stored.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
            name = stored.getName(id);
        }
        ItemLockUnit::setUserIdentity(self);
        return name;
    };
    // Held as this store knows it and as another workstation finds it when it tries to lock the record.
    const auto lockHeld = [this](int64_t id) {
        const bool own = db().itemLocks() && db().itemLocks()->ownItems().split(',').contains(QByteArray::number(id));
        morvek::test::StoreWorker other;
        // The other workstation tries to take the lock itself, and any reply but "ready" means it
        // was kept out. If it did get the lock, finish() ends the worker, so that the attempt does
        // not disturb the steps that follow.
        const bool lockedOut = other.start(folder(), {QStringLiteral("lock-record"), QString::number(id),
                                                      QStringLiteral("anna@pc2")}) != "ready";
        if (!lockedOut) {
            EXPECT_EQ(other.finish(), 0);
        }
        EXPECT_EQ(own, lockedOut) << "this store and the lock file differ";
        return own && lockedOut;
    };
    for (const NewRecordPage& p : pages) {
        SCOPED_TRACE(p.what);
        const QByteArray name = QByteArray("Alt ") + p.what;
        int64_t id = 0;
        {
            // Objects are destroyed in reverse order, so the update bracket closes while the write
            // access is still held. The check after the block expects the record in the file by
            // then.
            TWriteAccess access(db(), ProgramOwnWrite);
            TUpdateBracket bracket(db());
            id = db().newNamedRecord(p.recordClass, name, {});
        }
        ASSERT_EQ(storedName(id), name);
        std::unique_ptr<shell::RecordPage> page = p.make();
        page->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page->widget()));
        page->refreshPage();
        page->showRecord(id);
        ASSERT_EQ(page->currentId(), id);
        auto* nameField = page->widget()->findChild<QLineEdit*>(QString::fromLatin1(p.nameField));
        ASSERT_NE(nameField, nullptr);

        // Ended once by a Save that stores, once by Abort.
        for (const char* end : {"SaveBtn", "CancelBtn"}) {
            SCOPED_TRACE(end);
            const QByteArray typed = QByteArray("Neu ") + p.what + " " + end;
            // Read anew in each round, because the first round stores a new name.
            const QByteArray before = storedName(id);
            ASSERT_TRUE(clickPageButton(page->widget(), p.buttons, "EdBtn"));
            ASSERT_TRUE(page->isEditing());
            ASSERT_TRUE(lockHeld(id));
            nameField->setText(QString::fromUtf8(typed));
            ASSERT_NO_FATAL_FAILURE(saveFailing(*page, p, backup));
            EXPECT_TRUE(lockHeld(id)) << "the edit goes on under its lock";
            EXPECT_EQ(storedName(id), before);
            // With the folder gone the backup can be written again, so the second click on Save
            // can succeed.
            ASSERT_TRUE(QDir(backup).removeRecursively());

            m_ui->dialogs.clear();
            EXPECT_TRUE(clickPageButton(page->widget(), p.buttons, end));
            EXPECT_FALSE(page->isEditing()) << m_ui->dialogs.lastText().toStdString();
            // Both ways out of the edit have to give the lock back, the successful Save as well as
            // Abort.
            EXPECT_FALSE(lockHeld(id));
            const QByteArray expected = QByteArray(end) == "SaveBtn" ? typed : before;
            EXPECT_EQ(storedName(id), expected);
            // The form has to agree with the file: after Save it shows the typed name, after Abort
            // the stored one.
            EXPECT_EQ(nameField->text().toUtf8(), expected);
        }
    }
}
