/*
 * Checks how hotkey texts become parsed hotkeys and how these are written out again. A text passes
 * through `parse_accelerator` first; the parsed value then goes to `x11_accelerator` for the key
 * syntax of X11 or to `hotkey_label` for the text people read. `same_hotkey` takes two raw texts
 * instead and compares what they mean, not how they are spelled. The tests share no state, so a
 * new case is just another row.
 */
#include <gtest/gtest.h>
#include <utility>

#include "shell/accelerator.h"

namespace qn {
namespace {

// Modifiers form a set: `Super+Meta+Command` names one modifier three times and yields a single
// `<Super>`. The output order is fixed whatever the input order.
TEST(Accelerator, PageTextsParseIntoX11Keys) {
  struct Case {
    const char* text;
    const char* x11;  // nullptr: refused
  } cases[] = {
      {"Cmd+Alt+Shift+ArrowUp", "<Super><Alt><Shift>Up"},
      {"Cmd+Alt+Shift+ArrowDown", "<Super><Alt><Shift>Down"},
      {"Shift+Alt+Cmd+Up", "<Super><Alt><Shift>Up"},  // modifiers in any order
      {"cmd+option+keyk", "<Super><Alt>k"},           // case-insensitive
      {"Cmd+KeyK", "<Super>k"},
      {"Cmd+K", "<Super>k"},  // the recorder drops "Key" and "Digit"
      {"Ctrl+Digit1", "<Control>1"},
      {"Control+1", "<Control>1"},
      {"Super+Meta+Command+Space", "<Super>space"},
      {"CmdOrCtrl+Enter", "<Control>Return"},
      {"Alt+F1", "<Alt>F1"},
      {"Alt+F24", "<Alt>F24"},
      {"Alt+Comma", "<Alt>comma"},
      {"Ctrl+Shift+Numpad7", "<Control><Shift>KP_7"},
      {"Ctrl+BracketLeft", "<Control>bracketleft"},
      {"Ctrl+PageDown", "<Control>Page_Down"},
      {"F5", "F5"},  // a key alone parses (the command asks for a modifier itself)
      {"Alt+F25", nullptr},
      {"Alt+F0", nullptr},
      {"Cmd+Alt+Shift+ArrowUp\n", nullptr},  // nothing is trimmed
      {" Cmd+K", nullptr},
      {"Cmd+Shift", nullptr},      // no key
      {"Cmd+K+L", nullptr},        // two keys
      {"K+Cmd", nullptr},          // a modifier after the key
      {"Cmd++", nullptr},
      {"", nullptr},
      {"Hyper+K", nullptr},
      {"Cmd+KeyKK", nullptr},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    if (c.x11) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(x11_accelerator(*parsed), c.x11) << c.text;
    } else {
      EXPECT_FALSE(parsed) << c.text << " parsed as " << x11_accelerator(*parsed);
    }
  }
}

TEST(Accelerator, LabelsNameTheKeysAsLinuxDesktopsDo) {
  // Labels have a fixed modifier order too: `Shift+Ctrl+KeyK` is shown with Ctrl first.
  for (auto [text, label] : {std::pair{"Cmd+Alt+Shift+ArrowDown", "Super+Alt+Shift+\u2193"},
                             std::pair{"Shift+Ctrl+KeyK", "Ctrl+Shift+K"}, std::pair{"Cmd+Space", "Super+Space"},
                             std::pair{"Alt+F5", "Alt+F5"}}) {
    auto hotkey = parse_accelerator(text);
    ASSERT_TRUE(hotkey) << text;
    EXPECT_EQ(hotkey_label(*hotkey), label) << text;
  }
}

TEST(Accelerator, SameHotkeyComparesParsedValues) {
  // Case, order and aliases all differ here, yet both texts parse to the same value.
  EXPECT_TRUE(same_hotkey("Cmd+Alt+Shift+ArrowDown", "shift+alt+super+down"));
  EXPECT_TRUE(same_hotkey("Cmd+KeyK", "Command+K"));
  EXPECT_FALSE(same_hotkey("Cmd+K", "Ctrl+K"));
  EXPECT_FALSE(same_hotkey("", "Cmd+Alt+Shift+ArrowDown"));
  EXPECT_TRUE(same_hotkey("", "nonsense"));  // neither parses
}

}  // namespace
}  // namespace qn
