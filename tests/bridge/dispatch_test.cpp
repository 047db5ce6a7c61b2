// The command table seen from the shell: which names it takes, that every kind answers
// exactly once (main at once, tasks and jobs later), decoding order, states that are not
// managed, failed jobs and tasks, calls that meet at the Store lock, and `quit`. Runs on
// a real vault through the headless shell.
//
// The last suite in this file sets the process-wide "update installed" flag, which can
// never be cleared again; it must stay last (do not run this file shuffled).
#include "main/commands.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/runtime.h"
#include "core/json_read.h"
#include "core/json_write.h"
#include "core/messages.h"
#include "shell/headless/headless_shell.h"
#include "support/open_vault_fixture.h"
#include "vault/store.h"

namespace qn {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

// Long enough for a loaded machine; only reached when an answer never comes.
constexpr auto answer_guard = std::chrono::seconds(30);

std::string str(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// {"k":v,...} from keys and already written JSON values.
std::string object(std::initializer_list<std::pair<std::string_view, std::string>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out += str(key) + ":" + value;
  }
  return out + "}";
}

struct Sent {
  bool handled = false;
  std::shared_ptr<ReplyChannel> reply;
  std::shared_future<Answer> answer;

  bool ready() const { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  Answer wait() const {
    if (answer.wait_for(answer_guard) != std::future_status::ready) {
      ADD_FAILURE() << "the call was never answered";
      return Answer{false, "\"(no answer)\""};
    }
    return answer.get();
  }
};

// Dispatches one call; `on_answer` (if any) runs on the answering thread.
Sent send(const ShellHandle& app, std::string name, std::optional<std::string> args,
          std::function<void()> on_answer = {}) {
  auto promise = std::make_shared<std::promise<Answer>>();
  Sent sent;
  sent.answer = promise->get_future().share();
  sent.reply = std::make_shared<ReplyChannel>([promise, on_answer](Answer a) {
    if (on_answer) on_answer();
    promise->set_value(std::move(a));
  });
  sent.handled = dispatch_command(app, Invoke{std::move(name), std::move(args), sent.reply});
  return sent;
}

// The failure text of a failed answer ("(succeeded)" when it did not fail).
std::string failure(const Answer& a) {
  if (a.ok) return "(succeeded) " + a.json;
  auto doc = JsonDocument::parse(a.json);
  if (!doc || doc->root().kind != JsonValue::Kind::string) return "(not a JSON string) " + a.json;
  return doc->root().string;
}

const JsonValue* field(const JsonValue& object, std::string_view key) {
  for (const auto& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

// The paths of the docs of a Snapshot answer.
std::vector<std::string> snapshot_paths(const Answer& a) {
  std::vector<std::string> paths;
  auto doc = JsonDocument::parse(a.json);
  if (!doc) return {"(not JSON) " + a.json};
  const JsonValue* docs = field(doc->root(), "docs");
  if (!docs) return {"(no docs) " + a.json};
  for (const auto& d : docs->items) paths.push_back(field(d, "path")->string);
  return paths;
}

std::string doc_rev(const Answer& a) {
  auto doc = JsonDocument::parse(a.json);
  if (!doc || !field(doc->root(), "rev")) return "(no rev) " + a.json;
  return field(doc->root(), "rev")->string;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(1);
    // The fixture owns the Store; the registry only points at it.
    states.manage(std::shared_ptr<Store>(std::shared_ptr<void>(), &vault.store));
  }
  void TearDown() override { set_ui_language(0); }

  std::string with_root(std::initializer_list<std::pair<std::string_view, std::string>> more) const {
    std::string out = object(more);
    std::string head = "{\"root\":" + str(vault.root);
    return out.size() == 2 ? head + "}" : head + "," + out.substr(1);
  }

  HeadlessShell shell;
  test::OpenVaultFixture vault;
  StateRegistry states;
  Runtime runtime{4, 4};  // declared after what tasks use, so it drains first
  ShellHandle app{shell, states, runtime};
};

TEST_F(DispatchTest, TakesExactlyTheTableNames) {
  struct Row {
    const char* name;
    bool main;
  };
  const std::vector<Row> rows = {
      {"read", false},         {"save", false},      {"append", false},       {"ensure_day", false},
      {"create_note", false},  {"search", false},    {"snapshot", false},     {"open_root", false},
      {"focus_log", false},    {"append_focus", false}, {"reveal", true},     {"settings", false},
      {"height", true},        {"hide", true},       {"refresh_handle", true}, {"quit", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Sent sent = send(app, row.name, "{}");
    ASSERT_TRUE(sent.handled);
    // A synchronous command has answered by the time dispatch returns.
    if (row.main) {
      EXPECT_TRUE(sent.ready());
    }
    sent.wait();
  }

  for (const char* name : {"Read", "READ", "read ", " read", "rea", "reads", "save\n", "open-root", ""}) {
    SCOPED_TRACE(name);
    Sent sent = send(app, name, "{}");
    EXPECT_FALSE(sent.handled);
    EXPECT_FALSE(sent.reply->answered());
    EXPECT_EQ(command_not_found_text(name), "Command " + std::string(name) + " not found");
  }
}

TEST_F(DispatchTest, DecodesInTableOrderAndRunsNothingAfterAFault) {
  struct Case {
    const char* name;
    std::string args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"save", "{}", "invalid args `root` for command `save`: command save missing required key root"},
      {"save", with_root({}), "invalid args `path` for command `save`: command save missing required key path"},
      {"create_note", with_root({{"name", str("n")}, {"body", str("")}}),
       "invalid args `unique` for command `create_note`: command create_note missing required key unique"},
      {"open_root", R"({"Mode":"default"})",
       "invalid args `mode` for command `open_root`: command open_root missing required key mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(failure(send(app, c.name, c.args).wait()), c.expected);
  }

  // Wrong types, with arguments that would otherwise succeed: the body never runs.
  EXPECT_THAT(failure(send(app, "create_note",
                           with_root({{"name", str("n")}, {"body", str("")}, {"unique", str("true")}}))
                          .wait()),
              MatchesRegex("invalid args `unique` for command `create_note`: invalid type.*"));
  EXPECT_THAT(failure(send(app, "append_focus", with_root({{"entries", str("x")}})).wait()),
              MatchesRegex("invalid args `entries` for command `append_focus`: invalid type.*"));
  EXPECT_THAT(failure(send(app, "snapshot", with_root({{"force", "null"}})).wait()),
              MatchesRegex("invalid args `force` for command `snapshot`: invalid type.*"));
  EXPECT_THAT(failure(send(app, "reveal", with_root({{"path", "5"}})).wait()),
              MatchesRegex("invalid args `path` for command `reveal`: invalid type.*"));
  EXPECT_FALSE(test::exists(vault.root_dir / "Notes/n.md"));
  EXPECT_FALSE(test::exists(vault.root_dir / ".quillnest/focus"));
  EXPECT_THAT(shell.system_calls(), IsEmpty());

  // A byte payload fails on the first JSON parameter.
  EXPECT_EQ(failure(send(app, "read", std::nullopt).wait()),
            "invalid args `root` for command `read`: command read expected a value for key root but the IPC call "
            "used a bytes payload");
}

TEST_F(DispatchTest, AnswersCarryTheBodysResultOrMessage) {
  Answer saved = send(app, "save", with_root({{"path", str("a.md")}, {"body", str("alpha #one")}, {"rev", str("")}}))
                     .wait();
  ASSERT_TRUE(saved.ok) << saved.json;
  std::string rev = doc_rev(saved);

  Answer read = send(app, "read", with_root({{"path", str("a.md")}, {"ignored", "[1,2]"}})).wait();
  ASSERT_TRUE(read.ok) << read.json;
  EXPECT_EQ(read.json, "[" + str("alpha #one") + "," + str(rev) + "]");

  Answer found = send(app, "search", with_root({{"query", str("alpha")}})).wait();
  EXPECT_TRUE(found.ok);
  EXPECT_EQ(found.json, "[\"a.md\"]");

  Answer snapshot = send(app, "snapshot", with_root({{"force", "false"}})).wait();
  ASSERT_TRUE(snapshot.ok) << snapshot.json;
  EXPECT_THAT(snapshot_paths(snapshot), ElementsAre("a.md"));

  Answer appended = send(app, "append_focus", with_root({{"entries", "[]"}})).wait();
  EXPECT_TRUE(appended.ok);
  EXPECT_EQ(appended.json, "null");
  Answer focus = send(app, "focus_log", with_root({})).wait();
  EXPECT_TRUE(focus.ok);
  EXPECT_EQ(focus.json, "[]");

  // Body messages fail the call with the message itself, for tasks, jobs and main.
  const std::string changed = "The notes folder changed. This action was canceled.";
  const std::string other_root = str(vault.root + "/elsewhere");
  EXPECT_EQ(failure(send(app, "read", object({{"root", other_root}, {"path", str("a.md")}})).wait()), changed);
  EXPECT_EQ(failure(send(app, "snapshot", object({{"root", other_root}, {"force", "true"}})).wait()), changed);
  EXPECT_EQ(failure(send(app, "reveal", object({{"root", other_root}})).wait()), changed);
  EXPECT_EQ(failure(send(app, "save", with_root({{"path", str("a.md")}, {"body", str("x")}, {"rev", str("")}}))
                        .wait()),
            "This name is already in use. Choose a different name.");
}

// `value` is an unsigned 32-bit integer: anything else fails before the body stores it.
TEST_F(DispatchTest, HeightDecodesTheFullUnsigned32BitRangeOnly) {
  const std::uint32_t before = vault.store.height.load();
  for (const char* value : {"24.5", "-1", "4294967296", "\"40\"", "null"}) {
    SCOPED_TRACE(value);
    EXPECT_THAT(failure(send(app, "height", object({{"value", value}})).wait()),
                MatchesRegex("invalid args `value` for command `height`: .+"));
    EXPECT_EQ(vault.store.height.load(), before);
  }
  for (const char* value : {"4294967295", "0"}) {
    SCOPED_TRACE(value);
    Answer a = send(app, "height", object({{"value", value}})).wait();
    EXPECT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
  }
  EXPECT_NE(vault.store.height.load(), before) << "the decoded values reached the body";
}

TEST_F(DispatchTest, RevealWithPathNullIsRevealWithoutPath) {
  Answer without = send(app, "reveal", with_root({})).wait();
  Answer with_null = send(app, "reveal", with_root({{"path", "null"}})).wait();
  EXPECT_TRUE(without.ok);
  EXPECT_TRUE(with_null.ok);
  EXPECT_EQ(with_null.json, "null");
  EXPECT_THAT(shell.system_calls(), ElementsAre("open " + vault.root, "open " + vault.root));
}

TEST(DispatchStateTest, MissingStoreFailsTasksByTextAndJobsAsFailedJobs) {
  set_ui_language(1);
  test::OpenVaultFixture vault;
  HeadlessShell shell;
  StateRegistry states;  // no Store yet
  Runtime runtime(2, 2);
  ShellHandle app{shell, states, runtime};
  const std::string root = str(vault.root);

  // The state comes first, before any JSON argument.
  for (const char* name : {"read", "save", "search", "create_note", "reveal", "settings"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure(send(app, name, "{}").wait()),
              "state not managed for field `state` on command `" + std::string(name) +
                  "`. You must call `.manage()` before using this command");
  }

  // Jobs look the Store up themselves; without it the job fails and the call answers
  // the runtime's text for the failed job.
  Answer failed = send(app, "snapshot", object({{"root", root}, {"force", "true"}})).wait();
  EXPECT_THAT(failure(failed), MatchesRegex(R"(task [0-9]+ panicked with message "state not managed: Store")"));
  Answer failed_focus = send(app, "focus_log", object({{"root", root}})).wait();
  EXPECT_THAT(failure(failed_focus), MatchesRegex(R"(task [0-9]+ panicked with message ".*")"));
  EXPECT_NE(failure(failed), failure(failed_focus)) << "each job has its own number";

  // The program goes on: the next call of the same command runs a new job normally.
  states.manage(std::shared_ptr<Store>(std::shared_ptr<void>(), &vault.store));
  Answer later = send(app, "snapshot", object({{"root", root}, {"force", "true"}})).wait();
  EXPECT_TRUE(later.ok) << later.json;
  set_ui_language(0);
}

TEST(RuntimeTest, FailedJobsAndTasksAreDescribedAndThePoolsGoOn) {
  Runtime runtime(1, 1);
  auto job_result = [&](std::function<int()> job) {
    std::promise<std::expected<int, ShellError>> done;
    auto future = done.get_future();
    runtime.run_blocking_job<int>(std::move(job), [&done](std::expected<int, ShellError> r) { done.set_value(r); });
    return future.get();
  };

  auto with_message = job_result([]() -> int { throw std::runtime_error("disk \"gone\"\\\n"); });
  ASSERT_FALSE(with_message);
  EXPECT_TRUE(std::regex_match(with_message.error().display,
                               std::regex(R"(task ([0-9]+) panicked with message "disk \\"gone\\"\\\\\\n")")))
      << with_message.error().display;

  auto without_message = job_result([]() -> int { throw 42; });
  ASSERT_FALSE(without_message);
  EXPECT_THAT(without_message.error().display, MatchesRegex("task [0-9]+ panicked"));

  auto fine = job_result([] { return 7; });
  ASSERT_TRUE(fine);
  EXPECT_EQ(*fine, 7);

  std::promise<std::string> task_panic;
  runtime.spawn_command_task([] { throw std::logic_error("oops"); },
                             [&](const ShellError& e) { task_panic.set_value(e.display); });
  EXPECT_THAT(task_panic.get_future().get(), MatchesRegex(R"(task [0-9]+ panicked with message "oops")"));
  std::promise<void> task_ran;
  runtime.spawn_command_task([&] { task_ran.set_value(); }, [](const ShellError&) {});
  EXPECT_EQ(task_ran.get_future().wait_for(answer_guard), std::future_status::ready);
}

// An update check whose feed does not answer runs as a network job: it holds neither the
// one worker nor the one blocking thread, so notes commands and their jobs still run.
TEST(RuntimeTest, NetworkJobsHoldNoWorkerAndNoBlockingThread) {
  Runtime runtime(1, 1);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::vector<std::promise<int>> checks(2);
  for (auto& check : checks)
    runtime.run_network_job<int>(
        [released] {
          released.wait();
          return 1;
        },
        [&check](std::expected<int, ShellError> r) { check.set_value(r.value_or(-1)); });
  std::promise<void> task_ran;
  runtime.spawn_command_task([&] { task_ran.set_value(); }, [](const ShellError&) {});
  std::promise<int> job_done;
  runtime.run_blocking_job<int>([] { return 2; }, [&](std::expected<int, ShellError> r) { job_done.set_value(r.value_or(-1)); });
  EXPECT_EQ(task_ran.get_future().wait_for(answer_guard), std::future_status::ready);
  auto job = job_done.get_future();
  EXPECT_EQ(job.wait_for(answer_guard), std::future_status::ready);
  EXPECT_EQ(job.get(), 2);
  release.set_value();
  for (auto& check : checks) EXPECT_EQ(check.get_future().get(), 1);
}

TEST(RuntimeTest, AJobLeavesItsWorkerFreeForOtherTasks) {
  Runtime runtime(1, 1);  // one worker: a task that held it while its job ran would block the next
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<int> job_done;
  runtime.spawn_command_task(
      [&] {
        runtime.run_blocking_job<int>(
            [released] {
              released.wait();
              return 1;
            },
            [&](std::expected<int, ShellError> r) { job_done.set_value(r.value_or(-1)); });
      },
      [](const ShellError&) {});
  std::promise<void> second;
  runtime.spawn_command_task([&] { second.set_value(); }, [](const ShellError&) {});
  EXPECT_EQ(second.get_future().wait_for(answer_guard), std::future_status::ready);
  release.set_value();
  EXPECT_EQ(job_done.get_future().get(), 1);
}

TEST_F(DispatchTest, TasksAndJobsAreAcceptedWhileTheStoreIsBusy) {
  test::write_file(vault.root_dir / "a.md", "alpha");
  vault.scan();
  Sent snapshot, save;
  {
    auto guard = vault.store.vault.lock();
    ASSERT_TRUE(guard);
    snapshot = send(app, "snapshot", with_root({{"force", "true"}}));
    save = send(app, "save", with_root({{"path", str("b.md")}, {"body", str("beta")}, {"rev", str("")}}));
    ASSERT_TRUE(snapshot.handled);
    ASSERT_TRUE(save.handled);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(snapshot.ready());
    EXPECT_FALSE(save.ready());
  }
  Answer snapshot_answer = snapshot.wait();
  Answer save_answer = save.wait();
  ASSERT_TRUE(snapshot_answer.ok) << snapshot_answer.json;
  ASSERT_TRUE(save_answer.ok) << save_answer.json;
  // One ran entirely before the other: the snapshot has b.md with the saved revision, or not at all.
  std::vector<std::string> paths = snapshot_paths(snapshot_answer);
  if (std::find(paths.begin(), paths.end(), "b.md") != paths.end()) {
    EXPECT_THAT(snapshot_answer.json, ::testing::HasSubstr(doc_rev(save_answer)));
  }
}

// inotify on the root shows when the forced scan is under way (it opens the root and
// every note inside the Store lock) and, in order, what the save does to the folder.
class FolderEvents {
 public:
  explicit FolderEvents(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CREATE | IN_MOVED_TO);
  }
  ~FolderEvents() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool valid() const { return fd_ >= 0; }

  bool wait_for_any() {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(answer_guard).count())) == 1;
  }

  struct Event {
    std::uint32_t mask;
    std::string name;
  };
  std::vector<Event> drain() {
    std::vector<Event> out;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* at = buffer; at < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(at);
        out.push_back({e->mask, e->len ? std::string(e->name) : std::string()});
        at += sizeof(inotify_event) + e->len;
      }
    }
    return out;
  }

 private:
  int fd_;
};

TEST_F(DispatchTest, ASaveSentDuringAForcedScanWaitsForTheScan) {
  constexpr int notes = 1500;
  for (int i = 0; i < notes; ++i)
    test::write_file(vault.root_dir / ("n" + std::to_string(10000 + i) + ".md"),
                     "# note " + std::to_string(i) + "\n\nsome text to index, #tag" + std::to_string(i % 7) +
                         " and a [[link]]\n");
  vault.scan();

  FolderEvents events(vault.root);
  ASSERT_TRUE(events.valid());
  Sent snapshot = send(app, "snapshot", with_root({{"force", "true"}}));
  ASSERT_TRUE(events.wait_for_any()) << "the scan never started";
  Sent save = send(app, "save", with_root({{"path", str("new.md")}, {"body", str("new")}, {"rev", str("")}}));
  ASSERT_TRUE(snapshot.handled && save.handled);

  Answer snapshot_answer = snapshot.wait();
  Answer save_answer = save.wait();
  ASSERT_TRUE(snapshot_answer.ok) << snapshot_answer.json.substr(0, 200);
  ASSERT_TRUE(save_answer.ok) << save_answer.json;
  std::vector<std::string> paths = snapshot_paths(snapshot_answer);
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(notes));
  EXPECT_THAT(paths, Not(Contains("new.md")));

  // Every note the scan opened was opened before the save put anything in the folder.
  std::vector<FolderEvents::Event> seen = events.drain();
  std::size_t last_scan_open = 0, first_save_change = seen.size(), scan_opens = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto& e = seen[i];
    bool note = e.name.size() == 9 && e.name[0] == 'n' && e.name.ends_with(".md");
    if ((e.mask & IN_OPEN) && note) {
      last_scan_open = i;
      ++scan_opens;
    }
    if ((e.mask & (IN_CREATE | IN_MOVED_TO)) && first_save_change == seen.size()) first_save_change = i;
  }
  ASSERT_EQ(scan_opens, static_cast<std::size_t>(notes)) << "the forced scan reads every note";
  ASSERT_LT(first_save_change, seen.size()) << "the save wrote into the folder";
  EXPECT_LT(last_scan_open, first_save_change);

  Answer after = send(app, "snapshot", with_root({{"force", "false"}})).wait();
  EXPECT_THAT(snapshot_paths(after), Contains("new.md"));
}

TEST_F(DispatchTest, ConcurrentCallsEachGetTheirOwnAnswer) {
  constexpr int notes = 40;
  for (int i = 0; i < notes; ++i)
    test::write_file(vault.root_dir / ("c" + std::to_string(i) + ".md"), "text " + std::to_string(i));
  vault.scan();
  std::vector<Sent> reads, searches;
  for (int i = 0; i < notes; ++i) {
    reads.push_back(send(app, "read", with_root({{"path", str("c" + std::to_string(i) + ".md")}})));
    if (i % 10 == 0) searches.push_back(send(app, "search", with_root({{"query", str("text " + std::to_string(i))}})));
  }
  for (int i = 0; i < notes; ++i) {
    Answer a = reads[i].wait();
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_THAT(a.json, ::testing::StartsWith("[" + str("text " + std::to_string(i)) + ","));
  }
  for (const auto& s : searches) {
    Answer a = s.wait();
    EXPECT_TRUE(a.ok) << a.json;
  }
}

// `quit` asks the shell for an exit and answers null; only a restart asked for after an
// installed update restarts. Each case gets a fresh shell: it keeps the first request.
struct QuitCase {
  const char* args;
  std::optional<int> exit;  // -1: a restart
  bool ok;
};

void check_quit_cases(const std::vector<QuitCase>& cases) {
  StateRegistry states;
  Runtime runtime(1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    HeadlessShell shell;
    ShellHandle app{shell, states, runtime};
    Sent sent = send(app, "quit", c.args);
    ASSERT_TRUE(sent.ready());
    Answer a = sent.wait();
    EXPECT_EQ(a.ok, c.ok) << a.json;
    if (c.ok) {
      EXPECT_EQ(a.json, "null");
    } else {
      EXPECT_EQ(failure(a).rfind("invalid args `restart` for command `quit`: ", 0), 0u) << failure(a);
    }
    EXPECT_EQ(shell.exit_request(), c.exit);
  }
}

TEST(QuitTest, ExitsWithStatusZeroWhileNoUpdateIsInstalled) {
  ASSERT_FALSE(update_installed()) << "this test must run before QuitAfterUpdateTest";
  check_quit_cases({
      {"{}", 0, true},
      {R"({"restart":null})", 0, true},
      {R"({"restart":false})", 0, true},
      {R"({"restart":true})", 0, true},
      {R"({"restart":true,"other":1})", 0, true},
      {R"({"restart":1})", std::nullopt, false},
      {R"({"restart":"true"})", std::nullopt, false},
  });
}

// Sets the process-wide flag for good: keep this suite last in the file.
TEST(QuitAfterUpdateTest, RestartsOnlyWhenRestartIsTrue) {
  set_update_installed();
  ASSERT_TRUE(update_installed());
  check_quit_cases({
      {"{}", 0, true},
      {R"({"restart":null})", 0, true},
      {R"({"restart":false})", 0, true},
      {R"({"restart":true})", -1, true},
  });
}

}  // namespace
}  // namespace qn
