// What the subsystems may ask of the application shell. The GTK shell implements it
// with windows and dialogs; the headless shell (tests and tools) without them.
// Every member may be called from any thread unless it says otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qn {

// A failure of the shell itself; its display text reaches the user unchanged.
struct ShellError {
  std::string display;
};

inline std::string shell_error_text(const ShellError& error) { return error.display; }

class Shell {
 public:
  virtual ~Shell() = default;

  // Whether the window "main" exists (dialogs are attached to it).
  virtual bool has_main_window() = 0;

  // The folder chooser: one folder, no filters, no starting folder; blocks the calling
  // (non-main) thread until the user answers. Nothing when cancelled; an error when the
  // answer is not a file-system path.
  virtual Result<std::optional<std::string>> choose_folder(std::string_view title) = 0;

  // The user's Documents folder.
  virtual std::expected<std::string, ShellError> documents_dir() = 0;

  // Opens a folder, file or URL with the desktop's handler (xdg-open); the child is not
  // waited for. A spawn failure answers the system's error text.
  virtual Status open_with_system(const std::string& target) = 0;

  // Shows `file` selected in the file manager where one offers that, else opens its
  // folder; not waited for.
  virtual Status reveal_file(const std::string& file) = 0;

  // Sends a named event with a JSON payload to every listener of the page. Failures
  // are dropped.
  virtual void emit_page_event(std::string_view name, std::string_view payload_json) = 0;

  // Asks the event loop to end the program with `code`, or to end it and start it
  // again; the request is carried out after the current call returns.
  virtual void exit_app(int code) = 0;
  virtual void restart_app() = 0;
};

}  // namespace qn
