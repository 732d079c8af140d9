/*
 * Drives the groups page against a small store and reads the outcome back from the page, the
 * dialogs and the store. The fixture names two locking systems and builds the page afresh for a
 * test; helpers either write a group straight into the store or enter one through the page. An
 * entry through the page runs from New over name and locking system to optional link editing and
 * then Save, and a refused Save leaves the page in its edit state. The last test only writes
 * pictures and is skipped unless its environment variable is set.
 */
#include "pages/FrameGroupsUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/pages/PagesTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

using morvek::test::PagesFixture;
using namespace GroupsLogic;

namespace {

class FrameGroupsTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // A failed ASSERT in the base set-up returns from that function only, so without this
        // check the page would be built over a half-made fixture.
        if (HasFatalFailure())
            return;
        // Systems 3 and 4 are the ones the tests choose; they are named before the lists are
        // filled and the page is set up.
        UnitMorvek100::LockingSystemNames[3] = QStringLiteral("Zentral");
        UnitMorvek100::LockingSystemNames[4] = QStringLiteral("Neben");
        UnitMorvek100Win::fillKeySystemLists();
        page = std::make_unique<TFrameGroups>();
        page->resize(1280, 800);
        page->setupPage();
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page goes before the fixture beneath it, and the names are cleared because that
        // table is global and outlives the test.
        page.reset();
        UnitMorvek100::LockingSystemNames[3].clear();
        UnitMorvek100::LockingSystemNames[4].clear();
        PagesFixture::TearDown();
    }
    void choose(QComboBox* combo, int64_t id)
    {
        // An id the combo doesn't hold gives index -1, which leaves nothing selected instead of
        // keeping the former choice.
        combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(id)));
    }
    // Leaves the page in an unsaved entry, so the caller has to save or cancel before the next
    // one.
    void enterGroup(const QString& name, int64_t system)
    {
        page->NewBtnClick();
        page->NameEd->setText(name);
        choose(page->KeysystemCombo, system);
    }
    // Bypasses the page and its checks: the record is created at once with its locking system
    // stored as decimal text, 3 as "3".
    int64_t group(const char* name, int system)
    {
        const int64_t id = db().newNamedRecord(GroupClass, name, {});
        db().setValue(id, "ks", QByteArray::number(system));
        return id;
    }

    std::unique_ptr<TFrameGroups> page;
};

} // namespace

// The cases build on each other: the first two save "Flur" in systems 3 and 4, and the third, "
// flur " in 3, is refused because blanks and case don't make a name different.
TEST_F(FrameGroupsTest, ANameStandsOnceInEachLockingSystem)
{
    const struct
    {
        const char* what;
        QString name;
        int64_t system;
        bool saved;
    } cases[] = {
        {"Flur in Zentral", QStringLiteral("Flur"), 3, true},
        {"Flur in Neben", QStringLiteral("Flur"), 4, true},
        {"a second flur in Zentral", QStringLiteral(" flur "), 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted anew for each case, as the earlier ones have added groups.
        const int before = db().countOfClass(GroupClass);
        enterGroup(c.name, c.system);
        page->SaveBtnClick();
        EXPECT_EQ(db().countOfClass(GroupClass), before + (c.saved ? 1 : 0));
        if (c.saved) {
            EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
            EXPECT_EQ(db().getKeySystemId(page->currentId()), c.system);
        } else {
            EXPECT_EQ(m_ui->dialogs.lastText(),
                      FrameGroupsUnit::getText(2) + QLatin1Char(' ') + UnitMorvek100::getText(119));
            // The refused entry is still open and has to be given up by hand.
            page->CancelBtnClick();
        }
    }
}

TEST_F(FrameGroupsTest, LinksWaitForALockingSystem)
{
    enterGroup(QStringLiteral("Neu"), 0);
    page->linkEdBtnClick(page->LinkCylsFrame);
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameGroupsUnit::getText(6));
    EXPECT_FALSE(page->LinkCylsFrame->isEditing());
    // The refused attempt must leave the combo usable, or the user could never choose the system
    // that is asked for.
    EXPECT_TRUE(page->KeysystemCombo->isEnabled());
    choose(page->KeysystemCombo, 3);
    page->linkEdBtnClick(page->LinkCylsFrame);
    EXPECT_TRUE(page->LinkCylsFrame->isEditing());
    EXPECT_FALSE(page->KeysystemCombo->isEnabled()) << "the system stays while its links are edited";
}

TEST_F(FrameGroupsTest, SubgroupsAreLinkedOneWay)
{
    const int64_t a = group("A", 3), b = group("B", 3);
    page->refreshPage();
    page->showRecord(a);
    ASSERT_TRUE(page->startEdit());
    page->linkEdBtnClick(page->LinkSubgroupsFrame);
    page->LinkSubgroupsFrame->startEdit(b);
    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
    // Checked from both ends, since a link written both ways would make each group the subgroup of
    // the other.
    EXPECT_TRUE(db().isLinkedTo(a, GroupClass, b));
    EXPECT_FALSE(db().isLinkedTo(b, GroupClass, a));
}

TEST_F(FrameGroupsTest, ARefusedLinkSaveKeepsTheNewGroupForTheNextSave)
{
    const int64_t cyl = db().newNamedRecord(CylinderClass, "Z 1", {});
    db().setValue(cyl, "ks", "3");
    enterGroup(QStringLiteral("Keller"), 3);
    page->linkEdBtnClick(page->LinkCylsFrame);
    page->LinkCylsFrame->startEdit(cyl);
    // The lock is on the cylinder, not on the group, so the group can be stored while its link
    // can't.
    lockByOtherProcess(cyl);
    const int before = db().countOfClass(GroupClass);
    page->SaveBtnClick();
    const int64_t id = page->currentId();
    // The id is set although the Save was refused: the group exists already, and the page has to
    // remember it so that the next Save doesn't create a second one.
    ASSERT_NE(id, 0);
    EXPECT_NE(page->editState(), TFrameMotherState::Browse);
    EXPECT_EQ(db().countOfClass(GroupClass), before + 1);
    EXPECT_FALSE(db().isLinkedTo(id, CylinderClass, cyl));
    // The other workstation lets go: the same Save writes the links on the same group.
    QFile::remove(folder() + QStringLiteral("/Data.wpi"));
    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
    EXPECT_EQ(page->currentId(), id);
    // Still one more than at the start, so the second Save reused the group.
    EXPECT_EQ(db().countOfClass(GroupClass), before + 1);
    EXPECT_TRUE(db().isLinkedTo(id, CylinderClass, cyl));
    EXPECT_TRUE(db().isLinkedTo(cyl, GroupClass, id));
}

TEST_F(FrameGroupsTest, TheTabWithLinksComesForward)
{
    // The arguments are the current tab and whether tab 0 and tab 1 have links. The current tab
    // stays if it has some, otherwise the other comes forward, and with no links at all nothing
    // moves: (1, false, false) gives 1.
    EXPECT_EQ(tabWithLinks(0, false, true), 1);
    EXPECT_EQ(tabWithLinks(0, true, true), 0);
    EXPECT_EQ(tabWithLinks(1, true, false), 0);
    EXPECT_EQ(tabWithLinks(1, false, false), 1);
    const int64_t g = group("Mit Zylinder", 3);
    const int64_t cyl = db().newNamedRecord(CylinderClass, "Z 2", {});
    db().link(g, cyl, GroupClass, CylinderClass);
    page->LinkPageControl->setCurrentIndex(0);
    page->showRecord(g);
    EXPECT_EQ(page->LinkPageControl->currentIndex(), 1);
}

TEST_F(FrameGroupsTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    const int64_t g = group("Verwaltung", 3);
    db().setValue(g, "r", KeysLogic::remarkToField({QStringLiteral("alle Büros im Altbau")}));
    for (int i = 0; i < 4; ++i)
        db().addLinkOneWay(g, group(QStringLiteral("Etage %1").arg(i).toUtf8().constData(), 3), GroupClass);
    for (int i = 0; i < 12; ++i) {
        const int64_t cyl = db().newNamedRecord(CylinderClass, QStringLiteral("Z %1").arg(200 + i).toUtf8(), {});
        db().setValue(cyl, "ks", "3");
        db().link(g, cyl, GroupClass, CylinderClass);
    }
    const int64_t k = db().newNamedRecord(KeyClass, "GS Verwaltung", {});
    db().link(g, k, GroupClass, KeyClass);
    // The records were written directly to the store, so the cached texts are renewed before the
    // page shows them.
    db().refreshAllCachedTexts();
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        page->show();
        page->refreshPage();
        page->showRecord(g);
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Groups-%1.png").arg(size.width()));
        page->EdBtn->click();
        page->linkEdBtnClick(page->LinkCylsFrame);
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Groups-edit-%1.png").arg(size.width()));
        // Ends the edit, so that the next size starts from the plain view again.
        page->CancelBtn->click();
    }
}
