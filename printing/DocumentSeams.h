#pragma once

#include <QString>
#include <functional>
#include <memory>

class TTable;

// Word documents and signature pads are separate programs; the print flow reaches them through these
// interfaces, which the Word and signature-pad layers install. Until then Word cannot start and no pad is
// available.

// An opened copy of a Word template.
class TWordDocument
{
public:
    virtual ~TWordDocument() = default;
    virtual bool contains(const QString& token) = 0;
    virtual void replaceAll(const QString& token, const QString& value) = 0;
    // The table in place of the first occurrence of token.
    virtual bool insertTable(const QString& token, const TTable& table) = 0;
    // format: 16 Word document, 17 PDF.
    virtual bool saveAs(const QString& path, int format) = 0;
};

class TWordAutomation
{
public:
    virtual ~TWordAutomation() = default;
    virtual std::unique_ptr<TWordDocument> open(const QString& path) = 0;
    // Why the last open failed, in the user's language; '' when nothing more is known.
    virtual QString refusal() const { return {}; }
};

namespace DocumentSeams {

inline constexpr int WordFormatDocx = 16;
inline constexpr int WordFormatPdf = 17;

using WordStarter = std::function<std::unique_ptr<TWordAutomation>()>;
void setWordStarter(WordStarter starter);
// Null when Word cannot be started.
std::unique_ptr<TWordAutomation> startWord();

class SignaturePad
{
public:
    virtual ~SignaturePad() = default;
    virtual bool isAvailable() = 0;
    // The pad program the settings name but this computer lacks; '' when none is named or one is found.
    virtual QString missingProgram() { return {}; }
    // True when the pad program was started on the PDF.
    virtual bool sign(const QString& pdfFile, const QString& signatureSet, bool atOnce) = 0;
};
// Not owned; null: no pad.
void setSignaturePad(SignaturePad* pad);
SignaturePad* signaturePad();

} // namespace DocumentSeams
