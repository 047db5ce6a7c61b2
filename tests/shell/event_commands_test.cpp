// The shell's own commands as the page calls them: listeners recorded and removed, events
// emitted to the one window, every other built-in refused, the program's commands passed by.
#include "shell/event_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Emitted = std::pair<std::string, std::string>;  // event name, JSON payload

// Holds everything a command can change, the listener table and the emitted events, so a test can
// check both what happened and what did not.
class EventCommands : public ::testing::Test {
 protected:
  // Arguments are raw JSON text. An empty result means the name is not one of the shell's
  // commands, which differs from an answer whose ok is false.
  std::optional<Answer> call(std::string_view name, std::string_view args) {
    return event_command(name, args, listeners,
                         [this](const std::string& event, const std::string& payload) {
                           // Records the event in place of a window; the payload arrives already
                           // serialised as JSON.
                           emitted.emplace_back(event, payload);
                         });
  }

  EventListeners listeners;
  std::vector<Emitted> emitted;
};

// The handler number doubles as the event id: listen with handler 7 answers "7", and unlisten
// gives that number back as eventId.
TEST_F(EventCommands, ListenRecordsTheHandlerAndUnlistenRemovesIt) {
  auto listened = call("plugin:event|listen", R"({"event":"vault-change","target":{"kind":"Any"},"handler":7})");
  ASSERT_TRUE(listened);
  EXPECT_TRUE(listened->ok);
  EXPECT_EQ(listened->json, "7");
  ASSERT_TRUE(call("plugin:event|listen", R"({"event":"vault-change","handler":9})"));
  ASSERT_TRUE(call("plugin:event|listen", R"({"event":"other","handler":7})"));
  // ElementsAre checks order too, so handlers must come back in the order they were registered.
  EXPECT_THAT(listeners.of("vault-change"), ElementsAre(7u, 9u));

  auto unlistened = call("plugin:event|unlisten", R"({"event":"vault-change","eventId":7})");
  ASSERT_TRUE(unlistened);
  EXPECT_TRUE(unlistened->ok);
  EXPECT_EQ(unlistened->json, "null");
  EXPECT_THAT(listeners.of("vault-change"), ElementsAre(9u));
  EXPECT_THAT(listeners.of("other"), ElementsAre(7u));  // same id, other event: kept

  // A reloaded page starts with no listeners.
  listeners.clear();
  EXPECT_THAT(listeners.of("vault-change"), IsEmpty());
  EXPECT_THAT(listeners.of("other"), IsEmpty());
  EXPECT_THAT(emitted, IsEmpty());
}

// A missing payload is sent as null. A target other than "main" still gets a successful answer,
// but nothing is emitted.
TEST_F(EventCommands, EmitSendsThePayloadToTheMainWindowOnly) {
  struct Case {
    const char* name;
    const char* args;
    std::optional<Emitted> sent;
  };
  const Case cases[] = {
      {"plugin:event|emit", R"({"event":"tick","payload":{"a":[1,"b"],"c":null}})",
       Emitted{"tick", R"({"a":[1,"b"],"c":null})"}},
      {"plugin:event|emit", R"({"event":"tick"})", Emitted{"tick", "null"}},
      {"plugin:event|emit_to", R"({"target":"main","event":"tick","payload":3})", Emitted{"tick", "3"}},
      {"plugin:event|emit_to", R"({"target":"settings","event":"tick","payload":3})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // The fixture lives for the whole test, so events from the previous row have to be cleared.
    emitted.clear();
    auto answer = call(c.name, c.args);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->json, "null");
    if (c.sent) EXPECT_THAT(emitted, ElementsAre(*c.sent));
    else EXPECT_THAT(emitted, IsEmpty());
  }
}

TEST_F(EventCommands, RefusesBadArgumentsAndOtherBuiltInsAndPassesTheProgramsCommands) {
  struct Case {
    const char* name;
    const char* args;
    const char* error;  // a JSON string
  };
  // The rows cover a handler given as a string, unlisten given "handler" where it needs "eventId",
  // a missing event name and text that is not JSON. Well-formed calls to other "plugin:" names get
  // the ACL message instead.
  const Case refused[] = {
      {"plugin:event|listen", R"({"event":"e","handler":"7"})", R"("invalid args for command plugin:event|listen")"},
      {"plugin:event|unlisten", R"({"event":"e","handler":7})", R"("invalid args for command plugin:event|unlisten")"},
      {"plugin:event|emit", R"({"payload":1})", R"("invalid args for command plugin:event|emit")"},
      {"plugin:event|listen", "not json", R"("invalid args for command plugin:event|listen")"},
      {"plugin:window|close", "{}", R"("Command plugin:window|close not allowed by ACL")"},
      {"plugin:event|nope", "{}", R"("Command plugin:event|nope not allowed by ACL")"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    auto answer = call(c.name, c.args);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json, c.error);
  }
  // Every listen row above uses the event "e" or unreadable arguments, so an empty list shows that
  // a refusal left nothing behind.
  EXPECT_THAT(listeners.of("e"), IsEmpty());
  EXPECT_THAT(emitted, IsEmpty());

  // The prefix must match exactly, colon and case included: "plugin" and "Plugin:event|listen"
  // both count as the program's own commands.
  for (const char* own : {"save", "plugin", "Plugin:event|listen"})
    EXPECT_EQ(call(own, R"({"event":"e","handler":1})"), std::nullopt) << own;
}

}  // namespace
}  // namespace qn
