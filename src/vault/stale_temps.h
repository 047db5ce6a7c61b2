// Temporary files that interrupted writes left behind. A write owns its temporary file
// only while it runs, so one older than an hour belongs to a write that will never end
// (the program was killed, the machine lost power) and is removed when a folder opens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qn {

inline constexpr std::int64_t stale_temp_age_seconds = 3600;

// Removes, in the notes folder (the folders the scan walks, and the data folder), and
// directly in the configuration folder, every regular file named as a whole-file
// write's or a new day note's temporary file whose last change is more than an hour
// before `now_seconds` (in the configuration and data folders also as earlier versions
// named a whole-file write's). Follows no link; what cannot be looked at is left alone.
// Answers how many were removed.
std::size_t remove_stale_temp_files(const std::string& root, std::string_view data_dir,
                                    const std::string& config_dir, std::int64_t now_seconds);

}  // namespace qn
