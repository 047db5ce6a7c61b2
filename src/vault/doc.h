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

// The version of the text write_doc_json writes. An index marks its rows with it when
// every row holds that text, and a scan trusts the stored texts only while the mark
// names this version: any change to the text written must bump it.
inline constexpr std::int64_t doc_writer_version = 1;

std::string write_doc_json(const Doc& doc);
void append_doc_json(std::string& out, const Doc& doc);
Result<Doc> read_doc_json(std::string_view json);

// What a scan needs of a stored Doc it answers as stored: its time and daily status.
struct DocHead {
  std::int64_t modified = 0;
  bool daily = false;
  bool operator==(const DocHead&) const = default;
};
// Reads them from a text that write_doc_json wrote, without reading the rest; nothing
// when the text does not begin and end as that writer's do. Only for texts known to be
// that writer's: of any other it may answer what the text does not say.
std::optional<DocHead> read_written_doc_head(std::string_view written);

}  // namespace qn
