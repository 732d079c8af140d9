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
#include <QStandardPaths>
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
    const TResultRec result = order.execute();
    job.pdf = order.pdfStream;
    job.errorText = order.errorText;
    return result;
}

OwnEngine& ownEngine()
{
    static OwnEngine engine = renderOwnEngine;
    return engine;
}

bool convertWithProgram(const QStringList& files, const TPrintOrder& order, const QString& staged, int timeLimit)
{
    const QString program = wkHtmlToXDynamic::programPath();
    if (files.size() == 1)
        return runTool(program, programArguments(order, files.first(), staged), timeLimit);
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
        if (!runTool(program, programArguments(order, file, part), timeLimit) || !isCompletePdf(part)) {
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
    const bool ok = e.convert(converter) != 0;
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
    QStringList args{QStringLiteral("--quiet"),
                     QStringLiteral("--dpi"),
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
