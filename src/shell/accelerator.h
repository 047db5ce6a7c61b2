// Accelerator texts of the global shortcuts: "Cmd+Alt+Shift+ArrowUp" as the page writes
// them, parsed into a hotkey (modifiers and one key) and written in the X11 key syntax
// the shortcut library takes ("<Super><Alt><Shift>Up"). Hotkeys are compared on parsed
// values, never on texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qn {

struct Hotkey {
  enum Modifier : std::uint8_t { super = 1, alt = 2, shift = 4, control = 8 };
  std::uint8_t modifiers = 0;
  std::string key;  // the X11 key symbol name: "Up", "a", "F5", "space"
  bool operator==(const Hotkey&) const = default;
};

// Modifiers (Cmd, Command, Super, Meta; Alt, Option; Shift; Ctrl, Control; CmdOrCtrl,
// which is Ctrl here) and a key by its KeyboardEvent code name (KeyA or A, Digit1 or 1,
// ArrowUp or Up, F1..F24, Space, Enter, Comma, Numpad1, ...), case-insensitive, the key
// last. Nothing is trimmed: "Cmd+K\n" names no key.
Result<Hotkey> parse_accelerator(std::string_view text);

// "<Super><Alt><Shift>Up".
std::string x11_accelerator(const Hotkey& hotkey);

// The label Linux desktops show: "Super+Alt+Shift+↓", "Ctrl+K", "Super+Space" (the
// page words its labels the same way).
std::string hotkey_label(const Hotkey& hotkey);

// Both parse to the same hotkey, or neither parses.
bool same_hotkey(std::string_view a, std::string_view b);

}  // namespace qn
