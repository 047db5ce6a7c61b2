/*
 * Turns JSON text into values by two routes and maps values onto records. JsonDocument::parse
 * checks the encoding, builds the whole tree and keeps a view of the text, from which byte offsets
 * become lines and columns. JsonPull drives the same parser a step at a time, with one flag that
 * stays false after the first fault in place of messages. RecordFields::read finds a record's
 * fields by key or position and keeps pointers to them; its typed getters then convert each value
 * and add the record's name and position to a fault. The document, the value and the shape must
 * outlive the RecordFields.
 */
#include "core/json_read.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "core/json_parser.h"
#include "core/json_write.h"
#include "core/utf8.h"

namespace qn {
namespace {

using detail::Parser;

// Recurses once per nesting level, which the parser limits for values it has read. Members are
// written in stored order, repeated keys included.
void write_value(JsonWriter& w, const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::null: w.null(); break;
    case JsonValue::Kind::boolean: w.boolean(v.boolean); break;
    case JsonValue::Kind::integer: w.integer(v.integer); break;
    case JsonValue::Kind::unsigned_integer: w.unsigned_integer(v.unsigned_integer); break;
    // Negative zero written "-0" would read back as the integer 0: it keeps its point.
    case JsonValue::Kind::floating:
      w.raw(v.floating == 0 && std::signbit(v.floating) ? std::string("-0.0") : fmt::format("{}", v.floating));
      break;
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

// Bounds 2 and 2 read "with 2 elements", 0 and 3 "at most 3", 2 and 3 "2 or 3", 2 and 5 "2 to 5".
// Equal bounds are tested first, or 0 and 0 would read "at most 0".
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
  // Set before the first check that can fail, because error_at counts lines in text_.
  doc.text_ = text;
  // Point at the first byte that breaks the encoding, counted like every other column.
  if (std::size_t good = valid_utf8_length(text); good < text.size())
    return fail(doc.error_at("invalid unicode code point", good + 1));
  Parser parser(text);
  if (!parser.parse_document(doc.root_)) return fail(doc.error_at(parser.error, parser.error_offset));
  return doc;
}

// Text that is not valid UTF-8 makes ok_ false from the start, so no later step reaches the
// parser.
JsonPull::JsonPull(std::string_view text) : parser_(std::make_unique<detail::Parser>(text)), ok_(is_valid_utf8(text)) {}
JsonPull::~JsonPull() = default;

bool JsonPull::begin_object() {
  first_ = true;
  return ok_ = ok_ && parser_->expect('{', "expected `{`");
}

// False means either the object's end or a fault; the caller tells them apart with ok(). After
// true, the value must be read or skipped before the next call, which expects a comma or the
// closing brace.
bool JsonPull::next_key(std::string& key) {
  if (!ok_) return false;
  if (parser_->at('}')) {
    parser_->expect('}', "");
    return false;
  }
  // Every member but the first needs a comma before it. A key must then follow, so `{"a":1,}`
  // fails at the brace.
  if (!first_ && !parser_->expect(',', "expected `,` or `}`")) return ok_ = false;
  first_ = false;
  key.clear();
  if (!parser_->at('"') || !parser_->parse_string(key) || !parser_->expect(':', "expected `:`")) return ok_ = false;
  // parse_value does not skip leading white space, so read_i64 and skip_value rely on this.
  parser_->skip_space();
  return true;
}

// The && chain keeps ok_ false once it is false and leaves the parser alone from then on. After a
// fault `out` may hold the part decoded so far.
bool JsonPull::read_string(std::string& out) {
  out.clear();
  return ok_ = ok_ && parser_->at('"') && parser_->parse_string(out);
}

bool JsonPull::read_optional_string(std::optional<std::string>& out) {
  if (!ok_) return false;
  // Of all JSON values only null starts with n, so parse_value either consumes the word or fails;
  // a misspelling is not mistaken for null.
  if (parser_->at('n')) {
    JsonValue v;
    out.reset();
    return ok_ = parser_->parse_value(v, 0);
  }
  out.emplace();
  return read_string(*out);
}

// `out` is written only on success. A well-formed value of another type, or one beyond the int64_t
// range, also clears ok_, though the parser itself has recorded no fault.
bool JsonPull::read_i64(std::int64_t& out) {
  JsonValue v;
  if (!(ok_ = ok_ && parser_->parse_value(v, 0))) return false;
  auto n = json_i64(v);
  if (!n) return ok_ = false;
  out = *n;
  return true;
}

bool JsonPull::read_string_list(std::vector<std::string>& out) {
  out.clear();
  if (!(ok_ = ok_ && parser_->expect('[', "expected `[`"))) return false;
  // The only place where an empty list is accepted: after a comma the loop demands another string,
  // so `["a",]` fails.
  if (parser_->at(']')) return parser_->expect(']', "");
  for (;;) {
    // read_string has already cleared ok_ when it answers false. The list keeps the elements read
    // so far, with the failed one last.
    if (!read_string(out.emplace_back())) return false;
    if (parser_->at(']')) return parser_->expect(']', "");
    if (!(ok_ = parser_->expect(',', "expected `,` or `]`"))) return false;
  }
}

// The value is parsed in full and thrown away, so a fault inside a skipped member still stops the
// reading.
bool JsonPull::skip_value() {
  JsonValue v;
  return ok_ = ok_ && parser_->parse_value(v, 0);
}

bool JsonPull::at_end() { return ok_ && parser_->at_end(); }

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
  // Reached only when `kind` holds none of the enumerators. The switch has no default label, so
  // compilers can warn about a kind that is not handled.
  return "value";
}

// "one of `a`, `b`" (or "`a`" alone), as messages list the names they expected.
static std::string one_of(std::span<const std::string_view> names) {
  std::string out = names.size() == 1 ? "" : "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) out += fmt::format("{}`{}`", i ? ", " : "", names[i]);
  return out;
}

Result<std::size_t> read_unit_variant(const JsonDocument& doc, const JsonValue& value,
                                      std::span<const std::string_view> names, std::string_view type_name) {
  // Refers into `value` without copying. `"x"` and `{"x":null}` both lead to the name x; an object
  // with a second key or a value other than null is a type fault.
  const std::string* name = nullptr;
  if (value.kind == JsonValue::Kind::string) {
    name = &value.string;
  } else if (value.kind == JsonValue::Kind::object && value.members.size() == 1 &&
             value.members[0].value.kind == JsonValue::Kind::null) {
    name = &value.members[0].key;
  } else {
    return fail(doc.error_at(fmt::format("invalid type: {}, expected enum {}", describe_json_value(value), type_name),
                             value.end));
  }
  // The comparison is exact, including case, and the index follows the order of `names`, so
  // reordering them changes what callers receive.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (*name == names[i]) return i;
  return fail(doc.error_at(fmt::format("unknown variant `{}`, expected {}", *name, one_of(names)), value.end));
}

// Checks the record's form but neither the types of its fields nor whether required ones are
// there; the getters find those faults when a field is read.
Result<RecordFields> RecordFields::read(const JsonDocument& doc, const JsonValue& value, const RecordShape& shape) {
  RecordFields r;
  r.doc_ = &doc;
  r.value_ = &value;
  r.shape_ = &shape;
  // One slot for each field, null until found. Slots that a short array does not reach stay null
  // and count as missing.
  r.values_.assign(shape.fields.size(), nullptr);
  if (value.kind == JsonValue::Kind::object) {
    for (const auto& m : value.members) {
      bool known = false;
      for (std::size_t i = 0; i < shape.fields.size() && !known; ++i) {
        if (m.key != shape.fields[i]) continue;
        // A filled slot marks a repeated key, whatever its value: `{"a":null,"a":1}` is refused,
        // because the slot points at the null value and is not itself null.
        if (r.values_[i])
          return fail(doc.error_at(fmt::format("duplicate field `{}` in {}", m.key, shape.name), m.key_end));
        r.values_[i] = &m.value;
        known = true;
      }
      // Without deny_unknown such a key is passed over, even when repeated, since it has no slot.
      if (!known && shape.deny_unknown)
        return fail(doc.error_at(fmt::format("unknown field `{}`, expected {} in {}", m.key,
                                             one_of(shape.fields), shape.name),
                                 m.key_end));
    }
    return r;
  }
  if (value.kind == JsonValue::Kind::array) {
    std::size_t n = value.items.size();
    if (n < shape.min_array || n > shape.max_array)
      return fail(doc.error_at(fmt::format("invalid length {}, expected {}", n, describe_length(shape)), value.end));
    // Requires max_array to be no larger than the number of fields, as values_ has no slots beyond
    // them. With three fields and min_array 2, `[1,2]` fills slots 0 and 1 and leaves slot 2 null.
    for (std::size_t i = 0; i < n; ++i) r.values_[i] = &value.items[i];
    return r;
  }
  return fail(doc.error_at(fmt::format("invalid type: {}, expected {}", describe_json_value(value), shape.name),
                           value.end));
}

// A missing field has no position of its own, so the message points at the end of the record.
std::string RecordFields::missing(std::size_t i) const {
  return doc_->error_at(fmt::format("missing field `{}` in {}", shape_->fields[i], shape_->name), value_->end);
}

std::string RecordFields::located(const JsonValue& v, std::string_view fault) const {
  return doc_->error_at(fmt::format("{} in {}", fault, shape_->name), v.end);
}

// `*error` is written only when the answer is null.
const JsonValue* RecordFields::require(std::size_t i, std::string* error) const {
  if (!values_[i]) *error = missing(i);
  return values_[i];
}

template <class T>
Result<T> RecordFields::located_result(const JsonValue& v, Result<T> r) const {
  if (!r) return fail(located(v, r.error()));
  return r;
}

Result<std::string> RecordFields::string_of(const JsonValue& v) const { return located_result(v, json_string(v)); }
Result<std::int64_t> RecordFields::i64_of(const JsonValue& v) const { return located_result(v, json_i64(v)); }
Result<std::uint64_t> RecordFields::u64_of(const JsonValue& v) const { return located_result(v, json_u64(v)); }
Result<std::uint32_t> RecordFields::u32_of(const JsonValue& v) const { return located_result(v, json_u32(v)); }
Result<bool> RecordFields::boolean_of(const JsonValue& v) const { return located_result(v, json_bool(v)); }
Result<std::vector<std::string>> RecordFields::string_list_of(const JsonValue& v) const {
  // Point at the element at fault, not at the list.
  if (v.kind == JsonValue::Kind::array) {
    for (const auto& item : v.items) {
      if (auto s = json_string(item); !s) return fail(located(item, s.error()));
    }
  }
  // Once the loop has passed every element this only copies them; a value that is not an array
  // gets its type fault here, at its own end.
  return located_result(v, json_string_list(v));
}

// The return type is whatever `read` answers, so one helper serves every required getter. The
// missing-field message already carries its position and therefore does not go through located().
template <class Read>
auto RecordFields::required(std::size_t i, Read read) const -> decltype(read(std::declval<const JsonValue&>())) {
  std::string error;
  const JsonValue* v = require(i, &error);
  if (!v) return fail(std::move(error));
  return read(*v);
}

Result<std::string> RecordFields::string(std::size_t i) const {
  return required(i, [this](const JsonValue& v) { return string_of(v); });
}
Result<std::int64_t> RecordFields::i64(std::size_t i) const {
  return required(i, [this](const JsonValue& v) { return i64_of(v); });
}
Result<std::uint64_t> RecordFields::u64(std::size_t i) const {
  return required(i, [this](const JsonValue& v) { return u64_of(v); });
}
Result<std::uint32_t> RecordFields::u32(std::size_t i) const {
  return required(i, [this](const JsonValue& v) { return u32_of(v); });
}
Result<bool> RecordFields::boolean(std::size_t i) const {
  return required(i, [this](const JsonValue& v) { return boolean_of(v); });
}
Result<std::vector<std::string>> RecordFields::string_list(std::size_t i) const {
  return required(i, [this](const JsonValue& v) { return string_list_of(v); });
}

Result<std::optional<std::string>> RecordFields::optional_string(std::size_t i) const {
  const JsonValue* v = values_[i];
  if (!v || v->kind == JsonValue::Kind::null) return std::optional<std::string>();
  auto s = string_of(*v);
  // The two Result types differ, so the fault is moved into a new one instead of returning `s`.
  if (!s) return fail(std::move(s.error()));
  return std::optional<std::string>(std::move(*s));
}

namespace {

// A fault leaves `out` untouched. As read_all stops at the first fault, that output and those
// after it keep the values they had before the call.
template <class T>
Status store(Result<T> r, T& out) {
  if (!r) return fail(std::move(r.error()));
  out = std::move(*r);
  return {};
}

}  // namespace

// read_all picks one of these overloads by the output's exact type. There is none for
// std::uint32_t, so such a field does not compile there and is read through u32().
Status RecordFields::read_field(std::size_t i, std::string& out) const { return store(string(i), out); }
Status RecordFields::read_field(std::size_t i, std::int64_t& out) const { return store(i64(i), out); }
Status RecordFields::read_field(std::size_t i, std::uint64_t& out) const { return store(u64(i), out); }
Status RecordFields::read_field(std::size_t i, bool& out) const { return store(boolean(i), out); }
Status RecordFields::read_field(std::size_t i, std::vector<std::string>& out) const {
  return store(string_list(i), out);
}
Status RecordFields::read_field(std::size_t i, std::optional<std::string>& out) const {
  return store(optional_string(i), out);
}
// Absent and null both clear `out`, replacing an earlier value; a fault leaves it as it was.
Status RecordFields::read_field(std::size_t i, std::optional<std::uint64_t>& out) const {
  const JsonValue* v = values_[i];
  if (!v || v->kind == JsonValue::Kind::null) {
    out.reset();
    return {};
  }
  auto n = u64_of(*v);
  if (!n) return fail(std::move(n.error()));
  out = *n;
  return {};
}

namespace {

// `what` is "type" when the kind is wrong and "value" when an integer is out of range: -1 read as
// u64 gives "invalid value: integer `-1`, expected u64".
std::string invalid(std::string_view what, const JsonValue& v, std::string_view expected) {
  return fmt::format("invalid {}: {}, expected {}", what, describe_json_value(v), expected);
}

}  // namespace

Result<std::string> json_string(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::string) return fail(invalid("type", v, "a string"));
  return v.string;
}

Result<std::int64_t> json_i64(const JsonValue& v) {
  if (v.kind == JsonValue::Kind::integer) return v.integer;
  if (v.kind == JsonValue::Kind::unsigned_integer) {
    // Must come before `integer` is used: for 9223372036854775808, one above INT64_MAX, the parser
    // has left 0 there.
    if (v.unsigned_integer > static_cast<std::uint64_t>(INT64_MAX)) return fail(invalid("value", v, "i64"));
    return v.integer;
  }
  return fail(invalid("type", v, "i64"));
}

Result<std::uint64_t> json_u64(const JsonValue& v) {
  if (v.kind == JsonValue::Kind::unsigned_integer) return v.unsigned_integer;
  // The parser gives this kind only to numbers written with a minus sign, so even `-0` is refused.
  if (v.kind == JsonValue::Kind::integer) return fail(invalid("value", v, "u64"));
  return fail(invalid("type", v, "u64"));
}

// Only numbers written as integers count: 4294967296 is a value fault, one above the largest
// uint32_t, while `1.0` and `1e3` are floating and so type faults.
Result<std::uint32_t> json_u32(const JsonValue& v) {
  if (v.kind == JsonValue::Kind::unsigned_integer && v.unsigned_integer <= UINT32_MAX)
    return static_cast<std::uint32_t>(v.unsigned_integer);
  if (v.kind == JsonValue::Kind::unsigned_integer || v.kind == JsonValue::Kind::integer)
    return fail(invalid("value", v, "u32"));
  return fail(invalid("type", v, "u32"));
}

Result<bool> json_bool(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::boolean) return fail(invalid("type", v, "a boolean"));
  return v.boolean;
}

// The first element that is not a string ends the reading, and its fault describes that element
// rather than the list. No partial list is returned.
Result<std::vector<std::string>> json_string_list(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::array) return fail(invalid("type", v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) {
    if (item.kind != JsonValue::Kind::string) return fail(invalid("type", item, "a string"));
    out.push_back(item.string);
  }
  return out;
}

}  // namespace qn
