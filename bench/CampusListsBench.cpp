// The keys, persons, doors and cylinders lists of a university campus, whole (tests/data/printing/campus-lists),
// filled into the list template and printed by the own layout engine as a list with a logo is: the time of each and
// the pages it takes, portrait and landscape at 9, 12 and 14 pt. With MORVEK_BENCH_PDF_DIR set the PDFs are kept
// there ("keys-portrait-12.pdf"), for tests/printing/list-print-check.py.

#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "tests/printing/CampusLists.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const char* const Lists[] = {"keys", "persons", "doors", "cylinders"};

TTable* campusTable(const morvek::test::CampusList& list)
{
    auto* table = new TTable;
    TTableRow* header = table->getRow(0);
    header->kind = rkHeader;
    for (int col = 0; col < list.captions.size(); ++col)
        header->setCellText(col, list.captions.at(col));
    for (size_t row = 0; row < list.rows.size(); ++row)
        for (int col = 0; col < list.rows[row].size(); ++col)
            table->getRow(static_cast<int>(row) + 1)->setCellText(col, list.rows[row].at(col));
    return table;
}

int pagesOf(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(60000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Arguments: the list (index into Lists), landscape (0 or 1), the size in points.
void BM_CampusListOwnEngine(benchmark::State& state)
{
    const QString name = QString::fromLatin1(Lists[state.range(0)]);
    const bool landscape = state.range(1) != 0;
    const auto points = static_cast<int>(state.range(2));
    const morvek::test::CampusList list = morvek::test::campusList(name);
    if (list.rows.empty()) {
        state.SkipWithError("the list cannot be read");
        return;
    }
    QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/de/Templates/List.html"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no list template");
        return;
    }
    const QString page = QString::fromUtf8(file.readAll())
                             .replace(QStringLiteral("font-size:11pt"), QStringLiteral("font-size:%1pt").arg(points));
    TValuesSampler sampler;
    sampler.setListTable(campusTable(list), true);
    QString html;
    int errors = 0;
    int position = 0;
    QString bad;
    OutputQuittungUnit::fillTemplate(html, page, &sampler, errors, position, bad);
    QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("MORVEK_BENCH_PDF_DIR");
    TPrintOrder order;
    order.hasImages = true;
    order.landscape = landscape;
    order.pdfFileName = (kept.isEmpty() ? dir.path() : kept) +
                        QStringLiteral("/%1-%2-%3.pdf")
                            .arg(name, landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
                            .arg(points);
    for (auto _ : state) {
        QFile::remove(order.pdfFileName);
        const TResultRec result = PrintSelectUnit::renderHtmlToPdf(html, &order);
        if (result.code > rOk) {
            state.SkipWithError(result.text.toStdString().c_str());
            return;
        }
    }
    state.counters["pages"] = pagesOf(order.pdfFileName);
    state.counters["rows"] = static_cast<double>(list.rows.size());
}
BENCHMARK(BM_CampusListOwnEngine)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {9, 12, 14}})
    ->ArgNames({"list", "landscape", "pt"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Fonts and the PDF writer need the GUI side of Qt, but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WideSLUnit::closeInstanceTempFolder();
    return 0;
}
