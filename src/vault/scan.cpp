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

// Rows written by one scan from which its write-ahead log is truncated after the commit.
constexpr std::size_t large_write_rows = 1000;

constexpr std::string_view upsert_file_sql =
    "INSERT INTO files(path,stamp,size,info) VALUES(?1,?2,?3,?4)\n"
    "        ON CONFLICT(path) DO UPDATE SET stamp=excluded.stamp, size=excluded.size, info=excluded.info "
    "RETURNING id";
constexpr std::string_view delete_search_sql = "DELETE FROM search WHERE rowid=?1";
constexpr std::string_view insert_search_sql = "INSERT INTO search(rowid,path,body) VALUES(?1,?2,?3)";
constexpr std::string_view delete_file_sql = "DELETE FROM files WHERE id=?1";
constexpr std::string_view select_files_sql = "SELECT id,path,stamp,size,info FROM files";
// The writer mark: one row naming the version of write_doc_json that wrote every row of
// `files`. The index's triggers delete it whenever a row is written, so that a row
// written by anything else (another program, another version) unmarks the index.
constexpr std::string_view select_mark_sql =
    "SELECT EXISTS(SELECT 1 FROM doc_writer) AND NOT EXISTS(SELECT 1 FROM doc_writer WHERE version IS NOT ?1)";
constexpr std::string_view delete_mark_sql = "DELETE FROM doc_writer";
constexpr std::string_view insert_mark_sql = "INSERT INTO doc_writer(version) VALUES(?1)";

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
    auto mark = Statement::prepare(db, select_mark_sql);
    if (!mark) return fail(std::move(mark.error()));
    mark->bind(1, doc_writer_version);
    auto row = mark->step();
    if (!row) return fail(std::move(row.error()));
    return RowWriter(db, std::move(*upsert), std::move(*unsearch), std::move(*search), *row && mark->column_int(0) != 0);
  }

  // Whether, when this writer was prepared, the index was marked as written by this
  // version's write_doc_json throughout. Prepare inside the transaction that writes.
  bool marked() const { return marked_; }

  // Marks the index as written by this version throughout; the caller knows every row
  // is (the rows written here are). Called last before the commit, as the triggers
  // take the mark away at each row written.
  Status mark() {
    auto unmark = Statement::prepare(*db_, delete_mark_sql);
    if (!unmark) return fail(std::move(unmark.error()));
    if (auto s = unmark->run(); !s) return s;
    auto insert = Statement::prepare(*db_, insert_mark_sql);
    if (!insert) return fail(std::move(insert.error()));
    insert->bind(1, doc_writer_version);
    return insert->run();
  }

  // Keeps the mark the index had before this writer's rows: they are this version's.
  // With no row written the mark is still there, and the transaction stays read-only.
  Status keep_mark() { return marked_ && written_ > 0 ? mark() : Status{}; }

  std::size_t written() const { return written_; }

  // `info` is the Doc's JSON (write_doc_json). Answers the row's id.
  Result<std::int64_t> write(const Doc& doc, const std::string& info, std::string_view text, std::int64_t stamp) {
    ++written_;
    upsert_.reset();
    upsert_.bind(1, doc.path).bind(2, stamp).bind(3, static_cast<std::int64_t>(text.size())).bind(4, info);
    auto row = upsert_.step();
    if (!row) return fail(std::move(row.error()));
    std::int64_t id = upsert_.column_int(0);
    if (auto s = upsert_.run(); !s) return fail(std::move(s.error()));
    unsearch_.reset();
    unsearch_.bind(1, id);
    if (auto s = unsearch_.run(); !s) return fail(std::move(s.error()));
    search_.reset();
    search_.bind(1, id).bind(2, doc.path).bind(3, text);
    if (auto s = search_.run(); !s) return fail(std::move(s.error()));
    return id;
  }

 private:
  RowWriter(const Database& db, Statement upsert, Statement unsearch, Statement search, bool marked)
      : db_(&db), upsert_(std::move(upsert)), unsearch_(std::move(unsearch)), search_(std::move(search)),
        marked_(marked) {}
  const Database* db_;
  Statement upsert_, unsearch_, search_;
  bool marked_;
  std::size_t written_ = 0;  // from the first row on, the triggers have taken the mark away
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

// A row of the files table as a scan knows it; `parsed` tells whether the row's stored
// Doc is known to read, and its time and daily flag taken from it (the mirror's rows
// always are; rows read back from the table only once the note is found unchanged and
// its Doc reads).
struct KnownRow {
  MirroredRow row;
  bool parsed = false;
};
using KnownRows = std::unordered_map<std::string, KnownRow>;

Result<std::int64_t> data_version(const Database& db) {
  auto pragma = Statement::prepare(db, "PRAGMA data_version");
  if (!pragma) return fail(std::move(pragma.error()));
  auto row = pragma->step();
  if (!row) return fail(std::move(row.error()));
  return pragma->column_int(0);
}

KnownRows take_mirror(IndexMirror& mirror) {
  KnownRows rows;
  rows.reserve(mirror.rows.size());
  for (auto& [path, row] : mirror.rows) rows.emplace(path, KnownRow{std::move(row), true});
  mirror.rows.clear();
  return rows;
}

Result<KnownRows> read_rows(const Database& db) {
  auto select = Statement::prepare(db, select_files_sql);
  if (!select) return fail(std::move(select.error()));
  KnownRows rows;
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
                 KnownRow{MirroredRow{select->column_int(0), select->column_int(2), select->column_int(3),
                                      std::string(select->column_text(4)), {}},
                          false});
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

// Reads the time and daily status of the stored Docs of unchanged notes, several at a
// time: on a rescan this is most of the work, and each record reads on its own. With
// `check`, each stored Doc is read whole, and a text that is not exactly what
// write_doc_json writes for its Doc is replaced by that, so that the texts can be
// answered as they are; `all_canonical` tells whether any was. Without, the texts are
// known to be that writer's, and only their heads are read.
std::vector<std::optional<DocHead>> read_stored_docs(const std::vector<std::string*>& infos, bool check,
                                                     bool& all_canonical) {
  std::vector<std::optional<DocHead>> docs(infos.size());
  std::atomic<bool> canonical{true};
  auto read_range = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (!infos[i]) continue;
      if (!check) {
        if ((docs[i] = read_written_doc_head(*infos[i]))) continue;
      }
      auto doc = read_doc_json(*infos[i]);
      if (!doc) continue;
      if (check) {
        std::string written = write_doc_json(*doc);
        if (written != *infos[i]) {
          *infos[i] = std::move(written);
          canonical.store(false, std::memory_order_relaxed);
        }
      }
      docs[i] = DocHead{doc->modified, doc->daily.has_value()};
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

bool unchanged(const KnownRow& known, const FoundNote& note) {
  return known.row.stamp == note.stamp && known.row.size == static_cast<std::int64_t>(note.size);
}

// Rows read back from the table: the stored Docs of the notes found unchanged are read
// (read_stored_docs), with `check` as there.
void parse_unchanged(KnownRows& rows, const std::vector<FoundNote>& notes, bool check, bool& canonical) {
  std::vector<std::string*> stored(notes.size(), nullptr);
  std::vector<KnownRow*> known(notes.size(), nullptr);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    auto row = rows.find(notes[i].rel);
    if (row == rows.end() || row->second.parsed || !unchanged(row->second, notes[i])) continue;
    stored[i] = &row->second.row.info;
    known[i] = &row->second;
  }
  auto docs = read_stored_docs(stored, check, canonical);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!known[i] || !docs[i]) continue;
    known[i]->row.modified = docs[i]->modified;
    known[i]->row.daily = docs[i]->daily;
    known[i]->parsed = true;
  }
}

// Takes each found note's row when the note is unchanged, else reads and indexes it. The
// rows of the notes found move to `kept`, in walk order in `order`; the ones left in
// `rows` are of notes gone.
Status collect_docs(int root_fd, const std::vector<FoundNote>& notes, bool force, RowWriter& writer, KnownRows& rows,
                    std::unordered_map<std::string, MirroredRow>& kept, std::vector<const MirroredRow*>& order,
                    std::uint64_t& skipped) {
  kept.reserve(notes.size());
  order.reserve(notes.size());
  for (const FoundNote& note : notes) {
    auto known = rows.find(note.rel);
    if (!force && known != rows.end() && known->second.parsed && unchanged(known->second, note) &&
        known->second.row.daily == note.daily) {
      auto placed = kept.emplace(note.rel, std::move(known->second.row)).first;
      rows.erase(known);
      order.push_back(&placed->second);
      continue;
    }
    auto text = read_text_beneath(root_fd, note.rel);
    if (!text) {
      ++skipped;
      continue;
    }
    Doc doc = parse_doc(note.rel, *text, note.stamp / 1'000'000, note.daily);
    std::string info = write_doc_json(doc);
    auto id = writer.write(doc, info, *text, note.stamp);
    if (!id) return fail(std::move(id.error()));
    auto placed = kept.insert_or_assign(note.rel, MirroredRow{*id, note.stamp, static_cast<std::int64_t>(note.size),
                                                              std::move(info), doc.modified, doc.daily.has_value()})
                      .first;
    if (known != rows.end()) rows.erase(known);
    order.push_back(&placed->second);
  }
  return {};
}

Status delete_rows(const Database& db, const KnownRows& rows) {
  if (rows.empty()) return {};
  auto unsearch = Statement::prepare(db, delete_search_sql);
  if (!unsearch) return fail(std::move(unsearch.error()));
  auto unfile = Statement::prepare(db, delete_file_sql);
  if (!unfile) return fail(std::move(unfile.error()));
  for (const auto& [path, known] : rows) {
    unsearch->reset();
    unsearch->bind(1, known.row.id);
    if (auto s = unsearch->run(); !s) return s;
    unfile->reset();
    unfile->bind(1, known.row.id);
    if (auto s = unfile->run(); !s) return s;
  }
  return {};
}

// Newest first; the sort is stable, so notes of the same time keep the walk order.
// A scan's answer as the rows the vault keeps, newest first: valid until the vault
// is next written to.
struct ScannedRows {
  std::vector<const MirroredRow*> order;
  std::uint64_t skipped = 0;
};

void sort_newest_first(std::vector<const MirroredRow*>& order) {
  std::stable_sort(order.begin(), order.end(),
                   [](const MirroredRow* a, const MirroredRow* b) { return a->modified > b->modified; });
}

Result<ScannedRows> scan_rows(Vault& vault, bool force);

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
  auto rows = scan_rows(vault, force);
  if (!rows) return fail(std::move(rows.error()));
  Snapshot out{root_text(vault), {}, rows->skipped, {}};
  out.doc_json.reserve(rows->order.size());
  for (const MirroredRow* row : rows->order) out.doc_json.push_back(row->info);
  return out;
}

namespace {

Result<ScannedRows> scan_rows(Vault& vault, bool force) {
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
  // The mirror stands for the table while no other connection has committed since it
  // was taken; the write lock taken above keeps it so until this scan commits.
  auto version = data_version(vault.connection);
  bool mirrored = version && vault.mirror.data_version == *version;
  vault.mirror.data_version.reset();  // until this scan has committed
  auto rows = mirrored ? Result<KnownRows>(take_mirror(vault.mirror)) : read_rows(vault.connection);
  vault.mirror.rows.clear();
  if (walker.joinable()) walker.join();
  if (!version) return fail(std::move(version.error()));
  if (!rows) return fail(std::move(rows.error()));
  auto writer = RowWriter::prepare(vault.connection);
  if (!writer) return fail(std::move(writer.error()));

  std::uint64_t skipped = walk.skipped;
  bool canonical = true;
  // Rows read back from an index not marked as this version's are checked.
  bool check = !mirrored && !force && !writer->marked();
  if (!mirrored && !force) parse_unchanged(*rows, walk.notes, check, canonical);
  std::unordered_map<std::string, MirroredRow> kept;
  std::vector<const MirroredRow*> order;
  if (auto s = collect_docs(root.fd, walk.notes, force, *writer, *rows, kept, order, skipped); !s)
    return fail(std::move(s.error()));
  if (auto s = delete_rows(vault.connection, *rows); !s) return fail(std::move(s.error()));
  // The rows left are the ones this scan wrote or read back. The index stays marked,
  // or becomes so when each row read back was checked (or none was kept, by force) and
  // found as this writer writes it. A text found otherwise stays so in the index (it
  // is answered rewritten), and the next scan that reads the table checks again. Rows
  // kept from the mirror are as the table was at this connection's last scan: marked
  // or not, as that scan left it.
  if (auto s = writer->marked() ? writer->keep_mark() : force || (check && canonical) ? writer->mark() : Status{}; !s)
    return fail(std::move(s.error()));
  if (auto s = tx->commit(); !s) return fail(std::move(s.error()));
  // A scan that wrote much (a folder's first) leaves a write-ahead log as large as what
  // it wrote, which a program ended by a signal leaves behind for the next start to read
  // through. Best effort, without waiting: a reader elsewhere leaves it for a later
  // checkpoint rather than holding up the folder's opening for the busy timeout.
  if (writer->written() >= large_write_rows) vault.connection.truncate_log();

  sort_newest_first(order);
  // This connection's own commit leaves the data version as it was. The rows move
  // into the mirror by node, so `order` still points at them.
  vault.mirror.rows = std::move(kept);
  vault.mirror.data_version = *version;
  return ScannedRows{std::move(order), skipped};
}

// The answer's text: the root, each doc's JSON as `doc_at(i, out)` appends it (`size`
// bounds their length for the one allocation), and the count of entries left out.
template <class DocAt>
std::string write_answer(const std::string& root, std::size_t count, std::size_t size, std::uint64_t skipped,
                         DocAt doc_at) {
  std::string out;
  out.reserve(64 + root.size() + size);
  out += "{\"root\":";
  append_json_string(out, root);
  out += ",\"docs\":[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    doc_at(i, out);
  }
  out += "],\"skipped\":";
  out += std::to_string(skipped);
  out += '}';
  return out;
}

// The answer written straight from the kept rows, no Snapshot copied on the way.
std::string write_rows_json(const std::string& root, const ScannedRows& rows) {
  std::size_t size = 0;
  for (const MirroredRow* row : rows.order) size += row->info.size() + 1;
  return write_answer(root, rows.order.size(), size, rows.skipped,
                      [&](std::size_t i, std::string& out) { out += rows.order[i]->info; });
}

}  // namespace

Result<Doc> index_file(const Database& db, const std::string& path, std::string_view text, std::int64_t stamp,
                       bool daily) {
  Doc doc = parse_doc(path, text, stamp / 1'000'000, daily);
  auto writer = RowWriter::prepare(db);
  if (!writer) return fail(std::move(writer.error()));
  if (auto id = writer->write(doc, write_doc_json(doc), text, stamp); !id) return fail(std::move(id.error()));
  if (auto s = writer->keep_mark(); !s) return fail(std::move(s.error()));
  return doc;
}

Doc reindex_file(Vault& vault, const std::string& path, std::string_view text, const struct stat& metadata) {
  bool daily = is_daily_path(path, vault.daily_folders);
  std::int64_t stamp = stamp_of(metadata);
  Doc doc = parse_doc(path, text, stamp / 1'000'000, daily);
  // Whatever fails, the mirror no longer stands for the table: the next scan reads it.
  std::optional<std::int64_t> version = std::exchange(vault.mirror.data_version, std::nullopt);
  auto tx = Transaction::begin(vault.connection);
  if (!tx) return doc;
  auto writer = RowWriter::prepare(vault.connection);
  if (!writer) return doc;
  std::string info = write_doc_json(doc);
  auto id = writer->write(doc, info, text, stamp);
  if (!id || !writer->keep_mark()) return doc;  // the transaction rolls back
  // Current before the write (no other connection has committed since): current after.
  auto current = data_version(vault.connection);
  if (!tx->commit() || !version || !current || *current != *version) return doc;
  vault.mirror.rows.insert_or_assign(path, MirroredRow{*id, stamp, static_cast<std::int64_t>(text.size()), std::move(info),
                                                       doc.modified, doc.daily.has_value()});
  vault.mirror.data_version = version;
  return doc;
}

Result<Snapshot> take_snapshot(Store& store, const std::string& root, bool force) {
  return with_open_vault(store, root, [&](Vault& vault) { return refresh_index(vault, force); });
}

Result<std::string> take_snapshot_json(Store& store, const std::string& root, bool force) {
  return with_open_vault(store, root, [&](Vault& vault) -> Result<std::string> {
    auto rows = scan_rows(vault, force);
    if (!rows) return fail(std::move(rows.error()));
    return write_rows_json(root_text(vault), *rows);
  });
}

std::string write_snapshot_json(const Snapshot& snapshot) {
  bool texts = !snapshot.doc_json.empty() || snapshot.docs.empty();
  std::size_t size = 0;
  for (const auto& text : snapshot.doc_json) size += text.size() + 1;
  std::size_t count = texts ? snapshot.doc_json.size() : snapshot.docs.size();
  return write_answer(snapshot.root, count, size, snapshot.skipped, [&](std::size_t i, std::string& out) {
    if (texts) out += snapshot.doc_json[i];
    else append_doc_json(out, snapshot.docs[i]);
  });
}

Result<std::vector<Doc>> read_snapshot_docs(const Snapshot& snapshot) {
  std::vector<Doc> docs;
  docs.reserve(snapshot.doc_json.size());
  for (const auto& text : snapshot.doc_json) {
    auto doc = read_doc_json(text);
    if (!doc) return fail(std::move(doc.error()));
    docs.push_back(std::move(*doc));
  }
  return docs;
}

}  // namespace qn
