// Validation of the note paths the page sends: a Markdown file inside the notes folder,
// reached through no hidden component and no symbolic link.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace qn {

struct Vault;

// Answers the root with the note path's components appended (not canonicalised).
Result<std::string> resolve_note_path(const Vault& vault, std::string_view rel, bool create_parents);

// A valid note path in the form the scan gives it: empty and "." components dropped.
std::string normalize_note_path(std::string_view rel);

}  // namespace qn
