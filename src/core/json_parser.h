// The JSON parser behind JsonDocument and JsonPull; not for use elsewhere.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_read.h"
#include "core/utf8.h"

namespace qn::detail {

// The outermost value has depth 0, so 128 nested arrays or objects are accepted and the 129th is
// refused. This bounds the recursion and the stack it takes.
constexpr int max_depth = 128;

// A recursive-descent parser that keeps byte offsets for messages; also read piece by
// piece by JsonPull.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // On failure `out` may be partly filled; only `error` and `error_offset` are meaningful then.
  bool parse_document(JsonValue& out) {
    skip_space();
    if (!parse_value(out, 0)) return false;
    skip_space();
    if (pos_ < s_.size()) return fault("trailing characters", pos_ + 1);
    return true;
  }

  std::string error;
  std::size_t error_offset = 0;

 public:
  // Answers false so that callers can return it directly. Offsets count one past the byte at
  // fault, which error_at turns into a column counted from 1: a stray byte at index 4 of the first
  // line is passed as 5 and reported as column 5. Faults at the end of the text are clamped to its
  // size.
  bool fault(std::string_view what, std::size_t offset) {
    error = std::string(what);
    error_offset = offset > s_.size() ? s_.size() : offset;
    return false;
  }

  void skip_space() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++pos_;
    }
  }

  // The byte after the word is not looked at: `nullx` yields null and leaves the x, which
  // parse_document then refuses as trailing characters. On a mismatch pos_ has not moved.
  bool literal(std::string_view word, JsonValue& out, JsonValue::Kind kind, bool flag) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (pos_ + i >= s_.size()) return fault("EOF while parsing a value", s_.size());
      if (s_[pos_ + i] != word[i]) return fault("expected ident", pos_ + i + 1);
    }
    pos_ += word.size();
    out.kind = kind;
    out.boolean = flag;
    out.end = pos_;
    return true;
  }

  // The caller has skipped white space before the value. `out` must be a fresh JsonValue, because
  // strings, items and members are appended to it; `depth` is the number of arrays and objects
  // already open around it.
  bool parse_value(JsonValue& out, int depth) {
    if (pos_ >= s_.size()) return fault("EOF while parsing a value", s_.size());
    char c = s_[pos_];
    switch (c) {
      case '{': return parse_object(out, depth);
      case '[': return parse_array(out, depth);
      case '"':
        out.kind = JsonValue::Kind::string;
        if (!parse_string(out.string)) return false;
        out.end = pos_;
        return true;
      case 't': return literal("true", out, JsonValue::Kind::boolean, true);
      case 'f': return literal("false", out, JsonValue::Kind::boolean, false);
      case 'n': return literal("null", out, JsonValue::Kind::null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        return fault("expected value", pos_ + 1);
    }
  }

  // The grammar is checked by hand before converting, since std::from_chars is more lenient than
  // JSON: it would take `01` or `1.` as numbers.
  bool parse_number(JsonValue& out) {
    std::size_t start = pos_;
    bool negative = s_[pos_] == '-';
    if (negative) ++pos_;
    auto digit = [&](std::size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    if (!digit(pos_)) return fault(pos_ >= s_.size() ? "EOF while parsing a value" : "invalid number", pos_ + 1);
    // A leading zero must stand alone in the integer part: `0` and `0.5` pass, `01` does not.
    if (s_[pos_] == '0') {
      ++pos_;
      if (digit(pos_)) return fault("invalid number", pos_ + 1);
    } else {
      while (digit(pos_)) ++pos_;
    }
    bool is_float = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (!digit(pos_)) return fault("invalid number", pos_ + 1);
      while (digit(pos_)) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit(pos_)) return fault("invalid number", pos_ + 1);
      while (digit(pos_)) ++pos_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + pos_;
    out.end = pos_;
    // The sign picks the kind: `7` becomes unsigned_integer, `-7` and also `-0` become integer. A
    // whole number that fits neither type falls through to the double below, so
    // 18446744073709551616, one above the largest uint64_t, becomes floating.
    if (!is_float) {
      if (negative) {
        std::int64_t v;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          out.kind = JsonValue::Kind::integer;
          out.integer = v;
          return true;
        }
      } else {
        std::uint64_t v;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          out.kind = JsonValue::Kind::unsigned_integer;
          out.unsigned_integer = v;
          // Above INT64_MAX `integer` is 0 and says nothing, so readers must test
          // `unsigned_integer` before using it.
          out.integer = v <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(v) : 0;
          return true;
        }
      }
    }
    double d;
    auto r = std::from_chars(first, last, d);
    // Text such as `1e999` is well formed but has no finite double, so it is refused rather than
    // stored as infinity.
    if (r.ec != std::errc()) return fault("number out of range", pos_);
    out.kind = JsonValue::Kind::floating;
    out.floating = d;
    return true;
  }

  // Takes exactly four digits of either case, most significant first: `00e9` gives 0, 0, 14, then
  // 14 * 16 + 9 = 233. pos_ has passed a bad digit when it is reported, so no one is added to the
  // offset.
  bool hex4(unsigned& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) return fault("EOF while parsing a string", s_.size());
      char c = s_[pos_++];
      unsigned d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return fault("invalid escape", pos_);
      v = v * 16 + d;
    }
    return true;
  }

  // At the opening quotation mark; leaves pos_ after the closing one.
  bool parse_string(std::string& out) {
    // Decoded text is appended to `out`, which callers therefore clear or create empty.
    ++pos_;
    for (;;) {
      std::size_t run = pos_;
      while (pos_ < s_.size()) {
        // Compared as unsigned: where char is signed, the bytes of multibyte UTF-8 characters
        // would be negative and be taken for control characters. They are copied as they are, the
        // encoding having been checked before parsing.
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      out.append(s_.data() + run, pos_ - run);
      if (pos_ >= s_.size()) return fault("EOF while parsing a string", s_.size());
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return fault("control character (\\u0000-\\u001F) found while parsing a string", pos_ + 1);
      ++pos_;
      if (pos_ >= s_.size()) return fault("EOF while parsing a string", s_.size());
      // pos_ is now past the escape letter, so the faults below pass it without adding one.
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned v;
          if (!hex4(v)) return false;
          // A low surrogate is valid only as the second half of a pair, which is consumed below;
          // one met here has no first half.
          if (v >= 0xdc00 && v <= 0xdfff) return fault("lone leading surrogate in hex escape", pos_);
          if (v >= 0xd800 && v <= 0xdbff) {
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
              return fault("unexpected end of hex escape", pos_);
            pos_ += 2;
            unsigned lo;
            if (!hex4(lo)) return false;
            if (lo < 0xdc00 || lo > 0xdfff) return fault("lone leading surrogate in hex escape", pos_);
            v = 0x10000 + ((v - 0xd800) << 10) + (lo - 0xdc00);
          }
          append_utf8(out, static_cast<char32_t>(v));
          break;
        }
        default:
          return fault("invalid escape", pos_);
      }
    }
  }

  bool parse_array(JsonValue& out, int depth) {
    if (depth >= max_depth) return fault("recursion limit exceeded", pos_ + 1);
    out.kind = JsonValue::Kind::array;
    ++pos_;
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      out.end = pos_;
      return true;
    }
    for (;;) {
      // The element is parsed in place. Nested values grow only the element's own vectors, so the
      // reference from back() stays valid during the call.
      out.items.emplace_back();
      if (!parse_value(out.items.back(), depth + 1)) return false;
      skip_space();
      if (pos_ >= s_.size()) return fault("EOF while parsing a list", s_.size());
      char c = s_[pos_++];
      if (c == ']') break;
      if (c != ',') return fault("expected `,` or `]`", pos_);
      skip_space();
      // Looked for here so that `[1,]` is reported as a trailing comma at column 4; otherwise
      // parse_value would call the bracket an unexpected value.
      if (pos_ < s_.size() && s_[pos_] == ']') return fault("trailing comma", pos_ + 1);
    }
    out.end = pos_;
    return true;
  }

  bool parse_object(JsonValue& out, int depth) {
    if (depth >= max_depth) return fault("recursion limit exceeded", pos_ + 1);
    out.kind = JsonValue::Kind::object;
    ++pos_;
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      out.end = pos_;
      return true;
    }
    for (;;) {
      // Reached after the opening brace and again after each comma, so text that ends at either
      // place gets the same message.
      if (pos_ >= s_.size()) return fault("EOF while parsing an object", s_.size());
      if (s_[pos_] != '"') return fault("key must be a string", pos_ + 1);
      // `m` stays valid while its value is parsed, since nested objects add to their own member
      // lists and not to this one.
      JsonMember& m = out.members.emplace_back();
      if (!parse_string(m.key)) return false;
      // Kept apart from the value's end so that a message about the key can point at it: in
      // `{"a":1}` it is 4, just past the closing quotation mark.
      m.key_end = pos_;
      skip_space();
      if (pos_ >= s_.size()) return fault("EOF while parsing an object", s_.size());
      if (s_[pos_] != ':') return fault("expected `:`", pos_ + 1);
      ++pos_;
      skip_space();
      if (!parse_value(m.value, depth + 1)) return false;
      skip_space();
      if (pos_ >= s_.size()) return fault("EOF while parsing an object", s_.size());
      char c = s_[pos_++];
      if (c == '}') break;
      if (c != ',') return fault("expected `,` or `}`", pos_);
      skip_space();
      if (pos_ < s_.size() && s_[pos_] == '}') return fault("trailing comma", pos_ + 1);
    }
    out.end = pos_;
    return true;
  }

  // Piecewise reading.
  bool at(char c) {
    // A peek: white space is consumed but the byte is not, and a mismatch or the end of the text
    // records no fault.
    skip_space();
    return pos_ < s_.size() && s_[pos_] == c;
  }
  // Unlike at(), consumes the byte when it matches and records a fault when it does not.
  bool expect(char c, std::string_view what) {
    skip_space();
    if (pos_ >= s_.size()) return fault("EOF while parsing a value", s_.size());
    if (s_[pos_] != c) return fault(what, pos_ + 1);
    ++pos_;
    return true;
  }
  bool at_end() {
    skip_space();
    return pos_ == s_.size();
  }

 private:
  std::string_view s_;
  // The next unread byte. Every advance follows a bounds check or a byte already seen there, so it
  // stays at or below s_.size().
  std::size_t pos_ = 0;
};


}  // namespace qn::detail
