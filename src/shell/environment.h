// What the desktop environment tells the program: where its configuration lives and
// which language the user prefers. Read the same way by every shell.
#pragma once

#include <string>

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

// English when the preferred language begins with "en", else Traditional Chinese.
bool prefers_english();

}  // namespace qn
