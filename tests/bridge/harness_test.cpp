// quillnest-bridge end to end: the executable runs as a child process with its own
// configuration, Documents folder and language, and is driven line by line through its
// standard input and output, as tests of the page and the benchmarks drive it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_read.h"
#include "core/json_write.h"
#include "core/sha256.h"
#include "support/temp_dir.h"

// Starts the bridge executable as a child with its own environment, writes one JSON request per
// line to its input and sorts the lines that come back into answers by call id, events, and lines
// that are neither. Reading happens only while a test waits for an answer, an event or the exit,
// so whatever arrives in between is kept for later questions. Tests share no process: each starts
// its own on fresh temporary folders. An orderly end is close_input followed by wait_exit, which
// also collects the output not yet read.
extern char** environ;

namespace qn {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Only reached when the harness hangs.
constexpr int guard_ms = 30'000;

// Quotes and escapes s as a JSON string, ready to be spliced into a request. The escaping matters
// for the protocol too: a raw newline inside a note's body would end the request line early.
std::string str(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// The first member with that key wins, and null means it is absent. The pointer leads into the
// parsed document, so the JsonDocument must outlive it.
const JsonValue* field(const JsonValue& object, std::string_view key) {
  for (const auto& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

// One answer line: whether it succeeded and its value as compact JSON.
struct Reply {
  bool ok = false;
  // A string keeps its quotes here and a null result is the text null, so tests compare with
  // literals such as ["new.md"] and use text() for the bare string.
  std::string value;  // JSON
  // The text of a string value (a failure's message).
  std::string text() const {
    // Parsing again undoes the escapes; a value of another kind comes back marked, so the failed
    // comparison prints what really arrived.
    auto doc = JsonDocument::parse(value);
    return doc && doc->root().kind == JsonValue::Kind::string ? doc->root().string : "(not a string) " + value;
  }
};

// The doc paths of a Snapshot value.
std::vector<std::string> snapshot_paths(const std::string& value) {
  std::vector<std::string> paths;
  auto doc = JsonDocument::parse(value);
  // A marker entry instead of an empty list keeps a bad value apart from a folder without notes,
  // and shows it in the matcher's message.
  if (!doc || !field(doc->root(), "docs")) return {"(no snapshot) " + value};
  for (const auto& d : field(doc->root(), "docs")->items) paths.push_back(field(d, "path")->string);
  return paths;
}

// Returns a copy because the parsed document ends with this function. The result is what later
// calls must send as their root.
std::string snapshot_root(const std::string& value) {
  auto doc = JsonDocument::parse(value);
  if (!doc || !field(doc->root(), "root")) return "(no snapshot) " + value;
  return field(doc->root(), "root")->string;
}

// The harness as a child process with pipes on its standard input and output; standard
// error stays the test's own.
class Bridge {
 public:
  // `home` becomes HOME (Documents inside it) and `config` XDG_CONFIG_HOME.
  Bridge(const std::string& home, const std::string& config) {
    ::signal(SIGPIPE, SIG_IGN);  // a harness that died must fail the test, not kill it
    // Named from the child's side: it reads in[0] and writes out[1], while the test keeps in[1]
    // and out[0].
    int in[2], out[2];
    // Close-on-exec keeps the test's own pipe ends out of the child. A child that inherited the
    // write end of its own input would never see end of input, and a second Bridge would hold the
    // first one's pipe open in the same way. After a failure here pid_ is still -1, so running()
    // is false.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      bool ours = false;
      // The keys end in "=" so that only the exact variable matches: HOMEPATH=x stays, HOME=x
      // goes. LC_ALL, LC_MESSAGES and LANGUAGE would take precedence over LANG, so they are
      // dropped and not replaced.
      for (std::string_view k : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DOCUMENTS_DIR=", "LANG=", "LANGUAGE=", "LC_ALL=",
                                 "LC_MESSAGES="})
        ours = ours || v.starts_with(k);
      if (!ours) env.emplace_back(v);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + config);
    env.push_back("LANG=en_US.UTF-8");
    // These pointers lead into the strings of env, so env must be complete before this point;
    // another push_back could move the strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made on descriptors 0 and 1 do not carry the close-on-exec flag, so these two
    // ends alone survive into the new program.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string exe = QUILLNEST_BRIDGE_EXE;
    char* argv[] = {exe.data(), nullptr};
    int spawned = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
    // The child has its own copies by now, so the test closes its side of them next. If it kept
    // out[1], read_one would never see end of output after the child's exit.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // After a failed spawn the content of pid_ is unspecified, so it is put back to the value that
    // means no process.
    if (spawned != 0) pid_ = -1;
  }

  // Ends a child that no wait_exit or kill_now has collected, for instance after a failed ASSERT
  // left the test early. The kill is followed by waitpid so that no zombie remains.
  ~Bridge() {
    close_input();
    if (output_ >= 0) ::close(output_);
    // Once collected, the pid may belong to another process, so it must not be signalled again.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Tells only that the spawn succeeded; it stays true after the child has exited.
  bool running() const { return pid_ > 0; }

  // Ends the harness by SIGKILL, as a crash would: no exit event runs.
  void kill_now() {
    if (pid_ <= 0 || exited_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Keeps the destructor from signalling or waiting for this pid a second time.
    exited_ = true;
  }

  void send(const std::string& line) {
    std::string data = line + "\n";
    // A pipe may take only part of a long line, so the rest is written in further rounds until all
    // bytes are through.
    for (std::size_t at = 0; at < data.size();) {
      ssize_t n = ::write(input_, data.data() + at, data.size() - at);
      // With SIGPIPE ignored, writing to a child that has gone returns -1 and ends up here.
      if (n <= 0) {
        ADD_FAILURE() << "the harness stopped reading";
        return;
      }
      at += static_cast<std::size_t>(n);
    }
  }

  // args_json goes in verbatim, so a test can also send arguments of the wrong shape. call(5,
  // "quit", "{}") writes {"id":5,"cmd":"quit","args":{}}. An id may be used once per Bridge, since
  // file() reports a second answer to it.
  void call(int id, std::string_view cmd, const std::string& args_json) {
    send("{\"id\":" + std::to_string(id) + ",\"cmd\":" + str(cmd) + ",\"args\":" + args_json + "}");
  }

  // End of input is what asks the harness to finish. Setting input_ to -1 makes a second call
  // harmless, which the destructor relies on.
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The answer to call `id`, reading on until it comes; other lines are kept.
  std::optional<Reply> answer(int id) {
    for (;;) {
      // Looking in the map before reading lets answers be asked for in any order, more than once,
      // and even after wait_exit has closed the output.
      if (auto it = answers_.find(id); it != answers_.end()) return it->second;
      if (!read_one()) return std::nullopt;
    }
  }

  // Whether an event of that name came, reading on until it does.
  bool event(std::string_view name) {
    // Counts the events already compared, so each new line costs one comparison. It starts at 0 on
    // every call: an event that came before the question counts as well.
    std::size_t seen = 0;
    for (;;) {
      for (; seen < events_.size(); ++seen)
        if (events_[seen].first == name) return true;
      if (!read_one()) return false;
    }
  }

  // Holds just what has been read so far, as name and payload; the payload is compact JSON, or
  // "(none)" if the line had no such member.
  const std::vector<std::pair<std::string, std::string>>& events() const { return events_; }
  const std::vector<std::string>& unparsed() const { return unparsed_; }

  // Reads the rest of the output, then the exit status (-1: killed by a signal, or hung).
  int wait_exit() {
    // Draining comes before waiting because a child blocked on a full pipe could not exit. It also
    // files the last answers, which tests ask for afterwards.
    while (read_one()) {
    }
    // End of output does not prove the exit: the process may have closed its output and still run.
    // The wait is therefore limited as well.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        // The exit status has a meaning only after a normal exit, hence the check first.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(2000);
    }
    // exited_ is still false here, so the destructor kills the hung child.
    return -1;
  }

 private:
  // One more line of output, filed as an answer, an event or unparsed; false at the
  // end of output or when nothing comes within the guard time.
  bool read_one() {
    std::size_t newline;
    // One read may bring several lines or a part of one. Complete lines left in the buffer are
    // served by later calls without touching the pipe.
    while ((newline = buffer_.find('\n')) == std::string::npos) {
      if (output_ < 0) return false;
      pollfd p{output_, POLLIN, 0};
      // The guard time runs anew for each chunk, so it limits silence and not the whole test. A
      // closed pipe also makes poll return 1, and the read below then reports the end.
      if (::poll(&p, 1, guard_ms) != 1) {
        ADD_FAILURE() << "no output from the harness for " << guard_ms << " ms";
        ::close(output_);
        output_ = -1;
        return false;
      }
      char chunk[65536];
      ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) {
        ::close(output_);
        output_ = -1;
        if (buffer_.empty()) return false;
        // A last line without its newline is completed here so that it is filed like the others.
        // The next call finds an empty buffer and a closed output and returns false.
        buffer_ += '\n';
        continue;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::string line = buffer_.substr(0, newline);
    buffer_.erase(0, newline + 1);
    file(line);
    return true;
  }

  void file(const std::string& line) {
    auto doc = JsonDocument::parse(line);
    // Kept, not dropped, so that tests can require that there was no stray output.
    if (!doc || doc->root().kind != JsonValue::Kind::object) return unparsed_.push_back(line);
    const JsonValue& root = doc->root();
    // Tested before the id: a line with an "event" member counts as an event whatever else it
    // holds.
    if (const JsonValue* name = field(root, "event")) {
      const JsonValue* payload = field(root, "payload");
      events_.emplace_back(name->string, payload ? to_json(*payload) : "(none)");
      return;
    }
    const JsonValue* id = field(root, "id");
    const JsonValue* ok = field(root, "ok");
    const JsonValue* err = field(root, "err");
    // The two negations are equal when both members are present or both missing; an answer needs
    // exactly one. An id of null also lands in unparsed_, which is where the bad UTF-8 test looks
    // for it.
    if (!id || id->kind != JsonValue::Kind::unsigned_integer || (!ok == !err)) return unparsed_.push_back(line);
    int key = static_cast<int>(id->unsigned_integer);
    // The later answer still replaces the earlier one, but the test is marked as failed.
    if (answers_.count(key)) ADD_FAILURE() << "call " << key << " was answered twice: " << line;
    answers_[key] = Reply{ok != nullptr, to_json(ok ? *ok : *err)};
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  // Set once waitpid has collected the child, after which pid_ must not be used for signals.
  bool exited_ = false;
  // Bytes read but not yet filed: perhaps some whole lines and the start of another.
  std::string buffer_;
  std::map<int, Reply> answers_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::string> unparsed_;
};

// GoogleTest builds a new fixture object for each test, so the folders and the remembered
// configuration never carry over from one test to the next.
class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home);
    fs::create_directories(config);
    fs::create_directories(notes);
  }

  // Values must already be JSON: str("x") for text, plain "true" for a flag. With root "/n",
  // args({{"force", "true"}}) gives {"root":"/n","force":true}, and args({}) gives the root alone.
  std::string args(std::initializer_list<std::pair<std::string_view, std::string>> members) const {
    std::string out = "{\"root\":" + str(root);
    for (const auto& [key, value] : members) out += "," + str(key) + ":" + value;
    return out + "}";
  }

  // Must stay the first member: the paths below are built from it, and members are initialised in
  // declaration order.
  test::TempDir temp;
  std::string home = temp / "home";
  std::string config = temp / "config";
  std::string notes = temp / "notes";
  std::string root;  // the open folder's root text, once open
};

TEST_F(HarnessTest, ChooseSaveSearchSnapshotThenExitAtEndOfInput) {
  // Written before the folder is opened, so the very first snapshot has to list it.
  test::write_file(notes + "/hello.md", "hello world #greet\n");
  Bridge bridge(home, config);
  ASSERT_TRUE(bridge.running());

  // Messages are in the language LANG asks for.
  bridge.call(1, "read", R"({"root":"/nowhere","path":"a.md"})");
  std::optional<Reply> before = bridge.answer(1);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->ok);
  EXPECT_EQ(before->text(), "Open a notes folder first.");

  // A "harness" line stands in for the user: it queues the answer that the next dialog will get,
  // so it goes out before the command that opens the dialog.
  bridge.send(R"({"id":2,"harness":"dialog","answer":)" + str(notes) + "}");
  std::optional<Reply> queued = bridge.answer(2);
  ASSERT_TRUE(queued);
  EXPECT_TRUE(queued->ok);
  bridge.call(3, "open_root", R"({"mode":"choose"})");
  std::optional<Reply> opened = bridge.answer(3);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened->ok) << opened->value;
  // Later calls send the root as the harness spelled it. That is the canonical path, which differs
  // from `notes` if the temporary folder is reached through a symbolic link.
  root = snapshot_root(opened->value);
  EXPECT_EQ(root, fs::canonical(notes).string());
  EXPECT_THAT(snapshot_paths(opened->value), ElementsAre("hello.md"));

  // The empty rev goes with a note that does not exist yet.
  bridge.call(4, "save", args({{"path", str("new.md")}, {"body", str("fresh words")}, {"rev", str("")}}));
  std::optional<Reply> saved = bridge.answer(4);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->ok) << saved->value;
  // The revision is the SHA-256 of the body. Only the beginning is compared, so further members
  // may follow.
  EXPECT_THAT(saved->value, ::testing::StartsWith(R"({"path":"new.md","rev":")" + sha256_hex("fresh words") + "\""));
  EXPECT_EQ(test::read_file(notes + "/new.md"), "fresh words");
  // The watcher tells the page about the write.
  EXPECT_TRUE(bridge.event("vault-change"));

  // Five calls go out before an answer is read; they are matched by id, so their order of arrival
  // does not matter.
  bridge.call(5, "search", args({{"query", str("fresh")}}));
  bridge.call(6, "snapshot", args({{"force", "true"}}));
  // Command names are case-sensitive, so the capital letter makes this one unknown.
  bridge.call(7, "Snapshot", args({{"force", "true"}}));
  bridge.call(8, "save", args({}));
  bridge.call(9, "read", args({{"path", str("hello.md")}}));
  std::optional<Reply> found = bridge.answer(5), snapshot = bridge.answer(6), unknown = bridge.answer(7),
                       undecoded = bridge.answer(8), read = bridge.answer(9);
  ASSERT_TRUE(found && snapshot && unknown && undecoded && read);
  EXPECT_TRUE(found->ok);
  EXPECT_EQ(found->value, R"(["new.md"])");
  ASSERT_TRUE(snapshot->ok) << snapshot->value;
  EXPECT_THAT(snapshot_paths(snapshot->value), UnorderedElementsAre("hello.md", "new.md"));
  EXPECT_FALSE(unknown->ok);
  EXPECT_EQ(unknown->text(), "Command Snapshot not found");
  EXPECT_FALSE(undecoded->ok);
  EXPECT_EQ(undecoded->text(), "invalid args `path` for command `save`: command save missing required key path");
  ASSERT_TRUE(read->ok);
  EXPECT_EQ(read->value, "[" + str("hello world #greet\n") + "," + str(sha256_hex("hello world #greet\n")) + "]");

  for (const auto& [name, payload] : bridge.events()) EXPECT_EQ(payload, "null") << name;
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
  // Checked after wait_exit, when the whole output has been read.
  EXPECT_THAT(bridge.unparsed(), ::testing::IsEmpty());

  // The folder is remembered in the configuration folder for the next start.
  EXPECT_EQ(test::read_file(config + "/com.tallowmere.local/root.txt"), root);
  // A new process with the same configuration folder; nothing but the files on disk links it to
  // the first.
  Bridge again(home, config);
  again.call(1, "open_root", R"({"mode":"last"})");
  std::optional<Reply> reopened = again.answer(1);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(reopened->ok) << reopened->value;
  EXPECT_EQ(snapshot_root(reopened->value), root);
  EXPECT_THAT(snapshot_paths(reopened->value), UnorderedElementsAre("hello.md", "new.md"));
  again.close_input();
  EXPECT_EQ(again.wait_exit(), 0);
}

TEST_F(HarnessTest, DefaultFolderAndCallsStillPendingAtEndOfInput) {
  fs::create_directories(home + "/Documents");
  Bridge bridge(home, config);
  ASSERT_TRUE(bridge.running());

  // A cancelled dialog opens nothing and answers null.
  bridge.send(R"({"id":1,"harness":"dialog","answer":null})");
  bridge.call(2, "open_root", R"({"mode":"choose"})");
  std::optional<Reply> cancelled = bridge.answer(2);
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->ok);
  EXPECT_EQ(cancelled->value, "null");

  bridge.call(3, "open_root", R"({"mode":"default"})");
  std::optional<Reply> opened = bridge.answer(3);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened->ok) << opened->value;
  root = snapshot_root(opened->value);
  // fs::canonical throws if the path does not exist, so this also shows that the harness created
  // Quillnest inside Documents, which is all the test made.
  EXPECT_EQ(root, fs::canonical(home + "/Documents/Quillnest").string());

  // Sent together and input closed at once: every call is still answered before the exit.
  bridge.call(4, "snapshot", args({{"force", "true"}}));
  bridge.call(5, "save", args({{"path", str("late.md")}, {"body", str("late")}, {"rev", str("")}}));
  bridge.call(6, "append", args({{"day", str("2024-03-01")}, {"text", str("an entry")}}));
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
  // The output is closed by now, so a missing answer gives nullopt at once instead of waiting.
  for (int id : {4, 5, 6}) {
    std::optional<Reply> r = bridge.answer(id);
    ASSERT_TRUE(r) << "call " << id;
    EXPECT_TRUE(r->ok) << r->value;
  }
  EXPECT_TRUE(test::exists(root + "/late.md"));
}

TEST_F(HarnessTest, ShellCommandsAreAnsweredAsTheDesktopShellAnswersThem) {
  Bridge bridge(home, config);
  ASSERT_TRUE(bridge.running());
  bridge.call(1, "plugin:event|listen", R"({"event":"vault-change","target":{"kind":"Any"},"handler":3})");
  bridge.call(2, "plugin:window|close", "{}");
  std::optional<Reply> listened = bridge.answer(1), closed = bridge.answer(2);
  ASSERT_TRUE(listened && closed);
  EXPECT_TRUE(listened->ok);
  // Listening answers with the handler number it was given.
  EXPECT_EQ(listened->value, "3");
  EXPECT_FALSE(closed->ok);
  EXPECT_EQ(closed->text(), "Command plugin:window|close not allowed by ACL");
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
}

TEST_F(HarnessTest, ALineThatIsNoUtf8IsAnsweredWithTheBadBytesColumn) {
  Bridge bridge(home, config);
  ASSERT_TRUE(bridge.running());
  // Columns count bytes from 1. The text up to the opening quote of args takes 26, the two-byte é
  // 27 and 28, a space 29, the ten letters 30 to 39 and a space 40, so the FF byte is at 41.
  // Counting characters would give 40.
  bridge.send("{\"id\":1,\"cmd\":\"x\",\"args\":\"\xC3\xA9 aaaaaaaaaa \xFF\"}");
  bridge.call(2, "plugin:event|listen", R"({"event":"vault-change","handler":1})");
  // The reply to the bad line has a null id and cannot be waited for. Waiting for the next call
  // reads past it and shows that the harness goes on after such a line.
  ASSERT_TRUE(bridge.answer(2));
  EXPECT_THAT(bridge.unparsed(),
              ElementsAre(R"({"id":null,"err":"invalid unicode code point at line 1 column 41"})"));
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
}

TEST_F(HarnessTest, QuitEndsTheProcessWithStatusZeroWithoutEndOfInput) {
  Bridge bridge(home, config);
  ASSERT_TRUE(bridge.running());
  bridge.call(1, "quit", R"({"restart":true})");
  // The input is still open here, so the exit can come only from the command. Draining the output
  // files the answer, which is read afterwards.
  EXPECT_EQ(bridge.wait_exit(), 0);
  std::optional<Reply> r = bridge.answer(1);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->value, "null");
}

}  // namespace
}  // namespace qn

namespace qn {
namespace {

// Waiting for the answer also proves that the session is up before the caller goes on to start
// another or kill this one. "(failed)" covers both no answer and a refusal.
std::string status_of(Bridge& bridge, int id) {
  bridge.call(id, "maintenance_status", "{}");
  std::optional<Reply> r = bridge.answer(id);
  return r && r->ok ? r->value : "(failed)";
}

TEST_F(HarnessTest, MaintenanceStatusTellsHowThePreviousSessionEnded) {
  {
    Bridge first(home, config);
    ASSERT_TRUE(first.running());
    EXPECT_EQ(status_of(first, 1), R"({"version":"1.0.1","previous":null,"monitor":true})");
    // A second instance while the first runs: not monitored, the first one's marker kept.
    Bridge second(home, config);
    EXPECT_EQ(status_of(second, 1), R"({"version":"1.0.1","previous":null,"monitor":false})");
    second.close_input();
    EXPECT_EQ(second.wait_exit(), 0);
    // Read after the second instance has exited: its orderly end must not clear a marker that
    // belongs to the first.
    EXPECT_EQ(test::read_file(config + "/com.tallowmere.local/app-session"), "running");
    first.close_input();
    EXPECT_EQ(first.wait_exit(), 0);
  }
  // An orderly exit empties the marker, so the next start reports no previous session.
  EXPECT_EQ(test::read_file(config + "/com.tallowmere.local/app-session"), "");
  {
    Bridge killed(home, config);
    EXPECT_EQ(status_of(killed, 1), R"({"version":"1.0.1","previous":null,"monitor":true})");
    killed.kill_now();
  }
  Bridge next(home, config);
  // SIGKILL left no chance to empty the marker, and that is what is reported as unclean.
  EXPECT_EQ(status_of(next, 1), R"({"version":"1.0.1","previous":"unclean","monitor":true})");
}

}  // namespace
}  // namespace qn

namespace qn {
namespace {

TEST_F(HarnessTest, InstallUpdateWithoutACheckAsksForOne) {
  Bridge bridge(home, config);
  // No update check has been made in this process, so even a well-formed version is refused.
  bridge.call(1, "install_update", R"({"version":"1.1.0"})");
  bridge.call(2, "install_update", "{}");
  std::optional<Reply> recheck = bridge.answer(1), missing = bridge.answer(2);
  ASSERT_TRUE(recheck && missing);
  EXPECT_FALSE(recheck->ok);
  EXPECT_EQ(recheck->text(), "recheck");
  EXPECT_EQ(missing->text(), "invalid args `version` for command `install_update`: command install_update missing "
                             "required key version");
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
}

}  // namespace
}  // namespace qn

namespace qn {
namespace {

TEST_F(HarnessTest, ReportPreviewAndCompose) {
  Bridge bridge(home, config);
  std::string request = R"({"topic":"shortcut","frequency":"always","diagnostics":false})";
  bridge.call(1, "preview_report", "{\"request\":" + request + "}");
  std::optional<Reply> preview = bridge.answer(1);
  ASSERT_TRUE(preview && preview->ok);
  EXPECT_EQ(preview->text(), "Quillnest · Shortcuts\nFrequency · Every time");
  // preview->value is still quoted JSON and can be spliced in as it is. Composing succeeds with
  // exactly the previewed text; the next call confirms a different one and is refused.
  bridge.call(2, "compose_report", "{\"request\":" + request + ",\"confirmed\":" + preview->value + "}");
  bridge.call(3, "compose_report", "{\"request\":" + request + ",\"confirmed\":\"another text\"}");
  // An array where an object belongs: its two items give the "invalid length 2" below.
  bridge.call(4, "preview_report", R"({"request":["shortcut","always"]})");
  bridge.call(5, "update_guide", "[1, 2]");
  std::optional<Reply> composed = bridge.answer(2), refused = bridge.answer(3), invalid = bridge.answer(4),
                       guide = bridge.answer(5);
  ASSERT_TRUE(composed && refused && invalid && guide);
  EXPECT_TRUE(composed->ok);
  EXPECT_EQ(composed->value, "null");
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->value, "null");  // a failed report carries no text
  EXPECT_FALSE(invalid->ok);
  EXPECT_TRUE(invalid->text().starts_with("invalid args `request` for command `preview_report`: invalid length 2"));
  EXPECT_TRUE(guide->ok);
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
}

}  // namespace
}  // namespace qn

namespace qn {
namespace {

TEST_F(HarnessTest, SaveAiSkillThroughTheDialog) {
  Bridge bridge(home, config);
  std::string target = temp / "skill.zip";
  bridge.send(R"({"id":1,"harness":"dialog","answer":)" + str(target) + "}");
  bridge.call(2, "save_ai_skill", "{}");
  std::optional<Reply> saved = bridge.answer(2);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->value, "true");
  // These four bytes are the signature that begins a ZIP archive's first entry.
  EXPECT_TRUE(test::read_file(target).starts_with("PK\x03\x04"));
  // The same path again, but now the file exists, so the command refuses instead of overwriting
  // it.
  bridge.send(R"({"id":3,"harness":"dialog","answer":)" + str(target) + "}");
  bridge.call(4, "save_ai_skill", "{}");
  std::optional<Reply> taken = bridge.answer(4);
  bridge.call(5, "save_ai_skill", "{}");  // no answer queued: cancelled
  std::optional<Reply> cancelled = bridge.answer(5);
  ASSERT_TRUE(taken && cancelled);
  EXPECT_FALSE(taken->ok);
  EXPECT_EQ(taken->text(), "That name is in use. Choose another name or location.");
  // Cancelling is an ordinary result, false, and not an error as the name in use is.
  EXPECT_EQ(cancelled->value, "false");
  bridge.close_input();
  EXPECT_EQ(bridge.wait_exit(), 0);
}

}  // namespace
}  // namespace qn
