// The steps of a key office's counter on a university's data (see CampusData) in three sizes, driving the real
// pages offscreen: a handover prepared and applied on the transfer page, a keystroke in the persons search, the
// first visit of the persons page, the history of one key (first and next calls), the history page listing
// everything, the due holdings, the first pass over every record's display text after a load, and two windows of
// the menu until their grid is painted: "Schlüssel und Besitzer" and the relations list with its default choices.
// Set QT_QPA_PLATFORM=xcb under Xvfb to take the windows' figures on a display.
//
// BM_CampusCold/<step> measures each step as a user meets it: in a process of its own that starts as the program
// does, logs in and then takes the step once (the cold figure), then once more (warm_ms); peak_MB is the process's
// peak memory after the step, faults the page faults of the cold step (first use of fresh memory). These are the
// figures that count; the others are warm medians for profiling.

#include "bench/BenchRun.h"
#include "bench/CampusData.h"
#include "exchange/ExchangeServices.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/TypesUnit.h"
#include "foundation/WideSLUnit.h"
#include "pages/FrameHistoryUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameLimitsUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/FrameTransferUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/MsgDlgFrameUnit.h"
#include "pages/PagesUnit.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/ToolRunUnit.h"
#include "printing/windows/AfterPDFFrameUnit.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/InstallSetUnit.h"
#include "shell/MorvekForm.h"
#include "shell/MorvekMain.h"
#include "shell/PageServices.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WindowFrameUnit.h"
#include "store/AccessProtectUnit.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "shell/BasicsWinUnit.h"
#include "tools/BasketGridUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/KeyBoxUnit.h"
#include "tools/StampedKeysFrameUnit.h"
#include "tools/TableGridUnit.h"
#include "tools/ToolsUnit.h"
#include "views/KeysHoldersUnit.h"
#include "views/ViewsUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

namespace {

constexpr int PersonClass = 5;

// A data folder of one size: the data file and three years of history, made once per run.
struct TCampus
{
    QTemporaryDir dir;
    CampusData::TShape shape;
    bool ok = false;
};

platform::ScriptedDialogs& dialogs()
{
    static platform::ScriptedDialogs d;
    return d;
}

void pointHistoryAt(TMiniDB& db, const QString& folder)
{
    HistoryUnit::historyLogs().setProtection(db.accessProtection());
    HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
    HistoryUnit::setHistoryFolder(folder);
}

// The size whose campus the main store holds open; 0 when a case closed or replaced the store.
int openSize = 0;

void forgetOpenCampus()
{
    openSize = 0;
}

// Opens the main store on the campus of that size (making it on first use) with a user logged in.
TCampus* campus(int records)
{
    static std::map<int, std::unique_ptr<TCampus>> made;
    auto& slot = made[records];
    const bool fresh = !slot;
    if (fresh) {
        slot = std::make_unique<TCampus>();
        slot->shape = CampusData::shapeOf(records);
        QFile file(slot->dir.path() + QStringLiteral("/Data.vdb"));
        if (!file.open(QIODevice::WriteOnly) || file.write(CampusData::makeDataFile(slot->shape)) < 0)
            return nullptr;
    }
    if (openSize != records || fresh) {
        // The pages' own services, as the program has them: the search matcher among them.
        static const bool services = (pages::installPageServices(), true);
        Q_UNUSED(services);
        platform::setDialogs(&dialogs());
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("bench@pc1"));
        HistoryUnit::setHistoryFolder({});
        UnitMorvek100::freeMainDB();
        TMiniDB& db = UnitMorvek100::createMainDB();
        if (!db.open(slot->dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")))
            return nullptr;
        pointHistoryAt(db, slot->dir.path());
        if (fresh)
            CampusData::writeHistory(db, slot->shape);
        RunStateUnit::runState().LoggedIn = true;
        RunStateUnit::runState().LoggedUserId = slot->shape.firstUser;
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        UnitMorvek100::refreshVocabulary();
        openSize = records;
    }
    slot->ok = true;
    return slot.get();
}

// Forgets the history files read so far, so the next search reads and deciphers them again.
void forgetHistoryFiles(const TCampus& c)
{
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::setHistoryFolder(c.dir.path());
}

#define OPEN_CAMPUS(state)                                                                                             \
    TCampus* c = campus(static_cast<int>((state).range(0)));                                                           \
    if (!c) {                                                                                                          \
        (state).SkipWithError("cannot make the data folder");                                                          \
        return;                                                                                                        \
    }                                                                                                                  \
    TMiniDB& db = *UnitMorvek100::mainDB();                                                                            \
    (void)db

void perSize(benchmark::internal::Benchmark* b)
{
    b->Arg(2000)->Arg(30000)->Arg(150000)->Unit(benchmark::kMillisecond);
}

// One key issued to one person and taken back, each prepared on the transfer page and applied: the figure is
// per handover (prepare + Apply with its save).
void BM_CampusHandover(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    FrameTransferUnit::lastReceiptChoice = false;
    FrameTransferUnit::lastOverviewChoice = false;
    TFrameTransfer page;
    page.resize(1280, 800);
    UnitMorvek100Win::registerPageFrame(shell::pgTransfer, &page);
    int64_t n = 0;
    double ms = 0, prepareMs = 0;
    for (auto _ : state) {
        // A key with stock and a person, a different pair each round.
        const int64_t key = c->shape.firstKey + (n * 37) % c->shape.keys;
        const int64_t person = c->shape.firstPerson + (n * 101 + 7) % c->shape.activePersons;
        TItemList items;
        items.add(key);
        FrameKeysUnit::CurrentKeyId = key;
        QElapsedTimer timer;
        timer.start();
        const auto handover = [&](int kind) {
            QElapsedTimer step;
            step.start();
            if (!page.prepareTransfer(kind, person, 0, {}, {}, {}, 1, &items, {}, {}))
                return false;
            prepareMs += static_cast<double>(step.nsecsElapsed()) / 1e6;
            page.TransferApplyBtnClick();
            return !page.logic().pending();
        };
        const bool ok = handover(tmIssue);
        const bool back = ok && handover(tmReturn);
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        if (!ok || !back) {
            state.SkipWithError("a handover was not booked");
            break;
        }
        ms += elapsed;
        n += 2;
    }
    if (n > 0) {
        state.counters["ms_per_handover"] = ms / static_cast<double>(n);
        state.counters["prepare_ms"] = prepareMs / static_cast<double>(n);
    }
    UnitMorvek100Win::clearPageFrames();
    FrameKeysUnit::CurrentKeyId = 0;
}
BENCHMARK(BM_CampusHandover)->Apply(perSize)->UseManualTime()->Iterations(6);

// The persons page as the first switch to it makes it: built, filled and shown.
void BM_CampusFirstPersonsPage(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    for (auto _ : state) {
        state.PauseTiming();
        db.reloadDB(); // a switch after a load: nothing cached from an earlier visit
        state.ResumeTiming();
        TFramePersons page;
        page.resize(1280, 800);
        page.initPage();
        page.refreshPage();
        page.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.ListingFrame->count());
        state.PauseTiming();
        page.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CampusFirstPersonsPage)->Apply(perSize)->Iterations(3);

// One keystroke in the persons search: the list searched and filled again, the text growing by a letter and
// shrinking back, so each keystroke changes the result.
void BM_CampusPersonsSearch(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    TFramePersons page;
    page.resize(1280, 800);
    page.initPage();
    page.refreshPage();
    QComboBox* seek = page.ListingFrame->seekCombo();
    const QString name = CampusData::lastNameOf(1);
    int i = 0;
    int rows = 0;
    for (auto _ : state) {
        const int length = 1 + i % name.size();
        seek->setEditText(name.left(length));
        rows = page.ListingFrame->count();
        ++i;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CampusPersonsSearch)->Apply(perSize);

// One keystroke in the handover's receiver field, an issue to no one prepared: the persons holding the typed
// text offered, the text growing by a letter and starting again after the whole name with nothing kept, so
// the first letter searches all persons.
void BM_CampusReceiverKeystroke(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    TFrameTransfer page;
    page.resize(1280, 800);
    UnitMorvek100Win::registerPageFrame(shell::pgTransfer, &page);
    TItemList items;
    items.add(c->shape.firstKey);
    FrameKeysUnit::CurrentKeyId = c->shape.firstKey;
    page.show();
    if (!page.prepareTransfer(tmIssue, 0, 0, {}, {}, {}, 1, &items, {}, {})) {
        state.SkipWithError("the issue was not prepared");
        return;
    }
    QLineEdit* edit = page.TransferNewOwnerEd->lineEdit();
    QApplication::setActiveWindow(&page);
    edit->setFocus();
    const QString name = CampusData::lastNameOf(1).toLower();
    int i = 0;
    int offered = 0;
    for (auto _ : state) {
        const int length = i % name.size();
        if (length == 0) {
            // As after a booking, which fills the list again: nothing kept from earlier searches.
            state.PauseTiming();
            edit->selectAll();
            QCompleter* completer = page.TransferNewOwnerEd->completer();
            completer->setFilterMode(Qt::MatchStartsWith);
            completer->setFilterMode(Qt::MatchContains);
            state.ResumeTiming();
        }
        QTest::keyClick(edit, name.at(length).toLatin1());
        offered = page.TransferNewOwnerEd->completer()->completionCount();
        ++i;
    }
    state.counters["offered"] = offered;
    page.logic().cancel();
    UnitMorvek100Win::clearPageFrames();
    FrameKeysUnit::CurrentKeyId = 0;
}
BENCHMARK(BM_CampusReceiverKeystroke)->Apply(perSize);

// The history of one key: range(1) 1: first call (the files read and deciphered), 0: next calls.
void BM_CampusKeyHistory(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    const bool first = state.range(1) != 0;
    TFrameHistory page;
    page.resize(1280, 800);
    page.setupGrid();
    const int64_t key = c->shape.firstKey + 17;
    page.showHistory(4, key, QString::fromUtf8(db.getName(key)));
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            forgetHistoryFiles(*c);
            state.ResumeTiming();
        }
        page.showHistory(4, key, QString::fromUtf8(db.getName(key)));
    }
    state.counters["rows"] = page.HistoryGrid->rowCount() - 1;
}
BENCHMARK(BM_CampusKeyHistory)
    ->ArgsProduct({{2000, 30000, 150000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The history page listing everything of the three years (files already read).
void BM_CampusHistoryEverything(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    TFrameHistory page;
    page.resize(1280, 800);
    page.setupGrid();
    page.showHistory(0, 0, QString());
    for (auto _ : state)
        page.showHistory(0, 0, QString());
    state.counters["rows"] = page.HistoryGrid->rowCount() - 1;
}
BENCHMARK(BM_CampusHistoryEverything)->Apply(perSize)->Iterations(3);

// The due holdings as login and the deadlines page ask for them: range(1) 0 the first call after the store was
// opened (as at login: nothing kept from an earlier call), 1 after a booking another workstation saved was
// loaded, 2 with nothing changed since the last call.
void BM_CampusDueHoldings(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    const int64_t mode = state.range(1);
    // The other workstation's booking: one key's last holder entry taken back and given again, in turns, so
    // every round changes the file.
    const int64_t key = c->shape.firstKey;
    const QString own = db.getValueW(key, QByteArrayLiteral("own"));
    const QString shorter = own.left(std::max<qsizetype>(0, own.lastIndexOf(QLatin1Char(';'))));
    int64_t round = 0;
    const auto bookElsewhere = [&] {
        TMiniDB second;
        if (!second.open(c->dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")))
            return false;
        TWriteAccess access(second, ProgramOwnWrite);
        if (!access.granted() || second.reloadDB() >= 3)
            return false;
        TUpdateBracket bracket(second);
        second.setValueW(key, QByteArrayLiteral("own"), ++round % 2 ? shorter : own);
        return bracket.close() && db.reloadDB() == 1;
    };
    HolderUnit::collectDueHoldings(0, 0, QString());
    int due = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (mode == 0) {
            db.close();
            if (!db.open(c->dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"))) {
                state.SkipWithError("cannot open the data file");
                break;
            }
            HolderUnit::forgetDueHoldingsIndex();
        } else if (mode == 1 && !bookElsewhere()) {
            state.SkipWithError("the other workstation's booking was not loaded");
            break;
        }
        state.ResumeTiming();
        due = HolderUnit::collectDueHoldings(0, 0, QString())->count();
    }
    if (mode == 0)
        pointHistoryAt(db, c->dir.path());
    if (mode == 1 && round % 2 && !bookElsewhere())
        state.SkipWithError("the key's holder list was not given back");
    state.counters["due"] = due;
}
BENCHMARK(BM_CampusDueHoldings)
    ->ArgsProduct({{2000, 30000, 150000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The data file loaded again, then every record's display text asked for once; the load alone beside it.
void BM_CampusLoad(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    for (auto _ : state) {
        db.close();
        if (!db.open(c->dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"))) {
            state.SkipWithError("cannot open the data file");
            return;
        }
    }
    pointHistoryAt(db, c->dir.path());
}
BENCHMARK(BM_CampusLoad)->Apply(perSize)->Iterations(3);

void BM_CampusFirstDisplayTexts(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.close();
        db.open(c->dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"));
        state.ResumeTiming();
        for (int64_t id = 1; id < db.idCapacity(); ++id)
            bytes += db.getCachedDisplayText(id, false).size();
    }
    pointHistoryAt(db, c->dir.path());
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_CampusFirstDisplayTexts)->Apply(perSize)->Iterations(3);

} // namespace

namespace {

// The program as main() sets it up, for the login case: the real pages behind the main window and the
// window's gates in them.
void installProgramServices()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    pages::installPageServices();
    FrameMotherUnit::setShellHooks({&UnitMorvek100Win::canRunMenuCommand, &UnitMorvek100Win::checkOpenEdits,
                                    &UnitMorvek100Win::reloadDBIfChanged,
                                    [](shell::RecordPage*) { UnitMorvek100Win::refreshAllPages(false); }});
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The CPU time of all the process's threads.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Gives the campus's first user a password whose check costs next to nothing, so the login's figure is what
// follows the check.
bool giveCheapPassword(TMiniDB& db, int64_t user)
{
    UnitMorvek100::setPasswordHashLimits(1, 8192);
    bool ok = false;
    {
        TWriteAccess access(db, ProgramOwnWrite);
        if (access.granted() && db.reloadDB() < 3) {
            TUpdateBracket bracket(db);
            ok = UnitMorvek100::setUserPassword(db, user, QString::fromLatin1(CampusData::LoginPassword));
            ok = bracket.close() && ok;
        }
    }
    UnitMorvek100::resetPasswordHashLimits();
    return ok;
}

// For trials of each role, all with the first user's password: "Pforte 1" may hand over keys of key cabinet A only
// and edit nothing; "Pforte 2", the front desk, may hand over keys of every cabinet and edit persons and keys (which
// a handover import asks); "Pforte 3" may only print. The first keeps every right.
bool giveRoleUsers(TMiniDB& db, const CampusData::TShape& shape)
{
    const int64_t admin = shape.firstUser, cabinetDesk = shape.firstUser + 1, desk = shape.firstUser + 2,
                  printOnly = shape.firstUser + 3, cabinet = shape.firstCabinet;
    const auto rightsWith = [](std::initializer_list<TUserAuthIndex> granted, TUserAuthorisation value) {
        TUserAuthArray rights;
        rights.fill(UaNo);
        for (TUserAuthIndex right : granted)
            rights[right] = value;
        rights[UserCanPrint] = UaYesAll;
        return rights;
    };
    TUserAuthArray all;
    all.fill(UaYesAll);
    all[UserCan_Last_AllesVerboten] = UaNo;
    UnitMorvek100::setPasswordHashLimits(1, 8192);
    bool ok = false;
    {
        TWriteAccess access(db, ProgramOwnWrite);
        if (access.granted() && db.reloadDB() < 3) {
            TUpdateBracket bracket(db);
            db.link(cabinetDesk, cabinet, RecordClass::User, RecordClass::Cabinet);
            ok = UserAuthUnit::storeUserAuths(db, admin, all) &&
                 UserAuthUnit::storeUserAuths(
                     db, cabinetDesk,
                     rightsWith({UserCanKeyIssue, UserCanKeyReturn, UserCanKeyLost, UserCanKeyOrder},
                                UaAssignedCabinet)) &&
                 UserAuthUnit::storeUserAuths(db, desk,
                                              rightsWith({UserCanKeyIssue, UserCanKeyReturn, UserCanKeyLost,
                                                          UserCanKeyOrder, UserCanEditPersons, UserCanEditKeys},
                                                         UaYesAll)) &&
                 UserAuthUnit::storeUserAuths(db, printOnly, rightsWith({}, UaYesAll));
            for (const int64_t user : {cabinetDesk, desk, printOnly})
                ok = ok && UnitMorvek100::setUserPassword(db, user, QString::fromLatin1(CampusData::LoginPassword));
            ok = bracket.close() && ok;
        }
    }
    UnitMorvek100::resetPasswordHashLimits();
    return ok;
}

// From the click on the login button until the main window has handled what the login left queued: the
// whole start runs as the program's, its event loop replaced by the login. The data file is loaded before
// (the login page waits on it), the password check is cheap (see giveCheapPassword).
void BM_CampusLogin(benchmark::State& state)
{
    TCampus* c = campus(static_cast<int>(state.range(0)));
    if (!c || !UnitMorvek100::mainDB() || !giveCheapPassword(*UnitMorvek100::mainDB(), c->shape.firstUser)) {
        state.SkipWithError("cannot make the data folder");
        return;
    }
    installProgramServices();
    // The start makes and frees its own main store: nothing may point at the campus's one meanwhile.
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::historyLogs().setProtection(nullptr);
    UnitMorvek100::freeMainDB();
    forgetOpenCampus();
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    const QStringList args{QStringLiteral("-datafile=") + c->dir.path() + QStringLiteral("/Data.vdb"),
                           QStringLiteral("-multistart")};
    bool loggedIn = false;
    double cpuMs = 0;
    for (auto _ : state) {
        loggedIn = false;
        RunStateUnit::runState().LoggedIn = false;
        MorvekMain::TStartServices services;
        services.commWindowName = QStringLiteral("MorvekCampusBench");
        services.runEventLoop = [&] {
            QWidget* form = MorvekForm();
            auto* name = form ? form->findChild<QComboBox*>(QStringLiteral("LoginNameCombo")) : nullptr;
            auto* password = form ? form->findChild<QLineEdit*>(QStringLiteral("LoginPWEd")) : nullptr;
            auto* ok = form ? form->findChild<QPushButton*>(QStringLiteral("LoginOkBtn")) : nullptr;
            if (!name || !password || !ok)
                return 1;
            name->setCurrentIndex(name->findData(QVariant::fromValue<qlonglong>(c->shape.firstUser)));
            password->setText(QString::fromLatin1(CampusData::LoginPassword));
            QApplication::processEvents();
            QElapsedTimer timer;
            const double cpuBefore = threadCpuMs();
            timer.start();
            ok->click();
            QApplication::processEvents();
            state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
            cpuMs += threadCpuMs() - cpuBefore;
            loggedIn = RunStateUnit::runState().LoggedIn && RunStateUnit::runState().LoggedUserId == c->shape.firstUser;
            return 0;
        };
        MorvekMain::runMain(args, services);
        if (!loggedIn) {
            state.SkipWithError("the login did not get through");
            break;
        }
    }
    qputenv("HOME", oldHome);
    // The CPU column counts the whole start around each login; this counts the login alone.
    if (state.iterations() > 0)
        state.counters["login_cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CampusLogin)->Apply(perSize)->UseManualTime()->Iterations(3);

// The key list with every field of every key (Key, Locking number, Area, Locking system, Key type, Stock, Total,
// Remark), printed through the list template and the wkhtmltopdf program as a list without pictures goes, in
// English or German at the template's size or at 14 pt: the figure is the whole output, the pages are counted.
void BM_CampusKeyListThroughTheConverter(benchmark::State& state)
{
    OPEN_CAMPUS(state);
    const bool german = state.range(1) != 0;
    const int points = static_cast<int>(state.range(2));
    const QString language = german ? QStringLiteral("de") : QStringLiteral("en");
    const QStringList captions =
        german ? QStringList{QString::fromUtf8("Schlüssel"), QString::fromUtf8("Schließung"), QStringLiteral("Bereich"),
                             QString::fromUtf8("Schließanlage"), QString::fromUtf8("Schlüsseltyp"),
                             QStringLiteral("Bestand"), QStringLiteral("Gesamtanzahl"), QStringLiteral("Bemerkung")}
               : QStringList{QStringLiteral("Key"), QStringLiteral("Locking number"), QStringLiteral("Area"),
                             QStringLiteral("Locking system"), QStringLiteral("Key type"), QStringLiteral("Stock"),
                             QStringLiteral("Total"), QStringLiteral("Remark")};
    // The field list and the templates come with the program.
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    TTableCols* columns = ListFieldsUnit::keyListColumns();
    if (!columns) {
        state.SkipWithError("no field list");
        return;
    }
    TTable table;
    table.getRow(0)->kind = rkHeader;
    for (int32_t col = 0; col < columns->count(); ++col) {
        columns->getCol(col)->hidden = false;
        table.setCellText(col, 0, captions.value(col));
    }
    int32_t row = 1;
    for (int64_t key = c->shape.firstKey; key < c->shape.firstKey + c->shape.keys; ++key, ++row)
        for (int32_t col = 0; col < columns->count(); ++col) {
            QString value;
            ListFieldsUnit::getColumnValue(db, value, columns->getCol(col), key);
            table.setCellText(col, row, value);
        }
    QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/%1/Templates/List.html").arg(language));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no list template");
        return;
    }
    const QString html = QString::fromUtf8(file.readAll())
                             .replace(QStringLiteral("font-size:11pt"), QStringLiteral("font-size:%1pt").arg(points));
    int pages = 0;
    for (auto _ : state) {
        TPrintOrder order;
        order.transferMode = tmList;
        order.fileKind = PrintOrderUnit::fkPdf;
        order.templateSolution.html = html;
        order.pdfFileName = c->dir.path() + QStringLiteral("/key-list.pdf");
        if (!MorvekDatasetInfoUnit::outputTable(&table, &order, false)) {
            state.SkipWithError("the list was not printed");
            break;
        }
        QByteArray count;
        ToolRunUnit::readToolOutput(QStandardPaths::findExecutable(QStringLiteral("qpdf")),
                                    {QStringLiteral("--show-npages"), order.pdfFileName}, 60,
                                    count);
        pages = count.trimmed().toInt();
        if (const QString keep = qEnvironmentVariable("MORVEK_KEEP_KEY_LIST"); !keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(order.pdfFileName, keep);
        }
    }
    state.counters["rows"] = row - 1;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_CampusKeyListThroughTheConverter)
    ->Args({30000, 0, 11})
    ->Args({30000, 1, 11})
    ->Args({30000, 0, 14})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

// ---------------------------------------------------------------- each step cold, in a process of its own

namespace {

const char* const ColdSteps[] = {"start",
                                 "login",
                                 "due-holdings",
                                 "persons-page",
                                 "persons-search",
                                 "persons-typing",
                                 "doors-page",
                                 "cylinders-page",
                                 "doors-search",
                                 "doors-typing",
                                 "handover",
                                 "key-history",
                                 "deadlines-search",
                                 "every-page",
                                 "keys-and-holders",
                                 "master-key",
                                 "users-page",
                                 "marked-copies",
                                 "basket",
                                 "key-stock",
                                 "relations-list",
                                 "relations-persons",
                                 "relations-export",
                                 "relations-export-xlsx",
                                 "relations-export-ods",
                                 "relations-export-cancel",
                                 "relations-export-ods-cancel",
                                 "plan-export",
                                 "keys-holders-pdf",
                                 "keys-holders-pdf-cancel",
                                 "persons-print",
                                 "persons-print-cancel",
                                 "modal-idle"};

// A memory field of a process's status ("VmHWM:", "VmRSS:"), in megabytes; -1 when it cannot be read.
double procStatusMb(const char* field, const QString& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/") + process + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// Milliseconds since the process was started (the kernel's start time, in clock ticks).
double sinceProcessStartMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; the start time is the 22nd field of the line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct TColdFigures
{
    double coldMs = -1;
    double warmMs = -1;
    double cpuMs = -1;
    // Page faults of the cold run: first use of fresh memory, a large share of a first visit's time.
    long faults = -1;
    // The rows a list window showed, and what the process still holds once the window closed.
    long rows = -1;
    double rssAfterMb = -1;
    // What follows the step: a list window's close until its memory is given back, an export's stop from the click
    // on Cancel until the export has ended.
    double afterMs = -1;
};

long lastStepFaults = 0;

long processFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Runs the step and handles what it left queued: the wall time and this thread's CPU time.
template <typename F> std::pair<double, double> timedStep(F&& step)
{
    const double cpuBefore = threadCpuMs();
    const long faultsBefore = processFaults();
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    lastStepFaults = processFaults() - faultsBefore;
    return {static_cast<double>(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore};
}

void takeCold(TColdFigures& f, std::pair<double, double> step)
{
    std::tie(f.coldMs, f.cpuMs) = step;
    f.faults = lastStepFaults;
}

QWidget* pageWidget(int page)
{
    if (UnitMorvek100Win::OnEnsurePage)
        UnitMorvek100Win::OnEnsurePage(page);
    shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
    return frame ? frame->widget() : nullptr;
}

bool switchTo(int page)
{
    if (!UnitMorvek100Win::OnSwitchToPage)
        return false;
    UnitMorvek100Win::OnSwitchToPage(page, false);
    return true;
}

// The page shown with the focus in its search field; null when it has none.
QComboBox* focusSearch(int page)
{
    QWidget* widget = pageWidget(page);
    auto* seek = widget ? widget->findChild<QComboBox*>(QStringLiteral("SeekCombo")) : nullptr;
    if (!seek || !seek->lineEdit() || !switchTo(page))
        return nullptr;
    QApplication::processEvents();
    seek->lineEdit()->setFocus();
    return seek;
}

// A first letter typed into a page's search, as common as a real one: an initial in the middle of many names.
bool typeFirstLetter(int page, char letter, TColdFigures& f)
{
    QComboBox* seek = focusSearch(page);
    if (!seek)
        return false;
    QLineEdit* edit = seek->lineEdit();
    takeCold(f, timedStep([&] { QTest::keyClick(edit, letter); }));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QApplication::processEvents();
    f.warmMs = timedStep([&] { QTest::keyClick(edit, letter); }).first;
    return seek->currentText() == QString(QLatin1Char(letter));
}

// A name typed letter by letter into a page's search and taken back again: the slowest keystroke (cold, with its
// CPU time) and the mean of all of them (warm).
bool typingFigures(int page, const QString& text, TColdFigures& f)
{
    QComboBox* seek = focusSearch(page);
    if (!seek)
        return false;
    QLineEdit* edit = seek->lineEdit();
    double sum = 0;
    int strokes = 0;
    const auto stroke = [&](auto key) {
        const auto [wall, cpu] = timedStep([&] { QTest::keyClick(edit, key); });
        if (wall > f.coldMs) {
            f.coldMs = wall;
            f.cpuMs = cpu;
            f.faults = lastStepFaults;
        }
        sum += wall;
        ++strokes;
    };
    for (const QChar c : text)
        stroke(c.toLatin1());
    const bool typed = seek->currentText() == text;
    for (qsizetype i = 0; i < text.size(); ++i)
        stroke(Qt::Key_Backspace);
    f.warmMs = sum / strokes;
    return typed && seek->currentText().isEmpty();
}

// The first switch makes the page unless the login made it, as in the program.
bool switchFigures(int page, TColdFigures& f)
{
    takeCold(f, timedStep([&] { switchTo(page); }));
    switchTo(shell::pgBuildings);
    QApplication::processEvents();
    f.warmMs = timedStep([&] { switchTo(page); }).first;
    QWidget* widget = pageWidget(page);
    if (auto* list = widget ? widget->findChild<TListingFrame*>() : nullptr)
        f.rows = list->count();
    return UnitMorvek100Win::getFrameOfPage(page) != nullptr;
}

bool handoverFigures(const CampusData::TShape& shape, TColdFigures& f)
{
    auto* page = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    if (!page && pageWidget(shell::pgTransfer))
        page = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    if (!page)
        return false;
    FrameTransferUnit::lastReceiptChoice = false;
    FrameTransferUnit::lastOverviewChoice = false;
    bool ok = true;
    const auto handover = [&](int n, int kind) {
        const int64_t key = shape.firstKey + (n * 37) % shape.keys;
        const int64_t person = shape.firstPerson + (n * 101 + 7) % shape.activePersons;
        TItemList items;
        items.add(key);
        FrameKeysUnit::CurrentKeyId = key;
        ok = ok && page->prepareTransfer(kind, person, 0, {}, {}, {}, 1, &items, {}, {});
        page->TransferApplyBtnClick();
        ok = ok && !page->logic().pending();
    };
    takeCold(f, timedStep([&] { handover(0, tmIssue); }));
    f.warmMs = timedStep([&] { handover(1, tmIssue); }).first;
    // Each key has two copies in stock: taken back, so that the next run over the same folder finds them again.
    handover(0, tmReturn);
    handover(1, tmReturn);
    QApplication::processEvents();
    return ok;
}

bool historyFigures(const CampusData::TShape& shape, TColdFigures& f)
{
    pageWidget(shell::pgHistory);
    auto* page = dynamic_cast<TFrameHistory*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory));
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!page || !db)
        return false;
    const int64_t key = shape.firstKey + 17;
    const QString name = QString::fromUtf8(db->getName(key));
    takeCold(f, timedStep([&] { page->showHistory(4, key, name); }));
    f.warmMs = timedStep([&] { page->showHistory(4, key, name); }).first;
    f.rows = page->HistoryGrid->rowCount() - 1;
    return page->HistoryGrid->rowCount() > 1;
}

bool deadlinesFigures(TColdFigures& f)
{
    QWidget* widget = pageWidget(shell::pgLimits);
    auto* search = widget ? widget->findChild<QPushButton*>(QStringLiteral("SeekBtn")) : nullptr;
    if (!search || !switchTo(shell::pgLimits))
        return false;
    QApplication::processEvents();
    takeCold(f, timedStep([&] { search->click(); }));
    f.warmMs = timedStep([&] { search->click(); }).first;
    if (auto* page = dynamic_cast<TFrameLimits*>(UnitMorvek100Win::getFrameOfPage(shell::pgLimits)))
        f.rows = page->LimitsGrid->rowCount() - 1;
    return true;
}

bool everyPageFigures(TColdFigures& f)
{
    bool ok = true;
    takeCold(f, timedStep([&] {
                 for (int page = shell::pgBuildings; page < shell::PageCount; ++page) {
                     ok = switchTo(page) && ok;
                     QApplication::processEvents();
                 }
             }));
    return ok;
}

// Times a window of the menu: from start() until the grid that `accepts` names was painted and the events
// queued behind the paint are handled, as the user sees the list; then `close` ends the window.
class TPaintWatch : public QObject
{
public:
    std::function<bool(QWidget* grid)> accepts;
    std::function<void()> close;
    std::pair<double, double> figures{-1, -1};

    void start()
    {
        m_cpuBefore = threadCpuMs();
        m_faultsBefore = processFaults();
        m_timer.start();
    }
    // Runs the menu command, which returns when its window closed; true when the grid was painted.
    bool run(QAction* menu)
    {
        qApp->installEventFilter(this);
        menu->trigger();
        qApp->removeEventFilter(this);
        return figures.first >= 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* grid = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched->parent()) : nullptr;
        if (!m_painted && m_timer.isValid() && grid && grid->objectName() == QLatin1String("Grid") && accepts(grid)) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] {
                figures = {static_cast<double>(m_timer.nsecsElapsed()) / 1e6, threadCpuMs() - m_cpuBefore};
                lastStepFaults = processFaults() - m_faultsBefore;
                close();
            });
        }
        return false;
    }

private:
    QElapsedTimer m_timer;
    double m_cpuBefore = 0;
    long m_faultsBefore = 0;
    bool m_painted = false;
};

// The general master key of the largest system on the keys page, the page already made: from the choice until the
// page shows it (cold), its holders in the grid (rows); then "GHS ausführlich" ticked, every door of the system
// listed (the after figure); the warm figure is the key chosen again with the detail off.
bool masterKeyFigures(const CampusData::TShape& shape, TColdFigures& f)
{
    pageWidget(shell::pgKeys);
    auto* page = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
    if (!page || !switchTo(shell::pgKeys))
        return false;
    QApplication::processEvents();
    const int64_t master = shape.firstKey;
    const int64_t other = shape.firstKey + shape.groups;
    const auto listed = [page] { return page->LinkDoorsFrame->Listbox->model()->rowCount(); };
    takeCold(f, timedStep([&] { page->showRecord(master); }));
    f.rows = page->OwnersGrid->rowCount() - 1;
    const int whole = listed();
    const auto detailed = timedStep([&] { page->GhsDoorsDetailedCheck->click(); });
    f.afterMs = detailed.first;
    const int doors = listed();
    std::fprintf(stderr, "master key: %ld holder rows, doors pane %d row(s), with the detail %d rows in %.1f ms\n",
                 f.rows, whole, doors, detailed.first);
    page->GhsDoorsDetailedCheck->click();
    page->showRecord(other);
    QApplication::processEvents();
    f.warmMs = timedStep([&] { page->showRecord(master); }).first;
    return whole == 1 && doors > 1000;
}

// A window of the program's own that runs modally until `close`: from the start until the grid named "Grid" that
// `accepts` names was painted with the events behind the paint handled.
template <typename Open>
std::pair<double, double> paintedWindow(Open&& open, const std::function<bool(QWidget*)>& accepts,
                                        const std::function<void()>& close)
{
    TPaintWatch watch;
    watch.accepts = accepts;
    watch.close = close;
    qApp->installEventFilter(&watch);
    watch.start();
    open();
    qApp->removeEventFilter(&watch);
    return watch.figures;
}

// The marked copies of a key, from the call until the window shows them (cold), then once more (warm).
bool markedCopiesFigures(const CampusData::TShape& shape, TColdFigures& f)
{
    QWidget* form = MorvekForm();
    // The first single key carries a marked copy.
    const int64_t key = shape.firstKey + shape.groups;
    if (!form)
        return false;
    const auto open = [&] {
        return paintedWindow([&] { TStampedKeysFrame::showForKey(form, key); },
                             [](QWidget* grid) { return qobject_cast<TStampedKeysFrame*>(grid->parentWidget()); },
                             [&] {
                                 auto* frame = form->findChild<TStampedKeysFrame*>();
                                 TWindowFrame* window = frame ? frame->hostWindowFrame() : nullptr;
                                 if (!frame || !window)
                                     return;
                                 f.rows = frame->Grid->rowCount() - 1;
                                 window->requestClose(wrClose);
                             });
    };
    const auto cold = open();
    takeCold(f, cold);
    f.warmMs = open().first;
    return cold.first >= 0 && f.warmMs >= 0;
}

// The basket with 500 single keys remembered: from showing it until it is settled (cold), shown again (warm); the
// choice "to a person" (its combo of every person) on stderr; then all rows issued to a person with the window's
// Apply (the after figure) and taken back the same way, so that the folder keeps its stock.
bool basketFigures(const CampusData::TShape& shape, TColdFigures& f)
{
    constexpr int Rows = 500;
    for (int i = 0; i < Rows; ++i)
        BasketWinUnit::addRecordToBasket(shape.firstKey + shape.groups + (i * 37) % shape.singleKeys, QString(), 0,
                                         false);
    takeCold(f, timedStep([] { BasketWinUnit::showBasket(); }));
    TBasketForm* basket = BasketWinUnit::BasketForm();
    if (!basket)
        return false;
    f.rows = BasketTableUnit::BasketTable()->count() - 1;
    BasketWinUnit::hideBasket();
    QApplication::processEvents();
    f.warmMs = timedStep([] { BasketWinUnit::showBasket(); }).first;
    const int64_t person = shape.firstPerson + 7;
    const auto toPerson = timedStep([&] { basket->ModeToPersonBtn->click(); });
    const int persons = basket->NewOwnerCombo->count();
    basket->NewOwnerCombo->setCurrentIndex(basket->NewOwnerCombo->findData(QVariant::fromValue<qlonglong>(person)));
    basket->PrintSingleCheck->setChecked(false);
    basket->PrintOverviewCheck->setChecked(false);
    basket->Grid->markAll();
    const auto issue = timedStep([&] { basket->ApplyBtn->click(); });
    f.afterMs = issue.first;
    const int issued = basket->lastResult().executedCount;
    // The person's holdings of the keys, as the keys page's holders grid hands them to the basket.
    for (int i = 0; i < Rows; ++i) {
        const auto held =
            HolderUnit::loadOwnerList(shape.firstKey + shape.groups + (i * 37) % shape.singleKeys, person, false);
        for (int32_t e = 0; e < held->count(); ++e)
            BasketWinUnit::addPossessionToBasket(*held->at(e), false);
    }
    basket->Grid->refresh(true);
    basket->ReturnBtn->click();
    basket->PrintSingleCheck->setChecked(false);
    basket->PrintOverviewCheck->setChecked(false);
    basket->Grid->markAll();
    const auto taken = timedStep([&] { basket->ApplyBtn->click(); });
    const int returned = basket->lastResult().executedCount;
    std::fprintf(
        stderr,
        "basket: %ld rows; to a person %.1f ms (%d in the combo); issued %d in %.1f ms, returned %d in %.1f ms\n",
        f.rows, toPerson.first, persons, issued, issue.first, returned, taken.first);
    return f.rows == Rows && issued == Rows && returned == Rows;
}

// The key stock window from its command (F6) until it is shown with its list (cold), then once more (warm);
// "after" is the first F6 after a login, which makes the window anew. The window is modal: it is closed from inside
// its own loop once it shows.
double keyStockOpenMs(QWidget* main, long& rows)
{
    QElapsedTimer timer;
    double shownMs = -1;
    std::function<void()> poll = [&] {
        TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(false);
        if (!form || !form->isVisible()) {
            QTimer::singleShot(0, poll);
            return;
        }
        shownMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        rows = static_cast<long>(form->list().rows.size());
        form->reject();
    };
    // The menu command behind F6, as the key or a click on its item triggers it; a key sent to a main window that
    // is no longer the active one after a modal window closed would reach no shortcut offscreen.
    QAction* command = nullptr;
    for (QAction* action : main->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(Qt::Key_F6))
            command = action;
    if (!command)
        return -1;
    QTimer::singleShot(0, poll);
    timer.start();
    command->trigger();
    QApplication::processEvents();
    return shownMs;
}

bool keyStockFigures(TColdFigures& f)
{
    QWidget* main = UnitMorvek100Win::mainForm();
    if (!main)
        return false;
    long rows = -1, warmRows = -1, afterRows = -1;
    const double cpuBefore = threadCpuMs();
    const long faultsBefore = processFaults();
    f.coldMs = keyStockOpenMs(main, rows);
    f.cpuMs = threadCpuMs() - cpuBefore;
    f.faults = processFaults() - faultsBefore;
    f.rows = rows;
    f.warmMs = keyStockOpenMs(main, warmRows);
    BasicsWinUnit::dropKeptWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.afterMs = keyStockOpenMs(main, afterRows);
    return rows > 0 && f.coldMs >= 0 && warmRows == rows && afterRows == rows;
}

// "Schlüssel und Besitzer" from its menu entry until its grid shows the table (cold), then once more (warm);
// each time closed through its own button. The first close is timed from the click until the window is gone and
// what was queued behind it (the memory given back) is done.
bool keysAndHoldersFigures(TColdFigures& f)
{
    auto* form = MorvekForm();
    QAction* menu = form ? form->menuAction(QStringLiteral("ExportKeysAndHoldersExcel")) : nullptr;
    if (!menu)
        return false;
    bool ok = true;
    QElapsedTimer closing;
    const auto open = [&] {
        TPaintWatch watch;
        watch.accepts = [](QWidget* grid) {
            auto* table = qobject_cast<TTableGrid*>(grid);
            return table && table->rowCount() > 1;
        };
        watch.close = [form, &f, &closing] {
            if (auto* frame = form->findChild<TKeysAndHoldersFrame*>()) {
                f.rows = frame->Grid->rowCount() - 1;
                closing.start();
                frame->CloseBtn->click();
            }
        };
        watch.start();
        ok = watch.run(menu) && ok;
        return watch.figures;
    };
    const auto cold = open();
    QApplication::processEvents();
    f.afterMs = closing.isValid() ? static_cast<double>(closing.nsecsElapsed()) / 1e6 : -1;
    takeCold(f, cold);
    QApplication::processEvents();
    f.rssAfterMb = procStatusMb("VmRSS:");
    f.warmMs = open().first;
    return ok;
}

// "Liste der Beziehungen/Verknüpfungen" opened from its menu entry; from the click on "Auflisten" with the
// window's default choices (or another leading class, by its place in the combo) until the grid shows the list
// (cold), then a second opening listed again (warm).
bool relationsFigures(TColdFigures& f, int leadIndex)
{
    auto* form = MorvekForm();
    QAction* menu = form ? form->menuAction(QStringLiteral("Relations1")) : nullptr;
    if (!menu)
        return false;
    bool ok = true;
    const auto open = [&] {
        TPaintWatch watch;
        QDialog* window = nullptr;
        // Paints while the list is made show the grid before it.
        bool listed = false;
        watch.accepts = [&](QWidget* grid) { return listed && grid->window() == window; };
        watch.close = [&] {
            auto* grid = window->findChild<TStringGrid*>(QStringLiteral("Grid"));
            f.rows = grid ? grid->rowCount() - 1 : -1;
            window->done(2);
        };
        // Once the window shows: the click on "Auflisten".
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* list = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("ListBtn")) : nullptr;
            if (!list || !dialog->isVisible())
                return;
            poll.stop();
            window = dialog;
            if (auto* lead = dialog->findChild<QComboBox*>(QStringLiteral("LeadCombo")))
                lead->setCurrentIndex(leadIndex);
            watch.start();
            list->click();
            listed = true;
            window->findChild<QWidget*>(QStringLiteral("Grid"))->update();
        });
        poll.start();
        ok = watch.run(menu) && ok;
        return watch.figures;
    };
    takeCold(f, open());
    QApplication::processEvents();
    f.rssAfterMb = procStatusMb("VmRSS:");
    f.warmMs = open().first;
    return ok;
}

// "Exportieren" of a list window opened from its menu entry, as the user meets it: the choices made, "Auflisten"
// first where the window has it (the relations list with its default choices), then from the click on "Exportieren"
// until the file stands (cold; CSV, xlsx or ods by the file's name). The memory before that click is what the export
// adds to. With cancelAt the wait panel's Cancel is clicked once that share of the bar is reached (half: among the
// rows; whole: while an ods is packed): the time from that click until the export has ended is the after figure,
// and no file may be left.
bool exportFigures(
    TColdFigures& f, double& rssBefore, const QString& menuName,
    const std::function<void(QDialog*)>& choose = [](QDialog*) {}, const QString& fileName = QStringLiteral("List.csv"),
    double cancelAt = 0)
{
    auto* form = MorvekForm();
    QAction* menu = form ? form->menuAction(menuName) : nullptr;
    if (!menu)
        return false;
    QTemporaryDir out;
    const QString file = out.filePath(fileName);
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    bool ok = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* save = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("ExportBtn")) : nullptr;
        if (!save || !dialog->isVisible())
            return;
        poll.stop();
        if (auto* list = dialog->findChild<QPushButton*>(QStringLiteral("ListBtn")))
            list->click();
        choose(dialog);
        QApplication::processEvents();
        QApplication::processEvents();
        dialogs().queueFileName(file);
        rssBefore = procStatusMb("VmRSS:");
        QElapsedTimer cancelled;
        QTimer cancel;
        cancel.setInterval(10);
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (TWaitPanel* panel : top->findChildren<TWaitPanel*>())
                    if (!cancelled.isValid() && panel->isVisible() && panel->progressMax() > 0 &&
                        panel->progressPos() >= cancelAt * panel->progressMax() && panel->cancelButton()) {
                        cancelled.start();
                        panel->cancelButton()->click();
                    }
        });
        const bool cancelling = cancelAt > 0;
        if (cancelling)
            cancel.start();
        takeCold(f, timedStep([&] { save->click(); }));
        cancel.stop();
        if (cancelling) {
            f.afterMs = cancelled.isValid() ? static_cast<double>(cancelled.nsecsElapsed()) / 1e6 : -1;
            ok = cancelled.isValid() && !QFileInfo::exists(file) && QDir(out.path()).isEmpty() &&
                 desktop.requests().isEmpty();
            std::fprintf(stderr, "export cancelled: %.1f ms after the click, files left: %lld\n", f.afterMs,
                         static_cast<long long>(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size()));
        } else {
            ok = QFileInfo(file).size() > 0 && desktop.requests().size() == 1;
        }
        if (ok && !cancelling && !fileName.endsWith(QLatin1String(".csv"))) {
            auto* grid = dialog->findChild<TStringGrid*>(QStringLiteral("Grid"));
            f.rows = grid ? grid->rowCount() : -1;
            std::fprintf(stderr, "%s export: %ld rows, %.1f MB\n", qPrintable(fileName), f.rows,
                         static_cast<double>(QFileInfo(file).size()) / 1e6);
        } else if (ok && !cancelling) {
            QFile written(file);
            qint64 lines = 0;
            if (written.open(QIODevice::ReadOnly))
                while (!written.atEnd())
                    lines += written.readLine().endsWith('\n') ? 1 : 0;
            f.rows = static_cast<long>(lines);
            std::fprintf(stderr, "%s export: %lld lines, %.1f MB\n", qPrintable(menuName),
                         static_cast<long long>(lines), static_cast<double>(QFileInfo(file).size()) / 1e6);
        }
        dialog->done(2);
    });
    poll.start();
    menu->trigger();
    platform::setDesktopServices(nullptr);
    return ok;
}

// The PDFs below the folder written since the moment.
QStringList pdfsSince(const QString& folder, const QDateTime& since)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).lastModified() >= since)
            found << path;
    }
    return found;
}

int pdfPages(const QString& path)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(60000))
        return -1;
    for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// A list printed as the user does: the print window (its default choices) from its OK until the window that offers
// the written PDF shows (cold; the CPU time with the converter's), the wait panel's pages done watched meanwhile and
// the PDF's pages counted. With cancelHalfway the panel's Cancel is clicked once half the pages are done: the time
// runs until the print has stopped, and no PDF may be left.
// The converters this process runs now: the peak of the largest one so far (its own, "VmHWM") and what they hold
// together. The children's rusage peak is no measure here: a child forked from this process counts its copy of
// the program until it starts the converter.
struct TConverterMemory
{
    double peakOneMb = 0;
    double peakTogetherMb = 0;

    void sample()
    {
        double together = 0;
        const QString self = QString::number(::getpid());
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
            if (!pid.front().isDigit() || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (!line.contains("(wkhtmltopdf)") || fields.value(1) != self.toLatin1())
                continue;
            peakOneMb = std::max(peakOneMb, procStatusMb("VmHWM:", pid));
            together += std::max(procStatusMb("VmRSS:", pid), 0.0);
        }
        peakTogetherMb = std::max(peakTogetherMb, together);
    }
};

bool printFigures(TColdFigures& f, const QString& folder, bool cancelHalfway, const std::function<void()>& openList,
                  const std::function<QAbstractButton*()>& printButton, const std::function<void()>& closeList)
{
    const QDateTime since = QDateTime::currentDateTime().addSecs(-1);
    // A list's PDF is a temporary file of this instance, opened when it is written.
    const auto writtenPdfs = [&] {
        QString temporary;
        WideSLUnit::getInstanceTempFolder(temporary, false);
        QStringList found = pdfsSince(folder, since) + pdfsSince(QDir::homePath(), since);
        if (!temporary.isEmpty())
            found += pdfsSince(temporary, since);
        found.removeDuplicates();
        // The copy the program hands the viewer is the same PDF again.
        found.removeIf([](const QString& path) { return path.contains(QLatin1String("/Opened/")); });
        return found;
    };
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    int state = 0;
    int shownMax = 0, shownPos = 0, panelsSeen = 0, ticks = 0, visiblePanels = 0;
    TConverterMemory converters;
    bool ok = false;
    QElapsedTimer timer;
    double cpuBefore = 0;
    bool done = false;
    QEventLoop wait;
    const auto stop = [&] {
        f.coldMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        f.cpuMs = processCpuMs() + static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1e3 +
                  static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e3 - cpuBefore;
    };
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (state == 0) {
            QAbstractButton* print = printButton();
            if (!print)
                return;
            state = 1;
            QTimer::singleShot(0, print, [print] { print->click(); });
        } else if (state == 1) {
            auto* select = qApp->activeWindow() ? qApp->activeWindow()->findChild<TPrintSelectFrame*>() : nullptr;
            TWindowFrame* window = select ? select->hostWindowFrame() : nullptr;
            if (!window || !window->inModalLoop() || !select->isVisible())
                return;
            state = 2;
            rusage children{};
            getrusage(RUSAGE_CHILDREN, &children);
            cpuBefore = processCpuMs() +
                        static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1e3 +
                        static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e3;
            timer.start();
            QTimer::singleShot(0, window, [window] { window->okButton()->click(); });
        } else if (state == 2) {
            ++ticks;
            converters.sample();
            for (QWidget* top : QApplication::topLevelWidgets())
                for (TWaitPanel* panel : top->findChildren<TWaitPanel*>())
                    if (panel->isVisible() && ++visiblePanels && panel->progressMax() > 0) {
                        ++panelsSeen;
                        shownMax = std::max(shownMax, panel->progressMax());
                        shownPos = std::max(shownPos, panel->progressPos());
                        if (cancelHalfway && panel->progressPos() * 2 >= panel->progressMax() && panel->cancelButton())
                            QTimer::singleShot(0, panel->cancelButton(), &QPushButton::click);
                    }
            TAfterPDFFrame* after = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (!after)
                    after = top->findChild<TAfterPDFFrame*>();
            const bool stopped = cancelHalfway && dialogs().lastText().contains(QLatin1String("abgebrochen"));
            if (after && after->isVisible()) {
                stop();
                state = 3;
                const QStringList written = writtenPdfs();
                f.rows = written.size() == 1 ? pdfPages(written.first()) : -1;
                ok = !cancelHalfway && f.rows > 0;
                std::fprintf(stderr,
                             "print: %ld pages; the panel's bar reached %d of %d (%d of %d looks, %d panels); "
                             "converter peak %.1f MB, converters together %.1f MB\n",
                             f.rows, shownPos, shownMax, panelsSeen, ticks, visiblePanels, converters.peakOneMb,
                             converters.peakTogetherMb);
                QTimer::singleShot(0, after, [after] {
                    if (TWindowFrame* window = after->hostWindowFrame())
                        window->requestClose(wrClose);
                });
            } else if (stopped) {
                stop();
                state = 3;
                const QStringList left = writtenPdfs();
                ok = left.isEmpty() && shownPos < shownMax;
                std::fprintf(stderr, "print cancelled with the bar at %d of %d; PDFs left: %lld\n", shownPos, shownMax,
                             static_cast<long long>(left.size()));
            }
        } else if (state == 3) {
            poll.stop();
            QTimer::singleShot(0, [&] {
                closeList();
                done = true;
                wait.quit();
            });
        }
    });
    poll.start();
    openList();
    if (!done)
        wait.exec();
    platform::setDesktopServices(nullptr);
    return ok;
}

// "PDF/Drucken" of "Schlüssel und Besitzer" (the window opened from its menu entry, its table shown).
bool keysAndHoldersPrintFigures(TColdFigures& f, const QString& folder, bool cancelHalfway)
{
    auto* form = MorvekForm();
    QAction* menu = form ? form->menuAction(QStringLiteral("ExportKeysAndHoldersExcel")) : nullptr;
    if (!menu)
        return false;
    const auto frame = [form] { return form->findChild<TKeysAndHoldersFrame*>(); };
    return printFigures(
        f, folder, cancelHalfway, [menu] { menu->trigger(); },
        [&]() -> QAbstractButton* {
            TKeysAndHoldersFrame* shown = frame();
            const bool filled = shown && shown->isVisible() && shown->Grid->rowCount() > 1;
            return filled ? shown->PrintBtn : nullptr;
        },
        [&] {
            if (TKeysAndHoldersFrame* shown = frame())
                shown->CloseBtn->click();
        });
}

// "Drucken" of the persons page with the print window's default choice: every person listed.
bool personsPrintFigures(TColdFigures& f, const QString& folder, bool cancelHalfway)
{
    TFrameMother* page = nullptr;
    return printFigures(
        f, folder, cancelHalfway,
        [&] {
            switchTo(shell::pgPersons);
            page = dynamic_cast<TFrameMother*>(UnitMorvek100Win::getFrameOfPage(shell::pgPersons));
        },
        [&]() -> QAbstractButton* { return page && page->PrintBtn->isVisible() ? page->PrintBtn : nullptr; }, [] {});
}

// A framed modal window (the info window) left open three seconds with nothing happening: the process's CPU time
// over them, as a percentage of one core, stands in the CPU column; the time column holds the seconds open.
bool modalIdleFigures(TColdFigures& f)
{
    QWidget* form = MorvekForm();
    if (!form)
        return false;
    constexpr int OpenMs = 3000;
    double cpuBefore = 0;
    QTimer::singleShot(300, form, [&] {
        if (auto* window = form->findChild<TWindowFrame*>(); window && window->inModalLoop()) {
            cpuBefore = processCpuMs();
            QTimer::singleShot(OpenMs, window, [window] { window->okButton()->click(); });
        }
    });
    QElapsedTimer open;
    open.start();
    MsgDlgFrameUnit::showInfoWindow(form, QStringLiteral("Bitte warten"));
    f.coldMs = static_cast<double>(open.elapsed());
    f.cpuMs = (processCpuMs() - cpuBefore) * 100.0 / OpenMs;
    return cpuBefore > 0 && f.coldMs >= OpenMs;
}

// The child: starts as the program does, logs the campus's first user in and takes the step; prints the
// figures on one line.
int runColdStep(const QString& step, const QString& folder, int records)
{
    const CampusData::TShape shape = CampusData::shapeOf(records);
    platform::setDialogs(&dialogs());
    installProgramServices();
    InstallSetUnit::installInstallServices();
    // The windows of the views, the prints and the exports and the wait panel over them, as the program has them.
    ViewsUnit::installViewServices();
    PrintWindowsUnit::installPrintServices();
    ToolsUnit::installToolServices();
    ExchangeServices::installImportServices();
    TWaitPanelPresenter waitPanel;
    platform::setWaitPanel(&waitPanel);
    ItemLockUnit::setUserIdentity(QByteArrayLiteral("bench@pc1"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    const QStringList args{QStringLiteral("-datafile=") + folder + QStringLiteral("/Data.vdb"),
                           QStringLiteral("-multistart")};
    TColdFigures f;
    double rssBefore = -1;
    bool ok = false;
    MorvekMain::TStartServices services;
    services.commWindowName = QStringLiteral("MorvekCampusCold");
    services.runEventLoop = [&] {
        QApplication::processEvents();
        if (step == QLatin1String("start")) {
            f.coldMs = sinceProcessStartMs();
            timespec cpu{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            f.cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
            ok = true;
            return 0;
        }
        if (step == QLatin1String("due-holdings")) {
            // As the login asks for them: the store loaded, nothing kept from an earlier call.
            takeCold(f, timedStep([] { shell::pageServices().countDueHoldings(); }));
            f.warmMs = timedStep([] { shell::pageServices().countDueHoldings(); }).first;
            ok = true;
            return 0;
        }
        QWidget* form = MorvekForm();
        auto* name = form ? form->findChild<QComboBox*>(QStringLiteral("LoginNameCombo")) : nullptr;
        auto* password = form ? form->findChild<QLineEdit*>(QStringLiteral("LoginPWEd")) : nullptr;
        auto* button = form ? form->findChild<QPushButton*>(QStringLiteral("LoginOkBtn")) : nullptr;
        if (!name || !password || !button)
            return 1;
        name->setCurrentIndex(name->findData(QVariant::fromValue<qlonglong>(shape.firstUser)));
        password->setText(QString::fromLatin1(CampusData::LoginPassword));
        QApplication::processEvents();
        const auto login = timedStep([&] { button->click(); });
        const long loginFaults = lastStepFaults;
        if (!RunStateUnit::runState().LoggedIn || RunStateUnit::runState().LoggedUserId != shape.firstUser)
            return 1;
        rssBefore = procStatusMb("VmRSS:");
        if (step == QLatin1String("login")) {
            takeCold(f, login);
            f.faults = loginFaults;
            ok = true;
        } else if (step == QLatin1String("persons-page")) {
            ok = switchFigures(shell::pgPersons, f);
        } else if (step == QLatin1String("persons-search")) {
            ok = typeFirstLetter(shell::pgPersons, 's', f);
        } else if (step == QLatin1String("persons-typing")) {
            ok = typingFigures(shell::pgPersons, QStringLiteral("schm"), f);
        } else if (step == QLatin1String("doors-typing")) {
            ok = typingFigures(shell::pgDoors, QStringLiteral("2.1"), f);
        } else if (step == QLatin1String("doors-page")) {
            ok = switchFigures(shell::pgDoors, f);
        } else if (step == QLatin1String("cylinders-page")) {
            ok = switchFigures(shell::pgCyls, f);
        } else if (step == QLatin1String("doors-search")) {
            ok = typeFirstLetter(shell::pgDoors, '2', f);
        } else if (step == QLatin1String("handover")) {
            ok = handoverFigures(shape, f);
        } else if (step == QLatin1String("key-history")) {
            ok = historyFigures(shape, f);
        } else if (step == QLatin1String("deadlines-search")) {
            ok = deadlinesFigures(f);
        } else if (step == QLatin1String("every-page")) {
            ok = everyPageFigures(f);
        } else if (step == QLatin1String("keys-and-holders")) {
            ok = keysAndHoldersFigures(f);
        } else if (step == QLatin1String("master-key")) {
            ok = masterKeyFigures(shape, f);
        } else if (step == QLatin1String("users-page")) {
            ok = switchFigures(shell::pgUsers, f);
        } else if (step == QLatin1String("marked-copies")) {
            ok = markedCopiesFigures(shape, f);
        } else if (step == QLatin1String("basket")) {
            ok = basketFigures(shape, f);
        } else if (step == QLatin1String("key-stock")) {
            ok = keyStockFigures(f);
        } else if (step == QLatin1String("relations-list")) {
            ok = relationsFigures(f, 0);
        } else if (step == QLatin1String("relations-persons")) {
            ok = relationsFigures(f, 1);
        } else if (step == QLatin1String("relations-export")) {
            ok = exportFigures(f, rssBefore, QStringLiteral("Relations1"));
        } else if (step == QLatin1String("relations-export-xlsx") || step == QLatin1String("relations-export-ods")) {
            ok = exportFigures(
                f, rssBefore, QStringLiteral("Relations1"), [](QDialog*) {},
                QStringLiteral("List.") + step.mid(step.lastIndexOf(QLatin1Char('-')) + 1));
        } else if (step == QLatin1String("relations-export-cancel")) {
            ok = exportFigures(
                f, rssBefore, QStringLiteral("Relations1"), [](QDialog*) {}, QStringLiteral("List.xlsx"), 0.5);
        } else if (step == QLatin1String("relations-export-ods-cancel")) {
            ok = exportFigures(
                f, rssBefore, QStringLiteral("Relations1"), [](QDialog*) {}, QStringLiteral("List.ods"), 1.0);
        } else if (step == QLatin1String("plan-export")) {
            // The plan opens on the keys of no locking system: the first system with its single keys.
            ok = exportFigures(f, rssBefore, QStringLiteral("Plan1"), [](QDialog* plan) {
                plan->findChild<QComboBox*>(QStringLiteral("KSCombo"))->setCurrentIndex(1);
                if (auto* single = plan->findChild<QCheckBox*>(QStringLiteral("SingleKeysCheck")); !single->isChecked())
                    single->click();
            });
        } else if (step == QLatin1String("keys-holders-pdf") || step == QLatin1String("keys-holders-pdf-cancel")) {
            ok = keysAndHoldersPrintFigures(f, folder, step.endsWith(QLatin1String("cancel")));
        } else if (step == QLatin1String("persons-print") || step == QLatin1String("persons-print-cancel")) {
            ok = personsPrintFigures(f, folder, step.endsWith(QLatin1String("cancel")));
        } else if (step == QLatin1String("modal-idle")) {
            ok = modalIdleFigures(f);
        }
        return 0;
    };
    const int code = MorvekMain::runMain(args, services);
    platform::setWaitPanel(nullptr);
    std::printf("figures %s %.2f %.2f %.2f %.1f %.1f %ld %ld %.1f %.2f\n", ok && code == 0 ? "ok" : "failed", f.coldMs,
                f.warmMs, f.cpuMs, procStatusMb("VmHWM:"), rssBefore, f.faults, f.rows, f.rssAfterMb, f.afterMs);
    std::fflush(stdout);
    return ok && code == 0 ? 0 : 1;
}

QString g_selfPath;

// A campus data folder for trials in the program: the data file, three years of history, and the first user
// with a known password. Refuses a folder that already holds a data file.
int writeCampusFolder(const QString& folder, int records)
{
    const CampusData::TShape shape = CampusData::shapeOf(records);
    const QString dataFile = folder + QStringLiteral("/Data.vdb");
    if (!QDir().mkpath(folder) || QFileInfo::exists(dataFile)) {
        std::fprintf(stderr, "cannot write the campus: %s exists or cannot be made\n", qPrintable(dataFile));
        return 1;
    }
    QSaveFile file(dataFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(CampusData::makeDataFile(shape)) < 0 || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(dataFile));
        return 1;
    }
    platform::setDialogs(&dialogs());
    ItemLockUnit::setUserIdentity(QByteArrayLiteral("bench@pc1"));
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(folder, QStringLiteral("Data"), QStringLiteral("Morvek")))
        return 1;
    pointHistoryAt(db, folder);
    CampusData::writeHistory(db, shape);
    const bool ok = giveCheapPassword(db, shape.firstUser) && giveRoleUsers(db, shape);
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::historyLogs().setProtection(nullptr);
    UnitMorvek100::freeMainDB();
    if (!ok)
        return 1;
    std::printf("campus of %d records written to %s\n"
                "  %d buildings, %d doors, %d cylinders, %d groups, %d keys (%d single), %d bunches, %d marked copies,"
                " %d active and %d former persons, %d holder entries of persons\n"
                "  start: morvek -datafile=%s\n  login: %s, password %s (every right); with the same password Pforte 1"
                " (handovers of key cabinet A only), Pforte 2 (handovers, persons and keys), Pforte 3 (print only)\n",
                shape.records, qPrintable(folder), shape.buildings, shape.doors, shape.cylinders, shape.groups,
                shape.keys, shape.singleKeys, shape.bunches, shape.pieces, shape.activePersons, shape.formerPersons,
                shape.holderEntries, qPrintable(dataFile), CampusData::LoginName, CampusData::LoginPassword);
    return 0;
}

// The parent: the campus of that size made once, its first user given a cheap password, then one process per
// repetition running the step.
void BM_CampusCold(benchmark::State& state, const char* step)
{
    const int records = static_cast<int>(state.range(0));
    static std::map<int, bool> prepared;
    TCampus* c = campus(records);
    if (!c || (!prepared[records] && !giveCheapPassword(*UnitMorvek100::mainDB(), c->shape.firstUser))) {
        state.SkipWithError("cannot make the data folder");
        return;
    }
    prepared[records] = true;
    // Nothing of this process holds the store while a child works on it.
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::historyLogs().setProtection(nullptr);
    UnitMorvek100::freeMainDB();
    forgetOpenCampus();
    double warm = 0, cpu = 0, peak = 0, before = 0, faults = 0, rows = -1, after = 0, afterMs = -1;
    // To profile a step: the data folder is kept and the child's command shown.
    if (qEnvironmentVariableIsSet("MORVEK_CAMPUS_SHOW")) {
        c->dir.setAutoRemove(false);
        std::fprintf(stderr, "%s --campus-step=%s --campus-folder=%s --campus-records=%d\n", qPrintable(g_selfPath),
                     step, qPrintable(c->dir.path()), records);
    }
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(g_selfPath, {QStringLiteral("--campus-step=") + QLatin1String(step),
                                 QStringLiteral("--campus-folder=") + c->dir.path(),
                                 QStringLiteral("--campus-records=") + QString::number(records)});
        if (!child.waitForFinished(300000)) {
            child.kill();
            child.waitForFinished();
            state.SkipWithError("the step did not end");
            break;
        }
        const QByteArray out = child.readAllStandardOutput();
        const QList<QByteArray> figures = out.mid(out.lastIndexOf("figures ")).trimmed().split(' ');
        if (figures.size() != 11 || figures.at(1) != "ok") {
            state.SkipWithError(("the step failed: " + out.right(300)).constData());
            break;
        }
        state.SetIterationTime(figures.at(2).toDouble() / 1000.0);
        warm += figures.at(3).toDouble();
        cpu += figures.at(4).toDouble();
        peak = std::max(peak, figures.at(5).toDouble());
        before += figures.at(6).toDouble();
        faults += figures.at(7).toDouble();
        rows = figures.at(8).toDouble();
        after = std::max(after, figures.at(9).toDouble());
        afterMs = std::max(afterMs, figures.at(10).toDouble());
    }
    if (state.iterations() > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["warm_ms"] = warm / n;
        state.counters["cpu_ms"] = cpu / n;
        state.counters["peak_MB"] = peak;
        state.counters["rss_before_MB"] = before / n;
        state.counters["faults"] = faults / n;
        if (rows >= 0)
            state.counters["rows"] = rows;
        if (after > 0)
            state.counters["rss_after_close_MB"] = after;
        if (afterMs >= 0)
            state.counters[std::string_view(step).find("cancel") != std::string_view::npos ? "cancel_ms" : "close_ms"] =
                afterMs;
    }
}

} // namespace

// The benchmark run, or with --campus-step one step in a process of its own.
int main(int argc, char** argv)
{
    // Offscreen unless a display is asked for: the windows' figures are taken under Xvfb as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString step, folder, writeTo;
    int records = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--campus-step="))
            step = QString::fromUtf8(arg.mid(14));
        else if (arg.startsWith("--campus-folder="))
            folder = QString::fromUtf8(arg.mid(16));
        else if (arg.startsWith("--campus-records="))
            records = arg.mid(17).toInt();
        else if (arg.startsWith("--campus-write="))
            writeTo = QString::fromUtf8(arg.mid(15));
    }
    QApplication app(argc, argv);
    if (!writeTo.isEmpty())
        return writeCampusFolder(writeTo, records > 0 ? records : 150000);
    if (!step.isEmpty())
        return runColdStep(step, folder, records);
    g_selfPath = QCoreApplication::applicationFilePath();
    for (const char* step : ColdSteps)
        benchmark::RegisterBenchmark((std::string("BM_CampusCold/") + step).c_str(), BM_CampusCold, step)
            ->Arg(30000)
            ->Arg(150000)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    return runRegisteredBenchmarks(argc, argv);
}
