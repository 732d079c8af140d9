#pragma once

#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>

// One HTML-to-PDF job for the program's own layout engine.
class TRenderOrder
{
public:
    // Renders html into pdfStream and sets errorText; a code of rOk or lower is success. On failure pdfStream
    // is left as it was.
    TResultRec execute();
    // Writes pdfStream through a temporary file beside the target and a rename, so a failed write leaves an
    // existing file as it was; false for an empty name or no PDF. Only a replacement waits for the disk: a
    // new PDF lost in a crash is printed again from its booking.
    bool saveToFile(const QString& fileName) const;

    QByteArray html; // UTF-8
    bool landscape = false;
    int32_t marginTop = 0; // millimetres
    int32_t marginRight = 0;
    int32_t marginBottom = 0;
    int32_t marginLeft = 0;
    // Pictures and style sheets are read only from these folders.
    QStringList allowedFolders;
    // A run that takes longer ends with an error and no PDF; 0 means no limit.
    std::chrono::milliseconds timeLimit{0};
    // Told the pages painted of all (0 of 0 while the layout runs); false stops the run: an error, no PDF, and
    // cancelled set.
    std::function<bool(int done, int all)> progress;
    bool cancelled = false;
    QByteArray pdfStream;
    QString errorText;
    // What the user is told even when the PDF was made (pictures left out, and why), each once, in the user's
    // language; the same lines stand in errorText.
    QStringList notes;
};

namespace RenderOrderUnit {
// What the user is told of letters that no installed face has and that a document therefore lacks; the same text
// for every way a document is made. Empty when there are none.
QString lettersLeftOutNote(const QString& text);
} // namespace RenderOrderUnit
