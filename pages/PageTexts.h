#pragma once

#include "foundation/LngLineBreaks.h"

#include <QString>
#include <initializer_list>

class TMLStringList;

// The numbered texts of a page's section of the language file, with their German defaults.
namespace PageTexts {

struct TSectionText
{
    int number;
    const char* text; // UTF-8
};
// A section's German default texts by number, entry 0 the section's name; made once, kept for the run.
const TMLStringList* newSectionTexts(std::initializer_list<TSectionText> texts);
// A numbered text of a section in the current language, "#13#" the line break a message takes unless told.
QString sectionText(const TMLStringList* section, int number, LngUnit::LineBreak lineBreak = LngUnit::LineBreak::Cr);

} // namespace PageTexts
