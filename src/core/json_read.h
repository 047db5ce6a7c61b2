// JSON reading for the program's records. The parser keeps where each value ends, so
// that every message can say where the fault is ("... at line 1 column 17"), and the
// record readers share one convention: a record is a JSON object whose known keys are
// matched exactly (unknown keys skipped, a repeated key refused) or an array of its
// values in field order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qn {

struct JsonMember;

struct JsonValue {
  enum class Kind : std::uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;            // kind integer (negative), or unsigned_integer up to INT64_MAX
  std::uint64_t unsigned_integer = 0;  // kind unsigned_integer
  double floating = 0;
  std::string string;
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // in text order, repeated keys kept
  std::size_t end = 0;              // byte offset just past the value
};

struct JsonMember {
  std::string key;
  std::size_t key_end = 0;
  JsonValue value;
};

// A parsed text. It refers to the text, which must outlive it.
class JsonDocument {
 public:
  // The whole text must be one value, with only white space around it.
  static Result<JsonDocument> parse(std::string_view text);

  const JsonValue& root() const { return root_; }
  // "{what} at line L column C" for the byte offset `offset`.
  std::string error_at(std::string_view what, std::size_t offset) const;

 private:
  std::string_view text_;
  JsonValue root_;
};

// The compact JSON text of a value.
std::string to_json(const JsonValue& v);

// The shape of one record type, for the readers and their messages.
struct RecordShape {
  std::string_view name;  // "struct Doc"
  std::span<const std::string_view> fields;
  std::size_t min_array;  // accepted array lengths
  std::size_t max_array;
};

// The field values of one record, found by key or by position; a missing field is null.
class RecordFields {
 public:
  static Result<RecordFields> read(const JsonDocument& doc, const JsonValue& value, const RecordShape& shape);

  const JsonValue* get(std::size_t i) const { return values_[i]; }
  bool has(std::size_t i) const { return values_[i] != nullptr; }

  std::string missing(std::size_t i) const;
  std::string invalid_type(const JsonValue& v, std::string_view expected) const;
  std::string invalid_value(const JsonValue& v, std::string_view expected) const;

  // Required fields: a missing one answers "missing field `name`".
  Result<std::string> string(std::size_t i) const;
  Result<std::int64_t> i64(std::size_t i) const;
  Result<std::uint64_t> u64(std::size_t i) const;
  Result<std::uint32_t> u32(std::size_t i) const;
  Result<bool> boolean(std::size_t i) const;
  Result<std::vector<std::string>> string_list(std::size_t i) const;
  // Optional fields: absent and null both read as nothing.
  Result<std::optional<std::string>> optional_string(std::size_t i) const;

  // The same readers for a value already found (array elements, nested values).
  Result<std::string> string_of(const JsonValue& v) const;
  Result<std::int64_t> i64_of(const JsonValue& v) const;
  Result<std::uint64_t> u64_of(const JsonValue& v) const;
  Result<std::uint32_t> u32_of(const JsonValue& v) const;
  Result<bool> boolean_of(const JsonValue& v) const;
  Result<std::vector<std::string>> string_list_of(const JsonValue& v) const;

  const JsonDocument& document() const { return *doc_; }
  const JsonValue& value() const { return *value_; }

 private:
  const JsonValue* require(std::size_t i, std::string* error) const;
  const JsonDocument* doc_ = nullptr;
  const JsonValue* value_ = nullptr;
  const RecordShape* shape_ = nullptr;
  std::vector<const JsonValue*> values_;
};

// How a reader's messages name a value it did not expect ("string \"x\"", "map", ...).
std::string describe_json_value(const JsonValue& v);

}  // namespace qn
