// Saving the built-in AI-skill archive as a new .zip file the user picks. Only one save
// dialog is open at a time; no existing file is ever replaced.
#pragma once

#include <string>

#include "core/result.h"
#include "platform/shell.h"

namespace qn {

// True: saved; false: cancelled; else a message in the current language.
Result<bool> save_skill_with_dialog(Shell& shell);

// Creates `path` with the archive's bytes.
Status write_skill_zip(const std::string& path);

}  // namespace qn
