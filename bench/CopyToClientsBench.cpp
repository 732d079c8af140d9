// Copying a user record to the other clients: ten clients of 10,000 records and one of 100,000, each a data file
// of its own as the generator makes it; a run copies to all of them (the time per client is a run's time divided
// by the clients counter).

#include "bench/StoreBenchData.h"
#include "shell/UnitMorvek100Win/CopyToClients.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

bool writeDataFile(const QString& folder, const QString& name, int records)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".vdb"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(StoreBenchData::makeDataFile(records)) > 0;
}

void BM_CopyUserToClients(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    const int records = static_cast<int>(state.range(1));
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    MandantUnit::dataRoot() = root;
    TMandantInfosArray& reg = MandantUnit::clientsRegister();
    reg.clear();
    MandantUnit::addTitleEntry(reg);
    MandantUnit::addMainEntry(reg);
    MandantUnit::currentClient() = reg.back();
    for (int c = 0; c < clients; ++c) {
        TMandantInfoRec client;
        client.name = QStringLiteral("C%1").arg(c);
        client.title = client.name;
        client.path = client.name;
        reg.push_back(client);
        if (!writeDataFile(root + client.name, QStringLiteral("Data-") + client.name, records)) {
            state.SkipWithError("cannot write a client's data file");
            return;
        }
    }
    writeDataFile(root, QStringLiteral("Data"), 2000);
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(root, QStringLiteral("Data"), QStringLiteral("Morvek"))) {
        state.SkipWithError("cannot open the main data file");
        return;
    }
    int64_t user = 0;
    {
        TWriteAccess access(db, ProgramOwnWrite);
        TUpdateBracket bracket(db);
        user = db.newNamedRecord(1, "Bench", {});
        TUserAuthArray rights;
        rights.fill(UaYesAll);
        UserAuthUnit::storeUserAuths(db, user, rights);
    }
    int copies = 0;
    for (auto _ : state) {
        const UnitMorvek100Win::TCopyOutcome outcome = UnitMorvek100Win::copyRecordToClients(db, user);
        copies = outcome.copies;
    }
    state.counters["copies"] = copies;
    // Per client: the time of one run divided by this.
    state.counters["clients"] = clients;
    UnitMorvek100::freeMainDB();
    reg.clear();
    MandantUnit::currentClient().reset();
}

BENCHMARK(BM_CopyUserToClients)->Args({10, 10000})->Args({1, 100000})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
