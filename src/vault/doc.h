// Note records: the Doc of one note, computed from its path and text, its JSON form,
// and the daily-note test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qn {

struct Doc {
  std::string path;
  std::string rev;
  std::int64_t modified = 0;  // milliseconds since the Unix epoch; 0 when unknown
  std::vector<std::string> tags;
  std::vector<std::string> links;
  std::string excerpt;
  std::optional<std::string> daily;  // the whole text of a daily note

  bool operator==(const Doc&) const = default;
};

inline constexpr std::size_t excerpt_scalars = 180;

// Pure; `daily` tells whether the caller found `path` to be a daily note.
Doc parse_doc(std::string path, std::string_view text, std::int64_t modified, bool daily);

// Whether `path` names a file directly inside one of `daily_folders` whose name is a
// date: four, two and two decimal digits (any Unicode Nd) joined by "-", then ".md".
bool is_daily_path(std::string_view path, const std::vector<std::string>& daily_folders);

std::string write_doc_json(const Doc& doc);
void append_doc_json(std::string& out, const Doc& doc);
Result<Doc> read_doc_json(std::string_view json);

}  // namespace qn
