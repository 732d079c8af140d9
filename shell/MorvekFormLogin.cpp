#include "foundation/FileCtrl2.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ImportServices.h"
#include "shell/MorvekForm.h"
#include "shell/MorvekMain.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/ViewServices.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RecordClasses.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/SettingsStoreUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/HistoryFiles.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Locksmith.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/Sandboxes.h"
#include "store/UnitMorvek100/TimeTravelErase.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTranslator>
#include <memory>

using shell::RecordPage;

namespace Unit1 {

namespace {
const TMLStringList* textTable()
{
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        const auto add = [l](int number, const char* text) {
            LngUnit::mlAddString(l, QString::fromUtf8(text), number);
        };
        add(0, "Unit1");
        add(1, "Warnung: Sie rufen das Programm im Netzwerk auf, obwohl#13#dort nur ein fester lokaler Datenpfad "
               "hinterlegt wurde,#13#der wahrscheinlich für diesen PC nicht gültig ist.#13##13#Programm-Pfad: "
               "%1#13#Daten-Pfad:");
        add(2, "Keine Schreib-/Lösch-Zugriffsrechte im Datenordner#13#%1");
        add(3, "Die Bildauflösung ist zu gering.#13#Bitte stellen Sie mindestens 800x600 Pixel ein.");
        add(4, "Keine Schreibrechte für Dateien in#13#%1#13##13#Das Programm wird beendet!");
        add(5, "Die Übergabe-Seite ist selbsterklärend durch den Hilfetext am rechten Rand.");
        add(12, "Die Funktion wurde aktiviert.");
        add(14, "Für diese Seite ist keine Druckfunktion vorgesehen.");
        add(22, "nach Position");
        add(25, "Die Datenbank zeigt an, dass sie bereits an diesem Arbeitsplatz in Benutzung ist.");
        add(26, "Bitte klären Sie mit dem Hersteller oder Ihrem Administrator, ob eine Konfigurationsänderung "
                "nötig ist.");
        add(27, "Ihre Änderungsbefugnisse wurden vorsichtshalber vorübergehend deaktiviert.");
        add(28, "Das Programm befindet sich im Sandkasten-Modus,#13#der durch die rote Umrahmung symbolisiert wird.");
        add(29, "Alle Eingaben, die Sie im Sandkasten vornehmen,#13#wirken sich nicht auf die Original-Datenbank aus.");
        add(30, "Sie können den Sandkasten über die Menüpunkte#13#- Datei | Abmelden (F10)  oder#13#- Datei | "
                "Sandkasten  verlassen.");
        add(32, "Sie arbeiten im Sandkasten-Modus.#13#Möchten Sie den Sandkasten beenden?");
        add(33, "Im sogenannten Sandkasten können Sie Test-Eingaben oder#13#Import-Tests ohne Wirkung auf die "
                "Original-Datenbank vornehmen.");
        add(34, "Möchten Sie einen Sandkasten, d.h. eine vorübergehende Kopie#13#Ihrer Datenbank, erstellen?");
        add(35, "Der Sandkasten konnte nicht angelegt werden.");
        add(44, "Möchten Sie den Sandkasten löschen?");
        add(45, "Die Fristenprüfung konnte nicht in den Autostart gelegt werden:#13#%1");
        add(46, "Das Programm wurde mit eigener Datendatei oder eigenem#13#Datenordner gestartet (datafile, "
                "datapath).#13#So kann kein Sandkasten geöffnet werden.#13#Starten Sie das Programm ohne diese "
                "Angabe,#13#um einen Sandkasten anzulegen.");
        add(60, "Reservierungen eines anderen Programmlaufs an diesem Arbeitsplatz wurden behalten, da sich nicht "
                "prüfen lässt, ob er noch läuft.#13#Seine Datensätze bleiben für andere Arbeitsplätze gesperrt.#13#"
                "Läuft das Programm hier nicht mehr, bitten Sie Ihren Administrator, die genannte Laufmarke zu "
                "prüfen.#13##13#%1");
        add(61, "Die Laufmarke fehlt.");
        add(62, "An Stelle der Laufmarke steht eine Verknüpfung.");
        add(63, "An Stelle der Laufmarke steht ein Ordner oder etwas anderes als eine Datei.");
        add(64, "Die Laufmarke gehört einem anderen Benutzer.");
        add(65, "Die Zugriffsrechte der Laufmarke wurden geändert.");
        add(66, "Die Laufmarke lässt sich nicht öffnen.");
        add(67, "An Stelle der Laufmarke steht eine Datei, die nicht diesen Programmlauf nennt: die Laufmarke eines "
                "anderen Programmlaufs oder eine dorthin gelegte Datei.");
        return l;
    }();
    return list;
}

QString withBreaks(QString text)
{
    return LngUnit::withLineBreaks(text, LngUnit::LineBreak::Cr);
}
} // namespace

QString getText(int number)
{
    return withBreaks(LngUnit::mlStringById(textTable(), number).text);
}

QString getTextParam(int number, const QString& param)
{
    return withBreaks(LngUnit::mlStringByIdParam(textTable(), number, param).text);
}

bool loadQtTranslations(const QString& code)
{
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // Qt's own texts are English already.
    if (code.isEmpty() || code.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(code.toLower()), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    installed = std::move(translator);
    return true;
}

namespace {

// Notes whether the application heard of a language change while it watches.
class TLanguageChangeWatch : public QObject
{
public:
    TLanguageChangeWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~TLanguageChangeWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool heard = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
            heard = true;
        return false;
    }
};

} // namespace

bool applyLanguage(uint8_t langId)
{
    TLngEnvironment* env = LngEnv();
    const bool set = env->fileCount() > 0;
    if (set) {
        if (langId == 0)
            langId = env->chooseStartLanguage();
        if (langId == langEnglish)
            langId = LngUnit::refineEnglishLangId(langId);
        env->setLanguage(langId, langEnglish);
        // File dialogs and standard buttons speak the program's language too. Qt tells every window of the change
        // when its translation comes or goes; where none does (English to English, no translation of Qt's own for
        // the language), the windows that caption themselves are told here.
        TLanguageChangeWatch watch;
        loadQtTranslations(LngUnit::getCurrentLangCode());
        if (!watch.heard) {
            QEvent changed(QEvent::LanguageChange);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &changed);
        }
    }
    UnitMorvek100::refreshVocabulary();
    if (TMorvekForm* form = MorvekForm())
        form->translateTexts();
    shell::toolServices().translateBasket();
    return set;
}

} // namespace Unit1

void TMorvekForm::translateTexts()
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    const auto plural = [db](int recordClass) { return UnitMorvek100::getClassCaption(db, recordClass, true).text; };
    for (int page :
         {shell::pgBuildings, shell::pgDoors, shell::pgCyls, shell::pgKeys, shell::pgPersons, shell::pgUsers})
        PageControl->setTabText(page, plural(UnitMorvek100Win::getRecordClassOfPage(page)));
    menuAction(QStringLiteral("ViewBuildings1"))->setText(plural(2));
    menuAction(QStringLiteral("ViewUsers1"))->setText(plural(1));
    menuAction(QStringLiteral("ViewCylinders1"))->setText(UnitMorvek100::getLockCylindersCaption().text);
    menuAction(QStringLiteral("Users1"))->setText(plural(1) + QStringLiteral(" ..."));
    // The persons are called by one word everywhere: the menu takes the persons tab's caption.
    QString persons = plural(RecordClass::Person);
    // English writes a word inside a caption in lower case, German keeps its nouns; an acronym stays.
    const uint8_t language = LngUnit::getCurrentLangId();
    if ((language == langEnglish || language == langUsEnglish) && persons.size() > 1 && persons.at(1).isLower())
        persons[0] = persons.at(0).toLower();
    menuAction(QStringLiteral("ImportPersons1"))
        ->setText(LngUnit::translateGerman("%1 importieren ...").replace(QStringLiteral("%1"), persons));
    menuAction(QStringLiteral("ExportPersons1"))
        ->setText(LngUnit::translateGerman("%1 exportieren ...").replace(QStringLiteral("%1"), persons));
    menuAction(QStringLiteral("EditCylinders1"))
        ->setText(UnitMorvek100::getLockCylindersCaption().text + QStringLiteral(" ..."));
    for (int page = 0; page < shell::PageCount; ++page)
        if (RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page))
            frame->translateTexts();
    reloadHelpPage();
    UnitMorvek100Win::refreshTransferHelp();
    shell::toolServices().translateDemoTour();
    UnitMorvek100Win::fillKeySystemLists();
    UnitMorvek100Win::fillBuildingFilterCombos();
    updateCaption();
}

namespace {
// Names each mark that could not be judged and why: whoever may look into the data folder can mend it.
QString keptLocksText(const QList<TItemsLock::TKeptRun>& kept)
{
    QStringList marks;
    for (const TItemsLock::TKeptRun& k : kept) {
        int reason = 66;
        switch (k.doubt) {
        case TItemsLock::MarkDoubt::Missing:
            reason = 61;
            break;
        case TItemsLock::MarkDoubt::Link:
            reason = 62;
            break;
        case TItemsLock::MarkDoubt::NotPlainFile:
            reason = 63;
            break;
        case TItemsLock::MarkDoubt::OtherOwner:
            reason = 64;
            break;
        case TItemsLock::MarkDoubt::Permissions:
            reason = 65;
            break;
        case TItemsLock::MarkDoubt::OtherRun:
            reason = 67;
            break;
        case TItemsLock::MarkDoubt::Unreadable:
            break;
        }
        marks << k.mark + QLatin1Char('\r') + Unit1::getText(reason);
    }
    return Unit1::getTextParam(60, marks.join(QLatin1Char('\r')));
}

const QString ProgramTitle = QStringLiteral("Morvek");
const QByteArray LastItemsField = QByteArrayLiteral("LastItems");

const TMandantInfoRec* currentClient()
{
    const auto& client = MandantUnit::currentClient();
    return client ? &*client : nullptr;
}

shell::LoginPage* loginFrame()
{
    return dynamic_cast<shell::LoginPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgLogin));
}

QString argument(const QString& name)
{
    return ParamsUnit::pgmParams().getParamValue(name);
}

// Writes the user field only when it changes, under write access and in one bracket.
void writeUserField(TMiniDB& db, int64_t user, const QByteArray& key, const QByteArray& value)
{
    if (user == 0 || db.getValue(user, key) == value)
        return;
    TWriteAccess access(db, ProgramOwnWrite);
    if (!access.granted())
        return;
    TUpdateBracket bracket(db);
    db.setValue(user, key, value);
    bracket.close();
}

// The data folder's settings, read again at every open: each client's folder may set them apart.
void readDataFolderSettings()
{
    // The store keeps the file it read first; another client's folder has an ini file of its own.
    TIniFileStore& store = SettingsStoreUnit::dataIniStore();
    const QString own = FileCtrl2::withTrailingDelimiter(PgmSet().dataFolder) + QStringLiteral("Morvek.ini");
    if (store.state != TSettingsStore::NeverLoaded && store.fileName != own)
        store.state = TSettingsStore::NeverLoaded;
    const auto value = [](const char* name) {
        QString v;
        PgmIniUnit::readIniValue(v, true, QString::fromLatin1(name));
        return v.trimmed();
    };
    if (const QString v = value("PersonsTerm"); !v.isEmpty())
        UnitMorvek100::PersonsTermSetting = v;
    if (const QString v = value("PersonsDeptTerm"); !v.isEmpty())
        UnitMorvek100::DepartmentTermSetting = v;
    // Only this folder's own setting counts: documents of one client must never land in another's folder.
    const QString docs = value("DocPath");
    UnitMorvek100::DocPathSetting = docs.isEmpty() || docs.endsWith(QLatin1Char('/')) ? docs : docs + QLatin1Char('/');
    if (!MorvekFormRules::BackupIntervalActive) {
        bool ok = false;
        MorvekFormRules::BackupIntervalActive = value("BackupInterval").toInt(&ok) != 0 && ok;
    }
    UnitMorvek100Win::WebLinksAllowed = value("WebLinks") != QStringLiteral("0");
    if (value("AltBlocking") == QStringLiteral("1"))
        ItemLockUnit::setInstanceIdentity(true);
    UnitMorvek100::SomeViews = value("SomeViews").left(7);
}

QByteArray fileSystemOf(const QString& folder)
{
    const QStorageInfo info(folder);
    return info.isValid() ? info.fileSystemType() : QByteArray();
}

} // namespace

namespace MorvekFormRules {

bool isNetworkFileSystem(const QByteArray& type)
{
    const QByteArray t = type.toLower();
    return t.startsWith("nfs") || t == "cifs" || t == "smb3" || t == "smbfs";
}

bool networkPathWarningDue(const QByteArray& programFileSystem, const QByteArray& dataFileSystem)
{
    // A program started from a share while its data folder names a local disk: that disk is most likely
    // another computer's, and this one reads its own instead.
    return isNetworkFileSystem(programFileSystem) && !dataFileSystem.isEmpty() && !isNetworkFileSystem(dataFileSystem);
}

uint8_t languageOfSetting(const QString& code)
{
    const QString c = code.trimmed().left(3);
    return c.isEmpty() ? 0 : RootLanguages().langIdByCode(c);
}

} // namespace MorvekFormRules

void TMorvekForm::terminate()
{
    platform::setTerminating(true);
    if (UnitMorvek100Win::OnTerminateApplication)
        UnitMorvek100Win::OnTerminateApplication();
    else
        QCoreApplication::quit();
}

void TMorvekForm::updateCaption()
{
    QString multistart;
    ParamsUnit::pgmParams().findParam(QStringLiteral("multistart"), multistart);
    QString extra = multistart;
    if (const TMandantInfoRec* client = currentClient(); client && !client->name.isEmpty())
        extra = extra.isEmpty() ? client->name : extra + QStringLiteral("  -  ") + client->name;
    // A past state says so with its date in place of the data it was taken from.
    if (RunStateUnit::runState().TimeTravelMode)
        extra.clear();
    UnitMorvek100Win::setWindowCaption(extra);
    setWindowTitle(UnitMorvek100Win::buildLongTitle(extra));
}

void TMorvekForm::prepareLogin(bool start)
{
    Q_UNUSED(start);
    TRunState& run = RunStateUnit::runState();
    run.SandboxMode = false;
    RecordPage* login = loginPage();
    if (m_switcher.current() && (!login || m_switcher.current() != login->widget()))
        m_switcher.current()->hide();
    for (int page = 1; page < shell::pgHelp; ++page)
        PageControl->setTabVisible(page, false);
    UnitMorvek100Win::clearAllPages();
    TPgmSet& pgm = PgmSet();
    MandantUnit::findDataRoot(true, false);
    if (pgm.dataFolder.isEmpty())
        pgm.dataFolder = MandantUnit::dataRoot();
    else if (MandantUnit::dataRoot().isEmpty())
        MandantUnit::dataRoot() = pgm.dataFolder;
    if (start) {
        QString code;
        PgmIniUnit::readIniValue(code, false, QStringLiteral("Lng"));
        Unit1::applyLanguage(MorvekFormRules::languageOfSetting(code));
    }
    updateCaption();
    MainMenu1->show();
    PageControl->setEnabled(true);
    switchToPage(shell::pgLogin, true);
    UnitMorvek100Win::PreviousPage = 0;
    shell::LoginPage* frame = loginFrame();
    if (!frame)
        return;
    frame->setOnClientChosen([this] { onClientChosen(); });
    switch (frame->prepareLogin()) {
    case 14:
        terminate();
        break;
    case 20:
        openClientData();
        break;
    default:
        break;
    }
}

void TMorvekForm::onClientChosen()
{
    const TMandantInfoRec* client = currentClient();
    QString key;
    MandantUnit::clientKey(key, client);
    RegistryUnit::writeRegString(false, QStringLiteral("LastSubscriber"), key);
    QString folder;
    MandantUnit::clientBaseFolder(folder, client);
    PgmSet().dataFolder = folder;
    openClientData();
}

void TMorvekForm::openClientData()
{
    TRunState& run = RunStateUnit::runState();
    updateCaption();
    const TMandantInfoRec* client = currentClient();
    run.SandboxMode = client && client->isSandbox;
    applyModeColours();
    const QString folder = PgmSet().dataFolder;
    if (!folder.isEmpty() &&
        MorvekFormRules::networkPathWarningDue(fileSystemOf(PgmSet().baseFolder), fileSystemOf(folder)))
        MsgDlgUnit::showInfo(Unit1::getTextParam(1, PgmSet().baseFolder) + QLatin1Char(' ') + folder);
    if (!folder.isEmpty() && FileCtrl2::checkFolderWritable(folder, false) != rOk) {
        UnitMorvek100Win::closeLoaderWindow();
        const QString reason = Unit1::getTextParam(2, folder);
        MsgDlgUnit::showError(reason);
        run.ChangesBlocked = true;
        if (shell::LoginPage* login = loginFrame())
            login->showDataUnavailable(reason);
        return;
    }
    readDataFolderSettings();
    if (auto* keys = dynamic_cast<shell::KeysPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys)))
        keys->setupHoldersGrid();
    UnitMorvek100::loadFormTemplateSettings(false);
    if (shell::LoginPage* login = loginFrame())
        login->setBackupHintWanted(MorvekFormRules::BackupIntervalActive);
    TMiniDB& db = UnitMorvek100::createMainDB();
    const QString dataFile = argument(QStringLiteral("datafile"));
    bool opened = false;
    if (!dataFile.isEmpty()) {
        opened = UnitMorvek100::openWithLogs(db, QFileInfo(dataFile).path(),
                                             [&] { return db.openPath(dataFile, ProgramTitle); });
    } else if (!folder.isEmpty()) {
        QString name;
        MandantUnit::dataFolderName(name, client);
        opened = UnitMorvek100::openWithLogs(db, folder, [&] { return db.open(folder, name, ProgramTitle); });
    } else {
        // No data folder anywhere yet (a first start): the data root is made and its data file opened.
        opened = UnitMorvek100::ensureDatabaseOpen();
    }
    if (!opened) {
        UnitMorvek100Win::closeLoaderWindow();
        // A data file refused for what stands in its place was told as such: that, not a missing right, is why
        // nobody can log in, and another client may still be chosen.
        if (!db.openRefusal().isEmpty()) {
            run.ChangesBlocked = true;
            if (shell::LoginPage* login = loginFrame())
                login->showDataUnavailable(db.openRefusal());
            return;
        }
        MsgDlgUnit::showError(Unit1::getTextParam(4, folder));
        terminate();
        return;
    }
    // The work after opening saves a new file at once; whether this open made it is taken before.
    m_dataFileNew = db.isNewFile();
    UnitMorvek100::afterDatabaseOpened();
    if (db.itemLocks() && db.itemLocks()->hadItems()) {
        MsgDlgUnit::showError(Unit1::getText(25) + QLatin1Char('\r') + Unit1::getText(26) + QLatin1Char('\r') +
                              Unit1::getText(27));
        run.ChangesBlocked = true;
    }
    if (db.itemLocks() && !db.itemLocks()->keptRuns().isEmpty())
        MsgDlgUnit::showWarning(keptLocksText(db.itemLocks()->keptRuns()));
    if (!run.ChangesBlocked && !run.SandboxMode && !run.TimeTravelMode) {
        const QString travelFolder = UnitMorvek100::timeTravelFolderName();
        if (!travelFolder.isEmpty())
            TimeBackUnit::attachChangeLog(db, travelFolder);
    } else if (db.changeLog()) {
        // Changes blocked since the open: nothing of this run goes into the change table.
        db.setChangeLog(nullptr);
    }
    if (run.TimeTravelMode) {
        // A past state is only looked at: no history line, no save and no version in a change table.
        HistoryUnit::historyLogs().setWritable(false);
        db.setState(TMiniDB::StateTimeTravel);
        db.setAutosave(false);
        db.replayChangeTable(ParamsUnit::utcToDateTimeDouble(run.TimeTravelDate), true);
        db.setLogExemption(2147483647);
    }
    UnitMorvek100::openLocksmithDatabase(false);
    const int64_t settings = db.getSettingsRecordId(false);
    UnitMorvek100Win::MinStockWarning =
        settings != 0 && !db.peekValue(settings, QByteArrayLiteral("MinStkKeys")).isEmpty();
    if (UnitMorvek100Win::MinStockWarning)
        if (auto* keys = dynamic_cast<shell::KeysPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys)))
            keys->setupHoldersGrid();
    UnitMorvek100::loadLockingSystemNames();
    UnitMorvek100Win::fillKeySystemLists();
    UnitMorvek100Win::fillBuildingFilterCombos();
    showHelpPage(QStringLiteral("login.html"));
    switchToPage(shell::pgLogin, true);
    if (RecordPage* doors = UnitMorvek100Win::getFrameOfPage(shell::pgDoors))
        doors->setBrowseState();
    if (RecordPage* keys = UnitMorvek100Win::getFrameOfPage(shell::pgKeys))
        keys->setBrowseState(RecordClass::Key);
    if (RecordPage* users = UnitMorvek100Win::getFrameOfPage(shell::pgUsers))
        users->setBrowseState();
    if (shell::LoginPage* login = loginFrame()) {
        login->startLoginBox();
        if (PageControl->currentIndex() == shell::pgLogin) {
            QComboBox* names = login->loginNameCombo();
            if (names && names->count() > 0)
                names->setFocus();
            else if (QWidget* password = login->passwordEdit())
                password->setFocus();
        }
    }
    UnitMorvek100Win::readPreviousVersion();
}

void TMorvekForm::afterLogin()
{
    // Each login finds the windows kept for the run as they are first made, with nothing of the user before.
    BasicsWinUnit::dropKeptWindows();
    TRunState& run = RunStateUnit::runState();
    TMiniDB* db = UnitMorvek100::openMainDB();
    const int64_t user = run.LoggedUserId;
    QString viewTab = db ? QString::fromUtf8(db->getIniValue(user, QByteArrayLiteral("ViewTab"))) : QString();
    UnitMorvek100Win::ViewTabFlags = viewTab.size() > 3 ? viewTab.left(8) : QString();
    UnitMorvek100::loadViewSortSettings();
    if (db) {
        shell::viewServices().setPlanView(QString::fromUtf8(db->getIniValue(user, QByteArrayLiteral("PlanView"))));
        MorvekMain::applyUserSigPadSetting(db->getIniValue(user, QByteArrayLiteral("SigPad")));
    }
    Unit1::applyLanguage(LngEnv()->requestedLanguage());
    updateCaption();
    // Rights come only from the store's routine, which alone may rescue an installation nobody can administer.
    UserAuthUnit::loadRightsAfterLogin(user);
    platform::processMessagesGuarded();
    if (db && m_dataFileNew) {
        // A new file starts with numbers in names ordered by value; one save carries it with the main records.
        TWriteAccess access(*db, ProgramOwnWrite);
        TUpdateBracket bracket(*db);
        for (int recordClass : {3, 4, 6})
            UnitMorvek100::NaturalSortFlags[static_cast<size_t>(recordClass)] = 1;
        UnitMorvek100Win::saveViewSortSettings();
        UnitMorvek100::ensureMainRecords(true);
        bracket.close();
    }
    // Every record page the run made is made anew, as its first use made it: no splitter the user before dragged
    // shut, no box he ticked, no field in his language. Made only now, under this user's rights and with his own
    // settings, each page applies what he keeps (his list views and the list widths they give) once, as at his
    // first login, and no button of the user before lays it out.
    renewRecordPages();

    QString& flags = UnitMorvek100Win::ViewTabFlags;
    while (flags.size() < 4)
        flags += QLatin1Char('1');
    while (flags.size() < 6)
        flags += QLatin1Char('0');
    UnitMorvek100Win::applyViewTabs();
    PageControl->setTabVisible(shell::pgKeys, true);
    PageControl->setTabVisible(shell::pgPersons, true);
    UnitMorvek100Win::applyRightsToTabs();

    int startPage = UnitMorvek100Win::getPageOfRecordClass(MandantUnit::getStartClass(db));
    if (startPage == 0)
        startPage = shell::pgKeys;
    switchToPage(startPage, true);
    PageControl->setTabVisible(shell::pgLogin, false);
    if (shell::LoginPage* login = loginFrame())
        login->freeNoticePanels();
    UnitMorvek100Win::refreshAllPages(false);
    // Every page made during an earlier login still shows the buttons that user's rights offered, until a
    // record is shown: each shows those of this user's rights now.
    for (int page = shell::pgLogin + 1; page < shell::PageCount; ++page)
        if (RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page))
            frame->setBrowseState(page == shell::pgKeys ? RecordClass::Key : 0);
    if (auto* transfer = dynamic_cast<shell::TransferPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer)))
        transfer->highlightModePanel(nullptr);
    if (auto* limits = dynamic_cast<shell::DeadlinesPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgLimits))) {
        if (limits->searchDeadlines() > 0)
            switchToPage(shell::pgLimits, true);
        else if (QWidget* info = limits->infoPanel())
            info->hide();
    }
    showHelpPage(QStringLiteral("index.html"));
    UnitMorvek100Win::showTransferHelp(QStringLiteral("index.html"));
    platform::processMessagesGuarded();

    QString items = argument(QStringLiteral("currentItems"));
    if (items.isEmpty() && db)
        items = QString::fromUtf8(db->getValue(user, LastItemsField));
    if (!items.isEmpty())
        UnitMorvek100Win::gotoRecords(items);
    UnitMorvek100::writeRegistryLoginDate();
    if (run.SandboxMode)
        MsgDlgUnit::showInfo(Unit1::getText(28) + QStringLiteral("\r\r") + Unit1::getText(29) + QStringLiteral("\r\r") +
                             Unit1::getText(30));
    const QString profile = argument(QStringLiteral("autoImport"));
    if (!profile.isEmpty()) {
        ParamsUnit::pgmParams().deleteParam(QStringLiteral("autoImport"));
        shell::importServices().runAutoImport(profile, true);
        terminate();
    }
}

bool TMorvekForm::logout(bool forced)
{
    TRunState& run = RunStateUnit::runState();
    platform::dialogs().closeRunningDialog();
    shell::toolServices().stopDemoTour();
    if (forced)
        UnitMorvek100Win::cancelEdits(255);
    else if (UnitMorvek100Win::checkEditPending())
        return false;
    // The records the user remembered were his to hand over: the next user's basket starts empty.
    shell::toolServices().hideBasket();
    shell::toolServices().clearBasket();
    closeAllWindowFrames();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (db && (!forced || db->modified()))
        writeUserField(*db, run.LoggedUserId, LastItemsField, QByteArray());
    // Whatever a page holds for the user who leaves (a prepared handover, a list found for him) ends with him.
    for (int page = 0; page < shell::PageCount; ++page)
        if (RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page))
            frame->releaseOnLogout();
    // No window kept for the run stays on the screen with what he searched, filtered or chose in it.
    BasicsWinUnit::hideKeptWindows();
    PageControl->setEnabled(false);
    const bool end = (db && db->state() != 0) || HistoryUnit::isHistoryReadOnly() || run.TimeTravelMode;
    if (db)
        db->close();
    HistoryUnit::historyLogs().flushAll(true, true);
    if (!end) {
        if (auto* history = dynamic_cast<shell::HistoryPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory)))
            history->clearGrid();
        UnitMorvek100::flushAndDropHistoryFiles();
    }
    if (run.SandboxMode && !forced && MsgDlgUnit::askYesNo(Unit1::getText(44)) == platform::drYes) {
        platform::processMessagesGuarded();
        UnitMorvek100::closeSandbox();
    }
    run.LoggedIn = false;
    run.LoggedUserId = 0;
    run.LoggedInUserName.clear();
    // His rights and restrictions leave with him: nothing a page or window still reaches writes under them.
    UserAuthUnit::CurrentUserAuth() = TUserAuth();
    PgmSet().dataFolder = MandantUnit::dataRoot();
    MandantUnit::currentClient().reset();
    if (end)
        terminate();
    else
        prepareLogin(false);
    return true;
}
