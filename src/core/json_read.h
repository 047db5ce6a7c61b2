// JSON reading for the program's records. The parser keeps where each value ends, so
// that every message can say where the fault is ("... at line 1 column 17"), and the
// record readers share one convention: a record is a JSON object whose known keys are
// matched exactly (unknown keys skipped, a repeated key refused) or an array of its
// values in field order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

namespace detail {
class Parser;
}

// Reading a JSON text piece by piece, for records read often enough that building the
// whole tree first costs too much. It only says whether each step worked; on a fault the
// caller reads the text again with JsonDocument to learn the message.
class JsonPull {
 public:
  explicit JsonPull(std::string_view text);
  ~JsonPull();

  bool begin_object();
  // The next member's key, leaving the value to be read; false at the object's end.
  bool next_key(std::string& key);
  bool read_string(std::string& out);
  bool read_optional_string(std::optional<std::string>& out);  // a string or null
  bool read_i64(std::int64_t& out);
  bool read_string_list(std::vector<std::string>& out);
  bool skip_value();
  // Whether every step worked and only white space is left.
  bool at_end();
  bool ok() const { return ok_; }

 private:
  std::unique_ptr<detail::Parser> parser_;
  bool ok_;
  bool first_ = true;
};

// The compact JSON text of a value.
std::string to_json(const JsonValue& v);

// The shape of one record type, for the readers and their messages.
struct RecordShape {
  std::string_view name;  // "struct Doc"
  std::span<const std::string_view> fields;
  std::size_t min_array;  // accepted array lengths
  std::size_t max_array;
  bool deny_unknown = false;  // an object key that names no field is refused
};

// The field values of one record, found by key or by position; a missing field is null.
class RecordFields {
 public:
  static Result<RecordFields> read(const JsonDocument& doc, const JsonValue& value, const RecordShape& shape);

  const JsonValue* get(std::size_t i) const { return values_[i]; }
  bool has(std::size_t i) const { return values_[i] != nullptr; }

  std::string missing(std::size_t i) const;
  // A fault of value `v` of this record, with the record's name and the position.
  std::string located(const JsonValue& v, std::string_view fault) const;

  // Required fields: a missing one answers "missing field `name`".
  Result<std::string> string(std::size_t i) const;
  Result<std::int64_t> i64(std::size_t i) const;
  Result<std::uint64_t> u64(std::size_t i) const;
  Result<std::uint32_t> u32(std::size_t i) const;
  Result<bool> boolean(std::size_t i) const;
  Result<std::vector<std::string>> string_list(std::size_t i) const;
  // Optional fields: absent and null both read as nothing.
  Result<std::optional<std::string>> optional_string(std::size_t i) const;

  // Reads the fields in order into `out...`, each by its type: std::string,
  // std::int64_t, std::uint64_t, bool and std::vector<std::string> are required;
  // std::optional of std::string or std::uint64_t may be absent or null. Stops at the
  // first fault and answers it.
  template <class... Out>
  Status read_all(Out&... out) const {
    Status status;
    std::size_t i = 0;
    ((status = status ? read_field(i++, out) : status), ...);
    return status;
  }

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
  Status read_field(std::size_t i, std::string& out) const;
  Status read_field(std::size_t i, std::int64_t& out) const;
  Status read_field(std::size_t i, std::uint64_t& out) const;
  Status read_field(std::size_t i, bool& out) const;
  Status read_field(std::size_t i, std::vector<std::string>& out) const;
  Status read_field(std::size_t i, std::optional<std::string>& out) const;
  Status read_field(std::size_t i, std::optional<std::uint64_t>& out) const;
  template <class T>
  Result<T> located_result(const JsonValue& v, Result<T> r) const;
  template <class Read>
  auto required(std::size_t i, Read read) const -> decltype(read(std::declval<const JsonValue&>()));
  const JsonDocument* doc_ = nullptr;
  const JsonValue* value_ = nullptr;
  const RecordShape* shape_ = nullptr;
  std::vector<const JsonValue*> values_;
};

// A value of an enumeration named by `names`: a string holding the name, or an object
// whose single key is the name and whose value is null. Answers the name's index.
Result<std::size_t> read_unit_variant(const JsonDocument& doc, const JsonValue& value,
                                      std::span<const std::string_view> names, std::string_view type_name);

// How a reader's messages name a value it did not expect ("string \"x\"", "map", ...).
std::string describe_json_value(const JsonValue& v);

// Plain value readers. A fault names what was found and what was expected, without a
// position ("invalid type: string \"x\", expected a boolean").
Result<std::string> json_string(const JsonValue& v);
Result<std::int64_t> json_i64(const JsonValue& v);
Result<std::uint64_t> json_u64(const JsonValue& v);
Result<std::uint32_t> json_u32(const JsonValue& v);
Result<bool> json_bool(const JsonValue& v);
Result<std::vector<std::string>> json_string_list(const JsonValue& v);

}  // namespace qn
