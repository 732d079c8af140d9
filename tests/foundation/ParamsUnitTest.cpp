/*
 * Checks ParamsUnit: first the command-line list TPgmParams, then dates packed into one integer
 * with their parsing, shifting and formatting, and last the clock, time zone and time-of-day
 * helpers. The date order is a shared setting that decides how a date text is read and which
 * separator the formatters write, so the tests that set it run on DateOrderTest, which restores
 * it. Today comes from the test clock in ScopedUi, which gives fixed results for texts that lack a
 * month or year. Some expectations need a local zone one hour ahead of UTC in winter and two in
 * summer.
 */
#include "foundation/ParamsUnit.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <gtest/gtest.h>

using morvek::test::ScopedUi;

namespace {

// Packs a date as the unit does; month 0 or day 0 marks a partial date and 0 means no date.
// 2024-03-05 is 2024 * 65536 + 3 * 256 + 5 = 132645637. A negative year still has month and day
// added on top: year -500 with 3 and 5 gives -32767227, so taking the year out again must round
// down to -500, as a division that cuts toward zero gives -499.
constexpr YmdDate ymd(int year, int month, int day)
{
    return year * 65536 + month * 256 + day;
}

// Restores the run's date order, which the tests change.
class DateOrderTest : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = ParamsUnit::dateOrderPattern(); }
    void TearDown() override { ParamsUnit::setDateOrder(m_saved); }

    ScopedUi ui; // today is 2024-03-05, 14:07:09 local time

private:
    QString m_saved;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Command line

TEST(PgmParams, FindParamFollowsTheArgumentSyntax)
{
    struct Case
    {
        QStringList args;
        const char* name;
        int position;
        const char* value;
    };
    // Positions count from 1, and 0 means not found. An empty entry still takes up a position, and
    // of two matches the first wins, so x is found at 2 with the value 1. The first colon or
    // equals sign ends the name, so a:b=c has the value b=c and a path keeps its own colon. The
    // name searched for may carry a switch character too, but must match in full: data does not
    // find datafile.
    const Case cases[] = {
        {{"-MultiStart"}, "multistart", 1, ""},
        {{"/multistart"}, "multistart", 1, ""},
        {{"\\MULTISTART"}, "multistart", 1, ""},
        {{"--multistart"}, "multistart", 0, ""}, // only one leading character is dropped
        {{"x", "timetravel:2020-05-01"}, "timetravel", 2, "2020-05-01"},
        {{"timetravel=2020-05-01"}, "TimeTravel", 1, "2020-05-01"},
        {{"datafile=C:\\Data\\Data.vdb"}, "datafile", 1, "C:\\Data\\Data.vdb"},
        {{"a:b=c"}, "a", 1, "b=c"},
        {{"datafile=x"}, "/datafile", 1, "x"},
        {{"datafile=x"}, "data", 0, ""},
        {{"", "x=1", "X=2"}, "x", 2, "1"},
        {{"wait="}, "wait", 1, ""},
        {{"multistart"}, "", 0, ""},
    };
    for (const Case& c : cases) {
        const TPgmParams params(c.args);
        // The stale text shows that a failed search empties the value instead of leaving it as it
        // was.
        QString value = QStringLiteral("stale");
        EXPECT_EQ(params.findParam(QString::fromLatin1(c.name), value), c.position) << c.args.join(' ').toStdString();
        EXPECT_EQ(value, QString::fromLatin1(c.value)) << c.args.join(' ').toStdString();
        EXPECT_EQ(params.getParamValue(value, QString::fromLatin1(c.name)), c.position);
        EXPECT_EQ(params.getParamValue(QString::fromLatin1(c.name)), QString::fromLatin1(c.value));
    }
}

TEST(PgmParams, ParamStatusTellsAbsentSwitchZeroAndOther)
{
    // The status is 255 for absent, 0 for the value 0, 1 for a bare name, an empty value or a
    // number equal to 1 such as 01, and 254 for other values. The value -1 gives 254, so it is not
    // mistaken for absent.
    const TPgmParams params({"a=2", "b=0", "c", "d=1", "e=-1", "f=yes", "g=", "h=01"});
    const std::pair<const char*, int> cases[] = {
        {"a", 254}, {"b", 0}, {"c", 1}, {"d", 1}, {"e", 254}, {"f", 254}, {"g", 1}, {"h", 1}, {"missing", 255},
    };
    for (const auto& [name, status] : cases) {
        EXPECT_EQ(params.ParamStatus(QString::fromLatin1(name)), status) << name;
        EXPECT_EQ(params.ParamExistsSimpleOrIs1(QString::fromLatin1(name)), status == 1) << name;
    }
}

TEST(PgmParams, DeleteRenameAndReplaceKeepPositions)
{
    TPgmParams params({"-window=3", "/Flag", "datafile=x"});
    // Deleting blanks the entry and keeps its place, so positions found earlier stay valid for the
    // other parameters.
    params.deleteParam("window");
    QString value;
    EXPECT_EQ(params.findParam("window", value), 0);
    EXPECT_EQ(params.lines(), QStringList({"", "/Flag", "datafile=x"}));

    // Renaming keeps the value but drops the switch character, so /Flag becomes other; a missing
    // name adds nothing.
    params.RenameParam("flag", "other");
    params.RenameParam("datafile", "datapath");
    params.RenameParam("missing", "never");
    EXPECT_EQ(params.lines(), QStringList({"", "other", "datapath=x"}));

    // An existing entry is rewritten in place with the spelling of the name passed in, and an
    // unknown one is appended. The last argument decides what an empty value means: false writes
    // the bare name, true blanks the entry, and for the absent gone it appends nothing.
    params.ParamReplaceValue("DATAPATH", "y", false);
    params.ParamReplaceValue("new", "", false);
    params.ParamReplaceValue("other", "", true);
    params.ParamReplaceValue("gone", "", true);
    EXPECT_EQ(params.lines(), QStringList({"", "", "DATAPATH=y", "new"}));
}

TEST(PgmParams, ParamCopyAsTakesTheSourceValue)
{
    TPgmParams params({"src=5", "target=1"});
    params.ParamCopyAs("target", "src", false);
    EXPECT_EQ(params.getParamValue("target"), "5");

    // An absent source counts as an empty value. With false the target stays as a bare name and
    // reads as 1, which means switched on; with true it is blanked, yet count still includes its
    // place.
    params.ParamCopyAs("target", "absent", false);
    EXPECT_EQ(params.ParamStatus("target"), 1);
    EXPECT_EQ(params.lines().at(1), "target");

    params.ParamCopyAs("target", "absent", true);
    EXPECT_EQ(params.ParamStatus("target"), 255);
    EXPECT_EQ(params.count(), 2);
}

TEST(PgmParams, DefaultListLeavesOutTheProgramPath)
{
    EXPECT_EQ(TPgmParams().lines(), QCoreApplication::arguments().mid(1));
}

// ---------------------------------------------------------------------------------------------------------
// Parsing date texts

TEST_F(DateOrderTest, ParseDateTextInEachOrder)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        // Rejects texts that give no day, such as 03.2024, instead of returning a partial date.
        bool needDay;
        // Takes years as written, so 24 means year 24 and negative or far years pass; otherwise
        // two digits are placed in a century.
        bool anyYear;
        YmdDate expected;
    };
    // Two-digit years up to 80 belong to 2000 and 81 to 1981. Missing parts come from today,
    // 2024-03-05, so 5,3 gets the year and 05. gets month and year; month first, 05. names only a
    // month and fails when a day is needed. Year 0 alone becomes 1 January, since a packed 0 would
    // mean no date. With a year-first order, 05.03.2024 is still read day first.
    const Case cases[] = {
        {"d/m/y", "5.3.2024", false, false, ymd(2024, 3, 5)},
        {"d/m/y", "05.03.24", false, false, ymd(2024, 3, 5)},
        {"d/m/y", "05.03.80", false, false, ymd(2080, 3, 5)},
        {"d/m/y", "05.03.81", false, false, ymd(1981, 3, 5)},
        {"d/m/y", "31.02.2024", false, false, 0}, // a day the month does not have
        {"d/m/y", "29.02.2023", true, false, 0},
        {"d/m/y", "29.02.2024", true, false, ymd(2024, 2, 29)},
        {"d/m/y", "31.04.2024", true, false, 0},
        {"d/m/y", "30.04.2024", true, false, ymd(2024, 4, 30)},
        {"m/d/y", "02.30.2024", true, false, 0},
        {"d/m/y", "2024-02-30", true, false, 0},
        {"d/m/y", "5/3/2024 14:30", true, false, ymd(2024, 3, 5)},
        {"d/m/y", "5,3", true, false, ymd(2024, 3, 5)},
        {"d/m/y", "5.3.", true, false, ymd(2024, 3, 5)},
        {"d/m/y", "05.", true, false, ymd(2024, 3, 5)},
        {"d/m/y", "03.2024", false, false, ymd(2024, 3, 0)},
        {"d/m/y", "03.2024", true, false, 0},
        {"d/m/y", "3/24", false, true, ymd(24, 3, 0)},
        {"d/m/y", "03.24", false, false, 0}, // read as day 3 of month 24
        {"d/m/y", "00.03.2024", false, false, ymd(2024, 3, 0)},
        {"d/m/y", "00.03.2024", true, false, 0},
        {"d/m/y", "32.03.2024", false, false, 0},
        {"d/m/y", "05.13.2024", false, false, 0},
        {"d/m/y", "05.03.2101", false, false, 0},
        {"d/m/y", "05.03.2101", false, true, ymd(2101, 3, 5)},
        {"d/m/y", "05.03.1899", false, false, ymd(1899, 3, 5)},
        {"d/m/y", "05.03.1899", false, true, ymd(1899, 3, 5)},
        {"d/m/y", "05.03.0999", false, false, 0},
        {"d/m/y", "05.03.-1500", false, true, ymd(-1500, 3, 5)},
        {"d/m/y", "05.03.-1500", false, false, 0},
        {"d/m/y", "1.2.3.4", false, false, 0},
        {"d/m/y", "05.03.202", false, false, 0},
        {"m/d/y", "03.05.2024", false, false, ymd(2024, 3, 5)},
        {"m/d/y", "3/5", false, false, ymd(2024, 3, 5)},
        {"m/d/y", "05.", true, false, 0},
        {"m/d/y", "03.2024", false, false, 0},
        {"y-m-d", "05.03.2024", false, false, ymd(2024, 3, 5)},
        {"d/m/y", "2024", false, false, ymd(2024, 0, 0)},
        {"d/m/y", "2024", true, false, 0},
        {"d/m/y", "5", true, false, ymd(2024, 3, 5)},
        {"d/m/y", "32", true, false, 0},
        {"d/m/y", "-500", false, true, ymd(-500, 0, 0)},
        {"d/m/y", "-500", false, false, 0},
        {"d/m/y", "0", false, true, ymd(0, 1, 1)},
        {"d/m/y", "0000", false, true, ymd(0, 1, 1)},
        {"d/m/y", "0", false, false, 0},
        {"d/m/y", "#", true, false, ymd(2024, 3, 5)},
        {"d/m/y", "", false, false, 0},
        {"d/m/y", "   ", false, false, 0},
        {"d/m/y", "abc", false, true, 0},
    };
    for (const Case& c : cases) {
        ParamsUnit::setDateOrder(QString::fromLatin1(c.pattern));
        EXPECT_EQ(ParamsUnit::parseDateText(QString::fromLatin1(c.text), c.needDay, c.anyYear), c.expected)
            << c.pattern << " '" << c.text << "' needDay=" << c.needDay << " anyYear=" << c.anyYear;
    }
}

TEST_F(DateOrderTest, IsoTextsReadTheSameInEveryOrder)
{
    for (const char* pattern : {"d/m/y", "m/d/y", "yyyy-mm-dd"}) {
        ParamsUnit::setDateOrder(QString::fromLatin1(pattern));
        // A four-digit year in front settles the order, whatever the pattern says. Outer blanks
        // and a time after the date are ignored, while a fourth part or a three-digit month makes
        // the whole text invalid.
        const std::pair<const char*, YmdDate> cases[] = {
            {"2024-03-05", ymd(2024, 3, 5)},
            {"2024/3/5", ymd(2024, 3, 5)},
            {" 2024-3-05 08:00 ", ymd(2024, 3, 5)},
            {"2024-03", ymd(2024, 3, 0)},
            {"2024.3", ymd(2024, 3, 0)},
            {"2024-03-5-1", 0},
            {"2024-003-05", 0},
            {"2024-13-05", 0},
        };
        for (const auto& [text, expected] : cases)
            EXPECT_EQ(ParamsUnit::parseDateText(QString::fromLatin1(text), false, false), expected)
                << pattern << " " << text;
        EXPECT_EQ(ParamsUnit::parseDateText("2024-03", true, false), 0) << pattern;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Packed dates

TEST(PackedDates, DayShiftsRollOverMonthsAndYears)
{
    // The year 1900 has no 29 February but 2000 has one, by the Gregorian century rule. Partial
    // dates and 0 have no day to move and come back unchanged.
    const std::pair<YmdDate, YmdDate> nextDays[] = {
        {ymd(2024, 2, 28), ymd(2024, 2, 29)}, {ymd(2023, 2, 28), ymd(2023, 3, 1)}, {ymd(2024, 12, 31), ymd(2025, 1, 1)},
        {ymd(2024, 4, 30), ymd(2024, 5, 1)},  {ymd(1900, 2, 28), ymd(1900, 3, 1)}, {ymd(2000, 2, 28), ymd(2000, 2, 29)},
        {ymd(2024, 3, 0), ymd(2024, 3, 0)},   {ymd(2024, 0, 0), ymd(2024, 0, 0)},  {0, 0},
    };
    for (const auto& [day, next] : nextDays) {
        EXPECT_EQ(ParamsUnit::nextDayYmd(day), next) << day;
        if (day != next) {
            EXPECT_EQ(ParamsUnit::previousDayYmd(next), day) << next;
        }
    }
    EXPECT_EQ(ParamsUnit::previousDayYmd(ymd(2024, 3, 0)), ymd(2024, 3, 0));
    // Only the year part changes, so 29 February is kept even for 2025, and partial dates stay
    // partial.
    EXPECT_EQ(ParamsUnit::addYearYmd(ymd(2024, 2, 29)), ymd(2025, 2, 29));
    EXPECT_EQ(ParamsUnit::addYearYmd(ymd(2024, 3, 0)), ymd(2025, 3, 0));
    // Without a month the longest length, 31, is given.
    EXPECT_EQ(ParamsUnit::daysInMonth(ymd(2024, 0, 0)), 31);
    EXPECT_EQ(ParamsUnit::daysInMonth(ymd(2024, 11, 1)), 30);
}

TEST(PackedDates, EarlyCenturyMovesOnlyNineteenHundredToFifteen)
{
    const std::pair<YmdDate, YmdDate> cases[] = {
        {ymd(1900, 1, 1), ymd(2000, 1, 1)}, {ymd(1915, 12, 31), ymd(2015, 12, 31)},
        {ymd(1915, 0, 0), ymd(2015, 0, 0)}, {ymd(1899, 12, 31), ymd(1899, 12, 31)},
        {ymd(1916, 1, 1), ymd(1916, 1, 1)}, {0, 0},
    };
    // The pair is copied because fixEarlyCentury changes its argument in place. It adds 100 years,
    // or 6553600 in packed form, and leaves month and day alone, even when they are 0.
    for (auto [date, fixed] : cases) {
        ParamsUnit::fixEarlyCentury(date);
        EXPECT_EQ(date, fixed);
    }
}

TEST(PackedDates, ConversionToDateTimeNeedsAWholeRealDay)
{
    const QDateTime midnight = ParamsUnit::ymdToDateTime(ymd(2024, 7, 15));
    EXPECT_EQ(midnight, QDateTime(QDate(2024, 7, 15), QTime(0, 0)));
    EXPECT_EQ(ParamsUnit::dateTimeToYmd(midnight), ymd(2024, 7, 15));
    EXPECT_EQ(ParamsUnit::dateTimeToYmd(QDateTime()), 0);
    // Partial dates, days the month lacks and 1899 give an invalid QDateTime, so callers must test
    // the result before using it.
    for (const YmdDate bad : {ymd(2024, 2, 31), ymd(2024, 3, 0), ymd(2024, 0, 0), ymd(1899, 12, 31), 0})
        EXPECT_FALSE(ParamsUnit::ymdToDateTime(bad).isValid()) << bad;
}

TEST_F(DateOrderTest, FormattersShowFullAndPartialDates)
{
    struct Case
    {
        YmdDate date;
        const char* iso;
        const char* dayFirst;   // separator "."
        const char* monthFirst; // separator "-"
    };
    // The separator of the date order is used in full dates only; month and year are joined by a
    // slash in both display forms. Without a month the day is ignored, so 2024 with day 5 shows as
    // 2024. Years are padded to four digits after any minus, and 0 empties the text.
    const Case cases[] = {
        {ymd(2024, 3, 5), "2024-03-05", "05.03.2024", "03-05-2024"},
        {ymd(2024, 3, 0), "2024-03", "03/2024", "03/2024"},
        {ymd(5, 0, 0), "0005", "0005", "0005"},
        {ymd(2024, 0, 5), "2024", "2024", "2024"},
        {ymd(-500, 3, 5), "-0500-03-05", "05.03.-0500", "03-05--0500"},
        {0, "", "", ""},
    };
    QString text;
    for (const Case& c : cases) {
        ParamsUnit::ymdToIsoText(text, c.date);
        EXPECT_EQ(text, QString::fromLatin1(c.iso)) << c.date;
        // The formatter is called directly, so the pattern matters here just for its separator.
        ParamsUnit::setDateOrder("dd.mm.yyyy");
        ParamsUnit::formatYmdDayFirst(text, c.date);
        EXPECT_EQ(text, QString::fromLatin1(c.dayFirst)) << c.date;
        ParamsUnit::setDateOrder("mm-dd-yyyy");
        ParamsUnit::formatYmdMonthFirst(text, c.date);
        EXPECT_EQ(text, QString::fromLatin1(c.monthFirst)) << c.date;
    }
}

TEST_F(DateOrderTest, DateOrderChoosesFormatterSeparatorAndLists)
{
    const struct
    {
        const char* pattern;
        QChar letter;
        QChar separator;
        const char* shown;
    } cases[] = {
        {"d/m/y", u'D', u'/', "05/03/2024"}, {"dd.mm.yyyy", u'D', u'.', "05.03.2024"},
        {"m-d-y", u'M', u'-', "03-05-2024"}, {"yyyy-mm-dd", u'Y', u'-', "2024-03-05"},
        {"x", u'X', u'.', "2024-03-05"},
    };
    QString text;
    for (const auto& c : cases) {
        ParamsUnit::setDateOrder(QString::fromLatin1(c.pattern));
        EXPECT_EQ(ParamsUnit::dateOrderLetter(), c.letter) << c.pattern;
        EXPECT_EQ(ParamsUnit::dateSeparator(), c.separator) << c.pattern;
        ParamsUnit::formatYmd(text, ymd(2024, 3, 5));
        EXPECT_EQ(text, QString::fromLatin1(c.shown)) << c.pattern;
    }

    // An empty pattern is ignored and the order set before it stays.
    ParamsUnit::setDateOrder("dd.mm.yyyy");
    ParamsUnit::setDateOrder("");
    EXPECT_EQ(ParamsUnit::dateOrderPattern(), "dd.mm.yyyy");
    QStringList list{"kept"};
    // The formats are appended to what the list holds; the first two use the current separator,
    // the year-first one has hyphens.
    ParamsUnit::listDateFormats(list);
    EXPECT_EQ(list, QStringList({"kept", "DD.MM.YYYY", "MM.DD.YYYY", "YYYY-MM-DD"}));
}

TEST_F(DateOrderTest, IsoToDisplayDateUsesTheSystemSeparator)
{
    // The separator is asked for at run time so that the test passes under any system setting; the
    // year-first form keeps its hyphens.
    const QString sep = ParamsUnit::systemDateSeparator();
    const struct
    {
        const char* pattern;
        QString shown;
    } cases[] = {
        {"d.m.y", "05" + sep + "03" + sep + "2024"},
        {"m.d.y", "03" + sep + "05" + sep + "2024"},
        {"y-m-d", "2024-03-05"},
    };
    QString text;
    for (const auto& c : cases) {
        ParamsUnit::setDateOrder(QString::fromLatin1(c.pattern));
        ParamsUnit::isoToDisplayDate(text, "2024-03-05 12:00:00");
        EXPECT_EQ(text, c.shown) << c.pattern;
        // A day of one digit is not accepted here, unlike in parseDateText, and the old text is
        // cleared.
        ParamsUnit::isoToDisplayDate(text, "2024-03-5");
        EXPECT_TRUE(text.isEmpty()) << c.pattern;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Now, today and time zones

TEST(PackedDates, TodayAndYearFollowTheClock)
{
    ScopedUi ui;
    // Half past midnight local time is still the previous day in UTC, so the two dates must
    // differ.
    ui.clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(0, 30)));
    EXPECT_EQ(ParamsUnit::todayYmd(), ymd(2024, 3, 5));
    EXPECT_EQ(ParamsUnit::todayYmdUtc(), ymd(2024, 3, 4)); // 23:30 UTC the day before
    EXPECT_EQ(ParamsUnit::nowUtc(), QDateTime(QDate(2024, 3, 4), QTime(23, 30), QTimeZone::utc()));
    EXPECT_EQ(ParamsUnit::secondsSinceMidnight(), 30 * 60);

    ui.clock.setNow(QDateTime(QDate(2025, 1, 1), QTime(0, 30, 0, 250)));
    EXPECT_EQ(ParamsUnit::millisecondsSinceMidnight(), 30 * 60 * 1000 + 250);
    EXPECT_EQ(ParamsUnit::currentYear(), 2025); // the local year is ahead of the UTC year
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());
}

TEST(PackedDates, ClockBeforeTwentyTwentyTwoIsReported)
{
    ScopedUi ui;
    ui.clock.setNow(QDateTime(QDate(2019, 6, 1), QTime(12, 0)));
    // A year before 2022 is taken for a wrong clock: the caller gets 2022 and the user one message
    // with the year found.
    EXPECT_EQ(ParamsUnit::currentYear(), 2022);
    ASSERT_EQ(ui.dialogs.shown().size(), 1);
    EXPECT_EQ(ui.dialogs.lastText(), "Date error: Year 2019");
}

TEST(PackedDates, UtcToLocalUsesTheOffsetOfTheInstantNotOfToday)
{
    const struct
    {
        QDateTime utc;
        QDateTime local;
    } cases[] = {
        {QDateTime(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc()), QDateTime(QDate(2024, 1, 15), QTime(13, 0))},
        {QDateTime(QDate(2024, 7, 15), QTime(12, 0), QTimeZone::utc()), QDateTime(QDate(2024, 7, 15), QTime(14, 0))},
        {QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59), QTimeZone::utc()),
         QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59))},
        {QDateTime(QDate(2024, 3, 31), QTime(1, 0), QTimeZone::utc()), QDateTime(QDate(2024, 3, 31), QTime(3, 0))},
        // fields without a zone are read as UTC
        {QDateTime(QDate(2024, 7, 15), QTime(12, 0)), QDateTime(QDate(2024, 7, 15), QTime(14, 0))},
    };
    ScopedUi ui;
    // Each case runs once with a winter and once with a summer today, and the results must agree,
    // because the offset belongs to the converted instant. On 2024-03-31 at 01:00 UTC the local
    // clock jumps from 02:00 to 03:00, so one second separates 01:59:59 from 03:00.
    for (const QDateTime& today :
         {QDateTime(QDate(2024, 1, 10), QTime(9, 0)), QDateTime(QDate(2024, 7, 10), QTime(9, 0))}) {
        ui.clock.setNow(today);
        for (const auto& c : cases) {
            const QDateTime local = ParamsUnit::utcToLocal(c.utc);
            EXPECT_EQ(local.date(), c.local.date()) << c.utc.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(local.time(), c.local.time()) << c.utc.toString(Qt::ISODate).toStdString();
        }
    }
    EXPECT_FALSE(ParamsUnit::utcToLocal(QDateTime()).isValid());
}

// ---------------------------------------------------------------------------------------------------------
// Times

TEST(PackedDates, ParseTimeTextAcceptsHourAndTwoDigitMinutes)
{
    const struct
    {
        const char* text;
        bool ok;
        int hour;
        int minute;
    } cases[] = {
        {"7:05", true, 7, 5},  {"07.05", true, 7, 5},   {"7,05", true, 7, 5},   {" 23 : 59 ", true, 23, 59},
        {"0:00", true, 0, 0},  {"7:5", false, 0, 0},    {"24:00", false, 0, 0}, {"0705", false, 0, 0},
        {"7:60", false, 0, 0}, {"123:00", false, 0, 0}, {":30", false, 0, 0},   {"a:30", false, 0, 0},
        {"7:3a", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that a failed parse sets both numbers to 0, so only the returned
        // flag tells it from midnight.
        int hour = -1;
        int minute = -1;
        EXPECT_EQ(ParamsUnit::parseTimeText(QString::fromLatin1(c.text), hour, minute), c.ok) << c.text;
        EXPECT_EQ(hour, c.hour) << c.text;
        EXPECT_EQ(minute, c.minute) << c.text;
    }
    EXPECT_EQ(ParamsUnit::twoDigits(7), "07");
    EXPECT_EQ(ParamsUnit::twoDigits(59), "59");
    // The result stays two characters wide above 99: the tens of 123 would be 12, and the text has
    // 9 there and keeps the last digit 3.
    EXPECT_EQ(ParamsUnit::twoDigits(123), "93");
}
