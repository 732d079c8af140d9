#pragma once

#include <QString>
#include <functional>

class TMiniDB;

// The main record store: made at the unit's start-up, opened on demand on the current client's data file, and
// the work every opening is followed by.
namespace UnitMorvek100 {

// The start-up of the shared base unit, run once before the main window exists: clears the vocabulary and
// sort tables, reads the switch "remind", names the program in PgmSet and makes the main store with its
// formatters (not opened).
void initializeUnit();

// The record store of the open data file; null before the start-up and after the end of the run.
TMiniDB* mainDB();
// The main store when it exists and is open, else null.
TMiniDB* openMainDB();
// Makes the main store with its list-name and display formatters when there is none yet; it stays closed
// until a data file is opened.
TMiniDB& createMainDB();
// Rises each time createMainDB makes a new main store (which may stand where a freed one stood): what a page
// set on the main store holds while it stays the same.
uint64_t mainDBSerial();
// Frees the main store (closing and saving it first).
void freeMainDB();

// True when the main store is open afterwards: opens "Data" (or "Data-" + the current client's name) in the
// data folder, settling the data folder on the clients' data root (made when there is none) when not set.
bool ensureDatabaseOpen();
// Points the history writer at the data folder with the current client's prefix.
void afterDatabaseOpened();
// Opens the store through open (an open or openPath of db on a data file in dataFileFolder) with the history's and
// the change table's folders set first, so that the open that reads the file writes what it owes them; a past state
// writes neither. A failed open leaves the history where it was.
bool openWithLogs(TMiniDB& db, const QString& dataFileFolder, const std::function<bool()>& open);
// Creates a building named by text 116 and a key cabinet named by text 117 when the store holds no active one,
// judged on the file as it is now (read again under write access). With save the store is saved when something
// was created. False when the store is not open, write access was refused, the file could not be read again or
// the save failed.
bool ensureMainRecords(bool save);

// The setting "MandantName" of the settings record; '' when not set or no store is open.
QString getClientName();
// Field "nice" of the logged-in user's record, else the name the user logged in with.
QString getNiceSetting();

} // namespace UnitMorvek100
