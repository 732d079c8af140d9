// The deadlines page's list of a generated campus (range(0) records; 150,000 the large campus, 14,000 rows due)
// printed as the page prints it, through the grid's list print and the converter, the route a list without
// pictures takes: portrait and landscape, German and English captions. The time of the print (from the page's
// command to the PDF), and the list checker's figures of the PDF as counters (pages, value words whole in per
// cent, pages lacking a heading, pages with text past the edge or within 1 cm of the bottom, median fill of a
// page in per cent).
//
// MORVEK_BENCH_KEEP names a folder the list's cells (csv, as the checker reads them) and the PDF are copied into.

#include "CampusData.h"
#include "ViewBenchStore.h"
#include "bench/BenchRun.h"
#include "bench/ListFigures.h"
#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "pages/FrameLimitsUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "shell/ContentFormUnit.h"
#include "shell/GridPrinting.h"
#include "shell/StringGrid.h"
#include "tests/printing/windows/CampusLists.h"
#include "tests/printing/windows/OwnEngineListPrinting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace morvek::test;

std::unique_ptr<ViewBenchStore>& campusStore()
{
    static std::unique_ptr<ViewBenchStore> store;
    return store;
}

bool openCampus(int records)
{
    static int open = 0;
    if (open == records && campusStore())
        return campusStore()->ok();
    campusStore().reset();
    campusStore() = std::make_unique<ViewBenchStore>(CampusData::makeDataFile(CampusData::shapeOf(records)));
    open = records;
    return campusStore()->ok();
}

// The page's print as the window's OK hands it on, the cells the table holds kept for the checker.
struct TKeepingPrinting : OwnEngineListPrinting
{
    void printTableAsList(TTable& table, QWidget* parentForm) override
    {
        rows.clear();
        for (int32_t r = 0; r < table.count(); ++r) {
            QStringList cells;
            for (int32_t c = 0; c < table.at(r)->count(); ++c)
                cells << table.at(r)->getCellText(c);
            rows.push_back(cells);
        }
        PrintWindowsUnit::printTableAsList(*this, table, parentForm);
    }
    std::vector<QStringList> rows;
};

// Arguments: records, landscape, English.
void BM_PrintDeadlinesList(benchmark::State& state)
{
    if (!openCampus(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the campus");
        return;
    }
    const bool english = state.range(2) != 0;
    LngEnv()->setLanguage(english ? langEnglish : langGerman, english ? langGerman : langEnglish);
    QTemporaryDir dir;
    TKeepingPrinting printing;
    printing.ownEngine = false;
    printing.landscape = state.range(1) != 0;
    printing.pdf = dir.path() + QStringLiteral("/deadlines.pdf");
    GridPrinting::setGridPrinting(&printing);
    TContentForm form;
    auto* page = new TFrameLimits(&form);
    page->resize(1280, 800);
    page->translateTexts();
    const int due = page->searchDeadlines();
    bool printed = false;
    for (auto _ : state)
        printed = page->printList(false) && QFile::exists(printing.pdf);
    GridPrinting::setGridPrinting(nullptr);
    if (!printed) {
        state.SkipWithError("the print failed");
        return;
    }
    const QString csv = dir.path() + QStringLiteral("/deadlines.csv");
    if (!writeListFile(printing.rows, csv)) {
        state.SkipWithError("the list's cells cannot be written");
        return;
    }
    if (const QString keep = qEnvironmentVariable("MORVEK_BENCH_KEEP"); !keep.isEmpty()) {
        const QString name =
            keep + QStringLiteral("/deadlines-%1-%2-%3")
                       .arg(state.range(0))
                       .arg(printing.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                            english ? QStringLiteral("en") : QStringLiteral("de"));
        QFile::remove(name + QStringLiteral(".pdf"));
        QFile::remove(name + QStringLiteral(".csv"));
        QFile::copy(printing.pdf, name + QStringLiteral(".pdf"));
        QFile::copy(csv, name + QStringLiteral(".csv"));
    }
    const TListFigures f = checkList(csv, printing.pdf);
    state.counters["rows"] = due;
    countListFigures(state, f);
}
BENCHMARK(BM_PrintDeadlinesList)
    ->ArgsProduct({{30000, 150000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng"));
    // No library configured: the wkhtmltopdf program on the PATH.
    wkHtmlToXDynamic::setMachineSettingsFile(QStringLiteral(MORVEK_SOURCE_DIR "/bench/no-converter-settings.ini"));
    const int result = runRegisteredBenchmarks(argc, argv);
    campusStore().reset();
    WideSLUnit::closeInstanceTempFolder();
    return result;
}
