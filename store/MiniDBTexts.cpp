#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "store/AccessRefusal.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/UserCommandUnit.h"

// Every user-facing text of the store comes through here and is translated from its German original.
namespace MiniDBUnit {

namespace {
const char* const StoreTexts[] = {
    "Speichern der Datenbank fehlgeschlagen.",
    "Das Speichern wurde abgewiesen.",
    "Die Bearbeitung wurde abgewiesen.",
    "Es konnte kein Schreibzugriff reserviert werden.",
    "Ein betreffender Datensatz wird gerade am Arbeitsplatz %1 geändert.",
    "Bitte versuchen Sie es später nochmal.",
    "Datenbank-Ladefehler! Beenden Sie das Programm und reparieren Sie die Datei.",
    "Fehlerhaftes Dateiformat oder falsche Verschlüsselung.",
    "Es konnte kein exklusiver Datenbankzugriff reserviert werden.#13#Warten Sie bis die Eingabe am "
    "Arbeitsplatz %1 beendet wurde.",
    "Die Datei konnte nicht ersetzt werden.",
    "Der Monatsstand für die Zeitreise konnte nicht in den Ordner %1 geschrieben werden.#13#Prüfen Sie, ob der "
    "Ordner erreichbar ist, Sie darin schreiben dürfen und genug Platz frei ist. Ohne ihn kann die Zeitreise nicht "
    "zu Ständen dieses Monats zurückgehen.",
    "Ein betreffender Datensatz wird gerade in einem anderen Lauf des Programms geändert, den Sie an diesem "
    "Arbeitsplatz gestartet haben.",
    "Es konnte kein exklusiver Datenbankzugriff reserviert werden.#13#Warten Sie, bis die Eingabe im anderen Lauf "
    "des Programms beendet wurde, den Sie an diesem Arbeitsplatz gestartet haben.",
};
} // namespace

namespace {
TMLStringList* storeTexts()
{
    static TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        for (int i = 0; i < static_cast<int>(std::size(StoreTexts)); ++i)
            LngUnit::mlAddString(l, QString::fromUtf8(StoreTexts[i]), i + 1);
        return l;
    }();
    return list;
}
} // namespace

QString getStoreText(int n)
{
    if (n < 1 || n > static_cast<int>(std::size(StoreTexts)))
        return {};
    const QString text = LngUnit::mlStringById(storeTexts(), n).text;
    return text.isEmpty() ? QString::fromUtf8(StoreTexts[n - 1]) : text;
}

QString getStoreTextParam(int n, const QString& p)
{
    QString t = getStoreText(n);
    t.replace(QStringLiteral("%1"), p);
    return t;
}

void showStoreError(const QString& text)
{
    // Titled as every other error box of the program.
    MsgDlgUnit::showError(text);
}

void showLockRefusal(const QByteArray& holder, bool saving)
{
    // No write access for the lock: the refusal of the write access said why and what to do, in the one box the
    // user gets about it.
    if (holder == "*" && AccessProtectUnit::refusalTold())
        return;
    // The box names the command the user pressed where there is one; a write no button asked for keeps the store's
    // words.
    const QString refused =
        UserCommandUnit::running() ? UserCommandUnit::notDoneText() : getStoreText(saving ? 2 : 3);
    // A folder that is full or cannot be written is no lock to wait for: waiting does not mend it.
    if (holder == "*" && (AccessProtectUnit::refusedForFolder() || AccessProtectUnit::refusedForForeignEntry())) {
        showStoreError(UserCommandUnit::running() ? AccessProtectUnit::refusalText()
                                                  : refused + QLatin1Char('\r') + AccessProtectUnit::refusalText());
        return;
    }
    const QString who = ItemLockUnit::workstationOf(holder);
    QString text = refused + QLatin1Char('\r');
    // The user's own other run is no other workstation, though it runs under this computer's name.
    if (ItemLockUnit::isOwnOtherRun(holder))
        text += getStoreText(12);
    else if (!who.isEmpty() && who != QLatin1String("*"))
        text += getStoreTextParam(5, who);
    else
        text += getStoreText(4);
    text += QStringLiteral("\r\r") + getStoreText(6);
    showStoreError(text);
}

void showExclusiveAccessRefused(const QByteArray& holder)
{
    const QString text = ItemLockUnit::isOwnOtherRun(holder)
                             ? getStoreText(13)
                             : getStoreTextParam(9, ItemLockUnit::workstationOf(holder));
    showStoreError(LngUnit::withLineBreaks(text, LngUnit::LineBreak::Cr));
}

} // namespace MiniDBUnit

namespace MiniDBInternal {

QString generalText(int n)
{
    return LngUnit::lngTextById(n);
}

namespace {
QString translateFrom(const char* text, uint8_t langId)
{
    const QString source = QString::fromUtf8(text);
    const QString t = LngEnv()->translateText(source, langId).text;
    return t.isEmpty() ? source : t;
}
} // namespace

QString translateEnglish(const char* text)
{
    return translateFrom(text, langEnglish);
}
QString translateGerman(const char* text)
{
    return translateFrom(text, langGerman);
}

} // namespace MiniDBInternal
