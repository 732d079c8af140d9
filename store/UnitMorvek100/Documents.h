#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>

// Printed forms as files: the documents folder with one sub-folder per year, the names of new document files,
// finding a document again by its GUID, the running form number shared by all workstations, the form
// templates chosen per kind of handover, and the fields printed on lending documents.
namespace UnitMorvek100 {

// The setting "DocPath" as the main window read it at start (with a trailing delimiter); '' when not set.
inline QString DocPathSetting;
// Template files per slot; slot 0 stays empty (no template).
inline std::array<QString, 6> FormTemplateFiles;

// "DocPath", else the data folder + "Documents/"; '' when neither is known.
QString getDocumentsFolder();
// The documents folder + name + delimiter; '' for an empty name, without documents folder, or (with create)
// when the folder cannot be made.
QString getDocumentsSubfolder(const QString& name, bool create);
// The current year's folder, or its " attached files" folder.
QString getYearDocumentsFolder(bool attached, bool create);
// "yyyy-mm-dd hh.nn #text1 text2 {GUID}.pdf" (or ".docx") in the year folder of date. A null date becomes now,
// a null GUID a new one; the caller's variables receive them. '' when the year folder cannot be made.
QString makeDocumentFileName(const QString& text1, const QString& text2, QDateTime& date, QUuid& guid, bool docx);
// The first file whose name ends in guidText + "." + extension in the documents sub-folder folder1, else
// folder2; '' when none is found or guidText is not a braced GUID. With showMessage a miss is reported.
QString findDocumentFile(const QString& guidText, const QString& folder1, const QString& folder2, bool showMessage);

// The next running form number from the data file's settings record; with commit it is used up. 0 when write
// access, the settings record or its lock is refused, or the new number could not be saved.
int64_t nextFormSeqNo(bool commit);
// At least four digits ("0007"); '' for n <= 0.
QString formatSeqNo(int64_t n);

// Fills the empty slots 1 to 5 from the settings "FormTemplate1" to "FormTemplate5" of the data folder's
// (source set) or the program's ini file, relative paths taken against the program's ini file's folder.
void loadFormTemplateSettings(bool source);
// The template of the slot for a record class and transfer kind; '' when unset or the file is missing.
QString getFormTemplateFile(int recordClass, int transferKind);
// The ";"-separated field codes printed on lending control documents.
QString getLendPrintFields();
// The stored setting alone; '' when none is stored.
QString getStoredLendPrintFields();

} // namespace UnitMorvek100
