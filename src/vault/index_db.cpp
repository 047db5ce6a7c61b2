// The index connection: read-write, created when missing, URI names, no SQLite mutex
// (the Store lock serialises every use), extended result codes, a 5 s busy timeout.
#include "vault/index_db.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <utility>

namespace qn {
namespace {

constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(open_flags == 0x8046);

constexpr const char* schema =
    "PRAGMA journal_mode=WAL;\n"
    "        CREATE TABLE IF NOT EXISTS files (id INTEGER PRIMARY KEY, path TEXT UNIQUE, stamp INTEGER, size "
    "INTEGER, info TEXT);\n"
    "        CREATE VIRTUAL TABLE IF NOT EXISTS search USING fts5(path, body, tokenize='trigram');";

}  // namespace

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

std::string Database::error_text() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

Status Database::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : error_text();
    sqlite3_free(message);
    return fail(std::move(text));
  }
  return {};
}

Result<Database> open_index_database(const std::string& file) {
  Database db;
  int rc = sqlite3_open_v2(file.c_str(), &db.db_, open_flags, nullptr);
  if (rc != SQLITE_OK) return fail(db.db_ ? db.error_text() : sqlite3_errstr(rc));
  sqlite3_extended_result_codes(db.db_, 1);
  sqlite3_busy_timeout(db.db_, 5000);
  if (auto s = db.exec(schema); !s) return fail(std::move(s.error()));
  // The index is derived from the notes and rebuilt by the next scan, so a commit need
  // not wait for the disk: in write-ahead mode NORMAL still never corrupts the file.
  if (auto s = db.exec("PRAGMA synchronous=NORMAL;"); !s) return fail(std::move(s.error()));
  return db;
}

Result<Statement> Statement::prepare(const Database& db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return fail(db.error_text());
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
  static constexpr const char* names[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
  return fmt::format("Invalid column type {} at index: {}, name: {}", names[sqlite3_column_type(stmt_, col)], col,
                     sqlite3_column_name(stmt_, col));
}

}  // namespace qn
