#pragma once

#include "platform/DesktopServices.h"

#include <QString>

// Documents reach the desktop here, whoever made them: a linked file, a kept receipt, a history or inventory file.
namespace OpenDocumentUnit {

// Opens a document with the desktop's program for it, judged as it was opened (platform::handOverDocument): the file
// itself when it is still the file judged, so that what the user changes in it is kept, else a private read-only
// copy in the instance's temporary folder, which the user is told of. A file the desktop would run instead (a
// program, a script, a launcher, a runnable archive, an installer) is refused with a message that says what it was
// taken for; so are files that are no plain files. False when it was refused or nothing opened it; nothingOpensIt,
// when given, tells the latter: it was handed over and the desktop has no program for it, which the caller says.
bool openDocument(const QString& path, bool* nothingOpensIt = nullptr);
// The same without any message.
platform::TDocumentHandOver handOverDocument(const QString& path);

} // namespace OpenDocumentUnit
