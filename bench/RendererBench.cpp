// Reading a print document: tokenizing, pairing end tags, linking parents and matching every tag against
// the style sheets. Time should grow in step with the document.
// Then the whole road from filled HTML to a PDF file: the own engine against the wkhtmltopdf program on the
// same receipt (with a logo) and the same key lists of 3,000 and 30,000 rows; the program's start counts, as
// it does in print. Each engine also runs once in a process of its own, for its peak memory and, for the own
// engine, the first conversion of a process against a second one.
#include "printing/renderer/HtmlUnit.h"
#include "printing/renderer/RenderOrderUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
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
#include <sys/resource.h>

namespace {

// Measures the renderer at two depths: THtml alone parses and styles generated markup, and whole
// documents are turned into PDF files by TRenderOrder or by wkhtmltopdf. The conversions take
// their input from one set of documents built on first use, and store their means in a shared map
// under text keys. Once the benchmarks have run, main prints a comparison from that map and leaves
// out lines whose main figures are absent. The program is also its own child: called with
// --convert-twice it runs no benchmark, converts one file twice and prints figures that the parent
// reads back into the map.
const char* const Head = "<!DOCTYPE html><html><head><title>Keys</title><style>"
                         "body { font-family: Arial; font-size: 9pt } table { width: 100% } "
                         "td, th { padding: 1px 2px; border: 1px solid gray } tr td.key { font-weight: bold } "
                         "table tr .note { color: #808080 } div p { margin: 0 } .big { font-size: 12pt } "
                         "#title { text-align: center } a:hover { color: red }</style></head><body>";

// Each row mixes entities, a void tag, a class and an inline style. The rules for div p, .big and
// a:hover fit nothing here, so failed matches are part of the work. Row 20 reads K-20, Nr. 140,
// Raum 1.20 and 2024-01-12.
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
        // Gives days 10 to 27, so the day has two digits and exists in January.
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
    // This div is closed only at the very end, so its pair spans all the stray tags between. Each
    // turn of the loop adds two tags, a br and an end tag without a start, so 20000 tags make
    // 10000 lines.
    html += "<div>";
    for (int i = 0; i < tags; i += 2)
        html += "word <br> more </span>\n";
    html += "</div></body></html>";
    return html;
}

// Parses afresh in each iteration, so no parsed tree or match result is carried over. The document
// comes in ready-made, which keeps its generation out of the time.
void readDocument(benchmark::State& state, const QByteArray& html)
{
    int matched = 0;
    for (auto _ : state) {
        THtml doc;
        if (!doc.parseHtml(html)) {
            state.SkipWithError("structure error");
            return;
        }
        // Comes after parsing, since the sheets are in the document itself, and before the
        // matching that uses them.
        doc.loadStyleSheets();
        const TXmlList* list = doc.elementList();
        for (int32_t i = 0; i < list->count(); ++i) {
            TXmlElement* e = list->at(i);
            // Text and end tags are passed over; only the remaining elements are matched against
            // the rules.
            if (e->kind != tText && e->kind != tEndTag) {
                doc.computeMatchedStyles(e);
                matched += e->matchedStyles ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    // With a bytes rate, linear growth shows as the same rate at both sizes.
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
    "table.Sign td.line { width:200pt; border-top:1px solid #000000; padding-top:0.3em; font-size:9pt; "
    "vertical-align:top; }\n"
    "</style>\n</head>\n<body>\n";

QString escaped(const QString& text)
{
    // Turns "Meier & Söhne <Lager>" into "Meier &amp; Söhne &lt;Lager&gt;"; unescaped, the last
    // word would be read as a tag.
    return text.toHtmlEscaped();
}

// The key list template filled with rows of six columns.
QByteArray filledList(int rows)
{
    // arg replaces only %1, the title. The "100%;" and "35%;" in the style survive because no
    // digit follows the percent sign. Rows are added afterwards, so a percent sign in a cell is
    // never taken for a marker.
    QString html = QString::fromUtf8(TemplateHead).arg(QStringLiteral("Schlüsselliste"));
    html += QStringLiteral("<h1>Schlüsselliste</h1>\n<p class=\"head\">Musterstadt · Gedruckt am 05.03.2024</p>\n");
    html += QStringLiteral("<table class=\"ListStyle\">\n<tr>");
    for (const char* caption : {"Schlüssel", "Anlage", "Typ", "Tür", "Inhaber", "Bemerkung"})
        html += QStringLiteral("<th>") + QString::fromUtf8(caption) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (int r = 1; r <= rows; ++r) {
        // Row 13 gives S-00013, Anlage 6, GS, Büro 3.13, the holder with special characters and an
        // empty remark, as 13 is not divisible by 3. Two of three rows have an empty last cell.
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
    // The source is a plain path into the documents' temporary folder, so each engine must be
    // permitted to read there: the own one through allowedFolders, the other through its local
    // file option.
    html += QStringLiteral("<img src=\"") + logo + QStringLiteral("\" width=\"160\">\n");
    html += QStringLiteral("<h1>Schlüsselquittung</h1>\n<p class=\"head\">Musterstadt · Nr. 0042</p>\n");
    html += QStringLiteral("<table class=\"Facts\">\n");
    // These values go into the page without escaping, so a new one must not contain &, < or >. The
    // empty return date yields an empty cell.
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
        "melden.</p>\n<table class=\"Sign\">\n<tr><td class=\"line\">Unterschrift Empfänger</td><td></td><td "
        "class=\"line\">Unterschrift Ausgebende Stelle</td></tr>\n</table>\n</body>\n</html>\n");
    return html.toUtf8();
}

// Holds the inputs in memory and the folder for everything written to disk. The folder is the
// first member, so it exists before the constructor puts the logo into it.
struct Documents
{
    QTemporaryDir dir;
    std::map<int, QByteArray> lists;
    QByteArray receipt;
    Documents()
    {
        const QString logo = dir.filePath(QStringLiteral("logo.png"));
        QImage picture(320, 90, QImage::Format_RGB32);
        picture.fill(QColor(0, 90, 160));
        picture.save(logo);
        // The benchmarks look lists up with operator[], which answers an unknown row count with an
        // empty document. A new size in a registration therefore has to be added here too.
        for (int rows : {3000, 30000})
            lists[rows] = filledList(rows);
        receipt = filledReceipt(logo);
    }
    // The document as a file, for the converter and for a process of its own.
    QString file(const std::string& name, const QByteArray& html)
    {
        const QString path = dir.filePath(QString::fromStdString(name) + QStringLiteral(".htm"));
        // A file that exists is kept, so one name must always stand for the same content;
        // list30000 is shared by several benchmarks. Leaving the function closes the file, so it
        // is complete before a converter opens it.
        QFile out(path);
        if (!out.exists() && out.open(QIODevice::WriteOnly))
            out.write(html);
        return path;
    }
};

Documents& documents()
{
    // Built on the first call. The benchmarks call it before their timed loop, so the filling of
    // 30,000 rows is not measured.
    static Documents docs;
    return docs;
}

// Mean seconds per run of each engine and document, for the closing comparison.
std::map<std::string, double>& means()
{
    static std::map<std::string, double> m;
    return m;
}

// Processor seconds of this process and of the children it has waited for (the converter runs in one), and
// the page faults that took fresh memory. On a shared machine the processor time says what a run costs
// where the wall time also holds the waits for a core.
struct Usage
{
    double cpu = 0;
    // Taken from this process alone, unlike cpu, which adds the children.
    long faults = 0;
    static Usage now()
    {
        rusage self{};
        rusage children{};
        getrusage(RUSAGE_SELF, &self);
        // The system adds a child here only once it has been waited for, which waitForFinished
        // does. The converter's time thus appears between two readings taken around a run.
        getrusage(RUSAGE_CHILDREN, &children);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return {seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
                    seconds(children.ru_stime),
                self.ru_minflt};
    }
};

// Runs the conversion once per iteration and keeps its own sums, because the summary needs the
// means after the library has finished. They are stored under the key and the key with " cpu"
// added. A failed run returns early and stores nothing.
template <typename Run> void timed(benchmark::State& state, const std::string& key, Run run)
{
    double total = 0;
    double cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        const Usage before = Usage::now();
        const auto start = std::chrono::steady_clock::now();
        if (!run()) {
            state.SkipWithError("conversion failed");
            return;
        }
        // The wall time is taken before the second usage reading, so that call is not part of it.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += Usage::now().cpu - before.cpu;
        ++runs;
    }
    // Guards the division when the loop made no run.
    if (runs > 0) {
        means()[key] = total / runs;
        means()[key + " cpu"] = cpu / runs;
    }
}

// As a print does: its temporary PDF of the last run is deleted, the new one written under that name.
bool ownEngine(const QByteArray& html, const QString& pdf, const QString& pictures = documents().dir.path())
{
    // A new order for each run, so nothing set or produced in an earlier one remains in it.
    TRenderOrder order;
    order.html = html;
    // The same figure that wkhtmltopdfArguments passes as 20mm on each side; change both together
    // to keep the layouts comparable.
    order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = 20;
    order.allowedFolders = {pictures};
    // The order of the conditions matters: a failed conversion leaves the earlier PDF in place,
    // and saving starts only when no file of that name is left. Deleting and writing both count in
    // the time.
    return order.execute().code <= rOk && (!QFile::exists(pdf) || QFile::remove(pdf)) && order.saveToFile(pdf);
}

// Options come first, then the input, and the output last, as the program expects. The timed run
// and the peak run share this list, so both measure the same conversion.
QStringList wkhtmltopdfArguments(const QString& input, const QString& pdf)
{
    return {QStringLiteral("-q"),
            QStringLiteral("--enable-local-file-access"),
            QStringLiteral("-T"),
            QStringLiteral("20mm"),
            QStringLiteral("-R"),
            QStringLiteral("20mm"),
            QStringLiteral("-B"),
            QStringLiteral("20mm"),
            QStringLiteral("-L"),
            QStringLiteral("20mm"),
            input,
            pdf};
}

bool wkhtmltopdf(const QString& input, const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/wkhtmltopdf"), wkhtmltopdfArguments(input, pdf));
    // Waits up to ten minutes, as Qt's default of 30 seconds could cut off a long list. A program
    // that never started also ends up false here.
    return process.waitForFinished(600000) && process.exitCode() == 0 && QFile(pdf).size() > 0;
}

// Runs a program to its end through GNU time, which forks it from a small process of its own (a child spawned
// straight from this one would report this process's peak); answers its peak resident memory in MB (-1 when
// it failed) and what it printed on its standard output.
double peakMegabytes(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    const QString report = documents().dir.filePath(QStringLiteral("peak.txt"));
    QProcess process;
    // %M is the peak resident size in kilobytes. With -o it goes to a file, so it cannot mix with
    // what the program prints itself.
    process.start(QStringLiteral("/usr/bin/time"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, program} +
                      arguments);
    // GNU time passes on the exit code of the program it ran, so a child that returns 1 is
    // reported as -1 here.
    if (!process.waitForFinished(1200000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // Takes the last line, since GNU time can write a message above the figure. A report of 153600
    // gives 150 MB.
    const double kilobytes = file.readAll().trimmed().split('\n').last().toDouble(&ok);
    return ok ? kilobytes / 1024 : -1;
}

void BM_OwnEngineReceipt(benchmark::State& state)
{
    const QString pdf = documents().dir.filePath(QStringLiteral("own-receipt.pdf"));
    // printSummary looks this key up letter for letter, so a change here needs the same change
    // there. The own engine gets the HTML from memory.
    timed(state, "own receipt", [&] { return ownEngine(documents().receipt, pdf); });
}

void BM_OwnEngineList(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const QString pdf = documents().dir.filePath(QStringLiteral("own-list.pdf"));
    timed(state, "own list " + std::to_string(rows), [&] { return ownEngine(documents().lists[rows], pdf); });
}

void BM_WkhtmltopdfReceipt(benchmark::State& state)
{
    // Written before the timing starts; reading the file, however, belongs to the converter's
    // measured run.
    const QString input = documents().file("receipt", documents().receipt);
    const QString pdf = documents().dir.filePath(QStringLiteral("wk-receipt.pdf"));
    timed(state, "wk receipt", [&] { return wkhtmltopdf(input, pdf); });
}

void BM_WkhtmltopdfList(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const QString input = documents().file("list" + std::to_string(rows), documents().lists[rows]);
    const QString pdf = documents().dir.filePath(QStringLiteral("wk-list.pdf"));
    timed(state, "wk list " + std::to_string(rows), [&] { return wkhtmltopdf(input, pdf); });
}

// Each engine converts the 30,000-row list once in a process of its own; the own engine's process converts
// each list twice and reports both times.
void BM_OwnProcessPeakAndFirstConversion(benchmark::State& state)
{
    for (auto _ : state) {
        for (int rows : {3000, 30000}) {
            const QString input = documents().file("list" + std::to_string(rows), documents().lists[rows]);
            QByteArray printed;
            const double peak = peakMegabytes(QCoreApplication::applicationFilePath(),
                                              {QStringLiteral("--convert-twice"), input}, &printed);
            if (peak < 0) {
                state.SkipWithError("the own engine's process failed");
                return;
            }
            // The child prints three figures per run, each followed by a space, then a line end.
            // Trimming removes the tail, so a complete answer splits into exactly six parts.
            const QList<QByteArray> figures = printed.trimmed().split(' ');
            means()["own peak MB " + std::to_string(rows)] = peak;
            if (figures.size() == 6) {
                const std::string n = std::to_string(rows);
                int at = 0;
                // Must follow the child's order: wall seconds, processor seconds and faults of the
                // first conversion, then the same three of the second.
                for (const char* run : {"own first ", "own warm "}) {
                    means()[run + n] = figures[at++].toDouble();
                    means()[run + n + " cpu"] = figures[at++].toDouble();
                    means()[run + n + " faults"] = figures[at++].toDouble();
                }
            }
        }
    }
}

void BM_WkhtmltopdfProcessPeak(benchmark::State& state)
{
    for (auto _ : state) {
        const QString input = documents().file("list30000", documents().lists[30000]);
        const double peak = peakMegabytes(QStringLiteral("/usr/bin/wkhtmltopdf"),
                                          wkhtmltopdfArguments(input, documents().dir.filePath("wk-peak.pdf")));
        if (peak < 0) {
            state.SkipWithError("wkhtmltopdf failed");
            return;
        }
        means()["wk peak MB 30000"] = peak;
    }
}

// The child process of the peak and first-conversion run: converts the file twice, prints for each run its
// wall and processor seconds and its page faults.
int convertTwice(const QString& input)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray html = file.readAll();
    // Lands beside the input, as in list3000.htm.pdf, and so disappears with the parent's
    // temporary folder.
    const QString pdf = input + QStringLiteral(".pdf");
    for (int run = 0; run < 2; ++run) {
        const Usage before = Usage::now();
        const auto start = std::chrono::steady_clock::now();
        // Passing the folder keeps the default argument from being evaluated. That would call
        // documents() and build all the lists in this process, which would raise the very peak
        // being measured.
        if (!ownEngine(html, pdf, QFileInfo(input).absolutePath()))
            return 1;
        const Usage after = Usage::now();
        std::printf("%.4f %.4f %ld ", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    after.cpu - before.cpu, after.faults - before.faults);
    }
    std::printf("\n");
    return 0;
}

void printSummary()
{
    // Uses find, so asking for a figure does not create it. A missing one gives -1, which the
    // checks for above 0 then sort out, for instance when a filter left a benchmark out.
    const auto m = [](const std::string& key) {
        const auto it = means().find(key);
        return it == means().end() ? -1.0 : it->second;
    };
    const double receipt = m("own receipt");
    if (receipt > 0 && m("wk receipt") > 0)
        std::printf("receipt: own engine %.1f ms (cpu %.1f ms), wkhtmltopdf %.1f ms (cpu %.1f ms), wkhtmltopdf / own "
                    "engine = %.1f\n",
                    receipt * 1000, m("own receipt cpu") * 1000, m("wk receipt") * 1000, m("wk receipt cpu") * 1000,
                    m("wk receipt") / receipt);
    // The large list has ten times the rows, so a growth near 10 means the time rises in step: 400
    // ms and 4,000 ms print as 10.0x.
    for (const char* engine : {"own", "wk"}) {
        const std::string e = engine;
        const double small = m(e + " list 3000");
        const double large = m(e + " list 30000");
        if (small > 0 && large > 0)
            std::printf("%s lists: 3,000 rows %.0f ms (cpu %.0f ms), 30,000 rows %.0f ms (cpu %.0f ms), growth "
                        "%.1fx (cpu %.1fx)\n",
                        engine, small * 1000, m(e + " list 3000 cpu") * 1000, large * 1000,
                        m(e + " list 30000 cpu") * 1000, large / small,
                        m(e + " list 30000 cpu") / m(e + " list 3000 cpu"));
    }
    // The figure for 3,000 rows needs no check, because that size is measured first and a failure
    // there ends the benchmark before 30,000.
    if (m("own peak MB 30000") > 0 && m("wk peak MB 30000") > 0)
        std::printf("peak memory at 30,000 rows: own engine %.0f MB, wkhtmltopdf %.0f MB (own engine at 3,000 rows: "
                    "%.0f MB)\n",
                    m("own peak MB 30000"), m("wk peak MB 30000"), m("own peak MB 3000"));
    for (const std::string rows : {"3000", "30000"})
        if (m("own first " + rows) > 0)
            std::printf("first conversion in a process, %s rows: %.0f ms (cpu %.0f ms, %.0f page faults), second %.0f "
                        "ms (cpu %.0f ms, %.0f page faults), first / second = %.2f (cpu %.2f)\n",
                        rows.c_str(), m("own first " + rows) * 1000, m("own first " + rows + " cpu") * 1000,
                        m("own first " + rows + " faults"), m("own warm " + rows) * 1000,
                        m("own warm " + rows + " cpu") * 1000, m("own warm " + rows + " faults"),
                        m("own first " + rows) / m("own warm " + rows),
                        m("own first " + rows + " cpu") / m("own warm " + rows + " cpu"));
    // Exists on Linux; where it cannot be opened the line is left out.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s\n", load.readAll().trimmed().constData());
}

} // namespace

// The second size is double the first, so the time should about double as well.
BENCHMARK(BM_ListDocument)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpairedTags)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
// A fixed count replaces the library's own choice, so the stored mean is over exactly 20 runs.
BENCHMARK(BM_OwnEngineReceipt)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OwnEngineList)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WkhtmltopdfReceipt)->Unit(benchmark::kMillisecond)->Iterations(5);
// With one iteration the stored mean is that single run, start of the program included.
BENCHMARK(BM_WkhtmltopdfList)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OwnProcessPeakAndFirstConversion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WkhtmltopdfProcessPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Fonts and the PDF writer need the GUI side of Qt, but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Decided before the benchmark library is set up, so the child prints only its figures on
    // standard output, which the parent splits by position.
    if (argc == 3 && std::string(argv[1]) == "--convert-twice")
        return convertTwice(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to follow the benchmarks, since they fill the map it reads.
    printSummary();
    return 0;
}
