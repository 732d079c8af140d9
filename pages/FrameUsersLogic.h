#pragma once

#include "store/RecordClasses.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UserAuthUnit.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The users page, its rights dialog and its restrictions dialog apart from their widgets.
namespace UsersLogic {

constexpr int UserClass = RecordClass::User;

// The users page's texts ("FrameUsers"), the rights dialog's ("AuthorisationsForm").
QString getText(int number);
QString getTextParam(int number, const QString& param);
QString rightsText(int number);

// In edit state both password fields hold this; a first field still holding it leaves the password unchanged.
QString passwordPlaceholder();
// What a password field holds once the user has edited it: only what he typed, none of the placeholder's characters.
QString typedOverPlaceholder(const QString& edited);

struct TPasswordPolicy
{
    int minLength = 0, minLower = 0, minCapitals = 0, minDigits = 0, minOthers = 0;
};

enum class TPasswordCheck
{
    Unchanged,
    NewPassword,
    Rejected, // surrounding blanks, empty, or against the policy: language text 266
    Mismatch, // the repetition differs: text 3
};
// The check of the two password fields; newPassword receives the password to set.
TPasswordCheck checkPassword(const QString& first, const QString& second, const TPasswordPolicy& policy,
                             QString& newPassword);

// What the rights dialog hands back: written only when the user is saved. The restrictions dialog writes its own
// lists when they are taken over.
struct TPendingRights
{
    std::optional<TUserAuthArray> rights;
    std::optional<bool> onlyAssignedCabinets;
    bool any() const { return rights || onlyAssignedCabinets; }
    void clear() { *this = {}; }
};

// ---------------------------------------------------------------- copy to the other data files
// The routine that copies a saved user into every other registered data file; none installed, the page offers
// no copy.
void setCopyToOtherDatabases(std::function<void(int64_t userId)> routine);
// After a save: unless in sandbox mode, with a copy routine and at least two data files in the clients register
// (beside its title entry), asks language text 9 and on Yes copies the user. True when it was copied.
bool offerCopyToOtherDatabases(int64_t userId);

// ---------------------------------------------------------------- rights dialog
constexpr int RightCount = 12;
// The rights with three choices ("Nein;für alle Schlüsselschränke;nur zugewiesene Schränke").
bool hasThreeChoices(int position);
// The combo values (0 none, 1 to 3) of the decoded rights (none: no text, or one that failed the owner check):
// without rights "Ja" (2) everywhere while nobody has rights, else no selection.
std::array<int, RightCount> comboValues(const std::optional<TUserAuthArray>& decoded, bool rightsInUse);
// The choices a combo offers: three when its right has three or when its value is 3.
QStringList comboChoices(int position, int value);
TUserAuthArray rightsOfValues(const std::array<int, RightCount>& values);

// ---------------------------------------------------------------- restrictions dialog
// Entries split into visible and hidden by a stored id list ("cnvks" or "cnvb").
struct TSplitEntries
{
    UnitMorvek100::TNamedItems visible;
    UnitMorvek100::TNamedItems hidden;
};
TSplitEntries splitByHidden(const UnitMorvek100::TNamedItems& all, const QByteArray& storedIds);
// The objects joined by ";" without a trailing separator.
QByteArray joinIds(const UnitMorvek100::TNamedItems& items);

} // namespace UsersLogic
