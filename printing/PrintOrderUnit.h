#pragma once

#include "foundation/ErrorUnit.h"
#include "foundation/OwnedObjectUnit.h"
#include "foundation/TypesUnit.h"
#include "printing/PrintTemplatesUnit.h"
#include "store/PrintedDocument.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <functional>

class TTable;
class TDoneTransfersList;

// The values a template's placeholders ask for ("<!doc.title />" and the like).
class TValuesSampler : public TOwnerObject
{
public:
    TValuesSampler() = default;
    ~TValuesSampler() override;

    // The running document number with four digits when one was drawn, else "handover.documentnumber".
    static void getDocumentNumber(const TValuesSampler* sampler, QString& text);
    // name in lower case; attributes are the tag's "name=value" lines or null. rOk when served, rUnknownName
    // for an unknown tail of "list", "now" or "doc". Draws (and commits) a document number on first demand.
    TStandardResult getValue(const QString& name, const QStringList* attributes, QString& value);

    // Adopted tables are freed with the sampler; others are only referenced.
    void setListTable(TTable* table, bool owned);
    TTable* listTable() const { return m_listTable; }

    QString title;
    int64_t mainId = 0;
    TLargeRelatedItemsArray ids{};
    QStringList values;
    QStringList extraValues;
    bool sampleMode = false;
    // The values go into HTML: record and setting texts are escaped and "doors" joins its lines with "<br>".
    // Cleared for Word documents.
    bool doorsAsHtml = false;
    int32_t documentNumber = 0;

private:
    TStandardResult servedValue(const QString& head, const QString& tail, const QString& name,
                                const QStringList* attributes, QString& value);
    TTable* m_listTable = nullptr;
};

// One print or export: what it is about, its template, the user's choices and what became of the output.
class TPrintOrder : public TPrintedDocument
{
public:
    TPrintOrder();
    ~TPrintOrder() override;

    TValuesSampler* getSampler();
    TValuesSampler* sampler() const { return m_sampler; }
    void setListTable(TTable* table, bool owned);
    // Adopts the executed transfers the print documents.
    void setTransfers(TDoneTransfersList* list, bool owned);
    TDoneTransfersList* transfers() const { return m_transfers; }
    void getMargins(TPrintMargins& margins) const;
    // The signed copy (name + ".out.pdf") once a signature program wrote it, else the PDF; '' without one.
    void getOutputFileName(QString& name) const;
    // A new temporary file name in the instance folder becomes the PDF name, deleted at program end at the
    // latest; False when none can be had.
    bool giveTemporaryFileName(const QString& extension);
    // Makes sure the output has a file name, a temporary one when none was given. A temporary name ends in the
    // output's extension (with its dot): one left from an earlier output of another kind (a sample PDF before a
    // Word document) gives way to a new name, and its file is deleted. False when no name can be had.
    bool prepareOutputFileName(const QString& extension);
    // The title of the chosen entry and the day (FileCtrl2::proposedOutputName); without a title the document name.
    QString proposedDocumentName() const;

    QString printedDocumentNumber() const override;
    QDateTime printedTime() const override { return outputTime; }
    QUuid printedGuid() const override { return documentGuid; }
    TransferModeType printedKind() const override { return transferMode; }
    // A spreadsheet export rather than a print; the busy messages word themselves by it.
    bool exporting() const { return fileKind == 1; }

    uint8_t dsKind = 0;
    TransferModeType transferMode = tmNone;
    uint8_t choice = 0;
    bool holdingsOverview = false;
    TTemplateSolutionRec templateSolution;
    bool landscape = false;
    int32_t fileKind = 0; // 1 spreadsheet, 2 Word document, 3 PDF
    bool signWithPad = false;
    bool signAtOnce = false;
    bool hasImages = false;
    std::function<void(TPrintOrder&)> printRoutine;
    // What the output is, for a choice of the print window (a list's title). The name proposed for a PDF or a
    // spreadsheet of it is this title and the day, whichever way it is put out.
    std::function<QString(int choice)> documentTitle;
    QUuid documentGuid;
    QDateTime outputTime;
    bool marginsSet = false;
    QString headerSpacing = QStringLiteral("2");
    QString footerSpacing = QStringLiteral("2");
    QString headerLeft = QStringLiteral("[title]");
    QString headerRight = QStringLiteral("[date]");
    QString footerRight = QStringLiteral("[page]/[topage]");
    int32_t purpose = 0; // 3: sample print of the template editor
    int32_t afterOutput = 0;
    QString documentName;
    QString exportFileName;
    QString pdfFileName;
    bool pdfIsTemporary = false;
    // Told how far the PDF is made (pages done of all, 0 of 0 while that is unknown); false stops it, and then
    // no PDF is written and cancelled is set.
    std::function<bool(int done, int all)> progress;
    bool cancelled = false;
    // The output file could not be written (its folder refused it, or the writer failed), and the user was told
    // so: no second box follows, and a run of outputs stops instead of failing once per document.
    bool outputNotWritten = false;
    // What the last output tells the user though it was made (pictures left out, and why), and what of it was
    // told already: a run of documents from one template says it once.
    QStringList outputNotes;
    QStringList notesTold;

private:
    TValuesSampler* m_sampler = nullptr;
    TDoneTransfersList* m_transfers = nullptr;
};

namespace PrintOrderUnit {

inline constexpr int fkSpreadsheet = 1;
inline constexpr int fkWord = 2;
inline constexpr int fkPdf = 3;
inline constexpr int SamplePurpose = 3;

// The style sheet of "doc.css" and of the built-in list template, lines ended by CR LF.
QString defaultStyleSheet();
// A record's or setting's text as a document's line holds it: where it has letters that run right to left or marks
// that set a direction, in a left-to-right isolate of its own, with every embedding, override and isolate it opens
// ended inside it and every end mark that would end what it did not open left out; any other text as it is.
QString isolatedValue(const QString& value);
// The tag's attributes for the list table's opening tag: name="value" pairs, values form-encoded.
QString formEncodedAttributes(const QStringList& attributes);

} // namespace PrintOrderUnit
