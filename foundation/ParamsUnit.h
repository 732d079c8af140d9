#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

// A calendar date packed as year * 65536 + month * 256 + day. 0 is no date; day 0 (and month 0) make a
// partial date (a month of a year, a year alone). Packed dates compare and sort as integers.
using YmdDate = int32_t;

// The command line: one line per argument, in the order given. A deleted argument becomes an empty line,
// so positions handed out earlier stay valid.
//
// Argument syntax: an optional leading "-", "/" or "\", the name, then optionally ":" or "=" and the value
// (everything after the first ":" or "="). Names compare without regard to the case of ASCII letters.
class TPgmParams
{
public:
    // The process's arguments without the program's own path.
    TPgmParams();
    explicit TPgmParams(QStringList arguments) : m_lines(std::move(arguments)) {}

    // Position (index + 1) of the first argument of that name, 0 when none; value gets its value or empty.
    int findParam(const QString& name, QString& value) const;
    int getParamValue(QString& value, const QString& name) const { return findParam(name, value); }
    // The value alone: empty when absent or given without a value.
    QString getParamValue(const QString& name) const;

    bool ParamExistsSimpleOrIs1(const QString& name) const;
    // 255 absent; 1 without a value or with the value 1; 0 with the value 0; 254 any other value.
    int ParamStatus(const QString& name) const;

    void deleteParam(const QString& name);
    void RenameParam(const QString& oldName, const QString& newName);
    void ParamReplaceValue(const QString& name, const QString& value, bool deleteWhenEmpty);
    void ParamCopyAs(const QString& targetName, const QString& sourceName, bool deleteWhenEmpty);

    const QStringList& lines() const { return m_lines; }
    int count() const { return static_cast<int>(m_lines.size()); }

private:
    QStringList m_lines;
};

namespace ParamsUnit {

// The one command-line list of the run, read from the process's arguments on first use.
TPgmParams& pgmParams();

using TYmdFormatter = void (*)(QString& text, YmdDate ymd);

// --- today and now (all through platform::now, so tests can pin them) ---
YmdDate todayYmd();
YmdDate todayYmdUtc();
QDateTime nowUtc();
// The larger of the local and the UTC year; a year before 2022 means a wrong clock: it is reported and 2022
// is used.
int currentYear();
int secondsSinceMidnight();
int millisecondsSinceMidnight();
// The date-time's fields are read as UTC (whatever zone it is tagged with) and converted with the time-zone
// rules in force at that instant.
QDateTime utcToLocal(const QDateTime& utc);
// A date-time as the run-time library counts it (days since 1899-12-30 and the fraction of the day), its
// fields taken as they stand; and back, as UTC. A value that is not finite gives a null date-time.
double utcToDateTimeDouble(const QDateTime& utc);
QDateTime dateTimeDoubleToUtc(double value);

// --- packed dates ---
YmdDate dateTimeToYmd(const QDateTime& dateTime);
// Local midnight of that day; a null date-time for a partial date, a year before 1900 or an impossible date.
QDateTime ymdToDateTime(YmdDate ymd);
// What a user typed into a date field, read in the current date order; 0 when not accepted.
YmdDate parseDateText(const QString& text, bool needDay, bool anyYear);
void fixEarlyCentury(YmdDate& ymd);
int daysInMonth(YmdDate ymd);
YmdDate nextDayYmd(YmdDate ymd);
YmdDate previousDayYmd(YmdDate ymd);
YmdDate addYearYmd(YmdDate ymd);

// --- date order and display ---
// The first letter chooses the order (D day first, M month first, else ISO); the separator is "/" or "-"
// when the pattern holds one, else ".". An empty pattern changes nothing.
void setDateOrder(const QString& pattern);
// The pattern last given to setDateOrder ("d/m/y" until the user's setting is applied).
QString dateOrderPattern();
QChar dateOrderLetter();
QChar dateSeparator();
void listDateFormats(QStringList& list);

// Shows a packed date through the formatter the date order chose.
void formatYmd(QString& text, YmdDate ymd);
TYmdFormatter currentYmdFormatter();
void ymdToIsoText(QString& text, YmdDate ymd);
void formatYmdDayFirst(QString& text, YmdDate ymd);
void formatYmdMonthFirst(QString& text, YmdDate ymd);
// The date separator of the system's regional settings.
QChar systemDateSeparator();
void isoToDisplayDate(QString& text, const QString& isoText);

// --- times ---
// "h:mm" or "hh:mm" (also with "." or ","), hour 0 to 23, minute 0 to 59.
bool parseTimeText(const QString& text, int& hour, int& minute);
QString twoDigits(int number);

} // namespace ParamsUnit
