/*
 * Holds the decisions behind editing users without touching a widget: password entry, rights,
 * visibility lists, message texts and the offer to copy a user to other databases. Stored rights
 * pass through comboValues into plain numbers for display, comboChoices supplies the wording for
 * each, and rightsOfValues turns the numbers back into a rights array. Stored id lists take a
 * similar round trip through splitByHidden and joinIds. The only shared changeable state is the
 * copy routine, which must be registered before a copy can be offered; the text tables are built
 * once, on first use.
 */
#include "pages/FrameUsersLogic.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/PageTexts.h"
#include "platform/Dialogs.h"
#include "store/MandantUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/Passwords.h"

namespace UsersLogic {

namespace {
// Being local to the function, the routine is constructed on first access, so registering it does
// not depend on the initialisation order of other files. It stays empty until set.
std::function<void(int64_t)>& copyRoutine()
{
    static std::function<void(int64_t)> routine;
    return routine;
}
} // namespace

void setCopyToOtherDatabases(std::function<void(int64_t)> routine)
{
    copyRoutine() = std::move(routine);
}

// True means the user agreed and the routine was called; it says nothing about the routine's
// outcome, which is not reported back.
bool offerCopyToOtherDatabases(int64_t userId)
{
    // These checks come before the question, so nobody is asked about a copy that would not run.
    // The test for an empty routine also protects the call below, as calling an empty
    // std::function throws.
    if (userId == 0 || !copyRoutine() || RunStateUnit::runState().SandboxMode ||
        MandantUnit::clientsRegister().size() <= 2)
        return false;
    if (MsgDlgUnit::askYesNo(LngUnit::lngTextById(9)) != platform::drYes)
        return false;
    copyRoutine()(userId);
    return true;
}

namespace {

const TMLStringList* textTable()
{
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "FrameUsers"},
        {1, "Dieser Benutzer wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {2, "Es gibt bereits einen Benutzer mit diesem Namen."},
        {3, "Passwort und Wiederholung müssen gleich sein."},
        {4, "Es kann kein neuer Benutzer angelegt werden."},
        {5, "Es ist keinem Benutzer das Recht \"Benutzer + Benutzerrechte\" zugewiesen."},
        {6, "Es ist keinem Benutzer das Recht \"Einstellungen ändern\" zugewiesen."},
        {8, "Dieser Benutzer war bereits gelöscht."},
        {9, "Benutzer \"%1\" wirklich löschen?"},
        {10, "Bitte speichern Sie den neuen Benutzer zunächst#13#und klicken Sie anschließend diese Funktion "
             "nochmal an."},
        {11, "Alternativer Name für Ausdrucke (falls vom Login-Namen abweichend)"},
        {12, "Es wurde nichts gespeichert."},
    });
    return list;
}

// Texts 1 and 2 are lists that comboChoices splits at the semicolons, so the number and order of
// their parts matter.
const TMLStringList* rightsTable()
{
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "AuthorisationsForm"},
        {1, "Nein;für alle Schlüsselschränke;nur zugewiesene Schränke"},
        {2, "Nein;Ja"},
        {3, "Benutzer-Berechtigungen für %1"},
    });
    return list;
}

} // namespace

QString getText(int number)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Cr);
}

QString getTextParam(int number, const QString& param)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringByIdParam(textTable(), number, param).text, LngUnit::LineBreak::Cr);
}

QString rightsText(int number)
{
    return LngUnit::mlStringById(rightsTable(), number).text;
}

QString passwordPlaceholder()
{
    return QString(5, QChar(15));
}

// Strips every placeholder character wherever it stands, so typing "a" into the middle of the
// placeholder leaves just "a".
QString typedOverPlaceholder(const QString& edited)
{
    return QString(edited).remove(passwordPlaceholder().front());
}

TPasswordCheck checkPassword(const QString& first, const QString& second, const TPasswordPolicy& policy,
                             QString& newPassword)
{
    newPassword.clear();
    // An untouched placeholder ends the check here, before the policy could reject it; the
    // repetition is not compared in this case.
    if (first == passwordPlaceholder())
        return TPasswordCheck::Unchanged;
    const QString trimmed = first.trimmed();
    // Outer blanks lead to rejection rather than silent trimming: " abc" is refused even if "abc"
    // would meet the policy. Policy failures are reported ahead of a mismatch.
    if (trimmed != first || trimmed.isEmpty() ||
        !UnitMorvek100::passwordMeetsPolicy(trimmed, policy.minLength, policy.minLower, policy.minCapitals,
                                            policy.minDigits, policy.minOthers))
        return TPasswordCheck::Rejected;
    if (trimmed != second)
        return TPasswordCheck::Mismatch;
    newPassword = trimmed;
    return TPasswordCheck::NewPassword;
}

// Positions count from 1, unlike the array indexes: 2 and 6 to 9 qualify.
bool hasThreeChoices(int position)
{
    return position == 2 || (position >= 6 && position <= 9);
}

std::array<int, RightCount> comboValues(const std::optional<TUserAuthArray>& decoded, bool rightsInUse)
{
    std::array<int, RightCount> values{};
    for (int n = 1; n <= RightCount; ++n) {
        // The 2 remains only when nothing was decoded and rights are not in use. With rights in
        // use, missing data gives 0 instead, and so does a decoded value outside 0 to 3, such as
        // 7.
        int value = 2;
        if (decoded || rightsInUse) {
            value = decoded ? static_cast<int>((*decoded)[static_cast<size_t>(n - 1)]) : 0;
            if (value < 0 || value > 3)
                value = 0;
        }
        values[static_cast<size_t>(n - 1)] = value;
    }
    return values;
}

QStringList comboChoices(int position, int value)
{
    // A value of 3 brings the longer list even at a position that normally has two choices:
    // position 1 gets two entries for value 2 but three for value 3.
    return rightsText(hasThreeChoices(position) || value == 3 ? 1 : 2).split(QLatin1Char(';'));
}

TUserAuthArray rightsOfValues(const std::array<int, RightCount>& values)
{
    TUserAuthArray rights;
    rights.fill(UaNotDef);
    for (int n = 0; n < RightCount; ++n)
        rights[static_cast<size_t>(n)] = static_cast<TUserAuthorisation>(values[static_cast<size_t>(n)]);
    return rights;
}

TSplitEntries splitByHidden(const UnitMorvek100::TNamedItems& all, const QByteArray& storedIds)
{
    TItemList ids;
    UnitMorvek100::parseIdList(storedIds, ids);
    // A set keeps the split linear on thousands of buildings.
    QSet<int64_t> hidden;
    for (int64_t id : ids.ids())
        hidden.insert(id);
    TSplitEntries split;
    // Both halves keep the order of the full list. A stored id that matches no item lands in
    // neither, so it is gone once the hidden half is joined again.
    for (const UnitMorvek100::TNamedItem& item : all)
        (hidden.contains(item.object) ? split.hidden : split.visible).append(item);
    return split;
}

QByteArray joinIds(const UnitMorvek100::TNamedItems& items)
{
    QByteArray text;
    for (const UnitMorvek100::TNamedItem& item : items) {
        // The separator goes before every id but the first: 4 and 7 become "4;7", and an empty
        // list gives an empty text.
        if (!text.isEmpty())
            text += ';';
        text += QByteArray::number(static_cast<qlonglong>(item.object));
    }
    return text;
}

} // namespace UsersLogic
