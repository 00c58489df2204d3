/*
 * Converts between day-count doubles and calendar fields with integer day arithmetic, where 25569
 * days separate the zero date from the Unix epoch. compose and split_date_time carry the sign rule
 * for days before the zero date, and the clock functions go through localtime_r. local_now reads a
 * process-wide override that tests set, and otherwise the system clock.
 */
#include "platform/date_time.h"

#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/text.h"

namespace platform {
namespace {

constexpr long long kSecondsPerDay = 86400;
// Days from 30 December 1899 to 1 January 1970.
constexpr long long kUnixEpochDay = 25569;

// Rounds toward minus infinity: floor_div(-1, 86400) is -1 where plain division gives 0, so times
// before an epoch fall into the previous day.
long long floor_div(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1 January 1970 of a proleptic Gregorian date (month 1..12).
long long days_from_civil(long long y, long long m, long long d) {
    // Years start in March so the leap day ends them; an era is 400 years or 146097 days. Example:
    // 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 =
    // 0.
    y -= m <= 2 ? 1 : 0;
    const long long era = floor_div(y, 400);
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Reverses days_from_civil: finds the era, the year of era and the March-based day of year, then
// the month; mp 10 and 11 are January and February of the next year.
void civil_from_days(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = floor_div(z, 146097);
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A day number and a time of day in whole seconds, as the double form holds
// them: before the zero date the fraction still counts forward from the
// start of its day (-1.25 is 29 December 1899, 06:00).
DateTime compose(long long day, long long second_of_day) {
    // Day -1 with 21600 seconds gives -1 - 0.25 = -1.25; for days from 0 up the fraction is added.
    const double fraction = static_cast<double>(second_of_day) / kSecondsPerDay;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

DateTime from_unix_parts(long long unix_seconds) {
    // Example: -3600 gives days -1 and 82800 seconds, so compose(25568, 82800), which is 31
    // December 1969 23:00.
    const long long days = floor_div(unix_seconds, kSecondsPerDay);
    return compose(days + kUnixEpochDay, unix_seconds - days * kSecondsPerDay);
}

struct ClockOverride {
    std::mutex mutex;
    std::shared_ptr<const std::function<DateTime()>> clock;
};

ClockOverride& clock_override() {
    static auto* instance = new ClockOverride;  // never destroyed: may be read at exit
    return *instance;
}

}  // namespace

DateTime make_date_time(int year, int month, int day, int hour, int minute, int second) {
    // Months outside 1..12 roll into the neighbouring years; days, hours,
    // minutes and seconds past their range roll forward the same way.
    const long long month0 = static_cast<long long>(month) - 1;
    // Month 14 of 2013 gives month0 13, y 2014, m 2; month 0 gives the previous year and m 12.
    const long long y = year + floor_div(month0, 12);
    const long long m = month0 - floor_div(month0, 12) * 12 + 1;
    const long long seconds =
        static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 + second;
    const long long days =
        days_from_civil(y, m, 1) + (day - 1) + kUnixEpochDay + floor_div(seconds, kSecondsPerDay);
    // Whole days in `seconds` join the day count and only the rest becomes the fraction: hour 25
    // adds one day and 3600 seconds.
    return compose(days, seconds - floor_div(seconds, kSecondsPerDay) * kSecondsPerDay);
}

DateTimeFields split_date_time(DateTime value) {
    // Date-times hold the years 100 to 9999 (days -657434 to 2958465); any
    // other value, like a value that is no number, reads as the zero date.
    if (!std::isfinite(value) || value < -657434.0 || value >= 2958466.0)
        value = 0;
    long long day = static_cast<long long>(std::trunc(value));
    // trunc and fabs undo compose's sign rule; a fraction that rounds to 86400 seconds moves into
    // the next day.
    long long seconds = std::llround(std::fabs(value - static_cast<double>(day)) * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        day += 1;
    }
    DateTimeFields fields;
    civil_from_days(day - kUnixEpochDay, fields.year, fields.month, fields.day);
    fields.hour = static_cast<int>(seconds / 3600);
    fields.minute = static_cast<int>(seconds / 60 % 60);
    fields.second = static_cast<int>(seconds % 60);
    // Day 0 (30 December 1899) was a Saturday.
    fields.weekday = static_cast<int>((day % 7 + 7 + 6) % 7) + 1;
    return fields;
}

DateTime local_date_time_from_unix(long long unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return from_unix_parts(unix_seconds);
    return make_date_time(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
}

DateTime utc_date_time_from_unix(long long unix_seconds) {
    return from_unix_parts(unix_seconds);
}

DateTime local_from_utc(DateTime utc) {
    const DateTimeFields f = split_date_time(utc);
    // days_from_civil already counts from 1970, so the fields become Unix seconds without the
    // 25569 offset.
    const long long unix_seconds = days_from_civil(f.year, f.month, f.day) * kSecondsPerDay +
                                   f.hour * 3600LL + f.minute * 60LL + f.second;
    return local_date_time_from_unix(unix_seconds);
}

DateTime local_now() {
    // The clock is copied under the lock and called outside it, so a clock replaced meanwhile
    // stays alive until this call returns.
    std::shared_ptr<const std::function<DateTime()>> clock;
    {
        auto& state = clock_override();
        std::lock_guard lock(state.mutex);
        clock = state.clock;
    }
    if (clock)
        return (*clock)();
    return local_date_time_from_unix(static_cast<long long>(std::time(nullptr)));
}

void set_clock_for_testing(std::function<DateTime()> clock) {
    auto& state = clock_override();
    std::lock_guard lock(state.mutex);
    if (clock) {
        state.clock = std::make_shared<const std::function<DateTime()>>(std::move(clock));
    } else {
        state.clock.reset();
    }
}

std::string date_text(DateTime value) {
    using namespace literals;
    const DateTimeFields f = split_date_time(value);
    std::string text = std::to_string(f.year) + "年"_gbk + std::to_string(f.month) + "月"_gbk +
                       std::to_string(f.day) + "日"_gbk;
    // The time is trimmed from the right: 14:05:00 adds 14时5分, 14:00:00 only 14时, and midnight
    // nothing.
    if (f.second != 0) {
        text += std::to_string(f.hour) + "时"_gbk + std::to_string(f.minute) + "分"_gbk +
                std::to_string(f.second) + "秒"_gbk;
    } else if (f.minute != 0) {
        text += std::to_string(f.hour) + "时"_gbk + std::to_string(f.minute) + "分"_gbk;
    } else if (f.hour != 0) {
        text += std::to_string(f.hour) + "时"_gbk;
    }
    return text;
}

}  // namespace platform
