#pragma once

#include "foundation/ErrorUnit.h"

#include <QString>
#include <functional>

class TPrintOrder;

namespace PrintSelectUnit {

// Renders a filled HTML text into the order's PDF: through wkhtmltopdf, or through the own layout engine when
// the order has images. rOk, or the code of what failed.
TResultRec renderHtmlToPdf(const QString& html, TPrintOrder* order);

// Runs a print of the order with the wait panel over the window: the converter's progress (pages done of all, where
// it tells them) moves its bar, and its Cancel stops the print. False when the print failed or was stopped; a stop
// is told to the user, and cancelled says which it was.
bool runWithProgress(TPrintOrder& order, const std::function<bool()>& print, bool* cancelled = nullptr);

} // namespace PrintSelectUnit
