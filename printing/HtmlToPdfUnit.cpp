#include "printing/HtmlToPdfUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ColumnWidthsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/ToolRunUnit.h"
#include "printing/renderer/FontStoreUnit.h"
#include "printing/renderer/RenderOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace HtmlToPdfUnit {

namespace {

using ToolRunUnit::isCompletePdf;

// Documents with pictures are laid out and drawn by the program's own engine.
TResultRec renderOwnEngine(TOwnEngineJob& job)
{
    TRenderOrder order;
    order.html = job.html.toUtf8();
    order.landscape = job.landscape;
    order.marginTop = job.marginTop;
    order.marginRight = job.marginRight;
    order.marginBottom = job.marginBottom;
    order.marginLeft = job.marginLeft;
    order.allowedFolders = {PgmSet().baseFolder + QStringLiteral("System/"), PgmSet().dataFolder};
    order.timeLimit = std::chrono::seconds(wkHtmlToXDynamic::converterSettings().timeLimitSeconds);
    order.progress = job.progress;
    const TResultRec result = order.execute();
    job.cancelled = order.cancelled;
    job.pdf = order.pdfStream;
    job.errorText = order.errorText;
    job.notes = order.notes;
    return result;
}

OwnEngine& ownEngine()
{
    static OwnEngine engine = renderOwnEngine;
    return engine;
}

// The program's error output tells where a run stands: the percentage of loading the document, then, where
// its build reports them, "Page n of m" while it prints. Loading fills the first half of a document's share of
// the bar, printing the second; documents converted side by side each move their own share.
class TProgramProgress
{
public:
    TProgramProgress(std::function<bool(int, int)> progress, int documents)
        : m_progress(std::move(progress)), m_documents(static_cast<size_t>(std::max(documents, 1)))
    {
    }
    bool read(int document, const QByteArray& output, bool ended)
    {
        TDocument& d = m_documents.at(static_cast<size_t>(document));
        d.pending += output;
        qsizetype end = -1;
        for (qsizetype i = 0; i < d.pending.size(); ++i)
            if (d.pending[i] == '\r' || d.pending[i] == '\n') {
                readLine(d, d.pending.mid(end + 1, i - end - 1));
                end = i;
            }
        d.pending.remove(0, end + 1);
        if (ended)
            d.done = Scale;
        int done = 0;
        for (const TDocument& each : m_documents)
            done += each.done;
        return m_progress(done, Scale * static_cast<int>(m_documents.size()));
    }

private:
    static constexpr int Scale = 200;
    struct TDocument
    {
        QByteArray pending;
        int done = 0;
        bool printing = false;
    };

    static void readLine(TDocument& d, const QByteArray& line)
    {
        static const QRegularExpression page(QStringLiteral("Page (\\d+) of (\\d+)"));
        static const QRegularExpression percent(QStringLiteral("\\] (\\d+)%"));
        const QString text = QString::fromLatin1(line);
        if (text.startsWith(QLatin1String("Printing pages"))) {
            d.printing = true;
            d.done = std::max(d.done, Scale / 2);
        } else if (const QRegularExpressionMatch m = page.match(text); m.hasMatch() && m.captured(2).toInt() > 0) {
            d.done = std::max(d.done, Scale / 2 + Scale / 2 * m.captured(1).toInt() / m.captured(2).toInt());
        } else if (const QRegularExpressionMatch p = percent.match(text); p.hasMatch() && !d.printing) {
            d.done = std::max(d.done, std::min(p.captured(1).toInt(), 100) * Scale / 200);
        }
    }

    std::function<bool(int, int)> m_progress;
    std::vector<TDocument> m_documents;
};

// Runs of one list are converted side by side, as many as the machine has cores for (each takes a few hundred
// megabytes at most).
int convertersAtOnce()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

bool convertWithProgram(const QStringList& files, const TPrintOrder& order, const QString& staged, int timeLimit)
{
    const QString program = wkHtmlToXDynamic::programPath();
    // Documents converted apart are joined at the end: the join takes a share of the bar, and Cancel stops it too.
    const int joins = files.size() > 1 ? 1 : 0;
    std::optional<TProgramProgress> progress;
    if (order.progress)
        progress.emplace(order.progress, static_cast<int>(files.size()) + joins);
    ToolRunUnit::TRunsWatch watch;
    if (progress)
        watch = [&progress](int document, const QByteArray& output, bool ended) {
            return progress->read(document, output, ended);
        };
    if (files.size() == 1)
        return ToolRunUnit::runTools(program, {programArguments(order, files.first(), staged)}, timeLimit, 1, false,
                                     watch);
    // The program takes one input per run: each document is converted apart and the parts are joined.
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        return false;
    QStringList parts;
    QList<QStringList> runs;
    bool ok = true;
    for (const QString& file : files) {
        QString part;
        WideSLUnit::newTempFileName(part, QStringLiteral(".pdf"));
        if (part.isEmpty()) {
            ok = false;
            break;
        }
        parts.append(part);
        runs.append(programArguments(order, file, part));
    }
    ok = ok && ToolRunUnit::runTools(program, runs, timeLimit, convertersAtOnce(), false, watch) &&
         std::all_of(parts.begin(), parts.end(), isCompletePdf);
    if (ok) {
        QStringList joinArguments{QStringLiteral("--empty"), QStringLiteral("--pages")};
        joinArguments << parts << QStringLiteral("--") << staged;
        const int join = static_cast<int>(files.size());
        ok = ToolRunUnit::runTools(qpdf, {joinArguments}, timeLimit, 1, true,
                                   progress ? ToolRunUnit::TRunsWatch([&](int, const QByteArray& output, bool ended) {
                                       return progress->read(join, output, ended);
                                   })
                                            : ToolRunUnit::TRunsWatch());
    }
    for (const QString& part : parts)
        FileCtrl2::deleteOrDefer(part);
    return ok;
}

bool convertWithLibrary(const QStringList& files, const TPrintOrder& order, const QString& staged)
{
    const wkHtmlToXDynamic::TEntryPoints& e = wkHtmlToXDynamic::entryPoints();
    TPrintMargins margins;
    order.getMargins(margins);
    wkHtmlToXDynamic::wkhtmltopdf_global_settings* global = e.createGlobalSettings();
    auto setGlobal = [&](const char* name, const QString& value) {
        e.setGlobalSetting(global, name, value.toUtf8().constData());
    };
    setGlobal("out", staged);
    setGlobal("dpi", QStringLiteral("300"));
    setGlobal("useCompression", QStringLiteral("true"));
    setGlobal("imageDPI", QStringLiteral("300"));
    setGlobal("imageQuality", QStringLiteral("90"));
    setGlobal("orientation", order.landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
    setGlobal("margin.left", margins.left + QStringLiteral("mm"));
    setGlobal("margin.right", margins.right + QStringLiteral("mm"));
    setGlobal("margin.top", margins.top + QStringLiteral("mm"));
    setGlobal("margin.bottom", margins.bottom + QStringLiteral("mm"));
    wkHtmlToXDynamic::wkhtmltopdf_converter* converter = e.createConverter(global);

    std::vector<wkHtmlToXDynamic::wkhtmltopdf_object_settings*> objects;
    for (const QString& file : files) {
        wkHtmlToXDynamic::wkhtmltopdf_object_settings* object = e.createObjectSettings();
        auto set = [&](const char* name, const QString& value) {
            e.setObjectSetting(object, name, value.toUtf8().constData());
        };
        set("page", file);
        set("web.enableJavascript", QStringLiteral("false"));
        set("web.defaultEncoding", QStringLiteral("utf-8"));
        set("load.blockLocalFileAccess", QStringLiteral("true"));
        for (const QString& folder : allowedFolders())
            set("load.allowed.append", folder);
        set("header.fontSize", QStringLiteral("10"));
        set("header.left", order.headerLeft);
        set("header.right", order.headerRight);
        set("header.spacing", order.headerSpacing);
        set("footer.right", order.footerRight);
        set("footer.spacing", order.footerSpacing);
        e.addObject(converter, object, nullptr);
        objects.push_back(object);
    }
    // The library gives no way to stop it halfway; a Cancel pressed meanwhile still drops what it made.
    const auto goOn = [&order](int done) { return !order.progress || order.progress(done, 1); };
    const bool ok = goOn(0) && e.convert(converter) != 0 && goOn(1);
    e.destroyConverter(converter);
    e.destroyGlobalSettings(global);
    for (auto* object : objects)
        e.destroyObjectSettings(object);
    return ok;
}

// An element open where a run ends, with what a run beginning there repeats of it.
struct TOpenElement
{
    QString name;
    QStringView startTag;
    // A table's head rows, and the hidden body of its widths row.
    QStringView head;
    QString widthsRow;
};

using TContext = std::vector<TOpenElement>;

bool isVoidElement(const QString& name)
{
    static const QStringList names{"area", "base",  "br",    "col",   "embed", "hr",  "img",
                                   "input", "link", "meta", "param", "source", "track", "wbr"};
    return names.contains(name);
}

// The '>' ending the tag whose name ends at from; quoted attribute values may hold one.
qsizetype tagEnd(const QString& html, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return -1;
}

void closeWhileTop(TContext& open, std::initializer_list<const char*> names)
{
    while (!open.empty() && std::any_of(names.begin(), names.end(),
                                        [&](const char* n) { return open.back().name == QLatin1String(n); }))
        open.pop_back();
}

// The implied ends HTML gives an unclosed paragraph or table cell when the next one begins. A table ends a
// paragraph only in a document with a DOCTYPE; in one without, the paragraph holds it.
void closeImplied(TContext& open, const QString& name, bool doctype)
{
    static const QStringList endParagraph{"p",  "div", "ul", "ol", "h1", "h2",        "h3",
                                          "h4", "h5",  "h6", "pre", "blockquote"};
    if (endParagraph.contains(name) || (doctype && name == QLatin1String("table")))
        closeWhileTop(open, {"p"});
    if (name == QLatin1String("tr"))
        closeWhileTop(open, {"td", "th", "tr"});
    else if (name == QLatin1String("td") || name == QLatin1String("th"))
        closeWhileTop(open, {"td", "th"});
    else if (name == QLatin1String("tbody") || name == QLatin1String("thead") || name == QLatin1String("tfoot"))
        closeWhileTop(open, {"td", "th", "tr", "tbody", "thead", "tfoot"});
    else if (name == QLatin1String("li"))
        closeWhileTop(open, {"li"});
}

QString uncommentWidths(QString text)
{
    const QLatin1String mark(TableUnit::RunWidthsMark);
    for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at)) {
        const qsizetype end = text.indexOf(QLatin1String("-->"), at);
        if (end < 0)
            break;
        text.remove(end, 3);
        text.remove(at, mark.size());
    }
    return text;
}

// The character a reference in a text stands for; one the converter does not know reads as an object.
QString referencedCharacter(QStringView name)
{
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
        const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (ok && code > 0 && code <= 0x10FFFF) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return {};
    }
    static const QHash<QString, QChar> named{{QStringLiteral("amp"), u'&'},  {QStringLiteral("lt"), u'<'},
                                             {QStringLiteral("gt"), u'>'},   {QStringLiteral("quot"), u'"'},
                                             {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), QChar(0xA0)}};
    return QString(named.value(name.toString(), QChar(QChar::ObjectReplacementCharacter)));
}

bool standsRightToLeft(QChar c)
{
    return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
}

// Each letter with its marks, where the line draws it and in which direction, and the level of the isolate it goes
// into.
struct TGrapheme
{
    qsizetype from, to;
    bool rightToLeft;
    double left, right;
    int level = 0;
};

// Where a text may be laid out apart from what comes before: after a letter that runs left to right and before a
// blank, or between two letters that run right to left, and inside no pair of brackets. Everything after a letter
// that runs left to right stands to its right, and a letter that runs right to left stands in its direction
// whatever surrounds it, so the line orders each stretch as it orders the whole; a bracket's direction depends on
// the one that closes it.
std::vector<qsizetype> stretchEnds(const QString& plain)
{
    // The pairs of brackets as the bidirectional algorithm finds them: a closing one pairs with the nearest open
    // one it closes, and a text with more than 63 open ones pairs none after.
    std::vector<int> covered(size_t(plain.size()) + 1, 0);
    std::vector<qsizetype> opened;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        if (c.category() == QChar::Punctuation_Open && c.hasMirrored()) {
            if (opened.size() == 63)
                break;
            opened.push_back(i);
        } else if (c.category() == QChar::Punctuation_Close && c.hasMirrored()) {
            for (auto it = opened.rbegin(); it != opened.rend(); ++it)
                if (plain.at(*it) == c.mirroredChar()) {
                    ++covered[size_t(*it) + 1];
                    --covered[size_t(i) + 1];
                    opened.erase(std::prev(it.base()), opened.end());
                    break;
                }
        }
    }
    std::vector<qsizetype> ends;
    int inside = 0;
    for (qsizetype i = 1; i < plain.size(); ++i) {
        inside += covered[size_t(i)];
        if (inside > 0)
            continue;
        const QChar::Direction before = plain.at(i - 1).direction();
        const QChar::Direction after = plain.at(i).direction();
        const bool backward =
            (before == QChar::DirR || before == QChar::DirAL) && (after == QChar::DirR || after == QChar::DirAL);
        if ((before == QChar::DirL && plain.at(i) == u' ') || backward)
            ends.push_back(i);
    }
    ends.push_back(plain.size());
    return ends;
}

// The direction a letter with its marks takes whatever surrounds it on a line that starts left to right: left to
// right (1) or right to left (-1); 0 for a mark, number or blank, whose direction the line decides.
int ownDirection(QStringView grapheme)
{
    const auto directionOf = [](QChar::Direction d) {
        return d == QChar::DirL ? 1 : d == QChar::DirR || d == QChar::DirAL ? -1 : 0;
    };
    const QList<uint> letters = grapheme.toUcs4();
    const int own = directionOf(QChar::direction(letters.value(0)));
    for (qsizetype i = 1; i < letters.size(); ++i)
        if (QChar::direction(letters[i]) != QChar::DirNSM)
            return 0;
    return own;
}

// The graphemes of plain from from to to as a line of them alone draws them, and the level of each: right to left
// is the first level; a stretch drawn left to right that the line puts before the letter it follows (a number after
// a right-to-left word) stands inside that word's stretch, a level up. A letter takes its own direction, and a blank
// between two letters the direction they share, else left to right; the layout is asked only where the line
// decides, as each answer costs as much as the stretch has runs.
void placeGraphemes(const QString& plain, qsizetype from, qsizetype to, std::vector<TGrapheme>& graphemes)
{
    const QString part = plain.mid(from, to - from);
    const size_t first = graphemes.size();
    std::vector<int> own;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
    for (qsizetype a = 0, b = finder.toNextBoundary(); b > a; a = b, b = finder.toNextBoundary()) {
        graphemes.push_back({from + a, from + b, false, 0, 0});
        own.push_back(ownDirection(QStringView(part).mid(a, b - a)));
    }
    std::optional<QTextLayout> layout;
    QTextLine line;
    std::vector<bool> measured(own.size(), false);
    const auto measure = [&](size_t k) {
        if (measured[k])
            return;
        measured[k] = true;
        if (!layout) {
            layout.emplace(part);
            line = FontStoreUnit::layOutOneLine(*layout);
        }
        TGrapheme& g = graphemes[first + k];
        const int a = int(g.from - from);
        const int length = int(g.to - g.from);
        g.left = std::numeric_limits<double>::max();
        g.right = std::numeric_limits<double>::lowest();
        bool backward = false;
        bool forward = false;
        for (const QGlyphRun& run : line.glyphRuns(a, length)) {
            (run.isRightToLeft() ? backward : forward) = true;
            const QList<QPointF> positions = run.positions();
            const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
            for (qsizetype i = 0; i < positions.size(); ++i) {
                g.left = std::min(g.left, positions[i].x());
                g.right = std::max(g.right, positions[i].x() + advances.value(i).x());
            }
        }
        if (backward || forward)
            g.rightToLeft = backward && !forward;
        else
            g.left = g.right = line.cursorToX(a);
    };
    for (size_t k = 0; k < own.size(); ++k) {
        TGrapheme& g = graphemes[first + k];
        const bool blank = g.to - g.from == 1 && plain.at(g.from).direction() == QChar::DirWS;
        if (own[k] != 0) {
            g.rightToLeft = own[k] < 0;
            g.level = g.rightToLeft ? 1 : 0;
            continue;
        }
        if (blank && k > 0 && k + 1 < own.size() && own[k - 1] != 0 && own[k + 1] != 0) {
            g.rightToLeft = own[k - 1] < 0 && own[k + 1] < 0;
            g.level = g.rightToLeft ? 1 : 0;
            continue;
        }
        // A grapheme with no glyph of its own stands in the direction of the one before it.
        g.rightToLeft = k > 0 ? graphemes[first + k - 1].rightToLeft
                              : !graphemes.empty() && first > 0 && graphemes[first - 1].rightToLeft;
        measure(k);
        if (g.rightToLeft) {
            g.level = 1;
            continue;
        }
        if (k == 0) {
            g.level = 0;
            continue;
        }
        TGrapheme& before = graphemes[first + k - 1];
        measure(k - 1);
        if (!before.rightToLeft && std::abs(g.left - before.right) <= 0.5)
            g.level = before.level;
        else
            g.level = g.left < before.left - 0.5 ? 2 : 0;
    }
}

// A text of the document with each stretch the bidirectional algorithm puts right to left isolated in that
// direction, and each number inside such a stretch in its own: Debian's converter orders a line by an older form
// of the algorithm, without bracket pairs, and measured a line it kept together shorter than it drew it, so that
// "%!" stood on "علي" and the brackets of "Ahmad (مدير) سعيد بن" on the wrong sides. The order is the text
// layout's for a paragraph that starts left to right, as the own engine prints it. A long text is laid out in
// stretches the line orders apart: the layout is asked where each letter stands, and each answer costs as much as
// the line has runs.
QString isolatedDirections(const QString& node)
{
    // The characters the converter reads, each with where it begins in the text.
    QString plain;
    std::vector<qsizetype> at;
    for (qsizetype i = 0; i < node.size();) {
        qsizetype end = i + 1;
        QString c = node.mid(i, 1);
        if (node.at(i) == u'&')
            if (const qsizetype semicolon = QStringView(node).mid(i, 11).indexOf(u';'); semicolon > 1) {
                c = referencedCharacter(QStringView(node).mid(i + 1, semicolon - 1));
                end = i + semicolon + 1;
            }
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = QStringLiteral(" ");
        for (const QChar each : c) {
            plain += each;
            at.push_back(i);
        }
        i = end;
    }
    at.push_back(node.size());
    // A text that sets its own directions keeps them.
    const auto explicitDirection = [](QChar c) {
        return (c.unicode() >= 0x202A && c.unicode() <= 0x202E) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    };
    if (std::none_of(plain.begin(), plain.end(), standsRightToLeft) ||
        std::any_of(plain.begin(), plain.end(), explicitDirection))
        return node;
    std::vector<TGrapheme> graphemes;
    qsizetype from = 0;
    for (const qsizetype end : stretchEnds(plain)) {
        placeGraphemes(plain, from, end, graphemes);
        from = end;
    }
    QString out;
    int open = 0;
    for (const TGrapheme& g : graphemes) {
        for (; open > g.level; --open)
            out += QLatin1String("</span>");
        for (; open < g.level; ++open)
            out += open % 2 == 0 ? QLatin1String("<span dir=\"rtl\" style=\"unicode-bidi:-webkit-isolate-override;"
                                                 "unicode-bidi:isolate-override;\">")
                                 : QLatin1String("<span dir=\"ltr\" style=\"unicode-bidi:-webkit-isolate-override;"
                                                 "unicode-bidi:isolate-override;\">");
        out += QStringView(node).mid(at[size_t(g.from)], at[size_t(g.to)] - at[size_t(g.from)]);
    }
    for (; open > 0; --open)
        out += QLatin1String("</span>");
    return out;
}

// A text of the document with each isolate it holds (every value filled in that sets a direction or runs right to
// left stands in one) made an element the converter isolates: its WebKit does not know the marks of an isolate
// and took one for an override of the rest of the line. Each part is isolated as the line orders it apart.
QString isolatedText(const QString& node)
{
    QString out;
    int open = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= node.size(); ++i) {
        const char16_t c = i < node.size() ? node.at(i).unicode() : 0;
        if (i < node.size() && (c < 0x2066 || c > 0x2069))
            continue;
        if (i > from)
            out += isolatedDirections(node.mid(from, i - from));
        from = i + 1;
        if (c == 0x2069) {
            if (open > 0) {
                out += QLatin1String("</span>");
                --open;
            }
        } else if (c != 0) {
            out += QLatin1String("<span dir=\"") +
                   (c == 0x2066   ? QLatin1String("ltr")
                    : c == 0x2067 ? QLatin1String("rtl")
                                  : QLatin1String("auto")) +
                   QLatin1String("\" style=\"unicode-bidi:-webkit-isolate;unicode-bidi:isolate;\">");
            ++open;
        }
    }
    for (; open > 0; --open)
        out += QLatin1String("</span>");
    return out;
}

} // namespace

// The letters no installed face has are left out as the note after the print says: the converter drew them as
// boxes.
QString converterText(const QString& html, const QString& lettersLeftOut)
{
    QString text = html;
    // A NUL a name carries, which the names' encoding writes as a reference, is no letter; the converter would draw
    // it as a replacement box.
    text.remove(QLatin1String("&#0;")).remove(QChar(0));
    for (const char32_t c : lettersLeftOut.toUcs4())
        text.remove(QString::fromUcs4(&c, 1));
    if (std::none_of(text.begin(), text.end(),
                     [](QChar c) { return standsRightToLeft(c) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069); }))
        return text;
    static const QStringList rawText{"script", "style", "title", "textarea", "xmp"};
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype lt = text.indexOf(u'<', i);
        const qsizetype textEnd = lt < 0 ? text.size() : lt;
        if (textEnd > i)
            out += isolatedText(text.mid(i, textEnd - i));
        if (lt < 0)
            break;
        qsizetype after = text.size();
        if (QStringView(text).mid(lt).startsWith(QLatin1String("<!--"))) {
            if (const qsizetype close = text.indexOf(QLatin1String("-->"), lt + 4); close >= 0)
                after = close + 3;
        } else if (const qsizetype gt = tagEnd(text, lt + 1); gt >= 0) {
            after = gt + 1;
            qsizetype nameEnd = lt + 1;
            while (nameEnd < text.size() && text.at(nameEnd).isLetterOrNumber())
                ++nameEnd;
            // A style sheet or a title is no text the page shows.
            if (const QString name = text.mid(lt + 1, nameEnd - lt - 1).toLower(); rawText.contains(name)) {
                const qsizetype close = text.indexOf(QLatin1String("</") + name, after, Qt::CaseInsensitive);
                after = close < 0 ? text.size() : close;
            }
        }
        out += QStringView(text).mid(lt, after - lt);
        i = after;
    }
    return out;
}

namespace {

// Whether the converter prints the order's header and footer: a build that does numbers its pages, and runs
// converted apart would each count from one.
bool programPrintsMargins(const QString& program)
{
    static QHash<QString, std::pair<QDateTime, bool>> known;
    const QDateTime changed = QFileInfo(program).lastModified();
    if (const auto it = known.constFind(program); it != known.constEnd() && it->first == changed)
        return it->second;
    QByteArray version;
    const bool prints = !ToolRunUnit::readToolOutput(program, {QStringLiteral("--version")}, 10, version) ||
                        version.contains("patched qt");
    known.insert(program, {changed, prints});
    return prints;
}

// The face Debian's converter draws a document's text in: the first family of the body's list that is installed
// by that very name, else the face a generic family stands for, else the default serif face. Its WebKit looks the
// names up as they are written, so "Arial" beside a face with Arial's measures is no match.
QFont converterFace(const QString& html)
{
    static const QRegularExpression family(QStringLiteral("body\\s*\\{[^}]*font-family\\s*:\\s*([^;}]+)"));
    static const QStringList generic{"serif", "sans-serif", "monospace", "cursive", "fantasy"};
    static const QStringList installed = QFontDatabase::families();
    if (const QRegularExpressionMatch m = family.match(html); m.hasMatch())
        for (QString name : m.captured(1).split(u',')) {
            name = name.trimmed().remove(u'"').remove(u'\'');
            if (generic.contains(name, Qt::CaseInsensitive) || installed.contains(name, Qt::CaseInsensitive))
                return QFont(name);
        }
    return QFont(QStringLiteral("serif"));
}

// Measures of a list as the converter lays it out, estimated from its text: Debian's converter (a WebKit without
// the converter's own patches) neither repeats a table's head rows on each page nor keeps a row whole, so the
// list is cut into a table a page, each with the head rows and the widths row of the whole table. The rows are
// measured in the face the converter draws them in, the columns shared as its table layout shares them, so that a
// page holds as many rows as fit; a page that still overflows shows in the page count, and the list is cut again
// shorter.
class TListPager
{
public:
    TListPager(const QString& html, double pageHeight, double pageWidth)
        : m_html(html), m_width(pageWidth), m_height(pageHeight)
    {
        // The text size of the body and the cells' padding, as the document's style sheet gives them.
        static const QRegularExpression size(QStringLiteral("body\\s*\\{[^}]*font-size\\s*:\\s*([\\d.]+)(pt|px)"));
        if (const QRegularExpressionMatch m = size.match(html); m.hasMatch())
            m_font = m.captured(1).toDouble() * (m.captured(2) == QLatin1String("pt") ? 4.0 / 3.0 : 1.0);
        readCellBox(html);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QFont face = converterFace(html);
            // The converter sets text at whole pixels too: 14 points at 19.
            face.setPixelSize(std::max(1, qRound(m_font)));
            // Its WebKit sets text without kerning: measured kerned, "Technologiepark Ölmühle" came out 3 pixels
            // narrower than it prints, and a row the estimate gave one line took two.
            face.setKerning(false);
            QFont bold = face;
            bold.setBold(true);
            m_faces = std::make_shared<TFaces>(TFaces{{QFontMetricsF(face), QFontMetricsF(bold)}, {}});
        }
    }

    // The padding and borders of the list's cells, as the style sheet's rules for cells give them: rules for the
    // cells of the list's own class of table and rules for every cell, in their order; not those for other tables'
    // cells. And whether the list's table collapses its cells' borders, or keeps them apart by its spacing.
    void readCellBox(const QString& html)
    {
        const qsizetype thead = html.indexOf(QLatin1String("<thead>"));
        const qsizetype table = thead < 0 ? -1 : html.lastIndexOf(QLatin1String("<table"), thead);
        static const QRegularExpression classOf(QStringLiteral("class\\s*=\\s*[\"']?([\\w-]+)"));
        QString tableClass;
        if (table >= 0)
            if (const QRegularExpressionMatch m = classOf.match(html.mid(table, html.indexOf(u'>', table) - table));
                m.hasMatch())
                tableClass = m.captured(1);
        static const QRegularExpression rule(QStringLiteral("([^{}<>]*)\\{([^{}<>]*)\\}"));
        static const QRegularExpression cell(QStringLiteral("(^|[\\s>+~])td($|[\\s:.#\\[])"));
        static const QRegularExpression declaration(
            QStringLiteral("padding(-top|-right|-bottom|-left)?\\s*:\\s*([^;]+)"));
        static const QRegularExpression length(QStringLiteral("([\\d.]+)(em|pt|px)?"));
        static const QRegularExpression border(QStringLiteral("(^|[;\\s])border(-width)?\\s*:[^;]*?([\\d.]+)px"));
        static const QRegularExpression collapse(QStringLiteral("border-collapse\\s*:\\s*(\\w+)"));
        static const QRegularExpression spacing(QStringLiteral("border-spacing\\s*:\\s*([\\d.]+)px"));
        const qsizetype styleEnd = html.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
        for (auto it = rule.globalMatch(styleEnd < 0 ? html : html.left(styleEnd)); it.hasNext();) {
            const QRegularExpressionMatch r = it.next();
            const QStringList selectors = r.captured(1).split(u',');
            if (std::any_of(selectors.begin(), selectors.end(), [&](const QString& selector) {
                    const QString s = selector.trimmed();
                    return s == QLatin1String("table") ||
                           (!tableClass.isEmpty() &&
                            (s == u'.' + tableClass || s == QLatin1String("table.") + tableClass));
                })) {
                if (const QRegularExpressionMatch m = collapse.match(r.captured(2)); m.hasMatch())
                    m_collapsed = m.captured(1) == QLatin1String("collapse");
                if (const QRegularExpressionMatch m = spacing.match(r.captured(2)); m.hasMatch())
                    m_spacing = m.captured(1).toDouble();
            }
            if (std::none_of(selectors.begin(), selectors.end(), [&](const QString& selector) {
                    const QString s = selector.trimmed();
                    return cell.match(s).hasMatch() &&
                           (!s.contains(u'.') || (!tableClass.isEmpty() && s.contains(u'.' + tableClass)));
                }))
                continue;
            // Cells set in another size than the body's are not measured here.
            m_cellFont = m_cellFont || r.captured(2).contains(QLatin1String("font"), Qt::CaseInsensitive);
            if (const QRegularExpressionMatch m = border.match(r.captured(2)); m.hasMatch())
                m_cellBorder = m.captured(3).toDouble();
            for (auto d = declaration.globalMatch(r.captured(2)); d.hasNext();) {
                const QRegularExpressionMatch m = d.next();
                std::vector<double> values;
                for (auto l = length.globalMatch(m.captured(2)); l.hasNext();) {
                    const QRegularExpressionMatch v = l.next();
                    const double value = v.captured(1).toDouble();
                    values.push_back(v.captured(2) == QLatin1String("em")   ? value * m_font
                                     : v.captured(2) == QLatin1String("pt") ? value * 4.0 / 3.0
                                                                            : value);
                }
                if (values.empty())
                    continue;
                const QString side = m.captured(1);
                if (side.isEmpty()) {
                    // One to four values: top, right, bottom, left, each missing one as its opposite.
                    m_padding.top = values[0];
                    m_padding.right = values.size() > 1 ? values[1] : values[0];
                    m_padding.bottom = values.size() > 2 ? values[2] : values[0];
                    m_padding.left = values.size() > 3 ? values[3] : m_padding.right;
                } else {
                    (side == QLatin1String("-top")      ? m_padding.top
                     : side == QLatin1String("-right")  ? m_padding.right
                     : side == QLatin1String("-bottom") ? m_padding.bottom
                                                        : m_padding.left) = values[0];
                }
            }
        }
    }

    // The document with its first table of head rows cut into pages, and the number of pages it then takes;
    // -1 where that cannot be told (no such table, or more after it than one page holds).
    QString cut(double share, bool runsStartPages, int& pages) const
    {
        pages = -1;
        const QString& html = m_html;
        const qsizetype thead = html.indexOf(QLatin1String("<thead>"));
        const qsizetype table = thead < 0 ? -1 : html.lastIndexOf(QLatin1String("<table"), thead);
        const qsizetype headEnd = thead < 0 ? -1 : html.indexOf(QLatin1String("</thead>"), thead);
        const qsizetype tableEnd = headEnd < 0 ? -1 : html.indexOf(QLatin1String("</table>"), headEnd);
        if (table < 0 || headEnd < 0 || tableEnd < 0 || html.lastIndexOf(QLatin1String("</table>"), thead) > table)
            return html;
        const qsizetype tagEnd = html.indexOf(u'>', table);
        const QString startTag = html.mid(table, tagEnd + 1 - table);
        const QString head = html.mid(thead, headEnd + 8 - thead);
        QString widths;
        const QLatin1String widthsMark(TableUnit::RunWidthsMark);
        qsizetype bodyFrom = headEnd + 8;
        if (const qsizetype w = html.indexOf(widthsMark, bodyFrom);
            w >= 0 && w < tableEnd && html.mid(bodyFrom, w - bodyFrom).trimmed().isEmpty()) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), w);
            if (end < 0 || end > tableEnd)
                return html;
            widths = html.mid(w, end + 3 - w);
            bodyFrom = end + 3;
        }
        // The rows, and where a run of the list begins.
        struct TRow
        {
            qsizetype at;
            QStringList cells;
            bool runStarts;
            qsizetype end;
        };
        std::vector<TRow> rows;
        bool runMark = false;
        // The next mark is looked for again only once it is passed: a list without one was searched to its end
        // at every row.
        qsizetype mark = html.indexOf(QLatin1String(TableUnit::RunMark), bodyFrom);
        for (qsizetype i = bodyFrom; i < tableEnd;) {
            const qsizetype tr = html.indexOf(QLatin1String("<tr"), i);
            if (mark >= 0 && mark < i)
                mark = html.indexOf(QLatin1String(TableUnit::RunMark), i);
            if (mark >= 0 && mark < tableEnd && (tr < 0 || mark < tr)) {
                runMark = true;
                i = mark + 1;
                continue;
            }
            if (tr < 0 || tr >= tableEnd)
                break;
            const qsizetype trEnd = html.indexOf(QLatin1String("</tr>"), tr);
            if (trEnd < 0 || trEnd > tableEnd)
                return html;
            rows.push_back({tr, cellTexts(html.mid(tr, trEnd - tr)), runMark && runsStartPages, trEnd});
            runMark = false;
            i = trEnd + 5;
        }
        if (rows.empty())
            return html;
        QStringList headCells = cellTexts(head);
        double scale = 1;
        // The converter is given the widths the printed table's columns take, as every route takes them, where
        // they fit the page; its own layout would shrink the page to the longest words or run a column past it.
        std::vector<double> columns = ruleWidths(headCells, rows, scale);
        QString tableStart = startTag;
        QString tableHead = head;
        if (columns.empty()) {
            scale = 1;
            columns = columnWidths(headCells, rows, scale);
        } else {
            tableStart = fixedLayout(startTag, m_width * scale - BodyMargins, scale > 1);
            tableHead = brokenHeadings(head, columns);
            headCells = cellTexts(tableHead);
        }
        // A row is measured at the width the converter lays its cells' text out in, or a person number as wide as
        // its column's room broke into three lines in the estimate and two in print, and pages were cut a tenth
        // short.
        std::vector<double> laidOut = columns;
        if (tableStart != startTag)
            for (double& width : laidOut)
                width += LaidOutBeyondRoom;
        const double headHeight = rowHeight(headCells, laidOut, true);
        const double page = m_height * scale * share;
        double used = blocksHeight(html.mid(0, table)) + headHeight;
        const double first = used;
        pages = 1;
        // Each page's table stands in a box of its own: the converter's WebKit paginates inside a table's cells at
        // its own page boundaries and pushed lines down by a few pixels mid-page, which ran the page over; inside an
        // inline block it does not.
        const QLatin1String pageBox("<div style=\"display:inline-block;vertical-align:top;width:100%;\">");
        const QString cutText =
            QStringLiteral("</tbody></table></div>\n<div style=\"page-break-before:always\"></div>\n") + pageBox +
            tableStart + tableHead + widths + QStringLiteral("<tbody>\n");
        QString out = html.left(table) + pageBox + tableStart + tableHead +
                      html.mid(headEnd + 8, rows.front().at - headEnd - 8);
        qsizetype from = rows.front().at;
        for (size_t r = 0; r < rows.size(); ++r) {
            const double height = rowHeight(rows[r].cells, laidOut, false);
            if (rows[r].runStarts) {
                ++pages;
                used = headHeight;
            } else if (used + height > page && used > (pages == 1 ? first : headHeight)) {
                out += html.mid(from, rows[r].at - from) + cutText;
                from = rows[r].at;
                ++pages;
                used = headHeight;
            }
            used += height;
            if (tableStart != startTag) {
                out += html.mid(from, rows[r].at - from) +
                       wrappingWhereTooWide(html.mid(rows[r].at, rows[r].end - rows[r].at), columns);
                from = rows[r].end;
            }
        }
        out += html.mid(from, tableEnd + 8 - from) + QLatin1String("</div>") + html.mid(tableEnd + 8);
        // What follows the list must fit below its last rows for the count to hold.
        if (used + blocksHeight(html.mid(tableEnd)) > page)
            pages = -1;
        return out;
    }

private:
    static QStringList cellTexts(const QString& row)
    {
        static const QRegularExpression cell(QStringLiteral("<t[dh](\\s[^>]*)?>"));
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        static const QRegularExpression entity(QStringLiteral("&[#\\w]+;"));
        static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"),
                                                  QRegularExpression::CaseInsensitiveOption);
        // A cell begins after its whole start tag: the style of a heading or a number's cell is no text of it.
        QStringList cells = row.split(cell);
        cells.removeFirst();
        for (QString& text : cells)
            text = text.replace(lineBreak, QStringLiteral("\n"))
                       .remove(tag)
                       .replace(entity, QStringLiteral("x"))
                       .replace(u'\t', u' ')
                       .trimmed();
        return cells;
    }

    // How wide a word prints in the converter's face, the head's words bold; without a face to measure with,
    // each character a little more than half the text's size, as the widest faces print them.
    double textWidth(QStringView word, bool bold) const
    {
        if (!m_faces)
            return static_cast<double>(word.size()) * m_font * 0.6 * (bold ? 1.1 : 1.0);
        QHash<QString, double>& known = m_faces->widths[bold ? 1 : 0];
        const QString key = word.toString();
        if (const auto it = known.constFind(key); it != known.constEnd())
            return *it;
        const double width = m_faces->metrics[bold ? 1 : 0].horizontalAdvance(key);
        known.insert(key, width);
        return width;
    }

    // A cell's lines, each as its words.
    static std::vector<QStringList> cellLines(const QString& cell)
    {
        std::vector<QStringList> lines;
        for (const QString& line : cell.split(u'\n'))
            lines.push_back(line.split(u' ', Qt::SkipEmptyParts));
        return lines;
    }

    double lineWidth(const QStringList& words, bool bold) const
    {
        double width = 0;
        for (const QString& word : words)
            width += textWidth(word, bold);
        return width + static_cast<double>(std::max<qsizetype>(words.size() - 1, 0)) * textWidth(u" ", bold);
    }

    // The width of each column's text as the one rule for a printed table's columns gives it, measured in the
    // converter's face, the headings bold; none where the face is not known, a rule sets the cells' font, or the
    // columns' least widths do not fit beside each other.
    template <typename Rows>
    std::vector<double> ruleWidths(const QStringList& head, const Rows& rows, double& scale) const
    {
        if (!m_faces || m_cellFont)
            return {};
        std::vector<ColumnWidthsUnit::TColumnWords> columns;
        std::vector<double> longestWord;
        std::vector<double> longestValueWord;
        const auto take = [&](const QStringList& cells, bool heading) {
            if (columns.size() < static_cast<size_t>(cells.size())) {
                columns.resize(static_cast<size_t>(cells.size()));
                longestWord.resize(static_cast<size_t>(cells.size()), 0);
                longestValueWord.resize(static_cast<size_t>(cells.size()), 0);
            }
            for (qsizetype c = 0; c < cells.size(); ++c) {
                ColumnWidthsUnit::TColumnWords& column = columns[static_cast<size_t>(c)];
                ColumnWidthsUnit::nextCell(column, heading);
                column.space = textWidth(u" ", false);
                for (const QStringList& line : cellLines(cells.at(c))) {
                    ColumnWidthsUnit::nextLine(column);
                    double& widest = heading ? column.headingLine : column.valueLine;
                    widest = std::max(widest, lineWidth(line, heading));
                    // A longer word is kept whole in its pieces, as the cell's HTML breaks it.
                    for (const QString& lineWord : line)
                        for (const QStringView word : TableUnit::wholePieces(lineWord)) {
                            const double width = textWidth(word, heading);
                            ColumnWidthsUnit::addWord(column, word, width, heading);
                            longestWord[static_cast<size_t>(c)] =
                                std::max(longestWord[static_cast<size_t>(c)], width);
                            if (heading)
                                column.least = std::max(column.least, headingLeast(word.toString()));
                            else
                                longestValueWord[static_cast<size_t>(c)] =
                                    std::max(longestValueWord[static_cast<size_t>(c)], width);
                        }
                }
            }
        };
        take(head, true);
        for (const auto& row : rows)
            take(row.cells, false);
        double least = 0;
        double wordsWhole = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            ColumnWidthsUnit::TColumnWords& column = columns[c];
            column.extras = extras();
            column.least = std::max(column.least, m_font);
            least += column.extras + column.least;
            wordsWhole += column.extras + std::max(column.least, longestWord[c]);
        }
        // The page is printed at the size the converter gave it, shrunk as far as every column's longest word
        // needs, but no further than a text stays readable; the rule shares the room of the page at that size.
        // Where the rule still breaks a value's word to save lines, the page is shrunk a little further while it
        // may be: a word is broken only where no width keeps it whole. The English key list, whose short headings
        // need less room than the German ones, broke its remarks' long words at 12 points.
        const double spacing = spacingAcross(columns.size());
        scale = std::clamp((wordsWhole + spacing) / (m_width - BodyMargins), 1.0, MostShrunk);
        std::vector<double> widths;
        for (;;) {
            const double available = m_width * scale - BodyMargins - spacing;
            if (columns.empty() || least > available)
                return {};
            widths = ColumnWidthsUnit::chooseWidths(columns, available);
            bool wordsBroken = false;
            for (size_t c = 0; c < widths.size(); ++c)
                wordsBroken = wordsBroken || widths[c] < extras() + longestValueWord[c];
            if (!wordsBroken || scale >= MostShrunk)
                break;
            scale = std::min(MostShrunk, scale * ShrunkFurther);
        }
        for (double& width : widths)
            width -= extras();
        return widths;
    }

    // A cell's room beside its text: its padding, a border, and a pixel the converter's own measuring may take
    // beyond the face's advances.
    double extras() const { return m_padding.left + m_padding.right + 1 + ConverterPixel; }

    // The least width a heading's word breaks into pieces of two letters or more at, bold.
    double headingLeast(const QString& word) const
    {
        return ColumnWidthsUnit::leastWidth(letterWidths(word, true));
    }

    std::vector<double> letterWidths(const QString& word, bool bold) const
    {
        std::vector<double> widths;
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word);
        for (qsizetype from = 0, to = letters.toNextBoundary(); to > from; from = to, to = letters.toNextBoundary())
            widths.push_back(textWidth(QStringView(word).mid(from, to - from), bold));
        return widths;
    }

    // A row of a table laid out fixed, where a word kept on one line (after whose hyphens or slashes no line may
    // end) is wider than its column: there it may break, inside its column, where it would run over the next.
    QString wrappingWhereTooWide(const QString& row, const std::vector<double>& columns) const
    {
        static const QLatin1String noWrap("<span style=\"white-space:nowrap;\">");
        if (!row.contains(noWrap))
            return row;
        static const QRegularExpression cell(QStringLiteral("<td(\\s[^>]*)?>"));
        QString out;
        qsizetype from = 0;
        int column = -1;
        for (auto it = cell.globalMatch(row); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += keptWhereItFits(row.mid(from, m.capturedStart() - from), column, columns);
            from = m.capturedStart();
            ++column;
        }
        return out + keptWhereItFits(row.mid(from), column, columns);
    }

    QString keptWhereItFits(QString cell, int column, const std::vector<double>& columns) const
    {
        static const QRegularExpression kept(QStringLiteral("<span style=\"white-space:nowrap;\">([^<]*)</span>"));
        if (column < 0 || column >= static_cast<int>(columns.size()))
            return cell;
        const double room = columns[static_cast<size_t>(column)];
        for (qsizetype at = 0; (at = cell.indexOf(kept, at)) >= 0;) {
            const QRegularExpressionMatch m = kept.match(cell, at);
            QString word = m.captured(1);
            static const QRegularExpression entity(QStringLiteral("&[#\\w]+;"));
            if (textWidth(QString(word).replace(entity, QStringLiteral("x")), false) <= room) {
                at = m.capturedEnd();
                continue;
            }
            cell.replace(at, m.capturedLength(), word);
            at += word.size();
        }
        return cell;
    }

    // A table's start tag laid out at the widths its first row's cells give, whatever its cells hold: a word wider
    // than its column breaks inside it. The table is as wide as the page, or the given width where it is wider.
    static QString fixedLayout(const QString& startTag, double width, bool wider)
    {
        // A table wider than the page makes the converter shrink the page to fit it.
        return withStyle(startTag, QStringLiteral("table-layout:fixed;word-wrap:break-word;width:%1;")
                                       .arg(wider ? QString::number(std::floor(width)) + QLatin1String("px")
                                                  : QStringLiteral("100%")));
    }

    // A start tag with declarations put first into its style.
    static QString withStyle(QString tag, const QString& declarations)
    {
        static const QRegularExpression style(QStringLiteral("\\sstyle\\s*=\\s*\""),
                                              QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch m = style.match(tag); m.hasMatch())
            tag.insert(m.capturedEnd(), declarations);
        else
            tag.insert(tag.lastIndexOf(u'>'), QLatin1String(" style=\"") + declarations + u'"');
        return tag;
    }

    // The head rows with each heading as wide as its column's share of the table (the widths of a table laid
    // out fixed; every page's table repeats them), and each heading's word wider than its column broken into
    // pieces that fit it, none a single letter where two fit.
    QString brokenHeadings(const QString& head, const std::vector<double>& columns) const
    {
        double total = 0;
        for (const double column : columns)
            total += column + extras();
        static const QRegularExpression cell(QStringLiteral("(<th(?:\\s[^>]*)?>)(.*?)</th>"),
                                             QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        static const QRegularExpression entity(QStringLiteral("&([#\\w]+);"));
        QString out;
        qsizetype from = 0;
        size_t c = 0;
        for (auto it = cell.globalMatch(head); it.hasNext(); ++c) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(head).mid(from, m.capturedStart() - from);
            from = m.capturedEnd();
            QString text = m.captured(2).remove(tag);
            for (qsizetype at = 0; (at = text.indexOf(entity, at)) >= 0;) {
                const QRegularExpressionMatch e = entity.match(text, at);
                const QString character = referencedCharacter(e.capturedView(1));
                text.replace(at, e.capturedLength(), character);
                at += character.size();
            }
            const double room = c < columns.size() ? columns[c] : 0;
            QStringList words;
            for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                if (room <= 0 || textWidth(word, true) <= room) {
                    words << TableUnit::htmlCellText(word, false);
                    continue;
                }
                const std::vector<double> letters = letterWidths(word, true);
                QStringList pieces;
                QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, word);
                std::vector<qsizetype> at{0};
                for (qsizetype to = boundaries.toNextBoundary(); to > 0; to = boundaries.toNextBoundary())
                    at.push_back(to);
                int start = 0;
                std::vector<int> starts = ColumnWidthsUnit::pieceStarts(letters, room);
                starts.push_back(static_cast<int>(letters.size()));
                for (const int end : starts) {
                    pieces << TableUnit::htmlCellText(word.mid(at[size_t(start)], at[size_t(end)] - at[size_t(start)]),
                                                      false);
                    start = end;
                }
                words << pieces.join(QLatin1String("<wbr>"));
            }
            const QString share =
                QStringLiteral("width:%1%;").arg((room + extras()) * 100 / total, 0, 'f', 4);
            out += withStyle(m.captured(1), share) + words.join(u' ') +
                   QLatin1String("</th>");
        }
        return out + head.mid(from);
    }

    // As the converter's table layout shares the width of the page: each column at least its longest word, then
    // the room handed out in proportion to the columns' longest lines; and how much the page is shrunk to fit them.
    template <typename Rows>
    std::vector<double> columnWidths(const QStringList& head, const Rows& rows, double& scale) const
    {
        std::vector<double> least, most;
        const auto take = [&](const QStringList& cells, bool bold) {
            if (least.size() < static_cast<size_t>(cells.size())) {
                least.resize(static_cast<size_t>(cells.size()), 0);
                most.resize(static_cast<size_t>(cells.size()), 0);
            }
            for (qsizetype c = 0; c < cells.size(); ++c) {
                double& narrowest = least[static_cast<size_t>(c)];
                double& widest = most[static_cast<size_t>(c)];
                for (const QStringList& line : cellLines(cells.at(c))) {
                    widest = std::max(widest, lineWidth(line, bold));
                    // A longer word is kept whole in its pieces (TableUnit::htmlCellWords).
                    for (const QString& lineWord : line) {
                        if (lineWord.size() > TableUnit::MaxWholeWord)
                            narrowest = std::max(narrowest, m_font);
                        for (const QStringView word : TableUnit::wholePieces(lineWord))
                            narrowest = std::max(narrowest, textWidth(word, bold));
                    }
                }
            }
        };
        take(head, true);
        for (const auto& row : rows)
            take(row.cells, false);
        const double extras = m_padding.left + m_padding.right + 1;
        double leastSum = 0;
        double totalMost = 0;
        for (size_t c = 0; c < least.size(); ++c) {
            least[c] += extras;
            most[c] = std::max(most[c] + extras, least[c]);
            leastSum += least[c];
            totalMost += most[c];
        }
        std::vector<double> widths = least;
        const double room = m_width - spacingAcross(least.size());
        // A table whose longest words do not fit beside each other is laid out that wide, and the converter
        // shrinks the whole page to fit it: a page then holds more of the list.
        scale = std::max(1.0, leastSum / room);
        if (leastSum < room) {
            // Each column in turn its share of what is left, in proportion to its longest line, at least its
            // longest word; what that hands out too much is taken back from the last columns first, in
            // proportion to what they hold beyond their longest word.
            double available = room;
            for (size_t c = 0; c < least.size(); ++c) {
                widths[c] = std::max(least[c], totalMost > 0 ? available * most[c] / totalMost : least[c]);
                available -= widths[c];
                totalMost -= most[c];
            }
            double beyond = 0;
            for (size_t c = 0; c < least.size(); ++c)
                beyond += widths[c] - least[c];
            for (size_t c = least.size(); c-- > 0 && available < 0 && beyond > 0;) {
                const double over = widths[c] - least[c];
                const double reduce = available * over / beyond;
                widths[c] += reduce;
                available -= reduce;
                beyond -= over;
            }
        }
        for (double& width : widths)
            width -= extras;
        return widths;
    }

    double rowHeight(const QStringList& cells, const std::vector<double>& columns, bool bold) const
    {
        int lines = 1;
        const double space = textWidth(u" ", bold);
        for (qsizetype c = 0; c < cells.size() && c < static_cast<qsizetype>(columns.size()); ++c) {
            const double column = std::max(columns[static_cast<size_t>(c)], m_font);
            int count = 0;
            for (const QStringList& line : cellLines(cells.at(c))) {
                ++count;
                double x = 0;
                for (const QString& word : line) {
                    double w = textWidth(word, bold);
                    if (x > 0 && x + space + w > column) {
                        ++count;
                        x = 0;
                    }
                    // A word wider than its column takes the lines it breaks into, each as many letters as fit.
                    if (w > column) {
                        double piece = 0;
                        for (const double letter : letterWidths(word, bold)) {
                            if (piece > 0 && piece + letter > column) {
                                ++count;
                                piece = 0;
                            }
                            piece += letter;
                        }
                        w = piece;
                    }
                    x += (x > 0 ? space : 0) + w;
                }
            }
            lines = std::max(lines, count);
        }
        return lines * lineHeight() + m_padding.top + m_padding.bottom + rowEdge();
    }

    // The converter's WebKit gives a line the face's ascent and descent, each rounded up to a whole pixel: DejaVu
    // at 12 points takes 19 pixels a line, at 14 points 23.
    double lineHeight() const
    {
        return m_faces ? std::ceil(m_faces->metrics[0].ascent()) + std::ceil(m_faces->metrics[0].descent())
                       : m_font * 1.25;
    }

    // What a row takes beside its cells' padding: the border it shares with the next where borders collapse,
    // else the table's spacing and both its cells' borders. Taken for a pixel, a list of bordered rows of 12
    // points was cut a twentieth short, and one without borders ran a row over.
    double rowEdge() const { return m_collapsed ? m_cellBorder : m_spacing + 2 * m_cellBorder; }

    // The width a table keeps apart its cells by across a row, which its columns' shares do not get: counted to
    // them, a grid's list of key names took a line more than estimated where the widths kept them just whole.
    double spacingAcross(size_t columns) const
    {
        return m_collapsed ? 0 : m_spacing * static_cast<double>(columns + 1);
    }

    // The blocks before or after the list: a line and its margins each, a heading a larger one.
    double blocksHeight(const QString& html) const
    {
        static const QRegularExpression heading(QStringLiteral("<h[1-6][\\s>]"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression block(QStringLiteral("<(p|div|tr|br|li)[\\s>/]"),
                                              QRegularExpression::CaseInsensitiveOption);
        const qsizetype body = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
        const QString content = body >= 0 ? html.mid(body) : html;
        return static_cast<double>(content.count(heading)) * m_font * 3.5 +
               static_cast<double>(content.count(block)) * m_font * 2.5;
    }

    // The converter's face, regular and bold, with the widths of the words measured so far.
    struct TFaces
    {
        QFontMetricsF metrics[2];
        QHash<QString, double> widths[2];
    };

    // The pixel a cell keeps beside its text for the converter's measuring, which may run a little past the face's
    // advances.
    static constexpr double ConverterPixel = 1;
    // How much of that pixel the converter lays a cell's text out in, taken for sure: measured, 0.85 to 1 pixel in
    // one table, but counted as 0.75 the persons list of a large campus ran over and was converted five times.
    static constexpr double LaidOutBeyondRoom = 0.5;
    // The body's default margins, left and right.
    static constexpr double BodyMargins = 16;
    // The most the page is shrunk for a list's longest words: a 12 pt list printed at about 7 pt.
    static constexpr double MostShrunk = 1.3;
    // How much further a page is shrunk at a time for a word its columns break.
    static constexpr double ShrunkFurther = 1.04;
    const QString& m_html;
    double m_width;
    double m_height;
    double m_font = 16;
    // A cell's padding; a cell without a rule has one pixel on each side.
    struct TPadding
    {
        double top = 1, right = 1, bottom = 1, left = 1;
    } m_padding;
    // Whether a rule for the list's cells sets their font.
    bool m_cellFont = false;
    // The width of a cell's border; whether the table collapses its cells' borders, else the room it keeps between
    // them (WebKit's default of two pixels).
    double m_cellBorder = 0;
    bool m_collapsed = false;
    double m_spacing = 2;
    std::shared_ptr<TFaces> m_faces;
};

// The converter's page in the units it lays a document out in: CSS pixels, shrunk to fit as Debian's build does.
std::pair<double, double> programPage(const TPrintOrder& order)
{
    TPrintMargins margins;
    order.getMargins(margins);
    const auto mm = [](const QString& text) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok && value >= 0 ? value : 10.0;
    };
    // At the 300 dots an inch it is run with, that build lays a page out at 125 pixels an inch: a column of 190 mm
    // is 935 pixels wide and 277 mm hold 1,363 pixels of rows. Taken for 1 % less, pages were cut that much short.
    constexpr double PixelsPerMm = 125 / 25.4;
    const double height = (order.landscape ? 210.0 : 297.0) - mm(margins.top) - mm(margins.bottom);
    const double width = (order.landscape ? 297.0 : 210.0) - mm(margins.left) - mm(margins.right);
    return {height * PixelsPerMm, width * PixelsPerMm};
}

int pdfPages(const QString& pdf)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    QByteArray output;
    if (qpdf.isEmpty() || !ToolRunUnit::readToolOutput(qpdf, {QStringLiteral("--show-npages"), pdf}, 60, output))
        return -1;
    bool ok = false;
    const int pages = output.trimmed().toInt(&ok);
    return ok ? pages : -1;
}

} // namespace

QStringList splitIntoRuns(const QString& html)
{
    const QLatin1String runMark(TableUnit::RunMark);
    const QLatin1String widthsMark(TableUnit::RunWidthsMark);
    if (!html.contains(runMark))
        return {html};
    const QStringView text(html);
    TContext open;
    QStringView prolog, head;
    bool looseStyle = false;
    struct TCut
    {
        qsizetype at;
        qsizetype after;
        TContext context;
    };
    std::vector<TCut> cuts;
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0 || lt + 1 >= html.size())
            break;
        if (text.mid(lt).startsWith(QLatin1String("<!--"))) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), lt + 4);
            if (close < 0)
                return {html};
            const QStringView comment = text.mid(lt, close + 3 - lt);
            if (comment == runMark) {
                // A run ends only between the rows of a table's body, in a document whose head is whole.
                if (open.size() < 4 || open[0].name != QLatin1String("html") ||
                    open[1].name != QLatin1String("body") || open.back().name != QLatin1String("tbody") ||
                    open[open.size() - 2].name != QLatin1String("table") || head.isEmpty())
                    return {html};
                cuts.push_back({lt, close + 3, open});
            } else if (comment.startsWith(widthsMark) && !open.empty() && open.back().name == QLatin1String("table")) {
                open.back().widthsRow = text.mid(lt + widthsMark.size(), close - lt - widthsMark.size()).toString();
            }
            i = close + 3;
            continue;
        }
        const QChar next = html.at(lt + 1);
        if (next == u'!' || next == u'?') {
            const qsizetype end = html.indexOf(u'>', lt);
            if (end < 0)
                return {html};
            if (open.empty())
                prolog = text.left(end + 1);
            i = end + 1;
            continue;
        }
        const bool closing = next == u'/';
        const qsizetype nameStart = lt + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < html.size() && html.at(nameEnd).isLetterOrNumber())
            ++nameEnd;
        if (nameEnd == nameStart) {
            i = lt + 1;
            continue;
        }
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        const qsizetype gt = tagEnd(html, nameEnd);
        if (gt < 0)
            return {html};
        i = gt + 1;
        if (closing) {
            const auto it = std::find_if(open.rbegin(), open.rend(), [&](const TOpenElement& e) { return e.name == name; });
            if (it == open.rend())
                continue;
            const qsizetype opened = std::distance(it, open.rend()) - 1;
            const QStringView element = text.mid(0, gt + 1);
            if (name == QLatin1String("head")) {
                const qsizetype start = open[static_cast<size_t>(opened)].startTag.data() - text.data();
                head = element.mid(start);
            } else if (name == QLatin1String("thead") && opened > 0 &&
                       open[static_cast<size_t>(opened) - 1].name == QLatin1String("table") &&
                       open[static_cast<size_t>(opened) - 1].head.isEmpty()) {
                const qsizetype start = open[static_cast<size_t>(opened)].startTag.data() - text.data();
                open[static_cast<size_t>(opened) - 1].head = element.mid(start);
            }
            open.resize(static_cast<size_t>(opened));
            continue;
        }
        closeImplied(open, name, prolog.contains(QLatin1String("<!doctype"), Qt::CaseInsensitive));
        if ((name == QLatin1String("style") || name == QLatin1String("link")) &&
            std::none_of(open.begin(), open.end(), [](const TOpenElement& e) { return e.name == QLatin1String("head"); }))
            looseStyle = true;
        static const QStringList rawText{"script", "style", "title", "textarea", "xmp"};
        if (rawText.contains(name)) {
            const qsizetype end = html.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive);
            if (end < 0)
                return {html};
            const qsizetype endGt = html.indexOf(u'>', end);
            if (endGt < 0)
                return {html};
            i = endGt + 1;
            continue;
        }
        // HTML ends only its void elements at once; a "/>" on any other is no end.
        if (isVoidElement(name))
            continue;
        open.push_back({name, text.mid(lt, gt + 1 - lt), {}, {}});
    }
    // A style sheet anywhere counts for the whole document, so one outside the head would reach only some runs.
    if (cuts.empty() || looseStyle)
        return {html};

    const auto reopen = [&](const TContext& context) {
        QString out = prolog.toString();
        for (const TOpenElement& e : context) {
            out += e.startTag;
            if (e.name == QLatin1String("html"))
                out += head;
            out += e.head;
            out += e.widthsRow;
        }
        return out;
    };
    const auto closeAll = [](const TContext& context) {
        QString out;
        for (auto it = context.rbegin(); it != context.rend(); ++it)
            out += QLatin1String("</") + it->name + u'>';
        return out;
    };
    QStringList runs;
    qsizetype from = 0;
    const TContext* opened = nullptr;
    for (const TCut& cut : cuts) {
        QString run = opened ? reopen(*opened) : QString();
        run += text.mid(from, cut.at - from);
        runs.append(uncommentWidths(run + closeAll(cut.context)));
        from = cut.after;
        opened = &cut.context;
    }
    QString last = reopen(*opened);
    last += text.mid(from);
    runs.append(uncommentWidths(last));
    return runs;
}

void setOwnEngine(OwnEngine engine)
{
    ownEngine() = engine ? std::move(engine) : OwnEngine(renderOwnEngine);
}

TResultRec renderWithOwnEngine(TOwnEngineJob& job)
{
    job.errorText.clear();
    job.notes.clear();
    if (!ownEngine()) {
        job.errorText = QStringLiteral("The layout engine is not available.");
        return {rErr, job.errorText};
    }
    return ownEngine()(job);
}

QStringList allowedFolders()
{
    QStringList folders;
    QString temp;
    WideSLUnit::getInstanceTempFolder(temp, false);
    for (const QString& folder : {temp, PgmSet().dataFolder})
        if (!folder.isEmpty() && !folders.contains(folder))
            folders.append(folder);
    return folders;
}

QStringList programArguments(const TPrintOrder& order, const QString& input, const QString& output)
{
    TPrintMargins margins;
    order.getMargins(margins);
    QStringList args{QStringLiteral("--dpi"),
                     QStringLiteral("300"),
                     QStringLiteral("--image-dpi"),
                     QStringLiteral("300"),
                     QStringLiteral("--image-quality"),
                     QStringLiteral("90"),
                     QStringLiteral("-O"),
                     order.landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"),
                     QStringLiteral("-L"),
                     margins.left + QStringLiteral("mm"),
                     QStringLiteral("-R"),
                     margins.right + QStringLiteral("mm"),
                     QStringLiteral("-T"),
                     margins.top + QStringLiteral("mm"),
                     QStringLiteral("-B"),
                     margins.bottom + QStringLiteral("mm"),
                     QStringLiteral("--disable-javascript"),
                     QStringLiteral("--encoding"),
                     QStringLiteral("utf-8"),
                     QStringLiteral("--disable-local-file-access")};
    // A run that shows its progress reports it on its error output.
    if (!order.progress)
        args.prepend(QStringLiteral("--quiet"));
    for (const QString& folder : allowedFolders())
        args << QStringLiteral("--allow") << folder;
    args << QStringLiteral("--header-font-size") << QStringLiteral("10") << QStringLiteral("--header-left")
         << order.headerLeft << QStringLiteral("--header-right") << order.headerRight
         << QStringLiteral("--header-spacing") << order.headerSpacing << QStringLiteral("--footer-right")
         << order.footerRight << QStringLiteral("--footer-spacing") << order.footerSpacing << input << output;
    return args;
}

bool convertHtmlTextToPdf(const QString& html, TPrintOrder* order)
{
    if (html.isEmpty() || !order)
        return false;
    return convertHtmlTextsToPdf(QStringList{html}, order);
}

bool convertHtmlTextsToPdf(const QStringList& texts, TPrintOrder* order)
{
    if (!order)
        return false;
    // A list of thousands of pages goes to the converter in runs of rows: its memory stays that of one run, and
    // the bar moves with the runs done. Only where the converter numbers no pages, which a run would restart.
    const auto holds = [&texts](QLatin1String part) {
        return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(part); });
    };
    const bool unpatched = (holds(QLatin1String("<thead>")) || holds(QLatin1String(TableUnit::RunMark))) &&
                           wkHtmlToXDynamic::initDLL() && !wkHtmlToXDynamic::usesLibrary() &&
                           !programPrintsMargins(wkHtmlToXDynamic::programPath());
    const bool inRuns = holds(QLatin1String(TableUnit::RunMark)) && unpatched &&
                        !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
    // That build repeats no table head on a new page and cuts rows apart: its lists are cut into a table a page.
    // Where the count of pages shows that one still ran over, they are cut shorter and converted again.
    const auto [pageHeight, pageWidth] = programPage(*order);
    std::vector<TListPager> pagers;
    for (const QString& text : texts)
        pagers.emplace_back(text, pageHeight, pageWidth);
    const QString lettersLeftOut = FontStoreUnit::lettersNoFaceHas(texts.join(QString()));
    bool ok = true;
    // The share of a page the estimate fills; after a run over, smaller by as much as the pages outnumbered the
    // cuts and a little more, so that a list whose cells a style sheet sets larger than its text is cut in a few
    // tries, and one whose page ran a row over (a row the estimate took a line short) is cut a few rows shorter,
    // not a tenth of every page.
    double share = 0.95;
    for (int attempt = 0; attempt < 5 && share > 0.05; ++attempt) {
        int expected = unpatched ? 0 : -1;
        QStringList documents;
        for (size_t i = 0; i < pagers.size(); ++i) {
            int pages = -1;
            QString text = unpatched ? pagers[i].cut(share, inRuns, pages) : texts.at(static_cast<qsizetype>(i));
            expected = pages < 0 || expected < 0 ? -1 : expected + pages;
            documents.append(inRuns ? splitIntoRuns(text) : QStringList{unpatched ? uncommentWidths(text) : text});
        }
        QStringList files;
        ok = true;
        for (QString& text : documents) {
            if (text.isEmpty())
                continue;
            text = converterText(text, lettersLeftOut);
            QString name;
            WideSLUnit::newTempFileName(name, QStringLiteral(".htm"));
            if (name.isEmpty()) {
                ok = false;
                break;
            }
            if (FileCtrl2::writeWholeFile(name, text.toUtf8()) != rOk) {
                FileCtrl2::deleteOrDefer(name);
                ok = false;
                break;
            }
            files.append(name);
        }
        if (files.isEmpty())
            ok = false;
        if (ok) {
            if (!order->prepareOutputFileName(QStringLiteral(".pdf")))
                ok = false;
            else
                ok = convertHtmlFileToPdf(files, order);
        }
        for (const QString& file : files)
            FileCtrl2::deleteOrDefer(file);
        const int made = ok && expected > 0 && !order->cancelled ? pdfPages(order->pdfFileName) : -1;
        if (made <= expected)
            break;
        share *= static_cast<double>(expected) / made - 0.02;
    }
    // The user is told of the letters left out as the own engine tells him.
    if (ok)
        if (const QString note = RenderOrderUnit::lettersLeftOutNote(lettersLeftOut);
            !note.isEmpty() && !order->outputNotes.contains(note))
            order->outputNotes.append(note);
    return ok;
}

bool convertHtmlFileToPdf(const QStringList& files, TPrintOrder* order)
{
    if (!order || files.isEmpty() || !FileCtrl2::isValidFullFileName(order->pdfFileName) ||
        !wkHtmlToXDynamic::initDLL())
        return false;
    QStringList existing;
    for (const QString& file : files)
        if (!file.isEmpty() && QFileInfo(file).isFile())
            existing.append(file);
    const QString target = order->pdfFileName;
    // The converter writes into the program's private folder: the name it writes to stands on its command line,
    // and beside the target another local user could put a link there first. Only a complete PDF is then moved
    // into place, never over a link or another user's file.
    QString staged;
    WideSLUnit::newTempFileName(staged, QStringLiteral(".pdf"));
    bool ok = false;
    if (!existing.isEmpty() && !staged.isEmpty()) {
        ok = wkHtmlToXDynamic::usesLibrary()
                 ? convertWithLibrary(existing, *order, staged)
                 : convertWithProgram(existing, *order, staged, wkHtmlToXDynamic::converterSettings().timeLimitSeconds);
        // Whatever the converter answered, a Cancel the user gave meanwhile leaves no PDF.
        if (order->progress && !order->progress(1, 1)) {
            order->cancelled = true;
            ok = false;
        }
        ok = ok && isCompletePdf(staged) &&
             !FileCtrl2::refuseForeignEntry(target, QStringLiteral("convertHtmlFileToPdf()")) &&
             // A folder that cannot be written is told to the user once by the print, in the user's language.
             FileCtrl2::replaceWithFinishedFile(staged, target) == rOk;
    }
    if (!ok && !staged.isEmpty() && QFileInfo::exists(staged))
        FileCtrl2::deleteOrDefer(staged);
    TStatusMsgList::addEntry(StatusLog(), ok ? 0 : 3, ok ? rOk : rErr, QStringLiteral("convertHtmlFileToPdf()"), {},
                             target);
    return ok;
}

} // namespace HtmlToPdfUnit
