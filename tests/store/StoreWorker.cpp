// A second program on a shared data folder, driven by the store tests:
//   store_worker FOLDER hold-wpf                 holds the write lock until a line arrives on stdin
//   store_worker FOLDER save NAME [CLASS]        adds a key (or a record of CLASS) named NAME through the usual
//                                                change sequence
//   store_worker FOLDER lock-record ID IDENTITY  holds a record lock until a line arrives on stdin
//   store_worker FOLDER log-append KEY TEXT      appends an enciphered line to the history family "Log*.vlg"
//   store_worker FOLDER form-numbers N IDENTITY  once a line arrives, takes N running form numbers
//                                                and prints them as "done N1 N2 ..."
//   store_worker FOLDER add-system NAME          adds a named locking system through the main store
//   store_worker FOLDER set-value ID KEY VALUE IDENTITY
//                                                edits one field of a record as a page does (record lock,
//                                                write, unlock saves) and prints "done"
//   store_worker FOLDER deactivate ID IDENTITY   deactivates a record as a page does and prints "done"
//   store_worker FOLDER paste-links FROM TO IDENTITY
//                                                pastes key FROM's locking links into key TO as the keys list
//                                                does; prints "done", or "refused" when nothing was pasted
//   store_worker FOLDER set-password ID PASSWORD IDENTITY
//                                                gives user ID a new password as the users page does, prints "done"
//   store_worker FOLDER set-rights ID RIGHTS IDENTITY
//                                                stores user ID's rights as the users page does, one digit per
//                                                right (the stored values, from the first right on), prints "done"
//   store_worker FOLDER book ITEM PERSON N IDENTITY
//                                                once a line arrives, issues one piece of ITEM to PERSON N
//                                                times, each a transfer order of its own, and prints "done N"
//   store_worker FOLDER book-now ITEM PERSON N IDENTITY
//                                                the same at once, trying for the write lock as the program does
//   store_worker FOLDER book-logged ITEM PERSON N IDENTITY
//                                                the same at once, with the change table kept in FOLDER/TimeTravel,
//                                                and ends as the program ends, leaving its stores to the exit
//   store_worker FOLDER churn ITEM PERSON N IDENTITY
//                                                with the change table kept in FOLDER/TimeTravel: issues one piece of
//                                                ITEM to PERSON and takes it back, N times in turns, printing "ready"
//                                                before the first booking and "done N" at the end
//   store_worker FOLDER recount ITEM N IDENTITY  the same for a record change with history lines: N times renames
//                                                ITEM and raises its total by one, each in one bracket with its
//                                                "Ren" and "Total" lines
//   With MORVEK_WORKER_BOXES=wait in its environment each box the worker shows stands as a user would leave it
//   open: it prints "box " with the box's text on one line and waits for a line on stdin before it is answered.
//   With MORVEK_WORKER_KILL_AT=POINT[:K] in its environment the worker kills itself the K-th time (1 when not
//   given) a save passes POINT ("before-save", "after-rename", "after-append"), as a crash or a power cut would.
//   store_worker FOLDER read-holders ITEM...     reads the holders of each ITEM as a page does, with FOLDER as the
//                                                data folder, and prints "done N", the number of entries read
//   store_worker FOLDER take-back ITEM GUID N IDENTITY
//                                                takes N pieces back from the holding GUID of ITEM as the keys page
//                                                does (not-defect for a defect holding, else a return) and prints
//                                                "done 1", or "done 0" when nothing was booked
//   store_worker FOLDER read-lock NAME [UID]     as a user who may only read (UID, when given, taken first):
//                                                opens NAME of the folder read-only, holds a read lock on it
//                                                until a line arrives; prints "cannot open" when it may not
//   store_worker LINK flip REAL OTHER            another local user: each line that arrives starts or stops
//                                                flipping the link LINK between the folders REAL and OTHER as
//                                                fast as it can; a stop leaves it at REAL and prints "still"
//   store_worker NAME swap OTHER                 the same with the real folder (or file) NAME and a link to OTHER
//                                                trading places under NAME; a stop leaves the real one there
//   store_worker NAME trade OTHER                once: each line that arrives trades the real folder NAME and a link
//                                                to OTHER under NAME once and prints "done"; the end of the input
//                                                leaves the real folder there
//   store_worker PROGRAM start HOME [LANGUAGE]
//                                                a start of the program in the folder PROGRAM by the user whose home
//                                                is HOME: prints "root=FOLDER lng=CODE", the data folder it opens
//                                                and the language it starts in; with LANGUAGE, then picks that
//                                                language as the language menu does and prints "done" once stored
// It prints "ready" (or "done ID") on stdout once the state is reached.

#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "store/AccessProtectUnit.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/TimeBackUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UserAuthUnit.h"

#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
void say(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void waitForLine()
{
    std::string line;
    std::getline(std::cin, line);
}

// The opening of a page's edit under the caller's write access: the file read again, the record locked. 0 when
// the record is locked, else the worker's exit code.
int lockAfterReload(TMiniDB& db, TWriteAccess& access, int64_t id)
{
    if (!access.granted())
        return 4;
    db.reloadDB();
    if (!db.lockRecord(id, false, access.ticket(), false)) {
        access.forget();
        return 6;
    }
    return 0;
}
// Points the link at target in one rename, so that the name always stands for one of the two folders.
bool pointLink(const QByteArray& link, const QByteArray& target)
{
    const QByteArray fresh = link + ".flip";
    ::unlink(fresh.constData());
    return ::symlink(target.constData(), fresh.constData()) == 0 && ::rename(fresh.constData(), link.constData()) == 0;
}

// Each line that arrives starts or stops step, run as fast as it can (with true and false in turns); a stop
// settles the name and prints "still".
int flipOnLines(const std::function<bool(bool)>& step, const std::function<bool()>& settle)
{
    say("ready");
    std::atomic<bool> flipping = false;
    std::atomic<bool> failed = false;
    std::thread flipper;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!flipping) {
            flipping = true;
            flipper = std::thread([&] {
                for (bool toOther = true; flipping; toOther = !toOther)
                    if (!step(toOther))
                        failed = true;
            });
        } else {
            flipping = false;
            flipper.join();
            if (!settle())
                failed = true;
            say("still");
        }
    }
    flipping = false;
    if (flipper.joinable())
        flipper.join();
    if (!settle())
        failed = true;
    return failed ? 4 : 0;
}

int flipLink(const QString& linkPath, const QString& realPath, const QString& otherPath)
{
    const QByteArray link = QFile::encodeName(linkPath);
    const QByteArray real = QFile::encodeName(realPath);
    const QByteArray other = QFile::encodeName(otherPath);
    if (!pointLink(link, real))
        return 3;
    return flipOnLines([&](bool toOther) { return pointLink(link, toOther ? other : real); },
                       [&] { return pointLink(link, real); });
}

// The real folder NAME and a link to OTHER trade places under the name in one exchange each time, so that the
// name always stands for one of them: as fast as it can, or once per line; a stop leaves the real folder there.
int swapFolder(const QString& namePath, const QString& otherPath, bool once)
{
    const QByteArray name = QFile::encodeName(namePath);
    const QByteArray link = name + ".link";
    ::unlink(link.constData());
    struct stat st
    {
    };
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode) ||
        ::symlink(QFile::encodeName(otherPath).constData(), link.constData()) != 0)
        return 3;
    const auto exchange = [&] {
        return ::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0;
    };
    const auto settle = [&] {
        struct stat now
        {
        };
        return ::lstat(name.constData(), &now) == 0 && (!S_ISLNK(now.st_mode) || exchange());
    };
    if (once) {
        say("ready");
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!exchange())
                return 4;
            say("done");
        }
        return settle() ? 0 : 4;
    }
    return flipOnLines([&](bool) { return exchange(); }, settle);
}

// One piece of the item issued to the person from the storage, as one transfer order.
bool issueOne(int64_t item, int64_t person)
{
    TTransferOrder order;
    order.kind = tmIssue;
    order.itemId = item;
    order.source = THolder{UnitMorvek100::owStandardStorage, 0};
    order.destination = THolder{UnitMorvek100::owAPerson, person};
    order.count = 1;
    order.factor = -1;
    order.date = ParamsUnit::todayYmd();
    return order.execute();
}

// A box the user leaves open for a while.
class StandingBoxes : public platform::Dialogs
{
public:
    int showMessage(const platform::MessageRequest& request) override
    {
        say("box " + QString(request.text).replace(QLatin1Char('\r'), QLatin1Char(' ')).toStdString());
        waitForLine();
        return request.defaultResult;
    }
    bool inputText(const platform::InputRequest&, QString&) override { return false; }
};

// Installs the kill named in the environment.
void armKill()
{
    const QByteArray at = qgetenv("MORVEK_WORKER_KILL_AT");
    if (at.isEmpty())
        return;
    const qsizetype colon = at.indexOf(':');
    const QByteArray point = colon < 0 ? at : at.left(colon);
    const int times = colon < 0 ? 1 : at.mid(colon + 1).toInt();
    LogFilesUnit::setSavePointProbeForTest([point, left = times](const char* passed) mutable {
        if (point == passed && --left == 0)
            ::raise(SIGKILL);
    });
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    armKill();
    static StandingBoxes standing;
    if (qgetenv("MORVEK_WORKER_BOXES") == "wait")
        platform::setDialogs(&standing);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::string command = argv[2];
    AccessProtectUnit::setRetryPolicy(50, 100);
    if ((command == "lock-record" || command == "form-numbers") && argc >= 5)
        ItemLockUnit::setUserIdentity(QByteArray(argv[4]));
    else if (command == "set-value" && argc >= 7)
        ItemLockUnit::setUserIdentity(QByteArray(argv[6]));
    else if ((command == "set-password" || command == "set-rights") && argc >= 6)
        ItemLockUnit::setUserIdentity(QByteArray(argv[5]));
    else if (command == "deactivate" && argc >= 5)
        ItemLockUnit::setUserIdentity(QByteArray(argv[4]));
    else if (command == "paste-links" && argc >= 6)
        ItemLockUnit::setUserIdentity(QByteArray(argv[5]));
    else if ((command == "book" || command == "book-now" || command == "book-logged" || command == "take-back" ||
              command == "churn") &&
             argc >= 7)
        ItemLockUnit::setUserIdentity(QByteArray(argv[6]));
    else if (command == "recount" && argc >= 6)
        ItemLockUnit::setUserIdentity(QByteArray(argv[5]));
    else
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("worker@other"));
    if (command == "start" && argc >= 4) {
        // Another user: a home of their own, and nothing of the test's environment pointing elsewhere.
        qputenv("HOME", argv[3]);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            qunsetenv(name);
        PgmSet().programFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        PgmSet().registryKey = QStringLiteral("\\Software\\Velmo\\Morvek");
        PgmSet().systemFilesPresent = true;
        MandantUnit::findDataRoot(true, false);
        QString language;
        PgmIniUnit::readIniValue(language, false, QStringLiteral("Lng"));
        say("root=" + MandantUnit::dataRoot().toStdString() + " lng=" + language.toStdString());
        if (argc < 5)
            return 0;
        if (!PgmIniUnit::writeIniValue(false, QStringLiteral("Lng"), QString::fromLocal8Bit(argv[4])))
            return 4;
        say("done");
        return 0;
    }
    if (command == "form-numbers" && argc >= 5) {
        // Short retries, so that the two workers' turns interleave rather than run one after the other.
        AccessProtectUnit::setRetryPolicy(5000, 2);
        TMiniDB& main = UnitMorvek100::createMainDB();
        if (!main.open(folder, QStringLiteral("Data"), QStringLiteral("Morvek")))
            return 3;
        say("ready");
        waitForLine();
        std::string numbers = "done";
        for (int i = std::atoi(argv[3]); i > 0; --i)
            numbers += " " + std::to_string(UnitMorvek100::nextFormSeqNo(true));
        UnitMorvek100::freeMainDB();
        say(numbers);
        return 0;
    }
    // The main store with its history, as the program books handovers.
    const auto openForBookings = [&folder] {
        TMiniDB& main = UnitMorvek100::createMainDB();
        if (!main.open(folder, QStringLiteral("Data"), QStringLiteral("Morvek")))
            return false;
        HistoryUnit::historyLogs().setProtection(main.accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(folder);
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        return true;
    };
    if (command == "read-holders" && argc >= 4) {
        if (!openForBookings())
            return 3;
        PgmSet().dataFolder = folder;
        int read = 0;
        for (int i = 3; i < argc; ++i) {
            TOwnersInfoList list;
            if (!list.loadAll(QByteArray(argv[i]).toLongLong()))
                return 7;
            read += list.count();
        }
        UnitMorvek100::freeMainDB();
        say("done " + std::to_string(read));
        return 0;
    }
    if (command == "take-back" && argc >= 7) {
        if (!openForBookings())
            return 3;
        const int64_t item = QByteArray(argv[3]).toLongLong();
        const std::unique_ptr<TOwnersInfoList> list = HolderUnit::loadOwnerList(item, 0, true);
        const TOwnerInfo* held = list->findByGuid(QString::fromUtf8(argv[4]));
        if (!held)
            return 7;
        const std::unique_ptr<TOwnerInfo> entry = held->clone();
        entry->quantity = QString::fromUtf8(argv[5]);
        const bool booked = entry->ownerType == UnitMorvek100::owDamaged
                                ? TransferUnit::bookNotDamaged(*entry, QString())
                                : TransferUnit::returnEntry(*entry, QString(), 0);
        HistoryUnit::historyLogs().flushAll(true, false);
        UnitMorvek100::freeMainDB();
        say(booked ? "done 1" : "done 0");
        return 0;
    }
    if ((command == "book" || command == "book-now" || command == "book-logged") && argc >= 7) {
        const bool logged = command == "book-logged";
        // Short retries, so that the two workers' bookings interleave; or the program's own ten tries.
        if (command == "book-now")
            AccessProtectUnit::setRetryPolicy(10, 300);
        else
            AccessProtectUnit::setRetryPolicy(5000, 2);
        if (!openForBookings())
            return 3;
        if (logged && !TimeBackUnit::attachChangeLog(*UnitMorvek100::mainDB(), folder + QStringLiteral("/TimeTravel/")))
            return 5;
        const int64_t item = QByteArray(argv[3]).toLongLong();
        const int64_t person = QByteArray(argv[4]).toLongLong();
        if (command == "book") {
            say("ready");
            waitForLine();
        }
        int booked = 0;
        for (int i = std::atoi(argv[5]); i > 0; --i)
            booked += issueOne(item, person) ? 1 : 0;
        HistoryUnit::historyLogs().flushAll(true, false);
        say("done " + std::to_string(booked));
        if (logged)
            return 0;
        UnitMorvek100::freeMainDB();
        return 0;
    }
    if ((command == "churn" && argc >= 7) || (command == "recount" && argc >= 6)) {
        if (!openForBookings() ||
            !TimeBackUnit::attachChangeLog(*UnitMorvek100::mainDB(), folder + QStringLiteral("/TimeTravel/")))
            return 3;
        TMiniDB& db = *UnitMorvek100::mainDB();
        const int64_t item = QByteArray(argv[3]).toLongLong();
        const int64_t person = QByteArray(argv[4]).toLongLong();
        say("ready");
        int done = 0;
        for (int i = 0, n = std::atoi(argv[command == "churn" ? 5 : 4]); i < n; ++i) {
            if (command == "recount") {
                TWriteAccess access(db, ProgramOwnWrite);
                if (!access.granted())
                    continue;
                db.reloadDB();
                TUpdateBracket bracket(db);
                const QByteArray oldName = db.getName(item);
                const QByteArray name = "K" + QByteArray::number(QRandomGenerator::global()->generate() % 1000000);
                const int32_t total = db.getIntValue(item, "total") + 1;
                db.setValue(item, "n", name);
                db.setIntValue(item, "total", total);
                db.setIntValue(item, "cnt", db.getIntValue(item, "cnt") + 1);
                HistoryUnit::logRename(4, item, name, oldName);
                HistoryUnit::logTotal(4, item, name, 1, db.getValue(item, "cnt") + '/' + QByteArray::number(total));
                done += bracket.close() ? 1 : 0;
                continue;
            }
            const std::unique_ptr<TOwnersInfoList> held = HolderUnit::loadOwnerList(item, person, true);
            if (held && held->count() > 0) {
                done += TransferUnit::returnEntry(*held->at(0), QString(), 0) ? 1 : 0;
                continue;
            }
            done += issueOne(item, person) ? 1 : 0;
        }
        say("done " + std::to_string(done));
        return 0;
    }
    if (command == "rename-system" && argc >= 5) {
        if (!UnitMorvek100::createMainDB().open(folder, QStringLiteral("Data"), QStringLiteral("Morvek")))
            return 3;
        // As the locking systems window names them, for a user who may edit systems.
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        const bool renamed = UnitMorvek100::renameLockingSystem(std::atoi(argv[3]), QString::fromUtf8(argv[4]));
        UnitMorvek100::freeMainDB();
        say(renamed ? "done" : "refused");
        return renamed ? 0 : 4;
    }
    if (command == "add-system" && argc >= 4) {
        if (!UnitMorvek100::createMainDB().open(folder, QStringLiteral("Data"), QStringLiteral("Morvek")))
            return 3;
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        const int32_t n = UnitMorvek100::getOrAddLockingSystem(QString::fromUtf8(argv[3]));
        UnitMorvek100::freeMainDB();
        say("done " + std::to_string(n));
        return n != 0 ? 0 : 4;
    }
    if (command == "read-lock" && argc >= 4) {
        if (argc >= 5) {
            const auto uid = static_cast<uid_t>(std::atoi(argv[4]));
            if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                return 8;
        }
        const QString name = folder + QLatin1Char('/') + QString::fromLocal8Bit(argv[3]);
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY);
        if (fd < 0) {
            say("cannot open");
            return 0;
        }
        struct flock range
        {
        };
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &range) != 0)
            return 7;
        say("ready");
        waitForLine();
        return 0;
    }
    if (command == "flip" && argc >= 5)
        return flipLink(folder, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    if ((command == "swap" || command == "trade") && argc >= 4)
        return swapFolder(folder, QString::fromLocal8Bit(argv[3]), command == "trade");
    TMiniDB db;
    if (!db.open(folder, QStringLiteral("Data"), QStringLiteral("Morvek")))
        return 3;
    if (command == "hold-wpf") {
        TWriteAccess access(db, ProgramOwnWrite);
        if (!access.granted())
            return 4;
        say("ready");
        waitForLine();
        return 0;
    }
    if (command == "save" && argc >= 4) {
        int64_t id = 0;
        {
            TWriteAccess access(db, ProgramOwnWrite);
            if (!access.granted())
                return 4;
            db.reloadDB();
            TUpdateBracket bracket(db);
            id = db.newNamedRecord(argc >= 5 ? std::atoi(argv[4]) : 4, QByteArray(argv[3]), {});
        }
        if (db.modified())
            return 5;
        // Reported only once the lock file is free again, so the test may go on at once.
        say("done " + std::to_string(id));
        return 0;
    }
    if (command == "lock-record" && argc >= 5) {
        const int64_t id = QByteArray(argv[3]).toLongLong();
        TWriteAccess access(db, ProgramOwnWrite);
        if (const int refused = lockAfterReload(db, access, id))
            return refused;
        access.release();
        say("ready");
        waitForLine();
        db.unlockRecord(id);
        return 0;
    }
    // A record edited as a page edits it: record lock, change, unlock saves.
    const auto edit = [&](const std::function<bool(int64_t id)>& change) {
        const int64_t id = QByteArray(argv[3]).toLongLong();
        TWriteAccess access(db, ProgramOwnWrite);
        if (const int refused = lockAfterReload(db, access, id))
            return refused;
        if (!change(id))
            return 7;
        db.unlockRecord(id);
        access.release();
        if (db.modified())
            return 5;
        say("done");
        return 0;
    };
    if (command == "set-value" && argc >= 7)
        return edit([&](int64_t id) {
            db.setValueW(id, QByteArray(argv[4]), QString::fromUtf8(argv[5]));
            return true;
        });
    if (command == "set-password" && argc >= 6)
        return edit([&](int64_t id) { return UnitMorvek100::setUserPassword(db, id, QString::fromUtf8(argv[4])); });
    if (command == "set-rights" && argc >= 6)
        return edit([&](int64_t id) {
            TUserAuthArray rights;
            rights.fill(UaNo);
            const QByteArray digits(argv[4]);
            for (int i = 0; i < digits.size() && i < static_cast<int>(rights.size()); ++i)
                rights[static_cast<size_t>(i)] = static_cast<TUserAuthorisation>(digits[i] - '0');
            return UserAuthUnit::storeUserAuths(db, id, rights);
        });
    if (command == "deactivate" && argc >= 5)
        return edit([&](int64_t id) { return db.deactivateRecord(id); });
    if (command == "paste-links" && argc >= 6) {
        // As the keys list pastes for a user who may change every key.
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        const bool merged =
            db.mergeKeyInto(QByteArray(argv[3]).toLongLong(), QByteArray(argv[4]).toLongLong(), UserCanEditKeys);
        say(merged ? "done" : "refused");
        return 0;
    }
    if (command == "log-append" && argc >= 5) {
        TLogFilesList logs;
        logs.setProtection(db.accessProtection());
        logs.configure(folder, QStringLiteral("Log"), QStringLiteral(".vlg"), false);
        if (!logs.appendLine(QByteArray(argv[3]), AnsiString{QByteArray(argv[4]), CP_UTF8}, true))
            return 7;
        say("done");
        return 0;
    }
    return 2;
}
