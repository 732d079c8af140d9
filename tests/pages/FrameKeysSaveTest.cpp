/*
 * Drives the keys page and its save logic through whole edits against a real store in a test
 * folder, then checks what the store, the data file, the history and the record locks hold
 * afterwards. A typical test seeds records, writes them to the file, starts an edit, saves, and
 * reads the result back, often through a second store object opened on the same folder. Other
 * workstations are played by a worker process or by lines added to the lock file, and a failing
 * disk by a scope in which renames fail. The page publishes its state through the statics of
 * FrameKeysUnit: the shown record's id and the edit mode, which is 0 while browsing, 1 for an
 * existing record and 2 for a new one. Dialog answers have to be queued before the click that asks
 * for them.
 */
#include "pages/FrameKeysSave.h"

#include "pages/CabInFrameUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "platform/Dialogs.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/ItemLockUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/KeysPageFixture.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreWorker.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace morvek::test;

using morvek::test::StoreWorker;

namespace {

// Adds the steps the save tests share to the page fixture, which supplies the page, the store and
// the seeded records. The helpers use ASSERT, which leaves only the helper itself: a test goes on
// after a failure in one of them.
class FrameKeysSaveTest : public KeysPageFixture
{
protected:
    // The seeded records into the data file, so a second workstation sees them.
    void persist()
    {
        // The access object has to outlive the save below, so it stays a named local until the
        // method ends.
        TWriteAccess access(db(), ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // Another workstation's record lock beside ours.
    void lockElsewhere(int64_t id)
    {
        // Appending keeps the lock lines already in the file, ours among them. A line is
        // user@machine=id, so id 12 gives "other@pc9=12".
        QFile wpi(folder() + QStringLiteral("/Data.wpi"));
        ASSERT_TRUE(wpi.open(QIODevice::Append));
        wpi.write("other@pc9=" + QByteArray::number(id) + "\r\n");
    }
    void editKey(int64_t id)
    {
        // The edit starts on whatever record is shown, so showing it comes first.
        page->showRecord(id);
        ASSERT_TRUE(page->startEdit());
    }
    // The lock list holds ids as decimal text, hence the conversion before the lookup.
    bool holdsLock(int64_t id) { return db().itemLocks()->ownItems().contains(QByteArray::number(id)); }
    // The history's lines without the files' header lines.
    QList<QByteArray> entryLines()
    {
        // Header lines start with byte 1. Dropping them lets a test count bookings exactly, even
        // when a history file and its header come into being between two readings.
        QList<QByteArray> lines = historyLines();
        lines.removeIf([](const QByteArray& l) { return l.startsWith('\x01'); });
        return lines;
    }
    QByteArray lastHistoryLine()
    {
        // An empty history gives an empty array, so a check for some text fails cleanly instead of
        // reading past the list.
        const QList<QByteArray> lines = historyLines();
        return lines.isEmpty() ? QByteArray() : lines.last();
    }
    void checkDoor(int64_t door)
    {
        auto* list = page->LinkDoorsFrame->CheckListBox;
        for (int i = 0; i < list->count(); ++i)
            if (list->idAt(i) == door)
                list->recordModel()->setData(list->recordModel()->index(i), Qt::Checked, Qt::CheckStateRole);
    }
};

} // namespace

TEST(KeysSaveLogic, TheTotalMovesTheStoredCount)
{
    // For a stored key the count moves by the entered total minus the stored one: count 4, total
    // 5, entered 3 gives delta -2 and count 2. The count may go below zero, as 1 with 5 -> 0 gives
    // -4. An entry that is no count ("x", "-1") leaves both values alone. Stored text that is
    // empty or not a number counts as 0: "abc" with 5 -> 6 gives count 1, and an empty total with
    // 2 entered turns count 4 into 6.
    const struct
    {
        // A new key has nothing booked out yet, so its count equals the entered total and the
        // delta stays 0.
        bool isNew;
        const char *count, *total, *entered;
        const char *newCount, *newTotal;
        int delta;
    } cases[] = {
        {true, "", "", "3", "3", "3", 0},      {true, "", "", " 5 ", "5", "5", 0},
        {false, "4", "5", "3", "2", "3", -2},  {false, "4", "5", "7", "6", "7", 2},
        {false, "1", "5", "0", "-4", "0", -5}, {false, "4", "5", "-1", "4", "5", 0},
        {false, "4", "5", "x", "4", "5", 0},   {false, "abc", "5", "6", "1", "6", 1},
        {false, "4", "", "2", "6", "2", 2},    {false, "4", "5", "5", "4", "5", 0},
    };
    // The entered text is streamed into each message because the rows share the same expectations.
    for (const auto& c : cases) {
        const KeysSaveLogic::TStockChange s =
            KeysSaveLogic::stockAfterSave(c.isNew, c.count, c.total, QString::fromLatin1(c.entered));
        EXPECT_EQ(s.count, QByteArray(c.newCount)) << c.count << " " << c.total << " -> " << c.entered;
        EXPECT_EQ(s.total, QByteArray(c.newTotal)) << c.entered;
        EXPECT_EQ(s.delta, c.delta) << c.entered;
    }
    // Both parts are trimmed before they are joined, and a second name of blanks alone adds no
    // empty brackets.
    EXPECT_EQ(KeysSaveLogic::displayName(QStringLiteral(" K 1 "), QStringLiteral(" Nord ")),
              QStringLiteral("K 1 [Nord]"));
    EXPECT_EQ(KeysSaveLogic::displayName(QStringLiteral("K 1"), QStringLiteral("  ")), QStringLiteral("K 1"));
}

TEST_F(FrameKeysSaveTest, ANewKeyIsStoredWithItsTotalAvailable)
{
    ASSERT_TRUE(page->newRecord(KeyClass));
    page->KeyNameEd->setText(QStringLiteral("K 99"));
    page->KeyTotalEd->setText(QStringLiteral("5"));
    // The cabinet is chosen by the id kept as item data, since its row depends on how the list was
    // filled.
    page->CabInFrame->CabinetCombo->setCurrentIndex(
        page->CabInFrame->CabinetCombo->findData(QVariant::fromValue<qlonglong>(cabA)));
    ASSERT_TRUE(page->runCommand('S'));
    // The record gets its id during the save, so it can be read only after the command has run.
    const int64_t id = FrameKeysUnit::CurrentKeyId;
    ASSERT_NE(id, 0);
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0);
    EXPECT_EQ(db().getValue(id, "cnt"), "5");
    EXPECT_EQ(db().getValue(id, "total"), "5");
    // Class 8 is the cabinet class, named CabinetClass in later tests.
    EXPECT_TRUE(db().isLinkedTo(id, 8, cabA));
    EXPECT_FALSE(db().modified()) << "saved to the file";
    EXPECT_FALSE(holdsLock(id));
    const QByteArray line = lastHistoryLine();
    EXPECT_TRUE(line.contains("a=New")) << line.constData();
    // The history line shows the available count and the total after the booking, here both 5.
    EXPECT_TRUE(line.contains("5 / 5")) << line.constData();
    EXPECT_EQ(page->LastNewKeyCabinetId, cabA);
}

TEST_F(FrameKeysSaveTest, ChangingTheTotalBooksTheDifference)
{
    // One of five keys is out. Lowering the total to 3 books 3 - 5 = -2, so 4 available become 2
    // and the line reads "2 / 3".
    db().setValue(key, "total", "5");
    db().setValue(key, "cnt", "4");
    editKey(key);
    page->KeyTotalEd->setText(QStringLiteral("3"));
    ASSERT_TRUE(page->KeySaveBtnClick());
    EXPECT_EQ(db().getValue(key, "cnt"), "2");
    EXPECT_EQ(db().getValue(key, "total"), "3");
    const QByteArray line = lastHistoryLine();
    EXPECT_TRUE(line.contains("a=Total")) << line.constData();
    EXPECT_TRUE(line.contains("cnt=-2")) << line.constData();
    EXPECT_TRUE(line.contains("2 / 3")) << line.constData();

    // A total that is no count keeps the old one and books nothing; a rename is booked with the old name.
    const int before = historyLines().size();
    editKey(key);
    // The bad total and the rename go into one save, which shows that the refused number does not
    // hold up the other field.
    page->KeyTotalEd->setText(QStringLiteral("x"));
    page->KeyNameEd->setText(QStringLiteral("K 18"));
    ASSERT_TRUE(page->KeySaveBtnClick());
    EXPECT_EQ(db().getValue(key, "total"), "3");
    EXPECT_EQ(db().getValue(key, "cnt"), "2");
    const QList<QByteArray> lines = historyLines();
    // Exactly one more line: the rename is booked, and the unchanged total adds none of its own.
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.last().contains("a=Ren")) << lines.last().constData();
    EXPECT_TRUE(lines.last().contains("K 17")) << lines.last().constData();
}

TEST_F(FrameKeysSaveTest, ABookingOfAnotherWorkstationDuringTheEditIsKept)
{
    const int64_t person = db().firstOfClass(PersonClass);
    ASSERT_NE(person, 0);
    db().setValue(key, "cnt", "4");
    // The worker reads the data file, not this process's memory, so the seeded count has to be
    // written first.
    persist();
    // The page takes in count 4 before the other workstation books, so its form is out of date
    // when the edit starts.
    page->showRecord(key);
    ASSERT_EQ(page->KeyInventoryEd->text(), QStringLiteral("4"));
    StoreWorker other;
    // The worker reports that it is ready and then waits. Its booking happens only after the
    // release, and reading "done 1" makes sure it is finished before the edit begins.
    ASSERT_EQ(other.start(folder(), {QStringLiteral("book"), QString::number(key), QString::number(person),
                                     QStringLiteral("1"), QStringLiteral("anna@pc2")}),
              "ready");
    other.release();
    ASSERT_EQ(other.nextLine(), "done 1");
    ASSERT_TRUE(page->startEdit());
    page->KeyTotalEd->setText(QStringLiteral("5"));
    ASSERT_TRUE(page->KeySaveBtnClick());
    // The booking takes 4 down to 3, and the total raised by one brings it back to 4. A save that
    // worked from the count first shown would end at 5.
    EXPECT_EQ(db().getValue(key, "cnt"), "4") << "3 left after the booking, one more in total";
    EXPECT_EQ(db().getValue(key, "total"), "5");
}

TEST_F(FrameKeysSaveTest, ARemarkSavedElsewhereWhileShownSurvivesTheNextEdit)
{
    db().setValue(key, "min", "2");
    // With no remark stored, the memo starts empty, so any text found in it later can only come
    // from the other workstation.
    db().deleteValue(key, "r");
    persist();
    page->showRecord(key);
    ASSERT_TRUE(page->KeyRemMemo->toPlainText().isEmpty());
    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("set-value"), QString::number(key), QStringLiteral("r"),
                                     QStringLiteral("Tresor"), QStringLiteral("anna@pc2")}),
              "done");
    // Cleared right before the edit, so the single dialog counted below belongs to its start.
    m_ui->dialogs.clear();
    ASSERT_TRUE(page->startEdit());
    EXPECT_EQ(page->KeyRemMemo->toPlainText(), QStringLiteral("Tresor"));
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "a short notice says the form changed";
    // Only another field is changed by hand. The save must still carry the remark that was loaded
    // at the start of the edit, not the empty one shown before.
    page->MinStockEd->setText(QStringLiteral("3"));
    ASSERT_TRUE(page->KeySaveBtnClick());

    // A second store opened on the folder reads the file itself, so the check does not rest on
    // this process's memory.
    TMiniDB saved;
    ASSERT_TRUE(saved.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(saved.getValue(key, "min"), "3");
    EXPECT_EQ(saved.getValueW(key, "r"), QStringLiteral("Tresor"));
}

TEST_F(FrameKeysSaveTest, SaveIsRefusedWhileAnotherWorkstationHoldsTheRecord)
{
    persist();
    editKey(key);
    db().unlockRecord(key); // our lock was lost, e.g. cleared as stale
    StoreWorker other;
    // The worker can take the lock only because ours was given up above. It keeps holding it while
    // the page tries to save.
    ASSERT_EQ(other.start(folder(), {QStringLiteral("lock-record"), QString::number(key), QStringLiteral("anna@pc2")}),
              "ready");
    page->KeyNameEd->setText(QStringLiteral("K 18"));
    EXPECT_FALSE(page->KeySaveBtnClick());
    // The refusal names the machine that holds the record.
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc2")))
        << m_ui->dialogs.lastText().toStdString();
    // The refused save leaves the page editing, while the store keeps the old name.
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 1);
    EXPECT_EQ(db().getValue(key, "n"), "K 17");
}

TEST_F(FrameKeysSaveTest, AGeneralMasterKeyLosesItsDoorLinks)
{
    // The id of a door among the seeded records.
    const int64_t door = 12;
    db().link(key, door, KeyClass, DoorClass);
    editKey(key);
    page->KeyTypeCombo->setCurrentIndex(5); // GHS
    ASSERT_TRUE(page->KeySaveBtnClick());
    // A link can be asked for from either record, so both the key's side and the door's side are
    // checked.
    EXPECT_FALSE(db().hasLinks(key, DoorClass));
    EXPECT_FALSE(db().isLinkedTo(door, KeyClass, key));
}

TEST_F(FrameKeysSaveTest, NamesAreUniqueWithinALockingSystemAndBunchesEverywhere)
{
    const int64_t other = db().newNamedRecord(KeyClass, "K 20", {});
    db().setValue(other, "n2", "Nord");
    db().setValue(other, "ks", "7");
    db().refreshCachedText(other);
    // Names are compared without regard to case and repeated blanks, so "k  20" clashes with "K
    // 20". A key clashes only if second name and locking system agree too: system 8 or an empty
    // second name lets it through. A bunch is compared by name alone, with no system chosen.
    const struct
    {
        int recordClass;
        const char *name, *name2;
        int64_t system;
        bool saved;
    } cases[] = {
        {KeyClass, "k  20", "Nord", 7, false}, {KeyClass, "K 20", "Nord", 8, true},
        {KeyClass, "K 20", "", 7, true},       {BunchClass, "Bund hausmeister", "", 0, false},
        {BunchClass, "Bund 2", "", 0, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(page->newRecord(c.recordClass));
        page->KeyNameEd->setText(QString::fromUtf8(c.name));
        page->KeyName2Ed->setText(QString::fromUtf8(c.name2));
        // The entry is added with its id as item data and then selected as the last one. System 0
        // leaves the combo as the new record set it.
        if (c.system != 0) {
            page->KeyKeysystemCombo->addItem(QStringLiteral("S"), QVariant::fromValue<qlonglong>(c.system));
            page->KeyKeysystemCombo->setCurrentIndex(page->KeyKeysystemCombo->count() - 1);
        }
        m_ui->dialogs.clear();
        EXPECT_EQ(page->KeySaveBtnClick(), c.saved) << c.name << " " << c.system;
        if (!c.saved) {
            EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(FrameKeysUnit::getText(2))) << c.name;
            // A refused save keeps the edit open, so it is abandoned before the next row starts a
            // new record.
            page->cancelEdit();
        }
    }
}

TEST_F(FrameKeysSaveTest, RefusedLinksKeepTheEditAndItsLock)
{
    const int64_t door = 12;
    // The new key starts with the door already attached, so its first save has a link to write.
    ASSERT_TRUE(page->newRecordWith(KeyClass, QStringLiteral("K 50"), 0, door));
    // The lock on the door comes after the edit has begun, so the save itself runs into it.
    lockElsewhere(door);
    EXPECT_FALSE(page->KeySaveBtnClick());
    const int64_t id = FrameKeysUnit::CurrentKeyId;
    ASSERT_NE(id, 0) << "the fields were written";
    EXPECT_EQ(db().getValue(id, "n"), "K 50");
    // The mode is 1, no longer 2: the record exists now, and the next save has to update it.
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 1);
    EXPECT_TRUE(holdsLock(id));
    EXPECT_FALSE(db().isLinkedTo(id, DoorClass, door));

    // Once the door is free the same record is saved, not a second one.
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/Data.wpi")));
    // Removing the lock file also dropped our own lock on the key, so it is taken again before the
    // next save.
    db().lockRecord(id, false, 0, false);
    // Counted when the half-saved key already exists, so an equal number afterwards proves that no
    // second record was made.
    const int keys = db().countOfClass(KeyClass);
    ASSERT_TRUE(page->KeySaveBtnClick());
    EXPECT_EQ(db().countOfClass(KeyClass), keys);
    EXPECT_TRUE(db().isLinkedTo(id, DoorClass, door));
    EXPECT_FALSE(holdsLock(id));
}

// The key's lock is ours from the edit's start, so only the write of the data file fails.
TEST_F(FrameKeysSaveTest, AKeyWhoseFileCouldNotBeWrittenIsNotReportedAsSaved)
{
    // The old name goes to the file first, which gives the failed save something to be compared
    // with.
    const int64_t id = db().newNamedRecord(KeyClass, "K 60", {});
    persist();
    editKey(id);
    page->KeyNameEd->setText(QStringLiteral("K 61"));
    bool saved = true;
    {
        // Renames fail only inside these braces, so the later saves and reloads work normally
        // again.
        morvek::test::ScopedFailingRenames failing;
        saved = page->KeySaveBtnClick();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 1) << "the edit goes on, for a Save once the file can be written";
    // The failed save must give the write access back, or later writes would find it still taken.
    EXPECT_FALSE(db().hasWriteAccess());
    TMiniDB onDisk;
    ASSERT_TRUE(onDisk.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(onDisk.getValue(id, "n"), "K 60");

    // Abort shows what is stored, not the name that was never saved, and tells the failure no second time.
    const qsizetype told = m_ui->dialogs.shown().size();
    page->KeyCancelBtnClick();
    EXPECT_EQ(page->KeyNameEd->text(), QStringLiteral("K 60"));
    EXPECT_EQ(m_ui->dialogs.shown().size(), told);
    db().reloadDB();
    const int64_t deleted = db().newNamedRecord(KeyClass, "K 62", {});
    // The key is stored as deleted before the failure is switched on, so bringing it back is the
    // only change that can be lost.
    ASSERT_TRUE(db().deactivateRecord(deleted));
    persist();
    {
        morvek::test::ScopedFailingRenames failing(true);
        EXPECT_FALSE(KeysSaveLogic::reactivateKey(db(), deleted));
    }
    // Reloading replaces memory with the file's content, so the next check tells what was really
    // stored.
    db().reloadDB();
    EXPECT_FALSE(db().isActive(deleted));
}

// A Save the data file does not take leaves no trace: the page edits on with the input, the store and the data file
// hold what they held, and no history line is written; the next Save stores the change with exactly one line. So
// for a change of the total and for a new key.
TEST_F(FrameKeysSaveTest, AFailedSaveWritesNoHistoryLineAndTheNextSaveWritesOne)
{
    db().setValue(key, "total", "6");
    db().setValue(key, "cnt", "2");
    persist();
    // The save goes through real mouse clicks here, which need a window on the screen.
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    const QString dataFile = folder() + QStringLiteral("/Data.vdb");
    const struct
    {
        const char* what;
        bool isNew;
        const char* line;
    } cases[] = {{"total 6 -> 7", false, "a=Total"}, {"new key", true, "a=New"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.isNew) {
            ASSERT_TRUE(page->newRecord(KeyClass));
            page->KeyNameEd->setText(QStringLiteral("K 90"));
            page->KeyTotalEd->setText(QStringLiteral("3"));
        } else {
            editKey(key);
            page->KeyTotalEd->setText(QStringLiteral("7"));
        }
        // The snapshots are taken once the edit is running, so whatever differs later comes from
        // the save.
        const QList<QByteArray> lines = entryLines();
        const QByteArray stored = readFile(dataFile);
        const QByteArray total = db().getValue(key, "total");
        const QByteArray count = db().getValue(key, "cnt");
        m_ui->dialogs.clear();
        {
            ScopedFailingRenames failing(true);
            QTest::mouseClick(page->KeySaveBtn, Qt::LeftButton);
        }
        EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
        EXPECT_EQ(entryLines(), lines);
        EXPECT_EQ(readFile(dataFile), stored);
        // A new record stays in mode 2, since unlike a refused link this failure leaves no stored
        // record behind.
        EXPECT_EQ(FrameKeysUnit::KeysEditMode, c.isNew ? 2 : 1);
        EXPECT_EQ(page->KeyTotalEd->text(), QString::fromLatin1(c.isNew ? "3" : "7"));
        EXPECT_EQ(db().getValue(key, "total"), total) << "the store holds what the file holds";
        EXPECT_EQ(db().getValue(key, "cnt"), count);
        // No half-made key may stay in memory. For the first row this holds anyway, as K 90 is
        // entered only in the second.
        EXPECT_EQ(db().findByName("K 90", KeyClass, 0), 0);

        m_ui->dialogs.clear();
        // Nothing is typed again: the second click works with the input the failed save left in
        // the form.
        QTest::mouseClick(page->KeySaveBtn, Qt::LeftButton);
        EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0) << m_ui->dialogs.lastText().toStdString();
        const QList<QByteArray> after = entryLines();
        ASSERT_EQ(after.size(), lines.size() + 1);
        EXPECT_TRUE(after.last().contains(c.line)) << after.last().constData();
        TMiniDB onDisk;
        ASSERT_TRUE(onDisk.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        if (c.isNew) {
            const int64_t made = onDisk.findByName("K 90", KeyClass, 0);
            EXPECT_NE(made, 0);
            EXPECT_EQ(FrameKeysUnit::CurrentKeyId, made);
            // The saved key must also appear in the page's list; rowOf answers below 0 for a
            // record that is not listed.
            EXPECT_GE(page->ListingFrame->model()->rowOf(made), 0);
        } else {
            EXPECT_EQ(onDisk.getValue(key, "total"), "7");
            // The total went from 6 to 7, so the count of 2 goes up by one. Had the failed attempt
            // left its change behind, it would be 4.
            EXPECT_EQ(onDisk.getValue(key, "cnt"), "3");
        }
    }
}

// A deletion the data file does not take is not done: the key stays shown and listed as it is, active in the store
// and the file, with one box and no history line; the next deletion stands, with one line.
TEST_F(FrameKeysSaveTest, AFailedDeletionLeavesTheKeyAsItIs)
{
    const int64_t id = db().newNamedRecord(KeyClass, "K 70", {});
    persist();
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // The key was made directly in the store, so the list is refreshed before its row is checked.
    page->refreshPage();
    page->showRecord(id);
    const QString dataFile = folder() + QStringLiteral("/Data.vdb");
    const QList<QByteArray> lines = entryLines();
    const QByteArray stored = readFile(dataFile);
    m_ui->dialogs.clear();
    // The yes has to wait in the queue before the click, because the question is asked while the
    // click is handled.
    m_ui->dialogs.queueAnswer(platform::drYes);
    {
        ScopedFailingRenames failing(true);
        QTest::mouseClick(page->KeyKillBtn, Qt::LeftButton);
    }
    ASSERT_EQ(m_ui->dialogs.shown().size(), 2) << "the question and one box";
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(MiniDBUnit::getStoreText(1))) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, id);
    EXPECT_EQ(page->KeyNameEd->text(), QStringLiteral("K 70"));
    EXPECT_GE(page->ListingFrame->model()->rowOf(id), 0);
    EXPECT_TRUE(db().isActive(id));
    EXPECT_EQ(entryLines(), lines);
    EXPECT_EQ(readFile(dataFile), stored);

    m_ui->dialogs.clear();
    m_ui->dialogs.queueAnswer(platform::drYes);
    QTest::mouseClick(page->KeyKillBtn, Qt::LeftButton);
    // Only the question this time, with no failure box after it.
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
    // With the shown key deleted, the page is left on no record.
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, 0);
    EXPECT_LT(page->ListingFrame->model()->rowOf(id), 0);
    const QList<QByteArray> after = entryLines();
    ASSERT_EQ(after.size(), lines.size() + 1);
    EXPECT_TRUE(after.last().contains("a=Del")) << after.last().constData();
    TMiniDB onDisk;
    ASSERT_TRUE(onDisk.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_FALSE(onDisk.isActive(id));
}

TEST_F(FrameKeysSaveTest, DeletingIsRefusedWhileTheRecordIsInUse)
{
    // Three reasons to refuse, one for each row below: the key is the mother of a copy, K 30 is
    // linked to a person, and the bunch still holds a key.
    const int64_t copy = db().newNamedRecord(KeyClass, "K 17 Kopie", {});
    db().addMotherLink(key, copy);
    const int64_t held = db().newNamedRecord(KeyClass, "K 30", {});
    db().link(held, db().firstOfClass(PersonClass), KeyClass, PersonClass);
    const struct
    {
        int64_t id;
        QString text;
    } cases[] = {
        {key, UnitMorvek100::getText(76)}, {held, FrameKeysUnit::getText(5)}, {bunch, FrameKeysUnit::getText(17)}};
    for (const auto& c : cases) {
        page->showRecord(c.id);
        m_ui->dialogs.clear();
        // No answer is queued, as the refusal comes in place of the question.
        page->KeyKillBtnClick();
        EXPECT_EQ(m_ui->dialogs.lastText(), c.text) << c.id;
        EXPECT_TRUE(db().isActive(c.id));
    }
}

TEST_F(FrameKeysSaveTest, ACopyGivesItsStockBackOnlyWhenTheDeletionIsConfirmed)
{
    // The mother has 3 available and the copy 2, so a confirmed deletion must leave the mother
    // with 5.
    db().setValue(key, "cnt", "3");
    const int64_t copy = db().newNamedRecord(KeyClass, "K 17 Kopie", {});
    db().setValue(copy, "cnt", "2");
    db().setValue(copy, "total", "2");
    db().addMotherLink(key, copy);
    persist();
    page->showRecord(copy);

    m_ui->dialogs.queueAnswer(platform::drNo);
    page->KeyKillBtnClick();
    EXPECT_EQ(db().getValue(key, "cnt"), "3") << "nothing moves before the answer";
    EXPECT_EQ(db().getValue(copy, "cnt"), "2");
    EXPECT_TRUE(db().isActive(copy));

    // The mother is edited elsewhere: the stock cannot go back, so the copy stays.
    lockElsewhere(key);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KeyKillBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(77));
    EXPECT_TRUE(db().isActive(copy));
    EXPECT_EQ(db().getValue(key, "cnt"), "3");
    // Frees the mother, so the same deletion can go through on the next try.
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/Data.wpi")));

    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KeyKillBtnClick();
    EXPECT_FALSE(db().isActive(copy));
    EXPECT_EQ(db().getValue(key, "cnt"), "5");
    // The tie to the mother goes with the copy, so the returned stock cannot be given back twice.
    EXPECT_EQ(db().getMotherId(copy), 0);
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, 0);
    EXPECT_FALSE(db().modified());
    EXPECT_TRUE(lastHistoryLine().contains("a=Del"));
}

TEST_F(FrameKeysSaveTest, ADeletedKeyComesBackWithoutItsLinks)
{
    db().link(key, 12, KeyClass, DoorClass);
    db().unlink(bunch, key, BunchClass, KeyClass);
    page->showRecord(key);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KeyKillBtnClick();
    ASSERT_FALSE(db().isActive(key));
    // The deleted key can still be shown, and the menu entry acts on the shown record.
    page->showRecord(key);
    page->ReactivateEntry1->trigger();
    EXPECT_TRUE(db().isActive(key));
    // The door link was removed by the deletion, and reactivating does not restore it.
    EXPECT_FALSE(db().hasLinks(key, DoorClass));
    EXPECT_FALSE(db().modified());
}

TEST_F(FrameKeysSaveTest, DuplicatingCopiesKeysButNotBunches)
{
    page->showRecord(bunch);
    EXPECT_FALSE(page->canDuplicate());
    EXPECT_EQ(page->duplicateRecord(), 0);

    page->showRecord(key);
    ASSERT_TRUE(page->runCommand('D'));
    const int64_t copy = FrameKeysUnit::CurrentKeyId;
    ASSERT_NE(copy, key);
    // The mode is 1, not 2: the copy is already a stored record when its edit begins, and
    // therefore has an id and a lock.
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 1);
    EXPECT_TRUE(holdsLock(copy));
    // The copy's name continues the original's, so it can be saved at once without clashing with K
    // 17.
    EXPECT_TRUE(page->KeyNameEd->text().startsWith(QStringLiteral("K 17 "))) << page->KeyNameEd->text().toStdString();
    EXPECT_TRUE(page->KeySaveBtnClick());
}

TEST_F(FrameKeysSaveTest, CabinetCountsThatDoNotAddUpAreNoticedAfterSaving)
{
    constexpr int CabinetClass = 8;
    // The cabinets hold 2 + 3 = 5 while the key has 4 available. The notice names the sum, 5.
    db().setValue(key, "cnt", "4");
    db().link(key, cabA, KeyClass, CabinetClass);
    db().link(key, cabB, KeyClass, CabinetClass);
    db().setLinkAttribute(key, cabA, "ct", "2");
    db().setLinkAttribute(key, cabB, "ct", "3");
    editKey(key);
    m_ui->dialogs.clear();
    // The mismatch is only reported; the save itself still succeeds.
    ASSERT_TRUE(page->KeySaveBtnClick());
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameKeysUnit::getText(18).replace(QStringLiteral("%1"), QStringLiteral("5")));

    // A cabinet without a count: the sum says nothing.
    db().setLinkAttribute(key, cabB, "ct", {});
    editKey(key);
    m_ui->dialogs.clear();
    ASSERT_TRUE(page->KeySaveBtnClick());
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
}

TEST_F(FrameKeysSaveTest, AUserLimitedToHisCabinetsSavesOnlyKeysInThem)
{
    constexpr int CabinetClass = 8;
    // Ties the user, a record of class 1, to cabinet A, which makes it the one he may work in.
    db().link(user, cabA, 1, CabinetClass);
    const struct
    {
        int64_t cabinet;
        bool saved;
    } cases[] = {{cabB, false}, {cabA, true}};
    // The right is limited for the current user in memory, and the save reads it there.
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] = UaAssignedCabinet;
    for (const auto& c : cases) {
        // A new key has no cabinet yet: the save judges the cabinet, starting the key is allowed.
        ASSERT_TRUE(page->newRecord(KeyClass));
        page->KeyNameEd->setText(QStringLiteral("K 60"));
        QComboBox* combo = page->CabInFrame->CabinetCombo;
        combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(c.cabinet)));
        m_ui->dialogs.clear();
        EXPECT_EQ(page->KeySaveBtnClick(), c.saved) << c.cabinet;
        if (!c.saved) {
            EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(122));
            // The refused key is dropped, so the next row starts again from browsing.
            page->cancelEdit();
        }
    }
}

// A user limited to his cabinet duplicates and deletes his key though it hangs on a bunch of another cabinet. A
// copy whose save fails is none: 0 answered, the failure told once, the page still on the key and memory as the
// file holds it.
TEST_F(FrameKeysSaveTest, HisKeyOnAnotherCabinetsBunchIsCopiedAndDeletedAndACopyNotSavedIsNone)
{
    constexpr int CabinetClass = 8;
    db().link(user, cabA, 1, CabinetClass);
    db().link(key, cabA, KeyClass, CabinetClass);
    // The bunch belongs to cabinet B, outside the user's own, while his key hangs on it.
    db().link(bunch, cabB, BunchClass, CabinetClass);
    persist();
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] = UaAssignedCabinet;
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->refreshPage();
    page->showRecord(key);
    const QString dataFile = folder() + QStringLiteral("/Data.vdb");
    const QByteArray stored = readFile(dataFile);
    // Remembered to show that a failed copy does not use up an id.
    const int32_t lastId = db().lastId();
    m_ui->dialogs.clear();
    {
        ScopedFailingRenames failing(true);
        EXPECT_EQ(page->duplicateRecord(), 0);
    }
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(MiniDBUnit::getStoreText(1))) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, key);
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0);
    EXPECT_EQ(page->KeyNameEd->text(), QStringLiteral("K 17"));
    EXPECT_EQ(readFile(dataFile), stored);
    EXPECT_EQ(db().lastId(), lastId) << "memory follows the file";
    // The bunch still holds one key: the link made for the failed copy is gone as well.
    EXPECT_EQ(db().countLinks(bunch, KeyClass), 1);
    shoot(QStringLiteral("CopyNotSaved"));

    m_ui->dialogs.clear();
    ASSERT_TRUE(page->runCommand('D'));
    const int64_t copy = FrameKeysUnit::CurrentKeyId;
    ASSERT_NE(copy, key);
    shoot(QStringLiteral("CopyOnTheBunch"));
    EXPECT_TRUE(page->KeySaveBtnClick());
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();

    // After the copy's save the page stands on the copy, so the original is shown again before it
    // is deleted.
    page->showRecord(key);
    m_ui->dialogs.queueAnswer(platform::drYes);
    QTest::mouseClick(page->KeyKillBtn, Qt::LeftButton);
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "the question alone: " << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, 0);
    TMiniDB onDisk;
    ASSERT_TRUE(onDisk.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_FALSE(onDisk.isActive(key));
    EXPECT_FALSE(onDisk.isLinkedTo(bunch, KeyClass, key));
    // The copy took over both the bunch and the cabinet, and deleting the original leaves those
    // links alone.
    EXPECT_TRUE(onDisk.isLinkedTo(bunch, KeyClass, copy));
    EXPECT_TRUE(onDisk.isLinkedTo(copy, CabinetClass, cabA));
}

namespace {
// Stocktaking that counts the given number under the caller's record lock and stores it.
class CountingTools : public shell::ToolServices
{
public:
    bool showStocktaking(QWidget*, int64_t keyId) override
    {
        calls << keyId;
        // The lock is noted during the call, because the page gives it back before the test
        // regains control.
        lockHeld = UnitMorvek100::mainDB()->itemLocks()->ownItems().contains(QByteArray::number(keyId));
        UnitMorvek100::mainDB()->setValue(keyId, "cnt", counted);
        return true;
    }
    QList<int64_t> calls;
    QByteArray counted = "7";
    bool lockHeld = false;
};
} // namespace

TEST_F(FrameKeysSaveTest, StocktakingCountsUnderTheKeysLockAndShowsTheNewCount)
{
    // The object lives in this test, so it is unregistered at the end, before it goes out of
    // scope.
    CountingTools tools;
    shell::setToolServices(&tools);
    page->showRecord(key);
    // Opening the menu decides which entries are enabled, so it runs before each look at the
    // entry.
    page->InventurPopupMenuPopup();
    EXPECT_TRUE(page->Inventur1->isEnabled());
    page->Inventur1->trigger();
    EXPECT_EQ(tools.calls, QList<int64_t>{key});
    EXPECT_TRUE(tools.lockHeld);
    EXPECT_EQ(page->KeyInventoryEd->text(), QStringLiteral("7"));
    // Started from browsing, the page browses again and gives the lock back.
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0);
    EXPECT_FALSE(holdsLock(key));

    // A bunch has no count, and a new record none yet.
    page->showRecord(bunch);
    page->InventurPopupMenuPopup();
    EXPECT_FALSE(page->Inventur1->isEnabled());
    ASSERT_TRUE(page->newRecord(KeyClass));
    // Called directly, since triggering a disabled action does nothing and would not reach the
    // handler's own refusal.
    page->Inventur1Click();
    // Still the one call from the first part: neither the bunch nor the new record got as far as
    // the tool.
    EXPECT_EQ(tools.calls.size(), 1);
    shell::setToolServices(nullptr);
}

namespace {
// Stands in for the doors page and notes each request for a new door instead of opening one.
class FakeDoorsPage : public QWidget, public shell::DoorsPage
{
public:
    QWidget* widget() override { return this; }
    QWidget* keysGrid() override { return nullptr; }
    bool floorPlanShown() const override { return false; }
    void toggleFloorPlan() override {}
    bool newDoorForKey(const QString& name, int64_t lockingSystem, int64_t keyId) override
    {
        // Name, locking system and key id joined by bars, so a single comparison checks all three.
        started << QStringLiteral("%1|%2|%3").arg(name).arg(lockingSystem).arg(keyId);
        return true;
    }
    QStringList started;
};
} // namespace

TEST_F(FrameKeysSaveTest, ADoorNamedAsTheKeyStartsOnTheDoorsPage)
{
    FakeDoorsPage doors;
    UnitMorvek100Win::registerPageFrame(shell::pgDoors, &doors);
    db().setValue(key, "n2", " Nord ");
    page->showRecord(key);
    page->createAsDoor1->trigger();
    // Without a locking system the door gets the building's own.
    EXPECT_EQ(doors.started, QStringList{QStringLiteral("K 17  Nord|1001|%1").arg(key)});
    // The page is a local of this test, so its registration is cleared before it is destroyed.
    UnitMorvek100Win::clearPageFrames();
}
