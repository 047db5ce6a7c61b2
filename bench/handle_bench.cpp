// The focus bar's cost while it runs: the panel shown with a running focus on the
// display in DISPLAY, its clock redrawn each second for BENCH_HANDLE_SECONDS (default
// 60), and the process's CPU time over that span.
//   out: "seconds S", "cpu_ms C", "cpu_percent P" (of one core)
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bottom_handle/handle_panel.h"
#include "bridge/runtime.h"
#include "shell/headless/headless_shell.h"

namespace {

double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "handle_bench: no display\n");
    return 1;
  }
  int seconds = 60;
  if (const char* s = std::getenv("BENCH_HANDLE_SECONDS")) seconds = std::atoi(s);
  qn::HeadlessShell shell;
  qn::StateRegistry states;
  qn::Runtime runtime(1, 1);
  qn::ShellHandle app{shell, states, runtime};
  qn::HandlePanel panel(app);

  GdkRectangle work{0, 0, 1920, 1080};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default())) gdk_monitor_get_workarea(monitor, &work);
  panel.render(qn::Focus{"Write the quarterly report", 0, now_ms() - 5'000, false}, {work.x, work.y, work.width, work.height});
  // Settle the first map and draw before measuring.
  for (int i = 0; i < 200 && gtk_events_pending(); ++i) gtk_main_iteration();

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(static_cast<guint>(seconds), [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  double before = cpu_ms();
  auto start = std::chrono::steady_clock::now();
  g_main_loop_run(loop);
  double used = cpu_ms() - before;
  double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds %d\ncpu_ms %.1f\ncpu_percent %.3f\ntimer %s\n", seconds, used, 100.0 * used / wall,
              panel.timer_running() ? "running" : "stopped");
  g_main_loop_unref(loop);
  return 0;
}
