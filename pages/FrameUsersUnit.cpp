/*
 * Lets a person browse, add, change and delete the users of the program, with a list on the left
 * and the fields of one record on the right. showUser loads a record and leaves the page browsing;
 * startEdit or UserNewBtnClick opens the fields; save, cancel and delete lead back to browsing.
 * currentUserId names the shown record (0 for none) and usersEditMode decides whether a reload may
 * overwrite the fields. Rights chosen in their dialog wait in m_pending until UserSaveBtnClick
 * writes them together with the fields. Saving and deleting first take write access and reload the
 * data under it, so their last checks run on what is stored now.
 */
#include "pages/FrameUsersUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/AuthorisationsFormUnit.h"
#include "pages/DisallowFormUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/GridPageHelpers.h"
#include "pages/ListingFrameUnit.h"
#include "platform/Dialogs.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserCommandUnit.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using UsersLogic::getText;
using UsersLogic::UserClass;

namespace {

// The parent owns the label through Qt, so callers never delete it and may place it in a layout
// without keeping the pointer.
QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Used for every field when editing starts, but not for locking the password fields:
// setFieldsWritable gives those the grey look instead of the white one.
void writable(QWidget* edit, bool on)
{
    if (on)
        BasicsWinUnit::unlockEdit(edit);
    else
        BasicsWinUnit::lockEditWhite(edit);
}

} // namespace

// Builds the widgets and wires them, but shows no user yet; the list is filled by refreshPage. The
// form is registered for translation at the very end, when all its children exist.
TFrameUsers::TFrameUsers(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameUsers"));
    auto* layout = new QHBoxLayout(this);
    ListingFrame = new TListingFrame(this);
    ListingFrame->setObjectName(QStringLiteral("ListingFrame"));
    ListingFrame->houseCombo()->setVisible(false);
    ListingFrame->setMinimumWidth(300);
    ListingFrame->setMaximumWidth(560);
    // Set here: the main window prepares this page without initPage.
    ListingFrame->setRecordClasses(UserClass, 0, 0, 0);
    LngUnit::setTranslatedCaption(ListingFrame->captionLabel(), QStringLiteral("Software-Benutzer"), langGerman);
    layout->addWidget(ListingFrame, 3);
    connect(ListingFrame, &TListingFrame::recordClicked, this, [this](int64_t id) {
        showUser(id);
        // UserEd1 is created a few lines further down; that works because no click can arrive
        // before the constructor has finished. The action is judged by the list's selection as
        // well, since showUser leaves the page as it was when the id is no usable user.
        UserEd1->setEnabled(ListingFrame->selectedId() != 0 && offersEdit());
    });
    UserPopup = new QMenu(this);
    UserPopup->setObjectName(QStringLiteral("UserPopup"));
    UserEd1 = UserPopup->addAction(QString::fromUtf8("Eintrag ändern"));
    UserEd1->setObjectName(QStringLiteral("UserEd1"));
    connect(UserEd1, &QAction::triggered, this, [this] { startEdit(); });
    ListingFrame->listBox()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListingFrame->listBox(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // Asked again each time the menu opens, because the rights or the selection may have
        // changed since the last click in the list.
        UserEd1->setEnabled(ListingFrame->selectedId() != 0 && offersEdit());
        // A scroll area reports the menu position in the coordinates of its viewport, so the
        // viewport has to do the mapping; the list widget itself would be off by its frame.
        UserPopup->popup(ListingFrame->listBox()->viewport()->mapToGlobal(p));
    });

    auto* right = new QVBoxLayout;
    UserBtnPanel = new QWidget(this);
    UserBtnPanel->setObjectName(QStringLiteral("UserBtnPanel"));
    auto* buttons = new QHBoxLayout(UserBtnPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    UserNewBtn = GridPageHelpers::makeButton(UserBtnPanel, "UserNewBtn", QStringLiteral("Neu"));
    UserEdBtn = GridPageHelpers::makeButton(UserBtnPanel, "UserEdBtn", QString::fromUtf8("Ändern"),
                                            QStringLiteral("Bearbeiten"));
    UserCancelBtn = GridPageHelpers::makeButton(UserBtnPanel, "UserCancelBtn", QStringLiteral("Abbruch"));
    UserKillBtn = GridPageHelpers::makeButton(UserBtnPanel, "UserKillBtn", QString::fromUtf8("Löschen"));
    UserSaveBtn = GridPageHelpers::makeButton(UserBtnPanel, "UserSaveBtn", QStringLiteral("Speichern"));
    UserHistoryBtn = GridPageHelpers::makeButton(UserBtnPanel, "UserHistoryBtn", QStringLiteral("Protokoll"),
                                                 QStringLiteral("Logdatei ansehen"));
    UserTransferBtn = GridPageHelpers::makeButton(UserBtnPanel, "UserTransferBtn", QString::fromUtf8("Übergabe"),
                                                  QStringLiteral("zur Schlüsselausgabe übernehmen"));
    UserTransferBtn->setVisible(false);
    for (QPushButton* b :
         {UserNewBtn, UserEdBtn, UserCancelBtn, UserKillBtn, UserSaveBtn, UserHistoryBtn, UserTransferBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    right->addWidget(UserBtnPanel);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(0, 8, 0, 0);
    UserNameEd = new QLineEdit(Panel1);
    UserNameEd->setObjectName(QStringLiteral("UserNameEd"));
    RealNameEd = new QLineEdit(Panel1);
    RealNameEd->setObjectName(QStringLiteral("RealNameEd"));
    UserRemMemo = new QPlainTextEdit(Panel1);
    UserRemMemo->setObjectName(QStringLiteral("UserRemMemo"));
    UserRemMemo->setMaximumHeight(120);
    UserPW1Ed = new QLineEdit(Panel1);
    UserPW1Ed->setObjectName(QStringLiteral("UserPW1Ed"));
    UserPW2Ed = new QLineEdit(Panel1);
    UserPW2Ed->setObjectName(QStringLiteral("UserPW2Ed"));
    for (QLineEdit* pw : {UserPW1Ed, UserPW2Ed}) {
        pw->setEchoMode(QLineEdit::Password);
        // The field itself cuts longer input, so checkPassword never receives more than 127
        // characters.
        pw->setMaxLength(127);
        // The placeholder stands for the password kept; a key typed replaces it whole, so the dots shown are the
        // characters typed and the password saved is exactly those.
        connect(pw, &QLineEdit::textEdited, this, [pw](const QString& text) {
            // textEdited comes only from the user's own edits, not from setText. So the correction
            // below does not call this handler again, and setEditState can put the placeholder in
            // without it being taken for typing.
            const QString typed = UsersLogic::typedOverPlaceholder(text);
            if (typed != text)
                pw->setText(typed);
        });
    }
    LabelNice = label(Panel1, "LabelNice", QStringLiteral("Ausgabename:"));
    grid->addWidget(label(Panel1, "UserNameLabel", QStringLiteral("Login-Name:")), 0, 0);
    grid->addWidget(UserNameEd, 0, 1);
    grid->addWidget(LabelNice, 1, 0);
    grid->addWidget(RealNameEd, 1, 1);
    grid->addWidget(label(Panel1, "UserRemLabel", QStringLiteral("Bemerkung:")), 2, 0, Qt::AlignTop);
    grid->addWidget(UserRemMemo, 2, 1);
    grid->addWidget(label(Panel1, "UserPW1Label", QStringLiteral("Passwort:")), 3, 0);
    grid->addWidget(UserPW1Ed, 3, 1);
    grid->addWidget(label(Panel1, "UserPW2Label", QStringLiteral("Wiederholung:")), 4, 0);
    grid->addWidget(UserPW2Ed, 4, 1);
    AuthorisationsBtn = GridPageHelpers::makeButton(Panel1, "AuthorisationsBtn", QStringLiteral("Berechtigungen ..."));
    grid->addWidget(AuthorisationsBtn, 5, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    Panel1->setMaximumWidth(620);
    right->addWidget(Panel1);
    auto* FillPanel = new QWidget(this);
    FillPanel->setObjectName(QStringLiteral("FillPanel"));
    right->addWidget(FillPanel, 1);
    layout->addLayout(right, 5);

    connect(UserNewBtn, &QPushButton::clicked, this, [this] { UserNewBtnClick(); });
    connect(UserEdBtn, &QPushButton::clicked, this, [this] { UserEdBtnClick(); });
    connect(UserCancelBtn, &QPushButton::clicked, this, [this] { UserCancelBtnClick(); });
    connect(UserKillBtn, &QPushButton::clicked, this, [this] { UserKillBtnClick(); });
    // The caption is read at the moment of the click, so carryOut receives the text the button
    // shows then, in whatever language that is.
    connect(UserSaveBtn, &QPushButton::clicked, this,
            [this] { UserCommandUnit::carryOut(UserSaveBtn->text(), true, [this] { UserSaveBtnClick(); }); });
    connect(UserHistoryBtn, &QPushButton::clicked, this, [this] { UserHistoryBtnClick(); });
    connect(AuthorisationsBtn, &QPushButton::clicked, this, [this] { AuthorisationsBtnClick(); });
    // The filter gets the keys before the fields do, which is what lets eventFilter swallow them.
    UserNameEd->installEventFilter(this);
    RealNameEd->installEventFilter(this);
    if (LngEnv()) {
        LngUnit::markAsFrame(this);
        LngUnit::registerForm(*LngEnv(), this, langGerman);
    }
}

// Undoes the registration made at the end of the constructor, under the same condition that a
// language environment exists.
TFrameUsers::~TFrameUsers()
{
    if (LngEnv())
        LngUnit::unregisterForm(*LngEnv(), this);
}

bool TFrameUsers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && usersEditMode == 0 && (watched == UserNameEd || watched == RealNameEd)) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // A key without text, or with more than one character, becomes the null character and
        // passes the test below unhandled. Ctrl+C, for example, yields code 3, neither blank nor
        // letter nor digit, so copying from a locked field still works. A plain "a" or "7" brings
        // the message.
        const QChar c = typed.size() == 1 ? typed.at(0) : QChar();
        if (c.unicode() < 128 && (c == QLatin1Char(' ') || c.isLetterOrNumber())) {
            UnitMorvek100Win::showNotInEditModeMessage();
            // Returning true ends the event here, so the field does not see the key.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

QWidget* TFrameUsers::cancelButton()
{
    return UserCancelBtn;
}

QWidget* TFrameUsers::listingFrame()
{
    return ListingFrame;
}

// Also ends an edit in progress, since clearRecord goes through setBrowseState. With currentUserId
// back at 0, the next refreshPage starts from whoever is logged in then.
void TFrameUsers::releaseOnLogout()
{
    clearRecord();
    ListingFrame->clearSearch();
}

void TFrameUsers::initPage()
{
    m_pending.clear();
    translateTexts();
}

void TFrameUsers::translateTexts()
{
    LabelNice->setToolTip(getText(11));
    RealNameEd->setToolTip(getText(11));
}

void TFrameUsers::refreshPage()
{
    ListingFrame->fillList();
    // The list may be refilled during an edit, the record may not: showUser would overwrite what
    // has been typed and switch the page back to browsing. If nobody is shown and nobody is logged
    // in, the id is 0 and showUser does nothing.
    if (usersEditMode == 0)
        showUser(currentUserId != 0 ? currentUserId : RunStateUnit::runState().LoggedUserId);
}

bool TFrameUsers::trySelectRecord(int64_t id)
{
    if (usersEditMode != 0)
        return false;
    showUser(id);
    // showUser gives no answer, so success is read from currentUserId. If user 12 is shown and id
    // 40 turns out not to be a user, currentUserId stays 12 and the answer is false.
    return currentUserId == id;
}

// An id that is 0, of another class or without a name leaves the page exactly as it was, including
// the user shown before. Callers that need to know whether it worked compare currentUserId
// afterwards, as trySelectRecord does.
void TFrameUsers::showUser(int64_t id)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || id == 0 || db->classOfId(id) != UserClass || db->getName(id).isEmpty())
        return;
    ListingFrame->selectId(id);
    // Pending rights belong to one user and must not reach another's save. Showing the same user
    // again keeps them, so whoever wants them gone in that case has to clear them first, as
    // UserCancelBtnClick does.
    if (id != currentUserId)
        m_pending.clear();
    // Must be set before setBrowseState, which decides from it which buttons are visible.
    currentUserId = id;
    // Remembers the record as it is shown now; startEdit hands this to beginShownEdit.
    m_shown.shown(*db, id);
    setBrowseState();
    UserNameEd->setText(QString::fromUtf8(db->getName(id)));
    RealNameEd->setText(QString::fromUtf8(db->getValue(id, QByteArrayLiteral("nice"))));
    UserRemMemo->setPlainText(
        KeysLogic::remarkFromField(db->getValue(id, QByteArrayLiteral("r"))).join(QLatin1Char('\n')));
    // While browsing, the password fields stay empty whether or not the user has a password; the
    // placeholder appears only in setEditState.
    UserPW1Ed->clear();
    UserPW2Ed->clear();
    UserEdBtn->setEnabled(true);
    UserKillBtn->setEnabled(true);
}

void TFrameUsers::setFieldsWritable(bool on)
{
    writable(UserNameEd, on);
    writable(RealNameEd, on);
    writable(UserRemMemo, on);
    for (QLineEdit* pw : {UserPW1Ed, UserPW2Ed}) {
        if (on)
            writable(pw, true);
        else
            BasicsWinUnit::lockEditGrey(pw);
    }
}

// Sets only the widgets and the mode. It neither releases a record lock nor restores the fields,
// so a caller that abandons an edit must do both, as UserCancelBtnClick does. The argument has no
// effect here.
void TFrameUsers::setBrowseState(int)
{
    ListingFrame->setEnabled(true);
    // Everyone may change their own record, short of its rights.
    const bool mayEdit = FrameMotherUnit::offersRight(UserCanEditUsers, 0);
    UserNewBtn->setVisible(mayEdit);
    const bool current = currentUserId != 0;
    const bool mayEditOwn = current && UserAuthUnit::mayChangeOwnRecord(currentUserId);
    GridPageHelpers::keepPlacesWhenHidden({UserNewBtn, UserEdBtn, UserCancelBtn, UserKillBtn, UserSaveBtn},
                                          mayEdit || mayEditOwn);
    UserEdBtn->setVisible(offersEdit());
    // Deleting and assigning rights need the right to manage users even on one's own record,
    // unlike the edit button above.
    UserKillBtn->setVisible(current && mayEdit);
    AuthorisationsBtn->setEnabled(current && mayEdit);
    UserHistoryBtn->setVisible(current);
    // Picking the clerk of a handover here is not offered: nothing switches the pick mode on.
    UserTransferBtn->setVisible(false);
    UserSaveBtn->setVisible(false);
    UserCancelBtn->setVisible(false);
    setFieldsWritable(false);
    usersEditMode = 0;
}

// Checks nothing itself: the callers settle rights and locking first. startEdit comes here only
// after beginShownEdit agreed, UserNewBtnClick only after its own right check.
void TFrameUsers::setEditState()
{
    // Keeps the selection from moving to another user while this one is being edited.
    ListingFrame->setEnabled(false);
    for (QPushButton* b : {UserNewBtn, UserEdBtn, UserKillBtn, UserHistoryBtn, UserTransferBtn})
        b->setVisible(false);
    UserSaveBtn->setVisible(true);
    UserCancelBtn->setVisible(true);
    AuthorisationsBtn->setEnabled(FrameMotherUnit::offersRight(UserCanEditUsers, 0));
    setFieldsWritable(true);
    UserPW1Ed->setText(UsersLogic::passwordPlaceholder());
    UserPW2Ed->setText(UsersLogic::passwordPlaceholder());
    // UserNewBtnClick raises this to 2 afterwards, so it has to call this method before setting
    // its own mode.
    usersEditMode = 1;
}

void TFrameUsers::clearRecord()
{
    // Reset before setBrowseState runs, so that it hides the edit, delete and history buttons,
    // which make sense only with a record.
    currentUserId = 0;
    m_shown = {};
    m_pending.clear();
    for (QLineEdit* e : {UserNameEd, RealNameEd, UserPW1Ed, UserPW2Ed})
        e->clear();
    UserRemMemo->clear();
    setBrowseState();
}

// Gives null for any other letter, which runCommand tests for before clicking.
QPushButton* TFrameUsers::commandButton(char letter) const
{
    return letter == 'E' ? UserEdBtn : letter == 'N' ? UserNewBtn : letter == 'S' ? UserSaveBtn : nullptr;
}

bool TFrameUsers::runCommand(char letter)
{
    QPushButton* b = commandButton(letter);
    if (b && FrameMotherUnit::clickCommandButton(b))
        return true;
    // Where the data keep no change (a past state) the page offers no edit, not even of the own record: the
    // command says why rather than do nothing.
    TMiniDB* db = UnitMorvek100::openMainDB();
    // Only E and N ask the store for a reason. A save whose button cannot be clicked just returns
    // false.
    return (letter == 'E' || letter == 'N') && db && UnitMorvek100Win::refusedByStoreState(*db);
}

bool TFrameUsers::offersCommand(char letter)
{
    // The page's buttons are shown by the rights: to edit another user, or one's own record.
    return FrameMotherUnit::commandButtonClickable(commandButton(letter)) &&
           (letter != 'N' || FrameMotherUnit::offersRight(UserCanEditUsers, 0));
}

bool TFrameUsers::offersEdit() const
{
    // Everyone may change his own record, short of its rights; another's needs the right to manage users.
    return currentUserId != 0 &&
           (UserAuthUnit::mayChangeOwnRecord(currentUserId) || FrameMotherUnit::offersRight(UserCanEditUsers, 0));
}

bool TFrameUsers::startEdit()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || currentUserId == 0)
        return false;
    // A null store tells beginShownEdit that the edit is not allowed. The own record is tested
    // first, so isDenied is not even called for it.
    const auto editableStore = [this, db]() -> TMiniDB* {
        const bool may = UserAuthUnit::mayChangeOwnRecord(currentUserId) ||
                         !UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditUsers);
        return may ? db : nullptr;
    };
    const auto showAgain = [this] { showUser(currentUserId); };
    // On refusal the page stays in browse state; the fields are opened only below, once the edit
    // has been granted.
    if (!FrameMotherUnit::beginShownEdit(m_shown, currentUserId, editableStore, showAgain,
                                         [] { MsgDlgUnit::showError(getText(1)); }))
        return false;
    setEditState();
    UserNameEd->setFocus();
    return true;
}

void TFrameUsers::UserEdBtnClick()
{
    if (FrameMotherUnit::checkOpenEdits())
        return;
    startEdit();
}

void TFrameUsers::UserNewBtnClick()
{
    if (FrameMotherUnit::checkOpenEdits() || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditUsers))
        return;
    // Sets currentUserId to 0, which later makes UserCancelBtnClick empty the page instead of
    // reloading a record.
    clearRecord();
    ListingFrame->clearSelection();
    FrameMotherUnit::reloadDBIfChanged();
    setEditState();
    // A new user has no password to keep: what is typed is all the field holds.
    UserPW1Ed->clear();
    UserPW2Ed->clear();
    // Has to follow setEditState, which sets mode 1 and fills in the placeholders just removed.
    // Mode 2 makes the save create a record and lets both password fields stay empty.
    usersEditMode = 2;
    UserNameEd->setFocus();
}

bool TFrameUsers::reportResult(UserAuthUnit::TUserSaveResult result)
{
    using R = UserAuthUnit::TUserSaveResult;
    switch (result) {
    case R::Saved:
        return true;
    case R::Denied:
        // The answer is not used: the call is made for what isDenied does besides answering.
        UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditUsers);
        break;
    case R::LastUsersRight:
        MsgDlgUnit::showError(getText(5) + QLatin1Char('\n') + getText(12));
        break;
    case R::LastSettingsRight:
        MsgDlgUnit::showError(getText(6) + QLatin1Char('\n') + getText(12));
        break;
    case R::EmptyPassword:
        MsgDlgUnit::showError(LngUnit::lngTextById(266));
        break;
    case R::NotCreated:
        MsgDlgUnit::showError(getText(4));
        break;
    // No text is shown from here for these two, but the caller still gets false and stops.
    case R::LockRefused:
    case R::SaveFailed:
        break;
    }
    return false;
}

void TFrameUsers::UserSaveBtnClick()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    UsersLogic::TPasswordPolicy policy;
    // The policy is needed before any password can be judged, so a failure to load it ends the
    // save even when the password was not touched.
    if (!db || !UnitMorvek100::loadPasswordPolicy(policy.minLength, policy.minLower, policy.minCapitals,
                                                  policy.minDigits, policy.minOthers)) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return;
    }
    const QString name = UserNameEd->text().trimmed();
    if (name.isEmpty()) {
        UnitMorvek100Win::showNameMissingMessage();
        UserNameEd->setFocus();
        return;
    }
    UserAuthUnit::TUserChange change;
    // A new user's fields start empty; left so, he is saved without a password, as an edit left alone keeps his.
    const bool untouchedNew = usersEditMode == 2 && UserPW1Ed->text().isEmpty() && UserPW2Ed->text().isEmpty();
    // checkPassword rejects an empty password, so a new user with both fields blank has to bypass
    // it. With only one of them filled the check still runs. An existing user whose fields were
    // emptied is checked too and rejected, because only the untouched placeholder means unchanged.
    if (!UserPW1Ed->isReadOnly() && !untouchedNew) {
        QString password;
        switch (UsersLogic::checkPassword(UserPW1Ed->text(), UserPW2Ed->text(), policy, password)) {
        case UsersLogic::TPasswordCheck::Rejected:
            MsgDlgUnit::showError(LngUnit::lngTextById(266));
            UserPW1Ed->setFocus();
            return;
        case UsersLogic::TPasswordCheck::Mismatch:
            MsgDlgUnit::showError(getText(3));
            UserPW1Ed->setFocus();
            return;
        case UsersLogic::TPasswordCheck::NewPassword:
            change.password = password;
            break;
        case UsersLogic::TPasswordCheck::Unchanged:
            break;
        }
    }
    // A user's own name, remark and password need no right (the save judges the change as a whole).
    const bool ownRecord = usersEditMode != 2 && currentUserId == RunStateUnit::runState().LoggedUserId;
    // Mode 2 is excluded from ownRecord because a new user has currentUserId 0, and so does
    // LoggedUserId when nobody is logged in: 0 == 0 would pass for an own record, and creating a
    // user would no longer ask for the right to manage users.
    TWriteAccess access(*db, ownRecord ? ProgramOwnWrite : UserCanEditUsers);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return;
    // Runs after the reload and under the write access, so it compares with the names stored now
    // rather than those read when the edit began.
    if (db->findByName(name.toUtf8(), UserClass, currentUserId) != 0) {
        // Released before the message, so the access is not held for as long as the box stays
        // open.
        access.release();
        MsgDlgUnit::showError(getText(2) + QLatin1Char('\n') + UnitMorvek100::getText(119));
        UserNameEd->setFocus();
        return;
    }
    const bool isNew = usersEditMode == 2;
    change.userId = isNew ? 0 : currentUserId;
    change.name = name.toUtf8();
    change.niceName = RealNameEd->text().trimmed().toUtf8();
    const QString memo = UserRemMemo->toPlainText();
    // Splitting an empty text would give a list with one empty line, so an empty memo is passed as
    // an empty list. "a\nb" becomes the two lines a and b.
    change.remark = KeysLogic::remarkToField(memo.isEmpty() ? QStringList() : memo.split(QLatin1Char('\n')));
    // Left unset when the rights dialog handed nothing back, which is different from handing back
    // rights that are all refused.
    change.rights = m_pending.rights;
    change.onlyAssignedCabinets = m_pending.onlyAssignedCabinets;
    if (isNew) {
        const int64_t logged = RunStateUnit::runState().LoggedUserId;
        // A new user starts with the "ini" value of whoever creates him; with nobody logged in it
        // comes from the settings record, and if there is none either it is empty.
        const int64_t source = logged != 0 ? logged : db->getSettingsRecordId(false);
        change.ini = source != 0 ? db->getValue(source, QByteArrayLiteral("ini")) : QByteArray();
    }
    const UserAuthUnit::TUserSaveResult result = UserAuthUnit::saveUser(*db, access.ticket(), change);
    if (result == UserAuthUnit::TUserSaveResult::LockRefused)
        access.forget();
    // The page stays in edit mode with the typed text and the pending rights intact, so the user
    // can correct the entry and save again, or cancel.
    if (!reportResult(result))
        return;
    access.release();
    // For a new user this was 0 before the save; from here on the page shows the record just
    // created.
    currentUserId = change.userId;
    // Taken before m_pending is cleared below, as applyToLoggedInUser depends on it.
    const bool rightsSaved = m_pending.any();
    // From now on somebody has rights, so comboValues no longer preselects "Ja" for users without
    // any but leaves them without a selection.
    if (change.rights)
        RunStateUnit::runState().RightsInUse = true;
    m_pending.clear();
    // Ends the edit before the pages are refreshed; with usersEditMode still set, refreshPage and
    // trySelectRecord would hold back as during an edit.
    setBrowseState();
    if (currentUserId == RunStateUnit::runState().LoggedUserId) {
        RunStateUnit::runState().LoggedInUserName = name;
        if (rightsSaved)
            applyToLoggedInUser();
    }
    db->refreshCachedText(currentUserId);
    FrameMotherUnit::refreshAllPages(this);
    showUser(currentUserId);
    if (ListingFrame->listBox()->isVisible())
        ListingFrame->listBox()->setFocus();
    // Comes last because it may ask a question, and by then the save is complete and shown.
    UsersLogic::offerCopyToOtherDatabases(currentUserId);
}

void TFrameUsers::applyToLoggedInUser()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    // A reference to the rights in force, so what is assigned below counts for the next command
    // without a new login.
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    // If the stored rights are missing or cannot be decoded, the rights in force stay as they are.
    if (const std::optional<TUserAuthArray> rights = UserAuthUnit::decodeStoredRights(*db, currentUserId)) {
        auth.rights = *rights;
        // Must follow the copy, which would otherwise bring in the stored value of this entry.
        auth.rights[UserCan_Last_AllesVerboten] = UaNo;
    }
    DisallowFormUnit::applyRestrictionsOfLoggedInUser();
    // His rights hold from now on, as every command asks them: the tabs they decide follow at once, not at the
    // next login.
    UnitMorvek100Win::applyRightsToTabs();
}

void TFrameUsers::UserKillBtnClick()
{
    if (FrameMotherUnit::checkOpenEdits())
        return;
    if (currentUserId == 0) {
        clearRecord();
        return;
    }
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    FrameMotherUnit::reloadDBIfChanged();
    // After the reload the record may turn out to have been deleted elsewhere; then there is
    // nothing left to ask, and the page is emptied.
    if (!db->isActive(currentUserId)) {
        MsgDlgUnit::showInfo(getText(8));
        clearRecord();
        return;
    }
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditUsers))
        return;
    const QString name = QString::fromUtf8(db->getName(currentUserId));
    if (MsgDlgUnit::askYesNo(UsersLogic::getTextParam(9, name)) != platform::drYes)
        return;
    // Taken only after the question is answered, so the access is not held while the box waits.
    // The reload that follows covers changes made in the meantime.
    TWriteAccess access(*db, UserCanEditUsers);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return;
    const UserAuthUnit::TUserSaveResult result = UserAuthUnit::deleteUser(*db, access.ticket(), currentUserId);
    if (result == UserAuthUnit::TUserSaveResult::LockRefused)
        access.forget();
    // Released before reportResult, which may open a message box.
    access.release();
    // A refused deletion leaves the user shown. The list is refilled in both cases.
    if (reportResult(result))
        clearRecord();
    ListingFrame->fillList();
}

void TFrameUsers::UserCancelBtnClick()
{
    // A new entry has no id yet, so there is no lock to release and nothing stored to return to.
    if (currentUserId != 0) {
        setBrowseState();
        if (TMiniDB* db = UnitMorvek100::mainDB())
            db->unlockRecord(currentUserId);
        // A change whose save failed gives way to what is stored: the page never shows what was not saved.
        FrameMotherUnit::reloadDBIfChanged();
        // Needed because showUser drops pending rights only when the id changes, and here it is
        // the same user.
        m_pending.clear();
        showUser(currentUserId);
    } else {
        clearRecord();
    }
    if (ListingFrame->listBox()->isVisible())
        ListingFrame->listBox()->setFocus();
}

void TFrameUsers::UserHistoryBtnClick()
{
    UnitMorvek100Win::showHistoryOf(UserClass, currentUserId, UserNameEd->text());
}

void TFrameUsers::AuthorisationsBtnClick()
{
    // The dialog works on the id of a stored record, which a new user gets only with his first
    // save.
    if (usersEditMode == 2) {
        MsgDlgUnit::showInfo(getText(10));
        return;
    }
    FrameMotherUnit::reloadDBIfChanged();
    if (currentUserId == 0 || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditUsers))
        return;
    // Tells an edit begun for the dialog from one already running. If the dialog is given up, only
    // the former is cancelled; in the latter the text typed so far must survive.
    const bool startedHere = usersEditMode == 0;
    if (startedHere && !startEdit())
        return;
    // The dialog comes first in the condition, so it opens in both cases. When it hands something
    // back, the page stays in edit mode and the rights wait in m_pending until the user saves.
    if (!AuthorisationsFormUnit::editUserRights(currentUserId, m_pending) && startedHere)
        UserCancelBtnClick();
}
