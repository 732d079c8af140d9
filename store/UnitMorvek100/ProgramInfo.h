#pragma once

#include "foundation/ParamsUnit.h"

#include <QString>

// Who the program is and what it leaves in the user's registry at login, and the message for missing program
// files.
namespace UnitMorvek100 {

inline const QString ProgramName = QStringLiteral("Morvek");
inline const QString ProgramVersion = QStringLiteral("2024-04");
// Below the user's root.
inline const QString ProgramRegistryKey = QStringLiteral("\\Software\\Velmo\\Morvek");

// The command line holds the switch "remind"; set at start-up, read by the main program.
inline bool RemindMode = false;
// Today's date as of the last login.
inline YmdDate LastLoginDate = 0;

// "Exec" (the program file) and "Ver" under the program's key, only when the program's ini file lies beside
// the program; failures are silent.
void writeRegistryExecAndVersion();
// Sets LastLoginDate to today and writes it as "LoginDate"; failures are silent.
void writeRegistryLoginDate();

// The text in the language (0: the program's current one); shown before any language file is loaded, so the
// texts are built in.
QString missingProgramFilesText(int languageId);
void showMissingProgramFilesMessage(int languageId);

} // namespace UnitMorvek100
