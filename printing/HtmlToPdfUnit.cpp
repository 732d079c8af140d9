#include "printing/HtmlToPdfUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/ToolRunUnit.h"
#include "printing/renderer/RenderOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <optional>
#include <vector>

namespace HtmlToPdfUnit {

namespace {

using ToolRunUnit::isCompletePdf;
using ToolRunUnit::runTool;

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
    return result;
}

OwnEngine& ownEngine()
{
    static OwnEngine engine = renderOwnEngine;
    return engine;
}

// The program's error output tells where a run stands: the percentage of loading the document, then, where
// its build reports them, "Page n of m" while it prints. Loading fills the first half of the bar, printing the
// second; the documents of a run of several share the bar in turn.
class TProgramProgress
{
public:
    TProgramProgress(std::function<bool(int, int)> progress, int documents)
        : m_progress(std::move(progress)), m_documents(std::max(documents, 1))
    {
    }
    ToolRunUnit::TToolWatch watch(int document)
    {
        return [this, document](const QByteArray& output) {
            m_pending += output;
            qsizetype end = -1;
            for (qsizetype i = 0; i < m_pending.size(); ++i)
                if (m_pending[i] == '\r' || m_pending[i] == '\n') {
                    read(m_pending.mid(end + 1, i - end - 1));
                    end = i;
                }
            m_pending.remove(0, end + 1);
            const int all = Scale * m_documents;
            return m_progress(document * Scale + m_done, all);
        };
    }
    void nextDocument()
    {
        m_pending.clear();
        m_done = 0;
        m_printing = false;
    }

private:
    static constexpr int Scale = 200;

    void read(const QByteArray& line)
    {
        static const QRegularExpression page(QStringLiteral("Page (\\d+) of (\\d+)"));
        static const QRegularExpression percent(QStringLiteral("\\] (\\d+)%"));
        const QString text = QString::fromLatin1(line);
        if (text.startsWith(QLatin1String("Printing pages"))) {
            m_printing = true;
            m_done = std::max(m_done, Scale / 2);
        } else if (const QRegularExpressionMatch m = page.match(text); m.hasMatch() && m.captured(2).toInt() > 0) {
            m_done = std::max(m_done, Scale / 2 + Scale / 2 * m.captured(1).toInt() / m.captured(2).toInt());
        } else if (const QRegularExpressionMatch p = percent.match(text); p.hasMatch() && !m_printing) {
            m_done = std::max(m_done, std::min(p.captured(1).toInt(), 100) * Scale / 200);
        }
    }

    std::function<bool(int, int)> m_progress;
    int m_documents;
    QByteArray m_pending;
    int m_done = 0;
    bool m_printing = false;
};

bool convertWithProgram(const QStringList& files, const TPrintOrder& order, const QString& staged, int timeLimit)
{
    const QString program = wkHtmlToXDynamic::programPath();
    std::optional<TProgramProgress> progress;
    if (order.progress)
        progress.emplace(order.progress, static_cast<int>(files.size()));
    const auto watch = [&](int document) { return progress ? progress->watch(document) : ToolRunUnit::TToolWatch(); };
    if (files.size() == 1)
        return runTool(program, programArguments(order, files.first(), staged), timeLimit, false, watch(0));
    // The program takes one input per run: each document is converted apart and the parts are joined.
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        return false;
    QStringList parts;
    bool ok = true;
    for (const QString& file : files) {
        QString part;
        WideSLUnit::newTempFileName(part, QStringLiteral(".pdf"));
        if (part.isEmpty()) {
            ok = false;
            break;
        }
        parts.append(part);
        if (progress)
            progress->nextDocument();
        if (!runTool(program, programArguments(order, file, part), timeLimit, false,
                     watch(static_cast<int>(parts.size()) - 1)) ||
            !isCompletePdf(part)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        QStringList joinArguments{QStringLiteral("--empty"), QStringLiteral("--pages")};
        joinArguments << parts << QStringLiteral("--") << staged;
        ok = runTool(qpdf, joinArguments, timeLimit, true);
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

} // namespace

void setOwnEngine(OwnEngine engine)
{
    ownEngine() = engine ? std::move(engine) : OwnEngine(renderOwnEngine);
}

TResultRec renderWithOwnEngine(TOwnEngineJob& job)
{
    job.errorText.clear();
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
    QStringList files;
    bool ok = true;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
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
        if (order->pdfFileName.isEmpty() && !order->giveTemporaryFileName(QStringLiteral(".pdf")))
            ok = false;
        else
            ok = convertHtmlFileToPdf(files, order);
    }
    for (const QString& file : files)
        FileCtrl2::deleteOrDefer(file);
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
             FileCtrl2::forcedRenameFile(staged, target, false, true);
    }
    if (!ok && !staged.isEmpty() && QFileInfo::exists(staged))
        FileCtrl2::deleteOrDefer(staged);
    TStatusMsgList::addEntry(StatusLog(), ok ? 0 : 3, ok ? rOk : rErr, QStringLiteral("convertHtmlFileToPdf()"), {},
                             target);
    return ok;
}

} // namespace HtmlToPdfUnit
