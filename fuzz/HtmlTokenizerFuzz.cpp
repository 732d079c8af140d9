// Any bytes: tokenizing, pairing end tags, decoding references, linking parents and the structure check.
#include "fuzz/FuzzSupport.h"
#include "printing/renderer/HtmlUnit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    morvek::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = morvek::fuzz::bytes(data, size);
    THtml html;
    html.parseHtml(text);
    if (TXmlList* list = html.elementList())
        for (int32_t i = 0; i < list->count(); ++i) {
            TXmlElement* e = list->at(i);
            (void)XmlAsListUnit::decodeCharacterReferences(e->text);
            (void)e->getAttribute("style", true);
        }
    return 0;
}
