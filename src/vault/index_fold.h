// Letter case as the full-text index sees it. The trigram tokenizer folds every
// character before it indexes it; searches that confirm a match outside FTS5 fold the
// same way through that very tokenizer, so the two never disagree.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "vault/index_db.h"

struct Fts5Tokenizer;
struct fts5_tokenizer;

namespace qn {

class IndexFold {
 public:
  static Result<IndexFold> of(const Database& db);
  IndexFold(IndexFold&& other) noexcept;
  IndexFold(const IndexFold&) = delete;
  IndexFold& operator=(const IndexFold&) = delete;
  IndexFold& operator=(IndexFold&&) = delete;
  ~IndexFold();

  // `text` folded as the index folds it, up to where the index stops reading (a NUL
  // character). Texts of fewer than three characters give nothing: the index holds
  // no token for them either.
  std::string fold(std::string_view text) const;

 private:
  IndexFold(std::unique_ptr<fts5_tokenizer> methods, Fts5Tokenizer* tokenizer);
  std::unique_ptr<fts5_tokenizer> methods_;
  Fts5Tokenizer* tokenizer_;
};

}  // namespace qn
