// Validation of the note paths the page sends: a Markdown file inside the notes folder,
// reached through no hidden component and no symbolic link.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "core/unique_fd.h"

namespace qn {

struct Vault;

// Answers the root with the note path's components appended (not canonicalised).
Result<std::string> resolve_note_path(const Vault& vault, std::string_view rel, bool create_parents);

// The folder of a checked note path, opened beneath the root without following any
// link, with the note's name in it. Writes made relative to it stay inside the notes
// folder whatever is swapped on the way after the checks.
struct NoteFolder {
  UniqueFd dir;
  std::string path;  // for messages
  std::string name;
};
Result<NoteFolder> open_note_folder(const Vault& vault, std::string_view rel);

// A valid note path in the form the scan gives it: empty and "." components dropped.
std::string normalize_note_path(std::string_view rel);

}  // namespace qn
