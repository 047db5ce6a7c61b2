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

// Renames `from` to `to` inside the open directory `dir_fd`, never replacing an existing
// entry. Answers the errno of a failure.
std::expected<void, int> rename_exclusive(int dir_fd, const std::string& from, const std::string& to);

}  // namespace qn
