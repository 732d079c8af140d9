#pragma once

#include "foundation/ErrorUnit.h"
#include "printing/renderer/CssTypesUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class TXmlElement;

enum TCssProperty : int
{
    cssUnknown = 0,
    cssTextAlign = 1,
    cssVerticalAlign,
    cssBoxSizing,
    cssWidth,
    cssMaxWidth,
    cssMinWidth,
    cssHeight,
    cssBorder,
    cssBorderStyle,
    cssBorderColor,
    cssMargin,
    cssMarginTop,
    cssMarginRight,
    cssMarginBottom,
    cssMarginLeft,
    cssBorderWidth,
    cssBorderTop,
    cssBorderRight,
    cssBorderBottom,
    cssBorderLeft,
    cssPadding,
    cssPaddingTop,
    cssPaddingRight,
    cssPaddingBottom,
    cssPaddingLeft,
    cssDisplay,
    cssFont,
    cssFontFamily,
    cssFontSize,
    cssFontWeight,
    cssFontStyle,
    cssLineHeight,
    cssColor,
    cssBackgroundColor,
    cssBackground,
    cssBorderCollapse,
    cssContent,
};

class TNamedValue
{
public:
    TCssProperty code = cssUnknown;
    QString name;      // as written, trimmed
    QString value;     // trimmed
    QStringList parts; // the value split at blanks; kept only with two or more

    int partCount() const { return parts.isEmpty() ? (value.isEmpty() ? 0 : 1) : static_cast<int>(parts.size()); }
    // Part i; the whole value is part 0 when it has one part.
    QString part(int i) const;
    bool lengthPart(int i, double& number, TCssUnit& unit) const;
    bool devicePart(int i, const TCssContext& context, double& deviceUnits) const;
    void setValue(const QString& text);

private:
    // The first parts read as lengths once, when the value is set: every matching element reads them again,
    // and declarations are copied per element, so the store is a plain array.
    struct Length
    {
        bool ok = false;
        double number = 0;
        TCssUnit unit = cuNone;
    };
    std::array<Length, 4> m_lengths{};
};

class TNamedValues
{
public:
    explicit TNamedValues(TErrorList* errors) : m_errors(errors) {}

    // Every declaration of a ";"-separated text.
    void addNamedValues(const QString& text, bool replace);
    // One "name: value"; the added or replaced declaration, nullptr for an unknown or empty name. The pointer
    // is valid until the list changes.
    TNamedValue* addDeclaration(const QString& text, bool replace);
    void append(const TNamedValue& value) { m_values.push_back(value); }
    void reserve(int count) { m_values.reserve(static_cast<size_t>(count)); }

    int count() const { return static_cast<int>(m_values.size()); }
    const TNamedValue& at(int i) const { return m_values[static_cast<size_t>(i)]; }
    const std::vector<TNamedValue>& values() const { return m_values; }
    TErrorList* errorList() const { return m_errors; }

private:
    TErrorList* m_errors;
    std::vector<TNamedValue> m_values;
};

// One simple selector; each of the texts may be empty.
struct TOneElemSelector
{
    QByteArray id;
    QByteArray tag;
    QByteArray cssClass;
    QByteArray pseudoClass;
    QByteArray pseudoElement; // "before" or "after", lower case

    // The element itself; a selector of a pseudo-element matches no element.
    bool matches(const TXmlElement* element) const { return pseudoElement.isEmpty() && matchesElement(element); }
    // The element, whatever pseudo-element follows.
    bool matchesElement(const TXmlElement* element) const;
};

// A descendant chain, left to right.
struct TErbfolgeSelectors
{
    std::vector<TOneElemSelector> selectors;
    bool matches(const TXmlElement* element) const { return matches(element, QByteArray()); }
    // The pseudo-element of the element (empty for the element itself).
    bool matches(const TXmlElement* element, const QByteArray& pseudoElement) const;
};

// The comma-separated alternatives of one rule.
struct TMultipleSelectors
{
    std::vector<TErbfolgeSelectors> chains;
    void parse(const QString& text);
    bool matches(const TXmlElement* element) const { return matches(element, QByteArray()); }
    bool matches(const TXmlElement* element, const QByteArray& pseudoElement) const;
};

class TStyleRule
{
public:
    explicit TStyleRule(TErrorList* errors) : m_errors(errors) {}
    // Replaces the declarations by those of a declaration block.
    void defineDeclaration(const QString& text);

    TMultipleSelectors selectors;
    std::unique_ptr<TNamedValues> declarations; // nullptr when the block yields nothing

private:
    TErrorList* m_errors;
};

class TStyleFile
{
public:
    explicit TStyleFile(TErrorList* errors) : m_errors(errors) {}
    // Appends the rules found in the text.
    void parseCssText(const QString& text);
    const std::vector<std::unique_ptr<TStyleRule>>& rules() const { return m_rules; }

private:
    TErrorList* m_errors;
    std::vector<std::unique_ptr<TStyleRule>> m_rules;
};

class TStyleFiles
{
public:
    explicit TStyleFiles(TErrorList* errors) : m_errors(errors) {}
    TStyleFile* addStyleFile();
    const std::vector<std::unique_ptr<TStyleFile>>& files() const { return m_files; }
    TErrorList* errorList() const { return m_errors; }

private:
    TErrorList* m_errors;
    std::vector<std::unique_ptr<TStyleFile>> m_files;
};

namespace CssFilesUnit {
TCssProperty propertyCode(const QString& name);
bool parseLength(const QString& text, double& number, TCssUnit& unit);
// Lengths are clamped to the page's scale: no page is a hundred thousand device units (at the engine's 72 dots
// per inch some 35 metres) wide or high, and sums of clamped lengths stay far inside the int range.
inline constexpr double MaxDeviceLength = 100000;
// Fails for an unknown unit, a unit that needs a resolution without one, and a value that is not a number.
bool toDeviceUnits(double number, TCssUnit unit, const TCssContext& context, double& deviceUnits);
bool toPoints(double number, TCssUnit unit, const TCssContext& context, int& points);
// Leaves the colour as it was when the text is not one.
bool parseColor(const QString& text, TCssColor& color);
int parseTextAlign(const QString& text);
int parseVerticalAlign(const QString& text);
TCssBorderStyle parseBorderStyle(const QString& text);
TCssDisplay parseDisplay(const QString& text);
TCssSize parseSizeValue(const QString& text, const TCssContext& context);
// Nearest, ties to even: how stored lengths are rounded. Values beyond a billion are held there and a value
// that is not a number counts as 0, so every stored length is a valid int with room for sums.
int roundStored(double value);
// The text of a content value: its quoted strings with their escapes resolved; what else it names (counters,
// attributes) adds nothing.
QString contentText(const QString& value);
} // namespace CssFilesUnit
