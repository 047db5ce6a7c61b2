// The command table: every command the page can call, matched by its exact name, with
// the way it runs (a task on a worker thread, a task awaiting a blocking job, or at once
// on the main thread).
#pragma once

#include <string_view>

#include "bridge/invoke.h"
#include "platform/shell_handle.h"
#include "updates/update_installed.h"

namespace qn {

enum class CommandKind { task, job, main };

// Starts the command the call names and answers it (later for tasks and jobs). Answers
// false, doing nothing, for a name that is not in the table.
bool dispatch_command(const ShellHandle& app, Invoke call);

// "Command {name} not found": the shell's answer when dispatch_command declines.
std::string command_not_found_text(std::string_view name);

}  // namespace qn
