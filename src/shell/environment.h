// What the desktop environment tells the program: where its configuration lives and
// which language the user prefers. Read the same way by every shell.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace qn {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; fails when no home
// folder can be found.
Result<std::string> user_config_home();

// The folder named by the application identifier in $XDG_CONFIG_HOME (~/.config);
// fails when no home folder can be found.
Result<std::string> app_config_dir();

// The first preferred language of LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order
// ("" when none is set).
std::string preferred_language();

// Chinese is "zh" alone or followed by a region, script, codeset or modifier, in any case
// and in locale or tag spelling ("zh_TW.UTF-8", "ZH-hk"); the page reads navigator.language
// by the same rule.
bool is_chinese_language(std::string_view language);

// Traditional Chinese when the preferred language is Chinese, else English: "C", "POSIX",
// no language at all and every other language read English, as on the page.
bool prefers_english();

// The language tag of a locale name for the web view ("zh_TW.UTF-8" -> "zh-TW"; "C",
// "POSIX" and "" -> "en-US"), so that navigator.language names the same language.
std::string language_tag(std::string_view language);

}  // namespace qn
