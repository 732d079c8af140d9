#include "store/ItemLockUnit.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"

#include "platform/Dialogs.h"

// Every user-facing text of the store comes through here, so that the language file can take them over in
// one place (section "MultiItemsDB", originals in German).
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
};
} // namespace

QString getStoreText(int n)
{
    if (n < 1 || n > static_cast<int>(std::size(StoreTexts)))
        return {};
    return QString::fromUtf8(StoreTexts[n - 1]);
}

QString getStoreTextParam(int n, const QString& p)
{
    QString t = getStoreText(n);
    t.replace(QStringLiteral("%1"), p);
    return t;
}

void showStoreError(const QString& text)
{
    platform::MessageRequest r;
    r.kind = platform::MessageKind::Error;
    r.text = text;
    platform::dialogs().showMessage(r);
}

void showLockRefusal(const QByteArray& holder, bool saving)
{
    const QString who = QString::fromUtf8(ItemLockUnit::displayIdentity(holder));
    QString text = getStoreText(saving ? 2 : 3) + QLatin1Char('\r');
    if (!who.isEmpty() && who != QLatin1String("*"))
        text += getStoreTextParam(5, who);
    else
        text += getStoreText(4);
    text += QStringLiteral("\r\r") + getStoreText(6);
    showStoreError(text);
}

void showExclusiveAccessRefused(const QByteArray& holder)
{
    QString text = getStoreTextParam(9, QString::fromUtf8(ItemLockUnit::displayIdentity(holder)));
    text.replace(QStringLiteral("#13#"), QStringLiteral("\r"));
    showStoreError(text);
}

} // namespace MiniDBUnit

namespace MiniDBInternal {

QString generalText(int n)
{
    // Stand-ins until the language file provides the general texts by number.
    switch (n) {
    case 98:
        return QStringLiteral("Die Daten sind schreibgeschützt.");
    case 100:
        return QStringLiteral("Demonstrationsdaten: Änderungen werden nicht gespeichert.");
    case 110:
        return MiniDBUnit::getStoreText(8);
    default:
        return {};
    }
}

QString translateEnglish(const char* text) { return QString::fromUtf8(text); }
QString translateGerman(const char* text) { return QString::fromUtf8(text); }

} // namespace MiniDBInternal
