// `login`: the status logic against a recording service, and the XDG autostart entry in
// a temporary configuration folder.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>

#include "bridge/runtime.h"
#include "core/messages.h"
#include "main/commands.h"
#include "main/login_item.h"
#include "main/xdg_autostart.h"
#include "shell/headless/headless_shell.h"
#include "support/temp_dir.h"

namespace qn {
namespace {

// A login service held in memory: it lists the changes asked of it and answers with whatever
// status the test has set.
struct RecordingService : LoginService {
  std::int64_t current = 0;
  std::vector<std::string> calls;
  // The outer optional says whether a change fails, the inner one whether the system gave a domain
  // and code with the failure.
  std::optional<std::optional<LoginServiceError>> failure;  // the next change fails so

  std::int64_t status() override { return current; }
  // The call is listed before the failure is looked at, so refused attempts are recorded too. A
  // failure leaves the status as it was and stays set until the test assigns another; a success
  // moves the status to the given value.
  std::expected<void, std::optional<LoginServiceError>> change(const char* name, std::int64_t after) {
    calls.push_back(name);
    if (failure) return std::unexpected(*failure);
    current = after;
    return {};
  }
  std::expected<void, std::optional<LoginServiceError>> register_item() override { return change("register", 1); }
  std::expected<void, std::optional<LoginServiceError>> unregister_item() override { return change("unregister", 0); }
};

// Status 1 alone counts as enabled. A wish for true registers from 0, 2 and 3, and a wish for
// false unregisters from 1 and leaves the others alone. The answer is the status after the change,
// so false with status 2 still answers 2.
TEST(LoginItem, ChangesOnlyWhenTheWishDiffersFromEnabled) {
  struct Case {
    std::int64_t status;
    std::optional<bool> enable;
    std::vector<std::string> calls;
    std::int64_t answer;
  } cases[] = {
      {0, std::nullopt, {}, 0},  // reading only
      {1, std::nullopt, {}, 1},
      {1, true, {}, 1},
      {0, true, {"register"}, 1},
      {2, true, {"register"}, 1},  // approval pending is not enabled: asked again
      {3, true, {"register"}, 1},
      {1, false, {"unregister"}, 0},
      {0, false, {}, 0},
      {2, false, {}, 2},
      {3, false, {}, 3},
  };
  for (const auto& c : cases) {
    RecordingService service;
    service.current = c.status;
    auto answer = set_login_item(&service, c.enable);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.answer) << c.status;
    EXPECT_EQ(service.calls, c.calls) << c.status;
  }
}

TEST(LoginItem, FailuresNameTheSystemsError) {
  RecordingService service;
  service.failure = std::optional<LoginServiceError>(LoginServiceError{"POSIX", 13});
  set_ui_language(1);
  EXPECT_EQ(set_login_item(&service, true).error(),
            "Couldn’t update the autostart entry. Check that ~/.config/autostart can be written. (POSIX 13)");
  // An engaged failure with an empty inside: the change still fails, but with no domain and code
  // the message ends without the parentheses.
  service.failure = std::optional<LoginServiceError>();
  EXPECT_EQ(set_login_item(&service, true).error(), "Couldn’t update the autostart entry. Check that ~/.config/autostart can be written.");
  // Without a service even a plain reading is an error, not a status of 0.
  EXPECT_EQ(set_login_item(nullptr, std::nullopt).error(), "Autostart settings are unavailable on this computer.");
  set_ui_language(0);
  service.failure = std::optional<LoginServiceError>(LoginServiceError{"POSIX", -5});
  EXPECT_EQ(set_login_item(&service, true).error(), "無法變更自動啟動項目。請確認 ~/.config/autostart 可以寫入。 (POSIX -5)");
  EXPECT_EQ(set_login_item(nullptr, true).error(), "這台電腦無法使用自動啟動設定");
}

TEST(XdgAutostart, EntryStates) {
  test::TempDir config;
  std::string dir = config / "autostart";
  // The autostart folder does not exist yet, so registering has to create it along with the entry.
  XdgAutostart item(dir, "/opt/Quillnest/quillnest");
  EXPECT_EQ(item.status(), login_not_registered);
  ASSERT_TRUE(item.register_item());
  EXPECT_EQ(item.status(), login_enabled);
  EXPECT_EQ(test::read_file(item.entry_path()),
            "[Desktop Entry]\nType=Application\nName=Quillnest\nExec=\"/opt/Quillnest/quillnest\"\nIcon=quillnest\n"
            "Terminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
  ASSERT_TRUE(item.unregister_item());
  EXPECT_EQ(item.status(), login_not_registered);
  EXPECT_FALSE(test::exists(item.entry_path()));
  EXPECT_TRUE(item.unregister_item());  // nothing to remove is no failure

  // Switched off by the desktop, or naming another copy of the program: not enabled.
  for (std::string text : {"[Desktop Entry]\nExec=\"/opt/Quillnest/quillnest\"\nHidden=true\n",
                           "[Desktop Entry]\nExec=\"/opt/Quillnest/quillnest\"\nX-GNOME-Autostart-enabled=false\n",
                           "[Desktop Entry]\nExec=\"/old/quillnest\"\n",
                           "[Other]\nExec=\"/opt/Quillnest/quillnest\"\n"}) {
    // Each text replaces the whole entry. An Exec line counts only inside the Desktop Entry group
    // and only when it names this executable, which is why the last two are not enabled.
    test::write_file(item.entry_path(), text);
    EXPECT_EQ(item.status(), login_not_registered) << text;
  }
  // Spaces around the equals sign are accepted, and the other keys that registering writes are not
  // required.
  test::write_file(item.entry_path(), "[Desktop Entry]\nName=Q\nExec = \"/opt/Quillnest/quillnest\"\n");
  EXPECT_EQ(item.status(), login_enabled);

  // An entry needs an absolute path on a single line. With no path, a relative one or one holding
  // a line break, the status is not found, which differs from merely not registered.
  EXPECT_EQ(XdgAutostart(dir, std::nullopt).status(), login_not_found);
  EXPECT_EQ(XdgAutostart(dir, "relative/quillnest").status(), login_not_found);
  EXPECT_EQ(XdgAutostart(dir, "/opt/a\nb").status(), login_not_found);
}

TEST(XdgAutostart, ExecQuotesThePath) {
  auto entry = XdgAutostart::entry_text("/home/a b/100%/$x\"`\\q");
  ASSERT_TRUE(entry);
  // Two layers of escaping apply. Quoting puts a backslash before the dollar sign, double quote,
  // backtick and backslash; the desktop file's string rules then double every backslash. So a
  // dollar sign gets two backslashes before it, and a single backslash becomes four. The percent
  // sign is doubled because a single one starts a field code, while the space needs nothing inside
  // the quotes.
  EXPECT_NE(entry->find("\nExec=\"/home/a b/100%%/\\\\$x\\\\\"\\\\`\\\\\\\\q\"\n"), std::string::npos) << *entry;
}

// The launcher is a link at bin/quillnest beside the application folder. It is used only if it
// leads to this executable; otherwise the executable's own path is the answer.
TEST(XdgAutostart, NamesTheInstalledLauncherThatLeadsHere) {
  test::TempDir prefix;
  std::string executable = prefix / "Quillnest.app/Contents/MacOS/quillnest";
  test::write_file(executable, "");
  EXPECT_EQ(XdgAutostart::launcher_for(executable), executable);  // no launcher
  std::filesystem::create_directories(prefix / "bin");
  // The target is relative to bin and was never created, so a dangling link must be passed over
  // without an error.
  std::filesystem::create_symlink("../elsewhere/quillnest", prefix / "bin/quillnest");
  EXPECT_EQ(XdgAutostart::launcher_for(executable), executable);  // one that leads elsewhere
  // The old link has to go first, since create_symlink fails when the name already exists.
  std::filesystem::remove(prefix / "bin/quillnest");
  std::filesystem::create_symlink("../Quillnest.app/Contents/MacOS/quillnest", prefix / "bin/quillnest");
  EXPECT_EQ(XdgAutostart::launcher_for(executable), prefix / "bin/quillnest");
  EXPECT_EQ(XdgAutostart::launcher_for("/build/quillnest"), "/build/quillnest");  // a build folder's
}

TEST(XdgAutostart, UnwritableFolderAnswersTheErrno) {
  test::TempDir config;
  test::write_file(config / "autostart", "a file, not a folder");
  XdgAutostart item(config / "autostart", "/opt/quillnest");
  auto failed = item.register_item();
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error());
  EXPECT_EQ(failed.error()->domain, "POSIX");
  EXPECT_EQ(failed.error()->code, 20);  // ENOTDIR: the name is taken by a file
  set_ui_language(1);
  EXPECT_EQ(set_login_item(&item, true).error(),
            "Couldn’t update the autostart entry. Check that ~/.config/autostart can be written. (POSIX 20)");
  set_ui_language(0);
  // A folder the entry cannot be written into.
  test::TempDir other;
  // Writing x below the entry's name makes that name a folder with something in it, so the entry
  // file cannot take its place.
  test::write_file(other / "autostart/com.tallowmere.local.desktop/x", "");
  XdgAutostart blocked(other / "autostart", "/opt/quillnest");
  auto refused = blocked.register_item();
  ASSERT_FALSE(refused);
  // A folder under the entry's name reads as no entry, not as an error.
  EXPECT_EQ(blocked.status(), login_not_registered);
}

TEST(XdgAutostart, LoginCommandUsesTheConfigurationFolder) {
  test::TempDir config;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  HeadlessShell shell;
  StateRegistry states;
  Runtime runtime{1, 1};
  ShellHandle app{shell, states, runtime};
  // Sends the command the way the page does and returns the reply's JSON. The reply is read as
  // soon as dispatch_command returns, so this relies on login answering before then.
  auto login = [&](const std::string& args) {
    std::optional<Answer> got;
    dispatch_command(app, Invoke{"login", args, std::make_shared<ReplyChannel>([&got](Answer a) { got = a; })});
    return got.value_or(Answer{false, "\"(no answer)\""}).json;
  };
  EXPECT_EQ(login("{}"), "0");
  // The unrelated root argument is ignored.
  EXPECT_EQ(login(R"({"enable":true,"root":"/x"})"), "1");
  EXPECT_TRUE(test::exists(config / "autostart/com.tallowmere.local.desktop"));
  // A null counts as no wish: it reads the status and leaves the entry in place.
  EXPECT_EQ(login(R"({"enable":null})"), "1");
  EXPECT_EQ(login(R"({"enable":false})"), "0");
  EXPECT_FALSE(test::exists(config / "autostart/com.tallowmere.local.desktop"));
  // A string is refused rather than taken as true, and the error names both the argument and the
  // command.
  EXPECT_EQ(login(R"({"enable":"yes"})"),
            "\"invalid args `enable` for command `login`: invalid type: string \\\"yes\\\", expected a boolean\"");
  // Puts the variable back, or removes it if it was unset, so later tests do not use this
  // temporary folder. The checks above are all EXPECT, so a failed one does not skip this step.
  if (before) ::setenv("XDG_CONFIG_HOME", before->c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qn
