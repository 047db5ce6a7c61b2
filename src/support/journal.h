// The support journal: how the previous session ended, and the session marker
// "app-session" that lets the next start tell how this one ends. Started once at setup;
// read-only afterwards. Nothing here ever fails loudly: a journal that cannot take its
// marker simply does not monitor the session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qn {

enum class SessionEnd : std::uint8_t { unclean = 0, panic = 1, mac_crash = 2, none = 3 };

struct Journal {
  std::string version;
  std::string os;
  int session_fd = -1;  // the marker, held open and locked for the life of the process
  SessionEnd previous = SessionEnd::none;

  bool monitoring() const { return session_fd != -1; }
};

// Reads the previous session's end, scans `reports_dir` for a matching crash report
// when it ended uncleanly, marks this session "running" and installs the panic hook.
// `os` is the text reports name the system by.
Journal start_journal(const std::string& config_dir, const std::optional<std::string>& reports_dir,
                      std::string os);

// The same with this platform's places: the crash-report folder (crash_reports_dir) and
// the system's name from /etc/os-release.
Journal start_journal(const std::string& config_dir);

// The normal exit: empties the marker when this session holds it.
void end_session(const Journal& journal);

// "unclean", "panic", "macCrash", or JSON null.
std::string session_end_json(SessionEnd end);

// The answer of maintenance_status: {"version", "previous", "monitor"}.
std::string maintenance_status_json(const Journal& journal);

}  // namespace qn
