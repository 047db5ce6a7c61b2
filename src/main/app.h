// The program's start: the shell assembled with the program's handlers, the setup step
// run once the event loop is ready, and the run and window events.
#pragma once

#include <functional>
#include <string_view>

#include "core/result.h"
#include "platform/shell_handle.h"

namespace qn {

struct AppOptions {
  // Lets WebDriver drive the window: the end-to-end test build only.
  bool allow_automation = false;
  // Told of every call the page makes (the start-up benchmark).
  std::function<void(std::string_view name)> on_page_call = {};
};

// Builds and runs the shell; answers the process's exit status.
int run_application(const AppOptions& options);

// Once the event loop is ready and the window exists (hidden, page loading).
Status setup_app(const ShellHandle& app);

// A close request: the window stays; the page is told to slide out.
void on_close_requested(const ShellHandle& app);
// The session asks the program to end (a signal, or the display is gone): the tray's
// Exit, bounded in time.
void on_end_requested(const ShellHandle& app);
// The program was started again while it runs: summon the drawer.
void on_reopen(const ShellHandle& app);

}  // namespace qn
