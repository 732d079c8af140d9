#pragma once

#include <QString>
#include <cstdint>

// A copy of the open data file for handing on: limited to the buildings marked for export, with persons kept,
// anonymised or left out, and with the users removed or one new user added.
namespace DBExportUnit {

// Bits of the export options.
enum TExportOption : int
{
    eoReplaceNames = 1,
    eoRemoveDepartment = 2,
    eoRemoveNumber = 4,
    eoRemoveRemark = 8,
    eoDeactivatePersons = 16,
    eoAnonymousUsers = 32,
    eoAddUser = 64,
    eoOnlyHousePersons = 128,
    eoOnlyMarkedBuildings = 256,
    eoWithoutPersons = 31,
};

// The window's choices.
struct TExportChoices
{
    bool onlyMarkedBuildings = false;
    enum Persons
    {
        AllPersons,
        NoPersons,
        HousePersons
    } persons = NoPersons;
    bool anonymise = true;
    bool names = true, department = true, number = true, remark = true;
    bool removeUsers = false;
    bool addUser = false;
};
// The options of the choices; -1 when anonymising is asked with no detail chosen (nothing to anonymise).
int exportOptions(const TExportChoices& choices);

// The chosen file name with the extension the options call for: ".vdb" for a plain copy, else ".vdbX".
QString targetFileName(const QString& chosen, int options);

enum class TExportResult
{
    Written,
    TargetExists,    // nothing written
    PasswordMissing, // a new user without a password: nothing written
    Failed,          // the copy or the filter failed; no copy is left
    Cancelled,       // the user cancelled on the wait panel; no copy is left
};
// Writes the copy (the main store saves first) and filters it; target is the final file name. The filter moves
// the wait panel's bar and stops when the user cancels there.
TExportResult exportDatabase(const QString& target, int options, const QString& userName, const QString& password);

// Opens the copy as a second store, applies the options and saves it; false when it could not be opened or saved.
bool filterExportedCopy(const QString& path, int options, const QString& userName, const QString& password);

} // namespace DBExportUnit
