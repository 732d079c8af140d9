#pragma once

#include "platform/DesktopServices.h"

#include <QString>

// Documents reach the desktop here, whoever made them: a linked file, a kept receipt, a history or inventory file.
namespace OpenDocumentUnit {

// Opens a document with the desktop's program for it, judged as it was opened (platform::handOverDocument): a linked
// file as itself when it is still the file judged, so that what the user changes in it is kept, else a private
// read-only copy in the instance's temporary folder, which the user is told of; a document the program made always
// as such a copy. A file the desktop would run instead (a program, a script, a launcher, a runnable archive, an
// installer) is refused with a message that says what it was taken for; so are files that are no plain files. When
// the desktop has no program for it the user is told so too, unless nothingOpensIt is given: the caller then says
// it where it shows the document's fate (the after-output window). False when it was refused or nothing opened it.
bool openDocument(const QString& path, platform::TDocumentOrigin origin, bool* nothingOpensIt = nullptr);
// The same without any message.
platform::TDocumentHandOver handOverDocument(const QString& path,
                                             platform::TDocumentOrigin origin = platform::TDocumentOrigin::Linked);
// What the user is told when no program on this computer opens the file (or shows the folder), and the message that
// tells it.
QString nothingOpensText(const QString& path);
void tellNothingOpens(const QString& path);

} // namespace OpenDocumentUnit
