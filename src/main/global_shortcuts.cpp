/*
 * Registers two global hotkeys at start, lets the user's one be read or replaced, and turns a
 * press into a drawer toggle posted to the main thread. A change works under the lock on the
 * store's shortcut text and keeps the registration, the file and that text in step.
 */
#include "main/global_shortcuts.h"

#include <cstdio>

#include "core/messages.h"
#include "core/read_file.h"
#include "main/drawer.h"
#include "shell/accelerator.h"
#include "vault/atomic_write.h"
#include "vault/store.h"

namespace qn {
namespace {

std::string shortcut_file(const std::string& config_dir) { return config_dir + "/shortcut.txt"; }

}  // namespace

std::string register_startup_shortcuts(Shell& shell, const std::string& config_dir) {
  // The file's text is the accelerator exactly: a line break in it makes it unusable.
  auto stored = read_text_file(shortcut_file(config_dir));
  std::string accelerator = stored ? *stored : std::string(default_shortcut);
  std::string remembered = shell.register_global_shortcut(accelerator) ? accelerator : std::string();
  if (!is_down_shortcut(remembered)) {  // an empty one is no hotkey
    // A failure here is only logged; the returned string speaks for the user's shortcut alone.
    if (auto down = shell.register_global_shortcut(std::string(down_shortcut)); !down) {
      auto hotkey = parse_accelerator(down_shortcut);
      std::string label = hotkey ? hotkey_label(*hotkey) : std::string(down_shortcut);
      std::fprintf(stderr, "Quillnest: %s unavailable: %s\n", label.c_str(), shell_error_text(down.error()).c_str());
      std::fflush(stderr);
    }
  }
  return remembered;
}

Result<std::string> change_shortcut(const ShellHandle& app, const std::optional<std::string>& key) {
  auto store = app.states.get<Store>();
  if (!store) return fail("state not managed: Store");
  // Held until the return, so two changes cannot interleave; current refers to the text it
  // protects.
  auto guard = store->shortcut.lock();
  if (!guard) return fail(std::move(guard.error()));
  std::string& current = **guard;
  if (!key) return current;
  if (key->find('+') == std::string::npos) return fail(text(msg::shortcut_needs_modifier));
  if (*key == current) return current;

  Shell& shell = app.shell;
  // Stays false for a key that was already registered, such as the second shortcut, so a failed
  // write does not release a registration this call did not make.
  bool registered_here = false;
  if (!shell.is_global_shortcut_registered(*key)) {
    if (!shell.register_global_shortcut(*key)) return fail(text(msg::shortcut_unavailable));
    registered_here = true;
  }
  // The old shortcut is released only after this write succeeds, so a failure still leaves it
  // registered.
  if (auto written = write_atomic(shortcut_file(store->config_dir), *key, std::nullopt); !written) {
    if (registered_here) (void)shell.unregister_global_shortcut(*key);
    return fail(std::move(written.error()));
  }
  // The second shortcut stays registered whatever the user's one was.
  if (!current.empty() && !is_down_shortcut(current) && !same_hotkey(current, *key))
    (void)shell.unregister_global_shortcut(current);
  // Updated even when both texts denote one hotkey; releasing the old one would then have dropped
  // the new one too.
  current = *key;
  return current;
}

bool is_down_shortcut_registered(const ShellHandle& app) {
  return app.shell.is_global_shortcut_registered(std::string(down_shortcut));
}

bool is_down_shortcut(std::string_view accelerator) { return same_hotkey(accelerator, down_shortcut); }

void global_shortcut_handler(const ShellHandle& app, const std::string&, ShortcutState state) {
  if (state != ShortcutState::pressed) return;
  (void)app.shell.post_to_main_thread([app] { toggle_drawer_task(app, false); });
}

}  // namespace qn
