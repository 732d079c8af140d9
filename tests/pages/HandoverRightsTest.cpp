// A desk user whose handover rights are limited to the key cabinet assigned to him: every action that hands a
// key over, wherever it starts, is judged alike, by the cabinet of the possession or the handover.

#include "pages/FrameKeysUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameTransferUnit.h"
#include "shell/PersonServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/KeysPageFixture.h"

#include <functional>
#include <tuple>

using morvek::test::KeysPageFixture;

namespace {

// Takes the transfer page's place in the page registry. prepareTransfer counts the call and
// reports success without booking, so prepared == 1 proves that a page's action passed its rights
// check and handed over exactly once.
class RecordingTransferPage : public QWidget, public shell::TransferPage
{
public:
    QWidget* widget() override { return this; }
    void createHelpBrowser() override {}
    void highlightModePanel(QWidget*) override {}
    bool prepareTransfer(int, int64_t, int64_t, const QString&, const QString&, const QString&, int, const TItemList*,
                         const QString&, const QString&) override
    {
        ++prepared;
        return true;
    }
    int prepared = 0;
};

// Answers for the tool windows. A test sets copyAction and copy before the click, and
// showMarkedCopies then plays a user who picks that action for that copy.
class RecordingTools : public shell::ToolServices
{
public:
    bool editPossession(const TOwnerInfo&) override
    {
        ++edited;
        return true;
    }
    // As the window does: a refused action leaves nothing chosen.
    int showMarkedCopies(int64_t keyId, std::unique_ptr<TUniquePieces_LineInfo>& line,
                         const TCopyActionRefusal& refused) override
    {
        // The line is filled before refused is asked, because the refusal judges the entry in it.
        // An empty refused counts as no objection. The entry is borrowed from the grid's row, not
        // owned here.
        line = std::make_unique<TUniquePieces_LineInfo>();
        line->keyId = keyId;
        line->entry = copy;
        if (refused && refused(copyAction, *line, false)) {
            line.reset();
            return 0;
        }
        return copyAction;
    }
    int edited = 0;
    int copyAction = 0;
    TOwnerInfo* copy = nullptr;
};

class RecordingPersonServices : public shell::PersonServices
{
public:
    // The call is counted before it answers false, so a test can tell that the action got this far
    // although no file is linked.
    bool linkFileToPossession(int64_t, const QString&, const QString&, const QString&) override
    {
        ++linked;
        return false;
    }
    int linked = 0;
};

class HandoverRightsTest : public KeysPageFixture
{
protected:
    void SetUp() override
    {
        KeysPageFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function. Without this check the
        // lines below would run on a fixture that is half built.
        if (HasFatalFailure())
            return;
        holder = db().newNamedRecord(morvek::test::PersonClass, "Müller", {});
        db().setValue(key, "cnt", "2");
        // This link makes cabinet A the user's assigned one. Cabinet B gets no such link, which is
        // the whole difference between the allowed and the refused runs.
        db().link(user, cabA, 1, 8);
        // The rights are changed in the current user's own record, which the pages consult. All
        // four are set alike, so a different outcome between actions cannot come from a different
        // right.
        TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
        for (TUserAuthIndex right : {UserCanKeyIssue, UserCanKeyReturn, UserCanKeyLost, UserCanKeyOrder})
            auth.rights[right] = UaAssignedCabinet;
        TFramePersons::listBunchContent = false;
        // The registry and the service setters receive addresses of this fixture's members, so
        // TearDown has to withdraw them before the fixture is destroyed.
        UnitMorvek100Win::registerPageFrame(shell::pgTransfer, &transfer);
        shell::setToolServices(&tools);
        shell::setPersonServices(&personServices);
        persons = std::make_unique<TFramePersons>();
        persons->resize(1280, 800);
        persons->initPage();
    }
    void TearDown() override
    {
        // The page goes first, while the services it may use are still set. After that the global
        // pointers to this fixture's members are cleared.
        persons.reset();
        UnitMorvek100Win::clearPageFrames();
        shell::setToolServices(nullptr);
        shell::setPersonServices(nullptr);
        KeysPageFixture::TearDown();
    }
    // The key hangs in the cabinet; the holder has a piece of it from there, a piece lost, and one is defect.
    void seedAt(int64_t cabinet)
    {
        // Both links are removed first, so the key ends up in the given cabinet alone, whatever an
        // earlier call left behind.
        db().unlink(key, cabA, 4, 8);
        db().unlink(key, cabB, 4, 8);
        db().link(key, cabinet, 4, 8);
        db().link(key, holder, 4, morvek::test::PersonClass);
        // Overwriting the whole value also undoes what an earlier action booked. Each of the three
        // entries names its cabinet after the time: with holder 7 and cabinet 3 the first begins
        // "E7=1" and carries "08:15|3", the last begins "G0=1" because a defect piece has no
        // person.
        db().setValueW(key, "own",
                       QStringLiteral("E%1=1|2026-01-10||||||08:15|%2|{11111111-2222-3333-4444-555555555555};"
                                      "F%1=1|2026-01-11||||||08:15|%2;G0=1|2026-01-12||||||08:15|%2")
                           .arg(holder)
                           .arg(cabinet));
        // Both pages are shown again because their grids still hold the entries read before the
        // change.
        page->showRecord(key);
        persons->showRecord(holder);
        UnitMorvek100Win::RememberedRecordCount = db().lines().count();
    }
    // Finds the first row under the header whose object is a holder of the given kind, selects it
    // and refreshes the actions, so the next call on the page works on that row. Without a match
    // it records a failure and returns null, leaving the selection as it was. The returned object
    // still belongs to the grid.
    TOwnerInfo* keysRowOf(int kind)
    {
        for (int r = 1; r < page->OwnersGrid->rowCount(); ++r) {
            auto* p = dynamic_cast<TOwnerInfo*>(page->OwnersGrid->object(0, r));
            if (p && p->ownerType == kind) {
                WordWrapUnit::selectGridRow(page->OwnersGrid, r);
                page->updatePossessionActions();
                return p;
            }
        }
        ADD_FAILURE() << "no holder of kind " << kind;
        return nullptr;
    }
    // Row 1 is the first below the header. The click handler is called by hand so that the page
    // takes up the new selection.
    void selectPersonsRow()
    {
        WordWrapUnit::selectGridRow(persons->KeyGrid, 1);
        persons->KeyGridClick();
    }
    int damaged() { return HolderUnit::countOfKind(key, UnitMorvek100::owDamaged, true); }
    // A handover on the transfer page itself, of the key from or to the cabinet.
    bool transferPrepared(int kind, int64_t cabinet)
    {
        TFrameTransfer page;
        TItemList items;
        items.add(key);
        return page.prepareTransfer(kind, holder, cabinet, {}, {}, {}, 0, &items, {}, {}) && page.logic().pending();
    }

    int64_t holder = 0;
    RecordingTransferPage transfer;
    RecordingTools tools;
    RecordingPersonServices personServices;
    std::unique_ptr<TFramePersons> persons;
};

TEST_F(HandoverRightsTest, EveryHandoverIsAllowedAtTheUsersCabinetOnly)
{
    using UnitMorvek100::owAPerson;
    using UnitMorvek100::owDamaged;
    using UnitMorvek100::owLost;
    // Each action tells whether it went ahead.
    const std::vector<std::pair<const char*, std::function<bool(int64_t cabinet)>>> actions = {
        {"keys page: return",
         [&](int64_t) {
             keysRowOf(owAPerson);
             page->returnPossession();
             return transfer.prepared == 1;
         }},
        {"keys page: loss",
         [&](int64_t) {
             keysRowOf(owAPerson);
             page->lostPossession();
             return transfer.prepared == 1;
         }},
        {"keys page: found",
         [&](int64_t) {
             keysRowOf(owLost);
             page->foundPossession();
             return transfer.prepared == 1;
         }},
        {"keys page: no longer defect",
         [&](int64_t) {
             keysRowOf(owDamaged);
             // The answer is queued before the click, because the question comes up inside that
             // call.
             m_ui->dialogs.queueAnswer(platform::drYes);
             page->NotDamaged1Click();
             // This action ends in the store and not on the transfer page, so the count of defect
             // pieces shows the result: seedAt puts one there, and 0 means it was taken off.
             return damaged() == 0;
         }},
        {"keys page: possession details",
         [&](int64_t) {
             keysRowOf(owAPerson);
             page->Frist1Click();
             return tools.edited == 1;
         }},
        {"keys page: issue",
         [&](int64_t) {
             page->KeyTransferBtnClick();
             return transfer.prepared == 1;
         }},
        {"marked copies: loss",
         [&](int64_t) {
             tools.copyAction = tmLost;
             // One call does two things: it selects the row on the keys page and supplies the
             // entry that showMarkedCopies will report.
             tools.copy = keysRowOf(owAPerson);
             page->KeyStampBtnClick();
             return transfer.prepared == 1;
         }},
        {"marked copies: found",
         [&](int64_t) {
             tools.copyAction = tmFound;
             tools.copy = keysRowOf(owLost);
             page->KeyStampBtnClick();
             return transfer.prepared == 1;
         }},
        {"marked copies: no longer defect",
         [&](int64_t) {
             tools.copyAction = tmNotDamaged;
             tools.copy = keysRowOf(owDamaged);
             m_ui->dialogs.queueAnswer(platform::drYes);
             page->KeyStampBtnClick();
             return damaged() == 0;
         }},
        {"persons page: return",
         [&](int64_t) {
             selectPersonsRow();
             persons->ReturnBtnClick();
             return transfer.prepared == 1;
         }},
        {"persons page: loss",
         [&](int64_t) {
             selectPersonsRow();
             persons->LostBtnClick();
             return transfer.prepared == 1;
         }},
        {"persons page: possession details",
         [&](int64_t) {
             selectPersonsRow();
             persons->EdKeyDetails1Click();
             return tools.edited == 1;
         }},
        {"persons page: linked file",
         [&](int64_t) {
             selectPersonsRow();
             persons->AddLinkedFile1Click();
             return personServices.linked == 1;
         }},
        {"transfer page: issue from the cabinet", [&](int64_t cabinet) { return transferPrepared(tmIssue, cabinet); }},
        {"transfer page: return to the cabinet", [&](int64_t cabinet) { return transferPrepared(tmReturn, cabinet); }},
    };
    // Every action runs once per cabinet. With cabA, own is true and the action must go ahead;
    // with cabB the same steps must be refused.
    for (const int64_t cabinet : {cabA, cabB}) {
        const bool own = cabinet == cabA;
        for (const auto& [name, act] : actions) {
            // Everything an action can change is set back first. The checks compare with exactly
            // 1, so a count left from the action before would turn a success into 2 and fail it.
            seedAt(cabinet);
            transfer.prepared = 0;
            tools.edited = 0;
            tools.copy = nullptr;
            personServices.linked = 0;
            FrameKeysUnit::KeysEditMode = 0;
            m_ui->dialogs.clear();
            EXPECT_EQ(act(cabinet), own) << name << (own ? " at the user's cabinet" : " at another cabinet");
            if (!own) {
                // Dialogs are checked just for refusals, since an allowed action may also show
                // one, such as the question about a defect.
                EXPECT_FALSE(m_ui->dialogs.shown().isEmpty()) << name << ": the user is told why";
            }
        }
    }
}

TEST_F(HandoverRightsTest, LossFoundAndDefectNeedOnlyOneOfTheKeysCabinets)
{
    using UnitMorvek100::owAPerson;
    using UnitMorvek100::owLost;
    // The key hangs in the user's cabinet A and in B; the holder's pieces were issued from B.
    seedAt(cabB);
    // The link to A is added after seedAt, which would have removed it, and both pages are then
    // shown again to pick it up. The entries themselves still name cabinet B.
    db().link(key, cabA, 4, 8);
    page->showRecord(key);
    persons->showRecord(holder);
    // The bool is the expected outcome. Loss, found and defect pass through the link to A although
    // B is named; the issue from B is the one case expected to fail.
    const std::vector<std::tuple<const char*, bool, std::function<bool()>>> actions = {
        {"keys page: loss", true,
         [&] {
             keysRowOf(owAPerson);
             page->lostPossession();
             return transfer.prepared == 1;
         }},
        {"keys page: found", true,
         [&] {
             keysRowOf(owLost);
             page->foundPossession();
             return transfer.prepared == 1;
         }},
        {"marked copies: loss", true,
         [&] {
             tools.copyAction = tmLost;
             tools.copy = keysRowOf(owAPerson);
             page->KeyStampBtnClick();
             return transfer.prepared == 1;
         }},
        {"persons page: loss", true,
         [&] {
             selectPersonsRow();
             persons->LostBtnClick();
             return transfer.prepared == 1;
         }},
        {"transfer page: defect from B", true, [&] { return transferPrepared(tmDamaged, cabB); }},
        {"transfer page: found into B", true, [&] { return transferPrepared(tmFound, cabB); }},
        // A return may go back into the user's cabinet A: the transfer page lets the user choose it and judges
        // the one chosen. An issue goes through the cabinet it is taken from.
        {"persons page: return of a piece issued from B", true,
         [&] {
             selectPersonsRow();
             persons->ReturnBtnClick();
             return transfer.prepared == 1;
         }},
        {"transfer page: return proposed into B", true, [&] { return transferPrepared(tmReturn, cabB); }},
        {"transfer page: issue from B", false, [&] { return transferPrepared(tmIssue, cabB); }},
    };
    // No new seeding is needed between these actions: the recording page books nothing and
    // transferPrepared stops before apply, so each starts from the same holdings.
    for (const auto& [name, allowed, act] : actions) {
        transfer.prepared = 0;
        tools.copy = nullptr;
        m_ui->dialogs.clear();
        EXPECT_EQ(act(), allowed) << name;
        EXPECT_EQ(m_ui->dialogs.shown().isEmpty(), allowed) << name << ": a refusal says why, nothing else";
    }

    // The loss, prepared from the persons page's holding, is booked.
    TFrameTransfer real;
    // A real page takes the recording one's place, so the click on the persons page leads to a
    // handover that can be applied.
    UnitMorvek100Win::registerPageFrame(shell::pgTransfer, &real);
    selectPersonsRow();
    m_ui->dialogs.clear();
    persons->LostBtnClick();
    ASSERT_TRUE(real.logic().pending()) << m_ui->dialogs.shown().size();
    real.logic().apply();
    EXPECT_FALSE(real.logic().pending());
    // One lost piece was seeded and the booking moves the holder's piece to it, giving 1 + 1 = 2.
    EXPECT_EQ(HolderUnit::countOfKind(key, owLost, true), 2);
    // The real page is local and ends with this function, so the registry must point to the
    // fixture's page again before that.
    UnitMorvek100Win::registerPageFrame(shell::pgTransfer, &transfer);
}

} // namespace
