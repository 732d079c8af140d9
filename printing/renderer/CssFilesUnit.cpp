/*
 * Reads style sheet text into rules, tests those rules against elements and turns single CSS
 * values into numbers, colours and codes. A sheet is cut at its braces: the text before a block
 * becomes chains of selectors, the block becomes declarations whose names propertyCode has
 * recognised. Setting a declaration's value reads its first parts as lengths straight away, while
 * the conversion into device units or points waits for a TCssContext. Matching starts at the last
 * selector of a chain and climbs through the element's ancestors. One error list is handed down
 * from the sheets to the rules and their declarations, and unknown property names end up there.
 */
#include "printing/renderer/CssFilesUnit.h"

#include "foundation/BasicsUnit.h"
#include "printing/renderer/XmlAsListUnit.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Control characters count as blanks along with the space; a no-break space (code 160) does not
// and stays inside its part.
bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

// A run of blanks makes one cut and blanks at either end make none, so no part is empty: "1px
// 2px" gives "1px" and "2px".
QStringList splitAtBlanks(const QString& text)
{
    QStringList parts;
    qsizetype start = -1;
    // The loop goes one step past the text so that a part reaching the end is closed by the same
    // branch. The size test stands first, which keeps at() from being called with that index.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isBlank(text.at(i));
        if (blank && start >= 0) {
            parts.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return parts;
}

// Letters outside A to Z keep their case, which is enough because the results are compared with
// ASCII words.
QString asciiLower(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return lower;
}

// A decimal number with "." as decimal point and an optional sign; nothing else.
bool parseDecimal(const QString& text, double& number)
{
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9')
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    // Texts such as "-" or "." pass the loop without a digit and are refused here.
    if (!digits)
        return false;
    bool ok = false;
    // number stays untouched until the scan has passed. A value too large for a double still fails
    // through ok.
    number = text.toDouble(&ok);
    return ok;
}

// Called by parsers that were built without a list. The report itself goes out with a null list,
// and the parsing carries on afterwards.
void missingErrorList(const char* where)
{
    TErrorList::addError(nullptr, rErrorTrackerMissing,
                         ErrorUnit::getResultText(rErrorTrackerMissing) + QStringLiteral(" in ") +
                             QLatin1String(where));
}

// Relies on TCssProperty listing top, right, bottom and left one after another in each family.
// "margin-bottom" with first = cssMarginTop (12) gives 12 + 2 = 14, which is cssMarginBottom. 0 is
// free to mean "no side" because it is the value of cssUnknown.
int sideCode(const QString& lowerName, int first)
{
    const qsizetype dash = lowerName.indexOf(u'-');
    if (dash < 0)
        return 0;
    const QString side = lowerName.mid(dash + 1);
    if (side == u"top")
        return first;
    if (side == u"right")
        return first + 1;
    if (side == u"bottom")
        return first + 2;
    if (side == u"left")
        return first + 3;
    return 0;
}

// The position in the list is the answer. Callers use it as a code or cast it to an enum, so the
// order of a list must follow the enum's values; -1 says that no word fits.
int keywordIndex(const QString& text, std::initializer_list<const char*> words)
{
    const QString word = asciiLower(BasicsUnit::trimBlanks(text));
    int index = 0;
    for (const char* w : words) {
        if (word == QLatin1String(w))
            return index;
        ++index;
    }
    return -1;
}

} // namespace

namespace CssFilesUnit {

// Walks the value once, switching between outside and inside a string. The value "a\41 b" in
// quotes gives "aAb": 41 is hexadecimal for A, and the blank after it is swallowed with the
// escape.
QString contentText(const QString& value)
{
    QString text;
    // A null character stands for "outside a string"; otherwise this holds the quote that has to
    // close the string.
    QChar quote;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (quote.isNull()) {
            if (c == u'"' || c == u'\'')
                quote = c;
            continue;
        }
        // Only the kind of quote that opened the string closes it, so an apostrophe inside double
        // quotes is ordinary text.
        if (c == quote) {
            quote = QChar();
        } else if (c != u'\\' || i + 1 >= value.size()) {
            // A backslash that is the very last character has nothing to escape and is kept as it
            // is.
            text.append(c);
        } else if (isxdigit(value.at(i + 1).toLatin1())) {
            // Up to six hex digits name a character; one blank after them only ends the escape.
            qsizetype j = i + 1;
            while (j < value.size() && j < i + 7 && isxdigit(value.at(j).toLatin1()))
                ++j;
            const uint code = value.mid(i + 1, j - i - 1).toUInt(nullptr, 16);
            // Zero, the surrogate range and numbers beyond Unicode's last code point add no
            // character, yet their digits are still skipped below.
            if (code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t character = code;
                text.append(QString::fromUcs4(&character, 1));
            }
            if (j < value.size() && (value.at(j) == u' ' || value.at(j) == u'\t' || value.at(j) == u'\n'))
                ++j;
            // The loop's own ++i then lands on j, the first character after the escape.
            i = j - 1;
        } else if (value.at(i + 1) != u'\n') {
            // Moving i along takes the escaped character as text, so an escaped quote does not
            // reach the test that would end the string.
            text.append(value.at(++i));
        } else {
            // A backslash before a line feed continues the string on the next line; both
            // characters vanish.
            ++i;
        }
    }
    return text;
}

int roundStored(double value)
{
    // The limit has to be applied before the cast, since casting a double outside int's range is
    // undefined behaviour. NaN is sorted out first because clamp would hand it through. With the
    // default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    constexpr double limit = 1e9;
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::nearbyint(std::clamp(value, -limit, limit)));
}

// Families with sides are recognised by their prefix first, the remaining names through the table.
// The result is cssUnknown when neither knows the name, and addDeclaration reports that.
TCssProperty propertyCode(const QString& name)
{
    const QString n = asciiLower(BasicsUnit::trimBlanks(name));
    if (n.size() < 2 || n.size() > 255)
        return cssUnknown;
    if (n.startsWith(u"margin")) {
        const int side = sideCode(n, cssMarginTop);
        // No side in the name, as in plain "margin", selects the code of the whole family.
        return side ? TCssProperty(side) : cssMargin;
    }
    if (n.startsWith(u"padding")) {
        const int side = sideCode(n, cssPaddingTop);
        return side ? TCssProperty(side) : cssPadding;
    }
    // These four share the prefix but name no side, so they are kept out of this branch and reach
    // the table. "border" alone has no dash and gets there too.
    if (n.startsWith(u"border-") && n != u"border-style" && n != u"border-color" && n != u"border-width" &&
        n != u"border-collapse") {
        const int side = sideCode(n, cssBorderTop);
        return side ? TCssProperty(side) : cssBorderWidth;
    }
    // Filled on the first call and shared afterwards. The keys must be lower case because n has
    // been lowered.
    static const QHash<QString, TCssProperty> names = {
        {QStringLiteral("text-align"), cssTextAlign},
        {QStringLiteral("vertical-align"), cssVerticalAlign},
        {QStringLiteral("box-sizing"), cssBoxSizing},
        {QStringLiteral("width"), cssWidth},
        {QStringLiteral("max-width"), cssMaxWidth},
        {QStringLiteral("min-width"), cssMinWidth},
        {QStringLiteral("height"), cssHeight},
        {QStringLiteral("border"), cssBorder},
        {QStringLiteral("border-style"), cssBorderStyle},
        {QStringLiteral("border-color"), cssBorderColor},
        {QStringLiteral("border-width"), cssBorderWidth},
        {QStringLiteral("border-collapse"), cssBorderCollapse},
        {QStringLiteral("content"), cssContent},
        {QStringLiteral("display"), cssDisplay},
        {QStringLiteral("font"), cssFont},
        {QStringLiteral("font-family"), cssFontFamily},
        {QStringLiteral("font-size"), cssFontSize},
        {QStringLiteral("font-weight"), cssFontWeight},
        {QStringLiteral("font-style"), cssFontStyle},
        {QStringLiteral("line-height"), cssLineHeight},
        {QStringLiteral("color"), cssColor},
        {QStringLiteral("background-color"), cssBackgroundColor},
        {QStringLiteral("background"), cssBackground},
    };
    return names.value(n, cssUnknown);
}

// Reads the unit from the end of the text, then the number in front of it. "12.5pt;" loses the
// semicolon, "pt" selects cuPt with a unit length of 2, and "12.5" is left for parseDecimal. unit
// may already be written when the number fails, so callers must go by the result.
bool parseLength(const QString& text, double& number, TCssUnit& unit)
{
    QString t = text;
    while (!t.isEmpty() && (isBlank(t.back()) || t.back() == u';'))
        t.chop(1);
    // back() below needs at least one character.
    if (t.isEmpty())
        return false;
    const QChar last = t.back();
    qsizetype unitLength = 0;
    if (last == u'%') {
        unit = cuPercent;
        unitLength = 1;
    } else if (last.unicode() >= '0' && last.unicode() <= '9') {
        // What a bare number means is left to the conversion: toDeviceUnits takes it as device
        // units, toPoints as points.
        unit = cuNone;
    } else {
        // Two letters are enough to tell the units apart. "1rem" also ends in "em", but then "1r"
        // remains and parseDecimal refuses it.
        const QString suffix = asciiLower(t.right(2));
        static const QHash<QString, TCssUnit> units = {
            {QStringLiteral("cm"), cuCm}, {QStringLiteral("mm"), cuMm}, {QStringLiteral("in"), cuIn},
            {QStringLiteral("pt"), cuPt}, {QStringLiteral("px"), cuPx}, {QStringLiteral("em"), cuEm},
        };
        unit = units.value(suffix, cuUnknown);
        if (unit == cuUnknown || t.size() < 2)
            return false;
        unitLength = 2;
    }
    return parseDecimal(BasicsUnit::trimBlanks(t.left(t.size() - unitLength)), number);
}

namespace {

// Split into two switches because pixels, bare numbers and percentages can be worked out without a
// resolution. The units below need one.
bool deviceUnitsOf(double number, TCssUnit unit, const TCssContext& context, double& deviceUnits)
{
    const double r = context.resolution;
    switch (unit) {
    case cuNone:
    case cuPx:
        deviceUnits = number;
        return true;
    case cuPercent:
        // Percentages go by the reference width whatever property they belong to: 50% of 400 is
        // 200.
        deviceUnits = context.referenceWidth * number / 100.0;
        return true;
    default:
        break;
    }
    // With no positive resolution, physical lengths and ems have no size; failing here lets the
    // caller treat the length as not given.
    if (r <= 0)
        return false;
    switch (unit) {
    case cuCm:
        // An inch is 2.54 cm, 25.4 mm or 72 points, so at 96 dots per inch 12pt is 96 * 12 / 72 =
        // 16 device units.
        deviceUnits = r * number / 2.54;
        return true;
    case cuMm:
        deviceUnits = r * number / 25.4;
        return true;
    case cuIn:
        deviceUnits = r * number;
        return true;
    case cuPt:
        deviceUnits = r * number / 72.0;
        return true;
    case cuEm:
        // One em is emBase points: with a base of 8 at 72 dots per inch, 2em gives 16.
        deviceUnits = context.emBase * r * number / 72.0;
        return true;
    default:
        return false;
    }
}

} // namespace

bool toDeviceUnits(double number, TCssUnit unit, const TCssContext& context, double& deviceUnits)
{
    // Works on a local value so that deviceUnits is written on success only. NaN has to be refused
    // before the clamp, which would let it pass; 200000px is held at 100000.
    double value = 0;
    if (!deviceUnitsOf(number, unit, context, value) || std::isnan(value))
        return false;
    deviceUnits = std::clamp(value, -MaxDeviceLength, MaxDeviceLength);
    return true;
}

// Differs from toDeviceUnits in that a number without a unit already counts as points. Other units
// go through device units: 16px at 96 dots per inch gives 16 * 72 / 96 = 12 points.
bool toPoints(double number, TCssUnit unit, const TCssContext& context, int& points)
{
    if (unit == cuNone || unit == cuPt) {
        if (std::isnan(number))
            return false;
        points = roundStored(std::clamp(number, -MaxDeviceLength, MaxDeviceLength));
        return true;
    }
    double device = 0;
    // Pixels convert without a resolution, so the resolution is tested as well before it becomes
    // the divisor.
    if (!toDeviceUnits(number, unit, context, device) || context.resolution <= 0)
        return false;
    points = roundStored(device * 72.0 / context.resolution);
    return true;
}

// A known name is replaced by its hexadecimal text and then takes the same path as a colour
// written with "#".
bool parseColor(const QString& text, TCssColor& color)
{
    QString t = BasicsUnit::trimBlanks(text);
    if (!t.startsWith(u'#')) {
        t = asciiLower(t);
        // Only the kind changes here; whatever value held before stays and has no meaning for this
        // kind.
        if (t == u"transparent") {
            color.kind = TCssColorKind::transparent;
            return true;
        }
        static const QHash<QString, QString> names = {
            {QStringLiteral("black"), QStringLiteral("#0")},
            {QStringLiteral("white"), QStringLiteral("#FFFFFF")},
            {QStringLiteral("gray"), QStringLiteral("#808080")},
            {QStringLiteral("darkgray"), QStringLiteral("#A9A9A9")},
            {QStringLiteral("lightgray"), QStringLiteral("#D3D3D3")},
            {QStringLiteral("red"), QStringLiteral("#FF0000")},
            {QStringLiteral("green"), QStringLiteral("#008000")},
            {QStringLiteral("blue"), QStringLiteral("#0000FF")},
            {QStringLiteral("yellow"), QStringLiteral("#FFFF00")},
            {QStringLiteral("magenta"), QStringLiteral("#FF00FF")},
            {QStringLiteral("cyan"), QStringLiteral("#00FFFF")},
        };
        // An unlisted name falls back to itself and fails at the "#" test below.
        t = names.value(t, t);
    }
    if (t.size() < 2 || !t.startsWith(u'#'))
        return false;
    // Checked digit by digit because the conversion is more lenient and would skip a blank after
    // the "#".
    for (qsizetype i = 1; i < t.size(); ++i)
        if (!isxdigit(t.at(i).toLatin1()))
            return false;
    bool ok = false;
    const qulonglong number = t.mid(1).toULongLong(&ok, 16);
    // Anything that needs more than 24 bits is no colour, and color has not been touched at this
    // point.
    if (!ok || number > 0xFFFFFF)
        return false;
    color.kind = TCssColorKind::set;
    color.value = static_cast<uint32_t>(number);
    return true;
}

// The first place in the list is taken up so that the codes start at 1: "left" is 1, "center" is
// 3. Unknown words give 0 like an unset value. alignOffset in the box layout compares against
// these numbers.
int parseTextAlign(const QString& text)
{
    const int k = keywordIndex(text, {"", "left", "right", "center", "justify"});
    return k > 0 ? k : 0;
}

// Works like parseTextAlign; block drawing tests for 3 (bottom) and 4 (middle).
int parseVerticalAlign(const QString& text)
{
    const int k = keywordIndex(text, {"", "baseline", "top", "bottom", "middle"});
    return k > 0 ? k : 0;
}

// The words stand in the order of TCssBorderStyle, "solid" being 4 in both. An unknown word counts
// as initial.
TCssBorderStyle parseBorderStyle(const QString& text)
{
    const int k = keywordIndex(text, {"initial", "inherit", "none", "hidden", "solid", "dotted", "dashed", "double",
                                      "groove", "ridge", "inset", "outset"});
    return TCssBorderStyle(k < 0 ? 0 : k);
}

// A new display value needs the same place in this list and in TCssDisplay, since the index is
// cast: "block" is 4 in both.
TCssDisplay parseDisplay(const QString& text)
{
    const int k =
        keywordIndex(text, {"initial", "inherit", "none", "inline", "block", "contents", "list-item", "inline-block",
                            "inline-table", "table", "table-cell", "table-column", "table-column-group",
                            "table-footer-group", "table-header-group", "table-row", "table-row-group"});
    return TCssDisplay(k < 0 ? 0 : k);
}

// A digit or point at the start decides for a number, anything else for a keyword. A text that is
// neither leaves the default kind, initial.
TCssSize parseSizeValue(const QString& text, const TCssContext& context)
{
    TCssSize size;
    const QString t = BasicsUnit::trimBlanks(text);
    if (!t.isEmpty() && (t.front().isDigit() || t.front() == u'.')) {
        size.kind = TCssSizeType::isNumber;
        if (!parseLength(t, size.number, size.unit)) {
            size.kind = TCssSizeType::unset;
            return size;
        }
        double device = 0;
        // A number may stay unresolved, such as "2cm" without a resolution; its kind is then
        // isNumber, but isGiven still says no.
        if (toDeviceUnits(size.number, size.unit, context, device)) {
            size.resolved = true;
            size.value = roundStored(device);
        }
        return size;
    }
    // The list follows TCssSizeType from none (0) to intrinsic (8).
    const int k = keywordIndex(
        t, {"none", "inherit", "initial", "unset", "revert", "min-content", "max-content", "fit-content", "intrinsic"});
    if (k >= 0)
        size.kind = TCssSizeType(k);
    return size;
}

} // namespace CssFilesUnit

bool TCssSize::isGiven() const
{
    // Decides whether a width attribute or the default of filling the parent may still step in.
    // none, initial and unset do not count, nor does a number that could not be converted.
    switch (kind) {
    case TCssSizeType::inherit:
    case TCssSizeType::revert:
    case TCssSizeType::minContent:
    case TCssSizeType::maxContent:
    case TCssSizeType::fitContent:
    case TCssSizeType::intrinsic:
        return true;
    default:
        return resolved;
    }
}

// ------------------------------------------------------------------------------------------ declarations

QString TNamedValue::part(int i) const
{
    // A value of one part is not kept in parts, so it has to be answered from value.
    if (parts.isEmpty())
        return i == 0 ? value : QString();
    return i >= 0 && i < parts.size() ? parts.at(i) : QString();
}

bool TNamedValue::lengthPart(int i, double& number, TCssUnit& unit) const
{
    // The store holds four lengths; a fifth part and later ones are read from the text at each
    // call.
    if (i >= static_cast<int>(m_lengths.size()))
        return CssFilesUnit::parseLength(part(i), number, unit);
    // A negative index passes the test above and is caught here, before it is used on the array.
    if (i < 0 || !m_lengths[static_cast<size_t>(i)].ok)
        return false;
    number = m_lengths[static_cast<size_t>(i)].number;
    unit = m_lengths[static_cast<size_t>(i)].unit;
    return true;
}

bool TNamedValue::devicePart(int i, const TCssContext& context, double& deviceUnits) const
{
    double number = 0;
    TCssUnit unit = cuNone;
    // The conversion happens per call rather than in setValue because the same declaration may be
    // read against different widths and resolutions.
    return lengthPart(i, number, unit) && CssFilesUnit::toDeviceUnits(number, unit, context, deviceUnits);
}

// value and parts have to be set before the loop, which counts and reads them through partCount()
// and part(). "1px solid" fills slot 0 and leaves slot 1 marked as no length.
void TNamedValue::setValue(const QString& text)
{
    value = BasicsUnit::trimBlanks(text);
    parts = splitAtBlanks(value);
    if (parts.size() < 2)
        parts.clear();
    // Clears lengths left from an earlier value that had more parts.
    m_lengths.fill(Length());
    for (int i = 0; i < std::min(partCount(), static_cast<int>(m_lengths.size())); ++i) {
        Length& l = m_lengths[static_cast<size_t>(i)];
        l.ok = CssFilesUnit::parseLength(part(i), l.number, l.unit);
    }
}

// Text without a colon is taken as a name with an empty value. An empty name is dropped silently,
// an unknown one is reported.
TNamedValue* TNamedValues::addDeclaration(const QString& text, bool replace)
{
    QString t = text;
    while (!t.isEmpty() && (t.back().unicode() < 32 || t.back() == u';'))
        t.chop(1);
    // The first colon separates, so later ones belong to the value, as in content: "a:b".
    const qsizetype colon = t.indexOf(u':');
    const QString name = BasicsUnit::trimBlanks(colon < 0 ? t : t.left(colon));
    if (name.isEmpty())
        return nullptr;
    const TCssProperty code = CssFilesUnit::propertyCode(name);
    if (code == cssUnknown) {
        TErrorList::addError(m_errors, rUnknownStyle, QStringLiteral("Unknown style: ") + name);
        return nullptr;
    }
    TNamedValue value;
    value.code = code;
    value.name = name;
    value.setValue(colon < 0 ? QString() : t.mid(colon + 1));
    // Replacing keeps the declaration's place in the list and compares codes, so "Width" replaces
    // "width". Without it duplicates stay in order, and a reader that runs through the list ends
    // up with the last.
    if (replace) {
        for (TNamedValue& existing : m_values)
            if (existing.code == code) {
                existing = std::move(value);
                return &existing;
            }
    }
    m_values.push_back(std::move(value));
    return &m_values.back();
}

void TNamedValues::addNamedValues(const QString& text, bool replace)
{
    if (!m_errors)
        missingErrorList("TNamedValues.addNamedValues()");
    // Empty pieces arise from a closing or doubled semicolon and are passed over.
    for (const QString& piece : text.split(u';')) {
        const QString declaration = BasicsUnit::trimBlanks(piece);
        if (!declaration.isEmpty())
            addDeclaration(declaration, replace);
    }
}

void TStyleRule::defineDeclaration(const QString& text)
{
    if (!m_errors)
        missingErrorList("TStyleRule.defineDeclaration()");
    declarations = std::make_unique<TNamedValues>(m_errors);
    // Replacement is on, so of two declarations for one property in a block the later one counts.
    declarations->addNamedValues(text, true);
    if (declarations->count() == 0)
        declarations.reset();
}

// ------------------------------------------------------------------------------------------ selectors

bool TOneElemSelector::matchesElement(const TXmlElement* element) const
{
    // Of the states only emptiness is known on paper: a template marks a field that may stay empty by it.
    if (pseudoClass == "empty" || pseudoClass == "not(:empty)") {
        // Whatever is not a start tag counts as empty. A start tag is empty when its end tag has
        // the next index: 7 and 8 are empty, 7 and 9 have something between them. A start tag
        // without a partner is not.
        const bool empty =
            element->kind != tStartTag || (element->endPartner && element->endPartner->index() == element->index() + 1);
        // The two states are opposites, so the one comparison serves both.
        if (empty != (pseudoClass == "empty"))
            return false;
    } else if (!pseudoClass.isEmpty()) {
        // Rules for states such as :hover therefore do not apply at all.
        return false;
    }
    if (!tag.isEmpty() && tag != element->lowerName)
        return false;
    // Kept static so that testing many elements against many rules does not build the names again.
    static const QByteArray classAttribute("class");
    static const QByteArray idAttribute("id");
    if (!cssClass.isEmpty() && cssClass != element->getAttribute(classAttribute, true))
        return false;
    if (!id.isEmpty() && id != element->getAttribute(idAttribute, true))
        return false;
    return true;
}

bool TErbfolgeSelectors::matches(const TXmlElement* element, const QByteArray& pseudoElement) const
{
    // The last selector has to fit the element itself and carry exactly the pseudo-element asked
    // for. A chain ending in "td::before" thus stays away from the cell's own style.
    if (selectors.empty() || selectors.back().pseudoElement != pseudoElement ||
        !selectors.back().matchesElement(element))
        return false;
    const TXmlElement* matched = element;
    for (auto it = selectors.rbegin() + 1; it != selectors.rend(); ++it) {
        const TXmlElement* ancestor = matched->parent;
        // Taking the nearest fitting ancestor is enough for a descendant chain, as it leaves the
        // most ancestors for the selectors further left. matches() refuses a selector with a
        // pseudo-element, so one in the middle of a chain makes it fail.
        while (ancestor && !it->matches(ancestor))
            ancestor = ancestor->parent;
        if (!ancestor)
            return false;
        matched = ancestor;
    }
    return true;
}

// Cuts each piece from its end: "td.sum:empty::after" yields the pseudo-element "after", the state
// "empty", the class "sum" and the tag "td". The pseudo-element must go first, or its colon would
// be taken for the start of a state.
void TMultipleSelectors::parse(const QString& text)
{
    for (const QString& alternative : text.split(u',')) {
        const QString trimmed = BasicsUnit::trimBlanks(alternative);
        if (trimmed.isEmpty())
            continue;
        TErbfolgeSelectors chain;
        for (const QString& piece : splitAtBlanks(trimmed)) {
            TOneElemSelector s;
            QString rest = piece;
            // "::after" and the older ":after" name the pseudo-element; it ends the selector.
            static const QRegularExpression pseudoElement(QStringLiteral("::?(before|after)$"),
                                                          QRegularExpression::CaseInsensitiveOption);
            if (const QRegularExpressionMatch m = pseudoElement.match(rest); m.hasMatch()) {
                s.pseudoElement = m.captured(1).toLower().toUtf8();
                rest.truncate(m.capturedStart());
            }
            const qsizetype colon = rest.indexOf(u':');
            if (colon >= 0) {
                // Cutting at the first colon keeps "not(:empty)" whole, which is the spelling
                // matchesElement compares with.
                s.pseudoClass = rest.mid(colon + 1).toLower().toUtf8();
                rest = rest.left(colon);
            }
            const qsizetype dot = rest.indexOf(u'.');
            if (dot >= 0) {
                s.cssClass = rest.mid(dot + 1).toUtf8();
                rest = rest.left(dot);
            }
            if (rest.startsWith(u'#') && rest.size() > 1)
                s.id = rest.mid(1).toUtf8();
            else
                s.tag = rest.toUtf8();
            chain.selectors.push_back(std::move(s));
        }
        if (!chain.selectors.empty())
            chains.push_back(std::move(chain));
    }
}

bool TMultipleSelectors::matches(const TXmlElement* element, const QByteArray& pseudoElement) const
{
    for (const TErbfolgeSelectors& chain : chains)
        if (chain.matches(element, pseudoElement))
            return true;
    return false;
}

// ------------------------------------------------------------------------------------------ sheets

void TStyleFile::parseCssText(const QString& text)
{
    if (!m_errors)
        missingErrorList("TStyleFile.parseCssText()");
    // In p{color:red} the brace at 1 gives the selector "p" and a block start of 2. The closing
    // brace at 11 then cuts out nine characters, "color:red", and the next selector starts at 12.
    // A block start of -1 means that no block is open.
    bool inQuotes = false;
    qsizetype selectorStart = 0;
    qsizetype blockStart = -1;
    QString selectorText;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (inQuotes) {
            // Braces inside double quotes belong to a value and must not open or close a block.
            continue;
        } else if (c == u'{') {
            selectorText = text.mid(selectorStart, i - selectorStart);
            blockStart = i + 1;
        } else if (c == u'}') {
            if (blockStart >= 0) {
                auto rule = std::make_unique<TStyleRule>(m_errors);
                rule->selectors.parse(selectorText);
                // Without a selector the block is not read either, so its unknown names go
                // unreported.
                if (!rule->selectors.chains.empty()) {
                    rule->defineDeclaration(text.mid(blockStart, i - blockStart));
                    // The rule is kept even when its block yielded nothing; readers have to expect
                    // null declarations.
                    m_rules.push_back(std::move(rule));
                }
            }
            blockStart = -1;
            selectorStart = i + 1;
        }
    }
}

TStyleFile* TStyleFiles::addStyleFile()
{
    // The list owns the file. Because it holds pointers, the returned address stays good when more
    // files are added.
    m_files.push_back(std::make_unique<TStyleFile>(m_errors));
    return m_files.back().get();
}
