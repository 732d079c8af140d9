#pragma once

#include "foundation/SLUnit.h"

// Only the import and journal readers take in text files of other programs: kept apart from SLUnit.h, which
// nearly every unit includes.
namespace SLUnit {

// Loads a text file another program wrote (a file to import, a journal edited elsewhere) as UTF-8 lines: read as
// UTF-8 when it is valid UTF-8, with or without its mark, else in the system ANSI code page, and as UTF-16 LE by
// its mark; LF, CR LF and CR end a line alike. The list is cleared first. Answers as loadFileToStringlist.
TStandardResult loadOtherProgramsFile(const QString& name, TQStringList* list);

} // namespace SLUnit
