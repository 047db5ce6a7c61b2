// The folder scan: one walk of the notes folder in one transaction. Unchanged notes
// (same stamp, size and daily status) are taken from the index unread; new and
// changed ones are read and indexed; rows of notes not seen are deleted.
#include "vault/scan.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

#include "core/json_write.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace qn {
namespace {

constexpr std::string_view upsert_file_sql =
    "INSERT INTO files(path,stamp,size,info) VALUES(?1,?2,?3,?4)\n"
    "        ON CONFLICT(path) DO UPDATE SET stamp=excluded.stamp, size=excluded.size, info=excluded.info "
    "RETURNING id";
constexpr std::string_view delete_search_sql = "DELETE FROM search WHERE rowid=?1";
constexpr std::string_view insert_search_sql = "INSERT INTO search(rowid,path,body) VALUES(?1,?2,?3)";
constexpr std::string_view delete_file_sql = "DELETE FROM files WHERE id=?1";
constexpr std::string_view select_files_sql = "SELECT id,path,stamp,size,info FROM files";

// The statements that write one note's rows, prepared once for a whole scan.
class RowWriter {
 public:
  static Result<RowWriter> prepare(const Database& db) {
    auto upsert = Statement::prepare(db, upsert_file_sql);
    if (!upsert) return fail(std::move(upsert.error()));
    auto unsearch = Statement::prepare(db, delete_search_sql);
    if (!unsearch) return fail(std::move(unsearch.error()));
    auto search = Statement::prepare(db, insert_search_sql);
    if (!search) return fail(std::move(search.error()));
    return RowWriter(std::move(*upsert), std::move(*unsearch), std::move(*search));
  }

  Status write(const Doc& doc, std::string_view text, std::int64_t stamp) {
    std::string info = write_doc_json(doc);
    upsert_.reset();
    upsert_.bind(1, doc.path).bind(2, stamp).bind(3, static_cast<std::int64_t>(text.size())).bind(4, info);
    auto row = upsert_.step();
    if (!row) return fail(std::move(row.error()));
    std::int64_t id = upsert_.column_int(0);
    if (auto s = upsert_.run(); !s) return s;
    unsearch_.reset();
    unsearch_.bind(1, id);
    if (auto s = unsearch_.run(); !s) return s;
    search_.reset();
    search_.bind(1, id).bind(2, doc.path).bind(3, text);
    return search_.run();
  }

 private:
  RowWriter(Statement upsert, Statement unsearch, Statement search)
      : upsert_(std::move(upsert)), unsearch_(std::move(unsearch)), search_(std::move(search)) {}
  Statement upsert_, unsearch_, search_;
};

// Rolls back unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Database& db) {
    if (auto s = db.exec("BEGIN DEFERRED"); !s) return fail(std::move(s.error()));
    return Transaction(db);
  }
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction(const Transaction&) = delete;
  ~Transaction() {
    if (db_) (void)db_->exec("ROLLBACK");
  }
  Status commit() {
    Database* db = std::exchange(db_, nullptr);
    auto s = db->exec("COMMIT");
    if (!s) (void)db->exec("ROLLBACK");
    return s;
  }

 private:
  explicit Transaction(Database& db) : db_(&db) {}
  Database* db_;
};

struct IndexedRow {
  std::int64_t id;
  std::int64_t stamp;
  std::int64_t size;
  std::string info;
};

Result<std::unordered_map<std::string, IndexedRow>> read_rows(const Database& db) {
  auto select = Statement::prepare(db, select_files_sql);
  if (!select) return fail(std::move(select.error()));
  std::unordered_map<std::string, IndexedRow> rows;
  for (;;) {
    auto more = select->step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    for (int col : {0, 2, 3}) {
      if (!select->column_is_integer(col)) return fail(select->column_type_error(col));
    }
    for (int col : {1, 4}) {
      if (!select->column_is_text(col)) return fail(select->column_type_error(col));
    }
    rows.emplace(std::string(select->column_text(1)),
                 IndexedRow{select->column_int(0), select->column_int(2), select->column_int(3),
                            std::string(select->column_text(4))});
  }
  return rows;
}

Result<std::string> read_text_at(int dir_fd, const char* name, std::size_t size_hint) {
  int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  // One byte more than the size, so that a file read whole needs no second buffer.
  auto text = read_all_from(fd, size_hint + 1);
  ::close(fd);
  if (text && !is_valid_utf8(*text)) return fail(std::string(invalid_utf8_text));
  return text;
}

class Scan {
 public:
  Scan(Vault& vault, bool force, RowWriter& writer, std::unordered_map<std::string, IndexedRow>& rows)
      : vault_(vault), force_(force), writer_(writer), rows_(rows) {}

  // Walks the folder open at `dir_fd` (taken over) whose relative path is `prefix`.
  Status walk(int dir_fd, const std::string& prefix) {
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
      ::close(dir_fd);
      ++skipped;
      return {};
    }
    Status status;
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0) ++skipped;
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      struct stat st;
      bool have_stat = false;
      if (type == DT_UNKNOWN) {
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          ++skipped;
          continue;
        }
        have_stat = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      if (scan_filter(lossy_utf8(name), type == DT_DIR)) continue;
      if (type == DT_DIR) {
        int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
          ++skipped;
          continue;
        }
        status = walk(child, prefix + std::string(name) + "/");
        if (!status) break;
        continue;
      }
      if (type != DT_REG) continue;
      if (!has_md_extension(name)) continue;
      status = visit_file(::dirfd(dir), entry->d_name, prefix + std::string(name), have_stat ? &st : nullptr);
      if (!status) break;
    }
    ::closedir(dir);
    return status;
  }

  std::vector<Doc> docs;
  std::uint64_t skipped = 0;

 private:
  static bool has_md_extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view ext = name.substr(dot + 1);
    return ext.size() == 2 && (ext[0] | 0x20) == 'm' && (ext[1] | 0x20) == 'd';
  }

  Status visit_file(int dir_fd, const char* name, std::string rel, const struct stat* known) {
    if (!is_valid_utf8(rel)) {
      ++skipped;
      return {};
    }
    struct stat st;
    if (known) {
      st = *known;
    } else if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++skipped;
      return {};
    }
    if (!S_ISREG(st.st_mode)) return {};  // replaced since it was listed
    std::int64_t stamp = stamp_of(st);
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > note_size_limit) {
      ++skipped;
      return {};
    }
    bool daily = is_daily_path(rel, vault_.daily_folders);

    auto row = rows_.find(rel);
    if (!force_ && row != rows_.end() && row->second.stamp == stamp &&
        row->second.size == static_cast<std::int64_t>(size)) {
      if (auto doc = read_doc_json(row->second.info); doc && doc->daily.has_value() == daily) {
        docs.push_back(std::move(*doc));
        rows_.erase(row);
        return {};
      }
    }

    auto text = read_text_at(dir_fd, name, size);
    if (!text) {
      ++skipped;
      return {};
    }
    Doc doc = parse_doc(rel, *text, stamp / 1'000'000, daily);
    if (auto s = writer_.write(doc, *text, stamp); !s) return s;
    docs.push_back(std::move(doc));
    if (row != rows_.end()) rows_.erase(row);
    return {};
  }

  Vault& vault_;
  bool force_;
  RowWriter& writer_;
  std::unordered_map<std::string, IndexedRow>& rows_;
};

Status delete_rows(const Database& db, const std::unordered_map<std::string, IndexedRow>& rows) {
  if (rows.empty()) return {};
  auto unsearch = Statement::prepare(db, delete_search_sql);
  if (!unsearch) return fail(std::move(unsearch.error()));
  auto unfile = Statement::prepare(db, delete_file_sql);
  if (!unfile) return fail(std::move(unfile.error()));
  for (const auto& [path, row] : rows) {
    unsearch->reset();
    unsearch->bind(1, row.id);
    if (auto s = unsearch->run(); !s) return s;
    unfile->reset();
    unfile->bind(1, row.id);
    if (auto s = unfile->run(); !s) return s;
  }
  return {};
}

}  // namespace

bool scan_filter(std::string_view name, bool is_directory) {
  return name.starts_with('.') || name == "node_modules" || name.ends_with(".app") ||
         (is_directory && name == "target");
}

std::int64_t stamp_of(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

Result<Snapshot> refresh_index(Vault& vault, bool force) {
  int root_fd = ::open(vault.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return fail(os_error_text(errno));

  auto tx = Transaction::begin(vault.connection);
  if (!tx) {
    ::close(root_fd);
    return fail(std::move(tx.error()));
  }
  auto rows = read_rows(vault.connection);
  if (!rows) {
    ::close(root_fd);
    return fail(std::move(rows.error()));
  }
  auto writer = RowWriter::prepare(vault.connection);
  if (!writer) {
    ::close(root_fd);
    return fail(std::move(writer.error()));
  }

  Scan scan(vault, force, *writer, *rows);
  if (auto s = scan.walk(root_fd, ""); !s) return fail(std::move(s.error()));
  if (auto s = delete_rows(vault.connection, *rows); !s) return fail(std::move(s.error()));
  if (auto s = tx->commit(); !s) return fail(std::move(s.error()));

  std::stable_sort(scan.docs.begin(), scan.docs.end(),
                   [](const Doc& a, const Doc& b) { return a.modified > b.modified; });
  return Snapshot{root_text(vault), std::move(scan.docs), scan.skipped};
}

Result<Doc> index_file(const Database& db, const std::string& path, std::string_view text, std::int64_t stamp,
                       bool daily) {
  Doc doc = parse_doc(path, text, stamp / 1'000'000, daily);
  auto writer = RowWriter::prepare(db);
  if (!writer) return fail(std::move(writer.error()));
  if (auto s = writer->write(doc, text, stamp); !s) return fail(std::move(s.error()));
  return doc;
}

Doc reindex_file(Vault& vault, const std::string& path, std::string_view text, const struct stat& metadata) {
  bool daily = is_daily_path(path, vault.daily_folders);
  std::int64_t stamp = stamp_of(metadata);
  Doc doc = parse_doc(path, text, stamp / 1'000'000, daily);
  auto tx = Transaction::begin(vault.connection);
  if (!tx) return doc;
  auto writer = RowWriter::prepare(vault.connection);
  if (!writer || !writer->write(doc, text, stamp)) return doc;  // the transaction rolls back
  (void)tx->commit();
  return doc;
}

Result<Snapshot> take_snapshot(Store& store, const std::string& root, bool force) {
  return with_open_vault(store, root, [&](Vault& vault) { return refresh_index(vault, force); });
}

std::string write_snapshot_json(const Snapshot& snapshot) {
  std::string out = "{\"root\":";
  append_json_string(out, snapshot.root);
  out += ",\"docs\":[";
  for (std::size_t i = 0; i < snapshot.docs.size(); ++i) {
    if (i) out += ',';
    append_doc_json(out, snapshot.docs[i]);
  }
  out += "],\"skipped\":";
  out += std::to_string(snapshot.skipped);
  out += '}';
  return out;
}

}  // namespace qn
