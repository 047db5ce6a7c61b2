// Local date and time: the broken-down local time of an epoch instant and strftime-style
// formatting of it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qn {

// The local time of `epoch_seconds`, or nothing when the system cannot represent it.
std::optional<std::tm> local_time_of(std::int64_t epoch_seconds);

// strftime of `format`.
std::string format_time(const std::tm& tm, const char* format);

// Whether `text` is a date "YYYY-MM-DD" in ASCII digits that exists in the Gregorian
// calendar (month 01-12, a day of that month, leap years counted).
bool is_calendar_day(std::string_view text);

// Now, in microseconds since the epoch.
std::int64_t now_epoch_microseconds();

}  // namespace qn
