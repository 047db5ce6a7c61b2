// The folder scan: one walk of the notes folder in one transaction. Unchanged notes
// (same stamp, size and daily status) are taken from the index unread; new and
// changed ones are read and indexed; rows of notes not seen are deleted.
#include "vault/scan.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <thread>
#include <unordered_map>

#include "core/json_write.h"
#include "core/messages.h"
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

  // `info` is the Doc's JSON (write_doc_json).
  Status write(const Doc& doc, const std::string& info, std::string_view text, std::int64_t stamp) {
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
    // IMMEDIATE: a deferred transaction that reads and then writes cannot wait out
    // another program's write (SQLite answers "database is locked" at once); taking
    // the write lock first waits up to the busy timeout instead.
    if (auto s = db.exec("BEGIN IMMEDIATE"); !s) return fail(std::move(s.error()));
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

// A note the walk found, in walk order.
struct FoundNote {
  std::string rel;
  std::int64_t stamp;
  std::uint64_t size;
  bool daily;
};

bool has_md_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  return ext.size() == 2 && (ext[0] | 0x20) == 'm' && (ext[1] | 0x20) == 'd';
}

// The walk: depth first, entries in the order the system lists them, links never
// followed, left-out entries pruned. It only looks; reading comes after.
class Walk {
 public:
  explicit Walk(const Vault& vault) : vault_(vault) {}

  // Walks the folder open at `dir_fd` (taken over) whose relative path is `prefix`.
  void walk(int dir_fd, const std::string& prefix) {
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
      ::close(dir_fd);
      ++skipped;
      return;
    }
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
        walk(child, prefix + std::string(name) + "/");
        continue;
      }
      if (type != DT_REG || !has_md_extension(name)) continue;
      found_file(::dirfd(dir), entry->d_name, prefix + std::string(name), have_stat ? &st : nullptr);
    }
    ::closedir(dir);
  }

  std::vector<FoundNote> notes;
  std::uint64_t skipped = 0;

 private:
  void found_file(int dir_fd, const char* name, std::string rel, const struct stat* known) {
    if (!is_valid_utf8(rel)) {
      ++skipped;
      return;
    }
    struct stat st;
    if (known) {
      st = *known;
    } else if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++skipped;
      return;
    }
    if (!S_ISREG(st.st_mode)) return;  // replaced since it was listed
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > note_size_limit) {
      ++skipped;
      return;
    }
    bool daily = is_daily_path(rel, vault_.daily_folders);
    notes.push_back(FoundNote{std::move(rel), stamp_of(st), size, daily});
  }

  const Vault& vault_;
};

// Reads the stored Docs of unchanged notes, several at a time: on a rescan this is
// most of the work, and each record reads on its own. With `check`, a stored text that
// is not exactly what write_doc_json writes for its Doc is replaced by that, so that
// the texts can be answered as they are; `all_canonical` tells whether any was.
std::vector<std::optional<Doc>> read_stored_docs(const std::vector<std::string*>& infos, bool check,
                                                 bool& all_canonical) {
  std::vector<std::optional<Doc>> docs(infos.size());
  std::atomic<bool> canonical{true};
  auto read_range = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (!infos[i]) continue;
      auto doc = read_doc_json(*infos[i]);
      if (!doc) continue;
      if (check) {
        std::string written = write_doc_json(*doc);
        if (written != *infos[i]) {
          *infos[i] = std::move(written);
          canonical.store(false, std::memory_order_relaxed);
        }
      }
      docs[i] = std::move(*doc);
    }
  };
  constexpr std::size_t batch = 64;
  std::size_t threads = std::min<std::size_t>(std::thread::hardware_concurrency(), 8);
  if (infos.size() < 4 * batch || threads < 2) {
    read_range(0, infos.size());
    all_canonical = canonical.load();
    return docs;
  }
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (;;) {
      std::size_t begin = next.fetch_add(batch);
      if (begin >= infos.size()) return;
      read_range(begin, std::min(begin + batch, infos.size()));
    }
  };
  std::vector<std::jthread> pool;
  try {
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  } catch (const std::system_error&) {
    // Fewer helpers, or none: this thread reads what is left.
  }
  worker();
  pool.clear();
  all_canonical = canonical.load();
  return docs;
}

// Takes each found note from the index when it is unchanged, else reads and indexes it.
// Each doc's JSON goes to `texts`, in the order of `docs`.
// With `check`, stored texts are checked (read_stored_docs); `canonical` tells the result.
Status collect_docs(int root_fd, const std::vector<FoundNote>& notes, bool force, bool check, RowWriter& writer,
                    std::unordered_map<std::string, IndexedRow>& rows, std::vector<Doc>& docs,
                    std::vector<std::string>& texts, std::uint64_t& skipped, bool& canonical) {
  std::vector<std::string*> stored(notes.size(), nullptr);
  if (!force) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
      auto row = rows.find(notes[i].rel);
      if (row != rows.end() && row->second.stamp == notes[i].stamp &&
          row->second.size == static_cast<std::int64_t>(notes[i].size))
        stored[i] = &row->second.info;
    }
  }
  auto stored_docs = read_stored_docs(stored, check, canonical);

  docs.reserve(notes.size());
  texts.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const FoundNote& note = notes[i];
    auto& reused = stored_docs[i];
    if (reused && reused->daily.has_value() == note.daily) {
      docs.push_back(std::move(*reused));
      texts.push_back(std::move(*stored[i]));
      rows.erase(note.rel);
      continue;
    }
    auto text = read_text_beneath(root_fd, note.rel);
    if (!text) {
      ++skipped;
      continue;
    }
    Doc doc = parse_doc(note.rel, *text, note.stamp / 1'000'000, note.daily);
    std::string info = write_doc_json(doc);
    if (auto s = writer.write(doc, info, *text, note.stamp); !s) return s;
    docs.push_back(std::move(doc));
    texts.push_back(std::move(info));
    rows.erase(note.rel);
  }
  return {};
}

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

// Newest first; the sort is stable, so notes of the same time keep the walk order.
Snapshot sorted_snapshot(std::string root, std::vector<Doc> docs, std::vector<std::string> texts,
                         std::uint64_t skipped) {
  std::vector<std::size_t> order(docs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return docs[a].modified > docs[b].modified; });
  Snapshot out{std::move(root), {}, skipped, {}};
  out.docs.reserve(docs.size());
  out.doc_json.reserve(texts.size());
  for (std::size_t i : order) {
    out.docs.push_back(std::move(docs[i]));
    out.doc_json.push_back(std::move(texts[i]));
  }
  return out;
}

}  // namespace

bool scan_filter(std::string_view name, bool is_directory) {
  return name.starts_with('.') || name == "node_modules" || name.ends_with(".app") ||
         (is_directory && name == "target");
}

std::int64_t stamp_of(const struct stat& st) {
  // Before the epoch, or past what nanoseconds in 64 bits can hold (the year 2262).
  if (st.st_mtim.tv_sec < 0 || st.st_mtim.tv_sec >= INT64_MAX / 1'000'000'000) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

Result<Snapshot> refresh_index(Vault& vault, bool force) {
  int root_fd = ::open(vault.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return fail(os_error_text(errno));
  // Kept open for reading the notes beneath it; the walk works on a copy.
  struct RootFd {
    int fd;
    ~RootFd() { ::close(fd); }
  } root{root_fd};

  auto tx = Transaction::begin(vault.connection);
  if (!tx) return fail(std::move(tx.error()));

  // The walk only looks at the folder and the row reading only at the index: they run
  // side by side, the walk on a thread of its own when one can be had.
  Walk walk(vault);
  int walk_fd = ::dup(root.fd);
  if (walk_fd < 0) return fail(os_error_text(errno));
  std::jthread walker;
  try {
    walker = std::jthread([&walk, walk_fd] { walk.walk(walk_fd, ""); });
  } catch (const std::system_error&) {
    walk.walk(walk_fd, "");
  }
  auto rows = read_rows(vault.connection);
  if (walker.joinable()) walker.join();
  if (!rows) return fail(std::move(rows.error()));
  auto writer = RowWriter::prepare(vault.connection);
  if (!writer) return fail(std::move(writer.error()));

  std::vector<Doc> docs;
  std::vector<std::string> texts;
  std::uint64_t skipped = walk.skipped;
  bool canonical = true;
  if (auto s = collect_docs(root.fd, walk.notes, force, !vault.stored_docs_checked, *writer, *rows, docs, texts,
                            skipped, canonical);
      !s)
    return fail(std::move(s.error()));
  if (auto s = delete_rows(vault.connection, *rows); !s) return fail(std::move(s.error()));
  if (auto s = tx->commit(); !s) return fail(std::move(s.error()));
  // The rows left are the ones this scan read or wrote. A text found not canonical
  // stays so in the index (it is answered rewritten), and the next scan checks again.
  if (canonical) vault.stored_docs_checked = true;

  return sorted_snapshot(root_text(vault), std::move(docs), std::move(texts), skipped);
}

Result<Doc> index_file(const Database& db, const std::string& path, std::string_view text, std::int64_t stamp,
                       bool daily) {
  Doc doc = parse_doc(path, text, stamp / 1'000'000, daily);
  auto writer = RowWriter::prepare(db);
  if (!writer) return fail(std::move(writer.error()));
  if (auto s = writer->write(doc, write_doc_json(doc), text, stamp); !s) return fail(std::move(s.error()));
  return doc;
}

Doc reindex_file(Vault& vault, const std::string& path, std::string_view text, const struct stat& metadata) {
  bool daily = is_daily_path(path, vault.daily_folders);
  std::int64_t stamp = stamp_of(metadata);
  Doc doc = parse_doc(path, text, stamp / 1'000'000, daily);
  auto tx = Transaction::begin(vault.connection);
  if (!tx) return doc;
  auto writer = RowWriter::prepare(vault.connection);
  if (!writer || !writer->write(doc, write_doc_json(doc), text, stamp)) return doc;  // the transaction rolls back
  (void)tx->commit();
  return doc;
}

Result<Snapshot> take_snapshot(Store& store, const std::string& root, bool force) {
  return with_open_vault(store, root, [&](Vault& vault) { return refresh_index(vault, force); });
}

std::string write_snapshot_json(const Snapshot& snapshot) {
  bool kept = snapshot.doc_json.size() == snapshot.docs.size();
  std::size_t size = 64 + snapshot.root.size();
  if (kept) {
    for (const auto& text : snapshot.doc_json) size += text.size() + 1;
  }
  std::string out;
  out.reserve(size);
  out += "{\"root\":";
  append_json_string(out, snapshot.root);
  out += ",\"docs\":[";
  for (std::size_t i = 0; i < snapshot.docs.size(); ++i) {
    if (i) out += ',';
    if (kept) out += snapshot.doc_json[i];
    else append_doc_json(out, snapshot.docs[i]);
  }
  out += "],\"skipped\":";
  out += std::to_string(snapshot.skipped);
  out += '}';
  return out;
}

}  // namespace qn
