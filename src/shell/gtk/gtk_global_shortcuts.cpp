#include "shell/gtk/gtk_global_shortcuts.h"

#include <keybinder.h>

#include "shell/accelerator.h"

namespace qn {

// X11 reports only the press of a grabbed key to keybinder.
void on_bound_key(const char*, void* data) {
  auto* binding = static_cast<GtkGlobalShortcuts::Binding*>(data);
  if (binding->owner->handler_) binding->owner->handler_(binding->accelerator, ShortcutState::pressed);
}

GtkGlobalShortcuts::GtkGlobalShortcuts(GlobalShortcutHandler handler) : handler_(std::move(handler)) {
  keybinder_init();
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
