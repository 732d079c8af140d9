// The text a document is given to the converter as: a line of mixed right-to-left and Latin words, whose
// right-to-left stretches are isolated as the line orders them, and a list of rows with such a remark each.
// One process, one core, on a machine shared with other builds (load about 30), beside the build before, which laid
// the whole line out again for every letter (wall clock):
//   line of 10,000 letters      before 2,272 ms     now 95 ms
//   line of 100,000 letters     before 182,226 ms   now 434 ms
//   5,000 rows of 500 letters   before 26,305 ms    now 8,910 ms
//   bench/run-fresh.sh build/bench/bench_converter_text

#include "printing/HtmlToPdfUnit.h"

#include <QGuiApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// Words of both directions with numbers, brackets and marks beside them, as names and remarks hold them.
QString mixedWords(qsizetype length)
{
    static const QStringList words = {QStringLiteral("Meyer"),         QString::fromUtf8("שלום"),
                                      QStringLiteral("Tür 12,"),       QString::fromUtf8("علي"),
                                      QStringLiteral("3.5%!"),         QString::fromUtf8("(مدير)"),
                                      QStringLiteral("Schließanlage"), QString::fromUtf8("כהן-לוי,")};
    QString text;
    text.reserve(length + 20);
    for (qsizetype i = 0; text.size() < length; ++i)
        text += words.at(i % words.size()) + u' ';
    text.truncate(length);
    return text;
}

QString document(const QString& body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><style>body { font-family:Arial; }</style></head><body>") + body +
           QStringLiteral("</body></html>");
}

void BM_ConverterTextOneLine(benchmark::State& state)
{
    const QString html = document(QStringLiteral("<p>") + mixedWords(state.range(0)) + QStringLiteral("</p>"));
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlToPdfUnit::converterText(html, QString()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConverterTextOneLine)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Iterations(1);

void BM_ConverterTextRows(benchmark::State& state)
{
    QString rows;
    const QString remark = mixedWords(500);
    for (int r = 0; r < state.range(0); ++r)
        rows += QStringLiteral("<tr><td>S-%1</td><td>").arg(r) + remark + QStringLiteral("</td></tr>");
    const QString html = document(QStringLiteral("<table>") + rows + QStringLiteral("</table>"));
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlToPdfUnit::converterText(html, QString()));
}
BENCHMARK(BM_ConverterTextRows)->Unit(benchmark::kMillisecond)->Arg(5000)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
