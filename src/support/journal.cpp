/*
 * Tells how the previous session ended and leaves a marker from which the next start can tell the
 * same of this one. A start opens and locks the marker file, reads what the last session left,
 * looks for a crash report if that was "running", and only then writes its own "running". A panic
 * overwrites that text and a normal exit empties the file, so "running" found at a start means
 * neither happened. The open descriptor in Journal carries the lock and links start_journal to
 * end_session.
 */
#include "support/journal.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/json_read.h"
#include "core/json_write.h"
#include "core/package_version.h"
#include "core/panic_hook.h"
#include "core/utf8.h"
#include "support/crash_report.h"
#include "support/system_name.h"

namespace qn {
namespace {

constexpr std::string_view marker_name = "app-session";
// Both texts are 7 bytes: the panic hook overwrites one with the other in place, without
// truncating, and read_previous reads exactly that many.
constexpr std::string_view running_text = "running";
constexpr std::string_view panic_text = "panic!!";

SessionEnd read_previous(int fd) {
  char buf[7];
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  // An emptied or new marker gives 0 bytes and a failed read gives -1; both count as nothing to
  // report.
  if (n != 7) return SessionEnd::none;
  std::string_view got(buf, 7);
  if (got == panic_text) return SessionEnd::panic;
  if (got == running_text) return SessionEnd::unclean;
  return SessionEnd::none;
}

// Strict: equal times are not earlier, so a report stamped at the same instant as the marker still
// counts.
bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool is_report_name(std::string name) {
  for (auto& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name.size() >= 10 && name.starts_with("quillnest-") && name.ends_with(".ips");
}

// The first line, up to and including its line feed, read 8 KiB at a time.
std::optional<std::string> first_line(int fd) {
  std::string line;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    if (auto lf = chunk.find('\n'); lf != std::string_view::npos) {
      line.append(chunk.substr(0, lf + 1));
      break;
    }
    line.append(chunk);
  }
  // Checked on the whole line, since a multi-byte character may be split between two chunks.
  if (!is_valid_utf8(line)) return std::nullopt;
  return line;
}

// With duplicate keys the last one wins; null when the key is absent, which is_string accepts.
const JsonValue* member(const JsonValue& object, std::string_view key) {
  const JsonValue* found = nullptr;
  for (const auto& m : object.members)
    if (m.key == key) found = &m.value;
  return found;
}

bool is_string(const JsonValue* v, std::string_view text) {
  return v && v->kind == JsonValue::Kind::string && v->string == text;
}

// Whether the report at `name` in the open folder `dir_fd` is a crash of this program
// recorded no earlier than `since`.
bool is_matching_report(int dir_fd, const char* name, const timespec& since) {
  int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool matches = false;
  // Taken from the open descriptor, so type and time belong to the very file that is read.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !earlier(st.st_mtim, since)) {
    if (auto line = first_line(fd)) {
      if (auto doc = JsonDocument::parse(*line); doc && doc->root().kind == JsonValue::Kind::object) {
        matches = is_string(member(doc->root(), "bundleID"), crash_report_bundle_id) &&
                  is_string(member(doc->root(), "bug_type"), crash_report_bug_type);
      }
    }
  }
  ::close(fd);
  return matches;
}

bool crash_report_since(const std::string& reports_dir, const timespec& since) {
  DIR* dir = ::opendir(reports_dir.c_str());
  if (!dir) return false;
  bool found = false;
  while (!found) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) break;
    if (!is_report_name(lossy_utf8(entry->d_name))) continue;
    unsigned char type = entry->d_type;
    // Some file systems give no entry type. The lookup does not follow links, so a symbolic link
    // is still passed over.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode)) type = DT_REG;
    }
    if (type != DT_REG) continue;
    found = is_matching_report(::dirfd(dir), entry->d_name, since);
  }
  ::closedir(dir);
  return found;
}

bool mark_running(int fd) {
  if (::ftruncate(fd, 0) != 0) return false;
  if (::pwrite(fd, running_text.data(), running_text.size(), 0) != static_cast<ssize_t>(running_text.size()))
    return false;
  return ::fdatasync(fd) == 0;
}

// Marks the session "panic!!" through its own descriptor, then runs the hook before it.
void install_panic_hook(int fd) {
  // A copy that is closed on exec, like the original: a restarted program must find
  // the marker unlocked.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  // The hook owns the copy: dropping the hook closes it.
  struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
  };
  // Shared, so copies of the hook use one descriptor, closed with the last of them.
  auto duplicate = std::make_shared<Descriptor>(copy);
  PanicHook previous = take_panic_hook();
  set_panic_hook([duplicate, previous = std::move(previous)](const PanicInfo& info) {
    (void)!::pwrite(duplicate->fd, panic_text.data(), panic_text.size(), 0);
    if (previous) previous(info);
  });
}

}  // namespace

Journal start_journal(const std::string& config_dir, const std::optional<std::string>& reports_dir,
                      std::string os) {
  Journal journal{std::string(package_version), std::move(os), -1, SessionEnd::none};
  std::string path = config_dir + "/" + std::string(marker_name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return journal;
  auto give_up = [&] {
    ::close(fd);
    return journal;
  };
  // Fails at once when another running instance holds the marker, whose text then stays untouched.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return give_up();
  SessionEnd previous = read_previous(fd);
  struct stat st;
  // Must come before mark_running, which changes the modification time: until then it tells when
  // the last session wrote "running".
  if (::fstat(fd, &st) != 0) return give_up();
  // With "running" written at 10:00, a matching report from 10:05 makes this mac_crash; one from
  // 09:50 belongs to an older session and leaves it unclean.
  if (previous == SessionEnd::unclean && reports_dir && crash_report_since(*reports_dir, st.st_mtim))
    previous = SessionEnd::mac_crash;
  if (!mark_running(fd)) return give_up();
  // Comes after the last give_up: the hook's copy shares the lock, which would outlast closing fd
  // alone.
  install_panic_hook(fd);
  journal.session_fd = fd;
  journal.previous = previous;
  return journal;
}

Journal start_journal(const std::string& config_dir) {
  return start_journal(config_dir, crash_reports_dir(), os_text());
}

// The descriptor stays open and the lock held.
void end_session(const Journal& journal) {
  if (journal.monitoring()) (void)!::ftruncate(journal.session_fd, 0);
}

std::string session_end_json(SessionEnd end) {
  switch (end) {
    case SessionEnd::unclean: return "\"unclean\"";
    case SessionEnd::panic: return "\"panic\"";
    case SessionEnd::mac_crash: return "\"macCrash\"";
    case SessionEnd::none: break;
  }
  return "null";
}

// The previous end is appended unescaped because session_end_json already returns JSON, quotes
// included.
std::string maintenance_status_json(const Journal& journal) {
  std::string out = "{\"version\":";
  append_json_string(out, package_version);
  out += ",\"previous\":" + session_end_json(journal.previous);
  out += journal.monitoring() ? ",\"monitor\":true}" : ",\"monitor\":false}";
  return out;
}

}  // namespace qn
