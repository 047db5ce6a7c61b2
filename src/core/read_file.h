// Reading a whole file: as bytes, or as text that must be valid UTF-8. Failures answer
// the system's error text ("stream did not contain valid UTF-8" for bad text).
#pragma once

#include <cstddef>
#include <string>

#include "core/result.h"

namespace qn {

// Reads everything from the open descriptor `fd` (not closed); `size_hint` sizes the buffer.
Result<std::string> read_all_from(int fd, std::size_t size_hint = 0);

// Follows symbolic links.
Result<std::string> read_whole_file(const std::string& path);
Result<std::string> read_text_file(const std::string& path);

}  // namespace qn
