#pragma once

#include "foundation/BasicsUnit.h"

#include <QByteArray>
#include <QString>

namespace WideSLUnit {

// The record separator that marks a text as holding character references.
constexpr char RsMark = 30;

// --- character references: "&#" + decimal UTF-16 code unit + ";" ---
// A unit is written as a reference when it is below 32, 128 or above, or listed in extraChars, unless it is
// listed in keepChars (only units below 256 can be kept). True when at least one reference was written; only
// then, and when markWithRs is set, does the result begin with the byte 30.
bool encodeCharRefs(const QString& text, const QByteArray& extraChars, const QByteArray& keepChars, QByteArray& encoded,
                    bool markWithRs);
// encodeCharRefs with "&" written as a reference, nothing kept and no mark.
void encodeAmpRefs(QByteArray& encoded, const QString& text);

// Decimal or "x"-hexadecimal references up to 65535 become their code unit; anything else stays as it is.
// True when the text began with the byte 30 or at least one reference was decoded. A text that neither has
// the mark nor holds "&" gives '' and False. 8-bit characters are widened through the system ANSI code page.
bool decodeCharRefs(const QByteArray& encoded, QString& text);
bool decodeCharRefsW(const QString& encoded, QString& text);
// decodeCharRefs, else the bytes converted from their code page.
void decodeCharRefsOrConvert(const AnsiString& encoded, QString& text);

} // namespace WideSLUnit
