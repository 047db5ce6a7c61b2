// The one way a whole file is written: a temporary sibling, flushed to the device, then
// renamed into place, so a reader never sees half a file and a failure changes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qn {

// `expected` selects the mode: absent replaces (or creates) the target; empty creates it
// only when no entry of that name exists; a revision replaces it only while the bytes
// on disk still have that revision.
Status write_atomic(const std::string& path, std::string_view bytes, const std::optional<std::string>& expected);

// The same write into the open folder `dir_fd`, whose path `dir_path` only names it in
// messages: every step is relative to the descriptor, so a folder on the way that is
// swapped for a link after it was opened cannot move the write elsewhere.
Status write_atomic_at(int dir_fd, const std::string& dir_path, const std::string& name, std::string_view bytes,
                       const std::optional<std::string>& expected);

// The message of a folder that could not be opened to write into: named as the
// temporary file that could not be made in it.
std::string temp_creation_error(int err, const std::string& dir_path);

// Renames `from` to `to` inside the open directory `dir_fd`, never replacing an existing
// entry. Answers the errno of a failure.
std::expected<void, int> rename_exclusive(int dir_fd, const std::string& from, const std::string& to);

// Whether `name` has the form of a temporary sibling: ".quillnest-tmp-" and ten letters
// or digits.
bool is_temp_sibling_name(std::string_view name);

// Whether `name` has the form earlier versions gave a temporary sibling: ".tmp" and six
// letters or digits. Other programs make such names too, so only the program's own
// folders are swept of them.
bool is_earlier_temp_sibling_name(std::string_view name);

}  // namespace qn
