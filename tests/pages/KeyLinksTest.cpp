/*
 * Drives the keys page against the test store: what a key or a bunch lists as its links, how links
 * are copied from one key to another, and how checked links are saved with the key. The tests seed
 * records through db(), call showRecord and then read the list models or the recorded dialogs.
 * Seeding comes before showRecord, because that call fills the lists. The last test adds a worker
 * on the same store folder, so there the data must be on disk before the worker starts.
 */
#include "pages/KeyLinks.h"

#include "pages/FrameKeysUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/pages/KeysPageFixture.h"
#include "tests/support/StoreWorker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace morvek::test;

namespace {

class KeyLinksTest : public KeysPageFixture
{
protected:
    // Reads column 0 of the model rather than record ids, so it also works for a row that stands
    // for a whole system.
    static QStringList listed(TLinkingFrame* frame)
    {
        QStringList texts;
        const QAbstractItemModel* model = frame->Listbox->model();
        for (int i = 0; i < model->rowCount(); ++i)
            texts << model->index(i, 0).data().toString();
        return texts;
    }
    static QStringList names(const std::vector<TListEntry>& entries)
    {
        QStringList texts;
        for (const TListEntry& e : entries)
            texts << e.text;
        return texts;
    }
};

} // namespace

TEST(KeyLinksLogic, HoldingSuffixGoesBeforeTheTab)
{
    const struct
    {
        // The suffix belongs to the first column: "K 1", tab, "Haus" with " (2)" becomes "K 1
        // (2)", tab, "Haus". Without a tab it goes to the end, and an empty suffix changes
        // nothing.
        const char *text, *suffix, *result;
    } cases[] = {{"K 1\tHaus", " (2)", "K 1 (2)\tHaus"}, {"K 1", " (2)", "K 1 (2)"}, {"K 1\tHaus", "", "K 1\tHaus"}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyLinksLogic::insertBeforeTab(QString::fromUtf8(c.text), QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.result));
}

TEST_F(KeyLinksTest, AGeneralMasterKeyListsItsWholeSystemUntilAskedForDetail)
{
    // With kt at 5 and a locking system in ks, the doors list shrinks to one line that names the
    // system.
    db().setValue(key, "ks", "7");
    db().setValue(key, "kt", "5");
    page->showRecord(key);
    EXPECT_FALSE(page->GhsDoorsDetailedCheck->isHidden());
    const QStringList whole = listed(page->LinkDoorsFrame);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_TRUE(whole.first().startsWith(UnitMorvek100::getText(19) + QLatin1Char(' ')));
    // click() toggles the box and sends its signals as a user's click would, so the list must
    // refill without another showRecord.
    page->GhsDoorsDetailedCheck->click();
    EXPECT_FALSE(listed(page->LinkDoorsFrame).contains(whole.first()));

    ASSERT_TRUE(page->startEdit());
    // The page is in edit mode, yet the frame must refuse: it answers with a message and stays out
    // of editing.
    page->LinkDoorsFrame->EdBtn->click();
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameKeysUnit::getText(16));
    EXPECT_FALSE(page->LinkDoorsFrame->isEditing());

    page->showRecord(bunch);
    EXPECT_TRUE(page->GhsDoorsDetailedCheck->isHidden());
}

TEST_F(KeyLinksTest, GroupsOfGroupsAreListedAndBunchesShowTheirKeysLinks)
{
    const int64_t g1 = db().newNamedRecord(GroupClass, "G1", {});
    const int64_t g2 = db().newNamedRecord(GroupClass, "G2", {});
    // The key is linked to G1 alone. G2 can be reached through G1 only, so two listed groups show
    // that nested groups are followed.
    db().link(g1, g2, GroupClass, GroupClass);
    db().link(key, g1, KeyClass, GroupClass);
    const int64_t cyl = db().newNamedRecord(CylinderClass, "Z 1", {});
    db().link(key, cyl, KeyClass, CylinderClass);
    db().link(key, 12, KeyClass, DoorClass);

    page->showRecord(key);
    const QStringList groups = listed(page->LinkGroupsFrame);
    EXPECT_EQ(groups.size(), 2);
    EXPECT_TRUE(groups.join(QLatin1Char('|')).contains(QStringLiteral("G2")));
    EXPECT_EQ(listed(page->LinkCylsFrame).size(), 1);
    EXPECT_FALSE(listed(page->LinkDoorsFrame).isEmpty());

    // Nothing was linked to the bunch itself here; its two groups and one cylinder come from the
    // key it holds.
    page->showRecord(bunch);
    EXPECT_EQ(listed(page->LinkGroupsFrame).size(), 2);
    EXPECT_EQ(listed(page->LinkCylsFrame).size(), 1);
    EXPECT_EQ(names(KeyLinksLogic::lockedDoors(db(), bunch)), names(KeyLinksLogic::lockedDoors(db(), key)));
}

TEST_F(KeyLinksTest, ABunchShowsWhatItHoldsOfEachKey)
{
    // Two entries name this bunch, parted by a semicolon. The 7 that ends the first one must
    // appear in the row as "(7)".
    db().setValueW(key, "own", QStringLiteral("H%1=1|2024-01-01||||7;H%1=1|2024-01-02").arg(bunch));
    page->showRecord(bunch);
    ASSERT_EQ(page->LinkKeysListBox->count(), 1);
    const QString text = page->LinkKeysListBox->item(0)->text();
    EXPECT_TRUE(text.contains(QStringLiteral("K 17 (")));
    EXPECT_TRUE(text.contains(QStringLiteral(" (7)"))) << text.toStdString();

    // The popup handler sets the actions by the current row. Without a row, removing must be
    // disabled; the handler is called directly because no menu is opened.
    page->LinkKeysListBox->setCurrentRow(-1);
    page->LinkKeysPopupPopup();
    EXPECT_FALSE(page->RemoveKeyFromBunch1->isEnabled());
    page->LinkKeysListBox->setCurrentRow(0);
    page->LinkKeysPopupPopup();
    EXPECT_TRUE(page->ShowLinkedKey1->isEnabled());
}

TEST_F(KeyLinksTest, LinksAreCopiedWithinOneLockingSystemOnly)
{
    const int64_t plain = db().newNamedRecord(KeyClass, "K 40", {});
    page->showRecord(plain);
    // K 40 was given neither links nor a system. Copying from it brings a message, keeps no source
    // id and leaves pasting disabled.
    page->CopyLinksMenu->trigger();
    EXPECT_EQ(page->CopiedLinksKeyId, 0);
    EXPECT_FALSE(page->PasteLinksMenu->isEnabled());
    EXPECT_FALSE(m_ui->dialogs.lastText().isEmpty());

    db().setValue(key, "ks", "7");
    db().setValue(key, "total", "4");
    db().link(key, 12, KeyClass, DoorClass);
    const int64_t foreign = db().newNamedRecord(KeyClass, "K 41", {});
    db().setValue(foreign, "ks", "8");
    const struct
    {
        int64_t target;
        bool copied;
    } cases[] = {{foreign, false}, {plain, true}};
    // The source key is in system 7. K 41 in system 8 must be refused, while K 40 has no system
    // and accepts the links. The copy is made anew for both targets.
    for (const auto& c : cases) {
        page->showRecord(key);
        page->CopyLinksMenu->trigger();
        ASSERT_TRUE(page->PasteLinksMenu->isEnabled());
        page->showRecord(c.target);
        // Cleared right before the paste, so what shown() returns comes from the paste alone.
        m_ui->dialogs.clear();
        page->PasteLinksMenu->trigger();
        EXPECT_EQ(db().isLinkedTo(c.target, DoorClass, 12), c.copied) << c.target;
        // A dialog appears exactly when nothing was copied, so one flag answers both checks.
        EXPECT_EQ(m_ui->dialogs.shown().isEmpty(), c.copied) << c.target;
    }
    EXPECT_EQ(db().getValue(plain, "ks"), "7") << "a key without system takes the system";
    EXPECT_EQ(db().getValue(plain, "total"), "4");
    // The last case went through, and a successful paste forgets its source.
    EXPECT_EQ(page->CopiedLinksKeyId, 0);
}

TEST_F(KeyLinksTest, LinkingStartsFromTheStoredLinksAndIsSavedWithTheKey)
{
    db().link(key, 12, KeyClass, DoorClass);
    page->showRecord(key);
    ASSERT_TRUE(page->startEdit());
    page->LinkDoorsFrame->EdBtn->click();
    ASSERT_TRUE(page->LinkDoorsFrame->isEditing());
    EXPECT_FALSE(page->KeyKeysystemCombo->isEnabled());
    auto* list = page->LinkDoorsFrame->CheckListBox;
    int64_t other = 0;
    for (int i = 0; i < list->count(); ++i) {
        const int64_t id = list->idAt(i);
        // Door 12 is the stored link and must come up checked. The first other row is then ticked
        // through the model, as its check box would do.
        if (id == 12)
            EXPECT_TRUE(list->recordModel()->isChecked(i));
        else if (other == 0) {
            other = id;
            list->recordModel()->setData(list->recordModel()->index(i), Qt::Checked, Qt::CheckStateRole);
        }
    }
    ASSERT_NE(other, 0);
    // Saving the key writes the frame's marks too: the link is found from the key and from the
    // door, and the frame leaves editing.
    ASSERT_TRUE(page->KeySaveBtnClick());
    EXPECT_TRUE(db().isLinkedTo(key, DoorClass, other));
    EXPECT_TRUE(db().isLinkedTo(other, KeyClass, key));
    EXPECT_FALSE(page->LinkDoorsFrame->isEditing());
}

// Two workstations on one key: one pastes links into it while the other edits it. Whichever comes second is refused
// and told who holds the key, and what the first one does stands whole.
TEST_F(KeyLinksTest, PastingIntoAKeyAnotherWorkstationEditsIsRefusedAndTold)
{
    db().link(key, 12, KeyClass, DoorClass);
    const int64_t target = db().newNamedRecord(KeyClass, "K 50", {});
    // The worker opens the store from the folder, so the new key and its link have to be written
    // out first.
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Opens the store a second time from its path, so the answer is what was saved and not what
    // this page's db() holds in memory.
    const auto storedRemark = [&] {
        TMiniDB other;
        EXPECT_TRUE(other.openPath(db().path(), QStringLiteral("Morvek")));
        return other.getValue(target, "r");
    };

    // The other workstation edits the key: this one's paste waits for nothing and changes nothing.
    {
        StoreWorker other;
        // Waiting for "ready" makes sure that the other side holds the record before the paste is
        // tried.
        ASSERT_EQ(other.start(folder(), {"lock-record", QString::number(target), "eva@pc2"}), "ready");
        page->showRecord(key);
        page->CopyLinksMenu->trigger();
        page->showRecord(target);
        m_ui->dialogs.clear();
        page->PasteLinksMenu->trigger();
        EXPECT_FALSE(db().isLinkedTo(target, DoorClass, 12));
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("pc2")))
            << m_ui->dialogs.lastText().toStdString();
        // Ending the worker gives the record free again; the paste that follows depends on it.
        EXPECT_EQ(other.finish(), 0);
    }
    // Its edit done, the links still copied go in.
    ASSERT_TRUE(page->PasteLinksMenu->isEnabled());
    // No new copy is made: a paste refused because of a lock must keep its source.
    page->PasteLinksMenu->trigger();
    EXPECT_TRUE(db().isLinkedTo(target, DoorClass, 12));

    // This workstation edits the key: the other one's paste is refused and told, and the edit is saved whole.
    const int64_t second = db().newNamedRecord(KeyClass, "K 51", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    page->showRecord(target);
    ASSERT_TRUE(page->startEdit());
    page->KeyRemMemo->setPlainText(QStringLiteral("neu"));
    {
        // The variable makes the worker stop at its message box until release(), so the text can
        // be read first. It is unset right after the start, so that it does not reach other
        // workers.
        qputenv("MORVEK_WORKER_BOXES", "wait");
        StoreWorker other;
        const QByteArray told =
            other.start(folder(), {"paste-links", QString::number(second), QString::number(target), "eva@pc2"});
        qunsetenv("MORVEK_WORKER_BOXES");
        EXPECT_TRUE(told.startsWith("box ") && told.contains("pc1")) << told.toStdString();
        other.release();
        EXPECT_EQ(other.nextLine(), "refused");
        EXPECT_EQ(other.finish(), 0);
    }
    page->KeySaveBtn->click();
    EXPECT_EQ(storedRemark(), "neu");
    // Reads the store again, so the check also covers what the worker could have written
    // meanwhile.
    db().reloadDB();
    EXPECT_TRUE(db().isLinkedTo(target, DoorClass, 12)) << "the links pasted first are kept";
}
