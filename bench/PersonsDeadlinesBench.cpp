// The deadlines page and the persons page over a store of n records (range(0): 10,000 or 100,000): a fifth are
// persons (number and department), half keys, each held twice by persons with deadlines mostly passed (85,000
// due entries at 100,000 records), the rest doors, 10,000 of them (fewer in the small store) in locking system 1.
// Person 1 holds a master key (key type 5) of system 1 and three keys of other systems.

#include "StoreBenchData.h"
#include "pages/FrameLimitsUnit.h"
#include "pages/FramePersons2Unit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/Departments.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

namespace {

using StoreBenchData::field;

// Ids run on without gaps: persons, then keys, then doors. With n = 10,000 the persons are 1 to
// 2,000, the keys 2,001 to 7,000 and the doors 7,001 to 10,000. The key lines are worked out
// before the person lines but appended after them, because a person's line needs the finished list
// of held keys. The benchmarks below rely on this layout: one shows person 1, another reads the
// first n / 5 ids as persons.
QByteArray dataFile(int n)
{
    const int persons = n / 5, keys = n / 2, doors = n - persons - keys;
    // At least half of the doors stay outside system 1, which keeps doors - systemDoors above zero
    // as a divisor below. 10,000 records give 3,000 doors with 1,500 in system 1; 100,000 give
    // 30,000 with 10,000.
    const int systemDoors = std::min(10000, doors / 2);
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n), "FileTitle=", "AppName=Morvek",
                            "AppOptions="};
    const auto num = [](int v) { return QByteArray::number(v); };
    const int firstKey = persons + 1, firstDoor = persons + keys + 1;
    // The keys first: each person's link list names every key the person holds.
    std::vector<QList<int>> held(static_cast<size_t>(persons) + 1);
    std::vector<QByteArray> keyLines(static_cast<size_t>(keys));
    for (int k = 0; k < keys; ++k) {
        QByteArray& line = keyLines[static_cast<size_t>(k)];
        const int id = firstKey + k;
        // Keys 2p-2 and 2p-1 belong to person p; the second entry of each key to a person half a list away.
        const int holderA = k == keys - 1 ? 1 : (k / 2) % persons + 1, holderB = (k / 2 + persons / 2) % persons + 1;
        // The two entries of key k are numbered 2k and 2k + 1, and 17 of 20 consecutive numbers
        // get the passed date. k = 8 gives 16 and 17, so the first has passed and the second lies
        // in 2099. The last key would have 18 and 19, so leaving out its deadlines takes nothing
        // from the due total.
        const auto deadline = [k](int which) {
            return (k * 2 + which) % 20 < 17 ? QStringLiteral("2024-03-05") : QStringLiteral("2099-01-01");
        };
        // The two holders are half the person list apart, so one person does not get the same key
        // twice. The person index wraps: with 2,000 persons, k = 4,000 goes to persons 1 and
        // 1,001.
        held[static_cast<size_t>(holderA)].append(k);
        if (k != keys - 1)
            held[static_cast<size_t>(holderB)].append(k);
        // The last key becomes the master key: one holder, no deadline and no l3 door list. The
        // other keys lie in systems 2 to 51, so system 1 has no other key.
        if (k == keys - 1) {
            line = "i=" + num(id) + ",c=4," + field("n", QStringLiteral("Master")) + ',' +
                   field("kt", QStringLiteral("5")) + ',' + field("ks", QStringLiteral("1")) + ',' +
                   field("own", QStringLiteral("E1=1|2023-12-01"));
        } else {
            // The first l3 door lies in the key's own system, the second seven doors further on in
            // another. With 10,000 records, k = 0 is in system 2 and names door 8,501 (system 2)
            // and door 8,508 (system 9).
            line = "i=" + num(id) + ",c=4," + field("n", QStringLiteral("Key %1").arg(id)) + ',' +
                   field("ks", QString::number(2 + k % 50)) + ',' +
                   field("own", QStringLiteral("E%1=1|2023-12-01|%2;E%3=1|2023-12-01|%4")
                                    .arg(holderA)
                                    .arg(deadline(0))
                                    .arg(holderB)
                                    .arg(deadline(1))) +
                   ",l3=" + num(firstDoor + systemDoors + k % (doors - systemDoors)) + ';' +
                   num(firstDoor + systemDoors + (k + 7) % (doors - systemDoors));
        }
        // l5 is the way back of the persons' l4 lists and names the same holders as the own field,
        // so the three have to change together.
        line += ",l5=" + num(holderA) + (k == keys - 1 ? QByteArray() : ';' + num(holderB));
    }
    for (int p = 1; p <= persons; ++p) {
        QByteArray links;
        for (int k : held[static_cast<size_t>(p)])
            links += (links.isEmpty() ? "" : ";") + num(firstKey + k);
        // Every fiftieth person gets a number with a letter, such as A50. The others are shifted
        // by the remainder of p by 3: persons 1, 2 and 3 get 8, 16 and 3, which leaves gaps such
        // as 1 and 2 for the number suggestions.
        const QString number = p % 50 == 0 ? QStringLiteral("A%1").arg(p) : QString::number(p % 30000 + (p % 3) * 7);
        // Forty departments repeat through the list. "Abteilung 7", which BM_RenameDepartment
        // renames, holds persons 7, 47, 87 and so on: 50 persons at 10,000 records and 500 at
        // 100,000.
        lines << "i=" + num(p) + ",c=5," + field("n", QStringLiteral("Person %1").arg(p)) + ',' +
                     field("Abt", QStringLiteral("Abteilung %1").arg(p % 40)) + ',' + field("Nr", number) +
                     ",l4=" + links;
    }
    for (const QByteArray& line : keyLines)
        lines << line;
    for (int d = 0; d < doors; ++d)
        lines << "i=" + num(firstDoor + d) + ",c=3," + field("n", QStringLiteral("Door %1").arg(firstDoor + d)) + ',' +
                     field("ks", QString::number(d < systemDoors ? 1 : 2 + d % 50)) + ',' +
                     field("rom", QStringLiteral("Raum %1").arg(d % 500));
    return lines.join("\r\n") + "\r\n";
}

// One store per size for the whole run.
TMiniDB* storeOf(int n)
{
    // A QTemporaryDir deletes its folder when destroyed, so the map keeps the folders until the
    // program ends and a size that comes round again finds its file.
    static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
    static int openSize = 0;
    // The store that is already open is handed back as it stands, with whatever earlier benchmarks
    // changed in it.
    if (openSize == n)
        return UnitMorvek100::mainDB();
    auto& dir = dirs[n];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        // The file object ends with this block, which flushes and closes the file before the store
        // opens it below.
        QFile file(dir->path() + QStringLiteral("/Data.vdb"));
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(dataFile(n));
    }
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(dir->path(), QStringLiteral("Data"), QStringLiteral("Morvek")))
        return nullptr;
    openSize = n;
    return &db;
}

// The page is built and sized once outside the loop, so the time covers the repeated search and
// not the making of the widgets.
void BM_DeadlinesPageFill(benchmark::State& state)
{
    if (!storeOf(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    TFrameLimits page;
    page.resize(1280, 800);
    int rows = 0;
    for (auto _ : state)
        rows = page.searchDeadlines();
    state.counters["due"] = rows;
}
BENCHMARK(BM_DeadlinesPageFill)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Counts without a page object, which sets the cost of the bare count beside that of filling the
// page.
void BM_CountDueToday(benchmark::State& state)
{
    if (!storeOf(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    int due = 0;
    for (auto _ : state)
        due = FrameLimitsUnit::countDueToday();
    state.counters["due"] = due;
}
BENCHMARK(BM_CountDueToday)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// No iteration count is fixed, so the library may call this function several times with growing
// counts. storeOf then returns the open store at once instead of reading the file again.
void BM_NumberSuggestions(benchmark::State& state)
{
    TMiniDB* db = storeOf(static_cast<int>(state.range(0)));
    if (!db) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    int lowest = 0, highest = 0;
    for (auto _ : state) {
        lowest = PersonsLogic::suggestPersonNumber(*db, false);
        highest = PersonsLogic::suggestPersonNumber(*db, true);
    }
    state.counters["lowest"] = lowest;
    state.counters["highest"] = highest;
}
BENCHMARK(BM_NumberSuggestions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ShowPersonWithMasterKey(benchmark::State& state)
{
    if (!storeOf(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    TFramePersons page;
    page.resize(1280, 800);
    page.initPage();
    page.ShowAllDoorsCheck->setChecked(true);
    // setChecked does not emit Qt's clicked signal, so the click handler is called by hand.
    page.ShowAllDoorsCheckClick();
    page.GhsDoorsDetailedCheck->setChecked(true);
    for (auto _ : state) {
        // The page is emptied before each showing, so a round does not start with person 1 still
        // on it.
        page.clearRecord();
        page.showRecord(1);
    }
    state.counters["doors"] = page.MaMatchingDoorsListBox->count();
    state.counters["keyRows"] = page.KeyGrid->rowCount() - 1;
}
BENCHMARK(BM_ShowPersonWithMasterKey)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RenameDepartment(benchmark::State& state)
{
    if (!storeOf(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    // The direction flips each round, so every rename finds the department name that the round
    // before left behind.
    bool forth = true;
    for (auto _ : state) {
        const QString a = QStringLiteral("Abteilung 7"), b = QStringLiteral("Werkstatt 7");
        if (!UnitMorvek100Win::renameDepartment(forth ? a : b, forth ? b : a))
            state.SkipWithError("rename refused");
        forth = !forth;
    }
    TMiniDB* db = UnitMorvek100::mainDB();
    int renamed = 0;
    // Persons are the ids 1 to n / 5, as dataFile lays them out.
    for (int id = 1; id <= state.range(0) / 5; ++id)
        renamed += db->peekValue(id, "Abt").startsWith("Werkstatt") ? 1 : 0;
    state.counters["moved"] = renamed;
}
// Three rounds end on the new name, so "moved" can count the renamed persons. With an even number
// the last round would rename them back and the counter would show 0.
BENCHMARK(BM_RenameDepartment)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
