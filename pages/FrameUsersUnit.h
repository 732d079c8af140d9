#pragma once

#include "pages/FrameUsersLogic.h"
#include "shell/PageServices.h"
#include "store/UnitMorvek100Win/EditStart.h"

#include <QFrame>
#include <cstdint>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TListingFrame;

// Page 11: the users who may log in, with their password, rights and restrictions.
class TFrameUsers : public QFrame, public shell::RecordPage
{
    Q_OBJECT
public:
    explicit TFrameUsers(QWidget* parent = nullptr);
    ~TFrameUsers() override;

    // ---- the shell's view
    QWidget* widget() override { return this; }
    int64_t currentId() const override { return currentUserId; }
    int editState() const override { return usersEditMode; }
    void initPage() override;
    void translateTexts() override;
    void refreshPage() override;
    void showRecord(int64_t id) override { showUser(id); }
    bool trySelectRecord(int64_t id) override;
    void clearRecord() override;
    void setBrowseState(int kind = 0) override;
    bool runCommand(char letter) override;
    bool offersCommand(char letter) override;
    void cancelEdit() override { UserCancelBtnClick(); }
    QWidget* cancelButton() override;
    QWidget* listingFrame() override;
    void releaseOnLogout() override;

    void showUser(int64_t id);
    void setEditState();
    bool startEdit();
    // Whether the shown user's record is offered to change: startEdit's own check, asked quietly.
    bool offersEdit() const;
    // What the rights dialogs handed back, written at the next Save.
    UsersLogic::TPendingRights& pending() { return m_pending; }

    // ---- handlers
    void UserNewBtnClick();
    void UserEdBtnClick();
    void UserSaveBtnClick();
    void UserKillBtnClick();
    void UserCancelBtnClick();
    void UserHistoryBtnClick();
    void AuthorisationsBtnClick();

    TListingFrame* ListingFrame = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* UserBtnPanel = nullptr;
    QLabel* LabelNice = nullptr;
    QLineEdit* UserNameEd = nullptr;
    QLineEdit* RealNameEd = nullptr;
    QPlainTextEdit* UserRemMemo = nullptr;
    QLineEdit* UserPW1Ed = nullptr;
    QLineEdit* UserPW2Ed = nullptr;
    QPushButton* AuthorisationsBtn = nullptr;
    QPushButton* UserNewBtn = nullptr;
    QPushButton* UserEdBtn = nullptr;
    QPushButton* UserCancelBtn = nullptr;
    QPushButton* UserKillBtn = nullptr;
    QPushButton* UserSaveBtn = nullptr;
    QPushButton* UserHistoryBtn = nullptr;
    QPushButton* UserTransferBtn = nullptr;
    QMenu* UserPopup = nullptr;
    QAction* UserEd1 = nullptr;

    int64_t currentUserId = 0;
    int usersEditMode = 0; // 0 browse, 1 editing a user, 2 entering a new user

protected:
    // Typing into the name fields while browsing says that the page is not in edit mode.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* commandButton(char letter) const;
    void setFieldsWritable(bool writable);
    // Shows why the store refused a save or deletion; true when it was saved.
    bool reportResult(UserAuthUnit::TUserSaveResult result);
    void applyToLoggedInUser();

    UsersLogic::TPendingRights m_pending;
    bool m_editForDialog = false;
    UnitMorvek100Win::TShownRecord m_shown;
};
