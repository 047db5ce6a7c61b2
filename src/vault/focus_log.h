// The focus log: finished stretches of focused work, one Markdown file per day in the
// data folder's `focus` folder, one line per entry. The visible part of a line is for
// people; only the JSON in its trailing "<!-- tm-focus ... -->" marker is read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.h"

namespace qn {

class JsonDocument;
struct JsonValue;
struct Store;
struct Vault;

struct Interval {
  std::string uid;      // the session key, "/" and the start time, as the page forms it
  std::string session;  // the focus session the entry belongs to
  std::string day;      // local day, "YYYY-MM-DD"
  std::string item;     // the daily entry or note focused on
  std::string title;    // may be empty
  std::vector<std::string> tags;
  std::int64_t start = 0;  // epoch milliseconds
  std::int64_t end = 0;    // epoch milliseconds

  bool operator==(const Interval&) const = default;
};

// Longest entry: 27 hours. Latest end: the first instant of the year 10000, UTC.
inline constexpr std::int64_t max_interval_ms = 97'200'000;
inline constexpr std::int64_t interval_end_limit_ms = 253'402'300'800'000;

// An Interval from an object or an array in field order; every field is required.
Result<Interval> read_interval(const JsonDocument& doc, const JsonValue& value);
Result<Interval> read_interval_json(std::string_view json);

// Compact, keys in field order.
std::string write_interval_json(const Interval& interval);
void append_interval_json(std::string& out, const Interval& interval);

// Whether `text` is "YYYY-MM-DD" in ASCII digits and names a real Gregorian date.
bool is_day_text(std::string_view text);

bool is_valid_interval(const Interval& interval);

// The focus folder of the vault. Without `create`, a missing data folder or focus folder
// answers nothing; with it, each missing one is created (one level at a time, 0777
// before the umask). Either existing as anything but a real directory is an error.
Result<std::optional<std::string>> focus_dir(const Vault& vault, bool create);

// "%H:%M:%S" of the local time of `ms`; "Invalid focus time." in the language chosen by
// `english` when the instant has no local date in the calendar of <chrono>.
Result<std::string> format_clock_time(std::int64_t ms, bool english);

// Whitespace runs collapsed to single spaces, ends trimmed, then &, < and > escaped.
std::string format_focus_text(std::string_view text);

// " #" and the tag as format_focus_text renders it.
std::string format_tags(std::string_view tag);

// The valid Interval in one marker line of the day file of `day`, if it holds one.
std::optional<Interval> read_focus_marker(std::string_view line, std::string_view day);

// The valid marker entries of a day file's text in line order, each uid only once:
// a uid already in `seen` is dropped, a new one is added to it.
std::vector<Interval> focus_entries(std::string_view text, std::string_view day,
                                    std::unordered_set<std::string>& seen);

// Adds the uid of every valid marker line of a day file's text to `uids`.
void scan_focus_markers(std::string_view text, std::string_view day, std::unordered_set<std::string>& uids);

// One log line without its line ending, in the language chosen by `english`.
Result<std::string> render_focus_line(const Interval& interval, bool english);

// Every logged entry: files in the order the folder lists them, lines in file order,
// the first occurrence of each uid kept.
Result<std::vector<Interval>> read_focus_log(Store& store, const std::string& root);

// Validates all entries before anything is written, then appends the new ones to their
// day files, day by day in ascending order; a file with nothing new is not touched.
Status append_focus_entries(Store& store, const std::string& root, const std::vector<Interval>& entries);

}  // namespace qn
