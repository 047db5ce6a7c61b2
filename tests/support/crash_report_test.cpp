// Crash reports: each fatal signal, sent or real, ends the process of that signal and
// leaves one report whose first line the journal matches at the next start; and where
// the reports go.
#include "support/crash_report.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>

#include "core/json_read.h"
#include "core/panic_hook.h"
#include "support/journal.h"
#include "support/temp_dir.h"

namespace qn {
namespace {

using test::TempDir;
using test::read_file;
using test::write_file;

TEST(CrashReportsDir, FollowsTheXdgStateFolder) {
  struct Case {
    const char* state_home;
    const char* home;
    std::optional<std::string> dir;
  };
  const Case cases[] = {
      {"/state", "/home/u", "/state/quillnest/crash-reports"},
      {"/state/", nullptr, "/state/quillnest/crash-reports"},
      {nullptr, "/home/u", "/home/u/.local/state/quillnest/crash-reports"},
      {"", "/home/u", "/home/u/.local/state/quillnest/crash-reports"},
      {"relative/state", "/home/u", "/home/u/.local/state/quillnest/crash-reports"},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crash_reports_dir(c.state_home, c.home), c.dir)
        << (c.state_home ? c.state_home : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

std::string utc_name_time(std::time_t t) {
  char text[32];
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &tm);
  return text;
}

// The clock the report is named by: time() reads a coarser one, which can still show the
// second before when the report's name already has the next.
std::time_t realtime_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

const JsonValue* member(const JsonValue& object, std::string_view key) {
  for (const auto& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

TEST(CrashReport, AFatalSignalLeavesAReportThatTheNextStartFinds) {
  struct Case {
    const char* what;
    int sig;
    const char* signal_name;
    void (*trigger)();
    const char* detail;
  };
  static volatile std::uintptr_t nowhere = 0;
  const Case cases[] = {
      {"a real fault", SIGSEGV, "SIGSEGV", [] { *reinterpret_cast<volatile int*>(nowhere) = 1; },
       "Fault address: 0x0000000000000000"},
      {"SIGSEGV sent from outside", SIGSEGV, "SIGSEGV", [] { ::kill(::getpid(), SIGSEGV); }, "Sent by process"},
      {"SIGBUS", SIGBUS, "SIGBUS", [] { ::raise(SIGBUS); }, "Sent by process"},
      {"SIGILL", SIGILL, "SIGILL", [] { ::raise(SIGILL); }, "Sent by process"},
      {"SIGFPE", SIGFPE, "SIGFPE", [] { ::raise(SIGFPE); }, "Sent by process"},
      {"abort()", SIGABRT, "SIGABRT", [] { std::abort(); }, "Sent by process"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string config = dir / "config", reports = dir / "state/quillnest/crash-reports";
    // The crashing session took the marker an hour ago.
    write_file(config + "/app-session", "running");
    timespec started[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (config + "/app-session").c_str(), started, 0), 0);

    std::time_t before = realtime_seconds();
    EXPECT_EXIT(
        {
          install_crash_reporter(reports, "Debian 12");
          c.trigger();
        },
        ::testing::KilledBySignal(c.sig), "");
    std::time_t after = realtime_seconds();

    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(reports)) found.push_back(entry.path());
    ASSERT_EQ(found.size(), 1u);
    std::string name = found[0].filename().string();
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(name, parts, std::regex(R"(quillnest-(\d{4}-\d\d-\d\d-\d{6})-\d+\.ips)"))) << name;
    // The name's time sorts as text; a busy machine can put seconds between before and after.
    EXPECT_TRUE(utc_name_time(before) <= parts[1].str() && parts[1].str() <= utc_name_time(after)) << name;

    std::string text = read_file(found[0].string());
    auto doc = JsonDocument::parse(text.substr(0, text.find('\n')));
    ASSERT_TRUE(doc) << text;
    for (auto [key, value] : {std::pair{"bundleID", "com.tallowmere.local"}, {"bug_type", "309"},
                              {"os_version", "Debian 12"}, {"signal", c.signal_name}}) {
      const JsonValue* v = member(doc->root(), key);
      ASSERT_TRUE(v && v->kind == JsonValue::Kind::string) << key;
      EXPECT_EQ(v->string, value) << key;
    }
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    EXPECT_NE(text.find("\nBacktrace:\n"), std::string::npos) << text;

    Journal next = start_journal(config, reports, "Debian 12");
    EXPECT_EQ(next.previous, SessionEnd::mac_crash);
    ::close(next.session_fd);
    (void)take_panic_hook();
  }
}

}  // namespace
}  // namespace qn
