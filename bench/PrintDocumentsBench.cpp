// The documents of a person on a large store: the key table of a person holding 2,000 keys and key bunches
// on a 100,000-record data file, and a protocol batch of 50 persons with the time per person beside the bare
// conversion of one such protocol by the wkhtmltopdf program.

#include "bench/StoreBenchData.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "printing/HtmlToPdfUnit.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/windows/PrintSelectHandoverProtocolUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ProgramInfo.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using StoreBenchData::field;

// The generated file uses the ids up to Records, so the extra records start right after it: the
// holder is 100,001, the keys are 100,002 to 101,001 and the bunches 101,002 to 102,001.
constexpr int Records = 100000;
constexpr int HeldItems = 2000;
constexpr int BatchPersons = 50;
const int64_t Holder = Records + 1;

// The holder, then 1,000 keys and 1,000 key bunches (three keys of the generated file on each), all held by
// the holder.
QList<QByteArray> holderRecords()
{
    auto id_ = [](int64_t v) { return QByteArray::number(v); };
    QList<QByteArray> lines;
    QByteArray keys, bunches;
    const int half = HeldItems / 2;
    // Both id lists are built in one pass. They have to agree with the ids the second loop gives
    // out, where the first half are keys and the second half bunches.
    for (int i = 0; i < half; ++i) {
        keys += (i ? ";" : "") + id_(Holder + 1 + i);
        bunches += (i ? ";" : "") + id_(Holder + 1 + half + i);
    }
    // The holder is a person (class 5) whose l4 lists the keys and l14 the bunches. Each item
    // points back through its l5.
    lines << QByteArrayList{"i=" + id_(Holder),
                            "c=5",
                            field("n", QStringLiteral("Inhaber Viele")),
                            field("Nr", QStringLiteral("1")),
                            "l4=" + keys,
                            "l14=" + bunches}
                 .join(',');
    for (int i = 0; i < HeldItems; ++i) {
        const int64_t id = Holder + 1 + i;
        const bool bunch = i >= half;
        // The own field names the holder by id, as l5 does. The running number i fills both the D-
        // and the K- part, because arg replaces every %3 in the text.
        QList<QByteArray> f{
            "i=" + id_(id),
            bunch ? QByteArray("c=14") : QByteArray("c=4"),
            field("n", (bunch ? QStringLiteral("Bund ") : QStringLiteral("Schlüssel ")) + QString::number(id)),
            field("ks", QStringLiteral("3")),
            field("own",
                  QStringLiteral("E%1=1|2024-05-06|%2||D-%3|K-%3").arg(Holder).arg(StoreBenchData::isoDay(i)).arg(i)),
            "l5=" + id_(Holder)};
        if (bunch) {
            // Picks the three keys of a bunch: i = 1,000 gives base 10,010 and the keys 10,013 to
            // 10,015. The remainder by 9,000 keeps the base at 90,000 or below, inside the
            // generated file.
            const int base = 10 * (1 + i % 9000);
            f << "l4=" + id_(base + 3) + ';' + id_(base + 4) + ';' + id_(base + 5);
        }
        lines << f.join(',');
    }
    return lines;
}

// The folder and the open flag live together in one static object, so the data folder stays on
// disk as long as the store may use it.
struct Store
{
    QTemporaryDir dir;
    bool open = false;
};

// Builds and opens the store on first use and returns it at once afterwards. After a failed open
// the flag stays false, so the next call tries again and the benchmarks skip.
Store& store()
{
    static Store s;
    if (!s.open) {
        QFile out(s.dir.path() + QStringLiteral("/Data.vdb"));
        out.open(QIODevice::WriteOnly);
        out.write(StoreBenchData::makeDataFile(Records, false, holderRecords()));
        // Closed before the store opens the same file, so that no data is left in the write
        // buffer.
        out.close();
        PgmSet().dataFolder = s.dir.path() + QLatin1Char('/');
        TMiniDB& db = UnitMorvek100::createMainDB();
        s.open = db.open(s.dir.path(), QStringLiteral("Data"), UnitMorvek100::ProgramName);
    }
    return s;
}

void BM_FillForPersonWith2000Items(benchmark::State& state)
{
    if (!store().open) {
        state.SkipWithError("store not opened");
        return;
    }
    QString all;
    // Asks for the columns with codes 1 to 18, each text followed by a semicolon, so the table is
    // filled at its widest for this list.
    for (int code = 1; code <= 18; ++code)
        all += ItemTableOfAPersonUnit::columnCodeText(code) + QLatin1Char(';');
    int rows = 0;
    for (auto _ : state) {
        // A new table in each round, so making and freeing it is part of the time and no rows
        // carry over.
        TItemTableOfAPerson table;
        table.fillForPerson(Holder, all, true, state.range(0) != 0, false, true, TItemTableOfAPerson::TNaming::Document);
        rows = table.count();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_FillForPersonWith2000Items)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The persons of the generated file that hold keys: every tenth record from 11 on.
TPrintOrder& batchOrder()
{
    // One order shared by both protocol benchmarks. Each call sets the same fields and resolves
    // the template again; the batch then changes the file name for each person.
    static TPrintOrder order;
    order.dsKind = 4;
    order.transferMode = tmIssueOverview;
    order.holdingsOverview = true;
    order.fileKind = PrintOrderUnit::fkPdf;
    // The template solution carries its own kind and mode. They are set to match the order before
    // resolveTemplate is called with it.
    order.templateSolution.ds.dsKind = 4;
    order.templateSolution.ds.transType = tmIssueOverview;
    OutputQuittungUnit::resolveTemplate(order.templateSolution, false, true, false, true);
    return order;
}

// Prints persons 11, 21, 31 and so on to 501, each to a PDF file of its own. The files go to a
// temporary folder that is deleted when the function ends.
void BM_ProtocolBatch50Persons(benchmark::State& state)
{
    if (!store().open) {
        state.SkipWithError("store not opened");
        return;
    }
    QTemporaryDir out;
    TPrintOrder& order = batchOrder();
    TSelWin_HandoverProtocol selection;
    int written = 0;
    for (auto _ : state) {
        for (int i = 0; i < BatchPersons; ++i) {
            const int64_t person = 11 + 10 * i;
            order.pdfFileName = out.path() + QStringLiteral("/p%1.pdf").arg(person);
            written += selection.printPerson(person, &order, false, false) ? 1 : 0;
        }
    }
    // A rate divides the count by the CPU time, and kInvert turns it round into seconds per
    // person: 50 persons in 10 seconds show as 0.2. The CPU time of a separate converter process
    // is not in it, while the wall time of the benchmark includes the wait for it.
    state.counters["own_cpu_per_person"] =
        benchmark::Counter(static_cast<double>(BatchPersons) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["written"] = written;
}
BENCHMARK(BM_ProtocolBatch50Persons)->Unit(benchmark::kMillisecond)->Iterations(1);

// The conversion alone of one filled protocol, as the batch makes it for one person.
void BM_BareConverterOneProtocol(benchmark::State& state)
{
    if (!store().open) {
        state.SkipWithError("store not opened");
        return;
    }
    TPrintOrder& order = batchOrder();
    TItemTableOfAPerson table;
    // Takes person 11, the first of the batch, so the two benchmarks can be compared. Table and
    // template are filled before the loop, so the conversion alone is timed.
    table.fillForPerson(11, UnitMorvek100::getLendPrintFields(), true, false, false, true,
                        TItemTableOfAPerson::TNaming::Document);
    TValuesSampler* sampler = order.getSampler();
    sampler->ids[5] = 11;
    sampler->setListTable(&table, false);
    QString html;
    int errorLine = 0, placeholderLine = 0;
    QString badName;
    OutputQuittungUnit::fillTemplate(html, order.templateSolution.html, sampler, errorLine, placeholderLine, badName);
    // The sampler belongs to the shared order, which outlives the local table, so the table is
    // taken out again before it goes.
    sampler->setListTable(nullptr, false);
    QTemporaryDir out;
    // A separate order holds the target name, so the shared one keeps its own. Each round writes
    // over the same file.
    TPrintOrder target;
    target.pdfFileName = out.path() + QStringLiteral("/bare.pdf");
    for (auto _ : state)
        if (!HtmlToPdfUnit::convertHtmlTextToPdf(html, &target)) {
            state.SkipWithError("wkhtmltopdf failed");
            break;
        }
}
BENCHMARK(BM_BareConverterOneProtocol)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// The print selection is a window class, so a full QApplication is made before any benchmark runs.
// The folders and converter settings are set first because the benchmarks read templates and
// convert.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    wkHtmlToXDynamic::setMachineSettingsFile(QStringLiteral(MORVEK_SOURCE_DIR "/bench/no-converter-settings.ini"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the store while the application object and the static data folder still exist.
    UnitMorvek100::freeMainDB();
    WideSLUnit::closeInstanceTempFolder();
    return 0;
}
