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

// The notes folder itself, opened without following links (the root is canonical):
// every read and write inside it is made relative to this descriptor.
Result<UniqueFd> open_root_folder(const Vault& vault);

// The text of a checked note path, read relative to its folder as open_note_folder
// opens it: a folder or note swapped for a link after the checks is refused, never
// followed out of the notes folder.
Result<std::string> read_note_text(const Vault& vault, std::string_view rel);

// A valid note path in the form the scan gives it: empty and "." components dropped.
std::string normalize_note_path(std::string_view rel);

}  // namespace qn
