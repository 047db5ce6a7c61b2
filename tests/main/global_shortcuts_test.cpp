// The start-up registration and `shortcut` against the headless shortcut facility, with
// a real configuration folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bridge/runtime.h"
#include "core/messages.h"
#include "main/global_shortcuts.h"
#include "shell/headless/headless_shell.h"
#include "support/temp_dir.h"
#include "vault/store.h"

namespace qn {
namespace {

using Calls = std::vector<std::string>;

// Connects the shell's shortcut events to global_shortcut_handler, so a delivered key takes the
// whole path to the window. The default shortcut ends in ArrowUp and can be changed by the user;
// the second one ends in ArrowDown and is registered beside it.
class GlobalShortcuts : public ::testing::Test {
 protected:
  GlobalShortcuts() : app{shell, states, runtime} {
    shell.set_screens({MonitorInfo{{0, 0, 1440, 900}, {0, 0, 1440, 900}}}, Point{5, 5});
    shell.set_global_shortcut_handler(
        [this](const std::string& accelerator, ShortcutState state) { global_shortcut_handler(app, accelerator, state); });
  }
  // The language is set without reference to app, so a test that stops halfway through English
  // would otherwise pass it on to the next one.
  ~GlobalShortcuts() override { set_ui_language(0); }

  // What setup does: register, then keep the remembered shortcut in the Store.
  std::string start(const std::string& config_dir) {
    // Registration comes before the Store exists, so its result has to be copied in afterwards.
    // Without that copy a later change would not know which shortcut to release.
    std::string remembered = register_startup_shortcuts(shell, config_dir);
    store = std::make_shared<Store>(config_dir);
    **store->shortcut.lock() = remembered;
    states.manage(store);
    // Drops the start-up registrations, so the tests list just the calls made by a change.
    shell.clear_shortcut_calls();
    return remembered;
  }
  std::string start() { return start(config.path()); }
  // Passing no key asks for the remembered shortcut without changing it. The answer is
  // dereferenced unchecked, so use this where reading succeeds.
  std::string current() { return *change_shortcut(app, std::nullopt); }
  std::string file() { return config / "shortcut.txt"; }

  test::TempDir config;
  HeadlessShell shell;
  StateRegistry states;
  // Null until start has run.
  std::shared_ptr<Store> store;
  Runtime runtime{1, 1};
  ShellHandle app;
};

TEST_F(GlobalShortcuts, FirstStartRegistersTheDefaultAndTheSecond) {
  EXPECT_EQ(start(), "Cmd+Alt+Shift+ArrowUp");
  EXPECT_EQ(shell.registered_shortcuts(), (Calls{"Cmd+Alt+Shift+ArrowUp", "Cmd+Alt+Shift+ArrowDown"}));
  EXPECT_EQ(current(), "Cmd+Alt+Shift+ArrowUp");
  EXPECT_TRUE(is_down_shortcut_registered(app));
  EXPECT_FALSE(test::exists(file()));  // reading never writes
}

TEST_F(GlobalShortcuts, StoredTextIsUsedExactly) {
  struct Case {
    std::string stored;
    std::string remembered;
    Calls registered;
  } cases[] = {
      {"Ctrl+Alt+KeyN", "Ctrl+Alt+KeyN", {"Ctrl+Alt+KeyN", "Cmd+Alt+Shift+ArrowDown"}},
      // A line break makes it no accelerator: nothing remembered, the second still there.
      {"Cmd+Alt+Shift+ArrowUp\n", "", {"Cmd+Alt+Shift+ArrowDown"}},
      // The user's one is the second hotkey: registered once.
      {"Cmd+Alt+Shift+ArrowDown", "Cmd+Alt+Shift+ArrowDown", {"Cmd+Alt+Shift+ArrowDown"}},
      {"shift+alt+cmd+down", "shift+alt+cmd+down", {"shift+alt+cmd+down"}},
      // Not UTF-8: the default.
      {"Cmd+\xff", "Cmd+Alt+Shift+ArrowUp", {"Cmd+Alt+Shift+ArrowUp", "Cmd+Alt+Shift+ArrowDown"}},
  };
  // A new shell for each row keeps registrations from adding up, while the stored file is
  // overwritten in the same folder. What is remembered is the stored text itself, even when it
  // spells the second hotkey differently, as shift+alt+cmd+down does; that row still ends with a
  // single registration.
  for (const auto& c : cases) {
    HeadlessShell fresh;
    test::write_file(file(), c.stored);
    EXPECT_EQ(register_startup_shortcuts(fresh, config.path()), c.remembered) << c.stored;
    EXPECT_EQ(fresh.registered_shortcuts(), c.registered) << c.stored;
  }
}

TEST_F(GlobalShortcuts, UnavailableShortcutsAtStartAreSurvived) {
  shell.set_taken_shortcuts({"Cmd+Alt+Shift+ArrowUp", "Cmd+Alt+Shift+ArrowDown"});
  testing::internal::CaptureStderr();
  // With both hotkeys taken, start-up goes on and remembers an empty text. The message on standard
  // error names the second shortcut alone; the failure of the user's own one shows just in the
  // empty answer.
  EXPECT_EQ(start(), "");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Quillnest: Super+Alt+Shift+\u2193 unavailable: another program holds the shortcut "
            "Cmd+Alt+Shift+ArrowDown\n");
  EXPECT_EQ(current(), "");
  EXPECT_FALSE(is_down_shortcut_registered(app));
}

TEST_F(GlobalShortcuts, ChangeRegistersStoresAndReleasesTheOld) {
  start();
  EXPECT_EQ(*change_shortcut(app, "Cmd+Shift+KeyK"), "Cmd+Shift+KeyK");
  EXPECT_EQ(test::read_file(file()), "Cmd+Shift+KeyK");
  // The new key is registered before the old one is released, so a refusal at the first step
  // leaves the user with a working shortcut.
  EXPECT_EQ(shell.shortcut_calls(), (Calls{"register Cmd+Shift+KeyK", "unregister Cmd+Alt+Shift+ArrowUp"}));
  EXPECT_EQ(current(), "Cmd+Shift+KeyK");
  struct stat st;
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Three refusals: a key without a modifier, a key another program holds, and a text that is no
// accelerator. The last two share one message. After all of them the old shortcut must still be
// remembered, registered and delivered.
TEST_F(GlobalShortcuts, RefusalsChangeNothing) {
  start();
  shell.set_taken_shortcuts({"Ctrl+KeyQ"});
  struct Case {
    std::string key;
    std::string en, zh;
  } cases[] = {
      {"K", "Include a modifier key in the shortcut.", "請加上修飾鍵"},
      {"Ctrl+KeyQ", "This shortcut is unavailable. Try a different key combination.", "無法使用這組快捷鍵，請換一組試試。"},
      {"Ctrl+Nonsense", "This shortcut is unavailable. Try a different key combination.", "無法使用這組快捷鍵，請換一組試試。"},
  };
  for (const auto& c : cases) {
    for (std::uint8_t english : {1, 0}) {
      set_ui_language(english);
      auto answer = change_shortcut(app, c.key);
      ASSERT_FALSE(answer) << c.key;
      EXPECT_EQ(answer.error(), english ? c.en : c.zh);
    }
  }
  // The current key again: answered without touching the file.
  EXPECT_EQ(*change_shortcut(app, "Cmd+Alt+Shift+ArrowUp"), "Cmd+Alt+Shift+ArrowUp");
  EXPECT_FALSE(test::exists(file()));
  // Still empty after the Ctrl+KeyQ attempt, so a registration the shell refuses is not listed
  // among its calls.
  EXPECT_TRUE(shell.shortcut_calls().empty());
  EXPECT_EQ(current(), "Cmd+Alt+Shift+ArrowUp");
  EXPECT_TRUE(shell.deliver_global_shortcut("Cmd+Alt+Shift+ArrowUp", ShortcutState::pressed));
}

TEST_F(GlobalShortcuts, UnwritableFolderUnregistersTheNewKeyAgain) {
  // A configuration "folder" that is a file: the temporary sibling cannot be made.
  test::write_file(config / "plain", "");
  // Reading shortcut.txt below a plain file finds no text, so start-up falls back to the default
  // shortcut. The trouble begins when a change has to write there.
  start(config / "plain");
  auto answer = change_shortcut(app, "Cmd+KeyJ");
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("Not a directory (os error 20)"), std::string::npos) << answer.error();
  // The key is registered before the file is written. When the write fails, the new key is
  // released again and the old one, not yet touched, stays in force.
  EXPECT_EQ(shell.shortcut_calls(), (Calls{"register Cmd+KeyJ", "unregister Cmd+KeyJ"}));
  EXPECT_EQ(current(), "Cmd+Alt+Shift+ArrowUp");
  EXPECT_TRUE(shell.deliver_global_shortcut("Cmd+Alt+Shift+ArrowUp", ShortcutState::pressed));
}

// The user may choose the second shortcut as their own. It then serves both roles with one
// registration, so changing to it registers nothing, and changing away must not release it.
TEST_F(GlobalShortcuts, TheSecondShortcutIsNeverReleased) {
  start();
  // Already registered as the second: no new registration, the old user one released.
  EXPECT_EQ(*change_shortcut(app, "Cmd+Alt+Shift+ArrowDown"), "Cmd+Alt+Shift+ArrowDown");
  EXPECT_EQ(shell.shortcut_calls(), (Calls{"unregister Cmd+Alt+Shift+ArrowUp"}));
  EXPECT_EQ(test::read_file(file()), "Cmd+Alt+Shift+ArrowDown");
  // Changing away from it keeps it.
  shell.clear_shortcut_calls();
  EXPECT_EQ(*change_shortcut(app, "Cmd+KeyJ"), "Cmd+KeyJ");
  EXPECT_EQ(shell.shortcut_calls(), (Calls{"register Cmd+KeyJ"}));
  EXPECT_TRUE(is_down_shortcut_registered(app));
}

// Shortcuts are compared as hotkeys and not as text: super equals Cmd, up equals ArrowUp, and the
// order of the modifiers does not matter. Releasing the old text here would remove the very hotkey
// just chosen.
TEST_F(GlobalShortcuts, SameHotkeyInOtherWordsIsKept) {
  start();
  // Another text for the registered hotkey: stored, not registered again, not released.
  EXPECT_EQ(*change_shortcut(app, "shift+alt+super+up"), "shift+alt+super+up");
  EXPECT_TRUE(shell.shortcut_calls().empty());
  EXPECT_EQ(shell.registered_shortcuts().size(), 2u);
}

// The default was taken at start, so the remembered text is empty and a change has no old shortcut
// to release.
TEST_F(GlobalShortcuts, NoShortcutAtStartReleasesNothingLater) {
  shell.set_taken_shortcuts({"Cmd+Alt+Shift+ArrowUp"});
  start();
  EXPECT_EQ(*change_shortcut(app, "Cmd+KeyJ"), "Cmd+KeyJ");
  EXPECT_EQ(shell.shortcut_calls(), (Calls{"register Cmd+KeyJ"}));
}

TEST_F(GlobalShortcuts, PoisonedLockAnswersItsText) {
  start();
  try {
    // The exception destroys the held guard while the stack unwinds, and that poisons the lock.
    // From then on both reading and changing answer with an error instead of throwing.
    auto held = store->shortcut.lock();
    throw std::runtime_error("inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(change_shortcut(app, std::nullopt).error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(change_shortcut(app, "Cmd+KeyJ").error(), "poisoned lock: another task failed inside");
}

// One press sends both a pressed and a released event, so acting on both would toggle twice.
// Either shortcut does the same toggle: ArrowDown summons the hidden window, then ArrowUp asks the
// visible one to slide out.
TEST_F(GlobalShortcuts, PressTogglesAndReleaseDoesNothing) {
  start();
  shell.deliver_global_shortcut("Cmd+Alt+Shift+ArrowDown", ShortcutState::released);
  EXPECT_FALSE(shell.window_state().visible);
  shell.deliver_global_shortcut("Cmd+Alt+Shift+ArrowDown", ShortcutState::pressed);
  EXPECT_TRUE(shell.window_state().visible);
  shell.deliver_global_shortcut("Cmd+Alt+Shift+ArrowUp", ShortcutState::pressed);  // visible: slide out
  std::vector<std::string> names;
  for (const auto& e : shell.events()) names.push_back(e.name);
  EXPECT_EQ(names, (Calls{"summon", "toggle-visible"}));
}

}  // namespace
}  // namespace qn
