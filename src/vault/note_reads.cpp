#include "vault/note_reads.h"

#include "core/read_file.h"
#include "core/sha256.h"
#include "core/utf8.h"
#include "platform/shell.h"
#include "vault/index_db.h"
#include "vault/note_path.h"
#include "vault/store.h"

namespace qn {
namespace {

constexpr std::string_view substring_search_sql =
    "SELECT path FROM search WHERE instr(lower(path),lower(?1)) OR instr(lower(body),lower(?1)) LIMIT 120";
constexpr std::string_view phrase_search_sql =
    "SELECT path FROM search WHERE search MATCH ?1 ORDER BY rank LIMIT 120";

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

}  // namespace

Result<NoteText> read_note(Store& store, const std::string& root, const std::string& path) {
  return with_open_vault(store, root, [&](Vault& vault) -> Result<NoteText> {
    auto file = resolve_note_path(vault, path, false);
    if (!file) return fail(std::move(file.error()));
    auto text = read_text_file(*file);
    if (!text) return fail(std::move(text.error()));
    std::string rev = sha256_hex(*text);
    return NoteText{std::move(*text), std::move(rev)};
  });
}

Result<std::vector<std::string>> search_notes(Store& store, const std::string& root, const std::string& query) {
  return with_open_vault(store, root, [&](Vault& vault) -> Result<std::vector<std::string>> {
    bool short_query = scalar_count(query) < 3;
    auto stmt = Statement::prepare(vault.connection, short_query ? substring_search_sql : phrase_search_sql);
    if (!stmt) return fail(std::move(stmt.error()));
    std::string phrase;
    if (short_query) {
      stmt->bind(1, std::string_view(query));
    } else {
      phrase = as_phrase(query);
      stmt->bind(1, std::string_view(phrase));
    }
    std::vector<std::string> paths;
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(std::move(row.error()));
      if (!*row) break;
      paths.emplace_back(stmt->column_text(0));
    }
    return paths;
  });
}

Status reveal_in_finder(Shell& shell, Store& store, const std::string& root, const std::optional<std::string>& path) {
  return with_open_vault(store, root, [&](Vault& vault) -> Status {
    if (!path) return shell.open_with_system(vault.root);
    auto file = resolve_note_path(vault, *path, false);
    if (!file) return fail(std::move(file.error()));
    // A note that cannot be read as text is not shown.
    if (auto text = read_text_file(*file); !text) return fail(std::move(text.error()));
    return shell.reveal_file(*file);
  });
}

}  // namespace qn
