#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class TTable;

namespace DocxUnit {
class TDocxDocument;
}

namespace WordDocOLEUnit {

// The office program that converts documents: a LibreOffice "soffice" (named in the machine-level settings
// file "ExternalPrograms.ini", section [soffice], ProgramPath; else found on the PATH) and the private
// profile folder its runs use. The profile goes with the object.
class TOfficeApp
{
public:
    explicit TOfficeApp(QString program) : m_program(std::move(program)) {}
    ~TOfficeApp();
    TOfficeApp(const TOfficeApp&) = delete;
    TOfficeApp& operator=(const TOfficeApp&) = delete;

    const QString& program() const { return m_program; }
    // Made on first use in the instance's private temporary folder; '' when none could be made.
    QString profileFolder();
    // Converts input into outFolder as format ("pdf", "docx"); the file written there, or '' on failure.
    QString convert(const QString& input, const QString& format, const QString& outFolder);

private:
    QString m_program;
    QString m_profile;
};

enum Availability : int
{
    waUnknown = 0,
    waUnavailable = 1,
    waAvailable = 2,
};

// Probes the office program once per run; later calls answer from the remembered state.
bool isWordAvailable();
int availability();
// With keep on, the office application (its profile) is handed from document to document; off removes the
// kept one. At program end it is removed too.
void setKeepWordRunning(bool keep);
bool keepWordRunning();
// Whether a kept application is waiting for the next document.
bool hasKeptApplication();
// Time limit of one office run, from the machine-level settings (default 120 s).
int timeLimitSeconds();
// Installs the office layer as the print flow's Word (DocumentSeams).
void installWordStarter();
// Forgets the probe and any kept application (tests).
void resetForTests();

} // namespace WordDocOLEUnit

// One Word document, as the receipt output drives it: open a copy of a template, find and replace its
// placeholders, put a table in place of one, save as Word document (16) or PDF (17). Errors answer False.
class TWordOLE
{
public:
    TWordOLE();
    ~TWordOLE();
    TWordOLE(const TWordOLE&) = delete;
    TWordOLE& operator=(const TWordOLE&) = delete;

    QString fileName;

    bool startWord();
    bool openDocument(const QString& fileName, bool readOnly);
    bool saveAs(const QString& fileName, uint8_t fileFormat);
    bool findText(const QString& text);
    bool replaceAll(const QString& findText, const QString& replaceText);
    // At the text findText selected last; True for no table.
    bool insertTable(const TTable* table);

    bool hasApplication() const { return m_app != nullptr; }
    bool hasDocument() const { return m_doc != nullptr; }
    DocxUnit::TDocxDocument* document() const { return m_doc.get(); }
    // Why the last openDocument refused the document's content, in the user's language; '' otherwise.
    const QString& refusal() const { return m_refusal; }

private:
    void closeDocument();
    std::unique_ptr<WordDocOLEUnit::TOfficeApp> m_app;
    std::unique_ptr<DocxUnit::TDocxDocument> m_doc;
    QString m_selection;
    QString m_workFolder;
    QString m_refusal;
};
