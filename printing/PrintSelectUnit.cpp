#include "printing/PrintSelectUnit.h"

#include "foundation/FileCtrl2.h"
#include "printing/HtmlToPdfUnit.h"
#include "printing/PrintOrderUnit.h"

#include <QFileInfo>

namespace PrintSelectUnit {

namespace {
int32_t marginMillimetres(const QString& text)
{
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}
} // namespace

TResultRec renderHtmlToPdf(const QString& html, TPrintOrder* order)
{
    if (html.isEmpty())
        return {rEmptyString, {}};
    if (!order)
        return {rParametersErr, {}};
    order->cancelled = false;
    if (!order->hasImages)
        return {HtmlToPdfUnit::convertHtmlTextToPdf(html, order) ? rOk : rDLLError, {}};

    TOwnEngineJob job;
    job.html = html;
    job.landscape = order->landscape;
    TPrintMargins margins;
    order->getMargins(margins);
    job.marginTop = marginMillimetres(margins.top);
    job.marginRight = marginMillimetres(margins.right);
    job.marginBottom = marginMillimetres(margins.bottom);
    job.marginLeft = marginMillimetres(margins.left);
    job.progress = order->progress;
    const TResultRec result = HtmlToPdfUnit::renderWithOwnEngine(job);
    order->cancelled = job.cancelled;
    if (result.code > rOk)
        return result;

    if (order->pdfIsTemporary && !order->pdfFileName.isEmpty() && QFileInfo::exists(order->pdfFileName) &&
        !FileCtrl2::deleteFileRetry(order->pdfFileName))
        order->pdfFileName.clear();
    if (order->pdfFileName.isEmpty() && !order->giveTemporaryFileName(QStringLiteral(".pdf")))
        return {rCannotCreateFile, {}};
    if (job.pdf.isEmpty() || FileCtrl2::refuseForeignEntry(order->pdfFileName, QStringLiteral("renderHtmlToPdf()")) ||
        FileCtrl2::writeFileAtomic(order->pdfFileName, job.pdf, false, FileCtrl2::TSaveSync::whenReplacing) != rOk)
        return {rCannotCreateFile, {}};
    return result;
}

} // namespace PrintSelectUnit
