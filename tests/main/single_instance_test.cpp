// The lock of the configuration folder between real processes: the second start finds
// the first, asks it to reopen, and the first hears it on its main loop.
#include "main/single_instance.h"

#include <glib.h>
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

TEST(SingleInstance, ASecondStartFindsTheFirstAndAsksItToReopen) {
  test::TempDir config;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) hold_until_reopened(config.path(), ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  auto second = claim_instance(config.path());
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(std::holds_alternative<RunningInstance>(*second));
  EXPECT_EQ(std::get<RunningInstance>(*second).pid, first);
  EXPECT_TRUE(ask_to_reopen(config.path()));
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == reopened) << status;

  // The lock went with the process that held it, and nobody listens any more.
  auto after = claim_instance(config.path());
  ASSERT_TRUE(after) << after.error();
  EXPECT_TRUE(std::holds_alternative<InstanceLock>(*after));
  EXPECT_FALSE(ask_to_reopen(config.path()));
}

TEST(SingleInstance, AFolderThatCannotHoldTheLockAnswersTheSystemText) {
  test::TempDir config;
  auto claimed = claim_instance(config / "missing");
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qn
