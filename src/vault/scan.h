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

// A scan answers each doc as its JSON, which the index keeps (write_doc_json's text), most
// recently modified first, in `doc_json`: the answer is then a concatenation, and the
// process holds no parsed copy of every doc. `docs` holds parsed Docs only where a
// caller made them (read_snapshot_docs) or gave them instead of `doc_json`.
struct Snapshot {
  std::string root;
  std::vector<Doc> docs;
  std::uint64_t skipped = 0;
  std::vector<std::string> doc_json = {};
};

// Compact, keys in field order; from `doc_json` unless only `docs` is given.
std::string write_snapshot_json(const Snapshot& snapshot);

// The docs of `snapshot.doc_json`, parsed.
Result<std::vector<Doc>> read_snapshot_docs(const Snapshot& snapshot);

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
