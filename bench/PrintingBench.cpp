// Printing: filling the list template with a long table and a receipt, and converting both with the
// wkhtmltopdf program; the same for the built-in Word templates, filled by our own engine and converted by
// soffice. Filling and conversion are measured apart.

#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "printing/DocumentSeams.h"
#include "printing/HtmlToPdfUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/WordDocOLEUnit.h"
#include "printing/wkHtmlToXDynamic.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Fetches the template text once per call. The benchmarks call it outside their timed loops, so
// loading is not measured.
QString builtinTemplate(int32_t mode)
{
    QString text;
    OutputQuittungUnit::loadTemplateText(text, 4, mode);
    return text;
}

// A key list of rows lines with six columns, umlauts and characters that need escaping now and then.
TTable* keyList(int rows)
{
    // Made on the heap and returned as a bare pointer; the callers here hand it to a sampler with
    // the flag true.
    auto* table = new TTable;
    table->tableText = QStringLiteral("Schlüsselliste");
    // Row 0 is the header and the data rows start at 1. Rows are asked for by index, with no
    // separate call to add them.
    TTableRow* header = table->getRow(0);
    header->kind = rkHeader;
    const char* captions[] = {"Schlüssel", "Anlage", "Typ", "Tür", "Inhaber", "Bemerkung"};
    for (int c = 0; c < 6; ++c)
        header->setCellText(c, QString::fromUtf8(captions[c]));
    for (int r = 1; r <= rows; ++r) {
        TTableRow* row = table->getRow(r);
        // Padded to five digits, so row 12 reads S-00012.
        row->setCellText(0, QStringLiteral("S-%1").arg(r, 5, 10, QLatin1Char('0')));
        row->setCellText(1, QStringLiteral("Anlage %1").arg(r % 7));
        row->setCellText(2, QStringLiteral("GS"));
        row->setCellText(3, QString::fromUtf8("Büro %1.%2").arg(r % 5).arg(r % 40));
        // Every thirteenth row holds an ampersand and angle brackets, which have to be escaped in
        // HTML; the plain name in the others keeps this the rarer case.
        row->setCellText(4, r % 13 == 0 ? QStringLiteral("Meier & Söhne <Lager>") : QStringLiteral("Erika Muster"));
        // Two rows of three have an empty remark, so the fill meets empty cells too.
        row->setCellText(5, r % 3 == 0 ? QStringLiteral("Ersatz für verlorenen Schlüssel") : QString());
    }
    return table;
}

// Adds the receipt's values as name=value texts. The return deadline is there with nothing after
// the equals sign, so the template also meets a known name with an empty value.
void receiptValues(TValuesSampler& sampler)
{
    const char* values[] = {
        "person.name=Erika Muster", "person.dept=Einkauf",    "person.number=4711",       "item.name=Schlüssel Süd 12",
        "item.keysystem=Anlage 3",  "item.copyid=A-7",        "handover.quantity=1",      "handover.date=05.03.2024",
        "handover.returndeadline=", "handover.remark=Tresor", "handover.user=Verwaltung", "doc.documentnumber=0042"};
    for (const char* v : values)
        sampler.values.append(QString::fromUtf8(v));
}

// The two filled HTML texts, kept side by side so that both converter benchmarks draw on one
// preparation.
struct Filled
{
    QString list;
    QString receipt;
};

// Fills the long list and the receipt once, each with its own sampler, so the table of the one
// cannot get into the other.
Filled fillBoth()
{
    Filled out;
    int e = 0;
    int p = 0;
    QString bad;
    TValuesSampler listSampler;
    listSampler.setListTable(keyList(3000), true);
    OutputQuittungUnit::fillTemplate(out.list, builtinTemplate(tmList), &listSampler, e, p, bad);
    TValuesSampler receiptSampler;
    receiptValues(receiptSampler);
    OutputQuittungUnit::fillTemplate(out.receipt, builtinTemplate(tmIssue), &receiptSampler, e, p, bad);
    return out;
}

// The timed part of both fill benchmarks. Template and sampler are prepared by the caller and used
// again in every round, while the result starts empty each time. DoNotOptimize keeps the compiler
// from dropping a result that nobody reads.
void fillRepeatedly(benchmark::State& state, const QString& text, TValuesSampler& sampler)
{
    for (auto _ : state) {
        QString filled;
        int e = 0;
        int p = 0;
        QString bad;
        OutputQuittungUnit::fillTemplate(filled, text, &sampler, e, p, bad);
        benchmark::DoNotOptimize(filled);
    }
}

void BM_FillList3000Rows(benchmark::State& state)
{
    TValuesSampler sampler;
    sampler.setListTable(keyList(3000), true);
    fillRepeatedly(state, builtinTemplate(tmList), sampler);
}
BENCHMARK(BM_FillList3000Rows)->Unit(benchmark::kMillisecond);

void BM_FillReceipt(benchmark::State& state)
{
    TValuesSampler sampler;
    receiptValues(sampler);
    fillRepeatedly(state, builtinTemplate(tmIssue), sampler);
}
BENCHMARK(BM_FillReceipt)->Unit(benchmark::kMicrosecond);

void convert(benchmark::State& state, bool list)
{
    // A static local, so both texts are filled on the first call and shared by the list and the
    // receipt runs. This happens before the loop and stays out of the time.
    static const Filled filled = fillBoth();
    QTemporaryDir dir;
    TPrintOrder order;
    order.pdfFileName = dir.path() + QStringLiteral("/out.pdf");
    for (auto _ : state) {
        // Every round writes to the same path, so the last file is what remains for the size
        // below.
        if (!HtmlToPdfUnit::convertHtmlTextToPdf(list ? filled.list : filled.receipt, &order)) {
            state.SkipWithError("wkhtmltopdf failed");
            break;
        }
    }
    // Read before the temporary folder is deleted at the end of the function. A file that does not
    // exist has size 0, so a failed first conversion shows 0.
    state.counters["pdf_kB"] = static_cast<double>(QFile(order.pdfFileName).size()) / 1024.0;
}

void BM_ConvertList3000Rows(benchmark::State& state)
{
    convert(state, true);
}
BENCHMARK(BM_ConvertList3000Rows)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ConvertReceipt(benchmark::State& state)
{
    convert(state, false);
}
BENCHMARK(BM_ConvertReceipt)->Unit(benchmark::kMillisecond)->Iterations(5);

// A built-in Word template opened and filled through the placeholder list, as the receipt output does it.
std::unique_ptr<TWordDocument> fillWord(int32_t mode, TValuesSampler& sampler, std::unique_ptr<TWordAutomation>& word)
{
    // Returns null when no path was found, Word could not be started or the document did not open.
    // The automation object goes back through the word parameter, so that the caller keeps it
    // alive as long as the document.
    QString path;
    OutputQuittungUnit::getTemplateFileName(path, 4, mode, true, true);
    word = DocumentSeams::startWord();
    std::unique_ptr<TWordDocument> document = word && !path.isEmpty() ? word->open(path) : nullptr;
    if (document)
        OutputQuittungUnit::fillWordDocument(OutputQuittungUnit::getPlaceholderList(), *document, sampler);
    return document;
}

void BM_FillWordList(benchmark::State& state)
{
    TValuesSampler sampler;
    sampler.setListTable(keyList(static_cast<int>(state.range(0))), true);
    // Each round starts the automation, opens the template and fills it, and all of that is timed.
    // The sampler with its table is made once before.
    for (auto _ : state) {
        std::unique_ptr<TWordAutomation> word;
        if (!fillWord(tmList, sampler, word)) {
            state.SkipWithError("soffice missing or the template unreadable");
            break;
        }
    }
}
BENCHMARK(BM_FillWordList)->Unit(benchmark::kMillisecond)->Arg(300)->Arg(3000);

void BM_FillWordReceipt(benchmark::State& state)
{
    TValuesSampler sampler;
    receiptValues(sampler);
    for (auto _ : state) {
        std::unique_ptr<TWordAutomation> word;
        if (!fillWord(tmIssue, sampler, word)) {
            state.SkipWithError("soffice missing or the template unreadable");
            break;
        }
    }
}
BENCHMARK(BM_FillWordReceipt)->Unit(benchmark::kMillisecond);

void convertWord(benchmark::State& state, int32_t mode)
{
    // Holds both the table and the receipt values, so one function serves the list and the receipt
    // template.
    TValuesSampler sampler;
    sampler.setListTable(keyList(3000), true);
    receiptValues(sampler);
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/out.pdf");
    // One office profile for all runs, as in a batch: its first start is not what is measured.
    WordDocOLEUnit::setKeepWordRunning(true);
    for (auto _ : state) {
        // Starting, opening and filling happen with the clock stopped, so the time is that of
        // saving as PDF and of releasing the objects at the end of the round.
        state.PauseTiming();
        // Declared before the document, because locals are destroyed in reverse order: the
        // document goes first, then the automation it came from.
        std::unique_ptr<TWordAutomation> word;
        std::unique_ptr<TWordDocument> document = fillWord(mode, sampler, word);
        state.ResumeTiming();
        if (!document || !document->saveAs(pdf, DocumentSeams::WordFormatPdf)) {
            state.SkipWithError("soffice failed");
            break;
        }
    }
    // Reached after a failure too, since the loop is left with break and not with return.
    WordDocOLEUnit::setKeepWordRunning(false);
    state.counters["pdf_kB"] = static_cast<double>(QFile(pdf).size()) / 1024.0;
}

void BM_ConvertWordList3000Rows(benchmark::State& state)
{
    convertWord(state, tmList);
}
BENCHMARK(BM_ConvertWordList3000Rows)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ConvertWordReceipt(benchmark::State& state)
{
    convertWord(state, tmIssue);
}
BENCHMARK(BM_ConvertWordReceipt)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Nothing here opens a window, so a QCoreApplication is enough. The base folder is set before the
// benchmarks run, because they load the built-in templates.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    // No library configured: the wkhtmltopdf program on the PATH.
    wkHtmlToXDynamic::setMachineSettingsFile(QStringLiteral(MORVEK_SOURCE_DIR "/bench/no-converter-settings.ini"));
    // Has to come before the benchmarks run, since fillWord gets its automation through
    // DocumentSeams::startWord.
    WordDocOLEUnit::installWordStarter();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WideSLUnit::closeInstanceTempFolder();
    return 0;
}
