// startup_bench: the desktop program itself, timed from process start to the page's
// first call, then the memory of the program and its web processes a moment later: the
// sum of their proportional set sizes (/proc/PID/smaps_rollup). Prints
// "first_call_ms N", "first_call NAME" and "pss_mib N", then ends the process. With the
// argument "snapshot" it times the start to the page's snapshot instead (below).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "main/app.h"

namespace {

double boot_ms() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Field 22 of /proc/PID/stat: the start time in clock ticks after boot.
double process_start_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::stod(field) * 1000.0 / sysconf(_SC_CLK_TCK);
  }
  return 0;
}

pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

double pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  double value;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    if (row >> key >> value && key == "Pss:") return value;
  }
  return 0;
}

// This process and every process below it.
double family_pss_mib() {
  std::set<pid_t> family{getpid()};
  for (bool grew = true; grew;) {
    grew = false;
    DIR* proc = opendir("/proc");
    while (dirent* e = readdir(proc)) {
      pid_t pid = std::atoi(e->d_name);
      if (pid > 0 && !family.count(pid) && family.count(parent_of(pid))) grew = family.insert(pid).second;
    }
    closedir(proc);
  }
  double kib = 0;
  for (pid_t pid : family) kib += pss_kib(pid);
  return kib / 1024.0;
}

}  // namespace

// With "snapshot": the time from process start until the page holds the snapshot of the
// folder it remembers, told by its first focus-log read after the folder's opening (the
// store reads the focus log right after taking the snapshot in); prints "snapshot_ms N".
int until_snapshot() {
  std::atomic<bool> opening{false};
  qn::AppOptions options;
  options.on_page_call = [&opening](std::string_view name) {
    if (name == "open_root") opening = true;
    if (name != "focus_log" || !opening) return;
    std::printf("snapshot_ms %.1f\n", boot_ms() - process_start_ms(getpid()));
    std::fflush(stdout);
    std::_Exit(0);
  };
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::printf("snapshot_ms none\n");
    std::fflush(stdout);
    std::_Exit(1);
  }).detach();
  return qn::run_application(options);
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "snapshot") return until_snapshot();
  std::atomic<bool> seen{false};
  qn::AppOptions options;
  options.on_page_call = [&seen](std::string_view name) {
    if (seen.exchange(true)) return;
    double elapsed = boot_ms() - process_start_ms(getpid());
    std::printf("first_call_ms %.1f\nfirst_call %.*s\n", elapsed, static_cast<int>(name.size()), name.data());
    std::fflush(stdout);
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
      std::printf("pss_mib %.1f\n", family_pss_mib());
      std::fflush(stdout);
      std::_Exit(0);
    }).detach();
  };
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    std::printf("first_call_ms none\n");
    std::fflush(stdout);
    std::_Exit(1);
  }).detach();
  return qn::run_application(options);
}
