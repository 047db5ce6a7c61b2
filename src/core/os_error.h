// Texts of operating-system failures, passed to the user unchanged: the system's own
// description followed by " (os error N)".
#pragma once

#include <string>
#include <string_view>

namespace qn {

inline constexpr std::string_view invalid_utf8_text = "stream did not contain valid UTF-8";

// The text of errno value `err`, e.g. "No such file or directory (os error 2)".
std::string os_error_text(int err);

// `text` in double quotes with backslash escapes, as failure texts quote paths and messages.
std::string quoted_text(std::string_view text);

// "{error} at path \"{path}\"": a failure tied to a temporary file.
std::string os_error_at_path(int err, std::string_view path);

}  // namespace qn
