// What a window leaves behind on the main window once it is closed: the page shows the records as stored, takes a
// change this program saved in the window for its own, and the main window's layout stands as before it opened.

#include "exchange/ExchangeServices.h"
#include "foundation/PgmSetUnit.h"
#include "pages/FrameKeysUnit.h"
#include "platform/Dialogs.h"
#include "shell/ImportServices.h"
#include "shell/MorvekForm.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WindowFrameUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/mainroad/ModalAnswers.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/GridMouse.h"
#include "tests/support/MenuMouse.h"
#include "tests/support/WhenModalShows.h"
#include "tools/KsSelFormUnit.h"
#include "tools/SpecialDeleteUnit.h"
#include "tools/StampedKeysFrameUnit.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

using morvek::test::Answers;
using morvek::test::MainWindowFixture;

namespace {

class ClosedWindowsTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // The shipped language files, the locking-plan import's among them.
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(morvek::test::showOnKeysPage(form, dialogs, user));
        keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
        ASSERT_NE(keys, nullptr);
    }
    void TearDown() override
    {
        KsSelFormUnit::setChooser(nullptr);
        morvek::test::emptyBasket();
        form.hide();
        morvek::test::removeProgramServices();
        shell::setImportServices(nullptr);
        platform::setDialogs(&m_ui->dialogs);
        MainWindowFixture::TearDown();
    }

    bool told(const QString& text) const
    {
        for (const platform::MessageRequest& r : dialogs.shown())
            if (r.text == text)
                return true;
        return false;
    }
    // The key shown as the user picks it from the list.
    void showKey(int64_t k)
    {
        form.switchToPage(shell::pgKeys, true);
        keys->showRecord(k);
        ASSERT_EQ(FrameKeysUnit::CurrentKeyId, k);
    }
    // A new marking saved through the key's marked-copies window, which is then closed by its title bar's button.
    void saveMarkingInWindow(const QString& marking)
    {
        bool saved = false;
        Answers answers(&form);
        answers.next<TStampedKeysFrame>([&](TStampedKeysFrame* f) {
            morvek::test::rightClickViewport(f->Grid, QPoint(20, 20));
            morvek::test::clickMenuItem(qobject_cast<QMenu*>(QApplication::activePopupWidget()), "NewMenu");
            f->StampEd->setText(marking);
            QTest::mouseClick(f->EdSaveBtn, Qt::LeftButton);
            saved = !f->EdPanel->isVisible();
            QTest::mouseClick(f->hostWindowFrame()->closeButton(), Qt::LeftButton);
        });
        QTest::mouseClick(keys->KeyStampBtn, Qt::LeftButton);
        ASSERT_TRUE(saved);
    }

    platform::ScriptedDialogs dialogs;
    TMorvekForm form;
    TFrameKeys* keys = nullptr;
};

// A marking saved in the window changes the key as stored; the page that went on showing the key takes that for
// its own program's change: its next edit and its next stocktaking start without the notice that another
// workstation changed the key, with the form drawn from what is stored.
TEST_F(ClosedWindowsTest, AMarkingSavedInTheCopiesWindowIsNoChangeOfAnotherWorkstation)
{
    const QString meanwhile = UnitMorvek100Win::getText(15);
    const struct
    {
        const char* name;
        QString marking;
        std::function<void()> start;
        std::function<bool()> started;
    } cases[] = {
        {"edit", QStringLiteral("A-1"), [&] { QTest::mouseClick(keys->KeyEdBtn, Qt::LeftButton); },
         [] { return FrameKeysUnit::KeysEditMode == 1; }},
        {"stocktaking", QStringLiteral("A-2"),
         [&] {
             morvek::test::whenModalShows([](QWidget* w) {
                 if (auto* d = qobject_cast<QDialog*>(w))
                     d->reject();
             });
             keys->Inventur1Click();
         },
         [] { return true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showKey(key);
        QByteArray before, after;
        db().getRecordLine(key, before);
        saveMarkingInWindow(c.marking);
        db().getRecordLine(key, after);
        ASSERT_NE(after, before) << "the window's save changed the key";
        dialogs.clear();
        c.start();
        EXPECT_TRUE(c.started());
        EXPECT_FALSE(told(meanwhile)) << "told of another workstation";
        if (FrameKeysUnit::KeysEditMode != 0)
            keys->cancelEdit();
    }
}

// A merge or a bulk deletion that deactivated the key the keys page shows takes it off the page: no form of a key
// that is gone, and no Edit or Delete for it.
TEST_F(ClosedWindowsTest, AKeyAMergeOrBulkDeletionDeactivatedIsGoneFromTheKeysPage)
{
    constexpr int32_t System = 9;
    const auto keyOfSystem = [&](const char* name) {
        const int64_t k = db().newNamedRecord(RecordClass::Key, name, {});
        db().setKeySystemId(k, System);
        db().setValue(k, "k603", "HS1");
        db().setValue(k, "total", "1");
        db().setValue(k, "cnt", "1");
        return k;
    };
    KsSelFormUnit::setChooser([](int, const QString&) { return int64_t(System); });
    const struct
    {
        const char* name;
        QPushButton* TSpecialDeleteForm::*button;
    } cases[] = {{"merge", &TSpecialDeleteForm::MeldKeysBtn}, {"bulk deletion", &TSpecialDeleteForm::DeleteAllKeysBtn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyOfSystem("HS erster");
        const int64_t gone = keyOfSystem("HS zweiter");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        UnitMorvek100Win::refreshAllPages(false);
        showKey(gone);
        ASSERT_TRUE(keys->KeyEdBtn->isVisible());

        dialogs.clear();
        dialogs.queueInput(QStringLiteral("zusammengelegt"));
        dialogs.queueAnswer(platform::drYes);
        TSpecialDeleteForm functions(&form);
        QTest::mouseClick(functions.*(c.button), Qt::LeftButton);
        ASSERT_FALSE(db().isActive(gone));

        form.switchToPage(shell::pgKeys, true);
        EXPECT_NE(FrameKeysUnit::CurrentKeyId, gone);
        EXPECT_NE(keys->KeyNameEd->text(), QStringLiteral("HS zweiter"));
        EXPECT_FALSE(keys->KeyEdBtn->isVisible());
        EXPECT_FALSE(keys->KeyKillBtn->isVisible());
    }
}

// The locking-plan import hides the main window while it runs: shown again, the page control stands where it
// stood, right below the menu, with no strip between them.
TEST_F(ClosedWindowsTest, TheLockingPlanImportLeavesThePagesWhereTheyStood)
{
    QApplication::processEvents();
    const QRect pages = form.PageControl->geometry();
    const QRect menu = form.mainMenu()->geometry();
    // What shows above the pages: the menu, the tabs and what lies on them.
    const auto shownAbovePages = [&] {
        QStringList names;
        for (QWidget* w : form.findChildren<QWidget*>())
            if (w->isVisible() && w->window() == &form && w->mapTo(&form, QPoint()).y() < pages.bottom())
                names << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        names.sort();
        return names;
    };
    const QStringList before = shownAbovePages();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        bool opened = false;
        morvek::test::whenModalShows([&](QWidget* w) {
            opened = w->objectName() == QLatin1String("ImportPlanForm");
            if (auto* d = qobject_cast<QDialog*>(w))
                d->done(2);
        });
        form.menuAction(QStringLiteral("ImportPlan1"))->trigger();
        ASSERT_TRUE(opened);
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.mainMenu()->geometry(), menu);
        EXPECT_EQ(form.PageControl->geometry(), pages);
        EXPECT_EQ(shownAbovePages(), before);
    }
}

// The locking-plan import hides the main window; shown again, the window manager gives it back its restored size
// before it is maximised again. The divider between the keys list and the editor stands where it stood before, after
// a detour through any smaller size, and whatever width a long key name made the list take.
TEST_F(ClosedWindowsTest, TheKeysListsDividerStandsWhereItStoodAfterTheWindowWasSmaller)
{
    for (int i = 1; i <= 12; ++i)
        db().newNamedRecord(RecordClass::Key, QStringLiteral("Schlüssel %1 der Anlage Campus Nord").arg(i).toUtf8(), {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    UnitMorvek100Win::refreshAllPages(false);
    showKey(key);
    auto* splitter = keys->findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(splitter, nullptr);
    QTest::qWait(20);
    const QList<int> before = splitter->sizes();
    for (const QSize size : {QSize(1080, 570), QSize(900, 560), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        form.resize(size);
        QTest::qWait(20);
        form.resize(1280, 800);
        QTest::qWait(20);
        EXPECT_EQ(splitter->sizes(), before);
    }
    morvek::test::whenModalShows([](QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(2);
    });
    form.menuAction(QStringLiteral("ImportPlan1"))->trigger();
    QTest::qWait(20);
    EXPECT_EQ(splitter->sizes(), before);
}

} // namespace
