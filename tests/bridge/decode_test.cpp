// Decoding command arguments by key: the fault texts and their frame, what null and a
// missing member mean for required and optional parameters, byte payloads, unsigned
// 32-bit range, records read by their own readers, and managed states.
#include "bridge/decode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/runtime.h"
#include "shell/headless/headless_shell.h"
#include "vault/focus_log.h"
#include "vault/store.h"

namespace qn {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The reply channel drops whatever it is given: these tests read the decoder's result directly, so
// no answer is awaited. Passing nullopt makes a byte payload, while the text "null" is a JSON
// payload whose root is null; the two fail with different texts.
Invoke call_of(std::string name, std::optional<std::string> args_json) {
  return Invoke{std::move(name), std::move(args_json), std::make_shared<ReplyChannel>([](Answer) {})};
}

// The text a decoder answers, or "ok:" and the decoded value.
using Decoder = std::function<std::string(const CommandArgs&)>;

// Flattens results of different value types into one string, which lets a single case table hold
// decoders for all of them. There is no branch for other types, so a newly tested value type needs
// its own.
template <class T>
std::string show(const Result<T>& r) {
  // Faults are returned without the "ok:" prefix, so a fault text starting with "invalid args" can
  // never equal a decoded value.
  if (!r) return r.error();
  // The chain must be if constexpr: only the branch matching T is instantiated, and **r, for one,
  // would not compile for a plain bool.
  if constexpr (std::is_same_v<T, std::string>) return "ok:" + *r;
  else if constexpr (std::is_same_v<T, bool>) return *r ? "ok:true" : "ok:false";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "ok:" + std::to_string(*r);
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return *r ? "ok:" + **r : "ok:absent";
  else if constexpr (std::is_same_v<T, std::optional<bool>>) return !*r ? "ok:absent" : (**r ? "ok:true" : "ok:false");
}

// The key is captured by value because the returned decoder is stored in a table and runs after
// this call has ended.
Decoder string_at(std::string key) {
  return [key](const CommandArgs& a) { return show(a.string(key)); };
}
// Missing and null both show as "ok:absent", which stays distinct from the "ok:" of an empty
// string. A value of another type is still a fault.
Decoder optional_string_at(std::string key) {
  return [key](const CommandArgs& a) { return show(a.optional_string(key)); };
}
// Null is a type fault here, not false, and a missing key is the missing-key fault.
Decoder boolean_at(std::string key) {
  return [key](const CommandArgs& a) { return show(a.boolean(key)); };
}
// Three successes are possible: absent, true and false. An explicit false must not collapse into
// absent.
Decoder optional_boolean_at(std::string key) {
  return [key](const CommandArgs& a) { return show(a.optional_boolean(key)); };
}
// Accepts integers from 0 to 4294967295. With {"value":4294967295} the result is "ok:4294967295";
// one more is a fault, not a wrap to 0.
Decoder u32_at(std::string key) {
  return [key](const CommandArgs& a) { return show(a.u32(key)); };
}

// One row compared as a whole string, so a single changed character in a fault text fails it.
struct ExactCase {
  const char* what;
  const char* command;
  std::optional<std::string> args;  // nothing: a byte payload
  Decoder decode;
  std::string expected;
};

// Texts that are fixed word for word, and values that must come through unchanged.
TEST(CommandArgsTest, DecodesOrAnswersTheFixedTexts) {
  // The JSON is in raw literals but the expected texts are not: in the "string taken unchanged"
  // row the reader turns the JSON escape \t into a tab, and the expected literal holds that same
  // tab with the outer spaces kept.
  const std::vector<ExactCase> cases = {
      {"missing required key", "create_note", R"({"root":"/r","name":"n","body":""})", boolean_at("unique"),
       "invalid args `unique` for command `create_note`: command create_note missing required key unique"},
      {"key is case-sensitive", "read", R"({"Root":"/r"})", string_at("root"),
       "invalid args `root` for command `read`: command read missing required key root"},
      {"array payload has no members", "read", R"(["/r","a.md"])", string_at("root"),
       "invalid args `root` for command `read`: command read missing required key root"},
      {"null payload has no members", "save", "null", string_at("root"),
       "invalid args `root` for command `save`: command save missing required key root"},
      {"bytes payload, required", "read", std::nullopt, string_at("root"),
       "invalid args `root` for command `read`: command read expected a value for key root but the IPC call used "
       "a bytes payload"},
      {"bytes payload, optional", "reveal", std::nullopt, optional_string_at("path"),
       "invalid args `path` for command `reveal`: command reveal expected a value for key path but the IPC call "
       "used a bytes payload"},
      {"bytes payload, optional bool", "quit", std::nullopt, optional_boolean_at("restart"),
       "invalid args `restart` for command `quit`: command quit expected a value for key restart but the IPC call "
       "used a bytes payload"},
      {"string taken unchanged", "read", R"({"root":" /r\té ","path":"a.md"})", string_at("root"),
       "ok: /r\té "},
      {"empty string is a string", "save", R"({"rev":""})", string_at("rev"), "ok:"},
      {"extra members ignored", "login", R"({"root":"/r","enable":true,"more":[1,{"x":null}]})",
       optional_boolean_at("enable"), "ok:true"},
      {"bool false", "create_note", R"({"unique":false})", boolean_at("unique"), "ok:false"},
      {"optional string missing", "reveal", R"({"root":"/r"})", optional_string_at("path"), "ok:absent"},
      {"optional string null", "reveal", R"({"root":"/r","path":null})", optional_string_at("path"), "ok:absent"},
      {"optional string given", "reveal", R"({"path":"Notes/a.md"})", optional_string_at("path"),
       "ok:Notes/a.md"},
      {"optional bool null", "quit", R"({"restart":null})", optional_boolean_at("restart"), "ok:absent"},
      {"optional bool missing", "quit", "{}", optional_boolean_at("restart"), "ok:absent"},
      {"optional bool true", "quit", R"({"restart":true})", optional_boolean_at("restart"), "ok:true"},
      {"u32 largest", "height", R"({"value":4294967295})", u32_at("value"), "ok:4294967295"},
      {"u32 zero", "height", R"({"value":0})", u32_at("value"), "ok:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Invoke call = call_of(c.command, c.args);
    CommandArgs args(call);
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
    EXPECT_EQ(c.decode(args), c.expected);
  }
}

// The key is stored beside the decoder because the decoder hides its own copy in a capture, and
// the expected frame needs it. Both must name the same key.
struct TypeFaultCase {
  const char* what;
  const char* command;
  std::string args;
  Decoder decode;
  std::string key;
};

// The wording of a type or range fault is the JSON reader's; only the frame is fixed,
// and it must not be mistaken for the missing-key fault.
TEST(CommandArgsTest, WrongTypesAndRangesAnswerTheReadersFaultInTheFrame) {
  // The two overflow rows differ in kind: 4294967296 is 2^32 and still fits a 64-bit integer,
  // while 18446744073709551616 is 2^64 and does not. 34.0 is refused although its value is whole.
  const std::vector<TypeFaultCase> cases = {
      {"string for bool", "create_note", R"({"unique":"true"})", boolean_at("unique"), "unique"},
      {"number for bool", "create_note", R"({"unique":1})", boolean_at("unique"), "unique"},
      {"null for required bool", "snapshot", R"({"force":null})", boolean_at("force"), "force"},
      {"null for required string", "read", R"({"root":null})", string_at("root"), "root"},
      {"number for string", "read", R"({"root":42})", string_at("root"), "root"},
      {"object for string", "search", R"({"query":{"q":"x"}})", string_at("query"), "query"},
      {"array for optional string", "reveal", R"({"path":["a.md"]})", optional_string_at("path"), "path"},
      {"integer for optional bool", "quit", R"({"restart":1})", optional_boolean_at("restart"), "restart"},
      {"string for optional bool", "quit", R"({"restart":"true"})", optional_boolean_at("restart"), "restart"},
      {"u32 fraction", "height", R"({"value":24.5})", u32_at("value"), "value"},
      {"u32 negative", "height", R"({"value":-1})", u32_at("value"), "value"},
      {"u32 one past the top", "height", R"({"value":4294967296})", u32_at("value"), "value"},
      {"u32 far past the top", "height", R"({"value":18446744073709551616})", u32_at("value"), "value"},
      {"u32 integral float", "height", R"({"value":34.0})", u32_at("value"), "value"},
      {"u32 as string", "height", R"({"value":"34"})", u32_at("value"), "value"},
      {"u32 null", "height", R"({"value":null})", u32_at("value"), "value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Invoke call = call_of(c.command, c.args);
    CommandArgs args(call);
    std::string text = c.decode(args);
    // For key value and command height this gives "invalid args `value` for command `height`: ",
    // including the trailing space.
    std::string frame = "invalid args `" + c.key + "` for command `" + c.command + "`: ";
    EXPECT_THAT(text, StartsWith(frame));
    // Text equal to the frame alone would pass the prefix check, so this demands that a reason
    // follows it.
    EXPECT_GT(text.size(), frame.size());
    // Matters most for the null rows: the key is present there, so null for a required parameter
    // must be reported as a wrong type.
    EXPECT_THAT(text, Not(HasSubstr("missing required key")));
  }
}

// Text the reader refuses is not taken as "no members": every parameter, optional ones
// too, answers the reader's own message.
TEST(CommandArgsTest, ArgumentsTheReaderRefusesFailEveryParameterWithItsMessage) {
  // One decoder per accessor, all asking for root, so a single expected text serves the whole
  // list.
  const std::vector<Decoder> decoders = {
      string_at("root"), optional_string_at("root"), boolean_at("root"), optional_boolean_at("root"), u32_at("root"),
      [](const CommandArgs& a) {
        // A list has no branch in show, so success becomes a fixed marker that can never match the
        // expected fault.
        auto r = a.record_list<Interval>("root", read_interval);
        return r ? std::string("ok:list") : r.error();
      },
  };
  // The first text has a lone surrogate escape in a string; the second lacks its closing brace.
  for (const char* text : {R"({"path":"a.md","root":"\ud800"})", R"({"root":"/r")"}) {
    SCOPED_TRACE(text);
    // Parsing the same text directly supplies the expected message, so the reader's wording is not
    // copied into the test.
    auto refused = JsonDocument::parse(text);
    ASSERT_FALSE(refused);
    Invoke call = call_of("save", text);
    CommandArgs args(call);
    // All decoders share one CommandArgs, so reporting the fault once must not change what the
    // next lookup answers.
    for (const auto& decode : decoders)
      EXPECT_EQ(decode(args), "invalid args `root` for command `save`: " + refused.error());
  }
}

TEST(CommandArgsTest, ListsOfRecordsUseTheElementReadersText) {
  // Used alone and again as the first element of the faulty list, where it leaves the second
  // element as the only possible cause of the fault.
  const std::string good = R"({"uid":"s/1","session":"s","day":"2024-03-01","item":"i","title":"","tags":[],)"
                           R"("start":1709280000000,"end":1709280060000})";
  {
    Invoke call = call_of("append_focus", R"({"root":"/r","entries":[)" + good + "]}");
    CommandArgs args(call);
    auto entries = args.record_list<Interval>("entries", read_interval);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].uid, "s/1");
  }
  {
    Invoke call = call_of("append_focus", R"({"entries":"x"})");
    CommandArgs args(call);
    auto entries = args.record_list<Interval>("entries", read_interval);
    ASSERT_FALSE(entries);
    // Checked only up to "invalid type", since the rest of the sentence is the reader's.
    EXPECT_THAT(entries.error(), StartsWith("invalid args `entries` for command `append_focus`: invalid type"));
  }
  {
    // The element's own reader words the fault.
    const std::string args_json = R"({"entries":[)" + good + R"(,{"uid":"s/2"}]})";
    Invoke call = call_of("append_focus", args_json);
    CommandArgs args(call);
    auto entries = args.record_list<Interval>("entries", read_interval);
    ASSERT_FALSE(entries);
    auto document = JsonDocument::parse(args_json);
    ASSERT_TRUE(document);
    // entries is the only member, hence members[0], and items[1] is the incomplete record. Reading
    // it directly yields the message that the list decoder must pass on.
    auto direct = read_interval(*document, document->root().members[0].value.items[1]);
    ASSERT_FALSE(direct);
    // Exact equality also shows that nothing, such as an element index, is inserted between frame
    // and message.
    EXPECT_EQ(entries.error(), "invalid args `entries` for command `append_focus`: " + direct.error());
  }
  {
    Invoke call = call_of("append_focus", R"({"root":"/r"})");
    CommandArgs args(call);
    auto entries = args.record_list<Interval>("entries", read_interval);
    ASSERT_FALSE(entries);
    // A missing list is a fault and is not read as an empty one.
    EXPECT_EQ(entries.error(),
              "invalid args `entries` for command `append_focus`: command append_focus missing required key entries");
  }
}

TEST(CommandArgsTest, StateLookupNamesTheFieldAndTheCommand) {
  HeadlessShell shell;
  StateRegistry states;
  Runtime runtime(1, 1);
  ShellHandle app{shell, states, runtime};
  Invoke call = call_of("read", R"({"root":"/r","path":"a.md"})");
  CommandArgs args(call);

  // The Store is found by its type: manage() below receives no name, and "state" serves only to
  // name the field in the fault text.
  auto missing = args.state<Store>(app, "state");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "state not managed for field `state` on command `read`. You must call `.manage()` before using this "
            "command");

  auto store = std::make_shared<Store>("/nonexistent-config");
  // args and app were made before this call and are reused, so the lookup must consult the
  // registry each time and not remember the earlier miss.
  states.manage(store);
  auto found = args.state<Store>(app, "state");
  ASSERT_TRUE(found);
  // Comparing addresses proves that the command gets the managed object itself and not a copy.
  EXPECT_EQ(found->get(), store.get());
}

}  // namespace
}  // namespace qn
