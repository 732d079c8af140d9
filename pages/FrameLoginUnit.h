#pragma once

#include "pages/LoginLogic.h"
#include "shell/PageServices.h"

#include <QFrame>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TStringGrid;
class TTextArea;

// Page 0, where work begins: the choice of a client, then the login box with the users and a password field,
// the one-time automatic login, a dealer logo and hint texts.
class TFrameLogin : public QFrame, public shell::LoginPage
{
    Q_OBJECT
public:
    explicit TFrameLogin(QWidget* parent = nullptr);
    ~TFrameLogin() override;

    // ---- the shell's view
    QWidget* widget() override { return this; }
    void setOnLogin(std::function<void()> callback) override { m_onLogin = std::move(callback); }
    void setOnClientChosen(std::function<void()> callback) override { m_onClientChosen = std::move(callback); }
    QComboBox* loginNameCombo() override { return LoginNameCombo; }
    QWidget* passwordEdit() override;
    bool clientChoiceShown() const override;
    int prepareLogin() override;
    void startLoginBox() override;
    void freeNoticePanels() override;
    void translateTexts() override;

    void arrangeControls();

    // ---- handlers
    void LoginOkBtnClick();
    void MandantGridDblClick();
    void LoginNameComboSelect();

    // The main window's data-backup switch (the setting "BackupInterval" holds a number other than 0).
    void setBackupHintWanted(bool on) override { m_backupWanted = on; }
    void showDataUnavailable(const QString& reason) override;
    // How the program ends when an automatic login must stop it; the default quits the event loop.
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }
    // Whether the pending automatic login still waits for its click.
    bool autoLoginPending() const { return m_auto.valid; }

    QGroupBox* LoginGroupBox = nullptr;
    QLabel* UsernameLabel = nullptr;
    QLabel* PwLabel = nullptr;
    QComboBox* LoginNameCombo = nullptr;
    QLineEdit* LoginPWEd = nullptr;
    QPushButton* LoginOkBtn = nullptr;
    QGroupBox* FillGroupBox = nullptr;
    QScrollArea* LogoScrollBox = nullptr;
    QWidget* LogoPanel = nullptr;
    QLabel* ProductLabel = nullptr;
    QGroupBox* MandantPanel = nullptr;
    TStringGrid* MandantGrid = nullptr;
    QPushButton* MandantSelectBtn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillClientGrid();
    void showNoticePanel(bool show);
    void showBackupHint(bool show);
    void showLogoArea(bool logo, bool info);
    bool loadDealerLogo();
    void loginFailed();
    // The first password of a file where nobody has one; true when it was set.
    bool setFirstPassword(int64_t userId);
    void setLoginControlsEnabled(bool enabled, const QColor& passwordColour);
    void endProgram();
    // Reports a failed automatic login; true when the program ends (an unattended import).
    bool automaticLoginFailed();
    // Holds the check of a password back while the user's wrong passwords in a row ask for it.
    void waitBeforeCheck(int64_t userId);

    std::function<void()> m_onLogin;
    std::function<void()> m_onClientChosen;
    std::function<void()> m_terminate;
    bool m_backupWanted = false;
    // The user combo's opened list, and whether it opened since the last key or wheel turn on the closed combo.
    QWidget* m_namesList = nullptr;
    bool m_chosenFromList = false;
    // The login box's width at the last resize that wrapped the notice and the hint anew.
    int m_wrappedWidth = 0;
    // Why no data is open to log in to; '' while the login box offers a login.
    QString m_unavailable;
    LoginLogic::TAutoLogin m_auto;
    QImage m_logo;
    QLabel* m_logoPicture = nullptr;
    QWidget* m_noticeHost = nullptr;
    QWidget* m_backupHost = nullptr;
    QWidget* m_infoHost = nullptr;
    std::unique_ptr<TTextArea> m_notice;
    std::unique_ptr<TTextArea> m_backup;
    std::unique_ptr<TTextArea> m_info;
    std::vector<int> m_rowElements;
};

namespace FrameLoginUnit {
// The section "FrameLogin": 1 wrong name or password, 2 a user without password, 3 and 4 the first password.
QString getText(int number);
} // namespace FrameLoginUnit
