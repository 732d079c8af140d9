// Pasting a key's locking links into another key through the keys list's pop-up, as each role presses it: the
// paste changes the key it goes into, so it is offered and carried out exactly where that key may be changed, and
// where it is pressed anyway it is refused once, naming the reason, with the data file and the program's records
// as they were.

#include "pages/FrameKeysUnit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/Dialogs.h"
#include "shell/MorvekForm.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/support/GridMouse.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QTest>

namespace morvek::test {
namespace {

// The administrator, a technician who changes every key, a front desk who hands over the keys of his cabinet A
// only, a keeper who changes the keys of cabinet A only, a user who may change everything but keys, a user who only
// prints, one whose rights were never set, the administrator looking at a past state, and nobody logged in.
enum TRole
{
    Admin,
    Technician,
    Desk,
    CabinetKeeper,
    NoKeys,
    PrintOnly,
    NotSet,
    PastState,
    Nobody,
    RoleCount
};

std::string roleName(const ::testing::TestParamInfo<TRole>& info)
{
    static const char* const names[RoleCount] = {"Admin",     "Technician", "Desk",      "CabinetKeeper", "NoKeys",
                                                 "PrintOnly", "NotSet",     "PastState", "Nobody"};
    return names[info.param];
}

TUserAuthArray rightsOf(TRole role)
{
    TUserAuthArray rights;
    const bool all = role == Admin || role == PastState || role == NoKeys;
    rights.fill(role == NotSet ? UaNotDef : all ? UaYesAll : UaNo);
    rights[UserCan_Last_AllesVerboten] = role == NotSet ? UaNotDef : UaNo;
    if (role == Technician || role == Desk || role == CabinetKeeper || role == PrintOnly)
        rights[UserCanPrint] = UaYesAll;
    if (role == Technician)
        rights[UserCanEditKeys] = UaYesAll;
    if (role == Desk)
        rights[UserCanKeyIssue] = rights[UserCanKeyReturn] = UaAssignedCabinet;
    if (role == CabinetKeeper)
        rights[UserCanEditKeys] = UaAssignedCabinet;
    if (role == NoKeys)
        rights[UserCanEditKeys] = UaNo;
    return rights;
}

// Carried out; or refused for want of the right, for a key of another cabinet (named), or for the past state.
enum TOutcome
{
    Done,
    NoRight,
    OtherCabinet,
    PastStateOnly
};

class PasteLinksRightsTest : public MainWindowFixture, public ::testing::WithParamInterface<TRole>
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        installProgramServices(dialogs);
        // The key whose links are copied opens door 12; the keys pasted into hang in cabinet A and B.
        source = db().newNamedRecord(RecordClass::Key, "Generalschlüssel", {});
        inA = db().newNamedRecord(RecordClass::Key, "D 4", {});
        inB = db().newNamedRecord(RecordClass::Key, "Feuerwehr", {});
        db().link(source, 12, RecordClass::Key, RecordClass::Door);
        db().link(user, cabA, RecordClass::User, RecordClass::Cabinet);
        for (int64_t k : {source, inA})
            db().link(k, cabA, RecordClass::Key, RecordClass::Cabinet);
        db().link(inB, cabB, RecordClass::Key, RecordClass::Cabinet);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        TRunState& run = RunStateUnit::runState();
        if (GetParam() == PastState) {
            // As the program opens a past state: only looked at.
            run.TimeTravelMode = run.ChangesBlocked = true;
            db().setState(TMiniDB::StateTimeTravel);
        }
        UserAuthUnit::CurrentUserAuth().rights = rightsOf(GetParam());
        showMainWindow(form, user);
        if (HasFatalFailure())
            return;
        UnitMorvek100Win::applyRightsToTabs();
        form.switchToPage(shell::pgKeys, true);
        keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
        ASSERT_TRUE(keys);
        if (GetParam() == Nobody) {
            // As before any login: no right at all, and nobody to act for.
            UserAuthUnit::CurrentUserAuth() = TUserAuth();
            run.LoggedIn = false;
            run.LoggedUserId = 0;
        }
    }
    void TearDown() override
    {
        form.hide();
        removeProgramServices();
        platform::setDialogs(&m_ui->dialogs);
        MainWindowFixture::TearDown();
    }

    QByteArray dataFile()
    {
        QFile file(db().path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray storedDoors(int64_t id)
    {
        TMiniDB other;
        EXPECT_TRUE(other.openPath(db().path(), QStringLiteral("Morvek")));
        return other.peekLinkText(id, RecordClass::Door);
    }
    std::string heldLines()
    {
        QByteArray lines;
        for (int64_t id : {source, inA, inB, int64_t(12)}) {
            QByteArray line;
            db().getRecordLine(id, line);
            lines += line + '\n';
        }
        return lines.toStdString();
    }
    // The keys list's pop-up opened on the key and its item clicked, enabled by hand where it is not offered.
    void pressKeysListItem(int64_t onKey, const char* name)
    {
        keys->showRecord(onKey);
        QListView* list = keys->ListingFrame->listBox();
        rightClickViewport(list, list->visualRect(list->currentIndex()).center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                item = a;
        ASSERT_NE(item, nullptr);
        offered = item->isEnabled() && item->isVisible();
        item->setEnabled(true);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    platform::ScriptedDialogs dialogs;
    TMorvekForm form;
    TFrameKeys* keys = nullptr;
    int64_t source = 0, inA = 0, inB = 0;
    bool offered = false;
};

TEST_P(PasteLinksRightsTest, PasteIsOfferedAndCarriedOutExactlyWhereTheKeyMayBeChanged)
{
    const TOutcome N = NoRight, P = PastStateOnly, C = OtherCabinet;
    const struct
    {
        const char* name;
        bool cabinetA; // the key pasted into hangs in cabinet A, else in B
        // Admin, technician, desk, keeper of A, no keys right, print-only, rights never set, past state, nobody.
        TOutcome expected[RoleCount];
    } commands[] = {
        {"into a key of cabinet A", true, {Done, Done, N, Done, N, N, N, P, N}},
        {"into a key of cabinet B", false, {Done, Done, N, C, N, N, N, P, N}},
    };
    const TRole role = GetParam();
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        const int64_t target = c.cabinetA ? inA : inB;
        const TOutcome expected = c.expected[role];
        pressKeysListItem(source, "CopyLinksMenu");
        dialogs.clear();
        const QByteArray fileBefore = dataFile();
        const std::string heldBefore = heldLines();
        pressKeysListItem(target, "PasteLinksMenu");
        QStringList told;
        for (const platform::MessageRequest& r : dialogs.shown())
            told << r.text;
        EXPECT_EQ(offered, expected == Done);
        EXPECT_EQ(storedDoors(target).split(';').contains("12"), expected == Done) << told.join(u'|').toStdString();
        if (expected == Done) {
            EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
            continue;
        }
        QString reason =
            UnitMorvek100::getText(42) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanEditKeys);
        if (expected == PastStateOnly)
            db().getAccessStateText(reason);
        if (expected == OtherCabinet)
            reason += QStringLiteral("\r\r") + UnitMorvek100::getKeyCaption().text + QStringLiteral(": ") +
                      QString::fromUtf8(db().getCachedName(target));
        EXPECT_EQ(told.join(u'|').toStdString(), reason.toStdString());
        EXPECT_TRUE(dataFile() == fileBefore) << "the data file was written";
        EXPECT_EQ(heldLines(), heldBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, PasteLinksRightsTest,
                         ::testing::Values(Admin, Technician, Desk, CabinetKeeper, NoKeys, PrintOnly, NotSet, PastState,
                                           Nobody),
                         roleName);

} // namespace
} // namespace morvek::test
