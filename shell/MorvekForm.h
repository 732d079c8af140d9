#pragma once

#include "shell/ContentFormUnit.h"
#include "shell/FrameSwitchUnit.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTimer;
class TReceiveForm;
struct TRootLanguage;

namespace shell {
class RecordPage;
}

// Where the main window's parts go; kept apart from the widgets so the rules can be checked on any screen.
namespace MorvekFormLayout {

constexpr int MinWidth = 789;
constexpr int MinHeight = 533;

// The bounds a stored window state gives on that work area: the frame's top left and the inside's size, all of
// the window on the work area. maximise set for "" and "1" (the bounds are then the work area less 100 on every
// side); centre set when the state names no height: the window is centred and keeps its size.
struct TWindowPlacement
{
    QRect bounds;
    bool maximise = false;
    bool centre = false;
};
TWindowPlacement placementOfState(const QString& state, const QRect& workArea);

// The page area inside a client area of width x height.
struct TPageArea
{
    QRect pageControl;
    QRect frames;
    QRect bevel;
    QRect colourImage;
    int bottomPanelHeight = 0;
};
TPageArea pageAreaOf(int width, int height);

} // namespace MorvekFormLayout

// Decisions of the login cycle, kept apart from the window so they can be checked without one.
namespace MorvekFormRules {

// On once a data folder's "BackupInterval" held a whole number other than 0; stays on for the run.
inline bool BackupIntervalActive = false;
// nfs, cifs, smb3 and their kin; the type as the system names a mounted file system.
bool isNetworkFileSystem(const QByteArray& type);
// The program runs from a share while its data folder lies on a local file system (unknown: no warning).
bool networkPathWarningDue(const QByteArray& programFileSystem, const QByteArray& dataFileSystem);
// The language of the setting "Lng": its first three characters as a language code; 0 when unknown.
uint8_t languageOfSetting(const QString& code);
// The help page that F1 shows for a page; empty for the transfer page, which has its own help.
QString helpPageOf(int page);

} // namespace MorvekFormRules

// The program's only main window: thirteen tabs over page frames made on first use, the main menu and the
// login cycle.
class TMorvekForm : public TContentForm
{
    Q_OBJECT
public:
    explicit TMorvekForm(QWidget* parent = nullptr);
    ~TMorvekForm() override;

    // Size and position on the screen.
    void afterFormCreate1();
    // Texts, the login page, and the channel's callback; false when the start cannot go on.
    bool afterFormCreate2(TReceiveForm* receiver);
    // Another start was made: bring this window to the front. Other kinds stay listed.
    void onCommReceived(TReceiveForm& receiver);

    // Makes the page's frame once, with its one-time set-up.
    void pageChanged(int page);
    // Makes every record page the run has made anew, as its first use made it.
    void renewRecordPages();
    // Shows a page; a hidden tab only with force.
    void switchToPage(int page, bool force);
    void setPagesVisible(bool visible);

    void applyWindowState(const QString& state);
    QString getWindowStateText() const;
    // The window state as last read or written.
    const QString& storedWindowState() const { return m_storedWindowState; }

    // The login cycle: the login page, the chosen client's data, the set-up for the user, and back.
    void prepareLogin(bool start);
    void onClientChosen();
    void openClientData();
    void afterLogin();
    // False when an edit in progress refused it (never when forced).
    bool logout(bool forced);

    shell::RecordPage* loginPage() const;
    // A main-menu item by its component name; none for an unknown name.
    QAction* menuAction(const QString& name) const;

    // Menu handlers with logic of their own.
    void Print1Click();
    void Logout1Click();
    void File1Click();
    void Edit1Click();
    void menuClosed(QMenu* menu);
    // Every command whose rights the menu knows enabled exactly where they would not refuse it.
    void offerCommands();
    // Every command that asks only for a login enabled while somebody is logged in.
    void offerLoginCommands();
    void Sort1Click();
    void Screenshot1Click();
    void SpecialQuib1Click();
    // The page area as it looks now.
    QImage pageAreaPicture();
    // A suspend or standby forces the logout unless changes are blocked; other events change nothing.
    void powerEvent(int kind);
    // A language of the loaded files chosen in the language menu; remembered as the program setting "Lng".
    void languageMenuClick(const TRootLanguage& language);
    // The window's colour by mode (time travel, sandbox, normal) and the gradient band behind the pages.
    void applyModeColours();
    // Shows a help page of the current language's help folder on the help tab's browser; the name is kept so a
    // language change can show the page in the new language.
    void showHelpPage(const QString& name);
    void reloadHelpPage();
    void HelpF1Click();
    // The command that runs when the loader's 100 ms timer fires: the loader closes, the receiver listens.
    void loaderEndTimerTimer();
    // Captions of the tabs and menu items that follow the record-class words, and every made page's texts.
    void translateTexts();
    uint32_t modeColour() const;
    QTabWidget* PageControl = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QWidget* BottomColorPanel = nullptr;
    QLabel* LeftColorImage = nullptr;
    QMenu* TabPopup = nullptr;
    QAction* RenameTabMenu = nullptr;
    // The tab popup's item names the active page's record class; only buildings, doors and persons rename.
    void TabPopupPopup();
    void RenameTabMenuClick();
    // The window as it looks, with the page's list painted over it, without the colour band.
    void paintToBitmap(QImage& bitmap) override;
    TFrameSwitcher& frameSwitcher() { return m_switcher; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The menu bar across the top and the pages below it; again whenever the menu bar comes or goes, as it takes
    // height from the client area without resizing the window.
    void layoutPages();
    // Program files the program file carries are unpacked before the login; false when the run must end.
    bool unpackCarriedProgramFiles();
    void runAction(const QString& name);
    void connectServiceCommands(const QHash<QString, QMenu*>& menus);
    void withPagesHidden(const std::function<void()>& work);
    // Settings (0) or print templates (1) with the pages hidden and the menu out of reach.
    void settingsCommand(int settingsPage);
    void Sandbox1Click();
    void InstallPgmMenuClick();
    void ExportKeysAndHoldersExcelClick();
    void buildMainMenu();
    bool canDuplicateOnActivePage() const;
    // New, Edit, Duplicate and Save: 'N', 'E', 'D', 'S' to the active page behind the menu gate.
    void pageCommand(char letter);
    void sendFrameCommand(char letter);
    // 0 by name, 1 by position, 2 by locking; -1 and -2 natural number sorting off and on.
    void sortCommand(int command);
    void updateCaption();
    void terminate();
    void PageControlChange(int index);
    // The page on show when the tab changes; the one the user leaves.
    int m_shownPage = 0;
    bool m_switching = false;
    TFrameSwitcher m_switcher;
    QString m_storedWindowState;
    QHash<QString, QAction*> m_actions;
    bool m_dataFileNew = false;
    QString m_helpName;
    QString m_helpPath;
    QTimer* m_loaderEndTimer = nullptr;
    TReceiveForm* m_receiver = nullptr;
    QImage m_gradient;
    uint32_t m_gradientColour = 0xFFFFFFFF;
    uint32_t m_modeColour = 0xC0C0B8;
};

// The main window's texts (German originals) in the current language, with "#13#" as line breaks.
namespace Unit1 {
QString getText(int number);
QString getTextParam(int number, const QString& param);
// Sets the language (0 the start language) and captions the window and its pages again; false without a
// language file, when only the captions are renewed.
bool applyLanguage(uint8_t langId);
// Installs Qt's own translations for the language code ("DE"); false when none were loaded (English needs none).
bool loadQtTranslations(const QString& code);
} // namespace Unit1

// The main window of the run; none before it is made and after it is gone.
TMorvekForm* MorvekForm();
