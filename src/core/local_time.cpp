/*
 * Converts epoch seconds to local time, formats such a time, checks date text and reads the system
 * clock.
 */
#include "core/local_time.h"

#include <chrono>

namespace qn {

std::optional<std::tm> local_time_of(std::int64_t epoch_seconds) {
  std::time_t t = static_cast<std::time_t>(epoch_seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::nullopt;
  return tm;
}

std::string format_time(const std::tm& tm, const char* format) {
  char buf[128];
  // strftime returns 0 when the result and its terminator do not fit in buf, which gives an empty
  // string here.
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

bool is_calendar_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  // Each dash moves on to the next part: "2024-02-30" gives 2024, 2 and 30, which ok() rejects.
  for (std::size_t i = 0, part = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) {
      ++part;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return false;
    parts[part] = parts[part] * 10 + (text[i] - '0');
  }
  using namespace std::chrono;
  return year_month_day{year{parts[0]}, month{static_cast<unsigned>(parts[1])}, day{static_cast<unsigned>(parts[2])}}
      .ok();
}

std::int64_t now_epoch_microseconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace qn
