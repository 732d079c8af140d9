// Reading a print document: tokenizing, pairing end tags, linking parents and matching every tag against
// the style sheets. Time should grow in step with the document.
#include "printing/renderer/HtmlUnit.h"

#include <benchmark/benchmark.h>

namespace {

const char* const Head = "<!DOCTYPE html><html><head><title>Keys</title><style>"
                         "body { font-family: Arial; font-size: 9pt } table { width: 100% } "
                         "td, th { padding: 1px 2px; border: 1px solid gray } tr td.key { font-weight: bold } "
                         "table tr .note { color: #808080 } div p { margin: 0 } .big { font-size: 12pt } "
                         "#title { text-align: center } a:hover { color: red }</style></head><body>";

QByteArray listDocument(int rows)
{
    QByteArray html = Head;
    html += "<p id=\"title\">Keys and holders</p><table><tr><th>Key</th><th>Holder</th><th>Since</th></tr>\n";
    for (int i = 0; i < rows; ++i) {
        html += "<tr><td class=\"key\">K-";
        html += QByteArray::number(i);
        html += " &amp; Nr.&nbsp;";
        html += QByteArray::number(i * 7);
        html += "</td><td>M&uuml;ller, <b>Anna</b><br/>Raum 1.";
        html += QByteArray::number(i % 40);
        html += "</td><td class=\"note\"><span style=\"color:red\">2024-01-";
        html += QByteArray::number(10 + i % 18);
        html += "</span></td></tr>\n";
    }
    html += "</table></body></html>";
    return html;
}

// Tags that never find a partner: void elements and stray end tags.
QByteArray unpairedDocument(int tags)
{
    QByteArray html = Head;
    html += "<div>";
    for (int i = 0; i < tags; i += 2)
        html += "word <br> more </span>\n";
    html += "</div></body></html>";
    return html;
}

void readDocument(benchmark::State& state, const QByteArray& html)
{
    int matched = 0;
    for (auto _ : state) {
        THtml doc;
        if (!doc.parseHtml(html)) {
            state.SkipWithError("structure error");
            return;
        }
        doc.loadStyleSheets();
        const TXmlList* list = doc.elementList();
        for (int32_t i = 0; i < list->count(); ++i) {
            TXmlElement* e = list->at(i);
            if (e->kind != tText && e->kind != tEndTag) {
                doc.computeMatchedStyles(e);
                matched += e->matchedStyles ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * html.size());
    state.counters["bytes"] = static_cast<double>(html.size());
}

void BM_ListDocument(benchmark::State& state)
{
    readDocument(state, listDocument(static_cast<int>(state.range(0))));
}

void BM_UnpairedTags(benchmark::State& state)
{
    readDocument(state, unpairedDocument(static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(BM_ListDocument)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpairedTags)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
