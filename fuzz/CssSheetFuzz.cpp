// Any text as a style sheet and as a style attribute, its declarations parsed as values and applied to the
// block and text styles of an element it matches.
#include "fuzz/FuzzSupport.h"
#include "printing/renderer/HtmlUnit.h"
#include "printing/renderer/OutputAdapterForCanvasUnit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    morvek::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bytes that are not UTF-8 become replacement characters here, so the parsers get a valid
    // string for any input.
    const QString css = QString::fromUtf8(morvek::fuzz::bytes(data, size));
    THtml html;
    // The document is fixed, with a class on two nested elements, so that selectors by tag, by
    // class and by descent all have something to match.
    html.parseHtml("<html><head></head><body><div class=\"a\"><p class=\"b\">x</p></div></body></html>");
    html.loadStyleSheets();
    html.styleFiles()->addStyleFile()->parseCssText(css);
    TOutputAdapter adapter;
    TCssContext context;
    // Fixed reference sizes, so that the same input gives the same result in each run.
    context.resolution = 72;
    context.referenceWidth = 500;
    context.emBase = 8;
    TXmlList* list = html.elementList();
    for (int32_t i = 0; i < list->count(); ++i) {
        TXmlElement* e = list->at(i);
        if (e->kind != tStartTag)
            continue;
        html.computeMatchedStyles(e);
        // An element that no rule matched may have no style list. It gets an empty one, so the
        // input is still applied to it as a style attribute.
        if (!e->matchedStyles)
            e->matchedStyles = std::make_unique<TNamedValues>(html.errorList());
        e->matchedStyles->addNamedValues(css, true);
        TTextStyle text;
        OutputAdapterForCanvasUnit::setBodyTextDefaults(text, adapter.fontStore());
        OutputAdapterForCanvasUnit::applyTextStyle(e->matchedStyles.get(), context, html.errorList(), text);
        TBlockStyle block;
        OutputAdapterForCanvasUnit::applyBlockStyle(e->matchedStyles.get(), context, html.errorList(), block);
        // Each value goes through the size, colour and length parsers whatever its property is
        // called, so they also meet values that the style functions would not pass them.
        for (const TNamedValue& v : e->matchedStyles->values()) {
            (void)CssFilesUnit::parseSizeValue(v.value, context);
            TCssColor colour;
            CssFilesUnit::parseColor(v.value, colour);
            double number = 0;
            TCssUnit unit = cuNone;
            int points = 0;
            if (CssFilesUnit::parseLength(v.value, number, unit))
                CssFilesUnit::toPoints(number, unit, context, points);
        }
    }
    return 0;
}
