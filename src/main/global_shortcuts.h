// The global shortcuts that summon the drawer from any application: the user's own,
// kept in "shortcut.txt" in the configuration folder, and the fixed second one. Every
// press posts a drawer toggle; the command `shortcut` reads and changes the user's one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/shell_handle.h"

namespace qn {

inline constexpr std::string_view default_shortcut = "Cmd+Alt+Shift+ArrowUp";
inline constexpr std::string_view down_shortcut = "Cmd+Alt+Shift+ArrowDown";

// At start: registers the stored shortcut (the default when the file cannot be read)
// and the second one unless they are the same hotkey. Never fails: answers the shortcut
// to remember, "" when it did not register.
std::string register_startup_shortcuts(Shell& shell, const std::string& config_dir);

// Body of `shortcut`: without a key answers the shortcut in force; with one registers it,
// stores it and releases the old one, or answers why not and leaves the old one working.
Result<std::string> change_shortcut(const ShellHandle& app, const std::optional<std::string>& key);

// Body of `down_registered`.
bool is_down_shortcut_registered(const ShellHandle& app);

// Whether the accelerator denotes the hotkey of the second shortcut.
bool is_down_shortcut(std::string_view accelerator);

// The facility's one handler: a press toggles the drawer, a release does nothing.
void global_shortcut_handler(const ShellHandle& app, const std::string& accelerator, ShortcutState state);

}  // namespace qn
