#pragma once

#include <QString>

namespace LngUnit {

// The line break a shown text needs: a message dialog takes "\r", a label, text area or file line takes "\n".
enum class LineBreak
{
    Cr,
    Lf
};

// A text with its stored "#13#" markers turned into the given line break. For "\n" the "\r" that the
// numbered-text lookups already put in their texts becomes "\n" too, since a label shows a "\r" as nothing.
QString withLineBreaks(QString text, LineBreak lineBreak);

} // namespace LngUnit
