// What this process knows the index's files table holds: each note's row with its stored
// Doc, kept between scans so that a rescan of an unchanged folder neither reads the
// rows back nor parses a stored Doc. It stands for the table only while the database's
// data version is the one it was taken at: a commit by another connection (another
// program on the same index) changes that version, and the next scan reads the table
// again. This process's own writes keep it current as they are made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>


namespace qn {

// Of the Doc, only what a scan needs besides its JSON: the answer is that JSON.
struct MirroredRow {
  std::int64_t id = 0;
  std::int64_t stamp = 0;
  std::int64_t size = 0;
  std::string info;        // the Doc's JSON as stored (write_doc_json's text)
  std::int64_t modified = 0;  // the Doc's
  bool daily = false;         // whether the Doc is a daily note's
};

struct IndexMirror {
  std::unordered_map<std::string, MirroredRow> rows;  // by note path
  std::optional<std::int64_t> data_version;           // none: not taken, or no longer trusted
};

}  // namespace qn
