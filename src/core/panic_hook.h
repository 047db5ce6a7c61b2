// The process-wide panic hook: what runs when a task, a job or the whole program ends
// by an internal error (an exception escaping a task or job body, or std::terminate).
// A hook is chained: whoever installs one takes the current one and calls it after its
// own work. The default hook writes the standard report to standard error.
#pragma once

#include <functional>
#include <string>

namespace qn {

struct PanicInfo {
  std::string message;  // the exception's text, or empty
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Takes the hook in force (the default one when none was set), leaving the default.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// Runs the hook in force. Called by the runtime's catch sites and the terminate handler.
void run_panic_hook(const PanicInfo& info);

// The text of the exception being handled (inside a catch block), or empty.
std::string current_exception_text();

// Installs a std::terminate handler that runs the hook, then aborts.
void install_terminate_handler();

}  // namespace qn
