#pragma once

#include "foundation/ListUnit.h"
#include "store/UnitMorvek100/RecordLookups.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class TMiniDB;
class TTableCol;
class TTableCols;
class TWStringList;

// One line of the field dictionary: a field of a record class as lists, exports, imports and prints know it.
class TField : public TObject
{
public:
    uint16_t id = 0;
    uint8_t classNo = 0;
    uint8_t refClass = 0;
    bool obsolete = false;
    bool readOnly = false;
    bool writeOnly = false;
    bool isVirtual = false;
    QString fieldText; // German display name
    QString caption;   // German; translated when shown
    QString dbField;   // data-file key, or "(" computed value ")"
    QString check;
    QString docVar;
    QString dataSet;  // lower case
    QString name;     // lower case, short name within the data set
    QString fullName; // dataSet + "." + name
};

// The dictionary. Entry 0 is a placeholder; lookups start at entry 1 and answer nullptr when nothing matches.
class TFields : public TTypedList<TField>
{
public:
    TField* findById(int id) const;
    // Exact comparisons.
    TField* findByName(const QString& fullName) const;
    TField* findByClassAndName(int classNo, const QString& name) const;
    // The key in any case, bare or in parentheses.
    TField* findByDbField(int classNo, const QString& key) const;

    // Adds the translated caption of each field of the class (0: all classes) with the field as the line's
    // object; flagged fields only when their kind is asked for. Answers the number of lines added.
    int listFieldsOfClass(int classNo, bool withObsolete, bool withWriteOnly, bool withVirtual, bool withReadOnly,
                          TWStringList& strings) const;
};

// The program's dictionary, filled by the first successful LoadFieldsCsv.
TFields& Fields();

// Fills the dictionary from "System/Fields.csv" below the base folder, once. Quiet mode writes problems to the
// error log instead of showing them.
bool LoadFieldsCsv(TFields& fields, bool quiet);

namespace ListFieldsUnit {

// Record ids by record class, as prints know them for the record being printed.
using TContextRecords = std::array<int64_t, 256>;

// The record class of a data-set name ("doors.x" -> 3); 0 for none.
int dataSetClass(const QString& name);

// Values of computed fields that other store units own; a value whose source is not installed reads as ''.
enum class ComputedValue
{
    Remark,
    StockText,
    TotalText,
    KeyNames
};
// The naming tells whether the value goes into a list or a document (the held keys a list names are those the
// user sees).
using ComputedValueSource = std::function<QString(TMiniDB& db, int64_t id, UnitMorvek100::TNaming naming)>;
void setComputedValueSource(ComputedValue which, ComputedValueSource source);

// Where quiet loading writes its errors (text, detail); the status log until the error log is installed.
using ErrorLogWriter = std::function<void(const QString& text, const QString& detail)>;
void setErrorLogWriter(ErrorLogWriter writer);

// TMiniDB::getValueW's answer read from the record's line without unpacking it: a listing that asks many
// records for a field each parses no whole line.
QString storedValueW(const TMiniDB& db, int64_t id, const QByteArray& key);
// Every record a value reaches through another one (a linked record, the door standing for a key, the held keys)
// passes the naming's gate: a list names only what the user sees, a document every record.
using UnitMorvek100::TNaming;
void getFieldValue(TMiniDB& db, QString& value, int64_t recordId, const QString& dbField, int refClass,
                   TNaming naming);
void fieldValue(TMiniDB& db, const TField* field, QString& value, int64_t recordId, TNaming naming);
// The field's value for the record the context holds at the field's class.
void fieldValueInContext(TMiniDB& db, const TField* field, QString& value, const TContextRecords* context,
                         TNaming naming);
// Dotted names ("door.lock.keysystem") on a record; context may be null.
void resolveFieldValue(TMiniDB& db, QString& value, int64_t recordId, const QString& path,
                       const TContextRecords* context, TNaming naming);
void getValueByName(TMiniDB& db, QString& value, const QString& name, int64_t recordId, const TContextRecords* context,
                    TNaming naming);
// A cell of a listed table: named as a list names.
void getColumnValue(TMiniDB& db, QString& value, const TTableCol* column, int64_t recordId);

// The caption in the user's language: the record-class caption for the name fields, else the field's own.
void fieldCaption(const TField* field, QString& caption, bool plural);

// The column of a dictionary field or of a dotted name, made when missing; nullptr when none can be had.
TTableCol* addColumn(TTableCols& cols, const QString& name, const QString& caption, bool visible);

// The default columns of the lists, built on first use once the dictionary is loaded and kept for the run, their
// captions in the language of the moment; nullptr without a dictionary. Callers never free them.
TTableCols* personListColumns();
TTableCols* keyListColumns();
TTableCols* doorListColumns();
TTableCols* cylinderListColumns();

// The dictionary file's text as the loader reads it; '' when there is none.
void fieldsCsvText(QString& text);
// The path the dictionary is read from.
QString fieldsCsvPath();

// Empties the dictionary and forgets the default column lists (for a new start in tests).
void resetDictionary();

} // namespace ListFieldsUnit
