#pragma once
// Date-times as the system holds them: a double counting days since
// 30 December 1899, whose fraction is the time of day. The zero date-time
// stands for "no date". Weekdays run from 1 (Sunday) to 7 (Saturday).

#include <functional>
#include <string>

namespace platform {

using DateTime = double;

struct DateTimeFields {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 7;  // 1 = Sunday .. 7 = Saturday
};

// Builds a date-time from its fields (whole seconds). Fields past their
// range roll over (month 13 is January of the next year, hour 24 the next
// day). Before the zero date the fraction still counts forward from the
// start of its day: -1.25 is 29 December 1899, 06:00.
DateTime make_date_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Splits a date-time into its fields, rounding to the nearest whole second.
DateTimeFields split_date_time(DateTime value);

// Conversions from the system clock (seconds since the Unix epoch, UTC).
DateTime local_date_time_from_unix(long long unix_seconds);
DateTime utc_date_time_from_unix(long long unix_seconds);
// A UTC date-time (whole seconds) in the local time zone of this machine.
DateTime local_from_utc(DateTime utc);

// The current local time. Tests replace the clock with set_clock_for_testing.
DateTime local_now();
void set_clock_for_testing(std::function<DateTime()> clock);  // empty function restores

// "2013年10月21日14时5分3秒", trimmed at the last non-zero part of the time
// (see the main window's clock); GBK bytes.
std::string date_text(DateTime value);

}  // namespace platform
