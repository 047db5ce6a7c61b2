#include "support/crash_report.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/json_write.h"
#include "core/package_version.h"
#include "resources/build_settings.h"

namespace qn {
namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Prepared by install_crash_reporter; the handler only reads them.
int reports_fd = -1;
char header[1024];
std::size_t header_size = 0;
// The thread writing a report: a second fault elsewhere waits for it to end the process.
std::atomic<long> reporter{0};
// The main thread's stack may be the one that overflowed.
alignas(16) char signal_stack[64 * 1024];

// Text built without allocating: what does not fit is cut.
struct Text {
  char data[512];
  std::size_t size = 0;

  void add(std::string_view s) {
    for (char c : s)
      if (size < sizeof data) data[size++] = c;
  }
  void number(unsigned long long value, int width = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && n < 24);
    while (n < width && n < 24) digits[n++] = '0';
    while (n > 0) add({&digits[--n], 1});
  }
  void hex(std::uintptr_t value) {
    add("0x");
    for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4)
      add({&"0123456789abcdef"[(value >> shift) & 0xF], 1});
  }
};

struct CivilTime {
  long long year;
  unsigned month, day, hour, minute, second;
};

// UTC calendar time from seconds since the epoch: arithmetic only (no locale, no lock).
CivilTime civil_time(long long seconds) {
  long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  long long in_day = seconds - days * 86400;
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  auto doe = static_cast<unsigned>(days - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned day = doy - (153 * mp + 2) / 5 + 1;
  unsigned month = mp < 10 ? mp + 3 : mp - 9;
  long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2);
  return {year, month, day, static_cast<unsigned>(in_day / 3600), static_cast<unsigned>(in_day / 60 % 60),
          static_cast<unsigned>(in_day % 60)};
}

std::string_view signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_report(int sig, const siginfo_t* info) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  CivilTime t = civil_time(now.tv_sec);
  long pid = ::getpid();

  Text name;
  name.add("quillnest-");
  name.number(static_cast<unsigned long long>(t.year), 4), name.add("-"), name.number(t.month, 2), name.add("-");
  name.number(t.day, 2), name.add("-"), name.number(t.hour, 2), name.number(t.minute, 2), name.number(t.second, 2);
  name.add("-"), name.number(static_cast<unsigned long long>(pid)), name.add(".ips");
  name.data[name.size < sizeof name.data ? name.size : sizeof name.data - 1] = '\0';
  int fd = ::openat(reports_fd, name.data, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;

  Text line;
  line.add("\"timestamp\":\"");
  line.number(static_cast<unsigned long long>(t.year), 4), line.add("-"), line.number(t.month, 2), line.add("-");
  line.number(t.day, 2), line.add(" "), line.number(t.hour, 2), line.add(":"), line.number(t.minute, 2);
  line.add(":"), line.number(t.second, 2), line.add(" +0000\",\"signal\":\""), line.add(signal_name(sig));
  line.add("\"}\n");
  write_all(fd, header, header_size);
  write_all(fd, line.data, line.size);

  Text body;
  body.add("\nSignal: "), body.add(signal_name(sig)), body.add(" ("), body.number(static_cast<unsigned>(sig));
  body.add("), code "), body.add(info->si_code < 0 ? "-" : "");
  body.number(static_cast<unsigned>(info->si_code < 0 ? -info->si_code : info->si_code));
  // Sent by kill() or raise() (abort included): there is no faulting address.
  if (info->si_code <= 0) body.add("\nSent by process "), body.number(static_cast<unsigned>(info->si_pid));
  else body.add("\nFault address: "), body.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  body.add("\nProcess: "), body.number(static_cast<unsigned long long>(pid));
  body.add(", thread "), body.number(static_cast<unsigned long long>(::syscall(SYS_gettid)));
  body.add("\n\nBacktrace:\n");
  write_all(fd, body.data, body.size);
  void* frames[64];
  int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  ::close(fd);
}

// The default action, raised at once: the process ends of the signal, as it would have
// without a report (a signal sent from outside or by abort() would otherwise be over).
[[noreturn]] void die_of(int sig) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  ::raise(sig);  // not blocked: the handler runs with SA_NODEFER
  ::_exit(128 + sig);
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  long self = ::syscall(SYS_gettid);
  long none = 0;
  if (reporter.compare_exchange_strong(none, self)) {
    write_report(sig, info);
    die_of(sig);
  }
  if (none == self) die_of(sig);  // a fault while writing the report
  for (;;) ::pause();             // the reporting thread ends the process
}

}  // namespace

std::optional<std::string> crash_reports_dir(const char* state_home, const char* home) {
  std::string_view setting = build::crash_report_dir;
  if (setting.starts_with('/')) return std::string(setting);
  std::string base;
  // The XDG rule: a relative XDG_STATE_HOME is ignored.
  if (state_home && state_home[0] == '/') base = state_home;
  else if (home && *home) base = std::string(home) + "/.local/state";
  else return std::nullopt;
  if (!base.ends_with('/')) base += '/';
  return base + std::string(setting);
}

std::optional<std::string> crash_reports_dir() {
  return crash_reports_dir(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

void install_crash_reporter(const std::string& dir, std::string_view os) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (reports_fd >= 0) ::close(reports_fd);
  reports_fd = fd;

  JsonWriter w;
  w.begin_object().key("app_name").string("Quillnest").key("app_version").string(package_version);
  w.key("bundleID").string(crash_report_bundle_id).key("bug_type").string(crash_report_bug_type);
  w.key("os_version").string(os);
  std::string first = w.take() + ",";  // the object is left open: the handler adds the time and signal
  if (first.size() > sizeof header) first = "{\"bundleID\":\"" + std::string(crash_report_bundle_id) +
                                           "\",\"bug_type\":\"" + std::string(crash_report_bug_type) + "\",";
  first.copy(header, first.size());
  header_size = first.size();

  // The first backtrace() loads libgcc, which the handler must not do.
  void* frame;
  (void)::backtrace(&frame, 1);
  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action{};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : fatal_signals) ::sigaction(sig, &action, nullptr);
}

}  // namespace qn
