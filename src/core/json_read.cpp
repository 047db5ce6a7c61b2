#include "core/json_read.h"

#include <charconv>
#include <cstring>
#include <fmt/format.h>

#include "core/json_write.h"
#include "core/utf8.h"

namespace qn {
namespace {

constexpr int max_depth = 128;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  bool parse_document(JsonValue& out) {
    skip_space();
    if (!parse_value(out, 0)) return false;
    skip_space();
    if (pos_ < s_.size()) return fault("trailing characters", pos_ + 1);
    return true;
  }

  std::string error;
  std::size_t error_offset = 0;

 private:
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

  bool parse_number(JsonValue& out) {
    std::size_t start = pos_;
    bool negative = s_[pos_] == '-';
    if (negative) ++pos_;
    auto digit = [&](std::size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    if (!digit(pos_)) return fault(pos_ >= s_.size() ? "EOF while parsing a value" : "invalid number", pos_ + 1);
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
          out.integer = v <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(v) : 0;
          return true;
        }
      }
    }
    double d;
    auto r = std::from_chars(first, last, d);
    if (r.ec != std::errc()) return fault("number out of range", pos_);
    out.kind = JsonValue::Kind::floating;
    out.floating = d;
    return true;
  }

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
    ++pos_;
    for (;;) {
      std::size_t run = pos_;
      while (pos_ < s_.size()) {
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
      out.items.emplace_back();
      if (!parse_value(out.items.back(), depth + 1)) return false;
      skip_space();
      if (pos_ >= s_.size()) return fault("EOF while parsing a list", s_.size());
      char c = s_[pos_++];
      if (c == ']') break;
      if (c != ',') return fault("expected `,` or `]`", pos_);
      skip_space();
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
      if (pos_ >= s_.size()) return fault("EOF while parsing an object", s_.size());
      if (s_[pos_] != '"') return fault("key must be a string", pos_ + 1);
      JsonMember& m = out.members.emplace_back();
      if (!parse_string(m.key)) return false;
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

  std::string_view s_;
  std::size_t pos_ = 0;
};

void write_value(JsonWriter& w, const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::null: w.null(); break;
    case JsonValue::Kind::boolean: w.boolean(v.boolean); break;
    case JsonValue::Kind::integer: w.integer(v.integer); break;
    case JsonValue::Kind::unsigned_integer: w.unsigned_integer(v.unsigned_integer); break;
    case JsonValue::Kind::floating: w.raw(fmt::format("{}", v.floating)); break;
    case JsonValue::Kind::string: w.string(v.string); break;
    case JsonValue::Kind::array:
      w.begin_array();
      for (const auto& item : v.items) write_value(w, item);
      w.end_array();
      break;
    case JsonValue::Kind::object:
      w.begin_object();
      for (const auto& m : v.members) {
        w.key(m.key);
        write_value(w, m.value);
      }
      w.end_object();
      break;
  }
}

std::string describe_length(const RecordShape& shape) {
  if (shape.min_array == shape.max_array) return fmt::format("{} with {} elements", shape.name, shape.max_array);
  if (shape.min_array == 0) return fmt::format("{} with at most {} elements", shape.name, shape.max_array);
  if (shape.min_array + 1 == shape.max_array)
    return fmt::format("{} with {} or {} elements", shape.name, shape.min_array, shape.max_array);
  return fmt::format("{} with {} to {} elements", shape.name, shape.min_array, shape.max_array);
}

}  // namespace

Result<JsonDocument> JsonDocument::parse(std::string_view text) {
  JsonDocument doc;
  doc.text_ = text;
  if (!is_valid_utf8(text)) {
    // Point at the first byte that breaks the encoding.
    std::size_t good = 0;
    while (good < text.size() && is_valid_utf8(text.substr(0, good + 1))) ++good;
    return fail(doc.error_at("invalid unicode code point", good + 1));
  }
  Parser parser(text);
  if (!parser.parse_document(doc.root_)) return fail(doc.error_at(parser.error, parser.error_offset));
  return doc;
}

std::string JsonDocument::error_at(std::string_view what, std::size_t offset) const {
  if (offset > text_.size()) offset = text_.size();
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("{} at line {} column {}", what, line, offset - line_start);
}

std::string to_json(const JsonValue& v) {
  JsonWriter w;
  write_value(w, v);
  return w.take();
}

std::string describe_json_value(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::null: return "null";
    case JsonValue::Kind::boolean: return fmt::format("boolean `{}`", v.boolean);
    case JsonValue::Kind::integer: return fmt::format("integer `{}`", v.integer);
    case JsonValue::Kind::unsigned_integer: return fmt::format("integer `{}`", v.unsigned_integer);
    case JsonValue::Kind::floating: return fmt::format("floating point `{}`", v.floating);
    case JsonValue::Kind::string: {
      std::string quoted;
      append_json_string(quoted, v.string);
      return "string " + quoted;
    }
    case JsonValue::Kind::array: return "sequence";
    case JsonValue::Kind::object: return "map";
  }
  return "value";
}

Result<RecordFields> RecordFields::read(const JsonDocument& doc, const JsonValue& value, const RecordShape& shape) {
  RecordFields r;
  r.doc_ = &doc;
  r.value_ = &value;
  r.shape_ = &shape;
  r.values_.assign(shape.fields.size(), nullptr);
  if (value.kind == JsonValue::Kind::object) {
    for (const auto& m : value.members) {
      for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (m.key != shape.fields[i]) continue;
        if (r.values_[i])
          return fail(doc.error_at(fmt::format("duplicate field `{}` in {}", m.key, shape.name), m.key_end));
        r.values_[i] = &m.value;
        break;
      }
    }
    return r;
  }
  if (value.kind == JsonValue::Kind::array) {
    std::size_t n = value.items.size();
    if (n < shape.min_array || n > shape.max_array)
      return fail(doc.error_at(fmt::format("invalid length {}, expected {}", n, describe_length(shape)), value.end));
    for (std::size_t i = 0; i < n; ++i) r.values_[i] = &value.items[i];
    return r;
  }
  return fail(doc.error_at(fmt::format("invalid type: {}, expected {}", describe_json_value(value), shape.name),
                           value.end));
}

std::string RecordFields::missing(std::size_t i) const {
  return doc_->error_at(fmt::format("missing field `{}` in {}", shape_->fields[i], shape_->name), value_->end);
}

std::string RecordFields::invalid_type(const JsonValue& v, std::string_view expected) const {
  return doc_->error_at(
      fmt::format("invalid type: {}, expected {} in {}", describe_json_value(v), expected, shape_->name), v.end);
}

std::string RecordFields::invalid_value(const JsonValue& v, std::string_view expected) const {
  return doc_->error_at(
      fmt::format("invalid value: {}, expected {} in {}", describe_json_value(v), expected, shape_->name), v.end);
}

const JsonValue* RecordFields::require(std::size_t i, std::string* error) const {
  if (!values_[i]) *error = missing(i);
  return values_[i];
}

#define QN_REQUIRED(method, type)                      \
  Result<type> RecordFields::method(std::size_t i) const { \
    std::string error;                                 \
    const JsonValue* v = require(i, &error);           \
    if (!v) return fail(std::move(error));             \
    return method##_of(*v);                            \
  }
QN_REQUIRED(string, std::string)
QN_REQUIRED(i64, std::int64_t)
QN_REQUIRED(u64, std::uint64_t)
QN_REQUIRED(u32, std::uint32_t)
QN_REQUIRED(boolean, bool)
QN_REQUIRED(string_list, std::vector<std::string>)
#undef QN_REQUIRED

Result<std::optional<std::string>> RecordFields::optional_string(std::size_t i) const {
  const JsonValue* v = values_[i];
  if (!v || v->kind == JsonValue::Kind::null) return std::optional<std::string>();
  auto s = string_of(*v);
  if (!s) return fail(std::move(s.error()));
  return std::optional<std::string>(std::move(*s));
}

Result<std::string> RecordFields::string_of(const JsonValue& v) const {
  if (v.kind != JsonValue::Kind::string) return fail(invalid_type(v, "a string"));
  return v.string;
}

Result<std::int64_t> RecordFields::i64_of(const JsonValue& v) const {
  if (v.kind == JsonValue::Kind::integer) return v.integer;
  if (v.kind == JsonValue::Kind::unsigned_integer) {
    if (v.unsigned_integer > static_cast<std::uint64_t>(INT64_MAX)) return fail(invalid_value(v, "i64"));
    return v.integer;
  }
  return fail(invalid_type(v, "i64"));
}

Result<std::uint64_t> RecordFields::u64_of(const JsonValue& v) const {
  if (v.kind == JsonValue::Kind::unsigned_integer) return v.unsigned_integer;
  if (v.kind == JsonValue::Kind::integer) return fail(invalid_value(v, "u64"));
  return fail(invalid_type(v, "u64"));
}

Result<std::uint32_t> RecordFields::u32_of(const JsonValue& v) const {
  if (v.kind == JsonValue::Kind::unsigned_integer && v.unsigned_integer <= UINT32_MAX)
    return static_cast<std::uint32_t>(v.unsigned_integer);
  if (v.kind == JsonValue::Kind::unsigned_integer || v.kind == JsonValue::Kind::integer)
    return fail(invalid_value(v, "u32"));
  return fail(invalid_type(v, "u32"));
}

Result<bool> RecordFields::boolean_of(const JsonValue& v) const {
  if (v.kind != JsonValue::Kind::boolean) return fail(invalid_type(v, "a boolean"));
  return v.boolean;
}

Result<std::vector<std::string>> RecordFields::string_list_of(const JsonValue& v) const {
  if (v.kind != JsonValue::Kind::array) return fail(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) {
    if (item.kind != JsonValue::Kind::string) return fail(invalid_type(item, "a string"));
    out.push_back(item.string);
  }
  return out;
}

}  // namespace qn
