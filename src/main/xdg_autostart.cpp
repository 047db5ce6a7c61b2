#include "main/xdg_autostart.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

#include "core/read_file.h"
#include "core/utf8.h"
#include "shell/environment.h"
#include "vault/atomic_write.h"

namespace qn {
namespace {

constexpr const char* entry_name = "com.tallowmere.local.desktop";
constexpr const char* error_domain = "POSIX";

std::unexpected<std::optional<LoginServiceError>> posix_failure(int err) {
  if (err == 0) return std::unexpected(std::optional<LoginServiceError>());
  return std::unexpected(std::optional<LoginServiceError>(LoginServiceError{error_domain, err}));
}

// The Exec value: the path as one quoted argument. Inside the quotes ", `, $ and \ are
// escaped, % is doubled (field codes), and the value's own escaping doubles \ again.
std::string exec_value(const std::string& executable) {
  std::string quoted = "\"";
  for (char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// The keys of the [Desktop Entry] group, as written.
struct EntryKeys {
  std::optional<std::string> exec, hidden, enabled;
};

EntryKeys read_entry_keys(const std::string& text) {
  EntryKeys keys;
  bool in_group = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.starts_with('[')) {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (key == "Exec") keys.exec = std::string(value);
    else if (key == "Hidden") keys.hidden = std::string(value);
    else if (key == "X-GNOME-Autostart-enabled") keys.enabled = std::string(value);
  }
  return keys;
}

}  // namespace

// An installed program is started by its launcher, PREFIX/bin/quillnest, a link into the
// bundle PREFIX/Quillnest.app: the entry names the launcher where it leads to this
// executable, so that it stays right when an update swaps the bundle.
std::string XdgAutostart::launcher_for(const std::string& executable) {
  constexpr std::string_view in_bundle = "/Quillnest.app/Contents/MacOS/quillnest";
  if (!executable.ends_with(in_bundle)) return executable;
  std::string launcher = executable.substr(0, executable.size() - in_bundle.size()) + "/bin/quillnest";
  std::error_code ec, ec2;
  auto target = std::filesystem::canonical(launcher, ec), self = std::filesystem::canonical(executable, ec2);
  return !ec && !ec2 && target == self ? launcher : executable;
}

namespace {

std::optional<std::string> running_executable() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) return std::nullopt;
  std::string path(buffer, static_cast<std::size_t>(n));
  // A replaced or removed executable cannot be started again by its path.
  if (path.ends_with(" (deleted)") || ::access(path.c_str(), X_OK) != 0) return std::nullopt;
  return XdgAutostart::launcher_for(path);
}

}  // namespace

XdgAutostart::XdgAutostart(std::string autostart_dir, std::optional<std::string> executable)
    : dir_(std::move(autostart_dir)), executable_(std::move(executable)) {}

std::optional<XdgAutostart> XdgAutostart::for_this_program() {
  auto config = user_config_home();
  if (!config) return std::nullopt;
  return XdgAutostart(*config + "/autostart", running_executable());
}

std::string XdgAutostart::entry_path() const { return dir_ + "/" + entry_name; }

std::optional<std::string> XdgAutostart::entry_text(const std::string& executable) {
  // A line break would end the value; the entry must be UTF-8.
  if (executable.empty() || executable.front() != '/' || executable.find_first_of("\n\r") != std::string::npos ||
      !is_valid_utf8(executable))
    return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quillnest\n"
         "Exec=" + exec_value(executable) + "\n"
         "Icon=quillnest\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::int64_t XdgAutostart::status() {
  if (!executable_ || !entry_text(*executable_)) return login_not_found;
  auto text = read_text_file(entry_path());
  if (!text) return login_not_registered;
  EntryKeys keys = read_entry_keys(*text);
  bool ours = keys.exec == exec_value(*executable_);
  bool switched_off = keys.hidden == "true" || keys.enabled == "false";
  return ours && !switched_off ? login_enabled : login_not_registered;
}

std::expected<void, std::optional<LoginServiceError>> XdgAutostart::register_item() {
  auto entry = executable_ ? entry_text(*executable_) : std::nullopt;
  if (!entry) return posix_failure(ENOENT);
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return posix_failure(ec.value());
  // The write's failure leaves errno as the failing call set it.
  errno = 0;
  if (!write_atomic(entry_path(), *entry, std::nullopt)) return posix_failure(errno);
  return {};
}

std::expected<void, std::optional<LoginServiceError>> XdgAutostart::unregister_item() {
  if (::unlink(entry_path().c_str()) != 0 && errno != ENOENT) return posix_failure(errno);
  return {};
}

}  // namespace qn
