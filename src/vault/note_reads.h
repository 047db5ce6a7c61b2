// Reading the open notes folder without changing it: a note's text with its revision,
// search through the full-text index, and showing the folder or a note in the file
// manager.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace qn {

class Shell;
struct Store;

inline constexpr int search_limit = 120;

struct NoteText {
  std::string text;
  std::string rev;
};

Result<NoteText> read_note(Store& store, const std::string& root, const std::string& path);

// Below three characters a plain substring scan (the trigram index cannot answer);
// from three on the query as one full-text phrase, best matches first.
Result<std::vector<std::string>> search_notes(Store& store, const std::string& root, const std::string& query);

Status reveal_in_finder(Shell& shell, Store& store, const std::string& root, const std::optional<std::string>& path);

}  // namespace qn
