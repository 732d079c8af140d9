/*
 * Builds the main window's menu from a static table and runs the commands chosen there.
 * buildMainMenu turns the table rows into actions, keeps them in m_actions under their names and
 * connects the handlers, so a name must be spelled alike in the table, the rights list and the
 * handlers. When a menu opens, its aboutToShow handler enables items by login, rights, page and
 * record. A shortcut can start a command without that step, so the handlers ask again before they
 * act. A typical handler passes a gate, asks the rights, settles pending edits, calls a service
 * window and then refreshes the pages.
 */
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContactUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/ImportServices.h"
#include "shell/InstallServices.h"
#include "shell/MorvekForm.h"
#include "shell/MorvekMain.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/ViewServices.h"
#include "shell/WaitPanelUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Sandboxes.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "store/UserCommandUnit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <algorithm>
#include <string_view>
#include <vector>

using shell::RecordPage;

namespace {

// The rights a main-menu command asks before it runs. The same entry refuses the command and decides whether its
// item is offered, so no item offered is refused for them.
struct TCommandRights
{
    // Must equal the item's name in MenuTree, because offerCommands finds the action by it and the
    // handlers pass the same text to allowed().
    const char* name;
    // The user needs every right listed. They are asked in this order, so the first one that fails
    // decides which refusal is shown.
    std::vector<TUserAuthIndex> rights;
    // A command that works through every record of its kinds (an import, a field of every record): a right
    // limited to the user's cabinets does not reach the records of the others.
    bool forEvery;
    // Of those, the rights under which the command judges each record by its cabinets as it comes to it (the
    // rows of a key import): limited to the user's cabinets, they let it start.
    std::vector<TUserAuthIndex> judgedByCabinet = {};
};

// The table is built on the first call and lives until the program ends, so references to its
// entries can be handed out freely.
const std::vector<TCommandRights>& commandRights()
{
    // ImportTransfer1 shows how the last two columns combine: UserCanEditPersons must reach every
    // record, while UserCanEditKeys is also in the cabinet list, so a key right limited to some
    // cabinets still lets the import start.
    static const std::vector<TCommandRights> table{
        {"ImportPlan1", {UserCanEditSystems, UserCanEditKeys}, true},
        {"ImportKWD1", {UserCanEditSystems, UserCanEditKeys}, true},
        {"ImportXML1", {UserCanEditSystems, UserCanEditKeys}, true},
        {"ImportKeys1", {UserCanEditKeys}, true, {UserCanEditKeys}},
        {"ImportPersons1", {UserCanEditPersons}, true},
        {"ImportDoors1", {UserCanEditDoors}, true},
        {"ImportTransfer1", {UserCanEditPersons, UserCanEditKeys}, true, {UserCanEditKeys}},
        {"ImportNew1", {UserCanEditSystems}, true},
        {"ImportInventoryTaking1", {UserCanEditSystems}, true},
        {"RandomData1", {UserCanEditSystems, UserCanEditPersons, UserCanEditKeys, UserCanEditDoors}, false},
        {"SpecialQuib1", {UserCanSettings}, false},
        {"DBAdmin1", {UserCanEditSystems}, true},
        {"DBExport1", {UserCanPrint}, false},
        {"ExportKeys1", {UserCanPrint}, false},
        {"ExportPersons1", {UserCanPrint}, false},
        {"ExportDoors1", {UserCanPrint}, false},
        {"ExportKeysAndHoldersExcel", {UserCanPrint}, false},
        {"KeysAndHoldersMenu1", {UserCanPrint}, false},
        {"ExportInventoryTemplate1", {UserCanPrint}, false},
        {"ChangeLog1", {UserCanPrint}, false},
        // The key stock is a list to print or export: its window opens under that right.
        {"KeyBox1", {UserCanPrint}, false},
        // The settings windows are the right to change texts and templates.
        {"Settings1", {UserCanTextSettings}, false},
        {"SettingsPrintTemplates1", {UserCanTextSettings}, false},
    };
    return table;
}

const TCommandRights& commandRightsOf(std::string_view name)
{
    // Comparing a string_view with the entry's name compares the characters, not the pointers, so
    // the caller's literal need not be the same object as the one in the table.
    for (const TCommandRights& command : commandRights())
        if (name == command.name)
            return command;
    // A name without an entry gets this one. Its list of rights is empty, so allowed() returns
    // true without asking anything: a command that needs a right has to be entered in the table
    // under its exact name.
    static const TCommandRights none{"", {}, false};
    return none;
}

// One test for both uses: allowed() calls it with quiet false so that a denial is told, and
// commandOffered hands it on with the quiet value that offers() picks.
bool isCommandDenied(const TCommandRights& command, TUserAuthIndex right, bool quiet)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    const auto& byCabinet = command.judgedByCabinet;
    // Stays true only for a command that works through every record and a right that is not judged
    // by cabinet. For ImportKeys1 the right is found in byCabinet, so this becomes false and the
    // milder isDeniedFor is asked; for ImportDoors1 the list is empty and isDeniedForEvery is
    // asked.
    const bool forEvery = command.forEvery && std::find(byCabinet.begin(), byCabinet.end(), right) == byCabinet.end();
    return forEvery ? auth.isDeniedForEvery(right, quiet) : auth.isDeniedFor(right, 0, quiet);
}

// Each right of the command asked in turn: the first denial shows its own message and stops the command.
bool allowed(std::string_view name)
{
    const TCommandRights& command = commandRightsOf(name);
    for (TUserAuthIndex right : command.rights)
        if (isCommandDenied(command, right, false))
            return false;
    return true;
}

// The menu's side of allowed(): it walks the same entry through the same isCommandDenied, so a
// change to a command's rights reaches the item and the run together.
bool commandOffered(const TCommandRights& command)
{
    // The login is tested before the rights, so a command with an empty list of rights would still
    // not be offered while nobody is logged in.
    if (!RunStateUnit::runState().LoggedIn)
        return false;
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    // The lambda holds the loop's right by reference and is therefore good for this pass of the
    // loop only.
    for (TUserAuthIndex right : command.rights)
        if (!auth.offers(right, [&](bool quiet) { return isCommandDenied(command, right, quiet); }))
            return false;
    return true;
}

// Bits that are tested one by one with &, so a row may combine them. They give the state an item
// starts with; the handlers that run when a menu opens change visibility and enabling later.
enum Flags : int
{
    None = 0,
    Hidden = 1,
    // For an item that stays disabled until a menu handler decides about it; Edit1Click does so
    // for the two rows that carry it.
    Off = 2,
    // Makes the item checkable and nothing more. No exclusive action group is formed, so the marks
    // are right only because Sort1Click sets them when the menu opens.
    Radio = 4,
};

// One row of the menu table. A row must stand below the row of its parent, because buildMainMenu
// looks the parent up among the menus made so far and skips the row if it is not there.
struct TMenuItem
{
    const char* parent;
    const char* name;
    // Read as UTF-8 because of the umlauts, unlike the names and shortcuts, which are read as
    // Latin-1 and should stay plain ASCII.
    const char* caption;
    // A key text that QKeySequence can parse, or empty for none. It is applied to plain items
    // only; a row that becomes a menu ignores it.
    const char* shortcut;
    int flags;
};

// The menu tree as designed; captions are the German design texts. An item whose parent is empty is a top-level
// menu; a parent that is an item makes that item a sub-menu.
const TMenuItem MenuTree[] = {
    {"", "File1", "Datei", "", None},
    {"File1", "SelDBFile1", "Datenbank auswählen ...", "", None},
    {"File1", "Sandbox1", "Sandkasten ...", "", None},
    {"File1", "Import1", "Importieren ...", "", None},
    {"Import1", "ImportPlan1", "Excel-Schließplan importieren ...", "", None},
    {"Import1", "ImportKWD1", "KWD-Datei importieren ...", "", None},
    {"Import1", "ImportXML1", "XML-Datei importieren ...", "", None},
    {"Import1", "ImportBigKey1", "Big-Key importieren ...", "", Hidden},
    {"Import1", "ImportKeys1", "Schlüssel importieren ...", "", None},
    {"Import1", "ImportPersons1", "Personen importieren ...", "", None},
    {"Import1", "ImportDoors1", "Türen importieren ...", "", None},
    {"Import1", "ImportTransfer1", "Schlüsselübergabe importieren ...", "", None},
    {"Import1", "ImportNew1", "Individueller Import ...", "", None},
    {"Import1", "ImportInventoryTaking1", "Inventur-Zahlen importieren ...", "", None},
    {"Import1", "ImportShowBooking1", "Änderungsprotokolle anzeigen", "", None},
    {"Import1", "RandomData1", "Daten automatisiert erzeugen ...", "", None},
    {"Import1", "SPECIALWEMO1", "WEMO SPECIAL ...", "", Hidden},
    {"Import1", "CheckForDuplicateExtIDs1", "Auf doppelte Ext.IDs prüfen ...", "", Hidden},
    {"Import1", "SpecialQuib1", "Abteilung und Nr. tauschen", "", None},
    {"Import1", "SpecialEmptyAllAustritt1", "Mitarbeiter-Feld \"Austritt\" löschen ...", "", Hidden},
    {"File1", "Export1", "Exportieren ...", "", None},
    {"Export1", "DBExport1", "Datenbank exportieren ...", "", None},
    {"Export1", "ExportDoors1", "Türen exportieren ...", "", None},
    {"Export1", "ExportKeys1", "Schlüssel exportieren ...", "", None},
    {"Export1", "ExportPersons1", "Personen exportieren ...", "", None},
    {"Export1", "ExportPersonsAndKeys1", "Personen und Schlüssel exportieren (.csv)", "", Hidden},
    {"Export1", "ExportKeysAndHolders1", "Schlüssel und Besitzer exportieren (.xml)", "", Hidden},
    {"Export1", "ExportKeysAndHoldersExcel", "Schlüssel und Besitzer exportieren ...", "", None},
    {"Export1", "Relations2", "Beziehungen ...", "", None},
    {"Export1", "ExportInventoryTemplate1", "Inventur-Vorlage exportieren ...", "", None},
    {"Export1", "PersonenAussentuerencsv1", "C:\\PersonenAussentueren.xls", "", Hidden},
    {"Export1", "CopyRawDS1", "Roh-Datensatz in Zwischenablage kopieren", "", Hidden},
    {"File1", "Print1", "Drucken ...", "Ctrl+P", None},
    {"File1", "InstallPgmMenu", "Programm installieren ...", "", None},
    {"File1", "Logout1", "Abmelden", "F10", None},
    {"File1", "FileClosePgm", "Programm beenden", "", None},
    {"", "Edit1", "Bearbeiten", "", None},
    {"Edit1", "New1", "Neu", "Ctrl+N", None},
    {"Edit1", "NewBunch1", "Neues Schlüsselbund", "", None},
    {"Edit1", "Ed1", "Ändern", "Ctrl+E", None},
    {"Edit1", "Dup1", "Duplizieren", "Ctrl+D", None},
    {"Edit1", "Save1", "Speichern", "Ctrl+S", None},
    {"Edit1", "defectCyl1", "Zylinder ausmustern ...", "", Off},
    {"Edit1", "LinkToExtraDB1", "Verknüpfung zu anderer Datenbank ...", "", Off},
    {"Edit1", "Seek1", "erweiterte Suche ...", "Ctrl+F", None},
    {"Edit1", "Mem1", "Datensatz merken (zum Warenkorb)", "Ctrl+M", None},
    {"Edit1", "AddLinkedFile1", "Mit Datei verknüpfen ...", "", None},
    {"Edit1", "ShowLinkedFiles1", "Verknüpfte Dateien anzeigen ...", "", None},
    {"Edit1", "Users1", "Benutzer ...", "", None},
    {"Edit1", "Keysystems1", "Schließanlagen ...", "", None},
    {"Edit1", "EditCylinders1", "Schließzylinder ...", "", None},
    {"Edit1", "EditCabinets1", "Schlüsselschränke ...", "", None},
    {"Edit1", "SpecialFunctions1", "Spezialfunktionen ...", "", None},
    {"Edit1", "MassRename1", "Massenumbenennung ...", "", None},
    {"Edit1", "Settings1", "Einstellungen ...", "", None},
    {"Edit1", "SettingsPrintTemplates1", "Druckvorlagen bearbeiten ...", "", None},
    {"", "Transfer1", "Übergabe", "", Hidden},
    {"Transfer1", "Issue1", "Schlüsselausgabe", "", None},
    {"Transfer1", "SpindIssue1", "Spindschlüssel ausgeben (Personal-Nr. als Schlüssel)", "", None},
    {"Transfer1", "SpindReturn1", "Spindschlüssel Rücknahme", "", None},
    {"", "View1", "Ansicht", "", None},
    {"View1", "Navigation1", "Navigation ...", "", Hidden},
    {"View1", "Refresh1", "Aktualisieren (Netzwerk)", "F5", None},
    {"View1", "ShowMem2", "Gemerkte Datensätze / Warenkorb", "", None},
    {"View1", "ViewBuildings1", "Gebäude", "", None},
    {"View1", "ViewCylinders1", "Schließzylinder", "", None},
    {"View1", "ViewGroups1", "Schließgruppen", "", None},
    {"View1", "ViewDoors1", "Türen", "", None},
    {"View1", "ViewCabinets1", "Schlüsselschränke", "", None},
    {"View1", "ViewTransfer1", "Übergabe", "", None},
    {"View1", "ViewLimits1", "Fristen", "", None},
    {"View1", "ViewHistory1", "Protokoll", "", None},
    {"View1", "ViewUsers1", "Benutzer", "", None},
    {"", "Sort1", "Sortierung", "", None},
    {"Sort1", "SortName1", "nach Bezeichnung", "", Radio},
    {"Sort1", "SortLock1", "nach Schließung", "", Radio},
    {"Sort1", "SortPos1", "nach Position", "", Radio},
    {"Sort1", "SortNotAdjust1", "nach Ziffernfolge  1, 10, 11, 2, 3", "", Radio},
    {"Sort1", "SortAdjust1", "nach Zahlenwert   1, 2, 3, 10, 11", "", Radio},
    {"", "ExtraFenster1", "Extrafenster", "", None},
    {"ExtraFenster1", "Barcode1", "Suche mittels Barcode ...", "F4", None},
    {"ExtraFenster1", "KeyBox1", "Bestandsliste ...", "F6", None},
    {"ExtraFenster1", "KeysAndHoldersMenu1", "Schlüssel und Besitzer ...", "", None},
    {"ExtraFenster1", "Plan1", "Schließplan ...", "F7", None},
    {"ExtraFenster1", "Floorplan1", "Grundriss ...", "F8", None},
    {"ExtraFenster1", "Navigation2", "Navigation ...", "", Hidden},
    {"ExtraFenster1", "Relations1", "Beziehungen ...", "", None},
    {"ExtraFenster1", "ChangeLog1", "Detailliertes Bearbeitungsprotokoll ...", "", None},
    {"ExtraFenster1", "ShowMem1", "Gemerkte Datensätze / Warenkorb ...", "F9", None},
    {"ExtraFenster1", "DBAdmin1", "Datenbank-Editor ...", "", Hidden},
    {"", "Fenster2", "Fenster", "", None},
    {"Fenster2", "SmallWinSize1", "Fenster verkleinern", "", None},
    {"Fenster2", "OptWinSize1", "Optimale Größe", "", None},
    {"Fenster2", "WinForeground1", "Fenster immer im Vordergrund", "", None},
    {"Fenster2", "Screenshot1", "Screenshot speichern unter ...", "", None},
    {"", "Language1", "Sprache", "", None},
    {"", "Help1", "Anleitung", "", None},
    {"Help1", "HelpInstructionsOnline1", "Webseite: Anleitung", "", None},
    {"Help1", "HelpPDF1", "Anleitung als PDF-Datei", "", Hidden},
    {"Help1", "HomepageInstallTips2", "Webseite: Setup-Hinweise (PDF)", "", None},
    {"Help1", "HelpF1", "Hilfe", "F1", None},
    {"Help1", "TransferHelp1", "Hilfe zur Übergabe", "", None},
    {"Help1", "DemoTourStart1", "Demo-Tour starten", "", None},
    {"", "Support1", "Info", "", None},
    {"Support1", "Kontakt1", "Info und Kontakt ...", "F2", None},
    {"Support1", "DemoTour1", "Demo-Tour ...", "", None},
    {"Support1", "HomepageInstallTips1", "Webseite: Setup-Hinweise (PDF)", "", None},
    {"Support1", "UpdateHomepage1", "Webseite: Updates", "", None},
    {"Support1", "Prices2", "Webseite: Preisliste", "", None},
    {"Support1", "DeadlineCheckToAutostart1", "Fristenprüfung in den Autostart legen", "", None},
    {"Support1", "ErrMsgMenu", "Fehlermeldungen anzeigen ...", "", Hidden},
};

// Pages whose record frames run the menu's page commands.
bool runsPageCommands(int page)
{
    // More hangs on this list than the four page commands: Edit1Click uses it to offer the mass
    // renaming, and keyPressEvent to find the frame whose edit Escape cancels. The transfer,
    // limits and history pages fall to the default.
    switch (page) {
    case shell::pgBuildings:
    case shell::pgDoors:
    case shell::pgCyls:
    case shell::pgGroups:
    case shell::pgKeys:
    case shell::pgCabinet:
    case shell::pgPersons:
    case shell::pgUsers:
        return true;
    default:
        return false;
    }
}

// Pages whose File > Print prints their list.
bool printsList(int page)
{
    // Not the same set as runsPageCommands: limits and history can be printed although they take
    // no record commands, while groups, cabinets and users take record commands but print nothing
    // here. File1Click and Print1Click both ask this list, so the item and its run agree.
    switch (page) {
    case shell::pgBuildings:
    case shell::pgDoors:
    case shell::pgCyls:
    case shell::pgKeys:
    case shell::pgPersons:
    case shell::pgLimits:
    case shell::pgHistory:
        return true;
    default:
        return false;
    }
}

// For items whose right is not in the command table, such as Print1 and defectCyl1. Without a
// login the answer is false before any right is looked at.
bool offered(TUserAuthIndex right)
{
    return RunStateUnit::runState().LoggedIn && UserAuthUnit::CurrentUserAuth().offersFor(right, 0);
}

// The commands that need nothing but a login (canRunMenuCommand asks for one and refuses without), offered only
// while somebody is logged in.
const char* const LoginCommands[] = {"Sandbox1",      "ImportShowBooking1",
                                     "Relations2",    "Seek1",
                                     "Users1",        "EditCylinders1",
                                     "EditCabinets1", "ShowMem2",
                                     "Barcode1",      "Plan1",
                                     "Floorplan1",    "Relations1",
                                     "ShowMem1",      "DemoTourStart1",
                                     "DemoTour1",     "DeadlineCheckToAutostart1"};

// No long action lets the window breathe and the store holds no unfinished work.
bool idlePlus()
{
    // The depth is tested first, so open edits are not checked while messages are being pumped
    // inside a running action. SpecialQuib1Click, for example, pumps in the middle of its loop,
    // when the store is half changed, and no command that asks here may start then.
    return platform::processMessagesDepth() == 0 && !UnitMorvek100Win::checkOpenEdits();
}

TMiniDB* loadedStore()
{
    // May be null; the callers in this unit test the pointer before they use it.
    return UnitMorvek100::openMainDB();
}

} // namespace

// Gives null for an unknown name. Most callers use the result at once, so the literal they pass
// must be a row of MenuTree that really became an action.
QAction* TMorvekForm::menuAction(const QString& name) const
{
    return m_actions.value(name);
}

// Works in a fixed order: first the table loop fills menus and m_actions, then the handlers are
// connected by looking their actions up. A connection or setCheckable placed before the loop would
// find a null action.
void TMorvekForm::buildMainMenu()
{
    // Needed during building only. The handlers that outlive this method capture the menu pointers
    // themselves, not this map.
    QHash<QString, QMenu*> menus;
    for (const TMenuItem& item : MenuTree) {
        const QString name = QString::fromLatin1(item.name);
        const QString caption = QString::fromUtf8(item.caption);
        QAction* action = nullptr;
        if (item.parent[0] == '\0') {
            QMenu* menu = MainMenu1->addMenu(caption);
            menu->setObjectName(name);
            menus.insert(name, menu);
            // The action that stands for the menu in the menu bar. Through it a whole menu takes
            // the flags of its row, which is how Transfer1 is hidden together with its items.
            action = menu->menuAction();
        } else {
            // A plain item is not entered in menus, so a row that names one as its parent finds
            // nothing here and is dropped without a message.
            QMenu* parent = menus.value(QString::fromLatin1(item.parent));
            if (!parent)
                continue;
            // Import1 and Export1 are the only rows below the top level that become menus, and
            // they are named here, not recognised by having children. A new sub-menu has to be
            // added to this condition, or its rows are skipped above.
            if (item.parent == std::string_view("File1") &&
                (name == QLatin1String("Import1") || name == QLatin1String("Export1"))) {
                QMenu* sub = parent->addMenu(caption);
                sub->setObjectName(name);
                menus.insert(name, sub);
                action = sub->menuAction();
            } else {
                action = parent->addAction(caption);
                if (item.shortcut[0] != '\0')
                    action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
                // For the Radio rows 4 & 4 is not zero, so they become checkable; the others are
                // made uncheckable here, and some, such as ViewDoors1 and WinForeground1, are made
                // checkable further down.
                action->setCheckable((item.flags & Radio) != 0);
            }
        }
        action->setObjectName(name);
        // ImportBigKey1 has flag 1, so it exists but is not shown; defectCyl1 has flag 2, so it is
        // shown but disabled. Hidden actions are stored too and can be looked up like the rest.
        action->setVisible((item.flags & Hidden) == 0);
        action->setEnabled((item.flags & Off) == 0);
        // Shortcuts reach the items while the menu bar is hidden or the item sits in a closed menu.
        addAction(action);
        // The map holds one action for a name, and a second row with the same name would replace
        // the first. A command that appears in two menus therefore has two names, such as
        // Relations1 and Relations2.
        m_actions.insert(name, action);
    }
    // The connection has this form as its context, so it ends with the form. The signal carries
    // the checked state, which a handler may take as a bool, as WinForeground1 does, or leave out.
    const auto on = [this](const char* name, auto handler) {
        connect(m_actions.value(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    on("New1", [this] { pageCommand('N'); });
    on("Ed1", [this] { pageCommand('E'); });
    on("Dup1", [this] { pageCommand('D'); });
    on("Save1", [this] { pageCommand('S'); });
    on("Print1", [this] { Print1Click(); });
    on("Logout1", [this] { Logout1Click(); });
    on("FileClosePgm", [this] {
        if (idlePlus())
            close();
    });
    // Reloading comes before refreshing, since the pages show what the store holds. No login is
    // asked here, only that nothing is running or being edited.
    on("Refresh1", [] {
        if (!idlePlus())
            return;
        if (TMiniDB* db = loadedStore()) {
            db->reloadDB();
            UnitMorvek100Win::refreshAllPages(false);
        }
    });
    // The pages whose tabs the View menu can show and hide. Keys and persons are missing from the
    // list, so their tabs have no toggle here.
    const std::pair<const char*, int> viewItems[] = {
        {"ViewBuildings1", shell::pgBuildings}, {"ViewCylinders1", shell::pgCyls},
        {"ViewGroups1", shell::pgGroups},       {"ViewDoors1", shell::pgDoors},
        {"ViewCabinets1", shell::pgCabinet},    {"ViewTransfer1", shell::pgTransfer},
        {"ViewLimits1", shell::pgLimits},       {"ViewHistory1", shell::pgHistory},
        {"ViewUsers1", shell::pgUsers}};
    for (const auto& [name, page] : viewItems) {
        m_actions.value(QString::fromLatin1(name))->setCheckable(true);
        // The init capture copies the page number: page is a structured binding of the loop, and a
        // copy is needed because the handler runs long after the loop has ended.
        on(name, [page = page] {
            if (UnitMorvek100Win::canRunMenuCommand())
                UnitMorvek100Win::toggleViewTab(page, true);
        });
    }
    // viewItems is captured by value because the local array is gone by the time the menu opens.
    connect(menus.value(QStringLiteral("View1")), &QMenu::aboutToShow, this, [this, viewItems] {
        const TUserAuthArray& rights = UserAuthUnit::CurrentUserAuth().rights;
        const bool blocked = RunStateUnit::runState().ChangesBlocked;
        const bool loggedIn = RunStateUnit::runState().LoggedIn;
        for (const auto& [name, page] : viewItems) {
            QAction* item = m_actions.value(QString::fromLatin1(name));
            // A click flips the mark of a checkable action even when the command is then refused,
            // so the mark is set anew from the tab's real state at each opening.
            item->setChecked(PageControl->isTabVisible(page));
            item->setEnabled(loggedIn && UnitMorvek100Win::offersPage(page, rights, blocked));
        }
        offerLoginCommands();
        QAction* basket = menuAction(QStringLiteral("ShowMem2"));
        basket->setCheckable(true);
        basket->setChecked(shell::toolServices().basketShown());
    });
    // The numbers 0, 2 and 1 are the compare modes that sortCommand stores. The negative ones lie
    // outside that range and switch between digit order and numeric order without touching the
    // mode.
    on("SortName1", [this] { sortCommand(0); });
    on("SortLock1", [this] { sortCommand(2); });
    on("SortPos1", [this] { sortCommand(1); });
    on("SortNotAdjust1", [this] { sortCommand(-1); });
    on("SortAdjust1", [this] { sortCommand(-2); });
    connect(menus.value(QStringLiteral("Sort1")), &QMenu::aboutToShow, this, &TMorvekForm::Sort1Click);
    connect(menus.value(QStringLiteral("File1")), &QMenu::aboutToShow, this, &TMorvekForm::File1Click);
    connect(menus.value(QStringLiteral("Edit1")), &QMenu::aboutToShow, this, &TMorvekForm::Edit1Click);
    for (const char* name : {"Help1", "Support1"})
        connect(menus.value(QLatin1String(name)), &QMenu::aboutToShow, this, [this] { offerLoginCommands(); });
    // These are the menus where opening may leave an item with a shortcut disabled. Help1 and
    // Support1 hold F1 and F2 as well, but offerLoginCommands touches neither of those two items,
    // so they need no undoing.
    for (const char* name : {"File1", "Edit1", "View1", "ExtraFenster1"}) {
        QMenu* menu = menus.value(QLatin1String(name));
        connect(menu, &QMenu::aboutToHide, this, [this, menu] { menuClosed(menu); });
    }

    on("SmallWinSize1", [this] {
        // Leaves the maximized state first, so that the size below is given to the normal window.
        if (isMaximized())
            showNormal();
        resize(795, 583);
    });
    on("OptWinSize1", [this] { BasicsWinUnit::placeFormCentered(this, 1350, 1130, 0); });
    m_actions.value(QStringLiteral("WinForeground1"))->setCheckable(true);
    on("WinForeground1", [this](bool onTop) {
        // The window goes back to its normal state before it is pinned, so that a maximized window
        // does not stay on top of the whole screen.
        if (onTop && (isMaximized() || isMinimized()))
            showNormal();
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        // Changing a window flag hides the window in Qt, so it has to be shown again, both when
        // the flag is set and when it is cleared.
        show();
    });
    on("Screenshot1", [this] { Screenshot1Click(); });
    on("SpecialQuib1", [this] { SpecialQuib1Click(); });

    // Commands that call one window of another part of the program after the gate.
    using UnitMorvek100Win::canRunMenuCommand;
    on("Mem1", [] {
        if (canRunMenuCommand())
            UnitMorvek100Win::rememberCurrentRecord();
    });
    // Both items toggle the same basket. Their marks are not kept in step here; each is read from
    // basketShown() when its menu opens.
    for (const char* basket : {"ShowMem1", "ShowMem2"})
        on(basket, [] {
            if (canRunMenuCommand())
                shell::toolServices().toggleBasket();
        });
    on("KeyBox1", [] {
        if (canRunMenuCommand())
            shell::toolServices().showKeyStock();
    });
    on("Keysystems1", [] {
        if (canRunMenuCommand())
            shell::toolServices().editKeySystemNames();
    });
    for (const char* relations : {"Relations1", "Relations2"})
        on(relations, [] {
            if (canRunMenuCommand())
                shell::viewServices().showRelations();
        });
    on("Barcode1", [] {
        if (!canRunMenuCommand())
            return;
        // An id of 0 means that no record came back from the window, and the current page is left
        // as it is.
        if (const int64_t id = shell::toolServices().showBarcodeWindow(0); id != 0)
            UnitMorvek100Win::gotoRecord(id, true);
    });
    on("RandomData1", [] {
        if (canRunMenuCommand() && allowed("RandomData1"))
            shell::toolServices().showDemoDataDialog();
    });
    on("SpecialFunctions1", [] {
        // The gate comes first, so a user who may not run the command is not asked about his
        // pending edit.
        if (!canRunMenuCommand() || UnitMorvek100Win::checkEditPending())
            return;
        shell::toolServices().showSpecialFunctions();
        UnitMorvek100Win::refreshIfCountChanged();
    });
    on("MassRename1", [] {
        if (!canRunMenuCommand() || UnitMorvek100Win::checkEditPending())
            return;
        if (shell::toolServices().showMassRename())
            UnitMorvek100Win::refreshAllPages(false);
    });
    on("DBAdmin1", [] {
        if (!canRunMenuCommand() || UnitMorvek100Win::checkEditPending())
            return;
        // The reload stands before the window opens, so that the editor starts from the current
        // records. Pages are refreshed only when the window reports true.
        UnitMorvek100Win::reloadDBIfChanged();
        if (allowed("DBAdmin1") && shell::toolServices().showDatabaseAdmin())
            UnitMorvek100Win::refreshAllPages(false);
    });
    // Does not use the common gate: open edits end the command, and a missing login leads to
    // requireLogin instead.
    on("ImportShowBooking1", [] {
        if (UnitMorvek100Win::checkOpenEdits())
            return;
        if (!RunStateUnit::runState().LoggedIn) {
            UnitMorvek100Win::requireLogin();
            return;
        }
        shell::importServices().showBookings();
    });
    on("NewBunch1", [this] {
        // A hidden keys tab ends the command without a message, since the new record could not be
        // shown there.
        if (!canRunMenuCommand() || !PageControl->isTabVisible(shell::pgKeys))
            return;
        switchToPage(shell::pgKeys, true);
        // The frame is fetched after the switch and may still be null. A bunch is made by the keys
        // page, which is why its class is passed.
        if (RecordPage* keys = UnitMorvek100Win::getFrameOfPage(shell::pgKeys))
            keys->newRecord(RecordClass::Bunch);
    });
    on("Users1", [this] {
        if (!canRunMenuCommand())
            return;
        switchToPage(shell::pgUsers, true);
        RecordPage* users = UnitMorvek100Win::getFrameOfPage(shell::pgUsers);
        // The user's own record is shown only if the page is free: while it is being used to pick
        // a record or holds an unfinished input, it is merely brought to the front.
        if (users && !users->pickMode() && !users->isEditing())
            users->showRecord(RunStateUnit::runState().LoggedUserId);
    });
    on("DeadlineCheckToAutostart1", [] {
        if (!UnitMorvek100Win::canRunMenuCommand())
            return;
        const QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
        // The autostart folder below the user's configuration folder, which desktops following the
        // XDG convention read at login. If Qt finds no configuration folder, the path stays empty
        // and the error below is shown.
        const QString folder = config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
        // The text ends in a colon, which no file name holds.
        const QString name = UnitMorvek100Win::shortcutNameOf(LngUnit::lngTextById(17));
        // Both parts are tested before the shortcut is created, so createShortcut is not called
        // with an empty folder or name.
        if (!folder.isEmpty() && !name.isEmpty() &&
            UnitMorvek100Win::createShortcut(PgmSet().exeFile, {QStringLiteral("DeadlineCheck")}, folder, name)) {
            MsgDlgUnit::showInfo(Unit1::getText(12));
            return;
        }
        // The error names the full path of the shortcut, or just the folder when no usable name
        // came from the text.
        MsgDlgUnit::showError(Unit1::getTextParam(
            45, name.isEmpty() ? folder : QDir(folder).filePath(UnitMorvek100Win::shortcutFileName(name))));
    });
    // Comes last because it looks up actions and menus that the table loop must have made.
    connectServiceCommands(menus);
}

// Swaps two fields of every person in one bracket of updates. The order carries the rules: ask the
// user, get write access, make sure nobody else holds a lock, reload, swap, close the bracket,
// release the access, then refresh and report.
void TMorvekForm::SpecialQuib1Click()
{
    if (!UnitMorvek100Win::canRunMenuCommand() || !allowed("SpecialQuib1"))
        return;
    const QString question = QString::fromUtf8("Alle Mitarbeiter-Felder \"Abteilung\" und \"Nr.\" tauschen?");
    if (MsgDlgUnit::askYesCancel(LngEnv()->translateText(question, langGerman).text) != platform::drYes)
        return;
    TMiniDB* db = loadedStore();
    if (!db)
        return;
    // Every person is rewritten and saved: the window tells to wait meanwhile, and is free again before any answer.
    std::unique_ptr<TWaitPanel> panel = UnitMorvek100Win::showWaitPanelOn(this);
    // Handles waiting messages once, so that the panel can be painted before the work keeps the
    // window busy.
    platform::processMessagesGuarded();
    TWriteAccess access(*db, UserCanSettings);
    if (!access.granted()) {
        panel.reset();
        UnitMorvek100Win::showFileBlockedMessage();
        return;
    }
    QByteArray holder;
    // Without a lock table holder stays empty and the command goes on, as it does when no other
    // holder is found.
    if (db->itemLocks())
        db->itemLocks()->getOtherLockHolder(holder);
    if (!holder.isEmpty()) {
        // Released before the message opens, so that other users are not kept from writing while
        // it waits for an answer.
        access.release();
        panel.reset();
        MiniDBUnit::showExclusiveAccessRefused(holder);
        return;
    }
    // Read again while the write access is held, so the swap starts from what others saved last
    // and not from an older state in memory.
    db->reloadDB();
    // Declared outside the block because the result is reported only after the bracket has ended
    // and the access has been released.
    bool saved = false;
    {
        TUpdateBracket bracket(*db);
        TItemList persons;
        // The ids are collected before the first change, so the loop does not walk a list that its
        // own writes could alter.
        db->getIdsOfClass(RecordClass::Person, &persons);
        for (int i = 0; i < persons.count(); ++i) {
            // Messages are handled at i = 0, 128, 256 and so on, three times for 300 persons. That
            // keeps the window alive without slowing down every step.
            if (i % 128 == 0)
                platform::processMessagesGuarded();
            const int64_t id = persons.get(i);
            // Both values are read before either is written; otherwise the second write would copy
            // the new value back. A person with Abt "Lager" and Nr "17" ends with Abt "17" and Nr
            // "Lager", and running the command again restores the first state.
            const QString department = db->getValueW(id, QByteArrayLiteral("Abt"));
            const QString number = db->getValueW(id, QByteArrayLiteral("Nr"));
            db->setValueW(id, QByteArrayLiteral("Abt"), number);
            db->setValueW(id, QByteArrayLiteral("Nr"), department);
        }
        // Closed by hand and not left to the end of the block, because the result is needed to
        // decide whether success is reported.
        saved = bracket.close();
    }
    access.release();
    panel.reset();
    // The pages are refreshed after a failed save too, since they should show what the store holds
    // now.
    UnitMorvek100Win::refreshAllPages(false);
    // A failed save was told by the store.
    if (saved)
        MsgDlgUnit::showInfo(LngEnv()->translateText(QStringLiteral("Fertig"), langGerman).text);
}

QImage TMorvekForm::pageAreaPicture()
{
    // The smallest rectangle that covers both the pages and Bevel1, so the picture leaves out the
    // menu bar and whatever else lies outside the two.
    const QRect area = PageControl->geometry().united(Bevel1->geometry());
    // RGB888 has no alpha channel, which suits the JPEG that Screenshot1Click writes.
    return grab(area).toImage().convertToFormat(QImage::Format_RGB888);
}

void TMorvekForm::Screenshot1Click()
{
    if (platform::processMessagesDepth() != 0)
        return;
    // Taken before the file dialog opens, so the dialog cannot appear in the picture and later
    // changes of the window do not matter.
    const QImage picture = pageAreaPicture();
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.title = menuAction(QStringLiteral("Screenshot1"))->text();
    request.defaultExt = QStringLiteral("jpg");
    request.filter = QStringLiteral("JPEG|*.jpg");
    // Goes in as the proposed name and comes back as the chosen path, which is why it is tested
    // again after the dialog.
    request.fileName = QStringLiteral("Screenshot Morvek");
    if (!platform::dialogs().runFileDialog(request) || request.fileName.isEmpty())
        return;
    platform::processMessagesGuarded();
    ContentFrameUnit::saveBitmapAsJpeg(picture, 0, request.fileName);
}

// Shared by pageCommand and Edit1Click, so the menu item and its shortcut follow one rule. Doors
// and cylinders can be duplicated whatever is shown there; on the keys page the frame decides, and
// a missing frame means no.
bool TMorvekForm::canDuplicateOnActivePage() const
{
    switch (PageControl->currentIndex()) {
    case shell::pgDoors:
    case shell::pgCyls:
        return true;
    case shell::pgKeys: {
        RecordPage* keys = UnitMorvek100Win::getFrameOfPage(shell::pgKeys);
        return keys && keys->canDuplicate();
    }
    default:
        return false;
    }
}

void TMorvekForm::pageCommand(char letter)
{
    if (!UnitMorvek100Win::canRunMenuCommand())
        return;
    // Ctrl+D on a page that cannot duplicate ends here quietly, whereas a letter that the frame
    // refuses makes sendFrameCommand beep.
    if (letter == 'D' && !canDuplicateOnActivePage())
        return;
    sendFrameCommand(letter);
}

void TMorvekForm::sendFrameCommand(char letter)
{
    // pageCommand has passed this gate already; it is asked again so that a direct call of this
    // method is held to the same rule.
    if (!UnitMorvek100Win::canRunMenuCommand())
        return;
    const int page = PageControl->currentIndex();
    // On a page without record commands the frame is not even looked up, and the null pointer
    // leads to the beep below.
    RecordPage* frame = runsPageCommands(page) ? UnitMorvek100Win::getFrameOfPage(page) : nullptr;
    if (!frame || !frame->runCommand(letter))
        QApplication::beep();
}

void TMorvekForm::Print1Click()
{
    if (!UnitMorvek100Win::canRunMenuCommand() || !m_switcher.current())
        return;
    const int page = PageControl->currentIndex();
    // Reached by Ctrl+P on pages where the menu would show the item disabled, so the user is told
    // why nothing is printed.
    if (!printsList(page)) {
        MsgDlgUnit::showInfo(Unit1::getText(14));
        return;
    }
    // The same method serves printing and exporting: false prints the list here, and the export
    // commands pass true.
    if (RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page))
        frame->printList(false);
}

void TMorvekForm::Logout1Click()
{
    if (!idlePlus())
        return;
    // With nobody logged in the item can mean leaving the program: it closes when there is no
    // register of clients or when the login page is already showing the choice of clients.
    // Otherwise it goes on to logout like a normal logout.
    if (!RunStateUnit::runState().LoggedIn) {
        // The cast gives null if the login page is missing or of another type, so login is tested
        // before it is used.
        auto* login = dynamic_cast<shell::LoginPage*>(loginPage());
        if (MandantUnit::clientsRegister().empty() || (login && login->clientChoiceShown())) {
            close();
            return;
        }
    }
    logout(false);
}

// Runs each time the File menu opens. The later calls overwrite what the earlier ones set, so
// restrictions that go beyond login or rights must follow the two shared offer methods.
void TMorvekForm::File1Click()
{
    const TRunState& run = RunStateUnit::runState();
    menuAction(QStringLiteral("SelDBFile1"))->setEnabled(!run.SandboxMode && !run.TimeTravelMode);
    menuAction(QStringLiteral("Sandbox1"))->setEnabled(!run.TimeTravelMode);
    // Disables the entry of the whole sub-menu, so the imports below it cannot be reached by mouse
    // while an earlier state is shown.
    menuAction(QStringLiteral("Import1"))->setEnabled(!run.TimeTravelMode);
    offerLoginCommands();
    // offerLoginCommands has just set this item by the login alone, so the time travel condition
    // has to be applied after it.
    menuAction(QStringLiteral("Sandbox1"))->setEnabled(run.LoggedIn && !run.TimeTravelMode);
    QAction* install = menuAction(QStringLiteral("InstallPgmMenu"));
    // Only a program file that carries its program files can install itself.
    if (MorvekMain::programSettings().hideInstallMenu || !shell::installServices().carriesProgramFiles())
        install->setVisible(false);
    // The same two modes make InstallPgmMenuClick refuse.
    install->setEnabled(!run.SandboxMode && !run.TimeTravelMode);
    offerCommands();
    const int page = PageControl->currentIndex();
    // Needs a page that prints, its frame and the right to print. The item has a shortcut, so
    // menuClosed enables it again when the menu closes and Print1Click then does its own checks.
    menuAction(QStringLiteral("Print1"))
        ->setEnabled(printsList(page) && UnitMorvek100Win::getFrameOfPage(page) && offered(UserCanPrint));
}

// Runs each time the Edit menu opens and works from two pointers: frame is the current page's
// frame and decides what is visible, while commands is null without a login or on a page without
// record commands and decides what is enabled.
void TMorvekForm::Edit1Click()
{
    const int page = PageControl->currentIndex();
    RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
    const bool loggedIn = RunStateUnit::runState().LoggedIn;
    // Each command is offered by the rule its run refuses by, so nothing offered here is refused.
    RecordPage* commands = loggedIn && runsPageCommands(page) ? frame : nullptr;
    for (const auto& [name, letter] : {std::pair{"New1", 'N'}, {"Ed1", 'E'}, {"Save1", 'S'}})
        menuAction(QLatin1String(name))->setEnabled(commands && commands->offersCommand(letter));
    menuAction(QStringLiteral("Dup1"))
        ->setEnabled(commands && canDuplicateOnActivePage() && commands->offersCommand('D'));
    QAction* bunch = menuAction(QStringLiteral("NewBunch1"));
    bunch->setVisible(page == shell::pgKeys && frame);
    bunch->setEnabled(page == shell::pgKeys && commands && commands->offersCommand('N'));
    // The users page takes record commands but is left out here, so users cannot be renamed in
    // bulk.
    menuAction(QStringLiteral("MassRename1"))
        ->setEnabled(loggedIn && runsPageCommands(page) && page != shell::pgUsers &&
                     shell::toolServices().offersMassRename());
    // The cylinders and cabinets only switch to their pages, which every user may read; the locking systems'
    // window opens for every user and tells one without the right that he may only look.
    offerLoginCommands();
    menuAction(QStringLiteral("Keysystems1"))->setEnabled(loggedIn && shell::toolServices().offersKeySystemNames());
    menuAction(QStringLiteral("SpecialFunctions1"))
        ->setEnabled(loggedIn && shell::toolServices().offersSpecialFunctions());
    const bool past = RunStateUnit::runState().TimeTravelMode;
    offerCommands();
    // Stands after offerCommands, which enables the two items by their rights. This loop only
    // takes the offer back in time travel mode and must not enable anything itself.
    for (const char* settings : {"Settings1", "SettingsPrintTemplates1"})
        if (past)
            menuAction(QLatin1String(settings))->setEnabled(false);
    QAction* retire = menuAction(QStringLiteral("defectCyl1"));
    retire->setVisible(page == shell::pgCyls && frame);
    // Retiring changes the cylinder under the right its command asks: editing the locking systems.
    retire->setEnabled(page == shell::pgCyls && frame && frame->currentId() != 0 && offered(UserCanEditSystems));
    QAction* link = menuAction(QStringLiteral("LinkToExtraDB1"));
    link->setVisible(page == shell::pgPersons && frame);
    // The order of the tests protects the call: frame is known to be set before currentId is
    // asked. The lines below put current first for the same reason, and id 0 means that no record
    // is selected.
    const bool current = loggedIn && frame && frame->currentId() != 0;
    link->setEnabled(page == shell::pgPersons && current &&
                     shell::viewServices().offersExtraDatabase(frame->currentId()));
    menuAction(QStringLiteral("AddLinkedFile1"))
        ->setEnabled(current && UserAuthUnit::CurrentUserAuth().offersToChange(frame->currentId()));
    menuAction(QStringLiteral("ShowLinkedFiles1"))->setEnabled(current);
    menuAction(QStringLiteral("Mem1"))->setEnabled(loggedIn && UnitMorvek100Win::offersRememberCurrentRecord());
}

// Sets the whole rights table at once, whichever menu is opening. It overwrites the enabled state,
// so a caller with stricter conditions has to apply them afterwards.
void TMorvekForm::offerCommands()
{
    for (const TCommandRights& command : commandRights())
        if (QAction* action = menuAction(QLatin1String(command.name)))
            action->setEnabled(commandOffered(command));
}

// Sets its items in all menus by the login alone. None of these names is also in the rights table,
// so this method and offerCommands can run in either order.
void TMorvekForm::offerLoginCommands()
{
    const TRunState& run = RunStateUnit::runState();
    for (const char* name : LoginCommands)
        menuAction(QLatin1String(name))->setEnabled(run.LoggedIn);
    // The help on handovers is shown on the handover page: offered to whom that page is open.
    menuAction(QStringLiteral("TransferHelp1"))
        ->setEnabled(run.LoggedIn &&
                     UnitMorvek100Win::offersPage(shell::pgTransfer, UserAuthUnit::CurrentUserAuth().rights,
                                                  run.ChangesBlocked));
}

// Undoes for shortcuts what opening the menu did: a disabled action does not react to its key. If
// Ctrl+E was disabled for lack of a record, it would stay dead after the user moved to one. Items
// without a shortcut keep their state until the menu opens again.
void TMorvekForm::menuClosed(QMenu* menu)
{
    // A shortcut reaches its command whether or not the menu was opened since the user, the page or the record
    // changed: the command itself refuses what is not allowed then, and says why.
    for (QAction* action : menu->actions())
        if (!action->shortcut().isEmpty())
            action->setEnabled(true);
}

// Sets marks, enabling and the position caption from the active page's record class. Class 0 means
// that nothing can be sorted: the items are then disabled and unmarked.
void TMorvekForm::Sort1Click()
{
    // A sort runs for a logged-in user only.
    const int c = RunStateUnit::runState().LoggedIn ? UnitMorvek100Win::getActivePageRecordClass() : 0;
    const auto cls = static_cast<size_t>(c);
    // The -1 equals none of the modes 0, 1 and 2 tested below, so no mark is set. It also keeps
    // the table from being read for class 0.
    const int mode = c == 0 ? -1 : UnitMorvek100::CompareModes[cls];
    QAction* adjust = menuAction(QStringLiteral("SortAdjust1"));
    QAction* notAdjust = menuAction(QStringLiteral("SortNotAdjust1"));
    adjust->setEnabled(c != 0);
    notAdjust->setEnabled(c != 0);
    adjust->setChecked(c != 0 && UnitMorvek100::NaturalSortFlags[cls] != 0);
    notAdjust->setChecked(c != 0 && UnitMorvek100::NaturalSortFlags[cls] == 0);
    QAction* byName = menuAction(QStringLiteral("SortName1"));
    byName->setEnabled(c != 0);
    byName->setChecked(mode == 0);
    QAction* byLock = menuAction(QStringLiteral("SortLock1"));
    // The classes named here and for the position item must match the ones sortCommand accepts, or
    // an enabled item would do nothing.
    byLock->setEnabled(c == 4 || c == 6);
    byLock->setChecked(mode == 2);
    QAction* byPos = menuAction(QStringLiteral("SortPos1"));
    byPos->setEnabled(c == 3 || c == 6);
    byPos->setChecked(mode == 1);
    // Built anew at each opening because the wording depends on the class: class 3 adds the
    // captions of cylinder and door in brackets, class 6 the cylinder alone, and the others keep
    // the plain text.
    QString caption = Unit1::getText(22);
    const QString cylinder = UnitMorvek100::getCylinderCaption().text;
    if (c == 3)
        caption += QStringLiteral(" (") + cylinder + QStringLiteral(", ") + UnitMorvek100::getDoorCaption().text +
                   QLatin1Char(')');
    else if (c == 6)
        caption += QStringLiteral(" (") + cylinder + QLatin1Char(')');
    byPos->setText(caption);
}

// Changes the sort setting of the active page's record class, not of the whole program. A refused
// choice returns from inside the switch, so pages are refreshed and settings saved only after an
// accepted one.
void TMorvekForm::sortCommand(int command)
{
    if (!UnitMorvek100Win::canRunMenuCommand())
        return;
    const int c = UnitMorvek100Win::getActivePageRecordClass();
    if (c == 0)
        return;
    const auto cls = static_cast<size_t>(c);
    // A reference into the shared table, so the assignments below take effect for the views at
    // once.
    uint8_t& mode = UnitMorvek100::CompareModes[cls];
    switch (command) {
    case 0:
        mode = 0;
        break;
    case 2:
        if (c != 4 && c != 6)
            return;
        // Choosing the active order again turns it off: mode 2 goes back to 0, sorting by name. On
        // the way in, the frame prepares its sort keys before the mode is set, so that the refresh
        // below finds them ready.
        if (mode != 2) {
            if (RecordPage* frame = UnitMorvek100Win::getFrameOfRecordClass(c))
                frame->prepareLockingSortKeys();
            mode = 2;
        } else {
            mode = 0;
        }
        break;
    case 1:
        if (c != 3 && c != 6)
            return;
        // A toggle like the one above: from mode 1 it goes back to 0, from 0 or 2 it goes to 1.
        mode = mode == 1 ? 0 : 1;
        break;
    default:
        // Reached by -1 and -2: -2 stores 1 for numeric order (1, 2, 3, 10, 11) and -1 stores 0
        // for digit order (1, 10, 11, 2, 3). The compare mode stays, so this combines with sorting
        // by name, lock or position.
        UnitMorvek100::NaturalSortFlags[cls] = command == -2 ? 1 : 0;
        break;
    }
    UnitMorvek100Win::refreshAllPages(false);
    platform::processMessagesGuarded();
    UnitMorvek100Win::saveViewSortSettings();
}

// Handles Escape for the pages and lets the doors page see other keys first. While a frame or the
// backdrop lies over the pages, the base class gets the key, so Escape cannot cancel an edit
// underneath.
void TMorvekForm::keyPressEvent(QKeyEvent* event)
{
    if (topFrame() || (backdrop() && backdrop()->isVisible())) {
        TContentForm::keyPressEvent(event);
        return;
    }
    const int page = PageControl->currentIndex();
    if (event->key() != Qt::Key_Escape) {
        // The doors frame answers 0 when it has used the key up; with another answer the key goes
        // on to the base class.
        if (page == shell::pgDoors)
            if (RecordPage* doors = UnitMorvek100Win::getFrameOfPage(page);
                doors && doors->handleKey(event->key(), event->modifiers()) == 0)
                return;
        TContentForm::keyPressEvent(event);
        return;
    }
    event->accept();
    RecordPage* frame = runsPageCommands(page) ? UnitMorvek100Win::getFrameOfPage(page) : nullptr;
    if (frame && frame->isEditing()) {
        // Clicking the button runs whatever is connected to it, just as the mouse would, and a
        // disabled button ignores the click. cancelEdit is the way for frames that offer no such
        // button.
        if (auto* cancel = qobject_cast<QAbstractButton*>(frame->cancelButton()))
            cancel->click();
        else
            frame->cancelEdit();
        return;
    }
    // With no edit open, Escape leaves the page for the one shown before.
    UnitMorvek100Win::goBackToLastPage(page);
}

// Starts a command by its menu name from code. The connected handler runs with its usual checks,
// and an unknown name does nothing.
void TMorvekForm::runAction(const QString& name)
{
    if (QAction* action = m_actions.value(name))
        action->trigger();
}

// The pages come back as soon as work returns, so work has to be finished by then: a window it
// opens must block until it is closed. Callers can therefore capture local values without concern
// for their lifetime.
void TMorvekForm::withPagesHidden(const std::function<void()>& work)
{
    setPagesVisible(false);
    work();
    setPagesVisible(true);
}

// Second half of buildMainMenu, for commands that mostly lead to service windows. It needs
// m_actions filled and takes menus only to connect the opening of ExtraFenster1.
void TMorvekForm::connectServiceCommands(const QHash<QString, QMenu*>& menus)
{
    using UnitMorvek100Win::canRunMenuCommand;
    using UnitMorvek100Win::checkEditPending;
    const auto on = [this](const char* name, auto handler) {
        connect(m_actions.value(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    // Looks the frame up when a command runs, not when it is connected, since the pages may not
    // exist yet at that time. The result can be null.
    const auto page = [](int index) { return UnitMorvek100Win::getFrameOfPage(index); };

    on("SelDBFile1", [] {
        if (idlePlus())
            shell::toolServices().chooseDataFolder();
    });
    on("Sandbox1", [this] { Sandbox1Click(); });
    on("InstallPgmMenu", [this] { InstallPgmMenuClick(); });

    on("ImportPlan1", [this] {
        // The right is asked before the pending edit, so a user who is refused anyway does not
        // have to decide about his input first.
        if (!canRunMenuCommand() || !allowed("ImportPlan1") || checkEditPending())
            return;
        // The whole window is hidden during the plan import, not just its pages. They are
        // refreshed before it is shown again, so the old lists do not appear in between.
        hide();
        shell::importServices().showPlanImport();
        UnitMorvek100Win::refreshAllPages(false);
        show();
    });
    // These imports run straight from their menu item once the file is chosen: a refusal names the item.
    for (const char* name : {"ImportKWD1", "ImportXML1"})
        on(name, [this, name, xml = name[6] == 'X'] {
            // The character at index 6 tells the two items apart: X in ImportXML1, K in
            // ImportKWD1. name points to a literal, so the captured pointer stays valid after the
            // loop.
            if (!canRunMenuCommand() || !allowed(name) || checkEditPending())
                return;
            withPagesHidden([this, name, xml] {
                UserCommandUnit::carryOut(menuAction(QString::fromLatin1(name))->text(), false, [xml] {
                    if (xml)
                        shell::importServices().showXmlImport();
                    else
                        shell::importServices().showKwdImport();
                });
                UnitMorvek100Win::refreshAllPages(false);
            });
        });
    // The table import of one record class, on its page and only while that page is not editing.
    const auto importOnPage = [this, page](int pageIndex, int kind) {
        // The switch comes first, so that a user who has to finish his input sees the page it is
        // on. The kind passed on is 4 for keys, 5 for persons, 3 for doors and 15 for handovers.
        switchToPage(pageIndex, true);
        RecordPage* frame = page(pageIndex);
        if (frame && frame->isEditing())
            UnitMorvek100Win::showFinishInputMessage();
        else
            shell::importServices().runImport(kind);
    };
    on("ImportKeys1", [importOnPage] {
        if (canRunMenuCommand() && allowed("ImportKeys1"))
            importOnPage(shell::pgKeys, 4);
    });
    on("ImportPersons1", [importOnPage] {
        if (canRunMenuCommand() && allowed("ImportPersons1"))
            importOnPage(shell::pgPersons, 5);
    });
    on("ImportDoors1", [importOnPage] {
        if (canRunMenuCommand() && allowed("ImportDoors1"))
            importOnPage(shell::pgDoors, 3);
    });
    on("ImportTransfer1", [this, importOnPage, page] {
        if (!canRunMenuCommand() || !allowed("ImportTransfer1"))
            return;
        // This import asks for rights on persons and on keys, but importOnPage looks at the
        // persons page alone. An open edit on the keys page is therefore caught here, and that
        // page is brought forward.
        if (RecordPage* keys = page(shell::pgKeys); keys && keys->isEditing()) {
            switchToPage(shell::pgKeys, true);
            UnitMorvek100Win::showFinishInputMessage();
            return;
        }
        importOnPage(shell::pgPersons, 15);
    });
    on("ImportNew1", [] {
        // Kind 0 belongs to no single page, so pending edits are checked in general and not
        // through importOnPage.
        if (canRunMenuCommand() && allowed("ImportNew1") && !checkEditPending())
            shell::importServices().runImport(0);
    });
    on("ImportInventoryTaking1", [this] {
        if (!canRunMenuCommand() || !allowed("ImportInventoryTaking1") || checkEditPending())
            return;
        withPagesHidden([] {
            shell::viewServices().importInventoryCounts();
            UnitMorvek100Win::refreshAllPages(false);
        });
    });

    on("DBExport1", [this] {
        if (canRunMenuCommand() && allowed("DBExport1") && !checkEditPending())
            withPagesHidden([] { shell::toolServices().showDBExport(); });
    });
    // The page's list exported; the user is first told the folder the files go to, and the save dialog opens
    // there with a name of this list and day, not the last export's.
    const auto exportPage = [this, page](const char* command, int pageIndex, int recordClass) {
        // command is the menu name, so the right asked is the one by which the item was offered.
        if (!canRunMenuCommand() || !allowed(command))
            return;
        switchToPage(pageIndex, true);
        MsgDlgUnit::showInfo(LngUnit::lngTextById(4) + QLatin1Char('\r') + PgmSet().dataFolder);
        // A reference to a request shared by the exports. Folder and name are set on each run
        // because the values of an earlier export would still be in it when printList(true) opens
        // the dialog.
        platform::FileDialogRequest& dialog = BasicsWinUnit::getExportSaveDialog();
        dialog.initialDir = PgmSet().dataFolder;
        dialog.fileName = FileCtrl2::proposedOutputName(
            {UnitMorvek100::getClassCaption(UnitMorvek100::mainDB(), recordClass, true).text});
        if (RecordPage* frame = page(pageIndex))
            frame->printList(true);
    };
    on("ExportKeys1", [exportPage] { exportPage("ExportKeys1", shell::pgKeys, 4); });
    on("ExportPersons1", [exportPage] { exportPage("ExportPersons1", shell::pgPersons, 5); });
    on("ExportDoors1", [exportPage] { exportPage("ExportDoors1", shell::pgDoors, 3); });
    for (const char* name : {"ExportKeysAndHoldersExcel", "KeysAndHoldersMenu1"})
        on(name, [this] { ExportKeysAndHoldersExcelClick(); });
    on("ExportInventoryTemplate1", [] {
        // Checks the login itself and does not use the common gate, so a user who is not logged in
        // is led to the login.
        if (!RunStateUnit::runState().LoggedIn) {
            UnitMorvek100Win::requireLogin();
            return;
        }
        if (allowed("ExportInventoryTemplate1"))
            shell::viewServices().exportInventoryTemplate();
    });

    on("defectCyl1", [page] {
        if (!canRunMenuCommand())
            return;
        // Retiring exists on the cylinders page type only, so the cast both reaches the method and
        // covers a missing frame.
        if (auto* cylinders = dynamic_cast<shell::CylindersPage*>(page(shell::pgCyls)))
            cylinders->retireCurrentCylinder();
    });
    on("LinkToExtraDB1", [page] {
        if (!canRunMenuCommand())
            return;
        if (auto* persons = dynamic_cast<shell::PersonsPage*>(page(shell::pgPersons)))
            persons->linkToExtraDatabase();
    });
    on("Seek1", [] {
        if (!canRunMenuCommand())
            return;
        shell::SearchHit hit;
        const int chosen = shell::viewServices().showFindWindow(hit);
        // Done even when the search was closed without a choice, and before the jump, so that the
        // chosen record is looked up in current data.
        UnitMorvek100Win::reloadDBIfChanged();
        if (chosen != 1)
            return;
        // A hit with a text is shown as a key holding, with key and holder together; without one
        // it is a plain record to jump to.
        if (!hit.text.isEmpty())
            UnitMorvek100Win::showKeyHolding(hit.recordId, hit.holderId, hit.text, QString(), 0);
        else
            UnitMorvek100Win::gotoRecord(hit.recordId, true);
    });
    for (const char* name : {"AddLinkedFile1", "ShowLinkedFiles1"})
        on(name, [this, page, link = name[0] == 'A'] {
            if (!canRunMenuCommand())
                return;
            // Both items need a record. The link flag is true for AddLinkedFile1, whose first
            // letter is A, and makes the file be linked first; after that both open the same list,
            // so the user sees the new link in it.
            const int64_t id = UnitMorvek100Win::getCurrentRecordId();
            if (id == 0) {
                MsgDlgUnit::showInfo(LngUnit::lngTextById(187));
                return;
            }
            // A link from the menu joins the record's list of files; the record's own direct file (the persons
            // page's file field) stays as it is.
            if (link && shell::viewServices().linkFileToRecord(id, QString(), QString(), false) == 0)
                return;
            TMiniDB* db = loadedStore();
            const QString caption = db ? QString::fromUtf8(db->getName(id)) : QString();
            shell::viewServices().showLinkedFiles(this, id, caption);
            // The persons page shows information about linked files itself, so it is told to renew
            // it after the list was open.
            if (db && db->getClass(id) == RecordClass::Person)
                if (auto* persons = dynamic_cast<shell::PersonsPage*>(page(shell::pgPersons)))
                    persons->showLinkedFilesInfo();
        });
    on("EditCylinders1", [this] {
        if (canRunMenuCommand())
            switchToPage(shell::pgCyls, true);
    });
    on("EditCabinets1", [this] {
        if (canRunMenuCommand())
            switchToPage(shell::pgCabinet, true);
    });
    on("Settings1", [this] { settingsCommand(0); });
    on("SettingsPrintTemplates1", [this] { settingsCommand(1); });

    on("Plan1", [this] {
        if (!canRunMenuCommand())
            return;
        std::unique_ptr<TWaitPanel> panel = UnitMorvek100Win::showWaitPanelOn(this);
        platform::processMessagesGuarded();
        const int64_t chosen = shell::viewServices().showPlan();
        platform::processMessagesGuarded();
        // Reloaded after the plan window closes, so that the count check and the jump below work
        // on the stored state.
        if (TMiniDB* db = loadedStore())
            db->reloadDB();
        panel.reset();
        // The lists are brought up to date before the jump, because the chosen record may have
        // been added while the plan was open.
        UnitMorvek100Win::refreshIfCountChanged();
        if (chosen != 0)
            UnitMorvek100Win::gotoRecord(chosen, true);
    });
    on("Floorplan1", [this, page] {
        if (!canRunMenuCommand())
            return;
        auto* doors = dynamic_cast<shell::DoorsPage*>(page(shell::pgDoors));
        // On the doors page with the plan not yet shown, the command just opens it there. In the
        // other cases, including a second F8 with the plan already visible, it goes on to the
        // separate window.
        if (PageControl->currentIndex() == shell::pgDoors && doors && !doors->floorPlanShown()) {
            doors->toggleFloorPlan();
            return;
        }
        pageChanged(shell::pgDoors);
        // Asked again because pageChanged may have created the frame that was missing before. If
        // there is still none, the window is opened with a null frame.
        doors = dynamic_cast<shell::DoorsPage*>(page(shell::pgDoors));
        shell::viewServices().showFloorplan(doors ? doors->floorPlanFrame() : nullptr);
    });
    on("ChangeLog1", [] {
        if (!canRunMenuCommand() || !allowed("ChangeLog1"))
            return;
        // The wait message covers the preparation alone and is closed before the window opens, so
        // it does not lie over it.
        UnitMorvek100Win::showWaitMessage();
        shell::viewServices().prepareChangeLog();
        UnitMorvek100Win::closeWaitMessage();
        shell::viewServices().showChangeLog();
    });
    connect(menus.value(QStringLiteral("ExtraFenster1")), &QMenu::aboutToShow, this, [this] {
        offerCommands();
        offerLoginCommands();
        menuAction(QStringLiteral("ShowMem1"))->setCheckable(true);
        menuAction(QStringLiteral("ShowMem1"))->setChecked(shell::toolServices().basketShown());
    });

    // Web pages of the language file; the user's choice "WebLinks" may stop them.
    on("HelpInstructionsOnline1", [] { UnitMorvek100::openOnlineInstructions(); });
    for (const char* name : {"HomepageInstallTips1", "HomepageInstallTips2"})
        on(name, [] { UnitMorvek100Win::openInternetLink(LngUnit::lngTextById(280)); });
    on("UpdateHomepage1",
       [] { UnitMorvek100Win::openInternetLink(UnitMorvek100::getText(67) + QStringLiteral("update.html")); });
    on("Prices2", [] { UnitMorvek100Win::openInternetLink(LngUnit::lngTextById(40)); });
    on("HelpF1", [this] { HelpF1Click(); });
    on("TransferHelp1", [this] {
        if (!RunStateUnit::runState().LoggedIn) {
            UnitMorvek100Win::requireLogin();
            return;
        }
        switchToPage(shell::pgTransfer, true);
        // Who may not hand keys over hears the refusal alone: the page he did not reach explains nothing to him.
        if (PageControl->currentIndex() != shell::pgTransfer) {
            // Called for the message it shows; the result is not needed, since the command ends
            // here either way.
            UserAuthUnit::CurrentUserAuth().isDenied(UserCanKeyIssue);
            return;
        }
        MsgDlgUnit::showInfo(Unit1::getText(5));
    });
    on("DemoTourStart1", [] {
        if (!idlePlus())
            return;
        if (!RunStateUnit::runState().LoggedIn) {
            UnitMorvek100Win::requireLogin();
            return;
        }
        shell::toolServices().startDemoTour();
    });
    on("DemoTour1", [] {
        if (canRunMenuCommand())
            shell::toolServices().startDemoTour();
    });
    on("Kontakt1", [this] {
        // Needs neither a login nor closed edits, just that no action is pumping messages at the
        // moment, so F2 works on the login page too.
        if (platform::processMessagesDepth() == 0)
            ContactUnit::showContactWindow(this);
    });
}

// Page 0 is the general settings and page 1 the print templates; each is judged under the right of
// its own menu item. The handler checks idleness and login itself instead of using the common
// gate.
void TMorvekForm::settingsCommand(int settingsPage)
{
    if (!idlePlus())
        return;
    if (!RunStateUnit::runState().LoggedIn) {
        UnitMorvek100Win::requireLogin();
        return;
    }
    UnitMorvek100Win::reloadDBIfChanged();
    if (!allowed(settingsPage == 0 ? "Settings1" : "SettingsPrintTemplates1"))
        return;
    withPagesHidden([this, settingsPage] {
        // The menu is off while the settings window is open and is enabled again before the
        // messages and the refresh below are handled.
        MainMenu1->setEnabled(false);
        shell::toolServices().showSettings(this, settingsPage);
        MainMenu1->setEnabled(true);
        platform::processMessagesGuarded();
        UnitMorvek100Win::refreshAllPages(false);
    });
}

// The item works both ways: inside the sandbox it offers to leave by logging out, and outside it
// creates the sandbox and then logs out, so that the user can choose it at the next login.
void TMorvekForm::Sandbox1Click()
{
    if (!UnitMorvek100Win::canRunMenuCommand())
        return;
    const TRunState& run = RunStateUnit::runState();
    if (run.SandboxMode) {
        if (MsgDlgUnit::askYesCancel(Unit1::getText(32)) == platform::drYes)
            logout(false);
        return;
    }
    if (run.TimeTravelMode) {
        MsgDlgUnit::showInfo(UnitMorvek100::getText(75));
        return;
    }
    // The login after the logout would open the data the command line names, and the user would take it for
    // the sandbox.
    if (!MandantUnit::clientsChosenAtLogin()) {
        MsgDlgUnit::showError(Unit1::getText(35) + QStringLiteral("\r\r") + Unit1::getText(46));
        return;
    }
    // The question comes before the check for pending edits, so a user who decides against the
    // sandbox is not asked about his input.
    if (MsgDlgUnit::askYesCancel(Unit1::getText(33) + QStringLiteral("\r\r") + Unit1::getText(34)) != platform::drYes ||
        UnitMorvek100Win::checkEditPending())
        return;
    // The logout follows only a successful creation; after a failure the user stays logged in with
    // his data.
    if (UnitMorvek100::createSandbox())
        logout(false);
    else
        MsgDlgUnit::showError(Unit1::getText(35));
}

void TMorvekForm::InstallPgmMenuClick()
{
    if (platform::processMessagesDepth() != 0 || UnitMorvek100Win::checkOpenEdits())
        return;
    const TRunState& run = RunStateUnit::runState();
    if (run.SandboxMode || run.TimeTravelMode) {
        MsgDlgUnit::showInfo(UnitMorvek100::getText(75));
        return;
    }
    if (UnitMorvek100Win::checkEditPending())
        return;
    // The installation goes on only after a completed logout. A logout that is refused, or one
    // during which the program begins to end, stops it; without a login there is nothing to log
    // out.
    if (run.LoggedIn && (!logout(false) || platform::terminating()))
        return;
    hide();
    QString exec;
    RegistryUnit::readRegString(exec, false, QStringLiteral("Exec"));
    // Takes the folder of the stored program path, so a path such as /opt/app/prog gives /opt/app.
    // If nothing is stored or the folder is gone, the install window gets an empty folder.
    QString folder = exec.isEmpty() ? QString() : QFileInfo(exec).absolutePath();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder.clear();
    if (shell::installServices().runInstallWindow(folder)) {
        // After an installation the program ends while its window is still hidden; otherwise the
        // window is shown again below.
        terminate();
        return;
    }
    show();
}

void TMorvekForm::ExportKeysAndHoldersExcelClick()
{
    if (!UnitMorvek100Win::canRunMenuCommand())
        return;
    UnitMorvek100Win::reloadDBIfChanged();
    if (!allowed("ExportKeysAndHoldersExcel"))
        return;
    // Pages, side image and menu are taken away while the window is open and are brought back in
    // reverse order, before the result is looked at, so an early return cannot leave them hidden.
    setPagesVisible(false);
    LeftColorImage->hide();
    MainMenu1->setEnabled(false);
    shell::KeyHolderChoice choice;
    const bool made = shell::viewServices().showKeysAndHolders(this, choice);
    MainMenu1->setEnabled(true);
    LeftColorImage->show();
    setPagesVisible(true);
    if (!made)
        return;
    if (choice.keyId != 0)
        UnitMorvek100Win::gotoRecord(choice.keyId, true);
    // Both ids may be set. The jump to the holder then comes second, after the one to the key.
    if (choice.holderId != 0)
        UnitMorvek100Win::gotoRecord(choice.holderId, true);
}
