#pragma once

#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TPrintOrder;

// One job for the program's own layout engine: the HTML document, orientation and margins in millimetres;
// the engine answers with the PDF's bytes and its error texts.
struct TOwnEngineJob
{
    QString html;
    bool landscape = false;
    int32_t marginTop = 0;
    int32_t marginRight = 0;
    int32_t marginBottom = 0;
    int32_t marginLeft = 0;
    // As the print order's: pages done of all; false stops the job, which then sets cancelled.
    std::function<bool(int done, int all)> progress;
    bool cancelled = false;
    QByteArray pdf;
    QString errorText;
    // Told to the user though the PDF was made: pictures left out, and why.
    QStringList notes;
};

namespace HtmlToPdfUnit {

// The program's own layout engine renders these jobs; another can stand in (tests), and none restores it.
using OwnEngine = std::function<TResultRec(TOwnEngineJob& job)>;
void setOwnEngine(OwnEngine engine);
TResultRec renderWithOwnEngine(TOwnEngineJob& job);

bool convertHtmlTextToPdf(const QString& html, TPrintOrder* order);
// Each non-empty text is one document; together they become the order's PDF.
bool convertHtmlTextsToPdf(const QStringList& texts, TPrintOrder* order);
// True only when the converter reported success and a complete PDF stands under the order's PDF name.
bool convertHtmlFileToPdf(const QStringList& files, TPrintOrder* order);

// A document holding a long table written in runs (TableUnit::RunMark), as documents of a run each: every one
// reopens the elements open where it begins (with the document's head, the table's head rows and its widths
// row) and closes those open where it ends. A document whose runs cannot be told apart safely stays whole.
QStringList splitIntoRuns(const QString& html);

// A document as the converter is given it: the letters no installed face has (lettersLeftOut) left out, the texts
// that stand right to left isolated as the line orders them.
QString converterText(const QString& html, const QString& lettersLeftOut);

// The wkhtmltopdf program's arguments for one input file written to output.
QStringList programArguments(const TPrintOrder& order, const QString& input, const QString& output);
// The folders the converter may read local files from: the instance temp folder and the data folder.
QStringList allowedFolders();

} // namespace HtmlToPdfUnit
