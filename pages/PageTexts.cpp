/*
 * Builds a page's list of numbered German default texts from UTF-8 literals and looks up single
 * texts by number, turning their line break marks into the kind the caller wants.
 */
#include "pages/PageTexts.h"

#include "foundation/LngUnit.h"

namespace PageTexts {

// Each call allocates another list, so a page should call it once and keep the pointer.
const TMLStringList* newSectionTexts(std::initializer_list<TSectionText> texts)
{
    TMLStringList* list = LngUnit::newMLStringList(langGerman);
    for (const TSectionText& t : texts)
        LngUnit::mlAddString(list, QString::fromUtf8(t.text), t.number);
    return list;
}

QString sectionText(const TMLStringList* section, int number, LngUnit::LineBreak lineBreak)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(section, number).text, lineBreak);
}

} // namespace PageTexts
