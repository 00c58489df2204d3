/*
 * Checks the date and time layer, where a DateTime is a double counting days from 1899-12-30, with
 * the time of day as its fraction. make_date_time builds that double from fields and
 * split_date_time takes it apart again. date_text renders it as GBK text, and the unix and local
 * helpers convert from seconds and across the zone set by TZ. Each test feeds known values through
 * one path, or builds and splits the same value to check that the two directions agree.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "platform/text.h"

namespace platform {
namespace {

using namespace platform::literals;

// Units have no leading zeros, and the text stops at the last nonzero unit: 14:05:00 drops the
// seconds and 00:00:00 drops the whole time, but 00:00:07 keeps the zero hour and minute ahead of
// the seconds.
TEST(DateText, TrimsAtTheLastNonZeroPartOfTheTime) {
    struct Case {
        int hour, minute, second;
        const char* expected;  // UTF-8
    };
    const Case cases[] = {
        {14, 5, 3, "2013年10月21日14时5分3秒"},   {14, 5, 0, "2013年10月21日14时5分"},
        {14, 0, 0, "2013年10月21日14时"},         {0, 0, 0, "2013年10月21日"},
        {4, 21, 39, "2013年10月21日4时21分39秒"}, {0, 0, 7, "2013年10月21日0时0分7秒"},
        {0, 30, 0, "2013年10月21日0时30分"},
    };
    for (const Case& c : cases) {
        const DateTime value = make_date_time(2013, 10, 21, c.hour, c.minute, c.second);
        const std::string text = date_text(value);
        EXPECT_EQ(gbk_to_utf8(text), c.expected) << c.hour << ":" << c.minute << ":" << c.second;
        // date_text returns GBK, so the check runs both ways: converted to UTF-8 against the
        // literal, and raw against the literal converted to GBK.
        EXPECT_EQ(text, utf8_to_gbk(c.expected).value());  // GBK bytes, not UTF-8
    }
}

TEST(DateTime, DoubleFormAndFieldsAgree) {
    struct Case {
        DateTime value;
        int year, month, day, hour, minute, second, weekday;
    };
    // Weekday runs from 1 for Sunday to 7 for Saturday. For -1.25 the whole part -1 picks
    // 1899-12-29 and the quarter day is added forward, giving 06:00.
    const Case cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 7},        // the zero date, a Saturday
        {1.0, 1899, 12, 31, 0, 0, 0, 1},        // Sunday
        {2.25, 1900, 1, 1, 6, 0, 0, 2},         // Monday
        {-1.25, 1899, 12, 29, 6, 0, 0, 6},      // before the zero date the time counts forward
        {25569.0, 1970, 1, 1, 0, 0, 0, 5},      // Thursday
        {36585.5, 2000, 2, 29, 12, 0, 0, 3},    // leap day, Tuesday
        {2958465.0, 9999, 12, 31, 0, 0, 0, 6},  // Friday
    };
    for (const Case& c : cases) {
        const DateTimeFields f = split_date_time(c.value);
        const std::string got = std::to_string(f.year) + "-" + std::to_string(f.month) + "-" +
                                std::to_string(f.day) + " " + std::to_string(f.hour) + ":" +
                                std::to_string(f.minute) + ":" + std::to_string(f.second) + " w" +
                                std::to_string(f.weekday);
        const std::string want = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                                 std::to_string(c.day) + " " + std::to_string(c.hour) + ":" +
                                 std::to_string(c.minute) + ":" + std::to_string(c.second) + " w" +
                                 std::to_string(c.weekday);
        EXPECT_EQ(got, want) << "value " << c.value;
        EXPECT_DOUBLE_EQ(make_date_time(c.year, c.month, c.day, c.hour, c.minute, c.second),
                         c.value)
            << want;
    }
}

TEST(DateTime, ValuesOutsideTheHeldYearsReadAsTheZeroDate) {
    // 2958466 is 10000-01-01 and -657435 is one day below the first day of year 100, so each lies
    // just past an end of the held years.
    for (const DateTime value :
         {1e300, -1e300, 2958466.0, -657435.0, std::numeric_limits<double>::quiet_NaN()}) {
        const DateTimeFields f = split_date_time(value);
        EXPECT_EQ(f.year * 10000 + f.month * 100 + f.day, 18991230) << "value " << value;
        EXPECT_EQ(f.hour + f.minute + f.second, 0) << "value " << value;
    }
    EXPECT_EQ(split_date_time(-657434.0).year, 100);
}

TEST(DateTime, EverySecondOfADaySurvivesTheDoubleForm) {
    // No drift: splitting rounds to the whole second that was stored.
    for (int year : {1900, 2013, 2099}) {
        for (int s = 0; s < 86400; ++s) {
            // Seconds past 59 roll into minutes and hours, so one field walks the whole day.
            const DateTime value = make_date_time(year, 10, 21, 0, 0, s);
            const DateTimeFields f = split_date_time(value);
            ASSERT_EQ(f.hour * 3600 + f.minute * 60 + f.second, s) << year << " second " << s;
            ASSERT_EQ(f.day, 21) << year << " second " << s;
        }
    }
    // A value a hair before midnight rounds into the next day.
    const DateTimeFields f = split_date_time(make_date_time(2013, 12, 31) + 0.9999999);
    EXPECT_EQ(f.year, 2014);
    EXPECT_EQ(f.month, 1);
    EXPECT_EQ(f.day, 1);
    EXPECT_EQ(f.hour, 0);
}

// Out-of-range fields are normalised: months 13 and 0 move the year, February 29 of a non-leap
// year becomes March 1, and hour 24 is the next day.
TEST(DateTime, FieldsPastTheirRangeRollOver) {
    EXPECT_DOUBLE_EQ(make_date_time(2013, 13, 1), make_date_time(2014, 1, 1));
    EXPECT_DOUBLE_EQ(make_date_time(2013, 0, 1), make_date_time(2012, 12, 1));
    EXPECT_DOUBLE_EQ(make_date_time(2013, 2, 29), make_date_time(2013, 3, 1));
    EXPECT_DOUBLE_EQ(make_date_time(2013, 10, 21, 24, 0, 0), make_date_time(2013, 10, 22));
}

TEST(DateTime, FromUnixSeconds) {
    EXPECT_DOUBLE_EQ(utc_date_time_from_unix(0), 25569.0);
    // 1382364303 seconds is 15999 days and 50703 seconds past 1970-01-01 (day 25569), and 50703
    // seconds is 14:05:03.
    EXPECT_DOUBLE_EQ(utc_date_time_from_unix(1382364303), make_date_time(2013, 10, 21, 14, 5, 3));
    EXPECT_DOUBLE_EQ(utc_date_time_from_unix(-1), make_date_time(1969, 12, 31, 23, 59, 59));

    // Local time follows TZ; a fixed zone without daylight saving makes it exact.
    const char* old = std::getenv("TZ");
    // The pointer from getenv may not survive setenv, so the old value is copied first.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC-8", 1);
    ::tzset();
    // POSIX reads UTC-8 as eight hours ahead of UTC, so 14:05:03 UTC is 22:05:03 local; the 1969
    // case crosses a day and year boundary before 1970.
    EXPECT_DOUBLE_EQ(local_date_time_from_unix(1382364303), make_date_time(2013, 10, 21, 22, 5, 3));
    EXPECT_DOUBLE_EQ(local_from_utc(make_date_time(2013, 10, 21, 14, 5, 3)),
                     make_date_time(2013, 10, 21, 22, 5, 3));
    EXPECT_DOUBLE_EQ(local_from_utc(make_date_time(1969, 12, 31, 20, 0, 0)),
                     make_date_time(1970, 1, 1, 4, 0, 0));
    if (old) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(DateTime, InjectedClock) {
    const DateTime fixed = make_date_time(2013, 10, 21, 14, 5, 3);
    set_clock_for_testing([fixed] { return fixed; });
    EXPECT_DOUBLE_EQ(local_now(), fixed);
    // An empty function restores the real clock, which must then match the current local time
    // within two seconds, written in days.
    set_clock_for_testing({});
    const DateTime real = local_date_time_from_unix(static_cast<long long>(std::time(nullptr)));
    EXPECT_NEAR(local_now(), real, 2.0 / 86400);
}

}  // namespace
}  // namespace platform
