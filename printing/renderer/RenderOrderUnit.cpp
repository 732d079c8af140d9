/*
 * Runs one HTML-to-PDF job in memory and, as a separate step, saves its bytes to a file. The
 * renderer drives the passes in a fixed order, parse, layout, placing, pagination, painting, and a
 * failure in one skips those after it. The adapter between them draws into a document local to the
 * run. Problems gather in the renderer's error list, which at the end becomes the error text and
 * the user's notes.
 */
#include "printing/renderer/RenderOrderUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "printing/renderer/DOMUnit.h"
#include "printing/renderer/HtmlRenderingUnit.h"
#include "printing/renderer/OutputAdapterForPdfUnit.h"

TResultRec TRenderOrder::execute()
{
    TResultRec result{rErr, {}};
    errorText.clear();
    notes.clear();
    // Declared before the renderer, so it is destroyed after it: the adapter handed to the
    // renderer points into this document.
    TPdfDocument document;
    THtmlRenderer renderer;
    renderer.setTimeLimit(timeLimit);
    renderer.setProgress(progress);
    cancelled = false;

    auto html = std::make_unique<THtml>();
    html->setAllowedFolders(allowedFolders);
    if (!html->parseHtml(this->html)) {
        errorText = QStringLiteral("Error parseHtml()");
        result.code = rStructureErr;
        result.text = errorText;
        return result;
    }
    html->loadStyleSheets();

    auto adapter = std::make_unique<TPdfAdapter>();
    adapter->landscape = landscape;
    adapter->setPdfDocument(&document);
    adapter->addPage();
    adapter->selectPage(0, true);
    adapter->setMarginsMm(marginTop, marginRight, marginBottom, marginLeft);

    // The adapter is released to the renderer next; this pointer still reads its margins and
    // missing letters.
    TPdfAdapter* pdf = adapter.get();
    renderer.setOutputAdapter(adapter.release(), true);
    renderer.setHtml(html.release(), true);
    TErrorList* errors = renderer.errorList();

    // The list takes the message under rErr, while the result carries the specific code;
    // result.text is filled from the list at the end.
    const auto fail = [&](TStandardResult code, const QString& text) {
        TErrorList::addError(errors, rErr, text + QChar(13) + ErrorUnit::getResultText(code));
        result.code = code;
    };
    // Margins that leave no room would give pages without content and a pagination that never ends.
    if (pdf->margins[sideTop] + pdf->margins[sideBottom] >= pdf->pageHeight ||
        pdf->margins[sideLeft] + pdf->margins[sideRight] >= pdf->pageWidth) {
        // A sum equal to the page size is refused too: on upright A4, 297 mm high, 150 mm above
        // and below is too much.
        fail(rParametersErr, QStringLiteral("The page margins leave no room for content."));
    } else {
        result.code = renderer.transferHtmlToDOM();
        if (result.code > rOk) {
            fail(result.code, QStringLiteral("Error transferHtmlToDOM()"));
        } else if (!renderer.calcLayout() && !renderer.stopped()) {
            // A layout that ends because the run was stopped is no layout error; it is reported as
            // cancelled further down.
            fail(renderer.bodyBox() ? rErr : rBodyTagMissing, QStringLiteral("Error calcLayout()"));
        } else if (!renderer.stopped()) {
            renderer.placeElements();
            renderer.paginate();
            renderer.paintPages();
            // Only a note: result.code stays as it is and the PDF is still made.
            if (const QString note = RenderOrderUnit::lettersLeftOutNote(pdf->missingLetters()); !note.isEmpty())
                TErrorList::addError(errors, DOMUnit::LettersLeftOut, note);
            const QByteArray bytes = renderer.timedOut() ? QByteArray() : document.finish();
            const bool stopped = renderer.stopped();
            // A timeout also leaves the bytes empty, so it is tested before the general saving
            // error. A limit of 2500 ms reads as 2.5 seconds.
            if (!stopped && renderer.timedOut())
                fail(rErr, QStringLiteral("The layout took longer than %1 seconds and was stopped; no PDF was "
                                          "written.")
                               .arg(static_cast<double>(timeLimit.count()) / 1000));
            else if (!stopped && bytes.isEmpty())
                fail(rErr, QStringLiteral("Error saving the PDF document"));
            else if (!stopped)
                pdfStream = bytes;
        }
    }
    // Stopped in any pass: what was laid out so far is no document.
    if (renderer.stopped() && !cancelled) {
        cancelled = true;
        fail(rErr, QStringLiteral("The printing was cancelled; no PDF was written."));
    }
    notes.clear();
    if (errors) {
        errorText = errors->lines().join(QChar(10));
        for (int i = 0; i < errors->count(); ++i)
            if (const TError* e = errors->getError(i);
                e && (e->code == DOMUnit::PictureLeftOut || e->code == DOMUnit::LettersLeftOut) &&
                !notes.contains(e->text))
                notes.append(e->text);
    }
    // Notes fill errorText on success as well, so the code, not errorText, tells whether the run
    // failed.
    if (result.code > rOk)
        result.text = errorText;
    return result;
}

bool TRenderOrder::saveToFile(const QString& fileName) const
{
    if (fileName.isEmpty() || pdfStream.isEmpty())
        return false;
    return FileCtrl2::writeFileAtomic(fileName, pdfStream, false, FileCtrl2::TSaveSync::whenReplacing) == rOk;
}

namespace RenderOrderUnit {

QString lettersLeftOutNote(const QString& text)
{
    const QString letters = FontStoreUnit::lettersNoFaceHas(text);
    if (letters.isEmpty())
        return {};
    // Each by its code alone: no face draws the letter in the message either, and a Khmer letter beside its
    // code took the blank and bracket after it into its boxes.
    QStringList named;
    // Whole code points, so a letter beyond the first plane gives one code, U+1F600, not two
    // surrogates; shorter codes are padded to four digits, as U+00E9.
    for (const char32_t c : letters.toUcs4())
        named << QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar(u'0')).toUpper();
    return LngUnit::translateGerman("Diese Zeichen hat keine installierte Schrift; sie fehlen im Dokument:") + u' ' +
           named.join(QStringLiteral(", "));
}

} // namespace RenderOrderUnit
