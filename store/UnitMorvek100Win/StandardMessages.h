#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class TMiniDB;
class TWriteAccess;

namespace platform {
class WaitPanel;
}

// The messages the store, the transfer model, the shell and the pages show in the same words, the check
// that a name fits a record field, and the wait messages of long actions.
namespace UnitMorvek100Win {

// What these messages need of the main window; the shell installs them, windowless runs keep the defaults
// (not terminating, nothing else happens).
struct TMessageWindowServices
{
    std::function<bool()> isTerminating;
    // Switches to the login page (page 0) without force.
    std::function<void()> showLoginPage;
    std::function<void(bool enabled)> setPageControlEnabled;
    std::function<void()> beep;
};
void setMessageWindowServices(TMessageWindowServices services);
// The program is shutting down (False in windowless runs).
bool terminating();

// The unit's own texts in the current language (German originals).
QString getText(int number);
// The same with "%1" replaced by value.
QString getTextWithParam(int number, const QString& value);

// Nothing is shown while the program terminates.
void showFileBlockedMessage();
// A booking that was to take wanted pieces from a holding found that another workstation had changed it: the
// holding now holds held pieces (0 when it is gone), and nothing was booked.
void showHoldingChangedMessage(const QString& itemName, const QString& holderText, int32_t held, int32_t wanted);
// A handover named a cabinet the key does not hang in; nothing was booked.
void showNotInCabinetMessage(const QString& itemName, const QString& cabinetName);
// The start of a change: without the write access the blocked message is shown and the answer is false;
// with it the data file is reloaded so the change works on what other workstations saved. A refused place of
// the data file (told when met) answers false without another message.
bool reloadedUnderWriteAccess(TMiniDB& db, const TWriteAccess& access);
// Whether the store keeps the changes it is given. A past state, a file that could not be read and a store that
// must not be saved only show their data; the demonstration data take changes and say that they are not saved.
bool storeTakesChanges(const TMiniDB& db);
// A change started where the store keeps none is refused with the store's own text (true then), before anything
// is changed: it would stand on the screen as saved while nothing reached the file.
bool refusedByStoreState(const TMiniDB& db);
// Whether a change that asks no right of the user is carried out now: not while changes are blocked (a past state,
// a data folder that cannot be written) nor where the store keeps none. Where not, unless quiet, says why.
bool takesUnrightedChange(const TMiniDB& db, bool quiet);
void showCannotOpenDatabaseMessage();
void showPrintErrorMessage();
void requireLogin();
void showNameMissingMessage();
void showFinishInputMessage();
void showInternalErrorMessage(int errorNumber);
// The text in a plain message window titled "Error" (no translation: automation reads these).
void showErrorMessage(const QString& text);

void showNotInEditModeMessage();
// Lists the records that still refer to id (its class-16 links) and, when it has one, its name as reason.
void showLinkedRecordsError(TMiniDB& db, int64_t id);
// A name must fit 100 bytes and hold neither "|" nor ";"; a warning names the field otherwise.
bool isValidRecordName(const QString& name, const QString& fieldCaption);

// One wait panel on the main window at a time; the page control is disabled while it shows.
platform::WaitPanel* showWaitMessage();
platform::WaitPanel* showPrintingMessage();
platform::WaitPanel* showExportMessage();
platform::WaitPanel* showBusyMessage(bool exporting);
void closeWaitMessage();

} // namespace UnitMorvek100Win
