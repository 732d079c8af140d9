#pragma once

#include "shell/UnitMorvek100Win/StartWait.h"
#include "store/UserAuthUnit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QAbstractButton;
class QAbstractItemModel;
class QLabel;
class QWidget;
class TOwnerInfo;
class TWaitPanel;

// What surrounds the main window: support folders and help pages, titles, choosing a data file and restarting
// on another data folder, links and documents, the receipt PDF of a handover, the persons words, desktop
// shortcuts, the visible page tabs and list sorting of the user, and small layout routines the pages share.
namespace UnitMorvek100Win {

// ---------------------------------------------------------------- run flags and what the main window lends

// Off when the setting "WebLinks" is "0" (read at start).
inline bool WebLinksAllowed = true;
// One character per optional tab, "1" shown, "0" hidden; the user's "ViewTab" after login.
inline QString ViewTabFlags;
// The main window, whose font measures captions; none in windowless runs.
void setMainForm(QWidget* form);
QWidget* mainForm();
// Tells the application to end (the main window installs it; without it the event loop is asked to quit).
inline std::function<void()> OnTerminateApplication;

// ---------------------------------------------------------------- folders and help

// program folder + "System/" + name; with mustExist '' when missing (and then, with tryIniFolder, the same
// below the ini file's folder).
QString findSystemFile(const QString& name, bool mustExist, bool tryIniFolder);
// "System/Languages/de/Help/" or ".../en/Help/" below the program folder, by the current language.
QString getHelpFolder();
QString getHelpFilePath(const QString& name, bool mustExist);
void showTransferHelp(const QString& pageName);
void refreshTransferHelp();

// ---------------------------------------------------------------- titles

QString buildLongTitle(const QString& extra);
QString buildWindowCaption(const QString& extra);
void setWindowCaption(const QString& extra);

// ---------------------------------------------------------------- data file and restart

// "Morvek Datenbank|Data.vdb;Data.vdbX" for the file dialogs, with the wildcard "Data*".
QString makeDataFileFilter(bool wildcard);
bool chooseDataFile(QString& path, bool wildcard);
// The arguments a restart on folder passes: "wait:2", "multistart", "DataPath=" + folder, each one argument.
QStringList restartArguments(const QString& folder);
// The program a restart starts: "Start" in the program folder when there is one, else the program itself.
QString restartProgram();
// Stores the folder (relative when below the program folder) as "DataPath" and starts the program anew on
// it; false for an empty folder or when the program could not be started.
bool restartWithDataFolder(const QString& folder);

// ---------------------------------------------------------------- upgrade hint

inline bool OlderVersionBefore = false;
inline bool UpgradeHintShown = false;
void readPreviousVersion();
void showUpgradeHint();

// ---------------------------------------------------------------- links, export, receipts

bool openUrl(const QString& url);
void openInternetLink(const QString& url);
QString makeExportFileName();
// The export save dialog with that file name (none: the default one); '' when cancelled.
QString askExportFileName(const QString& proposed = {});
// A wait panel of its own with "Bitte warten" over the control, beside the main window's one; the caller frees it.
std::unique_ptr<TWaitPanel> showWaitPanelOn(QWidget* control);
// Offers a save dialog and writes the grid from that column and row on, with a wait panel over waitControl
// when one is given; true when written.
bool exportGridToFile(const QAbstractItemModel& grid, int firstCol, int firstRow, QWidget* waitControl);
// The receipt PDF of a handover; '' when the GUID is not a GUID or nothing was found.
QString findReceiptPdf(const QString& pdfGuid, const QString& pdfDate, const QString& handoverDate, bool wait,
                       bool reportMissing);
QString findReceiptPdfOfHolding(const TOwnerInfo& possession, bool wait, bool reportMissing);
bool openReceiptPdf(const TOwnerInfo& possession, bool reportMissing);

// ---------------------------------------------------------------- persons words, shortcut, picture filter

void setPersonsTerm(const QString& personsWord, const QString& departmentWord);
// A desktop entry folder/linkName(.desktop) that starts target with arguments, with an icon file when given;
// false when not written.
bool createShortcut(const QString& target, const QStringList& arguments, const QString& folder, const QString& linkName,
                    const QString& icon = QString());
// The file name createShortcut writes for a link name.
QString shortcutFileName(const QString& linkName);
// The program a desktop entry starts: the first argument of its "Exec" line, quoting and escapes undone; '' when
// the file is no desktop entry or starts nothing.
QString shortcutTarget(const QString& entryFile);
// A link name made of a text: without the characters a file name cannot hold, blanks trimmed.
QString shortcutNameOf(const QString& text);
QString makeImageFileFilter(const QString& extraPatterns, const QString& extraEntries);

// ---------------------------------------------------------------- view tabs and sorting

// The tab position of a page (1 to 8), 0 for pages without one.
int viewTabPosition(int page);
// newValue 0 or 1 stores it, -1 only reads; the digit at the page's position, -1 for pages without one.
int viewTabFlag(int page, int newValue);
void applyViewTabs();
// Whether a user with these rights is offered the page: the transfer page only to who may issue or take back keys
// (for every cabinet or for his own; a right left unset denies) while changes are not blocked, every other page
// always. The tab and every way to the page follow it.
bool offersPage(int page, const TUserAuthArray& rights, bool changesBlocked);
// The tabs of the pages the logged-in user's rights decide, shown or hidden as those rights stand now: at the login
// and whenever his rights change while he is logged in.
void applyRightsToTabs();
void toggleViewTab(int page, bool save);
void saveViewTabSettings();
// The text form of the sort tables ("4=12<TAB>C=01<TAB>").
QString makeViewSortText();
void saveViewSortSettings();

// ---------------------------------------------------------------- layout routines

// A bar of buttons: the panel and its buttons in the order of their left edge.
struct TButtonBar
{
    QWidget* panel = nullptr;
    QList<QAbstractButton*> buttons;
};
void collectTabButtons(QWidget* panel, TButtonBar& bar);
void arrangeTabButtons(const TButtonBar& bar);
void placeCenteredLabel(QLabel* label, const QString& text, QWidget* panel);
void placeBannerLabel(QLabel* label, const QString& text, QWidget* panel);
// The largest size of 10, 9, 8 at which the text fits; false when even 8 is too wide.
bool setTextFitFont(QWidget* control, const QString& text);
void shiftControlsDown(QWidget* container, int fromTop, int delta);

} // namespace UnitMorvek100Win
