// bridge_bench BRIDGE_EXE NOTES_DIR NOTE WORK_DIR [CALLS [RUNS]]: what a command costs
// on top of its body. The same note is read CALLS times (default 10,000) directly with
// read_note, and CALLS times through quillnest-bridge: all request lines are piped in
// at once and the clock stops when the last answer has been read. The bridge's cost per
// call is the difference. Each timing is the median of RUNS (default 5) runs, after one
// warm-up run. Prints one "name value" figure a line for scripts/bench, then a verdict.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/json_read.h"
#include "core/json_write.h"
#include "shell/headless/headless_shell.h"
#include "vault/note_reads.h"
#include "vault/open_vault.h"
#include "vault/store.h"

// POSIX leaves this declaration to the program. Harness walks the list to build the child's
// environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// In microseconds. It decides just the last word of the verdict: main returns 0 for "MISSED" too,
// so a caller has to read the text.
constexpr double target_overhead_us = 50.0;

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 4 runs take index 2, the third smallest. The vector must not be empty, which main
// ensures by refusing RUNS below 1.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Exits from any depth without unwinding, so a live Harness gets no destructor call. Being
// noreturn, it also lets root_of_answer end without a return.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bridge_bench: %s\n", what.c_str());
  std::exit(1);
}

// Gives a complete JSON literal, quotes included; the request builders below add none of their
// own.
std::string json_string(std::string_view s) {
  std::string out;
  qn::append_json_string(out, s);
  return out;
}

// ---- in-process ---------------------------------------------------------------------

double in_process_us_per_call(const std::string& notes, const std::string& note, const std::string& config,
                              int calls, int runs) {
  qn::HeadlessShell shell;
  qn::Store store(config);
  auto opened = qn::open_vault(shell, store, notes);
  if (!opened) die("in-process open failed: " + opened.error());
  // Reads name the vault by the root that opening it returned, not by the argument; the bridge
  // side does the same with the answer to open_root.
  const std::string root = opened->root;

  // Summed over the warm-up and the timed runs, so zero at the end means that every read gave
  // empty text.
  std::size_t bytes = 0;
  auto run = [&](int n) {
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
      auto r = qn::read_note(store, root, note);
      if (!r) die("in-process read failed: " + r.error());
      bytes += r->text.size();
    }
    return micros(Clock::now() - start) / n;
  };
  // A tenth of the calls, but at least one: 5 calls give 5 / 10 = 0, raised to 1. The result is
  // dropped.
  run(std::max(1, calls / 10));
  std::vector<double> per_call;
  for (int i = 0; i < runs; ++i) per_call.push_back(run(calls));
  if (bytes == 0) std::fprintf(stderr, "bridge_bench: the note is empty\n");
  return median(per_call);
}

// ---- through the harness ------------------------------------------------------------

class Harness {
 public:
  Harness(const std::string& exe, const std::string& home, const std::string& config) {
    int in[2], out[2];
    // Close-on-exec keeps the four original descriptors out of the child; the copies made on 0 and
    // 1 do not carry the flag. Otherwise the child would hold a write end of its own input and
    // would not see it end when finish closes ours.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) die("pipe failed");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      // The variables set below must not appear twice, and an inherited LC_ALL would outrank LANG.
      // XDG_DOCUMENTS_DIR and the other locale variables are dropped without a replacement.
      if (v.starts_with("HOME=") || v.starts_with("XDG_CONFIG_HOME=") || v.starts_with("XDG_DOCUMENTS_DIR=") ||
          v.starts_with("LANG=") || v.starts_with("LANGUAGE=") || v.starts_with("LC_ALL=") ||
          v.starts_with("LC_MESSAGES="))
        continue;
      env.emplace_back(v);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + config);
    env.push_back("LANG=en_US.UTF-8");
    std::vector<char*> envp;
    // The pointers are taken once env is complete: another push_back could move the strings and
    // leave them dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string path = exe;
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) die("cannot start " + exe);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // With the child's ends closed here, the child's exit shows as end of file on output_ and as a
    // failed write on input_.
    input_ = in[1];
    output_ = out[0];
  }

  // A pipe may take fewer bytes than offered, so the loop cuts off what went through and blocks
  // while the pipe is full. It touches input_ and no other member, which lets it run beside
  // read_answers without a lock.
  void write_all(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(input_, data.data(), data.size());
      // Since main ignores SIGPIPE, a child that has gone shows up here as -1 instead of killing
      // the bench.
      if (n <= 0) die("the harness stopped reading");
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The next output line (events included).
  std::string line() {
    for (;;) {
      if (auto nl = buffer_.find('\n', start_); nl != std::string::npos) {
        std::string out = buffer_.substr(start_, nl - start_);
        start_ = nl + 1;
        return out;
      }
      fill();
    }
  }

  // Reads until `count` answer lines have come; events are skipped. Answers that are
  // not "ok" are counted in `failed`, and the first is kept in `first_failure`.
  void read_answers(long count, long& failed, std::string& first_failure) {
    while (count > 0) {
      std::size_t nl = buffer_.find('\n', start_);
      if (nl == std::string::npos) {
        fill();
        continue;
      }
      // This view points into buffer_ and holds until the next fill, which may move the bytes; a
      // kept failure is therefore copied.
      std::string_view l(buffer_.data() + start_, nl - start_);
      start_ = nl + 1;
      // Prefix tests instead of a JSON parse keep the bench's own work out of the measured time.
      // They rely on "id" being the first key of an answer.
      if (!l.starts_with("{\"id\":")) continue;
      --count;
      // The first comma ends the id, so {"id":7,"ok":... passes and any other second key counts as
      // failed. Ids are not matched to requests; the count alone ends the loop.
      std::size_t comma = l.find(',');
      if (comma == std::string_view::npos || !l.substr(comma).starts_with(",\"ok\":")) {
        if (failed++ == 0) first_failure = std::string(l.substr(0, 300));
      }
    }
  }

  // The order matters: closing the input tells the child that no request follows, draining the
  // output keeps it from blocking on a full pipe, and only then can waitpid return. A child ended
  // by a signal gives -1.
  int finish() {
    ::close(input_);
    char chunk[65536];
    while (::read(output_, chunk, sizeof chunk) > 0) {
    }
    ::close(output_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  void fill() {
    // With every byte consumed the buffer is emptied without moving anything. Otherwise the unread
    // rest is moved down only after more than 1 MiB has been consumed, so that copying stays rare.
    if (start_ > 0 && start_ == buffer_.size()) {
      buffer_.clear();
      start_ = 0;
    } else if (start_ > (1u << 20)) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    char chunk[1 << 16];
    ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) die("the harness closed its output early");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
  // Bytes of buffer_ before this index have been handed out; the search for the next line begins
  // here.
  std::size_t start_ = 0;
};

std::string root_of_answer(const std::string& line) {
  auto doc = qn::JsonDocument::parse(line);
  if (!doc) die("unreadable answer: " + line);
  for (const auto& m : doc->root().members) {
    if (m.key != "ok") continue;
    for (const auto& f : m.value.members)
      if (f.key == "root") return f.value.string;
  }
  die("open_root failed: " + line);
}

double bridge_us_per_call(const std::string& exe, const std::string& notes, const std::string& note,
                          const std::string& work, int calls, int runs, double& throughput_calls_per_s) {
  fs::create_directories(work + "/home");
  fs::create_directories(work + "/config");
  Harness harness(exe, work + "/home", work + "/config");
  // The folder for the dialog is queued ahead of open_root, whose "choose" mode needs an answer.
  harness.write_all("{\"id\":0,\"harness\":\"dialog\",\"answer\":" + json_string(notes) + "}\n");
  harness.write_all("{\"id\":1,\"cmd\":\"open_root\",\"args\":{\"mode\":\"choose\"}}\n");
  std::string root;
  for (;;) {
    std::string l = harness.line();
    // The comma in the prefix keeps id 1 apart from 10 or 100. Other lines that come first are
    // dropped.
    if (l.starts_with("{\"id\":1,")) {
      root = root_of_answer(l);
      break;
    }
  }

  // The tail is the same for every request, so it is built once. Its two braces close "args" and
  // the request, and the line feed ends the line.
  const std::string args = "\"args\":{\"root\":" + json_string(root) + ",\"path\":" + json_string(note) + "}}\n";
  long next_id = 2;
  auto run = [&](int n) {
    std::string requests;
    // The fixed head takes 20 bytes, so 32 leaves room for an id of 12 digits. All of this is
    // built before the clock starts.
    requests.reserve(static_cast<std::size_t>(n) * (args.size() + 32));
    for (int i = 0; i < n; ++i) requests += "{\"id\":" + std::to_string(next_id++) + ",\"cmd\":\"read\"," + args;
    long failed = 0;
    std::string first_failure;
    auto start = Clock::now();
    // Written from another thread: the harness answers while it still reads, and a
    // full output pipe would otherwise stop both sides.
    std::thread writer([&] { harness.write_all(requests); });
    harness.read_answers(n, failed, first_failure);
    // Taken before the join, so that ending the writer thread is not counted.
    auto elapsed = Clock::now() - start;
    writer.join();
    if (failed) die(std::to_string(failed) + " reads failed through the harness, first: " + first_failure);
    return micros(elapsed) / n;
  };
  run(std::max(1, calls / 10));
  std::vector<double> per_call;
  for (int i = 0; i < runs; ++i) per_call.push_back(run(calls));
  int status = harness.finish();
  if (status != 0) die("the harness exited with status " + std::to_string(status));
  double us = median(per_call);
  // 40 us a call, for example, is 25,000 calls a second.
  throughput_calls_per_s = 1e6 / us;
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    std::fprintf(stderr, "usage: bridge_bench BRIDGE_EXE NOTES_DIR NOTE WORK_DIR [CALLS [RUNS]]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string exe = argv[1];
  std::error_code ec;
  const std::string notes = fs::canonical(argv[2], ec).string();
  if (ec) die(std::string("no notes folder at ") + argv[2]);
  const std::string note = argv[3];
  // Made absolute because HOME and XDG_CONFIG_HOME are derived from it, and those should not
  // depend on a working directory.
  const std::string work = fs::absolute(argv[4]).string();
  // atoi gives 0 for text that is no number, which the check below refuses.
  const int calls = argc > 5 ? std::atoi(argv[5]) : 10'000;
  const int runs = argc > 6 ? std::atoi(argv[6]) : 5;
  if (calls <= 0 || runs <= 0) die("CALLS and RUNS must be positive");
  fs::create_directories(work + "/inprocess-config");

  const double direct = in_process_us_per_call(notes, note, work + "/inprocess-config", calls, runs);
  double throughput = 0;
  const double bridged = bridge_us_per_call(exe, notes, note, work + "/bridge", calls, runs, throughput);
  // Noise can make this negative when the two medians are close.
  const double overhead = bridged - direct;
  const std::uintmax_t note_bytes = fs::file_size(notes + "/" + note, ec);

  std::printf("bridge_calls %d\n", calls);
  std::printf("bridge_runs %d\n", runs);
  std::printf("bridge_note_bytes %ju\n", ec ? 0 : note_bytes);
  std::printf("inprocess_read_us %.2f\n", direct);
  std::printf("bridge_read_us %.2f\n", bridged);
  std::printf("bridge_overhead_us %.2f\n", overhead);
  std::printf("bridge_calls_per_s %.0f\n", throughput);
  std::printf("bridge overhead per read call: %.2f us (through the bridge %.2f us, in-process %.2f us; %d calls, "
              "median of %d runs); target < %.0f us: %s\n",
              overhead, bridged, direct, calls, runs, target_overhead_us,
              overhead < target_overhead_us ? "ok" : "MISSED");
  return 0;
}
