#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// Signature pads: a pad maker's signing program is started on a PDF and writes the signed copy beside it as
// the PDF's name followed by ".out.pdf". Four program slots, each named only in the machine-level settings
// file "ExternalPrograms.ini" (never in the data file or the data folder):
//   [SignaturePad1] Program=, SetsFolder= (below the user's documents folder: the signature sets; default
//                   "SignaturePad1/SignatureSets")
//   [SignaturePad2] Program=, JobFolder= (below the user's local application data: the job file; default
//                   "SignaturePad2")
//   [SignaturePad3] Program=
//   [SignaturePad4] Program=
namespace SignaturePadUnit {

// Slot flags, and the pad choice: 0 none, 1 the first slot found (in the order 1, 2, 3, 4), 2 slot 2 only,
// 3 slot 1 only, 4 slot 3 only, 5 slot 4 only.
enum : uint32_t
{
    PadSlot1 = 8,
    PadSlot2 = 4,
    PadSlot3 = 16,
    PadSlot4 = 32,
};

int padChoice();
void setPadChoice(int choice);

// The flags of the slots whose program is found for the choice.
uint32_t padFlags(int choice);
bool isSignaturePadAvailable();
// The program the settings name for the current choice when none of its programs is found ('' when one is
// found or none is named), so that a user is told which program is missing instead of that no pad is set up.
QString missingProgram();
// Starts the first program of the current choice's flags on pdfFile; the set name and autoStart matter to
// slot 1 only. True when the program was started.
bool signPdf(const QString& pdfFile, const QString& signatureSetName, bool autoStart);

// A slot's program when its settings name an executable file; found paths are kept for the run, a failed
// search is repeated next time. slot 1 to 4.
QString findProgram(int slot);
// The arguments each slot's program gets, one by one.
QStringList slot1Arguments(const QString& pdfFile, const QString& setFile, bool autoStart);
QStringList slot2Arguments(const QString& jobFile);
// The set file for slot 1: "Morvek <set name>.sss" in the sets folder, else "Morvek.sss" there (written from
// the default set when missing); '' without a sets folder or when it cannot be written.
QString signatureSetFile(const QString& signatureSetName);
// The job file of slot 2 for a PDF.
QByteArray jobText(const QString& pdfFile);
// JSON string escaping of UTF-8 bytes; the slash only with escapeSlash.
QByteArray jsonEscape(const QByteArray& utf8, bool escapeSlash);

// Installs the pads as the print flow's signature pad (DocumentSeams).
void installSignaturePad();
// Tests: the user's documents and local application-data folders ('' restores the system's); forgets found
// programs.
void setUserFoldersForTests(const QString& documents, const QString& localData);
void resetForTests();

} // namespace SignaturePadUnit
