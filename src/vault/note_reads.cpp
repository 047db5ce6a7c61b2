#include "vault/note_reads.h"

#include <cstring>

#include "core/sha256.h"
#include "core/utf8.h"
#include "platform/shell.h"
#include "vault/index_db.h"
#include "vault/index_fold.h"
#include "vault/note_path.h"
#include "vault/store.h"

namespace qn {
namespace {

constexpr std::string_view substring_search_sql =
    "SELECT path FROM search WHERE instr(lower(path),lower(?1)) OR instr(lower(body),lower(?1)) LIMIT 120";
constexpr std::string_view phrase_search_sql =
    "SELECT path FROM search WHERE search MATCH ?1 ORDER BY rank LIMIT 120";
constexpr std::string_view candidate_search_sql =
    "SELECT path, body FROM search WHERE search MATCH ?1 ORDER BY rank";
constexpr std::size_t max_results = 120;

// Phrases up to this many characters go to FTS5 whole. FTS5 spends time and memory on
// every token of a phrase times its every place in a note (a 100,000-character query
// outgrew memory), so of a longer one only this first piece is matched there, and the
// whole phrase is confirmed on the candidates, folded as the index folds.
constexpr std::size_t phrase_piece_length = 32;

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

// The query as one FTS5 phrase, so that none of its characters acts as syntax.
std::string as_phrase(std::string_view query) {
  std::string phrase = "\"";
  for (char c : query) {
    if (c == '"') phrase += '"';
    phrase += c;
  }
  phrase += '"';
  return phrase;
}

Result<std::vector<std::string>> collect_paths(Statement& stmt) {
  std::vector<std::string> paths;
  for (;;) {
    auto row = stmt.step();
    if (!row) return fail(std::move(row.error()));
    if (!*row) break;
    paths.emplace_back(stmt.column_text(0));
  }
  return paths;
}

bool contains(std::string_view haystack, std::string_view needle) {
  // glibc's memmem is linear in both lengths, whatever the text repeats.
  return needle.size() <= haystack.size() &&
         ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

Result<std::vector<std::string>> search_long_phrase(const Vault& vault, std::string_view query, std::size_t length) {
  auto fold = IndexFold::of(vault.connection);
  if (!fold) return fail(std::move(fold.error()));
  const std::string needle = fold->fold(query);
  auto stmt = Statement::prepare(vault.connection, candidate_search_sql);
  if (!stmt) return fail(std::move(stmt.error()));
  const std::string piece = as_phrase(first_scalars(query, phrase_piece_length));
  stmt->bind(1, std::string_view(piece));
  std::vector<std::string> paths;
  while (paths.size() < max_results) {
    auto row = stmt->step();
    if (!row) return fail(std::move(row.error()));
    if (!*row) break;
    std::string_view path = stmt->column_text(0), body = stmt->column_text(1);
    // A phrase never spans the two columns. Folding keeps the number of characters, so
    // a column with fewer than the query's cannot hold it and is not folded at all.
    auto holds = [&](std::string_view column) {
      return scalar_count(column) >= length && contains(fold->fold(column), needle);
    };
    if (holds(path) || holds(body)) paths.emplace_back(path);
  }
  return paths;
}

}  // namespace

Result<NoteText> read_note(Store& store, const std::string& root, const std::string& path) {
  return with_open_vault(store, root, [&](Vault& vault) -> Result<NoteText> {
    auto file = resolve_note_path(vault, path, false);
    if (!file) return fail(std::move(file.error()));
    auto text = read_note_text(vault, path);
    if (!text) return fail(std::move(text.error()));
    std::string rev = sha256_hex(*text);
    return NoteText{std::move(*text), std::move(rev)};
  });
}

Result<std::vector<std::string>> search_notes(Store& store, const std::string& root, const std::string& query) {
  return with_open_vault(store, root, [&](Vault& vault) -> Result<std::vector<std::string>> {
    std::size_t length = scalar_count(query);
    if (length > phrase_piece_length) return search_long_phrase(vault, query, length);
    bool short_query = length < 3;
    auto stmt = Statement::prepare(vault.connection, short_query ? substring_search_sql : phrase_search_sql);
    if (!stmt) return fail(std::move(stmt.error()));
    const std::string phrase = short_query ? std::string() : as_phrase(query);
    stmt->bind(1, short_query ? std::string_view(query) : std::string_view(phrase));
    return collect_paths(*stmt);
  });
}

Status reveal_in_finder(Shell& shell, Store& store, const std::string& root, const std::optional<std::string>& path) {
  return with_open_vault(store, root, [&](Vault& vault) -> Status {
    if (!path) return shell.open_with_system(vault.root);
    auto file = resolve_note_path(vault, *path, false);
    if (!file) return fail(std::move(file.error()));
    // A note that cannot be read as text is not shown.
    if (auto text = read_note_text(vault, *path); !text) return fail(std::move(text.error()));
    return shell.reveal_file(*file);
  });
}

}  // namespace qn
