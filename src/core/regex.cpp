#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.h"

#include <cstdio>
#include <cstdlib>
#include <pcre2.h>

namespace qn {
namespace {

// One match-data block per thread, large enough for the patterns used here.
pcre2_match_data* thread_match_data() {
  struct Holder {
    pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
    ~Holder() { pcre2_match_data_free(data); }
  };
  thread_local Holder holder;
  return holder.data;
}

}  // namespace

Regex::Regex(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                        PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK, &error, &offset, nullptr);
  if (!code_) {
    std::fprintf(stderr, "bad regular expression at %zu: %.*s\n", static_cast<std::size_t>(offset),
                 static_cast<int>(pattern.size()), pattern.data());
    std::abort();
  }
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is absent
}

Regex::~Regex() { pcre2_code_free(code_); }

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t offset) const {
  pcre2_match_data* md = thread_match_data();
  // Subjects are valid UTF-8 already; skip PCRE2's own check of the whole subject.
  int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                       PCRE2_NO_UTF_CHECK, md, nullptr);
  if (rc < 0) return std::nullopt;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  RegexMatch m{ov[0], ov[1], std::string_view::npos, std::string_view::npos};
  if (rc >= 2 && ov[2] != PCRE2_UNSET) {
    m.group_begin = ov[2];
    m.group_end = ov[3];
  }
  return m;
}

bool Regex::matches_whole(std::string_view subject) const {
  auto m = find(subject);
  return m && m->begin == 0 && m->end == subject.size();
}

}  // namespace qn
