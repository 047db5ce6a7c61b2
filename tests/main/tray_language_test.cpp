// The tray's items and handlers, the Language reader and `set_language`, through the
// command table and the headless shell's tray.
#include <gtest/gtest.h>

#include "bridge/runtime.h"
#include "core/messages.h"
#include "main/commands.h"
#include "main/language.h"
#include "main/tray.h"
#include "shell/headless/headless_shell.h"

namespace qn {
namespace {

// Each test gets a shell, a tray menu and a state registry of its own. The constructor registers
// the menu with `states`, which `app` is built on, so `set_language` sent through the command
// table changes the same items that `texts()` reads back from the shell.
class Tray : public ::testing::Test {
 protected:
  Tray() : app{shell, states, runtime} {
    shell.set_screens({MonitorInfo{{0, 0, 1440, 900}, {0, 0, 1440, 900}}}, Point{5, 5});
    menu = std::make_shared<TrayMenu>(*make_tray_menu(shell));
    states.manage(menu);
  }
  // The UI language belongs to the process, not to the fixture: without this reset a test that
  // switches to English would hand English titles to the next one, which expects to start in
  // Chinese.
  ~Tray() override { set_ui_language(0); }

  // Main-thread commands answer before dispatch returns.
  Answer call(const std::string& name, const std::string& args) {
    // The reply writes into this local by reference, so `call` suits only commands that answer
    // before `dispatch_command` returns; a later answer would write to a variable that is gone.
    std::optional<Answer> got;
    auto reply = std::make_shared<ReplyChannel>([&got](Answer a) { got = std::move(a); });
    EXPECT_TRUE(dispatch_command(app, Invoke{name, args, reply}));
    // A command that never replied comes back as a failed answer with a text of its own, so the
    // comparison in the test fails readably instead of an empty optional being read.
    return got.value_or(Answer{false, "\"(no answer)\""});
  }
  // Both items must exist, since the texts are dereferenced unchecked. The order is fixed as show,
  // then exit, and the expected lists rely on it.
  std::vector<std::string> texts() { return {*shell.tray_item_text("show"), *shell.tray_item_text("exit")}; }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : shell.events()) names.push_back(e.name);
    return names;
  }

  HeadlessShell shell;
  StateRegistry states;
  std::shared_ptr<TrayMenu> menu;
  Runtime runtime{1, 1};
  // Declared last because members are built in declaration order: the shell, the registry and the
  // runtime must exist before the handle made from them.
  ShellHandle app;
};

// The error texts carry a column counted from 1. A wrong name is reported at its closing quote, so
// `"fr"` gives column 4, while the `1` in `{"en":1}` is reported where it stands, at column 7.
// Names are matched with their case, hence the refusal of `EN`.
TEST(LanguageReader, NamesStringsAndOneKeyObjects) {
  struct Case {
    const char* json;
    std::optional<Language> language;
    const char* error;
  } cases[] = {
      {R"("zh-Hant")", Language::traditional_chinese, nullptr},
      {R"("zh-TW")", Language::traditional_chinese, nullptr},
      {R"("en")", Language::english, nullptr},
      {R"({"en":null})", Language::english, nullptr},
      {R"("fr")", std::nullopt, "unknown variant `fr`, expected one of `zh-Hant`, `zh-TW`, `en` at line 1 column 4"},
      {R"("EN")", std::nullopt, "unknown variant `EN`, expected one of `zh-Hant`, `zh-TW`, `en` at line 1 column 4"},
      {R"({"en":1})", std::nullopt, "invalid type: integer `1`, expected unit variant at line 1 column 7"},
      {R"({})", std::nullopt, "invalid type: map, expected enum Language at line 1 column 2"},
      {R"(7)", std::nullopt, "invalid type: integer `7`, expected enum Language at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto doc = JsonDocument::parse(c.json);
    ASSERT_TRUE(doc) << c.json;
    auto read = read_language(*doc, doc->root());
    if (c.language) {
      ASSERT_TRUE(read) << c.json << ": " << read.error();
      EXPECT_EQ(*read, *c.language);
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

TEST_F(Tray, SetLanguageRetitlesTheMenuAndSwitchesNativeMessages) {
  EXPECT_EQ(texts(), (std::vector<std::string>{"顯示 Quillnest", "結束 Quillnest"}));
  EXPECT_EQ(call("set_language", R"({"language":"en"})").json, "null");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Show Quillnest", "Quit Quillnest"}));
  EXPECT_TRUE(ui_english());
  EXPECT_EQ(call("set_language", R"({"language":"zh-TW"})").json, "null");
  EXPECT_EQ(texts(), (std::vector<std::string>{"顯示 Quillnest", "結束 Quillnest"}));
  EXPECT_FALSE(ui_english());

  // The column counts within the whole argument object: in `{"language":"fr"}` the closing quote
  // of `fr` is character 16. A refused language must leave both the titles and the native messages
  // as they were.
  Answer refused = call("set_language", R"({"language":"fr"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json,
            "\"invalid args `language` for command `set_language`: unknown variant `fr`, expected one of "
            "`zh-Hant`, `zh-TW`, `en` at line 1 column 16\"");
  EXPECT_EQ(texts(), (std::vector<std::string>{"顯示 Quillnest", "結束 Quillnest"}));
  EXPECT_FALSE(ui_english());
}

TEST_F(Tray, FailedRetitlingKeepsTheFlag) {
  // The failure sits on the second item, so the first is already retitled when the command gives
  // up.
  shell.set_tray_failure("exit", "menu item gone");
  Answer failed = call("set_language", R"({"language":"en"})");
  EXPECT_EQ(failed.json, "\"menu item gone\"");
  EXPECT_FALSE(failed.ok);
  // Native messages stay Chinese although one title is English by now: the flag may end up
  // switched only when all items took their new text.
  EXPECT_FALSE(ui_english());
  // Nothing is rolled back: the first item already has its new text.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Show Quillnest", "結束 Quillnest"}));
}

// No command is involved here: a menu made while the language is English has English titles from
// the start, without a later retitling.
TEST_F(Tray, ItemsFollowTheLanguageOfTheMoment) {
  set_ui_language(1);
  HeadlessShell other;
  auto english = make_tray_menu(other);
  ASSERT_TRUE(english);
  EXPECT_EQ(*other.tray_item_text("show"), "Show Quillnest");
  EXPECT_EQ(english->exit->id(), "exit");
  other.set_tray_failure("", "no tray here");
  EXPECT_EQ(make_tray_menu(other).error(), "no tray here");
}

TEST_F(Tray, OnlyAReleasedLeftClickToggles) {
  ASSERT_TRUE(build_tray_icon(app, *menu));
  EXPECT_TRUE(is_png(shell.tray_png()));
  using K = TrayIconEvent::Kind;
  using B = TrayIconEvent::Button;
  // Each row misses the accepted event in one respect: the button is still down, it is another
  // button, or the kind is not a plain click. The event list at the end also proves that none of
  // them sent anything to the page.
  TrayIconEvent ignored[] = {
      {K::click, B::left, false}, {K::click, B::right, true}, {K::click, B::middle, true},
      {K::double_click, B::left, true}, {K::enter, B::left, true}, {K::move, B::left, true},
      {K::leave, B::left, true},
  };
  for (const auto& e : ignored) shell.click_tray(e);
  EXPECT_FALSE(shell.window_state().visible);
  shell.click_tray({K::click, B::left, true});
  EXPECT_TRUE(shell.window_state().visible);
  shell.click_tray({K::click, B::left, true});  // visible: the page slides out
  EXPECT_EQ(event_names(), (std::vector<std::string>{"summon", "toggle-visible"}));
}

TEST_F(Tray, MenuChoices) {
  ASSERT_TRUE(build_tray_icon(app, *menu));
  // A hidden window is shown and the page gets `summon`. Unlike a click on the icon, choosing the
  // item again sends no `toggle-visible`.
  shell.choose_tray_item("show");
  shell.choose_tray_item("show");  // visible already: summoned again, not hidden
  shell.choose_tray_item("Show");  // ids are compared exactly
  shell.choose_tray_item("exit");  // the page decides to quit
  EXPECT_EQ(event_names(), (std::vector<std::string>{"summon", "summon", "request-quit"}));
  EXPECT_TRUE(shell.window_state().visible);
  EXPECT_FALSE(shell.exit_request());
}

// A PNG starts with an 8-byte signature, then 4 bytes of chunk length and 4 of chunk type, so the
// width begins at offset 16. Width and height are big-endian, 0x24 being 36, followed by bit depth
// and colour type. The explicit length 10 keeps the zero bytes from ending the expected text
// early.
TEST(TrayIcon, BuiltInImageIsAPng) {
  std::string_view png = tray_icon_png();
  EXPECT_TRUE(is_png(png));
  // 36 x 36, 8-bit RGBA.
  EXPECT_EQ(png.substr(16, 10), std::string_view("\0\0\0\x24\0\0\0\x24\x08\x06", 10));
  EXPECT_FALSE(is_png("GIF89a"));
  // The first 20 bytes still hold the signature and the width but break off before the height, so
  // a matching signature alone does not satisfy `is_png`.
  EXPECT_FALSE(is_png(std::string(png.substr(0, 20))));
}

}  // namespace
}  // namespace qn
