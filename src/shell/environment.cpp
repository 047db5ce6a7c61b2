#include "shell/environment.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace qn {

Result<std::string> user_config_home() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::string(home) + "/.config";
  } else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && *user->pw_dir == '/') {
    base = std::string(user->pw_dir) + "/.config";
  } else {
    return fail("no home folder to keep the configuration in");
  }
  return base;
}

Result<std::string> app_config_dir() {
  auto base = user_config_home();
  if (!base) return base;
  return *base + "/com.tallowmere.local";
}

std::string preferred_language() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string first(value);
    // LANGUAGE lists several, separated by ":".
    if (auto colon = first.find(':'); colon != std::string::npos) first.resize(colon);
    if (!first.empty()) return first;
  }
  return "";
}

bool prefers_english() { return preferred_language().starts_with("en"); }

}  // namespace qn
