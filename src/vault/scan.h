// Keeping the index in step with the notes on disk: the folder scan, the rows of one
// note, and the snapshot the page builds its view from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "core/result.h"
#include "vault/doc.h"
#include "vault/index_db.h"
#include "vault/store.h"

namespace qn {

inline constexpr std::uint64_t note_size_limit = 33'554'432;  // 32 MiB

struct Snapshot {
  std::string root;
  std::vector<Doc> docs;  // most recently modified first
  std::uint64_t skipped = 0;
  // Each doc's JSON as write_doc_json writes it, in the order of `docs` (the index keeps
  // it): the answer is then a concatenation. Empty when not kept.
  std::vector<std::string> doc_json = {};
};

// Compact, keys in field order; from `doc_json` when it is kept.
std::string write_snapshot_json(const Snapshot& snapshot);

// Whether the walk leaves out an entry below the root (and does not enter it).
bool scan_filter(std::string_view name, bool is_directory);

// Modification time in nanoseconds since the epoch; 0 when before it.
std::int64_t stamp_of(const struct stat& st);

Result<Snapshot> refresh_index(Vault& vault, bool force);

// Writes one note's rows; the caller provides the transaction.
Result<Doc> index_file(const Database& db, const std::string& path, std::string_view text, std::int64_t stamp,
                       bool daily);

// After a write: updates the note's rows, ignoring every index failure.
Doc reindex_file(Vault& vault, const std::string& path, std::string_view text, const struct stat& metadata);

Result<Snapshot> take_snapshot(Store& store, const std::string& root, bool force);
// The same scan, answered as write_snapshot_json would write its Snapshot.
Result<std::string> take_snapshot_json(Store& store, const std::string& root, bool force);

}  // namespace qn
