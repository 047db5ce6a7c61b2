// UTF-8 and Unicode helpers shared by the records, the scan and the paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qn {

bool is_valid_utf8(std::string_view bytes);

// The length of the longest valid UTF-8 prefix: where the first invalid sequence
// starts, or the whole size when there is none. One pass.
std::size_t valid_utf8_length(std::string_view bytes);

// The bytes read as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Decodes the scalar value at `pos` of valid UTF-8 text and advances `pos`.
char32_t next_scalar(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t cp);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);

// `text` (valid UTF-8) without leading and trailing White_Space.
std::string_view trim_white_space(std::string_view text);

// The first `count` scalar values of `text` (valid UTF-8), never a split character.
std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace qn
