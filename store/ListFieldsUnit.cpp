/*
 * Turns the field names, dotted paths and list columns of the program into display text for a
 * record. A tab-separated dictionary is read once into the shared table behind Fields(). Paths are
 * then walked from record to record until a field name is left, that name is looked up by class,
 * and getFieldValue reads the stored value or computes it. The default column lists refer to the
 * table's fields, so they load it before they are made and are dropped before it is cleared. Some
 * computed values and the error log come through functions set from outside.
 */
#include "store/ListFieldsUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/StringCodecUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Dialogs.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <memory>

namespace {

// The tab after the last name belongs to the check: a header that goes on as "IDx" does not match,
// while further columns after "ID" may follow freely.
const QString HeaderText = QStringLiteral("Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\t");

// Positions of the items in a dictionary line, in the order of HeaderText. The last two stand
// behind the checked header; a line too short to have them yields empty items, not an error.
enum Column
{
    ColClass,
    ColClassName,
    ColRefClass,
    ColField,
    ColDbField,
    ColCheck,
    ColDocVar,
    ColStatus,
    ColId,
    ColDataSet,
    ColName
};

// Indexed by the number of the ComputedValue, so its values must stay below the array's size. Made
// at the first call, which lets a source be set before anything else here has run.
std::array<ListFieldsUnit::ComputedValueSource, 4>& computedSources()
{
    static std::array<ListFieldsUnit::ComputedValueSource, 4> sources;
    return sources;
}

ListFieldsUnit::ErrorLogWriter& errorLogWriter()
{
    static ListFieldsUnit::ErrorLogWriter writer;
    return writer;
}

// Quiet loading reports here instead of in a dialog; with no writer set, the line goes to the
// status log.
void appendErrorLogLine(const QString& text, const QString& detail)
{
    if (const auto& writer = errorLogWriter())
        writer(text, detail);
    else
        TStatusMsgList::addEntry(StatusLog(), 3, rErr, QStringLiteral("ListFieldsUnit.LoadFieldsCsv()"), text, detail);
}

QString computedValue(ListFieldsUnit::ComputedValue which, TMiniDB& db, int64_t id, UnitMorvek100::TNaming naming)
{
    // A source nobody has set counts as an empty value, so a field that depends on it shows blank.
    const auto& source = computedSources()[static_cast<std::size_t>(which)];
    return source ? source(db, id, naming) : QString();
}

// A number of the dictionary within 0..max; anything else is 0.
int numberItem(const QString& text, int max)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 0 && n <= max ? n : 0;
}

// Works on its own copy of the line, which is eaten item by item. The loop stops when the text is
// used up, so readers take items with value(), which gives an empty string past the end.
QStringList lineItems(QString line)
{
    QStringList items;
    while (!line.isEmpty())
        items.append(BasicsUnit::trimBlanks(StringCodecUnit::takeQuotedItem(line, QLatin1Char('\t'))));
    return items;
}

// The text of the dictionary file; hadMark tells whether it began with a byte-order mark.
bool readFieldsText(QString& text, bool& hadMark)
{
    text.clear();
    hadMark = false;
    AnsiString bytes;
    TStandardResult result = rOk;
    const FileCtrl2::BOMType mark = FileCtrl2::readTextFileUtf8(bytes, ListFieldsUnit::fieldsCsvPath(), result);
    // An empty file counts as unreadable, so LoadFieldsCsv reports it in the same way as a missing
    // one.
    if (result != rOk || bytes.isEmpty())
        return false;
    // Relies on the order of BOMType: the values from bomUTF8 upward stand for a mark that was
    // found.
    hadMark = mark >= FileCtrl2::bomUTF8;
    text = QString::fromUtf8(bytes.bytes);
    return true;
}

// Builds one field from the items of a line. dataSet is in and out: it carries the data set from
// one line to the next, so lines must be passed in file order with the same variable.
std::unique_ptr<TField> fieldOfLine(const QStringList& items, QString& dataSet)
{
    auto field = std::make_unique<TField>();
    // The limit keeps the cast from wrapping: "300" becomes class 0 here, where a bare cast to
    // eight bits would make it class 44.
    field->classNo = static_cast<uint8_t>(numberItem(items.value(ColClass), 255));
    field->refClass = static_cast<uint8_t>(numberItem(items.value(ColRefClass), 255));
    field->fieldText = items.value(ColField);
    // The caption starts as the German text of the file; fieldCaption translates it each time it
    // is asked for.
    field->caption = field->fieldText;
    field->dbField = items.value(ColDbField);
    field->check = items.value(ColCheck);
    field->docVar = items.value(ColDocVar);
    // Searched for words rather than compared, so one item can set several flags: "ReadOnly,
    // Virtual" sets both.
    const QString status = items.value(ColStatus).toLower();
    field->obsolete = status.contains(QLatin1String("obsolete"));
    field->readOnly = status.contains(QLatin1String("readonly"));
    field->writeOnly = status.contains(QLatin1String("writeonly"));
    field->isVirtual = status.contains(QLatin1String("virtual"));
    field->id = static_cast<uint16_t>(numberItem(items.value(ColId), 65535));

    // An empty item keeps the data set of the lines above and "-" ends it. With "Person", "", "-",
    // "" on four lines, the first two fields belong to "person" and the last two to none.
    const QString setItem = items.value(ColDataSet);
    if (setItem == QLatin1String("-"))
        dataSet.clear();
    else if (!setItem.isEmpty())
        dataSet = setItem.toLower();
    field->dataSet = dataSet;
    // A field outside a data set gets no name, so the searches by name cannot find it. Names are
    // stored in lower case because those searches compare exactly.
    if (!dataSet.isEmpty()) {
        field->name = items.value(ColName).toLower();
        if (!field->name.isEmpty())
            field->fullName = dataSet + QLatin1Char('.') + field->name;
    }
    return field;
}

// Cuts the first step off the path and leaves the remainder in it: "door.lock.lockid" returns
// "door" and leaves "lock.lockid".
QString splitHead(QString& path)
{
    QString head = StringCodecUnit::splitAtCharW(path, QLatin1Char('.'));
    head = BasicsUnit::trimBlanks(head);
    path = BasicsUnit::trimBlanks(path);
    return head;
}

// The record the caller has at hand for a class, or 0 without a context or with a class outside
// 1..255. The value functions treat 0 as no record and answer with an empty text.
int64_t contextRecord(const ListFieldsUnit::TContextRecords* context, int recordClass)
{
    return context && recordClass > 0 && recordClass < 256 ? (*context)[static_cast<std::size_t>(recordClass)] : 0;
}

QString lockingSystemName(TMiniDB& db, int64_t id)
{
    return UnitMorvek100::lockingSystemNameForDisplay(db, db.getKeySystemId(id));
}

} // namespace

// ---------------------------------------------------------------- TFields

TField* TFields::findById(int id) const
{
    // Entry 0 is the placeholder LoadFieldsCsv adds, so this and the other searches start at 1.
    // Lines without a valid number carry id 0; asking for 0 gives the first of them.
    for (int32_t i = 1; i < count(); ++i)
        if (TField* f = at(i); f && f->id == id)
            return f;
    return nullptr;
}

// The full name is data set and field, such as "person.name", and must come in lower case.
TField* TFields::findByName(const QString& fullName) const
{
    if (fullName.isEmpty())
        return nullptr;
    for (int32_t i = 1; i < count(); ++i)
        if (TField* f = at(i); f && f->fullName == fullName)
            return f;
    return nullptr;
}

TField* TFields::findByClassAndName(int classNo, const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (int32_t i = 1; i < count(); ++i)
        if (TField* f = at(i); f && f->classNo == classNo && f->name == name)
            return f;
    return nullptr;
}

// Finds a field by its database key with or without the parentheses that mark a computed value:
// "ks" also finds "(KS)". The first match in file order wins.
TField* TFields::findByDbField(int classNo, const QString& key) const
{
    const QString bare = key.toLower();
    const QString bracketed = QLatin1Char('(') + bare + QLatin1Char(')');
    for (int32_t i = 1; i < count(); ++i) {
        TField* f = at(i);
        if (!f || f->classNo != classNo)
            continue;
        const QString own = f->dbField.toLower();
        if (own == bare || own == bracketed)
            return f;
    }
    return nullptr;
}

// Class 0 lists the fields of every class. A field with several flags is listed only if each of
// them is allowed: one both virtual and read-only needs withVirtual and withReadOnly.
int TFields::listFieldsOfClass(int classNo, bool withObsolete, bool withWriteOnly, bool withVirtual, bool withReadOnly,
                               TWStringList& strings) const
{
    int added = 0;
    for (int32_t i = 1; i < count(); ++i) {
        TField* f = at(i);
        if (!f || (classNo != 0 && f->classNo != classNo) || (f->obsolete && !withObsolete) ||
            (f->writeOnly && !withWriteOnly) || (f->isVirtual && !withVirtual) || (f->readOnly && !withReadOnly))
            continue;
        QString caption;
        ListFieldsUnit::fieldCaption(f, caption, false);
        // The list gets the field itself, not a copy; the entry is of no use once the table has
        // been cleared.
        strings.addStringObject(caption, f);
        ++added;
    }
    return added;
}

TFields& Fields()
{
    static TFields fields;
    return fields;
}

// ---------------------------------------------------------------- loading

bool LoadFieldsCsv(TFields& fields, bool quiet)
{
    // The placeholder and one field make two entries, so a filled table is not read again. A
    // failed load leaves the count below that, and the next call tries once more.
    if (fields.count() >= 2)
        return true;
    // The program file carries no appended sections here; the installed file below the base folder is the copy.
    const QString path = ListFieldsUnit::fieldsCsvPath();
    QString text;
    bool hadMark = false;
    if (!readFieldsText(text, hadMark)) {
        if (quiet)
            appendErrorLogLine(QStringLiteral("File not found:"), path);
        else
            MsgDlgUnit::showFileNotFound(path);
        return false;
    }
    // A missing mark is only told; the text is read as UTF-8 all the same.
    if (!hadMark && !quiet)
        platform::plainMessage(QStringLiteral("Fields.csv without BOM"));

    TWStringList lines;
    // A header with no line below it defines no field, so the table is left as it was.
    if (!lines.setTextStr(AnsiString{text.toUtf8(), CP_UTF8}) || lines.count() < 2)
        return false;

    const QStringList header = lineItems(lines.string(0));
    // Each item gets its tab back after quotes and surrounding blanks are gone, so a quoted
    // header, or one that ends at "ID" without a tab, still matches.
    QString rebuilt;
    for (const QString& item : header)
        rebuilt += item + QLatin1Char('\t');
    if (!rebuilt.startsWith(HeaderText)) {
        if (quiet)
            appendErrorLogLine(QStringLiteral("Invalid file format:"), path);
        else
            MsgDlgUnit::showError(QStringLiteral("Wrong file version") + QLatin1Char('\r') + path);
        return false;
    }

    // Cleared only after the header has been accepted, so a bad file does not touch the table. The
    // placeholder takes index 0, which puts the field of line i at index i.
    fields.clear();
    auto placeholder = std::make_unique<TField>();
    placeholder->obsolete = true;
    placeholder->readOnly = true;
    placeholder->isVirtual = true;
    fields.add(placeholder.release());
    QString dataSet;
    for (int i = 1; i < lines.count(); ++i)
        fields.add(fieldOfLine(lineItems(lines.string(i)), dataSet).release());
    return true;
}

namespace ListFieldsUnit {

namespace {

// One slot for each default list, by the number its function passes to defaultColumns; two lists
// with the same number would share their columns.
std::array<std::unique_ptr<TTableCols>, 4>& defaultColumnLists()
{
    static std::array<std::unique_ptr<TTableCols>, 4> lists;
    return lists;
}

// The caption is a function, not a text, because these descriptions are made once while the
// language may change during the run.
struct DefaultColumn
{
    const char* name;
    std::function<TLngStrRec()> caption;
    bool visible;
    bool rightAligned;
};

TLngStrRec text(int n)
{
    return UnitMorvek100::getTextRec(n);
}
TLngStrRec fromGerman(const char* german)
{
    return LngEnv()->translateText(QString::fromUtf8(german), langGerman);
}

// Makes the list at its first use and refreshes it at each later one. The caller gets a pointer to
// the kept list, valid until resetDictionary, or null when the dictionary cannot be loaded.
TTableCols* defaultColumns(std::size_t list, const std::vector<DefaultColumn>& columns)
{
    auto& slot = defaultColumnLists()[list];
    if (!slot) {
        // The dictionary must be there before columns are added, since addColumn looks their names
        // up in it. On failure the slot stays empty, and the next use tries again.
        if (!LoadFieldsCsv(Fields(), false))
            return nullptr;
        slot = std::make_unique<TTableCols>();
    }
    // The list is kept for the run, its captions are words of the language: they are taken again on every use, so
    // a list made before a language switch is headed in the language chosen since.
    for (const DefaultColumn& c : columns)
        if (TTableCol* col = addColumn(*slot, QString::fromLatin1(c.name), c.caption().text, c.visible))
            col->rightAligned = c.rightAligned;
    return slot.get();
}

} // namespace

// Tells which record class the first word of a path stands for; 0 means it is no data set, and the
// callers then take it for a field name.
int dataSetClass(const QString& name)
{
    QString rest = name;
    QString head = BasicsUnit::trimBlanks(StringCodecUnit::splitAtCharW(rest, QLatin1Char('.'))).toLower();
    // One final "s" is dropped to accept plurals: "Persons.phone" gives "persons", then "person",
    // and so class 5.
    if (head.endsWith(QLatin1Char('s')))
        head.chop(1);
    if (head == QLatin1String("user"))
        return 1;
    if (head == QLatin1String("house"))
        return 2;
    if (head == QLatin1String("door"))
        return 3;
    if (head == QLatin1String("key"))
        return 4;
    if (head == QLatin1String("person"))
        return 5;
    // The prefix takes in longer and shortened forms, such as "cylinder" and "cyl"; "lock" means
    // the same class, while "lockgroup" has its own below.
    if (head.startsWith(QLatin1String("cyl")) || head == QLatin1String("lock"))
        return 6;
    if (head == QLatin1String("lockgroup"))
        return 7;
    if (head == QLatin1String("depot"))
        return 8;
    if (head == QLatin1String("keysystem"))
        return 9;
    if (head == QLatin1String("handover") || head == QLatin1String("transfer") ||
        head.startsWith(QLatin1String("issu")))
        return 15;
    return 0;
}

void setComputedValueSource(ComputedValue which, ComputedValueSource source)
{
    computedSources()[static_cast<std::size_t>(which)] = std::move(source);
}

void setErrorLogWriter(ErrorLogWriter writer)
{
    errorLogWriter() = std::move(writer);
}

QString storedValueW(const TMiniDB& db, int64_t id, const QByteArray& key)
{
    // The length limit counts bytes, not characters. No record, no key and a key too long give the
    // same empty text as a value that is not stored.
    if (id <= 0 || key.isEmpty() || key.size() > 30)
        return {};
    // The record held in the cache is answered from there, which spares fetching its line for each
    // field of a row.
    if (id == db.cachedId())
        return MiniDBUnit::decodeStoredValueW(db.cache().getValue(key));
    QByteArray line;
    if (!db.getRecordLine(id, line))
        return {};
    return MiniDBUnit::decodeStoredValueW(TMiniDB::lineValue(line, key));
}

// A key in parentheses names a value to be computed or looked up; any other is read from the
// record as stored. A computed name not known here leaves the value empty.
void getFieldValue(TMiniDB& db, QString& value, int64_t recordId, const QString& dbField, int refClass,
                   TNaming naming)
{
    value.clear();
    if (recordId <= 0 || dbField.isEmpty())
        return;
    if (!dbField.startsWith(QLatin1Char('('))) {
        // A longer key is cut to 31 characters, still above the 30 bytes storedValueW accepts, so
        // it yields nothing rather than the value of a shortened key.
        value = storedValueW(db, recordId, dbField.left(31).toUtf8());
        return;
    }
    QString name = dbField.mid(1);
    if (name.endsWith(QLatin1Char(')')))
        name.chop(1);
    // These names are compared with their case, "DbID" and "LonelyRef" included; only "ownsitems"
    // is matched in any case.
    if (name == QLatin1String("r"))
        value = computedValue(ComputedValue::Remark, db, recordId, naming);
    else if (name == QLatin1String("ks"))
        value = lockingSystemName(db, recordId);
    else if (name == QLatin1String("kt"))
        value = UnitMorvek100::getKeyTypeShortName(&db, recordId);
    else if (name == QLatin1String("n12"))
        value = QString::fromUtf8(db.getCachedName(recordId));
    else if (name == QLatin1String("cnt"))
        value = computedValue(ComputedValue::StockText, db, recordId, naming);
    else if (name == QLatin1String("DbID"))
        value = QString::number(recordId);
    else if (name == QLatin1String("total"))
        value = computedValue(ComputedValue::TotalText, db, recordId, naming);
    else if (name == QLatin1String("LonelyRef")) {
        // The name of the first linked record of the field's reference class; without such a link
        // the value stays empty.
        if (const int64_t other = UnitMorvek100::firstNamedLink(naming, db, recordId, refClass); other > 0)
            value = QString::fromUtf8(db.getCachedName(other));
    } else if (name.compare(QLatin1String("ownsitems"), Qt::CaseInsensitive) == 0)
        value = computedValue(ComputedValue::KeyNames, db, recordId, naming);
}

void fieldValue(TMiniDB& db, const TField* field, QString& value, int64_t recordId, TNaming naming)
{
    value.clear();
    if (field)
        getFieldValue(db, value, recordId, field->dbField, field->refClass, naming);
}

// The field's class picks the record from the context; a class with no record there gives an empty
// value.
void fieldValueInContext(TMiniDB& db, const TField* field, QString& value, const TContextRecords* context,
                         TNaming naming)
{
    value.clear();
    if (field)
        fieldValue(db, field, value, contextRecord(context, field->classNo), naming);
}

// Takes one step of the path and calls itself with the rest on the record reached. From a door,
// "lock.lockid" goes to its cylinder, then reads the field "lockid" there. The path gets shorter
// with each call, so the recursion ends at a field name or at the end of the path.
void resolveFieldValue(TMiniDB& db, QString& value, int64_t recordId, const QString& path,
                       const TContextRecords* context, TNaming naming)
{
    value.clear();
    if (recordId <= 0)
        return;
    QString rest = BasicsUnit::trimBlanks(path);
    QString head = splitHead(rest);
    // Empty steps are skipped, so leading or doubled dots do no harm.
    while (head.isEmpty() && !rest.isEmpty())
        head = splitHead(rest);
    // A path that ends at a record stands for that record's name.
    if (head.isEmpty()) {
        value = QString::fromUtf8(db.getCachedName(recordId));
        return;
    }
    const int headClass = dataSetClass(head);
    const int ownClass = db.getClass(recordId);

    // A key or bunch may open many doors, so its door and building come from findRepresentative.
    // This goes before the context on purpose of order: a door in the context is not used for a
    // key, and with no representative the value stays empty.
    if (ownClass == RecordClass::Key || ownClass == RecordClass::Bunch) {
        const int representative = headClass == RecordClass::Building || headClass == RecordClass::Door ? headClass : 0;
        if (representative) {
            int64_t door = 0, building = 0;
            UnitMorvek100::findRepresentative(db, naming, recordId, 0, door, building);
            const int64_t other = representative == RecordClass::Building ? building : door;
            if (other > 0)
                resolveFieldValue(db, value, other, rest, context, naming);
            return;
        }
    }
    if (headClass != 0) {
        // A step naming the record's own class stays on the record: "door.name" asked of a door is
        // just its "name".
        if (headClass == ownClass) {
            resolveFieldValue(db, value, recordId, rest, context, naming);
            return;
        }
        // The locking system is answered with its display name at once; whatever follows in the
        // path is not looked at.
        if (headClass == RecordClass::LockingSystem) {
            value = lockingSystemName(db, recordId);
            return;
        }
        // The record the caller has at hand goes before the first linked one, which is only looked
        // for when the context has none of that class.
        int64_t other = contextRecord(context, headClass);
        if (other == 0)
            other = UnitMorvek100::firstNamedLink(naming, db, recordId, headClass);
        if (other > 0)
            resolveFieldValue(db, value, other, rest, context, naming);
        return;
    }
    // What is no data set must be a field of the record's own class. An unknown name finds no
    // field and leaves the value empty.
    fieldValue(db, Fields().findByClassAndName(ownClass, head.toLower()), value, recordId, naming);
}

// Chooses the record a path starts from, then leaves the walk to resolveFieldValue. A leading dot,
// "item", the record's own class or a plain field name start at recordId; another class starts at
// the context's record. So for a key, "person.phone" reads the person in the context, while
// ".person.phone" starts from the key.
void getValueByName(TMiniDB& db, QString& value, const QString& name, int64_t recordId, const TContextRecords* context,
                    TNaming naming)
{
    value.clear();
    const QString n = BasicsUnit::trimBlanks(name).toLower();
    if (n.startsWith(QLatin1Char('.'))) {
        resolveFieldValue(db, value, recordId, n.mid(1), context, naming);
        return;
    }
    QString rest = n;
    const QString first = splitHead(rest);
    if (first == QLatin1String("item")) {
        resolveFieldValue(db, value, recordId, rest, context, naming);
        return;
    }
    const int firstClass = dataSetClass(first);
    if (firstClass == 0) {
        // The whole name is passed on, not the rest, because its first word is itself the field to
        // read.
        resolveFieldValue(db, value, recordId, n, context, naming);
        return;
    }
    if (recordId > 0 && firstClass == db.getClass(recordId)) {
        resolveFieldValue(db, value, recordId, rest, context, naming);
        return;
    }
    resolveFieldValue(db, value, contextRecord(context, firstClass), rest, context, naming);
}

void getColumnValue(TMiniDB& db, QString& value, const TTableCol* column, int64_t recordId)
{
    value.clear();
    if (!column)
        return;
    // A column bound to a dictionary field is read directly. Others have their key resolved as a
    // path for each row, with no context, so a path must start at the row's own record to give a
    // value.
    if (const auto* field = dynamic_cast<const TField*>(column->linkedObject))
        fieldValue(db, field, value, recordId, TNaming::List);
    else
        getValueByName(db, value, column->key, recordId, nullptr, TNaming::List);
}

void fieldCaption(const TField* field, QString& caption, bool plural)
{
    caption.clear();
    if (!field)
        return;
    // Both ways of keeping a record's name count: the stored key "n" and the computed "(n12)".
    const bool nameField = field->dbField == QLatin1String("n") || field->dbField == QLatin1String("(n12)");
    // An obsolete name field keeps the caption of the file. The plural is used only for captions
    // taken from a class.
    if (field->obsolete || !nameField)
        caption = LngEnv()->translateText(field->caption, langGerman).text;
    else {
        // A name taken from a linked record is captioned by that record's class: a handover names its key,
        // bunch, cabinet and person, and has no caption of its own.
        const int recordClass = field->refClass != 0 ? field->refClass : field->classNo;
        caption = UnitMorvek100::getClassCaption(UnitMorvek100::mainDB(), recordClass, plural).text;
    }
}

// Gives the list's column for a name, bound to the field when the dictionary has one. The result
// belongs to the list; null means the name led to no column.
TTableCol* addColumn(TTableCols& cols, const QString& name, const QString& caption, bool visible)
{
    TTableCol* col = nullptr;
    if (TField* field = Fields().findByName(name))
        col = cols.getColForObject(field);
    else
        col = cols.getColByName(name);
    if (!col) {
        DebugUnit::debugMessage(QStringLiteral("TTableCols.addField()\rField not added: ") + name);
        return nullptr;
    }
    // Visibility is set only while the column has no caption yet. defaultColumns calls this again
    // on each use, and later calls must not undo a column shown or hidden since.
    if (col->caption.isEmpty())
        col->hidden = !visible;
    if (!caption.isEmpty())
        col->caption = caption;
    return col;
}

TTableCols* personListColumns()
{
    using namespace UnitMorvek100;
    static const std::vector<DefaultColumn> columns = {
        {"person.name", [] { return text(2); }, true, false},
        {"person.dept", [] { return DepartmentTerm.text.isEmpty() ? text(62) : DepartmentTerm; }, true, false},
        {"person.number", [] { return text(61); }, true, false},
        {"person.address", [] { return text(139); }, false, false},
        {"person.phone", [] { return text(140); }, false, false},
        {"person.email", [] { return text(142); }, false, false},
        {"person.remark", [] { return text(10); }, true, false},
        {"person.extid", [] { return fromGerman("Externe ID"); }, false, false},
        {"person.ownsitems", [] { return getKeysCaption(); }, true, false},
    };
    // The descriptions are made once, but their caption functions run again on each call.
    return defaultColumns(0, columns);
}

TTableCols* keyListColumns()
{
    using namespace UnitMorvek100;
    static const std::vector<DefaultColumn> columns = {
        {"key.name", [] { return getKeyCaption(); }, true, false},
        {"key.lockid", [] { return text(120); }, true, false},
        {"key.area", [] { return fromGerman("Bereich"); }, false, false},
        {"key.keysystem", [] { return text(1); }, true, false},
        {"key.level", [] { return text(8); }, false, false},
        {"key.instock", [] { return text(101); }, true, true},
        {"key.total", [] { return fromGerman("Gesamtanzahl"); }, true, true},
        {"key.remark", [] { return text(10); }, false, false},
    };
    return defaultColumns(1, columns);
}

TTableCols* doorListColumns()
{
    using namespace UnitMorvek100;
    // The names below "door.lock" reach past the door: where the dictionary has no field of that
    // name, "door" matches the row's class and "lock" leads to its linked cylinder.
    static const std::vector<DefaultColumn> columns = {
        {"door.name", [] { return text(3); }, true, false},
        {"door.house", [] { return getBuildingCaption(); }, true, false},
        {"door.floor", [] { return text(88); }, false, false},
        {"door.roomno", [] { return text(121); }, true, false},
        {"door.room", [] { return text(87); }, false, false},
        {"door.lock", [] { return getCylinderCaption(); }, false, false},
        {"door.lock.lockid", [] { return text(120); }, false, false},
        {"door.lock.keysystem", [] { return text(1); }, false, false},
        {"door.lock.pos", [] { return text(35); }, false, false},
        {"door.lock.length", [] { return text(36); }, false, false},
        {"door.remark", [] { return text(10); }, false, false},
    };
    return defaultColumns(2, columns);
}

TTableCols* cylinderListColumns()
{
    using namespace UnitMorvek100;
    // Text 101 heads the total here, while the key list uses it for the stock and has a caption of
    // its own for the total.
    static const std::vector<DefaultColumn> columns = {
        {"lock.name", [] { return getCylinderCaption(); }, true, false},
        {"lock.keysystem", [] { return text(1); }, true, false},
        {"lock.lockid", [] { return text(120); }, true, false},
        {"lock.type", [] { return fromGerman("Zylinder-Typ"); }, false, false},
        {"lock.pos", [] { return text(35); }, false, false},
        {"lock.length", [] { return text(36); }, false, false},
        {"lock.total", [] { return text(101); }, true, true},
        {"lock.remark", [] { return text(10); }, false, false},
    };
    return defaultColumns(3, columns);
}

QString fieldsCsvPath()
{
    // A slash is added only where one is missing: "/opt/app" gives "/opt/app/System/Fields.csv".
    // An empty base folder leaves a path relative to the working directory.
    QString base = PgmSet().baseFolder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("System/Fields.csv");
}

// Hands out the raw text without checking the header or filling the table; the text is empty when
// the file cannot be read.
void fieldsCsvText(QString& text)
{
    bool hadMark = false;
    readFieldsText(text, hadMark);
}

// The lists go first because their columns refer to fields of the table. Field and list pointers
// obtained earlier are invalid afterwards; the next use of a default list reads the file again.
void resetDictionary()
{
    for (auto& list : defaultColumnLists())
        list.reset();
    Fields().clear();
}

} // namespace ListFieldsUnit
