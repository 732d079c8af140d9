// The XML data file with 100,000 records: load, list, sample the field names, save, and add records through
// datasets (1,000 and 10,000, so the growth shows). The KWD import's check and import pass of a plan of 5,000
// and 20,000 cylinder lines with as many key lines, on the store benchmark's data file of 100,000 records.

#include "bench/StoreBenchData.h"
#include "exchange/ImportKwd2015Unit.h"
#include "exchange/XmlDataFile.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Dialogs.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Both the size of the generated file and the count that the benchmarks check against.
constexpr int XmlRecords = 100000;

// One folder for the whole run, created on first use and removed with its files when the static
// object is destroyed.
QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A data file of records with a name, a remark, a locking and every tenth one a child element.
const QString& xmlFile()
{
    // The lambda runs on the first call only, and its result is kept: the path, or an empty string
    // if saving failed.
    static const QString path = [] {
        TVelmoXmlFile file;
        TVelmoXmlNode* tables = file.ensureTopElement(QStringLiteral("DatabaseFile"), QStringLiteral("TABLES"));
        TVelmoXmlNode* table = tables->addNamedChild(QStringLiteral("Table"));
        table->setAttribute(QStringLiteral("id"), QStringLiteral("taKeys"));
        for (int i = 1; i <= XmlRecords; ++i) {
            TVelmoXmlNode* ds = table->addNamedChild(QStringLiteral("Ds"));
            // The ids ds1 to ds100000 are the numbering that BM_XmlAddRecords continues.
            ds->setAttribute(QStringLiteral("id"), QStringLiteral("ds%1").arg(i));
            ds->setAttribute(QStringLiteral("f1"), QStringLiteral("Schlüssel %1").arg(i));
            // The characters <, > and & must be escaped in XML, so saving and loading have that
            // work to do in every record.
            ds->setAttribute(QStringLiteral("r"), QStringLiteral("Bemerkung <%1> & mehr").arg(i));
            ds->setAttribute(QStringLiteral("ks"), QString::number(i % 7 + 1));
            if (i % 10 == 0)
                ds->addNamedChild(QStringLiteral("memo"))->setText(QStringLiteral("Zeile 1\nZeile 2"));
        }
        const QString p = benchDir().path() + QStringLiteral("/data.xml");
        return file.saveToFile(p) ? p : QString();
    }();
    return path;
}

void BM_XmlLoad(benchmark::State& state)
{
    const QString path = xmlFile(); // written once, outside the timing
    for (auto _ : state) {
        // Created inside the loop, so freeing the whole tree is timed along with loading it.
        TVelmoXmlFile file;
        if (file.loadFromFile(path) != rOk)
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * XmlRecords);
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond);

void BM_XmlListRecords(benchmark::State& state)
{
    TVelmoXmlFile file;
    file.loadFromFile(xmlFile());
    for (auto _ : state) {
        std::unique_ptr<TWStringList> list;
        uint8_t kind = 0;
        file.listRecords(QStringLiteral("taKeys"), true, list, kind);
        // Every record must be listed; a shorter list would make the time look better than it is.
        if (list->count() != XmlRecords)
            state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * XmlRecords);
}
BENCHMARK(BM_XmlListRecords)->Unit(benchmark::kMillisecond);

void BM_XmlSampledFieldNames(benchmark::State& state)
{
    for (auto _ : state) {
        // Each round samples a newly loaded file, so nothing the previous call may have left in
        // the object can help. The loading itself is kept out of the time.
        state.PauseTiming();
        TVelmoXmlFile file;
        file.loadFromFile(xmlFile());
        state.ResumeTiming();
        std::unique_ptr<TWStringList> names;
        file.listFieldNames(QStringLiteral("taKeys"), QString(), true, names);
        benchmark::DoNotOptimize(names->count());
    }
}
BENCHMARK(BM_XmlSampledFieldNames)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XmlSave(benchmark::State& state)
{
    TVelmoXmlFile file;
    file.loadFromFile(xmlFile());
    // A file of its own, so that the data.xml the other benchmarks load stays unchanged.
    const QString target = benchDir().path() + QStringLiteral("/saved.xml");
    for (auto _ : state)
        if (!file.saveToFile(target))
            state.SkipWithError("save failed");
    state.SetItemsProcessed(state.iterations() * XmlRecords);
}
BENCHMARK(BM_XmlSave)->Unit(benchmark::kMillisecond);

// New records by datasets on the loaded file: each takes the next number without walking the tree.
void BM_XmlAddRecords(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new load per round keeps the starting number at 100,000; records added in an earlier
        // round would break the check below.
        state.PauseTiming();
        TVelmoXmlFile file;
        file.loadFromFile(xmlFile());
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            auto ds = file.newDataset(0);
            ds->setTableId(QStringLiteral("taKeys"));
            ds->setValue("f1", "Neu");
            ds->setValue("r", "Bemerkung");
        }
        // With n = 1000 the highest number must be 101,000: each new dataset has raised it by
        // exactly one.
        if (file.getHighestNumber() != XmlRecords + n)
            state.SkipWithError("wrong numbering");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_XmlAddRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- the KWD import

// A plan of n cylinders over n / 10 lockings and 200 groups, with two key lines of each of n / 2 keys.
QStringList kwdPlan(int n)
{
    QStringList lines{QStringLiteral("O;KWD;2015"), QStringLiteral("L;;;Bench-Anlage")};
    // At least one locking, because the count is used as a divisor below.
    const int lockings = std::max(1, n / 10);
    for (int l = 0; l < lockings; ++l)
        lines << QStringLiteral("C;%1;;Z%1;;E").arg(l);
    // Group g takes every 200th locking from g on. With 500 lockings, G5 gets 5, 205 and 405, and
    // G150 gets 150 and 350, so each locking belongs to exactly one group.
    for (int g = 0; g < 200; ++g) {
        lines << QStringLiteral("A;G%1;Gruppe %1;G%1;;GS").arg(g);
        for (int m = g; m < lockings; m += 200)
            lines << QStringLiteral("E;G%1;%2").arg(g).arg(m);
    }
    // The cylinder number is padded to six digits and the lockings are used in turn: with 500
    // lockings, cylinder 1234 becomes 001234 with locking 234.
    for (int c = 0; c < n; ++c)
        lines << QStringLiteral("D;Tür %1;;EG;;%2;L=30/35,OF=MS;;;;;;1;;;;;%3")
                     .arg(c)
                     .arg(c, 6, 10, QLatin1Char('0'))
                     .arg(c % lockings);
    for (int k = 0; k < n; ++k) {
        const int key = k % (n / 2);
        // Every third key refers to a group, the others to a single locking: key 300 gets G100,
        // key 301 gets 301 when there are 500 lockings.
        const QString locking = key % 3 == 0 ? QStringLiteral("G%1").arg(key % 200) : QString::number(key % lockings);
        lines << QStringLiteral("K;S%1;;;x%2;;;;;;;;1;;;;;%3").arg(key).arg(k).arg(locking);
    }
    return lines;
}

// The store and the global settings an import needs, for the lifetime of the object. open() stops
// at the first failure and returns false; the destructor cleans up in either case.
struct TKwdBench
{
    QTemporaryDir dir;
    platform::ScriptedDialogs dialogs;

    bool open()
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        if (!file.open(QIODevice::WriteOnly) || file.write(StoreBenchData::makeDataFile(100000)) < 0)
            return false;
        file.close();
        platform::setDialogs(&dialogs);
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("bench@pc1"));
        UnitMorvek100::freeMainDB();
        if (!UnitMorvek100::createMainDB().open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")))
            return false;
        // Possible only once the store is open, as the protection object comes from it.
        HistoryUnit::historyLogs().setProtection(UnitMorvek100::mainDB()->accessProtection());
        HistoryUnit::setHistoryFolder(dir.path());
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
        RunStateUnit::runState().LoggedIn = true;
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        // The import counts as ready only if the field list could be loaded too.
        return LoadFieldsCsv(Fields(), true);
    }
    ~TKwdBench()
    {
        UnitMorvek100::freeMainDB();
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::historyLogs().setProtection(nullptr);
        // The global pointer refers to the member dialogs and must not outlive it.
        platform::setDialogs(nullptr);
    }
};

void BM_KwdImport(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QStringList plan = kwdPlan(n);
    // One run on a fresh store: a second would find every record of the first.
    TKwdBench bench;
    if (!bench.open()) {
        state.SkipWithError("store not opened");
        return;
    }
    for (auto _ : state) {
        ImportKwd2015Unit::setLines(plan);
        ImportKwd2015Unit::setCheckMode(true);
        // The check pass runs first; if it fails, the && below skips the import pass.
        bool ok = ImportKwd2015Unit::importPass();
        ImportKwd2015Unit::setCheckMode(false);
        ok = ok && ImportKwd2015Unit::importPass();
        ImportKwd2015Unit::setCheckMode(true);
        // A dialog shown during either pass counts as a failure as well, even if both passes
        // returned true.
        if (!ok || !bench.dialogs.shown().isEmpty())
            state.SkipWithError("import failed");
    }
    // Counts plan lines, not cylinders: n = 5000 gives 2 head lines, 500 lockings, 200 groups, 500
    // group members and 5,000 lines each of cylinders and keys, 11,202 in all.
    state.SetItemsProcessed(state.iterations() * plan.size());
}
BENCHMARK(BM_KwdImport)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
