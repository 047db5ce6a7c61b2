// The UI language as the page names it, and the command that sets it: the tray items'
// texts, then the process-wide flag that every native message reads.
#pragma once

#include <cstdint>

#include "core/json_read.h"
#include "core/result.h"
#include "main/tray_menu.h"

namespace qn {

enum class Language : std::uint8_t { traditional_chinese = 0, english = 1 };

// "zh-Hant" (also "zh-TW") or "en", as a JSON string or as the only key of an object.
Result<Language> read_language(const JsonDocument& doc, const JsonValue& value);

// Body of `set_language`. A failed retitling answers the shell's text and leaves the
// flag as it was (an item already retitled keeps its new text).
Status apply_language(Language language, const TrayMenu& tray);

}  // namespace qn
