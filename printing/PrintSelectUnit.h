#pragma once

#include "foundation/ErrorUnit.h"

#include <QString>

class TPrintOrder;

namespace PrintSelectUnit {

// Renders a filled HTML text into the order's PDF: through wkhtmltopdf, or through the own layout engine when
// the order has images. rOk, or the code of what failed.
TResultRec renderHtmlToPdf(const QString& html, TPrintOrder* order);

} // namespace PrintSelectUnit
