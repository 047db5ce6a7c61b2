// System-wide hotkeys on X11 through keybinder: accelerators parsed into the X11 key
// syntax, one binding per hotkey, every press handed to the one handler. Main thread.
#pragma once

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

 private:
  GlobalShortcutHandler handler_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  friend void on_bound_key(const char*, void*);
};

}  // namespace qn
