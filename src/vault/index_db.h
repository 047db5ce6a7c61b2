// The SQLite connection of one notes folder's index, and small owners for statements.
// Failures answer SQLite's own error message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qn {

class Database {
 public:
  Database() = default;
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  sqlite3* handle() const { return db_; }
  std::string error_text() const;
  // Runs a script of one or more statements.
  Status exec(const char* sql);

  // Checkpoints the write-ahead log and truncates it, if no other connection is reading
  // it now; never waits for one.
  void truncate_log();

  // Whether a failure so far showed the file unusable as this program's index: not a
  // database, damaged, or tables of another shape. Busy, full or read-only files are
  // not damaged.
  bool damaged() const { return damaged_; }
  // Records what the result code `rc` of a call says about the file.
  void note_result(int rc, bool preparing = false) const;
  void note_damage() const { damaged_ = true; }

 private:
  friend std::expected<Database, struct IndexOpenError> open_index_file(const std::string& file);
  sqlite3* db_ = nullptr;
  mutable bool damaged_ = false;
};

struct IndexOpenError {
  std::string text;
  bool damaged = false;  // as Database::damaged, or something else stands in the file's place
};

// Opens (creating when missing) the index file and runs the schema batch.
std::expected<Database, IndexOpenError> open_index_file(const std::string& file);
Result<Database> open_index_database(const std::string& file);

// A prepared statement; columns and parameters are numbered as SQLite numbers them.
class Statement {
 public:
  static Result<Statement> prepare(const Database& db, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  // Answers true while a row is available, false when done.
  Result<bool> step();
  Status run();  // steps to the end
  void reset();

  bool column_is_integer(int col) const;
  bool column_is_text(int col) const;
  std::int64_t column_int(int col) const;
  std::string_view column_text(int col) const;
  // The fault text for a column whose value has another type than expected.
  std::string column_type_error(int col) const;

 private:
  Statement(const Database& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}
  const Database* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace qn
