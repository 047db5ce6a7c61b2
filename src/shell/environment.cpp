/*
 * Finds the user's configuration folder and preferred language from environment variables, with
 * the password database as the last source for the home folder. The application's folder is built
 * on the general one and passes its failure on. The choice of English joins the language lookup to
 * the Chinese test. Nothing is cached, so each call sees the current environment.
 */
#include "shell/environment.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace qn {

Result<std::string> user_config_home() {
  std::string base;
  // A relative or empty value is passed over as if unset, and the next source is tried.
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
    // A value such as ":en" has an empty first entry; the next variable is then asked.
    if (!first.empty()) return first;
  }
  return "";
}

bool is_chinese_language(std::string_view language) {
  // Setting bit 0x20 lowers an ASCII letter: "Z" (0x5a) becomes "z" (0x7a).
  if (language.size() < 2 || (language[0] | 0x20) != 'z' || (language[1] | 0x20) != 'h') return false;
  return language.size() == 2 || std::string_view("-_.@").find(language[2]) != std::string_view::npos;
}

bool prefers_english() { return !is_chinese_language(preferred_language()); }

std::string language_tag(std::string_view language) {
  // Cut before the comparison, so that "C.UTF-8" also counts as "C".
  language = language.substr(0, language.find_first_of(".@"));
  if (language.empty() || language == "C" || language == "POSIX") return "en-US";
  std::string tag(language);
  for (char& c : tag)
    if (c == '_') c = '-';
  return tag;
}

}  // namespace qn
