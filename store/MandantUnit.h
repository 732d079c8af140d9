#pragma once

#include "foundation/ErrorUnit.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TMiniDB;

// One client: a separate set of data with its own data file, chosen at login.
struct TMandantInfoRec
{
    QString name; // at most 31 characters; empty for the main client and the title row
    QString title;
    QString text2;
    QString text3;
    QString path; // the client's own base folder; empty = the data root; relative paths count from the data root
    bool fromExplicitRegister = false; // not stored in the file
    bool isSandbox = false;
};
// Entry 0 is always the title row (the column headings).
using TMandantInfosArray = std::vector<TMandantInfoRec>;

// The clients register, each client's data file and sub-folders, sandbox copies, the client chosen last, and
// the data root that holds the data of all clients.
namespace MandantUnit {

inline constexpr int MaxClientNameLength = 31;

// --- globals of the run ---
// With a trailing delimiter; '' until findDataRoot found one.
QString& dataRoot();
// The register named by the program setting "MultiSubscriber"; '' when not set.
QString& explicitRegisterFile();
TMandantInfosArray& clientsRegister();
// The entry chosen at login, or none.
std::optional<TMandantInfoRec>& currentClient();

// The spreadsheet adapter of the import subsystem: appends one line per row of the first sheet, cells joined
// by tabs; false when the workbook cannot be opened. Installed by the program; without one no spreadsheet
// register can be read.
using SpreadsheetReader = std::function<bool(const QString& fileName, QStringList& lines)>;
void setSpreadsheetReader(SpreadsheetReader reader);

// --- names and folders ---
bool isValidClientName(const QString& name);
// The name, a tab and the absolute base folder as stored; '' for no client.
void clientKey(QString& key, const TMandantInfoRec* client);
// The client's folder made absolute against the data root, with a trailing delimiter; '' when that is still
// not a full path.
void clientBaseFolder(QString& folder, const TMandantInfoRec* client);
// base folder + subFolder + "-" + name (for a named client) + delimiter; the base folder alone for no subFolder.
void clientFolder(QString& folder, const TMandantInfoRec* client, const QString& subFolder);
// "Data" or "Data-" + name (without the extension ".vdb").
void dataFolderName(QString& name, const TMandantInfoRec* client);

// --- the register files ---
// explicitRegisterFile, or "automaticRegister.csv" in the data root ('' without a data root).
void registerFileName(QString& name, bool explicitRegister);
// Appends the entries of one register file: 9, 37 no file name or no file, 38 spreadsheet not readable,
// 22 the file holds zero bytes, 43 read error.
TStandardResult readRegister(bool explicitRegister, TMandantInfosArray& reg);
// False with the index of the entry already holding that client.
bool addClient(const TMandantInfoRec& client, TMandantInfosArray& reg, int& index);
void addTitleEntry(TMandantInfosArray& reg);
void addMainEntry(TMandantInfosArray& reg);
void loadClientsRegister();
void clientRecordText(QString& line, const TMandantInfoRec& client);
bool writeRegister(const TMandantInfosArray& reg, bool explicitRegister);
bool registerClient(const TMandantInfoRec& client, bool explicitRegister);
bool unregisterClient(const TMandantInfoRec& client, bool explicitRegister);

// False when the command line names the data (switch "datafile" or "datapath"): the login page then opens that
// data and offers no client of the register, a sandbox neither.
bool clientsChosenAtLogin();

// --- sandboxes ---
// A new folder "Sandbox <local time>" in the data root; '' without a data root, when it exists or cannot be made.
void makeSandboxFolder(QString& folder);
// True for a folder name as makeSandboxFolder gives it: "Sandbox " and the time as "yyyy-mm-dd hh.nn.ss".
bool isSandboxFolderName(const QString& name);
// Registers a sandbox copy of the current client in folder and remembers it as the client chosen last.
bool rememberClientFolder(const QString& folder);

// --- the data root ---
// The application-data folder (26 the user's, 35 the common one) + "Velmo/Morvek/Data/"; with check only when
// it holds "Data.vdb".
void appDataFolder(QString& folder, int csidl, bool check);
bool createAppDataRoot();
// From the command-line arguments "datapath" or else "datafile".
void dataPathFromCommandLine(QString& folder, bool check);
// Keeps a known data root; otherwise tries the command line, the "DataPath" setting, the application-data
// folders, the data folder beside the program and (with create) makes one. True when a data root is known.
bool findDataRoot(bool check, bool create);

// The record class of the page that opens after login (4, the keys, by default).
int getStartClass(TMiniDB* store);

} // namespace MandantUnit
