#pragma once

#include "store/HistoryUnit.h"
#include "store/RecordClasses.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>

// What the history page decides apart from its widgets: how a history line is read, which lines the filters
// keep, the texts of each grid column, the matching issue or return, and which rows a deletion may blank.
namespace HistoryLogic {

enum Column : int
{
    ColDate = 0,
    ColAction,
    ColObject,
    ColMark,
    ColParty,
    ColStock,
    ColMatch,
    ColUser,
    ColRemark,
    ColCount
};

constexpr uint8_t UserClass = RecordClass::User;

constexpr uint8_t KeyClass = RecordClass::Key;

constexpr uint8_t PersonClass = RecordClass::Person;

struct TFilters
{
    bool handover = true;
    bool created = true;
    bool renamed = true;
    bool deleted = true;
    bool quantity = true;
    QString copyMark; // trimmed and in upper case; empty: every copy
};

// A history line taken apart: info holds the date, the action, the object, the other party (the "src" person,
// else "dest") and the user.
struct TParsedLine
{
    THistoryLineInfo info;
    QByteArray count;
    QByteArray mark;
    QByteArray stock;
    QByteArray remark;
    QByteArray oldName;
    QByteArray lineGuid; // "lig", else "prelig"
    QByteArray documentNumber;
    QByteArray utc;

    const TObjectTextInfo& object() const { return info.objects[0]; }
    const TObjectTextInfo& party() const { return info.objects[1]; }
    const TObjectTextInfo& user() const { return info.objects[2]; }
};

// False for a line without a date, which is not shown.
bool parseLine(const QByteArray& line, TParsedLine& parsed);

// The name "*alles" or "*everything" asks for every line of every record.
bool isEverything(const QString& name);

// The action's text; false when the filters hide lines of that action.
bool decideAction(const QByteArray& action, const TFilters& filters, QString& text);
// What follows the action text: " (n Stück)" for a count other than 1, a total change always and signed.
QString quantitySuffix(const QByteArray& action, const QByteArray& count);
// "a/b" as "a / b".
QString stockText(const QByteArray& stock);
// The date in the user's date format with the time of day (hours and minutes) when the line has one.
QString dateText(const QByteArray& date);

// Where the listed rows go: the page's grid, or a list in tests. Rows are numbered from 0 and each is given
// once, not necessarily in order (an issue comes once its return is known).
class TRowSink
{
public:
    virtual ~TRowSink() = default;
    virtual void addRow(int row, const QStringList& cells, int32_t reference) = 0;
};

// Lists the lines (oldest first, as collected) that the filters keep, none whose object or other party the
// user's restrictions hide; the number of rows shown. Names are the records' present names while they exist,
// else the names the lines recorded.
int listLines(const QList<THistoryFoundLine>& lines, uint8_t shownClass, const TFilters& filters, TRowSink& sink);

struct TRowActions
{
    bool gotoKey = false;
    bool returnKey = false;
    bool gotoPerson = false;
    bool timeBack = false;
};
TRowActions rowActions(const TParsedLine& line, bool timeTravelMode);

// The person to open from a line: the object when it is a person, else the other party; 0 none.
int64_t personOf(const TParsedLine& line);
// The records the other program window starts with: user, other party, object, each id followed by ";".
QString timeTravelItems(const TParsedLine& line);

// Rows given from the bottom up, each with its line reference: the rows of the year of the first valid
// reference, which alone one deletion blanks.
struct TDeletion
{
    QByteArray year;
    QList<int> rows;
    QList<int32_t> references;
};
TDeletion pickDeletion(const QList<std::pair<int, int32_t>>& rowsBottomUp);

// Texts of the section "FrameHistory".
QString getText(int number);

} // namespace HistoryLogic
