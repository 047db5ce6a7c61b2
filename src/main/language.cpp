/*
 * Turns the page's JSON value into a Language and applies it to the tray items and the
 * process-wide flag. Both accepted JSON forms end in language_named, so they share the same names
 * and the same error text.
 */
#include "main/language.h"

#include <fmt/format.h>

#include "core/messages.h"

namespace qn {
namespace {

Result<Language> language_named(const JsonDocument& doc, const JsonValue& at, std::string_view name) {
  if (name == "zh-Hant" || name == "zh-TW") return Language::traditional_chinese;
  if (name == "en") return Language::english;
  return fail(doc.error_at(fmt::format("unknown variant `{}`, expected one of `zh-Hant`, `zh-TW`, `en`", name), at.end));
}

}  // namespace

Result<Language> read_language(const JsonDocument& doc, const JsonValue& value) {
  if (value.kind == JsonValue::Kind::string) return language_named(doc, value, value.string);
  if (value.kind == JsonValue::Kind::object && value.members.size() == 1) {
    const JsonMember& only = value.members.front();
    // The key's value must be null: {"en": null} is accepted, while {"en": 1} fails on its type
    // before the name is looked at.
    if (only.value.kind != JsonValue::Kind::null)
      return fail(doc.error_at(fmt::format("invalid type: {}, expected unit variant", describe_json_value(only.value)),
                               only.value.end));
    return language_named(doc, value, only.key);
  }
  return fail(doc.error_at(fmt::format("invalid type: {}, expected enum Language", describe_json_value(value)),
                           value.end));
}

Status apply_language(Language language, const TrayMenu& tray) {
  bool english = language == Language::english;
  // A missing tray item is skipped and does not count as a failure.
  if (tray.show) {
    if (auto set = tray.show->set_text(text_in(msg::tray_show, english)); !set) return fail(shell_error_text(set.error()));
  }
  if (tray.exit) {
    if (auto set = tray.exit->set_text(text_in(msg::tray_exit, english)); !set) return fail(shell_error_text(set.error()));
  }
  // Comes last because the returns above must leave the flag unchanged.
  set_ui_language(english ? 1 : 0);
  return {};
}

}  // namespace qn
