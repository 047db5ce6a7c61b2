/*
 * Parses a call's arguments once, on construction, and then answers typed lookups by key. Each
 * lookup first finds the member, required or optional, then hands it to a JSON reader and wraps
 * the reader's error with the key and command name. Faults found on construction are kept and
 * reported by the first lookup, so constructing never fails by itself. The pointers passed between
 * these steps lead into the document owned by the object.
 */
#include "bridge/decode.h"

#include <fmt/format.h>

namespace qn {

// A missing args_json marks a byte payload, and its text becomes "null" so that the parse below
// still succeeds.
CommandArgs::CommandArgs(const Invoke& call)
    : name_(call.name), bytes_payload_(!call.args_json), text_(call.args_json.value_or("null")) {
  auto parsed = JsonDocument::parse(text_);
  if (parsed) {
    document_ = std::move(*parsed);
  } else {
    // Arguments our reader refuses: every parameter's fault is the reader's message.
    parse_error_ = std::move(parsed.error());
    // document_ must always hold a value, because find and the record readers dereference it
    // unchecked. "null" is valid JSON, so this parse needs no check.
    document_ = std::move(*JsonDocument::parse("null"));
  }
}

std::string CommandArgs::invalid_args(std::string_view key, std::string_view error) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, name_, error);
}

std::string CommandArgs::state_not_managed(std::string_view key) const {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command", key,
      name_);
}

// Null means the key is absent; a key present with a JSON null gives a pointer to that value. When
// the root is not an object, every key is absent.
const JsonValue* CommandArgs::find(std::string_view key) const {
  const JsonValue& root = document_->root();
  const JsonValue* found = nullptr;
  if (root.kind == JsonValue::Kind::object) {
    for (const auto& m : root.members) {
      if (m.key == key) found = &m.value;  // the last of repeated keys wins
    }
  }
  return found;
}

// The command name appears twice: for key `id` of `save` the text starts "invalid args `id` for
// command `save`: command save expected a value for key id".
std::string CommandArgs::bytes_payload_fault(std::string_view key) const {
  return invalid_args(
      key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", name_, key));
}

Result<const JsonValue*> CommandArgs::member(std::string_view key) const {
  if (bytes_payload_) return fail(bytes_payload_fault(key));
  if (parse_error_) return fail(invalid_args(key, *parse_error_));
  const JsonValue* v = find(key);
  if (!v) return fail(invalid_args(key, fmt::format("command {} missing required key {}", name_, key)));
  return v;  // null included: a wrong type for every required parameter
}

Result<const JsonValue*> CommandArgs::optional_member(std::string_view key) const {
  if (bytes_payload_) return fail(bytes_payload_fault(key));
  // Unparsable text is a fault here as well; without this test it would pass for an absent
  // argument.
  if (parse_error_) return fail(invalid_args(key, *parse_error_));
  const JsonValue* v = find(key);
  // Success holding a null pointer means no value, so callers test the result first and the
  // pointer second.
  if (!v || v->kind == JsonValue::Kind::null) return nullptr;
  return v;
}

namespace {

// An error already in v carries its full text and is passed on unchanged; only the reader's own
// error gets the prefix, so it never appears twice.
template <class T, class Read>
Result<T> decode_with(const CommandArgs& args, std::string_view key, Result<const JsonValue*> v, Read read) {
  if (!v) return fail(std::move(v.error()));
  auto r = read(**v);
  if (!r) return fail(args.invalid_args(key, r.error()));
  return r;
}

// Three outcomes: a fault, an empty optional for absent or null, or the value read. A value of the
// wrong type is a fault, not an empty optional.
template <class T, class Read>
Result<std::optional<T>> decode_optional_with(const CommandArgs& args, std::string_view key,
                                              Result<const JsonValue*> v, Read read) {
  if (!v) return fail(std::move(v.error()));
  if (!*v) return std::optional<T>();
  auto r = read(**v);
  if (!r) return fail(args.invalid_args(key, r.error()));
  return std::optional<T>(std::move(*r));
}

}  // namespace

Result<std::string> CommandArgs::string(std::string_view key) const {
  return decode_with<std::string>(*this, key, member(key), json_string);
}

Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  return decode_optional_with<std::string>(*this, key, optional_member(key), json_string);
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  return decode_with<bool>(*this, key, member(key), json_bool);
}

// An explicit false comes back as an optional holding false, so callers must test for presence
// before the value.
Result<std::optional<bool>> CommandArgs::optional_boolean(std::string_view key) const {
  return decode_optional_with<bool>(*this, key, optional_member(key), json_bool);
}

Result<std::uint32_t> CommandArgs::u32(std::string_view key) const {
  return decode_with<std::uint32_t>(*this, key, member(key), json_u32);
}

}  // namespace qn
