// Unicode-aware regular expressions (PCRE2 in UTF + UCP mode, JIT-compiled), compiled
// once and shared by every thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

struct pcre2_real_code_8;

namespace qn {

struct RegexMatch {
  std::size_t begin;  // of the whole match
  std::size_t end;
  std::size_t group_begin;  // of the first group, or npos when there is none
  std::size_t group_end;
};

class Regex {
 public:
  // `pattern` must be valid; a bad pattern is a programming fault and aborts.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // The leftmost match in `subject` that starts at or after `offset`; "^" still means
  // the start of the whole subject.
  std::optional<RegexMatch> find(std::string_view subject, std::size_t offset = 0) const;
  bool matches_whole(std::string_view subject) const;

 private:
  pcre2_real_code_8* code_;
};

}  // namespace qn
