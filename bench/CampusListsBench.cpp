// A campus's four page lists (keys 4,679 rows, persons 11,427, doors 4,516, cylinders 4,581), whole, filled into
// the list template and printed by the wkhtmltopdf program and by the own layout engine, portrait and landscape,
// at 9, 12 and 14 points, German and English captions: the time of each print, and the list checker's figures of
// the PDF as counters (pages, value words whole in per cent, pages lacking a heading, pages with text past the
// edge or within 1 cm of the bottom, median fill of a page in per cent).
//
// bench_campus_lists --benchmark_filter='/12/0/0' gives the German portrait lists at 12 points.

#include "bench/ListFigures.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "printing/HtmlToPdfUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "tests/printing/windows/CampusLists.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace morvek::test;

// Arguments: list (0 keys, 1 persons, 2 doors, 3 cylinders), own engine, points, landscape, English.
void BM_PrintCampusList(benchmark::State& state)
{
    const TCampusList list = campusLists(0).at(static_cast<size_t>(state.range(0)));
    const TListPrint how{state.range(4) ? QStringLiteral("en") : QStringLiteral("de"), static_cast<int>(state.range(2)),
                         state.range(3) != 0, state.range(1) != 0};
    QTemporaryDir dir;
    const QString csv = dir.path() + QStringLiteral("/list.csv");
    const QString pdf = dir.path() + QStringLiteral("/list.pdf");
    auto* table = new TTable;
    if (!writeCampusList(list, how.language, csv, table)) {
        delete table;
        state.SkipWithError("the list file cannot be read");
        return;
    }
    table->tableText = QString::fromLatin1(list.name);
    TValuesSampler sampler;
    sampler.setListTable(table, true);
    QString html;
    int errorLine = 0;
    int errorPosition = 0;
    QString bad;
    OutputQuittungUnit::fillTemplate(html, listTemplate(how.language, how.points), &sampler, errorLine, errorPosition,
                                     bad);
    for (auto _ : state) {
        TPrintOrder order;
        order.landscape = how.landscape;
        order.pdfFileName = pdf;
        bool ok = false;
        if (how.ownEngine) {
            TPrintMargins margins;
            order.getMargins(margins);
            TOwnEngineJob job;
            job.html = html;
            job.landscape = how.landscape;
            job.marginTop = margins.top.toInt();
            job.marginRight = margins.right.toInt();
            job.marginBottom = margins.bottom.toInt();
            job.marginLeft = margins.left.toInt();
            QFile file(pdf);
            ok = HtmlToPdfUnit::renderWithOwnEngine(job).code <= 9 && file.open(QIODevice::WriteOnly) &&
                 file.write(job.pdf) == job.pdf.size();
        } else {
            const TConverterRuns runs;
            ok = HtmlToPdfUnit::convertHtmlTextToPdf(html, &order);
            state.counters["conversions"] = runs.count();
        }
        if (!ok) {
            state.SkipWithError("the print failed");
            return;
        }
    }
    // To look at a print: MORVEK_BENCH_KEEP names a folder the PDF is copied into.
    if (const QString keep = qEnvironmentVariable("MORVEK_BENCH_KEEP"); !keep.isEmpty())
        QFile::copy(pdf, keep + QStringLiteral("/%1-%2-%3-%4-%5.pdf")
                                    .arg(QString::fromLatin1(list.name),
                                         how.ownEngine ? QStringLiteral("own") : QStringLiteral("html"))
                                    .arg(how.points)
                                    .arg(how.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                                         how.language));
    const TListFigures f = checkList(csv, pdf);
    countListFigures(state, f);
}
BENCHMARK(BM_PrintCampusList)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {9, 12, 14}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    // No library configured: the wkhtmltopdf program on the PATH.
    wkHtmlToXDynamic::setMachineSettingsFile(QStringLiteral(MORVEK_SOURCE_DIR "/bench/no-converter-settings.ini"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WideSLUnit::closeInstanceTempFolder();
    return 0;
}
