// Splitting texts the way tool outputs, key files and paths are read.
#pragma once

#include <string_view>
#include <vector>

namespace qn {

// Lines ending at a line feed, a carriage return before it dropped; a final line feed
// ends the last line rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text);

// The non-empty components of a "/"-separated path ("." and ".." included as they are).
std::vector<std::string_view> path_components(std::string_view path);

}  // namespace qn
