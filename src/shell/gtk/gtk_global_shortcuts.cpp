#include "shell/gtk/gtk_global_shortcuts.h"

#include <keybinder.h>

#include "shell/accelerator.h"
#include "shell/gtk/gtk_x11.h"

namespace qn {

// keybinder hands over every press of a grabbed key, the key repeat's ones included: with
// the detectable repeat GDK asks for they come without a release in between, and
// without it each comes with a release at the same server time.
void on_bound_key(const char*, void* data) {
  auto* binding = static_cast<GtkGlobalShortcuts::Binding*>(data);
  auto& keys = *binding->owner->keys_;
  bool repeat = keys.down || keybinder_get_current_event_time() == keys.last_release;
  keys.down = true;
  if (!repeat && binding->owner->handler_) binding->owner->handler_(binding->accelerator, ShortcutState::pressed);
}

GtkGlobalShortcuts::GtkGlobalShortcuts(GlobalShortcutHandler handler) : handler_(std::move(handler)) {
  keybinder_init();
  // A grabbed key's release goes to the root window, like its press.
  watch_root_key_releases([keys = keys_](std::uint32_t time) {
    keys->down = false;
    keys->last_release = time;
  });
  // Keys are physical keys with the modifiers held, as the page records them: Shift+1 is
  // Shift with the 1 key, not the "!" it types.
  keybinder_set_use_cooked_accelerators(FALSE);
}

GtkGlobalShortcuts::~GtkGlobalShortcuts() {
  for (const auto& b : bindings_) keybinder_unbind(b->keystring.c_str(), on_bound_key);
}

std::expected<void, ShellError> GtkGlobalShortcuts::register_shortcut(const std::string& accelerator) {
  auto hotkey = parse_accelerator(accelerator);
  if (!hotkey) return std::unexpected(ShellError{hotkey.error()});
  std::string keystring = x11_accelerator(*hotkey);
  for (const auto& b : bindings_)
    if (b->keystring == keystring) return std::unexpected(ShellError{"the shortcut " + hotkey_label(*hotkey) + " is already registered"});
  if (!keybinder_supported()) return std::unexpected(ShellError{"global shortcuts need an X11 display"});
  auto binding = std::make_unique<Binding>(Binding{this, accelerator, keystring});
  // Fails when the key has no code on this keyboard or another program grabbed it.
  if (!keybinder_bind(keystring.c_str(), on_bound_key, binding.get()))
    return std::unexpected(ShellError{"another program holds " + hotkey_label(*hotkey) + " or this keyboard has no such key"});
  bindings_.push_back(std::move(binding));
  return {};
}

std::expected<void, ShellError> GtkGlobalShortcuts::unregister_shortcut(const std::string& accelerator) {
  auto hotkey = parse_accelerator(accelerator);
  if (hotkey) {
    std::string keystring = x11_accelerator(*hotkey);
    for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
      if ((*it)->keystring != keystring) continue;
      keybinder_unbind(keystring.c_str(), on_bound_key);
      bindings_.erase(it);
      return {};
    }
  }
  return std::unexpected(ShellError{"the shortcut " + accelerator + " is not registered"});
}

bool GtkGlobalShortcuts::is_registered(const std::string& accelerator) const {
  auto hotkey = parse_accelerator(accelerator);
  if (!hotkey) return false;
  std::string keystring = x11_accelerator(*hotkey);
  for (const auto& b : bindings_)
    if (b->keystring == keystring) return true;
  return false;
}

}  // namespace qn
