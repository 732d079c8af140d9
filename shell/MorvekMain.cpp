#include "shell/MorvekMain.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LargePages.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/desktop/InstanceChannel.h"
#include "shell/InstallServices.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/StartWait.h"
#include "shell/WindowTitles.h"
#include "shell/wmCopyDataUnit.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UnitMorvek100/Locksmith.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

namespace MorvekMain {

namespace {

const QString LanguageFile = QStringLiteral("System/Languages/Morvek.lng");

QString fromEnglish(const QString& text)
{
    return LngEnv()->translateText(text, langEnglish).text;
}

TPgmParams& params()
{
    return ParamsUnit::pgmParams();
}

// A setting from the command line, else the program's ini file, trimmed.
QString setting(const QString& name)
{
    QString value;
    PgmIniUnit::readIniValue(value, false, name);
    return value.trimmed();
}

// A path setting, relative ones taken against the folder of the program's ini file.
QString pathSetting(const QString& name)
{
    QString value = setting(name);
    if (value.isEmpty())
        return value;
    QString folder;
    PgmIniUnit::iniFolder(folder);
    if (!folder.isEmpty())
        FileCtrl2::makeAbsolutePath(folder, value);
    return value;
}

// The program's image ends where its ELF header says; the search for sections starts there.
void setSectionSearchOffset()
{
    const int64_t end = SelfLoadSectionsUnit::elfImageEnd(PgmSet().exeFile);
    SectionSearchOffset = end > 0 ? end : 0xA96000;
}

void freeStores()
{
    UnitMorvek100::freeMainDB();
    UnitMorvek100::freeLocksmithDB();
    HistoryUnit::historyLogs().flushAll(true, true);
}

} // namespace

TProgramSettings& programSettings()
{
    static TProgramSettings settings;
    return settings;
}

bool LoadLanguageFile()
{
    TPgmSet& pgm = PgmSet();
    const QString path = pgm.programFolder + LanguageFile;
    pgm.systemFilesPresent = QFileInfo::exists(path);
    const QByteArray text = shell::installServices().readEmbeddedFile(QStringLiteral("System\\Languages\\Morvek.lng"));
    if (!text.isEmpty() && LngEnv()->loadFromBytes(text))
        return true;
    if (pgm.systemFilesPresent && LngEnv()->loadFile(path))
        return true;
    if (pgm.baseFolder != pgm.programFolder) {
        const QString base = pgm.baseFolder + LanguageFile;
        if (QFileInfo::exists(base))
            return LngEnv()->loadFile(base) != nullptr;
    }
    return false;
}

bool EnsureLanguageLoaded()
{
    if (LngEnv()->fileCount() > 0 || LoadLanguageFile())
        return true;
    UnitMorvek100Win::closeLoaderWindow();
    UnitMorvek100::showMissingProgramFilesMessage(0);
    return false;
}

void readProgramSettings()
{
    TProgramSettings& s = programSettings();
    if (const QString v = setting(QStringLiteral("DateFormat")); !v.isEmpty()) {
        ParamsUnit::setDateOrder(v);
    } else {
        // Grids show stored dates with the system's separator; without a chosen order, typed and printed dates
        // take the same one, so a receipt shows the date the way the program does.
        const QChar sep = ParamsUnit::systemDateSeparator();
        ParamsUnit::setDateOrder(QStringLiteral("d") + sep + QStringLiteral("m") + sep + QStringLiteral("y"));
    }
    if (const QString v = setting(QStringLiteral("PersonsTerm")); !v.isEmpty())
        UnitMorvek100::PersonsTermSetting = v;
    if (const QString v = setting(QStringLiteral("PersonsDeptTerm")); !v.isEmpty())
        UnitMorvek100::DepartmentTermSetting = v;
    s.sigPadOffForRun = setting(QStringLiteral("SigPad")) == QStringLiteral("0");
    s.sigPadOff = s.sigPadOffForRun;
    s.hideInstallMenu = setting(QStringLiteral("Menu.Install")) == QStringLiteral("0");
    s.importPath = setting(QStringLiteral("ImportPath"));
    UnitMorvek100::ErrorLogPath = pathSetting(QStringLiteral("ErrorLogFile"));
    UnitMorvek100::SuccessLogPath = pathSetting(QStringLiteral("SuccessLogFile"));
    if (MandantUnit::explicitRegisterFile().isEmpty())
        MandantUnit::explicitRegisterFile() = pathSetting(QStringLiteral("MultiSubscriber"));
    UnitMorvek100::loadFormTemplateSettings(false);
}

void applyUserSigPadSetting(const QByteArray& userValue)
{
    // Each login decides afresh: the user before may have switched the pad off for himself only.
    TProgramSettings& s = programSettings();
    s.sigPadOff = s.sigPadOffForRun || userValue == "0";
}

void uninstallStep()
{
    const QString log = PgmSet().baseFolder + QStringLiteral("System/install.log");
    if (!QFileInfo::exists(log))
        return;
    if (!EnsureLanguageLoaded())
        return;
    if (MsgDlgUnit::askYesCancel(fromEnglish(QStringLiteral("Uninstall Morvek now?"))) != platform::drYes)
        return;
    shell::installServices().uninstall();
}

bool installOrderStep()
{
    QString action;
    params().findParam(QStringLiteral("action"), action);
    const QString order = params().getParamValue(QStringLiteral("install.cs"));
    if (action != QStringLiteral("install.cs") || order.isEmpty())
        return false;
    if (!EnsureLanguageLoaded())
        return true;
    QString error;
    bool started = false;
    if (shell::installServices().installFromOrder(order, error, started)) {
        if (!started)
            MsgDlgUnit::showInfo(fromEnglish(QStringLiteral("The program has been successfully installed.")));
    } else {
        QString text = fromEnglish(QStringLiteral("Unfortunately the installation was not successful."));
        if (!error.isEmpty())
            text += QLatin1Char('\r') + error;
        MsgDlgUnit::showError(text);
    }
    return true;
}

void deadlineCheck()
{
    TPgmSet& pgm = PgmSet();
    if (pgm.dataFolder.isEmpty()) {
        if (!MandantUnit::findDataRoot(true, false))
            return;
        pgm.dataFolder = MandantUnit::dataRoot();
    }
    LngEnv()->setLanguage(LngEnv()->ensureRequestedLanguage(), LngEnv()->secondLanguage());
    readProgramSettings();
    MandantUnit::loadClientsRegister();
    TMiniDB& db = UnitMorvek100::createMainDB();
    const TMandantInfosArray reg = MandantUnit::clientsRegister();
    QStringList lines;
    const auto dueText = [](int count) {
        return LngUnit::textForCount(count, LngUnit::lngTextById(16), "%1 Schlüssel ist fällig oder überfällig.");
    };
    if (reg.size() <= 1) {
        if (db.open(pgm.dataFolder, QStringLiteral("Data"), QStringLiteral("Morvek"))) {
            const int due = shell::pageServices().countDueHoldings();
            if (due > 0)
                lines << dueText(due);
        }
    } else {
        for (size_t i = 1; i < reg.size(); ++i) {
            const TMandantInfoRec& client = reg.at(i);
            if (client.isSandbox)
                continue;
            MandantUnit::currentClient() = client;
            QString folder;
            MandantUnit::clientBaseFolder(folder, &client);
            QString name;
            MandantUnit::dataFolderName(name, &client);
            pgm.dataFolder = folder;
            if (folder.isEmpty() || !db.open(folder, name, QStringLiteral("Morvek")))
                continue;
            const int due = shell::pageServices().countDueHoldings();
            if (due <= 0)
                continue;
            if (lines.size() > 9) {
                lines << QStringLiteral("...");
                break;
            }
            // The main client has no name of its own; its title names it.
            lines << (client.name.isEmpty() ? client.title : client.name) + QStringLiteral(": ") + dueText(due);
        }
    }
    db.setState(1);
    db.close();
    if (!lines.isEmpty()) {
        const QString question = LngUnit::lngTextById(17) + QStringLiteral("\r\r") + lines.join(QLatin1Char('\r')) +
                                 QLatin1Char('\r') + LngUnit::lngTextById(14);
        if (MsgDlgUnit::askYesNo(question) == platform::drYes)
            PgmSetUnit::restartProgram({}, false);
    }
}

namespace {

// A second start of the same user ends here, never without a word: the first instance's window comes forward.
int handOverToRunningInstance(const QString& channelName)
{
    // A start at the same moment holds the channel a little before it listens.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (wmCopyDataUnit::NotifyRunningInstance(channelName)) {
            std::fputs("Morvek is already running; its window was brought forward.\n", stderr);
            return 0;
        }
        platform::sleepMs(200);
    }
    std::fputs("Morvek is already running but does not answer; no second window was opened.\n", stderr);
    return 1;
}

} // namespace

int runMain(const QStringList& args, TStartServices& services)
{
    // From the start on: the load and every first visit of a page make their objects in large pages.
    LargePages::adviseHeap();
    WindowTitles::dropLeadingBlanks();
    ParamsUnit::pgmParams() = TPgmParams(args);
    platform::setTerminating(false);
    UnitMorvek100::initializeUnit();
    // However the run ends, the stores are freed and the history lines held in memory reach their files.
    struct EndOfRun
    {
        ~EndOfRun() { freeStores(); }
    } endOfRun;
    TRunState& run = RunStateUnit::runState();

    setSectionSearchOffset();
    UnitMorvek100Win::waitAtStart();

    if (params().ParamExistsSimpleOrIs1(QStringLiteral("MakeSetup"))) {
        // The wait panel and its Cancel speak the user's language; the maker's own messages stay as they are,
        // so a missing language file is no reason to stop.
        if (LngEnv()->fileCount() == 0)
            LoadLanguageFile();
        shell::installServices().makeSetup();
        return 0;
    }
    if (params().getParamValue(QStringLiteral("action")).toLower() == QStringLiteral("uninstall")) {
        UnitMorvek100Win::closeLoaderWindow();
        uninstallStep();
        return 0;
    }
    QString unused;
    const bool multistart = params().findParam(QStringLiteral("multistart"), unused) > 0;
    if (!multistart && platform::InstanceChannel::isListening(services.commWindowName)) {
        if (UnitMorvek100::RemindMode)
            return 0;
        const int code = handOverToRunningInstance(services.commWindowName);
        UnitMorvek100Win::closeLoaderWindow();
        return code;
    }
    PgmSetUnit::setHighPriority();
    if (params().findParam(QStringLiteral("DeadlineCheck"), unused) > 0) {
        PgmSetUnit::setNormalPriority();
        if (EnsureLanguageLoaded())
            deadlineCheck();
        return 0;
    }
    if (installOrderStep() || UnitMorvek100::RemindMode)
        return 0;
    const QString travel = params().getParamValue(QStringLiteral("timetravel"));
    if (!travel.isEmpty()) {
        run.TimeTravelMode = true;
        run.TimeTravelDate = ParamsUnit::dateTimeDoubleToUtc(MsgDlgUnit::base32ToFloat(travel.left(15).toLatin1()));
        run.ChangesBlocked = true;
    }
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvek"));

    // The channel is taken before the window exists, so a second start at this moment finds this one; what
    // arrives meanwhile waits in the list until the window takes it.
    TReceiveForm receiver;
    const TReceiveForm::StartResult channel = receiver.startReceiving(services.commWindowName);
    if (channel == TReceiveForm::StartResult::TakenByOther && !multistart)
        return handOverToRunningInstance(services.commWindowName);
    if (channel == TReceiveForm::StartResult::Failed)
        std::fputs("Morvek cannot check for a running instance: there is no private runtime folder of this user, "
                   "or another user's file stands in the place of its socket. It starts on its own.\n",
                   stderr);

    TMorvekForm form;
    form.afterFormCreate1();
    platform::processMessagesGuarded();
    if (!EnsureLanguageLoaded())
        return 0;
    // The import folder and the event logs are needed from the first login on (the unattended import).
    readProgramSettings();
    if (!form.afterFormCreate2(channel == TReceiveForm::StartResult::Receiving ? &receiver : nullptr))
        return 0;
    form.show();
    // Once the loop ends nothing may ask the user any more.
    const QMetaObject::Connection quitting =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { platform::setTerminating(true); });
    const int exitCode = services.runEventLoop ? services.runEventLoop() : QApplication::exec();
    QObject::disconnect(quitting);
    return exitCode;
}

} // namespace MorvekMain
