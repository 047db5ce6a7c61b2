// The lock of the configuration folder between real processes: the second start finds
// the first, asks it to reopen, and the first hears it on its main loop.
#include "main/single_instance.h"

#include <csignal>
#include <functional>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qn {
namespace {

constexpr int reopened = 7;

// In a child: holds the lock and listens, tells the parent through `ready`, and ends
// with `reopened` when asked to reopen (with 0 after ten seconds without).
[[noreturn]] void hold_until_reopened(const std::string& config, int ready) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = 0;
  auto claimed = claim_instance(config);
  if (!claimed || !std::holds_alternative<InstanceLock>(*claimed)) ::_exit(1);
  auto listening = listen_for_reopen(config, [&] {
    status = reopened;
    g_main_loop_quit(loop);
  });
  if (!listening) ::_exit(2);
  (void)!::write(ready, "r", 1);
  g_timeout_add_seconds(10, [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  ::_exit(status);
}

// The holder's process id once it holds the lock and listens (-1 when it could not start).
pid_t start_holder(const std::string& config) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) hold_until_reopened(config, ready[1]);
  char c;
  bool started = pid > 0 && ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  ::close(ready[1]);
  return started ? pid : -1;
}

TEST(SingleInstance, ASecondStartFindsTheFirstAndAsksItToReopen) {
  test::TempDir config;
  pid_t first = start_holder(config.path());
  ASSERT_GT(first, 0);

  auto second = claim_instance(config.path());
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(std::holds_alternative<RunningInstance>(*second));
  EXPECT_EQ(std::get<RunningInstance>(*second).pid, first);
  EXPECT_EQ(ask_to_reopen(config.path(), 3000), ReopenAnswer::answered);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == reopened) << status;

  // The lock went with the process that held it, and nobody listens any more.
  auto after = claim_instance(config.path());
  ASSERT_TRUE(after) << after.error();
  EXPECT_TRUE(std::holds_alternative<InstanceLock>(*after));
  EXPECT_EQ(ask_to_reopen(config.path(), 3000), ReopenAnswer::not_listening);
}

// A holder that is stopped takes no request in: the second start hears that at once
// instead of taking the silence for an answer, and the request waits for the holder.
TEST(SingleInstance, AStoppedHolderIsSilentAndReopensOnceItRunsAgain) {
  test::TempDir config;
  pid_t first = start_holder(config.path());
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGSTOP), 0);

  EXPECT_EQ(ask_to_reopen(config.path(), 200), ReopenAnswer::silent);
  ASSERT_EQ(::kill(first, SIGCONT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == reopened) << status;
}

// No lock can be taken on what is not a regular file, and a link is never followed: its
// target is neither created nor touched.
TEST(SingleInstance, ALockThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& lock, const std::string& outside)> make;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0); }},
      {"a link to /dev/null", [](const std::string& lock, const std::string&) { ASSERT_EQ(::symlink("/dev/null", lock.c_str()), 0); }},
      {"a link to a missing file", [](const std::string& lock, const std::string& outside) {
         ASSERT_EQ(::symlink(outside.c_str(), lock.c_str()), 0);
       }},
      {"a named pipe", [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir config, elsewhere;
    const std::string lock = config / instance_lock_name, outside = elsewhere / "target";
    c.make(lock, outside);
    auto claimed = claim_instance(config.path());
    ASSERT_TRUE(claimed) << claimed.error();
    ASSERT_TRUE(std::holds_alternative<LockNotFile>(*claimed));
    EXPECT_EQ(std::get<LockNotFile>(*claimed).path, lock);
    EXPECT_FALSE(test::exists(outside));
  }
}

TEST(SingleInstance, AFolderThatCannotHoldTheLockAnswersTheSystemText) {
  test::TempDir config;
  auto claimed = claim_instance(config / "missing");
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qn
