/*
 * Produces the system and machine names used in reports, falling back to a fixed word instead of
 * reporting an error. os_text picks the file and os_text_from_release works on its text alone,
 * taking NAME and VERSION_ID through release_value and shortening the version with major_number.
 * machine_architecture is independent of these and asks the kernel.
 */
#include "support/system_name.h"

#include <charconv>
#include <optional>
#include <sys/utsname.h>

#include "core/read_file.h"
#include "core/text_lines.h"
#include "core/utf8.h"

namespace qn {
namespace {

// The value of KEY= in an os-release text, unquoted.
std::optional<std::string> release_value(std::string_view text, std::string_view key) {
  for (std::string_view line : split_lines(text)) {
    // The "=" must follow the key directly, so NAME matches neither "NAME_X=" nor "PRETTY_NAME=".
    // The first matching line wins.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view value = line.substr(key.size() + 1);
    // The size test keeps a value that is a single quote mark from being taken as both opening and
    // closing quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character after it kept; a backslash at the very end stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return std::nullopt;
}

// The text before the first "." as an unsigned 16-bit number: digits, one leading "+".
std::optional<unsigned> major_number(std::string_view version) {
  version = trim_white_space(version);
  version = version.substr(0, version.find('.'));
  if (version.starts_with('+')) version.remove_prefix(1);
  if (version.empty() || version.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), value);
  // "12.04" gives 12, while "70000" is refused for its range. from_chars reports numbers too large
  // for unsigned through ec.
  if (ec != std::errc() || end != version.data() + version.size() || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

std::string os_text_from_release(std::string_view os_release) {
  if (!is_valid_utf8(os_release)) return "Linux";
  auto name = release_value(os_release, "NAME");
  if (!name) return "Linux";
  std::string_view trimmed = trim_white_space(*name);
  std::string word(trimmed.substr(0, trimmed.find_first_of(" \t")));
  if (word.empty()) return "Linux";
  auto version = release_value(os_release, "VERSION_ID");
  auto major = version ? major_number(*version) : std::nullopt;
  return major ? word + " " + std::to_string(*major) : word;
}

std::string os_text() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    // The first file that can be read decides, even if it has no NAME; the second is not consulted
    // then.
    if (auto text = read_whole_file(path)) return os_text_from_release(*text);
  }
  return "Linux";
}

std::string machine_architecture() {
  utsname name{};
  if (::uname(&name) != 0 || !*name.machine) return "unknown";
  return name.machine;
}

}  // namespace qn
