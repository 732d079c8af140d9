// Reading a print document: tokenizing, pairing end tags, linking parents and matching every tag against
// the style sheets. Time should grow in step with the document.
// Then the whole road from filled HTML to a PDF file: the own engine against the wkhtmltopdf program on the
// same receipt (with a logo) and the same 3,000-row key list; the program's start counts, as it does in print.
#include "printing/renderer/HtmlUnit.h"
#include "printing/renderer/RenderOrderUnit.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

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

// The print templates' shared style, as the shipped templates carry it.
const char* const TemplateHead =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n<title>%1</title>\n<style type=\"text/css\">\n"
    "body { font-family:Arial,Helvetica,sans-serif; font-size:11pt; }\n"
    "h1 { font-size:16pt; margin:0 0 0.4em 0; }\n"
    "p.head { margin:0 0 1.2em 0; color:#404040; }\n"
    "table.Facts { border-collapse:collapse; width:100%; margin-bottom:1.5em; }\n"
    "table.Facts td { padding:0.3em 0.5em; vertical-align:top; border-bottom:1px solid #C0C0C0; }\n"
    "table.Facts td.label { width:35%; color:#404040; }\n"
    ".ListStyle { width:100%; border-collapse:collapse; }\n"
    ".ListStyle td,th { padding:0.4em; vertical-align:top; border:1px solid #808080; }\n"
    "p.note { margin:1.5em 0 2.5em 0; }\n"
    "table.Sign { width:100%; margin-top:3em; border-collapse:collapse; }\n"
    "table.Sign td { width:50%; padding:0 1em 0 0; vertical-align:top; }\n"
    "div.line { border-top:1px solid #000000; padding-top:0.3em; font-size:9pt; }\n"
    "</style>\n</head>\n<body>\n";

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// The key list template filled with 3,000 rows of six columns.
QByteArray filledList()
{
    QString html = QString::fromUtf8(TemplateHead).arg(QStringLiteral("Schlüsselliste"));
    html += QStringLiteral("<h1>Schlüsselliste</h1>\n<p class=\"head\">Musterstadt · Gedruckt am 05.03.2024</p>\n");
    html += QStringLiteral("<table class=\"ListStyle\">\n<tr>");
    for (const char* caption : {"Schlüssel", "Anlage", "Typ", "Tür", "Inhaber", "Bemerkung"})
        html += QStringLiteral("<th>") + QString::fromUtf8(caption) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (int r = 1; r <= 3000; ++r) {
        const QStringList cells = {
            QStringLiteral("S-%1").arg(r, 5, 10, QLatin1Char('0')),
            QStringLiteral("Anlage %1").arg(r % 7),
            QStringLiteral("GS"),
            QString::fromUtf8("Büro %1.%2").arg(r % 5).arg(r % 40),
            r % 13 == 0 ? QStringLiteral("Meier & Söhne <Lager>") : QStringLiteral("Erika Muster"),
            r % 3 == 0 ? QStringLiteral("Ersatz für verlorenen Schlüssel") : QString(),
        };
        html += QStringLiteral("<tr>");
        for (const QString& cell : cells)
            html += QStringLiteral("<td>") + escaped(cell) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    return html.toUtf8();
}

// The key receipt template filled with one handover, with the organisation's logo on top.
QByteArray filledReceipt(const QString& logo)
{
    QString html = QString::fromUtf8(TemplateHead).arg(QStringLiteral("Schlüsselquittung"));
    html += QStringLiteral("<img src=\"") + logo + QStringLiteral("\" width=\"160\">\n");
    html += QStringLiteral("<h1>Schlüsselquittung</h1>\n<p class=\"head\">Musterstadt · Nr. 0042</p>\n");
    html += QStringLiteral("<table class=\"Facts\">\n");
    const char* rows[][2] = {{"Empfänger", "Erika Muster"},
                             {"Abteilung", "Einkauf"},
                             {"Personalnummer", "4711"},
                             {"Schlüssel", "Schlüssel Süd 12"},
                             {"Schließanlage", "Anlage 3"},
                             {"Kennzeichnung", "A-7"},
                             {"Anzahl", "1"},
                             {"Schließt", "Büro 1.12, Lager 2"},
                             {"Datum", "05.03.2024"},
                             {"Rückgabe bis", ""},
                             {"Bemerkung", "Tresor"},
                             {"Ausgegeben von", "Verwaltung"}};
    for (const auto& row : rows)
        html += QStringLiteral("<tr><td class=\"label\">") + QString::fromUtf8(row[0]) + QStringLiteral("</td><td>") +
                QString::fromUtf8(row[1]) + QStringLiteral("</td></tr>\n");
    html += QStringLiteral(
        "</table>\n<p class=\"note\">Der Empfänger bestätigt, die oben genannten Schlüssel erhalten zu haben. Er "
        "verpflichtet sich, sie sorgfältig aufzubewahren, nicht weiterzugeben und einen Verlust sofort zu "
        "melden.</p>\n<table class=\"Sign\">\n<tr><td><div class=\"line\">Unterschrift Empfänger</div></td><td><div "
        "class=\"line\">Unterschrift Ausgebende Stelle</div></td></tr>\n</table>\n</body>\n</html>\n");
    return html.toUtf8();
}

struct Documents
{
    QTemporaryDir dir;
    QByteArray list;
    QByteArray receipt;
    Documents()
    {
        const QString logo = dir.filePath(QStringLiteral("logo.png"));
        QImage picture(320, 90, QImage::Format_RGB32);
        picture.fill(QColor(0, 90, 160));
        picture.save(logo);
        list = filledList();
        receipt = filledReceipt(logo);
    }
};

Documents& documents()
{
    static Documents docs;
    return docs;
}

// Mean seconds per run of each engine and document, for the closing comparison.
std::map<std::string, double>& means()
{
    static std::map<std::string, double> m;
    return m;
}

template <typename Run> void timed(benchmark::State& state, const std::string& key, Run run)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) {
            state.SkipWithError("conversion failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    if (runs > 0)
        means()[key] = total / runs;
}

bool ownEngine(const QByteArray& html, const QString& pdf)
{
    TRenderOrder order;
    order.html = html;
    order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = 20;
    return order.execute().code <= rOk && order.saveToFile(pdf);
}

bool wkhtmltopdf(const QByteArray& html, const QString& pdf)
{
    const QString input = documents().dir.filePath(QStringLiteral("in.htm"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
        return false;
    file.close();
    QProcess process;
    process.start(QStringLiteral("/usr/bin/wkhtmltopdf"),
                  {QStringLiteral("-q"), QStringLiteral("--enable-local-file-access"), QStringLiteral("-T"),
                   QStringLiteral("20mm"), QStringLiteral("-R"), QStringLiteral("20mm"), QStringLiteral("-B"),
                   QStringLiteral("20mm"), QStringLiteral("-L"), QStringLiteral("20mm"), input, pdf});
    return process.waitForFinished(600000) && process.exitCode() == 0 && QFile(pdf).size() > 0;
}

void BM_OwnEngineReceipt(benchmark::State& state)
{
    const QString pdf = documents().dir.filePath(QStringLiteral("own-receipt.pdf"));
    timed(state, "own receipt", [&] { return ownEngine(documents().receipt, pdf); });
}

void BM_OwnEngineList3000Rows(benchmark::State& state)
{
    const QString pdf = documents().dir.filePath(QStringLiteral("own-list.pdf"));
    timed(state, "own list", [&] { return ownEngine(documents().list, pdf); });
}

void BM_WkhtmltopdfReceipt(benchmark::State& state)
{
    const QString pdf = documents().dir.filePath(QStringLiteral("wk-receipt.pdf"));
    timed(state, "wk receipt", [&] { return wkhtmltopdf(documents().receipt, pdf); });
}

void BM_WkhtmltopdfList3000Rows(benchmark::State& state)
{
    const QString pdf = documents().dir.filePath(QStringLiteral("wk-list.pdf"));
    timed(state, "wk list", [&] { return wkhtmltopdf(documents().list, pdf); });
}

} // namespace

BENCHMARK(BM_ListDocument)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpairedTags)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnEngineReceipt)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OwnEngineList3000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WkhtmltopdfReceipt)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WkhtmltopdfList3000Rows)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    // Fonts and the PDF writer need the GUI side of Qt, but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* doc : {"receipt", "list"}) {
        const auto own = means().find(std::string("own ") + doc);
        const auto wk = means().find(std::string("wk ") + doc);
        if (own != means().end() && wk != means().end() && own->second > 0)
            std::printf("%-8s own engine %9.1f ms, wkhtmltopdf %9.1f ms, wkhtmltopdf / own engine = %.1f\n", doc,
                        own->second * 1000, wk->second * 1000, wk->second / own->second);
    }
    return 0;
}
