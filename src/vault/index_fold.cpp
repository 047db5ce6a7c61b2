// The folding of the trigram tokenizer, read back from its tokens: each token is three
// folded characters starting one character after the previous one, so the first token
// and the last character of every later one spell the whole folded text.
#include "vault/index_fold.h"

#include <memory>
#include <sqlite3.h>
#include <utility>

namespace qn {
namespace {

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  return api;
}

int append_token(void* context, int, const char* token, int length, int, int) {
  auto& out = *static_cast<std::string*>(context);
  std::string_view t(token, static_cast<std::size_t>(length));
  if (out.empty()) {
    out.append(t);
    return SQLITE_OK;
  }
  // The token's last character: back from its end to a lead byte.
  std::size_t last = t.size();
  while (last > 0 && (static_cast<unsigned char>(t[--last]) & 0xc0) == 0x80) {
  }
  out.append(t.substr(last));
  return SQLITE_OK;
}

}  // namespace

Result<IndexFold> IndexFold::of(const Database& db) {
  fts5_api* api = fts5_of(db.handle());
  if (!api) return fail(db.error_text());
  void* user = nullptr;
  auto methods = std::make_unique<fts5_tokenizer>();
  Fts5Tokenizer* tokenizer = nullptr;
  if (api->xFindTokenizer(api, "trigram", &user, methods.get()) != SQLITE_OK ||
      methods->xCreate(user, nullptr, 0, &tokenizer) != SQLITE_OK)
    return fail(std::string("no trigram tokenizer"));
  return IndexFold(std::move(methods), tokenizer);
}

IndexFold::IndexFold(std::unique_ptr<fts5_tokenizer> methods, Fts5Tokenizer* tokenizer)
    : methods_(std::move(methods)), tokenizer_(tokenizer) {}

IndexFold::IndexFold(IndexFold&& other) noexcept
    : methods_(std::move(other.methods_)), tokenizer_(std::exchange(other.tokenizer_, nullptr)) {}

IndexFold::~IndexFold() {
  if (tokenizer_) methods_->xDelete(tokenizer_);
}

std::string IndexFold::fold(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  methods_->xTokenize(tokenizer_, &out, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
                  append_token);
  return out;
}

}  // namespace qn
