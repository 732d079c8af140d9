// A handover as the transfer page books it: an issue of 1 or 50 keys to a person and their return, on a data
// file of 10,000 or 100,000 records. Each handover takes write access, reloads and saves the data file once,
// whatever the number of keys; the figures are per handover and per key.

#include "pages/FrameKeysUnit.h"
#include "pages/TransferLogic.h"
#include "platform/Dialogs.h"
#include "store/AccessProtectUnit.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Keys = 50;

// A user (id 1), one person (id 2), Keys keys (ids 3..) with stock, and persons filling up to n records.
QByteArray makeDataFile(int n)
{
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n), "FileTitle=", "AppName=Morvek",
                            "AppOptions="};
    lines << "i=1,c=1,n=Clerk"
          << "i=2,c=5,\"n=Paula Prell\"";
    for (int i = 0; i < Keys; ++i)
        lines << "i=" + QByteArray::number(3 + i) + ",c=4,\"n=K " + QByteArray::number(i) +
                     "\",cnt=100000,total=100000";
    for (int id = 3 + Keys; id <= n; ++id)
        lines << "i=" + QByteArray::number(id) + ",c=5,\"n=Person " + QByteArray::number(id) + "\",Abt=Technik";
    return lines.join("\r\n") + "\r\n";
}

// range(0): records; range(1): keys per handover.
void BM_Handover(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(1));
    QTemporaryDir dir;
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        if (!file.open(QIODevice::WriteOnly) || file.write(makeDataFile(static_cast<int>(state.range(0)))) < 0) {
            state.SkipWithError("cannot write the data file");
            return;
        }
    }
    platform::ScriptedDialogs dialogs;
    platform::setDialogs(&dialogs);
    ItemLockUnit::setUserIdentity(QByteArrayLiteral("bench@pc1"));
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    HistoryUnit::historyLogs().setProtection(db.accessProtection());
    HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
    HistoryUnit::setHistoryFolder(dir.path());
    RunStateUnit::runState().LoggedIn = true;
    RunStateUnit::runState().LoggedUserId = 1;
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);

    TItemList items;
    for (int i = 0; i < keyCount; ++i)
        items.add(3 + i);
    TTransferLogic logic;
    const auto handover = [&](int kind) {
        TTransferRequest request;
        request.kind = kind;
        request.holderId = 2;
        request.items = &items;
        if (!logic.prepare(request))
            return false;
        logic.apply();
        return !logic.pending();
    };
    double totalMs = 0;
    int64_t handovers = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!handover(tmIssue) || !handover(tmReturn)) {
            state.SkipWithError("a handover was not booked");
            break;
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        handovers += 2;
    }
    if (handovers > 0) {
        state.counters["ms_per_handover"] = totalMs / static_cast<double>(handovers);
        state.counters["ms_per_key"] = totalMs / static_cast<double>(handovers * keyCount);
    }
    HistoryUnit::historyLogs().flushAll(true, false);
    HistoryUnit::setHistoryFolder({});
    HistoryUnit::historyLogs().setProtection(nullptr);
    UnitMorvek100::freeMainDB();
    platform::setDialogs(nullptr);
}

BENCHMARK(BM_Handover)->ArgsProduct({{10000, 100000}, {1, Keys}})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
