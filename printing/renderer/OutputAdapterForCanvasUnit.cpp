/*
 * Supplies a base for measuring and drawing that is tied to no device, and turns parsed CSS
 * declarations into block and text styles. The base holds what concrete adapters share: the
 * running style with its current font, the margins and the clip band; its page and drawing calls
 * do nothing until a subclass overrides them. The style functions walk a declaration list, write
 * the values they take into the caller's style, and report an unhandled property to the error list
 * without stopping. Text styles need a font beforehand, because family, size, weight and slant
 * each replace that font with a variant.
 */
#include "printing/renderer/OutputAdapterForCanvasUnit.h"

#include "foundation/BasicsUnit.h"

#include <algorithm>
#include <cmath>

TOutputAdapter::TOutputAdapter() : m_fontStore(std::make_unique<TFontStore>()) {}

TOutputAdapter::~TOutputAdapter() = default;

// False means there is no page to draw on; a subclass's pagination gives up when its first page
// cannot be selected.
bool TOutputAdapter::selectPage(int, bool)
{
    return false;
}

// Changes only the running style, so measuring follows at once. A null font is ignored and the
// current one stays. The apply flag has no effect here; the PDF adapter calls this first and then
// sets the font on its page.
void TOutputAdapter::setFont(TFontProps* font, bool)
{
    if (font && font != runningStyle.font)
        runningStyle.font = font;
}

void TOutputAdapter::setTextColor(const TCssColor&) {}
void TOutputAdapter::setFillColor(const TCssColor&) {}
void TOutputAdapter::setLineColor(const TCssColor&) {}
void TOutputAdapter::drawText(double, double, const QString&, bool) {}
void TOutputAdapter::drawImage(TImageFile*, double, double, double, double) {}
void TOutputAdapter::drawLine(double, double, double, double) {}
void TOutputAdapter::drawRect(double, double, double, double) {}
void TOutputAdapter::paginate(TDrawElementBasis*) {}

// Both ends are changed in place, even when the result is false, so a caller must not draw with
// them after that. The band's top must not lie below its bottom, as std::clamp requires.
bool TOutputAdapter::clipVertically(double& y1, double& y2) const
{
    if (!clip)
        return true;
    // A line across has no extent and would fail the final test, so it is moved into the band
    // instead of being dropped.
    if (y1 == y2) {
        y1 = y2 = std::clamp(y1, clip->top, clip->bottom);
        return true;
    }
    // The ends may come in either order, and the references keep that order. With a band of 100 to
    // 200, y1 = 250 and y2 = 150 become 200 and 150, while 250 and 300 become 250 and 200 and give
    // false.
    const bool down = y1 < y2;
    double& upper = down ? y1 : y2;
    double& lower = down ? y2 : y1;
    upper = std::max(upper, clip->top);
    lower = std::min(lower, clip->bottom);
    return upper < lower;
}

// Resolution and page width must be set before this call, as both results derive from them. At a
// resolution of 72, a margin of 20 mm is 72 * 20 / 25.4 = 56.69, stored as 57.
void TOutputAdapter::setMarginsMm(int top, int right, int bottom, int left)
{
    const std::array<int, 4> mm = {top, right, bottom, left};
    for (size_t i = 0; i < mm.size(); ++i)
        margins[i] = static_cast<int>(std::nearbyint(resolution * mm[i] / 25.4));
    clientWidth = pageWidth - margins[sideLeft] - margins[sideRight];
}

double TOutputAdapter::textWidth(const QString& text) const
{
    return runningStyle.font ? runningStyle.font->textWidth(text, resolution) : -1;
}

double TOutputAdapter::lineHeight() const
{
    return runningStyle.font ? runningStyle.font->lineHeight(resolution) : -1;
}

namespace {

// Writes the result only on success. Callers rely on this to keep the earlier value when a part is
// not a length.
bool deviceLength(const TNamedValue& value, int part, const TCssContext& context, int& result)
{
    double device = 0;
    if (!value.devicePart(part, context, device))
        return false;
    result = CssFilesUnit::roundStored(device);
    return true;
}

// CSS shorthand of one to four parts; a part that is not a length leaves its sides as they were.
void applySides(const TNamedValue& value, const TCssContext& context, std::array<int, 4>& sides)
{
    // Parts after the fourth are ignored. With two parts, top and bottom take the first, right and
    // left the second; with three, left takes the second part as right does.
    const int n = std::min(value.partCount(), 4);
    // For each count of parts, the part that gives top, right, bottom and left.
    static const int sourceOf[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    if (n == 0)
        return;
    for (int side = 0; side < 4; ++side)
        deviceLength(value, sourceOf[n][side], context, sides[static_cast<size_t>(side)]);
}

// Gives the index into a side array, 0 to 3. This holds only while the enum lists the four codes
// of a group consecutively as top, right, bottom, left.
int sideOf(TCssProperty code, TCssProperty topCode)
{
    return static_cast<int>(code) - static_cast<int>(topCode);
}

void notTaken(TErrorList* errors, const char* where, const TNamedValue& value)
{
    TErrorList::addError(errors, rInvalidStyle,
                         QLatin1String(where) + QStringLiteral(": Style not taken: ") + value.name);
}

void applyOneBlockValue(const TNamedValue& v, const TCssContext& context, TErrorList* errors, TBlockStyle& style)
{
    switch (v.code) {
    case cssTextAlign:
        style.textAlign = CssFilesUnit::parseTextAlign(v.part(0));
        break;
    case cssVerticalAlign:
        style.verticalAlign = CssFilesUnit::parseVerticalAlign(v.part(0));
        break;
    case cssBorderStyle:
        style.borderStyle = CssFilesUnit::parseBorderStyle(v.part(0));
        break;
    case cssWidth:
        style.width = CssFilesUnit::parseSizeValue(v.part(0), context);
        break;
    case cssMinWidth:
        style.minWidth = CssFilesUnit::parseSizeValue(v.part(0), context);
        break;
    case cssMaxWidth:
        style.maxWidth = CssFilesUnit::parseSizeValue(v.part(0), context);
        break;
    case cssHeight:
        deviceLength(v, 0, context, style.height);
        break;
    // The parts are read by position: width first, colour third, as in "1px solid #000". The
    // second part is not looked at here.
    case cssBorder: {
        int width = 0;
        if (deviceLength(v, 0, context, width))
            style.border.fill(width);
        if (v.partCount() > 2)
            CssFilesUnit::parseColor(v.part(2), style.borderColor);
        break;
    }
    case cssBorderColor:
        CssFilesUnit::parseColor(v.part(0), style.borderColor);
        break;
    case cssBorderCollapse:
        style.borderCollapse = v.part(0).compare(u"collapse", Qt::CaseInsensitive) == 0;
        break;
    case cssMargin:
        applySides(v, context, style.margin);
        break;
    case cssBorderWidth:
        applySides(v, context, style.border);
        break;
    case cssPadding:
        applySides(v, context, style.padding);
        break;
    case cssMarginTop:
    case cssMarginRight:
    case cssMarginBottom:
    case cssMarginLeft:
        deviceLength(v, 0, context, style.margin[static_cast<size_t>(sideOf(v.code, cssMarginTop))]);
        break;
    case cssPaddingTop:
    case cssPaddingRight:
    case cssPaddingBottom:
    case cssPaddingLeft:
        deviceLength(v, 0, context, style.padding[static_cast<size_t>(sideOf(v.code, cssPaddingTop))]);
        break;
    case cssBorderTop:
    case cssBorderRight:
    case cssBorderBottom:
    case cssBorderLeft:
        deviceLength(v, 0, context, style.border[static_cast<size_t>(sideOf(v.code, cssBorderTop))]);
        break;
    // These belong to the text style, so they pass here without an error; applyOneTextValue lists
    // the block properties for the same reason.
    case cssFontFamily:
    case cssFontSize:
    case cssFontWeight:
    case cssFontStyle:
    case cssLineHeight:
    case cssColor:
    case cssBackgroundColor:
    case cssBackground:
        break;
    default:
        notTaken(errors, "Block", v);
    }
    // Borders are drawn as single lines.
    for (int& width : style.border)
        width = std::min(width, 1);
}

// Family names with blanks are looked up by their first word, as the value is read at blanks.
void applyFontFamily(const TNamedValue& v, TTextStyle& style)
{
    // The first family found wins, and if none is found the font stays. For "Times New Roman",
    // Arial the opening quote goes, the cut at the blank leaves Times, and Arial is tried only if
    // Times is not found.
    for (const QString& item : v.value.split(u',')) {
        QString name = BasicsUnit::trimBlanks(item);
        if (name.startsWith(u'"') || name.startsWith(u'\''))
            name.remove(0, 1);
        name = BasicsUnit::trimBlanks(name);
        const qsizetype blank = name.indexOf(u' ');
        if (blank >= 0)
            name.truncate(blank);
        // A closing quote is still there only when no blank cut the name short, as in "Arial".
        if (name.endsWith(u'"') || name.endsWith(u'\''))
            name.chop(1);
        if (name.isEmpty())
            continue;
        if (TFontCacheItem* entry = FontStoreUnit::findFontFamily(name)) {
            style.font = style.font->withFace(entry->familyName);
            return;
        }
    }
}

void applyOneTextValue(const TNamedValue& v, const TCssContext& context, TErrorList* errors, TTextStyle& style)
{
    switch (v.code) {
    case cssFontFamily:
        applyFontFamily(v, style);
        break;
    case cssFontSize:
        OutputAdapterForCanvasUnit::applyFontSize(v.part(0), context, style.font);
        break;
    case cssFontWeight:
        style.font = style.font->withBold(v.part(0).toLower() == u"bold");
        break;
    case cssFontStyle:
        style.font = style.font->withItalic(v.part(0).toLower() == u"italic");
        break;
    // Only percentages of at least 1 count: 150% gives a factor of 1.5. Other values leave the
    // factor as it was.
    case cssLineHeight: {
        double number = 0;
        TCssUnit unit = cuNone;
        // A line is never spaced wider than a hundred times its font's height.
        if (v.lengthPart(0, number, unit) && unit == cuPercent && number >= 1)
            style.lineHeightFactor = std::min(number, 10000.0) / 100.0;
        break;
    }
    case cssColor:
        CssFilesUnit::parseColor(v.part(0), style.textColor);
        break;
    case cssBackgroundColor:
    case cssBackground:
        CssFilesUnit::parseColor(v.part(0), style.backgroundColor);
        break;
    case cssDisplay:
        style.display = CssFilesUnit::parseDisplay(v.part(0));
        break;
    case cssTextAlign:
    case cssVerticalAlign:
    case cssWidth:
    case cssHeight:
    case cssBorder:
    case cssBorderTop:
    case cssBorderRight:
    case cssBorderBottom:
    case cssBorderLeft:
    case cssBorderColor:
    case cssBorderWidth:
    case cssBorderCollapse:
    case cssMargin:
    case cssMarginTop:
    case cssMarginRight:
    case cssMarginBottom:
    case cssMarginLeft:
    case cssPadding:
    case cssPaddingTop:
    case cssPaddingRight:
    case cssPaddingBottom:
    case cssPaddingLeft:
        break;
    default:
        notTaken(errors, "Span", v);
    }
}

} // namespace

namespace OutputAdapterForCanvasUnit {

void applyBlockStyle(const TNamedValues* declarations, const TCssContext& context, TErrorList* errors,
                     TBlockStyle& style)
{
    if (!declarations)
        return;
    for (const TNamedValue& v : declarations->values())
        if (v.code == cssBoxSizing)
            applyOneBlockValue(v, context, errors, style);
    // List order decides between overlapping values: a left margin after the margin shorthand
    // changes that side alone, while the shorthand coming later overwrites it.
    for (const TNamedValue& v : declarations->values())
        if (v.code != cssBoxSizing)
            applyOneBlockValue(v, context, errors, style);
}

void applyTextStyle(const TNamedValues* declarations, const TCssContext& context, TErrorList* errors, TTextStyle& style)
{
    // The helpers below dereference the font unchecked, so nothing is applied without one.
    if (!style.font) {
        TErrorList::addError(errors, rErr, QStringLiteral("B.rFontProps=nil"));
        return;
    }
    if (!style.font->store()) {
        TErrorList::addError(errors, rErr, QStringLiteral("B.rFontProps.rFontStore=nil"));
        return;
    }
    if (!declarations)
        return;
    // Families go first, so that size, weight and slant are taken as variants of the chosen face
    // wherever the family stands in the list.
    for (const TNamedValue& v : declarations->values())
        if (v.code == cssFontFamily)
            applyOneTextValue(v, context, errors, style);
    for (const TNamedValue& v : declarations->values())
        if (v.code != cssFontFamily)
            applyOneTextValue(v, context, errors, style);
}

void setBodyBlockDefaults(TBlockStyle& style)
{
    CssFilesUnit::parseColor(QStringLiteral("#0"), style.borderColor);
}

void setBodyTextDefaults(TTextStyle& style, TFontStore* store)
{
    style.display = TCssDisplay::block;
    CssFilesUnit::parseColor(QStringLiteral("#0"), style.textColor);
    CssFilesUnit::parseColor(QStringLiteral("#FFFFFF"), style.backgroundColor);
    // A font already set is kept; without a store the font can stay null, which applyTextStyle
    // then reports.
    if (!style.font && store)
        style.font = store->defaultFont();
}

void applyFontSize(const QString& text, const TCssContext& context, TFontProps*& font)
{
    double number = 0;
    TCssUnit unit = cuNone;
    int points = 0;
    // No glyph is taller than a page.
    constexpr int largestPoints = 1000;
    // The caller's pointer is replaced only when the text parses and converts to points; otherwise
    // the font stays. A size of 2000 points is held to 1000.
    if (font && CssFilesUnit::parseLength(text, number, unit) && CssFilesUnit::toPoints(number, unit, context, points))
        font = font->withSize(std::min(points, largestPoints));
}

} // namespace OutputAdapterForCanvasUnit
