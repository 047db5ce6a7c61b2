// System-wide hotkeys on X11 through keybinder: accelerators parsed into the X11 key
// syntax, one binding per hotkey, each press handed to the one handler once, however
// long the key is held. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace qn {

class GtkGlobalShortcuts {
 public:
  explicit GtkGlobalShortcuts(GlobalShortcutHandler handler);
  ~GtkGlobalShortcuts();
  GtkGlobalShortcuts(const GtkGlobalShortcuts&) = delete;
  GtkGlobalShortcuts& operator=(const GtkGlobalShortcuts&) = delete;

  std::expected<void, ShellError> register_shortcut(const std::string& accelerator);
  std::expected<void, ShellError> unregister_shortcut(const std::string& accelerator);
  bool is_registered(const std::string& accelerator) const;

  struct Binding {
    GtkGlobalShortcuts* owner;
    std::string accelerator;  // as registered
    std::string keystring;    // the X11 form keybinder holds
  };

  // Whether a grabbed key is down: X's key repeat sends more presses while it is held.
  struct Keys {
    bool down = false;
    std::uint32_t last_release = 0;  // X server time
  };

 private:
  GlobalShortcutHandler handler_;
  // Shared with the root window's event filter.
  std::shared_ptr<Keys> keys_ = std::make_shared<Keys>();
  std::vector<std::unique_ptr<Binding>> bindings_;
  friend void on_bound_key(const char*, void*);
};

}  // namespace qn
