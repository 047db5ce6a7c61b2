// Compact JSON writing: no spaces or line breaks, keys in the order they are written,
// and the standard escaping only (quotation mark, reverse solidus, U+0000..U+001F).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// Appends `s` (UTF-8) as a JSON string literal.
void append_json_string(std::string& out, std::string_view s);

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);
  JsonWriter& string(std::string_view s);
  JsonWriter& integer(std::int64_t v);
  JsonWriter& unsigned_integer(std::uint64_t v);
  JsonWriter& boolean(bool v);
  JsonWriter& null();
  // An already written JSON value, inserted as it stands.
  JsonWriter& raw(std::string_view json);
  JsonWriter& string_list(const std::vector<std::string>& items);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  std::string out_;
  bool need_comma_ = false;
  bool after_key_ = false;
};

}  // namespace qn
