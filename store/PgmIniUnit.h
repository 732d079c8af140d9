#pragma once

#include "store/SettingsStoreUnit.h"

#include <QString>

// Where the program's ini file is, and settings read and written through the ini files and the user's
// registry store. A setting given on the command line wins over every stored one.
namespace PgmIniUnit {

// Sandbox and time-travel modes as the settings see them: in either nothing is written to an ini file, in a
// sandbox nothing to the registry store. The shell sets them.
void setRunModes(bool sandboxMode, bool timeTravelMode);
bool sandboxMode();
bool timeTravelMode();

// True when the program's ini file was last found in the program folder.
bool iniBesideProgram();

// The program's ini file: without check the one beside the program; with check the first that exists of
// beside the program, the user's and the common application-data folders, and (with useRegistry) the
// recorded program file ("Exec") with the extension ".ini"; '' when none exists.
void programIniFile(QString& path, bool check, bool useRegistry);
// The folder (with a trailing delimiter) of programIniFile with check and registry; '' without one.
void iniFolder(QString& folder);
void programIniFileName(QString& path);

// The data folder's or the program's store, loaded on first use. A missing file counts as loaded and empty.
TIniFileStore& iniFileStore(bool dataFolder);
// The registry store, read again from the registry when its copy is 5 seconds old or more.
TRegistryIniStore& registryIniStore(bool machine);

// "DataPath" always comes from the program's ini file; other names from the data folder's ini file when
// dataFolder is set. "DataPath" and "DocPath" come back as full paths.
void readIniValue(QString& value, bool dataFolder, const QString& name);
// True when the value is stored (or nothing needed writing); false when the file could not be written, the
// new value then holds in memory for the rest of the run.
bool writeIniValue(bool dataFolder, const QString& name, const QString& value);
void readRegistryIniValue(QString& value, const QString& name);
bool writeRegistryIniValue(const QString& name, const QString& value);

// The data folder set as "DataPath", with a trailing delimiter; with check it must exist or be creatable.
void getDataPathSetting(QString& folder, bool check);
// "Data" or else "DemoData" below the ini file's folder, else below the program folder, that holds "Data.vdb".
void defaultDataFolder(QString& folder);
void unquote(QString& out, const QString& text);

} // namespace PgmIniUnit
