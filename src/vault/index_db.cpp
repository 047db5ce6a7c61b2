// The index connection: read-write, created when missing, URI names, no SQLite mutex
// (the Store lock serialises every use), extended result codes, a 5 s busy timeout.
#include "vault/index_db.h"

#include <chrono>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace qn {
namespace {

// How long a statement waits for another connection's lock before it answers busy.
constexpr int busy_timeout_ms = 5000;

constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(open_flags == 0x8046);

constexpr const char* schema =
    "PRAGMA journal_mode=WAL;\n"
    "        CREATE TABLE IF NOT EXISTS files (id INTEGER PRIMARY KEY, path TEXT UNIQUE, stamp INTEGER, size "
    "INTEGER, info TEXT);\n"
    "        CREATE VIRTUAL TABLE IF NOT EXISTS search USING fts5(path, body, tokenize='trigram');\n"
    // The writer mark (see scan.cpp): any row written to `files`, by this program or
    // another, takes it away; only a writer that knows every row puts it back.
    "        CREATE TABLE IF NOT EXISTS doc_writer (version INTEGER);\n"
    "        CREATE TRIGGER IF NOT EXISTS files_insert_unmarks AFTER INSERT ON files BEGIN DELETE FROM doc_writer; "
    "END;\n"
    "        CREATE TRIGGER IF NOT EXISTS files_update_unmarks AFTER UPDATE ON files BEGIN DELETE FROM doc_writer; "
    "END;";

}  // namespace

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), damaged_(std::exchange(other.damaged_, false)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    damaged_ = std::exchange(other.damaged_, false);
  }
  return *this;
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

std::string Database::error_text() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

void Database::note_result(int rc, bool preparing) const {
  int primary = rc & 0xff;
  // The program's statements are fixed: one that does not prepare meets tables of
  // another shape ("no such column: id").
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || (preparing && primary == SQLITE_ERROR))
    damaged_ = true;
}

void Database::truncate_log() {
  if (!db_) return;
  sqlite3_busy_timeout(db_, 0);
  (void)sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db_, busy_timeout_ms);
}

Status Database::exec(const char* sql) {
  char* message = nullptr;
  if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
    note_result(rc);
    std::string text = message ? message : error_text();
    sqlite3_free(message);
    return fail(std::move(text));
  }
  return {};
}

std::expected<Database, IndexOpenError> open_index_file(const std::string& file) {
  Database db;
  auto failed = [&](std::string text) {
    struct stat st;
    bool in_place = ::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    return std::unexpected(IndexOpenError{std::move(text), db.damaged() || in_place});
  };
  int rc = sqlite3_open_v2(file.c_str(), &db.db_, open_flags, nullptr);
  if (rc != SQLITE_OK) return failed(db.db_ ? db.error_text() : sqlite3_errstr(rc));
  sqlite3_extended_result_codes(db.db_, 1);
  sqlite3_busy_timeout(db.db_, busy_timeout_ms);
  auto made = db.exec(schema);
  // Two programs making one index at once: before write-ahead mode is on, SQLite tells
  // the one that could deadlock "busy" at once instead of waiting, so it tries again.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!made && (sqlite3_errcode(db.db_) & 0xff) == SQLITE_BUSY && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    made = db.exec(schema);
  }
  if (!made) return failed(std::move(made.error()));
  // The index is derived from the notes and rebuilt by the next scan, so a commit need
  // not wait for the disk: in write-ahead mode NORMAL still never corrupts the file.
  if (auto s = db.exec("PRAGMA synchronous=NORMAL;"); !s) return failed(std::move(s.error()));
  return db;
}

Result<Database> open_index_database(const std::string& file) {
  auto db = open_index_file(file);
  if (!db) return fail(std::move(db.error().text));
  return std::move(*db);
}

Result<Statement> Statement::prepare(const Database& db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (int rc = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
      rc != SQLITE_OK) {
    db.note_result(rc, true);
    return fail(db.error_text());
  }
  return Statement(db, stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_->note_result(rc);
  return fail(db_->error_text());
}

Status Statement::run() {
  for (;;) {
    auto more = step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::column_is_integer(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_INTEGER; }
bool Statement::column_is_text(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_TEXT; }
std::int64_t Statement::column_int(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string_view Statement::column_text(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string_view();
}

}  // namespace qn

namespace qn {

std::string Statement::column_type_error(int col) const {
  db_->note_damage();
  static constexpr const char* names[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
  return fmt::format("Invalid column type {} at index: {}, name: {}", names[sqlite3_column_type(stmt_, col)], col,
                     sqlite3_column_name(stmt_, col));
}

}  // namespace qn
