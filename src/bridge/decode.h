// Decoding a command's arguments by key, in the order its parameters are listed. Every
// fault becomes "invalid args `{key}` for command `{name}`: {error}", except a state
// that is not managed, which has its own text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/invoke.h"
#include "platform/shell_handle.h"
#include "core/json_read.h"
#include "core/result.h"

namespace qn {

class CommandArgs {
 public:
  explicit CommandArgs(const Invoke& call);

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;

  // A record read by its own reader: Result<T> reader(const JsonDocument&, const JsonValue&).
  template <class Reader>
  auto record(std::string_view key, Reader read) const -> decltype(read(std::declval<const JsonDocument&>(),
                                                                         std::declval<const JsonValue&>())) {
    auto v = member(key);
    if (!v) return fail(std::move(v.error()));
    auto r = read(*document_, **v);
    if (!r) return fail(invalid_args(key, r.error()));
    return r;
  }

  // An optional record: absent and null both read as nothing.
  template <class Reader>
  auto optional_record(std::string_view key, Reader read) const
      -> Result<std::optional<typename decltype(read(std::declval<const JsonDocument&>(),
                                                      std::declval<const JsonValue&>()))::value_type>> {
    using T = typename decltype(read(std::declval<const JsonDocument&>(), std::declval<const JsonValue&>()))::value_type;
    auto v = optional_member(key);
    if (!v) return fail(std::move(v.error()));
    if (!*v) return std::optional<T>();
    auto r = read(*document_, **v);
    if (!r) return fail(invalid_args(key, r.error()));
    return std::optional<T>(std::move(*r));
  }

  // A JSON array of records, each read by `read`.
  template <class T, class Reader>
  Result<std::vector<T>> record_list(std::string_view key, Reader read) const {
    auto v = member(key);
    if (!v) return fail(std::move(v.error()));
    const JsonValue& list = **v;
    if (list.kind != JsonValue::Kind::array)
      return fail(invalid_args(key, "invalid type: " + describe_json_value(list) + ", expected a sequence"));
    std::vector<T> out;
    out.reserve(list.items.size());
    for (const auto& item : list.items) {
      auto r = read(*document_, item);
      if (!r) return fail(invalid_args(key, r.error()));
      out.push_back(std::move(*r));
    }
    return out;
  }

  template <class T>
  Result<std::shared_ptr<T>> state(const ShellHandle& app, std::string_view key) const {
    auto s = app.states.get<T>();
    if (!s) return fail(state_not_managed(key));
    return s;
  }

  std::string invalid_args(std::string_view key, std::string_view error) const;

 private:
  // The member for a required parameter, or the fault answered for it.
  Result<const JsonValue*> member(std::string_view key) const;
  // Nothing when absent or null; a fault only for a byte payload.
  Result<const JsonValue*> optional_member(std::string_view key) const;
  std::string state_not_managed(std::string_view key) const;
  std::string bytes_payload_fault(std::string_view key) const;
  const JsonValue* find(std::string_view key) const;

  std::string name_;
  bool bytes_payload_;
  std::string text_;
  std::optional<JsonDocument> document_;
  std::optional<std::string> parse_error_;
};

}  // namespace qn
