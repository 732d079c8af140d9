#pragma once

#include "store/MiniDBUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class TItemList;

// How records read in lists and pickers (per-class name and display formatters), and the small text
// utilities of the shared base unit.
namespace UnitMorvek100 {

// ---------------------------------------------------------------- formatters
// Formatter inputs are the record's fields as stored; outputs are UTF-8. The store's display cache asks with
// style 9 (TAB).
using DisplayFormatterFn = void (*)(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);

QByteArray nameWithNumber(const TQStringList& fields);

void recordWithSystem(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void doorWithPlace(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
// The door's name with its first cylinder and that cylinder's locking system ("cylinder : system").
void doorTextWithCylinder(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void recordWithLockingCode(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void keyWithCylinder(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void keyWithSystem(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void keyWithLockingCode(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void keyWithArea(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void personWithDepartment(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void personWithCompany(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void personByDepartment(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);
void personByNumber(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style);

// A formatter bound to its store, as the store's per-class table takes it; the formatters above come with their
// form over the stored line, which the store uses for every record but the unpacked one.
TMiniDB::DisplayFormatter bindFormatter(TMiniDB& db, DisplayFormatterFn fn);
// The list-name and display formatters a store starts with.
void registerDefaultFormatters(TMiniDB& db);
// For as long as it lives the store's doors read with their floor and building, whatever list view the doors
// page chose; the formatter before comes back with what it was declared to read.
class TDoorTextsWithBuilding
{
public:
    explicit TDoorTextsWithBuilding(TMiniDB& db);
    ~TDoorTextsWithBuilding();
    TDoorTextsWithBuilding(const TDoorTextsWithBuilding&) = delete;
    TDoorTextsWithBuilding& operator=(const TDoorTextsWithBuilding&) = delete;

private:
    TMiniDB& m_db;
    TMiniDB::DisplayDependency m_dependency;
    TMiniDB::DisplayFormatter m_formatter;
};
// How keys read in lists: 0 with their locking system (the start), 1 with their locking number, 2 with their
// area.
void registerKeyFormatter(TMiniDB& db, int view);

// The name of locking-system number ks as lists show it: a named system 1 to 500, or the name of the
// building whose own system it is (above 1001); empty otherwise.
QString lockingSystemNameForDisplay(const TMiniDB& db, int32_t ks);

// ---------------------------------------------------------------- text utilities
// Style 0: the name alone; "(" and "[": the detail bracketed after two blanks; any other character joins.
QString appendDetail(const QString& name, const QString& detail, char style);
QString appendBracketed(const QString& text, const QString& suffix);
// The reverse of appendBracketed: "Name [X]" becomes "Name" and "X".
void splitBracketSuffix(QString& text, QString& suffix);
// A stored "date time" text in the user's date format, minutes precision; unreadable texts unchanged.
QString formatDateTimeText(const QString& text);
QString brTextToCommaText(const QString& text, bool dropTrailingEmpty);
void replaceAllText(QString& text, const QString& oldText, const QString& newText);
QString makeSafeIdentifier(const QString& text);
void parseIdList(const QByteArray& text, TItemList& list);
int secondsOfDayUtc();

// Opens the online instructions (language-file text 281) through the installed link opener, which is the
// main window's and refuses when the administrator blocked internet links. Without one nothing opens.
void setInternetLinkOpener(std::function<void(const QString& url)> opener);
void openOnlineInstructions();

} // namespace UnitMorvek100
