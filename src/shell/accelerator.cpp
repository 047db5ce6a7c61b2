/*
 * Reads shortcut texts such as "Cmd+Shift+KeyA" into a set of modifier bits plus one X11 key
 * symbol, and writes that pair out again in two forms, one in angle-bracket notation and one to be
 * read by people. The parser splits at "+", upper-cases each part and looks it up first as a
 * modifier, then as a key. Both writers start from the parsed pair, so different spellings of one
 * shortcut give the same output. The tables are constant and nothing is kept between calls.
 */
#include "shell/accelerator.h"

#include <array>
#include <fmt/format.h>
#include <utility>

namespace qn {
namespace {

// The name must be in upper case, since the lookup compares it exactly with an upper-cased part,
// and the bits must not be 0, which stands for "no modifier" there.
struct ModifierName {
  std::string_view name;
  std::uint8_t bits;
};

constexpr std::array modifier_names{
    ModifierName{"CMD", Hotkey::super},      ModifierName{"COMMAND", Hotkey::super},
    ModifierName{"SUPER", Hotkey::super},    ModifierName{"META", Hotkey::super},
    ModifierName{"ALT", Hotkey::alt},        ModifierName{"OPTION", Hotkey::alt},
    ModifierName{"SHIFT", Hotkey::shift},    ModifierName{"CTRL", Hotkey::control},
    ModifierName{"CONTROL", Hotkey::control}, ModifierName{"CMDORCTRL", Hotkey::control},
    ModifierName{"CMDORCONTROL", Hotkey::control}, ModifierName{"COMMANDORCTRL", Hotkey::control},
    ModifierName{"COMMANDORCONTROL", Hotkey::control},
};

// Key names (upper case) and their X11 key symbols; letters, digits and F-keys are
// handled apart.
constexpr std::pair<std::string_view, std::string_view> key_names[] = {
    {"ARROWUP", "Up"},          {"UP", "Up"},
    {"ARROWDOWN", "Down"},      {"DOWN", "Down"},
    {"ARROWLEFT", "Left"},      {"LEFT", "Left"},
    {"ARROWRIGHT", "Right"},    {"RIGHT", "Right"},
    {"SPACE", "space"},         {"ENTER", "Return"},
    {"RETURN", "Return"},       {"TAB", "Tab"},
    {"ESCAPE", "Escape"},       {"ESC", "Escape"},
    {"BACKSPACE", "BackSpace"}, {"DELETE", "Delete"},
    {"INSERT", "Insert"},       {"HOME", "Home"},
    {"END", "End"},             {"PAGEUP", "Page_Up"},
    {"PAGEDOWN", "Page_Down"},  {"MINUS", "minus"},
    {"-", "minus"},             {"EQUAL", "equal"},
    {"=", "equal"},             {"BRACKETLEFT", "bracketleft"},
    {"[", "bracketleft"},       {"BRACKETRIGHT", "bracketright"},
    {"]", "bracketright"},      {"BACKSLASH", "backslash"},
    {"\\", "backslash"},        {"SEMICOLON", "semicolon"},
    {";", "semicolon"},         {"QUOTE", "apostrophe"},
    {"'", "apostrophe"},        {"BACKQUOTE", "grave"},
    {"`", "grave"},             {"COMMA", "comma"},
    {",", "comma"},             {"PERIOD", "period"},
    {".", "period"},            {"SLASH", "slash"},
    {"/", "slash"},             {"CAPSLOCK", "Caps_Lock"},
    {"NUMLOCK", "Num_Lock"},    {"SCROLLLOCK", "Scroll_Lock"},
    {"PRINTSCREEN", "Print"},   {"PAUSE", "Pause"},
    {"CONTEXTMENU", "Menu"},    {"NUMPAD0", "KP_0"},
    {"NUMPAD1", "KP_1"},        {"NUMPAD2", "KP_2"},
    {"NUMPAD3", "KP_3"},        {"NUMPAD4", "KP_4"},
    {"NUMPAD5", "KP_5"},        {"NUMPAD6", "KP_6"},
    {"NUMPAD7", "KP_7"},        {"NUMPAD8", "KP_8"},
    {"NUMPAD9", "KP_9"},        {"NUMPADADD", "KP_Add"},
    {"NUMPADSUBTRACT", "KP_Subtract"}, {"NUMPADMULTIPLY", "KP_Multiply"},
    {"NUMPADDIVIDE", "KP_Divide"}, {"NUMPADDECIMAL", "KP_Decimal"},
    {"NUMPADENTER", "KP_Enter"}, {"NUMPADEQUAL", "KP_Equal"},
    {"AUDIOVOLUMEUP", "XF86AudioRaiseVolume"}, {"AUDIOVOLUMEDOWN", "XF86AudioLowerVolume"},
    {"AUDIOVOLUMEMUTE", "XF86AudioMute"}, {"MEDIAPLAYPAUSE", "XF86AudioPlay"},
    {"MEDIASTOP", "XF86AudioStop"}, {"MEDIATRACKNEXT", "XF86AudioNext"},
    {"MEDIATRACKPREVIOUS", "XF86AudioPrev"}, {"MEDIAPLAY", "XF86AudioPlay"},
};

// Changes ASCII letters only, whatever the locale; other bytes pass through unchanged.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The key symbol of a key name, or "" for a name that is no key.
std::string key_symbol(const std::string& name) {
  std::string_view n = name;
  // "KEYA" shrinks to "A" and "DIGIT7" to "7", so both spellings share the single-character cases
  // below. The length checks leave longer names whole.
  if (n.starts_with("KEY") && n.size() == 4 && is_letter(n[3])) n.remove_prefix(3);
  if (n.starts_with("DIGIT") && n.size() == 6 && is_digit(n[5])) n.remove_prefix(5);
  if (n.size() == 1 && is_letter(n[0])) return std::string(1, static_cast<char>(n[0] - 'A' + 'a'));
  if (n.size() == 1 && is_digit(n[0])) return std::string(n);
  // The shape test keeps the number to one or two digits without a leading zero, so the conversion
  // cannot throw. "F05" fails here; "F25" passes but fails the range, finds no table entry either
  // and ends as "".
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F' && is_digit(n[1]) && n[1] != '0' &&
      (n.size() == 2 || is_digit(n[2]))) {
    int number = std::stoi(std::string(n.substr(1)));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  for (const auto& [key, symbol] : key_names)
    if (key == n) return std::string(symbol);
  return {};
}

std::uint8_t modifier_bits(const std::string& name) {
  for (const auto& m : modifier_names)
    if (m.name == name) return m.bits;
  return 0;
}

}  // namespace

// "Cmd+Alt+Shift+ArrowUp" yields the super, alt and shift bits with the key "Up". Modifiers may
// come in any order and may repeat, as their bits are only or-ed together, but they must stand
// before the single key.
Result<Hotkey> parse_accelerator(std::string_view text) {
  Hotkey hotkey;
  bool have_key = false;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    std::string_view token = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    // Catches an empty text, a doubled "+" and a trailing one. As "+" only separates, "Ctrl++"
    // ends here too, and the plus character cannot name a key.
    if (token.empty()) return fail(fmt::format("the shortcut \"{}\" has an empty part", text));
    std::string name = upper(token);
    if (std::uint8_t bits = modifier_bits(name)) {
      if (have_key) return fail(fmt::format("the shortcut \"{}\" has a modifier after its key", text));
      hotkey.modifiers |= bits;
    } else {
      std::string symbol = key_symbol(name);
      // Tested before the count of keys, so "A+Foo" is reported as an unknown name and "A+B" as a
      // second key.
      if (symbol.empty()) return fail(fmt::format("\"{}\" is not a key or modifier", token));
      if (have_key) return fail(fmt::format("the shortcut \"{}\" names more than one key", text));
      hotkey.key = std::move(symbol);
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return fail(fmt::format("the shortcut \"{}\" names no key", text));
  return hotkey;
}

// The modifiers come out in a fixed order, however they were typed: "Shift+Cmd+KeyA" becomes
// "<Super><Shift>a".
std::string x11_accelerator(const Hotkey& hotkey) {
  std::string out;
  if (hotkey.modifiers & Hotkey::super) out += "<Super>";
  if (hotkey.modifiers & Hotkey::control) out += "<Control>";
  if (hotkey.modifiers & Hotkey::alt) out += "<Alt>";
  if (hotkey.modifiers & Hotkey::shift) out += "<Shift>";
  return out + hotkey.key;
}

// For display: arrows become signs and letters capitals, while other symbols such as "Page_Up"
// stay as they are. The result need not parse again, since an arrow sign is no key name.
std::string hotkey_label(const Hotkey& hotkey) {
  std::string out;
  if (hotkey.modifiers & Hotkey::super) out += "Super+";
  if (hotkey.modifiers & Hotkey::control) out += "Ctrl+";
  if (hotkey.modifiers & Hotkey::alt) out += "Alt+";
  if (hotkey.modifiers & Hotkey::shift) out += "Shift+";
  constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"Up", "\u2191"}, {"Down", "\u2193"}, {"Left", "\u2190"}, {"Right", "\u2192"}, {"space", "Space"}};
  for (const auto& [symbol, name] : names)
    if (hotkey.key == symbol) return out + std::string(name);
  if (hotkey.key.size() == 1 && hotkey.key[0] >= 'a' && hotkey.key[0] <= 'z')
    return out + static_cast<char>(hotkey.key[0] - 'a' + 'A');
  return out + hotkey.key;
}

// Compares what the texts mean, so "Cmd+Up" matches "super+ArrowUp". Two texts that both fail to
// parse also count as the same, so true does not prove that either is valid.
bool same_hotkey(std::string_view a, std::string_view b) {
  auto pa = parse_accelerator(a);
  auto pb = parse_accelerator(b);
  if (pa && pb) return *pa == *pb;
  return !pa && !pb;
}

}  // namespace qn
