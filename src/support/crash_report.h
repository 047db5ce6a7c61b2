// Crash reports of the program: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) a small text report "quillnest-<UTC time>-<pid>.ips" is written into the
// crash-report folder, then the process dies of the signal as it would have. Its first
// line is the JSON object the support journal matches at the next start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qn {

// The two members of a report's first line that tell it is a crash of this program.
inline constexpr std::string_view crash_report_bundle_id = "com.tallowmere.local";
inline constexpr std::string_view crash_report_bug_type = "309";

// The crash-report folder: the build setting when absolute, else the setting below the
// XDG state folder ($XDG_STATE_HOME when absolute, else $HOME/.local/state); nothing
// without either. `state_home` and `home` are the variables' values (null: unset).
std::optional<std::string> crash_reports_dir(const char* state_home, const char* home);
// The same from this process's environment.
std::optional<std::string> crash_reports_dir();

// Creates `dir` (and its parents), keeps it open and installs the handler. Everything
// the handler needs is prepared here: it calls async-signal-safe functions only. `os`
// is the system's name as reports give it. Without a usable folder no handler is set.
void install_crash_reporter(const std::string& dir, std::string_view os);

}  // namespace qn
