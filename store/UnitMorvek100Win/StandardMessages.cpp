/*
 * Puts up the message boxes and the one wait panel for the store and the pages, with texts from a
 * table of its own, from the shared vocabulary or from the language unit. Most errors pass through
 * errorUnlessTerminating and stay silent during shutdown; some functions call the dialogs
 * directly. The gates before a change build on each other: storeTakesChanges answers,
 * refusedByStoreState adds the message, and takesUnrightedChange and reloadedUnderWriteAccess add
 * conditions of their own. The installed window services and the wait-panel flag are state shared
 * by all callers.
 */
#include "store/UnitMorvek100Win/StandardMessages.h"

#include "foundation/ItemListUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "store/AccessRefusal.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"

namespace UnitMorvek100Win {

namespace {

// Created empty on first use, so a call before setMessageWindowServices finds no functions; each
// use here tests its function before calling it.
TMessageWindowServices& services()
{
    static TMessageWindowServices s;
    return s;
}

const TMLStringList* textTable()
{
    // Built once, at the first text asked for, and then kept for the rest of the run.
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        LngUnit::mlAddString(l, QStringLiteral("UnitMorvek100Win"), 0);
        LngUnit::mlAddString(l,
                             QString::fromUtf8("Die Eingabemaske ist nicht im Bearbeitungsmodus.#13#Bitte klicken "
                                               "Sie zuvor auf \"Ändern\" oder \"Neu\"."),
                             1);
        // The number beside a text is the id it is looked up by, so gaps (there is no 5 or 6) do
        // no harm, but a number in use must keep its meaning.
        const std::pair<int, const char*> texts[] = {
            {2, "eigene Anlage"},
            {3, "am Gebäude"},
            {4, "Eine Eingabe ist noch aktiv (gelbe Felder).#13#Bitte zunächst Speichern oder Abbrechen wählen."},
            {7, "Internet-Links wurden vom Administrator gesperrt."},
            {8, "Morvek  -  Schlüsselverwaltung    © Velmo Schließtechnik"},
            {9, "Export"},
            {10, "Der Datensatz wurde auf weitere %1 Datenbanken kopiert."},
            {11, "Bei folgenden Datenbanken ist die Kopie jedoch FEHLGESCHLAGEN ..."},
            {12, "Kopiervorgang fehlgeschlagen."},
            {13, "Datenbank öffnen"},
            {14, "Bitte beenden Sie zuerst die aktuelle Übergabe."},
            {15, "Dieser Datensatz wurde inzwischen an einem anderen Arbeitsplatz geändert.#13#Die Maske zeigt jetzt "
                 "den gespeicherten Stand."},
            {16, "Dieser Besitz wurde inzwischen an einem anderen Arbeitsplatz geändert. Es wurde nichts "
                 "gebucht.#13##13#%1 – %2: jetzt %3, zu buchen %4.#13##13#Die Seite zeigt jetzt den gespeicherten "
                 "Stand."},
            {17, "\"%1\" hängt nicht in \"%2\". Ein Schlüssel wird nur aus seinen eigenen Schränken ausgegeben und in "
                 "sie zurückgenommen; diese Übergabe wurde nicht gebucht."},
        };
        for (const auto& [number, text] : texts)
            LngUnit::mlAddString(l, QString::fromUtf8(text), number);
        return l;
    }();
    return list;
}

void errorUnlessTerminating(const QString& text)
{
    if (!terminating())
        MsgDlgUnit::showError(text);
}

bool g_waitShown = false;

// The page control is disabled before messages are processed below, and only closeWaitMessage
// enables it again. Each action that shows a wait text must therefore end with that call; several
// texts in a row need just one.
platform::WaitPanel* showWaitText(const QString& text)
{
    if (services().setPageControlEnabled)
        services().setPageControlEnabled(false);
    platform::WaitPanel& panel = platform::waitPanel();
    // A further text replaces the one on screen: the panel is hidden first and shown again with
    // the new words.
    if (g_waitShown)
        panel.hide();
    panel.show(text, false);
    g_waitShown = true;
    // Lets the panel be painted before the caller's long work keeps the thread busy.
    platform::processMessagesGuarded();
    return &panel;
}

} // namespace

bool terminating()
{
    // Either source is enough; without an installed function the platform's answer alone counts.
    return platform::terminating() || (services().isTerminating && services().isTerminating());
}

void setMessageWindowServices(TMessageWindowServices s)
{
    // Replaces the whole set: a function left empty in s also drops the one installed before.
    services() = std::move(s);
}

// These numbers are separate from those of UnitMorvek100::getText: 7 is the notice about internet
// links here, but the printing panel's text there.
QString getText(int number)
{
    return LngUnit::mlStringById(textTable(), number).text;
}

QString getTextWithParam(int number, const QString& value)
{
    return LngUnit::mlStringByIdParam(textTable(), number, value).text;
}

// Line breaks are converted before the names go in, so a "#13#" inside a name is not converted
// here. With held 1 and wanted 3 the middle line ends in "jetzt 1, zu buchen 3."
void showHoldingChangedMessage(const QString& itemName, const QString& holderText, int32_t held, int32_t wanted)
{
    // One pass over the placeholders, so that a name holding "%2" stays as it is.
    errorUnlessTerminating(LngUnit::withLineBreaks(getText(16), LngUnit::LineBreak::Cr)
                               .arg(itemName, holderText, QString::number(held), QString::number(wanted)));
}

void showNotInCabinetMessage(const QString& itemName, const QString& cabinetName)
{
    errorUnlessTerminating(getText(17).arg(itemName, cabinetName));
}

void showFileBlockedMessage()
{
    // The refused write access has already said why, in the one message the user gets about it.
    if (AccessProtectUnit::refusalTold())
        return;
    errorUnlessTerminating(AccessProtectUnit::refusalText());
}

bool storeTakesChanges(const TMiniDB& db)
{
    // Names the states that take changes, so a state added to TMiniDB later refuses them until it
    // is listed here.
    return db.state() == TMiniDB::StateNormal || db.state() == TMiniDB::StateDemo;
}

bool refusedByStoreState(const TMiniDB& db)
{
    if (storeTakesChanges(db))
        return false;
    QString text;
    db.getAccessStateText(text);
    errorUnlessTerminating(text);
    return true;
}

bool takesUnrightedChange(const TMiniDB& db, bool quiet)
{
    if (RunStateUnit::runState().ChangesBlocked) {
        if (!quiet) {
            QString text;
            db.getAccessStateText(text);
            // The store may have no state text while changes are blocked for the whole program;
            // text 42 then stands in.
            errorUnlessTerminating(text.isEmpty() ? UnitMorvek100::getText(42) : text);
        }
        return false;
    }
    // refusedByStoreState shows its message by itself, so the quiet way has to ask
    // storeTakesChanges instead.
    return quiet ? storeTakesChanges(db) : !refusedByStoreState(db);
}

// The order of the tests gives the user a single message: a refused right first, then the store's
// state, and the blocked file only when neither explains the refusal. The reload comes last, once
// the access is granted.
bool reloadedUnderWriteAccess(TMiniDB& db, const TWriteAccess& access)
{
    // The access has told why already.
    if (access.refusedByRight())
        return false;
    if (refusedByStoreState(db))
        return false;
    if (!access.granted()) {
        // A refused place was told as such already; the file is not blocked by anyone.
        if (!db.placeRefused())
            showFileBlockedMessage();
        return false;
    }
    // Nothing is changed in an image that no longer stands for any file it could be saved to.
    return db.reloadDB() != 3 || !db.placeRefused();
}

void showCannotOpenDatabaseMessage()
{
    errorUnlessTerminating(UnitMorvek100::getText(151) + QLatin1Char('\r') + PgmSet().dataFolder);
}

void showPrintErrorMessage()
{
    errorUnlessTerminating(UnitMorvek100::getText(29));
}

void requireLogin()
{
    if (terminating())
        return;
    // Switched before the notice, so that the login page is already in place when the notice
    // appears.
    if (services().showLoginPage)
        services().showLoginPage();
    MsgDlgUnit::showInfo(UnitMorvek100::getText(30));
}

void showNameMissingMessage()
{
    errorUnlessTerminating(UnitMorvek100::getText(31));
}

void showFinishInputMessage()
{
    errorUnlessTerminating(UnitMorvek100::getText(32));
}

void showInternalErrorMessage(int errorNumber)
{
    // Only the low byte is shown: 300 appears as 44 and -1 as 255.
    errorUnlessTerminating(UnitMorvek100::getTextWithParam(33, QString::number(errorNumber & 0xFF)).text);
}

// Goes to the platform's dialogs directly, without asking terminating(), so it also shows while
// the program ends.
void showErrorMessage(const QString& text)
{
    platform::MessageRequest r;
    r.kind = platform::MessageKind::Error;
    r.caption = QStringLiteral("Error");
    r.text = text;
    platform::dialogs().showMessage(r);
}

void showNotInEditModeMessage()
{
    if (services().beep)
        services().beep();
    MsgDlgUnit::showInfo(getText(1));
}

// The box appears even when no link is found, so the caller should know beforehand that the record
// is still referred to.
void showLinkedRecordsError(TMiniDB& db, int64_t id)
{
    QString text = LngUnit::lngTextById(47) + QStringLiteral("\r\r");
    TItemList linked;
    db.getLinks(id, RecordClass::Catalogue, linked);
    for (int32_t i = 0; i < linked.count(); ++i) {
        const int64_t other = linked.get(i);
        // A record without a display text is listed by its name instead.
        QByteArray shown = db.getCachedDisplayText(other, false);
        if (shown.isEmpty())
            shown = db.getCachedName(other);
        text += QStringLiteral(" *  ") + QString::fromUtf8(shown) + QLatin1Char('\r');
    }
    const QByteArray name = db.getCachedName(id);
    if (!name.isEmpty())
        text += QLatin1Char('\r') + LngEnv()->translateText(QStringLiteral("Reason"), langEnglish).text +
                QStringLiteral(": ") + QString::fromUtf8(name);
    MsgDlgUnit::showError(text);
}

bool isValidRecordName(const QString& name, const QString& fieldCaption)
{
    const QString caption = LngEnv()->translateText(fieldCaption, langGerman).text;
    int textId = 0;
    // Counts UTF-8 bytes, not characters: 60 umlauts make 120 bytes and are refused. The length is
    // tested first, so a name that is too long and also holds "|" gets only the length warning.
    if (name.toUtf8().size() > 100)
        textId = 11;
    else if (name.contains(QLatin1Char('|')) || name.contains(QLatin1Char(';')))
        textId = 95;
    if (textId == 0)
        return true;
    MsgDlgUnit::showWarning(LngUnit::lngTextByIdParam(textId, caption));
    return false;
}

platform::WaitPanel* showWaitMessage()
{
    return showWaitText(UnitMorvek100::getText(45));
}
platform::WaitPanel* showPrintingMessage()
{
    return showWaitText(UnitMorvek100::getText(7));
}
platform::WaitPanel* showExportMessage()
{
    return showWaitText(UnitMorvek100::getText(154));
}
platform::WaitPanel* showBusyMessage(bool exporting)
{
    return exporting ? showExportMessage() : showPrintingMessage();
}

// May be called with no panel shown: the hide is skipped and the page control is enabled in any
// case.
void closeWaitMessage()
{
    if (g_waitShown)
        platform::waitPanel().hide();
    g_waitShown = false;
    if (services().setPageControlEnabled)
        services().setPageControlEnabled(true);
}

} // namespace UnitMorvek100Win
