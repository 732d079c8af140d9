/*
 * Keeps the command line as an editable list and works with dates packed into one integer, along
 * with their text forms and times of day. The parameter methods find their line through findParam
 * and change it in place. Parsing and formatting of dates share one date order, which setDateOrder
 * changes for the whole program; until then it is day first with slashes. Functions that need
 * today's date take it from the platform clock.
 */
#include "foundation/ParamsUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype ShortTextLength = 255;
constexpr int EarliestPlausibleYear = 2022;

bool isSwitchChar(QChar c)
{
    return c == u'-' || c == u'/' || c == u'\\';
}
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString upperAscii(QStringView text)
{
    QString result = text.toString();
    // Only a to z are changed, so the comparison in findParam ignores case for ASCII letters
    // alone.
    for (QChar& c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return result;
}

// Digits only, else the fallback: a date part that is no number fails its check.
int partNumber(QStringView text, int fallback)
{
    // toInt would accept a sign or surrounding blanks, so the characters are checked first. A
    // number too large for int gets the fallback as well.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), isAsciiDigit))
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

QString padded(int number, int width)
{
    return QString::number(number).rightJustified(width, u'0');
}

YmdDate packYmd(int year, int month, int day)
{
    // 15 March 2024 is 2024 * 65536 + 3 * 256 + 15 = 132645647, so packed dates compare in
    // calendar order. Month or day 0 means that part is unknown, and 0 as a whole means no date.
    return year * 65536 + month * 256 + day;
}
int yearOf(YmdDate ymd)
{
    // The shift rounds down, so the year comes back right for negative years too: month and day
    // are added on top of year * 65536.
    return ymd >> 16;
}
int monthOf(YmdDate ymd)
{
    return (ymd >> 8) & 0x0F;
}
int dayOf(YmdDate ymd)
{
    return ymd & 0x1F;
}

QString yearText(YmdDate ymd)
{
    // The sign is set apart before padding, so year -44 reads "-0044".
    const QString digits = padded(std::abs(yearOf(ymd)), 4);
    return ymd < 0 ? u'-' + digits : digits;
}

// The non-ISO formatters share all but the order of day and month.
void formatWithSeparator(QString& text, YmdDate ymd, bool dayFirst, QChar separator)
{
    text.clear();
    if (ymd == 0)
        return;
    const int month = monthOf(ymd);
    const int day = dayOf(ymd);
    if (month == 0) {
        text = yearText(ymd);
    } else if (day == 0) {
        // A date without a day is written with a slash whatever the separator is, for example
        // "03/2024".
        text = padded(month, 2) + u'/' + yearText(ymd);
    } else {
        const QString first = padded(dayFirst ? day : month, 2);
        const QString second = padded(dayFirst ? month : day, 2);
        text = first + separator + second + separator + yearText(ymd);
    }
}

struct DateOrder
{
    QString pattern = QStringLiteral("d/m/y");
    QChar letter = u'D';
    QChar separator = u'/';
    ParamsUnit::TYmdFormatter formatter = &ParamsUnit::formatYmdDayFirst;
};

DateOrder& dateOrder()
{
    static DateOrder order;
    return order;
}

bool yearAccepted(int year, bool anyYear)
{
    // The wide range is what the upper 16 bits of a packed date can hold as a signed number.
    return anyYear ? year >= -32768 && year <= 32767 : year >= 1000 && year <= 2100;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Command line

TPgmParams::TPgmParams()
{
    // The first argument is the program itself and is dropped. Without an application object the
    // list stays empty.
    if (QCoreApplication::instance())
        m_lines = QCoreApplication::arguments().mid(1);
}

int TPgmParams::findParam(const QString& name, QString& value) const
{
    value.clear();
    if (name.isEmpty())
        return 0;
    QString key = upperAscii(QStringView(name).left(ShortTextLength));
    // One leading switch character is ignored on both sides, so "name", "-name" and "/name" find
    // the same line.
    if (isSwitchChar(key.front()))
        key.remove(0, 1);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QStringView line = m_lines[i];
        if (line.isEmpty())
            continue;
        if (isSwitchChar(line.front()))
            line = line.mid(1);
        const qsizetype colon = line.indexOf(u':');
        const qsizetype equals = line.indexOf(u'=');
        // The earlier of ":" and "=" ends the name, and the rest is the value, further separators
        // included: "/dir=C:\x" gives "C:\x", and "dir:a=b" gives "a=b".
        qsizetype end = colon < 0 ? equals : (equals < 0 ? colon : std::min(colon, equals));
        const QStringView candidate = end < 0 ? line : line.left(end);
        if (upperAscii(candidate) == key) {
            if (end >= 0)
                value = line.mid(end + 1).toString();
            // Positions count from 1 so that 0 can mean not found; callers subtract 1 to index
            // m_lines. The first matching line wins.
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

QString TPgmParams::getParamValue(const QString& name) const
{
    QString value;
    findParam(name, value);
    return value;
}

bool TPgmParams::ParamExistsSimpleOrIs1(const QString& name) const
{
    return ParamStatus(name) == 1;
}

int TPgmParams::ParamStatus(const QString& name) const
{
    QString value;
    // Four answers: 255 when missing, 1 when given without a value, 0 or 1 as written, and 254 for
    // another value, such as "x=5".
    if (findParam(name, value) == 0)
        return 255;
    if (value.isEmpty())
        return 1;
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok && (number == 0 || number == 1))
        return number;
    return 254;
}

void TPgmParams::deleteParam(const QString& name)
{
    QString value;
    if (const int pos = findParam(name, value))
        m_lines[pos - 1].clear();
}

void TPgmParams::RenameParam(const QString& oldName, const QString& newName)
{
    QString value;
    if (const int pos = findParam(oldName, value))
        m_lines[pos - 1] = value.isEmpty() ? newName : newName + u'=' + value;
}

void TPgmParams::ParamReplaceValue(const QString& name, const QString& value, bool deleteWhenEmpty)
{
    if (deleteWhenEmpty && value.isEmpty()) {
        deleteParam(name);
        return;
    }
    const QString line = value.isEmpty() ? name : name + u'=' + value;
    QString old;
    if (const int pos = findParam(name, old))
        m_lines[pos - 1] = line;
    else
        m_lines.append(line);
}

void TPgmParams::ParamCopyAs(const QString& targetName, const QString& sourceName, bool deleteWhenEmpty)
{
    // A missing source counts as an empty value. The target is then deleted or, with
    // deleteWhenEmpty false, left as a bare name, which ParamStatus reads as 1.
    ParamReplaceValue(targetName, getParamValue(sourceName), deleteWhenEmpty);
}

namespace ParamsUnit {

TPgmParams& pgmParams()
{
    // Built on the first call, which therefore has to come after the application object exists, or
    // the arguments are missing for the whole run.
    static TPgmParams params;
    return params;
}

// ---------------------------------------------------------------------------------------------------------
// Today and now

YmdDate dateTimeToYmd(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const QDate d = dateTime.date();
    return packYmd(d.year(), d.month(), d.day());
}

YmdDate todayYmd()
{
    return dateTimeToYmd(platform::now().toLocalTime());
}

YmdDate todayYmdUtc()
{
    return dateTimeToYmd(platform::nowUtc());
}

QDateTime nowUtc()
{
    return platform::nowUtc();
}

int currentYear()
{
    // Around New Year the local and the UTC year differ for some hours; the later one counts. A
    // clock that is set too early is logged and replaced by the constant.
    const int year = std::max(yearOf(todayYmd()), yearOf(todayYmdUtc()));
    if (year >= EarliestPlausibleYear)
        return year;
    DebugUnit::debugMessage(QStringLiteral("Date error: Year ") + QString::number(year));
    return EarliestPlausibleYear;
}

int millisecondsSinceMidnight()
{
    return platform::now().toLocalTime().time().msecsSinceStartOfDay();
}

int secondsSinceMidnight()
{
    return millisecondsSinceMidnight() / 1000;
}

QDateTime utcToLocal(const QDateTime& utc)
{
    if (!utc.isValid())
        return utc;
    // The offset comes from the rules in force at that instant, so a summer time stamp read in winter
    // still gets its summer offset.
    return QDateTime(utc.date(), utc.time(), QTimeZone::utc()).toLocalTime();
}

// ---------------------------------------------------------------------------------------------------------
// Packed dates

QDateTime ymdToDateTime(YmdDate ymd)
{
    const int year = yearOf(ymd);
    const QDate date(year, monthOf(ymd), dayOf(ymd));
    // An unknown month or day, or a year before 1900, gives an invalid date-time, not a guessed
    // day.
    if (monthOf(ymd) == 0 || dayOf(ymd) == 0 || year < 1900 || !date.isValid())
        return {};
    return QDateTime(date, QTime(0, 0));
}

YmdDate parseDateText(const QString& text, bool needDay, bool anyYear)
{
    // The text is cut to 15 characters, trimmed at a foreign character, brought to dots as
    // separators and padded to fixed positions, from which the parts are then read. A result of 0
    // means not a date.
    QString s = BasicsUnit::trimBlanks(text).left(15);
    if (s.isEmpty())
        return 0;
    if (s == u"#")
        return todayYmd();

    // Whatever follows the date (a time of day, a weekday) is cut off.
    int separators = 0;
    int hyphens = 0;
    qsizetype end = 0;
    for (; end < s.size(); ++end) {
        const QChar c = s[end];
        if (c == u',' || c == u'.' || c == u'/')
            ++separators;
        else if (c == u'-')
            ++hyphens;
        else if (!isAsciiDigit(c))
            break;
    }
    s.truncate(end);

    bool negative = false;
    // A hyphen in front makes the year negative. So does a single hyphen beside other separators:
    // "15.3.-0044" is read as "15.3.0044" with the sign remembered. Two hyphens, as in
    // "2024-03-15", are plain separators.
    if (hyphens >= 1 && s.startsWith(u'-')) {
        s.remove(0, 1);
        negative = true;
    } else if ((separators == 1 || separators == 2) && hyphens == 1) {
        s.remove(s.indexOf(u'-'), 1);
        negative = true;
    }
    if (negative && !anyYear)
        return 0;

    for (QChar& c : s) {
        if (c == u',' || c == u'-' || c == u'/')
            c = u'.';
    }
    qsizetype separatorCount = s.count(u'.');
    const bool monthFirst = dateOrder().letter == u'M';

    auto accepted = [&](int year, int month, int day) -> YmdDate {
        if (negative)
            year = -year;
        // Day 0 passes only when the caller can do without a day; it then stands for an unknown
        // one.
        if (!yearAccepted(year, anyYear) || month < 1 || month > 12 || day < 0 || (needDay && day == 0))
            return 0;
        // A day the month does not have (31 February) would be stored and later read as another date.
        if (day > daysInMonth(packYmd(year, month, 0)))
            return 0;
        return packYmd(year, month, day);
    };

    if (separatorCount == 0) {
        if (!needDay) {
            // Year 0 alone would pack to 0, which means no date.
            if (anyYear && (s == u"0" || s == u"0000"))
                return packYmd(0, 1, 1);
            int year = partNumber(s, 0);
            if (negative)
                year = -year;
            return yearAccepted(year, anyYear) ? packYmd(year, 0, 0) : 0;
        }
        // When a day is required, a single number cannot be a year, so it is taken as a day.
        const int day = partNumber(s, 0);
        if (day < 1 || day > 31)
            return 0;
        // A lone day is a day of the current month, read like a full ISO date.
        const YmdDate today = todayYmd();
        s = padded(yearOf(today), 4) + u'.' + padded(monthOf(today), 2) + u'.' + QString::number(day);
        separatorCount = 2;
    }

    // A separator after four characters means the year comes first, whatever the date order is.
    if (s.indexOf(u'.') == 4) {
        if (separatorCount == 1) {
            if (s.size() < 6 || s.size() > 7)
                return 0;
            return accepted(partNumber(s.left(4), 0), partNumber(QStringView(s).mid(5), 0), 0);
        }
        // Single digits are padded so the parts sit at fixed places: "2024.3.5" becomes
        // "2024.03.5" here and "2024.03.05" below.
        if (s.size() > 6 && s[6] == u'.')
            s.insert(5, u'0');
        if (s.size() < 8 || s[7] != u'.')
            return 0;
        if (s.size() == 9)
            s.insert(8, u'0');
        if (s.size() != 10)
            return 0;
        return accepted(partNumber(s.left(4), 0), partNumber(QStringView(s).mid(5, 2), 0),
                        partNumber(QStringView(s).mid(8, 2), -1));
    }

    if (s.indexOf(u'.') == 1)
        s.prepend(u'0');
    if (s.size() < 3 || s[2] != u'.')
        return 0;
    const YmdDate today = todayYmd();
    const QString thisYear = padded(yearOf(today), 4);
    if (separatorCount == 1) {
        const qsizetype n = s.size();
        if (n == 3) {
            // A lone number with a dot can only be a day, which does not fit an order that starts
            // with the month.
            if (monthFirst)
                return 0;
            s += padded(monthOf(today), 2) + u'.' + thisYear;
        } else if (!anyYear && (n == 4 || n == 5)) {
            if (n == 4)
                s.insert(3, u'0');
            // In day-first order "5.3" is now "05.03" and gets the current year.
            s += u'.' + thisYear;
        } else if (n >= 4 && n <= 7) {
            // The two parts are month and year here: in day-first order "3.2024" becomes
            // "00.03.2024", with day 0 for unknown.
            s = QStringLiteral("00.") + s.left(2) + u'.' + s.mid(3).rightJustified(4, u'0');
        } else {
            return 0;
        }
    } else if (separatorCount == 2) {
        if (s.size() > 4 && s[4] == u'.')
            s.insert(3, u'0');
        if (s.size() < 6 || s[5] != u'.')
            return 0;
        // A missing year is the current one. Two digits below 81 belong to 20xx, the others to
        // 19xx: "5.3.24" ends as "05.03.2024" and "5.3.81" as "05.03.1981".
        if (s.size() == 6)
            s += thisYear;
        else if (s.size() == 8)
            s.insert(6, partNumber(QStringView(s).mid(6), 0) < 81 ? QStringLiteral("20") : QStringLiteral("19"));
        else if (s.size() != 10)
            return 0;
    } else {
        return 0;
    }
    // The fallbacks differ on purpose: an unreadable month gives 0 and an unreadable day -1, both
    // refused by accepted(). A day falling back to 0 would pass as an unknown day.
    const int first = partNumber(QStringView(s).left(2), monthFirst ? 0 : -1);
    const int second = partNumber(QStringView(s).mid(3, 2), monthFirst ? -1 : 0);
    const int year = partNumber(QStringView(s).mid(6, 4), 0);
    return monthFirst ? accepted(year, first, second) : accepted(year, second, first);
}

void fixEarlyCentury(YmdDate& ymd)
{
    const int year = yearOf(ymd);
    // Years 1900 to 1915 move up a century, so 1912 becomes 2012; month and day stay as they are.
    if (year >= 1900 && year <= 1915)
        ymd += packYmd(100, 0, 0);
}

int daysInMonth(YmdDate ymd)
{
    switch (monthOf(ymd)) {
    case 2: {
        const int year = yearOf(ymd);
        // 2000 is a leap year and 1900 is not. The day in ymd plays no part, so callers may pass 0
        // for it.
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        return leap ? 29 : 28;
    }
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

YmdDate nextDayYmd(YmdDate ymd)
{
    int year = yearOf(ymd);
    int month = monthOf(ymd);
    int day = dayOf(ymd);
    // There is no next day for a date without month or day, so it comes back unchanged; a loop
    // stepping through days must not start from one.
    if (month == 0 || day == 0)
        return ymd;
    if (++day > daysInMonth(ymd)) {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return packYmd(year, month, day);
}

YmdDate previousDayYmd(YmdDate ymd)
{
    int year = yearOf(ymd);
    int month = monthOf(ymd);
    int day = dayOf(ymd);
    if (month == 0 || day == 0)
        return ymd;
    if (--day == 0) {
        if (--month == 0) {
            month = 12;
            --year;
        }
        // The month has already been stepped back, so this is the length of the previous month: 1
        // March 2024 leads to 29 February.
        day = daysInMonth(packYmd(year, month, 1));
    }
    return packYmd(year, month, day);
}

YmdDate addYearYmd(YmdDate ymd)
{
    // 0 has to stay 0, or "no date" would turn into the year 1.
    return ymd == 0 ? 0 : ymd + packYmd(1, 0, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Date order and display

void setDateOrder(const QString& pattern)
{
    if (pattern.isEmpty())
        return;
    DateOrder& order = dateOrder();
    order.pattern = pattern;
    // A slash wins over a hyphen, and a pattern with neither gets the dot. The first letter alone
    // picks the formatter; one that is neither D nor M selects ISO text, which does not use the
    // separator.
    order.separator = pattern.contains(u'/') ? u'/' : (pattern.contains(u'-') ? u'-' : u'.');
    order.letter = pattern.front().toUpper();
    if (order.letter == u'D')
        order.formatter = &formatYmdDayFirst;
    else if (order.letter == u'M')
        order.formatter = &formatYmdMonthFirst;
    else
        order.formatter = &ymdToIsoText;
}

QString dateOrderPattern()
{
    return dateOrder().pattern;
}
QChar dateOrderLetter()
{
    return dateOrder().letter;
}
QChar dateSeparator()
{
    return dateOrder().separator;
}

void listDateFormats(QStringList& list)
{
    const QChar sep = dateSeparator();
    // Adds to the list without clearing it. The first two entries follow the current separator,
    // the ISO one is fixed.
    list << QStringLiteral("DD") + sep + QStringLiteral("MM") + sep + QStringLiteral("YYYY")
         << QStringLiteral("MM") + sep + QStringLiteral("DD") + sep + QStringLiteral("YYYY")
         << QStringLiteral("YYYY-MM-DD");
}

void formatYmd(QString& text, YmdDate ymd)
{
    dateOrder().formatter(text, ymd);
}

TYmdFormatter currentYmdFormatter()
{
    return dateOrder().formatter;
}

void ymdToIsoText(QString& text, YmdDate ymd)
{
    text.clear();
    if (ymd == 0)
        return;
    text = yearText(ymd);
    const int month = monthOf(ymd);
    // Unknown parts are left off the end: "2024", "2024-03" or "2024-03-15".
    if (month == 0)
        return;
    text += u'-' + padded(month, 2);
    if (const int day = dayOf(ymd))
        text += u'-' + padded(day, 2);
}

void formatYmdDayFirst(QString& text, YmdDate ymd)
{
    formatWithSeparator(text, ymd, true, dateSeparator());
}

void formatYmdMonthFirst(QString& text, YmdDate ymd)
{
    formatWithSeparator(text, ymd, false, dateSeparator());
}

QChar systemDateSeparator()
{
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // Takes the first separator in the system's short date format, independent of the one
    // setDateOrder stores.
    for (const QChar c : format) {
        if (c == u'.' || c == u'/' || c == u'-')
            return c;
    }
    return u'/';
}

void isoToDisplayDate(QString& text, const QString& isoText)
{
    text.clear();
    // The parts are cut from fixed positions, so ten characters are needed; a time behind them is
    // ignored. With order D and a system dot, "2024-03-15" becomes "15.03.2024".
    if (isoText.size() < 10)
        return;
    const QString year = isoText.left(4);
    const QString month = isoText.mid(5, 2);
    const QString day = isoText.mid(8, 2);
    const QChar sep = systemDateSeparator();
    const QChar letter = dateOrderLetter();
    if (letter == u'D')
        text = day + sep + month + sep + year;
    else if (letter == u'M')
        text = month + sep + day + sep + year;
    else
        text = isoText.left(10);
}

// ---------------------------------------------------------------------------------------------------------
// Times

bool parseTimeText(const QString& text, int& hour, int& minute)
{
    // Cleared first, so a refused text leaves 0:00 and not the caller's old values.
    hour = 0;
    minute = 0;
    const auto split =
        std::find_if(text.begin(), text.end(), [](QChar c) { return c == u',' || c == u'.' || c == u':'; });
    if (split == text.end())
        return false;
    const qsizetype pos = split - text.begin();
    const QString left = BasicsUnit::trimBlanks(text.left(pos));
    const QString right = BasicsUnit::trimBlanks(text.mid(pos + 1));
    // The hour may have one digit but the minute needs two: "9.05" is accepted, while "9.5" is
    // refused as unclear.
    if (left.size() < 1 || left.size() > 2 || right.size() != 2)
        return false;
    const int h = partNumber(left, -1);
    const int m = partNumber(right, -1);
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return false;
    hour = h;
    minute = m;
    return true;
}

QString twoDigits(int number)
{
    const int n = std::clamp(number, 0, 255);
    // Capping the tens at 9 keeps the result at two characters even for numbers from 100 to 255.
    return QString(QChar(u'0' + std::min(n / 10, 9))) + QChar(u'0' + n % 10);
}

double utcToDateTimeDouble(const QDateTime& utc)
{
    // The date and time shown are taken as UTC whatever zone the value carries, so no offset is
    // applied to them.
    const QDateTime asUtc(utc.date(), utc.time(), Qt::UTC);
    // Whole days before the point, the time of day behind it: noon on 1 January 1970 gives
    // 25569.5.
    return static_cast<double>(asUtc.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

QDateTime dateTimeDoubleToUtc(double value)
{
    // Infinity and NaN cannot be rounded to an integer, so they give an invalid date-time.
    if (!std::isfinite(value))
        return {};
    // Rounds to the nearest millisecond, since a fraction of a day is rarely exact in a double and
    // cutting off could lose one.
    return QDateTime::fromMSecsSinceEpoch(std::llround((value - 25569.0) * 86400000.0), Qt::UTC);
}

} // namespace ParamsUnit
