/*
 * Turns filled HTML into the PDF of a print order and runs a print behind a wait panel. An order
 * without images goes straight to the converter; one with images is copied into a job for the own
 * engine, whose bytes are then written to the order's file. Both functions work through the order:
 * runWithProgress puts the progress callback there before the print, and reads the cancelled flag
 * from it afterwards to tell a stop from a failure.
 */
#include "printing/PrintSelectUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/WaitPanel.h"
#include "printing/HtmlToPdfUnit.h"
#include "printing/PrintOrderUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QFileInfo>

namespace PrintSelectUnit {

namespace {
// Text that is not a whole number gives 0: " 16 " becomes 16, "1.5" becomes 0.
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
    // Reset first, so that a stop or notes left by an earlier output are not taken for this one's.
    order->cancelled = false;
    order->outputNotes.clear();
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
    order->outputNotes = job.notes;
    if (result.code > rOk)
        return result;

    // When the old temporary PDF cannot be deleted, its name is dropped, so that a new one is
    // drawn below.
    if (order->pdfIsTemporary && !order->pdfFileName.isEmpty() && QFileInfo::exists(order->pdfFileName) &&
        !FileCtrl2::deleteFileRetry(order->pdfFileName))
        order->pdfFileName.clear();
    if (!order->prepareOutputFileName(QStringLiteral(".pdf")))
        return {rCannotCreateFile, {}};
    if (job.pdf.isEmpty() || FileCtrl2::refuseForeignEntry(order->pdfFileName, QStringLiteral("renderHtmlToPdf()")) ||
        FileCtrl2::writeFileAtomic(order->pdfFileName, job.pdf, false, FileCtrl2::TSaveSync::whenReplacing) != rOk)
        return {rCannotCreateFile, {}};
    return result;
}

bool runWithProgress(TPrintOrder& order, const std::function<bool()>& print, bool* cancelled)
{
    // A list of thousands of pages takes minutes: the panel shows how far it is and offers Cancel.
    platform::WaitPanel* panel = UnitMorvek100Win::showBusyMessage(order.exporting());
    panel->show(UnitMorvek100::getText(order.exporting() ? 154 : 7), true);
    platform::ProgressSteps steps(0);
    order.progress = [&steps](int done, int all) { return steps.reach(done, all); };
    const bool done = print();
    // The callback refers to the local steps, so it must not stay in the order after this call.
    order.progress = nullptr;
    // A print that finished counts as done, even when Cancel was pressed late.
    const bool stopped = !done && (order.cancelled || panel->cancelled());
    UnitMorvek100Win::closeWaitMessage();
    if (stopped)
        MsgDlgUnit::showInfo(LngUnit::translateGerman("Der Druck wurde abgebrochen. Es wurde kein PDF geschrieben."));
    if (cancelled)
        *cancelled = stopped;
    return done;
}

} // namespace PrintSelectUnit
