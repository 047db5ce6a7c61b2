// Local date and time: the broken-down local time of an epoch instant and strftime-style
// formatting of it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace qn {

// The local time of `epoch_seconds`, or nothing when the system cannot represent it.
std::optional<std::tm> local_time_of(std::int64_t epoch_seconds);

// strftime of `format`.
std::string format_time(const std::tm& tm, const char* format);

// Now, in microseconds since the epoch.
std::int64_t now_epoch_microseconds();

}  // namespace qn
